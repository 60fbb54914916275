/*
 * Exposes the network manager to Lua as static functions and carries connection events back into
 * script functions. Typed arguments come through the binder, while the callback and the message
 * body are read straight from stack index 3. Each request goes to whatever Manager() returns at
 * that moment. In the other direction Invoke pushes four arguments and runs the script function
 * through the current state, provided that is still the state the function came from.
 */
#include "network/lua/network_event_mgr_lua.h"

#include <exception>
#include <memory>
#include <string>

#include "engine/log/log.h"
#include "lua/bind/bind.h"
#include "storage/io/byte_array.h"

namespace Network {

namespace {

// Not owned. Null makes Manager() fall back to the process instance, so an object set here must
// stay alive until it is replaced or reset.
NetworkEventMgr* g_manager = nullptr;

using lua::bind::Truncated;

// StartConnect(host, port, callback): the callback is optional.
std::int64_t StartConnect(const char* host, Truncated<std::int32_t> port, lua_State* L) {
    // Stays null when argument 3 is not a function; DoLuaCallback skips a null reference, so such
    // a connection reports nothing to the script.
    NetworkCallbackRef callback;
    if (lua_isfunction(L, 3)) callback = std::make_shared<LuaNetworkCallback>(L, 3);
    return NetworkEventMgrLua::Manager().StartConnect(host ? host : "", port, std::move(callback));
}

// SendMessage(id, protoId, body): body a Lua string or a ByteArray; anything else is logged and
// nothing is sent.
void SendMessage(Truncated<std::int64_t> id, Truncated<std::int32_t> protoId, lua_State* L) {
    Bytes body;
    // lua_isstring would also accept numbers; the exact type test keeps a number from being sent
    // as its digits.
    if (lua_type(L, 3) == LUA_TSTRING) {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, 3, &len);
        // Copied by length, not up to a terminator, so zero bytes inside the Lua string are kept.
        body.assign(reinterpret_cast<const std::uint8_t*>(s), reinterpret_cast<const std::uint8_t*>(s) + len);
    } else if (const LuaObject* obj = LuaStatic::FindObj(L, 3); obj && obj->Get<::ByteArray>()) {
        body = obj->Get<::ByteArray>()->bytes;
    } else {
        engine::Log::Warning("NetworkEventMgr SendMessage connectID:" + std::to_string(id.value) + " protoid:" +
                             std::to_string(protoId.value) + " body is " + luaL_typename(L, 3) +
                             ", not a string or a ByteArray: ignored");
        return;
    }
    NetworkEventMgrLua::Manager().SendMessage(id, protoId, std::move(body));
}

// The manager outlives the state; the registry holds a non-owning pointer.
lua::bind::Named Instance() {
    return {LuaObject(std::shared_ptr<NetworkEventMgr>(&NetworkEventMgrLua::Manager(), [](NetworkEventMgr*) {})),
            NetworkEventMgrLua::kClassName};
}

}  // namespace

// Token and function reference are taken from the same state, which lets Invoke compare the token
// before it touches the reference.
LuaNetworkCallback::LuaNetworkCallback(lua_State* L, int index)
    : m_stateToken(LuaStateToken(L)), m_func(L, index) {}

void LuaNetworkCallback::Invoke(std::int32_t eventType, std::int64_t connectID, std::int32_t protoID,
                                const Bytes* msg) {
    if (!LuaStateIsCurrent(m_stateToken)) return;
    LuaState* state = wLua::L.get();
    lua_State* L = state->L;
    if (!m_func.Push(L)) return;
    lua_pushnumber(L, eventType);
    lua_pushnumber(L, static_cast<lua_Number>(connectID));
    lua_pushnumber(L, protoID);
    // Nil keeps the argument count at the four that Call expects. An empty message arrives as an
    // empty string, so a script can tell it from an event without a body.
    if (msg)
        lua_pushlstring(L, reinterpret_cast<const char*>(msg->data()), msg->size());
    else
        lua_pushnil(L);
    state->Call(4);
}

lua::bind::BindingClass NetworkEventMgrLua::Binding() {
    // Members on the manager object raise "nullobj call" for anything but the manager.
    constexpr unsigned kObject = lua::bind::kMissingIsNull;
    return lua::bind::ClassBuilder<NetworkEventMgr>(kClassName, "")
        .StaticGet<&Instance>("Instance")
        .Prop<&NetworkEventMgr::ConnectTimeOut,
              [](NetworkEventMgr& m, Truncated<std::int64_t> ms) { m.SetConnectTimeOut(ms); }, kObject>("ConnectTimeOut")
        .Static<[](Truncated<std::int64_t> id) { return NetworkEventMgrLua::Manager().IsConnected(id); }>("IsConnected")
        .Static<&StartConnect>("StartConnect")
        .Static<[](Truncated<std::int64_t> id) { NetworkEventMgrLua::Manager().Disconnect(id); }>("Disconnect")
        .Static<&SendMessage>("SendMessage")
        .Build();
}

void NetworkEventMgrLua::Register(lua_State* L) {
    const auto cls = Binding();
    Lua_Register::RegisterClass(L, cls);
    Lua_Register::SetMtLinkClass(L, cls);
}

void NetworkEventMgrLua::SetManager(NetworkEventMgr* mgr) { g_manager = mgr; }

NetworkEventMgr& NetworkEventMgrLua::Manager() { return g_manager ? *g_manager : NetworkEventMgr::GetInstance(); }

}  // namespace Network
