/*
 * Checks the process-wide application layer: loading and merging settings, reporting bad ones,
 * queueing lifecycle events, deriving folders, and answering for language, screen and device. Most
 * tests write JSON into a temporary game folder or call Settings::Set, then read the result
 * through the static getters that the engine itself offers. Because that state is shared by the
 * whole process, the fixture resets settings, system info and screen around each test. Tests that
 * depend on folders, events or the stored device identifier also call Application::Configure
 * first.
 */
#include "engine/app/application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "log_capture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using engine::AppEvent;
using engine::Application;
using engine::Settings;

namespace {

// Builds the smallest configuration Configure needs here: a game folder and a platform, with
// Android unless a test asks for another.
engine::ApplicationConfig Config(const std::string& gameDir,
                                 engine::RuntimePlatform platform = engine::RuntimePlatform::Android) {
    engine::ApplicationConfig config;
    config.gameDir = gameDir;
    config.platform = platform;
    return config;
}

// Resetting both before and after keeps a test from seeing values left by an earlier one and from
// leaving its own behind, whatever order the tests run in.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::Reset();
        engine::SystemInfo::Reset();
        engine::Screen::Reset();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(ApplicationTest, SettingsMergeOverTheGameFolderFile) {
    testing_support::TempDir dir;
    dir.Write("settings.json", R"({
        // comments are allowed
        "server": {"resourceBase": "https://a/", "port": 80, "tls": true},
        "application": {"version": "2.1"},
        "list": [1, 2]
    })");
    // The second file is laid over settings.json. Objects merge key by key, so "server" keeps
    // resourceBase and tls while port goes from 80 to 8080.
    const auto over = dir.Write("deploy.json", R"({"server": {"port": 8080}, "list": [3], "extra": "x"})");
    std::string error;
    ASSERT_TRUE(Settings::Load(dir.str(), over.string(), &error)) << error;

    EXPECT_EQ(Settings::GetString("server.resourceBase"), "https://a/");
    EXPECT_EQ(Settings::GetInt("server.port"), 8080);
    EXPECT_TRUE(Settings::GetBool("server.tls"));
    // Arrays are replaced as a whole, not joined or merged by index: [1, 2] overlaid with [3]
    // leaves just [3].
    EXPECT_EQ(Settings::Get()["list"], nlohmann::json::array({3}));
    EXPECT_EQ(Settings::GetString("extra"), "x");
    EXPECT_EQ(Application::version(), "2.1");
    // Neither file names a product, so this is the built-in default.
    EXPECT_EQ(Application::productName(), "ecshell");
    // Missing paths and values of another type give the default.
    EXPECT_EQ(Settings::GetInt("server.resourceBase", -1), -1);
    // "server.port" holds a number, so the path cannot go deeper; that counts as missing and gives
    // the default instead of failing.
    EXPECT_EQ(Settings::GetString("server.port.deeper", "d"), "d");
    EXPECT_FALSE(Settings::Has("server.nothing"));

    // Set takes the place of everything loaded above. In the redacted copy the values of
    // "password" and "TapTap_ClientToken" are masked, while "name" stays readable. The JSON
    // library keeps object keys sorted, which is why "name" is printed first although "password"
    // was given first.
    Settings::Set({{"db", {{"password", "p"}, {"name", "n"}}}, {"sdk", {{"TapTap_ClientToken", "t"}}}});
    EXPECT_EQ(Settings::Redacted().dump(), R"({"db":{"name":"n","password":"***"},"sdk":{"TapTap_ClientToken":"***"}})");

    // No settings.json at all is fine.
    testing_support::TempDir empty;
    // A successful load also drops what was there before, so the values from Set are gone
    // afterwards.
    ASSERT_TRUE(Settings::Load(empty.str(), "", &error));
    EXPECT_TRUE(Settings::Get().empty());
}

