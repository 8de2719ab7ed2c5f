// The least docking area and status bar of the application frame: the area's side, tag and
// thickness from its docked views, and the status bar's height, text and the wait of a first
// help text.
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/services/timer_service.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "ui/application_frame/docking_view.h"
#include "ui/views/layout/layouter.h"
#include "ui/application_frame/status_bar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives a docking bar and a status bar the way the application frame would and checks what they
// answer. The first fixture puts plain views straight into a bar and reads its measurements; the
// status bar tests swap in a timer service whose timers run only when a test fires them. The
// palette tests dock views through AddDockedView, each with a palette object whose dictionary
// holds the stored place, and then compare three things: the bar's rows and entries, the views'
// frames and the dictionary. Frames and points are Fixed, while row thicknesses, user sizes and
// stored values are whole points.
class DockingAreaTest : public KernelTest {};

// Adds the view as a plain subview, so it gets no dock entry and no palette, and the bar can only
// measure its frame. The size is set before the view goes in. The reference from `new` is given up
// at the end, which leaves the area's own hold to keep the view alive for the measurements that
// follow.
void DockAreaView(CDockingView* area, int32_t width, int32_t height, bool hidden = false) {
    auto* docked = new CView;
    docked->SetSizeDirect(TPoint{IntToFixed(width), IntToFixed(height)});
    docked->SetHidden(hidden);
    area->AddSubView(docked, nullptr, 0);
    docked->Release();
}

TEST_F(DockingAreaTest, EachSideHasItsTagAndAnotherSideIsRefused) {
    // Indexed by side number, so the order must follow the numeric values of the kDockSide
    // constants rather than the order they are usually named in.
    const uint32_t tags[kDockSideCount] = {0x348837, 0x348817, 0x348847, 0x348827};
    for (int32_t side = 0; side < kDockSideCount; ++side) {
        TempRef<CDockingView> area(new CDockingView(nullptr, nullptr, side));
        EXPECT_EQ(area->Tag(), tags[side]);
        EXPECT_EQ(area->IsVertical(), side == kDockSideLeft || side == kDockSideRight);
        EXPECT_TRUE(area->TakesPartInLayout());
    }
    // The valid sides are 0 to 3, and 4 and -1 are the nearest values outside at either end. The
    // constructor throws for them, whereas the lookup of a tag by side answers 0 for a side it
    // does not know.
    EXPECT_ERROR_STATUS(new CDockingView(nullptr, nullptr, 4), 0x8003B018);
    EXPECT_ERROR_STATUS(new CDockingView(nullptr, nullptr, -1), 0x8003B018);
    EXPECT_EQ(CDockingView::ViewTagOfSide(9), 0u);
}

TEST_F(DockingAreaTest, TheThicknessStacksTheShownDockedViewsAcross) {
    TempRef<CDockingView> top(new CDockingView(nullptr, nullptr, kDockSideTop));
    EXPECT_EQ(top->Thickness(IntToFixed(800)), 0);
    DockAreaView(top.Get(), 300, 30);
    DockAreaView(top.Get(), 200, 25);
    DockAreaView(top.Get(), 100, 90, true);
    // 30 + 25 = 55: the heights add up although both views would fit side by side in 800 points,
    // and the hidden view's 90 points are left out.
    EXPECT_EQ(top->Thickness(IntToFixed(800)), IntToFixed(55));
    TLayoutPB request;
    request.kindX = kLayoutPBFixed;
    // Only x is a fixed demand, and y starts at 0 so that the 55 found afterwards must have been
    // filled in by the area.
    request.desired = TPoint{IntToFixed(800), 0};
    top->DesiredSizeSelf(&request);
    EXPECT_EQ(request.desired.x, IntToFixed(800));
    EXPECT_EQ(request.desired.y, IntToFixed(55));

    TempRef<CDockingView> left(new CDockingView(nullptr, nullptr, kDockSideLeft));
    // For a vertical bar the directions swap: the view's width of 40 is the thickness and its
    // height of 300 runs along the bar.
    DockAreaView(left.Get(), 40, 300);
    EXPECT_EQ(left->Thickness(IntToFixed(500)), IntToFixed(40));
}

