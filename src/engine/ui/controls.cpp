/*
 * Implements the interactive UI controls: a common selectable base, button, toggle with its group,
 * slider, scrollbar, scroll view and text field. Pointer, navigation and submit events enter
 * through the On... handlers, which check the button and interactability and then call a setter.
 * The value setters share one path: check and limit the input, store it in the private value and
 * in its public mirror field, refresh the visuals, and call listeners last, so a listener sees
 * finished state. Enabled selectables sit in one static list that directional navigation searches.
 * The scroll view spreads its work over frames: drag handlers move the content, while LateUpdate
 * runs inertia, spring-back and scrollbar sync.
 */
#include "engine/ui/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/anim/animator.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "util/text/utf.h"

namespace engine {
namespace {

// Gives the rectangle of one transform in the local space of another by taking its corners through
// world space. The comma expression in the callback stores the mapped point and then yields true,
// as this mapping has no failure case.
RectF LocalBounds(const RectTransform* of, const RectTransform* in) {
    RectF r;
    MappedCornerBounds(of, [in](const glm::vec3& w, glm::vec2* p) { return *p = glm::vec2(in->InverseTransformPoint(w)), true; }, &r);
    return r;
}

// Turns an overshoot into a shorter, damped one that keeps its sign and approaches viewSize
// without reaching it. With viewSize 100, an overshoot of 100 gives (1 - 1 / 1.55) * 100, about
// 35.5, and one of 1000 gives about 84.6. A view without size returns 0, which also avoids
// dividing by it.
float RubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - (1 / ((std::fabs(over) * 0.55f / viewSize) + 1))) * viewSize * (over < 0 ? -1.0f : 1.0f);
}

// Moves current towards target like a critically damped spring and keeps the spring's speed in
// velocity, so the caller must pass the same velocity back on the next step. The polynomial in x
// approximates exp(-x), which keeps the step stable for large dt. The lower limit on smoothTime
// prevents a division by zero.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime, x = omega * dt;
    const float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float originalTo = target;
    target = current - change;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // Both sides agree when the step has passed the target: from below, out is greater than the
    // target; from above, it is not. The result then lands exactly on the target with no remaining
    // speed, so the spring does not swing back.
    if ((originalTo - current > 0) == (out > originalTo)) {
        out = originalTo;
        velocity = dt > 0 ? (out - originalTo) / dt : 0;
    }
    return out;
}

bool Finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

// ---- Selectable

namespace {
// The list is a function-local static, so it is built on first use and does not depend on the
// order in which other static objects are initialised.
std::vector<Selectable*>& Selectables() {
    static std::vector<Selectable*> list;
    return list;
}
}  // namespace

const std::vector<Selectable*>& Selectable::allSelectables() { return Selectables(); }

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = gameObject()->GetComponent<Graphic>();
}
// Registers the control for navigation and shows its current state at once, without a fade from
// whatever it looked like before.
void Selectable::OnEnable() {
    Selectables().push_back(this);
    UpdateState(true);
}
// Removes the entry again even though OnDisable does so too: a pointer left in the static list
// would outlive the object. Removing an absent entry does nothing.
Selectable::~Selectable() {
    auto& l = Selectables();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}
// Pointer flags are dropped because no release or exit event needs to arrive while the control is
// disabled; otherwise it could come back looking pressed or hovered.
void Selectable::OnDisable() {
    auto& l = Selectables();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    pressed_ = hovered_ = false;
    UpdateState(true);
}

// Switching off also gives up the event system's selection if this object holds it, so that
// keyboard input does not stay with a dead control. The state refresh comes afterwards and
// therefore sees the result.
void Selectable::SetInteractable(bool v) {
    interactable_ = v;
    if (!v) {
        if (auto* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject())
            es->SetSelectedGameObject(nullptr);
    }
    UpdateState();
}

// The control's own flag is combined with the canvas groups' answer, so SetInteractable(true)
// alone may still leave it disabled.
bool Selectable::IsInteractable() const { return interactable_ && CanvasGroup::InteractableAt(gameObject()); }

// The order of the tests is the priority. A control that is both selected and hovered reports
// Selected, and a disabled one reports Disabled whatever its other flags say.
Selectable::State Selectable::currentSelectionState() const {
    if (!IsInteractable()) return State::Disabled;
    if (pressed_) return State::Pressed;
    if (selected_) return State::Selected;
    if (hovered_) return State::Highlighted;
    return State::Normal;
}

// Applies the look of the current state through the chosen transition. pick maps the state to one
// of five values and returns it by reference, so the same choice serves colours, sprite names and
// trigger names.
void Selectable::UpdateState(bool instant) {
    const State s = currentSelectionState();
    auto pick = [s](const auto& disabled, const auto& pressed, const auto& selected, const auto& highlighted,
                    const auto& normal) -> const auto& {
        return s == State::Disabled ? disabled
               : s == State::Pressed ? pressed
               : s == State::Selected ? selected
               : s == State::Highlighted ? highlighted
                                         : normal;
    };
    if (transition == ColorTint && IsAlive(targetGraphic)) {
        const glm::vec4& c = pick(colors.disabledColor, colors.pressedColor, colors.selectedColor,
                                  colors.highlightedColor, colors.normalColor);
        targetGraphic->CrossFadeColor(c * colors.colorMultiplier, instant ? 0.0f : colors.fadeDuration, true, true);
    } else if (transition == SpriteSwap && image()) {
        // The normal state has no sprite of its own: it picks this empty name, which clears the
        // override below and so brings back the image's regular sprite.
        static const std::string none;
        const std::string& name = pick(disabledSprite, pressedSprite, selectedSprite, highlightedSprite, none);
        image()->overrideSprite = name.empty() ? nullptr : Image::ResolveSprite(name);
        image()->SetVerticesDirty();
    } else if (transition == Animation) {
        auto* animator = gameObject()->GetComponent<Animator>();
        if (!animator || !animator->isActiveAndEnabled()) return;
        // Clears the triggers of the other states first, so that one still pending from an earlier
        // state cannot fire after the new one.
        for (const std::string* t : {&normalTrigger, &highlightedTrigger, &pressedTrigger, &selectedTrigger, &disabledTrigger})
            animator->ResetTrigger(*t);
        animator->SetTrigger(pick(disabledTrigger, pressedTrigger, selectedTrigger, highlightedTrigger, normalTrigger));
    }
}

// Does nothing while the event system is in the middle of a selection change, which keeps a select
// handler from starting a nested one.
void Selectable::Select() {
    if (auto* es = EventSystem::current(); es && !es->alreadySelecting()) es->SetSelectedGameObject(gameObject());
}

// pressed_ is set even if the control is not interactable. That does not show, because
// currentSelectionState tests for Disabled first.
void Selectable::OnPointerDown(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    if (IsInteractable()) Select();
    SetFlag(pressed_, true);
}
void Selectable::OnPointerUp(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    SetFlag(pressed_, false);
}

