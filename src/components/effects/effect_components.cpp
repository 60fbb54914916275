#include "components/effects/effect_components.h"

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "lua/gameutil_render/gameutil_render.h"

namespace components {

// ---- SeaRenderer

void SeaRenderer::Start() {
    if (auto* r = GetComponent<engine::MeshRenderer>(); r && seaMaterial) r->SetSharedMaterial(seaMaterial);
    BuildMesh();
}

bool SeaRenderer::BuildMesh() {
    if (seaWidth <= 0 || seaHeight <= 0 || int64_t(seaWidth) * seaHeight > kMaxCells) {
        engine::Log::Warning("SeaRenderer: refused a sea of " + std::to_string(seaWidth) + " x " +
                             std::to_string(seaHeight) + " cells (" + gameObject()->name() + ")");
        return false;
    }
    if (!seaMesh_) seaMesh_ = std::make_shared<engine::Mesh>("seaMesh");
    if (auto* f = GetComponent<engine::MeshFilter>()) f->SetMesh(seaMesh_);
    const size_t cells = size_t(seaWidth) * size_t(seaHeight);
    std::vector<glm::vec3> verts;
    std::vector<glm::vec4> colors;
    std::vector<int> tris;
    verts.reserve(cells * 4);
    colors.reserve(cells * 4);
    tris.reserve(cells * 6);
    const float X = float(seaWidth) * 100.0f / 2.0f, Y = float(seaHeight) * 100.0f / 2.0f;
    for (int i = 0; i < seaWidth; ++i) {
        for (int j = 0; j < seaHeight; ++j) {
            const int c = int(verts.size());
            const float x0 = 100.0f * float(i) - X, y0 = 100.0f * float(j) - Y;
            verts.insert(verts.end(), {{x0, y0, 0}, {x0 + 100, y0, 0}, {x0 + 100, y0 + 100, 0}, {x0, y0 + 100, 0}});
            const float lower = 1.0f - seaAttenuation * float(seaHeight - j);
            const float upper = 1.0f - seaAttenuation * float(seaHeight - j - 1);
            for (float a : {lower, lower, upper, upper}) colors.push_back({seaWaveAmplitude, 0.2470588f, seaWaveM, a});
            tris.insert(tris.end(), {c, c + 2, c + 1, c, c + 3, c + 2});
        }
    }
    seaMesh_->Clear();
    seaMesh_->SetVertices(std::move(verts));
    std::string error;
    if (!seaMesh_->SetTriangles(std::move(tris), &error) || !seaMesh_->SetColors(std::move(colors), &error)) {
        engine::Log::Error("SeaRenderer: " + error);
        return false;
    }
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

void TextureMask_Oval::Start() {
    auto* image = GetComponent<engine::Image>();
    m_texture = image;
    if (image) {
        // The image's own material: the shared default UI material is never written.
        material_ = std::make_shared<engine::Material>("TextureMask_Oval");
        material_->shader = image->material;
    }
}

void TextureMask_Oval::Update() {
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
    if (!camera || !engine::IsAlive(camera)) {
        engine::Log::Error("Capture: no camera");
        return {};
    }
    return gameutil_render::CaptureCamera(*camera, width, height, format, fileName);
}

// ---- SpriteRendererColorFollow

void SpriteRendererColorFollow::Start() {
    followRenderer_ = GetComponent<engine::SpriteRenderer>();
    spriteRenderers_.clear();
    engine::Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i)
        if (auto* r = t->GetChild(i)->gameObject()->GetComponent<engine::SpriteRenderer>()) spriteRenderers_.emplace_back(r);
}

void SpriteRendererColorFollow::Update() {
    auto* own = followRenderer_.get();
    if (!own || spriteRenderers_.empty()) return;
    for (auto& r : spriteRenderers_)
        if (auto* child = r.get()) child->color = own->color;
}

// ---- GUIObjectIsVisible

void GUIObjectIsVisible::SetFollows(std::vector<std::shared_ptr<engine::GameObject>> objects) {
    follows.assign(objects.begin(), objects.end());
}

void GUIObjectIsVisible::Show(bool visible) {
    auto m = main.lock();
    if (!engine::IsAlive(m)) return;
    m->SetActive(visible);
    for (auto& w : follows)
        if (auto f = w.lock(); engine::IsAlive(f)) f->SetActive(visible);
}

void GUIObjectIsVisible::Start() {
    auto m = main.lock();
    if (engine::IsAlive(m) && m->activeSelf()) Show(false);
}

void GUIObjectIsVisible::OnBecameVisible() {
    auto m = main.lock();
    if (engine::IsAlive(m) && !m->activeSelf()) Show(true);
}

void GUIObjectIsVisible::OnBecameInvisible() {
    auto m = main.lock();
    if (engine::IsAlive(m) && m->activeSelf()) Show(false);
}

}  // namespace components
