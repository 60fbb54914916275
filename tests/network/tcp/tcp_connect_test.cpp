// TCPConnect and the network thread against real servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "network/tcp/frame.h"
#include "network/tcp/tcp_connect.h"
#include "network/tcp/tcp_connect_mgr.h"
#include "test_peer.h"

using namespace nettest;
using Network::TCPConnect;

namespace {

class TcpTest : public ::testing::Test {
protected:
    void SetUp() override { mgr.Start(); }

    // Connects to the server and pumps until ConnectOK.
    std::int64_t Connect(std::unique_ptr<Peer>& peer) {
        // The order matters: Accept takes the connection from the kernel, and only then does
        // pumping deliver ConnectOK. On return rec holds exactly that one event, so in the tests
        // events[1] is the first thing that happens after connecting.
        const auto id = mgr.StartConnect("127.0.0.1", server.port(), rec);
        peer = server.Accept();
        // EXPECT is used here because the ASSERT macros return without a value and do not compile
        // in a function that returns an id.
        EXPECT_TRUE(peer);
        EXPECT_TRUE(PumpUntil(mgr, [&] { return !rec->events.empty(); }));
        EXPECT_EQ(rec->Types(), std::vector<int>{kOK});
        EXPECT_TRUE(mgr.IsConnected(id));
        return id;
    }

    Server server;
    NetworkEventMgr mgr;
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
};

}  // namespace

TEST_F(TcpTest, IdsCountFromOneWhetherOrNotConnectsSucceed) {
    // The id is handed out by the call itself, before the outcome is known, so a host that cannot
    // be resolved uses up a number too.
    EXPECT_EQ(mgr.StartConnect("no-such-host.invalid", 1, rec), 1);
    EXPECT_EQ(mgr.StartConnect("127.0.0.1", server.port(), rec), 2);
    EXPECT_EQ(mgr.AssignUniqueConnectID(), 3);
}

TEST_F(TcpTest, SendsFramesWithLittleEndianHeader) {
    std::unique_ptr<Peer> peer;
    const auto id = Connect(peer);
    LogCapture log;
    // 258 is 0x0102 and goes out as 02 01. The length field counts the header as well: 4 + 3 = 7.
    mgr.SendMessage(id, 258, Bytes{0x61, 0x62, 0x63});
    EXPECT_EQ(peer->Read(7), (Bytes{0x07, 0x00, 0x02, 0x01, 0x61, 0x62, 0x63}));

    // 70000 is 0x11170. The low 16 bits, 0x1170, go out as 70 11.
    mgr.SendMessage(id, 70000, Bytes{});  // low 16 bits of the id, empty body
    EXPECT_EQ(peer->Read(4), (Bytes{0x04, 0x00, 0x70, 0x11}));

    // 65532 + 4 = 65536 no longer fits the 16-bit length field, while 65531 + 4 = 65535 is the
    // largest frame that does.
    mgr.SendMessage(id, 9, Bytes(65532, 0x5A));  // one byte too many: dropped
    mgr.SendMessage(id, 10, Bytes(65531, 0x5B));
    mgr.SendMessage(id, 11, Bytes{1});
    // The dropped message must leave no bytes behind, so the first frame read has to be that of
    // message 10, followed directly by the five bytes of message 11.
    const Bytes got = peer->Read(65535 + 5);
    ASSERT_EQ(got.size(), 65535u + 5u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), (Bytes{0xFF, 0xFF, 10, 0}));
    EXPECT_EQ(got[65534], 0x5B);
    EXPECT_EQ(Bytes(got.begin() + 65535, got.end()), (Bytes{5, 0, 11, 0, 1}));
    EXPECT_TRUE(PumpUntil(mgr, [&] { return log.Contains("TCPConnect AddSendData protoid:9 length:65536 >= 65536"); }));
    EXPECT_TRUE(mgr.IsConnected(id));
}

