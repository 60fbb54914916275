#pragma once
// The localized label components as a shell module ("localization-ui"): the component types
// QZUILanguage and QZUISetFont, and the Lua class QZUILanguage (isNeed, zh_cnKey, zh_cnFontSize,
// isAdjust, OnLocalization).
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

class QZUILanguage;
ECS_LUA_NAME(QZUILanguage, "QZUILanguage");

void RegisterLocalizationUiComponents();
lua::bind::BindingClass BindQZUILanguage();

class LocalizationUiModule final : public ShellModule {
public:
    std::string_view Name() const override { return "localization-ui"; }
    void RegisterTypes() override { RegisterLocalizationUiComponents(); }
    void RegisterBindings(Lua_Register& bindings) override { bindings.Add(BindQZUILanguage()); }
};
