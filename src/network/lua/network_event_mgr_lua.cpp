#include "network/lua/network_event_mgr_lua.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>

#include "engine/log/log.h"
#include "lua/bind/bind.h"
#include "storage/io/byte_array.h"

namespace Network {

namespace {

NetworkEventMgr* g_manager = nullptr;

// A Lua number truncated toward zero into T (NaN gives 0, out-of-range values the nearest bound).
template <class T>
T Truncate(lua_State* L, int index) {
    const double v = lua_tonumber(L, index);
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// The manager object at argument 1, or a "nullobj call" error.
NetworkEventMgr& Self(lua_State* L) {
    const LuaObject* obj = LuaStatic::FindObj(L, 1);
    NetworkEventMgr* mgr = obj ? obj->Get<NetworkEventMgr>() : nullptr;
    if (!mgr) LuaStatic::Error(L, "nullobj call");
    return *mgr;
}

// Host failures become Lua errors with a traceback; Lua's own errors pass through untouched.
using lua::bind::Guarded;

int StartConnect(lua_State* L) {
    const char* host = lua_tostring(L, 1);
    const std::int32_t port = Truncate<std::int32_t>(L, 2);
    NetworkCallbackRef callback;
    if (lua_isfunction(L, 3)) callback = std::make_shared<LuaNetworkCallback>(L, 3);
    const std::int64_t id = NetworkEventMgrLua::Manager().StartConnect(host ? host : "", port, std::move(callback));
    lua_pushnumber(L, static_cast<lua_Number>(id));
    return 1;
}

int Disconnect(lua_State* L) {
    NetworkEventMgrLua::Manager().Disconnect(Truncate<std::int64_t>(L, 1));
    return 0;
}

int SendMessage(lua_State* L) {
    const std::int64_t id = Truncate<std::int64_t>(L, 1);
    const std::int32_t protoId = Truncate<std::int32_t>(L, 2);
    Bytes body;
    if (lua_type(L, 3) == LUA_TSTRING) {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, 3, &len);
        body.assign(reinterpret_cast<const std::uint8_t*>(s), reinterpret_cast<const std::uint8_t*>(s) + len);
    } else if (const LuaObject* obj = LuaStatic::FindObj(L, 3); obj && obj->Get<::ByteArray>()) {
        body = obj->Get<::ByteArray>()->bytes;
    } else {
        engine::Log::Warning("NetworkEventMgr SendMessage connectID:" + std::to_string(id) + " protoid:" +
                             std::to_string(protoId) + " body is " + luaL_typename(L, 3) +
                             ", not a string or a ByteArray: ignored");
        return 0;
    }
    NetworkEventMgrLua::Manager().SendMessage(id, protoId, std::move(body));
    return 0;
}

int IsConnected(lua_State* L) {
    lua_pushboolean(L, NetworkEventMgrLua::Manager().IsConnected(Truncate<std::int64_t>(L, 1)));
    return 1;
}

int GetInstance(lua_State* L) {
    NetworkEventMgr* mgr = &NetworkEventMgrLua::Manager();
    // The manager outlives the state; the registry holds a non-owning pointer.
    return LuaStatic::addObject2Lua(L, LuaObject(std::shared_ptr<NetworkEventMgr>(mgr, [](NetworkEventMgr*) {})),
                                    NetworkEventMgrLua::kClassName);
}

int GetConnectTimeOut(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(Self(L).ConnectTimeOut()));
    return 1;
}

int SetConnectTimeOut(lua_State* L) {
    NetworkEventMgr& mgr = Self(L);
    mgr.SetConnectTimeOut(Truncate<std::int64_t>(L, 2));
    return 0;
}

int GetIsNil(lua_State* L) {
    const LuaObject* obj = LuaStatic::FindObj(L, 1);
    lua_pushboolean(L, !(obj && obj->Get<NetworkEventMgr>()));
    return 1;
}

}  // namespace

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
    if (msg)
        lua_pushlstring(L, reinterpret_cast<const char*>(msg->data()), msg->size());
    else
        lua_pushnil(L);
    state->Call(4);
}

lua::bind::BindingClass NetworkEventMgrLua::Binding() {
    return lua::bind::BindingClass{kClassName,
                                   "",
                                   {
                                       {"get_Instance", &Guarded<GetInstance>},
                                       {"get_ConnectTimeOut", &Guarded<GetConnectTimeOut>},
                                       {"set_ConnectTimeOut", &Guarded<SetConnectTimeOut>},
                                       {"IsConnected", &Guarded<IsConnected>},
                                       {"StartConnect", &Guarded<StartConnect>},
                                       {"Disconnect", &Guarded<Disconnect>},
                                       {"SendMessage", &Guarded<SendMessage>},
                                       {"get_isnil", &Guarded<GetIsNil>},
                                   }};
}

void NetworkEventMgrLua::Register(lua_State* L) {
    const auto cls = Binding();
    Lua_Register::RegisterClass(L, cls);
    Lua_Register::SetMtLinkClass(L, cls);
}

void NetworkEventMgrLua::SetManager(NetworkEventMgr* mgr) { g_manager = mgr; }

NetworkEventMgr& NetworkEventMgrLua::Manager() { return g_manager ? *g_manager : NetworkEventMgr::GetInstance(); }

}  // namespace Network
