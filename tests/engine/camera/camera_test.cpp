/*
 * Checks how a camera maps between world, viewport and screen space, which cameras count as
 * active, and how unusable settings are replaced. The fixture fixes the screen at 1000 by 500, so
 * expected pixels and the aspect of 2 follow by hand. Cameras are made through Make and owned by
 * the world, while the tests hold raw pointers. The screen size is static state, so each test
 * resets it on the way out.
 */
#include "engine/camera/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "harness/player_harness.h"
#include "log_capture.h"

using engine::Camera;
using engine::GameObject;
using glm::vec3;

namespace {

void ExpectNear(const vec3& a, const vec3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

class CameraTest : public ::testing::Test {
protected:
    testing_support::PlayerHarness h;
    void SetUp() override { engine::Screen::SetResolution(1000, 500); }
    void TearDown() override { engine::Screen::Reset(); }
    // The world keeps the object once `go` is gone, so the returned pointer stays valid until the
    // object or its camera is destroyed.
    Camera* Make(const std::string& name, const vec3& pos = vec3(0), const vec3& euler = vec3(0)) {
        auto go = GameObject::Create(name);
        go->transform()->SetPosition(pos);
        go->transform()->SetEulerAngles(euler);
        return go->AddComponent<Camera>();
    }
};

TEST_F(CameraTest, ProjectsWithTheEnginesConventions) {
    Camera* cam = Make("cam");
    // The field of view is vertical: at depth 10 the half height is 10 * tan(45°) = 10, and the
    // aspect of 2 makes the half width 20. Hence y = 10 lands on the top edge and x = 20 on the
    // right edge.
    cam->fieldOfView = 90.0f;
    EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);
    EXPECT_EQ(cam->pixelWidth(), 1000);
    // Looking down +Z: +X is right, +Y up; z is the depth in front of the camera.
    ExpectNear(cam->WorldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10}, 1e-5f);
    ExpectNear(cam->WorldToViewportPoint({0, 10, 10}), {0.5f, 1.0f, 10}, 1e-5f);
    ExpectNear(cam->WorldToViewportPoint({20, 0, 10}), {1.0f, 0.5f, 10}, 1e-5f);
    // The left bottom corner of the view is pixel (0, 0), so screen y grows upwards.
    ExpectNear(cam->WorldToScreenPoint({-20, -10, 10}), {0, 0, 10}, 1e-3f);
    // Camera space is OpenGL's: forward is -Z there.
    ExpectNear(vec3(cam->worldToCameraMatrix() * glm::vec4(1, 2, 3, 1)), {1, 2, -3}, 1e-6f);

    const engine::Ray ray = cam->ScreenPointToRay({500, 250, 0});
    // The ray starts 0.3 in front of the camera, not at the camera's own position.
    ExpectNear(ray.origin, {0, 0, 0.3f}, 1e-5f);
    ExpectNear(ray.direction, {0, 0, 1}, 1e-6f);

    cam->orthographic = true;
    // The size is half the view's height, so the view reaches 5 up and 5 * 2 = 10 to the right,
    // whatever the depth.
    cam->orthographicSize = 5.0f;
    ExpectNear(cam->WorldToViewportPoint({10, 5, 3}), {1.0f, 1.0f, 3}, 1e-5f);
    // Orthographic rays are parallel: even the corner pixel looks straight ahead.
    ExpectNear(cam->ScreenPointToRay({0, 0, 0}).direction, {0, 0, 1}, 1e-6f);
}

