#include "platform/host/window/dialog_box.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/keyboard_state.h"
#include "platform/host/virtual_keys.h"
#include "platform/host/window/modal_loop.h"
#include "platform/host/window/screens.h"
#include "platform/host/window/window_calls.h"
#include "platform/host/window/window_frame.h"
#include "platform/host/window/window_manager.h"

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
    RECT units;
    uint16_t id = 0;
    std::u16string className;
    uint16_t classAtom = 0;
    std::u16string title;
    const uint8_t* data = nullptr; // creation data, or null
};

struct TTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    RECT units;
    std::u16string className;
    std::u16string title;
    std::vector<TItem> items;
};

bool ReadTemplate(const void* bytes, size_t size, TTemplate* out) {
    if (!bytes) return false;
    TTemplateReader r{static_cast<const uint8_t*>(bytes), size};
    // An extended template begins with its version and 0xFFFF.
    if (size >= 4) {
        TTemplateReader peek{r.data, size};
        if (peek.Word() == kExtendedVersion && peek.Word() == kOrdinalMark) return false;
    }
    out->style = r.Dword();
    out->exStyle = r.Dword();
    const uint16_t count = r.Word();
    out->units.left = r.Short();
    out->units.top = r.Short();
    out->units.right = out->units.left + r.Short();
    out->units.bottom = out->units.top + r.Short();
    if (!r.ok || count > kMaxDialogItems) return false;
    uint16_t ordinal;
    r.StringOrOrdinal(&ordinal); // the menu: dialogs here have none
    out->className = r.StringOrOrdinal(&ordinal);
    out->title = r.String();
    if (out->style & kDSSetFont) {
        r.Word();   // point size
        r.String(); // face
    }
    for (uint16_t i = 0; i < count && r.ok; ++i) {
        r.Align();
        TItem item;
        item.style = r.Dword();
        item.exStyle = r.Dword();
        item.units.left = r.Short();
        item.units.top = r.Short();
        item.units.right = item.units.left + r.Short();
        item.units.bottom = item.units.top + r.Short();
        item.id = r.Word();
        item.className = r.StringOrOrdinal(&item.classAtom);
        uint16_t titleOrdinal;
        item.title = r.StringOrOrdinal(&titleOrdinal);
        const uint16_t extra = r.Word();
        if (r.ok && extra) {
            if (size - r.at < extra) return false;
            item.data = r.data + r.at;
            r.at += extra;
        }
        if (item.className.empty()) {
            if (item.classAtom < kFirstControlAtom ||
                item.classAtom >= kFirstControlAtom + std::size(kControlClasses))
                return false;
            item.className = kControlClasses[item.classAtom - kFirstControlAtom];
        }
        out->items.push_back(std::move(item));
    }
    return r.ok;
}

RECT ToPixels(const RECT& units) {
    const int32_t base = GetDialogBaseUnits();
    const int32_t x = LowWord(static_cast<uintptr_t>(base));
    const int32_t y = HighWord(static_cast<uintptr_t>(base));
    return {units.left * x / 4, units.top * y / 8, units.right * x / 4, units.bottom * y / 8};
}

// A template's place and size: the size is turned on its own, so that it does not depend on
// where the rectangle starts.
RECT PlaceToPixels(const RECT& units) {
    const RECT at =
        ToPixels({units.left, units.top, units.right - units.left, units.bottom - units.top});
    return {at.left, at.top, at.left + at.right, at.top + at.bottom};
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
    case kVKReturn: {
        const LRESULT defId = SendMessageW(dialog, kDMGetDefId, 0, 0);
        const auto answer = static_cast<uintptr_t>(defId);
        const int32_t id =
            (answer >> 16 & 0xFFFF) == kDCHasDefId ? static_cast<int32_t>(answer & 0xFFFF) : kIdOk;
        SendMessageW(dialog, kWMCommand, static_cast<WPARAM>(id),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
        return true;
    }
    case kVKEscape:
        SendMessageW(dialog, kWMCommand, kIdCancel,
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, kIdCancel)));
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t GetDialogBaseUnits() {
    return static_cast<int32_t>(PackWords(kBaseUnitX, kBaseUnitY));
}

BOOL MapDialogRect(HWND, RECT* rect) {
    if (!rect) return 0;
    *rect = ToPixels(*rect);
    return 1;
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const void* dialogTemplate, size_t size,
                                HWND owner, DLGPROC procedure, LPARAM initParam) {
    TTemplate parsed;
    if (!ReadTemplate(dialogTemplate, size, &parsed)) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    if (parsed.className.empty() && !RegisterDialogClass()) return nullptr;
    // The template gives the client area; the window takes its frame round it.
    const uint32_t style = parsed.style & ~kWSVisible;
    const uint32_t exStyle =
        parsed.exStyle | ((parsed.style & kDSModalFrame) ? kWSExDlgModalFrame : 0);
    const RECT client = PlaceToPixels(parsed.units);
    const HostWindow::TFrameLayout layout = HostWindow::FrameLayoutOf(style, exStyle);
    const int32_t inset = layout.edge + layout.clientEdge;
    const int32_t width = client.right - client.left + 2 * inset;
    const int32_t height = client.bottom - client.top + 2 * inset + layout.caption;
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
    if (!dialog) return nullptr;
    SetWindowLongPtrW(dialog, kDWLPDlgProc, reinterpret_cast<LONG_PTR>(procedure));
    for (const TItem& item : parsed.items) {
        const RECT r = PlaceToPixels(item.units);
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
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, 0);
    if (!GetWindowLongPtrW(dialog, kDWLPEnded)) ShowWindow(dialog, kSWShowNormal);
    THostModalLoop loop;
    loop.filterCode = kMSGFDialogBox;
    loop.idleOwner = owner;
    loop.source = dialog;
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
    case kWMClose:
        SendMessageW(dialog, kWMCommand, kIdCancel,
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, kIdCancel)));
        return 0;
    case kWMActivate:
        // The focus goes back into the dialog, to its first tab stop.
        if (LowWord(wParam) != static_cast<int32_t>(kWAInactive)) {
            HWND focus = GetFocus();
            if (!IsChild(dialog, focus))
                if (HWND first = GetNextDlgTabItem(dialog, nullptr, 0)) {
                    SetFocus(first);
                    return 0;
                }
        }
        return DefWindowProcW(dialog, message, wParam, lParam);
    default:
        return DefWindowProcW(dialog, message, wParam, lParam);
    }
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
