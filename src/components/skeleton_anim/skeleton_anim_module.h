#pragma once
// The skeleton animation module ("skeleton_anim"): SpineAnimation and SpineGraphAnimation with their
// scene field `idle`, and their Lua classes. UpdateSkin takes the skin names as a table at keys 1
// to n; without a table it does nothing.
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

namespace components {
class SpineAnimation;
class SpineGraphAnimation;

void RegisterSkeletonAnimComponents();
void AddSkeletonAnimBindings(Lua_Register& bindings);

class SkeletonAnimModule final : public ShellModule {
public:
    std::string_view Name() const override { return "skeleton_anim"; }
    void RegisterTypes() override { RegisterSkeletonAnimComponents(); }
    void RegisterBindings(Lua_Register& bindings) override { AddSkeletonAnimBindings(bindings); }
};
}  // namespace components

ECS_LUA_NAME(components::SpineAnimation, "SpineAnimation");
ECS_LUA_NAME(components::SpineGraphAnimation, "SpineGraphAnimation");
