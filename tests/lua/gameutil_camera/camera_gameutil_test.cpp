// GameUtil's picking, ground rays and vector formulas from scripts, through a real camera and real
// colliders.
#include "lua/gameutil_camera/camera_gameutil.h"

#include <gtest/gtest.h>

#include "../bind/lua_fixture.h"
#include "engine/app/application.h"
#include "engine/camera/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/module/module.h"
#include "engine/physics/physics.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/gameutil/game_lua_interface.h"

namespace {

using engine::BoxCollider;
using engine::Camera;
using engine::GameObject;
using glm::vec3;

// Places box colliders under a camera on a 1080 x 1920 screen and checks what GameUtil gives back
// to scripts for picking, ground rays, coordinate conversion and vector maths. A test builds its
// scene in C++, the camera becomes the Lua global cam, a script stores its results in globals, and
// Eval reads them back as text. World, physics, screen and layer names are shared by the whole
// process, so TearDown resets them after the Lua side has gone.
class CameraGameUtilTest : public bindtest::LuaTest {
protected:
    // A failing UseProvided ends this function at once, so GameUtil and the engine bindings are
    // not registered in that case.
    void AddBindings() override {
        engine::Screen::SetResolution(1080, 1920);
        modules.Add<gameutil_camera::CameraGameUtilModule>();
        std::string error;
        ASSERT_TRUE(GameLuaInterface::UseProvided(&error)) << error;
        GameLuaInterface::Register(L);
        gameutil_camera::ResetCameraSettings();
        lua::bindings::AddEngineBindings(bindings);
    }
    void TearDown() override {
        LuaTest::TearDown();
        engine::World::Clear();
        engine::Physics::Reset();
        engine::Screen::Reset();
        engine::LayerMask::ResetLayers();
    }
    // A camera 10 units above the ground plane (layer "Plane"), looking straight down.
    Camera* AddGroundAndCamera(bool main = true) {
        auto ground = GameObject::Create("ground");
        ground->SetLayer(engine::LayerMask::NameToLayer("Plane"));
        // The box is 0.2 high and centred at y -0.1, which puts its top face, the one the rays
        // meet, exactly at y 0.
        ground->transform()->SetPosition({0, -0.1f, 0});
        ground->AddComponent<BoxCollider>()->size = vec3(200, 0.2f, 200);
        auto cam = GameObject::Create("cam");
        // Without the tag the camera still exists and is still the Lua global cam, but the
        // functions that need a main camera find none.
        if (main) cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0, 10, 0});
        cam->transform()->SetEulerAngles({90, 0, 0});
        Camera* camera = cam->AddComponent<Camera>();
        Push(camera, "Camera", "cam");
        return camera;
    }
    // pos is the centre and size the edge length, so a box of size 1 at y 3 has its top at y 3.5.
    BoxCollider* AddBox(const std::string& name, vec3 pos, float size, int layer = 0) {
        auto go = GameObject::Create(name);
        go->SetLayer(layer);
        go->transform()->SetPosition(pos);
        auto* box = go->AddComponent<BoxCollider>();
        box->size = vec3(size);
        return box;
    }
    // Makes obj a Lua global of the class cls: addObject2Lua leaves the value on the stack and
    // lua_setglobal pops it, so the stack ends as it began.
    template <class T>
    void Push(T* obj, const char* cls, const char* global) {
        LuaStatic::addObject2Lua(L, LuaObject(engine::Share(obj)), cls);
        lua_setglobal(L, global);
    }
    testing_support::PlayerHarness h;
    engine::ModuleList modules;
    engine::ActiveModules active{modules};
};

