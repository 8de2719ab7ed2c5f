// The cell-format servers of the Excel import. The XF table keeps the workbook's XF records as
// read and turns one into the properties of a cell or range of the sheet: its protection, its
// horizontal and vertical alignment and its rotation, each compared with those of the style XF
// it derives from (a cell XF whose alignment is its style's sets none), its number format, its
// border lines, its fill colour (from the workbook's palette) and its character style, made from
// the XF's font. The font table keeps the FONT records and makes the character style of each
// font on first use: size, typeface, face, underline and colour.
#pragma once

#include "core/lists/fixed_list.h"

#include <cstdint>
#include <vector>

struct TBIFFRecord;
class CXCLTranslator;
class TSpImporter;

// The published fields of one XF record, whichever BIFF version wrote it.
struct TXclXF {
    uint16_t font = 0;
    uint16_t format = 0;
    bool locked = false;
    bool style = false;  // a style XF (else a cell XF)
    uint16_t parent = 0; // the style XF a cell XF derives from
    uint8_t horizontal = 0;
    uint8_t vertical = 0;
    bool wraps = false;
    // BIFF4 and BIFF5: the orientation (0 none, 1 stacked, 2 and 3 turned); BIFF8: the
    // rotation in degrees (0 to 90 counter-clockwise, 91 to 180 clockwise, 255 stacked).
    uint8_t orientation = 0;
    // The cell's border sides that have a line (bit 0 left, 1 right, 2 top, 3 bottom) and the
    // palette index of its fill (kXclNoFill: none).
    uint8_t borders = 0;
    uint8_t fill = 0xFF;
};

// Four-character codes of the cell properties.
constexpr uint32_t kXclRotationNone = 0x30303030;  // '0000'
constexpr uint32_t kXclRotation90 = 0x30303930;    // '0090'
constexpr uint32_t kXclRotation270 = 0x30323730;   // '0270'
constexpr uint32_t kXclAlignLeft = 0x6C656674;     // 'left'
constexpr uint32_t kXclAlignCentre = 0x63656E74;   // 'cent'
constexpr uint32_t kXclAlignRight = 0x72676874;    // 'rght'
constexpr uint32_t kXclAlignJustify = 0x66756C6C;  // 'full'
constexpr uint32_t kXclAlignGeneral = 0x676E726C;  // 'gnrl'
constexpr uint32_t kXclAlignTop = 0x56546F70;      // 'VTop'
constexpr uint32_t kXclAlignMiddle = 0x56436574;   // 'VCet'
constexpr uint32_t kXclAlignBottom = 0x56426F74;   // 'VBot'
constexpr uint32_t kXclAlignStandard = 0x56537464; // 'VStd'
constexpr uint32_t kXclLocked = 0x6E6D6F64;        // 'nmod'
constexpr uint32_t kXclNotLocked = 0x6D6F6466;     // 'modf'

class CXFServer : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CXFServer();
    // Binds the table to the translator for one reading; Unbind empties it again (the Normal
    // XF index stays).
    void Bind(CXCLTranslator* translator) { owner = translator; }
    void Unbind();
    void ReadXF(const TBIFFRecord& record);
    void ReadStyle(const TBIFFRecord& record);
    // The fields of the XF of the 0-based index; false when there is none.
    bool Fields(uint16_t xf, TXclXF* out);
    // Sets the XF's properties on the cell (T3DCoords) or range (T3DRange) of the part kind;
    // false when the formats option is off or there is no such XF. `copy` receives the fields.
    bool ApplyXF(TSpImporter* importer, const void* part, uint32_t partKind, uint16_t xf,
                 TXclXF* copy);
    uint16_t NormalXF() const { return normalXF; }

    uint32_t Rotation(const TXclXF& x) const;
    uint32_t HorizontalAlignment(const TXclXF& x) const;
    uint32_t VerticalAlignment(const TXclXF& x) const;

private:
    bool Stacked(const TXclXF& x) const;
    CXCLTranslator* owner = nullptr;
    uint16_t normalXF = 0xFFFF;
};

// One FONT record as the font table keeps it (16 bytes an entry).
#pragma pack(push, 1)
struct TXclFont {
    uint16_t height = 0; // twentieths of a point
    uint16_t colour = 0; // palette index
    uint16_t face = 0;   // bold, italic, outline, shadow style bits
    uint32_t underline = 0;
    int16_t documentFont = 0; // the font descriptor of the document's text styles (one use)
    uint16_t escapement = 0;  // 0 none, 1 superscript, 2 subscript
    uint8_t family = 0;
    uint8_t charSet = 0;
};
#pragma pack(pop)
static_assert(sizeof(TXclFont) == 16, "a font entry is 16 bytes");

class CTextStyles;

class CXCLFontServer : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CXCLFontServer();
    ~CXCLFontServer() override;
    void Bind(CXCLTranslator* translator) { owner = translator; }
    // Gives back the document fonts and character styles the entries hold and empties the
    // table.
    void Unbind();
    void ReadFont(const TBIFFRecord& record);
    // The entry of a BIFF font index (there is no index 4: 5 is the fifth record); false when
    // there is none.
    bool Font(uint16_t biffIndex, TXclFont* out);
    // Sets the font's size, typeface, face, underline and colour on the character style in
    // *slot (which may become another style); a missing font leaves it as it is.
    void ApplyFontToStyle(uint16_t biffIndex, int16_t* slot);
    // The character style of the default style with the font set on it, made once per font;
    // the table keeps that use, the caller gets none. 0 when there is no font or no styles.
    int16_t CharStyle(uint16_t biffIndex);

private:
    CTextStyles* Styles() const;
    CXCLTranslator* owner = nullptr;
    // Per entry: the character style made for it (0 not yet, -1 none could be made).
    std::vector<int16_t> styles;
};
