// A series' common drawing properties: the defaults its chart type gives, the colours of single
// values against the series-wide ones, the uses of the draw styles a colour exchanges, the
// automatic colour of a series' place, and the block stored with its series in either byte
// order, with stored values outside what the block can hold made sound.
#include "chart_fixture.h"

#include "components/styles/docu_color.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/lists/object_list.h"
#include "core/tests/cluster_byte_order.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/displayers/common_properties.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/series_xdata.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/tests/Chartwork/chart_document_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kCommonChartCluster = 0x63676370; // 'cgcp'

// The stored fields of the block, as the tests edit them.
constexpr uint32_t kStoredForeColor = 0x16CC015;
constexpr uint32_t kStoredTextBackColor = 0x16CC045;
constexpr uint32_t kStoredBarWidth = 0x16CC0A5;
constexpr uint32_t kStoredSymbolIndex = 0x16CC0C5;
constexpr uint32_t kStoredSeriesFlags = 0x16CC0F5;

class CommonPropertiesColourTest : public ChartStylesTest {};

// Bit 0 of the options picks the automatic style, colour when set and pattern when clear, and the
// high byte gives the label format cut to its low six bits. So 0x2501 gives colour and 0x25, while
// 0xFF00 gives pattern and 0xFF & 0x3F = 0x3F.
TEST_F(CommonPropertiesColourTest, TheChartTypeChoosesAutomaticColoursOrPatternsAndTheLabelStyle) {
    const struct {
        uint16_t options;
        uint8_t autoStyle, labelFormat;
    } rows[] = {
        {0x0000, kCommonAutoPattern, 0},
        {0x0001, kCommonAutoColour, 0},
        {0x2501, kCommonAutoColour, 0x25},
        {0xFF00, kCommonAutoPattern, 0x3F},
    };
    // The test goes on using this pointer after its own Release, so it relies on the chart's hold
    // from SetType to keep the type alive through the loop.
    auto* type = new CGType(contents, kCGTypeClassTag);
    contents->SetType(type);
    type->Release();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.options);
        // The options are set before the series is made, and each row makes a new series, so that
        // the block is filled from this row's options and not from an earlier one's.
        type->SetOptions(r.options);
        TempRef<CGSeries> series(new CGSeries(contents));
        const TCommonProperties& p = series->CommonProperties();
        EXPECT_EQ(p.series, series.Get());
        EXPECT_EQ(p.autoStyle, r.autoStyle);
        EXPECT_EQ(p.labelFormat, r.labelFormat);
        // From here on the expected values are not taken from the row: these defaults have to be
        // the same whatever the options say.
        EXPECT_EQ(p.symbolStyle, 0x0208);
        EXPECT_EQ(p.barWidth, 1.0);
        EXPECT_EQ(p.relativeSize, 0.2);
        EXPECT_EQ(p.symbolIndex, -2);
        EXPECT_EQ(p.sizeValue, 6.0);
        EXPECT_EQ(p.seriesFlags, 0x800u);
        EXPECT_EQ(p.labelAngle, 0);
    }
}

TEST_F(CommonPropertiesColourTest, ValueZeroGivesTheSeriesWideColourDespiteSingleValues) {
    const int16_t wide = NewFill(TDirectColor(1, 0xFFFF, 0, 0, 0));
    const int16_t own = NewFill(TDirectColor(1, 0, 0xFFFF, 0, 0));
    CGSeries* series = AddSeries({1, 2, 3});
    TCommonProperties& p = series->CommonProperties();
    p.SetForeColor(wide, contents);
    p.SetTextBackColor(wide, contents);
    // Values are counted from 1, which leaves 0 free to mean the whole series. The two kinds of
    // colour are given to different values, 2 and 3, so that a lookup in the wrong kind's table
    // would show.
    series->SetForeColor(2, own);
    series->SetTextBackColor(3, own);
    ASSERT_TRUE(series->UsesSingleData(kXDataFore));
    EXPECT_EQ(p.GetForeColor(0), wide);
    EXPECT_EQ(p.GetForeColor(2), own);
    EXPECT_EQ(p.GetForeColor(1), wide) << "a value without a colour of its own";
    EXPECT_EQ(p.GetTextBackColor(3), own);
    EXPECT_EQ(p.GetTextBackColor(0), wide);
    // No value was given a back colour of its own, so value 2 falls back to the block's field even
    // though it has its own foreground.
    EXPECT_EQ(p.GetBackColor(2), p.backColor);
    // A series-wide colour applies to every value again.
    p.SetForeColor(wide, contents);
    // Setting the series-wide colour drops the single foreground colours altogether, which is why
    // value 2 now answers with the wide colour although nothing addressed it directly.
    EXPECT_FALSE(series->UsesSingleData(kXDataFore));
    EXPECT_EQ(p.GetForeColor(2), wide);
    EXPECT_TRUE(series->UsesSingleData(kXDataTextBack)) << "the other colours keep theirs";
}

