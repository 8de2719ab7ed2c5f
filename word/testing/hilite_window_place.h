// A word view of "Hello world" on a headless window of stripes, with a selection of the text:
// the place where the hilite tests read the pixels the view inverts.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/display_focus.h"
#include "host/graphics/graphics_region.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "ui/views/container.h"
#include "ui/views/view_interfaces.h"
#include "word/testing/styled_text_place.h"
#include "word/testing/hilite_window.h"
#include "word/views/word_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace word_testing {

// Rounds a 16.16 fixed value to the nearest whole pixel. Halves go up on both sides of zero:
// 0x18000 (1.5) gives 2, and -1.5 gives -1.
inline int32_t Pixel(Fixed value) {
    return static_cast<int32_t>(std::floor(static_cast<double>(value) / 65536.0 + 0.5));
}

// SetUp builds window, root view, text, reflow, view and selection in that order, then keeps a
// picture in `background`. A test can call Select, let the view draw, take Pixels again, and have
// Differing compare the two pictures against the box from PixelBox.
class WordViewHiliteTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        WNDCLASSEXW c;
        c.lpfnWndProc = &StripedProcedure;
        c.lpszClassName = kHiliteWindowClass;
        RegisterClassExW(&c);
        // A popup without a border has a client area as large as the window, so client coordinates
        // run from 0 to kSide - 1, as Pixels reads them.
        window = CreateWindowExW(0, kHiliteWindowClass, u"", kWSPopup | kWSVisible, 0, 0, kSide,
                                 kSide, nullptr, nullptr, nullptr, nullptr);
        root = new CHiliteRootView;
        root->window = window;
        root->SetSizeDirect(TPoint(IntToFixed(kSide), IntToFixed(kSide)));
        root->SetVisibleOnScreen(true);
        place = new TStyledTextPlace;
        reflow = new CTextReflow(place->Text(), 1, 0);
        // The reflow joins the text before the insertion and is laid out only once it has both
        // text and area.
        place->Text()->AddReflow(reflow);
        place->Insert(0, u"Hello world");
        const TRect area{0, 0, 180 << 16, 60 << 16};
        reflow->SetArea(&area);
        reflow->ReflowAll();
        reflow->ReflowNow(false);
        // The frame is as large as the reflow's area, 190 - 10 = 180 by 80 - 20 = 60, but moved by
        // (10, 20) in the root.
        const TRect frame{10 << 16, 20 << 16, 190 << 16, 80 << 16};
        view = new CWordView(nullptr, root, &frame, reflow, 1, 0, 0);
        view->SetVisibleOnScreen(true);
        view->SetHiliteState(kWordHiliteActiveBelow);
        selection = new CTextSelList(Text(), nullptr, nullptr, 0, nullptr, nullptr);
        // The stripes must be painted and the queue emptied before the picture is taken, or later
        // paints would count as differences.
        UpdateWindow(window);
        Drain();
        background = Pixels();
    }
    void TearDown() override {
        selection->Release();
        view->Release();
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        root->Release();
        // The window goes before its class, since a class with a live window cannot be
        // unregistered.
        DestroyWindow(window);
        UnregisterClassW(kHiliteWindowClass, nullptr);
        Drain();
        KernelTest::TearDown();
    }
    // Dispatches what is queued for this thread, for whichever window, and returns without waiting
    // once the queue is empty.
    static void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&message);
    }
    CWordContents* Text() { return place->Text(); }
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> pixels;
        HDC context = GetDC(window);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                uint32_t argb = 0;
                // The context's origin turns window coordinates into those of the surface, which
                // need not start at the window's corner.
                context->surface->GetPixel(x + context->originX, y + context->originY, &argb);
                // Alpha is forced to opaque so that only colour can make two pixels differ.
                pixels.push_back(argb | 0xFF000000);
            }
        ReleaseDC(window, context);
        return pixels;
    }
    // The one record of the selection becomes from..to.
    void Select(int32_t from, int32_t to) {
        // AddSelection would otherwise add to the records of an earlier call.
        selection->RemoveAllSelections();
        TTextSelection record;
        record.range.start = place->Blocks()->NewTPAt(from, 0);
        record.range.end = place->Blocks()->NewTPAt(to, 0);
        selection->AddSelection(record, true);
    }
    // The window pixels of the hilite of from..to as the view's display maps it.
    HostGraphics::TRect PixelBox(int32_t from, int32_t to) {
        RShape shape;
        TempRef<IFocus> focus(view->Focus(0));
        EXPECT_TRUE(reflow->HiliteRange(nullptr, from, to, kHiliteKindSelection, 0, kModeLineAfter,
                                        &shape));
        TRect r;
        // The bounds enclose the whole shape, so a range over several lines gives one box around
        // them all.
        shape.LocalBounds(&r);
        TempRef<Sorvex::IDisplayFocus> display(static_cast<Sorvex::IDisplayFocus*>(
            focus->AcquireInterface(Sorvex::kIID_IDisplayFocus)));
        const TPoint a = display->LocalToDevice(TPoint{r.left, r.top});
        const TPoint b = display->LocalToDevice(TPoint{r.right, r.bottom});
        // The edges are rounded before subtracting, so the size fits the rounded edges: 10.4 to
        // 20.6 becomes 10 to 21, width 11, not the 10 that rounding 10.2 would give.
        return {Pixel(a.x), Pixel(a.y), Pixel(b.x) - Pixel(a.x), Pixel(b.y) - Pixel(a.y)};
    }
    // Pixels that differ between two pictures, and whether all lie inside the box.
    static int32_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                             const HostGraphics::TRect* inside, int32_t* outside) {
        int32_t count = 0;
        *outside = 0;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                // Row by row, as Pixels stores them: x 3, y 2 is at 403. Both pictures must hold
                // kSide * kSide pixels.
                const size_t at = static_cast<size_t>(y * kSide + x);
                if (a[at] == b[at]) continue;
                ++count;
                // Right and bottom edges are exclusive: x 10 with width 5 covers 10 to 14. With a
                // null box `outside` stays 0; pixels outside a box are in the returned count too.
                if (inside && !(x >= inside->x && x < inside->x + inside->width && y >= inside->y &&
                                y < inside->y + inside->height))
                    ++*outside;
            }
        return count;
    }

    HWND window = nullptr;
    CHiliteRootView* root = nullptr;
    TStyledTextPlace* place = nullptr;
    CTextReflow* reflow = nullptr;
    CWordView* view = nullptr;
    CTextSelList* selection = nullptr;
    std::vector<uint32_t> background;
};

} // namespace word_testing
