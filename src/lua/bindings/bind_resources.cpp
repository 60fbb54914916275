// Resources: the built-in resources of the game folder and the shell (engine/scene/resources.h).
#include "engine/scene/resources.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"

namespace lua::bindings {

// TextAsset: text and bytes (the same raw bytes, as a Lua string).
BindingClass BindTextAsset() {
    return lua::bind::ClassBuilder<engine::TextAsset>("TextAsset", "Object")
        .Get<[](const engine::TextAsset& t) -> const std::string& { return t.text(); }>("text")
        .Get<[](const engine::TextAsset& t) -> const std::string& { return t.bytes(); }>("bytes")
        .Build();
}

// Resources.Load(path): the template (a GameObject to Instantiate) or text asset at path; nil when
// there is none.
BindingClass BindResources() {
    return lua::bind::ClassBuilder<engine::Resources>("Resources", nullptr)
        .Static<[](std::string_view path) -> lua::bind::Named {
            std::shared_ptr<engine::Object> found = engine::Resources::Load(path);
            if (!found) return {};
            return lua::bind::RuntimeTyped(LuaObject(std::move(found)));
        }>("Load")
        .Build();
}

}  // namespace lua::bindings