TEST_F(ApplicationTest, MalformedSettingsNameFileAndPosition) {
    testing_support::TempDir dir;
    const auto good = dir.Write("good.json", R"({"keep": 1})");
    // Loads a good value first, so that each failed load below can be shown to leave the earlier
    // settings in place. An empty game folder means only the second file is read.
    ASSERT_TRUE(Settings::Load("", good.string(), nullptr));

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\n  \"a\": 1,\n  \"b\": ,\n}", ":3:8: "},
        {"{\"a\": 1", ":1:8: "},
        {"[1, 2]", ":1:1: the settings must be a JSON object"},
        {"{\"db\": {\"password\": \"hunter2\n\"}}", ":1:29: "},
        {"{\"screen\": {\"dpi\": 1e99999}}", ": a number is out of range"},  // found by the fuzzer
    };
    for (const auto& [text, where] : cases) {
        SCOPED_TRACE(text);
        const auto bad = dir.Write("bad.json", text);
        std::string error;
        EXPECT_FALSE(Settings::Load(dir.str(), bad.string(), &error));
        // rfind with start 0 can only match at the very beginning, so the message must open with
        // the file path followed directly by the position or the cause.
        EXPECT_EQ(error.rfind(bad.string() + where, 0), 0u) << error;
        // The broken text holds a password, and the parse error must not quote it, since such
        // messages may end up in logs.
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
        EXPECT_EQ(Settings::GetInt("keep"), 1);  // unchanged
    }
    std::string error;
    // Unlike an absent settings.json in the game folder, an override file that was asked for by
    // path must exist, and the error names it.
    EXPECT_FALSE(Settings::Load("", (dir / "missing.json").string(), &error));
    EXPECT_NE(error.find("missing.json"), std::string::npos);
}

// Nesting past the limit is refused before parsing (the parser and the merge would overflow the stack).
TEST_F(ApplicationTest, DeeplyNestedSettingsAreRefused) {
    testing_support::TempDir dir;
    const size_t levels = 100000;
    std::string deep = "{\"a\": " + std::string(levels, '[') + std::string(levels, ']') + "}";
    const auto bad = dir.Write("deep.json", deep);
    std::string error;
    EXPECT_FALSE(Settings::Load(dir.str(), bad.string(), &error));
    EXPECT_NE(error.find(bad.string() + ":1:"), std::string::npos) << error;
    EXPECT_NE(error.find("nested deeper than 64 levels"), std::string::npos) << error;

    // Brackets inside strings and comments do not count; 64 levels are fine.
    std::string ok = "{\"s\": \"" + std::string(200, '[') + "\\\"\", // " + std::string(200, '{') + "\n" +
                     "\"d\": " + std::string(63, '[') + std::string(63, ']') + "}";
    // The root object plus 63 arrays make exactly 64 levels, the deepest nesting accepted. The
    // string also ends in an escaped quote after its 200 brackets: a depth scan that took this
    // quote for the end of the string would lose track of what is text and what is structure.
    const auto fine = dir.Write("fine.json", ok);
    EXPECT_TRUE(Settings::Load(dir.str(), fine.string(), &error)) << error;
}

TEST_F(ApplicationTest, SettingsOfTheWrongTypeWarnNamingTheKey) {
    testing_support::TempDir dir;
    const auto file = dir.Write("s.json", R"({"firstScene": 5, "screen": {"width": "wide", "height": -3, "dpi": "x"},
        "application": {"version": 2}, "flag": "yes"})");
    std::string error;
    // Wrong types do not make the load fail; they are noticed only when a getter reads the value
    // and finds it unusable.
    ASSERT_TRUE(Settings::Load("", file.string(), &error)) << error;
    testing_support::LogCapture log(true);
    EXPECT_EQ(Settings::GetString("firstScene", "Privacy"), "Privacy");
    // Screen falls back to its own defaults for each bad value: "wide" is not a number, and -3 is
    // a whole number but below the minimum of 1.
    EXPECT_EQ(engine::Screen::width(), 1080);
    EXPECT_EQ(engine::Screen::height(), 1920);
    EXPECT_EQ(engine::Screen::dpi(), 320.0f);
    EXPECT_EQ(Application::version(), "1.0");
    EXPECT_FALSE(Settings::GetBool("flag"));
    for (const char* key : {"\"firstScene\" must be a string", "\"screen.width\" must be a whole number",
                            "\"screen.height\" must be a whole number from 1", "\"screen.dpi\" must be a number",
                            "\"application.version\" must be a string", "\"flag\" must be true or false"})
        EXPECT_TRUE(log.Contains(key)) << key << "\n" << log.All();
    // Once per key.
    const size_t before = log.lines.size();
    // Reading the same bad keys again still gives the defaults but must add no log line, so a
    // getter called every frame cannot flood the log.
    EXPECT_EQ(Settings::GetString("firstScene", "Privacy"), "Privacy");
    EXPECT_EQ(engine::Screen::width(), 1080);
    EXPECT_EQ(log.lines.size(), before);
}

