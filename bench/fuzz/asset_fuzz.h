#pragma once
// One asset kind's decoder on arbitrary bytes: it gives an asset or an error, never a crash.
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/assets/assets.h"
#include "fuzz_support.h"

namespace fuzzsupport {

inline int DecodeOne(engine::AssetKind kind, const std::uint8_t* data, std::size_t size) {
    engine::AssetDecodeContext ctx;
    ctx.name = "fuzz";
    ctx.data = View(data, size);
    // Some names resolve to a small texture, others to nothing.
    ctx.loadOther = [](const std::string& name, engine::AssetKind) -> engine::AssetPtr {
        if (name.empty() || name[0] != 'A') return nullptr;
        static auto texture = std::make_shared<engine::Texture2D>("t", 8, 8);
        return texture;
    };
    std::string error;
    auto asset = engine::DecodeAsset(kind, ctx, &error);
    if (!asset && error.empty()) std::abort();  // a refusal always says why
    if (asset && engine::KindOf(asset) != kind) std::abort();
    return 0;
}

}  // namespace fuzzsupport
