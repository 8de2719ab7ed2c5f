// Cell-data records: their layout, the plain writer with its undo and used-area reports, the
// optional words, cleaning of clones and the stored form in both byte orders.
#include "extensions/Spreadsheet/model/cell_data_list.h"

#include "core/kernel/class_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/stream_test_medium.h"
#include "extensions/tests/Spreadsheet/sheet_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using CellDataTest = SheetTest;

std::vector<uint8_t> RecordBytes(CCellDataList* list, int32_t index) {
    std::vector<uint8_t> out(list->ElementSize(index));
    uint32_t size = 0;
    if (!out.empty()) list->GetAt(index, out.data(), static_cast<uint32_t>(out.size()), &size);
    return out;
}

TExtendedDataParams Text(const std::u16string& s) {
    TExtendedDataParams p;
    p.flags = kCellKindText;
    p.SetPayload(s.data(), static_cast<uint32_t>(s.size() * 2));
    return p;
}

struct THeldParams {
    TExtendedDataParams params;
    ~THeldParams() { FreeExtendedData(&params); }
};

} // namespace

TEST_F(CellDataTest, KindFourWithFormulaAndUnionIsEighteenBytes) {
    TExtendedDataParams p = Number(1.5);
    p.flags |= kCellHasFormula | kCellHasUnion;
    p.formula = 0x11111111;
    p.unionIndex = 0x2222;
    const int32_t index = Cells()->AddCellData(&p);
    const std::vector<uint8_t> record = RecordBytes(Cells(), index);
    ASSERT_EQ(record.size(), 18u);
    double value;
    std::memcpy(&value, record.data() + 2, 8);
    EXPECT_EQ(value, 1.5);
    uint32_t formula, unionIndex;
    std::memcpy(&formula, record.data() + 10, 4);
    std::memcpy(&unionIndex, record.data() + 14, 4);
    EXPECT_EQ(formula, 0x11111111u);
    EXPECT_EQ(unionIndex, 0x2222u);
    TCellDataSp head;
    Cells()->GetCellData(index, &head);
    EXPECT_EQ(head.formula, 0x11111111u);
    EXPECT_EQ(head.dependency, 0u);
    EXPECT_EQ(head.unionIndex, 0x2222u);
}

TEST_F(CellDataTest, TheSameTextAgainChangesNothing) {
    THeldParams text{Text(u"Zelle")};
    const int32_t index = Cells()->AddCellData(&text.params);
    const std::vector<uint8_t> before = RecordBytes(Cells(), index);
    TNotingUndo undo(sheet);
    THeldParams again{Text(u"Zelle")};
    again.params.changed = 42;
    const T3DCoords at(1, 1, 1);
    EXPECT_TRUE(Cells()->WriteValue(index, &again.params, sheet, &undo, &at, true));
    EXPECT_EQ(again.params.changed, 42);
    EXPECT_EQ(RecordBytes(Cells(), index), before);
    EXPECT_TRUE(undo.saved.empty());
    EXPECT_TRUE(sheet->calls.empty());

    THeldParams other{Text(u"Zellen")};
    EXPECT_FALSE(Cells()->WriteValue(index, &other.params, sheet, &undo, &at, true));
    EXPECT_EQ(other.params.changed, 1);
    ASSERT_EQ(undo.saved.size(), 1u);
    EXPECT_EQ(undo.saved[0].parts, kUndoPartValue | kUndoPartKind);
    EXPECT_EQ(RecordBytes(Cells(), index).size(), 2u + 12);
}

