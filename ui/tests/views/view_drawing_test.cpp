#include "ui/views/view.h"

#include "core/kernel/temp_ref.h"
#include "core/layout/view_update_scheduler.h"
#include "runtime/application/threads/thread.h"
#include "ui/views/layout/layouter.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr Fixed FD(int v) {
    return v * kFixedOne;
}

std::vector<std::string> gLog; // "name pass", in the order drawn

// A container that logs each pass it is asked to draw and can fail in one of them.
class TLoggingView : public CContainer {
public:
    explicit TLoggingView(std::string n) : name(std::move(n)) { SetVisibleOnScreen(true); }
    void Draw(IFocus* focus, uint16_t pass) override {
        char hex[8];
        snprintf(hex, sizeof hex, "%x", pass);
        gLog.push_back(name + " " + hex);
        if (whileDrawing) whileDrawing(pass);
        if (pass == failIn) throw failure;
        CView::Draw(focus, pass);
    }
    std::string name;
    uint16_t failIn = 0;
    CException* failure = nullptr;
    std::function<void(uint16_t)> whileDrawing;
};

TLoggingView* AddView(CContainer* super, const char* name, const TRect& frame) {
    auto* view = new TLoggingView(name);
    view->SetLocation({frame.left, frame.top});
    view->SetSizeDirect({frame.right - frame.left, frame.bottom - frame.top});
    view->DeclareHINeeds(0x7, 0); // draws, with the passes before and after its sub-views
    view->SetStateA(CView::kStateDrawsBorder | CView::kStateDrawsOverSubView, true);
    super->AddSubView(view, nullptr, 0);
    view->Release();
    return view;
}

// root (200 x 100) - a (10, 10, 60, 60) - aa (5, 5, 15, 15); root - b (100, 10, 150, 60).
struct TScene {
    TempRef<TRecordingRoot> root{new TRecordingRoot(FD(200), FD(100))};
    TLoggingView* a = AddView(root.Get(), "a", {FD(10), FD(10), FD(60), FD(60)});
    TLoggingView* aa = AddView(a, "aa", {FD(5), FD(5), FD(15), FD(15)});
    TLoggingView* b = AddView(root.Get(), "b", {FD(100), FD(10), FD(150), FD(60)});
    TScene() {
        root->DeclareHINeeds(0x1, 0);
        // Attaching under a shown root marked the views for repainting: start from a quiet scene.
        for (CView* v : {static_cast<CView*>(root.Get()), static_cast<CView*>(a),
                         static_cast<CView*>(aa), static_cast<CView*>(b)})
            v->SetThisInvalidated(false);
        root->marked.clear();
        gLog.clear();
    }
    ~TScene() { root->RemoveAllSubViews(true); }
};

const std::vector<std::string> kWholePaint = {"a 8000",  "a 4000",  "aa 8000", "aa 4000",
                                              "aa 2000", "aa 1000", "a 2000",  "a 1000",
                                              "b 8000",  "b 4000",  "b 2000",  "b 1000"};

TEST(ViewDrawingTest, PassesComeInTheirOrderAndTheFocusComesBackAsItWas) {
    TScene s;
    s.root->Display(nullptr, 0);
    EXPECT_EQ(gLog, kWholePaint);
    TRecordingFocus* focus = s.root->Last();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->Depth(), 0u);
    EXPECT_EQ(focus->paints, 4); // each view opens the paint and closes it again
    EXPECT_FALSE(focus->IsLocked());
    EXPECT_EQ(focus->ctm, TSMatrix());
    EXPECT_FALSE(s.root->PlatformWord() & CView::kPlatformInPaint);
}

// A view with an aggregate (as every view with a native window has) is held through the
// aggregate's count, and its own count stays at the aggregate's single hold.
TEST(ViewDrawingTest, AnAggregatedViewDrawsItsSubViewsUntilNobodyElseHoldsIt) {
    TScene s;
    TempRef<IVLUnknown> outer(s.a->AcquireAggregation(IID_IVLUnknown));
    ASSERT_EQ(s.a->RefCount(), 1);
    s.root->Display(nullptr, 0);
    EXPECT_EQ(gLog, kWholePaint);

    // Held by the caller alone, let go while it draws before its sub-views: it stops there.
    s.a->AddRef();
    s.root->RemoveSubView(s.a, 0);
    outer.Clear();
    TLoggingView* a = s.a;
    TempRef<TRecordingFocus> focus(new TRecordingFocus(s.root->device));
    a->whileDrawing = [a](uint16_t pass) {
        if (pass == CView::kPassBefore) a->Release();
    };
    gLog.clear();
    a->Display(focus.Get(), 0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"a 4000"}));
}

