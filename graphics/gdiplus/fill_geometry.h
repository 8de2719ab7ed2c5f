// The geometry of gradient fills and soft shadows that the drawing focus computes before it
// draws: the device angle of a linear gradient, the rounded box a rectangle's shadow follows,
// and how a shadow's path grows and where its blend reaches full colour.
#pragma once

#include "host/graphics/graphics_matrix.h"

#include <cstdint>

namespace Sorvex::Win {

// The binary angle of a linear gradient drawn in device pixels through `device`: a quarter turn
// more when the axes are sheared apart (three quarters when the first shear is not positive),
// a half turn more when the x axis is mirrored.
uint16_t DeviceGradientAngle(uint16_t angle, const HostGraphics::TMatrix& device);

// The corner radii of a shadow's rounded box: half each side, at most 10.
HostGraphics::TPointF ShadowCornerRadii(float width, float height);
// The rounded box as a closed run of eight cubic Bézier segments (25 points), starting at the
// top edge after the top-left corner and running clockwise.
void ShadowBoxPoints(const HostGraphics::TRectF& box, HostGraphics::TPointF out[25]);

// The scale factors that grow a path of the bounds by the blur; false for bounds without area,
// which cast no shadow.
bool ShadowGrowth(const HostGraphics::TRectF& bounds, float blur, HostGraphics::TPointF* scale);
// Where the shadow's blend reaches its colour, from the grown path's bounds: 2 × blur over the
// smaller side, at most 1 (the centre).
float ShadowBlendPosition(float blur, const HostGraphics::TRectF& grown);

} // namespace Sorvex::Win
