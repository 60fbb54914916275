/*
 * Defines an event hierarchy split by direction: a request implements HandleEvent, while a result
 * uses or overrides RunLuaCallback. The script callback enters with the start request and is
 * shared by the results, so it stays alive as long as a queued result needs it. A received message
 * can also charge its size to a backlog counter, which it pays back on destruction.
 */
#pragma once
// Records passed between the main thread and the network thread. Active events are requests from
// the scripts, handled on the network thread; passive events are results, delivered on the main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "network/tcp/message_stream.h"
#include "network/tcp/wakeup.h"

namespace Network {

using Message::Bytes;
// A declaration is enough because the events only take the manager by reference.
class TCPConnectMgr;

// The script function a connection reports to. The Lua layer implements it over a registry
// reference (LUACALLBACKFUNC); tests implement it directly. Invoke runs on the main thread only.
class NetworkCallback {
public:
    virtual ~NetworkCallback() = default;
    // msg is null for every event but a received message.
    virtual void Invoke(std::int32_t eventType, std::int64_t connectID, std::int32_t protoID,
                        const Bytes* msg) = 0;
};
using NetworkCallbackRef = std::shared_ptr<NetworkCallback>;

class NetworkBaseEvent {
public:
    // Scripts receive these numbers as the first callback argument, so renumbering changes what
    // they see. 1 to 3 are requests, 4 to 9 are results.
    enum NetworkEventType : std::int32_t {
        NetworkEvent_None = 0,
        NetworkEvent_StartConnect = 1,
        NetworkEvent_Disconnect = 2,
        NetworkEvent_SendMessage = 3,
        NetworkEvent_ConnectOK = 4,
        NetworkEvent_ConnectFail = 5,
        NetworkEvent_ConnectionLost = 6,
        NetworkEvent_ConnectionError = 7,
        NetworkEvent_ReceivedMessage = 8,
        NetworkEvent_SocketClosed = 9,
    };

    // Queues destroy events through base-class pointers; the virtual destructor is what lets a
    // received message release its backlog share.
    virtual ~NetworkBaseEvent() = default;
    NetworkEventType EventType() const { return m_type; }
    std::int64_t ConnectID() const { return m_connectID; }

protected:
    NetworkBaseEvent(NetworkEventType type, std::int64_t connectID) : m_type(type), m_connectID(connectID) {}

    NetworkEventType m_type = NetworkEvent_None;
    // Ids are handed out from 1 up, so -1 matches no assigned connection.
    std::int64_t m_connectID = -1;
};

const char* NetworkEventTypeName(std::int32_t type);  // "NetworkEvent_ConnectOK", ...

class NetworkActiveEvent : public NetworkBaseEvent {
public:
    // Runs on the network thread.
    virtual void HandleEvent(TCPConnectMgr& mgr) = 0;

protected:
    using NetworkBaseEvent::NetworkBaseEvent;
};

// By default a result reports protocol id 0 and no message; a type with a body overrides
// RunLuaCallback.
class NetworkPassiveEvent : public NetworkBaseEvent {
public:
    // Runs on the main thread.
    virtual void RunLuaCallback() { DoLuaCallback(0, nullptr); }
    const NetworkCallbackRef& LuaCallback() const { return m_luaCallback; }

protected:
    NetworkPassiveEvent(NetworkEventType type, std::int64_t connectID, NetworkCallbackRef callback)
        : NetworkBaseEvent(type, connectID), m_luaCallback(std::move(callback)) {}
    void DoLuaCallback(std::int32_t iProtoID, const Bytes* msg);

    // May be null, in which case delivery does nothing. Shared, since several results of one
    // connection can be queued together.
    NetworkCallbackRef m_luaCallback;
};

class NetworkEvent_StartConnect final : public NetworkActiveEvent {
public:
    // Inside this class the bare name NetworkEvent_StartConnect means the class itself, so the
    // enumerator has to be qualified with NetworkEventType. The other event classes do the same.
    NetworkEvent_StartConnect(std::int64_t connectID, std::string host, std::int32_t port, NetworkCallbackRef callback)
        : NetworkActiveEvent(NetworkEventType::NetworkEvent_StartConnect, connectID),
          m_host(std::move(host)), m_port(port), m_luaCallback(std::move(callback)) {}
    void HandleEvent(TCPConnectMgr& mgr) override;