// Finds the best neighbour in a world-space direction. It starts from the point on this
// rectangle's edge that faces the direction, then scores the centre of each other usable
// selectable. Returns null without a RectTransform, for a zero or non-finite direction, or if
// nothing lies ahead.
Selectable* Selectable::FindSelectable(glm::vec3 dir) const {
    auto* rt = dynamic_cast<RectTransform*>(transform());
    if (!rt || glm::length(dir) == 0.0f || !std::isfinite(glm::length(dir))) return nullptr;
    dir = glm::normalize(dir);
    // The point on this rect's edge in the direction (in local space), then in the world.
    const glm::vec3 local = glm::inverse(rt->rotation()) * dir;
    const RectF r = rt->rect();
    glm::vec2 d(local);
    // Scales the larger component to 1 or -1 so that the point lands on the border of the
    // rectangle. Direction (1, 0) gives the middle of the right edge: x + width, y + height / 2.
    if (d != glm::vec2(0.0f)) d /= std::max(std::fabs(d.x), std::fabs(d.y));
    const glm::vec2 edge(r.x + r.width * (d.x + 1) * 0.5f, r.y + r.height * (d.y + 1) * 0.5f);
    const glm::vec3 pos = rt->TransformPoint(glm::vec3(edge, 0.0f));
    Selectable* best = nullptr;
    float bestScore = 0;
    for (Selectable* s : Selectables()) {
        if (s == this || s->navigation == NavNone || !s->IsInteractable() || !s->isActiveAndEnabled()) continue;
        auto* other = dynamic_cast<RectTransform*>(s->transform());
        glm::vec3 centre = s->transform()->position();
        if (other) {
            const RectF o = other->rect();
            centre = other->TransformPoint(glm::vec3(o.x + o.width * 0.5f, o.y + o.height * 0.5f, 0.0f));
        }
        const glm::vec3 v = centre - pos;
        const float dot = glm::dot(dir, v);
        // Skips candidates beside or behind the start point. It also covers a centre exactly on
        // that point, where v is zero and the division below would fail.
        if (dot <= 0) continue;
        // This equals the cosine of the angle divided by the distance, so it favours near and
        // well-aligned targets. Straight ahead at 100 scores 0.01; at 45 degrees and distance 50
        // it is about 0.014 and wins. On a tie the earlier registered one stays.
        const float score = dot / glm::dot(v, v);
        if (score > bestScore) {
            bestScore = score;
            best = s;
        }
    }
    return best;
}

namespace {
// Turns a local axis with the element, so "left" for a rotated control means its own left, not the
// screen's.
glm::vec3 Axis(const Transform* t, glm::vec3 local) { return t->rotation() * local; }
}  // namespace

// Explicit navigation returns the assigned neighbour as it is, even if null, with no fallback to
// the search. Its usability is checked later, in OnMove. The three sibling methods follow the same
// pattern.
Selectable* Selectable::FindSelectableOnLeft() const {
    if (navigation == NavExplicit) return selectOnLeft;
    return navigation == NavAutomatic || navigation == NavHorizontal ? FindSelectable(Axis(transform(), {-1, 0, 0})) : nullptr;
}
Selectable* Selectable::FindSelectableOnRight() const {
    if (navigation == NavExplicit) return selectOnRight;
    return navigation == NavAutomatic || navigation == NavHorizontal ? FindSelectable(Axis(transform(), {1, 0, 0})) : nullptr;
}
Selectable* Selectable::FindSelectableOnUp() const {
    if (navigation == NavExplicit) return selectOnUp;
    return navigation == NavAutomatic || navigation == NavVertical ? FindSelectable(Axis(transform(), {0, 1, 0})) : nullptr;
}
Selectable* Selectable::FindSelectableOnDown() const {
    if (navigation == NavExplicit) return selectOnDown;
    return navigation == NavAutomatic || navigation == NavVertical ? FindSelectable(Axis(transform(), {0, -1, 0})) : nullptr;
}

void Selectable::OnMove(AxisEventData& e) {
    Selectable* next = nullptr;
    switch (e.moveDir) {
        case MoveDirection::Left: next = FindSelectableOnLeft(); break;
        case MoveDirection::Right: next = FindSelectableOnRight(); break;
        case MoveDirection::Up: next = FindSelectableOnUp(); break;
        case MoveDirection::Down: next = FindSelectableOnDown(); break;
        case MoveDirection::None: break;
    }
    // An explicitly assigned neighbour may be destroyed, disabled or not interactable, and the
    // search's own filter does not cover it. In that case the selection stays and the event
    // remains unused.
    if (!IsAlive(next) || !next->isActiveAndEnabled() || !next->IsInteractable()) return;
    if (auto* es = EventSystem::current()) es->SetSelectedGameObject(next->gameObject(), e);
    e.used = true;
}

// ---- Button

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    // The handle is held in a local across the callbacks, because a listener can run arbitrary
    // code, including code that destroys this button.
    auto hold = Share(static_cast<Component*>(this));
    onClick.Invoke();
}
void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    Press();
}
void Button::OnSubmit(BaseEventData&) { Press(); }

// ---- Toggle

void Toggle::Awake() {
    Selectable::Awake();
    isOn_ = isOnField;
    PlayEffect();
}
void Toggle::OnEnable() {
    Selectable::OnEnable();
    SetGroup(group);
    PlayEffect();
}
void Toggle::OnDisable() {
    Selectable::OnDisable();
    if (IsAlive(registeredIn_)) registeredIn_->UnregisterToggle(this);
    registeredIn_ = nullptr;
}
void Toggle::OnDestroy() {
    if (IsAlive(registeredIn_)) registeredIn_->UnregisterToggle(this);
    registeredIn_ = nullptr;
}

// Moves the toggle to a group, or to none with null. registeredIn_ records where it is really
// registered, which can differ from the public group field, so the old group is left correctly
// even if that field was overwritten. A toggle that is not active takes the group but registers
// later, in OnEnable.
void Toggle::SetGroup(ToggleGroup* g) {
    if (registeredIn_ && registeredIn_ != g && IsAlive(registeredIn_)) registeredIn_->UnregisterToggle(this);
    group = g;
    registeredIn_ = nullptr;
    if (g && IsAlive(g) && isActiveAndEnabled()) {
        g->RegisterToggle(this);
        registeredIn_ = g;
        // A toggle that joins while on switches the others off without callbacks, so the last one
        // to join wins.
        if (isOn_) g->NotifyToggleOn(this, false);
    }
}

