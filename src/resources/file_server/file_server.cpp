/*
 * Serves the files below one folder read-only over HTTP on top of httplib, with single byte ranges
 * so that a client can resume a download. Bind does the shared setup: it checks the port, resolves
 * the root, registers the handlers and binds the socket. Start then accepts on a background
 * thread, while Listen accepts on the caller's thread. A GET goes through Locate, which turns the
 * request path into a file under the root or a 403/404, then through ParseRange, and the body is
 * streamed from disk. Handlers run on connection threads and capture the FileServer, so the server
 * has to be stopped before the object goes away, which the destructor does through Stop.
 */
#include "resources/file_server/file_server.h"

#include <httplib.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

#include "engine/log/log.h"
#include "util/text/strings.h"

namespace resources {

namespace fs = std::filesystem;

// Bind writes root before the socket accepts anything, and the connection threads only read it
// afterwards. It is held in canonical form, which the containment check in Locate depends on.
struct FileServer::Impl {
    httplib::Server server;
    fs::path root;
};

namespace {

// One thread per connection (up to a bound): a few slow or idle clients never hold every thread, as
// they do with httplib's fixed pool. When the bound is reached, accepting waits for a free slot.
class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(size_t max) : max_(max) {}

    // Called by httplib's accept loop, so blocking here is what delays further connections. The
    // slot is counted before the thread starts, so running_ already covers a thread that has not
    // run yet.
    void enqueue(std::function<void()> fn) override {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return running_ < max_; });
        ++running_;
        std::thread([this, task = std::move(fn)]() mutable {
            task();
            // Destroys whatever the task captured before the slot is given back, so nothing of it
            // outlives shutdown().
            task = nullptr;
            std::lock_guard<std::mutex> done(mutex_);
            --running_;
            // Notified with the mutex still held: shutdown() cannot return, and the queue cannot
            // be destroyed, while this thread is still using the condition variable.
            changed_.notify_all();
        }).detach();
    }

    // The threads are detached and cannot be joined, so the count reaching zero stands in for a
    // join.
    void shutdown() override {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return running_ == 0; });
    }

private:
    const size_t max_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t running_ = 0;
};

// "host:port", with an IPv6 address in brackets.
std::string HostPort(const std::string& host, int port) {
    // A colon occurs only in an IPv6 literal, since the port comes separately: "::1" with 8080
    // gives "[::1]:8080".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Why host:port cannot be bound (httplib only says that it cannot).
std::string BindProblem(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) return gai_strerror(rc);
    std::string why = "unknown reason";
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        const bool bound = ::bind(fd, a->ai_addr, a->ai_addrlen) == 0;
        // If the probe succeeds, the earlier obstacle has gone in the meantime, and errno has
        // nothing to report.
        why = bound ? "the address was taken meanwhile" : std::strerror(errno);
        ::close(fd);
        if (!bound) break;
    }
    ::freeaddrinfo(found);
    return why;
}

// A request path as it may go into the log: control characters escaped, at most 200 bytes.
std::string Printable(const std::string& text) {
    std::string out;
    // The limit counts input bytes; an escaped byte takes four characters, so a newline becomes
    // \x0a. The unsigned type keeps bytes from 0x80 up out of the control range and the table
    // index non-negative.
    for (unsigned char c : text.substr(0, 200)) {
        if (c < 0x20 || c == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    if (text.size() > 200) out += "...";
    return out;
}

// The one byte range of a "Range: bytes=..." header for a file of `size` bytes: nullopt when the
// header is to be ignored (not bytes, several ranges, malformed), {size, 0} when it cannot be met.
struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;
};
// For a file of 1000 bytes, "bytes=200-299" gives {200, 100}, "bytes=990-" gives {990, 10},
// "bytes=-100" gives {900, 100} and "bytes=1000-" gives {1000, 0}. A reversed range such as
// "bytes=500-200" counts as malformed and is ignored.
std::optional<ByteRange> ParseRange(const std::string& header, uint64_t size) {
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string spec = header.substr(prefix.size());
    if (spec.find(',') != std::string::npos) return std::nullopt;  // several ranges: send the whole file
    const size_t dash = spec.find('-');
    if (dash == std::string::npos) return std::nullopt;
    auto number = [](const std::string& digits, uint64_t* out) {
        // Nineteen digits stay below 2^64, so stoull cannot throw for overflow; the digit check
        // also rules out signs, spaces and a second dash.
        if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
        *out = std::stoull(digits);
        return true;
    };
    const std::string first = spec.substr(0, dash), last = spec.substr(dash + 1);
    uint64_t a = 0, b = 0;
    if (first.empty()) {  // the last b bytes
        if (!number(last, &b)) return std::nullopt;
        if (b == 0 || size == 0) return ByteRange{size, 0};
        // A suffix longer than the file means the whole file, and the clamp keeps size - b from
        // wrapping.
        b = std::min(b, size);
        return ByteRange{size - b, b};
    }
    if (!number(first, &a)) return std::nullopt;
    if (last.empty()) {
        b = size == 0 ? 0 : size - 1;
    } else if (!number(last, &b) || b < a) {
        return std::nullopt;
    }
    // An empty file always ends here, so size - 1 below cannot wrap.
    if (a >= size) return ByteRange{size, 0};
    b = std::min(b, size - 1);
    return ByteRange{a, b - a + 1};
}

// The comparison is case-sensitive, so ".PNG" is sent as application/octet-stream.
std::string ContentType(const fs::path& p) {
    std::string ext = p.extension().string();
    if (ext == ".json") return "application/json";
    if (ext == ".txt" || ext == ".lua" || ext == ".csv") return "text/plain; charset=utf-8";
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".png") return "image/png";
    return "application/octet-stream";
}

