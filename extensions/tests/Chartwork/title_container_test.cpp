// The title section: its text part made on first need with the module's default title, its
// size round the text and what a click on it names; the title and the legend of a saved chart
// read back.
#include "chart_document_fixture.h"
#include "even_text_service.h"
#include "recording_device_focus.h"

#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "core/lists/use_var_list.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "graphics/values/ink.h"
#include "extensions/Chartwork/drawing/rotate_tracker.h"
#include "graphics/values/transform.h"
#include "graphics/values/matrix.h"
#include "extensions/Chartwork/types/ticks_and_text.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/modal_selection.h"
#include "extensions/Chartwork/types/category_type.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/pie_type.h"
#include "extensions/Chartwork/types/xy_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/ternary_type.h"
#include "extensions/Chartwork/views/chart_switches.h"
#include "runtime/tests/dispatch_fixture.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/Chartwork/views/legend_container.h"
#include "testing/test_paths.h"
#include "extensions/Chartwork/views/title_container.h"
#include "ui/views/layout/layouter.h"
#include "word/small_text.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"
#include "ui/views/container.h"

#include "text/editing/text_sel_list.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace {

class TitleContainerTest : public ChartDocumentFileTest {
protected:
    TitleContainerTest() : ChartDocumentFileTest("title.vld") {}
    static constexpr Fixed kPt = 0x10000;
};

// With the chart module's own texts.
class ModuleTextsTitleTest : public TitleContainerTest {
protected:
    void SetUp() override {
        TitleContainerTest::SetUp();
        domains.emplace(ProgramResourceFolder());
        CgStartModule(domains->Add("Chartwork", TestBuildPath("program/Resources")));
    }
    void TearDown() override {
        CgStartModule(nullptr);
        domains.reset();
        TitleContainerTest::TearDown();
    }
    // A named series of the chart, as the user's first series is.
    static CGSeries* NamedSeries(CGContents* chart, const char16_t* name) {
        auto* series = new CGSeries(chart);
        series->Init();
        chart->AddSeries(series, 1);
        series->Release();
        const TValue text = Text(name);
        series->SetNameText(&text);
        return series;
    }
    std::optional<TTestDomainList> domains;
};

// The first title view of a chart gives its title the module's default text, centred.
TEST_F(ModuleTextsTitleTest, ANewTitleStartsWithTheDefaultText) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    const TRect frame(0, 0, 200 * kPt, 40 * kPt);
    TempRef<CGTitleContainer> title(new CGTitleContainer(nullptr, chart, nullptr, &frame));
    CGTitleHelper* helper = chart->TitleHelper();
    ASSERT_GT(helper->TextPart(), 0);
    EXPECT_EQ(helper->Text(), u"Chart title");
    EXPECT_EQ(CgPartAlignment(chart->ModuleDocument()->SmallText(),
                              static_cast<uint32_t>(helper->TextPart())),
              0x63656E74u)
        << "centred";
    const int32_t part = helper->TextPart();
    TempRef<CGTitleContainer> second(new CGTitleContainer(nullptr, chart, nullptr, &frame));
    EXPECT_EQ(helper->TextPart(), part) << "one part for every view";
}

// A chart taken out of its document takes its title's text with it, and gives back the text
// style its legend held.
TEST_F(ModuleTextsTitleTest, AChartTakenOutDeletesItsTitleTextAndGivesBackTheLegendsStyle) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    const TRect frame(0, 0, 200 * kPt, 40 * kPt);
    TempRef<CGTitleContainer> title(new CGTitleContainer(nullptr, chart, nullptr, &frame));
    CGTitleHelper* helper = chart->TitleHelper();
    const int32_t part = helper->TextPart();
    ASSERT_GT(part, 0);
    CSmallText* texts = chart->ModuleDocument()->SmallText();
    TValue data;
    ASSERT_TRUE(texts->GetDataForPart(static_cast<uint32_t>(part), &data));
    CTextStyles* styles = chart->ChartDocument()->TextStyles();
    const int16_t style = 1; // the document's first text style
    ASSERT_TRUE(styles->Elements() && styles->Elements()->ElementValid(style));
    chart->LegendHelper()->SetTextStyle(styles, style);
    ASSERT_EQ(chart->LegendHelper()->TextStyle(), style);
    chart->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(helper->TextPart(), 0);
    TValue gone;
    EXPECT_FALSE(texts->GetDataForPart(static_cast<uint32_t>(part), &gone));
    EXPECT_EQ(chart->LegendHelper()->TextStyle(), 0);
}

// A character property set on the legend goes into its own text style, which its entries are
// shown in, and reads back from there.
TEST_F(ModuleTextsTitleTest, TheLegendsTextStyleTakesAndAnswersCharacterProperties) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CGLegendHelper* legend = chart->LegendHelper();
    // A new chart's legend starts in the document's default text style.
    const CStyle* sheet = chart->ChartDocument()->TextStyles()->DefaultSheet(kCCharStyleClassTag);
    ASSERT_NE(sheet, nullptr);
    const int32_t standard = sheet->Index();
    ASSERT_EQ(legend->TextStyle(), standard);
    const TValue eighteen(kTypePoints, static_cast<uintptr_t>(18 << 16));
    EXPECT_GE(legend->SetProperty(kCharPropSize, &eighteen, nullptr), 0);
    EXPECT_GT(legend->TextStyle(), 0);
    EXPECT_NE(legend->TextStyle(), standard) << "the default itself stays as it was";
    TValue out;
    ASSERT_EQ(legend->GetProperty(kCharPropSize, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypePoints);
    EXPECT_EQ(out.payload, eighteen.payload);
}

