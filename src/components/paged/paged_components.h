#pragma once
// Components around the engine's ScrollRect: a horizontally paged view that snaps to pages after a
// drag (PageScrollView), a snap-to-position mover (PageMove), a delayed start position
// (ScrollRectSetPosition), a forwarder of drag and scroll events (ScrollRectTransfer) and a row
// layout centring the active children (SimpleCenterLayout). Positions are the scroll view's
// horizontal normalized positions (0 left, 1 right).
//
// Snapping interpolates towards the target by frame time * normalSpeed (scaled frame time) each
// Update. It ends once within its tolerance, and also when a step no longer moves the content
// (content no wider than the viewport, or a step below the scroll view's smallest move): the view
// then jumps to the target. Starting a snap stops the scroll view's inertia, so the two do not
// fight.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/events/event_system.h"
#include "engine/ui/controls.h"

namespace components {

// Moves a scroll view's horizontal position towards `target`; false once snapping has ended.
bool SnapStep(engine::ScrollRect& view, float target, float factor, float tolerance);

class PageScrollView : public engine::Behaviour, public engine::IBeginDragHandler, public engine::IEndDragHandler {
public:
    using PageCallback = std::function<void(float)>;
    using IndexCallback = std::function<void(int)>;

    float normalSpeed = 5;
    int pageCount = 1;  // items per page
    std::weak_ptr<engine::Transform> listItem;
    float sensitivity = 0.1f;

    // Run-time state.
    std::weak_ptr<engine::ScrollRect> sRect;
    float pageNum = 0;
    std::vector<float> listPageValue{0.0f};
    float m_targetPos = 0;
    float beginDragPos = 0;
    float endDragPos = 0;
    int targetPos = 1;
    bool isDragEnd = false;
    PageCallback m_luaCallback_Btn;
    IndexCallback m_luaCallback_Index;

    void InitCallback_Btn(PageCallback callback) { m_luaCallback_Btn = std::move(callback); }
    void InitCallback_Index(IndexCallback callback) { m_luaCallback_Index = std::move(callback); }
    // Rebuilds the pages from the active items. A pageCount of 0 or less is refused (logged): no pages.
    void InintPageView();
    // Page numbers outside 0..pageNum are ignored.
    void ChangePageView(int num);
    void ChangePageViewNotAnimation(int num);

    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
    void Update() override;

private:
    engine::ScrollRect* View() const;
    bool HasPages() const { return pageNum >= 1 && listPageValue.size() > 1; }
    void StartSnap(float to);
};

class PageMove : public engine::Behaviour {
public:
    float pageNum = 0;  // the target position
    bool isDragEnd = false;
    float normalSpeed = 5;
    float normalError = 0.0001f;
    std::weak_ptr<engine::ScrollRect> sRect;

    void SetMove(float num);
    void SetIsDragEnd(bool dragEnd) { isDragEnd = dragEnd; }
    void Awake() override;
    void Update() override;
};

// Disables its scroll view at creation and, `wait` seconds of game time after start, sets its
// vertical position and enables it again. While the time scale is 0 the wait runs on real time, and
// when the object is deactivated or this behaviour disabled during the wait the position is applied
// at once, so the view is never left disabled.
class ScrollRectSetPosition : public engine::Behaviour {
public:
    float verticalNormalizedPosition = 1;
    float wait = 1;
    std::weak_ptr<engine::ScrollRect> scrollRect;

    bool pending() const { return pending_; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    void Apply();
    engine::ScrollRect* View() const;
    bool pending_ = false;
    bool started_ = false;
    float waited_ = 0;
};

// Passes the drag and scroll events it receives, unchanged, to every handler of the same kind on
// `target`. A target that is its own object, or a chain of transfers that leads back to one already
// forwarding the event, is not followed (logged once per transfer).
class ScrollRectTransfer : public engine::Behaviour,
                           public engine::IBeginDragHandler,
                           public engine::IDragHandler,
                           public engine::IEndDragHandler,
                           public engine::IScrollHandler {
public:
    std::weak_ptr<engine::GameObject> target;

    void OnBeginDrag(engine::PointerEventData& e) override { Forward(e, engine::EventKind::BeginDrag); }
    void OnDrag(engine::PointerEventData& e) override { Forward(e, engine::EventKind::Drag); }
    void OnEndDrag(engine::PointerEventData& e) override { Forward(e, engine::EventKind::EndDrag); }
    void OnScroll(engine::PointerEventData& e) override { Forward(e, engine::EventKind::Scroll); }

private:
    void Forward(engine::PointerEventData& e, engine::EventKind kind);
    bool warned_ = false;
};

// Places the active children in a centred row, all taken as wide as the last of them; y becomes 0.
class SimpleCenterLayout : public engine::Behaviour {
public:
    void CenterLayout();
    void OnEnable() override { CenterLayout(); }
};

}  // namespace components