TEST_F(CameraGameUtilTest, PicksThroughTheCameraAgainstRealColliders) {
    AddGroundAndCamera();
    // Seen from above, the centre ray meets "other layer" at y 5.5, then "high" at 3.5, "low" at
    // 1.5 and the ground at 0. The topmost box is on layer 9, so a cast on layer 0 has to pass
    // through it.
    AddBox("low", {0, 1, 0}, 1);
    AddBox("high", {0, 3, 0}, 1);
    AddBox("left", {-3.2f, 0.5f, 0}, 0.6f);
    AddBox("other layer", {0, 5, 0}, 1, 9);
    ASSERT_EQ(Run(R"(
        got = {}
        function rec(c, p) got[#got + 1] = c.gameObject.name .. "@" .. string.format("%.1f", p.y) end
        centre = Vector3(540, 960, 0)
        hitScreen = GameUtil.RaycastByScreen(cam, 100, 0, centre, rec)
        hitViewport = GameUtil.RaycastByViewport(cam, 100, 0, Vector3(0.5, 0.5, 0), rec)
        missShort = GameUtil.RaycastByScreen(cam, 2, 0, centre, rec)      -- distances are whole units
        hitLayer9 = GameUtil.RaycastByScreen(cam, 100, 9, centre, rec)
        hitLayer41 = GameUtil.RaycastByScreen(cam, 100, 41, centre, rec)   -- 41 & 31 = 9
        GameUtil.RaycastAllByScreen(cam, 100, 0, centre, rec)
        GameUtil.RaycastAllByScreen(cam, 100, 0, Vector3(1000, 100, 0), rec)  -- nothing there
        nearest = GameUtil.RaycastIgnoreLayerByScreen(cam, centre)
        nothing = GameUtil.RaycastIgnoreLayerByScreen(cam, Vector3(-1000000, 0, 0))
    )"), "");
    // In call order: the screen and viewport casts, the casts on layers 9 and 41, then both boxes
    // of RaycastAllByScreen with the nearer one first. The short cast and the cast at an empty
    // spot add nothing.
    EXPECT_EQ(Eval("table.concat(got, ' ')"),
              "high@3.5 high@3.5 other layer@5.5 other layer@5.5 high@3.5 low@1.5");
    EXPECT_EQ(Eval("tostring(hitScreen) .. tostring(hitViewport) .. tostring(missShort)"), "truetruefalse");
    EXPECT_EQ(Eval("nearest.gameObject.name .. ' ' .. tostring(nothing)"), "other layer nil");
    EXPECT_EQ(Eval("getmetatable(nearest) == BoxCollider"), "true");  // its run-time type

    // A pointer left of the screen casts through the left edge.
    h.Touch(0, engine::TouchPhase::Began, {-400, 960});
    h.Frame();
    ASSERT_EQ(Run("got = {} touched = GameUtil.RaycastByTouch(cam, 100, 0, rec)"), "");
    // The box spans x -3.5 to -2.9 with its top at y 0.8. The touch is 940 pixels from the centre
    // and the edge 540, so a ray that was not held to the edge would land 1.74 times as far out,
    // at x -5 or beyond, and miss.
    EXPECT_EQ(Eval("tostring(touched) .. ' ' .. table.concat(got, ' ')"), "true left@0.8");

    // Cameras that are none or of another kind are errors.
    EXPECT_TRUE(FailsWith("GameUtil.RaycastByScreen(nil, 100, 0, centre, rec)", "RaycastByScreen: argument 1 is not a Camera"));
    EXPECT_TRUE(FailsWith("GameUtil.WorldToScreenPoint(GameObject.GameObject('x'), centre)",
                          "WorldToScreenPoint: argument 1 is not a Camera"));
    EXPECT_TRUE(FailsWith("GameUtil.RaycastByTouch({}, 100, 0, rec)", "RaycastByTouch: argument 1 is not a Camera"));
    // errors.front() is evaluated only when the expectation fails, so an empty list is never read.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(CameraGameUtilTest, GroundRaysMoveTheMainCamera) {
    AddGroundAndCamera();
    ASSERT_EQ(Run(R"(
        right, forward, centre = GameUtil.GetMainCameraMoveDirection()
        still = GameUtil.GetMainCameraMovePosition(0, 0)
        dragged = GameUtil.GetMainCameraMovePosition(108, 0)
        down = GameUtil.RaycastByDirection(Vector3(3, 5, 3), Vector3(0, -1, 0))
        up = GameUtil.RaycastByDirection(Vector3(3, 5, 3), Vector3(0, 1, 0))
        screen = GameUtil.WorldToScreenPoint(cam, Vector3(0, 0, 0))
        viewport = GameUtil.WorldToViewportPoint(cam, Vector3(0, 0, 0))
        toCam = GameUtil.WorldToCamera(Vector3(0, 0, 1))
        back = GameUtil.CameraToWorld(toCam)
    )"), "");
    auto near = [&](const std::string& v, float x, float y, float z) {
        const std::string e = "math.abs(" + v + ".x - " + std::to_string(x) + ") < 1e-3 and math.abs(" + v + ".y - " +
                              std::to_string(y) + ") < 1e-3 and math.abs(" + v + ".z - " + std::to_string(z) + ") < 1e-3";
        return Eval(e) == "true";
    };
    EXPECT_TRUE(near("right", 1, 0, 0)) << Eval("tostring(right)");
    EXPECT_TRUE(near("forward", 0, 0, 1)) << Eval("tostring(forward)");
    EXPECT_TRUE(near("centre", 0, 0, 0)) << Eval("tostring(centre)");
    EXPECT_TRUE(near("still", 0, 10, 0)) << Eval("tostring(still)");
    // The drag is 108 pixels to the right, a tenth of the screen width, and the camera moves to
    // the left. Only a bound is checked, not the exact distance.
    EXPECT_LT(std::stod(Eval("dragged.x")), -0.1);  // the ground follows the finger
    EXPECT_TRUE(near("down", 3, 0, 3)) << Eval("tostring(down)");
    EXPECT_EQ(Eval("up"), "nil");
    // The z of 10 is the depth in front of the camera, which stands at y 10 above the point at y
    // 0.
    EXPECT_TRUE(near("screen", 540, 960, 10)) << Eval("tostring(screen)");
    EXPECT_TRUE(near("viewport", 0.5f, 0.5f, 10)) << Eval("tostring(viewport)");
    // These two convert directions, not points: the camera's height of 10 shows up in neither
    // result.
    EXPECT_TRUE(near("back", 0, 0, 1)) << Eval("tostring(back)");
    EXPECT_TRUE(near("toCam", 0, 1, 0)) << Eval("tostring(toCam)");  // the camera's up is the world's +z

    // Only the centre ray hits (9.7 from the near plane; the others are a little longer): two zero directions and the centre point. A short ray misses all.
    ASSERT_EQ(Run("GameUtil.SetCameraRayLength(9.71)"), "");
    ASSERT_EQ(Run("right, forward, centre = GameUtil.GetMainCameraMoveDirection()"), "");
    EXPECT_TRUE(near("right", 0, 0, 0) && near("forward", 0, 0, 0) && near("centre", 0, 0, 0));
    // With no ray reaching the ground, nothing at all is returned, unlike the zero vectors of the
    // case above.
    ASSERT_EQ(Run("GameUtil.SetCameraRayLength(5)"), "");
    EXPECT_EQ(Eval("select('#', GameUtil.GetMainCameraMoveDirection())"), "0");
}

TEST_F(CameraGameUtilTest, NothingWithoutAMainCamera) {
    AddGroundAndCamera(false);
    // select('#', ...) counts the returned values, so 0 means no value, which a returned nil would
    // not give.
    EXPECT_EQ(Eval("select('#', GameUtil.GetMainCameraMoveDirection())"), "0");
    EXPECT_EQ(Eval("select('#', GameUtil.GetMainCameraMovePosition(1, 1))"), "0");
    EXPECT_EQ(Eval("select('#', GameUtil.WorldToCamera(Vector3(1, 0, 0)))"), "0");
    EXPECT_EQ(Eval("select('#', GameUtil.CameraToWorld(Vector3(1, 0, 0)))"), "0");
}

TEST_F(CameraGameUtilTest, GroundMaskWithoutAPlaneLayerIsTheTopLayer) {
    engine::LayerMask::SetLayerName(8, "");
    AddBox("top", {0, 0, 0}, 1, 31);
    AddBox("default", {0, 3, 0}, 1, 0);
    // The ray passes the default box, whose top is at y 3.5, and stops on the layer 31 box at 0 +
    // 0.5.
    EXPECT_EQ(Eval("GameUtil.RaycastByDirection(Vector3(0, 10, 0), Vector3(0, -1, 0)).y"), "0.5");
}

// The expression is evaluated in Lua and its printed text is compared, so the expected value must
// be written as Lua prints it.
struct MathCase {
    const char* expr;
    const char* expected;
};

TEST_F(CameraGameUtilTest, VectorFormulas) {
    // DistanceH leaves out y: 3 and 4 give 5 although the heights differ by 7. Lerp holds its
    // factor to 0..1 and treats NaN as 0. Vector2AngleAxis turns the second point about the first
    // and rounds down to whole numbers, so (0.5, 0.2) gives 0,0. At 90 degrees the x that should
    // be 0 comes out a trace below it and becomes -1; at 180 degrees the same effect turns -1,0
    // into -2,-1. A NaN angle leaves the point where it was.
    const MathCase cases[] = {
        {"GameUtil.DistanceH(Vector3(0, 5, 0), Vector3(3, -2, 4))", "5"},
        {"GameUtil.Distance(Vector3(0, 0, 0), Vector3(3, 4, 0))", "5"},
        {"GameUtil.Vector2Distance({x = 1, y = 1}, {x = 4, y = 5})", "5"},
        {"GameUtil.Vector3Angle(Vector3(1, 0, 0), Vector3(0, 0, 2))", "90"},
        {"GameUtil.Vector3Angle(Vector3(0, 0, 0), Vector3(0, 0, 2))", "0"},
        {"GameUtil.Vector2SignedAngle({x = 1, y = 0}, {x = 0, y = 1})", "90"},
        {"GameUtil.Vector2SignedAngle({x = 1, y = 0}, {x = 0, y = -3})", "-90"},
        {"GameUtil.Vector2SignedAngle({x = 1, y = 0}, {x = -1, y = 0})", "180"},
        {"tostring(GameUtil.Lerp(Vector3(1, 2, 3), Vector3(5, 6, 7), 2))", "(5, 6, 7)"},
        {"tostring(GameUtil.Lerp(Vector3(1, 2, 3), Vector3(5, 6, 7), -1))", "(1, 2, 3)"},
        {"tostring(GameUtil.Lerp(Vector3(1, 2, 3), Vector3(5, 6, 7), 0.5))", "(3, 4, 5)"},
        {"tostring(GameUtil.Lerp(Vector3(1, 2, 3), Vector3(5, 6, 7), 0/0))", "(1, 2, 3)"},
        {"table.concat({GameUtil.Vector2AngleAxis({x = 0, y = 0}, {x = 1, y = 0}, 0)}, ',')", "1,0"},
        {"table.concat({GameUtil.Vector2AngleAxis({x = 0, y = 0}, {x = 1, y = 0}, 90)}, ',')", "-1,1"},
        {"table.concat({GameUtil.Vector2AngleAxis({x = 0, y = 0}, {x = 1, y = 0}, 450)}, ',')", "-1,1"},
        {"table.concat({GameUtil.Vector2AngleAxis({x = 0, y = 0}, {x = 1, y = 0}, 180)}, ',')", "-2,-1"},
        {"table.concat({GameUtil.Vector2AngleAxis({x = 2, y = 3}, {x = 2, y = 3}, 0)}, ',')", "2,3"},
        {"table.concat({GameUtil.Vector2AngleAxis({x = 0, y = 0}, {x = 0.5, y = 0.2}, 0)}, ',')", "0,0"},
        {"table.concat({GameUtil.Vector2AngleAxis({x = 0, y = 0}, {x = 1, y = 1}, 0/0)}, ',')", "1,1"},
    };
    for (const MathCase& c : cases) EXPECT_EQ(Eval(c.expr), c.expected) << c.expr;
}

}  // namespace
