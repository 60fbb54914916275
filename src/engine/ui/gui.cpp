/*
 * Collects the labels of one immediate-mode pass. RunOnGUI empties the shared list and restarts
 * the control ids before it calls the behaviours, and Label lays its text out at once and appends
 * it, so the list is in call order. labels() exposes that same list by reference, so its contents
 * change with the next pass.
 */
#include "engine/ui/gui.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene_query.h"
#include "engine/loop/player.h"
#include "engine/log/log.h"

namespace engine {
namespace {
std::vector<GUILabel>& Labels() {
    static std::vector<GUILabel> labels;
    return labels;
}
}  // namespace

glm::vec4 GUI::color{1, 1, 1, 1};
int GUIUtility::hotControl = 0;
int GUIUtility::keyboardControl = 0;

namespace {
int nextControlId = 1;
}  // namespace

// Ids follow call order alone, so a control keeps its id between passes only while the same calls
// precede it.
int GUIUtility::GetControlID(int) { return nextControlId++; }
void GUIUtility::ResetControlIDs() { nextControlId = 1; }

GUIStyle& GUI::labelStyle() {
    static GUIStyle style;
    return style;
}

void GUI::Label(const Rect& position, const std::string& text) { Label(position, text, labelStyle()); }

void GUI::Label(const Rect& position, const std::string& str, const GUIStyle& style) {
    GUILabel l;
    l.rect = position;
    // One bad coordinate resets both x and y.
    if (!std::isfinite(l.rect.x) || !std::isfinite(l.rect.y)) l.rect.x = l.rect.y = 0;
    if (!std::isfinite(l.rect.width) || l.rect.width < 0) l.rect.width = 0;
    if (!std::isfinite(l.rect.height) || l.rect.height < 0) l.rect.height = 0;
    l.text = str;
    l.style = style;
    text::TextSettings s;
    s.font = style.fontName.empty() ? text::Font::Default() : text::Font::FindByName(style.fontName);
    // Zero or negative sizes become 13 and 5000 becomes 1024. The stored l.style keeps the
    // caller's values; only the layout sees the limited ones.
    s.fontSize = style.fontSize > 0 ? std::min(style.fontSize, 1024) : 13;
    s.style = static_cast<text::FontStyle>(std::clamp(style.fontStyle, 0, 3));
    s.alignment = static_cast<text::TextAnchor>(std::clamp(style.alignment, 0, 8));
    s.richText = style.richText;
    s.horizontalOverflow = style.wordWrap ? text::HorizontalWrap::Wrap : text::HorizontalWrap::Overflow;
    s.verticalOverflow = text::VerticalWrap::Overflow;
    s.width = l.rect.width;
    s.height = l.rect.height;
    // Read at call time: a later change of color leaves labels already added as they are.
    s.color = style.textColor * color;
    l.layout = text::Layout(str, s);
    Labels().push_back(std::move(l));
}

const std::vector<GUILabel>& GUI::labels() { return Labels(); }

void GUI::RunOnGUI() {
    Labels().clear();
    GUIUtility::ResetControlIDs();
    // The list is completed before the first OnGUI runs, so objects created or destroyed in a
    // callback cannot disturb the iteration.
    std::vector<std::shared_ptr<GUIBehaviour>> list;
    for (GUIBehaviour* b : FindObjectsOfType<GUIBehaviour>())
        if (b->isActiveAndEnabled()) list.push_back(Share(b));
    for (const auto& b : list) {
        // An earlier OnGUI in this pass may have disabled or destroyed this one.
        if (!IsAlive(b) || !b->isActiveAndEnabled()) continue;
        try {
            b->OnGUI();
        } catch (const std::exception& e) {
            Log::Exception(std::string("OnGUI of '") + (b->gameObject() ? b->gameObject()->name() : "?") + "': " + e.what());
        }
    }
}

int GUI::AttachTo(Player& player) { return player.AddSystem(FramePhase::LateUpdate, &GUI::RunOnGUI, "OnGUI"); }

}  // namespace engine
