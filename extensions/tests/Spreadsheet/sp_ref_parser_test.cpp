// The reference parsers of both notations as a table of texts, receivers and what they give.
#include "core/kernel/object.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Checks the parsers of A1 and R1C1 references from plain text, from a stream with a position and
// into a token. A table pins the coordinates, marks, kind and consumed length each text gives, and
// a round trip writes cells with SpAppendCellText and expects the parser to return what was
// written. The fixture keeps the parser scope open while each test runs. Ranges carry exclusive
// ends throughout, so cell B2 on plane 1 is the range 2,2,1 to 3,3,2.
class SpRefParserTest : public KernelTest {
protected:
    // The kernel comes up first and the parser scope opens on top of it; TearDown takes the same
    // two steps backwards.
    void SetUp() override {
        KernelTest::SetUp();
        parsers = std::make_unique<TRefParserScope>();
    }
    void TearDown() override {
        // Closed by hand, because the member itself would be destroyed only after the kernel had
        // been taken down.
        parsers.reset();
        KernelTest::TearDown();
    }
    std::unique_ptr<TRefParserScope> parsers;
};

// Start of a dimension that the text leaves open; its end is then 0. C:E gives columns 3 to 6 and
// rows W to 0.
constexpr int16_t W = kSpWholeStart;
constexpr int32_t kCell = kSpRefKindCell;
constexpr int32_t kRange = kSpRefKindRange;

// Marks 0x1, 0x2 and 0x4 say that column, row and plane are fixed rather than relative. The second
// corner of a range uses the same bits shifted by three, so R1C1:R2C2 gives 0x1 + 0x2 + 0x8 + 0x10
// = 0x1B. When kind holds a status, the fields after it are not compared.
struct TCase {
    const char16_t* text;
    bool rc;
    T3DCoords receiver; // (0,0,0): none
    int32_t kind;       // or the status answered
    T3DRange result;    // a cell: its one-cell range
    uint16_t marks;
    int32_t consumed;
};

