#include "platform/lua/platform_module.h"

#include <filesystem>
#include <memory>

#include "engine/core/type_registry.h"
#include "lua/bind/bind.h"
#include "lua/state/lua_state.h"
#include "platform/ads/ad_interface.h"
#include "platform/notifications/notification_sender.h"
#include "platform/sdk/local_notifications.h"
#include "platform/sdk/rewarded_video_sdk.h"

namespace platform_bindings {

namespace {

// The Lua function as the ad's callback: called with one boolean while the state it was given in is
// the current one, else skipped.
ADInterface::Callback LuaRewardCallback(lua_State* L, LUACALLBACKFUNC func) {
    return [token = LuaStateToken(L), func](bool rewarded) {
        if (!LuaStateIsCurrent(token)) return;
        LuaState* state = wLua::L.get();
        if (!func.Push(state->L)) return;
        lua_pushboolean(state->L, rewarded ? 1 : 0);
        state->Call(1);
    };
}

}  // namespace

lua::bind::BindingClass BindADInterface() {
    using A = ADInterface;
    return lua::bind::ClassBuilder<A>("ADInterface", "Behaviour")
        .Static<[] { return A::GetInstance(); }>("GetInstance")
        .Method<&A::Init>("Init")
        .Method<&A::LoadReward>("LoadReward")
        .Method<&A::ShowReward>("ShowReward")
        .Method<[](A& a, lua_State* L, LUACALLBACKFUNC func) {
            // Anything but a function stores no callback.
            a.PlayAD(func ? LuaRewardCallback(L, std::move(func)) : A::Callback());
        }>("PlayAD")
        .Method<[](A& a, int code, std::string message) { a.OnError(code, message); }>("OnError")
        .Method<[](A& a) { a.OnRewardVideoAdLoad(nullptr); }>("OnRewardVideoAdLoad")
        .Method<[](A& a) { a.OnExpressRewardVideoAdLoad(nullptr); }>("OnExpressRewardVideoAdLoad")
        .Method<[](A& a) { a.OnRewardVideoCached(); }>("OnRewardVideoCached")
        .Method<[](A& a) { a.OnRewardVideoCached(nullptr); }>("OnRewardVideoCached")
        .Method<&A::OnAdShow>("OnAdShow")
        .Method<&A::OnAdVideoBarClick>("OnAdVideoBarClick")
        .Method<&A::OnAdClose>("OnAdClose")
        .Method<&A::OnVideoSkip>("OnVideoSkip")
        .Method<&A::OnVideoComplete>("OnVideoComplete")
        .Method<&A::OnVideoError>("OnVideoError")
        .Method<[](A& a, bool verified, int amount, std::string name, int type, float proposal) {
            a.OnRewardVerify(verified, amount, name, type, proposal);
        }>("OnRewardVerify")
        .Method<[](A& a, bool valid, int type, std::string extra) { a.OnRewardArrived(valid, type, extra); }>(
            "OnRewardArrived")
        .Build();
}

lua::bind::BindingClass BindNotificationSender() {
    using N = NotificationSender;
    return lua::bind::ClassBuilder<N>("NotificationSender", "Behaviour")
        .Static<[] { return N::GetInstance(); }>("GetInstance")
        .Method<&N::Init>("Init")
        .Method<[](N& n, std::string title, std::string message, std::string time, double badge) {
            n.SendNotification(title, message, time, N::BadgeFromNumber(badge));
        }>("SendNotification")
        .Method<&N::CancelAllNotifications>("CancelAllNotifications")
        .Build();
}

}  // namespace platform_bindings

void RegisterPlatformComponents() {
    engine::TypeRegistry::Register<ADInterface>("ADInterface")
        .Field("codeID", &ADInterface::codeID)
        .Field("userID", &ADInterface::userID);
    engine::TypeRegistry::Register<NotificationSender>("NotificationSender");
}

void RegisterPlatformBindings() {
    Lua_Register::Add(platform_bindings::BindADInterface());
    Lua_Register::Add(platform_bindings::BindNotificationSender());
}

void InstallDesktopPlatformServices(const std::string& dataFolder) {
    platform_sdk::SetRewardedVideoSdk(std::make_shared<platform_sdk::DesktopRewardedVideoSdk>(DesktopAdOutcomeFromSettings()));
    platform_sdk::SetLocalNotificationService(std::make_shared<platform_sdk::DesktopLocalNotifications>(
        (std::filesystem::path(dataFolder) / "notifications.jsonl").string()));
}
