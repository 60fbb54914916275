// NetworkEventMgr as the scripts see it: real scripts in the real state, real servers on 127.0.0.1.
#include <gtest/gtest.h>

#include "engine/log/log.h"
#include "lua/state/lua_state.h"
#include "lua_script.h"
#include "network/lua/network_event_mgr_lua.h"
#include "network/gameserver/game_server.h"
#include "storage/io/byte_array.h"
#include "temp_dir.h"
#include "../tcp/test_peer.h"

using namespace nettest;
using Network::NetworkEventMgrLua;

namespace {

// Drives NetworkEventMgr from Lua scripts in a real state while test servers play the other end.
// SetUp publishes the state through wLua::L, hands mgr to the binding and defines onNet, which
// turns each event into one line of text in the events table. Tests then pump mgr until enough
// lines exist and compare them. Pumping happens on the test thread, so script callbacks run
// between the test's own steps. TearDown stops mgr before releasing the state its callbacks live
// in.
class NetworkLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetMainThread();
        wLua::L = std::make_unique<LuaState>();
        L = wLua::L->L;
        exp_clear_luastate();
        exp_setup_luastate(L);
        NetworkEventMgrLua::SetManager(&mgr);
        NetworkEventMgrLua::Register(L);
        mgr.Start();
        // An event line reads: argument count, kind, connection id, protocol number, body type,
        // body. "4 8 1 513 string abc" is thus four arguments, kind 8, connection 1, protocol 513.
        // select('#', ...) also counts a trailing nil, which the length of a table would not.
        Run(R"(
            events = {}
            function onNet(...)
              local kind, id, proto, body = ...
              events[#events + 1] = string.format("%d %s %s %d %s %s", select('#', ...), tostring(kind),
                tostring(id), proto, type(body), body == nil and "" or body)
            end
            function ev(i) return events[i] or "none" end
        )");
    }
    void TearDown() override {
        mgr.Stop();
        NetworkEventMgrLua::SetManager(nullptr);
        wLua::L.reset();
        exp_clear_luastate();
    }
    // The ASSERT ends this helper, not the test; the last log line carries the Lua error text.
    void Run(const std::string& code) { ASSERT_TRUE(wLua::L->DoString(code, "test")) << log.Last(); }
    std::string Eval(const std::string& expr) { return testing_support::LuaEval(L, expr, {"=eval", "error: "}); }
    int EventCount() { return std::stoi(Eval("#events")); }
    // Waits for at least n events. Tests that care about extra ones have to check EventCount
    // afterwards.
    bool WaitEvents(int n, int ms = 5000) {
        return PumpUntil(mgr, [&] { return EventCount() >= n; }, ms);
    }

    NetworkEventMgr mgr;
    Server server;
    lua_State* L = nullptr;
    LogCapture log;
};

}  // namespace

TEST_F(NetworkLuaTest, CallbackGetsFourArgumentsForEveryEventType) {
    const std::string port = std::to_string(server.port());
    Run("id = NetworkEventMgr.StartConnect('127.0.0.1', " + port + ", onNet)");
    EXPECT_EQ(Eval("id"), "1");
    auto peer = server.Accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(Eval("ev(1)"), "4 4 1 0 nil ");

    // Three frames go out in one write, so the client has to split them itself. The last one
    // claims a length of 2, less than the 4 bytes its header takes.
    Bytes frames = Frame(513, Text("abc"));
    for (auto b : Frame(7, {})) frames.push_back(b);
    for (auto b : Bytes{2, 0, 0, 0}) frames.push_back(b);  // a bad length field
    peer->Write(frames);
    ASSERT_TRUE(WaitEvents(5));
    EXPECT_EQ(Eval("ev(2)"), "4 8 1 513 string abc");
    // A frame without a body gives an empty string, while events that carry no frame give nil.
    EXPECT_EQ(Eval("ev(3)"), "4 8 1 7 string ");
    // The bad length produces two events in this order: kind 7, then kind 6.
    EXPECT_EQ(Eval("ev(4)"), "4 7 1 0 nil ");
    EXPECT_EQ(Eval("ev(5)"), "4 6 1 0 nil ");

    // Names under .invalid never resolve. The failed attempt still uses up an id, so the next
    // connection is number 3.
    Run("bad = NetworkEventMgr.StartConnect('no-such-host.invalid', 80, onNet)");
    ASSERT_TRUE(WaitEvents(6));
    EXPECT_EQ(Eval("ev(6)"), "4 5 2 0 nil ");

    Run("id3 = NetworkEventMgr.StartConnect('127.0.0.1', " + port + ", onNet)");
    auto peer3 = server.Accept();
    ASSERT_TRUE(WaitEvents(7));
    Run("NetworkEventMgr.Disconnect(id3)");
    ASSERT_TRUE(WaitEvents(8));
    EXPECT_EQ(Eval("ev(8)"), "4 9 3 0 nil ");
    // More pumping shows that kind 9 is the last event after a Disconnect and no kind 6 follows
    // it.
    PumpFor(mgr, 30);
    EXPECT_EQ(EventCount(), 8);
}

