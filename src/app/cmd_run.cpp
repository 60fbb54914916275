// ecshell run DIR: the player. Each option below fills one member of engine::RunConfig; to add an
// option, add a member there (or a module in src/app/shell) and one line in AddRunOptions.
#include <limits>
#include <memory>

#include "app/command.h"
#include "app/quit_signals.h"
#include "app/screenshot_option.h"
#include "app/shell/shell_setup.h"
#include "boot/dev/bundle_run.h"
#include "boot/entry/local_run.h"
#include "engine/render/render_module.h"
#include "engine/host/window/window_module.h"
#include "engine/runner/game_runner.h"
#include "engine/scene/resources.h"

namespace {

// Holds the parsed command line. CLI11 keeps references to these members and fills them during
// cli.parse, so the object must stay at one address until then. Values typed into config go to
// GameRunner as they are; the others are turned into platform, scene, modules or screenshots by
// RunWith.
struct RunArgs {
    engine::RunConfig config;
    std::string platform = "android";
    bool local = false;
    bool bundles = false;
    bool window = false;
    std::vector<std::string> nativeMessages;
    std::vector<std::string> screenshots;
};

// Only binds options to members of a; no value has been read when this returns. The checks run
// inside cli.parse, so a refused value ends the program before RunWith is reached.
void AddRunOptions(CLI::App& sub, RunArgs& a) {
    sub.add_option("DIR", a.config.gameDir, "Game folder (settings.json, Lua/, DataCfg/, resources/, scenes/); "
                                            "give . for the current folder")
        ->required()
        ->check(CLI::ExistingDirectory);
    // The check sees the raw text, so "12x" is refused for its trailing letter and 2147483648 for
    // passing the int limit, rather than being cut short.
    sub.add_option("--frames", a.config.frames, "Stop after N frames (default: run until the game quits)")
        ->check(app::WholeNumber(0, std::numeric_limits<int>::max(), "a whole number of 0 or more (0: no limit)"));
    // capture_default_str copies the member's value at this moment into the help text, so a
    // default has to be set before this call. The same holds for --platform.
    sub.add_option("--fps", a.config.fps, "Frame rate to pace the loop at; 0 runs frames as fast as possible")
        ->check(app::NonNegative())
        ->capture_default_str();
    // ignore_case lets "iOS" pass as well as "ios". A check does not rewrite the text, so RunWith
    // receives the spelling the user typed.
    sub.add_option("--platform", a.platform, "Platform to run as: android, ios, windows, osx, linux, webgl, editor")
        ->check(CLI::IsMember({"android", "ios", "windows", "osx", "linux", "webgl", "editor"}, CLI::ignore_case))
        ->capture_default_str();
    sub.add_option("--data-dir", a.config.dataDir, "Writable data folder (default: DIR/.data)");
    sub.add_option("--log", a.config.logFile, "Also append the log to FILE, one line per message");
    sub.add_option("--input", a.config.inputFile,
                   "Scripted input, one event per line: <frame> <event> <args>, e.g. \"12 touch 0 began 540 960\", "
                   "\"21 key Escape down\" (README: Scripted input)")
        ->check(CLI::ExistingFile);
    sub.add_option("--settings", a.config.settingsFile, "Deployment settings merged over DIR/settings.json")
        ->check(CLI::ExistingFile);
    sub.add_option("--scene", a.config.firstScene, "First scene (default: the setting \"firstScene\")")
        ->check(CLI::Validator(
            [](std::string& name) -> std::string {
                // CLI11 takes an empty string as "valid" and any other text as the error to print,
                // so a bad scene name is refused before the engine starts.
                if (engine::Resources::IsSafePath(name)) return {};
                return "the scene name \"" + name +
                       "\" is refused: scene names stay inside the resource folders (no absolute path, \"..\" or "
                       "backslash)";
            },
            "NAME"));
    sub.add_option("--audio-out", a.config.audioOut,
                   "Write the mixed sound output to FILE.wav (16-bit stereo, 44.1 kHz); frames then run back to "
                   "back on a clock of exactly 1/fps seconds per frame");
    sub.add_flag("--local", a.local, "Skip the boot scenes: start MainGame at once with the loose scripts in DIR/Lua");
    // excludes makes giving both flags a parse error, so RunWith sees at most one of local and
    // bundles as true and never has to rank them.
    sub.add_flag("--bundles", a.bundles,
                 "Skip the boot scenes and the update check: load the script and data bundles already in the "
                 "download folder (DATA/abdoc/version<V>/<Platform>/), then start MainGame")
        ->excludes("--local");
    app::AddScreenshotOption(sub, a.screenshots);
    sub.add_flag("--window", a.window,
                 "Play in a desktop window (its size is the screen size; the mouse, touch screen and keyboard "
                 "are the input; sound on the sound device; closing it quits). Needs a display");
    sub.add_option("--native-message", a.nativeMessages,
                   "A JSON message from the platform code, delivered on the first frame (repeatable)");
}

// Prepares state outside the config (resource folder, headless default, screenshots) before
// GameRunner::Run, which then holds this thread until the game ends. Anything the run depends on
// has to be set above that last call.
int RunWith(RunArgs& a) {
    // A name the parser does not know leaves config.platform at its own default instead of
    // failing.
    if (auto p = engine::ParseRuntimePlatform(a.platform)) a.config.platform = *p;
    // The built-in resources are looked up beside the content folder, not in the game folder: a
    // content folder /x/content gives /x/content/../resources, which is /x/resources.
    engine::Resources::SetBuiltinDir(app::ContentDir() + "/../resources");
    // Only an empty name is replaced, so an explicit --scene wins over the start scene of --local.
    // The next line does the same for --bundles.
    if (a.local && a.config.firstScene.empty()) a.config.firstScene = kLocalRunScene;
    if (a.bundles && a.config.firstScene.empty()) a.config.firstScene = kBundleRunScene;
    engine::ModuleList modules =
        app::ShellModules({.local = a.local, .bundles = a.bundles, .nativeMessages = a.nativeMessages});
    modules.Add<app::QuitSignalsModule>();
    // Without --window the renderer defaults to headless, which lets a run work on a machine with
    // no display.
    engine::RenderModule::SetHeadlessByDefault(!a.window);
    // Called even when no screenshot was asked for, because it also drops those scheduled before.
    app::ScheduleScreenshots(a.screenshots);
    if (a.window) modules.Add<engine::WindowModule>();
    std::string error;
    // A failure is in the log already (on stderr), once.
    return engine::GameRunner::Run(a.config, modules, &error);
}

}  // namespace

