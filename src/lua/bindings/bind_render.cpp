// The renderer's types: Material, MaterialPropertyBlock, Shader, Texture, Texture2D, RenderTexture,
// Sprite, SpriteAtlas, Renderer, MeshRenderer, SpriteRenderer, MeshFilter, ScreenCapture.
#include <cmath>
#include <stdexcept>

#include "engine/camera/camera.h"
#include "engine/render/pipeline.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/physics_names.h"
#include "lua/bindings/render_names.h"

using engine::Color;
using engine::Material;
using engine::MaterialPropertyBlock;
using engine::RenderTexture;
using engine::Texture;
using engine::Texture2D;

namespace lua::bindings {
namespace {

// Builds the Lua classes for materials, textures, sprites, renderers and screen capture on top of
// the engine's own types. Each Bind function returns a finished class description, and small
// lambdas or the helpers above them adapt engine calls to script arguments. Engine calls that
// report failure by a false return, a null or an error string are mostly turned into a
// std::runtime_error here, so a script sees an error instead of a half-made object. Functions that
// read tables or binary strings work on the Lua stack directly, with self at index 1 and the
// arguments from index 2. Class names given as the second builder argument link a type to its
// base, for example Texture2D to Texture and on to Object.
std::shared_ptr<Texture2D> NewTexture(int w, int h, int format, bool mipChain) {
    std::string error;
    auto t = Texture2D::Create("Texture2D", w, h, format, mipChain, &error);
    if (!t) throw std::runtime_error("Texture2D: " + error);
    return t;
}

// The constructor has no way to return an error, so the object is built first and then asked for
// its Problem(). An empty string means the size and depth are usable; otherwise the new object is
// dropped by the throw and the script never holds it.
std::shared_ptr<RenderTexture> NewRenderTexture(int w, int h, int depth) {
    auto rt = std::make_shared<RenderTexture>(w, h, depth);
    if (std::string why = rt->Problem(); !why.empty()) throw std::runtime_error("RenderTexture: " + why);
    return rt;
}

// A new size or depth (refused, nothing changed, when created or when the result is not valid).
void Reshape(RenderTexture& rt, int w, int h, int depth) {
    // The old values are read before the first setter runs, because both failure paths below need
    // them to undo the change.
    const int oldW = rt.width(), oldH = rt.height(), oldDepth = rt.depth();
    std::string error;
    // The size goes first and the depth second. If SetSize refuses, the short circuit skips
    // SetDepth, and error holds the text of whichever call failed.
    if (!rt.SetSize(w, h, &error) || !rt.SetDepth(depth, &error)) {
        // Only the size is put back here: the depth setter was either never reached or is the call
        // that refused.
        rt.SetSize(oldW, oldH);
        throw std::runtime_error(error);
    }
    // Both setters can accept their values and the texture can still be invalid as a whole, so the
    // combined result is checked again. By now size and depth have both changed, so both are
    // restored before the throw.
    if (std::string why = rt.Problem(); !why.empty()) {
        rt.SetSize(oldW, oldH);
        rt.SetDepth(oldDepth);
        throw std::runtime_error("RenderTexture: " + why);
    }
}

// Serves as the script constructor and accepts either of two object kinds. An existing material is
// copy-constructed into a separate Material; a shader gives a fresh material; anything else
// throws.
std::shared_ptr<Material> NewMaterial(LuaObject from) {
    if (auto m = from.As<Material>()) return std::make_shared<Material>(*m);
    if (auto s = from.As<engine::Shader>()) {
        // The shader's name is used twice, as the new material's own name and as its shader
        // reference, since a material refers to its shader by name and not by pointer.
        auto m = std::make_shared<Material>(s->name());
        m->shader = s->name();
        return m;
    }
    throw std::runtime_error("Material: expected a shader or a material");
}

// Reads a table of colours (keys 1 to n) at index 2.
std::vector<Color> ReadColors(lua_State* L, int index) {
    // The type is checked before lua_objlen and lua_rawgeti, since lua_rawgeti must only be used
    // on a table. An empty table is accepted and gives an empty vector.
    if (!lua_istable(L, index)) throw std::runtime_error("expected a table of colours");
    std::vector<Color> out;
    const int n = static_cast<int>(lua_objlen(L, index));
    out.reserve(size_t(n));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        // lua_rawgeti has just pushed the entry, so lua_gettop gives its absolute index, the form
        // ObjectArg is called with for ordinary arguments too.
        const LuaObject* o = lua::bind::detail::ObjectArg(L, lua_gettop(L));
        auto c = o ? o->As<Color>() : nullptr;
        // Popped on every pass and before the throw. Without it a table of 10000 colours would
        // leave 10000 values on the stack, far beyond the slots Lua guarantees to a C function.
        lua_pop(L, 1);
        // The index in the message is the Lua one, counted from 1, so it matches the script's own
        // table.
        if (!c) throw std::runtime_error("colour " + std::to_string(i) + " is not a Color");
        out.push_back(*c);
    }
    return out;
}

// Whole-texture form, with the colour table at index 2. The table is converted completely before
// the texture is touched, so a bad entry in the middle leaves the pixels as they were.
int SetPixels(lua_State* L) {
    Texture2D* t = lua::bind::detail::Self<Texture2D, 0>(L);
    std::vector<Color> colors = ReadColors(L, 2);
    // A false return is reported with both numbers: 15 colours for a 4x4 texture gives "15 colours
    // for 4x4 pixels".
    if (!t->SetPixels(colors))
        throw std::runtime_error("SetPixels: " + std::to_string(colors.size()) + " colours for " +
                                 std::to_string(t->width()) + "x" + std::to_string(t->height()) + " pixels");
    return 0;
}

// Block form: x, y, width and height at indices 2 to 5 and the colour table at 6. It is registered
// under its own name, SetPixels_2, whereas the block form of GetPixels shares the name GetPixels.
int SetPixelsBlock(lua_State* L) {
    Texture2D* t = lua::bind::detail::Self<Texture2D, 0>(L);
    // lua_tointeger gives 0 for a missing or non-numeric argument, so such a value is not reported
    // here but goes on to the engine's range check as 0.
    const int x = int(lua_tointeger(L, 2)), y = int(lua_tointeger(L, 3));
    const int w = int(lua_tointeger(L, 4)), h = int(lua_tointeger(L, 5));
    std::vector<Color> colors = ReadColors(L, 6);
    if (!t->SetPixels(x, y, w, h, colors)) throw std::runtime_error("SetPixels: the block is outside the texture or the colour count differs");
    return 0;
}

// Second overload of GetPixels. The engine fills the vector and reports success apart from it, so
// a refused block throws and never returns an empty or partial list.
std::vector<Color> GetPixelsBlock(const Texture2D& t, int x, int y, int w, int h) {
    std::vector<Color> out;
    if (!t.GetPixels(x, y, w, h, &out)) throw std::runtime_error("GetPixels: the block is outside the texture");
    return out;
}

// Shared by both script overloads of ReadPixels. The engine's own error text is passed on
// unchanged, without a prefix.
void ReadPixels(Texture2D& t, const engine::Rect& source, int destX, int destY) {
    std::string error;
    if (!engine::FrameCapture::ReadPixels(t, source, destX, destY, &error)) throw std::runtime_error(error);
}

// Unlike its neighbours this one reports failure as false and does not throw, so a script can test
// the result. The error text is not passed on.
bool LoadImage(Texture2D& t, lua_State* L) {
    size_t n = 0;
    // The length is taken along with the pointer because image data contains zero bytes, and a
    // plain C string would end at the first one.
    const char* s = lua_tolstring(L, 2, &n);
    // lua_tolstring gives null for anything but a string or a number, so nil or a table ends here
    // as false.
    if (!s) return false;
    std::string error;
    return t.LoadImage(std::string_view(s, n), &error);
}

int EncodeToPNG(lua_State* L) {
    Texture2D* t = lua::bind::detail::Self<Texture2D, 0>(L);
    const std::string png = t->EncodeToPNG();
    // Pushed with an explicit size, since PNG data contains zero bytes. Lua makes its own copy, so
    // the local string may go away on return.
    lua_pushlstring(L, png.data(), png.size());
    return 1;
}

int EncodeToJPG(lua_State* L) {
    Texture2D* t = lua::bind::detail::Self<Texture2D, 0>(L);
    // Quality falls back to 75 when the argument is absent or not numeric. lua_isnumber also
    // accepts numeric strings, so "90" is taken as 90. No range is enforced here.
    const int q = lua_isnumber(L, 2) ? int(lua_tointeger(L, 2)) : 75;
    const std::string jpg = t->EncodeToJPG(q);
    lua_pushlstring(L, jpg.data(), jpg.size());
    return 1;
}

// Texture2D:PackTextures(textures, padding, maximumAtlasSize): the rectangles (uv units), in order.
int PackTextures(lua_State* L) {
    Texture2D* t = lua::bind::detail::Self<Texture2D, 0>(L);
    if (!lua_istable(L, 2)) throw std::runtime_error("PackTextures: expected a table of textures");
    std::vector<std::shared_ptr<Texture2D>> list;
    const int n = static_cast<int>(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        const LuaObject* o = lua::bind::detail::ObjectArg(L, lua_gettop(L));
        // Popping is fine before the object is used: the table at index 2 still refers to the
        // entry, so the collector cannot take it.
        lua_pop(L, 1);
        auto tex = o ? o->As<Texture2D>() : nullptr;
        // One wrong entry stops the call before any packing starts, so the target texture has not
        // been changed at this point.
        if (!tex) throw std::runtime_error("PackTextures: entry " + std::to_string(i) + " is not a Texture2D");
        list.push_back(std::move(tex));
    }
    // Both trailing arguments are optional: no padding and a largest atlas side of 2048 are used
    // when they are missing or not numbers.
    const int padding = lua_isnumber(L, 3) ? int(lua_tointeger(L, 3)) : 0;
    const int maxSize = lua_isnumber(L, 4) ? int(lua_tointeger(L, 4)) : 2048;
    std::string error;
    std::vector<engine::Rect> rects = t->PackTextures(list, padding, maxSize, &error);
    // An empty result means failure only if something was to be packed. An empty input table
    // rightly gives no rectangles and returns an empty table.
    if (rects.empty() && !list.empty()) throw std::runtime_error(error);
    lua_createtable(L, int(rects.size()), 0);
    for (size_t i = 0; i < rects.size(); ++i) {
        LuaStatic::WriteRectToLua(L, rects[i]);
        // The rectangle is on top and the result table just below it, hence -2. The C++ index 0
        // becomes Lua key 1, so result i belongs to input texture i.
        lua_rawseti(L, -2, int(i) + 1);
    }
    return 1;
}

// SpriteRenderer keeps its colour as a vec4, so the colour setter converts here, r to x through a
// to w. The getter in BindSpriteRenderer does the reverse and must keep the same order.
glm::vec4 V4(const Color& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

// Scripts look shaders up by name and don't construct them. isSupported is simply the opposite of
// the engine's isError flag.
BindingClass BindShader() {
    return lua::bind::ClassBuilder<engine::Shader>("Shader", "Object")
        .Static<[](std::string_view name) { return engine::Shader::Find(name); }>("Find")
        .Get<[](const engine::Shader& s) { return s.renderQueue(); }>("renderQueue")
        .Get<[](const engine::Shader& s) { return !s.isError(); }>("isSupported")
        .Build();
}

// The shader is stored by name: reading it looks the name up again, and assigning nil stores an
// empty name. Integer properties share the float storage, so GetInt cuts 2.7 down to 2, and SetInt
// of 16777217 reads back as 16777216, because a float holds whole numbers exactly only up to 2^24.
// mainTexture writes the property _MainTex.
BindingClass BindMaterial() {
    return lua::bind::ClassBuilder<Material>("Material", "Object")
        .Ctor<&NewMaterial>()
        .Prop<[](const Material& m) { return engine::Shader::Find(m.shader); },
              [](Material& m, std::shared_ptr<engine::Shader> s) { m.shader = s ? s->name() : std::string(); }>("shader")
        .Prop<[](const Material& m) { return m.color(); }, [](Material& m, const Color& c) { m.SetColorMain(c); }>("color")
        .Prop<[](const Material& m) { return m.mainTexture(); },
              [](Material& m, std::shared_ptr<Texture> t) { m.SetTexture("_MainTex", std::move(t)); }>("mainTexture")
        .Prop<[](const Material& m) {
                  // A negative value means the material has no queue of its own, and the shader's
                  // queue is reported. The setter clamps to -1 to 5000, so -7 is stored as -1 and
                  // 9000 as 5000; assigning -1 returns to the shader's queue.
                  if (m.renderQueue >= 0) return m.renderQueue;
                  auto s = engine::Shader::FindExact(m.shader);
                  // 2000 is the answer when no shader has exactly the stored name.
                  return s ? s->renderQueue() : 2000;
              },
              [](Material& m, int q) { m.renderQueue = std::clamp(q, -1, 5000); }>("renderQueue")
        .Method<[](Material& m, const std::string& name, float v) { m.SetFloat(name, v); }>("SetFloat")
        .Method<[](const Material& m, const std::string& name) { return m.GetFloat(name); }>("GetFloat")
        .Method<[](Material& m, const std::string& name, int v) { m.SetFloat(name, float(v)); }>("SetInt")
        .Method<[](const Material& m, const std::string& name) { return int(m.GetFloat(name)); }>("GetInt")
        .Method<[](Material& m, const std::string& name, const Color& c) { m.SetColor(name, c); }>("SetColor")
        .Method<[](const Material& m, const std::string& name) { return m.GetColor(name); }>("GetColor")
        .Method<[](Material& m, const std::string& name, const glm::vec4& v) { m.SetVector(name, v); }>("SetVector")
        .Method<[](const Material& m, const std::string& name) { return m.GetVector(name); }>("GetVector")
        .Method<[](Material& m, const std::string& name, std::shared_ptr<Texture> t) { m.SetTexture(name, std::move(t)); }>(
            "SetTexture")
        .Method<[](const Material& m, const std::string& name) { return m.GetTexture(name); }>("GetTexture")
        .Method<[](const Material& m, const std::string& name) { return m.HasProperty(name); }>("HasProperty")
        .Method<&Material::CopyPropertiesFromMaterial>("CopyPropertiesFromMaterial")
        .Build();
}

// A block is a plain value that scripts create empty, fill by property name and hand to
// Renderer.SetPropertyBlock. Renderer.GetPropertyBlock fills an existing block, so one block can
// be cleared and used again.
BindingClass BindMaterialPropertyBlock() {
    return lua::bind::ClassBuilder<MaterialPropertyBlock>("MaterialPropertyBlock", nullptr)
        .Ctor<[] { return MaterialPropertyBlock(); }>()
        .Method<[](MaterialPropertyBlock& b, const std::string& n, float v) { b.SetFloat(n, v); }>("SetFloat")
        .Method<[](MaterialPropertyBlock& b, const std::string& n, const Color& c) { b.SetColor(n, c); }>("SetColor")
        .Method<[](MaterialPropertyBlock& b, const std::string& n, const glm::vec4& v) { b.SetVector(n, v); }>("SetVector")
        .Method<[](MaterialPropertyBlock& b, const std::string& n, std::shared_ptr<Texture> t) { b.SetTexture(n, std::move(t)); }>(
            "SetTexture")
        .Method<[](const MaterialPropertyBlock& b, const std::string& n) { return b.GetFloat(n); }>("GetFloat")
        .Method<[](const MaterialPropertyBlock& b, const std::string& n) { return b.GetColor(n); }>("GetColor")
        .Method<[](const MaterialPropertyBlock& b, const std::string& n) { return b.GetVector(n); }>("GetVector")
        .Method<[](const MaterialPropertyBlock& b, const std::string& n) { return b.GetTexture(n); }>("GetTexture")
        .Method<[](MaterialPropertyBlock& b) { b.Clear(); }>("Clear")
        .Get<[](const MaterialPropertyBlock& b) { return b.isEmpty(); }>("isEmpty")
        .Build();
}

// Base for Texture2D and RenderTexture. Width and height have getters only at this level;
// RenderTexture registers its own pair with setters. The filter and wrap modes are bound straight
// to the data members, with no check in between.
BindingClass BindTexture() {
    return lua::bind::ClassBuilder<Texture>("Texture", "Object")
        .Get<[](const Texture& t) { return t.width(); }>("width")
        .Get<[](const Texture& t) { return t.height(); }>("height")
        .Field<&Texture::filterMode>("filterMode")
        .Field<&Texture::wrapMode>("wrapMode")
        .Build();
}

// The two-argument constructor means RGBA32 without mipmaps. Overloads with a trailing bool, for
// Apply and ReadPixels, accept it so that scripts can pass it, but ignore its value. Functions
// that need the Lua stack itself are registered with Raw and wrapped in Guarded.
BindingClass BindTexture2D() {
    return lua::bind::ClassBuilder<Texture2D>("Texture2D", "Texture")
        .Ctor<[](int w, int h) { return NewTexture(w, h, int(engine::TextureFormat::RGBA32), false); }>()
        .Ctor<[](int w, int h, int format, bool mipChain) { return NewTexture(w, h, format, mipChain); }>()
        .Get<[](const Texture2D& t) { return int(t.format()); }>("format")
        .Get<[](const Texture2D& t) { return t.isReadable; }>("isReadable")
        .Method<[](const Texture2D& t, int x, int y) { return t.GetPixel(x, y); }>("GetPixel")
        .Method<[](Texture2D& t, int x, int y, const Color& c) { t.SetPixel(x, y, c); }>("SetPixel")
        .Method<[](const Texture2D& t) { return t.GetPixels(); }>("GetPixels")
        .Method<&GetPixelsBlock>("GetPixels")
        .Raw("SetPixels", &lua::bind::Guarded<&SetPixels>)
        .Raw("SetPixels_2", &lua::bind::Guarded<&SetPixelsBlock>)
        .Method<[](Texture2D& t) { t.Apply(); }>("Apply")
        .Method<[](Texture2D& t, bool) { t.Apply(); }>("Apply")
        .Method<[](Texture2D& t, int w, int h) {
            std::string error;
            // Failure always throws, so the true below is the only value a script can get back.
            if (!t.Reinitialize(w, h, &error)) throw std::runtime_error("Texture2D.Resize: " + error);
            return true;
        }>("Resize")
        .Method<&ReadPixels>("ReadPixels")
        .Method<[](Texture2D& t, const engine::Rect& r, int x, int y, bool) { ReadPixels(t, r, x, y); }>("ReadPixels")
        .Method<&LoadImage>("LoadImage")
        .Raw("EncodeToPNG", &lua::bind::Guarded<&EncodeToPNG>)
        .Raw("EncodeToJPG", &lua::bind::Guarded<&EncodeToJPG>)
        .Raw("PackTextures", &lua::bind::Guarded<&PackTextures>)
        .Build();
}

// Each setter changes one dimension and passes the current values for the others: setting width to
// 512 on a 256x128 texture with depth 24 calls Reshape with 512, 128 and 24, so the full check and
// rollback apply. The fourth constructor argument is accepted and ignored, and GetTemporary
// without a depth uses 0.
BindingClass BindRenderTexture() {
    return lua::bind::ClassBuilder<RenderTexture>("RenderTexture", "Texture")
        .Ctor<[](int w, int h, int depth) { return NewRenderTexture(w, h, depth); }>()
        .Ctor<[](int w, int h, int depth, int) { return NewRenderTexture(w, h, depth); }>()
        .Prop<[](const RenderTexture& rt) { return rt.width(); },
              [](RenderTexture& rt, int w) { Reshape(rt, w, rt.height(), rt.depth()); }>("width")
        .Prop<[](const RenderTexture& rt) { return rt.height(); },
              [](RenderTexture& rt, int h) { Reshape(rt, rt.width(), h, rt.depth()); }>("height")
        .Prop<&RenderTexture::depth, [](RenderTexture& rt, int d) { Reshape(rt, rt.width(), rt.height(), d); }>("depth")
        .Method<[](RenderTexture& rt) {
            std::string error;
            if (!rt.Create(&error)) throw std::runtime_error(error);
            return true;
        }>("Create")
        .Method<&RenderTexture::Release>("Release")
        .Method<&RenderTexture::IsCreated>("IsCreated")
        .StaticGet<[] { return RenderTexture::activeShared(); }>("active")
        .StaticSet<[](std::shared_ptr<RenderTexture> rt) { RenderTexture::SetActive(std::move(rt)); }>("active")
        .Static<[](int w, int h) { return RenderTexture::GetTemporary(w, h, 0); }>("GetTemporary")
        .Static<[](int w, int h, int depth) { return RenderTexture::GetTemporary(w, h, depth); }>("GetTemporary")
        .Static<[](std::shared_ptr<RenderTexture> rt) { RenderTexture::ReleaseTemporary(rt); }>("ReleaseTemporary")
        .Build();
}

// The pivot goes in as a fraction of the rect but is read back in pixels: a pivot of (0.5, 0.5) on
// a 64x32 rect reads as (32, 16). A script that copies a sprite must therefore divide by the rect
// size first. textureRect returns the same value as rect.
BindingClass BindSprite() {
    using engine::Sprite;
    return lua::bind::ClassBuilder<Sprite>("Sprite", "Object")
        .Static<[](std::shared_ptr<Texture2D> t, const engine::Rect& r, const glm::vec2& pivot) {
            // The null check has to come first, because the next line dereferences the texture.
            if (!t) throw std::runtime_error("Sprite.Create: no texture");
            if (!Sprite::RectInside(r, *t)) throw std::runtime_error("Sprite.Create: the rect is outside the texture");
            return std::make_shared<Sprite>(t->name(), t, r, pivot);
        }>("Create")
        .Static<[](std::shared_ptr<Texture2D> t, const engine::Rect& r, const glm::vec2& pivot, float ppu) {
            if (!t) throw std::runtime_error("Sprite.Create: no texture");
            if (!Sprite::RectInside(r, *t)) throw std::runtime_error("Sprite.Create: the rect is outside the texture");
            // A zero, negative or NaN value fails the comparison and becomes 100, so the sprite is
            // never given a non-positive scale.
            return std::make_shared<Sprite>(t->name(), t, r, pivot, ppu > 0 ? ppu : 100.0f);
        }>("Create")
        // Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border): the last three
        // as the engine's sprites take them (extrude and mesh type do not change a quad sprite).
        .Static<[](std::shared_ptr<Texture2D> t, const engine::Rect& r, const glm::vec2& pivot, float ppu, int, int,
                   const glm::vec4& border) {
            if (!t) throw std::runtime_error("Sprite.Create: no texture");
            if (!Sprite::RectInside(r, *t)) throw std::runtime_error("Sprite.Create: the rect is outside the texture");
            // The border is not a constructor argument, so the sprite is made first and the border
            // set before the script receives it.
            auto s = std::make_shared<Sprite>(t->name(), t, r, pivot, ppu > 0 ? ppu : 100.0f);
            s->SetBorder(border);
            return s;
        }>("Create")
        .Get<[](const Sprite& s) { return s.texture(); }>("texture")
        .Get<[](const Sprite& s) { return s.rect(); }>("rect")
        .Get<[](const Sprite& s) { return s.rect(); }>("textureRect")
        .Get<[](const Sprite& s) { return glm::vec2(s.pivot().x * s.rect().width, s.pivot().y * s.rect().height); }>("pivot")
        .Get<[](const Sprite& s) { return s.border(); }>("border")
        .Get<[](const Sprite& s) { return s.pixelsPerUnit(); }>("pixelsPerUnit")
        .Build();
}

BindingClass BindSpriteAtlas() {
    using engine::SpriteAtlas;
    return lua::bind::ClassBuilder<SpriteAtlas>("SpriteAtlas", "Object")
        .Method<[](const SpriteAtlas& a, std::string_view name) { return a.GetSprite(name); }>("GetSprite")
        .Get<[](const SpriteAtlas& a) { return a.spriteCount(); }>("spriteCount")
        .Get<[](const SpriteAtlas& a) { return a.tag(); }>("tag")
        .Method<[](const SpriteAtlas& a) { return a.GetSprites(); }>("GetSprites")
        .Build();
}

// The getters of material and materials take a non-const Renderer, so reading them may change the
// renderer; those of sharedMaterial and sharedMaterials take it const. GetPropertyBlock writes
// into the block passed by the script and returns nothing.
BindingClass BindRenderer() {
    using engine::Renderer;
    return lua::bind::ClassBuilder<Renderer>("Renderer", "Behaviour")
        .Prop<[](const Renderer& r) { return r.enabled(); }, [](Renderer& r, bool on) { r.SetEnabled(on); }>("enabled")
        .Prop<[](Renderer& r) { return r.material(); }, [](Renderer& r, std::shared_ptr<Material> m) { r.SetMaterial(std::move(m)); }>(
            "material")
        .Prop<[](const Renderer& r) { return r.sharedMaterial(); },
              [](Renderer& r, std::shared_ptr<Material> m) { r.SetSharedMaterial(std::move(m)); }>("sharedMaterial")
        .Get<[](Renderer& r) { return r.materials(); }>("materials")
        .Get<[](const Renderer& r) { return r.sharedMaterials; }>("sharedMaterials")
        .Get<&Renderer::isVisible>("isVisible")
        .Field<&Renderer::sortingLayerName>("sortingLayerName")
        .Get<&Renderer::sortingLayerID>("sortingLayerID")
        .Field<&Renderer::sortingOrder>("sortingOrder")
        .Method<[](Renderer& r, const MaterialPropertyBlock& b) { r.SetPropertyBlock(b); }>("SetPropertyBlock")
        .Method<[](const Renderer& r, MaterialPropertyBlock& b) { r.GetPropertyBlock(b); }>("GetPropertyBlock")
        .Method<[](const Renderer& r) { return r.HasPropertyBlock(); }>("HasPropertyBlock")
        .Build();
}

// Adds no members of its own. The class is still registered so that a MeshRenderer has its own
// type name in Lua with Renderer as its base.
BindingClass BindMeshRenderer() {
    return lua::bind::ClassBuilder<engine::MeshRenderer>("MeshRenderer", "Renderer").Build();
}

// Colour is the one member that needs a conversion, between Color in scripts and the stored vec4.
// The others are bound directly to the fields.
BindingClass BindSpriteRenderer() {
    using engine::SpriteRenderer;
    return lua::bind::ClassBuilder<SpriteRenderer>("SpriteRenderer", "Renderer")
        .Field<&SpriteRenderer::sprite>("sprite")
        .Prop<[](const SpriteRenderer& s) { return Color{s.color.x, s.color.y, s.color.z, s.color.w}; },
              [](SpriteRenderer& s, const Color& c) { s.color = V4(c); }>("color")
        .Field<&SpriteRenderer::flipX>("flipX")
        .Field<&SpriteRenderer::flipY>("flipY")
        .Field<&SpriteRenderer::drawMode>("drawMode")
        .Field<&SpriteRenderer::size>("size")
        .Build();
}

// Both properties assign through SetMesh and differ only on reading: mesh calls the accessor on a
// non-const filter, while sharedMesh returns the stored pointer as it is.
BindingClass BindMeshFilter() {
    using engine::MeshFilter;
    return lua::bind::ClassBuilder<MeshFilter>("MeshFilter", "Component")
        .Prop<[](MeshFilter& f) { return f.mesh(); }, [](MeshFilter& f, std::shared_ptr<engine::Mesh> m) { f.SetMesh(std::move(m)); }>("mesh")
        .Prop<[](const MeshFilter& f) { return f.sharedMesh; },
              [](MeshFilter& f, std::shared_ptr<engine::Mesh> m) { f.SetMesh(std::move(m)); }>("sharedMesh")
        .Build();
}

// The overload without superSize leaves that factor to the engine's default. The texture form
// returns its result to the script and takes no path.
BindingClass BindScreenCapture() {
    using engine::ScreenCapture;
    return lua::bind::ClassBuilder<ScreenCapture>("ScreenCapture", nullptr)
        .Static<[](const std::string& path) { ScreenCapture::CaptureScreenshot(path); }>("CaptureScreenshot")
        .Static<[](const std::string& path, int superSize) { ScreenCapture::CaptureScreenshot(path, superSize); }>(
            "CaptureScreenshot")
        .Static<[] { return ScreenCapture::CaptureScreenshotAsTexture(); }>("CaptureScreenshotAsTexture")
        .Build();
}

}  // namespace lua::bindings
