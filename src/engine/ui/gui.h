#pragma once
// The immediate-mode GUI: an OnGUI phase and GUI.Label.
//
// GUI::AttachTo(player) adds the OnGUI phase after LateUpdate: each frame the label list is cleared
// and OnGUI runs on every enabled GUIBehaviour, which calls GUI::Label. Labels are laid out with the
// text module (the style's font size, 0 meaning 13 pixels, wrapping at the rect width when
// wordWrap) and kept for the renderer until the next frame. Rectangles are in GUI space: pixels from
// the top-left corner of the screen, y down.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/app/application.h"
#include "engine/core/component.h"
#include "engine/text/text_layout.h"

namespace engine {

class Player;

struct GUIStyle {
    int fontSize = 0;
    int fontStyle = 0;
    int alignment = 0;  // text::TextAnchor
    bool wordWrap = false;
    bool richText = true;
    glm::vec4 textColor{1, 1, 1, 1};
    std::string fontName;
};

struct GUILabel {
    Rect rect;
    std::string text;
    GUIStyle style;
    text::TextLayoutResult layout;
};

class GUIBehaviour : public Behaviour {
public:
    virtual void OnGUI() = 0;
};

class GUI {
public:
    static void Label(const Rect& position, const std::string& text);
    static void Label(const Rect& position, const std::string& text, const GUIStyle& style);
    static GUIStyle& labelStyle();  // the default label style (the skin's)
    static glm::vec4 color;         // multiplies every label's colour
    static const std::vector<GUILabel>& labels();
    // One OnGUI pass (what the attached phase runs).
    static void RunOnGUI();
    static int AttachTo(Player& player);
};

// Control state of the immediate-mode GUI. The engine has no GUI matrix and no GUI groups, so GUI
// points and the screen points of GUI events (pixels from the top left, y down) are the same.
class GUIUtility {
public:
    static int hotControl;       // the control that has the mouse (0: none); set by scripts here
    static int keyboardControl;  // the control that has the keyboard focus (0: none)
    // A new control id, from 1 in each OnGUI pass (the hint does not change it).
    static int GetControlID(int hint = 0);
    static glm::vec2 GUIToScreenPoint(const glm::vec2& p) { return p; }
    static glm::vec2 ScreenToGUIPoint(const glm::vec2& p) { return p; }
    static void ResetControlIDs();
};

}  // namespace engine