// The setup lambda runs at every start of ecshell, whichever command is typed, because main
// declares all commands before parsing. It should therefore only declare options; work belongs in
// the returned action.
ECS_COMMAND("run", "Run a game folder: its first scene and the frame loop (headless, or in a window with --window)", [](CLI::App& sub) {
    // Shared ownership keeps the arguments alive after setup returns: the options still refer to
    // them while parsing, and the action's captured copy holds them until the run is over.
    auto args = std::make_shared<RunArgs>();
    sub.footer(
        "Examples:\n"
        "  ecshell run content/demo                      the demo's engine scene; it quits by itself after its\n"
        "                                                0.5 s routine (about 32 frames at 60 fps)\n"
        "  ecshell run --local content/demo --frames 120 two seconds of the Lua side from DIR/Lua, no boot scenes\n"
        "  ecshell run mygame --fps 0 --frames 1000      as fast as possible\n"
        "  ecshell run --bundles content/demo            scripts from bundles packed by `ecshell pack`\n"
        "  ecshell run mygame --platform ios --log run.log --data-dir /tmp/save\n"
        "  ecshell run content/demo --window             play in a desktop window (closing it quits)\n"
        "Ctrl-C, SIGTERM and SIGHUP quit the game as the platform would (ReleaseGame, preferences saved);\n"
        "a second one ends the process at once.");
    AddRunOptions(sub, *args);
    // main calls this only if "run" was the parsed command, and its result becomes the exit code
    // of the process.
    return [args] { return RunWith(*args); };
});
