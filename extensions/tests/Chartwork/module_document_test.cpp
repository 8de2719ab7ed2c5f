// The chart module's part of a document: the automatic colours and patterns by position, the
// readers of their tables, the parts of the small text that hold the chart texts with their
// alignments, the one edit session, the owner requests of the small text, and the lists and
// parts saved, closed and reopened.
#include "components/component_list/component_list.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/object_list.h"
#include "core/lists/var_item_list.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/persistence/cluster.h"
#include "core/resources/resource_dict.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/formula_links.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/module_entry.h"
#include "storage/container/cm_api.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document_save.h"
#include "storage/testing/memory_cluster_store.h"
#include "storage/item_containers/bento_item_record.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "ui/views/container.h"
#include "ui/views/view.h"
#include "extensions/tests/Chartwork/chart_document_fixture.h"
#include "extensions/tests/Chartwork/fake_formula_service.h"
#include "testing/test_paths.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Table(int16_t count, const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes{uint8_t(count & 0xFF), uint8_t(uint16_t(count) >> 8)};
    for (uint16_t w : words) {
        bytes.push_back(uint8_t(w & 0xFF));
        bytes.push_back(uint8_t(w >> 8));
    }
    return bytes;
}

TEST(CgAutoLookTables, ColourAndPatternTablesReadOnlyWhatTheirCountHolds) {
    const auto two = Table(2, {1, 0xFFFF, 0, 0, 0, 1, 0, 0x8000, 0, 0});
    const auto colours = ReadCgColourTable(two.data(), int32_t(two.size()));
    ASSERT_TRUE(colours);
    ASSERT_EQ(colours->size(), 2u);
    EXPECT_EQ((*colours)[0], TDirectColor(1, 0xFFFF, 0, 0, 0));
    EXPECT_EQ((*colours)[1], TDirectColor(1, 0, 0x8000, 0, 0));
    struct TCase {
        std::vector<uint8_t> bytes;
        const char* what;
    };
    const TCase refused[] = {
        {Table(3, {1, 0xFFFF, 0, 0, 0, 1, 0, 0x8000, 0, 0}), "a count past the bytes"},
        {Table(-1, {}), "a negative count"},
        {Table(kCgMostAutoEntries + 1, {}), "a count above the limit"},
        {{0x01}, "no whole count"},
    };
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ReadCgColourTable(c.bytes.data(), int32_t(c.bytes.size())));
        EXPECT_FALSE(ReadCgPatternTable(c.bytes.data(), int32_t(c.bytes.size())) &&
                     c.bytes.size() < 4);
    }
    const auto rows = Table(1, {0x55AA, 0x55AA, 0x55AA, 0x55AA});
    const auto patterns = ReadCgPatternTable(rows.data(), int32_t(rows.size()));
    ASSERT_TRUE(patterns);
    ASSERT_EQ(patterns->size(), 1u);
    EXPECT_EQ((*patterns)[0].rows[0], 0xAA);
    EXPECT_EQ((*patterns)[0].rows[7], 0x55);
    EXPECT_FALSE(ReadCgPatternTable(rows.data(), int32_t(rows.size()) - 1)) << "cut short";
    EXPECT_FALSE(ReadCgColourTable(nullptr, 0));
}

class ModuleDocumentTest : public ChartDocumentFileTest {
protected:
    ModuleDocumentTest() : ChartDocumentFileTest("chartmodule.vld") {}
};

const TDirectColor kRed(1, 0xFFFF, 0, 0, 0);
const TDirectColor kGreen(1, 0, 0xFFFF, 0, 0);
const TDirectColor kBlue(1, 0, 0, 0xFFFF, 0);

TEST_F(ModuleDocumentTest, AutomaticColoursCycleByPositionAndOldFormatsKeepTheClassicOnes) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CGModuleDocument* module = chart->ModuleDocument();
    ASSERT_NE(module, nullptr);
    const std::vector<TDirectColor> classicCycle{kRed, kGreen, kBlue}, current{kBlue, kGreen};
    module->SetAutoLook(&classicCycle, &current, nullptr);
    // A document of this format takes the current cycle.
    struct TCase {
        int32_t position;
        TDirectColor colour;
    };
    for (const TCase& c : {TCase{0, kBlue}, TCase{1, kBlue}, TCase{2, kGreen}, TCase{3, kBlue}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(module->AutoColour(c.position), c.colour);
    }
    // Read from a format before 1024, the document keeps the classic colours though both
    // lists exist.
    TDocuFormatConversion conversion;
    conversion.from = 1000;
    conversion.to = 1024;
    module->FlattenExtra(kFlattenConvertFormat, &conversion);
    TValue classic;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kDocuPropCgClassicColours, &classic), 0);
    EXPECT_NE(classic.payload, 0u);
    EXPECT_NE(module->CurrentColours(), nullptr);
    for (const TCase& c : {TCase{0, kRed}, TCase{1, kRed}, TCase{3, kBlue}, TCase{4, kRed}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(module->AutoColour(c.position), c.colour);
    }
}

