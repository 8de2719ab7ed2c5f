// A chart's series stored with it: written, read back (low and high byte first, and through a
// saved, closed and reopened document), their look, overrides and the sharing of override
// elements come back; stored override entries that name no element in use are dropped; the
// series' look shared with its displayer keeps its layout; a series keeps its colours and
// patterns when it is asked for again, ranged, copied and read back.
#include "chart_fixture.h"

#include "components/tests/styles/style_cluster_fixture.h"
#include "core/lists/list32.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "extensions/Chartwork/displayers/common_properties.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/series_xdata.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/polar_type.h"
#include "extensions/tests/Chartwork/chart_document_fixture.h"
#include "storage/documents/mivo_document_save.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kChartCluster = 0x63676374; // 'cgct'
constexpr int16_t kStyle = 7;

// Three series, the third an overlay one: A's value 3 and B's value 5 share one fore override,
// A's value 2 has a label offset of its own, B's value 1 a drop line Z, and A has a leader line,
// a label kind and placement and a text-back style.
struct TThreeSeries {
    explicit TThreeSeries(CGContents* chart, bool init = false) {
        for (int k = 0; k < 3; ++k) {
            s[k] = new CGSeries(chart);
            if (init) s[k]->Init();
            chart->AddSeries(s[k], k == 2 ? 2 : 1);
            s[k]->Release();
        }
        s[0]->SetForeColor(3, kStyle);
        s[1]->SetForeColor(5, kStyle);
        s[0]->SetLabelOffset(2, 0x50000, 0x2000);
        s[1]->SetDropLineZ(1, 1);
        s[0]->SetSpiderLegs(0, 1);
        s[0]->SetLabelKind(0x20000000);
        s[0]->SetLabelPlacement(kCommonLabelAt);
        s[0]->SetTextBackColor(0, 4);
        s[2]->SetEmptyValueHandling(kEmptyInterpolate);
    }
    CGSeries* s[3] = {};
};

// The series of the chart read back are what TThreeSeries made.
void ExpectThreeSeries(CGContents* back) {
    CGSeriesList* list = back->SeriesList();
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->FirstOverlay(), 3);
    CGSeries* a = list->GetCGSeriesByIndex(1);
    CGSeries* b = list->GetCGSeriesByIndex(2);
    CGSeries* c = list->GetCGSeriesByIndex(3);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->Contents(), back);
    EXPECT_EQ(c->Contents(), back);
    EXPECT_EQ(a->OrderNr(), 1);
    EXPECT_EQ(b->OrderNr(), 2);
    EXPECT_FALSE(b->IsOverlay());
    EXPECT_TRUE(c->IsOverlay());
    EXPECT_EQ(c->EmptyValueHandling(), kEmptyInterpolate);
    EXPECT_EQ(a->GetForeColor(3), kStyle);
    EXPECT_EQ(b->GetForeColor(5), kStyle);
    EXPECT_EQ(a->GetForeColor(4), a->ForeStyle());
    const int32_t shared = a->XDataEntry(3);
    ASSERT_NE(shared, 0);
    EXPECT_EQ(b->XDataEntry(5), shared) << "one element for equal overrides";
    ASSERT_NE(back->XDataList(), nullptr);
    EXPECT_EQ(back->XDataList()->UseCountAt(shared), 2);
    int32_t d = 0, angle = 0;
    a->GetLabelOffset(2, &d, &angle);
    EXPECT_EQ(d, 0x50000);
    EXPECT_EQ(angle, 0x2000);
    EXPECT_TRUE(b->GetDropLineZ(1));
    EXPECT_FALSE(b->GetDropLineZ(2));
    EXPECT_TRUE(a->GetSpiderLegs(0));
    EXPECT_EQ(a->LabelKind(), 0x20000000u);
    EXPECT_EQ(a->LabelPlacement(), kCommonLabelAt);
    EXPECT_EQ(a->TextBackStyle(), 4);
    ASSERT_NE(a->IndexList(), nullptr);
    EXPECT_EQ(a->IndexList()->Count(), 3);
    EXPECT_EQ(c->IndexList(), nullptr) << "no overrides, no index list";
    EXPECT_TRUE(back->XDataList()->UnionOfFlags() & kXDataFore);
}

