#pragma once
// A float property of an object below an animated root, as a curve names it (path, type,
// property): transform values, the active state, or a component field registered with the type
// registry (read and written through its field codec).
#include <functional>
#include <string>

namespace engine {

class GameObject;
class Component;
struct CurveBinding;
struct ObjectCurveBinding;

struct BoundProperty {
    std::function<float()> get;
    std::function<void(float)> set;
    explicit operator bool() const { return get && set; }
};

// False with `error` when the object, component or field does not exist or is not a number.
bool BindProperty(GameObject* root, const CurveBinding& curve, BoundProperty& out, std::string& error);

// An object-reference property (a sprite by name): a setter another module registers for a
// component type (or a base) and property, else a registered text field of the component.
using ObjectCurveSetter = std::function<void(Component& component, const std::string& value)>;
void RegisterObjectCurveSetter(const std::string& type, const std::string& property, ObjectCurveSetter setter);
using BoundObjectProperty = std::function<void(const std::string&)>;
bool BindObjectProperty(GameObject* root, const ObjectCurveBinding& curve, BoundObjectProperty& out, std::string& error);

}  // namespace engine
