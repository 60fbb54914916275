// Scene and template fields of the UI types.
#include "engine/anim/property_binding.h"
#include "engine/assets/asset_ref.h"
#include "engine/camera/camera.h"
#include "engine/core/field_codecs.h"
#include "engine/core/type_registry.h"
#include "engine/log/log.h"
#include "engine/scene/resources.h"
#include "util/file/atomic_file.h"
#include "engine/ui/controls.h"
#include "engine/ui/font_asset.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/layout.h"

namespace engine {
namespace {

// Font files of the game's resources: Fonts/<name>.ttf|.otf|.ttc, else <name> with those endings.
std::shared_ptr<text::Font> FontFromResources(std::string_view name) {
    // A name that IsSafePath refuses gives null before any path is built from it.
    if (!Resources::IsSafePath(name)) return nullptr;
    // All endings are tried in Fonts/ before the plain name: "Title" looks for Fonts/Title.ttf,
    // .otf and .ttc, then Title.ttf, .otf and .ttc.
    for (const char* folder : {"Fonts/", ""})
        for (const char* ext : {".ttf", ".otf", ".ttc"}) {
            auto path = Resources::FindFile(std::string(folder) + std::string(name) + ext);
            if (!path) continue;
            std::string error;
            auto font = text::Font::Load(*path, &error);
            // The first file found settles the search, even when it does not load: a broken
            // Fonts/Title.ttf is logged and gives null, and Fonts/Title.otf is not tried.
            if (!font) Log::Error("font " + *path + ": " + error);
            return font;
        }
    // No file under any of the six paths is not logged here; the caller only sees null.
    return nullptr;
}

// Built-in sprites: a PNG of the resources (<name>.png), the whole texture as the sprite.
std::shared_ptr<Sprite> SpriteFromResources(const std::string& name) {
    // The same check as for fonts. The name carries no ending, so "icons/ok" leads to
    // icons/ok.png.
    if (!Resources::IsSafePath(name)) return nullptr;
    auto path = Resources::FindFile(name + ".png");
    if (!path) return nullptr;
    // Anything derived from std::exception that is thrown while reading or decoding becomes a log
    // entry and a null sprite, so the caller has one failure result to handle.
    try {
        auto bytes = util::file::ReadFileBytes(*path);
        // The view borrows the memory of bytes without copying, so bytes has to stay alive and
        // unchanged during the call.
        auto tex = Texture2D::Decode(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Unlike an exception, a null texture is passed on as null without a log entry from here.
        if (!tex) return nullptr;
        // The rect is in pixels and covers the whole image: a 64 by 32 file gives 0, 0, 64, 32.
        // Texture and sprite carry the same name.
        return std::make_shared<Sprite>(name, tex, Rect{0, 0, float(tex->width()), float(tex->height())});
    } catch (const std::exception& e) {
        Log::Error("sprite " + *path + ": " + e.what());
        return nullptr;
    }
}

}  // namespace

// Has to run before scenes or templates that use these types are loaded. Besides the types it
// installs the curve setter, the font and sprite resolvers and the hook that runs before raycasts.
void RegisterUiComponents() {
    RegisterUiTweens();
    // Clip curves on an image's sprite switch it by name.
    RegisterObjectCurveSetter("Image", "sprite", [](Component& c, const std::string& name) {
        // A component that is not an Image is ignored. The change goes through SetSpriteByName
        // instead of assigning spriteName, the member behind the "sprite" field below.
        if (auto* image = dynamic_cast<Image*>(&c)) image->SetSpriteByName(name);
    });
    // Abstract like Behaviour: found by GetComponent, never added.
    TypeRegistry::Register<UIBehaviour>("UIBehaviour");
    // UIBehaviour declares no pure virtual method, unlike LayoutGroup, so its abstractness has to
    // be stated by clearing both entries. This must follow the Register call, which sets up the
    // type that TypeOf returns.
    TypeOf<UIBehaviour>()->create = nullptr;
    TypeOf<UIBehaviour>()->clone = nullptr;
    // The strings are the keys used in scene data, so changing one breaks existing scenes, while a
    // C++ member can be renamed freely as long as its pointer here follows. Canvas, TextMesh and
    // CanvasGroup name no UIBehaviour base, unlike most types here.
    TypeRegistry::Register<Canvas>("Canvas")
        .Field("renderMode", &Canvas::renderMode)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("planeDistance", &Canvas::planeDistance)
        .Field("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit)
        .Field("pixelPerfect", &Canvas::pixelPerfect)
        .Field("sortingLayerName", &Canvas::sortingLayerName)
        .Field("worldCamera", &Canvas::worldCamera);
    // referencePixelsPerUnit exists on Canvas as well; the two are separate members under the same
    // key.
    TypeRegistry::Register<CanvasScaler, UIBehaviour>("CanvasScaler")
        .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("scaleFactor", &CanvasScaler::scaleFactor)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
        .Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit);
    // The base given is BaseRaycaster, not UIBehaviour.
    TypeRegistry::Register<GraphicRaycaster, BaseRaycaster>("GraphicRaycaster")
        .Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics)
        .Field("blockingObjects", &GraphicRaycaster::blockingObjects);
    // Image, RawImage and Text do not list these fields again; they reach them through
    // MaskableGraphic, which names Graphic as its base. A field meant for all of them belongs
    // here.
    TypeRegistry::Register<Graphic, UIBehaviour>("Graphic")
        .Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Field("material", &Graphic::material);
    TypeRegistry::Register<MaskableGraphic, Graphic>("MaskableGraphic").Field("maskable", &MaskableGraphic::maskable);
    // The key "sprite" is bound to spriteName, so data refers to a sprite by name. The resolver
    // installed at the end of this function supplies sprites from the PNG files of the resources.
    TypeRegistry::Register<Image, MaskableGraphic>("Image")
        .Field("sprite", &Image::spriteName)
        .Field("type", &Image::type)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillAmount", &Image::fillAmount)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("fillCenter", &Image::fillCenter)
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold);
    // As with Image, the key "texture" holds a name, not the texture itself.
    TypeRegistry::Register<RawImage, MaskableGraphic>("RawImage")
        .Field("texture", &RawImage::textureName)
        .Field("uvRect", &RawImage::uvRect);
    // The key "font" is bound to fontName; FontFromResources, installed below, turns such a name
    // into a font file.
    TypeRegistry::Register<Text, MaskableGraphic>("Text")
        .Field("text", &Text::text)
        .Field("font", &Text::fontName)
        .Field("fontSize", &Text::fontSize)
        .Field("fontStyle", &Text::fontStyle)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("supportRichText", &Text::supportRichText)
        .Field("alignment", &Text::alignment)
        .Field("alignByGeometry", &Text::alignByGeometry)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("verticalOverflow", &Text::verticalOverflow)
        .Field("resizeTextForBestFit", &Text::resizeTextForBestFit)
        .Field("resizeTextMinSize", &Text::resizeTextMinSize)
        .Field("resizeTextMaxSize", &Text::resizeTextMaxSize);
    // TextMesh does not build on Graphic, so it lists its own color and repeats the text fields.
    // The keys are not all the same as for Text: the rich text switch is "richText" here and
    // "supportRichText" there.
    TypeRegistry::Register<TextMesh>("TextMesh")
        .Field("text", &TextMesh::text)
        .Field("font", &TextMesh::fontName)
        .Field("fontSize", &TextMesh::fontSize)
        .Field("fontStyle", &TextMesh::fontStyle)
        .Field("characterSize", &TextMesh::characterSize)
        .Field("lineSpacing", &TextMesh::lineSpacing)
        .Field("anchor", &TextMesh::anchor)
        .Field("alignment", &TextMesh::alignment)
        .Field("richText", &TextMesh::richText)
        .Field("color", &TextMesh::color);
    TypeRegistry::Register<Mask, UIBehaviour>("Mask").Field("showMaskGraphic", &Mask::showMaskGraphic);
    TypeRegistry::Register<RectMask2D, UIBehaviour>("RectMask2D").Field("padding", &RectMask2D::padding);
    // There are no fields to load; the entry gives the type its name and its place under
    // UIBehaviour.
    TypeRegistry::Register<BaseMeshEffect, UIBehaviour>("BaseMeshEffect");
    // This "interactable" belongs to the group and is independent of the field of the same name on
    // Selectable.
    TypeRegistry::Register<CanvasGroup>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);

    // A pointer to the member interactable_ is registered, so loading writes the value directly
    // and does not pass through a setter. The same holds for isOnField, valueField and textField
    // below.
    TypeRegistry::Register<Selectable, UIBehaviour>("Selectable")
        .Field("interactable", &Selectable::interactable_)
        .Field("transition", &Selectable::transition)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("highlightedSprite", &Selectable::highlightedSprite)
        .Field("pressedSprite", &Selectable::pressedSprite)
        .Field("selectedSprite", &Selectable::selectedSprite)
        .Field("disabledSprite", &Selectable::disabledSprite)
        .Field("normalTrigger", &Selectable::normalTrigger)
        .Field("highlightedTrigger", &Selectable::highlightedTrigger)
        .Field("pressedTrigger", &Selectable::pressedTrigger)
        .Field("selectedTrigger", &Selectable::selectedTrigger)
        .Field("disabledTrigger", &Selectable::disabledTrigger)
        .Field("navigation", &Selectable::navigation)
        .Field("selectOnUp", &Selectable::selectOnUp)
        .Field("selectOnDown", &Selectable::selectOnDown)
        .Field("selectOnLeft", &Selectable::selectOnLeft)
        .Field("selectOnRight", &Selectable::selectOnRight);
    // Event fields are read by the UIEvent codec from an array of listeners, each with a target, a
    // method and an argument; an entry without a method is dropped with a warning. They load
    // together with the references, because a target may be an object created later. Listeners
    // added at run time are not written back.
    TypeRegistry::Register<Button, Selectable>("Button").Field("onClick", &Button::onClick);
    // The key "isOn" goes to isOnField. The fields graphic and group link the toggle to other
    // components.
    TypeRegistry::Register<Toggle, Selectable>("Toggle")
        .Field("isOn", &Toggle::isOnField)
        .Field("graphic", &Toggle::graphic)
        .Field("group", &Toggle::group)
        .Field("onValueChanged", &Toggle::onValueChanged);
    TypeRegistry::Register<ToggleGroup, UIBehaviour>("ToggleGroup").Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
    // The key "value" is bound to valueField, and Scrollbar below follows the same pattern.
    TypeRegistry::Register<Slider, Selectable>("Slider")
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("direction", &Slider::direction)
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Field("value", &Slider::valueField)
        .Field("onValueChanged", &Slider::onValueChanged);
    TypeRegistry::Register<Scrollbar, Selectable>("Scrollbar")
        .Field("handleRect", &Scrollbar::handleRect)
        .Field("direction", &Scrollbar::direction)
        .Field("value", &Scrollbar::valueField)
        .Field("size", &Scrollbar::size)
        .Field("numberOfSteps", &Scrollbar::numberOfSteps)
        .Field("onValueChanged", &Scrollbar::onValueChanged);
    // ScrollRect builds on UIBehaviour, so unlike Scrollbar it has none of the Selectable fields
    // such as navigation or transition.
    TypeRegistry::Register<ScrollRect, UIBehaviour>("ScrollRect")
        .Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .Field("horizontalScrollbar", &ScrollRect::horizontalScrollbar)
        .Field("verticalScrollbar", &ScrollRect::verticalScrollbar)
        .Field("onValueChanged", &ScrollRect::onValueChanged);
    // The key "text" is bound to textField, while textComponent is a separate field.
    TypeRegistry::Register<InputField, Selectable>("InputField")
        .Field("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder)
        .Field("text", &InputField::textField)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("contentType", &InputField::contentType)
        .Field("lineType", &InputField::lineType)
        .Field("readOnly", &InputField::readOnly)
        .Field("onFocusSelectAll", &InputField::onFocusSelectAll)
        .Field("caretWidth", &InputField::caretWidth)
        .Field("onValueChanged", &InputField::onValueChanged)
        .Field("onEndEdit", &InputField::onEndEdit)
        .Field("onSubmit", &InputField::onSubmit);

    // The size members start at -1, which GetLayoutSizes takes as "not set", so a key left out
    // keeps the size of the group or graphic. Writing 0 is different: it forces the size to zero.
    TypeRegistry::Register<LayoutElement, UIBehaviour>("LayoutElement")
        .Field("ignoreLayout", &LayoutElement::ignoreLayout)
        .Field("minWidth", &LayoutElement::minWidth)
        .Field("minHeight", &LayoutElement::minHeight)
        .Field("preferredWidth", &LayoutElement::preferredWidth)
        .Field("preferredHeight", &LayoutElement::preferredHeight)
        .Field("flexibleWidth", &LayoutElement::flexibleWidth)
        .Field("flexibleHeight", &LayoutElement::flexibleHeight)
        .Field("layoutPriority", &LayoutElement::layoutPriority);
    // The class has pure virtual methods and cannot be created itself; it is registered to hold
    // the fields shared by rows, columns and grids. childAlignment is expected in 0 to 8, since
    // the layout code splits it into column (value % 3) and row (value / 3): 5 is the middle row
    // at the right.
    TypeRegistry::Register<LayoutGroup, UIBehaviour>("LayoutGroup")
        .Field("padding", &LayoutGroup::padding)
        .Field("childAlignment", &LayoutGroup::childAlignment);
    // Also abstract, because of isVertical. The four expand and control flags start as true, so a
    // group whose data omits them resizes and stretches its children.
    TypeRegistry::Register<HorizontalOrVerticalLayoutGroup, LayoutGroup>("HorizontalOrVerticalLayoutGroup")
        .Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing)
        .Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth)
        .Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight)
        .Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth)
        .Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight)
        .Field("reverseArrangement", &HorizontalOrVerticalLayoutGroup::reverseArrangement);
    // Rows and columns add no fields; they differ only in what isVertical returns.
    TypeRegistry::Register<HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup>("HorizontalLayoutGroup");
    TypeRegistry::Register<VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup>("VerticalLayoutGroup");
    // "spacing" is a pair of numbers here but a single number for rows and columns.
    // constraintCount matters only for constraint 1 (columns) or 2 (rows), and values below 1
    // count as 1.
    TypeRegistry::Register<GridLayoutGroup, LayoutGroup>("GridLayoutGroup")
        .Field("cellSize", &GridLayoutGroup::cellSize)
        .Field("spacing", &GridLayoutGroup::spacing)
        .Field("startCorner", &GridLayoutGroup::startCorner)
        .Field("startAxis", &GridLayoutGroup::startAxis)
        .Field("constraint", &GridLayoutGroup::constraint)
        .Field("constraintCount", &GridLayoutGroup::constraintCount);
    // Both fits start as Unconstrained, so a fitter whose data sets neither leaves its rect alone.
    TypeRegistry::Register<ContentSizeFitter, UIBehaviour>("ContentSizeFitter")
        .Field("horizontalFit", &ContentSizeFitter::horizontalFit)
        .Field("verticalFit", &ContentSizeFitter::verticalFit);

    // Both resolvers are plain functions without state of their own, so they stay valid for the
    // whole run.
    text::Font::SetFontResolver(&FontFromResources);
    Image::SetSpriteResolver(&SpriteFromResources);
    RegisterEventComponents();
    // Pending layout changes are applied before hit testing; otherwise a pointer event could be
    // tested against rectangles from before the change.
    EventSystem::SetBeforeRaycast([] { Canvas::ForceUpdateCanvases(); });
}

}  // namespace engine
