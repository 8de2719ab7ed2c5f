// Pixel regions traced into polygons: the outline of every connected piece and of every hole
// becomes one closed contour through pixel corners (whole 16.16 values, its first point repeated
// as its last), and the pixel staircases of slanted edges are smoothed into straight edges.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

namespace HostGraphics {
class TRegion;
}

// Pixel coordinates that a traced region may hold: beyond them a corner would not fit 16.16. A
// region reaching further is cut to them.
constexpr int32_t kTracedPixelLow = -32768;
constexpr int32_t kTracedPixelHigh = 32767;

// A rectangle-list block (HostGraphics::TRegion::Data) of `size` bytes. A block whose header
// does not fit its bytes throws kStatusBadParameter.
TPolygons* WinRegion2TPolygons(uint32_t size, const void* data);
// A QuickDraw region of `size` bytes: big-endian words giving its size, its box (top, left,
// bottom, right) and, beyond 10 bytes, its scan lines (a y, then the x positions where inside
// and outside change relative to the line above, closed by 0x7FFF; a y of 0x7FFF ends the list).
// Fewer than 10 bytes throw kStatusBadParameter; scan lines that are out of order or too many to
// trace give the contour of the box.
TPolygons* MacRegion2TPolygons(uint32_t size, const void* data);
// The same for a region of the host layer.
TPolygons* RegionToTPolygons(const HostGraphics::TRegion& region);
// Both answer a block from the memory manager that the caller frees.
