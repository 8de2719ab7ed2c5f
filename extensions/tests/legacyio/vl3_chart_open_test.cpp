// Hand-made version-3 files with charts converted by the program's own application: each chart
// container becomes a chart in its frame on the page, of its kind, with its series' values and
// names, the category names, the axes' scaling, the legend, the title and the pie's slices.
#include "extensions/tests/legacyio/vl3_convert_fixture.h"

#include "components/component_list/component_list.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/displayers/pie_displayer.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/pie_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "extensions/Chartwork/types/xyz_type.h"
#include "extensions/legacyio/vl3_frames.h"
#include "extensions/legacyio/vl3_graph_records.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_spreadsheet.h"
#include "extensions/tests/legacyio/vl3_chart_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using VL3ChartOpenTest = VL3ConvertTest;

// A graph style entry: its line width (16.16) and symbol code.
std::vector<uint8_t> StyleEntry(int32_t lineWidth, uint8_t symbol) {
    TVL3Bytes b;
    b.I32(0).I16(1).I16(1).I16(1).I16(2).I16(1).I16(1).I32(lineWidth).U8(0).U8(symbol).I32(0);
    return b.bytes;
}

// A graph style entry of colours (tint numbers) and a pattern code, with a line.
std::vector<uint8_t> ColourStyleEntry(int16_t first, int16_t second, uint8_t pattern) {
    TVL3Bytes b;
    b.I32(0).I16(1).I16(1).I16(first).I16(second).I16(1).I16(1).I32(0x10000);
    b.U8(pattern).U8(0).I32(0);
    return b.bytes;
}

// A graph style entry of colours, pattern code, line width and character style.
std::vector<uint8_t> LookEntry(int16_t first, int16_t second, uint8_t pattern, int32_t lineWidth,
                               int16_t charStyle) {
    TVL3Bytes b;
    b.I32(0).I16(1).I16(1).I16(first).I16(second).I16(1).I16(charStyle).I32(lineWidth);
    b.U8(pattern).U8(0).I32(0);
    return b.bytes;
}

// The colour of a fill style's property (its colour, or its second colour).
TDirectColor FillColour(CDrawStyleList* styles, int16_t style, uint32_t tag = kFillPropColor) {
    TValue value;
    TDirectColor colour{};
    try {
        if (styles->GetFillStyleProp(style, tag, &value, false) >= 0) ColorOfValue(&value, &colour);
    } catch (CException* e) {
        e->Release(); // a style without the colour: none
        colour.kind = 0xFF;
    }
    return colour;
}

// The colour lists of a document: black, red, green and blue, one tint entry each at full
// colour.
std::vector<TVL3TestItem> ColourLists() {
    const uint32_t key = 0x43485461; // 'CHTa'
    auto colour = [](uint16_t r, uint16_t g, uint16_t b) {
        return TVL3Bytes().I16(1).I16(0).I16(r).I16(g).I16(b).I16(-3).bytes;
    };
    auto tint = [](int16_t n) { return TVL3Bytes().I32(1).I16(n).I16(1000).bytes; };
    return {{key, 0,
             VL3TestList(12, {colour(0, 0, 0), colour(0xFFFF, 0, 0), colour(0, 0xC000, 0),
                              colour(0, 0, 0xFFFF)})},
            {key, 1, VL3TestList(8, {tint(1), tint(2), tint(3), tint(4)})}};
}

