// CXCLExport: the writer of Excel 4 worksheets. The registry sends it the translate request of an
// export of a spreadsheet, a range of it or a selection into a file; it writes one plain BIFF4
// worksheet file: no workbook globals, no compound file and no shared strings, texts in the
// Windows Western code page. Its INDEX record points to the XF records and to one ROW record per
// row of the range. Colours, fonts, formats, cell formats, column widths, values and formulas
// follow the rules of the Excel 97 writer (CXCL97Export) in the BIFF4 layouts.
#pragma once

#include "core/kernel/object.h"
#include "extensions/xlsio/formula_token_buffer.h"
#include "extensions/xlsio/xcl_export_common.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CSpContents;
class TBiffOut;
class TMessage;
struct T3DRange;
struct TCellStyle;
struct TExtendedDataParams;

class CXCLExport : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The handler of the translate message: 0, or the failure thrown.
    int32_t HandleTranslate(TMessage* message);
    // The bytes of the worksheet file for the range of the sheet.
    std::string WriteWorksheet(CSpContents* sheet, const T3DRange& range);
    // The formulas of the last export written as values.
    int32_t UnwrittenFormulas() const { return unwrittenFormulas; }

private:
    using TXF = TXclXFTable<12>::TXF;

    void Reset();
    void WriteFonts(TBiffOut* out, const T3DRange& range);
    // The FORMAT records: the general and the date format, then the parts of the formats the
    // range uses.
    void WriteFormats(TBiffOut* out, const T3DRange& range);
    // The index of the part of a value format that shows a date or a number.
    uint8_t FormatIndex(int16_t format, bool date) const;
    void WriteXFs(TBiffOut* out, const T3DRange& range);
    TXF BuildXF(const TCellStyle* style, bool hasData, const TExtendedDataParams* data) const;
    uint16_t XFIndex(const TXF& xf) const;
    void WriteRows(TBiffOut* out, const T3DRange& range);
    void WriteCells(TBiffOut* out, const T3DRange& range);
    void WriteCell(TBiffOut* out, int row, int column, uint16_t xf,
                   const TExtendedDataParams& data);
    bool WriteFormula(TBiffOut* out, int row, int column, uint16_t xf,
                      const TExtendedDataParams& data, bool* textResult);

    CSpContents* sheet = nullptr;
    std::vector<int16_t> fonts; // character styles after the five default fonts
    // The sheet's own formats, numbered after GENERAL (0) and the date picture (1); a cell's XF
    // holds its format's number in one byte.
    TXclFormatTable formats{2, 0xFF};
    TXclXFTable<12> xfs;
    TXclFunctionTable functions;
    bool functionsLoaded = false;
    int32_t unwrittenFormulas = 0;
    // The INDEX record's position (none when it was left out).
    bool indexWritten = false;
    size_t indexPosition = 0;
};
