/*
 * Draws one series of a chart as a circle of segments, keeps its start angle and series number,
 * and starts mouse drags that pull segments out. ValidateCache readies the pie axis and calls
 * DisplaySelfStart, which sets kCacheDrew; DisplaySelf draws nothing without that flag, so
 * validation has to come first. ShownSeries turns the 1-based seriesIndex into a series, and
 * drawing, property fallback, legend counting and tracking go through it. Properties the pie and
 * its base class refuse are passed to that series. WantToTrack checks a press against the
 * selection and the segment's anchor before handing the drag to CGPieTracker.
 */
#include "extensions/Chartwork/types/pie_type.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/pie_tracker.h"
#include "extensions/Chartwork/types/scaler.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The pie's axis: number labels and zero included, as a percent axis.
constexpr uint32_t kPieAxisClearedFlags = 0x9C000000;
constexpr uint32_t kPieAxisSetFlags = 0x40400000;
constexpr uint32_t kPieAxisPercent = 0x1000;
// The type options of a pie, and its frame flags cleared.
constexpr uint16_t kPieOptionsSet = 0x0010;
// The pie's own limits of the start-angle property (16.16 turns).
constexpr int32_t kPieAngleLowest = -0x10000;
constexpr int32_t kPieAngleHighest = 0x10000;
// The most degrees of a stored rotation.
constexpr int16_t kPieRotationLimit = 360;

CObject* MakeStoredPie(const RItem& item, TClassInstanceSize size) {
    return new CGPie(item, size);
}

} // namespace

// The first call clears the bits of 0x02F3 (the complement of 0xFD0C), and flags outside that mask
// keep their state until the later calls. Clearing comes before setting, so a bit named by both
// would end up on.
void CGPieFocusFlags(CGFocus* focus) {
    // Bits outside 0xFD0C go; scaled and rotated, never clipped against the chart box.
    focus->SetFlagBits(static_cast<uint16_t>(~0xFD0Cu), false);
    focus->SetFlagBits(kCGFocusScale | kCGFocusRotate, true);
    focus->SetFlagBits(kCGFocusClipX | kCGFocusClipY, false);
}

TClass CGPie::sClass(kCGPieTypeClassTag, kCGTypeClassTag, 2, &CGPie::RegisterClass);

// Lists the two members that are stored with the object, the index as 16 bits and the angle as a
// Fixed. MakeStoredPie is the factory for stored items.
void CGPie::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGPie), &MakeStoredPie);
    const TClassField fields[] = {
        {kCgFieldPieSeriesIndex, kTypeIndex16, VL_FIELD_OFFSET(CGPie, seriesIndex)},
        {kCgFieldPieStartAngle, kTypeFixed, VL_FIELD_OFFSET(CGPie, startAngle)},
    };
    gClassList->AddFields(c, fields);
}

CGPie::CGPie(CGContents* contents) : CGType(contents, kCGPieTypeClassTag) {}

CGPie::CGPie(const CObject* owner, CGContents* contents)
    : CGType(owner, contents, kCGPieTypeClassTag) {}

CGPie::CGPie(const RItem& item, TClassInstanceSize size) : CGType(item, size, kCGPieTypeClassTag) {}

CGPie::~CGPie() = default;

// The base class initialises first because the option and frame flags are changed on top of what
// it leaves.
void CGPie::Init() {
    CGType::Init();
    SetOptions(Options() | kPieOptionsSet);
    SetFrameFlags(FrameFlags() & ~kTypeFrameWalls);
    seriesIndex = 1;
    startAngle = kCgPieNewStartAngle;
}

CGSeries* CGPie::ShownSeries() {
    CGContents* contents = Contents();
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    // An index outside 1 to the series count yields null instead of being corrected, so callers
    // must test the result. ClampSeriesIndex is the method that repairs the index.
    if (!list || seriesIndex < 1 || seriesIndex > list->CountSeries(3)) return nullptr;
    return list->QuickGetCGSeries(seriesIndex, 1);
}