// A one-page file whose page holds one framed chart container; the document's chart record
// names a style table of the entries given.
TVL3FileWriter ChartFile(const TVL3TestChart& chart, int16_t version = 400,
                         const std::vector<std::vector<uint8_t>>& styles = {},
                         const std::vector<TVL3TestItem>& more = {}) {
    TVL3FileWriter file;
    file.Put16(kVL3HdrVersion, version);
    file.Put16(kVL3HdrPageSize + 2, 792);
    file.Put16(kVL3HdrPageSize + 6, 612);
    file.SetSlots(2);
    if (styles.empty()) {
        file.SetItems({});
    } else {
        // Item 3 is the chart record, item 13 its style table.
        std::vector<uint8_t> record(30, 0);
        record[29] = 13;
        std::vector<TVL3TestItem> items = {{0x47725265, 0, record},
                                           {0x47725374, 0, VL3TestList(26, styles)}};
        items.insert(items.end(), more.begin(), more.end());
        file.SetItems(items);
        file.Put32(kVL3HdrChartItem, 3);
    }
    TVL3TestSlot page;
    page.link = 2;
    page.number = 1;
    file.SetSlot(1, page);
    TVL3TestSlot slot;
    slot.kind = 6;
    slot.flags = kVL3SlotHasData | kVL3SlotFramed;
    slot.lineWidth = 1;
    slot.top = 72, slot.left = 72, slot.bottom = 400, slot.right = 500;
    slot.number = 1;
    slot.page = 1;
    slot.data = file.AppendData(VL3TestChartBlock(chart));
    file.SetSlot(2, slot);
    return file;
}

std::vector<CGContents*> ChartsOf(CMivoDocument* document) {
    std::vector<CGContents*> found;
    auto* list = dynamic_cast<CComponentList*>(document->ComponentList());
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i))
            if (auto* chart = dynamic_cast<CGContents*>(list->ComponentObjectAt(i)))
                found.push_back(chart);
    return found;
}

// The values of the first series of the document's only chart, or null.
CGValueList* FirstSeriesValues(CMivoDocument* document) {
    const std::vector<CGContents*> charts = ChartsOf(document);
    CGSeries* series = charts.size() == 1 ? charts[0]->QuickGetCGSeries(1, 1) : nullptr;
    return series ? series->GetValueList(kListTagSeriesY, false) : nullptr;
}

std::vector<double> Numbers(CGSeries* series, uint32_t tag) {
    std::vector<double> out;
    CGValueList* list = series ? series->GetValueList(tag, false) : nullptr;
    for (int32_t i = 1; list && i <= list->Count(); ++i) {
        double v = 0;
        list->GetDirectNumAt(i, &v, 0);
        out.push_back(v);
    }
    return out;
}

std::u16string Text(CObject* object, uint32_t tag) {
    TValue out;
    if (!object || object->GetProperty(tag, &out, nullptr, false) < 0) return u"?";
    TValue text;
    if (out.Type() == kTypeValueList) {
        TempRef<TValue> first(static_cast<TValueList&>(out).NthElement(1));
        if (first) text = *first.Get();
    } else {
        text = out;
    }
    if (text.Type() != kTypeCStr) return u"?";
    auto* s = reinterpret_cast<CStr*>(text.payload);
    return s ? s->ToUTF16() : u"";
}

// A bar chart of two series over two categories, with a title, a legend at the bottom and a
// logarithmic value axis from 10 to 1000.
TVL3TestChart BarChart() {
    TVL3TestChart c;
    c.kind = kVL3ChartCategory;
    c.texts = {"North", "South", "Sales", "Costs", "Year by region", "Region", "Amount"};
    c.axes[0][0].titleText = 6;
    c.axes[0][1].titleText = 7;
    c.titleText = 5;
    c.legendFlags = 2;
    TVL3TestSeries a;
    a.categoryTexts = {1, 2};
    a.values = {30, 80};
    a.nameText = 3;
    TVL3TestSeries b = a;
    b.values = {20, 50};
    b.nameText = 4;
    b.categoryTexts = {2, 1}; // a later series of the pair gives no names
    c.series = {a, b};
    c.axes[0][1].flags = 0x10 | 0x20 | 0x8000; // crossing automatic, logarithmic, labels shown
    c.axes[0][1].minimum = 1;
    c.axes[0][1].maximum = 3;
    c.axes[0][1].step = 1.7;
    return c;
}