class SeriesStoreTest : public StoredClusterTest {
protected:
    CGContents* NewChart() {
        return NewHead<CGContents>(
            kChartCluster, [](CObject* placeholder) { return new CGContents(placeholder); });
    }
    CGContents* Reloaded(CGContents* chart) {
        Reopen(Rewritten(chart), false);
        return dynamic_cast<CGContents*>(*cluster);
    }
};

TEST_F(SeriesStoreTest, SeriesOverridesAndSharingComeBackInEitherByteOrder) {
    CGContents* chart = NewChart();
    TThreeSeries made(chart);
    const std::vector<uint8_t> lo = Rewritten(chart);
    CGSeriesXDataList* xdata = dynamic_cast<CGContents*>(*cluster)->XDataList();
    ASSERT_NE(xdata, nullptr);
    const RItem data = xdata->DataItem();
    std::vector<uint8_t> elements(static_cast<size_t>(data.Size()));
    data.Record()->Read(0, elements.data(), static_cast<int32_t>(elements.size()));
    // High byte first: the object lists' 16-bit object indexes and the observers are turned
    // besides what the shared conversion knows; the override elements (use count, then the
    // record's fields) lie in their own data.
    bool unexpected = false;
    const std::vector<uint8_t> hi = cluster_byte_order::ToHiLo(
        lo, container->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, &unexpected,
        [&unexpected](uint32_t wholeTag, uint8_t* p, size_t size) {
            const uint32_t tag = wholeTag & cluster_byte_order::kEntryTagMask;
            if (tag != kCObjectListClassTag && tag != kEntryObservers) {
                unexpected = true;
                return;
            }
            for (size_t at = 0; at + 2 <= size; at += 2)
                cluster_byte_order::Reverse(p + at, 2);
        });
    EXPECT_FALSE(unexpected);
    std::vector<uint8_t> turned = elements;
    for (size_t at = 0; at < turned.size();)
        for (size_t w : {4, 4, 2, 2, 2, 2, 2, 1, 1, 4, 4, 4}) {
            ASSERT_LE(at + w, turned.size());
            cluster_byte_order::Reverse(&turned[at], w);
            at += w;
        }
    for (const bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        ReopenWithData(highFirst ? hi : lo, data, highFirst ? turned : elements, highFirst);
        auto* back = dynamic_cast<CGContents*>(*cluster);
        ASSERT_NE(back, nullptr);
        ExpectThreeSeries(back);
    }
}

// Stored override entries are outside data: an element number beyond the override list, or one
// naming a freed slot, leaves the value with the series' own look (the entry is dropped), never
// an old record.
TEST_F(SeriesStoreTest, AnEntryNamingNoElementInUseIsDropped) {
    struct Case {
        const char* what;
        int32_t entry; // 0: the freed slot
    };
    for (const Case c :
         {Case{"beyond the list", 99}, Case{"a freed slot", 0}, Case{"negative", -3}}) {
        SCOPED_TRACE(c.what);
        CGContents* chart = NewChart();
        auto* a = new CGSeries(chart);
        auto* b = new CGSeries(chart);
        chart->AddSeries(a, 1);
        chart->AddSeries(b, 1);
        a->Release();
        b->Release();
        a->SetForeColor(1, kStyle);
        b->SetForeColor(1, kStyle + 1);
        const int32_t freed = b->XDataEntry(1);
        b->SetForeColor(2, kStyle + 2); // keeps b's index list
        b->SetForeColor(1, -1);
        ASSERT_EQ(chart->XDataList()->UseCountAt(freed), 0);
        const_cast<CList32*>(b->IndexList())->ReplaceAt(1, c.entry ? c.entry : freed);
        CGContents* back = Reloaded(chart);
        ASSERT_NE(back, nullptr);
        CGSeries* rb = back->SeriesList()->GetCGSeriesByIndex(2);
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(rb->XDataEntry(1), 0);
        EXPECT_EQ(rb->GetForeColor(1), rb->ForeStyle());
        EXPECT_EQ(rb->GetForeColor(2), kStyle + 2);
        EXPECT_EQ(back->SeriesList()->GetCGSeriesByIndex(1)->GetForeColor(1), kStyle);
        // A new override on that value makes a fresh element and frees nothing of another.
        rb->SetForeColor(1, kStyle);
        EXPECT_EQ(rb->XDataEntry(1), back->SeriesList()->GetCGSeriesByIndex(1)->XDataEntry(1));
    }
}

