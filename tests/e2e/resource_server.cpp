/*
 * Serves a folder over HTTP on a free local port and spoils chosen answers on request. One handler
 * takes each GET: it looks up the fault and any replacement body, falls back to the file on disk,
 * shapes the response and records a hit. Handlers run on httplib's threads while the test changes
 * rules and reads hits, so the maps and the hit list share one mutex and the switches are atomic.
 * The constructor returns once the server is running.
 */
#include "resource_server.h"

#include <httplib.h>

#include <chrono>

#include "util/file/read_file.h"

namespace fs = std::filesystem;

namespace e2e {

ResourceServer::ResourceServer(fs::path root) : root_(std::move(root)), server_(std::make_unique<httplib::Server>()) {
    server_->set_keep_alive_timeout(1);
    server_->Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.matches[1];
        Hit hit{path, "", req.get_header_value("Range"), 200};
        for (const auto& [k, v] : req.params) hit.query += (hit.query.empty() ? "" : "&") + k + "=" + v;
        Fault fault = Fault::None;
        std::string body;
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A rule with times 2 spoils two requests; its count is then 0 and the third is
            // answered normally. A negative count is never lowered.
            if (auto it = faults_.find(path); it != faults_.end() && it->second.times != 0) {
                fault = it->second.fault;
                if (it->second.times > 0) --it->second.times;
            }
            if (auto it = bodies_.find(path); it != bodies_.end()) {
                body = it->second;
                have = true;
            }
        }
        if (!have && path.find("..") == std::string::npos) {
            std::string error;
            have = fs::is_regular_file(root_ / path) && util::file::ReadWholeFile(root_ / path, body, &error);
        }
        // httplib cuts the body according to these parsed ranges after the handler returns, so
        // clearing them yields the whole body with status 200. The hit already holds the Range
        // header as it was sent.
        if (!ranges_) const_cast<httplib::Request&>(req).ranges.clear();
        if (!have || fault == Fault::Status404) {
            res.status = 404;
            res.set_content("not found", "text/plain");
        } else if (fault == Fault::Status500) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        } else if (fault == Fault::WrongBytes) {
            if (body.empty()) body = "x";
            // XOR with a value other than zero always changes the byte. The length stays the same
            // unless the body was empty, so a size check alone would not notice.
            body[body.size() / 2] ^= 0x5a;
            res.set_content(body, "application/octet-stream");
        } else if (fault == Fault::CutHalf) {
            auto data = std::make_shared<std::string>(std::move(body));
            const size_t half = data->size() / 2;
            res.set_content_provider(data->size(), "application/octet-stream",
                                     [data, half](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The header announces the full size. Of 100 bytes, 0 to
                                         // 49 are sent; a range starting at 60 gets none.
                                         if (offset >= half) return false;  // drops the connection
                                         sink.write(data->data() + offset, half - offset);
                                         return true;
                                     });
        } else if (fault == Fault::Slow) {
            auto data = std::make_shared<std::string>(std::move(body));
            res.set_content_provider(
                data->size(), "application/octet-stream",
                [this, data](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (stopping_) return false;
                    const size_t piece = std::min<size_t>({length, 64 * 1024, data->size() - offset});
                    // At the default rate a full piece of 65536 bytes waits 125 ms. The rate is
                    // read again for each piece, so a change takes effect in the middle of a body.
                    std::this_thread::sleep_for(std::chrono::microseconds(piece * 1000000 / slowRate_.load()));
                    sink.write(data->data() + offset, piece);
                    return true;
                });
        } else {
            res.set_content(body, "application/octet-stream");
        }
        // The hit is stored before httplib sends the body, so a slow or cut transfer is listed
        // while it is still under way.
        hit.status = res.status > 0 ? res.status : 200;                  // httplib's default
        if (!req.ranges.empty() && hit.status == 200) hit.status = 206;  // httplib answers the range
        std::lock_guard<std::mutex> lock(mutex_);
        hits_.push_back(std::move(hit));
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ResourceServer::~ResourceServer() {
    // Set before stop, so a slow body ends at its next piece and does not hold up the join.
    stopping_ = true;
    server_->stop();
    thread_.join();
}

void ResourceServer::SetFault(const std::string& path, Fault fault, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[path] = Rule{fault, times};
}

void ResourceServer::SetBody(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    bodies_[path] = std::move(bytes);
}

std::vector<ResourceServer::Hit> ResourceServer::Hits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_;
}

std::vector<ResourceServer::Hit> ResourceServer::HitsOf(const std::string& suffix) const {
    std::vector<Hit> out;
    // The suffix must begin at a folder boundary: "ui/a" matches "version1.0/Android/ui/a" but not
    // "version1.0/Android/gui/a".
    for (auto& h : Hits())
        if (h.path.size() >= suffix.size() && h.path.compare(h.path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            (h.path.size() == suffix.size() || h.path[h.path.size() - suffix.size() - 1] == '/'))
            out.push_back(h);
    return out;
}

void ResourceServer::ClearHits() {
    std::lock_guard<std::mutex> lock(mutex_);
    hits_.clear();
}

}  // namespace e2e
