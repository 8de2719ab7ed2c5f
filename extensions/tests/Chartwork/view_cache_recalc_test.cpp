// The recalculation of a chart view's cache: at once or 200 ms after the last of a burst of
// changes, the states in which it leaves the view alone, the resizing of the graph container
// and the clean-up when the chart type fails.
#include "extensions/Chartwork/model/view_cache.h"

#include "extensions/tests/Chartwork/chart_view_fixture.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/windows/update_group.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace {

// The literal is above INT32_MAX and therefore unsigned; the cast gives the negative int32_t
// status that ThrowError takes and that the failure test compares with ErrorCode().
constexpr int32_t kStatusTypeFailed = static_cast<int32_t>(0x816AA818);

// A chart kind whose cache validation the test decides.
class CRecordingType : public CGType {
public:
    explicit CRecordingType(CGContents* contents) : CGType(contents, kCGTypeClassTag) {}
    // The count and the fields are written before the body runs, so a body that throws still
    // counts as one validation. The pointers are kept for comparison after the run; the focus
    // itself is not kept, as it does not outlive the run.
    void ValidateCache(CGFocus* focus) override {
        ++validations;
        seenMode = focus->Mode();
        seenFlags = focus->Flags();
        seenView = focus->View();
        seenCache = focus->ViewCache();
        if (body) body(focus);
    }
    int validations = 0;
    uint16_t seenMode = 0;
    uint16_t seenFlags = 0;
    CView* seenView = nullptr;
    TGViewCache* seenCache = nullptr;
    // Empty by default, which makes the type a plain recorder. A test sets it before the schedule
    // call to change the cache, record an extent or throw from inside the run.
    std::function<void(CGFocus*)> body;
};

// Sides go in as whole units in the order left, top, right, bottom and come out in fixed-point
// form, ready to compare with cache and view coordinates.
TRect Rect(int l, int t, int r, int b) {
    return TRect(IntToFixed(l), IntToFixed(t), IntToFixed(r), IntToFixed(b));
}

// A view stores a place and a size, so right and bottom are sums: a view at (20, 30) of size 200
// by 100 gives the rectangle 20, 30, 220, 130.
TRect FrameOf(CView* view) {
    const TPoint& at = view->Location();
    const TPoint& size = view->Size();
    return TRect(at.x, at.y, at.x + size.x, at.y + size.y);
}

// Each side is checked by itself and without stopping, so one failing comparison reports every
// side that differs.
void ExpectRect(const TRect& got, const TRect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}

class RecalcTest : public LoomTest {
protected:
    // The clock is pinned before the chart exists, so due ticks are exact: a delay begun now ends
    // at 1000 + 200 = 1200. The two rectangles differ in place and in width (100 against 300) so
    // that a test can tell an untouched container from one that was laid out. They must be set
    // before the graph container is added, since it is made at graphContainerRect.
    void SetUp() override {
        LoomTest::SetUp();
        PinHostTickCount(true, 1000);
        chart.emplace();
        contents = chart->contents;
        type = chart->type;
        window = chart->window;
        view = chart->view;
        cache = chart->cache;
        cache->graphContainerRect = Rect(10, 20, 110, 220);
        cache->autoGraphRect = Rect(5, 6, 305, 206);
        graph = view->AddCGGraphContainer();
    }
    // The chart goes before the base fixture it was built on, the reverse of SetUp, and the clock
    // is released last so that the steps before it still see the pinned time. After the reset the
    // raw pointers of the fixture dangle.
    void TearDown() override {
        chart.reset();
        LoomTest::TearDown();
        CTimedAction::FlushCache();
        PinHostTickCount(false);
    }

    void AddSeries() { chart->AddSeries(); }
    // Lets the loom run until the waiting actions watch the clock again.
    void Settle() {
        // Advancing the clock is of use once something watches it, so tests call this between
        // scheduling and advancing. The assertion leaves this helper alone, not the calling test.
        ASSERT_TRUE(YieldUntil([] { return HostTickWatchCount() > 0; }));
        loom->YieldThread();
    }

