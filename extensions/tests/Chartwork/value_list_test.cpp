// Value lists: implicit values and gap filling, the stacking positions of the series of an
// axis group, SetValues keeping the unchanged head, the limit of 16000 values, cloning and the
// stored form in both byte orders.
#include "extensions/tests/Chartwork/chart_fixture.h"

#include "extensions/Chartwork/model/module_document.h"

#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/list_stream.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/stream_test_medium.h"
#include "components/tests/styles/style_cluster_fixture.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

using ValueListTest = ChartTest;

constexpr uint64_t kEmptyBits = 0x7FF81FE000000000ull;

std::vector<uint64_t> CellBits(CGValueList* list) {
    std::vector<uint64_t> out;
    for (int32_t i = 1; i <= list->Count(); ++i)
        out.push_back(list->CellAt(i).Bits());
    return out;
}

} // namespace

TEST_F(ValueListTest, AnEmptyImplicitListAnswersTheIndexAndCountsTheLongerReferenceList) {
    CGSeries* series = AddSeries({1, 2, 3, 4, 5, 6, 7});
    CGValueList* x = NewList(series, kListTagSeriesX, kListImplicitIndex);
    double out = 0;
    EXPECT_EQ(x->GetNumAt(5, &out, nullptr), 1);
    EXPECT_EQ(out, 5.0);
    // The x list itself is empty; the y list is the longer one.
    EXPECT_EQ(x->CountSpecial(nullptr), 7);
    CGValueList* z = NewList(series, 0x16B483A, kListImplicitOne);
    Fill(x, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(z->CountSpecial(nullptr), 9);
    EXPECT_EQ(z->GetNumAt(3, &out, nullptr), 1);
    EXPECT_EQ(out, 1.0);
    // Zero as the implicit value is refused by an axis that takes no zeros: no gap filling
    // without handling, so no value.
    CGValueList* zero = NewList(series, 0x16B484A, kListImplicitZero);
    EXPECT_EQ(zero->GetNumAt(2, &out, nullptr), 1);
    EXPECT_EQ(out, 0.0);
    EXPECT_EQ(zero->GetNumAt(2, &out, Axis(kScalerValueAxis, 0x0001)), 0);
    // An axis that takes no implicit values sees none.
    EXPECT_EQ(x->Count(), 9);
    CGValueList* none = NewList(series, 0x16B485A, kListImplicitIndex);
    EXPECT_EQ(none->GetNumAt(2, &out, Axis(kScalerValueAxis, kAcceptNoImplicit)), 0);
}

TEST_F(ValueListTest, GapsAreFilledByTheSeriesHandling) {
    CGSeries* series = AddSeries({2, std::nullopt, std::nullopt, 8});
    CGValueList* y = series->ValueList(kListTagSeriesY);
    struct Case {
        uint16_t handling;
        uint16_t acceptance;
        uint16_t answer;
        double out;
    };
    const Case cases[] = {
        {kEmptyInterpolate, 0, 1, 5.0},
        {kEmptyContinue, 0, 2, 5.0},
        {kEmptyAxisValue, 0, 1, 0.0},
        {kEmptyAxisValue, 0x0101, 0, -1.0},
        {kEmptyAxisValue, 0x0001, 0, -1.0},
        {kEmptyInterpolate, kAcceptNoImplicit, 0, -1.0},
        {kEmptyContinue, kAcceptNoContinue, 0, -1.0},
        {0, 0, 0, -1.0},
    };
    for (const Case& c : cases) {
        series->SetEmptyValueHandling(c.handling);
        CGScaler* axis = Axis(kScalerValueAxis, c.acceptance);
        for (const int32_t at : {2, 3}) {
            double out = -1.0;
            EXPECT_EQ(y->GetNumAt(at, &out, axis), c.answer) << c.handling << " " << at;
            // Without an answer out holds the raw cell, as GetNum leaves it.
            if (c.answer) {
                EXPECT_EQ(out, c.out) << c.handling << " " << at;
            }
        }
    }
    // Before the first value there is nothing to fill in.
    series->SetEmptyValueHandling(kEmptyInterpolate);
    for (const int32_t at : {0, -1, -100}) {
        double out = -1.0;
        EXPECT_EQ(y->GetNumAt(at, &out, nullptr), 0) << at;
    }
    // Only one neighbour: its value. Past the end the last value continues.
    CGSeries* tail = AddSeries({3, std::nullopt});
    tail->SetEmptyValueHandling(kEmptyInterpolate);
    double out = 0;
    EXPECT_EQ(tail->ValueList(kListTagSeriesY)->GetNumAt(2, &out, nullptr), 1);
    EXPECT_EQ(out, 3.0);
    EXPECT_EQ(tail->ValueList(kListTagSeriesY)->GetNumAt(5, &out, nullptr), 1);
    EXPECT_EQ(out, 3.0);
}

TEST_F(ValueListTest, AStackedAxisReadsNegativesAsTheirSize) {
    CGSeries* series = AddSeries({-4, 2});
    CGValueList* y = series->ValueList(kListTagSeriesY);
    double out = 0;
    EXPECT_EQ(y->GetNumAt(1, &out, Axis(kScalerValueAxis | kScalerStacked, kAcceptNoNegative)), 1);
    EXPECT_EQ(out, 4.0);
    EXPECT_EQ(y->GetNumAt(1, &out, Axis(kScalerValueAxis, kAcceptNoNegative)), 0);
    // In the full three-dimensional mode the axis does not stack.
    contents->SetDisplayFlags(kDisplay3D);
    EXPECT_EQ(y->GetNumAt(1, &out, Axis(kScalerValueAxis | kScalerStacked)), 1);
    EXPECT_EQ(out, -4.0);
}

TEST_F(ValueListTest, TimePointListsAndAxesMustAgree) {
    CGSeries* series = AddSeries({1, 2});
    CGValueList* y = series->ValueList(kListTagSeriesY);
    CGScaler* dates = Axis(kScalerValueAxis);
    dates->SetScalingFlags(kScalingTimePoints);
    double out = 0;
    EXPECT_EQ(y->GetNumAt(1, &out, dates), 0);
    EXPECT_EQ(y->CountSpecial(dates), 0);
    y->SetListFlags(kListTimePoints);
    EXPECT_EQ(y->GetNumAt(1, &out, dates), 1);
    EXPECT_EQ(y->CountSpecial(dates), 2);
}

TEST_F(ValueListTest, MinimumMaximumAndSumAreCachedUntilTheListIsDirty) {
    CGSeries* series = AddSeries({3, std::nullopt, -1, 7});
    CGValueList* y = series->ValueList(kListTagSeriesY);
    CGScaler* axis = Axis(kScalerValueAxis);
    double lo = 0, hi = 0, sum = 0;
    EXPECT_TRUE(y->GetMinMax(axis, &lo, &hi));
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(hi, 7.0);
    EXPECT_TRUE(y->GetSum(axis, &sum));
    EXPECT_EQ(sum, 9.0);
    EXPECT_EQ(y->CacheState(), 0xC0);
    // A change of acceptance alone renews only the recorded flags.
    axis->SetAcceptance(kAcceptNoNegative);
    EXPECT_TRUE(y->GetMinMax(axis, &lo, &hi));
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(y->CacheState(), 0xC2);
    y->SetDirty();
    EXPECT_TRUE(y->GetMinMax(axis, &lo, &hi));
    EXPECT_EQ(lo, 3.0);
    CGValueList* empty = NewList(series, kListTagSeriesX, 0);
    EXPECT_FALSE(empty->GetMinMax(axis, &lo, &hi));
}

TEST_F(ValueListTest, StackingGivesCumulativeValuesAndTheEndsOfEachStack) {
    CGSeries* a = AddSeries({1});
    CGSeries* b = AddSeries({2});
    CGSeries* c = AddSeries({3});
    CGScaler* axis = Axis(kScalerValueAxis | kScalerStacked);
    CGValueList* lists[] = {a->ValueList(kListTagSeriesY), b->ValueList(kListTagSeriesY),
                            c->ValueList(kListTagSeriesY)};
    const double tops[] = {1, 3, 6};
    const uint16_t flags[] = {kStackBottom | kStackAnswered, kStackAnswered,
                              kStackTop | kStackAnswered};
    for (int k = 0; k < 3; ++k) {
        double from = -1, to = -1;
        EXPECT_EQ(lists[k]->GetStackPosition(axis, 1, &from, &to), flags[k]) << k;
        EXPECT_EQ(to, tops[k]) << k;
        EXPECT_EQ(from, tops[k] - (k + 1)) << k;
    }
    // Past the entries: no position.
    double from = 0, to = 0;
    EXPECT_EQ(lists[0]->GetStackPosition(axis, 2, &from, &to), 0);
    // Another displayer kind above ends the stack below it.
    c->SetDisplayerClass(0x16AE042);
    for (CGValueList* list : lists)
        list->SetDirty();
    EXPECT_EQ(lists[1]->GetStackPosition(axis, 1, &from, &to), kStackTop | kStackAnswered);
    EXPECT_EQ(lists[2]->GetStackPosition(axis, 1, &from, &to),
              kStackBottom | kStackTop | kStackAnswered);
    EXPECT_EQ(from, 3.0);
    EXPECT_EQ(to, 6.0);
}

TEST_F(ValueListTest, AHundredPercentAxisDividesByTheTotal) {
    AddSeries({1, 0});
    CGSeries* middle = AddSeries({2, 0});
    AddSeries({3, 0});
    CGScaler* axis = Axis(kScalerValueAxis | kScalerStacked | kScalerStacked100);
    CGValueList* y = middle->ValueList(kListTagSeriesY);
    double from = -1, to = -1;
    EXPECT_EQ(y->GetStackPosition(axis, 1, &from, &to), kStackAnswered);
    EXPECT_DOUBLE_EQ(from, 1.0 / 6);
    EXPECT_DOUBLE_EQ(to, 3.0 / 6);
    from = to = -1;
    y->GetStackPosition(axis, 2, &from, &to);
    EXPECT_EQ(from, 0.0);
    EXPECT_EQ(to, 0.0);
    // A series with no value at j gets flags 0.
    CGSeries* gap = AddSeries({std::nullopt, 1});
    for (int k = 1; k <= 4; ++k)
        contents->QuickGetCGSeries(k, 1)->ValueList(kListTagSeriesY)->SetDirty();
    CGScaler* fresh = Axis(kScalerValueAxis | kScalerStacked);
    EXPECT_EQ(gap->ValueList(kListTagSeriesY)->GetStackPosition(fresh, 1, &from, &to), 0);
}

TEST_F(ValueListTest, SetValuesKeepsTheUnchangedHead) {
    CGSeries* series = AddSeries({});
    CGValueList* y = series->ValueList(kListTagSeriesY);
    CGScaler* axis = Axis(kScalerValueAxis);
    TValueList first;
    Doubles(&first, {1, 2, 3, 4});
    EXPECT_TRUE(y->SetValues(&first, 0));
    EXPECT_EQ(contents->Validations(kListTagSeriesY), 1);
    EXPECT_EQ(contents->GetKindForValueList(kListTagSeriesY, false), kKindNumeric);
    double lo, hi;
    y->GetMinMax(axis, &lo, &hi);
    const uint16_t state = y->CacheState();
    ASSERT_NE(state, 0);
    // The same values: nothing changes, the caches stay.
    TValueList same;
    Doubles(&same, {1, 2, 3, 4});
    EXPECT_FALSE(y->SetValues(&same, 0));
    EXPECT_EQ(y->CacheState(), state);
    EXPECT_EQ(contents->Validations(kListTagSeriesY), 1);
    // One change at 3: the head stays, 3 onward is written again.
    const std::vector<uint64_t> before = CellBits(y);
    TValueList changed;
    Doubles(&changed, {1, 2, 9, 4, 5});
    EXPECT_TRUE(y->SetValues(&changed, 0));
    EXPECT_EQ(y->CacheState(), 0);
    const std::vector<uint64_t> after = CellBits(y);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], std::bit_cast<uint64_t>(9.0));
    EXPECT_EQ(after[4], std::bit_cast<uint64_t>(5.0));
    // Fewer values: the tail goes.
    TValueList fewer;
    Doubles(&fewer, {1, 2});
    EXPECT_TRUE(y->SetValues(&fewer, 0));
    EXPECT_EQ(y->Count(), 2);
    // No values: everything goes, once.
    EXPECT_TRUE(y->SetValues(nullptr, 0));
    EXPECT_EQ(y->Count(), 0);
    EXPECT_FALSE(y->SetValues(nullptr, 0));
    // A hidden series changes without the axes being asked. Hidden, it leaves the chart: what
    // hides it holds it, as the undo record does.
    series->AddRef();
    TempRef<CGSeries> held(series);
    series->Hide(0);
    EXPECT_TRUE(y->SetValues(&first, 0));
    EXPECT_EQ(contents->Validations(kListTagSeriesY), 3);
}

