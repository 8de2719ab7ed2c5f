#include "extensions/Chartwork/types/xy_type.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "graphics/focus/focus_interfaces.h"

#include <algorithm>
#include <vector>

namespace {

// The axis flag words an XY chart gives its axes: value axes with number labels; in full 3D
// the Z axis names the series, its labels between the ticks.
constexpr uint32_t kXYAxisKeep = 0x23BFFFFF;
constexpr uint32_t kXYAxisX = 0x40000000;
constexpr uint32_t kXYAxisY = 0x40400000;
constexpr uint32_t kXYAxisZKeep = 0x27FFFFFF;
constexpr uint32_t kXYAxisZ = 0x98000000;
constexpr uint16_t kXYGroupMain = 1;
constexpr uint16_t kXYGroupOverlay = 2;
// The arrangement class of a displayer (its geometry kind): the front series (1, 2), the
// column series (3) and the back series (4 and up).
constexpr int kXYClassColumns = 3;
constexpr int kXYClassBack = 4;
// A displayer drawn without the plot-area clipping.
constexpr uint32_t kXYUnclipped = 0x1000;
// The plot-area clipping of the front series.
constexpr uint32_t kXYPlotClipping = 0x58000;

CObject* MakeStoredXY(const RItem& item, TClassInstanceSize size) {
    return new CGXY(item, size);
}

bool HitRecorded(CGFocus* focus) {
    TempRef<Sorvex::IFocusHitTest> hits;
    return hits.AcquireFrom(focus->UnderlyingFocus(), Sorvex::kIID_IFocusHitTest) && hits->HasHit();
}

double XYScale(CGScaler* axis, double value, uint32_t key) {
    return axis && axis->Scaling() ? axis->Scaling()->Scale(value, key) : value;
}

int ArrangementOf(CGSeries* series) {
    CGDisplayer* d = series ? series->CurrentDisplayer() : nullptr;
    return d ? d->GeometryKind() : 0;
}

} // namespace

TClass CGXY::sClass(kCGXYTypeClassTag, kCGXYZTypeClassTag, 0, &CGXY::RegisterClass);

void CGXY::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGXY), &MakeStoredXY);
}

CGXY::CGXY(CGContents* contents) : CGXYZ(nullptr, contents, kCGXYTypeClassTag) {}
CGXY::CGXY(const CObject* owner, CGContents* contents)
    : CGXYZ(owner, contents, kCGXYTypeClassTag) {}
CGXY::CGXY(const RItem& item, TClassInstanceSize size) : CGXYZ(item, size, kCGXYTypeClassTag) {}
CGXY::CGXY(const CObject* owner, CGContents* contents, uint32_t kindTag)
    : CGXYZ(owner, contents, kindTag) {}
CGXY::CGXY(const RItem& item, TClassInstanceSize size, uint32_t kindTag)
    : CGXYZ(item, size, kindTag) {}

void CGXY::Init() {
    CGXYZ::Init();
    SetOptions(Options() & ~kTypeOnBoundaries);
}

int32_t CGXY::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) {
    if (tag != kPropCgXYOnBoundaries) return CGXYZ::GetProperty(tag, out, parameter, forUndo);
    if (out) out->Set(kTypeBoolean, (Options() & kTypeOnBoundaries) ? 1u : 0u);
    return 0;
}

int32_t CGXY::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropCgXYOnBoundaries) return CGXYZ::SetProperty(tag, value, parameter);
    CGContents* contents = Contents();
    if (contents) contents->WantChange();
    uint16_t options = Options();
    int32_t result = ReadPropValueMask(value, &options, kTypeOnBoundaries);
    SetOptions(options);
    if (result == kCgChanged) {
        if (contents) contents->SetSeriesAllDirty();
        result = kCgChangedRecalc;
    }
    IChanged(&result, parameter);
    return result;
}

