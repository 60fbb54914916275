/*
 * Sets a renderer's colour for Lua and saves what a camera sees as a PNG, for Lua and C++ callers
 * alike. A capture first checks size, format and name, so nothing is drawn for a request that
 * would be refused anyway. It then draws the whole target, copies the viewport's rows into a
 * texture, encodes that and writes the file. Problems on this path are logged and come back as an
 * empty string, while a wrong object argument raises a Lua error before the work starts.
 */
#include "lua/gameutil_render/gameutil_render.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/app/application.h"
#include "engine/assets/texture2d.h"
#include "engine/camera/camera.h"
#include "engine/log/log.h"
#include "engine/render/capture.h"
#include "engine/render/property_block.h"
#include "engine/render/renderer.h"
#include "lua/bind/bind.h"
#include "lua/state/lua_callback.h"
#include "util/file/atomic_file.h"
#include "util/text/format.h"

namespace gameutil_render {

namespace {

namespace fs = std::filesystem;

template <class T>
T* ObjectArg(lua_State* L, int index, const char* function, const char* kind) {
    const LuaObject* obj = LuaStatic::FindObj(L, index);
    T* p = obj ? obj->Get<T>() : nullptr;
    // The callers use the result without a null check, so they rely on Error raising and not
    // coming back here.
    if (p == nullptr || p->IsDestroyed())
        LuaStatic::Error(L, std::string(function) + ": argument " + std::to_string(index) + " is not a " + kind);
    return p;
}

int SetSpriteRendererColor(lua_State* L) {
    auto* renderer = ObjectArg<engine::Renderer>(L, 1, "SetSpriteRendererColor", "Renderer");
    engine::MaterialPropertyBlock block;
    // Starting from the renderer's present block carries its other properties along when the block
    // is set again below.
    renderer->GetPropertyBlock(block);
    // lua_tonumber gives 0 for a missing or non-numeric argument, so a call that leaves out alpha
    // sets alpha 0.
    auto f = [&](int i) { return static_cast<float>(lua_tonumber(L, i)); };
    block.SetColor("_Color", engine::Color{f(2), f(3), f(4), f(5)});
    renderer->SetPropertyBlock(block);
    return 0;
}

// Why a capture file name is refused ("" when it is fine): it must name a file inside `root`.
std::string NameProblem(const std::string& name, const fs::path& root) {
    if (name.empty()) return "the file name is empty";
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos)
        return "the file name holds a backslash or NUL";
    const fs::path p(name);
    if (p.is_absolute() || name.front() == '/') return "the file name is an absolute path";
    for (const auto& part : p)
        if (part == ".." || part == "." || part.empty()) return "the file name has a \".\" or \"..\" part";
    if (name.back() == '/') return "the file name names a folder";
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(root, ec);
    // weakly_canonical resolves links in the part of the path that exists and accepts a rest that
    // does not, so the picture may be a new file.
    const fs::path target = fs::weakly_canonical(root / p, ec);
    if (ec) return "the file name cannot be resolved: " + ec.message();
    // Compares whole path parts, not characters: for the root /d/app the target /d/app2/x.png
    // stops at "app" and is refused, though its text begins the same. A target that ends together
    // with the root is the folder itself.
    auto [b, t] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    if (b != base.end() || t == target.end()) return "the file name leads out of the data folder";
    return "";
}

}  // namespace

