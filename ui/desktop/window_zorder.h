// IWindowZOrder: the order of the program's windows and their modality, which the desktop asks
// for its front, modal and document windows. The platform's desktop part answers it from the
// window manager; where the platform gives none, the desktop's own order over its sub-views does.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CDesktop;
class CWindow;

// {6088ED87-E675-11D6-B655-000393B0893C}
inline constexpr TGUID IID_IWindowZOrder = {
    0x6088ED87, 0xE675, 0x11D6, {0xB6, 0x55, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// A desktop without a window order cannot be made.
constexpr int32_t kStatusNoWindowZOrder = static_cast<int32_t>(0x80041018);

// Every window answered carries a reference for the caller; null when there is none.
class IWindowZOrder : public IVLUnknown {
public:
    // The top modal window, else the front window that is not modal.
    virtual CWindow* FrontWindow() = 0;
    // The window that is the target now, modal or not.
    virtual CWindow* TargetWindow() = 0;
    // The top of the modal windows.
    virtual CWindow* ModalWindow() = 0;
    virtual CWindow* ModelessFrontWindow() = 0;
    // The active document window of the frame.
    virtual CWindow* FrontDocumentWindow() = 0;
    // The same answer as ModelessFrontWindow.
    virtual CWindow* ModelessWindow() = 0;
    // The window of the target window's context target.
    virtual CWindow* TargetOfTarget() = 0;
    // The modal window's modality (CWindow::Modality), 0 without a modal window.
    virtual uint16_t Modality() = 0;
    // Makes the window the front document window (it is selected).
    virtual void MakeFrontDocuWindow(CWindow* window) = 0;
    virtual void WindowOrderChanged(CWindow* window) = 0;
    virtual bool InStateChange() = 0;

protected:
    ~IWindowZOrder() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IWindowZOrder>) {
    return IID_IWindowZOrder;
}

// The desktop's own order, over its sub-views: the front-most shown window of each sort, the
// document windows inside the frame's client before the desktop's own sub-views. One new
// reference; it holds the desktop without one.
IWindowZOrder* NewDesktopWindowOrder(CDesktop* desktop);

// The platform's part of the desktop, called by the desktop's constructor before it looks for
// its window order (it may join the desktop's aggregate and answer IWindowZOrder there). Answers
// the previous one; none by default.
using TDesktopPlatformPart = void (*)(CDesktop* desktop);
TDesktopPlatformPart SetDesktopPlatformPart(TDesktopPlatformPart part);
