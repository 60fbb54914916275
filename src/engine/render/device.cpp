/*
 * Draws triangles through OpenGL for whichever host context is current, and owns the GL objects
 * this takes. Device::Current creates the device on first use and replaces it when the context
 * changes; a generation number tells GPU handles of the live device from those of earlier ones. A
 * draw needs its target bound, its geometry uploaded and then DrawUploaded, which finds the
 * compiled program, applies state and sets uniforms from the property block, the material or
 * defaults. Shaders and textures are uploaded lazily at that point. GL state is mirrored in the
 * cur... fields to skip repeated calls, so code that changes GL directly must update or invalidate
 * them.
 */
#include "engine/render/device.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/assets/material.h"
#include "engine/assets/texture2d.h"
#include "engine/host/gl_context.h"
#include "engine/log/log.h"
#include "engine/render/gl.h"
#include "engine/render/property_block.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"

namespace engine::render {

namespace {

// Never destroyed at exit (the context may be gone by then); Forget deletes it while its context
// is still current.
struct DeviceSlot {
    Device* device = nullptr;
    Device* get() const { return device; }
    explicit operator bool() const { return device != nullptr; }
    Device* operator->() const { return device; }
    // The slot is switched before the old device is deleted, so whatever runs during the deletion
    // already sees the new value and cannot reach the device that is going away.
    void reset(Device* d = nullptr) {
        Device* old = device;
        device = d;
        delete old;
    }
};
DeviceSlot& CurrentDevice() {
    static DeviceSlot* slot = new DeviceSlot;
    return *slot;
}
// Raised before each device is made, so the first one has generation 1 and 0 is left to mean no
// device.
uint64_t& Generation() {
    static uint64_t g = 0;
    return g;
}
// The generation of the live device (0: none); GPU handles of other generations are not deleted
// (their context took them with it).
uint64_t LiveGeneration() { return CurrentDevice() ? CurrentDevice()->generation() : 0; }

// GPU side of a Texture2D. The version is that of the pixels last handled, and a difference from
// the texture's own version triggers a new upload. tooLarge remembers a refused size, so that it
// is logged once and not on every draw.
struct TextureHandle final : Texture::GpuHandle {
    unsigned name = 0;
    uint64_t version = 0;
    uint64_t generation = 0;
    bool tooLarge = false;
    ~TextureHandle() override {
        // GL names are small numbers that a new context hands out again, so deleting a name of an
        // older generation could destroy an unrelated texture.
        if (name && generation == LiveGeneration()) glDeleteTextures(1, &name);
    }
};

// GPU side of a RenderTexture: the framebuffer, its colour texture and an optional depth buffer.
// Names still 0 are skipped on destruction, so a half-built target is cleaned up correctly too.
struct TargetHandle final : Texture::GpuHandle {
    unsigned fbo = 0, color = 0, depth = 0;
    uint64_t generation = 0;
    ~TargetHandle() override {
        if (generation != LiveGeneration()) return;
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteTextures(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
    }
};

// Returns 0 on failure with the compiler's message in log; the shader object is deleted then, so
// the caller has nothing to release.
unsigned Compile(GLenum type, const std::string& source, std::string* log) {
    unsigned s = glCreateShader(type);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
        *log = buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// A linked shader with the uniforms found in it. A failed one is kept as well, so a broken shader
// is neither compiled nor logged again at each draw. The weak owner shows whether the Shader whose
// address is the map key still exists.
struct Device::Program {
    unsigned id = 0;
    bool failed = false;
    BlendMode blend = BlendMode::Opaque;
    struct Uniform {
        std::string name;
        GLenum type;
        int location;
        int unit;  // samplers
    };
    std::vector<Uniform> uniforms;
    std::weak_ptr<const Object> owner;
};

// Two draws may be merged only if nothing that reaches GL differs. The scissor rectangle counts
// only while scissoring is on, so leftover rectangles do not split batches.
bool DrawState::SameBatch(const DrawState& o) const {
    return shader == o.shader && material == o.material && block == o.block && mainTexture == o.mainTexture &&
           rawTexture == o.rawTexture &&
           depthTest == o.depthTest && stencil == o.stencil && stencilRef == o.stencilRef &&
           colorWrite == o.colorWrite && scissor == o.scissor && (!scissor || scissorRect == o.scissorRect);
}

Device* Device::Current() {
    host::GlContext* ctx = host::CurrentContext();
    auto& d = CurrentDevice();
    if (!ctx) {
        d.reset();
        return nullptr;
    }
    if (d && d->context_ == ctx) return d.get();
    // The old device goes before the new context is made current, because its destructor makes its
    // own context current to delete its objects.
    d.reset();
    if (!ctx->MakeCurrent()) return nullptr;
    // Lets the host drop the device while the context can still be used, which is when its GL
    // objects can be deleted.
    host::SetContextReleaseHook(&Device::Forget);
    d.reset(new Device(ctx, ++Generation()));
    return d.get();
}

void Device::Forget() { CurrentDevice().reset(); }

Device::Device(host::GlContext* context, uint64_t generation) : context_(context), generation_(generation) {
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    glGenVertexArrays(1, &vao_);
    // The vertex array and both buffers stay bound for the device's life; Upload and DrawUploaded
    // rely on that and do not bind them again.
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    // Vertices carry no normal, so attribute 3 is left disabled and shaders that read it get the
    // constant (0, 0, 1).
    glVertexAttrib3f(3, 0, 0, 1);
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    // Stands in for missing, empty or unusable textures: it samples as 1 in each channel, so
    // multiplying by it leaves a colour unchanged.
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Rows are tightly packed. With GL's default alignment of 4, a one-byte-per-pixel image 5 wide
    // would be read with 8 bytes a row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::Check("creating the render device");
}

Device::~Device() {
    // If the context can no longer be made current, the GL calls are left out, as they would act
    // on another context or on none.
    if (context_ && context_->MakeCurrent()) {
        for (auto& [s, p] : programs_)
            if (p->id) glDeleteProgram(p->id);
        glDeleteBuffers(1, &vbo_);
        glDeleteBuffers(1, &ibo_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteTextures(1, &whiteTexture_);
        gl::Check("releasing the render device");
    }
}

// Gives the compiled program of a shader, building it on first use. Null means that it failed, and
// the caller chooses the substitute.
Device::Program* Device::ProgramFor(const Shader& shader) {
    auto it = programs_.find(&shader);
    if (it != programs_.end()) {
        // A new Shader can be allocated at the address of a destroyed one. An expired owner
        // reveals this, and the stale program is dropped and built anew.
        if (!it->second->owner.expired()) return it->second->failed ? nullptr : it->second.get();
        if (it->second->id) glDeleteProgram(it->second->id);
        programs_.erase(it);
    }
    auto p = std::make_unique<Program>();
    // This needs the shader to be owned by a shared_ptr; shared_from_this throws otherwise.
    p->owner = std::static_pointer_cast<const Object>(shader.shared_from_this());
    p->blend = shader.blend();
    std::string log;
    unsigned vs = Compile(GL_VERTEX_SHADER, shader.vertexSource(), &log);
    // The fragment stage is skipped when the vertex stage has failed, so the log keeps the first
    // error.
    unsigned fs = vs ? Compile(GL_FRAGMENT_SHADER, shader.fragmentSource(), &log) : 0;
    if (vs && fs) {
        p->id = glCreateProgram();
        glAttachShader(p->id, vs);
        glAttachShader(p->id, fs);
        // Locations take effect at link time, so they are bound before it. They must match the
        // attribute indices set up in the constructor, which serve all programs.
        glBindAttribLocation(p->id, 0, "a_position");
        glBindAttribLocation(p->id, 1, "a_color");
        glBindAttribLocation(p->id, 2, "a_uv");
        glBindAttribLocation(p->id, 3, "a_normal");
        glLinkProgram(p->id);
        GLint ok = 0;
        glGetProgramiv(p->id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buf[1024] = {};
            glGetProgramInfoLog(p->id, sizeof buf - 1, nullptr, buf);
            log = buf;
            glDeleteProgram(p->id);
            p->id = 0;
        }
    }
    // A shader attached to a program is only marked for deletion here, and GL frees it together
    // with the program.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!p->id) {
        p->failed = true;
        Log::Error("Shader " + shader.name() + ": cannot be compiled; drawing with the error shader: " + log);
    } else {
        GLint count = 0;
        glGetProgramiv(p->id, GL_ACTIVE_UNIFORMS, &count);
        int unit = 0;
        for (GLint i = 0; i < count; ++i) {
            char name[128] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(p->id, GLuint(i), sizeof name - 1, nullptr, &size, &type, name);
            Program::Uniform u{name, type, glGetUniformLocation(p->id, name), -1};
            // Samplers get units 0 to 7 in the order GL lists them, matching the eight slots that
            // BindTarget walks in curTextures_. Further ones keep -1 and are skipped when drawing.
            if (type == GL_SAMPLER_2D && unit < 8) u.unit = unit++;
            // Active uniforms without a location, such as members of uniform blocks, cannot be set
            // one by one and are left out.
            if (u.location >= 0) p->uniforms.push_back(std::move(u));
        }
        // glUniform1i acts on the program in use. The sampler units are stored in the program, so
        // setting them once is enough.
        glUseProgram(p->id);
        curProgram_ = p->id;
        for (auto& u : p->uniforms)
            if (u.unit >= 0) glUniform1i(u.location, u.unit);
    }
    gl::Check("compiling a shader");
    Program* raw = p.get();
    programs_[&shader] = std::move(p);
    return raw->failed ? nullptr : raw;
}

// Gives the GL name to sample for a texture, creating or refreshing it when needed; null and
// unusable textures give the white one.
unsigned Device::TextureFor(const Texture* texture) {
    if (!texture) return whiteTexture_;
    if (auto* rt = dynamic_cast<const RenderTexture*>(texture)) {
        auto* h = dynamic_cast<TargetHandle*>(rt->gpuHandle.get());
        // A handle from an earlier device is as good as none: the target is made again, and what
        // had been drawn into it is not carried over.
        if (!h || h->generation != generation_) {
            if (!const_cast<RenderTexture*>(rt)->Create(nullptr)) return whiteTexture_;
            h = dynamic_cast<TargetHandle*>(rt->gpuHandle.get());
        }
        return h ? h->color : whiteTexture_;
    }
    auto* t2 = dynamic_cast<const Texture2D*>(texture);
    if (!t2 || t2->width() == 0 || t2->height() == 0) return whiteTexture_;
    auto* h = dynamic_cast<TextureHandle*>(t2->gpuHandle.get());
    if (!h || h->generation != generation_) {
        auto fresh = std::make_unique<TextureHandle>();
        fresh->generation = generation_;
        h = fresh.get();
        // Replacing the handle destroys the old one, whose destructor leaves GL alone because its
        // generation is not the live one.
        t2->gpuHandle = std::move(fresh);
    }
    if (h->version == t2->version()) return h->tooLarge ? whiteTexture_ : h->name;
    // Recorded before the size check, so an oversized texture is looked at again only when its
    // version changes.
    h->version = t2->version();
    if (t2->width() > maxTextureSize_ || t2->height() > maxTextureSize_) {
        if (!h->tooLarge)
            Log::Error("Texture2D " + t2->name() + ": " + std::to_string(t2->width()) + "x" +
                       std::to_string(t2->height()) + " is larger than the device allows (" +
                       std::to_string(maxTextureSize_) + " a side); drawn white");
        h->tooLarge = true;
        return whiteTexture_;
    }
    h->tooLarge = false;
    if (!h->name) glGenTextures(1, &h->name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, h->name);
    // This bind bypasses BindTexture, so the record for unit 0 is corrected by hand; otherwise a
    // later BindTexture could wrongly skip its work.
    curTextures_[0] = h->name;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t2->width(), t2->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 t2->pixels().data());
    // Filter modes other than Point become plain linear. Only level 0 is uploaded, and a mipmap
    // filter would make the texture incomplete.
    const GLint filter = t2->filterMode == int(FilterMode::Point) ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const GLint wrap = t2->wrapMode == int(TextureWrapMode::Repeat)   ? GL_REPEAT
                       : t2->wrapMode == int(TextureWrapMode::Mirror) ? GL_MIRRORED_REPEAT
                                                                      : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    gl::Check("uploading a texture");
    return h->name;
}

// Binds only on a change, which is also what the state change count measures. It is correct as
// long as direct binds elsewhere keep curTextures_ up to date.
void Device::BindTexture(int unit, unsigned tex) {
    if (curTextures_[unit] == tex) return;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, tex);
    curTextures_[unit] = tex;
    ++stats_.stateChanges;
}

// Builds the framebuffer for a render texture and gives it to the texture only once it is
// complete. On failure the texture keeps the handle it had, and the reason is logged and put in
// error.
bool Device::CreateTarget(RenderTexture& rt, std::string* error) {
    auto fail = [&](std::string why) {
        why = "RenderTexture " + std::to_string(rt.width()) + "x" + std::to_string(rt.height()) + ": " + why;
        Log::Error(why);
        if (error) *error = std::move(why);
        return false;
    };
    std::string problem = rt.Problem();
    if (problem.empty() && (rt.width() > maxTextureSize_ || rt.height() > maxTextureSize_))
        problem = "larger than the device allows (" + std::to_string(maxTextureSize_) + " a side)";
    if (!problem.empty()) return fail(problem);
    gl::Check("before creating a render texture");
    // Creation can be triggered in the middle of a frame, by sampling or binding a target that has
    // no handle yet, so the framebuffer in use is remembered and bound again below.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    auto h = std::make_unique<TargetHandle>();
    h->generation = generation_;
    glGenTextures(1, &h->color);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, h->color);
    curTextures_[0] = h->color;
    // No pixels are given, so the contents are undefined until the target is cleared or drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rt.width(), rt.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLint filter = rt.filterMode == int(FilterMode::Point) ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &h->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, h->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, h->color, 0);
    // A depth of 0 gives no depth buffer and 16 gives depth without stencil; other positive values
    // give 24-bit depth with 8-bit stencil, which masks drawn into this target need.
    if (rt.depth() > 0) {
        glGenRenderbuffers(1, &h->depth);
        glBindRenderbuffer(GL_RENDERBUFFER, h->depth);
        if (rt.depth() == 16) {
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, rt.width(), rt.height());
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, h->depth);
        } else {
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, rt.width(), rt.height());
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, h->depth);
        }
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const bool ok = gl::CheckAlways("creating a render texture") && status == GL_FRAMEBUFFER_COMPLETE;
    // Done before the result is looked at, so a failure also leaves the earlier framebuffer bound.
    // The unfinished objects are then deleted by the handle's destructor.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    if (!ok) return fail("the device cannot make it (framebuffer status " + std::to_string(status) + ")");
    rt.gpuHandle = std::move(h);
    return true;
}

