// Physics, RaycastHit, the 3D colliders and Mesh.
#include <optional>
#include <stdexcept>

#include <glm/mat4x4.hpp>

#include "engine/assets/asset_kinds.h"
#include "engine/mesh/mesh.h"
#include "engine/physics/physics.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/bounds.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/physics_names.h"

using namespace engine;

namespace lua::bindings {
namespace {

// An empty tag: ClassBuilder needs a type to build on, and the Physics table has only static
// members.
struct PhysicsType {};

// An omitted distance means an unlimited cast.
float Distance(std::optional<float> d) { return d ? *d : Physics::kInfinity; }
// The cast keeps the bit pattern, so a script's -1 becomes 0xFFFFFFFF and selects all 32 layers.
// An omitted mask is different: it selects the default raycast layers.
uint32_t Mask(std::optional<int> m) { return m ? static_cast<uint32_t>(*m) : Physics::kDefaultRaycastLayers; }

// The engine's out-parameter form: whether it hit, then the hit (nil on a miss).
lua::bind::Results PushCast(lua_State* L, bool hit, const RaycastHit& h) {
    lua_pushboolean(L, hit ? 1 : 0);
    if (hit) lua::bind::detail::PushValue(L, h);
    else lua_pushnil(L);
    // The count must match the pushes above. Both paths push two values, so a script can always
    // unpack a flag and a hit.
    return {2};
}

lua::bind::Results Raycast(lua_State* L, const glm::vec3& origin, const glm::vec3& direction,
                           std::optional<float> distance, std::optional<int> mask) {
    RaycastHit h;
    const bool hit = Physics::Raycast(origin, direction, &h, Distance(distance), Mask(mask));
    return PushCast(L, hit, h);
}

// The same query for a ready-made Ray. It is registered under the same script name as the origin
// and direction form and shares its defaults and result shape.
lua::bind::Results RaycastRay(lua_State* L, const Ray& ray, std::optional<float> distance, std::optional<int> mask) {
    RaycastHit h;
    const bool hit = Physics::Raycast(ray, &h, Distance(distance), Mask(mask));
    return PushCast(L, hit, h);
}

// RayCastByVec(origin, direction, maxDistance, layerMask): whether it hit, and a table with the hit's
// collider, point, normal, distance and barycentricCoordinate (the defaults on a miss).
int RayCastByVec(lua_State* L) {
    // All four arguments are required because this form has no defaults. They are read raw from
    // the stack: a nil distance would read as 0, not as infinity as in Raycast.
    if (lua_gettop(L) < 4) throw std::runtime_error("RayCastByVec must be >= 4 params");
    const glm::vec3 origin = LuaStatic::ReadVector3FromLua(L, 1);
    const glm::vec3 direction = LuaStatic::ReadVector3FromLua(L, 2);
    const float distance = static_cast<float>(lua_tonumber(L, 3));
    const uint32_t mask = static_cast<uint32_t>(lua_tointeger(L, 4));
    RaycastHit h;
    const bool hit = Physics::Raycast(origin, direction, &h, distance, mask);
    lua_pushboolean(L, hit ? 1 : 0);
    // The table has room for its five named fields. Each value is pushed above it, which puts the
    // table at -2, and lua_setfield pops the value again; any field added here must keep that
    // balance.
    lua_createtable(L, 0, 5);
    lua::bind::detail::PushValue(L, h.collider);
    lua_setfield(L, -2, "collider");
    LuaStatic::WriteVector3ToLua(L, h.point);
    lua_setfield(L, -2, "point");
    LuaStatic::WriteVector3ToLua(L, h.normal);
    lua_setfield(L, -2, "normal");
    lua_pushnumber(L, h.distance);
    lua_setfield(L, -2, "distance");
    LuaStatic::WriteVector3ToLua(L, h.barycentricCoordinate);
    lua_setfield(L, -2, "barycentricCoordinate");
    // The flag lies below the table, so the script gets the flag first and the table second.
    return 2;
}

valuetypes::Bounds ColliderBounds(const Collider& c) {
    glm::vec3 lo(0.0f), hi(0.0f);
    // A collider that can give no bounds gets a box of no size at its transform's position, or at
    // the origin when it has no transform, so scripts always receive a Bounds.
    if (!c.GetWorldBounds(&lo, &hi)) lo = hi = c.transform() ? c.transform()->position() : glm::vec3(0.0f);
    valuetypes::Bounds b;
    b.SetMinMax(lo, hi);
    return b;
}

// A table of Lua vectors at keys 1 to n (argument 2).
template <class V, V (*Read)(lua_State*, int)>
std::vector<V> ReadVectorList(lua_State* L) {
    if (!lua_istable(L, 2)) throw std::runtime_error("expected a table of vectors");
    std::vector<V> out;
    // Only keys 1 to n are read; string keys and key 0 are ignored. An empty table gives an empty
    // list.
    const int n = static_cast<int>(lua_objlen(L, 2));
    out.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        // The element was just pushed, so the stack top is its absolute index. Read must leave the
        // stack as it found it, or the pop below would remove the wrong value.
        out.push_back(Read(L, lua_gettop(L)));
        lua_pop(L, 1);
    }
    return out;
}

int SetMeshVertices(lua_State* L) {
    Mesh* m = lua::bind::detail::Self<Mesh, 0>(L);
    // The list is read completely before the mesh is touched. If reading an element throws, the
    // mesh keeps its vertices and the physics is not marked as changed.
    m->SetVertices(ReadVectorList<glm::vec3, &LuaStatic::ReadVector3FromLua>(L));
    Physics::MarkChanged();
    return 0;
}

// CombineMeshes(combine, mergeSubMeshes = true, useMatrices = true): combine is a table of
// {mesh = Mesh, subMeshIndex = 0, transform = Matrix4x4} at keys 1 to n; entries without a mesh
// are skipped.
int CombineMeshes(lua_State* L) {
    Mesh* m = lua::bind::detail::Self<Mesh, 0>(L);
    if (!lua_istable(L, 2)) throw std::runtime_error("Mesh.CombineMeshes: expected a table of combine instances");
    // Absent and nil both mean true, so only an explicit false turns the option off. The count is
    // tested first because lua_isnil is false for an absent argument, and lua_toboolean would then
    // turn it into false.
    const bool merge = lua_gettop(L) < 3 || lua_isnil(L, 3) || lua_toboolean(L, 3);
    const bool useMatrices = lua_gettop(L) < 4 || lua_isnil(L, 4) || lua_toboolean(L, 4);
    std::vector<Mesh::CombineInstance> parts;
    const int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        // An absolute index, because the fields pushed below shift every relative one.
        const int entry = lua_gettop(L);
        if (!lua_istable(L, entry))
            throw std::runtime_error("Mesh.CombineMeshes: entry " + std::to_string(i) + " is not a table");
        Mesh::CombineInstance part;
        lua_getfield(L, entry, "mesh");
        // When no object is found, part.mesh stays empty and the entry is dropped at the end of
        // the loop. It is no error, unlike an entry that is not a table.
        if (const LuaObject* o = LuaStatic::FindObj(L, lua_gettop(L))) part.mesh = o->As<Mesh>();
        lua_pop(L, 1);
        lua_getfield(L, entry, "subMeshIndex");
        if (lua_isnumber(L, -1)) part.subMeshIndex = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        lua_getfield(L, entry, "transform");
        // A nil transform keeps the default of CombineInstance. Anything else must be a matrix,
        // and this is checked even when useMatrices is false and the value goes unused.
        if (!lua_isnil(L, -1)) {
            const LuaObject* o = LuaStatic::FindObj(L, lua_gettop(L));
            const glm::mat4* t = o ? o->Get<glm::mat4>() : nullptr;
            if (!t)
                throw std::runtime_error("Mesh.CombineMeshes: the transform of entry " + std::to_string(i) +
                                         " is not a Matrix4x4");
            // Copied while the Lua value is still on the stack, which keeps the matrix behind t
            // alive.
            if (useMatrices) part.transform = *t;
        }
        // Pops two values, the transform and the entry table, so each round starts at the same
        // stack height.
        lua_pop(L, 2);
        if (part.mesh) parts.push_back(std::move(part));
    }
    // Reached only when all entries have been read, so a bad entry leaves the target mesh as it
    // was.
    m->CombineMeshes(parts, merge);
    Physics::MarkChanged();
    return 0;
}

