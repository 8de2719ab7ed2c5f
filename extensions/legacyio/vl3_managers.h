// CVL3Managers: what the texts, drawings, pictures and sheets of a version-3 document share,
// made once per import before any unit reader. It holds the file's stream, the slot table, the
// item directory, the fonts and character-style sources of the file, the character format and
// ruler lists that turn the file's formats into styles of the new document, the document
// preferences and the two measurement units, and the file's colours and tints as fill styles of
// the new document's draw styles, and its number and date formats as value formats of the new
// document. File links are not loaded yet.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/token.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TStream;
class TValue;
class CSlotArray;
class CStr;
class CDrawStyleList;
class CDrawContents;
class CTextStyles;
class CTransFntStylList;
class CTransRulerList;
class CVL3ListItemHandler;
struct TVL3CharFormat;
struct TVL3Ruler;
struct TVL3SlotRecord;
struct TVL3StyleRef;
struct TVL3FileHeader;

// A tint entry of the file: its colour number (1-based) and the tint in tenths of a percent
// (1000 the full colour, 0 paper).
constexpr int16_t kVL3FullTint = 1000;
struct TVL3Tint {
    int32_t used = 0; // 0 or less: an empty entry
    int16_t color = 0;
    int16_t tint = 0;
};

// A colour entry of the file: kind (0 or less: an empty colour), red, green, blue, the name
// flag and the stored name (Mac Roman).
struct TVL3ColorEntry {
    int16_t kind = 0;
    uint16_t red = 0, green = 0, blue = 0;
    int16_t nameFlag = 0;
    std::vector<uint8_t> name;
};
class CVL3ListItemHandler;
// The entries of the file's colour list and tint list (items of the handler; 0 or a missing
// item gives none).
void ReadVL3ColorList(CVL3ListItemHandler* handler, int32_t id, std::vector<TVL3ColorEntry>* out);
void ReadVL3TintList(CVL3ListItemHandler* handler, int32_t id, std::vector<TVL3Tint>* out);

// An entry of the character-style source list: font number, size (16.16 points), style word.
struct TVL3SourceStyle {
    int16_t font = 0;
    int32_t size = 0;
    uint16_t style = 0;
};

// Directory keys of the document-wide lists read here.
constexpr uint32_t kVL3StyleSourceKey = 0x4648736C; // 'FHsl'
constexpr uint32_t kVL3FontKey = 0x4648666C;        // 'FHfl'
constexpr uint32_t kVL3PreferenceKey = 0x52745072;  // 'RtPr'
constexpr uint32_t kVL3ColorKey = 0x43485461;       // 'CHTa': sub 0 the colours, sub 1 the tints
constexpr int16_t kVL3ColorListSub = 0;
constexpr int16_t kVL3TintListSub = 1;
// The module's names of the file's first colour (1) and of the paper colour (2).
constexpr int16_t kVL3ColorNamesList = 20552;
// The module's pattern table: a count, then 8 × 8 one-bit patterns of 8 bytes.
constexpr uint32_t kResTypeVL3Patterns = 0x50415423; // 'PAT#'
constexpr int16_t kVL3PatternTable = 20550;
constexpr int32_t kVL3PatternBytes = 8;
// The pattern of a fill: the 'NPat' code, or eight bytes of pattern.
constexpr uint32_t kTypeVL3Pattern = 0xB0040;
// A pattern index that stands for no pattern, and the pattern numbers that mean it too.
constexpr int32_t kVL3NoPattern = 255;
constexpr int32_t kVL3PlainPatterns[] = {0, 7};
// The language variants: the default, and the one of older files of region 2.
constexpr uint16_t kVL3DefaultLanguageVariant = 0x8000;
constexpr uint16_t kVL3OlderLanguageVariant = 0x4000;
// The header's unit step count (its unit code is the byte of the ruler row).
constexpr int kVL3HdrUnitSteps = 84;
// Header flags at file offset 173: bit 2 clear sets the justified-spacing flag.
constexpr int kVL3HdrSpacingFlags = 173;

