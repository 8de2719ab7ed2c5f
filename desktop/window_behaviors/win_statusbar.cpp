/*
 * Shows a native status bar of five parts, three of which are indicators drawn here from the bits
 * in `indicators`. Creation sets the font, then the part edges, then the owner-draw marks; later
 * size messages recompute the edges, and the bar's draw requests come back as reflected messages
 * that end in DrawIndicator. The constructor reads the lock bits from the keyboard, and KeyDown
 * and ToggleIndicator change bits and invalidate the part, so the next draw picks up the new
 * state. Key presses arrive only after Attach has put the watcher module on the application's
 * dispatcher.
 */
#include "desktop/window_behaviors/win_statusbar.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "desktop/window_procedures/window_calls.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/control_support.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"

#include <iterator>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;
using Sorvex::Win::TWindowProcContext;

TClass CWinStatusbar::sClass(kCWinStatusbarClassTag, kCWinControlBehaviorClassTag, 0,
                             &CWinStatusbar::RegisterClass);

namespace {

// WS_CHILD | WS_CLIPSIBLINGS | SBARS_SIZEGRIP.
constexpr uint32_t kStatusbarStyle = 0x44000100;
// Registered on top of the base's messages. A new case in WindowProc needs its message here unless
// the base already registers it.
constexpr uint32_t kStatusbarMessages[] = {kControlReflectedMessage, kWMSize};
// The widths of the indicator parts (pixels) from the right: Num Lock, Caps Lock, the command's.
constexpr int32_t kIndicatorWidth = 40;
constexpr char16_t kEllipsis = 0x2026;

// Reads the lock state of the key, not whether it is held down.
bool Toggled(uint8_t key) {
    return HostKeyState(key) & kKeyStateToggled;
}

// Gives 0 for the message part, the grip and unknown numbers; callers take 0 as "not an indicator"
// and do nothing.
uint32_t BitOfPart(int32_t part) {
    switch (part) {
    case kStatusPartNumLock:
        return kIndicatorNumLock;
    case kStatusPartCapsLock:
        return kIndicatorCapsLock;
    case kStatusPartCommand:
        return kIndicatorCommand;
    default:
        return 0;
    }
}

} // namespace

std::array<int32_t, kStatusPartCount> StatusbarPartEdges(int32_t clientWidth, int32_t scrollWidth) {
    // The scroll bar's width is kept free at the right for the grip. With a client width of 400
    // and a scroll bar of 17, w is 383 and the edges are 263, 303, 343, 383 and -1.
    const int32_t w = clientWidth - scrollWidth;
    return {w - 3 * kIndicatorWidth, w - 2 * kIndicatorWidth, w - kIndicatorWidth, w, -1};
}

std::u16string StatusbarText(const std::u16string& text) {
    if (text.size() <= kStatusTextLongest) return text;
    // Lengths are in UTF-16 units. A text of 127 passes whole; one of 128 becomes its first 126
    // plus the ellipsis, so the result is again 127 at most.
    std::u16string cut = text.substr(0, kStatusTextCut);
    cut.push_back(kEllipsis);
    return cut;
}

void CWinStatusbar::RegisterClass() {
    EnterNativeControlMaker(kStatusbarImplTag, &MakeNativeControlMember<CWinStatusbar>);
}

CWinStatusbar::CWinStatusbar(const CObject* view, IVLUnknown* outer)
    : CWinNativeControl(view, 1, outer) {
    // Without this the lock indicators would be drawn as off until the first press of their key.
    // The command's bit starts off.
    if (Toggled(kVKNumLock)) indicators |= kIndicatorNumLock;
    if (Toggled(kVKCapital)) indicators |= kIndicatorCapsLock;
}

CWinStatusbar::~CWinStatusbar() {
    // The module was built with a pointer to this object, so it leaves the dispatcher before the
    // reference is dropped. Without an application or dispatcher only the reference goes.
    if (keyWatcher) {
        if (gApplication && gApplication->Dispatcher())
            gApplication->Dispatcher()->RemoveDispatchModule(keyWatcher);
        keyWatcher->Release();
        keyWatcher = nullptr;
    }
}

