/*
 * Turns one plane of a spreadsheet range into SYLK text and puts it in a file. The registered
 * handler passes a translate message to HandleTranslate, which finds source and target, creates
 * the file and has WriteSheet build the whole text in memory before it is written. WriteSheet runs
 * its parts in a fixed order, because later records name pictures and fonts by their place among
 * the earlier ones. The parts share the out buffer, the borrowed sheet pointer and the font list,
 * so one object handles one export at a time. The cells are walked twice, first for formats and
 * then for contents.
 */
#include "extensions/sylkio/sylk_export.h"

#include "calc/module/calc_module_document.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/decimal_record.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/sylkio/module_entry.h"
#include "extensions/sylkio/sylk_escapes.h"
#include "transfer/files/file_spec.h"
#include "transfer/text_export/text_export.h"
#include "transfer/translators/text_import.h"

#include <algorithm>
#include <cmath>

TClass CSYLKExport::sClass(kCSYLKExportClassTag, kCObjectClassTag, 0, &CSYLKExport::RegisterClass);

namespace {

constexpr const char* kSylkExtension = "slk";
constexpr int16_t kCreatePermission = 51;
// Items of the line list.
constexpr int32_t kItemFirstLine = 1;
constexpr int32_t kItemLastLine = 2;
constexpr int32_t kItemPlainFont = 3;
// The most bytes of one converted number, text or formula.
constexpr int32_t kSylkFieldBytes = 255;
// The number layout: up to 30 digits, exponents where they are shorter.
constexpr int kNumberPlaces = 30;
constexpr uint16_t kNumberFlags = 68;
constexpr uint16_t kChangeFlags = 64;
constexpr int kChangePlaces = 4;
// The sheet's general format and the first picture after GENERAL.
constexpr int16_t kGeneralFormat = 1;
// Pictures are counted from 0 in the order written, so this 1 holds only while WritePictures
// writes GENERAL first and the date picture second.
constexpr int32_t kDatePicture = 1;
// Horizontal alignment codes of a cell style (bits 0-2) that SYLK knows: left, centre, right.
constexpr uint32_t kAlignMask = 0x7;
// Indexed by the alignment code itself; entry 0 is a filler that is not written, because
// WriteFormats tests for codes 1 to 3 first.
constexpr char kAlignLetters[] = {0, 'L', 'C', 'R'};

// Error names by the engine's statuses.
struct TErrorName {
    uint32_t status;
    const char* name;
};
constexpr TErrorName kErrorNames[] = {
    {0x800B8828, "DIV/0!"}, {0x800B8838, "VALUE!"}, {0x800B8848, "REF!"},  {0x800B8868, "NUM!"},
    {0x800B8878, "N/A"},    {0x800B8888, "RANGE!"}, {0x800B8898, "DATE!"},
};
constexpr const char* kUnknownErrorName = "VALUE!";

uintptr_t SylkExportHandler(CObject* self, TMessage* message) {
    // The cast through uint32_t keeps a negative 32-bit result from being sign-extended when it
    // widens to a 64-bit uintptr_t.
    return static_cast<uint32_t>(static_cast<CSYLKExport*>(self)->HandleTranslate(message));
}

CObject* MakeSylkExport(uintptr_t) {
    return new CSYLKExport;
}

void Append(std::string* into, int32_t n) {
    *into += std::to_string(n);
}

// The text in Windows code page 1252, cut to 255 bytes.
std::string EightBit(const CStr& text) {
    char bytes[kSylkFieldBytes + 1] = {};
    // Get is limited to the 255 bytes before the last array element, and a negative count is taken
    // as empty text.
    const int32_t n = text.Get(static_cast<void*>(bytes), kSylkFieldBytes, kSylkByteEncoding);
    return std::string(bytes, static_cast<size_t>(std::max(n, 0)));
}

std::string NumberText(double value) {
    CStr text;
    TDecimalRecord::TNumToGeneral(value, kNumberPlaces, true, &text, TArithmetic::SylkScanInfo(),
                                  kNumberFlags);
    return EightBit(text);
}

// A cell's text in double quotes, every character through the SYLK escapes.
std::string QuotedText(const std::u16string& text) {
    // Sized for the worst case: 2 units give 2 * 6 + 2 = 14 bytes. For the text ab the encoder
    // answers 2, the string is cut to 3 with the opening quote, and the closing quote makes it 4.
    std::string bytes(text.size() * kSylkMostBytesPerChar + 2, '\0');
    auto* out = reinterpret_cast<uint8_t*>(bytes.data());
    out[0] = '"';
    const int32_t n =
        EncodeSYLKText(text.data(), static_cast<int32_t>(text.size()), kSylkByteEncoding, out + 1);
    bytes.resize(static_cast<size_t>(n) + 1);
    bytes += '"';
    return bytes;
}

} // namespace

void CSYLKExport::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeSylkExport, &SylkExportHandler);
}

