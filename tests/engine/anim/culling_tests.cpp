// Animation and Animator culling against what a real camera saw in the last drawn frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture2d.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/render/renderer.h"
#include "engine/scene/resources.h"
#include "harness/player_harness.h"
#include "picture/picture_test.h"

using namespace engine;

namespace {

struct Ears : Behaviour {
    std::vector<std::string> heard;
    bool ReceiveMessage(std::string_view method, const std::string&) override {
        heard.emplace_back(method);
        return true;
    }
};

// The child "Body" rises one unit a second for two seconds, with an event at 0.25 s.
const char* kRise = R"({"length": 2,
    "curves": [{"path": "Body", "property": "localPosition.y", "keys": [[0, 0], [2, 2]]}],
    "events": [{"time": 0.25, "functionName": "OnRise"}]})";

const char* kController = R"({"parameters": [], "layers": [{"name": "Base Layer", "defaultState": "Rise",
    "states": [{"name": "Rise", "clip": "Anim/rise"}]}]})";

// A 32x32 headless screen, an orthographic camera seeing x and y in [-1, 1], and "Hero" at x 5 (out
// of sight) whose only renderer is on its child "Body".
class CullingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!testing_support::UseHeadlessScreen(32, 32, &why)) GTEST_SKIP() << "no OpenGL ES device: " << why;
        TypeRegistry::Register<Ears>("Ears");
        h.Write("resources/Anim/rise.anim", kRise);
        h.Write("resources/Anim/rise.controller", kController);
        camera = GameObject::Create("Camera");
        camera->transform()->SetPosition({0, 0, -10});
        auto* cam = camera->AddComponent<Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 1;
        hero->transform()->SetPosition({5, 0, 0});
        body->transform()->SetParent(hero->transform(), false);
        auto texture = std::make_shared<Texture2D>("white", 8, 8);
        texture->Apply();
        body->AddComponent<SpriteRenderer>()->sprite =
            std::make_shared<Sprite>("white", texture, Rect{0, 0, 8, 8}, Vec2{0.5f, 0.5f}, 16.0f);
    }
    void TearDown() override { testing_support::ReleaseHeadlessScreen(); }
    float y() const { return body->transform()->localPosition().y; }
    void LookAtHero(bool on) { camera->transform()->SetPosition({on ? 5.0f : 0.0f, 0, -10}); }

    testing_support::PlayerHarness h;
    std::shared_ptr<GameObject> camera;
    std::shared_ptr<GameObject> hero = GameObject::Create("Hero");
    std::shared_ptr<GameObject> body = GameObject::Create("Body");
    Ears* ears = hero->AddComponent<Ears>();
};

TEST_F(CullingTest, HiddenAnimationKeepsTimeAndShowsTheRightPoseWhenSeenAgain) {
    auto* anim = hero->AddComponent<Animation>();
    anim->cullingType = static_cast<int>(AnimationCullingType::BasedOnRenderers);
    anim->AddClip(LoadClipResource("Anim/rise"), "rise");
    ASSERT_TRUE(anim->Play("rise"));
    AnimationState* state = anim->State("rise");

    h.Frames(30);  // half a second out of sight: time runs, events fire, the body does not move
    EXPECT_NEAR(state->time, 0.5f, 1e-4);
    EXPECT_EQ(y(), 0.0f);
    EXPECT_EQ(ears->heard, std::vector<std::string>{"OnRise"});
    EXPECT_FALSE(body->GetComponent<SpriteRenderer>()->isVisible());

    LookAtHero(true);
    h.Frame();  // drawn in sight at the end of this frame
    EXPECT_TRUE(body->GetComponent<SpriteRenderer>()->isVisible());
    h.Frame();  // the pose of the current time
    EXPECT_NEAR(state->time, 32.0f / 60, 1e-4);
    EXPECT_NEAR(y(), 32.0f / 60, 1e-4);

    LookAtHero(false);
    h.Frame();  // still seen in the last drawn frame
    const float left = y();
    EXPECT_NEAR(left, 33.0f / 60, 1e-4);
    h.Frames(30);
    EXPECT_EQ(y(), left);
    EXPECT_TRUE(anim->isPlaying());

    h.Frames(60);  // the clip runs out out of sight: its last frame stays
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_NEAR(y(), 2.0f, 1e-4);
}

TEST_F(CullingTest, AlwaysAnimateMovesOutOfSight) {
    auto* anim = hero->AddComponent<Animation>();
    anim->AddClip(LoadClipResource("Anim/rise"), "rise");
    ASSERT_TRUE(anim->Play("rise"));
    h.Frames(30);
    EXPECT_NEAR(y(), 0.5f, 1e-4);
}

TEST_F(CullingTest, AnimatorCullingModes) {
    struct Case {
        AnimatorCullingMode mode;
        float hidden;   // body height after half a second out of sight
        float resumed;  // state time two frames after the camera turns to it
    };
    const Case cases[] = {
        {AnimatorCullingMode::AlwaysAnimate, 0.5f, 32.0f / 60},
        {AnimatorCullingMode::CullUpdateTransforms, 0.0f, 32.0f / 60},
        {AnimatorCullingMode::CullCompletely, 0.0f, 1.0f / 60},  // frozen, then runs from where it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        body->transform()->SetLocalPosition({0, 0, 0});
        LookAtHero(false);
        h.Frame();  // the hero is drawn out of sight before the animator starts
        auto* animator = hero->AddComponent<Animator>();
        animator->cullingMode = static_cast<int>(c.mode);
        animator->controller = "Anim/rise";
        animator->Awake();
        ears->heard.clear();

        h.Frames(30);
        EXPECT_NEAR(y(), c.hidden, 1e-4);
        EXPECT_EQ(ears->heard.size(), c.mode == AnimatorCullingMode::CullCompletely ? 0u : 1u);
        LookAtHero(true);
        h.Frames(2);
        const float t = animator->GetCurrentAnimatorStateInfo().normalizedTime * 2;
        EXPECT_NEAR(t, c.resumed, 1e-4);
        EXPECT_NEAR(y(), t, 1e-4);
        Object::DestroyImmediate(animator);
    }
}

TEST(CullingUndrawn, NothingIsCulledWhileNoFrameIsDrawn) {
    testing_support::PlayerHarness h;
    h.Write("resources/Anim/rise.anim", kRise);
    auto hero = GameObject::Create("Hero");
    auto body = GameObject::Create("Body");
    body->transform()->SetParent(hero->transform(), false);
    body->AddComponent<SpriteRenderer>();
    auto* anim = hero->AddComponent<Animation>();
    anim->cullingType = static_cast<int>(AnimationCullingType::BasedOnRenderers);
    anim->AddClip(LoadClipResource("Anim/rise"), "rise");
    ASSERT_TRUE(anim->Play("rise"));
    h.Frames(30);
    EXPECT_NEAR(body->transform()->localPosition().y, 0.5f, 1e-4);
}

TEST(CullingFields, ReadFromTemplates) {
    testing_support::PlayerHarness h;
    h.Write("resources/Prefabs/Guard.json", R"({"name": "Guard", "components": [
        {"type": "Animation", "fields": {"cullingType": 1}},
        {"type": "Animator", "fields": {"cullingMode": 2}}]})");
    auto obj = Object::Instantiate(Resources::LoadTemplate("Prefabs/Guard").get());
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->GetComponent<Animation>()->cullingType, 1);
    EXPECT_EQ(obj->GetComponent<Animator>()->cullingMode, 2);
}

}  // namespace
