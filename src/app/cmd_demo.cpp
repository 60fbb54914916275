// ecshell demo: runs the demo game (content/demo) against a demo game server started in-process on
// 127.0.0.1, then exits. The scripts learn the server's address from the Lua global DemoConfig and
// quit once their network session is over (or at --frames at the latest).
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/quit_signals.h"
#include "app/shell/shell_setup.h"
#include "lua/module/shell_module.h"
#include "boot/entry/local_run.h"
#include "engine/log/log.h"
#include "engine/render/capture.h"
#include "engine/render/render_module.h"
#include "engine/runner/game_runner.h"
#include "engine/scene/resources.h"
#include "network/gameserver/game_server.h"

namespace {

struct DemoArgs {
    int frames = 1200;
    double fps = 60;
    std::string logFile;
    std::string dataDir;
    std::string inputFile;  // empty: content/demo/input.txt when it exists
    std::vector<std::string> screenshots;
};

// Publishes the demo's endpoints to the scripts when Lua starts (the global DemoConfig).
class DemoConfigModule final : public ShellModule {
public:
    explicit DemoConfigModule(int gameServerPort) : port_(gameServerPort) {}
    std::string_view Name() const override { return "demo-config"; }
    void OnLuaStart(lua_State* L) override {
        lua_newtable(L);
        lua_pushstring(L, "127.0.0.1");
        lua_setfield(L, -2, "gameServerHost");
        lua_pushinteger(L, port_);
        lua_setfield(L, -2, "gameServerPort");
        lua_setglobal(L, "DemoConfig");
    }

private:
    int port_;
};

int RunDemo(const DemoArgs& args) {
    gameserver::GameServer server;
    gameserver::GameServerOptions serverOptions;
    serverOptions.host = "127.0.0.1";
    serverOptions.port = 0;
    std::string error;
    if (!server.Start(serverOptions, &error)) {
        std::cerr << "ecshell demo: cannot start the demo game server: " << error << "\n";
        return 1;
    }
    std::cout << "ecshell demo: game server on 127.0.0.1:" << server.Port() << "\n";

    engine::RunConfig config;
    config.gameDir = app::ContentDir() + "/demo";
    config.frames = args.frames;
    config.fps = args.fps;
    config.logFile = args.logFile;
    config.dataDir = args.dataDir;
    config.inputFile = args.inputFile;
    if (config.inputFile.empty() && std::filesystem::is_regular_file(config.gameDir + "/input.txt"))
        config.inputFile = config.gameDir + "/input.txt";
    config.firstScene = kLocalRunScene;
    engine::Resources::SetBuiltinDir(app::ContentDir() + "/../resources");
    engine::ModuleList modules = app::ShellModules({.local = true, .bundles = false, .nativeMessages = {}});
    modules.Add<DemoConfigModule>(server.Port());
    modules.Add<app::QuitSignalsModule>();
    engine::RenderModule::SetHeadlessByDefault(true);
    engine::Screenshots::Clear();
    for (const std::string& spec : args.screenshots) {
        int frame = 0;
        std::string path, shotError;
        if (engine::Screenshots::Parse(spec, &frame, &path, &shotError)) engine::Screenshots::Schedule(frame, path);
    }

    // The session's outcome, as the script reports it ("net_demo: finished: ..." or "net_demo: failed: ...").
    std::string outcome;
    bool finished = false;
    const int listener = engine::Log::AddListener([&](const engine::LogMessage& m) {
        for (const char* prefix : {"LUA: net_demo: finished: ", "LUA: net_demo: failed: "}) {
            if (m.text.rfind(prefix, 0) == 0) {
                finished = std::string(prefix).find("finished") != std::string::npos;
                outcome = m.text.substr(std::strlen("LUA: net_demo: "));
            }
        }
    });

    std::cout << "ecshell demo: running " << config.gameDir << "\n";
    int code = engine::GameRunner::Run(config, modules, &error);
    engine::Log::RemoveListener(listener);
    server.Stop();
    if (code != 0) return code;  // the reason is in the log (on stderr)
    if (!finished) {
        std::cerr << "ecshell demo: the network session did not finish ("
                  << (outcome.empty() ? "no result within " + std::to_string(args.frames) + " frames" : outcome)
                  << ")\n";
        return 1;
    }
    std::cout << "ecshell demo: done\n";
    return 0;
}

}  // namespace

ECS_COMMAND("demo", "Run the demo game (content/demo) against a local demo game server, then exit",
            [](CLI::App& sub) {
                auto args = std::make_shared<DemoArgs>();
                sub.add_option("--frames", args->frames, "Stop after N frames at the latest")
                    ->check(app::WholeNumber(1, std::numeric_limits<int>::max(), "a whole number of 1 or more"))
                    ->capture_default_str();
                sub.add_option("--fps", args->fps, "Frame rate; 0 runs as fast as possible")
                    ->check(app::NonNegative())
                    ->capture_default_str();
                sub.add_option("--log", args->logFile, "Also append the log to FILE");
                sub.add_option("--data-dir", args->dataDir, "Writable data folder (default: content/demo/.data)");
                sub.add_option("--input", args->inputFile,
                               "Scripted input, one event a line (default: content/demo/input.txt, the "
                               "touches for the demo's panel)");
                sub.add_option("--screenshot", args->screenshots,
                               "After frame FRAME is drawn, write the screen to FILE.png (FRAME:FILE.png; "
                               "repeatable)")
                    ->check(CLI::Validator(
                        [](std::string& spec) -> std::string {
                            int frame = 0;
                            std::string path, error;
                            return engine::Screenshots::Parse(spec, &frame, &path, &error) ? std::string() : error;
                        },
                        "FRAME:FILE.png"));
                return [args] { return RunDemo(*args); };
            });
