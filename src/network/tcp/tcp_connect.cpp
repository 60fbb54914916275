/*
 * Carries one outgoing TCP connection from name lookup to close, turning received bytes into
 * events and queued messages into framed output. Open starts a non-blocking connect and registers
 * the object. The manager's poll loop then calls Send, which first settles the connect and later
 * writes the send buffer, and Recv, which fills the receive buffer for Parse to cut into frames.
 * The socket and both buffers have no lock, so they belong to the network thread, while the shared
 * backlog limits how far Parse may run ahead of the main thread.
 */
#include "network/tcp/tcp_connect.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/log/log.h"
#include "network/tcp/frame.h"
#include "network/tcp/network_event_mgr.h"
#include "network/tcp/tcp_connect_mgr.h"

namespace Network {

namespace {

std::string ErrnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

// One read takes at most this much: it bounds what a single readiness can add to the backlog.
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

TCPConnect::TCPConnect(TCPConnectMgr& mgr, std::int64_t connID, std::string host, std::int32_t port,
                       NetworkCallbackRef callback)
    : m_mgr(mgr), m_host(std::move(host)), m_port(port), m_connectID(connID), m_luaCallback(std::move(callback)),
      m_backlog(std::make_shared<ReceiveBacklog>(mgr.WakerRef())) {}

TCPConnect::~TCPConnect() {
    if (m_socket >= 0) ::close(m_socket);
}

std::int64_t TCPConnect::NowMilliseconds() {
    // A steady clock: a change of the wall clock must not time out a connect or keep one alive.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t TCPConnect::ConnectDuration() const {
    const std::int64_t d = NowMilliseconds() - m_startConnectTime;
    return d > 0 ? d : 0;
}

template <class Event>
void TCPConnect::Report() {
    m_mgr.Events().AddPassiveEvent(std::make_unique<Event>(m_connectID, m_luaCallback));
}

// On success the connect is usually still in progress. On a throw m_socket may already hold an
// open descriptor, which Open closes. The lookup blocks the calling thread, and only the first
// address it returns is tried.
void TCPConnect::ConnectSocket() {
    if (m_port < 0 || m_port > 65535) throw std::runtime_error("port " + std::to_string(m_port) + " out of range");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* res = nullptr;
    const int rc = ::getaddrinfo(m_host.c_str(), nullptr, &hints, &res);
    if (rc != 0 || res == nullptr) {
        if (res) ::freeaddrinfo(res);
        throw std::runtime_error("cannot resolve host \"" + m_host + "\": " + ::gai_strerror(rc));
    }
    sockaddr_storage addr{};
    const socklen_t addrLen = res->ai_addrlen;
    std::memcpy(&addr, res->ai_addr, res->ai_addrlen);
    const int family = res->ai_family == AF_INET ? AF_INET : AF_INET6;
    ::freeaddrinfo(res);
    if (family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&addr)->sin_port = htons(static_cast<std::uint16_t>(m_port));
    else
        reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port = htons(static_cast<std::uint16_t>(m_port));

    m_socket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (m_socket < 0) throw std::runtime_error(ErrnoText("socket", errno));
    // EINPROGRESS is the normal answer of a non-blocking connect. After EINTR the attempt also
    // goes on in the background, so both leave the verdict to PendingConnectError.
    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&addr), addrLen) != 0 && errno != EINPROGRESS &&
        errno != EINTR)
        throw std::runtime_error(ErrnoText("connect", errno));
}

// Reading SO_ERROR also clears it, so the result must be used at once: a second call would not see
// the same error.
int TCPConnect::PendingConnectError() const {
    int soerr = 0;
    socklen_t soLen = sizeof(soerr);
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &soerr, &soLen) != 0) return errno;
    if (soerr != 0) return soerr;
    // Writable without an error can still mean not connected (a reset before the handshake ended).
    sockaddr_storage peer{};
    socklen_t peerLen = sizeof(peer);
    if (::getpeername(m_socket, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) return errno == ENOTCONN ? ECONNREFUSED : errno;
    return 0;
}

void TCPConnect::Open() {
    try {
        ConnectSocket();
        // The clock starts after the lookup, so a slow resolver does not use up the connect
        // timeout.
        m_startConnectTime = NowMilliseconds();
        SetState(ConnectState::connecting);
        if (!m_mgr.AddTCPConnect(shared_from_this()))
            throw std::runtime_error("connection id " + std::to_string(m_connectID) + " is already registered");
    } catch (const std::exception& e) {
        engine::Log::Warning("TCPConnect Open " + m_host + ":" + std::to_string(m_port) + " connectID:" +
                             std::to_string(m_connectID) + " failed: " + e.what());
        // Close is not used here: it removes the table entry by id, and after a duplicate id that
        // entry belongs to another connection.
        if (m_socket >= 0) {
            ::close(m_socket);
            m_socket = -1;
        }
        OnConnectFail();
    }
}

// The table may hold the last reference, so the caller needs its own shared_ptr for the length of
// this call. With bActive true no event is raised; with false ConnectionLost is reported.
void TCPConnect::Close(bool bActive) {
    m_mgr.RemoveTCPConnect(m_connectID);
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    SetState(ConnectState::closed);
    if (!bActive) Report<NetworkEvent_ConnectionLost>();
}

