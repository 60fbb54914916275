/*
 * Reads rendered pixels back from the render device and turns them into RGBA images, textures or
 * PNG files. FrameCapture does the reading: it binds the wanted target on the current Device,
 * copies the pixels, and puts the earlier target back where it changed it. ScreenCapture and
 * Screenshots build on it, the first reading at once or queueing a path, the second keeping the
 * queue by frame number. TakeDue empties the due part of that queue after a frame is drawn.
 * Failures come back as false or null, with a text in the optional error string or in the log.
 */
#include "engine/render/capture.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "engine/app/application.h"
#include "engine/camera/camera.h"
#include "engine/log/log.h"
#include "engine/render/device.h"
#include "engine/render/pipeline.h"
#include "engine/render/render_texture.h"
#include "util/file/atomic_file.h"
#include "util/file/read_file.h"

namespace engine {

namespace {
// Callback for the PNG writer: ctx is the std::string being built, and appending keeps the result
// right however many pieces the data arrives in.
void Append(void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size_t(size)); }

// Returns false so that a caller can set the text and leave in one statement; a null error pointer
// just drops the text.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

render::Device* DeviceOr(std::string* error, const char* what) {
    render::Device* d = render::Device::Current();
    if (!d && error) *error = std::string(what) + ": no render device (no host context)";
    return d;
}
}  // namespace

// An empty string is the failure result. The size check keeps the encoder from reading past the
// buffer: a 2x2 image must hold exactly 16 bytes.
std::string RgbaImage::EncodePng() const {
    std::string out;
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height) * 4) return out;
    // The flip works in place, so it is done on a copy and the image keeps its bottom-first rows.
    std::vector<uint8_t> rows(pixels);
    FlipRowsRgba(rows.data(), width, height);
    stbi_write_png_to_func(Append, &out, width, height, 4, rows.data(), width * 4);
    return out;
}

// Decoding goes through a temporary Texture2D, and out is written only after it has succeeded, so
// a failed call leaves the caller's image as it was.
bool RgbaImage::DecodeFile(const std::string& path, RgbaImage* out, std::string* error) {
    std::string bytes;
    if (!util::file::ReadWholeFile(path, bytes, error)) return false;
    Texture2D t("image", 0, 0);
    std::string why;
    if (!t.LoadImage(bytes, &why)) return Fail(error, path + ": " + why);
    out->width = t.width();
    out->height = t.height();
    out->pixels = t.pixels();
    return true;
}

bool FrameCapture::ReadScreen(RgbaImage* out, std::string* error) {
    render::Device* d = DeviceOr(error, "ReadScreen");
    if (!d) return false;
    RenderTexture* active = RenderTexture::active();
    d->BindTarget(nullptr);
    // The size must be read after the bind, because BindTarget is what sets it to that of the
    // screen.
    const glm::ivec2 size = d->targetSize();
    out->width = size.x;
    out->height = size.y;
    out->pixels.resize(size_t(size.x) * size_t(size.y) * 4);
    const bool ok = d->ReadPixels(0, 0, size.x, size.y, out->pixels.data(), error);
    if (active) d->BindTarget(active);
    return ok;
}

bool FrameCapture::ReadActive(int x, int y, int w, int h, RgbaImage* out, std::string* error) {
    render::Device* d = DeviceOr(error, "ReadPixels");
    if (!d) return false;
    if (!d->BindTarget(RenderTexture::active())) return Fail(error, "ReadPixels: the active render texture cannot be made");
    if (w <= 0 || h <= 0) return Fail(error, "ReadPixels: rectangle of " + std::to_string(w) + "x" + std::to_string(h) + " is empty");
    // Pixels go into a local buffer first, so a refused or failed read leaves out unchanged.
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    if (!d->ReadPixels(x, y, w, h, px.data(), error)) return false;
    out->width = w;
    out->height = h;
    out->pixels = std::move(px);
    return true;
}

bool FrameCapture::RenderCamera(Camera& camera, int w, int h, RgbaImage* out, std::string* error) {
    // Only a pair of zeros stands for the screen size; a single zero is passed on as it is.
    if (w == 0 && h == 0) {
        w = Screen::width();
        h = Screen::height();
    }
    auto rt = RenderTexture::GetTemporary(w, h, 0);
    if (!rt->Create(error)) return false;
    if (!RenderPipeline::RenderCamera(camera, rt.get(), error)) {
        RenderTexture::ReleaseTemporary(rt);
        return false;
    }
    // The shared pointer keeps the previously active texture alive until it is active again.
    auto previous = RenderTexture::activeShared();
    RenderTexture::SetActive(rt);
    const bool ok = ReadActive(0, 0, w, h, out, error);
    RenderTexture::SetActive(previous);
    // SetActive is followed by an explicit bind, so that the device's framebuffer, viewport and
    // target size match the restored target too; null binds the screen.
    if (render::Device* d = render::Device::Current()) d->BindTarget(previous.get());
    RenderTexture::ReleaseTemporary(rt);
    return ok;
}

