// The print dialog's and the page setup's choices as a layout of three pages prints them: the
// pages and copies chosen in the print dialog are the pages of the PostScript file, in the
// order the copies take; a cancelled dialog prints nothing; a page setup turned to landscape is
// saved with the document, comes back when it is opened again and turns the next print, and a
// cancelled one leaves the print as it was. No printer is set up: the pages go to the
// PostScript file printer, whose file the test names.
#include "components/commands/print_props_command.h"
#include "components/kernel/tenants.h"
#include "components/styles/color_edits.h"
#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "core/lists/use_var_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "core/tests/outside_tools.h"
#include "desktop/windows/modal_window.h"
#include "desktop/windows/print_dialogs.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "extensions/pdfwriter/methods/ps_only_method.h"
#include "extensions/pdfwriter/service/pdf_export_service.h"
#include "extensions/pdfwriter/session/pdf_session.h"
#include "host/printing/fake_printers.h"
#include "host/printing/file_printer.h"
#include "host/tests/printing/printer_test_support.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/master_page.h"
#include "layout/pages/layout_page_setup.h"
#include "layout/pages/layout_print_handler.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page_size_view.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"
#include "print/loops/spot_sep_loop.h"
#include "print/testing/null_font_manager.h"
#include "print/win/print_dialog_fields.h"
#include "print/win/win_page_setup_handler.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "tests/program/document_layout.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/windows/window.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace print_dialog_test {

using mivo_app_testing::MivoAppTest;
using mivo_app_testing::TAskedQuestions;
using program_testing::LayoutOf;

constexpr uint32_t kMsgPrintRequest = 0x7D1D4;
constexpr uint32_t kQuestionPrintDialog = 0x323042;
constexpr uint32_t kQuestionPrintFile = 0x9F237;
constexpr uint32_t kElemChosenFile = 0x7D137;
constexpr TGUID kFontManagerClass = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr const char* kDocumentFileType = "C#+D";
constexpr uint32_t kDocumentClusterType = 0x6D042;
// The page sizes of A4 paper in the printed file, upright and turned.
constexpr char kPortraitA4[] = "595.32 841.92";
constexpr char kLandscapeA4[] = "841.92 595.32";
constexpr char kLandscapeLetter[] = "792 612";
// The PostScript of the line screen SetLineScreen gives a document.
constexpr char kLineScreen[] = "101.6 45.{exch pop abs 1 exch sub} setscreen\n";
// What each page's frame says.
const std::u16string kPageTexts[] = {u"Alpha first page", u"Beta second page", u"Gamma third page"};

CWordContents* FrameText(CPage* page) {
    auto* drawing = dynamic_cast<CDrawContents*>(page->Contents());
    if (!drawing || drawing->Count() < 1) return nullptr;
    TDrawObjHeader frame{};
    if (!drawing->ObjectHead(1, &frame) || !frame.tenant) return nullptr;
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
    return chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
}

class PrintDialogTest : public TDocumentFileTest<MivoAppTest> {
protected:
    PrintDialogTest()
        : TDocumentFileTest("print_dialog.vld", kDocumentFileType, kDocumentClusterType) {}

    void SetUp() override {
        TDocumentFileTest::SetUp();
        gs = TestChild::OutsideProgram("/usr/bin/gs", "gs");
        auto* main = new CMainThread;
        loom = new CLoom(main);
        main->Release();
        factories.Attach(AcquireSorvexFactoryService());
        TempRef<ISorvexClassFactory> factory;
        factory.Attach(new TSorvexClassFactory<print_testing::XNullFontManager>);
        factories->RegisterFactory(kFontManagerClass, factory.Get(), nullptr);
        std::shared_ptr<HostPrinting::TFakePrinters> none;
        int32_t line = -1;
        std::filesystem::create_directories(temp.path + "/jobs");
        ASSERT_EQ(
            HostPrinting::TFakePrinters::Make("", temp.path, temp.path + "/jobs", &none, &line),
            0u);
        backEnd = std::make_unique<PrinterTest::TScopedBackEnd>(
            std::make_shared<HostPrinting::TWithFilePrinter>(none));
        questions.answer = [this](uint32_t question, TRecord* record) {
            if (question != kQuestionPrintFile || !record) return;
            CStr* path = CStr::Create(CStr(printed.c_str()));
            TValue value(path, kCStrClassTag);
            path->Release();
            record->SetElement(kElemChosenFile, &value, true);
        };
        questions.answerAsker = [this](uint32_t question, CObject* asker) {
            if (question != kQuestionPrintDialog || !dialog) return;
            ASSERT_TRUE(CObject::IsA(asker, kCPrintJobClassTag));
            auto* job = static_cast<CPrintJob*>(asker);
            TPrintDialogFields fields;
            ReadPrintDialogFields(job, &fields);
            shown = fields;
            dialog(&fields);
            ApplyPrintDialogFields(job, fields);
            if (separations)
                separations(static_cast<CSpotSepLoop*>(job->FindLoop(kCSpotSepLoopClassTag)));
        };
    }
    void TearDown() override {
        Close();
        backEnd.reset();
        if (factories) factories->UnregisterFactory(kFontManagerClass);
        factories.Clear();
        if (loom) {
            loom->KillThreads();
            loom->Release();
        }
        TDocumentFileTest::TearDown();
    }

