/*
 * Turns a sheet's cells, styles and formats into the bytes and field values of BIFF records.
 * Records are appended through TBiffOut, and a length not yet known is patched in once the body is
 * written. XclWriteFormula puts XclFormulaResult's eight bytes inside its own record and passes
 * the text flag on to its caller. TXclFormatTable::Build takes the formats found by XclFormatsOf
 * and fills the list IndexOf searches, so it has to run before cell formats are looked up. Font
 * and format lookups go from the sheet's object to its document, and a missing link yields
 * defaults or an empty list.
 */
#include "extensions/xlsio/xcl_export_common.h"

#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/xlsio/biff_records.h"
#include "extensions/xlsio/formula_token_buffer.h"
#include "extensions/xlsio/module_entry.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "runtime/alerts/note_alert.h"

#include "calc/format/complete_picture.h"
#include "calc/format/format_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/memory.h"
#include "storage/documents/mivo_document.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_styles.h"

#include <cstring>

namespace {

// The note: item 4 of the module's list 1801, ^0 the count.
constexpr int16_t kXclExportNoteList = 1801;
constexpr int32_t kXclExportNoteItem = 4;

// The digit width of the Normal style's font that column widths are measured in: the same the
// import reads widths with (16.16 points).
constexpr int64_t kDigitWidth = 7 << 16;
constexpr uint8_t kJustify = 5;
constexpr uint8_t kVerticalTop = 0, kVerticalCentre = 1, kVerticalBottom = 2;
constexpr uint8_t kVerticalJustify = 3;

} // namespace

void TBiffOut::U16(uint16_t v) {
    U8(static_cast<uint8_t>(v & 0xFF));
    U8(static_cast<uint8_t>(v >> 8));
}

void TBiffOut::U32(uint32_t v) {
    U16(static_cast<uint16_t>(v & 0xFFFF));
    U16(static_cast<uint16_t>(v >> 16));
}

// Copies the double in the machine's own byte order, so the little-endian result relies on a
// little-endian host; U16 and U32 split by shifts and do not.
void TBiffOut::F64(double v) {
    char b[8];
    std::memcpy(b, &v, sizeof b);
    bytes.append(b, sizeof b);
}

