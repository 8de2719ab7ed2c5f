/*
 * Exports a sheet range as a BIFF8 workbook inside an OLE storage. HandleTranslate takes the
 * source and target from the message, has WriteWorkbook build the whole stream in memory, and then
 * writes it in one piece. The workbook globals come first and fill the font list, the formats, the
 * XFs and the shared string numbers, which the cell pass afterwards looks up; this order therefore
 * has to stay. The range is walked several times, and the lookups agree because each walk meets
 * the same cells. The members that hold this state last for one workbook and are cleared at its
 * end.
 */
#include "extensions/xlsio/xcl97_export.h"

#include "calc/module/calc_module_document.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/xlsio/biff_records.h"
#include "extensions/xlsio/module_entry.h"
#include "extensions/xlsio/xcl_translator.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_import.h"
#include "text/style_records/style_bits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TClass CXCL97Export::sClass(kCXCL97ExportClassTag, kCObjectClassTag, 0,
                            &CXCL97Export::RegisterClass);

namespace {

constexpr uint32_t kFileTypeXls8 = 0x584C5338; // 'XLS8'
constexpr const char16_t* kWorkbookStream = u"Workbook";
constexpr const char16_t* kSheetName = u"Sheet1";

constexpr uint16_t kBiff8Version = 0x0600, kSubstreamGlobals = 0x0005;
constexpr uint16_t kBuild = 3515, kBuildYear = 1996;
constexpr uint32_t kFileHistory = 0x00000009, kLowestVersion = 0x00000106;

// The palette: 56 colours, black and white first.
constexpr int kPalette8Colours = 56;
// The default font: the Normal style's font and size (16.16 points).
constexpr uint16_t kWeightNormal = 400, kWeightBold = 700;
// A FONT record's option bits and underline byte.
constexpr uint16_t kFontOptionItalic = 0x02, kFontOptionStrikeThrough = 0x08;
constexpr uint16_t kFontOptionOutline = 0x10, kFontOptionShadow = 0x20;
constexpr uint8_t kFontUnderlineSingle = 0x01, kFontUnderlineDouble = 0x02;
constexpr uint8_t kFontUnderlineAccounting = 0x21;
// The date format of the general format's dates.
constexpr uint16_t kDateFormatIndex = 14;
constexpr const char16_t* kDatePicture = u"DD/MM/YYYY";
// The longest picture of the sheet's own formats.
constexpr size_t kFormatPictureLimit = 255;
// XF used-attribute bits and alignment fields.
constexpr uint8_t kXF8UsedFormat = 0x04, kXF8UsedFont = 0x08, kXF8UsedAlignment = 0x10;
constexpr uint8_t kXF8WrapBit = 0x08;
// The default XF's vertical alignment: bottom.
constexpr uint8_t kBottomAligned = 0x20;
constexpr uint16_t kNoColours = 0x2040;
// Shared strings: texts of this length or more go to the table; the data bytes of a record.
constexpr size_t kSharedTextLength = 256;
// Counts the data of one record without its four header bytes; longer data has to go on in
// CONTINUE records.
constexpr int32_t kRecordData = 8224;
constexpr size_t kMostSharedText = 32767;
// A shared string's option bits, and the bytes of one formatting run.
constexpr uint8_t kStringWide = 0x01, kStringRich = 0x08;
constexpr int32_t kSSTRunBytes = 4;
// One EXTSST entry stands for eight strings. At 8 bytes an entry, the fixed 1032 bytes hold 129
// entries and so reach the first 1032 strings.
constexpr int kExtSSTBucket = 8;
constexpr size_t kExtSSTBytes = 1032;
constexpr int kRowsPerBlock = 32;
constexpr size_t kLabelLimit = 255, kStringLimit = 32000;
constexpr uint32_t kPropRCNotation = 0x145A0CA;

uintptr_t Xcl97ExportHandler(CObject* self, TMessage* message) {
    // Going through uint32_t keeps a negative result from being sign-extended where uintptr_t is
    // wider than 32 bits.
    return static_cast<uint32_t>(static_cast<CXCL97Export*>(self)->HandleTranslate(message));
}

CObject* MakeXcl97Export(uintptr_t) {
    return new CXCL97Export;
}

// Tells whether a span needs two bytes per character. A span past the end is cut at the text's
// end, and an empty one answers false.
bool Wide(const std::u16string& text, size_t from, size_t n) {
    for (size_t i = from; i < from + n && i < text.size(); ++i)
        if (text[i] > 0xFF) return true;
    return false;
}

} // namespace

// ---- CXCL97Export ----

void CXCL97Export::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeXcl97Export, &Xcl97ExportHandler);
}