// Changes the state, which may be refused by the group. The new value is stored before the group
// and listeners hear of it; the callbacks of toggles that get switched off run before this
// toggle's own.
void Toggle::Set(bool v, bool notify) {
    if (isOn_ == v) return;
    // A group without switch-off keeps one toggle on.
    if (!v && group && IsAlive(group) && isActiveAndEnabled() && !group->allowSwitchOff && group->AnyTogglesOn()) {
        bool othersOn = false;
        for (Toggle* t : group->toggles())
            if (t != this && t->isOn_) othersOn = true;
        // This is the last toggle that is on, so it stays on. With A on and B off, switching A off
        // is ignored; switching B on instead turns A off through the group.
        if (!othersOn) return;
    }
    isOn_ = v;
    isOnField = v;
    if (v && group && IsAlive(group) && isActiveAndEnabled()) group->NotifyToggleOn(this, notify);
    PlayEffect();
    if (notify) {
        auto hold = Share(static_cast<Component*>(this));
        onValueChanged.Invoke(isOn_);
    }
}

void Toggle::PlayEffect() {
    if (IsAlive(graphic)) graphic->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, 0.1f, true);
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    if (isActiveAndEnabled() && IsInteractable()) SetIsOn(!isOn_);
}
void Toggle::OnSubmit(BaseEventData&) {
    if (isActiveAndEnabled() && IsInteractable()) SetIsOn(!isOn_);
}

// Ignores a repeated registration, as SetGroup may be called again with the same group.
void ToggleGroup::RegisterToggle(Toggle* t) {
    if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}
void ToggleGroup::UnregisterToggle(Toggle* t) { toggles_.erase(std::remove(toggles_.begin(), toggles_.end(), t), toggles_.end()); }
// Clears the back pointers of toggles that still name this group, so that they do not later try to
// unregister from a destroyed object.
void ToggleGroup::OnDestroy() {
    for (Toggle* t : toggles_)
        if (t->registeredIn_ == this) t->registeredIn_ = nullptr;
    toggles_.clear();
}

// Switches the other toggles off. It writes their state directly rather than through Set, which
// avoids coming back into the group. The loop runs over a copy because a callback may add or
// remove toggles.
void ToggleGroup::NotifyToggleOn(Toggle* on, bool sendCallback) {
    for (Toggle* t : std::vector<Toggle*>(toggles_)) {
        if (t == on || !t->isOn_) continue;
        t->isOn_ = false;
        t->isOnField = false;
        t->PlayEffect();
        if (sendCallback) t->onValueChanged.Invoke(false);
    }
}
bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](Toggle* t) { return t->isOn(); });
}
std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : toggles_)
        if (t->isOn()) out.push_back(t);
    return out;
}
Toggle* ToggleGroup::GetFirstActiveToggle() const {
    for (Toggle* t : toggles_)
        if (t->isOn()) return t;
    return nullptr;
}
// Toggle::Set refuses to switch off the last toggle in a group that forbids it, so the rule is
// lifted during the loop and the previous setting is put back at the end.
void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    const bool old = allowSwitchOff;
    allowSwitchOff = true;
    for (Toggle* t : std::vector<Toggle*>(toggles_)) {
        if (sendCallback) t->SetIsOn(false);
        else t->SetIsOnWithoutNotify(false);
    }
    allowSwitchOff = old;
}
// Restores the rule of one active toggle. If none is on and that is not allowed, the first
// registered one is switched on; if several are on, the first stays and the rest go off silently.
void ToggleGroup::EnsureValidState() {
    if (!allowSwitchOff && !AnyTogglesOn() && !toggles_.empty()) toggles_.front()->SetIsOn(true);
    auto on = ActiveToggles();
    for (size_t i = 1; i < on.size(); ++i) on[i]->SetIsOnWithoutNotify(false);
}

// ---- Slider

void Slider::Awake() {
    Selectable::Awake();
    Set(valueField, false);
}
// Works for a reversed range too: with min 10, max 0 and value 7.5 the result is -2.5 / -10 =
// 0.25. An empty range gives 0 instead of dividing by zero.
float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}
void Slider::SetNormalizedValue(float v) {
    if (!std::isfinite(v)) return;
    SetValue(minValue + (maxValue - minValue) * std::clamp(v, 0.0f, 1.0f));
}
// Stores a value after clamping it to the range, whichever way round min and max are. Non-finite
// input is refused first, since clamping would let NaN through and it would then spread into the
// anchors.
void Slider::Set(float v, bool notify) {
    if (!std::isfinite(v)) {
        Log::Error("Slider '" + gameObject()->name() + "': value is not a number; kept");
        return;
    }
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    if (v == value_) {
        // The visuals are refreshed even for an equal value, because the range or direction may
        // have changed since the last call. Listeners are not called.
        UpdateVisuals();
        return;
    }
    value_ = v;
    valueField = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(v);
}
// Shows the value through anchors, so the parts follow when the parent is resized. At 0.25 the
// fill spans 0 to 0.25, or 0.75 to 1 if reversed, and the handle has both anchors on the same
// point. The setters are called on a real change alone.
void Slider::UpdateVisuals() {
    const float n = normalizedValue();
    // Relies on the order of the enum: the vertical directions must come from BottomToTop onwards.
    const int ax = direction >= BottomToTop ? 1 : 0;
    const bool rev = direction == RightToLeft || direction == TopToBottom;
    if (IsAlive(fillRect)) {
        glm::vec2 amin(0), amax(1);
        if (rev) amin[ax] = 1 - n;
        else amax[ax] = n;
        if (fillRect->anchorMin() != amin) fillRect->SetAnchorMin(amin);
        if (fillRect->anchorMax() != amax) fillRect->SetAnchorMax(amax);
    }
    if (IsAlive(handleRect)) {
        glm::vec2 amin(0), amax(1);
        amin[ax] = amax[ax] = rev ? 1 - n : n;
        if (handleRect->anchorMin() != amin) handleRect->SetAnchorMin(amin);
        if (handleRect->anchorMax() != amax) handleRect->SetAnchorMax(amax);
    }
}
// Converts a pointer position to a value in the space of the fill's parent, since the fill's
// anchors are relative to it. In an area 200 wide starting at x -100, a local x of -50 gives 50 /
// 200 = 0.25, or 0.75 reversed. Positions beyond the ends are clamped by SetNormalizedValue.
void Slider::FromPointer(const PointerEventData& e) {
    auto* area = dynamic_cast<RectTransform*>(IsAlive(fillRect) && fillRect->parent() ? fillRect->parent() : transform());
    glm::vec2 local;
    if (!area || !RectTransformUtility::ScreenPointToLocalPointInRectangle(area, e.position, &local)) return;
    RectF r = area->rect();
    const int ax = direction >= BottomToTop ? 1 : 0;
    const float len = ax == 0 ? r.width : r.height;
    if (len <= 0) return;
    float n = ((ax == 0 ? local.x - r.x : local.y - r.y)) / len;
    if (direction == RightToLeft || direction == TopToBottom) n = 1 - n;
    SetNormalizedValue(n);
}
void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (e.button == InputButton::Left && IsInteractable()) FromPointer(e);
}
void Slider::OnDrag(PointerEventData& e) {
    if (e.button == InputButton::Left && IsInteractable()) FromPointer(e);
}

