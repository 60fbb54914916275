/*
 * Turns per-frame input into calls on scene components. EventSystem::Process runs the
 * before-raycast hook, then the selected object's keys, then touches or, with no touches, the
 * mouse. Each active pointer is raycast through the enabled raycasters, and the front result feeds
 * the press, release, hover and drag steps, which keep their state in a PointerEventData that
 * lives from frame to frame. Those steps deliver through ExecuteEvents, which picks handlers by a
 * cached bit mask per component type and tolerates handlers that destroy or disable things.
 * Raycasters and event systems enter shared lists in OnEnable and leave them in OnDisable, and the
 * last enabled system is the one that runs.
 */
#include "engine/events/event_system.h"
#include "engine/events/physics_raycaster.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/app/application.h"
#include "engine/core/time.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/input/input.h"
#include "engine/log/log.h"

namespace engine {
namespace {

// Enabled raycasters in the order they were enabled, as non-owning pointers. A function-local
// static is built on first use, so nothing depends on the initialization order of globals.
std::vector<BaseRaycaster*>& Raycasters() {
    static std::vector<BaseRaycaster*> list;
    return list;
}
// Enabled event systems, not owned; the back of the list is the current one, so when it is
// disabled the one enabled before it takes over.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> list;
    return list;
}
// One hook for the whole process, shared by all event systems. It may be empty, so callers test it
// first.
std::function<void()>& BeforeRaycast() {
    static std::function<void()> fn;
    return fn;
}

// Seconds of unscaled time from one press to the next, not from release to press. Presses on the
// same object at 1.0 and 1.2 give clickCount 2; a further one at 1.6 is 0.4 later and starts again
// at 1.
constexpr float kDoubleClickTime = 0.3f;

template <class H>
bool Is(Component* c) {
    return dynamic_cast<H*>(c) != nullptr;
}

// The event kinds use bits 0 to 16, so the top bit is free for the behaviour flag. A new kind must
// keep its value below 31 or it would collide with this bit.
constexpr uint32_t kBehaviourBit = 1u << 31;

// The handler kinds a component type implements (bit per EventKind, plus whether it is a
// behaviour), found once per dynamic type: routing then costs no casts.
uint32_t ComputeMask(Component* c) {
    // Each kind's enum value is its bit position: PointerClick is 4, so a click handler sets 1 <<
    // 4 = 16. A handler interface left out of this list would never receive events, because
    // routing looks only at the mask.
    uint32_t m = 0;
    auto set = [&](EventKind k, bool on) {
        if (on) m |= 1u << static_cast<int>(k);
    };
    set(EventKind::PointerEnter, Is<IPointerEnterHandler>(c));
    set(EventKind::PointerExit, Is<IPointerExitHandler>(c));
    set(EventKind::PointerDown, Is<IPointerDownHandler>(c));
    set(EventKind::PointerUp, Is<IPointerUpHandler>(c));
    set(EventKind::PointerClick, Is<IPointerClickHandler>(c));
    set(EventKind::InitializePotentialDrag, Is<IInitializePotentialDragHandler>(c));
    set(EventKind::BeginDrag, Is<IBeginDragHandler>(c));
    set(EventKind::Drag, Is<IDragHandler>(c));
    set(EventKind::EndDrag, Is<IEndDragHandler>(c));
    set(EventKind::Drop, Is<IDropHandler>(c));
    set(EventKind::Scroll, Is<IScrollHandler>(c));
    set(EventKind::UpdateSelected, Is<IUpdateSelectedHandler>(c));
    set(EventKind::Select, Is<ISelectHandler>(c));
    set(EventKind::Deselect, Is<IDeselectHandler>(c));
    set(EventKind::Move, Is<IMoveHandler>(c));
    set(EventKind::Submit, Is<ISubmitHandler>(c));
    set(EventKind::Cancel, Is<ICancelHandler>(c));
    if (dynamic_cast<Behaviour*>(c)) m |= kBehaviourBit;
    return m;
}

// Returns the cached mask for c's dynamic type, computing it on the first sight of that type. c
// must not be null, since typeid dereferences it. The mask describes the type only; whether this
// instance is enabled is checked in Usable.
uint32_t MaskOf(Component* c) {
    // A small cache keyed by the dynamic type (its type_info's address); most screens use few types.
    struct Slot {
        const std::type_info* type;
        uint32_t mask;
    };
    static std::vector<Slot> cache;
    const std::type_info* t = &typeid(*c);
    for (const Slot& s : cache)
        if (s.type == t) return s.mask;
    const uint32_t m = ComputeMask(c);
    cache.push_back({t, m});
    return m;
}

bool Matches(Component* c, EventKind kind) { return (MaskOf(c) & (1u << static_cast<int>(kind))) != 0; }

// Whether c may receive an event right now: alive, on an active object and, if it is a behaviour,
// enabled. Components that are not behaviours have no enabled state here and pass on the object's
// state alone.
bool Usable(Component* c) {
    if (!IsAlive(c) || !c->gameObject() || !c->gameObject()->activeInHierarchy()) return false;
    // The mask bit came from a successful dynamic_cast on the same type, which is what makes this
    // static_cast valid.
    if (MaskOf(c) & kBehaviourBit) return static_cast<Behaviour*>(c)->isActiveAndEnabled();
    return true;
}

// Invokes the one interface method that belongs to kind. The casts are not checked, so the caller
// must have confirmed with Matches that c implements the interface. They have to be dynamic
// because the handler interfaces are unrelated to Component. A pointer kind sent with data that is
// not a PointerEventData, or Move without AxisEventData, is dropped silently.
void Call(Component* c, BaseEventData& data, EventKind kind) {
    PointerEventData* p = data.asPointer();
    switch (kind) {
        case EventKind::PointerEnter: if (p) dynamic_cast<IPointerEnterHandler*>(c)->OnPointerEnter(*p); break;
        case EventKind::PointerExit: if (p) dynamic_cast<IPointerExitHandler*>(c)->OnPointerExit(*p); break;
        case EventKind::PointerDown: if (p) dynamic_cast<IPointerDownHandler*>(c)->OnPointerDown(*p); break;
        case EventKind::PointerUp: if (p) dynamic_cast<IPointerUpHandler*>(c)->OnPointerUp(*p); break;
        case EventKind::PointerClick: if (p) dynamic_cast<IPointerClickHandler*>(c)->OnPointerClick(*p); break;
        case EventKind::InitializePotentialDrag:
            if (p) dynamic_cast<IInitializePotentialDragHandler*>(c)->OnInitializePotentialDrag(*p);
            break;
        case EventKind::BeginDrag: if (p) dynamic_cast<IBeginDragHandler*>(c)->OnBeginDrag(*p); break;
        case EventKind::Drag: if (p) dynamic_cast<IDragHandler*>(c)->OnDrag(*p); break;
        case EventKind::EndDrag: if (p) dynamic_cast<IEndDragHandler*>(c)->OnEndDrag(*p); break;
        case EventKind::Drop: if (p) dynamic_cast<IDropHandler*>(c)->OnDrop(*p); break;
        case EventKind::Scroll: if (p) dynamic_cast<IScrollHandler*>(c)->OnScroll(*p); break;
        case EventKind::UpdateSelected: dynamic_cast<IUpdateSelectedHandler*>(c)->OnUpdateSelected(data); break;
        case EventKind::Select: dynamic_cast<ISelectHandler*>(c)->OnSelect(data); break;
        case EventKind::Deselect: dynamic_cast<IDeselectHandler*>(c)->OnDeselect(data); break;
        case EventKind::Move:
            if (auto* a = dynamic_cast<AxisEventData*>(&data)) dynamic_cast<IMoveHandler*>(c)->OnMove(*a);
            break;
        case EventKind::Submit: dynamic_cast<ISubmitHandler*>(c)->OnSubmit(data); break;
        case EventKind::Cancel: dynamic_cast<ICancelHandler*>(c)->OnCancel(data); break;
    }
}

}  // namespace

