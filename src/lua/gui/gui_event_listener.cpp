/*
 * Translates pointer and trigger events on a control into calls on a weakly held handler, and
 * passes drags on so that an enclosing list still scrolls. Start looks up the enclosing scroll
 * controls once, and the drag steps check at each event that they are still alive. A long press
 * runs across frames: pointer down sets a due time, Update reports the press once that time is
 * reached, and EndLongPress closes it from whichever event comes first. Without a live handler the
 * flags and the forwarding still work and only the message is dropped.
 */
#include "lua/gui/gui_event_listener.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/ui/controls.h"
#include "lua/gui/gui_msg_handler.h"

using engine::GameObject;
using engine::PointerEventData;

// Copies the settings and the handler only. Press and drag state start cleared, so a copy made
// during a press does not report it, and the scroll references stay empty until the copy's own
// Start.
GUIEventListener::GUIEventListener(const GUIEventListener& other)
    : engine::Behaviour(other),
      useDragBreak(other.useDragBreak),
      longPressInterval(other.longPressInterval),
      m_handler(other.m_handler) {}

// An object keeps one listener through repeated calls. The handler is replaced each time, so
// passing null disconnects a listener that was already there.
GUIEventListener* GUIEventListener::Get(GameObject* sceneObject, GUIMsgHandler* handler) {
    if (!engine::IsAlive(sceneObject)) return nullptr;
    auto* listener = sceneObject->GetComponent<GUIEventListener>();
    if (listener == nullptr) listener = sceneObject->AddComponent<GUIEventListener>();
    if (listener != nullptr) listener->SetHandler(handler);
    return listener;
}

void GUIEventListener::SetHandler(GUIMsgHandler* handler) {
    m_handler = handler != nullptr ? std::weak_ptr<GUIMsgHandler>(engine::Share(handler)) : std::weak_ptr<GUIMsgHandler>();
}

GUIMsgHandler* GUIEventListener::Live() const {
    // The lock alone is not enough, since a destroyed handler can still be held by someone. The
    // local share ends on return, so the raw pointer depends on another owner; the event steps use
    // it at once and do not store it.
    auto h = m_handler.lock();
    return engine::IsAlive(h) ? h.get() : nullptr;
}

bool GUIEventListener::HasHandler() const { return Live() != nullptr; }

GUIMsgHandler* GUIEventListener::Handler() const {
    GUIMsgHandler* h = Live();
    if (h == nullptr) {
        const std::string name = gameObject() ? gameObject()->name() : std::string("?");
        engine::Log::Error("GUIEventListener on '" + name + "' has no GUIMsgHandler");
    }
    return h;
}

void GUIEventListener::RemapReferences(const engine::CloneMap& map) {
    // Replaces the handler by what the clone map gives for it, so a copied control can answer to
    // the copied handler.
    if (GUIMsgHandler* h = m_handler.lock().get()) SetHandler(map.Map(h));
}

void GUIEventListener::Start() {
    // The nearest scroll view and scrollbar on this object or above.
    engine::ScrollRect* view = nullptr;
    engine::Scrollbar* bar = nullptr;
    // Each search keeps its first find, which is the nearest one. The walk begins at this object,
    // so its own scroll controls can be found too; the two Forward methods filter those out.
    for (engine::Transform* t = transform(); t != nullptr; t = t->parent()) {
        GameObject* go = t->gameObject();
        if (view == nullptr) view = go->GetComponent<engine::ScrollRect>();
        if (bar == nullptr) bar = go->GetComponent<engine::Scrollbar>();
        if (view != nullptr && bar != nullptr) break;
    }
    scrollRect = view ? engine::Share(view) : nullptr;
    scrollbar = bar ? engine::Share(bar) : nullptr;
}

engine::ScrollRect* GUIEventListener::ForwardScrollRect() const {
    auto view = scrollRect.lock();
    if (!engine::IsAlive(view) || view->gameObject() == gameObject()) return nullptr;
    return view.get();
}

engine::Scrollbar* GUIEventListener::ForwardScrollbar() const {
    auto bar = scrollbar.lock();
    if (!engine::IsAlive(bar) || bar->gameObject() == gameObject()) return nullptr;
    return bar.get();
}

