// XGDIPlusDisplayFocus: the drawing focus bound to a window. Besides drawing it converts between
// focus coordinates and window pixels, reads the mouse, invalidates parts of the window and
// copies a part of the drawing into an offscreen focus and back. Windows make one for each paint
// (over the paint context and its update region), over an existing graphics, or over the
// window itself.
#pragma once

#include "graphics/gdiplus/gdiplus_focus.h"

namespace Sorvex::Win {

class IWinWindowAccess;

class XGDIPlusDisplayFocus : public XGDIPlusFocus, public Sorvex::IDisplayFocus {
public:
    // Over a window's painting context, clipped to `clip` (device pixels) when given.
    XGDIPlusDisplayFocus(HWND window, HDC context, HRGN clip, CObject* document);
    // Over an existing graphics, which the focus owns from then on.
    XGDIPlusDisplayFocus(std::unique_ptr<HostGraphics::TGraphics> graphics, CObject* document);
    // Over the window's client area, for the view.
    XGDIPlusDisplayFocus(CView* view, HWND window, CObject* document);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return XGDIPlusFocus::AddRef(); }
    int32_t Release() override { return XGDIPlusFocus::Release(); }

    // IDisplayFocus, in its slot order: focus coordinates to window pixels and back; a point
    // between a view's coordinates and window pixels; the pattern origin (none here); the
    // drawing rectangle and scale factor (none here); the mouse; invalidating and scrolling;
    // buffered drawing (refused here); bracketing of drawing; offscreen copies; updates (none).
    ::TPoint LocalToDevice(::TPoint point) override;
    ::TPoint DeviceToLocal(::TPoint point) override;
    ::TPoint ConvertScreenPoint(::TPoint point, CView* view, bool fromWindow) override;
    void OffsetPatternOrigin(int32_t, int32_t) override {}
    void GetPatternOrigin(int32_t* x, int32_t* y) override;
    void SetDisplayFactor(int32_t) override {}
    Fixed GetDisplayFactor() override { return 0x10000; }
    void GetMousePosition(::TPoint* out) override;
    void InvalidateShape(RShape) override {}
    void InvalidateRect(const TRect& rect) override;
    void ScrollRect(const TRect&, int32_t, int32_t) override {}
    int32_t SaveOrRestoreBits(RShape&, RShape*, TIntRect*, uint32_t) override;
    void FlushDisplay() override {}
    void Refresh() override {}
    void Lock() override {}
    void Unlock() override {}
    bool IsLocked() override { return true; }
    IFocus* AcquireOffscreenFocus(RShape area, bool unclipped) override;
    // Draws the world of an offscreen focus at the world's origin (0x80041018 for another
    // kind of focus).
    int32_t DrawOffscreenFocus(IFocus* offscreen) override;
    bool SetDirectDrawing(bool, TRect*, bool) override { return false; }
    void NotifyClipChanged() override {}

    // Refuses (0x8003B018) while a device context is out, else does nothing.
    virtual void CheckNoDeviceContext();
    virtual void NoBackBuffer(void** out);

protected:
    // Focus coordinates to window pixels (toWindow) or back, rounded to 16.16.
    ::TPoint MapPoint(::TPoint point, bool toWindow);
    // The window access of the view holder (with a reference), or null.
    IWinWindowAccess* AcquireWindowAccess();
    // Step of InvalidateRect and InvalidateShape once the area is in window pixels.
    void InvalidatePixels(const RECT* rect, HRGN region);
};

} // namespace Sorvex::Win

// Carries points between a view's coordinates (the desktop's when the view is null) and a
// display focus's view holder's, towards the holder or back. The views install it; without it,
// or when the holder is no view, the points stay as they are.
using TViewHolderPoints = void (*)(::TPoint* points, int32_t count, CView* view, CObject* holder,
                                   bool toHolder);
extern TViewHolderPoints gViewHolderPoints;