CObject* CGXY::Clone(TClonePB* pb) {
    if (pb && pb->phase == kClonePassMake && !pb->result) {
        auto* target = dynamic_cast<CGContents*>(pb->destination);
        pb->result = new CGXY(target ? target : Contents());
    }
    return CGXYZ::Clone(pb);
}

void CGXY::RegisterCGTypeProperties(bool store) {
    CGXYZ::RegisterCGTypeProperties(store);
    CGContents* contents = Contents();
    if (store || !contents) return;
    const bool full3D = contents->DisplayFlags() & kDisplay3D;
    auto set = [](CGScaler* axis, uint32_t keep, uint32_t bits) {
        if (axis) axis->SetFlags((axis->Flags() & keep) | bits);
    };
    for (const bool overlay : {false, true}) {
        if (overlay && !OverlayShown()) break;
        auto axis = [&](int i) { return overlay ? OverlayAxis(i) : MainAxis(i); };
        // A kind with X axes of its own (the categories) sets their flags itself.
        if (XAxisKind() == kCgAxisKindX) set(axis(0), kXYAxisKeep, kXYAxisX);
        set(axis(1), kXYAxisKeep, kXYAxisY);
        if (full3D) set(axis(2), kXYAxisZKeep, kXYAxisZ);
    }
}

void CGXY::ValidateCache(CGFocus* focus) {
    CGContents* contents = Contents();
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    if (!cache || !list) return;
    auto ranges = [&](uint16_t group) {
        const int16_t n = list->CountSeries(group);
        CGScaler* axes[3] = {Axis(1), Axis(2), Axis(3)};
        for (CGScaler* axis : axes)
            if (axis) axis->SetStack(group, false);
        const uint32_t kinds[2] = {kCgAxisKindX, kCgAxisKindY};
        for (int i = 0; i < 2; ++i)
            TakeDataRange(axes[i], kinds[i], n, group, cache);
        if (CGScaler* z = axes[2]) {
            // The series axis: one tick a series.
            z->SetFlags((z->Flags() & kXYAxisZKeep) | kXYAxisZ);
            z->SetMaxNumOfTicks(cache->ViewKey(), static_cast<int16_t>(n + 1));
            z->SetIdealLowerUpper(0, n, cache, 0);
        }
    };
    if (PrepareForOverlayUnderlay(true, focus) && list->CountSeries(kXYGroupMain) > 0)
        ranges(kXYGroupMain);
    if (PrepareForOverlayUnderlay(false, focus)) ranges(kXYGroupOverlay);
    PrepareForOverlayUnderlay(true, focus);
    DisplaySelfStart(focus);
}

void CGXY::DisplaySelf(CGFocus* focus) {
    CGContents* contents = Contents();
    if (!focus || !contents) return;
    // The series' extras and then the axes lie in front of the series: a hit test meets them
    // first.
    if (focus->HitTesting()) {
        DisplayText(focus);
        if (!HitRecorded(focus)) DisplaySelfEnd(focus);
        if (!HitRecorded(focus)) DisplaySelfPartMiddle(focus);
        if (!HitRecorded(focus)) DisplaySelfPartBack(focus);
        return;
    }
    DisplaySelfPartBack(focus);
    DisplaySelfPartMiddle(focus);
    DisplaySelfEnd(focus);
    // The series' extras (their data-point symbols, drop lines and labels) over all series.
    DisplayText(focus);
}

void CGXY::RecalcFC(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !contents) return;
    TGQuader& box = cache->box;
    box.Reset(true);
    box.CalcTGVectors();
    const int16_t n = contents->SeriesList() ? contents->SeriesList()->CountSeries(3) : 0;
    const double row = n > 0 ? (box.Z1() - box.Z0()) / n : 0;
    cache->unitStep.y = row;
    cache->unitStep.z = row;
    if (contents->DisplayFlags() & kDisplay2DDepth) {
        box.SetOffset(GetXMove(), GetYMove());
        box.CalcTGVectors();
    }
}

