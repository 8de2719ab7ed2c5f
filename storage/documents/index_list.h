// CINDEXList: the index entries of a text, kept as one of the text's property lists. Each entry
// begins with the element code of the text mark that ties it to a run of the text, followed by
// its texts (UTF-16): its own term (empty while the text the mark covers stands for it), its
// upper levels and sort key, then first text, levels and sort key of each synonym, the pieces
// separated by the character 0. The list makes, finds, walks and removes entries, edits their
// synonyms and sort keys as a user types them, and answers the index component's addressed
// requests (an entry's or a synonym's first and second text).
#pragma once

#include "core/lists/var_list.h"

#include <cstdint>
#include <string>
#include <vector>

class TToken;
class TValue;

constexpr uint32_t kCINDEXListClassTag = 0x1484042;
// The key under which a text keeps its index list among its property lists.
constexpr uint32_t kListKeyIndexEntries = 0x1484017;

// An entry (synonym 0) or one of its synonyms (from 1) in an index list: the part code of the
// tokens that name them, on the document's index component. An index value is taken as an
// entry number of the list at hand.
constexpr uint32_t kTypeINDEXAddress = 0x1484840;
// Element creation, which makes a synonym of the entry an index token names.
constexpr uint32_t kMsgCreateIndexElement = 0x7D0B4;
class CINDEXList;
struct TINDEXAddress {
    int32_t entry = 0;
    int16_t synonym = 0;
    CINDEXList* list = nullptr; // not counted: the list's component holds it
};
// The texts of an entry or synonym, as properties with an address.
constexpr uint32_t kPropIndexFirstText = 0x148401A;
constexpr uint32_t kPropIndexSecondText = 0x148402A;
// What an index list's owner answers for a mark (parameter: the mark as an index value): a
// record whose element kElemDirectObject is the text the mark covers, the entry's header.
constexpr uint32_t kPropIndexHeader = 0x148405A;
// Where a document registers its index component as the responsible cluster.
constexpr uint32_t kPropINDEXComponent = 0x1485017;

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

    // The text the entry's mark covers, as its owner answers it; empty when the owner cannot.
    std::u16string GetHeaderName(int32_t index);
    // Whether the address names an entry of this list (synonym 0) or one of its synonyms.
    bool ValidAddress(const TINDEXAddress& address);
    // The address a part code names: an index address, or an index value as an entry of this
    // list; false for anything else.
    bool ResolvePC2Address(const TValue* partCode, TINDEXAddress* address);
    // A token on the document's index component naming the entry or synonym; false without an
    // index component.
    bool MakeINDEXToken(const TINDEXAddress& address, TToken* token);
    // The document's index component, or null.
    CObject* INDEXComponent();

    // With an address of this list: the first text (the header where the entry has none of its
    // own) and the second text, each a new CStr; setting them changes the synonym as typed.
    // Without an address: the list's own properties.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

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
