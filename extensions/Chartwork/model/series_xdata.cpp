/*
 * Reads and changes the overrides through a working copy of one record: LoadCache brings an
 * element in, a setter changes its fields and mask bits, and StoreCache enters the result and
 * gives up the old element's use. A store can therefore end in another element, and the caller
 * must keep the number that a setter returns. Getters move the same working copy, so even a read
 * changes the list's state. Uses of draw and text styles are counted in the style lists reached
 * through the owner, apart from the uses of the elements. The remaining code registers the stored
 * layout, carries elements between lists and documents, and checks a list after it has been read.
 */
#include "extensions/Chartwork/model/series_xdata.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list_companions.h"
#include "core/persistence/cluster.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"

#include <cstring>

namespace {

constexpr uint32_t kFieldXMask = 0x16E1015;
constexpr uint32_t kFieldXFore = 0x16E1025;
constexpr uint32_t kFieldXBack = 0x16E1035;
constexpr uint32_t kFieldXExtra = 0x16E1045;
constexpr uint32_t kFieldXTextBack = 0x16E1055;
constexpr uint32_t kFieldXTextStyle = 0x16E1065;
constexpr uint32_t kFieldXColourFlags = 0x16E1075;
constexpr uint32_t kFieldXSpare = 0x16E1105;
constexpr uint32_t kFieldXDistance = 0x16E10D5;
constexpr uint32_t kFieldXAngle = 0x16E10E5;
constexpr uint32_t kFieldXValueBits = 0x16E10F5;

constexpr uint32_t kFieldListCache = 0x16E1825;
constexpr uint32_t kFieldListCached = 0x16E1835;
constexpr uint32_t kFieldListOwner = 0x16E1845;
constexpr uint32_t kFieldListUnion = 0x16E1875;
constexpr uint32_t kTypeContentsRef = 0x16A8852;

constexpr int16_t kXDataBytes = static_cast<int16_t>(sizeof(TGSeriesXData));

TStruct gTGSeriesXDataRecord(kTGSeriesXDataTag, 0, 0, &TGSeriesXData::RegisterClass);

CObject* MakeStoredXDataList(const RItem& item, TClassInstanceSize size) {
    return new CGSeriesXDataList(item, size);
}

// Checks the class tag before the static cast, so a null list or a list of another class gives
// null.
CGSeriesXDataList* XDataListOf(CList* list) {
    return list && list->IsA(kCGSeriesXDataListClassTag) ? static_cast<CGSeriesXDataList*>(list)
                                                         : nullptr;
}

// Brings an element over from another x-data list: an equal element here is shared.
bool XDataListFilter(TListFilterData* data) {
    // Any other filter code is reported as not handled.
    if (data->code != kFilterTransfer) return false;
    auto* d = reinterpret_cast<TListTransferFilterData*>(data);
    CGSeriesXDataList* target = XDataListOf(d->list);
    CGSeriesXDataList* source = XDataListOf(d->source);
    if (!target || !source) return false;
    TGSeriesXData record;
    // The record is copied out of the source's working copy. Storing it from element 0 means that
    // no element of the target is given up; a record without override bits gives 0 as the result.
    source->GetCache(d->sourceIndex, &record);
    d->result = target->SetCache(0, &record);
    return true;
}

TRegisterListFilter sXDataListFilter(&XDataListFilter, kCgSeriesXDataFilterTag);

} // namespace

void TGSeriesXData::RegisterClass() {
    if (!gClassList) return;
    const int32_t c = gClassList->RegisterClass(&gTGSeriesXDataRecord, 1 | kClassPackedFields,
                                                kXDataBytes, nullptr);
    // The third column is the byte offset within the record and has to follow the struct: the last
    // field starts at 24 and takes 4 bytes, which ends the record at 28.
    const TClassField fields[] = {
        {kFieldXMask, kTypeUInt32, 0},        {kFieldXFore, kTypeIndex16, 4},
        {kFieldXBack, kTypeIndex16, 6},       {kFieldXExtra, kTypeIndex16, 8},
        {kFieldXTextBack, kTypeIndex16, 10},  {kFieldXTextStyle, kTypeIndex16, 12},
        {kFieldXColourFlags, kTypeUInt8, 14}, {kFieldXSpare, kTypeUInt8, 15},
        {kFieldXDistance, kTypeFixed, 16},    {kFieldXAngle, kTypeFixed, 20},
        {kFieldXValueBits, kTypeUInt32, 24},
    };
    gClassList->AddFields(c, fields);
}

