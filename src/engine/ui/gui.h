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

}  // namespace engine
