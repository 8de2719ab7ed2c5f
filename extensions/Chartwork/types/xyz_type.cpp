#include "extensions/Chartwork/types/xyz_type.h"

#include "components/styles/draw_style_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"

#include <algorithm>
#include <cmath>
#include <limits>

TClass CGXYZ::sClass(kCGXYZTypeClassTag, kCGTypeClassTag, 0, &CGXYZ::RegisterClass);

namespace {

constexpr uint32_t kTypeScalerRefXyz = kCGScalerClassTag | 0x10;
// The series groups: the main one, the overlay one (a count of both is kind 3).
constexpr uint16_t kXyzGroupMain = 1;
constexpr uint16_t kXyzGroupOverlay = 2;
// The line style the walls frame with: thin.
constexpr uint8_t kWallLineFlags = 8;
// Draw3DBox's arguments for a wall: fill, shade, the four edges, frame, cull; a lone face.
constexpr uint32_t kWallDrawFlags = 0xBF;
constexpr uint16_t kWallBoxFlags = 16;
// The overlay keys and the scaling class of a new overlay axis.
constexpr uint32_t kOverlayScalingClass = 0x16AB042;

// The corners of each wall (bits of the box corners), by wall number.
constexpr uint8_t kWallCorners[kCgWallCount][4] = {
    {64, 16, 32, 128}, // back
    {4, 64, 128, 8},   // bottom
    {4, 1, 16, 64},    // left
    {128, 32, 2, 8},   // right
    {2, 32, 16, 1},    // top
    {8, 2, 1, 4},      // front
};
constexpr uint8_t kWallSide[kCgWallCount] = {kCgSideBack,  kCgSideBottom, kCgSideLeft,
                                             kCgSideRight, kCgSideTop,    kCgSideFront};

CObject* MakeStoredXyz(const RItem& item, TClassInstanceSize size) {
    return new CGXYZ(item, size);
}

double ScaleOnAxis(CGScaler* axis, double value, uint32_t key) {
    return axis && axis->Scaling() ? axis->Scaling()->Scale(value, key) : value;
}

bool ValidStyle(CDrawStyleList* styles, int16_t style) {
    return styles && style > 0 && styles->Elements() && styles->Elements()->ElementValid(style);
}

} // namespace

void CGXYZ::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGXYZ), &MakeStoredXyz);
    const TClassField fields[] = {
        {kCgFieldXyzOverlayX, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, overlayAxes[0])},
        {kCgFieldXyzOverlayY, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, overlayAxes[1])},
        {kCgFieldXyzOverlayZ, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, overlayAxes[2])},
        {kCgFieldXyzMainX, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, mainAxes[0])},
        {kCgFieldXyzMainY, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, mainAxes[1])},
        {kCgFieldXyzMainZ, kTypeScalerRefXyz, VL_FIELD_OFFSET(CGXYZ, mainAxes[2])},
        {kCgFieldXyzWallLines, kTypeIndex16, VL_FIELD_OFFSET(CGXYZ, wallLines), kCgWallCount},
        {kCgFieldXyzWallFills, kTypeIndex16, VL_FIELD_OFFSET(CGXYZ, wallFills), kCgWallCount},
        {kCgFieldXyzWallOption, kTypeUInt8, VL_FIELD_OFFSET(CGXYZ, wallOption)},
    };
    gClassList->AddFields(c, fields);
}

CGXYZ::CGXYZ(CGContents* contents) : CGType(contents, kCGXYZTypeClassTag) {}

CGXYZ::CGXYZ(const CObject* owner, CGContents* contents)
    : CGType(owner, contents, kCGXYZTypeClassTag) {}

CGXYZ::CGXYZ(const RItem& item, TClassInstanceSize size) : CGType(item, size, kCGXYZTypeClassTag) {}

CGXYZ::CGXYZ(const CObject* owner, CGContents* contents, uint32_t kindTag)
    : CGType(owner ? owner : contents, contents, kindTag) {}

CGXYZ::CGXYZ(const RItem& item, TClassInstanceSize size, uint32_t kindTag)
    : CGType(item, size, kindTag) {}

