#pragma once
// Cameras: projection, viewport and the conversions between world, viewport and screen space.
//
// Conventions (the engine's):
//   - world space is left-handed, +Y up; a camera looks down its transform's +Z;
//   - camera space (worldToCameraMatrix) is the OpenGL one: the camera looks down -Z there, so the
//     matrix is the inverse of the camera's position and rotation with Z mirrored; the transform's
//     scale is ignored;
//   - projectionMatrix is an OpenGL clip matrix (depth -1..1 between the near and far planes);
//   - viewport space: (0, 0) the bottom left and (1, 1) the top right of the camera's view;
//   - screen space: pixels from the bottom left of the screen (or of the target texture);
//   - the z of a viewport or screen point is the distance in world units in front of the camera,
//     along its forward axis (not along the ray).
// pixelRect is the viewport rect (clamped to 0..1) times the screen or target size; aspect is its
// width over its height unless SetAspect fixed it (ResetAspect goes back to that).
//
// Camera.main is the first enabled camera, in depth order, whose object has the tag "MainCamera";
// allCameras lists the enabled cameras of active objects in depth order (ties: the order they were
// enabled in).
//
// Fields, as in scenes and templates (component "Camera"): orthographic (bool), fieldOfView (vertical,
// degrees), orthographicSize (half the view height in world units), nearClipPlane, farClipPlane,
// rect ([x, y, w, h] in viewport units), depth, cullingMask and eventMask (layer bits), clearFlags (1 Skybox,
// 2 SolidColor, 3 Depth, 4 Nothing), backgroundColor ([r, g, b, a]).
// Bad values never reach the matrices: a field of view outside (0, 180), a non-positive size, near
// plane or viewport, far <= near, or a non-finite position or rotation is logged once (naming the
// object) and replaced by a safe value.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/component.h"

namespace engine {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
    Ray() = default;
    Ray(const glm::vec3& o, const glm::vec3& d);  // d is normalized (a zero d gives +Z)
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Something a camera can draw into instead of the screen (render textures implement it).
class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    virtual int targetWidth() const = 0;
    virtual int targetHeight() const = 0;
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Behaviour {
public:
    Camera() = default;
    Camera(const Camera& other);
    ~Camera() override;

    static Camera* main();
    static std::vector<Camera*> allCameras();
    static int allCamerasCount();

    // ---- projection
    bool orthographic = false;
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    // ---- viewport and drawing
    glm::vec4 rect{0.0f, 0.0f, 1.0f, 1.0f};  // x, y, width, height in viewport units
    float depth = 0.0f;
    uint32_t cullingMask = 0xffffffffu;
    uint32_t eventMask = 0xffffffffu;  // layers the event system's raycasters look at through this camera
    int clearFlags = static_cast<int>(CameraClearFlags::Skybox);
    glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};

    // Opaque reference to a render texture (drawn by the renderer); null draws to the screen.
    // When it is a RenderTarget its size replaces the screen's.
    const std::shared_ptr<Object>& targetTexture() const { return targetTexture_; }
    void SetTargetTexture(std::shared_ptr<Object> texture) { targetTexture_ = std::move(texture); }

    float aspect() const;
    void SetAspect(float aspect);  // fixed aspect until ResetAspect; non-positive or NaN values are refused
    void ResetAspect() { fixedAspect_ = 0.0f; }

    // The camera's rectangle in pixels: x, y, width, height.
    glm::vec4 pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;

    glm::mat4 worldToCameraMatrix() const;
    glm::mat4 cameraToWorldMatrix() const;
    glm::mat4 projectionMatrix() const;

    glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    glm::vec3 ViewportToWorldPoint(const glm::vec3& viewport) const;
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
    glm::vec3 ScreenToViewportPoint(const glm::vec3& screen) const;
    glm::vec3 ViewportToScreenPoint(const glm::vec3& viewport) const;
    // Rays start on the near plane and go away from the camera through the point (z is ignored).
    Ray ViewportPointToRay(const glm::vec3& viewport) const;
    Ray ScreenPointToRay(const glm::vec3& screen) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Safe {
        float fov, size, nearPlane, farPlane;
        glm::vec4 rect;
    };
    // The fields with bad values replaced (and logged once per distinct problem).
    Safe Sanitized() const;
    // Target size in pixels (screen or render target).
    glm::vec2 TargetSize() const;
    glm::vec3 ViewportToCameraSpace(const glm::vec2& viewport, float distance) const;
    // The transform's position and rotation (the origin and none when not finite, logged once).
    void Placement(glm::vec3* position, glm::quat* rotation) const;

    std::shared_ptr<Object> targetTexture_;
    float fixedAspect_ = 0.0f;
    uint64_t enableOrder_ = 0;
    mutable std::string lastProblem_;
    mutable bool placementOk_ = true;
};

void RegisterCameraComponents();

}  // namespace engine