// A legend without a text style of its own answers the document's default; a character
// property set on a legend that lists series reaches their names too: a single
// value goes to the legend and every name, a list gives its first value to the legend and the
// following ones to the names in order; read with every value asked for, the legend and each
// name answer in that order, read plainly the last name's answer stands.
TEST_F(ModuleTextsTitleTest, TheLegendsCharacterPropertiesReachTheNamesOfItsSeries) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    auto* type = new CGType(chart, kCGTypeClassTag); // lists its series, not its categories
    type->Init();
    chart->SetType(type);
    type->Release();
    const CGSeries* names[] = {NamedSeries(chart, u"North"), NamedSeries(chart, u"South")};
    CSmallText* texts = chart->ModuleDocument()->SmallText();
    const auto sizeOf = [texts](const CGSeries* series) {
        TValue size;
        texts->GetPropertyForPart(static_cast<uint32_t>(series->NamePart()), kCharPropSize, &size);
        return size.payload;
    };
    const auto points = [](int n) { return static_cast<uintptr_t>(n << 16); };
    CGLegendHelper* legend = chart->LegendHelper();
    // A legend without a style of its own (one of a chart stored before the legend took the
    // default at its start) answers the document's default, as its names show.
    legend->SetTextStyle(chart->ChartDocument()->TextStyles(), 0);
    ASSERT_EQ(legend->TextStyle(), 0);
    TValue plain;
    ASSERT_EQ(legend->GetProperty(kCharPropSize, &plain, nullptr, false), 0);
    EXPECT_EQ(plain.payload, sizeOf(names[0]));
    const TValue eighteen(kTypePoints, points(18));
    EXPECT_GE(legend->SetProperty(kCharPropSize, &eighteen, nullptr), 0);
    EXPECT_GT(legend->TextStyle(), 0);
    for (const CGSeries* series : names)
        EXPECT_EQ(sizeOf(series), points(18));
    TValue size;
    ASSERT_EQ(legend->GetProperty(kCharPropSize, &size, nullptr, false), 0);
    EXPECT_EQ(size.payload, points(18));

    TValueList sizes(1, kEncode32, kTypePoints, points(12));
    sizes.AppendList(1, kEncode32, kTypePoints, points(14));
    sizes.AppendList(1, kEncode32, kTypePoints, points(16));
    EXPECT_GE(legend->SetProperty(kCharPropSize, &sizes, nullptr), 0);
    EXPECT_EQ(sizeOf(names[0]), points(14));
    EXPECT_EQ(sizeOf(names[1]), points(16));
    TValue last;
    ASSERT_EQ(legend->GetProperty(kCharPropSize, &last, nullptr, false), 0);
    EXPECT_EQ(last.payload, points(16)) << "the last name's answer stands";
    TValueList each;
    ASSERT_EQ(legend->GetProperty(kCharPropSize, &each, nullptr, true), 0);
    ASSERT_EQ(TValueList::CountOf(&each), 3);
    for (int32_t i = 1; i <= 3; ++i) {
        TempRef<TValue> one(each.NthElement(i));
        ASSERT_TRUE(one);
        EXPECT_EQ(one->payload, points(10 + 2 * i)) << i;
    }
}

// A legend whose middle series has no name: the values read with every value asked for hold a
// place for it, so that setting them back (as undo does) gives each name its own again.
TEST_F(ModuleTextsTitleTest, TheLegendsValuesReadAndSetBackKeepEachNameWithAnUnnamedSeries) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    auto* type = new CGType(chart, kCGTypeClassTag);
    type->Init();
    chart->SetType(type);
    type->Release();
    const CGSeries* north = NamedSeries(chart, u"North");
    auto* unnamed = new CGSeries(chart);
    unnamed->Init();
    chart->AddSeries(unnamed, 1);
    unnamed->Release();
    // A series whose name has no text part (as one read from an old chart may be); its own
    // part comes back at the end, for the chart to free.
    const int32_t unnamedPart = unnamed->NamePart();
    unnamed->SetNamePart(0);
    const CGSeries* south = NamedSeries(chart, u"South");
    CSmallText* texts = chart->ModuleDocument()->SmallText();
    const auto sizeOf = [texts](const CGSeries* series) {
        TValue size;
        texts->GetPropertyForPart(static_cast<uint32_t>(series->NamePart()), kCharPropSize, &size);
        return size.payload;
    };
    const auto points = [](int n) { return static_cast<uintptr_t>(n << 16); };
    CGLegendHelper* legend = chart->LegendHelper();
    TValueList sizes(1, kEncode32, kTypePoints, points(12));
    sizes.AppendList(1, kEncode32, kTypePoints, points(14));
    sizes.AppendList(1, kEncode32, kTypePoints, points(15));
    sizes.AppendList(1, kEncode32, kTypePoints, points(16));
    EXPECT_GE(legend->SetProperty(kCharPropSize, &sizes, nullptr), 0);
    ASSERT_EQ(sizeOf(north), points(14));
    ASSERT_EQ(sizeOf(south), points(16));

    TValueList before;
    ASSERT_EQ(legend->GetProperty(kCharPropSize, &before, nullptr, true), 0);
    EXPECT_EQ(TValueList::CountOf(&before), 4) << "the legend and a place for each entry";
    const TValue twenty(kTypePoints, points(20));
    EXPECT_GE(legend->SetProperty(kCharPropSize, &twenty, nullptr), 0);
    ASSERT_EQ(sizeOf(south), points(20));
    EXPECT_GE(legend->SetProperty(kCharPropSize, &before, nullptr), 0);
    EXPECT_EQ(sizeOf(north), points(14));
    EXPECT_EQ(sizeOf(south), points(16)) << "the last name gets its own value back";
    TValue own;
    ASSERT_EQ(legend->GetProperty(kCharPropSize, &own, nullptr, false), 0);
    EXPECT_EQ(own.payload, points(16));
    unnamed->SetNamePart(unnamedPart);
}

// A copy of a chart shows its legend in the same text style, holding a use of its own.
TEST_F(ModuleTextsTitleTest, ACopyOfAChartKeepsItsLegendsTextStyle) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CTextStyles* styles = chart->ChartDocument()->TextStyles();
    const int16_t style = 1; // the document's first text style
    ASSERT_TRUE(styles->Elements() && styles->Elements()->ElementValid(style));
    chart->LegendHelper()->SetTextStyle(styles, style);
    const int32_t uses = styles->UseCountAt(style);
    TClonePB make;
    make.destination = document;
    CObject* made = chart->Clone(&make);
    auto* copy = dynamic_cast<CGContents*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->LegendHelper()->TextStyle(), style);
    EXPECT_EQ(styles->UseCountAt(style), uses + 1);
    made->Release(); // the cluster holds its head
}

