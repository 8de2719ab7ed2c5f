/*
 * Lays out and draws a chart whose value axis is repeated as legs turned about a centre. One
 * CGScaler serves all the legs; LegKey puts the leg number into the cache key, so that each leg
 * has ticks of its own. ValidateCache counts the legs and gives them a common range, then
 * DisplaySelfStart runs the layout passes; DisplaySelf draws or hit-tests later, and only when the
 * cache is marked with kCacheDrew. While a leg is drawn, currentLeg and legEnd carry its number
 * and end point to GetScalerPosition.
 */
#include "extensions/Chartwork/types/spider_type.h"

#include "components/styles/draw_style_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/round_layout.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/xyz_type.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kFieldSpiderFore = 0x1996815;
constexpr uint32_t kDictSpiderFore = 0x16BBA9A;
// The key of the main y axis: the spider offers its axis as that one.
constexpr uint32_t kPropMainYAxis = 0x16B582A;
constexpr uint32_t kTypeAxisTag = 0x3E800;
constexpr uint32_t kSpiderAxisCleared = 0x9C000000;
constexpr uint32_t kSpiderAxisSet = 0x40400000;
constexpr uint32_t kSpiderCollision = 0x400;
// The axis lets the margins grow.
constexpr uint32_t kSpiderAxisGrows = 0x4;
constexpr int kSpiderPasses = 20;
constexpr int16_t kSpiderGiveWay = 3;
constexpr uint16_t kSpiderFocusKeep = 0xFD04;
// The displayer's drawing-order code (bits 13 to 15 of its flag word): below 3 the legs come
// first.
constexpr int kSpiderLegsBefore = 3;
constexpr uint32_t kLegKeyLow = 0xFFFF;
constexpr int kLegKeyShift = 16;

CObject* MakeStoredSpider(const RItem& item, TClassInstanceSize size) {
    return new CGSpider(item, size);
}
CObject* MakeSpider(uintptr_t owner, uintptr_t contents) {
    return new CGSpider(reinterpret_cast<CObject*>(owner), reinterpret_cast<CGContents*>(contents));
}

// A missing series or displayer counts as 0, which is below kSpiderLegsBefore, so the legs are
// drawn before it.
int SpiderOrderCode(CGSeries* series) {
    CGDisplayer* d = series ? series->CurrentDisplayer() : nullptr;
    return d ? d->GeometryKind() : 0;
}

} // namespace

TClass CGSpider::sClass(kCGSpiderTypeClassTag, kCGTypeClassTag, 3, &CGSpider::RegisterClass);

// foreColor is the only field registered for the class here; legCount, legEnd and currentLeg are
// worked out again during layout and drawing.
void CGSpider::RegisterClass() {
    CGRoundRegisterTypeMaker(kCGSpiderTypeClassTag, &MakeSpider);
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGSpider), &MakeStoredSpider);
    gClassList->AddField(c, kFieldSpiderFore, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CGSpider, foreColor));
}

CGSpider::CGSpider(CGContents* contents) : CGType(contents, kCGSpiderTypeClassTag) {}
CGSpider::CGSpider(const CObject* owner, CGContents* contents)
    : CGType(owner, contents, kCGSpiderTypeClassTag) {}
CGSpider::CGSpider(const RItem& item, TClassInstanceSize size)
    : CGType(item, size, kCGSpiderTypeClassTag) {}
CGSpider::~CGSpider() = default;

// Leg 3 of view 0x12 gets the key 0x30012. Leg 0 gives the plain view key, provided that key fits
// into 16 bits; higher bits are dropped.
uint32_t CGSpider::LegKey(uint32_t viewKey, int32_t leg) {
    return (viewKey & kLegKeyLow) | (static_cast<uint32_t>(leg) << kLegKeyShift);
}

void CGSpider::GetBorderVector(TGVector* out, int32_t leg, const double& radius) const {
    if (!out) return;
    // Legs count from 1, and leg 1 is not turned: it points along y. With five legs, leg 2 is
    // turned by 360 * 1 / 5 = 72 degrees. Without legs the turn is 0, which avoids a division by
    // zero.
    const double turn = legCount > 0 ? 360.0 * (leg - 1) / legCount : 0.0;
    TGVector v{origin.x, radius, origin.z};
    TGMatrix m;
    m.SetRotZ(turn);
    *out = v.Rotate(&m);
}

