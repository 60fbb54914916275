// libFuzzer target: PNG (and other image) headers and data through the texture decoder.
#include <cstdlib>

#include "engine/assets/assets.h"
#include "fuzz_support.h"

ECS_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto texture = engine::Texture2D::Decode("fuzz", fuzzsupport::View(data, size));
    if (texture && texture->pixels().size() != std::size_t(texture->width()) * std::size_t(texture->height()) * 4)
        std::abort();
    return 0;
}
