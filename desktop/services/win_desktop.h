// XWinDesktop: the Windows side of the desktop. So far its cursor cache: the rectangle (screen
// points) and view within which the current cursor stays valid, whether the cursor depends on
// the modifier keys and for which modifiers it was worked out, and the mark that the default
// cursor processing is running.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <vector>

class CView;

namespace Sorvex::Win {

class XWinDesktop {
public:
    // Becomes the current desktop object while it lives.
    XWinDesktop();
    ~XWinDesktop();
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

    // The stack of modal windows shown (not counted), the newest on top.
    void EnterModal(const void* window);
    void LeaveModal(const void* window);
    const void* TopModal() const { return modalStack.empty() ? nullptr : modalStack.back(); }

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
    std::vector<const void*> modalStack;

    static XWinDesktop* sCurrent;
};

} // namespace Sorvex::Win
