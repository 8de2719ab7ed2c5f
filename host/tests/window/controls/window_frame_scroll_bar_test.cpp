// The scroll bars of a window's frame (WS_VSCROLL, WS_HSCROLL) on list boxes, edit fields and a
// combo box's list: the room they take from the client, their hit test, the range, page and
// position that follow the control's own scrolling, and the pointer on them (arrows repeating on
// the test clock, page areas, the thumb beyond 16 bits) scrolling the control itself.
#include "control_test_support.h"
#include "host/kernel/tick_count.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"

using namespace ControlTest;

namespace {

// A list box of 120 by 102 at (20, 20) with a border: a client of 101 by 100 and the bar at
// x 122 to 139 on the screen, its arrows 17 high.
constexpr int32_t kBarX = 130, kUpArrowY = 28, kDownArrowY = 112;

class FrameScrollBars : public TControlTest {
protected:
    void TearDown() override {
        PinHostTickCount(false);
        TControlTest::TearDown();
    }
    // A list of `count` entries 10 pixels high: ten to a page.
    HWND List(int32_t count, uint32_t style = kWSBorder | kWSVScroll) {
        HWND list = Control(kListBoxClass, style, 20, 20, 120, 102);
        SendMessageW(list, kLBSetItemHeight, 0, 10);
        for (int32_t i = 0; i < count; ++i)
            SendMessageW(list, kLBAddString, 0, reinterpret_cast<LPARAM>(u"entry"));
        Drain();
        Forget();
        return list;
    }
    static SCROLLINFO Bar(HWND window, int32_t bar = kSBVert) {
        SCROLLINFO info;
        info.fMask = kSIFAll;
        EXPECT_TRUE(GetScrollInfo(window, bar, &info));
        return info;
    }
    static int32_t Top(HWND list) {
        return static_cast<int32_t>(SendMessageW(list, kLBGetTopIndex, 0, 0));
    }
    void Click(int32_t x, int32_t y) {
        Press(x, y);
        Release(x, y);
    }
};

TEST_F(FrameScrollBars, TheBarsTakeTheirRoomFromTheClient) {
    const struct {
        const char* what;
        uint32_t style;
        int32_t width, height;
        int32_t hitAtRight, hitAtBottom;
    } cases[] = {
        {"none", kWSBorder, 118, 100, kHTClient, kHTClient},
        {"vertical", kWSBorder | kWSVScroll, 101, 100, kHTVScroll, kHTClient},
        {"horizontal", kWSBorder | kWSHScroll, 118, 83, kHTClient, kHTHScroll},
        {"both", kWSBorder | kWSVScroll | kWSHScroll, 101, 83, kHTVScroll, kHTHScroll},
    };
    for (const auto& kind : cases) {
        SCOPED_TRACE(kind.what);
        HWND list = Control(kListBoxClass, kind.style, 20, 20, 120, 102);
        RECT client{};
        GetClientRect(list, &client);
        EXPECT_EQ(client.right, kind.width);
        EXPECT_EQ(client.bottom, kind.height);
        EXPECT_EQ(SendMessageW(list, kWMNCHitTest, 0, PackWords(kBarX, 60)), kind.hitAtRight);
        EXPECT_EQ(SendMessageW(list, kWMNCHitTest, 0, PackWords(60, 114)), kind.hitAtBottom);
        DestroyWindow(list);
    }
    // Only a window whose style has the bar keeps one.
    HWND plain = Control(kListBoxClass, kWSBorder, 20, 20, 120, 102);
    SCROLLINFO info;
    info.fMask = kSIFAll;
    EXPECT_FALSE(GetScrollInfo(plain, kSBVert, &info));
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    EXPECT_FALSE(GetScrollInfo(plain, 7, &info));
}

TEST_F(FrameScrollBars, AListsBarFollowsItsScrollingAndScrollsIt) {
    PinHostTickCount(true, 10000);
    HWND list = List(50);
    SCROLLINFO info = Bar(list);
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 49);
    EXPECT_EQ(info.nPage, 10u) << "the last page's entries";
    EXPECT_EQ(info.nPos, 0);
    // The down arrow scrolls the list itself, which tells its parent nothing of it.
    Click(kBarX, kDownArrowY);
    EXPECT_EQ(Top(list), 1);
    EXPECT_EQ(Bar(list).nPos, 1);
    EXPECT_TRUE(Notices(kWMVScroll).empty());
    EXPECT_EQ(GetCapture(), nullptr);
    // Held, it repeats on the clock.
    Press(kBarX, kDownArrowY);
    AdvanceHostTickCount(250);
    Drain();
    AdvanceHostTickCount(50);
    Drain();
    Release(kBarX, kDownArrowY);
    EXPECT_EQ(Top(list), 4);
    // Below the thumb pages down; the thumb dragged to the end reaches the last page.
    Click(kBarX, kDownArrowY - 15);
    EXPECT_GT(Top(list), 10);
    EXPECT_EQ(Bar(list).nPos, Top(list));
    Click(kBarX, kUpArrowY);
    const int32_t before = Top(list);
    // The thumb: 13 pixels of a 66-pixel shaft from y 38, at the position's share of 40.
    const int32_t thumbY = 38 + (66 - 13) * before / 40 + 6;
    Press(kBarX, thumbY);
    Move(kBarX, thumbY + 200);
    EXPECT_EQ(Top(list), 40) << "the list follows the thumb as it moves";
    Release(kBarX, thumbY + 200);
    EXPECT_EQ(Top(list), 40);
    EXPECT_EQ(Bar(list).nPos, 40);
    // A thumb request sent from elsewhere goes by its own 16-bit position.
    SendMessageW(list, kWMVScroll, static_cast<WPARAM>(ScrollId(kSBThumbPosition, 5)), 0);
    EXPECT_EQ(Top(list), 5);
    EXPECT_EQ(Bar(list).nPos, 5);
    // Keys that move the view move the bar.
    SetFocus(list);
    Key(kVKHome);
    EXPECT_EQ(Bar(list).nPos, 0);
    // Drawn: the arrow and thumb as buttons, the shaft in the scroll bar colour.
    Shoot();
    EXPECT_EQ(Pixel(124, 45), HostSystemColorArgb(kColorBtnFace)) << "the thumb at the top";
    EXPECT_EQ(Pixel(kBarX, 90), HostSystemColorArgb(kColorScrollBar));
    EXPECT_TRUE(HasColour({122, 21, 139, 38}, kColorBtnText)) << "the up arrow's triangle";
}

