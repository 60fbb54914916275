// Transform and RectTransform.
#include "lua/bindings/binding_list.h"
#include "lua/bindings/placement_members.h"

using engine::RectTransform;
using engine::Transform;

namespace lua::bindings {
namespace {

// Exposes placement to scripts for plain transforms and for rectangles laid out by anchors. The
// members in AddPlacementMembers are a template taking two adapters, one from the bound object to
// its transform and one on pointers; here the object already is the transform, so both return
// their argument unchanged. RectTransform names Transform as its base and adds only the
// rectangle's own members.
Transform& Self(Transform& t) { return t; }
Transform* Same(Transform* t) { return t; }

}  // namespace

BindingClass BindTransform() {
    lua::bind::ClassBuilder<Transform> b("Transform", "Component");
    // Takes the builder by reference, so it must run before Build; the two members below are then
    // added to the same builder.
    AddPlacementMembers<Transform, &Self, &Same>(b);
    b.Field<&Transform::hasChanged>("hasChanged")
        .Method<[](Transform& t, std::string_view path) { return t.Find(path); }>("Find");
    return b.Build();
}

BindingClass BindRectTransform() {
    using glm::vec2;
    return lua::bind::ClassBuilder<RectTransform>("RectTransform", "Transform")
        .Prop<&RectTransform::anchorMin, &RectTransform::SetAnchorMin>("anchorMin")
        .Prop<&RectTransform::anchorMax, &RectTransform::SetAnchorMax>("anchorMax")
        .Prop<&RectTransform::pivot, &RectTransform::SetPivot>("pivot")
        .Prop<&RectTransform::sizeDelta, &RectTransform::SetSizeDelta>("sizeDelta")
        .Prop<&RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition>("anchoredPosition")
        .Prop<&RectTransform::anchoredPosition3D, &RectTransform::SetAnchoredPosition3D>("anchoredPosition3D")
        .Prop<&RectTransform::offsetMin, &RectTransform::SetOffsetMin>("offsetMin")
        .Prop<&RectTransform::offsetMax, &RectTransform::SetOffsetMax>("offsetMax")
        .Get<[](const RectTransform& r) {
            engine::RectF f = r.rect();
            // Repacks the engine's RectF field by field into the Rect type given to scripts.
            return engine::Rect{f.x, f.y, f.width, f.height};
        }>("rect")
        .Method<&RectTransform::SetSizeWithCurrentAnchors>("SetSizeWithCurrentAnchors")
        .Method<[](const RectTransform& r) {
            glm::vec3 c[4];
            r.GetWorldCorners(c);
            // The vector owns copies of the corners in the order they were filled, as the local
            // array ends with this call.
            return std::vector<glm::vec3>{c[0], c[1], c[2], c[3]};
        }>("GetWorldCorners")
        .Build();
}

}  // namespace lua::bindings
