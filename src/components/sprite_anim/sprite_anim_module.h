#pragma once
// The sprite animation module ("sprite_anim"): SpriteAnimation, SpriteSequence, SpriteSwitch,
// ButtonSpriteSwitch, SpriteHolders and PlayFrameAnim with their scene fields, and the Lua classes
// SpriteAnimation, SpriteSwitch, ButtonSpriteSwitch, SpriteHolders, ItemAction and AtlasSprites.
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

namespace components {
class SpriteAnimation;
class SpriteSwitch;
class ButtonSpriteSwitch;
class SpriteHolders;
class ItemAction;
class AtlasSprites;

void RegisterSpriteAnimComponents();
void AddSpriteAnimBindings(Lua_Register& bindings);

class SpriteAnimModule final : public ShellModule {
public:
    std::string_view Name() const override { return "sprite_anim"; }
    void RegisterTypes() override { RegisterSpriteAnimComponents(); }
    void RegisterBindings(Lua_Register& bindings) override { AddSpriteAnimBindings(bindings); }
};
}  // namespace components

ECS_LUA_NAME(components::SpriteAnimation, "SpriteAnimation");
ECS_LUA_NAME(components::SpriteSwitch, "SpriteSwitch");
ECS_LUA_NAME(components::ButtonSpriteSwitch, "ButtonSpriteSwitch");
ECS_LUA_NAME(components::SpriteHolders, "SpriteHolders");
ECS_LUA_NAME(components::ItemAction, "ItemAction");
ECS_LUA_NAME(components::AtlasSprites, "AtlasSprites");
