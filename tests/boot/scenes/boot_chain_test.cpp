/*
 * Boots the game from the consent panel to the running Lua side against a local server tree, then
 * checks the log, the statuses, the files on disk and the requests served. A test usually prepares
 * the server tree, the game folder or the settings, and calls Run with a callback that is polled
 * during the run to tap panels. What a run leaves in the download and data folders is there for
 * the next Run of the same test, so second starts are played by calling it twice. A changed
 * version.txt needs an update.json without the old version_md5, or the boot takes it for stale.
 */
#include "boot_chain_fixture.h"

#include "engine/core/scene_query.h"
#include "engine/prefs/player_prefs.h"
#include "engine/ui/graphic.h"
#include "localization/qz_language.h"
#include "resources/signing/version_signature.h"
#include "resources/update/update_panels.h"
#include "util/text/strings.h"

namespace boot_test {
namespace {

// Entries of a version file, BOM or not.
QZLanguage VersionTable(const fs::path& p) {
    // A file that cannot be loaded counts as an empty table, so two unreadable files would compare
    // equal. The byte order mark check after the comparison below shows that the local file was
    // really written.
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
    // rfind with position 0 can match at the very start alone, so a result of 0 means that the
    // file begins with the UTF-8 byte order mark.
    EXPECT_EQ(ReadText(downloads() / "version.txt").rfind("\xEF\xBB\xBF", 0), 0u);
    // The whole list is compared, so a status that is added, dropped or moved in the boot breaks
    // this test even if the game still starts.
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
    // No callback is passed, so a consent panel shown again would find nobody to answer it and the
    // Lua line below would not come.
    EXPECT_EQ(Run(), 0) << error;
    EXPECT_TRUE(Logged("LUA: StartGame: the Lua side is running"));
    // The first start did log this line, so the check relies on Logged looking at the latest run
    // alone.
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
    // The crash file may exist, but it must be empty: a refusal leaves no record there either.
    EXPECT_FALSE(fs::exists(data() / "crash.jsonl") && !ReadText(data() / "crash.jsonl").empty());
    // Asked again.
    ResetTap();
    // A refusal is not kept as an answer. If it were, this start would quit like the first one
    // instead of reaching the Lua side.
    EXPECT_EQ(Run(AnswerConsent("Yes")), 0) << error;
    EXPECT_TRUE(Logged("LUA: StartGame: the Lua side is running"));
}


// --- failures, retries and the server's answers ---

std::string Md5Of(const std::string& bytes) { return Utility::MD5(bytes); }

// Adds a file to the server tree with its version and size entries.
void AddServerFile(const fs::path& tree, const std::string& name, const std::string& bytes) {
    // The file is written over if it exists, so the same call adds a new bundle or changes one
    // that is already listed.
    testing_support::WriteFile(tree / name, bytes);
    // Both tables are loaded whole and saved back, so the other entries stay. version.txt maps a
    // name to the MD5 of its bytes, size.txt to their number in decimal.
    auto v = QZLanguage::LoadFile(tree / "version.txt");
    auto s = QZLanguage::LoadFile(tree / "size.txt");
    // A fatal assertion needs a function that returns void, and it leaves this helper, not the
    // test that called it.
    ASSERT_TRUE(v && s);
    v->Set(name, Md5Of(bytes));
    s->Set(name, std::to_string(bytes.size()));
    ASSERT_TRUE(v->SaveFile(tree / "version.txt", false));
    ASSERT_TRUE(s->SaveFile(tree / "size.txt", false));
}


// The bundle is taken from the server while version.txt still lists it, so exactly one download
// fails. It is put back when the message box appears, and the retry then finds it.
TEST_F(BootChainTest, AFailedFileShowsTheRetryMessageAndTheRetryDownloadsOnlyThatFile) {
    const std::string bytes = ReadText(serverTree() / "prefabs/demo");
    fs::remove(serverTree() / "prefabs/demo");
    bool restored = false;
    std::string message;
    EXPECT_EQ(Run([&] {
        // Two phases: until the message box appears the consent panel is answered; once it is
        // there, its text is kept and the file restored, and from then on the retry button is
        // tapped.
        if (!restored) {
            if (auto* box = engine::FindObjectOfType<UIMessageBox>()) {
                message = box->mlabelMessage ? box->mlabelMessage->text : "";
                testing_support::WriteFile(serverTree() / "prefabs/demo", bytes);
                restored = true;
                // The consent tap is done; the tap state is cleared before another panel gets its
                // tap.
                ResetTap();
            } else {
                TapWhenShown("panel_privacy/Box/Yes");
                return;
            }
        }
        TapWhenShown("panel_updatemessagebox/Box/Yes");
    }), 0) << error;
    EXPECT_EQ(message, "资源下载失败");
    EXPECT_TRUE(Logged("LUA: StartGame: the Lua side is running"));
    const auto statuses = Statuses();
    // Gives the index of the first occurrence, or the length of the list if the status did not
    // come, which puts a missing status behind the ones that did.
    auto at = [&](const std::string& s) { return std::find(statuses.begin(), statuses.end(), s) - statuses.begin(); };
    EXPECT_LT(at("资源下载失败"), at("部分资源下载失败"));
    EXPECT_LT(at("部分资源下载失败"), at("点击重试"));
    EXPECT_LT(at("点击重试"), at("全部更新资源下载完成"));
    // The space after the path ends it, so a longer name such as prefabs/demo_copy is not counted.
    // The two requests are the failed one and the retry.
    EXPECT_EQ(CountLogged("serve: GET /version1.0/Android/prefabs/demo "), 2);
    // The retry goes back to the start of the update check: update.json is requested again, not
    // just the failed bundle.
    EXPECT_EQ(CountLogged("serve: GET /version1.0/Android/update.json "), 2);
    EXPECT_EQ(CountLogged("serve: GET /version1.0/Android/ab_lua "), 0);  // shipped, never fetched
    EXPECT_EQ(Md5Of(ReadText(downloads() / "prefabs/demo")), Md5Of(bytes));
}

TEST_F(BootChainTest, AnUpdateDownloadsExactlyTheChangedFilesAndARenamedOneWithTheSameMd5) {
    ASSERT_EQ(Run(AnswerConsent("Yes")), 0) << error;
    const std::string prefab = ReadText(serverTree() / "prefabs/demo");
    // Files are compared by name and MD5 together. A known MD5 under a new name is still a
    // download, not a local copy.
    AddServerFile(serverTree(), "prefabs/demo_copy", prefab);           // same bytes, a new name
    AddServerFile(serverTree(), "textures/demo", ReadText(serverTree() / "textures/demo") + "x");  // changed
    // AddServerFile has changed version.txt, so the digest in the old update.json no longer fits.
    // Without this line the update would be skipped as stale.
    testing_support::WriteFile(serverTree() / "update.json", "{}");      // no version_md5: not verified
    TalkingDataInterface::Reset();
    EXPECT_EQ(Run(), 0) << error;
    EXPECT_TRUE(Logged("需要下载资源数量=2"));
    EXPECT_TRUE(Logged("需要下载资源=prefabs/demo_copy"));
    EXPECT_TRUE(Logged("需要下载资源=textures/demo"));
    // prefabs/demo came with the first start and its entry is unchanged, so the second start does
    // not ask for it.
    EXPECT_EQ(CountLogged("serve: GET /version1.0/Android/prefabs/demo "), 0);
    EXPECT_EQ(ReadText(downloads() / "prefabs/demo_copy"), prefab);
}

TEST_F(BootChainTest, AStaleVersionFileSkipsTheUpdateAndTheGameRunsOnWhatIsOnDisk) {
    auto doc = nlohmann::json::parse(ReadText(serverTree() / "update.json"));
    // The digest is the right one in upper case. The comparison is by exact text, so even this
    // counts as a stale version file.
    doc["version_md5"] = util::text::ToUpperAscii(doc["version_md5"].get<std::string>());  // never matches
    WriteUpdateJson(doc);
    EXPECT_EQ(Run(AnswerConsent("Yes")), 0) << error;
    EXPECT_TRUE(Contains(Statuses(), "version文件不是最新的"));
    EXPECT_FALSE(Contains(Statuses(), "开始下载资源"));
    // The count is 0 although prefabs/demo is not on disk: with a stale version file the
    // comparison with the server is not used at all.
    EXPECT_TRUE(Logged("需要下载资源数量=0"));
    EXPECT_FALSE(fs::exists(downloads() / "prefabs/demo"));
    EXPECT_TRUE(Logged("LUA: StartGame: the Lua side is running"));  // from the shipped bundles
}

// The string "true", the number 1 and a bare true in place of the object must not stop the boot; a
// JSON true in the status field must.
TEST_F(BootChainTest, MaintenanceAndApplicationUpdatesStopTheBootOnlyOnAJsonTrue) {
    struct Case {
        nlohmann::json doc;
        bool stops;
        std::string notice;
    };
    // The JSON library turns a braced list into an object when each element is a pair that begins
    // with a string, and into an array otherwise. The extra braces here are what make these
    // objects.
    const std::vector<Case> cases = {
        {{{"maintenance", {{"status", true}, {"message", "服务器维护中"}}}}, true, "服务器维护中"},
        {{{"update", {{"status", true}}}}, true, ""},
        {{{"maintenance", {{"status", "true"}, {"message", "x"}}}, {"update", {{"status", 1}}}}, false, ""},
        {{{"maintenance", true}, {"update", nullptr}, {"ask_download", "3"}}, false, ""},
    };
    // Lives outside the loop because consent given in the first case is kept on disk; the panel
    // does not come up in the later ones.
    bool consented = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc.dump());
        WriteUpdateJson(c.doc);
        TalkingDataInterface::Reset();
        fs::remove(data() / "analytics.jsonl");
        std::string notice;
        bool backdrop = false;
        // The result of Run is not checked here. A case that must stop gets 300 frames instead of
        // 6000, which keeps the wait for a Lua line that must not come short.
        Run([&] {
            if (!consented) TapWhenShown("panel_privacy/Box/Yes");
            if (auto* panel = engine::FindObjectOfType<UIResourcesUpdate>()) {
                // Overwritten at each poll, so the last state of the panel counts, and it outlives
                // the panel itself.
                notice = panel->label_plan ? panel->label_plan->text : "";
                backdrop = panel->background && panel->background->activeSelf();
            }
        }, c.stops ? 300 : 6000);
        consented = true;
        EXPECT_EQ(Logged("LUA: StartGame: the Lua side is running"), !c.stops);
        EXPECT_EQ(notice, c.notice);
        // The backdrop goes with a notice text: the maintenance case shows both, the application
        // update neither.
        EXPECT_EQ(backdrop, !c.notice.empty());
        EXPECT_TRUE(Contains(Statuses(), "请求游戏启动配置成功"));
        // is_object comes before the index because the last case holds null there, and indexing a
        // const null by key throws. The number 1 of the third case does not equal a JSON true, so
        // just the second case expects the update call.
        EXPECT_EQ(Logged("TapUpdate UpdateGame"), c.doc.contains("update") && c.doc["update"].is_object() &&
                                                       c.doc["update"]["status"] == true);
    }
}

