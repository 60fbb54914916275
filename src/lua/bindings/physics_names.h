/*
 * Ties the camera, ray, mesh and collider types, and the 4x4 matrix, to the names scripts know
 * them by. The engine types are only forward declared, so including this does not pull in their
 * headers.
 */
#pragma once
// Lua class names of the camera and physics types. Bindings that return or take them include this.
#include "lua/bind/names.h"

namespace engine {
struct Ray;
class Camera;
class Mesh;
struct RaycastHit;
struct RaycastHit2D;
class Collider;
class BoxCollider;
class SphereCollider;
class CapsuleCollider;
class MeshCollider;
class Collider2D;
class BoxCollider2D;
class CircleCollider2D;
class PolygonCollider2D;
}  // namespace engine

ECS_LUA_NAME(engine::Ray, "Ray");
ECS_LUA_NAME(engine::Camera, "Camera");
ECS_LUA_NAME(engine::Mesh, "Mesh");
ECS_LUA_NAME(engine::RaycastHit, "RaycastHit");
ECS_LUA_NAME(engine::RaycastHit2D, "RaycastHit2D");
ECS_LUA_NAME(engine::Collider, "Collider");
ECS_LUA_NAME(engine::BoxCollider, "BoxCollider");
ECS_LUA_NAME(engine::SphereCollider, "SphereCollider");
ECS_LUA_NAME(engine::CapsuleCollider, "CapsuleCollider");
ECS_LUA_NAME(engine::MeshCollider, "MeshCollider");
ECS_LUA_NAME(engine::Collider2D, "Collider2D");
ECS_LUA_NAME(engine::BoxCollider2D, "BoxCollider2D");
ECS_LUA_NAME(engine::CircleCollider2D, "CircleCollider2D");
ECS_LUA_NAME(engine::PolygonCollider2D, "PolygonCollider2D");

#include <glm/mat4x4.hpp>
// glm::mat4 is an alias of a template instance and cannot be forward declared like the classes
// above, hence the include just before this line.
ECS_LUA_NAME(glm::mat4, "Matrix4x4");
