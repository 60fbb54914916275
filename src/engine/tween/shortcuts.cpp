/*
 * Builds tweens that move, rotate, scale and resize engine objects, and generic ones for floats,
 * colours, alphas and texts. Each wraps a getter and a setter of the property into a tween of the
 * core, then attaches the object as target through On or SetTarget, and some can switch on
 * rounding. Creating a tween reads nothing from the object: the getter first runs when the tween
 * starts, so the start value is the one of that moment. A null transform gives back a default
 * Tween.
 */
#include "engine/tween/shortcuts.h"

#include "engine/core/transform.h"

namespace engine::tween {
namespace {

template <class T, class X>
Tween On(X* obj, Tween t) {
    // The getters and setters hold the bare pointer, so they rely on this target: the core checks
    // it before it steps the tween and drops the tween once the object is gone. Without it the
    // lambdas could run after the object's end.
    if (obj) t.SetTarget(std::static_pointer_cast<Object>(Share(obj)));
    return t;
}

template <class V>
Tween Snap(Tween t, bool snapping) {
    // False leaves the tween's own setting untouched.
    if (snapping) t.SetSnapping(true);
    return t;
}

Tween Axis(Transform* t, int axis, float end, float duration, bool snapping, bool world) {
    if (!t) return Tween();
    Tween tw = To([t, world, axis] { return world ? t->position()[axis] : t->localPosition()[axis]; },
                  [t, world, axis](const float& v) {
                      // The whole position is read again at each write and only one component
                      // replaced, so tweens of x and y can run on one transform together without
                      // undoing each other.
                      glm::vec3 p = world ? t->position() : t->localPosition();
                      p[axis] = v;
                      world ? t->SetPosition(p) : t->SetLocalPosition(p);
                  },
                  end, duration);
    return Snap<float>(On<float>(t, tw), snapping);
}

Tween Rotate(Transform* t, glm::vec3 endEuler, float duration, bool world) {
    if (!t) return Tween();
    // ToAngles takes each axis the short way: from 350 to 10 degrees is +20, not -340.
    return On<glm::vec3>(t, ToAngles([t, world] { return world ? t->eulerAngles() : t->localEulerAngles(); },
                                     [t, world](const glm::vec3& e) { world ? t->SetEulerAngles(e) : t->SetLocalEulerAngles(e); },
                                     endEuler, duration));
}

}  // namespace

Tween DOMove(Transform* t, glm::vec3 end, float duration, bool snapping) {
    if (!t) return Tween();
    return Snap<glm::vec3>(
        On<glm::vec3>(t, To([t] { return t->position(); }, [t](const glm::vec3& p) { t->SetPosition(p); }, end, duration)),
        snapping);
}
Tween DOMoveX(Transform* t, float end, float duration, bool snapping) { return Axis(t, 0, end, duration, snapping, true); }
Tween DOMoveY(Transform* t, float end, float duration, bool snapping) { return Axis(t, 1, end, duration, snapping, true); }
Tween DOMoveZ(Transform* t, float end, float duration, bool snapping) { return Axis(t, 2, end, duration, snapping, true); }
Tween DOLocalMove(Transform* t, glm::vec3 end, float duration, bool snapping) {
    if (!t) return Tween();
    return Snap<glm::vec3>(On<glm::vec3>(t, To([t] { return t->localPosition(); },
                                               [t](const glm::vec3& p) { t->SetLocalPosition(p); }, end, duration)),
                           snapping);
}
Tween DOLocalMoveX(Transform* t, float end, float duration, bool snapping) {
    return Axis(t, 0, end, duration, snapping, false);
}
Tween DOLocalMoveY(Transform* t, float end, float duration, bool snapping) {
    return Axis(t, 1, end, duration, snapping, false);
}
Tween DORotate(Transform* t, glm::vec3 endEuler, float duration) { return Rotate(t, endEuler, duration, true); }
Tween DOLocalRotate(Transform* t, glm::vec3 endEuler, float duration) { return Rotate(t, endEuler, duration, false); }
Tween DOScale(Transform* t, glm::vec3 end, float duration) {
    if (!t) return Tween();
    return On<glm::vec3>(t, To([t] { return t->localScale(); }, [t](const glm::vec3& s) { t->SetLocalScale(s); }, end,
                               duration));
}
Tween DOScale(Transform* t, float end, float duration) { return DOScale(t, glm::vec3(end), duration); }

Tween DOAnchorPos(RectTransform* t, glm::vec2 end, float duration, bool snapping) {
    if (!t) return Tween();
    return Snap<glm::vec2>(On<glm::vec2>(t, To([t] { return t->anchoredPosition(); },
                                               [t](const glm::vec2& p) { t->SetAnchoredPosition(p); }, end, duration)),
                           snapping);
}
Tween DOAnchorPosX(RectTransform* t, float end, float duration, bool snapping) {
    if (!t) return Tween();
    // x is written with the current y, so this can run beside DOAnchorPosY.
    return Snap<float>(On<float>(t, To([t] { return t->anchoredPosition().x; },
                                       [t](const float& x) { t->SetAnchoredPosition({x, t->anchoredPosition().y}); },
                                       end, duration)),
                       snapping);
}
Tween DOAnchorPosY(RectTransform* t, float end, float duration, bool snapping) {
    if (!t) return Tween();
    return Snap<float>(On<float>(t, To([t] { return t->anchoredPosition().y; },
                                       [t](const float& y) { t->SetAnchoredPosition({t->anchoredPosition().x, y}); },
                                       end, duration)),
                       snapping);
}
Tween DOSizeDelta(RectTransform* t, glm::vec2 end, float duration, bool snapping) {
    if (!t) return Tween();
    return Snap<glm::vec2>(On<glm::vec2>(t, To([t] { return t->sizeDelta(); },
                                               [t](const glm::vec2& s) { t->SetSizeDelta(s); }, end, duration)),
                           snapping);
}

Tween DOFloat(const std::shared_ptr<Object>& target, Getter<float> get, Setter<float> set, float end, float duration) {
    Tween t = To(std::move(get), std::move(set), end, duration);
    // Without a target the tween still runs, but Tweens::Kill(object) cannot find it and nothing
    // ends it when the object behind the accessors goes away.
    if (target) t.SetTarget(target);
    return t;
}
Tween DOColor(const std::shared_ptr<Object>& target, Getter<glm::vec4> get, Setter<glm::vec4> set, glm::vec4 end,
              float duration) {
    Tween t = To(std::move(get), std::move(set), end, duration);
    if (target) t.SetTarget(target);
    return t;
}
Tween DOFade(const std::shared_ptr<Object>& target, Getter<glm::vec4> get, Setter<glm::vec4> set, float endAlpha,
             float duration) {
    // These wrappers are never empty, even when get or set is, so the core's own test for an empty
    // function does not catch that case. Calling an empty std::function throws, hence the checks
    // inside.
    auto alphaGet = [get] { return get ? get().a : 0.0f; };
    auto alphaSet = [get, set](const float& a) {
        if (!get || !set) return;
        // The colour is read afresh at each write so that only alpha changes: if r, g or b change
        // during the fade, the new values stay.
        glm::vec4 c = get();
        c.a = a;
        set(c);
    };
    return DOFloat(target, alphaGet, alphaSet, endAlpha, duration);
}
Tween DOText(const std::shared_ptr<Object>& target, Getter<std::string> get, Setter<std::string> set, std::string end,
             float duration, bool richText) {
    // ToText starts with a linear curve instead of the default one; SetEase on the result can
    // change it.
    Tween t = ToText(std::move(get), std::move(set), std::move(end), duration, richText);
    if (target) t.SetTarget(target);
    return t;
}

}  // namespace engine::tween
