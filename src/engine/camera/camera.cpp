/*
 * Converts points between world, viewport and screen space, builds the camera matrices and keeps a
 * shared list of enabled cameras. Settings pass through Sanitized and the transform through
 * Placement; both replace unusable values in local copies, so the matrices, points and rays agree
 * even when the public fields are bad. Cameras enter the list in OnEnable and leave it in
 * OnDisable or the destructor. The last part registers the camera's fields and its tween
 * animations.
 */
#include "engine/camera/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/tween/shortcuts.h"
#include "engine/tween/tween_animation.h"

namespace engine {

namespace {

// Holds raw, non-owning pointers in the order of enabling; allCameras applies the depth order.
std::vector<Camera*>& Enabled() {
    static std::vector<Camera*> cameras;
    return cameras;
}
// Grows with each entry into the list, so a camera that is disabled and enabled again sorts behind
// others of equal depth.
uint64_t g_enableCounter = 0;

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

Ray::Ray(const glm::vec3& o, const glm::vec3& d) : origin(o) {
    const float len = glm::length(d);
    // A zero, NaN or infinite length falls back to +Z, so direction is never divided by such a
    // length; (0, 0, 5) becomes (0, 0, 1).
    direction = len > 0.0f && std::isfinite(len) ? d / len : glm::vec3(0.0f, 0.0f, 1.0f);
}

// The enable order and the record of logged problems are not copied, and the copy joins the camera
// list only through its own OnEnable.
Camera::Camera(const Camera& other)
    : Behaviour(other),
      orthographic(other.orthographic),
      fieldOfView(other.fieldOfView),
      orthographicSize(other.orthographicSize),
      nearClipPlane(other.nearClipPlane),
      farClipPlane(other.farClipPlane),
      rect(other.rect),
      depth(other.depth),
      cullingMask(other.cullingMask),
      eventMask(other.eventMask),
      clearFlags(other.clearFlags),
      backgroundColor(other.backgroundColor),
      targetTexture_(other.targetTexture_),
      fixedAspect_(other.fixedAspect_) {}

// Removing again here covers a camera destroyed without OnDisable, which would leave a dangling
// pointer in the list.
Camera::~Camera() {
    auto& list = Enabled();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Camera::OnEnable() {
    auto& list = Enabled();
    if (std::find(list.begin(), list.end(), this) == list.end()) {
        enableOrder_ = ++g_enableCounter;
        list.push_back(this);
    }
}

void Camera::OnDisable() {
    auto& list = Enabled();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : Enabled())
        if (c->isActiveAndEnabled()) out.push_back(c);
    // Lower depth comes first, and equal depths follow the order of enabling: depths 0, -1, 0 come
    // out as -1, then the two zeros, earliest enabled first.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        if (a->depth != b->depth) return a->depth < b->depth;
        return a->enableOrder_ < b->enableOrder_;
    });
    return out;
}

int Camera::allCamerasCount() { return static_cast<int>(allCameras().size()); }

