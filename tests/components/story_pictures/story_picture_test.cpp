#include <gtest/gtest.h>

#include "components/story/story_components.h"
#include "components/story/story_module.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/scene/resources.h"
#include "engine/ui/graphic.h"
#include "harness/player_harness.h"
#include "picture/picture_test.h"

namespace {

// A 128 x 32 screen with one white label of four characters filling it.
const char* kPanel = R"({"name":"Panel","rectTransform":{"sizeDelta":[0,0]},"components":[{"type":"Canvas"}],
 "children":[{"name":"Story","rectTransform":{"anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
   "components":[{"type":"Text","fields":{"fontSize":28,"alignment":4,"color":[1,1,1,1]}},{"type":"CommonStoryText"}]}]})";

TEST(StoryPicture, HalfRevealed) {
    components::StoryModule module;
    module.RegisterTypes();
    testing_support::PlayerHarness h;
    ECS_REQUIRE_HEADLESS_SCREEN(128, 32);
    h.Write("resources/Prefabs/Story.json", kPanel);
    auto panel = engine::Object::Instantiate(engine::Resources::LoadTemplate("Prefabs/Story").get());
    auto* story = panel->transform()->Find("Story")->gameObject()->GetComponent<components::CommonStoryText>();
    ASSERT_TRUE(story);
    engine::Canvas::ForceUpdateCanvases();
    story->playAni("你好世界", 0, 0);
    // One reveal every 0.02 s and a tenth of opacity every frame: after 12 frames the first two
    // characters are opaque, the third and fourth still fading.
    for (int i = 0; i < 12; ++i) h.Frame();
    EXPECT_EQ(story->state, 2);
    EXPECT_LT(story->alphaIndex, 4);
    EXPECT_TRUE(testing_support::MatchesPicture(testing_support::ReadScreen(),
                                                "tests/components/story_pictures/pictures/story_half.png"));
    testing_support::ReleaseHeadlessScreen();
}

}  // namespace