TEST_F(CommonPropertiesColourTest, AColourHoldsOneUseOfItsDrawStyle) {
    const int16_t a = NewFill(TDirectColor(1, 0xFFFF, 0, 0, 0));
    const int16_t b = NewFill(TDirectColor(1, 0, 0, 0xFFFF, 0));
    // The counts are compared with these starting values, not with fixed numbers, because making a
    // fill may already leave uses on it.
    const int32_t usesA = styles->UseCountAt(a), usesB = styles->UseCountAt(b);
    CGSeries* series = AddSeries({1});
    TCommonProperties& p = series->CommonProperties();
    using Setter = void (TCommonProperties::*)(int16_t, CGContents*);
    const Setter setters[] = {&TCommonProperties::SetForeColor, &TCommonProperties::SetBackColor,
                              &TCommonProperties::SetExtraColor,
                              &TCommonProperties::SetTextBackColor};
    // Each setter runs through a, b and 0. Setting a adds one use to it; setting b takes that use
    // back and adds one to b; setting 0 takes back b's. Both counts are then at their starting
    // values, so the next setter can be checked against the same baselines.
    for (Setter set : setters) {
        (p.*set)(a, contents);
        EXPECT_EQ(styles->UseCountAt(a), usesA + 1);
        (p.*set)(b, contents);
        EXPECT_EQ(styles->UseCountAt(a), usesA);
        EXPECT_EQ(styles->UseCountAt(b), usesB + 1);
        (p.*set)(0, contents);
        EXPECT_EQ(styles->UseCountAt(b), usesB) << "0 releases the old style and raises none";
    }
    // The last call of each setter passed 0, and the field must hold that 0 and not keep the index
    // of the style just released.
    EXPECT_EQ(p.foreColor, 0);
    EXPECT_EQ(p.textBackColor, 0);
}

class CommonPropertiesDocumentTest : public ChartDocumentFileTest {
protected:
    CommonPropertiesDocumentTest() : ChartDocumentFileTest("common.vld") {}
};

const TDirectColor kCycleRed(1, 0xFFFF, 0, 0, 0);
const TDirectColor kCycleGreen(1, 0, 0xFFFF, 0, 0);
const TDirectColor kCycleBlue(1, 0, 0, 0xFFFF, 0);

// The automatic colour of place i is entry ((max(i, 1) - 1) mod n) + 1 of the cycle.
TEST_F(CommonPropertiesDocumentTest, AnAutomaticColourFollowsTheSeriesPlace) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CGModuleDocument* module = chart->ModuleDocument();
    ASSERT_NE(module, nullptr);
    const std::vector<TDirectColor> cycle{kCycleRed, kCycleGreen, kCycleBlue};
    module->SetAutoLook(&cycle, &cycle, nullptr);
    CDrawStyleList* styles = document->DrawStyleList();
    ASSERT_NE(styles, nullptr);
    TempRef<CGSeries> series(new CGSeries(chart));
    chart->AddSeries(series.Get(), 1);
    TCommonProperties& p = series->CommonProperties();
    // The block is put on its automatic colour and given a line style first, since
    // ActualiseForeColor is tested here on a block in that mode with a real style in foreColor.
    p.autoStyle = kCommonAutoColour;
    p.SetForeColor(chart->DefaultLine(0x0C), chart);
    ASSERT_GT(p.foreColor, 0);
    // With n = 3, place 0 is raised to 1 and gives entry 1, red. Place 2 gives entry 2, green.
    // Place 4 wraps round, (3 mod 3) + 1 = 1, to red again, and place 6 gives (5 mod 3) + 1 = 3,
    // blue.
    const struct {
        int16_t place;
        TDirectColor colour;
    } rows[] = {{0, kCycleRed}, {1, kCycleRed}, {2, kCycleGreen}, {4, kCycleRed}, {6, kCycleBlue}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.place);
        p.ActualiseForeColor(r.place);
        TValue out;
        // The style index is read from the block after the call, so the check holds whether the
        // call changes the style's colour or exchanges the style. A result of 0 means the property
        // was found.
        ASSERT_EQ(styles->GetLineStyleProp(p.foreColor, kPropCgStyleColour, &out, false), 0);
        TDirectColor colour;
        ColorOfValue(&out, &colour);
        EXPECT_EQ(colour, r.colour);
    }
}

