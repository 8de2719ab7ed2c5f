// The formats of a version-3 sheet as properties of the new spreadsheet: the character and
// number formats of the whole sheet, of rows, columns and runs of cells, their backgrounds, and
// the column widths and row heights.
#include "extensions/legacyio/vl3_spreadsheet.h"

#include "calc/format/format_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/legacyio/vl3_graph_records.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_managers.h"
#include "extensions/legacyio/vl3_sheet_matrix.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_translator.h"
#include "extensions/legacyio/vl3_text_block.h"
#include "graphics/values/colour.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kPropVL3CellCharStyle = 0x147411A;
constexpr uint32_t kTypeVL3CharStyleIndex = 0x1479080;
constexpr uint32_t kPropVL3CellTextFlow = 0x16451CA;
constexpr uint32_t kPropVL3ColumnWidth = 0x146089A;
constexpr uint32_t kPropVL3ColumnSecond = 0x164513A;
constexpr uint32_t kPropVL3ColumnThird = 0x164515A;
constexpr uint32_t kPropVL3ColumnValue = 0x164514A;
constexpr uint32_t kPropVL3LineFlag = 0x16452AA;
constexpr uint32_t kPropVL3RowHeight = 0x14608AA;
constexpr uint32_t kPropVL3RowSpace = 0x164517A;
constexpr uint32_t kPropVL3RowAutoHeight = 0x164511A;
// The bits of a column or row record's flags.
constexpr uint32_t kVL3LineValueMask = 0x1FFFFFFF;
constexpr uint32_t kVL3LineFlag29 = 0x20000000;
// A row with this bit has a height of its own; one without it is sized automatically.
constexpr uint32_t kVL3RowOwnHeight = 0x80000000;
// Format records: character (i32, then three i16), number (i32, flags, number format, date
// format, alignment byte, rotation byte), background (i32, flags, colour).
constexpr int32_t kVL3CharFormatBytes = 10;
// The longer of the two records that ApplyPair reads, and therefore the size of its buffer.
constexpr int32_t kVL3NumberFormatBytes = 12;
constexpr int32_t kVL3BackgroundBytes = 8;
// Border formats: i32, then the line above and the line left (u16 flags, i32 line value, i16
// colour each); a line whose flags have bit 15 exists.
constexpr int32_t kVL3BorderBytes = 20;
constexpr int kVL3BorderAbove = 4;
constexpr int kVL3BorderLeftLine = 12;
constexpr uint16_t kVL3LineExists = 0x8000;
constexpr uint16_t kVL3NoBackground = 0x8000;
// The format cell: character, number, border and background format.
constexpr int32_t kVL3FormatCellBytes = 8;
// Each field is merged into rectangles on its own, and the character and number formats count as
// one field because ApplyPair sets them together.
constexpr int kFieldBorder = 0, kFieldBackground = 1, kFieldPair = 2;
constexpr int32_t kVL3ColumnRecordBytes = 16;
constexpr int32_t kVL3RowRecordBytes = 8;
// The fill of a container's slot: its pattern byte (0: none) and its colour.
constexpr int kVL3SlotFillPattern = 43;
constexpr int kVL3SlotFillColor = 44;

constexpr uint32_t FourChar(const char (&s)[5]) {
    return VL3FourChar(s);
}

