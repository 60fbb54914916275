#pragma once
// The demo game server: a small TCP server speaking the game's frames (u16 length, u16 protocol id,
// body; little-endian). It echoes every frame back unchanged, except:
//   kLoginRequest (1000), body = player name (UTF-8, 1 to 32 bytes, no control characters)
//     -> kLoginReply (1001), body "OK <session> <name>" (session: decimal, counts from 1 per server)
//        or "ERR <reason>" for a bad name. A client may log in again; it gets a new session.
//   kCloseRequest (1002), any body -> the server closes the connection (the client sees it lost).
// A frame whose length field is below 4 closes that client. One thread serves every client (poll(2)).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace gameserver {

constexpr int kLoginRequest = 1000;
constexpr int kLoginReply = 1001;
constexpr int kCloseRequest = 1002;
constexpr std::size_t kMaxNameBytes = 32;

struct GameServerOptions {
    std::string host = "127.0.0.1";  // an address literal or a name the resolver knows
    int port = 0;                    // 0: an ephemeral port (see Port())
    int backlog = 1024;
    bool verbose = false;  // log every connect, login and close
};

struct GameServerStats {
    std::atomic<std::uint64_t> accepted{0};
    std::atomic<std::uint64_t> closed{0};
    std::atomic<std::uint64_t> framesIn{0};
    std::atomic<std::uint64_t> logins{0};
    std::atomic<std::uint64_t> acceptFailures{0};  // accepts refused for want of descriptors or memory
};

class GameServer {
public:
    GameServer();
    ~GameServer();  // stops
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds, listens and starts the serving thread. False with *error set when the address cannot be used.
    bool Start(const GameServerOptions& options, std::string* error = nullptr);
    // Closes every client and the listener, joins the thread. Safe to call twice.
    void Stop();
    bool Running() const { return m_thread.joinable(); }
    int Port() const { return m_port; }
    const GameServerStats& Stats() const { return m_stats; }
    // Number of clients connected right now.
    std::size_t ClientCount() const { return m_clientCount.load(); }

    // The reply body for a login request body (exposed for tests).
    static std::string LoginReply(const std::string& name, std::uint64_t session);

private:
    struct Impl;
    void Run();

    std::unique_ptr<Impl> m_impl;
    std::thread m_thread;
    int m_port = 0;
    GameServerStats m_stats;
    std::atomic<std::size_t> m_clientCount{0};
};

}  // namespace gameserver