    // A new document on its own file whose layout has three pages, each with its text.
    CMivoDocument* ThreePages() {
        CMivoDocument* document = NewDocument(true);
        TempRef<TRecord> record(new TRecord);
        TValue kind;
        app->StartWithPref(&kind);
        record->SetElement(kElemStartComponent, &kind, true);
        document->Initialize(nullptr, record.Get());
        CPages* pages = LayoutOf(document);
        if (!pages) return nullptr;
        for (int32_t n = 2; n <= 3; ++n) {
            {
                TPagesBracket bracket(pages);
                auto* page = new CPage(pages);
                pages->InsertPage(page, kNoPageIndex);
                page->Initialize(nullptr, nullptr);
                page->Release();
            }
            if (!pages->PageAt(n)->CreateAutomaticFrame(nullptr)) return nullptr;
        }
        for (int32_t n = 1; n <= 3; ++n) {
            CWordContents* text = FrameText(pages->PageAt(n));
            if (!text) return nullptr;
            TTextRange at = text->BodyRange();
            const std::u16string& chars = kPageTexts[n - 1];
            text->ReplaceText(&at, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        }
        return document;
    }

    // Lines at 45 degrees, 40 lines per centimetre, as the screen settings keep them.
    static void SetLineScreen(CMivoDocument* document) {
        const struct {
            uint32_t tag, type, number;
        } settings[] = {{kPropPrintScreenKind, kTypeEnumeration, 0x43506C6E}, // 'CPln'
                        {kPropPrintScreenAngle, kTypePrintAngle, 0x10000 / 8},
                        {kPropPrintScreenFrequency, kTypeFixed, 40 << 16}};
        for (const auto& setting : settings) {
            const TValue value(setting.type, setting.number);
            ASSERT_GE(document->SetProperty(setting.tag, &value, nullptr), 0);
        }
    }
    // Each of the three pages of the PostScript sets that screen up before it is drawn, and
    // nothing else sets it.
    static void ExpectLineScreenOnEachPage(const std::string& lines) {
        const std::string written = kLineScreen;
        size_t at = 0;
        for (int32_t page = 1; page <= 3; ++page) {
            SCOPED_TRACE(page);
            const size_t begins = lines.find("%%Page: " + std::to_string(page) + " ", at);
            ASSERT_NE(begins, std::string::npos);
            at = lines.find(written, begins);
            ASSERT_NE(at, std::string::npos);
            EXPECT_LT(at, lines.find("%%Page: " + std::to_string(page + 1) + " ", begins));
        }
        EXPECT_EQ(lines.find(written, at + 1), std::string::npos);
    }

    // Prints the layout into a file of the name; false when no file came.
    bool Print(CMivoDocument* document, const std::string& name) {
        printed = temp.path + "/" + name;
        TMessage print(kMsgPrintRequest, nullptr);
        try {
            LayoutOf(document)->Message(&print);
        } catch (CException* e) {
            e->Release();
        }
        return std::filesystem::exists(printed);
    }

    // The text of each page of the printed file, as Ghostscript renders it.
    std::vector<std::string> PrintedPages() {
        const std::string folder = printed + ".pages";
        std::filesystem::create_directories(folder);
        const HostProcess::TRunResult rendered = TestChild::RunOutsideTool(
            {gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
             "-sOutputFile=" + folder + "/page-%d.txt", printed});
        EXPECT_TRUE(rendered.Succeeded()) << rendered.output;
        std::vector<std::string> texts;
        for (int32_t n = 1; std::filesystem::exists(folder + "/page-" + std::to_string(n) + ".txt");
             ++n)
            texts.push_back(TestChild::ReadFile(folder + "/page-" + std::to_string(n) + ".txt"));
        return texts;
    }

    // Which of the three pages each printed page is (0 for none of them).
    std::vector<int32_t> PrintedOrder() {
        std::vector<int32_t> order;
        for (const std::string& text : PrintedPages()) {
            int32_t which = 0;
            for (int32_t n = 1; n <= 3; ++n) {
                const std::u16string& wide = kPageTexts[n - 1];
                if (text.find(std::string(wide.begin(), wide.end())) != std::string::npos)
                    which = n;
            }
            order.push_back(which);
        }
        return order;
    }

    // The page setup of the layout as its window has it: shown, changed as `change` says, then
    // confirmed or cancelled.
    void PageSetup(CMivoDocument* document, const std::function<void(TPageSetupFields*)>& change,
                   bool confirm, TPageSetupFields* seen = nullptr) {
        CPages* pages = LayoutOf(document);
        ASSERT_NE(pages, nullptr);
        CBehavior* handler = pages->FindBehavior(kCPrintHandlerClassTag);
        ASSERT_NE(handler, nullptr);
        TempRef<CWindow> window(new CWindow(nullptr, 0));
        window->SetTarget(handler, nullptr);
        auto* setup = new CWinPageSetupHandler(nullptr, window.Get());
        setup->Release(); // the creation reference counts on the window's aggregate
        setup->ViewShown(true);
        ASSERT_EQ(setup->PrintHandler(), handler);
        TPageSetupFields fields;
        ReadPageSetupFields(setup, &fields);
        if (seen) *seen = fields;
        change(&fields);
        ApplyPageSetupFields(setup, fields);
        if (confirm)
            setup->ApplyPageSetup(nullptr);
        else
            setup->ViewShown(false);
        EXPECT_EQ(setup->PrintHandler(), nullptr);
        // The layout's pages learn of their master pages' change as the program's idle time
        // delivers the notices.
        app->DeliverNotifications();
    }

    // The page size the printed file asks the device for ("842 595" for a turned A4).
    std::string PrintedPageSize() {
        const std::string text = TestChild::ReadFile(printed);
        const size_t at = text.find("/PageSize[");
        if (at == std::string::npos) return {};
        const size_t end = text.find(']', at);
        return end == std::string::npos ? std::string() : text.substr(at + 10, end - at - 10);
    }

    // What a print on a printer with paper sources (a fake printer's description) keeps of the
    // source chosen: the next print, also after the document was saved and opened again,
    // offers it and feeds from it (the job shows `fed`), until another is chosen. The source
    // shows in the printed file's setup, or else in the job's options.
    struct TKeptSource {
        const char* printer;
        std::u16string chosen, other;
        std::string fed, otherFed;
        bool inSetup;
    };
    void ExpectThePaperSourceKept(const TKeptSource& c) {
        std::shared_ptr<HostPrinting::TFakePrinters> fake;
        int32_t line = -1;
        ASSERT_EQ(HostPrinting::TFakePrinters::Make(c.printer, temp.path, temp.path + "/jobs",
                                                    &fake, &line),
                  0u)
            << line;
        backEnd.reset();
        backEnd = std::make_unique<PrinterTest::TScopedBackEnd>(
            std::make_shared<HostPrinting::TWithFilePrinter>(fake));
        StartModules();
        CMivoDocument* document = ThreePages();
        ASSERT_NE(document, nullptr);
        int32_t job = 0;
        const auto fed = [&](const std::string& what) {
            const std::string text = c.inSetup ? TestChild::ReadFile(fake->DocumentPath(job))
                                               : TestChild::ReadFile(fake->RecordPath(job));
            return text.find(what) != std::string::npos;
        };
        const auto print = [&](CMivoDocument* d, const std::u16string& choose) {
            dialog = [&choose](TPrintDialogFields* fields) {
                if (choose.empty()) return;
                const auto at = std::find(fields->sources.begin(), fields->sources.end(), choose);
                ASSERT_NE(at, fields->sources.end());
                fields->source = static_cast<int32_t>(at - fields->sources.begin()) + 1;
            };
            TMessage request(kMsgPrintRequest, nullptr);
            try {
                LayoutOf(d)->Message(&request);
            } catch (CException* e) {
                e->Release();
                ADD_FAILURE() << "the print failed";
            }
            ++job;
        };
        const auto offered = [&]() {
            return shown.source >= 1 && static_cast<size_t>(shown.source) <= shown.sources.size()
                       ? shown.sources[static_cast<size_t>(shown.source - 1)]
                       : std::u16string();
        };
        print(document, u"");
        EXPECT_NE(offered(), c.chosen);
        EXPECT_FALSE(fed(c.fed));
        print(document, c.chosen);
        EXPECT_TRUE(fed(c.fed));
        print(document, u"");
        EXPECT_EQ(offered(), c.chosen);
        EXPECT_TRUE(fed(c.fed));
        Save(document);
        CMivoDocument* back = Reopen();
        ASSERT_NE(back, nullptr);
        back->Opened(0);
        print(back, u"");
        EXPECT_EQ(offered(), c.chosen);
        EXPECT_TRUE(fed(c.fed));
        print(back, c.other);
        print(back, u"");
        EXPECT_EQ(offered(), c.other);
        EXPECT_TRUE(fed(c.otherFed));
        EXPECT_FALSE(fed(c.fed));
    }

    std::string gs;
    CLoom* loom = nullptr;
    TempRef<ISorvexFactoryService> factories;
    std::unique_ptr<PrinterTest::TScopedBackEnd> backEnd;
    TAskedQuestions questions;
    std::string printed;
    // What the print dialog answers, and what it showed.
    std::function<void(TPrintDialogFields*)> dialog;
    // What the user chooses in the separations window, after the print dialog.
    std::function<void(CSpotSepLoop*)> separations;
    TPrintDialogFields shown;
};

TEST_F(PrintDialogTest, ThePagesAndCopiesChosenAreThePagesPrinted) {
    if (gs.empty()) GTEST_SKIP() << "Ghostscript is not installed";
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    struct TCase {
        const char* name;
        int32_t copies;
        bool collated;
        bool all;
        int32_t first, last;
        std::vector<int32_t> pages;
    };
    const TCase cases[] = {
        {"all pages once", 1, false, true, 1, 3, {1, 2, 3}},
        {"page 2 alone", 1, false, false, 2, 2, {2}},
        {"pages 2 to 3, two collated copies", 2, true, false, 2, 3, {2, 3, 2, 3}},
        {"pages 2 to 3, two copies", 2, false, false, 2, 3, {2, 2, 3, 3}},
        {"page 3, three copies", 3, false, false, 3, 3, {3, 3, 3}},
    };
    int32_t run = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialog = [&c](TPrintDialogFields* fields) {
            fields->copies = c.copies;
            fields->collated = c.collated;
            fields->allPages = c.all;
            fields->firstPage = c.first;
            fields->lastPage = c.last;
        };
        ASSERT_TRUE(Print(document, "run" + std::to_string(++run) + ".ps"));
        // The dialog showed the document's pages, all of them, once.
        EXPECT_TRUE(shown.allPages);
        EXPECT_EQ(shown.firstPage, 1);
        EXPECT_EQ(shown.lastPage, 3);
        EXPECT_EQ(shown.copies, 1);
        ASSERT_GE(shown.printer, 1);
        EXPECT_EQ(shown.printers[static_cast<size_t>(shown.printer - 1)], u"PostScript File");
        EXPECT_EQ(PrintedOrder(), c.pages);
    }
}