TEST_F(VL3ChartOpenTest, ABarChartComesWithItsSeriesNamesTitleLegendAndAxes) {
    TLegacyModuleResources module;
    StartModules();
    CMivoDocument* document = Convert(ChartFile(BarChart()));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
    const std::vector<CGContents*> charts = ChartsOf(document);
    ASSERT_EQ(charts.size(), 1u);
    CGContents* chart = charts[0];
    EXPECT_EQ(chart->CountContainers(), 1) << "the chart stands in its frame";
    ASSERT_NE(chart->GetType(), nullptr);
    EXPECT_TRUE(chart->GetType()->IsA(kCGXYZTypeClassTag));
    EXPECT_EQ(chart->GetType()->KindTag(), kCGCategoryTypeClassTag)
        << "a chart over categories: its series' bars side by side";
    EXPECT_EQ(chart->DisplayFlags() & kDisplayDimensions, kDisplay2D);
    ASSERT_EQ(chart->CountSeries(1), 2);
    CGSeries* first = chart->QuickGetCGSeries(1, 1);
    CGSeries* second = chart->QuickGetCGSeries(2, 1);
    EXPECT_EQ(Numbers(first, kListTagSeriesY), (std::vector<double>{30, 80}));
    EXPECT_EQ(Numbers(second, kListTagSeriesY), (std::vector<double>{20, 50}));
    EXPECT_EQ(first->NameText(), u"Sales");
    EXPECT_EQ(second->NameText(), u"Costs");
    ASSERT_NE(first->CurrentDisplayer(), nullptr);
    EXPECT_TRUE(first->CurrentDisplayer()->IsA(kCGBarDisplayerClassTag));
    // The category names are the first series'.
    CGValueList* names = chart->GetValueList(kListTagCategories, 0);
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->Count(), 2);
    EXPECT_TRUE(chart->DisplayFlags() & kDisplayTitleShown);
    EXPECT_EQ(Text(chart->TitleHelper(), kPropCgTitleText), u"Year by region");
    EXPECT_TRUE(chart->DisplayFlags() & kDisplayLegendShown);
    EXPECT_EQ(chart->LegendPlace(), 3) << "at the bottom";
    auto* type = static_cast<CGXYZ*>(chart->GetType());
    CGScaler* values = type->MainAxis(1);
    ASSERT_NE(values, nullptr);
    ASSERT_NE(values->Scaling(), nullptr);
    EXPECT_TRUE(values->Scaling()->IsA(kCGScalingLogClassTag));
    EXPECT_FALSE(values->Flags() & kScalerMinAuto);
    EXPECT_FALSE(values->Flags() & kScalerMaxAuto);
    EXPECT_EQ(Text(values, kPropCgTitleText), u"Amount");
    EXPECT_EQ(Text(type->MainAxis(0), kPropCgTitleText), u"Region");
    document->CloseDocument();
}

// A pie of three slices, the second pulled out, turned by a quarter, its legend at the right.
TVL3TestChart PieChart() {
    TVL3TestChart c;
    c.kind = kVL3ChartPie;
    c.texts = {"Rent", "Food", "Travel", "Spending"};
    c.titleText = 4;
    c.pieSeries = 1;
    c.startAngle = 90;
    c.legendFlags = 4;
    c.exploded = {false, true, false};
    TVL3TestSeries s;
    s.categoryTexts = {1, 2, 3};
    s.values = {50, 30, 20};
    c.series = {s};
    return c;
}

TEST_F(VL3ChartOpenTest, APieChartShowsItsSeriesWithTheExplodedSliceAndStartAngle) {
    TLegacyModuleResources module;
    StartModules();
    CMivoDocument* document = Convert(ChartFile(PieChart()));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
    const std::vector<CGContents*> charts = ChartsOf(document);
    ASSERT_EQ(charts.size(), 1u);
    CGContents* chart = charts[0];
    ASSERT_NE(chart->GetType(), nullptr);
    ASSERT_TRUE(chart->GetType()->IsA(kCGPieTypeClassTag));
    auto* pie = static_cast<CGPie*>(chart->GetType());
    EXPECT_EQ(pie->StartAngle() + 0x4000, 0x4000) << "90 degrees is a quarter turn";
    CGSeries* series = chart->QuickGetCGSeries(1, 1);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(Numbers(series, kListTagSeriesY), (std::vector<double>{50, 30, 20}));
    ASSERT_NE(series->CurrentDisplayer(), nullptr);
    EXPECT_TRUE(series->CurrentDisplayer()->IsA(kCGPieDisplayerClassTag));
    const std::vector<double> pulled = Numbers(series, kListTagPullOut);
    ASSERT_GE(pulled.size(), 2u);
    EXPECT_EQ(pulled[1], 35.0);
    EXPECT_FALSE(pulled[0] > 0) << "the other slices stay in place";
    CGValueList* names = chart->GetValueList(kListTagCategories, 0);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->Count(), 3);
    EXPECT_EQ(chart->LegendPlace(), 4) << "at the right";
    document->CloseDocument();
}

