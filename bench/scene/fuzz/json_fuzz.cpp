// libFuzzer target for the JSON files the shell reads from the game folder and from bundles: the
// settings (parse and merge), scene files (parse, validate, build) and templates (parse, build).
// The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/app/application.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/scene/scene_loader.h"

// Turns one fuzzer input into a call on one of three JSON readers: the first byte modulo 3 picks
// the reader and the remaining bytes are its text, so a first byte of 4 selects the scene reader.
// Component registration and log silencing run once per process, on the first input. In each case
// the later stages run only if the earlier ones accepted the text. Empty input has no selector
// byte and returns at once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        engine::Log::SetConsole(false);
        engine::RegisterCoreComponents();
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;
    switch (data[0] % 3) {
        case 0: {
            nlohmann::json parsed;
            if (engine::Settings::Parse(text, "fuzz.json", &parsed, &error)) {
                // The base is rebuilt for each input, so keys merged from an earlier input cannot
                // leak into this merge.
                nlohmann::json base = {{"application", {{"version", "1.0"}}}};
                engine::Settings::Merge(base, parsed);
                engine::Settings::Set(base);
                (void)engine::Settings::Redacted();
                (void)engine::Settings::GetString("firstScene");
                (void)engine::Settings::GetInt("screen.width");
            }
            break;
        }
        case 1: {
            nlohmann::json doc;
            if (engine::SceneLoader::ParseJson(text, "fuzz.json", &doc, &error) &&
                engine::SceneLoader::ValidateScene(doc, "fuzz.json", &error)) {
                engine::BuildResult result;
                engine::SceneLoader::BuildScene(doc, "fuzz.json", &result, &error);
            }
            // Runs whether or not parsing, validation or building succeeded, so objects from a
            // partly built scene do not carry over to the next input in the same process.
            engine::World::Clear();
            break;
        }
        default: {
            nlohmann::json doc;
            if (engine::SceneLoader::ParseJson(text, "fuzz.prefab", &doc, &error))
                (void)engine::SceneLoader::BuildTemplate(doc, "fuzz.prefab", &error);
            break;
        }
    }
    return 0;
}