GameObject* BaseEventData::selectedObject() const {
    return eventSystem ? eventSystem->currentSelectedGameObject() : nullptr;
}

// Moves the old press into lastPress_ only when there was one. Press A then release (null) leaves
// lastPress_ = A, and a following press on B keeps A there until B is released or replaced.
// Double-click detection relies on this.
void PointerEventData::SetPointerPress(GameObject* g) {
    std::shared_ptr<GameObject> next = Share(g);
    if (next == pointerPress_) return;
    if (pointerPress_) lastPress_ = pointerPress_;
    pointerPress_ = std::move(next);
}

const char* EventKindName(EventKind kind) {
    // Indexed by the enum value, so the order must match EventKind exactly, and a new kind needs
    // an entry at the same place.
    static const char* kNames[] = {"pointerEnter", "pointerExit",  "pointerDown",    "pointerUp",
                                   "pointerClick", "initializePotentialDrag", "beginDrag", "drag",
                                   "endDrag",      "drop",         "scroll",         "updateSelected",
                                   "select",       "deselect",     "move",           "submit",
                                   "cancel"};
    return kNames[static_cast<int>(kind)];
}

// ---- ExecuteEvents

std::vector<std::shared_ptr<Component>> ExecuteEvents::Handlers(GameObject* go, EventKind kind) {
    std::vector<std::shared_ptr<Component>> out;
    if (!IsAlive(go) || !go->activeInHierarchy()) return out;
    for (const auto& c : go->components())
        if (Matches(c.get(), kind) && Usable(c.get())) out.push_back(c);
    return out;
}

