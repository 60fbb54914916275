#include "engine/host/window/window_module.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "engine/app/application.h"
#include "engine/audio/sound_device.h"
#include "engine/core/time.h"
#include "engine/host/window/window_host.h"
#include "engine/log/log.h"
#include "engine/loop/player.h"

namespace engine {

WindowModule::WindowModule() = default;
WindowModule::WindowModule(Options options) : options_(std::move(options)) {}
WindowModule::~WindowModule() = default;

void WindowModule::InstallSystems(Player& player) {
    player.AddSystem(
        FramePhase::Poll,
        [this] {
            if (!host_) return;
            host_->MakeCurrent();
            host_->PumpEvents();
            // Until something draws, a frame is the cleared screen.
            const glm::ivec2 size = host_->drawableSize();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, size.x, size.y);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        },
        "window events");
    player.AddSystem(FramePhase::EndOfFrame, [this] { EndFrame(); }, "window present");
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
    if (sound_) SoundDevice::Close();
    sound_ = false;
    host_.reset();
}

void WindowModule::CaptureAt(int frame, std::string path) { captures_.emplace_back(frame, std::move(path)); }

void WindowModule::EndFrame() {
    if (!host_) return;
    const int frame = Time::frameCount();
    for (auto it = captures_.begin(); it != captures_.end();) {
        if (it->first > frame) {
            ++it;
            continue;
        }
        std::string error;
        if (host_->Capture(it->second, &error)) {
            Log::Info("screenshot: " + it->second);
            written_.push_back(it->second);
        } else {
            Log::Error("screenshot " + it->second + ": " + error);
            errors_.push_back(error);
        }
        it = captures_.erase(it);
    }
    host_->Present();
}

}  // namespace engine