int32_t CSYLKExport::HandleTranslate(TMessage* message) {
    TSpExportSource source;
    source.Take(message, kStatusSylkExportBadPart);
    TFileSpec spec = TSpExportSource::TargetFile(message, TFileType(kFileTypeText, kSylkExtension),
                                                 kStatusSylkUnreadable);
    TempRef<TStream> stream;
    stream.Attach(spec.Create(true, kCreatePermission));
    if (!stream) ThrowError(kStatusSylkUnreadable);
    try {
        out.clear();
        const std::string bytes = WriteSheet(source.sheet, source.range);
        stream->Write(static_cast<int32_t>(bytes.size()), bytes.data());
        stream->Close();
    } catch (...) {
        // What was written stays; the stream is given back.
        try {
            // out holds text only when WriteSheet itself failed. After a failed Write it is
            // already empty, because WriteSheet swapped its text away, so nothing is written
            // twice.
            if (!out.empty()) stream->Write(static_cast<int32_t>(out.size()), out.data());
            stream->Close();
        } catch (CException* e) {
            // A second failure during the clean-up is dropped here, so the throw below passes on
            // the first one.
            e->Release();
        }
        out.clear();
        sheet = nullptr;
        throw;
    }
    return 0;
}

std::string CSYLKExport::WriteSheet(CSpContents* contents, const T3DRange& range) {
    sheet = contents;
    out.clear();
    fonts.clear();
    // The default character style is font 1.
    FontNumber(0);
    WriteHeader();
    WritePictures();
    WriteFormats(range);
    WriteCells(range);
    WriteTrailer();
    std::string written;
    // The swap hands the text over without a copy and leaves out empty, a state that the failure
    // path of HandleTranslate relies on.
    written.swap(out);
    sheet = nullptr;
    return written;
}

void CSYLKExport::WriteLineOf(int32_t item) {
    TempRef<CStr> text(ResGetString(kSylkExportLineList, item, nullptr, SylkModuleDomain()));
    if (text) out += EightBit(*text.Get());
    out += "\r\n";
}

void CSYLKExport::WriteHeader() {
    WriteLineOf(kItemFirstLine);
}

void CSYLKExport::WriteTrailer() {
    WriteLineOf(kItemLastLine);
}

void CSYLKExport::WritePictures() {
    // The sheet's general format has no pictures of its own to ask for: GENERAL and the date
    // picture of format 1.
    out += "P;PGENERAL\r\n";
    out += "P;PDD/MM/YYYY\r\n";
}

// A style met twice keeps one number. With fonts holding 0 and 7, style 7 gives 2, and a new style
// 9 is added and gives 3.
int32_t CSYLKExport::FontNumber(int16_t charStyle) {
    const auto found = std::find(fonts.begin(), fonts.end(), charStyle);
    if (found != fonts.end()) return static_cast<int32_t>(found - fonts.begin()) + 1;
    fonts.push_back(charStyle);
    return static_cast<int32_t>(fonts.size());
}

void CSYLKExport::WriteFontField(std::string* into, int32_t position) {
    *into += 'M';
    // Positions 1 to 4 become M0 to M3 and position 5 stays M5; ReadStyleLetters in the importer
    // undoes this by adding 1 to numbers below 4.
    Append(into, position < 5 ? position - 1 : position);
}

void CSYLKExport::WriteFormats(const T3DRange& range) {
    // The F records are gathered first: the fonts they name are written before them.
    std::string formats;
    TSpAllIterator walk(sheet, range);
    TCellStyle style;
    TExtendedDataParams data;
    int32_t index = 0;
    int row = 0, first = 0, end = 0;
    // Each step gives a run of columns in one row, from first up to but not including end. An
    // index of 0 means the run has no cell data, so data is looked at only for other values.
    while (walk.PlusPlus(&style, nullptr, nullptr, &data, &index, &row, &first, &end)) {
        const bool date = index != 0 && data.Kind() == kCellKindDate;
        const uint32_t align = style.flags & kAlignMask;
        const bool ownFont = style.charStyle != 0;
        const bool full = ownFont || (align >= 1 && align <= 3);
        const bool ownFormat = style.numberFormat != 0 && style.numberFormat != kGeneralFormat;
        if (!full && !ownFormat && !date) continue;
        for (int column = first; column < end; ++column) {
            formats += "F;P";
            Append(&formats, date ? kDatePicture : 0);
            if (full) {
                if (align >= 1 && align <= 3) {
                    formats += ";FG0";
                    formats += kAlignLetters[align];
                }
                if (ownFont) {
                    formats += ";S";
                    WriteFontField(&formats, FontNumber(style.charStyle));
                }
            }
            // The row is named once per run, since the reader keeps it for the records that
            // follow. Date cells in row 4 with first 2 and end 4 give F;P1;Y4;X2 and then F;P1;X3.
            if (column == first) {
                formats += ";Y";
                Append(&formats, row);
            }
            formats += ";X";
            Append(&formats, column);
            formats += "\r\n";
        }
    }
    SpExportFreeData(&data);
    // The font records: the styles' fonts are not read yet, so each is the plain font.
    for (size_t n = 1; n <= fonts.size(); ++n)
        WriteLineOf(kItemPlainFont);
    // Called after the font records: it asks only for style 0, which is in the list already, so
    // the list cannot grow once its records are written.
    WriteSheetRecords(range);
    out += formats;
}

