#include "storage/documents/index_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"

#include <cstring>
#include <vector>

// The list is in its first stored version.
TClass CINDEXList::sClass(kCINDEXListClassTag, kCVarListClassTag, 1, &CINDEXList::RegisterClass);

namespace {

constexpr uint32_t kMarkerCodeBytes = 4;
// Separates the term from the path and the path from the sort key in an entry's text.
constexpr char16_t kDetailSeparator = 0;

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

CObject* CINDEXList::Clone(TClonePB* pb) {
    if (pb && pb->phase == kClonePassMake && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CINDEXList(pb->destination);
    }
    return CVarList::Clone(pb);
}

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

std::u16string CINDEXList::EntryText(int32_t index) {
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

std::u16string CINDEXList::EntryTerm(int32_t index) {
    std::u16string term = EntryText(index);
    const size_t end = term.find(kDetailSeparator);
    if (end != std::u16string::npos) term.resize(end);
    return term;
}

void CINDEXList::SetEntryDetails(int32_t index, const std::u16string& path,
                                 const std::u16string& sortKey) {
    if (index < 1 || index > Count()) return;
    const uint32_t marker = EntryMarker(index);
    std::u16string all = EntryTerm(index);
    if (!path.empty() || !sortKey.empty()) {
        all.push_back(kDetailSeparator);
        all += path;
        all.push_back(kDetailSeparator);
        all += sortKey;
    }
    std::vector<uint8_t> bytes(kMarkerCodeBytes + all.size() * sizeof(char16_t));
    std::memcpy(bytes.data(), &marker, kMarkerCodeBytes);
    if (!all.empty())
        std::memcpy(bytes.data() + kMarkerCodeBytes, all.data(), all.size() * sizeof(char16_t));
    ReplaceAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

namespace {

// The piece `n` (0 term, 1 path, 2 sort key) of an entry's stored text.
std::u16string DetailOf(const std::u16string& all, int n) {
    size_t from = 0;
    for (int i = 0; i < n; ++i) {
        const size_t at = all.find(kDetailSeparator, from);
        if (at == std::u16string::npos) return {};
        from = at + 1;
    }
    const size_t to = all.find(kDetailSeparator, from);
    return all.substr(from, to == std::u16string::npos ? std::u16string::npos : to - from);
}

} // namespace

bool CINDEXList::GetEntry(int32_t index, std::u16string* text, std::u16string* path, int32_t) {
    if (text) text->clear();
    if (path) path->clear();
    if (index < 1 || index > Count()) return false;
    const std::u16string all = EntryText(index);
    if (text) *text = DetailOf(all, 0);
    if (path) *path = DetailOf(all, 1);
    return true;
}

int32_t CINDEXList::SynonimCount(int32_t) {
    return 0;
}

std::u16string CINDEXList::GetSortingKey(int32_t index, int32_t) {
    if (index < 1 || index > Count()) return {};
    return DetailOf(EntryText(index), 2);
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
