// Icons made from a mask and a colour bitmap, drawn into a device context at any size: the
// windows' icons (WM_SETICON, the class icons) that captions show. Bitmaps are the drawing
// layer's own records; an icon keeps a copy of their pixels, so the caller may delete them.
#pragma once

#include "host/window/window_types.h"

namespace HostGraphics {
class TBitmap;
}

using HBITMAP = HostGraphics::TBitmap*;

struct ICONINFO {
    BOOL fIcon = 1; // an icon, not a cursor
    uint32_t xHotspot = 0;
    uint32_t yHotspot = 0;
    // Where the mask is set the icon lets what lies below show. Without a colour bitmap the
    // mask is twice as high: its top half the mask, its bottom half the (black and white)
    // image.
    HBITMAP hbmMask = nullptr;
    HBITMAP hbmColor = nullptr; // a colour bitmap whose alpha, when it has any, replaces the mask
};

// The largest icon side taken, in pixels.
constexpr uint32_t kLargestIconSide = 256;

// Null with kErrorInvalidParameter for a missing mask, sizes that differ or a side beyond
// kLargestIconSide.
HICON CreateIconIndirect(const ICONINFO* info);
BOOL DestroyIcon(HICON icon);
// The icon's width and height, or {0, 0} for no icon.
SIZE HostIconSize(HICON icon);

// DrawIconEx: what to draw (the mask alone draws black where the icon is and white where it
// lets through), and whether a zero size means the system's icon size instead of the icon's.
constexpr uint32_t kDIMask = 0x0001;
constexpr uint32_t kDIImage = 0x0002;
constexpr uint32_t kDINormal = kDIMask | kDIImage;
constexpr uint32_t kDIDefaultSize = 0x0008;
// Draws the icon with its top left at (x, y), scaled to width × height (0: its own size); a
// background brush (a system colour index + 1) fills the rectangle first. The step of animated
// cursors is not kept and must be 0.
BOOL DrawIconEx(HDC context, int32_t x, int32_t y, HICON icon, int32_t width, int32_t height,
                uint32_t step, HBRUSH background, uint32_t flags);

// The system's own icons, shared and never destroyed: the application's, the error (stop), the
// question, the warning and the information icon, 32 by 32.
constexpr uintptr_t kIDIApplication = 32512;
constexpr uintptr_t kIDIError = 32513;
constexpr uintptr_t kIDIQuestion = 32514;
constexpr uintptr_t kIDIWarning = 32515;
constexpr uintptr_t kIDIInformation = 32516;
// A system icon for a null instance and one of the numbers above (as a resource name); null
// with kErrorInvalidParameter for anything else.
HICON LoadIconW(HINSTANCE instance, const char16_t* name);
// DrawIconEx at the icon's own size.
BOOL DrawIcon(HDC context, int32_t x, int32_t y, HICON icon);
