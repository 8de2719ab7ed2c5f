// Word fields turned into formulas of the calculation engine: a field's code is split into its
// keyword, arguments and switches, its type's formula template is filled with the arguments,
// and its number, date and general format switches become a format picture or a wrapping
// function. A field that cannot be converted keeps its last result as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TStringList;

namespace Word97 {

struct TWordCharProps;
struct TWordField;

// Field types the conversion treats apart.
// An index entry (XE): it marks its place for the index and shows nothing.
constexpr int kFieldIndexEntry = 4;
constexpr int kFieldIf = 7;
constexpr int kFieldCreateDate = 21;
constexpr int kFieldNumPages = 26;
constexpr int kFieldFileName = 29;
constexpr int kFieldDate = 31;
constexpr int kFieldTime = 32;
constexpr int kFieldPage = 33;
constexpr int kFieldFormula = 34;
constexpr int kFieldMergeRec = 44;
constexpr int kFieldSymbol = 57;
constexpr int kFieldMergeField = 59;
constexpr int kFieldMergeSeq = 75;
constexpr int kFieldCompare = 80;

// A hexadecimal number in a code is refused beyond this many characters with its "0x".
constexpr size_t kMaxHexToken = 10;

// The indexes of the general format switch's keywords in the field-word list.
constexpr int kKeywordMergeFormat = 2;
constexpr int kKeywordUpper = 3;
constexpr int kKeywordLower = 4;
constexpr int kKeywordFirstCap = 5;
constexpr int kKeywordCaps = 6;
constexpr int kKeywordArabic = 7;
constexpr int kKeywordLowerLetters = 8;
constexpr int kKeywordUpperLetters = 9;

// The module's string lists for fields, with the system's separators of numbers.
struct TWord97FieldLists {
    // Per field type its formula, whose "^1", "^2", ... take the arguments.
    std::vector<std::pair<int16_t, std::u16string>> templates;
    // The letters of day, month, year, hour, minute and second in a date picture, and the
    // bits (0 day ... 5 second) of those that match only as written.
    std::u16string dateLetters;
    uint16_t exactLetters = 0;
    // Entries 2 on of the field-word list: a keyword and whether it compares as written.
    std::vector<std::pair<std::u16string, bool>> keywords;
    char16_t decimalSeparator = u'.';
    char16_t thousandsSeparator = u',';
    // The parameter separator and the text quote of the formulas the text compiles (the
    // notation of the user's language): the templates and Word's codes write a comma and
    // double quotes in their places.
    char16_t listSeparator = u',';
    char16_t textQuote = u'"';

    // The template of a field type, or null.
    const std::u16string* Template(int type) const;
    // The 1-based list index of a general format keyword (from 2), 0 when none is equal.
    int KeywordIndex(const std::u16string& word) const;

    // From the two lists, with the application's separators.
    static std::shared_ptr<TWord97FieldLists> FromLists(TStringList& templates, TStringList& words);
    // From the module's resources (the templates and the word list of that id); null when the
    // module is gone or has no templates.
    static std::shared_ptr<const TWord97FieldLists> FromModule(int16_t wordsList);
};

// What a SYMBOL field asks of the import: fonts by name and the mapping of a symbol font.
class IWord97FieldFonts {
public:
    // The font's index, a symbol font of that name added when there is none; kNoFont when the
    // name cannot be one.
    virtual uint16_t FindOrAddSymbolFont(const std::u16string& name) = 0;
    // The character as the font's mapper shows it; false when the font has no mapper.
    virtual bool MapSymbol(uint16_t ftc, char16_t c, char16_t* mapped) = 0;

protected:
    ~IWord97FieldFonts() = default;
};

// A field's place in its story's field table (ascending CPs): the begin entry and its matching end
// entry (nested fields counted between them); false when the begin CP has no entry or no match.
bool MatchField(const std::vector<TWordField>& table, int32_t beginCp, size_t* begin, size_t* end);

class TWord97FieldConverter {
public:
    // The table (story-relative CPs) is that of the story the fields lie in.
    TWord97FieldConverter(const TWord97FieldLists& lists, const std::vector<TWordField>& table,
                          IWord97FieldFonts* fonts)
        : lists(lists), table(table), fonts(fonts) {}

    // Converts the field of the type whose begin character lies at beginCp and whose code
    // (the characters after the begin up to its separator or end) is given. The character
    // properties may take a SYMBOL field's font and size; the picture is the value format of
    // the result. False when the field is not converted.
    bool Convert(int type, int32_t beginCp, const std::u16string& code, TWordCharProps& props,
                 std::u16string* formula, std::u16string* picture) const;

private:
    bool ConvertAt(int type, int32_t beginCp, const std::u16string& code, TWordCharProps& props,
                   std::u16string* formula, std::u16string* picture, int depth) const;

    const TWord97FieldLists& lists;
    const std::vector<TWordField>& table;
    IWord97FieldFonts* fonts;
};

// An XE field's entry: the texts of its levels ("a:b" gives two) and, from its `\y` switch,
// their sort keys.
struct TWord97IndexEntry {
    std::vector<std::u16string> levels;
    std::vector<std::u16string> keys;
};
// The most levels and characters an entry keeps; more of either are cut off.
constexpr size_t kMaxIndexEntryLevels = 16;
constexpr size_t kMaxIndexEntryUnits = 1024;

// Reads an XE field's code (` XE "Tree:Oak" \y "tree:oak" \b`); false when it names no entry.
// Page-number switches (\b, \i, \r, \t, \f) have no part in the entry.
bool ParseIndexEntryField(const std::u16string& code, TWord97IndexEntry* entry);

// A field's number picture (`\#`) as the system's number picture; a field's date picture
// (`\@`) as the system's date picture for the language's letters. Both answer empty when
// nothing is left.
std::u16string ConvertNumberPicture(const std::u16string& picture, char16_t decimal,
                                    char16_t thousands);
std::u16string ConvertDatePicture(const std::u16string& picture, const std::u16string& letters,
                                  uint16_t exact);

} // namespace Word97
