/*
 * Holds the clip data side of animation: evaluating curves, finding the events due in a time span,
 * and reading clips from JSON. FromJson checks the text, fills in tangents with PrepareTangents,
 * sorts events in through AddEvent and settles the length. Evaluate, ValueAt and EventsBetween
 * then work on that data and rely on keys and events being sorted by time. The asset kind
 * registered at the end uses FromJson both to check a clip when packing and to build it when
 * decoding.
 */
#include "engine/anim/animation_clip.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "util/text/number.h"

namespace engine {

using nlohmann::json;

const char* WrapModeName(WrapMode mode) {
    switch (mode) {
        case WrapMode::Default: return "Default";
        case WrapMode::Once: return "Once";
        case WrapMode::Loop: return "Loop";
        case WrapMode::PingPong: return "PingPong";
        case WrapMode::ClampForever: return "ClampForever";
    }
    return "Default";
}

// Holds the first value before the first key and the last value after the last one. Keys must be
// sorted, and PrepareTangents must have run for keys without their own tangents, linear curves
// included.
float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The two checks above put the time strictly between the first and last key, so the result is
    // neither begin nor end and the key before it exists. Among keys with equal times the last
    // becomes a, which makes the value jump at that time.
    auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    const float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    if (interpolation == Interpolation::Constant) return a.value;
    const float s = (time - a.time) / dt;
    // Cubic Hermite with the outgoing tangent of a and the incoming one of b (per second).
    const float s2 = s * s, s3 = s2 * s;
    // Tangents are slopes per second, so dt scales them to the segment. For keys (0, 0) and (2, 4)
    // with slopes of 2, time 1 gives s = 0.5 and 0.5 * 4 + 0.125 * 2 * 2 - 0.125 * 2 * 2 = 2, the
    // midpoint of a straight line.
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * dt * a.outTangent + (-2 * s3 + 3 * s2) * b.value +
           (s3 - s2) * dt * b.inTangent;
}

// Fills in tangents for keys that brought none of their own. The slopes use neighbouring keys, so
// it has to run after the last key is added.
void AnimationCurve::PrepareTangents() {
    const size_t n = keys.size();
    for (size_t i = 0; i < n; ++i) {
        Keyframe& k = keys[i];
        if (k.hasTangents) continue;
        auto slope = [&](size_t a, size_t b) {
            float dt = keys[b].time - keys[a].time;
            // Keys at the same time would divide by zero; they get a flat slope.
            return dt > 0 ? (keys[b].value - keys[a].value) / dt : 0.0f;
        };
        if (interpolation == Interpolation::Smooth) {
            // An inner key takes the slope between its two neighbours: values 0, 3, 4 at times 0,
            // 1, 2 give the middle key (4 - 0) / 2 = 2. The first and last key are flat.
            float t = (i > 0 && i + 1 < n) ? slope(i - 1, i + 1) : 0.0f;
            k.inTangent = k.outTangent = t;
        } else {  // linear: each side's slope to its neighbour
            k.inTangent = i > 0 ? slope(i - 1, i) : 0.0f;
            k.outTangent = i + 1 < n ? slope(i, i + 1) : 0.0f;
        }
    }
}

// Steps without blending: the value of the last key at or before the time, or the first key's
// value before that. The reference points into keys or to a static empty string, so it must not
// outlive a change to keys.
const std::string& ObjectCurveBinding::ValueAt(float time) const {
    static const std::string none;
    if (keys.empty()) return none;
    auto it = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const std::pair<float, std::string>& k) { return t < k.first; });
    return it == keys.begin() ? keys.front().second : std::prev(it)->second;
}

// The first parameter that is set wins, in the order string, object reference, float, integer. A
// float of 0 counts as not set, so an event without parameters yields "0".
std::string AnimationEvent::Argument() const {
    if (!stringParameter.empty()) return stringParameter;
    if (!objectReferenceParameter.empty()) return objectReferenceParameter;
    if (floatParameter != 0) return util::text::FormatFloat(floatParameter);
    return std::to_string(intParameter);
}

void AnimationClip::AddEvent(AnimationEvent e) {
    // Inserting after events of equal time keeps those in the order they were added, which is also
    // the order they fire in.
    auto at = std::upper_bound(events.begin(), events.end(), e.time,
                               [](float t, const AnimationEvent& x) { return t < x.time; });
    events.insert(at, std::move(e));
    length = std::max(length, events.empty() ? 0.0f : events.back().time);
}

