#pragma once
// The Lua class ECSceneManager; SceneManagerModule ("scene-manager") registers its type and class.
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

class ECSceneManager;
ECS_LUA_NAME(ECSceneManager, "ECSceneManager");

lua::bind::BindingClass BindECSceneManager();

class SceneManagerModule final : public ShellModule {
public:
    std::string_view Name() const override { return "scene-manager"; }
    void RegisterTypes() override;
    void RegisterBindings(Lua_Register& bindings) override { bindings.Add(BindECSceneManager()); }
};
