// Text metrics from the real CJK font: measurement, wrapping, rich text, glyph quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/text/text_layout.h"
#include "engine/ui/graphic.h"
#include "engine/ui/font_asset.h"
#include "engine/ui/gui.h"
#include "engine/scene/resources.h"
#include "harness/player_harness.h"

using namespace engine;
using namespace engine::text;

namespace {

// Advance of a character at a pixel size straight from FreeType.
float FreeTypeAdvance(char32_t ch, int size) {
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    EXPECT_EQ(FT_New_Face(lib, Font::kDefaultPath, 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_DEFAULT);
    float a = float(face->glyph->advance.x) / 64.0f;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return a;
}

TEST(TextLayout, PreferredWidthOfChineseLabelComesFromFontMetrics) {
    testing_support::PlayerHarness h;
    auto go = GameObject::Create("Label", true);
    auto* t = go->AddComponent<engine::Text>();
    t->SetText("确定取消");
    t->SetFontSize(30);
    float expected = 0;
    for (char32_t c : {U'确', U'定', U'取', U'消'}) expected += FreeTypeAdvance(c, 30);
    EXPECT_GT(expected, 100);
    EXPECT_FLOAT_EQ(t->preferredWidth(), expected);
    // Rich-text tags are not measured; <size> changes the size of what it encloses.
    t->SetText("<color=#ff0000>确定</color>取消");
    EXPECT_FLOAT_EQ(t->preferredWidth(), expected);
    t->SetText("<b>确定取消");  // unbalanced: the tag is text
    EXPECT_GT(t->preferredWidth(), expected);
    EXPECT_FLOAT_EQ(PreferredWidth("<size=60>确</size>", {}), FreeTypeAdvance(U'确', 60));
}

// Latin pairs are kerned as HarfBuzz shapes them; ideographs keep their plain advances.
TEST(TextLayout, KerningFollowsTheFontsPositioning) {
    TextSettings s;
    s.fontSize = 40;
    auto font = Font::Default();
    ASSERT_TRUE(font);
    const float plain = FreeTypeAdvance(U'A', 40) + FreeTypeAdvance(U'V', 40);
    const float kerned = PreferredWidth("AV", s);
    EXPECT_LT(kerned, plain - 0.5f);  // "AV" is a kerned pair in the default font
    float shaped = 0;
    for (const ShapedGlyph& g : font->Shape("AVAV", 40)) shaped += g.advance;
    EXPECT_NEAR(PreferredWidth("AVAV", s), shaped, 0.25f);  // hinted advances differ by a fraction
    // Tags between the two split nothing; a size change does (no kerning across sizes).
    EXPECT_NEAR(PreferredWidth("A<color=red>V</color>", s), kerned, 0.01f);
    EXPECT_NEAR(PreferredWidth("A<size=40>V</size>", s), kerned, 0.01f);
    EXPECT_NEAR(PreferredWidth("A<size=41>V</size>", s), FreeTypeAdvance(U'A', 40) + FreeTypeAdvance(U'V', 41), 0.01f);
    // The glyphs sit at the kerned pen positions.
    const TextLayoutResult l = Layout("AV", s);
    ASSERT_EQ(l.glyphs.size(), 2u);
    EXPECT_NEAR(l.glyphs[1].x, kerned - FreeTypeAdvance(U'V', 40), 0.01f);
}

TEST(TextLayout, WrapsCjkBetweenCharactersButNotBeforeClosingPunctuation) {
    TextSettings s;
    s.fontSize = 20;
    s.horizontalOverflow = HorizontalWrap::Overflow;
    s.width = std::max(PreferredWidth("中文中", s), PreferredWidth("文中。", s)) + 1;
    ASSERT_GT(PreferredWidth("中文中文", s), s.width);
    s.horizontalOverflow = HorizontalWrap::Wrap;
    auto r = Layout("中文中文中。", s);
    ASSERT_EQ(r.lines.size(), 2u);
    // "。" may not start a line: the last ideograph goes down with it.
    EXPECT_EQ(r.lines[0].glyphCount, 3);
    EXPECT_EQ(r.lines[1].glyphCount, 3);
    // Latin words break at spaces.
    s.width = std::max(PreferredWidth("hello", s), PreferredWidth("world", s)) + 2;
    r = Layout("hello world", s);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1].glyphCount, 5);
    EXPECT_EQ(r.glyphs[5].ch, U'w');
    EXPECT_FLOAT_EQ(r.glyphs[5].x, 0);
    // Height grows with the lines; truncation keeps what fits.
    EXPECT_GT(PreferredHeight("hello world", s), PreferredHeight("hello", s));
    s.height = Font::Default()->LineHeight(20) + 1;
    r = Layout("hello world", s);
    EXPECT_EQ(r.lines.size(), 1u);
    EXPECT_TRUE(r.truncated);
}

