// The demo game server, driven by the shell's own client.
#include <gtest/gtest.h>

#include "network/gameserver/game_server.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "test_peer.h"

using namespace nettest;
using gameserver::GameServer;

namespace {

// Drives the demo GameServer through NetworkEventMgr, the client side of the same protocol, and
// through a raw socket where the client must misbehave. Replies come back as events in a Recorder,
// which the tests read after pumping the client until something has arrived; Str turns an optional
// body into text so that a missing body differs from an empty one. Events stay in the Recorder, so
// index 0 is the connect event and replies start at 1. Further tests cover start errors, IPv6 and
// running out of descriptors.
std::string Str(const std::optional<Bytes>& b) { return b ? std::string(b->begin(), b->end()) : "<nil>"; }

// Holds a started server and a client already connected to it. The server takes a port that is
// free and reports it through Port(), so tests do not collide.
class GameServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start({}, &error)) << error;
        ASSERT_GT(server.Port(), 0);
        mgr.Start();
        id = mgr.StartConnect("127.0.0.1", server.Port(), rec);
        ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.IsConnected(id); }));
    }
    // Sends one frame and waits for the next event.
    Event Roundtrip(int proto, const Bytes& body) {
        // The count is taken before sending, so the reply is the event at that index. If nothing
        // arrives, an empty Event is returned instead of reading past the end.
        const std::size_t before = rec->events.size();
        mgr.SendMessage(id, proto, body);
        EXPECT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() > before; }));
        return rec->events.size() > before ? rec->events[before] : Event{};
    }

    GameServer server;
    NetworkEventMgr mgr;
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
    std::int64_t id = 0;
};

}  // namespace

TEST_F(GameServerTest, EchoesFramesAndAnswersLogins) {
    Event e = Roundtrip(513, Text("abc"));
    EXPECT_EQ(e.type, 8);
    EXPECT_EQ(e.proto, 513);
    EXPECT_EQ(Str(e.body), "abc");
    EXPECT_EQ(Str(Roundtrip(7, {}).body), "");
    // 65531 body bytes plus the 4-byte header make 65535, the largest length a 16-bit field can
    // hold.
    EXPECT_EQ(Roundtrip(9, Bytes(65531, 1)).body->size(), 65531u);

    e = Roundtrip(gameserver::kLoginRequest, Text("小明"));
    EXPECT_EQ(e.proto, gameserver::kLoginReply);
    // The number in the reply rises with each accepted login, so the next name gets 2.
    EXPECT_EQ(Str(e.body), "OK 1 小明");
    EXPECT_EQ(Str(Roundtrip(gameserver::kLoginRequest, Text("bob")).body), "OK 2 bob");
    EXPECT_EQ(server.Stats().logins.load(), 2u);
}

TEST_F(GameServerTest, RejectsBadNames) {
    // The cases sit right at the limits: 33 bytes is one over the 32 allowed, and E5 B0 is the
    // start of a three-byte UTF-8 character whose last byte is missing.
    const std::pair<Bytes, std::string> cases[] = {
        {{}, "ERR empty name"},
        {Bytes(33, 'a'), "ERR name longer than 32 bytes"},
        {Text("a\nb"), "ERR control character in name"},
        {Bytes{0xE5, 0xB0}, "ERR name is not UTF-8"},
    };
    for (auto& [name, reply] : cases) EXPECT_EQ(Str(Roundtrip(gameserver::kLoginRequest, name).body), reply);
    EXPECT_EQ(Str(Roundtrip(gameserver::kLoginRequest, Text("ok")).body), "OK 1 ok") << "rejections use no session";
}

TEST_F(GameServerTest, CloseRequestAndServerStopEndConnections) {
    // The three frames are sent without waiting in between. The first must still be echoed, the
    // second closes the connection, and the third must get no reply.
    mgr.SendMessage(id, 5, Text("before"));
    mgr.SendMessage(id, gameserver::kCloseRequest, {});
    mgr.SendMessage(id, 6, Text("ignored"));
    ASSERT_TRUE(PumpUntil(mgr, [&] { return !mgr.IsConnected(id); }));
    // The last frame may reach the server after it closed: its reset then comes as an error first.
    auto types = rec->Types();
    // With the extra error the list is 4, 8, 7, 6; removing index 2 makes it match the usual one.
    if (types.size() == 4 && types[2] == 7) types.erase(types.begin() + 2);
    EXPECT_EQ(types, (std::vector<int>{4, 8, 6}));
    EXPECT_EQ(Str(rec->events[1].body), "before");

    const auto id2 = mgr.StartConnect("127.0.0.1", server.Port(), rec);
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.IsConnected(id2); }));
    // Waits until the server has dropped the first client and counted the second, so that Stop
    // really has a connection to end.
    EXPECT_TRUE(PumpUntil(mgr, [&] { return server.ClientCount() == 1; }));
    server.Stop();
    EXPECT_TRUE(PumpUntil(mgr, [&] { return !mgr.IsConnected(id2); }));
    EXPECT_EQ(rec->events.back().type, 6);
}

