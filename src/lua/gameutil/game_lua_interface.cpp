/*
 * Builds the GameUtil function table for scripts and hooks it, with the engine and UI bindings,
 * into the Lua host module. The table has one slot per name in kNames; a slot starts as a function
 * that raises "not available yet", is overwritten by a default from Fill where there is one, and
 * can then be replaced by an active module. UseProvided does that last step when a run starts, and
 * Register copies the resulting functions into the Lua state. UseProvided must come first, since
 * Register reads the table as it stands at that moment.
 */
#include "lua/gameutil/game_lua_interface.h"

#include <malloc.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "boot/config/ec_global.h"
#include "boot/entry/entry_point.h"
#include "engine/module/module.h"
#include "engine/app/application.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/log/log.h"
#include "engine/prefs/player_prefs.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"
#include "lua/gameutil/gameutil_core.h"
#include "lua/state/lua_state.h"
#include "services/datetime/time_zone.h"
#include "services/timer/ec_timer_manager.h"
#include "util/text/number.h"
#include "util/text/ticks.h"
#include "util/text/utf.h"

namespace {

using lua::bind::Guarded;
using lua::bind::detail::StaticThunk;

// The 96 names in registration order.
constexpr size_t kCount = 96;
// A name's position here is its slot in the function tables, so the order ties name and function
// together. kCount must change with the list: too many names fail to compile, but too few leave
// null pointers at the end that IndexOf would compare against.
constexpr std::array<const char*, kCount> kNames = {
    "StringToBase64", "Base64ToString", "SetSpriteRendererColor", "WorldToViewportPoint", "WorldToScreenPoint",
    "RaycastByTouch", "RaycastByScreen", "RaycastAllByScreen", "RaycastIgnoreLayerByScreen", "RaycastByViewport",
    "RaycastByDirection", "SetCameraRayLength", "GetMainCameraMoveDirection", "GetMainCameraMovePosition",
    "AsyncLoad", "GetSpriteAtlas", "RemoveAssetRef", "LuaForceUnloadResource", "ABS", "GetLoadResourcesMode",
    "GetIsRealtimeResources", "GetAppUpdateInfo", "GetAppVersionInfo", "GetGameURL",
    "GetLocalResourceVersionString", "GetNewestResourceVersionString", "GetAppBundleIdentifier",
    "GetMultiLanguageState", "GetDefaultLanguage", "BuglySetUserId", "BuglyReportException", "RequestHttpTxt",
    "RequestHttpTexture", "HttpPostUpload", "HttpPostDownload", "HttpGetWithHeaders", "HttpGet", "HttpPost",
    "HttpPostWithBinary", "HttpPostWithString", "HttpPostWithBytes", "GetUserFilesDirectory", "CreateDirectory",
    "DeleteDirectoryOrFile", "IsExistFile", "CopyFile", "GetFileBytes", "GetFileTxt", "IsExistDirectory",
    "GetAllFileAndDirectory", "WriteStringToFile", "WriteStringAsync", "CompressString", "DecompressString",
    "Capture", "AddGlobalTimer", "AddGlobalLateTimer", "RemoveGlobalTimer", "GetTickCount", "Vector2AngleAxis",
    "Vector2SignedAngle", "Vector2Distance", "Vector3Angle", "Distance", "DistanceH", "Lerp", "WorldToCamera",
    "CameraToWorld", "SetDebug", "GetIsDebug", "GetCurrentChannel", "GC", "GetManagedTotalMemory",
    "DetachObjectFromLuaUserdata", "IsRunningInEditor", "SetTimeScale", "NewGUID", "ReleaseGame", "BeginSamp",
    "EndSamp", "LuaIronManagerAgent", "LuaIronManagerInit", "IsSameSceneObject", "Equals", "GetMD5",
    "LuaGetDeviceUniqueIdentifier", "GetAnimationNameList", "GetAnimationState", "AnimationStopAtEnd",
    "EscapeURL", "SetSpineShader", "GetXOR", "ConvertTimestampToPastDays", "SetPlayerPerfsString",
    "GetPlayerPerfsString", "SetIsiPhoneX"};

// The noreturn promise rests on LuaStatic::Error leaving by an error and not coming back.
[[noreturn]] void NotAvailable(lua_State* L, const char* name) {
    LuaStatic::Error(L, std::string("GameUtil.") + name + ": not available yet");
}

// A lua_CFunction carries no data, so the slot number is baked into the type. Each slot thereby
// gets its own function, which can name itself in the error and which ProvidedOrNull can recognise
// by address.
template <size_t I>
int NotAvailableThunk(lua_State* L) {
    NotAvailable(L, kNames[I]);
}

template <size_t... I>
std::array<lua_CFunction, sizeof...(I)> NotAvailableTable(std::index_sequence<I...>) {
    return {&NotAvailableThunk<I>...};
}

std::array<lua_CFunction, kCount>& Functions();

// The place of name in kNames; kCount for a name that is not there.
size_t IndexOf(std::string_view name) {
    for (size_t i = 0; i < kCount; ++i)
        if (name == kNames[i]) return i;
    return kCount;
}

// ---- text and hashing

// The function under name: the one a module provided, else the default (nullptr when that is the
// "not available yet" stand-in).
lua_CFunction ProvidedOrNull(std::string_view name);

// Failures do not raise a Lua error: they are reported, and the script gets the message back as a
// string with a fixed prefix. A caller that ignores the prefix will take the message for decoded
// text.
int Base64ToString(lua_State* L) {
    // Failures go to the crash-report service's BuglyReportException when a module provides it.
    auto report = [&](const std::string& message) {
        const std::string stack = LuaStatic::GetTraceBack(L, "");
        lua_CFunction reportException = ProvidedOrNull("BuglyReportException");
        if (reportException == nullptr) {
            // Without a reporting function the failure is just logged, and the stack trace is
            // dropped.
            engine::Log::Warning("Base64ToString: " + message);
            return;
        }
        // The report runs in the middle of a Lua call, so the stack height is noted here and
        // restored afterwards. A failed pcall leaves its error message on the stack, and settop
        // removes it.
        const int top = lua_gettop(L);
        lua_pushcfunction(L, reportException);
        lua_pushstring(L, "Base64ToString");
        lua_pushlstring(L, message.data(), message.size());
        lua_pushlstring(L, stack.data(), stack.size());
        // The protected call keeps an error inside the reporting function from replacing the
        // result of Base64ToString; it ends up in the log instead.
        if (lua_pcall(L, 3, 0, 0) != 0)
            engine::Log::Error(std::string("Base64ToString: the report failed: ") +
                               (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?"));
        lua_settop(L, top);
    };
    // The exact type is checked because lua_isstring would also accept a number.
    if (lua_type(L, 1) != LUA_TSTRING) {
        report("Base64ToString is not a string");
        lua_pushstring(L, "KelvornBase64ToString is not a string");
        return 1;
    }
    size_t len = 0;
    const char* s = lua_tolstring(L, 1, &len);
    std::string bytes, error;
    if (!gameutil::Base64Decode(std::string_view(s, len), &bytes, &error)) {
        report(error);
        const std::string marked = "Kelvorn" + error;
        lua_pushlstring(L, marked.data(), marked.size());
        return 1;
    }
    // The bytes are treated as UTF-8 text and invalid sequences are not kept as they were, so
    // binary data does not survive this function unchanged.
    const std::string text = util::text::DecodeUtf8Lossy(bytes);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// Key and data are combined as UTF-16 units and not as UTF-8 bytes, so a character such as é
// counts as one unit although it takes two bytes in the input. An empty key throws.
std::string GetXOR(std::string_view key, std::string_view data) {
    auto result = util::text::XorUtf16(util::text::Utf8ToUtf16(key), util::text::Utf8ToUtf16(data));
    if (!result) throw std::invalid_argument("GetXOR: the key is empty");
    return util::text::Utf16ToUtf8(*result);
}

// ---- timers

int AddGlobalTimer(lua_State* L) {
    const float interval = static_cast<float>(lua_tonumber(L, 1));
    const bool once = lua_toboolean(L, 2) != 0;
    // luaL_ref pops what it stores, so a copy of the callback is pushed first. The registry
    // reference keeps the function from being collected while the timer holds it.
    lua_pushvalue(L, 3);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    ECTimerManager* manager = ECTimerManager::Instance();
    if (manager == nullptr) {
        // The reference is released before the error, because Error does not return and the
        // callback would otherwise stay in the registry.
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
        LuaStatic::Error(L, "AddGlobalTimer: no timer manager");
    }
    lua_pushinteger(L, manager->AddTimer(interval, once, ref));
    return 1;
}

double GetTickCount() { return static_cast<double>(util::text::TicksToMilliseconds(util::text::NowLocalTicks())); }

// Unix seconds given by a script, truncated; a value that is no time at all is an error.
int64_t Seconds(double value) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is
    // rejected too. The limit also keeps the cast within int64_t. Truncation goes towards zero:
    // 59.9 becomes 59 and -1.9 becomes -1.
    if (!(std::abs(value) <= 1e15)) throw std::invalid_argument("ConvertTimestampToPastDays: not a time in seconds");
    return static_cast<int64_t>(value);
}

// ---- preferences

std::string PrefsKey(lua_State* L) {
    // lua_isstring also accepts numbers, so the number 5 and the text "5" name the same
    // preference.
    if (!lua_isstring(L, 1)) LuaStatic::Error(L, "PlayerPerfsString: param 1 must be string");
    size_t len = 0;
    const char* s = lua_tolstring(L, 1, &len);
    return std::string(s, len);
}

int SetPlayerPerfsString(lua_State* L) {
    std::string key = PrefsKey(L);
    size_t len = 0;
    const char* v = lua_tolstring(L, 2, &len);
    // A value that is neither a string nor a number gives a null pointer and is stored as an empty
    // string. Setting nil therefore blanks the entry and does not remove it.
    engine::PlayerPrefs::SetString(key, v ? std::string(v, len) : std::string());
    engine::PlayerPrefs::Save();
    return 0;
}

int GetPlayerPerfsString(lua_State* L) {
    // A key that was not stored reads as an empty string, the same as one stored empty.
    const std::string value = engine::PlayerPrefs::GetString(PrefsKey(L), "");
    lua_pushlstring(L, value.data(), value.size());
    return 1;
}

std::string DeviceUniqueIdentifier() {
    // The stored id wins over the system's, so the id stays the same between runs even if the
    // system later reports another one. An empty stored value counts as none and the system is
    // asked again.
    std::string id = engine::PlayerPrefs::GetString("deviceUniqueIdentifier", "");
    if (!id.empty()) return id;
    id = engine::SystemInfo::deviceUniqueIdentifier();
    engine::PlayerPrefs::SetString("deviceUniqueIdentifier", id);
    engine::PlayerPrefs::Save();
    return id;
}

// ---- objects

int IsSameSceneObject(lua_State* L) {
    const LuaObject* a = LuaStatic::FindObj(L, 1);
    const LuaObject* b = LuaStatic::FindObj(L, 2);
    // Both arguments must be host objects; nil or a plain Lua value raises an error here and does
    // not compare as different.
    if (a == nullptr || b == nullptr) LuaStatic::Error(L, "Lua traceback:");
    const engine::Object* ea = a->engineObject();
    const engine::Object* eb = b->engineObject();
    const bool deadA = ea != nullptr && ea->IsDestroyed();
    const bool deadB = eb != nullptr && eb->IsDestroyed();
    // Two destroyed objects count as the same even if they were different ones, and a destroyed
    // object never equals a live one. An object without an engine object behind it counts as alive
    // and is compared by SameObject.
    lua_pushboolean(L, (deadA && deadB) || (!deadA && !deadB && a->SameObject(*b)));
    return 1;
}

int Equals(lua_State* L) {
    // The last two arguments; a missing one is none (index 0 and below are no stack slots).
    const int top = lua_gettop(L);
    LuaHostValue a = top >= 2 ? Funcs::GetObj(L, top - 1) : LuaHostValue{};
    LuaHostValue b = top >= 1 ? Funcs::GetObj(L, top) : LuaHostValue{};
    bool same = false;
    // Two absent values are equal, so a call without arguments answers true.
    if (std::holds_alternative<std::monostate>(a) && std::holds_alternative<std::monostate>(b)) {
        same = true;
    } else if (auto* oa = std::get_if<LuaObject>(&a)) {
        // Both sides must hold the same kind of value; an object compared with a raw pointer
        // leaves same at false.
        if (auto* ob = std::get_if<LuaObject>(&b)) same = oa->SameObject(*ob);
    } else if (auto* pa = std::get_if<void*>(&a)) {
        if (auto* pb = std::get_if<void*>(&b)) same = *pa == *pb;
    }
    // Numbers, texts and booleans are values, never the same object.
    lua_pushboolean(L, same);
    return 1;
}

int DetachObjectFromLuaUserdata(lua_State* L) {
    // An id of 0 means there is nothing to detach, and the call does nothing.
    if (int64_t id = LuaStatic::GetId(L, 1)) LuaStatic::RemoveId(id);
    return 0;
}

int LuaIronManagerAgent(lua_State* L) {
    if (lua_isfunction(L, 3)) LUACALLBACKFUNC keep(L, 3);  // kept, never called
    return 0;
}

void LuaIronManagerInit(std::string_view json) {
    // Malformed JSON makes parse throw. Valid JSON that is not an object, or that lacks the key,
    // leaves the setting as it was.
    const nlohmann::json j = nlohmann::json::parse(json);
    if (!j.is_object() || !j.contains("SetFontSizePercent")) return;
    const auto& v = j["SetFontSizePercent"];
    // The value may be a number or its text, so 1.5 and "1.5" have the same effect. Other types,
    // and text that does not parse, throw before the setting is changed.
    if (v.is_number()) {
        ECGlobal::SetFontSizePercent = v.get<float>();
    } else if (v.is_string()) {
        const auto f = util::text::ParseFloat(v.get<std::string>());
        if (!f) throw std::invalid_argument("LuaIronManagerInit: SetFontSizePercent is not a number: " + v.get<std::string>());
        ECGlobal::SetFontSizePercent = *f;
    } else {
        throw std::invalid_argument("LuaIronManagerInit: SetFontSizePercent is not a number");
    }
}

// ---- animation (the animation module provides the real ones)

int GetAnimationNameList(lua_State* L) {
    // By default this answers nil, while the two animation functions below raise an error.
    lua_pushnil(L);
    return 1;
}

int GetAnimationState(lua_State* L) {
    LuaStatic::Error(L, "GetAnimationState: argument 1 is not an animation component");
}

int AnimationStopAtEnd(lua_State* L) {
    LuaStatic::Error(L, "AnimationStopAtEnd: argument 1 is not an animation component");
}

int ReleaseGame(lua_State*) {
    // Does nothing when there is no entry point instance.
    if (EntryPoint::m_instance != nullptr) EntryPoint::m_instance->ReleaseGame();
    return 0;
}

// Writes the built-in functions over the slots that have one. A name passed to set that is not in
// kNames is skipped without a message, so a misspelt entry leaves its slot raising "not available
// yet".
void Fill(std::array<lua_CFunction, kCount>& f) {
    auto set = [&f](const char* name, lua_CFunction fn) {
        if (const size_t i = IndexOf(name); i < kCount) f[i] = fn;
    };
    set("StringToBase64", &StaticThunk<[](std::string_view s) { return gameutil::Base64Encode(s); }>);
    set("Base64ToString", &Guarded<&Base64ToString>);
    set("GetMD5", &StaticThunk<[](std::string_view s) { return Utility::MD5(s); }>);
    set("GetXOR", &StaticThunk<&GetXOR>);
    set("NewGUID", &StaticThunk<[] { return gameutil::NewGuid(); }>);
    set("EscapeURL", &StaticThunk<[](std::string_view s) { return gameutil::EscapeUrl(s); }>);

    set("AddGlobalTimer", &Guarded<&AddGlobalTimer>);
    set("AddGlobalLateTimer", &Guarded<&AddGlobalTimer>);
    set("RemoveGlobalTimer", &StaticThunk<[](int32_t id) {
        // Without a timer manager there is nothing to remove, so this stays quiet where
        // AddGlobalTimer raises an error.
        if (ECTimerManager* m = ECTimerManager::Instance()) m->RemoveTimer(id);
    }>);
    set("GetTickCount", &StaticThunk<&GetTickCount>);

    set("GetAppVersionInfo", &StaticThunk<[](lua_State* L) {
        // Pushes two strings, the version and the build number as text; the returned Results tells
        // the thunk how many values were pushed.
        lua_pushstring(L, ECGlobal::Version.c_str());
        lua_pushstring(L, std::to_string(ECGlobal::Build).c_str());
        return lua::bind::Results{2};
    }>);
    set("GetAppBundleIdentifier", &StaticThunk<[] { return ECGlobal::BundleIdentifier; }>);
    set("GetGameURL", &StaticThunk<[] { return ECGlobal::GAME_URL; }>);
    set("GetMultiLanguageState", &StaticThunk<[] { return ECGlobal::MultiLanguage; }>);
    set("GetDefaultLanguage", &StaticThunk<[] { return ECGlobal::DefaultLanguage; }>);
    set("GetCurrentChannel", &StaticThunk<[] { return static_cast<int32_t>(ECGlobal::mChannelType); }>);
    set("SetDebug", &StaticThunk<[](bool v) { ECGlobal::IsDebug = v; }>);
    set("GetIsDebug", &StaticThunk<[] { return ECGlobal::IsDebug; }>);
    set("SetIsiPhoneX", &StaticThunk<[](bool x, int32_t bangs) {
        ECGlobal::iPhoneX = x;
        ECGlobal::BangsHigh = bangs;
    }>);
    set("LuaIronManagerInit", &StaticThunk<&LuaIronManagerInit>);
    set("GetLoadResourcesMode", &StaticThunk<[] { return static_cast<int32_t>(ECGlobal::m_LoadResourcesMode); }>);
    set("LuaGetDeviceUniqueIdentifier", &StaticThunk<&DeviceUniqueIdentifier>);
    set("SetPlayerPerfsString", &Guarded<&SetPlayerPerfsString>);
    set("GetPlayerPerfsString", &Guarded<&GetPlayerPerfsString>);
    set("IsRunningInEditor", &StaticThunk<[] { return false; }>);
    set("SetTimeScale", &StaticThunk<[](float s) { engine::Time::SetTimeScale(s); }>);
    set("ReleaseGame", &Guarded<&ReleaseGame>);

    // The host heap has no collector of its own; its size is what the allocator holds.
    set("GC", &StaticThunk<[] {}>);
    set("GetManagedTotalMemory", &StaticThunk<[] { return static_cast<double>(mallinfo2().uordblks); }>);
    set("DetachObjectFromLuaUserdata", &Guarded<&DetachObjectFromLuaUserdata>);
    set("IsSameSceneObject", &Guarded<&IsSameSceneObject>);
    set("Equals", &Guarded<&Equals>);
    set("BeginSamp", &StaticThunk<[] {}>);
    set("EndSamp", &StaticThunk<[] {}>);
    set("LuaIronManagerAgent", &Guarded<&LuaIronManagerAgent>);
    set("SetSpineShader", &StaticThunk<[] {}>);

    set("GetAnimationNameList", &Guarded<&GetAnimationNameList>);
    set("GetAnimationState", &Guarded<&GetAnimationState>);
    set("AnimationStopAtEnd", &Guarded<&AnimationStopAtEnd>);
    set("ConvertTimestampToPastDays", &StaticThunk<[](double start, double now, std::string_view zone) {
        // Both times pass through Seconds first, so NaN or an out-of-range value throws before any
        // days are counted.
        return gameutil::PastDays(Seconds(start), Seconds(now), datetime::StandardOffsetSeconds(zone));
    }>);
}

const std::array<lua_CFunction, kCount>& Defaults() {
    static const std::array<lua_CFunction, kCount> defaults = [] {
        // The table is filled with the raising functions first and Fill then overwrites some of
        // them, so no slot is left null. The result is built once and kept as the unchanging base
        // that UseProvided starts from.
        auto f = NotAvailableTable(std::make_index_sequence<kCount>{});
        Fill(f);
        return f;
    }();
    return defaults;
}

std::array<lua_CFunction, kCount>& Functions() {
    // The live table begins as a copy of the defaults, so lookups work before UseProvided has run.
    static std::array<lua_CFunction, kCount> functions = Defaults();
    return functions;
}

lua_CFunction ProvidedOrNull(std::string_view name) {
    const size_t i = IndexOf(name);
    if (i == kCount) return nullptr;
    lua_CFunction f = Functions()[i];
    // The table built here is a fresh one, but it holds the same function addresses, so comparing
    // the pointers shows whether the slot was ever filled.
    return f == NotAvailableTable(std::make_index_sequence<kCount>{})[i] ? nullptr : f;
}

}  // namespace

const std::vector<std::string>& GameLuaInterface::Names() {
    static const std::vector<std::string> names(kNames.begin(), kNames.end());
    return names;
}

// Applies the modules' functions all or nothing. If one entry is bad, the live table stays as it
// was and the result is false.
bool GameLuaInterface::UseProvided(std::string* error) {
    // Starts from the defaults and not from the live table, so functions provided in an earlier
    // run do not linger when their module is no longer active.
    auto functions = Defaults();
    bool ok = true;
    engine::ForEachActive<ShellModule>([&](ShellModule& m) {
        GameUtilTable table;
        m.ProvideGameUtil(table);
        for (const auto& e : table.entries()) {
            const size_t i = IndexOf(e.name);
            if (i == kCount || e.function == nullptr) {
                // The first problem is the one reported; later ones still make the result false
                // but do not overwrite the message. The caller may pass null for error.
                if (ok && error)
                    *error = "module \"" + std::string(m.Name()) + "\" provides GameUtil." + e.name +
                             (i == kCount ? ", which is not a GameUtil function" : " without a function");
                ok = false;
                continue;
            }
            // If two modules provide the same name, the one visited later wins.
            functions[i] = e.function;
        }
    });
    if (ok) Functions() = functions;
    return ok;
}

std::vector<std::string> GameLuaInterface::Unprovided() {
    std::vector<std::string> names;
    for (const char* name : kNames)
        if (ProvidedOrNull(name) == nullptr) names.emplace_back(name);
    return names;
}

void GameLuaInterface::Register(lua_State* L) {
    std::vector<LuaL_Reg> entries;
    entries.reserve(kNames.size());
    // Reads the live table slot by slot, so functions taken over by a later UseProvided do not
    // reach a Lua state registered before it.
    for (size_t i = 0; i < kNames.size(); ++i) entries.push_back(LuaL_Reg{kNames[i], Functions()[i]});
    LuaL_Reg::LuaL_SetFuncs(L, "GameUtil", entries);
}

void LuaHostModule::RegisterBindings(Lua_Register& bindings) {
    lua::bindings::AddEngineBindings(bindings);
    lua::bindings::AddUiBindings(bindings);
}

// Runs the take-over of the modules' functions and turns a bad entry into a logged error and a
// false result, so a mistake in a module shows up at the start and not at the first script call.
bool LuaHostModule::OnRunStart() {
    std::string error;
    if (GameLuaInterface::UseProvided(&error)) return true;
    engine::Log::Error("GameUtil: " + error);
    return false;
}

void LuaHostModule::OnLuaStart(lua_State* L) { GameLuaInterface::Register(L); }
