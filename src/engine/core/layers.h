#pragma once
// Layers by name and masks.
//
// The 32 layers start as: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI",
// 8 "Plane"; the others are unnamed. ConfigureLayers applies the settings member "layers", an object
// {"9": "Enemies", ...} (index -> name; "" clears a name).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace engine {

class LayerMask {
public:
    LayerMask() = default;
    explicit LayerMask(uint32_t value) : value(value) {}
    uint32_t value = 0;

    // -1 for an unknown name (names are exact).
    static int NameToLayer(std::string_view name);
    // "" for an unnamed layer or an index outside 0..31.
    static std::string LayerToName(int layer);
    // Bits of the named layers; unknown names are skipped.
    static uint32_t GetMask(std::initializer_list<std::string_view> names);

    static void SetLayerName(int layer, std::string name);  // ignored outside 0..31
    static void ResetLayers();
    // False (and the reason in *error) for a malformed "layers" value; valid entries still apply.
    static bool ConfigureLayers(const nlohmann::json& layers, std::string* error);
};

}  // namespace engine