// The table of indices at stack index 2 (`what` names the setter in the error).
std::vector<int> ReadIndices(lua_State* L, const char* what) {
    if (!lua_istable(L, 2)) throw std::runtime_error(std::string(what) + ": expected a table of indices");
    std::vector<int> t;
    const int n = static_cast<int>(lua_objlen(L, 2));
    t.reserve(n);
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        // Indices pass through unchanged, with no shift from Lua's counting from 1: the table's
        // keys start at 1, but an index of 0 stays 0. A value that is not a number also reads as
        // 0.
        t.push_back(static_cast<int>(lua_tointeger(L, -1)));
        lua_pop(L, 1);
    }
    return t;
}

int SetMeshTriangles(lua_State* L) {
    Mesh* m = lua::bind::detail::Self<Mesh, 0>(L);
    std::vector<int> t = ReadIndices(L, "Mesh.triangles");
    std::string error;
    // SetTriangles reports failure by returning false with the reason in error. The throw carries
    // that reason to the script and skips MarkChanged.
    if (!m->SetTriangles(std::move(t), &error)) throw std::runtime_error("Mesh.triangles: " + error);
    Physics::MarkChanged();
    return 0;
}

int SetMeshNormals(lua_State* L) {
    Mesh* m = lua::bind::detail::Self<Mesh, 0>(L);
    std::string error;
    // As with triangles, the mesh itself judges the list and a refusal becomes an error. The
    // setters for normals, uv and colours do not mark the physics as changed.
    if (!m->SetNormals(ReadVectorList<glm::vec3, &LuaStatic::ReadVector3FromLua>(L), &error))
        throw std::runtime_error("Mesh.normals: " + error);
    return 0;
}

