// The generation of a document's subject index and table of contents. Each is written into a
// word text of its own that the word module document keeps: the document's components report
// their index entries or headings with the pages they lie on in the chosen page scopes, the
// entries are built into a tree of groups and sub-levels, sorted and merged (equal entries
// become one line, their page references one list of ranges), and the target text is
// rewritten: a title, then one paragraph per line, each in the paragraph style of its level.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CINDEXList;
class CMivoDocument;
class CObject;
class CWordContents;

// Strings of the generated texts' list (3032): titles, page references, progress texts.
constexpr int32_t kStrIndexTitle = 1;
constexpr int32_t kStrOnePage = 6;
constexpr int32_t kStrPageRange = 7;
constexpr int32_t kStrPageSeparator = 8;
constexpr int32_t kStrIndexProgress = 10;
constexpr int32_t kStrIndexCollecting = 11;
constexpr int32_t kStrIndexWriting = 12;
constexpr int32_t kStrTocProgress = 14;
constexpr int32_t kStrTocCollecting = 15;
constexpr int32_t kStrTocSeparator = 17;
constexpr int32_t kStrTocTitle = 18;
constexpr int32_t kStrTwoPages = 19;
// The groups of the index: string 1 holds one letter per letter group, 2 to 5 name the special
// groups (other characters, digits, letters of other scripts, other letters).
constexpr int16_t kStrListIndexGroups = 3033;
constexpr int32_t kStrGroupLetters = 1;
constexpr int32_t kStrGroupSymbols = 2;
constexpr int32_t kStrGroupDigits = 3;
constexpr int32_t kStrGroupOtherScripts = 4;
constexpr int32_t kStrGroupOtherLetters = 5;
// The style sheets whose paragraph styles give the levels' styles (the title is style 1).
constexpr uint32_t kIndexStyleSheet = 0x14510D7;
constexpr uint32_t kTocStyleSheet = 0x14510E7;
// Set on the target text while it is written.
constexpr uint32_t kTextFlagGenerating = 0x40000;
// In sort keys: ends the leading group part, separates the levels' keys; in paths: the levels.
constexpr char16_t kSortKeyGroupEnd = 30;
constexpr char16_t kSortKeyLevelSeparator = 31;
constexpr char16_t kPathLevelSeparator = u':';
// Scopes beyond this many are not covered.
constexpr int32_t kMostPageScopes = 31;

// A run of pages an entry is found on: in the numbering format of its scope (a format index of
// the document's value formats, 0 plain decimal) and the scope's position in the scope list.
struct TIndexPageRef {
    int32_t first = 0;
    int32_t last = 0;
    int16_t format = 0;
    int16_t scope = 0;
    bool operator==(const TIndexPageRef&) const = default;
};

// The page references of two merged occurrences as one list: those of `first`, then those of
// `second`, each put in order within its numbering format (formats in scope order), then
// runs of one format that overlap or touch fused into one.
std::vector<TIndexPageRef> CombinePageRefs(const std::vector<TIndexPageRef>& first,
                                           const std::vector<TIndexPageRef>& second);

// The text of a list of page references: each reference as one page, two pages or a range,
// joined by the separator. `page` writes one page number in a numbering format.
std::u16string
PageRefsText(const std::vector<TIndexPageRef>& refs,
             const std::function<std::u16string(int32_t page, int16_t format)>& page);

// The order of two index texts, as the generated index and the index window both sort them
// (the script manager's order, made total by the characters): below 0, 0 or above 0.
int IndexTextOrder(const std::u16string& a, const std::u16string& b);

// The text an entry without a text of its own stands for: the first paragraph of what its
// marker covers, without the characters no entry shows.
std::u16string IndexEntryMarkedText(CWordContents* text, CINDEXList* entries, int32_t entry);

// The two entry points: the index or the table of contents of the document over the scopes
// (a null-terminated array of page owners, at most kMostPageScopes taken). The document's undo
// history is discarded; a failure ends the generation without a message.
void GenerateIndexText(CMivoDocument* document, CObject* const* scopes);
void GenerateTOCText(CMivoDocument* document, CObject* const* scopes);

// The pages each index entry of the text lies on over the scopes (at most kMostPageScopes),
// written as the generated index writes them, by entry number; entries that lie on no page of
// the scopes are missing.
std::vector<std::pair<int32_t, std::u16string>>
IndexEntryPagesText(CMivoDocument* document, CWordContents* text,
                    const std::vector<CObject*>& scopes);