// Where a colour or a fill goes: the object of a token or, with a drawing, a part of one of
// its objects (the fill or the line, by the drawing's access flags) under its reference; or,
// with a style, a fill style of the document's draw styles of which the caller holds one use:
// it becomes the variant that carries the setting, the use moving with it.
struct TVL3FillTarget {
    const TToken* token = nullptr;
    CDrawContents* drawing = nullptr;
    int32_t reference = 0;
    uint16_t access = 0;
    int16_t* style = nullptr;
};

// Mac Roman text in UTF-16, and as a new string.
std::u16string MacRomanString(const uint8_t* bytes, int32_t length);
CStr* MacRomanText(const uint8_t* bytes, int32_t length);

constexpr uint32_t kCVL3ManagersClassTag = 0x1A45842;

class CVL3Managers : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Holds a reference to the stream of the file being read.
    CVL3Managers(TStream* stream, bool createNamedStyles);
    ~CVL3Managers() override;
    CVL3Managers(const CVL3Managers&) = delete;

    // Reads and keeps the slot table (see CSlotArray) and remembers its position.
    CSlotArray* ReadSlotTable(int32_t position, int32_t count, uint16_t kindMask, int32_t* total);
    // Reads the item directory behind the slot table; the slot table is read first.
    void Init();
    // Once the new document exists: its text styles, the fonts and character-style sources of
    // the file, the character format and ruler lists, then the document preferences. Missing
    // or damaged lists leave their tables empty and do not stop the import.
    void InitLists(const TToken& document, const TVL3FileHeader& header);
    // The document preferences: the measurement units, default character format and ruler,
    // default font, the justified-spacing flag.
    void ReadPreferences();
    // The document's measurement units of a version-3 unit code (codes outside 1 ... 8 count
    // as points): a base unit, then the unit of the code, or for codes 5 and 6 a horizontal and
    // a vertical one; they become the horizontal and vertical unit.
    void SetupUnits(int16_t unitCode, int16_t steps);
    // A new unit of the document's unit list: its index, or 0 when none was made.
    int32_t CreateUnit(const CStr* name, const CStr* abbreviation, int32_t numerator,
                       int32_t denominator, int16_t steps, int32_t numerator2,
                       int32_t denominator2);

    // The file's number and date formats (both lists empty when the file has none), each
    // made a value format of the new document; reading them again does nothing.
    void ReadFormats();
    // The value format of the document's format list for number format `number` and date
    // format `date` of the file (1-based, 0 for none; a number past its list counts as 1): made
    // once per pair, 0 when the pair names nothing.
    int32_t FormatFor(int16_t number, int16_t date);

    // ---- lookups and setters of the unit readers ----
    // Sets the property on the token's object or, without a token, on the variant of the text
    // style whose index the slot holds (the slot then holds the variant's).
    bool SetStyleProperty(uint32_t tag, const TValue* value, const TToken* token, int16_t* slot);
    // Sets the property on the token's object; without a token (a sheet's cells, not read
    // yet) nothing is set.
    bool SetObjectProperty(uint32_t tag, const TValue* value, const TToken* token);
    // The draw style of a tint number: the tint map's entry, entry 1 for a number outside the
    // map, 1 when the file has no colours.
    int32_t TintStyle(int32_t tint) const;
    // A colour number as the fill of the token's object: a tint number (its low 16 bits not
    // 0) chooses the tint's draw style, 0 sets no colour.
    bool SetColor(int32_t color, const TToken* token);
    bool SetColor(int32_t color, const TVL3FillTarget& target);
    // The 8-byte pattern at the index of the module's pattern table on the token's object;
    // 255 sets no pattern; an index past the table sets nothing and answers false.
    bool SetPattern(const TToken* token, int32_t index);
    bool SetPattern(const TVL3FillTarget& target, int32_t index);
    // The same with the pattern at the index of another table of the module's form.
    bool SetPattern(const TVL3FillTarget& target, int32_t index, const std::vector<uint8_t>& table);
    // The eight bytes of the pattern at the index of the module's pattern table, or null past
    // the table.
    const uint8_t* PatternBytes(int32_t index) const;
    // The RGB colour (0xRRGGBB) a tint number paints with: its draw style's colour under the
    // style's tint; false when the style has no colour of RGB form.
    bool TintRGB(int32_t tint, uint32_t* rgb) const;
    // Whether a fill's pattern number means no pattern (0, 7 and 255).
    static bool PlainFill(int32_t number);
    // The eight bytes of a fill's pattern number: null for one meaning no pattern, or past the
    // table.
    const uint8_t* FillPatternBytes(int32_t number) const;
    // As SetPattern, the pattern numbers 0 and 7 meaning no pattern.
    bool SetFillPattern(const TToken* token, int32_t number);
    bool SetFillPattern(const TVL3FillTarget& target, int32_t number);
    // Tint entry n (1-based) of the file; false when there is none.
    bool ReadTint(int32_t n, TVL3Tint* out);
    // The tint's colour as the second colour of the token's object, with the tint as its
    // fraction.
    bool SetTintColor(int32_t tint, const TToken* token);
    bool SetTintColor(int32_t tint, const TVL3FillTarget& target);
    // SetColor, then the tint of entry n as a shade with 2000 as full.
    bool SetColorAndShade(int32_t n, const TToken* token);
    // SetColor, SetFillPattern and SetTintColor; true when all three were taken.
    bool SetFill(int32_t color, const TToken* token, int32_t tint, int32_t pattern);
    bool SetFill(int32_t color, const TVL3FillTarget& target, int32_t tint, int32_t pattern);
    // The name of the colour that tint entry n refers to (a new string), or null.
    CStr* ColorName(int32_t tint);
    int32_t ColorCount() const { return static_cast<int32_t>(colorMap.size()); }
    int32_t TintCount() const { return static_cast<int32_t>(tintMap.size()); }
    // The draw style of colour n (1-based), 0 outside the map or for an empty colour.
    int32_t ColorStyle(int32_t n) const;
    // The colour number of the paper colour made behind the file's colours (0 without colours).
    int32_t PaperColor() const { return paperColor; }
    int32_t PatternCount() const;
    // The number of patterns a table of the module's form holds.
    static int32_t PatternCount(const std::vector<uint8_t>& table);
    // The document font of a font name (an empty name gives 0) or of a font number of the
    // writing system; 1 when the text styles find none.
    int32_t ResolveFont(const CStr* name);
    int32_t ResolveFontNumber(int16_t number);
    // The character format list with its memory of the last style cleared, and the ruler list.
    CTransFntStylList* CharFormatList();
    CTransRulerList* RulerList() const { return rulerList; }
    // The character style of a run's format.
    int32_t CharStyle(const TVL3StyleRef& reference);
    // The character properties of a format on the token or the slot's style; true when every
    // one was taken. A font number outside the font map is changed to 1 in the format.
    bool ApplyCharFormat(TVL3CharFormat* format, const TToken* token, int16_t* slot);
    // The paragraph properties of a ruler in a column of the width (0: no margins, no tabs).
    bool ApplyRulerFormat(const TVL3Ruler& ruler, const TToken* token, int16_t* slot, int32_t width,
                          int32_t offset, int32_t inset);

    // The character-style source `n` (1-based; an index outside the list counts as 1, an
    // empty list gives a blank source).
    TVL3SourceStyle SourceStyle(int32_t n) const;
    int32_t SourceStyleCount() const { return static_cast<int32_t>(sources.size()); }
    int32_t FontCount() const { return static_cast<int32_t>(fonts.size()); }
    // The document font of font number n (1-based), 0 outside the map.
    int32_t FontAt(int32_t n) const;
    int32_t DefaultFont() const { return defaultFont; }
    bool JustifiedSpacing() const { return justifiedSpacing; }
    uint16_t DefaultLanguageVariant() const { return defaultLanguageVariant; }
    // The file header's region code.
    int16_t RegionCode() const { return regionCode; }
    CTextStyles* TextStyles() const { return textStyles; }
    const TToken& Document() const { return document; }
    // The length of a slot's data block (0 with width 0 when it has none), the stream left at
    // the start of the data. A length field, or data, outside the file throws the
    // unreadable-file status.
    int32_t SlotDataLength(const TVL3SlotRecord& slot, int16_t* lengthWidth);

    // The file index of the document's file link `link` (0 = none). The file link list is not
    // read yet, so no link resolves: every number answers 0.
    int32_t FileLink(int16_t link, uint32_t kind, uint16_t flag);

    // The measurement units of the document's rulers and lengths, indices into the document's
    // unit list; both stay 1 (the list's first unit) until the document preferences set them.
    int16_t HorizontalUnit() const { return horizontalUnit; }
    int16_t VerticalUnit() const { return verticalUnit; }

    TStream* Stream() const { return stream; }
    CSlotArray* Slots() const { return slots; }
    int32_t SlotTablePosition() const { return slotTablePosition; }
    CVL3ListItemHandler* ItemHandler() const { return itemHandler; }
    bool CreateNamedStyles() const { return createNamedStyles; }
    // The new document's draw styles (null before the lists are loaded).
    CDrawStyleList* DrawStyles() const;

