#include "host/window/dialogs/dialog_box.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/controls/control_messages.h"
#include "host/window/modal_loop.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"
#include "host/window/window_frame.h"
#include "host/window/window_manager.h"

namespace {

// The base units of the dialog font (8 points at 96 dots per inch).
constexpr int32_t kBaseUnitX = 6;
constexpr int32_t kBaseUnitY = 13;
// The dialog window values past the caller's: the default button, EndDialog's result and
// whether it was called.
constexpr int32_t kDWLPDefId = kDWLPUser + sizeof(LONG_PTR);
constexpr int32_t kDWLPEndResult = kDWLPDefId + sizeof(LONG_PTR);
constexpr int32_t kDWLPEnded = kDWLPEndResult + sizeof(LONG_PTR);
constexpr int32_t kDialogExtra = kDWLPEnded + sizeof(LONG_PTR);
constexpr char16_t kDialogClass[] = u"#32770";
// The predefined control classes a template names by atom.
constexpr uint16_t kFirstControlAtom = 0x0080;
const char16_t* const kControlClasses[] = {u"Button",  u"Edit",      u"Static",
                                           u"ListBox", u"ScrollBar", u"ComboBox"};
constexpr uint16_t kOrdinalMark = 0xFFFF;
// The first words of an extended template.
constexpr uint16_t kExtendedVersion = 1;
// A template font of this size is the message font.
constexpr uint16_t kMessageFontPoints = 0x7FFF;

// Reads a template within its size; any read past the end sets `ok` false.
struct TTemplateReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool ok = true;

    uint16_t Word() {
        if (!ok || at > size || size - at < 2) {
            ok = false;
            return 0;
        }
        uint16_t value;
        std::memcpy(&value, data + at, 2);
        at += 2;
        return value;
    }
    uint32_t Dword() {
        const uint32_t low = Word();
        return low | static_cast<uint32_t>(Word()) << 16;
    }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() {
        if (!ok || at >= size) {
            ok = false;
            return 0;
        }
        return data[at++];
    }
    void Align() {
        at = (at + 3) & ~size_t{3};
        if (at > size) ok = false;
    }
    std::u16string String() {
        std::u16string text;
        for (;;) {
            const uint16_t unit = Word();
            if (!ok || unit == 0) return text;
            if (text.size() >= kMaxDialogString) {
                ok = false;
                return text;
            }
            text.push_back(static_cast<char16_t>(unit));
        }
    }
    // A string, an ordinal (0xFFFF then the number) or nothing (0).
    std::u16string StringOrOrdinal(uint16_t* ordinal) {
        *ordinal = 0;
        const size_t start = at;
        const uint16_t first = Word();
        if (!ok || first == 0) return {};
        if (first == kOrdinalMark) {
            *ordinal = Word();
            return {};
        }
        at = start;
        return String();
    }
};

struct TItem {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t helpId = 0;
    RECT units;
    uint32_t id = 0;
    std::u16string className;
    uint16_t classAtom = 0;
    std::u16string title;
    const uint8_t* data = nullptr; // creation data, or null
};

struct TTemplateFont {
    bool present = false;
    uint16_t points = 0;
    uint16_t weight = 0;
    uint8_t italic = 0;
    uint8_t charset = 0;
    std::u16string face;
};

struct TTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint32_t helpId = 0;
    RECT units;
    std::u16string className;
    std::u16string title;
    TTemplateFont font;
    std::vector<TItem> items;
};

void ReadUnits(TTemplateReader& r, RECT* units) {
    units->left = r.Short();
    units->top = r.Short();
    units->right = units->left + r.Short();
    units->bottom = units->top + r.Short();
}

// The header of either form, up to its items; false for a form not known.
bool ReadHeader(TTemplateReader& r, bool extended, TTemplate* out, uint16_t* count) {
    if (extended) {
        r.Word(); // the version, checked by the caller
        r.Word(); // the mark
        out->helpId = r.Dword();
        out->exStyle = r.Dword();
        out->style = r.Dword();
    } else {
        out->style = r.Dword();
        out->exStyle = r.Dword();
    }
    *count = r.Word();
    ReadUnits(r, &out->units);
    if (!r.ok || *count > kMaxDialogItems) return false;
    uint16_t ordinal;
    r.StringOrOrdinal(&ordinal); // the menu: dialogs here have none
    out->className = r.StringOrOrdinal(&ordinal);
    out->title = r.String();
    if (out->style & kDSSetFont) {
        out->font.present = true;
        out->font.points = r.Word();
        if (extended) {
            out->font.weight = r.Word();
            out->font.italic = r.Byte();
            out->font.charset = r.Byte();
        }
        out->font.face = r.String();
    }
    return r.ok;
}

