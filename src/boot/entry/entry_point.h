#pragma once
// EntryPoint: the behaviour that starts Lua and turns the frame loop into calls of Lua globals.
//
// Initialize() (a frame routine, run once per process by the scene that starts the game):
//   frame 1: log the channel; native log hooks; new LuaState in wLua::L; exp_clear_luastate,
//            exp_setup_luastate; Preload() (Types.Vector, Types.Rect). Wait.
//   frame 2: hooks().registerGameUtil, hooks().registerTween, LuaState::RegisterCSFuncs. Wait.
//   frame 3: require "preload"; call the function it returns once per frame until it returns true;
//            then StartGame, hooks().startNetwork, scene-load and log subscriptions,
//            hooks().removeUpdatePanels (a routine on this behaviour); forwarding starts.
// Every frame while started: hooks().deliverNetworkEvents, TickGame(dt), OnClickScreen(0),
// OnDragScreen(), OnMultiTouchBegin/Move/PrepareEnd(p0, p1), OnMultiTouchEnd(); after all Updates
// LateTickGame(dt); OnApplicationPause(b), OnApplicationFocus(b), OnSceneLoaded(name),
// OnVimbraLog(text, stackTrace, type); on quit ReleaseGame() then hooks().onPlayEnd. Destroying the
// behaviour (the end of a run) releases the game too.
// Lua errors are logged by LuaState::Call and the frame goes on.
//
// Messages logged while OnVimbraLog runs (its own prints and errors) are not forwarded again; those
// logged while the script's ReleaseGame runs are. Every call into Lua (the global's lookup included)
// is protected: a failing lookup is logged like a failing call.
// ReleaseGame() asked from inside a Lua call (GameUtil.ReleaseGame) takes effect when that call has
// returned (in the same frame's late update at the latest), never under the running script.
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/log/log.h"
#include "native/varnel/varnel.h"

// The start-up calls into later parts of the shell; each is optional.
struct EntryPointHooks {
    std::function<void(lua_State*)> registerGameUtil;  // GameLuaInterface::Register
    std::function<void(lua_State*)> registerTween;     // the tween functions
    std::function<void()> startNetwork;                // the network event manager
    std::function<void()> deliverNetworkEvents;        // queued network events, before TickGame
    std::function<void()> stopNetwork;
    std::function<engine::Routine()> removeUpdatePanels;  // the update manager's panel removal
    std::function<void()> onPlayEnd;                      // analytics: play ends (after quit)
};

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
    static EntryPointHooks& hooks();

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
