/*
 * Keeps a chart's series split into two groups by one number, firstOverlay: positions below it are
 * main series, the rest overlay, and Count() + 1 means the overlay group is empty. That number and
 * the overlay bit of each series have to agree, because the sort reads the bit while counts and
 * lookups read the number. CompareSeries decides the order through the registered filter, so a
 * series needs its overlay bit and order number before InsertSorted places it. Moves renumber the
 * series and then sort the moved one in again. Lookups go through HandOut, which relinks a series
 * to the contents. After reading, FlattenExtra checks the stored state and AdoptOwner restores the
 * links.
 */
#include "extensions/Chartwork/model/series_list.h"

#include "components/styles/style_list_messages.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/lists/list_companions.h"
#include "core/numeric/compare_bits.h"
#include "core/persistence/cluster.h"
#include "core/lists/list_value.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/module_entry.h"

#include <algorithm>
#include <cstring>

namespace {

CObject* MakeSeriesList(const RItem& item, TClassInstanceSize size) {
    return new CGSeriesList(item, size);
}

// The series an operand holds; null for anything else (a stored list may name other objects
// until its check has refused it).
CGSeries* OperandSeries(const TListOperand& operand) {
    // The handle holds the bytes of a pointer, not the series itself. v stays 0 when the handle is
    // missing, empty or too short for a pointer, and copying the bytes makes no demand on their
    // alignment.
    uintptr_t v = 0;
    if (operand.handle && !operand.handle->IsEmpty() &&
        operand.size >= static_cast<int32_t>(sizeof v))
        std::memcpy(&v, operand.handle->Lock(), sizeof v);
    auto* object = reinterpret_cast<CObject*>(v);
    return CObject::IsA(object, kCGSeriesClassTag) ? static_cast<CGSeries*>(object) : nullptr;
}

// The series filter: the list's order, and a transfer that moves the element to the front of
// the destination.
bool SeriesListFilter(TListFilterData* data) {
    auto* list = CObject::IsA(data->list, kCGSeriesListClassTag)
                     ? static_cast<CGSeriesList*>(data->list)
                     : nullptr;
    // False tells the caller that the filter did not handle the request.
    if (!list) return false;
    if (data->code == kFilterCompare) {
        auto* d = reinterpret_cast<TListCompareFilterData*>(data);
        // An operand that is no series arrives as null, which CompareSeries answers with 0, no
        // order.
        d->result = list->CompareSeries(OperandSeries(d->first), OperandSeries(d->second));
        return true;
    }
    if (data->code == kFilterTransfer) {
        auto* d = reinterpret_cast<TListTransferFilterData*>(data);
        auto* source = CObject::IsA(d->source, kCObjectListClassTag)
                           ? static_cast<CObjectList*>(d->source)
                           : nullptr;
        if (!source || d->sourceIndex < 1 || d->sourceIndex > source->Count()) return false;
        CObject* element = source->At(d->sourceIndex);
        // The local reference takes over the use added on the next line, so the element outlives
        // its removal from the source even if the source held the last use.
        TempRef<CObject> keep(element);
        if (element) element->AddRef();
        // The insertion comes before the deletion, so a failed insertion that throws leaves the
        // element in the source. The result 1 is the element's new position.
        list->InsertBefore(1, element, true);
        source->DeleteAt(d->sourceIndex);
        d->result = 1;
        return true;
    }
    return false;
}

// Lists find the filter by this tag: the constructor and AdoptOwner pass the same tag to
// SetFilter.
TRegisterListFilter gSeriesListFilter(&SeriesListFilter, kCgSeriesListFilter);

// The rank of a series' displayer group: its displayer's arrangement class (the back series
// of areas rank above the columns, the columns above the lines and high-low bars in front). A
// series not yet given its displayer ranks 0.
uint16_t GroupRank(const CGSeries* series) {
    const CGDisplayer* d = series ? series->CurrentDisplayer() : nullptr;
    return d ? static_cast<uint16_t>(d->GeometryKind()) : 0;
}

} // namespace