TEST_F(TcpTest, ReceivesWholeSplitAndEmptyFramesInOrder) {
    std::unique_ptr<Peer> peer;
    const auto id = Connect(peer);
    Bytes two = Frame(513, Text("abc"));
    const Bytes second = Frame(7, {});
    two.insert(two.end(), second.begin(), second.end());
    peer->Write(two);  // two frames in one write
    ASSERT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() >= 3; }));
    EXPECT_EQ(rec->events[1].type, kMsg);
    EXPECT_EQ(rec->events[1].id, id);
    EXPECT_EQ(rec->events[1].proto, 513);
    EXPECT_EQ(rec->events[1].body, Text("abc"));
    EXPECT_EQ(rec->events[2].proto, 7);
    // An empty body reaches the callback as an empty message, not as a null one, which the
    // recorder would store as nullopt.
    EXPECT_EQ(rec->events[2].body, Bytes{});

    // Byte by byte: many reads, one event, after the last byte.
    const Bytes slow = Frame(0xFFFF, Text("split over reads"));
    // The writer has its own thread so that Update keeps running between the bytes, and an event
    // raised too early would be seen.
    std::thread writer([&] { peer->WriteByteByByte(slow, 1); });
    PumpUntil(mgr, [&] { return rec->events.size() >= 4; });
    writer.join();
    PumpFor(mgr, 50);
    ASSERT_EQ(rec->events.size(), 4u);
    EXPECT_EQ(rec->events[3].proto, 0xFFFF);
    EXPECT_EQ(rec->events[3].body, Text("split over reads"));
}

TEST_F(TcpTest, PeerCloseGivesExactlyOneConnectionLost) {
    std::unique_ptr<Peer> peer;
    const auto id = Connect(peer);
    // Data written before the close is still delivered, so the message has to come before
    // ConnectionLost.
    peer->Write(Frame(1, Text("last words")));
    peer->Close();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() >= 3; }));
    PumpFor(mgr, 60);
    EXPECT_EQ(rec->Types(), (std::vector<int>{kOK, kMsg, kLost}));
    EXPECT_FALSE(mgr.IsConnected(id));
    mgr.SendMessage(id, 1, Bytes{1});  // an unknown id now: ignored
    PumpFor(mgr, 30);
    EXPECT_EQ(rec->events.size(), 3u);
}

TEST_F(TcpTest, PeerResetEndsTheConnection) {
    std::unique_ptr<Peer> peer;
    const auto id = Connect(peer);
    peer->Reset();
    // back() has an element to return, because Connect left ConnectOK in the list.
    ASSERT_TRUE(PumpUntil(mgr, [&] { return rec->events.back().type == kLost; }));
    PumpFor(mgr, 60);
    EXPECT_EQ(rec->events.back().type, kLost);
    EXPECT_LE(rec->events.size(), 3u);  // perhaps a ConnectionError first, never a stream of them
    EXPECT_FALSE(mgr.IsConnected(id));
}

TEST_F(TcpTest, DisconnectSendsQueuedFramesThenReportsSocketClosed) {
    std::unique_ptr<Peer> peer;
    const auto id = Connect(peer);
    constexpr int kFrames = 40;  // 2.6 MB: more than one send call
    for (int i = 0; i < kFrames; ++i) mgr.SendMessage(id, i, Bytes(65000, static_cast<std::uint8_t>(i)));
    // The request comes while frames may still be waiting. IsConnected turns false at once, yet
    // what was queued before it must still go out.
    mgr.Disconnect(id);
    mgr.SendMessage(id, 99, Bytes{1});  // after the request: dropped
    EXPECT_FALSE(mgr.IsConnected(id));

    // Asking for one byte more than the 40 frames hold makes Read go on until the client closes,
    // so a frame 99 that slipped through would show up in the size.
    const Bytes all = peer->Read(kFrames * 65004u + 1, 10000);
    ASSERT_EQ(all.size(), kFrames * 65004u);
    // Byte 2 of a frame is the low byte of its id. Frame i starts at i * 65004, so this checks the
    // order of all the frames.
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(all[i * 65004u + 2], i);
    EXPECT_TRUE(peer->WaitEof());
    ASSERT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() >= 2; }));
    PumpFor(mgr, 30);
    EXPECT_EQ(rec->Types(), (std::vector<int>{kOK, kClosed}));
    EXPECT_EQ(rec->events[1].id, id);
    // SocketClosed ends the closing state. The next test shows an id for which that event does not
    // come.
    EXPECT_FALSE(mgr.IsClosing(id));
}