TClass CGSeriesXDataList::sClass(kCGSeriesXDataListClassTag, kCUseFixedListClassTag, 2,
                                 &CGSeriesXDataList::RegisterClass);

void CGSeriesXDataList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CGSeriesXDataList), &MakeStoredXDataList);
    // The working copy and its element number are stored with the list, which is why FlattenExtra
    // compares them with the elements after reading.
    gClassList->AddField(c, kFieldListCache, kTGSeriesXDataTag, 0,
                         VL_FIELD_OFFSET(CGSeriesXDataList, cache));
    gClassList->AddField(c, kFieldListCached, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CGSeriesXDataList, cachedElement));
    // The owner is a reference back to the contents, registered as not owned and uncounted, so the
    // list does not keep its own owner alive.
    gClassList->AddField(c, kFieldListOwner, kTypeContentsRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGSeriesXDataList, owner));
    gClassList->MarkFieldUncounted(kFieldListOwner);
    gClassList->AddField(c, kFieldListUnion, kTypeUInt32, 0,
                         VL_FIELD_OFFSET(CGSeriesXDataList, unionOfFlags));
}

CGSeriesXDataList::CGSeriesXDataList(CGContents* owner_) : CGSeriesXDataList(owner_, owner_) {}

CGSeriesXDataList::CGSeriesXDataList(const CObject* storage, CGContents* owner_)
    : CUseFixedList(storage, kXDataBytes, 0, 0, 0, kTGSeriesXDataTag), owner(owner_) {
    SetFilter(kCgSeriesXDataFilterTag);
}

// Sets neither owner nor filter; FlattenExtra puts the filter in place if the list that was read
// lacks it.
CGSeriesXDataList::CGSeriesXDataList(const RItem& item, TClassInstanceSize size)
    : CUseFixedList(item, size) {}

CGSeriesXDataList::~CGSeriesXDataList() = default;

// Elements count from 1, and the range is tested before the use count is read. With three
// elements, 0 and 4 answer false without touching a slot.
bool CGSeriesXDataList::InUse(int32_t e) {
    return e >= 1 && e <= Count() && UseCountAt(e) > 0;
}

uint32_t CGSeriesXDataList::MaskInUse() {
    uint32_t mask = 0;
    TGSeriesXData record;
    for (int32_t e = 1; e <= Count(); ++e) {
        if (!InUse(e)) continue;
        GetAt(e, &record);
        mask |= record.mask & kXDataAll;
    }
    return mask;
}

// With bits 0x6000 and an element in use that still overrides 0x2000, only 0x4000 is cleared. The
// early return spares the walk over the elements when none of the bits is set.
void CGSeriesXDataList::ClearUnionBits(uint32_t bits) {
    if (!(unionOfFlags & bits)) return;
    unionOfFlags &= ~(bits & ~MaskInUse());
}

void CGSeriesXDataList::ClearCache() {
    cache = TGSeriesXData();
    cachedElement = 0;
}

// A stale or damaged element number loads as no element: the value keeps the series' look.
void CGSeriesXDataList::LoadCache(int32_t e) {
    // The number alone is not enough: an element may have been freed since it was loaded, so its
    // use is checked again before the working copy is kept.
    if (e != 0 && e == cachedElement && InUse(e)) return;
    if (!InUse(e)) {
        ClearCache();
        return;
    }
    GetAt(e, &cache);
    cachedElement = e;
}

