#pragma once
// The paged-view module ("paged"): PageScrollView, PageMove, ScrollRectSetPosition,
// ScrollRectTransfer and SimpleCenterLayout with their scene fields, and their Lua classes.
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

namespace components {
class PageScrollView;
class PageMove;
class ScrollRectTransfer;
class SimpleCenterLayout;

void RegisterPagedComponents();
void AddPagedBindings(Lua_Register& bindings);

class PagedModule final : public ShellModule {
public:
    std::string_view Name() const override { return "paged"; }
    void RegisterTypes() override { RegisterPagedComponents(); }
    void RegisterBindings(Lua_Register& bindings) override { AddPagedBindings(bindings); }
};
}  // namespace components

ECS_LUA_NAME(components::PageScrollView, "PageScrollView");
ECS_LUA_NAME(components::PageMove, "PageMove");
ECS_LUA_NAME(components::ScrollRectTransfer, "ScrollRectTransfer");
ECS_LUA_NAME(components::SimpleCenterLayout, "SimpleCenterLayout");