// ---- Scrollbar

void Scrollbar::Awake() {
    Selectable::Awake();
    Set(valueField, false);
}
// Snaps to the steps on reading while value_ keeps the raw input. With 5 steps, 0.3 becomes
// round(1.2) / 4 = 0.25.
float Scrollbar::value() const {
    if (numberOfSteps > 1) return std::round(value_ * float(numberOfSteps - 1)) / float(numberOfSteps - 1);
    return value_;
}
// Compares the snapped value before and after, so listeners are not called while a drag stays
// within one step.
void Scrollbar::Set(float v, bool notify) {
    if (!std::isfinite(v)) return;
    v = std::clamp(v, 0.0f, 1.0f);
    const float before = value();
    value_ = v;
    valueField = v;
    UpdateVisuals();
    if (notify && value() != before) onValueChanged.Invoke(value());
}
void Scrollbar::SetSize(float s) {
    size = std::isfinite(s) ? std::clamp(s, 0.0f, 1.0f) : size;
    UpdateVisuals();
}
void Scrollbar::UpdateVisuals() {
    if (!IsAlive(handleRect)) return;
    const int ax = axis();
    const float movement = value() * (1 - size);
    glm::vec2 amin(0), amax(1);
    if (reverse()) {
        amin[ax] = 1 - movement - size;
        amax[ax] = 1 - movement;
    } else {
        amin[ax] = movement;
        amax[ax] = movement + size;
    }
    if (handleRect->anchorMin() != amin) handleRect->SetAnchorMin(amin);
    if (handleRect->anchorMax() != amax) handleRect->SetAnchorMax(amax);
}
void Scrollbar::OnPointerDown(PointerEventData& e) { Selectable::OnPointerDown(e); }
// Remembers how far from the handle's centre it was grabbed, so it does not jump under the
// pointer. A press beside the handle leaves the offset at zero, and the drag then centres the
// handle on the pointer.
void Scrollbar::OnBeginDrag(PointerEventData& e) {
    if (e.button != InputButton::Left || !IsInteractable()) return;
    dragging_ = true;
    offset_ = {0, 0};
    if (IsAlive(handleRect) && RectTransformUtility::RectangleContainsScreenPoint(handleRect, e.pressPosition)) {
        glm::vec2 local;
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(handleRect, e.pressPosition, &local))
            offset_ = local - handleRect->rect().center();
    }
}
void Scrollbar::OnDrag(PointerEventData& e) {
    if (!dragging_ || e.button != InputButton::Left || !IsInteractable()) return;
    auto* area = dynamic_cast<RectTransform*>(IsAlive(handleRect) && handleRect->parent() ? handleRect->parent() : transform());
    glm::vec2 local;
    if (!area || !RectTransformUtility::ScreenPointToLocalPointInRectangle(area, e.position, &local)) return;
    RectF r = area->rect();
    const int ax = axis();
    // The handle's lower left corner, measured from that of the track. On a track 200 wide with
    // size 0.2, the handle is 40 wide and 160 remain; a pointer 100 from the left with no offset
    // puts the corner at 80, so the value is 0.5.
    const glm::vec2 handleCorner = local - offset_ - r.min() - glm::vec2(handleRect ? handleRect->rect().size() : glm::vec2(0)) * 0.5f;
    const float remaining = (ax == 0 ? r.width : r.height) * (1 - size);
    // A handle that fills the track has nowhere to go, and the division below would be by zero.
    if (remaining <= 0) return;
    float v = handleCorner[ax] / remaining;
    if (reverse()) v = 1 - v;
    SetValue(v);
}
void Scrollbar::OnEndDrag(PointerEventData&) { dragging_ = false; }

// ---- ScrollRect

ScrollRect::ScrollRect(const ScrollRect& o)
    : UIBehaviour(o), content(o.content), viewport(o.viewport), horizontal(o.horizontal), vertical(o.vertical),
      movementType(o.movementType), elasticity(o.elasticity), inertia(o.inertia), decelerationRate(o.decelerationRate),
      scrollSensitivity(o.scrollSensitivity), horizontalScrollbar(o.horizontalScrollbar),
      verticalScrollbar(o.verticalScrollbar), onValueChanged(o.onValueChanged) {}

RectTransform* ScrollRect::viewRect() const {
    if (IsAlive(viewport)) return viewport;
    return dynamic_cast<RectTransform*>(transform());
}

// Clearing hasPrev_ makes the next LateUpdate sync the scrollbars without reporting a change.
void ScrollRect::OnEnable() {
    hasPrev_ = false;
    auto bind = [this](Scrollbar* bar, int axis) {
        if (!IsAlive(bar)) return;
        // The bar is stored with its listener id, so OnDisable unsubscribes from that same bar
        // even if the public field has been reassigned. While the content is being dragged, bar
        // events are ignored so they do not compete with the drag.
        barListeners_[axis] = {bar, bar->onValueChanged.AddListener([this, axis](float v) {
                                   if (!dragging_) SetNormalizedAxis(v, axis);
                               })};
    };
    bind(horizontalScrollbar, 0);
    bind(verticalScrollbar, 1);
}

void ScrollRect::OnDisable() {
    for (auto& l : barListeners_) {
        if (IsAlive(l.first)) l.first->onValueChanged.RemoveListener(l.second);
        l = {nullptr, 0};
    }
    dragging_ = false;
    velocity = {0, 0};
}

// Refreshes the view and content rectangles, both in the view's local space. Code that reads the
// cached bounds after moving the content must call this first.
void ScrollRect::UpdateBounds() {
    RectTransform* view = viewRect();
    if (!view) return;
    viewBounds_ = view->rect();
    if (!IsAlive(content)) {
        contentBounds_ = {};
        return;
    }
    RectF b = LocalBounds(content, view);
    glm::vec2 size = b.size(), pos = b.center();
    const glm::vec2 excess = viewBounds_.size() - size;
    // Content smaller than the view is treated as being as large as the view, growing away from
    // its pivot. With view 100, content 60 and pivot 0, the centre moves by 40 * 0.5 = 20, so the
    // left edge stays where it is.
    if (excess.x > 0) {
        pos.x -= excess.x * (content->pivot().x - 0.5f);
        size.x = viewBounds_.width;
    }
    if (excess.y > 0) {
        pos.y -= excess.y * (content->pivot().y - 0.5f);
        size.y = viewBounds_.height;
    }
    contentBounds_ = {pos.x - size.x / 2, pos.y - size.y / 2, size.x, size.y};
}

