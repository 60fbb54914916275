#pragma once
// The Lua side of TCP networking: the binding class NetworkEventMgr (globals mtNetworkEventMgr,
// mtpNetworkEventMgr and the class table NetworkEventMgr) and the script callback of a connection.
//
//   NetworkEventMgr.StartConnect(host, port, callback) -> id   callback(eventType, id, protoId, body)
//   NetworkEventMgr.Disconnect(id)
//   NetworkEventMgr.SendMessage(id, protoId, body)             body: a Lua string or a ByteArray object
//   NetworkEventMgr.IsConnected(id) -> boolean
//   NetworkEventMgr.get_Instance() -> the manager object; mgr.ConnectTimeOut (get/set, milliseconds)
//
// Callbacks run on the main thread from NetworkEventMgr::Update, through LuaState::Call.
#include <cstdint>
#include <utility>
#include <vector>

#include "lua/bind/lua_register.h"
#include "lua/state/lua_state.h"
#include "network/tcp/network_event_mgr.h"

namespace Network {

// A connection's script function: a registry reference of the state it was made in. It is called
// only while that state is wLua's current state (told by LuaStateToken, so a new state at the old
// one's address is not mistaken for it); otherwise the event is dropped.
class LuaNetworkCallback : public NetworkCallback {
public:
    LuaNetworkCallback(lua_State* L, int index);
    void Invoke(std::int32_t eventType, std::int64_t connectID, std::int32_t protoID, const Bytes* msg) override;
    const LUACALLBACKFUNC& Func() const { return m_func; }

private:
    std::uint64_t m_stateToken;
    LUACALLBACKFUNC m_func;
};

struct NetworkEventMgrLua {
    static constexpr const char* kClassName = "NetworkEventMgr";

    // The binding class: members get_Instance, get_ConnectTimeOut, set_ConnectTimeOut, IsConnected,
    // StartConnect, Disconnect, SendMessage, get_isnil; no base.
    static lua::bind::BindingClass Binding();

    // Creates mtNetworkEventMgr, mtpNetworkEventMgr and the class table NetworkEventMgr in one state
    // at once (Lua_Register's per-class steps). Keeps the stack.
    static void Register(lua_State* L);

    // The manager the functions act on: NetworkEventMgr::GetInstance() unless set (tests).
    static void SetManager(NetworkEventMgr* mgr);
    static NetworkEventMgr& Manager();
};

}  // namespace Network
