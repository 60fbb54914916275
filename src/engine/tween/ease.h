#pragma once
// Easing curves. Scripts name them by small integer codes (the table is in the README); code 0 is the
// default curve (OutQuad). Ease(code, t) maps t in 0..1 to the eased fraction (Back and Elastic leave
// 0..1 on the way).
#include <functional>

namespace engine::tween {

enum class Ease : int {
    Unset = 0,  // the default curve
    Linear = 1,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,  // 31
};
constexpr int kLastEaseCode = static_cast<int>(Ease::InOutBounce);
constexpr Ease kDefaultEase = Ease::OutQuad;

// A custom curve: t in 0..1 -> eased fraction.
using EaseFunction = std::function<float(float)>;

// The curve of a code; an unknown code logs a warning and gives the default curve.
Ease EaseFromCode(int code);
// The eased fraction of t (0..1) on a curve; Unset is the default curve.
float Evaluate(Ease ease, float t);
const char* EaseName(Ease ease);

}  // namespace engine::tween
