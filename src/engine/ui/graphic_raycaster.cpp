/*
 * Finds the graphics of one canvas that lie under a pointer position. Raycast compares the cached
 * version counters and camera state with the current ones and calls Rebuild on a difference; that
 * walks the hierarchy into entries_, derives clipped screen bounds for them and has BuildGrid sort
 * those into cells. A query then reads a single cell and runs the bounds tests before the calls
 * into the graphic itself. The edge arrays hold one value per entry in entries_ order, and
 * cellItems_ stores indices into that same order.
 */
#include "engine/ui/graphic_raycaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/camera/camera.h"

namespace engine {
namespace {

// Rectangles that do not overlap give a zero size, never a negative one: x ranges 0 to 10 and 20
// to 30 yield x 20 with width max(0, 10 - 20) = 0.
RectF Intersect(const RectF& a, const RectF& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Inside a convex quad (either winding), edges included.
bool InQuad(const glm::vec2 q[4], glm::vec2 p) {
    bool pos = false, neg = false;
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 a = q[i], b = q[(i + 1) % 4];
        // The sign tells on which side of the edge p lies. Zero sets neither flag, which is what
        // makes edges count as inside. A quad collapsed to one point gives zero throughout and
        // accepts any p, so Raycast has to test the bounds first.
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross > 0) pos = true;
        if (cross < 0) neg = true;
        if (pos && neg) return false;
    }
    return true;
}

}  // namespace

Canvas* GraphicRaycaster::canvas() const { return gameObject() ? gameObject()->GetComponent<Canvas>() : nullptr; }

// A canvas with an event camera reports 0 here and its order through renderOrderPriority; a
// screen-space one without a camera does the reverse. A world-space canvas without a camera gets 0
// from both.
int GraphicRaycaster::sortOrderPriority() const {
    Canvas* c = canvas();
    return c && !c->eventCamera() && c->rootCanvas()->renderMode != int(RenderMode::WorldSpace) ? c->effectiveSortingOrder() : 0;
}
int GraphicRaycaster::renderOrderPriority() const {
    Canvas* c = canvas();
    return c && c->eventCamera() ? c->effectiveSortingOrder() : 0;
}
bool GraphicRaycaster::overlay() const {
    Canvas* c = canvas();
    return c && !c->eventCamera() && c->rootCanvas()->renderMode != int(RenderMode::WorldSpace);
}
float GraphicRaycaster::eventCameraDepth() const {
    Canvas* c = canvas();
    Camera* cam = c ? c->eventCamera() : nullptr;
    return cam ? cam->depth : 0;
}

bool GraphicRaycaster::ToScreen(const glm::vec3& world, glm::vec2* out) const {
    // Without an event camera the world x and y are taken as pixels directly, and no point is
    // rejected.
    if (!camera_) {
        *out = {world.x, world.y};
        return true;
    }
    const glm::vec3 s = camera_->WorldToScreenPoint(world);
    *out = {s.x, s.y};
    return s.z > 0 && std::isfinite(s.x) && std::isfinite(s.y);  // behind the camera: not hit
}

bool GraphicRaycaster::ScreenBounds(const RectTransform* rt, RectF* out) const {
    return rt && MappedCornerBounds(rt, [this](const glm::vec3& w, glm::vec2* p) { return ToScreen(w, p); }, out);
}

// Pre-order walk. depth is a reference, so numbering runs on through the whole tree, while clip,
// clipped and sortingOrder are copies: what a nested canvas or mask changes reaches its
// descendants but not its siblings.
void GraphicRaycaster::Walk(Transform* t, RectF clip, bool clipped, int sortingOrder, int& depth) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    // The walk starts at this raycaster's own canvas; without the comparison it would be taken for
    // a nested canvas with a raycaster and the walk would end at once.
    if (auto* c = go->GetComponent<Canvas>(); c && c->isActiveAndEnabled() && c != canvas()) {
        if (auto* r = go->GetComponent<GraphicRaycaster>(); r && r->isActiveAndEnabled()) return;
        if (c->overrideSorting) sortingOrder = c->sortingOrder;
    }
    RectF own;
    bool masks = false;
    for (const auto& comp : go->components()) {
        auto* g = dynamic_cast<Graphic*>(comp.get());
        if (g && g->isActiveAndEnabled()) {
            g->internal_SetDepth(depth);
            // The entry takes the clip inherited from above. This object's own masks are applied
            // after the component loop, so they limit its children and not its own graphics.
            Entry e{g, {}, clip, clipped, depth, sortingOrder};
            glm::vec3 c[4];
            if (auto* rt = g->rectTransform(); rt && g->LocalRect().width > 0 && g->LocalRect().height > 0) {
                rt->GetWorldCorners(c);
                bool visible = true;
                // One corner that fails to map drops the whole graphic; it is not cut at the
                // camera plane.
                for (int i = 0; i < 4; ++i) visible = ToScreen(c[i], &e.quad[i]) && visible;
                if (visible) entries_.push_back(e);
            }
            // Advances even for graphics that got no entry, so an empty rect or a place behind the
            // camera does not shift the depth of the others.
            ++depth;
        }
        if (auto* m = dynamic_cast<Mask*>(comp.get()); m && m->isActiveAndEnabled() && m->graphic() &&
                                                      m->graphic()->isActiveAndEnabled()) {
            if (!ScreenBounds(dynamic_cast<RectTransform*>(t), &own)) own = {};
            masks = true;
        }
        if (auto* m = dynamic_cast<RectMask2D*>(comp.get()); m && m->isActiveAndEnabled()) {
            RectF r;
            if (!ScreenBounds(dynamic_cast<RectTransform*>(t), &r)) r = {};
            // Padding moves the edges inwards: x 0, width 100 and padding x 10, z 20 give x 10,
            // width 70.
            r = {r.x + m->padding.x, r.y + m->padding.y, r.width - m->padding.x - m->padding.z,
                 r.height - m->padding.y - m->padding.w};
            own = masks ? Intersect(own, r) : r;
            masks = true;
        }
    }
    if (masks) {
        // The first mask replaces the clip, because the starting rect is only a placeholder and
        // intersecting with it would hide everything below.
        clip = clipped ? Intersect(clip, own) : own;
        clipped = true;
    }
    for (Transform* child : t->children()) Walk(child, clip, clipped, sortingOrder, depth);
}