// Returns the correction that brings the content back to cover the view after a proposed move by
// delta; zero means the move is fine. With a view of 0 to 100 and content of 0 to 300, a delta of
// 20 opens a gap on the left and yields -20. A locked axis yields 0, and the small tolerance hides
// rounding noise.
glm::vec2 ScrollRect::CalculateOffset(glm::vec2 delta) const {
    glm::vec2 offset(0);
    if (movementType == Unrestricted) return offset;
    glm::vec2 mn = contentBounds_.min(), mx = contentBounds_.max();
    if (horizontal) {
        mn.x += delta.x;
        mx.x += delta.x;
        const float maxOffset = viewBounds_.max().x - mx.x, minOffset = viewBounds_.min().x - mn.x;
        if (minOffset < -0.001f) offset.x = minOffset;
        else if (maxOffset > 0.001f) offset.x = maxOffset;
    }
    if (vertical) {
        mn.y += delta.y;
        mx.y += delta.y;
        const float maxOffset = viewBounds_.max().y - mx.y, minOffset = viewBounds_.min().y - mn.y;
        if (maxOffset > 0.001f) offset.y = maxOffset;
        else if (minOffset < -0.001f) offset.y = minOffset;
    }
    return offset;
}

// The single path for drag, wheel and inertia moves: a locked axis keeps its position, and bounds
// are refreshed after a move because later steps in the frame read them.
void ScrollRect::SetContentAnchoredPosition(glm::vec2 p) {
    if (!IsAlive(content) || !Finite(p)) return;
    if (!horizontal) p.x = content->anchoredPosition().x;
    if (!vertical) p.y = content->anchoredPosition().y;
    if (p != content->anchoredPosition()) {
        content->SetAnchoredPosition(p);
        UpdateBounds();
    }
}

// Pressing stops a view that is still gliding, even before a drag begins.
void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    velocity = {0, 0};
}

// Records the pointer and content positions at the start. OnDrag computes from these rather than
// from the previous event, so errors do not add up.
void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsAlive(content)) return;
    UpdateBounds();
    pointerStart_ = {0, 0};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, &pointerStart_);
    contentStart_ = content->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || e.button != InputButton::Left || !isActiveAndEnabled() || !IsAlive(content)) return;
    glm::vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, &local)) return;
    UpdateBounds();
    glm::vec2 position = contentStart_ + (local - pointerStart_);

    // First moves the target back to the edge, then in elastic mode lets part of the overshoot
    // show. For a view 100 wide pulled 100 past its left edge, the offset is -100 and subtracting
    // about -35.5 leaves the content 35.5 beyond the edge.
    glm::vec2 offset = CalculateOffset(position - content->anchoredPosition());
    position += offset;
    if (movementType == Elastic) {
        if (offset.x != 0) position.x -= RubberDelta(offset.x, viewBounds_.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, viewBounds_.height);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!isActiveAndEnabled() || !IsAlive(content)) return;
    UpdateBounds();
    glm::vec2 delta = e.scrollDelta;
    // Scrolling up has to move the content down, so the vertical sign is flipped.
    delta.y *= -1;
    if (vertical && !horizontal) {
        // With one scroll axis, the larger component drives it, so an ordinary wheel also works on
        // a horizontal list.
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    glm::vec2 position = content->anchoredPosition() + delta * scrollSensitivity;
    if (movementType == Clamped) position += CalculateOffset(position - content->anchoredPosition());
    SetContentAnchoredPosition(position);
}

// Runs the motion after a drag, measures speed during one and reports changes. It uses unscaled
// time, so scrolling still works when game time is slowed or stopped.
void ScrollRect::LateUpdate() {
    if (!IsAlive(content)) return;
    UpdateBounds();
    const float dt = Time::unscaledDeltaTime();
    glm::vec2 offset = CalculateOffset({0, 0});
    if (!dragging_ && dt > 0 && (offset != glm::vec2(0) || velocity != glm::vec2(0))) {
        glm::vec2 position = content->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            // Outside the limits the spring takes over from inertia on that axis and starts from
            // the current speed, so a fling runs smoothly into the rebound.
            if (movementType == Elastic && offset[axis] != 0) {
                float speed = velocity[axis];
                position[axis] = SmoothDamp(content->anchoredPosition()[axis],
                                            content->anchoredPosition()[axis] + offset[axis], speed, elasticity, dt);
                if (std::fabs(speed) < 1) speed = 0;
                velocity[axis] = speed;
            } else if (inertia) {
                // The power makes the slowdown independent of frame rate: with a rate of 0.1, a
                // tenth of the speed is left after one second. Speeds below 1 are cut to zero, or
                // the glide would take very long to end.
                velocity[axis] *= std::pow(decelerationRate, dt);
                if (std::fabs(velocity[axis]) < 1) velocity[axis] = 0;
                position[axis] += velocity[axis] * dt;
            } else {
                velocity[axis] = 0;
            }
        }
        if (movementType == Clamped) {
            offset = CalculateOffset(position - content->anchoredPosition());
            position += offset;
        }
        SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia && dt > 0) {
        glm::vec2 v = (content->anchoredPosition() - prevPosition_) / dt;
        // Blends towards the measured speed to smooth out jitter: a frame of 0.02 s takes over 20
        // percent of the difference, and one of 0.1 s or longer takes all of it. This must run
        // before prevPosition_ is updated below.
        velocity = velocity + (v - velocity) * std::min(1.0f, dt * 10);
    }
    const bool changed = !hasPrev_ || content->anchoredPosition() != prevPosition_ ||
                         viewBounds_.x != prevViewBounds_.x || viewBounds_.width != prevViewBounds_.width ||
                         contentBounds_.width != prevContentBounds_.width || contentBounds_.height != prevContentBounds_.height;
    if (changed) {
        UpdateScrollbars();
        // The first pass after enabling has nothing to compare with, so it stores the state
        // without calling listeners. The position is stored after the callbacks, so a move made by
        // a listener does not raise another event in the next frame.
        if (hasPrev_) onValueChanged.Invoke(normalizedPosition());
        prevPosition_ = content->anchoredPosition();
        prevViewBounds_ = viewBounds_;
        prevContentBounds_ = contentBounds_;
        hasPrev_ = true;
    }
}

// The handle size is the visible share: view 100 over content 400 gives 0.25. The value is set
// without notifying, otherwise the bar's listener would move the content again.
void ScrollRect::UpdateScrollbars() {
    if (IsAlive(horizontalScrollbar)) {
        horizontalScrollbar->SetSize(contentBounds_.width > 0 ? std::clamp(viewBounds_.width / contentBounds_.width, 0.0f, 1.0f) : 1);
        horizontalScrollbar->SetValueWithoutNotify(horizontalNormalizedPosition());
    }
    if (IsAlive(verticalScrollbar)) {
        verticalScrollbar->SetSize(contentBounds_.height > 0 ? std::clamp(viewBounds_.height / contentBounds_.height, 0.0f, 1.0f) : 1);
        verticalScrollbar->SetValueWithoutNotify(verticalNormalizedPosition());
    }
}

