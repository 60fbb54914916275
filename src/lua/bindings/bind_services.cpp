// Static engine services: Application, Input, PlayerPrefs, Screen, SystemInfo, Time.
#include <string>
#include <unordered_map>

#include "engine/app/application.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/prefs/player_prefs.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"

using engine::Application;
using engine::RuntimePlatform;

namespace lua::bindings {
namespace {

// The numbers the scripts compare against (the engine's RuntimePlatform values).
int PlatformCode(RuntimePlatform p) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a platform is added. The numbers are a contract with the scripts and must not be
    // renumbered.
    switch (p) {
        case RuntimePlatform::OSXPlayer: return 1;
        case RuntimePlatform::WindowsPlayer: return 2;
        case RuntimePlatform::Editor: return 7;
        case RuntimePlatform::IPhonePlayer: return 8;
        case RuntimePlatform::Android: return 11;
        case RuntimePlatform::LinuxPlayer: return 13;
        case RuntimePlatform::WebGLPlayer: return 17;
    }
    // Reached only by a value without a case above; it is then reported as 11, the same number as
    // Android.
    return 11;
}

// SystemLanguage values by name.
int LanguageCode(const std::string& name) {
    // Built once, on the first call, and kept for the life of the process. Keys must match
    // exactly, including case: "German" gives 15, while "german" is not found.
    static const std::unordered_map<std::string, int> codes = {
        {"Afrikaans", 0},   {"Arabic", 1},      {"Basque", 2},      {"Belarusian", 3},  {"Bulgarian", 4},
        {"Catalan", 5},     {"Chinese", 6},     {"Czech", 7},       {"Danish", 8},      {"Dutch", 9},
        {"English", 10},    {"Estonian", 11},   {"Faroese", 12},    {"Finnish", 13},    {"French", 14},
        {"German", 15},     {"Greek", 16},      {"Hebrew", 17},     {"Hungarian", 18},  {"Icelandic", 19},
        {"Indonesian", 20}, {"Italian", 21},    {"Japanese", 22},   {"Korean", 23},     {"Latvian", 24},
        {"Lithuanian", 25}, {"Norwegian", 26},  {"Polish", 27},     {"Portuguese", 28}, {"Romanian", 29},
        {"Russian", 30},    {"SerboCroatian", 31}, {"Slovak", 32},  {"Slovenian", 33},  {"Spanish", 34},
        {"Swedish", 35},    {"Thai", 36},       {"Turkish", 37},    {"Ukrainian", 38},  {"Vietnamese", 39},
        {"ChineseSimplified", 40}, {"ChineseTraditional", 41}, {"Unknown", 42}};
    auto it = codes.find(name);
    // A name that is not in the table gets 42, the same code as the entry "Unknown", so a script
    // always receives a number from the known range.
    return it == codes.end() ? 42 : it->second;
}

// Settings that are held on this side and not in an engine class. They are static, so they are
// shared by all Lua states in the process and keep their values when a state is replaced. A script
// reads back exactly what was last assigned; before that, the frame rate and sleep timeout read
// -1.
struct AppSettings {
    static inline int targetFrameRate = -1;
    static inline bool runInBackground = false;
    static inline int sleepTimeout = -1;
};

// Empty tag types: the services below have only static members, and ClassBuilder needs a type to
// stand for each class. No object of them is created here.
struct ApplicationType {};
struct InputType {};
struct PlayerPrefsType {};
struct ScreenType {};
struct SystemInfoType {};
struct TimeType {};

// A touch as a table: fingerId, position, deltaPosition, phase, tapCount.
lua::bind::Results PushTouch(lua_State* L, int index) {
    // The touch is copied first, so all five fields come from the same reading. The index is
    // passed on unchecked; scripts are expected to stay below Input.touchCount.
    const engine::Touch t = engine::Input::GetTouch(index);
    // Room for exactly the five named fields is reserved at once, so the table need not grow while
    // it is filled. Adjust the 5 when adding a field.
    lua_createtable(L, 0, 5);
    lua_pushinteger(L, t.fingerId);
    lua_setfield(L, -2, "fingerId");
    // The vector is left on top of the stack, with the table just below it. lua_setfield at -2
    // then stores it and pops it, which leaves the table on top for the next field.
    LuaStatic::WriteVector2ToLua(L, t.position);
    lua_setfield(L, -2, "position");
    LuaStatic::WriteVector2ToLua(L, t.deltaPosition);
    lua_setfield(L, -2, "deltaPosition");
    // The phase reaches Lua as the enum's number, so the order of the engine's enumerators matters
    // to scripts that compare it.
    lua_pushinteger(L, static_cast<int>(t.phase));
    lua_setfield(L, -2, "phase");
    lua_pushinteger(L, t.tapCount);
    lua_setfield(L, -2, "tapCount");
    // Every lua_setfield has removed its value, so only the table remains and one result is
    // announced.
    return {1};
}

}  // namespace

