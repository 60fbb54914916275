// GameUtil's asset functions from scripts, over a real bundle made by the packer.
#include "resources/module/gameutil_assets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../lua/bind/lua_fixture.h"
#include "../pack_fixture.h"
#include "boot/config/ec_global.h"
#include "engine/assets/sprite_atlas.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/module/module.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/gameutil/game_lua_interface.h"
#include "resources/loader/asset_bundle_loader.h"
#include "resources/module/resources_module.h"
#include "temp_dir.h"

namespace {

// Packs a small game into a temp folder for each test and starts the loader on the result. The key
// provider and the atlas manager are static state, so AddBindings sets them up and TearDown clears
// them for the next test.
class GameUtilAssets : public bindtest::LuaTest {
protected:
    void AddBindings() override {
        engine::SpriteAtlasManager::ResetForTests();
        AssetBundleLoader::SetSecretProvider([] { return resources_test::kKey; });
        dir.Write("content/Assets/Arts/icon.png", resources_test::Png(4, 4));
        dir.Write("content/Assets/Text/hello.txt", "hello");
        dir.Write("content/Assets/Arts/textures/icons/a.png", resources_test::Png(3, 3));
        dir.Write("content/Assets/Arts/textures/icons/icons.spriteatlas", R"({"tag":"icons","folder":"."})");
        dir.Write("content/bundles.json", R"({"bundles": [
            {"name": "ui", "assets": ["Assets/Arts/icon.png", "Assets/Text"]},
            {"name": "textures/icons", "assets": ["Assets/Arts/textures/icons/icons.spriteatlas"]}]})");
        // The tree has to carry the name the running player reports for its platform; without the
        // last argument PackOptionsFor would use Android.
        auto r = resources::Pack(resources_test::PackOptionsFor(dir / "content", dir / "out", Utility::GetPlatformName()));
        ASSERT_TRUE(r.ok) << r.error;
        loader = AssetBundleLoader::GetInstance();
        // Initialize is a routine: it makes progress only while the harness runs frames, and setup
        // fails if 30 of them are not enough.
        auto init = engine::Routines::Start(loader->Initialize(r.serverDir.string() + "/", ResourceMode::Internet, false));
        ASSERT_TRUE(h.FramesUntil([&] { return init->IsDone(); }, 30));

        modules.Add<resources::ResourcesModule>();
        std::string error;
        ASSERT_TRUE(GameLuaInterface::UseProvided(&error)) << error;
        GameLuaInterface::Register(L);
        lua::bindings::AddEngineBindings(bindings);
    }
    void SetUp() override {
        LuaTest::SetUp();
        // The asset kinds' own classes are not bound here: their objects use Object's.
        ASSERT_EQ(Run("Texture2D = Object TextAsset = Object SpriteAtlas = Object"), "");
    }
    void TearDown() override {
        LuaTest::TearDown();
        AssetBundleLoader::SetSecretProvider(nullptr);
        engine::SpriteAtlasManager::ResetForTests();
    }
    // Runs frames until the Lua expression evaluates to true, at most 30. A timeout fails the test
    // but returns only from this helper, so the caller's next lines still run.
    void Until(const std::string& expr) {
        ASSERT_TRUE(h.FramesUntil([&] { return Eval(expr) == "true"; }, 30)) << expr;
    }
    testing_support::PlayerHarness h;
    testing_support::TempDir dir;
    // active refers to modules, so modules is declared first; members are destroyed in reverse
    // order, which ends active before the list it refers to.
    engine::ModuleList modules;
    engine::ActiveModules active{modules};
    AssetBundleLoader* loader = nullptr;
};

