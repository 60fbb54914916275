// ECGlobal's path and URL builders over the engine's application folders, the random URL suffix,
// the bundle key and the platform names.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "engine/log/log.h"
#include "native/varnel/varnel.h"
#include "temp_dir.h"

namespace {

// The configuration is shared by the whole process, so each test that needs folders sets its own.
// With createFolders off, invented paths such as /games/g are not created on disk.
void Configure(const std::string& gameDir, engine::RuntimePlatform platform, const std::string& dataDir = {}) {
    engine::ApplicationConfig config;
    config.gameDir = gameDir;
    config.dataDir = dataDir;
    config.platform = platform;
    config.createFolders = false;
    engine::Application::Configure(config);
}

TEST(ECGlobalPaths, BuildersOnAndroid) {
    testing_support::TempDir dir;
    Configure(dir.str(), engine::RuntimePlatform::Android);
    const std::string game = engine::Application::gameDir();
    // The expected paths are built from what Application reports after Configure, so the checks
    // cover only what ECGlobal appends.
    const std::string data = engine::Application::dataPath();
    const std::string writable = engine::Application::persistentDataPath();
    ECGlobal::m_baseDownloadResourceURL = "https://res.example.com/mainland/";
    EXPECT_EQ(ECGlobal::BaseDownloadResourceURL(), "https://res.example.com/mainland/version1.0/Android/");
    EXPECT_EQ(ECGlobal::SourceURL(), ECGlobal::sourceURL + "version1.0/Android/");
    EXPECT_EQ(ECGlobal::AssetBundlesDownloadPath(), writable + "/abdoc/version1.0/Android/");
    EXPECT_EQ(ECGlobal::UserFilesDownloadPath(), writable + "/userdoc/");
    EXPECT_EQ(ECGlobal::AssetBundlesLocalPath(), engine::Application::streamingAssetsPath() + "/Android/");
    EXPECT_EQ(ECGlobal::AssetBundlesOutputPath(), data + "/../AssetBundles/Android/");
    EXPECT_EQ(ECGlobal::AssetBundlesUploadPath(), data + "/../Upload/version1.0/Android/");
    EXPECT_EQ(ECGlobal::LuaPath(), data + "/../../Lua/");
    EXPECT_EQ(ECGlobal::DataConfigPath(), data + "/../../DataCfg/__csv/");
    // The player's data folder sits two levels below the game folder: LuaPath lands on DIR/Lua.
    EXPECT_EQ(std::filesystem::weakly_canonical(ECGlobal::LuaPath()), std::filesystem::path(game) / "Lua" / "");
    // The resource mode makes no difference to these two paths.
    for (ResourceMode mode : {ResourceMode::Local, ResourceMode::Internet, ResourceMode::LocalSimulate}) {
        EXPECT_EQ(ECGlobal::LuaPath(mode), ECGlobal::LuaPath());
        EXPECT_EQ(ECGlobal::DataConfigPath(mode), ECGlobal::DataConfigPath());
    }
}

TEST(ECGlobalPaths, BackslashesBecomeSlashesAndUnnamedPlatformLeavesAnEmptySegment) {
    // A backslash is an ordinary character in a POSIX path, so this folder reaches ECGlobal as
    // written and the builder has to turn it into slashes. The URL base below is treated the same
    // way.
    Configure("/games/g", engine::RuntimePlatform::WindowsPlayer, "/games/g/C:\\Users\\p\\AppData");
    EXPECT_EQ(ECGlobal::AssetBundlesDownloadPath(), "/games/g/C:/Users/p/AppData/abdoc/version1.0/Windows/");
    ECGlobal::m_baseDownloadResourceURL = "https:\\\\h\\mainland\\";
    EXPECT_EQ(ECGlobal::BaseDownloadResourceURL(), "https://h/mainland/version1.0/Windows/");

    // The editor's platform name is empty, so the slashes on either side of it meet: "version1.0/"
    // + "" + "/" gives "version1.0//".
    Configure("/games/g", engine::RuntimePlatform::Editor);
    EXPECT_EQ(ECGlobal::AssetBundlesDownloadPath(), engine::Application::persistentDataPath() + "/abdoc/version1.0//");
    EXPECT_EQ(ECGlobal::AssetBundlesLocalPath(), "/games/g/StreamingAssets//");
    // The URL is a static member that outlives the test, so the value with backslashes is
    // replaced.
    ECGlobal::m_baseDownloadResourceURL = "https://res.example.com/mainland/";
}

TEST(ECGlobalPaths, PlatformNames) {
    const std::pair<engine::RuntimePlatform, const char*> cases[] = {
        {engine::RuntimePlatform::Android, "Android"},   {engine::RuntimePlatform::IPhonePlayer, "iOS"},
        {engine::RuntimePlatform::WindowsPlayer, "Windows"}, {engine::RuntimePlatform::OSXPlayer, "OSX"},
        {engine::RuntimePlatform::WebGLPlayer, "WebGL"}, {engine::RuntimePlatform::LinuxPlayer, "Linux"},
        {engine::RuntimePlatform::Editor, ""},
    };
    for (auto [platform, name] : cases) {
        engine::Application::SetPlatform(platform);
        EXPECT_EQ(Utility::GetPlatformName(), name);
    }
    // The platform is shared state as well; the loop would otherwise leave it on Editor, with its
    // empty name.
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
}

TEST(ECGlobalMisc, RandomUrlHasSixDigits) {
    // The first digit may not be 0, which limits the number to 100000 through 999999. Many draws
    // are made because a wrong digit count might show up only now and then.
    std::regex form("a\\?t=[1-9][0-9]{5}");
    for (int i = 0; i < 2000; ++i) {
        std::string url = ECGlobal::CreateRandomUrl("a");
        ASSERT_TRUE(std::regex_match(url, form)) << url;
    }
    // rfind with position 0 can match only at the start, so this compares the prefix and ignores
    // the random digits.
    EXPECT_EQ(ECGlobal::CreateRandomUrl("a?x=1").rfind("a?x=1?t=", 0), 0u);
}

TEST(ECGlobalMisc, SecretJoinsTheFourKeyIntegers) {
    // The integers are joined in decimal with no separator or padding: 12, 3, 45 and 6 would give
    // "123456". The order matters.
    std::string expected = std::to_string(exp_assetbundle_secret1()) + std::to_string(exp_assetbundle_secret2()) +
                           std::to_string(exp_assetbundle_secret3()) + std::to_string(exp_assetbundle_secret4());
    EXPECT_EQ(ECGlobal::AssetBundlesSecret(), expected);
    // A second call must give the same text, as bundles packed with one result are opened with
    // another.
    EXPECT_EQ(ECGlobal::AssetBundlesSecret(), ECGlobal::AssetBundlesSecret());
}

TEST(ECGlobalMisc, Md5AndNames) {
    EXPECT_EQ(Utility::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Utility::MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // STREQ compares the characters; comparing the pointers would depend on where the literals are
    // stored.
    EXPECT_STREQ(ChannelTypeName(ECGlobal::mChannelType), "Mainland");
    EXPECT_STREQ(ResourceModeName(ResourceMode::LocalSimulate), "LocalSimulate");
}

TEST(ECGlobalMisc, DeploymentValuesComeFromSettings) {
    // Set only replaces the settings; ApplySettings carries them into ECGlobal's fields.
    // ProductName comes from the "application" block, the other two from "ecglobal".
    engine::Settings::Set(nlohmann::json::parse(R"({"ecglobal": {"m_baseDownloadResourceURL": "http://127.0.0.1:1/x/",
        "TapTap_ClientID": "abc"}, "application": {"productName": "Demo"}})"));
    ECGlobal::ApplySettings();
    EXPECT_EQ(ECGlobal::m_baseDownloadResourceURL, "http://127.0.0.1:1/x/");
    EXPECT_EQ(ECGlobal::TapTap_ClientID, "abc");
    EXPECT_EQ(ECGlobal::ProductName, "Demo");

    // A server base without its final "/" gets one, so the versioned URLs stay below it.
    engine::Settings::Set(nlohmann::json::parse(R"({"ecglobal": {"m_baseDownloadResourceURL": "http://127.0.0.1:1/x"}})"));
    std::vector<std::string> warnings;
    // The listener holds a reference to the local warnings list, so it is removed before the list
    // goes out of scope.
    int id = engine::Log::AddListener([&](const engine::LogMessage& m) {
        if (m.type == engine::LogType::Warning) warnings.push_back(m.text);
    });
    ECGlobal::ApplySettings();
    engine::Log::RemoveListener(id);
    // The platform name is part of the URL, so it is fixed here and does not depend on which test
    // ran before.
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    EXPECT_EQ(ECGlobal::BaseDownloadResourceURL(), "http://127.0.0.1:1/x/version1.0/Android/");
    // Comparing the whole list also proves that no other warning was logged.
    EXPECT_EQ(warnings, std::vector<std::string>{"ecglobal.m_baseDownloadResourceURL does not end with \"/\"; one is added"});
    // Settings are global, so they are cleared for the tests that follow.
    engine::Settings::Reset();
}

}  // namespace
