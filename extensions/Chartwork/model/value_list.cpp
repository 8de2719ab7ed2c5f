/*
 * Keeps a list of chart values whose elements begin with a cell for a number, a text index or
 * nothing, and answers the numbers an axis asks for. SetValues compares incoming values with the
 * stored ones and rebuilds the list from the first difference on. Reads for an axis go through
 * GetNumAt, which may fill gaps; minimum, maximum, sum and stacking are worked out from those
 * reads on demand and kept until SetDirty clears cacheState. Text cells hold uses in a string pool
 * taken from the contents, so removing a cell has to give its use back. Cloning, formula links,
 * properties and the stored form build on the same cells.
 */
#include "extensions/Chartwork/model/value_list.h"

#include "calc/calculator/calc_interface.h"
#include "calc/format/format_list.h"
#include "components/styles/style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list_stream.h"
#include "core/number_text/arithmetic.h"
#include "core/numeric/float_helpers.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/formula_links.h"
#include "runtime/application/application.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The longest element a value list keeps: a text list's.
constexpr int32_t kMostElementBytes = int32_t(sizeof(TGTextValue));

// A series that takes no formula shows, for a long list, a text of the module's list 6001.
constexpr int32_t kLongFormulaList = 100;
constexpr int16_t kCgFormulaTextStrings = 6001;
constexpr int32_t kTextValuesTooMany = 3;

CObject* MakeValueList(const RItem& item, TClassInstanceSize size) {
    return new CGValueList(item, size);
}

// Acceptance flags an axis hands to every read (0 without axis).
uint16_t AcceptanceOf(const CGScaler* axis) {
    // Without an axis no refusal bit is set, so GetNumAt may answer with implicit values and
    // filled gaps.
    return axis ? axis->Acceptance() : 0;
}

// The double of a time value: its payload, which is laid out as a double.
double PayloadDouble(const TValue* value) {
    double d = 0;
    // A missing payload, or a value that states fewer bytes than a double has, leaves the answer
    // at 0. The bytes are copied, so the payload needs no particular alignment.
    if (value->payload && value->size >= static_cast<int16_t>(sizeof d))
        std::memcpy(&d, reinterpret_cast<const void*>(value->payload), sizeof d);
    return d;
}

// Null and empty values answer false, so a caller may go straight on to GetDouble after a true
// answer.
bool IsNumeric(const TValue* value) {
    return value && value->Type() != kTypeEmpty && value->Kind() == kKindNumeric;
}

// Holds a value made by a conversion.
struct THeldValue {
    // Takes over the caller's reference and gives it back when the scope ends, also when an
    // exception leaves it. Null is allowed.
    explicit THeldValue(TValue* v) : v(v) {}
    ~THeldValue() {
        if (v) v->Release();
    }
    // Two holders of one value would release the same reference twice, so copying is ruled out.
    THeldValue(const THeldValue&) = delete;
    THeldValue& operator=(const THeldValue&) = delete;
    TValue* v;
};

} // namespace

TClass CGValueList::sClass(kCGValueListClassTag, kCFixedListClassTag, 0,
                           &CGValueList::RegisterClass);

void CGValueList::RegisterClass() {
    // The cached minimum, maximum and sum, cacheState, stackCache and pool are not registered
    // below: the caches can be worked out again from the cells, and Pool() fetches the pool from
    // the contents.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGValueList), &MakeValueList);
    gClassList->AddField(c, kCgFieldListTag, kTypeTag, 0, VL_FIELD_OFFSET(CGValueList, tag));
    gClassList->AddField(c, kCgFieldListContents, kTypeCGContentsRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGValueList, contents));
    gClassList->AddField(c, kCgFieldListSeries, kTypeCGSeriesRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGValueList, series));
    // Back links: the contents and the series hold the list, not the other way round.
    gClassList->MarkFieldUncounted(kCgFieldListContents);
    gClassList->MarkFieldUncounted(kCgFieldListSeries);
    gClassList->AddField(c, kCgFieldListFormula, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CGValueList, formula));
    gClassList->AddField(c, kCgFieldListFlags, kTypeUInt16, 0,
                         VL_FIELD_OFFSET(CGValueList, listFlags));
    gClassList->AddField(c, kCgFieldListFormat, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CGValueList, picFormat));
}

// The base list is attached to the owner when there is one, else to the master of the contents,
// else to nothing. contents itself is also kept as its Master(), so OwnerGone matches that object
// and not the one handed in here.
CGValueList::CGValueList(CGContents* contents_, CGSeries* series_, uint32_t tag_, uint16_t flags,
                         const CObject* owner)
    : CFixedList(owner       ? owner
                 : contents_ ? contents_->Master()
                             : nullptr,
                 sizeof(TGValue), 8, 0, 0, kTGValueRecordTag),
      tag(tag_), contents(contents_ ? contents_->Master() : nullptr), series(series_),
      listFlags(flags) {
    SetDirty();
}

// For lists whose elements are longer than a cell. The size has to lie between that of TGValue and
// kMostElementBytes: outside that range CellAt answers empty cells and StoreCell does nothing.
CGValueList::CGValueList(CGContents* contents_, CGSeries* series_, uint32_t tag_, uint16_t flags,
                         int16_t elementSize, uint32_t elementType)
    : CFixedList(contents_ ? contents_->Master() : nullptr, elementSize, 8, 0, 0, elementType),
      tag(tag_), contents(contents_ ? contents_->Master() : nullptr), series(series_),
      listFlags(flags) {
    SetDirty();
}

CGValueList::CGValueList(const RItem& item, TClassInstanceSize size) : CFixedList(item, size) {}

// These two references are the list's own, taken in SetStackingInfoCache and Pool(). contents and
// series are uncounted back links and must not be released here.
CGValueList::~CGValueList() {
    if (stackCache) stackCache->Release();
    if (pool) pool->Release();
}

// Passes the present format through the contents' default; a list without contents keeps the
// format it has.
void CGValueList::Init() {
    if (contents) picFormat = contents->DefaultPicFormat(picFormat, 0);
}

