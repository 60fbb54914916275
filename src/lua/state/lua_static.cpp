/*
 * Gives host objects an identity inside Lua and moves values across the Lua stack. Pushing an
 * object allocates a one-byte userdata, files the object in a process-wide map under that block's
 * address and attaches a metatable; a lookup turns the userdata back into its address and searches
 * the map. An entry can be removed while its userdata is still reachable, so a lookup may find
 * nothing. Vectors and rectangles bypass the map: they are read field by field from tables and
 * written by calling global Lua constructors.
 */
#include "lua/state/lua_static.h"

#include <initializer_list>

#include "engine/log/log.h"
#include "lua/state/stack_check.h"

namespace {

// Metatable for userdata whose class table does not exist: only __gc, so the entry is removed.
const char kPlainMetatable[] = "LuaStatic.plain";

// Expects the userdata on top and leaves it there. luaL_newmetatable pushes the table in either
// case but returns 1 only on the first call in a state, so __gc is set once and shared afterwards.
void SetPlainMetatable(lua_State* L) {
    if (luaL_newmetatable(L, kPlainMetatable)) {
        lua_pushcfunction(L, &StackChecked<&LuaStatic::RemoveObject>);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
}

// A stack index that stays valid while values are pushed (pseudo-indices stay as they are).
int AbsIndex(lua_State* L, int index) {
    // With five values on the stack, -2 becomes 5 - 2 + 1 = 4.
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// lua_tonumber also accepts numeric strings and yields 0 for anything it can't convert, so a nil
// field reads 0. The pop keeps the stack level for the next field.
float FloatField(lua_State* L, int index, const char* name) {
    lua_getfield(L, index, name);
    float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

void CallCtor(lua_State* L, const char* ctor, std::initializer_list<float> values) {
    lua_getglobal(L, ctor);
    for (float v : values) lua_pushnumber(L, v);
    // The argument count comes from the list: for three floats, four slots (function and
    // arguments) collapse into one, on success and on failure alike.
    lua_pcall(L, static_cast<int>(values.size()), 1, 0);
}

}  // namespace

LuaStatic::ObjectMap& LuaStatic::objs() {
    // Never destroyed: states closed during exit still run their __gc functions against it.
    static ObjectMap* map = [] {
        auto* m = new ObjectMap;
        m->reserve(4096);
        return m;
    }();
    return *map;
}

int LuaStatic::loadbuffer(lua_State* L, std::string_view text, const char* name) {
    return luaL_loadbuffer(L, text.data(), text.size(), name);
}

int LuaStatic::addObject2Lua(lua_State* L, LuaObject obj, const char* metatable, const AssetTrace& assetTrace) {
    return addObject2LuaPtr(L, std::move(obj), metatable, nullptr, assetTrace);
}

// The order matters: the block must exist before its address can serve as the key, and the
// userdata has to end up on top as the return value.
int LuaStatic::addObject2LuaPtr(lua_State* L, LuaObject obj, const char* metatable, int64_t* id,
                                const AssetTrace& assetTrace) {
    if (!obj) {
        lua_pushnil(L);
        if (id) *id = 0;
        return 1;
    }
    void* block = lua_newuserdata(L, 1);
    const int64_t key = static_cast<int64_t>(reinterpret_cast<intptr_t>(block));
    // Lua may hand out the address of a freed block again. Overwriting makes sure the new userdata
    // never resolves to an object left under the same key.
    objs().insert_or_assign(key, std::move(obj));
    if (id) *id = key;
    // Runs once the entry is in place, so the callback can already look the id up.
    if (assetTrace) assetTrace(key);
    if (metatable != nullptr) {
        lua_getglobal(L, metatable);
        if (lua_istable(L, -1)) {
            lua_setmetatable(L, -2);
            return 1;
        }
        // Drops the non-table value so that the userdata is on top again for the fallback.
        lua_pop(L, 1);
    }
    SetPlainMetatable(L);
    return 1;
}

// obj may be null when the caller only wants to know whether the id exists.
bool LuaStatic::GetObj(int64_t id, LuaObject* obj) {
    const LuaObject* found = FindObj(id);
    if (found == nullptr) return false;
    if (obj) *obj = *found;
    return true;
}

const LuaObject* LuaStatic::FindObj(int64_t id) {
    return objs().find(id);
}

int64_t LuaStatic::GetId(lua_State* L, int index) {
    // Light userdata is turned away here because lua_touserdata would return its raw pointer,
    // which is not a key made by this registry.
    if (lua_type(L, index) != LUA_TUSERDATA) return 0;
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(lua_touserdata(L, index)));
}

const LuaObject* LuaStatic::FindObj(lua_State* L, int index) {
    int64_t id = GetId(L, index);
    return id == 0 ? nullptr : FindObj(id);
}

int LuaStatic::RemoveObject(lua_State* L) {
    // Argument 1 may be anything a script passes; a value that is no full userdata gives id 0 and
    // nothing is erased.
    if (int64_t id = GetId(L, 1)) objs().erase(id);
    return 0;
}

bool LuaStatic::RemoveId(int64_t id) { return objs().erase(id) > 0; }

int LuaStatic::traceback(lua_State* L, std::string_view message) {
    // Raw lookups: called from host error paths, where a raising metamethod must not run.
    lua_pushliteral(L, "debug");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, "traceback");
        lua_rawget(L, -2);
        // Removes the debug table from beneath the function, so every path below has a single
        // value to clean up.
        lua_remove(L, -2);
        if (lua_isfunction(L, -1)) {
            lua_pushlstring(L, message.data(), message.size());
            // Level 1 starts the trace at the caller of debug.traceback, leaving out that function
            // itself.
            lua_pushinteger(L, 1);
            if (lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1)) return 1;
        }
    }
    // Three failures meet here with one leftover on top: no debug table, no traceback function, or
    // a failed call's result. It is swapped for the plain message, so the caller gets one string
    // regardless.
    lua_pop(L, 1);
    lua_pushlstring(L, message.data(), message.size());
    return 1;
}

