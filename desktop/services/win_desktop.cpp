#include "desktop/services/win_desktop.h"

#include "ui/views/view.h"

namespace Sorvex::Win {

namespace {

// The empty cache: no point lies inside it.
constexpr Fixed kEmptyLow = 0x7FFFFFFF;
constexpr Fixed kEmptyHigh = static_cast<Fixed>(0x80000000);

} // namespace

XWinDesktop* XWinDesktop::sCurrent = nullptr;

XWinDesktop::XWinDesktop() : cursorRect(kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh) {
    sCurrent = this;
}

XWinDesktop::~XWinDesktop() {
    if (sCurrent == this) sCurrent = nullptr;
    if (cursorView) cursorView->Release();
}

bool XWinDesktop::CursorStillValid(const ::TPoint& screen, uint8_t modifiers, CView* view, bool) {
    if (!cursorView || view != cursorView) return false;
    if (dependsOnModifiers && modifiers != cursorModifiers) return false;
    // A single point caches just that point.
    if (cursorRect.left == cursorRect.right && cursorRect.top == cursorRect.bottom)
        return screen.x == cursorRect.left && screen.y == cursorRect.top;
    return screen.x >= cursorRect.left && screen.x < cursorRect.right &&
           screen.y >= cursorRect.top && screen.y < cursorRect.bottom;
}

void XWinDesktop::SetCursorRegion(const ::TRect* rect, CView* view) {
    if (view) view->AddRef();
    if (cursorView) cursorView->Release();
    cursorView = view;
    if (rect)
        cursorRect = *rect;
    else
        cursorRect = ::TRect(kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh);
}

void XWinDesktop::ClearCursorRegion() {
    SetCursorRegion(nullptr, nullptr);
}

void XWinDesktop::SetCursorModifierDependence(bool depends, uint8_t modifiers) {
    dependsOnModifiers = depends;
    cursorModifiers = modifiers;
}

void XWinDesktop::EnterModal(const void* window) {
    if (window) modalStack.push_back(window);
}

void XWinDesktop::LeaveModal(const void* window) {
    for (auto it = modalStack.end(); it != modalStack.begin();) {
        --it;
        if (*it == window) {
            modalStack.erase(it);
            return;
        }
    }
}

} // namespace Sorvex::Win