// Indexes count from 1. An index outside the list gives an empty cell instead of an error, which
// lets GetDirectNumAt and EqualString pass their index on unchecked.
TGValue CGValueList::CellAt(int32_t index) {
    if (index < 1 || index > Count()) return TGValue::Empty();
    // Every element begins with its cell; a text list's elements are longer.
    if (ElementSize() < int32_t(sizeof(TGValue)) || ElementSize() > kMostElementBytes)
        return TGValue::Empty();
    // GetAt copies a whole element, so the buffer has room for the longest one; the cell is then
    // cut from its front.
    uint8_t element[kMostElementBytes] = {};
    GetAt(index, element);
    TGValue cell;
    std::memcpy(static_cast<void*>(&cell), element, sizeof(TGValue));
    return cell;
}

// Reads the whole element first and replaces just its front, so the kind and part of a text list's
// element survive. The index is not checked here, and neither the old cell's text nor the caches
// are dealt with: SetNumAt does both around this call.
void CGValueList::StoreCell(int32_t index, const TGValue& cell) {
    if (ElementSize() < int32_t(sizeof(TGValue)) || ElementSize() > kMostElementBytes) return;
    uint8_t element[kMostElementBytes] = {};
    GetAt(index, element);
    std::memcpy(element, static_cast<const void*>(&cell), sizeof(TGValue));
    ReplaceAt(index, element);
}

// True when list and axis agree on whether values are points in time. No axis counts as an axis
// without time points, so a list of time points is then inconsistent and GetNumAt answers 0 for
// it.
bool CGValueList::IsTimeConsistent(CGScaler* axis) const {
    const bool scalingPoints = axis && (axis->ScalingFlags() & kScalingTimePoints);
    return ((listFlags & kListTimePoints) != 0) == scalingPoints;
}

// Answers 0 for no number, 1 for a stored, implicit, zero-filled or interpolated one, and 2 for
// one continued over a gap. After a 0 the content of out means nothing.
uint16_t CGValueList::GetNumAt(int32_t n, double* out, CGScaler* axis) {
    // Value numbers count from 1: nothing stands before the first, not even a filled-in value.
    if (n < 1) return 0;
    uint16_t acc = AcceptanceOf(axis);
    const bool stacks = axis && axis->Stacks();
    // A stacking axis takes negative numbers by their size: the refusal of negatives is lifted
    // here and the sign is turned at the end, so a stored -5 is answered as 5.
    if (stacks) acc &= static_cast<uint16_t>(~kAcceptNoNegative);
    if (!IsTimeConsistent(axis)) return 0;
    const int32_t count = Count();
    uint16_t answer = 0;
    if (n >= 1 && n <= count && CellAt(n).GetNum(out, acc)) {
        answer = 1;
    } else if (n > count && count == 0 && !(acc & kAcceptNoImplicit) &&
               (listFlags & kListImplicitMask)) {
        // Implicit values exist just for a list with no elements at all. With kListImplicitIndex,
        // value number 4 of an empty list is 4.
        const uint16_t mode = listFlags & kListImplicitMask;
        if (listFlags & kListTimePoints) return 0;
        if (mode == kListImplicitIndex) {
            *out = n;
            return 1;
        }
        if (mode == kListImplicitOne) {
            *out = 1.0;
            return 1;
        }
        if (mode == kListImplicitZero && !(acc & kAcceptZeroBits)) {
            *out = 0.0;
            return 1;
        }
        // Reached when the implicit mode is none of the above or its zero is refused. The list is
        // empty, so FillGap finds no neighbours and can answer with nothing but its zero.
        answer = FillGap(n, out, acc);
    } else {
        answer = FillGap(n, out, acc);
    }
    if (answer && stacks && *out < 0) *out = -*out;
    return answer;
}

// Chooses by the series' handling of empty values, in fixed order: zero first, then interpolating,
// then continuing. A kind the acceptance flags refuse is passed over for the next one; without a
// series nothing is filled.
uint16_t CGValueList::FillGap(int32_t n, double* out, uint16_t acc) {
    const uint16_t handling = series ? series->EmptyValueHandling() : 0;
    if (!handling) return 0;
    const int32_t count = Count();
    // A number past the end is treated as the last element: value 7 of a list of 5 searches from
    // element 5.
    const int32_t i = std::min(n, count);
    if ((handling & kEmptyAxisValue) && !(acc & kAcceptZeroBits) &&
        !(listFlags & kListTimePoints)) {
        *out = 0.0;
        return 1;
    }
    uint16_t found = 0;
    if ((handling & kEmptyInterpolate) && !(acc & kAcceptNoImplicit))
        found = 1;
    else if ((handling & kEmptyContinue) && !(acc & kAcceptNoContinue))
        found = 2;
    if (!found) return 0;
    // Interpolating and continuing share the search below and differ in the code they answer.
    double before = 0, after = 0, x;
    bool hasBefore = false, hasAfter = false;
    // Both searches begin at i itself and stop at the nearest number on their side. For the cells
    // 2, empty, empty, 8 both gaps become 5: the mean of the neighbours, not weighted by distance.
    for (int32_t k = i; k >= 1 && !hasBefore; --k)
        if (CellAt(k).GetNum(&x, acc)) {
            before = x;
            hasBefore = true;
        }
    // For an empty list i is 0, which is no element, so the search upwards begins at 1 and ends at
    // once.
    for (int32_t k = std::max(i, 1); k <= count && !hasAfter; ++k)
        if (CellAt(k).GetNum(&x, acc)) {
            after = x;
            hasAfter = true;
        }
    if (hasBefore && hasAfter)
        *out = (before + after) * 0.5;
    else if (hasBefore)
        *out = before;
    else if (hasAfter)
        *out = after;
    else
        return 0;
    return found;
}

bool CGValueList::GetNumWithLimitAt(int32_t index, double* out, CGScaler* axis,
                                    const double& limit) {
    if (!GetNumAt(index, out, axis)) return false;
    // The limit works as a ceiling: with a limit of 10 a value of 12 becomes 10, and one of 7
    // stays.
    if (limit < *out) *out = limit;
    return true;
}

