// Networking inside the game's frame loop: EntryPoint starts it after StartGame, delivers its events
// before TickGame and stops it on release.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "boot/entry/entry_point.h"
#include "engine/app/application.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "lua/bind/lua_register.h"
#include "lua/state/lua_state.h"
#include "network/boot/network_boot.h"
#include "network/gameserver/game_server.h"
#include "network/lua/network_event_mgr_lua.h"
#include "network/tcp/tcp_connect_mgr.h"
#include "temp_dir.h"

namespace {

const char kMain[] = R"(
events = {}
function onNet(kind, id, proto, body) events[#events + 1] = 'net ' .. kind .. ' ' .. tostring(body) end
function StartGame() conn = NetworkEventMgr.StartConnect('127.0.0.1', PORT, onNet) end
function TickGame(dt)
  events[#events + 1] = 'tick'
  if sendNow then NetworkEventMgr.SendMessage(conn, 513, 'ping') sendNow = false end
end
function LateTickGame(dt) end
function ReleaseGame() events[#events + 1] = 'release' end
)";

class NetworkBootTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start({}));
        engine::Log::SetMainThread();
        engine::Log::SetConsole(getenv("ECS_TEST_LOG") != nullptr);
        engine::RegisterCoreComponents();
        RegisterBootComponents();
        engine::ApplicationConfig config;
        config.gameDir = dir.str();
        engine::Application::Configure(config);
        std::filesystem::create_directories(dir / "Lua");
        std::filesystem::copy(testing_support::SourceDir() / "content/demo/Lua/Types", dir / "Lua/Types",
                              std::filesystem::copy_options::recursive);
        std::string main = kMain;
        main.replace(main.find("PORT"), 4, std::to_string(server.Port()));
        dir.Write("Lua/main.lua", main);
        dir.Write("Lua/preload.lua", "require 'main' return function() return true end");
        LuaScriptLoader::SetResourceMode(ResourceMode::Local);
        EntryPoint::hooks() = {};
        Network::NetworkEventMgrLua::SetManager(&mgr);
        Network::InstallNetworking();
        Lua_Register::Install();
        engine::Time::Reset([this] { return now; }, 0.0);
        engine::Input::Reset();
        ep = EntryPoint::Instance();
    }
    void TearDown() override {
        ep->ReleaseGame();
        engine::Routines::Clear();
        engine::World::Clear();
        wLua::L.reset();
        mgr.Stop();
        Network::NetworkEventMgrLua::SetManager(nullptr);
        EntryPoint::hooks() = {};
        engine::Log::SetConsole(true);
    }
    void Frame() {
        now += 0.02;
        engine::Time::BeginFrame(now);
        engine::Input::BeginFrame(engine::Time::frameCount());
        engine::World::RunStarts();
        engine::World::RunUpdates();
        engine::Routines::ResumeFrame();
        engine::World::RunLateUpdates();
        engine::World::ProcessDestroys();
        engine::Log::DispatchPending();
    }
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        lua_State* L = wLua::L ? wLua::L->L : nullptr;
        if (!L) return out;
        lua_getglobal(L, "events");
        for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
            lua_rawgeti(L, -1, i);
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }
    // Runs frames (with a little real time for the network thread) until `event` was recorded;
    // its index, or -1.
    int FramesUntil(const std::string& event) {
        for (int i = 0; i < 2000; ++i) {
            Frame();
            auto ev = Events();
            for (std::size_t k = 0; k < ev.size(); ++k)
                if (ev[k] == event) return static_cast<int>(k);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }

    gameserver::GameServer server;
    NetworkEventMgr mgr;
    testing_support::TempDir dir;
    double now = 0;
    EntryPoint* ep = nullptr;
};

}  // namespace

TEST_F(NetworkBootTest, EventsArriveBeforeTickGameAndReleaseStopsTheThread) {
    Frame();
    ep->StartRoutine(ep->Initialize());
    for (int i = 0; i < 10 && !ep->m_bInited; ++i) Frame();
    ASSERT_TRUE(ep->m_bInited);
    EXPECT_TRUE(mgr.ConnectMgr().IsRunning());

    const int ok = FramesUntil("net 4 nil");
    ASSERT_GT(ok, 0);
    auto ev = Events();
    EXPECT_EQ(ev[ok - 1], "tick") << "delivered at the start of a frame";
    EXPECT_EQ(ev[ok + 1], "tick") << "then TickGame";

    wLua::L->DoString("sendNow = true");
    const int echo = FramesUntil("net 8 ping");
    ASSERT_GT(echo, 0);
    EXPECT_EQ(Events()[echo + 1], "tick");

    ep->ReleaseGame();
    Frame();
    EXPECT_FALSE(mgr.ConnectMgr().IsRunning());
    for (int i = 0; i < 500 && server.ClientCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(server.ClientCount(), 0u) << "the connection closed with the thread";
}
