#pragma once
// The rendering effects module ("effects"): SeaRenderer, TextureMask_Oval, CommonMeshCombine,
// MaterialRendererColorFollow, SpriteRendererColorFollow,
// GUIObjectIsVisible, UIEffect and CommonImageAlphaHit with their scene fields, and the Lua classes
// TextureMask_Oval, GUIObjectIsVisible, UIEffect and CommonCapture (static Capture).
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

namespace components {
class TextureMask_Oval;
class GUIObjectIsVisible;
class UIEffect;

void RegisterEffectComponents();
void AddEffectBindings(Lua_Register& bindings);

class EffectsModule final : public ShellModule {
public:
    std::string_view Name() const override { return "effects"; }
    void RegisterTypes() override { RegisterEffectComponents(); }
    void RegisterBindings(Lua_Register& bindings) override { AddEffectBindings(bindings); }
};
}  // namespace components

ECS_LUA_NAME(components::TextureMask_Oval, "TextureMask_Oval");
ECS_LUA_NAME(components::GUIObjectIsVisible, "GUIObjectIsVisible");
ECS_LUA_NAME(components::UIEffect, "UIEffect");
