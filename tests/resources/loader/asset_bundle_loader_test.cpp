/*
 * Packs small content trees into bundles and drives AssetBundleLoader over them: manifest,
 * dependencies, encrypted bundles, atlases, failures and the start-up routine. The fixture packs
 * the content and fetches a loader; Init then reads the manifest, and Frame or RunRoutine moves a
 * hand-driven clock, so a request advances when a test runs a frame. Many tests look straight into
 * the loader's tables of requested, loaded and failed bundles. A bundle counts as loaded once the
 * manifest is known and its dependencies are in the loaded table too. The key provider, script
 * source, resource mode and decryption limit are process-wide, so a test that changes one has to
 * leave it as the next test expects.
 */
#include "boot/config/ec_global.h"
#include "resources/loader/asset_bundle_loader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/app/application.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "lua/state/lua_state.h"
#include "../pack_fixture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

using resources_test::kKey;
using resources_test::Png;

// Gives each test an empty world, a freshly packed bundle folder and a loader that has not read
// its manifest yet. Tests call Init themselves, so that they can also check what happens before
// the manifest is there.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetMainThread();
        Log::SetConsole(false);
        // Errors are kept apart from everything else, so warnings land in infos together with
        // plain messages. The callback holds this fixture and has to be removed before the fixture
        // goes away.
        listener_ = Log::AddListener([this](const LogMessage& m) {
            if (m.type == LogType::Error) errors.push_back(m.text);
            else infos.push_back(m.text);
        });
        RegisterCoreComponents();
        World::Clear();
        SpriteAtlasManager::ResetForTests();
        clock_ = 10.0;
        // Time reads clock_, which moves when Frame adds to it, so results do not depend on how
        // fast the machine runs.
        Time::Reset([this] { return clock_; }, clock_);
        AssetBundleLoader::SetSecretProvider([] { return kKey; });
        LuaScriptLoader::SetBundleTextSource(nullptr);

        dir.Write("game/Lua/preload.lua", "return function() return true end\n");
        dir.Write("game/Lua/UI/Main.lua", "return 'main from the bundle'\n");
        dir.Write("game/DataCfg/__csv/item.csv", "a\nb\nid,name\n1,sword\n");
        dir.Write("game/content/Assets/Prefabs/ui/panel.prefab", R"({"name":"panel"})");
        // The two files are packed under one asset name, Assets/Shared/same.txt, in the bundles
        // ui/main and other. Their different texts show which bundle an answer came from.
        dir.Write("game/content/Assets/Shared/ui/same.txt", "from ui");
        dir.Write("game/content/Assets/Shared/other/same.txt", "from other");
        dir.Write("game/content/Assets/Arts/icon.png", Png(4, 4));
        dir.Write("game/content/Assets/Arts/textures/icons/a.png", Png(3, 3));
        dir.Write("game/content/Assets/Arts/textures/icons/icons.spriteatlas", R"({"tag":"icons","folder":"."})");
        dir.Write("game/content/Assets/Common/base.txt", "base");
        dir.Write("game/content/Assets/Extra/x.txt", "extra");
        // The dependencies form a chain: ui/main needs textures/icons, which needs common. Paths
        // are relative to the content folder. Lua files are found later under Assets/Lua with the
        // ending .txt, and tables under Assets/Data.
        dir.Write("game/content/bundles.json", R"({"bundles": [
            {"name": "ab_lua", "scripts": "../Lua"},
            {"name": "ab_data", "tables": "../DataCfg/__csv"},
            {"name": "ab_lua_extra", "assets": ["Assets/Extra"]},
            {"name": "ui/main", "assets": ["Assets/Prefabs/ui", {"file": "Assets/Shared/ui/same.txt", "name": "Assets/Shared/same.txt"}],
             "dependencies": ["textures/icons"]},
            {"name": "other", "assets": ["Assets/Arts/icon.png", {"file": "Assets/Shared/other/same.txt", "name": "Assets/Shared/same.txt"}]},
            {"name": "textures/icons", "assets": ["Assets/Arts/textures/icons/icons.spriteatlas"], "dependencies": ["common"]},
            {"name": "common", "assets": ["Assets/Common"]}
        ]})");
        auto r = resources::Pack(resources_test::PackOptionsFor(dir / "game/content", dir / "out", Utility::GetPlatformName()));
        ASSERT_TRUE(r.ok) << r.error;
        // The slash at the end is needed, because bundle names are appended directly, as in base +
        // "common".
        base = r.serverDir.string() + "/";
        loader = AssetBundleLoader::GetInstance();
        ASSERT_TRUE(loader);
    }
    void TearDown() override {
        // Routines go before the world, since a suspended coroutine may still hold a pointer to
        // the loader that World::Clear removes.
        Routines::Clear();
        World::Clear();
        AsyncOperations::Poll();
        AssetBundleLoader::SetSecretProvider(nullptr);
        LuaScriptLoader::SetBundleTextSource(nullptr);
        SpriteAtlasManager::ResetForTests();
        // Left registered, the listener would write into the vectors of a fixture that no longer
        // exists.
        Log::RemoveListener(listener_);
        Log::SetConsole(true);
    }

    // One frame in the loop's order: poll loads, starts, updates, routines, late updates, destroys.
    void Frame() {
        // Polling before the updates and routines lets a load that finishes in this frame be seen
        // by the loader and by waiting routines in the same frame.
        clock_ += 1.0 / 60.0;
        Time::BeginFrame(clock_);
        AsyncOperations::Poll();
        World::RunStarts();
        World::RunUpdates();
        Routines::ResumeFrame();
        World::RunLateUpdates();
        Routines::ResumeEndOfFrame();
        World::ProcessDestroys();
    }
    // Runs a routine to its end (at most `frames` frames); true when it ended. A decryption on the
    // worker thread is given the real time it needs before the next frame.
    bool RunRoutine(Routine r, int frames = 20) {
        // Start runs the routine up to its first wait, so one that never waits ends without a
        // frame. The frame limit turns an endless wait into a false result instead of a hang.
        auto h = Routines::Start(std::move(r));
        for (int i = 0; i < frames && !h->IsDone(); ++i) {
            WaitForDecryption();
            Frame();
        }
        return h->IsDone();
    }
    void WaitForDecryption() {
        // Waits up to 20000 times 1 ms of real time while the test clock stands still. IsAlive is
        // asked first, because a test may have cleared the world and left this pointer behind.
        for (int ms = 0; ms < 20000 && engine::IsAlive(loader) && loader->IsDecrypting(); ++ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT in here ends this helper and not the test that called it; the test is marked
    // as failed but runs on.
    void Init(ResourceMode mode = ResourceMode::Internet, bool realtime = false) {
        ASSERT_TRUE(RunRoutine(loader->Initialize(base, mode, realtime)));
    }
    bool Contains(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }

    testing_support::TempDir dir;
    std::string base;
    // Belongs to the world and is not owned here. After World::Clear it has to be fetched again
    // with GetInstance before it is used.
    AssetBundleLoader* loader = nullptr;
    std::vector<std::string> errors, infos;
    double clock_ = 0;
    int listener_ = 0;
};

TEST_F(LoaderTest, InitializeLoadsTheManifestAndLogsTheMode) {
    EXPECT_FALSE(loader->m_AssetBundleManifest);
    Init();
    ASSERT_TRUE(loader->m_AssetBundleManifest);
    // The manifest comes from a bundle named after the platform, and that bundle stays in the
    // loaded table, so the size is 1 before any content is loaded.
    EXPECT_TRUE(loader->m_loadedAssetBundles.Contains("Android"));
    EXPECT_EQ(loader->m_loadedAssetBundles.size(), 1u);
    EXPECT_TRUE(Contains(infos, "资源模式=Internet  实时资源=False   ab目录=" + base));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(AssetBundleLoader::GetInstance(), loader);
}

TEST_F(LoaderTest, DependenciesLoadBeforeTheBundleCountsAsLoaded) {
    // Before the manifest, a bundle in the loaded table does not count.
    loader->m_BaseAssetBundlePath = base;
    loader->LoadAssetBundle("common", true);
    Frame();
    ASSERT_TRUE(loader->m_loadedAssetBundles.Contains("common"));
    EXPECT_FALSE(loader->GetLoadedAssetBundle("common"));
    // Nothing is loaded again for common: the entry already in the table starts to count because
    // the manifest now shows that it has no open dependencies.
    Init();
    EXPECT_TRUE(loader->GetLoadedAssetBundle("common"));

    // The manifest flag loads the bundle alone: it is in the table but not "loaded", and a
    // synchronous load from it gives none and starts nothing.
    loader->LoadAssetBundle("ui/main", true);
    EXPECT_EQ(loader->m_requestAssetBundles.Keys(), (std::vector<std::string>{"ui/main"}));
    Frame();
    ASSERT_TRUE(loader->m_loadedAssetBundles.Contains("ui/main"));
    EXPECT_FALSE(loader->GetLoadedAssetBundle("ui/main"));
    EXPECT_FALSE(loader->LoadAssetSync("ui/main", "Assets/Prefabs/ui/panel.prefab"));
    EXPECT_TRUE(loader->m_requestAssetBundles.empty());
    loader->CheckDependencies("ui/main");
    EXPECT_TRUE(Contains(infos, "ab依赖丢失 textures/icons"));

    // Loading the dependency (with its own dependency) completes the set.
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("textures/icons")));
    // ui/main was not requested again. Whether it is loaded is worked out from the table at the
    // time of asking, so the arrival of its last dependency is enough.
    ASSERT_TRUE(loader->GetLoadedAssetBundle("ui/main"));
    auto panel = loader->LoadAssetSync("ui/main", "Assets/Prefabs/ui/panel.prefab");
    ASSERT_TRUE(panel);
    EXPECT_EQ(KindOf(panel), AssetKind::ObjectTemplate);

    infos.clear();
    // The list follows the order of loading, with common first because it was loaded before the
    // manifest. infos was cleared just before, so the comparison covers every line logged by this
    // call.
    loader->ABS();
    EXPECT_EQ(infos, (std::vector<std::string>{"已加载ab =========================== 1   common",
                                                "已加载ab =========================== 2   Android",
                                                "已加载ab =========================== 3   ui/main",
                                                "已加载ab =========================== 4   textures/icons"}));
    // Neither call may unload anything here: the empty prefix matches every name and "ui" is how
    // ui/main begins, yet all four bundles stay.
    loader->UnloadAssetBundlePrefix("");
    loader->UnloadAssetBundlePrefix("ui");
    EXPECT_EQ(loader->m_loadedAssetBundles.size(), 4u);
}

