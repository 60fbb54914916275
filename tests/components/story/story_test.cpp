#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/component_fixture.h"
#include "components/story/story_components.h"
#include "components/story/story_module.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/scene/resources.h"
#include "engine/ui/graphic.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"

namespace {

using namespace components;
using engine::GameObject;

// Stands in for the renderer: asks every label for its mesh after the frame's updates.
class MeshReader : public engine::Behaviour {
public:
    void LateUpdate() override {
        for (auto* t : gameObject()->GetComponentsInChildren<engine::Text>()) t->GetMesh();
    }
};

const char* kPanel = R"({"name":"Panel","rectTransform":{"sizeDelta":[0,0]},"components":[{"type":"Canvas"},{"type":"MeshReader"}],
 "children":[
  {"name":"Line","rectTransform":{"sizeDelta":[800,100]},
   "components":[{"type":"Text","fields":{"text":"start","fontSize":30}},{"type":"TextTypewriter","fields":{"charPerSecond":0.1}}]},
  {"name":"Story","rectTransform":{"sizeDelta":[800,300]},
   "components":[{"type":"Text","fields":{"fontSize":30}},{"type":"CommonStoryText","fields":{"m_timeover":0.02}}]}
 ]})";

class StoryTest : public componenttest::ComponentTest<StoryModule> {
protected:
    void SetUp() override {
        engine::TypeRegistry::Register<MeshReader>("MeshReader");
        ComponentTest::SetUp();
        auto tpl = WriteTemplate("Story", kPanel);
        ASSERT_TRUE(tpl);
        Show(tpl.get());
        line = Find<engine::Text>("Line");
        typer = Find<TextTypewriter>("Line");
        story = Find<CommonStoryText>("Story");
        label = Find<engine::Text>("Story");
        ASSERT_EQ(Run("t = GameObject.Find('Line'):GetComponent('TextTypewriter') "
                      "s = GameObject.Find('Story'):GetComponent('CommonStoryText') done = {}"),
                  "");
    }
    std::vector<float> Alphas() {
        std::vector<float> out;
        const auto& v = label->GetMesh().vertices();
        for (size_t i = 0; i + 3 < v.size(); i += 4) out.push_back(v[i].color.a);
        return out;
    }

    engine::Text* line = nullptr;
    engine::Text* label = nullptr;
    TextTypewriter* typer = nullptr;
    CommonStoryText* story = nullptr;
};

TEST_F(StoryTest, TypewriterTypesThenCallsBackAfterTheWait) {
    EXPECT_EQ(line->text, "");  // cleared at creation
    ASSERT_EQ(Run("t:PlayWithCallback('0123456789', function() done[#done + 1] = 'a' end, '0.5')"), "");
    int frames = 0;
    while (typer->running && frames < 200) {
        h.Frame();
        ++frames;
        EXPECT_LE(line->text.size(), 10u);
    }
    EXPECT_EQ(line->text, "0123456789");
    EXPECT_NEAR(frames / 60.0, 1.0, 0.2);  // about one second
    h.Frames(28);
    EXPECT_EQ(Eval("#done"), "0");
    h.Frames(4);
    EXPECT_EQ(Eval("#done .. done[1]"), "1a");
    h.Frames(60);
    EXPECT_EQ(Eval("#done"), "1");
}

TEST_F(StoryTest, TypewriterNewPlayCancelsTheStaleCallback) {
    ASSERT_EQ(Run("t.charPerSecond = 0 t:PlayWithCallback('ab', function() done[#done + 1] = 'first' end, 0.5)"), "");
    h.Frames(3);
    EXPECT_TRUE(typer->callbackPending());
    ASSERT_EQ(Run("t:PlayWithCallback('cd', function() done[#done + 1] = 'second' end, 0.5)"), "");
    h.Frames(60);
    EXPECT_EQ(Eval("table.concat(done, ',')"), "second");
    // Empty text: finishes at once and calls back after the wait.
    ASSERT_EQ(Run("t:PlayWithCallback('', function() done[#done + 1] = 'empty' end, 0)"), "");
    h.Frames(3);
    EXPECT_EQ(Eval("done[#done]"), "empty");
    EXPECT_EQ(line->text, "");
    // A wait that is no number is refused and changes nothing.
    EXPECT_TRUE(FailsWith("t:PlayWithCallback('x', function() end, 'soon')", "TextTypewriter.Play: wordstime"));
    EXPECT_FALSE(typer->running);
    // A reference whose slot holds no function is not called; one pending at destruction never fires.
    ASSERT_EQ(Run("ref = 7777 t:Play('z', ref, '0')"), "");
    h.Frames(3);
    ASSERT_EQ(Run("t:PlayWithCallback('zz', function() done[#done + 1] = 'late' end, 0.2)"), "");
    h.Frames(4);
    engine::Object::Destroy(Object("Line"));
    h.Frames(30);
    EXPECT_EQ(Eval("done[#done]"), "empty");
}

