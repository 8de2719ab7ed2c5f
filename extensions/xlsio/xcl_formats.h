// The cell-format servers of the Excel import. The XF table keeps the workbook's XF records as
// read and turns one into the properties of a cell or range of the sheet: its protection, its
// horizontal and vertical alignment and its rotation, each compared with those of the style XF
// it derives from (a cell XF whose alignment is its style's sets none), its number format, its
// border lines and its fill colour (from the default palette). The font table takes the FONT
// records without keeping them yet, so the cells keep the sheet's default character style.
#pragma once

#include "core/lists/fixed_list.h"

#include <cstdint>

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

class CXCLFontServer : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CXCLFontServer() = default;
    void Bind(CXCLTranslator* translator) { owner = translator; }
    void Unbind() { owner = nullptr; }
    void ReadFont(const TBIFFRecord& record);

private:
    CXCLTranslator* owner = nullptr;
};

// The palette of a workbook: read past for now.
void ReadXclPalette(const TBIFFRecord& record);
