// The 2D collision world on Box2D: static bodies, one per collider, with one fixture per convex
// piece; Box2D's tree finds candidates, its shapes answer ray, point and overlap tests.
#include "engine/physics/physics2d.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <box2d/box2d.h>
#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/physics/trigger_pairs.h"

namespace engine {

namespace physics_detail {

// Keeps a Box2D world in step with the enabled 2D colliders and answers ray, point, circle and
// trigger questions from it. Each collider owns a Body2D, which turns the collider's Describe()
// result and its transform into a static body whose fixtures point back to the collider. Queries
// and Step() call SyncAll2D first, because the Box2D tests see only what the last sync wrote. Tree
// queries report fixtures, not colliders, so each query folds several pieces of one collider into
// a single result. The world, the collider list and the trigger pairs are shared state reached
// through W2().
b2Vec2 B2(const glm::vec2& v) { return b2Vec2(v.x, v.y); }
glm::vec2 Glm2(const b2Vec2& v) { return glm::vec2(v.x, v.y); }

struct World2D {
    b2World world{b2Vec2(0.0f, 0.0f)};
    ColliderList<Collider2D> colliders;
    uint64_t syncedChange = ~uint64_t{0};
    bool dirty = true;
    PairTracker<Collider2D> pairs;
};

World2D& W2() {
    static World2D* w = new World2D();  // never destroyed, like the 3D world
    return *w;
}

// Reads back the pointer that Build() stored in the fixture's user data. It stays valid because a
// collider's body, and its fixtures with it, is destroyed no later than the collider.
Collider2D* OwnerOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

// One collider's presence in the Box2D world. The body pointer is null while the collider has no
// usable shape or placement; desc, position and angle record what the body was last built or moved
// with, so Sync() can tell what changed.
struct Body2D {
    Collider2D* owner;
    b2Body* body = nullptr;
    Collider2DShape desc;
    glm::vec2 position{0.0f};
    float angle = 0.0f;
    std::string problems;
    glm::mat4 seenMatrix{0.0f};  // the transform's matrix at the last sync
    bool seen = false;