void CGXY::GetStartAndIteratorForMiddle(CGFocus* focus, TGVector* start, TGVector* step,
                                        TGVector* stepZ, uint16_t) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !contents || !start || !step) return;
    const uint32_t k = cache->ViewKey();
    const TGQuader& box = cache->box;
    CGScaler* x = Axis(1);
    CGScaler* y = Axis(2);
    const double lowX = x ? XYScale(x, x->GetLower(k), k) : 0;
    const double lowY = y ? XYScale(y, y->GetLower(k), k) : 0;
    const bool reversed = Options() & kTypeReversedSeries;
    if (reversed)
        *start = TGVector{box.X0() - lowX, box.Y0() - lowY, box.Z1()};
    else
        *start =
            TGVector{box.OffsetX() + box.X0() - lowX, box.OffsetY() + box.Y0() - lowY, box.Z0()};
    *step = TGVector{};
    if (!stepZ) return;
    const uint16_t mode = contents->DisplayFlags();
    if (mode & kDisplay2D) {
        *stepZ = TGVector{};
    } else if (mode & kDisplay2DDepth) {
        GetXYMove(stepZ);
    } else {
        *stepZ = TGVector{0, 0, reversed ? -cache->unitStep.z : cache->unitStep.z};
    }
    start->x += stepZ->x * 0.5;
    start->y += stepZ->y * 0.5;
    start->z += stepZ->z * 0.5;
}

int16_t CGXY::CountValidSeries(uint16_t set) {
    CGContents* contents = Contents();
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    CGScaler* x = Axis(1);
    CGScaler* y = Axis(2);
    if (!list || !x || !y) return CGXYZ::CountValidSeries(set);
    return list->CountValidSeries(set, x->IsCategoryAxis() ? 0 : x->AxisKind(), y->AxisKind(), 0);
}

bool CGXY::DataPointInChart(CGFocus* focus, CGSeries* series, int32_t index) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache || !series) return false;
    const bool overlay = series->IsOverlay();
    CGScaler* x = overlay ? OverlayAxis(0) : MainAxis(0);
    CGScaler* y = overlay ? OverlayAxis(1) : MainAxis(1);
    // A series without x values of its own (none, or an empty list) has its values at 1, 2, 3
    // and so on.
    CGValueList* xs = series->KindList(kListTagSeriesX);
    CGValueList* ys = series->KindList(kListTagSeriesY);
    if (!x || !y || !ys) return false;
    const uint32_t k = cache->ViewKey();
    auto within = [k](CGScaler* axis, CGValueList* list, int32_t i) {
        double v = i;
        if (list && list->Count() > 0 && list->GetNumAt(i, &v, axis) != 1) return false;
        const double a = axis->GetLower(k), b = axis->GetUpper(k);
        return v >= std::min(a, b) && v <= std::max(a, b);
    };
    return within(x, xs, index) && within(y, ys, index);
}

