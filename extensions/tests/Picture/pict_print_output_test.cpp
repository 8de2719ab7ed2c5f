// A picture printed on its own through a real print job, to a PostScript file. First tiles:
// Ghostscript renders the file, and Pillow compares the overlap of neighbouring tiles; the
// picture there is read by a reader of the test that writes, through the focus it is given, a
// field of grey squares of different greys over the picture's frame. Then real bitmap pictures
// (JPEG, PNG, TIFF), whose PostScript Ghostscript turns into a PDF as the PDF export does:
// Poppler lists their images and renders a cropped one. Everything else is the program's: the
// job and its page loop, the picture's print handler cutting the tiles, the temporary picture
// view, the reader chosen for a PostScript focus.
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/tests/outside_tools.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_print_handler.h"
#include "extensions/Picture/component/pict_view.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/Picture/pixel_fixtures.h"
#include "extensions/tests/Picture/test_bitmap_reader.h"
#include "graphics/focus/focus_interfaces.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/testing/null_font_manager.h"
#include "print/tests/win/win_print_fixture.h"
#include "runtime/tests/dispatch_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace pict_print_output_test {

constexpr TGUID kFontManagerClass = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
constexpr int32_t kDpi = 144;
constexpr Fixed kOverlap = 36 * kPt;

// Squares of 18 points whose greys repeat only every eleven squares each way: two strips match
// only where they show the same part of the picture (or one 198 points away).
constexpr char kGreySquares[] =
    "gsave [^0 ^1 ^2 ^3 ^4 ^5] concat ^6 ^7 translate 0 0 ^8 ^9 rectclip\n"
    "3 dict begin 0 18 ^9 {/y exch def 0 18 ^8 {/x exch def\n"
    "x 18 idiv dup mul 7 mul y 18 idiv 13 mul add x 18 idiv y 18 idiv mul 5 mul add 11 mod\n"
    "11 div setgray x y 18 18 rectfill} for} for end grestore\n";

// The reader of the test's pictures: on a PostScript focus it writes the grey squares over the
// frame, placed by the focus's transformation as the painting code places what it draws.
class TGreySquaresReader : public TTestBitmapReader {
public:
    bool CheckSkills(uint16_t skill, CPictContents*) override {
        return skill == kPictSkillPostScript;
    }
    bool Draw(IFocus* focus, TDirectColor*, const TRect& frame, const TRect*, uint32_t, CPictView*,
              CPictContents*) override {
        TempRef<Sorvex::IPSFocus> writer;
        TempRef<Sorvex::IFocusCTM> matrix;
        if (!writer.AcquireFrom(focus, Sorvex::IID_IPSFocus) ||
            !matrix.AcquireFrom(focus, Sorvex::kIID_IFocusCTM))
            return false;
        TSMatrix m;
        matrix->GetCTM(&m);
        writer->WriteFixed(kGreySquares, 10, m.a, m.b, m.c, m.d, m.tx, m.ty, frame.left, frame.top,
                           frame.right - frame.left, frame.bottom - frame.top);
        return true;
    }
};

class TGreySquaresPicture : public CPictContents {
public:
    using CPictContents::CPictContents;
    CPictReader* NewReaderOfClass(uint32_t) override { return new TGreySquaresReader; }
};

CPictContents* MakeGreySquaresPicture(CObject* placeholder) {
    return new TGreySquaresPicture(placeholder, 0);
}

// Each pair of neighbouring tiles, rendered at kDpi: the mean difference of the strips the
// overlap should show on both, the shift (in pixels, within 8) at which the strips agree best,
// and how much the strip varies (so that an empty strip cannot pass).
constexpr char kCompareTiles[] = R"(
import sys
from PIL import Image, ImageChops, ImageStat
folder = sys.argv[1]
k = float(sys.argv[2]) / 72
pw, ph, o = (float(v) for v in sys.argv[3:6])
cols, rows = int(sys.argv[6]), int(sys.argv[7])
pages = [Image.open('%s/page-%d.png' % (folder, n)).convert('L') for n in range(1, cols * rows + 1)]
cx, cy = ImageChops.invert(pages[0]).getbbox()[:2]
w, h, ow = round(pw * k), round(ph * k), round(o * k)
def mean(a, b):
    return ImageStat.Stat(ImageChops.difference(a, b)).mean[0]
