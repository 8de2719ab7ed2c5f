/*
 * Answers the program's requests for text objects, TrueType handlers, character sets and
 * style-name order from resources of the module's domain. Construction reads the four style-word
 * lists and registers the glyph-name table; the further glyph names and the replacement characters
 * wait for the first call that needs them. Character-set data goes from resource bytes to 16-bit
 * entries, then through EntryName to glyph-name atoms, and ends in a caller's table or in a set
 * object. Style names are judged by the listed words that occur in them, so list order matters to
 * classifying and sorting alike.
 */
#include "extensions/TPX/tpx_service.h"

#include "core/kernel/exception.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "core/strings/string_access.h"
#include "core/strings/string_list.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/replacement_characters.h"
#include "extensions/TPX/text_object.h"
#include "extensions/TPX/tt_font_handler.h"
#include "extensions/TPX/tt_table_access.h"

#include <string>

namespace TPX {

namespace {

constexpr int32_t kStatusNoObject = static_cast<int32_t>(0x80041018);
// The charset whose table has "Euro" at entry 160.
constexpr int32_t kEuroCharset = 24;
constexpr size_t kEuroEntry = 160;
constexpr int16_t kCharsetTableBase = 21500;
// Charset 24 does not follow the base-plus-charset rule, which would give 21524; charset 2, for
// instance, does and reads 21502.
constexpr int16_t kEuroCharsetTable = 21523;
// The charset kind that adds "Euro" to the set of its resource.
constexpr int32_t kEuroSetKind = 8;

// The tables a TrueType font handler reads.
constexpr uint32_t kHandlerTables[] = {
    TableTag("cmap"), TableTag("glyf"), TableTag("head"), TableTag("hhea"), TableTag("hmtx"),
    TableTag("loca"), TableTag("maxp"), TableTag("name"), TableTag("post")};

std::vector<std::u16string> ReadWords(int16_t id) {
    // String lists count from 1, so string i ends up as words[i - 1].
    TStringList list(id, ModuleDomain());
    list.Init();
    std::vector<std::u16string> words;
    CStr text;
    for (int32_t i = 1; i <= list.Count(); ++i)
        words.push_back(list.GetString(i, &text)->ToUTF16());
    return words;
}

// "word;weight" entries; an entry without a number weighs 0.
std::vector<TWeightWord> ReadWeightWords(int16_t id) {
    std::vector<TWeightWord> weights;
    for (const std::u16string& entry : ReadWords(id)) {
        TWeightWord word;
        // The last semicolon splits the entry, so a word may hold semicolons itself: "A;B;600"
        // gives the word "A;B" and 600. Without one, split is npos and substr takes the whole
        // entry.
        const size_t split = entry.rfind(u';');
        word.word = entry.substr(0, split);
        if (split != std::u16string::npos) {
            int32_t value = 0;
            for (size_t i = split + 1; i < entry.size() && entry[i] >= u'0' && entry[i] <= u'9';
                 ++i)
                value = value * 10 + (entry[i] - u'0');
            // Weights stop at 32767, so "Word;40000" gets 32767 rather than a negative number from
            // the narrowing cast.
            word.weight = static_cast<int16_t>(value > 0x7FFF ? 0x7FFF : value);
        }
        weights.push_back(word);
    }
    return weights;
}

bool Occurs(const CStr& name, const std::u16string& word) {
    return name.Pos(CStr(word.c_str()), 1, 0) != 0;
}

// The index (from 1) of the first word that occurs in the name, with whether it is the whole
// name; 0 when none does.
std::pair<int32_t, bool> FirstWordIn(const CStr& name, const std::vector<std::u16string>& words) {
    // List order decides, not the place in the name: with "Bold" listed before "Bold Italic", the
    // name "Bold Italic" yields index 1 and false. A word that occurs and has the name's length
    // must be the whole name, so comparing lengths is enough.
    for (size_t i = 0; i < words.size(); ++i)
        if (Occurs(name, words[i]))
            return {int32_t(i + 1), int32_t(words[i].size()) == name.Len()};
    return {0, false};
}

CStr NameOfAtom(uint32_t atom) {
    CStr name;
    if (Sorvex::IStringAtoms* atoms = StringAtoms()) atoms->GetString(atom, &name);
    return name;
}

} // namespace

XTPXServiceImpl* XTPXServiceImpl::sInstance = nullptr;

std::vector<uint16_t> ReadCharsetEntries(std::span<const uint8_t> data, int32_t cap) {
    std::vector<uint16_t> entries;
    if (data.size() < 2) return entries;
    int32_t count = static_cast<int16_t>(data[0] | (data[1] << 8));
    if (count < 0) count = 0;
    if (cap >= 0 && count > cap) count = cap;
    // The bytes 03 00 41 00 F5 01 claim three entries but hold (6 - 2) / 2 = 2, so the result is
    // 65 and 501. An odd last byte is dropped by the division.
    const int32_t present = static_cast<int32_t>((data.size() - 2) / 2);
    if (count > present) count = present;
    entries.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        entries.push_back(uint16_t(data[size_t(2 + 2 * i)] | (data[size_t(3 + 2 * i)] << 8)));
    return entries;
}

void FillCharsetTable(const std::vector<uint16_t>& entries, int32_t charset, uint32_t euro,
                      const TCharsetEntryName& nameOf, int32_t* table) {
    // Entry i stands for code i + 32. The caller's table must have room for kEncodingSize values,
    // since the two loops together write every one of them.
    const size_t count = entries.size() < size_t(kEncodingSize) ? entries.size()
                                                                 : size_t(kEncodingSize);
    for (size_t i = 0; i < count; ++i)
        table[i] = static_cast<int32_t>(entries[i] ? nameOf(entries[i]) : 0);
    for (size_t i = count; i < size_t(kEncodingSize); ++i)
        table[i] = 1;
    // Written last so that it replaces whatever the loops put there; entry 160 is code 192.
    if (charset == kEuroCharset) table[kEuroEntry] = static_cast<int32_t>(euro);
}

std::pair<int16_t, int32_t> CharsetResourceOf(int32_t kind) {
    switch (kind) {
    // Kinds 1 and 2 are the first 149 and 228 entries of the resource that kind 3 reaches without
    // a cap through the default, 21530 + 3 = 21533.
    case 1: return {21533, 149};
    case 2: return {21533, 228};
    case 4: return {21502, -1};
    case 5: return {21521, -1};
    case 6: return {21522, -1};
    case 7:
    case 8: return {21523, -1};
    default: return {static_cast<int16_t>(21530 + kind), -1};
    }
}

// ---- XSimpleCharset ----

XSimpleCharset::XSimpleCharset(const std::vector<uint16_t>& entries,
                               const TCharsetEntryName& nameOf, uint32_t extra) {
    atoms.insert(1);
    for (uint16_t entry : entries)
        if (entry) atoms.insert(nameOf(entry));
    if (extra) atoms.insert(extra);
}

// ---- XTPXServiceImpl ----

XTPXServiceImpl::XTPXServiceImpl()
    : familyOrder(ReadWords(kFamilyOrderWordsListId)),
      styleWords(ReadWords(kStyleNameWordsListId)),
      weights(ReadWeightWords(kWeightWordsListId)),
      furtherStyleWords(ReadWords(kFurtherStyleWordsListId)) {
    KeepGlyphNameService(XPSStandardEncoding::Instance()->Atoms());
    sInstance = this;
}

XTPXServiceImpl::~XTPXServiceImpl() {
    // A newer service may have taken the pointer since, so it is cleared only by the one it names.
    if (sInstance == this) sInstance = nullptr;
}

IVLUnknown* XTPXServiceImpl::CreateText(bool useStyleMetrics, const TGUID& iid) {
    return CreateTextObject(useStyleMetrics, iid);
}

IVLUnknown* XTPXServiceImpl::CreateTrueTypeFontHandler(IVLUnknown* tableSource,
                                                        const TGUID& iid) {
    if (!tableSource) ThrowError(kStatusNoObject);
    TempRef<ITTTableDataAccess> tables(tableSource, IID_ITTTableDataAccess);
    // Asked before the handler is built: a font that lacks one of the nine tables, or has it
    // empty, gives null and no handler is started.
    if (!tables->HasTables(kHandlerTables, int32_t(std::size(kHandlerTables)))) return nullptr;
    return CreateTrueTypeHandler(tables.Get(), iid);
}

IVLUnknown* XTPXServiceImpl::AcquireGlyphNameService(const TGUID& iid) {
    if (!GlyphNameService()) KeepGlyphNameService(XPSStandardEncoding::Instance()->Atoms());
    return GlyphNameService()->AcquireInterface(iid);
}

uint32_t XTPXServiceImpl::EntryName(uint16_t entry) {
    TGlyphNameRegistry* registry = XPSStandardEncoding::Instance();
    if (entry < kFurtherGlyphNameBase) return registry->NameOfNumber(entry);
    if (!furtherGlyphNamesRead) {
        TStringList list(kFurtherGlyphNamesListId, ModuleDomain());
        list.Init();
        CStr text;
        for (int32_t i = 1; i <= list.Count(); ++i) {
            TCStringAccess bytes(list.GetString(i, &text), kEncodingWinLatin1);
            furtherGlyphNames.emplace_back(bytes.Text(), size_t(bytes.Count()));
        }
        furtherGlyphNamesRead = true;
    }
    // Entry 501 gives index 1 and so the first name of the list; entry 500 gives index 0.
    const size_t index = entry - kFurtherGlyphNameBase;
    // String 0 and those past the list name no glyph.
    if (index == 0 || index > furtherGlyphNames.size()) return 0;
    return registry->Intern(furtherGlyphNames[index - 1]);
}

uint32_t XTPXServiceImpl::EuroAtom() {
    return XPSStandardEncoding::Instance()->Intern("Euro");
}

std::vector<uint16_t> XTPXServiceImpl::CharsetEntries(int16_t resource, int32_t cap) {
    return ReadCharsetEntries(EncodingResource(ModuleDomain(), resource), cap);
}

void XTPXServiceImpl::GetCharsetTable(int32_t charset, int32_t* table) {
    const int16_t resource = charset == kEuroCharset
                                 ? kEuroCharsetTable
                                 : static_cast<int16_t>(kCharsetTableBase + charset);
    FillCharsetTable(CharsetEntries(resource, kEncodingSize), charset,
                     charset == kEuroCharset ? EuroAtom() : 0,
                     [this](uint16_t entry) { return EntryName(entry); }, table);
}

IVLUnknown* XTPXServiceImpl::CreateCharset(int32_t kind, const TGUID& iid) {
    const auto [resource, cap] = CharsetResourceOf(kind);
    TempRef<XSimpleCharset> set;
    set.Attach(new XSimpleCharset(CharsetEntries(resource, cap),
                                  [this](uint16_t entry) { return EntryName(entry); },
                                  kind == kEuroSetKind ? EuroAtom() : 0));
    return set->AcquireInterface(iid);
}

IVLUnknown* XTPXServiceImpl::AcquireReplacementCharacters(const TGUID& iid) {
    // Made once and kept, so later calls share one object; when the creation gives null, the next
    // call tries again.
    if (!replacements) replacements.Attach(CreateReplacementCharacters(kReplacementCharactersId));
    return replacements ? replacements->AcquireInterface(iid) : nullptr;
}

void XTPXServiceImpl::ClassifyStyleNameText(const CStr& name, char* isWholeWord,
                                            char* hasListedWord, int16_t* weight) {
    if (isWholeWord) {
        const auto [index, whole] = FirstWordIn(name, styleWords);
        *isWholeWord = index == 0 ? 0 : whole ? 2 : 1;
    }
    if (hasListedWord) *hasListedWord = FirstWordIn(name, furtherStyleWords).first != 0;
    if (weight) {
        *weight = 0;
        // The longest word wins: in "SemiBold", an entry "SemiBold;600" beats "Bold;700" wherever
        // they stand in the list. Among words of equal length the earlier one stays, and an empty
        // word is never taken, as its length does not exceed 0.
        size_t longest = 0;
        for (const TWeightWord& word : weights)
            if (word.word.size() > longest && Occurs(name, word.word)) {
                longest = word.word.size();
                *weight = word.weight;
            }
    }
}

void XTPXServiceImpl::ClassifyStyleName(uint32_t atom, char* isWholeWord, char* hasListedWord,
                                        int16_t* weight) {
    ClassifyStyleNameText(NameOfAtom(atom), isWholeWord, hasListedWord, weight);
}

int32_t XTPXServiceImpl::CompareStyleNameTexts(const CStr& a, int32_t kindA, const CStr& b,
                                               int32_t kindB) {
    // Names with no family-order word rank 0 and so come before those that have one, the reverse
    // of the style rank below, where no match goes last.
    const int32_t rankA = FirstWordIn(a, familyOrder).first;
    const int32_t rankB = FirstWordIn(b, familyOrder).first;
    if (rankA != rankB) return rankA < rankB ? -10 : 10;
    if (kindA != kindB) return kindA < kindB ? -10 : 10;
    // A whole-name match on word 3 ranks -97, a partial one 3 and no match 1000. Whole matches
    // thus come before partial ones as long as the list has at most 100 words.
    auto styleRank = [this](const CStr& name) {
        const auto [index, whole] = FirstWordIn(name, styleWords);
        return index == 0 ? 1000 : whole ? index - 100 : index;
    };
    const int32_t styleA = styleRank(a), styleB = styleRank(b);
    if (styleA != styleB) return styleA < styleB ? -10 : 10;
    // The result of Compare is a code, not a sign: 1 is taken as equal, 2 as A before B and the
    // rest as A after B.
    const uint16_t order = a.Compare(b);
    if (order == 1) return 0;
    return order == 2 ? -1 : 1;
}

int32_t XTPXServiceImpl::CompareStyleNames(uint32_t atomA, int32_t kindA, uint32_t atomB,
                                           int32_t kindB) {
    return CompareStyleNameTexts(NameOfAtom(atomA), kindA, NameOfAtom(atomB), kindB);
}

} // namespace TPX
