#include "boot/entry/entry_point.h"

#include <exception>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "boot/config/ec_global.h"
#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/singleton.h"
#include "engine/core/time.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/input/input.h"
#include "engine/scene/scene_manager.h"
#include "lua/module/shell_module.h"
#include "lua/state/lua_state.h"
#include "lua/state/stack_check.h"

namespace {

lua_State* State() { return wLua::L ? wLua::L->L : nullptr; }

// Globals the scripts do not define, reported once per Lua state.
std::set<std::string>& ReportedMissing() {
    static std::set<std::string> names;
    return names;
}

// Whether the value at the top can be called (a function, or a value with __call).
bool TopIsCallable(lua_State* L) {
    if (lua_isfunction(L, -1)) return true;
    if (!lua_getmetatable(L, -1)) return false;
    lua_pushliteral(L, "__call");
    lua_rawget(L, -2);
    const bool callable = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return callable;
}

// Looks the global up, pushes the arguments and calls it, all inside a protected call (a strict
// _G may raise on the lookup); an error is logged with its traceback by LuaState::Call. The scripts
// may leave out any of these functions: a missing one is reported once and skipped.
template <class Push>
int CallGlobalProtected(lua_State* L) {
    auto* call = static_cast<std::pair<const char*, Push*>*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_getglobal(L, call->first);
    if (!TopIsCallable(L)) {
        const std::string type = luaL_typename(L, -1);
        lua_settop(L, 0);
        if (ReportedMissing().insert(call->first).second)
            engine::Log::Warning(std::string("the Lua global ") + call->first + " is " +
                                 (type == "nil" ? "not defined" : "a " + type + ", not a function") +
                                 "; the shell skips calling it (reported once)");
        return 0;
    }
    const int n = (*call->second)(L);
    lua_call(L, n, 0);
    return 0;
}

// Calls a Lua global with the arguments pushed by push (which returns their count).
template <class Push>
void CallGlobalWith(const char* name, Push&& push) {
    lua_State* L = State();
    if (L == nullptr) return;
    using P = std::remove_reference_t<Push>;
    std::pair<const char*, P*> call{name, &push};
    lua_pushcfunction(L, (&StackChecked<&CallGlobalProtected<P>, true>));
    lua_pushlightuserdata(L, &call);
    wLua::L->Call(1);
}
void CallGlobal(const char* name) {
    CallGlobalWith(name, [](lua_State*) { return 0; });
}
void CallGlobal(const char* name, double number) {
    CallGlobalWith(name, [number](lua_State* L) {
        lua_pushnumber(L, number);
        return 1;
    });
}
void CallGlobalBool(const char* name, bool value) {
    CallGlobalWith(name, [value](lua_State* L) {
        lua_pushboolean(L, value);
        return 1;
    });
}
void CallGlobalTouches(const char* name, const engine::Touch& t0, const engine::Touch& t1) {
    CallGlobalWith(name, [&](lua_State* L) {
        LuaStatic::WriteVector2ToLua(L, t0.position);
        LuaStatic::WriteVector2ToLua(L, t1.position);
        return 2;
    });
}

// The first line of the error text at idx (a traceback follows it).
std::string FirstLine(lua_State* L, int idx) {
    const char* text = lua_tostring(L, idx);
    std::string s = text ? text : "(no error text)";
    return s.substr(0, s.find('\n'));
}

// Runs f; a host exception is logged and not passed on.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        engine::Log::Exception(e.what());
    }
}

// Sets the flag back to false when the scope ends.
struct ClearOnExit {
    bool& flag;
    ~ClearOnExit() { flag = false; }
};

// Whether Lua code is running on the state (a host function called from a script).
bool InsideLua() {
    lua_State* L = State();
    lua_Debug ar;
    return L != nullptr && lua_getstack(L, 0, &ar) != 0;
}

}  // namespace

EntryPoint* EntryPoint::Instance() {
    m_instance = engine::FindOrCreateSingleton<EntryPoint>("EntryPoint");
    return m_instance;
}

