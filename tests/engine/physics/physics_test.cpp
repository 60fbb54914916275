/*
 * Checks 3D physics: ray, line and sphere queries against box, sphere, capsule and mesh colliders,
 * and the enter, stay and exit events of triggers. Queries answer immediately from the current
 * transforms, enabled states and layers, whereas trigger events need frames to run. Where a test
 * writes a collider's plain fields after adding it, it may call Physics::MarkChanged before
 * querying again. Probes on the objects record events by the other object's name, and a log
 * capture collects the messages about unusable values.
 */
#include "engine/physics/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/world.h"
#include "harness/player_harness.h"
#include "log_capture.h"
#include "physics_fixture.h"

using namespace engine;
using glm::vec3;

namespace {

void ExpectNear(const vec3& a, const vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Records the trigger events its object receives.
struct TriggerProbe : Behaviour, TriggerHandler {
    std::vector<std::string> events;
    void OnTriggerEnter(Collider* other) override { events.push_back("enter " + other->gameObject()->name()); }
    // Stays are counted rather than listed, since their number depends on how many physics steps
    // fall within the contact.
    void OnTriggerStay(Collider* other) override { ++stays; }
    void OnTriggerExit(Collider* other) override { events.push_back("exit " + other->gameObject()->name()); }
    int stays = 0;
};

class PhysicsTest : public physicstest::PhysicsWorldTest {
protected:
    // Fixes the screen size so that pixel (400, 300) is the exact centre of the view; the base
    // fixture resets it afterwards.
    void SetUp() override { Screen::SetResolution(800, 600); }
};

TEST_F(PhysicsTest, CameraRayHitsTheNearerBoxThenAllInDistanceOrder) {
    auto cam = GameObject::Create("cam");
    cam->transform()->SetPosition({0, 0, -10});
    Camera* camera = cam->AddComponent<Camera>();
    // Spans z from 8 to 12. The unit box at z = 2 starts at 1.5, and the one at x = 5 is clear of
    // the ray.
    Add<BoxCollider>("far", {0, 0, 10})->size = vec3(4);
    Add<BoxCollider>("near", {0, 0, 2});  // unit box
    Add<BoxCollider>("aside", {5, 0, 0});

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(camera->ScreenPointToRay({400, 300, 0}), &hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "near");
    EXPECT_EQ(hit.transform(), hit.collider->transform());
    ExpectNear(hit.point, {0, 0, 1.5f});
    ExpectNear(hit.normal, {0, 0, -1});
    // From the camera at z = -10 to the face at 1.5 is 11.5, less the 0.3 at which the near plane
    // starts the ray.
    EXPECT_NEAR(hit.distance, 11.5f - 0.3f, 1e-4f);  // from the near plane
    // Only a mesh has triangles to name, so a box reports -1.
    EXPECT_EQ(hit.triangleIndex, -1);

    const auto all = Physics::RaycastAll(Ray({0, 0, -10}, {0, 0, 1}));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider->gameObject()->name(), "near");
    EXPECT_EQ(all[1].collider->gameObject()->name(), "far");
    // The far box begins at z = 8, which is 18 from the ray's origin at -10.
    EXPECT_NEAR(all[1].distance, 18.0f, 1e-4f);

    // Max distance, a ray from inside, a ray pointing away.
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, -10}, {0, 0, 1}), &hit, 11.0f));
    EXPECT_TRUE(Physics::Raycast(Ray({0, 0, -10}, {0, 0, 1}), &hit, 11.51f));
    // The ray starts in the middle of the near box and does not report it, so the far box is the
    // first hit. The 2D raycast differs: it returns the collider around its origin at distance 0.
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 2}, {0, 0, 1}), &hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "far");
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, -10}, {0, 0, -1}), &hit));
    EXPECT_FALSE(Physics::Raycast(vec3(0, 0, -10), vec3(0), &hit));  // no direction
    EXPECT_TRUE(Physics::RaycastAll(vec3(0, 0, -10), vec3(0)).empty());
}

