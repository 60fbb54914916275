// TCP networking against a plain blocking socket client doing the same work, in the same run:
//   ReceiveIntoLua/*: frames with 64-byte bodies from one connection, each delivered to a Lua function
//     with the four callback arguments (frames_per_s).
//   Connect1000/*: 1000 connections to one local server; Time is until all are connected (ConnectOK
//     delivered, for the shell).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/log/log.h"
#include "network/gameserver/game_server.h"
#include "network/tcp/frame.h"
#include "network/tcp/network_event_mgr.h"
#include "network_bench_lua.h"

namespace {

// Measures frame delivery into Lua and mass connecting, each once through NetworkEventMgr and once
// through plain blocking sockets. For receiving, a FrameSender thread serves one client over
// loopback, and the frames end in the same Lua counter on both paths, so the difference lies in
// the networking. For connecting, both paths open 1000 connections to a GameServer. Time is set by
// hand, which leaves server setup and teardown out of the result.
constexpr int kBodySize = 64;
constexpr int kFrames = 400000;
constexpr int kConnections = 1000;

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

// Accepts one client and writes `frames` frames of 64-byte bodies to it as fast as it takes them.
class FrameSender {
public:
    // Listens before the thread starts, so a client may connect as soon as the constructor
    // returns. Binding port 0 lets the system pick a free port, which getsockname then reads back
    // for port().
    explicit FrameSender(int frames) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = Loopback(0);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) || ::listen(fd_, 4)) throw std::runtime_error("listen");
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, frames] { Run(frames); });
    }
    // The join waits for Run, which after sending everything stays until the client closes; the
    // client side must therefore be closed before the sender is destroyed.
    ~FrameSender() {
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    void Run(int frames) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        Network::Message::MessageStream batch;
        const std::vector<std::uint8_t> body(kBodySize, 0x42);
        const int perBatch = 4096;
        // The batch is built once and sent repeatedly, so framing costs nothing during the
        // transfer. Message ids cycle from 100 to 106.
        for (int i = 0; i < perBatch; ++i) Network::AppendFrame(batch, 100 + i % 7, body.data(), kBodySize);
        int sent = 0;
        while (sent < frames) {
            // The last batch is cut to fit: 400000 frames make 97 full batches of 4096 and one of
            // 2688, which is 2688 * 68 = 182784 bytes.
            const int n = std::min(perBatch, frames - sent);
            const std::size_t bytes = static_cast<std::size_t>(n) * (kBodySize + 4);
            std::size_t off = 0;
            while (off < bytes) {
                // send may take only part of the batch, so off tracks the progress. MSG_NOSIGNAL
                // turns a closed peer into an error return instead of a SIGPIPE that would end the
                // process.
                const ssize_t w = ::send(c, batch.data() + off, bytes - off, MSG_NOSIGNAL);
                if (w <= 0) {
                    ::close(c);
                    return;
                }
                off += static_cast<std::size_t>(w);
            }
            sent += n;
        }
        char tmp[16];
        while (::recv(c, tmp, sizeof tmp, 0) > 0) {
        }  // until the client closes
        ::close(c);
    }
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

void BM_ReceiveIntoLua_Shell(benchmark::State& state) {
    benchbits::LuaCounter lua;
    for (auto _ : state) {
        FrameSender sender(kFrames);
        NetworkEventMgr mgr;
        auto callback = lua.MakeCallback();
        mgr.Start();
        const auto start = std::chrono::steady_clock::now();
        const auto id = mgr.StartConnect("127.0.0.1", sender.port(), callback);
        // Received reads the Lua counter, so the loop ends when the script has seen the frames,
        // not when the bytes have arrived.
        while (lua.Received() < kFrames) {
            mgr.Update();
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
                state.SkipWithError("timed out");
                break;
            }
            std::this_thread::yield();
        }
        // The clock started before StartConnect, so connecting is part of the time, as in the
        // plain version.
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        state.counters["frames_per_s"] = lua.Received() / s;
        mgr.Disconnect(id);
        mgr.Stop();
        // Without this the next iteration would start with a full count and skip its loop.
        lua.Reset();
    }
}

