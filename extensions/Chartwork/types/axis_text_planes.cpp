// The planes on which a chart type's axis texts lie and the orientation and anchor of the
// labels and titles of one axis position.
#include "extensions/Chartwork/types/chart_type.h"

#include "core/numeric/fixed_point.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"

#include <cmath>

namespace {

// Angles are fractions of a turn in 16 bits: 0x10000 is 360 degrees. Masking wraps negative
// angles, so -0x4000 becomes 0xC000, or 270 degrees.
constexpr int32_t kQuarter = 0x4000;
constexpr int32_t kHalf = 0x8000;
constexpr int32_t kTurnMask = 0xFFFF;
constexpr double kDegreesPerTurn = 360.0 / 65536.0;
// The option that mirrors a flat XY chart's texts.
constexpr uint16_t kOptionMirrorTexts = 0x8000;

// MakeAxisTextMatrix's flags.
constexpr uint16_t kTextMode1 = 0x01;
constexpr uint16_t kTextRightSide = 0x02;
// Either of the bits 0x02 and 0x04 means that the caller chose the side; 0x04 alone therefore says
// "not right".
constexpr uint16_t kTextSideGiven = 0x06;
constexpr uint16_t kTextRelative = 0x10;

void Turn(TGMatrix* m, int axis, double degrees) {
    TGMatrix r;
    if (axis == 0)
        r.SetRotX(degrees);
    else if (axis == 1)
        r.SetRotY(degrees);
    else
        r.SetRotZ(degrees);
    m->MMul(r);
}

// To 16.16, halves rounded away from zero, so that opposite vectors give exactly opposite results.
int32_t Round16(double v) {
    return static_cast<int32_t>(std::trunc(v * 65536.0 + (v < 0 ? -0.5 : 0.5)));
}

} // namespace

void CGType::RotateText2Plane(TGMatrix* m, uint8_t plane, uint8_t orientation) {
    if (!m) return;
    // Orientations 4 to 7 fold back onto 3 to 0, so 5 turns the text as 2 does and 6 as 1 does.
    const int o = orientation > 3 ? 7 - orientation : orientation;
    switch (plane) {
    case 0:
        *m = TGMatrix();
        return;
    case 1:
        *m = TGMatrix();
        if (o == 2) Turn(m, 2, 90);
        return;
    case 2:
        *m = TGMatrix();
        Turn(m, 0, 90);
        Turn(m, 2, o == 1 ? 90 : 180);
        return;
    case 3:
        *m = TGMatrix();
        Turn(m, 1, -90);
        if (o == 2) Turn(m, 2, -90);
        return;
    case 4:
        *m = TGMatrix();
        Turn(m, 1, 90);
        if (o == 2) Turn(m, 2, 90);
        return;
    case 5:
        *m = TGMatrix();
        Turn(m, 0, -90);
        Turn(m, 2, o == 1 ? 90 : 180);
        return;
    case 6:
        *m = TGMatrix();
        Turn(m, 1, 180);
        if (o == 2) Turn(m, 2, -90);
        return;
    default:
        // An unknown plane leaves the caller's matrix as it was; the known planes start again from
        // a fresh one.
        return;
    }
}

// The anchor runs along the border of a unit square in 16.16 as the angle grows, without a jump
// where the branches meet. For angle 0 the right side gives (0, 0x8000), the middle of one edge,
// and the other side gives (0x10000, 0x8000), the point opposite through the centre.
void CGType::TextAnchor(int32_t angle, bool right, TPoint* anchor) {
    const int32_t h = angle & kTurnMask;
    if (h <= 0x2000)
        *anchor = right ? TPoint(0, 4 * h + 0x8000) : TPoint(0x10000, 4 * (0x2000 - h));
    else if (h < 0x6000)
        *anchor = right ? TPoint(4 * h - 0x8000, 0x10000) : TPoint(4 * (0x6000 - h), 0);
    else if (h <= 0xA000)
        *anchor = right ? TPoint(0x10000, 4 * (0xA000 - h)) : TPoint(0, 4 * h - 0x18000);
    else if (h < 0xE000)
        *anchor = right ? TPoint(4 * (0xE000 - h), 0) : TPoint(4 * h - 0x28000, 0x10000);
    else
        *anchor = right ? TPoint(0, 4 * h - 0x38000) : TPoint(0x10000, 4 * (0x12000 - h));
}

