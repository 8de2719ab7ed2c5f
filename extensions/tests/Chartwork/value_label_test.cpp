// A series' value labels: the text of one, two or three numbers (dates and times as such) in
// the module's patterns by the label-layout byte, the Chart menu's switch of the labels with its
// undo, and a saved chart reopening with its labels.
#include "chart_document_fixture.h"
#include "chart_fixture.h"

#include "calc/format/format_list.h"
#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/displayers/common_properties.h"
#include "extensions/Chartwork/displayers/line_displayer.h"
#include "extensions/Chartwork/displayers/pie_displayer.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/category_type.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/polar_type.h"
#include "extensions/tests/Chartwork/even_text_service.h"
#include "extensions/Chartwork/views/chart_switches.h"
#include "recording_device_focus.h"
#include "runtime/application/application.h"
#include "runtime/tests/dispatch_fixture.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// The tag of a series' z values.
constexpr uint32_t kLabelTestZList = 0x16B483A;

class ValueLabelTextTest : public ChartDocumentFileTest {
protected:
    ValueLabelTextTest() : ChartDocumentFileTest("labels.vld") {}
    void SetUp() override {
        ChartDocumentFileTest::SetUp();
        domains.emplace(ProgramResourceFolder());
        CgStartModule(domains->Add("Chartwork", TestBuildPath("program/Resources")));
        GiveTwoFormats(&twoPlaces, &whole);
        chart = NewChart();
        ASSERT_NE(chart, nullptr);
        series = Series(chart, {3, 2, 4});
    }
    void TearDown() override {
        focus.reset();
        CgStartModule(nullptr);
        domains.reset();
        ChartDocumentFileTest::TearDown();
    }
    static CGSeries* Series(CGContents* on, std::initializer_list<double> values) {
        auto* s = new CGSeries(on);
        s->SetDisplayerClass(kCGBarDisplayerClassTag);
        s->Init();
        TempRef<CGBarDisplayer> bars(new CGBarDisplayer(nullptr));
        s->SetDisplay(bars.Get(), false);
        on->AddSeries(s, 1);
        s->Release();
        CGValueList* list = List(on, s, kListTagSeriesY, 0);
        for (const double v : values) {
            const TGValue cell = TGValue::Number(v);
            list->InsertInOrder(static_cast<const void*>(&cell));
        }
        return s;
    }
    static CGValueList* List(CGContents* on, CGSeries* s, uint32_t tag, uint16_t flags) {
        auto* list = new CGValueList(on, s, tag, flags);
        s->AddValueList(list);
        list->Release();
        return list;
    }
    CGFocus* Focus() {
        if (!focus)
            focus = std::make_unique<CGFocus>(&device, chart, nullptr, kCGFocusModeNoView,
                                              kCGFocusFlagsDraw, new CGView3DParam(nullptr));
        return focus.get();
    }
    std::u16string Label(std::vector<double> values, std::vector<CGValueList*> lists,
                         int32_t* a = nullptr, int32_t* b = nullptr) {
        TempRef<CStr> text;
        text.Attach(series->MakeValueLabel(Focus(), static_cast<int>(values.size()), values.data(),
                                           static_cast<int>(lists.size()), lists.data(), a, b));
        return text.Get() ? text->ToUTF16() : u"<none>";
    }
    std::u16string Formatted(int16_t format, double v, uint32_t type) {
        CStr s;
        document->FormatList()->ValueToText(format, v, type, &s);
        return s.ToUTF16();
    }

    std::optional<TTestDomainList> domains;
    int16_t twoPlaces = 0, whole = 0;
    CGContents* chart = nullptr;
    CGSeries* series = nullptr;
    TRecordingDeviceFocus device;
    std::unique_ptr<CGFocus> focus;
};

