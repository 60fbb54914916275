#pragma once
// Motion and lifetime behaviours that scene data attaches to objects: scale by camera distance,
// elliptic paths, following, facing, camera shake, a desktop walker, timed destruction, a blinking
// object, a two-clip panel, plus the data holders ChainNode and CommonBangsAdjust.
//
// Timing: "per frame" amounts (moveSpeed, speed) are per frame, not per second; CommonShakeEffect
// counts down the scaled frame time; AutoDestroy measures game time; PlayHideAnim steps on the
// engine's real time since start (monotonic, so the manual clock drives it and a clock set backwards
// cannot freeze it).
//
// References to other objects read as none once the target is destroyed (ObjectRef, weak_ptr).
//
// The movers that run every frame in numbers (CommonCricularMotion, CommonFollowObject,
// CommonLookAtObject) are updated by one frame system each (MotionModule::InstallSystems): the
// enabled, started ones in a flat list, after the phase's behaviours (Update for the paths,
// LateUpdate for following and facing).
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "components/script/object_ref.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace components {

// The enabled members of one kind with their own transforms, in a flat list (each member keeps its
// slot).
template <class T>
class ActiveList {
public:
    void Add(T* item, int& slot) {
        if (slot >= 0) return;
        slot = int(items_.size());
        items_.push_back({item, item->transform()});
    }
    void Remove(int& slot) {
        if (slot < 0 || slot >= int(items_.size())) return;
        Entry last = items_.back();
        items_[size_t(slot)] = last;
        last.item->activeSlot_ = slot;
        items_.pop_back();
        slot = -1;
    }
    // f(T&, Transform& own)
    template <class F>
    void ForEach(F&& f) {
        for (size_t i = 0; i < items_.size(); ++i) f(*items_[i].item, *items_[i].self);
    }
    size_t size() const { return items_.size(); }

private:
    struct Entry {
        T* item;
        engine::Transform* self;
    };
    std::vector<Entry> items_;
};

// Sets a uniform local scale from the distance to a camera: distance / unitDistance * unitScale, at
// least minScale. A unitDistance of 0 (or a result that is not finite) leaves the scale alone.
class Common3DUIScale : public engine::Behaviour {
public:
    ObjectRef<engine::Transform> targetCamera;
    bool updateScale = false;
    float unitDistance = 600;
    float unitScale = 0.1f;
    float minScale = 0.07f;

    void Start() override;
    void LateUpdate() override;

private:
    void TakeMainCamera();
};

// Moves along a closed polygon of ellipseAliquots points around centerPos, moveSpeed world units a
// frame, facing lookAtTarget when set. Runs from the start; Play() restarts from the first point.
// An empty path (ellipseAliquots <= 0) stays in place.
class CommonCricularMotion : public engine::Behaviour {
public:
    ObjectRef<engine::Transform> lookAtTarget;
    glm::vec3 centerPos{0.0f};
    float radiusX = 3;
    float radiusY = 5;
    int ellipseAliquots = 12;
    float moveSpeed = 0.01f;

    void Play();
    void Stop();
    bool isPlaying() const { return running_; }
    const std::vector<glm::vec3>& path() const { return path_; }
    int motionIndex() const { return motionIndex_; }
    void RebuildPath();

    void Step(engine::Transform& self);
    // Every enabled, started one (the Update-phase system).
    static void UpdateAll();

    CommonCricularMotion() = default;
    CommonCricularMotion(const CommonCricularMotion& o);
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    bool ReceiveMessage(std::string_view method, const std::string& argument) override;

private:
    friend class ActiveList<CommonCricularMotion>;
    std::vector<glm::vec3> path_;
    int motionIndex_ = 0;
    bool running_ = true;
    bool started_ = false;
    int activeSlot_ = -1;
};

// After all behaviours updated, copies the target's local position to its own.
class CommonFollowObject : public engine::Behaviour {
public:
    ObjectRef<engine::Transform> followAtTarget;
    void Step(engine::Transform& self);
    static void LateUpdateAll();  // the LateUpdate-phase system

    CommonFollowObject() = default;
    CommonFollowObject(const CommonFollowObject& o) : engine::Behaviour(o), followAtTarget(o.followAtTarget) {}
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ActiveList<CommonFollowObject>;
    int activeSlot_ = -1;
};

