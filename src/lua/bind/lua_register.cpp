/*
 * Turns a list of binding classes into Lua globals in two passes. RegisterClass creates a class's
 * method table and proxy; LinkClass then fetches them by global name, attaches the base's proxy
 * and builds the class table. A base proxy that does not exist yet is skipped without a message,
 * so a base has to go through the first pass before its derived classes go through the second.
 * Both passes put the Lua stack back to the height they found.
 */
#include "lua/bind/lua_register.h"

#include "engine/log/log.h"
#include "lua/state/lua_state.h"
#include "lua/state/stack_check.h"

using lua::bind::BindingClass;

// Changes only the list. Tables already created in a Lua state stay as they are until the class is
// registered and linked again.
void Lua_Register::Add(BindingClass cls) {
    for (auto& existing : classes_) {
        if (existing.name == cls.name) {
            existing = std::move(cls);
            return;
        }
    }
    classes_.push_back(std::move(cls));
}

void Lua_Register::RegisterClass(lua_State* L, const BindingClass& cls) {
    const int top = lua_gettop(L);
    lua_createtable(L, 0, static_cast<int>(cls.members.size()));
    for (const auto& m : cls.members) {
        lua_pushcfunction(L, m.func);
        lua_setfield(L, -2, m.key.c_str());
        if (m.assign != nullptr) exp_register_assigner(L, m.func, m.assign);
    }
    // lua_setglobal pops what it stores, so a copy is stored here and the original stays on the
    // stack for the proxy's __index below.
    lua_pushvalue(L, -1);
    lua_setglobal(L, ("mt" + cls.name).c_str());
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__index");
    lua_setglobal(L, ("mtp" + cls.name).c_str());
    lua_settop(L, top);
}

void Lua_Register::SetMtLinkClass(lua_State* L, const BindingClass& cls) {
    LinkClass(L, cls);
    exp_reset_accessor_caches(L);  // the new base link changes what keys of existing class tables resolve to
}

void Lua_Register::LinkClass(lua_State* L, const BindingClass& cls) {
    const int top = lua_gettop(L);
    lua_getglobal(L, ("mt" + cls.name).c_str());
    if (!lua_istable(L, -1)) {
        engine::Log::Error("SetMtLink: no method table for " + cls.name);
        lua_settop(L, top);
        return;
    }
    const int mt = lua_gettop(L);
    if (!cls.base.empty()) {
        // For name "Animation" and base "Behaviour", mtAnimation gets mtpBehaviour as its
        // metatable, so a key it lacks is looked up in mtBehaviour and from there further up the
        // chain.
        lua_getglobal(L, ("mtp" + cls.base).c_str());
        if (lua_istable(L, -1)) {
            lua_setmetatable(L, mt);
        } else {
            lua_pop(L, 1);
        }
    }
    // The class table, metatable of the type's userdata.
    lua_newtable(L);
    const int cst = lua_gettop(L);
    lua_pushstring(L, cls.name.c_str());
    lua_setfield(L, cst, "name");
    lua_pushcfunction(L, &StackChecked<&LuaStatic::RemoveObject>);
    lua_setfield(L, cst, "__gc");
    // Operators must sit in the metatable itself: Lua does not look them up through __index.
    for (const auto& m : cls.members) {
        if (m.key.size() > 2 && m.key[0] == '_' && m.key[1] == '_') {
            lua_pushcfunction(L, m.func);
            lua_setfield(L, cst, m.key.c_str());
        }
    }
    lua_newtable(L);
    const int csmt = lua_gettop(L);
    lua_getglobal(L, "createcstable");
    // A failed or undefined createcstable is only logged. The class table is still published below
    // with its name, __gc and operators.
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, mt);
        lua_pushvalue(L, cst);
        lua_pushvalue(L, csmt);
        if (lua_pcall(L, 3, 0, 0) != 0) {
            engine::Log::Error("createcstable failed for " + cls.name + ": " +
                               (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?"));
            lua_pop(L, 1);
        }
    } else {
        lua_pop(L, 1);
        engine::Log::Error("SetMtLink: createcstable is not defined (" + cls.name + ")");
    }
    lua_pushvalue(L, csmt);
    lua_setmetatable(L, cst);
    lua_pushvalue(L, cst);
    lua_setglobal(L, cls.name.c_str());
    lua_settop(L, top);
}

void Lua_Register::Register(lua_State* L) const {
    for (const auto& c : classes_) RegisterClass(L, c);
}

// Links through LinkClass and not SetMtLinkClass, so the accessor caches are reset once after the
// last link and not once per class.
void Lua_Register::SetMtLink(lua_State* L) const {
    for (const auto& c : classes_) LinkClass(L, c);
    exp_reset_accessor_caches(L);
}
