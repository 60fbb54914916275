#pragma once
// Texture: what a material, a raw image or a sprite samples (Texture2D pixels, a RenderTexture's
// colour). The renderer keeps the GPU copy in gpuHandle and re-uploads when version() changes.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/asset_kinds.h"

namespace engine {

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2, MirrorOnce = 3 };

class Texture : public Asset {
public:
    explicit Texture(std::string name) : Asset(std::move(name)) {}
    Texture(const Texture& other) : Asset(other), filterMode(other.filterMode), wrapMode(other.wrapMode) {}
    virtual int width() const = 0;
    virtual int height() const = 0;
    int filterMode = int(FilterMode::Bilinear);
    int wrapMode = int(TextureWrapMode::Clamp);
    // Grows whenever the pixels the GPU should see change (Apply, LoadImage, a new size).
    uint64_t version() const { return version_; }
    void BumpVersion() { ++version_; }

    // The renderer's GPU copy (opaque here; released with the texture).
    struct GpuHandle {
        virtual ~GpuHandle() = default;
    };
    mutable std::unique_ptr<GpuHandle> gpuHandle;

private:
    uint64_t version_ = 1;
};

}  // namespace engine