// Stored numbers have their high byte first and are put together byte by byte, so the pointer
// needs no alignment. The result is signed: FF FE gives -2.
int16_t FormatInt16(const uint8_t* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}
int32_t FormatInt32(const uint8_t* p) {
    // The bytes are widened to unsigned before the shift, as a first byte of 0x80 or more would
    // overflow a signed int.
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

// The four formats of a format cell; false for an empty or short cell.
bool FormatCell(const CSpMatrix* matrix, int32_t column, int32_t row, std::array<int16_t, 4>* out) {
    int32_t length = 0;
    const uint8_t* bytes = matrix ? matrix->Cell(column, row, &length) : nullptr;
    if (!bytes || length < kVL3FormatCellBytes) return false;
    for (int i = 0; i < 4; ++i)
        (*out)[size_t(i)] = FormatInt16(bytes + 2 * i);
    return true;
}

// The value of a field of a format cell: the border or background format, or the pair.
int32_t FieldValue(const std::array<int16_t, 4>& f, int field) {
    if (field == kFieldBorder) return f[2];
    if (field == kFieldBackground) return f[3];
    // Both numbers are packed into one value, so a single comparison covers the pair: character 3
    // and number 5 give 0x00030005. The cast to uint16_t keeps a negative number format out of the
    // upper half. A result of 0 means that neither is given.
    return static_cast<int32_t>((uint32_t(uint16_t(f[0])) << 16) | uint16_t(f[1]));
}

// Takes inclusive corners and returns a range whose ends lie one past the last cell: columns 2 to
// 4 of row 3 become columns 2 to 5 and rows 3 to 4.
T3DRange CellRect(int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
    return T3DRange::Of(static_cast<int16_t>(c1), static_cast<int16_t>(r1), 1,
                        static_cast<int16_t>(c2 + 1), static_cast<int16_t>(r2 + 1), 2);
}
// The column ends are the whole-sheet marks and not real indices, so code that subtracts or steps
// the bounds has to test for them first.
T3DRange WholeRow(int32_t row) {
    return T3DRange::Of(kSpWholeStart, static_cast<int16_t>(row), 1, kSpWholeEnd,
                        static_cast<int16_t>(row + 1), 2);
}
T3DRange WholeColumns(int32_t c1, int32_t c2) {
    return T3DRange::Of(static_cast<int16_t>(c1), kSpWholeStart, 1, static_cast<int16_t>(c2 + 1),
                        kSpWholeEnd, 2);
}

} // namespace

// Sets one property and turns a refusal into a negative status, so that one refused property does
// not stop the import. A null range stands for the whole sheet and is passed with kind 0.
int32_t CVL3Spreadsheet::SetOnRange(const void* range, uint32_t kind, uint32_t tag, TValue* value) {
    try {
        return importer->SetImpProp(range, range ? kind : 0, tag, value);
    } catch (CException* e) {
        // A cancellation is passed on unreleased, since the handler further out still needs the
        // exception.
        if (dynamic_cast<CCancelException*>(e)) throw;
        auto* error = dynamic_cast<CErrorException*>(e);
        // The code is read before Release, which may end the exception's life. An error without a
        // negative code becomes -1, so that callers can rely on testing for less than 0.
        const int32_t status = error && error->ErrorCode() < 0 ? error->ErrorCode() : -1;
        e->Release();
        return status;
    }
}

