#pragma once
// The window of `ecshell run --window` as a module of the run: OnRunStart opens the window (the
// screen's size as set by the settings, scaled to fit the display), makes it the renderer's host
// context (engine/host/gl_context.h: the window's own framebuffer is the screen, Present swaps)
// and opens the sound device; each frame the Poll phase pumps the window's events into the engine.
// The render module draws, presents and takes the screenshots (--screenshot) as it does headless.
// Without a display the run does not start (exit code 1, the reason logged); without a sound device
// it goes on silent, with a warning.
#include <memory>
#include <string>
#include <string_view>

#include "engine/module/module.h"

namespace engine {

class WindowHost;

class WindowModule final : public Module {
public:
    struct Options {
        std::string title;  // empty: the product name (setting "application.productName")
        bool sound = true;
    };
    WindowModule();
    explicit WindowModule(Options options);
    ~WindowModule() override;

    std::string_view Name() const override { return "window"; }
    void InstallSystems(Player& player) override;
    bool OnRunStart() override;
    void OnRunEnd() override;

    // The open window (null before the run starts and after it ends).
    WindowHost* host() const { return host_.get(); }

private:
    Options options_;
    std::shared_ptr<WindowHost> host_;
    bool sound_ = false;
};

}  // namespace engine
