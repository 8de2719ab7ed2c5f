// The cells of an exported table: which start a row, how the borders of neighbouring cells
// split and merge, what a fill gives the background, their markup, and their flattened form in
// both byte orders, read back whole or refused cleanly when cut or of an unknown kind.
#include "extensions/ZHQ/elements/table_cells.h"

#include "components/styles/draw_styles.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "core/tests/exception_expect.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace table_cells_test {

// Expected tags are pieced together from entries of the markup table, so the tests below fix which
// entries are written and in what order, not their wording.
const std::string& M(int32_t entry) {
    return CHTMLTranslator::Markup(entry);
}

// Cells are released, never deleted.
struct TCellRelease {
    // A unique_ptr never calls its deleter on null, so the check only matters when this is called
    // directly.
    void operator()(TTableCell* cell) const {
        if (cell) cell->Release();
    }
};
using TCellPtr = std::unique_ptr<TTableCell, TCellRelease>;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Widths are 16.16 fixed point: 3 pixels become 0x30000. The default frame position 0 is the
// centred one, whose width is shared between the two sides of the edge.
TCellLine Line(uint32_t color, int32_t pixels, uint32_t framePosition = 0) {
    TCellLine line;
    line.present = true;
    line.color = color;
    line.width = pixels << 16;
    line.framePosition = framePosition;
    return line;
}

// Both colours are set alike and the kind defaults to 0, because that is what SetFromLineStyle
// gives an undashed line; the results can then be compared as whole borders.
TCellBorder Border(int16_t inner, int16_t outer, uint32_t color, int32_t kind = 0) {
    TCellBorder border;
    border.innerWidth = inner;
    border.outerWidth = outer;
    border.color = color;
    border.neighbourColor = color;
    border.lineKind = kind;
    return border;
}

class TableCellsTest : public zhq_testing::ZHQWriterTest {
protected:
    // This hides the base's two-argument overload, so the call inside has to name the base class
    // or it would not find it.
    std::string Written(const std::function<void(TStream*)>& write) {
        return ZHQWriterTest::Written("cells.txt", write);
    }
};

// The flag given to a header cell's constructor decides whether it starts a row. Two header cells
// of the same width 40 differ only in that flag and answer differently.
TEST_F(TableCellsTest, OnlyRowStartsAndHeaderCellsOfTheHeaderRowStartARow) {
    TCellPtr plain(new TTableCell());
    TCellPtr headerRow(new TTableHeaderCell(40, true));
    TCellPtr header(new TTableHeaderCell(40, false));
    TCellPtr rowStart(new TRowStartCell(12));
    TCellPtr sheet(new TSpCell(0, 0, TCellFill()));
    EXPECT_FALSE(plain->StartsRow());
    EXPECT_TRUE(headerRow->StartsRow());
    EXPECT_FALSE(header->StartsRow());
    EXPECT_TRUE(rowStart->StartsRow());
    EXPECT_FALSE(sheet->StartsRow());
}

