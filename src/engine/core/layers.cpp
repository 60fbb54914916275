/*
 * Translates between layer names, indices and bit masks through one process-wide table of 32
 * names. The lookups, the mask builder and the settings loader all go through that table, so a
 * rename shows in the next lookup but leaves masks already built as they were.
 */
#include "engine/core/layers.h"

#include <array>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace engine {

namespace {
std::array<std::string, 32> DefaultNames() {
    std::array<std::string, 32> n;
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    n[8] = "Plane";
    return n;
}

std::array<std::string, 32>& Names() {
    static std::array<std::string, 32> names = DefaultNames();
    return names;
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    if (name.empty()) return -1;
    auto& n = Names();
    // The lowest index wins when two layers share a name. The empty name is refused above because
    // it would match the first unnamed slot, 3 by default.
    for (int i = 0; i < 32; ++i)
        if (n[i] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer > 31) return {};
    return Names()[layer];
}

uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    for (auto name : names) {
        int l = NameToLayer(name);
        // The -1 of an unknown name must not reach the shift. "Water" and "UI" give 1<<4 | 1<<5 =
        // 48.
        if (l >= 0) mask |= 1u << l;
    }
    return mask;
}

void LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer > 31) return;
    Names()[layer] = std::move(name);
}

void LayerMask::ResetLayers() { Names() = DefaultNames(); }

bool LayerMask::ConfigureLayers(const nlohmann::json& layers, std::string* error) {
    if (layers.is_null()) return true;
    if (!layers.is_object()) {
        if (error) *error = "\"layers\" must be an object of layer index to name";
        return false;
    }
    bool ok = true;
    for (auto it = layers.begin(); it != layers.end(); ++it) {
        const std::string& key = it.key();
        char* end = nullptr;
        long index = std::strtol(key.c_str(), &end, 10);
        // *end catches trailing characters, so "9a" fails while "09" still sets layer 9. A bad
        // entry does not end the loop, and *error keeps the last one.
        if (key.empty() || *end != '\0' || index < 0 || index > 31 || !it->is_string()) {
            if (error) *error = "bad layer entry \"" + key + "\" (expected \"0\"..\"31\": \"name\")";
            ok = false;
            continue;
        }
        SetLayerName(static_cast<int>(index), it->get<std::string>());
    }
    return ok;
}

}  // namespace engine