void GraphicRaycaster::Rebuild() {
    entries_.clear();
    x0_.clear();
    y0_.clear();
    x1_.clear();
    y1_.clear();
    Canvas* c = canvas();
    // Must be set before Walk, since ToScreen projects through camera_.
    camera_ = c ? c->eventCamera() : nullptr;
    if (!c || !c->isActiveAndEnabled()) return;
    int depth = 0;
    Walk(transform(), {}, false, c->effectiveSortingOrder(), depth);
    for (const Entry& e : entries_) {
        glm::vec4 b(e.quad[0], e.quad[0]);
        for (const auto& q : e.quad) b = {std::min(b.x, q.x), std::min(b.y, q.y), std::max(b.z, q.x), std::max(b.w, q.y)};
        // Quad x 50 to 200 under a clip from 100, 60 wide, becomes 100 to 160. A quad from 0 to 50
        // becomes 100 to 50; such inverted bounds are still stored, to keep the indices in step
        // with entries_, and BuildGrid leaves them out.
        if (e.clipped) b = {std::max(b.x, e.clip.x), std::max(b.y, e.clip.y), std::min(b.z, e.clip.x + e.clip.width),
                            std::min(b.w, e.clip.y + e.clip.height)};
        x0_.push_back(b.x);
        y0_.push_back(b.y);
        x1_.push_back(b.z);
        y1_.push_back(b.w);
    }
    BuildGrid();
}