TEST_F(ValueListTest, ATimePointIntoAPlainListBecomesAnEmptyCell) {
    CGSeries* series = AddSeries({});
    CGValueList* y = series->ValueList(kListTagSeriesY);
    contents->RegisterValueListTypeAndKind(kListTagSeriesY, kKindNumeric, false);
    TValueList values;
    values.ConvertToList(3);
    const double one = 1.0, day = 4000.5;
    TValue number(kTypeDouble, &one, 8, false);
    TValue date(kTypeDateTime, &day, 8, false);
    TValue empty;
    values.AddElement(&number, true);
    values.AddElement(&date, true);
    values.AddElement(&empty, true);
    EXPECT_TRUE(y->SetValues(&values, 0));
    EXPECT_EQ(CellBits(y),
              (std::vector<uint64_t>{std::bit_cast<uint64_t>(1.0), kEmptyBits, kEmptyBits}));
}

TEST_F(ValueListTest, NoValueIsAnEmptyCellOfEveryKindOfList) {
    for (const uint16_t flags : {uint16_t(0), kListTimeRanges, kListTimePoints}) {
        CGValueList* list = NewList(nullptr, kListTagCategories, flags);
        EXPECT_EQ(list->InsertInOrder(static_cast<const TValue*>(nullptr), 0), 1) << flags;
        EXPECT_EQ(list->CellAt(1).Bits(), kEmptyBits) << flags;
    }
}

