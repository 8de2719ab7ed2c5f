// The "SysMonthCal32" class: the month of the chosen day as a grid of its days (Sunday first)
// below the month's name, with arrows to the months before and after. A click on a day, or the
// keys (Left and Right a day, Up and Down a week, Page Up and Page Down a month, Home and End
// the month's first and last day), choose within the range MCM_SETRANGE gives; days outside it
// show grey and cannot be chosen. The parent hears MCN_SELCHANGE as the chosen day moves and
// MCN_SELECT when a day is picked (a click on it, or Return). Dropped down from a date picker
// (kCalendarDropDownMode) it tells the picker in place of a parent, and a press outside it tells
// kCalendarCancelled.
#include <algorithm>
#include <array>
#include <string>

#include "host/input/virtual_keys.h"
#include "host/window/controls/calendar_days.h"
#include "host/window/controls/control_support.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/painting/classic_painter.h"

namespace HostControls {

namespace {

using CalendarDays::DayKey;
using CalendarDays::DayOfWeek;
using CalendarDays::DaysIn;

// The widest range the calendar keeps.
constexpr SYSTEMTIME kFirstDay{1601, 1, 1, 1, 0, 0, 0, 0};
constexpr SYSTEMTIME kLastDay{9999, 12, 5, 31, 0, 0, 0, 0};
// Pixels: the margin round the grid, the room round a day's number, the arrows' width.
constexpr int32_t kMargin = 4;
constexpr int32_t kCellPadding = 8;
constexpr int32_t kArrowWidth = 20;
constexpr int32_t kWeeks = 6; // rows enough for any month
constexpr int32_t kDaysPerWeek = 7;

constexpr std::array<const char16_t*, 12> kMonthNames = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr std::array<const char16_t*, kDaysPerWeek> kDayNames = {u"Su", u"Mo", u"Tu", u"We",
                                                                 u"Th", u"Fr", u"Sa"};

struct TCalendar : TControlRecord {
    SYSTEMTIME chosen = kFirstDay;
    SYSTEMTIME first = kFirstDay;
    SYSTEMTIME last = kLastDay;
    int32_t shownYear = kFirstDay.wYear; // the month shown
    int32_t shownMonth = kFirstDay.wMonth;
    HWND picker = nullptr; // the date picker it is dropped down from
};

SYSTEMTIME Day(int32_t year, int32_t month, int32_t day) {
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wDayOfWeek = DayOfWeek(year, month, day);
    return t;
}

bool ValidDay(const SYSTEMTIME& t) {
    return t.wYear >= kFirstDay.wYear && t.wYear <= kLastDay.wYear && t.wMonth >= 1 &&
           t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= DaysIn(t.wYear, t.wMonth);
}

bool InRange(const TCalendar& calendar, const SYSTEMTIME& t) {
    return DayKey(t) >= DayKey(calendar.first) && DayKey(t) <= DayKey(calendar.last);
}

SYSTEMTIME WithinRange(const TCalendar& calendar, const SYSTEMTIME& t) {
    if (DayKey(t) < DayKey(calendar.first)) return calendar.first;
    if (DayKey(t) > DayKey(calendar.last)) return calendar.last;
    return t;
}

// The day `days` on from `t` (back when negative).
SYSTEMTIME AddDays(SYSTEMTIME t, int32_t days) {
    int32_t year = t.wYear, month = t.wMonth, day = t.wDay + days;
    while (day < 1) {
        if (--month < 1) month = 12, --year;
        day += DaysIn(year, month);
    }
    while (day > DaysIn(year, month)) {
        day -= DaysIn(year, month);
        if (++month > 12) month = 1, ++year;
    }
    if (year < kFirstDay.wYear) return kFirstDay;
    if (year > kLastDay.wYear) return kLastDay;
    return Day(year, month, day);
}

// The same day `months` on (the month's last day where it has fewer).
SYSTEMTIME AddMonths(const SYSTEMTIME& t, int32_t months) {
    const int32_t index = t.wYear * 12 + (t.wMonth - 1) + months;
    const int32_t year = index / 12, month = index % 12 + 1;
    if (year < kFirstDay.wYear) return kFirstDay;
    if (year > kLastDay.wYear) return kLastDay;
    return Day(year, month, std::min<int32_t>(t.wDay, DaysIn(year, month)));
}

std::u16string Number(int32_t value) {
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    return text;
}

HWND Owner(HWND window, const TCalendar& calendar) {
    return calendar.picker ? calendar.picker : GetParent(window);
}

void Tell(HWND window, const TCalendar& calendar, uint32_t code) {
    HWND owner = Owner(window, calendar);
    if (!owner) return;
    NMSELCHANGE change;
    change.nmhdr.hwndFrom = window;
    change.nmhdr.idFrom = static_cast<uintptr_t>(GetWindowLongPtrW(window, kGWLId));
    change.nmhdr.code = code;
    change.stSelStart = change.stSelEnd = calendar.chosen;
    SendMessageW(owner, kWMNotify, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

// Takes the day (kept within the range) as the chosen one and shows its month; answers whether
// the chosen day moved.
bool TakeDay(HWND window, TCalendar& calendar, const SYSTEMTIME& day) {
    const SYSTEMTIME t = WithinRange(calendar, day);
    const bool moved = DayKey(t) != DayKey(calendar.chosen);
    calendar.chosen = t;
    calendar.shownYear = t.wYear;
    calendar.shownMonth = t.wMonth;
    Redraw(window);
    return moved;
}

// The user's choice of a day: told when it moved.
void Choose(HWND window, TCalendar& calendar, const SYSTEMTIME& day) {
    if (TakeDay(window, calendar, day)) Tell(window, calendar, kMCNSelChange);
}

// Shows the month `months` on, without choosing, as long as some of it lies in the range.
void ShowMonth(HWND window, TCalendar& calendar, int32_t months) {
    const int32_t index = calendar.shownYear * 12 + (calendar.shownMonth - 1) + months;
    const int32_t year = index / 12, month = index % 12 + 1;
    if (year < kFirstDay.wYear || year > kLastDay.wYear) return;
    if (DayKey(Day(year, month, DaysIn(year, month))) < DayKey(calendar.first) ||
        DayKey(Day(year, month, 1)) > DayKey(calendar.last))
        return;
    calendar.shownYear = year;
    calendar.shownMonth = month;
    Redraw(window);
}

// Where the parts lie for the font.
struct TLayout {
    int32_t cellWidth, cellHeight, titleHeight, headerHeight;
    RECT Title() const {
        return {kMargin, kMargin, kMargin + kDaysPerWeek * cellWidth, kMargin + titleHeight};
    }
    RECT Back() const {
        const RECT t = Title();
        return {t.left, t.top, t.left + kArrowWidth, t.bottom};
    }
    RECT Forward() const {
        const RECT t = Title();
        return {t.right - kArrowWidth, t.top, t.right, t.bottom};
    }
    int32_t GridTop() const { return kMargin + titleHeight + headerHeight; }
    RECT Cell(int32_t row, int32_t column) const {
        const int32_t left = kMargin + column * cellWidth;
        const int32_t top = GridTop() + row * cellHeight;
        return {left, top, left + cellWidth, top + cellHeight};
    }
    SIZE Whole() const {
        return {2 * kMargin + kDaysPerWeek * cellWidth, GridTop() + kWeeks * cellHeight + kMargin};
    }
};

TLayout LayoutFor(HFONT font) {
    const int32_t line = LineHeight(font);
    HDC context = GetDC(nullptr);
    const HFONT before = SelectFont(context, font);
    SIZE widest{0, 0};
    GetTextExtentPoint32W(context, u"00", 2, &widest);
    SelectFont(context, before);
    ReleaseDC(nullptr, context);
    const int32_t cellWidth = std::max<int32_t>(widest.cx + kCellPadding, line + kCellPadding / 2);
    return TLayout{cellWidth, line + kCellPadding / 2, line + kCellPadding, line + 2};
}

// The cell of the day in the month shown: its week row and its column.
int32_t FirstColumn(const TCalendar& calendar) {
    return DayOfWeek(calendar.shownYear, calendar.shownMonth, 1);
}

void Arrow(HDC context, const RECT& box, bool back, int32_t colour) {
    const int32_t cx = (box.left + box.right) / 2;
    const int32_t cy = (box.top + box.bottom) / 2;
    for (int32_t column = 0; column < 4; ++column) {
        const int32_t x = back ? cx - 2 + column : cx + 1 - column;
        HostFillSystemColor(context, RECT{x, cy - column, x + 1, cy + column + 1}, colour);
    }
}

void PaintCalendar(HWND, const TCalendar& calendar, HDC context, const RECT& client) {
    HostFillSystemColor(context, client, kColorWindow);
    const TLayout layout = LayoutFor(calendar.font);
    const RECT title = layout.Title();
    HostFillSystemColor(context, title, kColorBtnFace);
    const std::u16string name =
        std::u16string(kMonthNames[static_cast<size_t>(calendar.shownMonth - 1)]) + u" " +
        Number(calendar.shownYear);
    DrawControlText(context, name, calendar.font, title, kTextCenter | kTextMiddle, kColorBtnText);
    Arrow(context, layout.Back(), true, kColorBtnText);
    Arrow(context, layout.Forward(), false, kColorBtnText);
    for (int32_t column = 0; column < kDaysPerWeek; ++column) {
        const RECT cell = layout.Cell(0, column);
        DrawControlText(context, kDayNames[static_cast<size_t>(column)], calendar.font,
                        {cell.left, title.bottom, cell.right, layout.GridTop()},
                        kTextCenter | kTextMiddle, kColorGrayText);
    }
    const int32_t start = FirstColumn(calendar);
    const int32_t days = DaysIn(calendar.shownYear, calendar.shownMonth);
    for (int32_t day = 1; day <= days; ++day) {
        const int32_t at = start + day - 1;
        const RECT cell = layout.Cell(at / kDaysPerWeek, at % kDaysPerWeek);
        const SYSTEMTIME t = Day(calendar.shownYear, calendar.shownMonth, day);
        const bool chosen = DayKey(t) == DayKey(calendar.chosen);
        if (chosen) HostFillSystemColor(context, cell, kColorHighlight);
        DrawControlText(context, Number(day), calendar.font, cell, kTextCenter | kTextMiddle,
                        !InRange(calendar, t) ? kColorGrayText
                        : chosen              ? kColorHighlightText
                                              : kColorWindowText);
    }
}

// What a press at the point does: steps the month, or chooses (and picks) the day under it.
void Press(HWND window, TCalendar& calendar, POINT point) {
    RECT client;
    GetClientRect(window, &client);
    if (!Contains(client, point)) {
        if (calendar.picker) Tell(window, calendar, kCalendarCancelled);
        return;
    }
    const TLayout layout = LayoutFor(calendar.font);
    if (Contains(layout.Back(), point)) return ShowMonth(window, calendar, -1);
    if (Contains(layout.Forward(), point)) return ShowMonth(window, calendar, 1);
    if (point.y < layout.GridTop() || point.x < kMargin) return;
    const int32_t row = (point.y - layout.GridTop()) / layout.cellHeight;
    const int32_t column = (point.x - kMargin) / layout.cellWidth;
    if (row >= kWeeks || column >= kDaysPerWeek) return;
    const int32_t day = row * kDaysPerWeek + column - FirstColumn(calendar) + 1;
    if (day < 1 || day > DaysIn(calendar.shownYear, calendar.shownMonth)) return;
    const SYSTEMTIME t = Day(calendar.shownYear, calendar.shownMonth, day);
    if (!InRange(calendar, t)) return;
    Choose(window, calendar, t);
    Tell(window, calendar, kMCNSelect);
}

void KeyDown(HWND window, TCalendar& calendar, WPARAM key) {
    const SYSTEMTIME& t = calendar.chosen;
    switch (key) {
    case kVKLeft:
        return Choose(window, calendar, AddDays(t, -1));
    case kVKRight:
        return Choose(window, calendar, AddDays(t, 1));
    case kVKUp:
        return Choose(window, calendar, AddDays(t, -kDaysPerWeek));
    case kVKDown:
        return Choose(window, calendar, AddDays(t, kDaysPerWeek));
    case kVKPrior:
        return Choose(window, calendar, AddMonths(t, -1));
    case kVKNext:
        return Choose(window, calendar, AddMonths(t, 1));
    case kVKHome:
        return Choose(window, calendar, Day(t.wYear, t.wMonth, 1));
    case kVKEnd:
        return Choose(window, calendar, Day(t.wYear, t.wMonth, DaysIn(t.wYear, t.wMonth)));
    case kVKReturn:
        return Tell(window, calendar, kMCNSelect);
    default:
        return;
    }
}

LRESULT AnswerCalendar(HWND window, TCalendar& calendar, uint32_t message, WPARAM wParam,
                       LPARAM lParam) {
    switch (message) {
    case kWMGetDlgCode:
        return kDlgcWantArrows;
    case kWMLButtonDown:
        if (!calendar.picker && GetFocus() != window) SetFocus(window);
        Press(window, calendar, PointOf(lParam));
        return 0;
    case kWMKeyDown:
        KeyDown(window, calendar, wParam);
        return 0;
    case kCalendarDropDownMode:
        calendar.picker = wParam ? reinterpret_cast<HWND>(lParam) : nullptr;
        return 0;
    case kMCMGetCurSel: {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out) return 0;
        *out = calendar.chosen;
        return 1;
    }
    case kMCMSetCurSel: {
        auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (!in || !ValidDay(*in)) return 0;
        TakeDay(window, calendar, Day(in->wYear, in->wMonth, in->wDay));
        return 1;
    }
    case kMCMSetRange: {
        auto* range = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (!range) return 0;
        if ((wParam & kGDTRMin) && !ValidDay(range[0])) return 0;
        if ((wParam & kGDTRMax) && !ValidDay(range[1])) return 0;
        calendar.first =
            (wParam & kGDTRMin) ? Day(range[0].wYear, range[0].wMonth, range[0].wDay) : kFirstDay;
        calendar.last =
            (wParam & kGDTRMax) ? Day(range[1].wYear, range[1].wMonth, range[1].wDay) : kLastDay;
        if (DayKey(calendar.last) < DayKey(calendar.first)) calendar.last = calendar.first;
        TakeDay(window, calendar, calendar.chosen);
        return 1;
    }
    case kMCMGetRange: {
        auto* range = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!range) return 0;
        range[0] = calendar.first;
        range[1] = calendar.last;
        return static_cast<LRESULT>(kGDTRMin | kGDTRMax);
    }
    case kMCMGetMinReqRect: {
        auto* out = reinterpret_cast<RECT*>(lParam);
        if (!out) return 0;
        const SIZE whole = LayoutFor(calendar.font).Whole();
        *out = RECT{0, 0, whole.cx, whole.cy};
        return 1;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT MonthCalendarProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TCalendar> parts{PaintCalendar, AnswerCalendar};
    return RunControl(parts, window, message, wParam, lParam);
}

} // namespace HostControls