// A1 text takes its missing plane from the receiver: A1 read from plane 3 lands on plane 3, and
// without a receiver on plane 1 with mark 0x4. R1C1 text counts from the receiver too, so R[-4]C
// at row 5 gives row 1, while R[-5]C would give row 0 and is refused. In $C5:A1 the column marks
// differ, so columns stay 3 and 1 as written and just the rows 5 and 1 are exchanged.
TEST_F(SpRefParserTest, TextsGiveTheirCoordinatesMarksAndKinds) {
    const T3DCoords none(0, 0, 0);
    const TCase cases[] = {
        // A1
        {u"A1", false, {5, 5, 3}, kCell, T3DRange::Of(1, 1, 3, 2, 2, 4), 0, 2},
        {u"A1", false, none, kCell, T3DRange::Of(1, 1, 1, 2, 2, 2), 0x4, 2},
        {u"$B$7", false, {1, 1, 1}, kCell, T3DRange::Of(2, 7, 1, 3, 8, 2), 0x3, 4},
        {u"b$7+1", false, {1, 1, 1}, kCell, T3DRange::Of(2, 7, 1, 3, 8, 2), 0x2, 3},
        {u"[2]C4", false, {1, 1, 1}, kCell, T3DRange::Of(3, 4, 2, 4, 5, 3), 0, 5},
        {u"[$2]C4", false, {1, 1, 1}, kCell, T3DRange::Of(3, 4, 2, 4, 5, 3), 0x4, 6},
        {u"WQJ16000",
         false,
         {1, 1, 1},
         kCell,
         T3DRange::Of(16000, 16000, 1, 16001, 16001, 2),
         0,
         8},
        {u"C:E", false, {1, 1, 1}, kRange, T3DRange::Of(3, W, 1, 6, 0, 2), 0, 3},
        {u"3:5", false, {1, 1, 1}, kRange, T3DRange::Of(W, 3, 1, 0, 6, 2), 0, 3},
        {u"A1:B2", false, {1, 1, 1}, kRange, T3DRange::Of(1, 1, 1, 3, 3, 2), 0, 5},
        {u"[1]:[3]", false, {1, 1, 1}, kRange, T3DRange::Of(W, W, 1, 0, 0, 4), 0, 7},
        {u"[]A1:B2", false, {1, 1, 1}, kRange, T3DRange::Of(1, 1, W, 3, 3, 0), 0, 7},
        // Reversed corners with equal marks are exchanged whole.
        {u"C5:A1", false, {1, 1, 1}, kRange, T3DRange::Of(1, 1, 1, 4, 6, 2), 0, 5},
        // With different marks only the dimensions whose marks agree.
        {u"$C5:A1", false, {1, 1, 1}, kRange, T3DRange::Of(3, 1, 1, 2, 6, 2), 0x1, 6},
        // Letters or numbers of 16001 and more, and cut-off references.
        {u"WQK1", false, {1, 1, 1}, kStatusSpBadReference, {}, 0, 0},
        {u"A16001", false, {1, 1, 1}, kStatusSpBadReference, {}, 0, 0},
        {u"A1:", false, {1, 1, 1}, kStatusSpBadReference, {}, 0, 0},
        {u"SUM(", false, {1, 1, 1}, kStatusSpNoReference, {}, 0, 0},
        {u"", false, {1, 1, 1}, kStatusSpNoReference, {}, 0, 0},
        // R1C1 from row 5.
        {u"R[-4]C", true, {3, 5, 1}, kCell, T3DRange::Of(3, 1, 1, 4, 2, 2), 0, 6},
        {u"R[-5]C", true, {3, 5, 1}, kStatusSpBadReference, {}, 0, 0},
        {u"R1C1", true, {3, 5, 1}, kCell, T3DRange::Of(1, 1, 1, 2, 2, 2), 0x3, 4},
        {u"rc[+2]", true, {3, 5, 1}, kCell, T3DRange::Of(5, 5, 1, 6, 6, 2), 0, 6},
        {u"R2", true, {3, 5, 1}, kRange, T3DRange::Of(W, 2, 1, 0, 3, 2), 0x12, 2},
        {u"R1C1:R2C2", true, {3, 5, 1}, kRange, T3DRange::Of(1, 1, 1, 3, 3, 2), 0x1B, 9},
        {u"RC", true, none, kStatusSpBadReference, {}, 0, 0},
        {u"R16001C1", true, {3, 5, 1}, kStatusSpBadReference, {}, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) +
                     (c.rc ? " (R1C1)" : ""));
        T3DCoords cell;
        T3DRange range;
        uint16_t marks = 0;
        // Starts at a value no case expects, so a parser that leaves it unset is noticed.
        int32_t consumed = -1;
        // The coordinates 0,0,0 stand for a null receiver pointer, since the table cannot hold the
        // absence itself.
        const bool hasReceiver = !c.receiver.IsNull();
        const int32_t kind =
            SpParseReferenceText(c.rc ? kSpParseRC : 0, c.text, &cell, &range,
                                 hasReceiver ? &c.receiver : nullptr, &marks, &consumed);
        EXPECT_EQ(kind, c.kind);
        if (kind == kCell) {
            // A cell is widened to its one-cell range, so that cells and ranges share one result
            // column: 1,1,3 becomes 1,1,3 to 2,2,4.
            EXPECT_EQ(T3DRange::Of(cell.col, cell.row, cell.plane, cell.col + 1, cell.row + 1,
                                   cell.plane + 1),
                      c.result);
        } else if (kind == kRange) {
            EXPECT_EQ(range, c.result);
        }
        if (kind == kCell || kind == kRange) {
            EXPECT_EQ(marks, c.marks);
            EXPECT_EQ(consumed, c.consumed);
        }
    }
}

TEST_F(SpRefParserTest, AStreamMovesBehindTheReferenceOrStaysWhereItWas) {
    const std::u16string text = u"xA1*2";
    TPtrStream in(text.data(), static_cast<int32_t>(text.size() * 2));
    in.SetEncoding(kEncodingUnicode);
    // Positions count bytes, two to each character: 2 skips the x, and A1 takes four more, which
    // leaves the stream at 6.
    in.SetPos(2);
    T3DCoords cell;
    uint16_t marks = 0;
    const T3DCoords own(1, 1, 1);
    EXPECT_EQ(SpParseReference(0, &in, &cell, nullptr, &own, &marks), kCell);
    EXPECT_EQ(in.GetPos(), 6);
    // The stream now stands at the asterisk, where no reference starts, so the position must stay
    // at 6.
    EXPECT_EQ(SpParseReference(0, &in, &cell, nullptr, &own, &marks), kStatusSpNoReference);
    EXPECT_EQ(in.GetPos(), 6);
}