TEST_F(ValueListTest, TextsGoToTheStringPool) {
    CGSeries* series = AddSeries({});
    CGValueList* y = series->ValueList(kListTagSeriesY);
    CStr* text = CStr::Create("Nord");
    TValue value(text, kTypeCStr);
    text->Release();
    ASSERT_EQ(y->InsertInOrder(&value, 0), 1);
    EXPECT_TRUE(y->CellAt(1).IsTextReference());
    CStr* got = y->GetTextAt(1, nullptr, 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->ToUTF8(), "Nord");
    got->Release();
    EXPECT_TRUE(y->EqualString(1, &value));
    double out;
    EXPECT_EQ(y->GetNumAt(1, &out, nullptr), 0);
    // A cell that names a text beyond the pool reads as no text.
    const TGValue beyond = TGValue::FromBits(0x7FFF00FD00000063ull);
    y->InsertInOrder(static_cast<const void*>(&beyond));
    EXPECT_EQ(y->GetTextAt(2, nullptr, 0), nullptr);
}

TEST_F(ValueListTest, TheSixteenThousandAndFirstValueIsRefused) {
    CGSeries* series = AddSeries({});
    CGValueList* y = series->ValueList(kListTagSeriesY);
    TValueList values;
    std::vector<std::optional<double>> many(kMaxListValues + 5);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<double>(i);
    Doubles(&values, many);
    EXPECT_TRUE(y->SetValues(&values, 0));
    EXPECT_EQ(y->Count(), kMaxListValues);
    EXPECT_EQ(notes, std::vector<int16_t>{kCgNoteListFull});
    EXPECT_EQ(y->CellAt(kMaxListValues).Raw(), kMaxListValues - 1.0);
    const double one = 1;
    TValue more(kTypeDouble, &one, 8, false);
    EXPECT_EQ(y->InsertInOrder(&more, 0), 0);
    EXPECT_EQ(y->InsertInOrder(&more, 0), 0);
    EXPECT_EQ(notes.size(), 3u);
    EXPECT_EQ(y->Count(), kMaxListValues);
}