TEST_F(FrameScrollBars, AListThatFitsHasItsBarTurnedOff) {
    HWND list = List(5);
    EXPECT_EQ(Bar(list).nMax, 4);
    Click(kBarX, kDownArrowY);
    EXPECT_EQ(Top(list), 0);
    Shoot();
    EXPECT_FALSE(HasColour({122, 21, 139, 38}, kColorBtnText)) << "grey arrows only";
    EXPECT_TRUE(HasColour({122, 21, 139, 38}, kColorGrayText));
}

TEST_F(FrameScrollBars, TheThumbReachesEntriesBeyondSixteenBits) {
    HWND list = List(0);
    constexpr int32_t kCount = 70000;
    for (int32_t i = 0; i < kCount; ++i)
        SendMessageW(list, kLBAddString, 0, reinterpret_cast<LPARAM>(u"e"));
    EXPECT_EQ(Bar(list).nMax, kCount - 1);
    // The shortest thumb (8 pixels) at the top of the 66-pixel shaft, dragged to its middle.
    Press(kBarX, 38 + 4);
    Move(kBarX, 38 + 4 + 29);
    const int32_t top = Top(list);
    EXPECT_GT(top, 32767);
    EXPECT_LT(top, kCount - 10);
    Release(kBarX, 38 + 4 + 29);
    EXPECT_EQ(Bar(list).nPos, top);
}

TEST_F(FrameScrollBars, AnEditsBarsScrollTheTextAndLeaveTheCaret) {
    std::u16string text;
    for (char16_t line = u'0'; line <= u'9'; ++line)
        text += u"line " + std::u16string(1, line) + u"\r\n";
    text += u"a last line much wider than the field is";
    HWND field =
        Control(kEditClass, kESMultiLine | kESAutoHScroll | kWSBorder | kWSVScroll | kWSHScroll, 20,
                20, 120, 102, text.c_str());
    Forget();
    const SCROLLINFO down = Bar(field);
    EXPECT_EQ(down.nMax, 10);
    EXPECT_GT(down.nPage, 1u);
    EXPECT_LT(down.nPage, 11u);
    EXPECT_EQ(down.nPos, 0);
    const SCROLLINFO across = Bar(field, kSBHorz);
    EXPECT_EQ(across.nPage, 101u - 2u) << "the client less the margins";
    EXPECT_GT(across.nMax, 101);
    const auto selection = SendMessageW(field, kEMGetSel, 0, 0);
    // The down arrow: the first line shown moves, the caret stays.
    Click(kBarX, 95);
    EXPECT_EQ(Bar(field).nPos, 1);
    EXPECT_EQ(SendMessageW(field, kEMGetSel, 0, 0), selection);
    SendMessageW(field, kWMVScroll, kSBBottom, 0);
    EXPECT_EQ(Bar(field).nPos, 11 - static_cast<int32_t>(down.nPage));
    SendMessageW(field, kWMHScroll, kSBLineDown, 0);
    EXPECT_EQ(Bar(field, kSBHorz).nPos, 8);
    // The user's caret brings the view back to it.
    SetFocus(field);
    Key(kVKHome);
    EXPECT_EQ(Bar(field, kSBHorz).nPos, 0);
    EXPECT_EQ(Bar(field).nPos, 0);
}

TEST_F(FrameScrollBars, AComboBoxsListCarriesItsBar) {
    HWND combo = Control(kComboBoxClass, kCBSDropDownList | kWSVScroll, 20, 20, 150, 120, u"", 7);
    for (int i = 0; i < 30; ++i)
        SendMessageW(combo, kCBAddString, 0, reinterpret_cast<LPARAM>(u"choice"));
    SendMessageW(combo, kCBSetCurSel, 0, 0);
    EXPECT_FALSE(GetWindowLongPtrW(combo, kGWLStyle) & kWSVScroll) << "the combo's own frame";
    COMBOBOXINFO parts;
    ASSERT_TRUE(GetComboBoxInfo(combo, &parts));
    EXPECT_TRUE(GetWindowLongPtrW(parts.hwndList, kGWLStyle) & kWSVScroll);
    SetFocus(combo);
    Key(kVKF1 + 3);
    Forget();
    RECT list{};
    GetWindowRect(parts.hwndList, &list);
    // The pointer passing over the bar picks no entry.
    Move(list.right - 9, list.top + 40);
    EXPECT_EQ(SendMessageW(combo, kCBGetCurSel, 0, 0), 0);
    // A press on the open list's down arrow scrolls it and leaves it open.
    Click(list.right - 9, list.bottom - 9);
    EXPECT_EQ(SendMessageW(parts.hwndList, kLBGetTopIndex, 0, 0), 1);
    EXPECT_EQ(SendMessageW(combo, kCBGetDroppedState, 0, 0), 1);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(GetCapture(), parts.hwndList) << "the list keeps the pointer";
    Key(kVKEscape);
    EXPECT_EQ(SendMessageW(combo, kCBGetDroppedState, 0, 0), 0);
}

} // namespace