TEST_F(PhysicsTest, RotatedScaledAndMovedShapesFollowTheirTransforms) {
    auto* box = Add<BoxCollider>("box", {0, 0, 0});
    box->center = vec3(0, 1, 0);
    box->transform()->SetLocalScale({2, 2, 2});
    box->transform()->SetEulerAngles({0, 45, 0});
    RaycastHit hit;
    // The centre moves to (0, 2, 0); the box is 2 wide, turned 45 degrees about y (+z towards +x), so
    // its front corner points at -z and the face left of it looks to -x and -z.
    ASSERT_TRUE(Physics::Raycast(Ray({-0.3f, 2, -10}, {0, 0, 1}), &hit));
    // The front corner is half a diagonal away, at z = -sqrt(2). At x = -0.3 the 45 degree face
    // has receded by the same 0.3, giving about -1.114.
    EXPECT_NEAR(hit.point.z, -(std::sqrt(2.0f) - 0.3f), 1e-4f);
    ExpectNear(hit.normal, glm::normalize(vec3(-1, 0, -1)));

    auto* sphere = Add<SphereCollider>("sphere", {10, 0, 0});
    ASSERT_TRUE(Physics::Raycast(Ray({10, 0, -5}, {0, 0, 1}), &hit));
    EXPECT_NEAR(hit.point.z, -0.5f, 1e-5f);
    sphere->transform()->SetPosition({10, 0, 3});  // moved: the next query sees it
    ASSERT_TRUE(Physics::Raycast(Ray({10, 0, -5}, {0, 0, 1}), &hit));
    EXPECT_NEAR(hit.point.z, 2.5f, 1e-5f);

    auto* capsule = Add<CapsuleCollider>("capsule", {20, 0, 0});  // radius 0.5, height 2 along y
    ASSERT_TRUE(Physics::Raycast(Ray({20, 5, 0}, {0, -1, 0}), &hit));
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-5f);
    // At height 0.2 the ray meets the straight middle part of the capsule, which ends at 0.5 above
    // the centre, so the normal has no vertical component.
    ASSERT_TRUE(Physics::Raycast(Ray({20, 0.2f, -5}, {0, 0, 1}), &hit));
    EXPECT_NEAR(hit.point.z, -0.5f, 1e-5f);
    ExpectNear(hit.normal, {0, 0, -1});
    // A plain field raises no notice of its own, and queries have already used the old shape, so
    // MarkChanged has to follow. Moving the sphere's transform above needed no such call.
    capsule->direction = 0;  // along x now
    Physics::MarkChanged();
    ASSERT_TRUE(Physics::Raycast(Ray({25, 0, 0}, {-1, 0, 0}), &hit));
    // Half of the height of 2 now extends along x, so the end is at 20 + 1 = 21.
    EXPECT_NEAR(hit.point.x, 21.0f, 1e-5f);

    box->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast(Ray({-0.3f, 2, -10}, {0, 0, 1}), &hit));
    box->SetEnabled(true);
    EXPECT_TRUE(Physics::Raycast(Ray({-0.3f, 2, -10}, {0, 0, 1}), &hit));
}

