// The boot as a player meets it: the real ecshell binary runs a packed game through the privacy
// gate, the update check against a resource server on 127.0.0.1 (`ecshell serve`, or a server
// that misbehaves on purpose), the downloads and the bundles, up to the game's StartGame; the
// checks read the log, <data>/analytics.jsonl, the preferences and the files on disk.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "e2e_game.h"
#include "resource_server.h"
#include "resources/signing/version_signature.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

namespace e2e {
namespace {

using Fault = ResourceServer::Fault;

// Screen points (pixels from the bottom left of the default 1080 x 1920 screen) of the buttons of
// the shell's panels: the consent panel's "同意" / "不同意" and the message box's confirm button.
constexpr int kConsentYes[2] = {740, 580};
constexpr int kConsentNo[2] = {340, 580};
constexpr int kMessageBoxYes[2] = {540, 760};
constexpr int kMessageBoxClose[2] = {920, 1210};

std::string Tap(int frame, const int (&at)[2]) {
    std::ostringstream s;
    s << frame << " touch 0 began " << at[0] << " " << at[1] << "\n"
      << frame + 1 << " touch 0 ended " << at[0] << " " << at[1] << "\n";
    return s.str();
}

// Taps at `at` every `every` frames: answers a message box whenever one is up.
std::string TapEvery(const int (&at)[2], int every, int until) {
    std::string lines;
    for (int f = every; f < until; f += every) lines += Tap(f, at);
    return lines;
}

// name = md5 lines of a version file (a byte-order mark allowed).
std::map<std::string, std::string> VersionEntries(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos) out.emplace(line.substr(0, eq), line.substr(eq + 3));
    }
    return out;
}

// Names of the server's version file that the local one lacks or lists with another MD5.
std::set<std::string> Changed(const std::map<std::string, std::string>& local,
                              const std::map<std::string, std::string>& server) {
    std::set<std::string> out;
    for (const auto& [name, md5] : server)
        if (auto it = local.find(name); it == local.end() || it->second != md5) out.insert(name);
    return out;
}

// The server files that are no bundle (asked at every check).
bool IsListFile(const std::string& name) {
    return name == "update.json" || name == "version.txt" || name == "size.txt" || name == "version.txt.sig";
}

std::set<std::string> BundlesRequested(const ResourceServer& server) {
    std::set<std::string> out;
    const std::string prefix = std::string("version") + Game::kVersion + "/" + Game::kPlatform + "/";
    for (const auto& h : server.Hits())
        if (h.path.rfind(prefix, 0) == 0 && !IsListFile(h.path.substr(prefix.size())))
            out.insert(h.path.substr(prefix.size()));
    return out;
}

// Whether the statuses hold these in this order (others between them allowed).
bool InOrder(const std::vector<std::string>& statuses, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const auto& s : statuses)
        if (at < wanted.size() && s == wanted[at]) ++at;
    return at == wanted.size();
}

std::string Joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += s + " | ";
    return out;
}

class BootE2e : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveBootChain()) GTEST_SKIP() << "the boot scenes (Privacy, Default, UpdateGame, MainGame) are not built yet";
    }

    // The server over the packed tree, the game pointed at it; consent already given unless asked.
    void Serve(bool consentGiven = true, const json& settings = json::object()) {
        server = std::make_unique<ResourceServer>(game.serverRoot());
        json s = {{"firstScene", "Privacy"}};
        s.merge_patch(settings);
        game.WriteSettings(server->BaseUrl(), s);
        if (consentGiven) game.WritePrefs({{"AcceptPivacy", 1}});
    }
    // A second version on the server: ui/a changed and the scripts tagged v2; the shipped copy stays.
    void PackNewerServer() {
        game.WriteAsset("ui/a.txt", "asset ui/a, second version");
        game.WriteScriptTag("v2");
        game.Pack(false);
    }
    // Runs the game to its end (its script quits a few frames after StartGame).
    std::string RunToEnd(const std::vector<std::string>& extra = {}, double fps = 0) {
        auto run = game.Start(extra, fps);
        const int code = run->Wait(90s);
        const std::string out = run->output();
        EXPECT_EQ(code, 0) << out;
        return out;
    }
    std::map<std::string, std::string> LocalVersion() const {
        return VersionEntries(Game::Read(game.downloads() / "version.txt"));
    }
    std::map<std::string, std::string> ServerVersion() const {
        return VersionEntries(Game::Read(game.serverDir() / "version.txt"));
    }
    // Every file the server lists is on disk with its MD5, and no part file is left.
    void ExpectDownloadsMatchTheServer() {
        for (const auto& [name, md5] : ServerVersion()) {
            EXPECT_EQ(Md5(Game::Read(game.downloads() / name)), md5) << name;
            EXPECT_EQ(LocalVersion()[name], md5) << name;
        }
        for (const auto& f : Game::FilesUnder(game.downloads()))
            EXPECT_FALSE(f.ends_with(".part") || f.find(".ecs-tmp-") != std::string::npos) << f;
    }

    Game game;
    std::unique_ptr<ResourceServer> server;
};