// The same test as Handlers, but it stops at the first match and builds no list, which suits the
// upward walk in GetEventHandler.
bool ExecuteEvents::CanHandle(GameObject* go, EventKind kind) {
    if (!IsAlive(go) || !go->activeInHierarchy()) return false;
    for (const auto& c : go->components())
        if (Matches(c.get(), kind) && Usable(c.get())) return true;
    return false;
}

// Works in two passes: first it collects the usable handlers, then it calls them. Handlers may
// therefore add or remove components on go without disturbing the iteration, and may call Execute
// again, because all the storage is local.
bool ExecuteEvents::Execute(GameObject* go, BaseEventData& data, EventKind kind) {
    if (!IsAlive(go) || !go->activeInHierarchy()) return false;
    // The handlers are held (a handler may destroy its object); a few fit without an allocation.
    constexpr size_t kInline = 8;
    std::shared_ptr<Component> inlineHeld[kInline];
    std::vector<std::shared_ptr<Component>> more;
    size_t count = 0;
    for (const auto& c : go->components()) {
        if (!Matches(c.get(), kind) || !Usable(c.get())) continue;
        if (count < kInline) inlineHeld[count] = c;
        else more.push_back(c);
        ++count;
    }
    // Keeps go itself valid through the loop; the error message below reads its name even if the
    // handler that threw had destroyed it.
    auto hold = count ? Share(go) : nullptr;
    for (size_t i = 0; i < count; ++i) {
        // The first eight handlers sit in the inline array and the rest in the vector: i = 8 reads
        // more[0].
        Component* h = i < kInline ? inlineHeld[i].get() : more[i - kInline].get();
        // Checked again because an earlier handler in this same dispatch may have disabled or
        // destroyed this one.
        if (!Usable(h)) continue;
        // One handler's standard exception is logged and the remaining handlers still run.
        try {
            Call(h, data, kind);
        } catch (const std::exception& e) {
            Log::Exception(std::string(EventKindName(kind)) + " on '" + go->name() + "': " + e.what());
        }
    }
    // True means that handlers were found, even if they threw or were skipped in the second pass.
    return count != 0;
}

// Walks from root to the top of the hierarchy and returns the first object with a usable handler,
// or null. An object whose only handler is disabled is passed over, so the event can reach an
// ancestor instead. A null or dead root gives null.
GameObject* ExecuteEvents::GetEventHandler(GameObject* root, EventKind kind) {
    for (Transform* t = IsAlive(root) ? root->transform() : nullptr; t; t = t->parent())
        if (CanHandle(t->gameObject(), kind)) return t->gameObject();
    return nullptr;
}

// The event goes to one object only and does not bubble further, whatever its handlers do. The
// object is returned because it could handle the kind, so the caller can record it as the owner of
// a press.
GameObject* ExecuteEvents::ExecuteHierarchy(GameObject* root, BaseEventData& data, EventKind kind) {
    GameObject* target = GetEventHandler(root, kind);
    if (!target) return nullptr;
    auto hold = Share(target);
    Execute(target, data, kind);
    return target;
}

// ---- raycasters

void BaseRaycaster::OnEnable() { Raycasters().push_back(this); }
void BaseRaycaster::OnDisable() {
    auto& l = Raycasters();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}