bool ReadItem(TTemplateReader& r, bool extended, TItem* item) {
    r.Align();
    if (extended) {
        item->helpId = r.Dword();
        item->exStyle = r.Dword();
        item->style = r.Dword();
    } else {
        item->style = r.Dword();
        item->exStyle = r.Dword();
    }
    ReadUnits(r, &item->units);
    item->id = extended ? r.Dword() : r.Word();
    item->className = r.StringOrOrdinal(&item->classAtom);
    uint16_t titleOrdinal;
    item->title = r.StringOrOrdinal(&titleOrdinal);
    const uint16_t extra = r.Word();
    if (r.ok && extra) {
        if (r.size - r.at < extra) return false;
        item->data = r.data + r.at;
        r.at += extra;
    }
    if (!r.ok) return false;
    if (item->className.empty()) {
        if (item->classAtom < kFirstControlAtom ||
            item->classAtom >= kFirstControlAtom + std::size(kControlClasses))
            return false;
        item->className = kControlClasses[item->classAtom - kFirstControlAtom];
    }
    return true;
}

// Reads a template of either form (the extended one begins with its version and 0xFFFF).
bool ReadTemplate(const void* bytes, size_t size, TTemplate* out) {
    if (!bytes) return false;
    TTemplateReader r{static_cast<const uint8_t*>(bytes), size};
    bool extended = false;
    if (size >= 4) {
        TTemplateReader peek{r.data, size};
        const uint16_t version = peek.Word();
        if (peek.Word() == kOrdinalMark) {
            if (version != kExtendedVersion) return false;
            extended = true;
        }
    }
    uint16_t count = 0;
    if (!ReadHeader(r, extended, out, &count)) return false;
    for (uint16_t i = 0; i < count; ++i) {
        TItem item;
        if (!ReadItem(r, extended, &item)) return false;
        out->items.push_back(std::move(item));
    }
    return r.ok;
}

// Base units packed as GetDialogBaseUnits answers them.
RECT ToPixels(const RECT& units, int32_t base) {
    const int32_t x = LowWord(static_cast<uintptr_t>(base));
    const int32_t y = HighWord(static_cast<uintptr_t>(base));
    return {units.left * x / 4, units.top * y / 8, units.right * x / 4, units.bottom * y / 8};
}

// A template's place and size: the size is turned on its own, so that it does not depend on
// where the rectangle starts. False when the pixels would not fit a window's coordinates.
bool PlaceToPixels(const RECT& units, int32_t base, RECT* pixels) {
    const RECT at =
        ToPixels({units.left, units.top, units.right - units.left, units.bottom - units.top}, base);
    *pixels = {at.left, at.top, at.left + at.right, at.top + at.bottom};
    for (const int32_t value : {pixels->left, pixels->top, pixels->right, pixels->bottom})
        if (value < -kLargestDialogPixels || value > kLargestDialogPixels) return false;
    return true;
}

// The dialog's font and base units are kept as properties, as the dialog's class may be the
// template's own.
constexpr char16_t kFontProperty[] = u"#DialogFont";
constexpr char16_t kBaseUnitsProperty[] = u"#DialogBaseUnits";
// The control that had the keyboard when the dialog last went inactive.
constexpr char16_t kFocusProperty[] = u"#DialogFocus";

int32_t BaseUnitsOf(HWND dialog) {
    const auto kept = reinterpret_cast<uintptr_t>(GetPropW(dialog, kBaseUnitsProperty));
    return kept ? static_cast<int32_t>(kept) : GetDialogBaseUnits();
}

// The font a template names: its size in points at the primary screen's resolution (0x7FFF:
// the message font), weight, slant and face.
HFONT MakeFont(const TTemplateFont& font) {
    if (font.points == kMessageFontPoints) {
        const LOGFONTW message = HostNonClientFont(THostNonClientFont::kMessage);
        return CreateFontIndirectW(&message);
    }
    LOGFONTW logical;
    logical.lfHeight = -HostPointsToPixels(font.points, HostScreens().front().dpi);
    logical.lfWeight = font.weight ? font.weight : kFWNormal;
    logical.lfItalic = font.italic ? 1 : 0;
    logical.lfCharSet = font.charset;
    std::copy_n(font.face.begin(), std::min<size_t>(font.face.size(), kLFFaceSize - 1),
                logical.lfFaceName);
    return CreateFontIndirectW(&logical);
}

