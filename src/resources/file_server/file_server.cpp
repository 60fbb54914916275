#include "resources/file_server/file_server.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>

#include "engine/log/log.h"
#include "util/text/strings.h"

namespace resources {

namespace fs = std::filesystem;

struct FileServer::Impl {
    httplib::Server server;
    fs::path root;
};

namespace {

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
        rel /= seg;
    }
    std::error_code ec;
    fs::path full = fs::canonical(root / rel, ec);
    if (ec) return {};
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

bool FileServer::Bind(const fs::path& root, const std::string& host, int port) {
    std::error_code ec;
    impl_->root = fs::canonical(root, ec);
    if (ec || !fs::is_directory(impl_->root)) {
        error_ = "not a folder: " + root.string();
        return false;
    }
    host_ = host;
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        int status = 404;
        fs::path file = Locate(impl_->root, req.path, status);
        size_t bytes = 0;
        if (status == 200) {
            // Streamed in chunks, so large bundles are never held in memory whole.
            std::error_code ec;
            const auto size = fs::file_size(file, ec);
            auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
            if (ec || !*in) {
                status = 500;
                res.set_content("cannot read\n", "text/plain");
            } else if (size == 0) {
                res.set_content("", ContentType(file).c_str());
            } else {
                bytes = size_t(size);
                res.set_content_provider(size_t(size), ContentType(file).c_str(),
                                         [in](size_t offset, size_t length, httplib::DataSink& sink) {
                                             char buf[64 * 1024];
                                             in->clear();
                                             in->seekg(std::streamoff(offset));
                                             in->read(buf, std::streamsize(std::min(length, sizeof buf)));
                                             std::streamsize n = in->gcount();
                                             if (n <= 0) return false;
                                             return sink.write(buf, size_t(n));
                                         });
                res.set_header("Cache-Control", "no-cache");
            }
        } else {
            res.set_content(status == 403 ? "forbidden\n" : "not found\n", "text/plain");
        }
        res.status = status;
        ++requests_;
        if (logRequests_)
            engine::Log::Info("serve: " + req.method + " " + req.path + " " + std::to_string(status) + " " +
                              std::to_string(bytes));
    };
    impl_->server.Get(".*", handler);
    impl_->server.set_keep_alive_max_count(100);
    impl_->server.set_keep_alive_timeout(1);
    if (port == 0) {
        port_ = impl_->server.bind_to_any_port(host.c_str());
        if (port_ <= 0) {
            error_ = "cannot bind " + host;
            port_ = 0;
            return false;
        }
    } else {
        if (!impl_->server.bind_to_port(host.c_str(), port)) {
            error_ = "cannot bind " + host + ":" + std::to_string(port);
            return false;
        }
        port_ = port;
    }
    return true;
}

int FileServer::Start(const fs::path& root, const std::string& host, int port) {
    if (thread_.joinable()) return port_;
    if (!Bind(root, host, port)) return 0;
    thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
    for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

bool FileServer::Listen(const fs::path& root, const std::string& host, int port) {
    if (!Bind(root, host, port)) return false;
    return impl_->server.listen_after_bind();
}

void FileServer::Stop() {
    impl_->server.stop();
    if (thread_.joinable()) thread_.join();
}

std::string FileServer::BaseUrl() const { return "http://" + host_ + ":" + std::to_string(port_) + "/"; }

}  // namespace resources