TEST_F(LoaderTest, AsyncLoadStartsDependenciesWithTheBundle) {
    Init();
    auto h = Routines::Start(loader->AsyncLoadAssetBundle("ui/main"));
    // The requests exist as soon as Start returns, before any frame. common is among them although
    // ui/main names only textures/icons, so indirect dependencies are asked for at once and not
    // level by level.
    EXPECT_EQ(loader->m_requestAssetBundles.Keys(), (std::vector<std::string>{"ui/main", "common", "textures/icons"}));
    Frame();
    EXPECT_TRUE(loader->GetLoadedAssetBundle("ui/main"));
    Frame();
    EXPECT_TRUE(h->IsDone());
}

TEST_F(LoaderTest, MergedCallbacksRunInOrderWithOneObject) {
    Init();
    std::vector<std::string> calls;
    AssetPtr first, second, third;
    loader->LoadAssetAsync("ui/main", "Assets/Shared/same.txt", "", [&](AssetPtr a) { calls.push_back("1"); first = a; });
    // Same asset name, other bundle: merged into the first request, its bundle never consulted.
    loader->LoadAssetAsync("other", "Assets/Shared/same.txt", "Sprite", [&](AssetPtr a) { calls.push_back("2"); second = a; });
    loader->LoadAssetAsync("ui/main", "Assets/Shared/same.txt", "", [&](AssetPtr a) { calls.push_back("3"); third = a; });
    // Requests are keyed by asset name alone, so three calls make one entry with three callbacks.
    EXPECT_EQ(loader->m_requestAssets.size(), 1u);
    EXPECT_EQ((*loader->m_requestAssets.Find("Assets/Shared/same.txt"))->callback.size(), 3u);
    for (int i = 0; i < 5 && calls.empty(); ++i) Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"1", "2", "3"}));
    ASSERT_TRUE(first);
    // This compares pointers: the callers share one object and do not get equal copies.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    // The bundle of the first call decides. The second caller asked for the bundle other, whose
    // file reads "from other", and still gets this text.
    EXPECT_EQ(AssetCast<TextAsset>(first)->text(), "from ui");
    EXPECT_TRUE(loader->m_requestAssets.empty());

    // "Sprite" exactly loads a sprite; another letter case loads the stored kind.
    AssetPtr sprite, texture, missing;
    // The flag is needed because null is both the starting value of missing and the expected
    // result, so the pointer alone cannot show that the callback ran.
    bool missingCalled = false;
    loader->LoadAssetAsync("other", "Assets/Arts/icon.png", "Sprite", [&](AssetPtr a) { sprite = a; });
    // The short name "icon" finds Assets/Arts/icon.png without its folder or ending.
    loader->LoadAssetAsync("other", "icon", "sprite", [&](AssetPtr a) { texture = a; });
    loader->LoadAssetAsync("other", "Assets/None.txt", "", [&](AssetPtr a) { missing = a; missingCalled = true; });
    for (int i = 0; i < 5 && !missingCalled; ++i) Frame();
    ASSERT_TRUE(sprite);
    EXPECT_EQ(KindOf(sprite), AssetKind::Sprite);
    ASSERT_TRUE(texture);
    EXPECT_EQ(KindOf(texture), AssetKind::Texture2D);
    EXPECT_TRUE(missingCalled);
    EXPECT_FALSE(missing);
}