// Only queues the frame; Poller writes it later through Send. Outside the connected state the
// message is dropped without a log line. The length is summed in 64 bits, so a huge body cannot
// wrap and pass the size check.
void TCPConnect::AddSendData(std::int32_t iProtoID, const Bytes& data) {
    if (State() != ConnectState::connected) return;
    const std::int64_t length = static_cast<std::int64_t>(data.size()) + kFrameHeaderSize;
    if (length > kMaxFrameSize) {
        engine::Log::Warning("TCPConnect AddSendData protoid:" + std::to_string(iProtoID) +
                             " length:" + std::to_string(length) + " >= 65536");
        return;
    }
    AppendFrame(m_sendbuf, iProtoID, data.data(), static_cast<std::int32_t>(data.size()));
}

void TCPConnect::Send() {
    const ConnectState state = State();
    if (state == ConnectState::connecting) {
        if (const int err = PendingConnectError(); err != 0) {
            engine::Log::Warning("TCPConnect Open " + m_host + ":" + std::to_string(m_port) + " connectID:" +
                                 std::to_string(m_connectID) + " failed: " + ErrnoText("connect", err));
            // The failure is reported first and the close is then silent, so scripts get
            // ConnectFail without a ConnectionLost after it.
            OnConnectFail();
            Close(true);
            return;
        }
        OnConnectOK();
        return;
    }
    if ((state != ConnectState::connected && state != ConnectState::waitclose) || m_socket < 0 || m_sendbuf.size() == 0)
        return;
    const ssize_t n = ::send(m_socket, m_sendbuf.data(), static_cast<std::size_t>(m_sendbuf.size()),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        // A partial write is normal: of 1000 queued bytes with 600 accepted, 400 stay at the front
        // and go out on a later call.
        m_sendbuf.erase(0, static_cast<std::int32_t>(n));
        return;
    }
    if (n < 0 && WouldBlock(errno)) return;
    Fail("Send", ErrnoText("send", n < 0 ? errno : EPIPE));
}

void TCPConnect::Recv() {
    // The manager also calls this on POLLHUP or POLLERR of a socket still connecting; that case is
    // left to Send.
    if (State() != ConnectState::connected || m_socket < 0) return;
    // One scratch array for every connection of the network thread.
    static thread_local Bytes scratch(kReadChunk);
    const ssize_t n = ::recv(m_socket, scratch.data(), scratch.size(), MSG_DONTWAIT);
    if (n == 0) {  // the peer closed
        Close(false);
        return;
    }
    if (n < 0) {
        if (!WouldBlock(errno)) Fail("Recv", ErrnoText("recv", errno));
        return;
    }
    m_recvbuf.push_bytes(scratch.data(), static_cast<std::int32_t>(n));
    Parse();
}

void TCPConnect::DiscardUrgent() {
    if (m_socket < 0) return;
    std::uint8_t byte = 0;
    const ssize_t n = ::recv(m_socket, &byte, 1, MSG_OOB | MSG_DONTWAIT);
    if (n == 1 && !m_urgentLogged) {
        m_urgentLogged = true;
        engine::Log::Warning("TCPConnect Recv connectID:" + std::to_string(m_connectID) +
                             " dropped urgent (out-of-band) data from the server");
    }
}

void TCPConnect::Parse() {
    std::vector<std::unique_ptr<NetworkPassiveEvent>> events;
    // Frames beyond what the backlog allows stay in the receive stream until the main thread catches up.
    const std::int64_t room = m_backlog->Room() / ReceiveBacklog::kEventCost;
    // With an empty backlog this gives 1048576 / 128 = 8192 frames. At least one is allowed even
    // when the backlog is full, so each call can make progress, and the upper bound keeps the cast
    // to 32 bits in range.
    const std::int32_t maxFrames = static_cast<std::int32_t>(room < 1 ? 1 : room > (1 << 30) ? (1 << 30) : room);
    const FrameParseResult r = ExtractFrames(m_recvbuf, [&](std::int32_t protoId, const std::uint8_t* body, std::int32_t size) {
        events.push_back(std::make_unique<NetworkEvent_ReceivedMessage>(m_connectID, m_luaCallback, protoId,
                                                                         Bytes(body, body + size), m_backlog));
    }, maxFrames);
    // Set when the cut stopped at the limit with bytes left over. Poller then calls Parse again
    // itself, since the socket may never become readable again for bytes already taken from it.
    m_deferredFrames = r.frames == maxFrames && m_recvbuf.size() > 3;
    // Handed over before the error check, so good frames that precede a broken one are queued
    // ahead of the error event.
    if (!events.empty()) m_mgr.Events().AddPassiveEvents(std::move(events));
    // The stream cannot be resynchronised: report the error and drop the connection.
    if (r.protocolError) Fail("Parse", r.error + ", closing the connection");
}

// Raises two events in order, ConnectionError and then ConnectionLost from Close(false); the error
// state lasts only between them.
void TCPConnect::Fail(const char* where, const std::string& what) {
    engine::Log::Warning(std::string("TCPConnect ") + where + " connectID:" + std::to_string(m_connectID) + " " + what);
    OnOccurError();
    Close(false);
}

void TCPConnect::OnOccurError() {
    SetState(ConnectState::error);
    Report<NetworkEvent_ConnectionError>();
}

void TCPConnect::OnConnectFail() {
    SetState(ConnectState::closed);
    Report<NetworkEvent_ConnectFail>();
}

void TCPConnect::OnSocketClosed() {
    SetState(ConnectState::closed);
    Report<NetworkEvent_SocketClosed>();
}

void TCPConnect::OnConnectOK() {
    SetState(ConnectState::connected);
    Report<NetworkEvent_ConnectOK>();
}

}  // namespace Network
