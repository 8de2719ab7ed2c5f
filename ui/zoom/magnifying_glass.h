// CMagnifyingGlass: the zoom tool. While it is the current tool it hooks the mouse in document
// windows; over a view that can zoom (ISorvexZoomableView) it shows a zoom-in, zoom-out or
// limit cursor; a click or a dragged rectangle zooms in so that the rectangle fills the view, a
// click with the zoom-out modifier halves the zoom, and after one zoom the mouse goes back to
// the default tool.
#pragma once

#include "components/commands/mouse_command.h"
#include "ui/mouse/mouse_hook_interfaces.h"

#include <cstdint>

class ICommandScript;

constexpr uint32_t kCMagnifyingGlassClassTag = 0x107842;
// The modification key of the tool's modifier rules, and the rule's value that zooms out.
constexpr uint32_t kMagnifierModification = 0x107842;
constexpr uint32_t kMagnifierZoomOut = 0x107827;
// The cursors: zoom in, zoom out, at the limit.
constexpr uint32_t kCursorZoomIn = 0x107817;
constexpr uint32_t kCursorZoomOut = 0x107827;
constexpr uint32_t kCursorZoomLimit = 0x107837;
// The tool's own command flag.
constexpr uint16_t kMagnifierCommandFlag = 0x80;

// {4E2C7A91-3B5D-4F08-8C6E-1D7A9B3F5E21}
inline constexpr TGUID IID_ISorvexZoomableView = {
    0x4E2C7A91, 0x3B5D, 0x4F08, {0x8C, 0x6E, 0x1D, 0x7A, 0x9B, 0x3F, 0x5E, 0x21}};

// A view that zooms (16.16 factors, 0x10000 is 100 %).
class ISorvexZoomableView : public IVLUnknown {
public:
    virtual int32_t GetZoom() = 0;
    // Zooms so that `focus` (the view's coordinates, may be empty) stays in view.
    virtual void SetZoom(int32_t zoom, const TRect* focus) = 0;
    virtual void GetZoomLimits(int32_t* minimum, int32_t* maximum) = 0;

protected:
    ~ISorvexZoomableView() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexZoomableView>) {
    return IID_ISorvexZoomableView;
}

class CMagnifyingGlass : public CMouseCommand {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CMagnifyingGlass(int16_t commandId, ICommandScript* script, uint32_t tag, uint16_t flags);
    ~CMagnifyingGlass() override;

    // IMouseEvents answers the tool's mouse-events side (referenced).
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    // A mouse-down from the hooks (null view: 0x80041018): 1 when the tool took it.
    int32_t MouseDown(CView* view, uint8_t buttons, const TPoint& point, uint8_t modifiers);
    // The cursor question: 3 when a cursor was shown, 4 to leave it to the window.
    int16_t Cursor(CView* view, const TPoint& point, uint8_t modifiers);
    int32_t HookMouseDown(CView* view, uint8_t button, int32_t, const TPoint& point, uint32_t,
                          uint8_t modifiers) {
        return MouseDown(view, button, point, modifiers);
    }
    int16_t HookCursor(CView* view, const TPoint& point, uint8_t modifiers) {
        return Cursor(view, point, modifiers);
    }
    // Whether the modifiers ask for zooming out (the application's modifier rules).
    static bool ZoomsOut(uint8_t modifiers);
    // The cursor over the point: zoom in, zoom out or the limit; 0 over no zoomable view.
    uint32_t ZoomCursor(CView* view, const TPoint& point, uint8_t modifiers);
    // One zoom as a mouse-down at the point starts it (in or out): the zoomable view under the
    // point is zoomed (a dragged rectangle fills it) and the mouse goes back to the default
    // tool; 0 when no zoomable view is there, else 1.
    int32_t Zoom(CView* view, uint8_t buttons, const TPoint& point, uint8_t modifiers, bool out);
    // The view the tool last found (not counted), or null.
    CView* TargetView() const { return targetView; }
    int32_t HookRegistration() const { return registration; }

protected:
    void Activated(bool on, CMouseCommand* other, uint16_t flags) override;

private:
    // The zoomable view at the point (the view's coordinates) up to its window; false when
    // there is none.
    bool FindTarget(CView* view, const TPoint& point);
    void ReleaseTarget();

    Sorvex::TMouseHookEvents<CMagnifyingGlass> events{this};
    CView* targetView = nullptr;                    // counted
    ISorvexZoomableView* targetInterface = nullptr; // counted
    int32_t registration = 0;
};
