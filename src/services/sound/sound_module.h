#pragma once
// Sound and voice: ECSoundManager (Lua class "ECSoundManager": GetInstance, PlayBackgroundMusic,
// StopBackgroundMusic, BackgroundMusicFadeTo, PlaySound; callbacks are optional functions),
// SoundPlayUI and CommonVoicePlay (no Lua class). SoundModule ("sound") plugs them in: the three
// component types and the ECSoundManager class. The engine's audio module mixes what they play.
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

class ECSoundManager;
ECS_LUA_NAME(ECSoundManager, "ECSoundManager");

void RegisterSoundComponents();
lua::bind::BindingClass BindECSoundManager();

class SoundModule final : public ShellModule {
public:
    std::string_view Name() const override { return "sound"; }
    void RegisterTypes() override { RegisterSoundComponents(); }
    void RegisterBindings(Lua_Register& bindings) override { bindings.Add(BindECSoundManager()); }
};