bool FrameCapture::ReadPixels(Texture2D& tex, const Rect& source, int destX, int destY, std::string* error) {
    const auto finite = [](float v) { return std::isfinite(v); };
    // NaN and infinity are refused before rounding, since lround has no defined integer result for
    // them.
    if (!finite(source.x) || !finite(source.y) || !finite(source.width) || !finite(source.height))
        return Fail(error, "ReadPixels: the source rectangle is not a number");
    const int x = int(std::lround(source.x)), y = int(std::lround(source.y));
    const int w = int(std::lround(source.width)), h = int(std::lround(source.height));
    // The sums are made in 64 bits, so a large offset cannot overflow and slip past the check. An
    // empty or negative size can pass here, but ReadActive refuses it before any texel is written.
    if (destX < 0 || destY < 0 || int64_t(destX) + w > tex.width() || int64_t(destY) + h > tex.height())
        return Fail(error, "ReadPixels: " + std::to_string(w) + "x" + std::to_string(h) + " at (" + std::to_string(destX) +
                               ", " + std::to_string(destY) + ") does not fit the " + std::to_string(tex.width()) + "x" +
                               std::to_string(tex.height()) + " texture");
    RgbaImage img;
    if (!ReadActive(x, y, w, h, &img, error)) return false;
    for (int row = 0; row < h; ++row) {
        // Both buffers have four bytes a pixel, bottom row first. In a texture 8 wide, destination
        // (2, 1) starts at byte (1 * 8 + 2) * 4 = 40.
        uint8_t* dst = &tex.pixels()[(size_t(destY + row) * size_t(tex.width()) + size_t(destX)) * 4];
        std::copy_n(&img.pixels[size_t(row) * size_t(w) * 4], size_t(w) * 4, dst);
        // RGB24 has no alpha of its own although it is stored with four bytes, so the alpha read
        // from the target is replaced by opaque.
        if (tex.format() == TextureFormat::RGB24)
            for (int i = 0; i < w; ++i) dst[i * 4 + 3] = 255;
    }
    return true;
}

std::shared_ptr<Texture2D> FrameCapture::ToTexture(const RgbaImage& image, std::string name) {
    auto t = std::make_shared<Texture2D>(std::move(name), image.width, image.height);
    if (t->pixels().size() == image.pixels.size()) t->pixels() = image.pixels;
    t->Apply();
    return t;
}

bool FrameCapture::WritePng(const RgbaImage& image, const std::string& path, std::string* error) {
    const std::string png = image.EncodePng();
    if (png.empty()) return Fail(error, "cannot encode a " + std::to_string(image.width) + "x" + std::to_string(image.height) + " image as PNG");
    return util::file::WriteFileAtomic(path, png, error);
}

// ---- ScreenCapture

namespace {
// Sorted by frame, so the earliest request is at begin(); several requests for one frame are kept
// in the order they were added.
std::multimap<int, std::string>& Due() {
    static std::multimap<int, std::string> due;
    return due;
}
}  // namespace

void ScreenCapture::CaptureScreenshot(const std::string& path, int superSize) {
    (void)superSize;
    std::filesystem::path p(path);
    if (p.is_relative()) p = std::filesystem::path(Application::persistentDataPath()) / p;
    // Frame 0 is not later than any frame number, so the next TakeDue writes it.
    Screenshots::Schedule(0, p.string());
}

std::shared_ptr<Texture2D> ScreenCapture::CaptureScreenshotAsTexture() {
    RgbaImage img;
    std::string error;
    if (!FrameCapture::ReadScreen(&img, &error)) {
        Log::Error("ScreenCapture: " + error);
        return nullptr;
    }
    return FrameCapture::ToTexture(img, "Screenshot");
}

bool Screenshots::Parse(const std::string& spec, int* frame, std::string* path, std::string* error) {
    const size_t colon = spec.find(':');
    const std::string usage = "--screenshot wants FRAME:FILE.png (a frame number from 1 and a file name), not \"" + spec + "\"";
    // The split is at the first colon, so the file name may contain more of them: "5:C:/a.png"
    // gives frame 5 and "C:/a.png".
    if (colon == std::string::npos || colon == 0 || colon + 1 >= spec.size()) return Fail(error, usage);
    int n = 0;
    for (size_t i = 0; i < colon; ++i) {
        // The limit is tested before multiplying: at most 100000000 * 10 + 9 = 1000000009 is
        // reached, which fits an int.
        if (spec[i] < '0' || spec[i] > '9' || n > 100000000) return Fail(error, usage);
        n = n * 10 + (spec[i] - '0');
    }
    if (n < 1) return Fail(error, usage);
    *frame = n;
    *path = spec.substr(colon + 1);
    return true;
}

void Screenshots::Schedule(int frame, std::string path) { Due().emplace(frame, std::move(path)); }
void Screenshots::Clear() { Due().clear(); }
int Screenshots::pending() { return int(Due().size()); }

int Screenshots::TakeDue(int frame) {
    auto& due = Due();
    if (due.empty() || due.begin()->first > frame) return 0;
    RgbaImage img;
    std::string error;
    // The screen is read once and shared by all the files due now.
    const bool haveFrame = FrameCapture::ReadScreen(&img, &error);
    int written = 0;
    // Earlier frames are taken too, so a request whose frame was passed without a call is still
    // written. Entries are removed before writing, so a failed one is not tried again.
    while (!due.empty() && due.begin()->first <= frame) {
        const std::string path = due.begin()->second;
        due.erase(due.begin());
        // Starts as the read error, which is what gets logged when there was no frame to write.
        std::string why = error;
        if (haveFrame && FrameCapture::WritePng(img, path, &why)) {
            Log::Info("screenshot: frame " + std::to_string(frame) + " written to " + path);
            ++written;
        } else {
            Log::Error("screenshot: cannot write " + path + ": " + why);
        }
    }
    return written;
}

}  // namespace engine