    explicit Body2D(Collider2D* c) : owner(c) {}
    ~Body2D() { Leave(); }
    static Body2D& Of(Collider2D* c) {
        if (!c->body_) c->body_ = std::make_unique<Body2D>(c);
        return *c->body_;
    }
    bool inWorld() const { return body != nullptr; }
    // DestroyBody also destroys the body's fixtures. Clearing the pointer makes a second call
    // harmless, which matters because Sync(), Build's callers and the destructor may each leave in
    // turn.
    void Leave() {
        if (body) {
            W2().world.DestroyBody(body);
            body = nullptr;
        }
    }
    // Logs a problem only when the text differs from the last one, so a bad value is not logged
    // again at each sync. An empty text clears the memory: if the same problem comes back after
    // being cured, it is logged again.
    void Report(std::string text) {
        if (text == problems) return;
        problems = std::move(text);
        if (!problems.empty()) {
            const GameObject* go = owner->gameObject();
            Log::Error(std::string(owner->TypeName()) + " on \"" + (go ? go->name() : std::string("?")) +
                       "\": " + problems);
        }
    }
    // Expects no existing body, and desc, position and angle already set. CreateFixture clones the
    // shape, so the local shapes and the reused fixture definition may go out of scope or be
    // overwritten.
    void Build() {
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = B2(position);
        def.angle = angle;
        body = W2().world.CreateBody(&def);
        b2FixtureDef fd;
        fd.isSensor = owner->isTrigger;
        fd.userData.pointer = reinterpret_cast<uintptr_t>(owner);
        switch (desc.kind) {
            case Collider2DShape::Kind::None:
                break;
            case Collider2DShape::Kind::Box: {
                b2PolygonShape box;
                // The half sizes are raised to at least 1e-4 because a zero scale or size would
                // give Box2D a polygon without area. The offset is in the body's frame, so the
                // body's angle turns it too.
                box.SetAsBox(std::max(desc.halfSize.x, 1e-4f), std::max(desc.halfSize.y, 1e-4f), B2(desc.offset), 0.0f);
                fd.shape = &box;
                body->CreateFixture(&fd);
                break;
            }
            case Collider2DShape::Kind::Circle: {
                b2CircleShape circle;
                circle.m_p = B2(desc.offset);
                circle.m_radius = std::max(desc.radius, 1e-4f);
                fd.shape = &circle;
                body->CreateFixture(&fd);
                break;
            }
            case Collider2DShape::Kind::Polygon:
                for (const auto& piece : desc.pieces) {
                    // The fixed array cannot overflow because PolygonCollider2D::Describe keeps
                    // only pieces accepted by UsablePiece(), which limits them to
                    // b2_maxPolygonVertices points.
                    b2Vec2 pts[b2_maxPolygonVertices];
                    int n = 0;
                    for (const glm::vec2& p : piece) pts[n++] = B2(p);
                    b2PolygonShape poly;
                    poly.Set(pts, n);
                    fd.shape = &poly;
                    body->CreateFixture(&fd);
                }
                break;
        }
    }
    // As Body3D::Sync: unless `full`, an unchanged transform matrix is skipped.
    void Sync(bool full) {
        Transform* t = owner->transform();
        if (!t) {
            Leave();
            return;
        }
        const glm::mat4& m = t->localToWorldMatrix();
        // A matrix containing NaN never equals itself, so such a transform is read again at each
        // sync, while Report() keeps the log quiet. The seen flag is needed because the initial
        // zero matrix could match a real one.
        if (!full && seen && m == seenMatrix) return;
        seenMatrix = m;
        seen = true;
        const glm::vec3 p3 = t->position();
        const glm::vec3 s3 = t->lossyScale();
        // Only the rotation about z reaches the 2D world; the x and y angles have no effect on the
        // shape.
        const float a = glm::radians(t->eulerAngles().z);
        if (!std::isfinite(p3.x) || !std::isfinite(p3.y) || !std::isfinite(s3.x) || !std::isfinite(s3.y) ||
            !std::isfinite(a)) {
            Report("its position, rotation or scale is not a finite number; left out of the collision world");
            Leave();
            return;
        }
        // This local string hides the member of the same name, which still holds the previous text
        // for Report() to compare with.
        std::string problems;
        Collider2DShape d = owner->Describe(glm::vec2(s3), &problems);
        Report(problems);
        if (d.kind == Collider2DShape::Kind::None) {
            Leave();
            desc = d;
            return;
        }
        // The trigger flag is not part of the shape description, so it is compared with the
        // fixture's sensor flag separately. Without this, toggling isTrigger alone would not
        // rebuild the body.
        const bool sensorChanged = body && body->GetFixtureList() && body->GetFixtureList()->IsSensor() != owner->isTrigger;
        // Scale is baked into the shape, so a change of scale makes the descriptions differ and
        // rebuilds the body. A change of position or angle alone takes the cheaper branch below,
        // which moves the existing body.
        if (!body || !(d == desc) || sensorChanged) {
            Leave();
            desc = std::move(d);
            position = glm::vec2(p3);
            angle = a;
            Build();
        } else if (glm::vec2(p3) != position || a != angle) {
            position = glm::vec2(p3);
            angle = a;
            body->SetTransform(B2(position), angle);
        }
    }
};

// Does nothing when no transform has changed since the last sync and nobody called MarkChanged().
// A dirty world needs a full pass, since an edited field such as a radius leaves the transform's
// matrix unchanged and the per-body check would skip it.
void SyncAll2D(bool force) {
    World2D& w = W2();
    if (!force && !w.dirty && w.syncedChange == Transform::changeCount()) return;
    const bool full = force || w.dirty;
    for (Collider2D* c : w.colliders) Body2D::Of(c).Sync(full);
    w.syncedChange = Transform::changeCount();
    w.dirty = false;
}

// The filter shared by the queries: the object's layer bit must be set in the mask, and triggers
// pass only while queriesHitTriggers is on. Layer 3, for example, passes a mask of 8, since 8 >> 3
// is 1. Trigger steps do not use it.
bool Passes(const Collider2D* c, uint32_t mask) {
    if (!c || !c->gameObject()) return false;
    if (!((mask >> c->gameObject()->layer()) & 1u)) return false;
    return !c->isTrigger || Physics2D::queriesHitTriggers;
}

bool FixtureContains(const b2Fixture* f, const glm::vec2& p) { return f->TestPoint(B2(p)); }

// Tests the exact shapes, piece by piece, and does not sync; the caller must have brought the body
// up to date.
bool ColliderContains(const Collider2D* c, const glm::vec2& p) {
    const Body2D* b = c->internal_body();
    if (!b || !b->body) return false;
    for (const b2Fixture* f = b->body->GetFixtureList(); f; f = f->GetNext())
        if (FixtureContains(f, p)) return true;
    return false;
}

struct PointQuery : b2QueryCallback {
    glm::vec2 point;
    uint32_t mask;
    std::vector<Collider2D*> found;
    bool ReportFixture(b2Fixture* f) override {
        Collider2D* c = OwnerOf(f);
        // A point on the seam between two pieces of one polygon lies in both fixtures, so the
        // collider is looked up before it is added.
        if (Passes(c, mask) && FixtureContains(f, point) && std::find(found.begin(), found.end(), c) == found.end())
            found.push_back(c);
        return true;
    }
};

std::vector<Collider2D*> PointHits(const glm::vec2& p, uint32_t mask) {
    PointQuery q;
    q.point = p;
    q.mask = mask;
    b2AABB box;
    // The tree is asked with a tiny box around the point, which only gathers candidates;
    // ReportFixture then tests the point itself. Results are sorted because the tree reports in no
    // useful order.
    box.lowerBound = B2(p - glm::vec2(1e-4f));
    box.upperBound = B2(p + glm::vec2(1e-4f));
    W2().world.QueryAABB(&q, box);
    std::sort(q.found.begin(), q.found.end(),
              [](const Collider2D* a, const Collider2D* b) { return a->internal_order < b->internal_order; });
    return q.found;
}

// Gathers ray hits with at most one entry per collider. With all set, it holds the nearest hit of
// each collider; otherwise it holds the single nearest hit and shortens the ray as it goes. The
// direction must be a unit vector and maxT above zero.
struct RayQuery2D : b2RayCastCallback {
    glm::vec2 origin, direction;
    float maxT;
    uint32_t mask;
    bool all;
    std::vector<RaycastHit2D> hits;