TEST_F(ApplicationTest, EventsQueueOnlyChanges) {
    testing_support::TempDir dir;
    // After Configure the application counts as focused and not paused, which is why the two calls
    // that follow queue nothing.
    ASSERT_TRUE(Application::Configure(Config(dir.str())));
    Application::SetPaused(false);  // already not paused
    Application::SetFocused(true);  // already focused
    EXPECT_TRUE(Application::TakeEvents().empty());

    Application::SetPaused(true);
    Application::SetPaused(true);
    Application::SetFocused(false);
    Application::SetPaused(false);
    Application::Quit();
    Application::Quit();
    // Six calls leave four events, because the second pause and the second quit change nothing.
    // The later resume does not cancel the earlier pause: both stay, in the order they happened.
    const auto events = Application::TakeEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, AppEvent::Kind::Pause);
    EXPECT_TRUE(events[0].value);
    EXPECT_EQ(events[1].kind, AppEvent::Kind::Focus);
    EXPECT_FALSE(events[1].value);
    EXPECT_EQ(events[2].kind, AppEvent::Kind::Pause);
    EXPECT_FALSE(events[2].value);
    EXPECT_EQ(events[3].kind, AppEvent::Kind::Quit);
    // Taking the events empties the queue, but the quitting flag stays set.
    EXPECT_TRUE(Application::isQuitting());
    EXPECT_TRUE(Application::TakeEvents().empty());
}

TEST_F(ApplicationTest, FoldersPlatformAndReachability) {
    testing_support::TempDir dir;
    // The Lua folder has to exist on disk, because fs::equivalent compares real files and not just
    // path text.
    fs::create_directories(dir / "Lua");
    dir.Write("DataCfg/__csv/t.csv", "x");
    Settings::Set({{"application", {{"internetReachability", "NotReachable"}}}});
    // The "/./" at the end of the game folder checks that the path is normalized, so that it does
    // not show up in the derived folders.
    ASSERT_TRUE(Application::Configure(Config(dir.str() + "/./", engine::RuntimePlatform::IPhonePlayer)));

    const std::string root = fs::absolute(dir.path()).lexically_normal().generic_string();
    // The data folder lies two levels below the root, so going up twice from root/.data/app comes
    // back to the root, where the loose folders are.
    EXPECT_EQ(Application::dataPath(), root + "/.data/app");
    EXPECT_EQ(Application::streamingAssetsPath(), root + "/StreamingAssets");
    EXPECT_EQ(Application::persistentDataPath(), root + "/.data");
    EXPECT_EQ(Application::temporaryCachePath(), root + "/.data/cache");
    // The loose script and table folders are reached from the application data folder.
    EXPECT_TRUE(fs::equivalent(Application::dataPath() + "/../../Lua/", dir / "Lua"));
    // Resolving ".." through the file system may need the folders in between to exist, so this
    // also relies on Configure having created them.
    EXPECT_TRUE(fs::exists(Application::dataPath() + "/../../DataCfg/__csv/t.csv"));
    EXPECT_TRUE(fs::is_directory(Application::persistentDataPath()));

    EXPECT_TRUE(Application::isMobilePlatform());
    EXPECT_FALSE(Application::isEditor());
    EXPECT_EQ(Application::internetReachability(), engine::NetworkReachability::NotReachable);
    // The setting supplies the first answer, and a value set at run time takes precedence over it.
    Application::SetInternetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(Application::internetReachability(), engine::NetworkReachability::ReachableViaCarrierDataNetwork);

    for (const auto& [name, platform] : std::vector<std::pair<const char*, engine::RuntimePlatform>>{
             {"android", engine::RuntimePlatform::Android}, {"iOS", engine::RuntimePlatform::IPhonePlayer},
             {"windows", engine::RuntimePlatform::WindowsPlayer}, {"osx", engine::RuntimePlatform::OSXPlayer},
             {"linux", engine::RuntimePlatform::LinuxPlayer}, {"webgl", engine::RuntimePlatform::WebGLPlayer},
             {"editor", engine::RuntimePlatform::Editor}}) {
        EXPECT_EQ(engine::ParseRuntimePlatform(name), platform) << name;
    }
    // An unknown name gives an empty result and not some default platform, so the caller can tell
    // a typing mistake from a real choice.
    EXPECT_FALSE(engine::ParseRuntimePlatform("psp"));
}