// A stored index list that keeps itself sorted (or filtered) would move entries to other values:
// the chart is refused as a bad cluster.
TEST_F(SeriesStoreTest, AnIndexListThatOrdersItsEntriesIsRefused) {
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted);
        CGContents* chart = NewChart();
        TThreeSeries made(chart);
        if (sorted) const_cast<CList32*>(made.s[0]->IndexList())->EnableSorting(false);
        Reopen(Rewritten(chart), false);
        if (sorted) {
            EXPECT_ERROR_STATUS(*cluster, kStatusBadCluster);
        } else {
            EXPECT_NE(dynamic_cast<CGContents*>(*cluster), nullptr);
        }
    }
}

// A series' value lists come back by their tag; a stored list of value lists holding anything
// else refuses the chart as a bad cluster.
TEST_F(SeriesStoreTest, ValueListsComeBackByTag) {
    CGContents* chart = NewChart();
    AddSeriesWithValueList(chart);
    CGContents* back = Reloaded(chart);
    ASSERT_NE(back, nullptr);
    CGSeries* rs = back->SeriesList()->GetCGSeriesByIndex(1);
    ASSERT_NE(rs, nullptr);
    CGValueList* list = rs->ValueList(0x16B482A);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Series(), rs);
    EXPECT_EQ(list->Contents(), back);
}

// A series holds each of its value lists twice (in its stored list and by tag), and a chart its
// own lists alike; the cluster's pass counts only the first, so to it a value list seems held
// from outside. A value list stored with a next list (damage: a chart never chains its value
// lists) closed a cycle that no release cut, and the whole chart stayed after its cluster went.
// Read back, the list has given its next list back, and the chart is to be written again.
TEST_F(SeriesStoreTest, AValueListReadWithANextListGivesItBack) {
    enum class TNext { kSeriesList, kItself, kChartList };
    const struct {
        const char* what;
        TNext next;
    } cases[] = {{"the series list", TNext::kSeriesList},
                 {"the list itself", TNext::kItself},
                 {"a list of the chart's own", TNext::kChartList}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGContents* chart = NewChart();
        CGValueList* values = AddSeriesWithValueList(chart);
        auto* own = new CGValueList(chart, nullptr, 0x16C1A15, 0, chart);
        chart->AddValueList(own);
        own->Release();
        CList* next = c.next == TNext::kSeriesList ? static_cast<CList*>(chart->SeriesList())
                      : c.next == TNext::kItself   ? values
                                                   : own;
        const int32_t nextUses = next->RefCount();
        values->SetNextList(next);
        const std::vector<uint8_t> stored = Rewritten(chart);
        values->SetNextList(nullptr); // the chart in memory keeps no cycle
        Reopen(stored, false);
        auto* back = dynamic_cast<CGContents*>(*cluster);
        ASSERT_NE(back, nullptr);
        CGSeries* rs = back->SeriesList()->GetCGSeriesByIndex(1);
        ASSERT_NE(rs, nullptr);
        CGValueList* read = rs->ValueList(0x16B482A);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->NextList(), nullptr);
        const CList* readNext = c.next == TNext::kSeriesList
                                    ? static_cast<const CList*>(back->SeriesList())
                                : c.next == TNext::kItself ? read
                                                           : back->GetValueList(0x16C1A15, 0);
        ASSERT_NE(readNext, nullptr);
        EXPECT_EQ(readNext->RefCount(), nextUses) << "held as before, by the chart alone";
        EXPECT_TRUE(back->Flags() & kObjClusterDirty);
    }
}

