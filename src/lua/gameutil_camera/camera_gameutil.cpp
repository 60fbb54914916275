/*
 * Gives the scripts ray casts from a camera, point conversions and small vector calculations as
 * Lua functions. ProvideCameraGameUtil enters them in the table; each reads its arguments from the
 * Lua stack, and casts that take a callback report their hits through CallBack. Casts onto the
 * ground share one ray length and one layer in Settings, which SetCameraRayLength and
 * ResetCameraSettings change. Functions on the main camera return no values when there is none,
 * while those with a camera argument raise a Lua error for a bad one.
 */
#include "lua/gameutil_camera/camera_gameutil.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "engine/app/application.h"
#include "engine/camera/camera.h"
#include "engine/core/layers.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "lua/bind/bind.h"
#include "lua/bindings/physics_names.h"
#include "lua/gameutil_camera/vector_math.h"
#include "lua/state/lua_callback.h"
#include "lua/state/lua_state.h"

namespace gameutil_camera {

namespace {

using engine::Camera;
using engine::Physics;
using engine::RaycastHit;

// State that lasts between Lua calls. The ray length applies only to RaycastByDirection and
// Ground; the other casts take their distance from the script or pass none.
struct Settings {
    float rayLength = 2000.0f;
    glm::vec3 screenCenter{0.5f, 0.5f, 0.0f};
    // Empty until LandLayer first needs it, so the layer name is looked up once and then kept
    // until ResetCameraSettings.
    std::optional<uint32_t> landLayer;
    glm::vec3 mousePosition{0.0f};
};

Settings& S() {
    static Settings settings;
    return settings;
}

// The single bit of layer `index`; any integer selects one of the 32 layers.
uint32_t LayerBit(long long index) { return 1u << (static_cast<unsigned long long>(index) & 31u); }

uint32_t LandLayer() {
    Settings& s = S();
    if (!s.landLayer) s.landLayer = LayerBit(engine::LayerMask::NameToLayer("Plane"));
    return *s.landLayer;
}

// A Lua number as an integer: truncated toward zero, NaN 0, clamped to the range.
long long IntArg(lua_State* L, int index) {
    return lua::bind::Truncated<long long>::From(lua_tonumber(L, index)).value;
}

float FloatArg(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

// Raises the Lua error for a missing object, one of another type or a destroyed camera. Callers
// use the result without a null check, so they rely on LuaStatic::Error not returning.
Camera* CameraArg(lua_State* L, int index, const char* function) {
    const LuaObject* obj = LuaStatic::FindObj(L, index);
    Camera* camera = obj ? obj->Get<Camera>() : nullptr;
    if (camera == nullptr || camera->IsDestroyed())
        LuaStatic::Error(L, std::string(function) + ": argument " + std::to_string(index) + " is not a Camera");
    return camera;
}

Camera* MainCamera() {
    Camera* c = Camera::main();
    return c != nullptr && !c->IsDestroyed() ? c : nullptr;
}

// Calls the function at `function` with the hit's collider (class table `className`, or its
// run-time type when null) and point, as an event call: an error is logged and the caller goes on.
void CallBack(lua_State* L, int function, const RaycastHit& hit, const char* className) {
    // Without a function there is no call and no error; Pick still reports the hit through its
    // boolean.
    if (!lua_isfunction(L, function)) return;
    lua_pushvalue(L, function);
    lua::bind::detail::PushObject(L, LuaObject(hit.collider), className);
    LuaStatic::WriteVector3ToLua(L, hit.point);
    // wLua::L->Call works on the main state's stack, but the function and its two arguments were
    // pushed on L. When L is a coroutine they are on another stack, so the call must be made on L
    // itself.
    if (wLua::L && wLua::L->L == L) {
        wLua::L->Call(2);
    } else if (lua_pcall(L, 2, 0, 0) != 0) {  // a coroutine's stack
        engine::Log::Error(std::string("GameUtil raycast callback: ") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?"));
        // A failed lua_pcall leaves one error value, which must go so that the stack is as it was
        // before the callback.
        lua_pop(L, 1);
    }
}

// Casts the ray; on a hit calls back and pushes true, else pushes false.
int Pick(lua_State* L, const engine::Ray& ray, float maxDistance, uint32_t mask, int callback) {
    RaycastHit hit;
    const bool found = Physics::Raycast(ray, &hit, maxDistance, mask);
    if (found) CallBack(L, callback, hit, "Collider");
    // Pushed after the callback has run, so the boolean is on top of the stack as the single
    // result.
    lua_pushboolean(L, found);
    return 1;
}

glm::vec3 ClampedPointer() {
    const glm::vec2 p = engine::Input::mousePosition();
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    // NaN is tested first because fmin ignores a NaN operand: fmin(NaN, 1920) is 1920, which would
    // send the pointer to the far edge instead of 0.
    auto clamp = [](float v, float hi) { return std::isnan(v) ? 0.0f : std::fmax(0.0f, std::fmin(v, hi)); };
    return {clamp(p.x, w), clamp(p.y, h), 0.0f};
}

// Takes camera, distance, layer index and callback. It has no point argument, as the pointer
// supplies it, so the callback is at 4 and not at 5 as in the casts below.
int RaycastByTouch(lua_State* L) {
    Camera* camera = CameraArg(L, 1, "RaycastByTouch");
    S().mousePosition = ClampedPointer();
    return Pick(L, camera->ScreenPointToRay(S().mousePosition), float(IntArg(L, 2)), LayerBit(IntArg(L, 3)), 4);
}

int RaycastByScreen(lua_State* L) {
    Camera* camera = CameraArg(L, 1, "RaycastByScreen");
    const glm::vec3 point = LuaStatic::ReadVector3FromLua(L, 4);
    // The distance is cut to a whole number, so 10.9 casts 10 units. Argument 3 is a layer index
    // and not a mask: 8 becomes the mask 256.
    return Pick(L, camera->ScreenPointToRay(point), float(IntArg(L, 2)), LayerBit(IntArg(L, 3)), 5);
}

int RaycastByViewport(lua_State* L) {
    Camera* camera = CameraArg(L, 1, "RaycastByViewport");
    const glm::vec3 point = LuaStatic::ReadVector3FromLua(L, 4);
    return Pick(L, camera->ViewportPointToRay(point), float(IntArg(L, 2)), LayerBit(IntArg(L, 3)), 5);
}

int RaycastAllByScreen(lua_State* L) {
    Camera* camera = CameraArg(L, 1, "RaycastAllByScreen");
    const glm::vec3 point = LuaStatic::ReadVector3FromLua(L, 4);
    const auto hits = Physics::RaycastAll(camera->ScreenPointToRay(point), float(IntArg(L, 2)), LayerBit(IntArg(L, 3)));
    // Calls back once for each hit, in the order RaycastAll gave them. An error in one callback is
    // logged and the remaining hits are still reported.
    for (const RaycastHit& hit : hits) CallBack(L, 5, hit, "Collider");
    return 0;
}

int RaycastIgnoreLayerByScreen(lua_State* L) {
    Camera* camera = CameraArg(L, 1, "RaycastIgnoreLayerByScreen");
    RaycastHit hit;
    if (!Physics::Raycast(camera->ScreenPointToRay(LuaStatic::ReadVector3FromLua(L, 2)), &hit)) return 0;
    // The null class name makes the script see the collider under its run-time type, where the
    // callbacks get it as a plain Collider.
    lua::bind::detail::PushObject(L, LuaObject(hit.collider), nullptr);
    return 1;
}

int RaycastByDirection(lua_State* L) {
    const glm::vec3 origin = LuaStatic::ReadVector3FromLua(L, 1);
    const glm::vec3 direction = LuaStatic::ReadVector3FromLua(L, 2);
    RaycastHit hit;
    // Only the land layer can be hit, within the shared ray length; a miss returns no value at
    // all, not false.
    if (!Physics::Raycast(origin, direction, &hit, S().rayLength, LandLayer())) return 0;
    LuaStatic::WriteVector3ToLua(L, hit.point);
    return 1;
}

// The ground point under a viewport point of the main camera.
std::optional<glm::vec3> Ground(const Camera& camera, const glm::vec3& viewport) {
    RaycastHit hit;
    if (!Physics::Raycast(camera.ViewportPointToRay(viewport), &hit, S().rayLength, LandLayer())) return std::nullopt;
    return hit.point;
}

glm::vec3 UnitOrZero(const glm::vec3& v) {
    const float n = glm::length(v);
    // Short vectors give zero instead of a division by nearly nothing. A NaN length also fails the
    // comparison and gives zero.
    return n > 1e-5f ? v / n : glm::vec3(0.0f);
}

// Returns the ground directions for viewport right and viewport up, then the ground point at the
// screen centre. Without that point nothing is returned; if only a side ray misses, its direction
// is zero and there are still three results.
int GetMainCameraMoveDirection(lua_State* L) {
    Camera* camera = MainCamera();
    if (camera == nullptr) return 0;
    const auto p = Ground(*camera, S().screenCenter);
    if (!p) return 0;
    const auto q = Ground(*camera, {0.6f, 0.5f, 0.0f});
    const auto r = Ground(*camera, {0.5f, 0.6f, 0.0f});
    LuaStatic::WriteVector3ToLua(L, q ? UnitOrZero(*q - *p) : glm::vec3(0.0f));
    LuaStatic::WriteVector3ToLua(L, r ? UnitOrZero(*r - *p) : glm::vec3(0.0f));
    LuaStatic::WriteVector3ToLua(L, *p);
    return 3;
}

int GetMainCameraMovePosition(lua_State* L) {
    Camera* camera = MainCamera();
    if (camera == nullptr) return 0;
    const float dx = FloatArg(L, 1), dy = FloatArg(L, 2);
    const auto p = Ground(*camera, S().screenCenter);
    if (!p) return 0;
    // At least 1, so a screen of size zero cannot cause a division by zero below.
    const float w = std::fmax(1.0f, static_cast<float>(engine::Screen::width()));
    const float h = std::fmax(1.0f, static_cast<float>(engine::Screen::height()));
    const auto q = Ground(*camera, {dx / w + S().screenCenter.x, dy / h + S().screenCenter.y, 0.0f});
    if (!q) return 0;
    const glm::vec3 c = camera->transform()->position();
    const float d = glm::length(c - *p);
    const glm::vec3 n = UnitOrZero(c - *p);
    // Since d * n leads from p back to the camera, this is the camera position moved against the
    // ground shift. With p (0,0,0), q (2,0,0) and the camera at (0,10,-10), the result is
    // (-2,10,-10).
    LuaStatic::WriteVector3ToLua(L, *p - (*q - *p) + d * n);
    return 1;
}

int WorldToViewportPoint(lua_State* L) {
    Camera* camera = CameraArg(L, 1, "WorldToViewportPoint");
    LuaStatic::WriteVector3ToLua(L, camera->WorldToViewportPoint(LuaStatic::ReadVector3FromLua(L, 2)));
    return 1;
}

int WorldToScreenPoint(lua_State* L) {
    Camera* camera = CameraArg(L, 1, "WorldToScreenPoint");
    LuaStatic::WriteVector3ToLua(L, camera->WorldToScreenPoint(LuaStatic::ReadVector3FromLua(L, 2)));
    return 1;
}

// The vector through the rotation and scale part of a matrix of the main camera.
template <glm::mat4 (Camera::*Matrix)() const>
int MainCameraDirection(lua_State* L) {
    Camera* camera = MainCamera();
    if (camera == nullptr) return 0;
    // Cutting the matrix to 3x3 drops its translation, so the argument is turned as a direction
    // and the camera's position has no effect.
    const glm::mat3 m((camera->*Matrix)());
    LuaStatic::WriteVector3ToLua(L, m * LuaStatic::ReadVector3FromLua(L, 1));
    return 1;
}

int Vector2AngleAxisLua(lua_State* L) {
    // The third argument goes through IntArg, so its fraction is lost: 45.9 is used as 45.
    const auto [x, y] = Vector2AngleAxis(LuaStatic::ReadVector2FromLua(L, 1), LuaStatic::ReadVector2FromLua(L, 2), IntArg(L, 3));
    lua::PushText(L, x);
    lua::PushText(L, y);
    return 2;
}

int LerpLua(lua_State* L) {
    LuaStatic::WriteVector3ToLua(L, Lerp(LuaStatic::ReadVector3FromLua(L, 1), LuaStatic::ReadVector3FromLua(L, 2), FloatArg(L, 3)));
    return 1;
}

// The wrapped function is a template argument, so each instance is a plain Lua function without
// upvalues. Vector2Pair does the same for two-dimensional vectors.
template <float (*F)(const glm::vec3&, const glm::vec3&)>
int Vector3Pair(lua_State* L) {
    lua_pushnumber(L, F(LuaStatic::ReadVector3FromLua(L, 1), LuaStatic::ReadVector3FromLua(L, 2)));
    return 1;
}

template <float (*F)(const glm::vec2&, const glm::vec2&)>
int Vector2Pair(lua_State* L) {
    lua_pushnumber(L, F(LuaStatic::ReadVector2FromLua(L, 1), LuaStatic::ReadVector2FromLua(L, 2)));
    return 1;
}

// Stores the number unchecked, and it stays in force for later ground casts until it is set again
// or reset.
int SetCameraRayLength(lua_State* L) {
    S().rayLength = FloatArg(L, 1);
    return 0;
}

}  // namespace

// Also forgets the cached land layer, so the next ground cast looks up its name again.
void ResetCameraSettings() { S() = Settings{}; }

// Each name must be one of GameLuaInterface::Names(), since UseProvided gives false for an unknown
// one. A new function needs its entry in both places.
void ProvideCameraGameUtil(GameUtilTable& table) {
    using lua::bind::Guarded;
    table.Provide("WorldToViewportPoint", &Guarded<&WorldToViewportPoint>);
    table.Provide("WorldToScreenPoint", &Guarded<&WorldToScreenPoint>);
    table.Provide("RaycastByTouch", &Guarded<&RaycastByTouch>);
    table.Provide("RaycastByScreen", &Guarded<&RaycastByScreen>);
    table.Provide("RaycastAllByScreen", &Guarded<&RaycastAllByScreen>);
    table.Provide("RaycastIgnoreLayerByScreen", &Guarded<&RaycastIgnoreLayerByScreen>);
    table.Provide("RaycastByViewport", &Guarded<&RaycastByViewport>);
    table.Provide("RaycastByDirection", &Guarded<&RaycastByDirection>);
    table.Provide("SetCameraRayLength", &Guarded<&SetCameraRayLength>);
    table.Provide("GetMainCameraMoveDirection", &Guarded<&GetMainCameraMoveDirection>);
    table.Provide("GetMainCameraMovePosition", &Guarded<&GetMainCameraMovePosition>);
    table.Provide("Vector2AngleAxis", &Guarded<&Vector2AngleAxisLua>);
    table.Provide("Vector2SignedAngle", &Guarded<&Vector2Pair<&Vector2SignedAngle>>);
    table.Provide("Vector2Distance", &Guarded<&Vector2Pair<&Vector2Distance>>);
    table.Provide("Vector3Angle", &Guarded<&Vector3Pair<&Vector3Angle>>);
    table.Provide("Distance", &Guarded<&Vector3Pair<&Distance>>);
    table.Provide("DistanceH", &Guarded<&Vector3Pair<&DistanceH>>);
    table.Provide("Lerp", &Guarded<&LerpLua>);
    table.Provide("WorldToCamera", &Guarded<&MainCameraDirection<&Camera::worldToCameraMatrix>>);
    table.Provide("CameraToWorld", &Guarded<&MainCameraDirection<&Camera::cameraToWorldMatrix>>);
}

}  // namespace gameutil_camera