TEST_F(NetworkLuaTest, IsConnectedFollowsTheConnection) {
    Run("id = NetworkEventMgr.StartConnect('127.0.0.1', " + std::to_string(server.port()) + ")");  // no callback
    // StartConnect returns before the connection is made, so the id exists while the state is
    // still false.
    EXPECT_EQ(Eval("NetworkEventMgr.IsConnected(id)"), "false");
    auto peer = server.Accept();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return Eval("NetworkEventMgr.IsConnected(id)") == "true"; }));
    peer->Close();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return Eval("NetworkEventMgr.IsConnected(id)") == "false"; }));

    // A third argument that is not a function does not prevent the connection; it goes on as if no
    // callback had been given.
    Run("id2 = NetworkEventMgr.StartConnect('127.0.0.1', " + std::to_string(server.port()) + ", 'not a function')");
    auto peer2 = server.Accept();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return Eval("NetworkEventMgr.IsConnected(id2)") == "true"; }));
    Run("NetworkEventMgr.Disconnect(id2)");
    EXPECT_EQ(Eval("NetworkEventMgr.IsConnected(id2)"), "false") << "at once";
    EXPECT_TRUE(peer2->WaitEof());
    // An id that was never handed out gives false, not an error.
    EXPECT_EQ(Eval("NetworkEventMgr.IsConnected(99)"), "false");
}

TEST_F(NetworkLuaTest, SendMessageTakesStringsAndByteArrays) {
    Run("id = NetworkEventMgr.StartConnect('127.0.0.1', " + std::to_string(server.port()) + ", onNet)");
    auto peer = server.Accept();
    ASSERT_TRUE(WaitEvents(1));

    Run("NetworkEventMgr.SendMessage(id, 258, 'a\\0b')");
    // The length comes first, low byte first, and includes the 4-byte header: 4 + 3 = 7. Protocol
    // 258 is 0x0102, sent as 2, 1. The zero inside the body survives.
    EXPECT_EQ(peer->Read(7), (Bytes{7, 0, 2, 1, 'a', 0, 'b'}));

    LuaStatic::addObject2Lua(L, LuaObject::Make<::ByteArray>(std::vector<std::uint8_t>{0xFE, 0x01}), nullptr);
    lua_setglobal(L, "bytes");
    // The header has 16 bits for the protocol number, so 65539 is sent as 65539 - 65536 = 3.
    Run("NetworkEventMgr.SendMessage(id, 65536 + 3, bytes)");
    EXPECT_EQ(peer->Read(6), (Bytes{6, 0, 3, 0, 0xFE, 0x01}));

    // The valid frame with protocol 6 goes out last on purpose: if it is the next thing the peer
    // reads, neither body before it reached the wire.
    Run("NetworkEventMgr.SendMessage(id, 4, {1, 2}); NetworkEventMgr.SendMessage(id, 5, nil)");
    Run("NetworkEventMgr.SendMessage(id, 6, '')");
    EXPECT_EQ(peer->Read(4), (Bytes{4, 0, 6, 0})) << "the bad bodies were not sent";
    EXPECT_TRUE(log.Contains("NetworkEventMgr SendMessage connectID:1 protoid:4 body is table"));
    EXPECT_TRUE(log.Contains("protoid:5 body is nil"));
}

TEST_F(NetworkLuaTest, InstanceAndConnectTimeOut) {
    EXPECT_EQ(Eval("NetworkEventMgr.get_ConnectTimeOut(NetworkEventMgr.get_Instance())"), "5000");
    // The fraction is cut off, not rounded: 1234.9 becomes 1234.
    Run("local m = NetworkEventMgr.get_Instance(); NetworkEventMgr.set_ConnectTimeOut(m, 1234.9)");
    EXPECT_EQ(mgr.ConnectTimeOut(), 1234);
    EXPECT_EQ(Eval("NetworkEventMgr.get_Instance().ConnectTimeOut"), "1234") << "property access on the object";
    Run("NetworkEventMgr.get_Instance().ConnectTimeOut = 800");
    EXPECT_EQ(mgr.ConnectTimeOut(), 800);
    EXPECT_EQ(Eval("NetworkEventMgr.get_isnil(NetworkEventMgr.get_Instance())"), "false");
    // One call passes no object and the other a number. Both raise a Lua error, and the timeout
    // stays at 800.
    for (const char* bad : {"NetworkEventMgr.get_ConnectTimeOut()", "NetworkEventMgr.set_ConnectTimeOut(5, 1)"}) {
        const std::string r = Eval(bad);
        EXPECT_EQ(r.rfind("error: ", 0), 0u) << bad;
        EXPECT_NE(r.find("nullobj call"), std::string::npos) << r;
    }
    EXPECT_EQ(mgr.ConnectTimeOut(), 800);
}

