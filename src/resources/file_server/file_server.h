#pragma once
// A static file server for the resource server (cpp-httplib), used by `ecshell serve`, `ecshell demo`
// and tests. GET and HEAD of files under the root folder; every other path answers 404, paths that
// try to leave the root (.., encoded or not, or symbolic links pointing outside) answer 403, other
// methods 405. A single byte range ("Range: bytes=a-b", "a-", "-n") is answered 206 with
// Content-Range, a range past the end 416; several ranges get the whole file (200). One log line per
// request, refused ones included: "serve: <method> <path> <status> <bytes>" (control characters of
// the path escaped). Each connection has a thread of its own (up to 256); a connection silent for 1 s
// between requests, or stalled for the read timeout inside one, is dropped, so slow clients do not
// hold up the others.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace resources {

class FileServer {
public:
    FileServer();
    ~FileServer();  // stops the server
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    // Serves `root` on host:port (port 0: an ephemeral port) on a thread of its own. Returns the port,
    // or 0 when the root is not a folder or the address cannot be bound (the reason in error()).
    int Start(const std::filesystem::path& root, const std::string& host = "127.0.0.1", int port = 0);
    // Serves on the calling thread until Stop() (from another thread or a signal handler's flag).
    bool Listen(const std::filesystem::path& root, const std::string& host, int port);
    void Stop();

    int port() const { return port_; }
    const std::string& error() const { return error_; }
    // "http://host:port/" ("http://[::1]:port/" for an IPv6 address)
    std::string BaseUrl() const;
    // How long a connection may stay silent while a request is read or written (default 5 s); set
    // before Start.
    void SetReadTimeoutMs(int ms) { readTimeoutMs_ = ms > 0 ? ms : 1; }
    long requests() const { return requests_.load(); }
    void SetLogRequests(bool on) { logRequests_ = on; }

private:
    bool Bind(const std::filesystem::path& root, const std::string& host, int port);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    std::string host_;
    int port_ = 0;
    std::string error_;
    std::atomic<long> requests_{0};
    std::atomic<bool> logRequests_{true};
    int readTimeoutMs_ = 5000;
};

}  // namespace resources