// Applies a character format and a number format to a range. A format number of 0, or one whose
// record cannot be copied, leaves its half untouched. Refused properties are not recorded in
// `accepted` here, unlike in ApplyBackground and ApplyBandColors.
void CVL3Spreadsheet::ApplyPair(const void* range, uint32_t kind, int16_t charFormat,
                                int16_t numberFormat) {
    // One buffer serves both records in turn, so the character values must be taken out before the
    // number record is copied over them.
    uint8_t record[kVL3NumberFormatBytes] = {};
    if (charFormat != 0 && itemHandler &&
        itemHandler->CopyElement(settings.charFormats, charFormat, record, kVL3CharFormatBytes,
                                 nullptr, false, nullptr)) {
        TVL3StyleRef reference;
        reference.source = FormatInt16(record + 4);
        reference.color = FormatInt16(record + 6);
        // The language is the low byte of the record's last 16-bit number, read as signed: 0xFF
        // gives -1.
        reference.language = static_cast<int8_t>(record[9]);
        const int32_t style = managers ? managers->CharStyle(reference) : 0;
        TValue value(kTypeVL3CharStyleIndex, uintptr_t(uint32_t(style)));
        SetOnRange(range, kind, kPropVL3CellCharStyle, &value);
    }
    if (numberFormat == 0 || !itemHandler ||
        !itemHandler->CopyElement(settings.numberFormats, numberFormat, record,
                                  kVL3NumberFormatBytes, nullptr, false, nullptr))
        return;
    const uint16_t flags = static_cast<uint16_t>(FormatInt16(record + 4));
    const uint8_t alignment = record[10], rotation = record[11];
    // A result of 0 means no format was found, and the range keeps the value format it has.
    if (const int32_t format =
            managers ? managers->FormatFor(FormatInt16(record + 6), FormatInt16(record + 8)) : 0) {
        TValue value(kTypeFormatReference, uintptr_t(FormatReference(0, format)));
        SetOnRange(range, kind, kPropValueFormat, &value);
    }
    // The returned status matters only for the horizontal alignment below; the other calls drop
    // it.
    const auto set = [&](uint32_t tag, uint32_t code) {
        TValue value(kTypeEnumeration, uintptr_t(code));
        return SetOnRange(range, kind, tag, &value);
    };
    uint32_t align = alignment == 3                     ? FourChar("cent")
                     : alignment == 4                   ? FourChar("rght")
                     : alignment == 5                   ? FourChar("dcAl")
                     : alignment == 2 || alignment == 6 ? FourChar("left")
                                                        : FourChar("gnrl");
    if (set(kPropCellHorizontalAlign, align) == kStatusCellStyleVerticalBaseline) {
        // A sheet that refuses the general and decimal alignments here takes their neighbours.
        align = align == FourChar("gnrl")   ? FourChar("left")
                : align == FourChar("dcAl") ? FourChar("rght")
                                            : align;
        set(kPropCellHorizontalAlign, align);
    }
    set(kPropCellRotation, rotation == 2   ? FourChar("0270")
                           : rotation == 3 ? FourChar("0180")
                           : rotation == 4 ? FourChar("0090")
                                           : FourChar("0000"));
    // Bits 1 and 2 together select the protection. Bit 2 alone (4) gives 'FFPr', bit 1 with or
    // without it (2 or 6) gives 'nmod', and neither gives 'modf'.
    const uint16_t protection = flags & 6;
    set(kPropCellProtection, protection == 4 ? FourChar("FFPr")
                             : protection    ? FourChar("nmod")
                                             : FourChar("modf"));
    // Bit 3 outweighs bit 7: 0x80 alone gives 'onSc', 0x08 and 0x88 both give 'noWh', and 0 gives
    // 'oSiP'.
    const uint16_t shown = flags & 0x88;
    set(kPropCellVisibility, shown == 0x80 ? FourChar("onSc")
                             : shown       ? FourChar("noWh")
                                           : FourChar("oSiP"));
    TValue zero(kTypeBoolean, uintptr_t((flags & 0x20) != 0));
    SetOnRange(range, kind, kPropZeroAsEmpty, &zero);
    TValue formulaFormat(kTypeBoolean, uintptr_t((flags & 0x40) != 0));
    SetOnRange(range, kind, kPropCellFormulaFormat, &formulaFormat);
    set(kPropVL3CellTextFlow, flags & 1      ? FourChar("WTxt")
                              : flags & 0x10 ? FourChar("Text")
                                             : FourChar("Auto"));
}

// Gives a range its background colour, or makes it transparent. A record that cannot be copied or
// a refused property clears `accepted`, while the import itself goes on. Callers pass only format
// numbers other than 0.
void CVL3Spreadsheet::ApplyBackground(const void* range, uint32_t kind, int16_t background) {
    uint8_t record[kVL3BackgroundBytes] = {};
    if (!itemHandler || !itemHandler->CopyElement(settings.backgroundFormats, background, record,
                                                  kVL3BackgroundBytes, nullptr, false, nullptr)) {
        accepted = false;
        return;
    }
    // The flag outweighs the colour number stored beside it: a flagged record counts as colour 0,
    // which the test below turns into a transparent fill.
    const int32_t colour = (static_cast<uint16_t>(FormatInt16(record + 4)) & kVL3NoBackground)
                               ? 0
                               : FormatInt16(record + 6);
    int32_t status = 0;
    if (colour & 0xFFFF) {
        // A real colour is set as a whole draw style made from the tint; index 1 stands in when
        // there are no managers.
        TValue style(kTypeDrawStyleIndex,
                     uintptr_t(uint32_t(managers ? managers->TintStyle(colour) : 1)));
        status = SetOnRange(range, kind, kFillPropSelf, &style);
    } else {
        const TDirectColor none{kColorTransparent, 0, 0, 0};
        TValue value(kTypeDirectColor, &none, kColorRecordBytes, false);
        status = SetOnRange(range, kind, kFillPropColor, &value);
    }
    if (status < 0) accepted = false;
}