// Both cells carry the same 3 pixel line on their common edge. After merging they must show 2 + 1
// = 3 pixels together, not 6.
TEST_F(TableCellsTest, ACentredThreePixelLineSplitsTwoInTheSecondCellAndOneInTheFirst) {
    const TCellLine none[4];
    for (const bool vertical : {false, true}) {
        TSpCell first(0, 0, TCellFill());
        // A cell takes its column first and then its row, so the second cell lies at (1, 0) to the
        // right of the first, or at (0, 1) below it when vertical.
        TSpCell second(vertical ? 0 : 1, vertical ? 1 : 0, TCellFill());
        TCellLine firstLines[4], secondLines[4];
        const int firstSide = vertical ? kBoxBottom : kBoxRight;
        const int secondSide = vertical ? kBoxTop : kBoxLeft;
        firstLines[firstSide] = Line(kRed, 3);
        secondLines[secondSide] = Line(kRed, 3);
        // After the lines come the flags for the last column and the last row, then two scales,
        // where 0x10000 is 1.0, and two flags that turn on the grid lines.
        first.SetBorders(firstLines, false, false, 0x10000, 0x10000, false, false);
        second.SetBorders(secondLines, false, false, 0x10000, 0x10000, false, false);
        // The left neighbour comes first and the one above second, with null where there is none.
        // The call changes the neighbour as well as the cell itself, so both need their borders
        // set beforehand.
        second.MergeEdges(vertical ? nullptr : &first, vertical ? &first : nullptr);
        EXPECT_EQ(second.Border(secondSide).innerWidth, 2) << vertical;
        EXPECT_EQ(first.Border(firstSide).innerWidth, 1) << vertical;
        EXPECT_EQ(second.Border(secondSide).color, kRed);
        EXPECT_EQ(first.Border(firstSide).color, kRed);

        // In the last column or row the larger half stays inside.
        TSpCell last(0, 0, TCellFill());
        // With no cell beyond the edge to take the other half, this cell keeps both parts of the 3
        // pixels: 2 inside and 1 in its outer width.
        last.SetBorders(firstLines, !vertical, vertical, 0x10000, 0x10000, false, false);
        EXPECT_EQ(last.Border(firstSide).innerWidth, 2) << vertical;
        EXPECT_EQ(last.Border(firstSide).outerWidth, 1) << vertical;
        // Being last in both directions makes no border by itself: without lines or grid the side
        // stays in its default state.
        TSpCell plain(0, 0, TCellFill());
        plain.SetBorders(none, true, true, 0x10000, 0x10000, false, false);
        EXPECT_EQ(plain.Border(firstSide), TCellBorder());
    }
}

TEST_F(TableCellsTest, ABorderOnOneCellOnlyStillShowsItsFullWidth) {
    TSpCell first(0, 0, TCellFill());
    TSpCell second(1, 0, TCellFill());
    TCellLine lines[4];
    lines[kBoxRight] = Line(kRed, 3);
    first.SetBorders(lines, false, false, 0x10000, 0x10000, false, false);
    // The second cell never had its borders set, so its left edge gets its colour from this merge
    // alone. Only the sum of the two widths is checked, not how the 3 pixels are shared.
    second.MergeEdges(&first, nullptr);
    EXPECT_EQ(first.Border(kBoxRight).innerWidth + second.Border(kBoxLeft).innerWidth, 3);
    EXPECT_EQ(second.Border(kBoxLeft).color, kRed);
}

TEST_F(TableCellsTest, NeighbouringBordersKeepTheWiderLineAndEqualWidthsTheirOwnColour) {
    struct TCase {
        const char* what;
        TCellBorder a, b;
        int16_t aInner, bInner;
        uint32_t aColor, bColor;
    };
    // Each border's outer width is held against the other's inner width. In the second case red's
    // outer 3 beats blue's inner 1, so b turns red and 3 wide, while blue's outer 1 does not beat
    // red's inner 1 and a stays as it was.
    const TCase cases[] = {
        {"same colour keeps the larger width", Border(1, 2, kRed), Border(3, 1, kRed), 1, 3, kRed,
         kRed},
        {"a thinner other colour loses", Border(1, 3, kRed), Border(1, 1, kBlue), 1, 3, kRed, kRed},
        {"equal widths keep their own colours", Border(2, 2, kRed), Border(2, 2, kBlue), 2, 2, kRed,
         kBlue},
        {"nothing comes from a border without colour", Border(1, 0, kRed), Border(0, 4, 0), 1, 0,
         kRed, 0},
    };
    for (const TCase& c : cases) {
        TCellBorder a = c.a, b = c.b;
        TSpCell::MergeWithNeighbour(&a, &b);
        EXPECT_EQ(a.innerWidth, c.aInner) << c.what;
        EXPECT_EQ(b.innerWidth, c.bInner) << c.what;
        EXPECT_EQ(a.color, c.aColor) << c.what;
        EXPECT_EQ(b.color, c.bColor) << c.what;
    }
    // Same colour: the larger width; another colour only when wider; no colour or width: nothing.
    TCellBorder border = Border(2, 0, kRed, kCellLineDashed);
    // Blue at 2 only equals the red border's width of 2, and a different colour has to be strictly
    // wider to win.
    TSpCell::TakeNeighbour(&border, kBlue, 2);
    EXPECT_EQ(border.color, kRed);
    TSpCell::TakeNeighbour(&border, kBlue, 3);
    EXPECT_EQ(border.color, kBlue);
    EXPECT_EQ(border.innerWidth, 3);
    // Taking over a neighbour's line changes colour and width but not the line kind, so the border
    // is still dashed.
    EXPECT_EQ(border.lineKind, kCellLineDashed);
    TSpCell::TakeNeighbour(&border, 0, 9);
    TSpCell::TakeNeighbour(&border, kRed, 0);
    EXPECT_EQ(border.innerWidth, 3);
}

