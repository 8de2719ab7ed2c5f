// A document as the program makes it, with a 3D bar chart in the frame of its first page: three
// series of values drawn as bars, saved through the document's own save and read back whole.
// With VORLANO_CHART_FIXTURE set, the saved file is also copied there: the end-to-end walk opens
// that document in the program.
#include "product/tests/mivo_app_fixture.h"

#include "components/component_list/component_list.h"
#include "components/kernel/mivo_sel.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/number_text/date_time.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "extensions/Chartwork/displayers/area_displayer.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/displayers/bubble_displayer.h"
#include "extensions/Chartwork/displayers/cone_displayer.h"
#include "extensions/Chartwork/displayers/hilo_displayer.h"
#include "extensions/Chartwork/displayers/pyramid_displayer.h"
#include "extensions/Chartwork/displayers/ribbon_displayer.h"
#include "extensions/Chartwork/displayers/line_displayer.h"
#include "extensions/Chartwork/displayers/pie_displayer.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/displayers/spider_displayer.h"
#include "extensions/Chartwork/displayers/ternary_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "core/tests/exception_expect.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/chart_undoer.h"
#include "extensions/Chartwork/views/paste_command.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/category_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "extensions/Chartwork/types/pie_type.h"
#include "extensions/Chartwork/types/polar_type.h"
#include "extensions/Chartwork/types/spider_type.h"
#include "extensions/Chartwork/types/ternary_type.h"
#include "extensions/Chartwork/types/xy_type.h"
#include "extensions/Chartwork/types/xyz_type.h"
#include "extensions/tests/Chartwork/chart_document_fixture.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/recording_device_focus.h"
#include "extensions/tests/Chartwork/even_text_service.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/tests/Picture/user_thread_scope.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "core/lists/use_var_list.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "storage/item_containers/bento_container.h"
#include "storage/tests/document_file_fixture.h"
#include "storage/documents/docu_scrap.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_scrap_document.h"
#include "word/small_text.h"
#include "core/streams/file_stream.h"
#include "draw/drawings/draw_selection.h"
#include "runtime/tests/scrap_stand_in.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using mivo_app_testing::MivoAppTest;

constexpr uint32_t kLayoutClass = 0x014B5842;
// The record element that names the component a new document starts with.
constexpr uint32_t kElemStartComponent = 0x145101A;
// The document's file kind and its root cluster.
constexpr const char* kDocumentFileType = "C#+D";
constexpr uint32_t kDocumentClusterType = 0x6D042;
// The display mode and rotation of the chart (seen from above and from the right: the top
// turned toward the viewer, the right end forward), and the values of its series.
constexpr int16_t kRotation[3] = {-15, 25, 0};
constexpr double kBarWidth = 30;
const std::vector<std::vector<double>> kSeries = {
    {30, 55, 20, 90}, {45, 25, 70, 40}, {60, 35, 50, 80}};
// The pie: its values, the colours of its segments, which one is pulled out and how far.
const std::vector<double> kPieValues = {40, 25, 20, 15};
const TDirectColor kPieColours[] = {TDirectColor(kColorRGB, 0x2000, 0x4000, 0xFFFF),
                                    TDirectColor(kColorRGB, 0xFFFF, 0x4000, 0x2000),
                                    TDirectColor(kColorRGB, 0x2000, 0xC000, 0x2000),
                                    TDirectColor(kColorRGB, 0xFFFF, 0xC000, 0x0000)};
constexpr int32_t kPiePulledSegment = 2;
const char16_t* const kPieNames[] = {u"North", u"East", u"South", u"West"};
// The XY chart: two series of (x, y) points, each drawn as a line in its colour.
const std::vector<std::vector<double>> kXYx = {{0, 10, 25, 40, 70, 100}, {5, 30, 55, 80, 95}};
const std::vector<std::vector<double>> kXYy = {{10, 45, 30, 70, 55, 90}, {80, 20, 60, 35, 5}};
constexpr double kPiePullOut = 20;
// The XY chart's title and its series' names, which the legend lists beside their colours.
const char16_t kXYTitle[] = u"Measured points";
// The titles of the x and the y axis.
const char16_t* const kXYAxisTitles[2] = {u"Distance", u"Height"};
const char16_t* const kXYNames[] = {u"Rising", u"Falling"};
constexpr uint32_t kNameAlignLeft = 0x6C656674; // 'left'
const TDirectColor kColours[] = {TDirectColor(kColorRGB, 0x2000, 0x4000, 0xFFFF),
                                 TDirectColor(kColorRGB, 0xFFFF, 0x4000, 0x2000),
                                 TDirectColor(kColorRGB, 0x2000, 0xC000, 0x2000)};
// The automatic look of a series given a fill of its own: none (neither the automatic colour
// nor the automatic pattern takes the fill's place when the chart gives out its colours again).
constexpr uint8_t kOwnColour = 0;

CComponentList* ListOf(CMivoDocument* d) {
    return static_cast<CComponentList*>(d->ComponentList());
}

CPages* LayoutOf(CMivoDocument* document) {
    CComponentList* list = ListOf(document);
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kLayoutClass)
            return dynamic_cast<CPages*>(list->ComponentObjectAt(i));
    return nullptr;
}

// The chart in the frame of the first page, or null.
CGContents* ChartOnFirstPage(CMivoDocument* document) {
    CPages* pages = document ? LayoutOf(document) : nullptr;
    CPage* page = pages ? pages->PageAt(1) : nullptr;
    auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    TDrawObjHeader frame{};
    if (!drawing || !drawing->ObjectHead(1, &frame) || frame.tenant == 0) return nullptr;
    return dynamic_cast<CGContents*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
}

class ChartPageDocumentTest : public TDocumentFileTest<MivoAppTest> {
protected:
    ChartPageDocumentTest()
        : TDocumentFileTest("bars.vld", kDocumentFileType, kDocumentClusterType) {}

    // A new document on a file of its own, started as a new document of the program is.
    CMivoDocument* NewDocumentFile() {
        CMivoDocument* document = NewDocument(true);
        TempRef<TRecord> record(new TRecord);
        TValue kind;
        app->StartWithPref(&kind);
        record->SetElement(kElemStartComponent, &kind, true);
        document->Initialize(nullptr, record.Get());
        return document;
    }
    // A new document in memory, started as File > New starts one; one reference for the caller.
    CMivoDocument* NewDocumentInMemory() {
        CMivoDocument* document =
            NewDocumentInContainer(nullptr, kDocumentFileType, kDocumentClusterType,
                                   [](CObject* placeholder) -> CMivoDocument* {
                                       return new CMivoDocument(placeholder, true);
                                   });
        TempRef<TRecord> record(new TRecord);
        TValue kind;
        app->StartWithPref(&kind);
        record->SetElement(kElemStartComponent, &kind, true);
        document->Initialize(nullptr, record.Get());
        return document;
    }
    // The drawing of the document's first page, or null.
    static CDrawContents* FirstPageDrawing(CMivoDocument* document) {
        CPages* pages = LayoutOf(document);
        CPage* page = pages ? pages->PageAt(1) : nullptr;
        return page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    }
    // A fill style of the colour; the caller holds its use.
    static int16_t NewFill(CDrawStyleList* styles, const TDirectColor& colour) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
    }
    // A new chart of the document (not placed yet), or null.
    static CGContents* NewChart(CMivoDocument* document) {
        const RClusterItem item = ListOf(document)->CreateComponent(document, kCGContentsClassTag,
                                                                    0, nullptr, nullptr, nullptr);
        return dynamic_cast<CGContents*>(
            ListOf(document)->ComponentObjectAt(ListOf(document)->IndexOfItem(item)));
    }
    // The chart goes into the frame of the document's first page.
    static bool InFirstFrame(CMivoDocument* document, CGContents* chart) {
        CPages* pages = LayoutOf(document);
        CPage* page = pages ? pages->PageAt(1) : nullptr;
        auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
        if (!drawing || !chart) return false;
        TempRef<TValue> part(drawing->MakePartCode(1, 0, 0));
        TToken frame(drawing, part.Get());
        chart->InstallInContainer(&frame);
        return true;
    }
    // A series of the values (y list) on the chart; the chart holds it.
    static CGSeries* NewSeries(CGContents* chart, const std::vector<double>& values,
                               int group = 1) {
        auto* series = new CGSeries(chart);
        chart->AddSeries(series, group);
        series->Release();
        auto* list = new CGValueList(chart, series, kListTagSeriesY, 0);
        series->AddValueList(list);
        list->Release();
        for (double v : values) {
            const TGValue cell = TGValue::Number(v);
            list->InsertInOrder(static_cast<const void*>(&cell));
        }
        return series;
    }
    // The 3D bar chart made in the frame of the document's first page.
    CGContents* PlaceChart(CMivoDocument* document) {
        CGContents* chart = NewChart(document);
        if (!chart) return nullptr;
        CGXYZ* type = InstallXYZType(chart);
        for (int i = 0; i < 3; ++i)
            type->SetRotation(i, kRotation[i]);
        chart->ViewParams()->SetRotate(kRotation[0], kRotation[1], kRotation[2]);
        CDrawStyleList* styles = document->DrawStyleList();
        for (size_t s = 0; s < kSeries.size(); ++s) {
            CGSeries* series = NewSeries(chart, kSeries[s]);
            TempRef<CGBarDisplayer> bars(new CGBarDisplayer(series, chart));
            series->SetDisplay(bars.Get(), true);
            const int16_t fill = NewFill(styles, kColours[s]);
            series->SetForeColor(0, fill, kOwnColour);
            styles->UseFreeAt(fill, false); // the series holds its own use
            series->CommonProperties().barWidth = kBarWidth;
        }
        return InFirstFrame(document, chart) ? chart : nullptr;
    }
    // The first `count` series of the group keep the fills they were given: no automatic colour
    // takes their place when the chart gives out its colours again (the chart's series take
    // the automatic look of their place then).
    static void ExpectOwnFills(CGContents* chart, int group, size_t count) {
        for (size_t s = 0; s < count; ++s) {
            const CGSeries* series = chart->QuickGetCGSeries(int32_t(s + 1), group);
            ASSERT_NE(series, nullptr);
            EXPECT_FALSE(series->CommonProperties().autoStyle & kCommonAutoColour)
                << "series " << s + 1 << " keeps its own fill";
        }
    }
    // The series gets a name part holding the name.
    static void NameSeries(CGContents* chart, CGSeries* series, const char16_t* name) {
        CGModuleDocument* module = chart->ModuleDocument();
        if (!module) return;
        series->SetNamePart(static_cast<int32_t>(
            module->NewSTPart(series, 0, nullptr, nullptr, 0, kNameAlignLeft)));
        const TValue text = CgTextValue(name);
        series->SetNameText(&text);
    }
    // The chart shows its title (at its place, the top) with the text.
    static void ShowTitle(CGContents* chart, const char16_t* words) {
        const TValue text = CgTextValue(words);
        chart->TitleHelper()->SetProperty(kPropCgTitleText, &text, nullptr);
        chart->SetDisplayFlags(static_cast<uint16_t>(chart->DisplayFlags() | kDisplayTitleShown));
    }
    // The chart shows its legend (at its place, the right).
    static void ShowLegend(CGContents* chart) {
        chart->SetDisplayFlags(static_cast<uint16_t>(chart->DisplayFlags() | kDisplayLegendShown));
    }
    // A flat pie of one series made in the frame of the first page: each segment in a colour
    // of its own, the second one pulled out.
    CGContents* PlacePie(CMivoDocument* document) {
        CGContents* chart = NewChart(document);
        if (!chart) return nullptr;
        chart->Do2D();
        CGPie* pie = InstallPieType(chart);
        CGSeries* series = NewSeries(chart, kPieValues);
        TempRef<CGPieDisplayer> segments(new CGPieDisplayer(series, chart));
        series->SetDisplay(segments.Get(), true);
        CDrawStyleList* styles = document->DrawStyleList();
        for (const TDirectColor& colour : kPieColours) {
            TGColorsAndMore look;
            look.colour = NewFill(styles, colour); // the record holds this use
            pie->AddCategoryColour(look);
        }
        double out = kPiePullOut;
        segments->SetDrawOut(kPiePulledSegment, &out);
        // The segments' names, which the legend lists beside their colours.
        auto* names = dynamic_cast<CGTextValueList*>(
            chart->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate));
        if (!names) return nullptr;
        for (const char16_t* name : kPieNames) {
            TempRef<CStr> text;
            text.Attach(new CStr(name));
            TValue value;
            value.Set(text.Get(), kTypeCStr);
            names->InsertInOrder(&value, 0);
        }
        ShowLegend(chart);
        return InFirstFrame(document, chart) ? chart : nullptr;
    }
    // A flat XY chart of two series drawn as lines through their points.
    CGContents* PlaceXYChart(CMivoDocument* document) {
        CGContents* chart = NewChart(document);
        if (!chart) return nullptr;
        chart->Do2D();
        auto* type = new CGXY(chart);
        chart->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        CDrawStyleList* styles = document->DrawStyleList();
        for (size_t s = 0; s < kXYx.size(); ++s) {
            CGSeries* series = NewSeries(chart, kXYy[s]);
            auto* xs = new CGValueList(chart, series, kListTagSeriesX, 0);
            series->AddValueList(xs);
            xs->Release();
            for (double v : kXYx[s]) {
                const TGValue cell = TGValue::Number(v);
                xs->InsertInOrder(static_cast<const void*>(&cell));
            }
            TempRef<CGLineXYDisplayer> line(new CGLineXYDisplayer(series, chart));
            series->SetDisplay(line.Get(), true);
            const int16_t fill = NewFill(styles, kColours[s]);
            series->SetForeColor(0, fill, kOwnColour);
            styles->UseFreeAt(fill, false); // the series holds its own use
            NameSeries(chart, series, kXYNames[s]);
        }
        ShowTitle(chart, kXYTitle);
        ShowLegend(chart);
        // The axes' titles: beside the x axis's labels and upright beside the y axis's.
        for (int i = 0; i < 2; ++i) {
            const TValue words = CgTextValue(kXYAxisTitles[i]);
            type->MainAxis(i)->SetProperty(kPropCgTitleText, &words, nullptr);
        }
        return InFirstFrame(document, chart) ? chart : nullptr;
    }
    // The document of the file read again and opened, as the program opens it.
    CMivoDocument* ReopenAndOpen() {
        CMivoDocument* document = Reopen();
        if (document) document->Opened(0);
        return document;
    }
};

