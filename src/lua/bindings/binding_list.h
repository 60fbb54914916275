#pragma once
// The binding functions of this folder (one .cpp per type).
#include "lua/bind/lua_register.h"

namespace lua::bindings {

using lua::bind::BindingClass;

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
BindingClass BindAudioClip();
BindingClass BindAudioSource();
BindingClass BindAudioListener();
BindingClass BindSkeletonDataAsset();
BindingClass BindSkeletonRenderer();
BindingClass BindSkeletonAnimation();
BindingClass BindSkeletonGraphic();

}  // namespace lua::bindings
