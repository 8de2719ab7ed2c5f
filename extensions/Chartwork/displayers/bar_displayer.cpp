/*
 * Draws one value of a series as a bar: a flat rectangle, a single extruded box, or up to six
 * separate faces. DisplayValue sorts the two ends by height, clips them to the plot box, spreads
 * them into eight corners and then picks one of the three ways to draw. Clipping comes before the
 * corners are built, so every path draws the shortened bar. The rest registers the class, so that
 * bars can be made from parameters or from a stored item, and clones them.
 */
#include "extensions/Chartwork/displayers/bar_displayer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"

#include <cmath>

namespace {

constexpr uint32_t kParamBarOwner = 0x3C037;
constexpr uint32_t kParamBarContents = 0x16A8817;
constexpr uint32_t kBarContentsRef = 0x16A8852;
// Geometry kind 3 (drawn one by one) and clusters.
constexpr uint32_t kBarClearedFeatures = 0x8000;
constexpr uint32_t kBarNewFeatures = 0x6002;
constexpr uint16_t kBarModesWithDepth = kDisplay2DDepth | kDisplay3DOneLayer | kDisplay3D;
// The draw flags of a flat bar, of a box, of a framed face and of a face without pattern.
constexpr uint32_t kBarFlatFlags = 0x23F;
constexpr uint32_t kBarFaceFlags = 0x2BF;
// The bits of kBarFaceFlags plus 0x1000. The ends and the left and right sides use it; front and
// back use kBarFaceFlags.
constexpr uint32_t kBarSideFlags = 0x12BF;
constexpr uint16_t kBarOneFace = 0x10; // box flags of a face drawn alone
// The view parameters' bottom flag: the base end of a solid takes the back colour.
constexpr uint8_t kBarBottomInBack = 0x08;
// The view parameters' bits of the cut mode: cut faces black, no box being drawn.
constexpr uint8_t kBarCutModeBits = kView3DCutBlack | kView3DDrawingBox;

CObject* MakeStoredBar(const RItem& item, TClassInstanceSize size) {
    return new CGBarDisplayer(item, size);
}
// The arguments arrive as plain integers in the order in which RegisterClass adds the parameters:
// owner, then contents. Change both together.
CObject* MakeBar(uintptr_t owner, uintptr_t contents) {
    return new CGBarDisplayer(reinterpret_cast<CObject*>(owner),
                              reinterpret_cast<CGContents*>(contents));
}

TGVector Plus(const TGVector& a, const TGVector& b) {
    TGVector r;
    return r.Sum(a, b);
}

} // namespace

TClass CGBarDisplayer::sClass(kCGBarDisplayerClassTag, kCGStdDisplayerClassTag, 0,
                              &CGBarDisplayer::RegisterClass);

void CGBarDisplayer::RegisterClass() {
    const int32_t maker = RegisterMaker(kCGBarDisplayerClassTag, &MakeBar);
    gConstructorList->AddParameter(maker, kParamBarOwner, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamBarContents, kBarContentsRef, 0, 4, 0);
    gClassList->RegisterClass(&sClass, 0, sizeof(CGBarDisplayer), &MakeStoredBar);
}

CGBarDisplayer::CGBarDisplayer(const CObject* owner, CGContents* contents)
    : CGStdDisplayer(owner, contents) {
    // Bits outside the two masks keep what the base constructor set. The constructor from a stored
    // item makes no such change.
    SetFeatures((Features() & ~kBarClearedFeatures) | kBarNewFeatures);
}

CGBarDisplayer::CGBarDisplayer(const RItem& item, TClassInstanceSize size)
    : CGStdDisplayer(item, size) {}

// The new bar must be in pb->result before the base Clone runs. When CGStdCloneToMake answers
// false, the result is left alone and the base call still follows.
CObject* CGBarDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGBarDisplayer(pb->destination, contents);
    return CGStdDisplayer::Clone(pb);
}

