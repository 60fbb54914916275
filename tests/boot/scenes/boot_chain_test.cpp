#include "boot_chain_fixture.h"

#include "engine/prefs/player_prefs.h"
#include "localization/qz_language.h"

namespace boot_test {
namespace {

// Entries of a version file, BOM or not.
QZLanguage VersionTable(const fs::path& p) {
    auto t = QZLanguage::LoadFile(p);
    return t ? *t : QZLanguage();
}

TEST_F(BootChainTest, FirstStartAsksConsentCopiesTheShippedFilesDownloadsTheRestAndASecondStartDoesNeither) {
    EXPECT_EQ(Run(AnswerConsent("Yes")), 0) << error;
    EXPECT_TRUE(Logged("LUA: StartGame: the Lua side is running"));
    // The shipped bundles were copied, the one not shipped was downloaded.
    EXPECT_TRUE(Logged("创建目录成功 " + downloads().string() + "/"));
    EXPECT_TRUE(Logged("需要下载资源=prefabs/demo"));
    EXPECT_TRUE(Logged("需要下载资源数量=1"));
    for (const char* f : {"Android", "ab_lua", "ab_data", "textures/demo", "prefabs/demo"})
        EXPECT_TRUE(fs::exists(downloads() / f)) << f;
    // The local version file ends up equal to the server's.
    EXPECT_EQ(VersionTable(downloads() / "version.txt"), VersionTable(serverTree() / "version.txt"));
    EXPECT_EQ(ReadText(downloads() / "version.txt").rfind("\xEF\xBB\xBF", 0), 0u);
    const std::vector<std::string> expected = {
        "启动游戏", "进入启动场景", "检查网络状态", "检查更新", "请求游戏启动配置成功", "请求资源版本文件成功",
        "开始下载资源", "请求资源size文件成功", "全部更新资源下载完成", "检查更新结束", "加载AB资源"};
    EXPECT_EQ(Statuses(), expected);
    auto records = AnalyticsRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].value("call", ""), "start");  // nothing reaches analytics before consent

    // Second start: no gate, nothing copied, nothing downloaded.
    TalkingDataInterface::Reset();
    fs::remove(data() / "analytics.jsonl");
    EXPECT_EQ(Run(), 0) << error;
    EXPECT_TRUE(Logged("LUA: StartGame: the Lua side is running"));
    EXPECT_FALSE(Logged("创建目录成功 " + downloads().string()));
    EXPECT_TRUE(Logged("需要下载资源数量=0"));
    EXPECT_FALSE(Contains(Statuses(), "开始下载资源"));
}

TEST_F(BootChainTest, RefusingConsentQuitsBeforeAnyAnalyticsAndAsksAgainNextTime) {
    EXPECT_EQ(Run(AnswerConsent("No"), 600), 0) << error;
    EXPECT_TRUE(Logged("Privacy: refused; quitting"));
    EXPECT_FALSE(Logged("Scene loaded: Default"));
    EXPECT_LT(frame, 100);  // it quit, it did not run out of frames
    EXPECT_TRUE(AnalyticsRecords().empty());
    EXPECT_FALSE(fs::exists(data() / "crash.jsonl") && !ReadText(data() / "crash.jsonl").empty());
    // Asked again.
    ResetTap();
    EXPECT_EQ(Run(AnswerConsent("Yes")), 0) << error;
    EXPECT_TRUE(Logged("LUA: StartGame: the Lua side is running"));
}

}  // namespace
}  // namespace boot_test