// Values are fetched from the engine on each access and not stored in the class. Three are
// translated for scripts: platform through PlatformCode, systemLanguage through LanguageCode, and
// internetReachability as the enum's number. isPlaying is a constant true. Only targetFrameRate
// and runInBackground can be assigned, and both go to AppSettings.
BindingClass BindApplication() {
    return lua::bind::ClassBuilder<ApplicationType>("Application", nullptr)
        .StaticGet<[] { return Application::dataPath(); }>("dataPath")
        .StaticGet<[] { return Application::persistentDataPath(); }>("persistentDataPath")
        .StaticGet<[] { return Application::streamingAssetsPath(); }>("streamingAssetsPath")
        .StaticGet<[] { return Application::temporaryCachePath(); }>("temporaryCachePath")
        .StaticGet<[] { return PlatformCode(Application::platform()); }>("platform")
        .StaticGet<[] { return Application::isEditor(); }>("isEditor")
        .StaticGet<[] { return Application::isMobilePlatform(); }>("isMobilePlatform")
        .StaticGet<[] { return true; }>("isPlaying")
        .StaticGet<[] { return Application::isFocused(); }>("isFocused")
        .StaticGet<[] { return static_cast<int>(Application::internetReachability()); }>("internetReachability")
        .StaticGet<[] { return Application::version(); }>("version")
        .StaticGet<[] { return Application::identifier(); }>("identifier")
        .StaticGet<[] { return Application::productName(); }>("productName")
        .StaticGet<[] { return LanguageCode(Application::systemLanguage()); }>("systemLanguage")
        .StaticGet<[] { return AppSettings::targetFrameRate; }>("targetFrameRate")
        .StaticSet<[](int fps) { AppSettings::targetFrameRate = fps; }>("targetFrameRate")
        .StaticGet<[] { return AppSettings::runInBackground; }>("runInBackground")
        .StaticSet<[](bool v) { AppSettings::runInBackground = v; }>("runInBackground")
        .Static<[] { Application::Quit(); }>("Quit")
        // No browser on the desktop player: the address is logged, never handed to a shell.
        .Static<[](const std::string& url) { Application::OpenURL(url); }>("OpenURL")
        .Build();
}

// GetTouch returns a new table on every call, so a script may keep or change it without affecting
// the engine. The mouse position is widened with z = 0: a pointer at (100, 50) is read as (100,
// 50, 0). Keys and axes are looked up by name, mouse buttons by number.
BindingClass BindInput() {
    using engine::Input;
    return lua::bind::ClassBuilder<InputType>("Input", nullptr)
        .StaticGet<[] { return Input::touchCount(); }>("touchCount")
        .Static<&PushTouch>("GetTouch")
        .StaticGet<[] { return Input::touchSupported(); }>("touchSupported")
        .StaticGet<[] { return Input::multiTouchEnabled(); }>("multiTouchEnabled")
        .StaticSet<[](bool v) { Input::SetMultiTouchEnabled(v); }>("multiTouchEnabled")
        .StaticGet<[] { return glm::vec3(Input::mousePosition(), 0.0f); }>("mousePosition")
        .StaticGet<[] { return Input::anyKey(); }>("anyKey")
        .StaticGet<[] { return Input::anyKeyDown(); }>("anyKeyDown")
        .Static<[](int b) { return Input::GetMouseButton(b); }>("GetMouseButton")
        .Static<[](int b) { return Input::GetMouseButtonDown(b); }>("GetMouseButtonDown")
        .Static<[](int b) { return Input::GetMouseButtonUp(b); }>("GetMouseButtonUp")
        .Static<[](std::string_view k) { return Input::GetKey(k); }>("GetKey")
        .Static<[](std::string_view k) { return Input::GetKeyDown(k); }>("GetKeyDown")
        .Static<[](std::string_view k) { return Input::GetKeyUp(k); }>("GetKeyUp")
        .Static<[](std::string_view a) { return Input::GetAxis(a); }>("GetAxis")
        .Static<[](std::string_view a) { return Input::GetAxisRaw(a); }>("GetAxisRaw")
        .Build();
}

