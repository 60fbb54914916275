/*
 * Checks screenshot requests while the command line is parsed and schedules them with the engine
 * just before a run.
 */
#include "app/screenshot_option.h"

#include "engine/render/capture.h"

namespace app {

CLI::Option* AddScreenshotOption(CLI::App& sub, std::vector<std::string>& specs) {
    return sub
        .add_option("--screenshot", specs,
                    "After frame FRAME is drawn, write the screen to FILE.png (FRAME:FILE.png; repeatable)")
        ->check(CLI::Validator(
            [](std::string& spec) -> std::string {
                int frame = 0;
                std::string path, error;
                // Frame and path are thrown away here; parsing serves only to get the error text,
                // and an empty string tells CLI11 the value is valid.
                return engine::Screenshots::Parse(spec, &frame, &path, &error) ? std::string() : error;
            },
            "FRAME:FILE.png"));
}

void ScheduleScreenshots(const std::vector<std::string>& specs) {
    engine::Screenshots::Clear();
    for (const std::string& spec : specs) {
        int frame = 0;
        std::string path, error;
        // The specs are kept as text, so they are parsed a second time; one that fails is skipped
        // without a message.
        if (engine::Screenshots::Parse(spec, &frame, &path, &error)) engine::Screenshots::Schedule(frame, path);
    }
}

}  // namespace app