// Reads the stored cell alone: no time check, no implicit value, no filled gap and no turned sign,
// unlike GetNumAt.
bool CGValueList::GetDirectNumAt(int32_t index, double* out, uint16_t flags) {
    return CellAt(index).GetNum(out, flags);
}

// Fetched from the contents on first need and then held by a reference of the list's own, so it
// stays usable after OwnerGone has cleared contents. While there is no pool the answer is null and
// the next call tries again.
CStrList* CGValueList::Pool() {
    if (!pool && contents && contents->StringPool()) {
        pool = contents->StringPool();
        pool->AddRef();
    }
    return pool;
}

// Gives back the one use a text cell has of its pool text. Cells without a text, and indexes
// beyond the pool's end, are left alone.
void CGValueList::ReleaseText(const TGValue& cell) {
    const int32_t text = cell.GetTextIndex();
    CStrList* strings = text > 0 ? Pool() : nullptr;
    if (strings && text <= strings->Count()) strings->DeleteAt(text);
}

// The zeroed buffer also gives a text list's element a kind and a part of 0. The caches are not
// reset here; SetNumAt does that once after its loop.
void CGValueList::AppendEmpty() {
    if (ElementSize() < int32_t(sizeof(TGValue)) || ElementSize() > kMostElementBytes) return;
    uint8_t element[kMostElementBytes] = {};
    const TGValue empty = TGValue::Empty();
    std::memcpy(element, static_cast<const void*>(&empty), sizeof(TGValue));
    CFixedList::InsertBefore(Count() + 1, element, true);
}

// Grows the list with empty cells up to the index: setting value 5 in a list of 2 adds elements 3,
// 4 and 5 and then fills the last. An index below 1 or above kMaxListValues is ignored.
void CGValueList::SetNumAt(int32_t index, double* value) {
    if (index < 1 || index > kMaxListValues) return;
    while (Count() < index)
        AppendEmpty();
    TGValue cell = CellAt(index);
    // Has to come before the cell is overwritten, because the cell is the only place here that
    // knows the text's index.
    ReleaseText(cell);
    cell.SetNum(*value);
    StoreCell(index, cell);
    SetDirty();
}

// Changes existing elements and never grows the list, in contrast to SetNumAt. The two methods
// below keep the same rule.
void CGValueList::AddDirectNumAt(int32_t index, const double& x) {
    if (index < 1 || index > Count()) return;
    TGValue cell = CellAt(index);
    StoreCell(index, *cell.AddNum(x));
}

void CGValueList::ReplaceDirectIfSmaller(int32_t index, const double& x) {
    if (index < 1 || index > Count()) return;
    TGValue cell = CellAt(index);
    StoreCell(index, *cell.ReplaceNumIfSmaller(x));
}

void CGValueList::ReplaceDirectIfBigger(int32_t index, const double& x) {
    if (index < 1 || index > Count()) return;
    TGValue cell = CellAt(index);
    StoreCell(index, *cell.ReplaceNumIfBigger(x));
}

// Compares exactly, without tolerance. A NaN cell equals no number, and the flags argument has no
// influence.
bool CGValueList::Equal(int32_t index, const double& x, uint16_t) {
    if (index < 1 || index > Count()) return false;
    const TGValue cell = CellAt(index);
    return !cell.IsNaN() && cell.Raw() == x;
}

// Compares the value's string form with the cell's text. A cell without text, a missing pool or a
// value that makes no string all count as not equal.
bool CGValueList::EqualString(int32_t index, const TValue* value) {
    if (!value || !Pool()) return false;
    CStr* text = nullptr;
    if (!CellAt(index).GetText(Pool(), &text)) return false;
    bool equal = false;
    try {
        THeldValue converted(value->Convert(kTypeCStr));
        if (auto* s = dynamic_cast<CStr*>(converted.v ? converted.v->ObjectPayload() : nullptr))
            equal = text->Equal(*s, 0);
    } catch (CException* e) {
        // The exception ends here so that text, which GetText made, is still released below.
        e->Release();
    }
    text->Release();
    return equal;
}

// With a string in into the text is put there; with null GetText makes one, and the caller has to
// release it as EqualString does.
CStr* CGValueList::GetTextAt(int32_t index, CStr* into, uint16_t) {
    if (!Pool() || index < 1 || index > Count()) return nullptr;
    CStr* text = into;
    return CellAt(index).GetText(Pool(), &text) ? text : nullptr;
}

// The number of values the list stands for. A list with elements answers its own count; an empty
// one with implicit values borrows the length of the lists it goes with.
int32_t CGValueList::CountSpecial(CGScaler* axis) {
    if (axis && !IsTimeConsistent(axis)) return 0;
    const int32_t count = Count();
    if (count != 0 || !(listFlags & kListImplicitMask)) return count;
    CGValueList* reference = nullptr;
    if (axis && axis->IsCategoryAxis()) {
        if (contents) reference = contents->GetValueList(kListTagCategories, kListText);
    } else if (series) {
        reference = series->ValueList(kListTagSeriesX);
    }
    int32_t n = reference ? reference->Count() : 0;
    // The y values set a lower bound: an empty x list beside 12 y values counts as at least 12, so
    // each y gets an implicit x.
    if (series)
        if (CGValueList* y = series->ValueList(kListTagSeriesY)) n = std::max(n, y->Count());
    return n;
}

void CGValueList::CalcMinMax(CGScaler* axis) {
    const uint16_t acc = AcceptanceOf(axis);
    // The state also carries the acceptance flags it was computed with, so an axis with other
    // flags does not match here.
    if (cacheState == (acc | kCacheMinMax | kCacheStacking)) return;
    if (!(cacheState & kCacheMinMax)) {
        // Starting from the infinities leaves the maximum below the minimum when no number is
        // found; GetMinMax and GetSum turn that into false.
        minimum = VHInfinity();
        maximum = -VHInfinity();
        sum = 0;
        const int32_t n = CountSpecial(axis);
        // GetNumAt is used instead of the raw cells, so filled and implicit values count too: 3,
        // empty, 5 with interpolation gives a sum of 12.
        double x;
        for (int32_t i = 1; i <= n; ++i)
            if (GetNumAt(i, &x, axis)) {
                minimum = std::min(minimum, x);
                maximum = std::max(maximum, x);
                sum += x;
            }
    }
    // Stacking depends on the other series as well, so it has a state bit of its own. An axis that
    // does not stack drops the cache.
    if (!axis || !axis->Stacks())
        SetStackingInfoCache(nullptr);
    else if (!stackCache || !(cacheState & kCacheStacking))
        BuildStackingCache(axis);
    cacheState = acc | kCacheMinMax | kCacheStacking;
}

