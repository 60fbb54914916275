#pragma once
// A plain blocking TCP server on 127.0.0.1 for the tests, and helpers to drive NetworkEventMgr.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/log/log.h"
#include "network/tcp/network_event_mgr.h"
#include "network/tcp/network_events.h"
#include "log_capture.h"

namespace nettest {

using Bytes = std::vector<std::uint8_t>;

// The event types the callbacks see.
inline constexpr int kOK = Network::NetworkBaseEvent::NetworkEvent_ConnectOK;
inline constexpr int kFail = Network::NetworkBaseEvent::NetworkEvent_ConnectFail;
inline constexpr int kLost = Network::NetworkBaseEvent::NetworkEvent_ConnectionLost;
inline constexpr int kError = Network::NetworkBaseEvent::NetworkEvent_ConnectionError;
inline constexpr int kMsg = Network::NetworkBaseEvent::NetworkEvent_ReceivedMessage;
inline constexpr int kClosed = Network::NetworkBaseEvent::NetworkEvent_SocketClosed;

// One accepted connection, seen from the server.
class Peer {
public:
    explicit Peer(int fd) : fd_(fd) {}
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Reads exactly n bytes (waits up to timeoutMs); fewer when the client closed or time ran out.
    Bytes Read(std::size_t n, int timeoutMs = 5000);
    // True when the client closed its side (read returned 0) within timeoutMs.
    bool WaitEof(int timeoutMs = 5000);
    void Write(const Bytes& bytes);
    void WriteByteByByte(const Bytes& bytes, int pauseMs);
    void Close();
    void Reset();  // closes with RST
    void WriteUrgent(std::uint8_t b);  // one out-of-band byte (MSG_OOB)
    int fd() const { return fd_; }

private:
    int fd_;
};

class Server {
public:
    explicit Server(int backlog = 64);
    ~Server();
    int port() const { return port_; }
    std::unique_ptr<Peer> Accept(int timeoutMs = 5000);
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A listener whose accept queue is full: the kernel drops further SYNs, so a connect to it hangs.
class HangingServer {
public:
    HangingServer();
    ~HangingServer();
    int port() const { return server_.port(); }

private:
    Server server_{0};
    std::vector<int> fillers_;
};

Bytes Frame(int protoId, const Bytes& body);
Bytes Text(const std::string& s);

struct Event {
    int type;
    std::int64_t id;
    int proto;
    std::optional<Bytes> body;
};

// Records every callback (main thread).
class Recorder : public Network::NetworkCallback {
public:
    void Invoke(std::int32_t eventType, std::int64_t connectID, std::int32_t protoID, const Network::Bytes* msg) override {
        events.push_back({eventType, connectID, protoID, msg ? std::optional<Bytes>(*msg) : std::nullopt});
        if (onEvent) onEvent(events.back());
    }
    std::vector<int> Types() const {
        std::vector<int> t;
        for (auto& e : events) t.push_back(e.type);
        return t;
    }
    std::vector<Event> events;
    std::function<void(const Event&)> onEvent;
};

using testing_support::LogCapture;

// Runs Update (unless update is false: then only waits) until pred holds or timeoutMs passes;
// true when it held.
inline bool PumpUntil(NetworkEventMgr& mgr, const std::function<bool()>& pred, int timeoutMs = 5000, bool update = true) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (update) mgr.Update();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs Update for a while (to see that nothing else arrives).
inline void PumpFor(NetworkEventMgr& mgr, int ms) {
    PumpUntil(mgr, [] { return false; }, ms);
}

}  // namespace nettest
