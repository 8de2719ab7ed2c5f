// The look of a data series and the per-value overrides that its values share through the
// chart's x-data list: lookups, shared elements and their uses, style uses, label offsets,
// displayer flags, format conversion and the list's stored form in either byte order.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/tests/exception_expect.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/exception.h"
#include "core/lists/list32.h"
#include "core/tests/cluster_byte_order.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/series_xdata.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/plain_displayer.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_document_save.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr Fixed kPoint = 0x10000;

// Chart contents keeping the draw styles of a document of their own, with three series.
class SeriesTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        for (int k = 0; k < 3; ++k)
            series.push_back(AddSeries({1, 2, 3}));
        for (int k = 0; k < 3; ++k)
            fills.push_back(
                NewFill(TDirectColor{kColorRGB, static_cast<uint16_t>(0x1000 * k), 0, 0}));
    }
    CGSeriesXDataList* XData() { return contents->XDataList(); }

    std::vector<CGSeries*> series;
    std::vector<int16_t> fills;
};

} // namespace

// A chart without overrides keeps no index list and no override list; an override set and
// removed again leaves no index list behind.
TEST_F(SeriesTest, NoOverridesMeansNoIndexList) {
    CGSeries* s = series[0];
    EXPECT_EQ(s->IndexList(), nullptr);
    EXPECT_EQ(XData(), nullptr);
    EXPECT_FALSE(s->UsesSingleData(kXDataAll));
    EXPECT_EQ(s->GetForeColor(5), s->ForeStyle());
    s->SetBackColor(5, fills[0]);
    ASSERT_NE(s->IndexList(), nullptr);
    EXPECT_EQ(s->GetBackColor(5), fills[0]);
    EXPECT_TRUE(s->UsesSingleData(kXDataBack));
    s->SetBackColor(5, -1);
    EXPECT_EQ(s->IndexList(), nullptr);
    EXPECT_EQ(s->GetBackColor(5), s->BackStyle());
    ASSERT_NE(XData(), nullptr);
    EXPECT_EQ(XData()->UnionOfFlags(), 0u) << "the list is empty again";
}

// Value 7's fore colour on a series of three values grows the index list to seven entries; the
// ones between are zero and answer the series' look.
TEST_F(SeriesTest, AnOverrideBeyondTheValuesGrowsTheIndexListWithZeros) {
    CGSeries* s = series[0];
    s->SetForeColor(7, fills[1]);
    ASSERT_NE(s->IndexList(), nullptr);
    ASSERT_EQ(s->IndexList()->Count(), 7);
    for (int32_t n = 1; n <= 6; ++n) {
        EXPECT_EQ(s->XDataEntry(n), 0) << n;
        EXPECT_EQ(s->GetForeColor(n), s->ForeStyle()) << n;
    }
    EXPECT_NE(s->XDataEntry(7), 0);
    EXPECT_EQ(s->GetForeColor(7), fills[1]);
    EXPECT_EQ(s->GetForeColor(7, true), fills[1]);
    EXPECT_EQ(s->GetForeColor(6, true), 0) << "the flag asks for 0 in place of the series' style";
}

// Equal overrides of values of two series share one element with two uses; clearing one gives
// back its use, and the last one empties the list.
TEST_F(SeriesTest, EqualOverridesShareOneElement) {
    CGSeries* a = series[0];
    CGSeries* b = series[1];
    const int32_t styleUses = styles->UseCountAt(fills[0]);
    a->SetForeColor(3, fills[0]);
    b->SetForeColor(5, fills[0]);
    const int32_t e = a->XDataEntry(3);
    ASSERT_NE(e, 0);
    EXPECT_EQ(b->XDataEntry(5), e);
    EXPECT_EQ(XData()->UseCountAt(e), 2);
    EXPECT_EQ(styles->UseCountAt(fills[0]), styleUses + 2) << "one use per value";
    // Setting the style it already has keeps the element and every use count.
    a->SetForeColor(3, fills[0]);
    EXPECT_EQ(a->XDataEntry(3), e);
    EXPECT_EQ(XData()->UseCountAt(e), 2);
    EXPECT_EQ(styles->UseCountAt(fills[0]), styleUses + 2);
    a->SetForeColor(3, -1);
    EXPECT_EQ(a->XDataEntry(3), 0);
    EXPECT_EQ(XData()->UseCountAt(e), 1);
    EXPECT_EQ(b->GetForeColor(5), fills[0]);
    EXPECT_EQ(styles->UseCountAt(fills[0]), styleUses + 1);
    b->SetForeColor(5, -1);
    EXPECT_EQ(XData()->UseCountAt(e), 0);
    EXPECT_EQ(XData()->UnionOfFlags(), 0u);
    EXPECT_EQ(styles->UseCountAt(fills[0]), styleUses);
}