// After all behaviours updated, turns its forward axis towards the target (the main camera when
// none), world up kept up. A target at the object's own position leaves the rotation alone.
class CommonLookAtObject : public engine::Behaviour {
public:
    ObjectRef<engine::Transform> lookAtTarget;
    void Step(engine::Transform& self);
    static void LateUpdateAll();  // the LateUpdate-phase system

    CommonLookAtObject() = default;
    CommonLookAtObject(const CommonLookAtObject& o) : engine::Behaviour(o), lookAtTarget(o.lookAtTarget) {}
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ActiveList<CommonLookAtObject>;
    int activeSlot_ = -1;
};

// Shakes the main camera for shakeTime seconds of scaled frame time, the amplitude falling from
// shakeDir to 0. Each frame's offset replaces the previous one (the camera keeps any movement made
// by others meanwhile), and the camera is put back when the shake ends, stops or this behaviour is
// disabled.
class CommonShakeEffect : public engine::Behaviour {
public:
    glm::vec3 shakeDir{1.0f};
    float shakeTime = 1;

    void Play();
    void Stop();
    float remainingTime() const { return remaining_; }
    float totalTime() const { return total_; }

    void LateUpdate() override;
    void OnDisable() override;
    bool ReceiveMessage(std::string_view method, const std::string& argument) override;

private:
    void Restore();
    std::weak_ptr<engine::Transform> camera_;  // the camera carrying applied_
    glm::vec3 applied_{0.0f};
    float remaining_ = 0;
    float total_ = 0;
};

// A desktop walker: moves in its own space by (-Horizontal, 0, -Vertical) * speed each frame and,
// while the primary mouse button is held, turns about the world's vertical axis by
// "Mouse X" * sensitivityX degrees.
class CommonWalk : public engine::Behaviour {
public:
    float speed = 0.05f;
    float sensitivityX = 10;
    void Update() override;
};

// Destroys its object LifeTime seconds of game time after being enabled (never when LifeTime <= 0),
// and whenever it is disabled or its object deactivated (scene unloads and quit included).
class AutoDestroy : public engine::Behaviour {
public:
    float LifeTime = 1;
    float BornTime = 0;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
};

// Toggles mHideObj every mSeconds of real time while mIsPlaying; the first step comes at once. A
// cycle is mMaxFrame steps; without mIsLoop the steps end when a cycle is complete (mMaxFrame - 1
// toggles).
class PlayHideAnim : public engine::Behaviour {
public:
    std::weak_ptr<engine::GameObject> mHideObj;
    bool mIsPlaying = false;
    bool mIsLoop = true;
    float mSeconds = 0.5f;
    int mMaxFrame = 1;

    int stepCounter() const { return counter_; }
    void Update() override;

private:
    double lastStep_ = 0;
    bool stepped_ = false;
    int counter_ = 0;
    bool finished_ = false;
};

// Two scene objects for the scripts: a direction marker and the real object.
class ChainDirection {
public:
    std::weak_ptr<engine::GameObject> dir;
    std::weak_ptr<engine::GameObject> real;
};

// Data for the scripts only.
class ChainNode : public engine::Behaviour {
public:
    int level = 1;
    bool isEventNode = false;
    std::vector<std::weak_ptr<engine::GameObject>> nodes;
    std::vector<std::shared_ptr<ChainDirection>> directions;
    std::weak_ptr<engine::GameObject> indicator;

    ChainNode() = default;
    // Directions are copied, not shared, so a clone can change its own.
    ChainNode(const ChainNode& other);
};

// Holds the side of a screen notch to adapt to (Left 0, Right 1, Top 2, Bottom 3).
class CommonBangsAdjust : public engine::Behaviour {
public:
    int location = 1;
};

// Plays the first (forward) or second (backward) clip of the clip animation among its descendants.
class UIPlayPanel : public engine::Behaviour {
public:
    void Play(bool forward);
    const std::vector<std::string>& clipNames() const { return clipNames_; }

private:
    std::weak_ptr<engine::Component> animation_;
    std::vector<std::string> clipNames_;
    bool searched_ = false;
};

}  // namespace components