// Either pointer may be null. With no number in the list the infinities are still written and the
// answer is false.
bool CGValueList::GetMinMax(CGScaler* axis, double* min, double* max) {
    CalcMinMax(axis);
    if (min) *min = minimum;
    if (max) *max = maximum;
    return maximum >= minimum;
}

bool CGValueList::GetSum(CGScaler* axis, double* out) {
    CalcMinMax(axis);
    if (out) *out = sum;
    return maximum >= minimum;
}

// The new cache gets its reference before the old one loses its own, so handing in the cache
// already held does not free it. Null just drops the old one.
void CGValueList::SetStackingInfoCache(CFixedList* cache) {
    if (cache) cache->AddRef();
    if (stackCache) stackCache->Release();
    stackCache = cache;
    cacheState |= kCacheStacking;
}

// Walks the series of the axis's group in stacking order with running totals per value number, and
// stores a copy of the totals in the list of each series it handles. With 3 in the first series
// and 4 in the second, their entries are 3 and 7. One call thus serves the whole group, not just
// this list.
void CGValueList::BuildStackingCache(CGScaler* axis) {
    CGContents* contents = axis ? axis->Contents() : nullptr;
    if (!contents) return;
    // Holds the contents for the whole walk; the holder below releases them on every way out,
    // exceptions included.
    contents->AddRef();
    struct THold {
        CGContents* c;
        ~THold() { c->Release(); }
    } hold{contents};
    const int group = axis->IsSecondAxis() ? 2 : 1;
    const int32_t n = contents->CountSeries(group);
    // A type with reversed series stacks from the last one: of three series, step 1 takes number
    // 3.
    const bool reversed =
        contents->GetType() && (contents->GetType()->Options() & kTypeReversedSeries);
    std::vector<CGSeries*> order;
    for (int32_t k = 1; k <= n; ++k)
        if (CGSeries* s = contents->QuickGetCGSeries(reversed ? n + 1 - k : k, group))
            order.push_back(s);
    std::vector<TGStackEntry> previous;
    uint32_t previousClass = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        CGSeries* s = order[k];
        // 0 stands for no next series, just as previousClass starts with 0 for no previous one.
        const uint32_t nextClass = k + 1 < order.size() ? order[k + 1]->DisplayerClass() : 0;
        CGValueList* vl = s->GetValueList(axis);
        // A series without a list on this axis is passed over; the totals and previousClass stay
        // as they were.
        if (!vl) continue;
        if (!axis->HasStack()) axis->SetStack(group, false);
        // The length never shrinks from series to series, so a short list in the middle does not
        // lose the totals of a longer one below it. New places start at a total of 0.
        const size_t m = std::max(static_cast<size_t>(vl->CountSpecial(axis)), previous.size());
        previous.resize(m, TGStackEntry{0.0, kStackBottom | kStackTop});
        for (size_t j = 1; j <= m; ++j) {
            TGStackEntry& e = previous[j - 1];
            double v;
            // A missing value clears the flags but keeps the total, so the next series stands on
            // what lies below the gap.
            if (!vl->GetNumAt(static_cast<int32_t>(j), &v, axis)) {
                e.flags = 0;
                continue;
            }
            // A value is a bottom when nothing lies below it or the previous series is drawn by
            // another displayer class.
            if (e.cumulative > 0 && s->DisplayerClass() == previousClass)
                e.flags &= static_cast<uint16_t>(~kStackBottom);
            else
                e.flags |= kStackBottom;
            e.cumulative = v + e.cumulative;
            e.flags |= kStackTop;
            // A value is a top once the running total reaches the axis's sum, or when the next
            // series has another class. With 3 and 4 in two series of one class the sum is 7: the
            // 3 is no top, the 4 is.
            if (e.cumulative != axis->GetSumValue(static_cast<int32_t>(j)) &&
                nextClass == s->DisplayerClass())
                e.flags &= static_cast<uint16_t>(~kStackTop);
        }
        // The entries go into the series' cache in one block.
        auto* cache =
            new CFixedList(nullptr, sizeof(TGStackEntry), static_cast<int32_t>(m), 0, 0, 0);
        try {
            // The elements have to exist before the address of the first one is asked for; with m
            // at 0 there is none, and the copy is skipped.
            cache->SetArrayCount(static_cast<int32_t>(m), 0);
            if (m > 0) {
                THandle h;
                cache->ComputeAddress(1, &h, true);
                std::memcpy(h.Lock(), previous.data(), m * sizeof(TGStackEntry));
                cache->ReleaseAddress(1, &h, true);
            }
            // The list takes its own reference and gets kCacheStacking set. The reference from new
            // is given back afterwards on both paths.
            vl->SetStackingInfoCache(cache);
        } catch (...) {
            cache->Release();
            throw;
        }
        cache->Release();
        previousClass = s->DisplayerClass();
    }
}

// Answers 0 when there is no position. CalcMinMax runs first because it builds or drops the stack
// cache that is read here.
uint16_t CGValueList::GetStackPosition(CGScaler* axis, int32_t j, double* from, double* to) {
    CalcMinMax(axis);
    if (!stackCache || j < 1 || stackCache->Count() < j) return 0;
    TGStackEntry e;
    stackCache->GetAt(j, &e);
    if (to) {
        *to = e.cumulative;
        // The cache holds the upper end alone, so the lower end is found by taking the value off
        // again: a total of 7 with a value of 4 begins at 3.
        double v;
        if (!GetNumAt(j, &v, axis)) return 0;
        if (from) *from = e.cumulative - v;
    }
    if (axis && axis->Stacks100()) {
        // On a 100 percent axis the ends become shares of the whole: 3 to 7 out of 10 gives 0.3 to
        // 0.7. A sum of 0 or NaN gives 0 for both instead of a division.
        const double total = axis->GetSumValue(j);
        if (total == 0 || std::isnan(total)) {
            if (from) *from = 0;
            if (to) *to = 0;
        } else {
            if (from) *from /= total;
            if (to) *to /= total;
        }
    }
    // The added bit keeps an entry without flags apart from the answer 0.
    return e.flags | kStackAnswered;
}

