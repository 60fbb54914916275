/*
 * Adds one set of placement members to two Lua classes, so that a script can move, turn and
 * reparent a game object as directly as its transform. AddPlacementMembers reaches the Transform
 * behind the bound object through Tr, calls it, and passes a returned parent, root or child
 * through Map. Objects coming from the script as parent or target go the other way through
 * TransformOf. Several Lua names are added more than once with different argument lists. The forms
 * of Translate and Rotate without a space argument use the object's own axes.
 */
#pragma once
// The position, rotation, scale and hierarchy members shared by the Transform binding and the
// GameObject binding (which carries its transform's members). Map turns a Transform* into what
// the members return: the transform itself, or its game object.
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"

namespace lua::bindings {

// A transform or a game object given by the script, as a transform (null for nil).
inline engine::Transform* TransformOf(const LuaObject& o) {
    // The transform itself is tried first, then a game object, then a component, which stands for
    // the transform it sits on. An object of some other type ends at nullptr just as nil does, so
    // callers cannot tell the two apart.
    if (auto* t = o.Get<engine::Transform>()) return t;
    if (auto* g = o.Get<engine::GameObject>()) return g->transform();
    if (auto* c = o.Get<engine::Component>()) return c->transform();
    return nullptr;
}

// Tr and Map are template parameters, not function arguments, because the member lambdas are
// themselves template arguments and so cannot capture anything. Map must accept whatever parent(),
// root() and GetChild() return, including a null parent if the transform has none.
template <class Self, engine::Transform& (*Tr)(Self&), auto Map>
void AddPlacementMembers(lua::bind::ClassBuilder<Self>& b) {
    using engine::Transform;
    using glm::quat;
    using glm::vec3;
    // The builder's type depends on Self, so each call in the chain needs the template keyword to
    // parse. Prop takes a getter and a setter, Get and Set one of them; parent uses the separate
    // pair because its setter takes a script object, not the type its getter returns.
    b.template Prop<[](Self& s) { return Tr(s).position(); }, [](Self& s, const vec3& v) { Tr(s).SetPosition(v); }>("position")
        .template Prop<[](Self& s) { return Tr(s).localPosition(); }, [](Self& s, const vec3& v) { Tr(s).SetLocalPosition(v); }>("localPosition")
        .template Prop<[](Self& s) { return Tr(s).rotation(); }, [](Self& s, const quat& q) { Tr(s).SetRotation(q); }>("rotation")
        .template Prop<[](Self& s) { return Tr(s).localRotation(); }, [](Self& s, const quat& q) { Tr(s).SetLocalRotation(q); }>("localRotation")
        .template Prop<[](Self& s) { return Tr(s).eulerAngles(); }, [](Self& s, const vec3& v) { Tr(s).SetEulerAngles(v); }>("eulerAngles")
        .template Prop<[](Self& s) { return Tr(s).localEulerAngles(); }, [](Self& s, const vec3& v) { Tr(s).SetLocalEulerAngles(v); }>("localEulerAngles")
        .template Prop<[](Self& s) { return Tr(s).localScale(); }, [](Self& s, const vec3& v) { Tr(s).SetLocalScale(v); }>("localScale")
        .template Get<[](Self& s) { return Tr(s).lossyScale(); }>("lossyScale")
        .template Get<[](Self& s) { return Tr(s).forward(); }>("forward")
        .template Get<[](Self& s) { return Tr(s).up(); }>("up")
        .template Get<[](Self& s) { return Tr(s).right(); }>("right")
        .template Get<[](Self& s) { return Tr(s).childCount(); }>("childCount")
        .template Get<[](Self& s) { return Map(Tr(s).parent()); }>("parent")
        .template Set<[](Self& s, LuaObject p) {
            // Assigning an empty object to parent raises an error, while the SetParent methods
            // below let it through as a null transform. Scripts that want to detach an object have
            // to call SetParent.
            if (!p) throw std::invalid_argument("userdata null call");
            // The true is the same flag that the longer SetParent form takes as its last argument,
            // so assigning parent equals SetParent(p, true).
            Tr(s).SetParent(TransformOf(p), true);
        }>("parent")
        .template Get<[](Self& s) { return Map(Tr(s).root()); }>("root")
        .template Method<[](Self& s, int i) { return Map(Tr(s).GetChild(i)); }>("GetChild")
        .template Method<[](Self& s, LuaObject p) { Tr(s).SetParent(TransformOf(p), true); }>("SetParent")
        .template Method<[](Self& s, LuaObject p, bool stays) { Tr(s).SetParent(TransformOf(p), stays); }>("SetParent")
        .template Method<[](Self& s, const vec3& d) { Tr(s).Translate(d, engine::Space::Self); }>("Translate")
        .template Method<[](Self& s, const vec3& d, int space) { Tr(s).Translate(d, static_cast<engine::Space>(space)); }>("Translate")
        .template Method<[](Self& s, const vec3& e) { Tr(s).Rotate(e, engine::Space::Self); }>("Rotate")
        .template Method<[](Self& s, const vec3& e, int space) { Tr(s).Rotate(e, static_cast<engine::Space>(space)); }>("Rotate")
        .template Method<[](Self& s, float x, float y, float z) { Tr(s).Rotate(vec3(x, y, z), engine::Space::Self); }>("Rotate")
        .template Method<[](Self& s, const vec3& p, const vec3& axis, float deg) { Tr(s).RotateAround(p, axis, deg); }>("RotateAround")
        .template Method<[](Self& s, LuaObject target) {
            // A target without a transform leaves the rotation as it is and raises no error.
            if (Transform* t = TransformOf(target)) Tr(s).LookAt(t);
        }>("LookAt")
        .template Method<[](Self& s, const vec3& p) { Tr(s).LookAt(p); }>("LookAt")
        .template Method<[](Self& s, const vec3& p, const vec3& up) { Tr(s).LookAt(p, up); }>("LookAt")
        .template Method<[](Self& s, const vec3& p) { return Tr(s).TransformPoint(p); }>("TransformPoint")
        .template Method<[](Self& s, const vec3& p) { return Tr(s).InverseTransformPoint(p); }>("InverseTransformPoint")
        .template Method<[](Self& s, const vec3& d) { return Tr(s).TransformDirection(d); }>("TransformDirection")
        .template Method<[](Self& s, const vec3& d) { return Tr(s).InverseTransformDirection(d); }>("InverseTransformDirection")
        .template Method<[](Self& s, const vec3& v) { return Tr(s).TransformVector(v); }>("TransformVector")
        .template Method<[](Self& s, const vec3& v) { return Tr(s).InverseTransformVector(v); }>("InverseTransformVector")
        .template Method<[](Self& s, const vec3& p, const quat& q) { Tr(s).SetPositionAndRotation(p, q); }>("SetPositionAndRotation")
        .template Method<[](Self& s) { return Tr(s).GetSiblingIndex(); }>("GetSiblingIndex")
        .template Method<[](Self& s, int i) { Tr(s).SetSiblingIndex(i); }>("SetSiblingIndex")
        .template Method<[](Self& s) { Tr(s).SetAsFirstSibling(); }>("SetAsFirstSibling")
        .template Method<[](Self& s) { Tr(s).SetAsLastSibling(); }>("SetAsLastSibling")
        .template Method<[](Self& s) { Tr(s).DetachChildren(); }>("DetachChildren")
        .template Method<[](Self& s, LuaObject p) { Transform* t = TransformOf(p); return t != nullptr && Tr(s).IsChildOf(t); }>("IsChildOf");
}

}  // namespace lua::bindings
