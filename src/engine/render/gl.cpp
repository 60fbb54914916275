/*
 * Drains the GL error queue and turns each code into a log line tagged with the caller's place.
 * Both entry points share one loop; the debug-only one just forwards to it.
 */
#include "engine/render/gl.h"

#include <set>
#include <string>

#include "engine/log/log.h"

namespace engine::gl {

namespace {
const char* ErrorName(GLenum e) {
    switch (e) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        default: return "GL error";
    }
}
}  // namespace

// Each glGetError call returns and clears one recorded error, so errors raised before this place
// are also reported under `where`. The cap of 16 ends the loop even if GL keeps reporting an
// error.
bool CheckAlways(const char* where) {
    static std::set<std::string> logged;
    bool ok = true;
    for (int i = 0; i < 16; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        ok = false;
        std::string line = std::string("renderer: ") + ErrorName(e) + " in " + where;
        if (logged.insert(line).second) Log::Error(line);
    }
    return ok;
}

bool Check(const char* where) {
#ifdef NDEBUG
    (void)where;
    return true;
#else
    return CheckAlways(where);
#endif
}

}  // namespace engine::gl
