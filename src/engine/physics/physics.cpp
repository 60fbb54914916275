// The 3D collision world: Bullet's broadphase and collision algorithms (trigger overlaps, mesh
// triangle searches); ray tests against boxes, spheres and capsules are exact, in the shape's frame.
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/trigger_pairs.h"

namespace engine {

namespace physics_detail {

btVector3 Bt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
glm::vec3 Glm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const glm::quat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// Members are initialized in declaration order and hold pointers to one another: the dispatcher
// points at config, and world points at all three before it. Keep that order, and never copy or
// move the struct.
struct World3D {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    ColliderList<Collider> colliders;
    // Transform::changeCount() as of the last sync. SyncAll compares the two to skip all work
    // while no transform has moved.
    uint64_t syncedChange = ~uint64_t{0};
    // Makes the next SyncAll a full one. MarkChanged and Reset set it for changes that the
    // transform counter does not show, such as an edited radius.
    bool dirty = true;
    float fixedDeltaTime = 0.02f;
    // Frame time in seconds that FrameStep has not yet spent on fixed steps.
    double accumulator = 0;
    PairTracker<Collider> pairs;
};

// Never destroyed: colliders may outlive static destruction order.
World3D& W() {
    static World3D* w = new World3D();
    return *w;
}

// The Bullet side of one collider. The raw pointers form a chain: the object points at shape, a
// mesh shape points at meshInterface, and that points into the two mesh vectors. Each link must
// outlive the one that uses it, and the object must leave the world before its shape is freed.
struct Body3D {
    Collider* owner;
    btCollisionObject object;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
    // Bullet reads these buffers in place, so they must not be resized while a mesh shape exists.
    // RayBody reads the hit triangle's corners from them too.
    std::vector<float> meshVertices;  // scaled, in the object's frame
    std::vector<int> meshIndices;
    // What the current shape was built from. Sync compares a fresh description with it to decide
    // on a rebuild, and RayBody takes its dimensions from it.
    ColliderShape desc;
    // World position of the shape's centre, with the collider's offset applied, so it can differ
    // from the transform's position.
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool inWorld = false;
    std::string problems;  // last logged
    glm::mat4 seenMatrix{0.0f};  // the transform's matrix at the last sync
    bool seen = false;

    // The user pointer is how the broadphase callbacks below get from a Bullet object back to its
    // Collider.
    explicit Body3D(Collider* c) : owner(c) { object.setUserPointer(c); }
    ~Body3D() { Leave(); }

    void Leave() {
        if (inWorld) {
            W().world.removeCollisionObject(&object);
            inWorld = false;
        }
    }
    static Body3D& Of(Collider* c) {
        if (!c->body_) c->body_ = std::make_unique<Body3D>(c);
        return *c->body_;
    }
    // Logs a problem once, not on every sync. An empty text clears the memory, so a problem that
    // goes away and returns is logged again.
    void Report(std::string text) {
        if (text == problems) return;
        problems = std::move(text);
        if (!problems.empty()) {
            const GameObject* go = owner->gameObject();
            Log::Error(std::string(owner->TypeName()) + " on \"" + (go ? go->name() : std::string("?")) +
                       "\": " + problems);
        }
    }

    // Replaces the shape. The old one is dropped before the mesh data it points into. Sync calls
    // Leave() first, because the world would otherwise still hold an object whose shape is gone.
    bool BuildShape(const ColliderShape& d) {
        shape.reset();
        meshInterface.reset();
        meshVertices.clear();
        meshIndices.clear();
        switch (d.kind) {
            case ColliderShape::Kind::None:
                return false;
            case ColliderShape::Kind::Box: {
                // The minimum keeps a flat box (size 0 on one axis) from having no thickness at
                // all.
                const glm::vec3 h = glm::max(d.halfExtents, glm::vec3(1e-4f));
                auto box = std::make_unique<btBoxShape>(Bt(h));
                // Bullet carves a box's margin out of its half extents, so the margin must stay
                // below the smallest one. For h = (1, 1, 0.02) it becomes 0.01 instead of 0.04.
                box->setMargin(std::min(0.04f, 0.5f * std::min({h.x, h.y, h.z})));
                shape = std::move(box);
                break;
            }
            case ColliderShape::Kind::Sphere:
                shape = std::make_unique<btSphereShape>(std::max(d.radius, 1e-4f));
                break;
            case ColliderShape::Kind::Capsule: {
                const float r = std::max(d.radius, 1e-4f);
                // Bullet wants the distance between the two cap centres, not the full height:
                // height 2 with radius 0.5 gives 1. At 0 the capsule is a sphere.
                const float cylinder = std::max(0.0f, d.height - 2.0f * d.radius);
                if (d.axis == 0) shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
                else if (d.axis == 2) shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
                else shape = std::make_unique<btCapsuleShape>(r, cylinder);
                break;
            }
            case ColliderShape::Kind::Mesh: {
                const auto& v = d.mesh->vertices();
                meshVertices.reserve(v.size() * 3);
                for (const glm::vec3& p : v) {
                    // Scale is baked into the vertices because the object's transform carries only
                    // position and rotation.
                    const glm::vec3 s = p * d.scale;
                    meshVertices.insert(meshVertices.end(), {s.x, s.y, s.z});
                }
                meshIndices = d.mesh->triangles();
                // The interface stores these pointers without copying, so it is created only after
                // both vectors are filled.
                meshInterface = std::make_unique<btTriangleIndexVertexArray>(
                    static_cast<int>(meshIndices.size() / 3), meshIndices.data(), static_cast<int>(3 * sizeof(int)),
                    static_cast<int>(v.size()), meshVertices.data(), static_cast<int>(3 * sizeof(float)));
                shape = std::make_unique<btBvhTriangleMeshShape>(meshInterface.get(), true);
                break;
            }
        }
        object.setCollisionShape(shape.get());
        return true;
    }