TEST(ViewDrawingTest, TheBorderIsOutlinedInTheSuperViewsCoordinates) {
    TScene s;
    s.aa->SetViewFlags(kViewHasBorder, true);
    s.root->Display(nullptr, 0);
    EXPECT_EQ(s.root->Last()->painted, (std::vector<TRect>{{FD(15), FD(15), FD(25), FD(25)}}));
}

TEST(ViewDrawingTest, ASubViewOutsideTheClipGetsNoPassAtAll) {
    TScene s;
    TempRef<TRecordingFocus> focus(new TRecordingFocus({FD(0), FD(0), FD(90), FD(100)}));
    s.root->Display(focus.Get(), 0);
    const std::vector<std::string> onlyA(kWholePaint.begin(), kWholePaint.begin() + 8);
    EXPECT_EQ(gLog, onlyA); // b gets not even its border

    gLog.clear();
    s.b->SetHidden(true);
    s.b->Display(focus.Get(), 0); // a hidden view draws nothing, even when given a focus
    EXPECT_TRUE(gLog.empty());
}

TEST(ViewDrawingTest, AFailureBeforeTheSubViewsSparesThemAKillStopsThem) {
    TScene s;
    CException* error = new CErrorException(kStatusBadParameter);
    s.a->failIn = CView::kPassBefore;
    s.a->failure = error;
    s.root->Display(nullptr, 0);
    EXPECT_EQ(gLog, kWholePaint); // the error was swallowed and everything drawn

    gLog.clear();
    s.a->failure = &gKillThreadException;
    bool killed = false;
    try {
        s.root->Display(nullptr, 0);
    } catch (CException* e) {
        killed = e == &gKillThreadException;
    }
    EXPECT_TRUE(killed);
    EXPECT_EQ(gLog, (std::vector<std::string>{"a 8000", "a 4000"}));
    // The paint was closed and the guard cleared: the next paint runs in full.
    TRecordingFocus* focus = s.root->Last();
    EXPECT_EQ(focus->Depth(), 0u);
    EXPECT_FALSE(focus->IsLocked());
    EXPECT_FALSE(s.a->PlatformWord() & CView::kPlatformInPaint);
    s.a->failIn = 0;
    gLog.clear();
    s.root->Display(nullptr, 0);
    EXPECT_EQ(gLog, kWholePaint);
}

TEST(ViewDrawingTest, OnlyInvalidatedAreasRepaint) {
    TScene s;
    s.aa->InvalidateView(nullptr);
    EXPECT_TRUE(s.aa->Invalidated());
    EXPECT_FALSE(s.b->Invalidated());
    ASSERT_EQ(s.root->marked.size(), 1u);
    const TRect damaged = s.root->marked[0];
    EXPECT_EQ(damaged, (TRect{FD(15), FD(15), FD(25), FD(25)})); // aa's extent on the device

    // A paint clipped to the damage visits a and aa only.
    TempRef<TRecordingFocus> focus(new TRecordingFocus(damaged));
    s.root->Display(focus.Get(), 0);
    const std::vector<std::string> onlyA(kWholePaint.begin(), kWholePaint.begin() + 8);
    EXPECT_EQ(gLog, onlyA);
}

TEST(ViewDrawingTest, GrowingRepaintsTheStripUnlessWholeRedrawIsSet) {
    struct Case {
        bool wholeOnWidth;
        std::vector<TRect> want;
    } const cases[] = {
        {false, {{FD(150), FD(10), FD(160), FD(60)}}},
        {true, {{FD(100), FD(10), FD(150), FD(60)}, {FD(100), FD(10), FD(160), FD(60)}}},
    };
    for (const Case& c : cases) {
        TScene s;
        s.b->SetInvalidateMode(c.wholeOnWidth, false);
        TLayouter layouter(nullptr);
        layouter.NoteFrames(s.b);
        s.b->SetSizeDirect({FD(60), FD(50)}); // ten units wider, as a layout pass sets it
        s.b->HandleDeltaNoti(CView::kDeltaResized, &layouter);
        EXPECT_EQ(s.root->marked, c.want) << c.wholeOnWidth;
        EXPECT_EQ(s.b->Invalidated(), c.wholeOnWidth);
    }
}

TEST(ViewDrawingTest, MovesInsideAnInvalidatedSuperViewAskNoRedraw) {
    TScene s;
    s.a->SetInvalidated(true);
    EXPECT_TRUE(s.aa->Invalidated()); // passed down to the shown sub-views
    TLayouter layouter(nullptr);
    layouter.NoteFrames(s.aa);
    s.aa->SetLocation({FD(20), FD(20)});
    s.aa->HandleDeltaNoti(CView::kDeltaMoved, &layouter);
    EXPECT_TRUE(s.root->marked.empty());
}

