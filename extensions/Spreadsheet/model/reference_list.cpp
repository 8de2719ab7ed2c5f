#include "extensions/Spreadsheet/model/reference_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include <cstring>

TClass CSpReferenceList::sClass(kCSpReferenceListClassTag, kCUseFixedListClassTag, 0,
                                &CSpReferenceList::RegisterClass);

namespace {

constexpr uint16_t kReferenceListFlags = 0;

CObject* MakeStoredReferenceList(const RItem& item, TClassInstanceSize size) {
    return new CSpReferenceList(item, size);
}

} // namespace

int32_t TRefRange::RefKind() const {
    switch (kindWord & kRefKindMask) {
    case kRefWordRange:
        return kRefKindRange;
    case kRefWordInvalid:
        return kRefKindInvalid;
    case kRefWordSection:
        return kRefKindSection;
    case kRefWordSection2:
        return kRefKindSection2;
    default:
        return 0;
    }
}

void TRefRange::SetRefKind(int32_t kind) {
    uint32_t bits = kRefWordInvalid;
    if (kind == kRefKindRange)
        bits = kRefWordRange;
    else if (kind == kRefKindSection)
        bits = kRefWordSection;
    else if (kind == kRefKindSection2)
        bits = kRefWordSection2;
    kindWord = (kindWord & kRefDependencyMask) | bits;
}

void CSpReferenceList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpReferenceList), &MakeStoredReferenceList);
}

CSpReferenceList::CSpReferenceList(const CObject* owner, CSpContents* contents_, int, int growth)
    : CUseFixedList(owner, static_cast<int16_t>(sizeof(TRefRange)), 0, growth, kReferenceListFlags,
                    kTRefRangeRecordType),
      contents(contents_) {}

CSpReferenceList::CSpReferenceList(const RItem& item, TClassInstanceSize size)
    : CUseFixedList(item, size) {}

void CSpReferenceList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CUseFixedList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    if (ElementSize() != static_cast<int32_t>(sizeof(TRefRange) + kUseCountBytes))
        ThrowError(kStatusBadCluster);
    ClearListFlags(kListKeepSorted | kListFindByCompare | kListBinarySearch | kListOrderSettled);
}

bool CSpReferenceList::GetAt(int32_t number, TRefRange* out) {
    if (number < 1 || number > Count() || !ElementValid(number)) return false;
    CUseFixedList::GetAt(number, out);
    return true;
}

void CSpReferenceList::ReplaceAt(int32_t number, const TRefRange& ref) {
    if (number < 1 || number > Count() || !ElementValid(number)) return;
    CUseFixedList::ReplaceAt(number, &ref);
    SetClusterDirty();
}

bool CSpReferenceList::GetRefAt(int32_t number, TRefRange* out, bool onlyWithDependency) {
    TRefRange ref;
    if (!GetAt(number, &ref) || !ref.range.ValidCoordinates()) return false;
    if (onlyWithDependency && ref.DependencyIndex() == 0) return false;
    if (out) *out = ref;
    return true;
}

int32_t CSpReferenceList::AddReference(const TRefRange& ref) {
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange e;
        if (!GetAt(i, &e)) continue;
        if (e.range == ref.range && e.tag == ref.tag &&
            (e.kindWord & kRefKindMask) == (ref.kindWord & kRefKindMask)) {
            UseAt(i);
            if (e.DependencyIndex() != 0 && contents) contents->MarkRangeDependencies();
            return i;
        }
    }
    const int32_t at = InsertInOrder(&ref);
    if (ref.DependencyIndex() != 0 && contents) contents->MarkRangeDependencies();
    SetClusterDirty();
    return at;
}

void CSpReferenceList::UseFreeReference(int32_t number, bool use) {
    if (number < 1 || number > Count() || !ElementValid(number)) return;
    TRefRange e;
    GetAt(number, &e);
    UseFreeAt(number, use);
    if (e.DependencyIndex() != 0 && contents) contents->MarkRangeDependencies();
    SetClusterDirty();
}

uint32_t CSpReferenceList::GetDependencyAt(int32_t number) {
    TRefRange e;
    return GetAt(number, &e) ? e.DependencyIndex() : 0;
}

void CSpReferenceList::ReplaceDependencyAt(int32_t number, uint32_t dependency) {
    TRefRange e;
    if (!GetAt(number, &e)) return;
    e.SetDependencyIndex(dependency);
    ReplaceAt(number, e);
    if (contents) contents->MarkRangeDependencies();
}

bool CSpReferenceList::Intersects(const TRefRange& ref, int32_t kind, int32_t* number) {
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange e;
        if (!GetRefAt(i, &e)) continue;
        if (kind != 0 && e.RefKind() != kind) continue;
        if (e.range.Intersects(ref.range)) {
            if (number) *number = i;
            return true;
        }
    }
    if (number) *number = 0;
    return false;
}

int32_t CSpReferenceList::UsedCount() {
    int32_t used = 0;
    for (int32_t i = 1; i <= Count(); ++i)
        used += ElementValid(i) ? 1 : 0;
    return used;
}
