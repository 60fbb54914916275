/*
 * Runs a TCP server on one thread of its own: a poll loop accepts clients, cuts their bytes into
 * frames, answers logins, sends other frames back unchanged and closes a client on request. Start
 * opens the sockets on the caller's thread and then launches Run. Stop sets a flag, wakes the loop
 * through an eventfd and joins the thread before it closes any descriptor. The client map belongs
 * to the loop while that runs and to Stop after the join, which is why it has no lock.
 */
#include "network/gameserver/game_server.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/log/log.h"
#include "network/tcp/frame.h"
#include "network/tcp/message_stream.h"
#include "util/text/utf.h"

namespace gameserver {

using Network::Message::MessageStream;

namespace {

// Above this many unsent bytes a client is not read from until it catches up.
constexpr std::int32_t kMaxPendingOut = 4 << 20;
// When accept fails for want of resources (descriptors, memory) the listener stays readable: it is
// left out of the poll this long instead of being retried at once.
constexpr int kAcceptBackoffMs = 100;

bool OutOfResources(int err) { return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM; }

}  // namespace

struct GameServer::Impl {
    struct Client {
        int fd = -1;
        MessageStream in;
        MessageStream out;
        // Set by a close request: the client is no longer polled for input and its later frames go
        // unanswered, but replies already queued are still sent before the close.
        bool closeAfterFlush = false;
    };
    int listenFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stop{false};
    bool verbose = false;
    // Counts accepted logins, not connections, so a client that logs in twice uses two numbers.
    std::uint64_t nextSession = 0;
    // Client ids are not reused, unlike descriptors, so an id gathered before a poll cannot come
    // to mean a newer client.
    std::uint64_t nextClient = 0;
    std::map<std::uint64_t, Client> clients;
};

GameServer::GameServer() : m_impl(std::make_unique<Impl>()) {}

// Destroying a std::thread that is still joinable would terminate the process, so the loop is
// joined first.
GameServer::~GameServer() { Stop(); }

// Only builds the text; the caller decides whether the session number is used up.
// LoginReply("Ann", 7) gives "OK 7 Ann".
std::string GameServer::LoginReply(const std::string& name, std::uint64_t session) {
    if (name.empty()) return "ERR empty name";
    // The limit is in bytes: eleven characters of three bytes each are 33 bytes and are refused.
    if (name.size() > kMaxNameBytes) return "ERR name longer than 32 bytes";
    // The bytes are taken as unsigned, since with a signed char the bytes of multi-byte UTF-8
    // characters would be negative and count as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return "ERR control character in name";
    if (!util::text::IsValidUtf8(name)) return "ERR name is not UTF-8";
    return "OK " + std::to_string(session) + " " + name;
}

bool GameServer::Start(const GameServerOptions& options, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        if (m_impl->listenFd >= 0) ::close(m_impl->listenFd);
        if (m_impl->wakeFd >= 0) ::close(m_impl->wakeFd);
        m_impl->listenFd = m_impl->wakeFd = -1;
        return false;
    };
    if (Running()) return fail("already running");
    if (options.port < 0 || options.port > 65535) return fail("port " + std::to_string(options.port) + " out of range");
    addrinfo hints{};
    // The host may resolve to IPv4 or IPv6; only the first address returned is tried.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* res = nullptr;
    const std::string port = std::to_string(options.port);
    const int rc = ::getaddrinfo(options.host.c_str(), port.c_str(), &hints, &res);
    if (rc != 0 || !res) return fail("cannot resolve \"" + options.host + "\": " + ::gai_strerror(rc));
    // Non-blocking, so that the accept loop in Run ends with an error once no connection is
    // waiting, instead of hanging the thread.
    m_impl->listenFd = ::socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_impl->listenFd < 0) {
        ::freeaddrinfo(res);
        return fail(std::string("socket: ") + std::strerror(errno));
    }
    // Lets a restarted server bind its port while connections of the previous one are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(m_impl->listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool bound = ::bind(m_impl->listenFd, res->ai_addr, res->ai_addrlen) == 0;
    ::freeaddrinfo(res);
    if (!bound) return fail("bind " + options.host + ":" + port + ": " + std::strerror(errno));
    if (::listen(m_impl->listenFd, options.backlog) != 0) return fail(std::string("listen: ") + std::strerror(errno));
    // Port 0 is allowed and lets the system choose, so the real port is read back from the bound
    // socket.
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    ::getsockname(m_impl->listenFd, reinterpret_cast<sockaddr*>(&local), &len);
    char service[16] = {};
    ::getnameinfo(reinterpret_cast<sockaddr*>(&local), len, nullptr, 0, service, sizeof service, NI_NUMERICSERV);
    m_port = std::atoi(service);
    m_impl->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_impl->wakeFd < 0) return fail(std::string("eventfd: ") + std::strerror(errno));
    m_impl->verbose = options.verbose;
    // An earlier Stop leaves the flag true; it must be cleared before the thread starts or the
    // loop would end at once.
    m_impl->stop.store(false);
    m_thread = std::thread([this] { Run(); });
    return true;
}