int32_t CGSpider::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) {
    if (tag != kPropMainYAxis) return CGType::GetProperty(tag, out, parameter, forUndo);
    if (out) out->Set(kTypeAxisTag, kPropMainYAxis);
    return 0;
}

void CGSpider::Init() {
    CGType::Init();
    CGContents* contents = Contents();
    CGRoundGiveStyle(contents, &foreColor);
    foreColor = contents ? contents->DefaultLine(8) : 0;
}

CObject* CGSpider::Clone(TClonePB* pb) {
    CObject* made = CGType::Clone(CGRoundMakeClone<CGSpider>(pb, Contents()));
    auto* copy = dynamic_cast<CGSpider*>(made);
    // The fields are copied only in the pass that makes the object, so other passes leave the
    // copy's values alone. legCount is not copied, as ValidateCache sets it before the layout.
    if (pb && copy && copy != this && pb->phase == kClonePassMake) {
        copy->foreColor = foreColor;
        copy->origin = origin;
        copy->legEnd = legEnd;
    }
    return made;
}

// Storing puts the colour and the axis into the dictionaries of the contents; otherwise they are
// fetched from there. An axis already filed under kCgAxisKeySpider is taken over, and a new one is
// made and filed only if there is none.
void CGSpider::RegisterCGTypeProperties(bool store) {
    CGType::RegisterCGTypeProperties(store);
    CGContents* contents = Contents();
    if (!contents) return;
    Property2ColorDict(kDictSpiderFore, &foreColor, store);
    CObjectDict* dict = contents->ScalerDict();
    if (store) {
        if (CGScaler* axis = ValueAxis()) dict->Set(kCgAxisKeySpider, axis, nullptr);
        return;
    }
    auto* axis = dynamic_cast<CGScaler*>(dict->LookupObj(kCgAxisKeySpider));
    if (axis) {
        axis->SetAxisKind(kCgAxisKindY);
        SetAxis(2, axis);
    } else {
        axis = new CGScaler(this, contents, kCgAxisKindY, kCgAxisKeySpider);
        axis->Init();
        dict->Set(kCgAxisKeySpider, axis, nullptr);
        SetAxis(2, axis);
        // Gives up the maker's own reference. It must come after the dictionary and the type have
        // been given the axis, which is still used below.
        axis->Release();
    }
    axis->SetFlags((axis->Flags() & ~kSpiderAxisCleared) | kSpiderAxisSet);
    axis->PrepareScalerForPositions(1, kSpiderCollision);
    axis->PreparePositions(0, 0, 1, 1, 0);
    // Set a second time so that these bits hold whatever the two preparing calls did to the flags.
    axis->SetFlags((axis->Flags() & ~kSpiderAxisCleared) | kSpiderAxisSet);
}

TRect CGSpider::GetDispRect(CGFocus*) {
    const Fixed r = IntToFixed(static_cast<int32_t>(kSpiderLegLength));
    return TRect(-r, -r, r, r);
}

// Both directions take the smaller scale, so the spider stays round and fits the narrower side: 2
// and 1.5 both become 1.5.
void CGSpider::KeepProportions(double* scaleX, double* scaleY) {
    if (!scaleX || !scaleY) return;
    const double m = std::min(*scaleX, *scaleY);
    *scaleX = m;
    *scaleY = m;
}

void CGSpider::GetScalerPosition(CGFocus*, CGScaler*, TGVector* start, TGVector* end, int16_t,
                                 TGVector* side1, TGVector* side2) {
    // Outside the drawing of a leg, currentLeg is 0 and the axis is answered with the place of leg
    // 1; otherwise legEnd already holds the end set by DisplayTicks.
    if (currentLeg == 0) GetBorderVector(&legEnd, 1, kSpiderLegLength);
    if (start) *start = origin;
    if (end) *end = legEnd;
    if (side1) *side1 = TGVector{};
    if (side2) *side2 = TGVector{};
}