TEST_F(DockingAreaTest, TheStatusBarIsMeasuredAtAWidthAndKeepsItsText) {
    TempRef<CStatusbar> bar(new CStatusbar(nullptr, nullptr));
    EXPECT_EQ(bar->Tag(), kStatusbarViewTag);
    EXPECT_EQ(bar->HeightAt(IntToFixed(300)), IntToFixed(kStatusbarHeight));
    TLayoutPB request;
    request.kindX = kLayoutPBFixed;
    request.desired = TPoint{IntToFixed(640), 0};
    bar->DesiredSizeSelf(&request);
    EXPECT_EQ(request.desired.x, IntToFixed(640));
    EXPECT_EQ(request.desired.y, IntToFixed(kStatusbarHeight));

    EXPECT_FALSE(bar->Shown());
    CStr help("Opens a document");
    bar->SetText(&help, 1);
    EXPECT_TRUE(bar->Shown());
    ASSERT_NE(bar->Text(), nullptr);
    EXPECT_EQ(bar->Text()->ToUTF8(), "Opens a document");
    CStr empty("");
    // An empty text hides the bar just as Clear does. The help text is set again below so that
    // Clear has something to take away.
    bar->SetText(&empty, 0);
    EXPECT_FALSE(bar->Shown());
    bar->SetText(&help, 0);
    bar->Clear();
    EXPECT_FALSE(bar->Shown());
    EXPECT_EQ(bar->Text(), nullptr);
}

// A timer that fires when the test says, and the service that makes it.
class XTestTimer final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ITimer>> {
public:
    explicit XTestTimer(Sorvex::ITimerFunction* f) : function(f) {}
    bool IsOneShot() override { return true; }
    // Counts restarts only. The service writes `delay` directly when it makes a timer, so
    // `restarts` stays 0 until the bar itself sets the interval again.
    void SetInterval(double interval) override {
        ++restarts;
        delay = interval;
    }
    void SetTolerance(double) override {}
    void SetFireTime(double) override {}
    void Invalidate() override { invalidated = true; }
    // Borrowed, with no reference taken, so it may be fired only while the status bar that asked
    // for the timer is alive.
    Sorvex::ITimerFunction* function;
    double delay = 0;
    int32_t restarts = 0;
    bool invalidated = false;
};

class XTestTimers final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ITimerService>> {
public:
    Sorvex::ITimer* CreateTimer(double, double, Sorvex::ITimerFunction*, const TGUID&) override {
        return nullptr;
    }
    // Each timer ends up with two references: the one from `new` goes to the caller with the
    // returned pointer, and the added one belongs to `made`. That is why a test can still read
    // `invalidated` after the bar has dropped its timer.
    Sorvex::ITimer* CreateOneShotTimer(double delay, Sorvex::ITimerFunction* function,
                                       const TGUID&) override {
        auto* timer = new XTestTimer(function);
        timer->delay = delay;
        made.push_back(timer);
        timer->AddRef(); // the test's
        return timer;
    }
    Sorvex::ITimer* CreateTimerAt(double, Sorvex::ITimerFunction*, const TGUID&) override {
        return nullptr;
    }
    ~XTestTimers() override {
        for (XTestTimer* t : made)
            t->Release();
    }
    std::vector<XTestTimer*> made;
};

class StatusbarDelayTest : public KernelTest {
protected:
    // The service is registered before any status bar exists, so that a bar finds these timers
    // when it first needs one. The base fixture is set up first because the registry is acquired
    // from the running kernel.
    void SetUp() override {
        KernelTest::SetUp();
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        timers.Attach(new XTestTimers);
        registry->RegisterService(kTimerServiceId,
                                  static_cast<Sorvex::ITimerService*>(timers.Get()));
    }
    // Undoes SetUp in reverse: the service leaves the registry while `timers` still holds it, and
    // both references go before the base fixture takes the kernel down.
    void TearDown() override {
        registry->UnregisterService(kTimerServiceId,
                                    static_cast<Sorvex::ITimerService*>(timers.Get()));
        timers.Clear();
        registry.Clear();
        KernelTest::TearDown();
    }
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<XTestTimers> timers;
};