// The title and the legend lie in their chart and are described as its properties; the title
// text's properties name the title with its text part.
TEST_F(ModuleTextsTitleTest, TheTitleAndTheLegendAnswerTheirTokenRequests) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CGTitleHelper* title = chart->TitleHelper();
    CGLegendHelper* legend = chart->LegendHelper();
    for (CGSelObject* piece :
         {static_cast<CGSelObject*>(title), static_cast<CGSelObject*>(legend)}) {
        TToken container;
        TTokContainerParams in{nullptr, &container};
        ASSERT_EQ(piece->TokenAccessor(kTokRequestContainer, &in), 0);
        EXPECT_EQ(container.Object(), chart);
    }
    struct Case {
        CGSelObject* piece;
        uint32_t tag;
    } const described[] = {{title, 0x16A888A}, {legend, 0x16C203A}};
    for (const Case& c : described) {
        TValue key;
        TTokDescribeParams d{nullptr, 1, 0, 0, &key};
        ASSERT_EQ(c.piece->TokenAccessor(kTokRequestDescribe, &d), 0);
        EXPECT_EQ(d.keyForm, kKeyFormProperty);
        EXPECT_EQ(key.Type(), kTypeTag);
        EXPECT_EQ(key.payload, c.tag);
    }
    for (const uint32_t tag : {kPropCgTitleText, kPartCgText}) {
        TToken token;
        TTokPieceParams piece{nullptr, tag, &token};
        ASSERT_EQ(title->TokenAccessor(kTokRequestPiece, &piece), 0);
        EXPECT_EQ(token.Object(), title);
        TGSel sel;
        ASSERT_TRUE(TGSel::From(token.PartCode(), &sel));
        EXPECT_EQ(sel.part, kPartCgText);
    }
    // The legend's own element still names the legend.
    TToken token;
    TTokPieceParams other{nullptr, kElemCgLegend, &token};
    ASSERT_EQ(title->TokenAccessor(kTokRequestPiece, &other), 0);
    EXPECT_EQ(token.Object(), legend);
}

// A chart saved with its title (text set by property, at the bottom) and its legend (at the
// left, listing a named series) comes back with them: the chart-part objects are stored with
// the chart and answer to it again.
TEST_F(ModuleTextsTitleTest, TheTitleAndTheLegendOfASavedChartComeBack) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    NamedSeries(chart, u"North");
    NamedSeries(chart, u"South");
    const TValue words = Text(u"Sales by region");
    ASSERT_EQ(chart->TitleHelper()->SetProperty(kPropCgTitleText, &words, nullptr), kCgChanged);
    TValue bottom;
    bottom.Set(kTypeEnumeration, 0x426F7474); // 'Bott'
    ASSERT_EQ(chart->SetProperty(kPropCgTitlePlace, &bottom, nullptr), kCgChangedLayout);
    TValue left;
    left.Set(kTypeEnumeration, 0x4C656674); // 'Left'
    ASSERT_EQ(chart->SetProperty(kPropCgLegendPlace, &left, nullptr), kCgChangedLayout);
    chart->SetDisplayFlags(
        static_cast<uint16_t>(chart->DisplayFlags() | kDisplayTitleShown | kDisplayLegendShown));
    chart->SetTitleRect(TRect(1 * kPt, 2 * kPt, 90 * kPt, 20 * kPt));
    chart->SetLegendRect(TRect(3 * kPt, 30 * kPt, 60 * kPt, 80 * kPt));
    const int32_t part = chart->TitleHelper()->TextPart();
    chart->InstallInContainer();

    CGContents* back = ChartAfterReopening();
    ASSERT_NE(back, nullptr);
    CGTitleHelper* title = back->TitleHelper();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Contents(), back);
    EXPECT_EQ(title->TextPart(), part);
    EXPECT_EQ(title->Text(), u"Sales by region");
    TValue got;
    EXPECT_EQ(title->GetProperty(kPropCgTitleText, &got, nullptr, false), 0);
    EXPECT_EQ(got.Type(), kTypeCStr);
    EXPECT_EQ(back->TitlePlace(), 3) << "bottom";
    EXPECT_EQ(back->LegendPlace(), 5) << "left";
    EXPECT_EQ(back->DisplayFlags() & (kDisplayTitleShown | kDisplayLegendShown),
              kDisplayTitleShown | kDisplayLegendShown);
    EXPECT_EQ(back->TitleRect(), TRect(1 * kPt, 2 * kPt, 90 * kPt, 20 * kPt));
    EXPECT_EQ(back->LegendRect(), TRect(3 * kPt, 30 * kPt, 60 * kPt, 80 * kPt));
    ASSERT_NE(back->LegendHelper(), nullptr);
    EXPECT_EQ(back->LegendHelper()->Contents(), back);
    ASSERT_NE(back->SelObject(), nullptr);
    EXPECT_EQ(back->SelObject()->Contents(), back);
    // The legend lists the series by their names.
    ASSERT_EQ(back->CountSeries(CGLegendContainer::CountKind(back)), 2);
    EXPECT_EQ(back->QuickGetCGSeries(1, 1)->NameText(), u"North");
    EXPECT_EQ(back->QuickGetCGSeries(2, 1)->NameText(), u"South");
    // A title view of the chart read back keeps the stored text.
    const TRect frame(0, 0, 200 * kPt, 40 * kPt);
    TempRef<CGTitleContainer> view(new CGTitleContainer(nullptr, back, nullptr, &frame));
    EXPECT_EQ(title->TextPart(), part);
    EXPECT_EQ(title->Text(), u"Sales by region");
}

// A chart whose title has no text part gets one with the first title view; the section wants
// the text's size with 4 pt round it, at most the room; a click in the margin names the
// title's frame, one further in its text.
TEST_F(TitleContainerTest, ATitleGetsItsPartSizesToItsTextAndNamesItsFrameOrText) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CGTitleHelper* helper = chart->TitleHelper();
    ASSERT_NE(helper, nullptr);
    ASSERT_EQ(helper->TextPart(), 0);
    const TRect frame(0, 0, 200 * kPt, 40 * kPt);
    TempRef<CGTitleContainer> title(new CGTitleContainer(nullptr, chart, nullptr, &frame));
    ASSERT_GT(helper->TextPart(), 0) << "the first title view made the part";
    const auto part = static_cast<uint32_t>(helper->TextPart());
    CSmallText* text = chart->ModuleDocument()->SmallText();
    TempRef<CStr> words;
    words.Attach(new CStr(u"Sales by region"));
    TValue value;
    value.Set(words.Get(), kTypeCStr);
    text->SetDataForPart(part, &value);

    TRect measured;
    // The text is wrapped to the room less the margins.
    chart->ModuleDocument()->GetSMMetrics(part, 392 * kPt, &measured, nullptr, nullptr);
    TLayoutPB block;
    block.max = TPoint(400 * kPt, 300 * kPt);
    block.desired = block.max;
    title->DesiredSizeSelf(&block);
    EXPECT_EQ(block.desired.x, measured.right - measured.left + 8 * kPt);
    EXPECT_EQ(block.desired.y, measured.bottom - measured.top + 8 * kPt);
    block.max = TPoint(10 * kPt, 5 * kPt);
    title->DesiredSizeSelf(&block);
    EXPECT_EQ(block.desired, TPoint(10 * kPt, 5 * kPt)) << "never more than the room";

    struct Case {
        TPoint at;
        uint32_t element;
    } cases[] = {{TPoint(2 * kPt, 2 * kPt), kCgTitleFramePart}, {TPoint(100 * kPt, 20 * kPt), 0}};
    for (const Case& c : cases) {
        TToken token;
        ASSERT_TRUE(title->HitTest(c.at, 0, &token));
        EXPECT_EQ(token.Object(), helper);
        TGSel sel;
        ASSERT_TRUE(TGSel::From(token.PartCode(), &sel));
        EXPECT_EQ(sel.part, kPartCgText);
        EXPECT_EQ(sel.element, c.element);
    }
}