// Leaves the count of unwritten formulas alone, because HandleTranslate reads it after
// WriteWorkbook's closing Reset has run. A record length of -1 means that no SST record has been
// begun, which differs from an empty CONTINUE at 0.
void CXCL97Export::Reset() {
    sheet = nullptr;
    fonts.clear();
    xfs.Clear();
    formats.Clear();
    functions.clear();
    functionsLoaded = false;
    boundSheetPosition = 0;
    sstRecordLength = -1;
    sstHeader = sstCounts = 0;
    sstOffset = 0;
    extSST.clear();
    sharedStrings.clear();
    stringCount = 0;
}

int32_t CXCL97Export::HandleTranslate(TMessage* message) {
    TSpExportSource source;
    source.Take(message, kStatusXclExportBadPart);
    TFileSpec spec = TSpExportSource::TargetFile(
        message, TFileType(kFileTypeXls8, kXlsExportExtension), kStatusNoTargetFile);
    unwrittenFormulas = 0;
    // The workbook is built before the storage is created, so an exception while building is
    // raised before CreateOleStorage is reached.
    const std::string workbook = WriteWorkbook(source.sheet, source.range);
    CObject* held = gApplication ? gApplication->AcquireOleManager() : nullptr;
    TempRef<CObject> heldManager;
    heldManager.Attach(held);
    auto* manager = dynamic_cast<COleMgr*>(held);
    // The application's OLE manager is used when there is one of the right type, otherwise one
    // made here. Both holders live until the method returns, so `manager` stays valid in either
    // case.
    TempRef<COleMgr> own(manager ? nullptr : new COleMgr);
    if (!manager) manager = own.Get();
    TempRef<COleStorage> storage(manager->CreateOleStorage(spec));
    TempRef<CStr> name(new CStr(kWorkbookStream));
    TempRef<COleStream> stream(storage->OpenOleStream(*name.Get(), true));
    if (!stream) ThrowError(kStatusNoTargetFile);
    stream->SetSex(false);
    stream->Write(static_cast<int32_t>(workbook.size()), workbook.data());
    stream->Close();
    XclShowUnwrittenFormulas(unwrittenFormulas);
    return 0;
}

std::string CXCL97Export::WriteWorkbook(CSpContents* contents, const T3DRange& range) {
    // Clears the per-workbook state on a normal return and on an exception alike, so no pointer to
    // the sheet is kept.
    struct TEnd {
        CXCL97Export* self;
        ~TEnd() { self->Reset(); }
    } end{this};
    Reset();
    unwrittenFormulas = 0;
    sheet = contents;
    TBiffOut out;
    WriteGlobals(&out);
    WriteFonts(&out, range);
    WriteFormats(&out, range);
    WriteXFs(&out, range);
    out.Words(biff::kRecStyle, {0x8000, 0xFF00});
    out.Words(biff::kRecUseSelfs, {1});
    // BOUNDSHEET: the position of the sheet's BOF follows once it is known.
    const size_t bound = out.Begin(biff::kRecBoundSheet);
    // Taken between Begin and the first field, so it is the place of the 32-bit offset and not
    // that of the record.
    boundSheetPosition = out.Pos();
    out.U32(0);
    out.U16(0);
    WriteString(&out, kSheetName, 32, true);
    out.End(bound);
    // Has to run before WriteSheet, whose LABELSST records need the string numbers given out here.
    WriteSharedStrings(&out, range);
    out.Words(biff::kRecEOF, {});
    // The globals' EOF has just been written, so the current position is where the sheet's BOF
    // will start. It serves as a stream offset because this buffer is the stream from its first
    // byte.
    out.PutU32At(boundSheetPosition, static_cast<uint32_t>(out.Pos()));
    WriteSheet(&out, range);
    return std::move(out.bytes);
}

void CXCL97Export::WriteGlobals(TBiffOut* out) {
    const size_t bof = out->Begin(biff::kRecBOF);
    out->U16(kBiff8Version);
    out->U16(kSubstreamGlobals);
    out->U16(kBuild);
    out->U16(kBuildYear);
    out->U32(kFileHistory);
    out->U32(kLowestVersion);
    out->End(bof);
    out->Words(biff::kRecCodePage, {1200});
    out->Words(biff::kRecDSF, {0});
    out->Words(biff::kRecTabId, {1});
    out->Words(biff::kRecWindowProtect, {0});
    out->Words(biff::kRecProtect, {0});
    out->Words(biff::kRecPassword, {0});
    out->Words(biff::kRecProt4Rev, {0});
    out->Words(biff::kRecProt4RevPass, {0});
    out->Words(biff::kRecWindow1, {20, 0, 12000, 8000, 0x0038, 0, 0, 1, 600});
    out->Words(biff::kRecBackup, {0});
    out->Words(biff::kRecHideObj, {0});
    // Date mode 1 selects the 1904 date system, so readers count the day numbers of date cells
    // from 1904.
    out->Words(biff::kRecDateMode, {1});
    out->Words(biff::kRecPrecision, {1});
    out->Words(biff::kRecRefreshAll, {0});
    out->Words(biff::kRecBookBool, {0});
    // The palette: black, then white in every further place (no fill colours are collected).
    const size_t palette = out->Begin(biff::kRecPalette);
    out->U16(kPalette8Colours);
    out->U32(0x00000000);
    for (int i = 1; i < kPalette8Colours; ++i)
        out->U32(0x00FFFFFF);
    out->End(palette);
}