    // Optional so that SetUp can build it after the base fixture and TearDown can destroy it
    // before. The pointers below are borrowed from it and follow its lifetime.
    std::optional<TChartInWindow<CRecordingType>> chart;
    CGContents* contents = nullptr;
    CRecordingType* type = nullptr;
    CWindow* window = nullptr;
    CGContainer* view = nullptr;
    TGViewCache* cache = nullptr;
    CGGraphContainer* graph = nullptr;
};

// The run on the pinned clock: scheduled at 1000 for 1200, scheduled again at 1100 and so moved to
// 1300, nothing at 1250, one recalculation at 1300, and no further one by 2300.
TEST_F(RecalcTest, TwoSchedulesHundredMillisecondsApartRecalculateOnceAfterTheSecond) {
    AddSeries();
    const uint16_t holds = view->ZombieCount(); // the views' own holds
    cache->ScheduleRecalc(view, false);
    CTimedAction* pending = cache->PendingRecalc();
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->DueTick(), 1200u);
    EXPECT_EQ(view->ZombieCount(), holds + 1); // the pending recalculation holds the view
    // Masking both bits and comparing with one checks two things at once: pending is set and valid
    // is cleared as soon as the change is scheduled.
    EXPECT_EQ(cache->StateFlags() & (kCacheValid | kCacheRecalcPending), kCacheRecalcPending);
    Settle();

    AdvanceHostTickCount(100);
    cache->ScheduleRecalc(view, false);
    EXPECT_EQ(cache->PendingRecalc(), pending); // moved, not a second one
    EXPECT_EQ(pending->DueTick(), 1300u);
    EXPECT_EQ(view->ZombieCount(), holds + 1);

    AdvanceHostTickCount(150); // past the first due tick, before the second
    // The loom has to run here, otherwise a count of zero would merely mean that the action had no
    // chance to fire at tick 1250.
    Settle();
    EXPECT_EQ(type->validations, 0);

    AdvanceHostTickCount(50);
    // Advancing the clock makes the action due but does not run it; the recalculation happens
    // while this thread yields.
    ASSERT_TRUE(YieldUntil([&] { return type->validations == 1; }));
    EXPECT_EQ(cache->PendingRecalc(), nullptr);
    EXPECT_EQ(view->ZombieCount(), holds); // the hold went with the action
    EXPECT_EQ(cache->StateFlags() & (kCacheValid | kCacheRecalcPending), kCacheValid);
    // A second action left over from the first schedule call would come due within this second and
    // raise the count to 2.
    AdvanceHostTickCount(1000);
    loom->YieldThread();
    EXPECT_EQ(type->validations, 1);
}

TEST_F(RecalcTest, NowWithAPendingTimerFiresItAtOnceAndWithoutOneRecalculatesHere) {
    AddSeries();
    const uint16_t holds = view->ZombieCount();
    cache->ScheduleRecalc(view, false);
    CTimedAction* pending = cache->PendingRecalc();
    ASSERT_NE(pending, nullptr);
    // With an action pending, asking for an immediate run pulls its due tick from 1200 back to
    // 1000 and returns. The recalculation is still done by the action, which is why the count
    // stays 0 until the loom yields.
    cache->ScheduleRecalc(view, true);
    EXPECT_EQ(cache->PendingRecalc(), pending);
    EXPECT_EQ(pending->DueTick(), 1000u); // the clock has not moved: due now
    EXPECT_EQ(type->validations, 0);
    ASSERT_TRUE(YieldUntil([&] { return type->validations == 1; }));
    EXPECT_EQ(view->ZombieCount(), holds);

    cache->ScheduleRecalc(view, true); // nothing pending: here and now
    // The count is already up when the call returns, with no yield in between: without a pending
    // action the run happens inside the call, and it leaves no layout group open.
    EXPECT_EQ(type->validations, 2);
    EXPECT_EQ(cache->PendingRecalc(), nullptr);
    EXPECT_EQ(cache->LayoutGroup(), nullptr);
}

TEST_F(RecalcTest, TheFocusOfTheRunIsMadeForTheGraphContainerInTheViewsCache) {
    AddSeries();
    cache->ScheduleRecalc(view, true);
    ASSERT_EQ(type->validations, 1);
    EXPECT_EQ(type->seenMode, kCGFocusModeChart);
    EXPECT_EQ(type->seenFlags, kCGFocusFlagsHilite);
    EXPECT_EQ(type->seenView, graph);
    // A focus can also answer a cache that belongs to no view, as those made from null arguments
    // in ChartFocusTest do. Here it has to be the view's own, or the results of the run would not
    // reach the view.
    EXPECT_EQ(type->seenCache, cache);
    EXPECT_EQ(cache->ViewKey(), 3u); // the container index
}