TEST(ViewDrawingTest, NoDisplayViewsAreNeverInvalidated) {
    TScene s;
    s.b->SetNoDisplay();
    s.b->SetInvalidated(true);
    EXPECT_FALSE(s.b->Invalidated());
    s.b->SetThisInvalidated(true);
    EXPECT_FALSE(s.b->Invalidated());

    // Nor are views that do not draw.
    TempRef<CContainer> plain(new CContainer);
    plain->SetInvalidated(true);
    EXPECT_FALSE(plain->Invalidated());
}

TEST(ViewDrawingTest, AFocusWithoutUpdateInterfaceCannotInvalidate) {
    TScene s;
    TempRef<TRecordingFocus> focus(new TRecordingFocus(s.root->device));
    focus->withUpdate = false;
    bool missing = false;
    try {
        s.b->Invalidate(focus.Get(), nullptr, 0);
    } catch (CException* e) {
        missing = dynamic_cast<CMissingInterface*>(e) != nullptr;
        e->Release();
    }
    EXPECT_TRUE(missing);
}

TEST(ViewDrawingTest, LaterOpaqueSiblingsAreClippedAway) {
    TScene s;
    s.root->SetViewFlags(kViewClipsLaterSiblings, true);
    s.b->SetViewFlags(kViewOpaqueToSiblings, true);
    s.b->SetLocation({FD(0), FD(0)}); // b now covers a entirely
    s.b->SetSizeDirect({FD(100), FD(100)});
    s.a->SetViewFlags(kViewClipsToBounds, true);
    IFocus* focus = s.a->Focus(0);
    ASSERT_NE(focus, nullptr);
    EXPECT_FALSE(focus->HasVisibleClip());
    focus->Release();
    focus = s.b->Focus(0); // nothing after b
    EXPECT_TRUE(focus->HasVisibleClip());
    focus->Release();
}

TEST(ViewDrawingTest, InvalidateDiffMarksTheStripsBetweenTwoFrames) {
    TScene s;
    // Moved 5 to the left and 10 down, with a border of 2 inside.
    s.root->InvalidateDiff({FD(10), FD(10), FD(60), FD(60)}, {FD(5), FD(20), FD(55), FD(70)},
                           FD(2));
    const std::vector<TRect> want = {{FD(5), FD(10), FD(12), FD(70)},
                                     {FD(53), FD(10), FD(60), FD(70)},
                                     {FD(5), FD(10), FD(60), FD(22)},
                                     {FD(5), FD(58), FD(60), FD(70)}};
    EXPECT_EQ(s.root->marked, want);
}

TEST(ViewDrawingTest, ShowingAndHidingThroughTheSchedulerRepaintTheArea) {
    TScene s;
    s.b->SetVisible(false);
    EXPECT_TRUE(s.b->IsHidden());
    EXPECT_FALSE(s.b->VisibleOnScreen());
    EXPECT_EQ(s.root->marked, (std::vector<TRect>{{FD(100), FD(10), FD(150), FD(60)}}));

    s.root->marked.clear();
    {
        TVisibilityGroup group(s.root.Get());
        s.a->SetVisible(false);
        s.b->SetVisible(true);
        EXPECT_TRUE(s.root->marked.empty()); // the group is still open
    }
    // aa left with a: a's area covers it.
    const std::vector<TRect> want = {{FD(10), FD(10), FD(60), FD(60)},
                                     {FD(100), FD(10), FD(150), FD(60)}};
    EXPECT_EQ(s.root->marked, want);
    EXPECT_TRUE(s.b->VisibleOnScreen());
    EXPECT_FALSE(s.aa->VisibleOnScreen());
}

// A root with a background of its own, noting who asked and where the focus stood.
struct TBackgroundRoot : TRecordingRoot {
    TBackgroundRoot() : TRecordingRoot(FD(200), FD(100)) {}
    void RedrawBackgroundSelf(CView* view, const TRect& rect, IFocus* focus, RTransform*,
                              bool adapt) override {
        asker = view;
        asked = rect;
        auto* recording = static_cast<TRecordingFocus*>(focus);
        seen = recording->ToDevice(rect);
        recording->ctm.SetIdentity(); // draws in its own coordinates
        drewForAdapt = adapt;
    }
    CView* asker = nullptr;
    TRect asked, seen;
    bool drewForAdapt = false;
};

