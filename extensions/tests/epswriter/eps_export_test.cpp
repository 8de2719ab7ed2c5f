// The EPS export: its bounding-box comments, the PostScript the program's focus writes for a
// view, and the file layout with and without the binary header and TIFF preview.
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/services/class_factory.h"
#include "core/streams/temp_stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/child_process.h"
#include "core/tests/outside_tools.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/epswriter/eps_export.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "pictures/eps/eps_preview_header.h"
#include "print/testing/null_font_manager.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/hooks/ask_user_service.h"
#include "core/collections/property_dict.h"
#include "runtime/application/application.h"
#include "runtime/extensions/domain.h"
#include "testing/test_paths.h"
#include "transfer/translator_registry/translator_registry.h"
#include "ui/views/view.h"

extern CDomain* gOwnDomain;

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

namespace {

constexpr TGUID kFontManagerClassId = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// A view that draws one filled rectangle.
class TBoxView final : public CView {
public:
    explicit TBoxView(const TRect* frame = nullptr) : CView(nullptr, nullptr, frame, 0) {}
    void Display(IFocus* focus, uint16_t) override {
        TRect box(10 << 16, 10 << 16, 60 << 16, 30 << 16);
        focus->DrawShape(RShape(kShapeRect, &box, kShapeCopy));
        ++drawn;
    }
    int drawn = 0;
};

// A view of one object that also draws a neighbour reaching far beyond its own frame, as the
// view of an object selected in a drawing draws the objects around it.
class TSpillingView final : public CView {
public:
    explicit TSpillingView(const TRect* frame) : CView(nullptr, nullptr, frame, 0) {}
    void Display(IFocus* focus, uint16_t) override {
        TRect neighbour(-40 << 16, -40 << 16, 200 << 16, 200 << 16);
        focus->DrawShape(RShape(kShapeRect, &neighbour, kShapeCopy));
    }
};

std::string ContentOf(TStream* stream) {
    stream->SetPos(0);
    std::string bytes(size_t(stream->EoF()), '\0');
    stream->Read(int32_t(bytes.size()), bytes.data());
    return bytes;
}

class EPSExport : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        resources = std::make_unique<TEnglishProgramResources>();
        program.Attach(AcquireSorvexFactoryService());
        ASSERT_TRUE(program);
        RegisterMadeFactory(program.Get(), kFontManagerClassId,
                            new TSorvexClassFactory<print_testing::XNullFontManager>, nullptr);
        view.Attach(new TBoxView);
    }
    void TearDown() override {
        view.Clear();
        program->UnregisterFactory(kFontManagerClassId);
        program.Clear();
        resources.reset();
        KernelTest::TearDown();
    }
    std::string Export(uint32_t preview) {
        TempRef<CEPSExport> exporter(new CEPSExport);
        TMessage request(kMsgTranslate, nullptr);
        TValue kind(kTypeEnumeration, uintptr_t(preview));
        request.SetElement(kElemEPSPreview, &kind, true);
        exporter->ReadOptions(&request);
        TempRef<TStream> out(new TTempStream);
        CStr title("plan.eps");
        exporter->WriteEPS(view.Get(), TPoint(int32_t(100.5 * 65536), int32_t(50.25 * 65536)),
                           nullptr, &title, out.Get());
        return ContentOf(out.Get());
    }

    std::unique_ptr<TEnglishProgramResources> resources;
    TempRef<ISorvexFactoryService> program;
    TempRef<TBoxView> view;
};

