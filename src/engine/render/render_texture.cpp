/*
 * Keeps a render texture's size and depth, with its GPU target behind gpuHandle, which the current
 * device makes and releases. Size and depth can change only while the texture does not count as
 * created. Two statics, the active target and a pool of temporaries, hold shared ownership across
 * instances.
 */
#include "engine/render/render_texture.h"

#include <algorithm>
#include <vector>

#include "engine/log/log.h"
#include "engine/render/device.h"

namespace engine {

namespace {
std::shared_ptr<RenderTexture>& Active() {
    static std::shared_ptr<RenderTexture> active;
    return active;
}
std::vector<std::shared_ptr<RenderTexture>>& TemporaryPool() {
    static std::vector<std::shared_ptr<RenderTexture>> pool;
    return pool;
}
}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth)
    : Texture("RenderTexture"), width_(width), height_(height), depth_(depth) {}

RenderTexture::~RenderTexture() = default;

std::string RenderTexture::Problem() const {
    if (width_ <= 0 || height_ <= 0)
        return "size " + std::to_string(width_) + "x" + std::to_string(height_) + " must be positive";
    if (width_ > 16384 || height_ > 16384) return "larger than 16384 pixels a side";
    if (depth_ != 0 && depth_ != 16 && depth_ != 24)
        return "depth " + std::to_string(depth_) + " must be 0, 16 or 24";
    return {};
}

bool RenderTexture::SetSize(int width, int height, std::string* error) {
    if (IsCreated()) {
        if (error) *error = "RenderTexture: cannot change the size of a created render texture (Release it first)";
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

bool RenderTexture::SetDepth(int depth, std::string* error) {
    if (IsCreated()) {
        if (error) *error = "RenderTexture: cannot change the depth of a created render texture (Release it first)";
        return false;
    }
    depth_ = depth;
    return true;
}

// Succeeds at once when already created. Without a device, a bad size or depth is reported ahead
// of the missing device; with one, CreateTarget decides.
bool RenderTexture::Create(std::string* error) {
    if (IsCreated()) return true;
    render::Device* d = render::Device::Current();
    if (!d) {
        const std::string problem = Problem();
        std::string why = "RenderTexture " + std::to_string(width_) + "x" + std::to_string(height_) + ": " +
                          (problem.empty() ? std::string("no render device (no host context)") : problem);
        Log::Error(why);
        if (error) *error = std::move(why);
        return false;
    }
    if (!d->CreateTarget(*this, error)) return false;
    BumpVersion();
    return true;
}

// The handle is dropped even when no device is current; size and depth stay, so Create can be
// called again.
void RenderTexture::Release() {
    if (!gpuHandle) return;
    if (render::Device* d = render::Device::Current()) d->ReleaseTarget(*this);
    gpuHandle.reset();
}

// A handle alone is not enough: without a current device the texture counts as not created.
bool RenderTexture::IsCreated() const {
    render::Device* d = render::Device::Current();
    return gpuHandle != nullptr && d != nullptr;
}

RenderTexture* RenderTexture::active() { return Active().get(); }
const std::shared_ptr<RenderTexture>& RenderTexture::activeShared() { return Active(); }
void RenderTexture::SetActive(std::shared_ptr<RenderTexture> rt) { Active() = std::move(rt); }

// A match needs the same width, height and depth, and leaves the pool so the next caller cannot
// get it too. Nothing is cleared on reuse.
std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth) {
    auto& pool = TemporaryPool();
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        if ((*it)->width() == width && (*it)->height() == height && (*it)->depth() == depth) {
            auto rt = *it;
            pool.erase(it);
            return rt;
        }
    }
    auto rt = std::make_shared<RenderTexture>(width, height, depth);
    rt->SetName("TempBuffer " + std::to_string(width) + "x" + std::to_string(height));
    return rt;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt) {
    if (!rt) return;
    auto& pool = TemporaryPool();
    // Pooling one texture twice would let two later GetTemporary calls return the same object.
    if (std::find(pool.begin(), pool.end(), rt) != pool.end()) return;
    // The pool holds at most eight; the entry released longest ago gives way.
    if (pool.size() >= 8) pool.erase(pool.begin());
    pool.push_back(rt);
}

}  // namespace engine