void CXCL97Export::WriteFont(TBiffOut* out, const TXlsFontLook& look) {
    const uint32_t bits = look.styleBits;
    uint16_t options = 0;
    if (bits & kStyleItalic) options |= kFontOptionItalic;
    if (bits & kStyleStrikeThrough) options |= kFontOptionStrikeThrough;
    if (bits & kStyleOutline) options |= kFontOptionOutline;
    if (bits & kStyleShadow) options |= kFontOptionShadow;
    // A plain underline takes precedence over a word underline, which Excel lacks and which
    // becomes the accounting style.
    uint8_t underline = 0;
    if (bits & kStyleUnderline)
        underline = look.doubleUnderline ? kFontUnderlineDouble : kFontUnderlineSingle;
    else if (bits & kStyleWordUnderline)
        underline = kFontUnderlineAccounting;
    const size_t font = out->Begin(biff::kRecFont);
    // Converts 16.16 points to twentieths of a point with rounding: 12 points are 0xC0000, and the
    // result is 240. The 64-bit product keeps large sizes from overflowing.
    out->U16(static_cast<uint16_t>((static_cast<int64_t>(look.size) * 20 + 0x8000) >> 16));
    out->U16(options);
    out->U16(kXlsWindowTextColour);
    out->U16((bits & kStyleBold) ? kWeightBold : kWeightNormal);
    out->U16(0);
    out->U8(underline);
    out->U8(0);
    out->U8(0);
    out->U8(0);
    WriteString(out, look.name, 255, true);
    out->End(font);
}

// Writes a FONT record the first time a style is met. List entry and record are added together, so
// a style's place in the list gives its font number; nothing else may write a FONT record in
// between.
void CXCL97Export::MapFont(TBiffOut* out, int16_t charStyle) {
    if (charStyle <= 0 || std::find(fonts.begin(), fonts.end(), charStyle) != fonts.end()) return;
    fonts.push_back(charStyle);
    WriteFont(out, XclFontLook(sheet, charStyle));
}

// Styles without a record, and those at or below 0, answer font 0. The third registered style
// answers kXlsFirstStyleFont + 2.
uint16_t CXCL97Export::FontIndexOf(int16_t charStyle) const {
    const auto found = std::find(fonts.begin(), fonts.end(), charStyle);
    return found == fonts.end() || charStyle <= 0
               ? 0
               : static_cast<uint16_t>(kXlsFirstStyleFont + (found - fonts.begin()));
}

// The default fonts come first because the style fonts are numbered after them.
void CXCL97Export::WriteFonts(TBiffOut* out, const T3DRange& range) {
    for (int i = 0; i < kXlsDefaultFonts; ++i)
        WriteFont(out, TXlsFontLook());
    TSpAllIterator walk(sheet, range);
    TCellStyle style;
    TExtendedDataParams data;
    int32_t index = 0;
    int row = 0, first = 0, end = 0;
    while (walk.PlusPlus(&style, nullptr, nullptr, &data, &index, &row, &first, &end)) {
        MapFont(out, style.charStyle);
        // The styles of a rich text's runs get records of their own too.
        if (index != 0)
            for (const IRichTextServer::TRun& run : SpExportTextRuns(sheet, data))
                MapFont(out, run.style);
    }
    // The walk reuses one `data` for all cells, so it is freed once, after the loop.
    SpExportFreeData(&data);
}

void CXCL97Export::WriteFormats(TBiffOut* out, const T3DRange& range) {
    const auto write = [&](uint16_t index, const std::u16string& picture) {
        const size_t format = out->Begin(biff::kRecFormat);
        out->U16(index);
        WriteString(out, picture, kFormatPictureLimit, false);
        out->End(format);
    };
    write(kDateFormatIndex, kDatePicture);
    // Building also fills the table that FormatIndex searches, so this has to happen before any XF
    // is built.
    for (const TXclFormatTable::TRecord& record : formats.Build(sheet, range))
        write(static_cast<uint16_t>(record.index), record.picture);
}