TEST_F(PrintDialogTest, ACancelledPrintDialogPrintsNothing) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    dialog = [](TPrintDialogFields*) { Cancel(); };
    EXPECT_FALSE(Print(document, "cancelled.ps"));
    ASSERT_FALSE(questions.asked.empty());
    EXPECT_EQ(questions.asked.back().first, kQuestionPrintDialog);
    // The next print asks again and prints all pages.
    dialog = [](TPrintDialogFields*) {};
    if (gs.empty()) return;
    ASSERT_TRUE(Print(document, "after.ps"));
    EXPECT_EQ(PrintedOrder(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(PrintDialogTest, APageSetupIsSavedReopenedAndUsedByTheNextPrint) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    dialog = [](TPrintDialogFields*) {};
    ASSERT_TRUE(Print(document, "portrait.ps"));
    EXPECT_EQ(PrintedPageSize(), kPortraitA4);
    // Landscape first, then US Letter in its place.
    TPageSetupFields seen;
    PageSetup(
        document, [](TPageSetupFields* fields) { fields->landscape = true; }, true, &seen);
    EXPECT_FALSE(seen.landscape);
    EXPECT_TRUE(seen.canTurn);
    EXPECT_EQ(seen.scalePercent, 100);
    ASSERT_TRUE(Print(document, "turned.ps"));
    EXPECT_EQ(PrintedPageSize(), kLandscapeA4);
    int32_t letter = 0;
    PageSetup(
        document,
        [&letter](TPageSetupFields* fields) {
            const auto at = std::find(fields->papers.begin(), fields->papers.end(), u"Letter");
            ASSERT_NE(at, fields->papers.end());
            letter = static_cast<int32_t>(at - fields->papers.begin()) + 1;
            fields->paper = letter;
        },
        true, &seen);
    EXPECT_TRUE(seen.landscape);
    ASSERT_TRUE(Print(document, "letter.ps"));
    EXPECT_EQ(PrintedPageSize(), kLandscapeLetter);

    Save(document);
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    // Shown again, the page setup is the one saved; cancelled, it changes nothing.
    PageSetup(
        back, [](TPageSetupFields* fields) { fields->landscape = false; }, false, &seen);
    EXPECT_TRUE(seen.landscape);
    EXPECT_EQ(seen.paper, letter);
    ASSERT_TRUE(Print(back, "reopened.ps"));
    EXPECT_EQ(PrintedPageSize(), kLandscapeLetter);
    if (!gs.empty()) {
        EXPECT_EQ(PrintedOrder(), (std::vector<int32_t>{1, 2, 3}));
    }
}

TEST_F(PrintDialogTest, ALandscapePageSetupTurnsTheLayoutsPages) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    CPages* pages = LayoutOf(document);
    const TPoint upright = pages->DefaultPageSize();
    ASSERT_LT(upright.x, upright.y);
    PageSetup(
        document, [](TPageSetupFields* fields) { fields->landscape = true; }, true);
    // Every page takes the turned paper's size, and its contents stay on it.
    const TPoint turned = pages->DefaultPageSize();
    EXPECT_EQ(turned.x, upright.y);
    EXPECT_EQ(turned.y, upright.x);
    // The contents keep their places: nothing was asked.
    EXPECT_TRUE(questions.asked.empty());
    for (int32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pages->PageAt(n)->PageSize().x, upright.y);
        EXPECT_EQ(pages->PageAt(n)->PageSize().y, upright.x);
        EXPECT_NE(FrameText(pages->PageAt(n)), nullptr);
    }
    // The master page the pages follow turns with them, its parts too.
    CMasterPages* masters = pages->MasterPageList();
    ASSERT_NE(masters, nullptr);
    const auto expectMasters = [masters](const TPoint& size) {
        EXPECT_EQ(masters->DefaultPageSize(), size);
        for (int32_t n = 1; n <= masters->PageCount(); ++n) {
            SCOPED_TRACE(n);
            CMasterPage* master = masters->MasterPageAt(n);
            EXPECT_EQ(master->PageSize(), size);
            for (CMPagePart* part : {master->Left(), master->Right()})
                if (part) {
                    EXPECT_EQ(part->PageSize(), size);
                }
        }
    };
    expectMasters(TPoint(upright.y, upright.x));
    // Back to portrait, the pages stand upright again.
    PageSetup(
        document, [](TPageSetupFields* fields) { fields->landscape = false; }, true);
    EXPECT_EQ(pages->DefaultPageSize().x, upright.x);
    EXPECT_EQ(pages->DefaultPageSize().y, upright.y);
    for (int32_t n = 1; n <= 3; ++n)
        EXPECT_EQ(pages->PageAt(n)->PageSize(), upright) << n;
    expectMasters(upright);
    dialog = [](TPrintDialogFields*) {};
    ASSERT_TRUE(Print(document, "upright.ps"));
    EXPECT_EQ(PrintedPageSize(), kPortraitA4);
}

