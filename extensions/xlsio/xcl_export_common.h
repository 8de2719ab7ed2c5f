// What the BIFF8 and the BIFF4 writers share: a little-endian record writer over bytes in memory,
// the alignment of a cell style in Excel's terms, column widths in Excel's units, the error
// bytes of the engine's error statuses and the cached result of a FORMULA record.
#pragma once

#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class CSpContents;
struct T3DRange;
struct TExtendedDataParams;
enum class TBiffTokens;
struct TXclFunctionEntry;

// What both writers write alike: the file extension, the worksheet substream, the five default
// fonts (the Normal style's font, not measured yet), the sixteen style XFs with their parent
// word, the window text colour, and the longest INDEX record.
constexpr const char* kXlsExportExtension = "xls";
constexpr uint16_t kXlsSubstreamWorksheet = 0x0010;
constexpr const char16_t* kXlsDefaultFontName = u"Arial";
constexpr int32_t kXlsDefaultFontSize = 10 << 16;
constexpr int kXlsDefaultFonts = 5;
// The font index of the first character style after the default fonts (4 is never used).
constexpr int kXlsFirstStyleFont = 6;
constexpr int kXlsDefaultXFs = 16;
constexpr uint16_t kXlsStyleXF = 0xFFF4;
constexpr uint16_t kXlsWindowTextColour = 0x7FFF;
constexpr size_t kXlsMostIndexLength = 2084;

// Whether a cell-data kind is a text (extended text, or a part of the sheet's text store).
bool XclIsTextKind(uint16_t kind);

// What a FONT record says of a character style of the sheet's document: its family name, size
// (16.16 points) and standard style bits; a style the document does not hold gives the default
// font.
struct TXlsFontLook {
    std::u16string name = kXlsDefaultFontName;
    int32_t size = kXlsDefaultFontSize;
    uint32_t styleBits = 0;
    bool doubleUnderline = false;
};
TXlsFontLook XclFontLook(CSpContents* sheet, int16_t charStyle);

class TBiffOut {
public:
    std::string bytes;

    size_t Pos() const { return bytes.size(); }
    void U8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void F64(double v);
    void Zeros(size_t n) { bytes.append(n, '\0'); }
    void PutU16At(size_t at, uint16_t v);
    void PutU32At(size_t at, uint32_t v);
    // A record's header with a placeholder length; End writes the length of what followed.
    size_t Begin(uint16_t id);
    void End(size_t header);
    // A record of 16-bit words.
    void Words(uint16_t id, std::initializer_list<uint16_t> words);
};

// A value format that the range's cells use (other than the general format, 1), with its
// pictures in the notation Excel reads, apostrophes left out: its number part and its date part;
// a part the format lacks is empty. In the order the cells first use them.
constexpr int16_t kXlsGeneralValueFormat = 1;
struct TXclFormatUse {
    int16_t format = 0;
    std::u16string number, date;
};
std::vector<TXclFormatUse> XclFormatsOf(CSpContents* sheet, const T3DRange& range);

// The writers' table of the sheet's own formats: a number part and a date part each get a FORMAT
// record, numbered on from `first`. A part whose number would pass `last` gets none, so that no
// cell's format number wraps onto another record's.
class TXclFormatTable {
public:
    TXclFormatTable(uint32_t first, uint32_t last) : first(first), last(last) {}
    struct TRecord {
        uint32_t index = 0;
        std::u16string picture;
    };
    // Numbers the parts of the formats the range's cells use: the records to write, in order.
    std::vector<TRecord> Build(CSpContents* sheet, const T3DRange& range);
    // The number of a format's part in the table, 0 when it has none.
    uint32_t IndexOf(int16_t format, bool date) const;
    void Clear() { parts.clear(); }

private:
    uint32_t first, last;
    std::vector<std::pair<int16_t, bool>> parts; // a format and whether it is its date part
};

// A cell style's alignment word (horizontal code bits 0-2, rotation code bits 16-17, vertical
// code bits 18-20) as Excel's horizontal alignment (0 general, 1 left, 2 centre, 3 right,
// 5 justify), vertical alignment (0 top, 1 centre, 2 bottom, 3 justify) and rotation; with a
// rotation the two alignments change roles. `used` tells whether the XF's alignment counts.
struct TXclAlignment {
    uint8_t horizontal = 0;
    uint8_t vertical = 2;
    uint8_t rotationCode = 0; // 1 upwards (90 degrees), 3 downwards (180)
    uint8_t rotation = 0;     // 0, 90 or 180
    bool used = false;
};
TXclAlignment XclAlignmentOf(uint32_t word);

// A column's width (16.16 points) in 1/256 of the digit width of the default font.
uint16_t XclColumnWidth(int64_t width);
// The BIFF error byte of an error status of the calculation engine.
uint8_t XclErrorCode(uint32_t status);
// The 8-byte cached result of a FORMULA record for the cell's value; a text result sets
// *textResult (its STRING record follows the FORMULA).
void XclFormulaResult(TBiffOut* out, const TExtendedDataParams& data, bool* textResult);
// Shows the note on formulas written as their values (none for a count of 0).
void XclShowUnwrittenFormulas(int32_t count);
// The COLINFO records of the range's columns: one per run of equal widths.
void XclWriteColumnWidths(TBiffOut* out, CSpContents* sheet, const T3DRange& range);
// The cell's FORMULA record in the layout (BIFF8 has a 32-bit field before the token length);
// false, and nothing written, when the formula cannot be expressed in tokens.
bool XclWriteFormula(TBiffOut* out, CSpContents* sheet,
                     const std::vector<TXclFunctionEntry>& functions, TBiffTokens layout, int row,
                     int column, uint16_t xf, const TExtendedDataParams& data, bool* textResult);

// The XF records of an export (N bytes each, as the format has them): the default ones, then one
// for each other form that the range's cells take, in the order the cells come; a cell's XF is
// found by its bytes.
template <size_t N>
class TXclXFTable {
public:
    using TXF = std::array<uint8_t, N>;

    void Clear() { xfs.clear(); }
    // Writes the records of `record` id for the range; `build` (style, whether the cell holds
    // data, the data) makes a cell's XF, and with no style the default one.
    template <class Build>
    void Write(TBiffOut* out, uint16_t record, int defaults, CSpContents* sheet,
               const T3DRange& range, Build build) {
        auto write = [&](const TXF& xf) {
            out->U16(record);
            out->U16(static_cast<uint16_t>(xf.size()));
            out->bytes.append(reinterpret_cast<const char*>(xf.data()), xf.size());
            xfs.push_back(xf);
        };
        const TXF standard = build(nullptr, false, nullptr);
        for (int i = 0; i < defaults; ++i)
            write(standard);
        TSpAllIterator walk(sheet, range);
        TCellStyle style;
        TExtendedDataParams data;
        int32_t index = 0;
        int row = 0, first = 0, end = 0;
        while (walk.PlusPlus(&style, nullptr, nullptr, &data, &index, &row, &first, &end)) {
            const TXF xf = build(&style, index != 0, &data);
            if (std::find(xfs.begin(), xfs.end(), xf) == xfs.end()) write(xf);
        }
        SpExportFreeData(&data);
    }
    // The index of the XF, 0 (the first default) when it was not written.
    uint16_t IndexOf(const TXF& xf) const {
        const auto found = std::find(xfs.begin(), xfs.end(), xf);
        return found == xfs.end() ? 0 : static_cast<uint16_t>(found - xfs.begin());
    }

private:
    std::vector<TXF> xfs;
};
