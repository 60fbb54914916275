/*
 * Describes five UI components to two systems: the engine's type registry, which gets names and
 * scene fields, and Lua, which gets classes for four of them. ScrollRectSetPosition is known to
 * the registry only. The Lua side is mostly small lambdas that adapt arguments before the
 * component sees them: null events are dropped and Lua functions become std::function callbacks.
 * Object references read by scripts pass through Live, which filters out destroyed objects.
 */
#include "components/paged/paged_module.h"

#include <memory>

#include "components/paged/paged_components.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/ui_names.h"
#include "lua/state/lua_callback.h"

namespace components {

// Each string is tied to a member pointer, so the registered name is independent of the C++ name:
// renaming a member does not change the string.
void RegisterPagedComponents() {
    using engine::TypeRegistry;
    TypeRegistry::Register<PageScrollView>("PageScrollView")
        .Field("normalSpeed", &PageScrollView::normalSpeed)
        .Field("pageCount", &PageScrollView::pageCount)
        .Field("listItem", &PageScrollView::listItem)
        .Field("sensitivity", &PageScrollView::sensitivity)
        .Field("targetPos", &PageScrollView::targetPos);
    TypeRegistry::Register<PageMove>("PageMove")
        .Field("normalSpeed", &PageMove::normalSpeed)
        .Field("normalError", &PageMove::normalError);
    TypeRegistry::Register<ScrollRectSetPosition>("ScrollRectSetPosition")
        .Field("verticalNormalizedPosition", &ScrollRectSetPosition::verticalNormalizedPosition)
        .Field("wait", &ScrollRectSetPosition::wait)
        .Field("scrollRect", &ScrollRectSetPosition::scrollRect);
    TypeRegistry::Register<ScrollRectTransfer>("ScrollRectTransfer").Field("target", &ScrollRectTransfer::target);
    // Registered by name alone, with no scene fields.
    TypeRegistry::Register<SimpleCenterLayout>("SimpleCenterLayout");
}

namespace {

using engine::PointerEventData;

// Gives a usable reference or null. lock() fails once the memory is gone, but another shared_ptr
// can keep a destroyed object's memory, so IsAlive is asked as well. The shared_ptr result holds
// that memory while the caller uses it.
template <class T>
std::shared_ptr<T> Live(const std::weak_ptr<T>& w) {
    auto s = w.lock();
    return engine::IsAlive(s.get()) ? s : nullptr;
}

}  // namespace

void AddPagedBindings(Lua_Register& b) {
    using P = PageScrollView;
    // Scripts reach two of the five registered fields, pageCount and listItem.
    b.Add(lua::bind::ClassBuilder<P>("PageScrollView", "Behaviour")
              .Field<&P::pageCount>("pageCount")
              .Prop<[](P& p) { return Live(p.listItem); },
                    [](P& p, std::shared_ptr<engine::Transform> t) { p.listItem = t; }>("listItem")
              .Method<[](P& p, lua_State* L, LUACALLBACKFUNC f) {
                  // With no Lua function the component gets an empty std::function. Calling an
                  // empty one throws, so it has to be tested before use.
                  p.InitCallback_Btn(f ? lua::LuaCallback<float>(L, f, &lua::PushNumber) : std::function<void(float)>());
              }>("InitCallback_Btn")
              .Method<[](P& p, lua_State* L, LUACALLBACKFUNC f) {
                  // Same pattern as above, but the value reaches Lua through PushInteger.
                  p.InitCallback_Index(f ? lua::LuaCallback<int>(L, f, &lua::PushInteger) : std::function<void(int)>());
              }>("InitCallback_Index")
              .Method<&P::InintPageView>("InintPageView")
              .Method<[](P& p, int num) { p.ChangePageView(num); }>("ChangePageView")
              .Method<[](P& p, int num) { p.ChangePageViewNotAnimation(num); }>("ChangePageViewNotAnimation")
              .Method<[](P& p, PointerEventData* e) { if (e) p.OnBeginDrag(*e); }>("OnBeginDrag")
              .Method<[](P& p, PointerEventData* e) { if (e) p.OnEndDrag(*e); }>("OnEndDrag")
              .Build());
    // Both registered fields are bound directly, so scripts read and write the members that the
    // scene fields describe.
    b.Add(lua::bind::ClassBuilder<PageMove>("PageMove", "Behaviour")
              .Field<&PageMove::normalSpeed>("normalSpeed")
              .Field<&PageMove::normalError>("normalError")
              .Method<[](PageMove& m, float num) { m.SetMove(num); }>("SetMove")
              .Method<[](PageMove& m, bool end) { m.SetIsDragEnd(end); }>("SetIsDragEnd")
              .Build());
    using T = ScrollRectTransfer;
    // Events arrive as pointers while the component takes references, so the null test must come
    // before the dereference. `target` is a weak reference: setting it from Lua does not keep the
    // object alive.
    b.Add(lua::bind::ClassBuilder<T>("ScrollRectTransfer", "Behaviour")
              .Prop<[](T& t) { return Live(t.target); }, [](T& t, std::shared_ptr<engine::GameObject> g) { t.target = g; }>(
                  "target")
              .Method<[](T& t, PointerEventData* e) { if (e) t.OnBeginDrag(*e); }>("OnBeginDrag")
              .Method<[](T& t, PointerEventData* e) { if (e) t.OnDrag(*e); }>("OnDrag")
              .Method<[](T& t, PointerEventData* e) { if (e) t.OnEndDrag(*e); }>("OnEndDrag")
              .Method<[](T& t, PointerEventData* e) { if (e) t.OnScroll(*e); }>("OnScroll")
              .Build());
    b.Add(lua::bind::ClassBuilder<SimpleCenterLayout>("SimpleCenterLayout", "Behaviour")
              .Method<&SimpleCenterLayout::CenterLayout>("CenterLayout")
              .Method<&SimpleCenterLayout::OnEnable>("OnEnable")
              .Build());
}

}  // namespace components
