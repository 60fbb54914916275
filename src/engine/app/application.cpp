/*
 * Holds the process-wide application state: folders, platform, pause, focus and quit flags, the
 * failure reason and a queue of events. Configure fills it from a config plus the settings and
 * starts it afresh, so settings have to be loaded before it runs. State changes made through the
 * setters are stored at once and also queued, and the frame loop picks them up in order through
 * TakeEvents. Reachability is kept apart in an atomic, as it is the one value read from other
 * threads. Version, product and language lookups are not stored but worked out from the settings
 * or environment on each call.
 */
#include "engine/app/application.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/log/log.h"
#include "util/text/strings.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

// The paths stay empty until Configure runs, which the device id code tests for. Configure assigns
// every field, so a field added here needs its reset there too, or it leaks from one configuration
// into the next.
struct AppState {
    std::string gameDir;
    std::string dataPath;
    std::string streamingAssetsPath;
    std::string persistentDataPath;
    std::string temporaryCachePath;
    RuntimePlatform platform = RuntimePlatform::Android;
    bool quitting = false;
    std::string failure;  // why the game could not start (QuitWithError)
    bool paused = false;
    bool focused = true;
    std::vector<AppEvent> events;
};

AppState& State() {
    static AppState state;
    return state;
}

// Stored as int and accessed with relaxed order: the value stands alone, and no other data is
// published through it.
std::atomic<int> g_reachability{static_cast<int>(NetworkReachability::ReachableViaLocalAreaNetwork)};

// Absolute, lexically normal, forward slashes, no trailing slash (except the root).
std::string NormalPath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path.empty() ? "." : path), ec);
    if (ec) p = fs::path(path);
    // A trailing "." or "/" leaves a slash after normalising: "/g/." becomes "/g/", then "/g". The
    // size test in the loop keeps the root "/" from becoming empty.
    std::string out = p.lexically_normal().generic_string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool MakeFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !fs::is_directory(path, ec)) {
        Log::Error("Application: cannot create the folder " + path + (ec ? ": " + ec.message() : std::string()));
        return false;
    }
    return true;
}

// Takes the enumerator names that NetworkReachabilityName returns, in any case, plus short forms.
// No match gives nullopt, which lets Configure warn and keep its default.
std::optional<NetworkReachability> ParseReachability(std::string_view text) {
    const std::string s = util::text::ToLowerAscii(text);
    if (s == "notreachable" || s == "none") return NetworkReachability::NotReachable;
    if (s == "reachableviacarrierdatanetwork" || s == "carrier") return NetworkReachability::ReachableViaCarrierDataNetwork;
    if (s == "reachablevialocalareanetwork" || s == "lan" || s == "wifi") return NetworkReachability::ReachableViaLocalAreaNetwork;
    return std::nullopt;
}

}  // namespace

// Besides the short names it accepts each result of RuntimePlatformName, so a name written out by
// that function parses back to the same platform.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name) {
    const std::string s = util::text::ToLowerAscii(name);
    if (s == "android") return RuntimePlatform::Android;
    if (s == "ios" || s == "iphoneplayer") return RuntimePlatform::IPhonePlayer;
    if (s == "windows" || s == "windowsplayer") return RuntimePlatform::WindowsPlayer;
    if (s == "osx" || s == "osxplayer") return RuntimePlatform::OSXPlayer;
    if (s == "linux" || s == "linuxplayer") return RuntimePlatform::LinuxPlayer;
    if (s == "webgl" || s == "webglplayer") return RuntimePlatform::WebGLPlayer;
    if (s == "editor") return RuntimePlatform::Editor;
    return std::nullopt;
}

const char* RuntimePlatformName(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::Android: return "Android";
        case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
        case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
        case RuntimePlatform::OSXPlayer: return "OSXPlayer";
        case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
        case RuntimePlatform::WebGLPlayer: return "WebGLPlayer";
        case RuntimePlatform::Editor: return "Editor";
    }
    // Reached only by a value outside the enumerators. The switch has no default case, so
    // compilers that check enum switches can point out a newly added platform.
    return "Android";
}

const char* NetworkReachabilityName(NetworkReachability reachability) {
    switch (reachability) {
        case NetworkReachability::NotReachable: return "NotReachable";
        case NetworkReachability::ReachableViaCarrierDataNetwork: return "ReachableViaCarrierDataNetwork";
        case NetworkReachability::ReachableViaLocalAreaNetwork: return "ReachableViaLocalAreaNetwork";
    }
    return "NotReachable";
}

