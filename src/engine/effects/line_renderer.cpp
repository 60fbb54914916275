/*
 * Stores a line's points and turns them into a flat ribbon of triangles that faces the camera.
 * Render passes the points, in world space, and the style to BuildLineGeometry, then hands the
 * result to AddWorldGeometry. BuildLineGeometry first cleans the points and measures the path,
 * then lays down the strip, the joints and the end caps. The ribbon depends on the view direction,
 * so it is rebuilt on each Render into a scratch buffer the component keeps.
 */
#include "engine/effects/line_renderer.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/mat4x4.hpp>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"

namespace engine {

// Shrinking drops points from the end and a negative count empties the line. Growing repeats the
// last point, or the origin on an empty line; BuildLineGeometry skips such repeats, so new points
// stay invisible until they are moved. A count above the limit changes nothing.
void LineRenderer::SetPositionCount(int count) {
    if (count > kMaxPositions) {
        Log::Error("LineRenderer " + (gameObject() ? gameObject()->name() : std::string()) + ": " +
                   std::to_string(count) + " positions refused (at most " + std::to_string(kMaxPositions) + ")");
        return;
    }
    count = std::max(count, 0);
    const glm::vec3 fill = positions.empty() ? glm::vec3(0.0f) : positions.back();
    positions.resize(size_t(count), fill);
}

// Replaces all points or, above the limit, none: an oversized list is not cut short.
void LineRenderer::SetPositions(std::vector<glm::vec3> points) {
    if (points.size() > size_t(kMaxPositions)) {
        Log::Error("LineRenderer " + (gameObject() ? gameObject()->name() : std::string()) + ": " +
                   std::to_string(points.size()) + " positions refused (at most " + std::to_string(kMaxPositions) + ")");
        return;
    }
    positions = std::move(points);
}

// An index out of range gives the origin, which can't be told from a point stored there;
// SetPosition reports the same case by returning false.
glm::vec3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) return glm::vec3(0.0f);
    return positions[size_t(index)];
}

bool LineRenderer::SetPosition(int index, const glm::vec3& position) {
    if (index < 0 || index >= positionCount()) return false;
    positions[size_t(index)] = position;
    return true;
}

std::vector<glm::vec3> LineRenderer::WorldPositions() const {
    // Without a transform the local points are passed on as they are.
    if (useWorldSpace || transform() == nullptr) return positions;
    std::vector<glm::vec3> out;
    out.reserve(positions.size());
    for (const auto& p : positions) out.push_back(transform()->TransformPoint(p));
    return out;
}

const Material& LineRenderer::DefaultMaterial() {
    // Built once, on first use, so the returned reference stays valid for later callers.
    static const Material m = [] {
        Material d("Default-Line");
        d.shader = "Sprites/Default";
        return d;
    }();
    return m;
}

// Points with a NaN or infinite coordinate are left out, as in BuildLineGeometry, so one bad point
// can't spoil the box. The outputs are written only when the result is true.
bool LineRenderer::WorldBounds(glm::vec3* center, glm::vec3* extents) const {
    const std::vector<glm::vec3> points = WorldPositions();
    glm::vec3 lo(0.0f), hi(0.0f);
    bool any = false;
    for (const auto& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        // The first finite point seeds the box; starting from the zero vectors would always pull
        // the origin in.
        lo = any ? glm::min(lo, p) : p;
        hi = any ? glm::max(hi, p) : p;
        any = true;
    }
    if (!any || points.size() < 2) return false;
    // Half the larger width, grown on every axis because the ribbon turns with the camera. Widths
    // 0.2 and 0.4 with multiplier 2 give 0.4. The absolute values keep a negative setting from
    // shrinking the box.
    const float half = std::max(std::fabs(startWidth), std::fabs(endWidth)) * std::fabs(widthMultiplier) * 0.5f;
    *center = (lo + hi) * 0.5f;
    *extents = (hi - lo) * 0.5f + glm::vec3(half);
    return true;
}

void LineRenderer::Render(RenderContext& ctx) {
    BuildGeometry(ctx.cameraForward, scratch_);
    render::DrawState state = StateFor(sharedMaterial().get(), DefaultMaterial());
    // With the depth test off, geometry already drawn does not hide the line; what covers it is
    // decided by draw order.
    state.depthTest = false;
    AddWorldGeometry(ctx, *this, scratch_, state);
}

void LineRenderer::BuildGeometry(const glm::vec3& viewForward, DrawGeometry& out) const {
    LineStyle style;
    // The multiplier is folded in here, so LineStyle carries final widths.
    style.startWidth = startWidth * widthMultiplier;
    style.endWidth = endWidth * widthMultiplier;
    style.startColor = startColor;
    style.endColor = endColor;
    style.loop = loop;
    style.cornerVertices = numCornerVertices;
    style.capVertices = numCapVertices;
    BuildLineGeometry(WorldPositions(), style, viewForward, out);
}