void CGSpider::CalcScalerAutomatisms(CGFocus*) {
    CGContents* contents = Contents();
    CGScaler* axis = ValueAxis();
    if (!contents || !axis || axis->PositionCount() < 1 || !(contents->DisplayFlags() & kDisplay2D))
        return;
    TGScalerPos& pos = axis->Position(0);
    uint32_t& f = pos.flags;
    if (axis->Flags() & kScalerAutoLayout2D) {
        // The bit 0x400 set here is turned into 0x300 by the next step but one, so the order
        // matters: flags of 0x58 become 0x4000427 and then 0x4000327.
        f = (f & ~0x58u) | 0x4000427;
        pos.labelFormat |= 0x4;
    }
    if (f & 0x400) f = (f & ~0x400u) | 0x300;
    if (f & 0x4000) f = (f & ~0x4000u) | 0x3000;
    // Unlike 0x400 and 0x4000, the bit 0x80000 stays set, so the choice between the two bits
    // follows the direction anew at each call.
    if (f & 0x80000) f = (f & ~0x300000u) | (pos.direction[0] == 1 ? 0x100000u : 0x200000u);
}

void CGSpider::ValidateCache(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !contents) return;
    CGRoundFocusFlags(focus, 0xFD0C, 0x0C);
    CGSeriesList* list = contents->SeriesList();
    const int16_t n = list ? list->CountSeries(1) : 0;
    // The leg count must be known before the loop below and before GetBorderVector, which divides
    // the full turn by it.
    legCount = MaxNumOfSeriesValues(n, 1);
    CGScaler* axis = ValueAxis();
    if (n > 0 && axis) {
        axis->ClearTicksAndTextCache();
        double lo = 0, hi = 0;
        // Every leg shows the same range, taken from the values.
        const bool found = CheckMinMaxValue(&lo, &hi, n, axis->AxisKind(), axis, 1);
        // Starts at 0 because that key is the plain view key, the one made current after the loop
        // and again after each leg is drawn.
        for (int32_t k = 0; k <= legCount; ++k) {
            const uint32_t key = LegKey(cache->ViewKey(), k);
            if (found)
                axis->SetIdealLowerUpper(lo, hi, cache, key);
            else
                axis->ResetUpperLower(cache, key);
        }
        axis->ValidateForCache(cache->ViewKey());
    }
    DisplaySelfStart(focus);
}

// Hands three steps to the layout passes: calculating the ticks of the legs, displaying ticks,
// series and text, and listing each leg with its own key for the collision handling. The steps
// capture locals by reference, so they may run only during this call.
void CGSpider::DisplaySelfStart(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGScaler* axis = ValueAxis();
    if (!cache) return;
    CalcScalerAutomatisms(focus);
    const uint32_t viewKey = cache->ViewKey();
    CGContents* contents = Contents();
    const int16_t n =
        contents && contents->SeriesList() ? contents->SeriesList()->CountSeries(1) : 0;
    CGRoundLayoutPasses(
        this, focus, kSpiderPasses, &keepLayoutExtras,
        [&](int) {
            bool changed = false;
            // Does not stop at the first change, because each leg has ticks under its own key and
            // all of them must be recalculated.
            for (int32_t k = 1; axis && k <= legCount; ++k)
                if (axis->CalcTicks(cache, LegKey(viewKey, k))) changed = true;
            return changed;
        },
        [&] {
            DisplayTicks(focus);
            // n is above 0 only if the contents and the series list exist, so they need no test
            // here.
            for (int16_t j = 1; j <= n; ++j)
                if (CGSeries* s = contents->SeriesList()->QuickGetCGSeries(j, 1))
                    s->DisplaySelf(focus);
            DisplayText(focus);
        },
        [&] {
            std::vector<TGRoundLayoutAxis> legs;
            for (int32_t k = 1; axis && k <= legCount; ++k)
                legs.push_back({axis, kSpiderCollision, LegKey(viewKey, k), kSpiderGiveWay});
            return legs;
        });
    if (axis) axis->ValidateForCache(viewKey);
    currentLeg = 0;
}

