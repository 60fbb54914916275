/*
 * Declares the functions that build the Lua classes of the UI, the event system, fonts and
 * immediate-mode GUI. Each call returns one BindingClass and registers nothing by itself.
 */
#pragma once
// The binding functions of the UI types (bind_ui_*.cpp).
#include "lua/bind/lua_register.h"

namespace lua::bindings {
using lua::bind::BindingClass;
// One function covers the five event classes, and which picks the argument type, so it has to be
// called once for each number from 0 to 4 to get them all.
BindingClass BindUIEvents(int which);  // 0 void, 1 bool, 2 float, 3 text, 4 vector
BindingClass BindEventSystem();
BindingClass BindPointerEventData();
BindingClass BindCanvas();
BindingClass BindCanvasScaler();
BindingClass BindGraphic();
BindingClass BindImage();
BindingClass BindRawImage();
BindingClass BindText();
BindingClass BindTextMesh();
BindingClass BindMask();
BindingClass BindCanvasGroup();
BindingClass BindFont();
BindingClass BindGUI();
BindingClass BindGUIStyle();
BindingClass BindRectTransformUtility();
BindingClass BindSelectable();
BindingClass BindButton();
BindingClass BindToggle();
BindingClass BindToggleGroup();
BindingClass BindSlider();
BindingClass BindScrollbar();
BindingClass BindScrollRect();
BindingClass BindInputField();
BindingClass BindLayoutElement();
BindingClass BindContentSizeFitter();
BindingClass BindUIBehaviour();
BindingClass BindMaskableGraphic();
BindingClass BindGUIUtility();
BindingClass BindHorizontalLayoutGroup();
BindingClass BindVerticalLayoutGroup();
BindingClass BindGridLayoutGroup();
}  // namespace lua::bindings
