// The "Button" class: push and default push buttons, check boxes (two- and three-state, with
// their automatic forms), radio buttons, group boxes and owner-drawn buttons. A click (press and
// release inside, or Space) tells the parent BN_CLICKED; a release outside or a lost capture
// tells nothing. The titles of push buttons, check boxes and radio buttons show their access
// key ('&' before it) underlined.
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/check_marks.h"
#include "host/window/controls/control_support.h"
#include "host/window/dialogs/dialog_box.h"

namespace HostControls {

namespace {

// Room between the frame or the mark and the text.
constexpr int32_t kTextInset = 4;
// Where a group box's title starts.
constexpr int32_t kGroupTitleIndent = 8;

// The state of one button, changed by AnswerButton and read by the painting functions. The mouse
// (tracking) and Space (spaceDown) are separate ways to hold it pressed; pushed is only the look,
// which kBMSetState can change without either.
struct TButton : TControlRecord {
    // Changed only through kBMSetCheck, which keeps it to unchecked, checked or indeterminate.
    uintptr_t check = kBSTUnchecked;
    bool pushed = false;    // drawn pressed
    bool tracking = false;  // the mouse was pressed on it and is held
    bool spaceDown = false; // Space was pressed on it and is held
    bool focused = false;
    // The focus ring shows while the button has the focus from the keyboard (Tab), not from a
    // click on it.
    bool ringShown = false;
    // True only during the SetFocus call of a mouse press, so that the kWMSetFocus handled inside
    // that call knows where the focus came from.
    bool focusByClick = false;
};

// Read from the window's style at each use and not stored, so a kBMSetStyle counts from the next
// message on.
uint32_t KindOf(HWND window) {
    return StyleOf(window) & kBSTypeMask;
}

bool IsCheckKind(uint32_t kind) {
    return kind == kBSCheckBox || kind == kBSAutoCheckBox || kind == kBS3State ||
           kind == kBSAuto3State;
}

bool IsRadioKind(uint32_t kind) {
    return kind == kBSRadioButton || kind == kBSAutoRadioButton;
}

bool IsThreeState(uint32_t kind) {
    return kind == kBS3State || kind == kBSAuto3State;
}

// The other automatic radio buttons of the control's group lose their check.
void UncheckGroup(HWND window) {
    // The type bits mean something else in windows of other classes, so the sibling must also
    // answer kWMGetDlgCode as a radio button before it is sent a button message.
    auto clear = [window](HWND sibling) {
        if (sibling != window && KindOf(sibling) == kBSAutoRadioButton &&
            SendMessageW(sibling, kWMGetDlgCode, 0, 0) & kDlgcRadioButton)
            SendMessageW(sibling, kBMSetCheck, kBSTUnchecked, 0);
    };
    // Walks back to the window that starts the group, or to the first sibling if none has the
    // group style. With A (group), B, C and D (group), a click on C starts at A, clears A and B
    // and stops at D.
    HWND first = window;
    while (!(StyleOf(first) & kWSGroup))
        if (HWND before = GetWindow(first, kGWHwndPrev))
            first = before;
        else
            break;
    for (HWND at = first; at; at = GetWindow(at, kGWHwndNext)) {
        // The first window carries the group bit itself and must not end the walk; the next one
        // with it belongs to another group.
        if (at != first && (StyleOf(at) & kWSGroup)) break;
        clear(at);
    }
}

// The click: automatic styles change their check first, then the parent hears BN_CLICKED. The
// parent may destroy the button, so nothing of it is touched afterwards.
void Click(HWND window, TButton& button) {
    const uint32_t kind = KindOf(window);
    if (kind == kBSAutoCheckBox) {
        // Anything but unchecked becomes unchecked; the comparison gives 1 for checked and 0 for
        // unchecked.
        SendMessageW(window, kBMSetCheck, button.check == kBSTUnchecked, 0);
    } else if (kind == kBSAuto3State) {
        // Goes round unchecked (0), checked (1), indeterminate (2) and back to 0.
        SendMessageW(window, kBMSetCheck, (button.check + 1) % 3, 0);
    } else if (kind == kBSAutoRadioButton) {
        // The button checks itself first and then clears the others, and both are done before the
        // parent is told, so a parent that reads the group finds exactly the new choice.
        SendMessageW(window, kBMSetCheck, kBSTChecked, 0);
        UncheckGroup(window);
    }
    const auto id = static_cast<int32_t>(GetWindowLongPtrW(window, kGWLId));
    // The low word is the control's id and the high word the notification. Going through uint32_t
    // keeps the upper half of a 64-bit WPARAM clear.
    NotifyParent(
        window, kWMCommand,
        static_cast<WPARAM>(static_cast<uint32_t>(PackWords(id, static_cast<int32_t>(kBNClicked)))),
        reinterpret_cast<LPARAM>(window));
}

// Does nothing when the look stays the same, so mouse moves inside a held button do not repaint it
// each time.
void SetPushed(HWND window, TButton& button, bool pushed) {
    if (button.pushed == pushed) return;
    button.pushed = pushed;
    Redraw(window);
}

// Tells the dialog code what the button is. The radio flag is also what UncheckGroup looks for, so
// both radio kinds must keep it.
LRESULT DialogCode(uint32_t kind) {
    switch (kind) {
    case kBSPushButton:
        return kDlgcButton | kDlgcUndefPushButton;
    case kBSDefPushButton:
        return kDlgcButton | kDlgcDefPushButton;
    case kBSRadioButton:
    case kBSAutoRadioButton:
        return kDlgcButton | kDlgcRadioButton;
    case kBSGroupBox:
        return kDlgcStatic;
    default:
        return kDlgcButton;
    }
}

// The ring that shows which button has the keyboard focus, inside its face or round its text.
constexpr int32_t kFocusInset = 3;
// A ring needs more than 2 units each way: a face 8 wide, inset by 3 on both sides, leaves 2 and
// gets none.
void FocusRing(HDC context, const RECT& ring) {
    if (ring.right - ring.left > 2 && ring.bottom - ring.top > 2)
        HostFrameRect(context, ring, HostSystemColorArgb(kColorWindowText));
}

void PaintPush(HWND window, HDC context, const TButton& button, const RECT& client, bool disabled) {
    // The parent is asked so that it can set up the context, but the colour it answers is not
    // used: the frame control paints the face.
    AskBackground(window, kWMCtlColorBtn, context, kColorBtnFace);
    RECT face = client;
    if (KindOf(window) == kBSDefPushButton) {
        // The default button's dark frame round the raised one.
        HostFillSystemColor(context, client, kColorWindowFrame);
        face = {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    }
    DrawFrameControl(context, &face, kDFCButton,
                     kDFCSButtonPush | (button.pushed ? kDFCSPushed : 0));
    RECT text{client.left + kTextInset, client.top + kTextInset, client.right - kTextInset,
              client.bottom - kTextInset};
    // The text moves one unit right and down with the pressed face; the focus ring below stays, as
    // it is measured from the face.
    if (button.pushed) text = {text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
    const uint32_t wrap = (StyleOf(window) & kBSMultiLine) ? kTextWordWrap : 0;
    DrawControlText(context, TextOf(window), button.font, text,
                    kTextCenter | kTextMiddle | kTextAccessKey | wrap,
                    disabled ? kColorGrayText : kColorBtnText);
    if (button.focused && button.ringShown)
        FocusRing(context, {face.left + kFocusInset, face.top + kFocusInset,
                            face.right - kFocusInset, face.bottom - kFocusInset});
}

void PaintMarked(HWND window, HDC context, const TButton& button, const RECT& client,
                 bool disabled) {
    const int32_t back =
        AskBackground(window, kWMCtlColorStatic, context, static_cast<int32_t>(kColorBtnFace));
    HostFillSystemColor(context, client, back);
    const bool leftText = StyleOf(window) & kBSLeftText;
    // Centres the mark on the height: a client 4 units taller than the mark puts it 2 below the
    // top. In a client lower than the mark the offset is negative and the mark sticks out at the
    // top.
    const int32_t top = client.top + (client.bottom - client.top - kMarkSize) / 2;
    const int32_t left = leftText ? client.right - kMarkSize : client.left;
    DrawMark(context, {left, top}, IsRadioKind(KindOf(window)), button.check, button.pushed,
             disabled);
    // The text takes what the mark leaves, kTextInset away from it, on whichever side the
    // left-text style puts it. The same rectangle carries the focus ring.
    const RECT text =
        leftText ? RECT{client.left, client.top, left - kTextInset, client.bottom}
                 : RECT{left + kMarkSize + kTextInset, client.top, client.right, client.bottom};
    const uint32_t wrap = (StyleOf(window) & kBSMultiLine) ? kTextWordWrap : 0;
    DrawControlText(context, TextOf(window), button.font, text,
                    kTextLeft | kTextMiddle | kTextAccessKey | wrap,
                    disabled ? kColorGrayText : kColorWindowText);
    if (button.focused && button.ringShown) FocusRing(context, text);
}

void PaintGroup(HWND window, HDC context, const TButton& button, const RECT& client,
                bool disabled) {
    const int32_t back =
        AskBackground(window, kWMCtlColorStatic, context, static_cast<int32_t>(kColorBtnFace));
    const std::u16string title = TextOf(window);
    const int32_t line = LineHeight(button.font);
    RECT frame{client.left, client.top + line / 2, client.right, client.bottom};
    DrawEdge(context, &frame, kEdgeEtched, kBFRect);
    if (title.empty()) return;
    SIZE extent;
    // The title must be measured in the button's own font; the context's earlier font is put back
    // right after.
    const HFONT before = SelectFont(context, button.font);
    GetTextExtentPoint32W(context, title.data(), static_cast<int32_t>(title.size()), &extent);
    SelectFont(context, before);
    // Covers the title and a little room after it, cut at the client's right edge. A title 50 wide
    // in a client that starts at 0 gets 8 to 62, and filling that strip breaks the frame behind
    // the text.
    const RECT text{
        client.left + kGroupTitleIndent, client.top,
        std::min<int32_t>(client.right, client.left + kGroupTitleIndent + extent.cx + kTextInset),
        client.top + line};
    HostFillSystemColor(context, text, back);
    DrawControlText(context, title, button.font, {text.left + 1, text.top, text.right, text.bottom},
                    kTextLeft, disabled ? kColorGrayText : kColorWindowText);
}

// The parent does all the drawing, and each repaint asks for the entire item, also when only the
// focus or the pressed look changed. The structure lives on the stack, so the parent may use its
// address only during the message.
void PaintOwnerDrawn(HWND window, HDC context, const TButton& button, const RECT& client,
                     bool disabled) {
    DRAWITEMSTRUCT item;
    item.CtlType = kODTButton;
    item.CtlID = static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLId));
    item.itemAction = kODADrawEntire;
    item.itemState = (button.pushed ? kODSSelected : 0) | (disabled ? kODSDisabled : 0) |
                     (button.focused ? kODSFocus : 0);
    item.hwndItem = window;
    item.hDC = context;
    item.rcItem = client;
    NotifyParent(window, kWMDrawItem, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

// Push buttons come last as the fallback, so a type value that no test above knows is painted as a
// push button.
void PaintButton(HWND window, const TButton& button, HDC context, const RECT& client) {
    const bool disabled = !IsWindowEnabled(window);
    const uint32_t kind = KindOf(window);
    if (kind == kBSOwnerDraw)
        PaintOwnerDrawn(window, context, button, client, disabled);
    else if (kind == kBSGroupBox)
        PaintGroup(window, context, button, client, disabled);
    else if (IsCheckKind(kind) || IsRadioKind(kind))
        PaintMarked(window, context, button, client, disabled);
    else
        PaintPush(window, context, button, client, disabled);
}

// Changes the button's state by message. Wherever Click is called, it is the last use of the
// button before returning, because the parent's answer may destroy it.
LRESULT AnswerButton(HWND window, TButton& button, uint32_t message, WPARAM wParam, LPARAM lParam) {
    const uint32_t kind = KindOf(window);
    switch (message) {
    case kWMNCCreate:
        // A group box lies over the controls it frames: the pointer passes through to them.
        if (kind == kBSGroupBox) PassPointerThrough(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case kWMGetDlgCode:
        return DialogCode(kind);
    case kWMLButtonDown:
    case kWMLButtonDblClk:
        if (kind == kBSGroupBox || !IsWindowEnabled(window)) return 0;
        // Focus is set only when it is elsewhere, so clicking a button that already shows its ring
        // from the keyboard leaves the ring in place.
        if (GetFocus() != window) {
            button.focusByClick = true;
            SetFocus(window);
            button.focusByClick = false;
        }
        // With the capture, moves and the release reach the button even outside its client, which
        // lets it follow the pointer and see a release there.
        SetCapture(window);
        button.tracking = true;
        SetPushed(window, button, true);
        return 0;
    case kWMMouseMove:
        if (button.tracking) {
            RECT client;
            GetClientRect(window, &client);
            // Sliding off the button lifts it and sliding back presses it again, as the press is
            // still tracked.
            SetPushed(window, button, Contains(client, PointOf(lParam)));
        }
        return 0;
    case kWMLButtonUp: {
        // A release whose press did not start here, or whose capture was lost since, is no click.
        if (!button.tracking) return 0;
        RECT client;
        GetClientRect(window, &client);
        const bool inside = Contains(client, PointOf(lParam));
        // Cleared before ReleaseCapture, whose kWMCaptureChanged then finds nothing to undo. The
        // click comes last, when the button is at rest again.
        button.tracking = false;
        SetPushed(window, button, false);
        ReleaseCapture();
        if (inside) Click(window, button);
        return 0;
    }
    case kWMCaptureChanged:
        // The capture went elsewhere while the mouse was held: no click.
        if (button.tracking) {
            button.tracking = false;
            SetPushed(window, button, false);
        }
        return 0;
    case kWMKeyDown:
        // A held key repeats its key-down message, and spaceDown lets only the first one count.
        // Space is ignored while the mouse holds the button.
        if (wParam == kVKSpace && kind != kBSGroupBox && IsWindowEnabled(window) &&
            !button.tracking && !button.spaceDown) {
            button.spaceDown = true;
            SetPushed(window, button, true);
        }
        return 0;
    case kWMKeyUp:
        if (wParam == kVKSpace && button.spaceDown) {
            button.spaceDown = false;
            SetPushed(window, button, false);
            Click(window, button);
        }
        return 0;
    // Hides the ring without touching the focus; the next kWMSetFocus decides anew whether it
    // shows.
    case kButtonHideFocusRing:
        button.ringShown = false;
        Redraw(window);
        return 0;
    case kWMSetFocus:
        button.focused = true;
        button.ringShown = !button.focusByClick;
        Redraw(window);
        return 0;
    case kWMKillFocus:
        button.focused = false;
        // Losing the focus gives up a Space press without a click, as the later key-up finds
        // spaceDown false. A press held by the mouse keeps its look, because the capture still
        // follows it.
        button.spaceDown = false;
        if (!button.tracking) SetPushed(window, button, false);
        Redraw(window);
        return 0;
    case kBMGetCheck:
        return static_cast<LRESULT>(button.check);
    case kBMSetCheck: {
        // Push buttons, group boxes and owner-drawn buttons have no check, so it stays unchecked
        // for them.
        if (!IsCheckKind(kind) && !IsRadioKind(kind)) return 0;
        uintptr_t check = wParam;
        // Values are brought into range: indeterminate (2) on a two-state box or a radio button
        // becomes checked, and so does anything above 2 on any of them.
        if (check == kBSTIndeterminate && !IsThreeState(kind)) check = kBSTChecked;
        if (check > kBSTIndeterminate) check = kBSTChecked;
        if (check != button.check) {
            button.check = check;
            Redraw(window);
        }
        return 0;
    }
    case kBMGetState:
        // The check value and the two flags are joined in one number, so a caller must mask out
        // the part it wants.
        return static_cast<LRESULT>(button.check | (button.pushed ? kBSTPushed : 0) |
                                    (button.focused ? kBSTFocus : 0));
    case kBMSetState:
        // Changes the look only: tracking and spaceDown stay as they are, and no click follows
        // from it.
        SetPushed(window, button, wParam != 0);
        return 0;
    case kBMSetStyle: {
        // The low word of the style is the button's; the window's bits stay.
        const uint32_t style = (StyleOf(window) & 0xFFFF0000u) | (wParam & 0xFFFFu);
        SetWindowLongPtrW(window, kGWLStyle, static_cast<LONG_PTR>(style));
        if (lParam) Redraw(window);
        return 0;
    }
    case kBMClick:
        // Clicks at once, without a pressed look or a change of focus. A disabled button ignores
        // it, as it does the mouse.
        if (IsWindowEnabled(window) && kind != kBSGroupBox) Click(window, button);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT ButtonProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Holds only the two functions and is shared by all buttons; what differs between them is in
    // each one's TButton.
    static const TControlParts<TButton> parts{PaintButton, AnswerButton};
    return RunControl(parts, window, message, wParam, lParam);
}

} // namespace HostControls
