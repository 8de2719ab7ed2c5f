// The "Edit" class: one field of text over the text engine, a single line scrolled sideways to
// keep the caret in view or many lines broken to the width, with margins, a cue text while empty,
// the clipboard and one undo step. The caret blinks while the field has the focus. The parent
// hears EN_SETFOCUS, EN_KILLFOCUS, EN_CHANGE and EN_MAXTEXT.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "host/graphics/graphics_text.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/clipboard/clipboard.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_support.h"
#include "host/window/controls/text_engine.h"
#include "host/window/dialogs/dialog_box.h"

namespace HostControls {

namespace {

// The margins a field starts with, in pixels.
constexpr int32_t kDefaultMargin = 1;
// The pixels an arrow of the horizontal bar scrolls the text sideways.
constexpr int32_t kSidewaysStep = 8;
// The caret blinks while the field has the focus: shown, then hidden, each for this long.
constexpr uintptr_t kCaretTimer = 1;
constexpr uint32_t kCaretBlinkMs = 500;
// The control characters that stand for clipboard commands and selecting everything.
constexpr char16_t kCharSelectAll = 0x01;
constexpr char16_t kCharCopy = 0x03;
constexpr char16_t kCharBack = 0x08;
constexpr char16_t kCharTab = 0x09;
constexpr char16_t kCharReturn = 0x0D;
constexpr char16_t kCharPaste = 0x16;
constexpr char16_t kCharCut = 0x18;
constexpr char16_t kCharUndo = 0x1A;

struct TEdit : TControlRecord {
    THostTextEngine engine;
    int32_t leftMargin = kDefaultMargin;
    int32_t rightMargin = kDefaultMargin;
    std::u16string cue;
    bool cueWhileFocused = false;
    bool focused = false;
    bool caretShown = false; // the blink's phase while focused
    bool tracking = false;
    HWND combo = nullptr;  // the drop-down combo box whose edit it is
    int32_t scrollX = 0;   // pixels of a single line scrolled out to the left
    int32_t firstLine = 0; // the first line shown of many
    HFONT measured = nullptr;
    std::unordered_map<char32_t, float> advances; // of the font last measured
};

bool IsMulti(HWND window) {
    return StyleOf(window) & kESMultiLine;
}

void NotifyEditParent(HWND window, uint32_t code) {
    const auto id = static_cast<int32_t>(GetWindowLongPtrW(window, kGWLId));
    NotifyParent(
        window, kWMCommand,
        static_cast<WPARAM>(static_cast<uint32_t>(PackWords(id, static_cast<int32_t>(code)))),
        reinterpret_cast<LPARAM>(window));
}

RECT TextBox(HWND window, const TEdit& edit) {
    RECT client;
    GetClientRect(window, &client);
    return {client.left + edit.leftMargin, client.top, client.right - edit.rightMargin,
            client.bottom};
}

// Whether many lines are broken to the width (not scrolled sideways).
bool Wraps(HWND window) {
    return IsMulti(window) && !(StyleOf(window) & kESAutoHScroll);
}

// The lines shown at once.
int32_t ShownLines(HWND window, const TEdit& edit) {
    const RECT box = TextBox(window, edit);
    return std::max(1, (box.bottom - box.top) / LineHeight(edit.font));
}

// Lays the text out again in the field's font and width: many lines wrap unless they scroll
// sideways, and the view follows the caret.
void Relayout(HWND window, TEdit& edit) {
    if (edit.measured != edit.font || edit.advances.empty()) {
        edit.measured = edit.font;
        edit.advances.clear();
    }
    const auto font = HostFontOf(edit.font);
    TEdit* held = &edit;
    THostTextEngine::TAdvance advance;
    if (font)
        advance = [held, font](char32_t code) {
            const auto found = held->advances.find(code);
            if (found != held->advances.end()) return found->second;
            std::u16string text;
            if (code >= 0x10000) {
                text.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            } else {
                text.push_back(static_cast<char16_t>(code));
            }
            std::vector<uint32_t> glyphs;
            std::vector<float> widths;
            font->Layout(text, &glyphs, &widths);
            float width = 0;
            for (const float w : widths)
                width += w;
            held->advances.emplace(code, width);
            return width;
        };
    const RECT box = TextBox(window, edit);
    edit.engine.Layout(advance, static_cast<float>(box.right - box.left), Wraps(window));
}

// Scrolls the least to keep the caret within the field.
void FollowCaret(HWND window, TEdit& edit) {
    const RECT box = TextBox(window, edit);
    if (IsMulti(window)) {
        const int32_t shown = ShownLines(window, edit);
        const auto line = static_cast<int32_t>(edit.engine.LineOf(edit.engine.Caret()));
        if (line < edit.firstLine)
            edit.firstLine = line;
        else if (line >= edit.firstLine + shown)
            edit.firstLine = line - shown + 1;
        if (Wraps(window)) return;
    }
    const int32_t width = box.right - box.left;
    const auto x = static_cast<int32_t>(std::lround(edit.engine.XOf(edit.engine.Caret())));
    if (x < edit.scrollX)
        edit.scrollX = x;
    else if (x > edit.scrollX + width - 1)
        edit.scrollX = x - width + 1;
}

// The widest line, in pixels.
int32_t Widest(const TEdit& edit) {
    float widest = 0;
    for (const auto& line : edit.engine.Lines())
        widest = std::max(widest, edit.engine.XOf(line.end));
    return static_cast<int32_t>(std::ceil(widest));
}

// The frame's bars show the first line shown among the lines, and the text scrolled sideways
// within the widest line (and the caret after it).
void ShowEditScrollState(HWND window, const TEdit& edit) {
    const uint32_t style = StyleOf(window);
    SCROLLINFO info;
    info.fMask = kSIFRange | kSIFPage | kSIFPos | kSIFDisableNoScroll;
    if (style & kWSVScroll) {
        info.nMax = static_cast<int32_t>(edit.engine.Lines().size()) - 1;
        info.nPage = static_cast<uint32_t>(IsMulti(window) ? ShownLines(window, edit) : 1);
        info.nPos = edit.firstLine;
        SetScrollInfo(window, kSBVert, &info, 1);
    }
    if (style & kWSHScroll) {
        const RECT box = TextBox(window, edit);
        info.nMax = Widest(edit);
        info.nPage = static_cast<uint32_t>(std::max(1, box.right - box.left));
        info.nPos = edit.scrollX;
        SetScrollInfo(window, kSBHorz, &info, 1);
    }
}

// A request of a frame's bar: lines (or a step of pixels sideways), pages, the thumb, the ends.
// The caret stays where it is.
void ScrollEdit(HWND window, TEdit& edit, bool vertical, uint32_t code, int32_t position) {
    const RECT box = TextBox(window, edit);
    const int32_t page = vertical ? ShownLines(window, edit) : box.right - box.left;
    const int32_t unit = vertical ? 1 : kSidewaysStep;
    const int32_t last = vertical ? static_cast<int32_t>(edit.engine.Lines().size()) - page
                                  : Widest(edit) + 1 - page;
    int32_t at = vertical ? edit.firstLine : edit.scrollX;
    switch (code) {
    case kSBLineUp:
        at -= unit;
        break;
    case kSBLineDown:
        at += unit;
        break;
    case kSBPageUp:
        at -= page;
        break;
    case kSBPageDown:
        at += page;
        break;
    case kSBThumbTrack:
    case kSBThumbPosition:
        at = FrameThumbPosition(window, vertical, position);
        break;
    case kSBTop:
        at = 0;
        break;
    case kSBBottom:
        at = last;
        break;
    default:
        return;
    }
    at = std::clamp(at, 0, std::max(0, last));
    (vertical ? edit.firstLine : edit.scrollX) = at;
    Redraw(window);
}

// Shows the caret and starts its blink again, so that it stays seen while the user works.
void ShowCaret(HWND window, TEdit& edit) {
    if (!edit.focused) return;
    edit.caretShown = true;
    SetTimer(window, kCaretTimer, kCaretBlinkMs, nullptr);
}

// After the text changed by the user: the window's text, the view, the paint and EN_CHANGE.

void Changed(HWND window, TEdit& edit, bool notify = true) {
    DefWindowProcW(window, kWMSetText, 0, reinterpret_cast<LPARAM>(edit.engine.Text().c_str()));
    ShowCaret(window, edit);
    FollowCaret(window, edit);
    Redraw(window);
    if (notify) NotifyEditParent(window, kENChange);
}

// After typing or a replacement: EN_MAXTEXT when the limit held part of it back, then the
// change.
void Typed(HWND window, TEdit& edit, bool changed) {
    if (edit.engine.HeldBack()) NotifyEditParent(window, kENMaxText);
    if (changed) Changed(window, edit);
}

void Moved(HWND window, TEdit& edit) {
    ShowCaret(window, edit);
    FollowCaret(window, edit);
    Redraw(window);
}

// The character nearest to a point of the client.
size_t EditPositionAt(HWND window, const TEdit& edit, POINT point) {
    const RECT box = TextBox(window, edit);
    const auto& lines = edit.engine.Lines();
    int32_t line = edit.firstLine;
    if (IsMulti(window)) line += (point.y - box.top) / LineHeight(edit.font);
    line = std::clamp(line, 0, static_cast<int32_t>(lines.size()) - 1);
    const float width = edit.engine.XOf(lines[static_cast<size_t>(line)].end);
    float left = static_cast<float>(box.left - edit.scrollX);
    const uint32_t align = StyleOf(window) & kESAlignMask;
    if (align != kESLeft) {
        const float room = static_cast<float>(box.right - box.left) - width;
        left += align == kESCenter ? room / 2 : room;
    }
    return edit.engine.PositionInLine(static_cast<size_t>(line),
                                      static_cast<float>(point.x) - left);
}

void Copy(HWND window, const TEdit& edit) {
    if (!edit.engine.HasSelection() || !HostOpenClipboard(window)) return;
    const std::u16string text = edit.engine.SelectedText();
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    HostEmptyClipboard();
    HostSetClipboardData(kClipboardUnicodeText, std::move(bytes));
    HostCloseClipboard();
}

// The clipboard's text up to its first null; a single line takes only its first line.
bool Paste(HWND window, TEdit& edit) {
    std::vector<uint8_t> bytes;
    if (!HostGetClipboardData(kClipboardUnicodeText, &bytes)) return false;
    std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    text.resize(std::min(text.size(), text.find(u'\0')));
    if (!IsMulti(window)) text.resize(std::min(text.size(), text.find_first_of(u"\r\n")));
    const bool changed = edit.engine.Replace(text);
    if (edit.engine.HeldBack()) NotifyEditParent(window, kENMaxText);
    return changed;
}

bool Editable(HWND window) {
    return IsWindowEnabled(window) && !(StyleOf(window) & kESReadOnly);
}

// The keys a combo box's edit hands to its combo: F4 and the arrows up and down open, step and
// close the list; Enter and Esc pick or cancel while it is open.
bool ComboKey(const TEdit& edit, WPARAM key) {
    if (!edit.combo) return false;
    switch (key) {
    case kVKF1 + 3: // F4
    case kVKUp:
    case kVKDown:
    case kVKPrior:
    case kVKNext:
        return true;
    case kVKReturn:
    case kVKEscape:
        return SendMessageW(edit.combo, kCBGetDroppedState, 0, 0) != 0;
    default:
        return false;
    }
}

void KeyDown(HWND window, TEdit& edit, WPARAM key) {
    using TMove = THostTextEngine::TMove;
    if (ComboKey(edit, key)) {
        SendMessageW(edit.combo, kWMKeyDown, key, 0);
        return;
    }
    const bool shift = HostKeyState(kVKShift) & kKeyStateDown;
    const bool control = HostKeyState(kVKControl) & kKeyStateDown;
    TMove move;
    switch (key) {
    case kVKLeft:
        move = control ? TMove::kWordLeft : TMove::kLeft;
        break;
    case kVKRight:
        move = control ? TMove::kWordRight : TMove::kRight;
        break;
    case kVKUp:
        move = TMove::kUp;
        break;
    case kVKDown:
        move = TMove::kDown;
        break;
    case kVKHome:
        move = control ? TMove::kTextStart : TMove::kLineStart;
        break;
    case kVKEnd:
        move = control ? TMove::kTextEnd : TMove::kLineEnd;
        break;
    case kVKDelete:
        if (!Editable(window)) return;
        if (shift) Copy(window, edit);
        if (edit.engine.DeleteForward()) Changed(window, edit);
        return;
    default:
        return;
    }
    if ((move == TMove::kUp || move == TMove::kDown) && !IsMulti(window))
        move = move == TMove::kUp ? TMove::kLeft : TMove::kRight;
    edit.engine.Move(move, shift);
    Moved(window, edit);
}

void Character(HWND window, TEdit& edit, char16_t unit) {
    switch (unit) {
    case kCharSelectAll:
        edit.engine.Select(0, -1);
        return Moved(window, edit);
    case kCharCopy:
        return Copy(window, edit);
    case kCharCut:
        if (!Editable(window)) return;
        Copy(window, edit);
        if (edit.engine.DeleteForward()) Changed(window, edit);
        return;
    case kCharPaste:
        if (Editable(window) && Paste(window, edit)) Changed(window, edit);
        return;
    case kCharUndo:
        if (Editable(window) && edit.engine.Undo()) Changed(window, edit);
        return;
    case kCharBack:
        if (Editable(window) && edit.engine.DeleteBack()) Changed(window, edit);
        return;
    case kCharReturn:
        if (Editable(window) && IsMulti(window)) Typed(window, edit, edit.engine.Replace(u"\r\n"));
        return;
    default:
        if (unit < 0x20 && !(unit == kCharTab && IsMulti(window))) return;
        if (Editable(window)) Typed(window, edit, edit.engine.Type(unit));
        return;
    }
}

void PaintEdit(HWND window, const TEdit& edit, HDC context, const RECT& client) {
    const bool enabled = IsWindowEnabled(window);
    const bool readOnly = StyleOf(window) & kESReadOnly;
    const int32_t back = enabled && !readOnly ? AskBackground(window, kWMCtlColorEdit, context,
                                                              static_cast<int32_t>(kColorWindow))
                                              : AskBackground(window, kWMCtlColorStatic, context,
                                                              static_cast<int32_t>(kColorBtnFace));
    HostFillSystemColor(context, client, back);
    const RECT box = TextBox(window, edit);
    const int32_t lineHeight = LineHeight(edit.font);
    const THostTextEngine& engine = edit.engine;
    if (engine.Text().empty() && !edit.cue.empty() && (!edit.focused || edit.cueWhileFocused)) {
        DrawControlText(context, edit.cue, edit.font, box, kTextLeft, kColorGrayText);
    }
    const auto& lines = engine.Lines();
    const size_t from = engine.SelectionStart(), to = engine.SelectionEnd();
    const uint32_t align = StyleOf(window) & kESAlignMask;
    for (size_t index = static_cast<size_t>(edit.firstLine); index < lines.size(); ++index) {
        const int32_t top =
            box.top +
            static_cast<int32_t>(index - static_cast<size_t>(edit.firstLine)) * lineHeight;
        if (top >= box.bottom) break;
        const auto& line = lines[index];
        float left = static_cast<float>(box.left - edit.scrollX);
        if (align != kESLeft) {
            const float room = static_cast<float>(box.right - box.left) - engine.XOf(line.end);
            left += align == kESCenter ? room / 2 : room;
        }
        // Three runs: before the selection, the selection on the highlight, after it.
        const size_t cuts[] = {line.start, std::clamp(from, line.start, line.end),
                               std::clamp(to, line.start, line.end), line.end};
        for (int run = 0; run < 3; ++run) {
            if (cuts[run] == cuts[run + 1]) continue;
            const bool selected = run == 1 && edit.focused;
            const auto x0 = static_cast<int32_t>(std::lround(left + engine.XOf(cuts[run])));
            const auto x1 = static_cast<int32_t>(std::lround(left + engine.XOf(cuts[run + 1])));
            RECT part{std::max(x0, box.left), top, std::min(x1, box.right), top + lineHeight};
            if (part.left >= part.right) continue;
            if (selected) HostFillSystemColor(context, part, kColorHighlight);
            part.left = x0;
            const std::u16string text = engine.Text().substr(cuts[run], cuts[run + 1] - cuts[run]);
            DrawControlText(context, text, edit.font,
                            {x0, top, std::min(x1 + lineHeight, box.right), top + lineHeight},
                            kTextLeft,
                            !enabled   ? kColorGrayText
                            : selected ? kColorHighlightText
                                       : kColorWindowText);
        }
        // The caret: a line one pixel wide at its place.
        if (edit.focused && edit.caretShown && !engine.HasSelection() &&
            engine.LineOf(engine.Caret()) == index) {
            const auto x = static_cast<int32_t>(std::lround(left + engine.XOf(engine.Caret())));
            const RECT caret{x, top, x + 1, top + lineHeight};
            if (x >= box.left && x < box.right)
                HostFillSystemColor(context, caret, kColorWindowText);
        }
    }
}

LRESULT AnswerEdit(HWND window, TEdit& edit, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMNCCreate: {
        const LRESULT made = DefWindowProcW(window, message, wParam, lParam);
        edit.engine.SetText(TextOf(window));
        Relayout(window, edit);
        return made;
    }
    case kWMSize:
        Relayout(window, edit);
        FollowCaret(window, edit);
        return DefWindowProcW(window, message, wParam, lParam);
    case kWMGetDlgCode: {
        // A combo's edit keeps Enter and Esc from the dialog while the list is open.
        const bool dropped = edit.combo && SendMessageW(edit.combo, kCBGetDroppedState, 0, 0);
        return kDlgcWantChars | kDlgcHasSetSel | kDlgcWantArrows |
               (IsMulti(window) || dropped ? kDlgcWantAllKeys : 0);
    }
    case kEditComboMode:
        edit.combo = wParam ? reinterpret_cast<HWND>(lParam) : nullptr;
        return 0;
    case kWMSetFocus:
        edit.focused = true;
        ShowCaret(window, edit);
        Redraw(window);
        NotifyEditParent(window, kENSetFocus);
        return 0;
    case kWMKillFocus:
        edit.focused = false;
        KillTimer(window, kCaretTimer);
        Redraw(window);
        NotifyEditParent(window, kENKillFocus);
        return 0;
    case kWMVScroll:
    case kWMHScroll:
        ScrollEdit(window, edit, message == kWMVScroll, static_cast<uint32_t>(LowWord(wParam)),
                   HighWord(wParam));
        return 0;
    case kWMTimer:
        if (wParam != kCaretTimer) return DefWindowProcW(window, message, wParam, lParam);
        edit.caretShown = !edit.caretShown && edit.focused;
        if (!edit.focused) KillTimer(window, kCaretTimer);
        Redraw(window);
        return 0;
    case kWMKeyDown:
        KeyDown(window, edit, wParam);
        return 0;
    case kWMChar:
        Character(window, edit, static_cast<char16_t>(wParam));
        return 0;
    case kWMLButtonDown:
    case kWMLButtonDblClk: {
        if (!IsWindowEnabled(window)) return 0;
        if (GetFocus() != window) SetFocus(window);
        const size_t at = EditPositionAt(window, edit, PointOf(lParam));
        if (message == kWMLButtonDblClk) {
            edit.engine.SelectWord(at);
        } else {
            const bool shift = HostKeyState(kVKShift) & kKeyStateDown;
            edit.engine.Select(static_cast<int64_t>(shift ? edit.engine.Anchor() : at),
                               static_cast<int64_t>(at));
            SetCapture(window);
            edit.tracking = true;
        }
        Moved(window, edit);
        return 0;
    }
    case kWMMouseMove:
        if (edit.tracking) {
            edit.engine.Select(static_cast<int64_t>(edit.engine.Anchor()),
                               static_cast<int64_t>(EditPositionAt(window, edit, PointOf(lParam))));
            Moved(window, edit);
        }
        return 0;
    case kWMLButtonUp:
        if (edit.tracking) {
            edit.tracking = false;
            ReleaseCapture();
        }
        return 0;
    case kWMCaptureChanged:
        edit.tracking = false;
        return 0;
    case kEMGetSel: {
        const auto start = static_cast<uint32_t>(edit.engine.SelectionStart());
        const auto end = static_cast<uint32_t>(edit.engine.SelectionEnd());
        if (wParam) *reinterpret_cast<uint32_t*>(wParam) = start;
        if (lParam) *reinterpret_cast<uint32_t*>(lParam) = end;
        return static_cast<LRESULT>(static_cast<uint32_t>(
            PackWords(static_cast<int32_t>(start), static_cast<int32_t>(end))));
    }
    case kEMSetSel:
        edit.engine.Select(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
        Moved(window, edit);
        return 0;
    case kEMReplaceSel:
        if (!lParam) return 0;
        Typed(window, edit, edit.engine.Replace(reinterpret_cast<const char16_t*>(lParam)));
        return 0;
    case kEMLimitText:
        edit.engine.SetLimit(static_cast<size_t>(wParam));
        return 0;
    case kEMGetLimitText:
        return static_cast<LRESULT>(edit.engine.Limit());
    case kEMGetLineCount:
        return static_cast<LRESULT>(edit.engine.Lines().size());
    case kEMCanUndo:
        return edit.engine.CanUndo();
    case kEMUndo:
    case kWMUndo:
        if (!edit.engine.Undo()) return 0;
        Changed(window, edit);
        return 1;
    case kEMSetMargins:
        if (wParam & kECLeftMargin)
            edit.leftMargin = std::max(0, LowWord(static_cast<uintptr_t>(lParam)));
        if (wParam & kECRightMargin)
            edit.rightMargin = std::max(0, HighWord(static_cast<uintptr_t>(lParam)));
        Relayout(window, edit);
        Moved(window, edit);
        return 0;
    case kEMGetMargins:
        return static_cast<LRESULT>(
            static_cast<uint32_t>(PackWords(edit.leftMargin, edit.rightMargin)));
    case kEMSetCueBanner:
        edit.cue = lParam ? reinterpret_cast<const char16_t*>(lParam) : u"";
        edit.cueWhileFocused = wParam != 0;
        Redraw(window);
        return 1;
    case kEMGetCueBanner: {
        if (!wParam || lParam <= 0) return 0;
        auto* out = reinterpret_cast<char16_t*>(wParam);
        const size_t count = std::min(edit.cue.size(), static_cast<size_t>(lParam) - 1);
        std::copy_n(edit.cue.begin(), count, out);
        out[count] = 0;
        return 1;
    }
    case kWMCopy:
        Copy(window, edit);
        return 0;
    case kWMCut:
    case kWMClear:
        if (!Editable(window) || !edit.engine.HasSelection()) return 0;
        if (message == kWMCut) Copy(window, edit);
        if (edit.engine.DeleteForward()) Changed(window, edit);
        return 0;
    case kWMPaste:
        if (Editable(window) && Paste(window, edit)) Changed(window, edit);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT EditProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TEdit> parts{PaintEdit, AnswerEdit};
    LRESULT answer = RunControl(parts, window, message, wParam, lParam);
    // The text set from outside goes into the engine (the caret at its start, the undo step
    // forgotten); a font lays the lines out again.
    auto* edit = reinterpret_cast<TEdit*>(GetWindowLongPtrW(window, 0));
    if (edit && message == kWMSetText) {
        edit->engine.SetText(TextOf(window));
        edit->scrollX = edit->firstLine = 0;
        if (!IsMulti(window)) NotifyEditParent(window, kENChange);
    }
    if (edit && (message == kWMSetText || message == kWMSetFont)) Relayout(window, *edit);
    // Whatever moved the text or the view, the frame's bars follow.
    if (edit && message != kWMPaint && message != kWMPrintClient && message != kWMNCPaint)
        ShowEditScrollState(window, *edit);
    return answer;
}

} // namespace HostControls