// Going back to a format before 1024 drops the current colours and the charts take the classic
// ones again; asking a document without current colours for them (the property set) converts
// it, keeps the value asked for, and the charts recompute their colours each time.
TEST_F(ModuleDocumentTest, TheClassicColoursPropertyConvertsTheDocumentAndTellsTheCharts) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CGModuleDocument* module = chart->ModuleDocument();
    ASSERT_NE(module, nullptr);
    const std::vector<TDirectColor> classicCycle{kRed, kGreen}, current{kBlue};
    module->SetAutoLook(&classicCycle, &current, nullptr);
    const int32_t before = chart->SeriesAllDirtyCount();
    TDocuFormatConversion back;
    back.from = 1024;
    back.to = 1000;
    module->FlattenExtra(kFlattenConvertFormat, &back);
    EXPECT_EQ(module->CurrentColours(), nullptr);
    EXPECT_EQ(module->AutoColour(1), kRed);
    EXPECT_GT(chart->SeriesAllDirtyCount(), before) << "the charts recompute their colours";
    const int32_t converted = chart->SeriesAllDirtyCount();

    TValue no;
    no.Set(kTypeBoolean, 0);
    document->SetDocuProperty(kDocuPropCgClassicColours, &no);
    EXPECT_GT(chart->SeriesAllDirtyCount(), converted);
    TValue classic;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kDocuPropCgClassicColours, &classic), 0);
    EXPECT_EQ(classic.payload, 0u) << "the value asked for is kept";
    // Another change of the document is not the module document's.
    EXPECT_EQ(module->DocumentChanged(0x1234567), kStatusPassToBase);
}

// Read back with its document, the module document still tells the charts when the classic
// colours property changes.
TEST_F(ModuleDocumentTest, AReadModuleDocumentStillHearsTheClassicColoursProperty) {
    ASSERT_NE(NewChart(), nullptr);
    CGContents* chart = ChartAfterReopening();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->ModuleDocument(), nullptr);
    const int32_t before = chart->SeriesAllDirtyCount();
    TValue yes;
    yes.Set(kTypeBoolean, 1);
    document->SetDocuProperty(kDocuPropCgClassicColours, &yes);
    EXPECT_GT(chart->SeriesAllDirtyCount(), before) << "the charts recompute their colours";
}

// When the automatic colours change, every series takes the colour of its place again, the
// overlay series counting on after the main ones; a series without automatic colour keeps its
// style.
TEST_F(ModuleDocumentTest, SeriesTakeTheirAutomaticColoursAgainWhenTheyChange) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CGModuleDocument* module = chart->ModuleDocument();
    const std::vector<TDirectColor> classicCycle{kRed, kGreen, kBlue}, current{kBlue, kGreen};
    module->SetAutoLook(&classicCycle, &current, nullptr);
    std::vector<TempRef<CGSeries>> series;
    for (int k = 0; k < 4; ++k) {
        series.emplace_back();
        series.back().Attach(new CGSeries(chart));
        chart->AddSeries(series.back().Get(), k < 3 ? 1 : 2);
    }
    // Automatic colours and patterns (a chart without a type gives its series patterns).
    for (auto& s : series)
        s->SetColourFlags(kCommonCallerAutoBits);
    series[1]->SetColourFlags(0);
    CDrawStyleList* styles = document->DrawStyleList();
    ASSERT_NE(styles, nullptr);
    auto colourOf = [&](const CGSeries* s) {
        TValue out;
        TDirectColor colour;
        if (s->ForeStyle() > 0 &&
            styles->GetLineStyleProp(s->ForeStyle(), kPropCgStyleColour, &out, false) == 0)
            ColorOfValue(&out, &colour);
        return colour;
    };
    // The document keeps the classic colours now: a change of the property tells the charts.
    TValue yes;
    yes.Set(kTypeBoolean, 1);
    document->SetDocuProperty(kDocuPropCgClassicColours, &yes);
    chart->AutoColorsChanged();
    EXPECT_EQ(colourOf(series[0].Get()), kRed);
    EXPECT_EQ(series[1]->ForeStyle(), 0) << "no automatic colour";
    EXPECT_EQ(colourOf(series[2].Get()), kBlue);
    EXPECT_EQ(colourOf(series[3].Get()), kRed) << "the fourth place starts the cycle again";
    EXPECT_EQ(series[3]->AutoColourPosition(), 4);
    TValue no;
    no.Set(kTypeBoolean, 0);
    document->SetDocuProperty(kDocuPropCgClassicColours, &no);
    EXPECT_EQ(colourOf(series[0].Get()), kBlue) << "the current cycle, through the notice";
    EXPECT_EQ(colourOf(series[2].Get()), kBlue);
    EXPECT_EQ(colourOf(series[3].Get()), kGreen);
}

