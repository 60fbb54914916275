// Skeletons drawn headless: in the world through a camera and in a canvas inside a mask.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "engine/assets/texture2d.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/render/pipeline.h"
#include "engine/scene/resources.h"
#include "engine/skeleton/skeleton_components.h"
#include "engine/ui/graphic.h"
#include "harness/player_harness.h"
#include "log_capture.h"
#include "picture/picture_test.h"

namespace {

using Px = std::array<int, 4>;

// Three bones (root, arm turned 45 degrees by the "raise" animation, hand 12 units along the arm);
// slots in draw order: body (white region, slot colour magenta-ish), tail (a green mesh under the
// body), arm (a green bar along the arm), hand (blue), glow (red, additive over the hand).
const char* kHero = R"({
 "pixelsPerUnit": 16,
 "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "y": 2},
           {"name": "hand", "parent": "arm", "x": 12}],
 "slots": [{"name": "body", "bone": "root", "attachment": "body", "color": [1, 0.5, 1, 1]},
           {"name": "tail", "bone": "root", "attachment": "tail"},
           {"name": "arm", "bone": "arm", "attachment": "arm"},
           {"name": "hand", "bone": "hand", "attachment": "hand"},
           {"name": "glow", "bone": "hand", "attachment": "glow", "blend": "additive"}],
 "atlas": {"pages": ["hero.png"], "regions": [
   {"name": "white", "x": 0, "y": 0, "width": 4, "height": 4},
   {"name": "green", "x": 4, "y": 0, "width": 4, "height": 4},
   {"name": "blue", "x": 8, "y": 0, "width": 4, "height": 4},
   {"name": "red", "x": 12, "y": 0, "width": 4, "height": 4}]},
 "skins": [{"name": "default", "attachments": [
   {"slot": "body", "name": "body", "region": "white", "width": 8, "height": 8},
   {"slot": "tail", "name": "tail", "type": "mesh", "region": "green",
    "vertices": [[-2, -12], [2, -12], [0, -4]], "uvs": [[0, 0], [1, 0], [0.5, 1]], "triangles": [0, 1, 2]},
   {"slot": "arm", "name": "arm", "region": "green", "x": 6, "width": 12, "height": 2},
   {"slot": "hand", "name": "hand", "region": "blue", "width": 6, "height": 6},
   {"slot": "glow", "name": "glow", "region": "red", "width": 2, "height": 2}]}],
 "animations": [{"name": "raise", "bones": [{"bone": "arm", "rotate": [{"time": 0, "value": 45}]}]}]
})";

