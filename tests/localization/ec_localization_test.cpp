#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/singleton.h"
#include "engine/core/world.h"
#include "engine/prefs/player_prefs.h"
#include "engine/scene/resources.h"
#include <nlohmann/json.hpp>
#include "localization/ec_localization.h"
#include "log_capture.h"
#include "temp_dir.h"

using testing_support::LogCapture;

namespace {

const std::vector<std::string> kStartupKeys = {
    "请检查网络", "资源下载失败", "重试", "下载", "加载本地资源",
    "检测到有新的游戏内容需要更新，更新包大小 {0}MB，点击关闭将退出游戏。"};

// Built-in text assets held in memory, recording what was asked.
struct FakeAssets {
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    ECLocalization::TextAssetSource Source() {
        return [this](std::string_view path) -> std::optional<std::string> {
            asked.emplace_back(path);
            auto it = files.find(std::string(path));
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
    }
};

TEST(LoadBuiltInLanguage, PreferenceThenDeviceLanguageThenDefault) {
    LogCapture log;
    FakeAssets assets;
    assets.files["languages/English/built_in"] = "下载 = Download\n";
    assets.files["languages/Chinese/built_in"] = "下载 = 下载\n";
    assets.files["languages/ChineseTraditional/built_in"] = "下载 = 下載\n";
    QZLanguage table;

    // Empty preference on an English device: the English table.
    EXPECT_EQ(LoadBuiltInLanguage(table, {true, "Chinese", "", "English"}, assets.Source()), "English");
    EXPECT_EQ(table.Get("下载"), "Download");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"系统语言 English", "设置语言 "}));

    // The stored preference wins over the device.
    EXPECT_EQ(LoadBuiltInLanguage(table, {true, "English", "ChineseTraditional", "English"}, assets.Source()),
              "ChineseTraditional");
    EXPECT_EQ(table.Get("下载"), "下載");

    // A device language without a table falls back to the default language.
    assets.asked.clear();
    EXPECT_EQ(LoadBuiltInLanguage(table, {true, "Chinese", "", "French"}, assets.Source()), "Chinese");
    EXPECT_EQ(assets.asked, (std::vector<std::string>{"languages/French/built_in", "languages/Chinese/built_in"}));
    EXPECT_EQ(table.Get("下载"), "下载");

    // Neither has a table: the table stays as it was.
    EXPECT_FALSE(LoadBuiltInLanguage(table, {true, "Klingon", "", "French"}, assets.Source()).has_value());
    EXPECT_EQ(table.size(), 1u);

    // A preference that is not a plain folder name never becomes a path.
    assets.asked.clear();
    EXPECT_EQ(LoadBuiltInLanguage(table, {true, "English", "../../secret", "French"}, assets.Source()), "English");
    EXPECT_EQ(assets.asked, (std::vector<std::string>{"languages/English/built_in"}));

    // With MultiLanguage off nothing is asked, loaded or logged.
    log.lines.clear();
    assets.asked.clear();
    EXPECT_FALSE(LoadBuiltInLanguage(table, {false, "English", "English", "English"}, assets.Source()).has_value());
    EXPECT_TRUE(assets.asked.empty());
    EXPECT_TRUE(log.lines.empty());
}

class ECLocalizationTest : public ::testing::Test {
protected:
    // World::Clear frees the scene objects; forget the recorded instance first.
    static void ClearWorld() {
        engine::SetSingletonInstance<ECLocalization>(nullptr);
        engine::World::Clear();
    }
    void SetUp() override {
        ClearWorld();
        engine::ApplicationConfig config;
        config.gameDir = dir_.str();
        ASSERT_TRUE(engine::Application::Configure(config));
        engine::Settings::Set(nlohmann::json::parse(R"({"application": {"systemLanguage": "English"}})"));
        engine::PlayerPrefs::DeleteAll();
        ECGlobal::MultiLanguage = true;
        ECGlobal::DefaultLanguage = "English";
        // The game folder's resources/ first, then the shell's own.
        engine::Resources::SetBuiltinDir((dir_ / "shell").string());
        engine::Resources::ConfigureForGame(dir_.str());
    }
    void TearDown() override {
        engine::Resources::SetRoots({});
        ClearWorld();
        engine::Settings::Reset();
        engine::PlayerPrefs::DeleteAll();
        ECGlobal::MultiLanguage = true;
        ECGlobal::DefaultLanguage = "English";
    }
    testing_support::TempDir dir_;
    LogCapture log_;
};