    // Brings the body in line with its collider's fields and transform. Unless `full`, a transform
    // whose matrix has not changed is skipped (its fields are taken as unchanged).
    void Sync(bool full) {
        Transform* t = owner->transform();
        if (!t) {
            Leave();
            return;
        }
        const glm::mat4& m = t->localToWorldMatrix();
        // Edited collider fields go unnoticed here; they need a full sync. A matrix holding NaN
        // never equals itself, so such a transform is looked at again each time.
        if (!full && seen && m == seenMatrix) return;
        seenMatrix = m;
        seen = true;
        const glm::vec3 scale = t->lossyScale();
        const glm::quat rot = t->rotation();
        const bool mesh = dynamic_cast<MeshCollider*>(owner) != nullptr;
        // This local hides the member of the same name. It gathers this pass's problems, and
        // Report compares them with the member.
        std::string problems;
        // Mesh vertices are already in the transform's own space, so a mesh collider's center is
        // ignored.
        glm::vec3 center = mesh ? glm::vec3(0.0f) : owner->center;
        if (!Finite(center)) {
            problems = "center is not finite; using (0, 0, 0)";
            center = glm::vec3(0.0f);
        }
        const glm::vec3 pos = t->TransformPoint(center);
        // Checked before anything reaches Bullet, since a body with a NaN position would have
        // bounds that cannot be compared with others.
        if (!Finite(scale) || !Finite(rot) || !Finite(pos)) {
            Report("its position, rotation or scale is not a finite number; left out of the collision world");
            Leave();
            return;
        }
        ColliderShape d = owner->Describe(scale, &problems);
        // Called even when the text is empty, which is what resets the remembered problem.
        Report(problems);
        if (d.kind == ColliderShape::Kind::None) {
            Leave();
            // Remembering the empty description makes the next usable one count as a change, so
            // the shape is rebuilt then.
            desc = d;
            return;
        }
        // The null check covers the first sync, when no shape has been built yet.
        const bool reshape = !(d == desc) || !shape;
        if (reshape) {
            Leave();
            desc = d;
            BuildShape(desc);
        }
        // A body that is out of the world is added again here even if its shape and pose are the
        // same as before.
        if (reshape || pos != position || rot != rotation || !inWorld) {
            position = pos;
            rotation = rot;
            btTransform xf;
            xf.setOrigin(Bt(pos));
            // btQuaternion takes x, y, z, w, while the glm constructor takes w first.
            xf.setRotation(btQuaternion(rot.x, rot.y, rot.z, rot.w));
            object.setWorldTransform(xf);
            if (!inWorld) {
                W().world.addCollisionObject(&object);
                inWorld = true;
            } else {
                // Moving an object does not refresh its bounds in the broadphase by itself.
                // Without this call queries would go on finding it at its old place.
                W().world.updateSingleAabb(&object);
            }
        }
    }
};

// Brings the collision world up to date before a query or step. It returns at once if nothing
// changed, visits only moved transforms if just the counter differs, and rechecks every listed
// collider when forced or dirty.
void SyncAll(bool force) {
    World3D& w = W();
    if (!force && !w.dirty && w.syncedChange == Transform::changeCount()) return;
    const bool full = force || w.dirty;
    for (Collider* c : w.colliders) Body3D::Of(c).Sync(full);
    w.syncedChange = Transform::changeCount();
    w.dirty = false;
}

// Hit data shared by the ray tests. t is a distance, since directions are unit length; the normal
// is in the shape's frame until RayBody rotates it. triangle stays -1 for shapes other than
// meshes.
struct RawHit {
    float t = 0;
    glm::vec3 normal{0.0f};
    int triangle = -1;
    glm::vec3 bary{0.0f};
};

// Ray against an axis-aligned box around the origin; no hit from inside.
bool RayBox(const glm::vec3& o, const glm::vec3& d, const glm::vec3& h, float maxT, RawHit* out) {
    // Slab test: tmin is the latest entry and tmax the earliest exit over the three axes, and the
    // ray hits if entry comes before exit. From (-5, 0, 0) along +x against half extents 1, x
    // gives 4 and 6, so t = 4 with normal (-1, 0, 0).
    float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        // The ray runs parallel to this pair of faces. It either misses for good or the axis sets
        // no limit, and dividing by d[i] must be avoided.
        if (std::fabs(d[i]) < 1e-12f) {
            if (std::fabs(o[i]) > h[i]) return false;
            continue;
        }
        float t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
        float s = -1.0f;  // entering through the -h face when moving up
        // Moving down the axis meets the +h face first. From 5 with direction -1 the values are 6
        // and 4; the swap makes 4 the entry and the normal positive.
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1.0f;
        }
        if (t1 > tmin) {
            tmin = t1;
            axis = i;
            sign = s;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    // A negative entry means the ray starts inside the box or the box lies behind it.
    if (axis < 0 || tmin < 0.0f || tmin > maxT) return false;
    out->t = tmin;
    out->normal = glm::vec3(0.0f);
    out->normal[axis] = sign;
    return true;
}

// Solves the ray-sphere quadratic for its nearer root, with the leading factor dropped because d
// must be unit length. From (-5, 0, 0) along +x to a unit sphere at the origin: b = -5, cc = 24,
// disc = 1, t = 5 - 1 = 4.
bool RaySphere(const glm::vec3& o, const glm::vec3& d, const glm::vec3& c, float r, float maxT, RawHit* out) {
    const glm::vec3 oc = o - c;
    const float b = glm::dot(oc, d);
    const float cc = glm::dot(oc, oc) - r * r;
    if (cc < 0.0f) return false;  // inside
    const float disc = b * b - cc;
    if (disc < 0.0f) return false;
    const float t = -b - std::sqrt(disc);
    if (t < 0.0f || t > maxT) return false;
    out->t = t;
    out->normal = glm::normalize(o + d * t - c);
    return true;
}

// Capsule around the origin along unit axis a, cylinder half length hh.
bool RayCapsule(const glm::vec3& o, const glm::vec3& d, const glm::vec3& a, float hh, float r, float maxT, RawHit* out) {
    // Nearest point of the core segment to the origin; closer to it than r means the ray starts
    // inside, which counts as no hit.
    const float along = std::clamp(glm::dot(o, a), -hh, hh);
    if (glm::length(o - a * along) < r) return false;  // inside
    bool found = false;
    RawHit best;
    best.t = std::numeric_limits<float>::infinity();
    // Removing the part along the axis turns the side wall into a circle test. With axis y, r =
    // 0.5 and a ray from (-3, 0, 0) along +x: A = 1, B = -3, C = 8.75, disc = 0.25, so t = 2.5.
    const glm::vec3 op = o - a * glm::dot(o, a), dp = d - a * glm::dot(d, a);
    const float A = glm::dot(dp, dp), B = glm::dot(op, dp), C = glm::dot(op, op) - r * r;
    // A is near 0 when the ray runs along the axis; only the caps can be hit then.
    if (A > 1e-12f) {
        const float disc = B * B - A * C;
        if (disc >= 0.0f) {
            const float t = (-B - std::sqrt(disc)) / A;
            const glm::vec3 p = o + d * t;
            // The root belongs to an endless cylinder, so a point beyond the half length is
            // discarded and left to the caps.
            if (t >= 0.0f && std::fabs(glm::dot(p, a)) <= hh) {
                best.t = t;
                best.normal = glm::normalize(p - a * glm::dot(p, a));
                found = true;
            }
        }
    }
    // Whole spheres are tested instead of half ones. The part inside the cylinder does no harm,
    // because a ray from outside meets the wall first and the smaller t wins.
    for (float side : {-1.0f, 1.0f}) {
        RawHit h;
        if (RaySphere(o, d, a * (side * hh), r, maxT, &h) && h.t < best.t) {
            best = h;
            found = true;
        }
    }
    // The wall hit has not been held against maxT until here.
    if (!found || best.t > maxT) return false;
    *out = best;
    return true;
}

// Exact ray-triangle distance (double), for the triangle Bullet's search found.
bool RayTriangle(const glm::dvec3& o, const glm::dvec3& d, const glm::dvec3& v0, const glm::dvec3& v1,
                 const glm::dvec3& v2, double* t, glm::dvec3* bary) {
    // Möller-Trumbore, without the usual rejection of points outside the triangle. For corners
    // (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25, 0.25, 1) along -z: det = 1, u = v = 0.25, t
    // = 1, so bary is (0.5, 0.25, 0.25). t may come out negative; the caller checks its range.
    const glm::dvec3 e1 = v1 - v0, e2 = v2 - v0;
    const glm::dvec3 p = glm::cross(d, e2);
    const double det = glm::dot(e1, p);
    // The ray lies in the triangle's plane, or the triangle has no area.
    if (std::fabs(det) < 1e-300) return false;
    const double inv = 1.0 / det;
    const glm::dvec3 s = o - v0;
    const double u = glm::dot(s, p) * inv;
    const glm::dvec3 q = glm::cross(s, e1);
    const double v = glm::dot(d, q) * inv;
    *t = glm::dot(e2, q) * inv;
    // Bullet accepted the hit: clamp the rounding at the edges.
    const double uu = std::clamp(u, 0.0, 1.0), vv = std::clamp(v, 0.0, 1.0 - uu);
    *bary = glm::dvec3(1.0 - uu - vv, uu, vv);
    return true;
}

// Keeps the nearest triangle of a mesh search. Bullet takes the returned fraction as its new
// limit, so each later report is nearer and may simply overwrite the last.
struct TriangleHit : btTriangleRaycastCallback {
    TriangleHit(const btVector3& from, const btVector3& to, unsigned flags) : btTriangleRaycastCallback(from, to, flags) {}
    int triangle = -1;
    btVector3 normal{0, 0, 0};
    btScalar reportHit(const btVector3& hitNormalLocal, btScalar hitFraction, int, int triangleIndex) override {
        triangle = triangleIndex;
        normal = hitNormalLocal;
        return hitFraction;  // later triangles must be nearer
    }
};

// Ray (world, unit direction) against one body.
bool RayBody(const Body3D& b, const glm::vec3& o, const glm::vec3& d, float maxT, RawHit* out) {
    // For a unit quaternion the conjugate is the inverse. Only rotation and translation are
    // undone, so distances in the shape's frame equal world distances and t needs no conversion.
    const glm::quat inv = glm::conjugate(b.rotation);
    const glm::vec3 lo = inv * (o - b.position), ld = inv * d;
    RawHit h;
    bool hit = false;
    switch (b.desc.kind) {
        case ColliderShape::Kind::None:
            return false;
        case ColliderShape::Kind::Box:
            // Uses the described size, not the Bullet shape, so neither the margin nor the minimum
            // thickness affects the hit.
            hit = RayBox(lo, ld, b.desc.halfExtents, maxT, &h);
            break;
        case ColliderShape::Kind::Sphere:
            hit = RaySphere(lo, ld, glm::vec3(0.0f), b.desc.radius, maxT, &h);
            break;
        case ColliderShape::Kind::Capsule: {
            glm::vec3 axis(0.0f);
            axis[std::clamp(b.desc.axis, 0, 2)] = 1.0f;
            // Half the distance between cap centres: height 2 with radius 0.5 gives 0.5.
            hit = RayCapsule(lo, ld, axis, std::max(0.0f, b.desc.height * 0.5f - b.desc.radius), b.desc.radius, maxT, &h);
            break;
        }
        case ColliderShape::Kind::Mesh: {
            // The cast relies on desc and shape being replaced together in Sync.
            auto* mesh = static_cast<btBvhTriangleMeshShape*>(b.shape.get());
            // Clip the ray to the mesh's box first: a long ray would cost float precision.
            btVector3 lmin, lmax;
            mesh->getAabb(btTransform::getIdentity(), lmin, lmax);
            // The small padding gives a flat mesh's box some depth and keeps rounding from
            // clipping away a hit on its border.
            const glm::vec3 c = (Glm(lmin) + Glm(lmax)) * 0.5f, e = (Glm(lmax) - Glm(lmin)) * 0.5f + 1e-3f;
            // The part of the ray inside the box, found with the same slab test but starting at 0,
            // so an origin inside the mesh's box is allowed. For a box from -1 to 1 and an origin
            // at x = -100 going +x, only about 99 to 101 is searched.
            float t0 = 0.0f, t1 = maxT;
            for (int i = 0; i < 3; ++i) {
                if (std::fabs(ld[i]) < 1e-12f) {
                    if (std::fabs(lo[i] - c[i]) > e[i]) return false;
                    continue;
                }
                float a = (c[i] - e[i] - lo[i]) / ld[i], z = (c[i] + e[i] - lo[i]) / ld[i];
                if (a > z) std::swap(a, z);
                t0 = std::max(t0, a);
                t1 = std::min(t1, z);
                if (t0 > t1) return false;
            }
            const unsigned flags =
                Physics::queriesHitBackfaces ? 0u : unsigned(btTriangleRaycastCallback::kF_FilterBackfaces);
            TriangleHit cb(Bt(lo + ld * t0), Bt(lo + ld * t1), flags);
            mesh->performRaycast(&cb, cb.m_from, cb.m_to);
            if (cb.triangle < 0) return false;
            const auto& idx = b.meshIndices;
            const auto& vv = b.meshVertices;
            auto vert = [&](int k) {
                // Three indices per triangle and three floats per vertex: triangle 2 uses indices
                // 6 to 8, and vertex i starts at float 3 * i.
                const int i = idx[static_cast<size_t>(cb.triangle) * 3 + static_cast<size_t>(k)];
                return glm::dvec3(vv[i * 3], vv[i * 3 + 1], vv[i * 3 + 2]);
            };
            double t = 0;
            glm::dvec3 bary;
            // Bullet's fraction refers to the clipped piece. The distance is worked out again from
            // the full ray's origin, in double, so it can be compared with hits on other bodies.
            if (!RayTriangle(glm::dvec3(lo), glm::dvec3(ld), vert(0), vert(1), vert(2), &t, &bary)) return false;
            if (t < 0.0 || t > maxT) return false;
            h.t = static_cast<float>(t);
            h.triangle = cb.triangle;
            h.bary = glm::vec3(bary);
            const glm::vec3 n = Glm(cb.normal);
            // If the reported normal has no length, a normal facing back along the ray stands in.
            h.normal = glm::length(n) > 0.0f ? glm::normalize(n) : -ld;
            hit = true;
            break;
        }
    }
    if (!hit) return false;
    *out = h;
    out->normal = glm::normalize(b.rotation * h.normal);
    return true;
}

// Runs for the bodies whose bounds the ray may cross, in no distance order. It filters by layer
// and trigger setting, then lets RayBody decide. Unless `all` is set, hits holds at most one
// entry, the best so far.
struct RayQuery : btBroadphaseRayCallback {
    glm::vec3 origin, direction;
    float maxT;
    uint32_t mask;
    bool hitTriggers;
    bool all;
    std::vector<std::pair<Collider*, RawHit>> hits;

