// What a drawing focus needs of the window behind a view, which the windows of a higher area
// give: the window access of a view with a platform window (its handle and the conversion
// between view positions and window pixels), and the update handler through which a window may
// take over the invalidation and scrolling that a focus asks for.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"
#include "host/window/window_types.h"

#include <cstdint>

class CView;

// {9E1FB744-54A3-11D7-86D5-000393B0893C}: answered by a view that has a platform window.
inline constexpr TGUID IID_IWinWindowAccess = {
    0x9E1FB744, 0x54A3, 0x11D7, {0x86, 0xD5, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

namespace Sorvex::Win {

class IWinWindowAccess : public IVLUnknown {
public:
    virtual HWND WinWindow() = 0;
    // Window pixels to the view's coordinates and back (16-bit pixels).
    virtual ::TPoint WinPosToViewPos(POINT point) = 0;
    virtual TIntPoint ViewPosToWinPos(::TPoint point) = 0;
    // A window position and size (either may be null) as 16.16 values, without transformation.
    virtual void WinWindowPosToViewPos(const POINT* pos, const POINT* size, ::TPoint* outPos,
                                       ::TPoint* outSize) {
        if (pos && outPos) *outPos = ::TPoint(IntToFixed(pos->x), IntToFixed(pos->y));
        if (size && outSize) *outSize = ::TPoint(IntToFixed(size->x), IntToFixed(size->y));
    }
    // The rectangle the window covers, in the superview's coordinates; empty when unknown.
    virtual void CalcWinWindowBounds(::TRect* rect) { *rect = ::TRect(); }
    // Lets the window adjust its update region after the pixels within `clip` moved by dx, dy.
    virtual void ScrollUpdateRgn(int16_t dx, int16_t dy, const RECT& clip) = 0;
    // Gives the sub-views that need a window of their own one (none unless a window decides).
    virtual void CreateViewWrappers(bool) {}
    // Makes the window (when missing) and those of the windowed views below.
    virtual void CreateWinWindows(CView*) {}
    // A batch of child-window moves that children join while it is open.
    virtual bool IsDeferringChildWindowPos() { return false; }
    virtual bool DeferChildWindowPos(HWND, HWND, int32_t, int32_t, int32_t, int32_t, uint32_t) {
        return false;
    }
    // The back buffer's interface `iid` (one reference), or null.
    virtual IVLUnknown* AcquireBackBuffer(const TGUID&) { return nullptr; }

protected:
    ~IWinWindowAccess() = default;
};

// The window's own handling of what an interactive focus would invalidate or scroll, in window
// pixels. The focus holds it with a reference.
class IWinUpdateHandler : public IVLUnknown {
public:
    virtual void InvalidatePixels(const RECT& rect) = 0;
    virtual void InvalidatePixelRegion(HRGN region) = 0;
    virtual void ScrollPixels(const RECT& rect, int32_t dx, int32_t dy) = 0;

protected:
    ~IWinUpdateHandler() = default;
};

// {22BAB84F-DAD0-49FD-A18F-E9EA750CE042}: answered by a window's back buffer.
inline constexpr TGUID IID_IWinBufferInversion = {
    0x22BAB84F, 0xDAD0, 0x49FD, {0xA1, 0x8F, 0xE9, 0xEA, 0x75, 0x0C, 0xE0, 0x42}};

// Inversion straight into a window's back buffer, for a hilite that changes on the window
// without drawing the content again: the buffer must hold the same inverted pixels, or its next
// copy to the screen wipes them.
class IWinBufferInversion : public IVLUnknown {
public:
    // Inverts `region` (in the pixels a view's drawing into the buffer uses) with the
    // difference operator and queues its copy to the screen. Parts still to be rendered are
    // left alone: their drawing shows the hilite of that time. False without a bitmap.
    virtual bool InvertPixels(HRGN region) = 0;

protected:
    ~IWinBufferInversion() = default;
};

} // namespace Sorvex::Win

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::Win::IWinBufferInversion>) {
    return Sorvex::Win::IID_IWinBufferInversion;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::Win::IWinWindowAccess>) {
    return IID_IWinWindowAccess;
}
