/*
 * Places each value of a series in a ternary chart from three shares, and writes those shares as
 * its label. Registering with a series binds three lists: the first share takes the inherited X
 * list, the second the ordinary value list and the third a pointer of its own. MakeCacheAt turns
 * the shares into a point through the chart's CGTernary type, and the inherited drawing joins the
 * points into a line, while the area kind fills a polygon instead. Label calls run through
 * LabelOf, which finds the first and third share, to TernaryText, which composes the words and
 * draws or erases them.
 */
#include "extensions/Chartwork/displayers/ternary_displayer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/displayers/common_properties.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/displayers/std_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_text.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/ternary_type.h"
#include "storage/documents/mivo_document.h"

#include <cmath>
#include <string>

namespace {

constexpr uint32_t kFieldTernarySetting = 0x1964815;
constexpr uint32_t kFieldTernaryThird = 0x1964835;
constexpr uint32_t kTernaryValueListRef = 0x16C1052;
constexpr Fixed kTernarySetting = 0x20000;
constexpr uint32_t kParamTernaryOwner = 0x3C037;
constexpr uint32_t kParamTernaryContents = 0x16A8817;
constexpr uint32_t kTernaryContentsRef = 0x16A8852;
// The line: geometry kind 3 with symbols, drop lines and cluster spacing; the area: geometry
// kind 5, without labels beside the point, line or symbols.
constexpr uint32_t kTernaryLineCleared = 0x8000;
constexpr uint32_t kTernaryLineNew = 0x619E;
constexpr uint32_t kTernaryAreaCleared = 0x4000 | kDispLineSeries | kDispSymbols;
constexpr uint32_t kTernaryAreaNew = 0xA000;
// An axis is shown unless one of these flags is set.
constexpr uint32_t kTernaryAxisHidden = 0x94000000;
constexpr char16_t kShareSeparator[] = u"; ";

// One set of templates serves both kinds. Each instance constructs its own T, so a stored or newly
// made area does not come back as the line kind.
template <class T>
CObject* MakeStoredTernaryKind(const RItem& item, TClassInstanceSize size) {
    return new T(item, size);
}
template <class T>
CObject* MakeTernaryKind(uintptr_t owner, uintptr_t contents) {
    return new T(reinterpret_cast<CObject*>(owner), reinterpret_cast<CGContents*>(contents));
}
template <class T>
void RegisterTernaryMaker(uint32_t tag) {
    const int32_t maker = RegisterMaker(tag, &MakeTernaryKind<T>);
    gConstructorList->AddParameter(maker, kParamTernaryOwner, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamTernaryContents, kTernaryContentsRef, 0, 4, 0);
}

// Null when any link is absent or when the chart is of another type, so callers need a single
// test.
CGTernary* TernaryOf(CGSeries* series) {
    CGContents* contents = series ? series->Contents() : nullptr;
    return contents ? dynamic_cast<CGTernary*>(contents->GetType()) : nullptr;
}

// A share of a value: 0 when the list has no number there.
double Share(CGValueList* list, int32_t index, CGScaler* axis) {
    // A number that is not finite counts as 0 too. Shares of 2, nothing and 3 are therefore placed
    // as 2, 0 and 3, and the value is not dropped for one empty cell.
    double v = 0;
    if (!list || list->GetNumAt(index, &v, axis) == 0 || !std::isfinite(v)) return 0;
    return v;
}

} // namespace

TClass CGTernaryDisplayer::sClass(kCGTernaryDisplayerClassTag, kCGStdXY2DDisplayerClassTag, 0,
                                  &CGTernaryDisplayer::RegisterClass);
TClass CGTernaryAreaDisplayer::sClass(kCGTernaryAreaDisplayerClassTag, kCGTernaryDisplayerClassTag,
                                      0, &CGTernaryAreaDisplayer::RegisterClass);

void CGTernaryDisplayer::RegisterClass() {
    RegisterTernaryMaker<CGTernaryDisplayer>(kCGTernaryDisplayerClassTag);
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGTernaryDisplayer),
                                                &MakeStoredTernaryKind<CGTernaryDisplayer>);
    gClassList->AddField(c, kFieldTernarySetting, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CGTernaryDisplayer, setting));
    // Like the base's X list, the third list is a borrowed pointer, stored as not owned and left
    // uncounted. The first share needs no field here because the base class registers the X list.
    gClassList->AddField(c, kFieldTernaryThird, kTernaryValueListRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGTernaryDisplayer, thirdValues));
    gClassList->MarkFieldUncounted(kFieldTernaryThird);
}

