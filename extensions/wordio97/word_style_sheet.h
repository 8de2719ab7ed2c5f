// The reader of a Word 97 document's style sheet (STSH): the style records with their
// inheritance resolved, and the answers of which style stands for a Word style number.
#pragma once

#include "extensions/wordio97/word_char_props.h"
#include "extensions/wordio97/word_inks.h"
#include "extensions/wordio97/word_para_props.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTextStyles;
class TStream;
class TValue;

namespace Word97 {

// Where the FIB keeps the style sheet and the version.
constexpr size_t kFibNFibOffset = 2;
constexpr size_t kFibFcStshfOffset = 0xA2;
constexpr size_t kFibLcbStshfOffset = 0xA6;
constexpr uint16_t kNFibWithStshiLength = 66; // versions above this store cbStshi
constexpr uint16_t kIstdNil = 0xFFF;
constexpr int32_t kIstdLimit = 4096;
// Style numbers are 12 bits wide: slots past this are never named and not kept.
constexpr int kMaxStyles = 4096;
// The longest style name read; longer names are skipped.
constexpr uint16_t kMaxStyleNameLength = 253;
// The style sheet is read whole; no document keeps a larger one.
constexpr uint32_t kMaxStshBytes = 16u << 20;

// Import options.
constexpr uint32_t kStyleOptionCreate = 0x1;
constexpr uint32_t kStyleOptionCharStyles = 0x2;
constexpr uint32_t kStyleOptionParaStyles = 0x4;

constexpr int kStyleKindParagraph = 1;
constexpr int kStyleKindCharacter = 2;

struct TWordStyleRecord {
    TWordParaProps para;
    TWordCharProps chp;
    TWordCharProps reference;
};

// The fields of a FIB that locate the style sheet.
struct TWordStshPlace {
    uint16_t nFib = 0;
    uint32_t fcStshf = 0;
    uint32_t lcbStshf = 0;
};
// Reads them from the FIB's bytes; a FIB too short for them throws kWordErrorDamaged.
TWordStshPlace ReadStshPlace(const uint8_t* fib, size_t size);
// The style sheet's bytes from the table stream; a short read throws kWordErrorDamaged.
std::vector<uint8_t> ReadStshBytes(TStream& table, const TWordStshPlace& place);

class CWord97LanguageList;
struct TWordFont;

// Sets a property of the style in *slot: as direct formatting of a piece of text, which may
// give the slot another style, or, `inPlace`, of that style itself (one being made). A
// property the style refuses is left out.
void SetWordStyleProperty(CTextStyles* styles, int16_t* slot, bool inPlace, uint32_t tag,
                          const TValue& value);

class CWordStyleSheet : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Reads the style sheet from its bytes (lcbStshf of them, from fcStshf) and resolves the
    // inheritance. `fontCount` is the size of the font table; `defaultPara` and `defaultChar`
    // the indices of the document's default paragraph and character styles.
    CWordStyleSheet(const uint8_t* stsh, size_t size, uint16_t nFib, int32_t defaultTabWidth,
                    int fontCount, uint16_t defaultPara, uint16_t defaultChar);

    uint16_t StyleCount() const { return styleCount; }
    size_t SlotCount() const { return records.size(); }
    int KindOf(int istd) const;
    uint16_t BaseOf(int istd) const;
    uint16_t NextOf(int istd) const;
    const std::u16string& NameOf(int istd) const;
    uint16_t DefaultFont(int which) const { return defaultFonts[which]; }

    uint16_t ParaStyleIndex(int32_t istd) const;
    uint16_t CharStyleIndex(int32_t istd) const;
    int32_t DefaultTabWidth() const { return defaultTabWidth; }
    void GetParaRecord(int istd, TWordParaProps& out) const;
    void GetCharRecord(int istd, TWordCharProps& out) const;
    void GetCharRecordPlain(int istd, TWordCharProps& out) const;
    const TWordStyleRecord& Record(int istd) const { return records[size_t(istd)]; }

    // The system styles that stand for a style, once made.
    void SetStyleIndices(int istd, uint16_t para, uint16_t chr);
    // Makes the document's own styles of the sheet's named styles: a paragraph style (options
    // bit 2) of each paragraph style with its paragraph properties and a character style
    // (bit 1) of each paragraph and character style with its character properties (that of a
    // paragraph style is the paragraph style's own), each of the Word style's name and with
    // what the Word style sets; then links them as their Word styles are linked
    // (LinkBaseStyles). A style without a name gets none: the text keeps its formatting as
    // direct formatting. A failure while making them takes them out again and is thrown.
    void CreateStyles(CTextStyles* textStyles, const TWordFont* fonts, size_t fontCount,
                      const CWord97LanguageList* languages, uint32_t options);
    // Links the styles made for the sheet as their Word styles are linked (each is based on
    // the style made for its Word base, a paragraph style also gets its character style) and
    // replaces each by an equal style the text styles already have. Character styles first,
    // then paragraph styles; a style waits until its base is done. The sheet holds one use of
    // each resulting style until it goes.
    void LinkBaseStyles(CTextStyles* textStyles);
    // Gives back the uses the sheet holds of the styles it made, and its reference to their
    // list, while the document still lives: the import's text holds its own uses by then, and
    // a sheet kept past its import must not keep the text styles beyond their document.
    // The style indices it answers stay as they were.
    void ReleaseStyles();
    ~CWordStyleSheet() override;
    // The inks of the import are made in `drawStyles` and named from `names`; a new list
    // forgets the inks made before.
    void UseDrawStyles(CDrawStyleList* drawStyles, TWordInkCache::TNameLookup names);
    // As above, with the names of the module's ink-name list (the import's form).
    void UseDrawStyles(CDrawStyleList* drawStyles);
    // The ink of a colour (see TWordInkCache::InkFor); 0 before UseDrawStyles.
    int16_t InkFor(int ico, bool dotted, uint32_t rgb, bool hasRgb);

private:
    void ReadStyles(const uint8_t* stsh, size_t size, size_t at, uint16_t baseLength);
    void ReadStd(const uint8_t* std, size_t length, uint16_t baseLength);
    void GiveDefaultFont(int fontCount);
    void Inherit();

    uint16_t styleCount = 0;
    uint16_t defaultFonts[3] = {0, 0, 0};
    std::vector<std::u16string> names;
    std::vector<TWordStyleRecord> records;
    std::vector<uint16_t> baseOf, nextOf;
    std::vector<uint8_t> kindOf;
    std::vector<uint16_t> paraIndexOf, charIndexOf;
    std::vector<uint16_t> paraDone, charDone;
    CTextStyles* linkedIn = nullptr; // one reference while uses are held
    std::vector<uint16_t> heldUses;
    uint16_t defaultPara, defaultChar;
    int32_t defaultTabWidth;
    std::unique_ptr<TWordInkCache> inks;
};

} // namespace Word97