// An XY chart keeps each series' own x values.
TEST_F(VL3ChartOpenTest, AnXYChartKeepsEachSeriesOwnXValues) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestChart c;
    c.kind = kVL3ChartXY;
    TVL3TestSeries a;
    a.xs = {0, 10, 20};
    a.values = {5, 15, 10};
    TVL3TestSeries b;
    b.xs = {3, 6};
    b.values = {1, 2};
    c.series = {a, b};
    CMivoDocument* document = Convert(ChartFile(c));
    ASSERT_NE(document, nullptr);
    const std::vector<CGContents*> charts = ChartsOf(document);
    ASSERT_EQ(charts.size(), 1u);
    CGContents* chart = charts[0];
    ASSERT_NE(chart->GetType(), nullptr);
    EXPECT_TRUE(chart->GetType()->IsA(kCGXYTypeClassTag));
    ASSERT_EQ(chart->CountSeries(1), 2);
    EXPECT_EQ(Numbers(chart->QuickGetCGSeries(1, 1), kListTagSeriesX),
              (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(Numbers(chart->QuickGetCGSeries(2, 1), kListTagSeriesX), (std::vector<double>{3, 6}));
    EXPECT_FALSE(chart->DisplayFlags() & kDisplayTitleShown) << "a chart without a title text";
    document->CloseDocument();
}

// The series of an XY chart take the symbols of their style entries, and a style without a
// line width draws its series without the line.
TEST_F(VL3ChartOpenTest, XYSeriesTakeTheSymbolsAndLinesOfTheirStyles) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestChart c;
    c.kind = kVL3ChartXY;
    TVL3TestSeries a;
    a.xs = {0, 10};
    a.values = {5, 15};
    a.style = 2;
    TVL3TestSeries b = a;
    b.style = 1;
    c.series = {a, b};
    CMivoDocument* document =
        Convert(ChartFile(c, 400, {StyleEntry(0x10000, 0), StyleEntry(0, 13)}));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
    const std::vector<CGContents*> charts = ChartsOf(document);
    ASSERT_EQ(charts.size(), 1u);
    CGSeries* squares = charts[0]->QuickGetCGSeries(1, 1);
    CGSeries* plain = charts[0]->QuickGetCGSeries(2, 1);
    ASSERT_NE(squares, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(squares->CommonProperties().symbolIndex, 3) << "code 13: open squares";
    EXPECT_EQ(squares->CommonProperties().symbolStyle & 0x1F00, 2048) << "of 12 points";
    EXPECT_EQ(plain->CommonProperties().symbolIndex, 0) << "code 0: no symbol";
    EXPECT_NE(squares->CommonProperties().seriesFlags, plain->CommonProperties().seriesFlags)
        << "the series without a line width has no line";
    document->CloseDocument();
}

// Bars take the first colour of their style entry, or the second for pattern index 34; a
// style without a pattern code keeps the chart's automatic colour.
TEST_F(VL3ChartOpenTest, SeriesTakeTheColoursOfTheirStyles) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestChart c = BarChart();
    c.axes[0][1].flags = 0x10 | 0x8000;
    c.series[0].style = 1;
    c.series[1].style = 2;
    TVL3TestSeries third = c.series[1];
    third.style = 3;
    c.series.push_back(third);
    const struct {
        const char* name;
        std::vector<uint8_t> entries[3];
        uint16_t expected[3][3]; // red, green, blue of each series; 1 for automatic
    } cases[] = {
        {"first colours",
         {ColourStyleEntry(2, 1, 2), ColourStyleEntry(3, 1, 2), ColourStyleEntry(4, 1, 2)},
         {{0xFFFF, 0, 0}, {0, 0xC000, 0}, {0, 0, 0xFFFF}}},
        {"pattern 36 paints the second colour; no pattern code, the automatic one",
         {ColourStyleEntry(2, 3, 36), ColourStyleEntry(3, 4, 0), ColourStyleEntry(4, 2, 1)},
         {{0, 0xC000, 0}, {1, 1, 1}, {0, 0, 0xFFFF}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        CMivoDocument* document =
            Convert(ChartFile(c, 400, {k.entries[0], k.entries[1], k.entries[2]}, ColourLists()));
        ASSERT_NE(document, nullptr);
        const std::vector<CGContents*> charts = ChartsOf(document);
        ASSERT_EQ(charts.size(), 1u);
        CDrawStyleList* styles = document->DrawStyleList();
        ASSERT_NE(styles, nullptr);
        for (int n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            CGSeries* series = charts[0]->QuickGetCGSeries(n + 1, 1);
            ASSERT_NE(series, nullptr);
            TValue value;
            TDirectColor colour;
            ASSERT_GE(styles->GetFillStyleProp(series->ForeStyle(), kFillPropColor, &value, false),
                      0);
            ColorOfValue(&value, &colour);
            if (k.expected[n][0] == 1) {
                // The automatic colour: none of the file's.
                EXPECT_FALSE(colour.kind == kColorRGB && colour.components[0] == 0 &&
                             colour.components[1] == 0xC000 && colour.components[2] == 0);
                continue;
            }
            EXPECT_EQ(colour.kind, kColorRGB);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(colour.components[i], k.expected[n][i]) << i;
        }
        document->CloseDocument();
    }
}

// The series of the secondary pair are drawn against the second pair of axes; a pair without
// category names shows those of the other pair.
TEST_F(VL3ChartOpenTest, TheSecondaryPairsSeriesGoToTheOverlay) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestChart c = BarChart();
    TVL3TestSeries third;
    third.values = {400, 600};
    third.displayer = 2;
    c.series.push_back(third);
    c.secondaryFrom = 3;
    c.axes[1][1].flags = 0x1F | 0x8000;
    CMivoDocument* document = Convert(ChartFile(c));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
    const std::vector<CGContents*> charts = ChartsOf(document);
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_EQ(charts[0]->CountSeries(1), 2);
    ASSERT_EQ(charts[0]->CountSeries(2), 1);
    EXPECT_EQ(Numbers(charts[0]->QuickGetCGSeries(1, 2), kListTagSeriesY),
              (std::vector<double>{400, 600}));
    document->CloseDocument();
}

// A series drawn as an area comes as an area of the chart, one drawn as a line as a line.
TEST_F(VL3ChartOpenTest, AreaAndLineSeriesKeepTheirKind) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestChart c = BarChart();
    c.series[0].displayer = 3;
    c.series[1].displayer = 2;
    CMivoDocument* document = Convert(ChartFile(c));
    ASSERT_NE(document, nullptr);
    const std::vector<CGContents*> charts = ChartsOf(document);
    ASSERT_EQ(charts.size(), 1u);
    ASSERT_EQ(charts[0]->CountSeries(1), 2);
    const uint32_t kinds[2] = {0x16AF842, 0x16B4042};
    for (int32_t s = 1; s <= 2; ++s) {
        CGSeries* series = charts[0]->QuickGetCGSeries(s, 1);
        ASSERT_NE(series, nullptr);
        ASSERT_NE(series->CurrentDisplayer(), nullptr);
        EXPECT_EQ(series->CurrentDisplayer()->Class()->tag, kinds[s - 1]) << s;
    }
    document->CloseDocument();
}

