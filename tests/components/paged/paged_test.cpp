/*
 * Tests the paging components by loading a generated UI panel, feeding touches or script calls
 * into it and letting frames run until the view settles. A drag goes through the event system to a
 * scroll view, the paging component picks a target page when it ends, and later frames snap the
 * scroll position there. While that snap runs isDragEnd stays true, so the tests wait for it to
 * turn false before reading the position. Make builds the panel, refreshes the cached pointers and
 * registers Lua callbacks, so it comes first in a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "component/component_fixture.h"
#include "components/paged/paged_components.h"
#include "components/paged/paged_module.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/events/event_system.h"
#include "engine/scene/resources.h"
#include "engine/ui/controls.h"
#include "harness/player_harness.h"
#include "lua/bindings/engine_bindings.h"
#include "lua/bindings/ui_names.h"

namespace {

using namespace components;
using engine::GameObject;
using engine::RectTransform;
using engine::ScrollRect;
using engine::TouchPhase;

// A 400x400 horizontal view at the screen's centre; content 4000 wide holding `items` 400-wide items
// (the last `inactive` of them inactive). Inside page 1, a vertical list handing its drags outwards.
std::string Panel(int items, int inactive, float contentWidth = 4000) {
    // With zero items the loop adds nothing and the content gets an empty child list. With 10
    // items of which 2 are inactive, i >= 8 switches off I8 and I9.
    std::string children;
    for (int i = 0; i < items; ++i) {
        if (i) children += ",";
        children += R"({"name":"I)" + std::to_string(i) + R"(","active":)" + (i >= items - inactive ? "false" : "true") +
                    R"(,"rectTransform":{"anchorMin":[0,0],"anchorMax":[0,1],"sizeDelta":[400,0]}})";
    }
    // Pages spans 200 units each way from the centre, while Inner is centred 500 below and Row 500
    // above, so a touch meant for one cannot land on another. Inner is a sibling of Pages, so its
    // drags get there through the transfer's target and not up the hierarchy.
    return R"({"name":"Panel","rectTransform":{"sizeDelta":[0,0]},"components":[{"type":"Canvas"},{"type":"GraphicRaycaster"}],
 "children":[
  {"name":"Pages","rectTransform":{"sizeDelta":[400,400]},
   "components":[{"type":"Image"},{"type":"ScrollRect","fields":{"content":{"$ref":"Panel/Pages/Viewport/Content"},
      "vertical":false,"movementType":2,"inertia":false}},{"type":"PageScrollView","fields":{"pageCount":4}}],
   "children":[{"name":"Viewport","rectTransform":{"anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
     "children":[{"name":"Content","rectTransform":{"anchorMin":[0,0],"anchorMax":[0,1],"pivot":[0,0.5],"sizeDelta":[)" +
           std::to_string(contentWidth) + R"(,0]},"children":[)" + children + R"(]}]}]},
  {"name":"Inner","rectTransform":{"anchoredPosition":[0,-500],"sizeDelta":[300,300]},
   "components":[{"type":"Image"},{"type":"ScrollRect","fields":{"content":{"$ref":"Panel/Inner/Content"},"horizontal":false}},
     {"type":"ScrollRectTransfer","fields":{"target":{"$ref":"Panel/Pages"}}}],
   "children":[{"name":"Content","rectTransform":{"anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],"sizeDelta":[0,900]}}]},
  {"name":"Row","rectTransform":{"anchoredPosition":[0,500],"sizeDelta":[600,100]},"components":[{"type":"SimpleCenterLayout"}],
   "children":[{"name":"A","rectTransform":{"sizeDelta":[100,40],"anchoredPosition":[7,9]}},
     {"name":"B","rectTransform":{"sizeDelta":[100,40]}},{"name":"C","rectTransform":{"sizeDelta":[100,40]}}]}
 ]})";
}

// The view and scroll pointers belong to the current panel and are replaced by each Make; one
// saved from an earlier panel no longer points at a live component.
class PagedTest : public componenttest::ComponentTest<PagedModule> {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        // The panel template brings a canvas and raycaster but no event system, and the simulated
        // touches need one.
        auto es = GameObject::Create("EventSystem");
        es->AddComponent<engine::EventSystem>();
    }
    void Make(int items, int inactive = 0, float contentWidth = 4000) {
        // The old panel goes at once, so the lookups by the name Pages below find the new one.
        if (root) engine::Object::DestroyImmediate(root.get());
        // Templates are cached by name: one name per layout.
        const std::string name = "Paged" + std::to_string(++made);
        auto tpl = WriteTemplate(name, Panel(items, inactive, contentWidth));
        ASSERT_TRUE(tpl);
        Show(tpl.get());
        view = Find<PageScrollView>("Pages");
        scroll = Find<ScrollRect>("Pages");
        // Clears the Lua globals and registers both callbacks: pages receives the reported page
        // count, and index collects the reported pages in order.
        ASSERT_EQ(Run("v = GameObject.Find('Pages'):GetComponent('PageScrollView') pages, index = nil, {} "
                      "v:InitCallback_Btn(function(n) pages = n end) "
                      "v:InitCallback_Index(function(i) index[#index + 1] = i end)"),
                  "");
    }
    // Sends one frame of touch down, one per move step and one of touch up. With steps 0 the loop
    // is skipped, so the finger lifts where it went down and the division is never reached.
    void Drag(glm::vec2 from, glm::vec2 by, int steps = 10) {
        h.Touch(0, TouchPhase::Began, from);
        h.Frame();
        for (int i = 1; i <= steps; ++i) {
            h.Touch(0, TouchPhase::Moved, from + by * (float(i) / float(steps)));
            h.Frame();
        }
        h.Touch(0, TouchPhase::Ended, from + by);
        h.Frame();
    }
    float Pos() { return scroll->horizontalNormalizedPosition(); }

    int made = 0;
    PageScrollView* view = nullptr;
    ScrollRect* scroll = nullptr;
};

TEST_F(PagedTest, PagePositionsFromActiveItems) {
    // The expected lists begin with an extra 0, so that page numbers can start at 1: entry 1 is
    // the first page. pageCount is the number of items on a page, not the number of pages.
    struct Case {
        int items, inactive, pageCount;
        std::vector<float> positions;
    } cases[] = {
        {10, 0, 4, {0, 0, 0.6111111f, 1}},  // rem 2 <= 2: c = 1/9, the last clamped
        {8, 0, 4, {0, 0, 1}},
        {10, 2, 4, {0, 0, 1}},  // inactive children are not items
        {3, 0, 4, {0, 0}},      // one page: 0, not 0/0
        {0, 0, 4, {0}},
        {5, 0, 0, {0}},  // refused
        {5, 0, -3, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, pageCount " + std::to_string(c.pageCount));
        Make(c.items, c.inactive);
        ASSERT_EQ(Run("v.pageCount = " + std::to_string(c.pageCount) + " v:InintPageView()"), "");
        ASSERT_EQ(view->listPageValue.size(), c.positions.size());
        for (size_t i = 0; i < c.positions.size(); ++i) EXPECT_NEAR(view->listPageValue[i], c.positions[i], 1e-6);
        // Make set pages to nil, so a 0 here shows that the callback ran even when there are no
        // pages or the page size was refused.
        EXPECT_EQ(Eval("pages"), std::to_string(c.positions.size() - 1));
        for (float p : view->listPageValue) EXPECT_TRUE(std::isfinite(p));
        // Out-of-range pages are ignored.
        ASSERT_EQ(Run("v:ChangePageView(7) v:ChangePageView(-1) v:ChangePageViewNotAnimation(9)"), "");
        // The longest list above ends at page 3, so 7, -1 and 9 are out of range in all the cases;
        // none of them may start a snap.
        EXPECT_FALSE(view->isDragEnd);
    }
}

TEST_F(PagedTest, DragsSnapOnePageAtATime) {
    Make(10);
    ASSERT_EQ(Run("v:InintPageView()"), "");
    // A swipe to the left: the next page, reported, then the view snaps there.
    Drag({540, 960}, {-150, 0});
    EXPECT_EQ(view->targetPos, 2);
    // This is the first entry since Make, so InintPageView itself reported no page.
    EXPECT_EQ(Eval("index[1]"), "2");
    // The 300 frames are a limit, not a wait: the call returns as soon as the snap is over.
    EXPECT_TRUE(h.FramesUntil([&] { return !view->isDragEnd; }, 300));
    EXPECT_NEAR(Pos(), 0.6111111f, 1e-3);
    // A long swipe still moves one page.
    Drag({540, 960}, {-380, 0});
    EXPECT_EQ(view->targetPos, 3);
    EXPECT_TRUE(h.FramesUntil([&] { return !view->isDragEnd; }, 300));
    EXPECT_NEAR(Pos(), 1, 1e-3);
    // A drag that ends where it began goes back a page (the sensitivity pushes it back).
    Drag({540, 960}, {-40, 0}, 2);
    Drag({540, 960}, {0, 0}, 0);
    EXPECT_EQ(Eval("index[#index]"), "2");
    // To the page already shown: snapping ends at once.
    ASSERT_EQ(Run("v:ChangePageViewNotAnimation(1)"), "");
    // Without animation the page is reported and the position set inside the call, so both are
    // checked before another frame runs.
    EXPECT_EQ(Eval("index[#index]"), "1");
    EXPECT_NEAR(Pos(), 0, 1e-4);
    ASSERT_EQ(Run("v:ChangePageView(1)"), "");
    h.Frame();
    EXPECT_FALSE(view->isDragEnd);
}

TEST_F(PagedTest, SnappingEndsWhenTheContentCannotScroll) {
    // A 300-wide content in a 400-wide view cannot move, so the snap would never see its target
    // position reached and has to end some other way.
    Make(10, 0, 300);  // narrower than the 400 viewport
    ASSERT_EQ(Run("v:InintPageView() v:ChangePageView(3)"), "");
    EXPECT_TRUE(view->isDragEnd);
    h.Frames(2);
    EXPECT_FALSE(view->isDragEnd);
    // Time scale 0: the snap waits instead of jumping.
    Make(10);
    ASSERT_EQ(Run("v:InintPageView() v:ChangePageView(3)"), "");
    engine::Time::SetTimeScale(0);
    h.Frames(5);
    // Five frames at time scale 0 make no progress, yet the snap stays pending and finishes once
    // time runs again.
    EXPECT_TRUE(view->isDragEnd);
    // The time scale is global, so it is put back before anything waits on it.
    engine::Time::SetTimeScale(1);
    EXPECT_TRUE(h.FramesUntil([&] { return !view->isDragEnd; }, 300));
    EXPECT_NEAR(Pos(), 1, 1e-3);
}

TEST_F(PagedTest, DragHandedToTheOuterViewPagesIt) {
    Make(10);
    ASSERT_EQ(Run("v:InintPageView()"), "");
    // Inner is centred at 960 - 500 = 460. It scrolls only vertically, so this sideways drag is of
    // use only to the outer view.
    Drag({540, 460}, {-150, 0});  // on the inner vertical list
    EXPECT_EQ(view->targetPos, 2);
    EXPECT_TRUE(h.FramesUntil([&] { return !view->isDragEnd; }, 300));
    EXPECT_NEAR(Pos(), 0.6111111f, 1e-3);

    // Loops: aimed at itself, or two aimed at each other, forward nothing back and say so once.
    GameObject* inner = root->transform()->Find("Inner")->gameObject();
    auto* pages = root->transform()->Find("Pages")->gameObject();
    // This closes a ring: Inner hands its drag to Pages, and Pages now hands it back to Inner.
    auto* back = pages->AddComponent<ScrollRectTransfer>();
    back->target = engine::Share(inner);
    std::vector<std::string> warnings;
    int id = engine::Log::AddListener([&](const engine::LogMessage& m) {
        if (m.type == engine::LogType::Warning) warnings.push_back(m.text);
    });
    Drag({540, 460}, {150, 0});
    EXPECT_EQ(view->targetPos, 1);
    auto* self = inner->AddComponent<ScrollRectTransfer>();
    self->target = engine::Share(inner);
    Drag({540, 460}, {150, 0});
    // The listener writes to a local vector, so it is removed before the ASSERT below, which could
    // leave the test early.
    engine::Log::RemoveListener(id);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find("come back to it"), std::string::npos);
    // Three transfers exist by now, the one from the template and the two added here. One warning
    // apiece at most shows that they do not repeat it per frame or per drag.
    EXPECT_LE(warnings.size(), 3u);
}

TEST_F(PagedTest, SetPositionEnablesTheListWhateverHappensDuringTheWait) {
    Make(1);
    // The object is built inactive so that wait is set before the component starts; activating it
    // at the end begins the wait. The caller keeps the returned object, which owns the ScrollRect
    // behind the raw pointer.
    auto make = [&](const char* name) {
        auto go = GameObject::Create(name);
        go->SetActive(false);
        auto* rt = go->AddComponent<RectTransform>();
        (void)rt;
        auto* s = go->AddComponent<ScrollRect>();
        auto* p = go->AddComponent<ScrollRectSetPosition>();
        p->wait = 0.5f;
        go->transform()->SetParent(root->transform());
        go->SetActive(true);
        return std::make_pair(go, s);
    };
    auto [a, sa] = make("A");
    auto [b, sb] = make("B");
    auto [c, sc] = make("C");
    EXPECT_FALSE(sa->enabled());
    h.Frames(10);
    b->SetActive(false);  // deactivated during the wait
    // Deactivation cuts the wait short, and the list is enabled in the same call, with no frame in
    // between.
    EXPECT_TRUE(sb->enabled());
    // Together with the 10 frames above this makes 35, about 0.58 seconds, which is past the 0.5
    // second wait.
    h.Frames(25);
    EXPECT_TRUE(sa->enabled());
    // With the time scale at 0 the wait still ends.
    auto [d, sd] = make("D");
    engine::Time::SetTimeScale(0);
    h.Frames(40);
    EXPECT_TRUE(sd->enabled());
    engine::Time::SetTimeScale(1);
}

TEST_F(PagedTest, CenterLayoutAndPageMove) {
    Make(2);
    auto pos = [&](const char* p) {
        return dynamic_cast<RectTransform*>(root->transform()->Find(p))->anchoredPosition();
    };
    // The row is laid out without a call from the test. Three widths of 100 are centred on 0 with
    // no gap, and A's starting offset of (7, 9) is overwritten on both axes.
    EXPECT_EQ(pos("Row/A"), glm::vec2(-100, 0));
    EXPECT_EQ(pos("Row/B"), glm::vec2(0, 0));
    EXPECT_EQ(pos("Row/C"), glm::vec2(100, 0));
    root->transform()->Find("Row/C")->gameObject()->SetActive(false);
    ASSERT_EQ(Run("GameObject.Find('Row'):GetComponent('SimpleCenterLayout'):CenterLayout()"), "");
    // An inactive child takes no space: two widths of 100 remain, so their centres move to -50 and
    // 50.
    EXPECT_EQ(pos("Row/A"), glm::vec2(-50, 0));
    EXPECT_EQ(pos("Row/B"), glm::vec2(50, 0));
    root->transform()->Find("Row/A")->gameObject()->SetActive(false);
    root->transform()->Find("Row/B")->gameObject()->SetActive(false);
    ASSERT_EQ(Run("GameObject.Find('Row'):GetComponent('SimpleCenterLayout'):CenterLayout()"), "");  // none active

    // PageMove keeps an isDragEnd of its own. InintPageView was not called in this test, so the
    // move to the far end, position 1, does not need the page list.
    auto* move = root->transform()->Find("Pages")->gameObject()->AddComponent<PageMove>();
    move->SetMove(1);
    EXPECT_TRUE(h.FramesUntil([&] { return !move->isDragEnd; }, 300));
    EXPECT_NEAR(Pos(), 1, 1e-3);
}

}  // namespace