TEST_F(CameraTest, ConversionsRoundTrip) {
    struct Case {
        const char* name;
        bool ortho;
        vec3 pos, euler;
        // The camera's part of the screen as x, y, width and height in fractions: {0.5, 0.25, 0.5,
        // 0.5} is 500 by 250 pixels starting at (500, 125).
        glm::vec4 rect;
        vec3 world;
    };
    const Case cases[] = {
        {"perspective", false, {0, 0, 0}, {0, 0, 0}, {0, 0, 1, 1}, {1, 2, 10}},
        {"moved and turned", false, {3, 10, -20}, {30, 45, 0}, {0, 0, 1, 1}, {4, 2, 5}},
        {"viewport rect", false, {0, 1, -10}, {0, 0, 10}, {0.5f, 0.25f, 0.5f, 0.5f}, {-2, 3, 7}},
        {"orthographic", true, {0, 5, 0}, {90, 0, 0}, {0, 0, 1, 1}, {2, 0, -1}},
        {"orthographic rect", true, {1, 1, -5}, {0, 20, 0}, {0.1f, 0.1f, 0.3f, 0.8f}, {0.5f, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera* cam = Make(c.name, c.pos, c.euler);
        cam->orthographic = c.ortho;
        cam->rect = c.rect;
        // z carries the depth through both conversions; without it the way back to a single world
        // point would be undefined.
        const vec3 vp = cam->WorldToViewportPoint(c.world);
        ExpectNear(cam->ViewportToWorldPoint(vp), c.world, 1e-3f);
        const vec3 sp = cam->WorldToScreenPoint(c.world);
        ExpectNear(cam->ScreenToWorldPoint(sp), c.world, 1e-3f);
        ExpectNear(cam->ScreenToViewportPoint(sp), vp, 1e-5f);
        ExpectNear(cam->ViewportToScreenPoint(vp), sp, 1e-3f);
        // The ray through the point's screen position passes through the point.
        const engine::Ray ray = cam->ScreenPointToRay(sp);
        const vec3 along = c.world - ray.origin;
        ExpectNear(glm::normalize(along), ray.direction, 1e-4f);
        const glm::mat4 identity = cam->cameraToWorldMatrix() * cam->worldToCameraMatrix();
        // Compares the matrices column by column, upper three rows only; column 3 is the
        // translation.
        for (int i = 0; i < 4; ++i) ExpectNear(vec3(identity[i]), vec3(glm::mat4(1.0f)[i]), 1e-5f);
    }
}

TEST_F(CameraTest, MainAndAllCamerasFollowTagsDepthAndEnabling) {
    Camera* a = Make("a");
    Camera* b = Make("b");
    Camera* c = Make("c");
    a->depth = 5;
    b->depth = -1;
    c->depth = 5;
    // Sorted by depth, lowest first; `a` and `c` tie at 5 and keep their creation order.
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{b, a, c}));
    EXPECT_EQ(Camera::main(), nullptr);
    // `c` gets the tag before `a`, which shows that the order of tagging does not decide which
    // camera is main.
    c->gameObject()->SetTag("MainCamera");
    a->gameObject()->SetTag("MainCamera");
    EXPECT_EQ(Camera::main(), a);  // first in depth order
    a->SetEnabled(false);
    EXPECT_EQ(Camera::main(), c);
    c->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    // Only `b` is left: `a` is disabled and the object of `c` is inactive.
    EXPECT_EQ(Camera::allCamerasCount(), 1);
    engine::Object::DestroyImmediate(b->gameObject());
    EXPECT_TRUE(Camera::allCameras().empty());
}

TEST_F(CameraTest, BadValuesAreLoggedOnceAndReplaced) {
    testing_support::LogCapture log(true);
    Camera* cam = Make("broken");
    cam->fieldOfView = 0.0f;
    cam->nearClipPlane = -1.0f;
    cam->farClipPlane = std::nanf("");
    cam->rect = {2, 2, 1, 1};
    // All four settings are unusable at once, yet this call logs one error, and the second call
    // adds none.
    const vec3 p = cam->WorldToScreenPoint({0, 0, 10});
    cam->WorldToScreenPoint({1, 0, 10});
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // The point straight ahead lands in the middle of the full screen, so the off-screen rect was
    // replaced by the whole one.
    ExpectNear(p, {500, 250, 10}, 1e-3f);
    ASSERT_EQ(log.errors.size(), 1u) << log.All();
    EXPECT_NE(log.errors[0].find("\"broken\""), std::string::npos);
    EXPECT_NE(log.errors[0].find("fieldOfView"), std::string::npos);
    cam->SetAspect(-1);
    // The negative aspect is refused, and the value still comes from the screen: 1000 / 500.
    EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);

    Camera* lost = Make("lost", vec3(std::nanf(""), 0, 0));
    // With a NaN position the camera projects as if it stood at the origin.
    ExpectNear(lost->WorldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10}, 1e-5f);
    lost->ScreenPointToRay({1, 1, 0});
    ASSERT_EQ(log.errors.size(), 3u) << log.All();  // the aspect, then the placement once
    EXPECT_NE(log.errors[2].find("\"lost\""), std::string::npos);
}

// A render texture stand-in: the camera takes its size instead of the screen's.
struct FakeTexture : engine::Object, engine::RenderTarget {
    int targetWidth() const override { return 256; }
    int targetHeight() const override { return 128; }
};

TEST_F(CameraTest, TargetTextureGivesThePixelSize) {
    Camera* cam = Make("rt");
    cam->rect = {0.5f, 0, 0.5f, 1};
    cam->SetTargetTexture(std::make_shared<FakeTexture>());
    // Half of the texture's 256 pixels; with the full height of 128 the aspect becomes 1.
    EXPECT_EQ(cam->pixelWidth(), 128);
    EXPECT_EQ(cam->pixelHeight(), 128);
    EXPECT_FLOAT_EQ(cam->aspect(), 1.0f);
    // The rect's left edge is at 0.5 * 256 = 128 in the pixels of the whole target.
    ExpectNear(cam->ViewportToScreenPoint({0, 0, 1}), {128, 0, 1}, 1e-5f);
    cam->SetTargetTexture(nullptr);
    // Without a texture the screen counts again: 0.5 * 1000.
    EXPECT_EQ(cam->pixelWidth(), 500);
}

}  // namespace