    bool process(const btBroadphaseProxy* proxy) override {
        auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
        auto* c = static_cast<Collider*>(obj->getUserPointer());
        if (!c || !c->gameObject()) return true;
        // Layer 3 passes a mask of 8, since 8 >> 3 leaves bit 0 set.
        if (!((mask >> c->gameObject()->layer()) & 1u)) return true;
        if (c->isTrigger && !hitTriggers) return true;
        // The best hit so far shortens the ray for later bodies. RayBody still accepts a hit at
        // exactly this distance, which lets the tie rule below apply.
        const float limit = (!all && !hits.empty()) ? hits.front().second.t : maxT;
        RawHit h;
        if (!RayBody(*c->internal_body(), origin, direction, limit, &h)) return true;
        if (all) {
            hits.emplace_back(c, h);
        } else if (hits.empty()) {
            hits.emplace_back(c, h);
        } else if (h.t < hits.front().second.t ||
                   (h.t == hits.front().second.t && c->internal_order < hits.front().first->internal_order)) {
            hits.front() = {c, h};
        }
        return true;
    }
};

RaycastHit MakeHit(Collider* c, const RawHit& h, const glm::vec3& o, const glm::vec3& d) {
    RaycastHit out;
    out.collider = Share(c);
    out.point = o + d * h.t;
    out.normal = h.normal;
    out.distance = h.t;
    out.triangleIndex = h.triangle;
    out.barycentricCoordinate = h.bary;
    return out;
}

// Shared by Raycast and RaycastAll: syncs, fills in the query and walks the broadphase. Returns at
// most one hit, or with `all` every hit sorted from near to far.
std::vector<std::pair<Collider*, RawHit>> CastRay(const Ray& ray, float maxDistance, uint32_t mask,
                                                  QueryTriggerInteraction triggers, bool all) {
    SyncAll(false);
    RayQuery q;
    q.origin = ray.origin;
    q.direction = ray.direction;
    // An infinite maxDistance is allowed and is cut to kMaxRayDistance next.
    if (!Finite(ray.origin) || !Finite(ray.direction) || std::isnan(maxDistance) || maxDistance < 0.0f) return {};
    q.maxT = std::min(maxDistance, Physics::kMaxRayDistance);
    q.mask = mask;
    q.hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                    (triggers == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
    q.all = all;
    const btVector3 from = Bt(ray.origin), to = Bt(ray.origin + ray.direction * q.maxT);
    btVector3 dir = to - from;
    // A zero distance or zero direction leaves no segment to normalize.
    if (dir.length2() == 0) return {};
    dir.normalize();
    // rayTest expects the caller to have filled these fields. A zero component gets a huge inverse
    // instead of a division by zero; -0.5 gives inverse -2 and sign 1.
    for (int i = 0; i < 3; ++i) {
        q.m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        q.m_signs[i] = q.m_rayDirectionInverse[i] < 0.0;
    }
    q.m_lambda_max = dir.dot(to - from);
    W().broadphase.rayTest(from, to, q);
    if (all) {
        std::sort(q.hits.begin(), q.hits.end(), [](const auto& a, const auto& b) {
            if (a.second.t != b.second.t) return a.second.t < b.second.t;
            return a.first->internal_order < b.first->internal_order;
        });
    }
    // The move is spelled out because hits is a member of q, so returning it plainly would copy
    // the vector.
    return std::move(q.hits);
}

// Collects colliders whose bounds overlap a box. This is only a coarse pass; callers follow it
// with contactPairTest.
struct Candidates : btBroadphaseAabbCallback {
    std::vector<Collider*> found;
    bool process(const btBroadphaseProxy* proxy) override {
        auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (auto* c = static_cast<Collider*>(obj->getUserPointer())) found.push_back(c);
        return true;
    }
};

struct Overlap : btCollisionWorld::ContactResultCallback {
    bool overlapping = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        // Bullet can also report points that are still slightly apart. Only a negative distance is
        // penetration, so shapes that just touch do not overlap.
        if (cp.getDistance() < 0) overlapping = true;
        return 0;
    }
};

// Finds the pairs that overlap now, at least one of each being a trigger, and hands them to the
// pair tracker with the enter, stay and exit handlers. Poses must be synced first, as Step does.
void StepTriggers() {
    World3D& w = W();
    std::vector<std::pair<Collider*, Collider*>> current;
    std::set<std::pair<Collider*, Collider*>> seen;
    for (Collider* t : w.colliders) {
        Body3D* tb = t->internal_body();
        // A body outside the world has no broadphase handle to read bounds from.
        if (!t->isTrigger || !tb || !tb->inWorld) continue;
        btBroadphaseProxy* proxy = tb->object.getBroadphaseHandle();
        Candidates cands;
        w.broadphase.aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, cands);
        for (Collider* o : cands.found) {
            if (o == t || o->gameObject() == t->gameObject()) continue;
            // Ordering by address gives (a, b) and (b, a) the same key. Two triggers find each
            // other, and the set then drops the second find, sparing a contact test and a
            // duplicate pair.
            auto key = t < o ? std::make_pair(t, o) : std::make_pair(o, t);
            if (!seen.insert(key).second) continue;
            Overlap result;
            w.world.contactPairTest(&tb->object, &o->internal_body()->object, result);
            if (result.overlapping) current.push_back(key);
        }
    }
    w.pairs.Update(current, &DeliverTrigger<TriggerHandler, Collider, &TriggerHandler::OnTriggerEnter,
                                             &TriggerHandler::OnTriggerStay, &TriggerHandler::OnTriggerExit>);
}

}  // namespace physics_detail

