#pragma once
// UI event dispatch to Lua as a shell module ("gui"): the component types GUIMsgHandler,
// GUIEventListener, CommonClickEvent, AnimationEndEvent, CommonAnimationEvent, UIPlayEvent and
// PointerClickListener, and the Lua classes GUIMsgHandler (SetMsgTable, Touch, OnLocalization),
// GUIEventListener and AnimationEndEvent.
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

class GUIMsgHandler;
class GUIEventListener;
class AnimationEndEvent;
ECS_LUA_NAME(GUIMsgHandler, "GUIMsgHandler");
ECS_LUA_NAME(GUIEventListener, "GUIEventListener");
ECS_LUA_NAME(AnimationEndEvent, "AnimationEndEvent");

void RegisterGuiComponents();
lua::bind::BindingClass BindGUIMsgHandler();
lua::bind::BindingClass BindGUIEventListener();
lua::bind::BindingClass BindAnimationEndEvent();

class GuiModule final : public ShellModule {
public:
    std::string_view Name() const override { return "gui"; }
    void RegisterTypes() override { RegisterGuiComponents(); }
    void RegisterBindings(Lua_Register& bindings) override {
        bindings.Add(BindAnimationEndEvent());
        bindings.Add(BindGUIEventListener());
        bindings.Add(BindGUIMsgHandler());
    }
};
