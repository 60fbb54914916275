#include "native/varnel/varnel.h"

#include <atomic>
#include <cstring>
#include <exception>

#ifndef VARNEL_SECRET1
#error "VARNEL_SECRET1..4 come from the build settings"
#endif

// A key integer outside the 32-bit range would silently become another key.
#define VARNEL_IN_RANGE(v) ((v) >= -2147483647LL - 1 && (v) <= 2147483647LL)
static_assert(VARNEL_IN_RANGE(VARNEL_SECRET1) && VARNEL_IN_RANGE(VARNEL_SECRET2) &&
                  VARNEL_IN_RANGE(VARNEL_SECRET3) && VARNEL_IN_RANGE(VARNEL_SECRET4),
              "ECS_ASSETBUNDLE_SECRET1..4 must be signed 32-bit integers");
#undef VARNEL_IN_RANGE

namespace {

std::atomic<VimbraLogCallback> g_log{nullptr};
std::atomic<VimbraExceptionCallback> g_exception{nullptr};
std::atomic<lua_State*> g_state{nullptr};

void NativeLog(int32_t type, const char* message) {
    if (VimbraLogCallback cb = g_log.load()) cb(type, message);
}

void NativeException(const char* message) {
    if (VimbraExceptionCallback cb = g_exception.load()) cb(message);
}

// Prefixed keys ("get_" .. key) are cached per state so that a property access does not build a
// string each time. The cache stops growing at this many entries (scripts may index with any text).
constexpr int kKeyCacheLimit = 4096;
const char kGetCacheKey[] = "varnel.getkeys";
const char kSetCacheKey[] = "varnel.setkeys";

void PushKeyCache(lua_State* L, const char* name) {
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushinteger(L, 0);
    lua_rawseti(L, -2, 1);  // entry count; the cache keys are strings, so index 1 is free
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, name);
}

// Pushes prefix .. key, the key being the string at keyIdx; cache is the key cache's stack index.
void PushPrefixedKey(lua_State* L, int cache, int keyIdx, const char* prefix) {
    lua_pushvalue(L, keyIdx);
    lua_rawget(L, cache);
    if (lua_isstring(L, -1)) return;
    lua_pop(L, 1);
    size_t len = 0;
    const char* key = lua_tolstring(L, keyIdx, &len);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    luaL_addstring(&b, prefix);
    luaL_addlstring(&b, key, len);
    luaL_pushresult(&b);
    lua_rawgeti(L, cache, 1);
    lua_Integer count = lua_tointeger(L, -1);
    lua_pop(L, 1);
    if (count < kKeyCacheLimit) {
        lua_pushvalue(L, keyIdx);
        lua_pushvalue(L, -2);
        lua_rawset(L, cache);
        lua_pushinteger(L, count + 1);
        lua_rawseti(L, cache, 1);
    }
}

// Looks prefix..key up in the method table (upvalue 1), following its metatable chain. Leaves the
// entry on the stack and returns whether it is a function.
bool PushAccessor(lua_State* L, int keyIdx, const char* prefix) {
    lua_pushvalue(L, lua_upvalueindex(2));
    int cache = lua_gettop(L);
    PushPrefixedKey(L, cache, keyIdx, prefix);
    lua_gettable(L, lua_upvalueindex(1));
    lua_remove(L, cache);
    return lua_isfunction(L, -1);
}

// obj.key: mt.get_key(obj), else mt.key. Static (Class.key): mt.get_key(), else mt.key.
template <bool Static>
int Index(lua_State* L) {
    if (lua_type(L, 2) == LUA_TSTRING) {
        if (PushAccessor(L, 2, "get_")) {
            if (!Static) lua_pushvalue(L, 1);
            lua_call(L, Static ? 0 : 1, 1);
            return 1;
        }
        lua_pop(L, 1);
    }
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    return 1;
}

// obj.key = value: mt.set_key(obj, value); an error when there is no setter.
int ObjectNewIndex(lua_State* L) {
    if (lua_type(L, 2) == LUA_TSTRING) {
        if (PushAccessor(L, 2, "set_")) {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 3);
            lua_call(L, 2, 0);
            return 0;
        }
        return luaL_error(L, "field or property %s does not exist or is read-only", lua_tostring(L, 2));
    }
    return luaL_error(L, "field or property of type %s does not exist", luaL_typename(L, 2));
}

// Class.key = value: mt.set_key(value), else stored in the class table.
int StaticNewIndex(lua_State* L) {
    if (lua_type(L, 2) == LUA_TSTRING) {
        if (PushAccessor(L, 2, "set_")) {
            lua_pushvalue(L, 3);
            lua_call(L, 1, 0);
            return 0;
        }
        lua_pop(L, 1);
    }
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

template <lua_CFunction F, const char* CacheName>
int MakeAccessor(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    PushKeyCache(L, CacheName);
    lua_pushcclosure(L, F, 2);
    return 1;
}

}  // namespace

extern "C" {

void exp_init_VimbraLog(VimbraLogCallback callback) { g_log.store(callback); }

void exp_init_VimbraException(VimbraExceptionCallback callback) { g_exception.store(callback); }

void exp_clear_luastate(void) { g_state.store(nullptr); }

void exp_setup_luastate(lua_State* L) {
    if (L == nullptr) {
        NativeLog(0, "exp_setup_luastate: no state");
        return;
    }
    int top = lua_gettop(L);
    try {
    lua_pushcfunction(L, (MakeAccessor<Index<false>, kGetCacheKey>));
    lua_setglobal(L, "cs_index");
    lua_pushcfunction(L, (MakeAccessor<ObjectNewIndex, kSetCacheKey>));
    lua_setglobal(L, "cs_newindex");
    lua_pushcfunction(L, (MakeAccessor<Index<true>, kGetCacheKey>));
    lua_setglobal(L, "csmt_index");
    lua_pushcfunction(L, (MakeAccessor<StaticNewIndex, kSetCacheKey>));
    lua_setglobal(L, "csmt_newindex");
    } catch (const std::exception& e) {
        NativeException(e.what());
    }
    lua_settop(L, top);
    g_state.store(L);
}

int32_t exp_assetbundle_secret1(void) { return VARNEL_SECRET1; }
int32_t exp_assetbundle_secret2(void) { return VARNEL_SECRET2; }
int32_t exp_assetbundle_secret3(void) { return VARNEL_SECRET3; }
int32_t exp_assetbundle_secret4(void) { return VARNEL_SECRET4; }

void lua_pushstdcallcfunction(lua_State* L, lua_CFunction function) { lua_pushcfunction(L, function); }

int luaL_loadbufferPtr(lua_State* L, const char* buffer, size_t size, const char* name) {
    return luaL_loadbuffer(L, buffer, size, name);
}

}  // extern "C"
