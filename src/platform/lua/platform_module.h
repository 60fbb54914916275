#pragma once
// The platform bridges' part of the shell: the rewarded-video ads (ADInterface) and the local
// notifications (NotificationSender).
//
//   RegisterPlatformComponents()  the component types
//   RegisterPlatformBindings()    the Lua classes ADInterface and NotificationSender
//   InstallDesktopPlatformServices(dataFolder)
//                                 the desktop stand-ins: the ad outcome from the settings "ads.*",
//                                 the notification list <dataFolder>/notifications.jsonl
#include <string>

#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"

class ADInterface;
class NotificationSender;
ECS_LUA_NAME(ADInterface, "ADInterface");
ECS_LUA_NAME(NotificationSender, "NotificationSender");

namespace platform_bindings {
lua::bind::BindingClass BindADInterface();
lua::bind::BindingClass BindNotificationSender();
}  // namespace platform_bindings

void RegisterPlatformComponents();
void RegisterPlatformBindings();
void InstallDesktopPlatformServices(const std::string& dataFolder);
