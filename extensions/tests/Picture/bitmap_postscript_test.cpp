// Bitmap pictures written as PostScript images: the image data of real JPEG, PNG and TIFF
// files rendered by Ghostscript and compared with Pillow's decode of the same files; the
// hexadecimal lines; the data length the data section announces; the OPI comments of a
// picture read from a file; the plate markers of a separation; and the placing of a picture on
// the focus, whose image the insertion writes when the output is closed. The module's
// PostScript texts are its own, as the program loads them.
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/outside_tools.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/postscript/bitmap_ps_insertion.h"
#include "extensions/Picture/readers/jpeg_reader.h"
#include "extensions/Picture/readers/png_reader.h"
#include "extensions/Picture/readers/service_bitmap_reader.h"
#include "extensions/Picture/readers/tiff_reader.h"
#include "extensions/tests/Picture/pict_document_file.h"
#include "extensions/tests/Picture/pixel_fixtures.h"
#include "extensions/tests/TPX/ghostscript_pages.h"
#include "extensions/tests/module_load_fixture.h"
#include "extensions/tests/Picture/conv_fixture.h"
#include "graphics/colour_management/profile_finder.h"
#include "host/colour/colour_matching.h"
#include "graphics/focus/legacy_focus.h"
#include "graphics/shapes/bitmap_creators.h"
#include "print/tests/postscript/ps_focus_fixture.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bitmap_postscript_test {

using pixel_fixtures::ExpectedPixels;
using pixel_fixtures::FileBytes;
using Bytes = std::vector<uint8_t>;

constexpr Fixed kPt = 0x10000;
constexpr TRect kLetter{0, 0, 612 << 16, 792 << 16};

// The reader of the file's kind, over a memory item of its bytes or over the file itself.
CBitmapReader* ReaderOf(const std::string& file, bool fromFile) {
    CBitmapReader* reader = nullptr;
    if (file.ends_with(".png"))
        reader = new CPNGReader;
    else if (file.ends_with(".jpg"))
        reader = new CJPEGReader;
    else
        reader = new CCPTIFFReader;
    if (fromFile) {
        TFileSpec spec;
        spec.SetNativePath(TestSourcePath(file));
        reader->Initialize(nullptr, &spec, nullptr, nullptr, 0, 0);
        return reader;
    }
    const Bytes bytes = FileBytes(file);
    RItem item;
    item.New(int32_t(bytes.size()), 0);
    item.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    return reader;
}

// A focus writing into memory, without the document structure around what is written.
// Deferred, the insertions are written into it when it is closed.
struct TWriter {
    explicit TWriter(bool deferred = false) {
        manager.Attach(new XTestFontManager);
        focus.Attach(new Sorvex::XPSFocus);
        focus->Open(&kLetter, nullptr, manager.Get(), &out, nullptr);
        if (deferred) focus->BeginDeferredOutput();
    }
    ~TWriter() { focus->Close(nullptr); }
    std::string Text() {
        out.Flush();
        return std::string(out.bytes.begin(), out.bytes.end());
    }
    TVectorStream out;
    TempRef<XTestFontManager> manager;
    TempRef<Sorvex::XPSFocus> focus;
};

// A page showing the PostScript at the page's top left, with y going down as on the focus.
std::string PageOf(const std::string& body) {
    return "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
           "/g {setgray} def /c3 {setrgbcolor} def /c4 {setcmykcolor} def\n"
           "0 792 translate 1 -1 scale\n" +
           body + "\nshowpage\n";
}

// The bytes between the data section's first line and its end comment, and the count its
// first line announces; -1 each when the section is not there.
std::pair<int64_t, int64_t> DataSection(const std::string& text) {
    const size_t begin = text.find("%%BeginData: ");
    if (begin == std::string::npos) return {-1, -1};
    const size_t lineEnd = text.find('\n', begin);
    const size_t end = text.find("%%EndData", lineEnd);
    if (lineEnd == std::string::npos || end == std::string::npos) return {-1, -1};
    const int64_t announced = std::atoll(text.c_str() + begin + 13);
    return {announced, int64_t(end - lineEnd - 1)};
}

// The page rendered at 72 dots per inch, its device colours converted by the plain formulas
// (CMYK as 1 - min(1, ink + black)), so that they compare with Pillow's.
TRenderedPage Render(const std::string& program) {
    TestChild::TTempFolder folder;
    const std::string input = folder.path + "/page.ps";
    const std::string output = folder.path + "/page.png";
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return {0, 0, {}, "cannot write " + input};
    std::fwrite(program.data(), 1, program.size(), f);
    std::fclose(f);
    const HostProcess::TRunResult run = TestChild::RunOutsideTool(
        {kGhostscriptPath, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dUseFastColor",
         "-sDEVICE=png16m", "-r72", "-sOutputFile=" + output, input});
    if (!run.Succeeded()) return {0, 0, {}, "gs failed: " + run.output.substr(0, 2000)};
    return ReadPngPage(output);
}