bool RegisterDialogClass() {
    static const bool registered = [] {
        WNDCLASSEXW description;
        description.style = kCSGlobalClass;
        description.lpfnWndProc = DefDlgProcW;
        description.cbWndExtra = kDialogExtra;
        description.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{kColorBtnFace + 1});
        description.lpszClassName = kDialogClass;
        return RegisterClassExW(&description) != 0;
    }();
    return registered;
}

bool IsDialogControl(HWND dialog, HWND window) {
    return window && (window == dialog || IsChild(dialog, window));
}

// The direct child of the dialog that holds the window.
HWND ControlOf(HWND dialog, HWND window) {
    while (window && GetParent(window) != dialog)
        window = GetParent(window);
    return window;
}

std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> controls;
    for (HWND c = GetWindow(dialog, kGWChild); c; c = GetWindow(c, kGWHwndNext))
        controls.push_back(c);
    return controls;
}

bool CanTakeFocus(HWND control) {
    return IsWindowVisible(control) && IsWindowEnabled(control);
}

uint32_t StyleOf(HWND window) {
    return static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle));
}

// The dialog's first shown tab control, or null.
HWND DialogTabControl(HWND dialog) {
    for (HWND c : Controls(dialog)) {
        char16_t name[32] = {};
        if (IsWindowVisible(c) && GetClassNameW(c, name, 32) > 0 &&
            std::u16string(name) == kTabControlClass)
            return c;
    }
    return nullptr;
}

bool IsPushButtonCode(LRESULT code) {
    return (code & (kDlgcDefPushButton | kDlgcUndefPushButton)) != 0;
}

// The dialog's child that is its default push button, or null.
HWND DefaultPushButton(HWND dialog) {
    for (HWND c : Controls(dialog))
        if (SendMessageW(c, kWMGetDlgCode, 0, 0) & kDlgcDefPushButton) return c;
    return nullptr;
}

