/*
 * Supplies the small drawing helpers and the layout loop that the round chart kinds share. An arc
 * becomes one line whose points come from CGRoundDirection, handed to the focus in order.
 * CGRoundLayoutPasses repeats a cycle over the view cache: compute ticks, fit the chart, measure
 * it in the try state, then read from the layout word what collided or overflowed. The caller
 * supplies ticks, drawing and axes as callbacks, and the cycle ends when no axis or margin gave
 * way or the passes run out.
 */
#include "extensions/Chartwork/types/round_layout.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/lists/use_var_list.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "graphics/focus/focus_interfaces.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// An arc is drawn as a line with a point every this many degrees (and at its ends).
constexpr double kArcStepDegrees = 3.0;
// The most points of one arc: a stored range of many turns stays one turn.
constexpr double kArcMostDegrees = 360.0;
// A margin grows by one point a pass.
constexpr Fixed kMarginStep = 0x10000;

} // namespace

void CGRoundRegisterTypeMaker(uint32_t classTag, CObject* (*make)(uintptr_t, uintptr_t)) {
    const int32_t maker = RegisterMaker(classTag, make);
    gConstructorList->AddParameter(maker, kCgParamTypeOwner, kTypeObjectPtr, 2, 4, 0);
    gConstructorList->AddParameter(maker, kCgParamTypeContents, kCgTypeContentsRef, 0, 4, 0);
}

uint8_t CGRoundHiliteSize(uint16_t flags) {
    if (flags & 0x200) return 8;
    if (flags & 0x400) return 4;
    if (flags & 0x800) return 2;
    return 0;
}

void CGRoundGiveStyle(CGContents* contents, int16_t* style) {
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    // Only an index that is still valid in the list gives back its use; the caller's slot is
    // cleared in either case.
    if (styles && *style > 0 && styles->Elements() && styles->Elements()->ElementValid(*style))
        styles->UseFreeAt(*style, false);
    *style = 0;
}

void CGRoundFocusFlags(CGFocus* focus, uint16_t keep, uint16_t set) {
    if (!focus) return;
    // The clearing comes first, so a bit named in set ends up on even when keep leaves it out.
    focus->SetFlagBits(static_cast<uint16_t>(~keep), false);
    focus->SetFlagBits(set, true);
}

bool CGRoundHitFound(CGFocus* focus) {
    if (!focus || !focus->HitTesting() || !focus->UnderlyingFocus()) return false;
    TempRef<Sorvex::IFocusHitTest> hits;
    return hits.AcquireFrom(focus->UnderlyingFocus(), Sorvex::kIID_IFocusHitTest) && hits->HasHit();
}

TGVector CGRoundDirection(double degrees, double length) {
    TGVector v{0, length, 0};
    TGMatrix turn;
    turn.SetRotZ(degrees);
    v.Rotate(&turn);
    return v;
}

void CGRoundArc(CGFocus* focus, int16_t style, double radius, double from, double to) {
    if (!focus || !std::isfinite(radius) || !std::isfinite(from) || !std::isfinite(to) ||
        radius <= 0)
        return;
    if (to < from) std::swap(from, to);
    // After the swap the end is never below the start, so only the length needs a limit: 350 to
    // 1000 becomes 350 to 710.
    to = std::min(to, from + kArcMostDegrees);
    // A quarter arc gives 90 / 3 = 30 steps and 31 points. An arc of no length still gets one
    // step, which also keeps the division by steps below valid.
    const int steps = std::max(1, static_cast<int>(std::ceil((to - from) / kArcStepDegrees)));
    TempRef<CFixedList> line(focus->Start3DLine(nullptr));
    if (!line) return;
    for (int i = 0; i <= steps; ++i) {
        TGVector p = CGRoundDirection(from + (to - from) * i / steps, radius);
        focus->Add3DLinePoint(line.Get(), &p, 0);
    }
    focus->End3DLine(line.Get(), style);
}

void CGRoundLayoutPasses(CGType* type, CGFocus* focus, int passes, bool* keepExtras,
                         const std::function<bool(int)>& ticks,
                         const std::function<void()>& measure,
                         const std::function<std::vector<TGRoundLayoutAxis>()>& axes) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = type ? type->Contents() : nullptr;
    if (!cache || !contents) return;
    const bool byHand = contents->FreePlacement();
    const bool wasTrying = focus->InTryState();
    // Both bits must be up for the first pass to start; the loop ends as soon as either is found
    // cleared.
    cache->SetStateFlags(kCacheDrew | kCacheRecalculated, true);
    bool changed = false;
    try {
        for (int pass = 0; pass < passes; ++pass) {
            const uint16_t state = cache->StateFlags();
            if (!(state & kCacheDrew) || !(state & kCacheRecalculated)) break;
            if (ticks(pass)) changed = true;
            *keepExtras = pass > 0;
            // The caller's flag is up only during this call, and only from the second pass on.
            type->CalcDisplaySize(focus, changed);
            *keepExtras = false;
            changed = false;
            type->GetDisplaySize(focus, false);
            focus->SetTryState(true);
            // Zeroed before measuring, so the word read afterwards holds the collisions and
            // overflows of this pass alone.
            cache->layoutWord = 0;
            measure();
            focus->CalcTryState();
            const uint32_t word = cache->layoutWord;
            cache->layoutWord = 0;
            focus->SetTryState(wasTrying);
            uint32_t kept = 0;
            for (const TGRoundLayoutAxis& a : axes()) {
                if (!a.axis || !(word & a.collision)) continue;
                // An axis with a fixed step, or one that can lose no more ticks, cannot resolve
                // its collision. Clearing the bit stops the next pass from starting, even if
                // another axis or a margin gave way.
                if ((a.axis->Flags() & kScalerStepAuto) &&
                    a.axis->DecrementMaxNumOfTicks(a.key, a.giveWay)) {
                    changed = true;
                    kept |= a.collision;
                } else {
                    cache->SetStateFlags(kCacheRecalculated, false);
                }
            }
            if (!byHand && (word & kCacheOverflowSides)) {
                TGLayoutExtras& e = cache->extras;
                if (word & kCacheOverflowTop) e.extraTop += kMarginStep;
                if (word & kCacheOverflowBottom) e.extraBottom += kMarginStep;
                if (word & kCacheOverflowLeft) e.extraLeft += kMarginStep;
                if (word & kCacheOverflowRight) e.extraRight += kMarginStep;
                kept |= word & kCacheOverflowSides;
            }
            if (pass == passes - 1) cache->SetStateFlags(kCacheRecalculated, false);
            if (kept == 0) break;
        }
    } catch (...) {
        *keepExtras = false;
        // The focus and the caller's flag outlive this call, so both are put back before the
        // exception travels on.
        focus->SetTryState(wasTrying);
        throw;
    }
    type->GetDisplaySize(focus, false);
}