std::string LuaStatic::GetTraceBack(lua_State* L, std::string_view message) {
    traceback(L, message);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    // Copied by length before the pop, since Lua may free the string once it is off the stack;
    // embedded zero bytes survive.
    std::string text = s ? std::string(s, len) : std::string(message);
    lua_pop(L, 1);
    return text;
}

void LuaStatic::Error(lua_State* L, std::string_view message) {
    traceback(L, message);
    lua_error(L);
#if defined(__GNUC__)
    __builtin_unreachable();
#endif
}

glm::vec2 LuaStatic::ReadVector2FromLua(lua_State* L, int index) {
    if (!lua_istable(L, index)) return {};
    index = AbsIndex(L, index);
    return {FloatField(L, index, "x"), FloatField(L, index, "y")};
}

glm::vec3 LuaStatic::ReadVector3FromLua(lua_State* L, int index) {
    if (!lua_istable(L, index)) return {};
    index = AbsIndex(L, index);
    return {FloatField(L, index, "x"), FloatField(L, index, "y"), FloatField(L, index, "z")};
}

glm::vec4 LuaStatic::ReadVector4FromLua(lua_State* L, int index) {
    if (!lua_istable(L, index)) return {};
    index = AbsIndex(L, index);
    return {FloatField(L, index, "x"), FloatField(L, index, "y"), FloatField(L, index, "z"),
            FloatField(L, index, "w")};
}

engine::Rect LuaStatic::ReadRectFromLua(lua_State* L, int index) {
    if (!lua_istable(L, index)) return {};
    index = AbsIndex(L, index);
    return {FloatField(L, index, "x"), FloatField(L, index, "y"), FloatField(L, index, "width"),
            FloatField(L, index, "height")};
}

void LuaStatic::WriteVector2ToLua(lua_State* L, const glm::vec2& v) { CallCtor(L, "_Vector2Ctor_", {v.x, v.y}); }
void LuaStatic::WriteVector3ToLua(lua_State* L, const glm::vec3& v) {
    CallCtor(L, "_Vector3Ctor_", {v.x, v.y, v.z});
}
void LuaStatic::WriteVector4ToLua(lua_State* L, const glm::vec4& v) {
    CallCtor(L, "_Vector4Ctor_", {v.x, v.y, v.z, v.w});
}
void LuaStatic::WriteRectToLua(lua_State* L, const engine::Rect& r) {
    CallCtor(L, "_RectCtor_", {r.x, r.y, r.width, r.height});
}

LuaHostValue Funcs::GetObj(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL: return std::monostate{};
        case LUA_TBOOLEAN: return static_cast<bool>(lua_toboolean(L, index));
        case LUA_TNUMBER: return static_cast<double>(lua_tonumber(L, index));
        // Numbers were handled above, so lua_tolstring never gets one here; it would convert the
        // number to a string in place on the caller's stack.
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, index, &len);
            return std::string(s, len);
        }
        case LUA_TLIGHTUSERDATA: return lua_touserdata(L, index);
        case LUA_TUSERDATA: {
            if (const LuaObject* obj = LuaStatic::FindObj(L, index)) return *obj;
            // Reached when the entry is gone although the script still holds the userdata.
            LuaStatic::Error(L, "GetObj: obj not exist");
        }
        default: {
            std::string message = std::string("GetObj: wrong value type: ") + luaL_typename(L, index);
            LuaStatic::Error(L, message);
        }
    }
}

void LuaL_Reg::LuaL_SetFuncs(lua_State* L, const char* name, const LuaL_Reg* entries, size_t count) {
    int top = lua_gettop(L);
    lua_getglobal(L, name);
    if (!lua_istable(L, -1)) {
        if (!lua_isnil(L, -1))
            engine::Log::Warning(std::string("LuaL_SetFuncs: the global ") + name + " is a " + luaL_typename(L, -1) +
                                 ", replaced by a table");
        lua_pop(L, 1);
        lua_newtable(L);
        // lua_setglobal pops its value, so a second reference stays behind for the loop to fill.
        lua_pushvalue(L, -1);
        lua_setglobal(L, name);
    }
    // Existing fields of the table are kept unless an entry has the same name; of two entries with
    // one name, the later wins.
    for (size_t i = 0; i < count; ++i) {
        lua_pushcfunction(L, entries[i].func);
        lua_setfield(L, -2, entries[i].name);
    }
    lua_settop(L, top);
}

LUACALLBACKFUNC::LUACALLBACKFUNC(lua_State* L, int index) {
    // luaL_ref pops what it references, so it works on a copy. A nil value yields LUA_REFNIL,
    // which operator bool reports as no function.
    lua_pushvalue(L, index);
    funcRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

// L must belong to the state the reference was taken in: funcRef is just a slot number in that
// state's registry.
bool LUACALLBACKFUNC::Push(lua_State* L) const {
    if (!*this || L == nullptr) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, funcRef);
    return true;
}
