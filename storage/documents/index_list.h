// CINDEXList: the index entries of a text, kept as one of the text's property lists. Each entry
// begins with the element code of the text marker that ties it to a run of the text, followed
// by the entry's own text (UTF-16, possibly empty). This is the least form the markers need:
// making, finding, walking and removing entries.
#pragma once

#include "core/lists/var_list.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kCINDEXListClassTag = 0x1484042;
// The key under which a text keeps its index list among its property lists.
constexpr uint32_t kListKeyIndexEntries = 0x1484017;

// A typed entry text with a misplaced or second bracketed sort form.
constexpr int32_t kStatusIndexTextMalformed = static_cast<int32_t>(0x81484018);
// The entry itself was to change while several synonyms stand for it.
constexpr int32_t kStatusIndexEntryAmbiguous = static_cast<int32_t>(0x8003C078);

// A typed entry text cut into what is shown and its explicit sort form: the first text is one
// level, a second text is cut at unescaped ":" into levels (display levels joined by ":" again,
// their sort forms by U+001F; the sort form is empty when no level has one). Throws
// kStatusIndexTextMalformed.
void SplitIndexText(const std::u16string& typed, bool levels, std::u16string* display,
                    std::u16string* sortForm);
// The typed form of a stored text and its sort form: the reverse of SplitIndexText, with
// backslashes before the special characters, the way the index window shows an entry.
std::u16string IndexTextAsTyped(const std::u16string& display, const std::u16string& sortForm,
                                bool levels);

class CINDEXList final : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CINDEXList(const CObject* owner);
    CINDEXList(const RItem& item, TClassInstanceSize size);
    // A copy is an index list too, with the same entries.
    CObject* Clone(TClonePB* pb) override;

    // A new entry for the marker's code, at the end; answers its index.
    int32_t AddEntry(uint32_t markerCode, const std::u16string& term = std::u16string());
    // The marker code of the entry (0 for an index outside the list or a short entry).
    uint32_t EntryMarker(int32_t index);
    std::u16string EntryTerm(int32_t index);
    // The first entry that names the marker, or 0.
    int32_t FindEntry(uint32_t markerCode);
    void RemoveEntry(int32_t index);
    // The entry's own term, for an entry that names what it indexes rather than its run (an
    // entry brought in from another program's file); what stands behind the term stays.
    void SetEntryTerm(int32_t index, const std::u16string& term);
    // The entry's path (its upper levels, separated by ":") and sort key (segments separated
    // by U+001E), kept behind its term.
    void SetEntryDetails(int32_t index, const std::u16string& path, const std::u16string& sortKey);
    // A synonym (another text for the entry, with its own path) at the end; the entry's own
    // path moves into its first synonym unless that is given one. Answers the synonym count
    // (0 for an index outside the list).
    int32_t AddNewSynonim(int32_t index, const std::u16string& first, const std::u16string& second);
    // The term and path of an entry for a synonym (from 1): the synonym's texts where it has
    // them, else the entry's; another synonym number reads the entry. False for an index
    // outside the list.
    bool GetEntry(int32_t index, std::u16string* text, std::u16string* path, int32_t synonym);
    // The synonyms of an entry; 0 for none.
    int32_t SynonimCount(int32_t index);
    // The sort key of the entry (synonym 0) or of a synonym; empty beyond the synonyms.
    std::u16string GetSortingKey(int32_t index, int32_t synonym);
    void ChangeSortKey(int32_t index, int32_t synonym, const std::u16string& key);
    // The sort-key slots of an entry: its own and one per synonym; 0 for an index outside the
    // list.
    int32_t SortKeyCount(int32_t index);
    // Clears the sort key of synonym `synonym` (from 1); the entry's own key (0) stays. The
    // slot stays with its synonym, so the keys of the later synonyms keep belonging to them.
    void DeleteSortKey(int32_t index, int32_t synonym);
    // Removes synonym `synonym` (from 1) with its texts and sort key.
    void DeleteSynonim(int32_t index, int32_t synonym);
    // Gives synonym `synonym` (0: the entry itself) a new first and/or second text, as a user
    // types them: an explicit sort form in angle brackets may end the text (and each level of
    // the second text, levels separated by ":"), a backslash takes the next character
    // literally. A null text stays as it is. The entry itself with no synonyms gets one for a
    // non-empty text; with several synonyms it cannot be changed (kStatusIndexEntryAmbiguous).
    // A malformed text throws kStatusIndexTextMalformed before anything changes.
    void ChangeSynonim(int32_t index, int32_t synonym, const std::u16string* first,
                       const std::u16string* second);

private:
    // The term, path and sort key as they stand behind the marker code, and what follows them.
    std::u16string EntryText(int32_t index);
    // The stored text cut at its separators: term, path, sort key, then three per synonym.
    std::vector<std::u16string> EntryPieces(int32_t index);
    void StoreEntryPieces(int32_t index, const std::vector<std::u16string>& pieces);
    static CObject* Make(const RItem& item, TClassInstanceSize size);
};

// A walk over the entries of an index list in order.
class TINDEXListIterator {
public:
    explicit TINDEXListIterator(CINDEXList* list) : list(list) {}
    // The next entry's marker code into `marker`; false at the end.
    bool PlusPlus(uint32_t* marker);
    int32_t Current() const { return current; }

private:
    CINDEXList* list;
    int32_t current = 0;
};
