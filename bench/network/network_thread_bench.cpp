// The network thread's latency, idle cost and memory under a flood, each against a plain socket
// doing the same work in the same run:
//   RoundTrip/*: one 64-byte frame to the echo server and back; the shell's main thread runs Update
//     in a loop (no frame pacing), so the figure is the network thread's own delay.
//   RoundTripWhileConnectHangs/*: the same, while another connect to a server that never answers is
//     under way (ConnectTimeOut 10 s); worst_us is the slowest round trip.
//   Idle1000/*: 1 000 connected, silent connections for 3 s while the main thread runs 60 frames a
//     second; cpu_pct is the process's CPU time over wall time.
//   Flood/*: a server writes empty frames as fast as it can for 2 s while the main thread runs 60
//     frames a second and takes what arrived each frame; peak_rss_mb is the growth of the peak
//     resident size, frames_per_s what reached the main thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "network/gameserver/game_server.h"
#include "network/tcp/frame.h"
#include "network/tcp/network_event_mgr.h"

namespace {

using Clock = std::chrono::steady_clock;

// Gives the IPv4 loopback address with the port in network byte order. Port 0 lets the kernel pick
// a free port when the address is bound, and the listeners below read that port back with
// getsockname.
sockaddr_in Loop(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

// Sorts callbacks by their type number: 8 counts as a message, 4 as a connection, and anything
// else goes to other. The benchmarks wait on these counts, so a connect that fails still moves a
// counter and cannot leave the idle benchmark's wait short.
struct Counter : Network::NetworkCallback {
    std::atomic<long> messages{0}, connected{0}, other{0};
    void Invoke(std::int32_t type, std::int64_t, std::int32_t, const Network::Bytes*) override {
        if (type == 8) ++messages;
        else if (type == 4) ++connected;
        else ++other;
    }
};

// A listener whose accept queue is full: a connect to it hangs until its timeout.
struct Hanging {
    Hanging() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loop(0);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 0);
        // The bind asked for port 0, so the real port is known only after this call. The fillers
        // and the benchmark both need it.
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Nothing here calls accept. With a backlog of 0 Linux queues a single finished
        // connection, so four attempts are more than enough to fill it. They are non-blocking
        // because those that find no room would otherwise stall this constructor.
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in t = Loop(port);
            ::connect(c, reinterpret_cast<sockaddr*>(&t), sizeof t);
            // The fillers stay open until the destructor, since they are what keeps the queue
            // occupied.
            fillers.push_back(c);
        }
        // The handshakes finish in the background. Without this pause the benchmark's own connect
        // could reach the queue before the fillers do and succeed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Hanging() {
        for (int c : fillers) ::close(c);
        ::close(fd);
    }
    int fd = -1, port = 0;
    std::vector<int> fillers;
};

// User plus system time of the whole process, all threads included, so work on background threads
// counts as well as the main loop's. For example 1 s 250000 us of user time and 500000 us of
// system time give 1.75.
double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Reads the peak resident size from the VmHWM line. Dropping the six characters of the label
// leaves padding, a number and a unit; stol skips the padding and stops at the unit. Returns 0 if
// there is no such line.
long PeakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Writing 5 to clear_refs makes Linux lower the peak to the present resident size. Without it a
// higher peak left by an earlier benchmark in the same process would hide the growth of this one.
void ResetPeakRss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// Round trips through the shell: SendMessage, then Update until the echo has been delivered.
void ShellRoundTrips(benchmark::State& state, bool withHangingConnect) {
    gameserver::GameServer server;
    if (!server.Start({})) return state.SkipWithError("server");
    std::unique_ptr<Hanging> hanging;
    NetworkEventMgr mgr;
    auto cb = std::make_shared<Counter>();
    mgr.Start();
    if (withHangingConnect) {
        hanging = std::make_unique<Hanging>();
        // Set before the connect that is meant to hang. That connect is also started before the
        // one to the echo server, so it is already under way when the round trips begin.
        mgr.SetConnectTimeOut(10000);
        mgr.StartConnect("127.0.0.1", hanging->port, cb);
    }
    // The connection is completed here, outside the timed loop. IsConnected is polled together
    // with Update because the shell makes its progress visible through Update.
    const auto id = mgr.StartConnect("127.0.0.1", server.Port(), cb);
    while (!mgr.IsConnected(id)) mgr.Update();
    const Network::Bytes body(64, 0x42);
    double worst = 0;
    for (auto _ : state) {
        // The count is taken before sending, so the echo is recognised as a change from it. Only
        // one frame is in flight at a time, hence one change means one round trip.
        const long before = cb->messages.load();
        const auto start = Clock::now();
        mgr.SendMessage(id, 7, body);
        while (cb->messages.load() == before) mgr.Update();
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        worst = std::max(worst, s);
        state.SetIterationTime(s);
    }
    state.counters["worst_us"] = worst * 1e6;
    // Counts callbacks that were neither messages nor connections, so it stays 0 while the hanging
    // attempt has not reported a failure.
    if (withHangingConnect) state.counters["hanging_failed_yet"] = static_cast<double>(cb->other.load());
    mgr.Stop();
}

