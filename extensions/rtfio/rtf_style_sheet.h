// The RTF style sheet and the font names of an RTF file: the style-sheet entries that the
// prescan reads (each with its property state, number, kind, based-on and next style and
// name), the lookups from RTF style numbers to the receiving document's styles, and the
// decoding of style and font names (escapes, script suffixes, character set to encoding).
#pragma once

#include "core/kernel/object.h"
#include "extensions/rtfio/rtf_parser.h"
#include "text/encodings/font_name_suffix.h"
#include "text/linguistics/language_pair_list.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CDrawStyleList;
class CRTFLanguageList;
class CStr;
class CTextStyles;
class TProgress;
class TTaggedMallocAccess;
namespace Sorvex {
class IUnicodeConversion;
}

// The translator's option bits.
constexpr uint32_t kRtfOptionStyleSheet = 0x1;
constexpr uint32_t kRtfOptionCharacterFormat = 0x2;
constexpr uint32_t kRtfOptionParagraphFormat = 0x4;

// Style-sheet entry kinds.
constexpr int32_t kRtfStyleParagraph = 1;
constexpr int32_t kRtfStyleCharacter = 2;
constexpr int32_t kRtfStyleSection = 3;

// The string lists of the module: the progress texts of the style sheet, the names it makes,
// and the script suffixes of font names (pairs of entries: the suffix, then its character set
// as decimal digits).
constexpr int16_t kRtfStrListProgress = 20651;
constexpr int16_t kRtfStrListStyleNames = 20653;
constexpr int16_t kRtfStrListFontSuffixes = 20655;

constexpr uint16_t kRtfEncodingWindowsAnsi = 512;
constexpr uint16_t kRtfEncodingMacRoman = 256;
constexpr int16_t kRtfCharsetDefault = 3;

// The text of a style or font name: \'hh gives its byte ('?' for a bad digit), \\ \{ \} their
// character, a backslash before anything else drops both, a lone backslash at the end ends it.
std::string RtfNameText(std::string_view bytes);

// The encoding of an RTF character set: below 255 through the Windows character sets the
// program knows, 256 the Mac encoding, anything else (and an unknown set) the default.
uint16_t RtfCharsetToEncoding(int32_t charset, uint16_t fallback);

// The script suffixes of font names ("CE", "Cyr", ...) and the character set each stands for.
struct TRtfFontSuffixes {
    TFontNameSuffixes words;
    std::vector<int16_t> charsets; // one for each word
};
// The suffixes of the module's string list; none when the list is missing.
TRtfFontSuffixes RtfLoadFontSuffixes();

// UTF-16 text of bytes in an encoding through the Unicode service; bytes the encoding has no
// converter for are read as Windows ANSI ("windows-1252").
std::u16string RtfDecodeBytes(Sorvex::IUnicodeConversion* conversion, std::string_view bytes,
                              uint16_t encoding);

// The name of the parser's font entry from its raw bytes: name text, a listed script suffix
// after the last space cut off (its character set taken when the entry's own is the default
// 3), and the entry's encoding set from its character set.
std::u16string RtfDecodeFontName(Sorvex::IUnicodeConversion* conversion,
                                 const TRtfFontSuffixes& suffixes, std::string_view bytes,
                                 uint16_t defaultEncoding, TRTFFontEntry* font);

// A font of the font table as the sheet sees it: its number and decoded name.
struct TRtfSheetFont {
    int32_t number = 0;
    std::u16string name;
};

constexpr uint32_t kCRTFStyleSheetClassTag = 0x1A7A042;
constexpr uint32_t kCRTFLanguageListClassTag = 0x1A7D042;