TEST_F(BootChainTest, AskDownloadWithTheRunningBuildAsksTheSizeAndAcceptingDownloads) {
    // 1 << 20 is 1048576 bytes. Three such files are 3145728 bytes, shown as 3.00MB, so the
    // question counts in units of 1024 * 1024; prefabs/demo is too small to show in two decimals.
    std::string mib(1 << 20, 'a');
    for (int i = 0; i < 3; ++i) {
        // A different first byte gives each file an MD5 of its own.
        mib[0] = char('0' + i);
        AddServerFile(serverTree(), "big/" + std::to_string(i), mib);
    }
    fs::remove(serverTree() / "update.json");
    // The list mixes numbers and strings; the question is asked because the running build is among
    // them.
    WriteUpdateJson({{"ask_download", {1, "3", ECGlobal::Build}}});
    std::string question;
    bool consented = false;
    EXPECT_EQ(Run([&] {
        if (!consented) {
            TapWhenShown("panel_privacy/Box/Yes");
            if (engine::FindObjectOfType<UIMessageBox>()) {
                consented = true;
                ResetTap();
            }
            return;
        }
        // The first text is kept, so a later change of the box does not replace the question.
        if (auto* box = engine::FindObjectOfType<UIMessageBox>(); box && question.empty())
            question = box->mlabelMessage ? box->mlabelMessage->text : "";
        TapWhenShown("panel_updatemessagebox/Box/Yes");
    }), 0) << error;
    // 3 MiB of new files plus the one bundle not shipped.
    EXPECT_NE(question.find("更新包大小 3.00MB"), std::string::npos) << question;
    EXPECT_TRUE(Contains(Statuses(), "点击下载资源"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fs::exists(downloads() / ("big/" + std::to_string(i))));
}

TEST_F(BootChainTest, CleanABsDeletesTheDownloadFolderAndCopiesTheShippedFilesAgain) {
    ASSERT_EQ(Run(AnswerConsent("Yes")), 0) << error;
    testing_support::WriteFile(downloads() / "stale.bin", "old");
    // Set between two runs, so it is saved at once for the next start to find.
    engine::PlayerPrefs::SetString("CleanABs", "1");
    ASSERT_TRUE(engine::PlayerPrefs::Save());
    TalkingDataInterface::Reset();
    EXPECT_EQ(Run(), 0) << error;
    EXPECT_TRUE(Logged("删除沙盒资源目录 " + downloads().string() + "/"));
    EXPECT_TRUE(Logged("创建目录成功 " + downloads().string() + "/"));
    EXPECT_FALSE(fs::exists(downloads() / "stale.bin"));
    // The flag is put back to 0, so the folder is cleaned once and not at each start.
    EXPECT_EQ(engine::PlayerPrefs::GetString("CleanABs"), "0");
    // Android must be the sole entry beside itself: a temporary or renamed folder left by the
    // cleaning would show up here.
    for (const auto& e : fs::directory_iterator(downloads().parent_path()))
        EXPECT_EQ(e.path().filename(), "Android") << "left behind: " << e.path();
}

TEST_F(BootChainTest, AFolderWithoutItsVersionFileIsCopiedAgainAndListsOnlyWhatWasCopied) {
    // A shipped file missing from the package: the local version file must not claim it.
    fs::remove(game() / "StreamingAssets/Android/textures/demo");
    ASSERT_EQ(Run(AnswerConsent("Yes")), 0) << error;
    EXPECT_TRUE(Logged("本地资源文件不存在 "));
    EXPECT_TRUE(Logged("需要下载资源=textures/demo"));  // listed as missing, so fetched
    EXPECT_TRUE(fs::exists(downloads() / "textures/demo"));
    // As a kill during the first copy leaves it: files there, no version file yet.
    fs::remove(downloads() / "version.txt");
    TalkingDataInterface::Reset();
    EXPECT_EQ(Run(), 0) << error;
    // The first start downloaded both bundles, but the version file that listed them is gone. The
    // new one lists what was copied from the package, and the package has neither.
    EXPECT_TRUE(Logged("需要下载资源=textures/demo"));
    EXPECT_TRUE(Logged("需要下载资源数量=2"));  // textures/demo and prefabs/demo: the copy listed neither
}

TEST_F(BootChainTest, VersionFileNamesThatLeaveTheDownloadFolderAreRefused) {
    const std::string bytes = "evil";
    // One name for each way out of the folder or around a plain path: parent steps, an absolute
    // path, backslashes, a drive prefix, an empty segment and a dot segment.
    for (const char* name : {"../../evil", "/tmp/evil_abs", "a\\..\\evil", "C:evil", "a//evil", "./evil"}) {
        auto v = QZLanguage::LoadFile(serverTree() / "version.txt");
        // The MD5 fits the bytes, so a refusal cannot be put down to a checksum that does not
        // match.
        v->Set(name, Md5Of(bytes));
        v->SaveFile(serverTree() / "version.txt", false);
    }
    testing_support::WriteFile(dir / "out/evil", bytes);
    WriteUpdateJson(nlohmann::json::object());  // the version file changed: no version_md5
    std::string message;
    Run([&] {
        TapWhenShown("panel_privacy/Box/Yes");
        if (auto* box = engine::FindObjectOfType<UIMessageBox>()) {
            message = box->mlabelMessage ? box->mlabelMessage->text : "";
            // Quits instead of retrying, as the refused names would fail again.
            engine::Application::Quit();
        }
    });
    EXPECT_EQ(message, "资源下载失败");
    EXPECT_TRUE(Contains(Statuses(), "部分资源下载失败"));
    EXPECT_TRUE(fs::exists(downloads() / "prefabs/demo"));  // the good entries still arrive
    // The whole test folder is searched, because a name that got through could land at different
    // depths; out/evil, written above, is the one match allowed.
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (e.path().filename().string().find("evil") != std::string::npos) {
            EXPECT_EQ(e.path(), dir / "out/evil") << "written: " << e.path();
        }
    }
    // The absolute name points outside the test folder, where the search above does not look.
    EXPECT_FALSE(fs::exists("/tmp/evil_abs"));
}

