/*
 * Draws a series on a spider chart, either as a closed line through its points or as a filled
 * polygon. MakeCacheAt turns a value into a point at a distance along its own leg, and the line's
 * DisplayAllAtOnce has the vectors cache built before it reads the points back and joins them. The
 * area kind derives from the line kind, inherits its point calculation, and replaces the feature
 * bits, the colour handling and the final drawing.
 */
#include "extensions/Chartwork/displayers/spider_displayer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/displayers/std_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "extensions/Chartwork/types/spider_type.h"

#include <cmath>

namespace {

constexpr uint32_t kFieldSpiderSetting = 0x1997015;
constexpr Fixed kSpiderSetting = 0x20000;
constexpr uint32_t kParamSpiderOwner = 0x3C037;
constexpr uint32_t kParamSpiderContents = 0x16A8817;
constexpr uint32_t kSpiderContentsRef = 0x16A8852;
// The line: geometry kind 2 with symbols and line; the area: geometry kind 5, neither.
constexpr uint32_t kSpiderLineCleared = 0xA000;
constexpr uint32_t kSpiderLineNew = 0x4880;
// These two masks are the line's pair exchanged, so the area's constructor undoes exactly what the
// line's constructor did just before it.
constexpr uint32_t kSpiderAreaCleared = 0x4880;
constexpr uint32_t kSpiderAreaNew = 0xA000;
constexpr uint32_t kSpiderSeriesLine = 0x800;

template <class T>
CObject* MakeStoredSpiderKind(const RItem& item, TClassInstanceSize size) {
    return new T(item, size);
}
template <class T>
CObject* MakeSpiderKind(uintptr_t owner, uintptr_t contents) {
    // The arguments arrive as plain integers and are turned back into pointers, owner first and
    // contents second.
    return new T(reinterpret_cast<CObject*>(owner), reinterpret_cast<CGContents*>(contents));
}

template <class T>
void RegisterSpiderMaker(uint32_t tag) {
    const int32_t maker = RegisterMaker(tag, &MakeSpiderKind<T>);
    // The parameters have to be added in the order in which MakeSpiderKind takes them.
    gConstructorList->AddParameter(maker, kParamSpiderOwner, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamSpiderContents, kSpiderContentsRef, 0, 4, 0);
}

} // namespace

TClass CGSpiderDisplayer::sClass(kCGSpiderDisplayerClassTag, kCGStdXY2DDisplayerClassTag, 0,
                                 &CGSpiderDisplayer::RegisterClass);
TClass CGSpiderAreaDisplayer::sClass(kCGSpiderAreaDisplayerClassTag, kCGSpiderDisplayerClassTag, 0,
                                     &CGSpiderAreaDisplayer::RegisterClass);

void CGSpiderDisplayer::RegisterClass() {
    RegisterSpiderMaker<CGSpiderDisplayer>(kCGSpiderDisplayerClassTag);
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGSpiderDisplayer),
                                                &MakeStoredSpiderKind<CGSpiderDisplayer>);
    // The field is registered for the line kind only; the area names that class as its base and
    // registers no field of its own.
    gClassList->AddField(c, kFieldSpiderSetting, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CGSpiderDisplayer, setting));
}

void CGSpiderAreaDisplayer::RegisterClass() {
    RegisterSpiderMaker<CGSpiderAreaDisplayer>(kCGSpiderAreaDisplayerClassTag);
    gClassList->RegisterClass(&sClass, 0, sizeof(CGSpiderAreaDisplayer),
                              &MakeStoredSpiderKind<CGSpiderAreaDisplayer>);
}

CGSpiderDisplayer::CGSpiderDisplayer(const CObject* owner, CGContents* contents)
    : CGStdXY2DDisplayer(owner, contents) {
    SetFeatures((Features() & ~kSpiderLineCleared) | kSpiderLineNew);
}

// Building from an item sets no feature bits here, unlike the constructor above.
CGSpiderDisplayer::CGSpiderDisplayer(const RItem& item, TClassInstanceSize size)
    : CGStdXY2DDisplayer(item, size) {}

CGSpiderAreaDisplayer::CGSpiderAreaDisplayer(const CObject* owner, CGContents* contents)
    : CGSpiderDisplayer(owner, contents) {
    SetFeatures((Features() & ~kSpiderAreaCleared) | kSpiderAreaNew);
}

CGSpiderAreaDisplayer::CGSpiderAreaDisplayer(const RItem& item, TClassInstanceSize size)
    : CGSpiderDisplayer(item, size) {}