TEST_F(PhysicsTest, MeshHitGivesTheTriangleAndItsBarycentricCoordinate) {
    // A quad facing -z (the camera) made of two triangles, clockwise seen from the front.
    auto mesh = std::make_shared<Mesh>("quad");
    mesh->SetVertices({{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}});
    // The quad is split along the diagonal from vertex 0 to vertex 2: triangle 0 is the half where
    // y exceeds x, triangle 1 the half where x exceeds y.
    ASSERT_TRUE(mesh->SetTriangles({0, 1, 2, 0, 2, 3}));
    // Capturing starts before the collider exists, so a complaint raised while it has no mesh yet
    // would be caught at the end.
    testing_support::LogCapture log(true);
    auto* mc = Add<MeshCollider>("wall", {0, 0, 5});
    mc->sharedMesh = mesh;  // set after adding: no complaint about a missing mesh
    Physics::MarkChanged();
    auto* blocker = Add<BoxCollider>("blocker", {0, 0, 20});  // behind the wall
    (void)blocker;

    auto cam = GameObject::Create("cam");
    cam->transform()->SetPosition({0.5f, 1.5f, -10});
    Camera* camera = cam->AddComponent<Camera>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(camera->ViewportPointToRay({0.5f, 0.5f, 0}), &hit));
    EXPECT_EQ(hit.collider.get(), mc);
    ExpectNear(hit.point, {0.5f, 1.5f, 5});
    ExpectNear(hit.normal, {0, 0, -1});
    EXPECT_EQ(hit.triangleIndex, 0);
    // (0.5, 1.5) = 0.25 * v0 + 0.5 * v1 + 0.25 * v2 of triangle 0.
    ExpectNear(hit.barycentricCoordinate, {0.25f, 0.5f, 0.25f});

    ASSERT_TRUE(Physics::Raycast(Ray({1.5f, 0.5f, -1}, {0, 0, 1}), &hit));
    EXPECT_EQ(hit.triangleIndex, 1);
    // The weights follow the index order 0, 2, 3: 0.25 * (0, 0) + 0.25 * (2, 2) + 0.5 * (2, 0) =
    // (1.5, 0.5).
    ExpectNear(hit.barycentricCoordinate, {0.25f, 0.25f, 0.5f});
    // Combines the corners in the mesh's own space with the weights, then adds the object's
    // position to get back to the world point.
    const vec3 rebuilt = mesh->vertices()[0] * hit.barycentricCoordinate.x +
                         mesh->vertices()[2] * hit.barycentricCoordinate.y +
                         mesh->vertices()[3] * hit.barycentricCoordinate.z + vec3(0, 0, 5);
    ExpectNear(rebuilt, hit.point);

    // From behind, the back faces are not hit.
    ASSERT_TRUE(Physics::Raycast(Ray({0.25f, 0.25f, 30}, {0, 0, -1}), &hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "blocker");
    // Starting between wall and blocker and heading for the wall's back, the ray has nothing else
    // to hit.
    EXPECT_FALSE(Physics::Raycast(Ray({0.25f, 0.25f, 10}, {0, 0, -1}), &hit));
    Physics::queriesHitBackfaces = true;
    ASSERT_TRUE(Physics::Raycast(Ray({0.25f, 0.25f, 10}, {0, 0, -1}), &hit));
    // When back faces count, the normal is turned towards the side the ray came from.
    ExpectNear(hit.normal, {0, 0, 1});
    // The setting is static and would otherwise carry over into later queries.
    Physics::queriesHitBackfaces = false;

    // A long ray keeps its precision.
    ASSERT_TRUE(Physics::Raycast(Ray({1, 1, -5000}, {0, 0, 1}), &hit));
    EXPECT_NEAR(hit.point.z, 5.0f, 1e-3f);
    EXPECT_TRUE(log.errors.empty()) << log.All();
}

