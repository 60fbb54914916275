/*
 * Opens a web address for the application, either through a replaceable callback or by starting
 * xdg-open. Application::OpenURL checks the address first, so neither route sees one that is not
 * http or https. A callback set with SetUrlOpener takes over completely and its result is returned
 * as is. Without one, Launch needs a display and returns true once the process has started.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "engine/app/application.h"
#include "engine/log/log.h"

extern char** environ;

namespace engine {
namespace {

std::function<bool(const std::string&)>& Opener() {
    static std::function<bool(const std::string&)> fn;
    return fn;
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

bool Launch(const std::string& url) {
    if (!HasDisplay()) {
        Log::Info("Application.OpenURL (no display): " + url);
        return false;
    }
    std::string prog = "xdg-open";
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        Log::Error("Application.OpenURL: xdg-open could not be started");
        return false;
    }
    // xdg-open hands the address to the browser and exits; it is reaped at once.
    int status = 0;
    waitpid(pid, &status, 0);
    return true;
}

}  // namespace

void Application::SetUrlOpener(std::function<bool(const std::string&)> opener) { Opener() = std::move(opener); }

bool Application::OpenURL(const std::string& url) {
    auto lower = url.substr(0, 8);
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    bool clean = true;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F) clean = false;
    if (!web || !clean || url.size() <= (lower.rfind("https://", 0) == 0 ? 8u : 7u)) {
        Log::Error("Application.OpenURL: only http and https addresses are opened: " + (clean ? url : std::string("(address with control characters)")));
        return false;
    }
    if (Opener()) return Opener()(url);
    return Launch(url);
}

}  // namespace engine