TEST_F(LoaderTest, AnAssetWaitsForItsBundlesDependencies) {
    Init();
    // Loaded alone, its dependency "common" never asked for: an asset request and a wait for the
    // bundle request the dependency and wait for it.
    struct Case {
        const char* what;
        std::function<void(bool& called, AssetPtr& got)> ask;
    };
    const std::vector<Case> cases = {
        {"LoadAssetAsync",
         [&](bool& called, AssetPtr& got) {
             loader->LoadAssetAsync("textures/icons", "Assets/Arts/textures/icons/icons.spriteatlas", "",
                                    [&](AssetPtr a) {
                                        got = a;
                                        called = true;
                                    });
         }},
        {"AsyncLoadAssetBundle",
         [&](bool& called, AssetPtr& got) {
             // The lambda captures nothing and takes its values as parameters, because the lambda
             // object is gone after this statement while the coroutine still runs. Parameters live
             // in the coroutine's frame, and the references point to variables of the loop below,
             // which also runs the frames.
             Routines::Start([](AssetBundleLoader* l, bool& c, AssetPtr& g) -> Routine {
                 co_await l->AsyncLoadAssetBundle("textures/icons");
                 g = l->LoadAssetSync("textures/icons", "Assets/Arts/textures/icons/icons.spriteatlas");
                 c = true;
             }(loader, called, got));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world gives each case a loader with an empty table; otherwise the dependency
        // loaded by the first case would already be there for the second.
        World::Clear();
        loader = AssetBundleLoader::GetInstance();
        Init();
        // The true flag leaves the dependency out, so textures/icons is in the table while common
        // has not been requested. The case then has to fetch common itself.
        loader->LoadAssetBundle("textures/icons", true);
        Frame();
        ASSERT_TRUE(loader->m_loadedAssetBundles.Contains("textures/icons"));
        bool called = false;
        AssetPtr got;
        c.ask(called, got);
        for (int i = 0; i < 5 && !called; ++i) Frame();
        EXPECT_TRUE(called);
        ASSERT_TRUE(got);
        EXPECT_EQ(KindOf(got), AssetKind::SpriteAtlas);
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

TEST_F(LoaderTest, AnAssetRequestedBeforeTheManifestRequestsItsDependenciesLater) {
    // Sets by hand what this test needs from Initialize, so that a request can go out while there
    // is still no manifest.
    loader->m_BaseAssetBundlePath = base;
    loader->m_ResourceMode = ResourceMode::Internet;
    AssetPtr got;
    loader->LoadAssetAsync("textures/icons", "Assets/Arts/textures/icons/icons.spriteatlas", "", [&](AssetPtr a) { got = a; });
    Frame();  // the bundle loads without its dependency: there is no manifest yet
    Init();
    for (int i = 0; i < 5 && !got; ++i) Frame();
    ASSERT_TRUE(got);
    // Waiting for the manifest must not be reported as a failed load.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A damaged dependency repaired on disk is retried by every later load of a bundle that needs it.
TEST_F(LoaderTest, ARepairedDependencyIsRetriedByEveryLaterLoad) {
    // common is the last link of the chain, so damage to it has to travel through textures/icons
    // before it stops ui/main.
    const fs::path common = base + "common";
    const std::string good = testing_support::TempDir::Read(common);
    const std::vector<std::pair<const char*, std::function<void()>>> loads = {
        {"LoadAssetAsync", [&] { loader->LoadAssetAsync("ui/main", "Assets/Prefabs/ui/panel.prefab", "", [](AssetPtr) {}); }},
        {"LoadAssetBundle", [&] { loader->LoadAssetBundle("ui/main", false); }},
        {"AsyncLoadAssetBundle", [&] { Routines::Start(loader->AsyncLoadAssetBundle("ui/main")); }},
    };
    for (const auto& [what, load] : loads) {
        SCOPED_TRACE(what);
        World::Clear();
        loader = AssetBundleLoader::GetInstance();
        Init();
        testing_support::WriteFile(common, "damaged");
        // The wait ends although the load failed; the reason is kept for ui/main and names the
        // dependency that caused it.
        ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("ui/main"), 5));
        ASSERT_NE(loader->GetAssetBundleError("ui/main").find("dependency common"), std::string::npos);
        testing_support::WriteFile(common, good);
        // The file is whole again but the loader still remembers the failure. Each of the three
        // ways to load has to try again and not answer from that memory.
        load();
        for (int i = 0; i < 5 && !loader->GetLoadedAssetBundle("ui/main"); ++i) Frame();
        EXPECT_TRUE(loader->GetLoadedAssetBundle("ui/main"));
        // A successful load also has to clear the old error, or callers that check the text would
        // still see a failure.
        EXPECT_EQ(loader->GetAssetBundleError("ui/main"), "");
    }
}

TEST_F(LoaderTest, ScriptAndDataBundlesAreDecryptedAndFeedRequire) {
    Init();
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("ab_lua")));
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("ab_data")));
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("ab_lua_extra")));  // a plain bundle despite its name
    EXPECT_TRUE(errors.empty()) << errors.front();
    auto csv = AssetCast<TextAsset>(loader->LoadAssetSync("ab_data", "Assets/Data/item.csv", AssetKind::TextAsset));
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->text(), "a\nb\nid,name\n1,sword\n");
    EXPECT_EQ(AssetCast<TextAsset>(loader->LoadAssetSync("ab_lua_extra", "Assets/Extra/x.txt"))->text(), "extra");
    EXPECT_EQ(AssetBundleLoader::LoadTextSync("ab_lua", "Assets/Lua/UI/Main.txt").value_or(""), "return 'main from the bundle'\n");

    // require() of the real Lua state reads from the bundle.
    ApplicationConfig config;
    config.gameDir = (dir / "game").string();
    Application::Configure(config);
    // Both this mode and the text source are set before the Lua state is created, so require reads
    // through LoadTextSync from the start.
    ECGlobal::m_LoadResourcesMode = ResourceMode::Internet;
    LuaScriptLoader::SetBundleTextSource(&AssetBundleLoader::LoadTextSync);
    {
        LuaState state;
        lua_State* L = state.L;
        ASSERT_TRUE(state.DoString("main_text = require 'UI.Main'", "test"));
        lua_getglobal(L, "main_text");
        EXPECT_STREQ(lua_tostring(L, -1), "main from the bundle");
        lua_pop(L, 1);
        EXPECT_TRUE(state.DoString("assert(type(require('preload')) == 'function')", "test"));
    }
    // The mode is global and TearDown does not reset it, so it goes back to Local here, after the
    // Lua state has been destroyed at the end of its block.
    ECGlobal::m_LoadResourcesMode = ResourceMode::Local;
}