TEST_F(BootE2e, FirstStartCopiesTheShippedFilesThenUpdatesAndTheSecondCopiesNothing) {
    game.Pack();
    const auto shipped = VersionEntries(Game::Read(game.shippedDir() / "version.txt"));
    PackNewerServer();
    const std::set<std::string> changed = Changed(shipped, ServerVersion());
    ASSERT_TRUE(changed.count("ui/a") && changed.count("ab_lua")) << changed.size();
    ASSERT_FALSE(changed.count("c"));

    // The real resource server of the shell over the packed tree.
    ChildProcess serve(EcshellBinary(), {"serve", game.serverRoot().string(), "--port", "0"}, game.root());
    ASSERT_TRUE(serve.WaitForOutput(" (Ctrl-C stops)", 30s)) << serve.output();
    const std::string banner = serve.output();
    const size_t at = banner.find("http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << banner;
    const std::string base = banner.substr(at, banner.find(' ', at) - at);
    game.WriteSettings(base, {{"firstScene", "Privacy"}});
    game.WritePrefs({{"AcceptPivacy", 1}});

    const std::string first = RunToEnd();
    EXPECT_NE(first.find("创建目录成功 " + game.downloads().string()), std::string::npos) << first;
    EXPECT_NE(first.find("e2e: StartGame v2"), std::string::npos) << first;
    for (const auto& name : changed) EXPECT_NE(first.find("需要下载资源=" + name + "\n"), std::string::npos) << name;
    EXPECT_NE(first.find("需要下载资源数量=" + std::to_string(changed.size())), std::string::npos);
    EXPECT_TRUE(InOrder(game.Startups(), {"启动游戏", "进入启动场景", "检查网络状态", "检查更新", "请求游戏启动配置成功",
                                           "请求资源版本文件成功", "开始下载资源", "请求资源size文件成功",
                                           "全部更新资源下载完成", "检查更新结束", "加载AB资源"}))
        << Joined(game.Startups());
    ExpectDownloadsMatchTheServer();
    // The shipped files that did not change were copied, not downloaded.
    EXPECT_EQ(Game::Read(game.downloads() / "c"), Game::Read(game.shippedDir() / "c"));

    ASSERT_TRUE(ChildProcess::WaitUntil([&] { return serve.output().find("serve: GET /version1.0/Android/ui/a ") != std::string::npos; }, 5s));
    const std::string servedFirst = serve.output();
    for (const auto& name : changed)
        EXPECT_EQ(CountOf(servedFirst, "serve: GET /version1.0/Android/" + name + " 200"), 1u) << name;
    EXPECT_EQ(CountOf(servedFirst, "serve: GET /version1.0/Android/c "), 0u);

    game.ClearAnalytics();
    const std::string second = RunToEnd();
    EXPECT_EQ(second.find("创建目录成功 " + game.downloads().string()), std::string::npos) << second;
    EXPECT_NE(second.find("需要下载资源数量=0"), std::string::npos) << second;
    EXPECT_NE(second.find("e2e: StartGame v2"), std::string::npos);
    EXPECT_FALSE(Contains(game.Startups(), "开始下载资源"));
    std::this_thread::sleep_for(1200ms);  // the server hands its log lines on once a second
    const std::string servedSecond = serve.output().substr(servedFirst.size());
    EXPECT_NE(servedSecond.find("serve: GET /version1.0/Android/version.txt 200"), std::string::npos) << servedSecond;
    EXPECT_EQ(servedSecond.find("serve: GET /version1.0/Android/ab_lua"), std::string::npos) << servedSecond;
    EXPECT_EQ(servedSecond.find("size.txt"), std::string::npos) << servedSecond;
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(10s), 0);
}