// Returns copies of the events in the order they are crossed, for running times that may lie far
// past the clip's length. The span excludes `from` unless inclusive is set, so consecutive calls
// do not fire an event on their shared boundary twice.
std::vector<AnimationEvent> EventsBetween(const AnimationClip& clip, WrapMode mode, float from, float to,
                                          bool inclusive) {
    std::vector<AnimationEvent> out;
    // Written as a negation so that a NaN time also returns nothing.
    if (clip.events.empty() || !(to >= from)) return out;
    const float len = clip.length;
    const bool repeats = (mode == WrapMode::Loop || mode == WrapMode::PingPong) && len > 0;
    auto due = [&](float r) { return (inclusive ? r >= from : r > from) && r <= to; };
    if (!repeats) {
        for (const auto& e : clip.events)
            if (due(e.time)) out.push_back(e);
        return out;
    }
    // Pass k covers the running times from k * len to (k + 1) * len. For a loop of length 2 with
    // an event at 0.5, a step from 1.9 to 4.6 visits passes 0 to 2; the event falls at 0.5, 2.5
    // and 4.5, so it fires twice.
    long k0 = static_cast<long>(std::floor(from / len));
    const long k1 = static_cast<long>(std::floor(to / len));
    k0 = std::max(k0, k1 - 1000);  // a huge jump fires the last passes only
    for (long k = k0; k <= k1; ++k) {
        const float base = static_cast<float>(k) * len;
        // Odd passes run backwards: with a length of 2, an event at 0.5 is met at 2 + 1.5 = 3.5.
        // Walking the events in reverse keeps the output in order of time.
        if (mode == WrapMode::PingPong && (k & 1)) {
            for (auto it = clip.events.rbegin(); it != clip.events.rend(); ++it)
                if (due(base + (len - it->time))) out.push_back(*it);
        } else {
            for (const auto& e : clip.events)
                if (due(base + e.time)) out.push_back(e);
        }
    }
    return out;
}

namespace {

// The type is tested first because get<double> throws on a value that is not a number.
bool Finite(const json& j) { return j.is_number() && std::isfinite(j.get<double>()); }

std::string Where(const std::string& clip, size_t i, const CurveBinding& c) {
    return "animation clip " + clip + ": curve " + std::to_string(i + 1) + " (" + c.type + " " + c.property + ")";
}

}  // namespace