TEST_F(LoaderTest, UnloadableEncryptedBundlesEndTheWaitWithAVisibleFailure) {
    Init();
    const fs::path lua = base + "ab_lua";
    const std::string good = testing_support::TempDir::Read(lua);
    struct Case {
        const char* what;
        std::function<void()> setup;
    };
    // Cutting 16 bytes removes one whole cipher block, so the length still looks right and the
    // damage has to be found while decrypting. Cutting 5 leaves a broken block that the length
    // alone gives away.
    const std::vector<Case> cases = {
        {"truncated", [&] { dir.Write(fs::relative(lua, dir.path()).string(), good.substr(0, good.size() - 16)); }},
        {"not whole blocks", [&] { dir.Write(fs::relative(lua, dir.path()).string(), good.substr(0, good.size() - 5)); }},
        {"wrong key", [&] {
             // The earlier cases left a cut file, so the good one is put back and the key is the
             // only thing wrong. The wrong key stays set for the next case, where the file is
             // missing anyway.
             dir.Write(fs::relative(lua, dir.path()).string(), good);
             AssetBundleLoader::SetSecretProvider([] { return std::string("6543210987654321"); });
         }},
        {"missing", [&] { fs::remove(lua); }},
    };
    for (const auto& c : cases) {
        c.setup();
        errors.clear();
        // Starts as a real object, so a null afterwards proves that the callback delivered it.
        AssetPtr got = std::make_shared<TextAsset>("sentinel", "");
        bool called = false;
        loader->LoadAssetAsync("ab_lua", "Assets/Lua/preload.txt", "", [&](AssetPtr a) { got = a; called = true; });
        // A failed bundle ends the wait normally instead of raising anything, so a caller has to
        // ask GetLoadedAssetBundle or GetAssetBundleError for the outcome.
        ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("ab_lua"), 5)) << c.what;
        EXPECT_FALSE(loader->GetLoadedAssetBundle("ab_lua")) << c.what;
        EXPECT_FALSE(loader->GetAssetBundleError("ab_lua").empty()) << c.what;
        EXPECT_FALSE(errors.empty()) << c.what;
        // Error messages end up in logs, so none of them may contain the key.
        for (const auto& e : errors) EXPECT_EQ(e.find(kKey), std::string::npos) << e;
        // The callback may come a frame after the wait has ended, so one more frame runs before it
        // is checked.
        Frame();
        EXPECT_TRUE(called) << c.what;
        EXPECT_FALSE(got) << c.what;
        EXPECT_TRUE(loader->m_requestAssets.empty()) << c.what;
        // An entry left in the request table would make the next case join a dead request instead
        // of starting a new load.
        EXPECT_FALSE(loader->m_requestAssetBundles.Contains("ab_lua")) << c.what;
    }
    // Fixed on disk (and the right key again): a new wait loads it.
    dir.Write(fs::relative(lua, dir.path()).string(), good);
    AssetBundleLoader::SetSecretProvider([] { return kKey; });
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("ab_lua")));
    EXPECT_TRUE(loader->GetLoadedAssetBundle("ab_lua"));
    EXPECT_EQ(loader->GetAssetBundleError("ab_lua"), "");
}

