/*
 * Turns one canvas hierarchy into draw items by a depth-first walk in which a node's own drawing
 * is added before that of its children. The Walker carries the stencil depth and scissor rectangle
 * down the recursion and puts them back on the way up, so siblings start from the same state. For
 * a graphic, Prepare fills the shared vertex and index buffers and a DrawState, and Emit hands
 * both to the list. Emit has to follow before the next Prepare, which overwrites the buffers.
 */
#include "engine/render/ui_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/canvas_geometry.h"
#include "engine/render/glyph_atlas.h"
#include "engine/render/shader.h"
#include "engine/ui/graphic.h"

namespace engine::render {

namespace {

// Holds references to the caller's device, list and callback, so it must not outlive the
// CollectCanvas call that creates it.
struct Walker {
    Walker(Device& d, DrawList& l, const std::function<glm::vec2(glm::vec3)>& f, Canvas* r)
        : device(d), list(l), toPixels(f), root(r) {}
    Device& device;
    DrawList& list;
    const std::function<glm::vec2(glm::vec3)>& toPixels;
    Canvas* root;
    // Number of masks around the current node, and also the stencil reference its graphics are
    // drawn with.
    int stencilDepth = 0;
    bool scissor = false;
    // x, y, width and height in target pixels; it counts only while scissor is true.
    glm::ivec4 scissorRect{0};
    std::vector<Vertex> verts;
    std::vector<uint32_t> idx;

    // The graphic's material and its shader (the default UI shader when it has none).
    void UseMaterial(const Graphic& g, DrawState& s, const char* fallback) {
        const Material* m = g.material.get();
        s.material = m;
        // A material whose shader name is empty also gets the fallback shader, yet it stays in
        // s.material.
        s.shader = Shader::Find(m && !m->shader.empty() ? std::string_view(m->shader) : std::string_view(fallback)).get();
    }

    DrawState Base() const {
        DrawState s;
        s.stencil = stencilDepth > 0 ? StencilMode::Test : StencilMode::None;
        s.stencilRef = uint8_t(std::min(stencilDepth, 255));
        s.scissor = scissor;
        s.scissorRect = scissorRect;
        return s;
    }

    // The graphic's mesh in world space; false when it has none.
    bool WorldMesh(Graphic& g) {
        verts.clear();
        idx.clear();
        const VertexHelper& vh = g.GetMesh();
        if (vh.currentVertCount() == 0 || vh.currentIndexCount() == 0) return false;
        const glm::mat4& m = g.transform()->localToWorldMatrix();
        for (const UIVertex& v : vh.vertices())
            verts.push_back({glm::vec3(m * glm::vec4(v.position, 1.0f)), v.color, v.uv0});
        // An index outside the vertex range is dropped here, so none can read past the buffer. A
        // mesh left without indices counts as having none.
        for (int i : vh.indices())
            if (i >= 0 && i < vh.currentVertCount()) idx.push_back(uint32_t(i));
        return !idx.empty();
    }

    void Emit(const DrawState& s) {
        DrawItem& item = list.Add(s, verts, idx);
        item.queue = 3000;
    }