// A page setup that turns the paper is one step Edit > Undo takes back: the pages stand upright
// again with their master pages, the page setup shows the upright paper and the next print
// prints on it; redone, all is turned again. A page setup that changes nothing is no step.
TEST_F(PrintDialogTest, EditUndoTakesAPageSetupBackWithThePagesSize) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    CPages* pages = LayoutOf(document);
    CMasterPages* masters = pages->MasterPageList();
    ASSERT_NE(masters, nullptr);
    const TPoint upright = pages->DefaultPageSize();
    const TPoint turned(upright.y, upright.x);
    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    undo->KillUndo(); // the pages' texts typed
    PageSetup(
        document, [](TPageSetupFields*) {}, true);
    EXPECT_FALSE(undo->CanUndo()) << "a page setup that changed nothing";
    PageSetup(
        document, [](TPageSetupFields* fields) { fields->landscape = true; }, true);
    ASSERT_EQ(pages->DefaultPageSize(), turned);
    ASSERT_TRUE(undo->CanUndo());
    dialog = [](TPrintDialogFields*) {};
    const struct {
        const char* name;
        bool undone;
        TPoint size;
        const char* printed;
    } steps[] = {{"undone", true, upright, kPortraitA4}, {"redone", false, turned, kLandscapeA4}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.undone)
            undo->Undo();
        else
            undo->Redo();
        app->DeliverNotifications();
        EXPECT_EQ(pages->DefaultPageSize(), step.size);
        for (int32_t n = 1; n <= 3; ++n) {
            EXPECT_EQ(pages->PageAt(n)->PageSize(), step.size) << n;
            EXPECT_NE(FrameText(pages->PageAt(n)), nullptr) << n;
        }
        EXPECT_EQ(masters->DefaultPageSize(), step.size);
        EXPECT_EQ(masters->MasterPageAt(1)->PageSize(), step.size);
        TPageSetupFields seen;
        PageSetup(
            document, [](TPageSetupFields*) {}, false, &seen);
        EXPECT_EQ(seen.landscape, !step.undone);
        ASSERT_TRUE(Print(document, std::string(step.name) + ".ps"));
        EXPECT_EQ(PrintedPageSize(), step.printed);
    }
    // The contents kept their places: whether they follow the page was never asked.
    constexpr uint32_t kQuestionResizeContents = 0x014BB887;
    for (const auto& asked : questions.asked)
        EXPECT_NE(asked.first, kQuestionResizeContents);
}

// While a layout's page setup is open, the preview's state follows each choice as it is made
// (the turned paper, another paper, a margin), before OK; Cancel still changes nothing.
TEST_F(PrintDialogTest, ALayoutsPageSetupPreviewFollowsTheChoicesBeforeOK) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    CPages* pages = LayoutOf(document);
    const TPoint upright = pages->DefaultPageSize();
    auto* handler = dynamic_cast<CLayoutPrintHandler*>(pages->FindBehavior(kCPrintHandlerClassTag));
    ASSERT_NE(handler, nullptr);
    TempRef<CWindow> window(new CWindow(nullptr, 0));
    window->SetTarget(handler, nullptr);
    auto* setup = new CWinPageSetupHandler(nullptr, window.Get());
    setup->Release(); // the creation reference counts on the window's aggregate
    setup->ViewShown(true);
    TLayoutPageSetup* preview = handler->LayoutSetup();
    ASSERT_NE(preview, nullptr);
    const TPoint paper = preview->PaperSize();
    ASSERT_LT(paper.x, paper.y);
    const TRect area = preview->PaperArea();
    // The page-size view the window shows it in.
    const TRect frame(0, 0, 126 << 16, 155 << 16);
    TempRef<CPageSizeView> view(
        new CPageSizeView(document->RuntimeOnlyHome(), nullptr, &frame, 0, nullptr));
    preview->AttachView(view.Get());
    const TRect sheetsBefore = view->Displayed().sheets;
    const auto choose = [&](const std::function<void(TPageSetupFields*)>& change) {
        TPageSetupFields fields;
        ReadPageSetupFields(setup, &fields);
        change(&fields);
        ApplyPageSetupFields(setup, fields);
    };
    choose([](TPageSetupFields* fields) { fields->landscape = true; });
    EXPECT_EQ(preview->PaperSize(), TPoint(paper.y, paper.x));
    EXPECT_TRUE(preview->Landscape() || preview->FollowPaper());
    // The view draws the turned sheets: wider than high now.
    const TRect sheets = view->Displayed().sheets;
    EXPECT_FALSE(sheets == sheetsBefore);
    EXPECT_GT(sheets.right - sheets.left, sheets.bottom - sheets.top);
    choose([](TPageSetupFields* fields) {
        const auto at = std::find(fields->papers.begin(), fields->papers.end(), u"Letter");
        ASSERT_NE(at, fields->papers.end());
        fields->paper = static_cast<int32_t>(at - fields->papers.begin()) + 1;
    });
    EXPECT_EQ(preview->PaperSize(), TPoint(792 << 16, 612 << 16));
    choose([](TPageSetupFields* fields) { fields->margins[kMarginLeft] = 72 << 16; });
    EXPECT_NE(preview->PaperArea().left, area.left);
    // Cancelled, the pages and the next page setup are as they were.
    setup->ViewShown(false);
    EXPECT_EQ(pages->DefaultPageSize(), upright);
    TPageSetupFields seen;
    PageSetup(
        document, [](TPageSetupFields*) {}, false, &seen);
    EXPECT_FALSE(seen.landscape);
}

TEST_F(PrintDialogTest, TheMarginsOfAPageSetupAreKeptSavedAndReopened) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    constexpr int32_t kInch = 72 << 16;
    TPageSetupFields seen;
    PageSetup(
        document,
        [](TPageSetupFields* fields) {
            fields->margins[kMarginLeft] = kInch;
            fields->margins[kMarginBottom] = 2 * kInch;
        },
        true, &seen);
    // The printer's margins showed first: the file printer's border.
    EXPECT_EQ(seen.margins[kMarginLeft], 18 << 16);
    EXPECT_EQ(seen.margins[kMarginTop], 36 << 16);
    PageSetup(
        document, [](TPageSetupFields*) {}, false, &seen);
    EXPECT_EQ(seen.margins[kMarginLeft], kInch);
    EXPECT_EQ(seen.margins[kMarginTop], 36 << 16);
    EXPECT_EQ(seen.margins[kMarginRight], 18 << 16);
    EXPECT_EQ(seen.margins[kMarginBottom], 2 * kInch);
    // Turned, the margins turn with the paper.
    PageSetup(
        document, [](TPageSetupFields* fields) { fields->landscape = true; }, true);
    PageSetup(
        document, [](TPageSetupFields*) {}, false, &seen);
    EXPECT_EQ(seen.margins[kMarginLeft] + seen.margins[kMarginRight], (36 << 16) + 2 * kInch);
    EXPECT_EQ(seen.margins[kMarginTop] + seen.margins[kMarginBottom], kInch + (18 << 16));
    PageSetup(
        document, [](TPageSetupFields* fields) { fields->landscape = false; }, true);

    Save(document);
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    PageSetup(
        back, [](TPageSetupFields*) {}, false, &seen);
    EXPECT_EQ(seen.margins[kMarginLeft], kInch);
    EXPECT_EQ(seen.margins[kMarginBottom], 2 * kInch);
}