// No fields are added for the area: the setting and the third list are registered with
// CGTernaryDisplayer, its parent class.
void CGTernaryAreaDisplayer::RegisterClass() {
    RegisterTernaryMaker<CGTernaryAreaDisplayer>(kCGTernaryAreaDisplayerClassTag);
    gClassList->RegisterClass(&sClass, 0, sizeof(CGTernaryAreaDisplayer),
                              &MakeStoredTernaryKind<CGTernaryAreaDisplayer>);
}

CGTernaryDisplayer::CGTernaryDisplayer(const CObject* owner, CGContents* contents)
    : CGStdXY2DDisplayer(owner, contents) {
    // Runs after the base constructor and adds to its bits: 0x706880 set there becomes 0x70699E
    // here.
    SetFeatures((Features() & ~kTernaryLineCleared) | kTernaryLineNew);
}
CGTernaryDisplayer::CGTernaryDisplayer(const RItem& item, TClassInstanceSize size)
    : CGStdXY2DDisplayer(item, size) {}

CGTernaryAreaDisplayer::CGTernaryAreaDisplayer(const CObject* owner, CGContents* contents)
    : CGTernaryDisplayer(owner, contents) {
    // The line constructor has already run, so its bits must be taken back: 0x4000, the line and
    // the symbols go, and 0x8000, which both base constructors cleared, is set again.
    SetFeatures((Features() & ~kTernaryAreaCleared) | kTernaryAreaNew);
}
// Neither kind sets its features when it is built from a stored item; only the constructors for
// new objects do.
CGTernaryAreaDisplayer::CGTernaryAreaDisplayer(const RItem& item, TClassInstanceSize size)
    : CGTernaryDisplayer(item, size) {}

CObject* CGTernaryDisplayer::Clone(TClonePB* pb) {
    // Must come before the base's Clone, which would otherwise make a plain CGStdXY2DDisplayer.
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGTernaryDisplayer(pb->destination, contents);
    CObject* made = CGStdXY2DDisplayer::Clone(pb);
    if (!pb || pb->phase != kClonePassMake) return made;
    if (auto* copy = dynamic_cast<CGTernaryDisplayer*>(made); copy && copy != this) {
        // The base's Clone has mapped the X list already. What is left is this class's own state:
        // the setting is copied as a number, the third list is looked up among the clones.
        copy->setting = setting;
        // Stays null when the list was not cloned along, so the copy never points at the source's
        // list.
        copy->thirdValues = nullptr;
        CMivoDocument* document = CGCloneTargetDocument(pb);
        CMivoDocument::TClonedPiece piece;
        if (document && thirdValues && document->FindClone(thirdValues, nullptr, 1, &piece) != 0)
            copy->thirdValues = dynamic_cast<CGValueList*>(piece.clone);
    }
    return made;
}

// Exists only to make the right type. Without it CGTernaryDisplayer::Clone would find no result
// and make the line kind; all copying of members is left to that method.
CObject* CGTernaryAreaDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGTernaryAreaDisplayer(pb->destination, contents);
    return CGTernaryDisplayer::Clone(pb);
}

void CGTernaryDisplayer::FlattenExtra(int16_t phase, void* parameterBlock) {
    CGStdXY2DDisplayer::FlattenExtra(phase, parameterBlock);
    // A back link that holds nothing: the series binds it again.
    if (phase == kFlattenReadExtra) thirdValues = nullptr;
}

int32_t CGTernaryDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    // Stopped before the base sees them, since the base would answer the X and Y tags with a list
    // formula, while the values here come from the three ternary lists.
    if (tag == kListTagSeriesX || tag == kListTagSeriesY || tag == 0x16B483A)
        return kStatusPropertyRefused;
    if (tag == kListTagTernaryFirst || tag == kListTagTernarySecond || tag == kListTagTernaryThird)
        return CGStdGetListFormula(this, tag, out, parameter);
    return CGStdXY2DDisplayer::GetProperty(tag, out, parameter, flag);
}