std::string CaptureCamera(engine::Camera& camera, double width, double height, double format, const std::string& name) {
    auto refuse = [](const std::string& why) {
        engine::Log::Error("Capture: " + why);
        return std::string();
    };
    // Tested on the doubles, before the casts, because converting an out-of-range double to int is
    // undefined. The negated form also refuses NaN.
    if (!(width >= 1 && width <= engine::Texture2D::kMaxImageSide && height >= 1 &&
          height <= engine::Texture2D::kMaxImageSide))
        return refuse(util::text::FormatText("a size of {0} x {1} is refused (1 to {2} a side)", width, height,
                                             engine::Texture2D::kMaxImageSide));
    // Fractions are dropped, so 640.9 draws 640 columns.
    const int w0 = static_cast<int>(width), h0 = static_cast<int>(height);
    if (const std::string why = engine::Texture2D::SizeProblem(w0, h0); !why.empty()) return refuse(why);
    // Compared as a double so that 4.5 is refused; a cast first would turn it into 4.
    if (format != static_cast<int>(engine::TextureFormat::RGBA32) && format != static_cast<int>(engine::TextureFormat::RGB24))
        return refuse(util::text::FormatText("texture format {0} is not supported (RGBA32 = 4, RGB24 = 3)", format));
    const fs::path root = engine::Application::persistentDataPath();
    if (const std::string why = NameProblem(name, root); !why.empty()) return refuse(why + ": " + name);

    engine::RgbaImage frame;
    std::string error;
    if (!engine::FrameCapture::RenderCamera(camera, w0, h0, &frame, &error)) return refuse(error);
    // The camera's part of the target.
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    // A width of 1000 with rect.z 0.5 keeps 500 columns. A rect value that is not finite counts as
    // 0 and ends in the refusal below, and the clamp to 1 keeps the copied part within the drawn
    // frame.
    const int w = static_cast<int>(unit(camera.rect.z) * static_cast<float>(w0));
    const int h = static_cast<int>(unit(camera.rect.w) * static_cast<float>(h0));
    if (w <= 0 || h <= 0) return refuse("the camera's viewport is empty");
    // For h0 = 720 and h = 360 the copy starts at row 0 on Android and at row 360 elsewhere. The
    // columns start at 0 on both.
    const int y0 = engine::Application::platform() == engine::RuntimePlatform::Android ? 0 : h0 - h;
    const auto fmt = static_cast<engine::TextureFormat>(static_cast<int>(format));
    engine::Texture2D texture("capture", w, h, fmt, false);
    for (int row = 0; row < h; ++row) {
        // The texture's buffer is addressed with four bytes a pixel for both formats, so a row is
        // w * 4 bytes long even for RGB24.
        uint8_t* dst = &texture.pixels()[size_t(row) * size_t(w) * 4];
        std::copy_n(frame.At(0, y0 + row), size_t(w) * 4, dst);
        // The copied alpha is whatever the draw left there; 255 makes the RGB24 picture opaque.
        if (fmt == engine::TextureFormat::RGB24)
            for (int i = 0; i < w; ++i) dst[i * 4 + 3] = 255;
    }
    texture.Apply();
    const std::string path = util::text::FormatText("{0}/{1}", root.string(), name);
    if (!util::file::WriteFileAtomic(path, texture.EncodeToPNG(), &error)) return refuse(error);
    engine::Log::Info(util::text::FormatText("截屏了一张照片: {0}", path));
    return path;
}

namespace {

int CaptureLua(lua_State* L) {
    auto* camera = ObjectArg<engine::Camera>(L, 1, "Capture", "Camera");
    size_t n = 0;
    // The length comes along so that a NUL inside the name reaches the name check instead of
    // cutting the name short. An argument that is neither string nor number gives null, which
    // becomes the empty name and is refused.
    const char* s = lua_tolstring(L, 5, &n);
    lua::PushText(L, CaptureCamera(*camera, lua_tonumber(L, 2), lua_tonumber(L, 3), lua_tonumber(L, 4),
                                   s ? std::string(s, n) : std::string()));
    return 1;
}

}  // namespace

void ProvideRenderGameUtil(GameUtilTable& table) {
    using lua::bind::Guarded;
    table.Provide("SetSpriteRendererColor", &Guarded<&SetSpriteRendererColor>);
    table.Provide("Capture", &Guarded<&CaptureLua>);
}

}  // namespace gameutil_render