TEST_F(PrintDialogTest, MarginsThatLeaveNoPaperAreRefusedBeforeAnythingChanges) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    const struct {
        const char* name;
        int32_t side;
        int32_t points;
    } cases[] = {
        {"a negative left margin", kMarginLeft, -1},
        // The paper is turned as the margins are checked: 842 points wide, 595 high.
        {"a right margin as wide as the turned paper", kMarginRight, 842},
        {"a top margin leaving less than an inch", kMarginTop, 595 - 72 - 36 + 1},
    };
    // The refusal comes before the orientation changes.
    CPages* pages = LayoutOf(document);
    CBehavior* handler = pages->FindBehavior(kCPrintHandlerClassTag);
    TempRef<CWindow> window(new CWindow(nullptr, 0));
    window->SetTarget(handler, nullptr);
    auto* setup = new CWinPageSetupHandler(nullptr, window.Get());
    setup->Release();
    setup->ViewShown(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPageSetupFields fields;
        ReadPageSetupFields(setup, &fields);
        fields.landscape = true;
        fields.margins[c.side] = c.points << 16;
        bool refused = false;
        try {
            ApplyPageSetupFields(setup, fields);
        } catch (CException* e) {
            refused = true;
            e->Release();
        }
        EXPECT_TRUE(refused);
        TPageSetupFields after;
        ReadPageSetupFields(setup, &after);
        EXPECT_FALSE(after.landscape);
        EXPECT_EQ(after.margins[c.side], c.side == kMarginTop ? 36 << 16 : 18 << 16);
    }
    setup->ViewShown(false);
}

TEST_F(PrintDialogTest, ThePaperSourceChosenAmongThePPDsIsFedInThePrintedSetup) {
    // A printer whose PPD file lists two sources (and one whose code would break the document,
    // which is not offered).
    {
        std::ofstream ppd(temp.path + "/tray.ppd");
        ppd << "*PPD-Adobe: \"4.3\"\n*NickName: \"Tray Laser\"\n"
               "*OpenUI *InputSlot/Paper Source: PickOne\n*DefaultInputSlot: Upper\n"
               "*InputSlot Upper/Upper Tray: \"<</MediaPosition 0>> setpagedevice\"\n"
               "*InputSlot Lower/Lower Tray: \"<</MediaPosition 1>>\nsetpagedevice\"\n*End\n"
               "*InputSlot Broken/Broken: \"%%EOF\"\n*CloseUI: *InputSlot\n";
    }
    std::shared_ptr<HostPrinting::TFakePrinters> fake;
    int32_t line = -1;
    ASSERT_EQ(HostPrinting::TFakePrinters::Make(
                  "[Tray Laser]\ndefault = yes\nmedia = iso_a4_210x297mm 420 500 420 500\n"
                  "sources = auto main manual\ndefault-source = main\nppd = tray.ppd\n",
                  temp.path, temp.path + "/jobs", &fake, &line),
              0u)
        << line;
    backEnd.reset();
    backEnd = std::make_unique<PrinterTest::TScopedBackEnd>(
        std::make_shared<HostPrinting::TWithFilePrinter>(fake));
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    const auto setupOf = [](const std::string& text) {
        const size_t from = text.find("%%BeginSetup");
        const size_t to = text.find("%%EndSetup");
        return from == std::string::npos || to == std::string::npos ? std::string()
                                                                    : text.substr(from, to - from);
    };
    const struct {
        const char* name;
        int32_t chosen; // 0: as the dialog shows it
        const char* fed;
    } cases[] = {
        {"the PPD's default", 0,
         "[{\n%%BeginFeature: *InputSlot Upper\n<</MediaPosition 0>> setpagedevice\n"
         "%%EndFeature\n} stopped cleartomark\n"},
        {"the second source", 2,
         "[{\n%%BeginFeature: *InputSlot Lower\n<</MediaPosition 1>>\nsetpagedevice\n"
         "%%EndFeature\n} stopped cleartomark\n"},
    };
    int32_t job = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog = [&c](TPrintDialogFields* fields) {
            if (c.chosen) fields->source = c.chosen;
        };
        TMessage print(kMsgPrintRequest, nullptr);
        try {
            LayoutOf(document)->Message(&print);
        } catch (CException* e) {
            e->Release();
            ADD_FAILURE() << "the print failed";
        }
        EXPECT_EQ(shown.sources, (std::vector<std::u16string>{u"Upper Tray", u"Lower Tray"}));
        EXPECT_EQ(shown.source, 1);
        const std::string setup = setupOf(TestChild::ReadFile(fake->DocumentPath(++job)));
        EXPECT_NE(setup.find(c.fed), std::string::npos) << setup;
        EXPECT_EQ(setup.find("Broken"), std::string::npos);
        // The printing system feeds from no tray of its own beside the PPD's source.
        const std::string record = TestChild::ReadFile(fake->RecordPath(job));
        EXPECT_NE(record.find("option: "), std::string::npos) << record;
        EXPECT_EQ(record.find("media-source"), std::string::npos) << record;
    }
}

TEST_F(PrintDialogTest, ThePPDsPaperSourceChosenIsKeptWithTheDocumentForTheNextPrint) {
    {
        std::ofstream ppd(temp.path + "/tray.ppd");
        ppd << "*PPD-Adobe: \"4.3\"\n*NickName: \"Tray Laser\"\n"
               "*OpenUI *InputSlot/Paper Source: PickOne\n*DefaultInputSlot: Upper\n"
               "*InputSlot Upper/Upper Tray: \"<</MediaPosition 0>> setpagedevice\"\n"
               "*InputSlot Lower/Lower Tray: \"<</MediaPosition 1>> setpagedevice\"\n"
               "*CloseUI: *InputSlot\n";
    }
    ExpectThePaperSourceKept({"[Tray Laser]\ndefault = yes\n"
                              "media = iso_a4_210x297mm 420 500 420 500\n"
                              "sources = auto main\ndefault-source = main\nppd = tray.ppd\n",
                              u"Lower Tray", u"Upper Tray", "%%BeginFeature: *InputSlot Lower",
                              "%%BeginFeature: *InputSlot Upper", true});
}

