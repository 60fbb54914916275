/*
 * Moves scroll views in response to script calls and drags, forwards their events and centres
 * rows. Paging and plain moves share one scheme: a call stores a target and raises isDragEnd, then
 * Update runs SnapStep each frame until it returns false, which clears the flag. PageScrollView
 * needs InintPageView first; until that has found pages, its page changes and drag handlers do
 * nothing. The delayed start position goes from Awake through Start and Update to Apply, and the
 * event transfers share one list to detect loops.
 */
#include "components/paged/paged_components.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/log/log.h"

namespace components {

using engine::ScrollRect;

namespace {

// The temporary lock ends here, so the returned pointer keeps nothing alive. Callers fetch it anew
// on each use and check for null instead of storing it.
template <class T>
T* Live(const std::weak_ptr<T>& w) {
    T* p = w.lock().get();
    return engine::IsAlive(p) ? p : nullptr;
}

// The share of the remaining distance to cover this frame. The cap keeps a long frame from
// overshooting: at speed 5, 0.02 s gives 0.1, while 0.3 s would give 1.5 and becomes 1.
float Factor(float speed) { return std::min(1.0f, engine::Time::deltaTime() * speed); }

}  // namespace

bool SnapStep(ScrollRect& view, float target, float factor, float tolerance) {
    // A speed of 0 or less also ends up here, and the snap stays pending.
    if (!(factor > 0)) return true;  // no time passed (time scale 0): wait
    const float cur = view.horizontalNormalizedPosition();
    // Each step takes a share of what is left, so the motion slows down: from 0 to 0.5 with factor
    // 0.1 it goes to 0.05, then 0.095. It would hardly ever land exactly, hence the tolerance.
    const float next = cur + (target - cur) * factor;
    view.SetHorizontalNormalizedPosition(next);
    // Read back from the view, because the view may not have taken the value it was given.
    const float now = view.horizontalNormalizedPosition();
    if (std::fabs(target - next) < tolerance || now == cur) {
        // Arrived, or the content did not move (nothing to scroll, or a step too small to show).
        view.SetHorizontalNormalizedPosition(target);
        return false;
    }
    return true;
}

// ---- PageScrollView

ScrollRect* PageScrollView::View() const { return Live(sRect); }

// The old pages are dropped before anything is looked up, so every early return leaves HasPages
// false. Without content the page callback is not called at all; with a refused pageCount it gets
// 0.
void PageScrollView::InintPageView() {
    isDragEnd = false;
    pageNum = 0;
    targetPos = 1;
    // Entry 0 is a filler at the left edge, so pages count from 1 and a page number indexes the
    // list directly.
    listPageValue.assign(1, 0.0f);
    if (!View()) sRect = engine::Share(gameObject()->GetComponent<ScrollRect>());
    if (!Live(listItem))
        if (engine::Transform* c = transform()->Find("Viewport/Content")) listItem = engine::Share(c);
    engine::Transform* content = Live(listItem);
    if (!content) return;
    int sum = 0;
    for (engine::Transform* child : content->children())
        if (child && child->gameObject() && child->gameObject()->activeSelf()) ++sum;
    if (pageCount <= 0) {
        engine::Log::Warning("PageScrollView " + gameObject()->name() + ": pageCount " + std::to_string(pageCount) +
                             " is not positive; the view has no pages");
        if (m_luaCallback_Btn) m_luaCallback_Btn(0);
        return;
    }
    pageNum = std::ceil(float(sum) / float(pageCount));
    if (m_luaCallback_Btn) m_luaCallback_Btn(pageNum);
    if (pageNum == 0) return;
    const int pages = int(pageNum);
    const int rem = sum % pageCount;
    // A last page that is at most half full pushes the later stops to the right. With 7 items, 3
    // per page: pageNum 3, rem 1, c = 1/9, so the stops are 0, 0.611 and 1.222 capped to 1. With 9
    // items rem is 0 and they are 0, 0.5 and 1.
    const float c = (rem != 0 && rem <= pageCount / 2) ? 1.0f / pageNum / pageNum : 0.0f;
    for (int d = 0; d < pages; ++d) {
        // One page cannot scroll: it sits at 0.
        float v = pages == 1 ? 0.0f : std::min(1.0f, c * float(d) + float(d) / float(pages - 1));
        listPageValue.push_back(v);
    }
}

void PageScrollView::StartSnap(float to) {
    m_targetPos = to;
    isDragEnd = true;
    if (ScrollRect* v = View()) v->StopMovement();
}

// Page 0 is accepted and goes to the filler's position, the left edge. The index callback is not
// called here, unlike in ChangePageViewNotAnimation.
void PageScrollView::ChangePageView(int num) {
    if (!HasPages() || num < 0 || num > int(pageNum)) return;
    targetPos = num;
    StartSnap(listPageValue[size_t(num)]);
}

void PageScrollView::ChangePageViewNotAnimation(int num) {
    if (!HasPages() || num < 0 || num > int(pageNum)) return;
    targetPos = num;
    // Cancels a snap still under way, which would otherwise pull the view back to its old target
    // in the next Update.
    isDragEnd = false;
    if (ScrollRect* v = View()) {
        v->StopMovement();
        v->SetHorizontalNormalizedPosition(listPageValue[size_t(num)]);
    }
    if (m_luaCallback_Index) m_luaCallback_Index(num);
}

void PageScrollView::OnBeginDrag(engine::PointerEventData&) {
    if (!HasPages()) return;
    if (ScrollRect* v = View()) beginDragPos = v->horizontalNormalizedPosition();
}

void PageScrollView::OnEndDrag(engine::PointerEventData&) {
    ScrollRect* v = View();
    if (!HasPages() || !v) return;
    const float pos = v->horizontalNormalizedPosition();
    // Extends the drag in its own direction so that a short one can turn the page. On page 1 at 0,
    // a drag to 0.05 counts as 0.15 with sensitivity 0.1 and selects page 2.
    endDragPos = pos > beginDragPos ? pos + sensitivity : pos - sensitivity;
    if (targetPos < 0 || targetPos > int(pageNum)) targetPos = 1;  // a script wrote something odd
    const float here = listPageValue[size_t(targetPos)];
    // One drag moves by one page at most. At the first or last page targetPos can stay as it is;
    // the snap then returns the view to that page, and the callback still reports it.
    if (here - endDragPos >= 0 && targetPos > 1) targetPos -= 1;
    else if (here - endDragPos <= 0 && int(pageNum) > targetPos) targetPos += 1;
    StartSnap(listPageValue[size_t(targetPos)]);
    if (m_luaCallback_Index) m_luaCallback_Index(targetPos);
}

void PageScrollView::Update() {
    if (!isDragEnd) return;
    ScrollRect* v = View();
    if (!v) {
        isDragEnd = false;
        return;
    }
    isDragEnd = SnapStep(*v, m_targetPos, Factor(normalSpeed), 0.00001f);
}

// ---- PageMove

void PageMove::Awake() { sRect = engine::Share(gameObject()->GetComponent<ScrollRect>()); }

// Here num is a normalized position, not a page index, and its range is not checked.
void PageMove::SetMove(float num) {
    pageNum = num;
    isDragEnd = true;
    if (ScrollRect* v = Live(sRect)) v->StopMovement();
}

void PageMove::Update() {
    if (!isDragEnd) return;
    ScrollRect* v = Live(sRect);
    if (!v) {
        isDragEnd = false;
        return;
    }
    isDragEnd = SnapStep(*v, pageNum, Factor(normalSpeed), normalError);
}

// ---- ScrollRectSetPosition

ScrollRect* ScrollRectSetPosition::View() const { return Live(scrollRect); }

// A view set beforehand is kept. If none is found, pending_ stays false and the later calls do
// nothing.
void ScrollRectSetPosition::Awake() {
    if (!View()) scrollRect = engine::Share(gameObject()->GetComponent<ScrollRect>());
    if (ScrollRect* v = View()) {
        v->SetEnabled(false);
        pending_ = true;
    }
}

// Update counts only from here on, so time between Awake and Start is not part of the wait.
void ScrollRectSetPosition::Start() { started_ = true; }

void ScrollRectSetPosition::Update() {
    if (!pending_ || !started_) return;
    waited_ += engine::Time::timeScale() > 0 ? engine::Time::deltaTime() : engine::Time::unscaledDeltaTime();
    if (waited_ >= wait) Apply();
}

void ScrollRectSetPosition::OnDisable() {
    if (pending_) Apply();
}

void ScrollRectSetPosition::Apply() {
    // Cleared first so that the position is applied once only, whether the wait or OnDisable gets
    // here first, and so that a lost view ends the wait too.
    pending_ = false;
    ScrollRect* v = View();
    if (!v) return;
    v->SetVerticalNormalizedPosition(verticalNormalizedPosition);
    v->SetEnabled(true);
}

// ---- ScrollRectTransfer

namespace {
// The transfers forwarding an event right now (innermost last).
std::vector<const ScrollRectTransfer*>& Forwarding() {
    // Shared by all transfers, since a loop can run through several objects and no single transfer
    // could see it.
    static std::vector<const ScrollRectTransfer*> active;
    return active;
}
}  // namespace

void ScrollRectTransfer::Forward(engine::PointerEventData& e, engine::EventKind kind) {
    engine::GameObject* to = Live(target);
    if (!to) return;
    auto& active = Forwarding();
    // A loop: the target is this object, or one whose transfer is already forwarding this event.
    bool loop = to == gameObject();
    // Example: A targets B and B targets A. A is in the list while B handles the event, so B finds
    // its target there and stops.
    for (const ScrollRectTransfer* t : active) loop = loop || t == this || t->gameObject() == to;
    if (loop) {
        if (!warned_)
            engine::Log::Warning("ScrollRectTransfer on " + gameObject()->name() + ": the events to " + to->name() +
                                 " come back to it; not forwarded");
        warned_ = true;
        return;
    }
    active.push_back(this);
    // The entry has to go on both ways out; one left behind would make later events look like a
    // loop.
    try {
        engine::ExecuteEvents::Execute(to, e, kind);
    } catch (...) {
        active.pop_back();
        throw;
    }
    active.pop_back();
}

// ---- SimpleCenterLayout

void SimpleCenterLayout::CenterLayout() {
    std::vector<engine::RectTransform*> items;
    for (engine::Transform* child : transform()->children())
        if (auto* rt = dynamic_cast<engine::RectTransform*>(child); rt && rt->gameObject()->activeSelf()) items.push_back(rt);
    if (items.empty()) return;
    const float w = items.back()->rect().width;
    const float n = float(items.size());
    // Offsets are symmetric about 0: three items 100 wide go to -100, 0 and 100, two go to -50 and
    // 50.
    for (size_t i = 0; i < items.size(); ++i) items[i]->SetAnchoredPosition({w * float(i) - w * (n - 1) / 2, 0});
}

}  // namespace components
