#pragma once
// The binding classes: for a bound type with Lua name N, three Lua globals
//   mtN   method table: "get_p"/"set_p" for properties, "m", "m_2", ... for methods and their
//         overloads, "N" for the constructor, "get_isnil", and "__eq"/"__mul" for value operators;
//   mtpN  proxy { __index = mtN }: derived types' method tables fall back to it;
//   N     class table { name = N, __gc = registry removal } with __index/__newindex from
//         createcstable; it is the metatable of every userdata of the type, and its own metatable
//         gives static access (N.p, N.m(...)).
// A Lua_Register is a list of binding classes. Register(L) creates every mtN and mtpN, SetMtLink(L)
// then links each mtN to its base's proxy and creates the class tables; RegisterCSFuncs(L) runs
// both in that order.
//
// A binding class is built with lua::bind::ClassBuilder (lua/bind/bind.h) in one .cpp per type and
// added from its subsystem's ShellModule::RegisterBindings (lua/module/shell_module.h).
#include <string>
#include <vector>

#include "native/varnel/varnel.h"

namespace lua::bind {

struct Member {
    std::string key;
    lua_CFunction func = nullptr;
    // For an instance setter: the same setter taking (obj, key, value), which obj.key = value runs
    // directly (exp_register_assigner).
    lua_CFunction assign = nullptr;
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
    void Add(lua::bind::BindingClass cls);
    const std::vector<lua::bind::BindingClass>& classes() const { return classes_; }

    // Every class's Register, then (SetMtLink) every class's link, in the order they were added.
    void Register(lua_State* L) const;
    void SetMtLink(lua_State* L) const;
    void RegisterCSFuncs(lua_State* L) const {
        Register(L);
        SetMtLink(L);
    }

    // One class: mtN and mtpN; then the base link and the class table N. Both keep the stack.
    static void RegisterClass(lua_State* L, const lua::bind::BindingClass& cls);
    static void SetMtLinkClass(lua_State* L, const lua::bind::BindingClass& cls);

private:
    static void LinkClass(lua_State* L, const lua::bind::BindingClass& cls);

    std::vector<lua::bind::BindingClass> classes_;
};
