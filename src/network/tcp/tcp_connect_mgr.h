#pragma once
// The network thread and the table of open connections. Each turn of the thread carries out the
// queued requests of the scripts, then waits in poll(2) (no descriptor limit) until a socket is ready,
// a request arrives (the waker) or a connect's timeout comes; an idle thread costs nothing.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>

#include "network/tcp/wakeup.h"

class NetworkEventMgr;

namespace Network {

class TCPConnect;

class TCPConnectMgr {
public:
    explicit TCPConnectMgr(NetworkEventMgr& events);
    ~TCPConnectMgr();  // stops the thread
    TCPConnectMgr(const TCPConnectMgr&) = delete;
    TCPConnectMgr& operator=(const TCPConnectMgr&) = delete;

    // The manager of the process (that of NetworkEventMgr::GetInstance()).
    static TCPConnectMgr& Instance();

    // Main thread. Start creates the network thread unless one exists; Stop ends and joins it, then
    // closes every registered connection without events and returns their ids. Queued events stay
    // queued.
    void Start();
    std::vector<std::int64_t> Stop();
    bool IsRunning() const;

    // Network thread (or after Stop).
    bool AddTCPConnect(const std::shared_ptr<TCPConnect>& conn);
    bool RemoveTCPConnect(std::int64_t connID);
    std::shared_ptr<TCPConnect> FindTCPConnect(std::int64_t connID) const;
    std::size_t ConnectionCount() const { return m_connectDict.size(); }
    std::vector<std::int64_t> DisconnectAllTcpConnect();  // the ids it closed
    void ThreadWork();
    void UpdateActiveEvent();
    void Poller();

    NetworkEventMgr& Events() { return m_events; }
    // True once Stop asked the thread to end.
    bool StopRequested() const { return m_stop.load(std::memory_order_relaxed); }
    // Any thread: makes the network thread leave its wait (new requests, a backlog drained).
    void Wake() { m_waker->Wake(); }
    const std::shared_ptr<Waker>& WakerRef() const { return m_waker; }
    // Turns of the network loop so far (any thread; for tests and benchmarks).
    std::uint64_t Turns() const { return m_turns.load(std::memory_order_relaxed); }

private:
    NetworkEventMgr& m_events;
    std::map<std::int64_t, std::shared_ptr<TCPConnect>> m_connectDict;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::shared_ptr<Waker> m_waker;
    std::atomic<std::uint64_t> m_turns{0};

    // Reused by every poll.
    std::vector<std::shared_ptr<TCPConnect>> m_all;
    std::vector<pollfd> m_pollfds;
    std::vector<std::shared_ptr<TCPConnect>> m_polled;
};

}  // namespace Network
