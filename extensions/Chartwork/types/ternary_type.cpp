/*
 * Lays out, draws and hit-tests a triangular chart whose three axes run round the corners x, y and
 * z, each from 0 to 1. ValidateCache fixes the range and runs DisplaySelfStart, which repeats tick
 * calculation and drawing until the layout settles; DisplaySelf then draws from that result and
 * does nothing until the view cache is marked as drawn. The corner vectors are the shared state:
 * point placement, axis ends, drop lines and grids are computed from them. Axes pass between the
 * type and the contents' dictionary in RegisterCGTypeProperties, and the drawing code skips an
 * axis that is absent.
 */
#include "extensions/Chartwork/types/ternary_type.h"

#include "components/styles/draw_style_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/round_layout.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"

#include <algorithm>
#include <cmath>

namespace {

// The same members are stored by two routes: these tags name them in the class's field table,
// while the kDict keys below name the colours and the spare word in the property dictionary. The
// numbers differ between the routes and cannot be interchanged.
constexpr uint32_t kFieldTernaryFore = 0x1965015;
constexpr uint32_t kFieldTernaryBack = 0x19650B5;
constexpr uint32_t kFieldTernaryYStart = 0x1965035;
constexpr uint32_t kFieldTernaryXStart = 0x1965045;
constexpr uint32_t kFieldTernaryZStart = 0x1965055;
constexpr uint32_t kFieldTernarySpare = 0x1965075;
constexpr uint32_t kDictTernaryBack = 0x16BBA8A;
constexpr uint32_t kDictTernaryFore = 0x16BBA9A;
// Indexed like Rotation(i): the turns about x, y and z in that order.
constexpr uint32_t kDictTernaryRotation[3] = {0x196501A, 0x196502A, 0x196503A};
constexpr uint32_t kDictTernarySpare = 0x196507A;
// One mask per axis, eight bits apart. The same mask goes to the axis when its position is
// prepared and to the layout passes in DisplaySelfStart, so both uses must keep the same index.
constexpr uint32_t kTernaryCollision[3] = {0x4, 0x400, 0x40000};
// The corners of each axis's position 0 (start, end).
constexpr uint8_t kTernaryGeometry[3][2] = {{kTernaryCornerX, kTernaryCornerY},
                                            {kTernaryCornerY, kTernaryCornerZ},
                                            {kTernaryCornerZ, kTernaryCornerX}};
constexpr uint32_t kTernaryAxisCleared = 0x9C000000;
constexpr uint32_t kTernaryAxisSet = 0x40400000;
// New axes: the range fixed by the type (0 to 1), not automatic.
constexpr uint32_t kTernaryAxisAutoBounds = 0x3;
constexpr uint32_t kTernaryAxisFixed = 0x208000;
// Over the fixed range 0 to 1, eleven evenly spaced ticks stand 0.1 apart.
constexpr int16_t kTernaryTicks = 11;
constexpr uint16_t kTernaryAcceptance = 0x200;
constexpr int kTernaryPasses = 20;
constexpr uint16_t kTernaryFocusKeep = 0xFD0C;
constexpr uint16_t kTernaryFocusSet = 0x0C;
// The "depth shift" of the flat mode with depth: raw 16.16 values.
constexpr Fixed kTernaryMoveX = 10;
constexpr Fixed kTernaryMoveY = -20;

CObject* MakeStoredTernary(const RItem& item, TClassInstanceSize size) {
    return new CGTernary(item, size);
}
// Both arguments arrive as plain integers and are cast back unchecked. The first must therefore
// hold the address of the CObject base itself, not of a derived object whose base lies at another
// address.
CObject* MakeTernary(uintptr_t owner, uintptr_t contents) {
    return new CGTernary(reinterpret_cast<CObject*>(owner),
                         reinterpret_cast<CGContents*>(contents));
}

} // namespace

TClass CGTernary::sClass(kCGTernaryTypeClassTag, kCGTypeClassTag, 2, &CGTernary::RegisterClass);