TClass CGSeriesList::sClass(kCGSeriesListClassTag, kCObjectListClassTag, 0,
                            &CGSeriesList::RegisterClass);

void CGSeriesList::RegisterClass() {
    // The messages first: the class's method table is made as the class is registered.
    CObject::RegisterMessageMethod(&sClass, kMsgStyleListDropTest,
                                   &StyleListDropTestMessage<CGSeriesList>);
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGSeriesList), &MakeSeriesList);
    // The contents owns the list, so the field is stored as a reference that is neither owned nor
    // counted; a counted one would form a cycle that keeps both alive.
    gClassList->AddField(c, kCgFieldSeriesListContents, kTypeCGContentsRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGSeriesList, owner));
    gClassList->MarkFieldUncounted(kCgFieldSeriesListContents);
    gClassList->AddField(c, kCgFieldFirstOverlay, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CGSeriesList, firstOverlay));
}

CGSeriesList::CGSeriesList(CGContents* owner) : CGSeriesList(owner, owner) {}

CGSeriesList::CGSeriesList(const CObject* home, CGContents* owner)
    : CObjectList(home, 0, 0, true, 0, kCGSeriesClassTag), owner(owner) {
    // The filter is set before sorting is enabled, since it supplies the comparison. The argument
    // false does not turn sorting off: AdoptOwner makes the same call when the sorting flag is
    // missing.
    SetFilter(kCgSeriesListFilter);
    EnableSorting(false);
}

// Until the stored fields are read, the owner is null and firstOverlay is 1 from the member
// initialisers, so methods that use the owner test it first.
CGSeriesList::CGSeriesList(const RItem& item, TClassInstanceSize size) : CObjectList(item, size) {}

CGSeriesList::~CGSeriesList() = default;

// ---- the overlay group ----

bool CGSeriesList::OverlayOn() const {
    // Both the chart type and the display mode must allow overlay. The answer also decides whether
    // user-interface positions contain a separator, so a change of either shifts the positions
    // behind the boundary.
    const CGType* type = owner ? owner->GetType() : nullptr;
    return type && (type->Options() & kTypeOverlay) &&
           (owner->DisplayFlags() & kDisplayOverlayModes);
}

bool CGSeriesList::OverlayCategory() const {
    return OverlayOn() &&
           (Count() >= firstOverlay || (owner->DisplayFlags() & kDisplayOverlayShown));
}

// ---- counting and finding ----

int16_t CGSeriesList::CountSeries(uint16_t flags) {
    // With 5 series and firstOverlay 4, the main group counts 4 - 1 = 3 and the overlay group 5 -
    // 4 + 1 = 2; both flags together give 5.
    int32_t n = 0;
    if (flags & kSeriesMain) n += firstOverlay - 1;
    if (flags & kSeriesOverlayGroup) n += Count() - firstOverlay + 1;
    return static_cast<int16_t>(n);
}

// Three zero tags ask for series with at least one value list; otherwise a series must have a
// value list for each nonzero tag.
int16_t CGSeriesList::CountValidSeries(uint16_t flags, uint32_t a, uint32_t b, uint32_t c) {
    if (Count() == 0) return 0;
    const auto valid = [&](CGSeries* s) {
        if (!s) return false;
        if (a == 0 && b == 0 && c == 0) return s->CountValueLists() > 0;
        for (uint32_t tag : {a, b, c})
            if (tag != 0 && !s->ValueListExists(tag)) return false;
        return true;
    };
    int16_t n = 0;
    // Returns true just to stop early under kSeriesAny, which is why the callers below answer 1.
    const auto countRange = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i <= to; ++i)
            if (valid(SeriesAt(i))) {
                ++n;
                if (flags & kSeriesAny) return true;
            }
        return false;
    };
    if ((flags & kSeriesMain) && firstOverlay > 1 && countRange(1, firstOverlay - 1)) return 1;
    if ((flags & kSeriesOverlayGroup) && Count() >= firstOverlay &&
        countRange(firstOverlay, Count()))
        return 1;
    return n;
}

