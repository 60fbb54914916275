/*
 * Turns the textual address of an animation curve (path, type, property) into functions that read
 * and write the live value. BindProperty finds the object below the root and handles its active
 * flag, its transform vectors or a registered component field, the last by way of the field's JSON
 * form. BindObjectProperty does the same for curves of names, trying setters registered by type
 * and property before a plain text field. The resulting functions check that their target is alive
 * on each call, so callers may keep them. When binding fails, both return false with an error text
 * and leave `out` as it was.
 */
#include "engine/anim/property_binding.h"

#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/anim/animation_clip.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_registry.h"

namespace engine {
namespace {

// Splits "localPosition.x" into the base and a component index (-1: none).
int SplitComponent(const std::string& property, std::string& base) {
    // "color.a" gives the base "color" and index 3. With an unknown suffix the whole name becomes
    // the base again, so a field with a dot in its name can still be found.
    size_t dot = property.rfind('.');
    if (dot == std::string::npos) {
        base = property;
        return -1;
    }
    base = property.substr(0, dot);
    const std::string c = property.substr(dot + 1);
    if (c == "x" || c == "r") return 0;
    if (c == "y" || c == "g") return 1;
    if (c == "z" || c == "b") return 2;
    if (c == "w" || c == "a") return 3;
    base = property;
    return -1;
}

template <class V, class Get, class Set>
BoundProperty VectorProperty(int index, Get get, Set set) {
    // Curves drive one component each, so a write reads the whole vector, changes one element and
    // stores it back; the others keep their present values. `index` must be within V.
    return {[get, index] { return get()[index]; },
            [get, set, index](float v) {
                V value = get();
                value[index] = v;
                set(value);
            }};
}

// Contexts for passing field values through JSON outside of scene loading: object references
// resolve to nothing, and warnings are dropped.
struct NoLoad final : LoadContext {
    GameObject* ResolveObject(std::string_view) override { return nullptr; }
    void Warn(std::string_view) override {}
};
struct NoWrite final : WriteContext {
    std::string PathOf(const GameObject*) override { return {}; }
};

const FieldInfo* FindField(const TypeInfo* type, const std::string& name) {
    // Walks from the derived type to its bases, so a derived field hides a base field of the same
    // name.
    for (const TypeInfo* t = type; t; t = t->base)
        for (const FieldInfo& f : t->fields)
            if (f.name == name) return &f;
    return nullptr;
}

// Reads and writes only while the object lives (the property may outlive it).
BoundProperty Guard(Object* obj, BoundProperty p) {
    // The inner functions hold raw pointers, so the liveness check must come before they run. A
    // dead object reads as 0 and ignores writes; the locked pointer keeps the object in memory
    // during the call.
    std::weak_ptr<Object> weak = obj->weak_from_this();
    return {[weak, get = std::move(p.get)] {
                auto o = weak.lock();
                return IsAlive(o) ? get() : 0.0f;
            },
            [weak, set = std::move(p.set)](float v) {
                auto o = weak.lock();
                if (IsAlive(o)) set(v);
            }};
}

}  // namespace

bool BindProperty(GameObject* root, const CurveBinding& curve, BoundProperty& out, std::string& error) {
    if (!root) {
        error = "no object";
        return false;
    }
    Transform* tr = curve.path.empty() ? root->transform() : root->transform()->Find(curve.path);
    if (!tr) {
        error = "no object at \"" + curve.path + "\"";
        return false;
    }
    std::string base;
    const int index = SplitComponent(curve.property, base);
    if (curve.type == "GameObject") {
        if (curve.property != "active" && curve.property != "m_IsActive") {
            error = "GameObject has no animated property \"" + curve.property + "\"";
            return false;
        }
        GameObject* go = tr->gameObject();
        // The flag is animated as a number: a blend of 0.6 switches the object on, while 0.5
        // switches it off.
        out = Guard(go, {[go] { return go->activeSelf() ? 1.0f : 0.0f; }, [go](float v) { go->SetActive(v > 0.5f); }});
        return true;
    }
    if (curve.type == "Transform" || curve.type == "RectTransform") {
        // A bare "localPosition" has index -1 and ".w" or ".a" has index 3; neither fits a
        // three-part vector.
        if (index < 0 || index > 2) {
            error = "Transform property \"" + curve.property + "\" needs .x, .y or .z";
            return false;
        }
        using glm::vec2;
        using glm::vec3;
        // "localRotation" is accepted as another name for the Euler angles. The rect properties
        // have two components, so "sizeDelta.z" falls through to the error.
        if (base == "localPosition")
            out = VectorProperty<vec3>(index, [tr] { return tr->localPosition(); },
                                       [tr](const vec3& v) { tr->SetLocalPosition(v); });
        else if (base == "localEulerAngles" || base == "localRotation")
            out = VectorProperty<vec3>(index, [tr] { return tr->localEulerAngles(); },
                                       [tr](const vec3& v) { tr->SetLocalEulerAngles(v); });
        else if (base == "localScale")
            out = VectorProperty<vec3>(index, [tr] { return tr->localScale(); },
                                       [tr](const vec3& v) { tr->SetLocalScale(v); });
        else if (auto* rt = dynamic_cast<RectTransform*>(tr); rt && index < 2 && base == "anchoredPosition")
            out = VectorProperty<vec2>(index, [rt] { return rt->anchoredPosition(); },
                                       [rt](const vec2& v) { rt->SetAnchoredPosition(v); });
        else if (rt && index < 2 && base == "sizeDelta")
            out = VectorProperty<vec2>(index, [rt] { return rt->sizeDelta(); },
                                       [rt](const vec2& v) { rt->SetSizeDelta(v); });
        else {
            error = "Transform has no animated property \"" + curve.property + "\"";
            return false;
        }
        out = Guard(tr, std::move(out));
        return true;
    }
    const TypeInfo* type = TypeRegistry::Find(curve.type);
    // A type name that is not registered ends in the same error as a component that is absent.
    Component* c = type ? tr->gameObject()->GetComponent(type) : nullptr;
    if (!c) {
        error = "no component " + curve.type + " at \"" + curve.path + "\"";
        return false;
    }
    const FieldInfo* field = FindField(c->type() ? c->type() : type, base);
    // Tries the full name as a field of its own when the part before the dot is not one.
    if (!field && index >= 0) field = FindField(c->type() ? c->type() : type, curve.property);
    if (!field || !field->load || !field->write) {
        error = curve.type + " has no registered field \"" + curve.property + "\"";
        return false;
    }
    // The index counts only if the field was found by its base name; a field matched by its full
    // name is used whole, with -1.
    const int at = FindField(c->type() ? c->type() : type, base) == field ? index : -1;
    Json probe;
    NoWrite w;
    // Writes the present value once to learn its JSON shape. Numbers and booleans can be bound, an
    // array only with a component inside its size, so "color.a" needs at least four elements; text
    // is refused.
    field->write(*c, probe, w);
    const bool isArray = probe.is_array();
    if (!(probe.is_number() || probe.is_boolean() || (isArray && at >= 0 && at < static_cast<int>(probe.size())))) {
        error = curve.type + "." + curve.property + " is not a number";
        return false;
    }
    auto read = [c, field] {
        Json j;
        NoWrite wc;
        field->write(*c, j, wc);
        return j;
    };
    out.get = [read, at] {
        Json j = read();
        const Json& v = at >= 0 ? j[at] : j;
        return v.is_boolean() ? (v.get<bool>() ? 1.0f : 0.0f) : v.get<float>();
    };
    out.set = [read, c, field, at](float value) {
        // Starts from the present value so that the other elements of an array survive the load
        // below.
        Json j = read();
        Json& v = at >= 0 ? j[at] : j;
        // Keeps the JSON type the field wrote: booleans switch above 0.5 and integers are rounded,
        // so 2.6 is stored as 3.
        if (v.is_boolean()) v = value > 0.5f;
        else if (v.is_number_integer()) v = static_cast<int64_t>(std::lround(value));
        else v = value;
        NoLoad lc;
        field->load(*c, j, lc);
    };
    out = Guard(c, std::move(out));
    return true;
}

namespace {
// Built on first use, so setters can be registered during static initialization, whatever the
// order of the source files.
std::map<std::pair<std::string, std::string>, ObjectCurveSetter>& ObjectSetters() {
    static std::map<std::pair<std::string, std::string>, ObjectCurveSetter> setters;
    return setters;
}
}  // namespace

void RegisterObjectCurveSetter(const std::string& type, const std::string& property, ObjectCurveSetter setter) {
    // A second registration for the same type and property replaces the first.
    ObjectSetters()[{type, property}] = std::move(setter);
}

bool BindObjectProperty(GameObject* root, const ObjectCurveBinding& curve, BoundObjectProperty& out, std::string& error) {
    Transform* tr = !root ? nullptr : curve.path.empty() ? root->transform() : root->transform()->Find(curve.path);
    if (!tr) {
        error = "no object at \"" + curve.path + "\"";
        return false;
    }
    const TypeInfo* type = TypeRegistry::Find(curve.type);
    Component* c = type ? tr->gameObject()->GetComponent(type) : nullptr;
    if (!c) {
        error = "no component " + curve.type + " at \"" + curve.path + "\"";
        return false;
    }
    std::weak_ptr<Object> weak = c->weak_from_this();
    // Looks for a setter from the component's actual type up through its bases, so one registered
    // for a base type serves derived types too, and the most derived one wins.
    for (const TypeInfo* t = c->type() ? c->type() : type; t; t = t->base) {
        auto it = ObjectSetters().find({t->name, curve.property});
        if (it == ObjectSetters().end()) continue;
        // The setter is copied into the function, so a later registration does not change bindings
        // already made.
        out = [weak, c, setter = it->second](const std::string& v) {
            auto o = weak.lock();
            if (IsAlive(o)) setter(*c, v);
        };
        return true;
    }
    const FieldInfo* field = FindField(c->type() ? c->type() : type, curve.property);
    Json probe;
    NoWrite w;
    // A field without a write function leaves the probe null, which fails the text test below.
    if (field && field->write) field->write(*c, probe, w);
    if (!field || !field->load || !probe.is_string()) {
        error = curve.type + " has no object or text field \"" + curve.property + "\"";
        return false;
    }
    out = [weak, c, field](const std::string& v) {
        auto o = weak.lock();
        NoLoad ctx;
        if (IsAlive(o)) field->load(*c, Json(v), ctx);
    };
    return true;
}

}  // namespace engine