TEST_F(ValueListTest, ACloneOfAnotherTargetTypeIsRefused) {
    CGSeries* series = AddSeries({1, 2});
    CGValueList* y = series->ValueList(kListTagSeriesY);
    TClonePB pb;
    pb.value1 = 0x51041;
    EXPECT_EQ(ErrorStatusOf([&] { y->Clone(&pb); }), static_cast<int32_t>(0x80050818));
    for (const uint32_t target : {0u, 0x51040u}) {
        TClonePB ok;
        ok.value1 = target;
        CObject* copy = y->Clone(&ok);
        auto* list = dynamic_cast<CGValueList*>(copy);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(CellBits(list), CellBits(y));
        EXPECT_EQ(list->Tag(), y->Tag());
        EXPECT_EQ(list->StackingInfoCache(), nullptr);
        copy->Release();
    }
}

// Every pattern a cell may hold, stored and read back in both byte orders, bit for bit.
TEST_F(ValueListTest, TheStoredFormKeepsEveryCellBitForBitInBothByteOrders) {
    const std::vector<uint64_t> patterns = {std::bit_cast<uint64_t>(1.5),
                                            std::bit_cast<uint64_t>(-0.0),
                                            0x7FF0000000000000ull,
                                            0xFFF0000000000000ull,
                                            kEmptyBits,
                                            0x7FF0000000000001ull,
                                            0xFFF4000000000000ull,
                                            0x7FFF00FD00000001ull,
                                            0x7FFF00FDFFFFFFFFull,
                                            0x0000000000000001ull};
    CGValueList* list = NewList(nullptr, kListTagCategories, 0);
    for (const uint64_t b : patterns) {
        const TGValue cell = TGValue::FromBits(b);
        list->InsertInOrder(static_cast<const void*>(&cell));
    }
    ASSERT_EQ(CellBits(list), patterns);
    for (const bool highByteFirst : {false, true}) {
        TVectorStream out;
        out.SetSex(highByteFirst);
        list->WriteContents(out);
        out.Flush();
        auto* back = new CGValueList(contents, nullptr, kListTagCategories, 0);
        TVectorStream in(0, false);
        in.bytes = out.bytes;
        in.SetSex(highByteFirst);
        back->ReadContents(in);
        EXPECT_EQ(CellBits(back), patterns) << highByteFirst;
        EXPECT_EQ(back->CacheState(), 0);
        back->Release();
    }
}