TEST_F(SpRefParserTest, WrittenTextsReadBackToTheSameReference) {
    // Relative R1C1 parts are counted from here. The plane equals that of the written cells, so
    // the texts need not tell planes apart.
    const T3DCoords own(7, 9, 2);
    // The columns sit where the letters change length: 26 is Z, 27 is AA, 702 is ZZ, 703 is AAA,
    // and 16000 is the last column.
    for (const bool rc : {false, true})
        for (const int16_t col : {1, 26, 27, 702, 703, 16000})
            for (const int16_t row : {1, 16000})
                for (const uint16_t marks : {0, 1, 2, 3}) {
                    std::u16string text;
                    SpAppendCellText(T3DCoords(col, row, 2), marks, &own, rc, &text);
                    SCOPED_TRACE(std::string(text.begin(), text.end()));
                    T3DCoords back;
                    uint16_t parsed = 0;
                    ASSERT_EQ(SpParseReferenceText(rc ? kSpParseRC : 0, text, &back, nullptr, &own,
                                                   &parsed, nullptr),
                              kCell);
                    EXPECT_EQ(back, T3DCoords(col, row, 2));
                    // The writer was given column and row marks, so other bits the parser may set
                    // are masked out.
                    EXPECT_EQ(parsed & 3, marks);
                }
    EXPECT_EQ(SpColumnLetters(16000), u"WQJ");
    EXPECT_EQ(SpColumnLetters(703), u"AAA");
}

TEST_F(SpRefParserTest, ATextBecomesARangeTokenInEitherNotation) {
    CObject* sheet = new CObject;
    TToken token;
    ASSERT_EQ(ReadRangeFromTokenStream(sheet, 0, CStr(u"B2"), &token), 0);
    ASSERT_NE(token.PartCode(), nullptr);
    EXPECT_EQ(token.PartCode()->Type(), static_cast<uint32_t>(kCell));
    T3DRange range;
    // The payload of the part code is the address of a T3DRange, even when its type says cell, so
    // the range is copied out before it is compared.
    std::memcpy(static_cast<void*>(&range),
                reinterpret_cast<const void*>(token.PartCode()->payload), sizeof range);
    EXPECT_EQ(range, T3DRange::Of(2, 2, 1, 3, 3, 2));
    // Not all of it in A1: the second notation reads the whole text.
    const uint16_t rc = kSpParseRC;
    // Read as A1, this text yields cell R1 and leaves C1:R2C3 over, which is why the R1C1 reading
    // has to take it.
    ASSERT_EQ(ReadRangeFromTokenStream(sheet, 0, CStr(u"R1C1:R2C3"), &token, &rc), 0);
    EXPECT_EQ(token.PartCode()->Type(), static_cast<uint32_t>(kRange));
    std::memcpy(static_cast<void*>(&range),
                reinterpret_cast<const void*>(token.PartCode()->payload), sizeof range);
    EXPECT_EQ(range, T3DRange::Of(1, 1, 1, 4, 3, 2));
    // Whole columns are made valid.
    ASSERT_EQ(ReadRangeFromTokenStream(sheet, 0, CStr(u"C:D"), &token), 0);
    std::memcpy(static_cast<void*>(&range),
                reinterpret_cast<const void*>(token.PartCode()->payload), sizeof range);
    EXPECT_EQ(range.colStart, 3);
    // The parser leaves the rows of C:D open; here they arrive as 1 to kSpEndLine, real bounds a
    // caller can use.
    EXPECT_EQ(range.rowStart, 1);
    EXPECT_EQ(range.rowEnd, kSpEndLine);
    EXPECT_EQ(ReadRangeFromTokenStream(sheet, 0, CStr(u"SUM"), &token), kStatusSpNotARange);
    EXPECT_EQ(token.Object(), sheet);
    // Emptied first, so that the token no longer names the sheet when the test gives up its own
    // reference.
    token = TToken();
    sheet->Release();
}

} // namespace