const std::vector<BaseRaycaster*>& BaseRaycaster::All() { return Raycasters(); }

// ---- EventSystem

EventSystem* EventSystem::current() { return Systems().empty() ? nullptr : Systems().back(); }

void EventSystem::SetBeforeRaycast(std::function<void()> fn) { BeforeRaycast() = std::move(fn); }

void EventSystem::Awake() {}
void EventSystem::OnEnable() { Systems().push_back(this); }
void EventSystem::OnDisable() {
    auto& l = Systems();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}
void EventSystem::Start() {
    if (firstSelectedGameObject && IsAlive(firstSelectedGameObject)) SetSelectedGameObject(firstSelectedGameObject);
}
// With several systems enabled, only the current one reads input; otherwise each key or click
// would be handled once per system.
void EventSystem::Update() {
    if (current() != this) return;
    Process();
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
    BaseEventData data(this);
    SetSelectedGameObject(go, data);
}

// Sends Deselect while the old object is still the current one, then switches, then sends Select
// with the new one in place. A null go just clears the selection, and choosing the object already
// selected sends nothing.
void EventSystem::SetSelectedGameObject(GameObject* go, BaseEventData& data) {
    // Deselect and Select handlers run inside this method. A selection change requested from one
    // of them is logged and ignored, which prevents endless recursion and a half-finished switch.
    if (selecting_) {
        Log::Error("Attempting to select " + (go ? go->name() : std::string("null")) + " while already selecting an object.");
        return;
    }
    if (go == currentSelectedGameObject()) return;
    selecting_ = true;
    if (GameObject* old = currentSelectedGameObject()) ExecuteEvents::Execute(old, data, EventKind::Deselect);
    selected_ = Share(go);
    if (go) ExecuteEvents::Execute(go, data, EventKind::Select);
    selecting_ = false;
}

// Strict ordering for std::sort, true when a is in front of b. Results from different raycasters
// are first compared by raycaster: overlay before camera, then higher camera depth, sort priority
// and render priority, a missing module counting as zero. Ties, and results of one raycaster, go
// on to layer, order and depth, where higher wins, then distance, where nearer wins. In one
// canvas, depth 7 comes before depth 3; with all else equal, distance 2 comes before 5.
bool EventSystem::RaycastComparer(const RaycastResult& a, const RaycastResult& b) {
    if (a.module != b.module) {
        const bool ao = a.module && a.module->overlay(), bo = b.module && b.module->overlay();
        if (ao != bo) return ao;
        const float ad = a.module ? a.module->eventCameraDepth() : 0, bd = b.module ? b.module->eventCameraDepth() : 0;
        if (ad != bd) return ad > bd;
        const int as = a.module ? a.module->sortOrderPriority() : 0, bs = b.module ? b.module->sortOrderPriority() : 0;
        if (as != bs) return as > bs;
        const int ar = a.module ? a.module->renderOrderPriority() : 0, br = b.module ? b.module->renderOrderPriority() : 0;
        if (ar != br) return ar > br;
    }
    if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.index < b.index;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& out) {
    out.clear();
    // A raycaster may disable others while it runs: iterate a copy.
    raycasterScratch_.assign(Raycasters().begin(), Raycasters().end());
    for (BaseRaycaster* r : raycasterScratch_) {
        // Tested at the moment of use, since a raycaster earlier in the copy may have switched
        // this one off.
        if (!IsAlive(r) || !r->isActiveAndEnabled()) continue;
        r->Raycast(data, out);
    }
    // The comparer ends on the result index, so the order is total and std::sort needs no buffer.
    if (out.size() > 1) std::sort(out.begin(), out.end(), &EventSystem::RaycastComparer);
}

// Answers from the state stored when the pointer was last processed and casts nothing anew. It is
// false for an untracked id, such as a finger that has lifted.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    for (const auto& p : pointers_)
        if (p->pointerId == pointerId) return IsAlive(p->pointerCurrentRaycast.gameObject) && p->pointerEnter();
    return false;
}

PointerEventData* EventSystem::GetPointerData(int pointerId) {
    for (auto& p : pointers_)
        if (p->pointerId == pointerId) return p.get();
    return nullptr;
}