// Documents before version 400 keep no wall styles in the header, and their category and XY
// charts are flat even when the header asks for depth; a pie keeps its depth.
TEST_F(VL3ChartOpenTest, OlderDocumentsChartsAreFlatButTheirPies) {
    TLegacyModuleResources module;
    StartModules();
    for (const bool pie : {false, true}) {
        SCOPED_TRACE(pie ? "pie" : "bars");
        TVL3TestChart c = pie ? PieChart() : BarChart();
        c.newLayout = false;
        c.flags = 0x10;
        CMivoDocument* document = Convert(ChartFile(c, 300));
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
        const std::vector<CGContents*> charts = ChartsOf(document);
        ASSERT_EQ(charts.size(), 1u);
        EXPECT_EQ(charts[0]->DisplayFlags() & kDisplayDimensions,
                  pie ? kDisplay2DDepth : kDisplay2D);
        EXPECT_EQ(charts[0]->CountSeries(1), pie ? 1 : 2) << "the series read behind the header";
        document->CloseDocument();
    }
}

// A damaged chart (an unknown kind, a series record cut short) still converts; the problem is
// reported once at the end.
TEST_F(VL3ChartOpenTest, ADamagedChartIsConvertedAndReported) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestChart c = BarChart();
    c.kind = 7;
    c.series[1].missingCells = 500;
    CMivoDocument* document = Convert(ChartFile(c));
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(app->alerts.empty()) << "the problem is told";
    const std::vector<CGContents*> charts = ChartsOf(document);
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_EQ(charts[0]->CountSeries(1), 2) << "a category chart of both series";
    document->CloseDocument();
}

