/*
 * Computes distances, angles, a clamped interpolation and a rotated grid step on plain glm
 * vectors. Both angle functions hand a dot product and the product of the squared lengths to one
 * helper, which needs a single square root and keeps the arc cosine in range. The grid step takes
 * its rotation from a table filled as angles come up and ends in two texts. That table is the only
 * state kept here and has no lock, so calls belong on one thread.
 */
#include "lua/gameutil_camera/vector_math.h"

#include <cmath>
#include <unordered_map>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "util/text/number.h"

namespace gameutil_camera {

namespace {

float AngleDegrees(float dot, float squaredLengths) {
    const float denominator = std::sqrt(squaredLengths);
    // Negated so that a NaN length also gives 0.
    if (!(denominator >= 1e-15f)) return 0.0f;
    // Rounding can push the quotient just past 1, where acos would give NaN.
    const float c = std::fmax(-1.0f, std::fmin(1.0f, dot / denominator));
    return glm::degrees(std::acos(c));
}

// Rotations about z by whole degrees, computed once per angle (angles differing by 360 share one).
const glm::quat& RotationZ(long long degrees) {
    static std::unordered_map<int, glm::quat> cache;
    // The remainder keeps the sign: 450 shares the entry of 90, while -90 and 270 are separate
    // entries.
    const int key = static_cast<int>(degrees % 360);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, glm::angleAxis(glm::radians(static_cast<float>(key)), glm::vec3(0, 0, 1))).first;
    return it->second;
}

float Snap(float c) {
    if (c > -1.0f && c < -0.99f) c = -1.0f;
    if (c > 0.99f && c < 1.0f) c = 1.0f;
    // Zeroing comes last: 0.995 is 1 by now and passes the strict test, 0.6 becomes 0, and 1.4
    // stays.
    if (c > -1.0f && c < 1.0f) c = 0.0f;
    return c;
}

}  // namespace

float Distance(const glm::vec3& a, const glm::vec3& b) { return glm::length(b - a); }

float DistanceH(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec3(b.x, 0.0f, b.z) - glm::vec3(a.x, 0.0f, a.z));
}

float Vector2Distance(const glm::vec2& a, const glm::vec2& b) { return glm::length(b - a); }

float Vector3Angle(const glm::vec3& a, const glm::vec3& b) {
    return AngleDegrees(glm::dot(a, b), glm::dot(a, a) * glm::dot(b, b));
}

float Vector2SignedAngle(const glm::vec2& a, const glm::vec2& b) {
    const float angle = AngleDegrees(glm::dot(a, b), glm::dot(a, a) * glm::dot(b, b));
    // A cross product of 0 keeps the positive angle, so opposite vectors give 180, not -180.
    return (a.x * b.y - a.y * b.x) < 0.0f ? -angle : angle;
}

glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t) {
    const float c = t >= 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);
    return a + (b - a) * c;
}

std::pair<std::string, std::string> Vector2AngleAxis(const glm::vec2& a, const glm::vec2& b, long long degrees) {
    // With a = (0, 0), b = (1, 0) and 90 degrees, (1.5, 0.5) turns into (-0.5, 1.5); taking off
    // the half cell leaves about (-1, 1).
    const glm::vec3 v = RotationZ(degrees) * glm::vec3(b.x - a.x + 0.5f, b.y - a.y + 0.5f, 0.0f);
    const float x = Snap(a.x + v.x - 0.5f);
    const float y = Snap(a.y + v.y - 0.5f);
    return {util::text::FormatFloat(x), util::text::FormatFloat(y)};
}

}  // namespace gameutil_camera