TEST_F(TcpTest, EventsBetweenDisconnectAndCloseAreDropped) {
    std::unique_ptr<Peer> peer;
    const auto id = Connect(peer);
    peer->Write(Frame(1, Text("x")));
    peer->Close();
    // The connection is gone before the request arrives; the scripts see nothing more of it.
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.PendingPassiveCount() >= 2; }, 5000, false));
    // The message and the loss are both still queued, because the wait above ran without Update.
    // Disconnect marks the id as closing, and the pumping that follows then drops them.
    mgr.Disconnect(id);
    PumpFor(mgr, 80);
    EXPECT_EQ(rec->Types(), std::vector<int>{kOK});
    EXPECT_TRUE(mgr.IsClosing(id)) << "no SocketClosed ever comes for a connection already gone";
}

TEST_F(TcpTest, UnresolvableHostGivesOnlyConnectFail) {
    LogCapture log;
    const auto id = mgr.StartConnect("no-such-host.invalid", 80, rec);
    // A message for a connection that never opens brings no event of its own; ConnectFail stays
    // the only one.
    mgr.SendMessage(id, 1, Bytes{1});
    ASSERT_TRUE(PumpUntil(mgr, [&] { return !rec->events.empty(); }));
    PumpFor(mgr, 50);
    ASSERT_EQ(rec->Types(), std::vector<int>{kFail});
    EXPECT_EQ(rec->events[0].id, id);
    EXPECT_EQ(rec->events[0].body, std::nullopt);
    EXPECT_FALSE(mgr.IsConnected(id));
    EXPECT_TRUE(log.Contains("TCPConnect Open no-such-host.invalid:80"));

    // Disconnect of a failed id: no event now, and the id's events stay dropped.
    mgr.Disconnect(id);
    PumpFor(mgr, 40);
    EXPECT_EQ(rec->events.size(), 1u);
}

TEST_F(TcpTest, RefusedConnectGivesConnectFail) {
    int port;
    {
        // The server lives only in this block. Its destructor closes the listener, so the port was
        // valid a moment ago and now nobody listens on it.
        Server gone;
        port = gone.port();
    }
    mgr.StartConnect("127.0.0.1", port, rec);
    ASSERT_TRUE(PumpUntil(mgr, [&] { return !rec->events.empty(); }));
    EXPECT_EQ(rec->Types(), std::vector<int>{kFail});
}

TEST_F(TcpTest, ConnectTimesOutWhenTheServerNeverAnswers) {
    HangingServer full;
    // The timeout is set before StartConnect, so that it applies to this connect.
    mgr.SetConnectTimeOut(300);
    const auto start = std::chrono::steady_clock::now();
    mgr.StartConnect("127.0.0.1", full.port(), rec);
    ASSERT_TRUE(PumpUntil(mgr, [&] { return !rec->events.empty(); }, 5000));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(rec->Types(), std::vector<int>{kFail});
    // The lower bound tells a timeout from a connect that was refused at once, which would also
    // give ConnectFail.
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 3000);
}

