/*
 * Owns the live game objects and drives their behaviours through awake, enable, start, updates,
 * disable and destruction. Refresh compares the state a behaviour should have with the one it was
 * last told and makes the missing calls; Schedule then puts it in the start queue or the update
 * lists, which the frame phases run. Callbacks may create or destroy anything, so removal leaves
 * null holes, loops go by index or over snapshots, and shared pointers keep objects alive
 * meanwhile. A separate index by dynamic type answers component queries.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <exception>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "engine/core/routine.h"
#include "engine/core/scene_query.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"

namespace engine {

namespace {

// Holds a reference, so the object outlives the wait. The due time is absolute, on the
// Time::timeAsDouble clock.
struct PendingDestroy {
    std::shared_ptr<Object> obj;
    double due = 0;
};

// A list of behaviours that keeps its order while entries are removed during iteration: removal
// leaves a hole, holes are squeezed out when nobody iterates.
struct BehaviourList {
    // Each behaviour stores its own position here in updateIndex_ or lateIndex_, so moving an
    // entry means rewriting that member.
    std::vector<Behaviour*> items;
    int holes = 0;
    // A depth count, not a flag; entries must not move while it is above zero.
    int iterating = 0;
};

// The components of scene objects by dynamic type. Each bucket is kept in object creation order,
// then component order: appends usually are (a new component on the newest object); the others
// mark it for sorting before the next query. Removal leaves a hole, squeezed out by the next query.
struct TypeBucket {
    std::vector<Component*> items;
    int holes = 0;
    bool sorted = true;
};

struct ComponentIndex {
    // Buckets are never removed, so a bucket number stays valid for good and the cached answers
    // can rely on it.
    std::unordered_map<std::type_index, int> byType;
    std::vector<TypeBucket> buckets;
    // Per test, per bucket: -1 not known yet, 0 no, 1 yes.
    std::unordered_map<World::TypeTest, std::vector<int8_t>> answers;
    // Breaks ties between components of the same object in IndexOrder.
    uint64_t nextSeq = 0;
};

// Never freed: components held anywhere until the process ends leave it from their destructor.
ComponentIndex& Index() {
    static auto* index = new ComponentIndex();
    return *index;
}

struct WorldData {
    std::vector<std::shared_ptr<GameObject>> objects;
    int objectHoles = 0;
    int iteratingObjects = 0;
    BehaviourList updates;
    BehaviourList lates;
    // Behaviours that were enabled but have not had Start yet.
    std::vector<std::shared_ptr<Behaviour>> startQueue;
    std::vector<std::shared_ptr<Behaviour>> batchPending;
    std::vector<PendingDestroy> destroys;
    std::vector<std::shared_ptr<Object>> graveyard;  // destroyed under a DeferFree
};

WorldData& W() {
    static WorldData data;
    return data;
}

// The object name falls back to "?" because a behaviour can be detached from its object by the
// time it reports.
void Report(Behaviour* b, const char* callback, const char* what) {
    std::string text = std::string(what) + " (in " + callback + " of ";
    text += b->gameObject() ? b->gameObject()->name() : std::string("?");
    text += " / ";
    text += std::string(b->TypeName()) + ")";
    Log::Exception(text);
}

// An exception is logged and swallowed here, so one failing callback does not stop the loop over
// the others or the state changes that follow the call.
template <class F>
void Invoke(Behaviour* b, const char* callback, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Report(b, callback, e.what());
    } catch (...) {
        Report(b, callback, "unknown exception");
    }
}

// index is the behaviour's own member, and a negative value means it is not in the list. That
// makes a second insert, or a second Remove, do nothing.
void Insert(BehaviourList& list, Behaviour* b, int& index) {
    if (index >= 0) return;
    index = static_cast<int>(list.items.size());
    list.items.push_back(b);
}

void Remove(BehaviourList& list, int& index) {
    if (index < 0) return;
    // Nothing shifts, so a loop running over the list neither skips nor repeats an entry.
    list.items[index] = nullptr;
    index = -1;
    ++list.holes;
}

// Squeezes out the holes and renumbers: [A, null, C] becomes [A, C] and C's index goes from 2 to
// 1. Does nothing while the list is being iterated.
void Compact(BehaviourList& list, int Behaviour::*indexMember) {
    if (list.holes == 0 || list.iterating) return;
    size_t out = 0;
    for (Behaviour* b : list.items) {
        if (!b) continue;
        b->*indexMember = static_cast<int>(out);
        list.items[out++] = b;
    }
    list.items.resize(out);
    list.holes = 0;
}

void CompactObjects() {
    auto& w = W();
    // Waits for at least 64 holes that make up half the slots, so the cost is spread over many
    // removals: 100 holes in 150 slots are squeezed out, 100 in 500 are not.
    if (w.iteratingObjects || w.objectHoles < 64 || w.objectHoles * 2 < static_cast<int>(w.objects.size())) return;
    size_t out = 0;
    for (auto& go : w.objects) {
        if (!go) continue;
        // go refers to the slot itself, so the index is stored before the move empties it. The
        // relative order is kept, which IndexOrder depends on.
        go->internal_worldIndex = static_cast<int>(out);
        w.objects[out++] = std::move(go);
    }
    w.objects.resize(out);
    w.objectHoles = 0;
}

// Lists a parent before its children, which RefreshTree needs, and the shared pointers keep the
// tree alive through callbacks.
void CollectTree(GameObject* go, std::vector<std::shared_ptr<GameObject>>& out) {
    out.push_back(Share(go));
    for (Transform* child : go->transform()->children()) CollectTree(child->gameObject(), out);
}

template <class F>
void ForEachBehaviour(const std::vector<std::shared_ptr<GameObject>>& tree, F&& f) {
    // The behaviours are collected before the first call because f may add or remove components,
    // which would invalidate the loops above. Behaviours added meanwhile are not visited.
    std::vector<std::shared_ptr<Behaviour>> list;
    for (auto& go : tree)
        for (auto& c : go->components())
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) list.push_back(std::static_pointer_cast<Behaviour>(c));
    for (auto& b : list) f(b.get());
}

// The order of the remaining components does not change, so a sorted bucket stays sorted, but each
// must learn its new slot.
void Compact(TypeBucket& bucket) {
    auto& items = bucket.items;
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    bucket.holes = 0;
    for (size_t k = 0; k < items.size(); ++k) items[k]->internal_SetIndexSlot(static_cast<int>(k));
}

// Object creation order, then component order.
struct IndexOrder {
    // Both components need an owner in the world. The object's slot stands for its age: a
    // component in slot 3 comes before one in slot 5, whatever their sequence numbers.
    bool operator()(const Component* a, const Component* b) const {
        int ao = a->gameObject()->internal_worldIndex, bo = b->gameObject()->internal_worldIndex;
        return ao != bo ? ao < bo : a->internal_indexSeq() < b->internal_indexSeq();
    }
};

}  // namespace

// ---- objects

void World::Add(const std::shared_ptr<GameObject>& go) {
    auto& w = W();
    // The index must equal the slot filled below. IndexComponent ignores objects whose index is
    // negative.
    go->internal_worldIndex = static_cast<int>(w.objects.size());
    go->internal_SetScene(activeScene_);
    w.objects.push_back(go);
}

void World::ForEachObject(const std::function<void(GameObject*)>& f) {
    auto& w = W();
    ++w.iteratingObjects;
    // Fixed up front, so objects created by f are not visited in this pass. Access by index
    // survives the vector growing.
    size_t n = w.objects.size();
    try {
        for (size_t i = 0; i < n; ++i) {
            GameObject* go = w.objects[i].get();
            if (go && !go->IsDestroyed() && !go->internal_Destroying()) f(go);
        }
    } catch (...) {
        // Without this the count would stay raised and block compaction from then on.
        --w.iteratingObjects;
        throw;
    }
    --w.iteratingObjects;
    CompactObjects();
}

std::vector<GameObject*> World::Objects() {
    std::vector<GameObject*> out;
    ForEachObject([&](GameObject* go) { out.push_back(go); });
    return out;
}

std::vector<GameObject*> World::RootObjects(int scene) {
    std::vector<GameObject*> out;
    ForEachObject([&](GameObject* go) {
        if (!go->transform()->parent() && go->scene() == scene) out.push_back(go);
    });
    return out;
}

int World::ObjectCount() {
    auto& w = W();
    // An object under destruction still counts until its slot is emptied.
    return static_cast<int>(w.objects.size()) - w.objectHoles;
}

// ---- components by type

void World::IndexComponent(Component* c) {
    GameObject* go = c->gameObject();
    // Templates, objects outside the world and components already indexed are left alone, so
    // repeated calls are harmless.
    if (!go || go->isAsset() || go->internal_worldIndex < 0 || c->indexBucket_ >= 0) return;
    auto& index = Index();
    // The number offered is the one a new bucket would get; it is used only if the type was not
    // there yet, and the next line then creates that bucket.
    auto [it, added] = index.byType.emplace(std::type_index(typeid(*c)), static_cast<int>(index.buckets.size()));
    if (added) index.buckets.emplace_back();
    TypeBucket& bucket = index.buckets[it->second];
    c->indexSeq_ = ++index.nextSeq;
    // A hole at the end leaves nothing to compare with, so the bucket is marked unsorted to be
    // sure.
    if (!bucket.items.empty() && (!bucket.items.back() || IndexOrder()(c, bucket.items.back()))) bucket.sorted = false;
    c->indexBucket_ = it->second;
    c->indexSlot_ = static_cast<int>(bucket.items.size());
    bucket.items.push_back(c);
}

void World::UnindexComponent(Component* c) {
    if (c->indexBucket_ < 0) return;
    TypeBucket& bucket = Index().buckets[c->indexBucket_];
    bucket.items[c->indexSlot_] = nullptr;
    ++bucket.holes;
    c->indexBucket_ = -1;
    c->indexSlot_ = -1;
    // Types that are never queried would otherwise collect holes without limit.
    if (bucket.holes >= 64 && bucket.holes * 2 >= static_cast<int>(bucket.items.size())) Compact(bucket);
}

std::vector<Component*> World::ComponentsOfType(TypeTest test, TypeQuery query) {
    std::vector<Component*> out;
    if (!test) return out;
    auto& index = Index();
    // Everything in a bucket has the same dynamic type, so the test runs on one component and its
    // answer holds for the whole bucket from then on.
    auto& answers = index.answers[test];
    // Buckets created since the last query with this test start as not known.
    answers.resize(index.buckets.size(), -1);
    int bucketsUsed = 0;
    for (size_t i = 0; i < index.buckets.size(); ++i) {
        TypeBucket& bucket = index.buckets[i];
        // Must come before the test and the sort, which both dereference the items.
        if (bucket.holes > 0) Compact(bucket);
        if (bucket.items.empty()) continue;
        if (answers[i] < 0) answers[i] = test(bucket.items.front()) ? 1 : 0;
        if (!answers[i]) continue;
        if (!bucket.sorted) {
            std::sort(bucket.items.begin(), bucket.items.end(), IndexOrder());
            for (size_t k = 0; k < bucket.items.size(); ++k) bucket.items[k]->internal_SetIndexSlot(static_cast<int>(k));
            bucket.sorted = true;
        }
        const size_t before = out.size();
        for (Component* c : bucket.items) {
            GameObject* go = c->gameObject();
            if (c->IsDestroyed() || go->IsDestroyed() || go->internal_Destroying()) continue;
            if (!query.includeInactive) {
                if (!go->activeInHierarchy()) continue;
                // enabledOnly counts only when inactive objects are excluded; with
                // includeInactive, disabled behaviours are returned too.
                if (query.enabledOnly)
                    if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->enabled()) continue;
            }
            out.push_back(c);
        }
        if (out.size() > before) ++bucketsUsed;
    }
    // Each bucket is already in order, so a final sort is needed only when several contributed.
    if (bucketsUsed > 1) std::sort(out.begin(), out.end(), IndexOrder());
    return out;
}

// ---- lifecycle

World::Batch::Batch() { ++batchDepth_; }

World::Batch::~Batch() {
    // Only the outermost batch delivers the postponed callbacks.
    if (--batchDepth_ > 0) return;
    auto& w = W();
    while (!w.batchPending.empty()) {
        // Moved out first, because callbacks can open batches of their own and add to the queue
        // during the loop.
        auto pending = std::move(w.batchPending);
        w.batchPending.clear();
        for (auto& b : pending) {
            // Refresh ignores a behaviour while this is set. Those later in the list keep theirs,
            // so an earlier callback cannot wake them ahead of their turn.
            b->pendingLifecycle_ = false;
            Refresh(b.get());
        }
    }
}

World::DeferFree::DeferFree() { ++deferFreeDepth_; }

World::DeferFree::~DeferFree() {
    if (--deferFreeDepth_ > 0) return;
    auto& w = W();
    while (!w.graveyard.empty()) {
        // The objects are released from a local list at the end of each pass, so destructors never
        // run while the shared vector is being cleared.
        auto dead = std::move(w.graveyard);
        w.graveyard.clear();
    }
}

// Outside a DeferFree this stores nothing, and the object lives only as long as its other owners
// keep it.
void World::KeepUntilSafe(std::shared_ptr<Object> obj) {
    if (deferFreeDepth_ > 0) W().graveyard.push_back(std::move(obj));
}

void World::OnComponentAdded(Behaviour* b) {
    if (b->gameObject() && b->gameObject()->isAsset()) return;
    if (batchDepth_ > 0) {
        b->pendingLifecycle_ = true;
        W().batchPending.push_back(Share(b));
        return;
    }
    Refresh(b);
}

// Safe to call at any time and repeatedly, since it acts only on differences. Awake comes the
// first time the object is active, even if the behaviour is disabled; OnEnable also needs the
// behaviour to be enabled.
void World::Refresh(Behaviour* b) {
    GameObject* go = b->gameObject();
    if (!go || b->IsDestroyed() || go->IsDestroyed() || b->pendingLifecycle_ || go->isAsset()) return;
    bool active = go->activeInHierarchy() && !go->internal_Destroying();
    if (active && !b->awoken_) {
        // Set before the call, so a Refresh triggered from inside Awake does not call it again.
        b->awoken_ = true;
        Invoke(b, "Awake", [&] { b->Awake(); });
        if (b->IsDestroyed() || !b->gameObject()) return;
        // Awake may have deactivated or destroyed the object, so the earlier value is stale.
        active = go->activeInHierarchy() && !go->internal_Destroying();
    }
    bool want = active && b->enabled_;
    if (want && !b->enabledState_) {
        b->enabledState_ = true;
        Invoke(b, "OnEnable", [&] { b->OnEnable(); });
        // OnEnable may have disabled or destroyed the behaviour again; scheduling it then would
        // leave it running.
        if (b->enabledState_ && !b->IsDestroyed()) Schedule(b);
    } else if (!want && b->enabledState_) {
        // Disabling just the behaviour leaves its routines running; they stop when the object
        // itself is inactive.
        Deactivate(b, !active);
    } else if (!active) {
        // Reached when there is no OnDisable to send, for example for a disabled behaviour that
        // still has routines on an object that became inactive.
        b->StopAllRoutines();
    }
}

void World::RefreshTree(GameObject* go) {
    Transform* parent = go->transform()->parent();
    bool parentActive = parent ? parent->gameObject()->activeInHierarchy() : true;
    std::vector<std::shared_ptr<GameObject>> tree;
    CollectTree(go, tree);
    // Flags first, so that callbacks see a consistent hierarchy.
    bool changed = false;
    for (auto& t : tree) {
        Transform* p = t->transform()->parent();
        // Parents come first in the list, so p already has its new flag.
        bool pa = t.get() == go ? parentActive : p->gameObject()->activeInHierarchy();
        bool v = pa && t->activeSelf();
        if (v != t->activeInHierarchy()) changed = true;
        t->internal_SetActiveInHierarchy(v);
    }
    // Activating a child under an inactive parent ends here: its effective state was false and
    // stays false.
    if (!changed) return;
    ForEachBehaviour(tree, [](Behaviour* b) { Refresh(b); });
}

void World::Schedule(Behaviour* b) {
    auto& w = W();
    if (!b->started_) {
        // Disabling and enabling again before Start must not queue the behaviour twice.
        if (!b->startQueued_) {
            b->startQueued_ = true;
            w.startQueue.push_back(Share(b));
        }
        return;
    }
    // Types that do not override the callback never enter the list, so they cost nothing per
    // frame.
    if (b->callbacks_ & kHasUpdate) Insert(w.updates, b, b->updateIndex_);
    if (b->callbacks_ & kHasLateUpdate) Insert(w.lates, b, b->lateIndex_);
}

// The start queue is left as it is; RunStarts drops entries that are no longer enabled.
void World::Unschedule(Behaviour* b) {
    auto& w = W();
    Remove(w.updates, b->updateIndex_);
    Remove(w.lates, b->lateIndex_);
}

void World::Deactivate(Behaviour* b, bool stopRoutines) {
    // Cleared before the callback, so a Refresh from inside OnDisable does not send it a second
    // time.
    b->enabledState_ = false;
    Unschedule(b);
    Invoke(b, "OnDisable", [&] { b->OnDisable(); });
    if (stopRoutines) b->StopAllRoutines();
}

// ---- frame phases

void World::RunStarts() {
    auto& w = W();
    // Behaviours enabled by a Start join a fresh queue and are started in this same call.
    while (!w.startQueue.empty()) {
        auto queue = std::move(w.startQueue);
        w.startQueue.clear();
        for (auto& sp : queue) {
            Behaviour* b = sp.get();
            // Cleared even if the entry is skipped below, so a behaviour disabled now can queue
            // again when it is next enabled.
            b->startQueued_ = false;
            if (b->IsDestroyed() || !b->enabledState_ || b->started_) continue;
            // Set before the call: a Start that throws is not repeated, and the updates begin all
            // the same.
            b->started_ = true;
            Invoke(b, "Start", [&] { b->Start(); });
            if (b->enabledState_ && !b->IsDestroyed()) Schedule(b);
        }
    }
}

namespace {
// Calls Callback on every behaviour of the list. Entries removed meanwhile are skipped; entries
// added meanwhile wait for the next frame.
template <void (Behaviour::*Callback)()>
void RunList(BehaviourList& list, int Behaviour::*indexMember, const char* name) {
    // The list holds raw pointers, so a behaviour that destroys itself in its callback must stay
    // in memory until the loop is done.
    World::DeferFree deferFree;
    Compact(list, indexMember);
    // Keeps a nested run of the same list from moving entries under this loop.
    ++list.iterating;
    const size_t n = list.items.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = list.items[i];
        if (b) Invoke(b, name, [b] { (b->*Callback)(); });
    }
    --list.iterating;
    Compact(list, indexMember);
}
}  // namespace

void World::RunUpdates() { RunList<&Behaviour::Update>(W().updates, &Behaviour::updateIndex_, "Update"); }

void World::RunLateUpdates() { RunList<&Behaviour::LateUpdate>(W().lates, &Behaviour::lateIndex_, "LateUpdate"); }

namespace {
template <class F>
void SendToActive(const char* callback, F&& f) {
    // The targets are fixed and held before the first call, so callbacks can change the world
    // freely. One disabled by an earlier callback is still called; one destroyed is not.
    std::vector<std::shared_ptr<Behaviour>> targets;
    auto isBehaviour = [](const Component* c) { return dynamic_cast<const Behaviour*>(c) != nullptr; };
    for (Component* c : World::ComponentsOfType(isBehaviour, World::TypeQuery{true, false}))
        if (auto* b = static_cast<Behaviour*>(c); b->isActiveAndEnabled()) targets.push_back(Share(b));
    for (auto& b : targets)
        if (!b->IsDestroyed()) Invoke(b.get(), callback, [&] { f(b.get()); });
}
}  // namespace

void World::SendApplicationPause(bool paused) {
    SendToActive("OnApplicationPause", [&](Behaviour* b) { b->OnApplicationPause(paused); });
}

void World::SendApplicationFocus(bool focused) {
    SendToActive("OnApplicationFocus", [&](Behaviour* b) { b->OnApplicationFocus(focused); });
}

void World::SendApplicationQuit() {
    SendToActive("OnApplicationQuit", [](Behaviour* b) { b->OnApplicationQuit(); });
}

void World::ProcessDestroys() {
    auto& w = W();
    // Destruction may schedule more (OnDestroy destroying others): loop until nothing is due.
    for (int round = 0; round < 64 && !w.destroys.empty(); ++round) {
        // Moved out because destruction can schedule more entries while this list is walked.
        auto list = std::move(w.destroys);
        w.destroys.clear();
        std::vector<PendingDestroy> keep;
        bool any = false;
        const double now = Time::timeAsDouble();
        for (auto& e : list) {
            if (e.obj->IsDestroyed()) continue;
            if (e.due <= now) {
                any = true;
                DestroyNow(e.obj.get());
            } else {
                keep.push_back(std::move(e));
            }
        }
        // Entries not due yet go back behind any scheduled during this round.
        for (auto& e : keep) w.destroys.push_back(std::move(e));
        // Without this, delayed entries alone would keep the loop going through all its rounds.
        if (!any) break;
    }
}

// ---- destruction

namespace {
// Templates are shared by everyone who instantiates them: destroying one would lose it for all.
bool RefuseAsset(Object* obj) {
    // A component is judged by the object that owns it; something without an owner is not refused.
    GameObject* go = dynamic_cast<GameObject*>(obj);
    if (!go)
        if (auto* c = dynamic_cast<Component*>(obj)) go = c->gameObject();
    if (!go || !go->isAsset()) return false;
    Log::Error("Destroying assets is not permitted to avoid data loss (template '" + go->name() + "')");
    return true;
}
}  // namespace

void World::ScheduleDestroy(Object* obj, float delay) {
    if (!obj || obj->IsDestroyed() || RefuseAsset(obj)) return;
    // A delay of 2 at time 10 is due at 12. A negative delay counts as zero, which makes it due at
    // the next ProcessDestroys.
    double due = Time::timeAsDouble() + (delay > 0 ? delay : 0);
    W().destroys.push_back({obj->shared_from_this(), due});
}

void World::DestroyNow(Object* obj) {
    if (!obj || obj->IsDestroyed() || RefuseAsset(obj)) return;
    // Destruction can drop the last other reference while the object's own method is still
    // running.
    auto keep = obj->shared_from_this();
    obj->DestroyNow();
}

void World::DestroyGameObject(GameObject* go) {
    // Callbacks that destroy the same object again end here.
    if (go->IsDestroyed() || go->destroying_) return;
    auto keep = Share(go);
    KeepUntilSafe(keep);
    std::vector<std::shared_ptr<GameObject>> tree;
    CollectTree(go, tree);
    // The whole tree is marked before any callback, so Refresh treats these objects as inactive
    // and queries leave them out.
    for (auto& t : tree) t->destroying_ = true;
    // Every OnDisable in the tree comes before the first OnDestroy.
    ForEachBehaviour(tree, [](Behaviour* b) {
        if (b->enabledState_) Deactivate(b, true);
    });
    ForEachBehaviour(tree, [](Behaviour* b) {
        // A behaviour that never had Awake gets no OnDestroy either.
        if (b->awoken_ && !b->IsDestroyed()) Invoke(b, "OnDestroy", [&] { b->OnDestroy(); });
        b->StopAllRoutines();
    });
    // Children attached by the callbacks go too.
    for (auto* child : std::vector<Transform*>(go->transform()->children()))
        if (!child->gameObject()->destroying_) DestroyGameObject(child->gameObject());
    // Collected again because the callbacks may have changed the hierarchy.
    tree.clear();
    CollectTree(go, tree);
    // Must come before internal_Orphan, which forgets the parent without telling it; the parent
    // would keep a pointer to the dead child.
    go->transform()->internal_Detach();
    auto& w = W();
    for (auto& t : tree) {
        for (auto& c : t->components()) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
                Unschedule(b);
                b->StopAllRoutines();
            }
            UnindexComponent(c.get());
            c->internal_MarkDestroyed();
        }
        t->transform()->internal_Orphan();
        t->internal_MarkDestroyed();
        if (t->internal_worldIndex >= 0) {
            // The slot is emptied, not erased, so other objects keep their indices; tree still
            // holds this one.
            w.objects[t->internal_worldIndex].reset();
            t->internal_worldIndex = -1;
            ++w.objectHoles;
        }
    }
    CompactObjects();
}

void World::DestroyComponent(Component* c) {
    if (c->IsDestroyed()) return;
    GameObject* go = c->gameObject();
    if (go && c == go->transform()) {
        Log::Error("Can't destroy Transform component of '" + go->name() +
                   "'. If you want to destroy the game object, please call 'Destroy' on the game object instead.");
        return;
    }
    auto keep = c->shared_from_this();
    // Under a DeferFree the component stays in memory after this returns, since the caller may be
    // one of its own callbacks.
    KeepUntilSafe(keep);
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->enabledState_) Deactivate(b, true);
        if (b->awoken_) Invoke(b, "OnDestroy", [&] { b->OnDestroy(); });
        // Repeated after Deactivate because the callbacks may have enabled the behaviour again.
        Unschedule(b);
        b->StopAllRoutines();
    }
    // Done while the owner is still set, because sorting the index reads the owner of each
    // component in it.
    UnindexComponent(c);
    c->internal_MarkDestroyed();
    if (go) {
        auto& comps = go->components_;
        for (auto it = comps.begin(); it != comps.end(); ++it) {
            if (it->get() == c) {
                // keep still holds the component, so c can be used after this.
                comps.erase(it);
                break;
            }
        }
    }
    c->gameObject_ = nullptr;
}

void World::Clear() {
    auto& w = W();
    std::vector<std::shared_ptr<GameObject>> roots;
    // The roots are copied first because destroying them empties slots and can compact the vector.
    for (auto& go : w.objects)
        if (go && !go->transform()->parent()) roots.push_back(go);
    for (auto& go : roots) DestroyGameObject(go.get());
    // Cleared after the destruction, so whatever its callbacks queued is dropped too.
    w.destroys.clear();
    w.startQueue.clear();
    w.batchPending.clear();
    Routines::Clear();
    w.objects.clear();
    w.objectHoles = 0;
    w.updates = {};
    w.lates = {};
    activeScene_ = 0;
}

int World::updateListSize() {
    auto& list = W().updates;
    return static_cast<int>(list.items.size()) - list.holes;
}

std::vector<Component*> FindObjectsOfType(const TypeInfo* type, bool includeInactive) {
    if (!type) return {};
    // Disabled behaviours are left out by default but returned when includeInactive is set, as
    // ComponentsOfType then ignores the second flag.
    return World::ComponentsOfType(type->isInstance, World::TypeQuery{includeInactive, true});
}

}  // namespace engine