using namespace physics_detail;

// ---- colliders

Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }

Collider::Collider() = default;

// The body is not copied: body_ starts empty, so the copy gets its own Bullet object when
// Body3D::Of first needs one.
Collider::Collider(const Collider& other) : Behaviour(other), isTrigger(other.isTrigger), center(other.center) {}

// Takes the pointer out of the list that SyncAll and StepTriggers walk. body_ is destroyed after
// this, and its destructor leaves Bullet's world.
Collider::~Collider() { W().colliders.Remove(this); }

void Collider::OnEnable() { JoinWorld<Body3D>(W(), this); }
void Collider::OnDisable() { LeaveWorld(W(), this); }

// Tests this collider alone, with no layer or trigger filter. Only its own body is synced, fully,
// so edited fields count at once.
bool Collider::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance) const {
    auto* self = const_cast<Collider*>(this);
    if (!isActiveAndEnabled() || !body_) return false;
    body_->Sync(true);
    // Checked after the sync, which may have taken the body out, for example for lack of a mesh.
    if (!body_->inWorld || std::isnan(maxDistance) || maxDistance < 0.0f) return false;
    RawHit h;
    if (!RayBody(*body_, ray.origin, ray.direction, std::min(maxDistance, Physics::kMaxRayDistance), &h)) return false;
    if (hit) *hit = MakeHit(self, h, ray.origin, ray.direction);
    return true;
}

