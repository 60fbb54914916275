// The network thread against servers that flood, hang, send urgent data, or go quiet.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include <sys/socket.h>

#include "network/tcp/tcp_connect_mgr.h"
#include "network/tcp/wakeup.h"
#include "test_peer.h"

using namespace nettest;
using Network::ReceiveBacklog;

namespace {

// Counts frames and checks that their sequence numbers (the first 4 body bytes) follow each other.
class SequenceChecker : public Network::NetworkCallback {
public:
    // memcpy reads four bytes whatever the length of the body, so the frames sent to this callback
    // must carry at least four; the flood test sends 60.
    void Invoke(std::int32_t type, std::int64_t, std::int32_t, const Network::Bytes* msg) override {
        if (type == kLost) lost = true;
        if (type != kMsg || !msg) return;
        std::uint32_t seq = 0;
        std::memcpy(&seq, msg->data(), sizeof seq);
        // The number of frames seen so far is also the next sequence number expected, so a lost,
        // repeated or swapped frame sets the flag, and nothing clears it again.
        if (seq != frames) outOfOrder = true;
        ++frames;
    }
    std::uint32_t frames = 0;
    bool outOfOrder = false;
    bool lost = false;
};

class HostileTest : public ::testing::Test {
protected:
    void SetUp() override { mgr.Start(); }
    Server server;
    NetworkEventMgr mgr;
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
};

}  // namespace

TEST_F(HostileTest, FloodIsBoundedBySlowingTheServerAndKeepsOrder) {
    auto checker = std::make_shared<SequenceChecker>();
    const auto id = mgr.StartConnect("127.0.0.1", server.port(), checker);
    auto peer = server.Accept();
    ASSERT_TRUE(peer);
    // With the 4-byte header a frame takes 64 bytes, so a chunk of 1024 frames is 65536 bytes and
    // kTotal is 1024 chunks.
    constexpr std::size_t kBody = 60;
    constexpr std::size_t kTotal = 64u << 20;  // far more than the kernel buffers hold
    std::atomic<std::size_t> sent{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    // Write blocks once the kernel buffers are full, so it needs a thread of its own while the
    // main thread stalls and later pumps.
    std::thread writer([&] {
        Bytes chunk;
        std::uint32_t seq = 0;
        // The stop flag is read only between chunks. A chunk under way is finished, so sent counts
        // whole frames and can be compared with the frames received.
        while (!stop.load() && sent.load() < kTotal) {
            chunk.clear();
            for (int i = 0; i < 1024; ++i, ++seq) {
                Bytes body(kBody, 0x33);
                std::memcpy(body.data(), &seq, sizeof seq);
                const Bytes f = Frame(100, body);
                chunk.insert(chunk.end(), f.begin(), f.end());
            }
            peer->Write(chunk);
            sent += chunk.size();
        }
        done = true;
    });
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.IsConnected(id); }));
    // The main thread stalls: the network thread must stop reading instead of queueing without end.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Update did not run during the sleep, so nothing was taken from the queue. The limit is the
    // number of events that fit under kHighMark at kEventCost each, plus two.
    const std::size_t pending = mgr.PendingPassiveCount();
    EXPECT_LE(pending, static_cast<std::size_t>(ReceiveBacklog::kHighMark / ReceiveBacklog::kEventCost + 2));
    EXPECT_GT(pending, 0u);
    EXPECT_LT(sent.load(), kTotal) << "the server was never slowed down";

    stop = true;
    // The writer may still be blocked in Write, and only pumping makes room for it again. Joining
    // before done is set could wait for ever.
    ASSERT_TRUE(PumpUntil(mgr, [&] { return done.load(); }, 30000));
    writer.join();
    // Closing after the join puts the end of the stream behind the last frame, so once lost is set
    // the frame count is final.
    peer->Close();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return checker->lost; }, 30000));
    EXPECT_FALSE(checker->outOfOrder);
    EXPECT_EQ(static_cast<std::size_t>(checker->frames) * (kBody + 4), sent.load());
}

