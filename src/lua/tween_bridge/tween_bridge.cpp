/*
 * Gives Lua scripts a small set of tween helpers that each take a bound object as argument 1,
 * start or stop an engine tween on it and in some cases hand the tween back. Register places them
 * in one table. Most are plain C++ functions whose Lua arguments are converted by StaticThunk,
 * while FillAmountDoTo reads the Lua stack itself so that it can raise its own error. The tweens
 * built from getter and setter lambdas capture their component weakly, so these callbacks must
 * cope with a component that has gone.
 */
#include "lua/tween_bridge/tween_bridge.h"

#include <memory>
#include <optional>
#include <string>

#include "engine/camera/camera.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/tween/shortcuts.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/tween_names.h"
#include "lua/bindings/ui_names.h"

namespace tween_bridge {

namespace {

using engine::tween::Tween;
using lua::bind::detail::StaticThunk;

// Argument 1 as a T (an engine component of that kind or a derived one), else null.
template <class T>
T* As(const LuaObject& obj) {
    // A script may still hold an object the engine has destroyed, so a non-null pointer is not
    // enough and the destroyed flag is tested as well.
    T* p = obj.Get<T>();
    return p != nullptr && !p->IsDestroyed() ? p : nullptr;
}

void TransformDoMove(LuaObject obj, glm::vec3 end, float duration, int ease) {
    if (auto* t = As<engine::Transform>(obj)) engine::tween::DOMove(t, end, duration, false).SetEase(ease);
}

std::optional<Tween> StringDoText(LuaObject obj, std::string end, float duration, int ease) {
    auto* text = As<engine::Text>(obj);
    if (text == nullptr) return std::nullopt;
    // The callbacks hold the text weakly, so they do not keep it alive. Once it has gone the
    // getter yields an empty string and the setter does nothing.
    std::weak_ptr<engine::Text> weak = engine::Share(text);
    Tween t = engine::tween::DOText(
        engine::Share(text),
        [weak] {
            auto p = weak.lock();
            return p ? p->text : std::string();
        },
        [weak](const std::string& s) {
            if (auto p = weak.lock()) p->SetText(s);
        },
        std::move(end), duration, true);
    t.SetEase(ease);
    return t;
}

void CameraOrthographicTo(LuaObject obj, float size, float duration, int ease) {
    auto* camera = As<engine::Camera>(obj);
    if (camera == nullptr) return;
    std::weak_ptr<engine::Camera> weak = engine::Share(camera);
    engine::tween::DOFloat(
        engine::Share(camera),
        [weak] {
            auto p = weak.lock();
            return p ? p->orthographicSize : 0.0f;
        },
        [weak](const float& v) {
            // Writes the field directly, so a tween from size 5 to 10 passes through the values
            // between on the camera itself.
            if (auto p = weak.lock()) p->orthographicSize = v;
        },
        size, duration)
        .SetEase(ease);
}

void TweenKill(LuaObject obj) {
    if (auto* t = obj.Get<Tween>()) t->Kill(false);
}

void RectDoAnchorPos(LuaObject obj, float x, float y, float duration) {
    if (auto* rt = As<engine::RectTransform>(obj)) engine::tween::DOAnchorPos(rt, {x, y}, duration, false);
}

int FillAmountDoTo(lua_State* L) {
    // A value that is not an object leaves obj null, and an object of another kind makes As return
    // null, so both end in the same error below.
    const LuaHostValue arg = Funcs::GetObj(L, 1);
    const LuaObject* obj = std::get_if<LuaObject>(&arg);
    engine::Image* image = obj ? As<engine::Image>(*obj) : nullptr;
    if (image == nullptr || image->transform() == nullptr)
        LuaStatic::Error(L, "FillAmountDoTo: argument 1 is not an Image");
    // lua_tonumber gives 0 for a missing or non-numeric argument, so no error is raised here.
    const float end = static_cast<float>(lua_tonumber(L, 2));
    const float duration = static_cast<float>(lua_tonumber(L, 3));
    engine::Transform* transform = image->transform();
    // Must come before the new tween is created: both have the transform as target, so a later
    // kill would stop the new one too.
    engine::tween::Tweens::Kill(static_cast<const engine::Object*>(transform), false);
    std::weak_ptr<engine::Image> weak = engine::Share(image);
    Tween t = engine::tween::DOFloat(
        std::static_pointer_cast<engine::Object>(engine::Share(transform)),
        [weak] {
            auto p = weak.lock();
            return p ? p->fillAmount : 0.0f;
        },
        [weak](const float& v) {
            // The tween's target is the transform and not the image, so the image's own
            // destruction is tested here.
            if (auto p = weak.lock(); p && !p->IsDestroyed()) p->SetFillAmount(v);
        },
        end, duration);
    lua::bind::detail::PushObject(L, LuaObject::Make<Tween>(t), "Tween");
    return 1;
}

}  // namespace

void Register(lua_State* L) {
    const LuaL_Reg entries[] = {
        {"TransformDoMove", &StaticThunk<&TransformDoMove>},
        {"StringDoText", &StaticThunk<&StringDoText>},
        {"CameraOrthographicTo", &StaticThunk<&CameraOrthographicTo>},
        {"TweenKill", &StaticThunk<&TweenKill>},
        {"RectDoAnchorPos", &StaticThunk<&RectDoAnchorPos>},
        {"FillAmountDoTo", &lua::bind::Guarded<&FillAmountDoTo>},
    };
    LuaL_Reg::LuaL_SetFuncs(L, "TweenBridge", entries, std::size(entries));
}

}  // namespace tween_bridge
