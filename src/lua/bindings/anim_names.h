/*
 * Ties each animation type to the Lua class name its results are pushed under; forward
 * declarations are enough, so users of this header do not pull in the engine's animation headers.
 */
#pragma once
// Lua class names of the animation types.
#include "lua/bind/names.h"

namespace engine {
class Animation;
class AnimationState;
class AnimationClip;
class Animator;
class AnimatorController;
struct AnimatorStateInfo;
struct AnimatorClipInfo;
struct AnimationEvent;
}  // namespace engine

ECS_LUA_NAME(engine::Animation, "Animation");
ECS_LUA_NAME(engine::AnimationState, "AnimationState");
ECS_LUA_NAME(engine::AnimationClip, "AnimationClip");
ECS_LUA_NAME(engine::Animator, "Animator");
// The Lua name differs from the C++ one and must match the name BindRuntimeAnimatorController
// registers.
ECS_LUA_NAME(engine::AnimatorController, "RuntimeAnimatorController");
ECS_LUA_NAME(engine::AnimatorStateInfo, "AnimatorStateInfo");
ECS_LUA_NAME(engine::AnimatorClipInfo, "AnimatorClipInfo");
ECS_LUA_NAME(engine::AnimationEvent, "AnimationEvent");
