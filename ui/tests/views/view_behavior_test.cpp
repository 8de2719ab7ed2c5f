/*
 * Exercises the chain of behaviours attached to a view: which of them hears a hook, whose answer
 * decides, and when the view's own hook runs instead. The noting classes append lines to a TLog
 * owned by the test, so one comparison checks both which hooks ran and their order. Behaviours get
 * a preset answer, are attached with AddTo, and are then driven through the view's dispatch calls
 * or through tree changes such as AddSubView. Each log is declared ahead of the objects that point
 * to it and so outlives them, which matters because detaching a behaviour during teardown writes
 * to it too.
 */
#include "ui/views/view_behavior.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/threads/thread.h"
#include "ui/views/container.h"
#include "ui/views/hierarchy_info.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using TLog = std::vector<std::string>;

// The class registry knows the bases of the view classes.
class ViewBehaviorTest : public KernelTest {};

constexpr uint32_t kRecordOfBehavior = 0x77777;

// A view behaviour that notes each hook it hears and takes it when told to.
class CNotingBehavior : public CViewBehavior {
public:
    // The log is borrowed, not owned. `t` is the answer given by each hook that returns bool: true
    // means taken.
    CNotingBehavior(TLog* l, std::string n, bool t) : log(l), name(std::move(n)), takes(t) {}
    bool HierachyChange(THierachyInfo*, int32_t) override { return Note("change"); }
    bool CollectHierachyInfo(uint16_t, THierachyInfo** info) override {
        // Append's result goes back through `info`, so the caller carries on with the list that
        // holds the new record. A behaviour that declines leaves the list as it was.
        if (takes) *info = THierachyInfo::Append(*info, kRecordOfBehavior, nullptr, 0);
        return Note("collect");
    }
    bool VisibilityChanges(bool, CView*) override { return Note("visibility"); }
    bool StateChange(int32_t) override { return Note("state"); }
    // Writes 42 whether or not it takes the hook, so the log, not the number, tells which
    // behaviours were asked.
    bool HiliteLimit(int32_t* limit) override {
        *limit = 42;
        return Note("limit");
    }
    void FlattenExtra(int16_t phase, void*) override {
        // The phase is a character code, so 40 is logged as "(".
        log->push_back(name + ":flatten " + static_cast<char>(phase));
    }
    void Remove() override {
        log->push_back(name + ":remove");
        // The base call does the actual detaching. Without it the line would be logged while the
        // behaviour stayed in the view's chain.
        CViewBehavior::Remove();
    }

private:
    // Shared by the bool hooks: logs "name:hook" and hands back the preset answer, which tells the
    // dispatcher whether to go on.
    bool Note(const char* hook) {
        log->push_back(name + ":" + hook);
        return takes;
    }
    TLog* log;
    std::string name;
    bool takes;
};

// A container that notes its own hooks.
class CNotingView : public CContainer {
public:
    explicit CNotingView(TLog* l, std::string n = "view") : log(l), name(std::move(n)) {}
    void HierachyChange(THierachyInfo* info, int32_t kind) override {
        log->push_back(name + ":change");
        // The cursor has to start at 0 and be left to Next, which moves it on and returns false
        // when no record is left. Payloads land in the 16-byte buffer and are ignored; the tags
        // alone are kept.
        uint16_t cursor = 0;
        uint32_t tag = 0;
        char payload[16];
        while (info->Next(&cursor, &tag, payload, sizeof payload))
            tags.push_back(tag);
        CContainer::HierachyChange(info, kind);
    }
    THierachyInfo* CollectHierachyInfo(uint16_t flag, THierachyInfo* info) override {
        log->push_back(name + ":collect");
        return CContainer::CollectHierachyInfo(flag, info);
    }
    // Does not pass the call on to CContainer, so logging is its whole effect.
    void VisibilityChanges(bool, CView*) override { log->push_back(name + ":visibility"); }
    // Grows with each change heard and is never cleared, so an exact comparison also shows that no
    // earlier change added records.
    std::vector<uint32_t> tags;

private:
    TLog* log;
    std::string name;
};

TEST_F(ViewBehaviorTest, OnlyAViewTakesIt) {
    TLog log;
    TempRef<CActor> actor(new CActor);
    TempRef<CNotingBehavior> behavior(new CNotingBehavior(&log, "b", false));
    // The refused AddTo leaves the behaviour unattached, which is why the same object can be given
    // to a real view below.
    EXPECT_ERROR_STATUS(behavior->AddTo(actor.Get()), kStatusBadParameter);
    EXPECT_EQ(behavior->Actor(), nullptr);

    TempRef<CView> view(new CView);
    TempRef<CNotingBehavior> other(new CNotingBehavior(&log, "o", false));
    behavior->AddTo(view.Get());
    other->AddTo(view.Get());
    EXPECT_TRUE(view->HasViewBehaviors());
    EXPECT_EQ(behavior->View(), view.Get());
    behavior->Remove();
    EXPECT_TRUE(view->HasViewBehaviors()); // another one is left
    other->Remove();
    EXPECT_FALSE(view->HasViewBehaviors());
}