// Both parts are members of this object, so a pointer handed out here is good only while the
// behaviour lives.
IVLUnknown* CWinStatusbar::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IStatusbarImpl) return Hand(&impl, ownCount);
    if (iid == Sorvex::IID_ISimpleLayoutable) return Hand(&layout, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

void CWinStatusbar::Attach(CView* statusbar) {
    AddTo(statusbar);
    auto* module = new CStatusbarDispatchModule(this);
    // A second Attach replaces the earlier module; leaving the old one on the dispatcher would
    // keep two watchers reporting to this bar.
    if (keyWatcher) {
        if (gApplication && gApplication->Dispatcher())
            gApplication->Dispatcher()->RemoveDispatchModule(keyWatcher);
        keyWatcher->Release();
    }
    keyWatcher = module;
    // Without an application the module is still kept, but it is neither initialised nor put on a
    // dispatcher.
    if (gApplication) {
        module->InitDispatchModule(gApplication);
        if (CDispatcher* dispatcher = gApplication->Dispatcher())
            dispatcher->AddDispatchModule(module);
    }
}

void CWinStatusbar::CreateWinWindow(CView* parentWinView) {
    HWND made = MakeNativeControl(parentWinView, kStatusBarClass, kStatusbarStyle, 0,
                                  kStatusbarControlId, false);
    if (!made) return;
    SetWindowFont(HostDefaultControlFont());
    RECT client;
    GetClientRect(made, &client);
    SetParts(client.right - client.left);
    // For an owner-drawn part the last argument is a plain value and not a string, so the part
    // number can go there. DrawIndicator finds its part by itemID instead.
    for (int32_t part = kStatusPartNumLock; part <= kStatusPartCommand; ++part)
        SendMessageW(made, kSBSetTextA, kSBTOwnerDraw | static_cast<uint32_t>(part), part);
    SendMessageW(made, kSBSetTextA, kSBTNoBorders | kStatusPartGrip, 0);
}

void CWinStatusbar::SetParts(int32_t clientWidth) {
    HWND window = WinWindow();
    if (!window) return;
    const auto edges = StatusbarPartEdges(clientWidth, GetSystemMetrics(kSMCxVScroll));
    // The message carries the address of the local array, which works because SendMessageW returns
    // only after the bar has handled it.
    SendMessageW(window, kSBSetParts, kStatusPartCount, reinterpret_cast<LPARAM>(edges.data()));
}

void CWinStatusbar::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kStatusbarMessages,
                              static_cast<int32_t>(std::size(kStatusbarMessages)));
}