void CGType::MakeAxisTextMatrix(CGFocus* focus, TGMatrix* m, CGScaler* axis, int16_t position,
                                uint8_t plane, uint8_t orientation, TGVector* offset,
                                TPoint* anchor, uint16_t flags) {
    // The position indexes the stored orientations below, so it is checked first; on this return
    // the matrix and anchor stay unchanged.
    if (!focus || !m || !axis || position < 0 || position >= kScalerMaxPositions) return;
    CGContents* contents = Contents();
    const uint16_t mode = contents ? contents->DisplayFlags() : 0;
    const bool flat = (mode & (kDisplay2D | kDisplay2DDepth)) != 0;
    const bool threeDModes = (mode & (kDisplay3D | kDisplay3DOneLayer)) != 0;
    TGVector start, end;
    axis->GetScalerPosition(focus, &start, &end, static_cast<uint16_t>(position), nullptr, nullptr);
    const TGViewCache* cache = focus->ViewCache();
    TGScaler& state = axis->StateFor(cache ? cache->ViewKey() : 0);
    // A reference into the axis state for this view's key: the automatic case below writes its
    // result back through it.
    uint16_t& stored = (flags & kAxisTextForTitle) ? state.titleOrientation[position]
                                                   : state.labelOrientation[position];
    const bool mirror = (options & kOptionMirrorTexts) && !threeDModes && IsXY();
    RotateText2Plane(m, plane, orientation);
    // The anchor's direction from the start of the axis on the screen, and its side.
    TGVector a = start;
    // Taken before start is transformed, since the offset belongs to the untransformed
    // coordinates. The side and the differences below need all three points transformed.
    if (offset) a.Sum(start, *offset);
    focus->TransformDot(&start);
    focus->TransformDot(&end);
    focus->TransformDot(&a);
    const bool right =
        (flags & kTextSideGiven) ? (flags & kTextRightSide) != 0 : a.IsRight(start, end);
    a.Dif(a, start);
    end.Dif(end, start);
    // The mask brings the direction into 0 to 0xFFFF. The tests below cut the turn into sectors of
    // 90 degrees centred on the quarter turns; the first runs from 0xE000 through 0 to 0x2000.
    const int32_t dir = FxATan2(Round16(a.x), -Round16(a.y)) & kTurnMask;
    // Both parts move the anchor, but u is taken out again before the text is turned. In mode 1
    // with dir 0x4000 on the right side, automatic layout gives u = -0x4000: the text gets no
    // extra turn, while its anchor is that of 0xC000.
    int32_t t = 0, u = 0;
    const bool in3D = focus->Is3D();
    if (flags & kTextMode1) {
        if (in3D)
            t = end.x < 0 ? kQuarter : -kQuarter;
        else if (dir <= 0x2000 || dir >= 0xE000)
            t = right ? dir - kQuarter : dir + 0xC000;
        else if (dir < 0x6000)
            u = right ? -kQuarter : kQuarter;
        else if (dir <= 0xA000)
            t = right ? dir + kQuarter : dir - 0xC000;
        else
            u = right ? kQuarter : -kQuarter;
    } else if (in3D) {
        if (dir <= 0x2000 || dir >= 0xE000)
            t = right ? 0 : kHalf;
        else if (dir < 0x6000)
            t = right ? -kQuarter : kQuarter;
        else if (dir <= 0xA000)
            t = right ? kHalf : 0;
        else
            t = right ? kQuarter : -kQuarter;
    } else {
        // Flat text follows the exact direction, where the 3D case above snaps to quarter turns.
        t = -dir + (right ? 0 : kHalf);
    }
    const uint32_t automatic = flat ? kScalerAutoLayout2D : kScalerAutoLayout3D;
    int32_t g;
    if (axis->Flags() & automatic) {
        g = t + u;
        // Relative orientations are stored as the difference from the automatic one, which is 0
        // here.
        stored = static_cast<uint16_t>((flags & kTextRelative) ? 0 : g);
    } else {
        // Read back as signed, so a stored 0xC000 is -0x4000, a quarter turn backwards.
        g = int16_t(stored);
        if (flags & kTextRelative) g += t + u;
    }
    if (mirror) {
        if (!(flags & kTextMode1)) g += kQuarter;
        // Reflects g about the automatic angle: with t + u = 0x1000, a g of 0x1800 becomes 0x0800.
        g = 2 * (t + u) - g;
    }
    // On plane 0 outside mode 1 the automatic angle drops out entirely: automatic text stays
    // level, and t serves just the anchor.
    const int32_t r = (plane == 0 && !(flags & kTextMode1)) ? g - u - t : (g - u) & kTurnMask;
    Turn(m, 2, r * kDegreesPerTurn);
    if (anchor) TextAnchor(g, right, anchor);
}
