// Canvas, CanvasScaler, CanvasGroup, Graphic, Image, RawImage, Text, TextMesh, Mask, Font,
// RectTransformUtility.
#include "engine/assets/assets.h"
#include "engine/camera/camera.h"
#include <optional>

#include "lua/bind/bind.h"
#include "lua/bindings/engine_names.h"
#include "lua/bindings/physics_names.h"
#include "lua/bindings/ui_bindings_list.h"
#include "lua/bindings/render_names.h"
#include "lua/bindings/ui_names.h"

using namespace engine;

namespace lua::bindings {
namespace {
// Graphic and TextMesh keep their colour as a glm vector, while scripts work with the Color class.
// The channels keep their order and are neither scaled nor clamped in either direction.
Color ToColor(glm::vec4 v) { return {v.r, v.g, v.b, v.a}; }
glm::vec4 FromColor(const Color& c) { return {c.r, c.g, c.b, c.a}; }
}  // namespace

// scaleFactor is written through SetScaleFactor, whereas sortingOrder, renderMode and the other
// writable members are bound directly. ForceUpdateCanvases is static and is called on the class,
// without a canvas object.
BindingClass BindCanvas() {
    return lua::bind::ClassBuilder<Canvas>("Canvas", "Behaviour")
        .Field<&Canvas::renderMode>("renderMode")
        .Field<&Canvas::sortingOrder>("sortingOrder")
        .Field<&Canvas::overrideSorting>("overrideSorting")
        .Field<&Canvas::planeDistance>("planeDistance")
        .Field<&Canvas::sortingLayerName>("sortingLayerName")
        .Field<&Canvas::worldCamera>("worldCamera")
        .Prop<&Canvas::scaleFactor, &Canvas::SetScaleFactor>("scaleFactor")
        .Get<&Canvas::isRootCanvas>("isRootCanvas")
        .Get<&Canvas::rootCanvas>("rootCanvas")
        .Static<[] { Canvas::ForceUpdateCanvases(); }>("ForceUpdateCanvases")
        .Build();
}

// scaleFactor is a plain field here, unlike the property of the same name on Canvas, so writing it
// doesn't call SetScaleFactor from this binding.
BindingClass BindCanvasScaler() {
    return lua::bind::ClassBuilder<CanvasScaler>("CanvasScaler", "UIBehaviour")
        .Field<&CanvasScaler::uiScaleMode>("uiScaleMode")
        .Field<&CanvasScaler::scaleFactor>("scaleFactor")
        .Field<&CanvasScaler::referenceResolution>("referenceResolution")
        .Field<&CanvasScaler::screenMatchMode>("screenMatchMode")
        .Field<&CanvasScaler::matchWidthOrHeight>("matchWidthOrHeight")
        .Build();
}

// color is converted on each read, so a script gets a copy: changing the r of that copy leaves the
// graphic as it was, and the whole colour has to be assigned back. The assignment then goes
// through SetColor. material and raycastTarget are plain fields.
BindingClass BindGraphic() {
    return lua::bind::ClassBuilder<Graphic>("Graphic", "UIBehaviour")
        .Prop<[](const Graphic& g) { return ToColor(g.color); }, [](Graphic& g, const Color& c) { g.SetColor(FromColor(c)); }>("color")
        .Field<&Graphic::raycastTarget>("raycastTarget")
        .Field<&Graphic::material>("material")
        .Get<&Graphic::rectTransform>("rectTransform")
        .Get<&Graphic::canvas>("canvas")
        .Get<&Graphic::depth>("depth")
        .Method<&Graphic::SetVerticesDirty>("SetVerticesDirty")
        .Method<&Graphic::SetLayoutDirty>("SetLayoutDirty")
        .Method<&Graphic::SetAllDirty>("SetAllDirty")
        .Method<&Graphic::SetNativeSize>("SetNativeSize")
        .Method<[](Graphic& g, const Color& c, float d, bool ignoreTimeScale, bool useAlpha) {
            // The lambda exists for the conversion of the colour. CrossFadeAlpha has no colour
            // argument and is bound directly.
            g.CrossFadeColor(FromColor(c), d, ignoreTimeScale, useAlpha);
        }>("CrossFadeColor")
        .Method<&Graphic::CrossFadeAlpha>("CrossFadeAlpha")
        .Build();
}

// IsDestroyed is registered with kNoNullCheck because it is meant to be asked of objects that are
// already destroyed. With the usual check such a call would be refused before it could give its
// answer.
BindingClass BindUIBehaviour() {
    return lua::bind::ClassBuilder<UIBehaviour>("UIBehaviour", "Behaviour")
        .Method<&UIBehaviour::IsActive>("IsActive")
        .Method<[](const UIBehaviour& b) { return b.IsDestroyed(); }, lua::bind::kNoNullCheck>("IsDestroyed")
        .Build();
}

// The step between Graphic and the drawn controls: Image, RawImage and Text name this class as
// their base and so get maskable and the members of Graphic through it.
BindingClass BindMaskableGraphic() {
    return lua::bind::ClassBuilder<MaskableGraphic>("MaskableGraphic", "Graphic")
        .Field<&MaskableGraphic::maskable>("maskable")
        .Build();
}

// The sprite is passed as a shared_ptr and moved into SetSprite, which saves one change of the
// reference count. fillAmount is read from the member but written through SetFillAmount, while the
// fill method, origin and direction are plain fields.
BindingClass BindImage() {
    return lua::bind::ClassBuilder<Image>("Image", "MaskableGraphic")
        .Prop<[](Image& i) { return i.sprite(); }, [](Image& i, std::shared_ptr<Sprite> s) { i.SetSprite(std::move(s)); }>("sprite")
        .Method<[](Image& i, const std::string& name) { i.SetSpriteByName(name); }>("SetSpriteByName")
        .Field<&Image::type>("type")
        .Field<&Image::fillMethod>("fillMethod")
        .Field<&Image::fillOrigin>("fillOrigin")
        .Prop<[](const Image& i) { return i.fillAmount; }, &Image::SetFillAmount>("fillAmount")
        .Field<&Image::fillClockwise>("fillClockwise")
        .Field<&Image::preserveAspect>("preserveAspect")
        .Field<&Image::alphaHitTestMinimumThreshold>("alphaHitTestMinimumThreshold")
        .Build();
}

// The member holds position and size, not two corners: x and y are the origin, z the width and w
// the height. Rect(0.25, 0, 0.5, 1) is stored as (0.25, 0, 0.5, 1) and covers the range 0.25 to
// 0.75 across. Reading gives a new Rect, so a change to one of its fields has to be assigned back
// to take effect.
BindingClass BindRawImage() {
    return lua::bind::ClassBuilder<RawImage>("RawImage", "MaskableGraphic")
        .Field<&RawImage::texture>("texture")
        .Prop<[](const RawImage& r) { return Rect{r.uvRect.x, r.uvRect.y, r.uvRect.z, r.uvRect.w}; },
              [](RawImage& r, const Rect& v) {
                  r.uvRect = {v.x, v.y, v.width, v.height};
                  // The line above writes the member directly, so the vertices have to be marked
                  // by hand; otherwise the geometry could keep the old coordinates until something
                  // else rebuilds it.
                  r.SetVerticesDirty();
              }>("uvRect")
        .Build();
}

// The getter of text spells out its return type because a lambda would otherwise deduce
// std::string and copy the text on each read. text, fontSize and font are written through setters;
// the style, alignment, overflow and best fit members are plain fields.
BindingClass BindText() {
    return lua::bind::ClassBuilder<Text>("Text", "MaskableGraphic")
        .Prop<[](const Text& t) -> const std::string& { return t.text; }, [](Text& t, std::string s) { t.SetText(std::move(s)); }>("text")
        .Prop<[](const Text& t) { return t.fontSize; }, &Text::SetFontSize>("fontSize")
        .Prop<[](Text& t) { return t.font(); }, [](Text& t, std::shared_ptr<text::Font> f) { t.SetFont(std::move(f)); }>("font")
        .Field<&Text::fontStyle>("fontStyle")
        .Field<&Text::lineSpacing>("lineSpacing")
        .Field<&Text::supportRichText>("supportRichText")
        .Field<&Text::alignment>("alignment")
        .Field<&Text::horizontalOverflow>("horizontalOverflow")
        .Field<&Text::verticalOverflow>("verticalOverflow")
        .Field<&Text::resizeTextForBestFit>("resizeTextForBestFit")
        .Field<&Text::resizeTextMinSize>("resizeTextMinSize")
        .Field<&Text::resizeTextMaxSize>("resizeTextMaxSize")
        .Get<&Text::preferredWidth>("preferredWidth")
        .Get<&Text::preferredHeight>("preferredHeight")
        .Build();
}

// The base is Behaviour and not Graphic, so none of the members of BindGraphic are inherited and
// color is bound again here. It is written straight to the member, as are text and fontSize, which
// have setters on Text but are plain fields on this class.
BindingClass BindTextMesh() {
    return lua::bind::ClassBuilder<TextMesh>("TextMesh", "Behaviour")
        .Field<&TextMesh::text>("text")
        .Field<&TextMesh::fontSize>("fontSize")
        .Field<&TextMesh::characterSize>("characterSize")
        .Field<&TextMesh::fontStyle>("fontStyle")
        .Field<&TextMesh::lineSpacing>("lineSpacing")
        .Field<&TextMesh::anchor>("anchor")
        .Field<&TextMesh::alignment>("alignment")
        .Field<&TextMesh::offsetZ>("offsetZ")
        .Field<&TextMesh::tabSize>("tabSize")
        .Field<&TextMesh::richText>("richText")
        .Prop<[](const TextMesh& t) { return ToColor(t.color); }, [](TextMesh& t, const Color& c) { t.color = FromColor(c); }>("color")
        .Build();
}

// All four members are plain fields. The base is Behaviour, so the methods added by
// BindUIBehaviour aren't inherited through it.
BindingClass BindCanvasGroup() {
    return lua::bind::ClassBuilder<CanvasGroup>("CanvasGroup", "Behaviour")
        .Field<&CanvasGroup::alpha>("alpha")
        .Field<&CanvasGroup::interactable>("interactable")
        .Field<&CanvasGroup::blocksRaycasts>("blocksRaycasts")
        .Field<&CanvasGroup::ignoreParentGroups>("ignoreParentGroups")
        .Build();
}

BindingClass BindMask() {
    return lua::bind::ClassBuilder<Mask>("Mask", "UIBehaviour").Field<&Mask::showMaskGraphic>("showMaskGraphic").Build();
}

// HasCharacter takes the number of a code point and not a string: 65 asks for the letter A.
// CreateDynamicFontFromOSFont passes its name on to Font::FindByName and has no parameter for a
// size.
BindingClass BindFont() {
    return lua::bind::ClassBuilder<text::Font>("Font", nullptr)
        .Get<&text::Font::name>("name")
        .Method<[](text::Font& f, int ch) { return f.HasCharacter(char32_t(ch)); }>("HasCharacter")
        .Static<[](const std::string& name) { return text::Font::FindByName(name); }>("CreateDynamicFontFromOSFont")
        .Build();
}

// A style made by a script starts as a copy of the current label style. Its fields can then be
// changed without altering the style that plain labels use.
BindingClass BindGUIStyle() {
    return lua::bind::ClassBuilder<GUIStyle>("GUIStyle", nullptr)
        .Ctor<[] { return std::make_shared<GUIStyle>(GUI::labelStyle()); }>()
        .Field<&GUIStyle::fontSize>("fontSize")
        .Field<&GUIStyle::fontStyle>("fontStyle")
        .Field<&GUIStyle::alignment>("alignment")
        .Field<&GUIStyle::wordWrap>("wordWrap")
        .Field<&GUIStyle::richText>("richText")
        .Build();
}

// The immediate-mode GUI utility (call it from OnGUI).
BindingClass BindGUI() {
    // The two forms of Label share one name. The one with a style takes it as a pointer and falls
    // back to the label style if it is null, so passing no style object draws like the short form.
    return lua::bind::ClassBuilder<GUI>("GUI", nullptr)
        .Static<[](const Rect& r, const std::string& t) { GUI::Label(r, t); }>("Label")
        .Static<[](const Rect& r, const std::string& t, GUIStyle* s) { GUI::Label(r, t, s ? *s : GUI::labelStyle()); }>("Label")
        .Build();
}

// hotControl and keyboardControl are static variables, so each needs a StaticGet and a StaticSet
// under the same name to be readable and writable. The hint of GetControlID may be left out and
// then counts as 0.
BindingClass BindGUIUtility() {
    return lua::bind::ClassBuilder<GUIUtility>("GUIUtility", nullptr)
        .StaticGet<[] { return GUIUtility::hotControl; }>("hotControl")
        .StaticSet<[](int id) { GUIUtility::hotControl = id; }>("hotControl")
        .StaticGet<[] { return GUIUtility::keyboardControl; }>("keyboardControl")
        .StaticSet<[](int id) { GUIUtility::keyboardControl = id; }>("keyboardControl")
        .Static<[](std::optional<int> hint) { return GUIUtility::GetControlID(hint.value_or(0)); }>("GetControlID")
        .Static<[](const glm::vec2& p) { return GUIUtility::GUIToScreenPoint(p); }>("GUIToScreenPoint")
        .Static<[](const glm::vec2& p) { return GUIUtility::ScreenToGUIPoint(p); }>("ScreenToGUIPoint")
        .Build();
}

// Class functions only, with no object to create. The points are taken by value as vectors.
BindingClass BindRectTransformUtility() {
    return lua::bind::ClassBuilder<RectTransformUtility>("RectTransformUtility", nullptr)
        .Static<[](RectTransform* r, glm::vec2 p) { return RectTransformUtility::RectangleContainsScreenPoint(r, p); }>(
            "RectangleContainsScreenPoint")
        .Static<[](RectTransform* r, glm::vec2 p) {
            // Lua gets the point as the return value and not through an output parameter. It
            // starts at zero, so a call that leaves it unwritten yields (0, 0) and not an
            // undefined value.
            glm::vec2 local(0.0f);
            RectTransformUtility::ScreenPointToLocalPointInRectangle(r, p, &local);
            return local;
        }>("ScreenPointToLocalPointInRectangle")
        .Static<[](glm::vec3 w) { return RectTransformUtility::WorldToScreenPoint(w); }>("WorldToScreenPoint")
        .Build();
}

}  // namespace lua::bindings
