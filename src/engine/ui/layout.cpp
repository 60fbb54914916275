/*
 * Measures and places rectangles for automatic layout, one axis at a time. GetLayoutSizes supplies
 * the sizes: groups ask it about their children, a fitter about its own rectangle. RebuildLayout
 * gathers the active controllers under a root, lets groups fill their totals from the innermost
 * out, then lets fitters and groups write sizes and positions from the outermost in. The state
 * they share is LayoutGroup::totals, so CalculateLayoutInput has to run for an axis before
 * SetLayout or a parent's measuring reads it.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/graphic.h"

namespace engine {
namespace {

// Negative means "not set"; zero is a real override.
float Get(float v, float fallback) { return v >= 0 ? v : fallback; }

// Equal anchors are not written again, so a pass over a settled layout leaves them untouched.
void SetIfChanged(RectTransform* rt, glm::vec2 anchorMin, glm::vec2 anchorMax) {
    if (rt->anchorMin() != anchorMin) rt->SetAnchorMin(anchorMin);
    if (rt->anchorMax() != anchorMax) rt->SetAnchorMax(anchorMax);
}

}  // namespace

// For a rect with a group this returns the stored totals, which are only as fresh as that group's
// last CalculateLayoutInput for the axis. A null rect gives all zeros.
LayoutSizes GetLayoutSizes(RectTransform* rect, int axis) {
    LayoutSizes s;
    if (!rect) return s;
    GameObject* go = rect->gameObject();
    if (auto* g = go->GetComponent<LayoutGroup>(); g && g->isActiveAndEnabled()) {
        s = g->totals[axis];
    } else if (auto* gr = go->GetComponent<Graphic>(); gr && gr->isActiveAndEnabled()) {
        const float p = axis == 0 ? gr->preferredWidth() : gr->preferredHeight();
        s.preferred = std::max(0.0f, p);
    }
    // The element overrides each of the three values separately, on top of what the group or
    // graphic gave.
    if (auto* e = go->GetComponent<LayoutElement>(); e && e->isActiveAndEnabled()) {
        s.min = Get(axis == 0 ? e->minWidth : e->minHeight, s.min);
        s.preferred = Get(axis == 0 ? e->preferredWidth : e->preferredHeight, s.preferred);
        s.flexible = Get(axis == 0 ? e->flexibleWidth : e->flexibleHeight, s.flexible);
    }
    // Keeps preferred >= min, which the interpolation in SetLayout relies on: a text 80 wide with
    // minWidth 100 ends as min 100, preferred 100.
    s.preferred = std::max(s.preferred, s.min);
    return s;
}

// Switching a layout component on or off changes what GetLayoutSizes, Children and Collect pick
// up, so these hooks ask for a new pass. Assigning a public field such as padding does not come
// through here.
void LayoutElement::OnEnable() { Canvas::SetLayoutDirty(); }
void LayoutElement::OnDisable() { Canvas::SetLayoutDirty(); }
void LayoutGroup::OnEnable() { Canvas::SetLayoutDirty(); }
void LayoutGroup::OnDisable() { Canvas::SetLayoutDirty(); }
void ContentSizeFitter::OnEnable() { Canvas::SetLayoutDirty(); }
void ContentSizeFitter::OnDisable() { Canvas::SetLayoutDirty(); }

// Measuring and placing both use this list, so they agree on which children count. The order is
// that of the transform's children.
std::vector<RectTransform*> LayoutGroup::Children() const {
    std::vector<RectTransform*> out;
    for (Transform* t : transform()->children()) {
        auto* rt = dynamic_cast<RectTransform*>(t);
        if (!rt || !rt->gameObject()->activeInHierarchy()) continue;
        if (auto* e = rt->gameObject()->GetComponent<LayoutElement>(); e && e->isActiveAndEnabled() && e->ignoreLayout)
            continue;
        out.push_back(rt);
    }
    return out;
}

// Example on the horizontal axis: width 200, padding 10 + 10, required 100 and childAlignment 4
// give surplus 80, frac 0.5 and a start of 10 + 40 = 50.
float LayoutGroup::StartOffset(int axis, float required) const {
    auto* rt = dynamic_cast<RectTransform*>(transform());
    const float available = rt ? (axis == 0 ? rt->rect().width : rt->rect().height) : 0;
    const float pad = axis == 0 ? padding.x + padding.y : padding.z + padding.w;
    const float surplus = available - required - pad;
    // Alignment along the axis: 0 start, 0.5 middle, 1 end (rows top to bottom).
    const float frac = axis == 0 ? float(childAlignment % 3) * 0.5f : float(childAlignment / 3) * 0.5f;
    return (axis == 0 ? padding.x : padding.z) + surplus * frac;
}

// pos: from the parent's left edge (axis 0) or top edge (axis 1), as the engine measures.
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) {
    glm::vec2 amin = child->anchorMin(), amax = child->anchorMax();
    // Both anchors of the axis go to the same edge, so that sizeDelta is the size itself and the
    // position is measured from that edge.
    if (axis == 0) amin.x = amax.x = 0;
    else amin.y = amax.y = 1;
    SetIfChanged(child, amin, amax);
    glm::vec2 sd = child->sizeDelta();
    if (sd[axis] != size) {
        sd[axis] = size;
        child->SetSizeDelta(sd);
    }
    glm::vec2 ap = child->anchoredPosition();
    // The anchored position is that of the pivot, and y grows upwards: pos 10, size 40 and pivot.y
    // 0.5 give -10 - 20 = -30.
    const float p = axis == 0 ? pos + size * child->pivot().x : -pos - size * (1 - child->pivot().y);
    if (ap[axis] != p) {
        ap[axis] = p;
        child->SetAnchoredPosition(ap);
    }
}

// Along the group's direction sizes add up with spacing between them; across it the largest child
// decides. Padding 20 in all, spacing 10 and preferred sizes 50 and 70 give 150 along and 90
// across.
void HorizontalOrVerticalLayoutGroup::CalculateLayoutInput(int axis) {
    const bool along = (axis == 1) == isVertical();
    const float pad = axis == 0 ? padding.x + padding.y : padding.z + padding.w;
    const bool control = axis == 0 ? childControlWidth : childControlHeight;
    const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    LayoutSizes t{pad, pad, 0};
    auto kids = Children();
    for (size_t i = 0; i < kids.size(); ++i) {
        LayoutSizes c = GetLayoutSizes(kids[i], axis);
        // A child whose size is not controlled counts with its current size, as both minimum and
        // preferred.
        if (!control) {
            const float size = axis == 0 ? kids[i]->rect().width : kids[i]->rect().height;
            c = {size, size, 0};
        }
        if (expand) c.flexible = std::max(c.flexible, 1.0f);
        if (along) {
            t.min += c.min + (i > 0 ? spacing : 0);
            t.preferred += c.preferred + (i > 0 ? spacing : 0);
            t.flexible += c.flexible;
        } else {
            t.min = std::max(t.min, c.min + pad);
            t.preferred = std::max(t.preferred, c.preferred + pad);
            t.flexible = std::max(t.flexible, c.flexible);
        }
    }
    t.preferred = std::max(t.preferred, t.min);
    totals[axis] = t;
}

void HorizontalOrVerticalLayoutGroup::SetLayout(int axis) {
    auto* rt = dynamic_cast<RectTransform*>(transform());
    if (!rt) return;
    const float size = axis == 0 ? rt->rect().width : rt->rect().height;
    const bool along = (axis == 1) == isVertical();
    const bool control = axis == 0 ? childControlWidth : childControlHeight;
    const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    const float padStart = axis == 0 ? padding.x : padding.z;
    const float pad = axis == 0 ? padding.x + padding.y : padding.z + padding.w;
    auto kids = Children();
    // Only placement is reversed; the sums and maxima in totals do not depend on the order.
    if (reverseArrangement) std::reverse(kids.begin(), kids.end());
    if (!along) {
        const float inner = size - pad;
        for (RectTransform* k : kids) {
            LayoutSizes c = GetLayoutSizes(k, axis);
            float s = control ? std::clamp(inner, c.min, expand || c.flexible > 0 ? inner : std::max(c.min, c.preferred))
                              : (axis == 0 ? k->rect().width : k->rect().height);
            // Without expansion or flexibility the preferred size is cut to the inner space but
            // not below the minimum: min 30, preferred 80, inner 60 gives 60.
            if (control && !(expand || c.flexible > 0)) s = std::max(c.min, std::min(c.preferred, inner));
            if (control && (expand || c.flexible > 0)) s = std::max(c.min, inner);
            const float frac = axis == 0 ? float(childAlignment % 3) * 0.5f : float(childAlignment / 3) * 0.5f;
            SetChildAlongAxis(k, axis, padStart + (inner - s) * frac, s);
        }
        return;
    }
    const LayoutSizes& t = totals[axis];
    float pos = padStart;
    float minToPref = 0, extra = 0;
    // Between minimum and preferred all children grow by the same fraction: totals 100 and 200
    // with size 150 give 0.5. The test also keeps the division away from zero; equal totals mean
    // each child's two sizes are equal too.
    if (t.min != t.preferred) minToPref = std::clamp((size - t.min) / (t.preferred - t.min), 0.0f, 1.0f);
    // Space beyond the preferred total is shared per flexible unit: size 300, preferred 200 and
    // flexible 4 give 25 a unit.
    if (size > t.preferred && t.flexible > 0) extra = (size - t.preferred) / t.flexible;
    // With nothing flexible no child absorbs leftover space, so childAlignment shifts the whole
    // run. StartOffset accounts for padding itself, hence it is taken off here.
    if (t.flexible == 0) pos = StartOffset(axis, t.preferred - pad);
    for (size_t i = 0; i < kids.size(); ++i) {
        RectTransform* k = kids[i];
        LayoutSizes c = GetLayoutSizes(k, axis);
        float s;
        if (control) {
            if (expand) c.flexible = std::max(c.flexible, 1.0f);
            s = c.min + (c.preferred - c.min) * minToPref + c.flexible * extra;
        } else {
            s = axis == 0 ? k->rect().width : k->rect().height;
            if (expand) s += extra;
        }
        SetChildAlongAxis(k, axis, pos, s);
        pos += s + spacing;
    }
}

// The side that is not fixed is the child count divided and rounded up: 7 children in 3 columns
// need 3 rows.
void GridLayoutGroup::Counts(int n, int* cols, int* rows) const {
    auto* rt = dynamic_cast<RectTransform*>(transform());
    int c = 1, r = 1;
    if (constraint == FixedColumnCount) {
        c = std::max(1, constraintCount);
        r = (n + c - 1) / c;
    } else if (constraint == FixedRowCount) {
        r = std::max(1, constraintCount);
        c = (n + r - 1) / r;
    } else {
        const float width = rt ? rt->rect().width : 0;
        // n cells have only n - 1 gaps, so one spacing is added to the width first: width 320,
        // cell 100, spacing 10 gives 330 / 110 = 3 columns. The 0.001 keeps an exact fit from
        // being rounded down; a step of zero or less gives one column.
        c = cellSize.x + spacing.x > 0 ? std::max(1, int(std::floor((width - padding.x - padding.y + spacing.x + 0.001f) /
                                                                    (cellSize.x + spacing.x))))
                                        : 1;
        r = (n + c - 1) / c;
    }
    *cols = std::max(1, c);
    *rows = std::max(1, r);
}

void GridLayoutGroup::CalculateLayoutInput(int axis) {
    const int n = int(Children().size());
    int cols, rows;
    Counts(n, &cols, &rows);
    // A fixed column count reserves all its columns even with fewer children; otherwise only
    // filled columns count.
    const int count = axis == 0 ? (constraint == FixedColumnCount ? cols : std::min(n, cols)) : rows;
    const float pad = axis == 0 ? padding.x + padding.y : padding.z + padding.w;
    const float v = pad + cellSize[axis] * float(count) + spacing[axis] * float(std::max(0, count - 1));
    totals[axis] = {v, v, 0};
}

void GridLayoutGroup::SetLayout(int axis) {
    auto kids = Children();
    int cols, rows;
    Counts(int(kids.size()), &cols, &rows);
    // The block is aligned and mirrored by this width, so two children in a five-column grid are
    // treated as two columns wide.
    const int usedCols = std::min(int(kids.size()), cols);
    const float required = cellSize[axis] * float(axis == 0 ? usedCols : rows) +
                           spacing[axis] * float(std::max(0, (axis == 0 ? usedCols : rows) - 1));
    const float start = StartOffset(axis, required);
    for (size_t i = 0; i < kids.size(); ++i) {
        int col, row;
        if (startAxis == 0) {
            col = int(i) % cols;
            row = int(i) / cols;
        } else {
            row = int(i) % rows;
            col = int(i) / rows;
        }
        // Right and lower corners mirror the index: with 3 columns, column 0 becomes 2.
        if (startCorner % 2 == 1) col = usedCols - 1 - col;
        if (startCorner / 2 == 1) row = rows - 1 - row;
        const int idx = axis == 0 ? col : row;
        SetChildAlongAxis(kids[i], axis, start + (cellSize[axis] + spacing[axis]) * float(idx), cellSize[axis]);
    }
}

void ContentSizeFitter::SetLayout(int axis) {
    const int fit = axis == 0 ? horizontalFit : verticalFit;
    auto* rt = dynamic_cast<RectTransform*>(transform());
    if (fit == Unconstrained || !rt) return;
    // Reads the totals of a group on the same object, so it must follow the measuring step. With
    // no group, graphic or element to give a size, the rect shrinks to 0.
    LayoutSizes s = GetLayoutSizes(rt, axis);
    const float size = fit == MinSize ? s.min : s.preferred;
    const float current = axis == 0 ? rt->rect().width : rt->rect().height;
    if (std::fabs(current - size) > 0.0001f) rt->SetSizeWithCurrentAnchors(axis, size);
}

namespace {
// Lists parents before their children; RebuildLayout depends on this order in both directions. An
// inactive object ends the descent, while a disabled component does not hide the children below
// it.
void Collect(Transform* t, std::vector<Component*>& out) {
    if (!t->gameObject()->activeInHierarchy()) return;
    for (const auto& c : t->gameObject()->components()) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (b && b->isActiveAndEnabled() && (dynamic_cast<LayoutGroup*>(b) || dynamic_cast<ContentSizeFitter*>(b)))
            out.push_back(b);
    }
    for (Transform* c : t->children()) Collect(c, out);
}
}  // namespace

void RebuildLayout(Transform* root) {
    std::vector<Component*> controllers;
    Collect(root, controllers);
    if (controllers.empty()) return;
    // Width is finished before height starts because a Flexible grid derives its columns, and so
    // its rows, from its own width.
    for (int axis = 0; axis < 2; ++axis) {
        // Sizes from the innermost out, then placement from the outermost in.
        for (auto it = controllers.rbegin(); it != controllers.rend(); ++it)
            if (auto* g = dynamic_cast<LayoutGroup*>(*it)) g->CalculateLayoutInput(axis);
        for (Component* c : controllers) {
            if (auto* f = dynamic_cast<ContentSizeFitter*>(c)) f->SetLayout(axis);
            if (auto* g = dynamic_cast<LayoutGroup*>(c)) g->SetLayout(axis);
        }
    }
}

}  // namespace engine
