/*
 * Exports a range of a sheet as a single BIFF4 worksheet stream and writes it to a file.
 * HandleTranslate takes the source and target from a message, has WriteWorksheet build the whole
 * stream in memory, then creates and fills the file. The record writers share the font list,
 * format table and XF table held in the object, and cells refer to these by index. Fonts and
 * formats must therefore be written before the XFs, and the XFs before the cells. The object's
 * per-worksheet state is cleared before and after each run.
 */
#include "extensions/xlsio/xcl_export.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/xlsio/biff_records.h"
#include "extensions/xlsio/module_entry.h"
#include "extensions/xlsio/xcl97_export.h"
#include "extensions/xlsio/xcl_export_common.h"
#include "extensions/xlsio/xcl_translator.h"
#include "runtime/alerts/note_alert.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_import.h"
#include "text/style_records/style_bits.h"

#include <algorithm>

TClass CXCLExport::sClass(kCXCLExportClassTag, kCObjectClassTag, 0, &CXCLExport::RegisterClass);

namespace {

constexpr uint32_t kFileTypeXls4 = 0x584C5334; // 'XLS4'
constexpr int16_t kCreatePermission = 51;
// Texts in the Windows Western code page, at most 255 bytes.
constexpr int16_t kTextEncoding = 0x200;
// WriteShortText stores the length in one byte, so 255 is the longest text it can describe.
constexpr int32_t kMostTextBytes = 255;
constexpr int kPalette4Colours = 16;
// These bits tell the reader which parts of an XF count as set. BuildXF adds each to the same word
// that holds the alignment.
constexpr uint16_t kXF4UsedFormat = 0x0400, kXF4UsedFont = 0x0800, kXF4UsedAlignment = 0x1000;
constexpr uint16_t kXF4WrapBit = 0x0008;
// A BIFF4 FONT record's attribute bits.
constexpr uint16_t kFont4Bold = 0x01, kFont4Italic = 0x02, kFont4Underline = 0x04;
constexpr uint16_t kFont4StrikeThrough = 0x08, kFont4Outline = 0x10, kFont4Shadow = 0x20;
constexpr uint16_t kNoPattern = 0xC600;
constexpr uint16_t kDefaultAlignment = 0x0020;
// The formats: GENERAL (0), the date picture (1), then the parts of the sheet's own formats.
constexpr uint8_t kDateFormat = 1;

// The cast through uint32_t keeps a negative status from being sign-extended where uintptr_t has
// 64 bits: -1 is returned as 0xFFFFFFFF.
uintptr_t XclExportHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CXCLExport*>(self)->HandleTranslate(message));
}

CObject* MakeXclExport(uintptr_t) {
    return new CXCLExport;
}

// The text in the worksheet's 8-bit encoding, cut to 255 bytes.
std::string EightBit(const std::u16string& text) {
    // The extra zeroed byte leaves room for a terminator after 255 bytes of text.
    char bytes[kMostTextBytes + 1] = {};
    const int32_t n =
        CStr(text.c_str()).Get(static_cast<void*>(bytes), kMostTextBytes, kTextEncoding);
    // A negative count from Get gives an empty string; cast directly to size_t it would become a
    // huge length.
    return std::string(bytes, static_cast<size_t>(std::max(n, 0)));
}

void WriteShortText(TBiffOut* out, const std::u16string& text) {
    const std::string bytes = EightBit(text);
    out->U8(static_cast<uint8_t>(bytes.size()));
    out->bytes += bytes;
}

} // namespace

void CXCLExport::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeXclExport, &XclExportHandler);
}

// Leaves unwrittenFormulas alone, because HandleTranslate reads that count after WriteWorksheet
// has already run this on its way out.
void CXCLExport::Reset() {
    sheet = nullptr;
    fonts.clear();
    formats.Clear();
    xfs.Clear();
    functions.clear();
    functionsLoaded = false;
    indexWritten = false;
    indexPosition = 0;
}

int32_t CXCLExport::HandleTranslate(TMessage* message) {
    TSpExportSource source;
    source.Take(message, kStatusXclExportBadPart);
    TFileSpec spec = TSpExportSource::TargetFile(
        message, TFileType(kFileTypeXls4, kXlsExportExtension), kStatusNoTargetFile);
    // The stream is complete before the target is created, so an exception while building it comes
    // before Create is called.
    const std::string worksheet = WriteWorksheet(source.sheet, source.range);
    TempRef<TStream> stream;
    stream.Attach(spec.Create(true, kCreatePermission));
    if (!stream) ThrowError(kStatusNoTargetFile);
    stream->SetSex(false);
    stream->Write(static_cast<int32_t>(worksheet.size()), worksheet.data());
    stream->Close();
    XclShowUnwrittenFormulas(unwrittenFormulas);
    return 0;
}