// When the automatic colours change, the chart gives every series on its automatic colour the
// colour of its place in the new cycle; a series given a fill of its own keeps it only when the
// automatic-colour flag is cleared with it (the fixtures' fills are set so).
TEST_F(CommonPropertiesDocumentTest, AFillOfItsOwnOutlivesAChangeOfTheAutomaticColours) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CGModuleDocument* module = chart->ModuleDocument();
    ASSERT_NE(module, nullptr);
    const std::vector<TDirectColor> first{kCycleRed, kCycleGreen, kCycleBlue};
    module->SetAutoLook(&first, &first, nullptr);
    CDrawStyleList* styles = document->DrawStyleList();
    ASSERT_NE(styles, nullptr);
    // The automatic colour is the style's colour; the own fill has its colour as its fill.
    const auto autoColourOf = [&](CGSeries* series) {
        // When the style has no such property the colour stays as its default constructor made it,
        // and the comparison in the final loop is left to report the mismatch.
        TValue out;
        TDirectColor colour;
        if (styles->GetLineStyleProp(series->CommonProperties().foreColor, kPropCgStyleColour, &out,
                                     false) == 0)
            ColorOfValue(&out, &colour);
        return colour;
    };
    // This reads a fill property where autoColourOf reads a line property. The index in foreColor
    // can name either sort of style, so the caller has to choose the reader that suits the case.
    const auto fillColourOf = [&](CGSeries* series) {
        TValue out;
        TDirectColor colour;
        if (styles->GetFillStyleProp(series->CommonProperties().foreColor, kFillPropColor, &out,
                                     false) == 0)
            ColorOfValue(&out, &colour);
        return colour;
    };
    const TDirectColor kMine(1, 0x1234, 0x5678, 0x9ABC, 0);
    // The middle case differs from the last only in the flag, which shows that the flag and not
    // the kind of style decides whether a fill survives.
    const struct {
        const char* what;
        bool ownFill;
        uint8_t autoFlags;
        bool keeps;
    } cases[] = {
        {"automatic", false, kCommonAutoColour, false},
        {"own fill, automatic flag left", true, kCommonAutoColour, false},
        {"own fill, automatic flag cleared", true, 0, true},
    };
    std::vector<CGSeries*> made;
    for (const auto& c : cases) {
        auto* series = new CGSeries(chart);
        // The chart holds the series from here on. That lets the test release its own reference
        // and still keep the plain pointer in made until the end.
        chart->AddSeries(series, 1);
        series->Release();
        TempRef<CGBarDisplayer> bars(new CGBarDisplayer(series, chart));
        series->SetDisplay(bars.Get(), true);
        int16_t fill = chart->DefaultFill();
        if (c.ownFill) {
            TTaggedMallocAccess a(0);
            a.SetTypedData(kFillPropColor, kTypeDirectColor, &kMine, kColorRecordBytes);
            fill = static_cast<int16_t>(styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr,
                                                                a.Buffer(), a.BufferSize()));
        }
        // Value 0 sets the fill for the whole series, and the flags passed with it become part of
        // what AutoColorsChanged goes by later.
        series->SetForeColor(0, fill, c.autoFlags);
        // The test gives back its own use only after the series has been given the fill; in the
        // other order the style could be left without a use in between.
        styles->UseFreeAt(fill, false);
        made.push_back(series);
    }
    const std::vector<TDirectColor> second{kCycleBlue, kCycleGreen, kCycleRed};
    module->SetAutoLook(&second, &second, nullptr);
    // The new cycle is installed first, since this call recolours the series from whatever cycle
    // the module has at that moment.
    chart->AutoColorsChanged();
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // The place is asked of the chart and not derived from i, because the order of the chart's
        // list need not be the order in which the series were made.
        const int16_t place = chart->SeriesList()->GetIndexByCGSeries(made[i]);
        // The subtraction below needs a place of at least 1: with 0 it would wrap to a huge
        // unsigned number and pick an unrelated entry.
        ASSERT_GT(place, 0);
        if (cases[i].keeps) {
            EXPECT_EQ(fillColourOf(made[i]), kMine);
        } else {
            // Places count from 1 and the vector from 0. A series at place 1 was red under the
            // first cycle and has to be blue now, second[0].
            EXPECT_EQ(autoColourOf(made[i]), second[size_t(place - 1) % second.size()]);
        }
    }
}