// Registers two ways to make the type: MakeTernary for a new chart and MakeStoredTernary for a
// stored item. The rotations and axes are not in the field table; they travel through
// RegisterCGTypeProperties.
void CGTernary::RegisterClass() {
    CGRoundRegisterTypeMaker(kCGTernaryTypeClassTag, &MakeTernary);
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGTernary), &MakeStoredTernary);
    const TClassField fields[] = {
        {kFieldTernaryFore, kTypeIndex16, VL_FIELD_OFFSET(CGTernary, foreColor)},
        {kFieldTernaryBack, kTypeIndex16, VL_FIELD_OFFSET(CGTernary, backColor)},
        {kFieldTernaryYStart, kTypeCGVector, VL_FIELD_OFFSET(CGTernary, yStart)},
        {kFieldTernaryXStart, kTypeCGVector, VL_FIELD_OFFSET(CGTernary, xStart)},
        {kFieldTernaryZStart, kTypeCGVector, VL_FIELD_OFFSET(CGTernary, zStart)},
        {kFieldTernarySpare, kTypeUInt16, VL_FIELD_OFFSET(CGTernary, spareWord)},
    };
    gClassList->AddFields(c, fields);
}

// The corners have their default values from the member initialisers, so Corner and PointOf
// already work on an object that has not been through Init.
CGTernary::CGTernary(CGContents* contents) : CGType(contents, kCGTernaryTypeClassTag) {}
CGTernary::CGTernary(const CObject* owner, CGContents* contents)
    : CGType(owner, contents, kCGTernaryTypeClassTag) {}
CGTernary::CGTernary(const RItem& item, TClassInstanceSize size)
    : CGType(item, size, kCGTernaryTypeClassTag) {}
CGTernary::~CGTernary() = default;

const TGVector* CGTernary::Corner(uint8_t code) const {
    switch (code) {
    case kTernaryCornerX:
        return &xStart;
    case kTernaryCornerY:
        return &yStart;
    case kTernaryCornerZ:
        return &zStart;
    default:
        return nullptr;
    }
}

bool CGTernary::PointOf(double a, double b, double c, TGVector* out) const {
    const double s = c + b + a;
    // A zero sum can also come from cancelling shares such as 1, -1, 0. The finite test catches
    // infinite or NaN shares as well as an overflowing sum; in these cases out stays untouched.
    if (s == 0 || !std::isfinite(s)) return false;
    const double k = 1 / s;
    TGVector pa, pb, pc;
    pa.Scale(yStart, k * a);
    pb.Scale(zStart, k * b);
    pc.Scale(xStart, k * c);
    out->Sum(pa, pb, pc);
    return true;
}

void CGTernary::Init() {
    CGType::Init();
    CGContents* contents = Contents();
    for (int16_t* style : {&backColor, &foreColor})
        CGRoundGiveStyle(contents, style);
    // With contents present, their default fill and line replace the styles given in the loop
    // above.
    if (contents) {
        backColor = contents->DefaultFill();
        foreColor = contents->DefaultLine(8);
    }
    // The base lies from x at the left to y at the right with z above its middle: side 100, height
    // 86.6, centred on the origin in x and y. GetDispRect repeats these extents as constants, so
    // the two must change together.
    yStart = TGVector{kTernaryHalfSide, -kTernaryHalfHeight, kTernaryHalfHeight};
    xStart = TGVector{-kTernaryHalfSide, -kTernaryHalfHeight, kTernaryHalfHeight};
    zStart = TGVector{0.0, kTernaryHalfHeight, kTernaryHalfHeight};
    for (int i = 0; i < 3; ++i)
        SetRotation(i, 0);
    SetMoves(kTernaryMoveX, kTernaryMoveY);
}

CObject* CGTernary::Clone(TClonePB* pb) {
    CObject* made = CGType::Clone(CGRoundMakeClone<CGTernary>(pb, Contents()));
    auto* copy = dynamic_cast<CGTernary*>(made);
    // Members are copied in the making pass alone, and not when the result is this object itself.
    // A result of another class fails the cast and is returned without the copy.
    if (pb && copy && copy != this && pb->phase == kClonePassMake) {
        copy->foreColor = foreColor;
        copy->backColor = backColor;
        copy->xStart = xStart;
        copy->yStart = yStart;
        copy->zStart = zStart;
        copy->spareWord = spareWord;
    }
    return made;
}