void Device::ReleaseTarget(RenderTexture& rt) {
    // GL unbinds a deleted texture from its units and may reuse its name. Clearing all the records
    // avoids taking a new texture with the old name for one that is already bound.
    for (unsigned& t : curTextures_) t = 0;
    rt.gpuHandle.reset();
    gl::Check("releasing a render texture");
}

// Makes target, or the screen when null, the place for drawing and reading, and resets the
// viewport to its full size. If the target cannot be made, it returns false with the earlier
// binding and targetSize_ unchanged.
bool Device::BindTarget(RenderTexture* target) {
    unsigned fbo = context_->defaultFramebuffer();
    glm::ivec2 size{context_->width(), context_->height()};
    if (target) {
        auto* h = dynamic_cast<TargetHandle*>(target->gpuHandle.get());
        if (!h || h->generation != generation_) {
            if (!target->Create(nullptr)) return false;
            h = dynamic_cast<TargetHandle*>(target->gpuHandle.get());
        }
        fbo = h->fbo;
        size = {target->width(), target->height()};
        // A texture being drawn into is not sampled meanwhile.
        for (int i = 0; i < 8; ++i)
            if (curTextures_[i] == h->color) BindTexture(i, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    targetSize_ = size;
    SetViewport({0, 0, size.x, size.y});
    gl::Check("binding a render target");
    return true;
}

void Device::SetViewport(glm::ivec4 r) {
    // A negative width or height is a GL error, so it becomes 0.
    glViewport(r.x, r.y, std::max(0, r.z), std::max(0, r.w));
    gl::Check("setting the viewport");
}

void Device::Clear(bool color, glm::vec4 c, bool depth, bool stencil) {
    GLbitfield bits = 0;
    if (color) {
        // glClear obeys the write masks, so a mask left off by an earlier draw would make the
        // clear do nothing. The record is updated to match.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        curColorWrite_ = 1;
        glClearColor(c.r, c.g, c.b, c.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        glDepthMask(GL_TRUE);
        // The depth mask was changed without touching the test, a mix that none of ApplyState's
        // values describes. -1 matches none of them, so the next draw sets the depth state afresh.
        curDepth_ = -1;
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil) {
        glStencilMask(0xff);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits) glClear(bits);
    gl::Check("clearing");
}

void Device::ClearRect(glm::ivec4 r, bool color, glm::vec4 colorValue, bool depth, bool stencil) {
    // The scissor test limits glClear as well, which confines the clear to the rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x, r.y, std::max(0, r.z), std::max(0, r.w));
    Clear(color, colorValue, depth, stencil);
    glDisable(GL_SCISSOR_TEST);
    // The next draw must set its scissor state again, since both the switch and the rectangle were
    // changed behind the record.
    curScissor_ = -1;
}

// Brings GL to the wanted state, touching only what differs from the recorded values. A new piece
// of state needs its own record and comparison here, or it leaks from one draw into the next.
void Device::ApplyState(const DrawState& s, Program& p) {
    if (curProgram_ != p.id) {
        glUseProgram(p.id);
        curProgram_ = p.id;
        ++stats_.stateChanges;
    }
    const int blend = int(p.blend);
    if (curBlend_ != blend) {
        if (p.blend == BlendMode::Opaque) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            // Alpha gets factors of its own so that coverage adds up in the target: 0.5 drawn over
            // 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where the colour factors would give 0.5.
            if (p.blend == BlendMode::Alpha)
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            else if (p.blend == BlendMode::Additive)
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            else
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        curBlend_ = blend;
        ++stats_.stateChanges;
    }
    // 0 is no depth test, 1 tests without writing, 2 tests and writes. Blended shaders get 1, so a
    // see-through surface does not hide what is drawn behind it later.
    const int depth = s.depthTest ? (p.blend == BlendMode::Opaque ? 2 : 1) : 0;
    if (curDepth_ != depth) {
        if (depth) {
            glEnable(GL_DEPTH_TEST);
            // Less-or-equal lets geometry at the same depth be drawn over what is already there,
            // in drawing order.
            glDepthFunc(GL_LEQUAL);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(depth == 2 ? GL_TRUE : GL_FALSE);
        curDepth_ = depth;
        ++stats_.stateChanges;
    }
    if (curStencil_ != int(s.stencil) || curStencilRef_ != s.stencilRef) {
        if (s.stencil == StencilMode::None) {
            glDisable(GL_STENCIL_TEST);
        } else {
            glEnable(GL_STENCIL_TEST);
            glStencilMask(0xff);
            // Pixels are drawn only where the stencil equals the reference. A mask at reference 1
            // with Increment turns 1 into 2 inside its shape, content at reference 2 then shows
            // only there, and Decrement at 2 restores 1.
            glStencilFunc(GL_EQUAL, s.stencilRef, 0xff);
            const GLenum op = s.stencil == StencilMode::Increment   ? GL_INCR
                              : s.stencil == StencilMode::Decrement ? GL_DECR
                                                                    : GL_KEEP;
            // The stencil value changes only where both the stencil and the depth test pass.
            glStencilOp(GL_KEEP, GL_KEEP, op);
        }
        curStencil_ = int(s.stencil);
        curStencilRef_ = s.stencilRef;
        ++stats_.stateChanges;
    }
    if (curColorWrite_ != int(s.colorWrite)) {
        const GLboolean w = s.colorWrite ? GL_TRUE : GL_FALSE;
        glColorMask(w, w, w, w);
        curColorWrite_ = int(s.colorWrite);
        ++stats_.stateChanges;
    }
    if (curScissor_ != int(s.scissor) || (s.scissor && curScissorRect_ != s.scissorRect)) {
        if (s.scissor) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(s.scissorRect.x, s.scissorRect.y, std::max(0, s.scissorRect.z), std::max(0, s.scissorRect.w));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        curScissor_ = int(s.scissor);
        curScissorRect_ = s.scissorRect;
        ++stats_.stateChanges;
    }
}

// Replaces the geometry that DrawUploaded reads. Writing starts at offset 0, so draws from the
// previous upload must be issued before this is called again.
void Device::Upload(std::span<const Vertex> vertices, std::span<const uint32_t> indices) {
    const size_t vbytes = vertices.size_bytes(), ibytes = indices.size_bytes();
    if (vbytes > vboSize_) {
        // At least doubles, so slowly growing frames do not reallocate each time: from 1000 bytes,
        // a need of 1200 gives 2000 and a need of 5000 gives 5000. The buffer never shrinks.
        vboSize_ = std::max(vbytes, vboSize_ * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vboSize_), nullptr, GL_STREAM_DRAW);
    }
    if (ibytes > iboSize_) {
        iboSize_ = std::max(ibytes, iboSize_ * 2);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(iboSize_), nullptr, GL_STREAM_DRAW);
    }
    if (vbytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vbytes), vertices.data());
    if (ibytes) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ibytes), indices.data());
    gl::Check("uploading geometry");
}