// A pie's slices take the fills of their style entries: the first colour in a pattern over the
// second, the second colour plain (pattern index 34), or, without a pattern code, the pie's
// automatic colour of their place.
TEST_F(VL3ChartOpenTest, PieSlicesTakeTheFillsOfTheirStyles) {
    TLegacyModuleResources module;
    StartModules();
    TVL3TestChart c = PieChart();
    c.sliceStyles = {1, 2, 3};
    c.legendFlags = 4 | 0x10 | (4 << 6); // at the right; labels in the middle, in percent
    CMivoDocument* document =
        Convert(ChartFile(c, 400,
                          {LookEntry(2, 1, 3, 0x10000, 1), LookEntry(3, 4, 36, 0x10000, 1),
                           LookEntry(4, 2, 0, 0x10000, 1)},
                          ColourLists()));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
    const std::vector<CGContents*> charts = ChartsOf(document);
    ASSERT_EQ(charts.size(), 1u);
    CGSeries* series = charts[0]->QuickGetCGSeries(1, 1);
    ASSERT_NE(series, nullptr);
    CDrawStyleList* styles = document->DrawStyleList();
    ASSERT_NE(styles, nullptr);
    const TDirectColor first = FillColour(styles, series->GetForeColor(1));
    EXPECT_EQ(first.kind, kColorRGB);
    EXPECT_EQ(first.components[0], 0xFFFF) << "red";
    EXPECT_EQ(first.components[1], 0);
    const TDirectColor under = FillColour(styles, series->GetForeColor(1), kFillPropSecondColor);
    EXPECT_EQ(under.kind, kColorRGB) << "the pattern lies over black";
    EXPECT_EQ(under.components[0], 0);
    const TDirectColor second = FillColour(styles, series->GetForeColor(2));
    EXPECT_EQ(second.kind, kColorRGB);
    EXPECT_EQ(second.components[2], 0xFFFF) << "the plain second colour, blue";
    EXPECT_EQ(second.components[1], 0);
    const TDirectColor third = FillColour(styles, series->GetForeColor(3));
    EXPECT_FALSE(third.kind == kColorRGB && third.components[0] == 0 &&
                 third.components[1] == 0xC000 && third.components[2] == 0)
        << "no pattern code: not the entry's green but the automatic colour";
    // The slices with fills of their own are drawn in them, not in the colours of their places.
    CGType* pie = charts[0]->GetType();
    ASSERT_NE(pie, nullptr);
    for (int32_t n = 1; n <= 3; ++n) {
        TGColorsAndMore look;
        ASSERT_TRUE(pie->GetCategoryColour(n, &look)) << n;
        EXPECT_EQ((look.flags & kSegmentAutoBits) != 0, n == 3) << n;
    }
    document->CloseDocument();
}