bool Collider::GetWorldBounds(glm::vec3* min, glm::vec3* max) const {
    // Sync adds a body that is not in the world, so this check keeps a mere query from inserting
    // one. The second check covers a body the sync removed.
    if (!body_ || !body_->inWorld) return false;
    body_->Sync(true);
    if (!body_->inWorld) return false;
    btVector3 lo, hi;
    body_->shape->getAabb(body_->object.getWorldTransform(), lo, hi);
    if (min) *min = Glm(lo);
    if (max) *max = Glm(hi);
    return true;
}

namespace {

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

ColliderShape BoxCollider::Describe(const glm::vec3& scale, std::string* problems) const {
    glm::vec3 s;
    static const char* names[] = {"size.x", "size.y", "size.z"};
    for (int i = 0; i < 3; ++i) s[i] = CheckLength(size[i], 1.0f, names[i], problems);
    ColliderShape d;
    d.kind = ColliderShape::Kind::Box;
    // The absolute value handles mirroring: size 2 with scale -3 gives a half extent of 3.
    d.halfExtents = glm::abs(s * scale) * 0.5f;
    return d;
}

ColliderShape SphereCollider::Describe(const glm::vec3& scale, std::string* problems) const {
    ColliderShape d;
    d.kind = ColliderShape::Kind::Sphere;
    // A sphere cannot stretch, so the largest scale by magnitude wins: radius 0.5 with scale (1,
    // -3, 2) gives 1.5.
    d.radius = CheckLength(radius, 0.5f, "radius", problems) * std::max(MaxAbs(scale.x, scale.y), std::fabs(scale.z));
    return d;
}

ColliderShape CapsuleCollider::Describe(const glm::vec3& scale, std::string* problems) const {
    ColliderShape d;
    d.kind = ColliderShape::Kind::Capsule;
    int axis = direction;
    if (axis < 0 || axis > 2) {
        Note(problems, "direction " + std::to_string(direction) + " is not 0, 1 or 2; using 1 (y)");
        axis = 1;
    }
    const float r = CheckLength(radius, 0.5f, "radius", problems);
    const float h = CheckLength(height, 2.0f, "height", problems);
    // The two axes across the capsule: for axis 1 they are 2 and 0. The larger of their scales
    // widens the radius, and the scale along the axis stretches the height.
    const int o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
    d.axis = axis;
    d.radius = r * MaxAbs(scale[o1], scale[o2]);
    // The height never drops below the two caps. Radius 0.5, height 2 and scale (3, 1, 1) on axis
    // 1 give radius 1.5 and height 3, a sphere.
    d.height = std::max(h * std::fabs(scale[axis]), 2.0f * d.radius);
    return d;
}

ColliderShape MeshCollider::Describe(const glm::vec3& scale, std::string* problems) const {
    ColliderShape d;
    if (!sharedMesh) {
        Note(problems, "it has no mesh; it is left out of the collision world");
        return d;
    }
    if (sharedMesh->triangles().empty()) {
        Note(problems, "its mesh \"" + sharedMesh->name() + "\" has no triangles; it is left out of the collision world");
        return d;
    }
    d.kind = ColliderShape::Kind::Mesh;
    d.mesh = sharedMesh;
    // Carries the mesh's version and the scale into the description, because BuildShape copies
    // scaled vertices and that copy has to be renewed when either changes.
    d.meshVersion = sharedMesh->version();
    d.scale = scale;
    return d;
}

// ---- Physics

float Physics::fixedDeltaTime() { return W().fixedDeltaTime; }
void Physics::SetFixedDeltaTime(float seconds) {
    // The lower bound keeps FrameStep's loop from running on a zero or negative step.
    W().fixedDeltaTime = std::isfinite(seconds) ? std::max(seconds, 0.0001f) : 0.02f;
}

bool Physics::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    auto hits = CastRay(ray, maxDistance, layerMask, triggers, false);
    if (hits.empty()) return false;
    // *hit is written only when something was hit; on a miss the caller's value is left alone.
    if (hit) *hit = MakeHit(hits.front().first, hits.front().second, ray.origin, ray.direction);
    return true;
}