TEST(EPSBoundingBox, WholePointsRoundUpAndExactOnes) {
    const struct {
        TPoint size;
        const char* lines;
    } cases[] = {
        {TPoint(int32_t(100.5 * 65536), int32_t(50.25 * 65536)),
         "%%BoundingBox: 0 0 101 51\n%%HiResBoundingBox: 0 0 100.5 50.25\n"},
        {TPoint(612 << 16, 792 << 16),
         "%%BoundingBox: 0 0 612 792\n%%HiResBoundingBox: 0 0 612 792\n"},
        {TPoint(1, 0), "%%BoundingBox: 0 0 1 0\n%%HiResBoundingBox: 0 0 0 0\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EPSBoundingBoxLines(c.size), c.lines);
}

TEST_F(EPSExport, WithoutPreviewTheFileIsThePostScript) {
    const std::string eps = Export(kEPSPreviewNone);
    EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u) << eps.substr(0, 80);
    EXPECT_NE(eps.find("%%Title: plan.eps\n"), std::string::npos);
    const size_t box = eps.find("%%BoundingBox: 0 0 101 51\n");
    ASSERT_NE(box, std::string::npos);
    EXPECT_LT(box, eps.find("%%EndComments"));
    EXPECT_NE(eps.find("%%HiResBoundingBox: 0 0 100.5 50.25\n"), std::string::npos);
    const size_t showpage = eps.rfind("showpage\n");
    ASSERT_NE(showpage, std::string::npos);
    EXPECT_LT(showpage, eps.rfind("%%Trailer"));
    EXPECT_EQ(eps.find("setpagedevice"), std::string::npos);
    EXPECT_EQ(view->drawn, 1);
}

TEST_F(EPSExport, WithATIFFPreviewTheHeaderNamesBothSections) {
    const std::string eps = Export(kEPSPreviewTIFF);
    TEPSPreviewHeader header;
    ASSERT_TRUE(header.Read(reinterpret_cast<const uint8_t*>(eps.data()), eps.size()));
    EXPECT_EQ(header.postScriptStart, 30u);
    EXPECT_EQ(eps.compare(30, 24, "%!PS-Adobe-3.0 EPSF-3.0\n"), 0);
    EXPECT_EQ(header.metafileStart, 0u);
    EXPECT_EQ(header.tiffStart % 2, 0u);
    EXPECT_EQ(header.tiffStart, 30 + header.postScriptLength + header.postScriptLength % 2);
    // The PostScript section ends with its trailer; a pad byte belongs to neither section.
    const std::string postScript = eps.substr(30, header.postScriptLength);
    EXPECT_NE(postScript.rfind("%%EOF"), std::string::npos);
    ASSERT_GT(header.tiffLength, 8u);
    EXPECT_EQ(header.tiffStart + header.tiffLength, eps.size());
    EXPECT_EQ(eps.substr(header.tiffStart, 4), std::string("II*\0", 4));
    EXPECT_EQ(uint8_t(eps[28]), 0xFF);
    EXPECT_EQ(uint8_t(eps[29]), 0xFF);
    // The view drew into the PostScript and into the preview.
    EXPECT_EQ(view->drawn, 2);
}

TEST_F(EPSExport, UnknownOptionsAreRefused) {
    TempRef<CEPSExport> exporter(new CEPSExport);
    TMessage request(kMsgTranslate, nullptr);
    TValue kind(kTypeEnumeration, uintptr_t(0x41424344));
    request.SetElement(kElemEPSPreview, &kind, true);
    exporter->ReadOptions(&request);
    TempRef<TStream> out(new TTempStream);
    EXPECT_ERROR_STATUS(
        exporter->WriteEPS(view.Get(), TPoint(72 << 16, 72 << 16), nullptr, nullptr, out.Get()),
        kStatusEPSBadOption);
    EXPECT_EQ(out->EoF(), 0);
    // A boolean font option: false is "not embedded"; no element is the default.
    TValue noFonts(kTypeBoolean, uintptr_t(0));
    request.SetElement(kElemEPSFonts, &noFonts, true);
    exporter->ReadOptions(&request);
    EXPECT_EQ(exporter->FontOption(), kEPSFontsNotEmbedded);
    // The options dialog's check box gives the preview as a boolean.
    TValue noPreview(kTypeBoolean, uintptr_t(0));
    request.SetElement(kElemEPSPreview, &noPreview, true);
    exporter->ReadOptions(&request);
    EXPECT_EQ(exporter->PreviewKind(), kEPSPreviewNone);
    TValue withPreview(kTypeBoolean, uintptr_t(1));
    request.SetElement(kElemEPSPreview, &withPreview, true);
    exporter->ReadOptions(&request);
    EXPECT_EQ(exporter->PreviewKind(), kEPSPreviewTIFF);
    TMessage plain(kMsgTranslate, nullptr);
    exporter->ReadOptions(&plain);
    EXPECT_EQ(exporter->PreviewKind(), kEPSPreviewTIFF);
    EXPECT_EQ(exporter->FontOption(), kEPSFontsEmbedded);
}

} // namespace