TEST_F(BootE2e, ChangedFilesAndAFileRenamedWithTheSameMd5AreExactlyWhatIsDownloaded) {
    game.Pack();
    const auto shipped = VersionEntries(Game::Read(game.shippedDir() / "version.txt"));
    PackNewerServer();
    const std::string cBytes = Game::Read(game.serverDir() / "c");
    game.AddServerFile("ui/moved", cBytes);  // the bytes of c under a new name
    Serve();
    std::set<std::string> expected = Changed(shipped, ServerVersion());
    ASSERT_TRUE(expected.count("ui/moved"));
    const std::string out = RunToEnd();
    EXPECT_NE(out.find("e2e: StartGame v2"), std::string::npos) << out;
    EXPECT_EQ(BundlesRequested(*server), expected);
    EXPECT_EQ(Game::Read(game.downloads() / "ui/moved"), cBytes);
    EXPECT_EQ(Game::Read(game.downloads() / "c"), cBytes);  // kept
    ExpectDownloadsMatchTheServer();
}

TEST_F(BootE2e, AFailedFileShowsTheFailureAndTheRetryDownloadsOnlyThatFile) {
    game.Pack();
    game.WriteAsset("ui/b.txt", "asset ui/b, second version");
    PackNewerServer();
    Serve();
    const std::string prefix = std::string("version") + Game::kVersion + "/" + Game::kPlatform + "/";
    server->SetFault(prefix + "ui/b", Fault::Status500, 1);
    const auto input = game.WriteInput("retry.txt", TapEvery(kMessageBoxYes, 20, 6000));
    const std::string out = RunToEnd({"--input", input.string()}, 100);
    EXPECT_NE(out.find("e2e: StartGame v2"), std::string::npos) << out;
    EXPECT_NE(out.find("ResourcesManager: 资源下载失败"), std::string::npos) << out;
    const auto statuses = game.Startups();
    EXPECT_TRUE(InOrder(statuses, {"资源下载失败", "部分资源下载失败", "点击重试", "检查网络状态", "请求游戏启动配置成功",
                                   "请求资源版本文件成功", "请求资源size文件成功", "全部更新资源下载完成", "加载AB资源"}))
        << Joined(statuses);
    EXPECT_EQ(server->HitsOf("ui/b").size(), 2u);
    EXPECT_EQ(server->HitsOf("ui/a").size(), 1u);
    EXPECT_EQ(server->HitsOf("ab_lua").size(), 1u);
    EXPECT_EQ(server->HitsOf("size.txt").size(), 2u);  // the retry asks everything again
    EXPECT_EQ(server->HitsOf("update.json").size(), 2u);
    ExpectDownloadsMatchTheServer();
}