void BM_ReceiveIntoLua_PlainSocket(benchmark::State& state) {
    benchbits::LuaCounter lua;
    for (auto _ : state) {
        FrameSender sender(kFrames);
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(sender.port());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            state.SkipWithError("connect");
            break;
        }
        std::vector<std::uint8_t> buf(1 << 20);
        std::size_t have = 0;
        while (lua.Received() < kFrames) {
            const ssize_t n = ::recv(fd, buf.data() + have, buf.size() - have, 0);
            if (n <= 0) break;
            have += static_cast<std::size_t>(n);
            std::size_t off = 0;
            // The first two bytes hold the frame length, low byte first and header included: 68
            // here, of which 64 are body. A frame that is not complete yet waits for the next
            // recv.
            while (have - off >= 4) {
                const std::size_t len = buf[off] | (buf[off + 1] << 8);
                if (have - off < len) break;
                // Type 8 is the kind the script counts; the id 1 is a filler that it ignores.
                lua.Deliver(8, 1, buf[off + 2] | (buf[off + 3] << 8), buf.data() + off + 4, len - 4);
                off += len;
            }
            // Moves the unfinished tail to the front. After a first recv of 150 bytes, two frames
            // use 136 and the remaining 14 are kept for the next recv to extend.
            std::memmove(buf.data(), buf.data() + off, have - off);
            have -= off;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        state.counters["frames_per_s"] = lua.Received() / s;
        ::close(fd);
        lua.Reset();
    }
}

void BM_Connect1000_Shell(benchmark::State& state) {
    gameserver::GameServer server;
    if (!server.Start({})) {
        state.SkipWithError("server");
        return;
    }
    for (auto _ : state) {
        NetworkEventMgr mgr;
        std::atomic<int> ok{0}, other{0};
        // Counts callbacks of type 4 as connected and those of other types apart. It holds plain
        // pointers to the two local counters, so it must not be invoked after they leave scope.
        struct Count : Network::NetworkCallback {
            std::atomic<int>* ok;
            std::atomic<int>* other;
            void Invoke(std::int32_t type, std::int64_t, std::int32_t, const Network::Bytes*) override {
                (type == 4 ? *ok : *other) += 1;
            }
        };
        auto cb = std::make_shared<Count>();
        cb->ok = &ok;
        cb->other = &other;
        mgr.Start();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kConnections; ++i) mgr.StartConnect("127.0.0.1", server.Port(), cb);
        // Both counters count towards the end, so a reported failure does not leave the loop
        // waiting for a success.
        while (ok + other < kConnections) {
            mgr.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        state.counters["connected"] = ok.load();
        state.counters["failed"] = other.load();
        // Stopped while the counters still exist; the wait below then lets the server drop its
        // clients, so iterations do not overlap.
        mgr.Stop();
        while (server.ClientCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_Connect1000_PlainSocket(benchmark::State& state) {
    gameserver::GameServer server;
    if (!server.Start({})) {
        state.SkipWithError("server");
        return;
    }
    for (auto _ : state) {
        std::vector<int> fds;
        int ok = 0;
        const auto start = std::chrono::steady_clock::now();
        // Connects one after another, each connect blocking until it succeeds or fails.
        for (int i = 0; i < kConnections; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = Loopback(server.Port());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) ++ok;
            // Failed sockets are kept too, so the loop after the timing closes every descriptor.
            fds.push_back(fd);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        state.counters["connected"] = ok;
        for (int fd : fds) ::close(fd);
        while (server.ClientCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

BENCHMARK(BM_ReceiveIntoLua_Shell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReceiveIntoLua_PlainSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Connect1000_Shell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Connect1000_PlainSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 1000 clients and their 1000 server ends need more descriptors than a default soft limit of 1024.
void RaiseDescriptorLimit() {
    // Raises only the soft limit, capped by the hard one: soft 1024 with hard 4096 gives 4096,
    // with a larger hard limit at most 8192. If the limit can't be read, it stays as it is.
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
    if (r.rlim_cur < 4096) {
        r.rlim_cur = r.rlim_max < 8192 ? r.rlim_max : 8192;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the benchmarks open their sockets.
    RaiseDescriptorLimit();
    engine::Log::SetConsoleMinimum(engine::LogType::Error);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
