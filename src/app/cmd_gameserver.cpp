// ecshell gameserver: the demo game server (echo, login, close request) until Ctrl-C.
#include <csignal>
#include <iostream>

#include <unistd.h>

#include "app/command.h"
#include "engine/log/log.h"
#include "network/gameserver/game_server.h"

namespace {

// The handler does nothing but set this flag, which is all that is needed to end the loop.
// volatile makes the loop read it again on every pass.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

}  // namespace

ECS_COMMAND("gameserver", "Run the demo game server (TCP frames: echo, login 1000 -> 1001, close 1002)", [](CLI::App& sub) {
    auto options = std::make_shared<gameserver::GameServerOptions>();
    sub.add_option("--port", options->port, "TCP port (0: any free port, printed at start)")
        ->check(app::WholeNumber(0, 65535, "a port from 1 to 65535 (0: any free port)"))
        ->required();
    sub.add_option("--host", options->host, "Address to listen on")->capture_default_str();
    sub.add_flag("--verbose", options->verbose, "Log every connect, login and close");
    return [options] {
        gameserver::GameServer server;
        std::string error;
        if (!server.Start(*options, &error)) {
            std::cerr << "ecshell gameserver: " << error << "\n";
            return 1;
        }
        // Prints server.Port() rather than the option, because with --port 0 the actual port is
        // known only after Start. std::endl flushes, so a program reading the output through a
        // pipe sees the port at once.
        std::cout << "gameserver: listening on " << options->host << ":" << server.Port() << std::endl;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        // Log messages are dispatched from this thread about every 50 ms, which also bounds how
        // long a stop request normally waits.
        while (!g_stop) {
            engine::Log::DispatchPending();
            ::usleep(50 * 1000);
        }
        server.Stop();
        const auto& s = server.Stats();
        std::cout << "gameserver: stopped after " << s.accepted.load() << " connections, " << s.framesIn.load()
                  << " frames, " << s.logins.load() << " logins" << std::endl;
        return 0;
    };
});
