#pragma once
// GameUtil's renderer functions, provided by the shell module "render-gameutil":
//
//   SetSpriteRendererColor(renderer, r, g, b, a)  "_Color" of the renderer's property block (its
//                                                  material stays shared); nothing
//   Capture(camera, width, height, format, name)  draws the camera into a width x height target,
//                                                  keeps its viewport's part (w = rect width x width,
//                                                  h = rect height x height; the bottom rows on
//                                                  Android, the top ones elsewhere) as a texture of
//                                                  `format` and writes it as PNG, atomically, to
//                                                  <writable data folder>/<name>; the path
//
// Capture takes the texture formats RGBA32 (4) and RGB24 (3, written opaque), sizes of 1 to
// Texture2D::kMaxImageSide a side, and names inside the data folder (relative, no ".." part, no
// backslash, not through a link that leads out); anything else, or a failed draw or write, is
// logged and gives "". A renderer or camera argument that is none or of another kind raises
// "<function>: argument 1 is not a Renderer" ("... a Camera"). Main thread only.
#include <string>

#include "lua/module/shell_module.h"

namespace engine {
class Camera;
}

namespace gameutil_render {

// Capture's work, for callers in C++ (CommonCapture): the path, or "" (logged).
std::string CaptureCamera(engine::Camera& camera, double width, double height, double format, const std::string& name);

void ProvideRenderGameUtil(GameUtilTable& table);

class RenderGameUtilModule final : public ShellModule {
public:
    std::string_view Name() const override { return "render-gameutil"; }
    void ProvideGameUtil(GameUtilTable& table) override { ProvideRenderGameUtil(table); }
};

}  // namespace gameutil_render
