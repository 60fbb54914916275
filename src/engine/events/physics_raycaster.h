#pragma once
// Raycasters for colliders: PhysicsRaycaster (3D) and Physics2DRaycaster on a camera's object.
//
// They ask a provider for the colliders under the pointer; the camera and physics modules install
// it (PhysicsRaycaster::SetProvider) when they load, so the event system does not depend on them.
// Without a provider the raycasters find nothing. Results are nearest first; a screen-space overlay
// canvas is in front of them, camera results are ordered by camera depth (higher first).
#include <functional>
#include <vector>

#include "engine/events/event_system.h"

namespace engine {

struct PhysicsRaycastQuery {
    GameObject* camera = nullptr;  // the raycaster's object
    glm::vec2 screenPosition{0.0f};
    int layerMask = -1;  // the raycaster's eventMask
    int maxIntersections = 0;
    bool twoD = false;
};

struct PhysicsRaycastHit {
    GameObject* gameObject = nullptr;
    float distance = 0;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

// Fills hits (any order) and the camera's depth; false when the object has no usable camera.
using PhysicsRaycastProvider =
    std::function<bool(const PhysicsRaycastQuery&, std::vector<PhysicsRaycastHit>& hits, float* cameraDepth)>;

class PhysicsRaycaster : public BaseRaycaster {
public:
    int eventMask = -1;
    int maxRayIntersections = 0;
    void Raycast(const PointerEventData& data, std::vector<RaycastResult>& out) override;
    float eventCameraDepth() const override { return depth_; }
    static void SetProvider(PhysicsRaycastProvider provider);

protected:
    virtual bool twoD() const { return false; }

private:
    float depth_ = 0;
    std::vector<PhysicsRaycastHit> hits_;
};

class Physics2DRaycaster : public PhysicsRaycaster {
protected:
    bool twoD() const override { return true; }
};

}  // namespace engine

namespace engine {
void RegisterPhysicsRaycasters();  // called by RegisterEventComponents
}  // namespace engine