CGXYZ::~CGXYZ() {
    for (CGScaler*& a : mainAxes)
        if (a) a->Release(), a = nullptr;
    for (CGScaler*& a : overlayAxes)
        if (a) a->Release(), a = nullptr;
}

bool CGXYZ::OverlayShown() const {
    CGContents* contents = Contents();
    return (Options() & kTypeOverlayPossible) && contents &&
           !(contents->DisplayFlags() & kDisplay3D) && TestDisplayFlags();
}

// ---- settings ----

void CGXYZ::Init() {
    CGType::Init();
    SetOptions(static_cast<uint16_t>(Options() | kTypeOverlayPossible));
    wallOption = kCgWallOption3;
    CGContents* contents = Contents();
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    if (!contents || !styles) return;
    const bool again = wallFills[0] != 0;
    if (again) ReleaseWallStyles();
    const bool flat = !again && (contents->DisplayFlags() & kDisplay2D);
    const int walls = flat ? 1 : kCgWallCount;
    for (int w = 0; w < walls; ++w) {
        wallFills[w] = contents->DefaultFill();
        wallLines[w] = contents->DefaultLine(kWallLineFlags);
    }
}

void CGXYZ::ReleaseWallStyles() {
    CGContents* contents = Contents();
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    for (int w = 0; w < kCgWallCount; ++w) {
        for (int16_t* s : {&wallFills[w], &wallLines[w]}) {
            if (ValidStyle(styles, *s)) styles->UseFreeAt(*s, false);
            *s = 0;
        }
    }
}

void CGXYZ::TakeAxis(CGScaler** slot, uint32_t key, uint32_t kind, bool second) {
    if (*slot) return;
    CGContents* contents = Contents();
    if (!contents) return;
    CObjectDict* dict = contents->ScalerDict();
    auto* axis = dynamic_cast<CGScaler*>(dict->LookupObj(key));
    if (axis) {
        axis->AddRef();
    } else {
        axis = new CGScaler(this, contents, kind, key);
        if (second)
            axis->ScalerInit(kOverlayScalingClass, true);
        else
            axis->Init();
        dict->Set(key, axis, nullptr);
    }
    *slot = axis;
}

void CGXYZ::RegisterCGTypeProperties(bool store) {
    CGType::RegisterCGTypeProperties(store);
    CGContents* contents = Contents();
    if (!contents) return;
    const uint32_t keys[3] = {kCgAxisTagX, kCgAxisTagY, kCgAxisTagZ};
    const uint32_t kinds[3] = {kCgAxisKindX, kCgAxisKindY, kCgAxisKindZ};
    if (store) {
        for (int i = 0; i < 3; ++i)
            if (mainAxes[i]) contents->ScalerDict()->Set(keys[i], mainAxes[i], nullptr);
        return;
    }
    for (int i = 0; i < 3; ++i)
        TakeAxis(&mainAxes[i], keys[i], kinds[i], false);
    for (int i = 0; i < 3; ++i)
        SetAxis(i + 1, mainAxes[i]);
}

bool CGXYZ::PrepareForOverlayUnderlay(bool main, CGFocus* focus) {
    if (!main) {
        if (!OverlayShown()) return false;
        const uint32_t keys[3] = {kCgAxisTagX2, kCgAxisTagY2, kCgAxisTagZ2};
        const uint32_t kinds[3] = {kCgAxisKindX, kCgAxisKindY, kCgAxisKindZ};
        for (int i = 0; i < 2; ++i)
            TakeAxis(&overlayAxes[i], keys[i], kinds[i], true);
        for (int i = 0; i < 3; ++i)
            SetAxis(i + 1, overlayAxes[i]);
    } else {
        if (!mainAxes[0] || !mainAxes[1]) RegisterCGTypeProperties(false);
        for (int i = 0; i < 3; ++i)
            SetAxis(i + 1, mainAxes[i]);
    }
    if (focus) RecalcFC(focus);
    return true;
}

// ---- the layout ----