uint16_t CXCL97Export::FormatIndex(int16_t format, bool date) const {
    const uint32_t index = formats.IndexOf(format, date);
    return index ? static_cast<uint16_t>(index) : date ? kDateFormatIndex : 0;
}

// Builds the record bytes for a cell, or for a style XF when `style` is null. WriteXFs and
// WriteCells both use it, and a cell's XF is found again by comparing these bytes, so equal input
// must give equal bytes in both passes. That holds because the fonts and formats are complete
// before the first call.
CXCL97Export::TXF CXCL97Export::BuildXF(const TCellStyle* style, bool hasData,
                                        const TExtendedDataParams* data) const {
    TXF xf{};
    auto put16 = [&](size_t at, uint16_t v) {
        xf[at] = static_cast<uint8_t>(v & 0xFF);
        xf[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(4, style ? 0 : kXlsStyleXF);
    put16(18, kNoColours);
    const uint16_t kind = hasData && data ? data->Kind() : kCellKindNone;
    if (kind == kCellKindSmallText2) {
        xf[6] |= kXF8WrapBit;
        xf[9] |= kXF8UsedAlignment;
    }
    if (!style) {
        xf[6] = static_cast<uint8_t>(xf[6] | kBottomAligned);
        return xf;
    }
    // The font.
    uint16_t font = 0;
    // A style with no FONT record keeps font 0 and does not set the used-font bit.
    if (style->charStyle != 0) {
        const auto found = std::find(fonts.begin(), fonts.end(), style->charStyle);
        if (found != fonts.end())
            font = static_cast<uint16_t>(kXlsFirstStyleFont + (found - fonts.begin()));
    }
    put16(0, font);
    if (font) xf[9] |= kXF8UsedFont;
    // The format: the part of the cell's format that shows its kind of value; the general
    // format's dates take the date format.
    const uint16_t format = FormatIndex(style->numberFormat, kind == kCellKindDate);
    put16(2, format);
    if (format) xf[9] |= kXF8UsedFormat;
    // The alignment.
    const TXclAlignment a = XclAlignmentOf(style->flags);
    if (a.used) xf[9] |= kXF8UsedAlignment;
    // Bits 0 to 2 hold the horizontal alignment, bit 3 the wrapping and bits 4 to 6 the vertical
    // alignment. Wrapping set above must survive: with horizontal 2 and vertical 1 the byte is
    // 0x1A.
    xf[6] = static_cast<uint8_t>((xf[6] & kXF8WrapBit) | (a.horizontal & 0x7) |
                                 (a.vertical & 0x7) << 4);
    xf[7] = a.rotation;
    return xf;
}

uint16_t CXCL97Export::XFIndex(const TXF& xf) const {
    return xfs.IndexOf(xf);
}

void CXCL97Export::WriteXFs(TBiffOut* out, const T3DRange& range) {
    xfs.Write(out, biff::kRecXF, kXlsDefaultXFs, sheet, range,
              [this](const TCellStyle* style, bool hasData, const TExtendedDataParams* data) {
                  return BuildXF(style, hasData, data);
              });
}

// Returns the bytes written, including the length and option bytes. The limit is one of bytes: a
// text with a character above 0xFF is written wide and cut to half as many characters, so 200 such
// characters under a limit of 255 become 127.
size_t CXCL97Export::WriteString(TBiffOut* out, const std::u16string& text, size_t limit,
                                 bool shortLength) {
    size_t n = std::min(text.size(), limit);
    const bool wide = Wide(text, 0, n);
    if (wide) n = std::min(n, limit / 2);
    if (shortLength)
        out->U8(static_cast<uint8_t>(n));
    else
        out->U16(static_cast<uint16_t>(n));
    out->U8(wide ? 1 : 0);
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i] == u'\r' ? u'\n' : text[i];
        if (wide)
            out->U16(c);
        else
            out->U8(static_cast<uint8_t>(c));
    }
    return (shortLength ? 2 : 3) + n * (wide ? 2 : 1);
}

