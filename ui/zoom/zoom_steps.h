// Zoom steps: the factors a window, a drawing, a page layout or a sheet steps through when the
// user zooms in or out, kept as a 'ZoIO' resource of a module (a 16-bit count, then that many
// ascending 32-bit 16.16 factors). Without the resource a step doubles or halves the zoom.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CDomain;

constexpr uint32_t kResTypeZoomSteps = 0x5A6F494F; // 'ZoIO'
// The steps every module keeps under this id.
constexpr int16_t kZoomStepsId = 33;
// The direction of a zoom step, also the values of the zoom property: in ('ZInt'), out ('ZOut').
constexpr uint32_t kZoomStepIn = 0x5A496E74;
constexpr uint32_t kZoomStepOut = 0x5A4F7574;
// 100 %.
constexpr Fixed kZoomOne = 0x10000;
// A resource naming more steps than this is not used.
constexpr int32_t kMostZoomSteps = 1024;

// The next zoom factor from `zoom` in the direction (kZoomStepIn; any other value zooms out),
// from the 'ZoIO' resource `resourceId` of the domain (the program's own when null). A zoom
// within 1/16 below a step counts as that step. Above the last step zooming out answers the
// last step and zooming in keeps the zoom; clearly below the first, zooming out keeps it.
Fixed CalcZoomInOut(Fixed zoom, uint32_t direction, int16_t resourceId, CDomain* domain);
// The same from a list of ascending steps already read (none: doubling or halving).
Fixed CalcZoomStep(Fixed zoom, uint32_t direction, const Fixed* steps, int32_t count);