TEST_F(ViewBehaviorTest, TheFirstBehaviourThatAnswersTrueDecides) {
    TLog log;
    TempRef<CNotingView> view(new CNotingView(&log));
    TempRef<CNotingBehavior> declines(new CNotingBehavior(&log, "declines", false));
    TempRef<CNotingBehavior> takes(new CNotingBehavior(&log, "takes", true));
    auto* plain = new CBehavior; // not a view behaviour: skipped by the dispatchers
    // AddTo puts the newcomer at the head of the chain, so the behaviour attached first is asked
    // last.
    takes->AddTo(view.Get());
    plain->AddTo(view.Get());
    declines->AddTo(view.Get()); // chain: declines, plain, takes
    // Gives up the reference from `new`. The view's chain still holds the behaviour, so the
    // pointer stays usable as a starting point further down.
    plain->Release();

    // An empty record list is enough here, since the dispatch order is what counts. It is not
    // reference counted through a TempRef and has to be freed by hand below.
    THierachyInfo* info = THierachyInfo::Make();
    view->DispatchHierachyChange(info, kHierachyAdded);
    EXPECT_EQ(log, (TLog{"declines:change", "takes:change"}));
    log.clear();
    // Behind `takes` no behaviour is left: the view's own hook runs.
    view->DispatchHierachyChange(info, kHierachyAdded, takes.Get());
    EXPECT_EQ(log, TLog{"view:change"});
    log.clear();
    // The third argument names the behaviour to start behind. It may be one that hears no view
    // hooks itself: behind `plain` comes `takes`, which ends the dispatch before the view's own
    // hook.
    view->DispatchHierachyChange(info, kHierachyAdded, plain);
    EXPECT_EQ(log, (TLog{"takes:change"}));
    FreeHierachyInfo(info);

    log.clear();
    EXPECT_EQ(view->DispatchHiliteLimit(), 42);
    EXPECT_EQ(log, (TLog{"declines:limit", "takes:limit"}));
    log.clear();
    view->DispatchVisibilityChanges(true, view.Get(), takes.Get());
    EXPECT_EQ(log, TLog{"view:visibility"});

    // StateChange asks every view behaviour and answers whether any took it.
    log.clear();
    EXPECT_TRUE(view->StateChange(1));
    EXPECT_EQ(log, (TLog{"declines:state", "takes:state"}));
    // With `takes` gone, only a behaviour that answers false is left to ask.
    takes->Remove();
    EXPECT_FALSE(view->StateChange(1));
}

TEST_F(ViewBehaviorTest, HiliteLimitAndTargetComeFromTheSuperViews) {
    TLog log;
    TempRef<CContainer> root(new CContainer);
    TempRef<CContainer> middle(new CContainer);
    TempRef<CView> leaf(new CView);
    root->AddSubView(middle.Get(), nullptr, 0);
    middle->AddSubView(leaf.Get(), nullptr, 0);
    EXPECT_EQ(leaf->DispatchHiliteLimit(), 0);
    uint16_t flags = 0;
    EXPECT_EQ(leaf->DispatchTargetObject(&flags), nullptr);
    TempRef<CNotingBehavior> limit(new CNotingBehavior(&log, "root", true));
    // Neither the leaf nor `middle` has a behaviour, so the question climbs two levels to the
    // root, whose behaviour sets 42. Before this the same call gave 0.
    limit->AddTo(root.Get());
    EXPECT_EQ(leaf->DispatchHiliteLimit(), 42);
}

TEST_F(ViewBehaviorTest, ABehaviourThatCollectsSparesTheViewButTheWalkGoesOn) {
    TLog log;
    TempRef<CNotingView> root(new CNotingView(&log, "root"));
    TempRef<CNotingView> middle(new CNotingView(&log, "middle"));
    TempRef<CNotingView> added(new CNotingView(&log, "added"));
    root->AddSubView(middle.Get(), nullptr, 0);
    TempRef<CNotingBehavior> collects(new CNotingBehavior(&log, "b", true));
    collects->AddTo(middle.Get());
    // Attaching `middle` may already have logged hooks; the comparison below must start from an
    // empty log.
    log.clear();
    middle->AddSubView(added.Get(), nullptr, 0);
    // Collecting climbs from the new superview: `b` takes the hook for `middle`, so no
    // "middle:collect" appears, yet the root is still asked. Only then does the added view hear of
    // the change, with the finished list.
    EXPECT_EQ(log, (TLog{"b:collect", "root:collect", "added:change"}));
    // The superview's record comes ahead of the one the behaviour appended.
    EXPECT_EQ(added->tags, (std::vector<uint32_t>{kHierachyRecordSuperView, kRecordOfBehavior}));
}