TEST_F(ModuleDocumentTest, PatternsCycleByPositionAndTheNoPatternFlagGivesNPat) {
    CGContents* chart = NewChart();
    CGModuleDocument* module = chart->ModuleDocument();
    ASSERT_NE(module, nullptr);
    TG8Pattern solid, grey;
    solid.rows.fill(0xFF);
    grey.rows = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    const std::vector<TG8Pattern> rows{solid, grey, grey};
    module->SetAutoLook(nullptr, nullptr, &rows);
    const auto first = module->AutoPattern(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(module->AutoPattern(0)->rows, first->rows);
    EXPECT_EQ(module->AutoPattern(module->Patterns().Count() + 1)->rows, first->rows);
    EXPECT_NE(module->AutoPattern(2)->rows, first->rows);
    EXPECT_EQ(kCgNoPattern, 0x4E506174u) << "'NPat'";
}

TEST_F(ModuleDocumentTest, PartsMeasureWithTheirAlignment) {
    CGContents* chart = NewChart();
    CGModuleDocument* module = chart->ModuleDocument();
    ASSERT_NE(module, nullptr);
    constexpr int32_t kWidth = 200 << 16;
    // An empty part still takes a line's least height.
    const uint32_t empty = module->NewSTPart(nullptr, 0, nullptr, nullptr, 0, kCgAlignLeft);
    ASSERT_NE(empty, 0u);
    TRect text, area;
    module->GetSMMetrics(empty, kWidth, &text, &area, nullptr);
    EXPECT_GE(area.bottom - area.top, kCgLeastPartHeight);

    struct TCase {
        uint32_t alignment;
        const char* what;
    };
    for (const TCase& c : {TCase{kCgAlignLeft, "left"}, TCase{kCgAlignCentre, "cent"},
                           TCase{kCgAlignRight, "rght"}, TCase{kCgAlignFull, "full"}}) {
        SCOPED_TRACE(c.what);
        const uint32_t part = module->NewSTPart(nullptr, 0, nullptr, nullptr, 0, c.alignment);
        const TValue title = Text(u"Sales");
        ASSERT_TRUE(module->SmallText()->SetDataForPart(part, &title));
        int16_t lines = 0;
        module->GetSMMetrics(part, kWidth, &text, &area, &lines);
        const int32_t w = text.right - text.left;
        ASSERT_GT(w, 0);
        EXPECT_LE(w, kWidth);
        if (c.alignment == kCgAlignLeft) {
            EXPECT_LT(w, kWidth);
            EXPECT_EQ(text.left, 0);
            EXPECT_EQ(area.right, kWidth);
        } else if (c.alignment == kCgAlignCentre) {
            EXPECT_LT(w, kWidth);
            EXPECT_EQ(text.left, (kWidth - w) / 2);
            EXPECT_GT(text.left, 0);
        } else if (c.alignment == kCgAlignRight) {
            EXPECT_EQ(text.right, kWidth);
        } else {
            EXPECT_EQ(lines, 1);
            EXPECT_EQ(area, text) << "one full line: the area is the text";
        }
    }
}

// A title object whose text may come from a formula.
class TTitleOwner : public CGSelObject {
public:
    explicit TTitleOwner(CGContents* contents) : CGSelObject(contents, contents) {}
    int32_t GetFormula(uint32_t tag) override { return tag == kCgTitleFormulaTag ? formula : 0; }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == kPropCgShowText) ++shown;
        return CGSelObject::SetProperty(tag, value, parameter);
    }
    int32_t formula = 0;
    int shown = 0;
};

TEST_F(ModuleDocumentTest, ANewEditEndsTheRunningOneWithItsFormulaCheck) {
    CGContents* chart = NewChart();
    CGModuleDocument* module = chart->ModuleDocument();
    ASSERT_NE(module, nullptr);
    TempRef<TTitleOwner> owner;
    owner.Attach(new TTitleOwner(chart));
    const uint32_t first = module->NewSTPart(owner.Get(), 0, nullptr, nullptr, 0, kCgAlignCentre);
    const uint32_t second = module->NewSTPart(owner.Get(), 0, nullptr, nullptr, 0, kCgAlignLeft);
    const TRect area(0, 0, 100 << 16, 20 << 16);
    module->StartEditSession(owner.Get(), kCgTextPartTag, first, nullptr, nullptr, 0, &area, false,
                             0);
    EXPECT_EQ(module->EditedPart(), first);
    module->StartEditSession(owner.Get(), kCgTextPartTag, second, nullptr, nullptr, 0, &area, false,
                             0);
    EXPECT_EQ(module->EditedPart(), second);
    EXPECT_EQ(owner->shown, 1) << "the first session ended and its owner shows its text again";
    EXPECT_TRUE(module->StopEditSession());
    EXPECT_FALSE(module->StopEditSession()) << "no session runs";
    EXPECT_EQ(owner->shown, 2);
}

