#pragma once
// 3D collision queries and triggers (no dynamics).
//
// Colliders (BoxCollider, SphereCollider, CapsuleCollider, MeshCollider) are components of scene
// objects. An enabled collider of an active object is in the collision world; its placement follows
// its transform (position, rotation, and the lossy scale baked into its size), re-read by the next
// query or physics step after a transform changed. Code that changes a collider's fields calls
// Physics::MarkChanged() (the Lua bindings do). Shear from rotated, non-uniformly scaled parents is
// ignored.
//
// Queries (Physics::Raycast, RaycastAll, Collider::Raycast):
//   - hit colliders whose object's layer bit is in layerMask (default: every layer but
//     "Ignore Raycast");
//   - hit triggers when Physics::queriesHitTriggers (default true) or QueryTriggerInteraction::Collide;
//   - a ray that starts inside a box, sphere or capsule does not hit it; mesh colliders are hit on
//     the front of their triangles only (Physics::queriesHitBackfaces, default false);
//   - maxDistance is measured from the origin along the unit direction; infinity (the default) is
//     taken as kMaxRayDistance;
//   - Raycast gives the nearest hit; RaycastAll gives one hit per collider (its nearest), sorted by
//     distance, nearest first (ties keep the order the colliders were enabled in).
// RaycastHit: collider, point, normal (unit, facing the ray), distance, triangleIndex and
// barycentricCoordinate (mesh colliders: point = v0 * b.x + v1 * b.y + v2 * b.z of the triangle hit;
// (0, 0, 0) and -1 otherwise), transform.
//
// Triggers: each physics step (Physics::Step, run by the frame loop's Physics phase every
// fixedDeltaTime of game time, at most kMaxStepsPerFrame per frame, once Physics::AttachTo(player)
// added the system; the physics module does for runs) finds the pairs of enabled
// colliders, at least one of them a trigger, whose shapes overlap. A pair that starts overlapping
// sends OnTriggerEnter, a pair that still overlaps OnTriggerStay, and a pair that stopped
// overlapping, or whose collider was disabled, deactivated or destroyed since the last step,
// OnTriggerExit, to every enabled behaviour implementing TriggerHandler on each of the two objects
// (each gets the other collider). Mesh colliders take part only against convex colliders.
//
// Bad values are logged once per collider and problem, naming the object, and replaced: a negative
// size or radius by its magnitude, a NaN size by the default; a collider whose placement is not
// finite, or a mesh collider without a usable mesh, stays out of the world until fixed.
// Main thread only.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/camera/camera.h"
#include "engine/core/component.h"
#include "engine/mesh/mesh.h"

namespace engine {

class Collider;
class Player;
class Transform;

namespace physics_detail {
struct Body3D;
}

enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

struct RaycastHit {
    std::shared_ptr<Collider> collider;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    glm::vec3 barycentricCoordinate{0.0f};
    int triangleIndex = -1;
    Transform* transform() const;
};

// Behaviours that want trigger events implement this (next to Behaviour).
class TriggerHandler {
public:
    virtual ~TriggerHandler() = default;
    virtual void OnTriggerEnter(Collider* other) {}
    virtual void OnTriggerStay(Collider* other) {}
    virtual void OnTriggerExit(Collider* other) {}
};

// What a collider is, in world units, after its transform's scale (the world builds its shape from it).
struct ColliderShape {
    enum class Kind { None, Box, Sphere, Capsule, Mesh };
    Kind kind = Kind::None;
    glm::vec3 halfExtents{0.0f};  // box
    float radius = 0.0f;          // sphere, capsule
    float height = 0.0f;          // capsule: whole height, caps included
    int axis = 1;                 // capsule: 0 x, 1 y, 2 z
    glm::vec3 scale{1.0f};        // mesh: applied to the vertices
    std::shared_ptr<Mesh> mesh;
    uint64_t meshVersion = 0;
    bool operator==(const ColliderShape& o) const {
        return kind == o.kind && halfExtents == o.halfExtents && radius == o.radius && height == o.height &&
               axis == o.axis && scale == o.scale && mesh == o.mesh && meshVersion == o.meshVersion;
    }
};

class Collider : public Behaviour {
public:
    Collider();
    Collider(const Collider& other);  // the settings; not the place in the world
    ~Collider() override;

    bool isTrigger = false;
    // Centre of the shape in the object's local space (mesh colliders ignore it).
    glm::vec3 center{0.0f};

    // This collider alone (any layer, triggers included).
    bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance) const;
    // World-space bounding box; false when the collider is not in the world.
    bool GetWorldBounds(glm::vec3* min, glm::vec3* max) const;

    void OnEnable() override;
    void OnDisable() override;

    // The shape for this lossy scale; problems (bad values, replaced) are appended to *problems.
    virtual ColliderShape Describe(const glm::vec3& scale, std::string* problems) const = 0;

    // Engine internals.
    physics_detail::Body3D* internal_body() const { return body_.get(); }
    uint64_t internal_order = 0;

private:
    friend struct physics_detail::Body3D;
    std::unique_ptr<physics_detail::Body3D> body_;
};

class BoxCollider : public Collider {
public:
    glm::vec3 size{1.0f};
    ColliderShape Describe(const glm::vec3& scale, std::string* problems) const override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    ColliderShape Describe(const glm::vec3& scale, std::string* problems) const override;
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;  // 0 x, 1 y, 2 z
    ColliderShape Describe(const glm::vec3& scale, std::string* problems) const override;
};

class MeshCollider : public Collider {
public:
    std::shared_ptr<Mesh> sharedMesh;
    ColliderShape Describe(const glm::vec3& scale, std::string* problems) const override;
};

class Physics {
public:
    static constexpr uint32_t kIgnoreRaycastLayer = 2;
    static constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
    static constexpr uint32_t kAllLayers = 0xffffffffu;
    static constexpr float kMaxRayDistance = 1.0e6f;
    static constexpr int kMaxStepsPerFrame = 16;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    static inline bool queriesHitTriggers = true;
    static inline bool queriesHitBackfaces = false;
    // Seconds of game time per physics step (at least 0.0001).
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);

    static bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance = kInfinity,
                        uint32_t layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit,
                        float maxDistance = kInfinity, uint32_t layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              uint32_t layerMask = kDefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The origin-and-direction forms hit nothing for a zero or non-finite direction.
    static std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                              float maxDistance = kInfinity, uint32_t layerMask = kDefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Linecast: a ray from start to end (false when they are the same point).
    static bool Linecast(const glm::vec3& start, const glm::vec3& end, RaycastHit* hit,
                         uint32_t layerMask = kDefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The colliders that overlap a sphere, in the order they were enabled.
    static std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius,
                                                uint32_t layerMask = kAllLayers,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(const glm::vec3& center, float radius, uint32_t layerMask = kDefaultRaycastLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Re-reads every collider's transform now (queries and steps do it when needed).
    static void SyncTransforms();
    // Code that changes a collider's fields (size, radius, mesh...) calls this so that the next
    // query or step sees them (both the 3D and the 2D world).
    static void MarkChanged();
    // One physics step: placements, then the trigger events of this step.
    static void Step();
    // The frame loop's part: the steps due for this frame's game time.
    static void FrameStep();
    // Adds FrameStep to the player's Physics phase; returns the system's id.
    static int AttachTo(Player& player);
    static int colliderCount();
    // Forgets the step time accumulated and every trigger pair, without events (tests, scene resets).
    static void Reset();
};

// Registers the 3D and 2D collider types.
void RegisterPhysicsComponents();

}  // namespace engine