// Expects the working copy to have come from LoadCache, since cachedElement names the element
// whose use is given up. If two values share element 5 and one of them changes, the changed record
// is entered elsewhere and element 5 keeps one use for the other value.
int32_t CGSeriesXDataList::StoreCache() {
    const int32_t old = cachedElement;
    if (cache.mask & kXDataAll) {
        // The new record is entered before the old use goes. For an unchanged record both are the
        // same element, which would otherwise be freed in between if this was its last use.
        const int32_t entered = InsertIfNotThere(&cache);
        DeleteAt(old);
        cachedElement = entered;
        return entered;
    }
    // No override is left, so the value gives up its element and returns to 0.
    DeleteAt(old);
    ClearCache();
    bool any = false;
    // The union is reset only when no element is in use at all. Until then it may hold bits that
    // no element has any more, and ClearUnionBits is the way to remove those.
    for (int32_t i = 1; i <= Count() && !any; ++i)
        any = UseCountAt(i) > 0;
    if (!any) unionOfFlags = 0;
    return 0;
}

// Takes or gives back one use of a style. Style 0, negative numbers and a list without an owner
// are passed over; text styles are counted in the document's list, draw styles in the one the
// owner answers.
void CGSeriesXDataList::UseStyle(bool textStyles, int16_t style, bool use) {
    if (style <= 0 || !owner) return;
    if (textStyles) {
        CMivoDocument* document = owner->ChartDocument();
        if (CTextStyles* styles = document ? document->TextStyles() : nullptr)
            styles->UseFreeAt(style, use);
    } else if (CDrawStyleList* styles = owner->DrawStyles()) {
        styles->UseFreeAt(style, use);
    }
}

// ---- getters ----

int16_t CGSeriesXDataList::GetForeColor(int32_t e, const CGSeries* series, bool zeroForSeries) {
    // With zeroForSeries a value without its own fore style answers 0 and not the series' style.
    // An override by style 0 gives the same answer.
    LoadCache(e);
    if (cache.mask & kXDataFore) return cache.fore;
    return zeroForSeries || !series ? 0 : series->ForeStyle();
}

int16_t CGSeriesXDataList::GetBackColor(int32_t e, const CGSeries* series) {
    LoadCache(e);
    if (cache.mask & kXDataBack) return cache.back;
    return series ? series->BackStyle() : 0;
}

int16_t CGSeriesXDataList::GetExtraColor(int32_t e, const CGSeries* series) {
    LoadCache(e);
    if (cache.mask & kXDataExtra) return cache.extra;
    return series ? series->ExtraStyle() : 0;
}

int16_t CGSeriesXDataList::GetTextBackColor(int32_t e, const CGSeries* series) {
    LoadCache(e);
    if (cache.mask & kXDataTextBack) return cache.textBack;
    return series ? series->TextBackStyle() : 0;
}

int16_t CGSeriesXDataList::GetTextStyle(int32_t e, const CGSeries* series, bool) {
    LoadCache(e);
    if (cache.mask & kXDataTextStyle) return cache.textStyle;
    return series ? series->GetTextStyle(0, false) : 0;
}

uint8_t CGSeriesXDataList::GetColorFlags(int32_t e, const CGSeries* series) {
    LoadCache(e);
    // The colour flags have no mask bit of their own and count whenever the fore style is
    // overridden.
    if (cache.mask & kXDataFore) return cache.colourFlags;
    return series ? series->ColourFlags() : 0;
}

// The series is not consulted: a value without its own offset answers 0 for both. Either output
// may be null.
void CGSeriesXDataList::GetLabelOffset(int32_t e, int32_t* distance, int32_t* angle,
                                       const CGSeries*) {
    LoadCache(e);
    const bool own = (cache.mask & kXDataLabelOffset) != 0;
    if (distance) *distance = own ? cache.distance : 0;
    if (angle) *angle = own ? cache.angle : 0;
}

bool CGSeriesXDataList::GetSpiderLegs(int32_t e, const CGSeries* series) {
    LoadCache(e);
    // The mask bit tells an override that says off from no override: with the mask bit set and the
    // value bit clear the answer is false even if the series shows leader lines.
    if (cache.mask & kXDataLeader) return (cache.valueBits & kXValueLeader) != 0;
    return series && (series->SeriesBits() & kXValueLeader) != 0;
}

