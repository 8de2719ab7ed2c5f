/*
 * Draws one chart value as a four-sided solid whose broad end surrounds the base point and whose
 * other end shrinks to the value point. DisplayValue settles the direction, drops figures outside
 * the plot box, then builds four corners for each end. Modes with depth cut those corners and
 * paint six separate faces; flat modes reduce the figure to one quadrilateral, which may pass
 * through Pyramid2DCategoryClipping. Registration and cloning stay thin because the class adds no
 * fields to the bar's.
 */
#include "extensions/Chartwork/displayers/pyramid_displayer.h"

#include "extensions/Chartwork/displayers/displayer_maker.h"

#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"

#include <cmath>

namespace {

constexpr uint16_t kPyramidClassFlags = 1;
// As a bar: geometry kind 3 and clusters.
constexpr uint32_t kPyramidClearedFeatures = 0x8000;
constexpr uint32_t kPyramidNewFeatures = 0x6002;
// Any one of these display bits selects the solid drawing; with none set the value is drawn flat.
constexpr uint16_t kPyramidModesWithDepth = kDisplay2DDepth | kDisplay3DOneLayer | kDisplay3D;
// The draw flags of a face of the solid, of the flat figure, and of a face drawn alone.
constexpr uint32_t kPyramidFaceFlags = 0xBF;
constexpr uint32_t kPyramidFlatFlags = 0x23F;
constexpr uint16_t kPyramidOneFace = 0x10;
// The X axis flag that mirrors the corners left to right.
constexpr uint32_t kPyramidAxisMirrored = 0x80;
// The chart's clipping region of a cut flat figure.
constexpr int32_t kPyramidClipRegion = 0x58000;
// The chart's upper and lower clipping limits.
constexpr uint8_t kPyramidLimitUpper = 1;
constexpr uint8_t kPyramidLimitLower = 2;
constexpr uint8_t kPyramidCutModeBits = kView3DCutBlack | kView3DDrawingBox;

TGVector PyramidSum(const TGVector& a, const TGVector& b) {
    return TGVector{a.x + b.x, a.y + b.y, a.z + b.z};
}
// The point a fraction t of the way from a to b.
TGVector PyramidAlong(const TGVector& a, const TGVector& b, double t) {
    // t is not clamped: 0 gives a back and 1 gives b.
    return TGVector{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

} // namespace

TClass CGPyramidDisplayer::sClass(kCGPyramidDisplayerClassTag, kCGBarDisplayerClassTag, 0,
                                  &CGPyramidDisplayer::RegisterClass);

void CGPyramidDisplayer::RegisterClass() {
    CGRegisterDisplayer<CGPyramidDisplayer>(&sClass, kPyramidClassFlags);
}

CGPyramidDisplayer::CGPyramidDisplayer(const CObject* owner, CGContents* contents)
    : CGBarDisplayer(owner, contents) {
    // Bits outside the two masks stay as the bar's constructor left them.
    SetFeatures((Features() & ~kPyramidClearedFeatures) | kPyramidNewFeatures);
}

CGPyramidDisplayer::CGPyramidDisplayer(const RItem& item, TClassInstanceSize size)
    : CGBarDisplayer(item, size) {}

CObject* CGPyramidDisplayer::Clone(TClonePB* pb) {
    // The object has to be made here so that the copy is a pyramid; the bar's Clone then runs in
    // either case, and there are no further fields to carry over.
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGPyramidDisplayer(pb->destination, contents);
    return CGBarDisplayer::Clone(pb);
}

void CGPyramidDisplayer::Pyramid2DCategoryClipping(TGVector* a, TGVector* b, TGVector* c,
                                                   TGVector* d, const uint8_t& sides, int32_t) {
    const double upperLimit = GetClippingLimit(kPyramidLimitUpper);
    const double lowerLimit = GetClippingLimit(kPyramidLimitLower);
    // Exact comparison works here because DisplayValue copies both apex corners from the same
    // value point.
    const bool pointsUp = b->x == c->x && b->y == c->y && b->z == c->z;
    const TGVector& apex = pointsUp ? *b : *a;
    double limit = 0;
    uint8_t side = 0;
    // Only the apex is tested. With an upper limit of 80, a base at 0 from x -10 to 10 and the
    // apex at (0, 100), the slanted edges meet the limit at x -2 and 2, which become the short top
    // side.
    if ((sides & kDispSideYHigh) && upperLimit < apex.y) {
        limit = upperLimit;
        side = kDispSideYHigh;
    } else if ((sides & kDispSideYLow) && lowerLimit > apex.y) {
        limit = lowerLimit;
        side = kDispSideYLow;
    } else {
        return;
    }
    TGVector p, q;
    if (pointsUp) {
        // Both slanted edges run from the broad end to the apex, and a corner moves only if its
        // edge really meets the limit.
        if (CalcIntersectionPoint(*a, *b, side, limit, &p)) *b = p;
        if (CalcIntersectionPoint(*d, *c, side, limit, &q)) *c = q;
    } else {
        if (CalcIntersectionPoint(*b, *a, side, limit, &p)) *a = p;
        if (CalcIntersectionPoint(*c, *d, side, limit, &q)) *d = q;
    }
}

void CGPyramidDisplayer::DisplayValue(CGFocus* focus, const TGVector& base,
                                      const TGVector& valuePoint, const uint8_t&, int32_t index) {
    CGSeries* series = Series();
    CGContents* contents = series ? series->Contents() : nullptr;
    if (!focus || !contents) return;
    const uint16_t mode = contents->DisplayFlags();
    const bool depth = (mode & kPyramidModesWithDepth) != 0;
    const int16_t fore = series->GetForeColor(index);
    const int16_t back = series->GetBackColor(index);
    const CGView3DParam* view = focus->ViewParam();
    const int16_t bottom = view && (view->Flags() & kView3DBottomColor) ? back : fore;
    focus->SetLineColor(back);
    // The apex lies at the value: up unless the base lies above it.
    const bool up = !(base.y > valuePoint.y);
    const TGVector& lower = up ? base : valuePoint;
    const TGVector& upper = up ? valuePoint : base;
    // In both directions the broad end gets the bottom colour and the apex end the fore colour.
    int16_t upperColour = up ? fore : bottom;
    int16_t lowerColour = up ? bottom : fore;

    const uint8_t viewFlags = contents->ViewParams() ? contents->ViewParams()->Flags() : 0;
    // True only when the first bit is set and the drawing box bit is clear; the mask tests both at
    // once.
    const bool cutMode = (viewFlags & kPyramidCutModeBits) == kView3DCutBlack;
    bool cutTop = false, cutBottom = false;
    const TGViewCache* cache = focus->ViewCache();
    if (cache) {
        const TGQuader& box = cache->box;
        // Nothing remains to draw when the upper end fails the box's bottom test or the lower end
        // its top test.
        if (upper.LimitCheckBM(box) || lower.LimitCheckTM(box)) return;
        // A cut end shows a section through the solid, so its colour is replaced by the cut
        // colour. The flat figure uses only the two cut flags, not these colours.
        const int16_t cut = contents->CutColor(fore, viewFlags);
        if (upper.LimitCheckT(box)) {
            upperColour = cut;
            cutTop = true;
        }
        if (lower.LimitCheckB(box)) {
            lowerColour = cut;
            cutBottom = true;
        }
    }

    CGType* type = contents->GetType();
    // The sign of the stored width is dropped, so that only the axis flag decides mirroring. A
    // width of 30 gives 15, or -15 when mirrored, which puts the corners named left on the right.
    double hw = std::fabs(series->CommonProperties().barWidth) * 0.5;
    if (CGScaler* x = type ? type->Axis(1) : nullptr; x && (x->Flags() & kPyramidAxisMirrored))
        hw = -hw;
    // Stays zero in flat modes, where corners 0 and 1 alone describe the broad end.
    TGVector zh;
    if (depth) {
        CGScaler* depthAxis = type ? type->Axis(3) : nullptr;
        // Half the depth, since the corners lie at minus and plus zh around the value; without a
        // depth axis the figure fills the whole depth step.
        const double factor = depthAxis ? HalfDepthFactor(depthAxis->ClusterGap()) : 0.5;
        const uint32_t viewId = cache ? cache->ViewKey() : 0;
        zh.Scale(series->GetIteratorZ(viewId), factor);
    }
    // The corners of the broad end, at the base: front left, front right, back right, back
    // left; those of the pointed end all meet in the apex.
    const TGVector offsets[4] = {{-hw - zh.x, -zh.y, -zh.z},
                                 {hw - zh.x, -zh.y, -zh.z},
                                 {hw + zh.x, zh.y, zh.z},
                                 {-hw + zh.x, zh.y, zh.z}};
    TGVector broad[4], pointed[4];
    for (int k = 0; k < 4; ++k) {
        broad[k] = PyramidSum(base, offsets[k]);
        pointed[k] = valuePoint;
    }

    if (depth) {
        if ((cutTop || cutBottom) && cache) {
            const TGQuader& box = cache->box;
            if (mode & kDisplay2DDepth) {
                // The solid keeps its slope: the part of it between the box's limits.
                TGVector top = upper, bottomEnd = lower;
                top.LimitM(box);
                bottomEnd.LimitM(box);
                const double height = upper.y - lower.y;
                // Fractions of the full height removed at each end; a figure without height would
                // divide by zero and counts as uncut. With the base at 0, the value at 100 and the
                // box ending at 80, tTop is 0.2.
                const double tTop = height != 0 ? (upper.y - top.y) / height : 0;
                const double tBottom = height != 0 ? (bottomEnd.y - lower.y) / height : 0;
                // From the broad end: the cut at the broad end, then at the apex end.
                const double tBroad = up ? tBottom : tTop;
                const double tApex = up ? tTop : tBottom;
                for (int k = 0; k < 4; ++k) {
                    // Both ends are copied first, because broad[k] is overwritten before
                    // pointed[k] is worked out from the uncut edge. In the example above each apex
                    // corner moves a fifth of the way back, leaving a top face a fifth as wide as
                    // the base.
                    const TGVector b = broad[k], p = pointed[k];
                    broad[k] = PyramidAlong(b, p, tBroad);
                    pointed[k] = PyramidAlong(p, b, tApex);
                }
            } else {
                for (int k = 0; k < 4; ++k)
                    broad[k].LimitTGVector(pointed[k], box);
            }
        }
        // From here the ends are named by height, so the same six calls serve both directions.
        const TGVector* lo = up ? broad : pointed;
        const TGVector* hi = up ? pointed : broad;
        // The upper end lists its corners in the opposite turning direction to the lower one, as
        // the two face opposite ways. Uncut, the apex end is a single point.
        focus->Draw3DBox(upperColour, kPyramidFaceFlags, hi[0], hi[3], hi[2], hi[1],
                         kPyramidOneFace, nullptr);
        focus->Draw3DBox(lowerColour, kPyramidFaceFlags, lo[0], lo[1], lo[2], lo[3],
                         kPyramidOneFace, nullptr);
        // The sides follow in the order back, right, left, front.
        focus->Draw3DBox(fore, kPyramidFaceFlags, lo[2], hi[2], hi[3], lo[3], kPyramidOneFace,
                         nullptr);
        focus->Draw3DBox(fore, kPyramidFaceFlags, lo[1], hi[1], hi[2], lo[2], kPyramidOneFace,
                         nullptr);
        focus->Draw3DBox(fore, kPyramidFaceFlags, lo[3], hi[3], hi[0], lo[0], kPyramidOneFace,
                         nullptr);
        focus->Draw3DBox(fore, kPyramidFaceFlags, lo[0], hi[0], hi[1], lo[1], kPyramidOneFace,
                         nullptr);
        return;
    }

    // Flat: the figure's corners lower left, upper left, upper right, lower right.
    TGVector a = up ? broad[0] : pointed[0];
    TGVector b = up ? pointed[0] : broad[0];
    TGVector c = up ? pointed[1] : broad[1];
    TGVector d = up ? broad[1] : pointed[1];
    if (cutMode) {
        const uint32_t viewId = cache ? cache->ViewKey() : 0;
        // The returned bits name the sides on which the figure has to be cut by calculation; only
        // the two y sides matter here.
        const uint8_t sides = PerformManualClipping(focus, viewId);
        if (sides & (kDispSideYLow | kDispSideYHigh))
            Pyramid2DCategoryClipping(&a, &b, &c, &d, sides, index);
        // The region must be released again after the draw, so no return may come between the two
        // calls.
        focus->SetClippingRegion(kPyramidClipRegion);
        focus->Draw3DBox(fore, kPyramidFaceFlags, a, b, c, d, kPyramidOneFace, nullptr);
        focus->UnSetClippingRegion();
        return;
    }
    if ((cutTop || cutBottom) && cache) {
        // The two slanted edges, limited to the box.
        a.LimitTGVector(b, cache->box);
        d.LimitTGVector(c, cache->box);
    }
    focus->Draw3DBox(fore, kPyramidFlatFlags, a, b, c, d, kPyramidOneFace, nullptr);
}
