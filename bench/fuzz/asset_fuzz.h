#pragma once
// One asset kind's decoder on arbitrary bytes: it gives an asset or an error, never a crash.
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/assets/assets.h"
#include "fuzz_support.h"

namespace fuzzsupport {

inline std::shared_ptr<engine::Texture2D> FuzzTexture(void*, const std::string& name) {
    if (name.empty() || name[0] != 'A') return nullptr;  // some names resolve, others do not
    static auto texture = std::make_shared<engine::Texture2D>("t", 8, 8);
    return texture;
}

inline int DecodeOne(engine::AssetKind kind, const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto asset = engine::DecodeAsset(kind, "fuzz", View(data, size), &error, &FuzzTexture, nullptr);
    if (!asset && error.empty()) std::abort();  // a refusal always says why
    if (asset && engine::KindOf(asset) != kind) std::abort();
    return 0;
}

}  // namespace fuzzsupport
