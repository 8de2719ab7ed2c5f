#include "storage/documents/index_list.h"

#include "core/kernel/class_list.h"

#include <cstring>
#include <vector>

// The list is in its first stored version.
TClass CINDEXList::sClass(kCINDEXListClassTag, kCVarListClassTag, 1, &CINDEXList::RegisterClass);

namespace {

constexpr uint32_t kMarkerCodeBytes = 4;

} // namespace

void CINDEXList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CINDEXList), &CINDEXList::Make);
}

CObject* CINDEXList::Make(const RItem& item, TClassInstanceSize size) {
    return new CINDEXList(item, size);
}

CINDEXList::CINDEXList(const CObject* owner) : CVarList(owner, 0, 0, 0, 0) {
    SetListKey(kListKeyIndexEntries);
}

CINDEXList::CINDEXList(const RItem& item, TClassInstanceSize size) : CVarList(item, size) {}

int32_t CINDEXList::AddEntry(uint32_t markerCode, const std::u16string& term) {
    std::vector<uint8_t> bytes(kMarkerCodeBytes + term.size() * sizeof(char16_t));
    std::memcpy(bytes.data(), &markerCode, kMarkerCodeBytes);
    if (!term.empty())
        std::memcpy(bytes.data() + kMarkerCodeBytes, term.data(), term.size() * sizeof(char16_t));
    return InsertBefore(Count() + 1, bytes.data(), static_cast<uint32_t>(bytes.size()), true);
}

uint32_t CINDEXList::EntryMarker(int32_t index) {
    if (index < 1 || index > Count()) return 0;
    uint32_t code = 0;
    uint32_t size = 0;
    GetAt(index, &code, kMarkerCodeBytes, &size);
    return size >= kMarkerCodeBytes ? code : 0;
}

std::u16string CINDEXList::EntryTerm(int32_t index) {
    if (index < 1 || index > Count()) return {};
    const uint32_t size = ElementSize(index);
    if (size <= kMarkerCodeBytes) return {};
    std::vector<uint8_t> bytes(size);
    uint32_t got = 0;
    GetAt(index, bytes.data(), size, &got);
    std::u16string term((got - kMarkerCodeBytes) / sizeof(char16_t), u'\0');
    std::memcpy(term.data(), bytes.data() + kMarkerCodeBytes, term.size() * sizeof(char16_t));
    return term;
}

int32_t CINDEXList::FindEntry(uint32_t markerCode) {
    for (int32_t i = 1; i <= Count(); ++i)
        if (EntryMarker(i) == markerCode) return i;
    return 0;
}

void CINDEXList::RemoveEntry(int32_t index) {
    if (index >= 1 && index <= Count()) DeleteAt(index);
}

bool TINDEXListIterator::PlusPlus(uint32_t* marker) {
    if (!list || current >= list->Count()) return false;
    ++current;
    if (marker) *marker = list->EntryMarker(current);
    return true;
}