// Draws a range of the uploaded indices. A missing or failed shader is replaced by the error
// shader, and if that one fails too, nothing is drawn.
void Device::DrawUploaded(const DrawState& s, uint32_t firstIndex, uint32_t count, const glm::mat4& model) {
    if (count == 0) return;
    const Shader* shader = s.shader ? s.shader : Shader::Error().get();
    Program* p = ProgramFor(*shader);
    if (!p) p = ProgramFor(*Shader::Error());
    if (!p) return;
    ApplyState(s, *p);
    // Column vectors: the model matrix acts first, then view and projection.
    const glm::mat4 mvp = viewProjection_ * model;
    for (const auto& u : p->uniforms) {
        switch (u.type) {
            case GL_FLOAT_MAT4:
                if (u.name == "u_MVP") glUniformMatrix4fv(u.location, 1, GL_FALSE, &mvp[0][0]);
                else if (u.name == "u_Model") glUniformMatrix4fv(u.location, 1, GL_FALSE, &model[0][0]);
                break;
            case GL_FLOAT: {
                // The property block wins over the material, and 0 is set if neither has the name.
                // Setting it on each draw matters, because a program keeps uniform values from the
                // draw before.
                float v = 0;
                if (s.block && s.block->floats.count(u.name)) v = s.block->floats.at(u.name);
                else if (s.material && s.material->floats.count(u.name)) v = s.material->floats.at(u.name);
                glUniform1f(u.location, v);
                break;
            }
            case GL_FLOAT_VEC4: {
                // An unset _Color is white, so that tinting by it changes nothing; other vectors
                // default to zero.
                glm::vec4 v = u.name == "_Color" ? glm::vec4(1.0f) : glm::vec4(0.0f);
                if (s.block && s.block->vectors.count(u.name)) v = s.block->vectors.at(u.name);
                else if (s.material && (s.material->colors.count(u.name) || s.material->vectors.count(u.name)))
                    v = s.material->GetVector(u.name);
                glUniform4fv(u.location, 1, &v[0]);
                break;
            }
            case GL_SAMPLER_2D: {
                if (u.unit < 0) break;
                unsigned tex = 0;
                // For _MainTex the draw's own texture comes first, a raw GL name before a Texture.
                // Other samplers, or a _MainTex without either, look in the block, then the
                // material, and end up white.
                if (u.name == "_MainTex" && s.rawTexture) {
                    tex = s.rawTexture;
                } else if (u.name == "_MainTex" && s.mainTexture) {
                    tex = TextureFor(s.mainTexture);
                } else {
                    const Texture* t = nullptr;
                    if (s.block)
                        if (auto it = s.block->textures.find(u.name); it != s.block->textures.end()) t = it->second.get();
                    if (!t && s.material)
                        if (auto it = s.material->textures.find(u.name); it != s.material->textures.end())
                            t = it->second.get();
                    tex = TextureFor(t);
                }
                BindTexture(u.unit, tex);
                break;
            }
            default: break;
        }
    }
    // With an index buffer bound, the last argument is a byte offset: index 6 starts at byte 24,
    // at four bytes an index.
    glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT, reinterpret_cast<void*>(size_t(firstIndex) * 4));
    ++stats_.drawCalls;
    stats_.triangles += int(count / 3);
    gl::Check("drawing");
}