// Bundles must be regular files: a link to a device, a FIFO or a folder in the place of a bundle
// fails at once with a clear error, never read (no endless memory, no hang).
TEST_F(LoaderTest, BundlesThatAreNotRegularFilesAreRefused) {
    Init();
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    // ab_lua is encrypted and common is plain, so both ways of reading a bundle are checked.
    for (const char* bundle : {"ab_lua", "common"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(bundle) + ": " + c.what);
            const fs::path path = base + bundle;
            // Clears whatever the previous case left, be it a link, a FIFO or a folder. For a link
            // it removes the link and leaves the target alone.
            fs::remove_all(path);
            c.make(path);
            errors.clear();
            // The file type has to be known before the file is opened: opening a FIFO for reading
            // can block until a writer comes, and /dev/zero has no end.
            ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle(bundle), 3));
            EXPECT_FALSE(loader->GetLoadedAssetBundle(bundle));
            EXPECT_NE(loader->GetAssetBundleError(bundle).find("is not a regular file"), std::string::npos)
                << loader->GetAssetBundleError(bundle);
            EXPECT_FALSE(errors.empty());
        }
    }
}

// Above the synchronous limit an encrypted bundle is read and decrypted on a worker thread and
// handed to the engine in a later frame; its failures arrive the same way.
TEST_F(LoaderTest, LargeEncryptedBundlesAreDecryptedOffTheMainThread) {
    // With a limit of 0 even these small bundles take the worker path, so no large test data is
    // needed.
    AssetBundleLoader::SetSynchronousDecryptLimit(0);
    Init();
    loader->LoadAssetBundle("ab_lua", false);
    EXPECT_TRUE(loader->m_requestAssetBundles.Contains("ab_lua"));
    WaitForDecryption();
    EXPECT_FALSE(loader->IsDecrypting());
    EXPECT_FALSE(loader->GetLoadedAssetBundle("ab_lua"));  // handed over by the next frames
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("ab_lua"), 5));
    EXPECT_EQ(AssetBundleLoader::LoadTextSync("ab_lua", "Assets/Lua/UI/Main.txt").value_or(""),
              "return 'main from the bundle'\n");

    // The provider is changed after Initialize and still takes effect, so the key has to be asked
    // for again and not kept from the first bundle.
    AssetBundleLoader::SetSecretProvider([] { return std::string("6543210987654321"); });
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("ab_data"), 5));
    // A wrong key does not fail by itself; the decrypted data is noise, and that shows in the
    // padding at its end.
    EXPECT_NE(loader->GetAssetBundleError("ab_data").find("bad padding"), std::string::npos)
        << loader->GetAssetBundleError("ab_data");
    AssetBundleLoader::SetSecretProvider([] { return kKey; });
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("ab_data"), 5));
    EXPECT_TRUE(loader->GetLoadedAssetBundle("ab_data"));
    // The limit is static and outlives this test. 2 << 20 is 2097152 bytes, so later tests decrypt
    // their small bundles on the main thread again.
    AssetBundleLoader::SetSynchronousDecryptLimit(std::uint64_t(2) << 20);
}

