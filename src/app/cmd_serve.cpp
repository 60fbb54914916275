#include <csignal>
#include <iostream>

#include "app/command.h"
#include "engine/log/log.h"
#include "resources/file_server/file_server.h"

namespace {

struct ServeArgs {
    std::string dir;
    std::string host = "127.0.0.1";
    int port = 8080;
};

}  // namespace

ECS_COMMAND("serve", "Serve a folder as a static resource server", [](CLI::App& sub) {
    auto args = std::make_shared<ServeArgs>();
    sub.add_option("dir", args->dir, "folder to serve")->required();
    sub.add_option("--port", args->port, "port (0: any free port)")
        ->check(app::WholeNumber(0, 65535, "a port from 1 to 65535 (0: any free port)"))
        ->capture_default_str();
    sub.add_option("--host", args->host, "address to listen on")->capture_default_str();
    return [args] {
        engine::Log::SetMainThread();
        // Wait for Ctrl-C on this thread; the server's threads inherit the blocked mask.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        resources::FileServer server;
        if (server.Start(args->dir, args->host, args->port) == 0) {
            std::cerr << "ecshell serve: " << server.error() << "\n";
            return 1;
        }
        std::cout << "serving " << args->dir << " at " << server.BaseUrl() << " (Ctrl-C stops)" << std::endl;
        // Log lines of the server's threads queue for the main thread: hand them on once a second.
        timespec second{};
        second.tv_sec = 1;
        while (sigtimedwait(&set, nullptr, &second) < 0) engine::Log::DispatchPending();
        server.Stop();
        engine::Log::DispatchPending();
        return 0;
    };
});
