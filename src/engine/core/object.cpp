/*
 * Gives objects their ids, passes destruction on to World and deep-clones game objects. Cloning
 * takes two passes inside a World::Batch: CloneTree builds the new hierarchy and records
 * original-to-copy pairs in a CloneMap, then the references in the copied components are remapped
 * with the complete map. The root's name and parent are set before the batch closes.
 */
#include "engine/core/object.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

namespace engine {

namespace {
int NextInstanceId() {
    static int next = 0;
    return ++next;
}
}  // namespace

Object::Object() : instanceId_(NextInstanceId()) {}
Object::Object(std::string name) : name_(std::move(name)), instanceId_(NextInstanceId()) {}
// The enable_shared_from_this base starts fresh, so the copy is not tied to the original's owner.
// Share works on it only once a shared_ptr of its own holds it.
Object::Object(const Object& other)
    : std::enable_shared_from_this<Object>(), name_(other.name_), instanceId_(NextInstanceId()) {}
Object::~Object() = default;

std::string Object::ToString() const { return name_ + " (" + std::string(TypeName()) + ")"; }

void Object::Destroy(Object* obj, float delay) { World::ScheduleDestroy(obj, delay); }

void Object::DestroyImmediate(Object* obj) { World::DestroyNow(obj); }

void Object::DontDestroyOnLoad(Object* obj) {
    if (!IsAlive(obj)) return;
    GameObject* go = dynamic_cast<GameObject*>(obj);
    if (!go) {
        if (auto* c = dynamic_cast<Component*>(obj)) go = c->gameObject();
    }
    if (!go) return;
    // Starting at the root means that passing a leaf also marks its ancestors and siblings. The
    // visiting order does not matter, since each object gets the same scene handle.
    Transform* root = go->transform()->root();
    std::vector<Transform*> stack{root};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->gameObject()->internal_SetScene(GameObject::kDontDestroyOnLoadScene);
        for (Transform* c : t->children()) stack.push_back(c);
    }
}

namespace {

// Copies one object, then recurses into its children. map and clones grow across the whole
// recursion; clones lists the components copied through type->clone, while transforms are only
// entered in the map.
std::shared_ptr<GameObject> CloneTree(const GameObject& src, CloneMap& map, std::vector<Component*>& clones) {
    const bool rect = dynamic_cast<const RectTransform*>(src.transform()) != nullptr;
    auto go = GameObject::Create(src.name(), rect);
    go->SetLayer(src.layer());
    go->SetTag(src.tag());
    // Create returns an active object, so only the inactive case needs a change. It comes before
    // the components are added, so they join an object that already has its final active flag.
    if (!src.activeSelf()) go->SetActive(false);
    go->transform()->internal_CopyLayout(*src.transform());
    map.Add(&src, go.get());
    // The Transform came with Create, so it is paired by hand here and skipped in the component
    // loop.
    map.Add(src.transform(), go->transform());
    for (const auto& c : src.components()) {
        if (c.get() == src.transform() || c->IsDestroyed()) continue;
        const TypeInfo* type = c->type();
        if (!type || !type->clone) {
            Log::Warning("Instantiate: the component " + std::string(c->TypeName()) + " of '" + src.name() +
                         "' cannot be copied and is left out");
            continue;
        }
        std::shared_ptr<Component> copy = type->clone(*c);
        Component* added = go->internal_AddComponent(copy, type);
        // A copy that could not be attached gets no map entry, just like a component that cannot
        // be cloned.
        if (!added) continue;
        map.Add(c.get(), added);
        clones.push_back(added);
    }
    for (Transform* child : src.transform()->children()) {
        auto childCopy = CloneTree(*child->gameObject(), map, clones);
        childCopy->transform()->SetParent(go->transform(), false);
        // Parenting keeps a rect transform's anchored position against the new parent's rect; the
        // copy takes the original's exact placement (same parent rect) instead.
        childCopy->transform()->internal_CopyLayout(*child);
    }
    return go;
}

}  // namespace

std::shared_ptr<GameObject> Object::Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
    if (!IsAlive(original)) {
        Log::Error("Instantiate: the object to instantiate is null or destroyed");
        return nullptr;
    }
    std::shared_ptr<GameObject> root;
    {
        World::Batch batch;
        CloneMap map;
        std::vector<Component*> clones;
        root = CloneTree(*original, map, clones);
        // A reference may point to a component cloned later, for example from a parent to its
        // child, so remapping waits until the whole tree is in the map.
        for (Component* c : clones) {
            TypeRegistry::RemapFields(*c, map);
            c->RemapReferences(map);
        }
        // Only the root is renamed: "Enemy" with a child "Gun" becomes "Enemy(Clone)" with a child
        // "Gun".
        root->SetName(original->name() + "(Clone)");
        // A destroyed parent is treated like none, and the clone stays without a parent.
        if (IsAlive(parent)) root->transform()->SetParent(parent, worldPositionStays);
    }
    return root;
}

std::shared_ptr<GameObject> Object::Instantiate(const GameObject* original, const glm::vec3& position,
                                                const glm::quat& rotation, Transform* parent) {
    std::shared_ptr<GameObject> root;
    {
        // Placed before Awake, like the rest of the clone.
        World::Batch batch;
        // The inner call opens and closes its own batch; the outer one is still open when the
        // position and rotation are set below.
        root = Instantiate(original, parent, false);
        if (root) root->transform()->SetPositionAndRotation(position, rotation);
    }
    return root;
}

}  // namespace engine