// Looks in three places in turn: the element, the series' own bits and, unless ownOnly is set, the
// series' LabelPlacement().
uint32_t CGSeriesXDataList::GetSpiderLegsPos(int32_t e, const CGSeries* series, bool ownOnly) {
    LoadCache(e);
    if (cache.mask & kXDataPlacement) return cache.valueBits & kXValuePlacement;
    if (!series) return 0;
    const uint32_t own = series->SeriesBits() & kXValuePlacement;
    if (own || ownOnly) return own;
    return series->LabelPlacement();
}

bool CGSeriesXDataList::GetDropLineX(int32_t e, const CGSeries* series) {
    LoadCache(e);
    if (cache.mask & kXDataDropX) return (cache.valueBits & kXValueDropX) != 0;
    // The series keeps its drop lines in the common flags under separate constants, so the
    // record's value bits can't be used to test them, as they are for the leader line.
    return series && (series->CommonFlags() & kSeriesDropLineX) != 0;
}

bool CGSeriesXDataList::GetDropLineY(int32_t e, const CGSeries* series) {
    LoadCache(e);
    if (cache.mask & kXDataDropY) return (cache.valueBits & kXValueDropY) != 0;
    return series && (series->CommonFlags() & kSeriesDropLineY) != 0;
}

bool CGSeriesXDataList::GetDropLineZ(int32_t e, const CGSeries* series) {
    LoadCache(e);
    if (cache.mask & kXDataDropZ) return (cache.valueBits & kXValueDropZ) != 0;
    return series && (series->CommonFlags() & kSeriesDropLineZ) != 0;
}

// ---- setters ----

int32_t CGSeriesXDataList::SetStyle(int32_t e, int16_t TGSeriesXData::*field, uint32_t bit,
                                    int16_t style, bool textStyles) {
    // Style 0 counts as an override: it sets the mask bit although UseStyle counts no use for it.
    // Only a negative style removes one.
    LoadCache(e);
    // The new use is taken before the old one goes, so that an unchanged style never drops
    // to no use in between.
    if (style >= 0) UseStyle(textStyles, style, true);
    if (cache.mask & bit) UseStyle(textStyles, cache.*field, false);
    if (style < 0) {
        // The field is zeroed together with its bit, so a removed style number does not make
        // records with the same overrides differ.
        cache.*field = 0;
        cache.mask &= ~bit;
    } else {
        cache.*field = style;
        cache.mask |= bit;
        // Bits are only added here. On removal the union stays as it is, because other elements
        // may still override the same field.
        unionOfFlags |= bit;
    }
    return StoreCache();
}

int32_t CGSeriesXDataList::SetForeColor(int32_t e, int16_t style) {
    return SetStyle(e, &TGSeriesXData::fore, kXDataFore, style, false);
}

int32_t CGSeriesXDataList::SetForeColor(int32_t e, int16_t style, uint8_t colourFlags,
                                        int32_t autoPosition) {
    // Follows the same order as SetStyle, taking the new use before giving back the old, but also
    // stores the colour flags that share the fore bit.
    LoadCache(e);
    if (style >= 0) UseStyle(false, style, true);
    if (cache.mask & kXDataFore) UseStyle(false, cache.fore, false);
    if (style < 0) {
        cache.fore = 0;
        cache.colourFlags = 0;
        cache.mask &= ~kXDataFore;
    } else {
        cache.fore = style;
        cache.colourFlags = colourFlags;
        cache.mask |= kXDataFore;
        unionOfFlags |= kXDataFore;
        // The owner gets the address of the fore style in the working copy, so this must run
        // before StoreCache: whatever the field holds afterwards is what is entered.
        if (owner)
            owner->ActualiseAutoDrawStyle(static_cast<int16_t>(autoPosition), &cache.fore,
                                          colourFlags);
    }
    return StoreCache();
}

