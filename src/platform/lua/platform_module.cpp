/*
 * Connects the platform bridges to the engine, to Lua and to the desktop services.
 * RegisterPlatformComponents makes the behaviours known by type name, AddPlatformBindings hands
 * their Lua classes to the register, and PlatformModule adds the crash reporter functions to
 * GameUtil. When a run starts, the module installs the desktop SDK objects that the bridges then
 * reach through their getters, so a bridge call that needs a service must come after OnRunStart.
 */
#include "platform/lua/platform_module.h"

#include <filesystem>
#include <memory>

#include "engine/app/application.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "lua/bind/bind.h"
#include "lua/state/lua_state.h"
#include "platform/ads/ad_interface.h"
#include "platform/analytics/talking_data_interface.h"
#include "platform/crash/bugly_interface.h"
#include "lua/state/lua_callback.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/crash_reporter.h"
#include "platform/sdk/store_sdk.h"
#include "platform/store/tap_tap_interface.h"
#include "platform/notifications/notification_sender.h"
#include "platform/sdk/local_notifications.h"
#include "platform/sdk/rewarded_video_sdk.h"

namespace platform_bindings {

// Scripts can also call the SDK's listener methods. Those that take an ad object get nullptr from
// here, since no ad is read from Lua, so the C++ side has to accept null.
lua::bind::BindingClass BindADInterface() {
    using A = ADInterface;
    return lua::bind::ClassBuilder<A>("ADInterface", "Behaviour")
        .Static<[] { return A::GetInstance(); }>("GetInstance")
        .Method<&A::Init>("Init")
        .Method<&A::LoadReward>("LoadReward")
        .Method<&A::ShowReward>("ShowReward")
        .Method<[](A& a, lua_State* L, LUACALLBACKFUNC func) {
            // Anything but a function stores no callback.
            a.PlayAD(func ? lua::LuaCallback<bool>(L, std::move(func), &lua::PushBool) : A::Callback());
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

// The badge is taken as a double, the form of a Lua number, and BadgeFromNumber turns it into what
// SendNotification expects.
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

// The strings match each class's TypeName, so a rename has to change both. For ADInterface only
// codeID and userID are registered as fields; its other members are run-time state.
// TalkingDataInterface is absent because it is not a Behaviour.
void RegisterPlatformComponents() {
    engine::TypeRegistry::Register<ADInterface>("ADInterface")
        .Field("codeID", &ADInterface::codeID)
        .Field("userID", &ADInterface::userID);
    engine::TypeRegistry::Register<NotificationSender>("NotificationSender");
    engine::TypeRegistry::Register<AppsFlyerInterface>("AppsFlyerInterface");
    engine::TypeRegistry::Register<TapTapInterface>("TapTapInterface");
    engine::TypeRegistry::Register<BuglyInterface>("BuglyInterface");
    engine::TypeRegistry::Register<SMSInterface>("SMSInterface");
}

void AddPlatformBindings(Lua_Register& bindings) {
    using namespace platform_bindings;
    // A new bridge must be added to this list to reach the scripts. The functions need identical
    // signatures, as the loop deduces one pointer type for them all.
    for (auto* bind : {&BindADInterface, &BindAppsFlyerInterface, &BindNotificationSender, &BindSMSInterface,
                       &BindTalkingDataInterface, &BindTapTapInterface})
        bindings.Add(bind());
}

namespace {

// lua_tostring gives null for nil, a missing argument, a boolean or a table, and building a
// std::string from null is undefined, hence the test. Numbers arrive as their text.
std::string TextArg(lua_State* L, int i) {
    const char* s = lua_tostring(L, i);
    return s ? s : "";
}

int BuglySetUserId(lua_State* L) {
    const std::string userId = TextArg(L, 1);
    engine::Log::Info("Bugly 设置用户信息: " + userId);
    BuglyInterface::SetUserId(userId);
    return 0;
}

int BuglyReportException(lua_State* L) {
    // Missing arguments become empty texts, so a script may report with a name alone. The 0
    // returned below tells Lua that there are no results.
    BuglyInterface::ReportException(TextArg(L, 1), TextArg(L, 2), TextArg(L, 3));
    return 0;
}

}  // namespace

// These go into the GameUtil table as free functions, since BuglyInterface gets no Lua class of
// its own in AddPlatformBindings.
void PlatformModule::ProvideGameUtil(GameUtilTable& table) {
    table.Provide("BuglySetUserId", &lua::bind::Guarded<&BuglySetUserId>);
    table.Provide("BuglyReportException", &lua::bind::Guarded<&BuglyReportException>);
}

bool PlatformModule::OnRunStart() {
    // Builds new service objects on each run start, so the outcome settings are read again for
    // every run.
    InstallDesktopPlatformServices(engine::Application::persistentDataPath());
    return true;
}

// OnEnd has an empty body, so Initialized and any pending properties outlive the end of play.
void PlatformModule::OnPlayEnd() { TalkingDataInterface::OnEnd(); }

namespace {

platform_sdk::DesktopStoreOutcome DesktopStoreOutcomeFromSettings() {
    platform_sdk::DesktopStoreOutcome outcome;
    const std::string login = engine::Settings::GetString("store.login", "succeeds");
    // A name that is not recognised is only logged and does not stop the installation; the
    // remaining settings are still read.
    if (!platform_sdk::DesktopStoreOutcome::LoginFromName(login, &outcome.login))
        engine::Log::Warning("store.login: unknown outcome \"" + login + "\" (succeeds, cancelled, fails); logging in");
    // The struct's own profile serves as the default, so leaving the setting out keeps it.
    outcome.profile = engine::Settings::GetString("store.profile", outcome.profile);
    outcome.reviewSucceeds = engine::Settings::GetBool("store.reviewSucceeds", true);
    return outcome;
}

}  // namespace

// Replaces all five services. Notifications, analytics and crash reports each get their own file
// in dataFolder, so a folder "save" gives "save/analytics.jsonl" and so on; ads and the store take
// their simulated outcomes from the settings instead. Code that fetched a service earlier and kept
// it would go on using the old object.
void InstallDesktopPlatformServices(const std::string& dataFolder) {
    const std::filesystem::path data(dataFolder);
    platform_sdk::SetRewardedVideoSdk(std::make_shared<platform_sdk::DesktopRewardedVideoSdk>(DesktopAdOutcomeFromSettings()));
    platform_sdk::SetLocalNotificationService(
        std::make_shared<platform_sdk::DesktopLocalNotifications>((data / "notifications.jsonl").string()));
    platform_sdk::SetAnalyticsSdk(std::make_shared<platform_sdk::DesktopAnalytics>((data / "analytics.jsonl").string()));
    platform_sdk::SetCrashReporter(std::make_shared<platform_sdk::DesktopCrashReporter>((data / "crash.jsonl").string()));
    platform_sdk::SetStoreSdk(std::make_shared<platform_sdk::DesktopStore>(DesktopStoreOutcomeFromSettings()));
}
