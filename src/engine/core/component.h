#pragma once
// Components and behaviours.
//
// A Component belongs to exactly one GameObject (gameObject() is null only once that game object has
// been freed). A Behaviour adds the enabled flag and the lifecycle; override only the callbacks you
// need: Update and LateUpdate are dispatched only to types that override them (detected when the type
// is registered or added with AddComponent<T>), from a flat list, with no lookup per call.
//
// Lifecycle, in order:
//   Awake      once, when the game object is first active in the hierarchy (even if the behaviour is
//              disabled). For scenes and Instantiate: after the whole hierarchy exists, object by
//              object in hierarchy order (parents first), component order within an object.
//   OnEnable   right after Awake when enabled, and each time the behaviour becomes enabled and
//              active again.
//   Start      once, in the Start phase of the frame, before the behaviour's first Update, if it is
//              enabled and active then (otherwise when it next is). Behaviours created during the
//              Start phase start in the same frame; those created later in the frame, in the next.
//   Update     every frame while enabled and active, after every pending Start.
//   LateUpdate every frame, after every Update and the frame's routines, tweens and animation.
//   OnDisable  when it stops being enabled and active (enabled = false, SetActive(false) on it or a
//              parent, destruction).
//   OnDestroy  when it is destroyed (after OnDisable), only if Awake ran.
//   OnApplicationPause(bool) / OnApplicationFocus(bool) / OnApplicationQuit(): at the frame's app
//              events phase, to every enabled and active behaviour; after OnApplicationQuit the loop
//              stops.
// Exceptions thrown by callbacks are logged (Log::Exception) and the frame goes on.
//
// Routines (engine/core/routine.h) started on a behaviour stop when its game object is destroyed or
// deactivated; disabling only the behaviour (enabled = false) leaves them running.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class GameObject;
class Transform;
struct TypeInfo;
class CloneMap;
class Routine;
class RoutineState;
using RoutineHandle = std::shared_ptr<RoutineState>;

class Component : public Object {
public:
    Component() = default;
    // A copy belongs to no game object yet (Instantiate attaches it).
    Component(const Component& other);
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    // The registered type of this component (set when it is added).
    const TypeInfo* type() const { return type_; }
    std::string_view TypeName() const override;
    // Tag and name follow the game object; renaming a component renames its game object.
    const std::string& tag() const;
    void SetName(std::string name) override;
    bool CompareTag(std::string_view tag) const;

    template <class T> T* GetComponent() const;

    // Re-points references held in fields that are not registered with the type registry, after
    // Instantiate copied this component. Registered fields are re-pointed automatically.
    virtual void RemapReferences(const CloneMap&) {}

    // Order of attachment among all components (the world's index by type).
    uint64_t internal_indexSeq() const { return indexSeq_; }
    void internal_SetIndexSlot(int slot) { indexSlot_ = slot; }

protected:
    void DestroyNow() override;

private:
    friend class GameObject;
    friend class World;
    GameObject* gameObject_ = nullptr;
    const TypeInfo* type_ = nullptr;
    // Place in the world's index by type (World::ComponentsOfType).
    int indexBucket_ = -1;
    int indexSlot_ = -1;
    uint64_t indexSeq_ = 0;
};

class Behaviour : public Component {
public:
    Behaviour() = default;
    Behaviour(const Behaviour& other);
    ~Behaviour() override;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, game object active in the hierarchy, and OnEnable has run.
    bool isActiveAndEnabled() const { return enabledState_; }

    // Routines owned by this behaviour. StartRoutine runs the routine at once up to its first wait.
    // On an inactive or destroyed game object it logs an error and returns null.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& routine);
    void StopAllRoutines();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    virtual void OnApplicationQuit() {}
    // A message sent by name (engine/core/messages.h). Return true when this behaviour handles it.
    virtual bool ReceiveMessage(std::string_view method, const std::string& argument) { return false; }

private:
    friend class World;
    friend class RoutineState;
    friend class Routines;
    friend class GameObject;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledState_ = false;  // OnEnable ran without a matching OnDisable
    bool started_ = false;
    bool startQueued_ = false;
    bool pendingLifecycle_ = false;  // created inside a batch (scene load, Instantiate)
    uint8_t callbacks_ = 0;          // TypeInfo callback bits
    int updateIndex_ = -1;
    int lateIndex_ = -1;
    std::vector<RoutineHandle> routines_;
};

}  // namespace engine
