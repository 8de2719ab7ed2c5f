// List boxes: the messages callers send with their answers and notices; an owner-drawn list of
// variable heights whose heights decide scrolling and hit testing, and whose WM_DRAWITEM states
// follow selection and focus.
#include "control_test_support.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"

using namespace ControlTest;

namespace {

class ListBoxes : public TControlTest {
protected:
    // Places the list at (20, 20), where the tests' screen coordinates expect it, and drops the
    // notices of its making. A test that counts those has to call Control itself.
    HWND List(uint32_t style, int32_t height = 100) {
        HWND list = Control(kListBoxClass, style, 20, 20, 150, height);
        Forget();
        return list;
    }
    static LRESULT Add(HWND list, const char16_t* text) {
        return SendMessageW(list, kLBAddString, 0, reinterpret_cast<LPARAM>(text));
    }
};

TEST_F(ListBoxes, ConformanceOfTheMessages) {
    HWND list = List(kLBSNotify);
    for (const char16_t* text : {u"Red", u"Green", u"Blue"})
        Add(list, text);
    // Filled by the "text" row and compared after the loop, so it must outlive the table.
    char16_t text[16] = {};
    // The rows share one list and build on each other. After "insert" the order is Red, Yellow,
    // Green, Blue, so the prefix "gr" finds index 2 whatever its case, while the whole-string
    // search finds nothing. Deleting entry 0 moves the selection from 3 to 2, still on Blue.
    const struct {
        const char* what;
        uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
        int32_t selection;
    } cases[] = {
        {"count", kLBGetCount, 0, 0, 3, -1},
        {"insert", kLBInsertString, 1, reinterpret_cast<LPARAM>(u"Yellow"), 1, -1},
        {"select", kLBSetCurSel, 2, 0, 2, 2},
        {"get selection", kLBGetCurSel, 0, 0, 2, 2},
        {"out of range removes it", kLBSetCurSel, 9, 0, kLBErr, -1},
        {"text length", kLBGetTextLen, 1, 0, 6, -1},
        {"text", kLBGetText, 3, reinterpret_cast<LPARAM>(text), 4, -1},
        {"bad index", kLBGetTextLen, 7, 0, kLBErr, -1},
        {"find a prefix", kLBFindString, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"gr"),
         2, -1},
        {"find whole", kLBFindStringExact, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"gr"),
         kLBErr, -1},
        {"select a string", kLBSelectString, static_cast<WPARAM>(-1),
         reinterpret_cast<LPARAM>(u"blue"), 3, 3},
        {"item data", kLBSetItemData, 0, 42, 0, 3},
        {"get item data", kLBGetItemData, 0, 0, 42, 3},
        {"delete before the selection", kLBDeleteString, 0, 0, 3, 2},
        {"top", kLBGetTopIndex, 0, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SendMessageW(list, c.message, c.wParam, c.lParam), c.answer);
        EXPECT_EQ(SendMessageW(list, kLBGetCurSel, 0, 0), c.selection);
    }
    EXPECT_EQ(std::u16string(text), u"Blue");
    EXPECT_TRUE(Codes().empty()) << "messages tell the parent nothing";
    // The user does: a click, keys and a double-click tell LBN_SELCHANGE and LBN_DBLCLK.
    const auto height = static_cast<int32_t>(SendMessageW(list, kLBGetItemHeight, 0, 0));
    // Half an entry down lies within entry 0. The selection was 2, so this click is the first of
    // the four changes expected below.
    Press(30, 20 + height / 2);
    Release(30, 20 + height / 2);
    EXPECT_EQ(SendMessageW(list, kLBGetCurSel, 0, 0), 0);
    Key(kVKDown);
    Key(kVKUp);
    Key(kVKUp); // at the first: no change
    // One pixel below entry 0 lies entry 1, so the double-click first moves the selection, giving
    // the fourth LBN_SELCHANGE, and then tells LBN_DBLCLK.
    SendMessageW(list, kWMLButtonDblClk, 0, PackWords(10, height + 1));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kLBNSelChange, kLBNSelChange, kLBNSelChange,
                                              kLBNSelChange, kLBNDblClk}));
    Shoot();
    // The second entry's band on the screen, where the double-click left the selection.
    EXPECT_TRUE(HasColour({21, 21 + height, 169, 20 + 2 * height}, kColorHighlight));
    EXPECT_TRUE(Notices(kWMCtlColorListBox).size() > 0);
}