bool Application::Configure(const ApplicationConfig& config) {
    AppState& s = State();
    s.gameDir = NormalPath(config.gameDir);
    // The default hangs off gameDir, not dataDir. With gameDir "/g" and dataDir "/w" the results
    // are "/g/.data/app" here, "/w" for persistent data and "/w/cache" for the cache.
    s.dataPath = NormalPath(config.dataPath.empty() ? s.gameDir + "/.data/app" : config.dataPath);
    s.streamingAssetsPath =
        NormalPath(config.streamingAssetsPath.empty() ? s.gameDir + "/StreamingAssets" : config.streamingAssetsPath);
    s.persistentDataPath = NormalPath(config.dataDir.empty() ? s.gameDir + "/.data" : config.dataDir);
    // Uses the persistentDataPath assigned just above, so these two statements must keep their
    // order; otherwise the cache would land under the previous configuration's folder.
    s.temporaryCachePath =
        NormalPath(config.temporaryCachePath.empty() ? s.persistentDataPath + "/cache" : config.temporaryCachePath);
    s.platform = config.platform;
    s.quitting = false;
    s.failure.clear();
    s.paused = false;
    s.focused = true;
    s.events.clear();

    NetworkReachability reach = NetworkReachability::ReachableViaLocalAreaNetwork;
    // The setting is consulted only here. Changing it later has no effect until the next
    // Configure; SetInternetReachability changes the value directly.
    if (Settings::Has("application.internetReachability")) {
        const std::string text = Settings::GetString("application.internetReachability");
        if (auto parsed = ParseReachability(text)) {
            reach = *parsed;
        } else {
            Log::Warning("Application: unknown application.internetReachability \"" + text + "\", using " +
                         NetworkReachabilityName(reach));
        }
    }
    SetInternetReachability(reach);

    bool ok = true;
    if (config.createFolders) {
        // MakeFolder stands left of && so that each folder is attempted, and each failure logged,
        // even after an earlier one failed. Writing "ok && MakeFolder(...)" would stop at the
        // first failure.
        ok = MakeFolder(s.dataPath) && ok;
        ok = MakeFolder(s.persistentDataPath) && ok;
        ok = MakeFolder(s.temporaryCachePath) && ok;
    }
    return ok;
}

// These return references into the shared state, so a reference kept across a second Configure
// shows the new path. Copy the string if the old one is needed.
const std::string& Application::gameDir() { return State().gameDir; }
const std::string& Application::dataPath() { return State().dataPath; }
const std::string& Application::streamingAssetsPath() { return State().streamingAssetsPath; }
const std::string& Application::persistentDataPath() { return State().persistentDataPath; }
const std::string& Application::temporaryCachePath() { return State().temporaryCachePath; }

RuntimePlatform Application::platform() { return State().platform; }
void Application::SetPlatform(RuntimePlatform platform) { State().platform = platform; }
bool Application::isEditor() { return State().platform == RuntimePlatform::Editor; }
bool Application::isMobilePlatform() {
    return State().platform == RuntimePlatform::Android || State().platform == RuntimePlatform::IPhonePlayer;
}

NetworkReachability Application::internetReachability() {
    return static_cast<NetworkReachability>(g_reachability.load(std::memory_order_relaxed));
}
void Application::SetInternetReachability(NetworkReachability reachability) {
    g_reachability.store(static_cast<int>(reachability), std::memory_order_relaxed);
}

std::string Application::version() { return Settings::GetString("application.version", "1.0"); }
std::string Application::identifier() { return Settings::GetString("application.identifier", "com.ecshell.game"); }
std::string Application::productName() { return Settings::GetString("application.productName", "ecshell"); }

