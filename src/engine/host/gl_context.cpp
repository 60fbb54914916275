/*
 * Holds one shared reference to the context frames are drawn with, and changes it so that the
 * release hook can still use the old context.
 */
#include "engine/host/gl_context.h"

namespace engine::host {

namespace {
std::shared_ptr<GlContext>& Current() {
    static std::shared_ptr<GlContext> current;
    return current;
}
}  // namespace

void (*g_releaseHook)() = nullptr;

GlContext* CurrentContext() { return Current().get(); }
std::shared_ptr<GlContext> CurrentContextShared() { return Current(); }

void SetContextReleaseHook(void (*hook)()) { g_releaseHook = hook; }

void SetCurrentContext(std::shared_ptr<GlContext> context) {
    if (Current() && Current() != context && g_releaseHook) {
        Current()->MakeCurrent();
        g_releaseHook();
    }
    Current() = std::move(context);
    // Needed even after the hook: dropping the old context can leave none bound on the thread.
    if (Current()) Current()->MakeCurrent();
}

}  // namespace engine::host