def pair(kind, first, second, strip, at):
    shown = second.crop(strip(0, 0))
    diffs = {s: mean(first.crop(strip(at, s)), shown) for s in range(-8, 9)}
    best = min(diffs, key=diffs.get)
    print(kind, round(diffs[0], 3), best, round(ImageStat.Stat(shown).stddev[0], 1))
for r in range(rows):
    for c in range(cols - 1):
        pair('across', pages[r * cols + c], pages[r * cols + c + 1],
             lambda at, s: (cx + at + s, cy, cx + at + s + ow, cy + h), round((pw - o) * k))
for r in range(rows - 1):
    for c in range(cols):
        pair('down', pages[r * cols + c], pages[(r + 1) * cols + c],
             lambda at, s: (cx, cy + at + s, cx + w, cy + at + s + ow), round((ph - o) * k))
)";

class PictPrintOutputTest : public WinPrintTest {
protected:
    void SetUp() override {
        WinPrintTest::SetUp();
        app = MakeDispatchProgram(&main, &loom);
        factories.Attach(AcquireSorvexFactoryService());
        TempRef<ISorvexClassFactory> factory;
        factory.Attach(new TSorvexClassFactory<print_testing::XNullFontManager>);
        factories->RegisterFactory(kFontManagerClass, factory.Get(), nullptr);
        sFile = temporary.path + "/picture.ps";
        chooserBefore = SetPrintFileChooser(&Choose);
        shownBefore = CPictView::GhostscriptErrorShown();
        module = std::make_unique<CPictModule>();
        doc = std::make_unique<pict_test::TDocumentFile>(temporary.path + "/print.vdoc");
    }
    void TearDown() override {
        doc.reset();
        module.reset();
        CPictView::SetGhostscriptErrorShown(shownBefore);
        SetPrintFileChooser(chooserBefore);
        factories->UnregisterFactory(kFontManagerClass);
        factories.Clear();
        loom->KillThreads();
        app->Release();
        loom->Release();
        WinPrintTest::TearDown();
    }
    static bool Choose(const CStr*, CStr* path) {
        *path = CStr(sFile.c_str());
        return true;
    }
    // The picture's print handler runs the whole job, as the print command does, to the file.
    void PrintToFile(CPPrintHandler* printing) {
        TRecord settings(kRecordTypePrintSettings);
        TValue on(kTypeBoolean, 1u);
        settings.SetElement(kPropPrintToFile, &on, true);
        TempRef<TMessage> command(new TMessage(0, nullptr));
        command->SetElement(kParamPrintSettings, &settings, true);
        printing->Print(0, command.Get(), driver, 0);
    }

    static inline std::string sFile;
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    TempRef<ISorvexFactoryService> factories;
    TPrintFileChooser chooserBefore = nullptr;
    bool shownBefore = false;
    std::unique_ptr<CPictModule> module;
    std::unique_ptr<pict_test::TDocumentFile> doc;
};