TEST_F(PhysicsTest, LayerMasksAndTriggersFilterHits) {
    LayerMask::SetLayerName(9, "Enemies");
    Add<BoxCollider>("enemy", {0, 0, 5}, 9);
    Add<BoxCollider>("ignored", {0, 0, 3}, 2);  // "Ignore Raycast"
    auto* trigger = Add<BoxCollider>("zone", {0, 0, 1});
    trigger->isTrigger = true;
    Physics::MarkChanged();
    const Ray ray({0, 0, -10}, {0, 0, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(ray, &hit));  // default layers: not layer 2; triggers hit
    EXPECT_EQ(hit.collider->gameObject()->name(), "zone");
    ASSERT_TRUE(Physics::Raycast(ray, &hit, Physics::kInfinity, Physics::kDefaultRaycastLayers,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->gameObject()->name(), "enemy");
    ASSERT_TRUE(Physics::Raycast(ray, &hit, 100, 1u << LayerMask::NameToLayer("Enemies")));
    EXPECT_EQ(hit.collider->gameObject()->name(), "enemy");
    // The all-layers mask also admits layer 2, and triggers count by default, so all three boxes
    // are found.
    EXPECT_EQ(Physics::RaycastAll(ray, 100, Physics::kAllLayers).size(), 3u);
    EXPECT_FALSE(Physics::Raycast(ray, &hit, 100, 1u << 4));
    // The missed query above left the hit unchanged, so it still refers to the enemy.
    hit.collider->gameObject()->SetLayer(4);  // the layer is read at query time
    EXPECT_TRUE(Physics::Raycast(ray, &hit, 100, 1u << 4));
}

TEST_F(PhysicsTest, SphereOverlapsAndLinecasts) {
    Add<BoxCollider>("a", {0, 0, 0});
    Add<SphereCollider>("b", {3, 0, 0});
    Add<CapsuleCollider>("c", {0, 0, 10}, 9);
    // Joins the names in result order, so comparing with ab checks the order as well as the
    // contents.
    auto names = [](const std::vector<Collider*>& cs) {
        std::string s;
        for (Collider* c : cs) s += c->gameObject()->name();
        return s;
    };
    // The sphere reaches from x = 0.3 to 2.7 and touches both the box ending at 0.5 and the ball
    // starting at 2.5. With radius 0.5 it covers 1 to 2 and touches neither.
    EXPECT_EQ(names(Physics::OverlapSphere({1.5f, 0, 0}, 1.2f)), "ab");
    EXPECT_EQ(names(Physics::OverlapSphere({1.5f, 0, 0}, 0.5f)), "");
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 10}, 0.1f)), "c");
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 10}, 0.1f, ~(1u << 9))), "");
    // The sphere reaches down to y = 0.4, just below the top of the box at 0.5.
    EXPECT_TRUE(Physics::CheckSphere({0, 0.9f, 0}, 0.5f));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, std::nanf("")).empty());
    RaycastHit hit;
    ASSERT_TRUE(Physics::Linecast({-5, 0, 0}, {5, 0, 0}, &hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "a");
    // The segment ends at x = -1, short of the box face at -0.5.
    EXPECT_FALSE(Physics::Linecast({-5, 0, 0}, {-1, 0, 0}, &hit));
}

TEST_F(PhysicsTest, TriggersEnterAndExitOnceEachOnBothObjects) {
    auto* zone = Add<BoxCollider>("zone", {0, 0, 0});
    zone->size = vec3(2);
    zone->isTrigger = true;
    auto* zoneProbe = zone->gameObject()->AddComponent<TriggerProbe>();
    auto* ball = Add<SphereCollider>("ball", {-5, 0, 0});
    auto* ballProbe = ball->gameObject()->AddComponent<TriggerProbe>();
    auto* still = Add<SphereCollider>("still", {20, 0, 0});  // never near: no events
    auto* stillProbe = still->gameObject()->AddComponent<TriggerProbe>();

    // The ball crosses the zone at 6 units per second.
    for (int i = 0; i < 120; ++i) {
        // 120 steps of 0.1 take the ball from x = -5 to 7. It overlaps the zone while its centre
        // is within 1 + 0.5 of the origin, about 30 frames, which leaves ample room for more than
        // five stays.
        ball->transform()->Translate({0.1f, 0, 0}, Space::World);
        h.Frame();
    }
    EXPECT_EQ(zoneProbe->events, (std::vector<std::string>{"enter ball", "exit ball"}));
    EXPECT_EQ(ballProbe->events, (std::vector<std::string>{"enter zone", "exit zone"}));
    EXPECT_GT(zoneProbe->stays, 5);
    // Each step of the contact reports a stay to both sides, so the counts must match.
    EXPECT_EQ(zoneProbe->stays, ballProbe->stays);
    EXPECT_TRUE(stillProbe->events.empty());
}

