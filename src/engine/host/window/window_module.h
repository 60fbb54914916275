#pragma once
// The window of `ecshell run --window` as a module of the run: OnRunStart opens the window (the
// screen's size as set by the settings, scaled to fit the display) and the sound device; each frame
// the Poll phase pumps the window's events into the engine and the end of the frame shows it.
// Without a display the run does not start (exit code 1, the reason logged); without a sound device
// it goes on silent, with a warning.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // Writes the window's frame as a PNG at the end of frame `frame` (before it is shown).
    void CaptureAt(int frame, std::string path);
    // The captures written so far, and the errors of those that failed.
    const std::vector<std::string>& written() const { return written_; }
    const std::vector<std::string>& errors() const { return errors_; }

private:
    void EndFrame();

    Options options_;
    std::unique_ptr<WindowHost> host_;
    std::vector<std::pair<int, std::string>> captures_;
    std::vector<std::string> written_;
    std::vector<std::string> errors_;
    bool sound_ = false;
};

}  // namespace engine