TEST_F(CellDataTest, AChangeOfKindKeepsWordsAndFlags) {
    TExtendedDataParams p;
    p.flags = kCellKindFixed | kCellHasFormula | kCellHasDependency | kCellHasUnion | 0x0320 |
              kCellBorderMark;
    p.value1 = 0x00018000; // 1.5
    p.formula = 5;
    p.dependency = 6;
    p.unionIndex = 7;
    const int32_t index = Cells()->AddCellData(&p);
    THeldParams text{Text(u"ab")};
    Cells()->WriteValue(index, &text.params, nullptr, nullptr, nullptr, true);
    TCellDataSp head;
    Cells()->GetCellData(index, &head);
    EXPECT_EQ(head.flags, (p.flags & ~kCellKindMask) | kCellKindText);
    EXPECT_EQ(head.formula, 5u);
    EXPECT_EQ(head.dependency, 6u);
    EXPECT_EQ(head.unionIndex, 7u);
    EXPECT_EQ(RecordBytes(Cells(), index).size(), 2u + 12 + 4);
    EXPECT_EQ(head.value1, 5u) << "the short form reads bytes 2-5 whatever they hold, no text";
    THeldParams back;
    Cells()->GetExtendedCellData(index, &back.params);
    ASSERT_EQ(back.params.payloadLength, 4u);
    EXPECT_EQ(std::memcmp(back.params.payload, u"ab", 4), 0);
}

TEST_F(CellDataTest, AShortRecordOfAnotherKindIsReportedAsAChange) {
    struct Case {
        const char* name;
        TExtendedDataParams from, to;
        int32_t changed;
    };
    TExtendedDataParams none, covered, one = Number(1.0), fixedOne;
    covered.flags = kCellKindCovered;
    covered.value1 = 2;
    fixedOne.flags = kCellKindFixed;
    fixedOne.value1 = 0x00010000;
    const Case cases[] = {
        {"a number over a covered cell", covered, one, 1},
        {"a covered mark over a number", one, covered, 1},
        {"an emptied number", one, none, 1},
        {"a number into an empty record", none, one, 1},
        {"the same number of another kind", fixedOne, one, 1},
    };
    const T3DCoords at(2, 2, 1);
    for (const Case& c : cases) {
        TExtendedDataParams from = c.from, to = c.to;
        const int32_t index = Cells()->AddCellData(&from);
        to.changed = 0;
        EXPECT_FALSE(Cells()->WriteValue(index, &to, sheet, nullptr, &at, true)) << c.name;
        EXPECT_EQ(to.changed, c.changed) << c.name;
        EXPECT_EQ(Cells()->FlagsAt(index) & kCellKindMask, c.to.Kind()) << c.name;
    }
}

TEST_F(CellDataTest, DroppingTheFormulaOfAnEmptyCellShrinksItAndTheUsedArea) {
    TExtendedDataParams empty;
    const T3DCoords at(4, 5, 1);
    const int32_t index = Tree()->NewCell(at, &empty);
    sheet->calls.clear();
    Cells()->SetFormula(index, 0x99, sheet, &at);
    ASSERT_EQ(Cells()->ElementSize(index), 6u);
    Cells()->SetFormula(index, 0, sheet, nullptr); // the coordinates come from the index
    EXPECT_EQ(Cells()->ElementSize(index), 2u);
    EXPECT_EQ(Cells()->FlagsAt(index) & kCellHasFormula, 0);
    ASSERT_EQ(sheet->calls.size(), 2u);
    EXPECT_EQ(sheet->calls[0], (TMaxUseCall{kMaxUseContent | kMaxUseArea, at, true}));
    EXPECT_EQ(sheet->calls[1], (TMaxUseCall{kMaxUseContent | kMaxUseArea, at, false}));
}

TEST_F(CellDataTest, TheUsedAreaFollowsTheKindAndZeroNumbers) {
    struct Case {
        TExtendedDataParams from, to;
        std::vector<TMaxUseCall> calls;
    };
    const T3DCoords at(2, 3, 1);
    TExtendedDataParams none, zero = Number(0.0), one = Number(1.0), fixedZero;
    fixedZero.flags = kCellKindFixed;
    const Case cases[] = {
        {none, one, {{kMaxUseAll, at, true}}},
        {one, none, {{kMaxUseAll, at, false}}},
        {zero, one, {{kMaxUseShown | kMaxUseArea, at, true}}},
        {one, fixedZero, {{kMaxUseShown | kMaxUseArea, at, false}}},
        {zero, fixedZero, {}},
    };
    for (const Case& c : cases) {
        TExtendedDataParams from = c.from, to = c.to;
        const int32_t index = Cells()->AddCellData(&from);
        sheet->calls.clear();
        Cells()->WriteValue(index, &to, sheet, nullptr, &at, true);
        EXPECT_EQ(sheet->calls, c.calls) << from.Kind() << "->" << to.Kind();
    }
}

