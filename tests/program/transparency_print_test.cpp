// A layout page with transparent objects printed as the user prints it, and the same document
// saved for the walk that prints and exports it in the program. The page's drawing holds an
// opaque red square, a square of half transparent blue fill over its corner and a green square
// drawn at half opacity; the PostScript file Ghostscript renders shows them as the screen does:
// the blue over the red mixed to purple, over the paper light blue, the green light green.
// A rectangle with a gradient fill prints as its gradient, one ink at each end.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/gradient_fill.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/tests/outside_tools.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "graphics/values/colour.h"
#include "host/printing/fake_printers.h"
#include "host/printing/file_printer.h"
#include "host/tests/printing/printer_test_support.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "print/testing/null_font_manager.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "tests/program/document_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace transparency_print_test {

using mivo_app_testing::MivoAppTest;
using mivo_app_testing::TAskedQuestions;
using program_testing::LayoutOf;

constexpr uint32_t kMsgPrintRequest = 0x7D1D4;
constexpr uint32_t kQuestionPrintFile = 0x9F237;
constexpr uint32_t kElemChosenFile = 0x7D137;
constexpr TGUID kFontManagerClass = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// The record element that names the component a new document starts with; the document's file
// kind and its root cluster.
constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr const char* kDocumentFileType = "C#+D";
constexpr uint32_t kDocumentClusterType = 0x6D042;
// An object's opacity (a percentage: 0x10000 opaque).
constexpr uint32_t kObjectOpacity = 0x0007D42A;
constexpr uint32_t kTypePercentage = 0xB6000;
constexpr int32_t kHalf = 0x8000;

constexpr Fixed P(int32_t points) {
    return points << 16;
}

class TransparencyPrintTest : public TDocumentFileTest<MivoAppTest> {
protected:
    TransparencyPrintTest()
        : TDocumentFileTest("transparency.vld", kDocumentFileType, kDocumentClusterType) {}

