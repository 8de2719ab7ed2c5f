#include "core/layout/view_update_scheduler.h"

#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/scheduled_view_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scheduled_view_tree::TNode;
using scheduled_view_tree::TViews;

// Installs the test views and puts the previous ones back.
struct ViewUpdateSchedulerTest : ::testing::Test {
    ViewUpdateSchedulerTest() : previous(gScheduledViews) { gScheduledViews = &views; }
    ~ViewUpdateSchedulerTest() override {
        gScheduledViews = previous;
        EXPECT_EQ(OpenLayoutGroups(), 0);
        EXPECT_EQ(OpenVisibilityGroups(), 0);
    }
    TViews views;
    IScheduledViews* previous;
    // root (shown) - a - aa, a - ab (hidden); root - b.
    TempRef<TNode> root{new TNode("root")}, a{new TNode("a", root.Get())},
        aa{new TNode("aa", a.Get())}, ab{new TNode("ab", a.Get())}, b{new TNode("b", root.Get())};
    void ShowAll() {
        for (TNode* n : {root.Get(), a.Get(), aa.Get(), b.Get()})
            n->shown = true;
        ab->hidden = true;
    }
};

TEST_F(ViewUpdateSchedulerTest, HidingRecordsTheShownDescendantsAndAppliesAtOnceInAGroupOfItsOwn) {
    ShowAll();
    ScheduleVisible(a.Get(), false, true);
    EXPECT_TRUE(a->hidden);
    EXPECT_FALSE(a->shown);
    EXPECT_FALSE(aa->shown);
    EXPECT_EQ(views.log, (std::vector<std::string>{"a off", "aa off"})); // not the hidden ab

    views.log.clear();
    ScheduleVisible(a.Get(), false, true); // already hidden: nothing
    EXPECT_TRUE(views.log.empty());
    ScheduleVisible(a.Get(), true, true);
    EXPECT_TRUE(aa->shown);
    EXPECT_FALSE(ab->shown);
    EXPECT_EQ(views.log, (std::vector<std::string>{"a on", "aa on"}));
}

TEST_F(ViewUpdateSchedulerTest, ASharedGroupAppliesWhenItsLastHolderLetsGo) {
    ShowAll();
    {
        TVisibilityGroup group(root.Get());
        ScheduleVisible(aa.Get(), false, false);
        ScheduleVisible(b.Get(), false, false);
        EXPECT_FALSE(b->shown);         // the bits change at once
        EXPECT_TRUE(views.log.empty()); // the rest waits for the group
        EXPECT_EQ(OpenVisibilityGroups(), 1);
    }
    EXPECT_EQ(views.log, (std::vector<std::string>{"aa off", "b off"}));
}

// Within one shared group only the views that end it in another state than they began it in
// hear of it, once each, in the order they first changed; hiding and showing again is no news.
TEST_F(ViewUpdateSchedulerTest, AViewHearsOnlyOfTheStateItEndsTheGroupIn) {
    ShowAll();
    {
        TVisibilityGroup group(root.Get());
        ScheduleVisible(a.Get(), false, false); // a and aa leave ...
        ScheduleVisible(b.Get(), false, false);
        ScheduleVisible(a.Get(), true, false); // ... and come back: nothing for them
        ScheduleShown(b.Get(), false, false);  // b leaves twice: once
        EXPECT_TRUE(a->shown);
        EXPECT_TRUE(aa->shown);
    }
    EXPECT_EQ(views.log, (std::vector<std::string>{"b off"}));

    views.log.clear();
    {
        TVisibilityGroup group(root.Get());
        ScheduleVisible(b.Get(), true, false);
        ScheduleVisible(aa.Get(), false, false);
        ScheduleVisible(aa.Get(), true, false);
        ScheduleVisible(aa.Get(), false, false);
    }
    EXPECT_EQ(views.log, (std::vector<std::string>{"b on", "aa off"}));
}

TEST_F(ViewUpdateSchedulerTest, AGroupInsideTheViewIsReRootedToIt) {
    ShowAll();
    TVisibilityGroup::TData* inner = TVisibilityGroup::AcquireGroupData(aa.Get());
    TVisibilityGroup::TData* outer = TVisibilityGroup::AcquireGroupData(a.Get());
    EXPECT_EQ(inner, outer);
    TVisibilityGroup::TData* other = TVisibilityGroup::AcquireGroupData(b.Get());
    EXPECT_NE(other, outer); // b is not below a
    for (auto* d : {inner, outer, other})
        TVisibilityGroup::ReleaseGroupData(d);
}