TEST_F(PrintDialogTest, ThePrintersTrayChosenIsKeptWithTheDocumentForTheNextPrint) {
    ExpectThePaperSourceKept({"[Tray Printer]\ndefault = yes\n"
                              "media = iso_a4_210x297mm 420 500 420 500\n"
                              "sources = auto main manual\ndefault-source = main\n",
                              u"Manual Feed", u"Main Tray", "media-source=manual",
                              "media-source=main", false});
}

TEST_F(PrintDialogTest, ACancelledPageSetupLeavesThePrintAsItWas) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    dialog = [](TPrintDialogFields*) {};
    PageSetup(
        document,
        [](TPageSetupFields* fields) {
            fields->landscape = true;
            fields->scalePercent = 50;
        },
        false);
    ASSERT_TRUE(Print(document, "unchanged.ps"));
    EXPECT_EQ(PrintedPageSize(), kPortraitA4);
    TPageSetupFields seen;
    PageSetup(
        document, [](TPageSetupFields*) {}, false, &seen);
    EXPECT_FALSE(seen.landscape);
    EXPECT_EQ(seen.scalePercent, 100);
}

TEST_F(PrintDialogTest, TheDocumentsScreenIsThePrintedPagesScreen) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    dialog = [](TPrintDialogFields*) {};
    // The printer's own screen, as a new document has it: the file sets none.
    ASSERT_TRUE(Print(document, "printers.ps"));
    EXPECT_EQ(TestChild::ReadFile(printed).find("setscreen"), std::string::npos);
    SetLineScreen(document);
    ASSERT_TRUE(Print(document, "lines.ps"));
    ExpectLineScreenOnEachPage(TestChild::ReadFile(printed));
    if (gs.empty()) return;
    EXPECT_EQ(PrintedOrder(), (std::vector<int32_t>{1, 2, 3}));
}

// The PDF export screens its pages as the page setup says: the PostScript it makes of the
// layout (kept as the file by the PostScript-only method, the PDF's source otherwise) sets the
// screen up once, in the document's set-up, which every page keeps; a document that keeps the
// printer's screen sets none.
TEST_F(PrintDialogTest, TheDocumentsScreenIsTheExportedPagesScreen) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    const auto exported = [&](const std::string& name) {
        const std::string path = temp.path + "/" + name;
        TMessage request(Pdfwriter::kMsgExportPDF, nullptr);
        TempRef<Pdfwriter::CPDFSession> session;
        session.Attach(new Pdfwriter::CPDFSession(nullptr, &request));
        TToken layout;
        layout.SetToken(LayoutOf(document), nullptr);
        session->SetSource(&layout);
        TempRef<Pdfwriter::XPSOnlyMethod> method(new Pdfwriter::XPSOnlyMethod);
        session->SelectMethod(method.Get());
        TFileSpec file;
        file.SetNativePath(path);
        session->SetOutputFile(file);
        EXPECT_EQ(ErrorStatusOf([&] { session->Run(false); }), 0) << name;
        return TestChild::ReadFile(path);
    };
    const std::string plain = exported("printers.ps");
    ASSERT_NE(plain.find("%%Page: 3 "), std::string::npos) << "all three pages exported";
    EXPECT_EQ(plain.find("setscreen"), std::string::npos);
    SetLineScreen(document);
    const std::string lines = exported("lines.ps");
    const size_t at = lines.find(kLineScreen);
    ASSERT_NE(at, std::string::npos) << lines.substr(0, lines.find("%%Page: 1 "));
    EXPECT_LT(lines.find("%%BeginSetup"), at);
    EXPECT_LT(at, lines.find("%%Page: 1 ")) << "before the first page";
    EXPECT_EQ(lines.find(kLineScreen, at + 1), std::string::npos);
    EXPECT_NE(lines.find("%%Page: 3 "), std::string::npos);
}

TEST_F(PrintDialogTest, SeparationsChosenInTheDialogPrintEachPageOncePerPlate) {
    if (gs.empty()) GTEST_SKIP() << "Ghostscript is not installed";
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    dialog = [](TPrintDialogFields* fields) {
        const auto at =
            std::find(fields->colourModes.begin(), fields->colourModes.end(), kPrintSeparations);
        ASSERT_NE(at, fields->colourModes.end());
        fields->colourMode = static_cast<int32_t>(at - fields->colourModes.begin()) + 1;
        fields->allPages = false;
        fields->firstPage = 2;
        fields->lastPage = 2;
    };
    ASSERT_TRUE(Print(document, "plates.ps"));
    // The file printer prints only to a file, which the dialog shows.
    EXPECT_TRUE(shown.toFile);
    EXPECT_FALSE(shown.canChooseFile);
    // Page 2 once for each process plate, every plate with the page's text.
    EXPECT_EQ(PrintedOrder(), (std::vector<int32_t>{2, 2, 2, 2}));
    const std::string text = TestChild::ReadFile(printed);
    // Each plate names its ink, in the order cyan, magenta, yellow, black.
    size_t at = 0;
    for (const char* plate : {"Cyan", "Magenta", "Yellow", "Black"}) {
        at = text.find(std::string("%%PlateColor: ") + plate + "\n", at);
        ASSERT_NE(at, std::string::npos) << plate;
        EXPECT_NE(text.find(std::string("HeliosSeparationDict begin\n[(") + plate + ")]", at),
                  std::string::npos)
            << plate;
    }
    // Rendered on a printer that does not separate, the page's black text puts ink on the black
    // plate only.
    const HostProcess::TRunResult coverage =
        TestChild::RunOutsideTool({gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=inkcov",
                                   "-sOutputFile=-", printed});
    ASSERT_TRUE(coverage.Succeeded()) << coverage.output;
    std::vector<double> inked;
    std::istringstream lines(coverage.output);
    for (std::string line; std::getline(lines, line);) {
        double c = 0, m = 0, y = 0, k = 0;
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &c, &m, &y, &k) == 4)
            inked.push_back(c + m + y + k);
    }
    ASSERT_EQ(inked.size(), 4u) << coverage.output;
    for (size_t plate = 0; plate < 3; ++plate)
        EXPECT_EQ(inked[plate], 0.0) << "plate " << plate + 1;
    EXPECT_GT(inked[3], 0.0) << "the black plate";
    // The separations window leaves magenta out and gives cyan a screen of its own: three
    // plates, cyan's with its screen.
    separations = [](CSpotSepLoop* loop) {
        ASSERT_NE(loop, nullptr);
        TPlateSetting magenta, cyan;
        magenta.name = u"Magenta";
        magenta.printed = false;
        cyan.name = u"Cyan";
        cyan.frequency = 60;
        cyan.angle = 15;
        loop->SetPlateSettings({magenta, cyan});
    };
    ASSERT_TRUE(Print(document, "chosen.ps"));
    EXPECT_EQ(PrintedOrder(), (std::vector<int32_t>{2, 2, 2}));
    const std::string chosen = TestChild::ReadFile(printed);
    EXPECT_EQ(chosen.find("%%PlateColor: Magenta"), std::string::npos);
    const size_t cyanPlate = chosen.find("%%PlateColor: Cyan");
    ASSERT_NE(cyanPlate, std::string::npos);
    const size_t screen = chosen.find("60. 15.{dup mul exch dup mul add 1 exch sub} setscreen");
    EXPECT_GT(screen, cyanPlate);
    EXPECT_LT(screen, chosen.find("%%PlateColor: Yellow"));
    separations = nullptr;
    // The next print, in colour again, has one page per page.
    dialog = [](TPrintDialogFields* fields) { fields->colourMode = 1; };
    ASSERT_TRUE(Print(document, "colour.ps"));
    EXPECT_EQ(PrintedOrder(), (std::vector<int32_t>{1, 2, 3}));
}

