/*
 * Tests how the meshes of a ship's children are merged into one mesh with one packed texture.
 * SetUp builds the ship and gives each filter a quad; a test then sets the materials, which decide
 * what takes part, adds the combiner to the ship and checks the mesh, the texture and which
 * children are still active. One test covers a successful merge, the other that a failed one
 * leaves the ship as it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/effects/effect_components.h"
#include "components/effects/effects_module.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/render/capture.h"
#include "engine/render/renderer.h"
#include "engine/scene/resources.h"
#include "harness/player_harness.h"
#include "log_capture.h"
#include "picture/picture_test.h"

namespace {

using namespace components;
using engine::GameObject;

// A ship whose parts each carry a unit quad (given in SetUp). Rope has a filter and no renderer (it must not shift
// the pairing of the others), Lamp's material has no texture, Spare is inactive; the ship already
// has a renderer of its own.
const char* kShip = R"({"name":"Ship","transform":{"position":[10,0,0]},
 "components":[{"type":"MeshRenderer"}],
 "children":[
  {"name":"Hull","components":[{"type":"MeshFilter"},{"type":"MeshRenderer"}]},
  {"name":"Rope","components":[{"type":"MeshFilter"}]},
  {"name":"Sail","transform":{"position":[0,2,0]},
   "components":[{"type":"MeshFilter"},{"type":"MeshRenderer"}],
   "children":[{"name":"Flag","transform":{"position":[0,1,0]},
     "components":[{"type":"MeshFilter"},{"type":"MeshRenderer"}]}]},
  {"name":"Lamp","components":[{"type":"MeshFilter"},{"type":"MeshRenderer"}]},
  {"name":"Spare","active":false,
   "components":[{"type":"MeshFilter"},{"type":"MeshRenderer"}]}]})";

// The corners go round from the bottom left, and the uvs equal the positions. Vertex 0 is
// therefore the lowest corner and vertex 2 the highest in both, which the checks on 4 * i and 4 *
// i + 2 rely on.
std::shared_ptr<engine::Mesh> Quad() {
    auto m = std::make_shared<engine::Mesh>("Quad");
    m->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    m->SetUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    m->SetTriangles({0, 1, 2, 2, 3, 0});
    return m;
}

// Stripes of two colours, `band` pixels high.
std::shared_ptr<engine::Texture2D> Striped(const char* name, int w, int h, engine::Color a, engine::Color b, int band) {
    auto t = std::make_shared<engine::Texture2D>(name, w, h);
    // The division gives the number of the stripe: with a band of 6, rows 0 to 5 take the first
    // colour, 6 to 11 the second, 12 to 17 the first again.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, (y / band) % 2 ? b : a);
    return t;
}

std::shared_ptr<engine::Material> Textured(const char* shader, std::shared_ptr<engine::Texture2D> tex) {
    auto m = std::make_shared<engine::Material>(std::string(shader) + " material");
    m->shader = shader;
    // A value that can be recognised later, to show that the combined material is a copy and not a
    // new one.
    m->SetFloat("_Glossiness", 0.25f);
    // Without a texture the material simply has no _MainTex, the case in which a part cannot be
    // combined.
    if (tex) m->SetTexture("_MainTex", std::move(tex));
    return m;
}

class MeshCombineTest : public ::testing::Test {
protected:
    void SetUp() override {
        module.RegisterTypes();
        h.Write("resources/Prefabs/Ship.json", kShip);
        ship = engine::Object::Instantiate(engine::Resources::LoadTemplate("Prefabs/Ship").get());
        ASSERT_TRUE(ship);
        ship->SetName("Ship");
        // The argument includes inactive children, so Spare gets a quad too and its absence from
        // the result is not for want of a mesh.
        for (auto* f : ship->GetComponentsInChildren<engine::MeshFilter>(true)) f->SetMesh(Quad());
    }
    // The path must exist below the ship, as the result of Find is used unchecked.
    GameObject* Part(const char* path) { return ship->transform()->Find(path)->gameObject(); }
    void SetMaterial(const char* path, std::shared_ptr<engine::Material> m) {
        Part(path)->GetComponent<engine::MeshRenderer>()->SetSharedMaterial(std::move(m));
    }

    // Members are destroyed in reverse order: the ship first, then the harness, then the module.
    EffectsModule module;
    testing_support::PlayerHarness h;
    std::shared_ptr<GameObject> ship;
};

TEST_F(MeshCombineTest, ChildrenBecomeOneMeshOnAPackedTexture) {
    const engine::Color red{1, 0, 0, 1}, yellow{1, 1, 0, 1}, blue{0, 0, 1, 1}, green{0, 0.5f, 0, 1};
    auto hull = Striped("hull", 48, 24, red, yellow, 6);
    auto sail = Striped("sail", 24, 32, blue, green, 8);
    SetMaterial("Hull", Textured("Unlit/Texture", hull));
    SetMaterial("Sail", Textured("Unlit/Transparent", sail));
    // Flag has another shader than Hull but the same texture, so its uvs must have the size of the
    // hull's rectangle.
    SetMaterial("Sail/Flag", Textured("Unlit/Color", hull));  // the hull's texture again
    SetMaterial("Lamp", Textured("Unlit/Color", nullptr));
    // Starts before the component is added, so that the warning about Lamp is caught.
    testing_support::LogCapture log(true);
    auto* combine = ship->AddComponent<CommonMeshCombine>();
    // CombineMesh is not called here: the component does the work by itself within the first
    // frame.
    h.Frame();

    // The ship's own renderer is reused; one filter is added.
    EXPECT_EQ(ship->GetComponents<engine::MeshRenderer>().size(), 1u);
    ASSERT_EQ(ship->GetComponents<engine::MeshFilter>().size(), 1u);
    const auto mesh = ship->GetComponent<engine::MeshFilter>()->sharedMesh;
    ASSERT_TRUE(mesh);
    // Three quads of 4 vertices, and 3 * 6 = 18 indices. Lamp, Rope and Spare add nothing.
    ASSERT_EQ(mesh->vertexCount(), 12);  // hull, sail, flag
    EXPECT_EQ(mesh->triangles().size(), 18u);
    // Combined parts are switched off, as the ship now draws them. Lamp was left out of the mesh
    // and must stay on, or it would vanish.
    for (const char* p : {"Hull", "Sail"}) EXPECT_FALSE(Part(p)->activeSelf()) << p;
    for (const char* p : {"Rope", "Lamp"}) EXPECT_TRUE(Part(p)->activeSelf()) << p;
    EXPECT_TRUE(log.Contains("CommonMeshCombine on Ship: Lamp has no _MainTex texture")) << log.All();

    // The copy of the first child's material, on the packed texture.
    const auto material = ship->GetComponent<engine::MeshRenderer>()->sharedMaterial();
    ASSERT_TRUE(material);
    const auto packed = combine->packedTexture();
    ASSERT_TRUE(packed);
    // Sail's shader is Unlit/Transparent and Flag's Unlit/Color; the first child decides for the
    // whole mesh.
    EXPECT_EQ(material->shader, "Unlit/Texture");
    EXPECT_FLOAT_EQ(material->GetFloat("_Glossiness"), 0.25f);
    EXPECT_EQ(material->mainTexture(), packed);
    // The hull's own material still has its old texture, so the packed one went into a copy.
    EXPECT_NE(Part("Hull")->GetComponent<engine::MeshRenderer>()->sharedMaterial()->mainTexture(), packed);

    // Placed in the ship's space; each quad's uvs cover its own texture's rectangle.
    struct Expect {
        glm::vec3 origin;
        std::shared_ptr<engine::Texture2D> texture;
    } parts[] = {{{0, 0, 0}, hull}, {{0, 2, 0}, sail}, {{0, 3, 0}, hull}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        EXPECT_EQ(mesh->vertices()[size_t(4 * i)], parts[i].origin);
        EXPECT_EQ(mesh->vertices()[size_t(4 * i + 2)], parts[i].origin + glm::vec3(1, 1, 0));
        const glm::vec2 lo = mesh->uv()[size_t(4 * i)], hi = mesh->uv()[size_t(4 * i + 2)];
        // The uv span times the packed size gives back the size of the part's own texture, so
        // nothing was scaled: 48 by 24 for the hull, 24 by 32 for the sail.
        EXPECT_NEAR((hi.x - lo.x) * float(packed->width()), float(parts[i].texture->width()), 1e-3);
        EXPECT_NEAR((hi.y - lo.y) * float(packed->height()), float(parts[i].texture->height()), 1e-3);
        // The points must lie within 24 by 24, the area both textures have. Between them they hit
        // both colours: rows 1, 13 and 22 are red, red, yellow on the hull and blue, green, blue
        // on the sail.
        for (glm::ivec2 p : {glm::ivec2(1, 1), glm::ivec2(5, 13), glm::ivec2(20, 22)})
            EXPECT_EQ(packed->GetPixel(int(lo.x * float(packed->width())) + p.x, int(lo.y * float(packed->height())) + p.y),
                      parts[i].texture->GetPixel(p.x, p.y));
    }
    engine::RgbaImage shot{packed->width(), packed->height(), packed->pixels()};
    EXPECT_TRUE(testing_support::MatchesPicture(shot, "tests/components/effects/pictures/packed.png", 0));
}

TEST_F(MeshCombineTest, NothingChangesWhenNothingCanBeCombined) {
    // In the second case each texture would fit 1024x1024 by itself, but side by side or stacked
    // the two need 1600.
    struct Case {
        const char* name;
        std::shared_ptr<engine::Texture2D> hull, sail;
        const char* log;
    } cases[] = {
        {"no textures", nullptr, nullptr, "no child mesh with a textured material"},
        {"too large", std::make_shared<engine::Texture2D>("a", 1000, 600), std::make_shared<engine::Texture2D>("b", 600, 1000),
         "do not fit 1024x1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetMaterial("Hull", Textured("Unlit/Texture", c.hull));
        SetMaterial("Sail", Textured("Unlit/Texture", c.sail));
        // Flag has no texture in either case, so Hull and Sail alone decide the outcome.
        SetMaterial("Sail/Flag", Textured("Unlit/Texture", nullptr));
        testing_support::LogCapture log(true);
        // The component added in the first case is used again in the second, so a failed attempt
        // must not keep it from trying once more.
        CommonMeshCombine* combine = ship->GetComponent<CommonMeshCombine>();
        if (!combine) combine = ship->AddComponent<CommonMeshCombine>();
        EXPECT_FALSE(combine->CombineMesh());
        EXPECT_TRUE(log.Contains(c.log)) << log.All();
        // A failure adds no filter, gives the ship's renderer no material and switches no child
        // off.
        EXPECT_FALSE(ship->GetComponent<engine::MeshFilter>());
        EXPECT_FALSE(ship->GetComponent<engine::MeshRenderer>()->sharedMaterial());
        for (const char* p : {"Hull", "Sail", "Sail/Flag"}) EXPECT_TRUE(Part(p)->activeSelf()) << p;
    }
}

}  // namespace
