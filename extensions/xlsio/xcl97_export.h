// CXCL97Export: the writer of Excel 97 workbooks. The registry sends it the translate request of
// an export of a spreadsheet, a range of it or a selection into a file; it writes an OLE compound
// file whose stream "Workbook" holds a BIFF8 workbook-globals substream (settings, the style
// tables, the one sheet "Sheet1" and the shared strings) and the worksheet substream (settings,
// column widths, the cells in blocks of 32 rows with ROW, DBCELL and INDEX, the window and the
// merged cells). Formulas are compiled into BIFF tokens; one that cannot be is written as its
// value and counted for a closing note.
//
// The style tables are written from what the sheet gives converters: the default fonts and a
// FONT record per character style of the cells and of their rich texts' runs (name, size and
// face), a FORMAT record per part (number, date) of each value format the cells use and the
// date format for the dates of the general format, and an XF per combination of font, format,
// alignment and wrapping; fills, borders and font colours wait for the sheet's formatting matrices,
// so the palette is black and white. Rich texts go to the shared strings with their runs.
#pragma once

#include "core/kernel/object.h"
#include "extensions/xlsio/formula_token_buffer.h"
#include "extensions/xlsio/xcl_export_common.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CSpContents;
class TMessage;
struct T3DRange;
struct TCellStyle;
struct TExtendedDataParams;

// The source's part is neither a cell nor a range.
constexpr int32_t kStatusXclExportBadPart = static_cast<int32_t>(0x81ADD018);

class CXCL97Export : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The handler of the translate message: 0, or the failure thrown.
    int32_t HandleTranslate(TMessage* message);
    // The bytes of the stream "Workbook" for the range of the sheet.
    std::string WriteWorkbook(CSpContents* sheet, const T3DRange& range);
    // The formulas of the last export written as values.
    int32_t UnwrittenFormulas() const { return unwrittenFormulas; }

    // One BIFF8 string: the length (8-bit when `shortLength`), the option byte and the
    // characters, at most `limit` (half of it with 16-bit characters); carriage returns become
    // line feeds. Answers the bytes written.
    static size_t WriteString(TBiffOut* out, const std::u16string& text, size_t limit,
                              bool shortLength);

private:
    using TXF = TXclXFTable<20>::TXF;

    void Reset();
    void WriteGlobals(TBiffOut* out);
    void WriteFonts(TBiffOut* out, const T3DRange& range);
    void WriteFont(TBiffOut* out, const TXlsFontLook& look);
    // The FORMAT records: the date format, then the parts of the formats the range uses.
    void WriteFormats(TBiffOut* out, const T3DRange& range);
    // The BIFF index of the part of a value format that shows a date or a number.
    uint16_t FormatIndex(int16_t format, bool date) const;
    void WriteXFs(TBiffOut* out, const T3DRange& range);
    TXF BuildXF(const TCellStyle* style, bool hasData, const TExtendedDataParams* data) const;
    uint16_t XFIndex(const TXF& xf) const;
    void WriteSharedStrings(TBiffOut* out, const T3DRange& range);
    // One string of the SST with its formatting runs (first character, font index), if any.
    void WriteSharedString(TBiffOut* out, const std::u16string& text,
                           const std::vector<std::pair<uint16_t, uint16_t>>& runs = {});
    void BeginContinue(TBiffOut* out);
    void WriteSheet(TBiffOut* out, const T3DRange& range);
    int32_t WriteCells(TBiffOut* sheetOut, const T3DRange& range);
    void WriteCell(TBiffOut* block, int row, int column, uint16_t xf,
                   const TExtendedDataParams& data, int32_t index);
    bool WriteFormula(TBiffOut* block, int row, int column, uint16_t xf,
                      const TExtendedDataParams& data, bool* textResult);
    void WriteMergedCells(TBiffOut* out, const T3DRange& range);
    // The text of a text cell and, for a rich text of several styles, its formatting runs;
    // whether it goes to the shared strings.
    bool CellText(const TExtendedDataParams& data, std::u16string* text,
                  std::vector<std::pair<uint16_t, uint16_t>>* runs = nullptr) const;
    // The font index of a character style (0: the cell's own, or a style without a record).
    uint16_t FontIndexOf(int16_t charStyle) const;
    void MapFont(TBiffOut* out, int16_t charStyle);

    CSpContents* sheet = nullptr;
    std::vector<int16_t> fonts; // character styles after the five default fonts
    // The sheet's own formats, numbered from 50 (the numbers below are Excel's built-in ones); a
    // FORMAT record and an XF hold the number in 16 bits.
    TXclFormatTable formats{50, 0xFFFF};
    TXclXFTable<20> xfs;
    TXclFunctionTable functions;
    bool functionsLoaded = false;
    int32_t unwrittenFormulas = 0;
    size_t boundSheetPosition = 0;
    // The shared strings: the length of the current record (-1: none begun), its header, the
    // counts' position, the offset in the record, the EXTSST buckets, the strings by cell.
    int32_t sstRecordLength = -1;
    size_t sstHeader = 0;
    size_t sstCounts = 0;
    uint16_t sstOffset = 0;
    std::vector<std::pair<uint32_t, uint16_t>> extSST;
    std::map<int32_t, uint32_t> sharedStrings;
    uint32_t stringCount = 0;
    // The positions of the DBCELL records in the sheet's records after INDEX.
    std::vector<size_t> cellBlocks;
};