// A chart's string pool is held by its chart and, besides, by each value list that has read a
// text from it, which the cluster's pass cannot see: to the pass the pool seems held from
// outside. A pool stored with a next list (damage: a chart never chains its pool) leading back
// to it (itself, a value list that holds it, the series list) closed a cycle that no release
// cut, and the pool stayed with what it reaches after the chart went. Read back, the pool has
// given its next list back, and the chart is to be written again.
TEST_F(SeriesStoreTest, TheStringPoolReadWithANextListGivesItBack) {
    enum class TNext { kItself, kValueList, kSeriesList };
    const struct {
        const char* what;
        TNext next;
    } cases[] = {{"the pool itself", TNext::kItself},
                 {"a value list holding the pool", TNext::kValueList},
                 {"the series list", TNext::kSeriesList}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGContents* chart = NewChart();
        CGValueList* values = AddSeriesWithValueList(chart);
        const TValue north = CgTextValue(u"North");
        ASSERT_EQ(values->InsertInOrder(&north, 0), 1);
        CStrList* pool = chart->StringPool();
        ASSERT_NE(pool, nullptr);
        CList* next = c.next == TNext::kItself      ? static_cast<CList*>(pool)
                      : c.next == TNext::kValueList ? static_cast<CList*>(values)
                                                    : chart->SeriesList();
        pool->SetNextList(next);
        const std::vector<uint8_t> stored = Rewritten(chart);
        pool->SetNextList(nullptr); // the chart in memory keeps no cycle
        Reopen(stored, false);
        auto* back = dynamic_cast<CGContents*>(*cluster);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->StringPool(), nullptr);
        EXPECT_EQ(back->StringPool()->NextList(), nullptr);
        EXPECT_TRUE(back->Flags() & kObjClusterDirty);
        CGSeries* rs = back->SeriesList()->GetCGSeriesByIndex(1);
        ASSERT_NE(rs, nullptr);
        CGValueList* read = rs->ValueList(0x16B482A);
        ASSERT_NE(read, nullptr);
        // The list takes its hold on the pool as it reads the text.
        TempRef<CStr> text(new CStr);
        ASSERT_NE(read->GetTextAt(1, text.Get(), 0), nullptr);
        EXPECT_EQ(text->ToUTF16(), u"North");
    }
}

// A value list read from a damaged cluster with elements of another width than its class
// appends takes no value: the cell appended would be read past its end at the list's width.
// A list of the width takes values as before.
TEST_F(SeriesStoreTest, AValueListOfAnotherWidthTakesNoValue) {
    static_assert(sizeof(TGTextValue) != sizeof(TGValue), "a text list read at cell width");
    struct TCase {
        bool text;
        int16_t width;
    };
    for (const TCase c :
         {TCase{false, int16_t(sizeof(TGValue))}, TCase{false, 24}, TCase{false, 200},
          TCase{true, int16_t(sizeof(TGTextValue))}, TCase{true, int16_t(sizeof(TGValue))}}) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.width);
        CGContents* chart = NewChart();
        CGValueList* own = c.text ? new CGTextValueList(chart, 0x16C1A15, nullptr)
                                  : new CGValueList(chart, nullptr, 0x16C1A15, 0, chart);
        own->SetNewElementSize(c.width, 0);
        chart->AddValueList(own);
        own->Release();
        CGContents* back = Reloaded(chart);
        ASSERT_NE(back, nullptr);
        CGValueList* read = back->GetValueList(0x16C1A15, 0);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->ElementSize(), c.width);
        ASSERT_EQ(dynamic_cast<CGTextValueList*>(read) != nullptr, c.text);
        TValue two(kTypeInt16, 2);
        const TValue north = CgTextValue(u"North");
        const bool takes =
            c.width == (c.text ? int16_t(sizeof(TGTextValue)) : int16_t(sizeof(TGValue)));
        EXPECT_EQ(read->InsertInOrder(&two, 0), takes ? 1 : 0);
        EXPECT_EQ(read->InsertInOrder(&north, 0), takes ? 2 : 0);
        EXPECT_EQ(read->Count(), takes ? 2 : 0);
    }
}