// Finds the pointer's data or creates it, and tells the caller which, because a new pointer has no
// previous position to measure a delta from. The entries are held by unique_ptr, so the returned
// reference stays valid when pointers_ grows.
PointerEventData& EventSystem::Pointer(int id, bool* created) {
    *created = false;
    if (PointerEventData* p = GetPointerData(id)) return *p;
    *created = true;
    pointers_.push_back(std::make_unique<PointerEventData>(this));
    PointerEventData& p = *pointers_.back();
    p.pointerId = id;
    for (auto it = clicks_.begin(); it != clicks_.end(); ++it)
        if (it->pointerId == id) {
            // Setting the press and then clearing it pushes the remembered object into lastPress,
            // the only way to fill that field. With clickTime and clickCount restored, a second
            // tap continues the count of the first.
            p.SetPointerPress(it->lastPress.get());
            p.SetPointerPress(nullptr);
            p.clickTime = it->clickTime;
            p.clickCount = it->clickCount;
            // The memory now lives in the pointer, so its entry goes. Erasing invalidates the
            // iterator, hence the break right after.
            clicks_.erase(it);
            break;
        }
    return p;
}

void EventSystem::Raycast(PointerEventData& data) {
    RaycastAll(data, scratch_);
    // No hit stores an empty result, so an object from an earlier frame cannot linger as the one
    // under the pointer.
    data.pointerCurrentRaycast = scratch_.empty() ? RaycastResult{} : scratch_.front();
}

namespace {
// Limits a position to real pixels: on a screen 1920 wide, x = 2500 becomes 1919. NaN and infinity
// become 0. Treating the size as at least 1 keeps the upper bound from falling below 0, which
// std::clamp does not allow.
glm::vec2 ClampToScreen(glm::vec2 p) {
    const float w = float(std::max(1, Screen::width())), h = float(std::max(1, Screen::height()));
    if (!std::isfinite(p.x)) p.x = 0;
    if (!std::isfinite(p.y)) p.y = 0;
    return {std::clamp(p.x, 0.0f, w - 1), std::clamp(p.y, 0.0f, h - 1)};
}
}  // namespace

void EventSystem::Process() {
    // Runs before any raycast of this frame, so hit tests see what the hook has updated.
    if (auto& fn = BeforeRaycast()) fn();
    // The selected object first (keys for input fields), then the pointers.
    ProcessSelected();
    const auto& touches = Input::touches();
    std::vector<int> seen;
    if (!touches.empty()) {
        for (const Touch& t : touches) {
            bool created = false;
            PointerEventData& data = Pointer(t.fingerId, &created);
            const glm::vec2 pos = ClampToScreen(t.position);
            // A new finger gets no delta, as the difference to an unset or old position would look
            // like a jump and could start a drag.
            data.delta = created || t.phase == TouchPhase::Began ? glm::vec2(0.0f) : pos - data.position;
            data.position = pos;
            data.button = InputButton::Left;
            seen.push_back(t.fingerId);
            const bool pressed = t.phase == TouchPhase::Began;
            const bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
            if (pressed) data.delta = {0, 0};
            Raycast(data);
            ProcessPointer(data, pressed, released);
            if (released) {
                // Keeps at most one memory per finger id. It is saved after ProcessPointer, whose
                // release step has just moved the press into lastPress.
                clicks_.erase(std::remove_if(clicks_.begin(), clicks_.end(),
                                             [&](const ClickMemory& m) { return m.pointerId == data.pointerId; }),
                              clicks_.end());
                clicks_.push_back({data.pointerId, Share(data.lastPress()), data.clickTime, data.clickCount});
                // The finger is gone: forget its pointer (its object references go with it).
                pointers_.erase(std::remove_if(pointers_.begin(), pointers_.end(),
                                               [&](const auto& p) { return p.get() == &data; }),
                                pointers_.end());
            }
        }
        // Follows the mouse during touch frames too, so that a position change in that time does
        // not count as mouse movement once the touches end.
        lastMouse_ = Input::mousePosition();
        return;
    }
    const glm::vec2 mouse = ClampToScreen(Input::mousePosition());
    bool active = mouse != lastMouse_;
    for (int b = 0; b < 3; ++b)
        active = active || Input::GetMouseButton(b) || Input::GetMouseButtonDown(b) || Input::GetMouseButtonUp(b);
    const glm::vec2 wheel = Input::mouseScrollDelta();
    active = active || wheel != glm::vec2(0.0f);
    lastMouse_ = Input::mousePosition();
    // An inactive mouse frame ends without a raycast, and hover and the current raycast keep their
    // last values.
    if (!active) return;
    // One raycast for the left button; the other buttons share it.
    bool created = false;
    PointerEventData& left = Pointer(-1, &created);
    left.delta = created ? glm::vec2(0.0f) : mouse - left.position;
    left.position = mouse;
    Raycast(left);
    for (int b = 0; b < 3; ++b) {
        // Buttons 0, 1 and 2 map to pointer ids -1, -2 and -3, each with its own press, drag and
        // click state. The negative ids tell them apart from fingers.
        PointerEventData& data = b == 0 ? left : Pointer(-1 - b, &created);
        if (b > 0) {
            data.delta = left.delta;
            data.position = mouse;
            data.pointerCurrentRaycast = left.pointerCurrentRaycast;
        }
        data.button = static_cast<InputButton>(b);
        const bool pressed = Input::GetMouseButtonDown(b);
        const bool released = Input::GetMouseButtonUp(b);
        if (b == 0) {
            ProcessPointer(data, pressed, released);
            if (wheel != glm::vec2(0.0f) && IsAlive(data.pointerCurrentRaycast.gameObject)) {
                // The wheel goes to the nearest scroll handler above the object under the mouse.
                data.scrollDelta = wheel;
                ExecuteEvents::ExecuteHierarchy(data.pointerCurrentRaycast.gameObject, data, EventKind::Scroll);
                // Cleared after the dispatch so that later events of this pointer do not carry an
                // old wheel movement.
                data.scrollDelta = glm::vec2(0.0f);
            }
        } else {
            // Right and middle have press, release and drag but no hover handling: enter and exit
            // belong to the left pointer, and hover mode 0 leaves them alone.
            GameObject* over = data.pointerCurrentRaycast.gameObject;
            if (pressed) ProcessPress(data, over);
            if (released) ProcessRelease(data, over, 0);
            ProcessDrag(data);
        }
    }
}

