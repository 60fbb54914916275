/*
 * Checks how animation clips are read, played, blended, queued and refused. Most tests build a
 * clip from JSON text, add it to an Animation component and move time by hand with Advance, then
 * look at the transform, a registered field or the messages a listener heard. Two tests let the
 * player harness run frames instead, which also covers the automatic start and the destruction of
 * an object during the animation pass. Advance calls add up within a test, so changing one shifts
 * the expected values after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animation_clip.h"
#include "engine/core/game_object.h"
#include "engine/core/field_codecs.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/scene/resources.h"
#include "harness/player_harness.h"
#include "log_capture.h"

using namespace engine;

namespace {

// Keeps each message as text, for example "OnStep(left)", so a test can compare name, argument and
// count at once.
struct Listener : Behaviour {
    std::vector<std::string> heard;
    bool ReceiveMessage(std::string_view method, const std::string& arg) override {
        heard.push_back(std::string(method) + "(" + arg + ")");
        return true;
    }
};

// Offers one field of each kind the curves are tried on: a number, a color with components, a flag
// and a text.
struct Glow : Behaviour {
    float intensity = 0;
    glm::vec4 color{1, 1, 1, 1};
    bool lit = false;
    std::string badge;
};

// A refused clip only marks the test as failed; the null pointer is still returned to the caller.
std::shared_ptr<AnimationClip> Clip(const std::string& name, const std::string& json) {
    std::string error;
    auto c = AnimationClip::FromJson(name, json, error);
    EXPECT_TRUE(c) << error;
    return c;
}

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        TypeRegistry::Register<Listener>("Listener");
        // The names given here are the ones that "type" and "property" in the clips refer to.
        TypeRegistry::Register<Glow>("Glow").Field("intensity", &Glow::intensity).Field("color", &Glow::color).Field("lit", &Glow::lit).Field("badge", &Glow::badge);
    }
    // The harness is declared first, so it exists before the object is created and is destroyed
    // after the object is released.
    testing_support::PlayerHarness h;
    std::shared_ptr<GameObject> go = GameObject::Create("Hero");
    Animation* anim = go->AddComponent<Animation>();
    Listener* ears = go->AddComponent<Listener>();
};

// The position is ten times the clip time, which makes it easy to read the time back from x. The
// event sits in the middle of each loop. Later tests for decoding and for destruction reuse this
// clip.
const char* kStep = R"({"length": 1, "wrapMode": "Loop",
    "curves": [{"type": "Transform", "property": "localPosition.x", "keys": [[0, 0], [1, 10]]}],
    "events": [{"time": 0.5, "functionName": "OnStep", "stringParameter": "left"}]})";

TEST_F(AnimationTest, EventFiresOnceWhenAFrameJumpsOverIt) {
    anim->AddClip(Clip("walk", kStep), "walk");
    ASSERT_TRUE(anim->Play("walk"));
    anim->Advance(0.4f);
    EXPECT_TRUE(ears->heard.empty());
    EXPECT_NEAR(go->transform()->localPosition().x, 4, 1e-4);
    anim->Advance(0.3f);  // 0.4 -> 0.7
    EXPECT_EQ(ears->heard, std::vector<std::string>{"OnStep(left)"});
    // From 0.7 to 0.8 no event time is crossed, so the count must stay at one.
    anim->Advance(0.1f);
    EXPECT_EQ(ears->heard.size(), 1u);
    anim->Advance(2.0f);  // 0.8 -> 2.8: passes over 1.5 and 2.5
    EXPECT_EQ(ears->heard.size(), 3u);
}

TEST_F(AnimationTest, WrapModes) {
    struct Case {
        const char* mode;
        float advance;
        float x;
        bool playing;
    };
    // At 1.25 s Loop is at 0.25 of its second round, so x is 2.5, while PingPong is on its way
    // back at 0.75, so x is 7.5. At 2.25 s PingPong runs forward again and gives 2.5. Once and
    // ClampForever both hold the last value, 10, but only ClampForever still counts as playing.
    const Case cases[] = {
        {"Loop", 1.25f, 2.5f, true},    {"PingPong", 1.25f, 7.5f, true}, {"PingPong", 2.25f, 2.5f, true},
        {"Once", 1.25f, 10, false},     {"ClampForever", 3, 10, true},   {"Default", 0.5f, 5, true},
    };
    for (const Case& c : cases) {
        std::string json = std::string(R"({"length": 1, "wrapMode": ")") + c.mode +
                           R"(", "curves": [{"property": "localPosition.x", "keys": [[0, 0], [1, 10]]}]})";
        anim->AddClip(Clip("c", json), "c");
        // All cases use the name "c", so the previous one is stopped before Play and time counts
        // from zero again.
        anim->Stop();
        anim->Play("c");
        anim->Advance(c.advance);
        EXPECT_NEAR(go->transform()->localPosition().x, c.x, 1e-4) << c.mode << " " << c.advance;
        EXPECT_EQ(anim->IsPlaying("c"), c.playing) << c.mode;
    }
}

TEST_F(AnimationTest, CrossFadeBlendsByWeight) {
    anim->AddClip(Clip("a", R"({"length": 1, "wrapMode": "Loop",
        "curves": [{"property": "localPosition.y", "keys": [[0, 0], [1, 0]]}]})"), "a");
    anim->AddClip(Clip("b", R"({"length": 1, "wrapMode": "Loop",
        "curves": [{"property": "localPosition.y", "keys": [[0, 8], [1, 8]]}]})"), "b");
    anim->Play("a");
    anim->Advance(0.1f);
    // After 0.25 s of a 0.5 s fade both weights are one half, so y is 0.5 * 0 + 0.5 * 8 = 4.
    // Another 0.3 s passes the end of the fade: "a" stops and "b" has full weight. The time of "b"
    // is 0.55 because it runs from the start of the fade.
    anim->CrossFade("b", 0.5f);
    anim->Advance(0.25f);
    EXPECT_NEAR(anim->State("a")->weight, 0.5f, 1e-5);
    EXPECT_NEAR(anim->State("b")->weight, 0.5f, 1e-5);
    EXPECT_NEAR(go->transform()->localPosition().y, 4, 1e-4);
    anim->Advance(0.3f);
    EXPECT_FALSE(anim->IsPlaying("a"));
    EXPECT_NEAR(anim->State("b")->weight, 1, 1e-5);
    EXPECT_NEAR(go->transform()->localPosition().y, 8, 1e-4);
    EXPECT_NEAR(anim->State("b")->time, 0.55f, 1e-5);
}

TEST_F(AnimationTest, CurvesOnRegisteredFieldsChildrenAndActiveState) {
    auto child = GameObject::Create("Lamp");
    child->transform()->SetParent(go->transform());
    Glow* glow = child->AddComponent<Glow>();
    // Paths are relative to the object with the Animation. At 0.5 s the linear curves are halfway,
    // and the constant curve for lit switches exactly on its key. At 0.95 s the key at 0.9 has
    // turned the child off. The curve with the unknown path is logged and the others still play.
    anim->AddClip(Clip("glow", R"({"length": 1, "curves": [
        {"path": "Lamp", "type": "Glow", "property": "intensity", "keys": [[0, 0], [1, 2]]},
        {"path": "Lamp", "type": "Glow", "property": "color.a", "keys": [[0, 1], [1, 0]]},
        {"path": "Lamp", "type": "Glow", "property": "lit", "keys": [[0, 0], [0.5, 1]], "interpolation": "constant"},
        {"path": "Lamp", "type": "GameObject", "property": "active", "keys": [[0, 1], [0.9, 0]], "interpolation": "constant"},
        {"path": "Nowhere", "property": "localScale.x", "keys": [[0, 1]]}]})"), "glow");
    // The capture must exist before Play, or a message logged while the clip starts would be
    // missed.
    testing_support::LogCapture log(true);
    anim->Play("glow");
    anim->Advance(0.5f);
    EXPECT_NEAR(glow->intensity, 1, 1e-5);
    EXPECT_NEAR(glow->color.a, 0.5f, 1e-5);
    EXPECT_TRUE(glow->lit);
    EXPECT_TRUE(child->activeSelf());
    EXPECT_TRUE(log.Contains("no object at \"Nowhere\""));
    anim->Advance(0.45f);
    EXPECT_FALSE(child->activeSelf());
}

TEST(AnimationCurve, HermiteTangentsAndSmoothKeys) {
    AnimationCurve c;
    c.keys = {{0, 0, 0, 0, true}, {1, 1, 0, 0, true}};
    EXPECT_NEAR(c.Evaluate(0.5f), 0.5f, 1e-6);     // flat tangents: smoothstep
    // With flat tangents the curve is 3t² - 2t³, and at 0.25 that is 0.1875 - 0.03125 = 0.15625.
    EXPECT_NEAR(c.Evaluate(0.25f), 0.15625f, 1e-6);
    c.keys = {{0, 0, 0, 2, true}, {1, 1, 0, 0, true}};
    // A leaving tangent of 2 on the first key adds 2 * 0.125 = 0.25 at the middle.
    EXPECT_NEAR(c.Evaluate(0.5f), 0.5f + 0.25f, 1e-6);
    // These keys carry no tangents, so PrepareTangents has to fill them in before Evaluate. Times
    // outside the keys take the value of the nearest end key, which is 0 on both sides.
    c.keys = {{0, 0}, {1, 2}, {2, 0}};
    c.PrepareTangents();
    EXPECT_NEAR(c.Evaluate(0.5f), 1, 1e-6);  // linear by default
    EXPECT_EQ(c.Evaluate(-1), 0);
    EXPECT_EQ(c.Evaluate(5), 0);
}

TEST(AnimationClipFile, BadInputIsRefusedWithTheClipsName) {
    // Each pair holds a clip and a part of the expected message. NaN is not valid JSON, so that
    // clip fails while parsing and not at the check for finite numbers. The last text is valid
    // JSON but has an array at the top.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"curves": [{"property": "localPosition.x", "keys": [[1, 0], [0, 1]]}]})", "not sorted"},
        {R"({"curves": [{"property": "localPosition.x", "keys": [[0, NaN]]}]})", "not a JSON object"},
        {R"({"curves": [{"property": "localPosition.x", "keys": [[0, "x"]]}]})", "finite numbers"},
        {R"({"curves": [{"property": "localPosition.x", "keys": []}]})", "no keys"},
        {R"({"wrapMode": "Sometimes"})", "unknown wrapMode"},
        {R"({"events": [{"time": 1}]})", "functionName"},
        {R"([1, 2])", "not a JSON object"},
    };
    for (auto& [json, message] : cases) {
        std::string error;
        EXPECT_FALSE(AnimationClip::FromJson("jump", json, error)) << json;
        EXPECT_NE(error.find("animation clip jump"), std::string::npos) << error;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST_F(AnimationTest, ClipsFromResourcesPlayAutomaticallyInTheFrameLoop) {
    h.Write("resources/Anim/bob.anim", R"({"length": 0.5, "wrapMode": "Loop",
        "curves": [{"property": "localPosition.y", "keys": [[0, 0], [0.5, 1]]}]})");
    // The component names its clips by resource path without the extension, while "clip" and
    // IsPlaying use the short name "bob". The missing clip is logged and skipped, so the count
    // below is 1.
    h.Write("resources/Prefabs/Bobber.json", R"({"name": "Bobber", "components": [
        {"type": "Animation", "fields": {"clips": ["Anim/bob", "Anim/missing"], "clip": "bob"}}]})");
    testing_support::LogCapture log(true);
    auto obj = Object::Instantiate(Resources::LoadTemplate("Prefabs/Bobber").get());
    EXPECT_TRUE(log.Contains("no clip \"Anim/missing\""));
    // The curve rises from 0 to 1 in 0.5 s, so 0.25 s gives 0.5.
    h.Frames(15);  // started and advanced from the first frame: 0.25 s
    auto* a = obj->GetComponent<Animation>();
    ASSERT_EQ(a->GetClipCount(), 1);
    EXPECT_TRUE(a->IsPlaying("bob"));
    EXPECT_NEAR(obj->transform()->localPosition().y, 0.5f, 1e-3);
}

}  // namespace

namespace {

// Goes through the registry instead of calling FromJson: the kind is found by file extension, and
// its decode and pack functions are used as they are registered.
TEST(AnimationClipKind, DecodesThroughTheRegistryAndRefusesBadClipsWhenPacked) {
    RegisterAnimationKinds();
    EXPECT_EQ(AssetKinds::ForFileName("Assets/Anim/walk.anim").id, AnimationClip::kKind);
    std::string error;
    AssetDecodeContext ctx{"walk", kStep, nullptr};
    auto clip = AssetCast<AnimationClip>(DecodeAsset(AnimationClip::kKind, ctx, &error));
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->name(), "walk");
    EXPECT_EQ(clip->wrapMode, WrapMode::Loop);
    ASSERT_EQ(clip->events.size(), 1u);
    const AssetKindInfo* kind = AssetKinds::Find(AnimationClip::kKind);
    ASSERT_TRUE(kind && kind->pack);
    AssetPackContext pack;
    pack.assetName = "Assets/Anim/bad.anim";
    // The keys are out of order, so packing must fail. The error names the clip "bad", which is
    // the asset name without folder and extension.
    pack.source = R"({"curves": [{"property": "localScale.x", "keys": [[1, 0], [0, 1]]}]})";
    std::string stored;
    EXPECT_FALSE(kind->pack(pack, stored, error));
    EXPECT_NE(error.find("animation clip bad"), std::string::npos) << error;
}

}  // namespace

namespace {

// Destroys its own object while the Animation is still delivering the event, so the Animation is
// destroyed in the middle of its own work.
struct SelfDestruct : Behaviour {
    bool ReceiveMessage(std::string_view, const std::string&) override {
        Object::DestroyImmediate(gameObject());
        return true;
    }
};

TEST(AnimationEvents, AReceiverThatDestroysItsObjectEndsTheAnimationSafely) {
    testing_support::PlayerHarness h;
    TypeRegistry::Register<SelfDestruct>("SelfDestruct");
    // A weak pointer lets the test look at the object later without keeping it alive; the only
    // strong pointer held here ends with the block.
    std::weak_ptr<GameObject> watch;
    {
        auto go = GameObject::Create("Bomb");
        auto* anim = go->AddComponent<Animation>();
        go->AddComponent<SelfDestruct>();
        std::string error;
        anim->AddClip(AnimationClip::FromJson("tick", kStep, error), "tick");
        anim->Play("tick");
        watch = go;
    }
    h.Frames(40);  // the event at 0.5 s destroys the object inside the animation pass
    auto go = watch.lock();
    // Both outcomes are accepted: the object is gone, or something still holds it but it is marked
    // as destroyed.
    EXPECT_TRUE(!go || go->IsDestroyed());
}

}  // namespace

namespace {

TEST(AnimationQueue, PlayQueuedFollowsWhenTheCurrentClipEnds) {
    testing_support::PlayerHarness h;
    auto go = GameObject::Create("Q");
    auto* anim = go->AddComponent<Animation>();
    std::string error;
    anim->AddClip(AnimationClip::FromJson("a", R"({"length": 0.5, "curves": [{"property": "localPosition.x", "keys": [[0, 0], [0.5, 1]]}]})", error), "a");
    // The values of "b" start at 5, well away from those of "a", so x shows which clip wrote it.
    anim->AddClip(AnimationClip::FromJson("b", R"({"length": 0.5, "curves": [{"property": "localPosition.x", "keys": [[0, 5], [0.5, 6]]}]})", error), "b");
    anim->Play("a");
    EXPECT_TRUE(anim->PlayQueued("b"));
    anim->Advance(0.25f);
    EXPECT_TRUE(anim->IsPlaying("a"));
    EXPECT_FALSE(anim->IsPlaying("b"));
    anim->Advance(0.3f);  // a ends (its last frame shown), b takes over
    EXPECT_NEAR(go->transform()->localPosition().x, 1, 1e-4);
    EXPECT_TRUE(anim->IsPlaying("b"));
    // "b" starts from zero here: 0.25 s gives 5.5. Had the 0.05 s left over from "a" been carried
    // on, x would be 5.6.
    anim->Advance(0.25f);
    EXPECT_NEAR(go->transform()->localPosition().x, 5.5f, 1e-4);
    anim->Stop();
    EXPECT_FALSE(anim->isPlaying());
    // No clip named "c" was added, so there is nothing to queue.
    EXPECT_FALSE(anim->PlayQueued("c"));
}

}  // namespace

namespace {

// Object curves switch a reference at their key times (a text field here; sprites have their own
// setter), heaviest state first; an event's object parameter is its message argument.
TEST_F(AnimationTest, ObjectCurvesSwitchAtKeysAndEventsCarryTheirObject) {
    auto* glow = go->AddComponent<Glow>();
    anim->AddClip(Clip("blink", R"({"length": 1, "wrapMode": "Loop",
        "objectCurves": [{"type": "Glow", "property": "badge", "keys": [[0, "a"], [0.5, "b"]]}],
        "events": [{"time": 0.25, "functionName": "OnBadge", "objectReferenceParameter": "icons/star"}]})"), "blink");
    ASSERT_TRUE(anim->Play("blink"));
    anim->Advance(0.1f);
    EXPECT_EQ(glow->badge, "a");
    // At 0.6 s both the key at 0.5 and the event at 0.25 have been passed.
    anim->Advance(0.5f);
    EXPECT_EQ(glow->badge, "b");
    EXPECT_EQ(ears->heard, std::vector<std::string>{"OnBadge(icons/star)"});
    // A value changed from outside is left alone until the curve changes again.
    glow->badge = "mine";
    // At 0.7 s the curve is still on the key "b", so nothing is written over the outside value.
    anim->Advance(0.1f);
    EXPECT_EQ(glow->badge, "mine");
    anim->Advance(0.4f);  // 1.1: the loop is back at "a"
    EXPECT_EQ(glow->badge, "a");

    // Bad object curves refuse the clip with an error naming it.
    std::string error;
    // The three clips have unsorted keys, a key value that is not text, and no property name.
    for (const char* bad : {R"({"objectCurves": [{"type": "Glow", "property": "badge", "keys": [[0.5, "b"], [0, "a"]]}]})",
                            R"({"objectCurves": [{"type": "Glow", "property": "badge", "keys": [[0, 3]]}]})",
                            R"({"objectCurves": [{"type": "Glow", "keys": [[0, "a"]]}]})"}) {
        EXPECT_FALSE(AnimationClip::FromJson("bad", bad, error)) << bad;
        EXPECT_NE(error.find("animation clip bad"), std::string::npos) << error;
    }
    // A property that is no text field is logged and not animated.
    testing_support::LogCapture log;
    // The field intensity is registered but holds a number, so an object curve cannot drive it.
    // Play still succeeds, and the problem shows only in the log and in the unchanged value.
    anim->AddClip(Clip("wrong", R"({"length": 1, "objectCurves": [{"type": "Glow", "property": "intensity", "keys": [[0, "x"]]}]})"), "wrong");
    ASSERT_TRUE(anim->Play("wrong"));
    anim->Advance(0.1f);
    EXPECT_EQ(glow->intensity, 0);
    EXPECT_TRUE(log.Contains("no object or text field \"intensity\""));
}

}  // namespace