CObject* CGSpiderDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGSpiderDisplayer(pb->destination, contents);
    CObject* made = CGStdXY2DDisplayer::Clone(pb);
    // The copy is skipped when the base returns this object or something of another kind.
    if (auto* copy = dynamic_cast<CGSpiderDisplayer*>(made); copy && copy != this)
        copy->setting = setting;
    return made;
}

CObject* CGSpiderAreaDisplayer::Clone(TClonePB* pb) {
    // The area kind is made before handing on to the line's Clone, which then carries the setting
    // over.
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGSpiderAreaDisplayer(pb->destination, contents);
    return CGSpiderDisplayer::Clone(pb);
}

int32_t CGSpiderDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    // A point's place comes from its index and its value alone, so X values are refused for this
    // series.
    if (tag == kListTagSeriesX) return kStatusPropertyRefused;
    return CGStdXY2DDisplayer::GetProperty(tag, out, parameter, flag);
}

void CGSpiderDisplayer::RegisterCGSeriesProperties(CGSeries* series, bool leaving) {
    // Calls the root displayer directly and so passes over the direct base's version. The setting
    // is put back to its starting value whether the series is entering or leaving.
    CGDisplayer::RegisterCGSeriesProperties(series, leaving);
    setting = kSpiderSetting;
}

// Writes one TGVector to out. A missing, infinite or undefined value gives a point whose x is not
// a number, which marks it as absent, while y and z stay zero.
void CGSpiderDisplayer::MakeCacheAt(CGFocus* focus, int16_t index, void* out) {
    auto* point = static_cast<TGVector*>(out);
    *point = TGVector{};
    CGSeries* series = Series();
    CGContents* contents = series ? series->Contents() : nullptr;
    auto* spider = contents ? dynamic_cast<CGSpider*>(contents->GetType()) : nullptr;
    CGScaler* axis = spider ? spider->ValueAxis() : nullptr;
    CGValueList* values = ValueList();
    double v = 0;
    // The order of the tests matters: v is filled by GetNumAt and may only be examined after that
    // call has succeeded.
    if (!spider || !axis || !axis->Scaling() || !values || values->GetNumAt(index, &v, axis) == 0 ||
        !std::isfinite(v)) {
        point->x = std::nan("");
        return;
    }
    // Each leg is scaled by itself: its own view key.
    const uint32_t viewKey = focus && focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
    const uint32_t key = CGSpider::LegKey(viewKey, index);
    // The distance counts from the lower end of the leg's scale: a value scaled to 50 on a leg
    // starting at 20 lies 30 out, and one at the lower end lies at 0.
    const double distance = axis->Scaling()->Scale(v, key) - axis->ScaleLower(key);
    // The axis is validated under the view's key, not under the key of the single leg.
    axis->ValidateForCache(viewKey);
    spider->GetBorderVector(point, index, distance);
}

void CGSpiderDisplayer::DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    // The cache is built even when the series shows no line, so this has to stay ahead of the flag
    // test.
    BuildVectorsCache(focus);
    if (!(series->CommonFlags() & kSpiderSeriesLine)) return;
    focus->SetLineColor(series->GetBackColor(0));
    TempRef<CFixedList> line(focus->Start3DLine(nullptr));
    if (!line) return;
    for (int32_t i = first; i <= last; ++i) {
        TGVector p;
        // Points that cannot be fetched are left out, so the line runs straight from the point
        // before to the point after: without value 3 it goes from 2 to 4.
        if (GetCacheAt(focus, i, &p)) focus->Add3DLinePoint(line.Get(), &p, 0);
    }
    // The ring closes at its first point.
    if (T3DLinePoint start; focus->Get3DLinePoint(line.Get(), 1, &start))
        focus->Add3DLinePoint(line.Get(), &start.v, 0);
    focus->End3DLine(line.Get(), series->GetForeColor(0));
}

int16_t CGSpiderAreaDisplayer::GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) {
    // Colours go straight to the root displayer, past the handling of the classes in between;
    // SetColor must do the same so that reading and writing agree.
    return CGDisplayer::GetColor(part, where, ioFlags);
}

void CGSpiderAreaDisplayer::SetColor(int16_t colour, uint8_t flags, const TValue* part) {
    CGDisplayer::SetColor(colour, flags, part);
}

void CGSpiderAreaDisplayer::DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) {
    // The area does not consult the series' line flag, and the whole polygon is drawn in one call.
    CGDrawPointPolygon(this, focus, first, last, true);
}
