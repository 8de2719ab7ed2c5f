// Scroll bar controls: range, page and position kept within each other, the bar turned off
// while nothing scrolls, arrows and page areas that repeat while held (on the test clock), the
// thumb tracked under capture with its 32-bit position, keys, and a disabled bar that sends
// nothing.
#include "control_test_support.h"
#include "host/kernel/tick_count.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/screens.h"

using namespace ControlTest;

namespace {

// A vertical bar 17 wide and 200 high at (100, 20): arrows of 17, a shaft of 166.
constexpr int32_t kLeft = 100, kTop = 20, kWidth = 17, kHeight = 200;

class ScrollBars : public TControlTest {
protected:
    void SetUp() override {
        TControlTest::SetUp();
        bar = Control(kScrollBarClass, kSBSVert, kLeft, kTop, kWidth, kHeight);
        Forget();
    }
    void TearDown() override {
        PinHostTickCount(false);
        TControlTest::TearDown();
    }
    // SetScrollInfo with range 0 to max, a page and a position, as the framework sets it.
    int32_t Set(uint32_t mask, int32_t max, uint32_t page, int32_t pos) {
        SCROLLINFO info;
        info.fMask = mask | kSIFDisableNoScroll;
        info.nMax = max;
        info.nPage = page;
        info.nPos = pos;
        return SetScrollInfo(bar, kSBCtl, &info, 1);
    }
    SCROLLINFO Get() {
        SCROLLINFO info;
        info.fMask = kSIFAll;
        EXPECT_TRUE(GetScrollInfo(bar, kSBCtl, &info));
        return info;
    }
    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const TNotice& notice : Notices(kWMVScroll)) {
            EXPECT_EQ(notice.lParam, reinterpret_cast<LPARAM>(bar));
            codes.push_back(static_cast<uint32_t>(LowWord(notice.wParam)));
        }
        return codes;
    }
    HWND bar = nullptr;
};

TEST_F(ScrollBars, RangePageAndPositionKeepWithinEachOther) {
    // A range that all fits in the page turns the bar off; one that scrolls turns it on.
    Set(kSIFRange | kSIFPage, 0, 10, 0);
    SCROLLINFO info = Get();
    EXPECT_EQ(info.nMax, 0);
    EXPECT_EQ(info.nPage, 1u); // never more than the range holds
    Press(kLeft + 8, kTop + 5);
    Release(kLeft + 8, kTop + 5);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Set(kSIFRange | kSIFPage | kSIFPos, 100, 10, 50), 50);
    info = Get();
    EXPECT_EQ(info.nMax, 100);
    EXPECT_EQ(info.nPage, 10u);
    EXPECT_EQ(info.nPos, 50);
    EXPECT_EQ(info.nTrackPos, 50);
    Press(kLeft + 8, kTop + 5);
    Release(kLeft + 8, kTop + 5);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kSBLineUp, kSBEndScroll}));
    // Shrinking the range moves the position to max - page + 1.
    EXPECT_EQ(Set(kSIFRange | kSIFPage, 20, 10, 0), 11);
    EXPECT_EQ(Get().nPos, 11);
    EXPECT_EQ(Set(kSIFPos, 0, 0, -5), 0);
    EXPECT_EQ(Set(kSIFPos, 0, 0, 500), 11);
    // Only a scroll bar control's own bar is kept.
    SCROLLINFO none;
    none.fMask = kSIFAll;
    EXPECT_FALSE(GetScrollInfo(bar, 1, &none));
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    EXPECT_FALSE(GetScrollInfo(parent, kSBCtl, &none));
    EXPECT_FALSE(GetScrollInfo(bar, kSBCtl, nullptr));
    none.fMask = 0;
    EXPECT_FALSE(GetScrollInfo(bar, kSBCtl, &none));
}

