#pragma once
// One client TCP connection to a game server. Every method runs on the network thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "network/tcp/message_stream.h"
#include "network/tcp/network_events.h"

namespace Network {

class TCPConnectMgr;

class TCPConnect : public std::enable_shared_from_this<TCPConnect> {
public:
    enum class ConnectState : std::int32_t { closed = 0, connecting = 1, connected = 2, waitclose = 3, error = 4 };

    TCPConnect(TCPConnectMgr& mgr, std::int64_t connID, std::string host, std::int32_t port,
               NetworkCallbackRef callback);
    ~TCPConnect();
    TCPConnect(const TCPConnect&) = delete;
    TCPConnect& operator=(const TCPConnect&) = delete;

    std::int64_t ConnectID() const { return m_connectID; }
    void SetConnectID(std::int64_t id) { m_connectID = id; }
    const NetworkCallbackRef& LuaCallback() const { return m_luaCallback; }
    ConnectState State() const { return m_state.load(); }
    void SetState(ConnectState state) { m_state.store(state); }
    int Sock() const { return m_socket; }  // -1 when absent
    std::int64_t ConnectDuration() const;
    const std::string& Host() const { return m_host; }
    std::int32_t Port() const { return m_port; }

    // Resolves, starts a non-blocking connect and registers with the manager in `connecting`; the
    // poll completes the connect (Send) or times it out.
    void Open();
    void Close(bool bActive);
    bool HasDataToSend() const { return m_sendbuf.size() > 0; }
    void AddSendData(std::int32_t iProtoID, const Bytes& data);
    void Send();
    void Recv();
    // Urgent (out-of-band) data has no place in the frame stream: it is read and dropped.
    void DiscardUrgent();

    // True while the main thread has more of this connection's frames waiting than the backlog
    // allows: the socket is then left out of the poll.
    bool ReadPaused() { return m_backlog->Paused(); }
    // Complete frames left in the receive stream by an earlier pause.
    bool HasDeferredFrames() const { return m_deferredFrames; }
    const ReceiveBacklog& Backlog() const { return *m_backlog; }

    void OnOccurError();
    void OnConnectFail();
    void OnSocketClosed();
    void OnConnectOK();

    // For tests and the fuzzer: the receive stream and frame extraction without a socket.
    Message::MessageStream& RecvBuffer() { return m_recvbuf; }
    const Message::MessageStream& SendBuffer() const { return m_sendbuf; }
    void Parse();

    static std::int64_t NowMilliseconds();

private:
    template <class Event>
    void Report();
    void ConnectSocket();  // throws std::runtime_error
    // The outcome of a non-blocking connect once the socket is writable: 0 or an errno value.
    int PendingConnectError() const;
    // Logs "TCPConnect <where> connectID:<id> <what>", reports ConnectionError and closes.
    void Fail(const char* where, const std::string& what);

    TCPConnectMgr& m_mgr;
    std::string m_host;
    std::int32_t m_port = 0;
    std::int64_t m_connectID = 0;
    NetworkCallbackRef m_luaCallback;
    int m_socket = -1;
    std::atomic<ConnectState> m_state{ConnectState::closed};
    std::int64_t m_startConnectTime = 0;
    Message::MessageStream m_sendbuf;
    Message::MessageStream m_recvbuf;
    std::shared_ptr<ReceiveBacklog> m_backlog;
    bool m_deferredFrames = false;
    bool m_urgentLogged = false;
};

}  // namespace Network
