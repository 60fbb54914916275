#pragma once
// The root of every engine object: name, instance id, destroyed flag.
//
// Objects live in std::shared_ptr. Destroying an object (Object::Destroy) never frees it: the engine
// drops its own reference, the object is detached and flagged, and anyone still holding a pointer sees
// IsDestroyed() == true ("destroyed but still referenced"). Use engine::IsAlive(ptr) where a script
// would write `if obj then`.
//
// Main thread only (like the rest of the scene graph).
#include <memory>
#include <string>
#include <string_view>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine {

class GameObject;
class Transform;

class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    explicit Object(std::string name);
    // A copy gets a new instance id, keeps the name and is not destroyed.
    Object(const Object& other);
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // Unique per process, never reused, never 0.
    int GetInstanceID() const { return instanceId_; }
    const std::string& name() const { return name_; }
    virtual void SetName(std::string name) { name_ = std::move(name); }
    bool IsDestroyed() const { return destroyed_; }

    // Short type name as registered ("GameObject", "Transform", "Image", ...).
    virtual std::string_view TypeName() const { return "Object"; }
    // "name (TypeName)".
    virtual std::string ToString() const;

    // Destroys obj at the end of the current frame, or once `delay` seconds of game time have passed.
    // A game object takes its children and components with it; a component only itself (a Transform
    // cannot be destroyed on its own). Null or already destroyed objects are ignored.
    static void Destroy(Object* obj, float delay = 0.0f);
    static void Destroy(const std::shared_ptr<Object>& obj, float delay = 0.0f) { Destroy(obj.get(), delay); }
    // Destroys at once (OnDisable and OnDestroy run before it returns).
    static void DestroyImmediate(Object* obj);
    static void DestroyImmediate(const std::shared_ptr<Object>& obj) { DestroyImmediate(obj.get()); }
    // Marks the game object (or a component's game object) to survive scene loads. Acts on the root
    // of its hierarchy.
    static void DontDestroyOnLoad(Object* obj);

    // Deep clone of a game object: its components (fields copied) and children; references inside
    // the clone that pointed into the original are re-pointed to the clone's own objects. The clone's
    // name is the original's plus "(Clone)". With a parent the clone keeps its local placement under
    // it (or its world placement when worldPositionStays). Null for a null or destroyed original.
    static std::shared_ptr<GameObject> Instantiate(const GameObject* original, Transform* parent = nullptr,
                                                   bool worldPositionStays = false);
    // The same, placed at a world position and rotation (under parent when given).
    static std::shared_ptr<GameObject> Instantiate(const GameObject* original, const glm::vec3& position,
                                                   const glm::quat& rotation, Transform* parent = nullptr);

    // Engine internals: the destroyed flag is set by the destruction code only.
    void internal_MarkDestroyed() { destroyed_ = true; }

protected:
    // What Destroy does for this kind of object (assets: just the flag).
    virtual void DestroyNow() { destroyed_ = true; }
    friend class World;

private:
    std::string name_;
    int instanceId_;
    bool destroyed_ = false;
};

// True for a non-null object that has not been destroyed.
inline bool IsAlive(const Object* obj) { return obj != nullptr && !obj->IsDestroyed(); }
template <class T>
bool IsAlive(const std::shared_ptr<T>& obj) { return IsAlive(static_cast<const Object*>(obj.get())); }

// The shared_ptr that owns an engine object (null for null). T must derive from Object.
template <class T>
std::shared_ptr<T> Share(T* obj) {
    if (!obj) return nullptr;
    return std::static_pointer_cast<T>(static_cast<Object*>(obj)->shared_from_this());
}
template <class T>
std::shared_ptr<const T> Share(const T* obj) {
    if (!obj) return nullptr;
    return std::static_pointer_cast<const T>(static_cast<const Object*>(obj)->shared_from_this());
}

}  // namespace engine