TEST_F(CellDataTest, WordsAreAddedReplacedAndRemovedInPlace) {
    TExtendedDataParams p = Number(3.0);
    const int32_t index = Cells()->AddCellData(&p);
    Cells()->SetDependency(index, 8);
    Cells()->SetUnionIndex(index, 9, nullptr, nullptr);
    Cells()->SetFormula(index, 7, nullptr, nullptr);
    EXPECT_EQ(Cells()->ElementSize(index), 22u);
    TCellDataSp head;
    Cells()->GetCellData(index, &head);
    EXPECT_EQ(head.formula, 7u);
    EXPECT_EQ(head.dependency, 8u);
    EXPECT_EQ(head.unionIndex, 9u);
    Cells()->SetDependency(index, 0);
    Cells()->GetCellData(index, &head);
    EXPECT_EQ(head.formula, 7u);
    EXPECT_EQ(head.unionIndex, 9u);
    EXPECT_EQ(Cells()->ElementSize(index), 18u);
    EXPECT_EQ(Cells()->GetAttachedObject(index), 7u);
    EXPECT_EQ(Cells()->GetAttachedObject(999), 0u);
    EXPECT_EQ(Cells()->GetDependency(999), 0u);
}

TEST_F(CellDataTest, ChangingFlagsLeavesTheLayoutAlone) {
    TExtendedDataParams p = Number(3.0);
    const int32_t index = Cells()->AddCellData(&p);
    TNotingUndo undo(sheet);
    EXPECT_TRUE(Cells()->ChangeFlags(index, 0xFFFF, 0xFFFF, &undo, nullptr));
    const uint16_t flags = Cells()->FlagsAt(index);
    EXPECT_EQ(flags & (kCellHasFormula | kCellHasDependency | kCellHasUnion), 0);
    EXPECT_EQ(flags & kCellKindMask, kCellKindDouble) << "kind 15 has another layout";
    EXPECT_EQ(Cells()->ElementSize(index), 10u);
    EXPECT_TRUE(flags & kCellBorderMark);
    ASSERT_EQ(undo.saved.size(), 1u);
    EXPECT_TRUE(Cells()->ChangeFlags(index, kCellKindDate, kCellKindMask, &undo, nullptr));
    EXPECT_EQ(Cells()->FlagsAt(index) & kCellKindMask, kCellKindDate) << "same layout";
    EXPECT_EQ(undo.saved.size(), 2u) << "recorded whenever an undo record is given";
}

TEST_F(CellDataTest, CleaningAClonedListDropsTransientRecordsAndDependencies) {
    TExtendedDataParams transient = Number(1.0), kept = Number(2.0);
    transient.flags |= kCellTransient;
    kept.flags |= kCellHasDependency;
    kept.dependency = 44;
    const int32_t a = Cells()->AddCellData(&transient);
    const int32_t b = Cells()->AddCellData(&kept);
    Cells()->DropTransientAndDependencies();
    EXPECT_FALSE(Cells()->InUse(a));
    ASSERT_TRUE(Cells()->InUse(b));
    EXPECT_EQ(Cells()->GetDependency(b), 0u);
    EXPECT_TRUE(Cells()->FlagsAt(b) & kCellHasDependency);
}

TEST_F(CellDataTest, StoredFormIsConvertedFieldByFieldFromTheOtherByteOrder) {
    THeldParams text{Text(u"xy")};
    text.params.flags |= kCellHasFormula;
    text.params.formula = 0x01020304;
    TExtendedDataParams number = Number(-2.25), fixed;
    number.flags |= kCellHasUnion;
    number.unionIndex = 3;
    fixed.flags = kCellKindFixed;
    fixed.value1 = 0x00028000;
    Cells()->AddCellData(&text.params);
    const int32_t freed = Cells()->AddCellData(&fixed);
    Cells()->AddCellData(&number);
    Cells()->DeleteAt(freed);
    for (const bool highByteFirst : {false, true}) {
        TVectorStream out;
        out.SetSex(highByteFirst);
        Cells()->WriteContents(out);
        out.Flush();
        CCellDataList* back = new CCellDataList(nullptr);
        TVectorStream in(0, false);
        in.bytes = out.bytes;
        in.SetSex(highByteFirst);
        back->ReadContents(in);
        ASSERT_EQ(back->Count(), 3);
        EXPECT_FALSE(back->InUse(2));
        for (int32_t i : {1, 3})
            EXPECT_EQ(RecordBytes(back, i), RecordBytes(Cells(), i)) << i;
        back->Release();
        // The other order's text is stored high byte first.
        const std::vector<uint8_t> x = {0, 'x'};
        const bool found =
            std::search(out.bytes.begin(), out.bytes.end(), x.begin(), x.end()) != out.bytes.end();
        EXPECT_EQ(found, highByteFirst);
    }
}

