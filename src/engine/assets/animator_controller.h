#pragma once
// AnimatorController: states and parameters. Stored as JSON {"defaultState": "...",
// "states": [{"name", "clip", "length", "loop"}...], "parameters": [{"name", "type", "default"}...]},
// packed from .controller files as they are.
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_kinds.h"

namespace engine {

class AnimatorController : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::AnimatorController;
    struct State {
        std::string name;
        std::string clip;
        float length = 0;
        bool loop = false;
    };
    struct Parameter {
        std::string name;
        std::string type;  // "Float", "Int", "Bool", "Trigger"
        float defaultValue = 0;
    };
    AnimatorController(std::string name, std::string json) : Asset(std::move(name)), json_(std::move(json)) {}
    AssetKind kind() const override { return kKind; }
    const std::string& json() const { return json_; }
    std::string defaultState;
    std::vector<State> states;
    std::vector<Parameter> parameters;
    const State* FindState(std::string_view name) const;

private:
    std::string json_;
};

}  // namespace engine
