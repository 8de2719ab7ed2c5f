/*
 * Turns one chart value into a faceted solid between a lower and an upper end. DisplayValue orders
 * base and top by height, picks the colours, pulls ends beyond the plot box onto it and gets the
 * half axes from Radii. DrawSolid then walks once round the axis, drawing a facet at each step and
 * passing its edges to one outline collector per end. The collectors finish after the last facet,
 * so caps and rims follow the sides. The facet count is the state this class adds; it is reachable
 * as a property and copied on cloning.
 */
#include "extensions/Chartwork/displayers/tube_displayer.h"

#include "extensions/Chartwork/displayers/displayer_maker.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint32_t kFieldTubeFacets = 0x16AF015;
// As a bar: geometry kind 3 (drawn one by one) and clusters.
constexpr uint32_t kTubeClearedFeatures = 0x8000;
constexpr uint32_t kTubeNewFeatures = 0x6002;
// The modes whose cross-section takes the depth axis's depth.
constexpr uint16_t kTubeModesDeep = kDisplay3DOneLayer | kDisplay3D;
// The draw flags of a facet, of a cap, and the box flags of a face drawn alone.
constexpr uint32_t kTubeFacetFlags = 0x283;
constexpr uint32_t kTubeCapFlags = 0xC3;
constexpr uint16_t kTubeOneFace = 0x10;
constexpr double kTubeFullTurn = 360.0;

TGVector TubePlus(const TGVector& a, const TGVector& b, double s) {
    return TGVector{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}
// Sets the position only; the other members of the point keep their defaults.
T3DLinePoint LinePoint(const TGVector& v) {
    T3DLinePoint p;
    p.v = v;
    return p;
}

// The outline of one end while the facets are drawn: its cap (when it faces the viewer) or its
// rim, the edges of the facets that face the viewer broken at the others.
class TSolidOutline {
public:
    TSolidOutline(CGFocus* focus, bool capWanted, bool rimWanted)
        : focus(focus), capWanted(capWanted), rimWanted(rimWanted) {}
    // At the first facet: whether the cap faces the viewer decides between cap and rim.
    void First(const TGVector& a, const TGVector& b, const TGVector& centre,
               const TGVector& start) {
        // Callers pass a and b in opposite orders for the two ends, since the caps look in
        // opposite directions. With one order for both, one cap would be tested from its inner
        // side.
        capShown = capWanted && focus->CanDisp(a, b, centre);
        if (capShown) {
            T3DLinePoint p = LinePoint(start);
            // The cap polygon opens with the first ring point, because Facet adds just the far
            // corner of each facet.
            list.Attach(focus->Start2DPAreaPoly(&p));
        } else if (rimWanted) {
            list.Attach(focus->Start2DPAreaPoly(nullptr));
        }
    }
    // Must be called for hidden facets too: a cap needs every ring point, and a rim needs to know
    // where to break.
    void Facet(const TGVector& previous, const TGVector& current, bool faces) {
        if (!list) return;
        if (capShown) {
            T3DLinePoint p = LinePoint(current);
            focus->Add2DPAreaPolyPoint(list.Get(), &p, false);
        } else if (faces) {
            T3DLinePoint a = LinePoint(previous), b = LinePoint(current);
            focus->Add2DPAreaPolyPoint(list.Get(), &a, &b);
        } else {
            // The NaN x marks a break, so the rim is not joined by a straight line across facets
            // that face away.
            T3DLinePoint gap = LinePoint(TGVector{std::numeric_limits<double>::quiet_NaN(), 0, 0});
            focus->Add2DPAreaPolyPoint(list.Get(), &gap, true);
        }
    }
    // u1, u2 and centre give the plane of the cap and should come in the same order as in First.
    // They are not used for a rim.
    void End(int16_t capColour, int16_t rimColour, TGVector u1, TGVector u2, TGVector centre) {
        if (!list) return;
        if (capShown)
            focus->EndExtended3DPoly(list.Get(), capColour, kTubeCapFlags, &u1, &u2, &centre);
        else
            focus->End3DLine(list.Get(), rimColour);
    }

private:
    CGFocus* focus;
    bool capWanted, rimWanted;
    bool capShown = false;
    // Stays empty when the end has neither a visible cap nor a rim; Facet and End then do nothing.
    TempRef<CFixedList> list;
};

} // namespace

TClass CGTubeDisplayer::sClass(kCGTubeDisplayerClassTag, kCGStdDisplayerClassTag, 0,
                               &CGTubeDisplayer::RegisterClass);