int16_t CGSeriesList::GetIndexByCGSeries(const CGSeries* series) {
    return series ? static_cast<int16_t>(Find(series)) : 0;
}

void CGSeriesList::HandOut(CGSeries* series, int16_t position, bool colour) {
    if (!series) return;
    // A series may still point to another contents, for example after being moved between lists;
    // it is relinked before any colour is worked out.
    if (owner && series->Contents() != owner) series->ChangeLinkToContents(owner);
    // The colour depends on the position, so it is renewed when the series stands somewhere else
    // than at its last colouring, or when a renewal was requested. The request bit is cleared
    // afterwards so that the next lookup does not repeat the work.
    if (colour && (position != series->AutoColourPosition() ||
                   (series->ColourFlags() & kSeriesColourRenew))) {
        series->ActualiseForeColor(position);
        series->SetColourFlags(static_cast<uint8_t>(series->ColourFlags() & ~kSeriesColourRenew));
    }
}

CGSeries* CGSeriesList::GetCGSeriesByIndex(int16_t position) {
    if (position < 1 || position > Count()) return nullptr;
    CGSeries* series = SeriesAt(position);
    HandOut(series, position, true);
    return series;
}

CGSeries* CGSeriesList::GetCGSeries(int16_t i, uint16_t flags) {
    // The overlay flag turns i into a list position: with firstOverlay 4, i = 2 gives 2 + 4 - 1 =
    // 5. With the main flag alone, i is checked against the whole count, not against the boundary.
    const int32_t position = (flags & kSeriesOverlayGroup) ? i + firstOverlay - 1 : i;
    if (!(flags & (kSeriesMain | kSeriesOverlayGroup)) || i < 1 || position > Count())
        return nullptr;
    CGSeries* series = SeriesAt(position);
    HandOut(series, static_cast<int16_t>(position), true);
    return series;
}

CGSeries* CGSeriesList::QuickGetCGSeries(int16_t i, uint16_t flags) {
    const int32_t position = (flags & kSeriesMain) ? i : i + firstOverlay - 1;
    if (!(flags & (kSeriesMain | kSeriesOverlayGroup)) || i < 1 || position > Count())
        return nullptr;
    CGSeries* series = SeriesAt(position);
    // No colour is renewed here, but a wrong link to the contents is still repaired.
    HandOut(series, static_cast<int16_t>(position), false);
    return series;
}

// ---- sorting ----

uint16_t CGSeriesList::CompareSeries(CGSeries* a, CGSeries* b) {
    const CGType* type = owner ? owner->GetType() : nullptr;
    if (!a || !b || (type && (type->Options() & kTypeNoSeriesOrder))) return 0;
    if (a == b) return kCompareEqual;
    if (a->IsOverlay() != b->IsOverlay()) return a->IsOverlay() ? kCompareGreater : kCompareLess;
    // Displayer groups count only in an overlay display mode or when the type asks for them. The
    // higher rank sorts first, hence the reversed results.
    if ((owner && (owner->DisplayFlags() & kDisplayOverlayModes)) ||
        (type && (type->Options() & kTypeGroupsOrder))) {
        const uint16_t ra = GroupRank(a), rb = GroupRank(b);
        if (ra != rb) return ra > rb ? kCompareLess : kCompareGreater;
    }
    if (a->OrderNr() == b->OrderNr()) {
        // Two series without a number (0) are equal and neither is given one.
        if (a->OrderNr() == 0) return kCompareEqual;
        // Two series with one number: the second takes a new one and sorts after.
        b->SetFirstOrderNr(false);
        return kCompareLess;
    }
    return a->OrderNr() < b->OrderNr() ? kCompareLess : kCompareGreater;
}