// Gives "" when the locale states no language (empty, "C", "POSIX", also "C.UTF-8" once the
// encoding is cut), but "Unknown" for a code missing from the table. systemLanguage relies on that
// difference.
std::string Application::LanguageFromLocale(std::string_view locale) {
    std::string s = util::text::ToLowerAscii(locale);
    // Drop the encoding and modifier: "zh_CN.UTF-8@x" -> "zh_cn".
    s = s.substr(0, s.find_first_of(".@"));
    std::replace(s.begin(), s.end(), '-', '_');
    if (s.empty() || s == "c" || s == "posix") return "";
    const std::string lang = s.substr(0, s.find('_'));
    // Without the size test a bare "fr" would call substr one past the end of the string, which
    // throws std::out_of_range.
    const std::string rest = s.size() > lang.size() ? s.substr(lang.size() + 1) : std::string();
    if (lang == "zh") {
        // A script tag counts anywhere in the rest, while a region must be the whole rest:
        // "zh_hant_sg" and "zh_tw" are Traditional, "zh_hans_hk" and plain "zh" are Simplified.
        if (rest.find("hant") != std::string::npos || rest == "tw" || rest == "hk" || rest == "mo")
            return "ChineseTraditional";
        return "ChineseSimplified";
    }
    // Some languages have several codes, such as "he" and "iw". Each code appears once, so the
    // order of the entries doesn't matter.
    static const std::pair<const char*, const char*> kNames[] = {
        {"af", "Afrikaans"}, {"ar", "Arabic"},     {"eu", "Basque"},       {"be", "Belarusian"}, {"bg", "Bulgarian"},
        {"ca", "Catalan"},   {"cs", "Czech"},      {"da", "Danish"},       {"nl", "Dutch"},      {"en", "English"},
        {"et", "Estonian"},  {"fo", "Faroese"},    {"fi", "Finnish"},      {"fr", "French"},     {"de", "German"},
        {"el", "Greek"},     {"he", "Hebrew"},     {"iw", "Hebrew"},       {"hu", "Hungarian"},  {"is", "Icelandic"},
        {"id", "Indonesian"}, {"in", "Indonesian"}, {"it", "Italian"},     {"ja", "Japanese"},   {"ko", "Korean"},
        {"lv", "Latvian"},   {"lt", "Lithuanian"}, {"no", "Norwegian"},    {"nb", "Norwegian"},  {"nn", "Norwegian"},
        {"pl", "Polish"},    {"pt", "Portuguese"}, {"ro", "Romanian"},     {"ru", "Russian"},    {"sh", "SerboCroatian"},
        {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"}, {"sk", "Slovak"}, {"sl", "Slovenian"},
        {"es", "Spanish"},   {"sv", "Swedish"},    {"th", "Thai"},         {"tr", "Turkish"},    {"uk", "Ukrainian"},
        {"vi", "Vietnamese"},
    };
    for (const auto& [code, name] : kNames) {
        if (lang == code) return name;
    }
    return "Unknown";
}

// The setting is returned as written, without passing through LanguageFromLocale, so it must
// already be a language name such as "German".
std::string Application::systemLanguage() {
    if (Settings::Has("application.systemLanguage")) return Settings::GetString("application.systemLanguage");
    // The order follows POSIX precedence, and an empty variable counts as unset. With LC_ALL=C and
    // LANG=de_DE.UTF-8 the first yields "" and the search goes on to "German"; an unlisted code
    // yields "Unknown" and ends it.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value == nullptr || *value == '\0') continue;
        std::string name = LanguageFromLocale(value);
        if (!name.empty()) return name;
    }
    return "English";
}

// The flag outlives the event: draining the queue leaves isQuitting true, and only Configure
// clears it, so further calls queue nothing.
void Application::Quit() {
    AppState& s = State();
    if (s.quitting) return;
    s.quitting = true;
    s.events.push_back({AppEvent::Kind::Quit, true});
}

bool Application::isQuitting() { return State().quitting; }

void Application::QuitWithError(const std::string& reason) {
    AppState& s = State();
    // An empty reason is replaced by a text because a non-empty failure() is what marks a failed
    // run. The reason is recorded even if Quit was called earlier, though no second event follows.
    if (s.failure.empty()) s.failure = reason.empty() ? "the game failed" : reason;
    Quit();
}

const std::string& Application::failure() { return State().failure; }

// Changes are not merged: pausing and resuming between two TakeEvents calls delivers both events,
// true then false.
void Application::SetPaused(bool paused) {
    AppState& s = State();
    if (s.paused == paused) return;
    s.paused = paused;
    s.events.push_back({AppEvent::Kind::Pause, paused});
}

void Application::SetFocused(bool focused) {
    AppState& s = State();
    if (s.focused == focused) return;
    s.focused = focused;
    s.events.push_back({AppEvent::Kind::Focus, focused});
}

bool Application::isPaused() { return State().paused; }
bool Application::isFocused() { return State().focused; }

// Swapping empties the queue before the caller handles anything, so events raised by a handler go
// into the next batch and cannot disturb the vector being walked.
std::vector<AppEvent> Application::TakeEvents() {
    std::vector<AppEvent> out;
    out.swap(State().events);
    return out;
}

}  // namespace engine
