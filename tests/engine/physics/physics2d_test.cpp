/*
 * Checks 2D physics in two ways: queries that answer at once (rays, points, circles and 3D rays
 * cut with the plane z = 0), and trigger events that arrive as frames run. Colliders are added
 * through the fixture, which places each on its own named object, so results are compared by
 * object name. Shapes follow the transform's position, rotation and scale. Unusable values are
 * logged under the object's name while the remaining colliders keep working.
 */
#include "engine/physics/physics2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "harness/player_harness.h"
#include "log_capture.h"
#include "physics_fixture.h"

using namespace engine;
using glm::vec2;
using glm::vec3;

namespace {

// Keeps enter and exit events in arrival order, with the other object's name, so a repeated or
// missing event shows up in a plain list comparison.
struct Trigger2DProbe : Behaviour, TriggerHandler2D {
    std::vector<std::string> events;
    void OnTriggerEnter2D(Collider2D* other) override { events.push_back("enter " + other->gameObject()->name()); }
    void OnTriggerExit2D(Collider2D* other) override { events.push_back("exit " + other->gameObject()->name()); }
};

class Physics2DTest : public physicstest::PhysicsWorldTest {};

TEST_F(Physics2DTest, RaysAndPointsFindTheShapes) {
    // The box covers x from 4 to 6 and the circle below x from 9 to 11, which gives the distances
    // 4 and 9 for a ray from the origin.
    Add<BoxCollider2D>("box", {5, 0, 0})->size = vec2(2, 2);
    Add<CircleCollider2D>("circle", {10, 0, 0})->radius = 1.0f;
    auto* tri = Add<PolygonCollider2D>("tri", {0, 5, 0});
    tri->points = {{0, 0}, {0, 2}, {2, 0}};  // clockwise: either winding works

    RaycastHit2D hit = Physics2D::Raycast({0, 0}, {1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->gameObject()->name(), "box");
    EXPECT_NEAR(hit.point.x, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    const auto all = Physics2D::RaycastAll({0, 0}, {1, 0}, 100);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].collider->gameObject()->name(), "circle");
    EXPECT_NEAR(all[1].distance, 9.0f, 1e-4f);
    // The fraction is the distance over the ray's maximum: 9 / 100 = 0.09.
    EXPECT_NEAR(all[1].fraction, 0.09f, 1e-5f);
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, 3.0f));
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {0, 0}));  // no direction

    // A ray starting inside reports the collider at its origin.
    hit = Physics2D::Raycast({5, 0}, {1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->gameObject()->name(), "box");
    EXPECT_EQ(hit.distance, 0.0f);

    // In the triangle's own space the point is (0.5, 0.5). Its sum of 1 is below the 2 of the
    // slanted edge, whereas (1.5, 1.5) adds up to 3 and lies outside.
    EXPECT_EQ(Physics2D::OverlapPoint({0.5f, 5.5f})->gameObject()->name(), "tri");
    EXPECT_EQ(Physics2D::OverlapPoint({1.5f, 6.5f}), nullptr);  // outside the hypotenuse
    // The circle does cover this point but sits on layer 0, and the mask admits layer 3 alone.
    EXPECT_EQ(Physics2D::OverlapPoint({10, 0.9f}, 1u << 3), nullptr);  // layer mask

    // Circles between the box (4..6) and the circle (9..11).
    EXPECT_EQ(Physics2D::OverlapCircleAll({7.5f, 0}, 2.0f).size(), 2u);
    EXPECT_EQ(Physics2D::OverlapCircle({7.5f, 0}, 1.0f), nullptr);
    EXPECT_EQ(Physics2D::OverlapCircle({8.5f, 0}, 1.0f)->gameObject()->name(), "circle");

    // Rotation about z and scale follow the transform.
    Collider2D* box = Physics2D::OverlapPoint({5, 0});
    box->transform()->SetEulerAngles({0, 0, 45});
    box->transform()->SetLocalScale({2, 1, 1});
    // The box is now 4 by 2 and turned by 45 degrees. The point lies about 1.84 from the centre
    // along the long axis, inside the half length of 2; the next one is as far along the short
    // axis, beyond the half width of 1.
    EXPECT_NE(Physics2D::OverlapPoint({5 + 1.3f, 1.3f}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({5 + 1.3f, -1.3f}), nullptr);

    // A camera ray onto the plane of the colliders.
    hit = Physics2D::GetRayIntersection(Ray({10, 0.5f, -10}, {0, 0, 1}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->gameObject()->name(), "circle");
    EXPECT_NEAR(hit.distance, 10.0f, 1e-5f);
    // A slanted ray crosses the plane z = 0 at (10, 0.5) as well; one that starts past it sees nothing.
    hit = Physics2D::GetRayIntersection(Ray({0, 0.5f, -10}, {1, 0, 1}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->gameObject()->name(), "circle");
    EXPECT_FALSE(Physics2D::GetRayIntersection(Ray({10, 0.5f, 1}, {0, 0, 1})));
    EXPECT_FALSE(Physics2D::GetRayIntersection(Ray({10, 0.5f, -10}, {0, 0, 1}), 5.0f));
}

TEST_F(Physics2DTest, ConcaveOutlinesAndBadInput) {
    testing_support::LogCapture log(true);
    auto* l = Add<PolygonCollider2D>("L", {0, 0, 0});
    // An L shape (concave), with a repeated point.
    l->points = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 3}};
    auto* flat = Add<PolygonCollider2D>("flat", {20, 0, 0});
    // Three points on one line enclose no area, so no shape results and the point (21, 1) on that
    // line finds nothing.
    flat->points = {{0, 0}, {1, 1}, {2, 2}};
    auto* neg = Add<CircleCollider2D>("neg", {40, 0, 0});
    neg->radius = -2.0f;
    auto* lost = Add<BoxCollider2D>("lost", {60, 0, 0});
    lost->offset = vec2(std::nanf(""), 0);

    Add<BoxCollider2D>("dot", {80, 0, 0})->size = vec2(0, 0);
    Add<CircleCollider2D>("speck", {90, 0, 0})->radius = 0.0f;
    auto* tiny = Add<PolygonCollider2D>("tiny", {100, 0, 0});
    tiny->points = {{0, 0}, {1e-4f, 0}, {0, 1e-4f}};
    EXPECT_FALSE(Physics2D::Raycast({70, 0}, {1, 0}, 5));

    EXPECT_NE(Physics2D::OverlapPoint({2.5f, 0.5f}), nullptr);
    EXPECT_NE(Physics2D::OverlapPoint({0.5f, 2.5f}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({2, 2}), nullptr);  // the notch
    EXPECT_EQ(Physics2D::OverlapPoint({21, 1}), nullptr);
    EXPECT_NE(Physics2D::OverlapPoint({41.9f, 0}), nullptr);  // radius 2
    EXPECT_NE(Physics2D::OverlapPoint({60, 0}), nullptr);      // offset (0, 0)
    // Looks for the name in quotes, so that L does not match inside a longer name.
    auto logged = [&](const std::string& who) {
        for (const auto& e : log.errors)
            if (e.find("\"" + who + "\"") != std::string::npos) return true;
        return false;
    };
    EXPECT_FALSE(logged("L")) << log.All();
    EXPECT_TRUE(logged("flat") && logged("neg") && logged("lost") && logged("tiny")) << log.All();
    EXPECT_FALSE(logged("dot") || logged("speck")) << "zero sizes are allowed: " << log.All();
}

TEST_F(Physics2DTest, TriggersEnterAndExitOnce) {
    auto* zone = Add<BoxCollider2D>("zone", {0, 0, 0});
    zone->isTrigger = true;
    auto* zoneProbe = zone->gameObject()->AddComponent<Trigger2DProbe>();
    auto* coin = Add<CircleCollider2D>("coin", {-3, 0, 0});
    auto* coinProbe = coin->gameObject()->AddComponent<Trigger2DProbe>();
    for (int i = 0; i < 60; ++i) {
        // 60 steps of 0.1 carry the coin from x = -3 to 3, right through the zone.
        coin->transform()->Translate({0.1f, 0, 0}, Space::World);
        h.Frame();
    }
    EXPECT_EQ(zoneProbe->events, (std::vector<std::string>{"enter coin", "exit coin"}));
    // Only the zone is marked as a trigger, yet both objects are told.
    EXPECT_EQ(coinProbe->events, (std::vector<std::string>{"enter zone", "exit zone"}));
    coin->transform()->SetPosition({0, 0, 0});
    h.Frames(3);
    Object::Destroy(coin->gameObject());
    h.Frames(3);
    // Destroying the coin inside the zone ends the contact with an exit. The coin's own probe went
    // with its object, so only the zone's list is read here.
    EXPECT_EQ(zoneProbe->events, (std::vector<std::string>{"enter coin", "exit coin", "enter coin", "exit coin"}));
}

}  // namespace