void CSYLKExport::WriteSheetRecords(const T3DRange& range) {
    out += "F;P";
    Append(&out, kGeneralFormat - 1);
    out += ";DG0G10;S";
    WriteFontField(&out, FontNumber(0));
    out += "\r\n";
    out += "B;D0 0 ";
    // The ends are exclusive, and D counts from 0 while Y and X count from 1. With rowEnd 11 and
    // colEnd 4 the record is B;D0 0 9 2;Y10;X3. std::max keeps an end of 1 from giving -1.
    Append(&out, std::max(range.rowEnd - 2, 0));
    out += ' ';
    Append(&out, std::max(range.colEnd - 2, 0));
    out += ";Y";
    Append(&out, range.rowEnd - 1);
    out += ";X";
    Append(&out, range.colEnd - 1);
    out += "\r\n";
    out += "O;V0;L";
    const TValue iterate = SpExportDocuProperty(sheet, kDocuPropIterationsOn);
    if (!iterate.IsEmpty() && iterate.GetInt32() != 0) {
        out += ";A";
        Append(&out, SpExportDocuProperty(sheet, kDocuPropMaxIterations).GetInt32());
        out += ' ';
        CStr change;
        TDecimalRecord::FixedToGeneral(
            SpExportDocuProperty(sheet, kDocuPropMaxRelativeChange).GetInt32(), kChangePlaces,
            &change, TArithmetic::SylkScanInfo(), kChangeFlags);
        out += EightBit(change);
    }
    const TValue automatic = SpExportDocuProperty(sheet, kDocuPropAutoCalculation);
    // Manual calculation is marked only on an explicit 0; an empty property writes nothing.
    if (!automatic.IsEmpty() && automatic.GetInt32() == 0) out += ";M";
    out += "\r\n";
}

void CSYLKExport::WriteCells(const T3DRange& range) {
    TSpAllIterator walk(sheet, range);
    TExtendedDataParams data;
    int32_t index = 0;
    int row = 0, first = 0, end = 0;
    // Shared by value and formula records, so Y is written by whichever comes first in a row. It
    // starts at 0, which is no row number, so the first record names its row.
    int rowWritten = 0; // the row whose first record carried ;Y
    while (walk.PlusPlus(nullptr, nullptr, nullptr, &data, &index, &row, &first, &end)) {
        if (index == 0) continue;
        const uint16_t kind = data.Kind();
        // Tells the formula record whether a value record has just named the cell. A value 7 with
        // a formula in row 5, column 2 gives C;Y5;X2;K7 and then a C;E record without Y or X; a
        // formula alone carries its own X.
        bool valueWritten = false;
        // Kinds up to kCellKindCovered and tenant cells write no value, but the formula part below
        // still looks at them.
        if (kind > kCellKindCovered && kind != kCellKindTenant) {
            out += "C";
            if (rowWritten != row) {
                out += ";Y";
                Append(&out, row);
                rowWritten = row;
            }
            out += ";X";
            Append(&out, first);
            out += ";K";
            switch (kind) {
            case kCellKindError: {
                const char* name = kUnknownErrorName;
                for (const TErrorName& e : kErrorNames)
                    if (e.status == data.value1) name = e.name;
                out += '#';
                out += name;
                break;
            }
            case kCellKindFixed:
                out += NumberText(SpExportNumber(data));
                break;
            case kCellKindDouble:
                out += NumberText(SpExportNumber(data));
                break;
            case kCellKindDate:
            case kCellKindTime:
                out += NumberText(SpExportNumber(data) + kSylkDays1900);
                break;
            case kCellKindText:
            case kCellKindSmallText:
            case kCellKindSmallText2:
                out += QuotedText(SpExportText(sheet, data, nullptr));
                break;
            default:
                break;
            }
            out += "\r\n";
            valueWritten = true;
        }
        if (data.flags & kCellHasFormula) {
            const T3DCoords at(static_cast<int16_t>(first), static_cast<int16_t>(row),
                               range.planeStart);
            const std::u16string formula = SpExportFormulaText(sheet, at);
            if (!formula.empty()) {
                out += "C;E";
                out += EightBit(CStr(formula.c_str()));
                if (rowWritten != row) {
                    out += ";Y";
                    Append(&out, row);
                    rowWritten = row;
                }
                if (!valueWritten) {
                    out += ";X";
                    Append(&out, first);
                }
                out += "\r\n";
            }
        }
    }
    SpExportFreeData(&data);
}