// 0 means the left edge is in view and 1 the right edge. With content 400 wide, view 100 and the
// content starting 150 to the left, it is 150 / 300 = 0.5. When nothing is hidden the division is
// skipped and the answer is 0 or 1.
float ScrollRect::horizontalNormalizedPosition() {
    UpdateBounds();
    if (contentBounds_.width <= viewBounds_.width + 0.001f) return viewBounds_.x > contentBounds_.x ? 1.0f : 0.0f;
    return (viewBounds_.x - contentBounds_.x) / (contentBounds_.width - viewBounds_.width);
}
float ScrollRect::verticalNormalizedPosition() {
    UpdateBounds();
    if (contentBounds_.height <= viewBounds_.height + 0.001f) return viewBounds_.y > contentBounds_.y ? 1.0f : 0.0f;
    return (viewBounds_.y - contentBounds_.y) / (contentBounds_.height - viewBounds_.height);
}
glm::vec2 ScrollRect::normalizedPosition() { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
void ScrollRect::SetNormalizedPosition(glm::vec2 v) {
    SetNormalizedAxis(v.x, 0);
    SetNormalizedAxis(v.y, 1);
}
// Moves the content so that the given share of the hidden length lies before the view. With 300
// hidden and v 0.5, the content's lower edge goes 150 before the view's. v is not clamped here.
// Changes up to 0.01 are ignored; a real one also stops the glide on that axis.
void ScrollRect::SetNormalizedAxis(float v, int axis) {
    if (!IsAlive(content) || !std::isfinite(v)) return;
    UpdateBounds();
    const float hidden = contentBounds_.size()[axis] - viewBounds_.size()[axis];
    const float minPos = viewBounds_.min()[axis] - v * hidden;
    glm::vec2 p = content->anchoredPosition();
    const float np = p[axis] + minPos - contentBounds_.min()[axis];
    if (std::fabs(np - p[axis]) > 0.01f) {
        p[axis] = np;
        content->SetAnchoredPosition(p);
        velocity[axis] = 0;
        UpdateBounds();
    }
}

// ---- InputField

namespace {
// Decodes UTF-8 to one element per code point, the unit in which caret, anchor and character limit
// are counted. The decoder advances i itself, which is why the loop has no step.
std::u32string Chars(const std::string& t) {
    std::u32string chars;
    for (size_t i = 0; i < t.size();) chars.push_back(util::text::DecodeUtf8At(t, i));
    return chars;
}
std::string Utf8(const std::u32string& chars) {
    std::string out;
    for (char32_t c : chars) util::text::AppendUtf8(out, c);
    return out;
}
}  // namespace

void InputField::Awake() {
    Selectable::Awake();
    // The label shows the text as typed: tags are not interpreted.
    if (IsAlive(textComponent)) textComponent->supportRichText = false;
    Set(textField, false);
}

// Stores new text after removing line breaks in single-line mode and cutting it to the limit,
// counted in code points. The content type is not applied here; Insert does that for typed
// characters. Caret and anchor are pulled in if the text became shorter. Listeners hear of it if
// the final text differs.
void InputField::Set(std::string t, bool notify) {
    std::u32string chars = Chars(t);
    if (lineType == SingleLine) chars.erase(std::remove_if(chars.begin(), chars.end(), [](char32_t c) { return c == '\n' || c == '\r'; }), chars.end());
    if (characterLimit > 0 && int(chars.size()) > characterLimit) chars.resize(size_t(characterLimit));
    std::string out = Utf8(chars);
    const bool changed = out != text_;
    text_ = std::move(out);
    textField = text_;
    caret_ = std::min(caret_, int(chars.size()));
    anchor_ = std::min(anchor_, int(chars.size()));
    UpdateLabel();
    if (changed && notify) onValueChanged.Invoke(text_);
}

void InputField::UpdateLabel() {
    if (IsAlive(textComponent)) {
        std::string shown = text_;
        // One mask character per code point keeps the shown text as long as the real one, so caret
        // indices fit both.
        if (contentType == Password) shown.assign(Chars(text_).size(), asteriskChar);
        textComponent->SetText(shown);
    }
    if (IsAlive(placeholder)) placeholder->SetEnabled(text_.empty());
}

void InputField::SetCaretPosition(int p) {
    caret_ = anchor_ = std::clamp(p, 0, int(Chars(text_).size()));
}

void InputField::SetSelection(int anchor, int focus) {
    const int n = int(Chars(text_).size());
    anchor_ = std::clamp(anchor, 0, n);
    caret_ = std::clamp(focus, 0, n);
}

std::string InputField::selectedText() const {
    const std::u32string chars = Chars(text_);
    // The anchor is where the selection began and may lie after the caret, so the two are ordered
    // first.
    const int a = std::clamp(std::min(anchor_, caret_), 0, int(chars.size()));
    const int b = std::clamp(std::max(anchor_, caret_), 0, int(chars.size()));
    return Utf8(chars.substr(size_t(a), size_t(b - a)));
}

// Cuts the selection out of the caller's buffer and collapses caret and anchor to its start, even
// if it was empty. text_ is untouched until the caller passes the buffer to Set.
bool InputField::DeleteSelection(std::u32string& chars) {
    const int a = std::clamp(std::min(anchor_, caret_), 0, int(chars.size()));
    const int b = std::clamp(std::max(anchor_, caret_), 0, int(chars.size()));
    caret_ = anchor_ = a;
    if (a == b) return false;
    chars.erase(size_t(a), size_t(b - a));
    return true;
}

// Builds the caret positions: one before each shown code point and one after the last, so the list
// has at least one entry while the label is alive. Characters that have a glyph take its place
// from the layout; the others, such as line breaks, continue from a running pen.
std::vector<InputField::Stop> InputField::Stops() {
    std::vector<Stop> stops;
    if (!IsAlive(textComponent)) return stops;
    const text::TextLayoutResult& l = textComponent->Layout();
    const std::u32string shown = Chars(textComponent->text);
    auto font = textComponent->font();
    const int size = l.fontSize > 0 ? l.fontSize : textComponent->fontSize;
    auto lineStart = [&](int line) {
        // A line that has glyphs starts at its first one. An empty line takes its start from the
        // horizontal alignment: alignment 4 gives 4 % 3 = 1, the middle of the rectangle.
        if (line < int(l.lines.size()) && l.lines[size_t(line)].glyphCount > 0)
            return l.glyphs[size_t(l.lines[size_t(line)].firstGlyph)].x;
        const int a = std::clamp(textComponent->alignment, 0, 8) % 3;
        const float w = textComponent->LocalRect().width;
        return a == 0 ? 0.0f : a == 1 ? w / 2 : w;
    };
    size_t gi = 0;
    int u16 = 0, line = 0;
    float pen = lineStart(0);
    for (char32_t c : shown) {
        while (gi < l.glyphs.size() && l.glyphs[gi].charIndex < u16) ++gi;
        if (gi < l.glyphs.size() && l.glyphs[gi].charIndex == u16) {
            const text::LaidGlyph& g = l.glyphs[gi];
            line = g.line;
            stops.push_back({g.x, line});
            pen = g.x + g.advance;
        } else {
            stops.push_back({pen, line});
            // The stop before a line break stays at the end of its line; the pen then jumps to the
            // start of the next one.
            if (c == '\n') pen = lineStart(++line);
            else if (font) pen += font->Glyph(c, size, text::FontStyle(std::clamp(textComponent->fontStyle, 0, 3))).advance;
        }
        // Glyphs refer to characters by UTF-16 index, where a code point above 0xFFFF takes two
        // units.
        u16 += c > 0xFFFF ? 2 : 1;
    }
    stops.push_back({pen, line});
    return stops;
}

RectF InputField::CaretRect() {
    if (!IsAlive(textComponent)) return {};
    const std::vector<Stop> stops = Stops();
    const text::TextLayoutResult& l = textComponent->Layout();
    const RectF r = textComponent->LocalRect();
    const Stop st = stops[size_t(std::clamp(caret_, 0, int(stops.size()) - 1))];
    const int size = l.fontSize > 0 ? l.fontSize : textComponent->fontSize;
    // Used when the layout has no line for the caret, as can happen with empty text.
    float top = 0, height = textComponent->font() ? textComponent->font()->LineHeight(size) : float(size);
    if (st.line < int(l.lines.size())) {
        top = l.lines[size_t(st.line)].top;
        height = l.lines[size_t(st.line)].height;
    }
    // In the layout y is 0 at the top and falls downwards, so top is added to the upper edge and
    // the height subtracted to reach the bottom. With the upper edge at 20, top -15 and height 15,
    // the caret's bottom is at -10.
    return {r.x + st.x, r.y + r.height + top - height, caretWidth, height};
}

std::vector<RectF> InputField::SelectionRects() {
    std::vector<RectF> out;
    if (!IsAlive(textComponent) || !hasSelection()) return out;
    const std::vector<Stop> stops = Stops();
    const text::TextLayoutResult& l = textComponent->Layout();
    const RectF r = textComponent->LocalRect();
    const int a = std::clamp(std::min(anchor_, caret_), 0, int(stops.size()) - 1);
    const int b = std::clamp(std::max(anchor_, caret_), 0, int(stops.size()) - 1);
    for (int k = a; k < b;) {
        const int line = stops[size_t(k)].line;
        // Extends the run to the last selected stop on the same line, giving one piece per pass.
        int e = k;
        while (e < b && stops[size_t(e + 1)].line == line) ++e;
        // A selection running past the line's end goes to the line's width.
        float x1 = stops[size_t(e)].x;
        if (e < b && line < int(l.lines.size()) && l.lines[size_t(line)].glyphCount > 0) {
            const auto& last = l.glyphs[size_t(l.lines[size_t(line)].firstGlyph + l.lines[size_t(line)].glyphCount - 1)];
            x1 = std::max(x1, last.x + last.advance);
        }
        float top = 0, height = 0;
        if (line < int(l.lines.size())) {
            top = l.lines[size_t(line)].top;
            height = l.lines[size_t(line)].height;
        }
        const float x0 = stops[size_t(k)].x;
        if (x1 > x0) out.push_back({r.x + x0, r.y + r.height + top - height, x1 - x0, height});
        // Moves on by at least one stop even when the run holds a single one, so the loop ends.
        k = e == k ? k + 1 : e;
    }
    return out;
}

// Maps a point in the label's local space to a character index: first the line, then the nearest
// stop on it.
int InputField::PositionAt(glm::vec2 local) {
    if (!IsAlive(textComponent)) return caret_;
    const std::vector<Stop> stops = Stops();
    const text::TextLayoutResult& l = textComponent->Layout();
    const RectF r = textComponent->LocalRect();
    const float y = local.y - (r.y + r.height);  // layout space: 0 at the top, lines below
    int line = 0;
    for (size_t i = 0; i < l.lines.size(); ++i)
        if (y <= l.lines[i].top) line = int(i);
    int best = 0;
    float bestDist = 1e30f;
    for (size_t k = 0; k < stops.size(); ++k) {
        if (stops[k].line != line) continue;
        const float d = std::fabs(r.x + stops[k].x - local.x);
        if (d < bestDist) {
            bestDist = d;
            best = int(k);
        }
    }
    return best;
}

bool InputField::PointerPosition(const PointerEventData& e, int* pos) {
    if (!IsAlive(textComponent)) return false;
    glm::vec2 local;
    auto* rt = dynamic_cast<RectTransform*>(textComponent->transform());
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, e.position, &local)) return false;
    *pos = PositionAt(local);
    return true;
}

