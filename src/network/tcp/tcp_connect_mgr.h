#pragma once
// The network thread and the table of open connections. Each turn of the thread carries out the
// queued requests of the scripts, polls every socket (poll(2), no descriptor limit) and sleeps 10 ms.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>

class NetworkEventMgr;

namespace Network {

class TCPConnect;

class TCPConnectMgr {
public:
    static constexpr int kLoopSleepMs = 10;
    static constexpr int kPollTimeoutMs = 10;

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
    // True once Stop asked the thread to end (lets a long connect give up early).
    bool StopRequested() const { return m_stop.load(std::memory_order_relaxed); }

private:
    NetworkEventMgr& m_events;
    std::map<std::int64_t, std::shared_ptr<TCPConnect>> m_connectDict;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_wakeLock;  // only for the sleep, so Stop wakes the thread at once
    std::condition_variable m_wake;

    // Reused by every poll.
    std::vector<pollfd> m_pollfds;
    std::vector<std::shared_ptr<TCPConnect>> m_polled;
    std::vector<std::shared_ptr<TCPConnect>> m_toClose;
};

}  // namespace Network