// The chart comes back in its page's frame as it was made: its kind, 3D display and rotation,
// three series of bars with their values, colours and width, and its layout record.
TEST_F(ChartPageDocumentTest, ADocumentWithA3DBarChartOnItsPageComesBackTheSame) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceChart(document);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(ChartOnFirstPage(document), chart) << "the frame holds the chart";
    Save(document);

    CGContents* back = ChartOnFirstPage(ReopenAndOpen());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->GetType(), nullptr);
    EXPECT_TRUE(back->GetType()->IsA(kCGXYZTypeClassTag));
    auto* type = static_cast<CGXYZ*>(back->GetType());
    EXPECT_EQ(type->Contents(), back);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(type->MainAxis(i), nullptr) << i;
    EXPECT_EQ(type->Axis(2), type->MainAxis(1));
    EXPECT_NE(type->WallFill(kCgWallBack), 0);
    EXPECT_EQ(back->DisplayFlags() & kDisplayDimensions, kDisplay3D);
    EXPECT_EQ(back->ViewParams()->RotX(), kRotation[0]);
    EXPECT_EQ(back->ViewParams()->RotY(), kRotation[1]);
    // The chart read back hands on to its document, where the undo of its changes is kept.
    EXPECT_NE(back->NextActor(), nullptr);
    EXPECT_EQ(back->CountContainers(), 1);
    ASSERT_EQ(back->CountSeries(1), int32_t(kSeries.size()));
    for (size_t s = 0; s < kSeries.size(); ++s) {
        CGSeries* series = back->QuickGetCGSeries(int32_t(s + 1), 1);
        ASSERT_NE(series, nullptr);
        ASSERT_NE(series->CurrentDisplayer(), nullptr);
        EXPECT_TRUE(series->CurrentDisplayer()->IsA(kCGBarDisplayerClassTag));
        EXPECT_EQ(series->CommonProperties().barWidth, kBarWidth);
        EXPECT_NE(series->GetForeColor(0), 0);
        CGValueList* values = series->GetValueList(kListTagSeriesY, false);
        ASSERT_NE(values, nullptr);
        ASSERT_EQ(values->Count(), int32_t(kSeries[s].size()));
        for (size_t i = 0; i < kSeries[s].size(); ++i) {
            double v = 0;
            values->GetDirectNumAt(int32_t(i + 1), &v, 0);
            EXPECT_EQ(v, kSeries[s][i]) << s << " " << i;
        }
    }
    ExpectOwnFills(back, 1, kSeries.size());
    if (const char* keep = std::getenv("VORLANO_CHART_FIXTURE")) {
        Close();
        std::filesystem::copy_file(Path(), keep, std::filesystem::copy_options::overwrite_existing);
    }
}

// The program's clipboard, which holds the copied drawing in its own document.
class TClipboard final : public TScrapServiceStandIn {
public:
    bool HasData() override { return kept != nullptr; }
    int32_t GetData(TValue*) override { return kStatusRefused; }
};

// A chart's frame copied (Edit > Copy) and pasted into a new document (File > New, Edit >
// Paste): the pasted frame shows a whole copy of the chart (its type, axes and series), which
// belongs to the new document and knows the pasted frame as its container.
TEST_F(ChartPageDocumentTest, AChartsFramePastedIntoAnotherDocumentShowsTheChart) {
    StartModules();
    TClipboard clipboard;
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceChart(document);
    ASSERT_NE(chart, nullptr);
    TSafeObjPtr words(new CStr(u"Sales by region"));
    const TValue title(words.Get(), kCStrClassTag);
    chart->TitleHelper()->SetProperty(kPropCgTitleText, &title, nullptr);
    chart->SetDisplayFlags(static_cast<uint16_t>(chart->DisplayFlags() | kDisplayTitleShown));
    CDrawContents* from = FirstPageDrawing(document);
    ASSERT_NE(from, nullptr);
    {
        TempRef<CDrawSelection> copying(new CDrawSelection(from, nullptr));
        copying->AddToSelection(1);
        ASSERT_EQ(copying->CopyToClipboard(nullptr), 0);
    }
    TempRef<CMivoDocument> other(NewDocumentInMemory());
    ASSERT_NE(other.Get(), nullptr);
    CDrawContents* into = FirstPageDrawing(other.Get());
    ASSERT_NE(into, nullptr);
    int32_t pasted = 0;
    {
        TempRef<CDrawSelection> pasting(new CDrawSelection(into, nullptr));
        const int32_t before = into->Count();
        ASSERT_EQ(pasting->PasteFromClipboard(nullptr), 0);
        ASSERT_EQ(into->Count(), before + 1);
        pasted = into->Count();
    }
    TDrawObjHeader frame{};
    ASSERT_TRUE(into->ObjectHead(pasted, &frame));
    ASSERT_NE(frame.tenant, 0) << "the pasted frame shows a component";
    auto* copy =
        dynamic_cast<CGContents*>(TenantObjectOf(into->Tenants()->AddressAt(frame.tenant)));
    ASSERT_NE(copy, nullptr) << "the component is a chart";
    EXPECT_NE(copy, chart);
    EXPECT_EQ(copy->ChartDocument(), other.Get());
    ASSERT_NE(copy->ModuleDocument(), nullptr);
    EXPECT_NE(copy->ModuleDocument(), chart->ModuleDocument());
    EXPECT_EQ(copy->CountContainers(), 1) << "the chart knows the pasted frame";
    EXPECT_EQ(copy->TitleHelper()->Text(), u"Sales by region") << "the title's text came along";
    EXPECT_TRUE(copy->DisplayFlags() & kDisplayTitleShown);
    EXPECT_EQ(copy->CountSeries(1), int32_t(kSeries.size()));
    ASSERT_NE(copy->Containers(), nullptr);
    EXPECT_EQ(copy->Containers()->AddressAt(1), into->Tenants()->TenantAddress(frame.tenant))
        << "its container entry names the pasted frame's";
    ASSERT_NE(copy->GetType(), nullptr);
    EXPECT_TRUE(copy->GetType()->IsA(kCGXYZTypeClassTag));
    auto* type = static_cast<CGXYZ*>(copy->GetType());
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(type->MainAxis(i), nullptr) << i;
        EXPECT_EQ(type->MainAxis(i)->Contents(), copy) << "the axes are the copy's own";
    }
    for (size_t s = 0; s < kSeries.size(); ++s) {
        CGSeries* series = copy->QuickGetCGSeries(int32_t(s + 1), 1);
        ASSERT_NE(series, nullptr);
        EXPECT_EQ(series->Contents(), copy);
        CGValueList* values = series->GetValueList(kListTagSeriesY, false);
        ASSERT_NE(values, nullptr);
        ASSERT_EQ(values->Count(), int32_t(kSeries[s].size()));
        double v = 0;
        values->GetDirectNumAt(1, &v, 0);
        EXPECT_EQ(v, kSeries[s][0]);
    }
    EXPECT_EQ(chart->CountContainers(), 1) << "the original keeps its frame";
    EXPECT_EQ(chart->CountSeries(1), int32_t(kSeries.size()));
    other->CloseDocument();
}

// A chart whose legend has styles of its own (its names in 18 pt, its frame and fill) copied
// with its frame and pasted into another document: the copy's legend shows its names in 18 pt
// from a text style of the other document's own, and its frame and fill are styles of that
// document's list, each holding a use there.
TEST_F(ChartPageDocumentTest, AChartPastedIntoAnotherDocumentKeepsItsLegendsStyles) {
    StartModules();
    TClipboard clipboard;
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceChart(document);
    ASSERT_NE(chart, nullptr);
    CGLegendHelper* legend = chart->LegendHelper();
    const TValue eighteen(kTypePoints, static_cast<uintptr_t>(18 << 16));
    ASSERT_GE(legend->SetProperty(kCharPropSize, &eighteen, nullptr), 0);
    ASSERT_GT(legend->TextStyle(), 0);
    ASSERT_GT(legend->FrameStyle(), 0);
    ASSERT_GT(legend->FillStyle(), 0);
    CDrawContents* from = FirstPageDrawing(document);
    ASSERT_NE(from, nullptr);
    {
        TempRef<CDrawSelection> copying(new CDrawSelection(from, nullptr));
        copying->AddToSelection(1);
        ASSERT_EQ(copying->CopyToClipboard(nullptr), 0);
    }
    TempRef<CMivoDocument> other(NewDocumentInMemory());
    ASSERT_NE(other.Get(), nullptr);
    CDrawContents* into = FirstPageDrawing(other.Get());
    ASSERT_NE(into, nullptr);
    {
        TempRef<CDrawSelection> pasting(new CDrawSelection(into, nullptr));
        ASSERT_EQ(pasting->PasteFromClipboard(nullptr), 0);
    }
    TDrawObjHeader frame{};
    ASSERT_TRUE(into->ObjectHead(into->Count(), &frame));
    ASSERT_NE(frame.tenant, 0);
    auto* copy =
        dynamic_cast<CGContents*>(TenantObjectOf(into->Tenants()->AddressAt(frame.tenant)));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->ChartDocument(), other.Get());
    CGLegendHelper* copied = copy->LegendHelper();
    TValue size;
    ASSERT_EQ(copied->GetProperty(kCharPropSize, &size, nullptr, false), 0);
    EXPECT_EQ(size.payload, eighteen.payload) << "the legend's names keep their size";
    CTextStyles* texts = other->TextStyles();
    ASSERT_NE(texts, nullptr);
    ASSERT_GT(copied->TextStyle(), 0);
    ASSERT_TRUE(texts->Elements() && texts->Elements()->ElementValid(copied->TextStyle()));
    EXPECT_GT(texts->UseCountAt(copied->TextStyle()), 0) << "the copy holds a use of it";
    CDrawStyleList* draws = other->DrawStyleList();
    ASSERT_NE(draws, nullptr);
    for (const int16_t style : {copied->FrameStyle(), copied->FillStyle()}) {
        ASSERT_GT(style, 0);
        EXPECT_TRUE(draws->Elements() && draws->Elements()->ElementValid(style));
        EXPECT_GT(draws->UseCountAt(style), 0);
    }
    other->CloseDocument();
}