// A chart list whose stored series link names no series of the chart comes back without one
// (the series it named is not kept by the chart, so the link would outlive it).
TEST_F(SeriesStoreTest, AChartListNamingNoSeriesOfTheChartLosesTheLink) {
    CGContents* chart = NewChart();
    auto* stray = new CGSeries(chart);
    auto* list = new CGValueList(chart, stray, 0x16C1A15, 0, chart);
    chart->AddValueList(list);
    list->Release();
    CGContents* back = Reloaded(chart);
    stray->Release();
    ASSERT_NE(back, nullptr);
    CGValueList* read = back->GetValueList(0x16C1A15, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Series(), nullptr);
}

// Converting the document to a format before 0x300 drops every override and the series bits;
// between formats on one side of 0x300 they stay, and what stays is stored.
TEST_F(SeriesStoreTest, FormatConversionAcrossTheSeriesDataFormatOnly) {
    struct Case {
        uint16_t from, to;
        bool kept;
    };
    for (const Case c :
         {Case{0x300, 0x2FF, false}, Case{0x400, 0x100, false}, Case{0x400, 0x300, true},
          Case{0x200, 0x100, true}, Case{0x2FF, 0x300, true}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from << " to " << c.to);
        CGContents* chart = NewChart();
        TThreeSeries made(chart);
        TDocuFormatConversion formats;
        formats.from = c.from;
        formats.to = c.to;
        chart->FlattenExtra(kFlattenConvertFormat, &formats);
        CGContents* back = Reloaded(chart);
        ASSERT_NE(back, nullptr);
        for (int16_t i = 1; i <= 2; ++i) {
            CGSeries* s = back->SeriesList()->GetCGSeriesByIndex(i);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->IndexList() != nullptr, c.kept);
        }
        CGSeries* a = back->SeriesList()->GetCGSeriesByIndex(1);
        EXPECT_EQ(a->GetForeColor(3) == kStyle, c.kept);
        EXPECT_EQ(a->SeriesBits() != 0, c.kept);
        EXPECT_EQ(a->GetSpiderLegs(0), c.kept);
    }
}

// A series giving up its overrides of a kind (setting its own look, or a conversion) leaves
// those of the other series visible: the chart's union of override bits keeps what is in use.
TEST_F(SeriesStoreTest, GivingUpOneSeriesOverridesKeepsTheOthers) {
    CGContents* chart = NewChart();
    TThreeSeries made(chart);
    made.s[0]->SetForeColor(4, kStyle + 1);
    made.s[0]->SetForeColor(0, 3);
    EXPECT_EQ(made.s[0]->GetForeColor(3), 3);
    EXPECT_EQ(made.s[1]->GetForeColor(5), kStyle) << "B's override is still answered";
    EXPECT_TRUE(made.s[1]->UsesSingleData(kXDataFore));
    made.s[1]->SetForeColor(0, 3);
    EXPECT_FALSE(made.s[1]->UsesSingleData(kXDataFore)) << "no fore override left anywhere";
    EXPECT_TRUE(made.s[1]->GetDropLineZ(1));
}

