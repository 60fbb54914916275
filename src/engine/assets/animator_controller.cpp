/*
 * Turns the JSON text of an animator controller into layers of states and transitions, and
 * registers the asset kind that decodes it from a bundle. FromJson reads the parameters first,
 * because conditions are checked against them, and then hands each layer to ReadLayer. That
 * function reads the states and their transitions, settles the default state, and finally resolves
 * target names to indices. Any error drops the whole controller. The decode callback then tries to
 * load the clips that the states name.
 */
#include "engine/assets/animator_controller.h"

#include <cmath>

#include "engine/assets/asset_json.h"

namespace engine {

using namespace asset_json;

// Searches the copy of the first layer's states; to search another layer use Layer::FindState. The
// pointer stays valid only while the vector is unchanged.
const AnimatorController::State* AnimatorController::FindState(std::string_view name) const {
    for (const auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

const AnimatorController::Parameter* AnimatorController::FindParameter(std::string_view name) const {
    for (const auto& p : parameters)
        if (p.name == name) return &p;
    return nullptr;
}

// Returns an index rather than a pointer, so transitions can store it and it still holds after the
// states are copied. With duplicate names the first one wins.
int AnimatorController::Layer::FindState(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {

bool Flag(const json& j, const char* key, bool fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// A value that overflows to infinity or is not a number gives the fallback, which keeps later time
// and weight arithmetic finite.
float Finite(const json& j, const char* key, float fallback) {
    float v = Num(j, key, fallback);
    return std::isfinite(v) ? v : fallback;
}

// Appends the transitions under key to out. A missing key is valid and means none, while a value
// of another type is an error. Targets are left as names here, since the states they refer to may
// not have been read yet.
bool ReadTransitions(const json& j, const char* key, const AnimatorController& c, const std::string& where,
                     std::vector<AnimatorController::Transition>& out, std::string& error) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_array()) {
        error = where + ": \"" + key + "\" is not an array";
        return false;
    }
    for (const json& t : *it) {
        if (!t.is_object()) continue;
        AnimatorController::Transition tr;
        tr.to = Str(t, "to");
        tr.hasExitTime = Flag(t, "hasExitTime", false);
        // Negative times are raised to zero: an exitTime of -0.5 becomes 0, and a missing one
        // becomes 1.
        tr.exitTime = std::max(Finite(t, "exitTime", 1), 0.0f);
        tr.duration = std::max(Finite(t, "duration", 0), 0.0f);
        if (auto cs = t.find("conditions"); cs != t.end() && cs->is_array())
            for (const json& cj : *cs) {
                AnimatorController::Condition cond{Str(cj, "parameter"), Str(cj, "mode"), Finite(cj, "threshold", 0)};
                static const char* const modes[] = {"If", "IfNot", "Greater", "Less", "Equals", "NotEqual"};
                bool known = false;
                for (const char* m : modes) known = known || cond.mode == m;
                if (!known) {
                    error = where + ": unknown condition mode \"" + cond.mode + "\"";
                    return false;
                }
                // Needs c.parameters to be filled already, or every condition would be refused.
                if (!c.FindParameter(cond.parameter)) {
                    error = where + ": a condition names the missing parameter \"" + cond.parameter + "\"";
                    return false;
                }
                tr.conditions.push_back(std::move(cond));
            }
        out.push_back(std::move(tr));
    }
    return true;
}

// Expects layer.name to be set by the caller, as it goes into the error messages. On failure the
// layer is left partly filled and the caller discards it.
bool ReadLayer(const json& j, AnimatorController& c, AnimatorController::Layer& layer, std::string& error) {
    const std::string where = "animator controller " + c.name() + ", layer \"" + layer.name + "\"";
    layer.defaultState = Str(j, "defaultState");
    if (auto it = j.find("states"); it != j.end() && it->is_array())
        for (const auto& s : *it) {
            if (!s.is_object()) continue;
            AnimatorController::State st;
            st.name = Str(s, "name");
            st.clip = Str(s, "clip");
            st.length = std::max(Finite(s, "length", 0), 0.0f);
            st.loop = Flag(s, "loop", false);
            st.speed = Finite(s, "speed", 1);
            if (!ReadTransitions(s, "transitions", c, where + ", state \"" + st.name + "\"", st.transitions, error))
                return false;
            layer.states.push_back(std::move(st));
        }
    if (!ReadTransitions(j, "anyStateTransitions", c, where + ", any state", layer.anyStateTransitions, error))
        return false;
    // Without a named default the first state is the start. A layer that has no states is accepted
    // and skips the check below.
    if (layer.defaultState.empty() && !layer.states.empty()) layer.defaultState = layer.states.front().name;
    if (!layer.states.empty() && layer.FindState(layer.defaultState) < 0) {
        error = where + ": the default state \"" + layer.defaultState + "\" is missing";
        return false;
    }
    // Runs after all states are in place, so a state may lead to one listed later. With states
    // Idle, Run, Jump, a transition to "Jump" gets toIndex 2.
    auto resolve = [&](AnimatorController::Transition& t) {
        t.toIndex = layer.FindState(t.to);
        if (t.toIndex >= 0) return true;
        error = where + ": a transition goes to the missing state \"" + t.to + "\"";
        return false;
    };
    for (auto& s : layer.states)
        for (auto& t : s.transitions)
            if (!resolve(t)) return false;
    for (auto& t : layer.anyStateTransitions)
        if (!resolve(t)) return false;
    return true;
}

}  // namespace

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const std::string& name, std::string_view text,
                                                                 std::string& error) {
    asset_json::json j;
    if (!ParseObject(text, j)) {
        error = "animator controller " + name + ": bad JSON";
        return nullptr;
    }
    auto c = std::make_shared<AnimatorController>(name, std::string(text));
    // Parameters must come before the layers, because ReadTransitions looks them up.
    if (auto it = j.find("parameters"); it != j.end() && it->is_array())
        for (const auto& p : *it)
            if (p.is_object()) c->parameters.push_back({Str(p, "name"), Str(p, "type"), Finite(p, "default", 0)});
    if (auto it = j.find("layers"); it != j.end() && it->is_array()) {
        for (const auto& l : *it) {
            if (!l.is_object()) continue;
            Layer layer;
            layer.name = Str(l, "name");
            layer.weight = Finite(l, "weight", 1);
            if (!ReadLayer(l, *c, layer, error)) return nullptr;
            c->layers.push_back(std::move(layer));
        }
    } else {
        // The one-layer form: the root object itself has the fields of a layer, so it goes through
        // the same reader.
        Layer layer;
        layer.name = "Base Layer";
        if (!ReadLayer(j, *c, layer, error)) return nullptr;
        c->layers.push_back(std::move(layer));
    }
    // Copied after the indices were resolved. The copy keeps the order of the states, so each
    // toIndex is valid in both vectors.
    if (!c->layers.empty()) {
        c->defaultState = c->layers.front().defaultState;
        c->states = c->layers.front().states;
    }
    return c;
}

AssetKindInfo AnimatorControllerKind() {
    AssetKindInfo k;
    k.id = AssetKind::AnimatorController;
    k.name = "AnimatorController";
    k.extensions = {".controller"};
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        auto c = AnimatorController::FromJson(ctx.name, ctx.data, error);
        // Clips in the same bundle (by their asset name, or with ".anim" added) come with it;
        // the others are found later by the animation module.
        const AssetKindInfo* clipKind = AssetKinds::FindByName("AnimationClip");
        // A failed parse leaves c null with error set, and the clips are then skipped. The same
        // happens when no clip kind is registered or the context cannot load other assets.
        if (c && clipKind && ctx.loadOther)
            for (const auto& layer : c->layers)
                for (const auto& s : layer.states) {
                    // A clip shared by several states or layers is requested once after it has
                    // been found.
                    if (s.clip.empty() || c->clipCache.count(s.clip)) continue;
                    AssetPtr clip = ctx.loadOther(s.clip, clipKind->id);
                    if (!clip) clip = ctx.loadOther(s.clip + ".anim", clipKind->id);
                    // A clip that was not found gets no entry, which leaves it open to be searched
                    // for elsewhere later.
                    if (clip) c->clipCache[s.clip] = clip;
                }
        return c;
    };
    return k;
}

}  // namespace engine