TEST_F(PictPrintOutputTest, TilesRenderAsPagesAndNeighboursShareTheOverlap) {
    const std::string gs = TestChild::OutsideProgram("/usr/bin/gs", "gs");
    if (gs.empty()) GTEST_SKIP() << "Ghostscript is not installed";
    const std::string python = TestChild::OutsideProgram("/usr/bin/python3", "python3");
    if (python.empty() || !TestChild::RunOutsideTool({python, "-c", "import PIL"}).Succeeded())
        GTEST_SKIP() << "python3-pil is not installed";
    CPictContents* picture = doc->NewPicture(&MakeGreySquaresPicture);
    picture->SetPictData(pict_test::StreamOf(pict_test::Bytes(64, 0x5A)), kPictTypePNG);
    picture->AttachPrintHandler();
    auto* printing = static_cast<CPPrintHandler*>(picture->FindBehavior(kCPPrintHandlerClassTag));
    ASSERT_NE(printing, nullptr);
    // The overlap, as the picture's print dictionary keeps it.
    const TValue overlap(kMeasureHorizontalSize, uint32_t(kOverlap));
    const TValue ownEntry(kTypeTag, kParamOwnEntrySet);
    ASSERT_GE(printing->SetProperty(kPropPrintAreaSize, &overlap, &ownEntry), 0);
    TPoint page;
    ASSERT_EQ(printing->GetPrintSize(kPrintPhaseAfterDialog, &page, nullptr, nullptr), 0);
    ASSERT_GT(page.x, 4 * kOverlap);
    // Two pages less the overlap each way: two columns, two rows, and the picture's centre
    // (where its text stands) in the middle of the overlaps.
    picture->PictInfo().size = TPoint(2 * page.x - kOverlap, 2 * page.y - kOverlap);

    PrintToFile(printing);
    EXPECT_EQ(printing->Columns(), 2);
    EXPECT_EQ(printing->Rows(), 2);
    EXPECT_EQ(printing->PrintSize(), page);
    ASSERT_TRUE(std::filesystem::exists(sFile));

    const std::string pages = temporary.path + "/pages";
    std::filesystem::create_directories(pages);
    const HostProcess::TRunResult rendered = TestChild::RunOutsideTool(
        {gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m",
         "-r" + std::to_string(kDpi), "-sOutputFile=" + pages + "/page-%d.png", sFile});
    ASSERT_TRUE(rendered.Succeeded()) << rendered.output;
    EXPECT_TRUE(rendered.output.empty()) << rendered.output;
    int32_t count = 0;
    while (std::filesystem::exists(pages + "/page-" + std::to_string(count + 1) + ".png"))
        ++count;
    EXPECT_EQ(count, printing->Columns() * printing->Rows());
    ASSERT_EQ(count, 4);

    auto points = [](Fixed v) { return std::to_string(v / 65536.0); };
    const HostProcess::TRunResult compared =
        TestChild::RunOutsideTool({python, "-c", kCompareTiles, pages, std::to_string(kDpi),
                                   points(page.x), points(page.y), points(kOverlap), "2", "2"});
    ASSERT_TRUE(compared.Succeeded()) << compared.output;
    std::istringstream lines(compared.output);
    std::string kind;
    double difference = 0;
    int32_t shift = 0;
    double spread = 0;
    std::vector<std::string> pairs;
    while (lines >> kind >> difference >> shift >> spread) {
        pairs.push_back(kind);
        SCOPED_TRACE(kind + " " + std::to_string(pairs.size()));
        EXPECT_LT(difference, 1.0) << "the strips of the overlap differ";
        EXPECT_LE(std::abs(shift), 1) << "the tiles overlap by another width";
        EXPECT_GT(spread, 20.0) << "the strip shows no picture";
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"across", "across", "down", "down"}))
        << compared.output;
}

// The PostScript file turned into a PDF by Ghostscript, as the PDF export does.
std::string PDFOf(const std::string& gs, const std::string& postScript) {
    const std::string pdf = postScript + ".pdf";
    const HostProcess::TRunResult made =
        TestChild::RunOutsideTool({gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                   "-sOutputFile=" + pdf, postScript});
    EXPECT_TRUE(made.Succeeded()) << made.output;
    return pdf;
}

// The images Poppler finds in a PDF: each one's width and height.
std::vector<std::pair<int, int>> ImagesOf(const std::string& pdf) {
    const std::string tool = TestChild::OutsideProgram("/usr/bin/pdfimages", "pdfimages");
    const HostProcess::TRunResult listed = TestChild::RunOutsideTool({tool, "-list", pdf});
    EXPECT_TRUE(listed.Succeeded()) << listed.output;
    std::vector<std::pair<int, int>> images;
    std::istringstream lines(listed.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        int page = 0, number = 0, width = 0, height = 0;
        std::string type;
        if (words >> page >> number >> type >> width >> height && type == "image")
            images.emplace_back(width, height);
    }
    return images;
}

// A picture of the file's data at a point a pixel, as its import describes it.
CPictContents* PlacePixels(pict_test::TDocumentFile& doc, const char* file, uint32_t type,
                           int width, int height) {
    CPictContents* picture = doc.Place(pixel_fixtures::FileBytes(file), type);
    picture->PictInfo().size = TPoint(width * kPt, height * kPt);
    picture->PictInfo().resolution = TPoint(72 * kPt, 72 * kPt);
    return picture;
}

bool HavePDFTools(std::string* gs) {
    *gs = TestChild::OutsideProgram("/usr/bin/gs", "gs");
    return !gs->empty() && !TestChild::OutsideProgram("/usr/bin/pdfimages", "pdfimages").empty() &&
           !TestChild::OutsideProgram("/usr/bin/pdftoppm", "pdftoppm").empty();
}