TEST_F(PhysicsTest, PairsEndWhenAColliderIsDisabledOrDestroyed) {
    auto* zone = Add<BoxCollider>("zone", {0, 0, 0});
    zone->isTrigger = true;
    auto* zoneProbe = zone->gameObject()->AddComponent<TriggerProbe>();
    auto* a = Add<SphereCollider>("a", {0.2f, 0, 0});
    auto* b = Add<SphereCollider>("b", {-0.2f, 0, 0});
    h.Frames(3);
    EXPECT_EQ(zoneProbe->events, (std::vector<std::string>{"enter a", "enter b"}));
    a->SetEnabled(false);
    Object::Destroy(b->gameObject());
    h.Frames(3);
    // Disabling a collider and destroying its object both end the contact with an exit, and the
    // names can still be read in the handler.
    EXPECT_EQ(zoneProbe->events, (std::vector<std::string>{"enter a", "enter b", "exit a", "exit b"}));
    a->SetEnabled(true);  // a new contact
    h.Frames(3);
    EXPECT_EQ(zoneProbe->events.back(), "enter a");
    // The trigger's own object going inactive ends its pairs too; nothing is delivered to it then.
    zone->gameObject()->SetActive(false);
    h.Frames(3);
    EXPECT_EQ(zoneProbe->events.back(), "enter a");
    // The zone is inactive and b is destroyed, so a is the only collider that still counts.
    EXPECT_EQ(Physics::colliderCount(), 1);
}

// Destroys whatever enters its trigger, as a pickup does.
struct Collector : Behaviour, TriggerHandler {
    int collected = 0, exits = 0;
    void OnTriggerEnter(Collider* other) override {
        ++collected;
        // Destroys at once, in the middle of event delivery, so the physics step must cope with
        // colliders that vanish while it is still working through its pairs.
        Object::DestroyImmediate(other->gameObject());
    }
    // Leaves the collider parameter unnamed and merely counts, because the object on the other
    // side has been destroyed by then.
    void OnTriggerExit(Collider*) override { ++exits; }
};

TEST_F(PhysicsTest, AHandlerMayDestroyTheOtherObject) {
    auto* zone = Add<SphereCollider>("zone", {0, 0, 0});
    zone->isTrigger = true;
    auto* collector = zone->gameObject()->AddComponent<Collector>();
    auto* probe = Add<BoxCollider>("coin", {0.1f, 0, 0})->gameObject()->AddComponent<TriggerProbe>();
    (void)probe;  // destroyed with its object before it hears of the contact
    Add<BoxCollider>("gem", {-0.1f, 0, 0});
    h.Frames(4);
    // Destroying the coin in its handler must not cost the gem its own enter event, so both are
    // collected.
    EXPECT_EQ(collector->collected, 2);
    EXPECT_EQ(collector->exits, 2);  // the pairs end with the objects
    EXPECT_EQ(Physics::colliderCount(), 1);
}