class BitmapPostScriptTest : public ModuleLoadTest {
protected:
    BitmapPostScriptTest() : ModuleLoadTest("Picture") {}
    void SetUp() override {
        ModuleLoadTest::SetUp();
        before = PictModuleDomain();
        __QuibExtInit(CDomain::Add(LibraryFile()));
    }
    void TearDown() override {
        __QuibExtInit(before);
        ModuleLoadTest::TearDown();
    }
    CDomain* before = nullptr;
};

// Each picture's image, written at a point a pixel from the top left of the page, renders at
// 72 dots per inch as the pixels Pillow decodes from the same file, in binary and in
// hexadecimal data, and its data section holds the bytes it announces.
TEST_F(BitmapPostScriptTest, PicturesRenderAsTheirOwnPixels) {
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript is not installed";
    // Pictures with alpha print their colours without it: PostScript images have none.
    const struct {
        const char* file;
        const char* pixels;
        int tolerance;
    } cases[] = {
        {"tests/data/pict/grey.jpg", "tests/data/pict/grey.jpg.pixels", 6},
        {"tests/data/rtfio/pictures-3.jpg", "tests/data/pict/pictures-3.jpg.pixels", 6},
        {"tests/data/rtfio/pictures-1.png", "tests/data/pict/pictures-1.png.pixels", 0},
        {"tests/data/pict/gradient.png", "tests/data/pict/gradient.png.pixels", 0},
        {"tests/data/pict/tiff/bits-none.tif", "tests/data/pict/tiff/bits-none.pixels", 0},
        {"tests/data/pict/tiff/grey-packbits-big.tif",
         "tests/data/pict/tiff/grey-packbits-big.pixels", 2},
        {"tests/data/pict/tiff/grey4-wiz-lzw.tif", "tests/data/pict/tiff/grey4-wiz-lzw.pixels", 2},
        {"tests/data/pict/tiff/palette-lzw.tif", "tests/data/pict/tiff/palette-lzw.pixels", 2},
        {"tests/data/pict/tiff/palette4-packbits.tif",
         "tests/data/pict/tiff/palette4-packbits.pixels", 2},
        {"tests/data/pict/tiff/rgb-lzw-predictor.tif",
         "tests/data/pict/tiff/rgb-lzw-predictor.pixels", 2},
        {"tests/data/pict/tiff/rgb16-lzw-predictor.tif",
         "tests/data/pict/tiff/rgb16-lzw-predictor.pixels", 2},
        {"tests/data/pict/tiff/rgb-planar.tif", "tests/data/pict/tiff/rgb-planar.pixels", 2},
        {"tests/data/pict/tiff/cmyk-lzw.tif", "tests/data/pict/tiff/cmyk-lzw.pixels", 2}};
    for (const auto& c : cases) {
        for (const bool hex : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (hex ? " hex" : " binary"));
            int w = 0;
            int h = 0;
            const std::vector<uint32_t> expected = ExpectedPixels(c.pixels, &w, &h);
            ASSERT_GT(w, 0);
            ASSERT_GT(h, 0);
            ASSERT_EQ(expected.size(), size_t(w) * size_t(h));
            TTempPictReader reader(ReaderOf(c.file, false)->AcquireAccess());
            reader.Get()->Release();
            TWriter writer;
            const TRect into(0, 0, w * kPt, h * kPt);
            ASSERT_TRUE(static_cast<CBitmapReader*>(reader.Get())
                            ->GeneratePostScript(writer.focus.Get(), nullptr, into, nullptr,
                                                 hex ? kBitmapPSHexData : 0, 0, false, nullptr));
            const std::string text = writer.Text();
            const auto [announced, held] = DataSection(text);
            EXPECT_GT(announced, 0);
            EXPECT_EQ(announced, held);
            const TRenderedPage page = Render(PageOf(text));
            ASSERT_TRUE(page.failure.empty()) << page.failure << "\n" << text.substr(0, 1500);
            size_t wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = expected[size_t(y) * w + x];
                    const uint8_t* got = &page.rgb[(size_t(y) * page.width + x) * 3];
                    const int want[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
                    for (int i = 0; i < 3; ++i)
                        if (std::abs(int(got[i]) - want[i]) > c.tolerance) {
                            ++wrong;
                            break;
                        }
                }
            EXPECT_EQ(wrong, 0u) << "of " << w * h << " pixels";
        }
    }
}

// Hexadecimal data: 48 bytes make one line of 96 digits and its line break; the column goes on
// across rows, so that two rows of 24 bytes make one line too.
TEST_F(BitmapPostScriptTest, HexadecimalDataBreaksItsLinesAfter96Digits) {
    for (const int width : {48, 24}) {
        SCOPED_TRACE(width);
        TWriter writer;
        TSendToFocusInfo info(writer.focus.Get(), true, width, 2);
        ASSERT_EQ(SendToFocus(kConvAttach, &info, nullptr), 1);
        std::vector<uint8_t> rows(size_t(2 * width));
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(i * 37 + 1);
        info.srcDepth = 8;
        info.width = width;
        info.srcRowBytes = width;
        info.rows = 2;
        info.srcRow = rows.data();
        SendToFocus(kConvConvert, &info, nullptr);
        const std::string text = writer.Text();
        std::string digits;
        for (uint8_t b : rows) {
            digits += "0123456789ABCDEF"[b >> 4];
            digits += "0123456789ABCDEF"[b & 0xF];
        }
        const std::string expected =
            width == 48 ? digits.substr(0, 96) + "\r\n" + digits.substr(96) + "\r\n"
                        : digits + "\r\n";
        EXPECT_EQ(text, expected);
    }
}

