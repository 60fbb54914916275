/*
 * Walks the slots in draw order and turns each visible attachment into posed, coloured triangles.
 * An attachment is worked out in scratch arrays first and joins the output only once its checks
 * pass, so a rejected one leaves no stray vertices. Neighbours that share page and blend extend
 * the last run; a change of either starts a new one.
 */
#include "engine/skeleton/skeleton_draw.h"

#include <cmath>

namespace engine::skel {

namespace {
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
bool Finite(glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
}  // namespace

// Both callbacks are called without a test for being empty, so the caller must pass real
// functions.
void SkeletonGeometry::Build(Skeleton& skeleton, const std::function<glm::vec2(int page)>& pageSize, float scale,
                             const BadAttachment& bad) {
    vertices.clear();
    indices.clear();
    runs.clear();
    std::vector<glm::vec2> pos;
    std::vector<glm::vec2> uv;
    std::vector<uint32_t> tri;
    for (int si : skeleton.drawOrder()) {
        if (si < 0 || size_t(si) >= skeleton.slots().size()) continue;
        const Slot& slot = skeleton.slots()[size_t(si)];
        const Attachment* a = slot.attachment;
        if (a == nullptr) continue;
        if (a->region == nullptr) {
            bad(si, *a, "no atlas region");
            continue;
        }
        const Region& r = *a->region;
        const glm::vec2 size = pageSize(r.page);
        if (size.x <= 0 || size.y <= 0) {
            bad(si, *a, "atlas page " + std::to_string(r.page) + " has no texture");
            continue;
        }
        const Bone& bone = skeleton.bones()[size_t(slot.bone)];
        // Region pixels become fractions of the page: x 64 and width 32 on a page 256 wide give u0
        // 0.25 and u1 0.375. The size check above keeps zero out of the divisions.
        const float u0 = r.x / size.x, u1 = (r.x + r.width) / size.x;
        const float v0 = r.y / size.y, v1 = (r.y + r.height) / size.y;
        pos.clear();
        uv.clear();
        tri.clear();
        if (a->type == "mesh") {
            const size_t n = a->vertices.size();
            if (n < 3 || a->uvs.size() != n) {
                bad(si, *a, "a mesh needs three or more vertices and one uv for each");
                continue;
            }
            bool ok = true;
            if (a->triangles.empty()) {
                // Without triangles the mesh is a fan around vertex 0: five vertices give 0 1 2, 0
                // 2 3 and 0 3 4.
                for (uint32_t i = 1; i + 1 < n; ++i) tri.insert(tri.end(), {0, i, i + 1});
            } else {
                ok = a->triangles.size() % 3 == 0;
                for (int t : a->triangles) {
                    // A negative index wraps in the cast below, but ok is already false by then
                    // and tri is dropped.
                    if (t < 0 || size_t(t) >= n) ok = false;
                    tri.push_back(uint32_t(t));
                }
            }
            if (!ok) {
                bad(si, *a, "mesh triangles are not whole or name vertices out of range");
                continue;
            }
            for (size_t i = 0; i < n; ++i) {
                pos.push_back(bone.LocalToWorld(a->vertices[i]));
                uv.push_back({u0 + (u1 - u0) * a->uvs[i].x, v0 + (v1 - v0) * a->uvs[i].y});
            }
        } else {
            // The quad is scaled and rotated about its own centre, then moved to the attachment's
            // offset, and only then posed by the bone.
            const float rot = a->rotation * kDegRad, cr = std::cos(rot), sr = std::sin(rot);
            const float hw = a->width * a->scaleX * 0.5f, hh = a->height * a->scaleY * 0.5f;
            const glm::vec2 corners[4] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
            const glm::vec2 uvs[4] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
            for (int i = 0; i < 4; ++i) {
                const glm::vec2 c = corners[i];
                pos.push_back(bone.LocalToWorld({a->x + c.x * cr - c.y * sr, a->y + c.x * sr + c.y * cr}));
                uv.push_back(uvs[i]);
            }
            tri = {0, 1, 2, 2, 3, 0};
        }
        bool finite = true;
        for (const glm::vec2& p : pos) finite = finite && Finite(p);
        if (!finite) {
            bad(si, *a, "its bone's values are not finite numbers");
            continue;
        }
        const glm::vec4 color = skeleton.color * slot.color * a->color;
        // Written as a negation so that a NaN alpha is skipped too. Leaving before the run test
        // means an invisible attachment cannot split a run.
        if (!(color.a > 0)) continue;
        const bool additive = slot.data && slot.data->additive;
        // Only the last run may grow, or the draw order would change: pages 0, 1, 0 need three
        // runs.
        if (runs.empty() || runs.back().page != r.page || runs.back().additive != additive)
            runs.push_back({r.page, additive, uint32_t(vertices.size()), 0, uint32_t(indices.size()), 0});
        DrawRun& run = runs.back();
        // Indices count from the run's first vertex: a second quad in a run has base 4 and adds 4
        // 5 6 6 7 4.
        const uint32_t base = uint32_t(vertices.size()) - run.firstVertex;
        for (size_t i = 0; i < pos.size(); ++i)
            vertices.push_back({glm::vec3(pos[i] * scale, 0.0f), color, uv[i]});
        for (uint32_t t : tri) indices.push_back(base + t);
        run.vertexCount += uint32_t(pos.size());
        run.indexCount += uint32_t(tri.size());
    }
}

}  // namespace engine::skel