TEST(ViewDrawingTest, TheBackgroundIsRedrawnByTheViewThatHasOne) {
    TempRef<TBackgroundRoot> root(new TBackgroundRoot);
    TLoggingView* a = AddView(root.Get(), "a", {FD(10), FD(10), FD(60), FD(60)});
    TLoggingView* aa = AddView(a, "aa", {FD(5), FD(5), FD(15), FD(15)});
    IFocus* focus = aa->Focus(0);
    ASSERT_NE(focus, nullptr);
    const TSMatrix before = static_cast<TRecordingFocus*>(focus)->ctm;
    aa->RedrawBackground({0, 0, FD(2), FD(2)}, focus, nullptr);
    EXPECT_EQ(root->asker, aa);
    EXPECT_EQ(root->seen, (TRect{FD(15), FD(15), FD(17), FD(17)}));
    EXPECT_EQ(static_cast<TRecordingFocus*>(focus)->ctm, before); // given back as it was

    // Carried back down, the focus maps aa's coordinates again.
    aa->RedrawBackgroundSelf(aa, {0, 0, FD(2), FD(2)}, focus, nullptr, true);
    EXPECT_TRUE(root->drewForAdapt);
    EXPECT_EQ(static_cast<TRecordingFocus*>(focus)->ctm, before);
    focus->Release();
    root->RemoveAllSubViews(true);
}

// Notes each move or resize it hears; answers `answer`.
struct TDeltaView : CContainer {
    explicit TDeltaView(const char* n) : name(n) {}
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter*) override {
        char line[64];
        snprintf(line, sizeof line, "%s %s %x", name, static_cast<TDeltaView*>(changed)->name,
                 delta);
        gLog.push_back(line);
        return answer;
    }
    const char* name;
    uint16_t answer = 0;
};

TEST(ViewDrawingTest, MovesAndResizesAreHeardDownTheTreeAndByACatchingSuperView) {
    TempRef<TDeltaView> root(new TDeltaView("root")), a(new TDeltaView("a")),
        aa(new TDeltaView("aa")), aaa(new TDeltaView("aaa")), ab(new TDeltaView("ab"));
    root->AddSubView(a.Get(), nullptr, 0);
    a->AddSubView(aa.Get(), nullptr, 0);
    aa->AddSubView(aaa.Get(), nullptr, 0);
    a->AddSubView(ab.Get(), nullptr, 0);
    gLog.clear();
    root->CatchSubViewDelta(true);
    a->HandleDeltaNoti(CView::kDeltaResized, nullptr);
    // The view itself, each sub-view with the resize as an ancestor's, the deeper ones
    // without it, then the superview that catches its sub-views' changes.
    const std::vector<std::string> want = {"a a 21", "aa a 120", "aaa a 20", "ab a 120",
                                           "root a 31"};
    EXPECT_EQ(gLog, want);

    // A view that answers "not my sub-views" keeps the walk out of them.
    gLog.clear();
    root->CatchSubViewDelta(false);
    aa->answer = CView::kDeltaKeepSubViews;
    a->HandleDeltaNoti(CView::kDeltaMoved | CView::kDeltaSkipOwn, nullptr);
    EXPECT_EQ(gLog, (std::vector<std::string>{"aa a 22", "ab a 22"}));
    root->RemoveAllSubViews(true);
}

TEST(ViewDrawingTest, SiblingsThatClipForUpdateAreCountedOnTheSuperView) {
    TScene s;
    s.a->SetClipSiblingsForUpdate(true);
    s.b->SetClipSiblingsForUpdate(true);
    EXPECT_TRUE(s.root->StateA() & CView::kStateHasSiblingClipper);
    s.a->SetClipSiblingsForUpdate(false);
    EXPECT_TRUE(s.root->StateA() & CView::kStateHasSiblingClipper); // b still clips
    const int16_t rootSerial = s.root->FocusSeed(), aaSerial = s.aa->FocusSeed();
    s.b->SetClipSiblingsForUpdate(false);
    EXPECT_FALSE(s.root->StateA() & CView::kStateHasSiblingClipper);
    // The foci of the superview and of everything shown below it are made again.
    EXPECT_NE(s.root->FocusSeed(), rootSerial);
    EXPECT_NE(s.aa->FocusSeed(), aaSerial);
}

TEST(ViewDrawingTest, AViewsFocusMapsItsCoordinatesOntoTheDevice) {
    TScene s;
    s.a->SetViewFlags(kViewClipsToBounds, true);
    IFocus* made = s.aa->Focus(0);
    ASSERT_NE(made, nullptr);
    auto* focus = static_cast<TRecordingFocus*>(made);
    EXPECT_EQ(focus->GetView(), s.aa);
    EXPECT_EQ(focus->FocusSeed(), s.aa->FocusSeed());
    EXPECT_EQ(focus->ToDevice(TRect{0, 0, FD(1), FD(1)}), (TRect{FD(15), FD(15), FD(16), FD(16)}));
    EXPECT_EQ(focus->clip, (TRect{FD(10), FD(10), FD(60), FD(60)})); // a clips to its bounds
    made->Release();
}

} // namespace