// A list of two cells written by hand high byte first: the packed count, the element record,
// the element size, then each cell's eight bytes.
TEST_F(ValueListTest, AHighByteFirstFormReadsAsWrittenByHand) {
    const std::vector<uint8_t> hiLo = {
        0x02,                                           // count
        0x01, 0x6C, 0xA0, 0x40,                         // element record 0x16CA040
        0x00, 0x08,                                     // element size
        0xC0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // -2.5
        0x7F, 0xFF, 0x00, 0xFD, 0x00, 0x00, 0x00, 0x07, // text 7
    };
    auto* list = new CGValueList(contents, nullptr, kListTagCategories, 0);
    TVectorStream in(0, false);
    in.bytes = hiLo;
    in.SetSex(true);
    list->ReadContents(in);
    EXPECT_EQ(CellBits(list),
              (std::vector<uint64_t>{std::bit_cast<uint64_t>(-2.5), 0x7FFF00FD00000007ull}));
    // Written again in that order: the same bytes.
    TVectorStream out;
    out.SetSex(true);
    list->WriteContents(out);
    out.Flush();
    EXPECT_EQ(out.bytes, hiLo);
    list->Release();
}

TEST_F(ValueListTest, ADamagedStoredFormIsAClearError) {
    auto make = [](uint8_t count, uint8_t size, int cells) {
        std::vector<uint8_t> b = {count, 0x40, 0xA0, 0x6C, 0x01, size, 0x00};
        for (int i = 0; i < cells * 8; ++i)
            b.push_back(0);
        return b;
    };
    struct Case {
        std::vector<uint8_t> bytes;
        bool valid;
    };
    std::vector<Case> cases = {
        {make(1, 8, 1), true},   {make(2, 8, 1), false}, // fewer cells than counted
        {make(1, 12, 1), false},                         // not a cell size
        {make(1, 4, 1), false},  {make(0, 8, 0), true},
    };
    // A count beyond 16000 (packed as 0x80 | high, low).
    std::vector<uint8_t> big = {0xBE, 0x81, 0x40, 0xA0, 0x6C, 0x01, 0x08, 0x00};
    cases.push_back({big, false});
    for (const Case& c : cases) {
        auto* list = new CGValueList(contents, nullptr, kListTagCategories, 0);
        TVectorStream in(0, false);
        in.bytes = c.bytes;
        const int32_t status = ErrorStatusOf([&] { list->ReadContents(in); });
        EXPECT_EQ(status == 0, c.valid) << c.bytes.size();
        list->Release();
    }
}