TEST_F(ScrollBars, HeldArrowRepeatsOnTheTestClock) {
    PinHostTickCount(true, 10000);
    Set(kSIFRange | kSIFPage | kSIFPos, 100, 10, 50);
    Press(kLeft + 8, kTop + kHeight - 5);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kSBLineDown}));
    AdvanceHostTickCount(200);
    Drain();
    EXPECT_EQ(Codes().size(), 1u); // not before the first delay
    AdvanceHostTickCount(50);
    Drain();
    EXPECT_EQ(Codes().size(), 2u);
    for (int i = 0; i < 3; ++i) {
        AdvanceHostTickCount(50);
        Drain();
    }
    EXPECT_EQ(Codes().size(), 5u);
    // Off the arrow it waits; back on it, it goes on.
    Move(kLeft + 60, kTop + kHeight - 5);
    AdvanceHostTickCount(50);
    Drain();
    EXPECT_EQ(Codes().size(), 5u);
    Move(kLeft + 8, kTop + kHeight - 5);
    AdvanceHostTickCount(50);
    Drain();
    EXPECT_EQ(Codes().size(), 6u);
    Release(kLeft + 8, kTop + kHeight - 5);
    EXPECT_EQ(Codes().back(), kSBEndScroll);
    AdvanceHostTickCount(500);
    Drain();
    EXPECT_EQ(Codes().size(), 7u);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollBars, PageAreasAndKeys) {
    Set(kSIFRange | kSIFPage | kSIFPos, 100, 10, 50);
    // The thumb is in the middle: above it pages up, below it pages down.
    Press(kLeft + 8, kTop + 30);
    Release(kLeft + 8, kTop + 30);
    Press(kLeft + 8, kTop + kHeight - 30);
    Release(kLeft + 8, kTop + kHeight - 30);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kSBPageUp, kSBEndScroll, kSBPageDown, kSBEndScroll}));
    Forget();
    SetFocus(bar);
    for (uint8_t key : {kVKDown, kVKPrior, kVKHome, kVKEnd})
        Key(key);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kSBLineDown, kSBEndScroll, kSBPageUp, kSBEndScroll,
                                              kSBTop, kSBEndScroll, kSBBottom, kSBEndScroll}));
}

TEST_F(ScrollBars, ThumbReportsItsPositionBeyondSixteenBits) {
    Set(kSIFRange | kSIFPage | kSIFPos, 100000, 10000, 0);
    // The thumb starts under the top arrow.
    Press(kLeft + 8, kTop + 17 + 3);
    EXPECT_EQ(GetCapture(), bar);
    for (int32_t y = kTop + 40; y <= kTop + 140; y += 20)
        Move(kLeft + 8, y);
    const auto moves = Notices(kWMVScroll);
    ASSERT_EQ(moves.size(), 6u);
    int32_t last = -1;
    for (const TNotice& move : moves) {
        EXPECT_EQ(LowWord(move.wParam), static_cast<int32_t>(kSBThumbTrack));
        // The message carries 16 bits; the track position holds all 32.
        EXPECT_EQ(static_cast<uint16_t>(HighWord(move.wParam)),
                  static_cast<uint16_t>(move.trackPos));
        EXPECT_GT(move.trackPos, last);
        last = move.trackPos;
    }
    EXPECT_GT(last, 32767);
    EXPECT_EQ(Get().nPos, 0); // the bar moves nothing itself
    Forget();
    Release(kLeft + 8, kTop + 140);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kSBThumbPosition, kSBEndScroll}));
    EXPECT_EQ(Notices(kWMVScroll)[0].trackPos, last);
    EXPECT_EQ(Get().nTrackPos, 0); // tracking over: the track position is the position
    // Dragged to the far end: the last position the page allows.
    Forget();
    Press(kLeft + 8, kTop + 17 + 3);
    Move(kLeft + 8, kTop + kHeight + 50);
    ASSERT_FALSE(Notices(kWMVScroll).empty());
    EXPECT_EQ(Notices(kWMVScroll).back().trackPos, 100000 - 10000 + 1);
    // A lost capture ends the track.
    Forget();
    ReleaseCapture();
    Drain();
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kSBEndScroll}));
}