// With no series the type is not asked at all, yet the cache ends valid and no longer pending. The
// cleared drawn flag is what tells this state from a chart that was computed and drawn.
TEST_F(RecalcTest, AChartWithoutSeriesLeavesTheGraphContainerAtTheCachesRectangle) {
    cache->ScheduleRecalc(view, true);
    EXPECT_EQ(type->validations, 0);
    ExpectRect(FrameOf(graph), cache->graphContainerRect);
    EXPECT_EQ(cache->StateFlags() & kCacheDrew, 0);
    EXPECT_EQ(cache->StateFlags() & kCacheRecalcPending, 0);
    EXPECT_NE(cache->StateFlags() & kCacheValid, 0);
}

TEST_F(RecalcTest, ATypeThatClearsTheDrawnFlagLeavesTheGraphContainerAtTheCachesRectangle) {
    AddSeries();
    // The automatic layout test ends with this flag set although its body does not touch it, so
    // the run sets it and the type may take it back. A cleared flag stops the run before drawRect
    // and the container's frame are written.
    type->body = [this](CGFocus*) { cache->SetStateFlags(kCacheDrew, false); };
    // A marker that neither placement would produce, so a write to drawRect by the run would show.
    cache->drawRect = Rect(1, 2, 3, 4);
    cache->ScheduleRecalc(view, true);
    EXPECT_EQ(type->validations, 1);
    ExpectRect(FrameOf(graph), cache->graphContainerRect);
    ExpectRect(cache->drawRect, Rect(1, 2, 3, 4));
    EXPECT_EQ(cache->StateFlags() & kCacheRecalcPending, 0);
}

TEST_F(RecalcTest, AutomaticLayoutDrawsInTheAutomaticRectangleGrownByTheMargins) {
    AddSeries();
    type->body = [this](CGFocus*) {
        cache->extras.marginTop = IntToFixed(1);
        cache->extras.marginBottom = IntToFixed(2);
        cache->extras.marginLeft = IntToFixed(3);
        cache->extras.marginRight = IntToFixed(4);
    };
    cache->ScheduleRecalc(view, true);
    // autoGraphRect is 300 by 200, taken from its own origin as 0, 0, 300, 200. The margins move
    // each side outwards: left 0 - 3, top 0 - 1, right 300 + 4, bottom 200 + 2. The container's
    // frame below keeps the rectangle without margins.
    ExpectRect(cache->drawRect, Rect(-3, -1, 304, 202));
    ExpectRect(FrameOf(graph), cache->autoGraphRect);
    EXPECT_EQ(cache->StateFlags() & (kCacheDrew | kCacheRecalculated | kCacheValid),
              kCacheDrew | kCacheRecalculated | kCacheValid);
}

TEST_F(RecalcTest, PlacedByHandTheMeasuredOvershootGrowsTheMargins) {
    AddSeries();
    // From here the graph rectangle comes from the contents, not from autoGraphRect: 200 by 100,
    // placed at (20, 30).
    contents->SetDisplayFlags(contents->DisplayFlags() | kDisplayFreePlacement);
    contents->SetGraphRect(Rect(20, 30, 220, 130));
    type->body = [this](CGFocus* focus) {
        cache->extras.extraLeft = IntToFixed(1);
        // Extents are recorded while the try state is on; without this line the next call would
        // leave nothing to measure.
        focus->SetTryState(true);
        // The chart draws in the graph's own coordinates: 5 beyond its left side.
        focus->RecordExtent(Rect(-5, 10, 80, 90));
    };
    cache->ScheduleRecalc(view, true);
    // The extent starts at -5 where the graph starts at 0: an overshoot of 5 plus the extra space
    // of 1 gives 6, and drawRect then starts at -6. The other three sides lie inside 200 by 100,
    // so the left bit is the one set.
    EXPECT_EQ(cache->extras.marginLeft, IntToFixed(6));
    EXPECT_EQ(cache->layoutWord, kCacheOverflowLeft);
    ExpectRect(cache->drawRect, Rect(-6, 0, 200, 100));
    ExpectRect(FrameOf(graph), Rect(20, 30, 220, 130));
}

