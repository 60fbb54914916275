// The generated bindings against hand-written host functions doing the same work: a property read,
// a vector property write and a method call with two arguments, each called 1000 times per
// iteration from a Lua loop. Compare the *_Bound and *_Hand lines.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/state/lua_state.h"

namespace {

constexpr int kCalls = 1000;

const char* kPrelude = R"LUA(
local V = {}
V.__index = V
function _Vector3Ctor_(x, y, z) return setmetatable({x = x, y = y, z = z}, V) end
function _Vector2Ctor_(x, y) return setmetatable({x = x, y = y}, V) end
function loop(f, obj, a, b, n) for i = 1, n do f(obj, a, b) end end
function loopIndex(obj, n) local v for i = 1, n do v = obj.layer end return v end
)LUA";

engine::GameObject* Self(lua_State* L) {
    const LuaObject* o = LuaStatic::FindObj(L, 1);
    if (o == nullptr) return static_cast<engine::GameObject*>(LuaStatic::Error(L, "Lua traceback:"), nullptr);
    auto* g = o->Get<engine::GameObject>();
    if (g == nullptr || g->IsDestroyed()) LuaStatic::Error(L, "nullobj call");
    return g;
}

int HandGetLayer(lua_State* L) {
    lua_pushnumber(L, Self(L)->layer());
    return 1;
}

int HandSetPosition(lua_State* L) {
    engine::GameObject* g = Self(L);
    g->transform()->SetPosition(LuaStatic::ReadVector3FromLua(L, 2));
    return 0;
}

int HandSetLayer(lua_State* L) {
    engine::GameObject* g = Self(L);
    LuaStatic::SetLayer(g, static_cast<int>(lua_tointeger(L, 2)), lua_toboolean(L, 3) != 0);
    return 0;
}

struct Env {
    std::unique_ptr<LuaState> state;
    lua_State* L = nullptr;
    std::shared_ptr<engine::GameObject> go;

    Env() {
        state = std::make_unique<LuaState>();
        L = state->L;
        exp_setup_luastate(L);
        state->DoString(kPrelude, "prelude");
        Lua_Register bindings;
        lua::bindings::AddEngineBindings(bindings);
        bindings.RegisterCSFuncs(L);
        go = engine::GameObject::Create("bench");
        LuaStatic::addObject2Lua(L, LuaObject(go), "GameObject");
        lua_setglobal(L, "obj");
        lua_pushcfunction(L, &HandGetLayer);
        lua_setglobal(L, "handGetLayer");
        lua_pushcfunction(L, &HandSetPosition);
        lua_setglobal(L, "handSetPosition");
        lua_pushcfunction(L, &HandSetLayer);
        lua_setglobal(L, "handSetLayer");
        state->DoString("vec = _Vector3Ctor_(1, 2, 3)", "vec");
    }
    ~Env() {
        state->Close();
        engine::World::Clear();
    }

    // loop(f, obj, a, b, kCalls) with f and a and b given as Lua expressions.
    void Loop(benchmark::State& st, const char* f, const char* a, const char* b) {
        std::string code = std::string("local f, a, b = ") + f + ", " + a + ", " + b + " return function() loop(f, obj, a, b, " +
                           std::to_string(kCalls) + ") end";
        luaL_loadstring(L, code.c_str());
        lua_call(L, 0, 1);
        const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
        for (auto _ : st) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
            lua_call(L, 0, 0);
        }
        st.SetItemsProcessed(st.iterations() * kCalls);
        luaL_unref(L, LUA_REGISTRYINDEX, fn);
    }
};

void PropertyRead_Bound(benchmark::State& st) { Env().Loop(st, "mtGameObject.get_layer", "nil", "nil"); }
void PropertyRead_Hand(benchmark::State& st) { Env().Loop(st, "handGetLayer", "nil", "nil"); }
void VectorWrite_Bound(benchmark::State& st) { Env().Loop(st, "mtGameObject.set_position", "vec", "nil"); }
void VectorWrite_Hand(benchmark::State& st) { Env().Loop(st, "handSetPosition", "vec", "nil"); }
void MethodTwoArgs_Bound(benchmark::State& st) { Env().Loop(st, "mtGameObject.SetLayer", "3", "false"); }
void MethodTwoArgs_Hand(benchmark::State& st) { Env().Loop(st, "handSetLayer", "3", "false"); }

// For reference: obj.layer through the class table's __index (cs_index).
void PropertyRead_PlainName(benchmark::State& st) {
    Env env;
    for (auto _ : st) {
        lua_getglobal(env.L, "loopIndex");
        lua_getglobal(env.L, "obj");
        lua_pushinteger(env.L, kCalls);
        lua_call(env.L, 2, 1);
        lua_pop(env.L, 1);
    }
    st.SetItemsProcessed(st.iterations() * kCalls);
}

}  // namespace

BENCHMARK(PropertyRead_Bound);
BENCHMARK(PropertyRead_Hand);
BENCHMARK(VectorWrite_Bound);
BENCHMARK(VectorWrite_Hand);
BENCHMARK(MethodTwoArgs_Bound);
BENCHMARK(MethodTwoArgs_Hand);
BENCHMARK(PropertyRead_PlainName);
BENCHMARK_MAIN();
