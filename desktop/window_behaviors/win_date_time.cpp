#include "desktop/window_behaviors/win_date_time.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "desktop/window_procedures/window_calls.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_font.h"
#include "host/window/window_calls.h"
#include "ui/views/controls/date_time_control.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"

#include <cmath>
#include <iterator>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;
using Sorvex::Win::TWindowProcContext;

TClass CWinDateTime::sClass(kCWinDateTimeClassTag, kCWinControlBehaviorClassTag, 0,
                            &CWinDateTime::RegisterClass);

namespace {

// WS_CHILD | WS_GROUP | WS_TABSTOP.
constexpr uint32_t kDateTimeStyle = 0x40030000;
constexpr uint32_t kDateTimeMessages[] = {kControlReflectedNotify};
constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerMinute = 60;
// The desired size: the field's height over the line, and its characters.
constexpr int32_t kDateTimeHeightExtra = 7;
constexpr int32_t kDateTimeWidthExtra = 4;
constexpr int32_t kDateCharacters = 10;
constexpr int32_t kTimeCharactersWithSeconds = 12;
constexpr int32_t kTimeCharacters = 9;

// A field of one or two letters, as its digits ask.
std::u16string Field(char16_t letter, int32_t digits) {
    return digits > 1 ? std::u16string(2, letter) : std::u16string(1, letter);
}

// A separator between single quotes (nothing for none).
std::u16string Quoted(uint16_t separator) {
    if (separator == 0) return {};
    std::u16string s = u"'";
    s += static_cast<char16_t>(separator);
    if (separator == u'\'') s += u'\'';
    s += u'\'';
    return s;
}

bool ShowsTime(uint16_t shows) {
    return shows & (kAttachShowTime | kAttachShowSeconds);
}

} // namespace

std::u16string DateTimePickerFormat(uint16_t shows, const TScanValueInfo& settings) {
    std::u16string format;
    if (shows & kAttachShowDate) {
        const std::u16string year = settings.yearDigits > 2 ? u"yyyy" : u"yy";
        const std::u16string month = Field(u'M', settings.monthDigits);
        const std::u16string day = Field(u'd', settings.dayDigits);
        const std::u16string sep = Quoted(settings.dateSeparator);
        const std::u16string* order[3];
        switch (settings.dateOrder) {
        case 1:
            order[0] = &day, order[1] = &month, order[2] = &year;
            break;
        case 2:
            order[0] = &year, order[1] = &month, order[2] = &day;
            break;
        case 3:
            order[0] = &month, order[1] = &year, order[2] = &day;
            break;
        case 4:
            order[0] = &day, order[1] = &year, order[2] = &month;
            break;
        case 5:
            order[0] = &year, order[1] = &day, order[2] = &month;
            break;
        default:
            order[0] = &month, order[1] = &day, order[2] = &year;
            break;
        }
        format = *order[0] + sep + *order[1] + sep + *order[2];
        if (ShowsTime(shows)) format += u' ';
    }
    if (ShowsTime(shows)) {
        const std::u16string sep = Quoted(settings.timeSeparator);
        format += Field(settings.twelveHour ? u'h' : u'H', settings.hourDigits) + sep +
                  Field(u'm', settings.minuteDigits);
        if (shows & kAttachShowSeconds) format += sep + Field(u's', settings.secondDigits);
        if (settings.twelveHour) format += u"tt";
    }
    return format;
}

std::u16string DateTimePickerFormat(uint16_t shows) {
    const TScanValueInfo* settings = TArithmetic::ApplScanInfo();
    if (!settings) return {};
    return DateTimePickerFormat(shows, *settings);
}

SYSTEMTIME PickerTimeOf(const TDateStruct& date) {
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(date.year);
    t.wMonth = static_cast<uint16_t>(date.month);
    t.wDay = static_cast<uint16_t>(date.day);
    const double seconds = date.seconds;
    t.wHour = static_cast<uint16_t>(std::floor(seconds * (1.0 / kSecondsPerHour)));
    t.wMinute = static_cast<uint16_t>(std::fmod(std::floor(seconds / kSecondsPerMinute), 60.0));
    t.wSecond = static_cast<uint16_t>(std::fmod(std::floor(seconds), 60.0));
    return t;
}

TDateStruct DateOfPickerTime(const SYSTEMTIME& t, uint16_t shows) {
    TDateStruct date;
    if (shows & kAttachShowDate) {
        date.year = t.wYear;
        date.month = t.wMonth;
        date.day = t.wDay;
    }
    if (shows & kAttachShowTime) {
        date.seconds = (t.wHour * 60.0 + t.wMinute) * kSecondsPerMinute;
        if (shows & kAttachShowSeconds) date.seconds += t.wSecond;
    }
    return date;
}

