/*
 * Declares the functions that each describe one engine type, value type or static service to Lua
 * and return that description as a BindingClass. Nothing is registered by a declaration here:
 * AddEngineBindings takes the address of each function, calls it and hands the result to the
 * register. A new function therefore needs both a declaration here and an entry in that list, or
 * its class stays unknown to scripts.
 */
#pragma once
// The binding functions of this folder (one .cpp per type).
#include "lua/bind/lua_register.h"

namespace lua::bindings {

using lua::bind::BindingClass;

// These functions share one signature, no arguments and a BindingClass by value. AddEngineBindings
// relies on that, because it puts their addresses in one braced list whose elements must have a
// single type.
BindingClass BindObject();
BindingClass BindComponent();
BindingClass BindBehaviour();
BindingClass BindTransform();
BindingClass BindRectTransform();
BindingClass BindGameObject();
BindingClass BindColor();
BindingClass BindQuaternion();
BindingClass BindBounds();
BindingClass BindResolution();
BindingClass BindMathf();
BindingClass BindApplication();
BindingClass BindInput();
BindingClass BindPlayerPrefs();
BindingClass BindScreen();
BindingClass BindSystemInfo();
BindingClass BindTime();
BindingClass BindBinaryReader();
BindingClass BindBinaryWriter();
BindingClass BindStopwatch();
BindingClass BindResources();
BindingClass BindAudioClip();
BindingClass BindAudioSource();
BindingClass BindAudioListener();
BindingClass BindSkeletonDataAsset();
BindingClass BindSkeletonRenderer();
BindingClass BindSkeletonAnimation();
BindingClass BindSkeletonGraphic();
BindingClass BindSpineAnimationState();
BindingClass BindTrackEntry();
BindingClass BindRandom();
BindingClass BindRay();
BindingClass BindCamera();
BindingClass BindMatrix4x4();
BindingClass BindRaycastHit();
BindingClass BindPhysics();
BindingClass BindCollider();
BindingClass BindBoxCollider();
BindingClass BindSphereCollider();
BindingClass BindCapsuleCollider();
BindingClass BindMeshCollider();
BindingClass BindMesh();
BindingClass BindRaycastHit2D();
BindingClass BindPhysics2D();
BindingClass BindCollider2D();
BindingClass BindBoxCollider2D();
BindingClass BindCircleCollider2D();
BindingClass BindPolygonCollider2D();
BindingClass BindTween();
BindingClass BindShortcutExtensions();
BindingClass BindTweenAnimation();
BindingClass BindAnimation();
BindingClass BindAnimationState();
BindingClass BindAnimationClip();
BindingClass BindAnimator();
BindingClass BindLineRenderer();
BindingClass BindParticleSystem();
BindingClass BindSkinnedMeshRenderer();
BindingClass BindLight();
BindingClass BindRenderSettings();
BindingClass BindQualitySettings();
BindingClass BindStaticBatchingUtility();
BindingClass BindRuntimeAnimatorController();
BindingClass BindAnimatorStateInfo();
BindingClass BindAnimatorClipInfo();

}  // namespace lua::bindings
