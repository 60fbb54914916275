// ecshell demo: the demo game (content/demo) through the whole boot, on 127.0.0.1 only. It packs the
// demo's content, serves the packed tree as the resource server, starts the demo game server, and
// runs the chain from the privacy gate: consent answered by a real tap on the panel's button, the
// update check (the shipped bundles copied, the rest downloaded and verified), decryption, MainGame
// and the Lua side with its TCP session. The scripts learn the game server's address from the Lua
// global DemoConfig and quit once their network session is over (or at --frames at the latest).
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "app/command.h"
#include "app/quit_signals.h"
#include "app/screenshot_option.h"
#include "app/shell/shell_setup.h"
#include "boot/entry/entry_point.h"
#include "boot/config/ec_global.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "engine/render/render_module.h"
#include "engine/runner/game_runner.h"
#include "engine/scene/resources.h"
#include "lua/module/shell_module.h"
#include "network/gameserver/game_server.h"
#include "resources/file_server/file_server.h"
#include "resources/packer/packer.h"
#include "util/file/atomic_file.h"
#include "util/file/read_file.h"

namespace fs = std::filesystem;

namespace {

struct DemoArgs {
    int frames = 1800;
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

// The player's part at the privacy gate: once the consent panel's "Yes" button is on screen, a
// touch goes down on its centre in one frame and up in the next, through the event system.
class DemoConsentModule final : public engine::Module {
public:
    std::string_view Name() const override { return "demo-consent"; }
    void InstallSystems(engine::Player& player) override {
        player.AddSystem(engine::FramePhase::Update, [this] { Step(); }, "demo-consent");
    }

private:
    void Step() {
        if (phase_ == 2) return;
        if (phase_ == 1) {
            engine::Input::InjectTouch(0, engine::TouchPhase::Ended, at_);
            phase_ = 2;
            return;
        }
        engine::GameObject* panel = engine::GameObject::Find("panel_privacy(Clone)");
        if (!panel) panel = engine::GameObject::Find("panel_privacy");
        engine::Transform* yes = panel ? panel->transform()->Find("Box/Yes") : nullptr;
        if (!yes || ++seen_ < 2) return;  // laid out and raycast once first
        glm::vec3 c[4];
        static_cast<engine::RectTransform*>(yes)->GetWorldCorners(c);
        at_ = {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
        std::cout << "ecshell demo: consent: tapping \"同意\" at (" << at_.x << ", " << at_.y << ")\n";
        engine::Input::InjectTouch(0, engine::TouchPhase::Began, at_);
        phase_ = 1;
    }
    int phase_ = 0;
    int seen_ = 0;
    glm::vec2 at_{0, 0};
};

// The scripted touches of the game's own screens, played from the frame the game started (StartGame
// has run), whatever the boot took: each event's frame is shifted by that frame.
class DemoInputModule final : public engine::Module {
public:
    DemoInputModule(std::string text, std::string name) : text_(std::move(text)), name_(std::move(name)) {}
    std::string_view Name() const override { return "demo-input"; }
    void InstallSystems(engine::Player& player) override {
        player.AddSystem(engine::FramePhase::Update, [this] { Step(); }, "demo-input");
    }

private:
    void Step() {
        if (loaded_) return;
        const EntryPoint* entry = EntryPoint::m_instance;
        if (!entry || !engine::IsAlive(entry) || !entry->m_bInited) return;
        loaded_ = true;
        const int offset = engine::Time::frameCount();
        std::string shifted, line;
        std::istringstream in(text_);
        while (std::getline(in, line)) {
            const size_t start = line.find_first_not_of(" \t");
            size_t end = start;
            while (end != std::string::npos && end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
            if (start != std::string::npos && end > start)
                line = std::to_string(std::stoll(line.substr(start, end - start)) + offset) + line.substr(end);
            shifted += line + "\n";
        }
        std::string error;
        if (!engine::Input::LoadScriptText(shifted, name_, &error)) engine::Log::Error("ecshell demo: " + error);
    }
    std::string text_, name_;
    bool loaded_ = false;
};

fs::path MakeTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "ecshell-demo-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

int RunDemo(const DemoArgs& args) {
    const fs::path work = MakeTempFolder();
    if (work.empty()) {
        std::cerr << "ecshell demo: cannot create a temporary folder: " << std::strerror(errno) << "\n";
        return 1;
    }
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{work};

    // The resource server: the demo's content packed as `ecshell pack` does.
    resources::PackOptions pack;
    pack.contentDir = app::ContentDir() + "/demo/content";
    pack.outputDir = work / "server";
    pack.platform = "Android";
    pack.version = ECGlobal::Version;
    pack.secret = ECGlobal::AssetBundlesSecret();
    pack.readOnlyDataDir = work / "StreamingAssets";
    auto packed = resources::Pack(pack);
    if (!packed.ok) {
        std::cerr << "ecshell demo: cannot pack the demo content: " << packed.error << "\n";
        return 1;
    }
    resources::FileServer files;
    files.SetLogRequests(false);
    if (files.Start(work / "server") == 0) {
        std::cerr << "ecshell demo: cannot start the resource server: " << files.error() << "\n";
        return 1;
    }
    std::cout << "ecshell demo: resource server on " << files.BaseUrl() << " (" << packed.files.size()
              << " files packed, " << ECGlobal::m_luaAssetBundle << " and " << ECGlobal::m_dataAssetBundle
              << " encrypted)\n";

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

    const std::string settings = "{\"ecglobal\": {\"m_baseDownloadResourceURL\": \"" + files.BaseUrl() + "\"}}";
    if (!util::file::WriteFileAtomic(work / "settings.json", settings, &error)) {
        std::cerr << "ecshell demo: cannot write the run's settings: " << error << "\n";
        return 1;
    }

    engine::RunConfig config;
    config.gameDir = app::ContentDir() + "/demo";
    config.frames = args.frames;
    config.fps = args.fps;
    config.logFile = args.logFile;
    // A fresh data folder unless one is given, so every demo asks for consent and updates.
    config.dataDir = args.dataDir.empty() ? (work / "data").string() : args.dataDir;
    config.streamingAssetsDir = (work / "StreamingAssets").string();
    config.settingsFile = (work / "settings.json").string();
    config.firstScene = "Privacy";
    std::string inputFile = args.inputFile;
    if (inputFile.empty() && fs::is_regular_file(config.gameDir + "/input.txt")) inputFile = config.gameDir + "/input.txt";
    std::string inputText;
    if (!inputFile.empty() && !util::file::ReadWholeFile(inputFile, inputText, &error)) {
        std::cerr << "ecshell demo: " << error << "\n";
        return 1;
    }
    engine::Resources::SetBuiltinDir(app::ContentDir() + "/../resources");
    engine::ModuleList modules = app::ShellModules({});
    modules.Add<DemoConfigModule>(server.Port());
    modules.Add<DemoConsentModule>();
    if (!inputText.empty()) modules.Add<DemoInputModule>(inputText, inputFile);
    modules.Add<app::QuitSignalsModule>();
    engine::RenderModule::SetHeadlessByDefault(true);
    app::ScheduleScreenshots(args.screenshots);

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

    std::cout << "ecshell demo: running " << config.gameDir << " from the privacy gate\n";
    int code = engine::GameRunner::Run(config, modules, &error);
    engine::Log::RemoveListener(listener);
    server.Stop();
    files.Stop();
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

ECS_COMMAND("demo",
            "Run the demo game (content/demo) through the whole boot against a local resource server and game "
            "server, then exit",
            [](CLI::App& sub) {
                auto args = std::make_shared<DemoArgs>();
                sub.add_option("--frames", args->frames, "Stop after N frames at the latest")
                    ->check(app::WholeNumber(1, std::numeric_limits<int>::max(), "a whole number of 1 or more"))
                    ->capture_default_str();
                sub.add_option("--fps", args->fps, "Frame rate; 0 runs as fast as possible")
                    ->check(app::NonNegative())
                    ->capture_default_str();
                sub.add_option("--log", args->logFile, "Also append the log to FILE");
                sub.add_option("--data-dir", args->dataDir,
                               "Writable data folder (default: a fresh temporary one, removed afterwards)");
                sub.add_option("--input", args->inputFile,
                               "Scripted input for the game's screens, one event a line, frames counted from "
                               "the game's start (default: content/demo/input.txt, the touches for the demo's "
                               "panel)")
                    ->check(CLI::ExistingFile);
                app::AddScreenshotOption(sub, args->screenshots);
                return [args] { return RunDemo(*args); };
            });