// A series cloned into another chart takes its look, place and value lists; its overrides are
// entered into that chart's override list, equal ones shared there too.
TEST_F(SeriesStoreTest, AClonedSeriesBringsItsOverridesIntoItsNewChart) {
    CGContents* chart = NewChart();
    TThreeSeries made(chart);
    auto* values = new CGValueList(chart, made.s[0], 0x16B482A, 0, made.s[0]);
    double x = 2.5;
    values->SetNumAt(1, &x);
    made.s[0]->AddValueList(values);
    values->Release();
    auto* other = new CGContents(chart);
    CGSeries* copies[2] = {};
    for (int k = 0; k < 2; ++k) {
        TClonePB pb;
        pb.destination = other;
        copies[k] = dynamic_cast<CGSeries*>(made.s[k]->Clone(&pb));
        ASSERT_NE(copies[k], nullptr);
        EXPECT_NE(copies[k], made.s[k]);
        EXPECT_EQ(copies[k]->Contents(), other);
        EXPECT_EQ(copies[k]->OrderNr(), made.s[k]->OrderNr());
    }
    CGSeries* a = copies[0];
    EXPECT_EQ(a->GetForeColor(3), kStyle);
    EXPECT_EQ(copies[1]->GetForeColor(5), kStyle);
    ASSERT_NE(other->XDataList(), nullptr);
    EXPECT_NE(other->XDataList(), chart->XDataList());
    EXPECT_EQ(a->XDataEntry(3), copies[1]->XDataEntry(5));
    EXPECT_EQ(other->XDataList()->UseCountAt(a->XDataEntry(3)), 2);
    EXPECT_EQ(chart->XDataList()->UseCountAt(made.s[0]->XDataEntry(3)), 2) << "the source keeps";
    int32_t d = 0, angle = 0;
    a->GetLabelOffset(2, &d, &angle);
    EXPECT_EQ(d, 0x50000);
    EXPECT_EQ(a->LabelKind(), 0x20000000u);
    CGValueList* list = a->ValueList(0x16B482A);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list, made.s[0]->ValueList(0x16B482A));
    EXPECT_EQ(list->Series(), a);
    EXPECT_EQ(list->Count(), 1);
    for (CGSeries* c : copies)
        c->Release();
    other->Release();
}

// Read from the older cluster layout, a series without a label layout takes the chart type's
// (its setting byte's six low bits); one with a layout keeps it.
TEST_F(SeriesStoreTest, AnOldSeriesWithoutLabelLayoutTakesTheChartTypes) {
    CGContents* chart = NewChart();
    auto* type = new CGType(chart, kCGPieTypeClassTag);
    type->SetSettingByte(0xC5);
    chart->SetType(type);
    type->Release();
    for (const uint8_t layout : {uint8_t{0}, uint8_t{0x12}}) {
        auto* s = new CGSeries(chart);
        s->SetLabelLayout(layout);
        s->FlattenExtra(kFlattenClusterRead, nullptr);
        EXPECT_EQ(s->LabelLayout(), layout ? layout : 0x05);
        s->Release();
    }
}

// The record shared with the displayer: what was read keeps six bits of label number style, a
// finite relative size, and only the label positions there are codes for.
TEST(CommonPropertiesTest, ARecordReadIsKeptWithinItsBounds) {
    TCommonProperties p;
    EXPECT_EQ(p.autoStyle, kCommonAutoPattern);
    EXPECT_EQ(p.relativeSize, kCommonDefaultRelativeSize);
    p.labelFormat = 0xFF;
    p.relativeSize = std::nan("");
    p.seriesFlags = 0xFFFFFFFF;
    p.Normalise(nullptr);
    EXPECT_EQ(p.labelFormat, 0x3F);
    EXPECT_EQ(p.relativeSize, kCommonDefaultRelativeSize);
    EXPECT_EQ(p.seriesFlags, 0xFFFFFFFFu & ~kCommonLabelPlacementBits);
}

class SeriesDocumentTest : public ChartDocumentFileTest {
protected:
    SeriesDocumentTest() : ChartDocumentFileTest("series.vld") {}
};

// Leaving the document, a series gives back its name's part and the uses of its styles.
TEST_F(SeriesDocumentTest, ASeriesLeavingTheDocumentGivesUpItsNameAndStyles) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    auto* s = new CGSeries(chart);
    s->Init();
    EXPECT_NE(s->NamePart(), 0);
    EXPECT_NE(s->ForeStyle(), 0);
    EXPECT_EQ(s->ForeStyle(), s->BackStyle());
    EXPECT_NE(s->GetTextStyle(0), 0);
    s->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(s->NamePart(), 0);
    EXPECT_EQ(s->ForeStyle(), 0);
    EXPECT_EQ(s->BackStyle(), 0);
    EXPECT_EQ(s->ExtraStyle(), 0);
    EXPECT_EQ(s->GetTextStyle(0), 0);
    s->Release();
}

