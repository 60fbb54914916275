#pragma once
// Reading helpers shared by the kinds' decoders (internal to this folder).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/application.h"
#include "engine/assets/asset_kinds.h"
#include "engine/scene/scene_loader.h"
#include "util/json/json_depth.h"

namespace engine::asset_json {

using nlohmann::json;

// A JSON object from stored bytes; false when the text is not one or nests deeper than the scene
// files may (the parser recurses per level).
inline bool ParseObject(std::string_view text, json& out) {
    if (util::json::NestsDeeperThan(text, SceneLoader::kMaxJsonDepth)) return false;
    out = json::parse(text.begin(), text.end(), nullptr, false);
    return !out.is_discarded() && out.is_object();
}

inline float Num(const json& j, const char* key, float fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<float>() : fallback;
}

inline std::string Str(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline Rect ReadRect(const json& j, Rect fallback) {
    if (!j.is_array() || j.size() != 4) return fallback;
    for (const auto& v : j)
        if (!v.is_number()) return fallback;
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}

inline Vec2 ReadVec2(const json& j, Vec2 fallback) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return fallback;
    return {j[0].get<float>(), j[1].get<float>()};
}

// The strings of the array j[key]; with `member`, objects of the array give their j[member].
inline std::vector<std::string> StrList(const json& j, const char* key, const char* member = nullptr) {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    for (const auto& v : *it) {
        if (v.is_string())
            out.push_back(v.get<std::string>());
        else if (member && v.is_object())
            out.push_back(Str(v, member));
    }
    return out;
}

inline uint32_t ReadU32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}

inline uint16_t ReadU16(std::string_view s, size_t at) {
    return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8));
}

}  // namespace engine::asset_json
