#pragma once
// Application services of the engine layer: the game's folders, the platform it runs as, network
// reachability, pause/focus/quit events, deployment settings, screen and device information.
//
// Folders, after Application::Configure({gameDir = DIR, ...}):
//   dataPath()             DIR/.data/app        the application's own folder. Two levels below DIR so
//                                               that DIR/.data/app/../../Lua is DIR/Lua and
//                                               .../../DataCfg/__csv is DIR/DataCfg/__csv. Configure
//                                               creates it (empty) so that ".." resolves.
//   streamingAssetsPath()  DIR/StreamingAssets  read-only data shipped with the application
//   persistentDataPath()   --data-dir, else DIR/.data        writable data (created by Configure)
//   temporaryCachePath()   <persistentDataPath>/cache        (created by Configure)
// Every path is absolute, lexically normal, uses "/" and has no trailing "/". Each can be overridden
// in the config.
//
// All of it is main-thread state, except internetReachability() which any thread may read.
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/app/rect.h"

namespace engine {

enum class RuntimePlatform { Android, IPhonePlayer, WindowsPlayer, OSXPlayer, LinuxPlayer, WebGLPlayer, Editor };

// "android", "ios", "windows", "osx", "linux", "webgl", "editor" (case-insensitive); nullopt otherwise.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name);
// The enumerator name: "Android", "IPhonePlayer", ...
const char* RuntimePlatformName(RuntimePlatform platform);

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };
const char* NetworkReachabilityName(NetworkReachability reachability);

struct AppEvent {
    enum class Kind { Pause, Focus, Quit } kind;
    bool value = false;  // Pause: paused; Focus: has focus; Quit: true
};

struct ApplicationConfig {
    std::string gameDir;              // the game folder (default: the current folder)
    std::string dataDir;              // --data-dir; empty: <gameDir>/.data
    std::string dataPath;             // empty: <gameDir>/.data/app
    std::string streamingAssetsPath;  // empty: <gameDir>/StreamingAssets
    std::string temporaryCachePath;   // empty: <persistentDataPath>/cache
    RuntimePlatform platform = RuntimePlatform::Android;
    bool createFolders = true;        // create dataPath, persistentDataPath and temporaryCachePath
};

class Application {
public:
    // Sets the folders and the platform, and resets reachability (from the setting
    // "application.internetReachability", default ReachableViaLocalAreaNetwork), the pause, focus and
    // quit state and the event queue. Returns false (and logs why) when a folder cannot be created;
    // the paths are set anyway.
    static bool Configure(const ApplicationConfig& config);

    static const std::string& gameDir();
    static const std::string& dataPath();
    static const std::string& streamingAssetsPath();
    static const std::string& persistentDataPath();
    static const std::string& temporaryCachePath();

    static RuntimePlatform platform();
    static void SetPlatform(RuntimePlatform platform);
    static bool isEditor();          // Editor
    static bool isMobilePlatform();  // Android or IPhonePlayer

    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability reachability);

    // From the settings "application.version" (default "1.0"), "application.identifier" (default
    // "com.ecshell.game") and "application.productName" (default "ecshell").
    static std::string version();
    static std::string identifier();
    static std::string productName();

    // The device language as the engine's English language name ("ChineseSimplified", "English",
    // ..., "Unknown"): the setting "application.systemLanguage" if present, else derived from the
    // environment (LC_ALL, LC_MESSAGES, LANG), else "English".
    static std::string systemLanguage();
    // Maps a POSIX locale name ("zh_CN.UTF-8", "zh_TW", "en_US", "fr", "C") to a language name.
    static std::string LanguageFromLocale(std::string_view locale);

    // Queues a Quit event (once) and sets isQuitting.
    static void Quit();
    static bool isQuitting();
    // Quits because the game cannot go on (it could not start): the run ends with a non-zero exit
    // code and logs the reason (the first one given) once.
    static void QuitWithError(const std::string& reason);
    static const std::string& failure();  // empty unless QuitWithError was called since Configure

    // Opens an http or https address in the desktop's browser: started as "xdg-open <url>" with an
    // argument list (never through a shell). Without a display (headless runs) the address is only
    // logged. Other schemes and addresses with control characters are refused with an error. False
    // when nothing was started. SetUrlOpener replaces the launcher (tests); null restores it.
    static bool OpenURL(const std::string& url);
    static void SetUrlOpener(std::function<bool(const std::string& url)> opener);

    // Queue a Pause/Focus event only when the value changes. Initially not paused and focused.
    static void SetPaused(bool paused);
    static void SetFocused(bool focused);
    static bool isPaused();
    static bool isFocused();

    // The events queued since the last call, in order; the frame loop drains it once per frame.
    static std::vector<AppEvent> TakeEvents();
};