// The charts of the document that are still there.
int32_t ChartsOf(CMivoDocument* document) {
    CComponentList* list = ListOf(document);
    int32_t n = 0;
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCGContentsClassTag) ++n;
    return n;
}

// A chart copied in its own window (Edit > Copy of the chart) and pasted on an empty page (Edit >
// Paste): one new frame shows a copy of the chart, of the page's document, and is selected; undo
// takes the frame away, and once the step is gone no copy of the chart is left in the document.
// Pasted again and saved, the frame and its chart come back when the document is read.
TEST_F(ChartPageDocumentTest, AChartPastedOnAPageIsShownInANewFrameUndoneAndSaved) {
    StartModules();
    // Undo steps are taken on the program's user-interface thread.
    TUserThreadScope thread;
    TClipboard clipboard;
    TempRef<CMivoDocument> source(NewDocumentInMemory());
    ASSERT_NE(source.Get(), nullptr);
    CGContents* chart = NewChart(source.Get());
    ASSERT_NE(chart, nullptr);
    NewSeries(chart, kSeries[0]);
    CMivoSel::CopyPieceToScrap(TToken(chart, nullptr), 0, nullptr);
    ASSERT_NE(clipboard.Kept(), nullptr);

    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CDrawContents* into = FirstPageDrawing(document);
    ASSERT_NE(into, nullptr);
    CUndoBehavior* undo = into->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    // The making of the document is no step the user takes back.
    undo->KillUndo();
    const int32_t before = into->Count();
    const int32_t charts = ChartsOf(document);
    TempRef<CDrawSelection> pasting(new CDrawSelection(into, nullptr));
    TMessage query(kMsgSelPaste | kMsgQueryBit, nullptr);
    EXPECT_EQ(pasting->PasteFromClipboard(&query), 0) << "Paste is offered";
    EXPECT_EQ(into->Count(), before) << "and asking changes nothing";
    ASSERT_EQ(pasting->PasteFromClipboard(nullptr), 0);
    ASSERT_EQ(into->Count(), before + 1) << "one new object";
    const int32_t pasted = into->Count();
    TDrawObjHeader frame{};
    ASSERT_TRUE(into->ObjectHead(pasted, &frame));
    EXPECT_NE(frame.flags & kDrawObjCanHoldComponent, 0u) << "a frame";
    auto* copy = dynamic_cast<CGContents*>(into->TenantObjectAt(pasted));
    ASSERT_NE(copy, nullptr) << "that shows a chart";
    EXPECT_NE(copy, chart) << "a copy of the one copied";
    EXPECT_EQ(copy->ChartDocument(), document);
    EXPECT_EQ(copy->CountSeries(1), 1);
    EXPECT_EQ(copy->CountContainers(), 1);
    EXPECT_EQ(ChartsOf(document), charts + 1);
    EXPECT_EQ(pasting->Selected(), std::vector<int32_t>{pasted}) << "the frame is selected";
    // The frame takes the size the chart asks for: 200 points square (its border aside).
    EXPECT_NEAR(frame.bounds.right - frame.bounds.left, 200 << 16, 2 << 16);
    EXPECT_NEAR(frame.bounds.bottom - frame.bounds.top, 200 << 16, 2 << 16);
    EXPECT_EQ(chart->CountContainers(), 0) << "the original stays where it was";

    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    ASSERT_TRUE(into->ObjectHead(pasted, &frame));
    EXPECT_NE(frame.flags & kDrawObjHidden, 0u) << "undo takes the frame away";
    undo->Redo();
    ASSERT_TRUE(into->ObjectHead(pasted, &frame));
    EXPECT_EQ(frame.flags & kDrawObjHidden, 0u) << "redo brings it back";
    EXPECT_EQ(into->TenantObjectAt(pasted), copy);
    undo->Undo();
    undo->KillUndo();
    EXPECT_EQ(into->Count(), before) << "the frame goes with the step";
    EXPECT_EQ(ChartsOf(document), charts) << "and so does the copy of the chart";

    pasting->DeSelect(0);
    ASSERT_EQ(pasting->PasteFromClipboard(nullptr), 0);
    const int32_t kept = into->Count();
    ASSERT_NE(dynamic_cast<CGContents*>(into->TenantObjectAt(kept)), nullptr);
    pasting = TempRef<CDrawSelection>();
    clipboard.SetScrap(nullptr);
    source->CloseDocument();
    Save(document);
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CDrawContents* again = FirstPageDrawing(back);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Count(), before + 1);
    auto* read = dynamic_cast<CGContents*>(again->TenantObjectAt(before + 1));
    ASSERT_NE(read, nullptr) << "the frame shows its chart again";
    EXPECT_EQ(read->CountSeries(1), 1);
    EXPECT_EQ(ChartsOf(back), charts + 1)
        << "the copy of the paste taken back is not kept with the document";
}

// The pie comes back as it was made: its kind and shown series, its segments' values, colours
// and pull-out. With VORLANO_PIE_FIXTURE set the file is copied there for the walk.
TEST_F(ChartPageDocumentTest, ADocumentWithAPieChartOnItsPageComesBackTheSame) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlacePie(document);
    ASSERT_NE(chart, nullptr);
    Save(document);

    CGContents* back = ChartOnFirstPage(ReopenAndOpen());
    ASSERT_NE(back, nullptr);
    auto* pie = dynamic_cast<CGPie*>(back->GetType());
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->SeriesIndex(), 1);
    EXPECT_EQ(pie->StartAngle(), kCgPieNewStartAngle);
    EXPECT_NE(pie->PieAxis(), nullptr);
    EXPECT_EQ(back->DisplayFlags() & kDisplayDimensions, kDisplay2D);
    ASSERT_EQ(pie->CountCategoryColours(), int32_t(std::size(kPieColours)));
    for (int32_t i = 1; i <= pie->CountCategoryColours(); ++i) {
        TGColorsAndMore look;
        ASSERT_TRUE(pie->GetCategoryColour(i, &look));
        EXPECT_NE(look.colour, 0) << i;
    }
    CGSeries* series = back->QuickGetCGSeries(1, 1);
    ASSERT_NE(series, nullptr);
    auto* segments = dynamic_cast<CGPieDisplayer*>(series->CurrentDisplayer());
    ASSERT_NE(segments, nullptr);
    TGPieSegment s;
    segments->GetSegment(kPiePulledSegment, &s);
    EXPECT_EQ(s.pullOut, kPiePullOut);
    EXPECT_DOUBLE_EQ(s.startAngle, -90 + 360 * 0.40);
    EXPECT_DOUBLE_EQ(s.endAngle, -90 + 360 * 0.65);
    if (const char* keep = std::getenv("VORLANO_PIE_FIXTURE")) {
        Close();
        std::filesystem::copy_file(Path(), keep, std::filesystem::copy_options::overwrite_existing);
    }
}

// A bar chart whose series have colours of their own turned into a pie: each segment takes a
// colour of its own from the document's colour cycle, not the colour the series had as bars,
// and the segments' colours are saved with the document.
TEST_F(ChartPageDocumentTest, ABarChartTurnedIntoAPieGivesEachSegmentItsColour) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceChart(document);
    ASSERT_NE(chart, nullptr);
    // The document's colour cycle: the pie's colours, none of them the bars' first colour.
    std::vector<TDirectColor> cycle(std::begin(kPieColours) + 1, std::end(kPieColours));
    cycle.push_back(TDirectColor(kColorRGB, 0x8000, 0x2000, 0x8000));
    ASSERT_NE(chart->ModuleDocument(), nullptr);
    chart->ModuleDocument()->SetAutoLook(&cycle, &cycle, nullptr);
    // The second value of the first series has a colour of its own, which its segment keeps.
    const TDirectColor own(kColorRGB, 0x4000, 0x4000, 0x4000);
    CDrawStyleList* styles = document->DrawStyleList();
    const int16_t ownFill = NewFill(styles, own);
    chart->QuickGetCGSeries(1, 1)->SetForeColor(2, ownFill);
    styles->UseFreeAt(ownFill, false); // the value holds its own use
    EXPECT_TRUE(chart->GetType()->Options() & kTypeFillsApart)
        << "a new document's charts tell their series apart by their fills";
    TValue pie(kTypeTag, kCGPieTypeClassTag);
    chart->SetProperty(kPropCgChartType, &pie, nullptr);
    ASSERT_NE(chart->GetType(), nullptr);
    ASSERT_TRUE(chart->GetType()->IsPie());
    CGSeries* series = chart->QuickGetCGSeries(1, 1);
    ASSERT_NE(series, nullptr);
    TempRef<CGPieDisplayer> segments(new CGPieDisplayer(series, chart));
    series->SetDisplay(segments.Get(), true);
    segments->CoverColours();

    auto segmentColours = [&](CGContents* on) {
        std::vector<TDirectColor> colours;
        CDrawStyleList* styles = on->ChartDocument()->DrawStyleList();
        CGSeries* first = on->QuickGetCGSeries(1, 1);
        for (int32_t i = 1; first && i <= int32_t(kSeries[0].size()); ++i) {
            // The segment is painted with the ink of its style.
            TDirectColor colour;
            if (RInk ink; styles->GetInk(first->GetForeColor(i), &ink)) ink.GetColor(&colour);
            colours.push_back(colour);
        }
        return colours;
    };
    const std::vector<TDirectColor> colours = segmentColours(chart);
    ASSERT_EQ(colours.size(), kSeries[0].size());
    EXPECT_EQ(colours[1], own);
    for (size_t i = 0; i < colours.size(); ++i) {
        EXPECT_NE(colours[i], kColours[0]) << "segment " << i + 1 << " keeps the bars' colour";
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(colours[i], colours[j]) << "segments " << j + 1 << " and " << i + 1;
    }
    Save(document);
    CGContents* back = ChartOnFirstPage(ReopenAndOpen());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(dynamic_cast<CGPie*>(back->GetType()), nullptr);
    EXPECT_EQ(segmentColours(back), colours);
}