// A centred title measures as wide as its text, not as far as its line reaches from the left
// of the room; its section holds it on one line, also when the text's width is an odd number of
// units (its line then starts half a unit left of the middle).
TEST_F(TitleContainerTest, ACentredTitleIsAsWideAsItsTextAndStaysOnOneLine) {
    TOddTextService measuring;
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    const TRect frame(0, 0, 200 * kPt, 40 * kPt);
    TempRef<CGTitleContainer> title(new CGTitleContainer(nullptr, chart, nullptr, &frame));
    const auto part = static_cast<uint32_t>(chart->TitleHelper()->TextPart());
    ASSERT_GT(part, 0u);
    CSmallText* text = chart->ModuleDocument()->SmallText();
    constexpr char16_t kWords[] = u"Measured points";
    TempRef<CStr> words;
    words.Attach(new CStr(kWords));
    TValue value;
    value.Set(words.Get(), kTypeCStr);
    text->SetDataForPart(part, &value);
    constexpr Fixed kOwn = (std::size(kWords) - 1) * (5 * kPt + 1);
    for (Fixed room : {400 * kPt, 400 * kPt + 1, Fixed(0x8000000)}) {
        SCOPED_TRACE(room);
        TLayoutPB block;
        block.max = TPoint(room, 300 * kPt);
        block.desired = block.max;
        title->DesiredSizeSelf(&block);
        const Fixed width = block.desired.x - 8 * kPt;
        EXPECT_GE(width, kOwn);
        EXPECT_LE(width, kOwn + 1);
        TSmallTextMetrics laidOut;
        text->SmallTextMetrics(part, &laidOut, width, 0x8000000, false);
        EXPECT_EQ(laidOut.lineCount, 1) << "the text fits the section's text area";
    }
}

} // namespace

namespace {

// A title sized by hand keeps its left edge and width; outside free placement it takes the
// height of its text, in free placement it is never lower than the text.
TEST_F(ModuleTextsTitleTest, ATitleSizedByHandTakesTheHeightOfItsText) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    const TRect frame(0, 0, 200 * kPt, 40 * kPt);
    TempRef<CGTitleContainer> title(new CGTitleContainer(nullptr, chart, nullptr, &frame));
    TLayoutPB block;
    block.max = TPoint(120 * kPt, 400 * kPt);
    title->DesiredSizeSelf(&block);
    const Fixed textHeight = block.desired.y;
    ASSERT_GT(textHeight, 8 * kPt);
    const struct {
        bool free;
        Fixed askedHeight, height;
    } cases[] = {
        {false, 300 * kPt, textHeight},
        {false, 2 * kPt, textHeight},
        {true, 300 * kPt, 300 * kPt},
        {true, 2 * kPt, textHeight},
    };
    for (const auto& c : cases) {
        const uint16_t flags = chart->DisplayFlags();
        chart->SetDisplayFlags(static_cast<uint16_t>(c.free ? flags | kDisplayFreePlacement
                                                            : flags & ~kDisplayFreePlacement));
        title->SetUserSizeableRect(TRect(30 * kPt, 10 * kPt, 150 * kPt, 10 * kPt + c.askedHeight),
                                   false);
        EXPECT_EQ(title->Location().x, 30 * kPt);
        EXPECT_EQ(title->Location().y, 10 * kPt);
        EXPECT_EQ(title->Size().x, 120 * kPt);
        EXPECT_EQ(title->Size().y, c.height) << c.free << " " << (c.askedHeight >> 16);
    }
}

} // namespace

namespace {

// A copy of a chart keeps its title's text, in a part of its own; a dialog's preview copy takes
// no part, so that none is left behind in the document when it goes.
TEST_F(ModuleTextsTitleTest, ACopiedChartKeepsItsTitlesText) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    const TValue words = Text(u"Sales by region");
    ASSERT_EQ(chart->TitleHelper()->SetProperty(kPropCgTitleText, &words, nullptr), kCgChanged);
    CSmallText* texts = chart->ModuleDocument()->SmallText();
    const int32_t parts = texts->PartCount();
    {
        CGSelection* real = chart->GetSelection(1, nullptr);
        ASSERT_NE(real, nullptr);
        TempRef<CGModalSelection> modal(new CGModalSelection(real, nullptr));
        ASSERT_TRUE(modal->StartPreview());
    }
    EXPECT_EQ(texts->PartCount(), parts) << "the preview left no part behind";
    TClonePB make;
    make.destination = document;
    auto* copy = dynamic_cast<CGContents*>(chart->Clone(&make));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->TitleHelper()->Text(), u"Sales by region");
    EXPECT_NE(copy->TitleHelper()->TextPart(), chart->TitleHelper()->TextPart());
    // The copy's title is its own.
    const TValue other = Text(u"Costs");
    copy->TitleHelper()->SetProperty(kPropCgTitleText, &other, nullptr);
    EXPECT_EQ(copy->TitleHelper()->Text(), u"Costs");
    EXPECT_EQ(chart->TitleHelper()->Text(), u"Sales by region");
    copy->Release(); // the cluster holds its head
}

} // namespace