TEST_F(ViewBehaviorTest, HandleStateChangeSkipsTheSubViewsOfAViewThatTookIt) {
    TLog log;
    TempRef<CContainer> root(new CContainer), a(new CContainer), b(new CContainer);
    TempRef<CView> a1(new CView), b1(new CView);
    root->AddSubView(a.Get(), nullptr, 0);
    root->AddSubView(b.Get(), nullptr, 0);
    a->AddSubView(a1.Get(), nullptr, 0);
    b->AddSubView(b1.Get(), nullptr, 0);
    TempRef<CNotingBehavior> onA(new CNotingBehavior(&log, "a", true));
    TempRef<CNotingBehavior> onA1(new CNotingBehavior(&log, "a1", false));
    TempRef<CNotingBehavior> onB1(new CNotingBehavior(&log, "b1", false));
    onA->AddTo(a.Get());
    onA1->AddTo(a1.Get());
    onB1->AddTo(b1.Get());
    root->HandleStateChange(7);
    // The behaviour on `a` answers true, so `a1` is never asked. `b` has no behaviour to take the
    // change, so the walk goes down to `b1`.
    EXPECT_EQ(log, (TLog{"a:state", "b1:state"}));
}

TEST_F(ViewBehaviorTest, BehavioursLeaveWhenTheViewGoes) {
    TLog log;
    auto* view = new CView;
    TempRef<CNotingBehavior> first(new CNotingBehavior(&log, "first", false));
    TempRef<CNotingBehavior> second(new CNotingBehavior(&log, "second", false));
    first->AddTo(view);
    second->AddTo(view);
    // One reference is the TempRef's, the other the view's chain's.
    EXPECT_EQ(first->RefCount(), 2);
    // Drops the only reference, so `view` must not be touched afterwards. The behaviours leave
    // from the head of the chain, newest first, and survive through their TempRefs.
    view->Release();
    EXPECT_EQ(log, (TLog{"second:remove", "first:remove"}));
    EXPECT_EQ(first->Actor(), nullptr);
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(second->RefCount(), 1);
}

TEST_F(ViewBehaviorTest, BracketFlattenEventsReachTheBehaviours) {
    TLog log;
    TempRef<CView> view(new CView);
    TempRef<CNotingBehavior> behavior(new CNotingBehavior(&log, "b", false));
    behavior->AddTo(view.Get());
    // 'x' is there to be filtered out: the view hands on the two brackets only.
    for (int16_t phase : {'(', 'x', ')'})
        view->FlattenExtra(phase, nullptr);
    EXPECT_EQ(log, (TLog{"b:flatten (", "b:flatten )"}));
}

TEST_F(ViewBehaviorTest, TheLayoutMessageIsAnsweredByAPlainView) {
    TempRef<CView> view(new CView);
    TMessage layout(kMsgViewLayout, nullptr);
    // 0 is the answer for a message that was handled; the unrelated message below must get
    // something else.
    EXPECT_EQ(view->Message(&layout), 0);
    TMessage other(kMsgViewLayout + 0x100, nullptr);
    EXPECT_NE(view->Message(&other), 0);
}

// A view that notes the passes it draws.
class CDrawingView : public CContainer {
public:
    explicit CDrawingView(TLog* l) : log(l) {
        DeclareHINeeds(0x7, 0); // the passes before and after the sub-views
        SetSizeDirect({IntToFixed(10), IntToFixed(10)});
    }
    // The pass is logged in decimal: 0x4000 becomes "draw 16384".
    void Draw(IFocus*, uint16_t pass) override { log->push_back("draw " + std::to_string(pass)); }
    TLog* log;
};

// A behaviour that takes the display of its view, or draws the passes of its mask.
class CDisplayBehavior : public CViewBehavior {
public:
    // The base class keeps the mask, and BehaviorDraw uses it to choose the passes that reach
    // Draw.
    CDisplayBehavior(TLog* l, uint16_t mask, bool t)
        : CViewBehavior(nullptr, mask), log(l), takes(t) {}
    bool Display(IFocus*, uint16_t) override {
        log->push_back("behaviour display");
        return takes;
    }
    void Draw(IFocus*, uint16_t pass) override {
        log->push_back("behaviour draw " + std::to_string(pass));
    }
    TLog* log;
    bool takes;
};