// An opaque picture of each bitmap kind prints as an image of its own pixels, which Ghostscript
// keeps in the PDF it makes of the printed file (a picture with transparency is flattened with
// the page's other transparent drawing instead).
TEST_F(PictPrintOutputTest, BitmapPicturesPrintAsImagesThatReachThePDF) {
    std::string gs;
    if (!HavePDFTools(&gs)) GTEST_SKIP() << "Ghostscript or Poppler's tools are not installed";
    const struct {
        const char* file;
        uint32_t type;
        int width, height;
    } cases[] = {{"tests/data/rtfio/picture_note_page.png", kPictTypePNG, 526, 390},
                 {"tests/data/pict/grey.jpg", kPictTypeJPEG, 8, 8},
                 {"tests/data/pict/tiff/rgb-packbits.tif", kPictTypeTIFF, 23, 13},
                 {"tests/data/pict/tiff/palette-lzw.tif", kPictTypeTIFF, 23, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CPictContents* picture = PlacePixels(*doc, c.file, c.type, c.width, c.height);
        picture->AttachPrintHandler();
        auto* printing =
            static_cast<CPPrintHandler*>(picture->FindBehavior(kCPPrintHandlerClassTag));
        ASSERT_NE(printing, nullptr);
        std::filesystem::remove(sFile);
        PrintToFile(printing);
        ASSERT_TRUE(std::filesystem::exists(sFile));
        EXPECT_EQ(ImagesOf(PDFOf(gs, sFile)),
                  (std::vector<std::pair<int, int>>{{c.width, c.height}}));
    }
}

// The reds of a row across the middle of the printed picture, left to right: the page rendered
// at ten pixels a point, where it is not white.
std::vector<int> RedsAcross(const std::string& pdf) {
    const std::string tool = TestChild::OutsideProgram("/usr/bin/pdftoppm", "pdftoppm");
    const std::string stem = pdf + "-page";
    const HostProcess::TRunResult rendered =
        TestChild::RunOutsideTool({tool, "-r", "720", "-singlefile", pdf, stem});
    EXPECT_TRUE(rendered.Succeeded()) << rendered.output;
    std::ifstream in(stem + ".ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, top = 0;
    in >> magic >> width >> height >> top;
    in.get();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    // The middle row of the picture: the middle of the rows that hold anything but white.
    int first = -1, last = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
            if (p[0] < 250 || p[1] < 250 || p[2] < 250) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    std::vector<int> reds;
    if (first < 0) return reds;
    const int y = (first + last) / 2;
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
        if (p[0] < 250 || p[1] < 250 || p[2] < 250) reds.push_back(p[0]);
    }
    return reds;
}

// A cropped picture prints its cropped part at the size of its frame: the gradient's red grows
// from 0 in its left column by 40 a column; cut to its columns 2 to 4 it starts near 80 and
// ends near 160, where the whole picture squeezed into the frame would start at 0. (Its
// half-transparent column makes it go through the flattening of transparent drawing.)
TEST_F(PictPrintOutputTest, ACroppedPicturePrintsOnlyItsCroppedPart) {
    std::string gs;
    if (!HavePDFTools(&gs)) GTEST_SKIP() << "Ghostscript or Poppler's tools are not installed";
    CPictContents* picture = PlacePixels(*doc, "tests/data/pict/gradient.png", kPictTypePNG, 6, 4);
    picture->SetCropRect(TRect(2 * kPt, 0, 5 * kPt, 4 * kPt));
    picture->AttachPrintHandler();
    auto* printing = static_cast<CPPrintHandler*>(picture->FindBehavior(kCPPrintHandlerClassTag));
    ASSERT_NE(printing, nullptr);
    PrintToFile(printing);
    ASSERT_TRUE(std::filesystem::exists(sFile));
    const std::vector<int> reds = RedsAcross(PDFOf(gs, sFile));
    // Three columns of ten pixels each.
    ASSERT_GE(reds.size(), 25u);
    ASSERT_LE(reds.size(), 35u);
    EXPECT_NEAR(reds[2], 80, 25);
    EXPECT_NEAR(reds[reds.size() - 3], 160, 25);
}

} // namespace pict_print_output_test
