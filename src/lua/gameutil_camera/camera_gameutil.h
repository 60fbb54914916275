#pragma once
// GameUtil's picking, camera and vector functions, provided by the shell module "camera-gameutil".
//
// Picking: RaycastByTouch / RaycastByScreen / RaycastByViewport (camera, max distance, layer index,
// [point,] callback) call callback(collider, point) for the nearest hit and return whether there
// was one; RaycastAllByScreen calls it for every hit, nearest first; RaycastIgnoreLayerByScreen
// (camera, screen point) returns the nearest collider at any distance on the default layers. The
// layer index selects the single layer 1 << (index & 31). The touch point is the pointer position
// clamped to the screen.
//
// Ground rays (RaycastByDirection, GetMainCameraMoveDirection, GetMainCameraMovePosition) are
// SetCameraRayLength long (default 2000) and hit only the layer named "Plane" (layer 31 when no
// layer has that name), looked up when first needed after Lua starts.
//
// A camera argument that is nil, not a camera or destroyed raises "<function>: argument 1 is not a
// Camera"; the main-camera functions (and WorldToCamera / CameraToWorld) return nothing without a
// main camera. Main thread only.
#include "lua/module/shell_module.h"

namespace gameutil_camera {

void ProvideCameraGameUtil(GameUtilTable& table);
// Back to the defaults (ray length, screen centre, ground layer looked up again).
void ResetCameraSettings();

class CameraGameUtilModule final : public ShellModule {
public:
    std::string_view Name() const override { return "camera-gameutil"; }
    void ProvideGameUtil(GameUtilTable& table) override { ProvideCameraGameUtil(table); }
    void OnLuaStart(lua_State*) override { ResetCameraSettings(); }
};

}  // namespace gameutil_camera
