/*
 * Merges static meshes in three steps: collect the renderers, group them by shared material, then
 * build one combined object per group under the root and switch off the members' renderers. The
 * groups hold raw renderer pointers and live only for the duration of one call. Disabled renderers
 * and objects with the combined name prefix are passed over, which makes repeated calls skip
 * earlier results.
 */
#include "engine/batching/static_batching.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {

// Names of the combined objects' meshes, so that a second Combine skips what is batched already.
constexpr const char* kCombinedPrefix = "Combined Mesh (root: ";

// One material's share of the work; parts and members grow together, and first supplies the layer
// and sorting of the combined object.
struct Group {
    std::shared_ptr<Material> material;
    MeshRenderer* first = nullptr;
    std::vector<Mesh::CombineInstance> parts;
    std::vector<MeshRenderer*> members;
};

void Collect(GameObject* go, std::vector<MeshRenderer*>& out) {
    if (!IsAlive(go)) return;
    for (MeshRenderer* r : go->GetComponentsInChildren<MeshRenderer>(false)) {
        // Listed objects may overlap: given a parent and its child, the child's renderer is met
        // twice and would otherwise be merged twice.
        if (!r->enabled() || std::find(out.begin(), out.end(), r) != out.end()) continue;
        const std::string& name = r->gameObject()->name();
        if (name.rfind(kCombinedPrefix, 0) == 0) continue;
        out.push_back(r);
    }
}

}  // namespace

int StaticBatchingUtility::Combine(GameObject* root) {
    if (!IsAlive(root)) return 0;
    return Combine(std::vector<GameObject*>{root}, root);
}

int StaticBatchingUtility::Combine(const std::vector<GameObject*>& objects, GameObject* root) {
    if (!IsAlive(root)) return 0;
    std::vector<MeshRenderer*> renderers;
    for (GameObject* go : objects) Collect(go, renderers);
    const glm::mat4 toRoot = root->transform()->worldToLocalMatrix();
    std::vector<Group> groups;
    for (MeshRenderer* r : renderers) {
        auto* filter = r->gameObject()->GetComponent<MeshFilter>();
        if (filter == nullptr || !filter->sharedMesh || filter->sharedMesh->vertexCount() == 0) continue;
        std::shared_ptr<Material> m = r->sharedMaterial();
        // Materials are compared by pointer, so two equal copies form two groups, and renderers
        // without a material share one.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.material == m; });
        if (it == groups.end()) {
            groups.push_back({m, r, {}, {}});
            // push_back may have moved the groups, so the iterator is taken anew.
            it = groups.end() - 1;
        }
        // Vertices go from the member's space to the world, then to the root's: with unrotated,
        // unscaled objects, a root at x 10 and a member at x 12 give an offset of 2.
        it->parts.push_back({filter->sharedMesh, 0, toRoot * r->transform()->localToWorldMatrix()});
        it->members.push_back(r);
    }
    const std::string name = std::string(kCombinedPrefix) + root->name() + ")";
    for (Group& g : groups) {
        auto mesh = std::make_shared<Mesh>(name);
        mesh->CombineMeshes(g.parts, true);
        auto go = GameObject::Create(name);
        go->transform()->SetParent(root->transform(), false);
        go->SetLayer(g.first->gameObject()->layer());
        go->AddComponent<MeshFilter>()->sharedMesh = mesh;
        auto* r = go->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(g.material);
        r->sortingLayerName = g.first->sortingLayerName;
        r->sortingOrder = g.first->sortingOrder;
        for (MeshRenderer* member : g.members) member->SetEnabled(false);
    }
    return int(groups.size());
}

}  // namespace engine