TEST_F(ViewUpdateSchedulerTest, LayoutIsMarkedAndDirtyViewsAreLaidOutWhenShown) {
    ShowAll();
    a->doesLayout = true;
    ScheduleVisible(aa.Get(), false, true);
    EXPECT_TRUE(a->layoutDirty);

    a->layoutDirty = false;
    b->ignored = true;
    root->doesLayout = true;
    ScheduleVisible(b.Get(), false, true);
    EXPECT_FALSE(root->layoutDirty); // b is ignored for layout

    views.log.clear();
    aa->containsDirty = true;
    ScheduleVisible(aa.Get(), true, true);
    EXPECT_EQ(views.log, (std::vector<std::string>{"layout aa", "aa on"}));

    // Under a superview that is not shown only the flags change.
    views.log.clear();
    a->shown = false;
    ScheduleVisible(aa.Get(), false, true);
    EXPECT_TRUE(aa->hidden);
    EXPECT_TRUE(views.log.empty());
}

TEST_F(ViewUpdateSchedulerTest, ShownStateAloneAndHiddenViewsNeverShow) {
    ShowAll();
    ScheduleShown(ab.Get(), true, true);
    EXPECT_FALSE(ab->shown);
    ScheduleShown(a.Get(), false, false);
    EXPECT_EQ(views.log, (std::vector<std::string>{"a off", "aa off"}));
    EXPECT_FALSE(a->hidden);
}

TEST_F(ViewUpdateSchedulerTest, ForgottenViewsLeaveEveryOpenGroup) {
    ShowAll();
    {
        TLayoutGroup layout(a.Get());
        layout.AddDirtyView(aa.Get());
        TVisibilityGroup group(root.Get());
        ScheduleVisible(a.Get(), false, false);
        ForgetView(aa.Get());
        ForgetView(a.Get()); // also the layout group's root: nothing to lay out
    }
    EXPECT_TRUE(views.log.empty());
}

TEST_F(ViewUpdateSchedulerTest, MergingTakesTheOtherGroupsViewsAndWidensTheRootToHoldBoth) {
    {
        TLayoutGroup first(aa.Get());
        {
            TLayoutGroup second(b.Get()); // a sibling subtree: a record of its own
            EXPECT_EQ(OpenLayoutGroups(), 2);
            second.AddView(b.Get());
            first |= second;
            EXPECT_EQ(first.Root(), root.Get()); // the nearest view holding aa and b
            TLayoutGroup& same = first;
            first |= same; // the same record: nothing
            EXPECT_EQ(first.Root(), root.Get());
        }
        EXPECT_TRUE(views.log.empty()); // b went over to the first group
    }
    EXPECT_EQ(views.log, (std::vector<std::string>{"layout root"}));

    views.log.clear();
    TNode other("other"); // another tree: the root stays
    {
        TLayoutGroup first(a.Get());
        TLayoutGroup second(&other);
        second.AddView(&other);
        first |= second;
        EXPECT_EQ(first.Root(), a.Get());
    }
    EXPECT_EQ(views.log, (std::vector<std::string>{"layout a"}));
}

TEST_F(ViewUpdateSchedulerTest, ForgettingSubViewsOrALayoutGroupDropsOnlyThoseViews) {
    struct TCase {
        const char* what;
        bool layoutGroup; // ForgetLayoutGroup, else ForgetSubViews
        TNode* view;
        std::vector<std::string> left;
    };
    aa->passesUp = true; // aa's layout is run by a's; ab's is not
    const TCase cases[] = {
        {"sub-views of a", false, a.Get(), {"a", "b"}},
        {"sub-views of everything", false, nullptr, {}},
        {"a's layout group", true, a.Get(), {"ab", "b"}},
        {"root's layout group", true, root.Get(), {"a", "aa", "ab", "b"}},
    };
    for (const TCase& c : cases) {
        TLayoutGroup group(root.Get());
        for (TNode* n : {a.Get(), aa.Get(), ab.Get(), b.Get()})
            group.AddView(n);
        if (c.layoutGroup)
            group.ForgetLayoutGroup(c.view);
        else
            group.ForgetSubViews(c.view);
        std::vector<std::string> left;
        for (TNode* n : {a.Get(), aa.Get(), ab.Get(), b.Get()})
            if (group.HoldsView(n)) left.push_back(n->name);
        EXPECT_EQ(left, c.left) << c.what;
        group.ForgetSubViews(nullptr); // nothing to lay out
    }
    EXPECT_TRUE(views.log.empty());
}

