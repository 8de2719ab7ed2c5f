#include "storage/documents/index_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"

#include <algorithm>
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

namespace {

// An entry's stored text: its term, path and sort key, then three pieces per synonym (first
// text, second text, sort key), all separated by the character 0.
constexpr size_t kEntryPieces = 3;
constexpr size_t kSynonymPieces = 3;

std::vector<std::u16string> PiecesOf(const std::u16string& all) {
    std::vector<std::u16string> pieces;
    size_t from = 0;
    for (;;) {
        const size_t at = all.find(kDetailSeparator, from);
        pieces.push_back(all.substr(from, at == std::u16string::npos ? at : at - from));
        if (at == std::u16string::npos) break;
        from = at + 1;
    }
    if (pieces.size() < kEntryPieces) pieces.resize(kEntryPieces);
    // A damaged tail that holds no whole synonym is no synonym.
    pieces.resize(kEntryPieces + (pieces.size() - kEntryPieces) / kSynonymPieces * kSynonymPieces);
    return pieces;
}

int32_t SynonymsIn(const std::vector<std::u16string>& pieces) {
    return static_cast<int32_t>((pieces.size() - kEntryPieces) / kSynonymPieces);
}

// The piece of synonym `synonym` (from 1): 0 its first text, 1 its second, 2 its sort key.
std::u16string& SynonymPiece(std::vector<std::u16string>& pieces, int32_t synonym, size_t n) {
    return pieces[kEntryPieces + static_cast<size_t>(synonym - 1) * kSynonymPieces + n];
}

} // namespace

std::vector<std::u16string> CINDEXList::EntryPieces(int32_t index) {
    return PiecesOf(EntryText(index));
}

void CINDEXList::StoreEntryPieces(int32_t index, const std::vector<std::u16string>& pieces) {
    const uint32_t marker = EntryMarker(index);
    // An entry with nothing behind its term keeps the term alone.
    bool onlyTerm = pieces.size() == kEntryPieces;
    for (size_t i = 1; onlyTerm && i < pieces.size(); ++i)
        onlyTerm = pieces[i].empty();
    std::u16string all = pieces[0];
    if (!onlyTerm)
        for (size_t i = 1; i < pieces.size(); ++i) {
            all.push_back(kDetailSeparator);
            all += pieces[i];
        }
    std::vector<uint8_t> bytes(kMarkerCodeBytes + all.size() * sizeof(char16_t));
    std::memcpy(bytes.data(), &marker, kMarkerCodeBytes);
    if (!all.empty())
        std::memcpy(bytes.data() + kMarkerCodeBytes, all.data(), all.size() * sizeof(char16_t));
    ReplaceAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CINDEXList::SetEntryTerm(int32_t index, const std::u16string& term) {
    if (index < 1 || index > Count()) return;
    std::vector<std::u16string> pieces = EntryPieces(index);
    // The separator would cut the term into pieces of the entry's details.
    std::u16string own = term;
    own.erase(std::remove(own.begin(), own.end(), kDetailSeparator), own.end());
    pieces[0] = own;
    StoreEntryPieces(index, pieces);
}

void CINDEXList::SetEntryDetails(int32_t index, const std::u16string& path,
                                 const std::u16string& sortKey) {
    if (index < 1 || index > Count()) return;
    std::vector<std::u16string> pieces = EntryPieces(index);
    pieces[1] = path;
    pieces[2] = sortKey;
    StoreEntryPieces(index, pieces);
}

int32_t CINDEXList::AddNewSynonim(int32_t index, const std::u16string& first,
                                  const std::u16string& second) {
    if (index < 1 || index > Count()) return 0;
    std::vector<std::u16string> pieces = EntryPieces(index);
    std::u16string synonymSecond = second;
    if (SynonymsIn(pieces) == 0) {
        // The entry's own second text moves into its first synonym, unless one is given.
        if (synonymSecond.empty()) synonymSecond = pieces[1];
        pieces[1].clear();
    }
    pieces.push_back(first);
    pieces.push_back(synonymSecond);
    pieces.emplace_back();
    StoreEntryPieces(index, pieces);
    return SynonymsIn(pieces);
}

bool CINDEXList::GetEntry(int32_t index, std::u16string* text, std::u16string* path,
                          int32_t synonym) {
    if (text) text->clear();
    if (path) path->clear();
    if (index < 1 || index > Count()) return false;
    std::vector<std::u16string> pieces = EntryPieces(index);
    std::u16string first = pieces[0], second = pieces[1];
    if (synonym >= 1 && synonym <= SynonymsIn(pieces)) {
        // A synonym's texts stand in for the entry's where it has them.
        if (!SynonymPiece(pieces, synonym, 0).empty()) first = SynonymPiece(pieces, synonym, 0);
        if (!SynonymPiece(pieces, synonym, 1).empty()) second = SynonymPiece(pieces, synonym, 1);
    }
    if (text) *text = first;
    if (path) *path = second;
    return true;
}

int32_t CINDEXList::SynonimCount(int32_t index) {
    if (index < 1 || index > Count()) return 0;
    return SynonymsIn(EntryPieces(index));
}

std::u16string CINDEXList::GetSortingKey(int32_t index, int32_t synonym) {
    if (index < 1 || index > Count() || synonym < 0) return {};
    std::vector<std::u16string> pieces = EntryPieces(index);
    if (synonym == 0) return pieces[2];
    if (synonym > SynonymsIn(pieces)) return {};
    return SynonymPiece(pieces, synonym, 2);
}

void CINDEXList::ChangeSortKey(int32_t index, int32_t synonym, const std::u16string& key) {
    if (index < 1 || index > Count() || synonym < 0) return;
    std::vector<std::u16string> pieces = EntryPieces(index);
    if (synonym > SynonymsIn(pieces)) return;
    (synonym == 0 ? pieces[2] : SynonymPiece(pieces, synonym, 2)) = key;
    StoreEntryPieces(index, pieces);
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