void CGXYZ::RecalcFC(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache) return;
    const uint32_t k = cache->ViewKey();
    TGQuader& box = cache->box;
    box.Reset(true);
    box.CalcTGVectors();
    CGScaler* x = Axis(1);
    CGScaler* z = Axis(3);
    auto upper = [k](CGScaler* a) { return a ? a->GetUpper(k) : 0.0; };
    auto steps = [](CGScaler* a) { return a && (a->Flags() & kScalerStepsBox); };
    if (steps(z) && (upper(z) <= upper(x) || !steps(x)) && upper(x) != 0) {
        const double s = (box.X1() - box.X0() - box.OffsetX()) / upper(x);
        cache->unitStep.y = cache->unitStep.z = s;
    }
    if (steps(x) && (upper(x) < upper(z) || !steps(z)) && upper(z) != 0) {
        const double s = (box.Z1() - box.Z0()) / upper(z);
        cache->unitStep.y = cache->unitStep.z = s;
    }
}

void CGXYZ::ValidateCache(CGFocus* focus) {
    CGContents* contents = Contents();
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!contents || !cache) return;
    PrepareForOverlayUnderlay(true, nullptr);
    for (CGScaler* axis : mainAxes)
        if (axis) axis->SetStack(kXyzGroupMain, false);
    const uint32_t kinds[3] = {kCgAxisKindX, kCgAxisKindY, kCgAxisKindZ};
    auto ranges = [&](CGScaler* const* axes, uint16_t group) {
        const auto n = static_cast<int16_t>(contents->SeriesList()->CountSeries(group));
        for (int i = 0; i < 3; ++i)
            TakeDataRange(axes[i], kinds[i], n, group, cache);
    };
    if (PrepareForOverlayUnderlay(true, focus)) ranges(mainAxes, kXyzGroupMain);
    if (PrepareForOverlayUnderlay(false, focus)) ranges(overlayAxes, kXyzGroupOverlay);
    DisplaySelfStart(focus);
}

void CGXYZ::TakeDataRange(CGScaler* axis, uint32_t kind, int16_t count, uint16_t group,
                          TGViewCache* cache) {
    if (!axis) return;
    double lo = 0, hi = 0;
    if (CheckMinMaxValue(&lo, &hi, count, kind, axis, group))
        axis->SetIdealLowerUpper(lo, hi, cache, 0);
    else
        axis->ResetUpperLower(cache, 0);
}

void CGXYZ::DisplaySelfStart(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache) return;
    PrepareForOverlayUnderlay(true, nullptr);
    cache->halfStep = TGVector{0, cache->unitStep.y * 0.5, 0};
    cache->SetStateFlags(kCacheLayoutRequestA | kCacheLayoutRequestB, true);
    for (CGScaler* axis : mainAxes)
        if (axis) axis->CalcTicks(cache, 0);
    if (OverlayShown())
        for (CGScaler* axis : overlayAxes)
            if (axis) axis->CalcTicks(cache, 0);
    // The axes' texts take no room yet, so one pass lays the box out: the walls the rotation
    // shows, and the fit of the box into the view.
    PrepareForOverlayUnderlay(true, focus);
    CalcWhatSidesToDisplay(focus);
    layoutFocus = focus;
    try {
        CalcDisplaySize(focus, false);
    } catch (...) {
        layoutFocus = nullptr;
        throw;
    }
    layoutFocus = nullptr;
}