// Decides whether a typed character may go in at pos. cur is the text with the selection already
// removed, so a minus sign or decimal point can be replaced by a new one. Control characters other
// than a line break are refused in all content types.
bool InputField::Accept(char32_t c, const std::u32string& cur, int pos) const {
    if (c < 0x20 && c != '\n') return false;
    if (c == '\n' && lineType != MultiLineNewline) return false;
    switch (contentType) {
        case IntegerNumber:
            if (c == '-') return pos == 0 && cur.find(U'-') == std::u32string::npos;
            return c >= '0' && c <= '9';
        case DecimalNumber:
            // A minus may stand only at the front and once: with "1.5" it is accepted at position
            // 0 and refused at position 1. A second point is refused anywhere.
            if (c == '-') return pos == 0 && cur.find(U'-') == std::u32string::npos;
            if (c == '.') return cur.find(U'.') == std::u32string::npos;
            return c >= '0' && c <= '9';
        case Pin: return c >= '0' && c <= '9';
        case Alphanumeric: return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        case Name: return c == ' ' || c == '\'' || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c > 0x7F;
        case EmailAddress:
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   std::u32string_view(U"@.!#$%&'*+-/=?^_`{|}~").find(c) != std::u32string_view::npos;
        default: return true;
    }
}

// Types one character over the selection. The work is done on a copy, and the text changes through
// Set alone.
void InputField::Insert(char32_t c) {
    std::u32string chars = Chars(text_);
    // A character the field refuses leaves the selection as it is.
    std::u32string without = chars;
    // DeleteSelection moves caret and anchor, so both are saved to undo that if the character is
    // refused.
    const int anchor = anchor_, caret = caret_;
    DeleteSelection(without);
    const int pos = std::clamp(caret_, 0, int(without.size()));
    // The limit is checked after the selection is removed, so a full field still accepts a
    // character that replaces selected text.
    if ((characterLimit > 0 && int(without.size()) >= characterLimit) || !Accept(c, without, pos)) {
        anchor_ = anchor;
        caret_ = caret;
        return;
    }
    without.insert(without.begin() + pos, c);
    caret_ = anchor_ = pos + 1;
    Set(Utf8(without), true);
}

