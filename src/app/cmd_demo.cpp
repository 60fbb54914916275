// ecshell demo: runs the demo game folder (content/demo) for a bounded number of frames.
#include <iostream>
#include <memory>

#include "app/command.h"
#include "engine/demo/demo_components.h"
#include "engine/runner/game_runner.h"
#include "engine/scene/resources.h"

namespace {
struct DemoArgs {
    int frames = 180;
    double fps = 60;
    std::string logFile;
    std::string dataDir;
};
}  // namespace

ECS_COMMAND("demo", "Run the demo game (content/demo) and exit", [](CLI::App& sub) {
    auto args = std::make_shared<DemoArgs>();
    sub.add_option("--frames", args->frames, "Stop after N frames at the latest")->capture_default_str();
    sub.add_option("--fps", args->fps, "Frame rate; 0 runs as fast as possible")->capture_default_str();
    sub.add_option("--log", args->logFile, "Also append the log to FILE");
    sub.add_option("--data-dir", args->dataDir, "Writable data folder (default: a folder under the demo)");
    return [args] {
        engine::RunConfig config;
        config.gameDir = app::ContentDir() + "/demo";
        config.frames = args->frames;
        config.fps = args->fps;
        config.logFile = args->logFile;
        config.dataDir = args->dataDir;
        engine::Resources::SetBuiltinDir(app::ContentDir() + "/../resources");
        engine::GameRunner::AddStartupHook([](engine::Player&, const engine::RunConfig&) {
            engine::demo::RegisterDemoComponents();
            return true;
        });
        std::cout << "ecshell demo: running " << config.gameDir << "\n";
        std::string error;
        int code = engine::GameRunner::Run(config, &error);
        if (code != 0) std::cerr << "ecshell demo: " << error << "\n";
        else std::cout << "ecshell demo: done\n";
        return code;
    };
});
