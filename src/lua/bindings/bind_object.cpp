// Object: the root of the engine types.
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"

using engine::Object;
using lua::bind::Named;

namespace lua::bindings {
namespace {

// None, or a destroyed engine object, counts as no object (the engine's equality).
bool IsNone(const LuaObject* o) {
    // A null pointer and a wrapper that holds nothing are both none. A held value that is no
    // engine object cannot be destroyed, so it falls through to false.
    if (o == nullptr || !*o) return true;
    if (const Object* e = o->engineObject()) return e->IsDestroyed();
    return false;
}

int IsEq(lua_State* L) {
    const LuaObject* a = lua::bind::detail::ObjectArg(L, 1);
    const LuaObject* b = lua::bind::detail::ObjectArg(L, 2);
    bool eq;
    // Two nones are equal and a none never equals a live object, so a destroyed object compares
    // equal to nil. This branch also guarantees that a and b are non-null when SameObject is
    // called.
    if (IsNone(a) || IsNone(b)) eq = IsNone(a) && IsNone(b);
    else eq = a->SameObject(*b);
    lua_pushboolean(L, eq ? 1 : 0);
    return 1;
}

int Destroy(lua_State* L) {
    const int64_t id = LuaStatic::GetId(L, 1);
    const LuaObject* obj = lua::bind::detail::ObjectArg(L, 1);
    if (obj == nullptr) return 0;
    // An omitted delay reads as 0, since lua_tonumber gives 0 for an absent argument.
    const float delay = static_cast<float>(lua_tonumber(L, 2));
    Object::Destroy(obj->engineObject(), delay);
    LuaStatic::RemoveId(id);
    return 0;
}

// The game object to clone for a game object or a component; throws when there is none.
const engine::GameObject* CloneSource(const LuaObject& source) {
    // A component stands for its owner: the whole game object is cloned, and PushClone finds the
    // matching component afterwards.
    const engine::GameObject* go = nullptr;
    if (auto* g = source.Get<engine::GameObject>()) go = g;
    else if (auto* c = source.Get<engine::Component>()) go = c->gameObject();
    if (go == nullptr) throw std::invalid_argument("Instantiate: the object to clone is null");
    return go;
}

// nameIndex is the stack slot of the optional type name, which follows the other arguments: 2 for
// Instantiate, 4 for InstantiateEx. A null clone gives an empty result.
Named PushClone(const LuaObject& source, std::shared_ptr<engine::GameObject> clone, lua_State* L, int nameIndex) {
    LuaObject result;
    if (clone) {
        if (auto* c = source.Get<engine::Component>(); c && !source.Is<engine::GameObject>()) {
            // A component was cloned: hand back the clone's component of the same type.
            for (const auto& cc : clone->components())
                if (cc->type() == c->type() && cc->type() != nullptr) {
                    // The first component with the same type wins. Components whose type is null
                    // never match.
                    result = LuaObject(cc);
                    break;
                }
        }
        // Reached with an empty result when the source was a game object or when no component
        // matched; the clone itself is returned then.
        if (!result) result = LuaObject(clone);
    }
    // lua_type is compared rather than lua_isstring called, because the latter also accepts
    // numbers. Without a string, the type comes from the object itself.
    if (lua_type(L, nameIndex) == LUA_TSTRING) return Named{std::move(result), lua_tostring(L, nameIndex)};
    return lua::bind::RuntimeTyped(std::move(result));
}

Named Instantiate(lua_State* L, LuaObject source) {
    return PushClone(source, Object::Instantiate(CloneSource(source)), L, 2);
}

Named InstantiateEx(lua_State* L, LuaObject source, glm::vec3 position, const glm::quat& rotation) {
    auto clone = Object::Instantiate(CloneSource(source));
    // Placed before PushClone, since the pointer is moved away there and the script should receive
    // an object already in position.
    if (clone) clone->transform()->SetPositionAndRotation(position, rotation);
    return PushClone(source, std::move(clone), L, 4);
}

}  // namespace

BindingClass BindObject() {
    return lua::bind::ClassBuilder<Object>("Object", nullptr)
        .Prop<[](const Object& o) -> const std::string& { return o.name(); }, [](Object& o, std::string name) { o.SetName(std::move(name)); }>("name")
        .Method<&Object::GetInstanceID>("GetInstanceID")
        .Method<&Object::ToString>("ToString")
        .Raw("IsEq", &lua::bind::Guarded<&IsEq>)
        .Raw("Destroy", &lua::bind::Guarded<&Destroy>)
        .Static<[](Object* o) { Object::DestroyImmediate(o); }>("DestroyImmediate")
        .Static<[](Object* o) { Object::DontDestroyOnLoad(o); }>("DontDestroyOnLoad")
        .Static<&Instantiate>("Instantiate")
        .Static<&InstantiateEx>("InstantiateEx")
        .Build();
}

}  // namespace lua::bindings
