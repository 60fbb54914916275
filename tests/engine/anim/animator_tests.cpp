/*
 * Drives an Animator by hand with Advance on a GameObject built from small JSON clips and a JSON
 * controller, then checks the current state, parameters, poses and delivered events. The fixture
 * writes its files through the harness, names the controller and only then calls Awake, so the
 * order inside SetUp matters. Later tests feed broken controllers to the parser, spawn a prefab
 * whose controller does not exist, and load a controller together with its clip from an in-memory
 * bundle. Expected times follow from clip length, state speed and exit time, so changing a number
 * in the JSON shifts several checks.
 */
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/scene/resources.h"
#include "harness/player_harness.h"
#include "log_capture.h"

using namespace engine;

namespace {

// Stands in for a game script: each message is stored as "method(arg)", so an event with
// intParameter 3 arrives as the text "OnHit(3)". Returning true reports the message as handled.
struct Ears : Behaviour {
    std::vector<std::string> heard;
    bool ReceiveMessage(std::string_view method, const std::string& arg) override {
        heard.push_back(std::string(method) + "(" + arg + ")");
        return true;
    }
};

// Idle leaves for Attack only when the trigger is set and half the clip has played, while the move
// to Run has no exit time and no fade. Run reuses the idle clip at double speed. Die has no clip,
// so its length is written out, and it can be reached from whichever state is current.
const char* kController = R"({
  "parameters": [{"name": "Attack", "type": "Trigger"}, {"name": "speed", "type": "Float"},
                 {"name": "dead", "type": "Bool"}],
  "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [
    {"name": "Idle", "clip": "Anim/idle", "loop": true, "transitions": [
      {"to": "Attack", "hasExitTime": true, "exitTime": 0.5, "duration": 0.2,
       "conditions": [{"parameter": "Attack", "mode": "If"}]},
      {"to": "Run", "duration": 0, "conditions": [{"parameter": "speed", "mode": "Greater", "threshold": 0.5}]}]},
    {"name": "Attack", "clip": "Anim/attack", "transitions": [{"to": "Idle", "hasExitTime": true, "exitTime": 1}]},
    {"name": "Run", "clip": "Anim/idle", "speed": 2, "loop": true},
    {"name": "Die", "length": 2}],
    "anyStateTransitions": [{"to": "Die", "conditions": [{"parameter": "dead", "mode": "If"}]}]}]})";

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both clips hold localPosition.x constant, Idle at 0 and Attack at 10, so during a fade x
        // reads directly as ten times Attack's weight.
        h.Write("resources/Anim/idle.anim", R"({"length": 1, "wrapMode": "Loop",
            "curves": [{"property": "localPosition.x", "keys": [[0, 0], [1, 0]]}]})");
        h.Write("resources/Anim/attack.anim", R"({"length": 0.5,
            "curves": [{"property": "localPosition.x", "keys": [[0, 10], [0.5, 10]]}],
            "events": [{"time": 0.15, "functionName": "OnHit", "intParameter": 3}]})");
        // Ears is registered by name as well, although the fixture adds it directly through
        // AddComponent.
        TypeRegistry::Register<Ears>("Ears");
        h.Write("resources/Anim/hero.controller", kController);
        animator->controller = "Anim/hero";
        // Awake is called here because the component was added during member initialization,
        // before the controller path and the files were in place.
        animator->Awake();
    }
    // Declaration order matters: the harness is built first and destroyed last, and go must exist
    // before the two initializers below call AddComponent on it. The animator and ears pointers do
    // not own their components.
    testing_support::PlayerHarness h;
    std::shared_ptr<GameObject> go = GameObject::Create("Hero");
    Animator* animator = go->AddComponent<Animator>();
    Ears* ears = go->AddComponent<Ears>();
    float x() const { return go->transform()->localPosition().x; }
};

TEST_F(AnimatorTest, TriggerTakesItsTransitionAfterTheExitTime) {
    ASSERT_TRUE(animator->runtimeAnimatorController());
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Idle"));
    animator->Advance(0.2f);
    // The trigger is set at 0.2 s and must stay set through the next step, since its transition
    // cannot start before normalized time 0.5.
    animator->SetTrigger("Attack");
    animator->Advance(0.2f);  // 0.4 of Idle: before the exit time
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_TRUE(animator->GetBool("Attack"));
    animator->Advance(0.2f);  // 0.6: the transition starts
    EXPECT_TRUE(animator->IsInTransition());
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo().IsName("Attack"));
    EXPECT_FALSE(animator->GetBool("Attack"));  // used up
    // The fade counts from the step that started it, not from the exact exit time: 0.1 of 0.2 s
    // gives both clips half weight, so x is 0 * 0.5 + 10 * 0.5 = 5.
    animator->Advance(0.1f);  // half way through the 0.2 s fade
    EXPECT_NEAR(x(), 5, 1e-4);
    animator->Advance(0.1f);
    EXPECT_FALSE(animator->IsInTransition());
    AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo();
    EXPECT_TRUE(info.IsName("Attack"));
    EXPECT_NEAR(info.length, 0.5f, 1e-6);
    // Attack has been running since the fade began, so its time is 0.1 + 0.1 = 0.2 s, and 0.2 /
    // 0.5 = 0.4.
    EXPECT_NEAR(info.normalizedTime, 0.4f, 1e-4);
    EXPECT_NEAR(x(), 10, 1e-4);
    EXPECT_EQ(ears->heard, std::vector<std::string>{"OnHit(3)"});  // at 0.15 s of Attack, during the fade
    // 0.2 + 0.35 = 0.55 s lies beyond the 0.5 s clip, and the transition back gives no duration,
    // so no fade is left over.
    animator->Advance(0.35f);  // past Attack's exit time 1: back to Idle at once
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Idle"));
}

