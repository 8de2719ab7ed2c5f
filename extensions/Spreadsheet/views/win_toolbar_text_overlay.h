// CWinToolbarTextOverlay: the behaviour of the entry line's overlay view. It paints the frame of
// the text field as a native edit field looks (white, with a sunken edge, or a one-pixel black
// frame when the field is taller than its toolbar), places the field vertically inside the
// toolbar and insets the text-editing sub-view by a native field's margins. It makes no window
// of its own and takes no keys.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "ui/views/view_behavior.h"

#include <cstdint>

class CControl;
class CView;
namespace Sorvex::Win {
class IWinControlMetric;
}

constexpr uint32_t kCWinToolbarTextOverlayClassTag = 0x1683842;
// The constructor tag the entry line makes the overlay with, and its parameters: the entry-line
// control and the aggregate's unknown.
constexpr uint32_t kCtorWinToolbarTextOverlay = 0x1682816;
constexpr uint32_t kParamOverlayControl = 0x3C037;
constexpr uint32_t kParamOverlayOuter = 0x3C077;
// The class of the toolbar the field is placed in, and the text style its margins are for.
constexpr uint32_t kCToolbarClassTag = 0x1B2042;
constexpr int16_t kEntryLineUITextStyle = 15;
// Window messages the frame answers.
constexpr uint32_t kWMPrintClientMessage = 0x318;
constexpr uint32_t kWMThemeChangedMessage = 0x31A;

// {97491962-DF90-4CC8-8A73-0D7C603CEADC}
inline constexpr TGUID IID_IToolbarTextOverlay = {
    0x97491962, 0xDF90, 0x4CC8, {0x8A, 0x73, 0x0D, 0x7C, 0x60, 0x3C, 0xEA, 0xDC}};

// What the entry line asks of its overlay: attach to the overlay view, and lay the field out in
// the toolbar (the overlay's frame in the given view's coordinates, `width` wide).
class IToolbarTextOverlay : public IVLUnknown {
public:
    virtual void Attach(CView* overlayView) = 0;
    virtual void LayoutInToolbar(CView* view, Fixed width, TRect* frame) = 0;

protected:
    ~IToolbarTextOverlay() = default;
};

class CWinToolbarTextOverlay : public CViewBehavior,
                               public IToolbarTextOverlay,
                               public Sorvex::Win::IWindowProc {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The overlay of the entry-line control, a member of the aggregate `outer` when given.
    // Without the control-metrics service it throws 0x80041018.
    static CWinToolbarTextOverlay* Create(CControl* control, IVLUnknown* outer);
    ~CWinToolbarTextOverlay() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // IToolbarTextOverlay
    void Attach(CView* overlayView) override;
    void LayoutInToolbar(CView* view, Fixed width, TRect* frame) override;
    // IWindowProc: WM_PAINT paints the frame, WM_PRINTCLIENT paints into the context it is
    // given (answering 1 also without one), WM_THEMECHANGED drops the theme.
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    // Paints the field's frame over the rectangle of the context.
    void PaintFrame(HDC context, const RECT& rect);
    // The text-editing sub-view's frame inside an overlay of the size.
    TRect TextFrame(const TPoint& size) const;
    bool BlackFrame() const { return blackFrame; }
    bool ThemeTried() const { return themeTried; }

private:
    CWinToolbarTextOverlay(CControl* control, IVLUnknown* outer,
                           Sorvex::Win::IWinControlMetric* metrics);
    void Margins(Fixed out[4]) const;

    IVLUnknown* outer = nullptr; // not counted: the aggregate holds the overlay
    Sorvex::Win::IWinControlMetric* metrics = nullptr; // counted
    void* theme = nullptr;
    bool themeTried = false;
    bool blackFrame = false;
    bool registered = false;
};