TEST_F(TableCellsTest, GridLinesAreOneOpaqueBlackPixelThatNeverSpills) {
    const TCellLine none[4];
    TSpCell first(0, 0, TCellFill());
    TSpCell second(1, 0, TCellFill());
    first.SetBorders(none, false, true, 0x10000, 0x10000, true, true);
    second.SetBorders(none, true, true, 0x10000, 0x10000, true, true);
    second.MergeEdges(&first, nullptr);
    // The fields are inner width, outer width, colour, neighbour's colour and kind. The outer
    // width of 0 leaves nothing to offer a neighbour, so the edge between two cells is drawn once,
    // as the left side of the second.
    const TCellBorder grid{1, 0, 0xFF000000, 0, kCellLineGrid};
    EXPECT_EQ(first.Border(kBoxLeft), grid);
    EXPECT_EQ(first.Border(kBoxTop), grid);
    EXPECT_EQ(first.Border(kBoxBottom), grid);
    EXPECT_EQ(first.Border(kBoxRight), TCellBorder()); // not the last column
    EXPECT_EQ(second.Border(kBoxLeft), grid);
    EXPECT_EQ(second.Border(kBoxRight), grid);
}

TEST_F(TableCellsTest, LinesScaleSplitByTheirFramePositionAndAreDashedByTheirPattern) {
    struct TCase {
        TCellLine line;
        int32_t scale;
        bool firstSide;
        TCellBorder expected;
    };
    TCellLine pixel = Line(kRed, 0);
    pixel.pixelWidth = true;
    // Neither the 7 pixels nor the fourfold scale of its case may count; the border comes out as 1
    // inside and 0 outside.
    pixel.width = 7 << 16; // ignored: one pixel
    TCellLine dashed = Line(kRed, 2, kCodeFrameInside);
    // A dash count other than 0 is enough to make the border's kind dashed; the width is worked
    // out as for a plain line.
    dashed.firstDashCount = 2;
    TCellLine thin = Line(kRed, 0, kCodeFrameOutside);
    // 0x4000 is a quarter of a pixel. It must not vanish, and since the line lies outside the
    // frame its one pixel goes to the outer width.
    thin.width = 0x4000;
    const TCase cases[] = {
        {Line(kRed, 4, kCodeFrameInside), 0x10000, false, Border(4, 0, kRed)},
        {Line(kRed, 4, kCodeFrameOutside), 0x10000, true, Border(0, 4, kRed)},
        {Line(kRed, 2), 0x20000, true, Border(2, 2, kRed)},
        {Line(kRed, 3), 0x10000, true, Border(2, 1, kRed)},
        {pixel, 0x40000, true, Border(1, 0, kRed)},
        {thin, 0x10000, true, Border(0, 1, kRed)}, // at least one pixel
        {dashed, 0x10000, true, Border(2, 0, kRed, kCellLineDashed)},
        {TCellLine(), 0x10000, true, TCellBorder()},
    };
    for (const TCase& c : cases) {
        // The border starts with other values in its widths, colour and kind, so a field that
        // SetFromLineStyle forgot to write would show, also for the absent line, which must reset
        // it.
        TCellBorder border = Border(9, 9, kBlue, kCellLineGrid);
        TSpCell::SetFromLineStyle(&border, c.line, c.scale, c.firstSide);
        EXPECT_EQ(border, c.expected) << c.line.width << " x " << c.scale;
    }
    // This has to be asked before the next call: the lines so far were opaque and left no note,
    // while the one with alpha 0x80 leaves exactly one.
    EXPECT_TRUE(CHTMLTranslator::Notes().empty());
    TCellBorder border;
    TSpCell::SetFromLineStyle(&border, Line(0x80FF0000, 1), 0x10000, true);
    EXPECT_EQ(CHTMLTranslator::Notes(), std::vector<int32_t>{3});
    // No style at all clears the border.
    TSpCell::SetFromLineStyle(&border, static_cast<CLineStyle*>(nullptr), 0x10000, true);
    // The translucent red border of the call before must be wiped here, not kept.
    EXPECT_EQ(border, TCellBorder());
}