TEST_F(StatusbarDelayTest, AFirstHelpTextWaitsTheDoubleClickTimeAndOnlyTheLastOneComes) {
    TempRef<CStatusbar> bar(new CStatusbar(nullptr, nullptr));
    const CStr first("Opens a document"), second("Saves the document"), third("Prints it");
    bar->SetText(&first, kStatusTextDelayed);
    ASSERT_EQ(timers->made.size(), 1u);
    EXPECT_DOUBLE_EQ(timers->made[0]->delay, 0.5) << "the double-click time";
    EXPECT_FALSE(bar->Shown());
    // The next entry within the wait: the same timer starts again, with the new text.
    bar->SetText(&second, kStatusTextDelayed);
    EXPECT_EQ(timers->made.size(), 1u);
    EXPECT_EQ(timers->made[0]->restarts, 1);
    ASSERT_NE(bar->PendingText(), nullptr);
    EXPECT_EQ(bar->PendingText()->ToUTF8(), "Saves the document");
    // An empty text does not end the wait.
    const CStr empty("");
    bar->SetText(&empty, 0);
    EXPECT_NE(bar->PendingText(), nullptr);
    // Plays the part of the timer service when the wait is over. The pending text becomes the
    // shown one, and PendingText is null afterwards.
    timers->made[0]->function->Fire(timers->made[0]);
    EXPECT_TRUE(bar->Shown());
    EXPECT_EQ(bar->Text()->ToUTF8(), "Saves the document");
    EXPECT_EQ(bar->PendingText(), nullptr);
    // While a text is shown the next one comes at once.
    bar->SetText(&third, kStatusTextDelayed);
    EXPECT_EQ(bar->Text()->ToUTF8(), "Prints it");
    EXPECT_EQ(timers->made.size(), 1u);

    // The menu closing before the wait is over shows nothing and stops the timer.
    bar->Clear();
    // Clear has just hidden the bar, so this counts as a first text again and has to wait. The
    // timer that already fired is not used a second time, hence two in `made`.
    bar->SetText(&first, kStatusTextDelayed);
    ASSERT_EQ(timers->made.size(), 2u);
    bar->Clear();
    EXPECT_TRUE(timers->made[1]->invalidated);
    EXPECT_EQ(bar->PendingText(), nullptr);
    EXPECT_FALSE(bar->Shown());
}

} // namespace

// ---- Docked palettes: rows, places kept in the palette's state, moves and splitters ----

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/value.h"

namespace {

// A palette whose state is a dictionary of the collection service; it notes its dockings.
class TNotingPalette final : public IDockPalette {
public:
    // The palette keeps the created dictionary's reference until its destructor, while the
    // collection service is let go at the end of the constructor.
    TNotingPalette() {
        TempRef<Sorvex::ICollectionService> collections(Sorvex::AcquireCollectionService());
        state = static_cast<Sorvex::IMutableDictionary*>(collections->CreateObject(
            Sorvex::kCollectionKindDictionary, Sorvex::IID_IMutableDictionary, 0));
    }
    ~TNotingPalette() {
        if (state) state->Release();
    }
    // Hands out the palette's own pointer without adding a reference, so the palette must outlive
    // the bar's use of it.
    Sorvex::IMutableDictionary* DockDictionary() override { return state; }
    void Docked(CView* view, bool v) override {
        dockedView = view;
        vertical = v;
        ++dockings;
    }
    uint32_t Key(const char* name) { return state->KeyForName(name); }
    // The default -99 stands for a key that was never written. The splitter test relies on it to
    // tell "nothing stored" from a stored width.
    int32_t Int(const char* name) { return state->GetInteger(Key(name), -99); }