TEST_F(BootChainTest, AScriptBundleThatCannotLoadShowsTheRetryAndTheRetryFetchesItAgain) {
    ASSERT_EQ(Run(AnswerConsent("Yes")), 0) << error;
    // The entry in the local version file still matches the server's, so the update check sees
    // nothing to do. The damage shows when the bundle is loaded.
    testing_support::WriteFile(downloads() / "ab_lua", "not a bundle");
    TalkingDataInterface::Reset();
    fs::remove(data() / "analytics.jsonl");
    std::string message;
    EXPECT_EQ(Run([&] {
        if (auto* box = engine::FindObjectOfType<UIMessageBox>(); box && message.empty())
            message = box->mlabelMessage ? box->mlabelMessage->text : "";
        TapWhenShown("panel_updatemessagebox/Box/Yes");
    }), 0) << error;
    EXPECT_EQ(message, "资源下载失败");
    EXPECT_TRUE(Contains(Statuses(), "点击重试"));
    // The single request is the retry's: before it, ab_lua counted as up to date.
    EXPECT_EQ(CountLogged("serve: GET /version1.0/Android/ab_lua "), 1);
    EXPECT_TRUE(Logged("LUA: StartGame: the Lua side is running"));
}

TEST_F(BootChainTest, WithAPublicKeyAnUnsignedVersionFileIsRefusedAndTheGameGoesOnWithWhatItHas) {
    std::string key, publicHex;
    ASSERT_TRUE(resources::GenerateEd25519Key(key));
    ASSERT_TRUE(resources::Ed25519PublicKeyHex(key, publicHex));
    Serve();
    WriteSettings({{"update", {{"publicKey", publicHex}}}});
    EXPECT_EQ(Run(AnswerConsent("Yes")), 0) << error;
    EXPECT_TRUE(Logged("需要下载资源数量=0"));
    EXPECT_FALSE(fs::exists(downloads() / "prefabs/demo"));
    EXPECT_TRUE(Logged("LUA: StartGame: the Lua side is running"));
    // Signed: accepted.
    std::string sig;
    // The signature covers the exact bytes of version.txt, so a later edit of that file would need
    // a new one.
    ASSERT_TRUE(resources::SignEd25519(key, ReadText(serverTree() / "version.txt"), sig));
    testing_support::WriteFile(serverTree() / "version.txt.sig", sig);
    TalkingDataInterface::Reset();
    EXPECT_EQ(Run(), 0) << error;
    EXPECT_TRUE(Logged("需要下载资源数量=1"));
    EXPECT_TRUE(fs::exists(downloads() / "prefabs/demo"));
}