// The XY chart comes back as it was made: its kind, flat, its title, two named series of
// lines with their x and y values. With VORLANO_XY_FIXTURE set the file is copied there for
// the walk.
TEST_F(ChartPageDocumentTest, ADocumentWithAnXYLineChartOnItsPageComesBackTheSame) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(PlaceXYChart(document), nullptr);
    Save(document);

    CGContents* back = ChartOnFirstPage(ReopenAndOpen());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(dynamic_cast<CGXY*>(back->GetType()), nullptr);
    EXPECT_EQ(back->DisplayFlags() & kDisplayDimensions, kDisplay2D);
    EXPECT_TRUE(back->DisplayFlags() & kDisplayTitleShown);
    EXPECT_EQ(back->TitleHelper()->Text(), kXYTitle);
    ASSERT_EQ(back->CountSeries(1), int32_t(kXYx.size()));
    for (size_t s = 0; s < kXYx.size(); ++s) {
        CGSeries* series = back->QuickGetCGSeries(int32_t(s + 1), 1);
        ASSERT_NE(series, nullptr);
        EXPECT_NE(dynamic_cast<CGLineXYDisplayer*>(series->CurrentDisplayer()), nullptr);
        EXPECT_EQ(series->NameText(), kXYNames[s]);
        for (const auto& [tag, values] :
             {std::pair{kListTagSeriesX, kXYx[s]}, std::pair{kListTagSeriesY, kXYy[s]}}) {
            CGValueList* list = series->GetValueList(tag, false);
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->Count(), int32_t(values.size()));
            for (size_t i = 0; i < values.size(); ++i) {
                double v = 0;
                list->GetDirectNumAt(int32_t(i + 1), &v, 0);
                EXPECT_EQ(v, values[i]) << s << " " << i;
            }
        }
    }
    ExpectOwnFills(back, 1, kXYx.size());
    if (const char* keep = std::getenv("VORLANO_XY_FIXTURE")) {
        Close();
        std::filesystem::copy_file(Path(), keep, std::filesystem::copy_options::overwrite_existing);
    }
}

// An XY chart whose series drop their values to the X and Y axis lines in lines of their
// extra colour keeps its drop lines through a save and reopen. With VORLANO_XY_DROPS_FIXTURE
// set the file is copied there, to be opened in the program.
TEST_F(ChartPageDocumentTest, AnXYChartsDropLinesComeBackWithTheDocument) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceXYChart(document);
    ASSERT_NE(chart, nullptr);
    constexpr uint32_t kDropStyleLine = 0x20; // the 'Line' style of the series' flags
    for (int32_t s = 1; s <= chart->CountSeries(1); ++s) {
        CGSeries* series = chart->QuickGetCGSeries(s, 1);
        ASSERT_NE(series, nullptr);
        series->SetDropLineX(0, 1);
        series->SetDropLineY(0, 1);
        series->CommonProperties().seriesFlags |= kDropStyleLine;
        series->SetExtraColor(0, series->CommonProperties().foreColor);
        ASSERT_TRUE(series->GetDropLineX(1)) << "the XY lines support drop lines";
    }
    Save(document);
    CGContents* back = ChartOnFirstPage(ReopenAndOpen());
    ASSERT_NE(back, nullptr);
    for (int32_t s = 1; s <= back->CountSeries(1); ++s) {
        CGSeries* series = back->QuickGetCGSeries(s, 1);
        ASSERT_NE(series, nullptr);
        EXPECT_TRUE(series->GetDropLineX(2));
        EXPECT_TRUE(series->GetDropLineY(2));
        EXPECT_FALSE(series->GetDropLineZ(2));
    }
    if (const char* keep = std::getenv("VORLANO_XY_DROPS_FIXTURE")) {
        Close();
        std::filesystem::copy_file(Path(), keep, std::filesystem::copy_options::overwrite_existing);
    }
}

// The axes come back with their settings: a logarithmic y axis with a fixed maximum and no
// grid, an x axis that runs backwards with its title, and a date axis with its unit.
TEST_F(ChartPageDocumentTest, AChartsAxesComeBackWithTheirProperties) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceXYChart(document);
    ASSERT_NE(chart, nullptr);
    auto* type = static_cast<CGXY*>(chart->GetType());
    CGScaler* x = type->MainAxis(0);
    CGScaler* y = type->MainAxis(1);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    TValue log;
    log.Set(kTypeTag, kCGScalingLogClassTag);
    y->SetProperty(kPropAxisScaling, &log, nullptr);
    const double top = 1000;
    TValue maximum;
    maximum.Set(kTypeDouble, &top, sizeof(double), false);
    y->SetProperty(kPropAxisMaximum, &maximum, nullptr);
    TValue off, on;
    off.Set(kTypeBoolean, 0u);
    on.Set(kTypeBoolean, 1u);
    y->SetProperty(kPropAxisMajorGrid, &off, nullptr);
    x->SetProperty(kPropAxisReversed, &on, nullptr);
    // The third axis, unused here, keeps a date scaling with its unit.
    CGScaler* z = type->MainAxis(2);
    ASSERT_NE(z, nullptr);
    z->SetScaling(kCGScalingDateClassTag);
    TValue month;
    month.Set(kTypeEnumeration, CgTag("dMon"));
    z->SetProperty(kPropAxisMajorUnit, &month, nullptr);
    Save(document);

    CGContents* back = ChartOnFirstPage(ReopenAndOpen());
    ASSERT_NE(back, nullptr);
    auto* backType = dynamic_cast<CGXY*>(back->GetType());
    ASSERT_NE(backType, nullptr);
    CGScaler* by = backType->MainAxis(1);
    CGScaler* bx = backType->MainAxis(0);
    CGScaler* bz = backType->MainAxis(2);
    ASSERT_NE(by, nullptr);
    ASSERT_NE(bx, nullptr);
    ASSERT_NE(bz, nullptr);
    ASSERT_NE(by->Scaling(), nullptr);
    EXPECT_EQ(by->Scaling()->Class()->tag, kCGScalingLogClassTag);
    EXPECT_EQ(by->Scaling()->Scaler(), by);
    TValue read;
    ASSERT_EQ(by->GetProperty(kPropAxisMaximum, &read, nullptr, true), 0);
    EXPECT_EQ(read.GetDouble(), 1000);
    EXPECT_FALSE(by->Flags() & kScalerMaxAuto);
    TValue grid;
    by->GetProperty(kPropAxisMajorGrid, &grid, nullptr, true);
    EXPECT_EQ(grid.payload, 0u);
    EXPECT_TRUE(bx->IsReversed());
    TValue titleBack;
    bx->GetProperty(kPropCgTitleText, &titleBack, nullptr, true);
    ASSERT_NE(bx->TitlePart(), 0);
    EXPECT_TRUE(bx->Position(0).flags & kPosTitleShown);
    CSmallText* texts = back->ModuleDocument()->SmallText();
    EXPECT_EQ(texts->Text(static_cast<uint32_t>(bx->TitlePart())), kXYAxisTitles[0]);
    EXPECT_EQ(bx->PositionCount(), kScalerMaxPositions);
    ASSERT_NE(bz->Scaling(), nullptr);
    ASSERT_EQ(bz->Scaling()->Class()->tag, kCGScalingDateClassTag);
    TValue unit;
    bz->GetProperty(kPropAxisMajorUnit, &unit, nullptr, true);
    EXPECT_EQ(unit.payload, CgTag("dMon"));
}

// A date axis labels its ticks as dates.
TEST_F(ChartPageDocumentTest, ADateAxisLabelsItsTicksAsDates) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceXYChart(document);
    ASSERT_NE(chart, nullptr);
    CGScaler* x = static_cast<CGXY*>(chart->GetType())->MainAxis(0);
    TValue date;
    date.Set(kTypeTag, kCGScalingDateClassTag);
    x->SetProperty(kPropAxisScaling, &date, nullptr);
    ASSERT_EQ(x->Scaling()->Class()->tag, kCGScalingDateClassTag);
    TValue year;
    year.Set(kTypeEnumeration, CgTag("dYea"));
    x->SetProperty(kPropAxisMajorUnit, &year, nullptr);
    const int16_t format = chart->DefaultPicFormat(0, x->DesiredPicFormatKind());
    TDateStruct d;
    d.year = 2026, d.month = 3, d.day = 1;
    const double day = d.GetDate(kGetDateStrict);
    TempRef<CStr> text;
    text.Attach(x->Scaling()->GetDateTextFromNum(day, format));
    ASSERT_NE(text.Get(), nullptr);
    // The year's format where the module's resources name one, else the document's date format.
    const std::u16string shown = text->ToUTF16();
    EXPECT_NE(shown.find(u"2026"), std::u16string::npos);
    EXPECT_EQ(shown.find(u'd'), std::u16string::npos) << "a date, not a span of days";
}

// ---- category names along the axis ----

// A flat bar chart over named categories, drawn on a recording device whose characters are each
// 5 points wide.
class CategoryAxisDocumentTest : public ChartPageDocumentTest {
protected:
    TEvenTextService measuring;
    static constexpr double kCharWidth = 5;
    // A flat chart of bars of the series' values over the named categories.
    // With `categories` the chart has the type of charts over categories (else the XYZ type,
    // as a chart stored before that type was is read).
    CGContents* PlaceFlatBars(CMivoDocument* document, const std::vector<std::u16string>& names,
                              const std::vector<std::vector<double>>& series, bool lines = false,
                              bool categories = false) {
        CGContents* chart = NewChart(document);
        if (!chart) return nullptr;
        chart->Do2D();
        CGXYZ* type = categories ? new CGCategory(chart) : new CGXYZ(chart);
        chart->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        for (const std::vector<double>& values : series) {
            CGSeries* s = NewSeries(chart, values);
            TempRef<CGDisplayer> shown(
                lines ? (categories ? static_cast<CGDisplayer*>(new CGLineDisplayer(s, chart))
                                    : new CGLineXYZDisplayer(s, chart))
                      : new CGBarDisplayer(s, chart));
            s->SetDisplay(shown.Get(), true);
        }
        auto* list = dynamic_cast<CGTextValueList*>(
            chart->GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate));
        if (!list) return nullptr;
        for (const std::u16string& name : names) {
            TempRef<CStr> text;
            text.Attach(new CStr(name.c_str()));
            TValue value;
            value.Set(text.Get(), kTypeCStr);
            list->InsertInOrder(&value, 0);
        }
        return chart;
    }
    struct TDrawnText {
        std::u16string text;
        double x, y; // device points: the start of its base line
    };
    struct TDrawing {
        std::vector<TDrawnText> texts;
        std::vector<double> ticksX; // the tick marks hanging below a level axis line
    };
    // What the plot area of a view of the size draws.
    TDrawing Draw(CGContents* chart, int width, int height) {
        TDrawing out;
        TRecordingDeviceFocus device;
        if (!DrawPlotArea(chart, width, height, &device)) return out;
        for (const TDrawnShape& d : device.drawn) {
            if (d.kind == kShapeText && !d.points.empty())
                out.texts.push_back({d.text, d.points[0].x / 65536.0, d.points[0].y / 65536.0});
            if (d.kind == kShapeLine && d.points[0].x == d.points[1].x &&
                std::fabs((d.points[1].y - d.points[0].y) / 65536.0 - 5) < 0.01)
                out.ticksX.push_back(d.points[0].x / 65536.0);
        }
        return out;
    }
    static std::vector<const TDrawnText*> Named(const std::vector<TDrawnText>& texts,
                                                const std::vector<std::u16string>& names) {
        std::vector<const TDrawnText*> out;
        for (const std::u16string& name : names)
            for (const TDrawnText& t : texts)
                if (t.text == name) {
                    out.push_back(&t);
                    break;
                }
        return out;
    }
};

