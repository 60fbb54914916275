#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../lua/bind/lua_fixture.h"
#include "../pack_fixture.h"
#include "boot/config/ec_global.h"
#include "engine/anim/animator.h"
#include "engine/assets/sprite.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/skeleton/skeleton_components.h"
#include "engine/ui/graphic.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/state/lua_static.h"
#include "resources/loader/asset_bundle_loader.h"
#include "resources/refs/asset_refs.h"
#include "resources/refs/asset_refs_module.h"

namespace {

using namespace resources;
using engine::GameObject;

const char* kHero = R"({"bones": [{"name": "root"}], "animations": [{"name": "idle", "duration": 1}]})";

class AssetRefsTest : public bindtest::LuaTest {
protected:
    void SetUp() override {
        module.RegisterTypes();
        bindtest::LuaTest::SetUp();
        logId = engine::Log::AddListener([this](const engine::LogMessage& m) {
            if (m.type != engine::LogType::Log) logged.push_back(m.text);
        });
        auto& t = h.temp();
        t.Write("content/Assets/Prefabs/child.prefab", R"({"name":"child","transform":{"position":[9,9,9],"scale":[3,3,3]}})");
        t.Write("content/Assets/Arts/textures/icons/a.png", resources_test::Png(3, 3));
        t.Write("content/Assets/Arts/textures/icons/icons.spriteatlas", R"({"tag":"icons","folder":"."})");
        t.Write("content/Assets/Arts/icon.png", resources_test::Png(4, 4));
        t.Write("content/Assets/Anim/hero.controller", R"({"defaultState":"Idle","states":[{"name":"Idle","length":1}]})");
        t.Write("content/Assets/Spine/hero.skel.json", kHero);
        t.Write("content/bundles.json", R"({"bundles": [
            {"name": "prefabs", "assets": ["Assets/Prefabs"]},
            {"name": "textures/icons", "assets": ["Assets/Arts/textures/icons/icons.spriteatlas"]},
            {"name": "single", "assets": ["Assets/Arts/icon.png"]},
            {"name": "anim", "assets": ["Assets/Anim"]},
            {"name": "spine", "assets": ["Assets/Spine"]}]})");
        auto r = Pack(resources_test::PackOptionsFor(t / "content", t / "out", Utility::GetPlatformName()));
        ASSERT_TRUE(r.ok) << r.error;
        AssetBundleLoader::SetSecretProvider([] { return resources_test::kKey; });
        loader = AssetBundleLoader::GetInstance();
        auto init = engine::Routines::Start(loader->Initialize(r.serverDir.string() + "/", ResourceMode::Internet, false));
        ASSERT_TRUE(h.FramesUntil([&] { return init->IsDone(); }, 60));
    }
    void TearDown() override {
        engine::Log::RemoveListener(logId);
        AssetBundleLoader::SetSecretProvider(nullptr);
        bindtest::LuaTest::TearDown();
    }
    void AddBindings() override {
        lua::bindings::AddEngineBindings(bindings);
        module.RegisterBindings(bindings);
    }
    bool Logged(const std::string& s) const {
        return std::find(logged.begin(), logged.end(), s) != logged.end();
    }
    bool Settle() {
        return h.FramesUntil([&] { return loader->m_requestAssets.empty() && loader->m_requestAssetBundles.empty(); }, 60);
    }

    AssetRefsModule module;
    testing_support::PlayerHarness h;
    AssetBundleLoader* loader = nullptr;
    std::vector<std::string> logged;
    int logId = 0;
};