void EventSystem::ProcessPointer(PointerEventData& data, bool pressed, bool released) {
    GameObject* over = data.pointerCurrentRaycast.gameObject;
    // Press and release can both fall in one frame, and a handler of the first may destroy the
    // object that the second still needs.
    auto holdOver = Share(over);
    if (pressed) ProcessPress(data, over);
    if (released) {
        // A lifted finger hovers over nothing, so touches exit everything, while the mouse stays
        // on screen and follows the object under it. Move and drag are skipped in a release frame.
        ProcessRelease(data, over, data.pointerId >= 0 ? 1 : 2);
        return;
    }
    ProcessMove(data, over);
    ProcessDrag(data);
}

// Starts a press by resetting the click and drag state, then finds up to two owners: the object
// that takes the press and the one that would take a drag. They can differ, for example a button
// inside a scrolling panel.
void EventSystem::ProcessPress(PointerEventData& data, GameObject* over) {
    data.eligibleForClick = true;
    // With a zero delta, the ProcessDrag that follows in the same frame does nothing.
    data.delta = {0, 0};
    data.dragging = false;
    // Reset before InitializePotentialDrag is sent, so a handler of that event can turn the
    // threshold off for this press.
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    // A press elsewhere deselects.
    if (GameObject* sel = currentSelectedGameObject()) {
        // The walk starts at the pressed object, so pressing a child of the selected object finds
        // the selected one again and keeps the selection, provided no nearer object handles
        // Select.
        if (ExecuteEvents::GetEventHandler(over, EventKind::Select) != sel) SetSelectedGameObject(nullptr, data);
    }
    // A finger has no hover before it lands; this sends enter ahead of pointer down.
    if (data.button == InputButton::Left && data.pointerEnter() != over) HandleEnterExit(data, over);
    GameObject* pressed = ExecuteEvents::ExecuteHierarchy(over, data, EventKind::PointerDown);
    if (!pressed) pressed = ExecuteEvents::GetEventHandler(over, EventKind::PointerClick);
    const float now = Time::unscaledTime();
    // Must run before SetPointerPress and the clickTime update, as it compares with the values of
    // the previous press.
    if (pressed && pressed == data.lastPress() && now - data.clickTime < kDoubleClickTime) ++data.clickCount;
    else data.clickCount = 1;
    data.clickTime = now;
    data.SetPointerPress(pressed);
    data.SetRawPointerPress(over);
    GameObject* drag = ExecuteEvents::GetEventHandler(over, EventKind::Drag);
    data.SetPointerDrag(drag);
    if (drag) ExecuteEvents::Execute(drag, data, EventKind::InitializePotentialDrag);
}

