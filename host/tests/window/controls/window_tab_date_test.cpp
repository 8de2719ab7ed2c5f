// Tab controls and date and time pickers: the tab chosen by click, arrows, Ctrl+Tab (also from
// another control of a dialog) and TCM_SETCURSEL with the notices the parent hears, the page's
// rectangle; a date's fields stepped and typed within their month and the picker's range, with
// each change told; the month calendar a date drops down.
#include "control_test_support.h"
#include "host/input/virtual_keys.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/painting/classic_painter.h"

#include <string>

using namespace ControlTest;

namespace {

// Drives tab controls and date pickers with simulated keys, presses and direct messages, then
// compares the control's state with the notices its parent recorded. Each fixture has a builder
// that creates the control, brings it to a known state and forgets the notices so far, so a test
// hears only what it causes itself. Many tests walk a table whose rows start from the state the
// row before left, so rows can't be reordered or dropped alone. Rectangles from a tab control are
// relative to it, while presses and pixels use the parent's coordinates, hence the offsets of 10.
class TabControls : public TControlTest {
protected:
    // Inserts the titles in order and expects each insertion to answer with the index it was
    // given. Queued messages are drained before the notices are forgotten; the other way round, a
    // late one could turn up in the test's own list.
    HWND Tabs(std::initializer_list<const char16_t*> titles) {
        HWND tabs = Control(kTabControlClass, kTCSMultiLine, 10, 10, 300, 200);
        int32_t at = 0;
        for (const char16_t* title : titles) {
            // The item's text pointer is not const, so the literal is copied into a string that
            // can be written to and that lives until the message returns.
            std::u16string text = title;
            TCITEMW item;
            item.mask = kTCIFText;
            item.pszText = text.data();
            EXPECT_EQ(SendMessageW(tabs, kTCMInsertItemW, static_cast<WPARAM>(at),
                                   reinterpret_cast<LPARAM>(&item)),
                      at);
            ++at;
        }
        Drain();
        Forget();
        return tabs;
    }
    // For these notices itemId holds the notification code, so the list shows which codes came and
    // in which order.
    std::vector<uint32_t> NotifyCodes() {
        std::vector<uint32_t> codes;
        for (const TNotice& notice : Notices(kWMNotify))
            codes.push_back(notice.itemId);
        return codes;
    }
    // The rectangle is relative to the tab control, which stands at (10, 10): add 10 to each
    // coordinate before pressing or sampling a pixel there.
    RECT TabRect(HWND tabs, int32_t at) {
        RECT r{};
        EXPECT_EQ(SendMessageW(tabs, kTCMGetItemRect, static_cast<WPARAM>(at),
                               reinterpret_cast<LPARAM>(&r)),
                  1);
        return r;
    }
    // The modifiers go down before Tab and come up after it, so Tab arrives while they are held.
    // The queue is drained only at the end, once no key is left down.
    void CtrlTab(bool shift) {
        source.KeyDown(kVKControl);
        if (shift) source.KeyDown(kVKShift);
        source.KeyDown(kVKTab);
        source.KeyUp(kVKTab);
        if (shift) source.KeyUp(kVKShift);
        source.KeyUp(kVKControl);
        Drain();
    }
};

// A completed change by the user tells both codes in this order: the question first, which the
// parent may refuse, then the fact.
const std::vector<uint32_t> kChanged{kTCNSelChanging, kTCNSelChange};

TEST_F(TabControls, SetCurSelSelectsWithoutTelling) {
    HWND tabs = Tabs({u"General", u"View", u"Print"});
    EXPECT_EQ(SendMessageW(tabs, kTCMGetItemCount, 0, 0), 3);
    EXPECT_EQ(SendMessageW(tabs, kTCMGetCurSel, 0, 0), 0); // the first tab comes selected
    // The answer is the tab selected before, here 0, not the new one.
    EXPECT_EQ(SendMessageW(tabs, kTCMSetCurSel, 1, 0), 0);
    EXPECT_EQ(SendMessageW(tabs, kTCMGetCurSel, 0, 0), 1);
    // Three tabs have indexes 0 to 2, so 3 is refused with -1 and the selection stays at 1.
    EXPECT_EQ(SendMessageW(tabs, kTCMSetCurSel, 3, 0), -1);
    EXPECT_EQ(SendMessageW(tabs, kTCMGetCurSel, 0, 0), 1);
    EXPECT_TRUE(Notices(kWMNotify).empty());
    char16_t text[16] = {};
    TCITEMW item;
    item.mask = kTCIFText;
    item.pszText = text;
    item.cchTextMax = 16;
    ASSERT_EQ(SendMessageW(tabs, kTCMGetItemW, 2, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_EQ(std::u16string(text), u"Print");
    std::u16string renamed = u"Printing";
    item.pszText = renamed.data();
    EXPECT_EQ(SendMessageW(tabs, kTCMSetItemW, 2, reinterpret_cast<LPARAM>(&item)), 1);
    // The item still points at the new title. Without this the next read would not write to text,
    // which would go on holding the old title.
    item.pszText = text;
    SendMessageW(tabs, kTCMGetItemW, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::u16string(text), u"Printing");
    EXPECT_EQ(SendMessageW(tabs, kTCMDeleteAllItems, 0, 0), 1);
    // With no tabs left there is no selection, which reads as -1 rather than 0.
    EXPECT_EQ(SendMessageW(tabs, kTCMGetCurSel, 0, 0), -1);
}

TEST_F(TabControls, AClickOnATabSelectsItAndTells) {
    HWND tabs = Tabs({u"General", u"View", u"Print"});
    const RECT third = TabRect(tabs, 2);
    EXPECT_GT(third.left, TabRect(tabs, 1).left);
    // The middle of the tab's rectangle is pressed, moved by 10 both ways into the parent's
    // coordinates.
    Press(10 + (third.left + third.right) / 2, 10 + (third.top + third.bottom) / 2);
    Release(10 + (third.left + third.right) / 2, 10 + (third.top + third.bottom) / 2);
    EXPECT_EQ(SendMessageW(tabs, kTCMGetCurSel, 0, 0), 2);
    EXPECT_EQ(NotifyCodes(), kChanged);
    EXPECT_EQ(GetFocus(), tabs);
    // A click on the page below the tabs chooses nothing.
    Forget();
    Press(150, 150);
    EXPECT_EQ(SendMessageW(tabs, kTCMGetCurSel, 0, 0), 2);
    EXPECT_TRUE(NotifyCodes().empty());
    // A parent that answers TCN_SELCHANGING with 1 keeps the tab.
    NotifyAnswer() = 1;
    const RECT first = TabRect(tabs, 0);
    Press(10 + (first.left + first.right) / 2, 10 + (first.top + first.bottom) / 2);
    EXPECT_EQ(SendMessageW(tabs, kTCMGetCurSel, 0, 0), 2);
    // The refusal ends the change after the question: no kTCNSelChange follows, and the selection
    // is still 2.
    EXPECT_EQ(NotifyCodes(), std::vector<uint32_t>{kTCNSelChanging});
}

TEST_F(TabControls, KeysStepTheTabs) {
    HWND tabs = Tabs({u"A", u"B", u"C"});
    SetFocus(tabs);
    Drain();
    // Plain arrows stop at the ends, while Ctrl+Tab wraps: from 2 it goes to 0, and with Shift
    // from 0 back to 2. A key that leaves the selection where it was tells the parent nothing.
    const struct {
        const char* what;
        uint8_t key;
        bool ctrl, shift;
        int32_t selected;
        bool told;
    } steps[] = {
        {"left at the first stays", kVKLeft, false, false, 0, false},
        {"right", kVKRight, false, false, 1, true},
        {"end", kVKEnd, false, false, 2, true},
        {"right at the last stays", kVKRight, false, false, 2, false},
        {"ctrl+tab goes round", kVKTab, true, false, 0, true},
        {"ctrl+shift+tab goes round back", kVKTab, true, true, 2, true},
        {"home", kVKHome, false, false, 0, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        Forget();
        // Rows with ctrl set go through CtrlTab, which always sends Tab; their key column is not
        // read.
        if (step.ctrl)
            CtrlTab(step.shift);
        else
            Key(step.key);
        EXPECT_EQ(SendMessageW(tabs, kTCMGetCurSel, 0, 0), step.selected);
        EXPECT_EQ(NotifyCodes(), step.told ? kChanged : std::vector<uint32_t>{});
    }
}

TEST_F(TabControls, CtrlTabInADialogStepsItsTabControlFromAnyControl) {
    HWND tabs = Tabs({u"A", u"B"});
    HWND button = Control(kButtonClass, kWSTabStop, 20, 250, 80, 24, u"OK", 1);
    SetFocus(button);
    Drain();
    Forget();
    // Control is pressed through the event source and drained first, so the keyboard state shows
    // it held. The message built below carries only Tab and has no field for modifiers.
    source.KeyDown(kVKControl);
    Drain();
    MSG key{};
    key.hwnd = button;
    key.message = kWMKeyDown;
    key.wParam = kVKTab;
    // The message is passed to the dialog code by hand, addressed to the button, so the tab
    // control is reached through the parent and not through the focus.
    EXPECT_TRUE(IsDialogMessageW(parent, &key));
    EXPECT_EQ(SendMessageW(tabs, kTCMGetCurSel, 0, 0), 1);
    EXPECT_EQ(NotifyCodes(), kChanged);
    EXPECT_EQ(GetFocus(), button); // the focus stays where it was
    source.KeyUp(kVKControl);
    Drain();
}

TEST_F(TabControls, AdjustRectGivesThePageBelowTheTabs) {
    HWND tabs = Tabs({u"A", u"B"});
    // Starts as the whole control in the parent's coordinates: 10 + 300 = 310 and 10 + 200 = 210.
    // With 0 as its first argument the message shrinks this to the page.
    RECT page{10, 10, 310, 210};
    SendMessageW(tabs, kTCMAdjustRect, 0, reinterpret_cast<LPARAM>(&page));
    // The tab's rectangle is relative to the control, so 10 is taken off the page's top before the
    // two are compared.
    EXPECT_GE(page.top - 10, TabRect(tabs, 0).bottom);
    EXPECT_GT(page.left, 10);
    EXPECT_LT(page.right, 310);
    EXPECT_LT(page.bottom, 210);
    RECT back = page;
    // With 1 the message works the other way, from page to whole control. The round trip must give
    // back the starting rectangle exactly, so both directions have to use the same margins.
    SendMessageW(tabs, kTCMAdjustRect, 1, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.top, 10);
    EXPECT_EQ(back.right, 310);
    EXPECT_EQ(back.bottom, 210);
}

TEST_F(TabControls, TabsThatDoNotFitGoOnRowsTheSelectedOneNextToThePage) {
    HWND tabs = Tabs({u"The first page", u"The second page", u"The third page", u"The fourth"});
    RECT before{10, 10, 310, 210};
    // Measured at the full width of 300, as the mark that the page's top must pass once the
    // control is narrowed.
    SendMessageW(tabs, kTCMAdjustRect, 0, reinterpret_cast<LPARAM>(&before));
    // Narrowed, the tabs wrap onto more rows and the page starts lower.
    SetWindowPos(tabs, nullptr, 0, 0, 150, 200, kSWPNoMove | kSWPNoZOrder);
    Drain();
    // The control is now 150 wide, so its right edge lies at 10 + 150 = 160.
    RECT page{10, 10, 160, 210};
    SendMessageW(tabs, kTCMAdjustRect, 0, reinterpret_cast<LPARAM>(&page));
    EXPECT_GT(page.top, before.top);
    RECT back = page;
    SendMessageW(tabs, kTCMAdjustRect, 1, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.top, 10);
    EXPECT_EQ(back.right, 160);
    // The first tab's row lies next to the page while it is selected; choosing a tab of
    // another row brings that row down.
    const RECT first = TabRect(tabs, 0), last = TabRect(tabs, 3);
    // A larger top lies lower, nearer the page. The next check keeps the selected row from
    // reaching into the page.
    EXPECT_GT(first.top, last.top);
    EXPECT_LE(first.bottom, page.top - 10);
    SendMessageW(tabs, kTCMSetCurSel, 3, 0);
    EXPECT_GT(TabRect(tabs, 3).top, TabRect(tabs, 0).top);
    // A click finds the tab where it now lies.
    const RECT now = TabRect(tabs, 0);
    Forget();
    Press(10 + (now.left + now.right) / 2, 10 + (now.top + now.bottom) / 2);
    EXPECT_EQ(SendMessageW(tabs, kTCMGetCurSel, 0, 0), 0);
    EXPECT_EQ(NotifyCodes(), kChanged);
}

TEST_F(TabControls, TheSelectedTabStandsOutAboveTheOthers) {
    HWND tabs = Tabs({u"One", u"Two"});
    SendMessageW(tabs, kTCMSetCurSel, 1, 0);
    Shoot();
    const RECT first = TabRect(tabs, 0), second = TabRect(tabs, 1);
    // The raised edge of the selected tab's top runs above the others' tops, which start two
    // rows lower.
    const int32_t above = 10 + first.top - 2;
    // The top byte is set to FF so that the colour compares equal to an opaque pixel of the
    // screenshot.
    const uint32_t light = HostSystemColorArgb(kColor3DLight) | 0xFF000000u;
    EXPECT_EQ(Pixel(10 + (second.left + second.right) / 2, above), light);
    EXPECT_NE(Pixel(10 + (first.left + first.right) / 2, above), light);
    // The unselected tab has the same light edge on its own top row, so the mismatch just above it
    // comes from its lower position and not from a missing edge.
    EXPECT_EQ(Pixel(10 + (first.left + first.right) / 2, 10 + first.top), light);
}

class DatePickers : public TControlTest {
protected:
    // The format is set only when one is given, and before the date. The focus comes last, since
    // it chooses the field that keys will act on; the picker covers x 20 to 220 and y 20 to 44.
    HWND Picker(uint32_t style, const char16_t* format, SYSTEMTIME at) {
        HWND picker = Control(kDateTimeClass, style | kWSTabStop, 20, 20, 200, 24);
        if (format) SendMessageW(picker, kDTMSetFormatW, 0, reinterpret_cast<LPARAM>(format));
        EXPECT_EQ(SendMessageW(picker, kDTMSetSystemTime, kGDTValid, reinterpret_cast<LPARAM>(&at)),
                  1);
        SetFocus(picker);
        Drain();
        Forget();
        return picker;
    }
    static SYSTEMTIME Date(uint16_t y, uint16_t m, uint16_t d, uint16_t h = 0, uint16_t min = 0,
                           uint16_t s = 0) {
        SYSTEMTIME t;
        t.wYear = y;
        t.wMonth = m;
        t.wDay = d;
        t.wHour = h;
        t.wMinute = min;
        t.wSecond = s;
        return t;
    }
    // Numbers are written without leading zeros, so expected values read like "2024-1-1 0:0:0".
    // The day of the week and the milliseconds are left out and so are not compared.
    static std::string Text(const SYSTEMTIME& t) {
        return std::to_string(t.wYear) + "-" + std::to_string(t.wMonth) + "-" +
               std::to_string(t.wDay) + " " + std::to_string(t.wHour) + ":" +
               std::to_string(t.wMinute) + ":" + std::to_string(t.wSecond);
    }
    // Also expects the picker to report a valid date, so a picker holding none fails here.
    static std::string Shown(HWND picker) {
        SYSTEMTIME t;
        EXPECT_EQ(SendMessageW(picker, kDTMGetSystemTime, 0, reinterpret_cast<LPARAM>(&t)),
                  static_cast<LRESULT>(kGDTValid));
        return Text(t);
    }
    // The times the parent was told, in order.
    std::vector<std::string> Told() {
        // Notices with other codes are skipped, so the list holds just the changes of date, each
        // with the time sent along with it.
        std::vector<std::string> told;
        for (const TNotice& notice : Notices(kWMNotify))
            if (notice.itemId == kDTNDateTimeChange) told.push_back(Text(notice.time));
        return told;
    }
};

TEST_F(DatePickers, ArrowsStepTheChosenFieldWithinItsMonth) {
    // Day, month, year: the focus chooses the day first.
    HWND picker = Picker(0, u"d'.'M'.'yyyy", Date(2024, 1, 31));
    // A field wraps without carrying into the next: day 31 goes to 1 in the same month, and
    // January goes back to December of the same year. Changing the month cuts the day to fit and
    // the cut stays: 31 January becomes 29 February, then 29 January.
    const struct {
        const char* what;
        uint8_t key;
        const char* shown;
        bool told;
    } steps[] = {
        {"up steps the day round its month", kVKUp, "2024-1-1 0:0:0", true},
        {"down goes back round", kVKDown, "2024-1-31 0:0:0", true},
        {"right chooses the month", kVKRight, "2024-1-31 0:0:0", false},
        {"up: february holds the day within it", kVKUp, "2024-2-29 0:0:0", true},
        {"down, down: back round to december", kVKDown, "2024-1-29 0:0:0", true},
        {"down from january", kVKDown, "2024-12-29 0:0:0", true},
        {"right chooses the year", kVKRight, "2024-12-29 0:0:0", false},
        {"page up steps five years", kVKPrior, "2029-12-29 0:0:0", true},
        {"right at the last field goes round to the day", kVKRight, "2029-12-29 0:0:0", false},
        {"end takes the day's last value", kVKEnd, "2029-12-31 0:0:0", true},
        {"home its first", kVKHome, "2029-12-1 0:0:0", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        Forget();
        Key(step.key);
        EXPECT_EQ(Shown(picker), step.shown);
        // A change is told exactly once, with the value the picker now shows; choosing another
        // field tells nothing.
        EXPECT_EQ(Told(),
                  step.told ? std::vector<std::string>{step.shown} : std::vector<std::string>{});
    }
}

TEST_F(DatePickers, TheRangeHoldsEveryValue) {
    HWND picker = Picker(0, u"yyyy'-'MM'-'dd", Date(2025, 11, 20));
    SYSTEMTIME range[2] = {Date(1926, 1, 1), Date(2025, 12, 3)};
    ASSERT_EQ(
        SendMessageW(picker, kDTMSetRange, kGDTRMin | kGDTRMax, reinterpret_cast<LPARAM>(range)),
        1);
    // One year up would be 2026-11-20, past 2025-12-3. The whole date moves to the limit, so month
    // and day change too.
    Key(kVKUp); // the year: past the range's end stops at its last day
    EXPECT_EQ(Shown(picker), "2025-12-3 0:0:0");
    SYSTEMTIME early = Date(1900, 5, 5);
    // A real date outside the range is accepted and moved to the nearer limit, unlike the
    // impossible dates below, which answer 0.
    EXPECT_EQ(SendMessageW(picker, kDTMSetSystemTime, kGDTValid, reinterpret_cast<LPARAM>(&early)),
              1);
    EXPECT_EQ(Shown(picker), "1926-1-1 0:0:0");
    // A date that does not exist is refused and changes nothing.
    SYSTEMTIME wrong = Date(2000, 2, 30);
    EXPECT_EQ(SendMessageW(picker, kDTMSetSystemTime, kGDTValid, reinterpret_cast<LPARAM>(&wrong)),
              0);
    SYSTEMTIME month13 = Date(2000, 13, 1);
    EXPECT_EQ(
        SendMessageW(picker, kDTMSetSystemTime, kGDTValid, reinterpret_cast<LPARAM>(&month13)), 0);
    EXPECT_EQ(Shown(picker), "1926-1-1 0:0:0");
    SYSTEMTIME got[2];
    EXPECT_EQ(SendMessageW(picker, kDTMGetRange, 0, reinterpret_cast<LPARAM>(got)),
              static_cast<LRESULT>(kGDTRMin | kGDTRMax));
    EXPECT_EQ(Text(got[1]), "2025-12-3 0:0:0");
    // Without a place to write the time, the answer is the error value even though the picker
    // holds a valid date.
    EXPECT_EQ(SendMessageW(picker, kDTMGetSystemTime, 0, 0), kGDTError);
}

TEST_F(DatePickers, TypedDigitsFillAFieldAndGoOn) {
    HWND picker = Picker(0, u"MM'/'dd'/'yyyy", Date(2024, 1, 1));
    source.Characters(u"12"); // the month, full: the day comes next
    source.Characters(u"7");  // 7 can have no second digit: the year comes next
    source.Characters(u"1999");
    Drain();
    EXPECT_EQ(Shown(picker), "1999-12-7 0:0:0");
    // A digit that cannot follow starts the field again.
    Key(kVKHome); // the year's first value, and the month is chosen again by Right
    Key(kVKRight);
    source.Characters(u"19"); // 1, then 9 (19 is no month): 9
    Drain();
    // The year 1601 comes from Home, the 9 replaced the 1 in the month, and the day 7 is left from
    // the earlier typing.
    EXPECT_EQ(Shown(picker), "1601-9-7 0:0:0");
}

TEST_F(DatePickers, TimesStepByTheirArrowsAndHalves) {
    HWND picker = Picker(kDTSUpDown, u"hh':'mm':'ss tt", Date(2027, 1, 1, 11, 59, 30));
    // The up arrow at the right steps the chosen field (the hour).
    Press(20 + 200 - 8, 20 + 6);
    Release(20 + 200 - 8, 20 + 6);
    EXPECT_EQ(Shown(picker), "2027-1-1 12:59:30");
    // The picker is 24 high, so 6 below its top hits the upper arrow and 18 the lower one; x 212
    // lies 8 inside the right edge.
    Press(20 + 200 - 8, 20 + 18);
    EXPECT_EQ(Shown(picker), "2027-1-1 11:59:30");
    Key(kVKLeft); // round to the half of the day
    // A letter sets the half of the day: 11:59 becomes 23:59, with minutes and seconds kept.
    source.Characters(u"p");
    Drain();
    EXPECT_EQ(Shown(picker), "2027-1-1 23:59:30");
    // The picker asks for the arrow keys, as a dialog would otherwise use them to move the focus.
    EXPECT_EQ(SendMessageW(picker, kWMGetDlgCode, 0, 0) & kDlgcWantArrows, kDlgcWantArrows);
}

TEST_F(DatePickers, ADateDropsAMonthCalendarWhoseDayPickedBecomesTheDate) {
    constexpr uint8_t kF4 = kVKF1 + 3;
    HWND picker = Picker(0, u"d'.'M'.'yyyy", Date(2024, 1, 31, 9, 30));
    Key(kF4);
    // The open calendar holds the mouse capture, which is how the test gets hold of its window and
    // later tells whether it has closed.
    HWND calendar = GetCapture();
    ASSERT_NE(calendar, nullptr);
    char16_t name[32] = {};
    GetClassNameW(calendar, name, 32);
    EXPECT_EQ(std::u16string(name), u"SysMonthCal32");
    EXPECT_TRUE(IsWindowVisible(calendar));
    // Open, it keeps Return and Escape from the dialog.
    EXPECT_EQ(SendMessageW(picker, kWMGetDlgCode, 0, 0) & kDlgcWantAllKeys, kDlgcWantAllKeys);
    RECT field, below;
    GetWindowRect(picker, &field);
    GetWindowRect(calendar, &below);
    EXPECT_EQ(below.top, field.bottom);
    const auto chosen = [calendar] {
        SYSTEMTIME t;
        EXPECT_EQ(SendMessageW(calendar, kMCMGetCurSel, 0, reinterpret_cast<LPARAM>(&t)), 1);
        return Text(t);
    };
    EXPECT_EQ(chosen(), "2024-1-31 0:0:0");
    // The chosen day stands out in the grid.
    Shoot();
    EXPECT_TRUE(HasColour(below, kColorHighlight));
    // Unlike the picker's own fields, days here run on across months and years: 31 January goes to
    // 1 February, and 1 January back to 31 December. Month steps keep the day if they can and
    // otherwise take the last: 31 January goes to 29 February.
    const struct {
        const char* what;
        uint8_t key;
        const char* chosen;
    } steps[] = {
        {"right: the next day, in the next month", kVKRight, "2024-2-1 0:0:0"},
        {"down: a week on", kVKDown, "2024-2-8 0:0:0"},
        {"page up: a month back", kVKPrior, "2024-1-8 0:0:0"},
        {"home: the month's first day", kVKHome, "2024-1-1 0:0:0"},
        {"left: back into the year before", kVKLeft, "2023-12-31 0:0:0"},
        {"page down: a month on", kVKNext, "2024-1-31 0:0:0"},
        {"page down into february: its last day", kVKNext, "2024-2-29 0:0:0"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        Key(step.key);
        EXPECT_EQ(chosen(), step.chosen);
    }
    // Moving in the calendar leaves the date until a day is picked.
    EXPECT_EQ(Shown(picker), "2024-1-31 9:30:0");
    EXPECT_TRUE(Told().empty());
    Key(kVKReturn);
    EXPECT_EQ(Shown(picker), "2024-2-29 9:30:0") << "the day taken, the time of day kept";
    EXPECT_EQ(Told(), std::vector<std::string>{"2024-2-29 9:30:0"});
    EXPECT_FALSE(IsWindowVisible(calendar));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SendMessageW(picker, kWMGetDlgCode, 0, 0) & kDlgcWantAllKeys, 0);

    // Escape, and a press outside the calendar, leave the date as it was.
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "a press outside");
        Forget();
        Key(kF4);
        // The same window comes back: closing had only hidden it, so the handle from the first
        // opening still holds.
        ASSERT_EQ(GetCapture(), calendar);
        // Moves the calendar's choice off the picker's date, so that closing without picking has
        // something to discard.
        Key(kVKRight);
        if (escape) {
            Key(kVKEscape);
        } else {
            Press(below.right + 40, below.bottom + 40);
            Release(below.right + 40, below.bottom + 40);
        }
        EXPECT_FALSE(IsWindowVisible(calendar));
        EXPECT_EQ(Shown(picker), "2024-2-29 9:30:0");
        EXPECT_TRUE(Told().empty());
    }
}

TEST_F(DatePickers, TheCalendarKeepsTheRangeAndATimeHasNone) {
    HWND picker = Picker(0, u"yyyy'-'MM'-'dd", Date(2025, 11, 30));
    SYSTEMTIME range[2] = {Date(1926, 1, 1), Date(2025, 12, 3)};
    ASSERT_EQ(
        SendMessageW(picker, kDTMSetRange, kGDTRMin | kGDTRMax, reinterpret_cast<LPARAM>(range)),
        1);
    Key(kVKF1 + 3);
    ASSERT_NE(GetCapture(), nullptr);
    // From 2025-11-30 a week on would be 2025-12-7, past the limit of 2025-12-3. The calendar must
    // therefore know the range that was set on the picker.
    Key(kVKDown); // a week on lies past the range: its last day
    Key(kVKReturn);
    EXPECT_EQ(Shown(picker), "2025-12-3 0:0:0");
    // A picker of times steps with its arrows and drops nothing down.
    HWND times = Picker(kDTSUpDown, u"HH':'mm", Date(2027, 1, 1, 10, 0));
    // The new picker took the focus when it was built, so F4 goes to it and not to the first one.
    Key(kVKF1 + 3);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Shown(times), "2027-1-1 10:0:0");
}

} // namespace