// Each name stands centred on its category's tick under the bars (or the points of lines), on
// one line; the names are measured as wide as their characters, so the plot keeps the room of
// the view.
TEST_F(CategoryAxisDocumentTest, TheCategoryNamesStandUnderTheBarsInTheirOrder) {
    StartModules();
    for (const bool lines : {false, true}) {
        SCOPED_TRACE(lines ? "lines" : "bars");
        CMivoDocument* document = NewDocumentFile();
        ASSERT_NE(document, nullptr);
        const std::vector<std::u16string> names = {u"Q1", u"Q2", u"Q3", u"Q4"};
        CGContents* chart =
            PlaceFlatBars(document, names, {{10, 20, 30, 40}, {15, 25, 5, 35}}, lines);
        ASSERT_NE(chart, nullptr);
        const TDrawing drawn = Draw(chart, 400, 300);
        EXPECT_TRUE(static_cast<CGXYZ*>(chart->GetType())->Axis(1)->IsCategoryAxis());
        const std::vector<const TDrawnText*> shown = Named(drawn.texts, names);
        ASSERT_EQ(shown.size(), names.size()) << "every name is drawn";
        for (const TDrawnText& t : drawn.texts)
            EXPECT_NE(t.text, u"1") << "no slot numbers in place of the names";
        ASSERT_EQ(drawn.ticksX.size(), names.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(shown[i]->x + kCharWidth * shown[i]->text.size() / 2, drawn.ticksX[i], 0.5);
            EXPECT_NEAR(shown[i]->y, shown[0]->y, 0.5) << "on one line";
        }
        EXPECT_GT(drawn.ticksX.back() - drawn.ticksX.front(), 200) << "the plot keeps its room";
    }
}

// Names longer than their slot wrap within it instead of pushing the plot off the view; a list
// of more names than the series have values gives every name its slot.
TEST_F(CategoryAxisDocumentTest, LongNamesWrapInTheirSlotsAndEveryNameHasOne) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    std::vector<std::u16string> names;
    for (int i = 1; i <= 12; ++i)
        names.push_back(u"Region number " + std::u16string(1, char16_t(u'A' + i - 1)));
    CGContents* chart = PlaceFlatBars(document, names, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
    ASSERT_NE(chart, nullptr);
    const TDrawing drawn = Draw(chart, 400, 300);
    ASSERT_EQ(drawn.ticksX.size(), names.size()) << "the slots follow the names";
    const double slot = (drawn.ticksX.back() - drawn.ticksX.front()) / (names.size() - 1);
    EXPECT_GT(slot, 15) << "the plot keeps its room";
    // Each name's words stand on lines no wider than a slot and a half, about its tick.
    size_t pieces = 0;
    for (const TDrawnText& t : drawn.texts) {
        if (t.text.empty() || (t.text[0] >= u'0' && t.text[0] <= u'9')) continue; // the values
        ++pieces;
        EXPECT_LE(kCharWidth * t.text.size(), 1.5 * slot)
            << std::string(t.text.begin(), t.text.end());
    }
    EXPECT_GT(pieces, names.size()) << "the names wrap";
}

// A chart over categories draws the titles of both its axes beside their labels: the
// category axis's under its names, the value axis's upright beside its numbers.
TEST_F(CategoryAxisDocumentTest, BothAxesOfAColumnChartDrawTheirTitles) {
    StartModules();
    for (const bool categories : {true, false}) {
        SCOPED_TRACE(categories ? "over categories" : "XYZ bars");
        CMivoDocument* document = NewDocumentFile();
        ASSERT_NE(document, nullptr);
        const std::vector<std::u16string> names = {u"Q1", u"Q2", u"Q3"};
        CGContents* chart = PlaceFlatBars(document, names, {{10, 20, 30}}, false, categories);
        ASSERT_NE(chart, nullptr);
        auto* type = static_cast<CGXYZ*>(chart->GetType());
        // Drawn once without titles, as a chart is before its titles are switched on.
        ASSERT_EQ(Named(Draw(chart, 400, 300).texts, names).size(), names.size());
        const char16_t* const titles[2] = {u"Quarter", u"Units"};
        for (int i = 0; i < 2; ++i) {
            const TValue words = CgTextValue(titles[i]);
            ASSERT_GT(type->Axis(i + 1)->SetProperty(kPropCgTitleText, &words, nullptr), 0);
        }
        const TDrawing drawn = Draw(chart, 400, 300);
        const std::vector<const TDrawnText*> labels = Named(drawn.texts, names);
        ASSERT_EQ(labels.size(), names.size());
        const std::vector<const TDrawnText*> shown = Named(drawn.texts, {titles[0], titles[1]});
        ASSERT_EQ(shown.size(), 2u) << "both titles are drawn";
        EXPECT_GT(shown[0]->y, labels[0]->y) << "the category axis's title under its names";
        EXPECT_LT(shown[1]->x, drawn.ticksX.front()) << "the value axis's title left of the plot";
    }
}

// ---- charts over categories ----

// A flat chart over three named categories drawn into a 400 x 300 view, and the model-space
// geometry its series were drawn with.
class CategoryChartDocumentTest : public CategoryAxisDocumentTest {
protected:
    const std::vector<std::u16string> kNames = {u"North", u"South", u"West"};
    struct TPlaced {
        TempRef<CView> view;
        CGGraphContainer* graph = nullptr;
        TRecordingDeviceFocus device;
        std::unique_ptr<CGFocus> geometry;
        double left = 0, field = 0; // the box's left edge and a category field's width
    };
    void DrawChart(CGContents* chart, TPlaced* out) {
        out->view = TempRef<CView>(chart->StdView(PointRect(0, 0, 400, 300), 0, 0));
        auto* view = CObject::IsA(out->view.Get(), kCGContainerClassTag)
                         ? static_cast<CGContainer*>(out->view.Get())
                         : nullptr;
        ASSERT_NE(view, nullptr);
        out->graph = view->GraphContainer();
        ASSERT_NE(out->graph, nullptr);
        ASSERT_TRUE(out->graph->DoDraw(&out->device));
        out->geometry =
            std::make_unique<CGFocus>(nullptr, chart, out->graph, kCGFocusModeChart, 15, nullptr);
        TGViewCache* cache = out->geometry->ViewCache();
        cache->box.CalcTGVectors();
        out->left = cache->box.X0();
        out->field = cache->unitStep.y;
    }
    static TGStdDisplayerCache Record(CGFocus* focus, CGSeries* series, int32_t i) {
        TGStdDisplayerCache record;
        EXPECT_TRUE(series->Displayer()->GetCacheAt(focus, i, &record)) << i;
        return record;
    }
    // Whether a filled shape was drawn whose device bounds are those of the model rectangle.
    static bool DrawnFilled(TPlaced& placed, double x0, double y0, double x1, double y1, double z) {
        TPoint a, b;
        TGVector p{x0, y0, z}, q{x1, y1, z};
        placed.geometry->TransAllDot(&a, &p);
        placed.geometry->TransAllDot(&b, &q);
        const int32_t left = std::min(a.x, b.x), right = std::max(a.x, b.x);
        const int32_t top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
        constexpr int32_t kNear = IntToFixed(1);
        for (const TDrawnShape& d : placed.device.drawn) {
            if (d.points.size() < 2 || d.fill == kFillOpenFrame || d.fill == kFillClosedFrame)
                continue;
            int32_t l = INT32_MAX, r = INT32_MIN, t = INT32_MAX, u = INT32_MIN;
            for (const TPoint& pt : d.points)
                l = std::min(l, pt.x), r = std::max(r, pt.x), t = std::min(t, pt.y),
                u = std::max(u, pt.y);
            if (std::abs(l - left) <= kNear && std::abs(r - right) <= kNear &&
                std::abs(t - top) <= kNear && std::abs(u - bottom) <= kNear)
                return true;
        }
        return false;
    }
};

// Two series of bars over three categories: the box has one field per category, and in each
// field the first series' bar stands left of the second's, neither reaching over the other
// nor out of the field; the bars are drawn where their records say. The names stand in the
// middles of their fields, between the ticks at the fields' borders.
TEST_F(CategoryChartDocumentTest, TwoSeriesBarsStandSideBySideInEachCategoryField) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceFlatBars(document, kNames, {{10, 20, 30}, {15, 25, 5}}, false, true);
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->GetType()->IsA(kCGCategoryTypeClassTag));
    CDrawStyleList* styles = document->DrawStyleList();
    for (int32_t s = 1; s <= 2; ++s) {
        const int16_t fill = NewFill(styles, kColours[size_t(s - 1)]);
        chart->QuickGetCGSeries(s, 1)->SetForeColor(0, fill);
        styles->UseFreeAt(fill, false); // the series holds its own use
    }
    TPlaced placed;
    DrawChart(chart, &placed);
    ASSERT_GT(placed.field, 0);
    CGSeries* a = chart->QuickGetCGSeries(1, 1);
    CGSeries* b = chart->QuickGetCGSeries(2, 1);
    const double w = a->CommonProperties().barWidth;
    EXPECT_DOUBLE_EQ(b->CommonProperties().barWidth, w);
    EXPECT_GT(w, 0);
    EXPECT_LT(2 * w, placed.field) << "two bars and their gap in a field";
    for (int32_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const double fieldLeft = placed.left + (i - 1) * placed.field;
        const double fieldRight = fieldLeft + placed.field;
        const TGStdDisplayerCache ra = Record(placed.geometry.get(), a, i);
        const TGStdDisplayerCache rb = Record(placed.geometry.get(), b, i);
        EXPECT_GE(ra.base.x - w / 2, fieldLeft - 1e-9);
        EXPECT_LE(ra.base.x + w / 2, rb.base.x - w / 2 + 1e-9) << "side by side";
        EXPECT_LE(rb.base.x + w / 2, fieldRight + 1e-9);
        // The gap is shared out evenly: the pair stands in the middle of its field.
        EXPECT_NEAR((ra.base.x + rb.base.x) / 2, fieldLeft + placed.field / 2, 1e-6);
        for (const TGStdDisplayerCache* r : {&ra, &rb})
            EXPECT_TRUE(DrawnFilled(placed, r->base.x - w / 2, r->base.y, r->base.x + w / 2,
                                    r->top.y, r->base.z))
                << "the bar's rectangle is drawn";
    }
    // The names, each centred between the ticks of its field's borders.
    std::vector<double> ticks;
    std::vector<TDrawnText> texts;
    for (const TDrawnShape& d : placed.device.drawn) {
        if (d.kind == kShapeText && !d.points.empty())
            texts.push_back({d.text, d.points[0].x / 65536.0, d.points[0].y / 65536.0});
        if (d.kind == kShapeLine && d.points[0].x == d.points[1].x &&
            std::fabs((d.points[1].y - d.points[0].y) / 65536.0 - 5) < 0.01)
            ticks.push_back(d.points[0].x / 65536.0);
    }
    ASSERT_EQ(ticks.size(), kNames.size() + 1) << "a tick at each field's border";
    const std::vector<const TDrawnText*> shown = Named(texts, kNames);
    ASSERT_EQ(shown.size(), kNames.size());
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i]->x + kCharWidth * shown[i]->text.size() / 2,
                    (ticks[i] + ticks[i + 1]) / 2, 0.5)
            << i;
}