    Sorvex::IMutableDictionary* state = nullptr;
    CView* dockedView = nullptr;
    bool vertical = false;
    int32_t dockings = 0;
};

// A tool group: it answers its dock flags.
class CToolGroupView final : public CView {
public:
    explicit CToolGroupView(uint8_t f) : flags(f) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Only the dock flags are answered here, as a 16-bit integer with status 0. Any other
        // property still goes to CView, so the view behaves normally in all else.
        if (tag != kDockFlagsProperty) return CView::GetProperty(tag, out, parameter, flag);
        *out = TValue(kTypeInt16, static_cast<uintptr_t>(flags));
        return 0;
    }

private:
    uint8_t flags;
};

class DockedPaletteTest : public KernelTest {
protected:
    // A bar of the side, `along` long.
    static TempRef<CDockingView> Bar(int32_t side, int32_t along) {
        TempRef<CDockingView> bar(new CDockingView(nullptr, nullptr, side));
        const bool vertical = side == kDockSideLeft || side == kDockSideRight;
        // Sets the length alone and leaves the size across at 0. Tests that need points inside the
        // bar, or a view placed from the right edge, resize it again once the thickness is known.
        bar->Resize(0, 0, vertical ? 0 : IntToFixed(along), vertical ? IntToFixed(along) : 0, 0);
        return bar;
    }
    // The caller owns the returned view, and the tests wrap it in a TempRef at once. With flags 0
    // it is a plain CView, which docks as a resizable palette; other flags make a tool group.
    static CView* Palette(int32_t width, int32_t height, uint8_t flags = 0) {
        CView* view = flags ? new CToolGroupView(flags) : new CView;
        view->SetSizeDirect(TPoint{IntToFixed(width), IntToFixed(height)});
        return view;
    }
    static TPoint Pt(int32_t x, int32_t y) { return TPoint{IntToFixed(x), IntToFixed(y)}; }
};

TEST_F(DockedPaletteTest, AFirstDockingGoesToRowZeroAtTheEndAndARowOfItsOwnWithASplitter) {
    TempRef<CDockingView> bar(Bar(kDockSideLeft, 600));
    TNotingPalette palette;
    TempRef<CView> view(Palette(200, 300));
    bar->AddDockedView(view.Get(), &palette);
    EXPECT_EQ(palette.dockings, 1);
    EXPECT_EQ(palette.dockedView, view.Get());
    EXPECT_TRUE(palette.vertical);
    const TDockEntry* entry = bar->EntryOf(view.Get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->row, 0);
    EXPECT_EQ(entry->order, kDockFirstOrder);
    EXPECT_EQ(view->SuperView(), bar.Get());
    ASSERT_EQ(bar->Rows().size(), 1u);
    EXPECT_TRUE(bar->Rows()[0].splitter);
    // The row counts the gap of its splitter, 200 + 5 = 205 points, and the bar's Fixed thickness
    // below is the same number.
    EXPECT_EQ(bar->Rows()[0].thickness, 200 + kDockSplitterGap);
    // The view runs the bar's length and keeps its width across.
    EXPECT_EQ(view->Location().x, 0);
    EXPECT_EQ(view->Size().x, IntToFixed(200));
    EXPECT_EQ(view->Location().y + view->Size().y, IntToFixed(600));
    EXPECT_EQ(bar->Thickness(IntToFixed(600)), IntToFixed(205));
    // Docking the same view again changes nothing.
    bar->AddDockedView(view.Get(), &palette);
    EXPECT_EQ(bar->EntryCount(), 1u);
}

