/*
 * Moves, turns, scales, shakes, toggles and destroys scene objects over time. The circular, follow
 * and look-at behaviours enter a shared list per type on enable and leave it on disable; one
 * static call per type then steps the whole list. The others use their own Update or LateUpdate,
 * or act when called. Targets are fetched again at each step, so one that has gone is skipped.
 */
#include "components/motion/motion_components.h"

#include <cmath>
#include <cstdlib>

#include <glm/geometric.hpp>

#include "engine/anim/animation.h"
#include "engine/camera/camera.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"

namespace components {

using engine::Transform;

namespace {

// Null when there is no main camera or it has been destroyed; callers treat that as nothing to
// work with yet.
std::shared_ptr<Transform> MainCameraTransform() {
    engine::Camera* cam = engine::Camera::main();
    return cam && engine::IsAlive(cam) ? engine::Share(cam->transform()) : nullptr;
}

// Turns t so that its forward axis points at `target`; nothing when they coincide (no direction).
void FaceTowards(Transform& t, const glm::vec3& target) {
    // Works on the squared length, so 1e-12 stands for a distance of 1e-6. The negated comparison
    // also catches NaN, and the second test an overflow to infinity.
    glm::vec3 d = target - t.position();
    if (!(glm::dot(d, d) > 1e-12f) || !std::isfinite(glm::dot(d, d))) return;
    t.LookAt(target);
}

// The sign of the axis does not matter: k = 0.5 and axis = -4 give a value between -2 and 2. A
// zero axis stays still.
float Amplitude(float k, float axis) {
    float a = k * std::fabs(axis);
    return a > 0 ? engine::Random::Range(-a, a) : 0.0f;
}

// Created on first use and shared by all instances of the type.
ActiveList<CommonCricularMotion>& Circulars() {
    static ActiveList<CommonCricularMotion> list;
    return list;
}
ActiveList<CommonFollowObject>& Followers() {
    static ActiveList<CommonFollowObject> list;
    return list;
}
ActiveList<CommonLookAtObject>& Watchers() {
    static ActiveList<CommonLookAtObject> list;
    return list;
}

}  // namespace

// ---- Common3DUIScale

void Common3DUIScale::TakeMainCamera() {
    // Fills only an empty reference, so a camera that was set explicitly stays.
    if (targetCamera.empty()) targetCamera = MainCameraTransform();
}

void Common3DUIScale::Start() { TakeMainCamera(); }

void Common3DUIScale::LateUpdate() {
    // Tried again each frame, as there may have been no main camera at Start.
    TakeMainCamera();
    Transform* cam = targetCamera.get();
    if (!cam || !updateScale || unitDistance == 0) return;
    // With unitDistance = 10 and unitScale = 1, a distance of 25 gives a scale of 2.5. minScale is
    // only a lower bound. NaN has to be stopped before that comparison, which it would pass.
    float s = glm::distance(transform()->position(), cam->position()) / unitDistance * unitScale;
    if (!std::isfinite(s)) return;
    if (s < minScale) s = minScale;
    transform()->SetLocalScale(glm::vec3(s));
}

// ---- CommonCricularMotion

void CommonCricularMotion::RebuildPath() {
    path_.clear();
    int n = ellipseAliquots;
    // Leaves the path empty; Step then still faces the target but does not move.
    if (n <= 0) return;
    path_.reserve(size_t(n));
    const float pi = 3.1415927f;
    int step = 360 / n;
    for (int i = 0; i < n; ++i) {
        // Counts the angle down: four points with a step of 90 lie at 360, 270, 180 and 90
        // degrees.
        float rad = float(step * (n - i)) * pi / 180.0f;
        path_.push_back({centerPos.x + radiusX * std::cos(rad), centerPos.y + radiusY * std::sin(rad), centerPos.z});
    }
    if (motionIndex_ >= n) motionIndex_ = 0;
}

// Path, progress and list slot are left out: a clone builds its own path in Start and takes its
// own slot in OnEnable.
CommonCricularMotion::CommonCricularMotion(const CommonCricularMotion& o)
    : engine::Behaviour(o),
      lookAtTarget(o.lookAtTarget),
      centerPos(o.centerPos),
      radiusX(o.radiusX),
      radiusY(o.radiusY),
      ellipseAliquots(o.ellipseAliquots),
      moveSpeed(o.moveSpeed) {}

void CommonCricularMotion::Start() {
    RebuildPath();
    started_ = true;
}
void CommonCricularMotion::OnEnable() { Circulars().Add(this, activeSlot_); }
void CommonCricularMotion::OnDisable() { Circulars().Remove(activeSlot_); }
// A component can be listed before its Start has run; started_ holds it back until the path
// exists.
void CommonCricularMotion::UpdateAll() {
    Circulars().ForEach([](CommonCricularMotion& m, Transform& self) {
        if (m.started_) m.Step(self);
    });
}

// Heads for the first point again from wherever the object is, without jumping there.
void CommonCricularMotion::Play() {
    motionIndex_ = 0;
    running_ = true;
}

void CommonCricularMotion::Stop() { running_ = false; }

// False tells the caller that the message is not known here; the argument is ignored.
bool CommonCricularMotion::ReceiveMessage(std::string_view method, const std::string&) {
    if (method == "Play") Play();
    else if (method == "Stop") Stop();
    else return false;
    return true;
}

void CommonCricularMotion::Step(Transform& self) {
    if (!running_) return;
    Transform* t = &self;
    // Faces the target from the position before this step's move.
    if (Transform* target = lookAtTarget.get()) FaceTowards(*t, target->position());
    if (path_.empty()) return;
    const int n = static_cast<int>(path_.size());
    if (motionIndex_ < 0 || motionIndex_ >= n) motionIndex_ = 0;
    glm::vec3 pos = t->position();
    // moveSpeed is a distance per step, not per second, and also the radius within which a point
    // counts as reached. After the last point the index wraps to 0.
    if (glm::distance(pos, path_[size_t(motionIndex_)]) < moveSpeed) motionIndex_ = (motionIndex_ + 1) % n;
    glm::vec3 goal = path_[size_t(motionIndex_)];
    glm::vec3 d = goal - pos;
    float len = glm::length(d);
    // Move towards the point, landing on it when it is nearer than one step.
    glm::vec3 next = (len <= moveSpeed || len == 0) ? goal : pos + d / len * moveSpeed;
    t->SetPosition(next);
}

// ---- CommonFollowObject

void CommonFollowObject::OnEnable() { Followers().Add(this, activeSlot_); }
void CommonFollowObject::OnDisable() { Followers().Remove(activeSlot_); }
void CommonFollowObject::LateUpdateAll() {
    Followers().ForEach([](CommonFollowObject& f, Transform& self) { f.Step(self); });
}

void CommonFollowObject::Step(Transform& self) {
    // Copies the local position, so the two coincide in the world only if their parents' spaces
    // match.
    if (Transform* target = followAtTarget.get()) self.SetLocalPosition(target->localPosition());
}

// ---- CommonLookAtObject

void CommonLookAtObject::OnEnable() { Watchers().Add(this, activeSlot_); }
void CommonLookAtObject::OnDisable() { Watchers().Remove(activeSlot_); }
void CommonLookAtObject::LateUpdateAll() {
    Watchers().ForEach([](CommonLookAtObject& w, Transform& self) { w.Step(self); });
}

void CommonLookAtObject::Step(Transform& self) {
    if (lookAtTarget.empty()) lookAtTarget = MainCameraTransform();
    if (Transform* target = lookAtTarget.get()) FaceTowards(self, target->position());
}

// ---- CommonShakeEffect

void CommonShakeEffect::Play() { remaining_ = total_ = shakeTime; }

// Only ends the timer; the offset still on the camera is taken back by the next LateUpdate or by
// OnDisable.
void CommonShakeEffect::Stop() { remaining_ = total_ = 0; }

bool CommonShakeEffect::ReceiveMessage(std::string_view method, const std::string&) {
    if (method == "Play") Play();
    else if (method == "Stop") Stop();
    else return false;
    return true;
}

// Subtracts the offset instead of returning to a saved position, so other movement survives: a
// camera at 10 shaken to 12 and moved on to 13 goes back to 11.
void CommonShakeEffect::Restore() {
    if (auto cam = camera_.lock(); cam && engine::IsAlive(cam.get()) && applied_ != glm::vec3(0.0f))
        cam->SetPosition(cam->position() - applied_);
    applied_ = glm::vec3(0.0f);
    camera_.reset();
}

void CommonShakeEffect::LateUpdate() {
    auto main = MainCameraTransform();
    if (camera_.lock() != main) Restore();  // the main camera changed: put the old one back
    if (remaining_ > 0 && total_ > 0 && main) {
        // Strength fades linearly: 0.5 s left of 2 s gives a quarter of shakeDir.
        float k = remaining_ / total_;
        glm::vec3 offset{Amplitude(k, shakeDir.x), Amplitude(k, shakeDir.y), Amplitude(k, shakeDir.z)};
        // Takes out the previous offset before adding the new one; otherwise the offsets would add
        // up and the camera would drift.
        main->SetPosition(main->position() - applied_ + offset);
        applied_ = offset;
        camera_ = main;
        remaining_ -= engine::Time::deltaTime();
    } else {
        remaining_ = total_ = 0;
        Restore();
    }
}

// LateUpdate no longer runs once disabled, so the offset has to come off here.
void CommonShakeEffect::OnDisable() { Restore(); }

// ---- CommonWalk

void CommonWalk::Update() {
    Transform* t = transform();
    float h = engine::Input::GetAxis("Horizontal");
    float v = engine::Input::GetAxis("Vertical");
    // speed is a distance per frame at full axis deflection, along the object's own axes.
    if (h != 0 || v != 0) t->Translate({-h * speed, 0, -v * speed}, engine::Space::Self);
    if (engine::Input::GetMouseButton(0)) {
        // Turns about the world's vertical axis, and only while the button is held.
        float turn = engine::Input::GetAxis("Mouse X") * sensitivityX;
        if (turn != 0 && std::isfinite(turn)) t->Rotate({0, turn, 0}, engine::Space::World);
    }
}

// ---- AutoDestroy

void AutoDestroy::OnEnable() { BornTime = engine::Time::time(); }

void AutoDestroy::Update() {
    // A LifeTime of zero or less means no time limit.
    if (LifeTime > 0 && engine::Time::time() - BornTime >= LifeTime) engine::Object::Destroy(gameObject());
}

void AutoDestroy::OnDisable() {
    // Also during a scene unload, a destruction or the quit: Destroy ignores what is already going.
    if (engine::GameObject* go = gameObject(); engine::IsAlive(go)) engine::Object::Destroy(go);
}

// ---- PlayHideAnim

void PlayHideAnim::Update() {
    auto obj = mHideObj.lock();
    if (!obj || !engine::IsAlive(obj.get()) || !mIsPlaying || finished_) return;
    double now = engine::Time::realtimeSinceStartupAsDouble();
    // The first toggle comes at once, since stepped_ is still false. Real time is used, so a
    // changed time scale has no effect.
    if (stepped_ && now - lastStep_ < double(mSeconds)) return;
    lastStep_ = now;
    stepped_ = true;
    counter_ += 1;
    // Without looping, mMaxFrame = 4 gives three toggles and the fourth step only ends the run.
    // With looping, the fourth step resets the counter and toggles as well.
    if (counter_ >= mMaxFrame) {
        if (!mIsLoop) {
            finished_ = true;  // the counter stays where the cycle ended
            return;
        }
        counter_ = 0;
    }
    obj->SetActive(!obj->activeSelf());
}

// ---- ChainNode

ChainNode::ChainNode(const ChainNode& other)
    : engine::Behaviour(other),
      level(other.level),
      isEventNode(other.isEventNode),
      nodes(other.nodes),
      indicator(other.indicator) {
    // Directions are cloned one by one so that editing a copy leaves the original alone; null
    // entries stay null. nodes and indicator still point to the same objects.
    directions.reserve(other.directions.size());
    for (const auto& d : other.directions) directions.push_back(d ? std::make_shared<ChainDirection>(*d) : nullptr);
}

// ---- UIPlayPanel

void UIPlayPanel::Play(bool forward) {
    // Searched once, on the first call, even if nothing is found; an animation added later is not
    // picked up.
    if (!searched_) {
        searched_ = true;
        if (auto* anim = gameObject()->GetComponentInChildren<engine::Animation>(true)) {
            animation_ = engine::Share<engine::Component>(anim);
            for (const auto* state : anim->States())
                if (state) clipNames_.push_back(state->name);
        }
    }
    auto comp = animation_.lock();
    auto* anim = dynamic_cast<engine::Animation*>(comp.get());
    if (!anim || !engine::IsAlive(anim)) return;
    // Clip 0 plays forward and clip 1 backward, in the order of States(). With a single clip, the
    // backward call does nothing.
    size_t want = forward ? 0 : 1;
    if (clipNames_.size() > want) anim->Play(clipNames_[want]);
}

}  // namespace components
