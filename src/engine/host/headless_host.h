#pragma once
// The headless host: an OpenGL ES 3 context on EGL's surfaceless platform (Mesa's llvmpipe needs
// no display) drawing into a framebuffer object of RGBA8 colour and 24-bit depth + 8-bit stencil.
//
// The EGL display is opened once per process and kept (terminating it unloads the driver, which
// then leaks what it allocated); contexts are made and destroyed freely.
#include <memory>
#include <string>

#include "engine/host/gl_context.h"

namespace engine::host {

// A new headless context of width x height pixels, made current; null and *error when EGL, the
// driver or the size fails (for instance "cannot open the EGL surfaceless display").
std::shared_ptr<GlContext> CreateHeadlessContext(int width, int height, std::string* error);

// CreateHeadlessContext made the current context (SetCurrentContext); false and *error when it
// cannot be made.
bool UseHeadlessContext(int width, int height, std::string* error);

}  // namespace engine::host