// Overwrites and never extends: both bytes must already have been written.
void TBiffOut::PutU16At(size_t at, uint16_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

void TBiffOut::PutU32At(size_t at, uint32_t v) {
    PutU16At(at, static_cast<uint16_t>(v & 0xFFFF));
    PutU16At(at + 2, static_cast<uint16_t>(v >> 16));
}

// Returns where the header starts, not the body; End relies on that to find the length field two
// bytes in.
size_t TBiffOut::Begin(uint16_t id) {
    const size_t header = Pos();
    U16(id);
    U16(0);
    return header;
}

void TBiffOut::End(size_t header) {
    // The four header bytes are not counted: with a header at 100 and 11 body bytes, Pos() is 115
    // and 11 goes to offset 102. The field has 16 bits, so a body must stay under 65536 bytes.
    PutU16At(header + 2, static_cast<uint16_t>(Pos() - header - 4));
}

void TBiffOut::Words(uint16_t id, std::initializer_list<uint16_t> words) {
    U16(id);
    U16(static_cast<uint16_t>(words.size() * 2));
    for (uint16_t w : words)
        U16(w);
}

TXclAlignment XclAlignmentOf(uint32_t word) {
    // Indexed by the three-bit code, so all eight values need an entry: 0, 4 and 7 give general, 5
    // and 6 both give justify.
    static constexpr uint8_t kHorizontal[] = {0, 1, 2, 3, 0, kJustify, kJustify, 0};
    TXclAlignment a;
    const uint8_t horizontal = kHorizontal[word & 0x7];
    const uint32_t rotationCode = (word >> 16) & 0x3;
    const uint32_t verticalCode = (word >> 18) & 0x7;
    // Code 2 counts as no rotation, so rotationCode and rotation always agree.
    a.rotationCode =
        static_cast<uint8_t>(rotationCode == 1 || rotationCode == 3 ? rotationCode : 0);
    a.rotation = rotationCode == 1 ? 90 : rotationCode == 3 ? 180 : 0;
    // Code 0 has no fixed meaning: it becomes centre for rotated text and bottom otherwise. This
    // is still the alignment before the roles change.
    const uint8_t vertical = verticalCode == 1   ? kVerticalTop
                             : verticalCode == 2 ? kVerticalCentre
                             : verticalCode >= 3 ? kVerticalBottom
                             : a.rotation        ? kVerticalCentre
                                                 : kVerticalBottom;
    if (!a.rotation) {
        a.horizontal = horizontal;
        a.vertical = vertical;
        a.used = horizontal != 0;
        return a;
    }
    // The text runs upwards or downwards: the two alignments change roles.
    auto fromHorizontal = [&](uint8_t right, uint8_t leftOrGeneral) -> uint8_t {
        // Justify and centre carry over whichever way the text runs; only left and right depend on
        // the direction, so the caller passes their two results.
        if (horizontal == kJustify) return kVerticalJustify;
        if (horizontal == 2) return kVerticalCentre;
        return horizontal == 3 ? right : leftOrGeneral;
    };
    // Left-aligned, top-placed text shows the exchange: running upwards it becomes bottom and
    // left, running downwards top and right.
    if (a.rotation == 90) {
        a.vertical = fromHorizontal(kVerticalTop, kVerticalBottom);
        a.horizontal = vertical == kVerticalTop ? 1 : vertical == kVerticalCentre ? 2 : 3;
    } else {
        a.vertical = fromHorizontal(kVerticalBottom, kVerticalTop);
        a.horizontal = vertical == kVerticalTop ? 3 : vertical == kVerticalCentre ? 2 : 1;
    }
    a.used = true;
    return a;
}

bool XclIsTextKind(uint16_t kind) {
    return kind == kCellKindText || kind == kCellKindSmallText || kind == kCellKindSmallText2;
}

uint16_t XclColumnWidth(int64_t width) {
    // The quotient is the width in 1/256 digits with 16 fraction bits, rounded here and again by
    // the shift below. 70 points is 10 digits, which gives 2560. The 64-bit product is needed
    // because the scaling by 2^24 would overflow 32 bits, and the final cast has room for just
    // under 256 digits.
    const int64_t q = (width * (int64_t{1} << 24) + kDigitWidth / 2) / kDigitWidth;
    return static_cast<uint16_t>((q + 0x8000) >> 16);
}

uint8_t XclErrorCode(uint32_t status) {
    switch (status) {
    case 0x800B8828:
        return 0x07;
    case 0x800B8848:
        return 0x17;
    case 0x800B8868:
    case 0x800B8898:
        return 0x24;
    case 0x800B8878:
        return 0x2A;
    // Any status not listed still gets an error byte, so an error cell never ends up without one.
    default:
        return 0x0F;
    }
}

void XclFormulaResult(TBiffOut* out, const TExtendedDataParams& data, bool* textResult) {
    *textResult = false;
    switch (data.Kind()) {
    case kCellKindError:
        // The first byte is the result type and the third the error code. The closing 0xFFFF tells
        // a reader that these eight bytes are not a double; each branch must write exactly eight,
        // or the fields after the result shift.
        for (uint8_t b : {uint8_t{2}, uint8_t{0}, XclErrorCode(data.value1), uint8_t{0}, uint8_t{0},
                          uint8_t{0}, uint8_t{0xFF}, uint8_t{0xFF}})
            out->U8(b);
        break;
    case kCellKindFixed:
    case kCellKindDouble:
    case kCellKindDate:
    case kCellKindTime:
        out->F64(SpExportNumber(data));
        break;
    case kCellKindText:
    case kCellKindSmallText:
    case kCellKindSmallText2:
        // Type byte 0 marks a text and is the first of the six zeros; the characters themselves do
        // not fit here.
        out->Zeros(6);
        out->U16(0xFFFF);
        *textResult = true;
        break;
    default:
        out->U8(1);
        out->Zeros(5);
        out->U16(0xFFFF);
        break;
    }
}

void XclShowUnwrittenFormulas(int32_t count) {
    if (count <= 0) return;
    TempRef<CStr> text(
        ResGetString(kXclExportNoteList, kXclExportNoteItem, nullptr, XlsModuleDomain()));
    // Without the resource string no alert is shown; the export itself is not affected.
    if (!text) return;
    TempRef<CStr> number(new CStr(count));
    text->ReplaceParam(number.Get(), 0);
    TNoteAlert note;
    note.PostNote(text.Get(), 0);
    note.ShowAlert();
}

void XclWriteColumnWidths(TBiffOut* out, CSpContents* sheet, const T3DRange& range) {
    auto widthOf = [&](int column) {
        return XclColumnWidth(SpExportLineSize(sheet, static_cast<int16_t>(column), false));
    };
    // colEnd is exclusive and columns count from 1, while the record counts from 0 with an
    // inclusive last column. Columns 1 to 4 of widths 2560, 2560, 2560 and 1280 give the records
    // 0-2 and 3-3.
    for (int column = range.colStart; column < range.colEnd;) {
        const uint16_t width = widthOf(column);
        int last = column;
        // Compares converted widths, so sizes that differ by less than the rounding share one
        // record.
        while (last + 1 < range.colEnd && widthOf(last + 1) == width)
            ++last;
        const size_t info = out->Begin(biff::kRecColInfo);
        out->U16(static_cast<uint16_t>(column - 1));
        out->U16(static_cast<uint16_t>(last - 1));
        out->U16(width);
        out->U16(0);
        out->U16(0);
        out->U8(0);
        out->End(info);
        column = last + 1;
    }
}

bool XclWriteFormula(TBiffOut* out, CSpContents* sheet,
                     const std::vector<TXclFunctionEntry>& functions, TBiffTokens layout, int row,
                     int column, uint16_t xf, const TExtendedDataParams& data, bool* textResult) {
    *textResult = false;
    TFormulaTokenBuffer tokens(&functions, layout);
    const int32_t length =
        tokens.CompileFormula(SpExportObject(sheet), static_cast<int32_t>(data.formula));
    // Compilation comes before Begin so that a formula without tokens leaves the output untouched
    // and the caller can write the value instead.
    if (length == 0) return false;
    const size_t record = out->Begin(biff::kRecFormula);
    out->U16(static_cast<uint16_t>(row - 1));
    out->U16(static_cast<uint16_t>(column - 1));
    out->U16(xf);
    XclFormulaResult(out, data, textResult);
    out->U16(0);
    if (layout == TBiffTokens::kBiff8) out->U32(0);
    out->U16(static_cast<uint16_t>(length));
    out->bytes.append(reinterpret_cast<const char*>(tokens.Tokens().data()),
                      static_cast<size_t>(length));
    out->End(record);
    return true;
}

std::vector<TXclFormatUse> XclFormatsOf(CSpContents* sheet, const T3DRange& range) {
    std::vector<TXclFormatUse> uses;
    auto* component = dynamic_cast<CMivoComponent*>(SpExportObject(sheet));
    CMivoDocument* document = component ? component->MivoDocument() : nullptr;
    CFormatList* list = document ? document->FormatList() : nullptr;
    if (!list) return uses;
    const auto text = [&](const TCompletePicture* picture, uint16_t flags) {
        CStr out(u"");
        TCompletePicture::DecompilePictFormat(picture, &out, flags | kDecompileNeutral, document);
        std::u16string units = out.ToUTF16();
        units.erase(std::remove(units.begin(), units.end(), u'\''), units.end());
        return units;
    };
    std::vector<int16_t> seen;
    TSpAllIterator walk(sheet, range);
    TCellStyle style;
    int32_t index = 0;
    int row = 0, first = 0, end = 0;
    while (walk.PlusPlus(&style, nullptr, nullptr, nullptr, &index, &row, &first, &end)) {
        const int16_t format = style.numberFormat;
        if (format <= kXlsGeneralValueFormat ||
            std::find(seen.begin(), seen.end(), format) != seen.end())
            continue;
        // Remembered before the picture is compiled, so a format without one is not tried again
        // for every cell that uses it.
        seen.push_back(format);
        TCompletePicture* picture = list->CompiledPicture(format);
        if (!picture) continue;
        TXclFormatUse use;
        use.format = format;
        try {
            if (list->FormatHasNumberPart(format)) use.number = text(picture, kDecompileNoDate);
            if (list->FormatHasDatePart(format)) use.date = text(picture, kDecompileNoNumbers);
        } catch (...) {
            Free(picture);
            throw;
        }
        Free(picture);
        uses.push_back(std::move(use));
    }
    return uses;
}

std::vector<TXclFormatTable::TRecord> TXclFormatTable::Build(CSpContents* sheet,
                                                             const T3DRange& range) {
    // Numbering restarts at first for each export; entries left from an earlier range would shift
    // it.
    parts.clear();
    std::vector<TRecord> records;
    const auto add = [&](int16_t format, bool date, std::u16string picture) {
        // Parts are numbered without gaps, since a skipped part uses up no number. With first 2
        // and last 0xFF there is room for 254 parts.
        if (picture.empty() || first + parts.size() > last) return;
        // The number is taken before parts grows, so it matches what IndexOf later derives from
        // the position. If the first format has both parts, its number part gets 2 and its date
        // part 3 when first is 2.
        records.push_back({static_cast<uint32_t>(first + parts.size()), std::move(picture)});
        parts.emplace_back(format, date);
    };
    for (TXclFormatUse& use : XclFormatsOf(sheet, range)) {
        add(use.format, false, std::move(use.number));
        add(use.format, true, std::move(use.date));
    }
    return records;
}

uint32_t TXclFormatTable::IndexOf(int16_t format, bool date) const {
    // These formats are never in the table, so a date in the general format also gets 0 here, and
    // the caller has to choose its date format.
    if (format <= kXlsGeneralValueFormat) return 0;
    const auto found = std::find(parts.begin(), parts.end(), std::make_pair(format, date));
    return found == parts.end() ? 0 : static_cast<uint32_t>(first + (found - parts.begin()));
}

TXlsFontLook XclFontLook(CSpContents* sheet, int16_t charStyle) {
    TXlsFontLook look;
    auto* component = dynamic_cast<CMivoComponent*>(SpExportObject(sheet));
    CMivoDocument* document = component ? component->MivoDocument() : nullptr;
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    auto* style = styles && charStyle > 0
                      ? dynamic_cast<CCharStyle*>(styles->StyleAt(charStyle, kCCharStyleClassTag))
                      : nullptr;
    // Each failed step returns the look as it stands, so the caller always has a complete font to
    // write.
    if (!style) return look;
    const TRCharProp* info = style->GetStyleInfo(0);
    if (!info) return look;
    const std::u16string name = CFontDescriptor::CharStyleFontName(style, styles);
    if (!name.empty()) look.name = name;
    const Fixed size = const_cast<RStyle&>(info->style).GetSize();
    if (size > 0) look.size = size;
    look.styleBits = info->styleBits;
    look.doubleUnderline = info->underlineCode == kCodeDoubleUnderline;
    // A double underline sets the plain underline bit too, so code that tests only the style bits
    // still sees an underline.
    if (info->underlineCode == kCodeUnderline || look.doubleUnderline)
        look.styleBits |= kStyleUnderline;
    return look;
}
