/*
 * Turns each script request into an engine routine that builds a WebRequest, waits for it and
 * reports through a callback. The operations build on GET, POST, POSTString and POSTBytes, which
 * differ only in the request they create; all four hand it to Run, which sets headers, sends and
 * awaits. Run then calls a Finished function, where the operation checks the result, stores a file
 * if asked and calls the script's callback. That function gets the request by reference, so
 * anything needed later must be copied out there. Downloads also share m_PendingList, which joins
 * calls for one target file into a single transfer.
 */
#include "network/http/qz_http_request.h"

#include <filesystem>

#include "engine/core/singleton.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "util/file/atomic_file.h"
#include "util/file/read_file.h"
#include "util/text/format.h"
#include "util/text/hex.h"

using engine::Log;
using engine::WebRequest;
using engine::WebRequestResult;
using util::text::FormatText;

// The operations build their step as a named routine before awaiting it: GCC 12 destroys
// non-trivial temporaries of a co_await operand twice.

namespace {

bool Succeeded(const WebRequest& r) { return r.result() == WebRequestResult::Success; }

// The explicit length 3 matters: built from the bare literal, the view would end before the NUL,
// and NUL would no longer be searched for.
bool SafeHeaderText(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

}  // namespace

void QZHttpRequest::RegisterType() { engine::TypeRegistry::Register<QZHttpRequest>("QZHttpRequest"); }

QZHttpRequest* QZHttpRequest::GetInstance() { return engine::InstanceIn(m_Instance, "QZHttpRequest"); }

void QZHttpRequest::Awake() { engine::RecordInstance(m_Instance, this); }

void QZHttpRequest::OnDestroy() { engine::ForgetInstance(m_Instance, this); }

// Walks bytes, not characters, so a UTF-8 "é" (C3 A9) becomes "%c3%a9". Separators and "%" are in
// the set too: "a=1&b=2" becomes "a%3d1%26b%3d2", and text that is already escaped is escaped
// again, "%20" giving "%2520".
std::string QZHttpRequest::EscapeFormBody(std::string_view body) {
    static constexpr std::string_view kEscaped = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    std::string out;
    out.reserve(body.size());
    // The loop variable must be unsigned: with a signed char, bytes from 128 up would be negative
    // and c >> 4 would not give a digit from 0 to 15.
    for (unsigned char c : body) {
        if (c == ' ') {
            out += "%20";
        } else if (c < 32 || c > 126 || kEscaped.find(char(c)) != std::string_view::npos) {
            out += '%';
            out += util::text::HexDigit(c >> 4);
            out += util::text::HexDigit(c & 15);
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string QZHttpRequest::LoggedUrl(std::string_view url) {
    // With neither mark present, find_first_of gives npos and substr keeps the whole URL.
    // "/a?t=1#x" is logged as "/a".
    return std::string(url.substr(0, url.find_first_of("?#")));
}

void QZHttpRequest::LogFinished(const WebRequest& request) {
    Log::Info(FormatText("http请求完成:{0} {1}", LoggedUrl(request.url()), request.resultName()));
}

// Logs the reason for a failure itself, so callers only have to act on the false.
bool QZHttpRequest::WriteFile(const std::string& path, const std::string& bytes) {
    std::string error;
    if (util::file::WriteFileAtomic(path, bytes, &error)) return true;
    Log::Error("写入文件失败 :" + path + ": " + error);
    return false;
}

// Sets the headers in order, sends, waits, then hands the finished request on.
engine::Routine QZHttpRequest::Run(WebRequest::Ptr request, Pairs headers, Finished onfinished) {
    for (auto& [name, value] : headers) {
        if (name.empty() || !SafeHeaderText(name) || !SafeHeaderText(value)) {
            Log::Warning("http header skipped (empty name, or CR, LF or NUL in it): " + LoggedUrl(request->url()));
            // Only the offending header is dropped; the request is still sent with the remaining
            // ones.
            continue;
        }
        request->SetRequestHeader(name, value);
    }
    request->SetStallTimeout(m_StallSeconds);
    request->Send();
    co_await request;
    if (onfinished) onfinished(*request);
}

engine::Routine QZHttpRequest::GET(std::string url, Pairs headers, Finished onfinished) {
    return Run(WebRequest::Get(std::move(url)), std::move(headers), std::move(onfinished));
}

engine::Routine QZHttpRequest::POST(std::string url, Pairs fields, Pairs bytes, Pairs headers, Finished onfinished) {
    engine::WebForm form;
    for (auto& [name, value] : fields) form.AddField(name, value);
    // The part's file name is derived from its field name, so a part "icon" is sent as "icon.dat"
    // whatever file the bytes came from.
    for (auto& [name, data] : bytes) form.AddBinaryData(name, data, name + ".dat", "application/octet-stream");
    return Run(WebRequest::Post(std::move(url), form), std::move(headers), std::move(onfinished));
}

engine::Routine QZHttpRequest::POSTString(std::string url, std::string postBody, Pairs headers, Finished onfinished) {
    return Run(WebRequest::Post(std::move(url), EscapeFormBody(postBody), "application/x-www-form-urlencoded"),
               std::move(headers), std::move(onfinished));
}

// Unlike POSTString, the body skips EscapeFormBody and goes on byte for byte. The receiving route
// must accept PUT, despite the name.
engine::Routine QZHttpRequest::POSTBytes(std::string url, std::string postBody, Pairs headers, Finished onfinished) {
    return Run(WebRequest::Put(std::move(url), std::move(postBody), ""), std::move(headers), std::move(onfinished));
}

engine::Routine QZHttpRequest::RequestHttpTxt(std::string url, TextCallback callback) {
    engine::Routine step = GET(std::move(url), {}, [callback](WebRequest& r) {
        // Runs before the result check, so a failed request leaves two lines: this one with its
        // result name, then the failure line.
        LogFinished(r);
        if (!Succeeded(r)) {
            Log::Info(FormatText("http请求失败:{0}", LoggedUrl(r.url())));
            return;
        }
        if (callback) callback(r.text());
    });
    co_await step;
}

engine::Routine QZHttpRequest::RequestHttpTexture(std::string url, std::string filePath, TextCallback callback) {
    Log::Info(FormatText("请求图片 :{0}", filePath));
    std::error_code ec;
    // The error_code overload does not throw; a missing file or a failed lookup gives false and
    // leads to the download. A file that is present wins without any check of its age or of the
    // URL it came from.
    if (std::filesystem::is_regular_file(filePath, ec)) {
        std::string bytes, error;
        if (util::file::ReadWholeFile(filePath, bytes, &error)) {
            if (callback) callback(bytes);
            co_return;
        }
        // Falls through to the download, whose WriteFile then replaces the unreadable file.
        Log::Warning("请求图片: the cached file cannot be read, downloading again: " + error);
    }
    engine::Routine step = GET(std::move(url), {}, [callback, filePath](WebRequest& r) {
        LogFinished(r);
        if (!Succeeded(r)) {
            Log::Info(FormatText("http请求失败:{0}", LoggedUrl(r.url())));
            return;
        }
        if (!WriteFile(filePath, r.data())) return;  // the callback needs the file it names
        Log::Info(FormatText("写入文件到本地 :{0}", filePath));
        if (callback) callback(r.data());
    });
    co_await step;
}

engine::Routine QZHttpRequest::HttpPostUpload(std::string url, Pairs fields, Pairs paths, ResultCallback callback) {
    Pairs parts;
    for (auto& [name, path] : paths) {
        std::string bytes;
        std::error_code ec;
        // A path that is not a regular file or cannot be read adds no part and no log line, and
        // the POST goes out with the rest: three paths with one missing send two parts.
        if (std::filesystem::is_regular_file(path, ec) && util::file::ReadWholeFile(path, bytes, nullptr))
            parts.emplace_back(name, std::move(bytes));
    }
    engine::Routine step = POST(std::move(url), std::move(fields), std::move(parts), {}, [callback](WebRequest& r) {
        LogFinished(r);
        if (!Succeeded(r)) {
            Log::Info(FormatText("http请求失败:{0}", LoggedUrl(r.url())));
            if (callback) callback(false, "");
            return;
        }
        if (callback) callback(true, r.text());
    });
    co_await step;
}

engine::Routine QZHttpRequest::HttpPostDownload(std::string url, Pairs fields, std::string filePath,
                                                DownloadCallback callback) {
    // An entry in the list means a transfer for that path is under way. A joining call only adds
    // its callback; its own url and fields are not used. Paths are compared as text, so "a/b" and
    // "a/./b" count as two files.
    if (auto it = m_PendingList.find(filePath); it != m_PendingList.end()) {
        it->second.push_back(std::move(callback));
        co_return;
    }
    // Must come before the await, or a second call made during the transfer would find no entry
    // and start its own.
    m_PendingList[filePath].push_back(std::move(callback));
    bool ok = false;
    std::string text, bytes;
    // Capturing by reference works because ok, text, bytes and filePath live in this coroutine's
    // frame, which stays suspended at the co_await below while the lambda runs. The results are
    // copied out since the request may be gone once the step ends.
    engine::Routine step = POST(std::move(url), std::move(fields), {}, {}, [&](WebRequest& r) {
        LogFinished(r);
        if (!Succeeded(r)) {
            Log::Info(FormatText("http请求失败:{0}", LoggedUrl(r.url())));
            return;
        }
        if (!WriteFile(filePath, r.data())) return;  // reported as a failure
        ok = true;
        text = r.text();
        bytes = r.data();
    });
    co_await step;
    // The waiting list as it stands now: a callback that downloads the same file again starts a new
    // transfer instead of joining this one.
    auto node = m_PendingList.extract(filePath);
    // The list is a public member, so the entry may have been removed in the meantime; then nobody
    // is left to call.
    if (node.empty()) co_return;
    // The extracted node owns the callbacks, so one that changes m_PendingList cannot disturb this
    // loop.
    for (auto& cb : node.mapped()) {
        if (cb) cb(ok, ok ? text : std::string(), ok ? bytes : std::string());
    }
}

engine::Routine QZHttpRequest::HttpGet(std::string url, Pairs headers, ResultCallback callback) {
    engine::Routine step = GET(std::move(url), std::move(headers), [callback](WebRequest& r) {
        // There is no LogFinished here, so a successful HttpGet logs nothing.
        if (!Succeeded(r)) {
            Log::Info(FormatText("###### HttpGet Err : \n{0}", LoggedUrl(r.url())));
            if (callback) callback(false, r.text());
            return;
        }
        if (callback) callback(true, r.text());
    });
    co_await step;
}

engine::Routine QZHttpRequest::HttpPost(std::string url, Pairs fields, Pairs bytes, Pairs headers, std::string writePath,
                                        ResultCallback callback) {
    engine::Routine step = POST(std::move(url), std::move(fields), std::move(bytes), std::move(headers),
                  [callback, writePath](WebRequest& r) {
                      if (!Succeeded(r)) {
                          Log::Info(FormatText("###### HttpPost Err : {0} \n {1}", r.error(), LoggedUrl(r.url())));
                          if (callback) callback(false, "");
                          return;
                      }
                      // An empty response skips the write and still counts as success, leaving an
                      // existing file at writePath as it was. A failed write turns a successful
                      // transfer into a reported failure.
                      if (!writePath.empty() && !r.data().empty() && !WriteFile(writePath, r.data())) {
                          if (callback) callback(false, "");
                          return;
                      }
                      if (callback) callback(true, r.text());
                  });
    co_await step;
}

namespace {

// Shared ending of HttpPostString and HttpPostBytes. The returned function holds its own copy of
// the callback, because it is called long after this function has returned.
QZHttpRequest::Finished PostResult(QZHttpRequest::ResultCallback callback) {
    return [callback](WebRequest& r) {
        if (!Succeeded(r)) {
            Log::Info(FormatText("###### HttpPost Err : {0} \n {1}", r.error(), QZHttpRequest::LoggedUrl(r.url())));
            if (callback) callback(false, "");
            return;
        }
        if (callback) callback(true, r.text());
    };
}

}  // namespace

engine::Routine QZHttpRequest::HttpPostString(std::string url, std::string postBody, Pairs headers,
                                              ResultCallback callback) {
    engine::Routine step = POSTString(std::move(url), std::move(postBody), std::move(headers), PostResult(std::move(callback)));
    co_await step;
}

engine::Routine QZHttpRequest::HttpPostBytes(std::string url, std::string postBody, Pairs headers,
                                             ResultCallback callback) {
    engine::Routine step = POSTBytes(std::move(url), std::move(postBody), std::move(headers), PostResult(std::move(callback)));
    co_await step;
}