void GameServer::Stop() {
    if (!m_thread.joinable()) return;
    m_impl->stop.store(true);
    const std::uint64_t one = 1;
    // Nothing reads the eventfd, so it stays readable: a write made just before the loop enters
    // poll still makes that poll return at once.
    [[maybe_unused]] ssize_t w = ::write(m_impl->wakeFd, &one, sizeof one);
    m_thread.join();
    m_thread = std::thread();
    for (auto& [id, c] : m_impl->clients) ::close(c.fd);
    m_stats.closed += m_impl->clients.size();
    m_impl->clients.clear();
    m_clientCount.store(0);
    ::close(m_impl->listenFd);
    ::close(m_impl->wakeFd);
    m_impl->listenFd = m_impl->wakeFd = -1;
}

void GameServer::Run() {
    Impl& s = *m_impl;
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    std::vector<std::uint8_t> scratch(256 * 1024);
    // Erasing the entry invalidates references to the client, so the code below must go on to the
    // next client after calling this.
    auto closeClient = [&](std::uint64_t id, const char* why) {
        auto it = s.clients.find(id);
        if (it == s.clients.end()) return;
        if (s.verbose) engine::Log::Info("gameserver: client " + std::to_string(id) + " closed (" + why + ")");
        ::close(it->second.fd);
        s.clients.erase(it);
        ++m_stats.closed;
        m_clientCount.store(s.clients.size());
    };

    using Clock = std::chrono::steady_clock;
    Clock::time_point acceptPausedUntil{};
    bool acceptPaused = false;
    while (!s.stop.load()) {
        fds.clear();
        ids.clear();
        int waitMs = 1000;
        if (acceptPaused) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(acceptPausedUntil - Clock::now()).count();
            if (left <= 0) {
                acceptPaused = false;
            } else {
                // The cast drops fractions, so 99.6 ms left becomes 99; the added 1 makes poll
                // wait 100 ms rather than wake just before the pause ends.
                waitMs = static_cast<int>(left) + 1;
            }
        }
        // Slot 0 is the wake descriptor, slot 1 the listener, and clients follow from slot 2, so
        // ids[i] belongs to fds[i + 2].
        fds.push_back({s.wakeFd, POLLIN, 0});
        fds.push_back({acceptPaused ? -1 : s.listenFd, POLLIN, 0});  // a negative descriptor is not polled
        for (auto& [id, c] : s.clients) {
            short ev = 0;
            // The limit is tested before a read, so the queue can pass it by the replies to the
            // frames that one read completes.
            if (!c.closeAfterFlush && c.out.size() < kMaxPendingOut) ev |= POLLIN;
            // Asked for only while bytes wait; an idle socket is nearly always writable and would
            // make every poll return immediately.
            if (c.out.size() > 0) ev |= POLLOUT;
            fds.push_back({c.fd, ev, 0});
            ids.push_back(id);
        }
        if (::poll(fds.data(), fds.size(), waitMs) < 0) {
            if (errno == EINTR) continue;
            engine::Log::Error(std::string("gameserver: poll: ") + std::strerror(errno));
            break;
        }
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            for (;;) {  // take every pending connection
                const int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    const int err = errno;
                    if (OutOfResources(err)) {
                        // The first failure is always logged, later ones only in verbose mode, as
                        // they may repeat after each pause.
                        if (m_stats.acceptFailures++ == 0 || s.verbose)
                            engine::Log::Warning(std::string("gameserver: accept: ") + std::strerror(err) +
                                                 "; new connections wait " + std::to_string(kAcceptBackoffMs) + " ms");
                        acceptPaused = true;
                        acceptPausedUntil = Clock::now() + std::chrono::milliseconds(kAcceptBackoffMs);
                    }
                    break;
                }
                const std::uint64_t id = ++s.nextClient;
                s.clients[id].fd = fd;
                ++m_stats.accepted;
                if (s.verbose) engine::Log::Info("gameserver: client " + std::to_string(id) + " connected");
            }
            m_clientCount.store(s.clients.size());
        }
        // Clients accepted in this round have no entry in ids and are first served after the next
        // poll.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const short rev = fds[i + 2].revents;
            if (!rev) continue;
            auto it = s.clients.find(ids[i]);
            if (it == s.clients.end()) continue;
            Impl::Client& c = it->second;
            // Hang-ups and errors are read as well, so that recv reports the end of the stream or
            // the error code.
            if (rev & (POLLIN | POLLHUP | POLLERR)) {
                // One read per client and round, at most 256 KiB, so a busy client cannot hold up
                // the others; the rest makes the next poll return.
                const ssize_t n = ::recv(c.fd, scratch.data(), scratch.size(), 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    closeClient(ids[i], n == 0 ? "peer closed" : std::strerror(errno));
                    continue;
                }
                if (n > 0) {
                    c.in.push_bytes(scratch.data(), static_cast<std::int32_t>(n));
                    // The callback only queues replies and sets the flag. It must not close the
                    // client, whose input stream is still in use by ExtractFrames.
                    const auto r = Network::ExtractFrames(c.in, [&](std::int32_t pid, const std::uint8_t* body, std::int32_t size) {
                        ++m_stats.framesIn;
                        if (c.closeAfterFlush) return;
                        if (pid == kLoginRequest) {
                            // The next number is offered but taken only on an OK reply: after 4
                            // logins a refused name leaves the count at 4, and the next good one
                            // gets 5.
                            const std::string reply = LoginReply(std::string(body, body + size), s.nextSession + 1);
                            if (reply.rfind("OK ", 0) == 0) {
                                ++s.nextSession;
                                ++m_stats.logins;
                            }
                            if (s.verbose) engine::Log::Info("gameserver: client " + std::to_string(ids[i]) + " login: " + reply);
                            Network::AppendFrame(c.out, kLoginReply, reinterpret_cast<const std::uint8_t*>(reply.data()),
                                                 static_cast<std::int32_t>(reply.size()));
                        } else if (pid == kCloseRequest) {
                            c.closeAfterFlush = true;
                        } else {
                            Network::AppendFrame(c.out, pid, body, size);
                        }
                    });
                    if (r.protocolError) {
                        engine::Log::Warning("gameserver: client " + std::to_string(ids[i]) + ": " + r.error);
                        closeClient(ids[i], "bad frame");
                        continue;
                    }
                }
            }
            if (c.out.size() > 0) {
                // Tried straight after the read, without waiting for POLLOUT. MSG_NOSIGNAL turns a
                // write to a closed peer into an error instead of a SIGPIPE.
                const ssize_t w = ::send(c.fd, c.out.data(), static_cast<std::size_t>(c.out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (w > 0) {
                    // The kernel may take only part: of 10000 queued bytes with 6000 sent, 4000
                    // stay for a later round.
                    c.out.erase(0, static_cast<std::int32_t>(w));
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    closeClient(ids[i], std::strerror(errno));
                    continue;
                }
            }
            // With nothing queued, a close request takes effect in the same round it was read.
            if (c.closeAfterFlush && c.out.size() == 0) closeClient(ids[i], "close requested");
        }
    }
}

}  // namespace gameserver