int16_t CGSeriesList::InsertSorted(CGSeries* series) {
    return static_cast<int16_t>(InsertInOrder(series));
}

void CGSeriesList::AllDirty() {
    if (owner) owner->SetSeriesAllDirty();
}

// ---- changing ----

int16_t CGSeriesList::InsertSeriesAtEnd(CGSeries* series, uint16_t flags) {
    if (!series) return 0;
    // With both flags the series joins the overlay group only if that group already has members;
    // without the main flag it always becomes an overlay series.
    const bool overlay =
        (Count() >= firstOverlay && (flags & kSeriesOverlayGroup)) || !(flags & kSeriesMain);
    // The overlay bit is set before sorting in, because CompareSeries places the series by it; the
    // boundary grows by one for a main series.
    series->SetOverlay(overlay);
    if (!overlay) ++firstOverlay;
    const int16_t at = InsertSorted(series);
    AllDirty();
    return at;
}

int16_t CGSeriesList::InsertSeriesAt(int16_t p, CGSeries* series, uint16_t flags) {
    if (!series) return 0;
    int16_t at;
    if (flags & kSeriesMain) {
        const int16_t oldFirst = firstOverlay;
        series->SetOverlay(false);
        at = InsertSorted(series);
        // The boundary is raised before the positions are converted, since GetUIForIndex depends
        // on it. Taking the smaller of oldFirst and p keeps the target inside the main group.
        ++firstOverlay;
        at = MoveTo(GetUIForIndex(at), GetUIForIndex(std::min(oldFirst, p)));
    } else if (flags & kSeriesOverlayGroup) {
        // Here p counts within the overlay group and may be at most one past its end: with 5
        // series and firstOverlay 4 there are 2 overlay series, so p is limited to 5 - 4 + 2 = 3.
        p = std::min<int16_t>(p, static_cast<int16_t>(Count() - firstOverlay + 2));
        series->SetOverlay(true);
        at = InsertSorted(series);
        at = MoveTo(GetUIForIndex(at), GetUIForIndex(static_cast<int16_t>(p + firstOverlay - 1)));
    } else {
        at = InsertSorted(series);
        ++firstOverlay;
    }
    AllDirty();
    return at;
}

void CGSeriesList::PasteSeries(CGSeries* series) {
    if (!series || !owner) return;
    // The pasted series gets a fresh number from the contents, so it does not collide with the
    // number it brought along.
    series->SetOrderNr(owner->NextSeriesNumber());
    InsertSeriesAtEnd(series, kSeriesMain | kSeriesOverlayGroup);
}

void CGSeriesList::ReInsertSeries(CGSeries* series, bool dirty) {
    if (!series) return;
    // The series keeps its overlay bit and order number, so it returns to the group and place they
    // describe; only the boundary has to be restored.
    if (!series->IsOverlay()) ++firstOverlay;
    InsertSorted(series);
    if (dirty) AllDirty();
}

void CGSeriesList::TakeOut(int32_t position) {
    // Removing a main series moves the boundary down with the series behind it: with firstOverlay
    // 4, taking out position 2 gives 3, while taking out position 4 leaves it at 4.
    if (position < firstOverlay) --firstOverlay;
    DeleteAt(position);
}

void CGSeriesList::DeleteSeries(CGSeries* series) {
    const int32_t at = series ? Find(series) : 0;
    if (at <= 0) return;
    TakeOut(at);
    AllDirty();
}

void CGSeriesList::DeleteSeries(int16_t position, uint16_t) {
    if (position < 1 || position > Count()) return;
    TakeOut(position);
    AllDirty();
}

