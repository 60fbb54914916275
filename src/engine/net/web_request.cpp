/*
 * Runs HTTP, HTTPS and local file transfers through one shared libcurl multi handle, so several
 * can progress without blocking a frame. A request is configured first; Send turns that state into
 * an easy handle and puts the request on the active list, which keeps it alive. Poll then moves
 * the transfers on, libcurl calls back into the request with headers and body, and finished ones
 * leave the list before Finish sorts the outcome and Complete runs the callback. Nothing here
 * takes a lock, so sends, polls and aborts belong on one thread.
 */
#include "engine/net/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "util/text/strings.h"
#include "util/text/utf.h"

namespace engine {

namespace {

constexpr size_t kMaxReserve = 64u << 20;  // never trust a Content-Length beyond this for reserve()

// Header lines arrive from libcurl with their CR LF, which this strips along with blanks at both
// ends; a line of blanks gives an empty string.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

// Letters, digits and - _ . ~ pass through; other bytes become % and two hex digits. A space gives
// "%20", not "+", and the UTF-8 bytes C3 A9 give "%C3%A9".
std::string PercentEncode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned matters: where char is signed, a byte above 127 would make c >> 4 a negative index
    // into hex.
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

struct Multi {
    CURLM* handle = nullptr;
    // libcurl holds only raw pointers to the requests, so this list is what keeps a running one
    // alive when its caller lets go.
    std::vector<WebRequest::Ptr> active;
    Multi() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        handle = curl_multi_init();
    }
};

Multi& TheMulti() {
    // Never destroyed: requests may still be referenced while static objects go away at exit.
    static Multi* multi = new Multi();
    return *multi;
}

}  // namespace

const char* WebRequestResultName(WebRequestResult result) {
    switch (result) {
        case WebRequestResult::InProgress: return "InProgress";
        case WebRequestResult::Success: return "Success";
        case WebRequestResult::ConnectionError: return "ConnectionError";
        case WebRequestResult::ProtocolError: return "ProtocolError";
        case WebRequestResult::DataProcessingError: return "DataProcessingError";
    }
    return "InProgress";
}

// ---- WebForm ----

WebForm& WebForm::AddField(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value), {}, {}, false});
    return *this;
}

WebForm& WebForm::AddBinaryData(std::string name, std::string bytes, std::string fileName, std::string contentType) {
    fields_.push_back({std::move(name), std::move(bytes), std::move(fileName), std::move(contentType), true});
    return *this;
}

bool WebForm::IsMultipart() const {
    // One file is enough to force multipart, because the URL-encoded form has no place for a file
    // name or content type.
    return multipart_ || std::any_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.isFile; });
}

std::string WebForm::UrlEncoded() const {
    std::string out;
    for (const auto& f : fields_) {
        // Testing out is enough to place the separator, since even an empty first field leaves "="
        // behind: ("", "") then ("b", "x y") gives "=&b=x%20y".
        if (!out.empty()) out.push_back('&');
        out += PercentEncode(f.name);
        out.push_back('=');
        out += PercentEncode(f.value);
    }
    return out;
}

// ---- WebRequest ----

struct WebRequest::Impl {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
    std::string statusLine;
    ~Impl() {
        // The easy handle goes first, as it still points to the header list and the mime data.
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
        if (mime) curl_mime_free(mime);
    }
};

WebRequest::WebRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

WebRequest::~WebRequest() = default;

WebRequest::Ptr WebRequest::Get(std::string url) { return Ptr(new WebRequest("GET", std::move(url))); }

WebRequest::Ptr WebRequest::Post(std::string url, const WebForm& form) {
    Ptr r(new WebRequest("POST", std::move(url)));
    // The form is copied, so changes the caller makes afterwards don't reach the request.
    r->form_ = std::make_unique<WebForm>(form);
    return r;
}

WebRequest::Ptr WebRequest::Post(std::string url, std::string body, std::string contentType) {
    return Create("POST", std::move(url), std::move(body), std::move(contentType));
}

WebRequest::Ptr WebRequest::Put(std::string url, std::string body, std::string contentType) {
    return Create("PUT", std::move(url), std::move(body), std::move(contentType));
}

// The method is kept as given. Send compares it case-sensitively with "GET", "HEAD", "POST" and
// "PUT", so pass those in upper case.
WebRequest::Ptr WebRequest::Create(std::string method, std::string url, std::string body, std::string contentType) {
    Ptr r(new WebRequest(std::move(method), std::move(url)));
    r->body_ = std::move(body);
    r->contentType_ = std::move(contentType);
    return r;
}