    float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float) override {
        Collider2D* c = OwnerOf(f);
        // To Box2D, -1 means ignore this fixture and go on, a value between 0 and 1 shortens the
        // ray to that fraction, and 1 goes on at full length.
        if (!Passes(c, mask)) return -1.0f;
        // Box2D's fraction of a long ray loses precision: cast again over the fixture's box only.
        const b2AABB box = f->GetAABB(0);
        // Clips the ray to the fixture's box one axis at a time: t0 is the latest entry and t1 the
        // earliest exit, so t0 > t1 means a miss. The 1e-3 margin keeps a surface lying on the
        // box's edge within the segment.
        float t0 = 0.0f, t1 = maxT;
        for (int i = 0; i < 2; ++i) {
            const float lo = (i ? box.lowerBound.y : box.lowerBound.x) - 1e-3f;
            const float hi = (i ? box.upperBound.y : box.upperBound.x) + 1e-3f;
            // A ray parallel to this axis's sides cannot be divided by its direction; it either
            // stays between them for its whole length or misses.
            if (std::fabs(direction[i]) < 1e-12f) {
                if (origin[i] < lo || origin[i] > hi) return -1.0f;
                continue;
            }
            float a = (lo - origin[i]) / direction[i], z = (hi - origin[i]) / direction[i];
            if (a > z) std::swap(a, z);
            t0 = std::max(t0, a);
            t1 = std::min(t1, z);
        }
        if (t0 > t1) return -1.0f;
        b2RayCastInput in;
        in.p1 = B2(origin + direction * t0);
        in.p2 = B2(origin + direction * t1);
        in.maxFraction = 1.0f;
        b2RayCastOutput out;
        if (!f->RayCast(&out, in, 0)) return -1.0f;
        // Converts the fraction of the short segment back to a distance from the origin. For a
        // circle spanning x 10 to 12 and a ray from 0 along x, t0 is 9.999 and t1 is 12.001; a
        // fraction of about 0.0005 gives 9.999 + 0.0005 * 2.002, or 10.
        const float t = t0 + out.fraction * (t1 - t0);
        auto it = std::find_if(hits.begin(), hits.end(), [c](const RaycastHit2D& h) { return h.collider.get() == c; });
        // Another piece of the same collider was already hit at least as near, so this hit is
        // dropped.
        if (it != hits.end() && it->distance <= t) return all ? 1.0f : it->distance / maxT;
        RaycastHit2D h;
        h.collider = Share(c);
        h.distance = t;
        h.point = origin + direction * t;
        h.normal = Glm2(out.normal);
        if (it != hits.end()) *it = h;
        else hits.push_back(h);
        if (all) return 1.0f;
        // Keep only the nearest.
        auto nearest = std::min_element(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
            return a.distance < b.distance;
        });
        RaycastHit2D best = *nearest;
        hits.assign(1, best);
        // Shortens the ray to the best hit so that the tree can skip what lies beyond: a hit at 25
        // on a ray of 100 returns 0.25.
        return best.distance / maxT;
    }
};

