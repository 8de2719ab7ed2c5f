/*
 * Keeps index entries as byte elements of a CVarList: a four-byte marker code, then UTF-16 text
 * cut into pieces by the character 0. Edits of a stored entry read its whole text, cut it into a
 * vector of pieces, change some of them and write the element back through StoreEntryPieces.
 * Entries and synonyms count from 1, and synonym 0 stands for the entry itself. Text typed by a
 * user passes through SplitIndexText on its way into ChangeSynonim. Property requests carry a
 * TINDEXAddress, which is resolved and checked before GetEntry or ChangeSynonim does the work.
 */
#include "storage/documents/index_list.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The list is in its first stored version.
TClass CINDEXList::sClass(kCINDEXListClassTag, kCVarListClassTag, 1, &CINDEXList::RegisterClass);

namespace {

// The code leads the element, so a text of n characters takes 4 + 2n bytes, and an element of four
// bytes or fewer holds no text.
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

// Sets no list key itself, unlike the constructor for an owner; the item is left to CVarList.
CINDEXList::CINDEXList(const RItem& item, TClassInstanceSize size) : CVarList(item, size) {}

CObject* CINDEXList::Clone(TClonePB* pb) {
    // The result is filled in before CVarList::Clone runs, so the base goes on with a CINDEXList.
    // A result that is already there is kept.
    if (pb && pb->phase == kClonePassMake && !pb->result) {
        // Refused before the copy is allocated, so the throw leaves nothing to release.
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CINDEXList(pb->destination);
    }
    return CVarList::Clone(pb);
}

// The term "ab" gives an element of 4 + 2 * 2 = 8 bytes. No separators are written: a term alone
// is a complete entry, and PiecesOf supplies the empty path and sort key.
int32_t CINDEXList::AddEntry(uint32_t markerCode, const std::u16string& term) {
    std::vector<uint8_t> bytes(kMarkerCodeBytes + term.size() * sizeof(char16_t));
    std::memcpy(bytes.data(), &markerCode, kMarkerCodeBytes);
    if (!term.empty())
        std::memcpy(bytes.data() + kMarkerCodeBytes, term.data(), term.size() * sizeof(char16_t));
    // Inserting before the position behind the last entry appends, also in an empty list, where
    // that position is 1.
    return InsertBefore(Count() + 1, bytes.data(), static_cast<uint32_t>(bytes.size()), true);
}

uint32_t CINDEXList::EntryMarker(int32_t index) {
    if (index < 1 || index > Count()) return 0;
    uint32_t code = 0;
    uint32_t size = 0;
    GetAt(index, &code, kMarkerCodeBytes, &size);
    // A size below four means the code was not wholly there; 0 is answered rather than a partly
    // filled value.
    return size >= kMarkerCodeBytes ? code : 0;
}

std::u16string CINDEXList::EntryText(int32_t index) {
    if (index < 1 || index > Count()) return {};
    const uint32_t size = ElementSize(index);
    // Besides answering empty for a bare marker, this keeps the unsigned subtraction below from
    // being reached with a stored size of less than four.
    if (size <= kMarkerCodeBytes) return {};
    std::vector<uint8_t> bytes(size);
    uint32_t got = 0;
    GetAt(index, bytes.data(), size, &got);
    // The division drops an odd last byte: 9 bytes give (9 - 4) / 2 = 2 characters.
    std::u16string term((got - kMarkerCodeBytes) / sizeof(char16_t), u'\0');
    std::memcpy(term.data(), bytes.data() + kMarkerCodeBytes, term.size() * sizeof(char16_t));
    return term;
}

// A text without a separator is all term, so it comes back uncut.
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

// The result has 3 + 3n pieces for n synonyms, which the helpers below rely on. Two stored pieces
// are padded to 3; seven are cut to 3 + 4 / 3 * 3 = 6, in whole-number division.
std::vector<std::u16string> PiecesOf(const std::u16string& all) {
    std::vector<std::u16string> pieces;
    size_t from = 0;
    for (;;) {
        // A search from the very end of the text is allowed and finds nothing, so a text ending in
        // a separator still yields its last, empty piece. An empty sort key at the end is stored
        // just that way.
        const size_t at = all.find(kDetailSeparator, from);
        pieces.push_back(all.substr(from, at == std::u16string::npos ? at : at - from));
        if (at == std::u16string::npos) break;
        from = at + 1;
    }
    // Must come before the rounding below: with fewer than three pieces the unsigned subtraction
    // would wrap around.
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
    // For synonym 2 and piece 1 this is 3 + 1 * 3 + 1 = 7. Nothing is checked here, so callers
    // compare the number with SynonymsIn first; the reference lasts until the vector changes size.
    return pieces[kEntryPieces + static_cast<size_t>(synonym - 1) * kSynonymPieces + n];
}

} // namespace