// A stage never writes more rows than the image announced.
TEST_F(BitmapPostScriptTest, RowsBeyondTheImageAreNotWritten) {
    TWriter writer;
    TSendToFocusInfo info(writer.focus.Get(), false, 3, 1);
    ASSERT_EQ(SendToFocus(kConvAttach, &info, nullptr), 1);
    const uint8_t rows[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    info.srcDepth = 8;
    info.width = 3;
    info.srcRowBytes = 3;
    info.rows = 2;
    info.srcRow = const_cast<uint8_t*>(rows);
    SendToFocus(kConvConvert, &info, nullptr);
    EXPECT_EQ(writer.Text(), "abc");
}

// A picture read from a file names it in its OPI comments, with its dimensions, its crop in
// pixels, its position in PostScript's default space and its samples; one from a document's
// data writes none of them.
TEST_F(BitmapPostScriptTest, OPICommentsNameThePicturesFile) {
    const std::string file = "tests/data/pict/tiff/rgb-lzw-predictor.tif";
    int w = 0;
    int h = 0;
    ExpectedPixels("tests/data/pict/tiff/rgb-lzw-predictor.pixels", &w, &h);
    {
        TTempPictReader reader(ReaderOf(file, true)->AcquireAccess());
        reader.Get()->Release();
        TWriter writer;
        writer.focus->Translate(10 * kPt, 20 * kPt);
        const TRect into(0, 0, w * kPt, h * kPt);
        ASSERT_TRUE(static_cast<CBitmapReader*>(reader.Get())
                        ->SendOPIComments(writer.focus.Get(), into, nullptr, nullptr));
        const std::string text = writer.Text();
        const std::string d = std::to_string(w) + " " + std::to_string(h);
        EXPECT_NE(text.find("%ALDImageFileName: " + TestSourcePath(file) + "\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("%ALDImageDimensions: " + d + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("%ALDImageCropRect: 0 0 " + d + "\n"), std::string::npos) << text;
        // Lower left, upper left, upper right, lower right, on a page 792 points high.
        const std::string left = "10.", right = std::to_string(10 + w) + ".";
        const std::string top = std::to_string(792 - 20) + ".",
                          bottom = std::to_string(792 - 20 - h) + ".";
        EXPECT_NE(text.find("%ALDImagePosition: " + left + " " + bottom + " " + left + " " + top +
                            " " + right + " " + top + " " + right + " " + bottom + "\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("%ALDImageType: 3 8\n"), std::string::npos) << text;
        // Into default space for the comments, and back before the image.
        const size_t into_ = text.find("gsave [");
        const size_t object = text.find("%%BeginObject: image\n");
        const size_t back = text.find("grestore\n");
        ASSERT_NE(into_, std::string::npos) << text;
        EXPECT_LT(into_, text.find("%ALDImageFileName"));
        EXPECT_LT(object, back);
    }
    TTempPictReader reader(ReaderOf(file, false)->AcquireAccess());
    reader.Get()->Release();
    TWriter writer;
    EXPECT_FALSE(
        static_cast<CBitmapReader*>(reader.Get())
            ->SendOPIComments(writer.focus.Get(), TRect(0, 0, kPt, kPt), nullptr, nullptr));
    EXPECT_EQ(writer.Text(), "");
}

// A file name from the document is written as a string, which neither a line break nor a
// parenthesis can end, and which keeps characters beyond Latin-1 readable.
TEST_F(BitmapPostScriptTest, OPICommentsCannotBeBrokenByTheFileName) {
    TestChild::TTempFolder folder;
    const std::string name = folder.path + "/a b\r\n0 0 moveto\\ (\u00FC\u017E\u4E2D).tif";
    std::filesystem::copy_file(TestSourcePath("tests/data/pict/tiff/rgb-lzw-predictor.tif"), name);
    CBitmapReader* made = new CCPTIFFReader;
    TFileSpec spec;
    spec.SetNativePath(name);
    made->Initialize(nullptr, &spec, nullptr, nullptr, 0, 0);
    TTempPictReader reader(made->AcquireAccess());
    made->Release();
    TWriter writer;
    ASSERT_TRUE(static_cast<CBitmapReader*>(reader.Get())
                    ->SendOPIComments(writer.focus.Get(), TRect(0, 0, kPt, kPt), nullptr, nullptr));
    const std::string text = writer.Text();
    EXPECT_NE(text.find("%ALDImageFileName: (" + folder.path +
                        "/a b\\015\\0120 0 moveto\\\\ \\(\u00FC\u017E\u4E2D\\).tif)\n"),
              std::string::npos)
        << text;
    // Every line is still a comment.
    size_t at = 0;
    for (size_t next; (next = text.find('\n', at)) != std::string::npos; at = next + 1) {
        const std::string line = text.substr(at, next - at);
        if (line.starts_with("%ALD") || line.starts_with("%%")) continue;
        EXPECT_TRUE(line.starts_with("gsave") || line.starts_with("grestore")) << line;
    }
}

// A picture that cannot be written when the output is closed fails the print instead of going
// missing from it, and the image object it was to fill is still closed.
TEST_F(BitmapPostScriptTest, APictureThatCannotBeWrittenFailsThePrint) {
    TWriter writer(true);
    writer.focus->WriteText("%%BeginObject: image\n");
    auto* insertion =
        new TBitmapPSInsertion(nullptr, TRect(0, 0, kPt, kPt), nullptr, nullptr, 0, 0, false);
    writer.focus->SendInsertion(insertion);
    insertion->Release();
    EXPECT_ERROR_STATUS(writer.focus->Close(nullptr), kStatusPictNoBitmap);
    const std::string text = writer.Text();
    EXPECT_NE(text.find("%%BeginObject: image\n%%EndObject\n"), std::string::npos) << text;
}

// With the separation flag the image lies between the plate markers, which the separation
// dictionary leaves as they are; the data section between them holds what it announces.
TEST_F(BitmapPostScriptTest, ASeparatedImageLiesBetweenThePlateMarkers) {
    TTempPictReader reader(ReaderOf("tests/data/pict/grey.jpg", false)->AcquireAccess());
    reader.Get()->Release();
    for (const bool separation : {false, true}) {
        SCOPED_TRACE(separation);
        TWriter writer;
        ASSERT_TRUE(static_cast<CBitmapReader*>(reader.Get())
                        ->GeneratePostScript(writer.focus.Get(), nullptr, TRect(0, 0, kPt, kPt),
                                             nullptr, 0, 0, separation, nullptr));
        const std::string text = writer.Text();
        const size_t begin = text.find("Hdcsbegin\n");
        const size_t data = text.find("%%BeginData");
        const size_t end = text.find("\nHdcsend\n");
        const size_t dataEnd = text.find("%%EndData");
        if (!separation) {
            EXPECT_EQ(begin, std::string::npos);
            EXPECT_EQ(end, std::string::npos);
            continue;
        }
        ASSERT_NE(begin, std::string::npos) << text;
        ASSERT_NE(end, std::string::npos) << text;
        EXPECT_LT(begin, data);
        EXPECT_GT(end, dataEnd);
        // The data section holds the data alone, as many bytes as it announces.
        const auto [announced, held] = DataSection(text);
        EXPECT_GT(announced, 0);
        EXPECT_EQ(announced, held);
    }
}

// A bilevel picture is an image mask painted in the colour it is given, black without one.
TEST_F(BitmapPostScriptTest, ABilevelPictureIsAMaskInItsColour) {
    TTempPictReader reader(ReaderOf("tests/data/pict/tiff/bits-none.tif", false)->AcquireAccess());
    reader.Get()->Release();
    for (const bool coloured : {false, true}) {
        SCOPED_TRACE(coloured);
        TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
        TWriter writer;
        ASSERT_TRUE(static_cast<CBitmapReader*>(reader.Get())
                        ->GeneratePostScript(writer.focus.Get(), coloured ? &red : nullptr,
                                             TRect(0, 0, kPt, kPt), nullptr, 0, 0, false, nullptr));
        const std::string text = writer.Text();
        EXPECT_NE(text.find("imagemask"), std::string::npos) << text;
        EXPECT_NE(text.find(coloured ? "1. 0. 0. c3" : "0. g"), std::string::npos) << text;
    }
}

// Placed on the focus of a page, a picture writes its comments at once and its image where the
// insertion was recorded, when the output is closed: inside the picture's saved block, after
// the object's begin.
TEST_F(BitmapPostScriptTest, APlacedPictureIsWrittenByItsInsertion) {
    CPictModule module;
    TestChild::TTempFolder folder;
    auto doc = std::make_unique<pict_test::TDocumentFile>(folder.path + "/placed.vdoc");
    CPictContents* picture = doc->Place(FileBytes("tests/data/pict/grey.jpg"), kPictTypeJPEG);
    picture->PictInfo().size = TPoint(8 * kPt, 8 * kPt);
    picture->PictInfo().resolution = TPoint(72 * kPt, 72 * kPt);
    TTempPictReader reader(picture->AcquireOrgReader(kPictOrgAny));
    ASSERT_NE(dynamic_cast<CBitmapReader*>(reader.Get()), nullptr);
    TWriter f(true);
    f.focus->Translate(30 * kPt, 40 * kPt);
    const TRect into(0, 0, 16 * kPt, 16 * kPt);
    ASSERT_TRUE(reader->Draw(static_cast<IFocus*>(f.focus.Get()), nullptr, into, nullptr, 0,
                             nullptr, picture));
    f.focus->Close(nullptr);
    const std::string text = f.Text();
    const size_t block = text.find("psb\n");
    const size_t matrix = text.find("[1. 0. 0. 1. 30. 40.] concat\n", block);
    const size_t object = text.find("%%BeginObject: image\n", block);
    const size_t image = text.find("%%BeginData: ", block);
    const size_t end = text.find("%%EndObject\n", block);
    const size_t blockEnd = text.find("pse\n", block);
    ASSERT_NE(block, std::string::npos) << text;
    EXPECT_LT(block, matrix);
    EXPECT_LT(matrix, object);
    EXPECT_LT(object, image);
    EXPECT_LT(image, end);
    EXPECT_LT(end, blockEnd);
    EXPECT_EQ(text.find("%ALDImageFileName"), std::string::npos) << text;
    EXPECT_NE(
        text.find("0. 0. translate 16. 16. scale\n/VLImageRow 8 string def\n8 8 8 [8 0 0 8 0 0]\n"),
        std::string::npos)
        << text;
}

// Counts the bitmaps that the bitmap service opens over JPEG and PNG data while it lives.
struct TBitmapOpenCounter {
    TBitmapOpenCounter() {
        opens = 0;
        evaluations = 0;
        png = Sorvex::SetPNGBitmapMaker(&CountPNG);
        jpeg = Sorvex::SetJPEGBitmapMaker(&CountJPEG);
        tiff = CCPTIFFReader::SetEvaluationHook([] { ++evaluations; });
    }
    ~TBitmapOpenCounter() {
        Sorvex::SetPNGBitmapMaker(png);
        Sorvex::SetJPEGBitmapMaker(jpeg);
        CCPTIFFReader::SetEvaluationHook(tiff);
    }
    TBitmapOpenCounter(const TBitmapOpenCounter&) = delete;
    TBitmapOpenCounter& operator=(const TBitmapOpenCounter&) = delete;
    static IVLUnknown* CountPNG(TStream* s, const Sorvex::TBitmapCrop* c, uint16_t f,
                                const TGUID& iid) {
        ++opens;
        return png(s, c, f, iid);
    }
    static IVLUnknown* CountJPEG(TStream* s, const Sorvex::TBitmapCrop* c, uint16_t f,
                                 const TGUID& iid) {
        ++opens;
        return jpeg(s, c, f, iid);
    }
    static inline int opens = 0;
    static inline int evaluations = 0; // of TIFF directories
    static inline Sorvex::TBitmapMaker png = nullptr;
    static inline Sorvex::TBitmapMaker jpeg = nullptr;
    static inline CCPTIFFReader::TEvaluationHook tiff = nullptr;
};

// The data section of the output's image: its first line to its end comment; empty without.
std::string ImageData(const std::string& text) {
    const size_t begin = text.find("%%BeginData: ");
    const size_t end = text.find("%%EndData", begin);
    if (begin == std::string::npos || end == std::string::npos) return {};
    return text.substr(begin, end - begin);
}

// A print opens a placed picture once: placing it, the insertion that writes its image when
// the output closes, and the image itself share the one opened bitmap (a TIFF reader its
// header, read once).
TEST_F(BitmapPostScriptTest, APrintOpensEachPictureOnce) {
    CPictModule module;
    const struct {
        const char* file;
        uint32_t type;
    } cases[] = {{"tests/data/pict/grey.jpg", kPictTypeJPEG},
                 {"tests/data/rtfio/pictures-3.jpg", kPictTypeJPEG},
                 {"tests/data/pict/opaque-rgb.png", kPictTypePNG},
                 {"tests/data/pict/opaque-palette.png", kPictTypePNG},
                 {"tests/data/pict/tiff/rgb-lzw-predictor.tif", kPictTypeTIFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TestChild::TTempFolder folder;
        auto doc = std::make_unique<pict_test::TDocumentFile>(folder.path + "/placed.vdoc");
        CPictContents* picture = doc->Place(FileBytes(c.file), c.type);
        picture->PictInfo().size = TPoint(8 * kPt, 8 * kPt);
        picture->PictInfo().resolution = TPoint(72 * kPt, 72 * kPt);
        const TRect into(0, 0, 16 * kPt, 16 * kPt);
        std::string printed;
        TBitmapOpenCounter counter;
        {
            TTempPictReader reader(picture->AcquireOrgReader(kPictOrgAny));
            ASSERT_NE(dynamic_cast<CBitmapReader*>(reader.Get()), nullptr);
            // The print reads it from the start.
            ASSERT_EQ(static_cast<CBitmapReader*>(reader.Get())->ReadLevel(), kBitmapReadNothing);
            TWriter f(true);
            ASSERT_TRUE(reader->Draw(static_cast<IFocus*>(f.focus.Get()), nullptr, into, nullptr, 0,
                                     nullptr, picture));
            auto* placing = static_cast<CBitmapReader*>(reader.Get());
            reader = static_cast<CPictReader*>(nullptr); // let go of before the close
            // The insertion holds the reader: its header is not read again for the image.
            EXPECT_EQ(placing->ReadLevel(), kBitmapReadEvaluated);
            f.focus->Close(nullptr);
            printed = ImageData(f.Text());
        }
        // A TIFF reads its own data, and evaluates its directory once.
        EXPECT_EQ(TBitmapOpenCounter::opens, c.type == kPictTypeTIFF ? 0 : 1);
        EXPECT_EQ(TBitmapOpenCounter::evaluations, c.type == kPictTypeTIFF ? 1 : 0);
        // The image is the one a reader of its own writes outside a print.
        TTempPictReader own(ReaderOf(c.file, false)->AcquireAccess());
        own.Get()->Release();
        TWriter alone;
        ASSERT_TRUE(static_cast<CBitmapReader*>(own.Get())->GeneratePostScript(
            alone.focus.Get(), nullptr, into, nullptr, 0, 0, false, picture));
        EXPECT_FALSE(printed.empty());
        EXPECT_EQ(printed, ImageData(alone.Text()));
    }
}

// A linked picture's reader (one of its file) placed on a page writes the image at the close
// from what placing it opened: the picture's contents would make a new reader, which opens the
// file again. The file is let go with the insertion, when the output is closed.
TEST_F(BitmapPostScriptTest, ALinkedPictureIsOpenedOncePerPrint) {
    CPictModule module;
    for (const char* file : {"tests/data/pict/grey.jpg", "tests/data/pict/opaque-rgb.png",
                             "tests/data/pict/tiff/rgb-lzw-predictor.tif"}) {
        SCOPED_TRACE(file);
        TestChild::TTempFolder folder;
        auto doc = std::make_unique<pict_test::TDocumentFile>(folder.path + "/linked.vdoc");
        const uint32_t type = std::string(file).ends_with(".png")   ? kPictTypePNG
                              : std::string(file).ends_with(".jpg") ? kPictTypeJPEG
                                                                    : kPictTypeTIFF;
        CPictContents* picture = doc->Place(FileBytes(file), type);
        picture->PictInfo().size = TPoint(8 * kPt, 8 * kPt);
        picture->PictInfo().resolution = TPoint(72 * kPt, 72 * kPt);
        const TRect into(0, 0, 16 * kPt, 16 * kPt);
        TTempPictReader linked(ReaderOf(file, true)->AcquireAccess());
        linked.Get()->Release();
        ASSERT_NE(linked->SrcFileSpec(), nullptr);
        TBitmapOpenCounter counter;
        std::string printed;
        {
            TWriter f(true);
            ASSERT_TRUE(linked->Draw(static_cast<IFocus*>(f.focus.Get()), nullptr, into, nullptr, 0,
                                     nullptr, picture));
            EXPECT_GT(linked->AccessCount(), 1); // held for the insertion
            f.focus->Close(nullptr);
            printed = ImageData(f.Text());
        }
        EXPECT_EQ(linked->AccessCount(), 1);
        EXPECT_EQ(TBitmapOpenCounter::opens, type == kPictTypeTIFF ? 0 : 1);
        EXPECT_EQ(TBitmapOpenCounter::evaluations, type == kPictTypeTIFF ? 1 : 0);
        TTempPictReader own(ReaderOf(file, false)->AcquireAccess());
        own.Get()->Release();
        TWriter alone;
        ASSERT_TRUE(static_cast<CBitmapReader*>(own.Get())->GeneratePostScript(
            alone.focus.Get(), nullptr, into, nullptr, 0, 0, false, picture));
        EXPECT_FALSE(printed.empty());
        EXPECT_EQ(printed, ImageData(alone.Text()));
    }
}

// A colour world that "matches" by complementing every byte (0 past the source's channels), and
// notes the layouts it is asked for.
class TComplementWorld : public CColorWorld {
public:
    TComplementWorld() : CColorWorld(nullptr, 1) {}
    int32_t MatchBitmap(HostColour::CMBitmap* source, HostColour::CMBitmap* destination) override {
        spaces.emplace_back(source->space, destination->space);
        const auto* from = static_cast<const uint8_t*>(source->image);
        auto* to = static_cast<uint8_t*>(destination->image);
        const int sb = source->pixelSize / 8, db = destination->pixelSize / 8;
        for (int32_t y = 0; y < source->height; ++y)
            for (int32_t x = source->width - 1; x >= 0; --x)
                for (int c = db - 1; c >= 0; --c)
                    to[y * destination->rowBytes + x * db + c] =
                        c < sb ? uint8_t(~from[y * source->rowBytes + x * sb + c]) : uint8_t(0);
        return 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> spaces;
};

// A printing focus with colour management: its output space, and a colour world of its own
// for every source it is asked for (none when it has none to give); the sources it was asked.
class TMatchingFocus : public CLegacyFocus {
public:
    explicit TMatchingFocus(uint32_t flags) : CLegacyFocus(nullptr) { SetFlags(flags, true); }
    ~TMatchingFocus() override {
        if (world) world->Release();
    }
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    uint32_t GetColorSpace() override { return space; }
    CColorWorld* AcquireColorWorld(TValue* source, int32_t intent, bool) override {
        asked.push_back({source ? source->Type() : 0, source ? source->payload : 0, intent});
        if (!world) return nullptr;
        world->AddRef();
        return world;
    }
    struct TAsked {
        uint32_t type;
        uintptr_t value;
        int32_t intent;
    };
    uint32_t space = kColorSpaceCodeRGB;
    TComplementWorld* world = nullptr;
    std::vector<TAsked> asked;
};

// The rows of the reader's PostScript process for the focus, and the output's pixel size.
Bytes PostScriptRows(CBitmapReader* reader, IFocus* focus, int16_t plate, int* bitsPerPixel,
                     CPictContents* contents = nullptr) {
    Bytes out;
    std::unique_ptr<TConvProcess> process(
        reader->CreateConvProcessForPS(focus, nullptr, 0, plate, nullptr, contents));
    if (!process) return out;
    *bitsPerPixel = process->DestPixelType().bitsPerPixel;
    process->AddConversion(new conv_fixture::TCollectInfo(&out));
    process->FinishSetup(nullptr, nullptr);
    process->PrepareConversion();
    process->InitializeBand(nullptr);
    process->DoBitmapConversion();
    process->Dispose();
    return out;
}

// Colour rows printed on a focus with colour management go through its colour world: from the
// standard RGB profile for RGB pictures on a focus of printer colours (or on a plate), to the
// focus's RGB or CMYK output; not when the focus matches colours itself, nor for CMYK rows
// without a profile of their own, nor without a world.
TEST_F(BitmapPostScriptTest, ColourRowsAreMatchedToTheFocussColours) {
    CPictModule module;
    constexpr uint32_t kPrinterColours = kPSOptionCMYK;
    struct TCase {
        const char* file;
        uint32_t flags;
        uint32_t space;
        bool world;
        int16_t plate;
        bool matched;
    };
    const TCase cases[] = {
        {"tests/data/pict/opaque-rgb.png", kPrinterColours, kColorSpaceCodeRGB, true, 0, true},
        {"tests/data/pict/opaque-rgb.png", kPrinterColours, kColorSpaceCodeCMYK, true, 0, true},
        {"tests/data/rtfio/pictures-3.jpg", kPrinterColours, kColorSpaceCodeRGB, true, 0, true},
        {"tests/data/pict/tiff/rgb-lzw-predictor.tif", kPrinterColours, kColorSpaceCodeRGB, true, 0,
         true},
        {"tests/data/pict/tiff/rgb-lzw-predictor.tif", 0, kColorSpaceCodeRGB, true, 0, false},
        {"tests/data/pict/opaque-rgb.png", kPrinterColours | kFocusNoBitmapMatching,
         kColorSpaceCodeRGB, true, 0, false},
        {"tests/data/pict/opaque-rgb.png", kPrinterColours, kColorSpaceCodeRGB, false, 0, false},
        {"tests/data/pict/tiff/cmyk-lzw.tif", kPrinterColours, kColorSpaceCodeRGB, true, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " flags " + std::to_string(c.flags) + " world " +
                     std::to_string(c.world) + " space " + std::to_string(c.space));
        TTempPictReader reader(ReaderOf(c.file, false)->AcquireAccess());
        reader.Get()->Release();
        auto* bitmaps = static_cast<CBitmapReader*>(reader.Get());
        TempRef<TMatchingFocus> plain(new TMatchingFocus(0));
        int plainBits = 0;
        const Bytes unmatched = PostScriptRows(bitmaps, plain.Get(), c.plate, &plainBits);
        ASSERT_FALSE(unmatched.empty());
        TempRef<TMatchingFocus> focus(new TMatchingFocus(c.flags));
        focus->space = c.space;
        if (c.world) focus->world = new TComplementWorld;
        int bits = 0;
        const Bytes rows = PostScriptRows(bitmaps, focus.Get(), c.plate, &bits);
        if (!c.matched) {
            EXPECT_EQ(bits, plainBits);
            EXPECT_EQ(rows, unmatched);
            if (c.world) {
                EXPECT_TRUE(focus->world->spaces.empty());
            }
            continue;
        }
        ASSERT_EQ(focus->asked.size(), 1u);
        EXPECT_EQ(focus->asked[0].type, kTypeBuiltInProfile);
        EXPECT_EQ(focus->asked[0].value, 3u); // the standard RGB profile
        ASSERT_FALSE(focus->world->spaces.empty());
        EXPECT_EQ(focus->world->spaces[0].first, HostColour::kLayoutRGB24);
        const bool cmyk = c.space == kColorSpaceCodeCMYK;
        EXPECT_EQ(focus->world->spaces[0].second,
                  cmyk ? HostColour::kLayoutCMYK32 : HostColour::kLayoutRGB24);
        ASSERT_EQ(bits, cmyk ? 32 : 24);
        ASSERT_EQ(plainBits, 24);
        const size_t pixels = unmatched.size() / 3;
        ASSERT_EQ(rows.size(), pixels * (cmyk ? 4 : 3));
        size_t wrong = 0;
        for (size_t i = 0; i < pixels; ++i)
            for (size_t k = 0; k < 3; ++k)
                if (rows[i * (cmyk ? 4 : 3) + k] != uint8_t(~unmatched[i * 3 + k])) ++wrong;
        EXPECT_EQ(wrong, 0u);
    }
}

// The TIFF's bytes with the photometric interpretation (tag 262) of its first directory
// changed.
Bytes WithPhotometric(Bytes tiff, uint16_t photometric) {
    const bool little = tiff[0] == 'I';
    auto u16 = [&](size_t at) {
        return little ? uint16_t(tiff[at] | tiff[at + 1] << 8)
                      : uint16_t(tiff[at] << 8 | tiff[at + 1]);
    };
    auto u32 = [&](size_t at) {
        return little ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16
                      : uint32_t(u16(at)) << 16 | uint32_t(u16(at + 2));
    };
    const size_t directory = u32(4);
    for (size_t i = 0, n = u16(directory); i < n; ++i) {
        const size_t entry = directory + 2 + 12 * i;
        if (u16(entry) != 262) continue;
        tiff[entry + 8] = uint8_t(little ? photometric : photometric >> 8);
        tiff[entry + 9] = uint8_t(little ? photometric >> 8 : photometric);
        return tiff;
    }
    ADD_FAILURE() << "no photometric entry";
    return tiff;
}

// L*a*b* rows with a profile of their own are matched from it, with the intent's L*a*b* form;
// the ICC encoding (photometric 8) has its signed a* and b* made unsigned first, the other
// (9) is matched as it is.
TEST_F(BitmapPostScriptTest, LabRowsAreMatchedAsLab) {
    CPictModule module;
    const Bytes rgb = FileBytes("tests/data/pict/tiff/rgb-none-strips.tif");
    TTempPictReader plainReader(
        ReaderOf("tests/data/pict/tiff/rgb-none-strips.tif", false)->AcquireAccess());
    plainReader.Get()->Release();
    TempRef<TMatchingFocus> unmatching(new TMatchingFocus(0));
    int rgbBits = 0;
    const Bytes samples = PostScriptRows(static_cast<CBitmapReader*>(plainReader.Get()),
                                         unmatching.Get(), 0, &rgbBits);
    ASSERT_EQ(rgbBits, 24);
    ASSERT_FALSE(samples.empty());
    for (const uint16_t photometric : {uint16_t(8), uint16_t(9)}) {
        SCOPED_TRACE(photometric);
        TestChild::TTempFolder folder;
        auto doc = std::make_unique<pict_test::TDocumentFile>(folder.path + "/lab.vdoc");
        const Bytes lab = WithPhotometric(rgb, photometric);
        CPictContents* picture = doc->Place(lab, kPictTypeTIFF);
        const TValue labProfile(kTypeBuiltInProfile, uintptr_t{kProfileDefaultLab});
        picture->SetImportProfile(labProfile);
        auto* reader = new CCPTIFFReader;
        RItem item;
        item.New(int32_t(lab.size()), 0);
        item.Record()->Write(0, lab.data(), int32_t(lab.size()));
        reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
        TTempPictReader held(reader->AcquireAccess());
        reader->Release();
        ASSERT_TRUE(IsLabColorSpace(reader->ColorSpace()));
        TempRef<TMatchingFocus> focus(new TMatchingFocus(kPSOptionCMYK));
        focus->world = new TComplementWorld;
        int bits = 0;
        const Bytes rows = PostScriptRows(reader, focus.Get(), 0, &bits, picture);
        ASSERT_EQ(focus->asked.size(), 1u);
        EXPECT_EQ(focus->asked[0].type, kTypeBuiltInProfile);
        EXPECT_EQ(focus->asked[0].value, uintptr_t(kProfileDefaultLab));
        EXPECT_EQ(focus->asked[0].intent, 1); // the plain intent's L*a*b* form
        ASSERT_FALSE(focus->world->spaces.empty());
        EXPECT_EQ(focus->world->spaces[0].first, HostColour::kLayoutRGB24);
        ASSERT_EQ(bits, 24);
        ASSERT_EQ(rows.size(), samples.size());
        size_t wrong = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const uint8_t fixed =
                (photometric == 8 && i % 3 != 0) ? uint8_t(samples[i] - 128) : samples[i];
            if (rows[i] != uint8_t(~fixed)) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// The PostScript focus matches picture rows to the output profile the print job gives it:
// without one the rows go out as they are.
TEST_F(BitmapPostScriptTest, ThePostScriptFocusMatchesToItsOutputProfile) {
    CPictModule module;
    TTempPictReader reader(ReaderOf("tests/data/pict/opaque-rgb.png", false)->AcquireAccess());
    reader.Get()->Release();
    auto* bitmaps = static_cast<CBitmapReader*>(reader.Get());
    TWriter f;
    f.focus->SetFlags(kPSOptionCMYK, true);
    TempRef<Sorvex::IFocusColorManagement> management;
    ASSERT_TRUE(management.AcquireFrom(static_cast<IFocus*>(f.focus.Get()),
                                       Sorvex::kIID_IFocusColorManagement));
    EXPECT_EQ(management->GetColorSpace(), kColorSpaceCodeCMYK);
    TValue rgbSource(kTypeBuiltInProfile, uintptr_t{kProfileDefaultRGB});
    EXPECT_EQ(management->AcquireColorWorld(&rgbSource, 0, false), nullptr);
    int bits = 0;
    const Bytes unmatched = PostScriptRows(bitmaps, static_cast<IFocus*>(f.focus.Get()), 0, &bits);
    EXPECT_EQ(bits, 24);
    TValue cmyk(kTypeBuiltInProfile, uintptr_t{kProfileDefaultCMYK});
    management->SetProfile(&cmyk);
    EXPECT_EQ(management->GetColorSpace(), kColorSpaceCodeCMYK);
    const Bytes matched = PostScriptRows(bitmaps, static_cast<IFocus*>(f.focus.Get()), 0, &bits);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(matched.size(), unmatched.size() / 3 * 4);
    management->SetProfile(nullptr);
}

} // namespace bitmap_postscript_test