// Exchanges colours, axes and rotations with the contents' dictionaries, writing when store is
// true and reading otherwise. Loading also guarantees three axes by creating those that are
// missing.
void CGTernary::RegisterCGTypeProperties(bool store) {
    CGType::RegisterCGTypeProperties(store);
    CGContents* contents = Contents();
    if (!contents) return;
    Property2ColorDict(kDictTernaryBack, &backColor, store);
    Property2ColorDict(kDictTernaryFore, &foreColor, store);
    CObjectDict* dict = contents->ScalerDict();
    if (store) {
        for (int i = 0; i < 3; ++i)
            if (CGScaler* axis = Axis(i + 1)) dict->Set(kCgAxisKeyTernary[i], axis, nullptr);
        if (CGView3DParam* params = contents->ViewParams()) {
            // The view's angles are cut towards zero to whole numbers: 12.9 becomes 12 and -12.9
            // becomes -12. This comes before the rotation loop below, which writes these values to
            // the dictionary.
            const double r[3] = {params->RotX(), params->RotY(), params->RotZ()};
            for (int i = 0; i < 3; ++i)
                SetRotation(i, static_cast<int16_t>(std::trunc(r[i])));
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            // An entry of another class counts as missing, because the cast then gives null, and
            // is replaced by a new axis.
            auto* axis = dynamic_cast<CGScaler*>(dict->LookupObj(kCgAxisKeyTernary[i]));
            if (axis) {
                SetAxis(i + 1, axis);
            } else {
                axis = new CGScaler(this, contents, kCgAxisKindTernary[i], kCgAxisKeyTernary[i]);
                axis->Init();
                axis->SetFlags((axis->Flags() & ~kTernaryAxisAutoBounds) | kTernaryAxisFixed);
                dict->Set(kCgAxisKeyTernary[i], axis, nullptr);
                SetAxis(i + 1, axis);
                // Gives up the reference held since new. The axis is still used after this line,
                // so the code relies on the dictionary or the type holding a reference of its own;
                // the release must stay behind both calls.
                axis->Release();
            }
            // Done for found and new axes alike: each gets one position, whose geometry bytes name
            // the corners where the axis starts and ends. GetScalerPosition and AxisTitleTurn read
            // those bytes.
            axis->PrepareScalerForPositions(1, kTernaryCollision[i]);
            axis->PreparePositions(kTernaryGeometry[i][0], kTernaryGeometry[i][1], 1, 1, 0);
        }
    }
    for (int i = 0; i < 3; ++i) {
        // The dictionary call needs an address, so the rotation passes through a local copy. When
        // storing, the value set back is the one just written.
        int16_t r = Rotation(i);
        Int16Property2Dict(kDictTernaryRotation[i], &r, store);
        SetRotation(i, r);
    }
    UInt16Property2Dict(kDictTernarySpare, &spareWord, store);
    // Must follow the loop, so that on loading the view takes the angles read from the dictionary.
    if (CGView3DParam* params = contents->ViewParams())
        params->SetRotate(Rotation(0), Rotation(1), Rotation(2));
    // Applied after the axes exist, to read ones too, so these bits come out the same whatever was
    // stored. The two masks do not overlap, and the other flags keep their values.
    if (!store)
        for (int i = 1; i <= 3; ++i)
            if (CGScaler* axis = Axis(i))
                axis->SetFlags((axis->Flags() & ~kTernaryAxisCleared) | kTernaryAxisSet);
}

// The triangle's bounds in 16.16 fixed point: 0x00320000 is 50 and 0x002B4D20 is about 43.301, the
// half side and half height; the first two values are their negatives.
TRect CGTernary::GetDispRect(CGFocus*) {
    return TRect(static_cast<Fixed>(0xFFCE0000), static_cast<Fixed>(0xFFD4B2E0), 0x00320000,
                 0x002B4D20);
}

// Taking the smaller factor for both directions keeps the triangle equilateral and within the
// space: 2.0 and 1.5 both become 1.5.
void CGTernary::KeepProportions(double* scaleX, double* scaleY) {
    if (!scaleX || !scaleY) return;
    const double m = std::min(*scaleX, *scaleY);
    *scaleX = m;
    *scaleY = m;
}

// Turns the position's two geometry bytes into corner points. An invalid position or an unknown
// corner code leaves start and end as the caller set them, while the side vectors are cleared in
// every case.
void CGTernary::GetScalerPosition(CGFocus*, CGScaler* axis, TGVector* start, TGVector* end,
                                  int16_t position, TGVector* side1, TGVector* side2) {
    if (axis && position >= 0 && position < axis->PositionCount()) {
        const TGScalerPos& pos = axis->Position(position);
        if (const TGVector* a = Corner(pos.geometry[0]); a && start) *start = *a;
        if (const TGVector* b = Corner(pos.geometry[1]); b && end) *end = *b;
    }
    if (side1) *side1 = TGVector{};
    if (side2) *side2 = TGVector{};
}