// A second call with the same name, in whatever case, replaces the value but keeps the first
// spelling. Send builds the header list once, so later calls have no effect on the transfer.
void WebRequest::SetRequestHeader(std::string name, std::string value) {
    for (auto& h : requestHeaders_) {
        if (util::text::EqualsIgnoreAsciiCase(h.first, name)) {
            h.second = std::move(value);
            return;
        }
    }
    requestHeaders_.emplace_back(std::move(name), std::move(value));
}

// Decodes the body anew on each call. Bytes that went to a sink are not in data_ and so don't show
// up here.
std::string WebRequest::text() const { return util::text::DecodeUtf8Lossy(data_); }

float WebRequest::downloadProgress() const {
    if (done_) return 1.0f;
    // Without a known length the progress stays at 0 until the request is done, then jumps to 1,
    // also after a failure. With one, 512 of 2048 bytes gives 0.25.
    if (expectedBytes_ <= 0) return 0.0f;
    double p = double(bodyBytes_) / double(expectedBytes_);
    return float(std::clamp(p, 0.0, 1.0));
}

float WebRequest::uploadProgress() const {
    if (done_) return 1.0f;
    if (!sent_) return 0.0f;
    if (uploadTotal_ <= 0) return 0.0f;
    return float(std::clamp(double(uploadedBytes_) / double(uploadTotal_), 0.0, 1.0));
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
    for (const auto& h : responseHeaders_)
        if (util::text::EqualsIgnoreAsciiCase(h.first, name)) return h.second;
    return {};
}