// Equal distances are ordered by internal_order, so the result does not depend on the order in
// which the tree visits fixtures.
void SortHits(std::vector<RaycastHit2D>& hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->internal_order < b.collider->internal_order;
    });
}

// The common path of Raycast and RaycastAll. A zero or non-finite direction, a non-finite origin,
// or a NaN or negative distance gives no hits; an infinite distance is allowed and cut to
// kMaxRayDistance.
std::vector<RaycastHit2D> Cast2D(const glm::vec2& origin, const glm::vec2& direction, float distance, uint32_t mask,
                                 bool all) {
    SyncAll2D(false);
    const float len = glm::length(direction);
    // Writing the test as !(len > 0) also rejects a NaN length, which len <= 0 would let through.
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !(len > 0.0f) || !std::isfinite(len) ||
        std::isnan(distance) || distance < 0.0f)
        return {};
    const glm::vec2 d = direction / len;
    const float maxT = std::min(distance, Physics2D::kMaxRayDistance);
    std::vector<RaycastHit2D> hits;
    // Box2D reports no hit for a shape the ray starts inside, so those colliders are found with a
    // point query and given a hit at the origin, with the normal facing back along the ray.
    if (Physics2D::queriesStartInColliders) {
        for (Collider2D* c : PointHits(origin, mask)) {
            RaycastHit2D h;
            h.collider = Share(c);
            h.point = origin;
            h.normal = -d;
            hits.push_back(h);
        }
    }
    RayQuery2D q;
    q.origin = origin;
    q.direction = d;
    q.maxT = maxT;
    q.mask = mask;
    q.all = all;
    // When one hit is wanted, nothing can be nearer than a collider around the origin, so the cast
    // is skipped. PointHits() sorted the list, so the one kept has the lowest internal_order.
    if (!all && !hits.empty()) {
        hits.resize(1);
    } else if (maxT > 0.0f) {
        // Reached only with maxT above zero: Box2D asserts on a ray of no length, and the callback
        // divides by maxT.
        W2().world.RayCast(&q, B2(origin), B2(origin + d * maxT));
        for (auto& h : q.hits) {
            // Colliders the ray starts in were reported at the origin already.
            if (std::none_of(hits.begin(), hits.end(), [&](const RaycastHit2D& e) { return e.collider == h.collider; }))
                hits.push_back(std::move(h));
        }
    }
    SortHits(hits);
    if (!all && hits.size() > 1) hits.resize(1);
    const bool finite = std::isfinite(distance) && distance > 0.0f;
    // The fraction is relative to the distance the caller asked for, not the capped one: a hit at
    // 5 with distance 20 gives 0.25. An infinite or zero distance gives 0.
    for (auto& h : hits) h.fraction = finite ? h.distance / distance : 0.0f;
    return hits;
}

