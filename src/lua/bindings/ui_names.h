/*
 * Gives the UI, event and text types the names they carry in Lua and declares the function that
 * adds their bindings. It pulls in the full engine headers, so including it brings the definitions
 * along with the names. The names are needed wherever such a type crosses between C++ and Lua,
 * while the classes themselves are added separately by AddUiBindings.
 */
#pragma once
// Lua class names of the UI, event and text types. Bindings that return these types include this.
#include "engine/events/event_system.h"
#include "engine/text/font.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/gui.h"
#include "engine/ui/layout.h"
#include "lua/bind/lua_register.h"
#include "lua/bind/names.h"

// A name entry does not add a class: intermediate types such as LayoutGroup and BaseRaycaster are
// named here, though ui_bindings_list.h declares no binding function named after them.
ECS_LUA_NAME(engine::UIBehaviour, "UIBehaviour");
ECS_LUA_NAME(engine::Canvas, "Canvas");
ECS_LUA_NAME(engine::CanvasScaler, "CanvasScaler");
ECS_LUA_NAME(engine::GraphicRaycaster, "GraphicRaycaster");
ECS_LUA_NAME(engine::Graphic, "Graphic");
ECS_LUA_NAME(engine::MaskableGraphic, "MaskableGraphic");
ECS_LUA_NAME(engine::Image, "Image");
ECS_LUA_NAME(engine::RawImage, "RawImage");
ECS_LUA_NAME(engine::Text, "Text");
ECS_LUA_NAME(engine::TextMesh, "TextMesh");
ECS_LUA_NAME(engine::Mask, "Mask");
ECS_LUA_NAME(engine::RectMask2D, "RectMask2D");
ECS_LUA_NAME(engine::CanvasGroup, "CanvasGroup");
ECS_LUA_NAME(engine::Selectable, "Selectable");
ECS_LUA_NAME(engine::Button, "Button");
ECS_LUA_NAME(engine::Toggle, "Toggle");
ECS_LUA_NAME(engine::ToggleGroup, "ToggleGroup");
ECS_LUA_NAME(engine::Slider, "Slider");
ECS_LUA_NAME(engine::Scrollbar, "Scrollbar");
ECS_LUA_NAME(engine::ScrollRect, "ScrollRect");
ECS_LUA_NAME(engine::InputField, "InputField");
ECS_LUA_NAME(engine::LayoutElement, "LayoutElement");
ECS_LUA_NAME(engine::LayoutGroup, "LayoutGroup");
ECS_LUA_NAME(engine::HorizontalOrVerticalLayoutGroup, "HorizontalOrVerticalLayoutGroup");
ECS_LUA_NAME(engine::HorizontalLayoutGroup, "HorizontalLayoutGroup");
ECS_LUA_NAME(engine::VerticalLayoutGroup, "VerticalLayoutGroup");
ECS_LUA_NAME(engine::GridLayoutGroup, "GridLayoutGroup");
ECS_LUA_NAME(engine::ContentSizeFitter, "ContentSizeFitter");
ECS_LUA_NAME(engine::EventSystem, "EventSystem");
ECS_LUA_NAME(engine::BaseRaycaster, "BaseRaycaster");
ECS_LUA_NAME(engine::PointerEventData, "PointerEventData");
// Font lives in engine::text, unlike the other types here, but scripts see the plain name.
ECS_LUA_NAME(engine::text::Font, "Font");
ECS_LUA_NAME(engine::GUIStyle, "GUIStyle");
ECS_LUA_NAME(engine::GUI, "GUI");
ECS_LUA_NAME(engine::GUIUtility, "GUIUtility");
// The event objects of the controls (onClick, onValueChanged, ...), one class per argument type.
ECS_LUA_NAME(engine::UIEventVoid, "ButtonClickedEvent");
// The Lua name follows the argument type, not the control that owns the event: any control that
// exposes a UIEventBool shows up in scripts with a ToggleEvent.
ECS_LUA_NAME(engine::UIEventBool, "ToggleEvent");
ECS_LUA_NAME(engine::UIEventFloat, "SliderEvent");
ECS_LUA_NAME(engine::UIEventString, "InputFieldEvent");
ECS_LUA_NAME(engine::UIEventVector2, "ScrollRectEvent");

namespace lua::bindings {
// Adds the binding classes of the UI, the event system and fonts (after AddEngineBindings).
void AddUiBindings(Lua_Register& bindings);
}  // namespace lua::bindings