TRect CGXYZ::GetDispRect(CGFocus* focus) {
    CGFocus* f = focus ? focus : layoutFocus;
    TGViewCache* cache = f ? f->ViewCache() : nullptr;
    if (!cache) return CGType::GetDispRect(focus);
    if (focus) PrepareForOverlayUnderlay(true, focus);
    TGQuader& box = cache->box;
    box.CalcTGVectors();
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (uint8_t corner = 1; corner != 0; corner = static_cast<uint8_t>(corner << 1)) {
        TGVector v = box.Get(corner);
        f->TransformDot(&v);
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    auto fixed = [](double v) { return static_cast<Fixed>(std::trunc(v * 65536.0 + 0.5)); };
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return CGType::GetDispRect(focus);
    return TRect(fixed(x0), -fixed(y1), fixed(x1), -fixed(y0));
}

void CGXYZ::CalcWhatSidesToDisplay(CGFocus* focus) {
    CGContents* contents = Contents();
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!contents || !cache) return;
    const uint16_t mode = contents->DisplayFlags();
    if (mode & kDisplay2D) {
        shownWalls = kCgSideBack;
        return;
    }
    if (mode & kDisplay2DDepth) {
        shownWalls = kCgSideBack | kCgSideLeft | kCgSideBottom;
        return;
    }
    TGQuader& box = cache->box;
    box.CalcTGVectors();
    auto shows = [&](uint8_t a, uint8_t b, uint8_t c) {
        return focus->CanDisp(box.Get(a), box.Get(b), box.Get(c));
    };
    shownWalls = 0;
    if (shows(4, 64, 128)) shownWalls |= kCgSideBottom;
    if (shows(8, 2, 1)) shownWalls |= kCgSideFront;
    if (shows(64, 16, 32)) shownWalls |= kCgSideBack;
    if (shows(4, 1, 16)) shownWalls |= kCgSideLeft;
    if (shows(128, 32, 2)) shownWalls |= kCgSideRight;
    if (shows(16, 1, 2)) shownWalls |= kCgSideTop;
    const uint8_t option = WallOption();
    if (option == kCgWallOption3 || option == kCgWallOptionTopless) shownWalls &= ~kCgSideTop;
    if (option != kCgWallOption3) return;
    const uint8_t sides = kCgSideFront | kCgSideBack | kCgSideLeft | kCgSideRight;
    int count = 0;
    for (uint8_t bit : kWallSide)
        count += (shownWalls & bit) != 0;
    const uint8_t missing = static_cast<uint8_t>(sides & ~shownWalls);
    if (count <= 3 || (missing & (missing - 1)) != 0 || missing == 0) return;
    if (missing & (kCgSideFront | kCgSideBack)) {
        TGVector a = box.Get(4), b = box.Get(1), c = box.Get(16);
        a.x = b.x = c.x = 0;
        shownWalls &= focus->CanDisp(&a, &b, &c) ? ~kCgSideRight : ~kCgSideLeft;
    } else {
        TGVector a = box.Get(8), b = box.Get(2), c = box.Get(1);
        a.z = b.z = c.z = 0;
        shownWalls &= focus->CanDisp(&a, &b, &c) ? ~kCgSideBack : ~kCgSideFront;
    }
}

// ---- drawing ----

void CGXYZ::DisplaySelf(CGFocus* focus) {
    if (!focus) return;
    if (focus->HitTesting()) {
        // Front to back: what lies nearest is hit first.
        DisplaySelfEnd(focus);
        DisplaySelfPartMiddle(focus);
        DisplaySelfPartBack(focus);
        return;
    }
    DisplaySelfPartBack(focus);
    DisplaySelfPartMiddle(focus);
    DisplaySelfEnd(focus);
}

void CGXYZ::DisplaySelfPartBack(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !contents || !(cache->StateFlags() & kCacheLayoutRequestA)) return;
    PrepareForOverlayUnderlay(true, nullptr);
    const bool flat = (contents->DisplayFlags() & kDisplay2D) != 0;
    for (uint16_t what : {kCgWallDrawFill, kCgWallDrawGrid}) {
        if (shownWalls & kCgSideBack) DisplayBack(focus, what);
        if (flat) continue;
        if (shownWalls & kCgSideFront) DisplayFront(focus, what);
        if (shownWalls & kCgSideRight) DisplayRSide(focus, what);
        if (shownWalls & kCgSideLeft) DisplayLSide(focus, what);
        if (shownWalls & kCgSideBottom) DisplayBottom(focus, what);
        if (shownWalls & kCgSideTop) DisplayTop(focus, what);
    }
}

void CGXYZ::DisplaySelfEnd(CGFocus*) {
    // The axes and their ticks are drawn here once the axes draw themselves.
}

void CGXYZ::DisplaySelfPartMiddle(CGFocus* focus) {
    if (PrepareForOverlayUnderlay(true, focus)) DisplaySelfPartMiddleTool(focus, kXyzGroupMain);
    if (PrepareForOverlayUnderlay(false, focus)) DisplaySelfPartMiddleTool(focus, kXyzGroupOverlay);
    PrepareForOverlayUnderlay(true, nullptr);
}

