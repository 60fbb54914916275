// Physics2D, RaycastHit2D and the 2D colliders.
#include <optional>
#include <stdexcept>

#include "engine/physics/physics.h"
#include "engine/physics/physics2d.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/physics_names.h"

using namespace engine;

namespace lua::bindings {
namespace {

// An empty tag, as the Physics2D table has only static members.
struct Physics2DType {};

// Distance, Mask and SetAndMark share their names with the 3D helpers but use the Physics2D
// constants and change mark. The unnamed namespace keeps the two sets apart.
float Distance(std::optional<float> d) { return d ? *d : Physics2D::kInfinity; }
// The mask is a set of bits, one per layer: 256 (1 << 8) selects layer 8 alone. An omitted mask
// selects the default raycast layers.
uint32_t Mask(std::optional<int> m) { return m ? static_cast<uint32_t>(*m) : Physics2D::kDefaultRaycastLayers; }

// Writes the field first and then marks the 2D physics; the 3D physics keeps its own mark and is
// not touched.
template <class C, auto M, class V>
void SetAndMark(C& c, V v) {
    c.*M = v;
    Physics2D::MarkChanged();
}

int SetPoints(lua_State* L) {
    PolygonCollider2D* c = lua::bind::detail::Self<PolygonCollider2D, 0>(L);
    if (!lua_istable(L, 2)) throw std::runtime_error("PolygonCollider2D.points: expected a table of vectors");
    // Points are gathered in a local list, so an error while reading one leaves the collider's old
    // outline in place. An empty table is accepted and leaves the collider with no points.
    std::vector<glm::vec2> points;
    const int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        points.push_back(LuaStatic::ReadVector2FromLua(L, lua_gettop(L)));
        lua_pop(L, 1);
    }
    // Assigning the field tells nobody, hence the mark on the next line.
    c->points = std::move(points);
    Physics2D::MarkChanged();
    return 0;
}

}  // namespace

BindingClass BindRaycastHit2D() {
    // Getters only, as for the 3D hit. fraction is offered beside distance, and there is no
    // triangle data.
    return lua::bind::ClassBuilder<RaycastHit2D>("RaycastHit2D", nullptr)
        .Get<[](const RaycastHit2D& h) { return h.collider; }>("collider")
        .Get<[](const RaycastHit2D& h) { return h.point; }>("point")
        .Get<[](const RaycastHit2D& h) { return h.normal; }>("normal")
        .Get<[](const RaycastHit2D& h) { return h.distance; }>("distance")
        .Get<[](const RaycastHit2D& h) { return h.fraction; }>("fraction")
        .Get<[](const RaycastHit2D& h) { return h.transform(); }>("transform")
        .Build();
}

BindingClass BindPhysics2D() {
    // Raycast hands back the result of the engine call as it is, without the separate flag that
    // the 3D version puts in front. Unlike the 3D queries, all the overlap queries here treat an
    // omitted mask in the same way, through Mask.
    return lua::bind::ClassBuilder<Physics2DType>("Physics2D", nullptr)
        .Static<[](const glm::vec2& origin, const glm::vec2& direction, std::optional<float> distance,
                   std::optional<int> mask) { return Physics2D::Raycast(origin, direction, Distance(distance), Mask(mask)); }>(
            "Raycast")
        .Static<[](const glm::vec2& origin, const glm::vec2& direction, std::optional<float> distance,
                   std::optional<int> mask) {
            return Physics2D::RaycastAll(origin, direction, Distance(distance), Mask(mask));
        }>("RaycastAll")
        .Static<[](const glm::vec2& point, std::optional<int> mask) { return Physics2D::OverlapPoint(point, Mask(mask)); }>(
            "OverlapPoint")
        .Static<[](const glm::vec2& point, std::optional<int> mask) {
            return Physics2D::OverlapPointAll(point, Mask(mask));
        }>("OverlapPointAll")
        .Static<[](const glm::vec2& center, float radius, std::optional<int> mask) {
            return Physics2D::OverlapCircle(center, radius, Mask(mask));
        }>("OverlapCircle")
        .Static<[](const glm::vec2& center, float radius, std::optional<int> mask) {
            return Physics2D::OverlapCircleAll(center, radius, Mask(mask));
        }>("OverlapCircleAll")
        .Static<[](const Ray& ray, std::optional<float> distance, std::optional<int> mask) {
            // Takes the same Ray type as the 3D casts but queries the 2D colliders, with the 2D
            // defaults for distance and mask.
            return Physics2D::GetRayIntersection(ray, Distance(distance), Mask(mask));
        }>("GetRayIntersection")
        .Static<[](const Ray& ray, std::optional<float> distance, std::optional<int> mask) {
            return Physics2D::GetRayIntersectionAll(ray, Distance(distance), Mask(mask));
        }>("GetRayIntersectionAll")
        .Static<[] { Physics2D::SyncTransforms(); }>("SyncTransforms")
        .StaticGet<[] { return Physics2D::queriesHitTriggers; }>("queriesHitTriggers")
        .StaticSet<[](bool v) { Physics2D::queriesHitTriggers = v; }>("queriesHitTriggers")
        .StaticGet<[] { return Physics2D::queriesStartInColliders; }>("queriesStartInColliders")
        .StaticSet<[](bool v) { Physics2D::queriesStartInColliders = v; }>("queriesStartInColliders")
        .StaticGet<[] { return static_cast<int>(Physics2D::kDefaultRaycastLayers); }>("DefaultRaycastLayers")
        .Build();
}

BindingClass BindCollider2D() {
    using C = Collider2D;
    // offset is bound on the base, so the box, circle and polygon need no position field of their
    // own. It changes the shape's place and is therefore written through SetAndMark, while enabled
    // goes through SetEnabled.
    return lua::bind::ClassBuilder<C>("Collider2D", "Component")
        .Prop<&C::enabled, [](C& c, bool v) { c.SetEnabled(v); }>("enabled")
        .Prop<[](const C& c) { return c.isTrigger; }, &SetAndMark<C, &C::isTrigger, bool>>("isTrigger")
        .Prop<[](const C& c) { return c.offset; }, &SetAndMark<C, &C::offset, glm::vec2>>("offset")
        .Method<&C::OverlapPoint>("OverlapPoint")
        .Build();
}

BindingClass BindBoxCollider2D() {
    using C = BoxCollider2D;
    // Only size is added; the rest comes from the "Collider2D" base.
    return lua::bind::ClassBuilder<C>("BoxCollider2D", "Collider2D")
        .Prop<[](const C& c) { return c.size; }, &SetAndMark<C, &C::size, glm::vec2>>("size")
        .Build();
}

BindingClass BindCircleCollider2D() {
    using C = CircleCollider2D;
    return lua::bind::ClassBuilder<C>("CircleCollider2D", "Collider2D")
        .Prop<[](const C& c) { return c.radius; }, &SetAndMark<C, &C::radius, float>>("radius")
        .Build();
}

BindingClass BindPolygonCollider2D() {
    using C = PolygonCollider2D;
    // The getter returns a copy of the points, so changing what a script has read does not move
    // the outline. The whole list must be assigned again, which goes through SetPoints and marks
    // the physics.
    return lua::bind::ClassBuilder<C>("PolygonCollider2D", "Collider2D")
        .Get<[](const C& c) { return c.points; }>("points")
        .Raw("set_points", &lua::bind::Guarded<&SetPoints>)
        .Build();
}

}  // namespace lua::bindings
