#pragma once
// Localized labels.
//
// QZUILanguage gives a UI text label (or a 3D text mesh) on its object the text of `zh_cnKey` in the
// current language and the font size SetFontSizePercent x `zh_cnFontSize`. Its start step is
// OnLocalization(); GUIMsgHandler.OnLocalization runs it again on a whole panel after a language
// switch. With a Lua state the translation comes from the Lua global "OnLocalization"(key), else from
// the built-in language table (ECLocalization). An empty or failed translation leaves the text as it
// was; the Lua stack is left at the height it had.
//
// QZUISetFont hands its label, or its mesh (with its renderer), to the Lua global "OnSetFont" when
// OnSetFont() runs (scene data reach it as the message "OnSetFont"); it never runs by itself.
// Main thread only.
#include <optional>
#include <string>

#include "engine/core/component.h"

namespace engine {
class Text;
class TextMesh;
}  // namespace engine

// factor x base in single precision, rounded half to even (12.5 -> 12, 17.5 -> 18) and clamped to
// the integer range; no result for a NaN product.
std::optional<int> LocalizedFontSize(float factor, int base);

class QZUILanguage : public engine::Behaviour {
public:
    bool isNeed = true;
    std::string zh_cnKey;
    int zh_cnFontSize = 1;
    bool isAdjust = true;
    engine::Text* lbl = nullptr;
    engine::TextMesh* mesh = nullptr;

    void OnLocalization();

    std::string_view TypeName() const override { return "QZUILanguage"; }
    void Start() override { OnLocalization(); }
    bool ReceiveMessage(std::string_view method, const std::string& argument) override;

private:
    void ApplyFontSize();
    // The translation of zh_cnKey; empty when there is none or it failed.
    std::string Translate() const;
};

class QZUISetFont : public engine::Behaviour {
public:
    bool isNeed = true;
    engine::Text* lbl = nullptr;
    engine::TextMesh* mesh = nullptr;
    engine::Component* renderer = nullptr;

    void OnSetFont();

    std::string_view TypeName() const override { return "QZUISetFont"; }
    bool ReceiveMessage(std::string_view method, const std::string& argument) override;
};
