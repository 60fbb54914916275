// libFuzzer target: the stored form of a SkeletonData asset through its decoder.
#include "asset_fuzz.h"

ECS_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzsupport::DecodeOne(engine::AssetKind::SkeletonData, data, size);
}
