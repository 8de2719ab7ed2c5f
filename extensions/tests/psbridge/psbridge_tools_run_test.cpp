// The service over the system's own gs, pdfinfo and pdftops (skipped where they are missing): a
// small PDF written by the test is counted, measured, rendered and turned into an EPS with a
// TIFF preview, whose header, PostScript and preview are checked.
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/psbridge/access/pdf_access.h"
#include "extensions/psbridge/ghostscript/gs_commands.h"
#include "extensions/psbridge/pdfinfo/pdf_info.h"
#include "extensions/psbridge/service/psbridge_service.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/shapes/bitmap_interface.h"
#include "host/processes/child_process.h"
#include "host/processes/process_run.h"
#include "pictures/eps/eps_preview_header.h"
#include "testing/hand_made_pdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Sorvex;
namespace fs = std::filesystem;

// A PDF of two pages: 200 x 100 points turned by 90 degrees with a black bar, and 300 x 150.
std::string TwoPagePDF() {
    return HandMadePDF({{200, 100, 90, "0 0 0 rg 10 10 50 20 re f"}, {300, 150, 0, ""}});
}

uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

uint16_t Le16(const std::string& bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// The value of a TIFF directory entry of type SHORT or LONG.
uint32_t TIFFEntry(const std::string& tiff, uint16_t tag) {
    const uint32_t directory = Le32(tiff, 4);
    const uint16_t count = Le16(tiff, directory);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + size_t(i) * 12;
        if (Le16(tiff, entry) != tag) continue;
        return Le16(tiff, entry + 2) == 3 ? Le16(tiff, entry + 8) : Le32(tiff, entry + 8);
    }
    return 0;
}

std::string ContentOf(TStream* stream) {
    stream->SetPos(0);
    std::string bytes(size_t(stream->EoF()), '\0');
    stream->Read(int32_t(bytes.size()), bytes.data());
    return bytes;
}

// A focus of 400 x 300 points that records the shapes drawn on it.
class TSizedRecorder final : public TDrawRecorder {
public:
    void GetClipBounds(TRect* out) override { *out = TRect(0, 0, 400 << 16, 300 << 16); }
};

class PsbridgeToolsRun : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        for (const char* tool : {"gs", "pdfinfo", "pdftops"})
            if (HostProcess::FindProgram(tool).empty()) GTEST_SKIP() << "no " << tool;
        folder =
            fs::temp_directory_path() /
            ("psbridge-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // A name a shell would take apart.
        pdf = (folder / "-two pages;$(id).pdf").string();
        std::ofstream(pdf, std::ios::binary) << TwoPagePDF();
        service.Attach(new XWinPsbridgeService);
    }
    void TearDown() override {
        service.Clear();
        // The EPS conversion reaches the service through the registry; it goes again.
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        if (registry && registry->IsServiceRegistered(kPsbridgeServiceId)) {
            TempRef<IVLUnknown> held(registry->AcquireService(kPsbridgeServiceId, IID_IVLUnknown));
            registry->UnregisterService(kPsbridgeServiceId, held.Get());
        }
        std::error_code error;
        if (!folder.empty()) fs::remove_all(folder, error);
        KernelTest::TearDown();
    }
    TStream* OpenPDF() { return TFilePath(pdf).Open(kPermReadShareRead); }

    fs::path folder;
    std::string pdf;
    TempRef<XWinPsbridgeService> service;
};

TEST_F(PsbridgeToolsRun, PdfinfoCountsAndMeasuresThePages) {
    Psbridge::TPDFInfo info(Psbridge::FindPDFInfo(), pdf);
    EXPECT_EQ(info.PageCount(), 2);
    EXPECT_FALSE(info.IsProtected());
    float width = 0, height = 0;
    int32_t rotation = 0;
    ASSERT_TRUE(info.GetPageSize(1, &width, &height, &rotation));
    EXPECT_FLOAT_EQ(width, 200);
    EXPECT_FLOAT_EQ(height, 100);
    EXPECT_EQ(rotation, Psbridge::kRotation90);
    ASSERT_TRUE(info.GetPageSize(2, &width, &height, &rotation));
    EXPECT_FLOAT_EQ(width, 300);
    EXPECT_EQ(rotation, Psbridge::kRotationNone);
    EXPECT_FALSE(info.GetPageSize(0, &width, &height, &rotation));
    EXPECT_FALSE(info.GetPageSize(3, &width, &height, &rotation));
    // A file that is gone, and one that is no PDF.
    EXPECT_ERROR_STATUS(Psbridge::TPDFInfo(Psbridge::FindPDFInfo(), pdf + ".gone"),
                        kPsbridgeNoInterpreter);
    const std::string text = (folder / "text.pdf").string();
    std::ofstream(text) << "no PDF at all\n";
    EXPECT_ERROR_STATUS(Psbridge::TPDFInfo(Psbridge::FindPDFInfo(), text), kPsbridgeToolOpenFailed);
}