double CGTernary::AxisTitleTurn(CGFocus* focus, CGScaler* axis, int16_t position) {
    if (!axis || position < 0 || position >= axis->PositionCount()) return 0;
    // The edge's angle and the title's orientation along it, in 1/65536 of a turn, by the
    // corner the edge starts at.
    int32_t edge = 0, along = 0;
    switch (axis->Position(position).geometry[0]) {
    case kTernaryCornerX:
        edge = 0xC000, along = 0xC000;
        break;
    case kTernaryCornerY:
        edge = 0x1555, along = 0x4000;
        break;
    case kTernaryCornerZ:
        edge = 0x6AAA, along = 0x4000;
        break;
    default:
        return 0;
    }
    const TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    // Orientations are kept per view key; without a cache the state of key 0 is used.
    TGScaler& state = axis->StateFor(cache ? cache->ViewKey() : 0);
    const uint16_t mode = Contents() ? Contents()->DisplayFlags() : 0;
    const uint32_t automatic =
        (mode & (kDisplay2D | kDisplay2DDepth)) ? kScalerAutoLayout2D : kScalerAutoLayout3D;
    // This writes to the axis state, so the automatic orientation remains there and is what later
    // calls read if the automatic flag is switched off.
    if (axis->Flags() & automatic) state.titleOrientation[position] = static_cast<uint16_t>(along);
    const int32_t g = state.titleOrientation[position];
    // The mask wraps a negative difference into one full turn. An edge starting at y gives 0x4000
    // - 0x1555 = 0x2AAB, about 60 degrees; one starting at z gives 0x4000 - 0x6AAA, wrapped to
    // 0xD556, about 300 degrees.
    return ((g - edge) & 0xFFFF) * (360.0 / 65536.0);
}

void CGTernary::MakeAxisTextMatrix(CGFocus* focus, TGMatrix* m, CGScaler* axis, int16_t position,
                                   uint8_t plane, uint8_t orientation, TGVector* offset,
                                   TPoint* anchor, uint16_t flags) {
    if (!(flags & kAxisTextForTitle)) {
        CGType::MakeAxisTextMatrix(focus, m, axis, position, plane, orientation, offset, anchor,
                                   flags);
        return;
    }
    if (!m || !axis) return;
    const double turn = AxisTitleTurn(focus, axis, position);
    // For a title the matrix depends on the turn alone; plane, orientation and offset are not
    // used. The anchor is optional, and for it the degrees are converted back to 1/65536 of a
    // turn, where rounding recovers the whole number that AxisTitleTurn started from.
    m->SetRotZ(turn);
    if (!anchor) return;
    // The point of the text box on the anchor follows the orientation, as on the right of an
    // axis.
    TextAnchor(static_cast<int32_t>(std::lround(turn / 360.0 * 65536.0)), true, anchor);
}

// Finds the foot as a + s * (b - a), with s the factor of the closest point on the line. From the
// triangle's centre to the edge from x to y, s is 0.5 and the foot is the middle of the base. The
// style bits in how then select a dot (0), a line from p (1) or a symbol (2); other values draw
// nothing, and neither does the symbol style without a series.
void CGTernary::Drop(CGFocus* focus, const TGVector& p, uint32_t how, const TGVector& a,
                     const TGVector& b, CGDisplayer* displayer) {
    if (!focus) return;
    const double s = p.ClosestPointAsFactor(a, b);
    TGVector d, foot;
    d.Dif(b, a);
    foot.SumAndScale(a, d, s);
    // In the line style the series' displayer chose (its extra or fore colour).
    switch (how & kDropHowMask) {
    case 0:
        focus->Draw3DDot(foot);
        break;
    case 2:
        // The series' data-point symbol at the foot.
        if (CGSeries* series = displayer ? displayer->Series() : nullptr)
            gSymbol.DrawSeriesSymbols(focus, series, 0, &foot, 1);
        break;
    case 1:
        focus->Draw3DLine(p, foot);
        break;
    default:
        break;
    }
}