TEST_F(DockedPaletteTest, ResizablePalettesTakeARowEachWhileToolGroupsShareOneAsTheLengthAllows) {
    // With a gap of 5 the first case comes to 2 * (30 + 5) = 70. Tool groups have no splitter, so
    // one shared row is 30 thick. At length 150 the two widths of 100 do not fit together, which
    // gives two rows and 30 + 30 = 60.
    struct TCase {
        int32_t length;
        uint8_t flags;
        size_t rows;
        int32_t thickness; // of the whole bar
    } cases[] = {
        {800, 0, 2, 2 * (30 + kDockSplitterGap)}, // resizable: one row each, with splitters
        {800, kDockFlagFixed, 1, 30},             // two tool groups of 100 side by side
        {150, kDockFlagFixed, 2, 60},             // too short for both: the second wraps
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.length * 10 + c.flags);
        TempRef<CDockingView> bar(Bar(kDockSideTop, c.length));
        TNotingPalette first, second;
        TempRef<CView> a(Palette(100, 30, c.flags));
        TempRef<CView> b(Palette(100, 30, c.flags));
        bar->AddDockedView(a.Get(), &first);
        bar->AddDockedView(b.Get(), &second);
        EXPECT_FALSE(first.vertical);
        EXPECT_EQ(bar->Rows().size(), c.rows);
        EXPECT_EQ(bar->Thickness(IntToFixed(c.length)), IntToFixed(c.thickness));
        if (c.rows == 1) {
            // Side by side, the second after the first.
            EXPECT_EQ(a->Location().y, b->Location().y);
            EXPECT_GE(b->Location().x, a->Location().x + a->Size().x);
        }
    }
}

TEST_F(DockedPaletteTest, TheStoredPlaceComesBackAndAFinishedMoveIsStored) {
    TempRef<CDockingView> bar(Bar(kDockSideRight, 500));
    TNotingPalette palette;
    // The dictionary is filled before the view is docked, because docking is what reads the stored
    // place.
    palette.state->SetInteger(palette.Key(kDockKeyRow), 2, false);
    palette.state->SetInteger(palette.Key(kDockKeyOrder), -4, false); // negative: 0
    palette.state->SetBoolean(palette.Key(kDockKeyNewRow), true, false);
    palette.state->SetInteger(palette.Key(kDockKeyOffset), -30, false); // below the default
    palette.state->SetInteger(palette.Key(kDockKeyWidth), 120, false);
    TempRef<CView> view(Palette(200, 100));
    bar->AddDockedView(view.Get(), &palette);
    const TDockEntry* entry = bar->EntryOf(view.Get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->row, 2);
    EXPECT_EQ(entry->order, 0);
    EXPECT_TRUE(entry->newRow);
    EXPECT_EQ(entry->offset, 1); // a vertical bar's default start
    // The stored width is the docked size across, from the right edge.
    EXPECT_EQ(entry->across, 120);
    // The row number 2 of the entry is not an index into Rows(): this bar has a single row, and it
    // is found at 0. That is also why the move finished below stores row 0.
    EXPECT_EQ(bar->Rows()[0].thickness, 120 + kDockSplitterGap);
    // 125 is the stored width of 120 plus the gap of 5. On a right-hand bar the view lies against
    // the outer edge, so the gap comes first and the view starts at x = 5.
    bar->Resize(0, 0, IntToFixed(125), IntToFixed(500), 0);
    EXPECT_EQ(view->Location().x, IntToFixed(5));

    // The drag is finished without any MoveTo in between, so a store writes the place even when
    // the view has not moved.
    ASSERT_TRUE(bar->BeginMove(view.Get(), Pt(60, 40)));
    bar->FinishDrag(kDockFinishStore);
    EXPECT_FALSE(bar->IsMoving());
    EXPECT_TRUE(palette.state->GetBoolean(palette.Key(kDockKeyDocked), false));
    EXPECT_EQ(palette.Int(kDockKeyRow), 0); // its row among the rows there are
    EXPECT_EQ(palette.Int(kDockKeyOrder), 0);
    EXPECT_EQ(palette.state->GetName(palette.Key(kDockKeySite), 0), palette.Key("right"));
    EXPECT_GT(palette.state->GetDate(palette.Key(kDockKeyDate), -1), -1);
}

