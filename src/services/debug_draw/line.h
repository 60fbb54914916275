#pragma once
// Line: a pointer trail given in screen coordinates, drawn as a line by a camera of its own into a
// render texture that a raw image shows on the UI.
//
// Start takes the object's LineRenderer. SetLine(pos) adds pos to the trail (once it is 1 unit or
// more from the last point) and draws at most one new point per call, the oldest not yet drawn,
// converted to world space by `camera` with z 0. Without a camera (never set, or destroyed) the
// trail is kept, nothing is drawn, and that is logged once. SetRenderTexture makes a render texture
// of the screen's size (24-bit depth) for the raw image and the camera, releasing the one made
// before; the texture is released when the behaviour is destroyed.
//
// Fields, as in scenes and templates (component "Line"): camera (a reference to a Camera).
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/component.h"

namespace engine {
class Camera;
class GameObject;
class LineRenderer;
class RenderTexture;
}  // namespace engine

namespace services {

class Line : public engine::Behaviour {
public:
    std::weak_ptr<engine::Camera> camera;

    engine::Camera* GetCamera() const;
    // The new camera draws into the texture already made.
    void SetCamera(engine::Camera* cam);
    // The raw image of `rawImageObject` shows a new screen-sized render texture, the camera's target.
    // False (logged) without a raw image or when the texture cannot be made.
    bool SetRenderTexture(engine::GameObject* rawImageObject);
    void SetLine(const glm::vec3& screenPosition);

    const std::vector<glm::vec3>& list() const { return list_; }
    engine::LineRenderer* lineRenderer() const;
    const std::shared_ptr<engine::RenderTexture>& texRender() const { return texRender_; }

    void Start() override;
    void OnDestroy() override;

private:
    // The camera when alive; else null, logged once.
    engine::Camera* CameraOrReport();
    void ReleaseTexture();

    std::vector<glm::vec3> list_;
    std::shared_ptr<engine::LineRenderer> renderer_;
    std::shared_ptr<engine::RenderTexture> texRender_;
    bool reportedNoCamera_ = false;
    bool reportedNoRenderer_ = false;
};

}  // namespace services
