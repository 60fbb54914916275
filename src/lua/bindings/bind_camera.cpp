// Camera and Ray.
#include "engine/assets/assets.h"
#include "engine/camera/camera.h"
#include "engine/log/log.h"
#include "engine/render/pipeline.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/physics_names.h"

using engine::Camera;
using engine::Ray;

namespace lua::bindings {
namespace {

// Exposes cameras and rays to Lua, converting where the engine's storage differs from the type a
// script handles. The camera keeps its rectangle and background colour as vec4, so those
// properties go through Rect and Color on the way in and out, while plain numbers are bound
// straight to their fields. Rays returned by the camera's point-to-ray methods are the same type
// that the Ray binding describes.
engine::Rect ToRect(const glm::vec4& v) { return engine::Rect{v.x, v.y, v.z, v.w}; }
// Inverse of ToRect: width and height travel in z and w, so (0, 0, 0.5, 1) is a rectangle half as
// wide as it is high. Both functions must keep the same order for a rect to survive a read and a
// write back.
glm::vec4 FromRect(const engine::Rect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

// Setting the direction builds a new Ray from the current origin, so an assigned direction gets
// the same treatment as one passed to the constructor. The origin is written directly to its
// field.
BindingClass BindRay() {
    return lua::bind::ClassBuilder<Ray>("Ray", nullptr)
        .Ctor<[](const glm::vec3& origin, const glm::vec3& direction) { return Ray(origin, direction); }>()
        .Prop<[](const Ray& r) { return r.origin; }, [](Ray& r, const glm::vec3& o) { r.origin = o; }>("origin")
        .Prop<[](const Ray& r) { return r.direction; }, [](Ray& r, const glm::vec3& d) { r = Ray(r.origin, d); }>(
            "direction")
        .Method<[](const Ray& r, float distance) { return r.GetPoint(distance); }>("GetPoint")
        .Build();
}

// The two masks are unsigned in the engine but cross to Lua as int, keeping their bits: a mask
// with all 32 bits set reads as -1, and writing -1 sets all 32 again. targetTexture is read with
// its runtime type and written from a generic object.
BindingClass BindCamera() {
    return lua::bind::ClassBuilder<Camera>("Camera", "Behaviour")
        .StaticGet<[] { return Camera::main(); }>("main")
        .StaticGet<[] { return Camera::allCameras(); }>("allCameras")
        .StaticGet<[] { return Camera::allCamerasCount(); }>("allCamerasCount")
        .Field<&Camera::orthographic>("orthographic")
        .Field<&Camera::fieldOfView>("fieldOfView")
        .Field<&Camera::orthographicSize>("orthographicSize")
        .Field<&Camera::nearClipPlane>("nearClipPlane")
        .Field<&Camera::farClipPlane>("farClipPlane")
        .Field<&Camera::depth>("depth")
        .Prop<[](const Camera& c) { return static_cast<int>(c.cullingMask); },
              [](Camera& c, int mask) { c.cullingMask = static_cast<uint32_t>(mask); }>("cullingMask")
        .Prop<[](const Camera& c) { return static_cast<int>(c.eventMask); },
              [](Camera& c, int mask) { c.eventMask = static_cast<uint32_t>(mask); }>("eventMask")
        .Field<&Camera::clearFlags>("clearFlags")
        .Prop<[](const Camera& c) { return ToRect(c.rect); }, [](Camera& c, const engine::Rect& r) { c.rect = FromRect(r); }>(
            "rect")
        .Get<[](const Camera& c) { return ToRect(c.pixelRect()); }>("pixelRect")
        .Get<&Camera::pixelWidth>("pixelWidth")
        .Get<&Camera::pixelHeight>("pixelHeight")
        .Prop<[](const Camera& c) {
                  // The vec4 holds red, green, blue and alpha in x, y, z and w; the setter below
                  // packs them in the same order.
                  const glm::vec4& v = c.backgroundColor;
                  return engine::Color{v.x, v.y, v.z, v.w};
              },
              [](Camera& c, const engine::Color& k) { c.backgroundColor = {k.r, k.g, k.b, k.a}; }>("backgroundColor")
        .Prop<[](const Camera& c) { return lua::bind::RuntimeTyped(LuaObject(c.targetTexture())); },
              [](Camera& c, LuaObject texture) { c.SetTargetTexture(texture.As<engine::Object>()); }>("targetTexture")
        .Prop<&Camera::aspect, &Camera::SetAspect>("aspect")
        .Method<&Camera::ResetAspect>("ResetAspect")
        .Get<&Camera::worldToCameraMatrix>("worldToCameraMatrix")
        .Get<&Camera::cameraToWorldMatrix>("cameraToWorldMatrix")
        .Get<&Camera::projectionMatrix>("projectionMatrix")
        .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint")
        .Method<&Camera::WorldToViewportPoint>("WorldToViewportPoint")
        .Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint")
        .Method<&Camera::ViewportToWorldPoint>("ViewportToWorldPoint")
        .Method<&Camera::ScreenToViewportPoint>("ScreenToViewportPoint")
        .Method<&Camera::ViewportToScreenPoint>("ViewportToScreenPoint")
        .Method<&Camera::ScreenPointToRay>("ScreenPointToRay")
        .Method<&Camera::ViewportPointToRay>("ViewportPointToRay")
        .Method<[](Camera& c) {
            // RenderCamera fills the string when it returns false. The failure goes to the log and
            // is not raised as a Lua error, so the calling script carries on.
            std::string error;
            if (!engine::RenderPipeline::RenderCamera(c, nullptr, &error)) engine::Log::Error(error);
        }>("Render")
        .Build();
}

}  // namespace lua::bindings
