/*
 * Turns pairs of an angle and a radius into points of a round chart and draws them as a line or as
 * a filled polygon. Binding a series makes its angle list the X list. MakeCacheAt later reads that
 * list, so the binding has to come before the points are built. A value without a usable angle or
 * radius still gets a point, marked by a NaN in x. The area displayer inherits this geometry and
 * replaces only the drawing and colours, passing its points to CGDrawPointPolygon, which takes any
 * displayer that has a series.
 */
#include "extensions/Chartwork/displayers/polar_displayer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/displayers/std_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/polar_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"

#include <cmath>

namespace {

constexpr uint32_t kParamPolarOwner = 0x3C037;
constexpr uint32_t kParamPolarContents = 0x16A8817;
constexpr uint32_t kPolarContentsRef = 0x16A8852;
// Geometry kind 2 and the labels over, at, under and in the middle.
constexpr uint32_t kPolarClearedFeatures = 0x8000 | 0x2000;
constexpr uint32_t kPolarNewFeatures = 0xF04001;
constexpr uint32_t kPolarAxisStacked = 0x2000020;
constexpr uint16_t kPolarModesNotFull3D = kDisplay2D | kDisplay2DDepth | kDisplay3DOneLayer;

// The area: no labels beside the point, no line or symbols; geometry kind 5.
constexpr uint32_t kPolarAreaCleared = 0x4000 | kDispLineSeries | kDispSymbols;
constexpr uint32_t kPolarAreaNew = 0xA001;
// The polygon is filled and framed.
constexpr uint32_t kPolarAreaDraw = 0x41;

template <class T>
CObject* MakeStoredPolarKind(const RItem& item, TClassInstanceSize size) {
    return new T(item, size);
}
// The arguments arrive as plain integers and are cast back to pointers, so their order must match
// the AddParameter calls: owner first, then contents. A contents of 0 becomes the null that the
// constructors accept.
template <class T>
CObject* MakePolarKind(uintptr_t owner, uintptr_t contents) {
    return new T(reinterpret_cast<CObject*>(owner), reinterpret_cast<CGContents*>(contents));
}

} // namespace

TClass CGPolarDisplayer::sClass(kCGPolarDisplayerClassTag, kCGStdXY2DDisplayerClassTag, 0,
                                &CGPolarDisplayer::RegisterClass);

void CGPolarDisplayer::RegisterClass() {
    const int32_t maker =
        RegisterMaker(kCGPolarDisplayerClassTag, &MakePolarKind<CGPolarDisplayer>);
    gConstructorList->AddParameter(maker, kParamPolarOwner, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamPolarContents, kPolarContentsRef, 0, 4, 0);
    gClassList->RegisterClass(&sClass, 0, sizeof(CGPolarDisplayer),
                              &MakeStoredPolarKind<CGPolarDisplayer>);
}

CGPolarDisplayer::CGPolarDisplayer(const CObject* owner, CGContents* contents)
    : CGStdXY2DDisplayer(owner, contents) {
    // The mask is applied before the new bits are added, and bits in neither constant stay as the
    // base constructor left them.
    SetFeatures((Features() & ~kPolarClearedFeatures) | kPolarNewFeatures);
}

CGPolarDisplayer::CGPolarDisplayer(const RItem& item, TClassInstanceSize size)
    : CGStdXY2DDisplayer(item, size) {}

// The new object is in pb->result before the base's Clone runs, so the most derived class settles
// which type is made.
CObject* CGPolarDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGPolarDisplayer(pb->destination, contents);
    return CGStdXY2DDisplayer::Clone(pb);
}

int32_t CGPolarDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    if (tag == kListTagSeriesX || tag == kListTagSeriesY) return kStatusPropertyRefused;
    if (tag == kListTagPolarAngles || tag == kListTagPolarRadii)
        return CGStdGetListFormula(this, tag, out, parameter);
    return CGStdXY2DDisplayer::GetProperty(tag, out, parameter, flag);
}

int32_t CGPolarDisplayer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kListTagPolarAngles || tag == kListTagPolarRadii)
        return CGStdSetListFormula(this, tag, value, parameter);
    return CGStdXY2DDisplayer::SetProperty(tag, value, parameter);
}

// The base binds first, so the two lists set here are the ones that remain. A null series gets
// only the base's handling.
void CGPolarDisplayer::RegisterCGSeriesProperties(CGSeries* s, bool leaving) {
    CGStdXY2DDisplayer::RegisterCGSeriesProperties(s, leaving);
    if (!s) return;
    CGValueList* angles = s->GetValueList(kListTagPolarAngles, true);
    SetXValueList(angles ? angles : s->ValueList(kListTagPolarAngles));
    CGValueList* radii = s->GetValueList(kListTagPolarRadii, true);
    SetValueList(radii ? radii : s->ValueList(kListTagPolarRadii));
}

// The radii alone decide the count; a radius without an angle is still counted and becomes a NaN
// point in MakeCacheAt. Without a series or a radius list the count is 0.
int16_t CGPolarDisplayer::NumOfValues(CGScaler* axis) {
    CGValueList* radii = Series() ? Series()->ValueList(kListTagPolarRadii) : nullptr;
    return radii ? static_cast<int16_t>(radii->CountSpecial(axis)) : 0;
}

