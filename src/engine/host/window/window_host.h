#pragma once
// The desktop window of `ecshell run --window`: an SDL2 window with a current OpenGL ES 3.0 context
// whose default framebuffer is the screen. Its events feed the engine:
//   - mouse buttons 0-2 and motion -> Input (window pixels, origin at the bottom left);
//   - touch screens -> Input touches (fingers numbered from 0 as they go down; SDL's mouse events
//     made from touches are ignored, so a finger is never also the mouse);
//   - keys -> Input keys (KeyCode names of the engine); typed text other than letters, digits and
//     spaces (which input fields take from the keys) -> the focused InputField;
//   - size changes -> Screen::SetResolution (the drawable size in pixels);
//   - focus -> Application::SetFocused, minimising -> Application::SetPaused;
//   - closing the window -> Application::Quit(), the platform's quit.
// Main thread only; at most one window at a time.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/host/gl_context.h"

struct SDL_Window;

namespace engine {

struct WindowOptions {
    std::string title = "ecshell";
    // The screen size the game asks for; the window opens at that size, scaled down by a whole
    // factor (1/2, 1/3, ...) until it fits nine tenths of the display.
    int width = 1080;
    int height = 1920;
    bool vsync = false;  // the frame loop paces itself (--fps)
};

class WindowHost final : public host::GlContext {
public:
    // Null with *error set when no display or no GLES 3 context is available. A window is refused
    // on SDL's off-screen and dummy video drivers unless SDL_VIDEODRIVER asks for them.
    static std::unique_ptr<WindowHost> Open(const WindowOptions& options, std::string* error);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Handles the queued SDL events (above). Returns false once the window has been closed.
    bool PumpEvents();
    // The renderer's host context: the window's own framebuffer (0) at the drawable size; Present
    // swaps the window's buffers.
    std::string_view Kind() const override { return "window"; }
    bool MakeCurrent() override;
    unsigned defaultFramebuffer() const override { return 0; }
    int width() const override { return drawableSize().x; }
    int height() const override { return drawableSize().y; }
    void Present() override;

    // The default framebuffer's size in pixels.
    glm::ivec2 drawableSize() const;
    // The window's size in SDL's window coordinates.
    glm::ivec2 windowSize() const;
    bool closed() const { return closed_; }
    SDL_Window* window() const { return window_; }
    const std::string& videoDriver() const { return driver_; }
    const std::string& glRenderer() const { return renderer_; }

    // Window pixels (origin top left, SDL window coordinates) to engine screen pixels (origin bottom
    // left, drawable pixels).
    glm::vec2 ToScreen(float x, float y) const;

private:
    WindowHost() = default;
    void HandleEvent(const void* event);
    int FingerSlot(long long sdlFinger, bool create);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::string driver_;
    std::string renderer_;
    bool closed_ = false;
    std::vector<long long> fingers_;  // SDL finger id of each engine finger id; -1 free
};

}  // namespace engine
