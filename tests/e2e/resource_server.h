#pragma once
// A resource server for the end-to-end tests that serves a folder (the output of `ecshell pack`)
// and can misbehave on purpose, per file: answer an error status, send other bytes, stop in the
// middle of a body, send a body slowly, or ignore range requests. Every request is recorded.
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace e2e {

class ResourceServer {
public:
    enum class Fault {
        None,
        Status500,  // "500 Internal Server Error"
        Status404,
        WrongBytes,  // 200 with the body's bytes changed
        CutHalf,     // headers for the whole file, half of the body, then the connection drops
        Slow,        // the body in 64 KiB pieces at slowBytesPerSecond
    };
    struct Hit {
        std::string path;   // without the query
        std::string query;  // as sent ("t=123456")
        std::string range;  // the Range header
        int status = 0;
    };

    explicit ResourceServer(std::filesystem::path root);
    ~ResourceServer();
    ResourceServer(const ResourceServer&) = delete;
    ResourceServer& operator=(const ResourceServer&) = delete;

    int port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // path: relative to the root ("version1.0/Android/ui/a"). times < 0: for ever.
    void SetFault(const std::string& path, Fault fault, int times = -1);
    // Serves these bytes for path instead of the file.
    void SetBody(const std::string& path, std::string bytes);
    void SetRangesHonoured(bool on) { ranges_ = on; }
    void SetSlowRate(size_t bytesPerSecond) { slowRate_ = bytesPerSecond; }

    std::vector<Hit> Hits() const;
    // Requests for paths ending with suffix (the file's name under the platform folder).
    std::vector<Hit> HitsOf(const std::string& suffix) const;
    void ClearHits();

private:
    struct Rule {
        Fault fault = Fault::None;
        int times = -1;
    };
    std::filesystem::path root_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Rule> faults_;
    std::map<std::string, std::string> bodies_;
    std::vector<Hit> hits_;
    std::atomic<bool> ranges_{true};
    std::atomic<size_t> slowRate_{512 * 1024};
    std::atomic<bool> stopping_{false};
};

}  // namespace e2e
