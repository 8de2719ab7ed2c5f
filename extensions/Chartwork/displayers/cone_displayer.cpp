/*
 * Draws one value of a series as a solid with a broad end and a pointed end, which it hands to the
 * tube's DrawSolid. DisplayValue sorts the base and the value into a lower and an upper end, picks
 * their colours, cuts them at the box of the focus's view cache and sets the rims last. The rest
 * registers the class, adjusts its features and clones it.
 */
#include "extensions/Chartwork/displayers/cone_displayer.h"

#include "extensions/Chartwork/displayers/displayer_maker.h"

#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/view_cache.h"

namespace {

// As a tube: geometry kind 3 and clusters.
constexpr uint32_t kConeClearedFeatures = 0x8000;
constexpr uint32_t kConeNewFeatures = 0x6002;
// The draw flags of a facet.
constexpr uint32_t kConeFacetFlags = 0x83;

} // namespace

TClass CGConeDisplayer::sClass(kCGConeDisplayerClassTag, kCGTubeDisplayerClassTag, 0,
                               &CGConeDisplayer::RegisterClass);

void CGConeDisplayer::RegisterClass() {
    CGRegisterDisplayer<CGConeDisplayer>(&sClass);
}

CGConeDisplayer::CGConeDisplayer(const CObject* owner, CGContents* contents)
    : CGTubeDisplayer(owner, contents) {
    // The tube's constructor has run by now, so this adjusts the features it left. The constructor
    // from an item leaves them alone, because the features are a stored field.
    SetFeatures((Features() & ~kConeClearedFeatures) | kConeNewFeatures);
}

CGConeDisplayer::CGConeDisplayer(const RItem& item, TClassInstanceSize size)
    : CGTubeDisplayer(item, size) {}

CObject* CGConeDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGConeDisplayer(pb->destination, contents);
    return CGTubeDisplayer::Clone(pb);
}

void CGConeDisplayer::DisplayValue(CGFocus* focus, const TGVector& base, const TGVector& valuePoint,
                                   const uint8_t&, int32_t index) {
    CGSeries* series = Series();
    CGContents* contents = series ? series->Contents() : nullptr;
    if (!focus || !contents) return;
    const int16_t fore = series->GetForeColor(index);
    const int16_t back = series->GetBackColor(index);
    const CGView3DParam* view = focus->ViewParam();
    const int16_t bottom = view && (view->Flags() & kView3DBottomColor) ? back : fore;
    // The point lies at the value: up unless the base lies above it.
    const bool up = !(base.y > valuePoint.y);
    // With base y 0 and value y 3 the base is the lower end; with value y -2 it is the upper end
    // and the point hangs down. Either way the broad end gets the bottom colour and the point the
    // fore colour.
    TSolidEnd lower, upper;
    lower.centre = up ? base : valuePoint;
    upper.centre = up ? valuePoint : base;
    upper.colour = up ? fore : bottom;
    lower.colour = up ? bottom : fore;
    TSolidEnd& broad = up ? lower : upper;
    TSolidEnd& apex = up ? upper : lower;
    apex.ring = 0.0;
    broad.cap = true;
    // Cutting moves just the cap centres to the box; the centres stay at the true ends, so
    // DrawSolid still receives the whole cone.
    upper.capCentre = upper.centre;
    lower.capCentre = lower.centre;
    bool cutTop = false, cutBottom = false;
    if (const TGViewCache* cache = focus->ViewCache()) {
        const TGQuader& box = cache->box;
        if (upper.centre.LimitCheckBM(box) || lower.centre.LimitCheckTM(box)) return;
        const uint8_t flags = contents->ViewParams() ? contents->ViewParams()->Flags() : 0;
        const int16_t cut = contents->CutColor(fore, flags);
        if (upper.centre.LimitCheckT(box)) {
            upper.colour = cut;
            upper.capCentre.LimitM(box);
            cutTop = upper.cap = true;
        }
        if (lower.centre.LimitCheckB(box)) {
            lower.colour = cut;
            lower.capCentre.LimitM(box);
            cutBottom = lower.cap = true;
        }
    }
    // The rims in the end colours; an uncut point has none.
    broad.rimColour = broad.colour;
    // This has to follow the cutting, which replaces an end's colour and may give the point a cap.
    apex.rimColour = apex.cap ? apex.colour : -1;
    double rx = 0, rz = 0;
    Radii(focus, &rx, &rz);
    focus->SetLineColor(back);
    DrawSolid(focus, lower, upper, rx, rz, cutTop || cutBottom, kConeFacetFlags, fore);
}
