#pragma once
// EntryPoint: the behaviour that starts Lua and turns the frame loop into calls of Lua globals.
//
// Initialize() (a frame routine, run once per process by the scene that starts the game):
//   frame 1: log the channel; native log hooks; new LuaState in wLua::L; exp_clear_luastate,
//            exp_setup_luastate; Preload() (Types.Vector, Types.Rect). Wait.
//   frame 2: the shell modules' OnLuaStart (GameUtil, the tween functions, ...), then their binding
//            classes (shell_modules::StartLua, lua/module/shell_module.h). Wait.
//   frame 3: require "preload"; call the function it returns once per frame until it returns true;
//            then StartGame, scene-load and log subscriptions, the modules' OnGameStarted (network
//            start, the update panels' removal as a routine on this behaviour); forwarding starts.
// Every frame while started: the modules' BeforeTick (network events), TickGame(dt), OnClickScreen(0),
// OnDragScreen(), OnMultiTouchBegin/Move/PrepareEnd(p0, p1), OnMultiTouchEnd(); after all Updates
// LateTickGame(dt); OnApplicationPause(b), OnApplicationFocus(b), OnSceneLoaded(name),
// OnVimbraLog(text, stackTrace, type); on quit ReleaseGame() then the modules' OnPlayEnd. Releasing
// calls ReleaseGame(), the modules' OnLuaClose, then closes the state. Destroying the behaviour (the
// end of a run) releases the game too.
// Lua errors are logged by LuaState::Call and the frame goes on.
//
// Messages logged while OnVimbraLog runs (its own prints and errors) are not forwarded again; those
// logged while the script's ReleaseGame runs are. Every call into Lua (the global's lookup included)
// is protected: a failing lookup is logged like a failing call.
// ReleaseGame() asked from inside a Lua call (GameUtil.ReleaseGame) takes effect when that call has
// returned (in the same frame's late update at the latest), never under the running script.
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/log/log.h"
#include "lua/module/shell_module.h"
#include "native/varnel/varnel.h"

// One per process: the first one awake is the instance, and its scene object survives scene loads.
class EntryPoint : public engine::Behaviour {
public:
    static inline EntryPoint* m_instance = nullptr;
    bool m_bInited = false;
    bool multiTouch = false;
    // Starts Initialize() of the instance in Start (scenes that only need the game started).
    bool autoStart = false;

    // The recorded instance, else one among the loaded scene objects, else a new scene object
    // "EntryPoint"; it survives scene changes.
    static EntryPoint* Instance();

    engine::Routine Initialize();
    void ReleaseGame();
    static void ExitGame();
    void OnReturnBtnDown() {}
    void OnHomeBtnDown() {}

    std::string_view TypeName() const override { return "EntryPoint"; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

    // Forwarding targets (public so the engine's events and tests reach them).
    void OnSceneLoaded(const std::string& sceneName);
    void OnLogMessage(const engine::LogMessage& message);

private:
    void FrameForwarding();
    void DoRelease();
    void RemoveListeners();  // the scene-load and log subscriptions
    bool m_starting = false;
    bool m_releasePending = false;
    bool m_releasing = false;  // DoRelease is running (the script's ReleaseGame included)
    bool m_inLogForward = false;
    int m_logListener = 0;
    int m_sceneListener = 0;
};

// Registers EntryPoint with the engine's type registry (field "autoStart").
void RegisterBootComponents();

// The entry behaviour's type as a shell module ("entry").
class EntryModule final : public ShellModule {
public:
    std::string_view Name() const override { return "entry"; }
    void RegisterTypes() override { RegisterBootComponents(); }
};