int SetMeshUv(lua_State* L) {
    Mesh* m = lua::bind::detail::Self<Mesh, 0>(L);
    std::string error;
    // Reads two components for each vertex, where vertices and normals read three.
    if (!m->SetUV(ReadVectorList<glm::vec2, &LuaStatic::ReadVector2FromLua>(L), &error))
        throw std::runtime_error("Mesh.uv: " + error);
    return 0;
}

// colors = {Color, ...}: one colour per vertex (or none).
int SetMeshColors(lua_State* L) {
    Mesh* m = lua::bind::detail::Self<Mesh, 0>(L);
    if (!lua_istable(L, 2)) throw std::runtime_error("Mesh.colors: expected a table of colours");
    std::vector<glm::vec4> colors;
    const int n = static_cast<int>(lua_objlen(L, 2));
    colors.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        const LuaObject* o = LuaStatic::FindObj(L, lua_gettop(L));
        const engine::Color* c = o ? o->Get<engine::Color>() : nullptr;
        // The colour can be popped before c is used, because the table at index 2 still refers to
        // it. Popping first also keeps the stack balanced on the path that throws.
        lua_pop(L, 1);
        if (!c) throw std::runtime_error("Mesh.colors: colour " + std::to_string(i) + " is not a Color");
        // r, g, b, a become x, y, z, w; the getter in BindMesh maps them back in the same order.
        colors.emplace_back(c->r, c->g, c->b, c->a);
    }
    std::string error;
    if (!m->SetColors(std::move(colors), &error)) throw std::runtime_error("Mesh.colors: " + error);
    return 0;
}

// SetTriangles(triangles, submesh)
int SetMeshSubTriangles(lua_State* L) {
    Mesh* m = lua::bind::detail::Self<Mesh, 0>(L);
    std::vector<int> t = ReadIndices(L, "Mesh.SetTriangles");
    std::string error;
    // Argument 3 chooses the submesh. When it is left out, lua_tointeger gives 0, the first
    // submesh.
    if (!m->SetTriangles(std::move(t), static_cast<int>(lua_tointeger(L, 3)), &error))
        throw std::runtime_error("Mesh.SetTriangles: " + error);
    Physics::MarkChanged();
    return 0;
}

// Setter for plain fields that have no setter of their own: it writes the field, then tells the
// physics that a shape changed. The member pointer is a template argument, so each instantiation
// is an ordinary function that Prop can take: <BoxCollider, &BoxCollider::size, glm::vec3> writes
// size. A new shape field should be bound through this and not by a bare assignment.
template <class C, auto M, class V>
void SetAndMark(C& c, V v) {
    c.*M = v;
    Physics::MarkChanged();
}

}  // namespace

// Getters only, so a script can read a hit but not alter it.
BindingClass BindRaycastHit() {
    return lua::bind::ClassBuilder<RaycastHit>("RaycastHit", nullptr)
        .Get<[](const RaycastHit& h) { return h.collider; }>("collider")
        .Get<[](const RaycastHit& h) { return h.point; }>("point")
        .Get<[](const RaycastHit& h) { return h.normal; }>("normal")
        .Get<[](const RaycastHit& h) { return h.distance; }>("distance")
        .Get<[](const RaycastHit& h) { return h.barycentricCoordinate; }>("barycentricCoordinate")
        .Get<[](const RaycastHit& h) { return h.triangleIndex; }>("triangleIndex")
        .Get<[](const RaycastHit& h) { return h.transform(); }>("transform")
        .Build();
}