namespace {

bool Finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The unit vector across segment direction d, facing the camera; any perpendicular when d is along
// the view.
glm::vec3 Across(const glm::vec3& d, const glm::vec3& view) {
    glm::vec3 n = glm::cross(view, d);
    // The cross product vanishes when d runs along the view, and again when d also runs along y. A
    // unit d can't be parallel to both y and x, so the last try leaves something to normalize.
    if (glm::dot(n, n) < 1e-12f) n = glm::cross(glm::vec3(0, 1, 0), d);
    if (glm::dot(n, n) < 1e-12f) n = glm::cross(glm::vec3(1, 0, 0), d);
    return glm::normalize(n);
}

// Rotates `from` towards `to` (both unit, perpendicular to axis) by fraction t.
glm::vec3 Slerp(const glm::vec3& from, const glm::vec3& to, float t) {
    // Rounding can push the dot product of unit vectors just past 1, where acos would return NaN.
    const float c = std::clamp(glm::dot(from, to), -1.0f, 1.0f);
    const float angle = std::acos(c);
    // Nearly equal directions would divide by a sine close to zero.
    if (angle < 1e-5f) return from;
    const float s = std::sin(angle);
    return from * (std::sin((1 - t) * angle) / s) + to * (std::sin(t * angle) / s);
}

}  // namespace