namespace {

TEST_F(EPSExport, TheDescriptionNamesTheOptionsChosen) {
    TTestDomainList domains(TestBuildPath("program/Resources"));
    CDomain* saved = gOwnDomain;
    gOwnDomain = domains.Add("epswriter");
    TempRef<CEPSExport> exporter(new CEPSExport);
    TMessage request(kMsgTranslate, nullptr);
    exporter->ReadOptions(&request);
    TempRef<CStr> text(exporter->DescribeOptions());
    EXPECT_EQ(text->ToUTF8(), "with a TIFF preview, fonts embedded");
    TValue noPreview(kTypeBoolean, uintptr_t(0));
    request.SetElement(kElemEPSPreview, &noPreview, true);
    TValue noFonts(kTypeBoolean, uintptr_t(0));
    request.SetElement(kElemEPSFonts, &noFonts, true);
    // Choosing the format in the dialog reads the options and offers its options button.
    EXPECT_EQ(exporter->SelectedByUser(true, nullptr, 0, &request, nullptr), 1);
    text.Attach(exporter->DescribeOptions());
    EXPECT_EQ(text->ToUTF8(), "without a preview, fonts not embedded");
    EXPECT_EQ(exporter->SelectedByUser(false, nullptr, 0, nullptr, nullptr), 0);
    gOwnDomain = saved;
}

} // namespace

namespace {

// An object shown through a view of its own (as a drawing answers the view of what it holds).
class TViewOwner final : public CObject {
public:
    explicit TViewOwner(CView* view) : view(view) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kCViewClassTag) return CObject::GetProperty(tag, out, parameter, flag);
        if (out) out->Set(static_cast<CObject*>(view), kCViewClassTag);
        return 0;
    }
    CView* view;
};

// The object's own view exported through the translate message, without a preview: the
// exporter's answer and the file written.
int32_t ExportOwnView(CView* own, std::string* eps) {
    TempRef<TViewOwner> owner(new TViewOwner(own));
    const TToken token(owner.Get(), nullptr);
    TempRef<TStream> out(new TTempStream);
    TValue none(kTypeEnumeration, uintptr_t(kEPSPreviewNone));
    TMessage request(kMsgTranslate, nullptr, 0, 3, kElemTranslateSourceToken, kEncodeCopy, &token,
                     kElemTranslateTargetObject, kEncodeObject, out.Get(), 0u, kElemEPSPreview,
                     kEncodeCopy, &none);
    TempRef<CEPSExport> exporter(new CEPSExport);
    const int32_t answer = exporter->HandleTranslate(&request);
    *eps = ContentOf(out.Get());
    return answer;
}

TEST_F(EPSExport, AnObjectsOwnViewIsWrittenInsideABoxOfItsSize) {
    const TRect frame(0, 0, int32_t(123.5 * 65536), 80 << 16);
    TempRef<TBoxView> own(new TBoxView(&frame));
    std::string eps;
    EXPECT_EQ(ExportOwnView(own.Get(), &eps), 0);
    EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u) << eps.substr(0, 80);
    EXPECT_NE(eps.find("%%BoundingBox: 0 0 124 80\n"), std::string::npos);
    EXPECT_NE(eps.find("%%HiResBoundingBox: 0 0 123.5 80\n"), std::string::npos);
    // Written into a stream, the file has no name to give as its title.
    EXPECT_EQ(eps.find("%%Title:"), std::string::npos);
    EXPECT_EQ(own->drawn, 1);
    // An object without a view of its own has nothing to export.
    std::string nothing;
    EXPECT_ERROR_STATUS(ExportOwnView(nullptr, &nothing), kStatusEPSMissing);
}

// What the view draws beyond its frame stays out of the file: Ghostscript finds nothing
// drawn outside the bounding box the file gives (without the clip it finds the neighbour's
// 200 points).
TEST_F(EPSExport, NothingIsDrawnOutsideTheBoundingBox) {
    const std::string gs = TestChild::OutsideProgram("/usr/bin/gs", "gs");
    if (gs.empty()) GTEST_SKIP() << "Ghostscript is not installed";
    const TRect frame(0, 0, 50 << 16, 30 << 16);
    TempRef<TSpillingView> own(new TSpillingView(&frame));
    std::string eps;
    ASSERT_EQ(ExportOwnView(own.Get(), &eps), 0);
    ASSERT_NE(eps.find("%%BoundingBox: 0 0 50 30\n"), std::string::npos);
    TestChild::TTempFolder folder;
    const std::string path = folder.path + "/spill.eps";
    std::ofstream(path, std::ios::binary) << eps;
    const HostProcess::TRunResult boxes = TestChild::RunOutsideTool(
        {gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", path});
    ASSERT_TRUE(boxes.Succeeded()) << boxes.output;
    std::istringstream lines(boxes.output);
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        int left = 0, bottom = 0, right = 0, top = 0;
        if (std::sscanf(line.c_str(), "%%%%BoundingBox: %d %d %d %d", &left, &bottom, &right,
                        &top) != 4)
            continue;
        found = true;
        EXPECT_GE(left, 0) << line;
        EXPECT_GE(bottom, 0) << line;
        // The device rounds what it found out to the next whole point.
        EXPECT_LE(right, 51) << line;
        EXPECT_LE(top, 31) << line;
    }
    EXPECT_TRUE(found) << boxes.output;
}

} // namespace

