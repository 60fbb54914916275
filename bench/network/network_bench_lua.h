#pragma once
// The Lua side of the receive benchmark: a script callback that counts frames and bytes, reached
// through the raw Lua API of the native runtime library.
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "native/varnel/varnel.h"
#include "network/tcp/network_events.h"

namespace benchbits {

class LuaCounter {
public:
    LuaCounter() {
        L_ = luaL_newstate();
        luaL_openlibs(L_);
        const char* script =
            "count, bytes = 0, 0\n"
            "function onNet(kind, id, proto, body)\n"
            "  if kind == 8 then count = count + 1; bytes = bytes + #body end\n"
            "end\n";
        if (luaL_dostring(L_, script) != 0) throw std::runtime_error(lua_tostring(L_, -1));
        lua_getglobal(L_, "onNet");
        ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    }
    ~LuaCounter() { lua_close(L_); }

    void Deliver(int type, std::int64_t id, int proto, const std::uint8_t* body, std::size_t size) {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, ref_);
        lua_pushnumber(L_, type);
        lua_pushnumber(L_, static_cast<lua_Number>(id));
        lua_pushnumber(L_, proto);
        if (body) lua_pushlstring(L_, reinterpret_cast<const char*>(body), size);
        else lua_pushnil(L_);
        if (lua_pcall(L_, 4, 0, 0) != 0) lua_pop(L_, 1);
    }
    long Received() {
        lua_getglobal(L_, "count");
        const long n = static_cast<long>(lua_tonumber(L_, -1));
        lua_pop(L_, 1);
        return n;
    }
    void Reset() { luaL_dostring(L_, "count, bytes = 0, 0"); }

    std::shared_ptr<Network::NetworkCallback> MakeCallback() {
        struct Cb : Network::NetworkCallback {
            LuaCounter* owner;
            void Invoke(std::int32_t type, std::int64_t id, std::int32_t proto, const Network::ByteArray* msg) override {
                owner->Deliver(type, id, proto, msg ? msg->data() : nullptr, msg ? msg->size() : 0);
            }
        };
        auto cb = std::make_shared<Cb>();
        cb->owner = this;
        return cb;
    }

private:
    lua_State* L_ = nullptr;
    int ref_ = LUA_NOREF;
};

}  // namespace benchbits
