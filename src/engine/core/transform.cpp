/*
 * Keeps a tree of local positions, rotations and scales and derives world values from it on
 * demand. Setters write local values and mark the subtree dirty; the world matrix is rebuilt on
 * the next read, parents first. World-space setters convert through the parent and end in the
 * local setters. Rect transforms store anchors, pivot and size but no anchored position: that is
 * worked out from the local position and the parent's rect, so a change of rect has to move the
 * child rects as well.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

namespace engine {

namespace {
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    // -90 becomes 270. A tiny negative value plus 360 can round to exactly 360, which the next
    // check turns into 0.
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    return r;
}
}  // namespace

glm::quat EulerToQuat(const glm::vec3& d) {
    glm::quat qx = glm::angleAxis(glm::radians(d.x), glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(glm::radians(d.y), glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(glm::radians(d.z), glm::vec3(0, 0, 1));
    // Applied to a vector, this turns about z first, then x, then y. QuatToEuler reads its matrix
    // entries on the basis of this order, so the two must change together.
    return qy * qx * qz;
}

glm::vec3 QuatToEuler(const glm::quat& q) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // r(i, j): row i, column j of the rotation matrix (glm stores columns).
    auto r = [&](int i, int j) { return m[j][i]; };
    float sx = std::clamp(-r(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Near x = ±90 the cosine of x vanishes and y and z turn about the same axis, so only their
    // combination can be recovered. The other branch puts it all in y: (90, 30, 10) comes back as
    // (90, 20, 0), the same rotation.
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(r(0, 2), r(2, 2));
        z = std::atan2(r(1, 0), r(1, 1));
    } else {
        y = std::atan2(-r(2, 0), r(0, 0));
        z = 0;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

// Copies the local placement only. Parent and child links stay out, since the copy is in nobody's
// child list.
Transform::Transform(const Transform& other)
    : Component(other),
      localPosition_(other.localPosition_),
      localRotation_(other.localRotation_),
      localScale_(other.localScale_) {}

Transform::~Transform() {
    // Normally empty by now (destruction orphans transforms); keep neighbours safe regardless.
    for (Transform* c : children_)
        if (c->parent_ == this) c->parent_ = nullptr;
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
}

void Transform::internal_CopyLayout(const Transform& other) {
    localPosition_ = other.localPosition_;
    localRotation_ = other.localRotation_;
    localScale_ = other.localScale_;
    MarkDirty();
}

void Transform::MarkDirty() {
    ++changeCount_;
    hasChanged = true;
    // Count and flag are updated even when already dirty; only the walk is skipped. That is enough
    // for the matrices: rebuilding a child's matrix cleans its ancestors first, so nothing below a
    // dirty transform holds a current one.
    if (dirty_) return;
    dirty_ = true;
    for (Transform* c : children_) c->MarkDirty();
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    dirty_ = false;  // force the walk: children must be marked even when this one was dirty
    MarkDirty();
}

void Transform::SetLocalRotation(const glm::quat& q) {
    localRotation_ = q;
    dirty_ = false;
    MarkDirty();
}

void Transform::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    dirty_ = false;
    MarkDirty();
}

const glm::mat4& Transform::localToWorldMatrix() const {
    if (dirty_) {
        // Scale applies first, then rotation, then translation. Under a parent at x = 10 with
        // scale 2, a child at local x = 1 lands at world x = 12.
        glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                          glm::scale(glm::mat4(1.0f), localScale_);
        localToWorld_ = parent_ ? parent_->localToWorldMatrix() * local : local;
        dirty_ = false;
    }
    return localToWorld_;
}

glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    return glm::vec3(localToWorldMatrix()[3]);
}

void Transform::SetPosition(const glm::vec3& p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

glm::quat Transform::rotation() const {
    glm::quat q = localRotation_;
    // Multiplies the local rotations up to the root instead of extracting them from the matrix,
    // where scale is mixed in.
    for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
    return q;
}

void Transform::SetRotation(const glm::quat& q) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

// A per-axis product that ignores rotation, so it is exact only while no rotated child sits under
// a non-uniform scale.
glm::vec3 Transform::lossyScale() const {
    glm::vec3 s = localScale_;
    for (const Transform* t = parent_; t; t = t->parent_) s *= t->localScale_;
    return s;
}

void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
    SetPosition(p);
    SetRotation(q);
}

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1.0f));
}

glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return rotation() * d; }

glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }

glm::vec3 Transform::TransformVector(const glm::vec3& v) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(v, 0.0f));
}

glm::vec3 Transform::InverseTransformVector(const glm::vec3& v) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(v, 0.0f));
}

void Transform::Translate(const glm::vec3& delta, Space relativeTo) {
    // TransformDirection rotates without scaling, so delta is a world-unit distance along the
    // transform's own axes.
    if (relativeTo == Space::Self) SetPosition(position() + TransformDirection(delta));
    else SetPosition(position() + delta);
}

void Transform::Rotate(const glm::vec3& euler, Space relativeTo) {
    glm::quat e = EulerToQuat(euler);
    // Multiplying on the right turns about the transform's own axes, on the left about the
    // world's.
    if (relativeTo == Space::Self) SetLocalRotation(localRotation_ * e);
    else SetRotation(e * rotation());
}

void Transform::RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees) {
    if (glm::length(axis) == 0.0f) return;
    glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    // With the point at the origin, axis y and 90 degrees, a position of (0, 0, 1) moves to (1, 0,
    // 0); the rotation then turns by the same amount.
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    glm::vec3 f = target - position();
    if (glm::length(f) < 1e-6f) return;
    f = glm::normalize(f);
    glm::vec3 x = glm::cross(worldUp, f);
    // worldUp is parallel to the view direction here, so another reference axis is tried. Looking
    // straight up with worldUp (0, 1, 0) gives x = (-1, 0, 0) and y = (0, 0, 1). If that fails
    // too, the rotation is left unchanged.
    if (glm::length(x) < 1e-6f) x = glm::cross(glm::vec3(0, 0, 1) == f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1), f);
    if (glm::length(x) < 1e-6f) return;
    x = glm::normalize(x);
    glm::vec3 y = glm::cross(f, x);
    glm::mat3 m(x, y, f);
    SetRotation(glm::quat_cast(m));
}

void Transform::LookAt(const Transform* target, const glm::vec3& worldUp) {
    if (target) LookAt(target->position(), worldUp);
}

// Only unlinks: local values and the cached matrix stay as they were, so the caller has to mark
// the transform dirty, as SetParent does.
void Transform::internal_Detach() {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_ = nullptr;
    ++changeCount_;
}

// Moves the subtree under parent, or makes it a root when parent is null. With worldPositionStays
// the local values are recomputed to keep the world placement; otherwise they are kept, and a rect
// transform keeps its anchored position instead.
void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    // A destroyed object held by someone stays out of every hierarchy.
    if (parent == parent_ || IsDestroyed()) return;
    // One being destroyed stays where it is, so the whole hierarchy goes (new children go with it).
    if (gameObject() && gameObject()->internal_Destroying()) {
        Log::Error("SetParent: '" + gameObject()->name() + "' is being destroyed and cannot be moved");
        return;
    }
    // IsChildOf also holds for the transform itself, so this refuses both a cycle and being one's
    // own parent.
    if (parent && parent->IsChildOf(this)) {
        Log::Error("SetParent: cannot make '" + (parent->gameObject() ? parent->gameObject()->name() : std::string()) +
                   "' the parent of its own ancestor '" + (gameObject() ? gameObject()->name() : std::string()) + "'");
        return;
    }
    if (parent && (parent->IsDestroyed() || !parent->gameObject())) return;
    glm::vec3 wp{0.0f}, ws{1.0f};
    glm::quat wr{1, 0, 0, 0};
    // A rect transform placed by local values keeps its anchored position under the new parent.
    auto* rect = worldPositionStays ? nullptr : dynamic_cast<RectTransform*>(this);
    glm::vec3 anchored{0.0f};
    RectF oldRect;
    // Both values depend on the old parent's rect and must be read before the detach.
    if (rect) {
        anchored = rect->anchoredPosition3D();
        oldRect = rect->rect();
    }
    if (worldPositionStays) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    internal_Detach();
    parent_ = parent;
    if (parent) parent->children_.push_back(this);
    if (worldPositionStays) {
        if (parent) {
            localPosition_ = parent->InverseTransformPoint(wp);
            localRotation_ = glm::inverse(parent->rotation()) * wr;
            glm::vec3 ps = parent->lossyScale();
            // World scale 3 under a parent scale of 2 gives local 1.5. On an axis where the
            // parent's scale is 0 no quotient exists, so the world scale is stored as it is.
            for (int i = 0; i < 3; ++i) localScale_[i] = ps[i] != 0.0f ? ws[i] / ps[i] : ws[i];
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    // The fields above were written without the setters, and a new parent changes the world matrix
    // even when the local values stay.
    dirty_ = false;
    MarkDirty();
    if (rect) {
        rect->SetAnchoredPosition3D(anchored);
        rect->ChildrenFollow(oldRect);
    }
    GameObject* go = gameObject();
    if (!go) return;
    // The subtree joins the scene of its new root.
    int scene = parent && parent->gameObject() ? parent->root()->gameObject()->scene() : World::activeScene();
    // A surviving object that becomes a root keeps surviving scene changes instead of joining the
    // active scene. Assets override either choice.
    if (!parent && go->scene() == GameObject::kDontDestroyOnLoadScene) scene = go->scene();
    if (go->isAsset()) scene = GameObject::kAssetScene;
    std::vector<Transform*> stack{this};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        if (t->gameObject()) t->gameObject()->internal_SetScene(scene);
        for (Transform* c : t->children_) stack.push_back(c);
    }
    // Runs last, once links, placement and scenes are all final.
    World::RefreshTree(go);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

const Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[index];
}

bool Transform::IsChildOf(const Transform* parent) const {
    if (!parent) return false;
    for (const Transform* t = this; t; t = t->parent_)
        if (t == parent) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    const auto& sib = parent_->children_;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    // The index counts positions in the list without this transform: moving A to 2 in [A, B, C]
    // gives [B, C, A]. SetAsLastSibling passes the full size and relies on this clamp.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
    ++changeCount_;
}

void Transform::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

void Transform::DetachChildren() {
    // Iterates over a copy, because SetParent erases each child from children_.
    for (Transform* c : std::vector<Transform*>(children_)) c->SetParent(nullptr, true);
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (true) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        // An empty name ends the search, so "", "/a", "a//b" and "a/" all give null. At each level
        // the first child with a matching name is taken, with no return to later ones of the same
        // name.
        if (part.empty()) return nullptr;
        const Transform* next = nullptr;
        for (Transform* c : t->children_) {
            if (c->gameObject() && c->gameObject()->name() == part) {
                next = c;
                break;
            }
        }
        if (!next) return nullptr;
        t = next;
        if (slash == std::string_view::npos) return const_cast<Transform*>(t);
        path.remove_prefix(slash + 1);
    }
}

// ---- RectTransform

RectF RectTransform::ParentRect() const {
    if (auto* p = dynamic_cast<const RectTransform*>(parent())) return p->rect();
    return {};
}

// The rect is relative to the pivot, which is its origin. With a parent width of 200, anchors 0 to
// 1, sizeDelta -20 and pivot 0.5, the width is 180 and x is -90.
RectF RectTransform::RectFor(const RectF& pr) const {
    float w = pr.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x;
    float h = pr.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y;
    return {-pivot_.x * w, -pivot_.y * h, w, h};
}

RectF RectTransform::rect() const { return RectFor(ParentRect()); }

glm::vec2 RectTransform::AnchorReference(const RectF& pr) const {
    // The point between the anchors picked by the pivot, in the parent's space. For a parent from
    // -100 to 100 with anchors 0.25 and 0.75, pivot 0 gives -50 and pivot 0.5 gives 0.
    return pr.min() + pr.size() * (anchorMin_ + (anchorMax_ - anchorMin_) * pivot_);
}

glm::vec2 RectTransform::anchoredPosition() const {
    return glm::vec2(localPosition()) - AnchorReference(ParentRect());
}

glm::vec3 RectTransform::anchoredPosition3D() const { return {anchoredPosition(), localPosition().z}; }

void RectTransform::SetAnchoredPosition(glm::vec2 v) { SetAnchoredPosition3D({v, localPosition().z}); }

void RectTransform::SetAnchoredPosition3D(const glm::vec3& v) {
    glm::vec2 xy = AnchorReference(ParentRect()) + glm::vec2(v);
    SetLocalPosition({xy, v.z});
}

// The offsets are the distances of the rect's corners from the matching anchor corners. Anchored
// at 0 with sizeDelta -20 and pivot 0.5 they are 10 and -10, an inset of 10 on both sides.
glm::vec2 RectTransform::offsetMin() const { return anchoredPosition() - sizeDelta_ * pivot_; }
glm::vec2 RectTransform::offsetMax() const { return anchoredPosition() + sizeDelta_ * (glm::vec2(1.0f) - pivot_); }

// Runs a change of anchors, pivot or size while holding the anchored position. Both old values are
// read first, since the change shifts the reference point they are measured from.
template <class F>
void RectTransform::Relayout(F&& change) {
    RectF oldRect = rect();
    glm::vec2 ap = anchoredPosition();
    change();
    ++changeCount_;
    SetAnchoredPosition(ap);
    ChildrenFollow(oldRect);
}

void RectTransform::ChildrenFollow(const RectF& oldRect) {
    RectF now = rect();
    // A rect of unchanged size and pivot ends the recursion; its children still move with it
    // through the matrix.
    if (now.x == oldRect.x && now.y == oldRect.y && now.width == oldRect.width && now.height == oldRect.height) return;
    for (Transform* c : children()) {
        auto* rc = dynamic_cast<RectTransform*>(c);
        if (!rc) continue;
        RectF childOld = rc->RectFor(oldRect);
        // anchoredPosition() would already measure against the new rect, so the old one is used
        // explicitly. When a centred parent grows from 200 to 300 wide, a child anchored to its
        // right edge at -10 moves from local x 90 to 140.
        glm::vec2 ap = glm::vec2(rc->localPosition()) - rc->AnchorReference(oldRect);
        rc->SetLocalPosition({rc->AnchorReference(now) + ap, rc->localPosition().z});
        rc->ChildrenFollow(childOld);
    }
}

void RectTransform::SetAnchorMin(glm::vec2 v) { Relayout([&] { anchorMin_ = v; }); }
void RectTransform::SetAnchorMax(glm::vec2 v) { Relayout([&] { anchorMax_ = v; }); }
void RectTransform::SetPivot(glm::vec2 v) { Relayout([&] { pivot_ = v; }); }
void RectTransform::SetSizeDelta(glm::vec2 v) { Relayout([&] { sizeDelta_ = v; }); }

void RectTransform::SetOffsetMin(glm::vec2 v) {
    // The opposite corner is read before the size changes and stays fixed. Moving the minimum from
    // 10 to 20 with the maximum at -10 and pivot 0.5 gives sizeDelta -30 and anchored position 5.
    glm::vec2 max = offsetMax();
    glm::vec2 size = max - v;
    Relayout([&] { sizeDelta_ = size; });
    SetAnchoredPosition(v + size * pivot_);
}

void RectTransform::SetOffsetMax(glm::vec2 v) {
    glm::vec2 min = offsetMin();
    glm::vec2 size = v - min;
    Relayout([&] { sizeDelta_ = size; });
    SetAnchoredPosition(min + size * pivot_);
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    if (axis != 0 && axis != 1) return;
    RectF pr = ParentRect();
    glm::vec2 sd = sizeDelta_;
    // Solves RectFor for sizeDelta: a size of 150 in a 200 wide parent with anchors 0 to 1 needs
    // -50.
    sd[axis] = size - pr.size()[axis] * (anchorMax_[axis] - anchorMin_[axis]);
    SetSizeDelta(sd);
}

// Corners run lower left, upper left, upper right, lower right in the rect's own axes.
void RectTransform::GetWorldCorners(glm::vec3 out[4]) const {
    RectF r = rect();
    out[0] = TransformPoint({r.x, r.y, 0});
    out[1] = TransformPoint({r.x, r.y + r.height, 0});
    out[2] = TransformPoint({r.x + r.width, r.y + r.height, 0});
    out[3] = TransformPoint({r.x + r.width, r.y, 0});
}

void RectTransform::internal_CopyLayout(const Transform& other) {
    Transform::internal_CopyLayout(other);
    // A plain Transform as source leaves the anchors, pivot and size alone. Values are copied
    // directly, without Relayout, so child rects are not moved.
    if (auto* r = dynamic_cast<const RectTransform*>(&other)) {
        anchorMin_ = r->anchorMin_;
        anchorMax_ = r->anchorMax_;
        pivot_ = r->pivot_;
        sizeDelta_ = r->sizeDelta_;
    }
}

}  // namespace engine
