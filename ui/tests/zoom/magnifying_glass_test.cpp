/*
 * Runs the magnifying glass against a real tracking window that holds a fake zoomable view, and
 * checks the zoom and focus rectangle the view is handed. A drag test queues its mouse or key
 * messages first and then calls Zoom, which takes them from the queue before it returns. The view
 * stores what it is given without clamping, so any limit seen in a result was applied by the
 * glass. Further tests cover the cursor, the beep at a limit, the mouse hook and the resources.
 */
#include "ui/zoom/magnifying_glass.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "runtime/modification_tables/modification_table.h"
#include "ui/desktop/desktop.h"
#include "host/alerts/beep.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A 400 x 300 view that zooms between its limits and notes what it was asked.
class CZoomableView final : public CView {
public:
    CZoomableView() : CView(nullptr) {
        SetSizeDirect({IntToFixed(400), IntToFixed(300)});
        SetViewFlags(0x4018, true);
    }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override {
        if (iid == IID_ISorvexZoomableView) {
            if (ownCount) *ownCount = false;
            zoomable.AddRef();
            return &zoomable;
        }
        return CView::DoAcquireInterface(iid, ownCount);
    }
    // Lives inside the view as a member and forwards its counting there, so a reference to this
    // interface keeps the whole view alive. The back pointer is uncounted because a counted one
    // would make the view hold itself.
    class XZoomable final : public ISorvexZoomableView {
    public:
        explicit XZoomable(CZoomableView* v) : view(v) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return view->AcquireInterface(iid);
        }
        int32_t AddRef() override { return view->AddRef(); }
        int32_t Release() override { return view->Release(); }
        int32_t GetZoom() override { return view->zoom; }
        // Accepts values outside the limits, so a caller that forgot to clamp would show up. The
        // counter tells a zoom to the same value from no zoom at all.
        void SetZoom(int32_t z, const TRect* focus) override {
            view->zoom = z;
            view->focused = focus ? *focus : TRect();
            ++view->zooms;
        }
        void GetZoomLimits(int32_t* minimum, int32_t* maximum) override {
            *minimum = view->minimum;
            *maximum = view->maximum;
        }

    private:
        CZoomableView* view;
    };
    XZoomable zoomable{this};
    // Zooms are 16.16 fixed point: 0x10000 is 100 %, 0x4000 a quarter and 0x80000 eight times.
    int32_t zoom = 0x10000;
    int32_t minimum = 0x4000;
    int32_t maximum = 0x80000;
    TRect focused;
    int32_t zooms = 0;
};

class XRecordingHooks final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IMouseHookService>> {
public:
    int32_t AddMouseHook(int16_t first, int16_t last, int32_t, IVLUnknown*) override {
        added.emplace_back(first, last);
        return 9;
    }
    void RemoveMouseHook(int32_t id) override { removed.push_back(id); }
    std::vector<std::pair<int16_t, int16_t>> added;
    std::vector<int32_t> removed;
};

class MagnifyingGlassTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        before = gMouseCommand;
        // The current command is global, so it is saved and cleared for the test, and TearDown
        // puts it back.
        gMouseCommand = nullptr;
        host = std::make_unique<TTrackingWindow>(u"VorlanoMagnifierTest", 400, 300);
        view = TempRef<CZoomableView>(new CZoomableView);
        host->window->AddSubView(view.Get(), nullptr, 0);
    }
    void TearDown() override {
        // The window goes first, while the test still holds its own reference to the view it
        // contains.
        host.reset();
        view = TempRef<CZoomableView>();
        glass = TempRef<CMagnifyingGlass>();
        CMouseTracker::ResetMultiClick();
        gMouseCommand = before;
        LoomTest::TearDown();
    }
    void Post(uint32_t message, int32_t x, int32_t y, WPARAM w = 0) {
        // y fills the high word and x the low one: (200, 150) becomes 0x009600C8. The mask keeps
        // the sign bits of a negative x out of y.
        PostMessageW(host->hwnd, message, w,
                     static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) |
                                         (static_cast<uint32_t>(x) & 0xFFFF)));
    }
    // A press at (x, y) dragged to (toX, toY) and released there, or cancelled with Escape.
    int32_t Drag(int32_t x, int32_t y, int32_t toX, int32_t toY, bool out, bool escape = false) {
        // The end of the drag must be queued before Zoom is called, because Zoom does not return
        // until tracking ends. Leftover messages are drained first so that they cannot disturb the
        // drag, and the left button is noted as down.
        host->Drain();
        NoteHostKeyInput(kVKLButton, true, false);
        Post(kWMMouseMove, toX, toY);
        if (escape)
            PostMessageW(host->hwnd, kWMKeyDown, kVKEscape, 0);
        else
            Post(kWMLButtonUp, toX, toY);
        return glass->Zoom(host->window, kTrackLeftButton, {IntToFixed(x), IntToFixed(y)}, 0, out);
    }

    CCommand* before = nullptr;
    std::unique_ptr<TTrackingWindow> host;
    TempRef<CZoomableView> view;
    TempRef<CMagnifyingGlass> glass{new CMagnifyingGlass(0, nullptr, 0x107842, 0)};
};

TEST_F(MagnifyingGlassTest, ARectangleDraggedOverTheViewFillsItUpToTheMaximum) {
    // 100 wide over a 400 x 300 view: 4 times, clamped to a maximum of 3.
    view->maximum = 0x30000;
    // The width decides: 400 / 100 gives 4, while the dragged height of 50 would give 300 / 50 =
    // 6.
    EXPECT_EQ(Drag(100, 100, 200, 150, false), 1);
    EXPECT_EQ(view->zoom, 0x30000);
    EXPECT_EQ(view->zooms, 1);
    // The rectangle keeps the view's proportions: 100 wide is 75 high.
    EXPECT_EQ(view->focused,
              TRect(IntToFixed(100), IntToFixed(100), IntToFixed(200), IntToFixed(175)));
    view->maximum = 0x80000;
    view->zoom = 0x10000;
    // Nothing is clamped now. The drag is only 10 high, yet the width still gives 400 / 100 = 4,
    // or 0x40000.
    EXPECT_EQ(Drag(100, 100, 200, 110, false), 1);
    EXPECT_EQ(view->zoom, 0x40000);
}