TEST_F(ApplicationTest, LanguageFromLocale) {
    // The encoding after "." and the modifier after "@" are ignored. Chinese is decided by region
    // or script: TW and Hant give Traditional, while plain "zh" gives Simplified. An unrecognized
    // language is "Unknown", but "C" and "POSIX" name no language at all and give an empty string.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"zh_CN.UTF-8", "ChineseSimplified"}, {"zh_TW", "ChineseTraditional"}, {"zh-Hant-HK", "ChineseTraditional"},
        {"zh", "ChineseSimplified"},          {"en_US.UTF-8", "English"},     {"fr_FR@euro", "French"},
        {"nb_NO", "Norwegian"},               {"xx_YY", "Unknown"},           {"C", ""},
        {"POSIX", ""},
    };
    for (const auto& [locale, name] : cases) EXPECT_EQ(Application::LanguageFromLocale(locale), name) << locale;
    // A language written in the settings is returned as it stands.
    Settings::Set({{"application", {{"systemLanguage", "Japanese"}}}});
    EXPECT_EQ(Application::systemLanguage(), "Japanese");
}

TEST_F(ApplicationTest, ScreenAndDeviceIdentifier) {
    EXPECT_EQ(engine::Screen::width(), 1080);
    EXPECT_EQ(engine::Screen::height(), 1920);
    EXPECT_EQ(engine::Screen::dpi(), 320.0f);
    // The defaults were already read above, so this also shows that they are not cached: settings
    // that arrive later still take effect.
    Settings::Set({{"screen", {{"width", 720}, {"height", 1280}}}});
    EXPECT_EQ(engine::Screen::currentResolution().width, 720);
    EXPECT_EQ(engine::Screen::safeArea().height, 1280.0f);
    // A resolution set in code wins over the 720 by 1280 from the settings.
    engine::Screen::SetResolution(1920, 1080);
    EXPECT_EQ(engine::Screen::width(), 1920);

    // Two separate game folders play the part of two installations, which must not share an
    // identifier.
    testing_support::TempDir a, b;
    ASSERT_TRUE(Application::Configure(Config(a.str())));
    const std::string id = engine::SystemInfo::deviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    // Reset drops the value held in memory, so getting the same identifier again shows that it
    // does not depend on that copy.
    engine::SystemInfo::Reset();  // as after a restart
    EXPECT_EQ(engine::SystemInfo::deviceUniqueIdentifier(), id);
    // Configuring another folder is enough to change the identifier, with no Reset in between.
    ASSERT_TRUE(Application::Configure(Config(b.str())));
    EXPECT_NE(engine::SystemInfo::deviceUniqueIdentifier(), id);
    // An identifier set explicitly replaces the one that belongs to the folder.
    engine::SystemInfo::SetDeviceUniqueIdentifier("fixed");
    EXPECT_EQ(engine::SystemInfo::deviceUniqueIdentifier(), "fixed");
    EXPECT_GT(engine::SystemInfo::systemMemorySize(), 0);
}

}  // namespace