// Fills in the text and answers whether it must go to the shared string table, which is so for a
// text with font changes or of 256 characters or more. Both WriteSharedStrings and WriteCell ask
// here, so they agree on which cells have a table entry.
bool CXCL97Export::CellText(const TExtendedDataParams& data, std::u16string* text,
                            std::vector<std::pair<uint16_t, uint16_t>>* runs) const {
    *text = SpExportText(sheet, data, nullptr);
    // A rich text is its runs' characters, a paragraph end inside it a line feed, and it is
    // rich when its font changes: a run after the first piece (which keeps the font of the
    // cell's XF) wherever it does.
    const std::vector<IRichTextServer::TRun> pieces = SpExportTextRuns(sheet, data);
    std::vector<std::pair<uint16_t, uint16_t>> found;
    if (!pieces.empty()) {
        text->clear();
        bool firstPiece = true;
        uint16_t previous = 0;
        for (const IRichTextServer::TRun& run : pieces) {
            const uint16_t font = FontIndexOf(run.style);
            // A run is stored as the position of its first character and its font. Pieces "ab" in
            // font 5 and "cd" in font 6 give the single run (2, 6). The length test keeps the
            // position within 16 bits.
            if (!firstPiece && font != previous && text->size() <= kMostSharedText)
                found.emplace_back(static_cast<uint16_t>(text->size()), font);
            firstPiece = false;
            previous = font;
            for (char16_t c : run.text)
                text->push_back(c == kSpecialReturn ? u'\n' : c);
        }
        // The part's own end is no character of its text.
        while (!text->empty() && text->back() == u'\n')
            text->pop_back();
        // Trimming may leave a run that starts at or past the new end and so covers no character.
        // It is dropped here, which is why the trimming comes first.
        while (!found.empty() && found.back().first >= text->size())
            found.pop_back();
    }
    // Has to be read before `found` is moved away to the caller.
    const bool rich = !found.empty();
    if (runs) *runs = std::move(found);
    return rich || text->size() >= kSharedTextLength;
}

void CXCL97Export::BeginContinue(TBiffOut* out) {
    sstHeader = out->Begin(biff::kRecContinue);
    sstRecordLength = 0;
    // The offset counts from the start of the record, so it begins after the four header bytes.
    sstOffset = 4;
}

// Appends one string to the table and moves to CONTINUE records when one is full. The current
// record's length, offset and header position live in members, since a string usually starts in
// the record where the last one ended. End is repeated after each piece so that the length covers
// what has been added so far.
void CXCL97Export::WriteSharedString(TBiffOut* out, const std::u16string& whole,
                                     const std::vector<std::pair<uint16_t, uint16_t>>& runs) {
    const bool rich = !runs.empty();
    const int32_t kStringHeader = rich ? 5 : 3;
    if (sstRecordLength < 0) {
        sstHeader = out->Begin(biff::kRecSST);
        sstCounts = out->Pos();
        out->U32(0);
        out->U32(0);
        // The record starts with two 32-bit counts, filled in after the last string. They take 8
        // data bytes, which with the header puts the first string at offset 12.
        sstRecordLength = 8;
        sstOffset = 12;
    } else if (sstRecordLength == 0 || kRecordData - sstRecordLength < kStringHeader) {
        BeginContinue(out);
    }
    const size_t length = std::min(whole.size(), kMostSharedText);
    const size_t room =
        static_cast<size_t>(std::max(kRecordData - kStringHeader - sstRecordLength, 0));
    size_t n = std::min(length, room);
    // Width is judged on the characters that would fit as single bytes. If one of them is wide,
    // the first part is cut to what fits at two bytes each.
    const bool wide = Wide(whole, 0, n);
    if (wide) n = std::min(length, room / 2);
    // Noted after a possible new record and before the string's header, so both values point at
    // the string's first byte.
    extSST.emplace_back(static_cast<uint32_t>(out->Pos()), sstOffset);
    // This is the length of the whole string, including what follows in CONTINUE records.
    out->U16(static_cast<uint16_t>(length));
    out->U8(static_cast<uint8_t>((wide ? kStringWide : 0) | (rich ? kStringRich : 0)));
    if (rich) out->U16(static_cast<uint16_t>(runs.size()));
    for (size_t i = 0; i < n; ++i) {
        if (wide)
            out->U16(whole[i]);
        else
            out->U8(static_cast<uint8_t>(whole[i]));
    }
    const size_t written = kStringHeader + n * (wide ? 2 : 1);
    sstRecordLength += static_cast<int32_t>(written);
    sstOffset = static_cast<uint16_t>(sstOffset + written);
    out->End(sstHeader);
    // The rest continues in CONTINUE records, each starting with its own option byte.
    for (size_t at = n; at < length;) {
        BeginContinue(out);
        // The option byte takes one of the 8224 bytes, leaving room for 8223 narrow or 4111 wide
        // characters. Width is chosen anew for each record.
        size_t take = std::min<size_t>(length - at, kRecordData - 1);
        const bool rest16 = Wide(whole, at, take);
        if (rest16) take = std::min<size_t>(length - at, (kRecordData - 1) / 2);
        out->U8(rest16 ? 1 : 0);
        for (size_t i = at; i < at + take; ++i) {
            if (rest16)
                out->U16(whole[i]);
            else
                out->U8(static_cast<uint8_t>(whole[i]));
        }
        const size_t bytes = 1 + take * (rest16 ? 2 : 1);
        sstRecordLength += static_cast<int32_t>(bytes);
        sstOffset = static_cast<uint16_t>(sstOffset + bytes);
        out->End(sstHeader);
        at += take;
    }
    // The runs after the characters, with no option byte when they continue in a new record.
    for (const auto& [first, font] : runs) {
        // A run's four bytes stay together, so a record with less room left is closed first.
        if (sstRecordLength > kRecordData - kSSTRunBytes) BeginContinue(out);
        out->U16(first);
        out->U16(font);
        sstRecordLength += kSSTRunBytes;
        sstOffset = static_cast<uint16_t>(sstOffset + kSSTRunBytes);
        out->End(sstHeader);
    }
}