void EntryPoint::Awake() {
    if (m_instance == nullptr || !engine::IsAlive(m_instance)) {
        m_instance = this;
        engine::SetSingletonInstance<EntryPoint>(this);
        engine::Object::DontDestroyOnLoad(this);
    }
}

void EntryPoint::Start() {
    // The game starts once, on the one instance: a second EntryPoint (its scene loaded again) does
    // not start another state over the running one.
    if (!autoStart) return;
    EntryPoint* entry = Instance();
    entry->StartRoutine(entry->Initialize());
}

engine::Routine EntryPoint::Initialize() {
    if (m_bInited || m_starting) co_return;
    m_starting = true;
    ClearOnExit done{m_starting};

    engine::Log::Info(std::string("当前渠道 >>>>>>>>> ") + ChannelTypeName(ECGlobal::mChannelType));

    ANativeRuntime::Init();
    wLua::L = std::make_unique<LuaState>();
    ReportedMissing().clear();
    exp_clear_luastate();
    exp_setup_luastate(wLua::L->L);
    if (!wLua::L->Preload()) {
        engine::Application::QuitWithError("the Lua types (Types.Vector, Types.Rect) could not be loaded");
        co_return;
    }
    co_await engine::NextFrame{};

    if (!State()) co_return;
    shell_modules::StartLua(State());
    co_await engine::NextFrame{};

    lua_State* L = State();
    if (!L) co_return;
    const int h = lua_gettop(L);
    static const char kRequirePreload[] = "return require [[preload]]";
    // Errors are logged with their traceback; the game cannot start without its preload module.
    if (luaL_loadbuffer(L, kRequirePreload, sizeof kRequirePreload - 1, "chunk") != 0 ||
        !wLua::L->PCall(0, LUA_MULTRET)) {
        engine::Application::QuitWithError("require \"preload\" failed: " + FirstLine(L, -1));
        lua_settop(L, h);
        co_return;
    }
    for (;;) {
        lua_pushvalue(L, h + 1);
        if (!wLua::L->PCall(0, 1)) {  // logs the error text
            engine::Application::QuitWithError("the preload function failed: " + FirstLine(L, -1));
            lua_settop(L, h);
            co_return;
        }
        bool finished = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        if (finished) break;
        co_await engine::NextFrame{};
        L = State();
        if (!L) co_return;  // released while preloading
    }

    lua_settop(L, h);
    CallGlobal("StartGame");
    if ((L = State()) == nullptr) co_return;
    lua_settop(L, 0);
    m_sceneListener = engine::SceneManager::AddSceneLoaded(
        [this](const engine::Scene& scene, engine::LoadSceneMode) { OnSceneLoaded(scene.name); });
    m_logListener = engine::Log::AddListener([this](const engine::LogMessage& m) { OnLogMessage(m); });
    shell_modules::GameStarted(*this);
    m_bInited = true;
}

void EntryPoint::Update() {
    if (m_releasePending) DoRelease();
    if (!m_bInited) return;
    try {
        FrameForwarding();
    } catch (const std::exception& e) {
        engine::Log::Exception(e.what());
        if (lua_State* L = State()) engine::Log::Error(LuaStatic::GetTraceBack(L, "Lua traceback:"));
    }
    if (m_releasePending) DoRelease();
}

void EntryPoint::FrameForwarding() {
    shell_modules::BeforeTick();
    if (!m_bInited) return;
    CallGlobal("TickGame", engine::Time::deltaTime());
    if (!m_bInited) return;

    const auto& touches = engine::Input::touches();
    bool pointerDown = engine::Input::GetMouseButtonDown(0) ||
                       (!touches.empty() && touches[0].phase == engine::TouchPhase::Began);
    if (pointerDown) CallGlobal("OnClickScreen", 0.0);
    if (!m_bInited) return;

    for (const engine::Touch& t : touches) {
        if (t.phase == engine::TouchPhase::Moved) {
            CallGlobal("OnDragScreen");
            break;
        }
    }
    if (!m_bInited) return;

    if (touches.size() < 2) {
        if (multiTouch) {
            multiTouch = false;
            CallGlobal("OnMultiTouchEnd");
        }
        return;
    }
    const engine::Touch t0 = touches[0];
    const engine::Touch t1 = touches[1];
    if (!multiTouch) {
        multiTouch = true;
        CallGlobalTouches("OnMultiTouchBegin", t0, t1);
    } else if (t0.phase != engine::TouchPhase::Ended && t1.phase != engine::TouchPhase::Ended) {
        CallGlobalTouches("OnMultiTouchMove", t0, t1);
    } else {
        CallGlobalTouches("OnMultiTouchPrepareEnd", t0, t1);
    }
}

