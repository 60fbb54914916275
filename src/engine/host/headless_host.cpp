/*
 * Makes OpenGL ES 3 contexts that have no window or EGL surface and use a framebuffer object as
 * their screen. The first context opens the process-wide EGL display, and later ones reuse it or
 * get the same stored error. Creating a context binds it to the calling thread and then builds the
 * framebuffer through Resize, the same path a later size change takes. A context that fails
 * halfway is dropped, and its destructor frees whatever was already made.
 */
#include "engine/host/headless_host.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>


namespace engine::host {

namespace {

struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    bool haveConfig = false;
    std::string error;
};

// Opened once and kept for the process (see the header).
const Display& SharedDisplay() {
    // The lambda runs on the first call only, so a failure is kept too: later calls return the
    // same error without trying EGL again.
    static const Display d = [] {
        Display r;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            r.error = "EGL has no eglGetPlatformDisplayEXT";
            return r;
        }
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            r.error = "cannot open the EGL surfaceless display";
            return r;
        }
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
        EGLint count = 0;
        EGLConfig config = nullptr;
        // Finding no config is not an error here. The flag is kept, and Init then asks for a
        // context with a null config instead.
        r.haveConfig = eglChooseConfig(display, attributes, &config, 1, &count) && count > 0;
        r.config = config;
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            r.error = "EGL cannot bind OpenGL ES";
            return r;
        }
        // Set last, once every required step has worked, so that EGL_NO_DISPLAY in the result
        // means failure and error says why.
        r.display = display;
        return r;
    }();
    return d;
}

class HeadlessContext final : public GlContext {
public:
    ~HeadlessContext() override {
        if (context_ == EGL_NO_CONTEXT) return;
        // Framebuffer and renderbuffer names belong to their context, so it has to be bound before
        // they are deleted. If binding fails they are left to go with the context.
        if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            DeleteFramebuffer();
        }
        // EGL puts off destroying a context while it is current, so it is unbound first. This
        // leaves the thread with no context at all, and whoever wants another one must bind it
        // again.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }

    bool Init(int width, int height, std::string* error) {
        const Display& d = SharedDisplay();
        if (d.display == EGL_NO_DISPLAY) return Fail(error, d.error);
        display_ = d.display;
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        context_ = eglCreateContext(display_, d.haveConfig ? d.config : EGLConfig(nullptr), EGL_NO_CONTEXT, attributes);
        if (context_ == EGL_NO_CONTEXT) return Fail(error, "cannot create an OpenGL ES 3 context");
        // Resize makes GL calls straight away, and those need a current context.
        if (!MakeCurrent()) return Fail(error, "cannot make the OpenGL ES context current");
        return Resize(width, height, error);
    }

    std::string_view Kind() const override { return "headless"; }
    bool MakeCurrent() override {
        return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    unsigned defaultFramebuffer() const override { return framebuffer_; }
    int width() const override { return width_; }
    int height() const override { return height_; }

    bool Resize(int width, int height, std::string* error) override {
        // Asking for the present size keeps the framebuffer and its contents; any other size
        // builds a new one, usually under a new name.
        if (width == width_ && height == height_ && framebuffer_) return true;
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
        if (width <= 0 || height <= 0 || width > maxSize || height > maxSize)
            return Fail(error, "screen size " + std::to_string(width) + "x" + std::to_string(height) +
                                   " is not drawable (1 to " + std::to_string(maxSize) + " pixels a side)");
        // The size was checked first, so a size out of range leaves the old framebuffer usable.
        // From here on the old one is gone, even if making the new one fails.
        DeleteFramebuffer();
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(2, buffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers_[1]);
        // Completeness alone is not enough: running out of memory for the storage is reported
        // through glGetError, so both are checked.
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
            DeleteFramebuffer();
            return Fail(error, "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                                   " framebuffer (status " + std::to_string(status) + ")");
        }
        width_ = width;
        height_ = height;
        return true;
    }

private:
    // Returns false so that callers can report and leave in one statement; a null error just drops
    // the text.
    static bool Fail(std::string* error, std::string why) {
        if (error) *error = std::move(why);
        return false;
    }
    void DeleteFramebuffer() {
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        if (buffers_[0]) glDeleteRenderbuffers(2, buffers_);
        framebuffer_ = 0;
        buffers_[0] = buffers_[1] = 0;
        // A zero size together with a zero name keeps Resize from taking its early return after a
        // failure, so asking for the same size again really builds it.
        width_ = height_ = 0;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint framebuffer_ = 0;
    GLuint buffers_[2] = {0, 0};
    int width_ = 0, height_ = 0;
};

}  // namespace

std::shared_ptr<GlContext> CreateHeadlessContext(int width, int height, std::string* error) {
    auto context = std::make_shared<HeadlessContext>();
    if (!context->Init(width, height, error)) return nullptr;
    return context;
}

bool UseHeadlessContext(int width, int height, std::string* error) {
    auto context = CreateHeadlessContext(width, height, error);
    if (!context) return false;
    SetCurrentContext(std::move(context));
    return true;
}

}  // namespace engine::host