// Gives strings their numbers in walk order from 0, keyed by the cell's data index. The order of
// the numbers must match that of the strings written, as LABELSST refers to them by number.
void CXCL97Export::WriteSharedStrings(TBiffOut* out, const T3DRange& range) {
    TSpAllIterator walk(sheet, range);
    TExtendedDataParams data;
    int32_t index = 0;
    int row = 0, first = 0, end = 0;
    std::u16string text;
    while (walk.PlusPlus(nullptr, nullptr, nullptr, &data, &index, &row, &first, &end)) {
        std::vector<std::pair<uint16_t, uint16_t>> runs;
        if (index == 0 || !XclIsTextKind(data.Kind()) || !CellText(data, &text, &runs)) continue;
        if (text.size() > kMostSharedText) text.resize(kMostSharedText);
        sharedStrings[index] = stringCount++;
        WriteSharedString(out, text, runs);
    }
    SpExportFreeData(&data);
    // No text needed the table, so neither SST nor EXTSST is written.
    if (sstRecordLength < 0) return;
    // Every string counts once: texts are not merged.
    out->PutU32At(sstCounts, stringCount);
    out->PutU32At(sstCounts + 4, stringCount);
    const size_t ext = out->Begin(biff::kRecExtSST);
    out->U16(kExtSSTBucket);
    size_t written = 0;
    // Lists the position of strings 0, 8, 16 and so on. Twenty strings take three entries, 24
    // bytes, and 1008 zero bytes fill up the fixed size.
    for (size_t i = 0; i < extSST.size() && written + 8 <= kExtSSTBytes; i += kExtSSTBucket) {
        out->U32(extSST[i].first);
        out->U16(extSST[i].second);
        out->U16(0);
        written += 8;
    }
    out->Zeros(kExtSSTBytes - written);
    out->End(ext);
}

bool CXCL97Export::WriteFormula(TBiffOut* block, int row, int column, uint16_t xf,
                                const TExtendedDataParams& data, bool* textResult) {
    // The function table is loaded at the first formula. A flag records this, since an empty table
    // is a possible outcome and would otherwise be loaded again for each formula.
    if (!functionsLoaded) {
        functions = LoadXclFunctionTable();
        functionsLoaded = true;
    }
    if (XclWriteFormula(block, sheet, functions, TBiffTokens::kBiff8, row, column, xf, data,
                        textResult))
        return true;
    ++unwrittenFormulas;
    return false;
}

// Writes a cell's records to the block. A formula with a text result also needs a STRING record
// right after it, so that case goes on into the switch; other written formulas are done. If the
// formula could not be written, the switch writes the cell's value instead.
void CXCL97Export::WriteCell(TBiffOut* block, int row, int column, uint16_t xf,
                             const TExtendedDataParams& data, int32_t index) {
    bool formula = false, textResult = false;
    if (data.flags & kCellHasFormula)
        formula = WriteFormula(block, row, column, xf, data, &textResult);
    if (formula && !textResult) return;
    auto header = [&](uint16_t id) {
        const size_t at = block->Begin(id);
        block->U16(static_cast<uint16_t>(row - 1));
        block->U16(static_cast<uint16_t>(column - 1));
        return at;
    };
    const uint16_t kind = data.Kind();
    switch (kind) {
    case kCellKindError: {
        const size_t at = header(biff::kRecBoolErr);
        block->U16(0);
        block->U8(XclErrorCode(data.value1));
        // The 1 marks the byte before it as an error code and not a Boolean.
        block->U8(1);
        block->End(at);
        break;
    }
    case kCellKindFixed:
    case kCellKindDouble:
    case kCellKindDate:
    case kCellKindTime: {
        const size_t at = header(biff::kRecNumber);
        block->U16(xf);
        block->F64(SpExportNumber(data));
        block->End(at);
        break;
    }
    case kCellKindText:
    case kCellKindSmallText:
    case kCellKindSmallText2: {
        std::u16string text;
        const bool shared = CellText(data, &text);
        if (text.empty()) break;
        if (formula) {
            const size_t at = block->Begin(biff::kRecString);
            WriteString(block, text, kStringLimit, false);
            block->End(at);
        } else if (shared) {
            const size_t at = header(biff::kRecLabelSST);
            block->U16(xf);
            // CellText gave the same answer when the table was written, so the data index has its
            // number in the map.
            const auto found = sharedStrings.find(index);
            block->U32(found == sharedStrings.end() ? 0 : found->second);
            block->End(at);
        } else {
            const size_t at = header(biff::kRecLabel);
            block->U16(xf);
            WriteString(block, text, kLabelLimit, false);
            block->End(at);
        }
        break;
    }
    default:
        // An empty cell gets a record when it has an XF to carry. A written formula already stands
        // for its cell and takes no BLANK.
        if (!formula && xf != 0) {
            const size_t at = header(biff::kRecBlank);
            block->U16(xf);
            block->End(at);
        }
        break;
    }
}