void EntryPoint::LateUpdate() {
    if (m_releasePending) DoRelease();
    if (!m_bInited) return;
    Guarded([] { CallGlobal("LateTickGame", engine::Time::deltaTime()); });
    if (m_releasePending) DoRelease();
}

void EntryPoint::OnApplicationPause(bool paused) {
    if (!m_bInited) return;
    Guarded([paused] { CallGlobalBool("OnApplicationPause", paused); });
}

void EntryPoint::OnApplicationFocus(bool focused) {
    if (!m_bInited) return;
    Guarded([focused] { CallGlobalBool("OnApplicationFocus", focused); });
}

void EntryPoint::OnApplicationQuit() {
    if (m_instance != this) return;  // a second EntryPoint holds no game
    Guarded([this] {
        ReleaseGame();
        if (m_releasePending) DoRelease();
        shell_modules::PlayEnd();
    });
}

void EntryPoint::OnDestroy() {
    // The behaviour that owns the game is going away (end of the run): release the game with it,
    // unless a script is running right now (then the state stays until the process ends).
    if ((m_bInited || m_releasePending) && !InsideLua()) Guarded([this] { DoRelease(); });
    if (m_instance == this) m_instance = nullptr;
    RemoveListeners();
}

void EntryPoint::OnSceneLoaded(const std::string& sceneName) {
    if (!m_bInited) return;
    CallGlobalWith("OnSceneLoaded", [&](lua_State* L) {
        lua_pushlstring(L, sceneName.data(), sceneName.size());
        return 1;
    });
}

void EntryPoint::OnLogMessage(const engine::LogMessage& message) {
    if ((!m_bInited && !m_releasePending && !m_releasing) || m_inLogForward) return;
    m_inLogForward = true;
    ClearOnExit reset{m_inLogForward};
    CallGlobalWith("OnVimbraLog", [&](lua_State* L) {
        lua_pushlstring(L, message.text.data(), message.text.size());
        lua_pushlstring(L, message.stackTrace.data(), message.stackTrace.size());
        lua_pushinteger(L, static_cast<lua_Integer>(message.type));
        return 3;
    });
}

void EntryPoint::ReleaseGame() {
    if (m_releasing) return;  // asked again from inside the script's ReleaseGame
    if (m_bInited && InsideLua()) {
        // Forwarding stops now; the state is closed once the running script has returned.
        m_bInited = false;
        m_releasePending = true;
        return;
    }
    DoRelease();
}

void EntryPoint::DoRelease() {
    if (m_releasing) return;
    const bool release = m_bInited || m_releasePending;
    m_releasePending = false;
    if (release) {
        // Log messages are still forwarded while the script's ReleaseGame runs; the flag is
        // cleared last.
        m_releasing = true;
        ClearOnExit done{m_releasing};
        CallGlobal("ReleaseGame");
        shell_modules::CloseLua(State());
        RemoveListeners();
        if (wLua::L) wLua::L->Close();
        wLua::L.reset();
        exp_clear_luastate();
    }
    m_bInited = false;
}

void EntryPoint::RemoveListeners() {
    if (m_sceneListener != 0) engine::SceneManager::RemoveSceneLoaded(m_sceneListener);
    m_sceneListener = 0;
    if (m_logListener != 0) engine::Log::RemoveListener(m_logListener);
    m_logListener = 0;
}

void EntryPoint::ExitGame() { engine::Application::Quit(); }

void RegisterBootComponents() {
    engine::TypeRegistry::Register<EntryPoint>("EntryPoint").Field("autoStart", &EntryPoint::autoStart);
}
