// XWinDesktop: the Windows side of the desktop. It answers the desktop's window order
// (IWindowZOrder) from the window manager: the stack of the modal windows shown and the frame
// client's active document window; where the window manager tells nothing, the desktop's own
// order over its sub-views answers. It keeps the cursor cache: the rectangle (screen points)
// and view within which the current cursor stays valid, whether the cursor depends on the
// modifier keys and for which modifiers it was worked out, and the mark that the default cursor
// processing is running.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/desktop/window_zorder.h"

#include <cstdint>
#include <vector>

class CDesktop;
class CView;
class CWindow;

namespace Sorvex::Win {

class XWinDesktop : public XAggregatable<TInterfaceList<IWindowZOrder>> {
public:
    // Becomes the current desktop object while it lives (the one before it again after it).
    // Made for a desktop, as a member of its aggregate (`outer`), it answers its window order.
    explicit XWinDesktop(IVLUnknown* outer = nullptr, CDesktop* desktop = nullptr);
    ~XWinDesktop() override;
    XWinDesktop(const XWinDesktop&) = delete;
    XWinDesktop& operator=(const XWinDesktop&) = delete;

    static XWinDesktop* Current() { return sCurrent; }

    // Whether the cached cursor applies at the screen point for the view and modifiers (the
    // modifiers count only when the cursor depends on them). `setIt` is for WM_SETCURSOR: the
    // cursor is already the window's, so nothing more is set here.
    bool CursorStillValid(const ::TPoint& screen, uint8_t modifiers, CView* view, bool setIt);
    // Caches the rectangle and the view (held) within which the current cursor stays valid.
    void SetCursorRegion(const ::TRect* rect, CView* view);
    // Empties the cache and lets go of the view.
    void ClearCursorRegion();
    void SetCursorModifierDependence(bool depends, uint8_t modifiers);
    void SetSettingDefaultCursor(bool on) { settingDefaultCursor = on; }
    bool SettingDefaultCursor() const { return settingDefaultCursor; }

    // The stack of modal windows shown (not counted), the newest on top: each entry the window's
    // platform side and its framework window.
    void EnterModal(const void* entry, CWindow* window = nullptr);
    void LeaveModal(const void* entry);
    const void* TopModal() const { return modalStack.empty() ? nullptr : modalStack.back().entry; }

    // The window order. The modal windows come from the stack, the front document window from
    // the frame client's active child; the rest, and what the window manager leaves open, from
    // the desktop's own order.
    CWindow* FrontWindow() override;
    CWindow* TargetWindow() override;
    CWindow* ModalWindow() override;
    CWindow* ModelessFrontWindow() override;
    CWindow* FrontDocumentWindow() override;
    CWindow* ModelessWindow() override;
    CWindow* TargetOfTarget() override;
    uint16_t Modality() override;
    void MakeFrontDocuWindow(CWindow* window) override;
    void WindowOrderChanged(CWindow*) override {}
    bool InStateChange() override { return false; }

    const ::TRect& CursorRect() const { return cursorRect; }
    CView* CursorView() const { return cursorView; }
    bool CursorDependsOnModifiers() const { return dependsOnModifiers; }
    uint8_t CursorModifiers() const { return cursorModifiers; }

private:
    ::TRect cursorRect;
    CView* cursorView = nullptr; // counted
    bool dependsOnModifiers = false;
    uint8_t cursorModifiers = 0;
    bool settingDefaultCursor = false;
    struct TModalEntry {
        const void* entry;
        CWindow* window;
    };
    std::vector<TModalEntry> modalStack;
    CDesktop* desktop; // not counted: the desktop holds its aggregate
    XWinDesktop* previous;

    // The desktop's own order (not counted), or null.
    IWindowZOrder* OwnOrder() const;

    static XWinDesktop* sCurrent;
};

// Lets every desktop made from now on have an XWinDesktop as its platform part.
void InstallWinDesktopPart();

} // namespace Sorvex::Win
