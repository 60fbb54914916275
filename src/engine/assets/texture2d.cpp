/*
 * Creates, edits, decodes and encodes textures held in memory as four bytes per pixel. Every size
 * passes SizeProblem or TooLargeSize before memory is taken for it, so pixels_ holds width *
 * height * 4 bytes. Decoding and encoding turn the rows over between the file's top-first order
 * and the texture's bottom-first order. SetPixel, SetPixels and SetPixels32 leave the version
 * alone, so a caller finishes its edits with Apply; LoadImage and Reinitialize raise it
 * themselves.
 */
#include "engine/assets/texture2d.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace engine {

namespace {
// stb's write callback; it may be called several times for one image, so each piece is appended to
// the string passed as ctx.
void AppendToString(void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
}

// The sides are tested first, which keeps w * h * 4 from overflowing: a PNG header can claim
// nearly 2^32 a side. Both limits matter: 16384x4096 is exactly 256 MiB and passes, 16384x16384
// has legal sides but is refused for its bytes.
bool TooLargeSize(uint64_t w, uint64_t h) {
    return w > uint64_t(Texture2D::kMaxImageSide) || h > uint64_t(Texture2D::kMaxImageSide) ||
           w * h * 4 > Texture2D::kMaxImageBytes;
}

std::string TooLarge(uint64_t w, uint64_t h) {
    return "image of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is too large (at most " +
           std::to_string(Texture2D::kMaxImageSide) + " pixels a side and " +
           std::to_string(Texture2D::kMaxImageBytes >> 20) + " MiB of pixels)";
}

// The size a PNG's header gives (stb refuses some huge ones itself, without saying why).
bool PngSize(std::string_view png, uint64_t& w, uint64_t& h) {
    // The 8-byte signature is followed by a chunk length and the name IHDR at 12, then width at 16
    // and height at 20, so 24 bytes are enough.
    if (png.size() < 24 || png.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) || png.substr(12, 4) != "IHDR")
        return false;
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        // PNG numbers are big-endian: bytes 00 00 01 00 give 256. The cast to uint8_t stops bytes
        // above 127 from being sign-extended.
        for (size_t i = 0; i < 4; ++i) v = v << 8 | uint8_t(png[at + i]);
        return v;
    };
    w = be32(16);
    h = be32(20);
    return true;
}
}  // namespace

Texture2D::Texture2D(std::string name, int width, int height, TextureFormat format, bool mipChain)
    : Texture(std::move(name)), format_(format), mipChain_(mipChain) {
    // A refused size leaves the texture 0x0 with no pixels and no message, since a constructor has
    // nothing to return.
    if (SizeProblem(width, height).empty()) {
        width_ = width;
        height_ = height;
        pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
        // New pixels are transparent black, but a format without alpha must read as opaque, so
        // each fourth byte becomes 255.
        if (format_ == TextureFormat::RGB24)
            for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
    }
}

std::string Texture2D::SizeProblem(int64_t width, int64_t height) {
    // Tested before the casts to unsigned below, where -1 would turn into a huge number and be
    // reported as too large. Zero is allowed.
    if (width < 0 || height < 0)
        return "texture size " + std::to_string(width) + "x" + std::to_string(height) + " is negative";
    if (TooLargeSize(uint64_t(width), uint64_t(height))) return TooLarge(uint64_t(width), uint64_t(height));
    return {};
}

// The range mirrors the values of TextureFormat and has to grow with it.
bool Texture2D::IsKnownFormat(int format) { return format >= 1 && format <= 5; }

std::shared_ptr<Texture2D> Texture2D::Create(std::string name, int width, int height, int format, bool mipChain,
                                             std::string* error) {
    std::string why = SizeProblem(width, height);
    // The format is checked while still an integer, before it is cast to the enum. If the size is
    // wrong too, only the size is reported.
    if (why.empty() && !IsKnownFormat(format)) why = "unknown texture format " + std::to_string(format);
    if (!why.empty()) {
        if (error) *error = std::move(why);
        return nullptr;
    }
    return std::make_shared<Texture2D>(std::move(name), width, height, TextureFormat(format), mipChain);
}

bool Texture2D::Reinitialize(int width, int height, std::string* error) {
    std::string why = SizeProblem(width, height);
    if (!why.empty()) {
        if (error) *error = std::move(why);
        return false;
    }
    // Nothing is changed until the size has passed, so a refusal keeps the old pixels.
    width_ = width;
    height_ = height;
    pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
    if (format_ == TextureFormat::RGB24)
        for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
    BumpVersion();
    return true;
}

// Rounds to the nearest byte, so 0.5 gives 128. NaN and both infinities become 0, while RGB24
// ignores the value and stays opaque.
uint8_t Texture2D::Alpha(float a) const {
    if (format_ == TextureFormat::RGB24) return 255;
    return uint8_t(std::clamp(std::isfinite(a) ? a : 0.0f, 0.0f, 1.0f) * 255.0f + 0.5f);
}

Color Texture2D::GetPixel(int x, int y) const {
    // An empty texture has no pixel to clamp to, and std::clamp needs a lower bound no greater
    // than the upper one.
    if (width_ == 0 || height_ == 0) return {};
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

namespace {
uint8_t To8(float v) { return uint8_t(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

void Texture2D::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    p[0] = To8(c.r);
    p[1] = To8(c.g);
    p[2] = To8(c.b);
    p[3] = Alpha(c.a);
}

bool Texture2D::GetPixels(int x, int y, int w, int h, std::vector<Color>* out) const {
    // Summed in 64 bits, so a large x plus w cannot overflow int and slip past the check. An empty
    // block inside the texture is accepted.
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > width_ || int64_t(y) + h > height_) return false;
    out->clear();
    out->reserve(size_t(w) * size_t(h));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) out->push_back(GetPixel(x + i, y + j));
    return true;
}

std::vector<Color> Texture2D::GetPixels() const {
    std::vector<Color> out;
    GetPixels(0, 0, width_, height_, &out);
    return out;
}

bool Texture2D::SetPixels(int x, int y, int w, int h, const std::vector<Color>& colors) {
    // Bounds and count are both checked before the first write, so a refused call changes no
    // pixel.
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > width_ || int64_t(y) + h > height_ ||
        colors.size() != size_t(w) * size_t(h))
        return false;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) SetPixel(x + i, y + j, colors[size_t(j) * size_t(w) + size_t(i)]);
    return true;
}

