#pragma once
// Sound and voice: ECSoundManager (Lua class "ECSoundManager": GetInstance, PlayBackgroundMusic,
// StopBackgroundMusic, BackgroundMusicFadeTo, PlaySound; callbacks are optional functions),
// SoundPlayUI and CommonVoicePlay (no Lua class).
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"

class ECSoundManager;
ECS_LUA_NAME(ECSoundManager, "ECSoundManager");

void RegisterSoundComponents();
void RegisterSoundBindings();
lua::bind::BindingClass BindECSoundManager();
