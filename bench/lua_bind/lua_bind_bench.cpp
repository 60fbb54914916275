// Member access the way scripts write it (obj.layer, obj.layer = 3, obj:SetLayer(3, false),
// obj.position = v), each a Lua loop of 1000 accesses, in the real state with the real bindings,
// against the same Lua loop over a minimal direct binding of the same members: a userdata holding
// the object pointer, with a metatable whose __index and __newindex are C functions switching on the
// key, and a C function for SetLayer. "x_direct" is the bound time over the direct time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "../support/lua_loop.h"

namespace {

const char* kPrelude = R"LUA(
function readLoop(o, n) local v for i = 1, n do v = o.layer end return v end
function writeLoop(o, n) for i = 1, n do o.layer = 3 end end
function callLoop(o, n) for i = 1, n do o:SetLayer(3, false) end end
function vectorLoop(o, v, n) for i = 1, n do o.position = v end end
)LUA";

// ---- the minimal direct binding
engine::GameObject* DirectSelf(lua_State* L) { return *static_cast<engine::GameObject**>(lua_touserdata(L, 1)); }

int DirectSetLayer(lua_State* L) {
    LuaStatic::SetLayer(DirectSelf(L), static_cast<int>(lua_tointeger(L, 2)), lua_toboolean(L, 3) != 0);
    return 0;
}

template <size_t N>
bool KeyIs(const char* key, size_t len, const char (&name)[N]) {
    return len == N - 1 && std::memcmp(key, name, N - 1) == 0;
}

int DirectIndex(lua_State* L) {
    size_t len = 0;
    const char* key = lua_tolstring(L, 2, &len);
    if (key != nullptr) {
        if (KeyIs(key, len, "layer")) {
            lua_pushnumber(L, DirectSelf(L)->layer());
            return 1;
        }
        if (KeyIs(key, len, "SetLayer")) {
            lua_pushvalue(L, lua_upvalueindex(1));
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

int DirectNewIndex(lua_State* L) {
    size_t len = 0;
    const char* key = lua_tolstring(L, 2, &len);
    if (key != nullptr) {
        if (KeyIs(key, len, "layer")) {
            DirectSelf(L)->SetLayer(static_cast<int>(lua_tointeger(L, 3)));
            return 0;
        }
        if (KeyIs(key, len, "position")) {
            DirectSelf(L)->transform()->SetPosition(LuaStatic::ReadVector3FromLua(L, 3));
            return 0;
        }
    }
    return luaL_error(L, "no such member");
}

void PushDirect(lua_State* L, engine::GameObject* g) {
    *static_cast<engine::GameObject**>(lua_newuserdata(L, sizeof g)) = g;
    lua_newtable(L);
    lua_pushcfunction(L, &DirectSetLayer);
    lua_pushcclosure(L, &DirectIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &DirectNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
}

struct Env {
    std::unique_ptr<LuaState> state;
    lua_State* L = nullptr;
    std::shared_ptr<engine::GameObject> go;

    Env() {
        state = benchlua::OpenState(kPrelude);
        L = state->L;
        go = engine::GameObject::Create("bench");
        LuaStatic::addObject2Lua(L, LuaObject(go), "GameObject");
        lua_setglobal(L, "obj");
        PushDirect(L, go.get());
        lua_setglobal(L, "direct");
        state->DoString("vec = _Vector3Ctor_(1, 2, 3)", "vec");
    }
    ~Env() {
        state->Close();
        engine::World::Clear();
    }
};

// The reported time is the bound one; x_direct is bound over direct.
void Compare(benchmark::State& st, const char* loop, bool withVector) {
    Env env;
    if (withVector) benchlua::CompareLoops(st, env.L, loop, {"obj", "vec"}, {"direct", "vec"}, "bound");
    else benchlua::CompareLoops(st, env.L, loop, {"obj"}, {"direct"}, "bound");
}

void PropertyRead(benchmark::State& st) { Compare(st, "readLoop", false); }      // v = obj.layer
void PropertyWrite(benchmark::State& st) { Compare(st, "writeLoop", false); }    // obj.layer = 3
void MethodCall(benchmark::State& st) { Compare(st, "callLoop", false); }        // obj:SetLayer(3, false)
void VectorWrite(benchmark::State& st) { Compare(st, "vectorLoop", true); }      // obj.position = v

}  // namespace

BENCHMARK(PropertyRead)->UseManualTime();
BENCHMARK(PropertyWrite)->UseManualTime();
BENCHMARK(MethodCall)->UseManualTime();
BENCHMARK(VectorWrite)->UseManualTime();
BENCHMARK_MAIN();
