#pragma once
// Tweens of engine objects (the tween extension functions). Each targets the object it changes, so
// Tweens::Kill(object) finds it, and stops quietly when that object is destroyed.
//
// Colours, alphas, fill amounts, texts and orthographic sizes of types of other modules use the
// generic forms below with that type's getter and setter and the object as target.
#include <memory>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/tween/tween.h"

namespace engine {
class Object;
class Transform;
class RectTransform;
}  // namespace engine

namespace engine::tween {

Tween DOMove(Transform* t, glm::vec3 end, float duration, bool snapping = false);
Tween DOMoveX(Transform* t, float end, float duration, bool snapping = false);
Tween DOMoveY(Transform* t, float end, float duration, bool snapping = false);
Tween DOMoveZ(Transform* t, float end, float duration, bool snapping = false);
Tween DOLocalMove(Transform* t, glm::vec3 end, float duration, bool snapping = false);
Tween DOLocalMoveX(Transform* t, float end, float duration, bool snapping = false);
Tween DOLocalMoveY(Transform* t, float end, float duration, bool snapping = false);
// Euler angles in degrees, each axis the short way round.
Tween DORotate(Transform* t, glm::vec3 endEuler, float duration);
Tween DOLocalRotate(Transform* t, glm::vec3 endEuler, float duration);
Tween DOScale(Transform* t, glm::vec3 end, float duration);
Tween DOScale(Transform* t, float end, float duration);
Tween DOAnchorPos(RectTransform* t, glm::vec2 end, float duration, bool snapping = false);
Tween DOAnchorPosX(RectTransform* t, float end, float duration, bool snapping = false);
Tween DOAnchorPosY(RectTransform* t, float end, float duration, bool snapping = false);
Tween DOSizeDelta(RectTransform* t, glm::vec2 end, float duration, bool snapping = false);

// Generic tweens of a property of `target` (a colour as r, g, b, a; an alpha; a fill amount; an
// orthographic size; a text).
Tween DOFloat(const std::shared_ptr<Object>& target, Getter<float> get, Setter<float> set, float end, float duration);
Tween DOColor(const std::shared_ptr<Object>& target, Getter<glm::vec4> get, Setter<glm::vec4> set, glm::vec4 end,
              float duration);
// The alpha of a colour property.
Tween DOFade(const std::shared_ptr<Object>& target, Getter<glm::vec4> get, Setter<glm::vec4> set, float endAlpha,
             float duration);
Tween DOText(const std::shared_ptr<Object>& target, Getter<std::string> get, Setter<std::string> set,
             std::string end, float duration, bool richText = true);

}  // namespace engine::tween