void CGPolarDisplayer::MakeCacheAt(CGFocus* focus, int16_t index, void* out) {
    auto* point = static_cast<TGVector*>(out);
    *point = TGVector{};
    CGSeries* series = Series();
    CGContents* contents = series ? series->Contents() : nullptr;
    CGType* type = contents ? contents->GetType() : nullptr;
    auto* polar = dynamic_cast<CGPolar*>(type);
    CGValueList* angles = XValueList();
    CGValueList* radii = series ? series->ValueList(kListTagPolarRadii) : nullptr;
    CGScaler* angleAxis = type ? type->Axis(1) : nullptr;
    CGScaler* radiusAxis = type ? type->Axis(2) : nullptr;
    const double turn = polar ? polar->FullTurn() : kFullCircle;
    double a = 0, r = 0;
    // A missing list, a missing number and an infinite or NaN angle all end the same way: x is NaN
    // while y and z stay 0.
    if (!angles || !radii || angles->GetNumAt(index, &a, angleAxis) == 0 || !std::isfinite(a)) {
        point->x = std::nan("");
        return;
    }
    // With a full turn of 360, 450 loses one turn and becomes 90, and 720 becomes 0. Exactly 360
    // is left alone, as are negative angles, which the rotation takes as they are.
    if (a > turn) a -= std::floor(a / turn) * turn;
    // Both bits of kPolarAxisStacked must be set on the radius axis, but any one of the listed
    // display modes is enough. When stacked, r is the value's position in the stack instead of its
    // own number.
    const bool stacked = radiusAxis &&
                         (radiusAxis->Flags() & kPolarAxisStacked) == kPolarAxisStacked &&
                         (contents->DisplayFlags() & kPolarModesNotFull3D);
    const uint16_t answer = stacked ? radii->GetStackPosition(radiusAxis, index, nullptr, &r)
                                    : radii->GetNumAt(index, &r, radiusAxis);
    if (answer == 0 || !std::isfinite(r)) {
        point->x = std::nan("");
        return;
    }
    const uint32_t viewId = focus && focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
    // Without a scaling the raw radius is used. The radial offset is added after scaling, so it
    // counts in scaled units.
    const double scaled =
        radiusAxis && radiusAxis->Scaling() ? radiusAxis->Scaling()->Scale(r, viewId) : r;
    point->y = scaled + (polar ? polar->RadialOffset() : 0);
    TGMatrix turnBy;
    // The angle is converted to degrees before the start angle is added, so the latter is in
    // degrees whatever the full turn is. With a full turn of 400, an angle of 100 gives 90 degrees
    // plus the start angle.
    turnBy.SetRotZ(a * 360.0 / turn + (polar ? polar->RadialAngle() : 0));
    point->Rotate(&turnBy);
}

// ---- the polar area ----

TClass CGPolarAreaDisplayer::sClass(kCGPolarAreaDisplayerClassTag, kCGPolarDisplayerClassTag, 0,
                                    &CGPolarAreaDisplayer::RegisterClass);

void CGPolarAreaDisplayer::RegisterClass() {
    const int32_t maker =
        RegisterMaker(kCGPolarAreaDisplayerClassTag, &MakePolarKind<CGPolarAreaDisplayer>);
    gConstructorList->AddParameter(maker, kParamPolarOwner, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamPolarContents, kPolarContentsRef, 0, 4, 0);
    gClassList->RegisterClass(&sClass, 0, sizeof(CGPolarAreaDisplayer),
                              &MakeStoredPolarKind<CGPolarAreaDisplayer>);
}

CGPolarAreaDisplayer::CGPolarAreaDisplayer(const CObject* owner, CGContents* contents)
    : CGPolarDisplayer(owner, contents) {
    // The polar constructor has already run: its 0x4000 is taken away again, and the 0x8000 and
    // 0x2000 it cleared come back through kPolarAreaNew.
    SetFeatures((Features() & ~kPolarAreaCleared) | kPolarAreaNew);
}

CGPolarAreaDisplayer::CGPolarAreaDisplayer(const RItem& item, TClassInstanceSize size)
    : CGPolarDisplayer(item, size) {}

CObject* CGPolarAreaDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGPolarAreaDisplayer(pb->destination, contents);
    // The polar Clone asks CGStdCloneToMake again; it must decline once a result exists, or a
    // plain polar displayer would replace the area one.
    return CGPolarDisplayer::Clone(pb);
}

// Calls CGDisplayer directly, passing over the classes in between. SetColor does the same, so both
// work on the same colours.
int16_t CGPolarAreaDisplayer::GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) {
    return CGDisplayer::GetColor(part, where, ioFlags);
}

void CGPolarAreaDisplayer::SetColor(int16_t colour, uint8_t flags, const TValue* part) {
    CGDisplayer::SetColor(colour, flags, part);
}

void CGPolarAreaDisplayer::DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) {
    CGDrawPointPolygon(this, focus, first, last, false);
}

void CGDrawPointPolygon(CGDisplayer* displayer, CGFocus* focus, int32_t first, int32_t last,
                        bool close) {
    CGSeries* series = displayer ? displayer->Series() : nullptr;
    if (!focus || !series) return;
    // The points must be built before the loop below reads them.
    displayer->BuildVectorsCache(focus);
    focus->SetLineColor(series->GetBackColor(0));
    TempRef<CFixedList> polygon(focus->Start3DPoly(nullptr));
    if (!polygon) return;
    // The range includes last. A skipped point leaves no gap: its neighbours are joined by a
    // straight edge.
    for (int32_t i = first; i <= last; ++i) {
        TGVector p;
        if (displayer->GetFirstVectorAt(focus, i, &p)) focus->Add3DPolyPoint(polygon.Get(), &p);
    }
    // Polygon points count from 1, so this repeats the first point that was actually added, which
    // need not be the one at index first.
    if (TGVector p; close && focus->Get3DPolyPoint(polygon.Get(), 1, &p))
        focus->Add3DPolyPoint(polygon.Get(), &p);
    // The fore colour fills, while the frame uses the back colour set as line colour above.
    focus->End3DPoly(polygon.Get(), series->GetForeColor(0), kPolarAreaDraw);
}
