// A layout printed as the user prints it: a new document with the program's modules, text typed
// into the frames of two pages, and the print request sent to the layout. No printer is set up,
// so the pages go to the PostScript file printer, whose file the user names in the save dialog
// (the question answered here); Ghostscript renders the file to two pages, each with its text.
#include "components/component_list/component_list.h"
#include "components/kernel/tenants.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/tests/outside_tools.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "host/printing/fake_printers.h"
#include "host/printing/file_printer.h"
#include "host/tests/printing/printer_test_support.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/layout_print_handler.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "print/testing/null_font_manager.h"
#include "product/tests/mivo_app_fixture.h"
#include "tests/program/document_layout.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/text_contents.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace layout_print_test {

using mivo_app_testing::MivoAppTest;
using mivo_app_testing::TAskedQuestions;
using program_testing::LayoutOf;

constexpr uint32_t kMsgPrintRequest = 0x7D1D4;
// The questions of a print: the print dialog, and the file the file printer writes.
constexpr uint32_t kQuestionPrintDialog = 0x323042;
constexpr uint32_t kQuestionPrintFile = 0x9F237;
constexpr uint32_t kElemDialogFileName = 0x1BD8BA;
constexpr uint32_t kElemChosenFile = 0x7D137;
// The font manager of PostScript output, which the typography module makes in the program.
constexpr TGUID kFontManagerClass = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// The text of the page's first frame.
CWordContents* FrameText(CPage* page) {
    auto* drawing = dynamic_cast<CDrawContents*>(page->Contents());
    if (!drawing || drawing->Count() < 1) return nullptr;
    TDrawObjHeader frame{};
    if (!drawing->ObjectHead(1, &frame) || !frame.tenant) return nullptr;
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
    return chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
}

void Type(CWordContents* text, const std::u16string& chars) {
    TTextRange at = text->BodyRange();
    text->ReplaceText(&at, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
}

class LayoutPrintTest : public MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        // The test's thread is the program's main thread: a print runs on a user-interface
        // thread.
        auto* main = new CMainThread;
        loom = new CLoom(main);
        main->Release();
        factories.Attach(AcquireSorvexFactoryService());
        TempRef<ISorvexClassFactory> factory;
        factory.Attach(new TSorvexClassFactory<print_testing::XNullFontManager>);
        factories->RegisterFactory(kFontManagerClass, factory.Get(), nullptr);
        // A printing system without printers: the file printer is the one there is.
        std::shared_ptr<HostPrinting::TFakePrinters> none;
        int32_t line = -1;
        std::filesystem::create_directories(temp.path + "/jobs");
        ASSERT_EQ(
            HostPrinting::TFakePrinters::Make("", temp.path, temp.path + "/jobs", &none, &line),
            0u);
        backEnd = std::make_unique<PrinterTest::TScopedBackEnd>(
            std::make_shared<HostPrinting::TWithFilePrinter>(none));
        printed = temp.path + "/layout.ps";
        questions.answer = [this](uint32_t question, TRecord* record) {
            if (question != kQuestionPrintFile || !record) return;
            TempRef<TValue> name(record->LookupElement(kElemDialogFileName));
            TempRef<CStr> text(name ? name->AcquireStr() : nullptr);
            proposed = text ? text->ToUTF16() : u"";
            CStr* path = CStr::Create(CStr(printed.c_str()));
            TValue value(path, kCStrClassTag);
            path->Release();
            record->SetElement(kElemChosenFile, &value, true);
        };
    }
    void TearDown() override {
        backEnd.reset();
        if (factories) factories->UnregisterFactory(kFontManagerClass);
        factories.Clear();
        if (loom) {
            loom->KillThreads();
            loom->Release();
        }
        MivoAppTest::TearDown();
    }

    CLoom* loom = nullptr;
    TempRef<ISorvexFactoryService> factories;
    std::unique_ptr<PrinterTest::TScopedBackEnd> backEnd;
    TAskedQuestions questions;
    std::string printed;
    std::u16string proposed; // the file name the print-to-file question offered
};

TEST_F(LayoutPrintTest, ATwoPageLayoutPrintsToAPostScriptFileOfTwoPagesWithTheirTexts) {
    const std::string gs = TestChild::OutsideProgram("/usr/bin/gs", "gs");
    if (gs.empty()) GTEST_SKIP() << "Ghostscript is not installed";
    StartModules();
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    {
        TPagesBracket bracket(pages);
        auto* second = new CPage(pages);
        pages->InsertPage(second, kNoPageIndex);
        second->Initialize(nullptr, nullptr);
        second->Release();
    }
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    ASSERT_TRUE(pages->PageAt(2)->CreateAutomaticFrame(nullptr));
    CWordContents* first = FrameText(pages->PageAt(1));
    CWordContents* second = FrameText(pages->PageAt(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    Type(first, u"Alpha first page");
    Type(second, u"Omega second page");

    // The document's own file name is not offered for the PostScript: accepting it would
    // write over the document.
    ASSERT_TRUE(document->ChangeName(u"Report.vld"));
    TMessage print(kMsgPrintRequest, nullptr);
    EXPECT_EQ(pages->Message(&print), 0);
    ASSERT_GE(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked[0].first, kQuestionPrintDialog);
    EXPECT_EQ(questions.asked[1].first, kQuestionPrintFile);
    EXPECT_EQ(proposed.find(u".vld"), std::u16string::npos) << std::string(proposed.begin(), proposed.end());
    EXPECT_TRUE(proposed.size() > 3 && proposed.compare(proposed.size() - 3, 3, u".ps") == 0);
    ASSERT_TRUE(std::filesystem::exists(printed));

    const std::string folder = temp.path + "/pages";
    std::filesystem::create_directories(folder);
    const HostProcess::TRunResult rendered =
        TestChild::RunOutsideTool({gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                                   "-sOutputFile=" + folder + "/page-%d.txt", printed});
    ASSERT_TRUE(rendered.Succeeded()) << rendered.output;
    EXPECT_TRUE(rendered.output.empty()) << rendered.output;
    ASSERT_TRUE(std::filesystem::exists(folder + "/page-2.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/page-3.txt"));
    const std::string one = TestChild::ReadFile(folder + "/page-1.txt");
    const std::string two = TestChild::ReadFile(folder + "/page-2.txt");
    EXPECT_NE(one.find("Alpha first page"), std::string::npos) << one;
    EXPECT_EQ(one.find("Omega"), std::string::npos) << one;
    EXPECT_NE(two.find("Omega second page"), std::string::npos) << two;
    // Each text stands in its frame, 40 points in from the page's edges (PostScript's y grows
    // upwards from the bottom of the 842-point page).
    const HostProcess::TRunResult boxes = TestChild::RunOutsideTool(
        {gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", printed});
    ASSERT_TRUE(boxes.Succeeded()) << boxes.output;
    int32_t pagesBoxed = 0;
    for (size_t at = boxes.output.find("%%BoundingBox:"); at != std::string::npos;
         at = boxes.output.find("%%BoundingBox:", at + 1)) {
        int left = 0, bottom = 0, right = 0, top = 0;
        ASSERT_EQ(std::sscanf(boxes.output.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &left,
                              &bottom, &right, &top),
                  4)
            << boxes.output;
        ++pagesBoxed;
        EXPECT_GE(left, 39) << boxes.output;
        EXPECT_LE(top, 842 - 39) << boxes.output;
        EXPECT_GE(top, 842 - 70) << boxes.output;
    }
    EXPECT_EQ(pagesBoxed, 2) << boxes.output;

    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

} // namespace layout_print_test
