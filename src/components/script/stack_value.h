#pragma once
// LuaStackValue: a binding parameter that takes its Lua argument as it is (the state and the stack
// index), for tables the member reads itself. Include in binding files only (after lua/bind/bind.h).
#include <memory>
#include <string>
#include <vector>

#include "lua/bind/bind.h"
#include "lua/state/lua_static.h"

namespace components {

struct LuaStackValue {
    lua_State* L;
    int index;
};

// The objects of type T in the table (keys 1 to n; other values are skipped).
template <class T>
std::vector<std::shared_ptr<T>> ReadObjectList(LuaStackValue v) {
    std::vector<std::shared_ptr<T>> out;
    if (!lua_istable(v.L, v.index)) return out;
    const int n = static_cast<int>(lua_objlen(v.L, v.index));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(v.L, v.index, i);
        if (const LuaObject* o = LuaStatic::FindObj(v.L, -1))
            if (auto p = o->As<T>()) out.push_back(std::move(p));
        lua_pop(v.L, 1);
    }
    return out;
}

// The texts (and numbers, as text) in the table at keys 1 to n.
inline std::vector<std::string> ReadTextList(LuaStackValue v) {
    std::vector<std::string> out;
    if (!lua_istable(v.L, v.index)) return out;
    const int n = static_cast<int>(lua_objlen(v.L, v.index));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(v.L, v.index, i);
        size_t len = 0;
        if (lua_type(v.L, -1) == LUA_TSTRING || lua_type(v.L, -1) == LUA_TNUMBER) {
            const char* s = lua_tolstring(v.L, -1, &len);
            out.emplace_back(s, len);
        }
        lua_pop(v.L, 1);
    }
    return out;
}

}  // namespace components

template <>
struct lua::bind::detail::Arg<components::LuaStackValue> {
    static constexpr int kSlots = 1;
    using Storage = components::LuaStackValue;
    static Storage Read(lua_State* L, int i) { return {L, i}; }
    static Storage& Get(Storage& s) { return s; }
};
