// What the tools ask of the views and windows: a view's window, whether it is in front, its
// kind, bringing it forward, the view under a point (the hit record carries the tool's
// question, and the view that takes the tool says so in it), the click handed to that view
// with the tool, and the cursors the desktop shows.
#include "components/commands/mouse_command.h"
#include "core/kernel/application_hooks.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include <algorithm>

namespace {

// The tools search the whole depth of the views, past the views with windows of their own.
constexpr int32_t kToolHitDepth = 0x7FFF;
constexpr uint16_t kToolHitFlags = kHitSkipPlatformWindows;

CWindow* ToolWindow(CObject* object) {
    return CObject::IsA(object, kCWindowClassTag) ? static_cast<CWindow*>(object) : nullptr;
}

CDesktop* ToolDesktop() {
    return CObject::IsA(gDesktop, kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
}

class XMouseCommandViews final : public IMouseCommandViews {
public:
    CObject* WindowOfView(CView* view) override { return view ? view->Window() : nullptr; }
    bool IsFrontWindow(CObject* window) override {
        CWindow* w = ToolWindow(window);
        return !w || w->InFront();
    }
    int32_t WindowKind(CObject* window) override {
        CWindow* w = ToolWindow(window);
        return w ? w->Kind() : 0;
    }
    // The click that brings a window forward goes no further, so selecting it at once brings
    // it forward as late as the click's end would.
    void PostSelect(CObject* window) override { Select(window); }
    void Select(CObject* window) override {
        if (CWindow* w = ToolWindow(window)) w->Select();
    }
    CView* FindViewAt(CView* view, TMouseHit* hit) override {
        TViewHitTest test;
        test.point = hit->point;
        test.message = hit->query;
        test.buttons = hit->buttons;
        test.modifiers = hit->modifiers;
        test.tool = hit;
        // A view names its cursor in the test's result: for the tool's cursor question that
        // result is the tool's answer, so that every view's cursor reaches the pointer.
        if (hit->query == kHitCursor) test.result = &hit->answer;
        CView* found = view->FindViewAt(&test, kToolHitDepth, kToolHitFlags);
        // The click goes to the found view in its own coordinates, as the search left them.
        if (found) hit->point = test.point;
        return found;
    }
    int32_t DispatchMouseDown(CView* view, uint8_t buttons, const TPoint& point, uint32_t,
                              uint8_t modifiers, int32_t clicks, uint32_t commandTag,
                              CCommand* tool, TEventData* event) override {
        CMouseCommand* command = CObject::IsA(tool, kCMouseCommandClassTag)
                                     ? static_cast<CMouseCommand*>(tool)
                                     : nullptr;
        const auto count = static_cast<uint8_t>(std::clamp(clicks, 0, 0xFF));
        // The tool's command tag rides as the mouse-down's extra value.
        return view->DispatchMouseDown(buttons, point, modifiers, count, 0,
                                       static_cast<int32_t>(commandTag), command, event);
    }
    bool LookupCursor(CView* view, uint32_t cursorTag) override {
        return view && view->LookupCursor(cursorTag);
    }
    void SetCursor(int16_t number, CDomain* domain) override {
        if (CDesktop* desktop = ToolDesktop()) desktop->SetCursor(number, domain, 0);
    }
    void SetStdCursor() override {
        if (CDesktop* desktop = ToolDesktop()) desktop->SetStdCursor();
    }
};

XMouseCommandViews sMouseCommandViews;

const struct TMouseCommandViewsInstaller {
    TMouseCommandViewsInstaller() { gMouseCommandViews = &sMouseCommandViews; }
} sMouseCommandViewsInstaller;

} // namespace