void CGPie::ClampSeriesIndex() {
    CGContents* contents = Contents();
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    const int16_t n = list ? list->CountSeries(3) : 0;
    // An index of 5 with 3 series becomes 3. With no series the index stays as it is, since a
    // range of 1 to 0 would break the precondition of std::clamp.
    if (n > 0) seriesIndex = std::clamp<int16_t>(seriesIndex, 1, n);
}

bool CGPie::IsSeriesInDisplay(CGSeries* series) {
    CGSeries* shown = series ? ShownSeries() : nullptr;
    return shown && shown == series;
}

// The legend needs an entry for each value of the shown series, so the larger of the base count
// and the value count wins: 4 names and 6 values give 6. The call may also change seriesIndex
// through the clamp. The cap at 0x7FFF keeps a long list from wrapping to a negative int16_t.
int16_t CGPie::NumOfCatsInLegend() {
    const int16_t names = CGType::NumOfCatsInLegend();
    ClampSeriesIndex();
    CGSeries* shown = ShownSeries();
    CGValueList* values = shown ? shown->ValueList(kListTagSeriesY) : nullptr;
    if (!values) return names;
    return static_cast<int16_t>(
        std::max<int32_t>(names, std::min<int32_t>(values->Count(), 0x7FFF)));
}

void CGPie::KeepProportions(double* scaleX, double* scaleY) {
    CGContents* contents = Contents();
    if (!scaleX || !scaleY) return;
    if (contents && (contents->DisplayFlags() & kDisplay2DDepth)) {
        // The scale that is too large for the 3 to 1 ratio is reduced, so neither grows. Scales 3
        // and 2 become 3 and 1; scales 6 and 1 become 3 and 1.
        if (*scaleX / 3 < *scaleY)
            *scaleY = *scaleX / 3;
        else
            *scaleX = 3 * *scaleY;
        return;
    }
    const double m = std::min(*scaleX, *scaleY);
    *scaleX = m;
    *scaleY = m;
}

int32_t CGPie::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool forUndo) {
    switch (tag) {
    case kPropCgPieStartAngle:
        // The stored angle lies a quarter turn behind the property: a stored -0x4000 reads as 0.
        if (out) out->Set(kTypeCgAngle, static_cast<uint32_t>(startAngle + kCgPieQuarterTurn));
        return 0;
    case kPropCgPieShownSeries:
        if (out) out->Set(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(seriesIndex)));
        return 0;
    case kPropCgTypeMajorTick:
    case kPropCgTypeMinorTick:
        // Returning here keeps the tick tags from reaching the base class or the shown series,
        // which the fallback below would otherwise ask.
        return kStatusPropertyRefused;
    default:
        break;
    }
    for (int i = 0; i < 3; ++i)
        if (tag == kPropCgPieRotation[i]) {
            if (out)
                out->Set(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(Rotation(i))));
            // The cast through uint16_t keeps a negative rotation within 16 bits: -30 is passed as
            // 0xFFE2, not sign-extended to 32 bits.
            return 0;
        }
    const int32_t answer = CGType::GetProperty(tag, out, parameter, forUndo);
    // An answer other than a refusal is final, errors included; the series is asked just for tags
    // the base class does not take.
    if (answer != kStatusPropertyRefused) return answer;
    CGSeries* shown = ShownSeries();
    return shown ? shown->GetProperty(tag, out, parameter, forUndo) : answer;
}

