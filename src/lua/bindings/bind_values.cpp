// Value types: Color, Quaternion, Bounds, Resolution, and the mathematics constants and functions.
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/app/application.h"
#include "engine/assets/assets.h"
#include "engine/core/transform.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/bounds.h"
#include "lua/bindings/engine_names.h"
#include "util/text/number.h"

using engine::Color;
using glm::quat;
using glm::vec3;
using valuetypes::Bounds;

namespace lua::bindings {
namespace {

// Degrees per radian, 180 divided by pi; the next constant is its inverse. Scripts use degrees,
// while glm and the standard functions use radians.
constexpr float kRad2Deg = 57.29578f;
constexpr float kDeg2Rad = 0.0174532924f;

// Always writes the given number of decimals, so 0.5 with 3 decimals becomes 0.500.
std::string FormatFloat(float f, int decimals) { return util::text::FormatFixed(static_cast<double>(f), decimals); }

// q * v for a quaternion userdata on the left: another quaternion or a vector table.
int QuaternionMul(lua_State* L) {
    const quat& a = *lua::bind::detail::Arg<const quat&>::Read(L, 1);
    // Vectors are Lua tables and quaternions are userdata, so the type of the right operand
    // decides which product is meant.
    if (lua_type(L, 2) == LUA_TTABLE) {
        // Rotates the vector: a turn of 90 degrees about y takes (0, 0, 1) to (1, 0, 0), apart
        // from rounding.
        LuaStatic::WriteVector3ToLua(L, a * LuaStatic::ReadVector3FromLua(L, 2));
        return 1;
    }
    const quat& b = *lua::bind::detail::Arg<const quat&>::Read(L, 2);
    // The order matters: the product a * b applies b first and then a.
    lua::bind::detail::PushValue(L, quat(a * b));
    return 1;
}

// __eq of two userdata of a value type: false unless both are a T and Same holds.
template <class T, bool (*Same)(const T&, const T&)>
int ValueEq(lua_State* L) {
    const LuaObject* a = LuaStatic::FindObj(L, 1);
    const LuaObject* b = LuaStatic::FindObj(L, 2);
    const T* va = a ? a->Get<T>() : nullptr;
    const T* vb = b ? b->Get<T>() : nullptr;
    // The tests run from left to right, so Same is called only after both pointers are known to be
    // non-null. An operand of another type gives false and no error.
    lua_pushboolean(L, va && vb && Same(*va, *vb));
    return 1;
}

// The engine's equality: the rotations are (nearly) the same.
bool SameRotation(const quat& a, const quat& b) { return glm::dot(a, b) > 0.999999f; }
// ValueEq needs the address of a function of exactly this form as its template argument, so the
// operator is wrapped in one.
bool SameBounds(const Bounds& a, const Bounds& b) { return a == b; }

// Gives the rotation that turns the z axis towards forward. up need not be perpendicular to
// forward but must not be parallel to it, since the sideways axis comes from their cross product.
quat LookRotation(const vec3& forward, const vec3& up) {
    // A direction of almost no length can't be normalized without dividing by about zero, so it
    // yields the identity.
    if (glm::length(forward) < 1e-6f) return quat(1, 0, 0, 0);
    return glm::quatLookAtLH(glm::normalize(forward), up);
}

// Wraps t into the range 0 to length. Because of floor it works for negative values too: for -30
// and 360 the quotient rounds down to -1, which gives -30 + 360 = 330. The clamp catches rounding
// errors at the ends. length must be above zero, as it is both the divisor and the upper limit of
// the clamp.
float Repeat(float t, float length) { return std::clamp(t - std::floor(t / length) * length, 0.0f, length); }

}  // namespace

// Alpha may be left out and is then 1. The named colours are getters that build a new value on
// each read, so a script that changes the colour it got from red doesn't change what the next
// reader gets.
BindingClass BindColor() {
    return lua::bind::ClassBuilder<Color>("Color", nullptr)
        .Ctor<[](float r, float g, float b, std::optional<float> a) { return Color{r, g, b, a ? *a : 1.0f}; }>()
        .Field<&Color::r>("r")
        .Field<&Color::g>("g")
        .Field<&Color::b>("b")
        .Field<&Color::a>("a")
        .StaticGet<[] { return Color{1, 0, 0, 1}; }>("red")
        .StaticGet<[] { return Color{0, 1, 0, 1}; }>("green")
        .StaticGet<[] { return Color{0, 0, 1, 1}; }>("blue")
        .StaticGet<[] { return Color{1, 1, 1, 1}; }>("white")
        .StaticGet<[] { return Color{0, 0, 0, 1}; }>("black")
        .StaticGet<[] { return Color{1, 0.921568632f, 0.0156862754f, 1}; }>("yellow")
        .StaticGet<[] { return Color{0, 1, 1, 1}; }>("cyan")
        .StaticGet<[] { return Color{1, 0, 1, 1}; }>("magenta")
        .StaticGet<[] { return Color{0.5f, 0.5f, 0.5f, 1}; }>("gray")
        .StaticGet<[] { return Color{0.5f, 0.5f, 0.5f, 1}; }>("grey")
        .StaticGet<[] { return Color{0, 0, 0, 0}; }>("clear")
        .Static<[](const Color& a, const Color& b, float t) {
            // Without the clamp a t outside 0 to 1 would run past the two colours. From red to
            // blue, 0.25 gives (0.75, 0, 0.25, 1).
            t = std::clamp(t, 0.0f, 1.0f);
            return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
        }>("Lerp")
        .Method<[](const Color& c) {
            // Color(1, 0.5, 0) is written as RGBA(1.000, 0.500, 0.000, 1.000).
            return "RGBA(" + FormatFloat(c.r, 3) + ", " + FormatFloat(c.g, 3) + ", " + FormatFloat(c.b, 3) + ", " +
                   FormatFloat(c.a, 3) + ")";
        }>("ToString")
        .Build();
}

// Scripts give the components as x, y, z, w, but the glm constructor takes w first; hence the
// changed order here and in Set, and quat(1, 0, 0, 0) for the identity. eulerAngles is computed on
// each read, so it has to be assigned as a whole.
BindingClass BindQuaternion() {
    // Slerp and Lerp both clamp t. Lerp normalizes afterwards because a straight blend of two
    // different unit quaternions is shorter than 1. The handlers added with Raw read their
    // operands from the Lua stack themselves.
    return lua::bind::ClassBuilder<quat>("Quaternion", nullptr)
        .Ctor<[](float x, float y, float z, float w) { return quat(w, x, y, z); }>()
        .Field<&quat::x>("x")
        .Field<&quat::y>("y")
        .Field<&quat::z>("z")
        .Field<&quat::w>("w")
        .Prop<[](const quat& q) { return engine::QuatToEuler(q); }, [](quat& q, const vec3& e) { q = engine::EulerToQuat(e); }>("eulerAngles")
        .Get<[](const quat& q) { return glm::normalize(q); }>("normalized")
        .Method<[](quat& q, float x, float y, float z, float w) { q = quat(w, x, y, z); }>("Set")
        .Method<[](quat& q, const vec3& forward, std::optional<vec3> up) { q = LookRotation(forward, up ? *up : vec3(0, 1, 0)); }>("SetLookRotation")
        .Method<[](const quat& q) {
            return "(" + FormatFloat(q.x, 5) + ", " + FormatFloat(q.y, 5) + ", " + FormatFloat(q.z, 5) + ", " +
                   FormatFloat(q.w, 5) + ")";
        }>("ToString")
        .StaticGet<[] { return quat(1, 0, 0, 0); }>("identity")
        .Static<[](float x, float y, float z) { return engine::EulerToQuat(vec3(x, y, z)); }>("Euler")
        .Static<[](const vec3& e) { return engine::EulerToQuat(e); }>("Euler")
        .Static<[](float angle, const vec3& axis) {
            // An axis of almost no length has no direction to turn about, and normalizing it would
            // spoil the result, so the answer is the identity.
            if (glm::length(axis) < 1e-6f) return quat(1, 0, 0, 0);
            return glm::angleAxis(angle * kDeg2Rad, glm::normalize(axis));
        }>("AngleAxis")
        .Static<[](const vec3& forward) { return LookRotation(forward, vec3(0, 1, 0)); }>("LookRotation")
        .Static<[](const vec3& forward, const vec3& up) { return LookRotation(forward, up); }>("LookRotation")
        .Static<[](const quat& a, const quat& b, float t) { return glm::slerp(a, b, std::clamp(t, 0.0f, 1.0f)); }>("Slerp")
        .Static<[](const quat& a, const quat& b, float t) { return glm::normalize(glm::lerp(a, b, std::clamp(t, 0.0f, 1.0f))); }>("Lerp")
        .Static<[](const quat& a, const quat& b) { return glm::dot(a, b); }>("Dot")
        .Static<[](const quat& a, const quat& b) {
            // q and -q stand for the same rotation, so the sign of the dot product is dropped. The
            // minimum keeps a rounding error above 1 out of acos, which would return NaN.
            const float d = std::min(std::abs(glm::dot(a, b)), 1.0f);
            // The dot product is the cosine of half the angle, hence the factor 2. For rotations
            // 90 degrees apart it is about 0.7071, acos gives 0.7854, and the result is 90.
            // Differences below roughly 0.16 degrees count as 0.
            return (d > 0.999999f) ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
        }>("Angle")
        .Static<[](const quat& q) { return glm::inverse(q); }>("Inverse")
        .Static<[](const vec3& from, const vec3& to) { return glm::rotation(glm::normalize(from), glm::normalize(to)); }>("FromToRotation")
        .Raw("__mul", &lua::bind::Guarded<&QuaternionMul>)
        .Raw("__eq", &StackChecked<&ValueEq<quat, &SameRotation>>)
        .Build();
}

// center and extents are the writable fields; size, min and max are calls. Encapsulate is
// overloaded, so lambdas pick the version for a point and the one for another Bounds, and both
// share one name in Lua.
BindingClass BindBounds() {
    return lua::bind::ClassBuilder<Bounds>("Bounds", nullptr)
        .Ctor<[](const vec3& center, const vec3& size) { return Bounds(center, size); }>()
        .Field<&Bounds::center>("center")
        .Field<&Bounds::extents>("extents")
        .Prop<&Bounds::size, &Bounds::SetSize>("size")
        .Get<&Bounds::min>("min")
        .Get<&Bounds::max>("max")
        .Method<&Bounds::SetMinMax>("SetMinMax")
        .Method<&Bounds::Contains>("Contains")
        .Method<[](Bounds& b, const vec3& p) { b.Encapsulate(p); }>("Encapsulate")
        .Method<[](Bounds& b, const Bounds& o) { b.Encapsulate(o); }>("Encapsulate")
        .Method<&Bounds::Expand>("Expand")
        .Method<&Bounds::Intersects>("Intersects")
        .Method<&Bounds::ClosestPoint>("ClosestPoint")
        .Raw("__eq", &StackChecked<&ValueEq<Bounds, &SameBounds>>)
        .Build();
}

BindingClass BindResolution() {
    return lua::bind::ClassBuilder<engine::Resolution>("Resolution", nullptr)
        .Field<&engine::Resolution::width>("width")
        .Field<&engine::Resolution::height>("height")
        .Field<&engine::Resolution::refreshRate>("refreshRate")
        .Build();
}

BindingClass BindMathf() {
    // An empty type that only gives the builder something to be a class of. Everything below is
    // static, and no object of it is made.
    struct Mathf {};
    // Round and RoundToInt follow the current rounding mode, by default to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4. Epsilon is the smallest positive float, not the gap above 1. Clamp
    // is written with comparisons, so it stays defined when lo is above hi. InverseLerp returns 0
    // for equal ends to avoid dividing by zero, and Sign(0) is 1.
    return lua::bind::ClassBuilder<Mathf>("Mathf", nullptr)
        .StaticGet<[] { return 3.14159274f; }>("PI")
        .StaticGet<[] { return std::numeric_limits<float>::infinity(); }>("Infinity")
        .StaticGet<[] { return -std::numeric_limits<float>::infinity(); }>("NegativeInfinity")
        .StaticGet<[] { return kDeg2Rad; }>("Deg2Rad")
        .StaticGet<[] { return kRad2Deg; }>("Rad2Deg")
        .StaticGet<[] { return std::numeric_limits<float>::denorm_min(); }>("Epsilon")
        .Static<[](float v) { return std::abs(v); }>("Abs")
        .Static<[](float a, float b) { return std::min(a, b); }>("Min")
        .Static<[](float a, float b) { return std::max(a, b); }>("Max")
        .Static<[](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }>("Clamp")
        .Static<[](float v) { return std::clamp(v, 0.0f, 1.0f); }>("Clamp01")
        .Static<[](float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }>("Lerp")
        .Static<[](float a, float b, float t) { return a + (b - a) * t; }>("LerpUnclamped")
        .Static<[](float a, float b, float v) { return a != b ? std::clamp((v - a) / (b - a), 0.0f, 1.0f) : 0.0f; }>("InverseLerp")
        .Static<[](float cur, float target, float maxDelta) {
            // Lands exactly on the target once it is within reach, so it doesn't overshoot: with a
            // step of 3 towards 10, 0 becomes 3 and 9 becomes 10. A negative maxDelta moves away
            // from the target.
            return std::abs(target - cur) <= maxDelta ? target : cur + (target > cur ? maxDelta : -maxDelta);
        }>("MoveTowards")
        .Static<[](float v) { return v >= 0.0f ? 1.0f : -1.0f; }>("Sign")
        .Static<[](float v) { return std::sqrt(v); }>("Sqrt")
        .Static<[](float a, float b) { return std::pow(a, b); }>("Pow")
        .Static<[](float v) { return std::floor(v); }>("Floor")
        .Static<[](float v) { return std::ceil(v); }>("Ceil")
        .Static<[](float v) { return std::nearbyint(v); }>("Round")
        .Static<[](float v) { return static_cast<int>(std::floor(v)); }>("FloorToInt")
        .Static<[](float v) { return static_cast<int>(std::ceil(v)); }>("CeilToInt")
        .Static<[](float v) { return static_cast<int>(std::nearbyint(v)); }>("RoundToInt")
        .Static<[](float v) { return std::sin(v); }>("Sin")
        .Static<[](float v) { return std::cos(v); }>("Cos")
        .Static<[](float v) { return std::tan(v); }>("Tan")
        .Static<[](float v) { return std::asin(v); }>("Asin")
        .Static<[](float v) { return std::acos(v); }>("Acos")
        .Static<[](float v) { return std::atan(v); }>("Atan")
        .Static<[](float y, float x) { return std::atan2(y, x); }>("Atan2")
        .Static<[](float v) { return std::exp(v); }>("Exp")
        .Static<[](float v) { return std::log(v); }>("Log")
        .Static<[](float v) { return std::log10(v); }>("Log10")
        .Static<[](float a, float b) {
            // The tolerance is a millionth of the larger magnitude: 1000 and 1000.0005 differ by
            // less than 0.001 and count as equal. The small fixed minimum is needed near zero,
            // since for two zeros the relative part is 0 and the strict comparison would fail.
            return std::abs(b - a) < std::max(1e-6f * std::max(std::abs(a), std::abs(b)), 1.1754944e-38f * 8.0f);
        }>("Approximately")
        .Static<&Repeat>("Repeat")
        .Static<[](float t, float length) {
            // One period is there and back, so twice the length. With length 3, t = 4 stays 4 and
            // gives 3 - 1 = 2, while t = 7 wraps to 1 and gives 3 - 2 = 1.
            t = Repeat(t, length * 2.0f);
            return length - std::abs(t - length);
        }>("PingPong")
        .Static<[](float from, float to, float t) {
            // The clamp has to come first, because the cubic below leaves the range 0 to 1 outside
            // it: t = 2 would give -4. Inside, 0.25 becomes 0.15625, so from 0 to 10 the result is
            // 1.5625.
            t = std::clamp(t, 0.0f, 1.0f);
            t = -2.0f * t * t * t + 3.0f * t * t;
            return to * t + from * (1.0f - t);
        }>("SmoothStep")
        .Static<[](float current, float target) {
            // Wraps the difference into one turn, and the next line takes the shorter way round.
            // From 350 to 10 it is -340, which wraps to 20. From 10 to 350 it is 340, which
            // becomes -20. Exactly half a turn stays 180.
            float d = Repeat(target - current, 360.0f);
            return (d > 180.0f) ? d - 360.0f : d;
        }>("DeltaAngle")
        .Build();
}

}  // namespace lua::bindings