void CWinDateTime::RegisterClass() {
    EnterNativeControlMaker(kDateTimeImplTag, &MakeNativeControlMember<CWinDateTime>);
}

IVLUnknown* CWinDateTime::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IDateTimeImpl) return Hand(&impl, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

void CWinDateTime::Attach(CControl* control, uint32_t attachFlags) {
    if (attachFlags & kAttachHideIfDoesNotApply) SetHideIfDoesNotApply(true);
    flags = static_cast<uint16_t>(attachFlags & kAttachDateTimeMask);
    AddTo(control);
}

void CWinDateTime::CreateWinWindow(CView* parentWinView) {
    const uint32_t style = kDateTimeStyle | (ShowsTime(flags) ? kDTSUpDown : 0);
    HWND made = MakeNativeControl(parentWinView, kDateTimeClass, style, 0, -1, false);
    if (!made) return;
    SetWindowFont(HostDefaultControlFont());
    const SYSTEMTIME range[2] = {kDateTimeEarliest, kDateTimeLatest};
    SendToControl(kDTMSetRange, kGDTRMin | kGDTRMax, reinterpret_cast<LPARAM>(range));
    const std::u16string format = DateTimePickerFormat(flags);
    if (!format.empty()) SendToControl(kDTMSetFormatW, 0, reinterpret_cast<LPARAM>(format.c_str()));
    if (hasValue) SendToControl(kDTMSetSystemTime, kGDTValid, reinterpret_cast<LPARAM>(&value));
}

void CWinDateTime::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kDateTimeMessages,
                              static_cast<int32_t>(std::size(kDateTimeMessages)));
}

void CWinDateTime::SetValue(const TDateStruct& date) {
    value = PickerTimeOf(date);
    hasValue = 1;
    if (WinWindow()) SendToControl(kDTMSetSystemTime, kGDTValid, reinterpret_cast<LPARAM>(&value));
}

void CWinDateTime::GetValue(TDateStruct* out) {
    if (!out) return;
    *out = TDateStruct();
    if (!hasValue) return;
    *out = DateOfPickerTime(value, flags);
}

int32_t CWinDateTime::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                 LRESULT* result, TWindowProcContext* context) {
    if (message == kControlReflectedNotify) {
        const auto* head = reinterpret_cast<const NMHDR*>(lParam);
        if (!head || head->code != kDTNDateTimeChange)
            return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
        const auto* change = reinterpret_cast<const NMDATETIMECHANGE*>(lParam);
        const SYSTEMTIME& t = change->st;
        // The same time again (the day of the week aside) is not news.
        const bool same = hasValue && t.wYear == value.wYear && t.wMonth == value.wMonth &&
                          t.wDay == value.wDay && t.wHour == value.wHour &&
                          t.wMinute == value.wMinute && t.wSecond == value.wSecond &&
                          t.wMilliseconds == value.wMilliseconds;
        if (!same && change->dwFlags == kGDTValid) {
            value = t;
            hasValue = 1;
            CView* view = View();
            if (CObject::IsA(view, kCDateTimeControlClassTag))
                static_cast<CDateTimeControl*>(view)->ValueChanged();
        }
        *result = 0;
        return kWindowProcHandled;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

POINT CWinDateTime::SizeFor(uint16_t shows, int32_t lineHeight, int32_t averageWidth) {
    const int32_t height = lineHeight + kDateTimeHeightExtra;
    int32_t characters = 0;
    if (shows & kAttachShowDate) characters = kDateCharacters;
    if (ShowsTime(shows)) {
        if (shows & kAttachShowDate) characters += 1;
        characters += (shows & kAttachShowSeconds) ? kTimeCharactersWithSeconds : kTimeCharacters;
    }
    return POINT{characters * averageWidth + height + kDateTimeWidthExtra, height};
}

bool CWinDateTime::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return false;
    if (request->kindX == kLayoutPBFixed && request->kindY == kLayoutPBFixed) return true;
    HDC context = GetDC(nullptr);
    TEXTMETRICW metrics;
    const HFONT before = SelectFont(context, HostDefaultControlFont());
    const BOOL measured = GetTextMetricsW(context, &metrics);
    SelectFont(context, before);
    ReleaseDC(nullptr, context);
    if (!measured) return false;
    const POINT size = SizeFor(flags, metrics.tmHeight, metrics.tmAveCharWidth);
    if (request->kindY != kLayoutPBFixed) request->desired.y = IntToFixed(size.y);
    if (request->kindX != kLayoutPBFixed) request->desired.x = IntToFixed(size.x);
    return true;
}