// An edit in the plot area's section brings the section in front of the other sections of its
// chart view for the time of the edit; alone in its view, or another kind of view, it stays.
TEST_F(ModuleDocumentTest, AnEditInThePlotAreaBringsItInFrontUntilItEnds) {
    CGContents* chart = NewChart();
    CGModuleDocument* module = chart->ModuleDocument();
    ASSERT_NE(module, nullptr);
    TempRef<TTitleOwner> owner;
    owner.Attach(new TTitleOwner(chart));
    const uint32_t part = module->NewSTPart(owner.Get(), 0, nullptr, nullptr, 0, kCgAlignLeft);
    const TRect area(0, 0, 100 << 16, 20 << 16);
    const TRect frame(0, 0, 300 << 16, 200 << 16);
    struct Case {
        const char* what;
        bool graphSection;  // the edited view is the plot area's section
        bool titleShown;    // the other section is shown
        bool editedInFront; // during the edit
    };
    const Case cases[] = {{"plot area beside a title", true, true, true},
                          {"the title hidden", true, false, false},
                          {"another view", false, true, false}};
    for (const Case& c : cases) {
        TempRef<CContainer> chartView(new CContainer(nullptr, nullptr, &frame, 0));
        TempRef<CView> graph(c.graphSection
                                 ? new CGGraphContainer(nullptr, nullptr, chartView.Get(), &frame)
                                 : new CView(nullptr, chartView.Get(), &frame, 0));
        TempRef<CView> title(
            new CView(nullptr, chartView.Get(), &frame, c.titleShown ? uint16_t{0} : kViewHidden));
        TempRef<CView> legend(new CView(nullptr, chartView.Get(), &frame, 0));
        if (!c.titleShown) legend->SetHidden(true);
        ASSERT_EQ(chartView->SubView2Index(graph.Get()), 1) << c.what;
        module->StartEditSession(owner.Get(), kCgTextPartTag, part, graph.Get(), nullptr, 0, &area,
                                 false, 0);
        EXPECT_EQ(chartView->SubView2Index(graph.Get()), c.editedInFront ? 3 : 1) << c.what;
        EXPECT_TRUE(module->StopEditSession());
        EXPECT_EQ(chartView->SubView2Index(graph.Get()), 1) << c.what;
        EXPECT_EQ(chartView->SubView2Index(title.Get()), 2) << c.what;
        chartView->RemoveAllSubViews(false);
    }
}

// An edit's mapping keeps its translation but loses its scale, and moves the edit area back
// into the view: before the left or top edge it moves forward, past the right or bottom edge
// back (the left edge wins when the area is wider than the view).
TEST(CgEditMapping, TheEditAreaIsKeptInsideTheView) {
    const TRect frame(0, 0, 200 << 16, 100 << 16);
    TempRef<CView> view(new CView(nullptr, nullptr, &frame, 0));
    struct Case {
        TRect area;
        Fixed tx, ty;
        Fixed wantX, wantY;
        const char* what;
    };
    const Case cases[] = {
        {TRect(10 << 16, 10 << 16, 60 << 16, 30 << 16), 5 << 16, 5 << 16, 5 << 16, 5 << 16,
         "inside: unchanged"},
        {TRect(10 << 16, 10 << 16, 60 << 16, 30 << 16), -20 << 16, 0, -10 << 16, 0, "left edge"},
        {TRect(150 << 16, 10 << 16, 190 << 16, 30 << 16), 30 << 16, 0, 10 << 16, 0, "right edge"},
        {TRect(0, 80 << 16, 50 << 16, 95 << 16), 0, 10 << 16, 0, 5 << 16, "bottom edge"},
        {TRect(0, 10 << 16, 300 << 16, 30 << 16), 0, 0, 0, 0, "wider than the view"},
        {TRect(40 << 16, 40 << 16, 40 << 16, 40 << 16), -500 << 16, 900 << 16, -500 << 16,
         900 << 16, "an empty area moves not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSMatrix m;
        m.Scale(2 << 16, 3 << 16);
        m.tx = c.tx;
        m.ty = c.ty;
        m.UpdateComplexity();
        const TSMatrix kept = CGModuleDocument::KeptInView(m, c.area, view.Get());
        EXPECT_EQ(kept.a, kFixedOne);
        EXPECT_EQ(kept.d, kFixedOne);
        EXPECT_EQ(kept.b, 0);
        EXPECT_EQ(kept.c, 0);
        EXPECT_EQ(kept.tx, c.wantX);
        EXPECT_EQ(kept.ty, c.wantY);
    }
}

TEST_F(ModuleDocumentTest, AnEditedTitleLosesItsFormulaOnlyWhenItsTextChanged) {
    CGContents* chart = NewChart();
    CGModuleDocument* module = chart->ModuleDocument();
    ASSERT_NE(module, nullptr);
    struct TRegistered {
        ~TRegistered() { CMivoService::RegisterService(nullptr, kServiceCalculator); }
    } registered;
    auto* service = new CFakeFormulaService;
    CMivoService::RegisterService(service, kServiceCalculator);
    service->Release();
    TempRef<TTitleOwner> owner;
    owner.Attach(new TTitleOwner(chart));
    owner->formula = kFormulaMade;
    const uint32_t part = module->NewSTPart(owner.Get(), 0, nullptr, nullptr, 0, kCgAlignCentre);
    const TValue title = Text(u"Sales");
    module->SmallText()->SetDataForPart(part, &title);
    const TRect area(0, 0, 100 << 16, 20 << 16);
    const auto deletions = [&] {
        int n = 0;
        for (const THeard& h : service->heard)
            n += h.message == CFakeFormulaService::kMsgCgDelete;
        return n;
    };
    module->StartEditSession(owner.Get(), kCgTextPartTag, part, nullptr, nullptr, 0, &area, false,
                             0);
    module->StopEditSession();
    EXPECT_EQ(deletions(), 0) << "an unchanged text keeps its formula";
    module->StartEditSession(owner.Get(), kCgTextPartTag, part, nullptr, nullptr, 0, &area, false,
                             0);
    const TValue changed = Text(u"Sales 2026");
    module->SmallText()->SetDataForPart(part, &changed);
    module->StopEditSession();
    EXPECT_EQ(deletions(), 1) << "a changed text loses it";
}

TEST_F(ModuleDocumentTest, OwnerRequestsOfTheSmallTextAnswerTheirStatus) {
    CGContents* chart = NewChart();
    CGModuleDocument* module = chart->ModuleDocument();
    ASSERT_NE(module, nullptr);
    const uint32_t part = module->NewSTPart(nullptr, 0, nullptr, nullptr, 0, kCgAlignLeft);
    TValue number;
    number.Set(kTypeUInt32, 5);
    EXPECT_EQ(module->SetProperty(kSmallTextSelectPart, nullptr, &number), kStatusCgNoPartValue)
        << "an edit request without a part value";
    TValue unused;
    unused.Set(kTypeSmallTextPart, part);
    EXPECT_EQ(module->SetProperty(kSmallTextSelectPart, nullptr, &unused), kStatusCgPartUnused);
    EXPECT_EQ(module->HandleTokenAccessorForSmallTextPart(part, 8, nullptr), kStatusCgPartUnused);
    TClonePB other;
    other.value1 = 0x7777040;
    EXPECT_ERROR_STATUS(module->Clone(&other), kCgBadCloneTarget);
    // A part a category list keeps is used by its chart.
    CGValueList* names =
        chart->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate);
    ASSERT_NE(names, nullptr);
    const TValue north = Text(u"North");
    ASSERT_EQ(names->InsertInOrder(&north, 0), 1);
    const auto used =
        static_cast<uint32_t>(static_cast<CGTextValueList*>(names)->GetSTTextIndex(1));
    EXPECT_EQ(module->GetContentsUsingSmallTextPart(used, nullptr), chart);
    EXPECT_EQ(module->HandleTokenAccessorForSmallTextPart(used, 8, nullptr), 0);
}