int32_t CGSeriesXDataList::SetBackColor(int32_t e, int16_t style) {
    return SetStyle(e, &TGSeriesXData::back, kXDataBack, style, false);
}

int32_t CGSeriesXDataList::SetExtraColor(int32_t e, int16_t style) {
    return SetStyle(e, &TGSeriesXData::extra, kXDataExtra, style, false);
}

int32_t CGSeriesXDataList::SetTextBackColor(int32_t e, int16_t style) {
    return SetStyle(e, &TGSeriesXData::textBack, kXDataTextBack, style, false);
}

int32_t CGSeriesXDataList::SetTextStyle(int32_t e, int16_t style) {
    return SetStyle(e, &TGSeriesXData::textStyle, kXDataTextStyle, style, true);
}

int32_t CGSeriesXDataList::SetLabelOffset(int32_t e, int32_t distance, int32_t angle) {
    LoadCache(e);
    cache.distance = distance;
    cache.angle = angle;
    // Only the distance decides whether there is an override. After a call with distance 0 and
    // angle 45, GetLabelOffset answers 0 for both.
    if (distance != 0) {
        cache.mask |= kXDataLabelOffset;
        unionOfFlags |= kXDataLabelOffset;
    } else {
        cache.mask &= ~kXDataLabelOffset;
    }
    return StoreCache();
}

// Knows three states: -1 removes the override, 0 stores an explicit off, and any other number
// stores on. For 0 the mask bit is set and the value bit cleared, so the value stays off whatever
// the series says.
int32_t CGSeriesXDataList::SetFlag(int32_t e, uint32_t maskBit, uint32_t valueBit, int v) {
    LoadCache(e);
    if (v == -1) {
        cache.mask &= ~maskBit;
        cache.valueBits &= ~valueBit;
    } else {
        cache.valueBits = v != 0 ? cache.valueBits | valueBit : cache.valueBits & ~valueBit;
        cache.mask |= maskBit;
        unionOfFlags |= maskBit;
    }
    return StoreCache();
}

int32_t CGSeriesXDataList::SetSpiderLegs(int32_t e, int v) {
    return SetFlag(e, kXDataLeader, kXValueLeader, v);
}

int32_t CGSeriesXDataList::SetDropLineX(int32_t e, int v) {
    return SetFlag(e, kXDataDropX, kXValueDropX, v);
}

int32_t CGSeriesXDataList::SetDropLineY(int32_t e, int v) {
    return SetFlag(e, kXDataDropY, kXValueDropY, v);
}

int32_t CGSeriesXDataList::SetDropLineZ(int32_t e, int v) {
    return SetFlag(e, kXDataDropZ, kXValueDropZ, v);
}

// The placement comes with its bits already in position; bits outside kXValuePlacement are
// dropped, so they can't alter the leader or drop-line bits. 0 removes the override.
int32_t CGSeriesXDataList::SetSpiderLegsPos(int32_t e, uint32_t v) {
    LoadCache(e);
    cache.valueBits &= ~kXValuePlacement;
    if (v != 0) {
        cache.valueBits |= v & kXValuePlacement;
        cache.mask |= kXDataPlacement;
        unionOfFlags |= kXDataPlacement;
    } else {
        cache.mask &= ~kXDataPlacement;
    }
    return StoreCache();
}

// Copies the record out, so the caller's copy stays valid when a later call moves the working
// copy.
void CGSeriesXDataList::GetCache(int32_t e, TGSeriesXData* out) {
    if (!out) return;
    LoadCache(e);
    *out = cache;
}

int32_t CGSeriesXDataList::SetCache(int32_t e, const TGSeriesXData* record) {
    LoadCache(e);
    // A null record stands for no overrides: e's use is given up and the answer is 0.
    cache = record ? *record : TGSeriesXData();
    unionOfFlags |= cache.mask & kXDataAll;
    return StoreCache();
}

