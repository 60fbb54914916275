// GameUtil through real scripts.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "../bind/lua_fixture.h"
#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/prefs/player_prefs.h"
#include "engine/loop/player.h"
#include "engine/module/module.h"
#include "lua/bind/bind.h"
#include "lua/gameutil/game_lua_interface.h"
#include "services/lua/services_module.h"
#include "services/timer/ec_timer_manager.h"
#include "temp_dir.h"

namespace {

// Exercises the GameUtil table through Lua scripts, with small modules supplying some of its
// functions. The fixture starts a module list, which collects the supplied functions, and then
// registers the bindings and the table in the open Lua state. A supplied function takes effect in
// scripts only after both a module start and a registration. Results come back through Eval, while
// reported exceptions and engine settings are checked on the C++ side.
struct Reported {
    std::string name, message, stack;
};

// The supplied functions are lambdas without captures, passed as template arguments, so they reach
// the running test's list through this pointer. It is valid only between AddBindings and TearDown.
std::vector<Reported>* g_reports = nullptr;
// The fixture does not reset this pointer, so a test that sets it must put it back to null.
const char* g_appUpdateInfo = nullptr;  // null: GetAppUpdateInfo throws

// Stands in for the subsystems that supply GameUtil functions.
class ProvidingModule final : public ShellModule {
public:
    std::string_view Name() const override { return "providing"; }
    void ProvideGameUtil(GameUtilTable& table) override {
        table.Provide("BuglyReportException", &lua::bind::detail::StaticThunk<[](std::string n, std::string m, std::string s) {
            g_reports->push_back({n, m, s});
        }>);
        // While capture is off, the functions below stay unsupplied, which lets a test see how
        // GameUtil answers for them.
        if (!capture) return;
        table.Provide("Capture", [](lua_State* L) {
            lua_pushstring(L, "captured");
            return 1;
        });
        table.Provide("GetAppUpdateInfo", &lua::bind::detail::StaticThunk<[]() -> std::string {
            if (g_appUpdateInfo == nullptr) throw std::runtime_error("config not loaded");
            return g_appUpdateInfo;
        }>);
    }
    bool capture = false;
};

class MisspellingModule final : public ShellModule {
public:
    std::string_view Name() const override { return "misspelling"; }
    // One unknown name is enough to make the start of the module list fail.
    void ProvideGameUtil(GameUtilTable& table) override { table.Provide("AsyncLaod", [](lua_State*) { return 0; }); }
};

class GameUtilTest : public bindtest::LuaTest {
protected:
    // The order matters: the report list must exist before a script can report, the modules must
    // have started before the host registers what they supply, and all of this comes before the
    // base SetUp applies the register to the state.
    void AddBindings() override {
        g_reports = &reports;
        modules.Install(player);
        ASSERT_TRUE(modules.Start());
        host.RegisterBindings(bindings);
        host.OnLuaStart(L);
        // Preferences live in the test's temporary directory, so stored keys neither come from nor
        // reach other runs.
        engine::PlayerPrefs::Load((dir / "prefs.json").string());
    }
    // Timers hold Lua functions, so they are cleared while the state is still open. The scene goes
    // last, after the Lua side has let go of its objects.
    void TearDown() override {
        modules.End();
        g_reports = nullptr;
        if (auto* m = ECTimerManager::Instance()) m->Clear();
        LuaTest::TearDown();
        engine::World::Clear();
    }
    testing_support::TempDir dir;
    std::vector<Reported> reports;
    engine::Player player;
    engine::ModuleList modules;
    // The references are initialised by adding to the list, so modules must stay declared above
    // them.
    LuaHostModule& host = modules.Add<LuaHostModule>();
    services::ServicesModule& timers = modules.Add<services::ServicesModule>();  // the timer manager type
    ProvidingModule& providing = modules.Add<ProvidingModule>();
    engine::ActiveModules active{modules};
};

TEST_F(GameUtilTest, RegistersTheNinetySixNamesInOrder) {
    const auto& names = GameLuaInterface::Names();
    ASSERT_EQ(names.size(), 96u);
    // A set drops duplicates, so an equal size proves that the names are distinct.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 96u);
    EXPECT_EQ(names.front(), "StringToBase64");
    EXPECT_EQ(names[55], "AddGlobalTimer");
    EXPECT_EQ(names.back(), "SetIsiPhoneX");
    // The table holds all the names even while many functions are not supplied; those entries
    // raise an error when called.
    EXPECT_EQ(Eval("(function() local n = 0 for k, v in pairs(GameUtil) do n = n + 1 end return n end)()"), "96");
    // Functions of subsystems not connected yet say so; a module supplies one from ProvideGameUtil.
    EXPECT_TRUE(FailsWith("GameUtil.AsyncLoad('ab', 'x', function() end)", "GameUtil.AsyncLoad: not available yet"));
    EXPECT_TRUE(FailsWith("GameUtil.GetAppUpdateInfo()", "GameUtil.GetAppUpdateInfo: not available yet"));
    // Changing the flag alone does nothing: Start collects the functions again, and Register then
    // puts them into the Lua table in place of the old entries.
    providing.capture = true;
    ASSERT_TRUE(modules.Start());
    GameLuaInterface::Register(L);
    EXPECT_EQ(Eval("GameUtil.Capture()"), "captured");
    g_appUpdateInfo = "{\"v\":\"1\"}";
    EXPECT_EQ(Eval("GameUtil.GetAppUpdateInfo()"), "{\"v\":\"1\"}");
    // a host exception inside a function is a Lua error with its text and a traceback
    g_appUpdateInfo = nullptr;
    EXPECT_TRUE(FailsWith("GameUtil.GetAppUpdateInfo()", "config not loaded"));
}

TEST_F(GameUtilTest, AMisspeltNameFailsTheRunStartAndNamesTheModule) {
    modules.Add<MisspellingModule>();
    std::string failed;
    EXPECT_FALSE(modules.Start(&failed));
    // The failure is charged to the host module that collects the functions; the module with the
    // wrong name appears only in the logged message.
    EXPECT_EQ(failed, "lua");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "GameUtil: module \"misspelling\" provides GameUtil.AsyncLaod, which is not a GameUtil function");
    // nothing of the failed start is taken
    GameLuaInterface::Register(L);
    // A function that is not supplied is present and raises an error, so a script cannot detect it
    // by comparing with nil.
    EXPECT_EQ(Eval("GameUtil.Capture ~= nil"), "true");
    EXPECT_TRUE(FailsWith("GameUtil.Capture()", "GameUtil.Capture: not available yet"));
}