    void SetUp() override {
        TDocumentFileTest::SetUp();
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
        printed = temp.path + "/transparency.ps";
        questions.answer = [this](uint32_t question, TRecord* record) {
            if (question != kQuestionPrintFile || !record) return;
            CStr* path = CStr::Create(CStr(printed.c_str()));
            TValue value(path, kCStrClassTag);
            path->Release();
            record->SetElement(kElemChosenFile, &value, true);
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

    static CDrawContents* FirstPageDrawing(CMivoDocument* document) {
        CPages* pages = document ? LayoutOf(document) : nullptr;
        CPage* page = pages ? pages->PageAt(1) : nullptr;
        return page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    }

    // A rectangle object on top of the drawing, filled with the colour at the fill's alpha and
    // drawn at the object's opacity (both 0x10000 opaque); answers its index.
    static int32_t AddSquare(CMivoDocument* document, CDrawContents* drawing, const TRect& box,
                             const TDirectColor& colour, int32_t fillAlpha, int32_t opacity) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        if (fillAlpha != 0x10000) a.SetTypedData(kFillPropAlpha, kTypePercent, &fillAlpha, 4);
        return AddFilled(document, drawing, box, kCFillStyleClassTag, a, opacity);
    }

    // A rectangle object on top of the drawing, filled with a new style of the class made of
    // the properties `a` holds; answers its index.
    static int32_t AddFilled(CMivoDocument* document, CDrawContents* drawing, const TRect& box,
                             uint32_t styleClass, TTaggedMallocAccess& a, int32_t opacity) {
        TValue place(kTypeRect, &box, sizeof box, false);
        if (drawing->CreateElement(nullptr, kCRectDToolClassTag, nullptr, &place, nullptr,
                                   nullptr) < 0)
            return 0;
        const int32_t index = drawing->Count();
        CDrawStyleList* styles = document->DrawStyleList();
        const auto fill = static_cast<int16_t>(styles->AddStyleElement(
            styleClass, kFillRootIndex, nullptr, a.Buffer(), a.BufferSize()));
        THandle handle;
        uint32_t size = 0;
        drawing->GetObjectData(index, &handle, &size, true);
        TDrawObjHeader head;
        std::memcpy(&head, handle.Lock(), sizeof head);
        const int16_t before = head.drawStyle;
        head.drawStyle = fill; // the object takes over the new style's use
        std::memcpy(handle.Lock(), &head, sizeof head);
        if (opacity != 0x10000) {
            CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
            const TValue value(kTypePercentage, static_cast<uint32_t>(opacity));
            tool->SetObjProperty(drawing, index, &handle, size, kObjectOpacity, &value, 0, 0);
        }
        drawing->ReleaseObjectData(index, &handle, true);
        if (before) styles->UseFreeAt(before, false);
        return index;
    }

    CLoom* loom = nullptr;
    TempRef<ISorvexFactoryService> factories;
    std::unique_ptr<PrinterTest::TScopedBackEnd> backEnd;
    TAskedQuestions questions;
    std::string printed;
};

struct TPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

TPixels ReadPPM(const std::string& path) {
    TPixels pixels;
    std::ifstream in(path, std::ios::binary);
    const auto word = [&in]() {
        std::string w;
        while (in >> w && w[0] == '#') {
            std::string rest;
            std::getline(in, rest);
        }
        return w;
    };
    if (word() != "P6") return pixels;
    pixels.width = std::atoi(word().c_str());
    pixels.height = std::atoi(word().c_str());
    word();
    in.get();
    if (pixels.width <= 0 || pixels.height <= 0) return TPixels();
    pixels.rgb.resize(size_t(pixels.width) * pixels.height * 3);
    in.read(reinterpret_cast<char*>(pixels.rgb.data()), std::streamsize(pixels.rgb.size()));
    return pixels;
}

TEST_F(TransparencyPrintTest, TransparentObjectsPrintFlattenedAsTheScreenShowsThem) {
    const std::string gs = TestChild::OutsideProgram("/usr/bin/gs", "gs");
    if (gs.empty()) GTEST_SKIP() << "Ghostscript is not installed";
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CDrawContents* drawing = FirstPageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    ASSERT_GT(AddSquare(document, drawing, TRect(P(100), P(100), P(300), P(300)),
                        TDirectColor(kColorRGB, 0xFFFF, 0, 0), 0x10000, 0x10000),
              0);
    ASSERT_GT(AddSquare(document, drawing, TRect(P(200), P(200), P(400), P(400)),
                        TDirectColor(kColorRGB, 0, 0, 0xFFFF), kHalf, 0x10000),
              0);
    const int32_t green = AddSquare(document, drawing, TRect(P(100), P(450), P(200), P(550)),
                                    TDirectColor(kColorRGB, 0, 0xFFFF, 0), 0x10000, kHalf);
    ASSERT_GT(green, 0);
    TDrawObjHeader head{};
    ASSERT_TRUE(drawing->ObjectHead(green, &head));
    EXPECT_NE(head.flags & kDrawObjOpacity, 0u);

    TMessage print(kMsgPrintRequest, nullptr);
    EXPECT_EQ(LayoutOf(document)->Message(&print), 0);
    ASSERT_TRUE(std::filesystem::exists(printed));
    const std::string page = temp.path + "/page.ppm";
    const HostProcess::TRunResult rendered =
        TestChild::RunOutsideTool({gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r72",
                                   "-sDEVICE=ppmraw", "-sOutputFile=" + page, printed});
    ASSERT_TRUE(rendered.Succeeded()) << rendered.output;
    EXPECT_TRUE(rendered.output.empty()) << rendered.output;
    const TPixels pixels = ReadPPM(page);
    ASSERT_GT(pixels.width, 500);
    ASSERT_GT(pixels.height, 600);
    struct TProbe {
        const char* name;
        int x, y;
        int r, g, b;
    } probes[] = {
        {"red alone", 150, 150, 255, 0, 0},
        {"blue over red", 250, 250, 128, 0, 128},
        {"blue over the paper", 350, 350, 128, 128, 255},
        {"green at half opacity", 150, 500, 128, 255, 128},
        {"the paper", 500, 700, 255, 255, 255},
    };
    for (const TProbe& p : probes) {
        SCOPED_TRACE(p.name);
        const uint8_t* px = pixels.At(p.x, p.y);
        EXPECT_NEAR(px[0], p.r, 10);
        EXPECT_NEAR(px[1], p.g, 10);
        EXPECT_NEAR(px[2], p.b, 10);
    }

    // The objects keep their transparency when the document is saved; with
    // VORLANO_TRANSPARENCY_FIXTURE set the file goes there for the walk in the program.
    Save(document);
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CDrawContents* again = FirstPageDrawing(back);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->ObjectHead(again->Count(), &head));
    EXPECT_NE(head.flags & kDrawObjOpacity, 0u);
    if (const char* keep = std::getenv("VORLANO_TRANSPARENCY_FIXTURE")) {
        Close();
        std::filesystem::copy_file(Path(), keep, std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(TransparencyPrintTest, AGradientFillPrintsFromOneInkToTheOther) {
    const std::string gs = TestChild::OutsideProgram("/usr/bin/gs", "gs");
    if (gs.empty()) GTEST_SKIP() << "Ghostscript is not installed";
    StartModules();
    CMivoDocument* document = NewDocumentFile();
    ASSERT_NE(document, nullptr);
    CDrawContents* drawing = FirstPageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    // Red at the left, blue at the right; below it a radial one, yellow in its centre.
    const auto gradient = [&](const TRect& box, const TDirectColor& from, const TDirectColor& to,
                              uint32_t kind) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &from, kColorRecordBytes);
        a.SetTypedData(kFillPropSecondColor, kTypeDirectColor, &to, kColorRecordBytes);
        a.SetTypedData(kGradientPropKind, kTypeEnumeration, &kind, sizeof kind);
        return AddFilled(document, drawing, box, kCGradientFillClassTag, a, 0x10000);
    };
    ASSERT_GT(gradient(TRect(P(100), P(100), P(400), P(200)), TDirectColor(kColorRGB, 0xFFFF, 0, 0),
                       TDirectColor(kColorRGB, 0, 0, 0xFFFF), kCodeGradientLinear),
              0);
    ASSERT_GT(gradient(TRect(P(300), P(100), P(500), P(300)),
                       TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0),
                       TDirectColor(kColorRGB, 0, 0x8000, 0), kCodeGradientRadial),
              0);