// Other ways a file fails: bytes that do not match their MD5, a body cut in the middle (continued
// by a range request on the retry), a server that ignores ranges.
TEST_F(BootE2e, WrongBytesAndACutBodyFailTheirFilesAndTheRetryMendsBoth) {
    game.Pack();
    std::mt19937 rng(5);
    std::string large(3u << 20, '\0');
    for (auto& b : large) b = char(rng());
    game.WriteAsset("ui/b.txt", large);
    PackNewerServer();
    Serve();
    const std::string prefix = std::string("version") + Game::kVersion + "/" + Game::kPlatform + "/";
    server->SetFault(prefix + "ui/a", Fault::WrongBytes, 1);
    server->SetFault(prefix + "ui/b", Fault::CutHalf, 1);
    const auto input = game.WriteInput("retry.txt", TapEvery(kMessageBoxYes, 20, 6000));
    const std::string out = RunToEnd({"--input", input.string()}, 100);
    EXPECT_NE(out.find("e2e: StartGame v2"), std::string::npos) << out;
    const auto analytics = game.Analytics();
    bool md5Failure = false;
    for (const auto& r : analytics)
        if (r.value("event", "") == "startup" && r["properties"].value("status", "") == "资源下载失败-md5效验失败")
            md5Failure = r["properties"].value("file", "") == "ui/a";
    EXPECT_TRUE(md5Failure) << Joined(game.Startups());
    EXPECT_TRUE(InOrder(game.Startups(), {"部分资源下载失败", "点击重试", "全部更新资源下载完成"})) << Joined(game.Startups());
    const auto a = server->HitsOf("ui/a"), b = server->HitsOf("ui/b");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(a[1].range, "");                      // a mismatch keeps nothing to continue
    EXPECT_EQ(b[1].range.rfind("bytes=", 0), 0u);   // the cut body is continued
    EXPECT_EQ(b[1].status, 206);
    EXPECT_EQ(server->HitsOf("ab_lua").size(), 1u);
    ExpectDownloadsMatchTheServer();
}

// A script bundle that arrives whole (its MD5 as listed) but cannot be opened: the failure message
// with its retry, never an endless wait; once the server has a good one, the retry fetches it.
TEST_F(BootE2e, AScriptBundleThatCannotLoadShowsTheRetryAndTheRetryFetchesItAgain) {
    game.Pack();
    PackNewerServer();
    game.ReplaceServerFile("ab_lua", std::string(4096, 'q'));  // no bundle, and no whole AES block count
    Serve();
    const auto input = game.WriteInput("retry.txt", TapEvery(kMessageBoxYes, 20, 9000));
    auto run = game.Start({"--input", input.string()}, 100);
    ASSERT_TRUE(run->WaitForOutput("ab_lua cannot be loaded", 60s)) << run->output();
    EXPECT_TRUE(run->WaitForOutput("ResourcesManager: 资源下载失败", 10s)) << run->output();
    game.Pack(false);  // the good bundle is published
    EXPECT_EQ(run->Wait(90s), 0) << run->output();
    EXPECT_NE(run->output().find("e2e: StartGame v2"), std::string::npos) << run->output();
    EXPECT_GE(server->HitsOf("ab_lua").size(), 2u);
    ExpectDownloadsMatchTheServer();
}

TEST_F(BootE2e, AVersionFileWhoseMd5DiffersSkipsTheUpdateAndLoadsWhatIsOnDisk) {
    game.Pack();
    PackNewerServer();
    game.EditUpdateJson({{"version_md5", "0123456789abcdef0123456789abcdef"}});
    Serve();
    const std::string out = RunToEnd();
    EXPECT_NE(out.find("e2e: StartGame v1"), std::string::npos) << out;  // the shipped scripts
    EXPECT_NE(out.find("version文件不是最新的:"), std::string::npos);
    EXPECT_TRUE(Contains(game.Startups(), "version文件不是最新的"));
    EXPECT_FALSE(Contains(game.Startups(), "开始下载资源"));
    EXPECT_TRUE(BundlesRequested(*server).empty());
    EXPECT_TRUE(server->HitsOf("size.txt").empty());
}