TEST(TextLayout, LabelMeshHasFourVerticesPerVisibleCharacterInOrder) {
    testing_support::PlayerHarness h;
    auto go = GameObject::Create("Label", true);
    auto* rt = dynamic_cast<RectTransform*>(go->transform());
    rt->SetSizeDelta({600, 100});
    auto* t = go->AddComponent<engine::Text>();
    t->SetText("a b<color=red>中</color>");
    const VertexHelper& vh = t->GetMesh();
    ASSERT_EQ(vh.currentVertCount(), 12);  // the space draws nothing
    EXPECT_LT(vh.PopulateUIVertex(0).position.x, vh.PopulateUIVertex(4).position.x);
    EXPECT_LT(vh.PopulateUIVertex(4).position.x, vh.PopulateUIVertex(8).position.x);
    EXPECT_EQ(vh.PopulateUIVertex(8).color, glm::vec4(1, 0, 0, 1) * t->tint);
    // A glyph cache: measuring again loads nothing new.
    const size_t cached = Font::Default()->cachedGlyphs();
    t->preferredWidth();
    EXPECT_EQ(Font::Default()->cachedGlyphs(), cached);
}

TEST(TextLayout, MissingFontAndNegativeSizeFallBackSafely) {
    testing_support::PlayerHarness h;
    auto go = GameObject::Create("Label", true);
    auto* t = go->AddComponent<engine::Text>();
    t->fontName = "NoSuchFont";
    t->SetFontSize(-5);
    t->SetText("好");
    EXPECT_EQ(t->fontSize, 0);
    EXPECT_GT(t->preferredWidth(), 0);  // the default font at the smallest size
    EXPECT_EQ(t->font(), Font::Default());
    std::string err;
    EXPECT_FALSE(Font::Load("/nonexistent.ttf", &err));
    EXPECT_FALSE(err.empty());
}

}  // namespace

namespace {

struct FpsLabel : engine::GUIBehaviour {
    int size = 30;
    void OnGUI() override {
        engine::GUIStyle style;
        style.fontSize = size;
        engine::GUI::Label({10, 10, 300, 50}, "帧率 60", style);
    }
};

TEST(ImmediateGui, OnGuiPhaseLaysOutLabelsWithTheStyleFontSize) {
    testing_support::PlayerHarness h;
    auto go = engine::GameObject::Create("Fps");
    auto* label = go->AddComponent<FpsLabel>();
    h.Frame();
    ASSERT_EQ(engine::GUI::labels().size(), 1u);
    const auto& l = engine::GUI::labels()[0];
    EXPECT_EQ(l.layout.fontSize, 30);
    EXPECT_EQ(l.layout.glyphs.size(), 4u);
    const float w30 = l.layout.width;
    label->size = 15;
    h.Frame();
    ASSERT_EQ(engine::GUI::labels().size(), 1u);  // cleared every frame
    EXPECT_LT(engine::GUI::labels()[0].layout.width, w30);
    label->SetEnabled(false);
    h.Frame();
    EXPECT_TRUE(engine::GUI::labels().empty());
}

}  // namespace

namespace {

TEST(TextLayout, FontsAndSpritesComeFromTheGameResources) {
    testing_support::PlayerHarness h;
    std::ifstream in(Font::kDefaultPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    h.Write("resources/Fonts/GameFont.ttc", bytes);
    engine::Resources::ConfigureForGame(h.gameDir());
    auto go = GameObject::Create("Label", true);
    auto* t = go->AddComponent<engine::Text>();
    t->fontName = "GameFont";
    t->SetText("好");
    ASSERT_TRUE(t->font());
    EXPECT_NE(t->font(), Font::Default());
    EXPECT_EQ(t->font()->name(), "GameFont");
    EXPECT_FALSE(Font::IsRegistered("../etc/passwd"));
}

}  // namespace

namespace {

TEST(TextLayout, FontAssetKindDecodesFontFilesOfBundles) {
    testing_support::PlayerHarness h;
    engine::RegisterFontAssetKind();  // what the ui module's RegisterAssetKinds does
    const engine::AssetKindInfo& kind = engine::AssetKinds::ForFileName("Assets/Fonts/Title.ttf");
    ASSERT_EQ(kind.id, engine::FontAsset::kKind);
    EXPECT_EQ(kind.name, "Font");
    std::ifstream in(Font::kDefaultPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    engine::AssetDecodeContext ctx{"Title", bytes, nullptr};
    auto asset = std::dynamic_pointer_cast<engine::FontAsset>(kind.decode(ctx, error));
    ASSERT_TRUE(asset) << error;
    asset->Use();
    EXPECT_EQ(Font::FindByName("Title"), asset->font());
    EXPECT_GT(asset->font()->Glyph(U'字', 20).advance, 0);
    engine::AssetDecodeContext bad{"Broken", "not a font", nullptr};
    EXPECT_FALSE(kind.decode(bad, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
