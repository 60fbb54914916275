#pragma once
// The clip-based animation component: clips by name, each with an AnimationState; states advance in
// the frame loop's Animation phase (Animation::UpdateAll) and their weighted curves are blended onto
// the object and its children (a total weight below 1 keeps that share of the current value).
//
// Events: an event fires once each time a pass over the clip crosses its time (frames that jump
// over it included), as a message by function name to the behaviours of the animated object
// (Behaviour::ReceiveMessage, argument AnimationEvent::Argument()).
//
// Wrap modes: Once (and Default) stops at the end, showing the last frame, and rewinds the state;
// ClampForever holds the last frame and keeps playing; Loop and PingPong repeat.
//
// Scene fields: "clips" (resource paths of .anim files, "Anim/walk" for resources/Anim/walk.anim),
// "clip" (the default clip's name; default the first), "playAutomatically", "wrapMode" (an int of
// WrapMode), "cullingType" (an int of AnimationCullingType).
//
// Culling: with BasedOnRenderers, while none of the renderers of the object and its children was
// seen by a camera in the last drawn frame (engine/core/visibility.h), the states still advance,
// fade, fire their events and stop, but the pose is not applied; once one is seen again the pose
// of the current time is. A state that runs out while hidden leaves its last frame applied.
// Sample() always applies.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/anim/property_binding.h"
#include "engine/core/component.h"

namespace engine {

class Player;

enum class AnimationCullingType { AlwaysAnimate = 0, BasedOnRenderers = 1 };

class AnimationState {
public:
    std::string name;
    std::shared_ptr<AnimationClip> clip;
    float time = 0;  // seconds since the state started (past the length for repeating modes)
    float speed = 1;
    float weight = 0;
    bool enabled = false;
    WrapMode wrapMode = WrapMode::Default;  // Default: the clip's, else the component's

    float length() const { return clip ? clip->length : 0; }
    float normalizedTime() const { return length() > 0 ? time / length() : 0; }
    void SetNormalizedTime(float t) { time = t * length(); }

    // Fading (CrossFade): the weight moves to fadeTarget at fadeSpeed per second.
    bool fading = false;
    float fadeTarget = 0;
    float fadeSpeed = 0;
    bool stopWhenFaded = false;
    bool eventsFromStart = true;  // the next advance also fires events at the current time
};

class Animation : public Behaviour {
public:
    Animation() = default;
    Animation(const Animation& other);
    ~Animation() override;

    // ---- fields
    std::vector<std::string> clips;  // resource paths, loaded on Awake
    // Clips named by asset references (engine/assets/asset_ref.h: resource paths or bundle assets),
    // added on Awake after those of `clips`.
    std::vector<std::shared_ptr<AnimationClip>> animations;
    std::string clip;                // default clip name
    bool playAutomatically = true;
    int wrapMode = 0;  // WrapMode
    int cullingType = 0;  // AnimationCullingType

    // ---- clips
    void AddClip(std::shared_ptr<AnimationClip> clip, const std::string& name);
    void RemoveClip(const std::string& name);
    int GetClipCount() const { return static_cast<int>(states_.size()); }
    // The states in the order the clips were added.
    std::vector<AnimationState*> States();
    AnimationState* State(std::string_view name);
    std::shared_ptr<AnimationState> StateShared(std::string_view name);
    std::vector<std::shared_ptr<AnimationClip>> Clips() const;  // in order
    std::shared_ptr<AnimationClip> defaultClip() const;

    // ---- playing
    // Plays the clip (the default one when empty) at full weight and stops the others; a state
    // already playing goes on from where it is. False for an unknown name.
    bool Play(const std::string& name = {});
    // Plays the clip once the others have stopped.
    bool PlayQueued(const std::string& name);
    void CrossFade(const std::string& name, float fadeLength = 0.3f);
    void Stop();
    void Stop(const std::string& name);
    void Rewind();
    void Rewind(const std::string& name);
    // Applies the current states now.
    void Sample();
    bool isPlaying() const;
    bool IsPlaying(std::string_view name) const;

    void Awake() override;
    void Start() override;

    // Advances this component's states by dt and applies them.
    void Advance(float dt);
    // Every active Animation (the frame system).
    static void UpdateAll(float dt);
    static int AttachTo(Player& player);

private:
    // One animated property and this frame's weighted sum.
    struct Channel {
        BoundProperty property;
        bool bound = false;
        float sum = 0;
        float weight = 0;
    };
    WrapMode EffectiveWrap(const AnimationState& s) const;
    void FireEvents(AnimationState& s, float from, float to, bool inclusive);
    // An object-reference property: set only when its value changes.
    struct ObjectChannel {
        BoundObjectProperty set;
        bool bound = false;
        std::string last;
        bool applied = false;
        const std::string* value = nullptr;  // this frame's, from the heaviest state
        float weight = 0;
    };
    void Apply();
    Channel* ChannelFor(const CurveBinding& b);
    ObjectChannel* ObjectChannelFor(const ObjectCurveBinding& b);
    void LoadClips();

    std::vector<std::shared_ptr<AnimationState>> states_;
    std::vector<std::string> queue_;
    std::unordered_map<std::string, std::unique_ptr<Channel>> channels_;
    std::unordered_map<std::string, std::unique_ptr<ObjectChannel>> objectChannels_;
    bool loaded_ = false;
};

void RegisterAnimationComponents();

}  // namespace engine
