// ECSceneManager as the scripts see it: GetInstance, LoadScene(name, fn), OnEnable, OnDisable.
#include "services/scene/bind_ec_scene_manager.h"

#include "lua/bind/bind.h"
#include "lua/state/lua_state.h"
#include "services/scene/ec_scene_manager.h"

namespace {

// The function, called with the scene's name while its Lua state is the current one.
ECSceneManager::Callback LuaSceneCallback(lua_State* L, LUACALLBACKFUNC func) {
    return [token = LuaStateToken(L), func](const std::string& name) {
        if (!LuaStateIsCurrent(token)) return;
        LuaState* state = wLua::L.get();
        if (!func.Push(state->L)) return;
        lua_pushlstring(state->L, name.data(), name.size());
        state->Call(1);
    };
}

}  // namespace

lua::bind::BindingClass BindECSceneManager() {
    using M = ECSceneManager;
    return lua::bind::ClassBuilder<M>("ECSceneManager", "Behaviour")
        .Method<&M::OnEnable>("OnEnable")
        .Method<&M::OnDisable>("OnDisable")
        .Method<[](M& m, lua_State* L, std::string name, LUACALLBACKFUNC func) {
            m.LoadScene(name, func ? LuaSceneCallback(L, std::move(func)) : M::Callback());
        }>("LoadScene")
        .Static<[] { return M::GetInstance(); }>("GetInstance")
        .Build();
}

void SceneManagerModule::RegisterTypes() { ECSceneManager::RegisterType(); }
