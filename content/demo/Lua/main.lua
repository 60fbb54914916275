-- The demo game's Lua side: the globals the shell calls every frame and on events.
Game = Game or { frames = 0, time = 0, logs = 0 }

-- Describes a function for error messages of callbacks (timers, events).
function FormatFunctionInfo(f)
    local info = debug.getinfo(f, "S")
    if not info then return tostring(f) end
    return string.format("%s:%d", info.short_src, info.linedefined)
end

function StartGame()
    Game.started = true
    print("StartGame: the Lua side is running")
    local v = Vector3.New(1, 2, 3) + Vector3.one()
    print("StartGame: vector check", tostring(v), "rect check", tostring(Rect.New(0, 0, 4, 3)))
    -- The demo's panel needs the shell's UI classes and the demo's templates (a bare copy of these
    -- scripts has neither).
    if GUIMsgHandler and Resources and Resources.Load("Prefabs/DemoPanel") then
        Game.ui = require("ui_demo")
        Game.ui.Start()
    end
    -- ecshell demo runs a game server and tells us where (DemoConfig); a plain run has none.
    if DemoConfig and DemoConfig.gameServerPort then
        Game.net = require("net_demo")
        Game.net.Start(DemoConfig.gameServerHost, DemoConfig.gameServerPort, function(ok, detail)
            Game.netResult = ok and "ok" or ("failed: " .. detail)
            -- Quit after the panel's scripted touches too.
            Game.quitAt = math.max(Game.frames + 30, Game.ui and Game.ui.untilFrame or 0)
        end)
    end
end

function TickGame(dt)
    Game.frames = Game.frames + 1
    Game.time = Game.time + dt
    local every = Game.config and Game.config.tickLogEvery or 30
    if Game.frames % every == 1 then
        print(string.format("TickGame: frame %d, %.2f s of game time", Game.frames, Game.time))
    end
    if Game.net then Game.net.Tick() end
    if Game.quitAt and Game.frames >= Game.quitAt then
        Game.quitAt = nil
        print("TickGame: demo finished, network session " .. tostring(Game.netResult) .. "; quitting")
        Application.Quit()
    end
end

function LateTickGame(dt)
    Game.lateFrames = (Game.lateFrames or 0) + 1
end

function ReleaseGame()
    print(string.format("ReleaseGame: %d frames ticked, %d log messages seen", Game.frames, Game.logs))
end

function OnVimbraLog(text, stackTrace, logType)
    Game.logs = Game.logs + 1
end

function OnClickScreen(button) print("OnClickScreen", button) end
function OnDragScreen() end
function OnMultiTouchBegin(p0, p1) print("OnMultiTouchBegin", tostring(p0), tostring(p1)) end
function OnMultiTouchMove(p0, p1) end
function OnMultiTouchPrepareEnd(p0, p1) end
function OnMultiTouchEnd() print("OnMultiTouchEnd") end
function OnApplicationPause(paused) print("OnApplicationPause", paused) end
function OnApplicationFocus(focused) print("OnApplicationFocus", focused) end
function OnSceneLoaded(name) print("OnSceneLoaded", name) end

return Game
