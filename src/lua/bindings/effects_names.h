#pragma once
// Lua class names of the line, particle, skinned-mesh and light types. Bindings that return or take
// them include this.
#include "lua/bind/names.h"

namespace engine {
class LineRenderer;
class ParticleSystem;
class ParticleSystemRenderer;
class SkinnedMeshRenderer;
class Light;
}  // namespace engine

ECS_LUA_NAME(engine::LineRenderer, "LineRenderer");
ECS_LUA_NAME(engine::ParticleSystem, "ParticleSystem");
ECS_LUA_NAME(engine::ParticleSystemRenderer, "ParticleSystemRenderer");
ECS_LUA_NAME(engine::SkinnedMeshRenderer, "SkinnedMeshRenderer");
ECS_LUA_NAME(engine::Light, "Light");