// One value sits in the outer pattern the layout byte chooses; two and three are joined by the
// inner pattern for their count, each value formatted with its own list, the last list serving
// the values beyond the lists.
TEST_F(ValueLabelTextTest, TheNumbersOfALabelSitInThePatternsOfItsLayout) {
    CGValueList* two = series->ValueList(kListTagSeriesY);
    two->SetPicFormat(twoPlaces);
    CGValueList* plain = List(chart, series, kListTagSeriesX, 0);
    plain->SetPicFormat(whole);
    struct Case {
        uint8_t layout;
        std::vector<double> values;
        std::vector<CGValueList*> lists;
        const char16_t* text;
    } cases[] = {
        {0x00, {3}, {two}, u"3.00"},
        {0x01, {3}, {two}, u"3.00"},
        {0x08, {3}, {two}, u"3.00"},
        {0x02, {3}, {two}, u"(3.00)"},
        {0x10, {3}, {two}, u"(3.00)"},
        {0x20, {3}, {two}, u"3.00"},
        {0x01, {7, 2.5}, {plain, two}, u"7; 2.50"},
        {0x02, {7, 2.5}, {plain, two}, u"(7; 2.50)"},
        {0x10, {7, 2.5}, {plain, two}, u"(7 / 2.50)"},
        {0x20, {7, 2.5, 4}, {plain, two}, u"7 / 2.50 / 4.00"},
        {0x04, {7, 2.5, 4}, {plain}, u"7; 3; 4"},
    };
    for (const Case& c : cases) {
        series->SetLabelLayout(c.layout);
        EXPECT_EQ(Label(c.values, c.lists), c.text)
            << int(c.layout) << " with " << c.values.size() << " values";
    }
    // Nothing to format, or more numbers than a label takes: no text.
    EXPECT_EQ(Label({}, {two}), u"<none>");
    EXPECT_EQ(Label({1, 2, 3, 4}, {two}), u"<none>");
}

// A polar chart's label writes its angle as its angle axis labels it: on a radian axis as a
// multiple of π, on a degree axis as the number; the radius as its list formats it.
TEST_F(ValueLabelTextTest, APolarLabelWritesItsAngleInTheUnitOfItsAxis) {
    auto* polar = new CGPolar(chart);
    chart->SetType(polar);
    polar->Release();
    polar->Init();
    polar->RegisterCGTypeProperties(false);
    CGValueList* angles = List(chart, series, kListTagPolarAngles, 0);
    angles->SetPicFormat(twoPlaces);
    CGValueList* radii = series->ValueList(kListTagSeriesY);
    radii->SetPicFormat(whole);
    series->SetLabelLayout(0x01);
    EXPECT_EQ(Label({M_PI / 2, 17}, {angles, radii}), u"\u03C0/2; 17");
    EXPECT_EQ(Label({3 * M_PI / 2}, {angles}), u"3\u03C0/2");
    polar->AngleAxis()->SetScaling(kCGPolarBase360ClassTag);
    EXPECT_EQ(Label({90, 17}, {angles, radii}), u"90.00; 17");
}

