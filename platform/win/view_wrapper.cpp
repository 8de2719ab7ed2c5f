#include "platform/win/view_wrapper.h"

#include "core/kernel/temp_ref.h"
#include "platform/host/message_numbers.h"
#include "platform/host/window/window_calls.h"
#include "platform/win/window_procedures.h"
#include "ui/view.h"

using namespace Sorvex::Win;

TClass CWinViewWrapper::sClass(kCWinViewWrapperClassTag, kCWinWindowBehaviorClassTag, 0,
                               &CWinViewWrapper::RegisterClass);

namespace {

constexpr char16_t kWrapperClassName[] = u"WinViewWrapper";
constexpr char16_t kBufferedWrapperClassName[] = u"WinViewWrapperBuffered";
constexpr uint32_t kCWinIconViewTag = 0x321842;
// A wrapper whose view takes a selection of this level or more is a tab stop of its own.
constexpr int32_t kTabStopSelectionLevel = 40;
constexpr uint32_t kFeatureContainsControls = 0x710B7;
constexpr uint32_t kWrapperTabStopStyle = 0x40030000; // WS_CHILD | WS_GROUP | WS_TABSTOP
constexpr uint32_t kExControlParent = 0x10000;
constexpr uint32_t kClipSiblings = 0x04000000;
const HMENU kNoControlId = reinterpret_cast<HMENU>(static_cast<intptr_t>(-1));

constexpr uint32_t kWrapperMessages[] = {kWMClose, 0x0F,  0x318, 0x14,  0x138, 0x201,
                                         0x203,    0x204, 0x206, 0x207, 0x209, 0x46};

ATOM sWrapperAtoms[2] = {0, 0};

} // namespace

CWinViewWrapper::CWinViewWrapper(CView* view, CActor* actor, IVLUnknown* outer)
    : CWinWindowBehavior(view, 0, outer) {
    if (CObject::IsA(actor, kCWinIconViewTag)) level = kIconViewWrapperLevel;
    stateFlags |= kWinStateAcceptsDrops;
    AddTo(actor);
}

ATOM CWinViewWrapper::WrapperClass(bool buffered) {
    ATOM& atom = sWrapperAtoms[buffered ? 1 : 0];
    WNDCLASSEXW known;
    const char16_t* name = buffered ? kBufferedWrapperClassName : kWrapperClassName;
    if (atom && GetClassInfoExW(nullptr, name, &known)) return atom;
    WNDCLASSEXW description;
    description.lpfnWndProc = &WinWindowProc;
    description.lpszClassName = name;
    atom = RegisterClassExW(&description);
    return atom;
}

void CWinViewWrapper::CreateWinWindow(CView* parentWinView) {
    TempRef<IWinWindowAccess> parentAccess(
        parentWinView
            ? static_cast<IWinWindowAccess*>(parentWinView->AcquireInterface(IID_IWinWindowAccess))
            : nullptr);
    if (!parentAccess || !parentAccess->WinWindow()) return;
    CView* view = View();
    const ATOM atom = WrapperClass(BackBuffer() != nullptr);
    if (!atom || !view) return;
    uint32_t style = kWSChild;
    uint32_t exStyle = 0;
    if (view->DispatchAquireSel(0) >= kTabStopSelectionLevel)
        style = kWrapperTabStopStyle;
    else if (view->DispatchHasFeature(kFeatureContainsControls))
        exStyle = kExControlParent;
    if (CObject::IsA(view, kCWinIconViewTag)) style |= kClipSiblings;
    HWND made = MakeWinWindowW(MakeIntAtom(atom), style, exStyle, nullptr, parentWinView,
                               kNoControlId, 0, &DefWindowProcW);
    if (made) SetDrawMask(static_cast<uint16_t>(DrawMask() & ~kPassBackBuffer));
}

void CWinViewWrapper::InstallMessages(IWindowProcRegistration* registration) {
    registration->AddMessages(OwnWindowProc(), kWrapperMessages,
                              static_cast<int32_t>(std::size(kWrapperMessages)));
}

int32_t CWinViewWrapper::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                    LRESULT* result, TWindowProcContext* context) {
    if (message == kWMClose) {
        *result = 0;
        return kWindowProcHandled;
    }
    return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
}