TEST_F(StoryTest, TypewriterNeverCutsASurrogatePair) {
    ASSERT_EQ(Run("t.charPerSecond = 0 t:PlayWithCallback('a\xF0\x9F\x98\x80" "b', nil, '0')"), "");
    std::vector<std::string> shown;
    for (int i = 0; i < 6; ++i) {
        h.Frame();
        if (shown.empty() || shown.back() != line->text) shown.push_back(line->text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80" "b"}));
}

TEST_F(StoryTest, StoryTextFadesInAndCallsBackWhenTheLastIsOpaque) {
    ASSERT_EQ(Run("s:PlayWithCallback('你好世界', function() done[#done + 1] = 'story' end)"), "");
    h.Frame();
    EXPECT_EQ(story->state, 2);
    std::vector<float> a = Alphas();
    ASSERT_EQ(a.size(), 4u);
    for (float x : a) EXPECT_EQ(x, 0.0f);
    // A second play during the animation is ignored.
    ASSERT_EQ(Run("s:PlayWithCallback('ignored', function() done[#done + 1] = 'no' end)"), "");
    EXPECT_EQ(label->text, "你好世界");
    // Half way: the first characters are opaque or fading, the last still hidden.
    h.Frames(8);
    a = Alphas();
    EXPECT_GT(a[0], 0.3f);
    EXPECT_LT(a[3], a[0]);
    // The last reveal is not the end: the last character's full opacity is.
    int frames = 0;
    while (story->alphaIndex < 4 && frames < 200) h.Frame(), ++frames;
    EXPECT_EQ(story->textIndex, 4);
    EXPECT_EQ(Eval("#done"), "0");
    h.Frames(2);
    EXPECT_EQ(Eval("table.concat(done, ',')"), "story");
    EXPECT_EQ(story->state, 0);
    for (float x : Alphas()) EXPECT_EQ(x, 1.0f);
}

TEST_F(StoryTest, StoryShowTextStopAndGrowingCharacterCount) {
    // showText before the first animation frame does nothing.
    ASSERT_EQ(Run("s:showText()"), "");
    ASSERT_EQ(Run("s:PlayWithCallback('abc', function() done[#done + 1] = 'shown' end)"), "");
    h.Frame();
    h.Frame();
    ASSERT_EQ(story->arrVertex.size(), 3u);
    // The label grows (a language change) while the animation runs: no read past the array.
    label->SetText("abcdefghij");
    h.Frames(3);
    EXPECT_EQ(story->m_charLen, 10);
    EXPECT_GE(story->arrVertex.size(), 10u);
    ASSERT_EQ(Run("s:showText()"), "");
    h.Frames(2);
    EXPECT_EQ(Eval("done[1]"), "shown");
    for (float x : Alphas()) EXPECT_EQ(x, 1.0f);
    // stopAni: the mesh is left alone from the next rebuild on, and a new play is accepted.
    ASSERT_EQ(Run("s:PlayWithCallback('xyz', function() done[#done + 1] = 'stopped' end)"), "");
    h.Frames(2);
    ASSERT_EQ(Run("s:stopAni()"), "");
    label->SetVerticesDirty();
    for (float x : Alphas()) EXPECT_GT(x, 0.0f);
    ASSERT_EQ(Run("s:PlayWithCallback('again', function() done[#done + 1] = 'again' end)"), "");
    EXPECT_EQ(story->state, 1);
    // Destroyed mid-animation: no callback.
    h.Frames(3);
    engine::Object::Destroy(Object("Story"));
    h.Frames(60);
    EXPECT_EQ(Eval("table.concat(done, ',')"), "shown");
}

}  // namespace