void CGTubeDisplayer::RegisterClass() {
    const int32_t c = CGRegisterDisplayer<CGTubeDisplayer>(&sClass);
    gClassList->AddField(c, kFieldTubeFacets, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CGTubeDisplayer, facets));
}

CGTubeDisplayer::CGTubeDisplayer(const CObject* owner, CGContents* contents)
    : CGStdDisplayer(owner, contents) {
    SetFeatures((Features() & ~kTubeClearedFeatures) | kTubeNewFeatures);
}

// Leaves the features as the base constructor made them; the tube's own feature bits are set just
// in the other constructor.
CGTubeDisplayer::CGTubeDisplayer(const RItem& item, TClassInstanceSize size)
    : CGStdDisplayer(item, size) {}

CObject* CGTubeDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGTubeDisplayer(pb->destination, contents);
    CObject* made = CGStdDisplayer::Clone(pb);
    // The facet count is copied in the make pass alone, and only when the result really is another
    // tube displayer.
    if (auto* copy = dynamic_cast<CGTubeDisplayer*>(made);
        copy && copy != this && pb && pb->phase == kClonePassMake)
        copy->facets = facets;
    return made;
}

int32_t CGTubeDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag != kPropCgTubeFacets) return CGStdDisplayer::GetProperty(tag, out, parameter, flag);
    // Going through the unsigned 16-bit type keeps a sign from spreading into the upper half of
    // the stored value.
    if (out) out->Set(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(facets)));
    return 0;
}

int32_t CGTubeDisplayer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropCgTubeFacets) return CGStdDisplayer::SetProperty(tag, value, parameter);
    // A null value leaves the count as it is and still returns 0.
    if (value) ReadPropValue(value, &facets, kTubeFacetsMin, kTubeFacetsMax);
    return 0;
}

// Needs a series; DisplayValue returns early without one. Outside the deep modes, or without a
// depth axis, both half axes are equal and the cross-section is a circle: a bar width of 0.6 gives
// 0.3 and 0.3.
void CGTubeDisplayer::Radii(CGFocus* focus, double* rx, double* rz) {
    CGSeries* series = Series();
    CGContents* contents = series->Contents();
    *rx = series->CommonProperties().barWidth * 0.5;
    *rz = *rx;
    CGType* type = contents ? contents->GetType() : nullptr;
    CGScaler* depthAxis = type ? type->Axis(3) : nullptr;
    if (!depthAxis || !(contents->DisplayFlags() & kTubeModesDeep)) return;
    const uint32_t viewId = focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
    // The depth takes the sign of rx, so that rz / rx in DrawSolid is not negative. A negative
    // ratio would mirror the ring and reverse the corner order by which facets are judged front or
    // back.
    const double z = series->GetIteratorZ(viewId).z * HalfDepthFactor(depthAxis->ClusterGap());
    *rz = std::signbit(z) == std::signbit(*rx) ? z : -z;
}