// A stored record is its fields each in the stream's byte order, the same bytes on any host:
// the flags word, the fixed value and the formula word.
TEST_F(CellDataTest, StoredRecordsAreTheirFieldsInTheStreamsByteOrder) {
    TExtendedDataParams fixed;
    fixed.flags = kCellKindFixed | kCellHasFormula;
    fixed.value1 = 0x00028000;
    fixed.formula = 0x01020304;
    const int32_t index = Cells()->AddCellData(&fixed);
    const uint16_t flags = Cells()->FlagsAt(index);
    const uint8_t lo = static_cast<uint8_t>(flags), hi = static_cast<uint8_t>(flags >> 8);
    const struct {
        bool highByteFirst;
        std::vector<uint8_t> record;
    } cases[] = {
        {false, {lo, hi, 0x00, 0x80, 0x02, 0x00, 0x04, 0x03, 0x02, 0x01}},
        {true, {hi, lo, 0x00, 0x02, 0x80, 0x00, 0x01, 0x02, 0x03, 0x04}},
    };
    ASSERT_EQ(RecordBytes(Cells(), index).size(), cases[0].record.size());
    for (const auto& c : cases) {
        TVectorStream out;
        out.SetSex(c.highByteFirst);
        Cells()->WriteContents(out);
        out.Flush();
        EXPECT_NE(std::search(out.bytes.begin(), out.bytes.end(), c.record.begin(), c.record.end()),
                  out.bytes.end())
            << c.highByteFirst;
    }
}

TEST_F(CellDataTest, RecordsThatDisagreeWithTheirFlagsAreRefused) {
    struct Case {
        std::vector<uint8_t> record;
        bool valid;
    };
    const Case cases[] = {
        {{0x04, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}, true},
        {{0x04, 0x00, 1, 2, 3, 4, 5, 6, 7}, false},
        {{0x44, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}, false},
        {{0x07, 0x00, 'a', 0, 'b'}, false},
        {{0x07, 0x00, 'a', 0}, true},
        {{0x00, 0x00, 9, 9, 9}, true},
        {{0x03}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCellDataList::RecordValid(c.record.data(),
                                             static_cast<uint32_t>(c.record.size()), false),
                  c.valid);
        CCellDataList* list = new CCellDataList(nullptr);
        list->InsertInOrder(c.record.data(), static_cast<uint32_t>(c.record.size()));
        TVectorStream out;
        static_cast<CVarList*>(list)->CVarList::WriteContents(out);
        out.Flush();
        CCellDataList* back = new CCellDataList(nullptr);
        TVectorStream in(0, false);
        in.bytes = out.bytes;
        const int32_t status = ErrorStatusOf([&] { back->ReadContents(in); });
        EXPECT_EQ(status == 0, c.valid);
        list->Release();
        back->Release();
    }
}

TEST_F(CellDataTest, TheDocumentClassIndexIsAPersistentField) {
    const TClassRecord* record = gClassList->Record(CCellDataList::sClass.classIndex);
    ASSERT_NE(record, nullptr);
    const TFieldRecord* found = nullptr;
    for (const TFieldRecord& f : record->fields)
        if (f.fieldTag == kFieldCellDataClassIndex) found = &f;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->typeId, kTypeCellDataClassIndex);
    CCellDataList* list = new CCellDataList(nullptr);
    const int16_t index = 17;
    std::memcpy(reinterpret_cast<uint8_t*>(list) + found->offset, &index, sizeof index);
    EXPECT_EQ(list->DocumentClassIndex(), 17) << "the field's offset is the class index's";
    list->Release();
}
