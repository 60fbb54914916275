/*
 * Turns the fields of a scene component into a running tween. CreateTween looks up animationType
 * in a shared table of factories, lets the factory build the tween for the target, then lays the
 * timing settings and callbacks over it. Start, DOPlay and DORestart go through it when no tween
 * is active; the other controls only forward to the handle or to every tween of an id. The
 * built-in types enter the table before it is first searched or extended.
 */
#include "engine/tween/tween_animation.h"

#include <map>

#include "engine/core/messages.h"
#include "engine/core/transform.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/tween/shortcuts.h"

namespace engine::tween {
namespace {

// Allocated on first call and never freed, so it can be used from static initializers and during
// shutdown.
std::map<std::string, TweenAnimation::Factory, std::less<>>& Factories() {
    static auto* f = new std::map<std::string, TweenAnimation::Factory, std::less<>>();
    return *f;
}

// Null when the component is of another kind.
Transform* AsTransform(Component* c) { return dynamic_cast<Transform*>(c); }
RectTransform* AsRect(Component* c) { return dynamic_cast<RectTransform*>(c); }

// Fills only an empty table, so it must run before any other insertion: one custom type put in
// first would keep all the built-in ones out.
void AddBuiltInTypes() {
    auto& f = Factories();
    if (!f.empty()) return;
    f["Move"] = [](TweenAnimation& a, Component* c) { return DOMove(AsTransform(c), a.endValueV3, a.duration, a.snapping); };
    f["LocalMove"] = [](TweenAnimation& a, Component* c) {
        return DOLocalMove(AsTransform(c), a.endValueV3, a.duration, a.snapping);
    };
    f["Rotate"] = [](TweenAnimation& a, Component* c) { return DORotate(AsTransform(c), a.endValueV3, a.duration); };
    f["LocalRotate"] = [](TweenAnimation& a, Component* c) {
        return DOLocalRotate(AsTransform(c), a.endValueV3, a.duration);
    };
    f["Scale"] = [](TweenAnimation& a, Component* c) { return DOScale(AsTransform(c), a.endValueV3, a.duration); };
    f["AnchorPos"] = [](TweenAnimation& a, Component* c) {
        return DOAnchorPos(AsRect(c), a.endValueV2, a.duration, a.snapping);
    };
    f["SizeDelta"] = [](TweenAnimation& a, Component* c) {
        return DOSizeDelta(AsRect(c), a.endValueV2, a.duration, a.snapping);
    };
}

}  // namespace

// A name already in the table is replaced, built-in types included.
void TweenAnimation::RegisterAnimationType(const std::string& name, Factory factory) {
    AddBuiltInTypes();
    Factories()[name] = std::move(factory);
}

bool TweenAnimation::CreateTween() {
    AddBuiltInTypes();
    // Killed before the lookup, so a failed call also leaves the old tween stopped.
    tween_.t.Kill();
    Component* c = target ? target : transform();
    auto it = Factories().find(animationType);
    if (it == Factories().end()) {
        Log::Error("TweenAnimation on " + (gameObject() ? ToString() : std::string("?")) +
                   ": unknown animation type \"" + animationType + "\"");
        return false;
    }
    // The factory reads the end values and duration now; later changes to those fields need
    // another CreateTween.
    tween_.t = it->second(*this, c);
    if (!tween_.t.IsActive()) {
        Log::Error("TweenAnimation on " + ToString() + ": the target does not suit \"" + animationType + "\"");
        return false;
    }
    // These settings land before the tween's first update, when it would start. A loops value of 0
    // becomes 1, while -1 passes through and repeats for ever.
    tween_.t.SetDelay(delay)
        .SetEase(easeType)
        .SetLoops(loops == 0 ? 1 : loops, static_cast<LoopType>(loopType))
        .SetRelative(isRelative)
        .SetSpeedBased(isSpeedBased)
        .SetUpdate(isIndependentUpdate)
        .SetAutoKill(autoKill)
        .SetId(id);
    // Callbacks hold the component weakly: the tween may outlive it.
    std::weak_ptr<Object> self = weak_from_this();
    // Takes member pointers rather than values, so a callback or message name changed after the
    // build is still picked up when the event fires. The callback runs before the message, and the
    // locked pointer keeps the component's memory valid through both.
    auto hook = [self](Callback TweenAnimation::*cb, std::string TweenAnimation::*message) {
        return [self, cb, message] {
            auto obj = self.lock();
            auto* a = static_cast<TweenAnimation*>(obj.get());
            if (!IsAlive(a)) return;
            if (cb && a->*cb) (a->*cb)();
            if (!(a->*message).empty() && a->gameObject()) Messages::Send(a->gameObject(), a->*message, a->id);
        };
    };
    tween_.t.OnStart(hook(&TweenAnimation::onStart, &TweenAnimation::onStartMessage))
        .OnPlay(hook(&TweenAnimation::onPlay, &TweenAnimation::onPlayMessage))
        .OnStepComplete(hook(&TweenAnimation::onStepComplete, &TweenAnimation::onStepCompleteMessage))
        .OnComplete(hook(&TweenAnimation::onComplete, &TweenAnimation::onCompleteMessage));
    // Hooked only if the name is set at build time, which spares other tweens a call per update; a
    // name set later needs a rebuild.
    if (!onUpdateMessage.empty()) tween_.t.OnUpdate(hook(nullptr, &TweenAnimation::onUpdateMessage));
    if (!autoPlay) tween_.t.Pause();
    return true;
}

// A finished tween that was auto-killed is inactive, so this builds a new one. Play is still
// needed after that, because CreateTween leaves the tween paused when autoPlay is false.
void TweenAnimation::DOPlay() {
    if (!tween_.t.IsActive() && !CreateTween()) return;
    tween_.t.Play();
}
void TweenAnimation::DOPause() { tween_.t.Pause(); }
void TweenAnimation::DORestart() {
    if (!tween_.t.IsActive() && !CreateTween()) return;
    tween_.t.Restart();
}
void TweenAnimation::DORewind() { tween_.t.Rewind(); }
void TweenAnimation::DOComplete() { tween_.t.Complete(); }
void TweenAnimation::DOKill() { tween_.t.Kill(); }
// The calls by id reach existing tweens only and build nothing, so a component whose tween has
// been killed does not respond.
void TweenAnimation::DOPlayById(const std::string& i) { Tweens::PlayById(i); }
void TweenAnimation::DOPauseById(const std::string& i) { Tweens::PauseById(i); }
void TweenAnimation::DORestartById(const std::string& i) { Tweens::RestartById(i); }
void TweenAnimation::DORewindById(const std::string& i) { Tweens::RewindById(i); }
void TweenAnimation::DOKillById(const std::string& i) { Tweens::KillById(i); }

// Keeps a tween that an earlier DOPlay or CreateTween already built.
void TweenAnimation::Start() {
    if (!tween_.t.IsActive()) CreateTween();
}

// The target may belong to another object that lives on, so its destruction cannot be relied on to
// end the tween.
void TweenAnimation::OnDestroy() { tween_.t.Kill(); }

// The code callbacks have no field here; scenes use the message names instead.
void RegisterTweenComponents() {
    AddBuiltInTypes();
    TypeRegistry::Register<TweenAnimation>("TweenAnimation")
        .Field("animationType", &TweenAnimation::animationType)
        .Field("target", &TweenAnimation::target)
        .Field("endValueV3", &TweenAnimation::endValueV3)
        .Field("endValueV2", &TweenAnimation::endValueV2)
        .Field("endValueColor", &TweenAnimation::endValueColor)
        .Field("endValueFloat", &TweenAnimation::endValueFloat)
        .Field("endValueString", &TweenAnimation::endValueString)
        .Field("duration", &TweenAnimation::duration)
        .Field("delay", &TweenAnimation::delay)
        .Field("easeType", &TweenAnimation::easeType)
        .Field("loops", &TweenAnimation::loops)
        .Field("loopType", &TweenAnimation::loopType)
        .Field("isRelative", &TweenAnimation::isRelative)
        .Field("isSpeedBased", &TweenAnimation::isSpeedBased)
        .Field("isIndependentUpdate", &TweenAnimation::isIndependentUpdate)
        .Field("snapping", &TweenAnimation::snapping)
        .Field("autoPlay", &TweenAnimation::autoPlay)
        .Field("autoKill", &TweenAnimation::autoKill)
        .Field("id", &TweenAnimation::id)
        .Field("onStartMessage", &TweenAnimation::onStartMessage)
        .Field("onPlayMessage", &TweenAnimation::onPlayMessage)
        .Field("onUpdateMessage", &TweenAnimation::onUpdateMessage)
        .Field("onStepCompleteMessage", &TweenAnimation::onStepCompleteMessage)
        .Field("onCompleteMessage", &TweenAnimation::onCompleteMessage);
}

}  // namespace engine::tween
