#pragma once
// The scripts' side of TCP networking. It hands out connection ids, queues requests for the network
// thread (active events), takes the results back (passive events) and delivers them once per frame,
// before TickGame, on the main thread. The two queues have a lock each and are never locked together.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "network/tcp/network_events.h"

namespace Network {
class TCPConnectMgr;
}

class NetworkEventMgr {
public:
    static constexpr std::int64_t kDefaultConnectTimeout = 5000;

    NetworkEventMgr();
    ~NetworkEventMgr();  // stops the network thread
    NetworkEventMgr(const NetworkEventMgr&) = delete;
    NetworkEventMgr& operator=(const NetworkEventMgr&) = delete;

    // The instance of the process, created on first use. Tests may make instances of their own.
    static NetworkEventMgr& GetInstance();

    // Main thread. Stop closes every connection without events; their ids leave the connected set
    // (and a ConnectOK of theirs still queued does not put them back).
    void Start();
    void Stop();
    void Update();  // per-frame delivery
    std::int64_t StartConnect(const std::string& host, std::int32_t port, Network::NetworkCallbackRef luaCallback);
    void Disconnect(std::int64_t iConnID);
    void SendMessage(std::int64_t iConnID, std::int32_t iProtoID, Network::Bytes msg);
    bool IsConnected(std::int64_t iConnID) const;
    std::int64_t AssignUniqueConnectID();

    std::int64_t ConnectTimeOut() const { return m_connectTimtout.load(std::memory_order_relaxed); }
    void SetConnectTimeOut(std::int64_t ms) { m_connectTimtout.store(ms, std::memory_order_relaxed); }

    // Any thread.
    void AddActiveEvent(std::unique_ptr<Network::NetworkActiveEvent> ev);
    std::vector<std::unique_ptr<Network::NetworkActiveEvent>> PopAllActiveEvent();
    // Puts events taken but not handled back at the front of the queue, in their order.
    void RequeueActiveEvents(std::vector<std::unique_ptr<Network::NetworkActiveEvent>>&& evs);
    void AddPassiveEvent(std::unique_ptr<Network::NetworkPassiveEvent> ev);
    void AddPassiveEvents(std::vector<std::unique_ptr<Network::NetworkPassiveEvent>>&& evs);
    std::vector<std::unique_ptr<Network::NetworkPassiveEvent>> PopAllPassiveEvent();
    std::size_t PendingPassiveCount();  // results waiting for the next Update

    Network::TCPConnectMgr& ConnectMgr() { return *m_tcpMgr; }
    bool IsClosing(std::int64_t iConnID) const { return m_closingConnection.count(iConnID) != 0; }

private:
    std::int64_t m_globalConnectID = 0;
    std::atomic<std::int64_t> m_connectTimtout{kDefaultConnectTimeout};
    std::mutex m_activeLock;
    std::vector<std::unique_ptr<Network::NetworkActiveEvent>> m_activeEvents;
    std::mutex m_passiveLock;
    std::vector<std::unique_ptr<Network::NetworkPassiveEvent>> m_passiveEvents;
    std::unordered_set<std::int64_t> m_closingConnection;
    std::unordered_set<std::int64_t> m_connectedConnection;
    std::unordered_set<std::int64_t> m_stoppedConnection;  // closed by Stop
    std::unique_ptr<Network::TCPConnectMgr> m_tcpMgr;
};
