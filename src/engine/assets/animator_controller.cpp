#include "engine/assets/animator_controller.h"

#include "engine/assets/asset_json.h"

namespace engine {

using namespace asset_json;

const AnimatorController::State* AnimatorController::FindState(std::string_view name) const {
    for (const auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

AssetKindInfo AnimatorControllerKind() {
    AssetKindInfo k;
    k.id = AssetKind::AnimatorController;
    k.name = "AnimatorController";
    k.extensions = {".controller"};
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        json j;
        if (!ParseObject(ctx.data, j)) {
            error = "animator controller: bad JSON";
            return nullptr;
        }
        auto c = std::make_shared<AnimatorController>(ctx.name, std::string(ctx.data));
        c->defaultState = Str(j, "defaultState");
        if (auto it = j.find("states"); it != j.end() && it->is_array())
            for (const auto& s : *it)
                if (s.is_object())
                    c->states.push_back(
                        {Str(s, "name"), Str(s, "clip"), Num(s, "length", 0),
                         s.value("loop", json(false)).is_boolean() && s.value("loop", false)});
        if (auto it = j.find("parameters"); it != j.end() && it->is_array())
            for (const auto& p : *it)
                if (p.is_object())
                    c->parameters.push_back({Str(p, "name"), Str(p, "type"), Num(p, "default", 0)});
        if (c->defaultState.empty() && !c->states.empty()) c->defaultState = c->states.front().name;
        return c;
    };
    return k;
}

}  // namespace engine