TEST_F(ViewUpdateSchedulerTest, ClearingLetsTheRecordGoBeforeTheGroupEnds) {
    ShowAll();
    {
        TLayoutGroup first(root.Get());
        TLayoutGroup second(a.Get()); // joins the first's record
        second.AddView(aa.Get());
        second.Clear(); // another holder is left: nothing applies
        EXPECT_TRUE(views.log.empty());
        EXPECT_EQ(OpenLayoutGroups(), 1);
        EXPECT_TRUE(first.HoldsView(aa.Get()));
        // A cleared group holds nothing and does nothing.
        EXPECT_EQ(second.Root(), nullptr);
        EXPECT_FALSE(second.HoldsView(aa.Get()));
        second.AddView(b.Get());
        second.ForgetSubViews(nullptr);
        second.ForgetLayoutGroup(root.Get());
        first |= second;
        second |= first;
        EXPECT_TRUE(first.HoldsView(aa.Get()));
        EXPECT_FALSE(first.HoldsView(b.Get()));
        first.Clear(); // the last holder: laid out now, not when the group ends
        EXPECT_EQ(views.log, (std::vector<std::string>{"layout root"}));
        EXPECT_EQ(OpenLayoutGroups(), 0);
        first.Clear();
    }
    EXPECT_EQ(views.log.size(), 1u);
}

// A window of many controls, few and many at a time: every view is told once, in the order the
// walk came to it; views forgotten within the group are not told, and a view recorded again
// after it was forgotten (a new view in its place) is told at the end.
TEST_F(ViewUpdateSchedulerTest, ManyViewsAreToldOnceInTheOrderTheyCameOnScreen) {
    for (const int count : {3, 200}) {
        SCOPED_TRACE(count);
        ShowAll();
        TempRef<TNode> pane(new TNode("pane", b.Get()));
        std::vector<TempRef<TNode>> controls;
        for (int i = 0; i < count; ++i)
            controls.emplace_back(new TNode(std::to_string(i).c_str(), pane.Get()));
        pane->hidden = true;
        views.log.clear();
        {
            TVisibilityGroup group(root.Get());
            ScheduleVisible(pane.Get(), true, false);
            ScheduleVisible(pane.Get(), true, false); // already visible: nothing
            ForgetView(controls[1].Get());
            ForgetView(controls[count - 1].Get());
            ScheduleShown(controls[1].Get(), true, false); // already shown: no news
            controls[count - 1]->shown = false;
            ScheduleShown(controls[count - 1].Get(), true, false);
            EXPECT_EQ(OpenVisibilityGroups(), 1);
        }
        std::vector<std::string> expected = {"pane on"};
        for (int i = 0; i < count - 1; ++i)
            if (i != 1) expected.push_back(std::to_string(i) + " on");
        expected.push_back(std::to_string(count - 1) + " on");
        EXPECT_EQ(views.log, expected);
        b->subViews.clear();
    }
}

// News of one view may make others go away (a window that closes its panes on leaving the
// screen): a view gone before its turn is not told, in a group of few views and of many.
TEST_F(ViewUpdateSchedulerTest, AViewThatGoesAwayWhileTheGroupIsAppliedIsNotTold) {
    for (const int count : {3, 200}) {
        SCOPED_TRACE(count);
        ShowAll();
        TempRef<TNode> pane(new TNode("pane", b.Get()));
        std::vector<TNode*> controls;
        for (int i = 0; i < count; ++i)
            controls.push_back(new TNode(std::to_string(i).c_str(), pane.Get()));
        pane->hidden = true;
        views.log.clear();
        views.onTold = [&](CObject* view, bool) {
            if (view != controls[0]) return;
            // Every later control goes away: forgotten, as a view's destructor does, then freed.
            for (int i = 1; i < count; ++i) {
                ForgetView(controls[i]);
                controls[i]->Release();
            }
            controls.resize(1);
            pane->subViews.resize(1);
        };
        {
            TVisibilityGroup group(root.Get());
            ScheduleVisible(pane.Get(), true, false);
        }
        views.onTold = nullptr;
        EXPECT_EQ(views.log, (std::vector<std::string>{"pane on", "0 on"}));
        controls[0]->Release();
        b->subViews.clear();
    }
}

TEST_F(ViewUpdateSchedulerTest, WithoutViewsNothingIsScheduled) {
    gScheduledViews = nullptr;
    ScheduleVisible(a.Get(), false, true);
    ScheduleShown(a.Get(), false, true);
    EXPECT_FALSE(a->hidden);
    { TLayoutGroup layout(a.Get()); }
}

} // namespace