void CGSeriesXDataList::CallCloneAidFor(int32_t e, TClonePB*, CMivoDocument* source,
                                        CMivoDocument* target) {
    if (!InUse(e) || !source || !target) return;
    // Read straight from the list, because LoadCache would keep a working copy that already
    // carries this number.
    GetAt(e, &cache);
    cachedElement = e;
    CDrawStyleList* from = source->DrawStyleList();
    CDrawStyleList* to = target->DrawStyleList();
    CTextStyles* textFrom = source->TextStyles();
    CTextStyles* textTo = target->TextStyles();
    // A count of 1 means this is the first value to bring the element in, so its style numbers are
    // still the source's and are transferred. At 2 or more they are taken as valid here already,
    // and each style only gains one more use.
    const bool alone = UseCountAt(e) < 2;
    struct TStyleField {
        uint32_t bit;
        int16_t TGSeriesXData::*field;
        bool text;
    };
    const TStyleField styles[] = {{kXDataFore, &TGSeriesXData::fore, false},
                                  {kXDataBack, &TGSeriesXData::back, false},
                                  {kXDataExtra, &TGSeriesXData::extra, false},
                                  {kXDataTextBack, &TGSeriesXData::textBack, false},
                                  {kXDataTextStyle, &TGSeriesXData::textStyle, true}};
    for (const TStyleField& s : styles) {
        // Only fields that are overridden and name a style above 0 take part, just as UseStyle
        // counts no use for the others.
        if (!(cache.mask & s.bit) || cache.*s.field <= 0) continue;
        CStyleList* list = s.text ? static_cast<CStyleList*>(textTo) : to;
        CStyleList* origin = s.text ? static_cast<CStyleList*>(textFrom) : from;
        if (!list || !origin) continue;
        if (alone)
            cache.*s.field = static_cast<int16_t>(
                list->Transfer(origin, cache.*s.field, kStyleTransferBetweenLists, 0));
        else
            list->UseFreeAt(cache.*s.field, true);
    }
    // The new style numbers are written over the same element, so the values that name it keep
    // their number.
    if (alone) ReplaceAt(e, &cache);
}

// ---- copying and storing ----

CObject* CGSeriesXDataList::Clone(TClonePB* pb) {
    if (pb->phase == kClonePassMake || pb->phase == kClonePassTransfer) CGCheckCloneMode(pb);
    // A result that is already there is kept; a new list is made only in the make pass.
    if (pb->phase == kClonePassMake && !pb->result) {
        auto* target = dynamic_cast<CGContents*>(pb->destination);
        auto* copy = new CGSeriesXDataList(target);
        pb->result = copy;
    }
    CUseFixedList::Clone(pb);
    if (pb->phase == kClonePassMake && pb->result) {
        auto* copy = static_cast<CGSeriesXDataList*>(pb->result);
        copy->cache = cache;
        copy->cachedElement = cachedElement;
        // The copy starts with an empty union, and each record that enters it through SetCache
        // adds its bits.
        copy->unionOfFlags = 0;
    }
    return pb->result;
}

void CGSeriesXDataList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CUseFixedList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        // Every element is a use count and one record: any other size would be read past it.
        if (ElementSize() != kUseCountBytes + kXDataBytes) ThrowError(kStatusBadCluster);
        // The reference came from storage and may name an object of another class; it is then
        // dropped, and AdoptOwner can supply the contents.
        if (owner && !CObject::IsA(owner, kCGContentsClassTag)) owner = nullptr;
        if (FilterTag() != kCgSeriesXDataFilterTag) SetFilter(kCgSeriesXDataFilterTag);
        // Every element in use was entered with at least one use: a count below would free it
        // while values still name it, or go negative.
        for (int32_t i = 1; i <= Count(); ++i)
            if (ElementValid(i) && UseCountAt(i) < 1) ThrowError(kStatusBadCluster);
        // The working copy is kept only when it is the element it names.
        TGSeriesXData stored;
        if (!InUse(cachedElement)) {
            ClearCache();
        } else {
            // Comparing raw bytes works because the fields fill all 28 bytes of the record and
            // leave no padding.
            GetAt(cachedElement, &stored);
            if (std::memcmp(&stored, &cache, sizeof stored) != 0) ClearCache();
        }
    }
}