int32_t CGPie::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    CGContents* contents = Contents();
    int32_t result = 0;
    bool handled = true;
    if (tag == kPropCgPieStartAngle) {
        if (contents) contents->WantChange();
        // The property is the stored angle plus a quarter turn, limited to a turn either way.
        int32_t shown = startAngle + kCgPieQuarterTurn;
        // The limits apply to the property, not to the member, so the stored angle can run from
        // -0x14000 to 0xC000. A property value of 0x4000 is stored as 0.
        result = ReadPropValueAngle(value, &shown, kPieAngleLowest, kPieAngleHighest);
        startAngle = shown - kCgPieQuarterTurn;
    } else if (tag == kPropCgPieShownSeries) {
        if (contents) contents->WantChange();
        CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
        const int16_t n = std::max<int16_t>(list ? list->CountSeries(1) : 0, 1);
        result = ReadPropValue(value, &seriesIndex, 1, n);
    } else {
        handled = false;
        for (int i = 0; i < 3; ++i)
            if (tag == kPropCgPieRotation[i]) {
                if (contents) contents->WantChange();
                int16_t r = Rotation(i);
                result = ReadPropValue(value, &r, -kPieRotationLimit, kPieRotationLimit);
                SetRotation(i, r);
                handled = true;
            }
    }
    // Tags the pie does not handle itself return from this block, so the change report at the end
    // covers the pie's own properties alone.
    if (!handled) {
        result = CGType::SetProperty(tag, value, parameter);
        if (result != kStatusPropertyRefused) return result;
        CGSeries* shown = ShownSeries();
        return shown ? shown->SetProperty(tag, value, parameter) : result;
    }
    // A changed angle, series or rotation alters the layout, so a plain change is raised to one
    // with recalculation before it is reported.
    if (result == kCgChanged) result = kCgChangedRecalc;
    IChanged(&result, parameter);
    return result;
}

CObject* CGPie::Clone(TClonePB* pb) {
    // The copy is made here, ahead of the base class, so that it is a CGPie. It belongs to the
    // destination when that is a CGContents, otherwise to the same contents as this pie.
    if (pb && pb->phase == kClonePassMake && !pb->result) {
        auto* target = dynamic_cast<CGContents*>(pb->destination);
        pb->result = new CGPie(target ? target : Contents());
    }
    CObject* made = CGType::Clone(pb);
    // The cast also covers a null result from the base class, and the test against this avoids
    // copying the pie onto itself.
    if (auto* copy = dynamic_cast<CGPie*>(made); copy && copy != this) {
        copy->startAngle = startAngle;
        copy->seriesIndex = seriesIndex;
    }
    return made;
}

// One routine serves both directions: store writes the members to the dictionaries, and otherwise
// they are read back. Without contents the work ends after the base class call.
void CGPie::RegisterCGTypeProperties(bool store) {
    CGType::RegisterCGTypeProperties(store);
    CGContents* contents = Contents();
    if (!contents) return;
    Int16Property2Dict(kPropCgPieShownSeries, &seriesIndex, store);
    FixedProperty2Dict(kPropCgPieStartAngle, &startAngle, store);
    CObjectDict* dict = contents->ScalerDict();
    if (store) {
        if (CGScaler* axis = PieAxis()) dict->Set(kCgAxisKeyPie, axis, nullptr);
    } else {
        auto* axis = dynamic_cast<CGScaler*>(dict->LookupObj(kCgAxisKeyPie));
        if (axis) {
            axis->SetAxisKind(kListTagSeriesY);
            SetAxis(2, axis);
        } else {
            axis = new CGScaler(this, contents, kListTagSeriesY, kCgAxisKeyPie);
            axis->Init();
            dict->Set(kCgAxisKeyPie, axis, nullptr);
            SetAxis(2, axis);
            // Gives up the reference from new. The axis is still used below, which relies on the
            // dictionary or the axis slot keeping it alive.
            axis->Release();
        }
        // The cleared and the set masks share no bits, so their order does not matter here; the
        // remaining flags of an axis taken from the dictionary are kept.
        axis->SetFlags((axis->Flags() & ~kPieAxisClearedFlags) | kPieAxisSetFlags);
        axis->SetFlags(axis->Flags() | kPieAxisPercent);
        // A dictionary without the first rotation leaves the three rotations and the 3D view
        // parameters untouched.
        if (!IsPropInDict(kPropCgPieRotation[0])) return;
    }
    for (int i = 0; i < 3; ++i) {
        int16_t r = Rotation(i);
        Int16Property2Dict(kPropCgPieRotation[i], &r, store);
        SetRotation(i, r);
    }
    if (!store)
        if (CGView3DParam* params = contents->ViewParams())
            params->SetRotate(Rotation(0), Rotation(1), Rotation(2));
}

