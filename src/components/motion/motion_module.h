#pragma once
// The motion module ("motion"): the component types of motion_components.h with their scene fields,
// and the Lua classes CommonFollowObject, CommonLookAtObject, CommonShakeEffect, ChainNode,
// ChainDirection and UIPlayPanel.
//
// ChainNode's lists cross into Lua as tables at keys 1 to n: get_nodes gives scene objects (nil for
// a destroyed one), set_nodes takes them; get_directions gives the node's own ChainDirection
// objects (changing one changes the node), set_directions takes ChainDirection objects (nil entries
// are skipped). ChainDirection.ChainDirection() makes a new one.
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

namespace components {
class ChainDirection;
class CommonFollowObject;
class CommonLookAtObject;
class CommonShakeEffect;
class ChainNode;
class UIPlayPanel;

void RegisterMotionComponents();
// The movers' frame systems: paths after the Update phase, following and facing after LateUpdate.
void InstallMotionSystems(engine::Player& player);
void AddMotionBindings(Lua_Register& bindings);

class MotionModule final : public ShellModule {
public:
    std::string_view Name() const override { return "motion"; }
    void RegisterTypes() override { RegisterMotionComponents(); }
    void InstallSystems(engine::Player& player) override { InstallMotionSystems(player); }
    void RegisterBindings(Lua_Register& bindings) override { AddMotionBindings(bindings); }
};
}  // namespace components

ECS_LUA_NAME(components::ChainDirection, "ChainDirection");
ECS_LUA_NAME(components::CommonFollowObject, "CommonFollowObject");
ECS_LUA_NAME(components::CommonLookAtObject, "CommonLookAtObject");
ECS_LUA_NAME(components::CommonShakeEffect, "CommonShakeEffect");
ECS_LUA_NAME(components::ChainNode, "ChainNode");
ECS_LUA_NAME(components::UIPlayPanel, "UIPlayPanel");