TEST_F(AssetRefsTest, ChildTemplateSpritesAndController) {
    auto holder = GameObject::Create("holder");
    auto* child = holder->AddComponent<AssetReload>();
    child->assetbundleName = "prefabs";
    child->assetName = "Assets/Prefabs/child.prefab";
    child->localPosition = {1, 2, 3};
    auto* missing = GameObject::Create("missing")->AddComponent<AssetReload>();
    missing->assetbundleName = "prefabs";
    missing->assetName = "Assets/Prefabs/none.prefab";

    auto icon = GameObject::Create("icon");
    auto* image = icon->AddComponent<engine::Image>();
    auto* atlas = icon->AddComponent<TextureReload>();
    atlas->assetbundleName = "textures/icons";
    atlas->spriteName = "a";
    auto plain = GameObject::Create("plain");
    auto* plainImage = plain->AddComponent<engine::Image>();
    auto* lacking = plain->AddComponent<TextureReload>();
    lacking->assetbundleName = "textures/icons";
    lacking->spriteName = "zzz";  // the atlas has no such sprite: nothing changes, nothing logged
    auto* off = GameObject::Create("off")->AddComponent<TextureReload>();
    off->gameObject()->AddComponent<engine::Image>();
    off->assetbundleName = "textures/icons";
    off->spriteName = "a";
    off->needReload = false;
    auto* flat = GameObject::Create("flat")->AddComponent<TextureReload>();
    flat->gameObject()->AddComponent<engine::Image>();
    flat->assetbundleName = "icons";
    flat->spriteName = "a";

    auto single = GameObject::Create("single");
    auto* singleImage = single->AddComponent<engine::Image>();
    auto* one = single->AddComponent<SingleImageReload>();
    one->assetbundleName = "single";
    one->assetPath = "Assets/Arts/icon.png";

    auto hero = GameObject::Create("hero");
    auto* animator = hero->AddComponent<engine::Animator>();
    auto* ctl = hero->AddComponent<AnimatorReload>();
    ctl->assetbundleName = "anim";
    ctl->assetName = "Assets/Anim/hero.controller";

    h.Frame();
    EXPECT_FALSE(loader->m_requestAssets.Find("x"));
    ASSERT_TRUE(Settle());
    h.Frame();

    ASSERT_EQ(holder->transform()->childCount(), 1);
    auto* c = holder->transform()->GetChild(0);
    EXPECT_EQ(c->localPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(c->localScale(), glm::vec3(1.0f));
    EXPECT_TRUE(Logged("资源加载失败: prefabs Assets/Prefabs/none.prefab"));
    ASSERT_TRUE(image->sprite());
    EXPECT_EQ(image->sprite()->name(), "a");
    EXPECT_FALSE(plainImage->sprite());
    EXPECT_FALSE(off->gameObject()->GetComponent<engine::Image>()->sprite());
    ASSERT_TRUE(singleImage->sprite());
    ASSERT_TRUE(animator->runtimeAnimatorController());
    EXPECT_FALSE(Logged("资源加载失败: textures/icons zzz"));
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& s) { return s.find("资源加载失败") != std::string::npos; }),
              1);
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& s) { return s.find("has no \"/\"") != std::string::npos; }));

    // An animator that has its controller asks for nothing.
    auto keep = animator->runtimeAnimatorController();
    auto* again = hero->AddComponent<AnimatorReload>();
    again->assetbundleName = "anim";
    again->assetName = "Assets/Anim/none.controller";
    h.Frame();
    EXPECT_TRUE(loader->m_requestAssets.empty());
    EXPECT_EQ(animator->runtimeAnimatorController(), keep);
}

TEST_F(AssetRefsTest, LateAnswersSkipDestroyedComponents) {
    auto holder = GameObject::Create("holder");
    auto* child = holder->AddComponent<AssetReload>();
    child->assetbundleName = "prefabs";
    child->assetName = "Assets/Prefabs/child.prefab";
    h.Frame();  // started: the request is out
    ASSERT_FALSE(loader->m_requestAssets.empty());
    engine::Object::DestroyImmediate(child);
    ASSERT_TRUE(Settle());
    h.Frame();
    EXPECT_EQ(holder->transform()->childCount(), 0);
}

TEST_F(AssetRefsTest, SkeletonDataLoadsCallsLuaOncePerSkeletonAndIsReleased) {
    auto hero = GameObject::Create("hero");
    auto* world = hero->AddComponent<engine::SkeletonAnimation>();
    auto* ui = hero->AddComponent<engine::SkeletonGraphic>();
    auto* ref = hero->AddComponent<SpineDestroyAssetRef>();
    ref->assetbundleName = "spine";
    ref->assetName = "Assets/Spine/hero.skel.json";
    LuaStatic::addObject2Lua(L, LuaObject(engine::Share(ref)), "SpineDestroyAssetRef");
    lua_setglobal(L, "ref");
    ASSERT_EQ(Run("calls = 0 ref:GetDataAssetIsLoaded(function() calls = calls + 1 end)"), "");
    ASSERT_TRUE(h.FramesUntil([&] { return ref->inited; }, 120));
    EXPECT_EQ(Eval("calls"), "2");  // one for each skeleton
    ASSERT_EQ(Run("ref:GetDataAssetIsLoaded(function() calls = calls + 10 end)"), "");
    EXPECT_EQ(Eval("calls"), "12");  // already ready: at once
    ASSERT_TRUE(world->skeletonDataAsset);
    ASSERT_TRUE(ui->skeletonDataAsset);

    // Another skeleton shares the data; destroying this reference leaves it working.
    auto other = GameObject::Create("other");
    auto* shared = other->AddComponent<engine::SkeletonAnimation>();
    shared->skeletonDataAsset = world->skeletonDataAsset;
    shared->Initialize(true);
    auto asset = world->skeletonDataAsset;
    EXPECT_EQ(engine::SkeletonUsers(asset), 3);
    engine::Object::DestroyImmediate(ref);
    EXPECT_FALSE(world->skeletonDataAsset);
    EXPECT_EQ(engine::SkeletonUsers(asset), 1);
    ASSERT_TRUE(shared->valid());
    ASSERT_TRUE(shared->state()->SetAnimation(0, "idle", true));
    h.Frames(3);
}

TEST_F(AssetRefsTest, MissingSkeletonDataIsRetriedOnceAndLogged) {
    auto hero = GameObject::Create("hero");
    hero->AddComponent<engine::SkeletonAnimation>();
    auto* ref = hero->AddComponent<SpineDestroyAssetRef>();
    ref->assetbundleName = "spine";
    ref->assetName = "Assets/Spine/none.skel.json";
    h.Frames(30);
    EXPECT_EQ(ref->failures(), 2);
    EXPECT_FALSE(ref->loading);
    EXPECT_TRUE(loader->m_requestAssets.empty());
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "资源加载失败: spine Assets/Spine/none.skel.json"), 1);
    h.Frames(10);
    EXPECT_TRUE(loader->m_requestAssets.empty());
}

}  // namespace