// An index outside the list reads as three empty pieces, because EntryText answers empty for it.
// The editing methods therefore check the index themselves.
std::vector<std::u16string> CINDEXList::EntryPieces(int32_t index) {
    return PiecesOf(EntryText(index));
}

void CINDEXList::StoreEntryPieces(int32_t index, const std::vector<std::u16string>& pieces) {
    // Read before the element is replaced, since the new bytes cover the marker code as well as
    // the text.
    const uint32_t marker = EntryMarker(index);
    // An entry with nothing behind its term keeps the term alone.
    bool onlyTerm = pieces.size() == kEntryPieces;
    // Starts behind the term and stops at the first piece that is not empty. With synonyms present
    // the flag is already false, so even wholly empty synonyms are stored and keep their numbers.
    for (size_t i = 1; onlyTerm && i < pieces.size(); ++i)
        onlyTerm = pieces[i].empty();
    std::u16string all = pieces[0];
    if (!onlyTerm)
        for (size_t i = 1; i < pieces.size(); ++i) {
            // Empty pieces get their separator too, because a piece is known by its position
            // alone: term "a", no path and key "k" are stored as a, 0, 0, k.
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
    // The details are set in the pieces as read, so the term and the synonyms are written back as
    // they were.
    std::vector<std::u16string> pieces = EntryPieces(index);
    pieces[1] = path;
    pieces[2] = sortKey;
    StoreEntryPieces(index, pieces);
}

// An entry with path "fruit" and no synonyms that gets "pear" with an empty second text ends up
// with an empty path of its own and a synonym of "pear", "fruit" and an empty sort key.
int32_t CINDEXList::AddNewSynonim(int32_t index, const std::u16string& first,
                                  const std::u16string& second) {
    if (index < 1 || index > Count()) return 0;
    std::vector<std::u16string> pieces = EntryPieces(index);
    std::u16string synonymSecond = second;
    // Only the first synonym takes over the path; a later one with an empty second text is stored
    // with it empty.
    if (SynonymsIn(pieces) == 0) {
        // The entry's own second text moves into its first synonym, unless one is given.
        if (synonymSecond.empty()) synonymSecond = pieces[1];
        pieces[1].clear();
    }
    pieces.push_back(first);
    pieces.push_back(synonymSecond);
    // The empty sort key completes the group of three. Without it PiecesOf would drop the new
    // synonym as a broken tail on the next read.
    pieces.emplace_back();
    StoreEntryPieces(index, pieces);
    return SynonymsIn(pieces);
}

bool CINDEXList::GetEntry(int32_t index, std::u16string* text, std::u16string* path,
                          int32_t synonym) {
    // Cleared before the index is checked, so a false answer leaves empty strings behind. Either
    // pointer may be null.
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
    // SynonymPiece does not check its number, so one beyond the synonyms has to stop here.
    if (synonym > SynonymsIn(pieces)) return {};
    return SynonymPiece(pieces, synonym, 2);
}

void CINDEXList::ChangeSortKey(int32_t index, int32_t synonym, const std::u16string& key) {
    if (index < 1 || index > Count() || synonym < 0) return;
    std::vector<std::u16string> pieces = EntryPieces(index);
    // Synonym 0 passes with any count, as it selects the entry's own key below.
    if (synonym > SynonymsIn(pieces)) return;
    (synonym == 0 ? pieces[2] : SynonymPiece(pieces, synonym, 2)) = key;
    StoreEntryPieces(index, pieces);
}

namespace {

constexpr char16_t kSortOpen = u'<';
constexpr char16_t kSortClose = u'>';
constexpr char16_t kLevelSeparator = u':';
constexpr char16_t kEscape = u'\\';
// In a synonym's key the sort form of the first text stands before this character and that of the
// second text behind it.
constexpr char16_t kSortKeyPartEnd = 0x1E;
constexpr char16_t kSortKeyLevelEnd = 0x1F;

// The first unescaped `c` from `from` on, or npos.
size_t FindSpecial(const std::u16string& text, char16_t c, size_t from = 0) {
    for (size_t i = from; i < text.size(); ++i) {
        // The character behind a backslash is stepped over with it: in a\:b:c the search for ":"
        // answers 4, not 2. A backslash at the very end simply ends the loop.
        if (text[i] == kEscape) {
            ++i;
            continue;
        }
        if (text[i] == c) return i;
    }
    return std::u16string::npos;
}

std::u16string Unescaped(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash gives way to the character behind it, so a doubled one yields a single
        // backslash, and one at the end of the text vanishes.
        if (text[i] == kEscape && i + 1 < text.size())
            ++i;
        else if (text[i] == kEscape)
            continue;
        // The character 0 separates the stored pieces of an entry.
        if (text[i] != 0) out.push_back(text[i]);
    }
    return out;
}

// "Zeta<zz>" gives the display "Zeta" and the sort form "zz". Both brackets are looked for before
// any unescaping, so an escaped one counts as plain text. A malformed text throws before either
// output is assigned.
void SplitLevel(const std::u16string& typed, std::u16string* display, std::u16string* sortForm) {
    const size_t open = FindSpecial(typed, kSortOpen);
    const size_t close = FindSpecial(typed, kSortClose);
    if (open == std::u16string::npos && close == std::u16string::npos) {
        *display = Unescaped(typed);
        sortForm->clear();
        return;
    }
    // A lone or reversed bracket, text after the closing one, or a second sort form.
    if (open == std::u16string::npos || close == std::u16string::npos || close < open ||
        close + 1 != typed.size() ||
        FindSpecial(typed, kSortOpen, open + 1) != std::u16string::npos)
        ThrowError(kStatusIndexTextMalformed);
    *display = Unescaped(typed.substr(0, open));
    *sortForm = Unescaped(typed.substr(open + 1, close - open - 1));
}

// Turns a<b into a\<b, whose bracket FindSpecial then passes over.
std::u16string Escaped(const std::u16string& text) {
    std::u16string out;
    for (const char16_t c : text) {
        if (c == kSortOpen || c == kSortClose || c == kEscape) out.push_back(kEscape);
        out.push_back(c);
    }
    return out;
}

// Stored text carries no escapes, so this cuts at each occurrence of the character. Even an empty
// text yields one part, an empty one.
std::vector<std::u16string> CutAt(const std::u16string& text, char16_t c) {
    std::vector<std::u16string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(c, from);
        parts.push_back(text.substr(from, at == std::u16string::npos ? at : at - from));
        if (at == std::u16string::npos) return parts;
        from = at + 1;
    }
}

} // namespace