TEST_F(ECLocalizationTest, OneInstanceOnASceneObjectThatSurvivesSceneChanges) {
    ECLocalization* first = ECLocalization::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject()->name(), "ECLocalization");
    EXPECT_EQ(first->gameObject()->scene(), engine::GameObject::kDontDestroyOnLoadScene);
    EXPECT_EQ(ECLocalization::GetInstance(), first);
    // Before Init every key is its own text, formatted.
    EXPECT_EQ(first->Format("下载"), "下载");
    EXPECT_EQ(first->Format("检测到有新的游戏内容需要更新，更新包大小 {0}MB，点击关闭将退出游戏。", {"1.50"}),
              "检测到有新的游戏内容需要更新，更新包大小 1.50MB，点击关闭将退出游戏。");
}

TEST_F(ECLocalizationTest, InitLoadsTheTableFromTheBuiltInResourcesAndReloadsInPlace) {
    dir_.Write("resources/languages/English/built_in.txt", "\xEF\xBB\xBF下载 = Download\r\n重试 = Retry\r\n");
    dir_.Write("shell/languages/English/built_in.txt", "下载 = shell's own\n");
    dir_.Write("resources/languages/Chinese/built_in.bytes", "下载 = 下载\n");
    dir_.Write("shell/languages/ChineseTraditional/built_in.txt", "下载 = 下載\n");
    ECLocalization* loc = ECLocalization::GetInstance();
    loc->Init();
    EXPECT_EQ(loc->Format("下载"), "Download");
    EXPECT_EQ(loc->Format(" 重试 "), "Retry");
    const QZLanguage* table = loc->language();

    // The scripts chose another language: a later Init reloads the same table object.
    engine::PlayerPrefs::SetString("KEY_LANGUAGE_TYPE", "Chinese");
    loc->Init();
    EXPECT_EQ(loc->language(), table);
    EXPECT_EQ(loc->Format("下载"), "下载");
    EXPECT_EQ(loc->Format("重试"), "重试");  // not in the Chinese table: the key itself
    EXPECT_NE(std::find(log_.lines.begin(), log_.lines.end(), "设置语言 Chinese"), log_.lines.end());

    // A table only the shell ships.
    engine::PlayerPrefs::SetString("KEY_LANGUAGE_TYPE", "ChineseTraditional");
    loc->Init();
    EXPECT_EQ(loc->Format("下载"), "下載");

    // A language without a table falls back to DefaultLanguage.
    engine::PlayerPrefs::SetString("KEY_LANGUAGE_TYPE", "German");
    loc->Init();
    EXPECT_EQ(loc->Format("下载"), "Download");
}

TEST_F(ECLocalizationTest, MultiLanguageOffLoadsNothing) {
    dir_.Write("resources/languages/English/built_in.txt", "下载 = Download\n");
    ECGlobal::MultiLanguage = false;
    ECLocalization* loc = ECLocalization::GetInstance();
    loc->Init();
    ASSERT_NE(loc->language(), nullptr);
    EXPECT_TRUE(loc->language()->empty());
    EXPECT_EQ(loc->Format("下载"), "下载");
}

TEST(ShippedLanguageTables, EveryDemoTableTranslatesTheStartUpTexts) {
    LogCapture log;
    const auto root = testing_support::SourceDir() / "content/demo/resources/languages";
    for (const char* language : {"Chinese", "ChineseSimplified", "ChineseTraditional", "English"}) {
        const auto table = QZLanguage::LoadFile(root / language / "built_in.txt");
        ASSERT_TRUE(table.has_value()) << language;
        for (const std::string& key : kStartupKeys) {
            const std::string* value = table->Find(key);
            ASSERT_NE(value, nullptr) << language << ": " << key;
            EXPECT_FALSE(value->empty()) << language << ": " << key;
            // The same placeholders as the key, so Get formats instead of reporting a mismatch.
            EXPECT_EQ(std::count(value->begin(), value->end(), '{'), std::count(key.begin(), key.end(), '{'))
                << language << ": " << key;
            if (std::string_view(language) == "Chinese" || std::string_view(language) == "ChineseSimplified") {
                EXPECT_EQ(*value, key);
            }
        }
        EXPECT_EQ(table->Get(kStartupKeys.back(), {"12.34"}).find("12.34") != std::string::npos, true) << language;
    }
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

}  // namespace
