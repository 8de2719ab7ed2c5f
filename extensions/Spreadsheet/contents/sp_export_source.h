// What a sheet converter exports: the spreadsheet and the range that the source token of a
// translate request names. The SYLK, dBASE and Excel writers share these rules: a selection
// stands for its own token, the token names one value, its part (when it has one) is a cell or a
// range, a range of whole lines and a token without part are cut to the used area, and only the
// first plane is written.
#pragma once

#include "calc/values/rich_text_server.h"

#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>
#include <string>
#include <vector>

class CObject;
class CSpContents;
class TFileSpec;
class TFileType;
class TMessage;
class TValue;
struct TExtendedDataParams;

// The source token is not a single value.
constexpr int32_t kStatusSpExportNotSingle = static_cast<int32_t>(0x80354878);
// The range starts at column, row and plane 0.
constexpr int32_t kStatusSpExportNoRange = static_cast<int32_t>(0x8007D048);
// The part kinds a converter exports: one cell, a cell range.
constexpr uint32_t kSpExportPartCell = 0x01653840;
constexpr uint32_t kSpExportPartRange = 0x01659840;

struct VL_SP_EXPORT TSpExportSource {
    // The token of what is exported (a selection's own token), held while the export runs.
    TToken token;
    CSpContents* sheet = nullptr;
    T3DRange range;

    // Reads the source element of the request. A part of another kind throws `badPartStatus`,
    // an object that is no spreadsheet kStatusSpExportNotSingle.
    void Take(TMessage* request, int32_t badPartStatus);
    // The same from a token (the tests, and callers that hold no request).
    void TakeToken(const TValue* given, int32_t badPartStatus);
    // The request's target file, given the file type; a request without one throws
    // `missingStatus`.
    static TFileSpec TargetFile(TMessage* request, const TFileType& type, int32_t missingStatus);
};

// The cell's reference as the user reads it (A1 notation, no plane), for the errors of a
// converter that name the cell.
VL_SP_EXPORT std::string SpExportCellTitle(int16_t column, int16_t row);

// What the converters read of the sheet beside the walk of its cells (the sheet's own operations
// stay inside the spreadsheet module).
// The sheet as the object it is (its formulas are walked on it).
VL_SP_EXPORT CObject* SpExportObject(CSpContents* sheet);
// Frees the payload of a record that the walk filled last.
VL_SP_EXPORT void SpExportFreeData(TExtendedDataParams* data);
// The number of a record of kinds 3 to 6 (a fixed-point value, a double, a date or a time).
VL_SP_EXPORT double SpExportNumber(const TExtendedDataParams& data);
// The record's text: a text cell's characters (a rich-text cell's too, a line end as the
// special return); with `formatAt`, numbers, dates and times in the format of that cell.
VL_SP_EXPORT std::u16string SpExportText(CSpContents* sheet, const TExtendedDataParams& data,
                                         const T3DCoords* formatAt);
// The runs of a cell that holds a part of the sheet's rich text: each run's characters and
// character style (an index of the document's text styles); none for another record.
VL_SP_EXPORT std::vector<IRichTextServer::TRun> SpExportTextRuns(CSpContents* sheet,
                                                                 const TExtendedDataParams& data);
// The cell's formula in R1C1 notation, empty without one.
VL_SP_EXPORT std::u16string SpExportFormulaText(CSpContents* sheet, const T3DCoords& cell);
// The component a cell of the value index shows (a picture, a sheet, ...), or null; the sheet
// holds it while the cell does.
VL_SP_EXPORT CObject* SpExportCellComponent(CSpContents* sheet, int32_t valueIndex);
// A column's width or a row's height (16.16 points, 0 when hidden).
VL_SP_EXPORT int32_t SpExportLineSize(CSpContents* sheet, int16_t index, bool rows);
// The merged areas that lie wholly inside the range (its plane), row by row.
VL_SP_EXPORT std::vector<T3DRange> SpExportMergedAreas(CSpContents* sheet, const T3DRange& range);
// The merged areas that hold a cell of the range (its plane), each once, in the order of their
// first cell met row by row.
VL_SP_EXPORT std::vector<T3DRange> SpExportMergedAreasTouching(CSpContents* sheet,
                                                               const T3DRange& range);
// The sheet's title rows and title columns (0 each without).
VL_SP_EXPORT void SpExportTitleLines(CSpContents* sheet, int16_t* rows, int16_t* columns);
// A property of the sheet's document (with the document's default), empty when it has none.
VL_SP_EXPORT TValue SpExportDocuProperty(CSpContents* sheet, uint32_t tag);