// With levels, "Fruit<f>:Apple" gives the display "Fruit:Apple" and the sort form "f" followed by
// U+001F, the second level's part being empty. A malformed later level throws after earlier ones
// were added to the display, so the outputs are to be used only after a normal return.
void SplitIndexText(const std::u16string& typed, bool levels, std::u16string* display,
                    std::u16string* sortForm) {
    display->clear();
    sortForm->clear();
    if (!levels) {
        SplitLevel(typed, display, sortForm);
        return;
    }
    std::vector<std::u16string> sorts;
    bool anySort = false;
    size_t from = 0;
    for (bool first = true;; first = false) {
        // An escaped colon does not end a level, and each level goes to SplitLevel alone, so each
        // may end in a sort form of its own.
        const size_t at = FindSpecial(typed, kLevelSeparator, from);
        std::u16string level, sort;
        SplitLevel(typed.substr(from, at == std::u16string::npos ? at : at - from), &level, &sort);
        if (!first) display->push_back(kLevelSeparator);
        *display += level;
        anySort = anySort || !sort.empty();
        // Empty sort forms are kept as well, so that the position in the list remains the level
        // number.
        sorts.push_back(sort);
        if (at == std::u16string::npos) break;
        from = at + 1;
    }
    // Without this, a text of several levels and no sort form would get a sort form made of
    // separators alone.
    if (!anySort) return;
    for (size_t i = 0; i < sorts.size(); ++i) {
        if (i) sortForm->push_back(kSortKeyLevelEnd);
        *sortForm += sorts[i];
    }
}

