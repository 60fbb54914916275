/*
 * Exposes the motion components and their chain data to Lua. Simple members are bound as fields,
 * while object references go through getter and setter pairs that translate between the stored
 * references and the shared pointers handed to Lua.
 */
#include <memory>
#include <vector>

#include "components/motion/motion_components.h"
#include "components/motion/motion_module.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "lua/state/lua_static.h"
#include "components/script/stack_value.h"

namespace components {

namespace {

using engine::GameObject;
using engine::Transform;

// Gives null both when the object has been freed and when the engine has destroyed it while
// something still holds a pointer to it.
template <class T>
std::shared_ptr<T> Live(const std::weak_ptr<T>& w) {
    auto s = w.lock();
    return engine::IsAlive(s.get()) ? s : nullptr;
}

// A plain data object that scripts can create themselves. Its two references are weak, so
// assigning an object here does not keep it alive.
lua::bind::BindingClass BindChainDirection() {
    using D = ChainDirection;
    return lua::bind::ClassBuilder<D>("ChainDirection", nullptr)
        .Ctor<[] { return std::make_shared<D>(); }>()
        .Prop<[](D& d) { return Live(d.dir); }, [](D& d, std::shared_ptr<GameObject> g) { d.dir = g; }>("dir")
        .Prop<[](D& d) { return Live(d.real); }, [](D& d, std::shared_ptr<GameObject> g) { d.real = g; }>("real")
        .Build();
}

// Lists are read as copies: adding to the returned list does not change the node, and the script
// has to assign the whole list back. The entries of directions are shared pointers, though, so
// editing one does reach the node.
lua::bind::BindingClass BindChainNode() {
    using N = ChainNode;
    return lua::bind::ClassBuilder<N>("ChainNode", "Behaviour")
        .Field<&N::level>("level")
        .Field<&N::isEventNode>("isEventNode")
        .Prop<[](N& n) {
                  std::vector<std::shared_ptr<GameObject>> out;
                  // A dead entry stays in the list as null, so the positions of the others do not
                  // shift.
                  for (auto& w : n.nodes) out.push_back(Live(w));
                  return out;
              },
              [](N& n, LuaStackValue v) {
                  // Assignment replaces the list and does not append to it.
                  n.nodes.clear();
                  for (auto& g : ReadObjectList<GameObject>(v)) n.nodes.push_back(g);
              }>("nodes")
        .Prop<[](N& n) { return n.directions; },
              [](N& n, LuaStackValue v) { n.directions = ReadObjectList<ChainDirection>(v); }>("directions")
        .Prop<[](N& n) { return Live(n.indicator); },
              [](N& n, std::shared_ptr<GameObject> g) { n.indicator = g; }>("indicator")
        .Build();
}

}  // namespace

// Adds one class after another to the register; the two chain classes come from the helpers above.
void AddMotionBindings(Lua_Register& b) {
    b.Add(lua::bind::ClassBuilder<CommonFollowObject>("CommonFollowObject", "Behaviour")
              .Prop<[](CommonFollowObject& c) { return c.followAtTarget.shared(); },
                    [](CommonFollowObject& c, std::shared_ptr<Transform> t) { c.followAtTarget = t; }>("followAtTarget")
              .Build());
    b.Add(lua::bind::ClassBuilder<CommonLookAtObject>("CommonLookAtObject", "Behaviour")
              .Prop<[](CommonLookAtObject& c) { return c.lookAtTarget.shared(); },
                    [](CommonLookAtObject& c, std::shared_ptr<Transform> t) { c.lookAtTarget = t; }>("lookAtTarget")
              .Build());
    // Changing shakeTime does not affect a shake in progress, because Play takes its value when
    // called.
    b.Add(lua::bind::ClassBuilder<CommonShakeEffect>("CommonShakeEffect", "Behaviour")
              .Field<&CommonShakeEffect::shakeDir>("shakeDir")
              .Field<&CommonShakeEffect::shakeTime>("shakeTime")
              .Method<&CommonShakeEffect::Play>("Play")
              .Method<&CommonShakeEffect::Stop>("Stop")
              .Build());
    b.Add(BindChainDirection());
    b.Add(BindChainNode());
    b.Add(lua::bind::ClassBuilder<UIPlayPanel>("UIPlayPanel", "Behaviour").Method<&UIPlayPanel::Play>("Play").Build());
}

}  // namespace components