TEST_F(LoaderTest, ADamagedPlainDependencyEndsTheWait) {
    Init();
    // Write takes a path inside the temporary folder, so the absolute bundle path is turned into a
    // relative one first.
    dir.Write(fs::relative(fs::path(base + "common"), dir.path()).string(), "damaged");
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("ui/main"), 5));
    EXPECT_FALSE(loader->GetLoadedAssetBundle("ui/main"));
    EXPECT_NE(loader->GetAssetBundleError("ui/main").find("dependency common"), std::string::npos);
    EXPECT_FALSE(loader->LoadAssetBundleInternal("../outside"));  // refused, never read
    // The refusal is recorded under the name as it was given, so the reason can be looked up like
    // any other failure.
    EXPECT_EQ(*loader->m_failedAssetBundles.Find("../outside"), "bad bundle name");
}

TEST_F(LoaderTest, AMissingManifestEndsInitialize) {
    fs::remove(base + "Android");
    ASSERT_TRUE(RunRoutine(loader->Initialize(base, ResourceMode::Internet, false), 5));
    EXPECT_FALSE(loader->m_AssetBundleManifest);
    EXPECT_FALSE(errors.empty());
    // The file of common is intact, but without a manifest its dependencies cannot be known. The
    // wait therefore has to end with that reason and not go on for a manifest that will not come.
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("common"), 3));
    EXPECT_EQ(loader->GetAssetBundleError("common"), "no asset bundle manifest");
}