// The list's setters and getters on their own: a style override that goes answers 0; a label
// distance of 0 removes the label override whatever the angle; element 0 or a free slot is
// released without harm; the own-placement flag answers 0 without an own placement.
TEST_F(SeriesTest, TheListsSettersAnswerTheElementThatHoldsTheOverrides) {
    CGSeries* s = series[0];
    s->CheckXDataLists(0);
    CGSeriesXDataList* list = XData();
    ASSERT_NE(list, nullptr);
    const int32_t e = list->SetLabelOffset(0, 5 * kPoint, 0x2000);
    ASSERT_NE(e, 0);
    int32_t d = 0, a = 0;
    list->GetLabelOffset(e, &d, &a, s);
    EXPECT_EQ(d, 5 * kPoint);
    EXPECT_EQ(a, 0x2000);
    const int32_t kept = list->SetDropLineY(0, 1);
    ASSERT_NE(kept, e);
    EXPECT_EQ(list->SetLabelOffset(e, 0, 0x2000), 0) << "distance 0 is no label override";
    EXPECT_EQ(list->UseCountAt(e), 0);
    // Releasing element 0 or a free slot does nothing.
    list->DeleteAt(0);
    list->DeleteAt(e);
    list->DeleteAt(list->Count() + 5);
    EXPECT_EQ(list->UseCountAt(kept), 1);
    EXPECT_TRUE(list->GetDropLineY(kept, s));
    EXPECT_FALSE(list->GetDropLineX(kept, s));
    // A stale element number answers the series' own look.
    EXPECT_EQ(list->GetBackColor(list->Count() + 3, s), s->BackStyle());
    EXPECT_EQ(list->GetBackColor(-4, s), s->BackStyle());
    // Placement: the common placement answers only without the flag.
    s->SetLabelPlacement(0x300000);
    EXPECT_EQ(list->GetSpiderLegsPos(0, s, true), 0u);
    EXPECT_EQ(list->GetSpiderLegsPos(0, s, false), 0x300000u);
    EXPECT_EQ(s->GetSpiderLegsPos(2, true), 0u);
    EXPECT_EQ(s->GetSpiderLegsPos(2, false), 0x300000u);
    const int32_t placed = list->SetSpiderLegsPos(0, 0x500000 | 0x3);
    TGSeriesXData record;
    list->GetCache(placed, &record);
    EXPECT_EQ(record.valueBits, 0x500000u) << "only the placement bits are kept";
    EXPECT_EQ(record.mask, kXDataPlacement);
    EXPECT_EQ(list->SetDropLineY(kept, -1), 0);
    EXPECT_EQ(list->SetSpiderLegsPos(placed, 0), 0);
    EXPECT_EQ(list->UnionOfFlags(), 0u) << "the last override went";
}

// A displayer that draws no drop line X answers false whatever the value's override says.
TEST_F(SeriesTest, DropLinesAnswerOnlyWhenTheDisplayerDrawsThem) {
    CGSeries* s = series[0];
    s->SetDropLineX(2, 1);
    s->SetDropLineY(0, 1);
    struct Case {
        uint32_t flags;
        bool x2, x1, y1;
    };
    const Case cases[] = {{0, false, false, false},
                          {kDispDropX, true, false, false},
                          {kDispDropX | kDispDropY, true, false, true}};
    for (const Case& c : cases) {
        auto* d = new TPlainDisplayer(nullptr, c.flags);
        s->SetDisplayer(d);
        d->Release();
        EXPECT_EQ(s->GetDropLineX(2), c.x2) << c.flags;
        EXPECT_EQ(s->GetDropLineX(1), c.x1) << c.flags;
        EXPECT_EQ(s->GetDropLineY(1), c.y1) << c.flags;
    }
}