void CGSeriesList::SetAllSeriesToNoOverlaySeries() {
    for (int32_t i = firstOverlay; i <= Count(); ++i)
        if (CGSeries* s = SeriesAt(i)) s->SetOverlay(false);
    // One past the end marks an empty overlay group. The loop above needs the old boundary, so
    // this comes last.
    firstOverlay = static_cast<int16_t>(Count() + 1);
}

void CGSeriesList::OverlayChanged() {
    AllDirty();
    // Series may have changed group, so the settled order is dropped before listeners are told
    // that the whole list changed.
    SortAgain();
    NotifyAllChanged();
}

// The chart type keeps no settings of its own per group yet, so a series changes its group
// without the type storing and taking them again.
int16_t CGSeriesList::MoveSeparator(int16_t from, int16_t to) {
    const auto regroup = [](CGSeries* s, bool overlay) {
        if (s) s->SetOverlay(overlay);
    };
    // The separator lands in front of the entry that stood at the target. From 3 to 5, one series
    // becomes main and the boundary ends at 4; from 3 to 4 nothing changes groups. Going up from 3
    // to 1, two series become overlay and the boundary ends at 1.
    if (to > from) {
        // The series between become main series.
        for (int16_t i = from; i <= to - 2 && firstOverlay <= Count(); ++i) {
            regroup(SeriesAt(firstOverlay), false);
            ++firstOverlay;
        }
    } else {
        for (int16_t k = 0; k < from - to && firstOverlay > 1; ++k) {
            regroup(SeriesAt(firstOverlay - 1), true);
            --firstOverlay;
        }
    }
    OverlayChanged();
    return firstOverlay;
}

// Moves a series in front of the entry at the target position by giving it a new order number,
// shifting the numbers in between and sorting it in again. Returns 0 when the source names no
// series.
int16_t CGSeriesList::MoveTo(int16_t from, int16_t to) {
    if (from == to) return from;
    TListNotiSuspender hold(this);
    if (OverlayOn() && from == firstOverlay) return MoveSeparator(from, to);
    const int16_t f = GetIndexForUI(from);
    CGSeries* series = f > 0 ? SeriesAt(f) : nullptr;
    if (!series) return 0;
    const int32_t oldNr = series->OrderNr();
    const uint16_t rank = GroupRank(series);
    const int16_t t = GetIndexForUI(to);
    const bool toSeparator = OverlayOn() && to == firstOverlay;
    const bool hadOverlay = Count() >= firstOverlay;
    int32_t newNr;
    // The separator and positions past the end have no list index; the series then takes the
    // number Count(), the last one when numbers run from 1 without gaps.
    if (t == 0 || t > Count()) {
        newNr = Count();
    } else if (f < t) {
        newNr = toSeparator ? oldNr : SeriesAt(t)->OrderNr() - 1;
        for (int32_t i = f; i < t; ++i) {
            CGSeries* s = SeriesAt(i);
            // Displayer groups sort before numbers, so a series cannot pass into another group by
            // its number. The search stops at the first series of another group and takes the
            // number next to it.
            if (GroupRank(s) != rank) {
                newNr = std::max(newNr, s->OrderNr() + 1);
                break;
            }
            newNr = std::max(newNr, s->OrderNr());
        }
    } else {
        newNr = toSeparator ? oldNr : SeriesAt(t)->OrderNr();
        for (int32_t i = f; i > t; --i) {
            CGSeries* s = SeriesAt(i);
            if (GroupRank(s) != rank) {
                newNr = std::min(newNr, s->OrderNr() - 1);
                break;
            }
            newNr = std::min(newNr, s->OrderNr());
        }
    }
    // The extra use keeps the series alive between TakeOut and InsertSorted.
    series->AddRef();
    TempRef<CGSeries> keep(series);
    // Decided before TakeOut, which can lower firstOverlay. A target on the separator itself
    // counts as main.
    const bool toOverlay = to > firstOverlay;
    TakeOut(f);
    series->SetOverlay(toOverlay);
    if (!toOverlay) ++firstOverlay;
    series->SetOrderNr(newNr);
    // Closes the gap at the old number and opens one at the new. With numbers 1 to 4, moving the
    // first series in front of the third gives it 2, and the old 2 becomes 1; moving the fourth in
    // front of the second gives it 2, and 2 and 3 become 3 and 4.
    for (int32_t i = 1; i <= Count(); ++i) {
        CGSeries* s = SeriesAt(i);
        if (!s) continue;
        const int32_t nr = s->OrderNr();
        if (nr > oldNr && nr <= newNr)
            s->SetOrderNr(nr - 1);
        else if (nr < oldNr && nr >= newNr)
            s->SetOrderNr(nr + 1);
    }
    const int16_t at = InsertSorted(series);
    // The move emptied the overlay group, so listeners need the full notice and the contents
    // reports a change as well; otherwise marking the series dirty is enough.
    if (hadOverlay && Count() < firstOverlay) {
        OverlayChanged();
        if (owner) owner->IChanged(nullptr, owner, nullptr);
    } else {
        AllDirty();
    }
    return at;
}