TEST_F(LoaderTest, AtlasRequestsAreIgnoredWhilePendingAndServedFromTheCache) {
    Init();
    Frame();  // the loader's Start subscribes to atlas requests
    std::vector<std::shared_ptr<SpriteAtlas>> got;
    auto provide = [&](std::shared_ptr<SpriteAtlas> a) { got.push_back(a); };
    EXPECT_EQ(SpriteAtlasManager::RequestAtlas("icons", provide), 1);
    EXPECT_EQ(SpriteAtlasManager::RequestAtlas("icons", provide), 1);  // pending: ignored
    // One entry after two requests: the tag stays in this list while its load runs, and a second
    // request for it is dropped.
    EXPECT_EQ(loader->m_atlasRequests, (std::vector<std::string>{"icons"}));
    for (int i = 0; i < 5 && got.empty(); ++i) Frame();
    // provide ran once although it was passed twice, because the dropped request leaves no
    // callback behind.
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0]->tag(), "icons");
    EXPECT_EQ(loader->GetSpriteAtlas("icons"), got[0]);
    EXPECT_TRUE(loader->m_atlasRequests.empty());
    // Later requests get the cached atlas at once, every time.
    SpriteAtlasManager::RequestAtlas("icons", provide);
    SpriteAtlasManager::RequestAtlas("icons", provide);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], got[0]);
    EXPECT_EQ(got[2], got[0]);

    // An atlas that does not exist is logged once and not asked for again.
    SpriteAtlasManager::RequestAtlas("nope", provide);
    for (int i = 0; i < 3; ++i) Frame();
    // The tag alone gives both names: "nope" leads to the bundle textures/nope and the asset
    // Assets/Arts/textures/nope/nope.spriteatlas, just as "icons" leads to the packed atlas.
    EXPECT_TRUE(Contains(errors, "资源加载失败: textures/nope Assets/Arts/textures/nope/nope.spriteatlas"));
    SpriteAtlasManager::RequestAtlas("nope", provide);
    EXPECT_EQ(got.size(), 3u);
    // The failed tag stays in the pending list, and this is what keeps the second request from
    // loading and logging again.
    EXPECT_EQ(loader->m_atlasRequests, (std::vector<std::string>{"nope"}));
}

TEST_F(LoaderTest, AssetRequestsAreOffInLocalAndRealtimeSimulation) {
    // The two pairs switch requests off in different ways: the first by the mode itself, the
    // second by the realtime flag on top of LocalSimulate.
    for (auto [mode, realtime] : {std::pair{ResourceMode::Local, false}, std::pair{ResourceMode::LocalSimulate, true}}) {
        Init(mode, realtime);
        bool called = false;
        loader->LoadAssetAsync("common", "Assets/Common/base.txt", "", [&](AssetPtr) { called = true; });
        Frame();
        Frame();
        EXPECT_FALSE(called);
        // The request is dropped and not queued, so its callback is not called with null either; a
        // caller that waits for it in these modes would go on waiting.
        EXPECT_TRUE(loader->m_requestAssets.empty());
        EXPECT_TRUE(loader->m_requestAssetBundles.empty());
    }
    EXPECT_TRUE(loader->m_loadedAssetBundles.Contains("Android"));  // LocalSimulate still reads the manifest
}

}  // namespace

namespace {

// The demo's own content folder, packed and served to the loader from a download folder as the
// update check leaves it; its scripts then load through require.
TEST_F(LoaderTest, DemoContentRunsItsScriptsFromThePackedBundle) {
    // Works on a copy in the temporary folder, so the test leaves the source tree untouched.
    fs::copy(testing_support::SourceDir() / "content/demo", dir / "demo", fs::copy_options::recursive);
    auto r = resources::Pack(resources_test::PackOptionsFor(dir / "demo/content", dir / "demo_out", Utility::GetPlatformName()));
    ASSERT_TRUE(r.ok) << r.error;
    fs::copy(r.serverDir, dir / "abdoc", fs::copy_options::recursive);
    ASSERT_TRUE(RunRoutine(loader->Initialize((dir / "abdoc").string() + "/", ResourceMode::Internet, false)));
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle(ECGlobal::m_luaAssetBundle)));
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle(ECGlobal::m_dataAssetBundle)));
    ASSERT_TRUE(RunRoutine(loader->AsyncLoadAssetBundle("prefabs/demo")));
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(loader->LoadAssetSync("prefabs/demo", "Assets/Prefabs/demo/demo_badge.prefab", AssetKind::ObjectTemplate));
    auto atlas = AssetCast<SpriteAtlas>(loader->LoadAssetSync("textures/demo", "Assets/Arts/textures/demo/demo.spriteatlas"));
    ASSERT_TRUE(atlas);
    EXPECT_TRUE(atlas->GetSprite("star"));

    ECGlobal::m_LoadResourcesMode = ResourceMode::Internet;
    LuaScriptLoader::SetBundleTextSource(&AssetBundleLoader::LoadTextSync);
    {
        LuaState state;
        // The require call is the real check: a script that is not in the bundle makes it raise an
        // error, and DoString then returns false.
        ASSERT_TRUE(state.DoString("local V = require 'Types.Vector'; assert(_Vector3Ctor_ ~= nil or V ~= nil)", "test"));
    }
    ECGlobal::m_LoadResourcesMode = ResourceMode::Local;
    EXPECT_TRUE(loader->LoadAssetSync("ab_lua", "Assets/Lua/preload.txt"));
}

}  // namespace