TEST_F(GameUtilTest, Base64BothWays) {
    EXPECT_EQ(Eval("GameUtil.StringToBase64('abc')"), "YWJj");
    // Two bytes fill only three of the four characters, so one padding sign follows.
    EXPECT_EQ(Eval("GameUtil.StringToBase64('ab')"), "YWI=");
    EXPECT_EQ(Eval("GameUtil.StringToBase64('')"), "");
    EXPECT_EQ(Eval("GameUtil.Base64ToString('YWJj')"), "abc");
    EXPECT_EQ(Eval("GameUtil.Base64ToString(GameUtil.StringToBase64('你好, world'))"), "你好, world");
    EXPECT_TRUE(reports.empty());
    // Bad input does not raise a Lua error here: the message comes back as the ordinary result
    // behind a fixed prefix, and the same failure is reported once.
    EXPECT_EQ(Eval("GameUtil.Base64ToString(nil)"), "KelvornBase64ToString is not a string");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "Base64ToString");
    EXPECT_EQ(reports[0].message, "Base64ToString is not a string");
    const std::string bad = Eval("GameUtil.Base64ToString('YW*j')");
    // rfind with start position 0 tests whether the text begins with the prefix.
    EXPECT_EQ(bad.rfind("KelvornThe input is not a valid Base-64 string", 0), 0u) << bad;
    // Three characters are not a multiple of four, which is a different error from a character
    // outside the alphabet.
    EXPECT_EQ(Eval("GameUtil.Base64ToString('YWJ')"), "KelvornInvalid length for a Base-64 char array or string.");
    // One report each for nil, the bad character and the bad length; the successful calls added
    // none.
    EXPECT_EQ(reports.size(), 3u);
    // Decoded bytes that are not UTF-8 become U+FFFD, never an error.
    EXPECT_EQ(Eval("GameUtil.Base64ToString('/w==')"), "\xEF\xBF\xBD");
}