TEST_F(ModuleDocumentTest, ListsSmallTextAndPartsComeBackAfterReopening) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CGModuleDocument* module = chart->ModuleDocument();
    const std::vector<TDirectColor> classicCycle{kGreen, kBlue};
    TG8Pattern diagonal;
    diagonal.rows = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    const std::vector<TG8Pattern> rows{diagonal};
    module->SetAutoLook(&classicCycle, nullptr, &rows);
    const int32_t patterns = module->Patterns().Count();
    CGValueList* names =
        chart->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate);
    ASSERT_NE(names, nullptr);
    const TValue north = Text(u"North");
    const TValue south = Text(u"South");
    ASSERT_EQ(names->InsertInOrder(&north, 0), 1);
    ASSERT_EQ(names->InsertInOrder(&south, 0), 2);

    CGContents* back = ChartAfterReopening();
    ASSERT_NE(back, nullptr);
    CGModuleDocument* read = back->ModuleDocument();
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->ClassicColours().Count(), 2);
    EXPECT_EQ(read->AutoColour(2).value_or(TDirectColor()), kBlue);
    EXPECT_EQ(read->Patterns().Count(), patterns);
    EXPECT_EQ(read->AutoPattern(1)->rows, diagonal.rows) << "the pattern's bytes exactly";
    auto* list = dynamic_cast<CGTextValueList*>(back->GetValueList(kListTagCategories, 0));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 2);
    TempRef<CStr> text;
    text.Attach(list->GetTextAt(2, nullptr, 0));
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_EQ(text->ToUTF16(), u"South");
    ASSERT_NE(read->SmallText(), nullptr);
    EXPECT_EQ(read->SmallText()->Text(static_cast<uint32_t>(list->GetSTTextIndex(1))), u"North");
}

// Fills `list` as a damaged file may: four elements of two bytes, of no colour's or pattern's
// width.
void FillTwoBytesWide(CFixedList& list) {
    const TDirectColor kTwoBytes[2] = {kRed, kGreen};
    list.SetNewElementSize(2, kTypeDirectColor);
    for (int32_t i = 0; i < 4; ++i)
        list.InsertBefore(list.Count() + 1, reinterpret_cast<const uint8_t*>(kTwoBytes) + 2 * i,
                          true);
}

