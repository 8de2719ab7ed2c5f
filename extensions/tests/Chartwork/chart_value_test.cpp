// Chart cells: numbers, text references and the empty value, the number acceptance of GetNum,
// the replacing and adding setters, and texts of the string pool.
#include "extensions/Chartwork/model/chart_value.h"

#include "core/kernel/class_list.h"
#include "core/numeric/float_helpers.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/kernel_fixture.h"
#include "components/tests/styles/style_cluster_fixture.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

using ChartValueTest = KernelTest;

// The NaN of code 255: exponent all ones, the quiet bit, 255 in bits 5 to 12, low word 0.
constexpr unsigned long long kEmpty = 0x7FF81FE000000000ull;

// Comparing bit patterns is needed because a NaN never equals itself and -0.0 equals 0.0, so
// comparing doubles would miss both differences.
uint64_t Bits(double d) {
    return std::bit_cast<uint64_t>(d);
}

double FromBits(uint64_t b) {
    return std::bit_cast<double>(b);
}

} // namespace

TEST_F(ChartValueTest, TheEmptyCellIsTheNaNOfCode255) {
    EXPECT_EQ(TGValue::EmptyBits(), Bits(VHNaN(255)));
    // Worked through: the high word is 0x7FF81FE0, shifting it right by 5 leaves 0xFF in the low
    // eight bits, and that is 255.
    EXPECT_EQ(((TGValue::EmptyBits() >> 32) >> 5) & 0xFF, 255u);
    EXPECT_EQ(TGValue::EmptyBits() & 0xFFFFFFFFu, 0u);
    EXPECT_EQ(TGValue::Empty().Bits(), kEmpty);
}

TEST_F(ChartValueTest, SetNumNeverLeavesATextReferencePattern) {
    TGValue cell;
    // A high word of 0x7FFF00FD marks a text reference and the low word is its index, here 3.
    // Stored as a number, such a pattern would turn the cell into a reference to a text nobody put
    // there, so SetNum stores the empty value.
    cell.SetNum(FromBits(0x7FFF00FD00000003ull));
    EXPECT_EQ(cell.Bits(), kEmpty);
    // A cell that is no text reference answers index 0, which no pooled text uses.
    EXPECT_EQ(cell.GetTextIndex(), 0);
    EXPECT_FALSE(cell.IsTextReference());
    // Any other NaN, and the infinities, are kept as given.
    for (const uint64_t b : {0x7FF8000000000001ull, 0xFFF4000000000000ull, 0x7FF0000000000000ull,
                             0xFFF0000000000000ull}) {
        // 0xFFF4000000000000 has the quiet bit clear; arithmetic on the way in would set that bit
        // and alter the pattern.
        cell.SetNum(FromBits(b));
        EXPECT_EQ(cell.Bits(), b) << std::hex << b;
    }
}

TEST_F(ChartValueTest, GetNumFollowsTheAcceptanceFlags) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        uint16_t flags;
        bool answer;
        uint64_t out;
    };
    // As the rows show, positive numbers pass unchanged under each flag set tried. Zero is refused
    // by 0x0001 or 0x0100, negatives by 0x0002, 0x0200 or 0x0400. 0x0400 also flips the sign of
    // what is handed out for zero and negatives: -3.5 gives 3.5 and false, 0.0 gives -0.0 and
    // true, while 2.0 stays 2.0.
    const Case cases[] = {
        {-3.5, 0x0400, false, Bits(3.5)},  {0.0, 0x0400, true, Bits(-0.0)},
        {0.0, 0x0401, false, Bits(-0.0)},  {-3.5, 0x0000, true, Bits(-3.5)},
        {-3.5, 0x0001, true, Bits(-3.5)},  {-3.5, 0x0002, false, Bits(-3.5)},
        {-3.5, 0x0200, false, Bits(-3.5)}, {0.0, 0x0001, false, Bits(0.0)},
        {0.0, 0x0100, false, Bits(0.0)},   {0.0, 0x0002, true, Bits(0.0)},
        {2.0, 0x0703, true, Bits(2.0)},    {inf, 0x0703, true, Bits(inf)},
        {inf, 0xFFFF, true, Bits(inf)},    {-inf, 0x0002, false, Bits(-inf)},
        {-inf, 0x0200, false, Bits(-inf)}, {-inf, 0x0400, false, Bits(inf)},
        {-inf, 0x0101, true, Bits(-inf)},
    };
    for (const Case& c : cases) {
        const TGValue cell = TGValue::Number(c.value);
        // No row expects 123.0, so a GetNum that refused without writing would be caught: the
        // number is handed out even when the answer is false.
        double out = 123.0;
        EXPECT_EQ(cell.GetNum(&out, c.flags), c.answer) << c.value << " " << c.flags;
        EXPECT_EQ(Bits(out), c.out) << c.value << " " << c.flags;
    }
}

