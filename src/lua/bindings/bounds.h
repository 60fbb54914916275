/*
 * Holds a box as centre and half size, and derives the corners on demand, so queries and growth
 * work through min() and max(). Growing the box goes through SetMinMax, which turns two corners
 * back into the stored form. A default box is the single point at the origin, so encapsulating
 * points into it keeps the origin inside.
 */
#pragma once
// Axis-aligned bounding box value: a centre and half the size along each axis.
#include <glm/common.hpp>
#include <glm/vec3.hpp>

namespace valuetypes {

struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};

    Bounds() = default;
    Bounds(const glm::vec3& c, const glm::vec3& size) : center(c), extents(size * 0.5f) {}

    glm::vec3 size() const { return extents * 2.0f; }
    void SetSize(const glm::vec3& s) { extents = s * 0.5f; }
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    void SetMinMax(const glm::vec3& lo, const glm::vec3& hi) {
        // The half size comes first because the centre is derived from it: corners 2 and 6 give
        // extents 2, then centre 4.
        extents = (hi - lo) * 0.5f;
        center = lo + extents;
    }
    bool Contains(const glm::vec3& p) const {
        const glm::vec3 lo = min(), hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    void Encapsulate(const glm::vec3& p) { SetMinMax(glm::min(min(), p), glm::max(max(), p)); }
    void Encapsulate(const Bounds& b) {
        Encapsulate(b.min());
        Encapsulate(b.max());
    }
    // The amount is added to the full size, so 2 moves each face out by 1.
    void Expand(float amount) { extents += glm::vec3(amount * 0.5f); }
    bool Intersects(const Bounds& b) const {
        const glm::vec3 a0 = min(), a1 = max(), b0 = b.min(), b1 = b.max();
        return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
    }
    glm::vec3 ClosestPoint(const glm::vec3& p) const { return glm::clamp(p, min(), max()); }
    bool operator==(const Bounds& o) const { return center == o.center && extents == o.extents; }
};

}  // namespace valuetypes
