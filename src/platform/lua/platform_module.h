#pragma once
// The platform bridges' part of the shell: rewarded-video ads (ADInterface), local notifications
// (NotificationSender), analytics (TalkingDataInterface, AppsFlyerInterface), the store
// (TapTapInterface), crash reports (BuglyInterface) and SMS verification (SMSInterface).
//
//   RegisterPlatformComponents()  the component types
//   RegisterPlatformBindings()    the Lua classes ADInterface and NotificationSender
//   InstallDesktopPlatformServices(dataFolder)
//                                 the desktop stand-ins: the ad outcome from the settings "ads.*",
//                                 the store's from "store.*" (login succeeds|cancelled|fails,
//                                 profile, reviewSucceeds); the files notifications.jsonl,
//                                 analytics.jsonl and crash.jsonl in the data folder
#include <string>

#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"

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
void RegisterPlatformBindings();
void InstallDesktopPlatformServices(const std::string& dataFolder);