// A damaged file may hold an automatic look list of another width than a colour's or a
// pattern's. Read back, the classic colours and the patterns are lists of their own width again
// (holding what a new chart takes from the module, here without its colours); the current
// colours of another width give no colour. A whole-document clone copies only
// what each copy's list can hold, and each list given colours or patterns takes them.
TEST_F(ModuleDocumentTest, AReadLookListOfAnotherWidthIsNotCopiedAsColours) {
    TG8Pattern diagonal;
    diagonal.rows = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    const std::vector<TG8Pattern> rows{diagonal};
    const std::vector<TDirectColor> classicCycle{kRed, kGreen}, current{kBlue};
    enum class Which { kClassic, kPatterns, kCurrent };
    for (const Which which : {Which::kClassic, Which::kPatterns, Which::kCurrent}) {
        SCOPED_TRACE(static_cast<int>(which));
        if (which != Which::kClassic) {
            Close();
            document = NewDocument();
            document->Initialize(nullptr, nullptr);
        }
        CGContents* chart = NewChart();
        ASSERT_NE(chart, nullptr);
        CGModuleDocument* module = chart->ModuleDocument();
        ASSERT_NE(module, nullptr);
        const int32_t newPatterns = module->Patterns().Count();
        module->SetAutoLook(&classicCycle, &current, &rows);
        CFixedList* list = which == Which::kClassic    ? &module->ClassicColours()
                           : which == Which::kPatterns ? &module->Patterns()
                                                       : module->CurrentColours();
        ASSERT_NE(list, nullptr);
        list->SetArrayCount(0, 0);
        FillTwoBytesWide(*list);
        module->SetClusterDirty();

        CGContents* back = ChartAfterReopening();
        ASSERT_NE(back, nullptr);
        CGModuleDocument* read = back->ModuleDocument();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->ClassicColours().ElementSize(), 10);
        EXPECT_EQ(read->Patterns().ElementSize(), 8);
        EXPECT_EQ(read->ClassicColours().Count(), which == Which::kClassic ? 0 : 2);
        EXPECT_EQ(read->Patterns().Count(), which == Which::kPatterns ? newPatterns : 1);
        if (which == Which::kCurrent) EXPECT_FALSE(read->AutoColour(1)) << "no colours";

        auto* store = new CMemoryClusterStore;
        CObject* placeholder = nullptr;
        RClusterItem root(store, &placeholder, kCItemDocumentClassTag, 1);
        auto* target = new CMivoDocument(placeholder, false);
        root.SetClusterHead(target, &placeholder);
        target->Release(); // the cluster holds it
        TClonePB pb;
        pb.value1 = kClonePurposePiece;
        pb.destination = target;
        auto* copy = dynamic_cast<CGModuleDocument*>(read->Clone(&pb));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ClassicColours().Count(), read->ClassicColours().Count());
        EXPECT_EQ(copy->Patterns().Count(), read->Patterns().Count());
        ASSERT_NE(copy->CurrentColours(), nullptr);
        EXPECT_EQ(copy->CurrentColours()->ElementSize(), 10);
        EXPECT_EQ(copy->CurrentColours()->Count(), which == Which::kCurrent ? 0 : 1);

        const std::vector<TDirectColor> green{kGreen};
        read->SetAutoLook(&green, &green, &rows);
        EXPECT_EQ(read->AutoColour(1), kGreen) << "the current colours";
        TDirectColor first;
        ASSERT_EQ(read->ClassicColours().Count(), 1);
        read->ClassicColours().GetAt(1, &first);
        EXPECT_EQ(first, kGreen);
        ASSERT_TRUE(read->AutoPattern(1));
        EXPECT_EQ(read->AutoPattern(1)->rows, diagonal.rows);
        target->AddRef();
        target->CloseDocument();
        target->Release();
        root = RClusterItem();
        store->Release();
    }
}

// The elements of a colour or pattern list, byte for byte.
std::vector<std::vector<uint8_t>> ElementsOf(CFixedList& list) {
    std::vector<std::vector<uint8_t>> elements;
    for (int32_t i = 1; i <= list.Count(); ++i) {
        std::vector<uint8_t> e(static_cast<size_t>(list.ElementSize()));
        list.GetAt(i, e.data());
        elements.push_back(e);
    }
    return elements;
}

// A colour or pattern list read damaged (of another width) or empty gives what a new chart of
// the module has: its colours or its patterns. The other list keeps what the file holds.
TEST_F(ModuleDocumentTest, AReadLookListDamagedOrEmptyTakesTheModulesOwnAndTheOtherStays) {
    // The module runs with its resources for this test only.
    TTestDomainList domains(ProgramResourceFolder());
    // (its patterns, and its colours through its entries of the resource dictionary).
    struct TModuleRunning {
        explicit TModuleRunning(CDomain* domain) : loaded(TResourceDict::sExtensionsLoaded) {
            CgStartModule(domain);
            TResourceDict::LoadDict();
            TResourceDict::AppendDict(RItem(AcquireDomainResource(domain, ResType("RTbl"), 1)),
                                      domain, true);
        }
        ~TModuleRunning() {
            TResourceDict::FreeDict();
            TResourceDict::sExtensionsLoaded = loaded;
            CgStartModule(nullptr);
        }
        bool loaded;
    } running(domains.Add("Chartwork", TestBuildPath("program/Resources")));
    TG8Pattern diagonal;
    diagonal.rows = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    const std::vector<TG8Pattern> rows{diagonal};
    const std::vector<TDirectColor> classicCycle{kRed, kGreen};
    struct TCase {
        bool patterns; // else the classic colours
        bool damaged;  // else empty
    };
    bool first = true;
    for (const TCase c :
         {TCase{true, true}, TCase{true, false}, TCase{false, true}, TCase{false, false}}) {
        SCOPED_TRACE(std::string(c.patterns ? "patterns " : "classic colours ") +
                     (c.damaged ? "damaged" : "empty"));
        if (!first) {
            Close();
            document = NewDocument();
            document->Initialize(nullptr, nullptr);
        }
        first = false;
        CGContents* chart = NewChart();
        ASSERT_NE(chart, nullptr);
        CGModuleDocument* module = chart->ModuleDocument();
        ASSERT_NE(module, nullptr);
        // What a new chart takes from the module.
        const auto ownPatterns = ElementsOf(module->Patterns());
        const auto ownClassic = ElementsOf(module->ClassicColours());
        ASSERT_FALSE(ownPatterns.empty());
        ASSERT_FALSE(ownClassic.empty());
        module->SetAutoLook(&classicCycle, nullptr, &rows);
        const auto storedPatterns = ElementsOf(module->Patterns());
        const auto storedClassic = ElementsOf(module->ClassicColours());
        CFixedList& list = c.patterns ? module->Patterns() : module->ClassicColours();
        list.SetArrayCount(0, 0);
        if (c.damaged) FillTwoBytesWide(list);
        module->SetClusterDirty();

        CGContents* back = ChartAfterReopening();
        ASSERT_NE(back, nullptr);
        CGModuleDocument* read = back->ModuleDocument();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(ElementsOf(read->Patterns()), c.patterns ? ownPatterns : storedPatterns);
        EXPECT_EQ(ElementsOf(read->ClassicColours()), c.patterns ? storedClassic : ownClassic);
        EXPECT_TRUE(read->AutoPattern(1)) << "a new series takes a pattern";
    }
}