// Writes the cells in blocks of up to 32 rows: the ROW records, then the cell records, then a
// DBCELL with the distances between them. The cells wait in `block` because their ROW records must
// come first. Seventy rows give blocks of 32, 32 and 6. The DBCELL positions go to cellBlocks,
// counted from the start of `sheetOut`.
int32_t CXCL97Export::WriteCells(TBiffOut* sheetOut, const T3DRange& range) {
    TBiffOut block;
    std::vector<std::pair<int, size_t>> rows; // row, its first cell record in the block
    std::vector<size_t> dbcells;
    int32_t blocks = 0;
    auto closeBlock = [&]() {
        if (rows.empty()) return;
        const size_t firstRow = sheetOut->Pos();
        for (const auto& r : rows) {
            const size_t at = sheetOut->Begin(biff::kRecRow);
            sheetOut->U16(static_cast<uint16_t>(r.first - 1));
            sheetOut->U16(static_cast<uint16_t>(range.colStart - 1));
            // The range's end column lies one past the last, and the record wants exactly that
            // value counted from 0.
            sheetOut->U16(static_cast<uint16_t>(range.colEnd - 1));
            const int64_t height = SpExportLineSize(sheet, static_cast<int16_t>(r.first), true);
            sheetOut->U16(static_cast<uint16_t>((height * 20 + 0x8000) >> 16));
            sheetOut->U16(0);
            sheetOut->U16(0);
            sheetOut->U16(0x0040);
            sheetOut->U16(0);
            sheetOut->End(at);
        }
        // Positions in `rows` count from the start of the block, so this base turns them into
        // positions in `sheetOut`.
        const size_t copied = sheetOut->Pos();
        sheetOut->bytes += block.bytes;
        const size_t dbcell = sheetOut->Begin(biff::kRecDBCell);
        sheetOut->U32(static_cast<uint32_t>(dbcell - firstRow));
        for (size_t i = 0; i < rows.size(); ++i) {
            const size_t own = copied + rows[i].second;
            // The first distance starts behind the first ROW record, which takes 20 bytes; each
            // later one starts at the previous row's first cell. If the first of two rows holds a
            // single NUMBER record of 18 bytes, the distances are 20 and 18.
            const size_t from = i == 0 ? firstRow + 20 : copied + rows[i - 1].second;
            sheetOut->U16(static_cast<uint16_t>(own - from));
        }
        sheetOut->End(dbcell);
        dbcells.push_back(dbcell);
        block.bytes.clear();
        rows.clear();
        ++blocks;
    };
    TSpAllIterator walk(sheet, range);
    TCellStyle style;
    TExtendedDataParams data;
    int32_t index = 0;
    int row = 0, first = 0, end = 0;
    while (walk.PlusPlus(&style, nullptr, nullptr, &data, &index, &row, &first, &end)) {
        if (rows.empty() || rows.back().first != row) {
            // A full block is closed before the new row is noted, so that the row's start is
            // counted in the emptied block.
            if (static_cast<int>(rows.size()) == kRowsPerBlock) closeBlock();
            rows.emplace_back(row, block.Pos());
        }
        const uint16_t xf = XFIndex(BuildXF(&style, index != 0, &data));
        if (index != 0) {
            WriteCell(&block, row, first, xf, data, index);
        } else if (xf != 0) {
            // A stretch without data covers the columns from `first` up to but not including
            // `end`, each with a BLANK of its own. With XF 0 there are none, though the row still
            // gets its ROW record.
            for (int column = first; column < end; ++column) {
                const size_t at = block.Begin(biff::kRecBlank);
                block.U16(static_cast<uint16_t>(row - 1));
                block.U16(static_cast<uint16_t>(column - 1));
                block.U16(xf);
                block.End(at);
            }
        }
    }
    SpExportFreeData(&data);
    // The last block is usually not full and is closed here; closeBlock does nothing if no row was
    // met.
    closeBlock();
    cellBlocks = std::move(dbcells);
    return blocks;
}

