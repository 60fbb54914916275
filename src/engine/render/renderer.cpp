/*
 * Turns renderer components into draw items. A Render call picks a mesh, text or sprite, builds
 * its vertices, gets material and shader through StateFor, appends to the context's DrawList and
 * then sets queue, sorting layer, order and distance on the returned item. Meshes keep local
 * vertices plus a model matrix, while text and sprites are moved into world space first.
 * WorldBounds gives the matching box, and the layer table and default materials are statics shared
 * between renderers.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/render/glyph_atlas.h"
#include "engine/render/shader.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image_geometry.h"

namespace engine {

// ---- sorting layers

namespace {
std::map<std::string, int>& Layers() {
    static std::map<std::string, int> layers{{"Default", 0}};
    return layers;
}
}  // namespace

// An unknown name sorts as Default (0) and is not added to the table.
int SortingLayer::ValueOf(const std::string& name) {
    if (name == "Default") return 0;  // nearly every renderer, every frame
    auto it = Layers().find(name);
    return it == Layers().end() ? 0 : it->second;
}
// The table's size is the next free value, as Default holds 0 and single layers are not removed:
// the first new name gets 1, the next 2. Adding a known name returns its old value.
int SortingLayer::Add(const std::string& name) {
    auto [it, added] = Layers().emplace(name, int(Layers().size()));
    return it->second;
}
void SortingLayer::Reset() { Layers() = {{"Default", 0}}; }

// ---- draw lists

DrawItem& DrawList::Add(const render::DrawState& state, std::span<const render::Vertex> v,
                        std::span<const uint32_t> idx, const glm::mat4* model) {
    // Indices past the item's vertices would read other geometry (or past the buffer): the item
    // is kept empty.
    for (uint32_t i : idx) {
        // The first bad index empties the whole item and ends the check. The message is logged at
        // most eight times, since the same item may come back every frame.
        if (i < v.size()) continue;
        static int logged = 0;
        if (logged < 8) {
            ++logged;
            Log::Error("renderer: a triangle index " + std::to_string(i) + " is outside its " + std::to_string(v.size()) +
                       " vertices; not drawn");
        }
        v = {};
        idx = {};
        break;
    }
    // A refused item is still appended, with zero counts, so the caller has an item to fill in.
    // The returned reference holds only until the next item is added, which may move the vector.
    DrawItem item;
    item.state = state;
    item.firstVertex = uint32_t(vertices.size());
    item.vertexCount = uint32_t(v.size());
    item.firstIndex = uint32_t(indices.size());
    item.indexCount = uint32_t(idx.size());
    item.sequence = uint32_t(items.size());
    if (model) {
        item.hasModel = true;
        item.model = *model;
    }
    vertices.insert(vertices.end(), v.begin(), v.end());
    // Callers count indices from their own first vertex; the list stores them from its start. With
    // 4 vertices already in the list, index 2 is stored as 6.
    for (uint32_t i : idx) indices.push_back(item.firstVertex + i);
    items.push_back(item);
    return items.back();
}

// Copies one item with its geometry and moves its indices to the new place: an item whose vertices
// began at 8 in the other list and begin at 20 here has index 10 stored as 20 + (10 - 8) = 22. The
// sequence number is new too, so it follows this list's order.
DrawItem& DrawList::AddFrom(const DrawList& other, const DrawItem& it) {
    DrawItem item = it;
    item.firstVertex = uint32_t(vertices.size());
    item.firstIndex = uint32_t(indices.size());
    item.sequence = uint32_t(items.size());
    vertices.insert(vertices.end(), other.vertices.begin() + it.firstVertex,
                    other.vertices.begin() + it.firstVertex + it.vertexCount);
    for (uint32_t n = 0; n < it.indexCount; ++n)
        indices.push_back(item.firstVertex + (other.indices[it.firstIndex + n] - it.firstVertex));
    items.push_back(item);
    return items.back();
}

void DrawList::Clear() {
    vertices.clear();
    indices.clear();
    items.clear();
}

// An orthographic camera measures depth along its view direction, a perspective one the straight
// line to the point. From the origin looking along +z, the point (3, 0, 4) is 4 away in the first
// case and 5 in the second.
float RenderContext::DistanceOf(const glm::vec3& world) const {
    if (orthographic) return glm::dot(world - cameraPosition, cameraForward);
    return glm::length(world - cameraPosition);
}

// ---- Renderer

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials.front();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty()) sharedMaterials.push_back(std::move(m));
    else sharedMaterials.front() = std::move(m);
}

// Gives this renderer a material of its own, so edits do not reach others sharing the original.
// The copy also takes the first shared slot, which is how the next call recognises it and returns
// it without copying again. With no material set, the default is copied; null comes back only when
// there is no default either.
std::shared_ptr<Material> Renderer::material() {
    auto shared = sharedMaterial();
    if (shared && shared == instance_) return instance_;
    const Material* from = shared ? shared.get() : defaultMaterial();
    if (!from) return nullptr;
    instance_ = std::make_shared<Material>(*from);
    instance_->SetName(from->name() + " (Instance)");
    SetSharedMaterial(instance_);
    return instance_;
}

// Recording the material as the instance makes a later material() return this very object, not a
// copy.
void Renderer::SetMaterial(std::shared_ptr<Material> m) {
    instance_ = m;
    SetSharedMaterial(std::move(m));
}

// Only the first entry becomes a private copy; the others are returned as the shared objects.
std::vector<std::shared_ptr<Material>> Renderer::materials() {
    if (!sharedMaterials.empty()) material();
    return sharedMaterials;
}

render::DrawState Renderer::StateFor(const Material* m, const Material& fallback) const {
    render::DrawState s;
    s.material = m ? m : &fallback;
    // The shader by name, looked up again only when the material or its shader name changes.
    if (shaderFor_ != s.material || shaderName_ != s.material->shader || !shader_) {
        // One lookup is remembered, so submeshes with alternating materials search again each
        // time. A null result is not kept as an answer: the lookup repeats on the next call.
        shaderFor_ = s.material;
        shaderName_ = s.material->shader;
        shader_ = Shader::Find(shaderName_.empty() ? std::string_view("Unlit/Texture") : std::string_view(shaderName_));
    }
    s.shader = shader_.get();
    s.block = propertyBlock();
    s.depthTest = true;
    return s;
}

// Handlers hear only of changes: nothing is sent while the state stays the same. Being disabled or
// inactive counts as unseen, even if the renderer was marked seen in this frame.
void Renderer::internal_UpdateVisibility(uint64_t frame) {
    const bool seen = seenFrame_ == frame && isActiveAndEnabled();
    if (seen == visible_) return;
    visible_ = seen;
    if (!gameObject()) return;
    // Loops over a copy that holds the components, so a handler may add or remove some without
    // upsetting the loop.
    for (const auto& c : std::vector<std::shared_ptr<Component>>(gameObject()->components())) {
        auto* h = dynamic_cast<VisibilityHandler*>(c.get());
        auto* b = dynamic_cast<Behaviour*>(c.get());
        // Disabled behaviours are skipped; a handler that is not a Behaviour has no enabled state
        // and is called regardless.
        if (!h || (b && !b->isActiveAndEnabled())) continue;
        if (seen) h->OnBecameVisible();
        else h->OnBecameInvisible();
    }
}

// ---- MeshFilter / MeshRenderer

std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (sharedMesh && !ownCopy_) {
        auto copy = std::make_shared<Mesh>(*sharedMesh);
        copy->SetName(sharedMesh->name() + " Instance");
        sharedMesh = std::move(copy);
        ownCopy_ = true;
    }
    if (!sharedMesh) {
        sharedMesh = std::make_shared<Mesh>();
        ownCopy_ = true;
    }
    return sharedMesh;
}

const Material& MeshRenderer::DefaultMaterial() {
    static const Material m = [] {
        Material d("Default-Material");
        d.shader = "Unlit/Texture";
        return d;
    }();
    return m;
}

std::shared_ptr<Mesh> MeshRenderer::MeshToDraw() const {
    auto* f = gameObject() ? gameObject()->GetComponent<MeshFilter>() : nullptr;
    return f ? f->sharedMesh : nullptr;
}

namespace {
// Moves a box by a matrix and returns the axis-aligned box around the result. The centre moves as
// a point; each world extent adds up the absolute matrix entries times the local extents, so
// negative scale or rotation cannot shrink it. Extents (2, 1, 0) turned 90 degrees about z become
// (1, 2, 0).
void WorldBox(const glm::mat4& m, glm::vec3 c, glm::vec3 e, glm::vec3* center, glm::vec3* extents) {
    *center = glm::vec3(m * glm::vec4(c, 1.0f));
    glm::vec3 out(0.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i] += std::abs(m[j][i]) * e[j];
    *extents = out;
}
}  // namespace

namespace {
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
TextMesh* ShownTextMesh(const GameObject* go) {
    auto* t = go ? go->GetComponent<TextMesh>() : nullptr;
    return t && t->isActiveAndEnabled() ? t : nullptr;
}
}  // namespace

const Material& TextMeshMaterial() {
    static const Material m = [] {
        Material d("Font Material");
        d.shader = "GUI/Text Shader";
        return d;
    }();
    return m;
}

// False means there is nothing to place: no glyphs, or a box that is not finite. The box is flat,
// its centre being the middle of the local text rectangle at offsetZ.
bool TextMeshWorldBounds(TextMesh& text, glm::vec3* center, glm::vec3* extents) {
    if (text.Layout().glyphs.empty()) return false;
    const RectF b = text.LocalBounds();
    const float z = std::isfinite(text.offsetZ) ? text.offsetZ : 0.0f;
    WorldBox(text.transform()->localToWorldMatrix(), {b.x + b.width / 2, b.y + b.height / 2, z},
             {b.width / 2, b.height / 2, 0.0f}, center, extents);
    return Finite(*center) && Finite(*extents);
}

void AddTextMesh(TextMesh& text, render::DrawState state, RenderContext& ctx, int sortingLayer, int sortingOrder) {
    render::Device* device = render::Device::Current();
    render::GlyphAtlas* atlas = device ? render::GlyphAtlas::ForDevice(*device) : nullptr;
    if (!atlas) return;
    thread_local VertexHelper vh;
    thread_local std::vector<render::Vertex> verts;
    thread_local std::vector<uint32_t> idx;
    text.PopulateMesh(vh);
    const auto& glyphs = text.Layout().glyphs;
    // Below, vertex i belongs to glyph i / 4, so the text is drawn only if there are exactly four
    // vertices per glyph.
    if (vh.currentVertCount() == 0 || size_t(vh.currentVertCount()) != glyphs.size() * 4) return;
    const glm::mat4& m = text.transform()->localToWorldMatrix();
    verts.clear();
    idx.clear();
    for (int i = 0; i < vh.currentVertCount(); ++i) {
        const UIVertex& v = vh.vertices()[size_t(i)];
        const auto& g = glyphs[size_t(i / 4)];
        const glm::vec4 r = g.font ? atlas->Find(*g.font, g.glyphIndex, g.size, g.style) : glm::vec4(0.0f);
        // The vertex uv runs from 0 to 1 within its glyph and is mapped into the glyph's atlas
        // rectangle: with r.x = 0.25 and r.z = 0.5, a u of 0.5 becomes 0.375. Positions go to
        // world space here, which is why Add gets no model matrix.
        verts.push_back({glm::vec3(m * glm::vec4(v.position, 1.0f)), v.color,
                         {r.x + (r.z - r.x) * v.uv0.x, r.y + (r.w - r.y) * v.uv0.y}});
    }
    for (int i : vh.indices()) idx.push_back(uint32_t(i));
    state.rawTexture = atlas->texture();
    state.mainTexture = nullptr;
    DrawItem& item = ctx.list->Add(state, verts, idx);
    const int shaderQueue = state.shader ? state.shader->renderQueue() : 3000;
    // A material queue of 0 or more wins; a negative one leaves the choice to the shader, or to
    // 3000 without a shader.
    item.queue = state.material && state.material->renderQueue >= 0 ? state.material->renderQueue : shaderQueue;
    item.sortingLayer = sortingLayer;
    item.sortingOrder = sortingOrder;
    item.distance = ctx.DistanceOf(glm::vec3(m[3]));
}

// A mesh takes precedence over a text on the same object, here as in WorldBounds and Render.
const Material* MeshRenderer::defaultMaterial() const {
    return !MeshToDraw() && ShownTextMesh(gameObject()) ? &TextMeshMaterial() : &DefaultMaterial();
}

bool MeshRenderer::WorldBounds(glm::vec3* center, glm::vec3* extents) const {
    auto mesh = MeshToDraw();
    if (!mesh) {
        TextMesh* text = ShownTextMesh(gameObject());
        return text && TextMeshWorldBounds(*text, center, extents);
    }
    if (mesh->vertexCount() == 0) return false;
    WorldBox(transform()->localToWorldMatrix(), mesh->boundsCenter(), mesh->boundsExtents(), center, extents);
    return true;
}

void MeshRenderer::Render(RenderContext& ctx) {
    auto mesh = MeshToDraw();
    if (!mesh) {
        if (TextMesh* text = ShownTextMesh(gameObject()))
            AddTextMesh(*text, StateFor(sharedMaterial().get(), TextMeshMaterial()), ctx, sortingLayerID(), sortingOrder);
        return;
    }
    if (mesh->vertexCount() == 0) return;
    if (!mesh->AllFinite()) {
        // Logged once per mesh version, not every frame; changing the mesh's version allows a new
        // message.
        if (refusedVersion_ != mesh->version())
            Log::Error("MeshRenderer " + gameObject()->name() + ": mesh \"" + mesh->name() +
                       "\" has vertices that are not finite numbers; not drawn");
        refusedVersion_ = mesh->version();
        return;
    }
    const auto& pos = mesh->vertices();
    scratch_.resize(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) {
        scratch_[i].position = pos[i];
        // Missing uvs become (0, 0) and missing colours white, so a mesh with positions alone
        // still draws.
        scratch_[i].uv = mesh->uv().empty() ? glm::vec2(0.0f) : mesh->uv()[i];
        scratch_[i].color = mesh->colors().empty() ? glm::vec4(1.0f) : mesh->colors()[i];
    }
    const glm::mat4& model = transform()->localToWorldMatrix();
    // Measured once from the middle of the whole mesh, so its submeshes get equal distances.
    const float distance = ctx.DistanceOf(glm::vec3(model * glm::vec4(mesh->boundsCenter(), 1.0f)));
    for (int sub = 0; sub < mesh->subMeshCount(); ++sub) {
        auto [first, count] = mesh->SubMeshRange(sub);
        if (count == 0) continue;
        indexScratch_.assign(mesh->triangles().begin() + first, mesh->triangles().begin() + first + count);
        // A submesh beyond the material list uses the last material: with three submeshes and two
        // materials, submesh 2 takes material 1. An empty list or null entry falls back to the
        // default in StateFor.
        const Material* m = sub < int(sharedMaterials.size()) ? sharedMaterials[size_t(sub)].get()
                            : sharedMaterials.empty()         ? nullptr
                                                              : sharedMaterials.back().get();
        render::DrawState s = StateFor(m, DefaultMaterial());
        // Each submesh passes the full vertex array, because its indices count from the start of
        // the mesh.
        DrawItem& item = ctx.list->Add(s, scratch_, indexScratch_, &model);
        const int shaderQueue = s.shader ? s.shader->renderQueue() : 2000;
        item.queue = s.material->renderQueue >= 0 ? s.material->renderQueue : shaderQueue;
        item.sortingLayer = sortingLayerID();
        item.sortingOrder = sortingOrder;
        item.distance = distance;
    }
}

// ---- SpriteRenderer

const Material& SpriteRenderer::DefaultMaterial() {
    static const Material m = [] {
        Material d("Sprites-Default");
        d.shader = "Sprites/Default";
        return d;
    }();
    return m;
}

// A sprite already assigned is kept; the name is looked up only when there is none.
void SpriteRenderer::Awake() {
    if (!spriteName.empty() && !sprite) {
        sprite = Image::ResolveSprite(spriteName);
        if (!sprite) Log::Error("SpriteRenderer " + gameObject()->name() + ": sprite \"" + spriteName + "\" not found");
    }
}

// Appends the sprite's quads in local space with the pivot at the origin. The caller must have
// checked that the sprite and its texture exist.
void SpriteRenderer::BuildLocal(std::vector<render::Vertex>& verts, std::vector<uint32_t>& idx) const {
    const Sprite& s = *sprite;
    if (drawMode == Simple) {
        const float ppu = s.pixelsPerUnit() > 0 ? s.pixelsPerUnit() : 100.0f;
        const float tw = float(std::max(1, s.texture()->width())), th = float(std::max(1, s.texture()->height()));
        const Rect& r = s.rect();
        const glm::vec2 size(r.width / ppu, r.height / ppu);
        // A 64x32 pixel sprite at 100 pixels per unit with pivot (0.5, 0.5) is 0.64 by 0.32 units
        // and runs from (-0.32, -0.16) to (0.32, 0.16).
        const glm::vec2 lo = -glm::vec2(s.pivot().x, s.pivot().y) * size, hi = lo + size;
        const float u0 = r.x / tw, u1 = (r.x + r.width) / tw, v0 = r.y / th, v1 = (r.y + r.height) / th;
        const float fx = flipX ? -1.0f : 1.0f, fy = flipY ? -1.0f : 1.0f;
        const uint32_t base = uint32_t(verts.size());
        // A flip negates positions and leaves the uvs alone, so the sprite mirrors about its
        // pivot, not its middle.
        verts.push_back({{fx * lo.x, fy * lo.y, 0}, color, {u0, v0}});
        verts.push_back({{fx * lo.x, fy * hi.y, 0}, color, {u0, v1}});
        verts.push_back({{fx * hi.x, fy * hi.y, 0}, color, {u1, v1}});
        verts.push_back({{fx * hi.x, fy * lo.y, 0}, color, {u1, v0}});
        idx.insert(idx.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
        return;
    }
    // Sliced and tiled: the sprite's nine patches over `size`, borders in world units.
    const float ppu = s.pixelsPerUnit() > 0 ? s.pixelsPerUnit() : 100.0f;
    const float tw = float(std::max(1, s.texture()->width())), th = float(std::max(1, s.texture()->height()));
    const Rect& r = s.rect();
    const glm::vec4 b = s.border();
    NinePatch p;
    p.rect = {-s.pivot().x * size.x, -s.pivot().y * size.y, size.x, size.y};
    p.border = b / ppu;
    p.uv0 = {r.x / tw, r.y / th};
    p.uv1 = {(r.x + r.width) / tw, (r.y + r.height) / th};
    p.uvBorder = {b.x / tw, b.y / th, b.z / tw, b.w / th};
    p.tiled = drawMode == Tiled;
    // One tile is the sprite's centre without borders, in world units: 64 pixels wide with 16 on
    // either side at 100 pixels per unit gives 0.32.
    p.tile = glm::vec2(r.width - b.x - b.z, r.height - b.y - b.w) / ppu;
    const float fx = flipX ? -1.0f : 1.0f, fy = flipY ? -1.0f : 1.0f;
    BuildNinePatch(p, [&](float x0, float y0, float x1, float y1, glm::vec2 a, glm::vec2 c) {
        const uint32_t base = uint32_t(verts.size());
        verts.push_back({{fx * x0, fy * y0, 0}, color, {a.x, a.y}});
        verts.push_back({{fx * x0, fy * y1, 0}, color, {a.x, c.y}});
        verts.push_back({{fx * x1, fy * y1, 0}, color, {c.x, c.y}});
        verts.push_back({{fx * x1, fy * y0, 0}, color, {c.x, a.y}});
        idx.insert(idx.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
    });
}

bool SpriteRenderer::WorldBounds(glm::vec3* center, glm::vec3* extents) const {
    if (!sprite || !sprite->texture()) return false;
    const float ppu = sprite->pixelsPerUnit() > 0 ? sprite->pixelsPerUnit() : 100.0f;
    const glm::vec2 full =
        drawMode == Simple ? glm::vec2(sprite->rect().width / ppu, sprite->rect().height / ppu) : size;
    // The middle lies off the pivot: a 2x1 sprite with pivot (0, 0) has its centre at (1, 0.5),
    // and flipX moves it to (-1, 0.5), matching the mirrored vertices of BuildLocal.
    glm::vec2 lc = (glm::vec2(0.5f) - glm::vec2(sprite->pivot().x, sprite->pivot().y)) * full;
    if (flipX) lc.x = -lc.x;
    if (flipY) lc.y = -lc.y;
    WorldBox(transform()->localToWorldMatrix(), {lc, 0.0f}, {full * 0.5f, 0.0f}, center, extents);
    return true;
}

void SpriteRenderer::Render(RenderContext& ctx) {
    if (!sprite || !sprite->texture()) return;
    thread_local std::vector<render::Vertex> verts;
    thread_local std::vector<uint32_t> idx;
    verts.clear();
    idx.clear();
    BuildLocal(verts, idx);
    if (verts.empty()) return;
    const glm::mat4& m = transform()->localToWorldMatrix();
    for (auto& v : verts) v.position = glm::vec3(m * glm::vec4(v.position, 1.0f));
    render::DrawState s = StateFor(sharedMaterials.empty() ? nullptr : sharedMaterials.front().get(), DefaultMaterial());
    s.mainTexture = sprite->texture().get();
    // Without a depth test, sprites overlap by draw order, which comes from the sorting values set
    // below.
    s.depthTest = false;
    DrawItem& item = ctx.list->Add(s, verts, idx);
    // Unlike meshes and text, sprites do not ask the shader for a queue: without one on the
    // material they use 3000, among the transparent items.
    item.queue = s.material->renderQueue >= 0 ? s.material->renderQueue : 3000;
    item.sortingLayer = sortingLayerID();
    item.sortingOrder = sortingOrder;
    item.distance = ctx.DistanceOf(glm::vec3(m[3]));
}

void RegisterRenderComponents() {
    // Field names are not always member names: "mesh" sets sharedMesh, and "sprite" sets
    // spriteName, which Awake then turns into the sprite.
    TypeRegistry::Register<MeshFilter>("MeshFilter").Field("mesh", &MeshFilter::sharedMesh);
    TypeRegistry::Register<Renderer>("Renderer")
        .Field("sortingLayerName", &Renderer::sortingLayerName)
        .Field("sortingOrder", &Renderer::sortingOrder);
    TypeRegistry::Register<MeshRenderer, Renderer>("MeshRenderer");
    TypeRegistry::Register<SpriteRenderer, Renderer>("SpriteRenderer")
        .Field("sprite", &SpriteRenderer::spriteName)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY)
        .Field("drawMode", &SpriteRenderer::drawMode)
        .Field("size", &SpriteRenderer::size);
}

}  // namespace engine
