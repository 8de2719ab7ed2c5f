// Memory device contexts and the bitmaps drawn in them, and the block copy between contexts:
// what keeps pixels aside (the screen under transient drawing) and puts them back. A memory
// context starts over a stock 1×1 bitmap; selecting a bitmap answers the one it replaced.
// Bitmaps have the 32-bit pixels of the window surfaces.
#pragma once

#include <cstdint>

#include "host/window/painting/window_icons.h" // HBITMAP
#include "host/window/window_types.h"

// The raster operation of a plain copy.
constexpr uint32_t kSrcCopy = 0x00CC0020;
// The largest side of a compatible bitmap.
constexpr int32_t kLargestCompatibleBitmapSide = 16384;

// A memory context (the reference context only says which device; null: the screen).
HDC CreateCompatibleDC(HDC reference);
// Ends a memory context (not one of a window); its selected bitmap stays the caller's.
BOOL DeleteDC(HDC context);
// A bitmap of the size, cleared to black; null for a side not above 0 or too large.
HBITMAP CreateCompatibleBitmap(HDC reference, int32_t width, int32_t height);
// Selects a compatible bitmap (or the stock one) into a memory context; answers the one it
// replaced, null when either is unknown or the bitmap is selected elsewhere.
HBITMAP SelectObject(HDC context, HBITMAP bitmap);
// The size of a compatible bitmap (as the platform's object query gives it); false for a
// handle that is none.
bool HostCompatibleBitmapSize(HBITMAP bitmap, int32_t* width, int32_t* height);
// Frees a compatible bitmap; refused (0) while it is selected, and for the stock bitmap.
BOOL DeleteObject(HBITMAP bitmap);
// Copies the block of `width` × `height` at (sourceX, sourceY) of the source to (x, y) of the
// target, within the target's clip and both surfaces; only kSrcCopy.
BOOL BitBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
            int32_t sourceX, int32_t sourceY, uint32_t operation);
// Whether the context is a live memory context.
bool HostIsMemoryContext(HDC context);
// How many memory contexts and compatible bitmaps live (tests).
int32_t HostMemoryContextCount();
// How many block copies went into a context that is not a memory context (a window's).
int32_t HostScreenCopyCount();
int32_t HostCompatibleBitmapCount();