namespace {

// The title switches of the Chart menu, sent through the program's dispatcher, on a chart over
// categories in a document.
class TitleSwitchTest : public ModuleTextsTitleTest {
protected:
    void SetUp() override {
        ModuleTextsTitleTest::SetUp();
        chart = NewChart();
        ASSERT_NE(chart, nullptr);
        type = new CGCategory(chart);
        chart->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        chart->Do2D();
        program.Start(document);
    }
    void TearDown() override {
        program.Stop();
        ModuleTextsTitleTest::TearDown();
    }
    // The value axis of a chart with one series, its title reading "Units sold".
    CGScaler* TitledValueAxis() {
        NamedSeries(chart, u"North");
        CGScaler* values = type->Axis(2);
        const TValue words = Text(u"Units sold");
        if (!values || values->SetProperty(kPropCgTitleText, &words, nullptr) <= 0) return nullptr;
        return values;
    }
    // The part code of an axis's title.
    static TValue* NewAxisTitleCode() {
        TGSel title;
        title.part = kAxisPartText;
        title.subIndex = kAxisSubTitle;
        return title.NewValue();
    }
    CGContents* chart = nullptr;
    CGCategory* type = nullptr;
    TUndoProgram program;
};

TEST_F(TitleSwitchTest, TheChartTitleIsSwitchedOnWithTheDefaultTextAndOffAsOneStepEach) {
    ASSERT_FALSE(chart->DisplayFlags() & kDisplayTitleShown);
    ASSERT_EQ(chart->TitleHelper()->TextPart(), 0);
    CgSwitchChartTitle(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_TRUE(chart->DisplayFlags() & kDisplayTitleShown);
    EXPECT_EQ(chart->TitleHelper()->Text(), u"Chart title");
    CgSwitchChartTitle(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_FALSE(chart->DisplayFlags() & kDisplayTitleShown);
    EXPECT_EQ(chart->TitleHelper()->Text(), u"Chart title") << "a hidden title keeps its text";
    CgSwitchChartTitle(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_TRUE(chart->DisplayFlags() & kDisplayTitleShown);
    EXPECT_EQ(chart->TitleHelper()->Text(), u"Chart title");
}

TEST_F(TitleSwitchTest, AnAxisTitleIsShownHiddenAndShownAgainWithItsText) {
    CGScaler* values = type->Axis(2);
    ASSERT_NE(values, nullptr);
    ASSERT_FALSE(CgAxisTitleShown(values));
    CgSwitchAxisTitle(values);
    ASSERT_TRUE(program.Settle());
    EXPECT_TRUE(CgAxisTitleShown(values)) << "shown with the default text";
    const TValue words = Text(u"Units sold");
    ASSERT_GT(values->SetProperty(kPropCgTitleText, &words, nullptr), 0);
    CgSwitchAxisTitle(values);
    ASSERT_TRUE(program.Settle());
    EXPECT_FALSE(CgAxisTitleShown(values));
    CgSwitchAxisTitle(values);
    ASSERT_TRUE(program.Settle());
    EXPECT_TRUE(CgAxisTitleShown(values));
    TValue kept;
    ASSERT_GE(values->GetProperty(kPropCgTitleText, &kept, nullptr, true), 0);
    TempRef<CStr> string(kept.AcquireStr());
    ASSERT_TRUE(string);
    EXPECT_EQ(string->ToUTF16(), u"Units sold") << "shown again with its own text";
    CgSwitchAxisTitle(values);
    ASSERT_TRUE(program.Settle());
    // In 3D the title has a switch of its own.
    chart->Do3D();
    CgSwitchAxisTitle(values);
    ASSERT_TRUE(program.Settle());
    EXPECT_TRUE(CgAxisTitleShown(values));
    CgSwitchAxisTitle(values);
    ASSERT_TRUE(program.Settle());
    EXPECT_FALSE(CgAxisTitleShown(values));
}

// An axis whose place for a title is set but which has no title text yet (as the axes of a
// chart pasted from cells have) shows no title: the switch shows it at once, with the default
// text, where it is drawn.
TEST_F(TitleSwitchTest, AnAxisPlacedForATitleWithoutATextIsSwitchedOnAtTheFirstGo) {
    CGScaler* values = type->Axis(2);
    ASSERT_NE(values, nullptr);
    values->Position(0).flags |= kPosTitleShown;
    ASSERT_EQ(values->TitlePart(), 0);
    EXPECT_FALSE(CgAxisTitleShown(values)) << "nothing to show without a text";
    CgSwitchAxisTitle(values);
    ASSERT_TRUE(program.Settle());
    EXPECT_TRUE(CgAxisTitleShown(values));
    ASSERT_NE(values->TitlePart(), 0);
    EXPECT_TRUE(values->Position(0).flags & kPosTitleShown);
    EXPECT_EQ(
        chart->ModuleDocument()->SmallText()->Text(static_cast<uint32_t>(values->TitlePart())),
        u"Chart title");
    CgSwitchAxisTitle(values);
    ASSERT_TRUE(program.Settle());
    EXPECT_FALSE(CgAxisTitleShown(values)) << "and hidden by the next";
}

// An axis's title is edited in place in the chart's plot area: the edit runs on the title's
// text, and ends with the text typed.
TEST_F(TitleSwitchTest, AnAxisTitleIsEditedWhereThePlotAreaDrawsIt) {
    TEvenTextService measuring; // the axis's texts are measured as they are laid out
    CGScaler* values = TitledValueAxis();
    ASSERT_NE(values, nullptr);
    TempRef<CView> made(chart->StdView(TRect(0, 0, 400 * kPt, 300 * kPt), 0, 0));
    auto* view = dynamic_cast<CGContainer*>(made.Get());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GraphContainer(), nullptr);
    CGModuleDocument* module = chart->ModuleDocument();
    TGSel title;
    title.part = kAxisPartText;
    title.subIndex = kAxisSubTitle;
    TempRef<TValue> code;
    code.Attach(NewAxisTitleCode());
    TRecordingDeviceFocus device;
    // The chart view hands the edit to its plot area; without a focus of its own nothing starts.
    values->StartEditSession(view, code.Get(), &device);
    EXPECT_FALSE(module->EditSessionRunning());
    values->StartEditSession(view->GraphContainer(), code.Get(), &device);
    ASSERT_TRUE(module->EditSessionRunning());
    EXPECT_EQ(module->EditedPart(), static_cast<uint32_t>(values->TitlePart()));
    // A series name shown as a label is not the axis's to edit.
    module->StopEditSession();
    title.subIndex = 1;
    code.Attach(title.NewValue());
    values->StartEditSession(view->GraphContainer(), code.Get(), &device);
    EXPECT_FALSE(module->EditSessionRunning());
}

// While an axis's title is edited, the edit shows the text upright in a field of its own, as
// wide as the text (not the axis's length), and the axis leaves its turned title out, so that
// what is typed shows at once and nothing of the old text shows beneath.
TEST_F(TitleSwitchTest, AnEditedAxisTitleShowsInAFieldOfItsOwnOverThePlot) {
    TEvenTextService measuring;
    CGScaler* values = TitledValueAxis();
    ASSERT_NE(values, nullptr);
    TempRef<CView> made(chart->StdView(TRect(0, 0, 400 * kPt, 300 * kPt), 0, 0));
    auto* view = dynamic_cast<CGContainer*>(made.Get());
    ASSERT_NE(view, nullptr);
    CView* graph = view->GraphContainer();
    ASSERT_NE(graph, nullptr);
    const auto drawsTitle = [](const TRecordingDeviceFocus& d) {
        return std::any_of(d.drawn.begin(), d.drawn.end(), [](const TDrawnShape& s) {
            return s.kind == kShapeText && s.text == u"Units sold";
        });
    };
    TRecordingDeviceFocus before;
    graph->Draw(&before, CView::kPassBefore);
    ASSERT_TRUE(drawsTitle(before)) << "the axis draws its title while it is not edited";

    TempRef<TValue> code;
    code.Attach(NewAxisTitleCode());
    TRecordingDeviceFocus device;
    values->StartEditSession(graph, code.Get(), &device);
    CGModuleDocument* module = chart->ModuleDocument();
    ASSERT_TRUE(module->EditSessionRunning());
    CView* edit = module->EditViewIn(graph);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(module->EditViewIn(view), nullptr) << "the edit runs in the plot area only";
    const TPoint at = edit->Location(), size = edit->Size();
    EXPECT_GT(size.x, 0);
    EXPECT_LT(size.x, 120 * kPt) << "as wide as the text, not laid along the axis";
    EXPECT_LT(size.y, 40 * kPt) << "one upright line";
    EXPECT_GE(at.x, 0);
    EXPECT_LE(at.x + size.x, graph->Size().x);

    TRecordingDeviceFocus during;
    graph->Draw(&during, CView::kPassBefore);
    EXPECT_FALSE(drawsTitle(during)) << "the turned title is left out while it is edited";
    const TRect field = CGModuleDocument::EditField(edit);
    const auto white =
        std::find_if(during.drawn.begin(), during.drawn.end(), [&](const TDrawnShape& s) {
            // Painted in the white ink (none where the
            // standard inks are not made).
            const bool white = s.color.components[0] == 0xFFFF && s.color.components[1] == 0xFFFF &&
                               s.color.components[2] == 0xFFFF;
            return s.kind == kShapeRect && s.fill == kFillPaint &&
                   s.hasInk == (kWhiteInk.Record() != nullptr) && (!s.hasInk || white) &&
                   s.points[0] == TPoint(field.left, field.top) &&
                   s.points[1] == TPoint(field.right, field.bottom);
        });
    EXPECT_NE(white, during.drawn.end()) << "the edit's field is white under its text";
    EXPECT_EQ(field.right - field.left, size.x + 2 * kCgEditFieldMargin);

    module->StopEditSession();
    TRecordingDeviceFocus after;
    graph->Draw(&after, CView::kPassBefore);
    EXPECT_TRUE(drawsTitle(after)) << "and drawn again once the edit ends";
    EXPECT_EQ(module->EditViewIn(graph), nullptr);
}

// Where an axis's title stands through the layout of a focus: the middle of its box.
TPoint AxisTitleMiddle(CGScaler* axis, CGFocus* focus) {
    TGTicksAndText* t = axis->MakeTicksAndText(focus, 0, 0, nullptr, nullptr);
    if (!t) return TPoint(-1, -1);
    RTransform transform;
    transform.Init();
    TRect box;
    TPoint middle(-1, -1);
    if (t->GetAxisTitleTransform(&transform, axis->TitlePart(), &box)) {
        TMatrix mapping;
        transform.GetMapping(&mapping);
        TPoint q[2] = {{box.left, box.top}, {box.right, box.bottom}};
        mapping.TransformPoints(2, q);
        middle = TPoint((q[0].x + q[1].x) / 2, (q[0].y + q[1].y) / 2);
    }
    t->GiveBack();
    return middle;
}

// A title drawn without its labels (its selection marks, its edit field: a focus of their own
// draws no labels) stands where the drawing put it, beyond the labels the axis drew last in that
// view: here the base's title of a ternary chart, below the base's labels.
TEST_F(TitleSwitchTest, AnAxisTitleDrawnWithoutItsLabelsStandsWhereTheDrawingPutIt) {
    TEvenTextService measuring;
    auto* ternary = new CGTernary(chart);
    chart->SetType(ternary);
    ternary->Release();
    ternary->Init();
    ternary->RegisterCGTypeProperties(false);
    NamedSeries(chart, u"North");
    CGScaler* values = ternary->Axis(1);
    ASSERT_NE(values, nullptr);
    // The axis forgets the texts it measured with this test's service, also when a check
    // below ends the test early.
    struct TForget {
        CGScaler* axis;
        ~TForget() { axis->ClearTicksAndTextCache(); }
    } forget{values};
    const TValue words = Text(u"Sand");
    ASSERT_GT(values->SetProperty(kPropCgTitleText, &words, nullptr), 0);
    TempRef<CView> made(chart->StdView(TRect(0, 0, 400 * kPt, 300 * kPt), 0, 0));
    auto* view = dynamic_cast<CGContainer*>(made.Get());
    ASSERT_NE(view, nullptr);
    CView* graph = view->GraphContainer();
    ASSERT_NE(graph, nullptr);
    TRecordingDeviceFocus before;
    graph->Draw(&before, CView::kPassBefore);
    // Where the drawing put the title's base line, and the lowest base line of the labels
    // along the base (those drawn level, below it).
    std::optional<TPoint> title;
    Fixed lowestLabel = INT32_MIN;
    for (const TDrawnShape& d : before.drawn) {
        if (d.kind != kShapeText || d.points.empty()) continue;
        if (d.text == u"Sand") title = d.points[0];
        if (d.text == u"0.5") lowestLabel = std::max(lowestLabel, d.points[0].y);
    }
    ASSERT_TRUE(title) << "the drawing shows the title";
    ASSERT_GT(lowestLabel, INT32_MIN);
    ASSERT_GT(title->y, lowestLabel) << "below the labels";
    // Through a focus of its own, as the edit field and the selection marks place it.
    TRecordingDeviceFocus device;
    CGFocus alone(&device, chart, graph, kCGFocusModeChart, kCGFocusFlagsHilite, nullptr);
    const TPoint middle = AxisTitleMiddle(values, &alone);
    EXPECT_GT(middle.y, lowestLabel) << "beyond the labels, not over them";
    EXPECT_LE(std::abs(middle.y - title->y), 10 * kPt) << "where the drawing put it";
    EXPECT_LE(std::abs(middle.x - title->x), 30 * kPt);
}

// A chart titled "Sales" whose value axis is titled too, and the edits of its title and of its
// axis title that a view of it starts, each answering the section it edits in.
class SectionEditTest : public TitleSwitchTest {
protected:
    void SetUp() override {
        TitleSwitchTest::SetUp();
        measuring.emplace();
        values = TitledValueAxis();
        ASSERT_NE(values, nullptr);
        const TValue words = Text(u"Sales");
        ASSERT_GT(chart->TitleHelper()->SetProperty(kPropCgTitleText, &words, nullptr), 0);
        chart->SetDisplayFlags(static_cast<uint16_t>(chart->DisplayFlags() | kDisplayTitleShown));
        module = chart->ModuleDocument();
        code.Attach(NewAxisTitleCode());
    }
    void TearDown() override {
        made.Attach(nullptr);
        code.Attach(nullptr);
        measuring.reset();
        TitleSwitchTest::TearDown();
    }
    // The chart's view, in the host when one is given.
    CGContainer* MakeView(CContainer* host = nullptr) {
        made.Attach(chart->StdView(TRect(0, 0, 400 * kPt, 300 * kPt), 0, 0));
        auto* view = dynamic_cast<CGContainer*>(made.Get());
        if (view && host) host->AddSubView(view, nullptr, 0);
        return view;
    }
    std::vector<std::function<CView*()>> Starts(CGContainer* view) {
        return {
            [this, view]() -> CView* {
                chart->TitleHelper()->StartEditSession(view, nullptr, nullptr);
                return view->TitleContainer();
            },
            [this, view]() -> CView* {
                values->StartEditSession(view->GraphContainer(), code.Get(), &device);
                return view->GraphContainer();
            },
        };
    }

    std::optional<TEvenTextService> measuring;
    CGScaler* values = nullptr;
    CGModuleDocument* module = nullptr;
    TempRef<TValue> code;
    TRecordingDeviceFocus device;
    TempRef<CView> made;
};

// The text edited in a section tells the section when its selection is about to be left and
// when it is left for good (a click elsewhere on a page, which the chart never sees): only the
// second ends the edit, in the title and in the plot area alike.
TEST_F(SectionEditTest, AnEditEndsWhenItsTextIsLeftForGood) {
    CGContainer* view = MakeView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->TitleContainer(), nullptr);
    ASSERT_NE(view->GraphContainer(), nullptr);
    const auto starts = Starts(view);
    for (const auto& start : starts) {
        CView* section = start();
        ASSERT_TRUE(module->EditSessionRunning());
        EXPECT_EQ(section->SetProperty(kPropFieldLeaving, nullptr, nullptr), 0);
        EXPECT_TRUE(module->EditSessionRunning()) << "only about to be left";
        EXPECT_EQ(section->SetProperty(kPropFieldLeft, nullptr, nullptr), 0);
        EXPECT_FALSE(module->EditSessionRunning());
        EXPECT_EQ(module->EditViewIn(section), nullptr);
    }
    // The module makes the edit's view a field of its section, which the field's text selection
    // tells when it is left; fields elsewhere are no concern of the chart.
    const TSmallTextFieldCalls installed = SetSmallTextFieldCalls({});
    SetSmallTextFieldCalls(installed);
    ASSERT_TRUE(installed.isField && installed.tellSuperView);
    TempRef<CView> elsewhere(new CView());
    for (const auto& start : starts) {
        CView* section = start();
        CView* edit = module->EditViewIn(section);
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(installed.isField(edit));
        EXPECT_FALSE(installed.isField(elsewhere.Get()));
        installed.tellSuperView(edit, kPropFieldLeaving);
        EXPECT_TRUE(module->EditSessionRunning()) << "only about to be left";
        installed.tellSuperView(edit, kPropFieldLeft);
        EXPECT_FALSE(module->EditSessionRunning());
    }
}

// A page's view that holds the chart's view: the window's context target is its own.
class CTargetHost : public CContainer {
public:
    explicit CTargetHost(CContextTarget* target) : target(target) {}
    CContextTarget* TargetObject(uint16_t*) override { return target; }
    CContextTarget* target;
};

// A click elsewhere makes another selection the window's current one: the edit's text selection
// hears it has been left for good and the edit ends, its view and reflow gone, in the title and
// in the plot area alike; the page's new selection stays the current one.
TEST_F(SectionEditTest, AnEditEndsWhenAnotherSelectionBecomesCurrent) {
    TempRef<CContextTarget> target(new CContextTarget);
    TempRef<CTargetHost> page(new CTargetHost(target.Get()));
    CGContainer* view = MakeView(page.Get());
    ASSERT_NE(view, nullptr);
    for (const auto& start : Starts(view)) {
        CView* section = start();
        ASSERT_NE(section, nullptr);
        ASSERT_TRUE(module->EditSessionRunning());
        CView* edit = module->EditViewIn(section);
        ASSERT_NE(edit, nullptr);
        // The edit's text is selected in the page's target.
        auto* typing = dynamic_cast<CTextSelList*>(target->TopSelection());
        ASSERT_NE(typing, nullptr);
        ASSERT_EQ(typing->FocusView(), edit);
        // Elsewhere on the page: a selection of no field.
        TempRef<CSelection> elsewhere(new CSelection);
        target->SetSelection(elsewhere.Get(), 0);
        EXPECT_FALSE(module->EditSessionRunning());
        EXPECT_EQ(module->EditViewIn(section), nullptr);
        EXPECT_EQ(target->TopSelection(), elsewhere.Get()) << "the page's selection stays";
    }
    target->MakeEmpty();
    page->RemoveSubView(view, 0);
}

// A title edited to nothing goes at the end of the edit: hidden, its part given back, the chart
// area selected in its place.
TEST_F(TitleSwitchTest, ATitleEditedToNothingGoes) {
    ASSERT_NE(chart->GetSelection(1, nullptr), nullptr);
    const TValue words = Text(u"Sales");
    ASSERT_GT(chart->TitleHelper()->SetProperty(kPropCgTitleText, &words, nullptr), 0);
    chart->SetDisplayFlags(static_cast<uint16_t>(chart->DisplayFlags() | kDisplayTitleShown));
    const TValue nothing = Text(u"");
    chart->TitleHelper()->SetProperty(kPropCgTitleText, &nothing, nullptr);
    CSmallText* texts = chart->ModuleDocument()->SmallText();
    const int32_t parts = texts->PartCount();
    chart->TitleHelper()->SetProperty(kPropCgShowText, nullptr, nullptr);
    EXPECT_FALSE(chart->DisplayFlags() & kDisplayTitleShown);
    EXPECT_EQ(chart->TitleHelper()->TextPart(), 0);
    EXPECT_EQ(texts->PartCount(), parts - 1);
    CGSelection* selection = chart->GetSelection(0, nullptr);
    ASSERT_NE(selection, nullptr);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Tokens().front().Object(), chart->SelObject());
}

} // namespace

