#pragma once
// The vector formulas of GameUtil (no Lua): distances, angles, clamped interpolation and the
// rotated grid step of Vector2AngleAxis.
#include <string>
#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace gameutil_camera {

float Distance(const glm::vec3& a, const glm::vec3& b);
// The distance with both y set to 0.
float DistanceH(const glm::vec3& a, const glm::vec3& b);
float Vector2Distance(const glm::vec2& a, const glm::vec2& b);
// Unsigned angle in degrees (0 when either vector is about zero).
float Vector3Angle(const glm::vec3& a, const glm::vec3& b);
// From a to b in degrees, -180..180, counter-clockwise positive.
float Vector2SignedAngle(const glm::vec2& a, const glm::vec2& b);
// a + (b - a) * t, t clamped to 0..1 (NaN counts as 0).
glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t);
// b - a (offset by half a cell) rotated about z by `degrees`, back at a, each coordinate snapped:
// values within 0.01 of -1 or 1 become -1 or 1, the rest strictly between them 0. As texts in the
// general number format ("1", "-1", "0", "3", "2.5").
std::pair<std::string, std::string> Vector2AngleAxis(const glm::vec2& a, const glm::vec2& b, long long degrees);

}  // namespace gameutil_camera