// In every display mode the categories step by one field; in the one-layer modes the two
// series' bars stand side by side, in full 3D each series has a row of its own, its bars at the
// fields' middles.
TEST_F(CategoryChartDocumentTest, EveryDisplayModeStepsByFieldsAndKeepsTheSeriesApart) {
    StartModules();
    for (const uint16_t mode : {kDisplay2D, kDisplay2DDepth, kDisplay3DOneLayer, kDisplay3D}) {
        SCOPED_TRACE(testing::Message() << std::hex << mode);
        CMivoDocument* document = NewDocumentFile();
        ASSERT_NE(document, nullptr);
        CGContents* chart =
            PlaceFlatBars(document, kNames, {{10, 20, 30}, {15, 25, 5}}, false, true);
        ASSERT_NE(chart, nullptr);
        chart->SetDisplayFlags(
            static_cast<uint16_t>((chart->DisplayFlags() & ~kDisplayDimensions) | mode));
        TPlaced placed;
        DrawChart(chart, &placed);
        ASSERT_GT(placed.field, 0);
        CGSeries* a = chart->QuickGetCGSeries(1, 1);
        CGSeries* b = chart->QuickGetCGSeries(2, 1);
        std::vector<TGStdDisplayerCache> ra, rb;
        for (int32_t i = 1; i <= 3; ++i) {
            ra.push_back(Record(placed.geometry.get(), a, i));
            rb.push_back(Record(placed.geometry.get(), b, i));
        }
        for (size_t i = 0; i + 1 < ra.size(); ++i)
            EXPECT_NEAR(ra[i + 1].base.x - ra[i].base.x, placed.field, 1e-6) << i;
        for (size_t i = 0; i < ra.size(); ++i) {
            if (mode == kDisplay3D) {
                EXPECT_NEAR(ra[i].base.x, rb[i].base.x, 1e-6) << "one behind the other";
                EXPECT_NE(ra[i].base.z, rb[i].base.z) << "in rows of their own";
            } else {
                const double w = a->CommonProperties().barWidth;
                EXPECT_GE(rb[i].base.x - ra[i].base.x, w - 1e-9) << "side by side";
                EXPECT_LT(rb[i].base.x - ra[i].base.x, placed.field);
            }
        }
    }
}

// An overlay series' bars share the fields' slots with the main series' when the arrangement
// says so ("SbSA"), and stand on the overlay group's own value axis: drawn in the same pass as
// the main series, each on its own group's axes.
TEST_F(CategoryChartDocumentTest, AnOverlaySeriesSharesTheSlotsAndStandsOnItsOwnAxis) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceFlatBars(document, kNames, {{10, 20, 30}}, false, true);
    ASSERT_NE(chart, nullptr);
    CGSeries* overlay = NewSeries(chart, {1000, 2000, 3000}, 2);
    TempRef<CGBarDisplayer> bars(new CGBarDisplayer(overlay, chart));
    overlay->SetDisplay(bars.Get(), true);
    ASSERT_TRUE(overlay->IsOverlay());
    auto* type = static_cast<CGCategory*>(chart->GetType());
    TValue all;
    all.AddToList(kTypeEnumeration, CgTag("SbSA"), true);
    ASSERT_GE(type->SetProperty(kPropCgCategorySlices, &all, nullptr), 0);
    TPlaced placed;
    DrawChart(chart, &placed);
    ASSERT_TRUE(type->OverlayShown());
    ASSERT_NE(type->OverlayAxis(1), nullptr);
    CGSeries* main = chart->QuickGetCGSeries(1, 1);
    EXPECT_EQ(main->ClusterCount(), 2);
    EXPECT_EQ(overlay->ClusterCount(), 2);
    EXPECT_EQ(main->ClusterPlace(), 1);
    EXPECT_EQ(overlay->ClusterPlace(), 2);
    const TGQuader& box = placed.geometry->ViewCache()->box;
    for (int32_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const TGStdDisplayerCache rm = Record(placed.geometry.get(), main, i);
        // The overlay's record as its own axes give it.
        type->PrepareForOverlayUnderlay(false, nullptr);
        const TGStdDisplayerCache ro = Record(placed.geometry.get(), overlay, i);
        type->PrepareForOverlayUnderlay(true, nullptr);
        EXPECT_GT(ro.base.x, rm.base.x) << "side by side";
        EXPECT_LE(ro.top.y, box.Y1() + 1e-6) << "within the box on its own axis";
        EXPECT_NEAR(ro.top.y - ro.base.y, rm.top.y - rm.base.y, (box.Y1() - box.Y0()) * 0.2)
            << "values of the same share of their axes stand about as high";
    }
}

// Without category names the fields are numbered, each number in the middle of its field.
TEST_F(CategoryChartDocumentTest, WithoutNamesTheFieldsAreNumbered) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceFlatBars(document, {}, {{10, 20, 30}, {15, 25, 5}}, false, true);
    ASSERT_NE(chart, nullptr);
    const TDrawing drawn = Draw(chart, 400, 300);
    ASSERT_EQ(drawn.ticksX.size(), 4u);
    // The labels under the box: the lowest line of texts (the value axis's stand above it).
    double lowest = 0;
    for (const TDrawnText& t : drawn.texts)
        lowest = std::max(lowest, t.y);
    std::vector<TDrawnText> under;
    for (const TDrawnText& t : drawn.texts)
        if (std::fabs(t.y - lowest) < 0.5) under.push_back(t);
    const std::vector<const TDrawnText*> shown = Named(under, {u"1", u"2", u"3"});
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(under.size(), 3u) << "one number a field";
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i]->x + kCharWidth / 2, (drawn.ticksX[i] + drawn.ticksX[i + 1]) / 2, 0.5)
            << i;
}

// The points of lines over categories stand at the middles of the fields.
TEST_F(CategoryChartDocumentTest, LinesOverCategoriesStandAtTheFieldsMiddles) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceFlatBars(document, kNames, {{10, 20, 30}, {15, 25, 5}}, true, true);
    ASSERT_NE(chart, nullptr);
    TPlaced placed;
    DrawChart(chart, &placed);
    ASSERT_GT(placed.field, 0);
    for (int32_t s = 1; s <= 2; ++s)
        for (int32_t i = 1; i <= 3; ++i) {
            SCOPED_TRACE(testing::Message() << "series " << s << ", value " << i);
            const TGStdDisplayerCache r =
                Record(placed.geometry.get(), chart->QuickGetCGSeries(s, 1), i);
            EXPECT_NEAR(r.top.x, placed.left + (i - 0.5) * placed.field, 1e-6);
        }
}

// A chart over categories saved and read back has its type again, with its slice arrangement,
// its request for values on the borders and its category axis.
TEST_F(CategoryChartDocumentTest, ACategoryChartComesBackWithItsTypeAndFlags) {
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CGContents* chart = PlaceFlatBars(document, kNames, {{10, 20, 30}}, false, true);
    ASSERT_NE(chart, nullptr);
    auto* type = static_cast<CGCategory*>(chart->GetType());
    TValue all;
    all.AddToList(kTypeEnumeration, CgTag("SbSA"), true);
    ASSERT_GE(type->SetProperty(kPropCgCategorySlices, &all, nullptr), 0);
    const TValue yes(kTypeBoolean, 1u);
    ASSERT_GE(type->SetProperty(kPropCgXYOnBoundaries, &yes, nullptr), 0);
    ASSERT_TRUE(InFirstFrame(document, chart));
    Save(document);

    CGContents* back = ChartOnFirstPage(ReopenAndOpen());
    ASSERT_NE(back, nullptr);
    auto* read = dynamic_cast<CGCategory*>(back->GetType());
    ASSERT_NE(read, nullptr) << "the type over categories";
    EXPECT_EQ(read->CategoryFlags() & (kCategorySliceBits | kCategoryDepthFollows),
              kCategorySlicesAll | kCategoryDepthFollows);
    EXPECT_TRUE(read->Options() & kTypeOnBoundaries);
    ASSERT_NE(read->MainAxis(0), nullptr);
    EXPECT_EQ(read->MainAxis(0)->AxisKey(), kCgAxisTagX3);
    EXPECT_TRUE(read->MainAxis(0)->IsCategoryAxis());
    EXPECT_EQ(read->mainXAxis, read->MainAxis(0)) << "the category axis link";
    EXPECT_EQ(back->CountSeries(1), 1);
}

// ---- the round kinds: polar, spider and ternary charts ----

// The kinds and what their series hold: the polar one's angles (degrees) and radii, the
// spider's values, the ternary one's three shares.
enum class TRoundKind { kPolar, kSpider, kTernary };
const std::vector<std::vector<double>> kPolarAngles = {{0, 60, 120, 180, 240, 300},
                                                       {30, 90, 150, 210, 270, 330}};
const std::vector<std::vector<double>> kPolarRadii = {{40, 70, 55, 90, 30, 65},
                                                      {20, 35, 80, 45, 60, 25}};
const std::vector<std::vector<double>> kSpiderValues = {{4, 7, 5, 9, 3, 6}, {6, 3, 8, 4, 7, 5}};
const std::vector<std::vector<double>> kTernaryShares[3] = {
    {{0.6, 0.2, 0.3, 0.1}, {0.2, 0.5, 0.1, 0.3}},
    {{0.2, 0.6, 0.3, 0.2}, {0.3, 0.2, 0.6, 0.4}},
    {{0.2, 0.2, 0.4, 0.7}, {0.5, 0.3, 0.3, 0.3}}};