bool Device::ReadPixels(int x, int y, int w, int h, uint8_t* out, std::string* error) {
    // Checked against the target bound last by BindTarget. The sums use 64 bits so that large
    // values cannot overflow and pass. out must have room for w * h * 4 bytes.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t(x) + w > targetSize_.x || int64_t(y) + h > targetSize_.y) {
        if (error)
            *error = "ReadPixels: rectangle (" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) +
                     ", " + std::to_string(h) + ") is not inside the " + std::to_string(targetSize_.x) + "x" +
                     std::to_string(targetSize_.y) + " target";
        return false;
    }
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
    if (!gl::CheckAlways("reading pixels")) {
        if (error) *error = "ReadPixels: the device could not read the target";
        return false;
    }
    return true;
}

// Makes a one-channel texture; shaders find the value in red. The caller owns the returned name,
// which no handle tracks, and gives it back through DeleteTexture.
unsigned Device::CreateAlphaTexture(int w, int h) {
    unsigned t = 0;
    glGenTextures(1, &t);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t);
    curTextures_[0] = t;
    // Starts at zero, so linear filtering at the edge of a filled area blends with empty texels
    // and not with undefined memory.
    std::vector<uint8_t> zero(size_t(w) * size_t(h), 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::Check("creating a glyph atlas");
    return t;
}

// Overwrites a rectangle that must lie inside the texture; pixels holds w * h bytes without
// padding between rows. An empty rectangle is ignored.
void Device::UpdateAlphaTexture(unsigned tex, int x, int y, int w, int h, const uint8_t* pixels) {
    if (w <= 0 || h <= 0) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    curTextures_[0] = tex;
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RED, GL_UNSIGNED_BYTE, pixels);
    gl::Check("updating a glyph atlas");
}

void Device::DeleteTexture(unsigned tex) {
    // GL may give this name to the next texture it creates. A record still holding it would make
    // BindTexture skip the bind that the new texture needs.
    for (unsigned& t : curTextures_)
        if (t == tex) t = 0;
    glDeleteTextures(1, &tex);
    gl::Check("deleting a texture");
}

}  // namespace engine::render