TEST_F(TcpTest, MessageBeforeConnectedIsDropped) {
    mgr.Stop();  // both requests are then taken in one turn: the send meets the connect still under way
    const auto id = mgr.StartConnect("127.0.0.1", server.port(), rec);
    mgr.SendMessage(id, 5, Bytes{1, 2, 3});
    mgr.Start();
    auto peer = server.Accept();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return !rec->events.empty(); }));
    mgr.SendMessage(id, 6, Bytes{});
    // Had message 5 been kept, the first bytes here would be 7, 0, 5, 0.
    EXPECT_EQ(peer->Read(4), (Bytes{4, 0, 6, 0}));
}

TEST_F(TcpTest, BadLengthFieldReportsErrorAndCloses) {
    std::unique_ptr<Peer> peer;
    const auto id = Connect(peer);
    LogCapture log;
    Bytes bytes = Frame(3, Text("ok"));
    // The length field says 2, less than the header alone. The valid frame in front of it, sent in
    // the same write, must still be delivered before the error.
    const Bytes bad{2, 0, 1, 0, 9, 9, 9, 9};
    bytes.insert(bytes.end(), bad.begin(), bad.end());
    peer->Write(bytes);
    ASSERT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() >= 4; }));
    PumpFor(mgr, 60);
    EXPECT_EQ(rec->Types(), (std::vector<int>{kOK, kMsg, kError, kLost}));
    EXPECT_FALSE(mgr.IsConnected(id));
    EXPECT_TRUE(peer->WaitEof());
    EXPECT_TRUE(log.Contains("frame length field 2 below the header size 4"));
}

TEST_F(TcpTest, WithoutCallbackTheConnectedSetStillFollows) {
    // With no callback there are no recorded events to wait for, so the test can only follow
    // IsConnected while Update runs.
    const auto id = mgr.StartConnect("127.0.0.1", server.port(), nullptr);
    auto peer = server.Accept();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.IsConnected(id); }));
    peer->Close();
    EXPECT_TRUE(PumpUntil(mgr, [&] { return !mgr.IsConnected(id); }));
}

TEST_F(TcpTest, StopJoinsClosesSilentlyAndKeepsQueuedEvents) {
    std::unique_ptr<Peer> peer;
    const auto id = Connect(peer);
    mgr.Stop();
    EXPECT_FALSE(mgr.ConnectMgr().IsRunning());
    EXPECT_EQ(mgr.ConnectMgr().ConnectionCount(), 0u);
    EXPECT_TRUE(peer->WaitEof());
    // No Update has run since Stop, so the id left the connected set without any event being
    // delivered.
    EXPECT_FALSE(mgr.IsConnected(id)) << "closed by Stop";
    mgr.SendMessage(id, 1, Bytes{1});
    // The connect is only queued while the thread is stopped: Update brings nothing new and the
    // server gets no connection until Start.
    const auto id2 = mgr.StartConnect("127.0.0.1", server.port(), rec);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    mgr.Update();
    EXPECT_EQ(rec->events.size(), 1u) << "nothing crosses while stopped";
    EXPECT_EQ(server.Accept(100), nullptr);

    mgr.Start();  // the queued connect runs now
    auto peer2 = server.Accept();
    ASSERT_TRUE(peer2);
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.IsConnected(id2); }));
    mgr.Start();  // a second Start does nothing
    mgr.Stop();
    mgr.Stop();
    EXPECT_FALSE(mgr.IsConnected(id2));
}

TEST_F(TcpTest, ConnectOKQueuedAtStopIsDeliveredButNotConnected) {
    const auto id = mgr.StartConnect("127.0.0.1", server.port(), rec);
    auto peer = server.Accept();
    // Waiting without Update leaves ConnectOK in the queue, so that Stop runs between the connect
    // and its delivery.
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.PendingPassiveCount() >= 1; }, 5000, false));
    mgr.Stop();
    mgr.Update();
    EXPECT_EQ(rec->Types(), std::vector<int>{kOK}) << "queued events stay queued";
    EXPECT_FALSE(mgr.IsConnected(id)) << "the connection was closed by Stop";
}

