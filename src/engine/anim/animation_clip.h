#pragma once
// AnimationClip: curves of values over time with events, an asset of its own kind (".anim", JSON):
//
//   {"length": 1.0, "frameRate": 30, "wrapMode": "Loop",
//    "curves": [{"path": "Arm/Hand", "type": "Transform", "property": "localPosition.x",
//                "keys": [[0, 0], [0.5, 2, 0, 0], [1, 0]], "interpolation": "smooth"}],
//    "events": [{"time": 0.5, "functionName": "OnStep", "stringParameter": "left",
//                "floatParameter": 0, "intParameter": 0}]}
//
// path: the animated object below the one that plays (empty: itself). type: "Transform" (properties
// localPosition, localEulerAngles, localScale, and for rect transforms anchoredPosition, sizeDelta,
// each with .x/.y/.z), "GameObject" (property "active": > 0.5 is active) or a registered component
// type with one of its registered fields (numbers, booleans, vectors and colours, a component by
// ".x/.y/.z/.w" or ".r/.g/.b/.a"). keys: [time, value] or [time, value, inTangent, outTangent];
// the interpolation is "linear" (the default), "smooth" (tangents from the neighbours), or
// "constant" (steps); given tangents make that key's segments Hermite curves.
// wrapMode: Default, Once, Loop, PingPong, ClampForever.
// "objectCurves": [{"path": "Icon", "type": "Image", "property": "sprite", "keys": [[0, "icon_a"],
// [0.5, "icon_b"]]}] switch object references (sprites by name) at their key times; they do not
// blend: the playing state of the highest weight sets them. An event's "objectReferenceParameter"
// names an object for its receiver.
//
// Keys must be sorted by time, finite, and at least one per curve; a clip that breaks this is
// refused with an error naming it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_kinds.h"

namespace engine {

enum class WrapMode : int { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };
const char* WrapModeName(WrapMode mode);

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    bool hasTangents = false;
};

class AnimationCurve {
public:
    enum class Interpolation { Linear, Smooth, Constant };
    std::vector<Keyframe> keys;
    Interpolation interpolation = Interpolation::Linear;
    // The value at `time` (clamped to the first and last key).
    float Evaluate(float time) const;
    // Fills the tangents of keys that have none (after keys or interpolation change).
    void PrepareTangents();
};

struct AnimationEvent {
    float time = 0;
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
    std::string objectReferenceParameter;  // the name of an object (an asset, a sprite)
    // The message argument: the string parameter, else the object parameter, else the float's text
    // when it is not 0, else the integer's text.
    std::string Argument() const;
};

struct CurveBinding {
    std::string path;
    std::string type;      // "Transform", "GameObject" or a component type name
    std::string property;  // "localPosition.x", "color.a", "fillAmount", ...
    AnimationCurve curve;
};

// A curve of object references (sprites, by name): each key's value holds from its time until the
// next key's; before the first key the first value.
struct ObjectCurveBinding {
    std::string path;
    std::string type;      // a component type name ("Image")
    std::string property;  // "sprite"
    std::vector<std::pair<float, std::string>> keys;  // sorted by time
    const std::string& ValueAt(float time) const;
};

class AnimationClip : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind(20);  // stored id: never change
    explicit AnimationClip(std::string name) : Asset(std::move(name)) {}
    AssetKind kind() const override { return kKind; }

    float length = 0;  // from the keys and events when not given
    float frameRate = 60;
    WrapMode wrapMode = WrapMode::Default;
    std::vector<CurveBinding> curves;
    std::vector<ObjectCurveBinding> objectCurves;
    std::vector<AnimationEvent> events;  // sorted by time

    void AddEvent(AnimationEvent e);
    // Parses the JSON form; null with `error` (naming the clip) on bad input.
    static std::shared_ptr<AnimationClip> FromJson(const std::string& name, std::string_view text, std::string& error);
};

// The events that playing from `from` to `to` seconds (since the start, past the length for Loop and
// PingPong) passes over, in the order they are met: each once per pass over its time. `inclusive`
// counts an event exactly at `from` (the first advance after a start).
std::vector<AnimationEvent> EventsBetween(const AnimationClip& clip, WrapMode mode, float from, float to,
                                          bool inclusive);

// Registers the AnimationClip asset kind (".anim").
void RegisterAnimationKinds();

}  // namespace engine