TEST(GameServer, BadFrameClosesOnlyThatClient) {
    GameServer server;
    ASSERT_TRUE(server.Start({}));
    // A raw client that sends a bad header.
    NetworkEventMgr mgr;
    auto rec = std::make_shared<Recorder>();
    mgr.Start();
    const auto good = mgr.StartConnect("127.0.0.1", server.Port(), rec);
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.IsConnected(good); }));

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(server.Port()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    Peer raw(fd);
    // A length of 1 is shorter than the header itself, so the server cannot find the next frame
    // and closes this connection.
    raw.Write(Bytes{1, 0, 0, 0});
    EXPECT_TRUE(raw.WaitEof());

    mgr.SendMessage(good, 3, Text("still served"));
    ASSERT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() >= 2; }));
    EXPECT_EQ(Str(rec->events[1].body), "still served");
}

TEST(GameServer, ReportsAddressErrors) {
    GameServer a, b;
    ASSERT_TRUE(a.Start({}));
    std::string error;
    gameserver::GameServerOptions same;
    // The port is already held by a, so the second server fails at bind, and the error text names
    // that step.
    same.port = a.Port();
    EXPECT_FALSE(b.Start(same, &error));
    EXPECT_NE(error.find("bind"), std::string::npos) << error;
    gameserver::GameServerOptions bad;
    // Beyond 65535, the highest port; cut to 16 bits it would silently turn into port 4464.
    bad.port = 70000;
    EXPECT_FALSE(b.Start(bad, &error));
    // Neither failed start leaves the server marked as running.
    EXPECT_FALSE(b.Running());
}

TEST(GameServer, ServesIpv6ClientsToo) {
    GameServer server;
    gameserver::GameServerOptions v6;
    v6.host = "::1";
    // A machine without ::1 cannot run this test, so a failed start skips it.
    if (!server.Start(v6)) GTEST_SKIP() << "no IPv6 loopback here";
    NetworkEventMgr mgr;
    auto rec = std::make_shared<Recorder>();
    mgr.Start();
    const auto id = mgr.StartConnect("::1", server.Port(), rec);
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.IsConnected(id); }));
    mgr.SendMessage(id, 42, Text("v6"));
    ASSERT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() >= 2; }));
    EXPECT_EQ(Str(rec->events[1].body), "v6");
}

TEST(GameServer, BacksOffWhenOutOfDescriptors) {
    LogCapture log;
    GameServer server;
    ASSERT_TRUE(server.Start({}));
    // Opened before the descriptors run out, because connecting later needs a socket that already
    // exists.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(server.Port()));
    // Use up every descriptor the process may open, so the server's accept fails.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Lowers the soft limit alone, which keeps the filling loop short and lets the saved value be
    // restored without extra rights.
    if (low.rlim_cur > 512) low.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    // dup returns -1 once the limit is reached, which ends the loop with no descriptor left for
    // accept.
    for (int fd; (fd = ::dup(client)) >= 0;) fillers.push_back(fd);
    // The kernel completes the handshake for a listening socket by itself, so this succeeds
    // although the server cannot accept yet.
    const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);  // waits in the accept queue
    // With a pause of 100 ms between tries, 350 ms leaves room for about four failures; a loop
    // without a pause would go far past the limit of 10 checked below.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    const auto failures = server.Stats().acceptFailures.load();
    // Descriptors and limit are restored before the results are checked, so a failed check does
    // not leave later tests without descriptors.
    for (int fd : fillers) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    ASSERT_EQ(connected, 0);
    EXPECT_GE(failures, 1u);
    EXPECT_LE(failures, 10u) << "accept retried without a pause";
    EXPECT_TRUE(log.Contains("gameserver: accept: Too many open files; new connections wait 100 ms"));
    // The server may still be in its pause when descriptors come free, so it gets up to 5 s to
    // take the waiting client.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.Stats().accepted.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(server.Stats().accepted.load(), 1u) << "the waiting client is taken once descriptors are free";
    ::close(client);
}