void WebRequest::Send() {
    // A request can be sent once; sending again, even after it is done, does nothing.
    if (sent_) return;
    sent_ = true;
    impl_ = std::make_unique<Impl>();
    CURL* e = curl_easy_init();
    if (!e) {
        Complete(WebRequestResult::ConnectionError, "Cannot create the transfer");
        return;
    }
    impl_->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
    // Lets Poll get from a finished easy handle back to its request.
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, impl_->errbuf);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Narrower than the list above: a server may not redirect a request to a local file.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
    // Large reads: a transfer advances once per frame, so each poll should take what has arrived.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    if (timeoutSeconds_ > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT, long(timeoutSeconds_));
    if (stallSeconds_ > 0) {
        // Ends the transfer when it averages less than 1 byte per second for stallSeconds_, so a
        // slow but moving download is left alone.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(stallSeconds_));
    }
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile_.c_str());

    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, +[](char* ptr, size_t size, size_t nmemb, void* ud) -> size_t {
        auto* r = static_cast<WebRequest*>(ud);
        size_t n = size * nmemb;
        long status = 0;
        curl_easy_getinfo(r->impl_->easy, CURLINFO_RESPONSE_CODE, &status);
        // Only 2xx bodies go to the sink; an error page is collected in data_ instead. Status 0
        // counts as good because file transfers have no status code.
        const bool toSink = r->sink_ && (status == 0 || (status >= 200 && status < 300));
        // A negative value means this response's length has not been looked up yet. The first
        // chunk settles it, with 0 for unknown, so the lookup and the reserve happen once per
        // response.
        if (r->expectedBytes_ < 0) {
            curl_off_t cl = -1;
            if (curl_easy_getinfo(r->impl_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl) == CURLE_OK && cl > 0) {
                r->expectedBytes_ = cl;
                if (!toSink) r->data_.reserve(std::min<size_t>(size_t(cl), kMaxReserve));
            } else {
                r->expectedBytes_ = 0;
            }
        }
        // Checked before storing, so a chunk that would cross the limit is refused whole. With a
        // limit of 100 and 90 bytes received, 10 more pass and 11 fail. Returning 0 makes libcurl
        // stop with a write error, and the flag tells Finish the real reason.
        if (r->maxResponseBytes_ > 0 && r->bodyBytes_ + n > r->maxResponseBytes_) {
            r->tooLarge_ = true;
            return 0;
        }
        if (toSink) {
            if (!r->sink_(status, std::string_view(ptr, n))) {
                r->sinkFailed_ = true;
                return 0;
            }
        } else {
            // An exception must not unwind through libcurl's C code, so running out of memory
            // becomes a short write.
            try {
                r->data_.append(ptr, n);
            } catch (const std::bad_alloc&) {
                return 0;  // CURLE_WRITE_ERROR: reported as DataProcessingError
            }
        }
        r->bodyBytes_ += n;
        return n;
    });
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // libcurl calls the progress function only when NOPROGRESS is off.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION,
                     +[](void* ud, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) -> int {
                         auto* r = static_cast<WebRequest*>(ud);
                         r->uploadTotal_ = ultotal;
                         r->uploadedBytes_ = ulnow;
                         return 0;
                     });
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, +[](char* ptr, size_t size, size_t nmemb, void* ud) -> size_t {
        auto* r = static_cast<WebRequest*>(ud);
        size_t n = size * nmemb;
        std::string_view line(ptr, n);
        if (line.substr(0, 5) == "HTTP/") {
            // A new response (after a redirect or a 100 Continue): forget the previous one's headers.
            r->responseHeaders_.clear();
            r->impl_->statusLine = Trim(line);
            r->expectedBytes_ = -1;
            r->data_.clear();
            r->bodyBytes_ = 0;
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            // Splits at the first colon only, so "X-Time: 10:30" keeps the value "10:30". The
            // blank line that ends the headers has no colon and is skipped. Repeated names are
            // stored separately, and GetResponseHeader returns the first.
            r->responseHeaders_.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        return n;
    });
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);

    bool hasContentType = false;
    for (const auto& h : requestHeaders_) {
        if (util::text::EqualsIgnoreAsciiCase(h.first, "Content-Type")) hasContentType = true;
        // libcurl takes "Name;" as a header with an empty value, while "Name:" would remove the
        // header.
        std::string line = h.second.empty() ? h.first + ";" : h.first + ": " + h.second;
        impl_->headers = curl_slist_append(impl_->headers, line.c_str());
    }

    if (form_) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        if (form_->IsMultipart()) {
            impl_->mime = curl_mime_init(e);
            for (const auto& f : form_->Fields()) {
                curl_mimepart* part = curl_mime_addpart(impl_->mime);
                curl_mime_name(part, f.name.c_str());
                curl_mime_data(part, f.value.data(), f.value.size());
                if (f.isFile) {
                    curl_mime_filename(part, f.fileName.c_str());
                    curl_mime_type(part, f.contentType.empty() ? "application/octet-stream" : f.contentType.c_str());
                }
            }
            curl_easy_setopt(e, CURLOPT_MIMEPOST, impl_->mime);
        } else {
            std::string encoded = form_->UrlEncoded();
            // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at once;
            // encoded is gone when this block ends.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(encoded.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, encoded.c_str());
            if (!hasContentType)
                impl_->headers = curl_slist_append(impl_->headers, "Content-Type: application/x-www-form-urlencoded");
        }
    } else if (method_ == "HEAD") {
        // NOBODY rather than a custom method name, or libcurl would wait for a body that a HEAD
        // response doesn't have.
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method_ != "GET" || !body_.empty()) {
        // POSTFIELDS below makes libcurl send a POST, so other methods, including a GET with a
        // body, override the name. A DELETE without a body sets only the name.
        if (method_ != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_.c_str());
        if (!body_.empty() || method_ == "POST" || method_ == "PUT") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body_.size()));
            // libcurl doesn't copy this buffer, so body_ must stay unchanged until the transfer
            // ends.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body_.data());
            if (!hasContentType && !contentType_.empty())
                impl_->headers = curl_slist_append(impl_->headers, ("Content-Type: " + contentType_).c_str());
        }
    }
    // Removes the "Expect: 100-continue" header libcurl may add, which can delay the body while it
    // waits for the server's answer.
    impl_->headers = curl_slist_append(impl_->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, impl_->headers);

    Multi& m = TheMulti();
    if (curl_multi_add_handle(m.handle, e) != CURLM_OK) {
        // On this path and the one for a failed curl_easy_init, the completion callback runs
        // before Send returns.
        Complete(WebRequestResult::ConnectionError, "Cannot start the transfer");
        return;
    }
    // Needs the request to be owned by a shared pointer, as those from the factory functions are.
    m.active.push_back(shared_from_this());
}

void WebRequest::Abort() {
    if (!sent_ || done_) return;
    Multi& m = TheMulti();
    auto it = std::find_if(m.active.begin(), m.active.end(), [this](const Ptr& p) { return p.get() == this; });
    // Poll has already taken the request off the list but not yet finished it; its own result
    // stands.
    if (it == m.active.end()) return;
    // The list may hold the last reference, so without this copy the erase could destroy the
    // object in the middle of its own method.
    Ptr keep = *it;
    curl_multi_remove_handle(m.handle, impl_->easy);
    m.active.erase(it);
    Complete(WebRequestResult::ConnectionError, "Request aborted");
}

