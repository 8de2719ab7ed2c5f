// Which displayer draws a series: the one it has while it still fits the chart's type and
// display flags, the user's choice when that fits again, else the one the chart offers.
#include "extensions/Chartwork/model/series.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "graphics/focus/focus_interfaces.h"

#include <cmath>

namespace {

// The display-state bits that cache the chart's display flags, and the flags they follow.
constexpr uint16_t kSeriesCachedDisplayBits = 0x000F;
constexpr uint16_t kChartDisplay3D = 0x0800;
constexpr uint16_t kChartDisplayOneLayer = 0x0400;
constexpr uint16_t kChartDisplayDepth = 0x0200;
// Two bits in one mask: a flag word with 0x0200 passes this test and the kChartDisplayDepth one,
// while 0x0100 alone passes only this one.
constexpr uint16_t kChartDisplayAnyDepth = 0x0300;

// Packs the chart's flags into the low four bits, the layout displayState keeps under
// kSeriesCachedDisplayBits, so that Displayer() can compare the two directly. Flags 0x0A00 give
// 0x8 + 0x2 + 0x1 = 0xB; without contents the answer is 0.
uint16_t CachedDisplayBits(const CGContents* contents) {
    const uint16_t flags = contents ? contents->DisplayFlags() : 0;
    uint16_t bits = 0;
    if (flags & kChartDisplay3D) bits |= 0x8;
    if (flags & kChartDisplayOneLayer) bits |= 0x4;
    if (flags & kChartDisplayDepth) bits |= 0x2;
    if (flags & kChartDisplayAnyDepth) bits |= 0x1;
    return bits;
}

// Takes over the reference of an answer: it becomes the displayer unless it is null.
void TakeDisplayer(CGSeries* series, CGDisplayer* made, bool preferred) {
    // With nothing offered, the series keeps the displayer it has.
    if (!made) return;
    series->SetDisplay(made, preferred);
    made->Release(); // the series took a reference of its own
}

} // namespace

// The caller owns the reference it gets: ApplyProperty keeps it in a TempRef, Displayer() passes
// it to TakeDisplayer, which releases it.
CGDisplayer* CGSeries::MakeDisplayer(uint32_t displayerClass) {
    return CGDisplayer::Construct(displayerClass, Contents(), this);
}

int32_t CGSeries::ApplyProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (IsValueProperty(tag)) return ApplyValueProperty(tag, value, parameter);
    if (IsLabelProperty(tag))
        if (CGDisplayer* d = Displayer()) {
            const int32_t answer = d->SetProperty(tag, value, parameter);
            // Only a refusal goes on; as a label tag is not the displayer tag, it then ends in the
            // base class.
            if (answer != kStatusPropertyRefused) return answer;
        }
    if (tag != kPropCgSeriesDisplayer) return CGSelObject::ApplyProperty(tag, value, parameter);
    CGContents* contents = Contents();
    CGModule* module = CGModule::sCGModule;
    if (!contents || !value || value->IsEmpty()) return kStatusPropertyRefused;
    const uint32_t asked = value->GetTag();
    CGType* type = contents->GetType();
    uint32_t wanted = asked;
    // The tag is tried as a displayer class first and counts as a group only when no displayer can
    // be made from it.
    TempRef<CGDisplayer> made(MakeDisplayer(asked));
    if (!made && module) {
        // A group: its displayer for the chart's type.
        if (displayerClass && module->GetDisplayerGroup(displayerClass) == asked) return 0;
        // Cleared so that a group without a displayer for this type leaves 0, which makes nothing
        // and ends in the refusal below.
        wanted = 0;
        module->GetDisplayerFromGroup(asked, type ? type->KindTag() : 0, &wanted);
        if (wanted) made.Attach(MakeDisplayer(wanted));
    }
    if (!made) return kStatusPropertyRefused;
    SetDisplay(made.Get(), true);
    // The class actually made is stored, not the group tag that was asked for: the same-group test
    // above looks up the group from this class next time.
    SetDisplayerClass(wanted);
    contents->SetSeriesAllDirty();
    return kCgChangedRecalc;
}