TEST_F(TableCellsTest, APatternOrGradientFillMarksTheBackgroundComplexWithoutColour) {
    TCellFill complex;
    complex.complex = true;
    complex.color = kRed;
    TCellFill plain;
    plain.color = kRed;
    // The complex flag outranks the colour: a and b are both given red, but only b reports it. A
    // fill made from no style is neither complex nor coloured.
    TSpCell a(0, 0, complex), b(0, 0, plain), c(0, 0, TCellFill::FromStyle(nullptr));
    EXPECT_TRUE(a.ComplexBackground());
    EXPECT_EQ(a.Background(), 0u);
    EXPECT_FALSE(b.ComplexBackground());
    EXPECT_EQ(b.Background(), kRed);
    EXPECT_FALSE(c.ComplexBackground());
    EXPECT_EQ(c.Background(), 0u);
}

TEST_F(TableCellsTest, CellsWriteTheirTagsWithTheClassOfTheirBox) {
    TCellPtr plain(new TTableCell());
    TCellPtr header(new TTableHeaderCell(40, true));
    TCellPtr rowStart(new TRowStartCell(12));
    EXPECT_EQ(Written([&](TStream* s) { plain->WriteEmpty(s); }),
              M(5) + M(196) + M(6) + M(7) + M(196) + M(6) + "\r\n");
    EXPECT_EQ(Written([&](TStream* s) {
                  header->WriteOpenTag(s);
                  header->WriteCloseTag(s);
              }),
              M(5) + M(201) + M(33) + "40\"" + M(7) + M(201) + M(6) + "\r\n");
    // WriteOpenTag leaves the tag unfinished: entry 6, which WriteEmpty puts after it, is absent
    // here, so further attributes can still follow.
    EXPECT_EQ(Written([&](TStream* s) { rowStart->WriteOpenTag(s); }),
              M(5) + M(196) + M(29) + "12\"");

    TSpCell opaque(0, 0, TCellFill{false, kRed});
    opaque.Border(kBoxLeft) = Border(2, 0, kBlue);
    const std::string opaqueTag = Written([&](TStream* s) { opaque.WriteOpenTag(s); });
    TSpCell translucent(1, 0, TCellFill{false, 0x80FF0000});
    const std::string translucentTag = Written([&](TStream* s) { translucent.WriteOpenTag(s); });
    // Writing an open tag enters the sheet cell's box in the registry, so the tags must be written
    // first. The count of 2 also shows that the plain, header and row start cells above entered
    // nothing.
    ASSERT_EQ(THTMLClassRegistries::CellClasses().size(), 2u);
    EXPECT_EQ(THTMLClassRegistries::CellClasses()[0].background, kRed);
    EXPECT_EQ(THTMLClassRegistries::CellClasses()[0].borders[kBoxLeft], (THTMLBorder{kBlue, 2, 0}));
    // A translucent background is kept out of the class, which holds 0, and is written as an
    // attribute of its own, named by the colour in hexadecimal.
    EXPECT_EQ(THTMLClassRegistries::CellClasses()[1].background, 0u);
    EXPECT_EQ(opaqueTag, M(5) + M(196) + M(11) + THTMLClassRegistries::CellName(0) + "\"");
    EXPECT_EQ(translucentTag, M(5) + M(196) + M(11) + THTMLClassRegistries::CellName(1) + "\"" +
                                  M(13) + "col_80ff0000\"");

    // This cell is red like the first one but lacks its blue left border, so its box is a
    // different one and gets a third class. Both spans follow the class.
    TSpUnionCell onion(3, 2, 1, 0, 2, 2, kRed);
    EXPECT_EQ(Written([&](TStream* s) { onion.WriteOpenTag(s); }),
              opaqueTag.substr(0, opaqueTag.find(M(11))) + M(11) +
                  THTMLClassRegistries::CellName(2) + "\"" + M(197) + "2\"" + M(198) + "2\"");
}

