#include "network/tcp/tcp_connect_mgr.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "engine/log/log.h"
#include "network/tcp/network_event_mgr.h"
#include "network/tcp/tcp_connect.h"

namespace Network {

TCPConnectMgr::TCPConnectMgr(NetworkEventMgr& events) : m_events(events) {}

TCPConnectMgr::~TCPConnectMgr() { Stop(); }

TCPConnectMgr& TCPConnectMgr::Instance() { return NetworkEventMgr::GetInstance().ConnectMgr(); }

void TCPConnectMgr::Start() {
    if (m_thread.joinable()) return;
    m_stop.store(false);
    m_thread = std::thread([this] { ThreadWork(); });
}

std::vector<std::int64_t> TCPConnectMgr::Stop() {
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_wakeLock);
            m_stop.store(true);
        }
        m_wake.notify_all();
        m_thread.join();
        m_thread = std::thread();
    }
    return DisconnectAllTcpConnect();
}

bool TCPConnectMgr::IsRunning() const { return m_thread.joinable(); }

bool TCPConnectMgr::AddTCPConnect(const std::shared_ptr<TCPConnect>& conn) {
    if (!conn) return false;
    return m_connectDict.emplace(conn->ConnectID(), conn).second;
}

bool TCPConnectMgr::RemoveTCPConnect(std::int64_t connID) { return m_connectDict.erase(connID) != 0; }

std::shared_ptr<TCPConnect> TCPConnectMgr::FindTCPConnect(std::int64_t connID) const {
    auto it = m_connectDict.find(connID);
    return it == m_connectDict.end() ? nullptr : it->second;
}

std::vector<std::int64_t> TCPConnectMgr::DisconnectAllTcpConnect() {
    std::vector<std::shared_ptr<TCPConnect>> all;
    std::vector<std::int64_t> ids;
    all.reserve(m_connectDict.size());
    for (auto& [id, conn] : m_connectDict) {
        all.push_back(conn);
        ids.push_back(id);
    }
    for (auto& conn : all) conn->Close(true);
    m_connectDict.clear();
    return ids;
}

namespace {

// One step of the network loop: a failure is logged and the loop goes on.
template <class Step>
void Contained(const char* what, Step&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("TCPConnectMgr ") + what + ": " + e.what());
    } catch (...) {
        engine::Log::Error(std::string("TCPConnectMgr ") + what + ": unknown failure");
    }
}

}  // namespace

void TCPConnectMgr::ThreadWork() {
    while (!m_stop.load()) {
        Contained("UpdateActiveEvent", [this] { UpdateActiveEvent(); });
        Contained("Poller", [this] { Poller(); });
        std::unique_lock<std::mutex> lock(m_wakeLock);
        m_wake.wait_for(lock, std::chrono::milliseconds(kLoopSleepMs), [this] { return m_stop.load(); });
    }
}

void TCPConnectMgr::UpdateActiveEvent() {
    auto events = m_events.PopAllActiveEvent();
    for (std::size_t i = 0; i < events.size(); ++i) {
        auto& ev = events[i];
        if (m_stop.load()) {  // the rest stays queued for a later Start
            std::vector<std::unique_ptr<NetworkActiveEvent>> rest;
            for (std::size_t j = i; j < events.size(); ++j) rest.push_back(std::move(events[j]));
            m_events.RequeueActiveEvents(std::move(rest));
            return;
        }
        try {
            ev->HandleEvent(*this);
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("TCPConnectMgr HandleEvent ") + NetworkEventTypeName(ev->EventType()) +
                               " connectID:" + std::to_string(ev->ConnectID()) + ": " + e.what());
        }
    }
}

void TCPConnectMgr::Poller() {
    m_pollfds.clear();
    m_polled.clear();
    m_toClose.clear();
    const std::int64_t timeout = m_events.ConnectTimeOut();
    for (auto& [id, conn] : m_connectDict) {
        const auto state = conn->State();
        if (state == TCPConnect::ConnectState::waitclose && !conn->HasDataToSend()) {
            conn->OnSocketClosed();
            m_toClose.push_back(conn);
            continue;
        }
        if (state == TCPConnect::ConnectState::connecting && conn->ConnectDuration() > timeout) {
            conn->OnConnectFail();
            m_toClose.push_back(conn);
            continue;
        }
        if (conn->Sock() < 0) continue;
        m_pollfds.push_back(pollfd{conn->Sock(), static_cast<short>(POLLIN | POLLOUT | POLLPRI), 0});
        m_polled.push_back(conn);
    }
    for (auto& conn : m_toClose) conn->Close(true);
    m_toClose.clear();
    if (m_pollfds.empty()) return;

    const int ready = ::poll(m_pollfds.data(), m_pollfds.size(), kPollTimeoutMs);
    if (ready < 0) {
        if (errno != EINTR) engine::Log::Error(std::string("TCPConnectMgr poll: ") + std::strerror(errno));
        return;
    }
    if (ready == 0) return;
    // The error set holds urgent data only; a failed socket reads as readable and writable, and
    // Recv/Send find out what happened (as select(2) reports it).
    for (std::size_t i = 0; i < m_pollfds.size(); ++i) {
        if ((m_pollfds[i].revents & POLLPRI) && m_polled[i]->State() != TCPConnect::ConnectState::error)
            m_polled[i]->OnOccurError();
    }
    for (std::size_t i = 0; i < m_pollfds.size(); ++i) {
        if (m_pollfds[i].revents & (POLLIN | POLLHUP | POLLERR)) m_polled[i]->Recv();
    }
    for (std::size_t i = 0; i < m_pollfds.size(); ++i) {
        if (m_pollfds[i].revents & (POLLOUT | POLLERR)) m_polled[i]->Send();
    }
    m_polled.clear();
}

}  // namespace Network