struct OverlapQuery : b2QueryCallback {
    std::vector<b2Fixture*> found;
    bool ReportFixture(b2Fixture* f) override {
        found.push_back(f);
        return true;
    }
};

// Static bodies make no contacts with each other in Box2D, so overlaps are found by hand. The
// outer loop visits triggers only, so two solid colliders are never paired, and colliders on the
// same object are skipped.
void StepTriggers2D() {
    World2D& w = W2();
    std::vector<std::pair<Collider2D*, Collider2D*>> current;
    std::set<std::pair<Collider2D*, Collider2D*>> seen;
    for (Collider2D* t : w.colliders) {
        Body2D* tb = t->internal_body();
        if (!t->isTrigger || !tb || !tb->body) continue;
        for (b2Fixture* ft = tb->body->GetFixtureList(); ft; ft = ft->GetNext()) {
            OverlapQuery q;
            w.world.QueryAABB(&q, ft->GetAABB(0));
            for (b2Fixture* fo : q.found) {
                Collider2D* o = OwnerOf(fo);
                if (!o || o == t || o->gameObject() == t->gameObject()) continue;
                // Ordering the two pointers gives a pair one key whichever side finds it. Two
                // overlapping triggers find each other, and polygons meet through several pieces,
                // yet the pair is listed once.
                auto key = t < o ? std::make_pair(t, o) : std::make_pair(o, t);
                if (seen.count(key)) continue;
                // Box overlap is only a first sieve; this tests the actual shapes. Child index 0
                // is enough because circles and polygons have a single child.
                if (b2TestOverlap(ft->GetShape(), 0, fo->GetShape(), 0, tb->body->GetTransform(),
                                  fo->GetBody()->GetTransform())) {
                    seen.insert(key);
                    current.push_back(key);
                }
            }
        }
    }
    // Called even when no pair overlaps, since pairs that ended can only be noticed by their
    // absence from this step's list.
    w.pairs.Update(current, &DeliverTrigger<TriggerHandler2D, Collider2D, &TriggerHandler2D::OnTriggerEnter2D,
                                             &TriggerHandler2D::OnTriggerStay2D, &TriggerHandler2D::OnTriggerExit2D>);
}

// ---- polygon outlines into convex pieces

float Cross(const glm::vec2& a, const glm::vec2& b) { return a.x * b.y - a.y * b.x; }

// Shoelace formula, positive for counter-clockwise outlines. For (0,0), (2,0), (2,1), (0,1) the
// cross products are 0, 2, 2 and 0, so the area is 2.
float SignedArea(const std::vector<glm::vec2>& p) {
    float a = 0.0f;
    for (size_t i = 0; i < p.size(); ++i) a += Cross(p[i], p[(i + 1) % p.size()]);
    return a * 0.5f;
}

// Rejects pieces that Box2D could not turn into a sound polygon: too few or too many points,
// almost no area, or an edge shorter than four times its linear slop, whose ends it might merge.
bool UsablePiece(const std::vector<glm::vec2>& piece) {
    if (piece.size() < 3 || piece.size() > static_cast<size_t>(b2_maxPolygonVertices)) return false;
    if (std::fabs(SignedArea(piece)) < 1e-6f) return false;
    for (size_t i = 0; i < piece.size(); ++i)
        if (glm::distance(piece[i], piece[(i + 1) % piece.size()]) < 4.0f * b2_linearSlop) return false;
    return true;
}

// Requires a strict left turn at each corner, so the outline must be counter-clockwise. A point in
// the middle of a straight edge gives a cross product of 0 and sends the outline to Triangulate()
// instead.
bool IsConvex(const std::vector<glm::vec2>& p) {
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        if (Cross(p[(i + 1) % n] - p[i], p[(i + 2) % n] - p[(i + 1) % n]) <= 0.0f) return false;
    return true;
}

