/*
 * Runs the network thread and owns the table of connections it serves. ThreadWork alternates
 * between UpdateActiveEvent, which carries out queued requests, and Poller, which waits on the
 * sockets and drives each connection's Recv, Send and connect timeout. The waker's descriptor sits
 * in the same poll set, so a request or a stop ends the wait early. The table has no lock: it
 * belongs to the network thread, or to the caller of Stop once that thread is joined. Closing a
 * connection erases its entry, so loops that may close connections work on a copy.
 */
#include "network/tcp/tcp_connect_mgr.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "engine/log/log.h"
#include "network/tcp/network_event_mgr.h"
#include "network/tcp/tcp_connect.h"

namespace Network {

TCPConnectMgr::TCPConnectMgr(NetworkEventMgr& events) : m_events(events), m_waker(std::make_shared<Waker>()) {}

TCPConnectMgr::~TCPConnectMgr() { Stop(); }

TCPConnectMgr& TCPConnectMgr::Instance() { return NetworkEventMgr::GetInstance().ConnectMgr(); }

void TCPConnectMgr::Start() {
    if (m_thread.joinable()) return;
    m_stop.store(false);
    m_thread = std::thread([this] { ThreadWork(); });
}

std::vector<std::int64_t> TCPConnectMgr::Stop() {
    if (m_thread.joinable()) {
        // Flag first, then wake: in the other order the thread could wake, find the flag unset and
        // go back into a wait without limit.
        m_stop.store(true);
        m_waker->Wake();
        m_thread.join();
        m_thread = std::thread();
    }
    // Safe to touch the table only after the join. A repeated Stop, such as the one in the
    // destructor, normally finds it empty and returns no ids.
    return DisconnectAllTcpConnect();
}

bool TCPConnectMgr::IsRunning() const { return m_thread.joinable(); }

bool TCPConnectMgr::AddTCPConnect(const std::shared_ptr<TCPConnect>& conn) {
    if (!conn) return false;
    // emplace does not replace: an id already in use keeps its old connection and the call returns
    // false, which Open turns into a failed connect.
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
        m_turns.fetch_add(1, std::memory_order_relaxed);
        Contained("UpdateActiveEvent", [this] { UpdateActiveEvent(); });
        // A Stop that comes after this check is still noticed: its wake stays in the eventfd
        // counter and makes poll return.
        if (m_stop.load()) break;
        Contained("Poller", [this] { Poller(); });
    }
}

void TCPConnectMgr::UpdateActiveEvent() {
    auto events = m_events.PopAllActiveEvent();
    for (std::size_t i = 0; i < events.size(); ++i) {
        auto& ev = events[i];
        if (m_stop.load()) {  // the rest stays queued for a later Start
            std::vector<std::unique_ptr<NetworkActiveEvent>> rest;
            // Starts at i, not i + 1, as the current event has not been handled yet.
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
    using State = TCPConnect::ConnectState;
    // A copy of the table: connections closed below leave the table, not this list.
    m_all.clear();
    for (auto& [id, conn] : m_connectDict) m_all.push_back(conn);
    m_pollfds.clear();
    m_polled.clear();
    // Slot 0 is the waker, with a null partner in m_polled. The two vectors stay aligned by index,
    // which is why the loops after the poll start at 1.
    m_pollfds.push_back(pollfd{m_waker->Fd(), POLLIN, 0});
    m_polled.push_back(nullptr);

    const std::int64_t timeout = m_events.ConnectTimeOut();
    constexpr std::int64_t kLongestWait = 24LL * 3600 * 1000;
    std::int64_t wait = -1;  // no connect to time out: wait until something happens
    for (auto& conn : m_all) {
        const State state = conn->State();
        // Everything queued has been sent: SocketClosed is reported, and the close adds no second
        // event.
        if (state == State::waitclose && !conn->HasDataToSend()) {
            conn->OnSocketClosed();
            conn->Close(true);
            continue;
        }
        if (conn->Sock() < 0) continue;
        short events = 0;
        if (state == State::connecting) {
            events = POLLOUT;
            // Times out once ConnectDuration is strictly above the timeout.
            std::int64_t left = timeout < 0 ? 0 : timeout - conn->ConnectDuration() + 1;
            // With a timeout of 5000 and 1200 ms gone, left is 3801, so the wait ends at 5001, the
            // first value above the limit. A negative timeout gives 0 and the connect is judged in
            // this turn.
            if (left < 0) left = 0;
            if (left > kLongestWait) left = kLongestWait;
            if (wait < 0 || left < wait) wait = left;
        } else if (state == State::connected) {
            if (conn->ReadPaused()) continue;  // neither read nor written until the main thread catches up
            if (conn->HasDeferredFrames()) {
                conn->Parse();
                if (conn->State() != State::connected || conn->ReadPaused()) continue;
                if (conn->HasDeferredFrames()) {  // more to cut first: the socket waits (its close too)
                    // Connects seen later in the loop cannot raise this zero, since only a smaller
                    // value replaces it.
                    wait = 0;
                    continue;
                }
            }
            if (conn->HasDataToSend()) {  // new frames go out now, not after another wait
                conn->Send();
                if (conn->State() != State::connected) continue;
            }
            events = POLLIN | POLLPRI;
            // POLLOUT is asked for only while bytes remain: an idle socket is usually writable and
            // would end the wait at once, turn after turn.
            if (conn->HasDataToSend()) events |= POLLOUT;
        } else if (state == State::waitclose) {
            events = POLLOUT;
        } else {
            continue;
        }
        m_pollfds.push_back(pollfd{conn->Sock(), events, 0});
        m_polled.push_back(conn);
    }

    const int ready = ::poll(m_pollfds.data(), m_pollfds.size(), static_cast<int>(wait));
    if (ready < 0) {
        if (errno != EINTR) engine::Log::Error(std::string("TCPConnectMgr poll: ") + std::strerror(errno));
        m_polled.clear();
        return;
    }
    if (m_pollfds[0].revents) m_waker->Drain();
    for (std::size_t i = 1; i < m_pollfds.size(); ++i) {
        if (m_pollfds[i].revents & POLLPRI) m_polled[i]->DiscardUrgent();
    }
    for (std::size_t i = 1; i < m_pollfds.size(); ++i) {
        // poll reports POLLHUP and POLLERR without being asked. They lead to both Recv and Send,
        // whose state checks pick the one that applies; once Recv has closed the connection, Send
        // does nothing.
        if (m_pollfds[i].revents & (POLLIN | POLLHUP | POLLERR)) m_polled[i]->Recv();
    }
    for (std::size_t i = 1; i < m_pollfds.size(); ++i) {
        if (m_pollfds[i].revents & (POLLOUT | POLLHUP | POLLERR)) m_polled[i]->Send();
    }
    // Connects not finished in this wait: over their timeout they fail.
    for (std::size_t i = 1; i < m_pollfds.size(); ++i) {
        auto& conn = m_polled[i];
        // Runs after the Send pass, so a connect that completed in this same turn is already
        // connected and cannot be timed out.
        if (conn->State() == State::connecting && conn->ConnectDuration() > timeout) {
            engine::Log::Warning("TCPConnect Open " + conn->Host() + ":" + std::to_string(conn->Port()) + " connectID:" +
                                 std::to_string(conn->ConnectID()) + " failed: connect timed out after " +
                                 std::to_string(timeout) + " ms");
            conn->OnConnectFail();
            conn->Close(true);
        }
    }
    m_polled.clear();
    m_all.clear();
}

}  // namespace Network