TSpImpLine CVL3Spreadsheet::BorderLine(const uint8_t* description) const {
    // The line's value is its width; its colour number a tint, 0 the sheet's standard colour.
    TSpImpLine line;
    // The width follows the two flag bytes and the colour follows the width, hence offsets 2 and
    // 6. A negative width is taken as 0.
    line.width = std::max(FormatInt32(description + 2), 0);
    const int16_t colour = FormatInt16(description + 6);
    uint32_t rgb = 0;
    // If the tint cannot be found, the line keeps the colour it was created with.
    if (colour != 0 && managers && managers->TintRGB(colour, &rgb))
        line.colour = static_cast<int32_t>(rgb);
    return line;
}

// Draws the lines of one border format on a range, or on the whole sheet when the range is null.
// The record describes only the line above and the line to the left, so the lines between
// neighbouring cells come from the inner sides.
void CVL3Spreadsheet::ApplyBorders(const T3DRange* range, int16_t border) {
    uint8_t record[kVL3BorderBytes] = {};
    if (!itemHandler || !itemHandler->CopyElement(settings.borderFormats, border, record,
                                                  kVL3BorderBytes, nullptr, false, nullptr)) {
        accepted = false;
        return;
    }
    const uint8_t* above = record + kVL3BorderAbove;
    const uint8_t* left = record + kVL3BorderLeftLine;
    // The lines above every row of the range and left of every column: a range with a row
    // (column) before it is taken one row (column) further, so that its own first row gets its
    // line as the line between the two; otherwise its edge gets the line.
    const auto apply = [&](const uint8_t* description, bool rows) {
        // A line that does not exist is skipped and not erased, so an earlier line in that place
        // stays.
        if (!(static_cast<uint16_t>(FormatInt16(description)) & kVL3LineExists)) return;
        const TSpImpLine line = BorderLine(description);
        T3DRange r = range ? *range : T3DRange();
        // Refers into the local copy `r`, so stepping it back widens the range handed to the
        // importer and leaves the caller's range alone.
        int16_t& first = rows ? r.rowStart : r.colStart;
        const uint8_t edge = rows ? kImpSideTop : kImpSideLeft;
        const uint8_t inner = rows ? kImpSideInnerTop : kImpSideInnerLeft;
        // Rows 3 to 5 arrive as 3 to 6 and become 2 to 6, whose inner lines lie above rows 3, 4
        // and 5. Row 1 and whole columns have nothing before them, so their edge is set directly.
        if (range && first != 1 && first != kSpWholeStart)
            --first;
        else
            importer->SetImpBorderLine(range ? &r : nullptr, range ? kImpPartRange : 0, edge, line);
        // Lines between its rows (columns) too, unless it holds one row (column) alone.
        const int16_t last = rows ? r.rowEnd : r.colEnd;
        // `first` may have been stepped back by now, and the test relies on that. Row 5 alone is
        // now 4 to 6, a difference of 2, and gets its line as an inner one; row 1 alone is 1 to 2
        // and already has its edge line.
        if (!range || first == kSpWholeStart || last - first > 1)
            importer->SetImpBorderLine(range ? &r : nullptr, range ? kImpPartRange : 0, inner,
                                       line);
    };
    apply(above, true);
    apply(left, false);
}

