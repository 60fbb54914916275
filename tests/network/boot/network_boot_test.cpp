// Networking inside the game's frame loop: EntryPoint starts it after StartGame, delivers its events
// before TickGame and stops it on release.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "boot/config/ec_global.h"
#include "boot/entry/entry_point.h"
#include "harness/player_harness.h"
#include "lua/state/lua_state.h"
#include "network/boot/network_boot.h"
#include "network/gameserver/game_server.h"
#include "network/lua/network_event_mgr_lua.h"
#include "network/tcp/tcp_connect_mgr.h"

namespace {

// The script keeps a log of its calls: "tick" per TickGame, "late" per LateTickGame, "net <type>
// <body>" per network event.
const char kMain[] = R"(
log = ''
function onNet(kind, id, proto, body) log = log .. 'net ' .. kind .. ' ' .. tostring(body) .. '|' end
function StartGame() conn = NetworkEventMgr.StartConnect('127.0.0.1', PORT, onNet) end
function TickGame(dt)
  log = log .. 'tick|'
  if sendNow then NetworkEventMgr.SendMessage(conn, 513, 'ping') sendNow = false end
end
function LateTickGame(dt) log = log .. 'late|' end
function ReleaseGame() end
)";

class NetworkBootTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start({}));
        engine::Log::SetMainThread();
        engine::Log::SetConsole(getenv("ECS_TEST_LOG") != nullptr);
        RegisterBootComponents();
        const std::filesystem::path game = harness.gameDir();
        std::filesystem::create_directories(game / "Lua");
        std::filesystem::copy(testing_support::SourceDir() / "content/demo/Lua/Types", game / "Lua/Types",
                              std::filesystem::copy_options::recursive);
        std::string main = kMain;
        main.replace(main.find("PORT"), 4, std::to_string(server.Port()));
        harness.Write("Lua/main.lua", main);
        harness.Write("Lua/preload.lua", "require 'main' return function() return true end");
        ECGlobal::m_LoadResourcesMode = ResourceMode::Local;
        Network::NetworkEventMgrLua::SetManager(&mgr);
        ep = EntryPoint::Instance();
    }
    void TearDown() override {
        ep->ReleaseGame();
        wLua::L.reset();
        mgr.Stop();
        Network::NetworkEventMgrLua::SetManager(nullptr);
        engine::Log::SetConsole(true);
    }
    std::string Log() {
        lua_State* L = wLua::L ? wLua::L->L : nullptr;
        if (!L) return {};
        lua_getglobal(L, "log");
        std::string out = lua_tostring(L, -1);
        lua_pop(L, 1);
        return out;
    }
    // Runs frames (with a little real time for the network thread) until the log holds `entry`.
    bool FramesUntil(const std::string& entry) {
        for (int i = 0; i < 2000; ++i) {
            harness.Frame();
            if (Log().find(entry) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    testing_support::PlayerHarness harness;
    gameserver::GameServer server;
    NetworkEventMgr mgr;
    engine::ModuleList modules = [] {
        engine::ModuleList list;
        list.Add<Network::NetworkModule>();
        return list;
    }();
    engine::ActiveModules active{modules};
    EntryPoint* ep = nullptr;
};

}  // namespace

TEST_F(NetworkBootTest, EventsArriveBeforeTickGameAndReleaseStopsTheThread) {
    harness.Frame();
    ep->StartRoutine(ep->Initialize());
    for (int i = 0; i < 10 && !ep->m_bInited; ++i) harness.Frame();
    ASSERT_TRUE(ep->m_bInited);
    EXPECT_TRUE(mgr.ConnectMgr().IsRunning());

    // Each event is delivered at the start of a frame: after the last frame's LateTickGame, right
    // before this frame's TickGame.
    ASSERT_TRUE(FramesUntil("net 4 nil|"));
    EXPECT_NE(Log().find("late|net 4 nil|tick|"), std::string::npos) << Log();

    wLua::L->DoString("sendNow = true");
    ASSERT_TRUE(FramesUntil("net 8 ping|"));
    EXPECT_NE(Log().find("late|net 8 ping|tick|"), std::string::npos) << Log();

    ep->ReleaseGame();
    harness.Frame();
    EXPECT_FALSE(mgr.ConnectMgr().IsRunning());
    for (int i = 0; i < 500 && server.ClientCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(server.ClientCount(), 0u) << "the connection closed with the thread";
}