void GraphicRaycaster::BuildGrid() {
    gridCols_ = gridRows_ = 0;
    cellStart_.clear();
    cellItems_.clear();
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    std::vector<uint32_t> live;
    for (uint32_t i = 0; i < x0_.size(); ++i) {
        // Empty or non-finite bounds can never be hit.
        if (!(x1_[i] >= x0_[i] && y1_[i] >= y0_[i]) || !std::isfinite(x0_[i]) || !std::isfinite(x1_[i]) ||
            !std::isfinite(y0_[i]) || !std::isfinite(y1_[i]))
            continue;
        live.push_back(i);
        minX = std::min(minX, x0_[i]);
        minY = std::min(minY, y0_[i]);
        maxX = std::max(maxX, x1_[i]);
        maxY = std::max(maxY, y1_[i]);
    }
    // gridCols_ stays 0 here, which Raycast reads as nothing to hit.
    if (live.empty()) return;
    // Far-off graphics would make a huge grid: at most 256 cells a side (cells grow instead).
    float cell = kCell;
    gridX_ = minX;
    gridY_ = minY;
    // The extra cell holds the far edge: a span of 256 gives 256 / 128 + 1 = 3 columns, the last
    // for points exactly on maxX.
    gridCols_ = int((maxX - minX) / cell) + 1;
    gridRows_ = int((maxY - minY) / cell) + 1;
    if (gridCols_ > 256 || gridRows_ > 256) {
        // Dividing by 255 leaves room for the extra cell: a span of 51000 would need 399 columns,
        // but with cells of 200 it takes 255 + 1 = 256.
        cell = std::max((maxX - minX) / 255.0f, (maxY - minY) / 255.0f);
        gridCols_ = int((maxX - minX) / cell) + 1;
        gridRows_ = int((maxY - minY) / cell) + 1;
    }
    cellSize_ = cell;
    std::vector<uint32_t> counts(size_t(gridCols_) * size_t(gridRows_) + 1, 0);
    // Cell range an entry touches, both ends included. Both passes below must use this same range,
    // or the fill would not match the counts.
    auto span = [&](uint32_t i, int& c0, int& c1, int& r0, int& r1) {
        c0 = std::clamp(int((x0_[i] - gridX_) / cell), 0, gridCols_ - 1);
        c1 = std::clamp(int((x1_[i] - gridX_) / cell), 0, gridCols_ - 1);
        r0 = std::clamp(int((y0_[i] - gridY_) / cell), 0, gridRows_ - 1);
        r1 = std::clamp(int((y1_[i] - gridY_) / cell), 0, gridRows_ - 1);
    };
    for (uint32_t i : live) {
        int c0, c1, r0, r1;
        span(i, c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) ++counts[size_t(r) * size_t(gridCols_) + size_t(c)];
    }
    cellStart_.assign(counts.size(), 0);
    // Running sum of the counts: 2, 0, 3 become starts 0, 2, 2, 5, so cell 2 owns items 2 to 4.
    // The spare last element gives the final cell an end.
    for (size_t k = 1; k < counts.size(); ++k) cellStart_[k] = cellStart_[k - 1] + counts[k - 1];
    cellItems_.resize(cellStart_.back());
    // Write cursors are a copy, so cellStart_ keeps the beginnings. Filling in ascending i keeps
    // each cell in entry order.
    std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (uint32_t i : live) {
        int c0, c1, r0, r1;
        span(i, c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) cellItems_[fill[size_t(r) * size_t(gridCols_) + size_t(c)]++] = i;
    }
}

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& out) {
    // A camera's projection can change without a transform moving: compare what it maps with.
    Canvas* c = canvas();
    Camera* cam = c ? c->eventCamera() : nullptr;
    glm::mat4 view(0.0f);
    glm::vec4 px(0.0f);
    if (cam) {
        view = cam->projectionMatrix() * cam->worldToCameraMatrix();
        px = cam->pixelRect();
    }
    if (transformVersion_ != Transform::changeCount() || structureVersion_ != Canvas::structureVersion() ||
        cam != camera_ || view != cameraView_ || px != cameraRect_) {
        Rebuild();
        transformVersion_ = Transform::changeCount();
        structureVersion_ = Canvas::structureVersion();
        cameraView_ = view;
        cameraRect_ = px;
    }
    const glm::vec2 p = data.position;
    int index = 0;
    if (gridCols_ == 0) return;
    const float fx = (p.x - gridX_) / cellSize_, fy = (p.y - gridY_) / cellSize_;
    // Phrased as a negated range test so that a NaN position fails it too, before the casts to
    // int.
    if (!(fx >= 0 && fy >= 0 && fx < float(gridCols_) && fy < float(gridRows_))) return;
    const size_t cell = size_t(int(fy)) * size_t(gridCols_) + size_t(int(fx));
    for (uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
        const uint32_t i = cellItems_[k];
        if (p.x < x0_[i] || p.x > x1_[i] || p.y < y0_[i] || p.y > y1_[i]) continue;
        const Entry& e = entries_[i];
        if (!e.graphic->raycastTarget) continue;
        if (e.clipped && !(p.x >= e.clip.x && p.x <= e.clip.x + e.clip.width && p.y >= e.clip.y &&
                           p.y <= e.clip.y + e.clip.height))
            continue;
        if (!InQuad(e.quad, p)) continue;
        if (!IsAlive(e.graphic) || !e.graphic->isActiveAndEnabled() || !e.graphic->Raycast(p)) continue;
        // The count check avoids the group lookup when no CanvasGroup is enabled.
        if (CanvasGroup::enabledCount() > 0 && !CanvasGroup::BlocksRaycastsAt(e.graphic->gameObject())) continue;
        RaycastResult r;
        r.gameObject = e.graphic->gameObject();
        r.module = this;
        r.depth = e.depth;
        r.sortingOrder = e.sortingOrder;
        // Numbers only accepted hits, from 0 in each call, even if out already holds results.
        r.index = index++;
        r.screenPosition = p;
        r.worldPosition = {p, e.graphic->transform()->position().z};
        r.worldNormal = {0, 0, -1};
        if (camera_) {
            // Where the pointer's ray meets the graphic's plane.
            const Ray ray = camera_->ScreenPointToRay({p.x, p.y, 0.0f});
            const glm::vec3 normal = e.graphic->transform()->rotation() * glm::vec3(0, 0, -1);
            const float denom = glm::dot(ray.direction, normal);
            // A ray parallel to the plane has no single meeting point; distance and worldPosition
            // then keep their earlier values.
            if (denom != 0.0f) {
                // Ray from the origin along +z, graphic at z 5 with normal (0, 0, -1): -5 / -1 =
                // 5.
                r.distance = glm::dot(e.graphic->transform()->position() - ray.origin, normal) / denom;
                r.worldPosition = ray.origin + ray.direction * r.distance;
            }
            r.worldNormal = normal;
        }
        out.push_back(r);
    }
}

}  // namespace engine