// Label offsets: (0, 0) is distance and angle 0, (0, 10 pt) distance 10 pt at a quarter turn.
// With series distance 0 a value's offset is kept as given; otherwise relative to the series',
// read back absolute.
TEST_F(SeriesTest, LabelOffsetsAreKeptRelativeToTheSeriesOffset) {
    Fixed d = -1, a = -1;
    CGSeries::VectorToOffset(TPoint(0, 0), &d, &a);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(a, 0);
    CGSeries::VectorToOffset(TPoint(0, 10 * kPoint), &d, &a);
    EXPECT_EQ(d, 10 * kPoint);
    EXPECT_EQ(a, 0x4000);
    const TPoint back = CGSeries::OffsetToVector(10 * kPoint, 0x4000);
    EXPECT_EQ(back.x, 0);
    EXPECT_EQ(back.y, 10 * kPoint);

    CGSeries* s = series[0];
    s->SetLabelOffset(2, 20 * kPoint, 0x4000);
    TGSeriesXData record;
    XData()->GetCache(s->XDataEntry(2), &record);
    EXPECT_EQ(record.distance, 20 * kPoint) << "series distance 0: stored as given";
    EXPECT_EQ(record.angle, 0x4000);

    s->SetLabelOffset(0, 10 * kPoint, 0x4000);
    s->SetLabelOffset(3, 20 * kPoint, 0x4000);
    XData()->GetCache(s->XDataEntry(3), &record);
    EXPECT_EQ(record.distance, 10 * kPoint) << "the difference to the series' offset";
    EXPECT_EQ(record.angle, 0x4000);
    int32_t dist = 0, angle = 0;
    s->GetLabelOffset(3, &dist, &angle);
    EXPECT_EQ(dist, 20 * kPoint);
    EXPECT_EQ(angle, 0x4000);
    s->GetLabelOffset(1, &dist, &angle);
    EXPECT_EQ(dist, 10 * kPoint) << "a value without its own offset has the series'";
}

// Setting the series' own look removes the values' overrides of it; the text style's
// overrides count as in use.
TEST_F(SeriesTest, TheSeriesOwnLookRemovesTheValuesOverrides) {
    CGSeries* s = series[0];
    s->SetExtraColor(1, fills[0]);
    s->SetExtraColor(2, fills[1]);
    s->SetSpiderLegs(2, 1);
    EXPECT_TRUE(s->GetSpiderLegs(2));
    s->SetExtraColor(0, fills[2]);
    EXPECT_EQ(s->GetExtraColor(1), fills[2]);
    EXPECT_EQ(s->GetExtraColor(2), fills[2]);
    EXPECT_FALSE(s->UsesSingleData(kXDataExtra));
    EXPECT_TRUE(s->GetSpiderLegs(2)) << "other overrides stay";
    EXPECT_EQ(s->XDataEntry(1), 0);
    s->SetSpiderLegs(0, 0);
    EXPECT_EQ(s->IndexList(), nullptr);
    EXPECT_FALSE(s->GetSpiderLegs(2));
    s->SetTextStyle(2, 7);
    EXPECT_TRUE(s->TextStyleInUse(7));
    EXPECT_FALSE(s->TextStyleInUse(8));
}

// A pie keeps its segments' looks with the chart type: a setter for a segment beyond its
// records changes nothing.
TEST_F(SeriesTest, APieSetterOnAShortRecordListChangesNothing) {
    auto* pie = new CGType(contents, kCGPieTypeClassTag);
    contents->SetType(pie);
    pie->Release();
    pie->AddCategoryColour(TGColorsAndMore{});
    pie->AddCategoryColour(TGColorsAndMore{});
    CGSeries* s = series[0];
    s->SetForeColor(3, fills[0], 0);
    s->SetTextStyle(3, 4);
    EXPECT_EQ(XData(), nullptr);
    EXPECT_EQ(s->IndexList(), nullptr);
    EXPECT_EQ(s->GetForeColor(3), s->ForeStyle());
    s->SetTextStyle(2, 4);
    EXPECT_EQ(s->GetTextStyle(2), 4);
    TGColorsAndMore second;
    ASSERT_TRUE(pie->GetCategoryColour(2, &second));
    EXPECT_EQ(second.textStyle, 4);
    EXPECT_EQ(s->IndexList(), nullptr);
}