std::shared_ptr<engine::Texture2D> Atlas() {
    auto t = std::make_shared<engine::Texture2D>("hero.png", 16, 4);
    const engine::Color colors[4] = {{1, 1, 1, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) t->SetPixel(x, y, colors[x / 4]);
    t->filterMode = int(engine::FilterMode::Point);
    t->Apply();
    return t;
}

using testing_support::Pixel;

class SkeletonDraw : public ::testing::Test {
protected:
    void SetUp() override {
        engine::RegisterSkeletonComponents();
        std::string why;
        if (!testing_support::UseHeadlessScreen(64, 64, &why)) GTEST_SKIP() << "no OpenGL ES device: " << why;
        asset_ = std::make_shared<engine::SkeletonData>("hero.skel", kHero);
        atlas_ = Atlas();
    }
    void TearDown() override { testing_support::ReleaseHeadlessScreen(); }

    engine::Camera* Camera() {
        auto go = engine::GameObject::Create("Camera");
        go->transform()->SetPosition({0, 0, -10});
        auto* cam = go->AddComponent<engine::Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 1;  // 32 pixels a world unit: 2 a skeleton unit
        cam->clearFlags = int(engine::CameraClearFlags::SolidColor);
        cam->backgroundColor = {0, 0, 0, 1};
        return cam;
    }

    template <class T>
    T* Hero(engine::GameObject* go) {
        go->SetActive(false);
        auto* s = go->AddComponent<T>();
        s->skeletonDataAsset = asset_;
        if constexpr (std::is_base_of_v<engine::SkeletonAnimation, T>) s->AnimationName = "raise";
        s->atlasTextures = {atlas_};
        go->SetActive(true);
        return s;
    }

    engine::RgbaImage Draw() {
        h_.Frame();
        return testing_support::ReadScreen();
    }

    testing_support::PlayerHarness h_;
    std::shared_ptr<engine::SkeletonData> asset_;
    std::shared_ptr<engine::Texture2D> atlas_;
};

TEST_F(SkeletonDraw, WorldSkeletonAfterARotationInTwoBatches) {
    Camera();
    auto go = engine::GameObject::Create("hero");
    go->transform()->SetPosition({0, -0.25f, 0});
    auto* hero = Hero<engine::SkeletonAnimation>(go.get());
    ASSERT_TRUE(hero->valid());
    hero->skeleton()->color = {0.5f, 1, 1, 1};
    auto img = Draw();
    // Root at pixel (32, 24); the body's 16 x 16 pixels coloured white x slot x skeleton.
    EXPECT_EQ(Pixel(img, 30, 21), (Px{128, 128, 255, 255}));
    // The hand 12 units along the arm at 45 degrees from (0, 2): (8.5, 10.5) units, (49, 45) pixels;
    // blue with the additive red glow at its centre.
    EXPECT_EQ(Pixel(img, 49, 41), (Px{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(img, 49, 45), (Px{128, 0, 255, 255}));  // red x 0.5 added
    EXPECT_EQ(Pixel(img, 32, 6), (Px{0, 255, 0, 255}));  // the tail mesh
    EXPECT_EQ(Pixel(img, 15, 45), (Px{0, 0, 0, 255}));   // nothing on the left
    EXPECT_TRUE(testing_support::MatchesPicture(img, "tests/engine/skeleton/pictures/world.png"));
    // The four normal attachments share a draw, the additive glow has its own.
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 2);

    hero->skeleton()->flipX = true;
    hero->skeleton()->UpdateWorldTransform();
    img = Draw();
    EXPECT_EQ(Pixel(img, 14, 45), (Px{128, 0, 255, 255}));  // the hand mirrored to the left
    EXPECT_EQ(Pixel(img, 49, 45), (Px{0, 0, 0, 255}));
    EXPECT_TRUE(testing_support::MatchesPicture(img, "tests/engine/skeleton/pictures/world_flipx.png"));
}

TEST_F(SkeletonDraw, WorldSkeletonOutOfViewOrLayerIsNotDrawn) {
    auto* cam = Camera();
    auto go = engine::GameObject::Create("hero");
    auto* hero = Hero<engine::SkeletonAnimation>(go.get());
    Draw();
    EXPECT_TRUE(hero->isVisible());
    go->transform()->SetPosition({5, 0, 0});
    auto img = Draw();
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 0);
    EXPECT_FALSE(hero->isVisible());
    go->transform()->SetPosition({0, 0, 0});
    go->SetLayer(5);
    cam->cullingMask = ~(1u << 5);
    Draw();
    EXPECT_EQ(engine::RenderPipeline::lastFrameStats().drawCalls, 0);
}

TEST_F(SkeletonDraw, BadAttachmentsAreLoggedOnceAndLeftOut) {
    testing_support::LogCapture log(true);
    Camera();
    auto go = engine::GameObject::Create("hero");
    go->transform()->SetPosition({0, -0.25f, 0});
    auto* hero = Hero<engine::SkeletonRenderer>(go.get());  // posed by hand, not animated
    hero->skeleton()->FindBone("hand")->x = std::numeric_limits<float>::quiet_NaN();
    hero->skeleton()->UpdateWorldTransform();
    Draw();
    auto img = Draw();
    EXPECT_EQ(Pixel(img, 30, 21), (Px{255, 128, 255, 255}));  // the body still drawn
    EXPECT_EQ(Pixel(img, 44, 26), (Px{0, 255, 0, 255}));      // and the arm, level
    EXPECT_EQ(Pixel(img, 56, 28), (Px{0, 0, 0, 255}));        // the hand and glow left out
    int hand = 0, glow = 0;
    for (const auto& e : log.errors) {
        hand += e.find("attachment \"hand\" in slot \"hand\": its bone's values are not finite numbers") !=
                std::string::npos;
        glow += e.find("attachment \"glow\"") != std::string::npos;
    }
    EXPECT_EQ(hand, 1);
    EXPECT_EQ(glow, 1);

    // No texture for the atlas page: every attachment left out, said once each.
    hero->atlasTextures.clear();
    log.errors.clear();
    Draw();
    img = Draw();
    EXPECT_EQ(Pixel(img, 30, 21), (Px{0, 0, 0, 255}));
    EXPECT_EQ(log.errors.size(), 5u);
    EXPECT_TRUE(log.Contains("SkeletonRenderer hero: attachment \"body\" in slot \"body\": atlas page 0 has no texture"));
}

TEST_F(SkeletonDraw, PagesComeFromTheResolverByNameOnce) {
    Camera();
    int asked = 0;
    engine::SkeletonRenderer::SetPageResolver([&](const std::string& name) -> std::shared_ptr<engine::Texture> {
        ++asked;
        return name == "hero.png" ? atlas_ : nullptr;
    });
    auto go = engine::GameObject::Create("hero");
    go->transform()->SetPosition({0, -0.25f, 0});
    auto* hero = Hero<engine::SkeletonRenderer>(go.get());
    hero->atlasTextures.clear();
    Draw();
    auto img = Draw();
    engine::SkeletonRenderer::SetPageResolver(nullptr);
    EXPECT_EQ(Pixel(img, 30, 21), (Px{255, 128, 255, 255}));
    EXPECT_EQ(asked, 1);
}

// A 64 x 64 overlay canvas; the skeleton at its centre scaled by 2 inside a hidden mask covering
// x 8..40: the hand beyond it is cut off.
const char* kPanel = R"({"name":"Panel","rectTransform":{"sizeDelta":[0,0]},"components":[{"type":"Canvas"}],
 "children":[{"name":"Mask","rectTransform":{"sizeDelta":[32,64],"anchoredPosition":[-8,0]},
   "components":[{"type":"Image"},{"type":"Mask","fields":{"showMaskGraphic":false}}],
   "children":[{"name":"Hero","rectTransform":{"sizeDelta":[10,10],"anchoredPosition":[8,-8]}}]}]})";

TEST_F(SkeletonDraw, GraphicSkeletonInItsCanvasInsideAMask) {
    h_.Write("resources/Prefabs/HeroPanel.json", kPanel);
    auto panel = engine::Object::Instantiate(engine::Resources::LoadTemplate("Prefabs/HeroPanel").get());
    ASSERT_TRUE(panel);
    auto* heroGo = panel->transform()->Find("Mask/Hero")->gameObject();
    heroGo->transform()->SetLocalScale({2, 2, 1});
    auto* hero = Hero<engine::SkeletonGraphic>(heroGo);
    ASSERT_TRUE(hero->valid());
    engine::Canvas::ForceUpdateCanvases();
    h_.Frame();
    auto img = Draw();
    // Root at (32, 24) as in the world picture; the arm runs up to the mask's edge at x 40.
    EXPECT_EQ(Pixel(img, 30, 21), (Px{255, 128, 255, 255}));
    EXPECT_EQ(Pixel(img, 38, 34), (Px{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(img, 49, 45), (Px{0, 0, 0, 255}));  // the hand, outside the mask
    EXPECT_TRUE(testing_support::MatchesPicture(img, "tests/engine/skeleton/pictures/graphic_masked.png"));
}

}  // namespace