// The file for a request path, or an empty path with status 403/404.
fs::path Locate(const fs::path& root, const std::string& requestPath, int& status) {
    status = 404;
    // httplib has already percent-decoded the path; refuse any ".." segment, backslashes and NULs.
    if (requestPath.empty() || requestPath[0] != '/' || requestPath.find('\\') != std::string::npos ||
        requestPath.find('\0') != std::string::npos) {
        status = 403;
        return {};
    }
    fs::path rel;
    for (std::string_view seg : util::text::Split(std::string_view(requestPath).substr(1), '/')) {
        if (seg == "..") {
            status = 403;
            return {};
        }
        if (seg.empty() || seg == ".") continue;
        // A segment holds no slash after the split, so it cannot be an absolute path, which would
        // replace rel instead of extending it.
        rel /= seg;
    }
    std::error_code ec;
    // Resolves symbolic links and fails for a path that does not exist, which leaves the 404 set
    // at the top.
    fs::path full = fs::canonical(root / rel, ec);
    if (ec) return {};
    // Compared component by component: with root /srv/data, the path /srv/data2/x differs at the
    // last root component, where a plain string prefix test would accept it.
    auto [r, _] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (r != root.end()) {
        status = 403;  // a link that points outside the root
        return {};
    }
    if (!fs::is_regular_file(full, ec)) return {};
    status = 200;
    return full;
}

}  // namespace

FileServer::FileServer() : impl_(std::make_unique<Impl>()) {}

FileServer::~FileServer() { Stop(); }

