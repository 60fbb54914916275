#pragma once
// AnimatorController: the state machine an Animator runs. Stored as JSON, packed from .controller
// files as they are:
//
//   {"parameters": [{"name": "speed", "type": "Float", "default": 0}, {"name": "Jump", "type": "Trigger"}],
//    "layers": [{"name": "Base Layer", "weight": 1, "defaultState": "Idle",
//      "states": [{"name": "Idle", "clip": "Anim/idle", "speed": 1, "loop": true,
//                  "transitions": [{"to": "Run", "hasExitTime": false, "exitTime": 0.75, "duration": 0.25,
//                                   "conditions": [{"parameter": "speed", "mode": "Greater", "threshold": 0.1}]}]}],
//      "anyStateTransitions": [{"to": "Jump", "duration": 0.1, "conditions": [{"parameter": "Jump", "mode": "If"}]}]}]}
//
// A file without "layers" is one layer from its top-level "defaultState" and "states". Parameter
// types: Float, Int, Bool, Trigger. Condition modes: If, IfNot (bools and triggers), Greater, Less
// (numbers), Equals, NotEqual (ints). exitTime is a fraction of the state's clip, duration is in
// seconds. A state's "clip" names the clip (a resource path, e.g. "Anim/idle" for
// resources/Anim/idle.anim); "length" is the length to assume while no clip is found.
// A transition to a missing state, a condition on a missing parameter or an unknown mode refuses
// the whole controller with an error naming it.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/asset_kinds.h"

namespace engine {

class AnimatorController : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::AnimatorController;
    struct Condition {
        std::string parameter;
        std::string mode;  // If, IfNot, Greater, Less, Equals, NotEqual
        float threshold = 0;
    };
    struct Transition {
        std::string to;
        int toIndex = -1;  // in the layer's states
        bool hasExitTime = false;
        float exitTime = 1;
        float duration = 0;  // seconds
        std::vector<Condition> conditions;
    };
    struct State {
        std::string name;
        std::string clip;
        float length = 0;
        bool loop = false;
        float speed = 1;
        std::vector<Transition> transitions;
    };
    struct Parameter {
        std::string name;
        std::string type;  // "Float", "Int", "Bool", "Trigger"
        float defaultValue = 0;
    };
    struct Layer {
        std::string name;
        float weight = 1;
        std::string defaultState;
        std::vector<State> states;
        std::vector<Transition> anyStateTransitions;
        int FindState(std::string_view name) const;  // -1 when absent
    };
    AnimatorController(std::string name, std::string json) : Asset(std::move(name)), json_(std::move(json)) {}
    AssetKind kind() const override { return kKind; }
    const std::string& json() const { return json_; }

    // The first layer's (kept for callers of the one-layer form).
    std::string defaultState;
    std::vector<State> states;
    std::vector<Parameter> parameters;
    std::vector<Layer> layers;
    const State* FindState(std::string_view name) const;
    const Parameter* FindParameter(std::string_view name) const;

    // The clips of the states once loaded, by clip name (filled by the animation module; null for
    // a clip that could not be loaded). Shared by every Animator that runs this controller.
    std::unordered_map<std::string, AssetPtr> clipCache;

    // Parses the stored JSON; null with `error` (naming the controller) on bad input.
    static std::shared_ptr<AnimatorController> FromJson(const std::string& name, std::string_view text,
                                                        std::string& error);

private:
    std::string json_;
};

}  // namespace engine
