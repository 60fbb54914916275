// Tween animation types of UI graphics (TweenAnimation's animationType): Color and Fade (a
// graphic's colour or alpha; Fade also a canvas group's alpha: one named as the target, or the
// object's when it has no graphic), FillAmount (an image), Text (a label, rich-text tags kept
// whole) and UIWidthHeight (a rect's size). The target is the component named by the tween's
// target field, else the first of that kind on the tween's object.
#include "engine/tween/shortcuts.h"
#include "engine/tween/tween_animation.h"
#include "engine/ui/graphic.h"

namespace engine {
namespace {

template <class T>
T* Find(Component* c) {
    if (auto* t = dynamic_cast<T*>(c)) return t;
    return c && c->gameObject() ? c->gameObject()->GetComponent<T>() : nullptr;
}

template <class T>
std::shared_ptr<Object> Target(T* t) {
    return Share(static_cast<Object*>(t));
}

}  // namespace

void RegisterUiTweens() {
    using tween::TweenAnimation;
    TweenAnimation::RegisterAnimationType("Color", [](TweenAnimation& a, Component* c) {
        auto* g = Find<Graphic>(c);
        if (!g) return tween::Tween();
        return tween::DOColor(Target(g), [g] { return g->color; }, [g](glm::vec4 v) { g->SetColor(v); },
                              a.endValueColor, a.duration);
    });
    TweenAnimation::RegisterAnimationType("Fade", [](TweenAnimation& a, Component* c) {
        // A canvas group named as the target, else the object's graphic, else its canvas group.
        auto* group = dynamic_cast<CanvasGroup*>(c);
        auto* g = group ? nullptr : Find<Graphic>(c);
        if (!g && !group) group = Find<CanvasGroup>(c);
        if (group)
            return tween::DOFloat(Target(group), [group] { return group->alpha; },
                                  [group](float v) { group->alpha = v; }, a.endValueFloat, a.duration);
        if (!g) return tween::Tween();
        return tween::DOFade(Target(g), [g] { return g->color; }, [g](glm::vec4 v) { g->SetColor(v); },
                             a.endValueFloat, a.duration);
    });
    TweenAnimation::RegisterAnimationType("FillAmount", [](TweenAnimation& a, Component* c) {
        auto* img = Find<Image>(c);
        if (!img) return tween::Tween();
        return tween::DOFloat(Target(img), [img] { return img->fillAmount; },
                              [img](float v) { img->SetFillAmount(v); }, a.endValueFloat, a.duration);
    });
    TweenAnimation::RegisterAnimationType("Text", [](TweenAnimation& a, Component* c) {
        auto* t = Find<Text>(c);
        if (!t) return tween::Tween();
        return tween::DOText(Target(t), [t] { return t->text; }, [t](std::string v) { t->SetText(std::move(v)); },
                             a.endValueString, a.duration, t->supportRichText);
    });
    TweenAnimation::RegisterAnimationType("UIWidthHeight", [](TweenAnimation& a, Component* c) {
        auto* rt = Find<RectTransform>(c);
        if (!rt) return tween::Tween();
        return tween::DOSizeDelta(rt, a.endValueV2, a.duration, a.snapping);
    });
}

}  // namespace engine