TEST_F(ListBoxes, VariableHeightsDecideScrollingAndHitTesting) {
    // Entry i is 10 + 10 * (i % 3) pixels high: 10, 20, 30, 10, ...
    MeasuredHeight() = [](uint32_t item) { return 10 + 10 * (item % 3); };
    HWND list = List(kLBSOwnerDrawVariable | kLBSNotify, 50);
    // The list holds no strings, so the value passed in place of the text becomes the entry's
    // data: entry 5 gives back 105.
    for (uintptr_t data = 100; data < 106; ++data)
        SendMessageW(list, kLBAddString, 0, static_cast<LPARAM>(data));
    EXPECT_EQ(Notices(kWMMeasureItem).size(), 6u) << "one question per entry";
    EXPECT_EQ(SendMessageW(list, kLBGetItemHeight, 2, 0), 30);
    EXPECT_EQ(SendMessageW(list, kLBGetItemData, 5, 0), 105);
    // Tops at 0 10 30 60 70 90; a view of 50 scrolls at most to entry 4.
    SendMessageW(list, kLBSetTopIndex, 5, 0);
    // The heights add up to 120; less the view of 50 that is 70, the top of entry 4, so the
    // request for 5 stops there.
    EXPECT_EQ(SendMessageW(list, kLBGetTopIndex, 0, 0), 4);
    SendMessageW(list, kWMVScroll, kSBTop, 0);
    SendMessageW(list, kWMVScroll, kSBLineDown, 0);
    EXPECT_EQ(SendMessageW(list, kLBGetTopIndex, 0, 0), 1);
    // With entry 1 on top the view starts at 10, so y 25 is 35 in the list, within entry 2 (30 to
    // 60). Entry 3, at 60 to 70, likewise answers with 50 to 60, though that is below the view.
    EXPECT_EQ(
        LowWord(static_cast<uintptr_t>(SendMessageW(list, kLBItemFromPoint, 0, PackWords(5, 25)))),
        2);
    RECT rect{};
    SendMessageW(list, kLBGetItemRect, 3, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.bottom, 60);
    // A click picks the entry under it by height.
    Press(30, 20 + 35);
    Release(30, 20 + 35);
    EXPECT_EQ(SendMessageW(list, kLBGetCurSel, 0, 0), 2);
    // The wheel scrolls by entries.
    SendMessageW(list, kWMMouseWheel,
                 static_cast<WPARAM>(static_cast<uint32_t>(PackWords(0, -120))), 0);
    // The delta of -120 sits in the high word and scrolls down, from entry 1 to entry 4, the last
    // top allowed.
    EXPECT_EQ(SendMessageW(list, kLBGetTopIndex, 0, 0), 4);
    // Keys keep the selection in view.
    Key(kVKHome);
    EXPECT_EQ(SendMessageW(list, kLBGetTopIndex, 0, 0), 0);
    // Entry 5 ends at 120, so showing it whole needs the view to start at 70, which is entry 4
    // again.
    Key(kVKEnd);
    EXPECT_EQ(SendMessageW(list, kLBGetTopIndex, 0, 0), 4);
}

TEST_F(ListBoxes, DrawItemStatesFollowSelectionAndFocus) {
    MeasuredHeight() = [](uint32_t) { return 16; };
    // Made with Control and not List, because List would forget the WM_MEASUREITEM sent during
    // creation, which is counted next. The height must be set before this for the same reason.
    HWND list = Control(kListBoxClass, kLBSOwnerDrawFixed, 20, 20, 150, 100);
    EXPECT_EQ(Notices(kWMMeasureItem).size(), 1u) << "asked once when made";
    for (uintptr_t data = 1; data <= 3; ++data)
        SendMessageW(list, kLBAddString, 0, static_cast<LPARAM>(data));
    EXPECT_EQ(Notices(kWMMeasureItem).size(), 1u) << "and never per entry";
    // Forgets first, so only the WM_DRAWITEM of this picture are gathered, as pairs of entry and
    // state in the order drawn. Three entries of 16 pixels fit the list's 100, so all of them
    // appear.
    const auto states = [&] {
        Forget();
        Shoot();
        std::vector<std::pair<uint32_t, uint32_t>> drawn;
        for (const TNotice& notice : Notices(kWMDrawItem))
            drawn.emplace_back(notice.itemId, notice.itemState);
        return drawn;
    };
    using TDrawn = std::vector<std::pair<uint32_t, uint32_t>>;
    SendMessageW(list, kLBSetCurSel, 1, 0);
    EXPECT_EQ(states(), (TDrawn{{0, 0}, {1, kODSSelected}, {2, 0}}));
    SetFocus(list);
    EXPECT_EQ(states(), (TDrawn{{0, 0}, {1, kODSSelected | kODSFocus}, {2, 0}}));
    // WM_PRINTCLIENT draws the same into the context given, without a paint.
    Forget();
    // The list still has the focus and its selection; one WM_DRAWITEM for each of the three
    // entries must come from the message itself, as no picture is taken in between.
    HDC context = GetDC(list);
    SendMessageW(list, kWMPrintClient, reinterpret_cast<WPARAM>(context), 0);
    ReleaseDC(list, context);
    EXPECT_EQ(Notices(kWMDrawItem).size(), 3u);
    // Disabling marks every entry, selected or not, and the selected one no longer carries the
    // focus state.
    EnableWindow(list, 0);
    EXPECT_EQ(states(),
              (TDrawn{{0, kODSDisabled}, {1, kODSSelected | kODSDisabled}, {2, kODSDisabled}}));
}

} // namespace