// A list of dates or of time spans formats its value as one; a number list as a number; the
// number formatter's two extra answers come back for a single number only.
TEST_F(ValueLabelTextTest, DatesAndTimesAreFormattedAsSuch) {
    CGValueList* dates = List(chart, series, kListTagSeriesX, kListTimePoints);
    CGValueList* spans = List(chart, series, kLabelTestZList, kListTimeRanges);
    const double day = 36000.25; // a day and a quarter of it, counted from 1904
    const std::u16string date = Formatted(0, day, kTypeDateTime);
    const std::u16string span = Formatted(0, day, kTypeDuration);
    const std::u16string number = Formatted(0, day, kTypeDouble);
    ASSERT_NE(date, number);
    ASSERT_NE(span, number);
    series->SetLabelLayout(0);
    EXPECT_EQ(Label({day}, {dates}), date);
    EXPECT_EQ(Label({day}, {spans}), span);
    EXPECT_EQ(Label({day}, {series->ValueList(kListTagSeriesY)}), number);
    series->SetLabelLayout(0x02);
    EXPECT_EQ(Label({day, day}, {dates, spans}), u"(" + date + u"; " + span + u")");
    int32_t a = 7, b = 7;
    Label({day, day}, {dates}, &a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

// The Chart menu's switch, sent through the program's dispatcher: on for the selected series
// only, at a place its displayer draws, off again, each one undo step; with no series selected
// it works on every series.
class ValueLabelSwitchTest : public ValueLabelTextTest {
protected:
    void SetUp() override {
        ValueLabelTextTest::SetUp();
        other = Series(chart, {5, 6, 7});
        type = new CGCategory(chart);
        chart->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        chart->Do2D();
        program.Start(document);
        started = true;
    }
    void TearDown() override {
        if (started) program.Stop();
        ValueLabelTextTest::TearDown();
    }
    void Select(CGSeries* s) {
        CGSelection* selection = chart->GetSelection(1, nullptr);
        ASSERT_NE(selection, nullptr);
        selection->Empty();
        if (s) selection->AddToken(s, nullptr);
    }
    CGSeries* other = nullptr;
    CGCategory* type = nullptr;
    TUndoProgram program;
    bool started = false;
};

TEST_F(ValueLabelSwitchTest, TheSwitchShowsAndHidesTheSelectedSeriesLabelsAsOneStepEach) {
    Select(series);
    CgSwitchValueLabels(chart);
    ASSERT_TRUE(program.Settle());
    const uint32_t place = CgLabelPlaceFor(series);
    EXPECT_NE(place, 0u);
    EXPECT_EQ(series->LabelPlacement(), place);
    EXPECT_EQ(other->LabelPlacement(), 0u) << "not selected";
    ASSERT_TRUE(program.undo->CanUndo());
    program.undo->Undo();
    EXPECT_EQ(series->LabelPlacement(), 0u) << "undone";
    program.undo->Redo();
    EXPECT_EQ(series->LabelPlacement(), place);
    CgSwitchValueLabels(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(series->LabelPlacement(), 0u) << "switched off";
    // Nothing selected: every series; one showing labels turns them all off.
    Select(nullptr);
    CgSwitchValueLabels(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_NE(series->LabelPlacement(), 0u);
    EXPECT_NE(other->LabelPlacement(), 0u);
    program.undo->Undo();
    EXPECT_EQ(series->LabelPlacement(), 0u) << "one step for both";
    EXPECT_EQ(other->LabelPlacement(), 0u);
    other->SetLabelPlacement(kCommonLabelOver);
    CgSwitchValueLabels(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(series->LabelPlacement(), 0u);
    EXPECT_EQ(other->LabelPlacement(), 0u);
}

// Labels from a formula that has none show the values when switched on.
TEST_F(ValueLabelSwitchTest, LabelsFromAMissingFormulaShowTheValuesInstead) {
    series->SetLabelKind(kCommonLabelFormula);
    Select(series);
    CgSwitchValueLabels(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_NE(series->LabelPlacement(), 0u);
    EXPECT_EQ(series->LabelKind(), kCommonLabelValue);
    program.undo->Undo();
    EXPECT_EQ(series->LabelPlacement(), 0u);
    EXPECT_EQ(series->LabelKind(), kCommonLabelFormula) << "the same step";
}

// Chart > Drop Lines and Chart > Leader Lines: on for the selected series (each drop line its
// kind draws in a flat chart: to the X and Y sides, none to Z), off again when one has them,
// each one undo step.
TEST_F(ValueLabelSwitchTest, TheDropAndLeaderLineSwitchesAreOneStepEachAndAreSaved) {
    Select(series);
    ASSERT_TRUE(CgSwitchDropLines(chart));
    ASSERT_TRUE(program.Settle());
    EXPECT_TRUE(series->GetDropLineX(0));
    EXPECT_TRUE(series->GetDropLineY(0));
    EXPECT_FALSE(series->GetDropLineZ(0)) << "a flat chart has no Z side";
    EXPECT_FALSE(other->GetDropLineX(0)) << "not selected";
    TValue answer;
    ASSERT_EQ(series->GetProperty(kPropCgDropLineX, &answer, nullptr, false), 0);
    EXPECT_TRUE(answer.GetBoolean());
    EXPECT_EQ(series->CommonFlags() & kSeriesDropStyleBits, kSeriesDropStyleLine) << "as lines";
    TValue style;
    ASSERT_EQ(series->GetProperty(kPropCgDropLineStyle, &style, nullptr, false), 0);
    EXPECT_EQ(style.Type(), kTypeEnumeration);
    EXPECT_EQ(uint32_t(style.payload), CgTag("Line"));
    const TValue odd(kTypeEnumeration, CgTag("Zigz"));
    EXPECT_EQ(series->SetProperty(kPropCgDropLineStyle, &odd, nullptr), kStatusCgUnknownDropStyle);
    program.undo->Undo();
    EXPECT_FALSE(series->GetDropLineX(0)) << "undone";
    EXPECT_FALSE(series->GetDropLineY(0)) << "the same step";
    EXPECT_EQ(series->CommonFlags() & kSeriesDropStyleBits, 0u) << "dots again";
    program.undo->Redo();
    EXPECT_TRUE(series->GetDropLineX(0));

    CgSwitchLeaderLines(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_TRUE(series->GetSpiderLegs(0));
    EXPECT_FALSE(other->GetSpiderLegs(0));
    program.undo->Undo();
    EXPECT_FALSE(series->GetSpiderLegs(0)) << "undone";
    EXPECT_TRUE(series->GetDropLineX(0)) << "only the last step";
    program.undo->Redo();
    EXPECT_TRUE(series->GetSpiderLegs(0));

    // Off again for every series: one of them has them.
    Select(nullptr);
    ASSERT_TRUE(CgSwitchDropLines(chart));
    CgSwitchLeaderLines(chart);
    ASSERT_TRUE(program.Settle());
    for (CGSeries* s : {series, other}) {
        EXPECT_FALSE(s->GetDropLineX(0));
        EXPECT_FALSE(s->GetDropLineY(0));
        EXPECT_FALSE(s->GetSpiderLegs(0));
    }
}

// A kind without drop lines offers none: the property is refused and the switch does nothing.
TEST_F(ValueLabelSwitchTest, AKindWithoutDropLinesRefusesThem) {
    InstallPieType(chart);
    for (CGSeries* s : {series, other}) {
        TempRef<CGPieDisplayer> segments(new CGPieDisplayer(s, chart));
        s->SetDisplay(segments.Get(), true);
    }
    TValue answer;
    EXPECT_EQ(series->GetProperty(kPropCgDropLineX, &answer, nullptr, false),
              kStatusPropertyRefused);
    const TValue on(kTypeBoolean, 1u);
    EXPECT_EQ(series->SetProperty(kPropCgDropLineX, &on, nullptr), kStatusPropertyRefused);
    EXPECT_FALSE(series->GetDropLineX(0));
    EXPECT_FALSE(CgSwitchDropLines(chart));
}

// Chart > Data-Point Symbol: a shape or a size for the series that draw symbols, one undo step;
// a tag that is neither, or series without symbols, change nothing.
TEST_F(ValueLabelSwitchTest, TheSymbolCommandSetsShapeAndSizeAsOneStepEach) {
    TempRef<CGLineDisplayer> line(new CGLineDisplayer(nullptr, chart));
    series->SetDisplay(line.Get(), true);
    Select(nullptr);
    const int32_t before = series->CommonProperties().symbolIndex;
    ASSERT_TRUE(CgSetDataPointSymbol(chart, CgTag("fiDi")));
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(series->CommonProperties().symbolIndex, 6) << "the filled diamond";
    program.undo->Undo();
    EXPECT_EQ(series->CommonProperties().symbolIndex, before) << "undone";
    program.undo->Redo();
    ASSERT_TRUE(CgSetDataPointSymbol(chart, CgTag("Si12")));
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(series->CommonProperties().symbolStyle & 0x1F00, 0x0800) << "the largest size";
    EXPECT_EQ(series->CommonProperties().symbolIndex, 6);
    EXPECT_FALSE(CgSetDataPointSymbol(chart, CgTag("Over"))) << "no symbol's tag";
    // Bars draw no symbols.
    Select(other);
    EXPECT_FALSE(CgSetDataPointSymbol(chart, CgTag("Star")));
}

// A cell of Chart > Data-Point Symbol's grid gives the series its symbol in its size, both as
// one step; a number outside the grid changes nothing. Cell 4(k - 1) + j + 1 is symbol k in
// the j-th size.
TEST_F(ValueLabelSwitchTest, AGridCellSetsTheSymbolAndItsSizeAsOneStep) {
    TempRef<CGLineDisplayer> line(new CGLineDisplayer(nullptr, chart));
    series->SetDisplay(line.Get(), true);
    Select(nullptr);
    struct TCase {
        int32_t cell;
        int32_t symbol;
        uint16_t size;
    };
    for (const TCase& c : {TCase{1, 1, 0x100}, TCase{7, 2, 0x400}, TCase{24, 6, 0x800},
                           TCase{29, 8, 0x100}, TCase{36, 9, 0x800}}) {
        const int32_t symbolBefore = series->CommonProperties().symbolIndex;
        const uint16_t sizeBefore = series->CommonProperties().symbolStyle & 0x1F00;
        ASSERT_TRUE(CgSetDataPointSymbolCell(chart, c.cell)) << c.cell;
        ASSERT_TRUE(program.Settle());
        EXPECT_EQ(series->CommonProperties().symbolIndex, c.symbol) << c.cell;
        EXPECT_EQ(series->CommonProperties().symbolStyle & 0x1F00, c.size) << c.cell;
        program.undo->Undo();
        EXPECT_EQ(series->CommonProperties().symbolIndex, symbolBefore) << c.cell;
        EXPECT_EQ(series->CommonProperties().symbolStyle & 0x1F00, sizeBefore)
            << c.cell << ": shape and size undone together";
        program.undo->Redo();
    }
    for (const int32_t outside : {0, -1, 37, 1000})
        EXPECT_FALSE(CgSetDataPointSymbolCell(chart, outside)) << outside;
    // Bars draw no symbols.
    Select(other);
    EXPECT_FALSE(CgSetDataPointSymbolCell(chart, 5));
}

// With no series selected, Chart > Data-Point Symbol gives every series that draws symbols the
// shape and size chosen (a grid cell or an entry's tag), all of them as one step; Drop Lines
// gives every series its lines drawn as lines. One value posted to several series reaches each.
TEST_F(ValueLabelSwitchTest, WithNothingSelectedTheSymbolGoesToEverySeriesAsOneStep) {
    CGSeries* third = Series(chart, {1, 8, 2});
    const std::vector<CGSeries*> all = {series, other, third};
    for (CGSeries* s : all) {
        TempRef<CGLineDisplayer> line(new CGLineDisplayer(nullptr, chart));
        s->SetDisplay(line.Get(), true);
    }
    Select(nullptr);
    const auto symbols = [&] {
        std::vector<std::pair<int32_t, uint16_t>> found;
        for (CGSeries* s : all)
            found.emplace_back(s->CommonProperties().symbolIndex,
                               static_cast<uint16_t>(s->CommonProperties().symbolStyle & 0x1F00));
        return found;
    };
    const auto before = symbols();
    using Symbols = std::vector<std::pair<int32_t, uint16_t>>;
    ASSERT_TRUE(CgSetDataPointSymbolCell(chart, 7)); // the filled circle, third size
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(symbols(), (Symbols(3, {2, 0x400})));
    program.undo->Undo();
    EXPECT_EQ(symbols(), before) << "every series back in one step";
    program.undo->Redo();
    EXPECT_EQ(symbols(), (Symbols(3, {2, 0x400})));
    ASSERT_TRUE(CgSetDataPointSymbol(chart, CgTag("Star")));
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(symbols(), (Symbols(3, {9, 0x400}))) << "the shape alone, the sizes kept";
    ASSERT_TRUE(CgSetDataPointSymbol(chart, CgTag("Si06")));
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(symbols(), (Symbols(3, {9, 0x100})));
    // Bars among them draw no symbols and keep theirs.
    TempRef<CGBarDisplayer> bars(new CGBarDisplayer(nullptr));
    third->SetDisplay(bars.Get(), false);
    const int32_t barSymbol = third->CommonProperties().symbolIndex;
    ASSERT_TRUE(CgSetDataPointSymbolCell(chart, 1));
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(series->CommonProperties().symbolIndex, 1);
    EXPECT_EQ(other->CommonProperties().symbolIndex, 1);
    EXPECT_EQ(third->CommonProperties().symbolIndex, barSymbol);
    // The drop lines' style is one value posted to each series too.
    ASSERT_TRUE(CgSwitchDropLines(chart));
    ASSERT_TRUE(program.Settle());
    for (CGSeries* s : all) {
        EXPECT_TRUE(s->GetDropLineX(0));
        EXPECT_EQ(s->CommonFlags() & kSeriesDropStyleBits, kSeriesDropStyleLine);
    }
}

// Chart > Data-Point Symbol's entries mark the symbol of the series it works on, as its menu asks
// them after setting the command up: Automatic and None by their tags, a symbol by its grid
// cell (entry 2 + cell); series of different symbols mark each of theirs as mixed.
TEST_F(ValueLabelSwitchTest, TheSymbolListMarksTheSeriesCurrentSymbol) {
    // The program's command list with the module's command, taken away again at the end.
    struct TInstalled {
        CApplication* app;
        explicit TInstalled(CApplication* a) : app(a) {
            gApplicationCommandList(app, true);
            CgInstallDataPointSymbolCommand(true);
        }
        ~TInstalled() {
            CgInstallDataPointSymbolCommand(false);
            gApplicationCommandList(app, false);
        }
    } installed(program.app);
    TempRef<CCommand> command(ApplicationCommandList()->LookupCommandObject(kMsgCgDataPointSymbol));
    ASSERT_TRUE(command);
    for (CGSeries* s : {series, other}) {
        TempRef<CGLineDisplayer> line(new CGLineDisplayer(nullptr, chart));
        s->SetDisplay(line.Get(), true);
    }
    CGSelection* selection = chart->GetSelection(1, nullptr);
    ASSERT_NE(selection, nullptr);
    constexpr int32_t kEntries = 2 + 36;
    // The marks of every entry, asked as the menu does.
    const auto marks = [&] {
        command->DoSetup(selection, 0);
        std::vector<std::pair<int32_t, uint16_t>> found;
        for (int16_t item = 1; item <= kEntries; ++item) {
            uint16_t mark = 0;
            CCommand::TCommandInfo info;
            info.item = item;
            info.state = &mark;
            command->GetInfo(selection, &info);
            if (mark & 0xFF) found.emplace_back(item, static_cast<uint16_t>(mark & 0xFF));
        }
        return found;
    };
    using Marks = std::vector<std::pair<int32_t, uint16_t>>;
    const struct {
        int32_t symbol; // of the selected series
        uint16_t size;
        Marks marks;
    } cases[] = {
        {kCommonSymbolCycling, 0x100, {{1, 1}}},
        {kCommonSymbolNone, 0x100, {{2, 1}}},
        {1, 0x100, {{3, 1}}},      // cell 1
        {6, 0x800, {{2 + 24, 1}}}, // the filled diamond, largest: cell 24
        {9, 0x200, {{2 + 34, 1}}}, // the star, second size: cell 34
    };
    Select(series);
    for (const auto& c : cases) {
        series->CommonProperties().symbolIndex = c.symbol;
        series->CommonProperties().symbolStyle =
            static_cast<uint16_t>((series->CommonProperties().symbolStyle & ~0x1F00) | c.size);
        EXPECT_EQ(marks(), c.marks) << c.symbol << " " << c.size;
    }
    // Both series, of two symbols: each marked mixed; of one symbol: marked once.
    Select(nullptr);
    other->CommonProperties().symbolIndex = kCommonSymbolNone;
    EXPECT_EQ(marks(), (Marks{{2, 2}, {2 + 34, 2}}));
    other->CommonProperties().symbolIndex = 9;
    other->CommonProperties().symbolStyle = series->CommonProperties().symbolStyle;
    EXPECT_EQ(marks(), (Marks{{2 + 34, 1}}));
    // A symbol chosen through the list for the selected series moves the mark at the next
    // set-up.
    Select(other);
    ASSERT_TRUE(CgSetDataPointSymbolCell(chart, 5));
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(marks(), (Marks{{2 + 5, 1}}));
}

// What the switches and the symbol command change comes back with a saved chart.
TEST_F(ValueLabelTextTest, ASavedChartKeepsItsDropLinesLeaderLinesAndSymbol) {
    const TValue on(kTypeBoolean, 1u);
    ASSERT_GE(series->SetProperty(kPropCgDropLineX, &on, nullptr), 0);
    ASSERT_GE(series->SetProperty(kPropCgLeaderLine, &on, nullptr), 0);
    series->CommonProperties().symbolIndex = 7;
    series->CommonProperties().symbolStyle = 0x0408;
    CGContents* back = ChartAfterReopening();
    ASSERT_NE(back, nullptr);
    CGSeries* again = back->QuickGetCGSeries(1, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->GetDropLineX(0));
    EXPECT_FALSE(again->GetDropLineY(0));
    EXPECT_TRUE(again->GetSpiderLegs(0));
    EXPECT_EQ(again->CommonProperties().symbolIndex, 7);
    EXPECT_EQ(again->CommonProperties().symbolStyle, 0x0408);
    chart = back;
    series = again;
    focus.reset();
}

// A saved chart comes back with its series' label place, kind and layout.
TEST_F(ValueLabelTextTest, ASavedChartReopensWithItsLabels) {
    series->SetLabelPlacement(kCommonLabelAt);
    series->SetLabelKind(kCommonLabelPercent);
    series->SetLabelLayout(0x12);
    CGContents* back = ChartAfterReopening();
    ASSERT_NE(back, nullptr);
    ASSERT_GE(back->CountSeries(1), 1);
    CGSeries* again = back->QuickGetCGSeries(1, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->LabelPlacement(), kCommonLabelAt);
    EXPECT_EQ(again->LabelKind(), kCommonLabelPercent);
    EXPECT_EQ(again->LabelLayout(), 0x12);
    chart = back;
    series = again;
    focus.reset();
    EXPECT_EQ(Label({3}, {again->ValueList(kListTagSeriesY)}), u"(3)");
}

// A pie's labels are its displayer's to keep: the switch shows them over the rim and takes them
// away again, one undo step each, and the pie answers their place and content (offering the
// category name with the value or with its share besides the common contents).
class PieValueLabelTest : public ValueLabelTextTest {
protected:
    void SetUp() override {
        ValueLabelTextTest::SetUp();
        chart->Do2D();
        InstallPieType(chart);
        TempRef<CGPieDisplayer> segments(new CGPieDisplayer(series, chart));
        series->SetDisplay(segments.Get(), true);
        program.Start(document);
        started = true;
    }
    void TearDown() override {
        if (started) program.Stop();
        ValueLabelTextTest::TearDown();
    }
    TUndoProgram program;
    bool started = false;
    TEvenTextService measuring; // labels are measured as they are drawn
};

TEST_F(PieValueLabelTest, TheSwitchShowsAndHidesThePiesLabelsAsOneStepEach) {
    ASSERT_NE(dynamic_cast<CGPieDisplayer*>(series->Displayer()), nullptr);
    CgSwitchValueLabels(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(series->LabelPlacement(), kCommonLabelOver) << "the switch was not refused";
    TValue place;
    ASSERT_EQ(series->GetProperty(kPropCgLabelPlacement, &place, nullptr, false), 0);
    EXPECT_EQ(Answer(place).first, CgTag("Over"));
    ASSERT_TRUE(program.undo->CanUndo());
    program.undo->Undo();
    EXPECT_EQ(series->LabelPlacement(), 0u) << "undone";
    program.undo->Redo();
    EXPECT_EQ(series->LabelPlacement(), kCommonLabelOver) << "redone";
    CgSwitchValueLabels(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(series->LabelPlacement(), 0u) << "switched off";

    const TValue shares(kTypeEnumeration, CgTag("peca"));
    CGPostSetData(series, kPropCgLabelContent, &shares);
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(series->LabelKind(), kCommonLabelPercentCategory);
    TValue content;
    ASSERT_EQ(series->GetProperty(kPropCgLabelContent, &content, nullptr, false), 0);
    const auto [current, offered] = Answer(content);
    EXPECT_EQ(current, CgTag("peca"));
    for (const uint32_t tag : {CgTag("valu"), CgTag("Perc"), CgTag("serN"), CgTag("catN"),
                               CgTag("vaca"), CgTag("peca"), CgTag("form")})
        EXPECT_NE(std::find(offered.begin(), offered.end(), tag), offered.end()) << tag;
}

// The labels are drawn around the segments: over the rim each value's label stands farther from
// the pie's middle than in the middle of its segment; shares read each value's part of the
// whole; hidden labels are not drawn.
TEST_F(PieValueLabelTest, ThePiesLabelsStandAroundItsSegments) {
    // The values make a whole of 9, so the shares differ from the values.
    const std::vector<double> numbers = {3, 2, 4};
    const auto shown = [&](double whole) {
        std::vector<std::u16string> out;
        for (const double v : numbers)
            out.push_back(Formatted(0, v / whole, kTypeDouble));
        return out;
    };
    struct TDrawnLabels {
        std::vector<std::u16string> texts;
        double spread = 0; // the labels' mean distance from their common middle
    };
    const auto draw = [&](uint32_t place, uint32_t kind) {
        series->SetLabelPlacement(place);
        series->SetLabelKind(kind);
        chart->InvalidateCache(true, true);
        TDrawnLabels out;
        TRecordingDeviceFocus drawn;
        if (!DrawPlotArea(chart, 400, 300, &drawn)) return out;
        std::vector<TPoint> at;
        for (const TDrawnShape& d : drawn.drawn)
            if (d.kind == kShapeText && !d.points.empty() && !d.text.empty())
                out.texts.push_back(d.text), at.push_back(d.points[0]);
        double x = 0, y = 0;
        for (const TPoint& p : at)
            x += p.x / 65536.0 / at.size(), y += p.y / 65536.0 / at.size();
        for (const TPoint& p : at)
            out.spread += std::hypot(p.x / 65536.0 - x, p.y / 65536.0 - y) / at.size();
        return out;
    };
    const TDrawnLabels over = draw(kCommonLabelOver, kCommonLabelValue);
    EXPECT_EQ(over.texts, shown(1));
    const TDrawnLabels middle = draw(kCommonLabelMiddle, kCommonLabelValue);
    EXPECT_EQ(middle.texts, shown(1));
    EXPECT_GT(over.spread, middle.spread + 10) << "over the rim lies outside the middles";
    EXPECT_TRUE(draw(0, kCommonLabelValue).texts.empty()) << "hidden";
    EXPECT_EQ(draw(kCommonLabelOver, kCommonLabelPercent).texts, shown(9.0 / 100));
}

// The texts a pie's labels draw, and where each text stands (its first point).
struct TPieLabels {
    std::vector<std::u16string> texts;
    std::vector<TPoint> at;
};

TPieLabels DrawPieLabels(CGContents* chart, CGSeries* series, uint32_t place, uint32_t kind) {
    series->SetLabelPlacement(place);
    series->SetLabelKind(kind);
    chart->InvalidateCache(true, true);
    TPieLabels out;
    TRecordingDeviceFocus drawn;
    if (!DrawPlotArea(chart, 400, 300, &drawn)) return out;
    for (const TDrawnShape& d : drawn.drawn)
        if (d.kind == kShapeText && !d.points.empty() && !d.text.empty())
            out.texts.push_back(d.text), out.at.push_back(d.points[0]);
    return out;
}

// A label of a category name with the value, or with the share, shows the name and the number
// joined by the module's pattern; a value without a category name shows the number alone.
TEST_F(PieValueLabelTest, NamedLabelsShowTheCategoryWithTheValueOrTheShare) {
    auto* names = dynamic_cast<CGTextValueList*>(
        chart->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate));
    ASSERT_NE(names, nullptr);
    const TValue north = Text(u"North"), south = Text(u"South");
    ASSERT_EQ(names->InsertInOrder(&north, 0), 1);
    ASSERT_EQ(names->InsertInOrder(&south, 0), 2); // the third value has no name
    const struct {
        uint32_t kind;
        double whole; // the values are divided by it
    } cases[] = {{kCommonLabelValueCategory, 1}, {kCommonLabelPercentCategory, 9.0 / 100}};
    for (const auto& c : cases) {
        const auto number = [&](double v) { return Formatted(0, v / c.whole, kTypeDouble); };
        const std::vector<std::u16string> expected = {u"North: " + number(3),
                                                      u"South: " + number(2), number(4)};
        EXPECT_EQ(DrawPieLabels(chart, series, kCommonLabelOver, c.kind).texts, expected)
            << std::hex << c.kind;
    }
    // The name alone still shows without a number.
    EXPECT_EQ(DrawPieLabels(chart, series, kCommonLabelOver, kCommonLabelCategory).texts.size(),
              2u);
}

// Over the rim a label stands the chart type's label distance (a major tick and the labels'
// gap) out from its segment: a gap 24 pt wider moves every label farther out.
TEST_F(PieValueLabelTest, LabelsOverTheRimStandTheTypesLabelDistanceOut) {
    CGType* type = chart->GetType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->PieLabelDistance(), IntToFixed(11)) << "a 5 pt tick and a 6 pt gap";
    const TPieLabels near = DrawPieLabels(chart, series, kCommonLabelOver, kCommonLabelValue);
    const TValue wider(kTypeFixed, static_cast<uint32_t>(IntToFixed(30)));
    type->SetProperty(kPropCgTypeLabelGap, &wider, nullptr);
    EXPECT_EQ(type->PieLabelDistance(), IntToFixed(35));
    const TPieLabels far = DrawPieLabels(chart, series, kCommonLabelOver, kCommonLabelValue);
    ASSERT_EQ(near.at.size(), 3u);
    ASSERT_EQ(far.at.size(), 3u);
    double moved = 0;
    for (size_t i = 0; i < 3; ++i)
        moved += std::hypot((far.at[i].x - near.at[i].x) / 65536.0,
                            (far.at[i].y - near.at[i].y) / 65536.0) /
                 3;
    // The label's point and its text's offset each take the distance (the text is centred on
    // its point); the pie gives the farther labels a little of its room.
    EXPECT_GT(moved, 24) << "each label moves out with the distance";
    EXPECT_LT(moved, 52);
}

// In a hit test a pie's labels are drawn for the label of their value (the series with the
// label part), so that a click on one selects it and can drag it.
TEST_F(PieValueLabelTest, AHitTestDrawsEachLabelForTheLabelOfItsValue) {
    series->SetLabelPlacement(kCommonLabelOver);
    series->SetLabelKind(kCommonLabelValue);
    chart->InvalidateCache(true, true);
    TRecordingDeviceFocus settle;
    ASSERT_TRUE(DrawPlotArea(chart, 400, 300, &settle));
    TRecordingDeviceFocus hits(true);
    ASSERT_TRUE(DrawPlotArea(chart, 400, 300, &hits));
    std::vector<int16_t> labels;
    for (const TDrawnShape& d : hits.drawn) {
        if (!TToken::IsToken(&d.target)) continue;
        TToken target;
        static_cast<TValue&>(target) = d.target;
        TGSel sel;
        if (target.Object() == series && TGSel::From(target.PartCode(), &sel) &&
            sel.part == kCgPartLabel)
            labels.push_back(sel.index);
    }
    EXPECT_EQ(labels, (std::vector<int16_t>{1, 2, 3}));
}

// A pie of one value is a whole circle.
TEST_F(PieValueLabelTest, APieOfOneValueIsAWholeCircle) {
    CGContents* one = NewChart();
    ASSERT_NE(one, nullptr);
    one->Do2D();
    InstallPieType(one);
    CGSeries* whole = Series(one, {5});
    TempRef<CGPieDisplayer> segments(new CGPieDisplayer(whole, one));
    whole->SetDisplay(segments.Get(), true);
    TRecordingDeviceFocus drawn;
    ASSERT_TRUE(DrawPlotArea(one, 400, 300, &drawn));
    int filled = 0;
    for (const TDrawnShape& d : drawn.drawn) {
        if (d.kind != kShapeText && d.fill != 0 && d.points.size() > 2) ++filled;
    }
    EXPECT_GE(filled, 1) << "the circle is drawn";
}

} // namespace
