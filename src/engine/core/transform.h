#pragma once
// Position, rotation and scale in a hierarchy.
//
// Conventions: +Y up, +Z forward, +X right; rotations are glm quaternions; Euler angles are degrees
// applied Z, then X, then Y (q = qy * qx * qz) and read back in [0, 360). Getters are named after the
// property (position(), localScale()), setters Set<Property>. World values are derived from the
// parent chain through a cached local-to-world matrix.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace engine {

enum class Space { World, Self };

glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& q);  // degrees, each in [0, 360)

class Transform : public Component {
public:
    Transform() = default;
    Transform(const Transform& other);  // local values only; no parent, no children
    ~Transform() override;

    // ---- local
    const glm::vec3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const glm::vec3& p);
    const glm::quat& localRotation() const { return localRotation_; }
    void SetLocalRotation(const glm::quat& q);
    glm::vec3 localEulerAngles() const { return QuatToEuler(localRotation_); }
    void SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(EulerToQuat(degrees)); }
    const glm::vec3& localScale() const { return localScale_; }
    void SetLocalScale(const glm::vec3& s);

    // ---- world
    glm::vec3 position() const;
    void SetPosition(const glm::vec3& p);
    glm::quat rotation() const;
    void SetRotation(const glm::quat& q);
    glm::vec3 eulerAngles() const { return QuatToEuler(rotation()); }
    void SetEulerAngles(const glm::vec3& degrees) { SetRotation(EulerToQuat(degrees)); }
    glm::vec3 lossyScale() const;
    void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    glm::vec3 forward() const;
    glm::vec3 up() const;
    glm::vec3 right() const;

    const glm::mat4& localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const;

    // Points get position, rotation and scale; directions rotation only; vectors rotation and scale.
    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const;
    glm::vec3 InverseTransformDirection(const glm::vec3& d) const;
    glm::vec3 TransformVector(const glm::vec3& v) const;
    glm::vec3 InverseTransformVector(const glm::vec3& v) const;

    void Translate(const glm::vec3& delta, Space relativeTo = Space::Self);
    void Rotate(const glm::vec3& eulerDegrees, Space relativeTo = Space::Self);
    void RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees);
    void LookAt(const glm::vec3& worldPosition, const glm::vec3& worldUp = glm::vec3(0, 1, 0));
    void LookAt(const Transform* target, const glm::vec3& worldUp = glm::vec3(0, 1, 0));

    // ---- hierarchy
    Transform* parent() const { return parent_; }
    // worldPositionStays keeps the world placement (the local values change). Parenting under a
    // descendant or itself is refused with an error in the log. Null makes it a root.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();
    const Transform* root() const;
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;  // null out of range
    const std::vector<Transform*>& children() const { return children_; }
    bool IsChildOf(const Transform* parent) const;  // itself counts
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    void DetachChildren();
    // Direct child by name, or a "a/b/c" path of names one level at a time (inactive children too).
    // Empty path parts never match. Null when nothing matches.
    Transform* Find(std::string_view path) const;

    // Set when the transform changes; cleared by whoever watches it.
    bool hasChanged = false;
    // Grows whenever any transform moves, resizes, changes parent or sibling order: caches of derived
    // geometry (colliders, layout, hit rectangles) are current while it stays the same.
    static uint64_t changeCount() { return changeCount_; }

    // Engine internals: detaches from the parent without placement changes.
    void internal_Detach();
    // Forgets parent and children without touching them (destruction).
    void internal_Orphan() {
        parent_ = nullptr;
        children_.clear();
    }
    // Copies the local placement (and, for rect transforms, the layout values) of another transform.
    virtual void internal_CopyLayout(const Transform& other);

protected:
    void MarkDirty();
    static inline uint64_t changeCount_ = 0;

private:
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable glm::mat4 localToWorld_{1.0f};
    mutable bool dirty_ = true;
};

struct RectF {
    float x = 0, y = 0, width = 0, height = 0;
    glm::vec2 min() const { return {x, y}; }
    glm::vec2 max() const { return {x + width, y + height}; }
    glm::vec2 size() const { return {width, height}; }
    glm::vec2 center() const { return {x + width / 2, y + height / 2}; }
    bool Contains(glm::vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

// UI layout transform. rect() is in local space around the pivot; its size is the parent rectangle
// between the anchors plus sizeDelta (a parent without a RectTransform counts as an empty rectangle).
// anchoredPosition is the pivot's offset from the anchor reference point; it is what stays fixed when
// the parent rectangle or this object's anchors change (children follow their parent's resizing).
class RectTransform : public Transform {
public:
    RectTransform() = default;
    RectTransform(const RectTransform& other) = default;

    glm::vec2 anchorMin() const { return anchorMin_; }
    glm::vec2 anchorMax() const { return anchorMax_; }
    glm::vec2 pivot() const { return pivot_; }
    glm::vec2 sizeDelta() const { return sizeDelta_; }
    glm::vec2 anchoredPosition() const;
    glm::vec3 anchoredPosition3D() const;
    glm::vec2 offsetMin() const;
    glm::vec2 offsetMax() const;
    RectF rect() const;

    void SetAnchorMin(glm::vec2 v);
    void SetAnchorMax(glm::vec2 v);
    void SetPivot(glm::vec2 v);
    void SetSizeDelta(glm::vec2 v);
    void SetAnchoredPosition(glm::vec2 v);
    void SetAnchoredPosition3D(const glm::vec3& v);
    void SetOffsetMin(glm::vec2 v);
    void SetOffsetMax(glm::vec2 v);
    // Sets the size along one axis (0 horizontal, 1 vertical) from the anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);

    // The four corners in world space (bottom left, top left, top right, bottom right).
    void GetWorldCorners(glm::vec3 out[4]) const;

    void internal_CopyLayout(const Transform& other) override;

private:
    friend class Transform;
    RectF ParentRect() const;
    RectF RectFor(const RectF& parentRect) const;
    glm::vec2 AnchorReference(const RectF& parentRect) const;
    // Applies a change of this rectangle's layout values while keeping the anchored position and
    // moving the children with the new rectangle.
    template <class F> void Relayout(F&& change);
    void ChildrenFollow(const RectF& oldRect);

    glm::vec2 anchorMin_{0.5f};
    glm::vec2 anchorMax_{0.5f};
    glm::vec2 pivot_{0.5f};
    glm::vec2 sizeDelta_{100.0f, 100.0f};
};

}  // namespace engine
