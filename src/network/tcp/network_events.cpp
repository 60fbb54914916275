/*
 * Carries out queued requests against the connect manager and hands results to the script
 * callback. A start request creates its connection; the other requests look theirs up by id and do
 * nothing when it is not found, so a late send or disconnect is harmless.
 */
#include "network/tcp/network_events.h"

#include "network/tcp/tcp_connect.h"
#include "network/tcp/tcp_connect_mgr.h"

namespace Network {

// Takes a plain integer, so a value outside the enum still gets a printable name for the log.
const char* NetworkEventTypeName(std::int32_t type) {
    switch (type) {
        case NetworkBaseEvent::NetworkEvent_None: return "NetworkEvent_None";
        case NetworkBaseEvent::NetworkEvent_StartConnect: return "NetworkEvent_StartConnect";
        case NetworkBaseEvent::NetworkEvent_Disconnect: return "NetworkEvent_Disconnect";
        case NetworkBaseEvent::NetworkEvent_SendMessage: return "NetworkEvent_SendMessage";
        case NetworkBaseEvent::NetworkEvent_ConnectOK: return "NetworkEvent_ConnectOK";
        case NetworkBaseEvent::NetworkEvent_ConnectFail: return "NetworkEvent_ConnectFail";
        case NetworkBaseEvent::NetworkEvent_ConnectionLost: return "NetworkEvent_ConnectionLost";
        case NetworkBaseEvent::NetworkEvent_ConnectionError: return "NetworkEvent_ConnectionError";
        case NetworkBaseEvent::NetworkEvent_ReceivedMessage: return "NetworkEvent_ReceivedMessage";
        case NetworkBaseEvent::NetworkEvent_SocketClosed: return "NetworkEvent_SocketClosed";
        default: return "NetworkEvent_Unknown";
    }
}

void NetworkPassiveEvent::DoLuaCallback(std::int32_t iProtoID, const Bytes* msg) {
    if (!m_luaCallback) return;
    m_luaCallback->Invoke(m_type, m_connectID, iProtoID, msg);
}

void NetworkEvent_StartConnect::HandleEvent(TCPConnectMgr& mgr) {
    // This reference ends with the method, so the connection lives on only if something else holds
    // it by then.
    auto conn = std::make_shared<TCPConnect>(mgr, m_connectID, m_host, m_port, m_luaCallback);
    conn->Open();
}

void NetworkEvent_Disconnect::HandleEvent(TCPConnectMgr& mgr) {
    // Only marks the connection; the closing itself is not done in this handler.
    if (auto conn = mgr.FindTCPConnect(m_connectID)) conn->SetState(TCPConnect::ConnectState::waitclose);
}

void NetworkEvent_SendMessage::HandleEvent(TCPConnectMgr& mgr) {
    if (auto conn = mgr.FindTCPConnect(m_connectID)) conn->AddSendData(m_iProtocolID, m_msg);
}

}  // namespace Network
