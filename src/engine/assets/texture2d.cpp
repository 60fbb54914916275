#include "engine/assets/texture2d.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <climits>

namespace engine {

namespace {
void AppendToString(void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
}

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
    if (png.size() < 24 || png.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) || png.substr(12, 4) != "IHDR")
        return false;
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | uint8_t(png[at + i]);
        return v;
    };
    w = be32(16);
    h = be32(20);
    return true;
}
}  // namespace

Texture2D::Texture2D(std::string name, int width, int height)
    : Asset(std::move(name)),
      width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(size_t(width_) * size_t(height_) * 4, 0) {}

Color Texture2D::GetPixel(int x, int y) const {
    if (width_ == 0 || height_ == 0) return {};
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    auto to8 = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    p[0] = to8(c.r);
    p[1] = to8(c.g);
    p[2] = to8(c.b);
    p[3] = to8(c.a);
}

bool Texture2D::LoadImage(std::string_view encoded, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (encoded.empty() || encoded.size() > size_t(INT_MAX)) return fail("not an image");
    const auto* bytes = reinterpret_cast<const unsigned char*>(encoded.data());
    // The header alone says how much the pixels take: refuse what is too large before decoding.
    uint64_t pw = 0, ph = 0;
    if (PngSize(encoded, pw, ph) && TooLargeSize(pw, ph)) return fail(TooLarge(pw, ph));
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(bytes, int(encoded.size()), &w, &h, &n)) return fail("not an image");
    if (w <= 0 || h <= 0) return fail("not an image");
    if (TooLargeSize(uint64_t(w), uint64_t(h))) return fail(TooLarge(uint64_t(w), uint64_t(h)));
    unsigned char* data = stbi_load_from_memory(bytes, int(encoded.size()), &w, &h, &n, 4);
    if (!data) return fail("not an image");
    width_ = w;
    height_ = h;
    pixels_.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return true;
}

std::string Texture2D::EncodeToPNG() const {
    std::string out;
    if (width_ == 0 || height_ == 0) return out;
    stbi_write_png_to_func(AppendToString, &out, width_, height_, 4, pixels_.data(), width_ * 4);
    return out;
}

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