TEST_F(GameUtilTest, HashesGuidsXorAndEscaping) {
    EXPECT_EQ(Eval("GameUtil.GetMD5('')"), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Eval("GameUtil.GetMD5('abc')"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Eval("GameUtil.GetXOR('k', '')"), "");
    // Applying the same key twice restores the text. The key repeats over bytes, so characters of
    // several bytes survive as well.
    EXPECT_EQ(Eval("GameUtil.GetXOR('key', GameUtil.GetXOR('key', '数据 data'))"), "数据 data");
    // Equal bytes give a zero byte. Comparing inside Lua keeps that byte from having to pass
    // through the text result.
    EXPECT_EQ(Eval("GameUtil.GetXOR('a', 'a') == '\\0'"), "true");
    EXPECT_TRUE(FailsWith("GameUtil.GetXOR('', 'data')", "GetXOR: the key is empty"));
    const std::string guid = Eval("GameUtil.NewGUID()");
    EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << guid;
    EXPECT_NE(guid, Eval("GameUtil.NewGUID()"));
    // A space becomes a plus sign, other bytes become upper-case hex of their UTF-8 form, and the
    // hyphen, underscore and dot stay.
    EXPECT_EQ(Eval("GameUtil.EscapeURL('a b&c/é-_.')"), "a+b%26c%2F%C3%A9-_.");
}

TEST_F(GameUtilTest, PreferenceStrings) {
    EXPECT_EQ(Eval("GameUtil.GetPlayerPerfsString('never stored')"), "");
    // A number is accepted as a key and stored under its text, here "5"; the table, nil and
    // boolean below are refused.
    ASSERT_EQ(Run("GameUtil.SetPlayerPerfsString(5, 'five')"), "");
    EXPECT_EQ(Eval("GameUtil.GetPlayerPerfsString('5')"), "five");
    EXPECT_EQ(engine::PlayerPrefs::GetString("5"), "five");
    // saved at once
    engine::PlayerPrefs::Load((dir / "prefs.json").string());
    EXPECT_EQ(engine::PlayerPrefs::GetString("5"), "five");
    for (const char* call : {"GameUtil.SetPlayerPerfsString({}, 'x')", "GameUtil.GetPlayerPerfsString(nil)",
                             "GameUtil.GetPlayerPerfsString(true)"}) {
        EXPECT_TRUE(FailsWith(call, "PlayerPerfsString: param 1 must be string"));
    }
    // the device identifier is kept in the preferences
    engine::SystemInfo::SetDeviceUniqueIdentifier("device-A");
    EXPECT_EQ(Eval("GameUtil.LuaGetDeviceUniqueIdentifier()"), "device-A");
    engine::SystemInfo::SetDeviceUniqueIdentifier("device-B");
    // The first call stored device-A, and the stored value wins over the changed device.
    EXPECT_EQ(Eval("GameUtil.LuaGetDeviceUniqueIdentifier()"), "device-A");
    engine::SystemInfo::Reset();
}

TEST_F(GameUtilTest, PastDaysAroundLocalMidnightInANamedZone) {
    // 2021-03-05 10:00 in Shanghai (+08:00); the next local midnight is 1614960000.
    struct Case { const char* now; const char* days; };
    // The starting day counts as 1 and each local midnight adds one: 1614959999 is still day 1 and
    // the next second is day 2. The last case lies three full days after that midnight, so 2 + 3 =
    // 5.
    for (const Case& c : {Case{"1614909600", "1"}, {"1614959999", "1"}, {"1614960000", "2"},
                          {"1615046399", "2"}, {"1615046400", "3"}, {"1615219200", "5"}}) {
        EXPECT_EQ(Eval(std::string("GameUtil.ConvertTimestampToPastDays(1614909600, ") + c.now + ", 'Asia/Shanghai')"),
                  c.days) << c.now;
    }
    // the same instants in UTC fall on other days
    EXPECT_EQ(Eval("GameUtil.ConvertTimestampToPastDays(1614909600, 1614960000, 'UTC')"), "1");
    // Midnight in UTC comes 8 hours, or 28800 seconds, after the one in Shanghai: 1614960000 +
    // 28800 = 1614988800.
    EXPECT_EQ(Eval("GameUtil.ConvertTimestampToPastDays(1614909600, 1614988800, 'UTC')"), "2");
    EXPECT_TRUE(FailsWith("GameUtil.ConvertTimestampToPastDays(0, 0, 'Nowhere/City')", "unknown time zone"));
    // numbers that are no times are errors; a count beyond 32 bits saturates
    for (const char* bad : {"0/0", "1/0", "1e300"})
        EXPECT_TRUE(FailsWith(std::string("GameUtil.ConvertTimestampToPastDays(0, ") + bad + ", 'UTC')",
                              "ConvertTimestampToPastDays: not a time in seconds")) << bad;
    // 1e15 seconds are about 1.16e10 days, beyond the 32-bit maximum, so the count stops there
    // instead of wrapping; the reversed order stops at the minimum.
    EXPECT_EQ(Eval("GameUtil.ConvertTimestampToPastDays(0, 1e15, 'UTC')"), "2147483647");
    EXPECT_EQ(Eval("GameUtil.ConvertTimestampToPastDays(1e15, 0, 'UTC')"), "-2147483648");
}

TEST_F(GameUtilTest, TimersShareOneSequence) {
    // The callbacks add 1, 10 and 100, so the digits of the sum tell which ones ran. Timer c is
    // removed before the first update.
    ASSERT_EQ(Run(R"(
        fired = 0
        a = GameUtil.AddGlobalTimer(0, true, function() fired = fired + 1 end)
        b = GameUtil.AddGlobalLateTimer(0, true, function() fired = fired + 10 end)
        c = GameUtil.AddGlobalTimer(0, true, function() fired = fired + 100 end)
        GameUtil.RemoveGlobalTimer(c)
    )"), "");
    EXPECT_EQ(Eval("b - a"), "1");
    EXPECT_EQ(Eval("c - b"), "1");
    ECTimerManager::Instance()->Update();
    // One update runs both the normal and the late timer, and the removed one would have added
    // 100.
    EXPECT_EQ(Eval("fired"), "11");
    const std::string ticks = Eval("GameUtil.GetTickCount()");
    EXPECT_GT(std::stod(ticks), 6.3e13);  // milliseconds since year 1, after 2000
}

TEST_F(GameUtilTest, SettingsAndDevice) {
    ECGlobal::Version = "2.5";
    ECGlobal::Build = 42;
    EXPECT_EQ(Eval("select('#', GameUtil.GetAppVersionInfo())"), "2");
    EXPECT_EQ(Eval("table.concat({GameUtil.GetAppVersionInfo()}, '/')"), "2.5/42");
    // The build is set as a number in C++ but reaches scripts as a string.
    EXPECT_EQ(Eval("type(select(2, GameUtil.GetAppVersionInfo()))"), "string");
    ASSERT_EQ(Run("GameUtil.SetDebug(false) GameUtil.SetIsiPhoneX(true, 88)"), "");
    EXPECT_EQ(Eval("GameUtil.GetIsDebug()"), "false");
    EXPECT_TRUE(ECGlobal::iPhoneX);
    EXPECT_EQ(ECGlobal::BangsHigh, 88);
    // These settings are static and outlive the test, so the debug flag is set again here, as are
    // the font size and time scale further down.
    ECGlobal::IsDebug = true;
    EXPECT_EQ(Eval("GameUtil.GetCurrentChannel()"), std::to_string(static_cast<int>(ECGlobal::mChannelType)));
    ASSERT_EQ(Run("GameUtil.LuaIronManagerInit('{\"SetFontSizePercent\":\"0.75\"}')"), "");
    EXPECT_FLOAT_EQ(ECGlobal::SetFontSizePercent, 0.75f);
    // A JSON object without the key is valid and leaves the earlier value in place.
    ASSERT_EQ(Run("GameUtil.LuaIronManagerInit('{\"other\":1}')"), "");
    EXPECT_FLOAT_EQ(ECGlobal::SetFontSizePercent, 0.75f);
    EXPECT_NE(Run("GameUtil.LuaIronManagerInit('{broken')"), "");
    // the invariant format only, and the whole text
    for (const char* bad : {"abc", "0.5x", ""}) {
        EXPECT_TRUE(FailsWith(std::string("GameUtil.LuaIronManagerInit('{\"SetFontSizePercent\":\"") + bad + "\"}')",
                              "LuaIronManagerInit: SetFontSizePercent is not a number"));
    }
    // The rejected texts changed nothing: a value is stored only once the whole text has been read
    // as a number.
    EXPECT_FLOAT_EQ(ECGlobal::SetFontSizePercent, 0.75f);
    ECGlobal::SetFontSizePercent = 1.0f;
    EXPECT_EQ(Eval("GameUtil.IsRunningInEditor()"), "false");
    ASSERT_EQ(Run("GameUtil.SetTimeScale(0.5)"), "");
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.5f);
    engine::Time::SetTimeScale(1);
    EXPECT_EQ(Eval("type(GameUtil.GetManagedTotalMemory())"), "number");
    EXPECT_EQ(Eval("GameUtil.GetLoadResourcesMode()"),
              std::to_string(static_cast<int>(ECGlobal::m_LoadResourcesMode)));
}

TEST_F(GameUtilTest, ObjectComparison) {
    auto go = engine::GameObject::Create("same");
    // The same engine object is pushed twice, under two global names, so the comparisons below
    // must look at the object behind each Lua value.
    for (const char* name : {"a", "b"}) {
        LuaStatic::addObject2Lua(L, LuaObject(go), "GameObject");
        lua_setglobal(L, name);
    }
    ASSERT_EQ(Run("other = GameObject.GameObject('other')"), "");
    EXPECT_EQ(Eval("GameUtil.IsSameSceneObject(a, b)"), "true");
    EXPECT_EQ(Eval("GameUtil.IsSameSceneObject(a, other)"), "false");
    EXPECT_EQ(Eval("GameUtil.Equals(a, b)"), "true");
    EXPECT_EQ(Eval("GameUtil.Equals(1, 1)"), "false");  // values are not objects
    EXPECT_EQ(Eval("GameUtil.Equals(a, other)"), "false");
    // the last two arguments count; a missing one is none
    EXPECT_EQ(Eval("GameUtil.Equals(other, a, b)"), "true");
    // With one argument the other side is none, which does not equal a live object; with no
    // arguments both sides are none and count as equal.
    EXPECT_EQ(Eval("GameUtil.Equals(a)"), "false");
    EXPECT_EQ(Eval("GameUtil.Equals()"), "true");
    // For an object without an animation the name list is nil, while asking for a single state is
    // an error.
    EXPECT_EQ(Eval("GameUtil.GetAnimationNameList(a)"), "nil");
    EXPECT_NE(Run("GameUtil.GetAnimationState(a, 'idle')"), "");
    // both destroyed counts as the same
    ASSERT_EQ(Run("Object.DestroyImmediate(b) Object.DestroyImmediate(other)"), "");
    // a and b stand for one object, so destroying b destroyed a as well, and both sides are now
    // gone.
    EXPECT_EQ(Eval("GameUtil.IsSameSceneObject(a, other)"), "true");
    // a detached userdata is unknown to the registry
    ASSERT_EQ(Run("GameUtil.DetachObjectFromLuaUserdata(b)"), "");
    // The error begins directly with the traceback, so this function fails without a message of
    // its own, unlike Equals below.
    EXPECT_TRUE(FailsWith("GameUtil.IsSameSceneObject(a, b)", "Lua traceback:"));
    EXPECT_TRUE(FailsWith("GameUtil.Equals(a, b)", "GetObj: obj not exist"));
}

}  // namespace