std::string CXCLExport::WriteWorksheet(CSpContents* contents, const T3DRange& range) {
    // The destructor runs on a normal return and on an exception alike, so the object keeps no
    // pointer to the sheet after the call.
    struct TEnd {
        CXCLExport* self;
        ~TEnd() { self->Reset(); }
    } end{this};
    Reset();
    unwrittenFormulas = 0;
    sheet = contents;
    TBiffOut out;
    out.Words(biff::kRecBOF4, {0, kXlsSubstreamWorksheet, 0});
    // INDEX: the XF position and the ROW positions follow once they are known.
    const size_t rows = static_cast<size_t>(std::max(range.rowEnd - range.rowStart, 0));
    // The record's body is 12 fixed bytes plus 4 for each row, so 3 rows take 24. A range whose
    // INDEX would pass the length limit gets none, and indexWritten then stops WriteXFs and
    // WriteRows from patching positions into it.
    if (12 + 4 * rows <= kXlsMostIndexLength) {
        indexWritten = true;
        indexPosition = out.Begin(biff::kRecIndex);
        out.U32(0);
        out.U16(0);
        out.U16(static_cast<uint16_t>(rows));
        out.U32(0);
        // Reserves one zeroed 32-bit slot per row, which WriteRows fills in.
        out.Zeros(4 * rows);
        out.End(indexPosition);
    }
    out.Words(biff::kRecCodePage, {1252});
    // Selects the 1904 date system, so readers count the serial numbers of date cells from 1
    // January 1904.
    out.Words(biff::kRecDateMode, {1});
    out.Words(biff::kRecDefaultRowHeight, {0, 320});
    out.Words(biff::kRecWSBool, {0x04C1});
    // The palette: black, then white in every further place (no fill colours are collected).
    const size_t palette = out.Begin(biff::kRecPalette);
    out.U16(kPalette4Colours);
    out.U32(0x00000000);
    for (int i = 1; i < kPalette4Colours; ++i)
        out.U32(0x00FFFFFF);
    out.End(palette);
    WriteFonts(&out, range);
    out.Words(biff::kRecSetup, {0, 0, 1, 1, 1, 0x0040});
    out.Words(biff::kRecBuiltinFmtCount, {1});
    WriteFormats(&out, range);
    WriteXFs(&out, range);
    out.Words(biff::kRecStyle, {0x8000, 0xFF00});
    out.Words(biff::kRecDefColWidth, {10});
    XclWriteColumnWidths(&out, sheet, range);
    WriteRows(&out, range);
    WriteCells(&out, range);
    out.Words(biff::kRecWindow1, {80, 40, 12000, 8000, 0});
    out.Words(biff::kRecWindow2, {0x00B6, 0, 0, 0, 0});
    out.Words(biff::kRecEOF, {});
    // The bytes are a member of a local object, which a plain return would copy; the move hands
    // the buffer over instead.
    return std::move(out.bytes);
}

// Writes the two fixed pictures first, as formats 0 and 1, then the ones Build collects from the
// range. FormatIndex depends on that order and on the table Build has filled.
void CXCLExport::WriteFormats(TBiffOut* out, const T3DRange& range) {
    // The records number the formats in their order.
    const auto write = [&](const std::u16string& picture) {
        const size_t format = out->Begin(biff::kRecFormat);
        out->U16(0);
        WriteShortText(out, picture);
        out->End(format);
    };
    write(u"GENERAL");
    write(u"dd/mm/yyyy");
    for (const TXclFormatTable::TRecord& record : formats.Build(sheet, range))
        write(record.picture);
}

// The table's index is used as the record number without any shift, so it must already allow for
// the two fixed pictures. An index of 0 means the table has no entry: a date then falls back to
// format 1 and anything else to GENERAL.
uint8_t CXCLExport::FormatIndex(int16_t format, bool date) const {
    const uint32_t index = formats.IndexOf(format, date);
    return index ? static_cast<uint8_t>(index) : date ? kDateFormat : 0;
}