// Fits the list to an axis in two separate steps: first the number format, then the kind of its
// values.
void CGValueList::ReadyForScaler(CGScaler* axis) {
    if (!axis) return;
    int16_t format = picFormat;
    const bool percentAxis = axis->Stacks100() || (axis->Flags() & kScalerPercent);
    if (series && percentAxis && (series->LabelKind() & 0x10000000u) && contents) {
        format = contents->DefaultPicFormat(format, 0x50657263); // 'Perc'
        // Remembers that the percent format was set here, so the branch below takes back just such
        // a format and leaves others alone.
        listFlags |= kListPercentFormat;
    } else if ((listFlags & kListPercentFormat) && contents) {
        format = contents->DefaultPicFormat(format, 0);
        listFlags &= static_cast<uint16_t>(~kListPercentFormat);
    }
    if (format != picFormat) SetPicFormat(format);
    // Texts and time points keep their kind, and an axis of time points changes nothing. Otherwise
    // the axis decides whether the numbers are time ranges.
    if (!(listFlags & (kListTimePoints | kListText)) &&
        !(axis->ScalingFlags() & kScalingTimePoints)) {
        listFlags &= static_cast<uint16_t>(~kListKindBits);
        if (axis->ScalingFlags() & kScalingTimeRanges) listFlags |= kListTimeRanges;
    }
}

// Turns the value into a cell by the kind of the list and appends it at the end, whatever its
// size. The answer 0 means nothing was added, and SetValues stops on it.
int32_t CGValueList::InsertInOrder(const TValue* value, uint16_t) {
    if (Count() >= kMaxListValues) {
        if (contents) contents->NoteUser(kCgNoteListFull);
        return 0;
    }
    if (listFlags & kListText) return 0;
    TGValue cell = TGValue::Empty();
    const uint32_t type = value ? value->Type() : kTypeEmpty;
    bool stored = true;
    // A list of time ranges takes durations and plain numbers, one of time points takes date-times
    // alone. What does not fit goes on to be kept as text.
    if (listFlags & kListTimeRanges) {
        if (type == kTypeDuration)
            cell.SetNum(PayloadDouble(value));
        else if (IsNumeric(value))
            cell.SetNum(value->GetDouble());
        else
            stored = false;
    } else if (listFlags & kListTimePoints) {
        if (type == kTypeDateTime)
            cell.SetNum(PayloadDouble(value));
        else
            stored = false;
    } else if (type == kTypeDuration) {
        cell.SetNum(PayloadDouble(value));
    } else if (!value || type == kTypeEmpty) {
        cell.SetNAN();
    } else if (IsNumeric(value)) {
        cell.SetNum(value->GetDouble());
    } else {
        stored = false;
    }
    if (!stored) {
        // Anything else is kept as a text of the string pool; a value that makes no string
        // becomes an empty cell.
        cell.SetNAN();
        if (value && Pool()) {
            try {
                THeldValue converted(value->Convert(kTypeCStr));
                if (auto* s =
                        dynamic_cast<CStr*>(converted.v ? converted.v->ObjectPayload() : nullptr))
                    cell.SetText(Pool(), s);
            } catch (CException* e) {
                e->Release();
                cell.SetNAN();
            }
        }
    }
    return InsertInOrder(static_cast<const void*>(&cell));
}

// The element comes without a type, so one whose size does not match the list's is refused with 0
// instead of being copied with a wrong length.
int32_t CGValueList::InsertInOrder(const void* element) {
    if (ElementSize() != AppendedElementBytes()) return 0;
    SetDirty();
    return CFixedList::InsertBefore(Count() + 1, element, true);
}

namespace {

// The label texts of a long series can take a while to fill: other threads get a moment at
// every hundredth step.
constexpr int32_t kPauseEvery = 100;

// Step 0 counts too: deletions are numbered from 0 and pause at the first one, values are numbered
// from 1 and pause first at the hundredth.
void PauseAtStep(bool pauses, int32_t step) {
    if (pauses && step % kPauseEvery == 0 && gApplication) gApplication->Pause();
}

} // namespace

