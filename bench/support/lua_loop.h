#pragma once
// Code measured the way scripts call it: a Lua loop of kCalls calls in the real state with the real
// engine bindings, timed against the same loop over a direct C-API baseline, back to back in each
// iteration so that both see the same machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>

#include "lua/bind/lua_register.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/state/lua_state.h"

namespace benchlua {

constexpr int kCalls = 1000;

// The vector constructors the bindings call, before a benchmark's own prelude.
inline const char* kVectorPrelude = R"LUA(
local V = {}
V.__index = V
function _Vector3Ctor_(x, y, z) return setmetatable({x = x, y = y, z = z}, V) end
function _Vector2Ctor_(x, y) return setmetatable({x = x, y = y}, V) end
)LUA";

// A Lua state prepared like the entry behaviour does, with the vector constructors, the prelude
// (the loops) and the engine's bindings.
inline std::unique_ptr<LuaState> OpenState(const char* prelude) {
    auto state = std::make_unique<LuaState>();
    exp_setup_luastate(state->L);
    state->DoString(kVectorPrelude, "vectors");
    state->DoString(prelude, "prelude");
    Lua_Register bindings;
    lua::bindings::AddEngineBindings(bindings);
    bindings.RegisterCSFuncs(state->L);
    return state;
}

// One protected call of the global loop with the globals named by args, then kCalls; the seconds it
// took. A Lua error is left in error.
inline double TimeLoop(lua_State* L, const char* loop, std::initializer_list<const char*> args, std::string& error) {
    const auto t0 = std::chrono::steady_clock::now();
    lua_getglobal(L, loop);
    for (const char* a : args) lua_getglobal(L, a);
    lua_pushinteger(L, kCalls);
    if (lua_pcall(L, int(args.size()) + 1, 0, 0) != 0) {
        error = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs loop over the code under test (the globals ours) and over the baseline (direct) in every
// iteration. The reported time is ours; the counters give both per call ("<name>_ns", "direct_ns")
// and their ratio ("x_direct").
inline void CompareLoops(benchmark::State& st, lua_State* L, const char* loop, std::initializer_list<const char*> ours,
                         std::initializer_list<const char*> direct, const std::string& name) {
    double oursTotal = 0, directTotal = 0;
    std::string error;
    for (auto _ : st) {
        const double o = TimeLoop(L, loop, ours, error);
        directTotal += TimeLoop(L, loop, direct, error);
        if (!error.empty()) {
            st.SkipWithError(error.c_str());
            return;
        }
        oursTotal += o;
        st.SetIterationTime(o);
    }
    const double n = double(st.iterations()) * kCalls;
    st.SetItemsProcessed(st.iterations() * kCalls);
    st.counters[name + "_ns"] = oursTotal * 1e9 / n;
    st.counters["direct_ns"] = directTotal * 1e9 / n;
    st.counters["x_direct"] = oursTotal / directTotal;
}

}  // namespace benchlua