std::vector<Color32> Texture2D::GetPixels32() const {
    std::vector<Color32> out(size_t(width_) * size_t(height_));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {pixels_[i * 4], pixels_[i * 4 + 1], pixels_[i * 4 + 2], pixels_[i * 4 + 3]};
    return out;
}

// Copies bytes without going through float, for the whole texture only. Alpha is still forced to
// 255 for RGB24, as SetPixel does.
bool Texture2D::SetPixels32(const std::vector<Color32>& colors) {
    if (colors.size() != size_t(width_) * size_t(height_)) return false;
    for (size_t i = 0; i < colors.size(); ++i) {
        pixels_[i * 4] = colors[i].r;
        pixels_[i * 4 + 1] = colors[i].g;
        pixels_[i * 4 + 2] = colors[i].b;
        pixels_[i * 4 + 3] = format_ == TextureFormat::RGB24 ? 255 : colors[i].a;
    }
    return true;
}

// Swaps rows from the outside in through one spare row. With 5 rows it swaps 0 with 4 and 1 with
// 3, and the middle one stays.
void FlipRowsRgba(uint8_t* pixels, int width, int height) {
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = pixels + size_t(y) * row;
        uint8_t* b = pixels + size_t(height - 1 - y) * row;
        std::copy_n(a, row, tmp.data());
        std::copy_n(b, row, a);
        std::copy_n(tmp.data(), row, b);
    }
}

bool Texture2D::LoadImage(std::string_view encoded, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // stb takes the length as an int, so longer data is refused rather than cut by the cast.
    if (encoded.empty() || encoded.size() > size_t(INT_MAX)) return fail("not an image");
    const auto* bytes = reinterpret_cast<const unsigned char*>(encoded.data());
    // The header alone says how much the pixels take: refuse what is too large before decoding.
    uint64_t pw = 0, ph = 0;
    if (PngSize(encoded, pw, ph) && TooLargeSize(pw, ph)) return fail(TooLarge(pw, ph));
    int w = 0, h = 0, n = 0;
    // Reads only the header, so formats other than PNG also meet the size limit before their
    // pixels are decoded.
    if (!stbi_info_from_memory(bytes, int(encoded.size()), &w, &h, &n)) return fail("not an image");
    if (w <= 0 || h <= 0) return fail("not an image");
    if (TooLargeSize(uint64_t(w), uint64_t(h))) return fail(TooLarge(uint64_t(w), uint64_t(h)));
    // The final 4 asks for RGBA output whatever the file holds; n still reports the file's own
    // channel count.
    unsigned char* data = stbi_load_from_memory(bytes, int(encoded.size()), &w, &h, &n, 4);
    if (!data) return fail("not an image");
    // Members change only from here on, after every failure exit, which is what leaves the texture
    // intact on error.
    width_ = w;
    height_ = h;
    pixels_.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    FlipRowsRgba(pixels_.data(), width_, height_);
    // An RGB24 texture that loads a four-channel file becomes RGBA32, since otherwise later edits
    // would force the loaded alpha to 255.
    if (format_ == TextureFormat::RGB24 && n == 4) format_ = TextureFormat::RGBA32;
    BumpVersion();
    return true;
}

// Flips a copy, so the texture itself is untouched. An empty texture gives an empty string.
std::string Texture2D::EncodeToPNG() const {
    std::string out;
    if (width_ == 0 || height_ == 0) return out;
    // Image files are top row first.
    std::vector<uint8_t> rows(pixels_);
    FlipRowsRgba(rows.data(), width_, height_);
    stbi_write_png_to_func(AppendToString, &out, width_, height_, 4, rows.data(), width_ * 4);
    return out;
}

// Works like EncodeToPNG, but JPEG has no alpha, so that channel is lost. Quality is held to
// 1..100.
std::string Texture2D::EncodeToJPG(int quality) const {
    std::string out;
    if (width_ == 0 || height_ == 0) return out;
    std::vector<uint8_t> rows(pixels_);
    FlipRowsRgba(rows.data(), width_, height_);
    stbi_write_jpg_to_func(AppendToString, &out, width_, height_, 4, rows.data(), std::clamp(quality, 1, 100));
    return out;
}

// Starts from an empty RGBA32 texture and lets LoadImage set the size; on failure the half-made
// object is dropped.
std::shared_ptr<Texture2D> Texture2D::Decode(std::string name, std::string_view encoded, std::string* error) {
    auto tex = std::make_shared<Texture2D>(std::move(name), 0, 0);
    if (!tex->LoadImage(encoded, error)) return nullptr;
    return tex;
}

AssetKindInfo Texture2DKind() {
    AssetKindInfo k;
    k.id = AssetKind::Texture2D;
    k.name = "Texture2D";
    k.extensions = {".png", ".jpg", ".jpeg"};
    k.decode = [](const AssetDecodeContext& ctx, std::string& error) -> AssetPtr {
        return Texture2D::Decode(ctx.name, ctx.data, &error);
    };
    return k;
}

}  // namespace engine