// Characters go through Insert one by one, so a refused one is left out while the rest still go
// in.
void InputField::ProcessText(std::string_view utf8) {
    if (!focused_ || readOnly) return;
    for (size_t i = 0; i < utf8.size();) Insert(util::text::DecodeUtf8At(utf8, i));
}

// Starts editing and keeps the text of that moment, which Escape brings back through
// EndEdit(true). Does nothing if already focused, so the several events that lead here do not
// reset the caret or that copy.
void InputField::ActivateInputField() {
    if (focused_ || !isActiveAndEnabled() || !IsInteractable()) return;
    focused_ = true;
    original_ = text_;
    caret_ = int(Chars(text_).size());
    anchor_ = onFocusSelectAll ? 0 : caret_;
}

void InputField::DeactivateInputField() { EndEdit(false); }

void InputField::EndEdit(bool restore) {
    if (!focused_) return;
    // Cleared before the callbacks, so a listener that leads back here, for example by deselecting
    // the field, returns early and the end is reported once.
    focused_ = false;
    anchor_ = caret_;
    if (restore) Set(original_, true);
    auto hold = Share(static_cast<Component*>(this));
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerDown(PointerEventData& e) {
    // Must be read before the base handler, which selects the object and can thereby focus the
    // field. The first press therefore keeps the caret or selection set by activation, and a later
    // press places the caret.
    const bool wasFocused = focused_;
    Selectable::OnPointerDown(e);
    if (e.button != InputButton::Left) return;
    ActivateInputField();
    int pos = 0;
    if (wasFocused && focused_ && PointerPosition(e, &pos)) {
        const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
        caret_ = pos;
        // With Shift the anchor stays, so the press extends the selection.
        if (!shift) anchor_ = pos;
    }
}
void InputField::OnBeginDrag(PointerEventData& e) { OnDrag(e); }
// Moves the caret alone; the anchor from the press stays, and the span between them becomes the
// selection.
void InputField::OnDrag(PointerEventData& e) {
    int pos = 0;
    if (focused_ && e.button == InputButton::Left && PointerPosition(e, &pos)) caret_ = pos;
}
void InputField::OnPointerClick(PointerEventData& e) {
    if (e.button == InputButton::Left) ActivateInputField();
}
void InputField::OnSelect(BaseEventData& e) {
    Selectable::OnSelect(e);
    ActivateInputField();
}
void InputField::OnDeselect(BaseEventData& e) {
    EndEdit(false);
    Selectable::OnDeselect(e);
}
// Submitting focuses an idle field. While editing, Return is handled in OnUpdateSelected.
void InputField::OnSubmit(BaseEventData&) {
    if (!focused_) ActivateInputField();
}

// Handles the keyboard for the focused field. Escape comes first and ends the pass, then Return,
// caret movement and finally editing keys, so that a read-only field still allows moving and
// selecting.
void InputField::OnUpdateSelected(BaseEventData& e) {
    if (!focused_) return;
    e.Use();
    const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
    const bool ctrl = Input::GetKey(KeyCode::LeftControl) || Input::GetKey(KeyCode::RightControl);
    std::u32string chars = Chars(text_);
    if (Input::GetKeyDown(KeyCode::Escape)) {
        EndEdit(true);
        return;
    }
    if (Input::GetKeyDown(KeyCode::Return)) {
        if (lineType == MultiLineNewline) {
            if (!readOnly) Insert('\n');
        } else {
            EndEdit(false);
            auto hold = Share(static_cast<Component*>(this));
            // onSubmit follows onEndEdit, which EndEdit has already raised, and so runs when the
            // field is no longer focused.
            onSubmit.Invoke(text_);
            return;
        }
    }
    const int n = int(chars.size());
    caret_ = std::clamp(caret_, 0, n);
    anchor_ = std::clamp(anchor_, 0, n);
    // Caret movement: Shift keeps the anchor; without it a selection collapses to the side moved to.
    auto move = [&](int to, bool collapseLeft) {
        if (!shift && hasSelection()) to = collapseLeft ? std::min(anchor_, caret_) : std::max(anchor_, caret_);
        caret_ = std::clamp(to, 0, n);
        if (!shift) anchor_ = caret_;
    };
    if (Input::GetKeyDown(KeyCode::LeftArrow)) move(caret_ - 1, true);
    if (Input::GetKeyDown(KeyCode::RightArrow)) move(caret_ + 1, false);
    if (Input::GetKeyDown(KeyCode::Home)) move(0, true);
    if (Input::GetKeyDown(KeyCode::End)) move(n, false);
    if (ctrl && Input::GetKeyDown(KeyCode::A)) {
        anchor_ = 0;
        caret_ = n;
        return;
    }
    // With Control held, letter keys are shortcuts and must not be typed.
    if (readOnly || ctrl) return;
    if (Input::GetKeyDown(KeyCode::Backspace) || Input::GetKeyDown(KeyCode::Delete)) {
        // A selection is removed as a whole; otherwise Backspace takes the character before the
        // caret and moves it back, and Delete takes the one after. At either end of the text
        // nothing is removed.
        if (!DeleteSelection(chars)) {
            if (Input::GetKeyDown(KeyCode::Backspace) && caret_ > 0) chars.erase(size_t(--caret_), 1);
            else if (Input::GetKeyDown(KeyCode::Delete) && caret_ < int(chars.size())) chars.erase(size_t(caret_), 1);
            anchor_ = caret_;
        }
        Set(Utf8(chars), true);
    }
    // Key codes are used directly as characters, which relies on the letter codes matching
    // lower-case ASCII; subtracting 32 for Shift turns 97 'a' into 65 'A'. Insert reads text_
    // afresh, so a deletion made above is already included.
    for (int k = int(KeyCode::A); k <= int(KeyCode::Z); ++k)
        if (Input::GetKeyDown(static_cast<KeyCode>(k))) Insert(char32_t(shift ? k - 32 : k));
    for (int k = int(KeyCode::Alpha0); k <= int(KeyCode::Alpha9); ++k)
        if (Input::GetKeyDown(static_cast<KeyCode>(k))) Insert(char32_t(k));
    if (Input::GetKeyDown(KeyCode::Space)) Insert(' ');
}

}  // namespace engine