TEST_F(DockedPaletteTest, AMoveTakesANewRowAtTheOuterEdgeAndControlOrLeavingPullsTheViewOut) {
    TempRef<CDockingView> bar(Bar(kDockSideLeft, 400));
    // 410 is two rows of 205, so the points used below fall inside the bar.
    bar->Resize(0, 0, IntToFixed(410), IntToFixed(400), 0);
    TNotingPalette first, second;
    TempRef<CView> a(Palette(200, 100));
    TempRef<CView> b(Palette(200, 100));
    bar->AddDockedView(a.Get(), &first);
    bar->AddDockedView(b.Get(), &second);
    ASSERT_EQ(bar->Rows().size(), 2u);
    EXPECT_EQ(b->Location().x, IntToFixed(205)); // the second row
    ASSERT_TRUE(bar->BeginMove(b.Get(), Pt(300, 50)));
    // At the outer edge: a new row there, before the first palette's.
    EXPECT_TRUE(bar->MoveTo(Pt(1, 50), false));
    EXPECT_EQ(b->Location().x, 0);
    EXPECT_EQ(a->Location().x, IntToFixed(205));
    // Holding Control, or going beyond the bar, takes the view out.
    EXPECT_FALSE(bar->MoveTo(Pt(1, 50), true));
    // 420 lies past the width of 410, and 450 on the next line past the length of 400, so leaving
    // in either direction is refused without Control.
    EXPECT_FALSE(bar->MoveTo(Pt(420, 50), false));
    EXPECT_FALSE(bar->MoveTo(Pt(100, 450), false));
    bar->FinishDrag(kDockFinishUndock);
    EXPECT_EQ(bar->EntryCount(), 1u);
    EXPECT_EQ(bar->EntryOf(b.Get()), nullptr);
    EXPECT_EQ(b->SuperView(), nullptr);
    // The default passed here is true, so a false answer proves that undocking wrote the key.
    EXPECT_FALSE(second.state->GetBoolean(second.Key(kDockKeyDocked), true));
    EXPECT_EQ(a->Location().x, 0); // the remaining palette moves out to the edge
}

TEST_F(DockedPaletteTest, ARestoredMoveGoesBackToTheStoredPlace) {
    TempRef<CDockingView> bar(Bar(kDockSideLeft, 400));
    bar->Resize(0, 0, IntToFixed(410), IntToFixed(400), 0);
    TNotingPalette first, second;
    TempRef<CView> a(Palette(200, 100));
    TempRef<CView> b(Palette(200, 100));
    bar->AddDockedView(a.Get(), &first);
    bar->AddDockedView(b.Get(), &second);
    ASSERT_TRUE(bar->BeginMove(b.Get(), Pt(300, 50)));
    // This changes the layout for real during the drag, as the previous test shows; the restore
    // below has to put both views back.
    EXPECT_TRUE(bar->MoveTo(Pt(1, 50), false));
    bar->FinishDrag(kDockFinishRestore);
    EXPECT_EQ(a->Location().x, 0);
    EXPECT_EQ(b->Location().x, IntToFixed(205));
    // Finishing without a move does nothing.
    bar->FinishDrag(kDockFinishUndock);
    EXPECT_EQ(bar->EntryCount(), 2u);
}

