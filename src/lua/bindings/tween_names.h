#pragma once
// Lua class names of the tweening package's types.
#include "lua/bind/names.h"

namespace engine::tween {
class Tween;
class Sequence;
class TweenAnimation;
}  // namespace engine::tween

ECS_LUA_NAME(engine::tween::Tween, "Tween");
ECS_LUA_NAME(engine::tween::Sequence, "Tween");
ECS_LUA_NAME(engine::tween::TweenAnimation, "TweenAnimation");
