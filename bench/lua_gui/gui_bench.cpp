// One UI message dispatched to a Lua message table through GUIMsgHandler ("onClick" with the sender's
// name, and "onClickObj" with the sender object), against the same lookups and protected call
// written directly on the C API.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/game_object.h"
#include "lua/gui/gui_msg_handler.h"
#include "lua/state/lua_state.h"

namespace {

const char* kTable = R"LUA(
Instance = { n = 0 }
ByName = { onClick = function(self, name) self.n = self.n + 1 end }
ByObject = { onClickObj = function(self, sender) self.n = self.n + 1 end }
GameObject = { name = "GameObject" }
)LUA";

struct Fixture {
    Fixture() {
        wLua::L = std::make_unique<LuaState>();
        L = wLua::L->L;
        wLua::L->DoString(kTable);
        lua_getglobal(L, "GameObject");
        lua_pushcfunction(L, &LuaStatic::RemoveObject);
        lua_setfield(L, -2, "__gc");
        lua_pop(L, 1);
        root = engine::GameObject::Create("Panel");
        button = engine::GameObject::Create("Button");
        handler = root->AddComponent<GUIMsgHandler>();
    }
    ~Fixture() {
        engine::Object::DestroyImmediate(root.get());
        engine::Object::DestroyImmediate(button.get());
        wLua::L->Close();
        wLua::L.reset();
    }
    void Set(const char* table) {
        lua_getglobal(L, table);
        const int t = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_getglobal(L, "Instance");
        const int i = luaL_ref(L, LUA_REGISTRYINDEX);
        handler->SetMsgTable(t, i);
    }
    lua_State* L = nullptr;
    std::shared_ptr<engine::GameObject> root, button;
    GUIMsgHandler* handler = nullptr;
};

// A click dispatched through the handler, its table keyed by the button's name or by the object.
void BM_HandlerClick(benchmark::State& st, const char* keyed) {
    Fixture f;
    f.Set(keyed);
    for (auto _ : st) f.handler->OnGUIClick(f.button.get());
    lua_gc(f.L, LUA_GCCOLLECT, 0);
}
BENCHMARK_CAPTURE(BM_HandlerClick, ByName, "ByName")->Name("BM_HandlerClickByName");
BENCHMARK_CAPTURE(BM_HandlerClick, ByObject, "ByObject")->Name("BM_HandlerClickByObject");

// Baseline: the same two lookups ("onClickObj", then "onClick"), instance and name pushed, protected
// call with a traceback handler, by hand.
void BM_RawClickByName(benchmark::State& st) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, kTable);
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    const int handler = lua_gettop(L);
    lua_getglobal(L, "ByName");
    const int table = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "Instance");
    const int instance = luaL_ref(L, LUA_REGISTRYINDEX);
    const std::string name = "Button";
    for (auto _ : st) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, table);
        lua_getfield(L, -1, "onClickObj");
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_getfield(L, -1, "onClick");
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, instance);
        lua_pushlstring(L, name.data(), name.size());
        if (lua_pcall(L, 2, 0, handler) != 0) lua_pop(L, 1);
        lua_pop(L, 1);
    }
    lua_close(L);
}
BENCHMARK(BM_RawClickByName);

}  // namespace

BENCHMARK_MAIN();