int32_t CWinStatusbar::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result, TWindowProcContext* context) {
    if (message == kWMSize) {
        // The frame passes its own size on: the parts follow the bar's own width, and only the
        // bar's own size reaches its view.
        RECT client;
        GetClientRect(window, &client);
        SetParts(client.right - client.left);
        // Width is the low word and height the high one, each read as signed 16 bits: 0x00160190
        // gives 400 by 22.
        const int32_t w = static_cast<int16_t>(lParam & 0xFFFF);
        const int32_t h = static_cast<int16_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF);
        // If the frame sends 800 by 600 to a bar whose client area is 800 by 22, the parts are
        // already set for 800 and the message stops here.
        if (w != client.right - client.left || h != client.bottom - client.top) {
            *result = 0;
            return kWindowProcHandled;
        }
        return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
    }
    // A reflected message has the original message number in wParam and its structure in lParam.
    if (message == kControlReflectedMessage && wParam == kWMDrawItem && lParam) {
        DrawIndicator(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        *result = 1;
        return kWindowProcHandled;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

std::u16string CWinStatusbar::IndicatorText(int32_t part) {
    if (part == kStatusPartNumLock) return u"NUM";
    if (part == kStatusPartCapsLock) return u"CAPS";
    if (part != kStatusPartCommand || !gApplication) return {};
    CCommandList* list = ApplicationCommandList();
    if (!list) return {};
    // Drawing calls this from inside a window message, so a CException must not travel on through
    // the window procedure.
    try {
        TempRef<CCommand> command(list->LookupCommandObject(kIndicatorCommandTag));
        if (!command) return {};
        // `info` holds the addresses of `no` and `name`, so both must outlive the GetInfo call.
        // The title is asked for anew at each draw, so a changed title shows at the next repaint.
        const TValue no(kTypeBoolean, uintptr_t{0});
        TStrSpec name;
        CCommand::TCommandInfo info;
        info.requestKind = kInfoTitle;
        info.parameter = &no;
        info.name = &name;
        command->GetInfo(nullptr, &info);
        CStr text;
        name.AsString(&text);
        return text.ToUTF16();
    } catch (CException* e) {
        // A command that cannot be made shows nothing.
        e->Release();
        return {};
    }
}

void CWinStatusbar::DrawIndicator(const DRAWITEMSTRUCT& item) {
    const auto part = static_cast<int32_t>(item.itemID);
    const uint32_t bit = BitOfPart(part);
    if (!bit || !item.hDC) return;
    const std::u16string text = IndicatorText(part);
    if (text.empty()) return;
    // With `indicators` at 0x2, CAPS is drawn in the button text colour and NUM in grey.
    HostControls::DrawControlText(item.hDC, text, WindowFont(), item.rcItem,
                                  HostControls::kTextCenter | HostControls::kTextMiddle,
                                  (indicators & bit) ? static_cast<int32_t>(kColorBtnText)
                                                     : static_cast<int32_t>(kColorGrayText));
}

// `direct` sends from the calling thread, as KeyDown does; otherwise the request goes through
// gLoom to the main thread, or directly if there is no gLoom.
void CWinStatusbar::InvalidatePart(int32_t part, bool direct) {
    HWND window = WinWindow();
    if (!window) return;
    RECT r{};
    const LRESULT got =
        direct || !gLoom
            ? SendMessageW(window, kSBGetRect, static_cast<WPARAM>(part),
                           reinterpret_cast<LPARAM>(&r))
            : gLoom->SendMainThreadMessage(window, kSBGetRect, static_cast<WPARAM>(part),
                                           reinterpret_cast<LPARAM>(&r));
    // The rectangle is used only if the bar filled it in. The last argument asks for the
    // background to be erased, so the old text does not show through.
    if (got) InvalidateRect(window, &r, 1);
}

void CWinStatusbar::SetText(int32_t part, const CStr* text) {
    HWND window = WinWindow();
    if (!window || !gLoom) return;
    // The message carries a pointer into `shown`, so the string has to live until the send
    // returns. A null text sends 0.
    const std::u16string shown = text ? StatusbarText(text->ToUTF16()) : std::u16string();
    gLoom->SendMainThreadMessage(window, kSBSetTextW, static_cast<WPARAM>(part) & kSBTPartMask,
                                 text ? reinterpret_cast<LPARAM>(shown.c_str()) : 0);
}

void CWinStatusbar::ToggleIndicator(int32_t part) {
    const uint32_t bit = BitOfPart(part);
    if (!bit) return;
    // Flips without looking at the keyboard: 0x5 with the command's bit 0x4 becomes 0x1, and a
    // second call restores it.
    indicators ^= bit;
    InvalidatePart(part, false);
}

void CWinStatusbar::KeyDown(uint32_t key) {
    uint32_t bit = 0;
    int32_t part = 0;
    if (key == kVKCapital) {
        bit = kIndicatorCapsLock;
        part = kStatusPartCapsLock;
    } else if (key == kVKNumLock) {
        bit = kIndicatorNumLock;
        part = kStatusPartNumLock;
    } else {
        return;
    }
    // The state is read from the keyboard instead of flipped, so auto-repeat while the key is held
    // cannot put the indicator out of step.
    const bool on = Toggled(static_cast<uint8_t>(key));
    if (((indicators & bit) != 0) == on) return;
    indicators = on ? (indicators | bit) : (indicators & ~bit);
    InvalidatePart(part, true);
}

void CWinStatusbar::XLayout::CalcDesires(int8_t, float, int8_t, float, uint32_t,
                                         Sorvex::IAxisConstraints*, bool,
                                         Sorvex::ILayoutResults* results) {
    HWND window = behavior->WinWindow();
    if (!window || !results) return;
    RECT r;
    GetWindowRect(window, &r);
    // Asks for no width and for the height the window has now. Without a window the results stay
    // untouched.
    const Sorvex::TLayoutPoint wanted{0.0f, static_cast<float>(r.bottom - r.top)};
    results->SetMinimalSize(wanted);
}