// A clone in a mode other than a plain copy or a piece of a chart is refused.
TEST_F(SeriesTest, AnUnknownCloneModeIsRefused) {
    struct Case {
        uint32_t mode;
        bool refused;
    };
    for (const Case c : {Case{0x12345, true}, Case{kClonePurposePiece, false}}) {
        TClonePB pb;
        pb.phase = kClonePassTransfer;
        pb.value1 = c.mode;
        const int32_t status = ErrorStatusOf([&] { series[0]->Clone(&pb); });
        EXPECT_EQ(status, c.refused ? kStatusCgCloneRefused : 0) << c.mode;
        XData() ? (void)0 : series[0]->CheckXDataLists(0);
        const int32_t listStatus = ErrorStatusOf([&] { XData()->Clone(&pb); });
        EXPECT_EQ(listStatus, c.refused ? kStatusCgCloneRefused : 0) << c.mode;
    }
}

// Converting from 0x300 or later to below it removes every override and the series bits;
// within one side of 0x300 they stay.
TEST_F(SeriesTest, ConvertingBelowTheSeriesDataFormatDropsTheOverrides) {
    struct Case {
        uint16_t from, to;
        bool kept;
    };
    const Case cases[] = {{0x300, 0x2FF, false},
                          {0x400, 0x200, false},
                          {0x300, 0x400, true},
                          {0x200, 0x100, true},
                          {0x200, 0x300, true}};
    for (const Case& c : cases) {
        CGSeries* s = series[0];
        s->SetForeColor(2, fills[0]);
        s->SetSpiderLegsPos(0, 0x400000);
        TDocuFormatConversion formats;
        formats.from = c.from;
        formats.to = c.to;
        contents->FlattenExtra(kFlattenConvertFormat, &formats);
        EXPECT_EQ(s->GetForeColor(2) == fills[0], c.kept) << c.from << " " << c.to;
        EXPECT_EQ(s->SeriesBits() != 0, c.kept) << c.from << " " << c.to;
        EXPECT_EQ(s->IndexList() != nullptr, c.kept);
        s->SetForeColor(0, s->ForeStyle());
        s->SetSpiderLegsPos(0, 0);
    }
}