class CommonPropertiesStoreTest : public StoredClusterTest {
protected:
    void SetUp() override {
        StoredClusterTest::SetUp();
        CDrawStyleList::RegisterClass();
        styles = new CDrawStyleList(nullptr, document);
        document->SetDrawStyleList(styles);
        TTaggedMallocAccess a(0);
        const TDirectColor red(1, 0xFFFF, 0, 0, 0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &red, kColorRecordBytes);
        style = static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
    }
    // The order matters: the cluster's chart goes while the style list still exists, then the
    // document lets go of the list, then the test drops its own reference, and the base class,
    // which set up the document, comes last.
    void TearDown() override {
        cluster = RClusterItem(); // the series give their uses back to the styles
        document->SetDrawStyleList(nullptr);
        styles->Release();
        StoredClusterTest::TearDown();
    }
    CGContents* NewChart() {
        return NewHead<CGContents>(
            kCommonChartCluster, [](CObject* placeholder) { return new CGContents(placeholder); });
    }
    // A chart with one series whose block has a value of its own in every field.
    CGContents* ChartWithBlock() {
        CGContents* chart = NewChart();
        auto* series = new CGSeries(chart);
        chart->AddSeries(series, 1);
        series->Release();
        TCommonProperties& p = series->CommonProperties();
        // The colours go through the setters, which count a use of the style for the block; the
        // plain numbers below can be assigned directly.
        p.SetForeColor(style, chart);
        p.SetTextBackColor(style, chart);
        p.autoStyle = kCommonCallerAutoBits;
        p.labelFormat = 0x21;
        p.isFirst = true;
        p.symbolStyle = 0x0403;
        p.barWidth = 12.5;
        p.relativeSize = 0.35;
        p.symbolIndex = 7;
        p.sizeValue = 9.25;
        // The flags combine one label position, one label content and some low bits, a mixture the
        // reader has to accept unchanged.
        p.seriesFlags = kCommonLabelUnder | kCommonLabelPercentCategory | 0x24;
        p.labelAngle = -45;
        return chart;
    }
    // The stored form high byte first: besides the numbers of the dictionary, the 16-bit object
    // indexes of the object lists.
    Bytes HiLo(const Bytes& lo) {
        return cluster_byte_order::ToHiLo(
            lo, container->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, nullptr,
            [](uint32_t wholeTag, uint8_t* p, size_t size) {
                const uint32_t tag = wholeTag & cluster_byte_order::kEntryTagMask;
                if (tag != kCObjectListClassTag && tag != kEntryObservers) return;
                // An odd last byte would be left alone, as only whole two-byte indexes are turned.
                for (size_t at = 0; at + 2 <= size; at += 2)
                    cluster_byte_order::Reverse(p + at, 2);
            });
    }
    // The block returned lives in the chart just read, so the pointer is good only until the next
    // Reopen. Null means that the head is not a chart or that it has no first series.
    const TCommonProperties* ReadBack(const Bytes& bytes, bool highFirst) {
        Reopen(bytes, highFirst);
        auto* back = dynamic_cast<CGContents*>(*cluster);
        CGSeries* series = back ? back->SeriesList()->GetCGSeriesByIndex(1) : nullptr;
        return series ? &series->CommonProperties() : nullptr;
    }
    // The stored form with a raw field of the block replaced.
    template <typename T>
    Bytes With(const Bytes& lo, uint32_t fieldTag, T v) {
        // The edit is made on a copy, so each row of a table starts from the same sound bytes.
        Bytes b = lo;
        int seen = 0;
        cluster_byte_order::EditObjectsOfClass(b, container->DocuClassList(), kCGSeriesClassTag,
                                               [&](const TStoredField& f, uint8_t* p) {
                                                   if (f.tag != fieldTag) return;
                                                   // T has to have the stored field's exact width, for
                                                   // example int16_t for a colour or double for the bar
                                                   // width, or the copy below would spill into the next
                                                   // field or leave part of the old value.
                                                   EXPECT_EQ(f.size, int32_t(sizeof v));
                                                   std::memcpy(p, &v, sizeof v);
                                                   ++seen;
                                               },
                                               {});
        // The chart has one series, so exactly one field must match; a count of 0 would mean that
        // the bytes went back unedited and the row tested nothing.
        EXPECT_EQ(seen, 1);
        return b;
    }

    CDrawStyleList* styles = nullptr;
    int16_t style = 0;
};