// Answers whether the list changed. Equal values at the front are left untouched; from the first
// difference the old elements go and the new ones are appended. Stored 1, 2, 3, 4 against 1, 2, 9
// deletes elements 4 and 3, then adds 9. Null clears the list.
bool CGValueList::SetValues(const TValue* values, uint16_t textStyle) {
    const bool pauses = tag == kListTagLabelTexts;
    int32_t deleted = 0;
    const auto deleteAt = [&](int32_t index) {
        PauseAtStep(pauses, deleted++);
        DeleteAt(index);
    };
    if (!values) {
        if (Count() == 0) return false;
        // Goes from the end to the front, so the indexes still to be deleted stay valid.
        for (int32_t i = Count(); i >= 1; --i)
            deleteAt(i);
        SetDirty();
        return true;
    }
    const bool second = series && series->OnSecondAxis();
    const bool textList = (listFlags & kListText) != 0;
    uint32_t kind = textList ? kKindText : 0;
    // A kind the contents already know for this tag sets the list's flags before any element is
    // seen; a kind of 0 leaves the choice to the elements.
    if (!textList && contents) {
        kind = contents->GetKindForValueList(tag, second);
        if (kind) {
            listFlags &= static_cast<uint16_t>(~kListKindBits);
            if (kind == kTypeDuration) listFlags |= kListTimeRanges;
            if (kind == kTypeDateTime) listFlags |= kListTimePoints;
        }
    }
    // A list of values, or any value whose elements are read as a list's (a sheet's range of
    // cells that a formula answers).
    const bool isList =
        values->Type() == kTypeValueList || (!values->IsEmpty() && values->Kind() == kKindList);
    const int32_t n = isList ? TValueList::CountOf(values) : 1;
    const int32_t oldCount = Count();
    bool changed = false;
    int32_t walked = 0;
    for (int32_t i = 1; i <= n; ++i) {
        TValue* raw = isList ? static_cast<const TValueList*>(values)->NthElement(i) : nullptr;
        THeldValue held(raw);
        const TValue* element = isList ? raw : values;
        // A missing element ends the walk. walked then stays at the last element seen, and what
        // lies behind it is cut off below.
        if (!element) break;
        // Small integers are promoted first, so that the type tests and GetDouble below work on
        // the promoted value. The holder keeps it until this pass of the loop ends.
        THeldValue promoted(element->Type() == kTypeCgSmallInteger ? element->Promote(kTypePromoted)
                                                                   : nullptr);
        if (promoted.v) element = promoted.v;
        const uint32_t type = element->Type();
        // The first duration, date-time or number settles the kind and registers it with the
        // contents. Empty and text elements settle nothing and leave the question to the next one.
        if (!textList && !kind) {
            const uint32_t k = type == kTypeDuration || type == kTypeDateTime
                                   ? type
                                   : (type == kTypeEmpty ? 0 : element->Kind());
            if (k == kTypeDuration || k == kTypeDateTime || k == kKindNumeric) {
                listFlags &= static_cast<uint16_t>(~kListKindBits);
                if (k == kTypeDuration) listFlags |= kListTimeRanges;
                if (k == kTypeDateTime) listFlags |= kListTimePoints;
                if (contents) contents->RegisterValueListTypeAndKind(tag, k, second);
                kind = k;
            }
        }
        const bool isPoint = type == kTypeDateTime;
        // Date-times and other values do not share a list. One that does not fit is stored as an
        // empty cell, so the values after it keep their numbers.
        const bool mismatch = !textList && (isPoint != ((listFlags & kListTimePoints) != 0));
        walked = i;
        PauseAtStep(pauses, i);
        if (!changed) {
            bool differs = i > oldCount || mismatch;
            if (!differs) {
                if (type != kTypeEmpty && element->Kind() == kKindText)
                    differs = !EqualString(i, element);
                else if (type == kTypeDuration || type == kTypeDateTime)
                    differs = !Equal(i, PayloadDouble(element), isPoint ? 4 : 2);
                else if (type != kTypeEmpty && element->Kind() == kKindNumeric)
                    differs = !Equal(i, element->GetDouble(), 1);
                else
                    differs = !Equal(i, 0.0, 0);
            }
            if (!differs) continue;
            changed = true;
            // Clears the place from i on, so the appending below puts the new element exactly at
            // i.
            for (int32_t k = Count(); k >= i; --k)
                deleteAt(k);
        }
        int32_t at;
        if (mismatch) {
            if (Count() >= kMaxListValues) {
                if (contents) contents->NoteUser(kCgNoteListFull);
                at = 0;
            } else {
                const TGValue empty = TGValue::Empty();
                at = InsertInOrder(static_cast<const void*>(&empty));
            }
        } else {
            at = InsertInOrder(element, textStyle);
        }
        // A full list or a refused element ends the walk; the elements stored so far stay.
        if (!at) break;
    }
    // Covers new values that are fewer but equal so far: stored 1, 2, 3 against 1, 2 leaves walked
    // at 2 and deletes element 3.
    if (oldCount > walked && Count() > walked) {
        for (int32_t k = Count(); k > walked; --k)
            deleteAt(k);
        changed = true;
    }
    if (!changed) return false;
    // A hidden series does not make the contents validate their scalings.
    if (contents && !(series && (series->ObjectFlags() & kSelHidden)))
        contents->ValidateAllScalings(tag);
    SetDirty();
    return true;
}

// The text has to be released while the cell can still be read; the base class's DeleteAt is
// called after that.
void CGValueList::DeleteAt(int32_t index) {
    if (index < 1 || index > Count()) return;
    ReleaseText(CellAt(index));
    CFixedList::DeleteAt(index);
    SetDirty();
}

// Drops just the marks. A stack cache stays allocated but is not used, since CalcMinMax checks its
// bit and builds a new one.
void CGValueList::SetDirty() {
    cacheState = 0;
}

// Works by the phase in pb: the make pass builds a copy, the transfer pass finishes it, and the
// rest goes to the base class.
CObject* CGValueList::Clone(TClonePB* pb) {
    if (pb && pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kCgBadCloneTarget);
    if (pb && pb->phase == kClonePassTransfer) {
        // In this pass the object called is the copy, and pb->destination holds the list it was
        // made from.
        if (auto* source = dynamic_cast<CGValueList*>(pb->destination)) TransferPass(source);
        return this;
    }
    if (!pb || pb->phase != kClonePassMake || pb->result) return CFixedList::Clone(pb);
    // The copy belongs to the target document's copies of the contents and the series, when
    // they were copied there; else to the same ones.
    CMivoDocument* target = CGCloneTargetDocument(pb);
    CGContents* targetContents = contents;
    CGSeries* targetSeries = series;
    if (target) {
        CMivoDocument::TClonedPiece piece;
        if (contents && target->FindClone(contents, nullptr, 0, &piece))
            if (auto* c = dynamic_cast<CGContents*>(piece.clone)) targetContents = c;
        if (series && target->FindClone(series, nullptr, 0, &piece))
            if (auto* s = dynamic_cast<CGSeries*>(piece.clone)) targetSeries = s;
    }
    // The temporary reference frees the copy if a later step throws. The AddRef near the end gives
    // the result a reference that outlasts it.
    TempRef<CGValueList> copy(new CGValueList(targetContents, targetSeries, tag, listFlags));
    CStrList* from = Pool();
    CStrList* to = copy->Pool();
    for (int32_t i = 1; i <= Count(); ++i) {
        TGValue cell = CellAt(i);
        // A text cell holds one use of its text: in the same pool the copy takes its own, into
        // another pool the text is copied over.
        if (cell.GetTextIndex() > 0 && !(listFlags & kListText)) {
            if (to == from && from && cell.GetTextIndex() <= from->Count())
                from->UseAt(cell.GetTextIndex());
            else if (to != from)
                cell.TransferTextIndex(from, to);
        }
        copy->CFixedList::InsertBefore(i, &cell, true);
    }
    // The cells are the same, so minimum, maximum and sum can be carried over. The stack cache is
    // not copied, so its bit must not be set.
    copy->cacheState = cacheState & static_cast<uint16_t>(~kCacheStacking);
    copy->minimum = minimum;
    copy->maximum = maximum;
    copy->sum = sum;
    // Copied as a plain number; TransferPass later moves the link to the copy's owner.
    copy->formula = formula;
    copy->picFormat = picFormat;
    // A copy in the same document holds a use of the format of its own; into another
    // document the transfer pass brings the format over.
    CMivoDocument* here = ListDocument();
    if (picFormat != 0 && copy->ListDocument() == here && here && here->FormatList() &&
        here->FormatList()->UseCountAt(picFormat) > 0)
        here->FormatList()->UseFreeAt(picFormat, true);
    if (target && target->CloneLevel() > 0) target->AddClone(this, nullptr, copy.Get(), nullptr);
    CGValueList* made = copy.Get();
    made->AddRef();
    pb->result = made;
    return made;
}