// The corner pairs of the three drop methods follow kTernaryGeometry, so a foot lies on the edge
// along which the axis of the same number runs.
void CGTernary::Drop2X(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) {
    Drop(focus, p, how, xStart, yStart, d);
}
void CGTernary::Drop2Y(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) {
    Drop(focus, p, how, yStart, zStart, d);
}
void CGTernary::Drop2Z(CGFocus* focus, const TGVector& p, uint32_t how, CGDisplayer* d) {
    Drop(focus, p, how, zStart, xStart, d);
}

// Handles both grid groups of one axis in three modes: lines, selection marks, or invalidating
// those marks. Null flags mean lines for both groups; otherwise the flags choose the groups and
// whether lines or marks are drawn.
void CGTernary::Grid(CGFocus* focus, int i, uint16_t* flags, bool invalidate) {
    CGScaler* axis = Axis(i + 1);
    CGScaling* scaling = axis ? axis->Scaling() : nullptr;
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!scaling || !cache || axis->PositionCount() < 1) return;
    // Row i holds the axis's start A, its end B and the opposite corner C. The rows are the same
    // triangle rotated by one corner, which lets one routine serve the three axes.
    const TGVector* corners[3][3] = {
        {&xStart, &yStart, &zStart}, {&yStart, &zStart, &xStart}, {&zStart, &xStart, &yStart}};
    const TGVector& A = *corners[i][0];
    const TGVector& B = *corners[i][1];
    const TGVector& C = *corners[i][2];
    const uint32_t key = cache->ViewKey();
    const uint32_t pf = axis->Position(0).flags;
    const bool plain = !flags || (*flags & kCgHiliteDrawGrid);
    const uint8_t size = flags ? CGRoundHiliteSize(*flags) : 0;
    // Moves p from A to B and q from C to B by the same factor, so every line is parallel to the
    // edge AC. For the first axis t = 0.5 joins (0, -43.3) to (25, 0), parallel to the edge from x
    // to z. At t = 0 the line is the edge AC itself, and at t = 1 it shrinks to the point B.
    auto line = [&](double t, TGVector* p, TGVector* q) {
        TGVector ab, cb;
        ab.Dif(B, A);
        cb.Dif(B, C);
        p->SumAndScale(A, ab, t);
        q->SumAndScale(C, cb, t);
    };
    auto group = [&](bool minor) {
        int32_t first = 0, last = 0;
        if (minor)
            scaling->GetMinorStartEnd(&first, &last, key);
        else
            scaling->GetMajorStartEnd(&first, &last, key);
        // Only the number of intervals is taken from the scaling; the lines are spaced evenly by
        // index. Indices 0 to 10 give d = 10 and eleven lines at 0, 0.1 and so on to 1. The cap
        // spreads fewer lines over the whole edge, and leaving at d <= 0 avoids a division by
        // zero.
        const int32_t d = std::min<int32_t>(last - first, kCgMostGridLines);
        if (d <= 0) return;
        if (pf & kPosAxisLine)
            MarkAxisPart(focus, axis, minor ? kAxisPartMinorGrid : kAxisPartMajorGrid, 0, 0);
        focus->SetLineColor(minor ? axis->MinorGridStyle() : axis->MajorGridStyle());
        if (plain && !invalidate) {
            for (int32_t k = 0; k <= d; ++k) {
                TGVector p, q;
                line(static_cast<double>(k) / d, &p, &q);
                focus->Draw3DLine(p, q);
            }
        } else if (d >= 4) {
            // Marks go on the second and the last but one line, t = 0.1 and 0.9 for d = 10, since
            // the outermost lines are an edge and a single point. Grids with fewer than four
            // intervals get no marks. Drawing and invalidating share this path so that they reach
            // the same places.
            for (int32_t k : {1, d - 1}) {
                TGVector p, q;
                line(static_cast<double>(k) / d, &p, &q);
                p.Inset(&q, kCgGridMarkInset);
                for (const TGVector* at : {&p, &q}) {
                    if (invalidate)
                        focus->InvalidateHiliteSymbol(*at);
                    else
                        focus->DisplayHiliteSymbol(*at, size);
                }
            }
        }
        EndAxisPart(focus);
    };
    // Each mask is compared as a whole, so a group needs all its bits set. The minor group comes
    // first, which leaves the major lines on top where they coincide.
    if ((pf & kPosMinorGrid) == kPosMinorGrid && (!flags || (*flags & kCgHiliteMinorGrid)))
        group(true);
    if ((pf & kPosMajorGrid) == kPosMajorGrid && (!flags || (*flags & kCgHiliteMajorGrid)))
        group(false);
}