    // State and geometry of a graphic; false when it draws nothing.
    bool Prepare(Graphic& g, DrawState& s) {
        if (!WorldMesh(g)) return false;
        s = Base();
        // The text mesh carries uv values relative to its glyph, which are mapped here into that
        // glyph's atlas rectangle. With r = (0.5, 0.25, 0.75, 0.5), the corner t = (1, 0) becomes
        // (0.75, 0.25).
        if (auto* text = dynamic_cast<Text*>(&g)) {
            GlyphAtlas* atlas = GlyphAtlas::ForDevice(device);
            const auto& glyphs = text->Layout().glyphs;
            // The check for no glyphs also protects the modulo below from a division by zero.
            if (!atlas || glyphs.empty()) return false;
            // Four vertices per glyph in text order (mesh effects may repeat the run).
            for (size_t i = 0; i < verts.size(); ++i) {
                // With 2 glyphs, vertex 9 belongs to quad 9 / 4 = 2, and 2 % 2 = 0 picks the first
                // glyph again.
                const auto& lg = glyphs[(i / 4) % glyphs.size()];
                glm::vec4 r = lg.font ? atlas->Find(*lg.font, lg.glyphIndex, lg.size, lg.style) : glm::vec4(0.0f);
                const glm::vec2 t = verts[i].uv;
                verts[i].uv = {r.x + (r.z - r.x) * t.x, r.y + (r.w - r.y) * t.y};
            }
            UseMaterial(g, s, "UI/Default Font");
            s.rawTexture = atlas->texture();
            return true;
        }
        UseMaterial(g, s, "UI/Default");
        if (auto* image = dynamic_cast<Image*>(&g)) {
            // The override sprite wins over the image's own one; with neither, the main texture is
            // null and the image is still drawn.
            const auto& sp = image->overrideSprite ? image->overrideSprite : image->sprite();
            s.mainTexture = sp ? sp->texture().get() : nullptr;
        } else if (auto* raw = dynamic_cast<RawImage*>(&g)) {
            s.mainTexture = raw->texture.get();
        }
        return true;
    }

    // Draws geometry that a component builds itself. Indices go out unchanged beside a vertex span
    // that starts at firstVertex, so they count from the part's first vertex and not from the
    // start of gv.
    void EmitGeometry(CanvasGeometry& g) {
        std::vector<Vertex> gv;
        std::vector<uint32_t> gi;
        std::vector<CanvasGeometry::Part> parts;
        g.PopulateCanvasGeometry(gv, gi, parts);
        for (const auto& p : parts) {
            // A part that is empty or reaches past the end of either array is skipped; the others
            // are still drawn.
            if (p.indexCount == 0 || size_t(p.firstVertex) + p.vertexCount > gv.size() ||
                size_t(p.firstIndex) + p.indexCount > gi.size())
                continue;
            DrawState s = Base();
            s.shader = p.shader ? p.shader : Shader::Find("UI/Default").get();
            s.mainTexture = p.texture;
            DrawItem& item = list.Add(s, std::span<const Vertex>(gv.data() + p.firstVertex, p.vertexCount),
                                      std::span<const uint32_t>(gi.data() + p.firstIndex, p.indexCount));
            item.queue = 3000;
        }
    }