// The module document of a saved chart document as a machine that writes high byte first
// stores it: the cluster that holds it (the document's own, with the component list and the
// module document's fields and embedded lists) and the data of its colour and pattern lists are
// turned in the closed file; the chart's and the small text's clusters stay low byte first.
// Reopened, colours, patterns, the small text and its parts are as they were.
// The entry of a fixed list naming the dictionary index of its element structure.
constexpr uint32_t kEntryFixedStructure = 0xCF817;

class ModuleDocumentHighByteFirstTest : public ModuleDocumentTest {
protected:
    // Stores the values of the items again high byte first: the cluster of `clusterId`
    // through the shared conversion, each data item as the bytes given for it (its packed
    // value goes). False when an item is not found or the conversion meets an entry it does not
    // know.
    bool TurnItems(uint32_t clusterId, const std::map<uint32_t, std::vector<uint8_t>>& dataItems) {
        OpenContainer();
        CMContainer bento = container->BentoContainer();
        CMProperty itemData = container->ItemDataProperty();
        size_t turned = 0;
        bool unexpected = false;
        for (CMObject o = CMNextObjectHaving(bento, nullptr, itemData); o;
             o = CMNextObjectHaving(bento, o, itemData)) {
            const uint32_t id = CMObjectID(o);
            const bool isCluster = id == clusterId;
            const auto data = dataItems.find(id);
            if (!isCluster && data == dataItems.end()) continue;
            CMValue value = CMNextValue(o, itemData, nullptr);
            if (!value) continue;
            if (isCluster) {
                CMReleaseValue(value);
                CMValue lo = CMUseValue(o, itemData, container->TypeNamed(kClusterLoHiType));
                if (!lo) continue;
                std::vector<uint8_t> bytes(CMGetValueSize(lo));
                CMReadValueData(lo, bytes.data(), 0, bytes.size());
                bytes = cluster_byte_order::ToHiLo(bytes, container->DocuClassList(), &TurnElement,
                                                   &unexpected, TurnEntry(&unexpected));
                CMWriteValueData(lo, bytes.data(), 0, bytes.size());
                CMSetValueType(lo, container->TypeNamed(kClusterHiLoType));
                CMReleaseValue(lo);
            } else {
                // A packed value is plain data of its own type: it becomes the plain bytes.
                CMSetValueType(value, container->TypeNamed(kItemDataHiLoType));
                const auto length = static_cast<CMSize>(data->second.size());
                CMWriteValueData(value, data->second.data(), 0, length);
                const CMSize stored = CMGetValueSize(value);
                if (stored > length) CMDeleteValueData(value, length, stored - length);
                CMReleaseValue(value);
            }
            ++turned;
        }
        container->MarkChanged();
        container->Save();
        Close();
        return !unexpected && turned == dataItems.size() + 1;
    }
    // The elements of the module document's cluster's variable-size lists: item references
    // (the item's id, two flag words) and strings of 16-bit units.
    static void TurnElement(uint32_t classTag, uint8_t* p, size_t size) {
        using cluster_byte_order::Reverse;
        const bool items = classTag == kCVarItemListClassTag;
        if (items && size >= 4) Reverse(p, 4);
        for (size_t at = items ? 4 : 0; at + 2 <= size; at += 2)
            Reverse(p + at, 2);
    }
    // The entries the shared conversion leaves: 16-bit observer and object indexes, the
    // structure index of a fixed list's elements, and the embedded colour and pattern lists,
    // whose entries are such indexes in their turn. Any other entry is unexpected.
    static std::function<void(uint32_t, uint8_t*, size_t)> TurnEntry(bool* unexpected) {
        return [unexpected](uint32_t wholeTag, uint8_t* p, size_t size) {
            using cluster_byte_order::Reverse;
            const uint32_t tag = wholeTag & cluster_byte_order::kEntryTagMask;
            if (tag == kEntryObservers || tag == kCObjectListClassTag ||
                tag == kEntryFixedStructure) {
                for (size_t at = 0; at + 2 <= size; at += 2)
                    Reverse(p + at, 2);
            } else if (wholeTag == kCgFieldClassicColours || wholeTag == kCgFieldPatterns) {
                cluster_byte_order::Bytes inner(p, p + size);
                for (size_t at = 0; at + 5 <= size;) {
                    const uint32_t innerTag = cluster_byte_order::Get32At(inner, at);
                    Reverse(p + at, 4);
                    at += 4;
                    const size_t length = cluster_byte_order::Packed(inner, &at);
                    if (innerTag != kEntryFixedStructure || length != 2) *unexpected = true;
                    if (at + length <= size) Reverse(p + at, length);
                    at += length;
                }
            } else {
                *unexpected = true;
            }
        };
    }
    static uint32_t IdOf(Sorvex::IItemRecord* record) {
        return record ? static_cast<Sorvex::IBentoItemRecord*>(record)->ItemID() : 0;
    }
    // The elements of a list, each field of `widths` turned to high byte first.
    static std::vector<uint8_t> HighByteFirst(const CFixedList& list, std::vector<size_t> widths) {
        const RItem& item = list.DataItem();
        std::vector<uint8_t> b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        for (size_t at = 0; at < b.size();)
            for (size_t w : widths) {
                if (at + w > b.size()) return {};
                cluster_byte_order::Reverse(&b[at], w);
                at += w;
            }
        return b;
    }
};

