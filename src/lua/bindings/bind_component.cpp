// Component and Behaviour.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"

using engine::Behaviour;
using engine::Component;
using lua::bind::Named;

namespace lua::bindings {

// Registers the base classes that other bindings name as their parent, Component under Object and
// Behaviour under Component. A component finds its siblings by asking its game object, and the
// result carries the requested type name along with the object.
BindingClass BindComponent() {
    return lua::bind::ClassBuilder<Component>("Component", "Object")
        .Get<&Component::gameObject>("gameObject")
        .Get<&Component::transform>("transform")
        .Get<[](const Component& c) -> const std::string& { return c.tag(); }>("tag")
        .Method<&Component::CompareTag>("CompareTag")
        .Method<[](Component& c, std::string_view typeName) {
            // A component without a game object yields a null result, still labelled with the
            // requested type name, instead of failing.
            engine::GameObject* g = c.gameObject();
            return Named{lua::bind::EngineObject(g ? g->GetComponent(typeName) : nullptr), std::string(typeName)};
        }>("GetComponent")
        .Build();
}

BindingClass BindBehaviour() {
    return lua::bind::ClassBuilder<Behaviour>("Behaviour", "Component")
        .Prop<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Get<&Behaviour::isActiveAndEnabled>("isActiveAndEnabled")
        .Build();
}

}  // namespace lua::bindings