void CGXYZ::DisplaySelfPartMiddleTool(CGFocus* focus, uint16_t group) {
    CGContents* contents = Contents();
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!contents || !cache) return;
    CGSeriesList* list = contents->SeriesList();
    const int16_t n = list->CountSeries(group);
    if (n < 1) return;
    TGVector start, step, stepZ;
    GetStartAndIteratorForMiddle(focus, &start, &step, &stepZ, group);
    const uint32_t k = cache->ViewKey();
    const bool hits = focus->HitTesting();
    // Drawn from the back row to the front one; a hit test goes the other way.
    for (int16_t j = 1; j <= n; ++j) {
        const int16_t i = hits ? j : static_cast<int16_t>(n - j + 1);
        CGSeries* series = list->QuickGetCGSeries(i, group);
        if (!series) continue;
        // Each series has its own row in depth, the first at the front.
        TGVector at = start;
        at.z += stepZ.z * (n - i);
        series->SetDrawVectors(k, at, step, stepZ);
        series->SetClusterPlace(1, 1);
        series->DisplaySelf(focus);
    }
}

void CGXYZ::GetStartAndIteratorForMiddle(CGFocus* focus, TGVector* start, TGVector* step,
                                         TGVector* stepZ, uint16_t group) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !contents || !start || !step) return;
    const uint32_t k = cache->ViewKey();
    const TGQuader& box = cache->box;
    CGScaler* x = Axis(1);
    CGScaler* y = Axis(2);
    CGScaler* z = Axis(3);
    auto lower = [k](CGScaler* a) { return a ? a->GetLower(k) : 0.0; };
    *start =
        TGVector{box.X0() - ScaleOnAxis(x, lower(x), k), box.Y0() - ScaleOnAxis(y, lower(y), k),
                 box.Z0() - ScaleOnAxis(z, lower(z), k)};
    // A series of n values steps across the box's width, each value in the middle of its slot.
    const auto n = static_cast<int16_t>(contents->SeriesList()->CountSeries(group));
    const int32_t values = std::max<int32_t>(MaxNumOfSeriesValues(n, group), 1);
    const double slot = (box.X1() - box.X0()) / values;
    *step = TGVector{slot, 0, 0};
    start->x = box.X0() + slot * 0.5;
    start->y = box.Y0() - ScaleOnAxis(y, lower(y), k);
    if (stepZ) {
        const double row = (box.Z1() - box.Z0()) / std::max<int16_t>(n, 1);
        *stepZ = TGVector{0, 0, row};
        start->z = box.Z0() + row * 0.5;
    }
}

void CGXYZ::DisplayWall(CGFocus* focus, int wall, uint16_t what) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache || !(what & kCgWallDrawFill) || !InWalls(wall)) return;
    TGQuader& box = cache->box;
    box.CalcTGVectors();
    const uint8_t* c = kWallCorners[wall - 1];
    const int16_t line = focus->LineColor();
    focus->SetLineColor(wallLines[wall - 1]);
    focus->Draw3DBox(wallFills[wall - 1], kWallDrawFlags, box.Get(c[0]), box.Get(c[1]),
                     box.Get(c[2]), box.Get(c[3]), kWallBoxFlags, nullptr);
    focus->SetLineColor(line);
}

void CGXYZ::DisplayBack(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallBack, what);
}
void CGXYZ::DisplayBottom(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallBottom, what);
}
void CGXYZ::DisplayLSide(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallLeft, what);
}
void CGXYZ::DisplayRSide(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallRight, what);
}
void CGXYZ::DisplayTop(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallTop, what);
}
void CGXYZ::DisplayFront(CGFocus* focus, uint16_t what) {
    DisplayWall(focus, kCgWallFront, what);
}

// ---- storing ----

void CGXYZ::FlattenExtra(int16_t phase, void* parameterBlock) {
    CGType::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        DropStoredNonAxes(mainAxes, 3);
        DropStoredNonAxes(overlayAxes, 3);
    }
    if (phase == kFlattenClusterRead) {
        CGContents* contents = Contents();
        CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
        if (styles)
            for (int w = 0; w < kCgWallCount; ++w)
                for (int16_t* s : {&wallFills[w], &wallLines[w]})
                    if (*s != 0 && !ValidStyle(styles, *s)) *s = 0;
    }
    if (phase == kFlattenTakenOut) ReleaseWallStyles();
}