TEST_F(BootE2e, WithThePublishersKeyOnlyASignedVersionFileIsUsed) {
    game.Pack();
    std::string pem, error;
    ASSERT_TRUE(resources::GenerateEd25519Key(pem, &error)) << error;
    const fs::path key = testing_support::WriteFile(game.root() / "key.pem", pem);
    game.WriteAsset("ui/a.txt", "asset ui/a, signed second version");
    game.WriteScriptTag("v2");
    const std::string packed = game.Pack(false, {"--sign", key.string()});
    const size_t at = packed.find("update.publicKey: ");
    ASSERT_NE(at, std::string::npos) << packed;
    const std::string publicKey = packed.substr(at + 18, 64);
    Serve(true, {{"update", {{"publicKey", publicKey}}}});

    // A version file changed after signing (its MD5 in update.json made to match) is refused.
    game.AddServerFile("ui/extra", "not signed");
    std::string out = RunToEnd();
    EXPECT_NE(out.find("version文件签名校验失败, 本次不更新资源: the signature does not match the version file"),
              std::string::npos) << out;
    EXPECT_NE(out.find("e2e: StartGame v1"), std::string::npos);
    EXPECT_TRUE(BundlesRequested(*server).empty());

    // No signature file: refused as well.
    game.Pack(false, {"--sign", key.string()});
    fs::remove(game.serverDir() / "version.txt.sig");
    out = RunToEnd();
    EXPECT_NE(out.find("本次不更新资源: the signature file could not be fetched"), std::string::npos) << out;
    EXPECT_NE(out.find("e2e: StartGame v1"), std::string::npos);

    // Signed as packed: the update goes ahead.
    game.Pack(false, {"--sign", key.string()});
    out = RunToEnd();
    EXPECT_EQ(out.find("签名校验失败"), std::string::npos) << out;
    EXPECT_NE(out.find("e2e: StartGame v2"), std::string::npos) << out;
    EXPECT_FALSE(server->HitsOf("version.txt.sig").empty());
    ExpectDownloadsMatchTheServer();
}

TEST_F(BootE2e, MaintenanceShowsItsMessageAndStops) {
    game.Pack();
    game.EditUpdateJson({{"maintenance", {{"status", true}, {"message", "停服维护 10:00-12:00"}}}});
    Serve();
    auto run = game.Start({}, 60);
    ASSERT_TRUE(run->WaitForOutput("停服维护 10:00-12:00", 60s)) << run->output();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(run->running());
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30s), 0);
    EXPECT_EQ(run->output().find("e2e: StartGame"), std::string::npos);
    EXPECT_TRUE(server->HitsOf("version.txt").empty());
    EXPECT_TRUE(Contains(game.Startups(), "请求游戏启动配置成功"));
    EXPECT_FALSE(Contains(game.Startups(), "检查更新结束"));
}

TEST_F(BootE2e, AnApplicationUpdateOpensTheStoreAndStops) {
    game.Pack();
    game.EditUpdateJson({{"update", {{"status", true}}}});
    Serve();
    auto run = game.Start({}, 60);
    ASSERT_TRUE(run->WaitForOutput("TapUpdate UpdateGame", 60s)) << run->output();
    EXPECT_TRUE(run->WaitForOutput("desktop store: the application update page would open here", 5s)) << run->output();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(run->running());
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30s), 0);
    EXPECT_EQ(run->output().find("e2e: StartGame"), std::string::npos);
    EXPECT_TRUE(server->HitsOf("version.txt").empty());
}

TEST_F(BootE2e, AskDownloadShowsTheSizeAndAcceptingDownloads) {
    game.Pack();
    std::mt19937 rng(3);
    for (const char* name : {"big/one", "big/two", "big/three"}) {
        std::string bytes(1048576, '\0');
        for (auto& b : bytes) b = char(rng());
        game.AddServerFile(name, bytes);
    }
    game.EditUpdateJson({{"ask_download", {7, 3}}});  // the running build is 3
    Serve();
    const auto input = game.WriteInput("accept.txt", TapEvery(kMessageBoxYes, 20, 6000));
    const std::string out = RunToEnd({"--input", input.string()}, 100);
    EXPECT_NE(out.find("更新包大小 3.00MB"), std::string::npos) << out;
    EXPECT_NE(out.find("e2e: StartGame v1"), std::string::npos);
    EXPECT_TRUE(InOrder(game.Startups(), {"开始下载资源", "点击下载资源", "全部更新资源下载完成"})) << Joined(game.Startups());
    EXPECT_EQ(BundlesRequested(*server), (std::set<std::string>{"big/one", "big/two", "big/three"}));
    ExpectDownloadsMatchTheServer();
}