// Works from the widest scope to the narrowest: the sheet's defaults, rows, whole columns,
// rectangles of cells and last the container fills. Where two of them overlap the later call comes
// on top, so the order of these steps is part of the result.
void CVL3Spreadsheet::ApplyFormats() {
    const int16_t defaults[4] = {
        HeaderInt16(kVL3ShDefaultFormats), HeaderInt16(kVL3ShDefaultFormats + 2),
        HeaderInt16(kVL3ShDefaultFormats + 4), HeaderInt16(kVL3ShDefaultFormats + 6)};
    if (defaults[0] != 0 || defaults[1] != 0) ApplyPair(nullptr, 0, defaults[0], defaults[1]);
    if (defaults[2] != 0) ApplyBorders(nullptr, defaults[2]);
    if (defaults[3] != 0) ApplyBackground(nullptr, 0, defaults[3]);
    if (!formats) return;
    // Rows: column 0 of the format matrix.
    {
        TVL3SpMatrixIterator it(formats.get(), 0, 1, 0, kVL3SheetLastIndex);
        int32_t column = 0, row = 0, length = 0;
        const uint8_t* bytes = nullptr;
        while (it.Next(&column, &row, &bytes, &length)) {
            std::array<int16_t, 4> f{};
            if (!FormatCell(formats.get(), column, row, &f)) continue;
            T3DRange range = WholeRow(row);
            // A 0 means that the row gives no such format, and a pair equal to the default is
            // already set on the sheet. With defaults 3 and 5, a row with 3 and 0 differs and is
            // applied, but ApplyPair then sets only its character format.
            if ((f[0] || f[1]) && (f[0] != defaults[0] || f[1] != defaults[1]))
                ApplyPair(&range, kImpPartRange, f[0], f[1]);
            if (f[2] && f[2] != defaults[2]) ApplyBorders(&range, f[2]);
            if (f[3] && f[3] != defaults[3]) ApplyBackground(&range, kImpPartRange, f[3]);
        }
    }
    // Columns and runs of cells: equal neighbours and equal rows as one rectangle each.
    const auto applyField = [&](int field, const std::array<int16_t, 4>& f, const T3DRange& r) {
        if (field == kFieldBorder) ApplyBorders(&r, f[2]);
        if (field == kFieldBackground) ApplyBackground(&r, kImpPartRange, f[3]);
        if (field == kFieldPair) ApplyPair(&r, kImpPartRange, f[0], f[1]);
        // Progress is counted in cells, and a pair weighs twice as much as a border or background.
        // Whole columns are left out because their row bounds are marks and give no count.
        const int32_t cellsIn = (r.colEnd - r.colStart) * (r.rowEnd - r.rowStart);
        if (r.rowStart != kSpWholeStart && cellsIn > 0)
            formats->ProgressAdd(cellsIn * (field == kFieldPair ? 4 : 2));
    };
    // The runs of a row of a block in a field, each applied to the rows first ... last (or to
    // whole columns).
    const auto applyRuns = [&](const CSpMatrix::TBlock& block, int field, int32_t row, int32_t last,
                               bool columns) {
        // Column 0 holds the formats of whole rows, which are already applied, so runs begin at
        // column 1.
        const int32_t width = block.RowCells(row);
        for (int32_t c = 1; c < width;) {
            std::array<int16_t, 4> f{};
            // A missing cell or a 0 in this field ends a run and gets no call of its own.
            if (!FormatCell(formats.get(), c, row, &f) || FieldValue(f, field) == 0) {
                ++c;
                continue;
            }
            int32_t end = c;
            std::array<int16_t, 4> g{};
            // The run grows while the field stays equal. Border formats 0, 7, 7, 9 in columns 1 to
            // 4 give one rectangle for columns 2 and 3 and another for column 4.
            while (end + 1 < width && FormatCell(formats.get(), end + 1, row, &g) &&
                   FieldValue(g, field) == FieldValue(f, field))
                ++end;
            applyField(field, f, columns ? WholeColumns(c, end) : CellRect(c, row, end, last));
            c = end + 1;
        }
    };
    // Two rows match when each column has a cell in both or in neither and the field is equal. The
    // wider row sets the limit, so extra cells at the end of one row count as a difference.
    const auto sameRow = [&](const CSpMatrix::TBlock& block, int field, int32_t a, int32_t b) {
        const int32_t width = std::max(block.RowCells(a), block.RowCells(b));
        for (int32_t c = 1; c < width; ++c) {
            std::array<int16_t, 4> f{}, g{};
            const bool hasF = FormatCell(formats.get(), c, a, &f);
            const bool hasG = FormatCell(formats.get(), c, b, &g);
            if (hasF != hasG || (hasF && FieldValue(f, field) != FieldValue(g, field)))
                return false;
        }
        return true;
    };
    // An error other than a cancellation ends the column and cell formats where they stand, but
    // the container fills after this block are still applied.
    try {
        // Block numbers start at 1, with 0 for a row that has no block, hence the `- 1` at each
        // lookup. Row 0 holds the formats of whole columns and is applied here, so the loop below
        // can start at row 1.
        const int32_t first = formats->BlockOfRow(0);
        if (first != 0 && formats->Blocks()[size_t(first - 1)].firstRow == 0)
            for (int field : {kFieldBorder, kFieldBackground, kFieldPair})
                applyRuns(formats->Blocks()[size_t(first - 1)], field, 0, 0, true);
        // Each row once, in the block the row table gives it: equal neighbours of one block
        // make one rectangle.
        for (int field : {kFieldBorder, kFieldBackground, kFieldPair}) {
            // Each field passes over all rows separately, so rows that differ only in background
            // still share one border rectangle.
            for (int32_t row = 1; row <= formats->LastRow();) {
                const int32_t number = formats->BlockOfRow(row);
                // A block of width 1 has nothing but column 0, and so no cell formats.
                if (number == 0 || formats->Blocks()[size_t(number - 1)].width <= 1) {
                    ++row;
                    continue;
                }
                const CSpMatrix::TBlock& block = formats->Blocks()[size_t(number - 1)];
                int32_t last = row;
                // Every further row is compared with the first one of the group. If rows 4 to 6
                // are alike, applyRuns is called once for all three and the loop goes on at row 7.
                while (last + 1 <= formats->LastRow() && formats->BlockOfRow(last + 1) == number &&
                       sameRow(block, field, row, last + 1))
                    ++last;
                applyRuns(block, field, row, last, false);
                row = last + 1;
            }
        }
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
    }
    ApplyBandColors();
}