int32_t CGTernaryDisplayer::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    if (tag == kListTagTernaryFirst || tag == kListTagTernarySecond || tag == kListTagTernaryThird)
        return CGStdSetListFormula(this, tag, value, parameter);
    return CGStdXY2DDisplayer::SetProperty(tag, value, parameter);
}

void CGTernaryDisplayer::RegisterCGSeriesProperties(CGSeries* s, bool leaving) {
    // Calls CGDisplayer directly and steps over CGStdXY2DDisplayer, whose version would bind the X
    // list to the plain X tag.
    CGDisplayer::RegisterCGSeriesProperties(s, leaving);
    // Set on each registration, also when the series is null, so a value that was read or cloned
    // earlier does not outlast it.
    setting = kTernarySetting;
    if (!s) {
        SetXValueList(nullptr);
        thirdValues = nullptr;
        return;
    }
    // The same two-step look-up the base uses for its X list: GetValueList first, ValueList when
    // that gives null.
    auto fetch = [s](uint32_t tag) {
        CGValueList* list = s->GetValueList(tag, true);
        return list ? list : s->ValueList(tag);
    };
    // The order of the tags fixes the roles: MakeCacheAt and LabelShares later read the X list as
    // the first share and thirdValues as the third.
    SetXValueList(fetch(kListTagTernaryFirst));
    SetValueList(fetch(kListTagTernarySecond));
    thirdValues = fetch(kListTagTernaryThird);
}

int16_t CGTernaryDisplayer::NumOfValues(CGScaler* axis) {
    CGSeries* s = Series();
    // The longest list sets the count: lists of 5, 3 and 4 give 5, and the shorter ones supply a
    // share of 0 for the values they lack. Without a series the count is 0.
    int32_t most = 0;
    for (uint32_t tag : {kListTagTernaryFirst, kListTagTernarySecond, kListTagTernaryThird})
        if (CGValueList* list = s ? s->ValueList(tag) : nullptr)
            most = std::max<int32_t>(most, list->CountSpecial(axis));
    // Capped before the cast, as the answer has 16 bits: 40000 would turn negative but is answered
    // as 32767.
    return static_cast<int16_t>(std::min<int32_t>(most, INT16_MAX));
}

void CGTernaryDisplayer::MakeCacheAt(CGFocus*, int16_t index, void* out) {
    // The record is the single TGVector whose size the base constructor set. It is cleared first,
    // and an x of NaN marks a value that has no point.
    auto* point = static_cast<TGVector*>(out);
    *point = TGVector{};
    CGSeries* series = Series();
    CGTernary* ternary = TernaryOf(series);
    if (!series || !ternary) {
        point->x = std::nan("");
        return;
    }
    // Each share is read against its own axis, 1 to 3. The second comes from the series by its
    // tag, the others from the lists bound at registration.
    const double a = Share(XValueList(), index, ternary->Axis(1));
    const double b = Share(series->ValueList(kListTagTernarySecond), index, ternary->Axis(2));
    const double c = Share(thirdValues, index, ternary->Axis(3));
    // When PointOf finds no point for the shares, x is made a NaN afterwards, whatever it may have
    // written, and the value becomes a gap in the line.
    if (!ternary->PointOf(a, b, c, point)) point->x = std::nan("");
}

void CGTernaryDisplayer::GetLabelOffsetDirection(CGFocus*, int32_t, TPoint* direction,
                                                 uint32_t* kind) {
    // The same direction for every value, independent of its point. Either output may be null.
    if (direction) *direction = TPoint{IntToFixed(1), 0};
    if (kind) *kind = 0;
}

void CGTernaryDisplayer::LabelShares(int32_t index, double* first, double* third, bool* hasFirst,
                                     bool* hasThird) {
    // Answers only for the first and third share; the second reaches the label as the y the caller
    // already has. Where a flag stays false, its number must not be used.
    CGTernary* ternary = TernaryOf(Series());
    *hasFirst = *hasThird = false;
    if (!ternary) return;
    // A single one of the hidden bits is enough: an axis with only 0x04000000 set counts as
    // hidden, and its share is left out of the label.
    auto shown = [](CGScaler* axis) { return axis && !(axis->Flags() & kTernaryAxisHidden); };
    if (CGValueList* list = XValueList(); list && shown(ternary->Axis(1)))
        *hasFirst = list->GetNumAt(index, first, ternary->Axis(1)) == 1;
    if (thirdValues && shown(ternary->Axis(3)))
        *hasThird = thirdValues->GetNumAt(index, third, ternary->Axis(3)) == 1;
}