TEST_F(NetworkLuaTest, ScriptErrorsAreLoggedAndDeliveryGoesOn) {
    Run(R"(
        calls = 0
        function failing(kind, id, proto, body)
          calls = calls + 1
          if kind == 4 then error("boom in callback") end
        end
    )");
    Run("id = NetworkEventMgr.StartConnect('127.0.0.1', " + std::to_string(server.port()) + ", failing)");
    auto peer = server.Accept();
    peer->Write(Frame(1, Text("x")));
    // The first call fails on kind 4; a count of 2 means the frame's event was still delivered
    // after that error.
    ASSERT_TRUE(PumpUntil(mgr, [&] { return Eval("calls") == "2"; }));
    EXPECT_TRUE(log.Contains("boom in callback"));
    // A failed callback must leave nothing on the Lua stack, or it would grow with each error.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(NetworkLuaTest, WithoutALuaStateEventsAreDiscarded) {
    Run("id = NetworkEventMgr.StartConnect('127.0.0.1', " + std::to_string(server.port()) + ", onNet)");
    auto peer = server.Accept();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.IsConnected(1); }));
    ASSERT_EQ(EventCount(), 1);
    // Moving the pointer out makes wLua::L null while the state itself stays alive in kept, so the
    // events table can still be read afterwards.
    auto kept = std::move(wLua::L);
    peer->Write(Frame(1, Text("lost")));
    // The event has to be still in the queue when Update runs below, while wLua::L is null.
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.PendingPassiveCount() >= 1; }, 5000, false));
    mgr.Update();  // taken from the queue, not delivered
    wLua::L = std::move(kept);
    PumpFor(mgr, 30);
    // The discarded event does not come back once the state is restored; the count still includes
    // the connect event alone.
    EXPECT_EQ(EventCount(), 1);
}

TEST_F(NetworkLuaTest, ConnectFromACoroutineGetsItsCallbacks) {
    // The coroutine has finished by the time the connection is made, so the callback must not
    // depend on the coroutine still running.
    Run("co = coroutine.create(function() id = NetworkEventMgr.StartConnect('127.0.0.1', " +
        std::to_string(server.port()) + ", onNet) end) assert(coroutine.resume(co))");
    auto peer = server.Accept();
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(Eval("ev(1)"), "4 4 1 0 nil ");
}

TEST_F(NetworkLuaTest, EventsOfAReleasedStateNeverReachTheNextOne) {
    Run("id = NetworkEventMgr.StartConnect('127.0.0.1', " + std::to_string(server.port()) + ", onNet)");
    auto peer = server.Accept();
    // Leaves the connect event of the old state waiting in the queue while that state is replaced.
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.PendingPassiveCount() >= 1; }, 5000, false));
    // The game is released; a new state (perhaps at the same address) takes its first reference.
    wLua::L.reset();
    exp_clear_luastate();
    wLua::L = std::make_unique<LuaState>();
    // Run, Eval and the binding have to use the new state from here on; the old pointer is dead.
    L = wLua::L->L;
    exp_setup_luastate(L);
    NetworkEventMgrLua::Register(L);
    // This callback may get the same reference number as the old onNet. If the queued event for
    // connection 1 were delivered, it would land here and add "4:1 " to seen.
    Run("seen = '' NetworkEventMgr.StartConnect('no-such-host.invalid', 80, function(k, id) seen = seen .. k .. ':' .. id .. ' ' end)");
    ASSERT_TRUE(PumpUntil(mgr, [&] { return Eval("seen") != ""; }));
    PumpFor(mgr, 30);
    // mgr outlived the state, so its ids go on: the failed connection is number 2 and its kind 5
    // is the one event seen.
    EXPECT_EQ(Eval("seen"), "5:2 ");
}

TEST_F(NetworkLuaTest, DemoScriptTalksToTheDemoGameServer) {
    gameserver::GameServer game;
    ASSERT_TRUE(game.Start({}));
    const auto script = testing_support::SourceDir() / "content/demo/Lua/net_demo.lua";
    // luaL_loadfile compiles without running. The PCall then runs the chunk and leaves its one
    // result on the stack, which becomes the global NetDemo.
    ASSERT_EQ(luaL_loadfile(L, script.string().c_str()), 0) << lua_tostring(L, -1);
    ASSERT_TRUE(wLua::L->PCall(0, 1));
    lua_setglobal(L, "NetDemo");
    Run("NetDemo.Start('127.0.0.1', " + std::to_string(game.Port()) + ", function(ok, d) result = tostring(ok) .. ' ' .. d end)");
    // The script needs Tick called over and over to make progress, so the condition does it in
    // each round before looking at result.
    ASSERT_TRUE(PumpUntil(mgr, [&] {
        Run("NetDemo.Tick()");
        return Eval("result") != "nil";
    }));
    EXPECT_EQ(Eval("result"), "true session 1");
    EXPECT_EQ(game.Stats().logins.load(), 1u);
    // The demo closes its connection by itself, and the server notices.
    EXPECT_TRUE(PumpUntil(mgr, [&] { return game.ClientCount() == 0; }));
}