private:
    void ReadFonts();
    // The colour and tint lists into the draw style list; both lists or none.
    void ReadColors();
    // Gives back the uses the colours and tints hold.
    void ReleaseColors();
    // Sets a property on the token's object; true when its status is not negative.
    bool SetOnToken(const TToken* token, uint32_t tag, const TValue* value);
    bool SetOnTarget(const TVL3FillTarget& target, uint32_t tag, const TValue* value);

    TStream* stream;
    TToken document;
    CTextStyles* textStyles = nullptr; // one reference
    CTransFntStylList* charFormats = nullptr;
    CTransRulerList* rulerList = nullptr;
    std::vector<TVL3SourceStyle> sources;
    std::vector<int32_t> fonts;
    int32_t defaultFont = 0;
    bool justifiedSpacing = true;
    uint16_t defaultLanguageVariant = kVL3DefaultLanguageVariant;
    int16_t regionCode = 0;
    int16_t headerUnitCode = 0;
    int16_t headerStepCount = 0;
    CVL3ListItemHandler* itemHandler = nullptr;
    CSlotArray* slots = nullptr;
    int32_t slotTablePosition = 0;
    bool createNamedStyles;
    int16_t horizontalUnit = 1;
    int16_t verticalUnit = 1;
    // Entry n: the draw style of colour n (0 for an empty colour), the draw style of tint n
    // (0 for an empty entry; every other entry holds one use of its style), the name of colour
    // n (one reference; null for a colour without a name).
    std::vector<int32_t> colorMap;
    std::vector<int32_t> tintMap;
    std::vector<CStr*> colorNames;
    // Colours made without a name, whose one use the managers hold.
    std::vector<int32_t> unnamedColors;
    int32_t tintListId = 0;
    int32_t paperColor = 0;
    std::vector<uint8_t> patterns;
    // The file's formats, in their order: name and picture of each.
    struct TFormatText {
        std::u16string name, picture;
    };
    std::vector<TFormatText> numberFormats, dateFormats;
    bool formatsRead = false;
    // The value format made for each (number, date) pair asked for. The file's formats stay
    // the document's own formats, so the use each was made with stays with the document.
    std::map<uint32_t, int32_t> formatCache;
};