namespace {

// The user's answer to the options dialog: fills the record, or cancels when it has no answer.
class TEPSOptionsAnswer final : public IAskUserService {
public:
    explicit TEPSOptionsAnswer(std::function<void(TRecord*)> answer)
        : answer(std::move(answer)), before(gAskUserService) {
        gAskUserService = this;
    }
    ~TEPSOptionsAnswer() override { gAskUserService = before; }
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked = question;
        if (!answer) Cancel();
        answer(record);
    }
    std::function<void(TRecord*)> answer;
    IAskUserService* before;
    uint32_t asked = 0;
};

class EPSKeptOptions : public mivo_app_testing::MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        app->LoadPreferences();
    }
    uint32_t Kept(uint32_t tag) {
        TValue kept;
        if (app->UIPreferences()->GetDictProperty(tag, &kept) < 0 || kept.IsEmpty()) return 0;
        return static_cast<uint32_t>(kept.GetEnumeration());
    }
};

TEST_F(EPSKeptOptions, TheOptionsChosenAreKeptForTheNextExport) {
    // The user turns the preview off and keeps the fonts out.
    TEPSOptionsAnswer dialog([](TRecord* written) {
        TValue off(kTypeBoolean, uintptr_t(0));
        written->SetElement(kElemEPSPreview, &off, true);
        written->SetElement(kElemEPSFonts, &off, true);
    });
    TempRef<CEPSExport> exporter(new CEPSExport);
    TRecord options(0);
    exporter->OptionsDialog(&options);
    EXPECT_EQ(dialog.asked, kEPSOptionsDialog);
    EXPECT_EQ(Kept(kElemEPSPreview), kEPSPreviewNone);
    EXPECT_EQ(Kept(kElemEPSFonts), kEPSFontsNotEmbedded);
    // A later export that names no options takes the kept ones; one that names them, its own.
    TempRef<CEPSExport> later(new CEPSExport);
    TRecord none(0);
    EXPECT_EQ(later->SelectedByUser(true, nullptr, 0, &none, nullptr), 1);
    EXPECT_EQ(later->PreviewKind(), kEPSPreviewNone);
    EXPECT_EQ(later->FontOption(), kEPSFontsNotEmbedded);
    TRecord own(0);
    TValue tiff(kTypeEnumeration, uintptr_t(kEPSPreviewTIFF));
    own.SetElement(kElemEPSPreview, &tiff, true);
    later->ReadOptions(&own, true);
    EXPECT_EQ(later->PreviewKind(), kEPSPreviewTIFF);
    EXPECT_EQ(later->FontOption(), kEPSFontsNotEmbedded);
    // Without the preferences the defaults stand.
    later->ReadOptions(&none, false);
    EXPECT_EQ(later->PreviewKind(), kEPSPreviewTIFF);
    EXPECT_EQ(later->FontOption(), kEPSFontsEmbedded);
}

TEST_F(EPSKeptOptions, ACancelledDialogKeepsTheRecordAndThePreferencesAsTheyWere) {
    TEPSOptionsAnswer dialog(nullptr);
    TempRef<CEPSExport> exporter(new CEPSExport);
    TRecord options(0);
    EXPECT_NE(ErrorStatusOf([&] { exporter->OptionsDialog(&options); }), 0);
    EXPECT_EQ(options.ElementCount(), 0);
    EXPECT_EQ(Kept(kElemEPSPreview), 0u);
    EXPECT_EQ(Kept(kElemEPSFonts), 0u);
}

} // namespace