// On failure error_ holds the reason and the result is false; on success port_ holds the port
// really in use.
bool FileServer::Bind(const fs::path& root, const std::string& host, int port) {
    if (port < 0 || port > 65535) {
        error_ = "port " + std::to_string(port) + " is outside 1-65535 (0: any free port)";
        return false;
    }
    std::error_code ec;
    impl_->root = fs::canonical(root, ec);
    if (ec || !fs::is_directory(impl_->root)) {
        error_ = "not a folder: " + root.string();
        return false;
    }
    host_ = host;
    // httplib sends HEAD requests to the GET handlers too, so this serves both.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        // Ranges are answered here (httplib would cut the body but keep the status, and overflow
        // on a range past the end).
        const_cast<httplib::Request&>(req).ranges.clear();
        int status = 404;
        fs::path file = Locate(impl_->root, req.path, status);
        if (status == 200) {
            // Streamed in chunks, so large bundles are never held in memory whole.
            std::error_code ec;
            const uint64_t size = fs::file_size(file, ec);
            auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
            ByteRange range{0, size};
            if (auto asked = req.has_header("Range") ? ParseRange(req.get_header_value("Range"), size) : std::nullopt;
                asked && !ec) {
                if (asked->length == 0) {
                    status = 416;
                    res.set_header("Content-Range", "bytes */" + std::to_string(size));
                    res.set_content("range not satisfiable\n", "text/plain");
                } else {
                    status = 206;
                    range = *asked;
                    res.set_header("Content-Range", "bytes " + std::to_string(range.offset) + "-" +
                                                        std::to_string(range.offset + range.length - 1) + "/" +
                                                        std::to_string(size));
                }
            }
            // A failed size lookup or open takes precedence over any range result. The 416 branch
            // after it is empty because its body is already set and must not be replaced.
            if (ec || !*in) {
                status = 500;
                res.set_content("cannot read\n", "text/plain");
            } else if (status == 416) {
            } else if (range.length == 0) {
                res.set_content("", ContentType(file).c_str());
            } else {
                const uint64_t start = range.offset;
                // The lambda shares ownership of the stream, which keeps the file open after the
                // handler has returned, until httplib drops the provider. Its offset counts from
                // the start of the range: with start 200, offset 65536 reads from byte 65736.
                res.set_content_provider(size_t(range.length), ContentType(file).c_str(),
                                         [in, start](size_t offset, size_t length, httplib::DataSink& sink) {
                                             char buf[64 * 1024];
                                             // A read that ran into the end of the file leaves the
                                             // fail bit set, and seekg would then do nothing.
                                             in->clear();
                                             in->seekg(std::streamoff(start + offset));
                                             in->read(buf, std::streamsize(std::min(length, sizeof buf)));
                                             std::streamsize n = in->gcount();
                                             // No bytes although some are still due, for instance
                                             // because the file shrank: returning false aborts the
                                             // transfer.
                                             if (n <= 0) return false;
                                             return sink.write(buf, size_t(n));
                                         });
                res.set_header("Cache-Control", "no-cache");
            }
            res.set_header("Accept-Ranges", "bytes");
        } else {
            res.set_content(status == 403 ? "forbidden\n" : "not found\n", "text/plain");
        }
        res.status = status;
    };
    auto refuse = [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Allow", "GET, HEAD");
        res.set_content("method not allowed\n", "text/plain");
        res.status = 405;
    };
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", refuse);
    impl_->server.Put(".*", refuse);
    impl_->server.Patch(".*", refuse);
    impl_->server.Delete(".*", refuse);
    impl_->server.Options(".*", refuse);
    // Every answer is logged, also those httplib gives itself (bad request lines, bad ranges).
    impl_->server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        ++requests_;
        if (!logRequests_) return;
        // A streamed answer has an empty body, so its size comes from content_length_. This is the
        // announced size, not a count of bytes sent.
        const size_t bytes = res.content_length_ > 0 ? res.content_length_ : res.body.size();
        engine::Log::Info("serve: " + (req.method.empty() ? std::string("-") : Printable(req.method)) + " " +
                          (req.path.empty() ? std::string("-") : Printable(req.path)) + " " +
                          std::to_string(res.status) + " " + std::to_string(bytes));
    });
    // httplib owns the returned queue and deletes it after calling shutdown().
    impl_->server.new_task_queue = [] { return new ConnectionThreads(256); };
    // httplib's default adds SO_REUSEPORT, which lets a second server share a port that is in use.
    impl_->server.set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    impl_->server.set_keep_alive_max_count(100);
    // An idle connection occupies one of the 256 slots, so it is closed after a second.
    impl_->server.set_keep_alive_timeout(1);
    // httplib takes seconds and microseconds: 1500 ms becomes 1 and 500000.
    impl_->server.set_read_timeout(readTimeoutMs_ / 1000, (readTimeoutMs_ % 1000) * 1000);
    impl_->server.set_write_timeout(readTimeoutMs_ / 1000, (readTimeoutMs_ % 1000) * 1000);
    if (port == 0) {
        port_ = impl_->server.bind_to_any_port(host.c_str());
        if (port_ <= 0) {
            error_ = "cannot bind " + HostPort(host, 0) + ": " + BindProblem(host, 0);
            port_ = 0;
            return false;
        }
    } else {
        if (!impl_->server.bind_to_port(host.c_str(), port)) {
            error_ = "cannot bind " + HostPort(host, port) + ": " + BindProblem(host, port);
            return false;
        }
        port_ = port;
    }
    return true;
}

// Returns the bound port, or 0 when Bind fails. While a thread from an earlier call is unjoined,
// the arguments are ignored and the current port is returned.
int FileServer::Start(const fs::path& root, const std::string& host, int port) {
    if (thread_.joinable()) return port_;
    if (!Bind(root, host, port)) return 0;
    thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
    // Polls for about five seconds at most until the accept loop runs, because httplib's stop()
    // has no effect on a server that is not running yet.
    for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

// Blocks until the server is stopped from another thread; false straight away means that binding
// failed and error_ says why.
bool FileServer::Listen(const fs::path& root, const std::string& host, int port) {
    if (!Bind(root, host, port)) return false;
    return impl_->server.listen_after_bind();
}

// Stopping comes first, since the join would otherwise wait for an accept loop that never ends.
// Without a background thread the join is skipped, so calling it again is harmless.
void FileServer::Stop() {
    impl_->server.stop();
    if (thread_.joinable()) thread_.join();
}

// Uses the port found by Bind, so it is meaningful only after a successful bind, also when port 0
// was requested.
std::string FileServer::BaseUrl() const { return "http://" + HostPort(host_, port_) + "/"; }

}  // namespace resources