Camera* Camera::main() {
    // The first tagged camera in sorted order wins, so of two tagged cameras with depths 0 and 1
    // the one with depth 0 is returned.
    for (Camera* c : allCameras())
        if (c->gameObject() && c->gameObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

// Returns a corrected copy of the settings and leaves the fields as they are, so a bad value is
// checked again on every call.
Camera::Safe Camera::Sanitized() const {
    Safe s{fieldOfView, orthographicSize, nearClipPlane, farClipPlane, rect};
    std::string problem;
    auto note = [&problem](const std::string& text) {
        if (!problem.empty()) problem += "; ";
        problem += text;
    };
    // Both ends are excluded because the view's height depends on tan(fov / 2), which is 0 at 0
    // degrees and has no bound near 180.
    if (!Finite(s.fov) || s.fov <= 0.0f || s.fov >= 180.0f) {
        note("fieldOfView " + std::to_string(s.fov) + " is outside (0, 180), using 60");
        s.fov = 60.0f;
    }
    if (!Finite(s.size) || s.size == 0.0f) {
        note("orthographicSize " + std::to_string(s.size) + " is not usable, using 5");
        s.size = 5.0f;
    } else if (s.size < 0.0f) {
        note("orthographicSize " + std::to_string(s.size) + " is negative, using its size");
        s.size = -s.size;
    }
    if (!Finite(s.nearPlane) || s.nearPlane <= 0.0f) {
        note("nearClipPlane " + std::to_string(s.nearPlane) + " must be positive, using 0.01");
        s.nearPlane = 0.01f;
    }
    // Must follow the near plane's correction, since it compares with the corrected value: near -1
    // and far 0.005 become 0.01 and 1000.01.
    if (!Finite(s.farPlane) || s.farPlane <= s.nearPlane) {
        note("farClipPlane " + std::to_string(s.farPlane) + " must be beyond the near plane, using near + 1000");
        s.farPlane = s.nearPlane + 1000.0f;
    }
    bool rectOk = Finite(s.rect.x) && Finite(s.rect.y) && Finite(s.rect.z) && Finite(s.rect.w);
    if (rectOk) {
        // The part of the rect inside the screen, as the engine clips it.
        const float x0 = std::clamp(s.rect.x, 0.0f, 1.0f), y0 = std::clamp(s.rect.y, 0.0f, 1.0f);
        // The edges are clamped rather than the size: x -0.25 with width 0.5 runs from 0 to 0.25,
        // leaving a width of 0.25.
        const float x1 = std::clamp(s.rect.x + s.rect.z, 0.0f, 1.0f), y1 = std::clamp(s.rect.y + s.rect.w, 0.0f, 1.0f);
        s.rect = {x0, y0, x1 - x0, y1 - y0};
        rectOk = s.rect.z > 0.0f && s.rect.w > 0.0f;
    }
    if (!rectOk) {
        note("the viewport rect has no area on the screen, using the whole screen");
        s.rect = {0.0f, 0.0f, 1.0f, 1.0f};
    }
    // Logged only when the text changes, as this runs on every query. A return to valid settings
    // stores the empty text, so the same problem is reported if it comes back.
    if (problem != lastProblem_) {
        lastProblem_ = problem;
        if (!problem.empty()) {
            const std::string who = gameObject() ? gameObject()->name() : std::string("?");
            Log::Error("Camera on \"" + who + "\": " + problem);
        }
    }
    return s;
}

// A render target counts only if both its sides are positive; otherwise the screen is used, with
// at least 1 pixel a side so that later divisions by the size cannot meet zero.
glm::vec2 Camera::TargetSize() const {
    if (auto* t = dynamic_cast<const RenderTarget*>(targetTexture_.get())) {
        if (t->targetWidth() > 0 && t->targetHeight() > 0)
            return {static_cast<float>(t->targetWidth()), static_cast<float>(t->targetHeight())};
    }
    return {static_cast<float>(std::max(1, Screen::width())), static_cast<float>(std::max(1, Screen::height()))};
}

// On a 1920 x 1080 target, the rect (0.5, 0, 0.5, 1) gives (960, 0, 960, 1080).
glm::vec4 Camera::pixelRect() const {
    const glm::vec4 r = Sanitized().rect;
    const glm::vec2 size = TargetSize();
    return {r.x * size.x, r.y * size.y, r.z * size.x, r.w * size.y};
}

int Camera::pixelWidth() const { return std::max(1, static_cast<int>(std::lround(pixelRect().z))); }
int Camera::pixelHeight() const { return std::max(1, static_cast<int>(std::lround(pixelRect().w))); }

float Camera::aspect() const {
    // A value set through SetAspect wins over the shape of the viewport; without one, 960 x 1080
    // pixels give about 0.889.
    if (fixedAspect_ > 0.0f) return fixedAspect_;
    const glm::vec4 r = pixelRect();
    return r.z / r.w;
}

void Camera::SetAspect(float aspect) {
    // Zero and negatives are refused because aspect() takes them to mean that no fixed value is
    // set.
    if (!Finite(aspect) || aspect <= 0.0f) {
        Log::Error("Camera.aspect: " + std::to_string(aspect) + " is not a positive number; ignored");
        return;
    }
    fixedAspect_ = aspect;
}

void Camera::Placement(glm::vec3* position, glm::quat* rotation) const {
    const Transform* t = transform();
    glm::vec3 p = t ? t->position() : glm::vec3(0.0f);
    glm::quat q = t ? t->rotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) &&
                        std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    // Logs on the change from finite to not finite, not on every call, and becomes ready to log
    // again once the placement recovers.
    if (finite != placementOk_) {
        placementOk_ = finite;
        if (!finite)
            Log::Error("Camera on \"" + (gameObject() ? gameObject()->name() : std::string("?")) +
                       "\": its position or rotation is not a finite number; using the origin and no rotation");
    }
    if (!finite) {
        p = glm::vec3(0.0f);
        q = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    *position = p;
    *rotation = q;
}

glm::mat4 Camera::cameraToWorldMatrix() const {
    glm::vec3 p;
    glm::quat q;
    Placement(&p, &q);
    // The z flip is needed because camera space looks along -Z while the object faces +Z:
    // camera-space (0, 0, -5) lands 5 units in front of the object.
    return glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1));
}

glm::mat4 Camera::worldToCameraMatrix() const {
    // The inverse of a rotation and a translation, written out (exact, unlike a general inverse).
    glm::vec3 p;
    glm::quat q;
    Placement(&p, &q);
    // The factors of cameraToWorldMatrix in reverse order: the z flip is its own inverse, and the
    // conjugate undoes the rotation as long as the quaternion has unit length.
    return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::mat4_cast(glm::conjugate(q)) *
           glm::translate(glm::mat4(1.0f), -p);
}