// Runs on the copy, after it was made. The format number belongs to the source document's format
// list until it is transferred; within one document it is already right.
void CGValueList::TransferPass(CGValueList* source) {
    CMivoDocument* from = source->ListDocument();
    CMivoDocument* to = ListDocument();
    if (picFormat != 0 && from && to && from != to && from->FormatList() && to->FormatList())
        picFormat = static_cast<int16_t>(to->FormatList()->TransferFormat(
            from->FormatList(), picFormat, kStyleTransferBetweenLists));
    // Moving a link needs contents on both sides, since the link is found through contents, owner
    // and tag.
    if (formula == 0 || !source->contents || !contents) return;
    // The formula moves from the source owner's link to the copy's.
    CGMoveFormulaLink(source->contents, source->FormulaOwner(), contents, FormulaOwner(), tag);
}

// When the list is taken out, it gives back what it holds in shared tables: the formula link, the
// uses of its texts through DeleteAt, and the use of its format.
void CGValueList::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut) {
        DeleteFormula();
        while (Count() > 0)
            DeleteAt(Count());
        if (picFormat != 0) {
            CMivoDocument* document = ListDocument();
            CFormatList* formats = document ? document->FormatList() : nullptr;
            // A format without counted uses is not given back, and the 0 below keeps a second call
            // from giving the same use back twice.
            if (formats && formats->UseCountAt(picFormat) > 0) formats->UseFreeAt(picFormat, false);
            picFormat = 0;
        }
    }
    CFixedList::FlattenExtra(phase, parameterBlock);
    // A chart's value lists never chain. A series holds each of its lists twice (in its stored
    // list and by tag), as the chart holds its own, and the cluster's pass counts only the
    // first: to it a value list seems held from outside, so a next list read from a damaged
    // cluster (the series list, the list itself) would close a cycle that no release cuts.
    if (phase == kFlattenReadExtra && NextList()) {
        SetNextList(nullptr);
        if (auto* pb = static_cast<TFEFlattenPB*>(parameterBlock)) pb->rewrite = true;
    }
}

// The document of the contents comes first; a list without contents falls back on its own, which
// may be null or of another class.
CMivoDocument* CGValueList::ListDocument() const {
    return contents ? contents->ChartDocument() : dynamic_cast<CMivoDocument*>(Document());
}

// The back links are uncounted, so they have to be cleared when an owner goes, or they would point
// at a freed object.
void CGValueList::OwnerGone(const CObject* owner) {
    if (owner && owner == contents) {
        contents = nullptr;
        series = nullptr; // the contents' series go with it
    }
    if (owner && owner == series) series = nullptr;
}

// The formula calls in this class pass this owner together with tag, so a link is made, moved and
// deleted under the same pair.
CGSelObject* CGValueList::FormulaOwner() const {
    if (series) return series;
    return contents ? contents->SelObject() : nullptr;
}

// Deleting needs the contents; without them the call does nothing and the number stays.
void CGValueList::DeleteFormula() {
    if (formula == 0 || !contents) return;
    CGDeleteFormulaLink(contents, FormulaOwner(), tag);
    // The link is gone: a number kept here would name a formula that no longer exists.
    formula = 0;
}

void CGValueList::AddFormulaConstants(TValueList* constants) {
    const uint32_t type = (listFlags & kListKindBits) ? kTypeDuration : kTypeDouble;
    for (int32_t i = 1; i <= Count(); ++i) {
        double d = 0;
        // A fresh value stays empty when the cell has no number, so the constants keep the
        // positions of the cells.
        TValue element;
        if (CellAt(i).GetNum(&d, 0)) element.Set(type, &d, sizeof d, false);
        constants->AddElement(&element, true);
    }
}

// Tries in order: a fixed text for a long list, the existing formula, the text for no formula, and
// last a new formula made of the constants.
int32_t CGValueList::GetFormulaText(TValue* out, const TValue* parameter) {
    if (!out) return 0;
    // The limit itself still passes: 100 values go on to the formula, 101 get the fixed text.
    if (series && (series->ObjectFlags() & kSelNoFormula) && Count() > kLongFormulaList) {
        CStr* text = nullptr;
        try {
            text = NewResGetConstString(kCgFormulaTextStrings, kTextValuesTooMany,
                                        CgModuleEnded() ? nullptr : CgModuleDomain());
        } catch (CException* e) {
            e->Release();
        }
        // An empty string stands in when the resource could not be read, so out still gets an
        // element.
        if (!text) text = new CStr;
        out->AddToList(text, kTypeCStr, false);
        text->Release();
        return 0;
    }
    if (formula != 0) return CGGetFormulaText(contents, out, parameter, formula);
    if ((listFlags & kListNoFormulaText) || Count() == 0 || !contents)
        return CGGetFormulaText(contents, out, parameter, 0);
    // A formula of the constants the list holds.
    TValueList constants(Count(), false);
    AddFormulaConstants(&constants);
    // Asking for the text changes the list: a successful call sets formula, and the next request
    // takes the branch for an existing formula above.
    CGCreateTValueFormula(&constants, contents, formula, FormulaOwner(), tag);
    return formula != 0 ? CGGetFormulaText(contents, out, parameter, formula) : 0;
}