TEST_F(AnimatorTest, ConditionsAnyStateAndSpeeds) {
    animator->SetFloat("speed", 1);
    animator->Advance(0.1f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Run"));
    // Run was entered at time 0 on the previous step, so 0.25 s at speed 2 covers 0.5 s of the one
    // second clip.
    animator->Advance(0.25f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f, 1e-4);  // speed 2
    animator->SetBool("dead", true);
    animator->Advance(0.1f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Die"));
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().length, 2, 1e-6);  // no clip: the given length
    // The "dead" parameter is still true here, so the any-state condition keeps holding while Die
    // is already current.
    animator->Advance(0.1f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Die"));  // no transition to itself
    // Idle and Run share one clip, which counts once; Attack adds the second and Die adds none.
    EXPECT_EQ(animator->animationClips().size(), 2u);
    // Play goes to a named state without needing a transition from Die, and reports an unknown
    // name by returning false.
    EXPECT_TRUE(animator->Play("Attack"));
    EXPECT_FALSE(animator->Play("Fly"));
}

TEST(AnimatorControllerFile, BadControllersAreRefusedWithTheirName) {
    // Each entry pairs a controller with a fragment of the expected error. Apart from the
    // truncated JSON they parse as JSON, so the refusal comes from checking names and modes. Three
    // entries put "states" at the top level, without a "layers" array.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"states": [{"name": "A", "transitions": [{"to": "B"}]}]})", "missing state \"B\""},
        {R"({"defaultState": "X", "states": [{"name": "A"}]})", "default state \"X\" is missing"},
        {R"({"states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "p", "mode": "If"}]}]}]})",
         "missing parameter \"p\""},
        {R"({"parameters": [{"name": "p", "type": "Bool"}], "layers": [{"states": [{"name": "A"}],
            "anyStateTransitions": [{"to": "A", "conditions": [{"parameter": "p", "mode": "Maybe"}]}]}]})",
         "unknown condition mode"},
        {"{", "bad JSON"},
    };
    for (auto& [json, message] : cases) {
        std::string error;
        EXPECT_FALSE(AnimatorController::FromJson("hero", json, error)) << json;
        // The message has to carry both the name passed to FromJson and the cause, so that a log
        // line leads back to the right asset.
        EXPECT_NE(error.find("animator controller hero"), std::string::npos) << error;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(AnimatorControllerFile, MissingControllerLeavesTheObjectAlone) {
    testing_support::PlayerHarness h;
    testing_support::LogCapture log(true);
    h.Write("resources/Prefabs/Guy.json", R"({"name": "Guy", "transform": {"position": [1, 2, 3]},
        "components": [{"type": "Animator", "fields": {"controller": "Anim/none"}}]})");
    auto obj = Object::Instantiate(Resources::LoadTemplate("Prefabs/Guy").get());
    // Running a few frames shows that an animator without a controller writes no pose: the
    // position stays where the prefab put it.
    h.Frames(3);
    EXPECT_TRUE(log.Contains("no controller \"Anim/none\""));
    EXPECT_EQ(obj->transform()->position(), glm::vec3(1, 2, 3));
    EXPECT_FALSE(obj->GetComponent<Animator>()->runtimeAnimatorController());
}

}  // namespace

#include "engine/assets/asset_bundle.h"
#include "engine/assets/bundle_format.h"

namespace {

// The state names its clip by bundle path without the ".anim" extension, and loading the
// controller alone must bring that clip along.
TEST(AnimatorControllerFile, ClipsOfTheSameBundleComeWithTheController) {
    RegisterAnimationKinds();
    bundle_format::BundleWriter w;
    ASSERT_TRUE(w.Add("Assets/Anim/wave.anim", AnimationClip::kKind,
                      R"({"length": 2, "curves": [{"property": "localScale.y", "keys": [[0, 1], [2, 3]]}]})"));
    ASSERT_TRUE(w.Add("Assets/Anim/npc.controller", AssetKind::AnimatorController,
                      R"({"states": [{"name": "Wave", "clip": "Assets/Anim/wave", "loop": true}]})"));
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(w.Build(), "npc", &error);
    ASSERT_TRUE(bundle) << error;
    auto ctrl = bundle->LoadAsset<AnimatorController>("Assets/Anim/npc.controller");
    ASSERT_TRUE(ctrl);
    auto go = GameObject::Create("Npc");
    auto* animator = go->AddComponent<Animator>();
    // The controller is handed over as an object, so no resource path is set and Awake is not
    // called.
    animator->SetRuntimeAnimatorController(ctrl);
    ASSERT_EQ(animator->animationClips().size(), 1u);
    EXPECT_EQ(animator->animationClips()[0]->name(), "wave");
    // One second is half of the two second clip, and the scale runs from 1 to 3, so y is 1 + 2 *
    // 0.5 = 2.
    animator->Advance(1);
    EXPECT_NEAR(go->transform()->localScale().y, 2, 1e-4);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.5f, 1e-5);
    Object::DestroyImmediate(go.get());
}

}  // namespace
