#pragma once
// GUIEventListener: turns the engine's pointer and trigger events on one control into its
// GUIMsgHandler's messages.
//
//   pointer down   ends a long press still running, then clears the flags, schedules the long
//                  press (longPressInterval seconds of real time, so a time scale of 0 does not
//                  stop it) and sends onTouchDown
//   long press     onLongPress true once per press; onLongPress false when the pointer goes up,
//                  a drag begins or the listener is disabled
//   pointer up     (long press end) onTouchUp
//   click          onClick, unless useDragBreak is set and the click ends a drag
//   begin drag     handed on to the enclosing scrollbar, else scroll view (so a list still
//                  scrolls), long press end, onDragStart; drag likewise (onDrag); end drag to the
//                  scroll view only (onDragEnd)
//   triggers       onTriggerEnter / onTriggerExit with the other collider's object as sender
// The enclosing scroll view and scrollbar (this object or its ancestors) are found at Start; one
// on this very object already gets the events from the event system and is not handed them again.
// Main thread only.
#include <memory>

#include "engine/core/component.h"
#include "engine/events/event_system.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics2d.h"

class GUIMsgHandler;

namespace engine {
class ScrollRect;
class Scrollbar;
}  // namespace engine

class GUIEventListener : public engine::Behaviour,
                         public engine::IPointerClickHandler,
                         public engine::IPointerDownHandler,
                         public engine::IPointerUpHandler,
                         public engine::IBeginDragHandler,
                         public engine::IDragHandler,
                         public engine::IEndDragHandler,
                         public engine::TriggerHandler,
                         public engine::TriggerHandler2D {
public:
    bool useDragBreak = false;
    float longPressInterval = 0.2f;
    bool longPressing = false;
    bool draging = false;
    std::weak_ptr<engine::ScrollRect> scrollRect;  // found at Start
    std::weak_ptr<engine::Scrollbar> scrollbar;

    GUIEventListener() = default;
    GUIEventListener(const GUIEventListener& other);

    // The object's listener (added when it has none), connected to handler.
    static GUIEventListener* Get(engine::GameObject* sceneObject, GUIMsgHandler* handler);

    // The handler; none (with an error naming the object) when it has none. The event steps send
    // only when a handler is set, without the error.
    GUIMsgHandler* Handler() const;
    void SetHandler(GUIMsgHandler* handler);
    bool HasHandler() const;

    void OnPointerClick(engine::PointerEventData& e) override;
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerStay(engine::Collider* other) override {}
    void OnTriggerExit(engine::Collider* other) override;
    void OnTriggerEnter2D(engine::Collider2D* other) override;
    void OnTriggerExit2D(engine::Collider2D* other) override;

    std::string_view TypeName() const override { return "GUIEventListener"; }
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void RemapReferences(const engine::CloneMap& map) override;

private:
    void EndLongPress();
    GUIMsgHandler* Live() const;  // the handler without logging, or null
    engine::ScrollRect* ForwardScrollRect() const;
    engine::Scrollbar* ForwardScrollbar() const;

    std::weak_ptr<GUIMsgHandler> m_handler;
    bool longPressPending_ = false;
    double longPressDue_ = 0;  // unscaled time
};