    // Held by value because the handler runs later, when the caller's string may be gone.
    std::string m_host;
    std::int32_t m_port = 0;
    NetworkCallbackRef m_luaCallback;
};

class NetworkEvent_Disconnect final : public NetworkActiveEvent {
public:
    explicit NetworkEvent_Disconnect(std::int64_t connectID) : NetworkActiveEvent(NetworkEventType::NetworkEvent_Disconnect, connectID) {}
    void HandleEvent(TCPConnectMgr& mgr) override;
};

class NetworkEvent_SendMessage final : public NetworkActiveEvent {
public:
    NetworkEvent_SendMessage(std::int64_t connectID, std::int32_t protoID, Bytes msg)
        : NetworkActiveEvent(NetworkEventType::NetworkEvent_SendMessage, connectID), m_iProtocolID(protoID), m_msg(std::move(msg)) {}
    void HandleEvent(TCPConnectMgr& mgr) override;

    // Kept in 32 bits here, although a frame header has room for the low 16 only.
    std::int32_t m_iProtocolID = 0;
    Bytes m_msg;
};

// The passive events without a message.
template <NetworkBaseEvent::NetworkEventType Type>
class SimplePassiveEvent final : public NetworkPassiveEvent {
public:
    // The type comes from the template argument, so an event made through one of the aliases below
    // cannot carry a different type.
    SimplePassiveEvent(std::int64_t connectID, NetworkCallbackRef callback)
        : NetworkPassiveEvent(Type, connectID, std::move(callback)) {}
};

using NetworkEvent_ConnectOK = SimplePassiveEvent<NetworkBaseEvent::NetworkEvent_ConnectOK>;
using NetworkEvent_ConnectFail = SimplePassiveEvent<NetworkBaseEvent::NetworkEvent_ConnectFail>;
using NetworkEvent_ConnectionLost = SimplePassiveEvent<NetworkBaseEvent::NetworkEvent_ConnectionLost>;
using NetworkEvent_ConnectionError = SimplePassiveEvent<NetworkBaseEvent::NetworkEvent_ConnectionError>;
using NetworkEvent_SocketClosed = SimplePassiveEvent<NetworkBaseEvent::NetworkEvent_SocketClosed>;

class NetworkEvent_ReceivedMessage final : public NetworkPassiveEvent {
public:
    // Without a backlog the event is not counted, and the destructor has nothing to release.
    NetworkEvent_ReceivedMessage(std::int64_t connectID, NetworkCallbackRef callback, std::int32_t protoID, Bytes msg)
        : NetworkPassiveEvent(NetworkEventType::NetworkEvent_ReceivedMessage, connectID, std::move(callback)),
          m_iProtoID(protoID), m_msg(std::move(msg)) {}
    // Counted in the connection's backlog until the event is gone (delivered or dropped).
    NetworkEvent_ReceivedMessage(std::int64_t connectID, NetworkCallbackRef callback, std::int32_t protoID, Bytes msg,
                                 std::shared_ptr<ReceiveBacklog> backlog)
        : NetworkEvent_ReceivedMessage(connectID, std::move(callback), protoID, std::move(msg)) {
        m_backlog = std::move(backlog);
        // Computed from m_msg, because the msg parameter has already been moved from. A 100-byte
        // message costs 100 plus kEventCost, so even empty messages add that fixed share.
        m_cost = static_cast<std::int64_t>(m_msg.size()) + ReceiveBacklog::kEventCost;
        m_backlog->Add(m_cost);
    }
    // Releasing in the destructor covers delivered events and those Update skips alike. The stored
    // cost is used, so the amount equals what was added even if m_msg has changed since.
    ~NetworkEvent_ReceivedMessage() override {
        if (m_backlog) m_backlog->Release(m_cost);
    }
    // A copy would release the same cost a second time.
    NetworkEvent_ReceivedMessage(const NetworkEvent_ReceivedMessage&) = delete;
    NetworkEvent_ReceivedMessage& operator=(const NetworkEvent_ReceivedMessage&) = delete;
    // Passes a pointer into this event, so the callback must copy the bytes if it needs them after
    // the event is gone. An empty body still gives a non-null pointer.
    void RunLuaCallback() override { DoLuaCallback(m_iProtoID, &m_msg); }

    std::int32_t m_iProtoID = 0;
    Bytes m_msg;

private:
    // Shared ownership keeps the counter valid for the destructor even when the connection is gone
    // first.
    std::shared_ptr<ReceiveBacklog> m_backlog;
    std::int64_t m_cost = 0;
};

}  // namespace Network