CGDisplayer* CGSeries::Displayer() {
    CGContents* contents = Contents();
    CGType* type = contents ? contents->GetType() : nullptr;
    const uint16_t wanted = CachedDisplayBits(contents);
    if (displayer) {
        // Matching is repeated only after a change: another chart type, a cleared matched bit, or
        // display flags that no longer equal the cached ones. Otherwise the call just returns the
        // current displayer.
        const bool check = type != typeLink || !(displayState & kSeriesDisplayerMatched) ||
                           (displayState & kSeriesCachedDisplayBits) != wanted;
        if (check) {
            // Only the low four bits are replaced. A state of 0x8100 with wanted 0xB becomes
            // 0x810B, so the overlay bit survives.
            displayState =
                static_cast<uint16_t>((displayState & ~kSeriesCachedDisplayBits) | wanted);
            typeLink = type;
            if (preferredDisplayer && preferredDisplayer != displayer) {
                // CanWithType answers with a reference that must be released: the displayer itself
                // when it fits, another one to use instead, or null. The preferred displayer
                // returns only if it answers itself; a substitute for it is ignored here.
                CGDisplayer* answer = preferredDisplayer->CanWithType(this);
                if (answer == preferredDisplayer &&
                    displayer->Class() != preferredDisplayer->Class())
                    SetDisplay(preferredDisplayer, true);
                if (answer) answer->Release();
            }
            // By now this may be the preferred displayer set just above. Replacements are taken
            // with preferred false, so the user's choice is kept and can return once it fits
            // again.
            CGDisplayer* answer = displayer->CanWithType(this);
            if (answer == displayer)
                answer->Release();
            else if (answer)
                TakeDisplayer(this, answer, false);
            else if (type)
                // None fits: the chart type's own kind for its display mode (the current one
                // stays when the type names none).
                TakeDisplayer(this, type->GetValidDisplayer(), false);
        }
    } else {
        typeLink = type;
        const CGModule* module = CGModule::sCGModule;
        if (contents && type && module && contents->DisplayerGroup() != 0) {
            // This local hides the member of the same name, so the lookup does not write to the
            // series' own class.
            uint32_t displayerClass = 0;
            module->GetDisplayerFromGroup(contents->DisplayerGroup(), type->Class()->tag,
                                          &displayerClass);
            TakeDisplayer(this, MakeDisplayer(displayerClass), true);
        }
    }
    // Also set when no displayer was found; the bit is read only when there is one, so the next
    // call tries the default group again.
    displayState |= kSeriesDisplayerMatched;
    return displayer;
}

void CGSeries::SetDrawVectors(uint32_t viewId, const TGVector& start, const TGVector& step,
                              const TGVector& depth) {
    // Vectors are kept for one view at a time: setting them for another view replaces these, and
    // the getters then answer zero vectors for the old id.
    drawVectors = {viewId, start, step, depth};
    drawVectors.depth.z = -std::fabs(depth.z);
}

// The gap is 16.16, a fraction of the bar width. A step of 90 with a gap of 32768 (0.5) gives 90 /
// 1.5 = 60.
void CGSeries::TakeBarWidth(CGFocus* focus) {
    const TGViewCache* cache = focus->ViewCache();
    CGType* type = Contents() ? Contents()->GetType() : nullptr;
    CGScaler* x = type ? type->Axis(1) : nullptr;
    if (!cache || !x || drawVectors.viewId != cache->ViewKey()) return;
    // A gap of -1 leaves no width: the stored one stays.
    const double width = drawVectors.step.x / (1.0 + x->ClusterGap() / 65536.0);
    if (std::isfinite(width)) CommonProperties().barWidth = width;
}