void PlainRoundTrips(benchmark::State& state) {
    gameserver::GameServer server;
    if (!server.Start({})) return state.SkipWithError("server");
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loop(server.Port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return state.SkipWithError("connect");
    Network::Message::MessageStream frame;
    const Network::Bytes body(64, 0x42);
    // The frame is built once, before timing. It is 68 bytes long: 4 bytes of header and 64 of
    // body.
    Network::AppendFrame(frame, 7, body.data(), 64);
    std::vector<std::uint8_t> in(68);
    double worst = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ::send(fd, frame.data(), 68, MSG_NOSIGNAL);
        std::size_t got = 0;
        // TCP may hand over the echo in pieces, so reading goes on until all 68 bytes are in. Each
        // call asks only for the rest: after 40 bytes, for 28 more at offset 40.
        while (got < 68) {
            const ssize_t n = ::recv(fd, in.data() + got, 68 - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        worst = std::max(worst, s);
        state.SetIterationTime(s);
    }
    state.counters["worst_us"] = worst * 1e6;
    ::close(fd);
}

void BM_RoundTrip_Shell(benchmark::State& state) { ShellRoundTrips(state, false); }
void BM_RoundTrip_PlainSocket(benchmark::State& state) { PlainRoundTrips(state); }
void BM_RoundTripWhileConnectHangs_Shell(benchmark::State& state) { ShellRoundTrips(state, true); }
// No hanging connect is made on this side. It is the plain round trip again, run with the
// iteration count of its shell counterpart.
void BM_RoundTripWhileConnectHangs_PlainSocket(benchmark::State& state) { PlainRoundTrips(state); }

constexpr int kIdle = 1000;
// One frame at 60 per second, 1/60 s rounded to whole microseconds. The loops sleep this long
// after their work, so a frame lasts slightly longer than that.
constexpr auto kFrame = std::chrono::microseconds(16667);

void BM_Idle1000_Shell(benchmark::State& state) {
    gameserver::GameServer server;
    if (!server.Start({})) return state.SkipWithError("server");
    for (auto _ : state) {
        NetworkEventMgr mgr;
        auto cb = std::make_shared<Counter>();
        mgr.Start();
        for (int i = 0; i < kIdle; ++i) mgr.StartConnect("127.0.0.1", server.Port(), cb);
        // Every attempt ends in connected or in other, so a refused connection ends the wait too.
        // The connected counter reported below shows how many really succeeded.
        while (cb->connected + cb->other < kIdle) {
            mgr.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server has taken them all
        // Taken after the connections are up and settled, so the cost of connecting 1000 times
        // stays out of the idle figure.
        const double cpu0 = CpuSeconds();
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(3)) {
            mgr.Update();
            std::this_thread::sleep_for(kFrame);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        // CPU seconds over wall seconds: 0.03 s used in 3 s is 1 %. It sums all threads, so it is
        // not capped at 100.
        state.counters["cpu_pct"] = (CpuSeconds() - cpu0) / wall * 100;
        state.counters["connected"] = static_cast<double>(cb->connected.load());
        // Stopped before waiting for the server to drop its clients, so that no connection of this
        // run is left when the next one starts.
        mgr.Stop();
        while (server.ClientCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The same connections held by a plain thread blocked in poll on all of them.
void BM_Idle1000_PlainSocket(benchmark::State& state) {
    gameserver::GameServer server;
    if (!server.Start({})) return state.SkipWithError("server");
    for (auto _ : state) {
        std::vector<pollfd> fds;
        for (int i = 0; i < kIdle; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = Loop(server.Port());
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fds.push_back({fd, POLLIN, 0});
        }
        // The poller waits without a timeout, so it needs something to wake it. The pipe's read
        // end goes in last, which lets the thread find it as fds.back().
        int stopPipe[2];
        if (::pipe(stopPipe) != 0) return state.SkipWithError("pipe");
        fds.push_back({stopPipe[0], POLLIN, 0});
        // The thread works on fds by reference, so the vector must not change until the join. It
        // leaves when the pipe has an event or poll fails.
        std::thread poller([&] {
            while (::poll(fds.data(), fds.size(), -1) >= 0 && fds.back().revents == 0) {
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double cpu0 = CpuSeconds();
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(3)) std::this_thread::sleep_for(kFrame);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["cpu_pct"] = (CpuSeconds() - cpu0) / wall * 100;
        // One byte makes the pipe readable and ends the poll. The join comes before the closes
        // because the thread still uses those descriptors.
        [[maybe_unused]] const ssize_t w = ::write(stopPipe[1], "x", 1);
        poller.join();
        // This also closes the pipe's read end, the last entry; only the write end is left to
        // close separately.
        for (auto& p : fds) ::close(p.fd);
        ::close(stopPipe[1]);
        while (server.ClientCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Writes empty frames as fast as the client takes them until told to stop.
class Flooder {
public:
    // The socket is already listening before the thread starts, so a client may connect as soon as
    // the constructor returns. The thread serves one client.
    Flooder() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loop(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::vector<std::uint8_t> chunk;
            // 16384 frames of 4 bytes make a 64 KiB chunk. Each frame is only a header: length 4
            // with the low byte first, counting the header itself, then 9.
            for (int i = 0; i < 16384; ++i) chunk.insert(chunk.end(), {4, 0, 9, 0});
            while (!stop_.load()) {
                pollfd p{c, POLLOUT, 0};
                // The 50 ms limit lets the thread look at stop_ again even when the client has
                // stopped reading and the socket never becomes writable.
                if (::poll(&p, 1, 50) <= 0) continue;
                // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would
                // end the process. EAGAIN only means the buffer has filled up again, so it is
                // retried; other errors end the flood.
                const ssize_t w = ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (w < 0 && errno != EAGAIN) break;
            }
            ::close(c);
        });
    }
    // The thread checks stop_ only after accept has returned, so the join relies on a client
    // having connected. The listener is closed last because the thread uses it.
    ~Flooder() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_Flood_Shell(benchmark::State& state) {
    for (auto _ : state) {
        Flooder flood;
        NetworkEventMgr mgr;
        auto cb = std::make_shared<Counter>();
        mgr.Start();
        // Reset after the manager has started, so the baseline already holds what starting it took
        // and the figure is the flood's own growth.
        ResetPeakRss();
        const long rss0 = PeakRssKb();
        const auto id = mgr.StartConnect("127.0.0.1", flood.port(), cb);
        std::size_t mostQueued = 0;
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(2)) {
            // Read before Update empties the queue, so it sees what piled up during the previous
            // frame's sleep.
            mostQueued = std::max(mostQueued, mgr.PendingPassiveCount());
            mgr.Update();
            std::this_thread::sleep_for(kFrame);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["peak_rss_mb"] = (PeakRssKb() - rss0) / 1024.0;
        state.counters["most_queued"] = static_cast<double>(mostQueued);
        state.counters["frames_per_s"] = cb->messages.load() / wall;
        mgr.Disconnect(id);
        mgr.Stop();
    }
}

// A plain socket read once per frame on the main thread (one read of up to 1 MiB), cut into frames
// and counted.
void BM_Flood_PlainSocket(benchmark::State& state) {
    for (auto _ : state) {
        Flooder flood;
        ResetPeakRss();
        const long rss0 = PeakRssKb();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loop(flood.port());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return state.SkipWithError("connect");
        // Allocated and zeroed after the baseline was read, so this 1 MiB is part of the reported
        // growth.
        std::vector<std::uint8_t> buf(1 << 20);
        std::size_t have = 0;
        long frames = 0;
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(2)) {
            {
                // New bytes go behind the partial frame left from the last read. MSG_DONTWAIT
                // keeps an empty socket from holding up the frame.
                const ssize_t n = ::recv(fd, buf.data() + have, buf.size() - have, MSG_DONTWAIT);
                if (n > 0) have += static_cast<std::size_t>(n);
                std::size_t off = 0;
                while (have - off >= 4) {
                    // The length is little-endian and includes the header: bytes 4, 0 give 4. A
                    // length under 4 must stop the loop, as 0 would never advance off; a frame not
                    // yet complete waits for the next read.
                    const std::size_t len = buf[off] | (buf[off + 1] << 8);
                    if (len < 4 || have - off < len) break;
                    ++frames;
                    off += len;
                }
                // Moves the unfinished tail to the front. With 10 bytes held and 8 consumed, 2
                // move and have becomes 2. The ranges can overlap, hence memmove.
                std::memmove(buf.data(), buf.data() + off, have - off);
                have -= off;
            }
            std::this_thread::sleep_for(kFrame);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["peak_rss_mb"] = (PeakRssKb() - rss0) / 1024.0;
        state.counters["frames_per_s"] = frames / wall;
        ::close(fd);
    }
}

// With manual time the library reports what SetIterationTime was given, so set-up and teardown
// inside an iteration are not counted.
BENCHMARK(BM_RoundTrip_Shell)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_RoundTrip_PlainSocket)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);
BENCHMARK(BM_RoundTripWhileConnectHangs_Shell)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_RoundTripWhileConnectHangs_PlainSocket)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
// One iteration already lasts seconds by itself, and the counters are overwritten per iteration,
// so a single one is run.
BENCHMARK(BM_Idle1000_Shell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Idle1000_PlainSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Flood_Shell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Flood_PlainSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