TEST_F(BootE2e, RefusingTheDownloadQuestionQuitsWithoutDownloading) {
    game.Pack();
    game.AddServerFile("big/one", std::string(1048576, 'x'));
    game.EditUpdateJson({{"ask_download", {3}}});
    Serve();
    const auto input = game.WriteInput("close.txt", TapEvery(kMessageBoxClose, 20, 6000));
    auto run = game.Start({"--input", input.string()}, 100);
    EXPECT_EQ(run->Wait(60s), 0) << run->output();
    EXPECT_NE(run->output().find("更新包大小 1.00MB"), std::string::npos) << run->output();
    EXPECT_EQ(run->output().find("e2e: StartGame"), std::string::npos);
    EXPECT_TRUE(InOrder(game.Startups(), {"开始下载资源", "拒绝下载"})) << Joined(game.Startups());
    EXPECT_TRUE(BundlesRequested(*server).empty());
}

TEST_F(BootE2e, WithoutANetworkTheCheckAsksToRetryAndRequestsNothing) {
    game.Pack();
    Serve(true, {{"application", {{"internetReachability", "NotReachable"}}}});
    auto run = game.Start({}, 60);
    ASSERT_TRUE(run->WaitForOutput("ResourcesManager: 请检查网络", 60s)) << run->output();
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30s), 0);
    EXPECT_TRUE(server->Hits().empty());
    const auto statuses = game.Startups();
    EXPECT_TRUE(Contains(statuses, "检查网络状态"));
    EXPECT_FALSE(Contains(statuses, "检查更新"));
}

TEST_F(BootE2e, CleanAbsDeletesTheDownloadFolderAndCopiesTheShippedFilesAgain) {
    game.Pack();
    Serve();
    RunToEnd();
    testing_support::WriteFile(game.downloads() / "stale.bin", "left by an old version");
    game.WritePrefs({{"AcceptPivacy", 1}, {"CleanABs", "1"}});
    const std::string out = RunToEnd();
    EXPECT_NE(out.find("删除沙盒资源目录 "), std::string::npos) << out;
    EXPECT_NE(out.find("创建目录成功 " + game.downloads().string()), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(game.downloads() / "stale.bin"));
    EXPECT_EQ(game.Prefs().value("CleanABs", ""), "0");
    EXPECT_NE(out.find("e2e: StartGame v1"), std::string::npos);
    ExpectDownloadsMatchTheServer();
    for (const auto& f : Game::FilesUnder(game.data() / "abdoc")) EXPECT_EQ(f.find("stale"), std::string::npos) << f;
}

// Killed in the middle of a large download, then started again: with a server that honours
// ranges the part is continued, with one that does not it starts over; never a half file.
class KilledDownload : public BootE2e, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledDownload, ResumesAndNeverLoadsAHalfFile) {
    const bool ranges = GetParam();
    game.Pack();
    std::mt19937_64 rng(11);
    std::string big(24u << 20, '\0');
    for (size_t i = 0; i + 8 <= big.size(); i += 8) {
        const uint64_t v = rng();
        std::memcpy(&big[i], &v, 8);
    }
    game.WriteAsset("big.txt", big);
    game.WriteBundles({"ui/a", "ui/b", "c", "big"}, {"ui/a", "ui/b", "c"});
    game.Pack(false);
    Serve();
    server->SetRangesHonoured(ranges);
    const std::string prefix = std::string("version") + Game::kVersion + "/" + Game::kPlatform + "/";
    server->SetSlowRate(4u << 20);
    server->SetFault(prefix + "big", Fault::Slow, 1);
    const fs::path part = game.downloads() / "big.part";
    {
        auto run = game.Start({}, 60);
        ASSERT_TRUE(ChildProcess::WaitUntil([&] {
            std::error_code ec;
            return fs::file_size(part, ec) > (6u << 20) && !ec;
        }, 60s)) << run->output();
        run->Signal(SIGKILL);
        EXPECT_EQ(run->Wait(10s), 128 + SIGKILL);
    }
    const uint64_t kept = fs::file_size(part);
    EXPECT_LT(kept, fs::file_size(game.serverDir() / "big"));
    EXPECT_FALSE(fs::exists(game.downloads() / "big"));  // never a half file under its name
    EXPECT_EQ(LocalVersion().count("big"), 0u);