void CGPie::NewSeriesCreated(CGSelection* selection, CGSeries* series, bool select) {
    CGContents* contents = Contents();
    // The new series becomes the shown one when it is to be selected; the old selection is cleared
    // in either case, before the base class acts on it.
    if (select && series && contents && contents->SeriesList())
        seriesIndex = contents->SeriesList()->GetIndexByCGSeries(series);
    if (selection) selection->Clear();
    CGType::NewSeriesCreated(selection, series, select);
}

// ---- layout and drawing ----

TRect CGPie::GetDispRect(CGFocus*) {
    // The circle with the farthest segment pulled out, and its depth in the modes with one.
    double reach = kCgPieRadius;
    // The farthest pull-out widens the whole circle, and negative ones count as 0. With a farthest
    // pull-out of 50, r is 153; if the depth mode is on and GetYMove gives 10, depth is 30 and the
    // rectangle reaches 168 up and down but 153 sideways.
    CGSeries* shown = ShownSeries();
    if (CGValueList* pulls = shown ? shown->ValueList(kListTagPullOut) : nullptr)
        for (int32_t i = 1; i <= pulls->Count(); ++i)
            if (double p = 0; pulls->GetNumWithLimitAt(i, &p, nullptr, kCgPieMaxPullOut))
                reach = std::max(reach, kCgPieRadius + std::max(p, 0.0));
    double depth = 0;
    if (CGContents* contents = Contents(); contents && (contents->DisplayFlags() & kDisplay2DDepth))
        depth = 3 * std::fabs(GetYMove());
    const double r = reach + kCgPieMargin;
    // Rounds to the nearest 1/65536, halves away from zero, so the rectangle stays symmetrical
    // about the centre.
    auto fixed = [](double v) {
        return static_cast<Fixed>(std::trunc(v * 65536.0 + (v < 0 ? -0.5 : 0.5)));
    };
    return TRect(fixed(-r), fixed(-r - depth / 2), fixed(r), fixed(r + depth / 2));
}

void CGPie::ValidateCache(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache) return;
    CGPieFocusFlags(focus);
    if (CGScaler* axis = PieAxis()) {
        axis->ValidateForCache(cache->ViewKey());
        axis->SetNumAccept(kCgPieAcceptance);
    }
    DisplaySelfStart(focus);
}

void CGPie::DisplaySelfStart(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    CGContents* contents = Contents();
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    // Leaving here does not set kCacheDrew, and that is how a chart without series ends up with
    // nothing drawn by DisplaySelf.
    if (!cache || !list || list->CountSeries(3) == 0) return;
    ClampSeriesIndex();
    cache->SetStateFlags(kCacheDrew | kCacheRecalculated, true);
    // The circle and its pull-outs are known ahead, so one fit lays the pie out.
    CalcDisplaySize(focus, false);
}

void CGPie::DisplayBack(CGFocus* focus) {
    if (CGSeries* shown = focus ? ShownSeries() : nullptr) shown->DisplaySelf(focus);
}

void CGPie::DisplayTicks(CGFocus* focus) {
    // In a hit test the labels name the shown series: a click on one selects the label.
    DrawSeriesExtras(focus, ShownSeries(), kDisplayerExtrasAll);
}