    void Walk(Transform* t) {
        GameObject* go = t->gameObject();
        if (!go || !go->activeInHierarchy()) return;
        // Another enabled root canvas ends the walk here with its whole subtree, while a nested
        // canvas that is not a root is walked as part of this one.
        if (auto* c = go->GetComponent<Canvas>(); c && c != root && c->isActiveAndEnabled() && c->isRootCanvas()) return;
        Mask* mask = nullptr;
        RectMask2D* rectMask = nullptr;
        Graphic* graphic = nullptr;
        CanvasGeometry* geometry = nullptr;
        // When a node has several candidates, the first enabled graphic and geometry are taken,
        // but the last enabled mask and rect mask. A geometry that is not a Behaviour has no
        // enabled flag and counts as enabled.
        for (const auto& comp : go->components()) {
            if (auto* g = dynamic_cast<Graphic*>(comp.get()); g && g->isActiveAndEnabled() && !graphic) graphic = g;
            if (auto* g = dynamic_cast<CanvasGeometry*>(comp.get()); g && !geometry)
                if (auto* b = dynamic_cast<Behaviour*>(comp.get()); !b || b->isActiveAndEnabled()) geometry = g;
            if (auto* m = dynamic_cast<Mask*>(comp.get()); m && m->isActiveAndEnabled()) mask = m;
            if (auto* m = dynamic_cast<RectMask2D*>(comp.get()); m && m->isActiveAndEnabled()) rectMask = m;
        }
        DrawState maskState;
        bool masking = false;
        if (graphic) {
            DrawState s;
            if (Prepare(*graphic, s)) {
                // A mask works only through a graphic that really draws; otherwise the children
                // are not masked. The outermost mask increments with reference 0, its children
                // test with 1, and the decrement afterwards uses 1. At depth 255 the 8-bit
                // reference has no higher value, so the graphic is drawn like an ordinary one.
                if (mask && stencilDepth < 255) {
                    s.stencil = StencilMode::Increment;
                    s.stencilRef = uint8_t(stencilDepth);
                    s.colorWrite = mask->showMaskGraphic;
                    maskState = s;
                    masking = true;
                    // The mesh is needed again after the children, whose own graphics will have
                    // overwritten verts and idx by then.
                    maskVerts = verts;
                    maskIdx = idx;
                }
                Emit(s);
            }
        }
        if (geometry && !graphic) EmitGeometry(*geometry);
        // Saved after the node's own graphic was emitted, so a rect mask clips the children but
        // not that graphic.
        const bool oldScissor = scissor;
        const glm::ivec4 oldRect = scissorRect;
        if (rectMask) {
            auto* rt = dynamic_cast<RectTransform*>(t);
            if (rt) {
                glm::vec3 c[4];
                rt->GetWorldCorners(c);
                // The corners are reduced to their bounding box in pixels, so a rotated rectangle
                // clips to the upright box around it. Taking min and max also keeps this right
                // when toPixels flips an axis.
                glm::vec2 lo(1e30f), hi(-1e30f);
                for (auto& p : c) {
                    const glm::vec2 px = toPixels(p);
                    lo = glm::min(lo, px);
                    hi = glm::max(hi, px);
                }
                lo += glm::vec2(rectMask->padding.x, rectMask->padding.y);
                hi -= glm::vec2(rectMask->padding.z, rectMask->padding.w);
                // Edges round outward so that partly covered pixels are kept: 10.3 to 50.2 gives x
                // = 10 and width 51 - 10 = 41. Padding larger than the rectangle ends at size 0,
                // not at a negative one.
                glm::ivec4 r{int(std::floor(lo.x)), int(std::floor(lo.y)), 0, 0};
                r.z = std::max(0, int(std::ceil(hi.x)) - r.x);
                r.w = std::max(0, int(std::ceil(hi.y)) - r.y);
                // Nested clips intersect: {40, 0, 100, 50} inside {0, 0, 100, 100} gives {40, 0,
                // 60, 50}. Without overlap the size is 0 and the scissor stays on.
                if (scissor) {
                    const int x0 = std::max(r.x, scissorRect.x), y0 = std::max(r.y, scissorRect.y);
                    const int x1 = std::min(r.x + r.z, scissorRect.x + scissorRect.z);
                    const int y1 = std::min(r.y + r.w, scissorRect.y + scissorRect.w);
                    r = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
                }
                scissor = true;
                scissorRect = r;
            }
        }
        std::vector<Vertex> myMaskVerts;
        std::vector<uint32_t> myMaskIdx;
        // Moved into locals because a mask further down the recursion uses the same two members.
        if (masking) {
            myMaskVerts.swap(maskVerts);
            myMaskIdx.swap(maskIdx);
            ++stencilDepth;
        }
        // Loops over a copy of the child list, so a change to the list during the walk cannot
        // invalidate the iteration.
        for (Transform* child : std::vector<Transform*>(t->children())) Walk(child);
        scissor = oldScissor;
        scissorRect = oldRect;
        // Draws the mask mesh once more, without colour, to undo its increment. maskState still
        // has the scissor of the first draw, so both cover the same pixels; the next sibling then
        // finds the stencil as this node found it.
        if (masking) {
            --stencilDepth;
            verts.swap(myMaskVerts);
            idx.swap(myMaskIdx);
            maskState.stencil = StencilMode::Decrement;
            maskState.stencilRef = uint8_t(stencilDepth + 1);
            maskState.colorWrite = false;
            Emit(maskState);
        }
    }

    // Hands the mask mesh from its first draw to the locals in Walk; empty again before the
    // children are walked.
    std::vector<Vertex> maskVerts;
    std::vector<uint32_t> maskIdx;
};

}  // namespace

// The canvas is passed as the root too, as Walk would otherwise stop at it as a root canvas.
void CollectCanvas(Canvas& canvas, Device& device, DrawList& list, const std::function<glm::vec2(glm::vec3)>& toPixels) {
    Walker w{device, list, toPixels, &canvas};
    w.Walk(canvas.transform());
}

}  // namespace engine::render