std::u16string IndexTextAsTyped(const std::u16string& display, const std::u16string& sortForm,
                                bool levels) {
    // Brackets are added only around a sort form that has text; the inner text is escaped first,
    // so the added brackets remain the only unescaped ones.
    const auto one = [](const std::u16string& text, const std::u16string& sort) {
        std::u16string out = Escaped(text);
        if (!sort.empty()) out += kSortOpen + Escaped(sort) + kSortClose;
        return out;
    };
    if (!levels) return one(display, sortForm);
    const std::vector<std::u16string> texts = CutAt(display, kLevelSeparator);
    const std::vector<std::u16string> sorts =
        sortForm.empty() ? std::vector<std::u16string>() : CutAt(sortForm, kSortKeyLevelEnd);
    std::u16string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out.push_back(kLevelSeparator);
        // The display decides the number of levels. Levels beyond the stored sort forms are
        // written without one, and surplus sort forms are ignored.
        out += one(texts[i], i < sorts.size() ? sorts[i] : std::u16string());
    }
    return out;
}

int32_t CINDEXList::SortKeyCount(int32_t index) {
    if (index < 1 || index > Count()) return 0;
    return SynonimCount(index) + 1;
}

// SortKeyCount is one more than the number of synonyms: with two synonyms it is 3, so 1 and 2
// pass. For an index outside the list it is 0, which turns every number away.
void CINDEXList::DeleteSortKey(int32_t index, int32_t synonym) {
    // The entry's own key is no synonym's and stays.
    if (synonym <= 0 || synonym >= SortKeyCount(index)) return;
    ChangeSortKey(index, synonym, std::u16string());
}

void CINDEXList::DeleteSynonim(int32_t index, int32_t synonym) {
    if (index < 1 || index > Count()) return;
    std::vector<std::u16string> pieces = EntryPieces(index);
    if (synonym < 1 || synonym > SynonymsIn(pieces)) return;
    const auto at =
        pieces.begin() + static_cast<std::ptrdiff_t>(kEntryPieces + (synonym - 1) * kSynonymPieces);
    // The three pieces go together, for synonym 2 those at 6 to 8. Later synonyms move down by
    // one, so an address kept for one of them no longer names the same synonym.
    pieces.erase(at, at + kSynonymPieces);
    StoreEntryPieces(index, pieces);
}