// ---- The flattened form ----

struct TFlatStream {
    TempRef<TBufferStream> stream;
    explicit TFlatStream(bool highByteFirst, int32_t size = 1024) {
        stream.Attach(new TBufferStream(size, true));
        stream->SetSex(highByteFirst);
    }
    // The stream is flushed before its buffer is read, and the bytes are copied. The count is not
    // checked, so it must not exceed what was written.
    std::vector<uint8_t> Bytes(int32_t count) {
        stream->Flush();
        const auto* p = static_cast<const uint8_t*>(stream->Buffer(nullptr));
        return std::vector<uint8_t>(p, p + count);
    }
};

// The caller owns the new cell. Its borders mix a negative width, colours with all bits set and
// differing neighbour colours, so a lost sign or swapped fields would show. The spans agree with
// the ends: 5 - 1 = 4 and 6 - 2 = 4.
TSpUnionCell* FullUnion() {
    auto* cell = new TSpUnionCell(5, 6, 1, 2, 4, 4, 0x80102030);
    cell->Border(kBoxLeft) = TCellBorder{1, 2, 0xFF010203, 0xFF040506, kCellLinePlain};
    cell->Border(kBoxTop) = TCellBorder{-3, 4, 0xFF000000, 0, kCellLineGrid};
    cell->Border(kBoxRight) = TCellBorder{5, 0, 0x7F0A0B0C, 0x7F0A0B0C, kCellLineDashed};
    cell->Border(kBoxBottom) = TCellBorder{0, 7, 0xFFFFFFFF, 0x12345678, 9};
    return cell;
}

// The ends and spans of a union cell are not compared here; the caller checks them itself.
void ExpectSameSheetCell(const TSpCell& a, const TSpCell& b) {
    EXPECT_EQ(a.Kind(), b.Kind());
    EXPECT_EQ(a.Column(), b.Column());
    EXPECT_EQ(a.Row(), b.Row());
    EXPECT_EQ(a.ComplexBackground(), b.ComplexBackground());
    EXPECT_EQ(a.Background(), b.Background());
    for (int side = 0; side < 4; ++side)
        EXPECT_EQ(a.Border(side), b.Border(side)) << side;
}