TEST_F(CommonPropertiesStoreTest, TheBlockComesBackInEitherByteOrder) {
    const Bytes lo = Rewritten(ChartWithBlock());
    for (const bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        const TCommonProperties* p = ReadBack(highFirst ? HiLo(lo) : lo, highFirst);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->foreColor, style);
        // ChartWithBlock sets neither backColor nor isLast, so their 0 and false show that the
        // neighbouring fields do not run into them.
        EXPECT_EQ(p->backColor, 0);
        EXPECT_EQ(p->textBackColor, style);
        EXPECT_EQ(p->autoStyle, kCommonCallerAutoBits);
        EXPECT_EQ(p->labelFormat, 0x21);
        EXPECT_TRUE(p->isFirst);
        EXPECT_FALSE(p->isLast);
        EXPECT_EQ(p->symbolStyle, 0x0403);
        EXPECT_EQ(p->barWidth, 12.5);
        // The comparison is exact on purpose: 0.35 has no exact binary form, so a detour through a
        // narrower type would change it and fail here.
        EXPECT_EQ(p->relativeSize, 0.35);
        EXPECT_EQ(p->symbolIndex, 7);
        EXPECT_EQ(p->sizeValue, 9.25);
        EXPECT_EQ(p->seriesFlags, kCommonLabelUnder | kCommonLabelPercentCategory | 0x24);
        EXPECT_EQ(p->labelAngle, -45);
        EXPECT_NE(p->series, nullptr);
    }
}

TEST_F(CommonPropertiesStoreTest, StoredValuesOutsideTheBlocksRangeTakeTheDefaults) {
    const Bytes lo = Rewritten(ChartWithBlock());
    const struct {
        const char* name;
        std::function<Bytes(const Bytes&)> edit;
        std::function<void(const TCommonProperties&)> expect;
    } rows[] = {
        {"a colour naming no draw style",
         [&](const Bytes& b) { return With<int16_t>(b, kStoredForeColor, 999); },
         [&](const TCommonProperties& p) {
             EXPECT_EQ(p.foreColor, 0);
             EXPECT_EQ(p.textBackColor, style);
         }},
        {"a negative colour",
         [&](const Bytes& b) { return With<int16_t>(b, kStoredTextBackColor, -3); },
         [](const TCommonProperties& p) { EXPECT_EQ(p.textBackColor, 0); }},
        {"a symbol beyond the symbols",
         [&](const Bytes& b) {
             return With<int32_t>(b, kStoredSymbolIndex, gSymbol.KindCount() + 1);
         },
         [](const TCommonProperties& p) { EXPECT_EQ(p.symbolIndex, kCommonSymbolCycling); }},
        {"a symbol below cycling",
         [&](const Bytes& b) { return With<int32_t>(b, kStoredSymbolIndex, -3); },
         [](const TCommonProperties& p) { EXPECT_EQ(p.symbolIndex, kCommonSymbolCycling); }},
        {"the last symbol", [&](const Bytes& b) { return With<int32_t>(b, kStoredSymbolIndex, 9); },
         [](const TCommonProperties& p) { EXPECT_EQ(p.symbolIndex, 9); }},
        {"two label positions",
         [&](const Bytes& b) {
             // Two positions contradict each other, so both are dropped, while the label content
             // stored beside them stays.
             return With<uint32_t>(b, kStoredSeriesFlags,
                                   kCommonLabelOver | kCommonLabelAt | kCommonLabelPercent);
         },
         [](const TCommonProperties& p) { EXPECT_EQ(p.seriesFlags, kCommonLabelPercent); }},
        {"a label content without a code",
         [&](const Bytes& b) {
             // The reverse of the row above: the content bits match no content and are dropped,
             // and the single valid position stays.
             return With<uint32_t>(b, kStoredSeriesFlags, 0x30000000 | kCommonLabelAt);
         },
         [](const TCommonProperties& p) { EXPECT_EQ(p.seriesFlags, kCommonLabelAt); }},
        {"a NaN bar width", [&](const Bytes& b) { return With<double>(b, kStoredBarWidth, NAN); },
         [](const TCommonProperties& p) { EXPECT_EQ(p.barWidth, kCommonDefaultBarWidth); }},
        {"a negative bar width",
         [&](const Bytes& b) { return With<double>(b, kStoredBarWidth, -2.0); },
         [](const TCommonProperties& p) { EXPECT_EQ(p.barWidth, kCommonDefaultBarWidth); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const TCommonProperties* p = ReadBack(r.edit(lo), false);
        // A value out of range must not make the chart unreadable: the block still has to come
        // back, with only the bad part replaced.
        ASSERT_NE(p, nullptr);
        r.expect(*p);
    }
}

} // namespace