namespace {
bool UsableDirection(const glm::vec3& d) {
    const float len = glm::length(d);
    // Rejects zero and NaN through the first test, and overflow through the second: (1e30, 0, 0)
    // has an infinite length in float.
    return len > 0.0f && std::isfinite(len);
}
}  // namespace

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                      uint32_t layerMask, QueryTriggerInteraction triggers) {
    if (!UsableDirection(direction)) return false;
    return Raycast(Ray(origin, direction), hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                            uint32_t layerMask, QueryTriggerInteraction triggers) {
    if (!UsableDirection(direction)) return {};
    return RaycastAll(Ray(origin, direction), maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                            QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> out;
    for (const auto& [c, h] : CastRay(ray, maxDistance, layerMask, triggers, true))
        out.push_back(MakeHit(c, h, ray.origin, ray.direction));
    return out;
}

bool Physics::Linecast(const glm::vec3& start, const glm::vec3& end, RaycastHit* hit, uint32_t layerMask,
                       QueryTriggerInteraction triggers) {
    // The segment's length becomes the maximum distance, so nothing beyond `end` is hit. Equal end
    // points return false.
    const glm::vec3 d = end - start;
    if (!UsableDirection(d)) return false;
    return Raycast(Ray(start, d), hit, glm::length(d), layerMask, triggers);
}

std::vector<Collider*> Physics::OverlapSphere(const glm::vec3& center, float radius, uint32_t layerMask,
                                              QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    if (!Finite(center) || !std::isfinite(radius) || radius < 0.0f) return out;
    SyncAll(false);
    World3D& w = W();
    // The minimum radius turns a query of radius 0 into a test of practically a single point.
    btSphereShape shape(std::max(radius, 1e-4f));
    // The probe is never added to the world, so it cannot show up in other queries;
    // contactPairTest works without that.
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    btTransform xf;
    xf.setIdentity();
    xf.setOrigin(Bt(center));
    probe.setWorldTransform(xf);
    const bool hitTriggers = triggers == QueryTriggerInteraction::Collide ||
                             (triggers == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
    Candidates cands;
    w.broadphase.aabbTest(Bt(center - glm::vec3(radius)), Bt(center + glm::vec3(radius)), cands);
    for (Collider* c : cands.found) {
        if (!c->gameObject() || !((layerMask >> c->gameObject()->layer()) & 1u)) continue;
        if (c->isTrigger && !hitTriggers) continue;
        Overlap result;
        w.world.contactPairTest(&probe, &c->internal_body()->object, result);
        if (result.overlapping) out.push_back(c);
    }
    // The broadphase returns candidates in no fixed order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end(), [](const Collider* a, const Collider* b) { return a->internal_order < b->internal_order; });
    return out;
}

bool Physics::CheckSphere(const glm::vec3& center, float radius, uint32_t layerMask, QueryTriggerInteraction triggers) {
    return !OverlapSphere(center, radius, layerMask, triggers).empty();
}

void Physics::SyncTransforms() {
    // Forced, so collider fields edited without MarkChanged are picked up as well.
    SyncAll(true);
    Physics2D::SyncTransforms();
}

// Syncing comes first so that triggers are tested at the current poses. The 2D world steps after
// the 3D one.
void Physics::Step() {
    SyncAll(false);
    StepTriggers();
    Physics2D::Step();
}

// Turns variable frame time into fixed steps and carries the rest over. With a step of 0.02 and a
// frame of 0.05 it runs two steps and keeps about 0.01.
void Physics::FrameStep() {
    World3D& w = W();
    w.accumulator += Time::deltaTime();
    int steps = 0;
    while (w.accumulator >= w.fixedDeltaTime && steps < kMaxStepsPerFrame) {
        Step();
        w.accumulator -= w.fixedDeltaTime;
        ++steps;
    }
    if (steps == kMaxStepsPerFrame) w.accumulator = 0;  // far behind: no burst of catch-up steps later
}

int Physics::colliderCount() { return static_cast<int>(W().colliders.size()); }

void Physics::MarkChanged() {
    W().dirty = true;
    Physics2D::MarkChanged();
}

// Drops pending time and tracked trigger pairs and asks for a full sync. The colliders stay
// listed, and the fixed step length is kept.
void Physics::Reset() {
    W().accumulator = 0;
    W().pairs.Clear();
    W().dirty = true;
    Physics2D::Reset();
}

}  // namespace engine