TEST_F(PhysicsTest, BadValuesAreLoggedWithTheObjectAndNothingBreaks) {
    testing_support::LogCapture log(true);
    auto* negative = Add<BoxCollider>("negative", {0, 0, 5});
    negative->size = vec3(-2, 2, 2);
    auto* lost = Add<SphereCollider>("lost", {0, 0, 0});
    lost->transform()->SetPosition({std::nanf(""), 0, 0});
    auto* empty = Add<MeshCollider>("empty", {0, 0, 0});
    (void)empty;
    Add<BoxCollider>("flat", {50, 0, 0})->size = vec3(0, 1, 1);  // a zero size is allowed
    Add<SphereCollider>("point", {60, 0, 0})->radius = 0.0f;
    Add<BoxCollider>("offcentre", {0, 30, 0})->center = vec3(0, std::nanf(""), 0);
    Physics::MarkChanged();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, -10}, {0, 0, 1}), &hit));
    EXPECT_EQ(hit.collider.get(), negative);
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-5f);  // its magnitude: 2 deep
    h.Frames(5);
    // Requires the quoted object name and the expected wording in the same message, so a complaint
    // about another object does not count.
    auto logged = [&](const std::string& who, const std::string& what) {
        for (const auto& e : log.errors)
            if (e.find("\"" + who + "\"") != std::string::npos && e.find(what) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("negative", "negative")) << log.All();
    EXPECT_TRUE(logged("lost", "not a finite number")) << log.All();
    EXPECT_TRUE(logged("empty", "no mesh")) << log.All();
    EXPECT_TRUE(logged("offcentre", "center is not finite")) << log.All();
    // Further queries and frames must not repeat a message. The zero-sized box and sphere add
    // none, which leaves one each for negative, lost, empty and offcentre.
    EXPECT_EQ(log.errors.size(), 4u) << "each problem once: " << log.All();
    // A centre that is not finite does not disable the box; it is still hit at its object's
    // position.
    EXPECT_TRUE(Physics::Raycast(Ray({0, 30, -5}, {0, 0, 1}), &hit));
    EXPECT_FALSE(Physics::Raycast(Ray({std::nanf(""), 0, 0}, {0, 0, 1}), &hit));
    ASSERT_TRUE(Physics::Raycast(Ray({40, 0, 0}, {1, 0, 0}), &hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "flat");
    // The box has no thickness along x, so its face is exactly at x = 50, 10 away from the origin
    // of the ray.
    EXPECT_NEAR(hit.distance, 10.0f, 1e-5f);
    // A negative maximum distance finds nothing, even with a box straight ahead.
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, -10}, {0, 0, 1}), &hit, -1.0f));
}

TEST_F(PhysicsTest, CollidersComeFromSceneFiles) {
    // The floor's top is at -1 + 0.5 + 0.5 = 0. The ramp is one triangle at y = 1 whose index
    // order makes it face upwards, so rays from above can hit it.
    h.Write("resources/scenes/Colliders.json", R"({"objects":[
        {"name":"Floor","transform":{"position":[0,-1,0]},
         "components":[{"type":"BoxCollider","fields":{"size":[10,1,10],"center":[0,0.5,0],"isTrigger":false}}]},
        {"name":"Ramp","transform":{"position":[0,0,0]},
         "components":[{"type":"MeshCollider","fields":{"mesh":{"name":"ramp","vertices":[[0,1,0],[4,1,0],[0,1,4]],"triangles":[0,2,1]}}}]},
        {"name":"Eye","tag":"MainCamera","transform":{"position":[-1,5,-1],"rotation":[90,0,0]},
         "components":[{"type":"Camera","fields":{"fieldOfView":50,"orthographic":false}}]}]})");
    ASSERT_TRUE(h.LoadScene("Colliders"));
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 50.0f);
    RaycastHit hit;
    // At (1, 1) the ray is inside the triangle, as 1 + 1 is less than 4, and meets it before the
    // floor. At (-1, -1) it passes outside and reaches the floor.
    ASSERT_TRUE(Physics::Raycast(Ray({1, 5, 1}, {0, -1, 0}), &hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Ramp");
    ASSERT_TRUE(Physics::Raycast(Ray({-1, 5, -1}, {0, -1, 0}), &hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Floor");
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-5f);
    // Looking straight down from (-1, 5, -1), the centre of the view is the floor below.
    ASSERT_TRUE(Physics::Raycast(cam->ViewportPointToRay({0.5f, 0.5f, 0}), &hit));
    ExpectNear(hit.point, {-1, 0, -1}, 1e-4f);

    auto clone = Object::Instantiate(GameObject::Find("Ramp"), vec3(20, 0, 0), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(Physics::Raycast(Ray({21, 5, 1}, {0, -1, 0}), &hit));
    // The clone must bring its mesh along to be hit at all: 21 is 1 into the copy placed at 20,
    // and the floor ends at x = 5.
    EXPECT_EQ(hit.collider->gameObject(), clone.get());
}

}  // namespace