// Reads a list from the sheet's data: a 32-bit length, a 16-bit count, then entries of 14 bytes
// that begin with the slot, the last row and the last column. A list that does not fit in the data
// clears `complete`, and no fills are made.
void CVL3Spreadsheet::ApplyBandColors() {
    // The containers that show the sheet, each with its last row and column: a container with a
    // fill gives its colour to the cells of its part that have no format of their own.
    const int32_t at = HeaderInt32(kVL3ShBandList);
    if (at <= 0 || !translator || !translator->Slots()) return;
    // Computed in 64 bits so that a large offset or length cannot wrap round and pass the check
    // below. With the list at 1000 and a length of 30 the end is 1034, exactly room for the count
    // and two entries.
    const int64_t end = int64_t(at) + 4 + std::max(HeaderInt32(at), 0);
    if (int64_t(at) + 6 > int64_t(data.size()) || end > int64_t(data.size())) {
        complete = false;
        return;
    }
    const int32_t count = std::max<int32_t>(HeaderInt16(at + 4), 0);
    int32_t firstRow = 1;
    // Stops at the count or at the first entry that does not lie wholly inside the list, whichever
    // comes first.
    for (int32_t i = 0; i < count && int64_t(at) + 6 + 14 * int64_t(i + 1) <= end; ++i) {
        const int32_t entry = at + 6 + 14 * i;
        const int32_t lastRow = std::min<int32_t>(HeaderInt16(entry + 2), kSpLastLine);
        const int32_t lastColumn = std::min<int32_t>(HeaderInt16(entry + 4), kSpLastLine);
        TVL3SlotRecord slot;
        const int32_t rows = firstRow;
        // Moves on before any entry is skipped, so a container without a fill still uses up its
        // rows: last rows of 20 and 45 make the bands 1 to 20 and 21 to 45. The max keeps a
        // smaller last row from moving the start back.
        firstRow = std::max(firstRow, lastRow + 1);
        if (lastRow < rows || lastColumn < 1 ||
            !translator->Slots()->RecordAt(HeaderInt16(entry), &slot) ||
            slot.bytes[kVL3SlotFillPattern] == 0)
            continue;
        TValue style(kTypeDrawStyleIndex,
                     uintptr_t(uint32_t(
                         managers ? managers->TintStyle(slot.Int16At(kVL3SlotFillColor)) : 1)));
        // The container's pattern over its colour (a pattern past the table is left out).
        const uint8_t patternNumber = slot.bytes[kVL3SlotFillPattern];
        const uint8_t* pattern = managers ? managers->FillPatternBytes(patternNumber) : nullptr;
        TValue patterned(kTypeVL3Pattern, pattern, pattern ? int16_t(kVL3PatternBytes) : 0, false);
        // Colour first, then the pattern over it if there is one; a refusal of either clears
        // `accepted`.
        const auto fill = [&](int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
            T3DRange range = CellRect(c1, r1, c2, r2);
            if (SetOnRange(&range, kImpPartRange, kFillPropSelf, &style) < 0) accepted = false;
            if (pattern &&
                SetOnRange(&range, kImpPartRange, kFillTriggerPatternKind, &patterned) < 0)
                accepted = false;
        };
        // Rows past the format matrix have no format cells: one rectangle for all of them.
        const int32_t matrixRows = formats ? std::min<int32_t>(formats->LastRow(), lastRow) : 0;
        for (int32_t row = rows; row <= matrixRows; ++row) {
            const int32_t number = formats->BlockOfRow(row);
            // A row without a block has width 0, so its whole band is filled in one go.
            const int32_t width = number ? formats->Blocks()[size_t(number - 1)].RowCells(row) : 0;
            for (int32_t c = 1; c <= lastColumn;) {
                std::array<int16_t, 4> f{};
                // Having a format cell is enough to keep the fill away, even if its background
                // number is 0.
                if (c < width && FormatCell(formats.get(), c, row, &f)) {
                    ++c;
                    continue;
                }
                // Gaps between format cells are filled as runs, and columns past the row's width
                // make one last run. With width 6, a format cell only in column 3 and last column
                // 8, the fills cover 1 to 2, 4 to 5 and 6 to 8.
                int32_t last = c;
                if (c >= width) {
                    last = lastColumn;
                } else {
                    while (last + 1 <= lastColumn && last + 1 < width &&
                           !FormatCell(formats.get(), last + 1, row, &f))
                        ++last;
                }
                fill(c, row, last, row);
                c = last + 1;
            }
        }
        // The band may start below the matrix, hence the max: with 30 matrix rows, a band from 10
        // to 50 has 31 to 50 left, while one from 40 to 50 is filled whole.
        if (std::max(rows, matrixRows + 1) <= lastRow)
            fill(1, std::max(rows, matrixRows + 1), lastColumn, lastRow);
    }
}