// Saved, closed and reopened: the series with their names' parts, look, overrides and sharing.
TEST_F(SeriesDocumentTest, SeriesComeBackAfterTheDocumentIsReopened) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    TThreeSeries made(chart, true);
    const int32_t name = made.s[0]->NamePart();
    const int16_t extra = made.s[0]->ExtraStyle();
    const int16_t textStyle = made.s[0]->GetTextStyle(0);
    CGContents* back = ChartAfterReopening();
    ASSERT_NE(back, nullptr);
    ExpectThreeSeries(back);
    CGSeries* a = back->SeriesList()->GetCGSeriesByIndex(1);
    EXPECT_EQ(a->NamePart(), name);
    EXPECT_EQ(a->ExtraStyle(), extra);
    EXPECT_EQ(a->GetTextStyle(0), textStyle);
}

} // namespace

namespace {

const TDirectColor kLineRed(1, 0xFFFF, 0, 0, 0);
const TDirectColor kLineGreen(1, 0, 0xFFFF, 0, 0);
const TDirectColor kOwnBlue(1, 0, 0, 0xFFFF, 0);
const TDirectColor kOwnOrange(1, 0xFFFF, 0x8000, 0, 0);

// What a fore style shows: its line colour (the automatic colour's), its fill colour and its
// pattern property (0 without one).
struct TForeLook {
    TDirectColor colour, fill;
    uint32_t pattern = 0;
    bool operator==(const TForeLook& o) const {
        return colour == o.colour && fill == o.fill && pattern == o.pattern;
    }
};

std::ostream& operator<<(std::ostream& out, const TForeLook& look) {
    for (const TDirectColor* c : {&look.colour, &look.fill})
        out << "kind " << c->kind << " " << c->components[0] << "/" << c->components[1] << "/"
            << c->components[2] << ", ";
    return out << "pattern " << std::hex << look.pattern << std::dec;
}

TForeLook LookOf(CDrawStyleList* styles, const CGSeries* s) {
    TForeLook look;
    if (!styles || !s || s->ForeStyle() <= 0) return look;
    TValue colour;
    if (styles->GetLineStyleProp(s->ForeStyle(), kPropCgStyleColour, &colour, false) == 0)
        ColorOfValue(&colour, &look.colour);
    TValue fill;
    if (styles->GetFillStyleProp(s->ForeStyle(), kFillPropColor, &fill, false) == 0)
        ColorOfValue(&fill, &look.fill);
    TValue pattern;
    if (styles->GetLineStyleProp(s->ForeStyle(), kPropCgStylePattern, &pattern, false) == 0)
        look.pattern =
            pattern.Type() == kTypeEnumeration ? static_cast<uint32_t>(pattern.payload) : 1;
    return look;
}

class SeriesLookTest : public ChartDocumentFileTest {
protected:
    SeriesLookTest() : ChartDocumentFileTest("serieslook.vld") {}
    // A polar chart of two line series with the automatic colour cycle red, green (and two
    // patterns). `own`:
    // the series have colours of their own (blue, orange) and keep the chart type's automatic
    // pattern; otherwise they take automatic colours and patterns.
    CGContents* PolarChart(bool own) {
        CGContents* chart = NewChart();
        if (!chart) return nullptr;
        const std::vector<TDirectColor> cycle{kLineRed, kLineGreen};
        TG8Pattern grey, stripes;
        grey.rows = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
        stripes.rows = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
        const std::vector<TG8Pattern> patterns{grey, stripes};
        chart->ModuleDocument()->SetAutoLook(&cycle, &cycle, &patterns);
        auto* type = new CGPolar(chart);
        chart->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        CDrawStyleList* styles = document->DrawStyleList();
        for (int k = 0; k < 2; ++k) {
            TempRef<CGSeries> s(new CGSeries(chart));
            s->Init();
            s->SetFirstOrderNr(false);
            chart->AddSeries(s.Get(), 1);
            for (const auto& [tag, values] :
                 {std::pair{kListTagPolarAngles, std::vector<double>{0, 90, 180}},
                  std::pair{kListTagPolarRadii, std::vector<double>{10, 20, 30.0 + k}}})
                for (double v : values) {
                    const TGValue cell = TGValue::Number(v);
                    s->GetValueList(tag, true)->InsertInOrder(static_cast<const void*>(&cell));
                }
            TempRef<CGPolarDisplayer> d(new CGPolarDisplayer(s.Get(), chart));
            s->SetDisplay(d.Get(), true);
            s->CommonProperties().seriesFlags |= kCommonLineSeries;
            if (own) {
                TTaggedMallocAccess a(0);
                const TDirectColor& colour = k == 0 ? kOwnBlue : kOwnOrange;
                a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
                const auto fill = static_cast<int16_t>(styles->AddStyleElement(
                    kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
                s->SetForeColor(0, fill);
                styles->UseFreeAt(fill, false); // the series holds its own use
            } else {
                s->SetColourFlags(kCommonCallerAutoBits);
            }
        }
        return chart;
    }
    // The looks of the chart's series as the chart hands them out to its drawing, after it
    // gathered its radial range.
    std::vector<TForeLook> Looks(CGContents* chart) {
        std::vector<TForeLook> looks;
        CGSeriesList* list = chart->SeriesList();
        auto* type = dynamic_cast<CGPolar*>(chart->GetType());
        if (!type) return looks;
        double lo = 0, hi = 0;
        type->CheckMinMaxValue(&lo, &hi, 2, kListTagPolarRadii, type->RadialAxis(), 3);
        EXPECT_EQ(hi, 31);
        for (int16_t i = 1; i <= list->Count(); ++i) {
            CGSeries* s = list->GetCGSeries(i, kSeriesMain);
            EXPECT_EQ(list->GetCGSeriesByIndex(i), s);
            looks.push_back(LookOf(document->DrawStyleList(), s));
        }
        return looks;
    }
};

// Made, a series takes the automatic look of its place once; asking for it again, gathering
// the ranges, copying it and reading it back keep that look.
TEST_F(SeriesLookTest, AutomaticColoursAreGivenOnceAndKept) {
    CGContents* chart = PolarChart(false);
    ASSERT_NE(chart, nullptr);
    const std::vector<TForeLook> first = Looks(chart);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].colour, kLineRed);
    EXPECT_EQ(first[1].colour, kLineGreen);
    EXPECT_EQ(first[0].pattern, kCgNoPattern) << "a line has no pattern";
    EXPECT_EQ(Looks(chart), first);
    CGContents* back = ChartAfterReopening();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Looks(back), first);
}

// Series with colours of their own, handed out for the first time after the document is
// read, or copied into another chart, keep them.
TEST_F(SeriesLookTest, ReadOrCopiedSeriesKeepTheirOwnColours) {
    CGContents* other = NewChart();
    ASSERT_NE(other, nullptr);
    CGContents* chart = PolarChart(true); // the chart read back
    ASSERT_NE(chart, nullptr);
    std::vector<TForeLook> own;
    for (int16_t i = 1; i <= 2; ++i)
        own.push_back(LookOf(document->DrawStyleList(), chart->QuickGetCGSeries(i, 1)));
    EXPECT_EQ(own[0].fill, kOwnBlue);
    EXPECT_EQ(own[1].fill, kOwnOrange);
    for (int16_t i = 1; i <= 2; ++i) {
        TClonePB pb;
        pb.destination = other;
        TempRef<CGSeries> copy(dynamic_cast<CGSeries*>(chart->QuickGetCGSeries(i, 1)->Clone(&pb)));
        ASSERT_NE(copy.Get(), nullptr);
        EXPECT_EQ(LookOf(document->DrawStyleList(), copy.Get()), own[i - 1]) << i;
    }
    CGContents* back = ChartAfterReopening();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Looks(back), own);
}

} // namespace