// Draws one leg by pointing the shared axis at that leg's key. The leg number and end point are
// set before the axis draws, since GetScalerPosition answers from them.
void CGSpider::DisplayTicks(CGFocus* focus, int32_t leg) {
    CGScaler* axis = ValueAxis();
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!axis || !cache) return;
    GetBorderVector(&legEnd, leg, kSpiderLegLength);
    currentLeg = leg;
    const uint32_t key = LegKey(cache->ViewKey(), leg);
    try {
        axis->ValidateForCache(key);
        axis->DrawCompleteAxes(focus, key, nullptr, nullptr, 0);
    } catch (...) {
        // The state is put back on an exception as well: a leftover leg number would keep
        // GetScalerPosition on this leg's end, and the axis would stay on the leg's key instead of
        // the view's.
        currentLeg = 0;
        axis->ValidateForCache(cache->ViewKey());
        throw;
    }
    currentLeg = 0;
    axis->ValidateForCache(cache->ViewKey());
}

void CGSpider::DisplayTicks(CGFocus* focus) {
    for (int32_t k = 1; k <= legCount; ++k)
        DisplayTicks(focus, k);
}

void CGSpider::DisplayBack(CGFocus* focus) {
    if (focus) focus->SetLineColor(foreColor);
}

// False only for a 3D display without kTypeSort3D; the legs are then drawn before all series
// instead of being placed among them.
bool CGSpider::OrdersLegs() const {
    CGContents* contents = Contents();
    return (Options() & kTypeSort3D) || !contents || !(contents->DisplayFlags() & kDisplay3D);
}

void CGSpider::DisplaySelf(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    // Nothing is drawn or hit before a layout has marked the cache.
    if (!cache || !contents || !(cache->StateFlags() & kCacheDrew)) return;
    GetDisplaySize(focus, false);
    CGRoundFocusFlags(focus, kSpiderFocusKeep, kCGFocusScale);
    CGSeriesList* list = contents->SeriesList();
    const int16_t n = list ? list->CountSeries(1) : 0;
    const bool ordered = OrdersLegs();
    auto series = [&](int16_t i) {
        if (CGSeries* s = list->QuickGetCGSeries(i, 1)) s->DisplaySelf(focus);
    };
    auto legs = [&] {
        DisplayBack(focus);
        DisplayTicks(focus);
    };
    // The end part and the text are drawn last and so lie on top; they are tested first, even when
    // there are no series.
    if (focus->HitTesting()) {
        DisplaySelfEnd(focus);
        DisplayText(focus);
        if (CGRoundHitFound(focus) || n == 0) return;
        bool legsDone = false;
        // Later series cover earlier ones, so the test runs from the last to the first and stops
        // at the first hit.
        for (int16_t i = n; i >= 1; --i) {
            series(i);
            if (CGRoundHitFound(focus)) return;
            if (ordered && !legsDone &&
                SpiderOrderCode(list->QuickGetCGSeries(i, 1)) >= kSpiderLegsBefore) {
                legs();
                legsDone = true;
                if (CGRoundHitFound(focus)) return;
            }
        }
        // Without ordering the legs are drawn first and lie at the bottom, so they are tested
        // last.
        if (!legsDone) legs();
        return;
    }
    // With no series the list itself may be null, so the loops below must not be reached.
    if (n == 0) return;
    bool legsDone = false;
    if (!ordered) {
        legs();
        legsDone = true;
    }
    for (int16_t i = 1; i <= n; ++i) {
        // The legs are drawn once, before the first series with a code below 3. With codes 4, 1
        // and 5 the order is series 1, legs, series 2, series 3; if no code is below 3, the legs
        // follow all the series.
        if (!legsDone && SpiderOrderCode(list->QuickGetCGSeries(i, 1)) < kSpiderLegsBefore) {
            legs();
            legsDone = true;
        }
        series(i);
    }
    if (!legsDone) legs();
    DisplayText(focus);
    DisplaySelfEnd(focus);
}