int16_t CGSeriesList::MoveTo(CGSeries* series, int16_t to) {
    const int16_t at = GetIndexByCGSeries(series);
    return at > 0 ? MoveTo(GetUIForIndex(at), to) : 0;
}

// ---- user-interface positions ----

int16_t CGSeriesList::GetIndexForUI(int16_t ui) {
    // With overlay on, 5 series and firstOverlay 4, positions 1 to 3 stay, 4 is the separator and
    // gives 0, 5 and 6 give 4 and 5, and 7 gives 0. With overlay off the position comes back
    // unchecked, so callers test the range themselves.
    if (!OverlayOn() || ui < firstOverlay) return ui;
    if (ui == firstOverlay || ui > Count() + 1) return 0;
    return static_cast<int16_t>(ui - 1);
}

int16_t CGSeriesList::GetUIForIndex(int16_t i) {
    return OverlayOn() && i >= firstOverlay ? static_cast<int16_t>(i + 1) : i;
}

CGSeries* CGSeriesList::GetSeriesForUI(int16_t ui) {
    const int16_t i = GetIndexForUI(ui);
    return i >= 1 && i <= Count() ? SeriesAt(i) : nullptr;
}

void CGSeriesList::GetNameForUI(int16_t ui, TValue* out) {
    if (!out) return;
    const int16_t i = GetIndexForUI(ui);
    if (i == 0 && OverlayOn() && ui == firstOverlay) {
        // The separator's name is a text of the chart module's own resources (empty without
        // them).
        CStr* name = CgNewModuleString(kCgSeparatorNameList, kCgSeparatorNameItem);
        TempRef<CStr> held(name ? name : new CStr);
        out->AddToList(held.Get(), kTypeCStr, true);
        return;
    }
    if (i < 1 || i > Count()) return;
    if (CGSeries* s = SeriesAt(i)) s->GetProperty(kPropElementName, out, nullptr, true);
}

void CGSeriesList::GetPropValueForUI(int16_t ui, TValue* out) {
    if (!out) return;
    SetListValue(out, kTypeInt16, static_cast<uint16_t>(GetIndexForUI(ui)));
}

void CGSeriesList::GetDisplayerForUI(int16_t ui, TValue* out) {
    if (!out) return;
    CGSeries* s = GetSeriesForUI(ui);
    SetListValue(out, kTypeTag, s ? s->DisplayerClass() : 0);
}

// ---- properties ----

