// A chart larger than the printer's page printed on its own through a real print job, to a
// PostScript file: the job's page loop prints one page for each tile, and Ghostscript finds
// something drawn on every page.
#include "components/component_list/component_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/tests/outside_tools.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Chartwork/model/cell_data_paste.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/print/print_handler.h"
#include "extensions/tests/Chartwork/even_text_service.h"
#include "print/testing/null_font_manager.h"
#include "print/tests/win/win_print_fixture.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/measure_kind_units.h"
#include "storage/tests/document_file_fixture.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace chart_print_output_test {

constexpr TGUID kFontManagerClass = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
constexpr Fixed kOverlap = 36 * kPt;

class ChartPrintOutputTest : public TDocumentFileTest<WinPrintTest> {
protected:
    ChartPrintOutputTest() : TDocumentFileTest<WinPrintTest>("print.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        TDocumentFileTest<WinPrintTest>::SetUp();
        app = MakeDispatchProgram(&main, &loom);
        factories.Attach(AcquireSorvexFactoryService());
        TempRef<ISorvexClassFactory> factory;
        factory.Attach(new TSorvexClassFactory<print_testing::XNullFontManager>);
        factories->RegisterFactory(kFontManagerClass, factory.Get(), nullptr);
        sFile = temporary.path + "/chart.ps";
        chooserBefore = SetPrintFileChooser(&Choose);
        modules.Add("Chartwork", TestBuildPath("program/Resources"));
        module = new CGModule;
        module->BuildLists();
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
    }
    void TearDown() override {
        Close();
        module->Release();
        SetPrintFileChooser(chooserBefore);
        factories->UnregisterFactory(kFontManagerClass);
        factories.Clear();
        loom->KillThreads();
        app->Release();
        loom->Release();
        TDocumentFileTest<WinPrintTest>::TearDown();
    }
    static bool Choose(const CStr* proposal, CStr* path) {
        sProposed = proposal ? proposal->ToUTF8() : std::string();
        *path = CStr(sFile.c_str());
        return true;
    }
    // A new chart of the document; its entry in the component list in *index when asked.
    CGContents* NewChart(int32_t* index = nullptr) {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        const RClusterItem item =
            list->CreateComponent(document, kCGContentsClassTag, 0, nullptr, nullptr, nullptr);
        if (index) *index = list->IndexOfItem(item);
        return dynamic_cast<CGContents*>(list->ComponentObjectAt(list->IndexOfItem(item)));
    }
    // The chart's handler runs the whole job, as the print command does, to the file.
    void PrintToFile(CGPrintHandler* printing) {
        TRecord settings(kRecordTypePrintSettings);
        TValue on(kTypeBoolean, 1u);
        settings.SetElement(kPropPrintToFile, &on, true);
        TempRef<TMessage> command(new TMessage(0, nullptr));
        command->SetElement(kParamPrintSettings, &settings, true);
        printing->Print(0, command.Get(), driver, 0);
    }

    static inline std::string sFile;
    static inline std::string sProposed;
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    TempRef<ISorvexFactoryService> factories;
    TPrintFileChooser chooserBefore = nullptr;
    TTestDomainList modules{ProgramResourceFolder()};
    TEvenTextService measuring; // the axes' labels are measured as they are laid out
    CGModule* module = nullptr;
    CMivoDocument* document = nullptr;
};

