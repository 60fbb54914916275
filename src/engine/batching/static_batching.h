#pragma once
// StaticBatchingUtility: merges the meshes of static objects so that each material draws once.
//
// Combine(root) takes the enabled MeshRenderers (with a MeshFilter and a mesh) of root's active
// descendants (root itself included); Combine(objects, root) those of the listed objects and their
// descendants. Renderers are grouped by shared material (in the order first met); each group gets
// one child of root named "Combined Mesh (root: <root name>)" whose MeshFilter holds the group's
// meshes merged in root's space (their current placement) and whose MeshRenderer has the group's
// material, sorting layer and order of its first member; the members' MeshRenderers are disabled
// (their objects, colliders and behaviours stay). Objects batched once are not batched again.
// As in the engine, batched objects that move afterwards leave their drawn mesh where it was.
// Returns the number of combined objects made.
#include <vector>

namespace engine {

class GameObject;

class StaticBatchingUtility {
public:
    static int Combine(GameObject* root);
    static int Combine(const std::vector<GameObject*>& objects, GameObject* root);
};

}  // namespace engine
