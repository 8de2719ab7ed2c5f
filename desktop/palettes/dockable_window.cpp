/*
 * Runs the caption of a floating palette: a press there moves the window in a tracking loop, and a
 * drop or double-click becomes a message posted to a docking bar's window. WindowProc looks the
 * palette up through the palette service, has MoveWithPointer follow the pointer, then asks the
 * palette for the bar under the cursor. Nothing is docked here: the posted messages carry the
 * palette's tag and a screen point, and the rest is left to the bar's window. A press elsewhere in
 * the window, or one without a palette, goes on to CWinFloatingWindow.
 */
#include "desktop/palettes/dockable_window.h"

#include "desktop/mdi/docking_view_implementation.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/palettes/palette_service.h"
#include "desktop/services/input_state.h"
#include "desktop/windows/popup_window.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "ui/views/windows/window.h"
#include "ui/views/windows/window_impl.h"

#include <iterator>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::TWindowProcContext;

TClass CWinDockableImpl::sClass(kCWinDockableImplClassTag, kCWinFloatingWindowClassTag, 0,
                                &CWinDockableImpl::RegisterClass);

namespace {

CObject* MakeDockableWindow(uintptr_t window, uintptr_t outer) {
    return new CWinDockableImpl(reinterpret_cast<const CObject*>(window),
                                reinterpret_cast<IVLUnknown*>(outer));
}

} // namespace

void CWinDockableImpl::RegisterClass() {
    EnterWindowImplMaker(kWindowImplDockable, &MakeDockableWindow);
}

CWinDockableImpl::CWinDockableImpl(const CObject* window, IVLUnknown* outer)
    : CWinFloatingWindow(window, outer) {}

void CWinDockableImpl::InstallMessages(IWindowProcRegistration* registration) {
    CWinFloatingWindow::InstallMessages(registration);
    static constexpr uint32_t kDockableMessages[] = {kWMNCLButtonDown, kWMNCLButtonDblClk};
    registration->AddMessages(OwnWindowProc(), kDockableMessages,
                              static_cast<int32_t>(std::size(kDockableMessages)));
}

int32_t CWinDockableImpl::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                     LRESULT* result, TWindowProcContext* context) {
    const bool onCaption = wParam == static_cast<WPARAM>(kHTCaption);
    // For these non-client messages wParam holds the hit-test code, so a press on a border or a
    // caption button fails this check.
    if ((message == kWMNCLButtonDown || message == kWMNCLButtonDblClk) && onCaption) {
        CWinPaletteService* service = CWinPaletteService::Instance();
        CWinPaletteObject* palette =
            service ? service->PaletteOfWindow(static_cast<CWindow*>(View())) : nullptr;
        if (palette) {
            const uint32_t tag = palette->Tag();
            *result = 0;
            // Without a frame or a bar window nothing is posted, yet the double-click still counts
            // as handled and does not reach the base class.
            if (message == kWMNCLButtonDblClk) {
                // The bar of the stored side docks it, once this window's message is done.
                if (CMDIFrame* frame = DesktopMDIFrame())
                    if (HWND bar = CDockingViewImplementation::WindowOfBar(
                            frame->DockingView(palette->StoredSide())))
                        PostMessageW(bar, kWMPaletteDockAgain, tag, lParam);
                return kWindowProcHandled;
            }
            // False means Escape: the window is back at its start, and no bar is asked to dock it.
            if (!MoveWithPointer(window, UnpackScreenPoint(lParam))) return kWindowProcHandled;
            POINT cursor;
            GetCursorPos(&cursor);
            if (CDockingView* bar = palette->BarUnderCursor(cursor, IsControlKeyDown()))
                if (HWND barWindow = CDockingViewImplementation::WindowOfBar(bar))
                    PostMessageW(barWindow, kWMPaletteDockAt, tag, PackScreenPoint(cursor));
            return kWindowProcHandled;
        }
    }
    return CWinFloatingWindow::WindowProc(window, message, wParam, lParam, result, context);
}

// Each position is the starting corner plus the pointer's whole travel since the press, so skipped
// moves leave no error behind. With the window's left at 200 and the press at x 250, a pointer at
// 265 gives 200 + 265 - 250 = 215.
bool CWinDockableImpl::MoveWithPointer(HWND window, POINT from) {
    RECT start;
    GetWindowRect(window, &start);
    auto place = [&](int32_t left, int32_t top) {
        // The zero width and height are ignored because of kSWPNoSize.
        SetWindowPos(window, nullptr, left, top, 0, 0, kSWPNoSize | kSWPNoZOrder | kSWPNoActivate);
    };
    const bool moved = TrackPointer(
        window,
        [&](POINT at, bool) {
            place(start.left + at.x - from.x, start.top + at.y - from.y);
            return true;
        },
        [](WPARAM key, bool down) { return down && key == kVKEscape; });
    // Escape puts the window back where the move began.
    if (!moved) place(start.left, start.top);
    return moved;
}
