/*
 * Connects script calls on the main thread with the network thread through two locked queues. A
 * request is queued as an active event and the connect manager is woken; results return as passive
 * events, which Update takes in one swap and delivers in order. Sets of connection ids decide
 * which results are dropped and what IsConnected answers. Those sets have no lock, so the methods
 * that use them must stay on the main thread.
 */
#include "network/tcp/network_event_mgr.h"

#include <exception>
#include <string>

#include "engine/log/log.h"
#include "network/tcp/tcp_connect_mgr.h"

using namespace Network;

// The connect manager receives a reference to an object still being constructed. m_tcpMgr is the
// last member, so the queues and locks already exist by then.
NetworkEventMgr::NetworkEventMgr() : m_tcpMgr(std::make_unique<TCPConnectMgr>(*this)) {}

NetworkEventMgr::~NetworkEventMgr() { m_tcpMgr->Stop(); }

NetworkEventMgr& NetworkEventMgr::GetInstance() {
    static NetworkEventMgr instance;
    return instance;
}

void NetworkEventMgr::Start() { m_tcpMgr->Start(); }

void NetworkEventMgr::Stop() {
    for (const std::int64_t id : m_tcpMgr->Stop()) {
        m_connectedConnection.erase(id);
        // Remembered for a ConnectOK that is already queued: Update still runs its callback but
        // does not mark the id as connected.
        m_stoppedConnection.insert(id);
    }
}

// The first id is 1. The counter is a plain integer, so two threads must not call this at once.
std::int64_t NetworkEventMgr::AssignUniqueConnectID() { return ++m_globalConnectID; }

std::int64_t NetworkEventMgr::StartConnect(const std::string& host, std::int32_t port, NetworkCallbackRef luaCallback) {
    const std::int64_t id = AssignUniqueConnectID();
    AddActiveEvent(std::make_unique<NetworkEvent_StartConnect>(id, host, port, std::move(luaCallback)));
    return id;
}

// Takes effect for the script at once: IsConnected turns false, and Update drops what is still
// queued for the id until its SocketClosed arrives.
void NetworkEventMgr::Disconnect(std::int64_t iConnID) {
    m_closingConnection.insert(iConnID);
    m_connectedConnection.erase(iConnID);
    AddActiveEvent(std::make_unique<NetworkEvent_Disconnect>(iConnID));
}

void NetworkEventMgr::SendMessage(std::int64_t iConnID, std::int32_t iProtoID, Bytes msg) {
    AddActiveEvent(std::make_unique<NetworkEvent_SendMessage>(iConnID, iProtoID, std::move(msg)));
}

bool NetworkEventMgr::IsConnected(std::int64_t iConnID) const { return m_connectedConnection.count(iConnID) != 0; }

void NetworkEventMgr::AddActiveEvent(std::unique_ptr<NetworkActiveEvent> ev) {
    if (!ev) return;
    {
        std::lock_guard<std::mutex> lock(m_activeLock);
        m_activeEvents.push_back(std::move(ev));
    }
    // Called after the lock is released, so a woken thread does not run straight into a held
    // m_activeLock.
    m_tcpMgr->Wake();
}

std::vector<std::unique_ptr<NetworkActiveEvent>> NetworkEventMgr::PopAllActiveEvent() {
    std::vector<std::unique_ptr<NetworkActiveEvent>> out;
    std::lock_guard<std::mutex> lock(m_activeLock);
    out.swap(m_activeEvents);
    return out;
}

void NetworkEventMgr::RequeueActiveEvents(std::vector<std::unique_ptr<NetworkActiveEvent>>&& evs) {
    std::lock_guard<std::mutex> lock(m_activeLock);
    // Newer events go behind the returned ones: with A, B returned and C queued, the queue becomes
    // A, B, C.
    for (auto& ev : m_activeEvents) evs.push_back(std::move(ev));
    m_activeEvents.swap(evs);
}

void NetworkEventMgr::AddPassiveEvent(std::unique_ptr<NetworkPassiveEvent> ev) {
    if (!ev) return;
    std::lock_guard<std::mutex> lock(m_passiveLock);
    m_passiveEvents.push_back(std::move(ev));
}

void NetworkEventMgr::AddPassiveEvents(std::vector<std::unique_ptr<NetworkPassiveEvent>>&& evs) {
    std::lock_guard<std::mutex> lock(m_passiveLock);
    // With nothing queued the vectors trade places, which saves moving the events one by one.
    if (m_passiveEvents.empty()) {
        m_passiveEvents.swap(evs);
        return;
    }
    for (auto& ev : evs)
        if (ev) m_passiveEvents.push_back(std::move(ev));
}

std::vector<std::unique_ptr<NetworkPassiveEvent>> NetworkEventMgr::PopAllPassiveEvent() {
    std::vector<std::unique_ptr<NetworkPassiveEvent>> out;
    std::lock_guard<std::mutex> lock(m_passiveLock);
    out.swap(m_passiveEvents);
    return out;
}

std::size_t NetworkEventMgr::PendingPassiveCount() {
    std::lock_guard<std::mutex> lock(m_passiveLock);
    return m_passiveEvents.size();
}

void NetworkEventMgr::Update() {
    // Taken out first so that no lock is held while callbacks run. Results that arrive meanwhile
    // wait for the next Update.
    auto events = PopAllPassiveEvent();
    for (auto& ev : events) {
        const std::int64_t id = ev->ConnectID();
        const auto type = ev->EventType();
        // Tested before the closing filter; otherwise the filter would swallow this event and the
        // id would never leave the closing set.
        if (type == NetworkBaseEvent::NetworkEvent_SocketClosed) {
            m_closingConnection.erase(id);
        } else if (m_closingConnection.count(id) != 0) {
            continue;
        } else if (type == NetworkBaseEvent::NetworkEvent_ConnectionLost) {
            m_connectedConnection.erase(id);
        } else if (type == NetworkBaseEvent::NetworkEvent_ConnectOK) {
            if (m_stoppedConnection.count(id) == 0) m_connectedConnection.insert(id);
        }
        // The sets are already updated here, so IsConnected gives the new answer inside the
        // callback. Catching per event lets the rest of the batch be delivered after one callback
        // throws.
        try {
            ev->RunLuaCallback();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("NetworkEventMgr ") + NetworkEventTypeName(type) + " connectID:" +
                               std::to_string(id) + " callback failed: " + e.what());
        } catch (...) {
            engine::Log::Error(std::string("NetworkEventMgr ") + NetworkEventTypeName(type) + " connectID:" +
                               std::to_string(id) + " callback failed");
        }
    }
}