void CGTernary::DrawXGrid(CGFocus* focus, uint16_t* flags) {
    Grid(focus, 0, flags, false);
}
void CGTernary::InvalidateXGridSelHilite(CGFocus* focus, uint16_t* flags) {
    Grid(focus, 0, flags, true);
}
void CGTernary::DrawYGrid(CGFocus* focus, uint16_t* flags) {
    Grid(focus, 1, flags, false);
}
void CGTernary::InvalidateYGridSelHilite(CGFocus* focus, uint16_t* flags) {
    Grid(focus, 1, flags, true);
}
void CGTernary::DrawZGrid(CGFocus* focus, uint16_t* flags) {
    Grid(focus, 2, flags, false);
}
void CGTernary::InvalidateZGridSelHilite(CGFocus* focus, uint16_t* flags) {
    Grid(focus, 2, flags, true);
}

// Finds the axis by identity and hands on the address of how, so the grid method sees non-null
// flags and obeys them. An axis that is null or not one of the three does nothing.
void CGTernary::DrawGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how, int16_t) {
    for (int i = 0; i < 3; ++i)
        if (axis && axis == Axis(i + 1)) {
            if (i == 0) DrawXGrid(focus, &how);
            if (i == 1) DrawYGrid(focus, &how);
            if (i == 2) DrawZGrid(focus, &how);
        }
}

void CGTernary::InvalidateGridSelHilite(CGFocus* focus, CGScaler* axis, uint16_t how, int16_t) {
    for (int i = 0; i < 3; ++i)
        if (axis && axis == Axis(i + 1)) {
            if (i == 0) InvalidateXGridSelHilite(focus, &how);
            if (i == 1) InvalidateYGridSelHilite(focus, &how);
            if (i == 2) InvalidateZGridSelHilite(focus, &how);
        }
}

// Resolves the automatic layout flags of each axis's first position; it has an effect only in the
// flat mode without depth.
void CGTernary::CalcScalerAutomatisms(CGFocus*) {
    CGContents* contents = Contents();
    if (!contents || !(contents->DisplayFlags() & kDisplay2D)) return;
    for (int i = 1; i <= 3; ++i)
        if (CGScaler* axis = Axis(i);
            axis && axis->PositionCount() > 0 && (axis->Flags() & kScalerAutoLayout2D))
            axis->Position(0).flags = (axis->Position(0).flags & ~0x78u) | 0x407;
    // Runs after the loop above because it resolves what that loop sets: flags 0x78 become 0x407
    // there and 0x107 here. It also covers axes without automatic layout. Bit 0x80000 survives its
    // own step, so that choice is made again from the direction on every call, whereas 0x400 and
    // 0x4000 are replaced.
    for (int i = 1; i <= 3; ++i) {
        CGScaler* axis = Axis(i);
        if (!axis || axis->PositionCount() < 1) continue;
        TGScalerPos& pos = axis->Position(0);
        uint32_t& f = pos.flags;
        if (f & 0x400) f = (f & ~0x700u) | 0x100;
        if (f & 0x4000) f = (f & ~0x7000u) | 0x1000;
        if (f & 0x80000) f = (f & ~0x300000u) | (pos.direction[0] == 1 ? 0x100000u : 0x200000u);
    }
}

// Prepares the axes for this view and then runs the layout. The bounds must be set before
// DisplaySelfStart, whose first step calculates the ticks from them.
void CGTernary::ValidateCache(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !contents) return;
    // DisplaySelf applies the same two masks, so layout and drawing work under matching focus
    // flags.
    CGRoundFocusFlags(focus, kTernaryFocusKeep, kTernaryFocusSet);
    CGSeriesList* list = contents->SeriesList();
    const bool hasSeries = list && list->CountSeries(1) > 0;
    for (int i = 1; i <= 3; ++i) {
        CGScaler* axis = Axis(i);
        if (!axis) continue;
        if (hasSeries) {
            axis->ClearTicksAndTextCache();
            axis->SetStack(1, false);
        }
        axis->SetMaxNumOfTicks(cache->ViewKey(), kTernaryTicks);
        axis->SetNumAccept(kTernaryAcceptance);
        axis->SetIdealLowerUpper(0.0, 1.0, cache, 0);
        // The type fixes the range: every axis runs from 0 to 1.
        if (CGScaling* scaling = axis->Scaling()) {
            scaling->SetLower(0.0, cache, 0);
            scaling->SetUpper(1.0, cache, 0);
        }
    }
    DisplaySelfStart(focus);
}