void CINDEXList::ChangeSynonim(int32_t index, int32_t synonym, const std::u16string* first,
                               const std::u16string* second) {
    if (index < 1 || index > Count() || synonym < 0) return;
    // Every text is checked before anything changes.
    std::u16string firstText, firstSort, secondText, secondSort;
    // The first text is a single level, so a colon in it is ordinary text. The results go into
    // locals, which keeps a throw from touching the stored entry.
    if (first) SplitIndexText(*first, false, &firstText, &firstSort);
    if (second) SplitIndexText(*second, true, &secondText, &secondSort);
    const int32_t synonyms = SynonimCount(index);
    int32_t target = synonym;
    if (synonym == 0) {
        // A request for the entry itself goes to its only synonym if it has just one, since that
        // synonym's texts are what GetEntry puts in front of the entry's own.
        if (synonyms > 1) ThrowError(kStatusIndexEntryAmbiguous);
        if (synonyms == 1) {
            target = 1;
        } else {
            // With no text to set, no synonym is made, and the entry stays as it is.
            if ((!first || first->empty()) && (!second || second->empty())) return;
            // The entry's own sort key moves into the synonym with its second text.
            const std::u16string ownKey = GetSortingKey(index, 0);
            // Two empty texts make AddNewSynonim move the entry's path into the new synonym, so a
            // change of the first text alone keeps the path.
            AddNewSynonim(index, std::u16string(), std::u16string());
            ChangeSortKey(index, 1, ownKey);
            target = 1;
        }
    } else if (synonym > synonyms) {
        return;
    }
    // Read only now, because the calls above may have stored the entry anew; pieces taken earlier
    // would undo their work when written back.
    std::vector<std::u16string> pieces = EntryPieces(index);
    if (first) SynonymPiece(pieces, target, 0) = firstText;
    if (second) {
        SynonymPiece(pieces, target, 1) = secondText;
        // GetEntry falls back to the entry's path when the synonym has none, so an old path left
        // here would show again after the second text was emptied.
        if (synonym == 0) pieces[1].clear();
    }
    std::u16string& key = SynonymPiece(pieces, target, 2);
    if (first) {
        // Only the part before U+001E is replaced: with a new first sort form "g", the key "f",
        // U+001E, "s" becomes "g", U+001E, "s". A key without that character is replaced whole.
        const size_t end = key.find(kSortKeyPartEnd);
        key = firstSort + (end == std::u16string::npos ? std::u16string() : key.substr(end));
    }
    if (second) {
        // Works on the key as the step above left it, keeping the front and replacing what
        // follows. The separator is written only with a sort form behind it, so an empty one
        // leaves no trailing U+001E.
        const size_t end = key.find(kSortKeyPartEnd);
        if (end != std::u16string::npos) key.resize(end);
        if (!secondSort.empty()) key += kSortKeyPartEnd + secondSort;
    }
    StoreEntryPieces(index, pieces);
}

int32_t CINDEXList::FindEntry(uint32_t markerCode) {
    // The lowest index wins if several entries carry the same code. An entry too short to hold a
    // code reads as 0 and so matches a search for 0.
    for (int32_t i = 1; i <= Count(); ++i)
        if (EntryMarker(i) == markerCode) return i;
    return 0;
}

void CINDEXList::RemoveEntry(int32_t index) {
    if (index >= 1 && index <= Count()) DeleteAt(index);
}

std::u16string CINDEXList::GetHeaderName(int32_t index) {
    const uint32_t marker = EntryMarker(index);
    CObject* owner = marker ? ClusterHead() : nullptr;
    // A list that heads its own cluster has no other object to ask for the marked text.
    if (!owner || owner == this) return {};
    TRecord record;
    TValue mark(kTypeIndex, marker);
    if (owner->GetProperty(kPropIndexHeader, &record, &mark, false) < 0) return {};
    TempRef<TValue> header(record.LookupElement(kElemDirectObject));
    TempRef<CStr> text(header && !header->IsEmpty() ? header->AcquireStr() : nullptr);
    return text ? text->ToUTF16() : std::u16string();
}

bool CINDEXList::ValidAddress(const TINDEXAddress& address) {
    // The list is compared by pointer without being followed, and the entry's range is tested
    // before its synonyms are counted.
    return address.list == this && address.entry >= 1 && address.entry <= Count() &&
           address.synonym >= 0 && address.synonym <= SynonimCount(address.entry);
}