namespace {

// Chart > 3D Chart: a flat chart goes to full 3D and back; a mode that is none is refused.
TEST_F(TitleSwitchTest, TheChartIsSwitchedBetweenFlatAnd3D) {
    ASSERT_EQ(chart->DisplayFlags() & kDisplayDimensions, kDisplay2D);
    CgSwitch3D(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(chart->DisplayFlags() & kDisplayDimensions, kDisplay3D);
    TValue mode;
    ASSERT_EQ(type->GetProperty(kPropCgTypeDisplayMode, &mode, nullptr, true), 0);
    EXPECT_EQ(static_cast<uint32_t>(mode.payload), 0x33442020u) << "'3D  '";
    CgSwitch3D(chart);
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(chart->DisplayFlags() & kDisplayDimensions, kDisplay2D);
    const TValue none(kTypeEnumeration, 0x58595A20u); // 'XYZ '
    EXPECT_EQ(chart->SetProperty(kPropCgTypeDisplayMode, &none, nullptr),
              static_cast<int32_t>(0x8007D118));
    EXPECT_EQ(chart->DisplayFlags() & kDisplayDimensions, kDisplay2D);
}

} // namespace

namespace {

// Chart > 3D Chart goes only to a mode the chart's kind has in the module's own tables: a pie
// has one-layer 3D only, and an XY chart is always flat, so its menu item is greyed rather
// than the kind refusing the mode (which showed an alert).
TEST_F(TitleSwitchTest, The3DSwitchTakesOnlyAModeTheKindHas) {
    TempRef<CGModule> module(new CGModule);
    module->BuildLists();
    ASSERT_GT(module->GetNumOfGraphTypes(), 0) << "the module's tables";
    enum TKind { kCategory, kPie, kXY };
    struct TCase {
        TKind kind;
        uint16_t from;
        uint32_t target; // 0: no switch
        uint16_t after;
    } const cases[] = {
        {kCategory, kDisplay2D, 0x33442020u /* '3D  ' */, kDisplay3D},
        {kCategory, kDisplay3D, 0x32442020u /* '2D  ' */, kDisplay2D},
        {kPie, kDisplay2D, 0x33446F4Cu /* '3DoL' */, kDisplay3DOneLayer},
        {kPie, kDisplay3DOneLayer, 0x32442020u, kDisplay2D},
        {kXY, kDisplay2D, 0, kDisplay2D},
        {kXY, kDisplay2DDepth, 0, kDisplay2DDepth},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " from " << std::hex << c.from);
        CGContents* other = NewChart();
        ASSERT_NE(other, nullptr);
        CGType* kind = c.kind == kCategory ? static_cast<CGType*>(new CGCategory(other))
                       : c.kind == kPie    ? static_cast<CGType*>(new CGPie(other))
                                           : static_cast<CGType*>(new CGXY(other));
        other->SetType(kind);
        kind->Release();
        kind->Init();
        kind->RegisterCGTypeProperties(false);
        other->SetDisplayFlags(
            static_cast<uint16_t>((other->DisplayFlags() & ~kDisplayDimensions) | c.from));
        EXPECT_EQ(CgSwitched3DMode(other), c.target);
        CgSwitch3D(other);
        ASSERT_TRUE(program.Settle());
        EXPECT_EQ(other->DisplayFlags() & kDisplayDimensions, c.after);
    }
}

} // namespace

