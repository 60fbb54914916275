#pragma once
// 2D collision queries and triggers (no dynamics), in the XY plane of the world.
//
// Colliders (BoxCollider2D, CircleCollider2D, PolygonCollider2D) follow their transform's x, y, the
// rotation about z and the x, y of the lossy scale. Queries hit colliders whose layer bit is in
// layerMask (default: all but "Ignore Raycast") and triggers when Physics2D::queriesHitTriggers
// (default true). A ray that starts inside a collider hits it at the origin, distance 0, with the
// normal against the ray (Physics2D::queriesStartInColliders, default true). RaycastAll and the
// *All point queries sort by distance, nearest first (ties: the order the colliders were enabled in).
// GetRayIntersection casts a 3D ray (a camera's) onto the 2D colliders: each collider is hit where
// the ray crosses the plane z = its transform's z; nearest first. Rays straight along z (orthographic
// cameras) use the 2D tree; others test every collider.
//
// Triggers: each physics step sends OnTriggerEnter2D / OnTriggerStay2D / OnTriggerExit2D to the
// enabled TriggerHandler2D behaviours of both objects of every overlapping pair with at least one
// trigger, with the same rules as the 3D triggers (engine/physics/physics.h).
//
// A polygon's points are in the object's local space, in either winding; concave outlines are cut
// into triangles. Fewer than three usable points, a zero-area outline, a negative or NaN size or
// radius are logged once (naming the object) and replaced (magnitudes; defaults; no shape).
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/camera/camera.h"
#include "engine/core/component.h"

namespace engine {

class Collider2D;
class Transform;

namespace physics_detail {
struct Body2D;
}

struct RaycastHit2D {
    std::shared_ptr<Collider2D> collider;  // null: no hit
    glm::vec2 point{0.0f};
    glm::vec2 normal{0.0f};
    float distance = 0.0f;
    float fraction = 0.0f;  // distance over the cast's length (0 for an infinite cast)
    Transform* transform() const;
    explicit operator bool() const { return collider != nullptr; }
};

class TriggerHandler2D {
public:
    virtual ~TriggerHandler2D() = default;
    virtual void OnTriggerEnter2D(Collider2D* other) {}
    virtual void OnTriggerStay2D(Collider2D* other) {}
    virtual void OnTriggerExit2D(Collider2D* other) {}
};

// Convex pieces of a 2D collider in the body's frame (scale applied; the body has position and angle).
struct Collider2DShape {
    enum class Kind { None, Box, Circle, Polygon };
    Kind kind = Kind::None;
    glm::vec2 offset{0.0f};
    glm::vec2 halfSize{0.0f};                    // box
    float radius = 0.0f;                         // circle
    std::vector<std::vector<glm::vec2>> pieces;  // polygon: convex pieces of at most 8 points
    bool operator==(const Collider2DShape& o) const {
        return kind == o.kind && offset == o.offset && halfSize == o.halfSize && radius == o.radius && pieces == o.pieces;
    }
};

class Collider2D : public Behaviour {
public:
    Collider2D();
    Collider2D(const Collider2D& other);
    ~Collider2D() override;

    bool isTrigger = false;
    glm::vec2 offset{0.0f};

    // Whether the world point lies in this collider.
    bool OverlapPoint(const glm::vec2& point) const;

    void OnEnable() override;
    void OnDisable() override;

    virtual Collider2DShape Describe(const glm::vec2& scale, std::string* problems) const = 0;

    physics_detail::Body2D* internal_body() const { return body_.get(); }
    uint64_t internal_order = 0;

private:
    friend struct physics_detail::Body2D;
    std::unique_ptr<physics_detail::Body2D> body_;
};

class BoxCollider2D : public Collider2D {
public:
    glm::vec2 size{1.0f};
    Collider2DShape Describe(const glm::vec2& scale, std::string* problems) const override;
};

class CircleCollider2D : public Collider2D {
public:
    float radius = 0.5f;
    Collider2DShape Describe(const glm::vec2& scale, std::string* problems) const override;
};

class PolygonCollider2D : public Collider2D {
public:
    std::vector<glm::vec2> points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    Collider2DShape Describe(const glm::vec2& scale, std::string* problems) const override;
};

class Physics2D {
public:
    static constexpr uint32_t kDefaultRaycastLayers = ~(1u << 2);
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    static constexpr float kMaxRayDistance = 1.0e6f;

    static inline bool queriesHitTriggers = true;
    static inline bool queriesStartInColliders = true;

    static RaycastHit2D Raycast(const glm::vec2& origin, const glm::vec2& direction, float distance = kInfinity,
                                uint32_t layerMask = kDefaultRaycastLayers);
    static std::vector<RaycastHit2D> RaycastAll(const glm::vec2& origin, const glm::vec2& direction,
                                                float distance = kInfinity, uint32_t layerMask = kDefaultRaycastLayers);
    static Collider2D* OverlapPoint(const glm::vec2& point, uint32_t layerMask = kDefaultRaycastLayers);
    static std::vector<Collider2D*> OverlapPointAll(const glm::vec2& point, uint32_t layerMask = kDefaultRaycastLayers);
    // The colliders that overlap a circle, in the order they were enabled.
    static std::vector<Collider2D*> OverlapCircleAll(const glm::vec2& center, float radius,
                                                     uint32_t layerMask = kDefaultRaycastLayers);
    static Collider2D* OverlapCircle(const glm::vec2& center, float radius, uint32_t layerMask = kDefaultRaycastLayers);
    static RaycastHit2D GetRayIntersection(const Ray& ray, float distance = kInfinity,
                                           uint32_t layerMask = kDefaultRaycastLayers);
    static std::vector<RaycastHit2D> GetRayIntersectionAll(const Ray& ray, float distance = kInfinity,
                                                           uint32_t layerMask = kDefaultRaycastLayers);

    static void SyncTransforms();
    static void MarkChanged();  // fields of 2D colliders changed (Physics::MarkChanged calls it)
    // The 2D half of Physics::Step (which calls it).
    static void Step();
    static int colliderCount();
    static void Reset();
};

}  // namespace engine
