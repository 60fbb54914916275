#pragma once
// Animator: runs an AnimatorController (engine/assets/animator_controller.h) on its object. Each
// layer is in one state; a transition whose conditions hold (and, with an exit time, once the
// state's clip has played that fraction of its current loop) starts a cross-fade of `duration`
// seconds to its state. Any-state transitions are checked first. A trigger is used up by the
// transition it takes. Layers are applied in order, each with its weight over the ones before.
// The events of the clips of the current state (and of the next one during a transition) are sent
// like Animation's, once per pass. Runs in the Animation phase (Animator::UpdateAll).
//
// Scene fields: "controller" (a resource path: "Anim/hero" for resources/Anim/hero.controller),
// "speed", "cullingMode" (an int of AnimatorCullingMode). State clips are resource paths of .anim
// files, loaded once per Animator.
//
// Culling, while none of the renderers of the object and its children was seen by a camera in the
// last drawn frame (engine/core/visibility.h): CullUpdateTransforms runs the states, transitions
// and events but writes no pose until one is seen again; CullCompletely stops the animator (time,
// transitions and events) until then.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/anim/property_binding.h"
#include "engine/assets/animator_controller.h"
#include "engine/core/component.h"

namespace engine {

class Player;

enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };

struct AnimatorStateInfo {
    std::string name;
    float normalizedTime = 0;  // past 1 for a looping state that repeated
    float length = 0;
    float speed = 1;
    bool loop = false;
    bool IsName(std::string_view n) const { return name == n; }
};

struct AnimatorClipInfo {
    std::shared_ptr<AnimationClip> clip;
    float weight = 0;
};

class Animator : public Behaviour {
public:
    Animator() = default;
    Animator(const Animator& other);
    ~Animator() override;

    std::string controller;  // resource path (scene field)
    float speed = 1;
    int cullingMode = 0;  // AnimatorCullingMode

    std::shared_ptr<AnimatorController> runtimeAnimatorController() const { return controller_; }
    // Starts the controller over (null: the animator does nothing).
    void SetRuntimeAnimatorController(std::shared_ptr<AnimatorController> c);
    // The clips of the controller's states, in state order (each once).
    std::vector<std::shared_ptr<AnimationClip>> animationClips();
    // A clip for a state's clip name, instead of loading it from the resources.
    void SetClip(const std::string& clipName, std::shared_ptr<AnimationClip> clip);

    void SetFloat(std::string_view name, float v);
    void SetInteger(std::string_view name, int v);
    void SetBool(std::string_view name, bool v);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;

    // Jumps to a state (layer -1: the first layer that has it). False for an unknown state.
    bool Play(std::string_view state, int layer = -1, float normalizedTime = 0);
    // Cross-fades to a state over `duration` seconds.
    bool CrossFade(std::string_view state, float duration, int layer = -1);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer = 0) const;
    bool IsInTransition(int layer = 0) const;
    std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer = 0);
    int layerCount() const { return static_cast<int>(layers_.size()); }

    void Awake() override;
    void Advance(float dt);
    static void UpdateAll(float dt);
    static int AttachTo(Player& player);

private:
    struct LayerState {
        int current = -1;
        float time = 0;  // seconds in the current state
        bool fresh = true;  // events at the current time still due (a state just entered)
        bool nextFresh = true;
        int next = -1;
        float nextTime = 0;
        float fade = 0;  // seconds of the transition so far
        float fadeDuration = 0;
    };
    struct Param {
        std::string type;
        float value = 0;
    };
    struct Channel {
        BoundProperty property;
        bool bound = false;
        float sum = 0, weight = 0;
    };
    const AnimatorController::State* StateAt(int layer, int index) const;
    float StateLength(const AnimatorController::State& s);
    std::shared_ptr<AnimationClip> ClipOf(const AnimatorController::State& s);
    bool ConditionsHold(const AnimatorController::Transition& t) const;
    void Take(int layer, const AnimatorController::Transition& t);
    void CheckTransitions(int layer, float prevTime);
    void FireEvents(int layer, int state, float from, float to, bool inclusive);
    void Sample();
    void AddPose(int layerIndex, int stateIndex, float time, float weight, std::vector<Channel*>& touched);
    Channel* ChannelFor(const CurveBinding& b);

    std::shared_ptr<AnimatorController> controller_;
    std::vector<LayerState> layers_;
    std::unordered_map<std::string, Param> params_;
    std::unordered_map<std::string, std::shared_ptr<AnimationClip>> clips_;  // SetClip, over the controller's
    std::unordered_map<std::string, std::unique_ptr<Channel>> channels_;
};

// The clips of a controller's states, in state order (each once), loaded on first use.
std::vector<std::shared_ptr<AnimationClip>> ControllerClips(AnimatorController& controller);
// The clip of a controller's state clip name (loaded on first use); null when it cannot be.
std::shared_ptr<AnimationClip> ControllerClip(AnimatorController& controller, const std::string& clipName);

// Loads resources/<path>.anim; null (error logged) when missing or bad.
std::shared_ptr<AnimationClip> LoadClipResource(const std::string& path);

void RegisterAnimatorComponents();

}  // namespace engine