    TMessage print(kMsgPrintRequest, nullptr);
    EXPECT_EQ(LayoutOf(document)->Message(&print), 0);
    ASSERT_TRUE(std::filesystem::exists(printed));
    const std::string page = temp.path + "/page.ppm";
    const HostProcess::TRunResult rendered =
        TestChild::RunOutsideTool({gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r72",
                                   "-sDEVICE=ppmraw", "-sOutputFile=" + page, printed});
    ASSERT_TRUE(rendered.Succeeded()) << rendered.output;
    EXPECT_TRUE(rendered.output.empty()) << rendered.output;
    const TPixels pixels = ReadPPM(page);
    ASSERT_GT(pixels.height, 400);
    // The page's drawing stands where the layout puts it: find the linear gradient's left edge
    // on its middle row, the first pixel that is not paper.
    int left = -1, row = -1;
    for (int y = 0; y < pixels.height && row < 0; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.At(x, y)[1] < 100 && pixels.At(x, y)[0] > 200) {
                row = y + 50; // the red end's top, and 50 points below it the middle
                left = x;
                break;
            }
    ASSERT_GE(left, 0) << "no red on the page";
    struct TProbe {
        const char* name;
        int x, y;
        int r, g, b;
    } probes[] = {
        {"the red end", left + 3, row, 255, 0, 0},
        {"the middle", left + 100, row, 170, 0, 85},
        {"the paper above", left + 100, row - 60, 255, 255, 255},
        {"the radial centre", left + 300, row + 50, 255, 255, 0},
        {"the paper below", left + 100, row + 60, 255, 255, 255},
    };
    for (const TProbe& p : probes) {
        SCOPED_TRACE(p.name);
        const uint8_t* px = pixels.At(p.x, p.y);
        EXPECT_NEAR(px[0], p.r, 30);
        EXPECT_NEAR(px[1], p.g, 30);
        EXPECT_NEAR(px[2], p.b, 30);
    }
    // With VORLANO_GRADIENT_FIXTURE set the document goes there for the walk in the program.
    if (const char* keep = std::getenv("VORLANO_GRADIENT_FIXTURE")) {
        Save(document);
        Close();
        std::filesystem::copy_file(Path(), keep, std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace transparency_print_test