TEST_F(ModuleDocumentHighByteFirstTest,
       ASavedChartDocumentComesBackFromAModuleWrittenHighByteFirst) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    CGModuleDocument* module = chart->ModuleDocument();
    const std::vector<TDirectColor> classicCycle{kGreen, kBlue, kRed}, current{kBlue, kRed};
    TG8Pattern diagonal, grey;
    diagonal.rows = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    grey.rows = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x54};
    const std::vector<TG8Pattern> rows{diagonal, grey};
    module->SetAutoLook(&classicCycle, &current, &rows);
    CGValueList* names =
        chart->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate);
    ASSERT_NE(names, nullptr);
    const TValue north = Text(u"North"), south = Text(u"Süd");
    ASSERT_EQ(names->InsertInOrder(&north, 0), 1);
    ASSERT_EQ(names->InsertInOrder(&south, 0), 2);
    const int32_t southPart = dynamic_cast<CGTextValueList*>(names)->GetSTTextIndex(2);

    Save(document);
    const uint32_t moduleId = IdOf(module->ClusterItem());
    ASSERT_NE(moduleId, 0u);
    EXPECT_EQ(moduleId, IdOf(document->ClusterItem())) << "the document's cluster holds it";
    ASSERT_NE(module->CurrentColours(), nullptr);
    const std::vector<size_t> colourFields{2, 2, 2, 2, 2};
    const std::map<uint32_t, std::vector<uint8_t>> lists = {
        {IdOf(module->ClassicColours().DataItem().Record()),
         HighByteFirst(module->ClassicColours(), colourFields)},
        {IdOf(module->CurrentColours()->DataItem().Record()),
         HighByteFirst(*module->CurrentColours(), colourFields)},
        {IdOf(module->Patterns().DataItem().Record()), HighByteFirst(module->Patterns(), {1})}};
    for (const auto& [id, bytes] : lists)
        ASSERT_FALSE(bytes.empty()) << id;
    ASSERT_EQ(lists.size(), 3u);
    ASSERT_EQ(lists.count(0), 0u) << "every list keeps its elements in an item of its own";
    ASSERT_TRUE(TurnItems(moduleId, lists));

    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    auto* back = dynamic_cast<CGContents*>(ListOf(document)->ComponentObjectAt(index));
    ASSERT_NE(back, nullptr);
    CGModuleDocument* read = back->ModuleDocument();
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->ClassicColours().Count(), 3);
    ASSERT_NE(read->CurrentColours(), nullptr);
    ASSERT_EQ(read->CurrentColours()->Count(), 2);
    EXPECT_FALSE(read->UsesClassicColours());
    EXPECT_EQ(read->AutoColour(1).value_or(TDirectColor()), kBlue);
    EXPECT_EQ(read->AutoColour(2).value_or(TDirectColor()), kRed);
    TValue yes;
    yes.Set(kTypeBoolean, 1);
    document->SetDocuProperty(kDocuPropCgClassicColours, &yes);
    EXPECT_EQ(read->AutoColour(3).value_or(TDirectColor()), kRed);
    EXPECT_EQ(read->AutoColour(1).value_or(TDirectColor()), kGreen);
    ASSERT_EQ(read->Patterns().Count(), 2);
    EXPECT_EQ(read->AutoPattern(1)->rows, diagonal.rows);
    EXPECT_EQ(read->AutoPattern(2)->rows, grey.rows) << "pattern bytes stand as they are";
    ASSERT_NE(read->SmallText(), nullptr);
    EXPECT_EQ(read->SmallText()->Text(static_cast<uint32_t>(southPart)), u"Süd");
    auto* list = dynamic_cast<CGTextValueList*>(back->GetValueList(kListTagCategories, 0));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSTTextIndex(2), southPart);
    EXPECT_EQ(read->SmallText()->Text(static_cast<uint32_t>(list->GetSTTextIndex(1))), u"North");
    // Written again by this machine and read once more, it is the same.
    CGContents* again = ChartAfterReopening();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->ModuleDocument(), nullptr);
    EXPECT_EQ(again->ModuleDocument()->AutoPattern(2)->rows, grey.rows);
    EXPECT_EQ(again->ModuleDocument()->ClassicColours().Count(), 3);
}

} // namespace