TEST_F(HostileTest, UrgentDataIsDroppedAndTheStreamGoesOn) {
    LogCapture log;
    const auto id = mgr.StartConnect("127.0.0.1", server.port(), rec);
    auto peer = server.Accept();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.IsConnected(id); }));
    peer->Write(Frame(1, Text("before")));
    peer->WriteUrgent('!');
    peer->Write(Frame(2, Text("after")));
    // ConnectOK and the two messages make three events. Closing only after them leaves
    // ConnectionLost as the fourth.
    ASSERT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() >= 3; }));
    peer->Close();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() >= 4; }));
    PumpFor(mgr, 30);
    EXPECT_EQ(rec->Types(), (std::vector<int>{kOK, kMsg, kMsg, kLost}));
    EXPECT_EQ(rec->events[1].body, Text("before"));
    EXPECT_EQ(rec->events[2].body, Text("after"));
    EXPECT_FALSE(mgr.IsConnected(id));
    EXPECT_TRUE(log.Contains("dropped urgent (out-of-band) data"));
}

TEST_F(HostileTest, AHangingConnectDoesNotHoldUpOtherConnections) {
    HangingServer hanging;
    // The timeout has to outlast the five round trips below, or slowRec would already hold its
    // ConnectFail when it is checked for being empty.
    mgr.SetConnectTimeOut(1500);
    auto slowRec = std::make_shared<Recorder>();
    mgr.StartConnect("127.0.0.1", hanging.port(), slowRec);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the hanging connect is under way
    const auto id = mgr.StartConnect("127.0.0.1", server.port(), rec);
    auto peer = server.Accept();
    ASSERT_TRUE(peer);
    for (int i = 0; i < 5; ++i) {  // a few round trips, all while the other connect still hangs
        ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.IsConnected(id); }));
        mgr.SendMessage(id, 7, Bytes{static_cast<std::uint8_t>(i)});
        ASSERT_EQ(peer->Read(5), (Bytes{5, 0, 7, 0, static_cast<std::uint8_t>(i)}));
        peer->Write(Frame(8, Bytes{static_cast<std::uint8_t>(i)}));
        // In round i the recorder holds ConnectOK and i + 1 replies, which makes i + 2 events.
        ASSERT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() >= static_cast<std::size_t>(i) + 2; }));
    }
    EXPECT_TRUE(slowRec->events.empty()) << "the hanging connect has not ended yet";
    ASSERT_TRUE(PumpUntil(mgr, [&] { return !slowRec->events.empty(); }, 6000));
    EXPECT_EQ(slowRec->Types(), std::vector<int>{kFail});
}

TEST_F(HostileTest, ShortConnectTimeoutsStillReachAServerThatAccepts) {
    for (const int timeout : {0, 1}) {
        SCOPED_TRACE(timeout);
        // Each round has its own recorder. The peer of the first round closes at the end of the
        // loop body, and its loss must not show up among the events of the second.
        auto r = std::make_shared<Recorder>();
        mgr.SetConnectTimeOut(timeout);
        const auto id = mgr.StartConnect("127.0.0.1", server.port(), r);
        // ConnectOK can arrive before Accept is called, because the kernel completes the handshake
        // for a listening socket by itself.
        ASSERT_TRUE(PumpUntil(mgr, [&] { return !r->events.empty(); }));
        EXPECT_EQ(r->Types(), std::vector<int>{kOK});
        EXPECT_TRUE(mgr.IsConnected(id));
        auto peer = server.Accept();
        EXPECT_TRUE(peer);
    }
}

TEST_F(HostileTest, IdleThreadSleepsUntilThereIsSomethingToDo) {
    const auto id = mgr.StartConnect("127.0.0.1", server.port(), rec);
    auto peer = server.Accept();
    ASSERT_TRUE(PumpUntil(mgr, [&] { return mgr.IsConnected(id); }));
    // Turns is compared as a difference, since connecting has already used some. A thread that
    // polled every few milliseconds would add dozens of turns during the sleep.
    const std::uint64_t before = mgr.ConnectMgr().Turns();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(mgr.ConnectMgr().Turns() - before, 2u) << "the thread woke with nothing to do";

    mgr.SendMessage(id, 3, Bytes{9});  // a request wakes it
    EXPECT_EQ(peer->Read(5), (Bytes{5, 0, 3, 0, 9}));
    peer->Write(Frame(4, {}));
    EXPECT_TRUE(PumpUntil(mgr, [&] { return rec->events.size() >= 2; }));
}