TEST_F(TableCellsTest, EveryKindFlattensAndReadsBackInBothByteOrders) {
    for (const bool high : {false, true}) {
        TFlatStream flat(high);
        TCellPtr header(new TTableHeaderCell(300, true));
        TCellPtr rowStart(new TRowStartCell(0x0102));
        TCellPtr sheet(new TSpCell(7, 8, TCellFill{true, 0}));
        static_cast<TSpCell*>(sheet.get())->Border(kBoxTop) =
            TCellBorder{2, 1, 0xFF112233, 0xFF445566, kCellLineDashed};
        TCellPtr onion(FullUnion());
        for (TTableCell* cell : {header.get(), rowStart.get(), sheet.get(), onion.get()})
            cell->Flatten(flat.stream.Get());
        // Header 7 bytes, row start 6, sheet cell 77, union cell 85.
        EXPECT_EQ(flat.stream->GetPos(), 7 + 6 + 77 + 85);
        // The first 13 bytes are the header cell's 7 and the row start's 6, so the row start
        // begins at offset 7. Its height 0x0102 has two different bytes, which makes the byte
        // order visible.
        const std::vector<uint8_t> rowBytes = flat.Bytes(13);
        const std::vector<uint8_t> expected =
            high ? std::vector<uint8_t>{0, 0, 0, 2, 1, 2} : std::vector<uint8_t>{2, 0, 0, 0, 2, 1};
        EXPECT_EQ(std::vector<uint8_t>(rowBytes.begin() + 7, rowBytes.end()), expected) << high;

        // The cells do not say where they lie, so they have to be read back in the order they were
        // written.
        flat.stream->SetPos(0);
        TCellPtr header2(ReadTableCell(flat.stream.Get()));
        TCellPtr rowStart2(ReadTableCell(flat.stream.Get()));
        TCellPtr sheet2(ReadTableCell(flat.stream.Get()));
        ASSERT_TRUE(header2 && rowStart2 && sheet2);
        EXPECT_EQ(header2->Kind(), kTableCellHeader);
        EXPECT_TRUE(header2->StartsRow());
        EXPECT_EQ(static_cast<TTableHeaderCell*>(header2.get())->Width(), 300);
        EXPECT_EQ(static_cast<TRowStartCell*>(rowStart2.get())->Height(), 0x0102);
        ExpectSameSheetCell(*static_cast<TSpCell*>(sheet.get()),
                            *static_cast<TSpCell*>(sheet2.get()));

        // A union cell is no kind the reader makes: null, the position still at its kind; it
        // reads itself back.
        const int32_t at = flat.stream->GetPos();
        EXPECT_EQ(ReadTableCell(flat.stream.Get()), nullptr);
        EXPECT_EQ(flat.stream->GetPos(), at);
        // The zeros are placeholders that Unflatten must overwrite. It starts at the kind, which
        // is why the reader had to leave the position there.
        TCellPtr onion2(new TSpUnionCell(0, 0, 0, 0, 0, 0, 0));
        onion2->Unflatten(flat.stream.Get());
        auto* u1 = static_cast<TSpUnionCell*>(onion.get());
        auto* u2 = static_cast<TSpUnionCell*>(onion2.get());
        ExpectSameSheetCell(*u1, *u2);
        EXPECT_EQ(u2->EndColumn(), 5);
        EXPECT_EQ(u2->EndRow(), 6);
        EXPECT_EQ(u2->ColumnSpan(), 4);
        EXPECT_EQ(u2->RowSpan(), 4);
        EXPECT_EQ(flat.stream->GetPos(), 7 + 6 + 77 + 85);
    }
}

TEST_F(TableCellsTest, UnknownKindsGiveNoCellAndCutOrBadCellsFailCleanly) {
    for (const uint32_t kind : {0u, 4u, 5u, 0xFFFFFFFFu}) {
        TFlatStream flat(false, 16);
        *flat.stream.Get() << kind;
        flat.stream->SetPos(0);
        EXPECT_EQ(ReadTableCell(flat.stream.Get()), nullptr) << kind;
        EXPECT_EQ(flat.stream->GetPos(), 0);
    }
    // Every cut of a sheet cell, inside its kind too, throws the stream's error.
    TFlatStream whole(true);
    TCellPtr sheet(new TSpCell(1, 2, TCellFill{false, kRed}));
    sheet->Flatten(whole.stream.Get());
    const std::vector<uint8_t> bytes = whole.Bytes(77);
    // Lengths 0 to 3 end inside the four-byte kind. They must throw as well, and not answer null
    // as a complete but unknown kind does.
    for (int32_t length = 0; length < 77; ++length) {
        TempRef<TPtrStream> cut;
        cut.Attach(new TPtrStream(bytes.data(), length));
        // The cut stream needs the byte order of the writing one; otherwise the kind would be read
        // as another number and the cuts would not test what they should.
        cut->SetSex(true);
        const int32_t status = ErrorStatusOf([&] { TCellPtr(ReadTableCell(cut.Get())); });
        EXPECT_NE(status, 0) << length;
    }
    // A flag byte that is neither 0 nor 1.
    TFlatStream bad(false, 7);
    *bad.stream.Get() << uint32_t{kTableCellHeader};
    bad.stream->WriteByte(2);
    *bad.stream.Get() << int16_t{5};
    bad.stream->SetPos(0);
    EXPECT_ERROR_STATUS(TCellPtr(ReadTableCell(bad.stream.Get())), kStatusBadParameter);
}

} // namespace table_cells_test
