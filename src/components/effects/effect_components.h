#pragma once
// Rendering and effect behaviours of the scene data:
//   SeaRenderer          a grid of 100 x 100 cells centred on the object, wave parameters in the
//                        vertex colours (the mesh takes 32-bit indices past 65 535 vertices)
//   TextureMask_Oval     oval mask floats ("_RadiusX", ...) written to a material of its own (a copy
//                        of the image's), which the image draws with; never a shared one
//   CommonCapture        GameUtil.Capture for C++ and the CommonCapture Lua class
//   CommonMeshCombine    at start, the meshes below the object as one mesh on it, their "_MainTex"
//                        textures packed into one (see CombineMesh)
//   MaterialRendererColorFollow  `color` pushed every frame to the material of the own particle
//                        renderer and of the direct children's
//   SpriteRendererColorFollow  the direct children's sprite renderers take the own one's colour
//   GUIObjectIsVisible   companion objects shown only while the object's renderer is on screen
//   UIEffect, CommonImageAlphaHit  values for the scripts only
#include <memory>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "components/script/object_ref.h"
#include "engine/assets/material.h"
#include "engine/camera/camera.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/effects/particle_system.h"
#include "engine/mesh/mesh.h"
#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"

namespace components {

class SeaRenderer : public engine::Behaviour {
public:
    int seaWidth = 30, seaHeight = 15;
    float seaAttenuation = 0.03f;
    float seaWaveAmplitude = 0.5372549f;
    float seaWaveM = 0.5019608f;
    glm::vec4 seaColor{0.0f, 0.45f, 0.63f, 1.0f};
    std::shared_ptr<engine::Material> seaMaterial;

    // Largest grid built (cells): 4 vertices each, so at most 4M vertices.
    static constexpr int64_t kMaxCells = 1 << 20;

    void Start() override;
    // Builds (or rebuilds) the mesh; false (logged) for a size that is not positive or too large.
    bool BuildMesh();
    const std::shared_ptr<engine::Mesh>& seaMesh() const { return seaMesh_; }

private:
    std::shared_ptr<engine::Mesh> seaMesh_;
};

class TextureMask_Oval : public engine::Behaviour {
public:
    float RadiusX = 0.2f, RadiusY = 0.2f;
    float Softness = 0.6f;
    float CenterX = 0.5f, CenterY = 0.5f;
    bool Running = true;

    TextureMask_Oval() = default;
    TextureMask_Oval(const TextureMask_Oval& other);  // a clone gets a material of its own

    void Apply() { Running = true; }
    void Start() override;
    void Update() override;
    // The material the parameters go to (its own; null until the image is found).
    const std::shared_ptr<engine::Material>& material() const { return material_; }

private:
    // Makes the image draw with a material of this mask's own (again when something else replaced
    // it); true when it made one.
    bool OwnMaterial();
    ObjectRef<engine::Image> m_texture;
    std::shared_ptr<engine::Material> material_;
};

class CommonCapture {
public:
    // GameUtil.Capture's work: the camera's viewport part of a width x height drawing, as a PNG at
    // <persistentDataPath>/<fileName>; its path, or "" (logged) for no camera and what Capture refuses.
    static std::string Capture(engine::Camera* camera, int width, int height, int format, const std::string& fileName);
};

class CommonMeshCombine : public engine::Behaviour {
public:
    static constexpr int kPackedSize = 1024;
    static constexpr int kPadding = 10;

    void Start() override { CombineMesh(); }
    // Combines the active mesh filters below the object (with a mesh renderer on the same child whose
    // material has a "_MainTex" Texture2D) into one mesh on the object's own filter and renderer
    // (those it has, else new ones): each texture is copied once into a 32-bit texture and packed
    // 10 pixels apart into one of at most 1024 x 1024, the material is a copy of the first child's
    // with the packed texture as "_MainTex", uvs are moved into each texture's rectangle and the
    // meshes into the object's space, and the combined children are deactivated. Children whose
    // material has no "_MainTex" texture stay as they are (logged). False, with nothing changed,
    // when nothing can be combined or the textures do not fit (logged).
    bool CombineMesh();
    const std::shared_ptr<engine::Texture2D>& packedTexture() const { return packed_; }

private:
    std::shared_ptr<engine::Texture2D> packed_;
};

class MaterialRendererColorFollow : public engine::Behaviour {
public:
    glm::vec4 color{1.0f};

    void Start() override;
    void Update() override;

private:
    ObjectRef<engine::ParticleSystemRenderer> followRenderer_;
    std::vector<ObjectRef<engine::ParticleSystemRenderer>> spriteRenderers_;
};

class SpriteRendererColorFollow : public engine::Behaviour {
public:
    void Start() override;
    void Update() override;

private:
    ObjectRef<engine::SpriteRenderer> followRenderer_;
    std::vector<ObjectRef<engine::SpriteRenderer>> spriteRenderers_;
};

class GUIObjectIsVisible : public engine::Behaviour, public engine::VisibilityHandler {
public:
    std::weak_ptr<engine::GameObject> main;
    std::vector<std::weak_ptr<engine::GameObject>> follows;

    void SetFollows(std::vector<std::shared_ptr<engine::GameObject>> objects);
    void Start() override;
    void OnBecameVisible() override;
    void OnBecameInvisible() override;

private:
    void Show(bool visible);
};

class UIEffect : public engine::Behaviour {
public:
    bool UseBgMask = false;
    bool UseBgBlur = false;
};

class CommonImageAlphaHit : public engine::Behaviour {
public:
    float alpahThreshold = 0.5f;
};

}  // namespace components
