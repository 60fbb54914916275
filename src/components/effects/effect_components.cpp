/*
 * Scene behaviours that build a sea mesh, feed an oval mask material, merge child meshes, spread
 * colours and toggle companion objects, plus a static camera capture. Most of them look up their
 * renderer or image in Start and work on that reference in Update, so Start has to run first. The
 * mask and the mesh merge write to material copies, which leaves shared assets as they were. The
 * visibility behaviour has no Update and reacts to the engine's visible and invisible callbacks
 * instead.
 */
#include "components/effects/effect_components.h"

#include <algorithm>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "lua/gameutil_render/gameutil_render.h"

namespace components {

// ---- SeaRenderer

void SeaRenderer::Start() {
    // The material is assigned before the mesh is built, because BuildMesh tints only a renderer
    // that already has one.
    if (auto* r = GetComponent<engine::MeshRenderer>(); r && seaMaterial) r->SetSharedMaterial(seaMaterial);
    BuildMesh();
}

// A refused size returns before anything is touched, so a mesh built earlier stays in place.
bool SeaRenderer::BuildMesh() {
    // The product is taken in 64 bits because two ints can overflow: 65536 x 65536 would wrap to 0
    // in 32 bits and pass. A grid of 1024 x 1024 is exactly the limit and is still built.
    if (seaWidth <= 0 || seaHeight <= 0 || int64_t(seaWidth) * seaHeight > kMaxCells) {
        engine::Log::Warning("SeaRenderer: refused a sea of " + std::to_string(seaWidth) + " x " +
                             std::to_string(seaHeight) + " cells (" + gameObject()->name() + ")");
        return false;
    }
    // Rebuilds reuse the same mesh object, so whoever holds seaMesh() sees the new grid too.
    if (!seaMesh_) seaMesh_ = std::make_shared<engine::Mesh>("seaMesh");
    if (auto* f = GetComponent<engine::MeshFilter>()) f->SetMesh(seaMesh_);
    const size_t cells = size_t(seaWidth) * size_t(seaHeight);
    std::vector<glm::vec3> verts;
    std::vector<glm::vec4> colors;
    std::vector<int> tris;
    verts.reserve(cells * 4);
    colors.reserve(cells * 4);
    tris.reserve(cells * 6);
    // Half the extent of the grid, which centres it: 30 x 15 cells give X = 1500 and Y = 750, so x
    // runs from -1500 to 1500.
    const float X = float(seaWidth) * 100.0f / 2.0f, Y = float(seaHeight) * 100.0f / 2.0f;
    for (int i = 0; i < seaWidth; ++i) {
        for (int j = 0; j < seaHeight; ++j) {
            // Index of the cell's first vertex. The corners follow as lower left, lower right,
            // upper right, upper left; the colours and triangles below rely on that order.
            const int c = int(verts.size());
            const float x0 = 100.0f * float(i) - X, y0 = 100.0f * float(j) - Y;
            verts.insert(verts.end(), {{x0, y0, 0}, {x0 + 100, y0, 0}, {x0 + 100, y0 + 100, 0}, {x0, y0 + 100, 0}});
            // Alpha fades row by row away from the top edge. With 15 rows and an attenuation of
            // 0.03, row 0 goes from 0.55 to 0.58 and row 14 from 0.97 to 1. A row's upper value
            // equals the next row's lower one, so the fade has no steps.
            const float lower = 1.0f - seaAttenuation * float(seaHeight - j);
            const float upper = 1.0f - seaAttenuation * float(seaHeight - j - 1);
            for (float a : {lower, lower, upper, upper}) colors.push_back({seaWaveAmplitude, 0.2470588f, seaWaveM, a});
            // Both triangles run clockwise with x to the right and y up; swapping two indices
            // would turn the face around.
            tris.insert(tris.end(), {c, c + 2, c + 1, c, c + 3, c + 2});
        }
    }
    // The old contents go first, since after shrinking the grid old triangles would index vertices
    // that no longer exist. Vertices are then set before the triangles and colours that refer to
    // them.
    seaMesh_->Clear();
    seaMesh_->SetVertices(std::move(verts));
    std::string error;
    if (!seaMesh_->SetTriangles(std::move(tris), &error) || !seaMesh_->SetColors(std::move(colors), &error)) {
        engine::Log::Error("SeaRenderer: " + error);
        return false;
    }
    // Tinting is optional: without a renderer or a material the mesh still counts as built.
    if (auto* r = GetComponent<engine::MeshRenderer>(); r && r->sharedMaterial()) r->material()->SetColor("_SeaColor", {seaColor.r, seaColor.g, seaColor.b, seaColor.a});
    return true;
}

// ---- TextureMask_Oval

TextureMask_Oval::TextureMask_Oval(const TextureMask_Oval& other)
    : engine::Behaviour(other),
      RadiusX(other.RadiusX),
      RadiusY(other.RadiusY),
      Softness(other.Softness),
      CenterX(other.CenterX),
      CenterY(other.CenterY),
      Running(other.Running) {}

// The result of OwnMaterial is not used here, so the first write of the parameters rests on
// Running, which is true by default.
void TextureMask_Oval::Start() {
    m_texture = GetComponent<engine::Image>();
    OwnMaterial();
}

// Compares pointers only, so calling it every frame is cheap; a copy is made just when the image's
// material is not the one made here last.
bool TextureMask_Oval::OwnMaterial() {
    engine::Image* image = m_texture.get();
    // The test of material_ matters when both pointers are null: an image without a material would
    // otherwise pass as already handled.
    if (!image || (material_ && image->material == material_)) return false;
    // A copy of what the image draws with (a shared material asset is never written), which the
    // image then draws with.
    material_ = image->material ? std::make_shared<engine::Material>(*image->material)
                                : std::make_shared<engine::Material>("TextureMask_Oval");
    if (material_->shader.empty()) material_->shader = "UI/Default";
    image->material = material_;
    return true;
}

// Running is a one-shot request: the next Update clears it and writes all five values. Changing
// RadiusX alone therefore shows nothing until Apply is called or Running is set.
void TextureMask_Oval::Update() {
    // A material replaced since (a script set the image's) gets the parameters at once too.
    if (OwnMaterial()) Running = true;
    if (!Running) return;
    Running = false;
    if (!m_texture.get() || !material_) return;
    material_->SetFloat("_RadiusX", RadiusX);
    material_->SetFloat("_RadiusY", RadiusY);
    material_->SetFloat("_Softness", Softness);
    material_->SetFloat("_CenterX", CenterX);
    material_->SetFloat("_CenterY", CenterY);
}

// ---- CommonCapture

std::string CommonCapture::Capture(engine::Camera* camera, int width, int height, int format,
                                   const std::string& fileName) {
    // A camera that the engine has already destroyed is handled like a missing one.
    if (!camera || !engine::IsAlive(camera)) {
        engine::Log::Error("Capture: no camera");
        return {};
    }
    return gameutil_render::CaptureCamera(*camera, width, height, format, fileName);
}

// ---- CommonMeshCombine

bool CommonMeshCombine::CombineMesh() {
    engine::GameObject* self = gameObject();
    const std::string who = "CommonMeshCombine on " + self->name();
    // The children that join: a mesh, a renderer beside it (paired by object), a texture to pack.
    struct Part {
        // Borrowed for the length of this call.
        engine::MeshFilter* filter;
        // Index into copies, sources and later rects, which run in parallel.
        size_t texture;
    };
    std::vector<Part> parts;
    std::vector<std::shared_ptr<engine::Texture2D>> copies;
    std::vector<const engine::Texture*> sources;  // copies[i] is made from sources[i]
    std::shared_ptr<engine::Material> first;
    for (engine::MeshFilter* f : self->GetComponentsInChildren<engine::MeshFilter>()) {
        // The object's own filter receives the result, so it is left out; a second run would
        // otherwise merge the earlier result into the new one.
        if (f->gameObject() == self || !f->sharedMesh) continue;
        auto* r = f->GetComponent<engine::MeshRenderer>();
        if (!r) continue;
        const std::shared_ptr<engine::Material> m = r->sharedMaterial();
        // The cast also turns down textures of other kinds, which then count as having none.
        auto tex = m ? std::dynamic_pointer_cast<engine::Texture2D>(m->GetTexture("_MainTex")) : nullptr;
        if (!tex) {
            engine::Log::Warning(who + ": " + f->gameObject()->name() +
                                 " has no _MainTex texture to pack and is left as it is");
            continue;
        }
        // Children that share a texture share one copy: textures A, B, A give the indices 0, 1, 0
        // and two copies to pack.
        size_t index = size_t(std::find(sources.begin(), sources.end(), tex.get()) - sources.begin());
        if (index == sources.size()) {
            auto copy = std::make_shared<engine::Texture2D>(tex->name(), tex->width(), tex->height(),
                                                            engine::TextureFormat::ARGB32, false);
            copy->pixels() = tex->pixels();
            copies.push_back(std::move(copy));
            sources.push_back(tex.get());
        }
        // Set together with the first part, and a texture was found through m, so a non-empty
        // parts list guarantees that first is not null.
        if (!first) first = m;
        parts.push_back({f, index});
    }
    if (parts.empty()) {
        engine::Log::Warning(who + ": no child mesh with a textured material to combine");
        return false;
    }
    auto packed = std::make_shared<engine::Texture2D>(self->name() + " (packed)", kPackedSize, kPackedSize);
    std::string error;
    // One rectangle per copy means success, and any other count is a failure. Packing comes before
    // components are added or children changed, so a failure here leaves the object as it was.
    const std::vector<engine::Rect> rects = packed->PackTextures(copies, kPadding, kPackedSize, &error);
    if (rects.size() != copies.size()) {
        engine::Log::Error(who + ": " + error);
        return false;
    }

    auto* renderer = GetComponent<engine::MeshRenderer>();
    if (!renderer) renderer = self->AddComponent<engine::MeshRenderer>();
    auto* filter = GetComponent<engine::MeshFilter>();
    if (!filter) filter = self->AddComponent<engine::MeshFilter>();
    if (!renderer || !filter) {
        engine::Log::Error(who + ": no mesh renderer and filter for the combined mesh");
        return false;
    }
    // Copied, because other objects may draw with the first child's material and must keep their
    // own texture.
    auto material = std::make_shared<engine::Material>(*first);  // its shader and properties
    material->SetTexture("_MainTex", packed);
    renderer->SetSharedMaterial(material);

    // Into the object's space: its renderer draws the result where the children were.
    const glm::mat4 toSelf = transform()->worldToLocalMatrix();
    std::vector<engine::Mesh::CombineInstance> instances;
    for (const Part& p : parts) {
        const engine::Mesh& src = *p.filter->sharedMesh;
        const engine::Rect& r = rects[p.texture];
        std::vector<glm::vec2> uv(size_t(src.vertexCount()), glm::vec2(0.0f));
        for (size_t i = 0; i < uv.size(); ++i) {
            // Maps the 0 to 1 range into the packed rectangle: with r.x = 0.5 and r.width = 0.25,
            // a u of 0.4 becomes 0.6. A mesh without uvs samples the rectangle's corner
            // throughout.
            const glm::vec2 t = src.uv().empty() ? glm::vec2(0.0f) : src.uv()[i];
            uv[i] = {r.x + t.x * r.width, r.y + t.y * r.height};
        }
        // The uvs change, so the data goes into a new mesh; the source may be shared with other
        // objects.
        auto part = std::make_shared<engine::Mesh>(src.name());
        part->SetVertices(src.vertices());
        part->SetNormals(src.normals());
        part->SetColors(src.colors());
        part->SetUV(std::move(uv));
        part->SetTriangles(src.triangles());  // every submesh
        // Read from right to left: child space to world, then world to this object. Without
        // rotation or scale, a child at x = 5 under an object at x = 3 lands at 2.
        instances.push_back({std::move(part), 0, toSelf * p.filter->transform()->localToWorldMatrix()});
    }
    auto combined = std::make_shared<engine::Mesh>(self->name() + " (combined)");
    combined->CombineMeshes(instances, true);
    filter->SetMesh(std::move(combined));
    // Hidden last, once their data has been read; left active, they would be drawn along with the
    // combined mesh.
    for (const Part& p : parts) p.filter->gameObject()->SetActive(false);
    packed_ = std::move(packed);
    return true;
}

// ---- MaterialRendererColorFollow

void MaterialRendererColorFollow::Start() {
    // The children are collected once, so a child added after Start is not coloured.
    followRenderer_ = GetComponent<engine::ParticleSystemRenderer>();
    spriteRenderers_.clear();
    engine::Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i)
        if (auto* r = t->GetChild(i)->gameObject()->GetComponent<engine::ParticleSystemRenderer>())
            spriteRenderers_.emplace_back(r);
}

