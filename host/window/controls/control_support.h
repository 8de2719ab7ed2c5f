// What the control classes share: each control's record in its window's extra bytes, the
// messages every control answers alike (font, text, enabling, erasing), the parent's brush and
// notices, and the drawing of a control's text. Only the controls' own sources include it.
#pragma once

#include <string>
#include <vector>

#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/frame_scroll_bars.h"
#include "host/window/window_calls.h"

namespace HostControls {

// The extra bytes of every control class: the pointer to its record.
constexpr int32_t kRecordBytes = sizeof(LONG_PTR);

struct TControlRecord {
    HFONT font = nullptr; // from WM_SETFONT; null draws in the default control font
};

// The control's record: made on WM_NCCREATE, deleted on WM_NCDESTROY (answering null then, so
// that the message goes to the default procedure), null for a window without one.
template <class TRecord>
TRecord* RecordOf(HWND window, uint32_t message) {
    if (message == kWMNCCreate) {
        auto* made = new TRecord;
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(made));
        return made;
    }
    auto* record = reinterpret_cast<TRecord*>(GetWindowLongPtrW(window, 0));
    if (message == kWMNCDestroy && record) {
        SetWindowLongPtrW(window, 0, 0);
        delete record;
        return nullptr;
    }
    return record;
}

// Answers the messages every control takes alike; false for the others.
bool CommonMessage(HWND window, TControlRecord& record, uint32_t message, WPARAM wParam,
                   LPARAM lParam, LRESULT* answer);

// A control's own parts: its painting over the client, and its answers to the other messages.
template <class TRecord>
struct TControlParts {
    void (*paint)(HWND window, const TRecord& record, HDC context, const RECT& client);
    LRESULT (*answer)(HWND window, TRecord& record, uint32_t message, WPARAM wParam, LPARAM lParam);
};

// The procedure of every control: its record, the messages all take alike, the pointer on its
// frame's bars, WM_PAINT between BeginPaint and EndPaint (and its frame after it), WM_PRINTCLIENT
// into the context given, then the control's own answers.
template <class TRecord>
LRESULT RunControl(const TControlParts<TRecord>& parts, HWND window, uint32_t message,
                   WPARAM wParam, LPARAM lParam) {
    TRecord* record = RecordOf<TRecord>(window, message);
    if (!record) return DefWindowProcW(window, message, wParam, lParam);
    LRESULT answer = 0;
    if (CommonMessage(window, *record, message, wParam, lParam, &answer)) return answer;
    if (FrameScrollBarMessage(window, message, wParam, lParam, &answer)) return answer;
    if (message == kWMPrintClient) {
        // The same painting into a context the caller gives (a subclass painting the control
        // beneath its own drawing).
        RECT client;
        GetClientRect(window, &client);
        if (auto context = reinterpret_cast<HDC>(wParam))
            parts.paint(window, *record, context, client);
        return 0;
    }
    if (message != kWMPaint) return parts.answer(window, *record, message, wParam, lParam);
    PAINTSTRUCT paint;
    if (HDC context = BeginPaint(window, &paint)) {
        RECT client;
        GetClientRect(window, &client);
        parts.paint(window, *record, context, client);
        EndPaint(window, &paint);
    }
    // The frame and its bars with the client: a parent that does not clip its children paints
    // over them before they paint. Sent, so that a subclass drawing its own frame draws it.
    SendMessageW(window, kWMNCPaint, 1, 0);
    return 0;
}

uint32_t StyleOf(HWND window);
// Lets the pointer pass through the control to the windows beneath it (WS_EX_TRANSPARENT).
void PassPointerThrough(HWND window);
std::u16string TextOf(HWND window);
// Repaints the whole control at the next paint.
void Redraw(HWND window);
// Sends a message to the control's parent (nothing without one); answers its answer.
LRESULT NotifyParent(HWND control, uint32_t message, WPARAM wParam, LPARAM lParam);
// Sends a scroll request (WM_HSCROLL or WM_VSCROLL) with its code and 16-bit position.
void SendScroll(HWND control, bool vertical, uint32_t code, int32_t position);
// Asks the parent for the background brush with a WM_CTLCOLOR message and answers the system
// colour it names (`fallback` when the parent answers none, or a brush that is no system
// colour).
int32_t AskBackground(HWND control, uint32_t message, HDC context, int32_t fallback);
bool Contains(const RECT& rect, POINT point);
POINT PointOf(LPARAM lParam);

// How DrawControlText places its lines.
constexpr uint32_t kTextLeft = 0;
constexpr uint32_t kTextCenter = 1;
constexpr uint32_t kTextRight = 2;
constexpr uint32_t kTextAlignMask = 3;
constexpr uint32_t kTextMiddle = 4;     // centred vertically
constexpr uint32_t kTextWordWrap = 8;   // lines broken between words to fit the width
constexpr uint32_t kTextAccessKey = 16; // '&' marks the access key (underlined), "&&" is '&'
// The text as shown with kTextAccessKey: the marks taken out, and in *key the place of the
// access key in the shown text (npos for none; the last mark counts).
std::u16string AccessKeyText(const std::u16string& text, size_t* key);
// Draws the text in the font within the rectangle in a system colour; a line feed starts a
// new line.
void DrawControlText(HDC context, const std::u16string& text, HFONT font, const RECT& box,
                     uint32_t flags, int32_t colour);
// The lines DrawControlText draws the text in, in the font, within the width.
std::vector<std::u16string> ControlTextLines(HFONT font, const std::u16string& text, bool wrap,
                                             float width);
// The height of one line of the font, in pixels.
int32_t LineHeight(HFONT font);

// Between a combo box and its drop-down list: the list's mode (wParam 1 while it serves as the
// drop-down of the combo box in lParam, which then hears it in place of a parent: the pointer picks
// the entry under it, a press picks or, outside, cancels), and the codes it then tells its owner in
// WM_COMMAND.
constexpr uint32_t kListDropDownMode = kWMUser + 0x0700;
// The edit of a drop-down combo box is told its combo (lParam) with this, and hands it the keys
// that open, step and close the list.
constexpr uint32_t kEditComboMode = kWMUser + 0x0701;
constexpr uint32_t kListPicked = 0x0700;
constexpr uint32_t kListCancelled = 0x0701;
// Between a date picker and the month calendar it drops down: the calendar's mode (wParam 1
// while it serves the picker in lParam, which then hears it in place of a parent; a press
// outside it tells the picker kCalendarCancelled in WM_NOTIFY).
constexpr uint32_t kCalendarDropDownMode = kWMUser + 0x0702;
constexpr uint32_t kCalendarCancelled = 0x0702;
// A button that a window gave the keyboard as it opened shows no focus ring until the keyboard
// reaches it again (Tab), as after a click on it.
constexpr uint32_t kButtonHideFocusRing = kWMUser + 0x0703;

// The window procedures of the classes.
LRESULT ButtonProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT TrackbarProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT MDIClientProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT PopupMenuProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Makes the pop-up menu loop the one that opens the system menus.
void InstallMenuLoop();
LRESULT EditProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT TabControlProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT DateTimeProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT MonthCalendarProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT ToolTipProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT StatusBarProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// GetComboBoxInfo's answer for a window of the combo box class.
BOOL ComboBoxParts(HWND window, COMBOBOXINFO* info);

} // namespace HostControls
