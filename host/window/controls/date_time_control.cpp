// The "SysDateTimePick32" class: a date, a time of day or both in a sunken field, shown in the
// format DTM_SETFORMATW gives ("d", "dd", "M", "MM", "yy", "yyyy", "h", "hh", "H", "HH", "m",
// "mm", "s", "ss", "t", "tt"; text in single quotes and any other character shown as it is).
// Left and Right (and a click) choose a field; Up and Down step it round its range, Home and
// End take its first and last value, digits type it. Every value stays within the range that
// DTM_SETRANGE gives, each day within its month, and the parent hears each change as
// DTN_DATETIMECHANGE. With DTS_UPDOWN small arrows at the right step the chosen field; without
// it the drop-down button at the right (or Alt+Down, or F4) drops down a month calendar of the
// date, within the range: the day picked there (a click, or Return) becomes the date, Escape or
// a press outside it leave the date as it was.
#include <algorithm>
#include <ctime>
#include <vector>

#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/controls/calendar_days.h"
#include "host/window/controls/control_support.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/screens.h"
#include "host/window/window_frame.h"

namespace HostControls {

namespace DateTimeParts {

// The widest range the control keeps, and the default formats.
constexpr SYSTEMTIME kEarliest{1601, 1, 0, 1, 0, 0, 0, 0};
// Both bounds leave the day of the week at 0; Within works it out after it has taken a bound as
// the value.
constexpr SYSTEMTIME kLatest{9999, 12, 0, 31, 23, 59, 59, 0};
constexpr char16_t kDefaultDateFormat[] = u"M/d/yyyy";
constexpr char16_t kDefaultTimeFormat[] = u"h:mm:ss tt";
// Pixels: the sunken frame, the text's margin, the button column.
constexpr int32_t kFrame = 2;
// Kept on the left only: FieldArea adds it before the first part, and on the right the field ends
// at the button column.
constexpr int32_t kTextMargin = 2;
constexpr int32_t kButtonWidth = 16;

// The two hour kinds hold the same hour of 0 to 23 and differ in how it is shown and typed;
// likewise the two year kinds both stand for the full year.
enum class EField {
    kText,
    kYear,
    kShortYear,
    kMonth,
    kDay,
    kHour12,
    kHour24,
    kMinute,
    kSecond,
    kHalf
};

// One piece of a parsed format: a field of the date or time, or a stretch of fixed text. The year
// kinds are shown at a fixed width, whatever `padded` says.
struct TPart {
    EField kind = EField::kText;
    bool padded = false; // two digits (or four for the year); "tt" for the half of the day
    std::u16string text; // what a text part shows
};

// The state of one control, made and deleted by RecordOf. `current` is an index into `parts`, so
// whoever replaces the parts must choose again.
struct TDateTime : TControlRecord {
    SYSTEMTIME value{};
    // `earliest` never lies after `latest`: DTM_SETRANGE, the one place that sets them, sees to
    // it, and Within counts on it.
    SYSTEMTIME earliest = kEarliest;
    SYSTEMTIME latest = kLatest;
    std::vector<TPart> parts;
    // Also true once EnsureFormat has parsed a default format, so that the style is read once and
    // not at each use.
    bool formatGiven = false;
    int32_t current = -1; // the chosen part, an editable one
    int32_t typed = 0;    // digits typed into the chosen part so far
    int32_t typedCount = 0;
    // `value` keeps its last date meanwhile, and the next change by the user starts from it.
    bool none = false; // DTS_SHOWNONE and no value
    bool focused = false;
    // Destroyed on WM_DESTROY; closing it merely hides it, so that the next drop uses the same
    // window.
    HWND calendar = nullptr; // the month calendar a date drops down, made at the first drop
    bool dropped = false;
};

bool Editable(const TPart& part) {
    return part.kind != EField::kText;
}

using CalendarDays::DayOfWeek;
using CalendarDays::DaysIn;
using CalendarDays::Key;

// The month is tested before DaysIn is asked about it. February 29 of 2023 is refused here and not
// moved to the 28th. The day of the week and the milliseconds are not looked at.
bool Valid(const SYSTEMTIME& t) {
    return t.wYear >= kEarliest.wYear && t.wYear <= kLatest.wYear && t.wMonth >= 1 &&
           t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= DaysIn(t.wYear, t.wMonth) && t.wHour < 24 &&
           t.wMinute < 60 && t.wSecond < 60;
}

// Makes a date with a sound month into one the control may hold. Callers can therefore change one
// field and leave the rest to this: January 31 with its month set to 4 comes out as April 30.
SYSTEMTIME Within(const TDateTime& control, SYSTEMTIME t) {
    // The day is cut first, so that the comparisons with the limits work on a date that exists.
    t.wDay = static_cast<uint16_t>(std::min<int32_t>(t.wDay, DaysIn(t.wYear, t.wMonth)));
    if (Key(t) < Key(control.earliest)) t = control.earliest;
    if (Key(t) > Key(control.latest)) t = control.latest;
    // Worked out last, as the day may have been cut or the whole date replaced by a limit.
    t.wDayOfWeek = DayOfWeek(t.wYear, t.wMonth, t.wDay);
    t.wMilliseconds = 0;
    return t;
}

// The local time. The day of the week and the milliseconds are not filled in here; Within, through
// which the caller passes the result, sets both.
SYSTEMTIME Now() {
    const std::time_t clock = std::time(nullptr);
    std::tm local{};
    localtime_r(&clock, &local);
    SYSTEMTIME t;
    // The C library counts years from 1900 and months from 0.
    t.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    t.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    t.wDay = static_cast<uint16_t>(local.tm_mday);
    t.wHour = static_cast<uint16_t>(local.tm_hour);
    t.wMinute = static_cast<uint16_t>(local.tm_min);
    // tm_sec can be 60 in a leap second, which is outside the 0 to 59 of the seconds field.
    t.wSecond = static_cast<uint16_t>(std::min(local.tm_sec, 59));
    return t;
}

// Splits a format into parts: a run of one field letter becomes one field, and everything else
// gathers into text parts. "M/d/yyyy" gives five parts: month, "/", day, "/", year.
std::vector<TPart> Parse(const std::u16string& format) {
    std::vector<TPart> parts;
    // Adds to the text part at the end or opens a new one, so that quoted text and the plain
    // characters beside it form a single part.
    auto text = [&parts](char16_t c) {
        if (parts.empty() || parts.back().kind != EField::kText) parts.push_back(TPart{});
        parts.back().text.push_back(c);
    };
    for (size_t i = 0; i < format.size();) {
        const char16_t c = format[i];
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        TPart part;
        switch (c) {
        case u'y':
            // "y" and "yy" give the short year, three letters or more the full one.
            part.kind = run >= 3 ? EField::kYear : EField::kShortYear;
            part.padded = true;
            break;
        case u'M':
            part.kind = EField::kMonth;
            break;
        case u'd':
            part.kind = EField::kDay;
            break;
        case u'h':
            part.kind = EField::kHour12;
            break;
        case u'H':
            part.kind = EField::kHour24;
            break;
        case u'm':
            part.kind = EField::kMinute;
            break;
        case u's':
            part.kind = EField::kSecond;
            break;
        case u't':
            part.kind = EField::kHalf;
            break;
        case u'\'': {
            // Quoted text, '' standing for one quote.
            size_t j = i + 1;
            while (j < format.size()) {
                // Inside the quotes a doubled quote is one quote character, and a single one ends
                // the text. So '''' gives one quote: the first opens, the middle two are the
                // character, the last closes.
                if (format[j] == u'\'') {
                    if (j + 1 < format.size() && format[j + 1] == u'\'') {
                        text(u'\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                text(format[j++]);
            }
            // `j` is at the closing quote, or at the end of the format when the quote is never
            // closed; then `i` passes the end and the loop stops with the text gathered so far.
            i = j + 1;
            continue;
        }
        default:
            // Takes one character and not the run; repeated characters come round again and join
            // the same text part.
            text(c);
            ++i;
            continue;
        }
        // A longer run counts as two letters: "ddd" shows the day as two digits, not as a name.
        if (c != u'y') part.padded = run >= 2;
        parts.push_back(part);
        i += run;
    }
    return parts;
}

// Decimal digits of a value that is not negative. The width is a least width: 7 in width 2 gives
// "07", 123 stays "123". The loop runs at least once, so that 0 gives "0".
std::u16string Digits(int32_t value, int32_t width) {
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    while (static_cast<int32_t>(s.size()) < width)
        s.insert(s.begin(), u'0');
    return s;
}

std::u16string Shown(const TPart& part, const SYSTEMTIME& t) {
    const int32_t pad = part.padded ? 2 : 1;
    switch (part.kind) {
    case EField::kText:
        return part.text;
    case EField::kYear:
        return Digits(t.wYear, 4);
    case EField::kShortYear:
        return Digits(t.wYear % 100, 2);
    case EField::kMonth:
        return Digits(t.wMonth, pad);
    case EField::kDay:
        return Digits(t.wDay, pad);
    case EField::kHour12:
        // Hours 0 and 12 both show as 12, and 15 shows as 3.
        return Digits(t.wHour % 12 == 0 ? 12 : t.wHour % 12, pad);
    case EField::kHour24:
        return Digits(t.wHour, pad);
    case EField::kMinute:
        return Digits(t.wMinute, pad);
    case EField::kSecond:
        return Digits(t.wSecond, pad);
    case EField::kHalf:
        return t.wHour < 12 ? (part.padded ? u"AM" : u"A") : (part.padded ? u"PM" : u"P");
    }
    return {};
}

// A field's range and its value in `t`.
struct TRange {
    // Both ends belong to the range.
    int32_t low, high, value;
};

// The range of the field by itself, without regard to the control's earliest and latest dates;
// Within applies those when the new value is taken.
TRange RangeOf(EField kind, const SYSTEMTIME& t) {
    switch (kind) {
    case EField::kYear:
    case EField::kShortYear:
        // The short year works on the full year too, so that stepping up from 1999 gives 2000 and
        // shows "00".
        return {kEarliest.wYear, kLatest.wYear, t.wYear};
    case EField::kMonth:
        return {1, 12, t.wMonth};
    case EField::kDay:
        // Depends on the month and year in `t`: 29 for February 2024, 28 for February 2023.
        return {1, DaysIn(t.wYear, t.wMonth), t.wDay};
    case EField::kHour12:
    case EField::kHour24:
        // The 12-hour field also steps through the whole day, so that going up from 11 AM reaches
        // 12 PM and the half of the day turns with it.
        return {0, 23, t.wHour};
    case EField::kMinute:
        return {0, 59, t.wMinute};
    case EField::kSecond:
        return {0, 59, t.wSecond};
    case EField::kHalf:
        return {0, 1, t.wHour / 12};
    case EField::kText:
        break;
    }
    return {0, 0, 0};
}

// Puts one field into a copy of the date. The result may be a day its month lacks, so it has to go
// through Change or Within before it is kept.
SYSTEMTIME WithField(EField kind, SYSTEMTIME t, int32_t value) {
    switch (kind) {
    case EField::kYear:
    case EField::kShortYear:
        t.wYear = static_cast<uint16_t>(value);
        break;
    case EField::kMonth:
        t.wMonth = static_cast<uint16_t>(value);
        break;
    case EField::kDay:
        t.wDay = static_cast<uint16_t>(value);
        break;
    case EField::kHour12:
    case EField::kHour24:
        t.wHour = static_cast<uint16_t>(value);
        break;
    case EField::kMinute:
        t.wMinute = static_cast<uint16_t>(value);
        break;
    case EField::kSecond:
        t.wSecond = static_cast<uint16_t>(value);
        break;
    case EField::kHalf:
        // Keeps the hour within its half: 15 with value 0 gives 3, and 3 with value 1 gives 15.
        t.wHour = static_cast<uint16_t>(t.wHour % 12 + 12 * value);
        break;
    case EField::kText:
        break;
    }
    return t;
}

// Tells the parent of the present state. The structure lives on this stack, so the parent can read
// it only while it handles the message.
void Tell(HWND window, const TDateTime& control) {
    NMDATETIMECHANGE change;
    change.nmhdr.hwndFrom = window;
    change.nmhdr.idFrom = static_cast<uintptr_t>(GetWindowLongPtrW(window, kGWLId));
    change.nmhdr.code = kDTNDateTimeChange;
    change.dwFlags =
        control.none ? static_cast<uint32_t>(kGDTNone) : static_cast<uint32_t>(kGDTValid);
    change.st = control.value;
    NotifyParent(window, kWMNotify, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

// Takes a new value as the user gives it: within the range, told when it changed.
void Change(HWND window, TDateTime& control, SYSTEMTIME t) {
    t = Within(control, t);
    // Compared before the value is overwritten. Leaving the state without a value counts as a
    // change even when the date is the same as before.
    const bool changed = control.none || Key(t) != Key(control.value);
    control.value = t;
    control.none = false;
    Redraw(window);
    // Told last, so that a parent that asks for the date while it handles the notice gets the new
    // one.
    if (changed) Tell(window, control);
}

// Parses the default format when none was given. Painting, the mouse, the keys and the focus each
// call it before they use the parts, since any of them may come first.
void EnsureFormat(HWND window, TDateTime& control) {
    if (control.formatGiven) return;
    // The whole mask is compared because DTS_TIMEFORMAT has more than one bit and shares one with
    // DTS_UPDOWN.
    control.parts =
        Parse((StyleOf(window) & kDTSTimeFormat) == kDTSTimeFormat ? kDefaultTimeFormat
                                                                   : kDefaultDateFormat);
    control.formatGiven = true;
}

// The nearest field from `from` on, that part included, going by `direction` (1 or -1); -1 when
// there is none or `from` is outside the parts. In "M/d/yyyy", from 1 (the "/") forwards it
// answers 2, the day.
int32_t FirstField(const TDateTime& control, int32_t from, int32_t direction) {
    for (int32_t i = from; i >= 0 && i < static_cast<int32_t>(control.parts.size()); i += direction)
        if (Editable(control.parts[static_cast<size_t>(i)])) return i;
    return -1;
}

// Takes FirstField's answer as it is: -1 changes nothing. A new choice forgets the digits typed so
// far, so that they do not run on into the next field.
void Choose(HWND window, TDateTime& control, int32_t part) {
    if (part < 0) return;
    control.current = part;
    control.typed = control.typedCount = 0;
    Redraw(window);
}

// Null while no field is chosen. The pointer leads into `parts` and is good only until a new
// format replaces them.
const TPart* CurrentPart(const TDateTime& control) {
    if (control.current < 0 || control.current >= static_cast<int32_t>(control.parts.size()))
        return nullptr;
    return &control.parts[static_cast<size_t>(control.current)];
}

// Steps the chosen field by `delta`, round its range.
void StepField(HWND window, TDateTime& control, int32_t delta) {
    const TPart* part = CurrentPart(control);
    if (!part) return;
    const TRange range = RangeOf(part->kind, control.value);
    const int32_t span = range.high - range.low + 1;
    // C++ keeps the sign of the remainder, hence the added span. Minute 0 stepped by -5 gives -5 %
    // 60 = -5, then 55; month 12 stepped by 1 gives 1 + 12 % 12 = 1.
    const int32_t value = range.low + ((range.value - range.low + delta) % span + span) % span;
    control.typed = control.typedCount = 0;
    // Within has the last word: with a latest year of 2030, a step up from 2030 gives 2031 and is
    // brought back to the latest date.
    Change(window, control, WithField(part->kind, control.value, value));
}

// Takes the end of the field's own range, and Change then holds it within the control's limits.
// The last day of February 2024 is 29.
void SetField(HWND window, TDateTime& control, bool last) {
    const TPart* part = CurrentPart(control);
    if (!part) return;
    const TRange range = RangeOf(part->kind, control.value);
    control.typed = control.typedCount = 0;
    Change(window, control, WithField(part->kind, control.value, last ? range.high : range.low));
}

int32_t DigitsOf(const TPart& part) {
    return part.kind == EField::kYear ? 4 : 2;
}

// A digit typed into the chosen field: the digits so far make its value while they fit; a field
// full of digits goes on to the next field.
void TypeDigit(HWND window, TDateTime& control, int32_t digit) {
    const TPart* part = CurrentPart(control);
    if (!part || part->kind == EField::kHalf) return;
    // The kind and, below, the full count are read before Change, as the parent is told in there
    // and may set a new format, which would leave `part` pointing at nothing.
    const EField kind = part->kind;
    int32_t typed = control.typed * 10 + digit;
    int32_t count = control.typedCount + 1;
    const TRange range = RangeOf(kind, control.value);
    int32_t value = typed;
    // Two digits mean a year from 2000 to 2099: "9" gives 2009 at once, and a following "5" makes
    // it 2095.
    if (kind == EField::kShortYear) value = 2000 + typed % 100;
    // The typed hour stays in the present half of the day: in the afternoon "3" gives 15 and "12"
    // gives 12; in the morning "12" gives 0.
    if (kind == EField::kHour12) value = typed % 12 + (control.value.wHour >= 12 ? 12 : 0);
    // The range of a 12-hour field runs to 23, but what can be typed ends at 12.
    const int32_t high = kind == EField::kHour12 ? 12 : range.high;
    // Years are left out, since their digits are limited by count. In a month, "1" then "5" makes
    // 15, above 12, so the 5 starts afresh and the month is 5.
    if (kind != EField::kYear && kind != EField::kShortYear && typed > high) {
        // Too large with the digits before: the digit starts the field again.
        typed = digit;
        count = 1;
        value = kind == EField::kHour12 ? digit % 12 + (control.value.wHour >= 12 ? 12 : 0) : digit;
    }
    const int32_t full = DigitsOf(*part);
    SYSTEMTIME t = control.value;
    // A year is taken once its digits are all there; the others at once, when valid.
    if (kind == EField::kYear) {
        // Until the fourth digit the old year stays. A full year outside the range goes to its
        // nearest end, 1500 to 1601.
        if (count >= full) t = WithField(kind, t, std::clamp(typed, range.low, range.high));
    } else if (value >= range.low || kind == EField::kHour12 || kind == EField::kHour24 ||
               kind == EField::kMinute || kind == EField::kSecond) {
        // A 0 typed into a day or month is below its low of 1 and leaves the date alone, yet it
        // counts as a digit, so that "05" gives 5 and fills the field.
        t = WithField(kind, t, std::clamp(value, range.low, range.high));
    }
    Change(window, control, t);
    control.typed = typed;
    control.typedCount = count;
    // Goes on as soon as no further digit could fit: in the minutes "6" moves on, as 60 is above
    // 59, while "5" waits for a second digit.
    if (count >= full || typed * 10 > high) {
        const int32_t next = FirstField(control, control.current + 1, 1);
        if (next >= 0) Choose(window, control, next);
        // Needed in the last field, where there is no next one to choose: the next digit then
        // starts the field again.
        control.typed = control.typedCount = 0;
    }
}

RECT FieldArea(const RECT& client) {
    return RECT{client.left + kFrame + kTextMargin, client.top + kFrame,
                client.right - kFrame - kButtonWidth, client.bottom - kFrame};
}

// Begins where FieldArea ends. Painting and Press both use it, so that what is drawn is what can
// be pressed.
RECT ButtonArea(const RECT& client) {
    return RECT{client.right - kFrame - kButtonWidth, client.top + kFrame, client.right - kFrame,
                client.bottom - kFrame};
}

// Each part's place along the field.
std::vector<RECT> PartRects(const TDateTime& control, const RECT& field) {
    // One rectangle for each part, in the same order, so that an index serves both lists. Measured
    // with the same text and font as the painting, which keeps clicks on the fields as drawn.
    std::vector<RECT> rects;
    // The screen's context, since Press needs the places outside any painting.
    HDC context = GetDC(nullptr);
    const HFONT before = SelectFont(context, control.font);
    int32_t x = field.left;
    for (const TPart& part : control.parts) {
        const std::u16string text = Shown(part, control.value);
        SIZE extent{0, 0};
        GetTextExtentPoint32W(context, text.data(), static_cast<int32_t>(text.size()), &extent);
        rects.push_back(RECT{x, field.top, x + extent.cx, field.bottom});
        x += extent.cx;
    }
    // The earlier font goes back in before the context is released.
    SelectFont(context, before);
    ReleaseDC(nullptr, context);
    return rects;
}

// Three rows of 1, 3 and 5 pixels about `cx`, starting from the tip: at cy - 1 going down for an
// upward arrow, at cy + 1 going up for a downward one.
void Triangle(HDC context, int32_t cx, int32_t cy, bool up, int32_t colour) {
    for (int32_t row = 0; row < 3; ++row) {
        const int32_t y = up ? cy - 1 + row : cy + 1 - row;
        HostFillSystemColor(context, RECT{cx - row, y, cx + row + 1, y + 1}, colour);
    }
}

void PaintDateTime(HWND window, const TDateTime& record, HDC context, const RECT& client) {
    // The paint signature is const, but the first paint may have to parse the default format. The
    // record itself is made by `new` as a plain object, so writing to it is allowed.
    auto& control = const_cast<TDateTime&>(record);
    EnsureFormat(window, control);
    const bool enabled = IsWindowEnabled(window);
    HostFillSystemColor(context, client,
                        enabled ? static_cast<int32_t>(kColorWindow)
                                : static_cast<int32_t>(kColorBtnFace));
    RECT frame = client;
    DrawEdge(context, &frame, kEdgeSunken, kBFRect);
    const RECT field = FieldArea(client);
    const std::vector<RECT> rects = PartRects(control, field);
    for (size_t i = 0; i < control.parts.size(); ++i) {
        // The choice is kept without the focus but shown only with it.
        const bool chosen = control.focused && static_cast<int32_t>(i) == control.current;
        if (chosen) HostFillSystemColor(context, rects[i], kColorHighlight);
        DrawControlText(context, Shown(control.parts[i], control.value), control.font, rects[i],
                        kTextLeft | kTextMiddle,
                        !enabled ? kColorGrayText
                        : chosen ? kColorHighlightText
                                 : kColorWindowText);
    }
    RECT button = ButtonArea(client);
    const int32_t arrow = enabled ? kColorBtnText : kColorGrayText;
    const int32_t cx = (button.left + button.right) / 2;
    if (StyleOf(window) & kDTSUpDown) {
        // The same middle that Press uses to tell the up arrow from the down arrow.
        const int32_t middle = (button.top + button.bottom) / 2;
        RECT upper{button.left, button.top, button.right, middle};
        RECT lower{button.left, middle, button.right, button.bottom};
        DrawFrameControl(context, &upper, kDFCButton, kDFCSButtonPush);
        DrawFrameControl(context, &lower, kDFCButton, kDFCSButtonPush);
        Triangle(context, cx, (upper.top + upper.bottom) / 2, true, arrow);
        Triangle(context, cx, (lower.top + lower.bottom) / 2, false, arrow);
    } else {
        DrawFrameControl(context, &button, kDFCButton, kDFCSButtonPush);
        Triangle(context, cx, (button.top + button.bottom) / 2, false, arrow);
    }
}

constexpr uint8_t kKeyDropDown = kVKF1 + 3; // F4

bool DropsCalendar(HWND window) {
    return !(StyleOf(window) & kDTSUpDown);
}

// Drops the month calendar of the date down below the field (above it where the screen ends).
void DropDown(HWND window, TDateTime& control) {
    if (control.dropped || !DropsCalendar(window)) return;
    // Made once with a size that does not matter, as MoveWindow sets the real one before it is
    // shown. When it cannot be made, the control simply stays closed.
    if (!control.calendar) {
        control.calendar = CreateWindowExW(0, kMonthCalClass, u"", kWSPopup | kWSBorder, 0, 0, 10,
                                           10, window, nullptr, nullptr, nullptr);
        if (!control.calendar) return;
        SendMessageW(control.calendar, kCalendarDropDownMode, 1, reinterpret_cast<LPARAM>(window));
    }
    // Font, limits and date are sent at each drop, as they may have changed since the last one.
    SendMessageW(control.calendar, kWMSetFont, reinterpret_cast<WPARAM>(control.font), 0);
    const SYSTEMTIME range[2] = {control.earliest, control.latest};
    // The range goes before the date, because a month calendar refuses a date outside its range.
    SendMessageW(control.calendar, kMCMSetRange, kGDTRMin | kGDTRMax,
                 reinterpret_cast<LPARAM>(range));
    SendMessageW(control.calendar, kMCMSetCurSel, 0, reinterpret_cast<LPARAM>(&control.value));
    RECT needed{0, 0, 0, 0};
    SendMessageW(control.calendar, kMCMGetMinReqRect, 0, reinterpret_cast<LPARAM>(&needed));
    RECT outer;
    GetWindowRect(window, &outer);
    // The calendar tells the room its client needs; the frame of the same styles is added on both
    // sides to get the window's size.
    const HostWindow::TFrameLayout frame = HostWindow::FrameLayoutOf(kWSPopup | kWSBorder, 0);
    const int32_t inset = frame.edge + frame.clientEdge;
    const int32_t width = needed.right + 2 * inset;
    const int32_t height = needed.bottom + 2 * inset;
    const RECT work = HostPrimaryWorkArea();
    // Slides the calendar left when it would pass the right edge: with a work area of 0 to 1000
    // and a width of 200, a field at 900 gives 800. The inner maximum keeps the clamp's bounds in
    // order when the calendar is wider than the work area.
    const int32_t x =
        std::clamp<int32_t>(outer.left, work.left, std::max(work.left, work.right - width));
    // Above only when it does not fit below and does fit above; when neither holds, below.
    const int32_t y = outer.bottom + height > work.bottom && outer.top - height >= work.top
                          ? outer.top - height
                          : outer.bottom;
    MoveWindow(control.calendar, x, y, width, height, 0);
    control.dropped = true;
    // Shown without activation: the focus has to stay in this control, as losing it closes the
    // calendar.
    ShowWindow(control.calendar, kSWShowNA);
    // With the capture the calendar also gets presses outside itself, which it reports as
    // kCalendarCancelled.
    SetCapture(control.calendar);
    Redraw(window);
}

// Closes the calendar: a pick takes its day as the date (keeping the time of day).
void CloseUp(HWND window, TDateTime& control, bool pick) {
    if (!control.dropped) return;
    // Cleared before the calendar is hidden and the capture released, so that a notice arriving
    // during either finds it closed and does nothing.
    control.dropped = false;
    SYSTEMTIME day{};
    // The calendar is asked only for a pick; when it gives no day, the date stays as it was.
    const bool chosen =
        pick && SendMessageW(control.calendar, kMCMGetCurSel, 0, reinterpret_cast<LPARAM>(&day));
    ShowWindow(control.calendar, kSWHide);
    if (GetCapture() == control.calendar) ReleaseCapture();
    if (chosen) {
        SYSTEMTIME t = control.value;
        t.wYear = day.wYear;
        t.wMonth = day.wMonth;
        t.wDay = day.wDay;
        // Comes after the calendar is hidden, so that the parent hears of the change with the list
        // already closed.
        Change(window, control, t);
    }
    Redraw(window);
}

void Press(HWND window, TDateTime& control, POINT point) {
    if (!IsWindowEnabled(window)) return;
    EnsureFormat(window, control);
    // Before the choice below, because gaining the focus chooses the first field when none is
    // chosen and the click must have the last word.
    if (GetFocus() != window) SetFocus(window);
    RECT client;
    GetClientRect(window, &client);
    const RECT button = ButtonArea(client);
    if (Contains(button, point)) {
        if (DropsCalendar(window)) {
            if (control.dropped)
                CloseUp(window, control, false);
            else
                DropDown(window, control);
            return;
        }
        // StepField does nothing without a chosen field, so the arrows take the first one.
        if (control.current < 0) Choose(window, control, FirstField(control, 0, 1));
        StepField(window, control, point.y < (button.top + button.bottom) / 2 ? 1 : -1);
        return;
    }
    const std::vector<RECT> rects = PartRects(control, FieldArea(client));
    // The part under the pointer, or -1. Only the horizontal place counts; each part has its left
    // edge but not its right, so that neighbours do not overlap.
    int32_t hit = -1;
    for (size_t i = 0; i < rects.size(); ++i)
        if (point.x >= rects[i].left && point.x < rects[i].right) hit = static_cast<int32_t>(i);
    // A click on a text between fields takes the field after it.
    if (hit >= 0 && !Editable(control.parts[static_cast<size_t>(hit)]))
        hit = FirstField(control, hit, 1);
    // A click past the last part takes the last field, searching backwards over any text at the
    // end.
    if (hit < 0 && !rects.empty() && point.x >= rects.back().right)
        hit = FirstField(control, static_cast<int32_t>(rects.size()) - 1, -1);
    if (hit >= 0) Choose(window, control, hit);
}

void KeyDown(HWND window, TDateTime& control, WPARAM key) {
    if (!IsWindowEnabled(window)) return;
    EnsureFormat(window, control);
    const bool alt = HostKeyState(kVKMenu) & kKeyStateDown;
    const bool dropKey = key == kKeyDropDown || (alt && (key == kVKDown || key == kVKUp));
    // F4 and Alt with Up or Down close an open calendar as Return does, taking its day too.
    if (control.dropped) {
        // The open calendar takes the keys; Return picks its day, Escape leaves the date.
        if (dropKey || key == kVKReturn || key == kVKEscape)
            CloseUp(window, control, key != kVKEscape);
        else
            SendMessageW(control.calendar, kWMKeyDown, key, 0);
        return;
    }
    // With DTS_UPDOWN there is nothing to drop: Alt with Up or Down goes on to step the field, and
    // F4 falls through without effect.
    if (dropKey && DropsCalendar(window)) {
        DropDown(window, control);
        return;
    }
    if (control.current < 0) control.current = FirstField(control, 0, 1);
    switch (key) {
    case kVKLeft: {
        // Going left from the first field wraps to the last, as Right wraps from the last to the
        // first. A format without fields gives -1, which Choose ignores.
        const int32_t to = FirstField(control, control.current - 1, -1);
        Choose(window, control,
               to >= 0 ? to
                       : FirstField(control, static_cast<int32_t>(control.parts.size()) - 1, -1));
        break;
    }
    case kVKRight: {
        const int32_t to = FirstField(control, control.current + 1, 1);
        Choose(window, control, to >= 0 ? to : FirstField(control, 0, 1));
        break;
    }
    case kVKUp:
        StepField(window, control, 1);
        break;
    case kVKDown:
        StepField(window, control, -1);
        break;
    case kVKPrior:
        // Five steps at once, round the range as well: minute 58 goes to 3.
        StepField(window, control, 5);
        break;
    case kVKNext:
        StepField(window, control, -5);
        break;
    case kVKHome:
        SetField(window, control, false);
        break;
    case kVKEnd:
        SetField(window, control, true);
        break;
    default:
        break;
    }
}

// Digits go to the chosen field; letters matter only in the half of the day, where A and P set the
// half and keep the hour on the clock, 15 becoming 3.
void Character(HWND window, TDateTime& control, WPARAM code) {
    if (!IsWindowEnabled(window)) return;
    EnsureFormat(window, control);
    if (control.current < 0) control.current = FirstField(control, 0, 1);
    const auto c = static_cast<char16_t>(code);
    if (c >= u'0' && c <= u'9') {
        TypeDigit(window, control, c - u'0');
        return;
    }
    const TPart* part = CurrentPart(control);
    if (!part || part->kind != EField::kHalf) return;
    if (c == u'a' || c == u'A') Change(window, control, WithField(EField::kHalf, control.value, 0));
    if (c == u'p' || c == u'P') Change(window, control, WithField(EField::kHalf, control.value, 1));
}

// Gets what CommonMessage, the frame's scroll bars and the painting in RunControl leave over.
LRESULT AnswerDateTime(HWND window, TDateTime& control, uint32_t message, WPARAM wParam,
                       LPARAM lParam) {
    switch (message) {
    case kWMNCCreate:
        // The first message of the record, whose range is still the widest, so that the control
        // starts at the present time.
        control.value = Within(control, Now());
        return DefWindowProcW(window, message, wParam, lParam);
    case kWMGetDlgCode:
        // The open calendar keeps Return and Escape from the dialog.
        return kDlgcWantArrows | kDlgcWantChars | (control.dropped ? kDlgcWantAllKeys : 0);
    case kWMNotify: {
        const auto* head = reinterpret_cast<const NMHDR*>(lParam);
        // The second test matters before the first drop: a notice with a null sender would
        // otherwise match the null calendar.
        if (head && head->hwndFrom == control.calendar && control.calendar) {
            if (head->code == kMCNSelect) CloseUp(window, control, true);
            if (head->code == kCalendarCancelled) CloseUp(window, control, false);
        }
        return 0;
    }
    case kWMDestroy:
        if (control.calendar) DestroyWindow(control.calendar);
        // The record lives on until WM_NCDESTROY, so messages in between must find neither a
        // window nor an open calendar.
        control.calendar = nullptr;
        control.dropped = false;
        return 0;
    case kWMLButtonDown:
    // A quick second click counts as a press of its own, so that fast clicking on an arrow steps
    // each time.
    case kWMLButtonDblClk:
        Press(window, control, PointOf(lParam));
        return 0;
    case kWMKeyDown:
        KeyDown(window, control, wParam);
        return 0;
    case kWMChar:
        Character(window, control, wParam);
        return 0;
    case kWMSetFocus:
        control.focused = true;
        EnsureFormat(window, control);
        if (control.current < 0) control.current = FirstField(control, 0, 1);
        control.typed = control.typedCount = 0;
        Redraw(window);
        return 0;
    case kWMKillFocus:
        control.focused = false;
        // Losing the focus closes the calendar without taking its day.
        CloseUp(window, control, false);
        Redraw(window);
        return 0;
    case kDTMGetSystemTime: {
        auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!out) return kGDTError;
        // The caller's structure is left untouched when there is no value.
        if (control.none) return static_cast<LRESULT>(kGDTNone);
        *out = control.value;
        return static_cast<LRESULT>(kGDTValid);
    }
    case kDTMSetSystemTime: {
        if (wParam == kGDTNone) {
            if (!(StyleOf(window) & kDTSShowNone)) return 0;
            control.none = true;
            Redraw(window);
            return 1;
        }
        auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        // Checked in full before Within, which needs a real month to find the length of it.
        if (wParam != kGDTValid || !in || !Valid(*in)) return 0;
        // A valid date outside the range is moved to the nearest limit and still answered with 1.
        // The parent gets no notice of a date set by message.
        control.value = Within(control, *in);
        control.none = false;
        Redraw(window);
        return 1;
    }
    case kDTMSetRange: {
        auto* range = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (!range) return 0;
        // Both limits are checked before either is stored, so that a refused call leaves the old
        // range whole.
        if ((wParam & kGDTRMin) && !Valid(range[0])) return 0;
        if ((wParam & kGDTRMax) && !Valid(range[1])) return 0;
        // A limit whose flag is missing goes back to the widest one; it does not keep its earlier
        // value.
        control.earliest = (wParam & kGDTRMin) ? range[0] : kEarliest;
        control.latest = (wParam & kGDTRMax) ? range[1] : kLatest;
        // Limits in the wrong order shrink to a single moment: from May 10 to May 1 becomes May 10
        // for both.
        if (Key(control.latest) < Key(control.earliest)) control.latest = control.earliest;
        control.value = Within(control, control.value);
        Redraw(window);
        return 1;
    }
    case kDTMGetRange: {
        auto* range = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!range) return 0;
        range[0] = control.earliest;
        range[1] = control.latest;
        return static_cast<LRESULT>(kGDTRMin | kGDTRMax);
    }
    case kDTMSetFormatW: {
        auto* format = reinterpret_cast<const char16_t*>(lParam);
        control.formatGiven = format != nullptr;
        // A null format empties the parts and, through `formatGiven`, lets EnsureFormat bring the
        // default back.
        control.parts = format ? Parse(format) : std::vector<TPart>{};
        // The old index could fall on a text or past the end of the new parts. A focused control
        // chooses its first field again below.
        control.current = -1;
        EnsureFormat(window, control);
        if (control.focused) control.current = FirstField(control, 0, 1);
        Redraw(window);
        return 1;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace DateTimeParts

LRESULT DateTimeProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // One table for all windows of the class: it holds just the two functions, and what belongs to
    // a window is in its record.
    static const TControlParts<DateTimeParts::TDateTime> parts{DateTimeParts::PaintDateTime,
                                                               DateTimeParts::AnswerDateTime};
    return RunControl(parts, window, message, wParam, lParam);
}

} // namespace HostControls