void CGXY::DisplaySelfPartMiddleTool(CGFocus* focus, uint16_t group) {
    CGContents* contents = Contents();
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    if (!cache || !list) return;
    const bool onePass = (group & kXYDrawOnePass) != 0;
    const uint16_t groups = group & (kXYDrawMain | kXYDrawOverlay);
    const int16_t n = list->CountSeries(groups);
    if (n < 1) return;
    // The start vectors of each group: in one pass the overlay group's and then the main
    // group's, each with its own axes selected; else the given group's only.
    struct TVectors {
        TGVector start, step, stepZ;
    } main, overlay;
    bool overlayOwn = false;
    if (onePass && (groups & kXYDrawOverlay) && PrepareForOverlayUnderlay(false, focus)) {
        GetStartAndIteratorForMiddle(focus, &overlay.start, &overlay.step, &overlay.stepZ, groups);
        overlayOwn = true;
    }
    if (onePass) PrepareForOverlayUnderlay(true, focus);
    GetStartAndIteratorForMiddle(focus, &main.start, &main.step, &main.stepZ, groups);
    if (!overlayOwn) overlay = main;
    // In one pass each series is drawn on its own group's axes.
    bool overlaySelected = false;
    auto vectorsOf = [&](CGSeries* series) -> const TVectors& {
        const bool isOverlay = overlayOwn && series->IsOverlay();
        if (onePass && isOverlay != overlaySelected) {
            PrepareForOverlayUnderlay(!isOverlay, nullptr);
            overlaySelected = isOverlay;
        }
        return isOverlay ? overlay : main;
    };
    const uint32_t k = cache->ViewKey();
    const bool hits = focus->HitTesting();
    // Series i drawn `rows` depth steps from its group's start (in one layer the depth step's
    // z is left out).
    auto draw = [&](int16_t i, double rows, bool depth) {
        CGSeries* series = list->QuickGetCGSeries(i, groups);
        if (!series) return false;
        const TVectors& v = vectorsOf(series);
        TGVector at = v.start;
        at.x += v.stepZ.x * rows;
        at.y += v.stepZ.y * rows;
        if (depth) at.z += v.stepZ.z * rows;
        series->SetDrawVectors(k, at, v.step, v.stepZ);
        series->DisplaySelf(focus);
        return hits && focus->UnderlyingFocus() && HitRecorded(focus);
    };
    auto finish = [&] {
        if (overlaySelected) PrepareForOverlayUnderlay(true, nullptr);
    };
    if (contents->DisplayFlags() & kDisplay3D) {
        // One row a series: from the farthest row to the nearest (a hit test the other way).
        CGView3DParam* view = focus->ViewParam();
        const TGVector eye = view ? view->Viewpoint() : TGVector{0, 0, 500};
        const TGMatrix* m = view ? &view->Rotation() : nullptr;
        auto row = [&](int16_t i) {
            TGVector at = main.start;
            at.x += main.stepZ.x * (i - 1);
            at.y += main.stepZ.y * (i - 1);
            at.z += main.stepZ.z * (i - 1);
            return at;
        };
        const bool firstBehind = n > 1 && eye.Distance(row(1), row(2), m);
        for (int16_t j = 1; j <= n; ++j) {
            const bool ascending = firstBehind != hits;
            const int16_t i = ascending ? j : static_cast<int16_t>(n - j + 1);
            if (draw(i, i - 1, true)) return finish();
        }
        return finish();
    }
    // One layer: the back series, then the columns, then the front series, each range in list
    // order (a hit test the other way round: the front first, and in each range the series
    // drawn last, which lies on top, first). The back series lie half a depth step behind,
    // the front ones half a step before.
    std::vector<int16_t> back, columns, front;
    for (int16_t i = 1; i <= n; ++i) {
        const int c = ArrangementOf(list->QuickGetCGSeries(i, groups));
        (c >= kXYClassBack ? back : c == kXYClassColumns ? columns : front).push_back(i);
    }
    std::vector<std::pair<const std::vector<int16_t>*, double>> passes = {
        {&back, 0.5}, {&columns, 0.0}, {&front, -0.5}};
    if (hits) {
        std::reverse(passes.begin(), passes.end());
        for (std::vector<int16_t>* range : {&back, &columns, &front})
            std::reverse(range->begin(), range->end());
    }
    for (const auto& [series, rows] : passes) {
        const bool frontPass = series == &front;
        for (int16_t i : *series) {
            CGSeries* s = list->QuickGetCGSeries(i, groups);
            CGDisplayer* d = s ? s->CurrentDisplayer() : nullptr;
            // The front series are clipped to the plot area unless their displayer says not.
            const bool clipped = frontPass && !(d && (d->Features() & kXYUnclipped));
            if (clipped) focus->SetClippingRegion(kXYPlotClipping);
            const bool hit = draw(i, rows, false);
            if (clipped) focus->UnSetClippingRegion();
            if (hit) return finish();
        }
    }
    finish();
}
