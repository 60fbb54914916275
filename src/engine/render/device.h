#pragma once
// The render device: the GLES 3.0 state of the current host context (engine/host/gl_context.h):
// compiled shader programs, uploaded textures, render targets, one streaming vertex/index buffer,
// tracked state (only changes reach GL) and the counters of the frame.
//
// Every drawing path ends in gl::Check in debug builds. Main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {
class Shader;
class Material;
class MaterialPropertyBlock;
class Texture;
class RenderTexture;
namespace host {
class GlContext;
}
}  // namespace engine

namespace engine::render {

struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec4 color{1.0f};
    glm::vec2 uv{0.0f};
};

enum class StencilMode : uint8_t { None = 0, Test = 1, Increment = 2, Decrement = 3 };

// What one draw needs besides its geometry. Equal states can share one draw call.
struct DrawState {
    const Shader* shader = nullptr;  // null: the error shader
    const Material* material = nullptr;
    const MaterialPropertyBlock* block = nullptr;
    const Texture* mainTexture = nullptr;  // replaces the material's "_MainTex" when set
    unsigned rawTexture = 0;               // a device texture (glyph atlas) as "_MainTex"
    bool depthTest = false;
    StencilMode stencil = StencilMode::None;
    uint8_t stencilRef = 0;  // Test: equal to ref; Increment/Decrement: where equal to ref (before)
    bool colorWrite = true;
    bool scissor = false;
    glm::ivec4 scissorRect{0};  // x, y, w, h in target pixels
    bool SameBatch(const DrawState& o) const;
};

struct FrameStats {
    int drawCalls = 0;
    int stateChanges = 0;  // program, texture, blend, depth, stencil and scissor changes
    int triangles = 0;
    int cameras = 0;
};

class Device {
public:
    // The device of the current host context, made on first use (null when there is no context
    // or it cannot be made current).
    static Device* Current();
    // Drops the device of a context that goes away (the host calls it before destroying one).
    static void Forget();

    ~Device();

    // Binds a render texture (created when needed) or, with null, the screen; the viewport covers
    // it. False (logged) when the target cannot be made.
    bool BindTarget(RenderTexture* target);
    glm::ivec2 targetSize() const { return targetSize_; }
    void SetViewport(glm::ivec4 rect);
    void Clear(bool color, glm::vec4 colorValue, bool depth, bool stencil);
    // The same inside a rectangle of the target only.
    void ClearRect(glm::ivec4 rect, bool color, glm::vec4 colorValue, bool depth, bool stencil);
    void SetViewProjection(const glm::mat4& vp) { viewProjection_ = vp; }

    // Draws in two steps: the geometry of many draws at once, then ranges of its indices, positions
    // multiplied by the view-projection and `model`.
    void Upload(std::span<const Vertex> vertices, std::span<const uint32_t> indices);
    void DrawUploaded(const DrawState& state, uint32_t firstIndex, uint32_t count, const glm::mat4& model);

    // RGBA8 pixels of the bound target, rows bottom first; false (and *error) when the rectangle is
    // not inside it.
    bool ReadPixels(int x, int y, int w, int h, uint8_t* out, std::string* error);

    // GPU side of render textures (RenderTexture::Create/Release call these).
    bool CreateTarget(RenderTexture& rt, std::string* error);
    void ReleaseTarget(RenderTexture& rt);

    int maxTextureSize() const { return maxTextureSize_; }
    FrameStats& stats() { return stats_; }
    void ResetStats() { stats_ = {}; }
    host::GlContext* context() const { return context_; }
    uint64_t generation() const { return generation_; }

    // A texture of single-channel pixels (glyph atlases): made or replaced, then updated in parts.
    unsigned CreateAlphaTexture(int w, int h);
    void UpdateAlphaTexture(unsigned tex, int x, int y, int w, int h, const uint8_t* pixels);
    void DeleteTexture(unsigned tex);

private:
    struct Program;
    Device(host::GlContext* context, uint64_t generation);
    Program* ProgramFor(const Shader& shader);
    unsigned TextureFor(const Texture* texture);
    void ApplyState(const DrawState& state, Program& p);
    void BindTexture(int unit, unsigned tex);

    host::GlContext* context_;
    uint64_t generation_;
    int maxTextureSize_ = 0;
    unsigned vao_ = 0, vbo_ = 0, ibo_ = 0;
    size_t vboSize_ = 0, iboSize_ = 0;
    unsigned whiteTexture_ = 0;
    glm::ivec2 targetSize_{0};
    glm::mat4 viewProjection_{1.0f};
    std::unordered_map<const Shader*, std::unique_ptr<Program>> programs_;
    FrameStats stats_;
    // Tracked GL state.
    unsigned curProgram_ = 0;
    int curBlend_ = -1;
    int curDepth_ = -1;
    int curStencil_ = -1;
    int curStencilRef_ = -1;
    int curColorWrite_ = -1;
    int curScissor_ = -1;
    glm::ivec4 curScissorRect_{-1};
    unsigned curTextures_[8] = {};
    friend struct DeviceAccess;
};

}  // namespace engine::render