TEST_F(TcpTest, CallbackFailureIsLoggedAndDeliveryGoesOn) {
    LogCapture log;
    // The recorder stores the event before it calls this hook, so ConnectOK is in the list
    // although the hook throws. Other types pass through without an exception.
    rec->onEvent = [](const Event& e) {
        if (e.type == kOK) throw std::runtime_error("script blew up");
    };
    std::unique_ptr<Peer> peer;
    mgr.StartConnect("127.0.0.1", server.port(), rec);
    peer = server.Accept();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return !rec->events.empty(); }));
    peer->Write(Frame(2, Text("still here")));
    ASSERT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() >= 2; }));
    EXPECT_TRUE(log.Contains("script blew up"));
}

// Frame extraction on a connection that has no socket.
TEST(TcpParse, ExtractsCompleteFramesAndKeepsTheRest) {
    NetworkEventMgr mgr;
    // mgr is never started here, so Parse runs on the test's own thread, on bytes pushed straight
    // into the receive buffer.
    auto conn = std::make_shared<TCPConnect>(mgr.ConnectMgr(), 42, "127.0.0.1", 1, nullptr);
    auto& in = conn->RecvBuffer();

    // The length field is already complete, but the 4-byte header is not, so Parse has to wait.
    in.push_bytes(Bytes{5, 0, 1});  // 3 bytes: untouched
    conn->Parse();
    EXPECT_EQ(in.size(), 3);
    EXPECT_TRUE(mgr.PopAllPassiveEvent().empty());

    in.push_bytes(Bytes{0, 0x41});                  // completes a 5-byte frame
    in.push_bytes(Frame(2, {}));                    // an empty body
    in.push_bytes(Bytes{10, 0, 3, 0, 1, 2});        // a partial frame
    conn->Parse();
    auto evs = mgr.PopAllPassiveEvent();
    ASSERT_EQ(evs.size(), 2u);
    auto* m0 = dynamic_cast<Network::NetworkEvent_ReceivedMessage*>(evs[0].get());
    auto* m1 = dynamic_cast<Network::NetworkEvent_ReceivedMessage*>(evs[1].get());
    ASSERT_TRUE(m0 && m1);
    EXPECT_EQ(m0->m_iProtoID, 1);
    EXPECT_EQ(m0->m_msg, Bytes{0x41});
    EXPECT_EQ(m0->ConnectID(), 42);
    EXPECT_EQ(m1->m_iProtoID, 2);
    EXPECT_TRUE(m1->m_msg.empty());
    // The last frame announces 10 bytes and only 6 are there. They move to the front with the
    // position at 0, so later bytes can simply be appended.
    EXPECT_EQ(in.getBytes(), (Bytes{10, 0, 3, 0, 1, 2}));
    EXPECT_EQ(in.pos(), 0);
}

TEST(TcpParse, ShortLengthFieldIsAProtocolError) {
    for (int length : {0, 1, 3}) {
        NetworkEventMgr mgr;
        auto conn = std::make_shared<TCPConnect>(mgr.ConnectMgr(), 7, "127.0.0.1", 1, nullptr);
        // No socket was opened, so the state is set by hand; the closed state checked at the end
        // is then a change made by Parse.
        conn->SetState(TCPConnect::ConnectState::connected);
        // Six bytes are more than a header, so it is the value of the length field that ends the
        // connection and not a lack of data.
        conn->RecvBuffer().push_bytes(Bytes{static_cast<std::uint8_t>(length), 0, 1, 0, 0, 0});
        conn->Parse();
        std::vector<int> types;
        for (auto& e : mgr.PopAllPassiveEvent()) types.push_back(e->EventType());
        EXPECT_EQ(types, (std::vector<int>{kError, kLost})) << length;
        EXPECT_EQ(conn->State(), TCPConnect::ConnectState::closed);
    }
}
