// libFuzzer target: scene files as the scene manager reads them (the file reader, then the validator).
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/scene/scene_loader.h"
#include "fuzz_support.h"

ECS_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("ecs-fuzz-scene-" + std::to_string(::getpid()) + ".json")).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << fuzzsupport::View(data, size);
    }
    nlohmann::json doc;
    std::string error;
    if (engine::SceneLoader::ReadJsonFile(path, &doc, &error)) engine::SceneLoader::ValidateScene(doc, "fuzz.json", &error);
    return 0;
}