#include "engine/loop/player.h"
#include "engine/module/module.h"
#include "engine/registration/register_all.h"
#include "resources/module/resources_module.h"

namespace {

// On a real player (its modules installed as the shell does it), the update check's waits run
// frame by frame.
TEST_F(LoaderTest, InstalledOnAPlayerTheWaitsRunFrameByFrame) {
    // This removes the fixture's loader, so the test uses its own pointer l, fetched after the
    // modules are installed, and not the member.
    World::Clear();
    Player player(std::make_shared<ManualClock>(50.0));
    ModuleList modules;
    AddEngineModules(modules);
    // The resources module goes in after the engine modules; the check below confirms that
    // installing them has registered the loader type.
    modules.Add<resources::ResourcesModule>();
    modules.Install(player);
    EXPECT_TRUE(TypeRegistry::Find("AssetBundleLoader"));
    auto* l = AssetBundleLoader::GetInstance();
    bool done = false;
    // This coroutine reaches its variables through the lambda's captures, so the lambda has to
    // outlive it. It is therefore a named local that stays until the end of the test and is not
    // called in place.
    auto boot = [&]() -> Routine {
        co_await l->Initialize(base, ResourceMode::Internet, false);
        co_await l->AsyncLoadAssetBundle(ECGlobal::m_luaAssetBundle);
        co_await l->AsyncLoadAssetBundle(ECGlobal::m_dataAssetBundle);
        done = true;
    };
    auto h = Routines::Start(boot());
    int frames = 0;
    while (!h->IsDone() && frames < 20) {
        player.Frame();
        ++frames;
    }
    EXPECT_TRUE(done);
    // The 20 in the loop only prevents a hang; 8 is the real bound for the three waits together.
    // The frames run without any pause in real time, which suits bundles small enough to be
    // decrypted on the main thread.
    EXPECT_LE(frames, 8);
    EXPECT_TRUE(l->GetLoadedAssetBundle("ab_lua"));
    EXPECT_TRUE(l->GetLoadedAssetBundle("ab_data"));
}

}  // namespace

#include "resources/loader/startup_bundles.h"

namespace {

// Bundles already in the download folder of the writable data folder: the start-up bundles load
// from there; without the script bundle the result says which bundle failed.
TEST_F(LoaderTest, StartupBundlesFromTheDownloadFolder) {
    ApplicationConfig config;
    config.gameDir = (dir / "game").string();
    // The download folder lies under this data folder, so the configuration has to be set before
    // its path is asked for.
    config.dataDir = (dir / "data").string();
    Application::Configure(config);
    const fs::path download = ECGlobal::AssetBundlesDownloadPath();
    fs::create_directories(download);
    fs::copy(fs::path(base), download, fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    // The routine writes its outcome through a pointer, so this object has to outlive it. done
    // says that it came to its end, ok whether the bundles loaded.
    resources::StartupBundlesResult result;
    ASSERT_TRUE(RunRoutine(resources::LoadStartupBundles(ResourceMode::Internet, false, false, &result)));
    EXPECT_TRUE(result.done);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(AssetBundleLoader::LoadTextSync("ab_lua", "Assets/Lua/preload.txt"));

    // A loader that already holds ab_lua would not notice the missing file, so it is removed
    // together with its world.
    World::Clear();
    fs::remove(download / "ab_lua");
    // The member is renewed before RunRoutine, because waiting for a decryption reads it.
    loader = AssetBundleLoader::GetInstance();
    ASSERT_TRUE(RunRoutine(resources::LoadStartupBundles(ResourceMode::Internet, false, false, &result)));
    EXPECT_TRUE(result.done);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("ab_lua"), std::string::npos) << result.error;
}

}  // namespace
