/*
 * Makes the 3D and 2D colliders known to the TypeRegistry by name, with the fields reachable
 * through it, and hooks physics into the player's frame. Shared fields are registered once on
 * Collider and Collider2D, which the concrete types name as their base.
 */
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/loop/player.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics2d.h"

namespace engine {

void RegisterPhysicsComponents() {
    TypeRegistry::Register<Collider>("Collider").Field("isTrigger", &Collider::isTrigger).Field("center", &Collider::center);
    TypeRegistry::Register<BoxCollider, Collider>("BoxCollider").Field("size", &BoxCollider::size);
    TypeRegistry::Register<SphereCollider, Collider>("SphereCollider").Field("radius", &SphereCollider::radius);
    TypeRegistry::Register<CapsuleCollider, Collider>("CapsuleCollider")
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
    // The registered name is "mesh" although the member is sharedMesh, so renaming the member
    // leaves the registry's name as it is.
    TypeRegistry::Register<MeshCollider, Collider>("MeshCollider").Field("mesh", &MeshCollider::sharedMesh);

    TypeRegistry::Register<Collider2D>("Collider2D")
        .Field("isTrigger", &Collider2D::isTrigger)
        .Field("offset", &Collider2D::offset);
    TypeRegistry::Register<BoxCollider2D, Collider2D>("BoxCollider2D").Field("size", &BoxCollider2D::size);
    TypeRegistry::Register<CircleCollider2D, Collider2D>("CircleCollider2D").Field("radius", &CircleCollider2D::radius);
    TypeRegistry::Register<PolygonCollider2D, Collider2D>("PolygonCollider2D").Field("points", &PolygonCollider2D::points);
}

// Only the 3D class is attached: Physics::Step calls Physics2D::Step, so a second system for 2D
// would step it twice.
int Physics::AttachTo(Player& player) { return player.AddSystem(FramePhase::Physics, &Physics::FrameStep, "physics"); }

}  // namespace engine