// Lives for one text access and is never stored.
class CRTFStyleSheet : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The most entries a sheet keeps; entries beyond are ignored, so that a sheet of any size
    // is read in bounded memory.
    static constexpr int32_t kMaxEntries = 4096;

    // `styles` may be null (no document styles to map to), `drawStyles` too (no colours,
    // hidden text or dotted underlines are set).
    CRTFStyleSheet(CTextStyles* styles, CDrawStyleList* drawStyles, uint32_t options);
    ~CRTFStyleSheet() override;
    CRTFStyleSheet(const CRTFStyleSheet&) = delete;
    CRTFStyleSheet& operator=(const CRTFStyleSheet&) = delete;

    // At the end of a style-sheet entry: takes the parser's state and entry fields, with the
    // entry's decoded name cut at the first comma that is not its first character. An entry of
    // a number already held replaces it.
    void AddStyleEntry(TRTFParser& parser, const std::u16string& decodedName);
    // Once after the prescan: makes the document's styles for the entries.
    void FinishStyles();

    // The document style for an RTF style number; the default one without the style-sheet
    // option, for a number that no entry has, or for an entry of another kind.
    int16_t CharStyleFor(int32_t number) const;
    int16_t ParaStyleFor(int32_t number) const;
    // The style of a run's direct formatting: the style of its style number, or an unnamed
    // variant of it that holds the properties in which the run differs from that style's entry
    // (made once for each such difference). One use for the caller.
    // With a value format (an index of the document's format list), the style holds it too.
    int32_t AcquireCharacterStyleFrom(const TRTFPropertyState& state, int16_t valueFormat = 0);
    int32_t AcquireParagraphStyleFrom(const TRTFPropertyState& state);
    // The language list that maps RTF language ids (none: no languages are set); the caller
    // keeps it alive as long as the sheet.
    void SetLanguages(const CRTFLanguageList* list) { languages = list; }
    // The colour table (0x00RRGGBB) and the font table the prescan read, before FinishStyles;
    // the caller keeps them alive as long as the sheet.
    void SetColours(const std::vector<uint32_t>* table) { colours = table; }
    void SetFonts(std::vector<TRtfSheetFont> table) { fonts = std::move(table); }
    // The fill of a colour-table index (0 or one outside the table: the standard ink), hidden
    // text given its tint; made once each, 0 without draw styles.
    int16_t FillFor(int32_t colourIndex, bool hidden);
    // The line pattern of dotted underlines (2 points on, 2 off), made once; 0 without draw
    // styles.
    int16_t DottedPattern();
    // The document font entry of a font of the table in the style bits `styleMask` (bold,
    // italic, ...; one use, the sheet's): the font service's family name of the font of that
    // name and style stands for the table's name. 0 when the font is not in the table, has no
    // name, or the fonts cannot resolve it.
    int32_t FontFamily(int32_t fontNumber, uint32_t styleMask);
    // With the style-sheet option, copies the state of the entry of that number.
    bool EntryState(int32_t number, TRTFPropertyState* state) const;

    int32_t Count() const { return int32_t(entries.size()); }
    struct TEntry {
        TRTFSectionProperties section;
        TRTFParagraphProperties paragraph;
        TRTFCharacterProperties character;
        int32_t number = 0;
        int32_t kind = 0;
        int32_t basedOn = -1;
        int32_t next = -1;
        std::u16string name;
        int16_t paraStyle = 0;
        int16_t charStyle = 0;
        // Whether the sheet made the entry's paragraph or character style itself (those are
        // resolved: named, linked to their base and merged), and whether that is done.
        bool madePara = false;
        bool madeChar = false;
        bool paraDone = false;
        bool charDone = false;
    };
    const TEntry* Find(int32_t number) const;
    // The character state that a style without a base, or text outside the styles, differs from.
    TRTFCharacterProperties RootCharacterBase() const;
    const std::vector<TEntry>& Entries() const { return entries; }
    int16_t DefaultCharStyle() const { return defaultCharStyle; }
    int16_t DefaultParaStyle() const { return defaultParaStyle; }

private:
    // The two stages of FinishStyles: every entry's style made under a pending name, then the
    // styles named, linked to their bases and merged with equal styles of the document.
    void CreateStyles(TProgress* progress);
    void ResolveStyles(TProgress* progress);
    // The entry's name in place of the pending one its style was made with.
    void SetFinalName(TEntry& e, bool paragraph);
    // One resolution of an entry's paragraph or character style; false while its base waits.
    bool Resolve(TEntry& e, bool paragraph);
    // The entry whose style the entry's paragraph or character style is based on, or null.
    TEntry* ParaBaseOf(const TEntry& e);
    TEntry* CharBaseOf(const TEntry& e);
    // Every entry's style `from` becomes `to`.
    void Replace(int16_t from, int16_t to);
    // The style at the index, or its unnamed variant with the properties, with a use.
    int32_t AcquireVariant(uint32_t classTag, int32_t index, const TTaggedMallocAccess& access);
    // The character properties in which S differs from its base B, as style properties.
    void CharacterDifferences(const TRTFCharacterProperties& s, const TRTFCharacterProperties& b,
                              TTaggedMallocAccess* record);
    // Makes a style of the record; the colour, line pattern and font it names get a use for it.
    int32_t CreateStyle(uint32_t classTag, int32_t basedOn, const CStr* name,
                        const TTaggedMallocAccess& access);
    // The character style of its own made for a paragraph entry, of the character properties
    // in which it differs from its base's character style; 0 without character formatting.
    int32_t DerivedCharStyle(const TEntry& e, const TEntry* base, const TRTFPropertyState& fresh);

    CTextStyles* styles;
    CDrawStyleList* drawStyles;
    const CRTFLanguageList* languages = nullptr;
    const std::vector<uint32_t>* colours = nullptr;
    std::vector<TRtfSheetFont> fonts;
    // What the sheet made once and holds a use of: fills by colour index and hidden state,
    // document fonts by font number, and the dotted pattern.
    std::map<std::pair<int32_t, bool>, int16_t> fills;
    std::map<std::pair<int32_t, uint32_t>, int32_t> fontEntries; // by number and style bits
    int16_t dottedPattern = 0;
    uint32_t options;
    int16_t defaultCharStyle = 0;
    int16_t defaultParaStyle = 0;
    bool finished = false;
    TRTFDocumentFormat format; // of the file, for fresh states
    std::vector<TEntry> entries;
    // The unnamed variants made for direct formatting, by base style and properties; the
    // sheet holds a use of each.
    std::map<std::pair<int32_t, std::string>, int32_t> variants;
};

constexpr uint32_t kResTypeRtfLanguages = kResTypeLanguagePairs;

// The RTF language ids and the program's language codes they stand for, from the module's
// 'rtfL' resource; made once per access and never stored.
class CRTFLanguageList : public CLanguagePairList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    static constexpr int16_t kResourceId = 20650;
    // A missing or malformed resource throws 0x81A7C038.
    explicit CRTFLanguageList(int16_t resourceId);
    // Over the bytes of such a resource (for the module's tests).
    explicit CRTFLanguageList(std::string_view bytes);
    ~CRTFLanguageList() override;

    // 0 for an id the list does not hold.
    uint16_t ToProgramLanguage(uint16_t rtfId) const { return ProgramCode(rtfId); }
    // 1024 for a code the list does not hold.
    uint16_t ToRTFLanguage(uint16_t code) const { return ForeignId(code, kRtfNoLanguage); }

private:
    static constexpr uint16_t kRtfNoLanguage = 1024;
};