BindingClass BindPhysics() {
    // Raycast and RaycastAll are each registered twice, once for an origin with a direction and
    // once for a Ray. The layer constants are handed out as int, and Mask turns them back into the
    // same bits when a script passes them in.
    return lua::bind::ClassBuilder<PhysicsType>("Physics", nullptr)
        .Static<&Raycast>("Raycast")
        .Static<&RaycastRay>("Raycast")
        .Static<[](const glm::vec3& origin, const glm::vec3& direction, std::optional<float> distance,
                   std::optional<int> mask) {
            return Physics::RaycastAll(origin, direction, Distance(distance), Mask(mask));
        }>("RaycastAll")
        .Static<[](const Ray& ray, std::optional<float> distance, std::optional<int> mask) {
            return Physics::RaycastAll(ray, Distance(distance), Mask(mask));
        }>("RaycastAll")
        .Raw("RayCastByVec", &lua::bind::Guarded<&RayCastByVec>)
        .Static<[](lua_State* L, const glm::vec3& start, const glm::vec3& end, std::optional<int> mask) {
            RaycastHit h;
            // No distance argument is needed, as the end point limits the cast.
            const bool hit = Physics::Linecast(start, end, &h, Mask(mask));
            return PushCast(L, hit, h);
        }>("Linecast")
        .Static<[](const glm::vec3& center, float radius, std::optional<int> mask) {
            // An omitted mask means all layers here, not the default raycast layers that Mask
            // would give. CheckSphere below does use Mask, so the two can disagree about a
            // collider on a layer outside the default set.
            std::vector<Collider*> found =
                Physics::OverlapSphere(center, radius, mask ? static_cast<uint32_t>(*mask) : Physics::kAllLayers);
            return found;
        }>("OverlapSphere")
        .Static<[](const glm::vec3& center, float radius, std::optional<int> mask) {
            return Physics::CheckSphere(center, radius, Mask(mask));
        }>("CheckSphere")
        .Static<[] { Physics::SyncTransforms(); }>("SyncTransforms")
        .StaticGet<[] { return Physics::queriesHitTriggers; }>("queriesHitTriggers")
        .StaticSet<[](bool v) { Physics::queriesHitTriggers = v; }>("queriesHitTriggers")
        .StaticGet<[] { return Physics::queriesHitBackfaces; }>("queriesHitBackfaces")
        .StaticSet<[](bool v) { Physics::queriesHitBackfaces = v; }>("queriesHitBackfaces")
        .StaticGet<[] { return static_cast<int>(Physics::kDefaultRaycastLayers); }>("DefaultRaycastLayers")
        .StaticGet<[] { return static_cast<int>(Physics::kAllLayers); }>("AllLayers")
        .StaticGet<[] { return static_cast<int>(1u << Physics::kIgnoreRaycastLayer); }>("IgnoreRaycastLayer")
        .Build();
}

BindingClass BindCollider() {
    // enabled is written through SetEnabled, while isTrigger is a bare field and needs SetAndMark.
    // The collider types below name "Collider" as their base and bind only their own fields.
    return lua::bind::ClassBuilder<Collider>("Collider", "Component")
        .Prop<&Collider::enabled, [](Collider& c, bool v) { c.SetEnabled(v); }>("enabled")
        .Prop<[](const Collider& c) { return c.isTrigger; }, &SetAndMark<Collider, &Collider::isTrigger, bool>>("isTrigger")
        .Get<&ColliderBounds>("bounds")
        .Method<[](const Collider& c, lua_State* L, const Ray& ray, float distance) {
            // Tests this collider alone, so there is no mask, and the distance is required. The
            // results have the same shape as those of Physics.Raycast.
            RaycastHit h;
            const bool hit = c.Raycast(ray, &h, distance);
            return PushCast(L, hit, h);
        }>("Raycast")
        .Build();
}

BindingClass BindBoxCollider() {
    return lua::bind::ClassBuilder<BoxCollider>("BoxCollider", "Collider")
        .Prop<[](const BoxCollider& c) { return c.center; }, &SetAndMark<BoxCollider, &BoxCollider::center, glm::vec3>>("center")
        .Prop<[](const BoxCollider& c) { return c.size; }, &SetAndMark<BoxCollider, &BoxCollider::size, glm::vec3>>("size")
        .Build();
}

BindingClass BindSphereCollider() {
    return lua::bind::ClassBuilder<SphereCollider>("SphereCollider", "Collider")
        .Prop<[](const SphereCollider& c) { return c.center; },
              &SetAndMark<SphereCollider, &SphereCollider::center, glm::vec3>>("center")
        .Prop<[](const SphereCollider& c) { return c.radius; }, &SetAndMark<SphereCollider, &SphereCollider::radius, float>>(
            "radius")
        .Build();
}

