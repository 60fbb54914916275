// Selectable, Button, Toggle, ToggleGroup, Slider, Scrollbar, ScrollRect, InputField, layout types.
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/ui_bindings_list.h"
#include "lua/bindings/ui_names.h"

using namespace engine;

namespace lua::bindings {
namespace {
// The event object of a control, sharing the control's ownership.
template <class C, class E>
std::shared_ptr<E> EventOf(C& c, E C::*member) {
    // The aliasing constructor of shared_ptr keeps the ownership that Share returns for the
    // control but points at the member. A script that holds on to nothing but the event thus keeps
    // the memory around it too. The event is a part of the control and must not get an owner of
    // its own, which would try to delete it separately.
    return std::shared_ptr<E>(Share(&c), &(c.*member));
}
}  // namespace

// The second string names the bound base, here the class built by BindUIBehaviour. Only
// interactable is written through a setter. The transition, the navigation mode and the four
// selectOn targets are bound straight to their members, so no setter is named for them.
BindingClass BindSelectable() {
    return lua::bind::ClassBuilder<Selectable>("Selectable", "UIBehaviour")
        .Prop<&Selectable::interactable, &Selectable::SetInteractable>("interactable")
        .Field<&Selectable::transition>("transition")
        .Field<&Selectable::targetGraphic>("targetGraphic")
        .Get<&Selectable::image>("image")
        .Method<&Selectable::IsInteractable>("IsInteractable")
        .Method<&Selectable::Select>("Select")
        .Field<&Selectable::navigation>("navigation")
        .Field<&Selectable::selectOnUp>("selectOnUp")
        .Field<&Selectable::selectOnDown>("selectOnDown")
        .Field<&Selectable::selectOnLeft>("selectOnLeft")
        .Field<&Selectable::selectOnRight>("selectOnRight")
        .Method<&Selectable::FindSelectableOnUp>("FindSelectableOnUp")
        .Method<&Selectable::FindSelectableOnDown>("FindSelectableOnDown")
        .Method<&Selectable::FindSelectableOnLeft>("FindSelectableOnLeft")
        .Method<&Selectable::FindSelectableOnRight>("FindSelectableOnRight")
        .Build();
}

// onClick has a getter and no setter: a script adds its listeners to the event the button already
// has and can't put another event object in its place. The same holds for the events of the other
// controls below.
BindingClass BindButton() {
    return lua::bind::ClassBuilder<Button>("Button", "Selectable")
        .Get<[](Button& b) { return EventOf(b, &Button::onClick); }>("onClick")
        .Build();
}

// Assigning isOn goes through SetIsOn, and SetIsOnWithoutNotify is the separate way in for scripts
// that don't want the notification. The group is a plain member read by a lambda but written by
// SetGroup; binding it as a Field would let a script change the pointer without SetGroup being
// run.
BindingClass BindToggle() {
    return lua::bind::ClassBuilder<Toggle>("Toggle", "Selectable")
        .Prop<&Toggle::isOn, &Toggle::SetIsOn>("isOn")
        .Method<&Toggle::SetIsOnWithoutNotify>("SetIsOnWithoutNotify")
        .Prop<[](const Toggle& t) { return t.group; }, &Toggle::SetGroup>("group")
        .Field<&Toggle::graphic>("graphic")
        .Get<[](Toggle& t) { return EventOf(t, &Toggle::onValueChanged); }>("onValueChanged")
        .Build();
}

// The two lambdas fix the last argument to true, so a script calls SetAllTogglesOff() and
// NotifyToggleOn(toggle) without it. Binding the member functions directly would make that
// argument part of the Lua signature.
BindingClass BindToggleGroup() {
    return lua::bind::ClassBuilder<ToggleGroup>("ToggleGroup", "UIBehaviour")
        .Field<&ToggleGroup::allowSwitchOff>("allowSwitchOff")
        .Method<&ToggleGroup::AnyTogglesOn>("AnyTogglesOn")
        .Method<[](ToggleGroup& g) { g.SetAllTogglesOff(true); }>("SetAllTogglesOff")
        .Method<[](ToggleGroup& g, Toggle* t) { g.NotifyToggleOn(t, true); }>("NotifyToggleOn")
        .Method<&ToggleGroup::GetFirstActiveToggle>("GetFirstActiveToggle")
        .Method<&ToggleGroup::ActiveToggles>("ActiveToggles")
        .Build();
}

// value and normalizedValue are two views with a setter each. The range, wholeNumbers, the
// direction and the two rects are bound as members, so writing one of them names no setter here
// and doesn't go through SetValue.
BindingClass BindSlider() {
    return lua::bind::ClassBuilder<Slider>("Slider", "Selectable")
        .Prop<&Slider::value, &Slider::SetValue>("value")
        .Method<&Slider::SetValueWithoutNotify>("SetValueWithoutNotify")
        .Prop<&Slider::normalizedValue, &Slider::SetNormalizedValue>("normalizedValue")
        .Field<&Slider::minValue>("minValue")
        .Field<&Slider::maxValue>("maxValue")
        .Field<&Slider::wholeNumbers>("wholeNumbers")
        .Field<&Slider::direction>("direction")
        .Field<&Slider::fillRect>("fillRect")
        .Field<&Slider::handleRect>("handleRect")
        .Get<[](Slider& s) { return EventOf(s, &Slider::onValueChanged); }>("onValueChanged")
        .Build();
}

// The size is a member that is read directly and written through SetSize. The drag handlers take
// the event data as a pointer and test it before it is turned into a reference, so a call with no
// event data does nothing.
BindingClass BindScrollbar() {
    return lua::bind::ClassBuilder<Scrollbar>("Scrollbar", "Selectable")
        .Prop<&Scrollbar::value, &Scrollbar::SetValue>("value")
        .Prop<[](const Scrollbar& s) { return s.size; }, &Scrollbar::SetSize>("size")
        .Field<&Scrollbar::numberOfSteps>("numberOfSteps")
        .Field<&Scrollbar::direction>("direction")
        .Field<&Scrollbar::handleRect>("handleRect")
        .Get<[](Scrollbar& s) { return EventOf(s, &Scrollbar::onValueChanged); }>("onValueChanged")
        .Method<[](Scrollbar& s, PointerEventData* e) { if (e) s.OnBeginDrag(*e); }>("OnBeginDrag")
        .Method<[](Scrollbar& s, PointerEventData* e) { if (e) s.OnDrag(*e); }>("OnDrag")
        .Method<[](Scrollbar& s, PointerEventData* e) { if (e) s.OnEndDrag(*e); }>("OnEndDrag")
        .Build();
}

// The three normalized positions are written through their own setters, while velocity is a plain
// member that a script may overwrite directly. The drag handlers let a script pass pointer events
// on to the scroll view by hand, and they ignore a null event like those of the scrollbar.
BindingClass BindScrollRect() {
    return lua::bind::ClassBuilder<ScrollRect>("ScrollRect", "UIBehaviour")
        .Field<&ScrollRect::content>("content")
        .Field<&ScrollRect::viewport>("viewport")
        .Field<&ScrollRect::horizontal>("horizontal")
        .Field<&ScrollRect::vertical>("vertical")
        .Field<&ScrollRect::movementType>("movementType")
        .Field<&ScrollRect::elasticity>("elasticity")
        .Field<&ScrollRect::inertia>("inertia")
        .Field<&ScrollRect::decelerationRate>("decelerationRate")
        .Field<&ScrollRect::scrollSensitivity>("scrollSensitivity")
        .Field<&ScrollRect::velocity>("velocity")
        .Field<&ScrollRect::horizontalScrollbar>("horizontalScrollbar")
        .Field<&ScrollRect::verticalScrollbar>("verticalScrollbar")
        .Prop<&ScrollRect::normalizedPosition, &ScrollRect::SetNormalizedPosition>("normalizedPosition")
        .Prop<&ScrollRect::horizontalNormalizedPosition, &ScrollRect::SetHorizontalNormalizedPosition>("horizontalNormalizedPosition")
        .Prop<&ScrollRect::verticalNormalizedPosition, &ScrollRect::SetVerticalNormalizedPosition>("verticalNormalizedPosition")
        .Method<&ScrollRect::StopMovement>("StopMovement")
        .Get<[](ScrollRect& s) { return EventOf(s, &ScrollRect::onValueChanged); }>("onValueChanged")
        .Method<[](ScrollRect& s, PointerEventData* e) { if (e) s.OnBeginDrag(*e); }>("OnBeginDrag")
        .Method<[](ScrollRect& s, PointerEventData* e) { if (e) s.OnDrag(*e); }>("OnDrag")
        .Method<[](ScrollRect& s, PointerEventData* e) { if (e) s.OnEndDrag(*e); }>("OnEndDrag")
        .Build();
}

// The two ends of the selection are separate properties in Lua but are set together by
// SetSelection(anchor, focus), so each setter passes the current value of the other end along.
// With the anchor at 2 and the focus at 5, writing 0 to selectionAnchorPosition calls
// SetSelection(0, 5), and writing 7 to selectionFocusPosition instead calls SetSelection(2, 7).
BindingClass BindInputField() {
    // The text setters take the string by value and move it on, so the string made from the Lua
    // argument isn't copied a second time on the way into the call.
    return lua::bind::ClassBuilder<InputField>("InputField", "Selectable")
        .Prop<&InputField::text, [](InputField& f, std::string s) { f.SetText(std::move(s)); }>("text")
        .Method<[](InputField& f, std::string s) { f.SetTextWithoutNotify(std::move(s)); }>("SetTextWithoutNotify")
        .Field<&InputField::characterLimit>("characterLimit")
        .Field<&InputField::contentType>("contentType")
        .Field<&InputField::lineType>("lineType")
        .Field<&InputField::readOnly>("readOnly")
        .Field<&InputField::textComponent>("textComponent")
        .Field<&InputField::placeholder>("placeholder")
        .Get<&InputField::isFocused>("isFocused")
        .Prop<&InputField::caretPosition, &InputField::SetCaretPosition>("caretPosition")
        .Prop<&InputField::selectionAnchorPosition, [](InputField& f, int p) { f.SetSelection(p, f.selectionFocusPosition()); }>(
            "selectionAnchorPosition")
        .Prop<&InputField::selectionFocusPosition, [](InputField& f, int p) { f.SetSelection(f.selectionAnchorPosition(), p); }>(
            "selectionFocusPosition")
        .Field<&InputField::onFocusSelectAll>("onFocusSelectAll")
        .Method<&InputField::ActivateInputField>("ActivateInputField")
        .Method<&InputField::DeactivateInputField>("DeactivateInputField")
        .Get<[](InputField& f) { return EventOf(f, &InputField::onValueChanged); }>("onValueChanged")
        .Get<[](InputField& f) { return EventOf(f, &InputField::onEndEdit); }>("onEndEdit")
        .Get<[](InputField& f) { return EventOf(f, &InputField::onSubmit); }>("onSubmit")
        .Build();
}

// These are plain fields. Unlike the members that LayoutValue binds for the layout groups, they
// have no setter here that calls Canvas::SetLayoutDirty.
BindingClass BindLayoutElement() {
    return lua::bind::ClassBuilder<LayoutElement>("LayoutElement", "UIBehaviour")
        .Field<&LayoutElement::ignoreLayout>("ignoreLayout")
        .Field<&LayoutElement::minWidth>("minWidth")
        .Field<&LayoutElement::minHeight>("minHeight")
        .Field<&LayoutElement::preferredWidth>("preferredWidth")
        .Field<&LayoutElement::preferredHeight>("preferredHeight")
        .Field<&LayoutElement::flexibleWidth>("flexibleWidth")
        .Field<&LayoutElement::flexibleHeight>("flexibleHeight")
        .Build();
}

// Both fit modes are plain fields as well, with no setter that asks for a new layout.
BindingClass BindContentSizeFitter() {
    return lua::bind::ClassBuilder<ContentSizeFitter>("ContentSizeFitter", "UIBehaviour")
        .Field<&ContentSizeFitter::horizontalFit>("horizontalFit")
        .Field<&ContentSizeFitter::verticalFit>("verticalFit")
        .Build();
}

namespace {
// Layout groups have no bound base (their two engine bases are not bound), so each carries the
// members of the base types that scripts use: enabled, gameObject, transform, the padding as a
// Vector4 (left, right, top, bottom) and the child alignment. Setting a layout value lays the
// canvases out again.
template <class G, auto M>
using FieldType = std::remove_cvref_t<decltype(std::declval<G&>().*M)>;
// M is a pointer to a member, fixed at compile time, so each pair of class and member gives a
// function of its own whose address can be a template argument of Prop. The value is returned as a
// copy: changing that copy doesn't touch the group until it is assigned back.
template <class G, auto M>
FieldType<G, M> GetLayoutValue(const G& g) {
    return g.*M;
}
// The parameter type follows from the member through FieldType, so a member whose type changes
// needs no edit here.
template <class G, auto M>
void SetLayoutValue(G& g, FieldType<G, M> v) {
    g.*M = v;
    // The call is static and names no particular canvas. It is made even if the new value equals
    // the old one, and once for each assignment, so a script that sets four values marks the
    // layout four times.
    Canvas::SetLayoutDirty();
}
// Adds one property to the builder in place. The result of Prop is dropped, so callers go on with
// the same b. The template keyword is needed because the type of b depends on G.
template <class G, auto M>
void LayoutValue(lua::bind::ClassBuilder<G>& b, std::string_view name) {
    b.template Prop<&GetLayoutValue<G, M>, &SetLayoutValue<G, M>>(name);
}

// Returns the builder before Build is called, so that the caller can still add the members of its
// own class.
template <class G>
lua::bind::ClassBuilder<G> LayoutGroupMembers(const char* name) {
    lua::bind::ClassBuilder<G> b(name, nullptr);
    // The lambdas take G itself, so the inherited functions are called on the bound class.
    // gameObject and transform have no setter.
    b.template Prop<[](const G& g) { return g.enabled(); }, [](G& g, bool on) { g.SetEnabled(on); }>("enabled")
        .template Get<[](const G& g) { return g.gameObject(); }>("gameObject")
        .template Get<[](const G& g) { return g.transform(); }>("transform");
    LayoutValue<G, &G::padding>(b, "padding");
    LayoutValue<G, &G::childAlignment>(b, "childAlignment");
    return b;
}

// Works for classes that have all six members under these names; another class fails to compile
// here.
template <class G>
BindingClass HorizontalOrVertical(const char* name) {
    lua::bind::ClassBuilder<G> b = LayoutGroupMembers<G>(name);
    LayoutValue<G, &G::spacing>(b, "spacing");
    LayoutValue<G, &G::childForceExpandWidth>(b, "childForceExpandWidth");
    LayoutValue<G, &G::childForceExpandHeight>(b, "childForceExpandHeight");
    LayoutValue<G, &G::childControlWidth>(b, "childControlWidth");
    LayoutValue<G, &G::childControlHeight>(b, "childControlHeight");
    LayoutValue<G, &G::reverseArrangement>(b, "reverseArrangement");
    return b.Build();
}
}  // namespace

BindingClass BindHorizontalLayoutGroup() { return HorizontalOrVertical<HorizontalLayoutGroup>("HorizontalLayoutGroup"); }
BindingClass BindVerticalLayoutGroup() { return HorizontalOrVertical<VerticalLayoutGroup>("VerticalLayoutGroup"); }

// The grid has its own set of members, so it starts from LayoutGroupMembers and not from
// HorizontalOrVertical.
BindingClass BindGridLayoutGroup() {
    using G = GridLayoutGroup;
    lua::bind::ClassBuilder<G> b = LayoutGroupMembers<G>("GridLayoutGroup");
    LayoutValue<G, &G::cellSize>(b, "cellSize");
    LayoutValue<G, &G::spacing>(b, "spacing");
    LayoutValue<G, &G::startCorner>(b, "startCorner");
    LayoutValue<G, &G::startAxis>(b, "startAxis");
    LayoutValue<G, &G::constraint>(b, "constraint");
    LayoutValue<G, &G::constraintCount>(b, "constraintCount");
    return b.Build();
}

// The single place that adds the classes bound in the UI sources; a new Bind function has to be
// put in the list below to be added here.
void AddUiBindings(Lua_Register& bindings) {
    // The limit belongs to the switch in BindUIEvents: 0 to 3 are its cases and 4 takes its
    // default. A limit of 6 would add ScrollRectEvent twice.
    for (int i = 0; i < 5; ++i) bindings.Add(BindUIEvents(i));
    // The list holds plain function pointers, and auto* can be deduced only if they all have the
    // same type. BindUIEvents takes an argument, which is why it has a loop of its own.
    for (auto* bind : {&BindUIBehaviour, &BindMaskableGraphic, &BindGUIUtility, &BindHorizontalLayoutGroup,
                       &BindVerticalLayoutGroup, &BindGridLayoutGroup, &BindEventSystem, &BindPointerEventData, &BindCanvas, &BindCanvasScaler, &BindGraphic,
                       &BindImage, &BindRawImage, &BindText, &BindTextMesh, &BindMask, &BindCanvasGroup, &BindFont, &BindGUI, &BindGUIStyle,
                       &BindRectTransformUtility, &BindSelectable, &BindButton, &BindToggle, &BindToggleGroup,
                       &BindSlider, &BindScrollbar, &BindScrollRect, &BindInputField, &BindLayoutElement,
                       &BindContentSizeFitter})
        bindings.Add(bind());
}

}  // namespace lua::bindings