void MaterialRendererColorFollow::Update() {
    auto* own = followRenderer_.get();
    // With no child renderer found, the own renderer is left alone too.
    if (!own || spriteRenderers_.empty()) return;
    auto push = [&](engine::ParticleSystemRenderer& r) {
        // material() is asked for only when there is a shared material to start from.
        std::shared_ptr<engine::Material> m = r.sharedMaterial() ? r.material() : nullptr;
        if (!m) {  // drawn with the built-in particle material: an instance of it
            m = std::make_shared<engine::Material>(engine::ParticleSystemRenderer::DefaultMaterial());
            m->SetName(m->name() + " (Instance)");
            r.SetMaterial(m);
        }
        // Unchanged colours are not written again (a write is a new material version).
        if ((!m->colors.count("_Color") || m->color() != engine::Color{color.r, color.g, color.b, color.a}))
            m->SetColorMain({color.r, color.g, color.b, color.a});
    };
    push(*own);
    for (auto& r : spriteRenderers_)
        if (auto* child = r.get()) push(*child);
}

// ---- SpriteRendererColorFollow

void SpriteRendererColorFollow::Start() {
    // Same one-time collection as above, for sprite renderers.
    followRenderer_ = GetComponent<engine::SpriteRenderer>();
    spriteRenderers_.clear();
    engine::Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i)
        if (auto* r = t->GetChild(i)->gameObject()->GetComponent<engine::SpriteRenderer>()) spriteRenderers_.emplace_back(r);
}