// Sets the default sizes on the whole sheet first and then, for each column and row record, only
// what differs from them. The defaults have to come first, because the comparisons below take them
// as already in force.
void CVL3Spreadsheet::ApplySizes() {
    // Numbers pass through uint32_t so that a negative one is not sign-extended when it is widened
    // to uintptr_t.
    const auto fixed = [](int32_t v) { return TValue(kTypeFixed, uintptr_t(uint32_t(v))); };
    const auto int32 = [](int32_t v) { return TValue(kTypeInt32, uintptr_t(uint32_t(v))); };
    const auto on = [](bool v) { return TValue(kTypeBoolean, uintptr_t(v)); };
    const auto autoCode = [] { return TValue(kTypeEnumeration, uintptr_t(FourChar("Auto"))); };
    // Columns.
    const uint8_t* column = data.data() + kVL3ShDefaultColumn;
    const int32_t defWidth = FormatInt32(column), defSecond = FormatInt32(column + 4),
                  defThird = FormatInt32(column + 8);
    const uint32_t defColumnFlags = static_cast<uint32_t>(FormatInt32(column + 12));
    TValue v = fixed(defWidth);
    SetOnRange(nullptr, 0, kPropVL3ColumnWidth, &v);
    v = int32(defSecond);
    SetOnRange(nullptr, 0, kPropVL3ColumnSecond, &v);
    v = int32(defThird);
    SetOnRange(nullptr, 0, kPropVL3ColumnThird, &v);
    v = int32(static_cast<int32_t>(defColumnFlags & kVL3LineValueMask));
    SetOnRange(nullptr, 0, kPropVL3ColumnValue, &v);
    if (cells) {
        // Row 0 of the cell matrix holds the column records, so this walks along that row from
        // column 1.
        TVL3SpMatrixIterator it(cells.get(), 1, 0, kVL3SheetLastIndex, 0);
        int32_t c = 0, r = 0, length = 0;
        const uint8_t* bytes = nullptr;
        while (it.Next(&c, &r, &bytes, &length)) {
            if (length < kVL3ColumnRecordBytes) continue;
            T3DRange range = WholeColumns(c, c);
            const uint32_t flags = static_cast<uint32_t>(FormatInt32(bytes + 12));
            if (FormatInt32(bytes) != defWidth) {
                v = fixed(FormatInt32(bytes));
                SetOnRange(&range, kImpPartRange, kPropVL3ColumnWidth, &v);
            }
            if (FormatInt32(bytes + 4) != defSecond) {
                v = int32(FormatInt32(bytes + 4));
                SetOnRange(&range, kImpPartRange, kPropVL3ColumnSecond, &v);
            }
            if (FormatInt32(bytes + 8) != defThird) {
                v = int32(FormatInt32(bytes + 8));
                SetOnRange(&range, kImpPartRange, kPropVL3ColumnThird, &v);
            }
            if ((flags & kVL3LineValueMask) != (defColumnFlags & kVL3LineValueMask)) {
                v = int32(static_cast<int32_t>(flags & kVL3LineValueMask));
                SetOnRange(&range, kImpPartRange, kPropVL3ColumnValue, &v);
            }
            // The flag is only switched on here; a record without it makes no call.
            if (flags & kVL3LineFlag29) {
                v = on(true);
                SetOnRange(&range, kImpPartRange, kPropVL3LineFlag, &v);
            }
        }
    }
    // Rows.
    const uint8_t* rowRecord = data.data() + kVL3ShDefaultRow;
    const int32_t defHeight = FormatInt32(rowRecord);
    const uint32_t defRowFlags = static_cast<uint32_t>(FormatInt32(rowRecord + 4));
    // The low 29 bits of the flags are a part of the height, and the space is what remains: a
    // height of 20 points with 18 in the flags leaves 2.
    const int32_t defSpace = defHeight - static_cast<int32_t>(defRowFlags & kVL3LineValueMask);
    const bool defOwn = (defRowFlags & kVL3RowOwnHeight) != 0;
    v = fixed(defHeight);
    SetOnRange(nullptr, 0, kPropVL3RowHeight, &v);
    v = fixed(defSpace);
    SetOnRange(nullptr, 0, kPropVL3RowSpace, &v);
    // Only the absence of the bit needs a call, since the default height was set just above.
    if (!defOwn) {
        v = autoCode();
        SetOnRange(nullptr, 0, kPropVL3RowAutoHeight, &v);
    }
    if (!cells) return;
    // Column 0 of the cell matrix holds the row records, from row 1 down.
    TVL3SpMatrixIterator it(cells.get(), 0, 1, 0, kVL3SheetLastIndex);
    int32_t c = 0, r = 0, length = 0;
    const uint8_t* bytes = nullptr;
    while (it.Next(&c, &r, &bytes, &length)) {
        if (length < kVL3RowRecordBytes) continue;
        T3DRange range = WholeRow(r);
        const int32_t height = FormatInt32(bytes);
        const uint32_t flags = static_cast<uint32_t>(FormatInt32(bytes + 4));
        if (flags & kVL3RowOwnHeight) {
            // A height equal to the default may be skipped only if the default is itself a fixed
            // height. Under an automatic default the same number still has to be set, because the
            // row would otherwise follow the automatic sizing.
            if (!(height == defHeight && defOwn)) {
                v = fixed(height);
                SetOnRange(&range, kImpPartRange, kPropVL3RowHeight, &v);
            }
            int32_t space = height - static_cast<int32_t>(flags & kVL3LineValueMask);
            // A row lower than the value in its flags has no space to give: 10 points against 12
            // would leave -2. Its contents are aligned to the top and the space becomes 0.
            if (space < 0) {
                TValue top(kTypeEnumeration, uintptr_t(FourChar("VTop")));
                SetOnRange(&range, kImpPartRange, kPropCellVerticalAlign, &top);
                space = 0;
            }
            if (!(space == defSpace && defOwn)) {
                v = fixed(space);
                SetOnRange(&range, kImpPartRange, kPropVL3RowSpace, &v);
            }
        } else if (defOwn) {
            // Needed only where the sheet's default is a fixed height; otherwise the automatic
            // setting made for the whole sheet already covers this row.
            v = autoCode();
            SetOnRange(&range, kImpPartRange, kPropVL3RowAutoHeight, &v);
        }
        if (flags & kVL3LineFlag29) {
            v = on(true);
            SetOnRange(&range, kImpPartRange, kPropVL3LineFlag, &v);
        }
    }
}
