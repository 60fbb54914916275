#include "engine/host/gl_context.h"

namespace engine::host {

namespace {
std::shared_ptr<GlContext>& Current() {
    static std::shared_ptr<GlContext> current;
    return current;
}
}  // namespace

GlContext* CurrentContext() { return Current().get(); }
std::shared_ptr<GlContext> CurrentContextShared() { return Current(); }

void SetCurrentContext(std::shared_ptr<GlContext> context) {
    Current() = std::move(context);
    if (Current()) Current()->MakeCurrent();
}

}  // namespace engine::host
