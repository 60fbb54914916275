#pragma once
// Texture2D: pixels kept as RGBA8, row 0 at the bottom (the engine's and OpenGL's texture origin:
// GetPixel(0, 0) is the bottom-left pixel). Image files are top row first: LoadImage and
// EncodeToPNG/EncodeToJPG turn the rows over, the only place that does.
//
// Stored in bundles as an image file (PNG; JPEG and the other formats stb reads decode too), packed
// from .png, .jpg and .jpeg files as they are.
//
// The format is the engine's integer code; pixels stay RGBA8 whatever it is, and formats without
// alpha (RGB24) read alpha as 1. Pixel changes reach the GPU at Apply().
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/rect.h"
#include "engine/assets/texture.h"

namespace engine {

enum class TextureFormat { Alpha8 = 1, ARGB4444 = 2, RGB24 = 3, RGBA32 = 4, ARGB32 = 5 };

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color32&) const = default;
};

class Texture2D : public Texture {
public:
    static constexpr AssetKind kKind = AssetKind::Texture2D;
    // Images larger than this are refused before they are decoded, and textures larger than this
    // are not made.
    static constexpr int kMaxImageSide = 16384;
    static constexpr uint64_t kMaxImageBytes = uint64_t(256) << 20;  // decoded RGBA8

    // Sizes outside 0..kMaxImageSide (or above kMaxImageBytes) give an empty texture; use Create to
    // be told why.
    Texture2D(std::string name, int width, int height, TextureFormat format = TextureFormat::RGBA32,
              bool mipChain = false);
    Texture2D(const Texture2D& other) = default;
    // A new texture, or null with *error ("texture of 20000x20000 pixels is too large ...",
    // "unknown texture format 99").
    static std::shared_ptr<Texture2D> Create(std::string name, int width, int height, int format, bool mipChain,
                                             std::string* error);
    static bool IsKnownFormat(int format);

    AssetKind kind() const override { return kKind; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    TextureFormat format() const { return format_; }
    bool mipChain() const { return mipChain_; }
    bool isReadable = true;

    const std::vector<uint8_t>& pixels() const { return pixels_; }
    std::vector<uint8_t>& pixels() { return pixels_; }
    Color GetPixel(int x, int y) const;  // clamped to the texture
    void SetPixel(int x, int y, Color c);  // ignored outside
    // The block x, y, w, h, rows from the bottom; false (and nothing read or changed) when the block
    // is not inside the texture or colors has the wrong count.
    bool GetPixels(int x, int y, int w, int h, std::vector<Color>* out) const;
    std::vector<Color> GetPixels() const;
    bool SetPixels(int x, int y, int w, int h, const std::vector<Color>& colors);
    bool SetPixels(const std::vector<Color>& colors) { return SetPixels(0, 0, width_, height_, colors); }
    std::vector<Color32> GetPixels32() const;
    bool SetPixels32(const std::vector<Color32>& colors);
    // New size (pixels cleared); false when the size is refused.
    bool Reinitialize(int width, int height, std::string* error = nullptr);
    // Makes the pixel changes visible to the GPU.
    void Apply() { BumpVersion(); }

    // Replaces the size and pixels with a decoded PNG (or JPEG, ...); false, with `error`, and
    // unchanged when the data is not an image or its header asks for more than the limits above.
    bool LoadImage(std::string_view encoded, std::string* error = nullptr);
    std::string EncodeToPNG() const;
    std::string EncodeToJPG(int quality = 75) const;
    static std::shared_ptr<Texture2D> Decode(std::string name, std::string_view encoded,
                                             std::string* error = nullptr);
    // Packs the textures onto this one (its new size: powers of two up to maxSize a side), padding
    // pixels apart; each one's rectangle in uv units (0..1), in order. Empty (and *error, the
    // texture unchanged) when they do not fit.
    std::vector<Rect> PackTextures(const std::vector<std::shared_ptr<Texture2D>>& textures, int padding, int maxSize,
                                   std::string* error = nullptr);
    // Why a size is refused, or "" when it is fine.
    static std::string SizeProblem(int64_t width, int64_t height);

private:
    uint8_t Alpha(float a) const;
    int width_ = 0, height_ = 0;
    TextureFormat format_ = TextureFormat::RGBA32;
    bool mipChain_ = false;
    std::vector<uint8_t> pixels_;
};

// Rows of an RGBA8 image turned over (top first <-> bottom first), in place.
void FlipRowsRgba(uint8_t* pixels, int width, int height);

}  // namespace engine
