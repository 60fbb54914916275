/*
 * Holds the non-template half of the bindings, which the generated thunks call to raise Lua
 * errors, resolve object arguments and push objects with a class table. The lookup and raise
 * helpers do not return on failure, so callers need no error path.
 */
#include "lua/bind/bind.h"

namespace lua::bind {

LuaObject EngineObject(engine::Object* obj) { return obj ? LuaObject(engine::Share(obj)) : LuaObject(); }

Named RuntimeTyped(LuaObject object) {
    std::string name;
    // The name is read before the object is moved away; for anything but an engine object it stays
    // empty, which PushNamed passes on as a null class name.
    if (engine::Object* e = object.engineObject()) name = std::string(e->TypeName());
    return Named{std::move(object), std::move(name)};
}

namespace detail {

void RaiseUnknownObject(lua_State* L) { LuaStatic::Error(L, "Lua traceback:"); }

void RaiseNullObject(lua_State* L) { LuaStatic::Error(L, "nullobj call"); }

void RaiseNullValue(lua_State* L) { LuaStatic::Error(L, "userdata null call"); }

void RaiseCast(lua_State* L, int index, const char* expected) {
    std::string message = "Specified cast is not valid: argument " + std::to_string(index);
    if (expected != nullptr) message += std::string(" is not a ") + expected;
    LuaStatic::Error(L, message);
}

void RaiseHostError(lua_State* L, const std::string& message) { LuaStatic::Error(L, message); }

namespace {
thread_local std::string t_hostError;
}

void KeepHostError(const std::exception& e) { t_hostError = e.what(); }

void RaiseKeptHostError(lua_State* L) {
    // The text moves to a local and the slot is cleared first, because raising does not return.
    std::string message = std::move(t_hostError);
    t_hostError.clear();
    RaiseHostError(L, message);
}

const LuaObject* ObjectArg(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL: return nullptr;
        case LUA_TUSERDATA:
            if (const LuaObject* obj = LuaStatic::FindObj(L, index)) return obj;
            // Error does not return, so control never falls into the default case.
            LuaStatic::Error(L, "GetObj: obj not exist");
        default: RaiseCast(L, index, nullptr);
    }
}

void PushObject(lua_State* L, LuaObject obj, const char* className) {
    // An explicit class name wins over the run-time type; a non-engine object without one is
    // passed on with null.
    if (className == nullptr && obj.engineObject() != nullptr) {
        const std::string name(obj.engineObject()->TypeName());
        LuaStatic::addObject2Lua(L, std::move(obj), name.c_str());
        return;
    }
    LuaStatic::addObject2Lua(L, std::move(obj), className);
}

void PushNamed(lua_State* L, Named n) {
    LuaStatic::addObject2Lua(L, std::move(n.object), n.className.empty() ? nullptr : n.className.c_str());
}

}  // namespace detail
}  // namespace lua::bind