void CGTubeDisplayer::DrawSolid(CGFocus* focus, const TSolidEnd& lower, const TSolidEnd& upper,
                                double rx, double rz, bool limit, uint32_t facetFlags,
                                int16_t fore) {
    const int16_t n = facets;
    if (n < 1) return;
    const TGViewCache* cache = focus->ViewCache();
    TSolidOutline upperOutline(focus, upper.cap, upper.rimColour >= 0);
    TSolidOutline lowerOutline(focus, lower.cap, lower.rimColour >= 0);
    // Squeezes a circle of radius rx into the ellipse: with rx 0.4 and rz 0.1 the factor is 0.25,
    // so a ring point at depth 0.4 moves to 0.1. A zero rx gives 0 instead of a division by zero.
    const double zScale = rx != 0 ? rz / rx : 0;
    TGVector previous{rx, 0, 0};
    TGVector lp, up, uc, lc;
    for (int16_t k = 1; k <= n; ++k) {
        TGMatrix m;
        // Each angle is taken from the start, not added to the last one, so rounding does not
        // build up. With 4 facets the steps are -90, -180, -270 and -360 degrees, the last closing
        // the ring.
        m.SetRot(0, -(k * kTubeFullTurn / n), 0);
        TGVector current = TGVector{rx, 0, 0}.RotateUMR(&m);
        current.z *= zScale;
        lp = TubePlus(lower.centre, previous, lower.ring);
        up = TubePlus(upper.centre, previous, upper.ring);
        uc = TubePlus(upper.centre, current, upper.ring);
        lc = TubePlus(lower.centre, current, lower.ring);
        // Needed where the ends keep different shares of the ring and the sides slant. A tube's
        // sides run parallel to its axis, so DisplayValue cuts it by moving the end centres and
        // passes false.
        if (limit && cache) {
            // The slanted edges end at the plot box.
            lp.LimitTGVector(up, cache->box);
            lc.LimitTGVector(uc, cache->box);
        }
        // Comes after the limiting, so that the facing test and the first outline point use the
        // corners as cut.
        if (k == 1) {
            upperOutline.First(uc, up, upper.capCentre, up);
            lowerOutline.First(lp, lc, lower.capCentre, lp);
        }
        // Both calls below pass the corners in the same cyclic order, started two corners apart,
        // so the choice does not change which side is the front.
        uint16_t seen = 0;
        {
            TGFocusHold hold(focus);
            // A pointed upper end starts the face at its point, so that the first three
            // corners span it.
            if (upper.ring < lower.ring)
                seen = focus->Draw3DBox(fore, facetFlags, uc, lc, lp, up, kTubeOneFace, nullptr);
            else
                seen = focus->Draw3DBox(fore, facetFlags, lp, up, uc, lc, kTubeOneFace, nullptr);
        }
        const bool faces = (seen & kCGBoxFront) != 0;
        upperOutline.Facet(up, uc, faces);
        lowerOutline.Facet(lp, lc, faces);
        // The next facet starts on this one's far edge, leaving no gap between neighbours.
        previous = current;
    }
    // The corners are declared outside the loop because those of the last facet are used here to
    // span the caps.
    upperOutline.End(upper.colour, upper.rimColour, uc, up, upper.capCentre);
    lowerOutline.End(lower.colour, lower.rimColour, lp, lc, lower.capCentre);
}

void CGTubeDisplayer::DisplayValue(CGFocus* focus, const TGVector& base, const TGVector& top,
                                   const uint8_t& edges, int32_t index) {
    CGSeries* series = Series();
    CGContents* contents = series ? series->Contents() : nullptr;
    if (!focus || !contents) return;
    const int16_t fore = series->GetForeColor(index);
    const int16_t back = series->GetBackColor(index);
    const CGView3DParam* view = focus->ViewParam();
    const int16_t bottom = view && (view->Flags() & kView3DBottomColor) ? back : fore;
    // For a value below its base the ends swap: base.y 0 and top.y -5 make the top the lower end.
    // The fore colour follows the top, while the edge bits for the caps go by height and are not
    // swapped.
    const bool topIsUpper = top.y >= base.y;
    TSolidEnd lower, upper;
    lower.centre = topIsUpper ? base : top;
    upper.centre = topIsUpper ? top : base;
    upper.colour = topIsUpper ? fore : bottom;
    lower.colour = topIsUpper ? bottom : fore;
    upper.cap = (edges & kStdEdgeHigh) != 0;
    lower.cap = (edges & kStdEdgeLow) != 0;
    bool lowerPulled = false;
    // A tube wholly outside the plot box is not drawn; an end beyond it is pulled onto the box
    // in the cut colour, its cap drawn there.
    if (const TGViewCache* cache = focus->ViewCache()) {
        const TGQuader& box = cache->box;
        if (upper.centre.LimitCheckBM(box) || lower.centre.LimitCheckTM(box)) return;
        const uint8_t flags = contents->ViewParams() ? contents->ViewParams()->Flags() : 0;
        const int16_t cut = contents->CutColor(fore, flags);
        if (upper.centre.LimitCheckT(box)) {
            upper.colour = cut;
            upper.centre.LimitM(box);
            upper.cap = true;
        }
        if (lower.centre.LimitCheckB(box)) {
            lower.colour = cut;
            lower.centre.LimitM(box);
            lower.cap = true;
            lowerPulled = true;
        }
    }
    // Set after the clipping, so that the caps lie at the cut; the rim colour below likewise picks
    // up the cut colour.
    upper.capCentre = upper.centre;
    lower.capCentre = lower.centre;
    upper.rimColour = upper.colour;
    // With -1, a lower end pulled onto the box gets no rim when its cap faces away from the
    // viewer.
    lower.rimColour = lowerPulled ? -1 : back;
    double rx = 0, rz = 0;
    Radii(focus, &rx, &rz);
    focus->SetLineColor(back);
    DrawSolid(focus, lower, upper, rx, rz, false, kTubeFacetFlags, fore);
}
