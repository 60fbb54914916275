/*
 * Checks the sprite animation, switch, sequence and frame texture components against one template
 * that holds an object for each case. Every test picture has its own width, so a test can tell
 * which sprite or texture is showing from a width alone. SetUp writes the pictures before it loads
 * the template that refers to them, then shows an instance. Tests then step frames or real time,
 * drive the components from C++ or Lua, and compare the widths seen. Timings assume 60 frames a
 * second, so an interval of 0.1 s is about six frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/component_fixture.h"
#include "components/sprite_anim/sprite_anim_module.h"
#include "components/sprite_anim/sprite_components.h"
#include "engine/assets/material.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/render/capture.h"
#include "engine/render/renderer.h"
#include "engine/scene/resources.h"
#include "engine/ui/graphic.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"

namespace {

using namespace components;
using engine::GameObject;

// A w x h PNG of one colour.
std::string Png(int w, int h, uint8_t shade) {
    engine::RgbaImage img;
    img.width = w;
    img.height = h;
    // The shade fills all four channels, alpha included. That does no harm here because the tests
    // read widths, not colours.
    img.pixels.assign(size_t(w * h * 4), shade);
    return img.EncodePng();
}

// Some omissions matter: Ghost has no default action, so a test must start it, and only the first
// of Sea's three textures has a mask. Sea has its renderer on a child while Waves has it on the
// same object, which covers both places.
const char* kTemplate = R"({"name":"Flip","children":[
 {"name":"Hero","rectTransform":{"sizeDelta":[10,10]},"components":[{"type":"Image"},{"type":"SpriteAnimation","fields":{
   "interval":0.1,"defaultAction":"run","actions":[
    {"name":"run","list":["Sprites/a","Sprites/b","Sprites/c"]},
    {"name":"jump","list":["Sprites/d","Sprites/e"]},
    {"name":"idle","list":["Sprites/d"]},
    {"name":"empty","list":[]}]}}]},
 {"name":"Ghost","components":[{"type":"SpriteRenderer"},{"type":"SpriteAnimation","fields":{
   "interval":0.001,"actions":[{"name":"fade","list":["Sprites/a","Sprites/b","Sprites/c"]}]}}]},
 {"name":"Switch","components":[{"type":"Image"},{"type":"SpriteSwitch","fields":{"sprites":["Sprites/a","Sprites/b"]}},
   {"type":"ButtonSpriteSwitch","fields":{"normalSprite":"Sprites/c","disableSprite":"Sprites/d","status":false}}]},
 {"name":"Seq","components":[{"type":"Image"},{"type":"SpriteSequence","fields":{"speed":0.05,"sprites":["Sprites/a","Sprites/b","Sprites/c"]}}]},
 {"name":"Holder","components":[{"type":"SpriteHolders","fields":{"sprites":[
   {"atlastName":"icons","sprites":["Sprites/a","Sprites/b"]},{"atlastName":"icons","sprites":["Sprites/c"]}]}}]},
 {"name":"Sea","components":[{"type":"PlayFrameAnim","fields":{"mIsPlaying":true,"mIsLoop":false,"mSeconds":0.25,
   "mMainTexList":["Sprites/a","Sprites/b","Sprites/c"],"mSubTTexList":["Sprites/d"]}}],
  "children":[{"name":"Mesh","components":[{"type":"MeshFilter"},{"type":"MeshRenderer"}]}]},
 {"name":"Waves","components":[{"type":"PlayFrameAnim","fields":{"mIsPlaying":true,"mSeconds":0.25,
   "mMainTexList":["Sprites/a","Sprites/b"]}},{"type":"MeshRenderer"}]}
]})";

class SpriteAnimTest : public componenttest::ComponentTest<SpriteAnimModule> {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        // Sprite a is 1 px wide, b 2 px, ...: the shown sprite is told by its width.
        const char* names[] = {"a", "b", "c", "d", "e"};
        for (int i = 0; i < 5; ++i) h.Write(std::string("resources/Sprites/") + names[i] + ".png", Png(i + 1, 3, 40));
        auto tpl = WriteTemplate("Flip", kTemplate);
        ASSERT_TRUE(tpl);
        // The meshes' shared material, which the flip-book must leave alone.
        shared = std::make_shared<engine::Material>("Shared");
        // The material is set on the template before Show, so the instances start out with the
        // shared one.
        tpl->transform()->Find("Sea/Mesh")->gameObject()->GetComponent<engine::MeshRenderer>()->SetSharedMaterial(shared);
        tpl->transform()->Find("Waves")->gameObject()->GetComponent<engine::MeshRenderer>()->SetSharedMaterial(shared);
        Show(tpl.get());
        hero = Find<SpriteAnimation>("Hero");
        ASSERT_TRUE(hero);
    }
    // The width of the image's sprite (0 for none).
    int Shown(const char* path) {
        auto& s = Find<engine::Image>(path)->sprite();
        return s ? int(s->rect().width) : 0;
    }
    // The first `count` distinct sprites shown over n frames, by width.
    std::vector<int> Watch(const char* path, int frames, size_t count = 100) {
        // The list starts with what is on screen at the call, before any frame runs, and grows
        // only when the width changes. A held sprite therefore counts once, and one sprite
        // repeated by a loop leaves no trace.
        std::vector<int> seen{Shown(path)};
        for (int i = 0; i < frames; ++i) {
            h.Frame();
            if (Shown(path) != seen.back()) seen.push_back(Shown(path));
        }
        if (seen.size() > count) seen.resize(count);
        return seen;
    }

    std::shared_ptr<engine::Material> shared;
    SpriteAnimation* hero = nullptr;
};

TEST_F(SpriteAnimTest, DefaultActionLoopsAndResizesToTheSprite) {
    EXPECT_EQ(hero->lastAction(), "run");
    // The leading 0 is the image before its first frame, when it has no sprite yet. Fifty frames
    // are over 0.8 s, enough for seven sprites at 0.1 s each.
    EXPECT_EQ(Watch("Hero", 50, 8), (std::vector<int>{0, 1, 2, 3, 1, 2, 3, 1}));
    const int shown = Shown("Hero");
    EXPECT_EQ(Find<engine::Image>("Hero")->rectTransform()->sizeDelta(), glm::vec2(shown, 3));  // native size
    hero->SetIsNativeSize(false);
    // Seven frames are just longer than one interval, so the sprite must change while the size
    // stays that of the earlier one.
    h.Frames(7);
    EXPECT_NE(Shown("Hero"), shown);
    EXPECT_EQ(Find<engine::Image>("Hero")->rectTransform()->sizeDelta(), glm::vec2(shown, 3));
}

TEST_F(SpriteAnimTest, ReplayKeepsPositionOtherActionRestartsUnknownKeepsFrames) {
    h.Frames(13);  // a, b shown; c next
    // The index names the sprite to be shown next, not the one on screen: with b showing it is
    // already 2.
    EXPECT_EQ(hero->spriteIndex(), 2);
    hero->PlayAction("run", true);
    EXPECT_EQ(hero->spriteIndex(), 2);
    hero->PlayAction("nothing", true);  // no such action: the frames stay, the name is kept
    EXPECT_EQ(hero->lastAction(), "nothing");
    EXPECT_EQ(hero->spriteIndex(), 0);
    EXPECT_EQ(hero->listCurrent()->size(), 3u);
    hero->PlayAction("jump", true);
    // The first entry is whatever the previous action left on screen. Fourteen frames then give
    // time for both jump sprites but not for the loop back to the first.
    EXPECT_EQ(Watch("Hero", 14), (std::vector<int>{Shown("Hero"), 4, 5}));
}

TEST_F(SpriteAnimTest, OnceHoldsTheLastFrameForItsDurationThenIdle) {
    // The three sprites need only about 0.3 s. The last one is held until the two seconds are
    // over, and then idle, whose single sprite is 4 px wide, takes over.
    hero->PlayActionWithDuration("run", false, 2.0f);
    const double begin = engine::Time::realtimeSinceStartupAsDouble();
    h.FramesFor(1.5);
    EXPECT_EQ(Shown("Hero"), 3);  // held
    // The index has run past the last of the three sprites, so while the hold lasts it is not a
    // valid position in the list.
    EXPECT_EQ(hero->spriteIndex(), 3);
    h.FramesUntil([&] { return Shown("Hero") == 4; });
    EXPECT_GE(engine::Time::realtimeSinceStartupAsDouble() - begin, 2.0);
    EXPECT_LE(engine::Time::realtimeSinceStartupAsDouble() - begin, 2.2);
    h.Frames(30);
    EXPECT_EQ(Shown("Hero"), 4);  // idle repeats itself
    EXPECT_TRUE(hero->gameObject()->activeSelf());
}

TEST_F(SpriteAnimTest, OnceWithoutIdleHidesTheObject) {
    // The Lua code builds a new table without idle and assigns it back as a whole, leaving three
    // of the four actions.
    ASSERT_EQ(Run("h = GameObject.Find('Hero'):GetComponent('SpriteAnimation') "
                  "local keep = {} for _, a in ipairs(h.actions) do if a.name ~= 'idle' then keep[#keep + 1] = a end end "
                  "h.actions = keep h:PlayAction('jump', false)"),
              "");
    EXPECT_EQ(hero->actions.size(), 3u);
    // Jump takes about 0.2 s, so half a second is well past its end. With no idle to turn to, the
    // object is deactivated.
    h.Frames(30);
    EXPECT_FALSE(hero->gameObject()->activeSelf());
    EXPECT_FALSE(hero->playing());
}

TEST_F(SpriteAnimTest, OneFramePerEngineFrameOnASpriteRenderer) {
    auto* ghost = Find<SpriteAnimation>("Ghost");
    auto* r = Find<engine::SpriteRenderer>("Ghost");
    ghost->PlayAction("fade", true);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        h.Frame();
        seen.push_back(r->sprite ? int(r->sprite->rect().width) : 0);
    }
    // The interval of 0.001 s is far below the length of a frame, about 0.017 s. The animation
    // still moves one sprite per frame and does not skip ahead to catch up.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1}));
}

TEST_F(SpriteAnimTest, EmptyActionShowsNothingAndExchangeSwapsLists) {
    hero->PlayAction("empty", true);
    h.Frames(30);  // no read past the end
    EXPECT_TRUE(hero->playing());
    ASSERT_EQ(Run("h = GameObject.Find('Hero'):GetComponent('SpriteAnimation') h:ActionExchange('run', 'jump') "
                  "h:ActionExchange('run', 'missing')"),
              "");
    // The lists traded places, 3 and 2 becoming 2 and 3, while the names stayed. The second call
    // names a missing action and must change nothing, so run now plays d and e.
    EXPECT_EQ(hero->actions[0]->list.size(), 2u);
    EXPECT_EQ(hero->actions[1]->list.size(), 3u);
    EXPECT_EQ(hero->spriteIndex(), 0);
    hero->PlayAction("run", true);
    EXPECT_EQ(Watch("Hero", 14), (std::vector<int>{Shown("Hero"), 4, 5}));
}

TEST_F(SpriteAnimTest, ActionListsCrossIntoLuaAsTables) {
    ASSERT_EQ(Run("h = GameObject.Find('Hero'):GetComponent('SpriteAnimation') "
                  "local acts = h.actions "
                  "assert(#acts == 4 and acts[1].name == 'run' and #acts[1].list == 3) "
                  "acts[2].name = 'leap' "  // items are shared with the component
                  "local l = acts[1].list l[4] = l[1] "  // lists are copies
                  "local a = ItemAction.ItemAction() a.name = 'spin' a.list = {l[3], l[2], 'junk'} "
                  "acts[#acts + 1] = a h.actions = acts h.interval = 0.2"),
              "");
    ASSERT_EQ(hero->actions.size(), 5u);
    EXPECT_EQ(hero->actions[1]->name, "leap");
    // Lua wrote a fourth entry into its own copy of this list and never assigned it back, so the
    // component still has three.
    EXPECT_EQ(hero->actions[0]->list.size(), 3u);
    EXPECT_EQ(hero->actions[4]->list.size(), 2u);  // only sprites are taken
    EXPECT_FLOAT_EQ(hero->interval, 0.2f);
    // Two holders share the name icons, with two sprites and one. The answer of 2 shows that the
    // first match is returned and the lists are not joined.
    EXPECT_EQ(Eval("#GameObject.Find('Holder'):GetComponent('SpriteHolders'):GetSprites('icons')"), "2");
    EXPECT_EQ(Eval("#GameObject.Find('Holder'):GetComponent('SpriteHolders'):GetSprites('none')"), "0");
    EXPECT_EQ(Eval("GameObject.Find('Holder'):GetComponent('SpriteHolders').sprites[2].atlastName"), "icons");
}

TEST_F(SpriteAnimTest, SwitchesAndSequence) {
    EXPECT_EQ(Shown("Switch"), 4);  // the button switch applied its status at creation
    ASSERT_EQ(Run("s = GameObject.Find('Switch'):GetComponent('SpriteSwitch') b = GameObject.Find('Switch'):GetComponent('ButtonSpriteSwitch')"), "");
    // The cases run in order on one image, and each builds on the one before. Statuses -1 and 2
    // lie outside the two-sprite list, so the width stays 2 from the first call.
    struct Case {
        const char* code;
        int shown;
    } cases[] = {{"s:SetStatus(1)", 2}, {"s:SetStatus(-1)", 2}, {"s:SetStatus(2)", 2}, {"s:SetStatus(0)", 1},
                 {"b:SetStatus(true)", 3}, {"b:SetStatus(false)", 4}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run(c.code), "") << c.code;
        EXPECT_EQ(Shown("Switch"), c.shown) << c.code;
    }
    EXPECT_EQ(Find<SpriteSwitch>("Switch")->status, 0);
    // The sequence starts at its second sprite and wraps.
    EXPECT_EQ(Watch("Seq", 20, 5), (std::vector<int>{0, 2, 3, 1, 2}));
}

TEST_F(SpriteAnimTest, FrameAnimStepsOnRealTimeIntoItsOwnMaterial) {
    auto* once = Find<PlayFrameAnim>("Sea");
    auto* mesh = Find<engine::MeshRenderer>("Sea/Mesh");
    // Reads the texture through the renderer's own material and gives 0 when the property has
    // none, so "no mask" can be compared like any width.
    auto width = [&](engine::MeshRenderer* r, const char* prop) {
        auto t = r->material()->GetTexture(prop);
        return t ? int(std::static_pointer_cast<engine::Texture2D>(t)->width()) : 0;
    };
    // The first step came at once: texture 1, no mask (only index 0 has one).
    EXPECT_EQ(width(mesh, "_MainTex"), 2);
    EXPECT_EQ(width(mesh, "_MaskTex"), 0);
    engine::Time::SetTimeScale(0);  // real time still runs
    h.FramesFor(0.26);
    EXPECT_EQ(width(mesh, "_MainTex"), 3);
    // Two seconds are eight more intervals, enough to run far past the end of the list if the
    // index were not held at 2.
    h.FramesFor(2);
    EXPECT_TRUE(once->finished());
    EXPECT_EQ(once->frameIndex(), 2);  // clamped at the last texture
    EXPECT_EQ(width(mesh, "_MainTex"), 3);
    // The looping one wraps to 0, where the mask is.
    auto* waves = Find<engine::MeshRenderer>("Waves");
    // With two textures, each step of 0.25 s swaps one for the other, so two readings one step
    // apart must differ. Which comes first does not matter.
    h.FramesFor(0.25);
    int a = width(waves, "_MainTex");
    h.FramesFor(0.25);
    EXPECT_NE(width(waves, "_MainTex"), a);
    EXPECT_FALSE(shared->GetTexture("_MainTex"));  // the shared material is untouched
    // The time scale is global, so leaving it at 0 would stop scaled time for the tests that
    // follow.
    engine::Time::SetTimeScale(1);
}

}  // namespace