void SpriteRendererColorFollow::Update() {
    auto* own = followRenderer_.get();
    if (!own || spriteRenderers_.empty()) return;
    // Copies the whole colour, alpha included, so a child's own colour is overwritten each frame.
    for (auto& r : spriteRenderers_)
        if (auto* child = r.get()) child->color = own->color;
}

// ---- GUIObjectIsVisible

void GUIObjectIsVisible::SetFollows(std::vector<std::shared_ptr<engine::GameObject>> objects) {
    // Stored as weak pointers: the list does not keep the objects alive.
    follows.assign(objects.begin(), objects.end());
}

// main leads the group: once it is gone, the followers are no longer switched either.
void GUIObjectIsVisible::Show(bool visible) {
    auto m = main.lock();
    if (!engine::IsAlive(m)) return;
    m->SetActive(visible);
    for (auto& w : follows)
        if (auto f = w.lock(); engine::IsAlive(f)) f->SetActive(visible);
}

// The group starts hidden and waits for the first visible callback. If main is already inactive,
// the followers keep their state.
void GUIObjectIsVisible::Start() {
    auto m = main.lock();
    if (engine::IsAlive(m) && m->activeSelf()) Show(false);
}

// main's own active flag stands for the state of the group, so a repeated callback changes
// nothing.
void GUIObjectIsVisible::OnBecameVisible() {
    auto m = main.lock();
    if (engine::IsAlive(m) && !m->activeSelf()) Show(true);
}

void GUIObjectIsVisible::OnBecameInvisible() {
    auto m = main.lock();
    if (engine::IsAlive(m) && m->activeSelf()) Show(false);
}

}  // namespace components