// Deployment settings: DIR/settings.json, with --settings FILE merged over it (objects merged member
// by member, recursively; any other value replaces). Both files are optional. Values are never logged.
// Whether a member of that name holds a secret: its name contains "password", "secret", "token" or
// "key" (ASCII letters in any case). Such values are never logged or written in the clear.
bool IsSecretName(std::string_view name);

class Settings {
public:
    // Loads <gameDir>/settings.json (when it exists) and then overridePath (when not empty; it must
    // exist). On failure nothing changes and *error names the file and, for bad JSON, the line and
    // column.
    static bool Load(const std::string& gameDir, const std::string& overridePath, std::string* error);
    // Parses one settings text; *error is "<name>:<line>:<column>: <reason>" on failure.
    static bool Parse(const std::string& text, const std::string& name, nlohmann::json* out, std::string* error);
    // Recursive merge of objects: members of `over` replace or extend those of `base`.
    static void Merge(nlohmann::json& base, const nlohmann::json& over);

    static const nlohmann::json& Get();  // always an object
    // A copy safe to print: the values of members whose names contain "password", "secret",
    // "token" or "key" (any case) are replaced by "***".
    static nlohmann::json Redacted();
    static void Set(const nlohmann::json& settings);  // replaces everything (tests, tools)
    static void Reset();                               // empty object

    // Dotted paths ("server.resourceBase"). A missing member gives the default; so does a value of
    // another type, with a warning naming the key (once per key and load).
    static const nlohmann::json* Find(std::string_view path);
    static bool Has(std::string_view path);
    static std::string GetString(std::string_view path, const std::string& def = {});
    static int64_t GetInt(std::string_view path, int64_t def = 0);
    static double GetDouble(std::string_view path, double def = 0.0);
    static bool GetBool(std::string_view path, bool def = false);
    // For readers with their own checks: warns once that the key's value is not `expected`.
    static void WarnBadValue(std::string_view path, const std::string& expected);
};

struct Resolution {
    int width = 0;
    int height = 0;
    int refreshRate = 60;
};

// The screen. Defaults: 1080x1920 (portrait phone), dpi 320, refresh 60 Hz, safe area the whole screen;
// the settings "screen.width", "screen.height", "screen.dpi" override them at Screen::Reset().
class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    static Resolution currentResolution();
    static Rect safeArea();

    // Changing the size also resets the safe area to the whole screen.
    static void SetResolution(int width, int height, int refreshRate = 60);
    static void SetDpi(float dpi);
    static void SetSafeArea(const Rect& area);
    static void Reset();  // defaults, then the settings
};

// Device information. Defaults describe a generic desktop stand-in; the settings "device.model",
// "device.name", "device.operatingSystem", "device.memoryMB", "device.processorType" override them.
// deviceUniqueIdentifier: the setting "device.uniqueIdentifier", else a random 32-hex-digit id kept
// in <persistentDataPath>/device_id.txt, so it is stable per data folder.
class SystemInfo {
public:
    static std::string deviceModel();
    static std::string deviceName();
    static std::string deviceUniqueIdentifier();
    static std::string operatingSystem();
    static int systemMemorySize();  // MB
    static std::string processorType();

    static void SetDeviceModel(const std::string& value);
    static void SetDeviceName(const std::string& value);
    static void SetDeviceUniqueIdentifier(const std::string& value);
    static void SetOperatingSystem(const std::string& value);
    static void SetSystemMemorySize(int megabytes);
    static void SetProcessorType(const std::string& value);
    static void Reset();  // forget everything set; values are taken again from settings and the system
};

}  // namespace engine