// Ends a press in a fixed order: pointer up, then click or drop, then end drag, then hover. Drop
// comes before end drag, so its handlers still find the dragged object in pointerDrag.
void EventSystem::ProcessRelease(PointerEventData& data, GameObject* over, int hover) {
    if (GameObject* press = data.pointerPress()) ExecuteEvents::Execute(press, data, EventKind::PointerUp);
    GameObject* clickHandler = ExecuteEvents::GetEventHandler(over, EventKind::PointerClick);
    // Read again because the pointer-up handler may have destroyed the object; pointerPress() then
    // gives null and no click is sent.
    GameObject* press = data.pointerPress();
    if (press && press == clickHandler && data.eligibleForClick) {
        ExecuteEvents::Execute(press, data, EventKind::PointerClick);
    } else if (data.pointerDrag() && data.dragging) {
        ExecuteEvents::ExecuteHierarchy(over, data, EventKind::Drop);
    }
    data.eligibleForClick = false;
    // Clearing the press here also moves it into lastPress for the next double-click test.
    data.SetPointerPress(nullptr);
    data.SetRawPointerPress(nullptr);
    if (GameObject* drag = data.pointerDrag(); drag && data.dragging)
        ExecuteEvents::Execute(drag, data, EventKind::EndDrag);
    data.dragging = false;
    data.SetPointerDrag(nullptr);
    if (hover == 1) HandleEnterExit(data, nullptr);
    else if (hover == 2 && over != data.pointerEnter()) HandleEnterExit(data, over);
}

void EventSystem::ProcessMove(PointerEventData& data, GameObject* over) { HandleEnterExit(data, over); }

void EventSystem::ProcessDrag(PointerEventData& data) {
    GameObject* drag = data.pointerDrag();
    // A pointer that stands still sends no drag events, even in the middle of a drag.
    if (!drag || !data.IsPointerMoving()) return;
    if (!data.dragging) {
        const glm::vec2 d = data.position - data.pressPosition;
        const float t = float(pixelDragThreshold);
        // Compares squared lengths to avoid a square root, and reaching the threshold is enough.
        // With a threshold of 10, a move of (6, 8) gives 36 + 64 = 100 >= 100 and begins the drag.
        if (!data.useDragThreshold || d.x * d.x + d.y * d.y >= t * t) {
            ExecuteEvents::Execute(drag, data, EventKind::BeginDrag);
            data.dragging = true;
        }
    }
    if (!data.dragging) return;
    // The drag takes the press away from a different object: it gets pointer up and no click.
    if (GameObject* press = data.pointerPress(); press && press != data.pointerDrag()) {
        ExecuteEvents::Execute(press, data, EventKind::PointerUp);
        data.eligibleForClick = false;
        data.SetPointerPress(nullptr);
        data.SetRawPointerPress(nullptr);
    }
    // Fetched anew, since a begin-drag or pointer-up handler may have destroyed the dragged object
    // or changed the field.
    if (GameObject* d = data.pointerDrag()) ExecuteEvents::Execute(d, data, EventKind::Drag);
}