// Returns null with `error` set at the first problem found, so a caller gets either a complete
// clip or none.
std::shared_ptr<AnimationClip> AnimationClip::FromJson(const std::string& name, std::string_view text,
                                                       std::string& error) {
    // The last argument turns parse exceptions off; bad text then comes back as a discarded value.
    json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "animation clip " + name + ": not a JSON object";
        return nullptr;
    }
    auto clip = std::make_shared<AnimationClip>(name);
    float lastTime = 0;
    if (auto it = j.find("curves"); it != j.end()) {
        if (!it->is_array()) {
            error = "animation clip " + name + ": \"curves\" is not an array";
            return nullptr;
        }
        for (size_t i = 0; i < it->size(); ++i) {
            const json& c = (*it)[i];
            CurveBinding b;
            if (!c.is_object()) {
                error = "animation clip " + name + ": curve " + std::to_string(i + 1) + " is not an object";
                return nullptr;
            }
            b.path = c.value("path", "");
            b.type = c.value("type", "Transform");
            b.property = c.value("property", "");
            std::string interp = c.value("interpolation", "linear");
            b.curve.interpolation = interp == "smooth"     ? AnimationCurve::Interpolation::Smooth
                                    : interp == "constant" ? AnimationCurve::Interpolation::Constant
                                                           : AnimationCurve::Interpolation::Linear;
            if (b.property.empty()) {
                error = Where(name, i, b) + ": no property";
                return nullptr;
            }
            auto keys = c.find("keys");
            if (keys == c.end() || !keys->is_array() || keys->empty()) {
                error = Where(name, i, b) + ": no keys";
                return nullptr;
            }
            for (const json& k : *keys) {
                // The size is checked before the entries are indexed below.
                if (!k.is_array() || (k.size() != 2 && k.size() != 4) ||
                    !std::all_of(k.begin(), k.end(), [](const json& v) { return Finite(v); })) {
                    error = Where(name, i, b) + ": a key is not [time, value] or [time, value, in, out] of finite numbers";
                    return nullptr;
                }
                Keyframe kf{k[0].get<float>(), k[1].get<float>()};
                if (k.size() == 4) {
                    kf.inTangent = k[2].get<float>();
                    kf.outTangent = k[3].get<float>();
                    kf.hasTangents = true;
                }
                // Equal times are allowed and make the curve jump; only a step back is refused.
                if (!b.curve.keys.empty() && kf.time < b.curve.keys.back().time) {
                    error = Where(name, i, b) + ": keys are not sorted by time";
                    return nullptr;
                }
                b.curve.keys.push_back(kf);
            }
            b.curve.PrepareTangents();
            // The keys are sorted, so the last one has the curve's latest time.
            lastTime = std::max(lastTime, b.curve.keys.back().time);
            clip->curves.push_back(std::move(b));
        }
    }
    if (auto it = j.find("objectCurves"); it != j.end()) {
        if (!it->is_array()) {
            error = "animation clip " + name + ": objectCurves must be an array";
            return nullptr;
        }
        for (size_t i = 0; i < it->size(); ++i) {
            const json& c = (*it)[i];
            ObjectCurveBinding b;
            if (c.is_object()) {
                b.path = c.value("path", "");
                b.type = c.value("type", "");
                b.property = c.value("property", "");
            }
            const std::string where = "animation clip " + name + ": object curve " + std::to_string(i) + " (" +
                                      b.path + " " + b.type + "." + b.property + ")";
            // An entry that is not an object leaves type and property empty, so the next check
            // rejects it before `keys` is dereferenced.
            auto keys = c.is_object() ? c.find("keys") : c.end();
            if (b.type.empty() || b.property.empty() || keys == c.end() || !keys->is_array() || keys->empty()) {
                error = where + ": needs a type, a property and keys";
                return nullptr;
            }
            for (const json& k : *keys) {
                if (!k.is_array() || k.size() != 2 || !Finite(k[0]) || !k[1].is_string()) {
                    error = where + ": a key is not [time, name] with a finite time";
                    return nullptr;
                }
                const float t = k[0].get<float>();
                if (!b.keys.empty() && t < b.keys.back().first) {
                    error = where + ": keys are not sorted by time";
                    return nullptr;
                }
                b.keys.emplace_back(t, k[1].get<std::string>());
            }
            lastTime = std::max(lastTime, b.keys.back().first);
            clip->objectCurves.push_back(std::move(b));
        }
    }
    if (auto it = j.find("events"); it != j.end() && it->is_array()) {
        for (const json& e : *it) {
            // The null default makes a missing functionName fail the string test like one of the
            // wrong type.
            if (!e.is_object() || !e.contains("time") || !Finite(e["time"]) || !e.value("functionName", json()).is_string()) {
                error = "animation clip " + name + ": an event needs a finite time and a functionName";
                return nullptr;
            }
            AnimationEvent ev;
            // A negative time is raised to 0 instead of rejecting the clip.
            ev.time = std::max(e["time"].get<float>(), 0.0f);
            ev.functionName = e["functionName"].get<std::string>();
            // The optional parameters are lenient: one of the wrong type is skipped and keeps its
            // default.
            if (e.contains("stringParameter") && e["stringParameter"].is_string()) ev.stringParameter = e["stringParameter"];
            if (e.contains("floatParameter") && Finite(e["floatParameter"])) ev.floatParameter = e["floatParameter"];
            if (e.contains("intParameter") && e["intParameter"].is_number_integer()) ev.intParameter = e["intParameter"];
            if (e.contains("objectReferenceParameter") && e["objectReferenceParameter"].is_string())
                ev.objectReferenceParameter = e["objectReferenceParameter"];
            // AddEvent puts each event in its place, so the text may list them in any order.
            clip->AddEvent(std::move(ev));
        }
    }
    clip->length = std::max(lastTime, clip->events.empty() ? 0.0f : clip->events.back().time);
    // A given length overrides the computed one, even if it is shorter: with the last key at 1.5
    // and an event at 2 the clip lasts 2, but "length": 1 makes it 1.
    if (auto it = j.find("length"); it != j.end()) {
        if (!Finite(*it) || it->get<float>() < 0) {
            error = "animation clip " + name + ": bad length";
            return nullptr;
        }
        clip->length = it->get<float>();
    }
    // A frame rate that is not a positive number is ignored, whereas a bad length fails the clip.
    if (auto it = j.find("frameRate"); it != j.end() && Finite(*it) && it->get<float>() > 0) clip->frameRate = *it;
    std::string wrap = j.value("wrapMode", "Default");
    // "Clamp" is accepted as another word for Once; an unknown name is an error, not Default.
    if (wrap == "Once" || wrap == "Clamp") clip->wrapMode = WrapMode::Once;
    else if (wrap == "Loop") clip->wrapMode = WrapMode::Loop;
    else if (wrap == "PingPong") clip->wrapMode = WrapMode::PingPong;
    else if (wrap == "ClampForever") clip->wrapMode = WrapMode::ClampForever;
    else if (wrap != "Default") {
        error = "animation clip " + name + ": unknown wrapMode \"" + wrap + "\"";
        return nullptr;
    }
    return clip;
}

void RegisterAnimationKinds() {
    // Makes a repeated call do nothing.
    if (AssetKinds::Find(AnimationClip::kKind)) return;
    AssetKindInfo k;
    k.id = AnimationClip::kKind;
    k.name = "AnimationClip";
    k.extensions = {".anim"};
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        return AnimationClip::FromJson(ctx.name, ctx.data, error);
    };
    k.pack = [](const AssetPackContext& ctx, std::string& stored, std::string& error) {
        // Checked when packed, so a bad clip never reaches a bundle.
        if (!AnimationClip::FromJson(AssetShortName(ctx.assetName), ctx.source, error)) return false;
        // The text is stored unchanged, so decoding parses it again with the same function.
        stored = ctx.source;
        return true;
    };
    AssetKinds::Register(std::move(k));
}

}  // namespace engine