namespace {

// The 3D view settings are kept with the chart: a saved 3D chart opens seen from the same eye,
// at the same distance and lit from the same place, turned as it was.
TEST_F(ModuleTextsTitleTest, ASaved3DChartReopensWithItsEyeAndLight) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    auto* type = new CGCategory(chart);
    chart->SetType(type);
    type->Release();
    type->Init();
    type->RegisterCGTypeProperties(false);
    chart->Do3D();
    const auto set = [chart](uint32_t tag, int16_t v) {
        const TValue value(kTypeInt16, static_cast<uint16_t>(v));
        return chart->SetProperty(tag, &value, nullptr);
    };
    double far = 1200;
    TValue distance;
    distance.Set(kTypeDouble, &far, sizeof far, false);
    ASSERT_GT(chart->SetProperty(kPropCgViewDistance, &distance, nullptr), 0);
    ASSERT_GT(set(kPropCgViewpointX, -150), 0);
    ASSERT_GT(set(kPropCgViewpointY, 80), 0);
    ASSERT_GT(set(kPropCgLightX, -300), 0);
    ASSERT_GT(set(kPropCgLightY, 40), 0);
    ASSERT_GT(set(kPropCgLightZ, 90), 0);
    TValue turned(kTypeCgTurnFraction, static_cast<uint32_t>(CgAngleToTurn(25)));
    ASSERT_GT(chart->SetProperty(kPropCgRotationY, &turned, nullptr), 0);
    chart->InstallInContainer();

    CGContents* back = ChartAfterReopening();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->DisplayFlags() & kDisplayDimensions, kDisplay3D);
    const CGView3DParam* p = back->ViewParams();
    EXPECT_DOUBLE_EQ(p->Viewpoint().x, -150);
    EXPECT_DOUBLE_EQ(p->Viewpoint().y, 80);
    EXPECT_DOUBLE_EQ(p->MinViewpointDistance(), 1200);
    EXPECT_DOUBLE_EQ(p->Light().x, -300);
    EXPECT_DOUBLE_EQ(p->Light().y, 40);
    EXPECT_DOUBLE_EQ(p->Light().z, 90);
    EXPECT_TRUE(p->Flags() & kView3DLighting);
    EXPECT_NEAR(p->RotY(), 25, 0.5);
}

} // namespace