    const std::string out = RunToEnd();
    EXPECT_NE(out.find("e2e: StartGame v1"), std::string::npos) << out;
    const auto hits = server->HitsOf("big");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].range, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(hits[1].status, ranges ? 206 : 200);
    ExpectDownloadsMatchTheServer();
}

INSTANTIATE_TEST_SUITE_P(Server, KilledDownload, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "HonoursRanges" : "IgnoresRanges"; });

TEST_F(BootE2e, AHostileVersionFileWritesNothingOutsideTheDownloadFolder) {
    game.Pack();
    const std::string tag = std::to_string(::getpid());
    const std::string abs = (fs::temp_directory_path() / ("ecshell-e2e-abs-" + tag)).string();
    std::string text = Game::Read(game.serverDir() / "version.txt");
    for (const std::string& name : {std::string("../evil-") + tag, "../../outside-" + tag, "ui/../../escape-" + tag,
                                    abs, "ui\\back-" + tag, "C:/drive-" + tag, "ui//empty-" + tag}) {
        text += name + " = " + Md5("evil") + "\n";
    }
    game.SetServerVersionText(text);
    // Where a client that followed the names would find them.
    testing_support::WriteFile(game.serverRoot() / ("version1.0/evil-" + tag), "evil");
    testing_support::WriteFile(game.serverRoot() / ("outside-" + tag), "evil");
    Serve();
    auto run = game.Start({}, 60);
    ASSERT_TRUE(ChildProcess::WaitUntil([&] { return Contains(game.Startups(), "部分资源下载失败"); }, 60s))
        << run->output();
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30s), 0);
    EXPECT_NE(run->output().find("资源名不合法"), std::string::npos) << run->output();
    EXPECT_FALSE(fs::exists(abs));
    for (const fs::path& where : {game.data(), game.dir(), game.root() / "unshipped"})
        for (const auto& f : Game::FilesUnder(where)) EXPECT_EQ(f.find(tag), std::string::npos) << where << "/" << f;
    for (const auto& f : Game::FilesUnder(game.root()))
        if (f.find(tag) != std::string::npos) {
            EXPECT_EQ(f.rfind("server/", 0), 0u) << f;
        }
    EXPECT_TRUE(BundlesRequested(*server).empty());
}

TEST_F(BootE2e, RefusingConsentQuitsAndStoresNothing) {
    game.Pack();
    Serve(false);
    const auto input = game.WriteInput("no.txt", Tap(30, kConsentNo));
    auto run = game.Start({"--input", input.string()}, 60);
    EXPECT_EQ(run->Wait(60s), 0) << run->output();
    EXPECT_NE(run->output().find("Privacy: refused; quitting"), std::string::npos) << run->output();
    EXPECT_NE(game.Prefs().value("AcceptPivacy", 0), 1);
    EXPECT_TRUE(game.Startups().empty());  // no analytics before consent
    EXPECT_TRUE(server->Hits().empty());
}

TEST_F(BootE2e, ConsentGivenThenKilledSkipsTheGateAtTheNextStart) {
    game.Pack();
    Serve(false);
    const auto input = game.WriteInput("yes.txt", Tap(30, kConsentYes));
    {
        auto run = game.Start({"--input", input.string(), "--scene", "Privacy"}, 60);
        ASSERT_TRUE(ChildProcess::WaitUntil([&] { return game.Prefs().value("AcceptPivacy", 0) == 1; }, 60s))
            << run->output();
        run->Signal(SIGKILL);
        run->Wait(10s);
    }
    // No input this time: a gate shown again would wait for ever.
    const std::string out = RunToEnd();
    EXPECT_NE(out.find("e2e: StartGame v1"), std::string::npos) << out;
    EXPECT_TRUE(Contains(game.Startups(), "启动游戏"));
}

}  // namespace
}  // namespace e2e
