// libFuzzer target: settings texts (JSON with comments) through the parser, the merge and the readers.
#include <nlohmann/json.hpp>

#include "engine/app/application.h"
#include "fuzz_support.h"

// Parses each input as settings text, merges it over a small base, installs the result in the
// static Settings and reads it back through the typed getters.
ECS_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzzsupport::View(data, size));
    nlohmann::json parsed;
    std::string error;
    // Text that fails to parse ends the run here, before the static settings are touched.
    if (!engine::Settings::Parse(text, "settings.json", &parsed, &error)) return 0;
    nlohmann::json base = {{"screen", {{"width", 1080}, {"height", 1920}}}, {"firstScene", "Boot"}};
    engine::Settings::Merge(base, parsed);
    engine::Settings::Set(base);
    engine::Settings::GetInt("screen.width", 1);
    engine::Settings::GetString("firstScene");
    engine::Settings::GetDouble("screen.dpi", 320);
    engine::Settings::GetBool("application.debug");
    engine::Settings::Redacted();
    // Keeps one input's settings from reaching the next.
    engine::Settings::Reset();
    return 0;
}