// Each getter has two overloads: without a default the engine's own default applies, with one the
// script's value is passed along. The setters don't call Save themselves; a script that wants the
// values written at a certain point has to call it.
BindingClass BindPlayerPrefs() {
    using engine::PlayerPrefs;
    return lua::bind::ClassBuilder<PlayerPrefsType>("PlayerPrefs", nullptr)
        .Static<[](const std::string& k, int v) { PlayerPrefs::SetInt(k, v); }>("SetInt")
        .Static<[](const std::string& k) { return PlayerPrefs::GetInt(k); }>("GetInt")
        .Static<[](const std::string& k, int def) { return PlayerPrefs::GetInt(k, def); }>("GetInt")
        .Static<[](const std::string& k, float v) { PlayerPrefs::SetFloat(k, v); }>("SetFloat")
        .Static<[](const std::string& k) { return PlayerPrefs::GetFloat(k); }>("GetFloat")
        .Static<[](const std::string& k, float def) { return PlayerPrefs::GetFloat(k, def); }>("GetFloat")
        .Static<[](const std::string& k, const std::string& v) { PlayerPrefs::SetString(k, v); }>("SetString")
        .Static<[](const std::string& k) { return PlayerPrefs::GetString(k); }>("GetString")
        .Static<[](const std::string& k, const std::string& def) { return PlayerPrefs::GetString(k, def); }>("GetString")
        .Static<[](const std::string& k) { return PlayerPrefs::HasKey(k); }>("HasKey")
        .Static<[](const std::string& k) { PlayerPrefs::DeleteKey(k); }>("DeleteKey")
        .Static<[] { PlayerPrefs::DeleteAll(); }>("DeleteAll")
        .Static<[] { PlayerPrefs::Save(); }>("Save")
        .Build();
}

// SetResolution accepts three arguments but uses only the first two, so (1280, 720, true) and
// (1280, 720, false) do the same. sleepTimeout is kept in AppSettings, while the other values come
// from the engine's Screen on each read.
BindingClass BindScreen() {
    using engine::Screen;
    return lua::bind::ClassBuilder<ScreenType>("Screen", nullptr)
        .StaticGet<[] { return Screen::width(); }>("width")
        .StaticGet<[] { return Screen::height(); }>("height")
        .StaticGet<[] { return Screen::dpi(); }>("dpi")
        .StaticGet<[] { return Screen::currentResolution(); }>("currentResolution")
        .StaticGet<[] { return Screen::safeArea(); }>("safeArea")
        .StaticGet<[] { return AppSettings::sleepTimeout; }>("sleepTimeout")
        .StaticSet<[](int v) { AppSettings::sleepTimeout = v; }>("sleepTimeout")
        .Static<[](int w, int h, bool) { Screen::SetResolution(w, h); }>("SetResolution")
        .Build();
}

// Getters only: scripts can read the device's properties but assign none of them.
BindingClass BindSystemInfo() {
    using engine::SystemInfo;
    return lua::bind::ClassBuilder<SystemInfoType>("SystemInfo", nullptr)
        .StaticGet<[] { return SystemInfo::deviceModel(); }>("deviceModel")
        .StaticGet<[] { return SystemInfo::deviceName(); }>("deviceName")
        .StaticGet<[] { return SystemInfo::deviceUniqueIdentifier(); }>("deviceUniqueIdentifier")
        .StaticGet<[] { return SystemInfo::operatingSystem(); }>("operatingSystem")
        .StaticGet<[] { return SystemInfo::systemMemorySize(); }>("systemMemorySize")
        .StaticGet<[] { return SystemInfo::processorType(); }>("processorType")
        .Build();
}

// Only timeScale and maximumDeltaTime have setters, and both pass the number on without a check
// here. The scaled and unscaled clocks are separate getters, so a script that must keep running
// while timeScale is 0 should read the unscaled ones.
BindingClass BindTime() {
    using engine::Time;
    return lua::bind::ClassBuilder<TimeType>("Time", nullptr)
        .StaticGet<[] { return Time::time(); }>("time")
        .StaticGet<[] { return Time::deltaTime(); }>("deltaTime")
        .StaticGet<[] { return Time::unscaledTime(); }>("unscaledTime")
        .StaticGet<[] { return Time::unscaledDeltaTime(); }>("unscaledDeltaTime")
        .StaticGet<[] { return Time::realtimeSinceStartup(); }>("realtimeSinceStartup")
        .StaticGet<[] { return Time::frameCount(); }>("frameCount")
        .StaticGet<[] { return Time::timeScale(); }>("timeScale")
        .StaticSet<[](float s) { Time::SetTimeScale(s); }>("timeScale")
        .StaticGet<[] { return Time::maximumDeltaTime(); }>("maximumDeltaTime")
        .StaticSet<[](float s) { Time::SetMaximumDeltaTime(s); }>("maximumDeltaTime")
        .Build();
}

}  // namespace lua::bindings