void WebRequest::Finish(int code) {
    CURL* e = impl_->easy;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    responseCode_ = status;
    auto curlCode = CURLcode(code);
    if (curlCode == CURLE_OK) {
        // libcurl reports success for any response it received in full, so 4xx and 5xx are sorted
        // out here. The error text is the server's status line, such as "HTTP/1.1 404 Not Found".
        if (status >= 400) {
            std::string line = impl_->statusLine.empty() ? "HTTP/1.1 " + std::to_string(status) : impl_->statusLine;
            Complete(WebRequestResult::ProtocolError, line);
        } else {
            Complete(WebRequestResult::Success, {});
        }
        return;
    }
    // This and the sink failure reach libcurl as a plain write error, so the flags are tested
    // before its code and message are used.
    if (tooLarge_) {
        Complete(WebRequestResult::DataProcessingError,
                 "response larger than " + std::to_string(maxResponseBytes_) + " bytes");
        return;
    }
    if (sinkFailed_) {
        Complete(WebRequestResult::DataProcessingError, "the response could not be stored");
        return;
    }
    std::string err = impl_->errbuf[0] ? std::string(impl_->errbuf) : std::string(curl_easy_strerror(curlCode));
    if (curlCode == CURLE_WRITE_ERROR || curlCode == CURLE_BAD_CONTENT_ENCODING || curlCode == CURLE_OUT_OF_MEMORY)
        Complete(WebRequestResult::DataProcessingError, err);
    else
        Complete(WebRequestResult::ConnectionError, err);
}

void WebRequest::Complete(WebRequestResult result, std::string error) {
    result_ = result;
    error_ = std::move(error);
    done_ = true;
    if (completed_) {
        // Moved out first, so the callback runs at most once and what it captured is released
        // afterwards, even if it captured the request itself. The result fields are already set
        // when it runs.
        Completed cb = std::move(completed_);
        completed_ = nullptr;
        try {
            cb(*this);
        } catch (const std::exception& ex) {
            Log::Exception(std::string("web request callback: ") + ex.what());
        }
    }
}

// ---- WebRequests ----

void WebRequests::Poll() {
    Multi& m = TheMulti();
    if (m.active.empty()) return;
    int running = 0;
    curl_multi_perform(m.handle, &running);
    std::vector<std::pair<WebRequest::Ptr, int>> finished;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m.handle, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        WebRequest* raw = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
        // Read before the handle is removed, because removing it invalidates msg.
        int code = msg->data.result;
        curl_multi_remove_handle(m.handle, msg->easy_handle);
        auto it = std::find_if(m.active.begin(), m.active.end(),
                               [raw](const WebRequest::Ptr& p) { return p.get() == raw; });
        if (it == m.active.end()) continue;
        // Takes over the reference from the active list, keeping the request alive until its
        // Finish has run.
        finished.emplace_back(*it, code);
        m.active.erase(it);
    }
    // Callbacks run after the multi handle is consistent again, so they may start new requests.
    for (auto& [req, code] : finished) req->Finish(code);
}

void WebRequests::Wait(int timeoutMs) {
    Multi& m = TheMulti();
    if (m.active.empty()) return;
    int numfds = 0;
    // Returns early when a socket has activity, so timeoutMs is an upper limit.
    curl_multi_poll(m.handle, nullptr, 0, timeoutMs, &numfds);
}

size_t WebRequests::InFlight() { return TheMulti().active.size(); }

// Polls the whole active list, so other requests advance and their callbacks run here too. The
// caller needs its own reference to the request, since the list drops its one on completion. A
// timeout returns false and leaves the transfer running.
bool WebRequests::RunUntilDone(const WebRequest& request, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!request.IsDone()) {
        Poll();
        if (request.IsDone()) break;
        // Tested after a poll, so even a timeout of 0 gives the transfer one step.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Wait(10);
    }
    return true;
}

void WebRequests::AbortAll() {
    // Works on a copy, because Abort erases from the list and callbacks may add to it. Requests
    // started by those callbacks are not aborted.
    auto active = TheMulti().active;
    for (auto& r : active) r->Abort();
}

int WebRequests::AttachTo(Player& player) { return player.AddSystem(FramePhase::Poll, &WebRequests::Poll, "web requests"); }

}  // namespace engine