void CGBarDisplayer::DisplayValue(CGFocus* focus, const TGVector& base, const TGVector& top,
                                  const uint8_t& edges, int32_t index) {
    CGSeries* series = Series();
    CGContents* contents = series ? series->Contents() : nullptr;
    if (!focus || !contents) return;
    const bool depth = (contents->DisplayFlags() & kBarModesWithDepth) != 0;
    const int16_t fore = series->GetForeColor(index);
    const int16_t back = series->GetBackColor(index);
    const CGView3DParam* view = focus->ViewParam();
    const int16_t bottom = view && (view->Flags() & kBarBottomInBack) ? back : fore;
    focus->SetLineColor(back);
    // From here on the ends go by height, not by role, and each colour moves with its end. With
    // base 0 and top -3, upper is the base in the bottom colour and lower is the value end in the
    // fore colour. Equal heights count as upright.
    const bool topIsUpper = top.y >= base.y;
    TGVector lower = topIsUpper ? base : top;
    TGVector upper = topIsUpper ? top : base;
    int16_t upperColour = topIsUpper ? fore : bottom;
    int16_t lowerColour = topIsUpper ? bottom : fore;

    // A bar wholly outside the plot box is not drawn; an end beyond it takes the cut colour
    // and, unless a flat chart is cut by the clipping region, is pulled onto the box with
    // its cap drawn there.
    uint8_t caps = edges;
    if (const TGViewCache* cache = focus->ViewCache()) {
        const TGQuader& box = cache->box;
        // This test must precede the pulling in below, or a bar outside the box would be flattened
        // onto its border and still be drawn. Without a view cache nothing is clipped.
        if (upper.LimitCheckBM(box) || lower.LimitCheckTM(box)) return;
        const uint8_t flags = contents->ViewParams() ? contents->ViewParams()->Flags() : 0;
        const bool cutMode = (flags & kBarCutModeBits) == kView3DCutBlack;
        const int16_t cut = contents->CutColor(fore, flags);
        if (upper.LimitCheckT(box)) {
            upperColour = cut;
            if (depth || !cutMode) {
                upper.LimitM(box);
                caps |= kStdEdgeHigh;
            }
        }
        if (lower.LimitCheckB(box)) {
            lowerColour = cut;
            if (depth || !cutMode) {
                lower.LimitM(box);
                caps |= kStdEdgeLow;
            }
        }
    }

    // The sign of the stored width is ignored; a width of 0.8 gives 0.4 to each side of the
    // centre.
    const double hw = std::fabs(series->CommonProperties().barWidth) * 0.5;
    TGVector zh;
    if (depth) {
        CGType* type = contents->GetType();
        CGScaler* depthAxis = type ? type->Axis(3) : nullptr;
        const double factor = depthAxis ? HalfDepthFactor(depthAxis->ClusterGap()) : 0.5;
        const uint32_t viewId = focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
        // Half the depth, as a vector from the bar's middle. With the fallback factor 0.5 the bar
        // reaches half a series step each way, one full step in all.
        zh.Scale(series->GetIteratorZ(viewId), factor);
    }
    const TGVector fl{-hw - zh.x, -zh.y, -zh.z}, fr{hw - zh.x, -zh.y, -zh.z};
    const TGVector bl{-hw + zh.x, zh.y, zh.z}, br{hw + zh.x, zh.y, zh.z};
    // Corner names read lower or upper, front or back, left or right. Front lies at -zh and back
    // at +zh.
    const TGVector lfl = Plus(lower, fl), ufl = Plus(upper, fl), ufr = Plus(upper, fr),
                   lfr = Plus(lower, fr);
    const TGVector lbl = Plus(lower, bl), ubl = Plus(upper, bl), ubr = Plus(upper, br),
                   lbr = Plus(lower, br);
    if (!depth) {
        focus->Draw3DBox(fore, kBarFlatFlags, lfl, ufl, ufr, lfr, kBarOneFace, nullptr);
        return;
    }
    // A sorting focus gets the solid as one box: the front face plus the vector to the back, twice
    // zh. The end colours and caps count only in the face by face drawing below.
    if (focus->CGFocusDoesSorting()) {
        TGVector full;
        full.Scale(zh, 2.0);
        focus->Draw3DBox(fore, kBarFaceFlags, lfl, ufl, ufr, lfr, 0, &full);
        return;
    }
    // Caps go by height, like the sorted ends: the high edge always means the upper end, even for
    // a negative bar.
    if (caps & kStdEdgeHigh)
        focus->Draw3DBox(upperColour, kBarSideFlags, ufl, ubl, ubr, ufr, kBarOneFace, nullptr);
    if (caps & kStdEdgeLow)
        focus->Draw3DBox(lowerColour, kBarSideFlags, lfl, lfr, lbr, lbl, kBarOneFace, nullptr);
    // The order matters, since later faces paint over earlier ones: back first, then the sides,
    // and the front last.
    focus->Draw3DBox(fore, kBarFaceFlags, lbr, ubr, ubl, lbl, kBarOneFace, nullptr);
    focus->Draw3DBox(fore, kBarSideFlags, lfr, ufr, ubr, lbr, kBarOneFace, nullptr);
    focus->Draw3DBox(fore, kBarSideFlags, lbl, ubl, ufl, lfl, kBarOneFace, nullptr);
    focus->Draw3DBox(fore, kBarFaceFlags, lfl, ufl, ufr, lfr, kBarOneFace, nullptr);
}