void CGTernary::DisplaySelfStart(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    if (!cache || !contents) return;
    const uint32_t k = cache->ViewKey();
    // A missing series list gives 0, which keeps the loop below from reaching through a null list.
    const int16_t n = contents->SeriesList() ? contents->SeriesList()->CountSeries(1) : 0;
    CGRoundLayoutPasses(
        this, focus, kTernaryPasses, &keepLayoutExtras,
        [&](int pass) {
            bool changed = false;
            // Every axis is calculated even after one has reported a change; stopping early would
            // leave the others with old ticks.
            for (int i = 1; i <= 3; ++i)
                if (CGScaler* axis = Axis(i); axis && axis->CalcTicks(cache, 0)) changed = true;
            // Done in the first pass only, after its ticks are calculated; later passes keep the
            // position flags chosen here.
            if (pass == 0) CalcScalerAutomatisms(focus);
            return changed;
        },
        [&] {
            DisplayTicks(focus);
            for (int16_t j = 1; j <= n; ++j)
                if (CGSeries* s = contents->SeriesList()->QuickGetCGSeries(j, 1))
                    s->DisplaySelf(focus);
            DisplayText(focus);
        },
        [&] {
            std::vector<TGRoundLayoutAxis> axes;
            // Each entry pairs an axis with the collision mask it was prepared with. An absent
            // axis is passed on as null.
            for (int i = 0; i < 3; ++i)
                axes.push_back({Axis(i + 1), kTernaryCollision[i], k, 2});
            return axes;
        });
}

void CGTernary::DisplayTicks(CGFocus* focus) {
    // Null flags ask for the full lines of both groups rather than selection marks.
    const auto grids = [&] {
        DrawXGrid(focus, nullptr);
        DrawYGrid(focus, nullptr);
        DrawZGrid(focus, nullptr);
    };
    const auto axes = [&] {
        for (int i = 1; i <= 3; ++i)
            if (CGScaler* axis = Axis(i)) axis->DrawCompleteAxes(focus, 0, nullptr, nullptr, 0);
    };
    // The axes lie over the grids, whose lines end on the edges (the first line of each grid is
    // another axis's edge): a click is asked of the axes first, so that it selects the edge's
    // axis, and only then of the grids.
    if (focus && focus->HitTesting()) {
        axes();
        if (!CGRoundHitFound(focus)) grids();
        return;
    }
    grids();
    axes();
}

void CGTernary::DisplaySelf(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    // Nothing is drawn or hit until the cache carries the drawn flag.
    if (!cache || !contents || !(cache->StateFlags() & kCacheDrew)) return;
    GetDisplaySize(focus, false);
    CGRoundFocusFlags(focus, kTernaryFocusKeep, kTernaryFocusSet);
    CGSeriesList* list = contents->SeriesList();
    const int16_t n = list ? list->CountSeries(1) : 0;
    auto series = [&](int16_t i) {
        if (CGSeries* s = list->QuickGetCGSeries(i, 1)) s->DisplaySelf(focus);
    };
    // A hit test goes through the layers from front to back, the reverse of drawing, and stops at
    // the first hit, so the topmost item under the pointer wins. Without series it ends after the
    // text, before background, axes and grids.
    if (focus->HitTesting()) {
        DisplaySelfEnd(focus);
        DisplayText(focus);
        if (CGRoundHitFound(focus) || n == 0) return;
        // Series are drawn from 1 to n, so the last one lies on top and is asked first.
        for (int16_t i = n; i >= 1; --i) {
            series(i);
            if (CGRoundHitFound(focus)) return;
        }
        DisplayBack(focus);
        DisplayTicks(focus);
        return;
    }
    DisplayBack(focus);
    DisplayTicks(focus);
    // Without series the drawing ends after the axes and grids; text and the closing hook are left
    // out.
    if (n > 0) {
        for (int16_t i = 1; i <= n; ++i)
            series(i);
        DisplayText(focus);
        DisplaySelfEnd(focus);
    }
}
