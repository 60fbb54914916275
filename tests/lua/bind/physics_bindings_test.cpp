// Cameras, colliders, ray casts and Random driven by real scripts.
#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/registration/register_all.h"
#include "engine_lua_fixture.h"

namespace {

// Runs Lua scripts that build small scenes and checks what cameras, colliders, ray casts and
// random numbers give back. A script leaves its results in Lua globals, which the Eval calls after
// it read as text. The screen is set to 800x600 before the bindings are added, and the camera's
// expected aspect and its centre point (400, 300) follow from that size.
class PhysicsBindingsTest : public bindtest::EngineLuaTest {
protected:
    void AddBindings() override {
        engine::Screen::SetResolution(800, 600);
        EngineLuaTest::AddBindings();
    }
};

// Along the z axis stand the camera at -10, a box of default size at -5 on layer 9, a box of depth
// 2 at 2 and a sphere of radius 3 at 10, so a ray along +z meets them in that order.
TEST_F(PhysicsBindingsTest, ScriptBuildsACameraAndCollidersAndCastsRays) {
    // Subtracting 512, which is 1 << 9, takes layer 9 out of the mask. This works only while that
    // bit is set; otherwise the subtraction would borrow from higher bits.
    ASSERT_EQ(Run(R"(
        function Vector2(x, y) return _Vector2Ctor_(x, y) end
        local eye = GameObject.GameObject("eye")
        eye.position = Vector3(0, 0, -10)
        eye.tag = "MainCamera"
        camera = eye:AddComponent("Camera")
        camera.fieldOfView = 50
        local near = GameObject.GameObject("near")
        near.position = Vector3(0, 0, 2)
        box = near:AddComponent("BoxCollider")
        box.size = Vector3(2, 2, 2)
        local far = GameObject.GameObject("far")
        far.position = Vector3(0, 0, 10)
        far:AddComponent("SphereCollider").radius = 3
        local hidden = GameObject.GameObject("hidden")
        hidden.position = Vector3(0, 0, -5)
        hidden.layer = 9
        hidden:AddComponent("BoxCollider")

        local ray = Camera.main:ScreenPointToRay(Vector3(400, 300, 0))
        hit1, hit = Physics.Raycast_2(ray, 100, Physics.DefaultRaycastLayers - 512)
        all = Physics.RaycastAll(Vector3(0, 0, -10), Vector3(0, 0, 1), 100, -1)
        missed, none = Physics.Raycast(Vector3(0, 0, -10), Vector3(0, 1, 0))
        byVec, t = Physics.RayCastByVec(Vector3(0, 0, -10), Vector3(0, 0, 1), 100, -1)
        screen = camera:WorldToScreenPoint(Vector3(0, 0, 2))
        back = camera:ScreenToWorldPoint(screen)

        local coin = GameObject.GameObject("coin")
        coin.position = Vector3(3, 0, 0)
        coin:AddComponent("CircleCollider2D")
        hit2 = Physics2D.Raycast(Vector2(0, 0), Vector2(1, 0))
        miss2 = Physics2D.Raycast(Vector2(0, 0), Vector2(-1, 0))
    )"), "");
    EXPECT_EQ(Eval("hit1"), "true");
    EXPECT_EQ(Eval("hit.collider.gameObject.name"), "near");
    EXPECT_EQ(Eval("getmetatable(hit.collider) == Collider"), "true");
    // The box is centred at 2 with depth 2, so its front face is at 1.
    EXPECT_EQ(Eval("hit.point.z"), "1");
    EXPECT_EQ(Eval("hit.normal.z"), "-1");
    EXPECT_EQ(Eval("hit.transform.gameObject.name"), "near");
    // Mask -1 has all bits set, so the box on layer 9 counts too, and the hits must come nearest
    // first.
    EXPECT_EQ(Eval("#all .. ' ' .. all[1].collider.gameObject.name .. ' ' .. all[3].collider.gameObject.name"),
              "3 hidden far");
    EXPECT_EQ(Eval("tostring(missed) .. ' ' .. tostring(none)"), "false nil");
    EXPECT_EQ(Eval("byVec"), "true");
    // The default box is 1 deep: its face is at -5 - 0.5 = -5.5, which is 4.5 from the ray's
    // origin at -10.
    EXPECT_EQ(Eval("t.collider.gameObject.name .. ' ' .. t.distance .. ' ' .. t.point.z"), "hidden 4.5 -5.5");
    EXPECT_EQ(Eval("t.barycentricCoordinate.x"), "0");
    EXPECT_EQ(Eval("math.floor(screen.x + 0.5) .. ',' .. math.floor(screen.y + 0.5) .. ',' .. screen.z"), "400,300,12");
    EXPECT_EQ(Eval("math.abs(back.z - 2) < 1e-4"), "true");
    EXPECT_EQ(Eval("hit2.collider.gameObject.name .. ' ' .. hit2.point.x"), "coin 2.5");
    // A 2D miss still returns a hit object, only without a collider, where the 3D Raycast above
    // gives nil.
    EXPECT_EQ(Eval("miss2.collider"), "nil");

    // Field changes from scripts take effect at the next query.
    ASSERT_EQ(Run("box.size = Vector3(6, 6, 6)"), "");
    // The ray starts at -3, already past the box on layer 9, and the grown box has its face at 2 -
    // 6 / 2 = -1.
    EXPECT_EQ(Eval("select(2, Physics.Raycast(Vector3(0, 0, -3), Vector3(0, 0, 1))).point.z"), "-1");
    ASSERT_EQ(Run("box.enabled = false"), "");
    EXPECT_EQ(Eval("select(2, Physics.Raycast(Vector3(0, 0, -3), Vector3(0, 0, 1))).collider.gameObject.name"), "far");
    EXPECT_EQ(Eval("Camera.allCamerasCount .. ' ' .. Camera.main.fieldOfView"), "1 50");
    EXPECT_EQ(Eval("camera.aspect > 1.33 and camera.aspect < 1.34"), "true");

    // Camera space is OpenGL's: the point 12 in front of the camera has z = -12.
    EXPECT_EQ(Eval("camera.worldToCameraMatrix:MultiplyPoint(Vector3(1, 0, 2)).z"), "-12");
    // With the camera at -10, view z is -(world z) - 10, so the translation in row 2, column 3 is
    // -10.
    EXPECT_EQ(Eval("camera.worldToCameraMatrix.m23"), "-10");
    EXPECT_EQ(Eval("(camera.cameraToWorldMatrix * camera.worldToCameraMatrix):get_Item(0, 0)"), "1");
    EXPECT_EQ(Eval("camera.projectionMatrix:GetRow(3).z"), "-1");
    EXPECT_TRUE(FailsWith("camera.worldToCameraMatrix:get_Item(4, 0)", "Invalid matrix index!"));
}

TEST_F(PhysicsBindingsTest, RayCastByVecWantsFourArgumentsAndRandomIsSeedable) {
    EXPECT_TRUE(FailsWith("Physics.RayCastByVec(Vector3(0, 0, 0), Vector3(0, 0, 1), 5)",
                          "RayCastByVec must be >= 4 params"));
    // Without a hit the second result is still an object; were it nil, indexing it would make this
    // Eval an error.
    EXPECT_EQ(Eval("select(2, Physics.RayCastByVec(Vector3(0, 0, 0), Vector3(0, 0, 1), 5, -1)).collider"), "nil");
    ASSERT_EQ(Run(R"(
        Random.InitState(7)
        a = { Random.value, Random.Range(2, 3), Random.Range_2(1, 3) }
        Random.InitState(7)
        b = { Random.value, Random.Range(2, 3), Random.Range_2(1, 3) }
    )"), "");
    EXPECT_EQ(Eval("a[1] == b[1] and a[2] == b[2] and a[3] == b[3]"), "true");
    // Range on 2 and 3 may return either end, while Range_2 works on integers and leaves its upper
    // bound 3 out.
    EXPECT_EQ(Eval("a[2] >= 2 and a[2] <= 3 and (a[3] == 1 or a[3] == 2)"), "true");
}

TEST_F(PhysicsBindingsTest, MeshCollidersFromScripts) {
    ASSERT_EQ(Run(R"(
        local m = Mesh.Mesh()
        m.vertices = { Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(2, 2, 0) }
        m.triangles = { 0, 1, 2 }
        local wall = GameObject.GameObject("wall")
        wall:AddComponent("MeshCollider").sharedMesh = m
        ok, t = Physics.RayCastByVec(Vector3(0.5, 1.5, -5), Vector3(0, 0, 1), 100, -1)
    )"), "");
    EXPECT_EQ(Eval("ok"), "true");
    // The hit point (0.5, 1.5) is 0.25 * (0, 0) + 0.5 * (0, 2) + 0.25 * (2, 2), with the weights
    // in vertex order.
    EXPECT_EQ(Eval("t.barycentricCoordinate.x .. ',' .. t.barycentricCoordinate.y .. ',' .. t.barycentricCoordinate.z"),
              "0.25,0.5,0.25");
    EXPECT_TRUE(FailsWith("Mesh.Mesh().triangles = { 0, 1 }", "Mesh.triangles: the number of triangle indices"));
}

}  // namespace
