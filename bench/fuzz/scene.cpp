// libFuzzer target: scene files through the scene validator.
#include <nlohmann/json.hpp>

#include "engine/scene/scene_loader.h"
#include "fuzz_support.h"

ECS_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = nlohmann::json::parse(fuzzsupport::View(data, size), nullptr, false, true);
    if (doc.is_discarded()) return 0;
    std::string error;
    engine::SceneLoader::ValidateScene(doc, "fuzz.json", &error);
    return 0;
}