int32_t CGValueList::GetProperty(uint32_t tag_, TValue* out, const TValue* parameter, bool flag) {
    switch (tag_) {
    case kPropCgFormulaContents:
        if (out && contents) out->AddToList(contents->Master(), 0, false);
        return 0;
    case kPropCgFormulaText:
        return GetFormulaText(out, parameter);
    case kPropCgFormulaTextR1C1: {
        const TValue r1c1(kTypeBoolean, uintptr_t{1});
        return GetFormulaText(out, &r1c1);
    }
    default:
        break;
    }
    CMivoDocument* document = ListDocument();
    // Properties the document's format list knows are read from the list's format; a refused one
    // goes on to the base class.
    if (document && document->FormatList() && document->FormatList()->PropertyInfo(tag_)) {
        const int32_t r = CGGetPropPicFormat(out, tag_, document, picFormat, flag);
        if (r != kStatusPropertyRefused) return r;
    }
    return CFixedList::GetProperty(tag_, out, parameter, flag);
}

int32_t CGValueList::SetProperty(uint32_t tag_, const TValue* value, const TValue* parameter) {
    switch (tag_) {
    case kPropCgFormulaText:
        return contents ? CGSetFormulaText(contents, value, parameter, formula, FormulaOwner(), tag)
                        : 0;
    case kPropCgFormulaTextR1C1: {
        const TValue r1c1(kTypeBoolean, uintptr_t{1});
        return contents ? CGSetFormulaText(contents, value, &r1c1, formula, FormulaOwner(), tag)
                        : 0;
    }
    default:
        break;
    }
    CMivoDocument* document = ListDocument();
    if (document && document->FormatList() && document->FormatList()->PropertyInfo(tag_)) {
        // Works on a copy, so a refused property leaves picFormat as it was.
        int16_t format = picFormat;
        const int32_t r = ReadPropValuePicFormat(value, tag_, document, &format);
        if (r != kStatusPropertyRefused) {
            SetPicFormat(format);
            return r;
        }
    }
    return CFixedList::SetProperty(tag_, value, parameter);
}

// The stored form: the list head, the element size, then each element in the stream's byte
// order: its cell as one 8-byte number (turned as a whole, never read as a double), and in a
// text list the entry kind (16 bits) and the part index (32 bits) after it.
namespace {
bool IsTextElementSize(int32_t size) {
    return size == int32_t(sizeof(TGTextValue));
}
} // namespace

void CGValueList::WriteContents(TStream& stream) {
    WriteListHead(stream);
    const bool text = IsTextElementSize(ElementSize());
    stream << static_cast<uint16_t>(text ? sizeof(TGTextValue) : sizeof(TGValue));
    // Plain cells go out in one block; ReadContents takes them one at a time, which gives the same
    // form.
    if (!text) {
        std::vector<uint64_t> cells(static_cast<size_t>(Count()));
        for (int32_t i = 1; i <= Count(); ++i)
            cells[static_cast<size_t>(i - 1)] = CellAt(i).Bits();
        stream.WriteSexed(Count(), sizeof(uint64_t), cells.data());
        return;
    }
    for (int32_t i = 1; i <= Count(); ++i) {
        TGTextValue entry;
        GetAt(i, &entry);
        // The fields are written one by one because the byte order is turned per number, by its
        // own size.
        uint64_t bits = entry.cell.Bits();
        uint16_t kind = entry.kind;
        int32_t part = entry.part;
        stream.WriteSexed(1, sizeof bits, &bits);
        stream.WriteSexed(1, sizeof kind, &kind);
        stream.WriteSexed(1, sizeof part, &part);
    }
}

// Reads everything into entries before touching the elements, so a stream that fails halfway
// leaves the old ones in place.
void CGValueList::ReadContents(TStream& stream) {
    TListStreamHead head;
    ReadListHead(stream, &head);
    uint16_t size = 0;
    stream >> size;
    const bool text = IsTextElementSize(ElementSize());
    const uint16_t expected = text ? sizeof(TGTextValue) : sizeof(TGValue);
    const uint32_t record = text ? kTGTextValueRecordTag : kTGValueRecordTag;
    // A list with free places is refused, as are a wrong element size, a count out of range and
    // another record type. A type of 0 is accepted and replaced by the list's own below.
    if (size != expected || head.count < 0 || head.count > kMaxListValues || head.freeCount != 0 ||
        (head.dataType != 0 && head.dataType != record))
        ThrowBadStreamForm();
    // Checks the length before memory for the entries is taken. The product is made in 64 bits so
    // that it cannot overflow.
    NeedStreamBytes(stream, int64_t{head.count} * size);
    std::vector<TGTextValue> entries(static_cast<size_t>(head.count));
    for (TGTextValue& entry : entries) {
        uint64_t bits = 0;
        stream.ReadSexed(1, sizeof bits, &bits);
        entry.cell = TGValue::FromBits(bits);
        if (!text) continue;
        uint16_t kind = 0;
        int32_t part = 0;
        stream.ReadSexed(1, sizeof kind, &kind);
        stream.ReadSexed(1, sizeof part, &part);
        entry.kind = kind;
        entry.part = part;
    }
    CloseIteratorAccess();
    CFixedList::SetArrayCount(0, 0);
    for (const TGTextValue& entry : entries) {
        if (text)
            CFixedList::InsertBefore(Count() + 1, &entry, true);
        else
            CFixedList::InsertBefore(Count() + 1, &entry.cell, true);
    }
    head.dataType = record;
    ApplyListHead(head);
    cacheState = 0;
    SetStackingInfoCache(nullptr);
    // SetStackingInfoCache sets kCacheStacking even for null, so the state has to be cleared once
    // more.
    cacheState = 0;
}