class RoundChartDocumentTest : public ChartPageDocumentTest {
protected:
    // A list of the tag on the series, filled with the values.
    static void Values(CGContents* chart, CGSeries* series, uint32_t tag,
                       const std::vector<double>& values) {
        CGValueList* list = series->GetValueList(tag, false);
        if (!list) {
            list = new CGValueList(chart, series, tag, 0);
            series->AddValueList(list);
            list->Release();
        }
        for (double v : values) {
            const TGValue cell = TGValue::Number(v);
            list->InsertInOrder(static_cast<const void*>(&cell));
        }
    }
    // A flat chart of the kind with two series (the first drawn as an area where the kind has
    // one) in the frame of the first page, with its legend.
    CGContents* PlaceRound(CMivoDocument* document, TRoundKind kind) {
        CGContents* chart = NewChart(document);
        if (!chart) return nullptr;
        chart->Do2D();
        CGType* type = nullptr;
        if (kind == TRoundKind::kPolar) type = new CGPolar(chart);
        if (kind == TRoundKind::kSpider) type = new CGSpider(chart);
        if (kind == TRoundKind::kTernary) type = new CGTernary(chart);
        chart->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        if (kind == TRoundKind::kPolar) {
            // Degrees, the radial axis to the right.
            static_cast<CGPolar*>(type)->AngleAxis()->SetScaling(kCGPolarBase360ClassTag);
            static_cast<CGPolar*>(type)->SetRadialAngle(90);
        }
        CDrawStyleList* styles = document->DrawStyleList();
        for (size_t s = 0; s < 2; ++s) {
            auto* series = new CGSeries(chart);
            chart->AddSeries(series, 1);
            series->Release();
            TempRef<CGDisplayer> d;
            if (kind == TRoundKind::kPolar) {
                Values(chart, series, kListTagPolarAngles, kPolarAngles[s]);
                Values(chart, series, kListTagPolarRadii, kPolarRadii[s]);
                d = TempRef<CGDisplayer>(s == 0 ? new CGPolarAreaDisplayer(series, chart)
                                                : new CGPolarDisplayer(series, chart));
            } else if (kind == TRoundKind::kSpider) {
                Values(chart, series, kListTagSeriesY, kSpiderValues[s]);
                d = TempRef<CGDisplayer>(s == 0 ? new CGSpiderAreaDisplayer(series, chart)
                                                : new CGSpiderDisplayer(series, chart));
            } else {
                const uint32_t tags[3] = {kListTagTernaryFirst, kListTagTernarySecond,
                                          kListTagTernaryThird};
                for (int k = 0; k < 3; ++k)
                    Values(chart, series, tags[k], kTernaryShares[k][s]);
                d = TempRef<CGDisplayer>(s == 0 ? new CGTernaryAreaDisplayer(series, chart)
                                                : new CGTernaryDisplayer(series, chart));
            }
            series->SetDisplay(d.Get(), true);
            series->CommonProperties().seriesFlags |= kCommonLineSeries;
            const int16_t fill = NewFill(styles, kColours[s]);
            series->SetForeColor(0, fill, kOwnColour);
            styles->UseFreeAt(fill, false); // the series holds its own use
            NameSeries(chart, series, kXYNames[s]);
        }
        // Every axis shows its major grid.
        for (int i = 1; i <= 3; ++i)
            if (CGScaler* axis = type->Axis(i); axis && axis->PositionCount() > 0)
                axis->Position(0).flags |= kPosMajorGrid;
        ShowLegend(chart);
        return InFirstFrame(document, chart) ? chart : nullptr;
    }
    // The chart is made, saved and read back; it comes back of its kind with its axes, its
    // series' displayers and values. The file is copied to the variable's path when set.
    void RoundTrip(TRoundKind kind, const char* keepVariable) {
        StartModules();
        CMivoDocument* document = NewDocumentFile();
        ASSERT_NE(document, nullptr);
        ASSERT_NE(PlaceRound(document, kind), nullptr);
        Save(document);
        CGContents* back = ChartOnFirstPage(ReopenAndOpen());
        ASSERT_NE(back, nullptr);
        CGType* type = back->GetType();
        ASSERT_NE(type, nullptr);
        ASSERT_EQ(back->CountSeries(1), 2);
        ExpectOwnFills(back, 1, 2);
        if (kind == TRoundKind::kPolar) {
            auto* polar = dynamic_cast<CGPolar*>(type);
            ASSERT_NE(polar, nullptr);
            ASSERT_NE(polar->AngleBase(), nullptr);
            EXPECT_EQ(polar->AngleBase()->Class()->tag, kCGPolarBase360ClassTag);
            EXPECT_EQ(polar->FullTurn(), 360.0);
            EXPECT_EQ(polar->RadialAngle(), 90.0);
            EXPECT_EQ(polar->GridFlags(), kPolarAllQuarters);
            ASSERT_NE(polar->RadialAxis(), nullptr);
            EXPECT_NE(polar->GetForeColor(), 0);
            EXPECT_NE(polar->GetBackColor(), 0);
        } else if (kind == TRoundKind::kSpider) {
            auto* spider = dynamic_cast<CGSpider*>(type);
            ASSERT_NE(spider, nullptr);
            ASSERT_NE(spider->ValueAxis(), nullptr);
            EXPECT_NE(spider->GetForeColor(), 0);
        } else {
            auto* ternary = dynamic_cast<CGTernary*>(type);
            ASSERT_NE(ternary, nullptr);
            for (int i = 1; i <= 3; ++i)
                ASSERT_NE(ternary->Axis(i), nullptr) << i;
            EXPECT_EQ(ternary->GetZStart()->y, kTernaryHalfHeight);
        }
        for (int32_t s = 1; s <= 2; ++s) {
            CGSeries* series = back->QuickGetCGSeries(s, 1);
            ASSERT_NE(series, nullptr);
            CGDisplayer* d = series->CurrentDisplayer();
            ASSERT_NE(d, nullptr);
            const uint32_t classes[3][2] = {
                {kCGPolarAreaDisplayerClassTag, kCGPolarDisplayerClassTag},
                {kCGSpiderAreaDisplayerClassTag, kCGSpiderDisplayerClassTag},
                {kCGTernaryAreaDisplayerClassTag, kCGTernaryDisplayerClassTag}};
            EXPECT_EQ(d->Class()->tag, classes[int(kind)][s - 1]);
            EXPECT_NE(series->GetForeColor(0), 0) << "the series keeps its colour";
            const uint32_t tag = kind == TRoundKind::kPolar    ? kListTagPolarRadii
                                 : kind == TRoundKind::kSpider ? kListTagSeriesY
                                                               : kListTagTernaryThird;
            const std::vector<double>& want =
                kind == TRoundKind::kPolar    ? kPolarRadii[size_t(s - 1)]
                : kind == TRoundKind::kSpider ? kSpiderValues[size_t(s - 1)]
                                              : kTernaryShares[2][size_t(s - 1)];
            CGValueList* list = series->GetValueList(tag, false);
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->Count(), int32_t(want.size()));
            for (size_t i = 0; i < want.size(); ++i) {
                double v = 0;
                list->GetDirectNumAt(int32_t(i + 1), &v, 0);
                EXPECT_EQ(v, want[i]) << s << " " << i;
            }
        }
        if (const char* keep = std::getenv(keepVariable)) {
            Close();
            std::filesystem::copy_file(Path(), keep,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
};

TEST_F(RoundChartDocumentTest, APolarChartComesBackWithItsAngleBaseAndSeries) {
    RoundTrip(TRoundKind::kPolar, "VORLANO_POLAR_FIXTURE");
}

TEST_F(RoundChartDocumentTest, ASpiderChartComesBackWithItsAxisAndSeries) {
    RoundTrip(TRoundKind::kSpider, "VORLANO_SPIDER_FIXTURE");
}

TEST_F(RoundChartDocumentTest, ATernaryChartComesBackWithItsTriangleAndShares) {
    RoundTrip(TRoundKind::kTernary, "VORLANO_TERNARY_FIXTURE");
}

// The figure charts: a category chart whose series are drawn by one kind of displayer, with
// that kind's own settings and value lists.
struct TFigureCase {
    const char* name;
    uint32_t displayer;
    bool threeD;
    uint32_t styleProperty; // 0: none
    uint32_t style;
    std::vector<std::pair<uint32_t, std::vector<std::vector<double>>>> lists;
    bool xy = false; // an XY chart, else a category chart
};

const std::vector<std::vector<double>> kFigureValues = {{30, 55, 20, 90, 60}, {45, 25, 70, 40, 50}};

class FigureChartDocumentTest : public ChartPageDocumentTest,
                                public ::testing::WithParamInterface<TFigureCase> {
protected:
    CGContents* PlaceFigureChart(CMivoDocument* document, const TFigureCase& c) {
        CGContents* chart = NewChart(document);
        if (!chart) return nullptr;
        CGXYZ* type = nullptr;
        if (c.xy) {
            type = new CGXY(chart);
            chart->SetType(type);
            type->Release();
            type->Init();
            type->RegisterCGTypeProperties(false);
        } else {
            type = InstallXYZType(chart);
        }
        if (c.threeD) {
            for (int i = 0; i < 3; ++i)
                type->SetRotation(i, kRotation[i]);
            chart->ViewParams()->SetRotate(kRotation[0], kRotation[1], kRotation[2]);
        } else {
            chart->Do2D();
        }
        CDrawStyleList* styles = document->DrawStyleList();
        const size_t count = c.lists.empty() ? kFigureValues.size() : 1;
        for (size_t s = 0; s < count; ++s) {
            CGSeries* series = NewSeries(chart, kFigureValues[s]);
            for (const auto& [tag, values] : c.lists) {
                auto* list = new CGValueList(chart, series, tag, 0);
                series->AddValueList(list);
                list->Release();
                for (double v : values[s]) {
                    const TGValue cell = TGValue::Number(v);
                    list->InsertInOrder(static_cast<const void*>(&cell));
                }
            }
            TempRef<CGDisplayer> d(CGDisplayer::Construct(c.displayer, chart, chart));
            if (!d) return nullptr;
            series->SetDisplay(d.Get(), true);
            const int16_t fill = NewFill(styles, kColours[s]);
            series->SetForeColor(0, fill, kOwnColour);
            styles->UseFreeAt(fill, false); // the series holds its own use
            // The back colour fills candlestick bodies and outlines solids.
            const int16_t back = NewFill(styles, kColours[2]);
            series->SetBackColor(0, back);
            styles->UseFreeAt(back, false);
            series->CommonProperties().barWidth = kBarWidth;
            if (c.styleProperty) {
                TValue style;
                style.Set(c.styleProperty == kPropCgRibbonEqualThickness ? kTypeBoolean
                          : c.styleProperty == kPropCgTubeFacets         ? kTypeInt16
                                                                         : kTypeEnumeration,
                          c.style);
                d->SetProperty(c.styleProperty, &style, nullptr);
            }
        }
        ShowLegend(chart);
        return InFirstFrame(document, chart) ? chart : nullptr;
    }
};

// Each figure chart comes back with its displayer, its setting and its value lists. With
// VORLANO_FIGURE_FIXTURES set the files are copied into that folder (one per kind) for the walk.
TEST_P(FigureChartDocumentTest, AFigureChartComesBackWithItsDisplayerAndSettings) {
    const TFigureCase& c = GetParam();
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(PlaceFigureChart(document, c), nullptr);
    Save(document);

    CGContents* back = ChartOnFirstPage(ReopenAndOpen());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->DisplayFlags() & kDisplayDimensions, c.threeD ? kDisplay3D : kDisplay2D);
    const int32_t count = c.lists.empty() ? int32_t(kFigureValues.size()) : 1;
    ASSERT_EQ(back->CountSeries(1), count);
    ExpectOwnFills(back, 1, size_t(count));
    for (int32_t s = 1; s <= count; ++s) {
        CGSeries* series = back->QuickGetCGSeries(s, 1);
        ASSERT_NE(series, nullptr);
        CGDisplayer* d = series->CurrentDisplayer();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Class()->tag, c.displayer);
        EXPECT_EQ(d->Series(), series);
        if (c.styleProperty) {
            TValue style;
            ASSERT_EQ(d->GetProperty(c.styleProperty, &style, nullptr, false), 0);
            EXPECT_EQ(style.payload, c.style);
        }
        for (const auto& [tag, values] : c.lists) {
            CGValueList* list = series->GetValueList(tag, false);
            ASSERT_NE(list, nullptr) << std::hex << tag;
            ASSERT_EQ(list->Count(), int32_t(values[s - 1].size()));
            double v = 0;
            list->GetDirectNumAt(1, &v, 0);
            EXPECT_EQ(v, values[s - 1][0]);
        }
    }
    if (const char* folder = std::getenv("VORLANO_FIGURE_FIXTURES")) {
        Close();
        std::filesystem::copy_file(Path(),
                                   std::filesystem::path(folder) / (std::string(c.name) + ".vld"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Figures, FigureChartDocumentTest,
    ::testing::Values(
        TFigureCase{"pyramids", kCGPyramidDisplayerClassTag, true, 0, 0, {}},
        TFigureCase{"areas", kCGAreaDisplayerClassTag, false, 0, 0, {}},
        TFigureCase{"stepareas", kCGBarAreaDisplayerClassTag, true, 0, 0, {}},
        TFigureCase{"tubes", kCGTubeDisplayerClassTag, true, kPropCgTubeFacets, 6, {}},
        TFigureCase{"cones", kCGConeDisplayerClassTag, true, kPropCgTubeFacets, 12, {}},
        TFigureCase{"xyareas",
                    kCGAreaXYDisplayerClassTag,
                    false,
                    0,
                    0,
                    {{kListTagSeriesX, {{10, 30, 45, 70, 90}}}},
                    true},
        TFigureCase{
            "ribbons", kCGHorBarDisplayerClassTag, true, kPropCgRibbonEqualThickness, 1, {}},
        TFigureCase{"lines", kCGLineDisplayerClassTag, false, 0, 0, {}},
        TFigureCase{
            "highlow",
            kCGHiLoDisplayerClassTag,
            false,
            kPropCgHiLoStyle,
            CgTag("HiLi"),
            {{kListTagHigh, {{50, 75, 45, 100, 80}}}, {kListTagLow, {{10, 35, 5, 60, 40}}}}},
        TFigureCase{"candles",
                    kCGCandleDisplayerClassTag,
                    false,
                    kPropCgCandleStyle,
                    CgTag("NCFi"),
                    {{kListTagHigh, {{50, 75, 45, 100, 80}}},
                     {kListTagLow, {{10, 35, 5, 60, 40}}},
                     {kListTagOpen, {{20, 60, 35, 70, 75}}},
                     {kListTagClose, {{40, 45, 15, 95, 50}}}}},
        TFigureCase{"bubbles",
                    kCGBubbleXYDisplayerClassTag,
                    false,
                    0,
                    0,
                    {{kListTagSeriesX, {{10, 30, 45, 70, 90}}},
                     {kListTagBubbleSizes, {{5, 20, 10, 40, 0}}}},
                    true}),
    [](const ::testing::TestParamInfo<TFigureCase>& info) { return std::string(info.param.name); });

} // namespace

// The selection of a chart in its own window takes Edit's commands, each through its message
// (the query first, as the Edit menu asks): Select All selects every kind of the chart's
// objects as one change; Clear deletes the selected series as one step that Undo takes back,
// the whole chart selected meanwhile; Copy puts a copy of the chart on the clipboard, which
// Paste cannot take into a chart, and an empty clipboard offers nothing to paste.
TEST_F(ChartPageDocumentTest, AChartsSelectionSelectsAllClearsSeriesAndCopiesThroughItsMessages) {
    StartModules();
    // Undo steps are taken on the program's user-interface thread.
    TUserThreadScope thread;
    TClipboard clipboard;
    TempRef<CMivoDocument> document(NewDocumentInMemory());
    ASSERT_NE(document.Get(), nullptr);
    CGContents* chart = NewChart(document.Get());
    ASSERT_NE(chart, nullptr);
    CGSeries* a = NewSeries(chart, {1, 2, 3});
    CGSeries* b = NewSeries(chart, {4, 5, 6});
    CGSelection* selection = chart->GetSelection(1, nullptr);
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(selection->IsA(kCMivoSelClassTag)) << "a component selection";
    const auto send = [&](uint32_t tag, bool query) {
        TMessage message(query ? tag | kMsgQueryBit : tag, nullptr);
        return selection->Message(&message);
    };

    EXPECT_LT(send(kMsgSelDelete, true), 0) << "Clear wants a series selected";
    EXPECT_EQ(send(kMsgSelSelectAll, true), 0) << "Select All is offered";
    EXPECT_EQ(send(kMsgSelectAll, true), 0) << "also to Edit > Select All";
    const int32_t changes = selection->Announcements();
    ASSERT_EQ(send(kMsgSelSelectAll, false), 0);
    EXPECT_EQ(selection->Announcements(), changes + 1) << "one change";
    EXPECT_TRUE(selection->ContainsObject(a));
    EXPECT_TRUE(selection->ContainsObject(b));
    const auto& all = selection->Tokens();
    for (CObject* part : std::initializer_list<CObject*>{chart->SelObject(), chart->TitleHelper(),
                                                         chart->LegendHelper()})
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [part](const TToken& t) {
            return t.Object() == part;
        })) << "the whole chart, its title and its legend too";

