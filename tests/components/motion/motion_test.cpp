/*
 * Drives the motion components through a simulated player and checks what they do to transforms,
 * active states and object lifetimes. The fixture writes one JSON scene with the objects under
 * test and loads it before a test body runs; the test then advances frames and looks the objects
 * up by path to read the result. Several tests also reach the same live components from Lua, so a
 * value set on one side is expected on the other. Frame counts stand for time at 60 frames a
 * second, so a component's seconds and the frame counts used to check them have to change
 * together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "component/component_fixture.h"
#include "components/motion/motion_components.h"
#include "components/motion/motion_module.h"
#include "engine/anim/animation.h"
#include "engine/anim/animation_clip.h"
#include "engine/app/application.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/scene/resources.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/state/lua_static.h"

namespace {

using namespace components;
using engine::GameObject;

// Finds a component of the loaded scene by object path.
template <class T>
T* At(const std::string& path) {
    // Gives null when no object has this path, so renaming an object in kScene reaches the tests
    // as a null pointer.
    GameObject* go = GameObject::Find(path);
    return go ? go->GetComponent<T>() : nullptr;
}

// The objects share one camera at z -10, and the expected numbers in the tests are worked out from
// these positions: Far is 590 + 10 = 600 units from it and Near 290 + 10 = 300. Watcher starts
// exactly on the camera and turned by 30 degrees, so a rotation left alone can be told from one
// reset to identity. Orbit names itself as its look-at target to cover a target with no direction.
const char* kScene = R"({"objects":[
 {"name":"Cam","tag":"MainCamera","transform":{"position":[0,0,-10]},"components":[{"type":"Camera"}]},
 {"name":"Far","transform":{"position":[0,0,590]},"components":[{"type":"Common3DUIScale","fields":{"updateScale":true}}]},
 {"name":"Near","transform":{"position":[0,0,290]},"components":[{"type":"Common3DUIScale","fields":{"updateScale":true}}]},
 {"name":"Flat","transform":{"position":[0,0,290],"scale":[2,2,2]},
  "components":[{"type":"Common3DUIScale","fields":{"updateScale":true,"unitDistance":0}}]},
 {"name":"Shaker","components":[{"type":"CommonShakeEffect","fields":{"shakeDir":[2,-1,0.5],"shakeTime":0.5}}]},
 {"name":"Leader","transform":{"position":[3,4,5]}},
 {"name":"Follower","components":[{"type":"CommonFollowObject","fields":{"followAtTarget":{"$ref":"Leader"}}}]},
 {"name":"Watcher","transform":{"position":[0,0,-10],"rotation":[0,30,0]},"components":[{"type":"CommonLookAtObject"}]},
 {"name":"Orbit","components":[{"type":"CommonCricularMotion","fields":{"ellipseAliquots":7,"radiusX":2,"radiusY":1,
   "moveSpeed":0.5,"centerPos":[1,1,0],"lookAtTarget":{"$ref":"Orbit"}}}]},
 {"name":"Still","transform":{"position":[7,7,7]},"components":[{"type":"CommonCricularMotion","fields":{"ellipseAliquots":0}}]},
 {"name":"Walker","components":[{"type":"CommonWalk","fields":{"speed":0.5,"sensitivityX":10}}]},
 {"name":"Blink","components":[{"type":"PlayHideAnim","fields":{"mHideObj":{"$ref":"Blink/Lamp"},"mIsPlaying":true,"mSeconds":0.5,"mMaxFrame":1}}],
  "children":[{"name":"Lamp"}]},
 {"name":"Blink3","components":[{"type":"PlayHideAnim","fields":{"mHideObj":{"$ref":"Blink3/Lamp"},"mIsPlaying":true,"mIsLoop":false,"mSeconds":0.25,"mMaxFrame":3}}],
  "children":[{"name":"Lamp"}]},
 {"name":"Temp","components":[{"type":"AutoDestroy","fields":{"LifeTime":0.5}}]},
 {"name":"Forever","components":[{"type":"AutoDestroy","fields":{"LifeTime":0}}]},
 {"name":"Chain","components":[{"type":"ChainNode","fields":{"level":3,"isEventNode":true,
   "nodes":[{"$ref":"Chain/A"},{"$ref":"Chain/B"}],"indicator":{"$ref":"Chain/B"},
   "directions":[{"dir":{"$ref":"Chain/A"},"real":{"$ref":"Chain/B"}}]}}],
  "children":[{"name":"A"},{"name":"B"}]},
 {"name":"Notch","components":[{"type":"CommonBangsAdjust","fields":{"location":2}}]}
]})";

// SetUp runs for each test, so a test may move, destroy or unload scene objects without disturbing
// the next one.
class MotionTest : public componenttest::ComponentTest<MotionModule, false> {
protected:
    void SetUp() override {
        // This has to come before the scene loads: the blink test expects the first step to have
        // been taken already in the scene-load frame.
        module.InstallSystems(h.player());
        ComponentTest::SetUp();
        h.Write("resources/scenes/Motion.json", kScene);
        // Has no objects, so loading it serves purely to unload whatever the previous scene held.
        h.Write("resources/scenes/Empty.json", R"({"objects":[]})");
        ASSERT_TRUE(h.LoadScene("Motion"));
    }
    // Looks the object up again on each call, so it holds no pointer across frames; the object has
    // to exist.
    glm::vec3 Pos(const char* path) { return GameObject::Find(path)->transform()->position(); }
};

TEST_F(MotionTest, SceneFieldsLoad) {
    auto* chain = At<ChainNode>("Chain");
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->level, 3);
    EXPECT_TRUE(chain->isEventNode);
    ASSERT_EQ(chain->nodes.size(), 2u);
    // The node references are locked before use: the chain points at objects it does not keep
    // alive.
    EXPECT_EQ(chain->nodes[1].lock().get(), GameObject::Find("Chain/B"));
    ASSERT_EQ(chain->directions.size(), 1u);
    EXPECT_EQ(chain->directions[0]->dir.lock().get(), GameObject::Find("Chain/A"));
    EXPECT_EQ(At<CommonBangsAdjust>("Notch")->location, 2);
    EXPECT_EQ(At<CommonShakeEffect>("Shaker")->shakeTime, 0.5f);

    // A clone's chain points at the clone's own children, and its directions are its own.
    auto clone = engine::Object::Instantiate(GameObject::Find("Chain"));
    auto* c = clone->GetComponent<ChainNode>();
    EXPECT_EQ(c->nodes[0].lock().get(), clone->transform()->Find("A")->gameObject());
    EXPECT_EQ(c->directions[0]->real.lock().get(), clone->transform()->Find("B")->gameObject());
    EXPECT_NE(c->directions[0].get(), chain->directions[0].get());
    // Read after cloning to show that redirecting the clone's references left the original's
    // alone.
    EXPECT_EQ(chain->directions[0]->real.lock().get(), GameObject::Find("Chain/B"));
}

TEST_F(MotionTest, ScaleByCameraDistanceWithFloorAndZeroUnit) {
    h.Frame();
    // The scale grows in proportion to the distance, and 600 units give 0.1. At 300 units the same
    // ratio would give 0.05, which is below the floor, so 0.07 is used.
    EXPECT_NEAR(GameObject::Find("Far")->transform()->localScale().x, 0.1f, 1e-6);   // 600 units
    EXPECT_NEAR(GameObject::Find("Near")->transform()->localScale().y, 0.07f, 1e-6);  // 300: the floor, not 0.05
    EXPECT_EQ(GameObject::Find("Flat")->transform()->localScale(), glm::vec3(2.0f));  // unitDistance 0: untouched
}

TEST_F(MotionTest, ShakeMovesTheCameraAndPutsItBack) {
    // A fixed seed makes the random offsets repeat from run to run, so the moved check below
    // cannot depend on luck.
    engine::Random::InitState(7);
    auto* cam = GameObject::Find("Cam")->transform();
    auto* shake = At<CommonShakeEffect>("Shaker");
    const glm::vec3 home = cam->position();
    shake->Play();
    bool moved = false;
    for (int i = 0; i < 12; ++i) {
        // Read before the frame runs, while the remaining time is still the larger value, so k is
        // an upper bound for that frame's amplitude. It starts at 1 and falls towards 0 as the 0.5
        // seconds run out.
        float k = shake->remainingTime() / shake->totalTime();
        h.Frame();
        glm::vec3 off = cam->position() - home;
        // Each frame's offset stands alone: within the frame's amplitude, never an accumulated one.
        EXPECT_LE(std::fabs(off.x), 2 * k + 1e-4f);
        // shakeDir.y is -1, but the offset may go either way, so the bound uses its magnitude.
        EXPECT_LE(std::fabs(off.y), 1 * k + 1e-4f);
        EXPECT_LE(std::fabs(off.z), 0.5f * k + 1e-4f);
        moved = moved || off != glm::vec3(0.0f);
    }
    EXPECT_TRUE(moved);
    // Someone else moves the camera mid-shake: that movement stays.
    cam->SetPosition(cam->position() + glm::vec3(5, 0, 0));
    // The 12 frames above used 0.2 of the 0.5 seconds; 30 more are another 0.5, which is past the
    // end with room to spare.
    h.Frames(30);
    EXPECT_EQ(shake->remainingTime(), 0.0f);
    glm::vec3 end = cam->position() - (home + glm::vec3(5, 0, 0));
    EXPECT_LT(glm::length(end), 1e-4f);

    // Started again: the full amplitude; Stop and disabling both put the camera back.
    ASSERT_EQ(Run("s = GameObject.Find('Shaker'):GetComponent('CommonShakeEffect') s:Play()"), "");
    EXPECT_EQ(shake->remainingTime(), 0.5f);
    EXPECT_EQ(shake->totalTime(), 0.5f);
    // Play has been called but no frame has run since, so this is still the resting position,
    // including the 5 units added from outside.
    const glm::vec3 home2 = cam->position();
    h.Frames(3);
    ASSERT_EQ(Run("s:Stop()"), "");
    h.Frame();
    EXPECT_LT(glm::length(cam->position() - home2), 1e-4f);
    shake->Play();
    h.Frames(3);
    // No frame runs between disabling and the check: the camera has to be back by the time
    // SetEnabled returns, whereas Stop above is given one frame.
    shake->SetEnabled(false);
    EXPECT_LT(glm::length(cam->position() - home2), 1e-4f);
}

TEST_F(MotionTest, FollowLookAtAndSamePositionIsSkipped) {
    auto* watcher = GameObject::Find("Watcher")->transform();
    const glm::quat before = watcher->rotation();
    h.Frame();
    EXPECT_EQ(Pos("Follower"), glm::vec3(3, 4, 5));
    // The watcher sits on the camera: no direction, the rotation stays as it was (no NaN).
    EXPECT_EQ(watcher->rotation(), before);
    watcher->SetPosition({0, 0, 10});
    h.Frame();
    // From z 10 the camera at z -10 lies straight along negative z. The scene gives the watcher no
    // target, so the camera is what it faces.
    EXPECT_NEAR(glm::dot(watcher->forward(), glm::vec3(0, 0, -1)), 1.0f, 1e-5);
    // A script points it elsewhere.
    ASSERT_EQ(Run("w = GameObject.Find('Watcher'):GetComponent('CommonLookAtObject') "
                  "w.lookAtTarget = GameObject.Find('Leader').transform "
                  "f = GameObject.Find('Follower'):GetComponent('CommonFollowObject')"),
              "");
    EXPECT_EQ(Eval("w.lookAtTarget.gameObject.name"), "Leader");
    EXPECT_EQ(Eval("f.followAtTarget.gameObject.name"), "Leader");
    h.Frame();
    // Leader at (3, 4, 5) minus the watcher at (0, 0, 10) gives the direction (3, 4, -5). A dot
    // product of 1 between unit vectors means they point the same way.
    EXPECT_NEAR(glm::dot(watcher->forward(), glm::normalize(glm::vec3(3, 4, -5))), 1.0f, 1e-5);
    // The leader destroyed: the follower stays where it is.
    engine::Object::DestroyImmediate(GameObject::Find("Leader"));
    h.Frame();
    EXPECT_EQ(Pos("Follower"), glm::vec3(3, 4, 5));
    // A script reads a target that has been destroyed as nil instead of getting a dead object.
    EXPECT_EQ(Eval("f.followAtTarget"), "nil");
}

TEST_F(MotionTest, CircularMotionWalksItsUnevenPath) {
    auto* orbit = At<CommonCricularMotion>("Orbit");
    // Whole-degree steps make the path uneven: neighbouring points lie 51 degrees apart, but from
    // the last one at 51 round to the first at 357 it is 54.
    ASSERT_EQ(orbit->path().size(), 7u);
    // 360 / 7 = 51 whole degrees: the first point is at 7 * 51 = 357 degrees, the last at 51.
    const float pi = 3.1415927f;
    EXPECT_NEAR(orbit->path()[0].x, 1 + 2 * std::cos(357 * pi / 180), 1e-5);
    EXPECT_NEAR(orbit->path()[0].y, 1 + std::sin(357 * pi / 180), 1e-5);
    EXPECT_NEAR(orbit->path()[6].x, 1 + 2 * std::cos(51 * pi / 180), 1e-5);
    glm::vec3 before = Pos("Orbit");
    h.Frame();
    // moveSpeed is a distance per frame and is not scaled by frame time: one frame covers the full
    // 0.5 units.
    EXPECT_NEAR(glm::distance(before, Pos("Orbit")), 0.5f, 1e-5);
    // It faces itself: skipped, so the rotation stays finite.
    glm::quat q = GameObject::Find("Orbit")->transform()->rotation();
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
    h.Frames(40);
    EXPECT_GT(orbit->motionIndex(), 0);
    orbit->Stop();
    glm::vec3 stopped = Pos("Orbit");
    h.Frames(3);
    EXPECT_EQ(Pos("Orbit"), stopped);
    orbit->Play();
    // Play starts the path over from its first point and does not resume where Stop left it.
    EXPECT_EQ(orbit->motionIndex(), 0);
    // An empty path stays in place.
    h.Frames(3);
    EXPECT_EQ(Pos("Still"), glm::vec3(7, 7, 7));
}

TEST_F(MotionTest, WalkerFollowsAxesAndMouse) {
    engine::Input::SetAxis("Horizontal", 1);
    engine::Input::SetAxis("Vertical", -1);
    h.Frame();
    // Both axes act with their sign reversed: Horizontal 1 gives x -0.5 and Vertical -1 gives z
    // +0.5. The speed applies per frame and per axis, so a diagonal step is longer than 0.5.
    EXPECT_NEAR(glm::distance(Pos("Walker"), glm::vec3(-0.5f, 0, 0.5f)), 0, 1e-5);
    // With both walking axes back at zero, the mouse is the one input left for the turning checks.
    engine::Input::SetAxis("Horizontal", 0);
    engine::Input::SetAxis("Vertical", 0);
    engine::Input::SetAxis("Mouse X", 9);
    h.Frame();  // no button: no turn
    EXPECT_NEAR(GameObject::Find("Walker")->transform()->eulerAngles().y, 0, 1e-3);
    engine::Input::InjectMouseButton(0, true, {10, 10});
    engine::Input::SetAxis("Mouse X", 9);
    h.Frame();
    // Mouse X 9 times sensitivityX 10 is a turn of 90 degrees in one frame, now that button 0 is
    // held.
    EXPECT_NEAR(GameObject::Find("Walker")->transform()->eulerAngles().y, 90, 1e-3);
}

TEST_F(MotionTest, BlinkOnRealTimeLoopingAndOnce) {
    GameObject* lamp = GameObject::Find("Blink")->transform()->Find("Lamp")->gameObject();
    GameObject* lamp3 = GameObject::Find("Blink3")->transform()->Find("Lamp")->gameObject();
    // The first step came at once, in the scene-load frame.
    EXPECT_FALSE(lamp->activeSelf());
    EXPECT_FALSE(lamp3->activeSelf());
    // Counting starts after the scene-load frame, so the first step, which switched both lamps
    // off, is not in these totals.
    int toggles = 0, toggles3 = 0;
    bool was = lamp->activeSelf(), was3 = lamp3->activeSelf();
    for (int i = 0; i < 110; ++i) {  // 1.83 s
        h.Frame();
        if (lamp->activeSelf() != was) ++toggles, was = lamp->activeSelf();
        if (lamp3->activeSelf() != was3) ++toggles3, was3 = lamp3->activeSelf();
    }
    // Switches fall at 0.5, 1.0 and 1.5 seconds; the next would come at 2.0, after the loop's
    // 1.83.
    EXPECT_EQ(toggles, 3);   // every 0.5 s of real time, for ever
    EXPECT_EQ(toggles3, 1);  // without looping: mMaxFrame - 1 = 2 toggles in all, then nothing
    EXPECT_TRUE(lamp3->activeSelf());
    // The counter goes to 1 at load, 2 at 0.25 seconds and 3 at 0.5. Reaching mMaxFrame ends the
    // run without another switch, which is why the lamp stays on.
    EXPECT_EQ(At<PlayHideAnim>("Blink3")->stepCounter(), 3);
}

TEST_F(MotionTest, AutoDestroyAfterLifetimeOnDeactivationUnloadAndQuit) {
    // A LifeTime of 0.5 seconds is 30 frames. Checking after 29 and again after 31 leaves one
    // frame of slack on either side for rounding.
    h.Frames(29);
    EXPECT_NE(GameObject::Find("Temp"), nullptr);
    h.Frames(2);
    EXPECT_EQ(GameObject::Find("Temp"), nullptr);
    EXPECT_NE(GameObject::Find("Forever"), nullptr);
    // Holding a shared reference keeps the C++ object alive after its destruction, so IsDestroyed
    // can still be asked. A LifeTime of 0 sets no time limit, but deactivation still destroys the
    // object.
    auto forever = engine::Share(GameObject::Find("Forever"));
    forever->SetActive(false);
    h.Frame();
    EXPECT_TRUE(forever->IsDestroyed());

    // Objects carrying it while the scene unloads, and while the player quits.
    for (int i = 0; i < 3; ++i) {
        auto go = GameObject::Create("Extra" + std::to_string(i));
        go->AddComponent<AutoDestroy>()->LifeTime = 0;
    }
    ASSERT_TRUE(h.LoadScene("Empty"));
    h.Frame();
    EXPECT_EQ(GameObject::Find("Extra0"), nullptr);
    auto kept = GameObject::Create("Kept");
    kept->AddComponent<AutoDestroy>()->LifeTime = 0;
    // Lets the object outlive scene changes, so it is still there when the player quits and the
    // world is cleared.
    engine::Object::DontDestroyOnLoad(kept.get());
    h.Frame();
    engine::Application::Quit();
    h.Frames(2);
    engine::World::Clear();
    EXPECT_TRUE(kept->IsDestroyed());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(MotionTest, ChainNodeListsCrossIntoLua) {
    // Lua lists count from 1, so directions[1] here is directions[0] in C++. The script reads the
    // old lists into variables first and then assigns new ones built from their elements.
    ASSERT_EQ(Run(R"(
        c = GameObject.Find('Chain'):GetComponent('ChainNode')
        nodes = c.nodes
        d = c.directions[1]
        fresh = ChainDirection.ChainDirection()
        fresh.dir = GameObject.Find('Notch')
        fresh.real = nodes[1]
        c.directions = {fresh, d}
        c.nodes = {nodes[2]}
        c.level = 9
    )"),
              "");
    // The table read earlier still has both entries although c.nodes now holds one: assigning the
    // property does not change a table already handed to the script.
    EXPECT_EQ(Eval("#nodes .. nodes[1].name .. nodes[2].name"), "2AB");
    EXPECT_EQ(Eval("d.dir.name .. d.real.name .. c.indicator.name"), "ABB");
    auto* chain = At<ChainNode>("Chain");
    EXPECT_EQ(chain->level, 9);
    ASSERT_EQ(chain->nodes.size(), 1u);
    EXPECT_EQ(chain->nodes[0].lock().get(), GameObject::Find("Chain/B"));
    ASSERT_EQ(chain->directions.size(), 2u);
    EXPECT_EQ(chain->directions[0]->dir.lock()->name(), "Notch");
    // The new first direction got nodes[1], which is A, as its real object, and the list now has 2
    // entries.
    EXPECT_EQ(Eval("c.directions[1].real.name .. #c.directions"), "A2");
    // Assigning nil to an object reference from a script raises an error and does not clear it.
    EXPECT_TRUE(FailsWith("c.indicator = nil", "userdata null call"));
}

TEST_F(MotionTest, PanelPlaysFirstOrSecondClip) {
    auto panel = GameObject::Create("Panel");
    auto child = GameObject::Create("Body");
    child->transform()->SetParent(panel->transform());
    // The Animation sits on a child, so the panel has to look below itself to find it.
    auto* anim = child->AddComponent<engine::Animation>();
    auto clip = std::make_shared<engine::AnimationClip>("open");
    clip->length = 1;
    anim->AddClip(clip, "open");
    auto* ui = panel->AddComponent<UIPlayPanel>();
    // Play(true) takes the first clip and Play(false) the second. This call is also the first use,
    // which fixes the list of clip names at one entry.
    ui->Play(false);  // one clip: nothing
    EXPECT_FALSE(anim->isPlaying());
    ui->Play(true);
    EXPECT_TRUE(anim->IsPlaying("open"));
    anim->Stop();
    anim->AddClip(clip, "close");  // the list was made on first use
    ui->Play(false);
    EXPECT_FALSE(anim->isPlaying());
    ASSERT_EQ(ui->clipNames().size(), 1u);
}

}  // namespace
