#pragma once
// The binding classes: for a bound type with Lua name N, three Lua globals
//   mtN   method table: "get_p"/"set_p" for properties, "m", "m_2", ... for methods and their
//         overloads, "N" for the constructor, "get_isnil", and "__eq"/"__mul" for value operators;
//   mtpN  proxy { __index = mtN }: derived types' method tables fall back to it;
//   N     class table { name = N, __gc = registry removal } with __index/__newindex from
//         createcstable; it is the metatable of every userdata of the type, and its own metatable
//         gives static access (N.p, N.m(...)).
// Lua_Register keeps the list of binding classes. Register(L) creates every mtN and mtpN,
// SetMtLink(L) then links each mtN to its base's proxy and creates the class tables; RegisterCSFuncs
// runs both in that order.
//
// A binding class is built with lua::bind::ClassBuilder (lua/bind/bind.h) in one .cpp per type and
// added with Lua_Register::Add from its module's registration function.
#include <string>
#include <vector>

#include "native/varnel/varnel.h"

namespace lua::bind {

struct Member {
    std::string key;
    lua_CFunction func = nullptr;
};

struct BindingClass {
    std::string name;  // N
    std::string base;  // the base type's Lua name, or empty for no base lookup
    std::vector<Member> members;
};

}  // namespace lua::bind

class Lua_Register {
public:
    // Adds a class, or replaces the one with the same name (keeping its place in the order).
    static void Add(lua::bind::BindingClass cls);

    // Every class's Register, then (SetMtLink) every class's link, in the order they were added.
    static void Register(lua_State* L);
    static void SetMtLink(lua_State* L);

    // One class: mtN and mtpN; then the base link and the class table N. Both keep the stack.
    static void RegisterClass(lua_State* L, const lua::bind::BindingClass& cls);
    static void SetMtLinkClass(lua_State* L, const lua::bind::BindingClass& cls);

    // Makes LuaState::RegisterCSFuncs() run Register and SetMtLink.
    static void Install();
};