namespace {

// An x-data list at the head of a cluster of its own.
class SeriesXDataClusterTest : public KernelTest, protected TStoredListCluster {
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

// The fields of one stored element (use count first): their widths in order.
const std::vector<size_t> kElementWidths = {4, 4, 2, 2, 2, 2, 2, 1, 1, 4, 4, 4};

} // namespace

// The list and its elements come back from a cluster written low byte first and from one
// written high byte first: every field of the 28-byte record, the uses, the working copy and
// the union of flags.
TEST_F(SeriesXDataClusterTest, TheListComesBackInEitherByteOrder) {
    auto* list = NewHead<CGSeriesXDataList>(0x63677864, [](CObject* placeholder) {
        return new CGSeriesXDataList(placeholder, nullptr);
    });
    TGSeriesXData a;
    a.mask = kXDataFore | kXDataLabelOffset | kXDataPlacement | kXDataDropZ;
    a.fore = 0x0102;
    a.colourFlags = 0x44;
    a.spare = 0x55;
    a.distance = 0x00123456;
    a.angle = 0x00004000;
    a.valueBits = 0x81300000;
    TGSeriesXData b;
    b.mask = kXDataTextStyle | kXDataBack | kXDataExtra | kXDataTextBack;
    b.back = 0x0203;
    b.extra = 0x0304;
    b.textBack = 0x0405;
    b.textStyle = 0x0506;
    const int32_t ea = list->SetCache(0, &a);
    const int32_t eb = list->SetCache(0, &b);
    EXPECT_EQ(list->SetCache(0, &b), eb) << "an equal record is shared";
    const uint32_t unionOfFlags = list->UnionOfFlags();

    const std::vector<uint8_t> lo = Rewritten(list);
    const RItem data = list->DataItem();
    std::vector<uint8_t> elements(static_cast<size_t>(data.Size()));
    data.Record()->Read(0, elements.data(), static_cast<int32_t>(elements.size()));
    bool unexpected = false;
    const std::vector<uint8_t> hi = cluster_byte_order::ToHiLo(
        lo, container->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, &unexpected);
    EXPECT_FALSE(unexpected);
    std::vector<uint8_t> turned = elements;
    for (size_t at = 0; at < turned.size();)
        for (size_t w : kElementWidths) {
            ASSERT_LE(at + w, turned.size());
            cluster_byte_order::Reverse(&turned[at], w);
            at += w;
        }
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        ReopenWithData(highByteFirst ? hi : lo, data, highByteFirst ? turned : elements,
                       highByteFirst);
        auto* back = dynamic_cast<CGSeriesXDataList*>(*cluster);
        ASSERT_NE(back, nullptr);
        TGSeriesXData got;
        back->GetCache(ea, &got);
        EXPECT_EQ(std::memcmp(&got, &a, sizeof got), 0);
        back->GetCache(eb, &got);
        EXPECT_EQ(std::memcmp(&got, &b, sizeof got), 0);
        EXPECT_EQ(back->UseCountAt(ea), 1);
        EXPECT_EQ(back->UseCountAt(eb), 2);
        EXPECT_EQ(back->UnionOfFlags(), unionOfFlags);
        EXPECT_EQ(back->FilterTag(), kCgSeriesXDataFilterTag);
    }
}

// A stored element in use must have a use: a count of 0 or below would free it while values
// name it (or go negative), so the list is refused as a damaged cluster.
TEST_F(SeriesXDataClusterTest, AStoredElementWithoutAUseIsRefused) {
    struct Case {
        int32_t uses;
        bool refused;
    };
    for (const Case c : {Case{-1, true}, Case{0, true}, Case{3, false}}) {
        SCOPED_TRACE(c.uses);
        auto* list = NewHead<CGSeriesXDataList>(0x63677864, [](CObject* placeholder) {
            return new CGSeriesXDataList(placeholder, nullptr);
        });
        const int32_t e = list->SetDropLineZ(0, 1);
        ASSERT_EQ(e, 1);
        const std::vector<uint8_t> stored = Rewritten(list);
        const RItem data = list->DataItem();
        Reopen(stored, false);
        data.Record()->Write(0, &c.uses, 4);
        const int32_t status = ErrorStatusOf([&] { (void)*cluster; });
        EXPECT_EQ(status != 0, c.refused);
        if (!c.refused) {
            auto* back = dynamic_cast<CGSeriesXDataList*>(*cluster);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->UseCountAt(1), c.uses);
        }
        cluster = RClusterItem();
    }
}

