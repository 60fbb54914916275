#pragma once
// Auto layout: LayoutElement, HorizontalLayoutGroup, VerticalLayoutGroup, GridLayoutGroup and
// ContentSizeFitter, run by Canvas::ForceUpdateCanvases when something changed.
//
// A child's min/preferred/flexible sizes come from its LayoutElement (values >= 0 override), else
// from a layout group on it, else from its graphic (Text measures its text, Image its sprite), else
// 0 (flexible 0). Groups lay out their active children that do not ignore layout, widths first (from
// the innermost group out), then heights, as the engine does. padding is [left, right, top, bottom].
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/game_object.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

struct LayoutSizes {
    float min = 0, preferred = 0, flexible = 0;
};
// The sizes of a rect along an axis (0 horizontal, 1 vertical).
LayoutSizes GetLayoutSizes(RectTransform* rect, int axis);

class LayoutElement : public UIBehaviour {
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1, preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
    int layoutPriority = 1;
    void OnEnable() override;
    void OnDisable() override;
};

class LayoutGroup : public UIBehaviour {
public:
    glm::vec4 padding{0.0f};  // left, right, top, bottom
    int childAlignment = 0;   // TextAnchor
    // Totals along an axis, computed in the layout pass.
    LayoutSizes totals[2];
    virtual void CalculateLayoutInput(int axis) = 0;
    virtual void SetLayout(int axis) = 0;
    std::vector<RectTransform*> Children() const;
    void OnEnable() override;
    void OnDisable() override;

protected:
    void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size);
    float StartOffset(int axis, float requiredSpace) const;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childForceExpandWidth = true, childForceExpandHeight = true;
    bool childControlWidth = true, childControlHeight = true;
    bool reverseArrangement = false;
    void CalculateLayoutInput(int axis) override;
    void SetLayout(int axis) override;

protected:
    virtual bool isVertical() const = 0;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
protected:
    bool isVertical() const override { return false; }
};
class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
protected:
    bool isVertical() const override { return true; }
};

class GridLayoutGroup : public LayoutGroup {
public:
    enum Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };
    glm::vec2 cellSize{100, 100};
    glm::vec2 spacing{0, 0};
    int startCorner = 0;  // 0 upper left, 1 upper right, 2 lower left, 3 lower right
    int startAxis = 0;    // 0 horizontal, 1 vertical
    int constraint = Flexible;
    int constraintCount = 2;
    void CalculateLayoutInput(int axis) override;
    void SetLayout(int axis) override;

private:
    void Counts(int n, int* cols, int* rows) const;
};

class ContentSizeFitter : public UIBehaviour {
public:
    enum FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
    int horizontalFit = Unconstrained;
    int verticalFit = Unconstrained;
    void SetLayout(int axis);
    void OnEnable() override;
    void OnDisable() override;
};

// One layout pass over a hierarchy (what ForceUpdateCanvases runs for each root canvas).
void RebuildLayout(Transform* root);

}  // namespace engine