void CGSeries::DisplaySelf(CGFocus* focus) {
    CGDisplayer* d = focus ? Displayer() : nullptr;
    if (!d) return;
    TakeBarWidth(focus);
    if (focus->InTryState()) {
        // Dropped before the feature test, so a series that is not drawn in this pass loses its
        // cached vectors too.
        d->InvalidateVectorsCache();
        if (!(d->Features() & LabelPlacement() & kDispLabelBits) &&
            !(d->Features() & kDispKeepInInvalidate))
            return;
    }
    if (focus->HitTesting()) {
        TempRef<Sorvex::IFocusHitTest> hits(focus->UnderlyingFocus(), Sorvex::kIID_IFocusHitTest);
        if (hits->HasHit()) return;
        // The target starts without a part code; MarkHitPart adds the value or label while the
        // displayer draws.
        TToken self(this, nullptr);
        hits->SetHitTarget(&self, kCgHitCounter, kCgHitKeepLooking);
        try {
            d->DisplaySelf(focus, nullptr);
        } catch (...) {
            // The target is cleared on failure as well, or later drawing would be reported as this
            // series.
            hits->SetHitTarget(nullptr, 0, 0);
            throw;
        }
        hits->SetHitTarget(nullptr, 0, 0);
        return;
    }
    focus->StartObjGroup();
    try {
        d->DisplaySelf(focus, nullptr);
    } catch (...) {
        // Keeps start and end of the group paired when the displayer throws.
        focus->EndObjGroup();
        throw;
    }
    focus->EndObjGroup();
}

namespace {

// Marks what is drawn next as a piece of the current hit target: the part code of the kind
// with the index (made with the element when the target has none of the kind).
void MarkHitPart(CGFocus* focus, uint32_t part, uint32_t element, int32_t index) {
    if (!focus || !focus->HitTesting() || !focus->UnderlyingFocus()) return;
    TempRef<Sorvex::IFocusHitTest> hits;
    // A focus without the interface is passed over quietly here.
    if (!hits.AcquireFrom(focus->UnderlyingFocus(), Sorvex::kIID_IFocusHitTest)) return;
    TValue* current = hits->GetHitTarget();
    if (!current || !TToken::IsToken(current)) return;
    TToken target;
    // Works on a copy of the target, which still names the series; the hit test sees the new part
    // only through SetHitTarget below.
    static_cast<TValue&>(target) = *current;
    TGSel sel;
    // A part code of the same kind keeps its other fields and changes only its index, as when
    // going from value 3 to value 4. Another kind, such as a value when a label is drawn, is
    // replaced.
    if (!TGSel::From(target.PartCode(), &sel) || sel.part != part) sel = TGSel{part, element, 0, 0};
    sel.index = static_cast<int16_t>(index);
    TValue* code = sel.NewValue();
    target.SetPartCode(code);
    code->Release();
    hits->SetHitTarget(&target, kCgHitCounter, kCgHitKeepLooking);
}

} // namespace

void CGSeries::SetGFocusValueIndex(CGFocus* focus, int32_t index) {
    MarkHitPart(focus, kCgPartValue, 0, index);
}

void CGSeries::SetGFocusSeriesIndex(CGFocus* focus, int32_t index) {
    MarkHitPart(focus, kCgPartLabel, kCgSubPartLabelText, index);
}

void CGSeries::DrawSelHilite(TGShowHilitePB* pb) {
    if (!pb || !pb->chartFocus) return;
    // Any other block, the legend's included, draws no marks.
    if (pb->which != kCgHiliteAllSections && pb->which != kCgHiliteGraph) return;
    if (CGDisplayer* d = Displayer())
        d->DisplaySelectionHilite(pb->chartFocus, pb->hiliteKind, pb->part);
}

void CGSeries::InvalidateSelHilite(TGShowHilitePB* pb) {
    if (!pb || !pb->chartFocus) return;
    if (CGDisplayer* d = Displayer()) d->InvalidateSelectionHilite(pb->chartFocus, pb->part);
}

void CGSeries::HitHilite(Sorvex::IHiliteService* service, CGContainer* view, TValue* partCode,
                         CGFocus* focus) {
    if (!service || !focus) return;
    // Going through Displayer() may first exchange the displayer, so the hilite comes from the one
    // that fits the chart now.
    if (CGDisplayer* displayer = Displayer()) displayer->HitHilite(service, view, partCode, focus);
}