// Replaces the contents of out. Fewer than two distinct finite points leave it empty, which
// AddWorldGeometry treats as nothing to draw.
void BuildLineGeometry(const std::vector<glm::vec3>& input, const LineStyle& style, const glm::vec3& viewForward,
                       DrawGeometry& out) {
    out.Clear();
    std::vector<glm::vec3> pts;
    pts.reserve(input.size());
    // Each point is compared with the last one kept. A repeated point would make a segment without
    // length, whose direction can't be normalized.
    for (const auto& p : input)
        if (Finite(p) && (pts.empty() || glm::distance(p, pts.back()) > 1e-6f)) pts.push_back(p);
    const bool loop = style.loop && pts.size() > 2;
    // A loop that already ends on its first point would otherwise get an empty closing segment
    // when that point is appended below.
    if (loop && glm::distance(pts.front(), pts.back()) <= 1e-6f) pts.pop_back();
    if (pts.size() < 2) return;
    glm::vec3 view = Finite(viewForward) && glm::dot(viewForward, viewForward) > 0 ? glm::normalize(viewForward)
                                                                                    : glm::vec3(0, 0, 1);
    const int corners = std::clamp(style.cornerVertices, 0, LineRenderer::kMaxRoundVertices);
    // A loop has no ends to cap.
    const int caps = loop ? 0 : std::clamp(style.capVertices, 0, LineRenderer::kMaxRoundVertices);

    // The path: points plus the closing point of a loop; distance along it gives u, width and colour.
    std::vector<glm::vec3> path = pts;
    if (loop) path.push_back(pts.front());
    const size_t segs = path.size() - 1;
    std::vector<float> along(path.size(), 0.0f);
    // Points at x = 0, 1 and 4 give distances 0, 1 and 4, so t is 0, 0.25 and 1. With widths 1 to
    // 3 the middle point is 1.5 wide: t follows length, not point index.
    for (size_t i = 1; i < path.size(); ++i) along[i] = along[i - 1] + glm::distance(path[i - 1], path[i]);
    const float total = along.back();
    auto t_at = [&](size_t i) { return total > 0 ? along[i] / total : 0.0f; };
    // Widths of opposite sign would cross zero along the way; the clamp keeps the ribbon from
    // turning inside out.
    auto width = [&](float t) { return std::max(0.0f, style.startWidth + (style.endWidth - style.startWidth) * t); };
    auto color = [&](float t) { return style.startColor + (style.endColor - style.startColor) * t; };
    std::vector<glm::vec3> dir(segs), across(segs);
    for (size_t s = 0; s < segs; ++s) {
        dir[s] = glm::normalize(path[s + 1] - path[s]);
        across[s] = Across(dir[s], view);
    }

    // Strip along the path: two vertices a point (mitred) or two a segment end (rounded corners).
    auto pair = [&](size_t i, const glm::vec3& side, float halfScale) {
        // Adds the +side vertex and then the -side one, and returns the index of the first. quad
        // relies on the second being at that index plus one.
        const float t = t_at(i);
        const float h = width(t) * 0.5f * halfScale;
        const glm::vec4 c = color(t);
        const uint32_t a = out.Add(path[i] + side * h, c, {t, 1.0f});
        out.Add(path[i] - side * h, c, {t, 0.0f});
        return a;
    };
    auto quad = [&](uint32_t a, uint32_t b) {  // a: the pair at the start, b: the pair at the end
        out.Triangle(a, b, a + 1);
        out.Triangle(a + 1, b, b + 1);
    };

    if (corners == 0) {
        std::vector<uint32_t> firsts;
        for (size_t i = 0; i < path.size(); ++i) {
            glm::vec3 side;
            float scale = 1.0f;
            // In a loop the first and last path entries are the same place, and both take the
            // joint between the last and first segments, so the seam closes. They stay separate
            // vertices because t is 0 at one and 1 at the other.
            const bool interior = (i > 0 && i < segs) || loop;
            if (interior) {
                const size_t prev = i == 0 ? segs - 1 : i - 1;
                const size_t next = i == segs ? 0 : i;
                glm::vec3 m = across[prev] + across[next];
                // On a full reversal the two across vectors cancel out, leaving nothing to
                // normalize.
                if (glm::dot(m, m) < 1e-8f) m = across[next];
                side = glm::normalize(m);
                // Lengthens the shared side so the ribbon keeps its thickness through the bend. A
                // right angle has a dot product of 0.707 and gives 1.414; sharper bends stop at 4,
                // which avoids long spikes.
                scale = std::min(4.0f, 1.0f / std::max(0.25f, glm::dot(side, across[next])));
            } else {
                // The last point starts no segment, so it takes the side of the final one.
                side = across[std::min(i, segs - 1)];
            }
            firsts.push_back(pair(i, side, scale));
        }
        for (size_t s = 0; s < segs; ++s) quad(firsts[s], firsts[s + 1]);
    } else {
        // Each segment gets its own four vertices. C++ may evaluate the two pair calls in either
        // order; the returned indices keep the triangles right both ways.
        for (size_t s = 0; s < segs; ++s) quad(pair(s, across[s], 1), pair(s + 1, across[s], 1));
        // A fan on the outer side of each joint, from the end of one segment to the start of the next.
        const size_t joints = loop ? segs : segs - 1;
        // Joint j sits at path[j + 1]. Three segments have two joints when open and three in a
        // loop, where the last one wraps to segment 0.
        for (size_t j = 0; j < joints; ++j) {
            const size_t in = j, outSeg = (j + 1) % segs;
            const size_t at = j + 1;
            const float turn = glm::dot(glm::cross(dir[in], dir[outSeg]), view);
            if (std::fabs(turn) < 1e-6f && glm::dot(dir[in], dir[outSeg]) > 0) continue;  // straight on
            // Turning one way the outer side is +across, the other way -across.
            const float sign = turn > 0 ? 1.0f : -1.0f;
            const float t = t_at(at);
            const float h = width(t) * 0.5f;
            const glm::vec4 c = color(t);
            const uint32_t centre = out.Add(path[at], c, {t, 0.5f});
            uint32_t last = out.Add(path[at] + across[in] * sign * h, c, {t, sign > 0 ? 1.0f : 0.0f});
            for (int k = 1; k <= corners; ++k) {
                // k = corners lands exactly on the next segment's side, and each step adds one
                // triangle, so four corner vertices make four triangles.
                const glm::vec3 side = Slerp(across[in] * sign, across[outSeg] * sign, float(k) / float(corners));
                const uint32_t v = out.Add(path[at] + side * h, c, {t, sign > 0 ? 1.0f : 0.0f});
                out.Triangle(centre, last, v);
                last = v;
            }
        }
    }

    // Half discs on the two ends of an open line.
    if (caps > 0) {
        for (int end = 0; end < 2; ++end) {
            const size_t at = end == 0 ? 0 : path.size() - 1;
            const glm::vec3 side = across[end == 0 ? 0 : segs - 1];
            const glm::vec3 outward = end == 0 ? -dir[0] : dir[segs - 1];
            const float t = t_at(at);
            const float h = width(t) * 0.5f;
            const glm::vec4 c = color(t);
            const uint32_t centre = out.Add(path[at], c, {t, 0.5f});
            uint32_t last = out.Add(path[at] + side * h, c, {t, 1.0f});
            for (int k = 1; k <= caps; ++k) {
                // Sweeps from +side through outward to -side. With four cap vertices the angles
                // are 45, 90, 135 and 180 degrees, and v falls from 1 through 0.5 at the tip to 0,
                // matching the strip's edges.
                const float a = glm::pi<float>() * float(k) / float(caps);
                const glm::vec3 p = path[at] + (side * std::cos(a) + outward * std::sin(a)) * h;
                const uint32_t v = out.Add(p, c, {t, 0.5f + 0.5f * std::cos(a)});
                out.Triangle(centre, last, v);
                last = v;
            }
        }
    }
}

}  // namespace engine
