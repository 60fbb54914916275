#pragma once
// The seam between the renderer and whatever provides its OpenGL ES 3 context: the headless host
// (EGL surfaceless platform, a framebuffer object as the screen) or a window.
//
// A host makes its context current on the main thread, says which framebuffer is the screen
// (0 for a window's own, the name of an FBO headless) and its size in pixels, and shows a finished
// frame (Present). The renderer draws every frame into CurrentContext() when one is set, and not
// at all when none is (plain test players pay nothing). Main thread only.
#include <memory>
#include <string>
#include <string_view>

namespace engine::host {

class GlContext {
public:
    virtual ~GlContext() = default;
    // "headless", "window", ... (for logs).
    virtual std::string_view Kind() const = 0;
    // Makes the context current on the calling thread; false when it cannot.
    virtual bool MakeCurrent() = 0;
    // The GL name of the framebuffer frames go to, and its size in pixels.
    virtual unsigned defaultFramebuffer() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Gives the screen a new size (headless: a new framebuffer; a window follows its own size and
    // may ignore it). False with *error when the size cannot be had.
    virtual bool Resize(int width, int height, std::string* error) {
        (void)width;
        (void)height;
        (void)error;
        return true;
    }
    // Shows the frame drawn into the default framebuffer (a window swaps; headless does nothing).
    virtual void Present() {}
};

// The context frames are drawn with; null when none (nothing is drawn).
GlContext* CurrentContext();
std::shared_ptr<GlContext> CurrentContextShared();
// Sets (or with null clears) the current context; the host keeps it alive until replaced. Before
// the old context goes, the release hook runs with it still current (the renderer frees what it
// made in it).
void SetCurrentContext(std::shared_ptr<GlContext> context);
void SetContextReleaseHook(void (*hook)());

}  // namespace engine::host