BindingClass BindCapsuleCollider() {
    using C = CapsuleCollider;
    return lua::bind::ClassBuilder<C>("CapsuleCollider", "Collider")
        .Prop<[](const C& c) { return c.center; }, &SetAndMark<C, &C::center, glm::vec3>>("center")
        .Prop<[](const C& c) { return c.radius; }, &SetAndMark<C, &C::radius, float>>("radius")
        .Prop<[](const C& c) { return c.height; }, &SetAndMark<C, &C::height, float>>("height")
        .Prop<[](const C& c) { return c.direction; }, &SetAndMark<C, &C::direction, int>>("direction")
        .Build();
}

BindingClass BindMeshCollider() {
    return lua::bind::ClassBuilder<MeshCollider>("MeshCollider", "Collider")
        .Prop<[](const MeshCollider& c) { return c.sharedMesh; },
              [](MeshCollider& c, std::shared_ptr<Mesh> mesh) {
                  // The collider shares ownership, so the mesh lives on while it is in use here.
                  // The pointer is moved in, where SetAndMark would copy it.
                  c.sharedMesh = std::move(mesh);
                  Physics::MarkChanged();
              }>("sharedMesh")
        .Build();
}

BindingClass BindMesh() {
    // The list getters return copies, so editing a list a script has read does not change the
    // mesh; it must be assigned back. The matching set_ functions are raw because they read Lua
    // tables straight from the stack.
    return lua::bind::ClassBuilder<Mesh>("Mesh", "Object")
        .Ctor<[] { return std::make_shared<Mesh>(); }>()
        .Get<&Mesh::vertexCount>("vertexCount")
        .Get<[](const Mesh& m) { return m.vertices(); }>("vertices")
        .Raw("set_vertices", &lua::bind::Guarded<&SetMeshVertices>)
        .Get<[](const Mesh& m) { return m.triangles(); }>("triangles")
        .Raw("set_triangles", &lua::bind::Guarded<&SetMeshTriangles>)
        .Get<[](const Mesh& m) { return m.normals(); }>("normals")
        .Raw("set_normals", &lua::bind::Guarded<&SetMeshNormals>)
        .Get<[](const Mesh& m) { return m.uv(); }>("uv")
        .Raw("set_uv", &lua::bind::Guarded<&SetMeshUv>)
        .Get<[](const Mesh& m) {
            std::vector<engine::Color> out;
            out.reserve(m.colors().size());
            // The mesh stores colours as vec4, while scripts work with Color, the type
            // SetMeshColors demands. What is read here can therefore be assigned back.
            for (const glm::vec4& c : m.colors()) out.push_back(engine::Color{c.x, c.y, c.z, c.w});
            return out;
        }>("colors")
        .Raw("set_colors", &lua::bind::Guarded<&SetMeshColors>)
        .Prop<[](const Mesh& m) {
                  valuetypes::Bounds b;
                  // The mesh keeps centre and extents just as Bounds does, so no conversion
                  // through a minimum and maximum is needed.
                  b.center = m.boundsCenter();
                  b.extents = m.boundsExtents();
                  return b;
              },
              [](Mesh& m, const valuetypes::Bounds& b) { m.SetBounds(b.center, b.extents); }>("bounds")
        .Prop<[](const Mesh& m) { return m.subMeshCount(); }, [](Mesh& m, int n) { m.SetSubMeshCount(n); }>("subMeshCount")
        .Method<[](const Mesh& m, int submesh) { return m.GetTriangles(submesh); }>("GetTriangles")
        .Raw("SetTriangles", &lua::bind::Guarded<&SetMeshSubTriangles>)
        .Method<[](Mesh& m) {
            m.RecalculateBounds();
            Physics::MarkChanged();
        }>("RecalculateBounds")
        .Method<[](Mesh& m) { m.RecalculateNormals(); }>("RecalculateNormals")
        .Method<[](Mesh& m) {
            // Emptying the mesh changes its geometry as much as new vertices do, so the physics is
            // told here too.
            m.Clear();
            Physics::MarkChanged();
        }>("Clear")
        .Raw("CombineMeshes", &lua::bind::Guarded<&CombineMeshes>)
        .Get<[](const Mesh& m) { return m.uses32BitIndices() ? 1 : 0; }>("indexFormat")
        .Build();
}

}  // namespace lua::bindings
