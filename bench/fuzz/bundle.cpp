// libFuzzer target: a whole bundle (header, index, then every asset as what it is and as a sprite).
#include "engine/assets/asset_bundle.h"
#include "fuzz_support.h"

ECS_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(fuzzsupport::View(data, size));
    auto bundle = engine::AssetBundle::LoadFromMemory(std::move(bytes), "fuzz");
    if (!bundle) return 0;
    for (const auto& name : bundle->GetAllAssetNames()) {
        bundle->LoadAsset(name, engine::AssetKind::Any);
        bundle->LoadAsset(name, engine::AssetKind::Sprite);
    }
    return 0;
}
