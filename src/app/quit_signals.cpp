/*
 * Turns termination signals into a normal quit in two steps: the handler only stores the signal
 * number, and a system in the Poll phase reads it on a later frame, where logging and
 * Application::Quit() can run outside signal context.
 */
#include "app/quit_signals.h"

#include <csignal>
#include <cstring>
#include <string>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"

namespace app {

namespace {

volatile std::sig_atomic_t g_signal = 0;

void OnSignal(int sig) { g_signal = sig; }

}  // namespace

void QuitSignalsModule::InstallSystems(engine::Player& player) {
    struct sigaction sa {};
    sa.sa_handler = &OnSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets interrupted system calls resume where they can, instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    player.AddSystem(
        engine::FramePhase::Poll,
        [] {
            const int sig = g_signal;
            // g_signal keeps its value, so the isQuitting test stops later frames from logging and
            // quitting again.
            if (sig == 0 || engine::Application::isQuitting()) return;
            engine::Log::Info(std::string("Received SIG") + sigabbrev_np(sig) +
                              ": quitting (a second signal ends the process at once)");
            engine::Application::Quit();
        },
        "quit signals");
}

}  // namespace app