// Handles a key message of the dialog's keyboard interface; false for others.
bool DialogKey(HWND dialog, const MSG& message) {
    if (message.message != kWMKeyDown) return false;
    HWND control = message.hwnd;
    MSG copy = message;
    const LRESULT code =
        SendMessageW(control, kWMGetDlgCode, message.wParam, reinterpret_cast<LPARAM>(&copy));
    if (code & kDlgcWantAllKeys) return false;
    switch (message.wParam) {
    case kVKTab: {
        // Ctrl+Tab and Ctrl+Shift+Tab step the pages of the dialog's tab control.
        if (HostKeyState(kVKControl) & 0x8000)
            return StepDialogTabs(dialog, (HostKeyState(kVKShift) & 0x8000) != 0);
        if (code & kDlgcWantTab) return false;
        const bool back = HostKeyState(kVKShift) & 0x8000;
        if (HWND next = GetNextDlgTabItem(dialog, control, back)) SetFocus(next);
        return true;
    }
    case kVKLeft:
    case kVKUp:
    case kVKRight:
    case kVKDown: {
        if (code & kDlgcWantArrows) return false;
        const bool back = message.wParam == kVKLeft || message.wParam == kVKUp;
        if (HWND next = GetNextDlgGroupItem(dialog, control, back)) SetFocus(next);
        return true;
    }
    case kVKReturn:
        PressDialogReturn(dialog, control);
        return true;
    case kVKEscape:
        PressDialogEscape(dialog);
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t GetDialogBaseUnits() {
    return static_cast<int32_t>(PackWords(kBaseUnitX, kBaseUnitY));
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    if (!rect) return 0;
    *rect = ToPixels(*rect, BaseUnitsOf(dialog));
    return 1;
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const void* dialogTemplate, size_t size,
                                HWND owner, DLGPROC procedure, LPARAM initParam) {
    TTemplate parsed;
    if (!ReadTemplate(dialogTemplate, size, &parsed) ||
        (parsed.font.present && parsed.font.points > kLargestDialogFontPoints &&
         parsed.font.points != kMessageFontPoints)) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    if (parsed.className.empty() && !RegisterDialogClass()) return nullptr;
    // The template's font sets the dialog units; without one, or without a face to measure,
    // they are the system's.
    HFONT font = parsed.font.present && parsed.font.points ? MakeFont(parsed.font) : nullptr;
    int32_t base = GetDialogBaseUnits();
    if (font) {
        const SIZE units = HostFontBaseUnits(font);
        if (units.cx > 0 && units.cy > 0)
            base = static_cast<int32_t>(PackWords(units.cx, units.cy));
    }
    // The template gives the client area; the window takes its frame round it.
    const uint32_t style = parsed.style & ~kWSVisible;
    const uint32_t exStyle =
        parsed.exStyle | ((parsed.style & kDSModalFrame) ? kWSExDlgModalFrame : 0);
    RECT client;
    std::vector<RECT> places(parsed.items.size());
    bool fits = PlaceToPixels(parsed.units, base, &client);
    for (size_t i = 0; fits && i < parsed.items.size(); ++i)
        fits = PlaceToPixels(parsed.items[i].units, base, &places[i]);
    if (!fits) {
        if (font) DeleteObject(font);
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    const HostWindow::TFrameLayout layout = HostWindow::FrameLayoutOf(style, exStyle);
    const int32_t inset = layout.edge + layout.clientEdge;
    const int32_t width = client.right - client.left + 2 * inset + layout.vScroll;
    const int32_t height = client.bottom - client.top + 2 * inset + layout.caption + layout.hScroll;
    POINT at{client.left, client.top};
    if (owner && !(style & kWSChild)) ClientToScreen(owner, &at);
    if (parsed.style & kDSCenter) {
        const RECT work = HostPrimaryWorkArea();
        at = {work.left + (work.right - work.left - width) / 2,
              work.top + (work.bottom - work.top - height) / 2};
    }
    HWND dialog = CreateWindowExW(
        exStyle, parsed.className.empty() ? kDialogClass : parsed.className.c_str(),
        parsed.title.c_str(), style, at.x, at.y, width, height, owner, nullptr, instance, nullptr);
    if (!dialog) {
        if (font) DeleteObject(font);
        return nullptr;
    }
    SetWindowLongPtrW(dialog, kDWLPDlgProc, reinterpret_cast<LONG_PTR>(procedure));
    SetPropW(dialog, kBaseUnitsProperty, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(base)));
    if (font) {
        // The dialog owns its font until it goes; it and each control are told of it.
        SetPropW(dialog, kFontProperty, font);
        SendMessageW(dialog, kWMSetFont, reinterpret_cast<WPARAM>(font), 0);
    }
    for (size_t i = 0; i < parsed.items.size(); ++i) {
        const TItem& item = parsed.items[i];
        const RECT& r = places[i];
        HWND control = CreateWindowExW(item.exStyle | kWSExNoParentNotify, item.className.c_str(),
                                       item.title.c_str(), (item.style | kWSChild) & ~kWSPopup,
                                       r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                                       reinterpret_cast<HMENU>(uintptr_t{item.id}), instance,
                                       const_cast<uint8_t*>(item.data));
        if (!control) {
            DestroyWindow(dialog);
            SetLastError(kErrorInvalidParameter);
            return nullptr;
        }
        if (font) SendMessageW(control, kWMSetFont, reinterpret_cast<WPARAM>(font), 0);
        // The tab order is the template's: each control goes below those before it.
        SetWindowPos(control, kHwndBottom, 0, 0, 0, 0,
                     kSWPNoMove | kSWPNoSize | kSWPNoActivate | kSWPNoRedraw);
    }
    HWND first = GetNextDlgTabItem(dialog, nullptr, 0);
    if (SendMessageW(dialog, kWMInitDialog, reinterpret_cast<WPARAM>(first), initParam) && first)
        SetFocus(first);
    if (parsed.style & kWSVisible) ShowWindow(dialog, kSWShowNormal);
    return dialog;
}

intptr_t DialogBoxIndirectParamW(HINSTANCE instance, const void* dialogTemplate, size_t size,
                                 HWND owner, DLGPROC procedure, LPARAM initParam) {
    HWND dialog =
        CreateDialogIndirectParamW(instance, dialogTemplate, size, owner, procedure, initParam);
    if (!dialog) return -1;
    const bool ownerWasEnabled = DisableModalOwner(owner);
    if (!GetWindowLongPtrW(dialog, kDWLPEnded)) ShowWindow(dialog, kSWShowNormal);
    THostModalLoop loop;
    loop.filterCode = kMSGFDialogBox;
    loop.idleOwner = owner;
    loop.source = dialog;
    loop.endsForSessionEnd = true;
    loop.ended = [dialog] { return !IsWindow(dialog) || GetWindowLongPtrW(dialog, kDWLPEnded); };
    loop.take = [dialog](const MSG& message) {
        if (!IsDialogControl(dialog, message.hwnd)) return false;
        return DialogKey(dialog, message);
    };
    RunHostModalLoop(loop);
    const intptr_t result = IsWindow(dialog) ? GetWindowLongPtrW(dialog, kDWLPEndResult) : 0;
    if (ownerWasEnabled) EnableWindow(owner, 1);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    return result;
}

BOOL EndDialog(HWND dialog, intptr_t result) {
    if (!IsWindow(dialog)) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    SetWindowLongPtrW(dialog, kDWLPEndResult, result);
    SetWindowLongPtrW(dialog, kDWLPEnded, 1);
    ShowWindow(dialog, kSWHide);
    return 1;
}

namespace {

// Notes the control of the dialog that has the keyboard now (nothing when none of its controls
// has it): the dialog's next activation gives the keyboard back to it while it can take it. Only
// a dialog made here notes it (it alone reads the note back); any other window keeps nothing.
void NoteDialogFocus(HWND dialog) {
    if (!dialog || !GetPropW(dialog, kBaseUnitsProperty)) return;
    HWND focus = GetFocus();
    if (IsChild(dialog, focus)) SetPropW(dialog, kFocusProperty, focus);
}

} // namespace

bool DisableModalOwner(HWND owner) {
    if (!owner || !IsWindowEnabled(owner)) return false;
    NoteDialogFocus(owner);
    EnableWindow(owner, 0);
    return true;
}

LRESULT DefDlgProcW(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (const auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, kDWLPDlgProc))) {
        SetWindowLongPtrW(dialog, kDWLPMsgResult, 0);
        if (const intptr_t answer = procedure(dialog, message, wParam, lParam))
            return message == kWMInitDialog ? answer : GetWindowLongPtrW(dialog, kDWLPMsgResult);
    }
    switch (message) {
    case kWMInitDialog:
        return 1;
    case kDMGetDefId: {
        const LONG_PTR id = GetWindowLongPtrW(dialog, kDWLPDefId);
        return id ? PackWords(static_cast<int32_t>(id), static_cast<int16_t>(kDCHasDefId)) : 0;
    }
    case kDMSetDefId:
        SetWindowLongPtrW(dialog, kDWLPDefId, static_cast<LONG_PTR>(wParam & 0xFFFF));
        return 1;
    case kWMGetFont:
        return reinterpret_cast<LRESULT>(GetPropW(dialog, kFontProperty));
    case kWMNCDestroy:
        if (HANDLE font = RemovePropW(dialog, kFontProperty))
            DeleteObject(static_cast<HFONT>(font));
        return DefWindowProcW(dialog, message, wParam, lParam);
    case kWMClose:
        SendMessageW(dialog, kWMCommand, kIdCancel,
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, kIdCancel)));
        return 0;
    case kWMActivate: {
        HWND focus = GetFocus();
        // Going inactive (a window over it, another one clicked), the dialog notes where the
        // keyboard is: the control that has it still does, unless a window over the dialog
        // disabled it first and so took the keyboard away (noted then).
        if (LowWord(wParam) == static_cast<int32_t>(kWAInactive)) {
            NoteDialogFocus(dialog);
            return DefWindowProcW(dialog, message, wParam, lParam);
        }
        // The focus goes back into the dialog, to the control that had it, else (gone, hidden
        // or switched off meanwhile) to its first tab stop.
        auto* had = static_cast<HWND>(RemovePropW(dialog, kFocusProperty));
        if (!IsChild(dialog, focus)) {
            if (had && IsChild(dialog, had) && CanTakeFocus(had)) {
                SetFocus(had);
                return 0;
            }
            if (HWND first = GetNextDlgTabItem(dialog, nullptr, 0)) {
                SetFocus(first);
                return 0;
            }
        }
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
    default:
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

BOOL StepDialogTabs(HWND dialog, BOOL back) {
    HWND tabs = DialogTabControl(dialog);
    if (!tabs) return 0;
    SendMessageW(tabs, kTCMStepSelection, back ? 0 : 1, 0);
    return 1;
}

BOOL IsDialogMessageW(HWND dialog, MSG* message) {
    if (!message || !IsWindow(dialog) || !IsDialogControl(dialog, message->hwnd)) return 0;
    if (CallMsgFilterW(message, kMSGFDialogBox)) return 1;
    if (!DialogKey(dialog, *message)) {
        TranslateMessage(message);
        DispatchMessageW(message);
    }
    return 1;
}

TDialogPress DialogReturnButton(HWND dialog, HWND focus) {
    TDialogPress pressed;
    if (focus && focus != dialog && IsChild(dialog, focus) &&
        IsPushButtonCode(SendMessageW(focus, kWMGetDlgCode, 0, 0))) {
        pressed.id = static_cast<int32_t>(GetWindowLongPtrW(focus, kGWLId));
        pressed.button = focus;
    } else {
        const auto answer = static_cast<uintptr_t>(SendMessageW(dialog, kDMGetDefId, 0, 0));
        if ((answer >> 16 & 0xFFFF) == kDCHasDefId) {
            pressed.id = static_cast<int32_t>(answer & 0xFFFF);
            pressed.button = GetDlgItem(dialog, pressed.id);
        } else if (HWND marked = DefaultPushButton(dialog)) {
            pressed.id = static_cast<int32_t>(GetWindowLongPtrW(marked, kGWLId));
            pressed.button = marked;
        } else {
            pressed.button = GetDlgItem(dialog, kIdOk);
        }
    }
    pressed.presses = !pressed.button || IsWindowEnabled(pressed.button);
    return pressed;
}

TDialogPress DialogEscapeButton(HWND dialog, int32_t id) {
    TDialogPress pressed;
    pressed.id = id;
    pressed.button = GetDlgItem(dialog, id);
    pressed.presses = !pressed.button || IsWindowEnabled(pressed.button);
    return pressed;
}

void PressDialogReturn(HWND dialog, HWND focus) {
    const TDialogPress pressed = DialogReturnButton(dialog, focus);
    if (!pressed.presses) return;
    SendMessageW(dialog, kWMCommand,
                 static_cast<WPARAM>(static_cast<uint32_t>(PackWords(pressed.id, kBNClicked))),
                 reinterpret_cast<LPARAM>(pressed.button));
}

void PressDialogEscape(HWND dialog) {
    const TDialogPress pressed = DialogEscapeButton(dialog);
    if (!pressed.presses) return;
    SendMessageW(dialog, kWMCommand, static_cast<WPARAM>(pressed.id),
                 reinterpret_cast<LPARAM>(pressed.button));
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    const std::vector<HWND> controls = Controls(dialog);
    if (controls.empty()) return nullptr;
    const auto count = static_cast<int32_t>(controls.size());
    control = ControlOf(dialog, control);
    auto at = std::find(controls.begin(), controls.end(), control);
    int32_t start = at == controls.end() ? (previous ? 0 : count - 1)
                                         : static_cast<int32_t>(at - controls.begin());
    const int32_t step = previous ? -1 : 1;
    for (int32_t i = 1; i <= count; ++i) {
        HWND next = controls[static_cast<size_t>(((start + step * i) % count + count) % count)];
        if ((StyleOf(next) & kWSTabStop) && CanTakeFocus(next)) return next;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    const std::vector<HWND> controls = Controls(dialog);
    control = ControlOf(dialog, control);
    const auto at = std::find(controls.begin(), controls.end(), control);
    if (at == controls.end()) return nullptr;
    // The group runs from the control that starts it to the one before the next start.
    auto first = at;
    while (first != controls.begin() && !(StyleOf(*first) & kWSGroup))
        --first;
    auto last = at + 1;
    while (last != controls.end() && !(StyleOf(*last) & kWSGroup))
        ++last;
    const auto count = static_cast<int32_t>(last - first);
    const auto index = static_cast<int32_t>(at - first);
    const int32_t step = previous ? -1 : 1;
    for (int32_t i = 1; i < count; ++i) {
        HWND next = *(first + ((index + step * i) % count + count) % count);
        if (CanTakeFocus(next)) return next;
    }
    return control;
}