bool CGTernaryDisplayer::TernaryText(TGText* text, int32_t index, const TGVector& point,
                                     double* second, double* first, double* third, bool erase) {
    CGSeries* series = Series();
    // With nothing to write the answer is true, as for a label that was shown; false is left to
    // the drawing calls at the end.
    if (!text || !series || !text->focus) return true;
    const uint32_t flags = series->CommonFlags();
    if (!(flags & kCommonLabelPlacementBits)) return true;
    const uint32_t kind = flags & kCommonLabelKindBits;
    // These labels carry no shares, so the base writes them. The calls name the base class on
    // purpose: a plain DrawText would come back through LabelOf to this method without end.
    if (kind == kCommonLabelSeriesName || kind == kCommonLabelCategory ||
        kind == kCommonLabelFormula) {
        return erase ? CGStdXY2DDisplayer::InvalidateText(text, index, point, second, nullptr)
                     : CGStdXY2DDisplayer::DrawText(text, index, point, second, nullptr);
    }
    // The numbers: first share, second share, third share, those given.
    std::u16string words;
    // Shares of 20, 30 and 50 read "20; 30; 50" in a plain number format. With the second one null
    // the text is "20; 50", because the separator is added only once there are words before it.
    for (double* v : {first, second, third}) {
        if (!v || std::isnan(*v)) continue;
        TempRef<CStr> number;
        number.Attach(text->focus->NumberString(*v, text));
        if (!words.empty()) words += kShareSeparator;
        words += number->ToUTF16();
    }
    // All shares hidden or missing: no empty string is sent to the focus.
    if (words.empty()) return true;
    TempRef<CStr> shown;
    shown.Attach(new CStr(words.c_str()));
    return erase ? text->InvalidateString(point, shown.Get())
                 : text->DrawString(point, shown.Get());
}

bool CGTernaryDisplayer::LabelOf(TGText* text, int32_t index, const TGVector& at, double* y,
                                 bool erase) {
    double first = 0, third = 0;
    bool hasFirst = false, hasThird = false;
    LabelShares(index, &first, &third, &hasFirst, &hasThird);
    // A null pointer is how a share that must not appear is passed on; TernaryText skips it.
    double* a = hasFirst ? &first : nullptr;
    double* c = hasThird ? &third : nullptr;
    return erase ? InvalidateTextTernary(text, index, at, y, a, c)
                 : DrawTextTernary(text, index, at, y, a, c);
}

bool CGTernaryDisplayer::DrawText(TGText* text, int32_t index, const TGVector& at, double* y,
                                  double*) {
    // The x argument is dropped, as LabelShares fetches the first and third share by index itself.
    return LabelOf(text, index, at, y, false);
}

bool CGTernaryDisplayer::InvalidateText(TGText* text, int32_t index, const TGVector& at, double* y,
                                        double*) {
    return LabelOf(text, index, at, y, true);
}

// Mind the order of the numbers: the parameters run second, first, third, while the text is
// written first, second, third.
bool CGTernaryDisplayer::DrawTextTernary(TGText* text, int32_t index, const TGVector& point,
                                         double* second, double* first, double* third) {
    return TernaryText(text, index, point, second, first, third, false);
}

bool CGTernaryDisplayer::InvalidateTextTernary(TGText* text, int32_t index, const TGVector& point,
                                               double* second, double* first, double* third) {
    return TernaryText(text, index, point, second, first, third, true);
}

int16_t CGTernaryAreaDisplayer::GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) {
    // Goes past the exchange of colours in CGStdXY2DDisplayer, so for an area the fore sub-part
    // means the fore colour.
    return CGDisplayer::GetColor(part, where, ioFlags);
}

void CGTernaryAreaDisplayer::SetColor(int16_t colour, uint8_t flags, const TValue* part) {
    // Has to bypass the same class as GetColor does; otherwise a colour set for one sub-part would
    // be read back from another.
    CGDisplayer::SetColor(colour, flags, part);
}

void CGTernaryAreaDisplayer::DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) {
    // Replaces the base's line pass altogether, so the series' line flag is not tested here.
    // DisplaySelf is inherited and still passes the range from 1 to the number of values.
    CGDrawPointPolygon(this, focus, first, last, true);
}