// Ear clipping of a counter-clockwise simple polygon.
std::vector<std::vector<glm::vec2>> Triangulate(std::vector<glm::vec2> p) {
    std::vector<std::vector<glm::vec2>> out;
    // Each pass either removes one point or leaves the loop, so this limit is only a backstop: 10
    // points need 7 passes and are allowed 108.
    size_t guard = p.size() * p.size() + 8;
    while (p.size() > 3 && guard-- > 0) {
        const size_t n = p.size();
        bool clipped = false;
        for (size_t i = 0; i < n; ++i) {
            const glm::vec2 &a = p[(i + n - 1) % n], &b = p[i], &c = p[(i + 1) % n];
            if (Cross(b - a, c - b) <= 0.0f) continue;  // reflex
            bool inside = false;
            for (size_t j = 0; j < n && !inside; ++j) {
                if (j == i || j == (i + 1) % n || j == (i + n - 1) % n) continue;
                const glm::vec2& q = p[j];
                // Points on the triangle's border count as inside, so an ear that merely touches
                // another corner is refused and a later one is tried.
                inside = Cross(b - a, q - a) >= 0.0f && Cross(c - b, q - b) >= 0.0f && Cross(a - c, q - c) >= 0.0f;
            }
            if (inside) continue;
            // a, b and c refer into p, so they must be copied out before the erase. The loop is
            // then left at once, because n and the indices no longer match the shortened outline.
            out.push_back({a, b, c});
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        if (!clipped) break;  // not a simple polygon: keep what was cut
    }
    if (p.size() == 3) out.push_back(p);
    return out;
}

}  // namespace physics_detail

using namespace physics_detail;

Transform* RaycastHit2D::transform() const { return collider ? collider->transform() : nullptr; }

Collider2D::Collider2D() = default;

// Copies the settings only. The new collider gets no body from the other one, since a Body2D
// belongs to a single owner.
Collider2D::Collider2D(const Collider2D& other) : Behaviour(other), isTrigger(other.isTrigger), offset(other.offset) {}

// Takes the collider off the world's list, so that later syncs and trigger steps do not follow a
// dangling pointer. The Box2D body goes when body_ is destroyed afterwards.
Collider2D::~Collider2D() { W2().colliders.Remove(this); }

void Collider2D::OnEnable() { JoinWorld<Body2D>(W2(), this); }
void Collider2D::OnDisable() { LeaveWorld(W2(), this); }

// Syncs this collider alone, and fully, so field edits count even without MarkChanged(). Layer and
// trigger settings are not consulted.
bool Collider2D::OverlapPoint(const glm::vec2& point) const {
    if (!isActiveAndEnabled() || !body_) return false;
    body_->Sync(true);
    return ColliderContains(this, point);
}

namespace {

glm::vec2 CheckOffset(const glm::vec2& o, std::string* problems) {
    if (std::isfinite(o.x) && std::isfinite(o.y)) return o;
    Note(problems, "offset is not finite; using (0, 0)");
    return glm::vec2(0.0f);
}

}  // namespace

Collider2DShape BoxCollider2D::Describe(const glm::vec2& scale, std::string* problems) const {
    Collider2DShape d;
    d.kind = Collider2DShape::Kind::Box;
    const glm::vec2 s(CheckLength(size.x, 1.0f, "size.x", problems), CheckLength(size.y, 1.0f, "size.y", problems));
    // A negative scale mirrors the offset but must not give a negative size. With size.x 2,
    // offset.x 1 and scale.x -3, the half size is 3 and the offset is -3.
    d.halfSize = glm::abs(s * scale) * 0.5f;
    d.offset = CheckOffset(offset, problems) * scale;
    return d;
}

Collider2DShape CircleCollider2D::Describe(const glm::vec2& scale, std::string* problems) const {
    Collider2DShape d;
    d.kind = Collider2DShape::Kind::Circle;
    // A circle cannot become an ellipse, so the larger scale wins: radius 0.5 under scale (2, -3)
    // becomes 1.5.
    d.radius = CheckLength(radius, 0.5f, "radius", problems) * std::max(std::fabs(scale.x), std::fabs(scale.y));
    d.offset = CheckOffset(offset, problems) * scale;
    return d;
}