TEST_F(GameUtilAssets, LoadsGiveAssetsAndReferencesThatRemoveOnlyTheirOwnEntry) {
    // Three requests can succeed, two of them for the same asset. The fourth names an asset the
    // bundle lacks, and the last two are malformed.
    ASSERT_EQ(Run(R"LUA(
        got = {}
        local function keep(asset, ref) got[#got + 1] = {asset = asset, ref = ref} end
        GameUtil.AsyncLoad({abName = "ui", resName = "Assets/Arts/icon.png"}, keep)
        GameUtil.AsyncLoad({abName = "ui", resName = "Assets/Arts/icon.png"}, keep)
        GameUtil.AsyncLoad({abName = "ui", resName = "Assets/Text/hello.txt"}, keep, "TextAsset")
        GameUtil.AsyncLoad({abName = "ui", resName = "Assets/None.png"}, keep)
        GameUtil.AsyncLoad({abName = "ui"}, keep)
        GameUtil.AsyncLoad("not a table", keep)
    )LUA"), "");
    Until("#got == 3");
    // Extra frames give a late or repeated callback the chance to show up before the count is
    // checked again.
    h.Frames(3);
    EXPECT_EQ(Eval("#got"), "3");  // the missing asset is only logged
    EXPECT_EQ(Eval("type(got[1].ref) .. ' ' .. tostring(got[1].ref ~= got[2].ref)"), "number true");
    EXPECT_EQ(Eval("got[1].asset.name .. ' ' .. got[3].asset.name"), "icon hello");
    EXPECT_EQ(Eval("GameUtil.Equals(got[1].asset, got[2].asset)"), "true");
    // Just the two malformed requests report here: the first shows its bundle name with an empty
    // asset name, the second has neither.
    EXPECT_EQ(errors, (std::vector<std::string>{"错误的资源路径 ui  ", "错误的资源路径   "}));

    // Removing one reference leaves the other's entry.
    ASSERT_EQ(Run("GameUtil.RemoveAssetRef(got[1].ref)"), "");
    // The userdata still exists in Lua, but it no longer leads to an object, so reading a field
    // raises an error.
    EXPECT_TRUE(FailsWith("return got[1].asset.name", "Lua traceback:"));
    EXPECT_EQ(Eval("got[2].asset.name"), "icon");
    // A second removal, an unknown number and a value of the wrong type all pass without a script
    // error.
    ASSERT_EQ(Run("GameUtil.RemoveAssetRef(got[1].ref) GameUtil.RemoveAssetRef(-1) GameUtil.RemoveAssetRef('x')"), "");
    EXPECT_EQ(Eval("got[2].asset.name"), "icon");

    // A late removal after the userdata was collected, when its address (the registry id) already
    // holds another object, as Lua's allocator reuses it: that entry stays.
    ASSERT_EQ(Run("late = got[2].ref"), "");
    lua_getglobal(L, "got");
    lua_rawgeti(L, -1, 2);
    lua_getfield(L, -1, "asset");
    const int64_t oldId = LuaStatic::GetId(L, -1);
    // A userdata left on the stack would survive FullGC, so all three pushed values are popped.
    lua_pop(L, 3);
    ASSERT_NE(oldId, 0);
    ASSERT_EQ(Run("got[2] = nil"), "");
    FullGC();
    EXPECT_FALSE(LuaStatic::objs().contains(oldId));
    // got[1] was removed by hand and got[2] went with its userdata.
    EXPECT_EQ(resources::LiveAssetRefCount(), 1u);  // got[3]
    auto other = engine::GameObject::Create("reused");
    LuaStatic::objs().insert_or_assign(oldId, LuaObject(other));
    ASSERT_EQ(Run("GameUtil.RemoveAssetRef(late)"), "");
    EXPECT_TRUE(LuaStatic::objs().contains(oldId));
    LuaStatic::objs().erase(oldId);
    EXPECT_EQ(Eval("got[3].asset.name"), "hello");

    // A callback whose state has closed is not called.
    ASSERT_EQ(Run("GameUtil.AsyncLoad({abName = 'ui', resName = 'Assets/Arts/icon.png'}, keep)"), "");
    wLua::L->Close();
    wLua::L.reset();
    h.Frames(3);
}

TEST_F(GameUtilAssets, SpriteAtlasesAnswerAtOnceWhenLoaded) {
    ASSERT_EQ(Run("seen = {} GameUtil.GetSpriteAtlas('icons', function(a, r) seen[#seen + 1] = a end)"), "");
    EXPECT_EQ(Eval("#seen"), "0");  // not loaded yet: nothing
    h.Frame();  // the loader subscribes to atlas requests
    bool provided = false;
    engine::SpriteAtlasManager::RequestAtlas("icons", [&](std::shared_ptr<engine::SpriteAtlas>) { provided = true; });
    ASSERT_TRUE(h.FramesUntil([&] { return provided; }, 10));
    ASSERT_EQ(Run("GameUtil.GetSpriteAtlas('icons', function(a, r) seen[#seen + 1] = a seen.ref = r end)"), "");
    // No frame runs between the request and this check, so the callback was called synchronously.
    // A count of 1 also shows that the first callback was dropped, not kept for later.
    EXPECT_EQ(Eval("#seen .. ' ' .. seen[1].name .. ' ' .. type(seen.ref)"), "1 icons number");
    EXPECT_EQ(Run("GameUtil.LuaForceUnloadResource('ui')"), "");
}

}  // namespace
