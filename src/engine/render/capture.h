#pragma once
// Reading frames back: the screen (the host's default framebuffer as last drawn), a rectangle of
// the active target, or a camera drawn now into a temporary render texture; into RGBA bytes, a
// Texture2D or a PNG file written atomically (util/file/atomic_file.h).
//
// RgbaImage rows are bottom first, like GL and Texture2D; EncodePng turns them over for the file.
// GameUtil.Capture, ScreenCapture and effect components use this.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/rect.h"
#include "engine/assets/texture2d.h"

namespace engine {

class Camera;

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, rows bottom first
    std::string EncodePng() const;
    // Decodes a PNG (or JPEG) file's bytes; false with *error.
    static bool DecodeFile(const std::string& path, RgbaImage* out, std::string* error);
    // The pixel at (x, y) from the bottom left.
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

class FrameCapture {
public:
    // The whole screen as last drawn.
    static bool ReadScreen(RgbaImage* out, std::string* error);
    // A rectangle of the active target (RenderTexture::active(), else the screen), pixels from the
    // bottom left; refused when it is not inside.
    static bool ReadActive(int x, int y, int w, int h, RgbaImage* out, std::string* error);
    // The camera drawn now into a temporary w x h render texture (the screen's size when 0) without
    // depth; its own target is restored.
    static bool RenderCamera(Camera& camera, int w, int h, RgbaImage* out, std::string* error);
    // Texture2D.ReadPixels: a rectangle of the active target into tex at (destX, destY); refused
    // (nothing changed) when either rectangle is outside. Apply() is the caller's.
    static bool ReadPixels(Texture2D& tex, const Rect& source, int destX, int destY, std::string* error);
    static std::shared_ptr<Texture2D> ToTexture(const RgbaImage& image, std::string name);
    static bool WritePng(const RgbaImage& image, const std::string& path, std::string* error);
};

// ScreenCapture: CaptureScreenshot(path) writes the screen once the frame is drawn (a relative
// path is under Application.persistentDataPath); CaptureScreenshotAsTexture reads it now.
class ScreenCapture {
public:
    static void CaptureScreenshot(const std::string& path, int superSize = 1);
    static std::shared_ptr<Texture2D> CaptureScreenshotAsTexture();
};

// Screenshots at given frames (`ecshell run --screenshot FRAME:FILE.png`): after frame FRAME is
// drawn its screen goes to FILE (atomically). A failure is logged with the file name.
class Screenshots {
public:
    // "120:shot.png" -> 120, "shot.png"; false with *error for anything else.
    static bool Parse(const std::string& spec, int* frame, std::string* path, std::string* error);
    static void Schedule(int frame, std::string path);
    static void Clear();
    // Takes those due (the render module calls it after each frame is drawn); the count written.
    static int TakeDue(int frame);
    static int pending();
};

}  // namespace engine