// A pie whose labels show percentages shows them in the file's percent format (its fifth number
// format); one whose labels show the values keeps the chart's own format.
TEST_F(VL3ChartOpenTest, PiePercentLabelsTakeThePercentFormat) {
    TLegacyModuleResources module;
    StartModules();
    // Five number formats, each a picture of its own.
    std::vector<std::vector<uint8_t>> formats;
    for (uint8_t n = 0; n < 5; ++n) {
        std::vector<uint8_t> format(67, 0);
        format[0] = 60;
        format[1] = format[2] = format[3] = uint8_t('A' + n);
        format[62] = 6, format[63] = 9, format[64] = 6, format[65] = 6, format[66] = 1;
        formats.push_back(format);
    }
    std::vector<int16_t> shown;
    for (const int content : {4, 2}) { // "Perc", "valu"
        SCOPED_TRACE(content);
        TVL3TestChart c = PieChart();
        c.legendFlags = int16_t(4 | (content << 6));
        CMivoDocument* document = Convert(ChartFile(
            c, 400, {ColourStyleEntry(2, 1, 2)},
            {{0x466F5461, 0, VL3TestList(4, std::vector<std::vector<uint8_t>>(5), formats, 0)}}));
        ASSERT_NE(document, nullptr);
        CGValueList* values = FirstSeriesValues(document);
        ASSERT_NE(values, nullptr);
        shown.push_back(values->PicFormat());
        document->CloseDocument();
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_GT(shown[0], 0);
    EXPECT_NE(shown[0], shown[1]) << "only percentages take the percent format";
}

// The axes' lines and grids are drawn in the first colour of their style entries (clear without
// a line width), their labels and the legend take the entries' character styles, and the walls
// their fills.
TEST_F(VL3ChartOpenTest, AxesWallsAndLegendTakeTheLooksOfTheirStyles) {
    TLegacyModuleResources module;
    StartModules();
    const struct {
        const char* name;
        int32_t lineWidth;
        bool clear; // the axis line clear
    } cases[] = {{"a line width", 0x10000, false}, {"no line width", 0, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TVL3TestChart c = BarChart();
        c.axes[0][1].flags = 0x1F | 0x8000;
        c.axisStyle = 2;
        c.legendStyle = 2;
        c.wallStyle = 3;
        CMivoDocument* document =
            Convert(ChartFile(c, 400,
                              {ColourStyleEntry(2, 1, 2), LookEntry(3, 1, 2, k.lineWidth, 1),
                               LookEntry(4, 2, 7, 0x10000, 1)},
                              ColourLists()));
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
        const std::vector<CGContents*> charts = ChartsOf(document);
        ASSERT_EQ(charts.size(), 1u);
        CGContents* chart = charts[0];
        auto* type = dynamic_cast<CGXYZ*>(chart->GetType());
        ASSERT_NE(type, nullptr);
        CDrawStyleList* styles = document->DrawStyleList();
        ASSERT_NE(styles, nullptr);
        CGScaler* values = type->MainAxis(1);
        ASSERT_NE(values, nullptr);
        for (int16_t line : {values->AxisStyle(), values->MajorGridStyle()}) {
            CLineStyle* style = styles->LineStyleAt(line);
            ASSERT_NE(style, nullptr);
            const TDirectColor colour = FillColour(styles, style->FillIndex());
            if (k.clear) {
                EXPECT_TRUE(styles->IsTransparent(style->FillIndex())) << "drawn clear";
            } else {
                EXPECT_EQ(colour.kind, kColorRGB);
                EXPECT_EQ(colour.components[1], 0xC000) << "green";
                EXPECT_EQ(colour.components[0], 0);
            }
        }
        EXPECT_GT(values->TextStyle(), 0);
        ASSERT_NE(chart->LegendHelper(), nullptr);
        EXPECT_GT(chart->LegendHelper()->TextStyle(), 0) << "the legend's entries' style";
        // The back wall: blue in pattern 5 over red.
        const TDirectColor wall = FillColour(styles, type->WallFill(1));
        EXPECT_EQ(wall.kind, kColorRGB);
        EXPECT_EQ(wall.components[2], 0xFFFF);
        EXPECT_EQ(wall.components[0], 0);
        const TDirectColor behind = FillColour(styles, type->WallFill(1), kFillPropSecondColor);
        EXPECT_EQ(behind.kind, kColorRGB);
        EXPECT_EQ(behind.components[0], 0xFFFF) << "over red";
        document->CloseDocument();
    }
}

// A series whose values come from a stored formula of the document keeps that formula on its
// values (which it then calculates); one whose formula the document does not have keeps its
// values and the chart is reported.
TEST_F(VL3ChartOpenTest, SeriesValuesKeepTheirFormulas) {
    TLegacyModuleResources module;
    StartModules();
    const std::vector<uint8_t> fourTimesFive = {4, 4, 23, 4, 5, 46, 0};
    const struct {
        const char* name;
        uint8_t storedFormulas; // the item of the settings' stored formulas (0: none)
        bool linked;
    } cases[] = {{"a stored formula", 33, true}, {"a document without stored formulas", 0, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        app->alerts.clear();
        TVL3TestChart c = BarChart();
        c.series[0].secondFormula = 1;
        // The sheet settings (item 23) name the stored formulas (item 33): formula 1 is 4*5.
        std::vector<uint8_t> settings(kVL3CalcSettingsBytes, 0);
        settings[27] = k.storedFormulas;
        TVL3FileWriter file = ChartFile(
            c, 400, {ColourStyleEntry(2, 1, 2)},
            {{0x53685365, 0, settings},
             {0x53685365, 1, VL3TestList(8, {std::vector<uint8_t>(8, 0)}, {fourTimesFive}, 0)}});
        file.Put32(kVL3HdrSheetItem, 23);
        CMivoDocument* document = Convert(file);
        ASSERT_NE(document, nullptr);
        CGValueList* values = FirstSeriesValues(document);
        ASSERT_NE(values, nullptr);
        CGSeries* series = values->Series();
        if (k.linked) {
            EXPECT_NE(values->Formula(), 0) << "the values come from the formula";
            EXPECT_EQ(Numbers(series, kListTagSeriesY), (std::vector<double>{20})) << "4*5";
            EXPECT_TRUE(app->alerts.empty()) << (app->alerts.empty() ? "" : app->alerts[0].second);
        } else {
            EXPECT_EQ(values->Formula(), 0);
            EXPECT_EQ(Numbers(series, kListTagSeriesY), (std::vector<double>{30, 80}));
            EXPECT_FALSE(app->alerts.empty()) << "the chart is reported";
        }
        document->CloseDocument();
    }
}

// With VORLANO_VL3_CHART_FIXTURES naming a folder, the bar chart's and the pie's files are
// written there (bars.vl3, pie.vl3, and colourbars.vl3 and colourpie.vl3 in the colours and
// patterns of their graph styles) to be opened in the program.
TEST(VL3ChartFixture, WritesTheChartFiles) {
    const char* folder = std::getenv("VORLANO_VL3_CHART_FIXTURES");
    if (!folder) GTEST_SKIP() << "no fixtures asked for";
    TVL3TestChart colouredBars = BarChart();
    colouredBars.series[1].style = 2;
    colouredBars.axisStyle = 4;
    colouredBars.wallStyle = 3;
    colouredBars.flags = 0x10; // with depth: three walls
    TVL3TestChart colouredPie = PieChart();
    colouredPie.sliceStyles = {1, 2, 3};
    const std::vector<std::vector<uint8_t>> styles = {
        LookEntry(2, 1, 2, 0x10000, 1), LookEntry(3, 4, 5, 0x10000, 1),
        LookEntry(4, 2, 13, 0x10000, 1), LookEntry(4, 1, 2, 0x10000, 1)};
    const struct {
        const char* name;
        TVL3TestChart chart;
        bool colours;
    } files[] = {{"bars.vl3", BarChart(), false},
                 {"pie.vl3", PieChart(), false},
                 {"colourbars.vl3", colouredBars, true},
                 {"colourpie.vl3", colouredPie, true}};
    for (const auto& f : files) {
        const TVL3FileWriter file =
            f.colours ? ChartFile(f.chart, 400, styles, ColourLists()) : ChartFile(f.chart);
        std::ofstream out(std::string(folder) + "/" + f.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.Bytes().data()),
                  std::streamsize(file.Bytes().size()));
        EXPECT_TRUE(out.good()) << f.name;
    }
}

} // namespace
