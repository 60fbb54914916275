/*
 * Ties the window, the renderer's host context and the sound device to one run: OnRunStart
 * acquires them, the Poll system feeds window events to the engine, and OnRunEnd, which the
 * destructor also calls, releases them in reverse order.
 */
#include "engine/host/window/window_module.h"

#include "engine/app/application.h"
#include "engine/audio/sound_device.h"
#include "engine/host/gl_context.h"
#include "engine/host/window/window_host.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"
#include "engine/render/device.h"

namespace engine {

WindowModule::WindowModule() = default;
WindowModule::WindowModule(Options options) : options_(std::move(options)) {}
WindowModule::~WindowModule() { OnRunEnd(); }

void WindowModule::InstallSystems(Player& player) {
    player.AddSystem(
        FramePhase::Poll,
        [this] {
            // host_ is null before OnRunStart succeeds and after OnRunEnd, so the system does
            // nothing then.
            if (host_) host_->PumpEvents();
        },
        "window events");
}

bool WindowModule::OnRunStart() {
    WindowOptions options;
    options.title = options_.title.empty() ? Application::productName() : options_.title;
    options.width = Screen::width();
    options.height = Screen::height();
    std::string error;
    host_ = WindowHost::Open(options, &error);
    if (!host_) {
        Log::Error("window: " + error);
        return false;
    }
    render::Device::Forget();
    host::SetCurrentContext(host_);
    if (options_.sound) {
        sound_ = SoundDevice::Open(&error);
        if (sound_)
            Log::Info("window: sound on the " + SoundDevice::driver() + " driver");
        else
            Log::Warning("window: no sound (" + error + ")");
    }
    return true;
}

void WindowModule::OnRunEnd() {
    // A repeated call finds sound_ false and host_ null and does nothing, as when the destructor
    // follows a normal end.
    if (sound_) SoundDevice::Close();
    sound_ = false;
    if (!host_) return;
    // A context that another host has since made current is left in place.
    if (host::CurrentContext() == host_.get()) {
        render::Device::Forget();
        host::SetCurrentContext(nullptr);
    }
    host_.reset();
}

}  // namespace engine
