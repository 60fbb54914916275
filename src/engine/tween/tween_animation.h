#pragma once
// TweenAnimation: a tween described by fields on a scene object (scenes and templates), built when
// the object starts and played then when autoPlay.
//
//   {"type": "TweenAnimation", "fields": {"animationType": "LocalMove", "endValueV3": [0, 100, 0],
//    "duration": 0.5, "easeType": 6, "loops": -1, "loopType": 1, "delay": 0.2, "id": "bounce",
//    "onCompleteMessage": "OnBounceDone"}}
//
// animationType: Move, LocalMove, Rotate, LocalRotate, Scale (endValueV3), AnchorPos, SizeDelta
// (endValueV2), or a type another module registers (Fade, Color, FillAmount, Text, ...) with
// RegisterAnimationType. target: the component tweened (default: this object's transform).
// The on...Message fields name messages sent to this object's behaviours (argument: the id).
#include <functional>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/component.h"
#include "engine/tween/tween.h"

namespace engine::tween {

class TweenAnimation : public Behaviour {
public:
    // Builds the tween of an animation type for a component (TweenAnimation& gives the values).
    using Factory = std::function<Tween(TweenAnimation& anim, Component* target)>;
    static void RegisterAnimationType(const std::string& name, Factory factory);

    std::string animationType = "Move";
    Component* target = nullptr;
    glm::vec3 endValueV3{0.0f};
    glm::vec2 endValueV2{0.0f};
    glm::vec4 endValueColor{1.0f};
    float endValueFloat = 0;
    std::string endValueString;
    float duration = 1;
    float delay = 0;
    int easeType = 0;
    int loops = 1;
    int loopType = 0;  // LoopType
    bool isRelative = false;
    bool isSpeedBased = false;
    bool isIndependentUpdate = false;
    bool snapping = false;
    bool autoPlay = true;
    bool autoKill = true;
    std::string id;
    std::string onStartMessage, onPlayMessage, onUpdateMessage, onStepCompleteMessage, onCompleteMessage;

    // Callbacks from code and scripts, besides the messages.
    Callback onStart, onPlay, onStepComplete, onComplete;

    // The tween (created on Start, or by CreateTween); inactive before. A copy of the component
    // (Instantiate) starts without one.
    Tween tween() const { return tween_.t; }
    // Builds the tween now (again: the old one is killed). False (and an error) for an unknown type
    // or a target of the wrong kind.
    bool CreateTween();

    void DOPlay();
    void DOPause();
    void DORestart();
    void DORewind();
    void DOComplete();
    void DOKill();
    // The tweens of that id, this object's or not.
    void DOPlayById(const std::string& id);
    void DOPauseById(const std::string& id);
    void DORestartById(const std::string& id);
    void DORewindById(const std::string& id);
    void DOKillById(const std::string& id);

    void Start() override;
    void OnDestroy() override;

private:
    struct Owned {
        Tween t;
        Owned() = default;
        Owned(const Owned&) {}
        Owned& operator=(const Owned&) {
            t = Tween();
            return *this;
        }
    };
    Owned tween_;
};

void RegisterTweenComponents();

}  // namespace engine::tween