    selection->Clear();
    selection->AddToken(a, nullptr);
    EXPECT_EQ(send(kMsgSelDelete, true), 0) << "a series is selected";
    CUndoBehavior* undo = chart->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    ASSERT_EQ(send(kMsgSelDelete, false), 0);
    EXPECT_FALSE(a->IsInDisplay()) << "the series is gone";
    EXPECT_TRUE(b->IsInDisplay());
    EXPECT_EQ(chart->CountSeries(1), 1);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Tokens().front().Object(), chart->SelObject()) << "the whole chart";
    EXPECT_LT(send(kMsgSelDelete, true), 0);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_TRUE(a->IsInDisplay()) << "Undo brings it back";
    EXPECT_EQ(chart->CountSeries(1), 2);
    EXPECT_TRUE(selection->ContainsObject(a)) << "selected";

    EXPECT_EQ(send(kMsgSelCopy, true), 0) << "Copy is offered";
    ASSERT_EQ(send(kMsgSelCopy, false), 0);
    auto* scrap = dynamic_cast<CDocuScrap*>(clipboard.Kept());
    ASSERT_NE(scrap, nullptr) << "the program's own copy";
    auto* copied = dynamic_cast<CMivoScrapDocu*>(scrap->RealScrap());
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->ScrapPiece().size(), 1u);
    auto* copy = dynamic_cast<CGContents*>(copied->ScrapPiece().front().Object());
    ASSERT_NE(copy, nullptr) << "a chart";
    EXPECT_NE(copy, chart);
    EXPECT_EQ(copy->CountSeries(1), 2);

    // Cut copies and then takes the selected series away, in one undo step.
    EXPECT_EQ(send(kMsgSelCut, true), 0) << "Cut is offered for a series";
    clipboard.SetScrap(nullptr);
    ASSERT_GE(send(kMsgSelCut, false), 0);
    ASSERT_NE(dynamic_cast<CDocuScrap*>(clipboard.Kept()), nullptr) << "copied";
    EXPECT_FALSE(a->IsInDisplay()) << "and taken away";
    EXPECT_TRUE(b->IsInDisplay());
    EXPECT_EQ(chart->CountSeries(1), 1);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_TRUE(a->IsInDisplay()) << "one Undo brings it back";
    EXPECT_EQ(chart->CountSeries(1), 2);
    EXPECT_FALSE(ClipboardCellsToken(nullptr));
    EXPECT_LT(send(kMsgSelPaste, true), 0) << "a chart does not paste into one";
    clipboard.SetScrap(nullptr);
    EXPECT_EQ(send(kMsgSelPaste, true), kStatusCgEmptyClipboard);
}

// A series kept from deletion stops Clear before anything goes; without a clipboard service
// there is no paste.
TEST_F(ChartPageDocumentTest, AKeptSeriesStopsClearAndNoClipboardMeansNoPaste) {
    StartModules();
    TempRef<CMivoDocument> document(NewDocumentInMemory());
    ASSERT_NE(document.Get(), nullptr);
    CGContents* chart = NewChart(document.Get());
    ASSERT_NE(chart, nullptr);
    CGSeries* a = NewSeries(chart, {1, 2});
    CGSeries* kept = NewSeries(chart, {3, 4});
    kept->SetObjectFlags(static_cast<uint16_t>(kept->ObjectFlags() | kSelUndeletable));
    CGSelection* selection = chart->GetSelection(1, nullptr);
    selection->AddToken(a, nullptr);
    selection->AddToken(kept, nullptr);
    EXPECT_ERROR_STATUS(selection->DeleteSeries(nullptr), kStatusCgUndeletable);
    EXPECT_TRUE(kept->IsInDisplay());
    EXPECT_EQ(selection->Tokens().size(), 2u) << "the selection stays";
    TMessage paste(kMsgSelPaste | kMsgQueryBit, nullptr);
    EXPECT_ERROR_STATUS(selection->Paste(&paste), kStatusMissing);
}

// What the selection answers of itself: what it refuses, whether Copy and Clear have series to
// take, the chart, whether a series is selected; its token names what is selected and not
// deleted, else the chart.
TEST_F(ChartPageDocumentTest, TheChartsSelectionAnswersForWhatIsSelected) {
    StartModules();
    TempRef<CMivoDocument> document(NewDocumentInMemory());
    ASSERT_NE(document.Get(), nullptr);
    CGContents* chart = NewChart(document.Get());
    ASSERT_NE(chart, nullptr);
    CGSeries* a = NewSeries(chart, {1, 2});
    CGSeries* b = NewSeries(chart, {3, 4});
    CGSelection* selection = chart->GetSelection(1, nullptr);
    TValue out;
    for (uint32_t refused : {0x6A15Au, 0x8704Au, 0x148F01Au}) {
        EXPECT_EQ(selection->GetProperty(refused, &out, nullptr, false), kStatusRefused);
        EXPECT_EQ(selection->SetProperty(refused, &out, nullptr), kStatusRefused);
    }
    EXPECT_EQ(selection->GetProperty(kPropSelCanCopy, &out, nullptr, false), 0)
        << "the whole chart is copied";
    EXPECT_LT(selection->GetProperty(kPropSelCanDelete, &out, nullptr, false), 0);
    ASSERT_EQ(selection->GetProperty(0x16A8842, &out, nullptr, false), 0);
    ASSERT_TRUE(TToken::IsToken(&out));
    EXPECT_EQ(static_cast<const TToken*>(&out)->Object(), chart);

    TValue token;
    selection->GetSelectionToken(&token);
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(static_cast<const TToken*>(&token)->Object(), chart) << "nothing selected";

    selection->AddToken(a, nullptr);
    selection->AddToken(b, nullptr);
    EXPECT_EQ(selection->GetProperty(kPropSelCanCopy, &out, nullptr, false), 0);
    EXPECT_EQ(selection->GetProperty(kPropSelCanDelete, &out, nullptr, false), 0);
    ASSERT_EQ(selection->GetProperty(0x16C186A, &out, nullptr, false), 0);
    EXPECT_TRUE(out.GetBoolean()) << "a series is selected";
    // Deleted as a step that can be undone: the chart no longer shows them, and the step holds
    // them.
    TempRef<CGUndoer> step(new CGUndoer(chart, kMsgSelDelete, kCgUndoDelete, a));
    TValue two;
    selection->GetSelectionToken(&two);
    std::vector<TToken> left;
    TTokenIterator it(&two, kTokenIteratePieces);
    for (TToken* t = nullptr; it.PlusPlus(&t) && t;)
        left.push_back(*t);
    ASSERT_EQ(left.size(), 1u) << "the deleted series is left out";
    EXPECT_EQ(left.front().Object(), b);
    step->AddObjectToUndoer(b);
    EXPECT_LT(selection->GetProperty(kPropSelCanDelete, &out, nullptr, false), 0);
    ASSERT_EQ(selection->GetProperty(0x16C186A, &out, nullptr, false), 0);
    EXPECT_FALSE(out.GetBoolean());
}

// Tab moves the selection on to the next part of the chart, as one change that is brought into
// view; other keys are the selection's base's.
TEST_F(ChartPageDocumentTest, TabMovesTheChartsSelectionToTheNextPart) {
    StartModules();
    TempRef<CMivoDocument> document(NewDocumentInMemory());
    ASSERT_NE(document.Get(), nullptr);
    CGContents* chart = NewChart(document.Get());
    ASSERT_NE(chart, nullptr);
    CGSeries* a = NewSeries(chart, {1, 2});
    NewSeries(chart, {3, 4});
    CGSelection* selection = chart->GetSelection(1, nullptr);
    EXPECT_NE(selection->NeededEvents() & kSelNeedsKeys, 0u) << "the selection takes keys";
    selection->AddToken(a, nullptr);
    const int32_t changes = selection->Announcements();
    const int32_t reveals = selection->Reveals();
    ASSERT_EQ(selection->HandleKeyEvent(false, 9, 0, nullptr, nullptr), kKeyHandled);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    const TToken& now = selection->Tokens().front();
    EXPECT_FALSE(now.Object() == a && !now.PartCode()) << "another part is selected";
    EXPECT_EQ(selection->Announcements(), changes + 1);
    EXPECT_EQ(selection->Reveals(), reveals + 1);
}
