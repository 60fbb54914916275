#pragma once
// The story-text module ("story"): TextTypewriter and CommonStoryText with their scene fields and
// Lua classes. PlayWithCallback takes a Lua function (a registry reference made per call and
// released once called or replaced); Play and playAni take a reference number the script made.
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

namespace components {
class TextTypewriter;
class CommonStoryText;

void RegisterStoryComponents();
void AddStoryBindings(Lua_Register& bindings);

class StoryModule final : public ShellModule {
public:
    std::string_view Name() const override { return "story"; }
    void RegisterTypes() override { RegisterStoryComponents(); }
    void RegisterBindings(Lua_Register& bindings) override { AddStoryBindings(bindings); }
};
}  // namespace components

ECS_LUA_NAME(components::TextTypewriter, "TextTypewriter");
ECS_LUA_NAME(components::CommonStoryText, "CommonStoryText");