namespace {

// A fill of the colour in the series test's draw styles.
int16_t FillOf(CDrawStyleList* styles, const TDirectColor& colour) {
    TTaggedMallocAccess a(0);
    a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
    return static_cast<int16_t>(
        styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
}

} // namespace

// Moving to a displayer with the line look turns a black outline into DefaultLine(0x1C) (thin,
// round, of the default fill's colour); moving away turns a white one into DefaultLine(0x0C)
// (thin and round); other colours, and moves that keep the look, leave the outline.
TEST_F(SeriesTest, TheLineLookSwapsABlackOrWhiteOutline) {
    TTaggedMallocAccess line(0);
    const Fixed width = 2 * kPoint;
    line.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, 4);
    const auto standardLine = static_cast<int16_t>(styles->AddStyleElement(
        kCLineStyleClassTag, -3, nullptr, line.Buffer(), line.BufferSize()));
    ASSERT_GT(standardLine, 0);
    styles->SetStandardStyle(kStdLine1, standardLine);
    const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
    styles->SetStandardStyle(kStdFill1, FillOf(styles, blue));
    const int16_t black = FillOf(styles, TDirectColor(kColorRGB, 0, 0, 0));
    const int16_t white = FillOf(styles, TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF));
    const int16_t red = FillOf(styles, TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    // What a default line made for the flags is: its width, caps and whether it is blue.
    struct TLook {
        uintptr_t width, caps;
        bool blue;
        bool operator==(const TLook&) const = default;
    };
    auto lookOf = [&](int16_t index) {
        TValue w, c, colour;
        styles->GetLineStyleProp(index, kLinePropWidth, &w, true);
        styles->GetLineStyleProp(index, kLinePropCaps, &c, true);
        styles->GetLineStyleProp(index, kFillPropColor, &colour, true);
        TDirectColor got;
        const bool direct = colour.Type() == kTypeDirectColor && colour.payload;
        if (direct)
            std::memcpy(static_cast<void*>(&got), reinterpret_cast<const void*>(colour.payload),
                        sizeof got);
        return TLook{w.payload, c.payload, direct && got == blue};
    };
    const int16_t lineLookStyle = contents->DefaultLine(0x1C);
    const int16_t plainStyle = contents->DefaultLine(0x0C);
    const TLook lineLook = lookOf(lineLookStyle);
    const TLook plain = lookOf(plainStyle);
    EXPECT_EQ(lineLook.width, static_cast<uintptr_t>(kPoint));
    EXPECT_TRUE(lineLook.blue);
    EXPECT_EQ(plain.width, static_cast<uintptr_t>(kPoint));
    EXPECT_FALSE(plain.blue);
    styles->UseFreeAt(lineLookStyle, false);
    styles->UseFreeAt(plainStyle, false);
    struct Case {
        int16_t back;
        uint32_t from, to;
        const TLook* swapped; // null: the outline stays
    };
    const Case cases[] = {
        {black, 0, kDispSymbols, &lineLook}, {white, kDispSymbols, 0, &plain},
        {white, 0, kDispSymbols, nullptr},   {black, kDispSymbols, 0, nullptr},
        {red, 0, kDispSymbols, nullptr},     {black, kDispSymbols, kDispSymbols, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.back << " " << c.from << " " << c.to);
        CGSeries* s = series[0];
        auto* from = new TPlainDisplayer(nullptr, c.from);
        s->SetDisplay(from, false);
        from->Release();
        s->SetBackColor(0, c.back);
        s->SetBackColor(3, red);
        auto* to = new TPlainDisplayer(nullptr, c.to);
        s->SetDisplay(to, true);
        to->Release();
        EXPECT_EQ(s->PreferedDisplayer(), to);
        EXPECT_NE(s->ColourFlags() & kSeriesRenewColour, 0);
        if (!c.swapped) {
            EXPECT_EQ(s->BackStyle(), c.back);
            continue;
        }
        EXPECT_NE(s->BackStyle(), c.back);
        EXPECT_TRUE(lookOf(s->BackStyle()) == *c.swapped);
        EXPECT_EQ(styles->UseCountAt(s->BackStyle()), 1) << "the series' use alone";
        EXPECT_EQ(s->GetBackColor(3), s->BackStyle()) << "the values' overrides went";
    }
}

// Copying an element into another chart's list shares an equal element there and brings the
// record's override bits into that list's union.
TEST_F(SeriesTest, AnElementTransferredToAnotherListSharesAnEqualOne) {
    series[0]->SetDropLineZ(2, 1);
    series[0]->SetForeColor(3, fills[0]);
    CGSeriesXDataList* source = XData();
    auto* other = new CGContents();
    auto* target = new CGSeriesXDataList(other);
    const int32_t there = target->SetDropLineZ(0, 1);
    const int32_t e = series[0]->XDataEntry(2);
    const int32_t moved = target->Transfer(source, e, 0);
    EXPECT_EQ(moved, there) << "the equal element is shared";
    EXPECT_EQ(target->UseCountAt(there), 2);
    const int32_t fore = target->Transfer(source, series[0]->XDataEntry(3), 0);
    EXPECT_NE(fore, there);
    TGSeriesXData got, want;
    target->GetCache(fore, &got);
    source->GetCache(series[0]->XDataEntry(3), &want);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
    EXPECT_EQ(target->UnionOfFlags(), kXDataDropZ | kXDataFore);
    target->Release();
    other->Release();
}