void GUIEventListener::Update() {
    if (!longPressPending_ || engine::Time::unscaledTime() < longPressDue_) return;
    // Cleared before the call so that one press reports once. With a press at 10.0 and an interval
    // of 0.2, the first Update at 10.2 or later gets here.
    longPressPending_ = false;
    longPressing = true;
    if (GUIMsgHandler* h = Live()) h->OnGUILongPress(gameObject(), true);
}

void GUIEventListener::EndLongPress() {
    // Before the due time this cancels the press silently; after it, the handler gets one closing
    // false. The flag is cleared before sending, so a second call, even from inside the handler,
    // sends nothing.
    longPressPending_ = false;
    if (!longPressing) return;
    longPressing = false;
    if (GUIMsgHandler* h = Live()) h->OnGUILongPress(gameObject(), false);
}

void GUIEventListener::OnPointerDown(PointerEventData&) {
    // A second finger going down ends the first one's long press properly.
    EndLongPress();
    draging = false;
    longPressPending_ = true;
    // Fixed at the press, so changing longPressInterval takes effect with the next one.
    longPressDue_ = static_cast<double>(engine::Time::unscaledTime()) + static_cast<double>(longPressInterval);
    if (GUIMsgHandler* h = Live()) h->OnGUITouchDown(gameObject());
}

void GUIEventListener::OnPointerUp(PointerEventData&) {
    EndLongPress();
    if (GUIMsgHandler* h = Live()) h->OnGUITouchUp(gameObject());
}

void GUIEventListener::OnPointerClick(PointerEventData&) {
    // Depends on the click arriving before OnEndDrag, which clears draging; a click that comes
    // later is sent as usual.
    if (useDragBreak && draging) return;
    if (GUIMsgHandler* h = Live()) h->OnGUIClick(gameObject());
}

void GUIEventListener::OnBeginDrag(PointerEventData& e) {
    // The scrollbar takes precedence, and only one of the two gets the event.
    if (engine::Scrollbar* bar = ForwardScrollbar()) bar->OnBeginDrag(e);
    else if (engine::ScrollRect* view = ForwardScrollRect()) view->OnBeginDrag(e);
    EndLongPress();
    draging = true;
    if (GUIMsgHandler* h = Live()) h->OnGUIDragStart(gameObject(), e.position, e.delta);
}

void GUIEventListener::OnDrag(PointerEventData& e) {
    if (engine::Scrollbar* bar = ForwardScrollbar()) bar->OnDrag(e);
    else if (engine::ScrollRect* view = ForwardScrollRect()) view->OnDrag(e);
    if (GUIMsgHandler* h = Live()) h->OnGUIDrag(gameObject(), e.position, e.delta, e.pointerCurrentRaycast.gameObject);
}

void GUIEventListener::OnEndDrag(PointerEventData& e) {
    if (engine::ScrollRect* view = ForwardScrollRect()) view->OnEndDrag(e);
    draging = false;
    if (GUIMsgHandler* h = Live()) h->OnGUIDragEnd(gameObject(), e.pointerCurrentRaycast.gameObject);
}

void GUIEventListener::OnDisable() {
    // Closes a running press here because Update and the pointer-up may not reach a disabled
    // listener, and the handler would be left waiting for its false.
    EndLongPress();
    draging = false;
}

void GUIEventListener::OnTriggerEnter(engine::Collider* other) {
    if (other == nullptr) return;
    if (GUIMsgHandler* h = Live()) h->OnGUITriggerEnter(other->gameObject());
}

void GUIEventListener::OnTriggerExit(engine::Collider* other) {
    if (other == nullptr) return;
    if (GUIMsgHandler* h = Live()) h->OnGUITriggerExit(other->gameObject());
}

// Sends the same message as the 3D trigger, so the handler cannot tell the two kinds apart.
void GUIEventListener::OnTriggerEnter2D(engine::Collider2D* other) {
    if (other == nullptr) return;
    if (GUIMsgHandler* h = Live()) h->OnGUITriggerEnter(other->gameObject());
}

void GUIEventListener::OnTriggerExit2D(engine::Collider2D* other) {
    if (other == nullptr) return;
    if (GUIMsgHandler* h = Live()) h->OnGUITriggerExit(other->gameObject());
}