TEST_F(ValueListTest, DeletingATextCellKeepsTheOtherTextsWhereTheyAre) {
    CGSeries* series = AddSeries({});
    CGValueList* y = series->ValueList(kListTagSeriesY);
    for (const char* name : {"Nord", "Süd", "West"}) {
        CStr* text = CStr::Create(name);
        TValue value(text, kTypeCStr);
        text->Release();
        y->InsertInOrder(&value, 0);
    }
    y->DeleteAt(1);
    ASSERT_EQ(y->Count(), 2);
    CStr* got = y->GetTextAt(2, nullptr, 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->ToUTF8(), "West");
    got->Release();
    // Numbers written over a text give its slot back; a new text may take it.
    double five = 5;
    y->SetNumAt(1, &five);
    EXPECT_EQ(y->CellAt(1).Raw(), 5.0);
    CStr* still = y->GetTextAt(2, nullptr, 0);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->ToUTF8(), "West");
    still->Release();
}

namespace {

// A value list stored as the head of a cluster of its own.
class ValueListClusterTest : public KernelTest, protected TStoredListCluster {
protected:
    static constexpr uint32_t kClusterType = 0x6367766C; // 'cgvl'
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

// The module document's automatic colours and patterns stored high byte first (a ":HiLo"
// cluster): every field of a colour (five 16-bit numbers) is turned, the pattern's eight bytes
// are read as they stand.
TEST_F(ValueListClusterTest, AutomaticColoursAndPatternsComeBackHighByteFirst) {
    struct Case {
        uint32_t tag;
        int16_t size;
        std::vector<size_t> widths;
    };
    const Case cases[] = {{kTypeDirectColor, 10, {2, 2, 2, 2, 2}},
                          {kTG8PatternRecordTag, 8, {1, 1, 1, 1, 1, 1, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        std::vector<uint8_t> written;
        const std::vector<uint8_t> read =
            RecordsReadHighByteFirst(c.tag, c.size, c.widths, &written);
        ASSERT_FALSE(read.empty()) << "the list keeps its element record";
        EXPECT_EQ(read, written);
        cluster = RClusterItem();
    }
}

// The cluster of a list high byte first, as such a machine stores it: the shared conversion
// turns the head and the list's fields (the cells stay in the list's own storage item, whose
// bytes the stream form's test turns); the list comes back with its fields and every cell.
TEST_F(ValueListClusterTest, AListComesBackFromItsClusterInEitherByteOrder) {
    const std::vector<uint64_t> patterns = {std::bit_cast<uint64_t>(-2.5), kEmptyBits,
                                            0x7FF0000000000001ull,         0xFFF4000000000000ull,
                                            0x7FFF00FD00000002ull,         0xFFF0000000000000ull,
                                            std::bit_cast<uint64_t>(-0.0)};
    CGValueList* list = NewHead<CGValueList>(kClusterType, [](CObject* placeholder) {
        return new CGValueList(nullptr, nullptr, kListTagCategories, kListImplicitIndex,
                               placeholder);
    });
    for (const uint64_t b : patterns) {
        const TGValue cell = TGValue::FromBits(b);
        list->InsertInOrder(static_cast<const void*>(&cell));
    }
    const std::vector<uint8_t> lo = Rewritten(list);
    bool unexpected = false;
    const std::vector<uint8_t> hi = cluster_byte_order::ToHiLo(
        lo, container->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, &unexpected,
        [](uint32_t tag, uint8_t* p, size_t size) {
            if ((tag & cluster_byte_order::kEntryTagMask) != kCFixedListClassTag) return;
            for (size_t k = 0; k + 8 <= size; k += 8)
                cluster_byte_order::Reverse(p + k, 8);
        });
    EXPECT_FALSE(unexpected);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        Reopen(highByteFirst ? hi : lo, highByteFirst);
        auto* back = dynamic_cast<CGValueList*>(*cluster);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(CellBits(back), patterns);
        EXPECT_EQ(back->Tag(), kListTagCategories);
        EXPECT_EQ(back->ListFlags(), kListImplicitIndex);
        EXPECT_EQ(back->CacheState(), 0);
    }
}
