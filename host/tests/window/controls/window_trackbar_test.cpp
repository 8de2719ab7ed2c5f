// Trackbars and progress bars: ticks every frequency positions (none with TBS_NOTICKS), the
// thumb dragged and moved by keys with the codes the parent hears, and the classic looks,
// enabled and disabled, sampled in the screenshot.
#include "control_test_support.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"

using namespace ControlTest;

namespace {

// A horizontal trackbar at (20, 100), 200 by 40: the thumb's centre runs from x 29 to 210, the
// thumb 11 wide and 21 high from y 104 (ticks below) or 109 (ticks above).
constexpr int32_t kTrackLeft = 20, kTrackTop = 100, kTrackWidth = 200, kTrackHeight = 40;
constexpr int32_t kFirst = kTrackLeft + 9, kLast = kTrackLeft + 190;

class Trackbars : public TControlTest {
protected:
    HWND Bar(uint32_t style, int32_t frequency = 20) {
        HWND bar = Control(kTrackbarClass, style, kTrackLeft, kTrackTop, kTrackWidth, kTrackHeight);
        SendMessageW(bar, kTBMSetTicFreq, static_cast<WPARAM>(frequency), 0);
        Forget();
        return bar;
    }
    // The x of each tick drawn along a row, in the system colour.
    std::vector<int32_t> TicksOnRow(int32_t y, int32_t colour) {
        std::vector<int32_t> ticks;
        for (int32_t x = kTrackLeft; x < kTrackLeft + kTrackWidth; ++x)
            if (Pixel(x, y) == HostSystemColorArgb(colour)) ticks.push_back(x);
        return ticks;
    }
    std::vector<std::pair<uint32_t, int32_t>> Reports(uint32_t message = kWMHScroll) {
        std::vector<std::pair<uint32_t, int32_t>> reports;
        for (const TNotice& notice : Notices(message))
            reports.emplace_back(static_cast<uint32_t>(LowWord(notice.wParam)),
                                 HighWord(notice.wParam));
        return reports;
    }
};

using TReports = std::vector<std::pair<uint32_t, int32_t>>;

TEST_F(Trackbars, TicksEveryFrequencyPositions) {
    const struct {
        const char* what;
        uint32_t style;
        int32_t row; // the row of the ticks
        size_t ticks;
    } cases[] = {
        {"below", kTBSAutoTicks, kTrackTop + 4 + 21 + 2, 6},
        {"above", kTBSAutoTicks | kTBSTop, kTrackTop + 4, 6},
        {"both, above", kTBSAutoTicks | kTBSBoth, kTrackTop + 4, 6},
        {"both, below", kTBSAutoTicks | kTBSBoth, kTrackTop + 9 + 21 + 2, 6},
        {"the ends only", 0, kTrackTop + 4 + 21 + 2, 2},
        {"none", kTBSAutoTicks | kTBSNoTicks, kTrackTop + 4 + 21 + 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HWND bar = Bar(c.style);
        Shoot();
        const auto ticks = TicksOnRow(c.row, kColorBtnText);
        ASSERT_EQ(ticks.size(), c.ticks);
        if (!ticks.empty()) {
            EXPECT_EQ(ticks.front(), kFirst);
            EXPECT_EQ(ticks.back(), kLast);
        }
        // Evenly spaced: 20 of 100 positions over 181 pixels.
        for (size_t i = 1; i + 1 < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i] - ticks[i - 1], 36, 1);
        EXPECT_EQ(static_cast<size_t>(SendMessageW(bar, kTBMGetNumTics, 0, 0)), c.ticks);
        DestroyWindow(bar);
    }
}

TEST_F(Trackbars, GetPosFollowsADrag) {
    HWND bar = Bar(kTBSAutoTicks);
    const int32_t y = kTrackTop + 14;
    Press(kFirst, y);
    EXPECT_EQ(GetCapture(), bar);
    EXPECT_TRUE(Reports().empty()); // a press on the thumb tells nothing yet
    Move(kLast, y);
    EXPECT_EQ(SendMessageW(bar, kTBMGetPos, 0, 0), 100);
    Move((kFirst + kLast + 1) / 2, y);
    EXPECT_EQ(SendMessageW(bar, kTBMGetPos, 0, 0), 50);
    Move(0, y);
    EXPECT_EQ(SendMessageW(bar, kTBMGetPos, 0, 0), 0);
    Move(kFirst, y); // the same position: nothing to tell
    Release(kFirst, y);
    EXPECT_EQ(Reports(), (TReports{{kTBThumbTrack, 100},
                                   {kTBThumbTrack, 50},
                                   {kTBThumbTrack, 0},
                                   {kTBThumbPosition, 0},
                                   {kTBEndTrack, 0}}));
    for (const TNotice& notice : Notices(kWMHScroll))
        EXPECT_EQ(notice.lParam, reinterpret_cast<LPARAM>(bar));
    // A press beside the thumb moves it a page towards the pointer.
    Forget();
    Press(kLast, y);
    Release(kLast, y);
    EXPECT_EQ(SendMessageW(bar, kTBMGetPos, 0, 0), 20);
    EXPECT_EQ(Reports(), (TReports{{kTBPageDown, 0}, {kTBEndTrack, 0}}));
}

TEST_F(Trackbars, KeysMoveByLineAndPage) {
    HWND bar = Bar(kTBSAutoTicks);
    SetFocus(bar);
    Drain();
    const struct {
        uint8_t key;
        uint32_t code;
        LRESULT pos;
    } steps[] = {
        {kVKRight, kTBLineDown, 1},  {kVKNext, kTBPageDown, 21}, {kVKLeft, kTBLineUp, 20},
        {kVKPrior, kTBPageUp, 0},    {kVKUp, kTBLineUp, 0},      {kVKEnd, kTBBottom, 100},
        {kVKDown, kTBLineDown, 100}, {kVKHome, kTBTop, 0},
    };
    for (const auto& step : steps) {
        Forget();
        Key(step.key);
        EXPECT_EQ(SendMessageW(bar, kTBMGetPos, 0, 0), step.pos) << int{step.key};
        EXPECT_EQ(Reports(), (TReports{{step.code, 0}, {kTBEndTrack, 0}})) << int{step.key};
    }
    SendMessageW(bar, kTBMSetLineSize, 0, 5);
    SendMessageW(bar, kTBMSetPageSize, 0, 50);
    Key(kVKRight);
    Key(kVKNext);
    EXPECT_EQ(SendMessageW(bar, kTBMGetPos, 0, 0), 55);
    // A vertical bar reports as WM_VSCROLL; a disabled one takes no key.
    HWND vertical = Control(kTrackbarClass, kTBSVert, 300, 20, 40, 200);
    SetFocus(vertical);
    Forget();
    Key(kVKDown);
    EXPECT_EQ(Reports(kWMVScroll), (TReports{{kTBLineDown, 0}, {kTBEndTrack, 0}}));
    EnableWindow(vertical, 0);
    Forget();
    Key(kVKDown);
    EXPECT_TRUE(Notices(kWMVScroll).empty());
}

TEST_F(Trackbars, ClassicLooksEnabledAndDisabled) {
    HWND bar = Bar(kTBSAutoTicks);
    HWND progress = Control(kProgressClass, 0, 20, 200, 200, 20);
    SendMessageW(progress, kPBMSetPos, 50, 0);
    Shoot();
    const int32_t tickRow = kTrackTop + 4 + 21 + 2;
    EXPECT_EQ(TicksOnRow(tickRow, kColorBtnText).size(), 6u);
    // The thumb raised at the start, the channel sunken through the middle.
    EXPECT_EQ(Pixel(kFirst - 5, kTrackTop + 4), HostSystemColorArgb(kColor3DLight));
    EXPECT_EQ(Pixel(kFirst, kTrackTop + 14),
              HostSystemColorArgb(static_cast<int32_t>(kColorBtnFace)));
    EXPECT_EQ(Pixel(120, kTrackTop + 14 - 2), HostSystemColorArgb(kColorBtnShadow));
    // The progress bar: sunken, filled half way in the highlight colour.
    EXPECT_EQ(Pixel(20, 200), HostSystemColorArgb(kColorBtnShadow));
    EXPECT_EQ(Pixel(60, 210), HostSystemColorArgb(kColorHighlight));
    EXPECT_EQ(Pixel(180, 210), HostSystemColorArgb(static_cast<int32_t>(kColorBtnFace)));
    EnableWindow(bar, 0);
    EnableWindow(progress, 0);
    Shoot();
    EXPECT_TRUE(TicksOnRow(tickRow, kColorBtnText).empty());
    EXPECT_EQ(TicksOnRow(tickRow, kColorBtnShadow).size(), 6u);
    EXPECT_EQ(Pixel(60, 210), HostSystemColorArgb(kColorBtnShadow));
    // A disabled bar takes no drag.
    Press(kFirst, kTrackTop + 14);
    Move(kLast, kTrackTop + 14);
    Release(kLast, kTrackTop + 14);
    EXPECT_EQ(SendMessageW(bar, kTBMGetPos, 0, 0), 0);
    EXPECT_TRUE(Notices(kWMHScroll).empty());
}

} // namespace