TEST_F(PsbridgeToolsRun, PagesRenderAtTheirScale) {
    TempRef<TStream> stream(OpenPDF());
    TempRef<IPDFStream2Raster> raster(static_cast<IPDFStream2Raster*>(
        service->AcquireConverter(stream.Get(), kPDFToRaster, IID_IPDFStream2Raster)));
    ASSERT_NE(raster.Get(), nullptr);
    TempRef<IBitmap> second(raster->Convert(1, 1, 2, 0, 0, 0));
    ASSERT_NE(second.Get(), nullptr);
    EXPECT_EQ(second->Width(), 300);
    EXPECT_EQ(second->Height(), 150);
    TempRef<IBitmap> half(raster->Convert(0.5f, 0.5f, 2, 0, 0, 0));
    ASSERT_NE(half.Get(), nullptr);
    EXPECT_EQ(half->Width(), 150);
    // A page beyond the document renders nothing.
    TempRef<IBitmap> none(raster->Convert(1, 1, 9, 0, 0, 0));
    EXPECT_TRUE(none.Get() == nullptr || none->Width() == 0);
    // The file stream's own file is used, and stays.
    EXPECT_TRUE(fs::exists(pdf));
}

TEST_F(PsbridgeToolsRun, APageBecomesAnEPSWithATIFFPreview) {
    TempRef<TStream> stream(OpenPDF());
    TempRef<IPDFStream2Stream> converter(static_cast<IPDFStream2Stream*>(
        service->AcquireConverter(stream.Get(), kPDFToEPS, IID_IPDFStream2Stream)));
    ASSERT_NE(converter.Get(), nullptr);
    TempRef<TStream> out(new TTempStream);
    ASSERT_TRUE(converter->Convert(out.Get(), 2, 0));
    const std::string bytes = ContentOf(out.Get());
    TEPSPreviewHeader header;
    ASSERT_TRUE(header.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(header.postScriptStart, 30u);
    EXPECT_EQ(header.metafileStart, 0u);
    EXPECT_EQ(Le16(bytes, 28), 0xFFFF);
    EXPECT_EQ(header.tiffStart % 2, 0u);
    EXPECT_EQ(header.tiffStart, 30 + header.postScriptLength + header.postScriptLength % 2);
    EXPECT_EQ(header.tiffStart + header.tiffLength, bytes.size());
    const std::string postScript = bytes.substr(30, header.postScriptLength);
    EXPECT_EQ(postScript.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
    TRect box;
    ASSERT_TRUE(Psbridge::ReadEPSBoundingBox(postScript, &box));
    EXPECT_EQ(box.right - box.left, 300 << 16);
    EXPECT_EQ(box.bottom - box.top, 150 << 16);
    // The preview: little-endian RGB at 96 dots per inch, 300 x 150 points as 400 x 200 pixels.
    const std::string tiff = bytes.substr(header.tiffStart, header.tiffLength);
    EXPECT_EQ(tiff.substr(0, 4), std::string("II*\0", 4));
    EXPECT_EQ(TIFFEntry(tiff, 256), 400u); // width
    EXPECT_EQ(TIFFEntry(tiff, 257), 200u); // height
    EXPECT_EQ(TIFFEntry(tiff, 262), 2u);   // RGB
    EXPECT_EQ(TIFFEntry(tiff, 277), 3u);   // samples per pixel
    EXPECT_EQ(TIFFEntry(tiff, 259), 1u);   // no compression
    // A page beyond the document fails with pdftops's exit code.
    TempRef<TStream> again(new TTempStream);
    const int32_t status = ErrorStatusOf([&] { converter->Convert(again.Get(), 7, 0); });
    EXPECT_TRUE(status == kPsbridgeToolFailed || status == kPsbridgeToolOpenFailed) << status;
}

TEST_F(PsbridgeToolsRun, TheAccessKnowsTheDocumentAndCopiesAStream) {
    std::ifstream file(pdf, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    TempRef<TStream> memory(new TTempStream);
    const std::string data = bytes.str();
    memory->Write(int32_t(data.size()), data.data());
    memory->SetPos(0);
    TempRef<IPDFAccess> access(static_cast<IPDFAccess*>(service->AcquirePDFAccess(memory.Get())));
    ASSERT_NE(access.Get(), nullptr);
    auto* own = static_cast<XWinPDFAccess*>(access.Get());
    const std::string copy = own->File();
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(access->GetState(), kPDFStateReadable);
    EXPECT_EQ(access->CountPages(), 2);
    access->SetPage(3);
    EXPECT_EQ(own->CurrentPage(), 0);
    access->SetPage(2);
    EXPECT_EQ(own->CurrentPage(), 2);
    access.Clear();
    EXPECT_FALSE(fs::exists(copy));
}

} // namespace

namespace {

TEST_F(PsbridgeToolsRun, TheAccessDrawsThePagePreviewFittedIntoTheFocus) {
    TempRef<TStream> stream(OpenPDF());
    TempRef<IPDFAccess> access(static_cast<IPDFAccess*>(service->AcquirePDFAccess(stream.Get())));
    auto* own = static_cast<XWinPDFAccess*>(access.Get());
    TempRef<TSizedRecorder> focus(new TSizedRecorder);
    // No page chosen: nothing is drawn.
    access->DrawPage(focus.Get());
    EXPECT_TRUE(focus->drawn.empty());
    access->SetPage(2);
    // Without program threads the first drawing shows the waiting text and renders the page
    // in the caller; the next one shows it.
    access->DrawPage(focus.Get());
    ASSERT_EQ(focus->drawn.size(), 1u);
    EXPECT_EQ(focus->drawn[0].kind, kShapeText);
    EXPECT_EQ(own->PreviewPage(), 2);
    access->DrawPage(focus.Get());
    // The paper, then the page's bitmap.
    ASSERT_EQ(focus->drawn.size(), 3u);
    EXPECT_EQ(focus->drawn[1].kind, kShapeRect);
}

TEST(PsbridgeAccess, PagesFitTheFocusTurnedAsTheyAre) {
    const TPoint focus(400 << 16, 300 << 16);
    const struct {
        float width, height;
        int32_t rotation;
        float scale;
    } cases[] = {{200, 100, Psbridge::kRotationNone, 2.0f},
                 {200, 100, Psbridge::kRotation90, 1.5f},
                 {200, 100, Psbridge::kRotation270, 1.5f},
                 {800, 300, Psbridge::kRotation180, 0.5f},
                 {0, 100, Psbridge::kRotationNone, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(XWinPDFAccess::FitScale(c.width, c.height, c.rotation, focus), c.scale)
            << c.width << " " << c.rotation;
}

} // namespace

namespace {

TEST_F(PsbridgeToolsRun, ADocumentThatNeedsAPasswordIsProtected) {
    // Ghostscript's documents: one that needs its password to be opened, one whose owner keeps
    // the rights, and one of neither.
    const std::string ps = (folder / "two.ps").string();
    std::ofstream(ps) << "%!PS\nshowpage\nshowpage\n";
    const struct {
        const char* name;
        std::vector<std::string> passwords;
        int32_t state;
    } cases[] = {{"user.pdf", {"-sOwnerPassword=owner", "-sUserPassword=user"}, kPDFStateProtected},
                 {"owner.pdf", {"-sOwnerPassword=owner"}, kPDFStateProtected},
                 {"open.pdf", {}, kPDFStateReadable}};
    for (const auto& c : cases) {
        const std::string made = (folder / c.name).string();
        HostProcess::TRunRequest request;
        request.arguments = {HostProcess::FindProgram("gs"), "-q", "-dNOPAUSE", "-dBATCH",
                             "-sDEVICE=pdfwrite"};
        request.arguments.insert(request.arguments.end(), c.passwords.begin(), c.passwords.end());
        request.arguments.push_back("-sOutputFile=" + made);
        request.arguments.push_back(ps);
        ASSERT_TRUE(HostProcess::Run(request).Succeeded()) << c.name;
        TempRef<TStream> stream(TFilePath(made).Open(kPermReadShareRead));
        TempRef<IPDFAccess> access(
            static_cast<IPDFAccess*>(service->AcquirePDFAccess(stream.Get())));
        ASSERT_NE(access.Get(), nullptr);
        EXPECT_EQ(access->GetState(), c.state) << c.name;
    }
    // pdfinfo's own words for a password it lacks, and its other failures.
    EXPECT_ERROR_STATUS(Psbridge::CheckPDFToolExit(1, "Command Line Error: Incorrect password\n"),
                        kPsbridgeToolProtected);
    EXPECT_ERROR_STATUS(Psbridge::CheckPDFToolExit(1, "Syntax Error: Couldn't read xref\n"),
                        kPsbridgeToolOpenFailed);
    EXPECT_ERROR_STATUS(Psbridge::CheckPDFToolExit(4), kPsbridgeToolProtected);
}

} // namespace