int32_t CGSeriesList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    const bool withParam = parameter && parameter->Type() != kTypeEmpty;
    // Convert yields a separate value that is released here once its payload is read; a failed
    // conversion counts as position 0.
    const auto ui = [&] {
        TValue* v = withParam ? parameter->Convert(kTypeIndex) : nullptr;
        const auto position = static_cast<int16_t>(v ? v->payload : 0);
        if (v) v->Release();
        return position;
    };
    switch (tag) {
    case kPropElementToken:
        if (!withParam) break;
        GetPropValueForUI(ui(), out);
        return 0;
    case kPropElementValue:
    case kPropElementName:
        if (!withParam) break;
        GetNameForUI(ui(), out);
        return 0;
    case kPropListCount:
        // The separator adds one entry while overlay is on, matching the positions GetIndexForUI
        // accepts.
        if (out)
            SetListValue(out, kTypeIndex, static_cast<uint32_t>(Count() + (OverlayOn() ? 1 : 0)));
        return 0;
    case kPropSeriesDisplayer:
        if (!withParam) break;
        GetDisplayerForUI(ui(), out);
        return 0;
    default:
        break;
    }
    return CObjectList::GetProperty(tag, out, parameter, flag);
}

int32_t CGSeriesList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // The contents is told before the base class changes anything.
    if (owner) owner->WantChange();
    return CObjectList::SetProperty(tag, value, parameter);
}

// ---- copying and storing ----

CObject* CGSeriesList::Clone(TClonePB* pb) {
    CGCheckCloneMode(pb);
    CObject* made = CObjectList::Clone(pb);
    // The boundary is carried over here by hand; the test against this covers a base class that
    // returns the same object instead of a copy.
    if (auto* copy = dynamic_cast<CGSeriesList*>(made); copy && copy != this)
        copy->firstOverlay = firstOverlay;
    return made;
}

void CGSeriesList::AdoptOwner(CGContents* contents) {
    // The owner is set first because the link check at the end compares against it.
    owner = contents;
    if (FilterTag() != kCgSeriesListFilter) SetFilter(kCgSeriesListFilter);
    if (!(ListFlags() & kSeriesListSorting)) EnableSorting(false);
    for (int32_t i = 1; i <= Count(); ++i)
        if (CGSeries* series = SeriesAt(i)) {
            // The stored boundary is the authority: the overlay bits are rewritten from the
            // positions, so a sort that follows keeps the groups apart.
            series->SetOverlay(i >= firstOverlay);
            // A series read keeps the look it was saved with; only a new place or displayer
            // gives it the automatic one again.
            series->KeepAutoColourPosition(static_cast<int16_t>(i));
            series->SetColourFlags(
                static_cast<uint8_t>(series->ColourFlags() & ~kSeriesColourRenew));
        }
    CheckAllSeriesToContentsLinks();
}

void CGSeriesList::CheckAllSeriesToContentsLinks() {
    for (int32_t i = 1; i <= Count(); ++i)
        if (CGSeries* series = SeriesAt(i); series && owner && series->Contents() != owner)
            series->ChangeLinkToContents(owner);
}

void CGSeriesList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CObjectList::FlattenExtra(phase, parameterBlock);
    // The checks run in the one phase where the base class has read the extra data; other phases
    // are left to it entirely.
    if (phase != kFlattenReadExtra) return;
    // The field names whatever object the stored index gives.
    if (owner && !CObject::IsA(reinterpret_cast<CObject*>(owner), kCGContentsClassTag))
        owner = nullptr;
    // What was read must hold together: a list holding its series (one that held no use on
    // them would lose them once reading lets go of what nothing holds), series only, and the
    // boundary within the list.
    if (!KeepUseCounts()) ThrowError(kStatusBadCluster);
    // Count() + 1 is allowed, as it stands for no overlay series; an empty list therefore has to
    // hold exactly 1.
    if (firstOverlay < 1 || firstOverlay > Count() + 1) ThrowError(kStatusBadCluster);
    // Read in place: sorting first would compare what may be no series.
    for (int32_t i = 1; i <= Count(); ++i)
        if (!CObject::IsA(reinterpret_cast<CObject*>(ReadSlot(i)), kCGSeriesClassTag))
            ThrowError(kStatusBadCluster);
}
