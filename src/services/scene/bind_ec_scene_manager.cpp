// ECSceneManager as the scripts see it: GetInstance, LoadScene(name, fn), OnEnable, OnDisable.
#include "services/scene/bind_ec_scene_manager.h"

#include "lua/bind/bind.h"
#include "lua/state/lua_callback.h"
#include "services/scene/ec_scene_manager.h"

// Without a function the manager gets an empty Callback, which OnSceneLoaded tests before calling.
// It still replaces the earlier callback, so a load without a function silences the one before.
// With a function, PushText is what hands over the scene name.
lua::bind::BindingClass BindECSceneManager() {
    using M = ECSceneManager;
    return lua::bind::ClassBuilder<M>("ECSceneManager", "Behaviour")
        .Method<&M::OnEnable>("OnEnable")
        .Method<&M::OnDisable>("OnDisable")
        .Method<[](M& m, lua_State* L, std::string name, LUACALLBACKFUNC func) {
            m.LoadScene(name, func ? lua::LuaCallback<const std::string&>(L, std::move(func), &lua::PushText) : M::Callback());
        }>("LoadScene")
        .Static<[] { return M::GetInstance(); }>("GetInstance")
        .Build();
}

void SceneManagerModule::RegisterTypes() { ECSceneManager::RegisterType(); }