void CXCL97Export::WriteMergedCells(TBiffOut* out, const T3DRange& range) {
    const std::vector<T3DRange> areas = SpExportMergedAreas(sheet, range);
    if (areas.empty()) return;
    const size_t merged = out->Begin(biff::kRecMergeCells);
    out->U16(static_cast<uint16_t>(areas.size()));
    for (const T3DRange& a : areas) {
        out->U16(static_cast<uint16_t>(a.rowStart - 1));
        // The area's end lies one past its last row and counts from 1, so 2 comes off: rows 2 to 4
        // arrive as 2 and 5 and are written as 1 and 3.
        out->U16(static_cast<uint16_t>(a.rowEnd - 2));
        out->U16(static_cast<uint16_t>(a.colStart - 1));
        out->U16(static_cast<uint16_t>(a.colEnd - 2));
    }
    out->End(merged);
}

void CXCL97Export::WriteSheet(TBiffOut* out, const T3DRange& range) {
    const size_t bof = out->Begin(biff::kRecBOF);
    out->U16(kBiff8Version);
    out->U16(kXlsSubstreamWorksheet);
    out->U16(kBuild);
    out->U16(kBuildYear);
    out->U32(kFileHistory);
    out->U32(kLowestVersion);
    out->End(bof);
    // What follows INDEX is written apart: INDEX holds the positions of its DBCELL records.
    TBiffOut rest;
    const TValue automatic = SpExportDocuProperty(sheet, kDocuPropAutoCalculation);
    rest.Words(biff::kRecCalcMode,
               {static_cast<uint16_t>(automatic.IsEmpty() || automatic.GetInt32())});
    const TValue iterate = SpExportDocuProperty(sheet, kDocuPropIterationsOn);
    const bool iterating = !iterate.IsEmpty() && iterate.GetInt32() != 0;
    if (iterating)
        rest.Words(biff::kRecCalcCount,
                   {static_cast<uint16_t>(
                       SpExportDocuProperty(sheet, kDocuPropMaxIterations).GetInt32())});
    rest.Words(biff::kRecRefMode, {static_cast<uint16_t>(CCalcModule::sRCNotation ? 0 : 1)});
    if (iterating) {
        rest.Words(biff::kRecIteration, {1});
        // Written out by hand as number, length and one double. The property is 16.16 fixed point,
        // so 32768 becomes 0.5.
        rest.U16(biff::kRecDelta);
        rest.U16(8);
        rest.F64(SpExportDocuProperty(sheet, kDocuPropMaxRelativeChange).GetInt32() / 65536.0);
    }
    rest.Words(biff::kRecDefaultRowHeight, {0, 320});
    rest.Words(biff::kRecWSBool, {0x04C1});
    const size_t setup = rest.Begin(biff::kRecSetup);
    for (uint16_t w : {0, 0, 1, 1, 1, 0x0046, 0, 0})
        rest.U16(w);
    rest.F64(0.5);
    rest.F64(0.5);
    rest.U16(1);
    rest.End(setup);
    rest.Words(biff::kRecDefColWidth, {10});
    XclWriteColumnWidths(&rest, sheet, range);
    const int32_t blocks = WriteCells(&rest, range);
    const size_t indexLength = 16 + 4 * static_cast<size_t>(blocks);
    // An INDEX with more positions than one record may hold is left out; the cells are written all
    // the same.
    if (indexLength <= kXlsMostIndexLength) {
        const size_t index = out->Begin(biff::kRecIndex);
        out->U32(0);
        out->U32(0);
        out->U32(static_cast<uint32_t>(std::max(range.rowEnd - 1, 0)));
        out->U32(0);
        // This is where `rest` will begin in `out`: behind the INDEX header, its 16 fixed bytes
        // and 4 bytes per block, so 32 bytes on with three blocks. Nothing may be written between
        // the INDEX and `rest`, or the DBCELL positions would be off.
        const size_t copiedAt = index + 20 + 4 * static_cast<size_t>(blocks);
        for (size_t dbcell : cellBlocks)
            out->U32(static_cast<uint32_t>(copiedAt + dbcell));
        out->End(index);
    }
    out->bytes += rest.bytes;
    out->Words(biff::kRecWindow2, {0x06B6, 0, 0, 64, 0, 0, 0, 0, 0});
    WriteMergedCells(out, range);
    out->Words(biff::kRecEOF, {});
    // Reset does not touch this list, so it is emptied here once the INDEX has used it.
    cellBlocks.clear();
}
