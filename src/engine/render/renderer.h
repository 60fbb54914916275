#pragma once
// Renderers: components that give cameras something to draw.
//
// Renderer (base): enabled, shared materials (one per submesh), `material()` (an instance of the
// renderer's own, copied from the shared one on first use), sorting layer and order, a property
// block, isVisible (seen by a camera last frame; OnBecameVisible/OnBecameInvisible go to the
// object's VisibilityHandler behaviours when it changes), and world bounds for culling.
// MeshFilter holds a mesh; MeshRenderer draws its object's MeshFilter mesh; SpriteRenderer draws a
// sprite (colour, flipX/flipY, draw mode simple, sliced or tiled with `size`: the sprite's nine
// patches as UI images draw them, engine/ui/image_geometry.h).
//
// 3D text (TextMesh, engine/ui/graphic.h) draws from the glyph atlas with "GUI/Text Shader" as a
// transparent object: through its object's MeshRenderer when that has no mesh (the renderer's
// material, sorting, enabled state and visibility events), or with the defaults when the object has
// no renderer.
//
// Other renderers (lines, particles, tiles ...) derive from Renderer and fill a DrawList from
// Render(); vertices they give in world space batch with their neighbours.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/assets/material.h"
#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/mesh/mesh.h"
#include "engine/render/device.h"
#include "engine/render/property_block.h"

namespace engine {

class Camera;
class Renderer;
class Shader;

// Sorting layers by name; "Default" is 0, further names follow in the order they are added.
class SortingLayer {
public:
    static int ValueOf(const std::string& name);  // unknown names: 0 (Default)
    static int Add(const std::string& name);       // the layer's value (existing or new)
    static void Reset();
};

// What a renderer gives a camera: geometry with its state and sort keys.
struct DrawItem {
    render::DrawState state;
    int queue = 2000;
    int sortingLayer = 0;
    int sortingOrder = 0;
    float distance = 0;  // from the camera (sort key)
    uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
    bool hasModel = false;  // vertices in local space, moved by model (not batched)
    glm::mat4 model{1.0f};
    uint32_t sequence = 0;
};

class DrawList {
public:
    // Adds triangles; indices are relative to `vertices`. With a model matrix the vertices are in
    // local space and the item draws alone; without, they are in world space and may batch.
    DrawItem& Add(const render::DrawState& state, std::span<const render::Vertex> vertices,
                  std::span<const uint32_t> indices, const glm::mat4* model = nullptr);
    // An item of another list (its geometry copied).
    DrawItem& AddFrom(const DrawList& other, const DrawItem& item);
    void Clear();
    std::vector<render::Vertex> vertices;
    std::vector<uint32_t> indices;  // into `vertices` (the list's own numbering)
    std::vector<DrawItem> items;
};

struct RenderContext {
    const Camera* camera = nullptr;
    glm::vec3 cameraPosition{0.0f};
    glm::vec3 cameraForward{0.0f, 0.0f, 1.0f};
    bool orthographic = false;
    DrawList* list = nullptr;
    // Sort distance of a world point (along the view axis for orthographic cameras).
    float DistanceOf(const glm::vec3& world) const;
};

// Behaviours that want OnBecameVisible / OnBecameInvisible.
class VisibilityHandler {
public:
    virtual ~VisibilityHandler() = default;
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
};

class Renderer : public Behaviour {
public:
    Renderer() = default;
    Renderer(const Renderer& other) = default;

    std::vector<std::shared_ptr<Material>> sharedMaterials;
    std::shared_ptr<Material> sharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> m);
    // The renderer's own copy of its first material (made from the shared one on first use).
    std::shared_ptr<Material> material();
    void SetMaterial(std::shared_ptr<Material> m);
    std::vector<std::shared_ptr<Material>> materials();

    std::string sortingLayerName = "Default";
    int sortingOrder = 0;
    int sortingLayerID() const { return SortingLayer::ValueOf(sortingLayerName); }

    void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }
    bool HasPropertyBlock() const { return !block_.isEmpty(); }
    const MaterialPropertyBlock* propertyBlock() const { return block_.isEmpty() ? nullptr : &block_; }

    bool isVisible() const { return visible_; }
    // World-space bounds (centre, half size); false when there is nothing to draw.
    virtual bool WorldBounds(glm::vec3* center, glm::vec3* extents) const = 0;
    // Adds what this renderer draws for a camera.
    virtual void Render(RenderContext& ctx) = 0;
    // The material drawn when none is set (its copy becomes `material` on first use).
    virtual const Material* defaultMaterial() const { return nullptr; }

    // Engine internals: visibility bookkeeping of the frame.
    void internal_MarkSeen(uint64_t frame) { seenFrame_ = frame; }
    void internal_UpdateVisibility(uint64_t frame);

protected:
    // State for a material (the default one when null) of this renderer.
    render::DrawState StateFor(const Material* m, const Material& fallback) const;
    MaterialPropertyBlock block_;

private:
    std::shared_ptr<Material> instance_;
    mutable const Material* shaderFor_ = nullptr;
    mutable std::string shaderName_;
    mutable std::shared_ptr<Shader> shader_;
    bool visible_ = false;
    uint64_t seenFrame_ = 0;
};

class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> sharedMesh;
    // The filter's own copy (made on first use), as the engine does.
    std::shared_ptr<Mesh> mesh();
    void SetMesh(std::shared_ptr<Mesh> m) {
        sharedMesh = std::move(m);
        ownCopy_ = false;
    }

private:
    bool ownCopy_ = false;
};

class TextMesh;

class MeshRenderer : public Renderer {
public:
    bool WorldBounds(glm::vec3* center, glm::vec3* extents) const override;
    void Render(RenderContext& ctx) override;
    static const Material& DefaultMaterial();
    // TextMeshMaterial() on an object that shows 3D text instead of a mesh.
    const Material* defaultMaterial() const override;

private:
    std::shared_ptr<Mesh> MeshToDraw() const;
    mutable uint64_t refusedVersion_ = 0;
    std::vector<render::Vertex> scratch_;
    std::vector<uint32_t> indexScratch_;
};

class SpriteRenderer : public Renderer {
public:
    enum DrawMode { Simple = 0, Sliced = 1, Tiled = 2 };
    std::shared_ptr<Sprite> sprite;
    std::string spriteName;  // scene field "sprite": resolved like an Image's sprite name
    glm::vec4 color{1.0f};
    bool flipX = false, flipY = false;
    int drawMode = Simple;
    glm::vec2 size{1.0f, 1.0f};  // world units (sliced and tiled)

    bool WorldBounds(glm::vec3* center, glm::vec3* extents) const override;
    void Render(RenderContext& ctx) override;
    static const Material& DefaultMaterial();
    const Material* defaultMaterial() const override { return &DefaultMaterial(); }
    void Awake() override;

private:
    // Local quads: positions and uv of the sprite (its nine patches when sliced or tiled).
    void BuildLocal(std::vector<render::Vertex>& verts, std::vector<uint32_t>& idx) const;
};

// The glyph quads of a 3D text in world space, drawn with `state` (its texture set here) and the
// sort keys given; nothing without glyphs or a device. For renderers and the pipeline.
void AddTextMesh(TextMesh& text, render::DrawState state, RenderContext& ctx, int sortingLayer, int sortingOrder);
// The world bounds of a 3D text's block; false when it shows no characters.
bool TextMeshWorldBounds(TextMesh& text, glm::vec3* center, glm::vec3* extents);
// The material of 3D text without one ("GUI/Text Shader").
const Material& TextMeshMaterial();

void RegisterRenderComponents();

}  // namespace engine
