/*
 * Turns a time fraction into an eased fraction for a curve given by enum value or integer code,
 * and gives a curve its name. Evaluate pins both ends first and then picks the formula; apart from
 * the sine one, the in-out forms are built by InOut from their in-curve, and the bounce forms go
 * through OutBounce. Nothing here keeps changing state, so equal inputs give equal results. The
 * range check and the name table rely on the enum running without gaps from 0 to kLastEaseCode.
 */
#include "engine/tween/ease.h"

#include <cmath>
#include <numbers>

#include "engine/log/log.h"

namespace engine::tween {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kBack = 1.70158f;

float OutBounce(float t) {
    // Four parabolas of equal steepness, each reaching 1 where it meets the next, because n is d
    // squared. The second is centred on 1.5 / d with half-width 0.5 / d: n * (0.5 / d)^2 = 0.25,
    // plus 0.75 gives 1. Changing one constant alone opens a jump between the pieces.
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// In-out from an in-curve: the first half runs it, the second half its mirror.
template <class F>
float InOut(F in, float t) {
    // With x * x, t = 0.25 gives 0.25 / 2 = 0.125 and t = 0.75 gives 1 - 0.125 = 0.875.
    return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}

float Pow(float t, int n) {
    float r = 1;
    for (int i = 0; i < n; ++i) r *= t;
    return r;
}

}  // namespace

Ease EaseFromCode(int code) {
    if (code < 0 || code > kLastEaseCode) {
        Log::Warning("Tween: unknown ease code " + std::to_string(code) + ", using the default curve");
        return Ease::Unset;
    }
    return static_cast<Ease>(code);
}

float Evaluate(Ease ease, float t) {
    // The ends are returned exactly because some formulas miss them: InExpo at 0 would give 2^-10,
    // about 0.001. Times outside 0..1 are held at the ends too, which keeps the Circ curves from
    // taking the root of a negative number.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    switch (ease) {
        case Ease::Unset: return Evaluate(kDefaultEase, t);
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad: return InOut([](float x) { return x * x; }, t);
        case Ease::InCubic: return Pow(t, 3);
        case Ease::OutCubic: return 1 - Pow(1 - t, 3);
        case Ease::InOutCubic: return InOut([](float x) { return Pow(x, 3); }, t);
        case Ease::InQuart: return Pow(t, 4);
        case Ease::OutQuart: return 1 - Pow(1 - t, 4);
        case Ease::InOutQuart: return InOut([](float x) { return Pow(x, 4); }, t);
        case Ease::InQuint: return Pow(t, 5);
        case Ease::OutQuint: return 1 - Pow(1 - t, 5);
        case Ease::InOutQuint: return InOut([](float x) { return Pow(x, 5); }, t);
        case Ease::InExpo: return std::pow(2.0f, 10 * t - 10);
        case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo: return InOut([](float x) { return std::pow(2.0f, 10 * x - 10); }, t);
        case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc: return InOut([](float x) { return 1 - std::sqrt(1 - x * x); }, t);
        case Ease::InElastic:
            return -std::pow(2.0f, 10 * t - 10) * std::sin((10 * t - 10.75f) * (2 * kPi / 3));
        case Ease::OutElastic: return std::pow(2.0f, -10 * t) * std::sin((10 * t - 0.75f) * (2 * kPi / 3)) + 1;
        case Ease::InOutElastic:
            return InOut([](float x) { return -std::pow(2.0f, 10 * x - 10) * std::sin((10 * x - 10.75f) * (2 * kPi / 3)); },
                         t);
        // Dips to about -0.1 near t = 0.42 before it rises to 1.
        case Ease::InBack: return (kBack + 1) * t * t * t - kBack * t * t;
        case Ease::OutBack: {
            float u = t - 1;
            return 1 + (kBack + 1) * u * u * u + kBack * u * u;
        }
        case Ease::InOutBack:
            return InOut([](float x) { return (kBack + 1) * x * x * x - kBack * x * x; }, t);
        case Ease::InBounce: return 1 - OutBounce(1 - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce: return InOut([](float x) { return 1 - OutBounce(1 - x); }, t);
    }
    return t;
}

const char* EaseName(Ease ease) {
    // Indexed by enum value, so the order must follow Ease.
    static const char* const names[] = {
        "Unset",     "Linear",     "InSine",      "OutSine",    "InOutSine",  "InQuad",     "OutQuad",
        "InOutQuad", "InCubic",    "OutCubic",    "InOutCubic", "InQuart",    "OutQuart",   "InOutQuart",
        "InQuint",   "OutQuint",   "InOutQuint",  "InExpo",     "OutExpo",    "InOutExpo",  "InCirc",
        "OutCirc",   "InOutCirc",  "InElastic",   "OutElastic", "InOutElastic", "InBack",   "OutBack",
        "InOutBack", "InBounce",   "OutBounce",   "InOutBounce"};
    int i = static_cast<int>(ease);
    return i >= 0 && i <= kLastEaseCode ? names[i] : "Unset";
}

}  // namespace engine::tween
