// LuaState.Call of an empty Lua function, and pushing then collecting 100 000 registry objects, each
// against the raw C API doing the same work.
#include <benchmark/benchmark.h>

#include <memory>
#include <new>

#include "engine/log/log.h"
#include "lua/state/lua_state.h"

namespace {

struct Payload {
    int value = 0;
};

void BM_LuaStateCall(benchmark::State& st) {
    LuaState lua;
    lua.DoString("function empty() end");
    lua_State* L = lua.L;
    for (auto _ : st) {
        lua_getglobal(L, "empty");
        lua.Call(0);
    }
}
BENCHMARK(BM_LuaStateCall);

// Baseline: the same protected call with a traceback handler, by hand.
void BM_RawPcall(benchmark::State& st) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "function empty() end");
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    const int handler = lua_gettop(L);
    for (auto _ : st) {
        lua_getglobal(L, "empty");
        if (lua_pcall(L, 0, 0, handler) != 0) lua_pop(L, 1);
    }
    lua_close(L);
}
BENCHMARK(BM_RawPcall);

constexpr int kObjects = 100000;

// The baseline's __gc: releases the object the userdata holds.
int ReleasePayload(lua_State* L) {
    static_cast<std::shared_ptr<Payload>*>(lua_touserdata(L, 1))->~shared_ptr();
    return 0;
}

void BM_RegistryPushCollect100k(benchmark::State& st) {
    LuaState lua;
    lua_State* L = lua.L;
    lua.DoString("Payload = { name = 'Payload' }");
    lua_getglobal(L, "Payload");
    lua_pushcfunction(L, &LuaStatic::RemoveObject);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    auto payload = std::make_shared<Payload>();
    for (auto _ : st) {
        lua_createtable(L, kObjects, 0);
        for (int i = 1; i <= kObjects; ++i) {
            LuaStatic::addObject2Lua(L, payload, "Payload");
            lua_rawseti(L, -2, i);
        }
        lua_pop(L, 1);
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (!LuaStatic::objs().empty()) st.SkipWithError("registry not empty after collection");
    }
    st.SetItemsProcessed(st.iterations() * kObjects);
}
BENCHMARK(BM_RegistryPushCollect100k)->Unit(benchmark::kMillisecond);

// Baseline: a userdata holding a shared_ptr to the object, with a metatable (looked up by global
// name) whose __gc is a C function releasing it.
void BM_RawUserdataPushCollect100k(benchmark::State& st) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "Payload = { name = 'Payload' }");
    lua_getglobal(L, "Payload");
    lua_pushcfunction(L, &ReleasePayload);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    auto payload = std::make_shared<Payload>();
    for (auto _ : st) {
        lua_createtable(L, kObjects, 0);
        for (int i = 1; i <= kObjects; ++i) {
            new (lua_newuserdata(L, sizeof(std::shared_ptr<Payload>))) std::shared_ptr<Payload>(payload);
            lua_getglobal(L, "Payload");
            lua_setmetatable(L, -2);
            lua_rawseti(L, -2, i);
        }
        lua_pop(L, 1);
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (payload.use_count() != 1) st.SkipWithError("objects still held after collection");
    }
    st.SetItemsProcessed(st.iterations() * kObjects);
    lua_close(L);
}
BENCHMARK(BM_RawUserdataPushCollect100k)->Unit(benchmark::kMillisecond);

// A property read through the class table's __index (cs_index: "get_" lookup along the proxy
// chain), against calling the getter directly; 1000 reads per iteration, both from Lua.
const char kPropertyScript[] = R"(
    mtBase = { get_x = function(o) return 1 end }
    mtpBase = { __index = mtBase }
    mtDerived = {}
    setmetatable(mtDerived, mtpBase)
    Derived = { name = 'Derived' }
    createcstable(mtDerived, Derived, {})
    function ReadProperty(o) local s = 0 for i = 1, 1000 do s = s + o.x end return s end
    local get = mtBase.get_x
    function ReadDirect(o) local s = 0 for i = 1, 1000 do s = s + get(o) end return s end
)";

void PropertyBench(benchmark::State& st, const char* fn) {
    LuaState lua;
    exp_setup_luastate(lua.L);
    lua.DoString(kPropertyScript);
    lua_State* L = lua.L;
    LuaStatic::addObject2Lua(L, std::make_shared<Payload>(), "Derived");
    lua_setglobal(L, "obj");
    for (auto _ : st) {
        lua_getglobal(L, fn);
        lua_getglobal(L, "obj");
        lua_call(L, 1, 1);
        lua_pop(L, 1);
    }
    st.SetItemsProcessed(st.iterations() * 1000);
}
void BM_PropertyThroughCsIndex(benchmark::State& st) { PropertyBench(st, "ReadProperty"); }
void BM_PropertyDirectGetter(benchmark::State& st) { PropertyBench(st, "ReadDirect"); }
BENCHMARK(BM_PropertyThroughCsIndex);
BENCHMARK(BM_PropertyDirectGetter);

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetConsole(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