TEST_F(RecalcTest, AClosingWindowOrOneHeldByItsLastReferenceIsLeftAlone) {
    AddSeries();
    const struct {
        const char* name;
        bool closing;
        bool lastReference;
    } rows[] = {{"closing", true, false}, {"last reference", false, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The flags are replaced as a whole, so the second row runs without the closing flag and
        // tests the reference count by itself.
        window->SetOptionFlags(r.closing ? kWindowClosing : 0);
        if (r.lastReference) window->Release();
        cache->ScheduleRecalc(view, true);
        EXPECT_EQ(type->validations, 0);
        ExpectRect(FrameOf(graph), cache->graphContainerRect); // as it was made
        // The skipped run stays marked as pending, so the change is not lost while the window
        // cannot be recalculated.
        EXPECT_NE(cache->StateFlags() & kCacheRecalcPending, 0);
        // Gives back the reference released above, before the fixture lets go of the window in its
        // own way.
        if (r.lastReference) window->AddRef();
    }
    window->SetOptionFlags(0);
    // The same call now runs, which shows that the two conditions held it back and not the setup
    // of the test.
    cache->ScheduleRecalc(view, true);
    EXPECT_EQ(type->validations, 1);
}

TEST_F(RecalcTest, AFailureOfTheTypeIsRethrownOnceTheRunHasCleanedUp) {
    AddSeries();
    type->body = [](CGFocus*) { ThrowError(kStatusTypeFailed); };
    int32_t status = 0;
    try {
        cache->ScheduleRecalc(view, true);
    } catch (CException* e) {
        // Exceptions are thrown as reference-counted pointers: the code is copied out first, then
        // the catcher releases the object. The cast relies on ThrowError throwing a
        // CErrorException.
        status = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(status, kStatusTypeFailed);
    EXPECT_EQ(type->validations, 1);
    // The window's lock and its update batch are given back (the focus of the run went with
    // them: LeakSanitizer would tell).
    ASSERT_NE(window->Semaphore(), nullptr);
    EXPECT_EQ(window->Semaphore()->Holder(), nullptr);
    EXPECT_FALSE(TUpdateGroup::HasRecord(window));
    EXPECT_EQ(cache->Semaphore()->Holder(), nullptr);
    // The next change computes the chart again.
    type->body = nullptr;
    // This call would not reach the type if the failed run had left the cache looking valid or a
    // lock held.
    cache->ScheduleRecalc(view, true);
    EXPECT_EQ(type->validations, 2);
}

TEST_F(RecalcTest, AViewGoneWithARecalculationPendingKillsItAndGivesBackItsHold) {
    AddSeries();
    cache->ScheduleRecalc(view, false);
    ASSERT_NE(cache->PendingRecalc(), nullptr);
    Settle();
    // From here on view, cache and graph point to destroyed objects, so the test reads nothing but
    // the type's counter. Settling first means the action is already waiting on the clock when it
    // is killed.
    chart->DropView(); // the cache goes with its view
    // Tick 1500 is well past the due tick of 1200, and the two yields give an action that survived
    // the view the time to fire.
    AdvanceHostTickCount(500);
    loom->YieldThread();
    loom->YieldThread();
    EXPECT_EQ(type->validations, 0);
}

TEST_F(RecalcTest, ACopyMadeWhileARecalculationIsPendingOwnsNoneOfIt) {
    AddSeries();
    cache->ScheduleRecalc(view, false);
    ASSERT_NE(cache->PendingRecalc(), nullptr);
    ASSERT_NE(cache->LayoutGroup(), nullptr);
    const uint16_t holds = view->ZombieCount();
    {
        // The copy starts with no action and no layout group and with a semaphore of its own.
        // Sharing the first two would let the copy's destructor end what the original still uses.
        TGViewCache copy(*cache);
        EXPECT_EQ(copy.PendingRecalc(), nullptr);
        EXPECT_EQ(copy.LayoutGroup(), nullptr);
        EXPECT_NE(copy.Semaphore(), cache->Semaphore());
    } // the copy going takes nothing of the original's with it
    // An unchanged hold count means that the copy's end did not kill the pending action; the
    // action then still fires at tick 1200 for the original.
    EXPECT_EQ(view->ZombieCount(), holds);
    AdvanceHostTickCount(200);
    ASSERT_TRUE(YieldUntil([&] { return type->validations == 1; }));
}

TEST_F(RecalcTest, MarkingTheLayoutDirtyOpensTheGroupThatEndingCloses) {
    // Marking the layout dirty opens the group and sets the pending bit in one call. Ending the
    // group clears both the pointer and the opened bit.
    cache->MarkViewLayoutDirty(view);
    EXPECT_NE(cache->LayoutGroup(), nullptr);
    EXPECT_EQ(cache->StateFlags() & (kCacheLayoutGroupOpened | kCacheRecalcPending),
              kCacheLayoutGroupOpened | kCacheRecalcPending);
    cache->EndLayoutGroup(view);
    EXPECT_EQ(cache->LayoutGroup(), nullptr);
    EXPECT_EQ(cache->StateFlags() & kCacheLayoutGroupOpened, 0);
    // A group the recalculation opened is ended with its views forgotten.
    cache->ScheduleRecalc(view, false);
    EXPECT_NE(cache->LayoutGroup(), nullptr);
    cache->EndLayoutGroup(view);
    EXPECT_EQ(cache->LayoutGroup(), nullptr);
}

// The placement decides where the rectangle lives: in the cache for automatic layout, in the
// contents for free placement. Setting a size keeps the place and takes nothing but width and
// height from its argument, so autoGraphRect at (5, 6) with 50 by 60 becomes 5, 6, 55, 66.
TEST_F(RecalcTest, GraphRectangleAndSizeFollowThePlacement) {
    TRect r;
    cache->GetGraphRect(contents, &r);
    ExpectRect(r, cache->autoGraphRect);
    cache->SetGraphSize(contents, Rect(0, 0, 50, 60));
    ExpectRect(cache->autoGraphRect, Rect(5, 6, 55, 66));
    cache->GetGraphSize(contents, &r);
    ExpectRect(r, Rect(0, 0, 50, 60));
    contents->SetDisplayFlags(contents->DisplayFlags() | kDisplayFreePlacement);
    contents->SetGraphRect(Rect(20, 30, 220, 130));
    // The argument's own place is ignored: its size is 10 by 20, so the graph at (20, 30) ends at
    // (30, 50).
    cache->SetGraphSize(contents, Rect(100, 100, 110, 120));
    ExpectRect(contents->GraphRect(), Rect(20, 30, 30, 50));
    ExpectRect(cache->autoGraphRect, Rect(5, 6, 55, 66)); // untouched
    cache->GetGraphRect(contents, &r);
    ExpectRect(r, Rect(20, 30, 30, 50));
}

// The focus is tested by itself here, with no chart, window or loom, so the plain kernel fixture
// is enough.
class ChartFocusTest : public KernelTest {};

// A margin is the overshoot beyond drawRect plus the extra space of that side: top 4 + 2, bottom 3
// + 2, left 1 + 3, right 7 + 4. A side that stays inside gets neither margin nor bit, even though
// its extra space is not zero.
TEST_F(ChartFocusTest, CalcTryStateGrowsEachOverflowingSideByItsOvershootAndExtraSpace) {
    const struct {
        const char* name;
        TRect extent;
        Fixed top, bottom, left, right;
        uint32_t bits;
    } rows[] = {
        {"inside", Rect(10, 10, 90, 90), 0, 0, 0, 0, 0},
        {"top", Rect(10, -4, 90, 90), IntToFixed(6), 0, 0, 0, kCacheOverflowTop},
        {"bottom", Rect(10, 10, 90, 103), 0, IntToFixed(5), 0, 0, kCacheOverflowBottom},
        {"left", Rect(-1, 10, 90, 90), 0, 0, IntToFixed(4), 0, kCacheOverflowLeft},
        {"right", Rect(10, 10, 107, 90), 0, 0, 0, IntToFixed(11), kCacheOverflowRight},
        {"all", Rect(-1, -4, 107, 103), IntToFixed(6), IntToFixed(5), IntToFixed(4), IntToFixed(11),
         kCacheOverflowSides},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new focus for each row, because margins do not shrink: with a shared cache the results
        // of one row would hide those of the next.
        CGFocus focus(nullptr, nullptr, nullptr, kCGFocusModeChart, kCGFocusFlagsHilite, nullptr);
        TGViewCache& cache = *focus.ViewCache();
        cache.drawRect = Rect(0, 0, 100, 100);
        cache.extras.extraTop = IntToFixed(2);
        cache.extras.extraBottom = IntToFixed(2);
        cache.extras.extraLeft = IntToFixed(3);
        cache.extras.extraRight = IntToFixed(4);
        focus.SetTryState(true);
        focus.RecordExtent(r.extent);
        focus.CalcTryState();
        EXPECT_EQ(cache.extras.marginTop, r.top);
        EXPECT_EQ(cache.extras.marginBottom, r.bottom);
        EXPECT_EQ(cache.extras.marginLeft, r.left);
        EXPECT_EQ(cache.extras.marginRight, r.right);
        EXPECT_EQ(cache.layoutWord, r.bits);
    }
}

TEST_F(ChartFocusTest, ALargerMarginStaysAndNothingMeasuredChangesNothing) {
    CGFocus focus(nullptr, nullptr, nullptr, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
    TGViewCache& cache = *focus.ViewCache();
    cache.drawRect = Rect(0, 0, 100, 100);
    // Larger than the 5 measured below, so it has to survive: the margin is a maximum, not a
    // replacement, and a side whose margin already suffices sets no overflow bit.
    cache.extras.marginLeft = IntToFixed(20);
    focus.CalcTryState(); // nothing recorded
    EXPECT_EQ(cache.layoutWord, 0u);
    focus.RecordExtent(Rect(-50, 0, 10, 10)); // not measuring: not recorded
    EXPECT_FALSE(focus.HasExtent());
    focus.SetTryState(true);
    focus.RecordExtent(Rect(-5, 0, 10, 10));
    focus.CalcTryState();
    EXPECT_EQ(cache.extras.marginLeft, IntToFixed(20));
    EXPECT_EQ(cache.layoutWord, 0u);
    // Extremes of the 32-bit range do not wrap.
    focus.SetTryState(true);
    focus.RecordExtent(TRect(INT32_MIN, 0, 10, 10));
    // The overshoot from INT32_MAX down to INT32_MIN is 2^32 - 1 before the extra space is even
    // added, far beyond 32 bits. The margin has to stop at INT32_MAX, as a wrapped sum could come
    // out small or negative.
    cache.drawRect = TRect(INT32_MAX, 0, INT32_MAX, 100);
    cache.extras.extraLeft = INT32_MAX;
    focus.CalcTryState();
    EXPECT_EQ(cache.extras.marginLeft, INT32_MAX);
}

} // namespace

namespace {

// A chart object's change reaches the views by its status: recalculated and laid out again for
// a plain change, a recalculation and a new layout, only drawn again for a redraw, left alone for
// a quiet change; every status answers as a plain change.
TEST_F(RecalcTest, AChangeOfAChartObjectRecalculatesTheViewsAsItsStatusAsks) {
    AddSeries();
    struct {
        int32_t status;
        bool recalculated;
    } cases[] = {{kCgChanged, true},
                 {kCgChangedRecalc, true},
                 {kCgChangedLayout, true},
                 {kCgChangedRedraw, false},
                 {kCgChangedQuiet, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The counter runs on through the rows, so each row compares with its own starting value.
        const int before = type->validations;
        // A copy, because IChanged writes its answer back through the pointer.
        int32_t status = c.status;
        contents->IChanged(&status, nullptr, nullptr);
        // The clock is not advanced here, so a run has to come without the 200 ms wait. For the
        // quiet and redraw rows nothing is pending and the condition holds at once.
        ASSERT_TRUE(YieldUntil([&] { return cache->PendingRecalc() == nullptr; }));
        EXPECT_EQ(type->validations > before, c.recalculated);
        EXPECT_EQ(status, kCgChanged);
    }
}

} // namespace