// Writes the default fonts, then one font for each distinct character style in the order the cells
// first use it. A style's place in the fonts list thus gives its record number, which BuildXF
// works out again, so the list and the records must grow together.
void CXCLExport::WriteFonts(TBiffOut* out, const T3DRange& range) {
    auto writeFont = [&](const TXlsFontLook& look) {
        const uint32_t bits = look.styleBits;
        uint16_t attributes = 0;
        if (bits & kStyleBold) attributes |= kFont4Bold;
        if (bits & kStyleItalic) attributes |= kFont4Italic;
        if (bits & (kStyleUnderline | kStyleWordUnderline)) attributes |= kFont4Underline;
        if (bits & kStyleStrikeThrough) attributes |= kFont4StrikeThrough;
        if (bits & kStyleOutline) attributes |= kFont4Outline;
        if (bits & kStyleShadow) attributes |= kFont4Shadow;
        const size_t font = out->Begin(biff::kRecFont4);
        // Converts a 16.16 fixed-point size to twentieths of a point, rounded to nearest: 12.5 is
        // 0x000C8000 and gives 250. The 64-bit product keeps large sizes from overflowing.
        out->U16(static_cast<uint16_t>((static_cast<int64_t>(look.size) * 20 + 0x8000) >> 16));
        out->U16(attributes);
        out->U16(kXlsWindowTextColour);
        WriteShortText(out, look.name);
        out->End(font);
    };
    for (int i = 0; i < kXlsDefaultFonts; ++i)
        writeFont(TXlsFontLook());
    TSpAllIterator walk(sheet, range);
    TCellStyle style;
    int32_t index = 0;
    int row = 0, first = 0, end = 0;
    while (walk.PlusPlus(&style, nullptr, nullptr, nullptr, &index, &row, &first, &end)) {
        // Style 0 gets no font of its own, and a style already in the list must not be written
        // twice or later font numbers would shift.
        if (style.charStyle == 0 ||
            std::find(fonts.begin(), fonts.end(), style.charStyle) != fonts.end())
            continue;
        fonts.push_back(style.charStyle);
        writeFont(XclFontLook(sheet, style.charStyle));
    }
}

