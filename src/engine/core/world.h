#pragma once
// The set of live scene objects and the behaviour lifecycle machinery behind GameObject/Behaviour.
// Most code never calls this directly: the frame loop (engine::Player) runs the phases, the scene
// loader uses Batch, tests use Clear().
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace engine {

class World {
public:
    // ---- objects
    static void Add(const std::shared_ptr<GameObject>& go);
    // Calls f(GameObject*) for every live object in creation order (objects created meanwhile are
    // not visited; destroyed ones are skipped).
    static void ForEachObject(const std::function<void(GameObject*)>& f);
    static std::vector<GameObject*> Objects();
    static std::vector<GameObject*> RootObjects(int scene);
    static int ObjectCount();

    // ---- components by type
    // A test of a component's type that depends only on its dynamic type (a dynamic_cast).
    using TypeTest = bool (*)(const Component*);
    struct TypeQuery {
        bool includeInactive = false;  // else only components of objects active in the hierarchy
        bool enabledOnly = false;      // behaviours must be enabled (unless includeInactive)
    };
    // The components of loaded scene objects that pass `test`, in object creation order, then
    // component order. Answered from an index of the components by dynamic type kept by
    // AddComponent and destruction, so the cost follows the number of matching components, not the
    // number of objects. Components being destroyed are left out.
    static std::vector<Component*> ComponentsOfType(TypeTest test, TypeQuery query);

    // Scene handles: objects are created in the active scene.
    static int activeScene() { return activeScene_; }
    static void SetActiveScene(int handle) { activeScene_ = handle; }

    // ---- lifecycle
    // Suspends Awake/OnEnable of new behaviours until the outermost Batch ends; then they run in
    // creation order. Scene loads and Instantiate build whole hierarchies inside one.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

    // While one exists, objects destroyed at once stay allocated until the outermost one ends, so a
    // callback may destroy its own object (or behaviour) and carry on. The frame phases that call
    // behaviours and routines hold one.
    class DeferFree {
    public:
        DeferFree();
        ~DeferFree();
        DeferFree(const DeferFree&) = delete;
        DeferFree& operator=(const DeferFree&) = delete;
    };

    static void OnComponentAdded(Behaviour* b);
    // A component attached to (or leaving) a scene object: kept in the index by type.
    static void IndexComponent(Component* c);
    static void UnindexComponent(Component* c);
    // Brings one behaviour's state in line with its flags (Awake, OnEnable/OnDisable, schedules).
    static void Refresh(Behaviour* b);
    // After SetActive or a parent change: recomputes activeInHierarchy below go and refreshes.
    static void RefreshTree(GameObject* go);

    // ---- frame phases (called by the frame loop)
    static void RunStarts();
    static void RunUpdates();
    static void RunLateUpdates();
    static void SendApplicationPause(bool paused);
    static void SendApplicationFocus(bool focused);
    static void SendApplicationQuit();
    // Destroys what is due: every plain Destroy, and delayed ones whose game time has come.
    static void ProcessDestroys();

    // ---- destruction
    static void ScheduleDestroy(Object* obj, float delay);
    static void DestroyNow(Object* obj);

    // Destroys every object at once and forgets everything pending (tests, shutdown).
    static void Clear();

    // Counters for tests and benchmarks.
    static int updateListSize();

private:
    friend class GameObject;
    friend class Component;
    static void DestroyGameObject(GameObject* go);
    static void DestroyComponent(Component* c);
    static void Deactivate(Behaviour* b, bool stopRoutines);
    static void Schedule(Behaviour* b);
    static void Unschedule(Behaviour* b);

    static inline int activeScene_ = 0;
    static inline int batchDepth_ = 0;
    static inline int deferFreeDepth_ = 0;
    static void KeepUntilSafe(std::shared_ptr<Object> obj);
};

}  // namespace engine