TEST_F(MagnifyingGlassTest, AClickZoomsInByTwoAndOutByHalfAndEscapeStillZooms) {
    EXPECT_EQ(Drag(100, 100, 100, 100, false), 1);
    EXPECT_EQ(view->zoom, 0x20000);
    view->zoom = 0x10000;
    // As a rectangle this drag of 150 by 100 would give about 2.67, so a result of exactly 2 shows
    // that Escape drops the rectangle.
    EXPECT_EQ(Drag(100, 100, 250, 200, false, true), 1);
    EXPECT_EQ(view->zoom, 0x20000) << "Escape during a drag zooms by 2";
    view->zoom = 0x10000;
    view->minimum = 0x4000;
    EXPECT_EQ(Drag(100, 100, 100, 100, true), 1);
    EXPECT_EQ(view->zoom, 0x8000);
    view->zoom = 0x10000;
    EXPECT_EQ(Drag(100, 100, 100, 100, true, true), 1);
    EXPECT_EQ(view->zoom, 0x8000) << "Escape in zoom-out mode still halves";
}

TEST_F(MagnifyingGlassTest, AtTheLimitTheCursorSaysSoAndAClickOnlyBeeps) {
    const TPoint at{IntToFixed(50), IntToFixed(50)};
    EXPECT_EQ(glass->ZoomCursor(host->window, at, 0), kCursorZoomIn);
    view->zoom = view->maximum;
    EXPECT_EQ(glass->ZoomCursor(host->window, at, 0), kCursorZoomLimit);
    EXPECT_EQ(glass->TargetView(), view.Get());
    const uint32_t beeps = HostBeepCount();
    // At a limit Zoom still returns 1, as it does after a real zoom; the beep and the unchanged
    // call counter tell the two apart.
    EXPECT_EQ(glass->Zoom(host->window, kTrackLeftButton, at, 0, false), 1);
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_EQ(view->zooms, 0);
    view->zoom = view->minimum;
    EXPECT_EQ(glass->Zoom(host->window, kTrackLeftButton, at, 0, true), 1);
    EXPECT_EQ(HostBeepCount(), beeps + 2);
    EXPECT_EQ(view->zooms, 0);
    // Over a view that does not zoom there is no cursor and no zoom.
    host->window->RemoveSubView(view.Get(), 0);
    EXPECT_EQ(glass->ZoomCursor(host->window, at, 0), 0u);
    EXPECT_EQ(glass->Zoom(host->window, kTrackLeftButton, at, 0, false), 0);
    EXPECT_ERROR_STATUS(glass->MouseDown(nullptr, 1, at, 0), kStatusMissing);
}

TEST_F(MagnifyingGlassTest, WhileCurrentItHooksTheDocumentWindows) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<XRecordingHooks> hooks(new XRecordingHooks);
    registry->RegisterService(Sorvex::kMouseHookServiceId, hooks.Get());
    EXPECT_EQ(glass->Class()->baseTag, kCMouseCommandClassTag);
    EXPECT_EQ(glass->CommandFlags() & kMagnifierCommandFlag, kMagnifierCommandFlag);
    glass->SwitchOn(0);
    EXPECT_EQ(hooks->added, (std::vector<std::pair<int16_t, int16_t>>{{80, 90}}));
    EXPECT_EQ(glass->HookRegistration(), 9);
    TempRef<CMouseCommand> other(new CMouseCommand(0, nullptr, nullptr, nullptr, 0, 0));
    // Making another command current ends the hook: the id 9 that the recorder gave out comes back
    // to it, and the registration returns to 0.
    other->SwitchOn(0);
    EXPECT_EQ(hooks->removed, std::vector<int32_t>{9});
    EXPECT_EQ(glass->HookRegistration(), 0);
    registry->UnregisterService(Sorvex::kMouseHookServiceId, hooks.Get());
}

TEST(MagnifyingGlassResources, AltZoomsOutAndTheThreeCursorsAreThere) {
    TEnglishProgramResources resources;
    RItem rule(kModificationResourceType, 3120, static_cast<CDomain*>(nullptr));
    ASSERT_FALSE(rule.IsEmpty());
    THandle h;
    rule.Lock(&h, false);
    TModificationTable table;
    const bool added = table.AddResource(h.Lock(), static_cast<size_t>(rule.Size()));
    // Unlocking comes before the check, because a failing ASSERT_TRUE returns from the test at
    // once and would leave the resource locked.
    rule.Unlock(&h, false);
    ASSERT_TRUE(added);
    ASSERT_EQ(table.CountRecords(kMagnifierModification), 1);
    uint32_t value = 0;
    EXPECT_EQ(table.Lookup(kMagnifierModification, 0x01, 1, &value), 1);
    EXPECT_EQ(value, kMagnifierZoomOut);
    EXPECT_EQ(table.Lookup(kMagnifierModification, 0, 1, &value), 0);
    for (int16_t id : {3120, 3121, 3122}) {
        RItem cursor(kResTypeCursor, id, static_cast<CDomain*>(nullptr));
        ASSERT_FALSE(cursor.IsEmpty()) << id;
        EXPECT_EQ(cursor.Size(), 260) << id;
    }
}

} // namespace
