#pragma once
// The Lua side of the receive benchmark: the real Lua state (wLua) with a script callback that counts
// frames and bytes. The shell reaches it through LuaNetworkCallback; the plain-socket client calls
// the same function with the same four arguments through LuaState::Call.
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "lua/state/lua_state.h"
#include "network/lua/network_event_mgr_lua.h"

namespace benchbits {

class LuaCounter {
public:
    LuaCounter() {
        wLua::L = std::make_unique<LuaState>();
        L_ = wLua::L->L;
        const char* script =
            "count, bytes = 0, 0\n"
            "function onNet(kind, id, proto, body)\n"
            "  if kind == 8 then count = count + 1; bytes = bytes + #body end\n"
            "end\n";
        if (!wLua::L->DoString(script, "bench")) throw std::runtime_error("bench script failed");
        lua_getglobal(L_, "onNet");
        callback_ = std::make_shared<Network::LuaNetworkCallback>(L_, -1);
        lua_pop(L_, 1);
    }
    ~LuaCounter() { wLua::L.reset(); }

    void Deliver(int type, std::int64_t id, int proto, const std::uint8_t* body, std::size_t size) {
        callback_->Func().Push(L_);
        lua_pushnumber(L_, type);
        lua_pushnumber(L_, static_cast<lua_Number>(id));
        lua_pushnumber(L_, proto);
        if (body) lua_pushlstring(L_, reinterpret_cast<const char*>(body), size);
        else lua_pushnil(L_);
        wLua::L->Call(4);
    }
    long Received() {
        lua_getglobal(L_, "count");
        const long n = static_cast<long>(lua_tonumber(L_, -1));
        lua_pop(L_, 1);
        return n;
    }
    void Reset() { wLua::L->DoString("count, bytes = 0, 0", "bench"); }
    std::shared_ptr<Network::NetworkCallback> MakeCallback() { return callback_; }

private:
    lua_State* L_ = nullptr;
    std::shared_ptr<Network::LuaNetworkCallback> callback_;
};

}  // namespace benchbits