TEST_F(ChartValueTest, GetNumOfANaNAnswersFalseAndHandsOutTheRawBits) {
    for (const uint64_t b : {kEmpty, 0x7FFF00FD00000002ull, 0xFFF8000000000000ull}) {
        double out = 0;
        // Flags of 0 refuse no number in the table above, so the false answer comes from the NaN
        // alone.
        EXPECT_FALSE(TGValue::FromBits(b).GetNum(&out, 0)) << std::hex << b;
        EXPECT_EQ(Bits(out), b);
    }
}

TEST_F(ChartValueTest, ReplacingKeepsTheBetterNumberAndFillsEmptyCells) {
    TGValue cell = TGValue::Empty();
    cell.ReplaceNumIfBigger(5);
    EXPECT_EQ(cell.Raw(), 5.0);
    cell.SetNum(7.0);
    cell.ReplaceNumIfBigger(5);
    EXPECT_EQ(cell.Raw(), 7.0);
    // A NaN offered as replacement is ignored in both directions; otherwise one empty source cell
    // would wipe out a running minimum or maximum.
    cell.ReplaceNumIfSmaller(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(cell.Raw(), 7.0);
    cell.ReplaceNumIfSmaller(6);
    EXPECT_EQ(cell.Raw(), 6.0);
    cell.ReplaceNumIfBigger(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(cell.Raw(), 6.0);
    // A text reference holds no number: it is replaced.
    TGValue text = TGValue::FromBits(0x7FFF00FD00000001ull);
    text.ReplaceNumIfSmaller(-1);
    EXPECT_EQ(text.Raw(), -1.0);
    // A stored text pattern becomes the empty value.
    TGValue e = TGValue::Empty();
    // The empty cell does take the offered value, but the store follows the same rule as SetNum,
    // so no reference to text 9 appears.
    e.ReplaceNumIfBigger(FromBits(0x7FFF00FD00000009ull));
    EXPECT_EQ(e.Bits(), kEmpty);
}

TEST_F(ChartValueTest, AddNumLeavesTextReferencesAndEmptyCellsEmpty) {
    TGValue text = TGValue::FromBits(0x7FFF00FD00000004ull);
    // Plain addition would not do: hardware commonly carries a NaN's payload through a sum, and
    // the result would still look like a reference to text 4.
    text.AddNum(2);
    EXPECT_EQ(text.Bits(), kEmpty);
    TGValue empty = TGValue::Empty();
    empty.AddNum(2);
    EXPECT_EQ(empty.Bits(), kEmpty);
    TGValue number = TGValue::Number(1.5);
    number.AddNum(2);
    EXPECT_EQ(number.Raw(), 3.5);
    TGValue inf = TGValue::Number(std::numeric_limits<double>::infinity());
    // Opposite infinities add up to a NaN, which has to stay distinct from a text reference.
    inf.AddNum(-std::numeric_limits<double>::infinity());
    EXPECT_TRUE(inf.IsNaN());
    EXPECT_FALSE(inf.IsTextReference());
}

TEST_F(ChartValueTest, TextsComeFromThePoolOnlyForPositiveIndexesItHolds) {
    CStrList* pool = new CStrList(nullptr, 0, 0);
    CStr text("Umsatz");
    TGValue cell;
    cell.SetText(pool, &text);
    EXPECT_TRUE(cell.IsTextReference());
    EXPECT_TRUE(cell.IsNaN());
    ASSERT_GT(cell.GetTextIndex(), 0);
    CStr* got = nullptr;
    ASSERT_TRUE(cell.GetText(pool, &got));
    EXPECT_EQ(got->ToUTF8(), "Umsatz");
    // GetText hands out a reference that the caller has to release.
    got->Release();
    double out;
    EXPECT_FALSE(cell.GetNum(&out, 0));
    // A marker address that is only compared, never dereferenced: a failing GetText must leave the
    // caller's pointer as it was.
    CStr* untouched = reinterpret_cast<CStr*>(0x1234);
    // The indexes are zero, -1, the most negative 32-bit value, and 99, which lies beyond a pool
    // holding one text.
    for (const uint32_t low : {0u, 0xFFFFFFFFu, 0x80000000u, 99u}) {
        const TGValue bad = TGValue::FromBits((uint64_t{0x7FFF00FD} << 32) | low);
        EXPECT_FALSE(bad.GetText(pool, &untouched)) << low;
        EXPECT_EQ(untouched, reinterpret_cast<CStr*>(0x1234));
    }
    // The low word is read as a signed number, so all ones give -1 and not 4294967295.
    EXPECT_EQ(TGValue::FromBits(0x7FFF00FDFFFFFFFFull).GetTextIndex(), -1);
    pool->Release();
}

TEST_F(ChartValueTest, ATextMovesToAnotherPool) {
    CStrList* from = new CStrList(nullptr, 0, 0);
    CStrList* to = new CStrList(nullptr, 0, 0);
    CStr a("a"), b("b");
    // With "a" already in the target pool, an index carried over unchanged could name the wrong
    // text; the transfer has to find or add "b" there and store that index.
    to->InsertInOrder(a);
    TGValue cell;
    cell.SetText(from, &b);
    cell.TransferTextIndex(from, to);
    CStr* got = nullptr;
    ASSERT_TRUE(cell.GetText(to, &got));
    EXPECT_EQ(got->ToUTF8(), "b");
    got->Release();
    from->Release();
    to->Release();
}

TEST_F(ChartValueTest, TheRecordsAreRegisteredWithTheirFields) {
    const int32_t cell = gClassList->IndexOf(kTGValueRecordTag);
    ASSERT_GT(cell, 0);
    const TClassRecord* record = gClassList->Record(cell);
    ASSERT_EQ(record->fields.size(), 1u);
    EXPECT_EQ(record->fields[0].fieldTag, kTGValueCellField);
    EXPECT_EQ(record->fields[0].typeId, 0x45840u);
    EXPECT_EQ(record->instanceSize, 8);
    const int32_t text = gClassList->IndexOf(kTGTextValueRecordTag);
    ASSERT_GT(text, 0);
    // 14 is the 8-byte cell, the 2-byte kind and the 4-byte part with no padding between them; the
    // part therefore starts at 10.
    EXPECT_EQ(gClassList->Record(text)->instanceSize, 14);
    // The count of three includes the fields reached through the record's chain, so the cell's own
    // field belongs to it.
    EXPECT_EQ(gClassList->ChainFields(text).size(), 3u);
}

namespace {

// The cluster is opened after the kernel is set up and closed before it is torn down, so it never
// outlives the kernel it works on.
class ChartValueListTest : public KernelTest, protected TStoredListCluster {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        OpenCluster();
    }
    void TearDown() override {
        CloseCluster();
        KernelTest::TearDown();
    }
};

} // namespace

// A category-name element keeps its part index straight after the kind (at 10): a list of
// them stored high byte first reads back as written, not shifted by an alignment gap.
TEST_F(ChartValueListTest, TextValuesStoredHighByteFirstReadTheSame) {
    CFixedList* list = NewHead<CFixedList>(0x63677476, [](CObject* placeholder) {
        // The element size is the C++ size of the struct, while the record tag tells the list
        // which fields to convert; the two have to describe the same layout.
        return new CFixedList(placeholder, sizeof(TGTextValue), 0, 0, 0, kTGTextValueRecordTag);
    });
    TGTextValue written[2];
    written[0].cell.SetNum(2.5);
    written[0].kind = 0x0102;
    // The bytes differ from one another, so a wrong order or shift shows: a kind of 0x0102 left
    // unswapped would read as 0x0201.
    written[0].part = 0x01020304;
    written[1].cell.SetNum(-7.0);
    written[1].kind = 3;
    written[1].part = 12;
    list->InsertBefore(1, &written[0], true);
    list->InsertBefore(2, &written[1], true);
    // The sizes follow the field order cell, kind, part and add up to the 14 bytes of one element.
    CFixedList* back = ReadHighByteFirst(list, {8, 2, 4});
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_GT(back->StructureIndex(), 0);
    for (int32_t i = 1; i <= 2; ++i) {
        TGTextValue got;
        // List positions start at 1 and the array at 0, hence the i - 1 below.
        back->GetAt(i, &got);
        EXPECT_EQ(got.cell.Raw(), written[i - 1].cell.Raw()) << i;
        EXPECT_EQ(got.kind, written[i - 1].kind) << i;
        EXPECT_EQ(got.part, written[i - 1].part) << i;
    }
}