void CGPie::DisplaySelf(CGFocus* focus) {
    TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (!cache) return;
    CGPieFocusFlags(focus);
    if (CGScaler* axis = PieAxis()) axis->ValidateForCache(cache->ViewKey());
    if (!(cache->StateFlags() & kCacheDrew)) return;
    // Hit testing runs in the opposite order to drawing: labels are painted last, over the
    // segments, so they are asked first.
    if (focus->HitTesting()) {
        DisplaySelfEnd(focus);
        DisplayBack(focus);
        return;
    }
    DisplayBack(focus);
    DisplaySelfEnd(focus);
}

bool CGPie::WantToTrack(CView* view, IFocus* focus, TToken* hit, const TPoint& point,
                        CGContents* contents, uint8_t modifiers, int16_t clicks, int32_t* result,
                        TToken*, uint32_t, uint8_t) {
    // Refusals report 0 except a press too far from the anchor, which reports kCgTrackNotMoved.
    // The return value tells the caller whether a drag was run.
    if (result) *result = 0;
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    if (!view || !list || seriesIndex < 1 || seriesIndex > list->CountSeries(3)) return false;
    CGSeries* shown = ShownSeries();
    if (!hit || !shown || hit->Object() != shown) return false;
    CGSelection* selection = contents->GetSelection(0, nullptr);
    // Tokens are counted from 1, so 0 means the pressed segment is not selected and a drag does
    // not start.
    if (!selection || selection->IndexOfToken(*hit) == 0) return false;
    TGSel sel;
    if (!TGSel::From(hit->PartCode(), &sel) || sel.index == 0) return false;
    auto* displayer = dynamic_cast<CGPieDisplayer*>(shown->Displayer());
    if (!displayer) return false;
    CGFocus chart(focus, contents, view, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
    // The press must be near the segment's outer point.
    TGVector anchor;
    if (!displayer->GetFirstVectorAt(&chart, sel.index, &anchor)) return false;
    TPoint p;
    chart.TransAllDot(&p, &anchor);
    TPoint pixel;
    view->GetDevicePointSize(&pixel);
    // The grab area is measured in device pixels but compared in view coordinates. A pixel size of
    // 0x8000 gives 0x38000, 3.5 units to either side; a size of zero or less falls back to one
    // unit per pixel.
    const Fixed gx = kCgPieGrabPixels * (pixel.x > 0 ? pixel.x : 0x10000);
    const Fixed gy = kCgPieGrabPixels * (pixel.y > 0 ? pixel.y : 0x10000);
    TRect grab(p.x - gx, p.y - gy, p.x + gx, p.y + gy);
    if (!grab.Contains(point)) {
        if (result) *result = kCgTrackNotMoved;
        return false;
    }
    // This refusal comes before WantChange, so a drag that cannot run does not announce a change
    // to the contents.
    if (CGValueList* pulls = shown->ValueList(kListTagPullOut); pulls && pulls->Formula() != 0)
        ThrowError(kStatusCgPullOutFromFormula);
    contents->WantChange();
    // The clicked segment first, then the other selected segments of the shown series.
    std::vector<int32_t> indexes{sel.index};
    // The pressed segment must stay first because the tracker measures the mouse's way along the
    // first segment's pull direction. With 2, 5 and 3 selected and 5 pressed, the list is 5, 2, 3.
    // The search keeps a segment from entering twice.
    for (const TToken& t : selection->Tokens()) {
        TGSel other;
        if (t.Object() != shown || !TGSel::From(t.PartCode(), &other)) continue;
        if (other.index != 0 && other.index != sel.index &&
            std::find(indexes.begin(), indexes.end(), other.index) == indexes.end())
            indexes.push_back(other.index);
    }
    // The tracker keeps a plain pointer to chart, so chart must be declared before it; locals are
    // destroyed in reverse order, and the tracker goes first.
    CGPieTracker tracker(view, &chart, point, contents, indexes.data(),
                         static_cast<int32_t>(indexes.size()));
    const int32_t answer = tracker.MouseDown(point, modifiers, clicks);
    if (result) *result = answer;
    return true;
}