// Packs one BIFF4 XF body as bytes: font, format, two 16-bit words and fill, the words low byte
// first. WriteXFs and WriteCells both call this, and a cell finds its XF by these bytes, so the
// result must depend on nothing that changes between the two passes. A null style gives the style
// XF that the cell XFs refer to.
CXCLExport::TXF CXCLExport::BuildXF(const TCellStyle* style, bool hasData,
                                    const TExtendedDataParams* data) const {
    // Zeroing every byte matters because the array serves as a lookup key; stray values would make
    // equal looks differ.
    TXF xf{};
    auto put16 = [&](size_t at, uint16_t v) {
        xf[at] = static_cast<uint8_t>(v & 0xFF);
        xf[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(2, style ? 0 : kXlsStyleXF);
    put16(6, kNoPattern);
    if (!style) {
        put16(4, kDefaultAlignment);
        return xf;
    }
    // The data counts only when hasData is set, since WriteCells passes the same data object for
    // empty runs too.
    const uint16_t kind = hasData && data ? data->Kind() : kCellKindNone;
    uint16_t word = 0;
    if (style->charStyle != 0) {
        const auto found = std::find(fonts.begin(), fonts.end(), style->charStyle);
        if (found != fonts.end()) {
            xf[0] = static_cast<uint8_t>(kXlsFirstStyleFont + (found - fonts.begin()));
            word |= kXF4UsedFont;
        }
    }
    xf[1] = FormatIndex(style->numberFormat, kind == kCellKindDate);
    if (xf[1] != 0) word |= kXF4UsedFormat;
    const TXclAlignment a = XclAlignmentOf(style->flags);
    // Horizontal alignment takes bits 0 to 2 and vertical bits 4 and 5, leaving bit 3 for
    // wrapping. Horizontal 2 with vertical 1 gives 0x12, or 0x1012 once the alignment is marked as
    // used.
    word = static_cast<uint16_t>(word | (a.horizontal & 0x7) | (a.vertical & 0x3) << 4);
    // Rotation sits in bits 6 and 7, and its codes differ from the file's: 1 is stored as 2, while
    // 3 stays 3. Other codes leave the bits clear.
    if (a.rotationCode == 1) word |= 2 << 6;
    if (a.rotationCode == 3) word |= 3 << 6;
    if (a.used) word |= kXF4UsedAlignment;
    if (kind == kCellKindSmallText2) word |= kXF4WrapBit | kXF4UsedAlignment;
    put16(4, word);
    return xf;
}

uint16_t CXCLExport::XFIndex(const TXF& xf) const {
    return xfs.IndexOf(xf);
}

void CXCLExport::WriteXFs(TBiffOut* out, const T3DRange& range) {
    // Fills the INDEX field 8 bytes into the body; the further 4 skip the record's id and length.
    // It must happen before the first XF is written, while Pos still marks where they start.
    if (indexWritten) out->PutU32At(indexPosition + 4 + 8, static_cast<uint32_t>(out->Pos()));
    xfs.Write(out, biff::kRecXF4, kXlsDefaultXFs, sheet, range,
              [this](const TCellStyle* style, bool hasData, const TExtendedDataParams* data) {
                  return BuildXF(style, hasData, data);
              });
}

// Writes one ROW record for each row, including empty ones, so that the nth record matches the nth
// INDEX slot. The sheet numbers rows and columns from 1 and the file from 0, hence the
// subtractions.
void CXCLExport::WriteRows(TBiffOut* out, const T3DRange& range) {
    size_t n = 0;
    for (int row = range.rowStart; row < range.rowEnd; ++row, ++n) {
        if (indexWritten)
            out->PutU32At(indexPosition + 4 + 12 + 4 * n, static_cast<uint32_t>(out->Pos()));
        const size_t at = out->Begin(biff::kRecRow);
        out->U16(static_cast<uint16_t>(row - 1));
        out->U16(static_cast<uint16_t>(range.colStart - 1));
        out->U16(static_cast<uint16_t>(range.colEnd - 1));
        const int64_t height = SpExportLineSize(sheet, static_cast<int16_t>(row), true);
        out->U16(static_cast<uint16_t>((height * 20 + 0x8000) >> 16));
        out->U16(0);
        out->U16(0);
        out->U16(0x0040);
        out->U16(0);
        out->End(at);
    }
}

// Returns false when the formula can't be expressed, which adds to the count shown to the user and
// lets WriteCell store the plain value instead. The function table is loaded at the first formula,
// so a sheet without formulas never loads it.
bool CXCLExport::WriteFormula(TBiffOut* out, int row, int column, uint16_t xf,
                              const TExtendedDataParams& data, bool* textResult) {
    if (!functionsLoaded) {
        functions = LoadXclFunctionTable();
        functionsLoaded = true;
    }
    if (XclWriteFormula(out, sheet, functions, TBiffTokens::kBiff4, row, column, xf, data,
                        textResult))
        return true;
    ++unwrittenFormulas;
    return false;
}

void CXCLExport::WriteCell(TBiffOut* out, int row, int column, uint16_t xf,
                           const TExtendedDataParams& data) {
    bool formula = false, textResult = false;
    if (data.flags & kCellHasFormula)
        formula = WriteFormula(out, row, column, xf, data, &textResult);
    // A formula with a text result goes on, because its text must follow in a STRING record. Other
    // written formulas are finished here, and a second record would repeat the cell.
    if (formula && !textResult) return;
    auto header = [&](uint16_t id) {
        const size_t at = out->Begin(id);
        out->U16(static_cast<uint16_t>(row - 1));
        out->U16(static_cast<uint16_t>(column - 1));
        return at;
    };
    const uint16_t kind = data.Kind();
    if (kind == kCellKindError) {
        const size_t at = header(biff::kRecBoolErr);
        out->U16(0);
        out->U8(XclErrorCode(data.value1));
        out->U8(1);
        out->End(at);
    } else if (kind >= kCellKindFixed && kind <= kCellKindTime) {
        const size_t at = header(biff::kRecNumber);
        out->U16(xf);
        out->F64(SpExportNumber(data));
        out->End(at);
    } else if (XclIsTextKind(kind)) {
        const std::string text = EightBit(SpExportText(sheet, data, nullptr));
        if (text.empty()) return;
        // A STRING record carries no row, column or XF, as it belongs to the FORMULA record just
        // before it. Plain text becomes a LABEL, which needs all three.
        const size_t at = formula ? out->Begin(biff::kRecString) : header(biff::kRecLabel);
        if (!formula) out->U16(xf);
        out->U16(static_cast<uint16_t>(text.size()));
        out->bytes += text;
        out->End(at);
    } else if (!formula && xf != 0) {
        const size_t at = header(biff::kRecBlank);
        out->U16(xf);
        out->End(at);
    }
}

void CXCLExport::WriteCells(TBiffOut* out, const T3DRange& range) {
    TSpAllIterator walk(sheet, range);
    TCellStyle style;
    TExtendedDataParams data;
    int32_t index = 0;
    int row = 0, first = 0, end = 0;
    while (walk.PlusPlus(&style, nullptr, nullptr, &data, &index, &row, &first, &end)) {
        // The index is nonzero when the iterator stands on a cell with data, and 0 for a run of
        // empty cells sharing one style.
        const uint16_t xf = XFIndex(BuildXF(&style, index != 0, &data));
        if (index != 0) {
            WriteCell(out, row, first, xf, data);
            continue;
        }
        if (xf == 0) continue;
        // The end column is exclusive: a run with first 3 and end 6 writes blanks for columns 3, 4
        // and 5, stored as 2, 3 and 4.
        for (int column = first; column < end; ++column) {
            const size_t at = out->Begin(biff::kRecBlank);
            out->U16(static_cast<uint16_t>(row - 1));
            out->U16(static_cast<uint16_t>(column - 1));
            out->U16(xf);
            out->End(at);
        }
    }
    // The same data object is reused for every step of the walk, so it is released once, after the
    // last one.
    SpExportFreeData(&data);
}