WNDPROC gParentProcedure = nullptr;
// A parent that destroys the bar when the thumb is let go.
LRESULT DestroysOnThumbPosition(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMVScroll && LowWord(wParam) == static_cast<int32_t>(kSBThumbPosition))
        DestroyWindow(reinterpret_cast<HWND>(lParam));
    return CallWindowProcW(gParentProcedure, window, message, wParam, lParam);
}

TEST_F(ScrollBars, TheParentMayDestroyTheBarWhenTheThumbIsLetGo) {
    Set(kSIFRange | kSIFPage | kSIFPos, 100, 10, 0);
    gParentProcedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        parent, kGWLWndProc, reinterpret_cast<LONG_PTR>(DestroysOnThumbPosition)));
    Press(kLeft + 8, kTop + 17 + 3);
    Move(kLeft + 8, kTop + 60);
    Release(kLeft + 8, kTop + 60);
    SetWindowLongPtrW(parent, kGWLWndProc, reinterpret_cast<LONG_PTR>(gParentProcedure));
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kSBThumbTrack, kSBThumbPosition}))
        << "nothing more from a bar that is gone";
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollBars, DisabledBarSendsNothing) {
    Set(kSIFRange | kSIFPage | kSIFPos, 100, 10, 50);
    ASSERT_TRUE(EnableScrollBar(bar, kSBCtl, kESBDisableBoth));
    Press(kLeft + 8, kTop + 5);
    Release(kLeft + 8, kTop + 5);
    SetFocus(bar);
    Key(kVKDown);
    EXPECT_TRUE(Codes().empty());
    // One arrow off: the other still scrolls.
    EnableScrollBar(bar, kSBCtl, kESBDisableLtUp);
    Press(kLeft + 8, kTop + 5);
    Release(kLeft + 8, kTop + 5);
    EXPECT_TRUE(Codes().empty());
    Press(kLeft + 8, kTop + kHeight - 5);
    Release(kLeft + 8, kTop + kHeight - 5);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kSBLineDown, kSBEndScroll}));
    Forget();
    EnableScrollBar(bar, kSBCtl, kESBEnableBoth);
    EnableWindow(bar, 0);
    Press(kLeft + 8, kTop + 5);
    Release(kLeft + 8, kTop + 5);
    EXPECT_TRUE(Codes().empty());
    EXPECT_FALSE(EnableScrollBar(bar, 0, kESBEnableBoth));
}

TEST_F(ScrollBars, ClassicLook) {
    Set(kSIFRange | kSIFPage | kSIFPos, 100, 50, 0);
    Shoot();
    const int32_t x = kLeft + 8;
    // Arrows raised at both ends, the thumb below the top arrow, the shaft below it.
    EXPECT_EQ(Pixel(kLeft, kTop), HostSystemColorArgb(kColor3DLight));
    EXPECT_EQ(Pixel(x, kTop + kHeight - 17), HostSystemColorArgb(kColor3DLight));
    EXPECT_EQ(Pixel(x, kTop + 17 + 10), HostSystemColorArgb(static_cast<int32_t>(kColorBtnFace)));
    EXPECT_EQ(Pixel(x, kTop + kHeight - 30), HostSystemColorArgb(kColorScrollBar));
    EXPECT_EQ(Pixel(kLeft + 8, kTop + 8), HostSystemColorArgb(kColorBtnText)); // the arrow
    // Turned off: no thumb, grey arrows.
    Set(kSIFRange | kSIFPage, 0, 10, 0);
    Shoot();
    EXPECT_EQ(Pixel(x, kTop + 17 + 10), HostSystemColorArgb(kColorScrollBar));
    EXPECT_EQ(Pixel(kLeft + 8, kTop + 8), HostSystemColorArgb(kColorGrayText));
    EXPECT_EQ(GetSystemMetrics(kSMCxVScroll), kWidth);
    EXPECT_EQ(GetSystemMetrics(kSMCyHScroll), kWidth);
}

} // namespace