// Only the form of the part code is judged here. An address is copied out as it stands, even one
// of another list, and an index value of 7 becomes entry 7, synonym 0 of this list without a range
// check; ValidAddress does the rest.
bool CINDEXList::ResolvePC2Address(const TValue* partCode, TINDEXAddress* address) {
    if (!partCode || !address) return false;
    if (partCode->typeId == kTypeINDEXAddress && partCode->payload &&
        partCode->size >= static_cast<int16_t>(sizeof(TINDEXAddress))) {
        std::memcpy(address, reinterpret_cast<const void*>(partCode->payload), sizeof *address);
        return true;
    }
    if (partCode->typeId == kTypeIndex) {
        *address = TINDEXAddress{partCode->GetIndex(), 0, this};
        return true;
    }
    return false;
}

CObject* CINDEXList::INDEXComponent() {
    CDocument* document = Document();
    if (!document) return nullptr;
    TValue found;
    if (document->GetProperty(kPropINDEXComponent, &found, nullptr, false) >= 0)
        if (CObject* component = found.ObjectPayload()) return component;
    // A document stored before its component registered itself keeps it all the same.
    return CObject::IsA(document, kCMivoDocumentClassTag)
               ? static_cast<CMivoDocument*>(document)->INDEXComponent(false)
               : nullptr;
}

bool CINDEXList::MakeINDEXToken(const TINDEXAddress& address, TToken* token) {
    CObject* component = INDEXComponent();
    if (!component || !token) return false;
    TINDEXAddress own = address;
    // The token names this list, whatever list the caller's address carried.
    own.list = this;
    // The token keeps a reference on its part code.
    TempRef<TValue> part(
        new TValue(kTypeINDEXAddress, &own, static_cast<int16_t>(sizeof own), false));
    *token = TToken(component, part.Get());
    return true;
}

int32_t CINDEXList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    TINDEXAddress address;
    // A parameter that is no address may still mean something to the base list. Once it resolves
    // to an address, the base is no longer asked, and an unknown tag is refused.
    if (!parameter || !ResolvePC2Address(parameter, &address))
        return CVarList::GetProperty(tag, out, parameter, flag);
    if (address.list != this || !ValidAddress(address) ||
        (tag != kPropIndexFirstText && tag != kPropElementName && tag != kPropIndexSecondText))
        return kStatusPropertyRefused;
    std::u16string first, second;
    GetEntry(address.entry, &first, &second, address.synonym);
    // Reached with an empty text when neither the synonym nor the entry has a term; the text the
    // mark covers then stands in.
    if (first.empty()) first = GetHeaderName(address.entry);
    // Without an output the call still tells by its status whether the property can be answered.
    if (out) {
        TempRef<CStr> text(new CStr((tag == kPropIndexSecondText ? second : first).c_str()));
        out->Set(text.Get(), kCStrClassTag);
    }
    return 0;
}

int32_t CINDEXList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // The tag is judged before the parameter here, so any other property goes to the base even
    // when an address comes with it.
    if (tag != kPropIndexFirstText && tag != kPropElementName && tag != kPropIndexSecondText)
        return CVarList::SetProperty(tag, value, parameter);
    TINDEXAddress address;
    if (!parameter || !ResolvePC2Address(parameter, &address) || !ValidAddress(address) || !value)
        return kStatusPropertyRefused;
    TempRef<CStr> given(value->AcquireStr());
    // A value that gives no string counts as an empty typed text, which clears the text it is
    // meant for.
    const std::u16string typed = given ? given->ToUTF16() : std::u16string();
    const bool firstText = tag != kPropIndexSecondText;
    // The null pointer leaves the other text alone. A malformed text throws out of this call, so
    // the cluster is not marked dirty for a change that did not happen.
    ChangeSynonim(address.entry, address.synonym, firstText ? &typed : nullptr,
                  firstText ? nullptr : &typed);
    SetClusterDirty();
    return kStatusChanged;
}

bool TINDEXListIterator::PlusPlus(uint32_t* marker) {
    // The walk starts at 0, before the first entry, and asks for the count at each step, so
    // entries appended meanwhile are reached. At the end the position and the marker stay as they
    // were.
    if (!list || current >= list->Count()) return false;
    ++current;
    if (marker) *marker = list->EntryMarker(current);
    return true;
}