TEST_F(ChartPrintOutputTest, AChartLargerThanThePagePrintsOnePageForEachTile) {
    const std::string gs = TestChild::OutsideProgram("/usr/bin/gs", "gs");
    if (gs.empty()) GTEST_SKIP() << "Ghostscript is not installed";
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    // Two series of four values, as a table pasted from another program.
    ASSERT_EQ(PasteTabSepText(chart, nullptr, u"3\t4\n5\t1\n2\t6\n7\t2"), 0);
    auto* printing = static_cast<CGPrintHandler*>(chart->FindBehavior(kCGPrintHandlerClassTag));
    ASSERT_NE(printing, nullptr);
    const TValue overlap(kMeasureHorizontalSize, static_cast<uint32_t>(kOverlap));
    const TValue ownEntry(kTypeTag, kParamOwnEntrySet);
    ASSERT_GE(printing->SetProperty(kPropPrintAreaSize, &overlap, &ownEntry), 0);
    TPoint page;
    ASSERT_TRUE(printing->GetPageFormat(&page, nullptr));
    ASSERT_GT(page.x, 4 * kOverlap);
    // Placed by hand, the plot area reaches a little past two pages less the overlap across
    // (three columns) and just short of it down (two rows).
    chart->SetDisplayFlags(static_cast<uint16_t>(chart->DisplayFlags() | kDisplayFreePlacement));
    chart->SetGraphRect(TRect(0, 0, 2 * page.x - kOverlap + 4 * kPt, 2 * page.y - kOverlap));

    PrintToFile(printing);
    EXPECT_EQ(printing->Columns(), 3);
    EXPECT_EQ(printing->Rows(), 2);
    EXPECT_EQ(printing->PrintView(), nullptr) << "the conversion view goes with the print run";
    ASSERT_TRUE(std::filesystem::exists(sFile));

    // The bounding box of what each page draws: none is empty.
    const HostProcess::TRunResult boxes = TestChild::RunOutsideTool(
        {gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", sFile});
    ASSERT_TRUE(boxes.Succeeded()) << boxes.output;
    std::istringstream lines(boxes.output);
    int32_t pages = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("%%BoundingBox:", 0) != 0) continue;
        ++pages;
        EXPECT_NE(line, "%%BoundingBox: 0 0 0 0") << "page " << pages << " is empty";
    }
    EXPECT_EQ(pages, 6) << boxes.output;
}

// A chart given the gallery's pie prints its segments, as its window shows them.
TEST_F(ChartPrintOutputTest, APiePrintsItsSegments) {
    const std::string gs = TestChild::OutsideProgram("/usr/bin/gs", "gs");
    if (gs.empty()) GTEST_SKIP() << "Ghostscript is not installed";
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(PasteTabSepText(chart, nullptr, u"10\n20\n30"), 0);
    module->ExecuteGalleryEntry(chart, 'GPie', 1);
    auto* printing = static_cast<CGPrintHandler*>(chart->FindBehavior(kCGPrintHandlerClassTag));
    ASSERT_NE(printing, nullptr);
    PrintToFile(printing);
    ASSERT_TRUE(std::filesystem::exists(sFile));
    const HostProcess::TRunResult boxes = TestChild::RunOutsideTool(
        {gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", sFile});
    ASSERT_TRUE(boxes.Succeeded()) << boxes.output;
    EXPECT_EQ(boxes.output.find("%%BoundingBox: 0 0 0 0"), std::string::npos) << boxes.output;
    EXPECT_NE(boxes.output.find("%%BoundingBox:"), std::string::npos) << boxes.output;
}

// The print file is proposed under the document's name, as an export proposes it, not under the
// job's title, which names the chart beside it.
TEST_F(ChartPrintOutputTest, ThePrintFileIsProposedUnderTheDocumentsName) {
    int32_t entry = 0;
    CGContents* chart = NewChart(&entry);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(PasteTabSepText(chart, nullptr, u"3\t4\n5\t1"), 0);
    ASSERT_TRUE(document->ChangeName(u"Quarterly figures"));
    static_cast<CComponentList*>(document->ComponentList())->SetComponentName(entry, CStr("Sales"));
    auto* printing = static_cast<CGPrintHandler*>(chart->FindBehavior(kCGPrintHandlerClassTag));
    ASSERT_NE(printing, nullptr);
    TValue title;
    ASSERT_GE(printing->GetProperty(kPropPrintJobTitle, &title, nullptr, false), 0);
    TempRef<CStr> titled(title.AcquireStr());
    ASSERT_TRUE(titled);
    EXPECT_NE(titled->ToUTF8(), "Quarterly figures") << "the job's title names the chart too";
    sProposed.clear();
    PrintToFile(printing);
    EXPECT_EQ(sProposed, "Quarterly figures");
    EXPECT_TRUE(std::filesystem::exists(sFile));
}

} // namespace chart_print_output_test
