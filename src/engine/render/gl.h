#pragma once
// OpenGL ES 3.0 for the renderer's own files (never included by headers other modules see).
#include <GLES3/gl3.h>

namespace engine::gl {

// In debug builds: reads every pending GL error and logs each with `where` (once per distinct
// place and error); returns false when there was one. Release builds check nothing and return true.
bool Check(const char* where);
// Always reads the errors (for paths that must know, like creating a render target).
bool CheckAlways(const char* where);

}  // namespace engine::gl