TEST_F(DockedPaletteTest, AnEmptyBarTakesADropWithinFivePointsAcross) {
    TempRef<CDockingView> left(new CDockingView(nullptr, nullptr, kDockSideLeft));
    // The four lengths are edges: the bar has no width at x = 0 and runs from y = 20 to y = 420.
    // Across, 5 points either way are accepted; along, the ends count but nothing beyond them
    // does, so 420 passes while 19 and 421 fail.
    left->Resize(0, IntToFixed(20), 0, IntToFixed(420), 0);
    const struct {
        int32_t x, y;
        bool accepted;
    } cases[] = {{0, 100, true}, {5, 100, true}, {-5, 100, true}, {6, 100, false},
                 {3, 19, false}, {3, 420, true}, {3, 421, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        EXPECT_EQ(left->AcceptsPoint(Pt(c.x, c.y)), c.accepted);
    }
    // A bar with a palette takes its own rectangle only.
    TNotingPalette palette;
    TempRef<CView> view(Palette(100, 100));
    left->AddDockedView(view.Get(), &palette);
    // The width is now 100 + 5 = 105. The point at 108 would lie within the 5 points granted to an
    // empty bar, and its refusal shows that a bar with a palette gives no such margin.
    left->Resize(0, IntToFixed(20), IntToFixed(105), IntToFixed(420), 0);
    EXPECT_TRUE(left->AcceptsPoint(Pt(104, 30)));
    EXPECT_FALSE(left->AcceptsPoint(Pt(108, 30)));
}

TEST_F(DockedPaletteTest, ASplitterDragSizesTheRowAndIsStoredOnlyWhenReleased) {
    TempRef<CDockingView> bar(Bar(kDockSideLeft, 400));
    TNotingPalette palette;
    TempRef<CView> view(Palette(200, 100));
    bar->AddDockedView(view.Get(), &palette);
    // The splitter gap lies on the row's inner side.
    EXPECT_EQ(bar->SplitterRowAt(Pt(203, 50)), 0);
    // The gap covers 200 to 205, and its far edge still belongs to row 0. Inside the palette or
    // beyond the bar the answer is -1.
    EXPECT_EQ(bar->SplitterRowAt(Pt(205, 50)), 0);
    EXPECT_EQ(bar->SplitterRowAt(Pt(100, 50)), -1);
    EXPECT_EQ(bar->SplitterRowAt(Pt(240, 50)), -1);
    // The user size leaves out the gap, so 250 gives a row of 255. The view follows at once,
    // before the drag has ended.
    bar->SetRowUserSize(0, 250);
    EXPECT_EQ(bar->Rows()[0].thickness, 255);
    EXPECT_EQ(view->Size().x, IntToFixed(250));
    // True cancels the drag: the row returns to 205 and the dictionary still has no width, which
    // is what -99 says. The second drag ends with false and stores 250.
    bar->EndRowResize(0, true);
    EXPECT_EQ(bar->Rows()[0].thickness, 205);
    EXPECT_EQ(palette.Int(kDockKeyWidth), -99);
    bar->SetRowUserSize(0, 250);
    bar->EndRowResize(0, false);
    EXPECT_EQ(palette.Int(kDockKeyWidth), 250);
    EXPECT_EQ(bar->Rows()[0].thickness, 255);
    // Rows that are not there are left alone.
    bar->SetRowUserSize(3, 10);
    bar->EndRowResize(-1, false);
    EXPECT_EQ(bar->Rows()[0].thickness, 255);
}

TEST_F(DockedPaletteTest, TheBarLetsItsDockedViewsGoAndAPaletteWithoutStateKeepsItsSizes) {
    class TStatelessPalette final : public IDockPalette {
    public:
        // Without a dictionary there is no stored place to read and nowhere to write one, so
        // docking, finishing a move and removing must all do without it.
        Sorvex::IMutableDictionary* DockDictionary() override { return nullptr; }
        void Docked(CView*, bool) override {}
    } stateless;
    // Held outside the inner block so that the view outlives the bar and can be read afterwards.
    TempRef<CView> view(Palette(80, 60));
    {
        TempRef<CDockingView> bar(Bar(kDockSideBottom, 300));
        bar->AddDockedView(view.Get(), &stateless);
        EXPECT_EQ(bar->Rows()[0].thickness, 60 + kDockSplitterGap);
        ASSERT_TRUE(bar->BeginMove(view.Get(), Pt(10, 10)));
        bar->FinishDrag(kDockFinishStore); // nothing to store into
        bar->RemoveSubView(view.Get(), 0);
        EXPECT_EQ(bar->EntryCount(), 0u);
        // Docked again on purpose: the bar is destroyed at the end of this block with the view
        // still in it and has to let go of it.
        bar->AddDockedView(view.Get(), &stateless);
    }
    // The bar is gone; the view is still whole.
    EXPECT_EQ(view->Size().y, IntToFixed(60));
}

} // namespace