// The printed file follows the document structuring conventions, so that a spooler can pick and
// reorder its pages: the header's comments, a prolog and a setup, the pages, the trailer with
// the resources the pages supplied, and no comment of what a page embeds (its own prolog, a
// resource file's header and end) standing as the file's own structure.
TEST_F(PrintDialogTest, ThePrintedFilesStructureLetsASpoolerPickItsPages) {
    if (gs.empty()) GTEST_SKIP() << "Ghostscript is not installed";
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(Print(document, "structured.ps"));
    const std::string text = TestChild::ReadFile(printed);
    // The comment lines in order; the page data is read as bytes.
    std::vector<std::string> comments;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind("%%", 0) == 0 || line.rfind("%!", 0) == 0) comments.push_back(line);
        at = end + 1;
    }
    ASSERT_FALSE(comments.empty());
    EXPECT_EQ(comments.front(), "%!PS-Adobe-3.0");
    EXPECT_EQ(comments.back(), "%%EOF");
    const auto count = [&](const std::string& start) {
        return std::count_if(comments.begin(), comments.end(),
                             [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    const auto first = [&](const std::string& start) {
        return std::find_if(comments.begin(), comments.end(),
                            [&](const std::string& line) { return line.rfind(start, 0) == 0; }) -
               comments.begin();
    };
    // Each part of the structure once, in its order.
    const char* const order[] = {"%%Creator: ",
                                 "%%CreationDate: ",
                                 "%%DocumentData: Binary",
                                 "%%DocumentSuppliedResources: (atend)",
                                 "%%EndComments",
                                 "%%BeginProlog",
                                 "%%EndProlog",
                                 "%%BeginSetup",
                                 "%%EndSetup",
                                 "%%Page: 1 1",
                                 "%%Page: 2 2",
                                 "%%Page: 3 3",
                                 "%%Trailer",
                                 "%%EOF"};
    for (size_t i = 0; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(count(order[i]), 1);
        if (i > 0) {
            EXPECT_LT(first(order[i - 1]), first(order[i]));
        }
    }
    EXPECT_EQ(count("%!"), 1);
    EXPECT_EQ(count("%%Page:"), 3);
    // Each page's resources are whole within the page, and listed in the trailer.
    int32_t open = 0;
    for (const std::string& line : comments) {
        if (line.rfind("%%Page:", 0) == 0 || line == "%%Trailer") {
            EXPECT_EQ(open, 0) << line;
        }
        if (line.rfind("%%BeginResource:", 0) == 0) ++open;
        if (line == "%%EndResource") --open;
    }
    // Each page is whole by itself: it brings its own procedure sets.
    EXPECT_EQ(count("%%BeginResource: procset VorlanoBase"), 3);
    const std::string trailer = text.substr(text.rfind("%%Trailer"));
    EXPECT_NE(trailer.find("%%DocumentSuppliedResources: procset VorlanoBase"), std::string::npos)
        << trailer;
    // A spooler picks page 2 alone, and the pages in reverse.
    const std::string psselect = TestChild::OutsideProgram("/usr/bin/psselect", "psselect");
    if (psselect.empty()) return;
    const std::string whole = printed;
    struct TCase {
        const char* pages;
        std::vector<int32_t> order;
    } const picks[] = {{"-p2", {2}}, {"-r", {3, 2, 1}}};
    int32_t run = 0;
    for (const TCase& c : picks) {
        SCOPED_TRACE(c.pages);
        printed = whole + ".picked" + std::to_string(++run) + ".ps";
        const HostProcess::TRunResult picked =
            TestChild::RunOutsideTool({psselect, "-q", c.pages, whole, printed});
        ASSERT_TRUE(picked.Succeeded()) << picked.output;
        EXPECT_EQ(PrintedOrder(), c.order);
    }
    printed = whole;
}

// A spot colour of the document that something paints with prints on a plate of its own, named
// by the colour, after the process plates; the plates chosen in the separations window are kept
// with the layout's print settings, offered again by the next print and, saved, by the reopened
// document.
TEST_F(PrintDialogTest, ASpotColourPrintsOnItsOwnPlateAndThePlatesChosenAreKept) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    CColorList* colours = document->ColorList();
    ASSERT_NE(colours, nullptr);
    TColorDraft spot;
    spot.name = u"Pantone Orange";
    spot.kind = kDocuColorSpot;
    spot.color = TDirectColor(kColorCMYK, 0, 0x8000, 0xFFFF, 0);
    const int32_t orange = CreateUserColor(colours, spot);
    ASSERT_GT(orange, 0);
    const auto plates = [this]() {
        const std::string text = TestChild::ReadFile(printed);
        std::vector<std::string> names;
        for (size_t at = text.find("%%PlateColor: "); at != std::string::npos;
             at = text.find("%%PlateColor: ", at + 1))
            names.push_back(text.substr(at + 14, text.find('\n', at) - at - 14));
        return names;
    };
    dialog = [](TPrintDialogFields* fields) {
        const auto at =
            std::find(fields->colourModes.begin(), fields->colourModes.end(), kPrintSeparations);
        ASSERT_NE(at, fields->colourModes.end());
        fields->colourMode = static_cast<int32_t>(at - fields->colourModes.begin()) + 1;
        fields->allPages = false;
        fields->firstPage = fields->lastPage = 1;
    };
    // Nothing paints with it yet: the process plates only.
    ASSERT_TRUE(Print(document, "unused.ps"));
    EXPECT_EQ(plates(), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    // Painted with, it has its plate, and every plate knows it as the document's spot ink.
    colours->Elements()->UseAt(orange);
    ASSERT_TRUE(Print(document, "spot.ps"));
    EXPECT_EQ(plates(),
              (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Pantone Orange"}));
    const std::string text = TestChild::ReadFile(printed);
    EXPECT_NE(text.find("[(Pantone Orange)][(Cyan)(Magenta)(Yellow)(Black)][(Pantone Orange)]"),
              std::string::npos);
    EXPECT_NE(text.find("[(Cyan)][(Cyan)(Magenta)(Yellow)(Black)][(Pantone Orange)]"),
              std::string::npos);
    // Magenta left out in the separations window, as the print dialog keeps it.
    separations = [](CSpotSepLoop* loop) {
        ASSERT_NE(loop, nullptr);
        TPlateSetting magenta;
        magenta.name = u"Magenta";
        magenta.printed = false;
        loop->SetPlateSettings({magenta});
        loop->StoreChoices();
    };
    ASSERT_TRUE(Print(document, "chosen.ps"));
    const std::vector<std::string> chosen = {"Cyan", "Yellow", "Black", "Pantone Orange"};
    EXPECT_EQ(plates(), chosen);
    separations = nullptr;
    ASSERT_TRUE(Print(document, "again.ps"));
    EXPECT_EQ(plates(), chosen);
    Save(document);
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    ASSERT_TRUE(Print(back, "reopened.ps"));
    EXPECT_EQ(plates(), chosen);
}

// The spot colours of a colour group print together on the group's one plate, named by the group;
// a Lab process colour prints on the process plates.
// Ten plates (four process, six spot inks painted with) are more than the separations window's
// rows: More Plates shows the rest, Earlier Plates goes back, and the choices of every page are
// kept until OK; the window's Cancel on a later page still changes nothing.
TEST_F(PrintDialogTest, TheSeparationsWindowPagesThroughMorePlatesThanItsRows) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    CColorList* colours = document->ColorList();
    ASSERT_NE(colours, nullptr);
    for (int32_t n = 1; n <= 6; ++n) {
        TColorDraft spot;
        spot.name = u"Spot " + std::u16string(1, static_cast<char16_t>(u'0' + n));
        spot.kind = kDocuColorSpot;
        spot.color = TDirectColor(kColorCMYK, 0, 0x1000 * n, 0xFFFF, 0);
        const int32_t made = CreateUserColor(colours, spot);
        ASSERT_GT(made, 0);
        colours->Elements()->UseAt(made);
    }
    dialog = [](TPrintDialogFields* fields) {
        const auto at =
            std::find(fields->colourModes.begin(), fields->colourModes.end(), kPrintSeparations);
        ASSERT_NE(at, fields->colourModes.end());
        fields->colourMode = static_cast<int32_t>(at - fields->colourModes.begin()) + 1;
        fields->allPages = false;
        fields->firstPage = fields->lastPage = 1;
    };
    constexpr int32_t kAnswerEarlier = 5;
    constexpr int32_t kAnswerMore = 6;
    bool cancelled = false;
    std::vector<TPlateSetting> after;
    separations = [&](CSpotSepLoop* loop) {
        ASSERT_NE(loop, nullptr);
        ASSERT_EQ(loop->Candidates().size(), 10u);
        TPlateSetting last;
        last.name = u"Spot 6";
        last.printed = false;
        loop->SetPlateSettings({last});
        const TProgramTemplates templates; // the window's template
        // The next page's Cancel.
        ScriptModalAnswers({kAnswerMore, kModalCancelAnswer});
        try {
            RunSeparations(loop);
        } catch (CException* e) {
            cancelled = e->IsA(kCCancelExceptionClassTag);
            if (!cancelled && e->IsA(kCErrorExceptionClassTag))
                ADD_FAILURE() << std::hex << static_cast<CErrorException*>(e)->ErrorCode();
            e->Release();
        }
        // To the next page, back and OK.
        ScriptModalAnswers({kAnswerMore, kAnswerEarlier, 1});
        RunSeparations(loop);
        after = loop->PlateSettings();
        ScriptModalAnswers({});
    };
    ASSERT_TRUE(Print(document, "ten.ps"));
    EXPECT_TRUE(cancelled) << "More Plates showed no further page";
    const auto spot6 = std::find_if(after.begin(), after.end(),
                                    [](const TPlateSetting& s) { return s.name == u"Spot 6"; });
    ASSERT_NE(spot6, after.end());
    EXPECT_FALSE(spot6->printed);
    for (const TPlateSetting& setting : after)
        if (setting.name != u"Spot 6") {
            EXPECT_TRUE(setting.printed) << std::string(setting.name.begin(), setting.name.end());
        }
    const std::string text = TestChild::ReadFile(printed);
    EXPECT_NE(text.find("%%PlateColor: Spot 5"), std::string::npos);
    EXPECT_EQ(text.find("%%PlateColor: Spot 6"), std::string::npos);
}

TEST_F(PrintDialogTest, TheSpotColoursOfAGroupPrintOnTheGroupsOnePlate) {
    StartModules();
    CMivoDocument* document = ThreePages();
    ASSERT_NE(document, nullptr);
    CColorList* colours = document->ColorList();
    ASSERT_NE(colours, nullptr);
    TColorDraft metallics;
    metallics.name = u"Metallics";
    metallics.kind = kDocuColorGroup;
    const int32_t group = CreateUserColor(colours, metallics);
    ASSERT_GT(group, 0);
    TColorDraft spot;
    spot.kind = kDocuColorSpot;
    spot.group = group;
    spot.name = u"Gold";
    spot.color = TDirectColor(kColorCMYK, 0, 0x4000, 0xFFFF, 0x2000);
    const int32_t gold = CreateUserColor(colours, spot);
    spot.name = u"Silver";
    spot.color = TDirectColor(kColorCMYK, 0, 0, 0, 0x4000);
    const int32_t silver = CreateUserColor(colours, spot);
    TColorDraft sea;
    sea.name = u"Sea";
    sea.kind = kDocuColorProcess;
    sea.color = TDirectColor(kColorLab, 0x8000, (127 - 20) * 257, (127 - 30) * 257);
    const int32_t lab = CreateUserColor(colours, sea);
    for (const int32_t painted : {gold, silver, lab}) {
        ASSERT_GT(painted, 0);
        colours->Elements()->UseAt(painted); // something paints with each
    }
    dialog = [](TPrintDialogFields* fields) {
        const auto at =
            std::find(fields->colourModes.begin(), fields->colourModes.end(), kPrintSeparations);
        ASSERT_NE(at, fields->colourModes.end());
        fields->colourMode = static_cast<int32_t>(at - fields->colourModes.begin()) + 1;
        fields->allPages = false;
        fields->firstPage = fields->lastPage = 1;
    };
    ASSERT_TRUE(Print(document, "group.ps"));
    const std::string text = TestChild::ReadFile(printed);
    std::vector<std::string> names;
    for (size_t at = text.find("%%PlateColor: "); at != std::string::npos;
         at = text.find("%%PlateColor: ", at + 1))
        names.push_back(text.substr(at + 14, text.find('\n', at) - at - 14));
    EXPECT_EQ(names, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Metallics"}));
    // The group's plate takes both its inks.
    EXPECT_NE(text.find("[(Gold)(Silver)][(Cyan)(Magenta)(Yellow)(Black)][(Gold)(Silver)]"),
              std::string::npos);
}

} // namespace print_dialog_test
