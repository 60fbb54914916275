// Analytics, store, crash-report and SMS bridges as the scripts and the shell use them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "log_capture.h"
#include "platform/analytics/talking_data_interface.h"
#include "platform/crash/bugly_interface.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/crash_reporter.h"
#include "platform/sdk/store_sdk.h"
#include "platform/store/tap_tap_interface.h"
#include "platform_fixture.h"
#include "temp_dir.h"

using testing_support::LogCapture;

namespace {

// Puts recording fakes in place of the analytics and crash SDKs, so a test runs a script and then
// reads which calls came through, in order. The bridge's own state is static, so it is reset
// before and after each test.
class AnalyticsLua : public platformtest::PlatformLuaTest {
protected:
    void SetUp() override {
        PlatformLuaTest::SetUp();
        // A start made by an earlier test would otherwise still count, and the checks on what
        // happens before OnStart would mean nothing.
        TalkingDataInterface::Reset();
        analytics = std::make_shared<platform_sdk::FakeAnalytics>();
        crash = std::make_shared<platform_sdk::FakeCrashReporter>();
        platform_sdk::SetAnalyticsSdk(analytics);
        platform_sdk::SetCrashReporter(crash);
    }
    void TearDown() override {
        TalkingDataInterface::Reset();
        // One test switches this off. Restoring it here also covers a test that an ASSERT ends
        // early.
        ECGlobal::IsEnabledBugly = true;
        platform_sdk::SetAnalyticsSdk(nullptr);
        platform_sdk::SetCrashReporter(nullptr);
        PlatformLuaTest::TearDown();
    }
    // Joins the track calls into one string, each as the event name, its compact JSON and a
    // semicolon, so a single comparison covers events, values and key order. An event without
    // properties gives "empty{};".
    std::string Tracks() {
        std::string out;
        for (const auto& r : analytics->Calls("track")) out += r["event"].get<std::string>() + r["properties"].dump() + ";";
        return out;
    }
    std::shared_ptr<platform_sdk::FakeAnalytics> analytics;
    std::shared_ptr<platform_sdk::FakeCrashReporter> crash;
};

TEST_F(AnalyticsLua, EventsCarryPushedPropertiesAndFlatPairs) {
    LogCapture log;
    // Before OnStart everything is dropped, pushes included.
    ASSERT_EQ(Run("TalkingDataInterface.PushList('early', {'x'}) TalkingDataInterface.OnEvent('e0', {})"), "");
    EXPECT_TRUE(analytics->records.empty());

    ASSERT_EQ(Run("TalkingDataInterface.OnStart() TalkingDataInterface.OnStart()"), "");
    EXPECT_TRUE(log.Contains("统计SDK初始化=True"));
    // The count is taken after two starts: the second must not repeat the sequence of the first.
    ASSERT_EQ(analytics->records.size(), 3u);
    EXPECT_EQ(analytics->records[1].dump(), R"({"call":"super_properties","properties":{"channel":"Mainland"}})");

    // Pushed values wait for the next OnEvent, which writes them ahead of its own pairs. For a
    // repeated key the first value stays: "lost" and "dog" disappear, and so does "dup", since
    // "items" was pushed already. A key without a value, such as "n" or "odd", is left out.
    // "empty" has no properties because "buy" used up the pushes.
    ASSERT_EQ(Run(R"LUA(
        local T = TalkingDataInterface
        T.PushList("items", {"sword", 3})
        T.PushList("items", {"lost"})
        T.PushObject("pet", {"name", "cat", "age", 2, "name", "dog"})
        T.PushObjectList("bag", {{"id", 1}, {"id", 2, "n"}})
        T.OnEvent("buy", {"gold", 1000000000000000, "items", "dup", "odd"})
        T.OnEvent("empty", {})
    )LUA"),
              "");
    // Numbers arrive as text. The 16-digit amount must keep its digits; a %.14g format would turn
    // it into 1e+15.
    EXPECT_EQ(Tracks(),
              R"(buy{"items":["sword","3"],"pet":{"name":"cat","age":"2"},"bag":[{"id":"1"},{"id":"2"}],"gold":"1000000000000000"};empty{};)");
    EXPECT_TRUE(log.Contains("事件中有重复的key  eventID=buy  key=items"));
    // The count is of list elements, not pairs: gold, its amount, items, dup and odd make 5.
    EXPECT_TRUE(log.Contains("事件中key的数量不是双数  eventID=buy  count=5"));

    // Called straight from C++. The status comes first, then the pairs, and the bridge adds
    // "build" itself at the end.
    TalkingDataInterface::Startup("检查网络状态", {"Vimbra_Network", "ReachableViaLocalAreaNetwork"});
    EXPECT_EQ(analytics->Calls("track").back().dump(),
              R"({"call":"track","event":"startup","properties":{"status":"检查网络状态","Vimbra_Network":"ReachableViaLocalAreaNetwork","build":"3"}})");
}

TEST_F(AnalyticsLua, LoginSetsTheCrashUserOnlyWhenCrashReportsAreOn) {
    TalkingDataInterface::OnStart();
    // Started by hand, as no BuglyInterface component runs in this test.
    crash->Init("app");
    ASSERT_EQ(Run("TalkingDataInterface.OnLogin('u1', 1700000000000)"), "");
    // The time has to stay a JSON integer. It does not fit in 32 bits, and a quoted or exponent
    // form would fail the match.
    EXPECT_EQ(analytics->Calls("user_set_once").back()["properties"].dump(), R"({"first_login_time":1700000000000})");
    EXPECT_EQ(analytics->Calls("login").back()["account_id"], "u1");
    EXPECT_EQ(analytics->Calls("track").back()["event"], "login");
    ASSERT_EQ(crash->records.back()["call"], "set_user_id");
    ECGlobal::IsEnabledBugly = false;
    // Taken after the switch is off, so the next login can be shown to add nothing to the crash
    // records.
    const size_t before = crash->records.size();
    ASSERT_EQ(Run("TalkingDataInterface.OnLogin('u2', 1) TalkingDataInterface.SetPropertiesDic('', {'a', 1})"), "");
    EXPECT_EQ(crash->records.size(), before);
    // Amounts and counts stay numbers here, unlike the pairs of OnEvent. The recharge must still
    // be the last tracked event afterwards, so SendEvent may not add a track record.
    ASSERT_EQ(Run("TalkingDataInterface.OnRecharge('o1', 'CNY', 6, 7, 1) AppsFlyerInterface.SendEvent('x', {'a'})"), "");
    EXPECT_EQ(analytics->Calls("track").back()["properties"].dump(),
              R"({"orderID":"o1","currencyType":"CNY","currencyAmount":6,"itemID":7,"itemCount":1})");
}

TEST(AnalyticsPlatform, OnlyAndroidAndIosStartTheSdk) {
    // The harness sets the platform, so it has to exist before OnStart is called.
    testing_support::PlayerHarness h({60, {}, engine::RuntimePlatform::WindowsPlayer});
    TalkingDataInterface::Reset();
    LogCapture log;
    TalkingDataInterface::OnStart();
    EXPECT_TRUE(log.Contains("统计SDK初始化=False"));
    EXPECT_FALSE(TalkingDataInterface::Initialized);
}

TEST(CrashReporter, CallsBeforeStartAreRecordedAsDroppedAndOneBehaviourStarts) {
    testing_support::PlayerHarness h;
    auto crash = std::make_shared<platform_sdk::FakeCrashReporter>();
    platform_sdk::SetCrashReporter(crash);
    // The flag is static and is cleared at both ends of the test, so that no start leaks in from
    // another test or out to a later one.
    BuglyInterface::IsInitialized = false;
    BuglyInterface::SetUserId("early");
    ASSERT_EQ(crash->records.size(), 1u);
    EXPECT_TRUE(crash->records[0].value("dropped", false));
    ECGlobal::BuglyAppId = "0123456789";
    // Both components exist before the frame runs and share the one static flag; together they may
    // produce a single init record.
    auto a = engine::GameObject::Create("A")->AddComponent<BuglyInterface>();
    auto b = engine::GameObject::Create("B")->AddComponent<BuglyInterface>();
    h.Frame();
    ASSERT_TRUE(a && b);
    int inits = 0;
    for (const auto& r : crash->records) inits += r["call"] == "init";
    EXPECT_EQ(inits, 1);
    BuglyInterface::ReportException("E", "boom", "stack");
    // value() falls back to false when the key is absent, so an accepted record need not carry
    // "dropped" at all.
    EXPECT_FALSE(crash->records.back().value("dropped", false));
    platform_sdk::SetCrashReporter(nullptr);
    BuglyInterface::IsInitialized = false;
}

// Installs a fake store that keeps the callback of each request, so the test itself decides when
// and how the store answers.
class StoreLua : public platformtest::PlatformLuaTest {
protected:
    void SetUp() override {
        PlatformLuaTest::SetUp();
        store = std::make_shared<platform_sdk::FakeStore>();
        platform_sdk::SetStoreSdk(store);
        // The instance is held in two places, and both are cleared. An instance left from another
        // test could still hold a token, and Login would then skip the login page.
        TapTapInterface::m_instance = nullptr;
        engine::SetSingletonInstance<TapTapInterface>(nullptr);
        ASSERT_EQ(Run("got = {} tap = TapTapInterface.GetInstance()"), "");
    }
    void TearDown() override {
        platform_sdk::SetStoreSdk(nullptr);
        TapTapInterface::m_instance = nullptr;
        engine::SetSingletonInstance<TapTapInterface>(nullptr);
        PlatformLuaTest::TearDown();
    }
    std::shared_ptr<platform_sdk::FakeStore> store;
};

TEST_F(StoreLua, LoginThenProfileAndLogoutClearsTheToken) {
    LogCapture log;
    ASSERT_EQ(Run("tap:Login(function(p) got[#got + 1] = p end)"), "");
    ASSERT_EQ(store->logins.size(), 1u);  // initialized lazily, then the login page
    // Answering the login by hand is what sets off the profile request checked next.
    store->logins[0](true, R"({"access_token":"secret-token"})", {});
    ASSERT_EQ(store->profiles.size(), 1u);
    store->profiles[0](true, R"({"name":"P"})", {});
    store->profiles[0](true, R"({"name":"P"})", {});  // a doubled answer of an ended sequence
    // The leading 1 is the number of callbacks so far; had the doubled answer got through, the
    // text would begin with 2.
    EXPECT_EQ(Eval("#got .. got[1]"), R"(1{"name":"P"})");

    ASSERT_EQ(Run("tap:Login(function(p) got[#got + 1] = p end)"), "");
    EXPECT_EQ(store->logins.size(), 1u);  // the token is held: profile only
    EXPECT_EQ(store->profiles.size(), 2u);

    ASSERT_EQ(Run("tap:Logout() tap:Login(function(p) got[#got + 1] = p end)"), "");
    EXPECT_EQ(store->logins.size(), 2u);  // logged out: the login page again
    // A cancelled login is logged with its code and message, and the script's callback is not
    // called, so the count stays at 1.
    store->logins[1](false, {}, {platform_sdk::StoreSdk::kLoginCancelled, "cancel"});
    EXPECT_TRUE(log.Contains("encounter exception:80002 message:cancel"));
    EXPECT_TRUE(log.Contains("登录取消"));
    EXPECT_EQ(Eval("#got"), "1");
    // The capture has been open since before the first login, so this covers the whole token
    // exchange.
    EXPECT_FALSE(log.Contains("secret-token"));

    ASSERT_EQ(Run("tap:OpenReviewInTapTap()"), "");
    store->reviews.at(0)(false);
    EXPECT_TRUE(log.Contains("打开游戏评论区失败"));
}

TEST_F(StoreLua, DesktopStandInAnswersOnALaterFrame) {
    // tap was already created in SetUp, so this works only because the bridge uses the store that
    // is set at the time of the call.
    platform_sdk::SetStoreSdk(std::make_shared<platform_sdk::DesktopStore>());
    ASSERT_EQ(Run("tap:Login(function(p) got[#got + 1] = p end)"), "");
    EXPECT_EQ(Eval("#got"), "0");  // never inside the call
    // A login takes two requests, the login and then the profile, so the answer may need more than
    // one frame.
    h.Frames(3);
    EXPECT_EQ(Eval("got[1]"), R"({"name":"Desktop Player","openid":"desktop-openid"})");
}

TEST_F(StoreLua, SmsErrorsReachTheErrorCallback) {
    LogCapture log;
    // The first onError comes before a callback is set: it must not raise an error, nor be
    // delivered later. A nil message reaches the callback as an empty string, giving "5|"; a real
    // nil would make the .. operator fail. onComplete is logged and does not go to the error
    // callback.
    ASSERT_EQ(Run(R"LUA(
        sms = SMSInterface.GetInstance()
        sms:onError(3, nil)
        sms:SetErrorCallback(function(a, r) got[#got + 1] = a .. "|" .. r end)
        sms:onError(5, nil)
        sms:onError(6, "bad code")
        sms:onComplete(1, "ok")
    )LUA"),
              "");
    EXPECT_EQ(Eval("table.concat(got, ',')"), "5|,6|bad code");
    EXPECT_TRUE(log.Contains("onError : 6  bad code"));
    EXPECT_TRUE(log.Contains("onComplete  1  ok"));
}

TEST(DesktopRecords, JsonLinesRedactSecrets) {
    testing_support::TempDir dir;
    const std::string file = (dir / "analytics.jsonl").string();
    platform_sdk::DesktopAnalytics a(file);
    // Redaction goes by key and reaches into nested objects: "api_key" is masked while "ok" beside
    // it keeps its value.
    a.Track("pay", {{"token", "abc"}, {"nested", {{"api_key", "k"}, {"ok", "1"}}}});
    a.Login("u");
    // The object that writes the file is still alive here, so each call must have reached the file
    // by the time it returns.
    EXPECT_EQ(testing_support::TempDir::Read(file),
              R"({"call":"track","event":"pay","properties":{"token":"***","nested":{"api_key":"***","ok":"1"}}})"
              "\n"
              R"({"call":"login","account_id":"u"})"
              "\n");
}

}  // namespace
