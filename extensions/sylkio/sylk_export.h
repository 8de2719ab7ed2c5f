// CSYLKExport: the writer of SYLK files. The registry sends it the translate request of an export
// of a spreadsheet, a range of it or a selection into a file; it writes the first plane of the
// range in one pass: the pictures, the fonts and formats, the sheet's bounds and options, then
// the cells' values and formulas, texts through the SYLK escapes so that the reader reads them
// back. Cell formats are written from the sheet's default style until the sheet keeps its own
// character styles, pictures and borders for converters to read: the default font, the pictures
// GENERAL and DD/MM/YYYY, and F records for date cells and aligned cells.
#pragma once

#include "core/kernel/object.h"
#include "extensions/sylkio/sylk_translator.h"

#include <cstdint>
#include <string>
#include <vector>

class CSpContents;
class TMessage;
class TStream;
struct T3DRange;

// The source's part is neither a cell nor a range.
constexpr int32_t kStatusSylkExportBadPart = static_cast<int32_t>(0x81AA9808);
// The texts of the file's first and last lines and of a font without information.
constexpr int16_t kSylkExportLineList = 20751;

class CSYLKExport : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The handler of the translate message: 0, or the failure thrown; what was written before a
    // failure stays in the file.
    int32_t HandleTranslate(TMessage* message);
    // The SYLK text of the range of the sheet (the whole file's bytes).
    std::string WriteSheet(CSpContents* sheet, const T3DRange& range);

private:
    void WriteHeader();
    void WritePictures();
    void WriteFormats(const T3DRange& range);
    void WriteSheetRecords(const T3DRange& range);
    void WriteCells(const T3DRange& range);
    void WriteTrailer();
    // The 1-based position of the character style in the font list, entered when new.
    int32_t FontNumber(int16_t charStyle);
    // "M" and the font number of a font list position (4 is never used).
    void WriteFontField(std::string* into, int32_t position);
    void WriteLineOf(int32_t item);

    CSpContents* sheet = nullptr;
    std::string out;
    std::vector<int16_t> fonts; // the character styles in the order met
};
