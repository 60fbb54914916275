#pragma once
// The platform bridges' part of the shell: rewarded-video ads (ADInterface), local notifications
// (NotificationSender), analytics (TalkingDataInterface, AppsFlyerInterface), the store
// (TapTapInterface), crash reports (BuglyInterface) and SMS verification (SMSInterface).
//
// PlatformModule ("platform") plugs them in:
//   RegisterPlatformComponents()  the component types
//   AddPlatformBindings(b)        the Lua classes (ADInterface, NotificationSender, the analytics,
//                                 store and SMS classes)
//   GameUtil.BuglySetUserId, GameUtil.BuglyReportException  the crash reports
//   InstallDesktopPlatformServices(dataFolder)  at run start, with the writable data folder
//                                 the desktop stand-ins: the ad outcome from the settings "ads.*",
//                                 the store's from "store.*" (login succeeds|cancelled|fails,
//                                 profile, reviewSucceeds); the files notifications.jsonl,
//                                 analytics.jsonl and crash.jsonl in the data folder
//   TalkingDataInterface::OnEnd() when play ends
#include <string>

#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"
#include "lua/module/shell_module.h"

class ADInterface;
class AppsFlyerInterface;
class NotificationSender;
class SMSInterface;
class TalkingDataInterface;
class TapTapInterface;
ECS_LUA_NAME(ADInterface, "ADInterface");
ECS_LUA_NAME(AppsFlyerInterface, "AppsFlyerInterface");
ECS_LUA_NAME(NotificationSender, "NotificationSender");
ECS_LUA_NAME(SMSInterface, "SMSInterface");
ECS_LUA_NAME(TalkingDataInterface, "TalkingDataInterface");
ECS_LUA_NAME(TapTapInterface, "TapTapInterface");

namespace platform_bindings {
lua::bind::BindingClass BindADInterface();
lua::bind::BindingClass BindAppsFlyerInterface();
lua::bind::BindingClass BindNotificationSender();
lua::bind::BindingClass BindSMSInterface();
lua::bind::BindingClass BindTalkingDataInterface();
lua::bind::BindingClass BindTapTapInterface();
}  // namespace platform_bindings

void RegisterPlatformComponents();
void AddPlatformBindings(Lua_Register& bindings);
void InstallDesktopPlatformServices(const std::string& dataFolder);

class PlatformModule final : public ShellModule {
public:
    std::string_view Name() const override { return "platform"; }
    void RegisterTypes() override { RegisterPlatformComponents(); }
    void RegisterBindings(Lua_Register& bindings) override { AddPlatformBindings(bindings); }
    void ProvideGameUtil(GameUtilTable& table) override;
    bool OnRunStart() override;
    void OnPlayEnd() override;
};
