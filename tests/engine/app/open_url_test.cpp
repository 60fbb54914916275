// Application.OpenURL: web addresses only, handed over as one argument, logged without a display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/application.h"
#include "log_capture.h"

using engine::Application;

TEST(OpenUrl, OnlyWebAddressesReachTheLauncherVerbatim) {
    std::vector<std::string> opened;
    Application::SetUrlOpener([&](const std::string& u) {
        opened.push_back(u);
        return true;
    });
    testing_support::LogCapture log(true);
    // The characters &, $( ) and ; mean something to a shell, so this address must arrive
    // unchanged.
    EXPECT_TRUE(Application::OpenURL("https://example.com/a?b=1&c=$(rm -rf ~);x"));
    // The scheme matches in any case, and the address keeps its capitals.
    EXPECT_TRUE(Application::OpenURL("HTTP://example.com"));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "https://", "-https://x",
                            "https://a\nb", ""})
        EXPECT_FALSE(Application::OpenURL(bad)) << bad;
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a?b=1&c=$(rm -rf ~);x", "HTTP://example.com"}));
    // One error for each of the seven refused addresses, none for the two accepted.
    EXPECT_EQ(log.errors.size(), 7u);
    // The opener refers to the local vector, so it must go before the test returns.
    Application::SetUrlOpener(nullptr);
}

TEST(OpenUrl, HeadlessRunsLogTheAddress) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Copied because unsetenv may invalidate the pointers from getenv.
    std::string d = display ? display : "", w = wayland ? wayland : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing_support::LogCapture log(true);
    EXPECT_FALSE(Application::OpenURL("https://example.com/privacy"));
    EXPECT_TRUE(log.Contains("https://example.com/privacy"));
    if (display) setenv("DISPLAY", d.c_str(), 1);
    if (wayland) setenv("WAYLAND_DISPLAY", w.c_str(), 1);
}