Collider2DShape PolygonCollider2D::Describe(const glm::vec2& scale, std::string* problems) const {
    Collider2DShape d;
    const glm::vec2 off = CheckOffset(offset, problems);
    std::vector<glm::vec2> pts;
    for (const glm::vec2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            Note(problems, "a point is not finite; it is skipped");
            continue;
        }
        // The offset is added before scaling, so it is in local units like the points.
        // Neighbouring points that coincide after scaling are merged, as they would form edges
        // without length.
        const glm::vec2 q = (p + off) * scale;
        if (pts.empty() || glm::distance(pts.back(), q) > 1e-6f) pts.push_back(q);
    }
    while (pts.size() > 1 && glm::distance(pts.front(), pts.back()) <= 1e-6f) pts.pop_back();
    if (pts.size() < 3 || std::fabs(SignedArea(pts)) < 1e-6f) {
        Note(problems, "the outline has fewer than 3 points or no area; it has no shape");
        return d;
    }
    // An outline drawn clockwise, or mirrored by one negative scale, is reversed here, because
    // IsConvex() and Triangulate() both rely on counter-clockwise order.
    if (SignedArea(pts) < 0.0f) std::reverse(pts.begin(), pts.end());
    std::vector<std::vector<glm::vec2>> pieces;
    // A convex outline within Box2D's point limit stays whole; anything else is cut into
    // triangles.
    if (pts.size() <= static_cast<size_t>(b2_maxPolygonVertices) && IsConvex(pts)) pieces.push_back(pts);
    else pieces = Triangulate(pts);
    size_t dropped = 0;
    for (auto& piece : pieces) {
        if (UsablePiece(piece)) d.pieces.push_back(std::move(piece));
        else ++dropped;
    }
    if (dropped) Note(problems, std::to_string(dropped) + " sliver piece(s) of the outline are too small and skipped");
    if (d.pieces.empty()) {
        Note(problems, "the outline leaves no usable piece; it has no shape");
        return d;
    }
    // The kind is set last, so each early return above leaves it at None, which Sync() takes as a
    // reason to keep the collider out of the world.
    d.kind = Collider2DShape::Kind::Polygon;
    return d;
}

// ---- Physics2D

RaycastHit2D Physics2D::Raycast(const glm::vec2& origin, const glm::vec2& direction, float distance, uint32_t layerMask) {
    auto hits = Cast2D(origin, direction, distance, layerMask, false);
    return hits.empty() ? RaycastHit2D{} : hits.front();
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(const glm::vec2& origin, const glm::vec2& direction, float distance,
                                                uint32_t layerMask) {
    return Cast2D(origin, direction, distance, layerMask, true);
}

Collider2D* Physics2D::OverlapPoint(const glm::vec2& point, uint32_t layerMask) {
    SyncAll2D(false);
    auto found = PointHits(point, layerMask);
    return found.empty() ? nullptr : found.front();
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(const glm::vec2& point, uint32_t layerMask) {
    SyncAll2D(false);
    return PointHits(point, layerMask);
}

// A zero radius is accepted and tested as a circle of 1e-4. The result has one entry per collider,
// in internal_order, as with the point queries.
std::vector<Collider2D*> Physics2D::OverlapCircleAll(const glm::vec2& center, float radius, uint32_t layerMask) {
    std::vector<Collider2D*> out;
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius) || radius < 0.0f) return out;
    SyncAll2D(false);
    b2CircleShape circle;
    circle.m_radius = std::max(radius, 1e-4f);
    b2Transform xf;
    xf.Set(B2(center), 0.0f);
    OverlapQuery q;
    b2AABB box;
    box.lowerBound = B2(center - glm::vec2(radius));
    box.upperBound = B2(center + glm::vec2(radius));
    W2().world.QueryAABB(&q, box);
    for (b2Fixture* f : q.found) {
        Collider2D* c = OwnerOf(f);
        if (!Passes(c, layerMask) || std::find(out.begin(), out.end(), c) != out.end()) continue;
        if (b2TestOverlap(&circle, 0, f->GetShape(), 0, xf, f->GetBody()->GetTransform())) out.push_back(c);
    }
    std::sort(out.begin(), out.end(),
              [](const Collider2D* a, const Collider2D* b) { return a->internal_order < b->internal_order; });
    return out;
}