glm::mat4 Camera::projectionMatrix() const {
    const Safe s = Sanitized();
    const float a = aspect();
    // size is half the view's height: size 5 with aspect 2 shows an area 20 wide and 10 high.
    if (orthographic)
        return glm::orthoRH_NO(-s.size * a, s.size * a, -s.size, s.size, s.nearPlane, s.farPlane);
    return glm::perspectiveRH_NO(glm::radians(s.fov), a, s.nearPlane, s.farPlane);
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
    const glm::vec4 cam = worldToCameraMatrix() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = projectionMatrix() * cam;
    float w = clip.w;
    if (w == 0.0f) w = 1e-20f;
    // Maps -1..1 to 0..1, so the view's centre is 0.5. The z returned is the distance in front of
    // the camera, negative behind it, not the projected depth.
    return {(clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, -cam.z};
}

glm::vec3 Camera::ViewportToScreenPoint(const glm::vec3& v) const {
    const glm::vec4 r = pixelRect();
    // With a pixelRect of (960, 0, 960, 1080), viewport (0.5, 0.5) becomes pixel (1440, 540); z
    // passes through as the distance.
    return {r.x + v.x * r.z, r.y + v.y * r.w, v.z};
}

glm::vec3 Camera::ScreenToViewportPoint(const glm::vec3& s) const {
    const glm::vec4 r = pixelRect();
    return {(s.x - r.x) / r.z, (s.y - r.y) / r.w, s.z};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

glm::vec3 Camera::ViewportToCameraSpace(const glm::vec2& v, float distance) const {
    const Safe s = Sanitized();
    const glm::vec2 ndc = v * 2.0f - 1.0f;
    // Half the view's height at this distance (perspective) or everywhere (orthographic).
    const float halfHeight = orthographic ? s.size : distance * std::tan(glm::radians(s.fov) * 0.5f);
    return {ndc.x * halfHeight * aspect(), ndc.y * halfHeight, -distance};
}

glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& v) const {
    return glm::vec3(cameraToWorldMatrix() * glm::vec4(ViewportToCameraSpace(glm::vec2(v), v.z), 1.0f));
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

// The ray starts on the near plane and runs through a second point one unit deeper; v.z is not
// used. In an orthographic view both points share x and y in camera space, so all rays are
// parallel.
Ray Camera::ViewportPointToRay(const glm::vec3& v) const {
    const Safe s = Sanitized();
    const glm::mat4 toWorld = cameraToWorldMatrix();
    const glm::vec3 n = glm::vec3(toWorld * glm::vec4(ViewportToCameraSpace(glm::vec2(v), s.nearPlane), 1.0f));
    const glm::vec3 f = glm::vec3(toWorld * glm::vec4(ViewportToCameraSpace(glm::vec2(v), s.nearPlane + 1.0f), 1.0f));
    return Ray(n, f - n);
}

Ray Camera::ScreenPointToRay(const glm::vec3& s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

void RegisterCameraComponents() {
    TypeRegistry::Register<Camera>("Camera")
        .Field("orthographic", &Camera::orthographic)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("rect", &Camera::rect)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("eventMask", &Camera::eventMask)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor);

    // Tween animation types of cameras: the orthographic size, field of view and background colour
    // of the tween's target camera (else the camera on the tween's object).
    using tween::TweenAnimation;
    auto cameraOf = [](Component* c) -> Camera* {
        if (auto* cam = dynamic_cast<Camera*>(c)) return cam;
        return c && c->gameObject() ? c->gameObject()->GetComponent<Camera>() : nullptr;
    };
    // The registered function is called after this one has returned, so it captures cameraOf and
    // field by value.
    auto floatType = [cameraOf](const char* name, float Camera::*field) {
        TweenAnimation::RegisterAnimationType(name, [cameraOf, field](TweenAnimation& a, Component* c) {
            Camera* cam = cameraOf(c);
            // With no camera to animate, an empty tween is returned before the pointer is used.
            if (!cam) return tween::Tween();
            return tween::DOFloat(Share(static_cast<Object*>(cam)), [cam, field] { return cam->*field; },
                                  [cam, field](float v) { cam->*field = v; }, a.endValueFloat, a.duration);
        });
    };
    floatType("CameraOrthoSize", &Camera::orthographicSize);
    floatType("CameraFieldOfView", &Camera::fieldOfView);
    TweenAnimation::RegisterAnimationType("CameraBackgroundColor", [cameraOf](TweenAnimation& a, Component* c) {
        Camera* cam = cameraOf(c);
        if (!cam) return tween::Tween();
        return tween::DOColor(Share(static_cast<Object*>(cam)), [cam] { return cam->backgroundColor; },
                              [cam](glm::vec4 v) { cam->backgroundColor = v; }, a.endValueColor, a.duration);
    });
}

}  // namespace engine