// Moves the hover from the last entered object to newEnter, where hovered lists the entered
// objects from the outermost to the nearest. From Panel/Button/Label to Panel/Icon, Label and
// Button exit in that order, Panel stays and Icon enters. A null newEnter exits everything.
void EventSystem::HandleEnterExit(PointerEventData& data, GameObject* newEnter) {
    // Also covers an entered object that was destroyed: pointerEnter() is then null, the survivors
    // in hovered get their exit, and below the whole path to the new object is entered afresh.
    if (!newEnter || !data.pointerEnter()) {
        for (GameObject* h : std::vector<GameObject*>(data.hovered))
            if (IsAlive(h)) ExecuteEvents::Execute(h, data, EventKind::PointerExit);
        data.hovered.clear();
        if (!newEnter) {
            data.SetPointerEnter(nullptr);
            return;
        }
    }
    // Still on the same object: no events, though this runs every frame the pointer is processed.
    if (data.pointerEnter() == newEnter) return;
    // The common ancestor keeps its hover; objects below it on the old path exit, on the new enter.
    Transform* common = nullptr;
    if (GameObject* old = data.pointerEnter()) {
        // The first ancestor of the old object, itself included, that also lies on the new path.
        // It stays null for separate hierarchies, and then both whole paths change.
        for (Transform* t = old->transform(); t && !common; t = t->parent())
            for (Transform* n = newEnter->transform(); n; n = n->parent())
                if (n == t) {
                    common = t;
                    break;
                }
        for (Transform* t = old->transform(); t && t != common; t = t->parent()) {
            GameObject* g = t->gameObject();
            ExecuteEvents::Execute(g, data, EventKind::PointerExit);
            data.hovered.erase(std::remove(data.hovered.begin(), data.hovered.end(), g), data.hovered.end());
        }
    }
    data.SetPointerEnter(newEnter);
    std::vector<GameObject*> entering;
    for (Transform* t = newEnter->transform(); t && t != common; t = t->parent()) entering.push_back(t->gameObject());
    // The path was gathered from the object upwards, so it is walked backwards: parents enter
    // before their children.
    for (auto it = entering.rbegin(); it != entering.rend(); ++it) {
        ExecuteEvents::Execute(*it, data, EventKind::PointerEnter);
        data.hovered.push_back(*it);
    }
}

namespace {
// The arrow pressed in this frame (the first of left, up, right, down).
MoveDirection ArrowDown() {
    if (Input::GetKeyDown(KeyCode::LeftArrow)) return MoveDirection::Left;
    if (Input::GetKeyDown(KeyCode::UpArrow)) return MoveDirection::Up;
    if (Input::GetKeyDown(KeyCode::RightArrow)) return MoveDirection::Right;
    if (Input::GetKeyDown(KeyCode::DownArrow)) return MoveDirection::Down;
    return MoveDirection::None;
}
}  // namespace

// Sends update-selected, then move, submit and cancel to the selected object. After
// update-selected and move the selection is read again, because a handler may have changed or
// destroyed it.
void EventSystem::ProcessSelected() {
    GameObject* sel = currentSelectedGameObject();
    const MoveDirection dir = sendNavigationEvents ? ArrowDown() : MoveDirection::None;
    if (!sel) {
        // Navigation with nothing selected starts at the first selected object.
        if (dir != MoveDirection::None && IsAlive(firstSelectedGameObject)) SetSelectedGameObject(firstSelectedGameObject);
        return;
    }
    BaseEventData data(this);
    ExecuteEvents::Execute(sel, data, EventKind::UpdateSelected);
    // A handler that calls Use() on update-selected, such as a text field taking the keys, stops
    // navigation, submit and cancel for this frame.
    if (data.used || !sendNavigationEvents) return;
    if (!IsAlive(sel = currentSelectedGameObject())) return;
    if (dir != MoveDirection::None) {
        // Indexed by MoveDirection in the order Left, Up, Right, Down, so Up = 1 gives (0, 1).
        // None = 4 would be out of range and is excluded by the test above.
        static constexpr glm::vec2 kVectors[] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
        AxisEventData move(this);
        move.moveDir = dir;
        move.moveVector = kVectors[int(dir)];
        ExecuteEvents::Execute(sel, move, EventKind::Move);
        if (!IsAlive(sel = currentSelectedGameObject())) return;
    }
    if (Input::GetKeyDown(KeyCode::Return)) ExecuteEvents::Execute(sel, data, EventKind::Submit);
    if (Input::GetKeyDown(KeyCode::Escape)) ExecuteEvents::Execute(sel, data, EventKind::Cancel);
}

// The registered fields are the same three settings that the copy constructor carries over.
// Pointers, selection and click memory are run-time state and stay out.
void RegisterEventComponents() {
    TypeRegistry::Register<BaseRaycaster>("BaseRaycaster");
    TypeRegistry::Register<EventSystem>("EventSystem")
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents)
        .Field("firstSelectedGameObject", &EventSystem::firstSelectedGameObject);
    RegisterPhysicsRaycasters();
}

}  // namespace engine
