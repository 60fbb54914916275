#pragma once
// The Lua class ECSceneManager, and its registration with the type registry and the binding list.
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"

class ECSceneManager;
ECS_LUA_NAME(ECSceneManager, "ECSceneManager");

lua::bind::BindingClass BindECSceneManager();
void RegisterSceneManagerService();