Collider2D* Physics2D::OverlapCircle(const glm::vec2& center, float radius, uint32_t layerMask) {
    auto all = OverlapCircleAll(center, radius, layerMask);
    return all.empty() ? nullptr : all.front();
}

// Treats each collider as lying in the plane of its transform's z and tests where the ray crosses
// that plane. Unlike Cast2D, it looks at the inside of shapes, not their outlines. A ray nearly
// parallel to those planes gives no hits.
std::vector<RaycastHit2D> Physics2D::GetRayIntersectionAll(const Ray& ray, float distance, uint32_t layerMask) {
    SyncAll2D(false);
    std::vector<RaycastHit2D> hits;
    if (std::isnan(distance) || distance < 0.0f || std::fabs(ray.direction.z) < 1e-9f) return hits;
    const float maxT = std::min(distance, kMaxRayDistance);
    // Straight along z (an orthographic camera's rays) every plane is crossed at the same x, y: the
    // tree answers that; other rays test each collider's plane.
    const bool straight = ray.direction.x == 0.0f && ray.direction.y == 0.0f;
    const std::vector<Collider2D*> candidates = straight ? PointHits(glm::vec2(ray.origin), layerMask) : W2().colliders.items();
    for (Collider2D* c : candidates) {
        if (!Passes(c, layerMask) || !c->internal_body() || !c->internal_body()->body) continue;
        // The ray parameter at the collider's plane: from z -10 with direction z 1, a collider at
        // z 5 gives 15. It is a true distance only if the direction has unit length.
        const float t = (c->transform()->position().z - ray.origin.z) / ray.direction.z;
        // The negated test drops NaN as well as planes behind the origin.
        if (!(t >= 0.0f) || t > maxT) continue;
        const glm::vec3 p = ray.GetPoint(t);
        // Straight rays skip this because PointHits() has already tested the same x and y against
        // the shapes.
        if (!straight && !ColliderContains(c, glm::vec2(p))) continue;
        RaycastHit2D h;
        h.collider = Share(c);
        h.point = glm::vec2(p);
        const glm::vec2 back = -glm::vec2(ray.direction);
        // A ray straight along z has no x, y part to face back along, and normalizing zero would
        // give NaN, so its normal is left at zero.
        h.normal = glm::length(back) > 0.0f ? glm::normalize(back) : glm::vec2(0.0f);
        h.distance = t;
        h.fraction = std::isfinite(distance) && distance > 0.0f ? t / distance : 0.0f;
        hits.push_back(std::move(h));
    }
    SortHits(hits);
    return hits;
}

RaycastHit2D Physics2D::GetRayIntersection(const Ray& ray, float distance, uint32_t layerMask) {
    auto hits = GetRayIntersectionAll(ray, distance, layerMask);
    return hits.empty() ? RaycastHit2D{} : hits.front();
}

void Physics2D::SyncTransforms() { SyncAll2D(true); }

// Costs almost nothing: it only sets a flag, and the next query or step does the full re-read.
void Physics2D::MarkChanged() { W2().dirty = true; }

// The sync must come first, or the trigger pairs would be computed from the previous placements.
void Physics2D::Step() {
    SyncAll2D(false);
    StepTriggers2D();
}

int Physics2D::colliderCount() { return static_cast<int>(W2().colliders.size()); }

// Drops the remembered pairs and forces a full re-read; the colliders themselves stay in the
// world.
void Physics2D::Reset() {
    W2().pairs.Clear();
    W2().dirty = true;
}

}  // namespace engine