TEST_F(ViewBehaviorTest, SubViewsAreDisplayedThroughTheirBehaviours) {
    TLog log;
    TempRef<TRecordingRoot> root(new TRecordingRoot(IntToFixed(100), IntToFixed(100)));
    TempRef<CDrawingView> sub(new CDrawingView(&log));
    root->AddSubView(sub.Get(), nullptr, 0);
    // Mask 0 asks for no drawing pass, so the behaviour acts through Display alone.
    TempRef<CDisplayBehavior> takes(new CDisplayBehavior(&log, 0, true));
    takes->AddTo(sub.Get());
    root->Display(nullptr, 0);
    EXPECT_EQ(log, TLog{"behaviour display"}); // the sub-view's own display never ran
    takes->Remove();
    log.clear();
    root->Display(nullptr, 0);
    EXPECT_FALSE(log.empty()); // without the behaviour the sub-view draws itself
    EXPECT_EQ(std::count(log.begin(), log.end(), "behaviour display"), 0);

    // A behaviour that draws pass 0x4000 makes a view that draws nothing count as drawing.
    TempRef<CView> plain(new CView);
    EXPECT_FALSE(plain->IsDrawing());
    TempRef<CDisplayBehavior> draws(new CDisplayBehavior(&log, CView::kPassBefore, false));
    draws->AddTo(plain.Get());
    EXPECT_TRUE(plain->IsDrawing());
    log.clear();
    // This pass is not in the mask and leaves no line; the log ends up with the kPassBefore call
    // alone.
    plain->BehaviorDraw(nullptr, CView::kPassAfter);
    plain->BehaviorDraw(nullptr, CView::kPassBefore);
    EXPECT_EQ(log, TLog{"behaviour draw " + std::to_string(CView::kPassBefore)});
}

// A behaviour whose drawing fails: with the system's error, or with the thread's kill.
class CFailingDrawBehavior : public CViewBehavior {
public:
    explicit CFailingDrawBehavior(bool kill_) : CViewBehavior(nullptr, CView::kPassBefore), kill(kill_) {}
    void Draw(IFocus*, uint16_t) override {
        // Throws the address of a global object, so the catcher has nothing to release. ThrowError
        // raises the ordinary kind of failure instead.
        if (kill) throw &gKillThreadException;
        ThrowError(kStatusBadParameter);
    }
    // Public so that a test can switch the kind of failure while the behaviour stays attached.
    bool kill;
};

TEST_F(ViewBehaviorTest, ABehaviourThatFailsToDrawKeepsTheOthersDrawingButAKillPassesOn) {
    TLog log;
    TempRef<CView> view(new CView);
    TempRef<CFailingDrawBehavior> failing(new CFailingDrawBehavior(false));
    failing->AddTo(view.Get());
    TempRef<CDisplayBehavior> draws(new CDisplayBehavior(&log, CView::kPassBefore, false));
    draws->AddTo(view.Get());
    // The bad-parameter error stays inside BehaviorDraw: the call returns normally and the other
    // behaviour's line is in the log.
    view->BehaviorDraw(nullptr, CView::kPassBefore);
    EXPECT_EQ(log, TLog{"behaviour draw " + std::to_string(CView::kPassBefore)});
    failing->kill = true;
    bool killed = false;
    try {
        // The same call with the kill must not swallow it, because a thread told to end has to
        // unwind past the drawing code.
        view->BehaviorDraw(nullptr, CView::kPassBefore);
    } catch (CKillThreadException*) {
        killed = true;
    }
    EXPECT_TRUE(killed);
    failing->Remove();
    draws->Remove();
}

// A hook that lets go of the last other reference of its view.
class CReleasingBehavior : public CViewBehavior {
public:
    bool VisibilityChanges(bool, CView* view) override {
        // Releases a reference this behaviour does not own. That works only because the test hands
        // over its own and never releases the view itself.
        view->Release();
        return true;
    }
};

TEST_F(ViewBehaviorTest, TheViewOutlivesAHookThatReleasesIt) {
    auto* view = new CView;
    TempRef<CReleasingBehavior> behavior(new CReleasingBehavior);
    behavior->AddTo(view);
    view->DispatchVisibilityChanges(false, view); // the view goes after the dispatch
    // The view pointer is dangling by now, so the check goes through the behaviour, which its
    // TempRef keeps alive. A null actor shows that the dying view detached it.
    EXPECT_EQ(behavior->Actor(), nullptr);
}

} // namespace