TEST_F(BootChainTest, AFolderOfScriptsAloneIsACompleteGameForALocalRun) {
    fs::remove_all(game() / "content");
    fs::remove_all(game() / "resources");
    fs::remove_all(game() / "StreamingAssets");
    // Goes round the fixture's Run: the shell modules are set up without bundles and the first
    // scene is MainGame, so neither consent nor the update scene comes first.
    engine::RunConfig config;
    config.gameDir = game().string();
    config.dataDir = data().string();
    config.frames = 600;
    config.fps = 240;
    config.firstScene = "MainGame";
    engine::ModuleList modules = app::ShellModules({.local = true, .bundles = false, .nativeMessages = {}});
    modules.Add<DriverModule>([this] {
        if (Logged("LUA: StartGame: the Lua side is running")) engine::Application::Quit();
    });
    EXPECT_EQ(engine::GameRunner::Run(config, modules, &error), 0) << error;
    EXPECT_TRUE(Logged("LUA: StartGame: the Lua side is running"));
    EXPECT_FALSE(Logged("初始化资源管理器"));  // no update check
    EXPECT_FALSE(fs::exists(data() / "abdoc"));
}

TEST_F(BootChainTest, RefusingTheDownloadQuestionQuits) {
    WriteUpdateJson({{"ask_download", {ECGlobal::Build}}});
    bool asked = false;
    EXPECT_EQ(Run([&] {
        // The same two phases as for accepting, but the second tap goes to Close.
        if (!asked) {
            TapWhenShown("panel_privacy/Box/Yes");
            if (engine::FindObjectOfType<UIMessageBox>()) {
                asked = true;
                ResetTap();
            }
            return;
        }
        TapWhenShown("panel_updatemessagebox/Box/Close");
    }), 0) << error;
    EXPECT_TRUE(Contains(Statuses(), "拒绝下载"));
    EXPECT_FALSE(Contains(Statuses(), "点击下载资源"));
    EXPECT_FALSE(fs::exists(downloads() / "prefabs/demo"));
    // Unlike a stale version file, a refused download does not let the game go on with the shipped
    // bundles.
    EXPECT_FALSE(Logged("LUA: StartGame"));
}

TEST_F(BootChainTest, WithoutUsableSizesTheProgressCountsFiles) {
    // An entry that is present but not a number: the boot logs it and goes on without a total
    // size.
    testing_support::WriteFile(serverTree() / "size.txt", "prefabs/demo = lots\n");
    std::vector<std::string> shown;
    EXPECT_EQ(Run([&] {
        TapWhenShown("panel_privacy/Box/Yes");
        if (auto* panel = engine::FindObjectOfType<UIResourcesUpdate>(); panel && panel->label_progress) {
            // The label is polled, so a text is kept when it differs from the last one; otherwise
            // the list would fill with repeats.
            if (shown.empty() || shown.back() != panel->label_progress->text) shown.push_back(panel->label_progress->text);
        }
    }), 0) << error;
    EXPECT_TRUE(Logged("资源大小无法解析 prefabs/demo=lots"));
    // One file is to be downloaded, so the count starts at 0/1; the label still ends on a
    // percentage.
    EXPECT_TRUE(Contains(shown, "0/1")) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown.back(), "100.00%");
    EXPECT_TRUE(fs::exists(downloads() / "prefabs/demo"));
}

}  // namespace
}  // namespace boot_test
