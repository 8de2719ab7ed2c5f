// Rendered images: an opaque background gives a JPEG that djpeg reads, a translucent one a PNG
// widened to 64 pixels that Pillow reads pixel by pixel, an empty rectangle an empty file; the
// markup names the file written, and rendering without the offscreen service fails clearly.
#include "core/tests/program_registry.h"
#include "extensions/ZHQ/images/rendered_image.h"

#include "core/kernel/exception.h"
#include "core/services/service_registry.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/css_words.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "extensions/tests/ZHQ/zhq_test_tools.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"
#include "graphics/tests/status_of.h"

#include <optional>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

// The corner sits at 5, 7 rather than at zero, so a test that finds 30 and 20 for Rect(30, 20)
// also shows that sizes are right minus left and bottom minus top; the corner values themselves
// would be 35 and 27.
TPixelRect Rect(int width, int height) {
    TPixelRect r;
    r.Set(5, 7, 5 + width, 7 + height);
    return r;
}

// An image held for the test and let go at its end.
struct TImage {
    // The image is created with the reference that the destructor gives back. Keep a TImage as a
    // local and don't copy it, because each copy would release the same image again.
    TImage(const TPixelRect& rect, uint32_t background)
        : image(new TCSSRenderedImage(nullptr, rect, background, nullptr)) {}
    ~TImage() { image->Release(); }
    TCSSRenderedImage* operator->() const { return image; }
    TCSSRenderedImage* image;
};

// The fixture's folder for the export is out; File turns a bare name, as the image reports it,
// into a path there.
class RenderedImageTest : public zhq_testing::ZHQWriterTest {
protected:
    // The size and mode Pillow reads, and how many pixels have the RGBA given.
    std::string Pillow(const std::string& file, const std::string& rgba) {
        // The two strings arrive as sys.argv[1] and sys.argv[2]. The answer is one line such as
        // "PNG 64 100 6400", so a single comparison covers format, width, height and the number of
        // matching pixels.
        const ZHQTest::TToolRun run = ZHQTest::RunPython(
            "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
            "want = tuple(int(v) for v in sys.argv[2].split(','))\n"
            "px = list(im.convert('RGBA').getdata())\n"
            "print(im.format, im.size[0], im.size[1], sum(1 for p in px if p == want))\n",
            {file, rgba});
        // A failed run is reported with the script's output but doesn't stop the test; the
        // caller's comparison then fails on the same text.
        EXPECT_EQ(run.status, 0) << run.output;
        return run.output;
    }
    std::string File(const std::string& name) const { return out + "/" + name; }
};

TEST_F(RenderedImageTest, AnOpaqueBackgroundIsNeverScannedAndGivesAJPEG) {
    TImage image(Rect(30, 20), 0xFF3366CC);
    // The state is already known before IsOpaque is asked. A translucent background starts as
    // kImageTransparencyUnknown instead, so the order of these two checks matters.
    EXPECT_EQ(image->TransparencyState(), kImageOpaque);
    EXPECT_TRUE(image->IsOpaque());
    image->WriteFile();
    EXPECT_EQ(CHTMLTranslator::ImageFileCount(), 1) << "the first image of an export is number 1";
    const std::string name = image->FileName();
    // The guard has to stop the test: with a name shorter than four characters, size() - 4 would
    // wrap around and substr would throw.
    ASSERT_GT(name.size(), 4u);
    EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
    const std::string file = File(name);
    const ZHQTest::TToolRun decoded =
        ZHQTest::RunTool({"/usr/bin/djpeg", "-pnm", "-outfile", File("decoded.ppm"), file});
    ASSERT_EQ(decoded.status, 0) << decoded.output;
    const std::string ppm = TestChild::ReadFile(File("decoded.ppm"));
    // The PPM header is 13 bytes: 3 for "P6", 6 for "30 20" and 4 for "255", each with its line
    // end. Three bytes per pixel follow, 30 * 20 * 3 = 1800, so the file has 1813 bytes and the
    // loop can start at 13.
    ASSERT_EQ(ppm.substr(0, 13), "P6\n30 20\n255\n");
    ASSERT_EQ(ppm.size(), 13u + 30 * 20 * 3);
    // Quality 100 keeps a flat colour within a step or two.
    for (size_t i = 13; i < ppm.size(); i += 3) {
        // Without the cast a byte such as 0xCC reads as -52 where char is signed, and the
        // comparison with 204 would fail.
        EXPECT_NEAR(static_cast<unsigned char>(ppm[i]), 0x33, 2);
        EXPECT_NEAR(static_cast<unsigned char>(ppm[i + 1]), 0x66, 2);
        EXPECT_NEAR(static_cast<unsigned char>(ppm[i + 2]), 0xCC, 2);
    }
}

// Only the side that is too short grows: 20 x 100 becomes 64 x 100 and 100 x 30 becomes 100 x 64,
// while 100 x 100 stays. The last number in each expected line is width times height of the file,
// so the added area must carry the background colour as well, not blank pixels.
TEST_F(RenderedImageTest, ATranslucentImageBecomesAPNGOfAtLeast64Pixels) {
    struct TCase {
        int width;
        int height;
        std::string read;
    };
    // 0x80FF0000 is premultiplied in the world and read back straight: red 255, alpha 128.
    const TCase cases[] = {
        {20, 100, "PNG 64 100 6400\n"},
        {100, 100, "PNG 100 100 10000\n"},
        {100, 30, "PNG 100 64 6400\n"},
    };
    for (const TCase& c : cases) {
        TImage image(Rect(c.width, c.height), 0x80FF0000);
        EXPECT_EQ(image->TransparencyState(), kImageTransparencyUnknown);
        // This call settles the state: it is unknown on the line before and kImageTransparent on
        // the line after. Moving either check across it breaks the test.
        EXPECT_FALSE(image->IsOpaque());
        EXPECT_EQ(image->TransparencyState(), kImageTransparent);
        image->WriteFile();
        const std::string name = image->FileName();
        ASSERT_GT(name.size(), 4u);
        EXPECT_EQ(name.substr(name.size() - 4), ".png");
        EXPECT_EQ(ZHQTest::RunTool({"/usr/bin/pngcheck", File(name)}).status, 0);
        EXPECT_EQ(Pillow(File(name), "255,0,0,128"), c.read) << c.width << " x " << c.height;
    }
}

TEST_F(RenderedImageTest, AnEmptyRectangleRendersNothingAndWritesAnEmptyFile) {
    // One rectangle lacks width and the other height, since either alone makes it empty. The image
    // still gets a file name, and the file exists with a length of zero.
    for (const TPixelRect& rect : {Rect(0, 10), Rect(10, 0)}) {
        TImage image(rect, 0x80FF0000);
        image->Render();
        image->WriteFile();
        ASSERT_FALSE(image->FileName().empty());
        EXPECT_EQ(std::filesystem::file_size(File(image->FileName())), 0u);
    }
}

TEST_F(RenderedImageTest, TheMarkupNamesTheFileWrittenOnce) {
    TImage image(Rect(30, 20), 0xFF3366CC);
    const std::string background =
        Written("background.txt", [&](TStream* s) { image->WriteBackground(s); });
    // The name is read after the markup has been written, and no test line calls WriteFile:
    // writing the background is enough to produce the file.
    const std::string name = image->FileName();
    EXPECT_EQ(background,
              CSSWord(kCssBackgroundImage) + CSSWord(81) + "(" + name + ")" + CSSWord(kCssEnd));
    THTMLBorder border;
    border.color = 0xFF000000;
    border.width = 2;
    border.kind = kBorderLineKind1;
    // The same image now writes an img element. It must use the name already given, which the file
    // count of 1 further down confirms.
    const std::string img = Written(
        "img.txt", [&](TStream* s) { image->WriteImgElement(s, kImgAlignMiddle, &border); });
    const auto& M = CHTMLTranslator::Markup;
    // 30 and 20 are the rectangle's width and height. The piece from M(184) to the quote before
    // M(6) is the style, which holds the vertical shift for kImgAlignMiddle and then the border's
    // declaration.
    EXPECT_EQ(img, M(5) + M(111) + M(46) + name + "\"" + M(33) + "30\"" + M(29) + "20\"" + M(184) +
                       CSSWord(kCssVerticalShift) + CSSWord(99) + CSSWord(kCssEnd) +
                       CSSWord(kCssTd1) + BorderDeclaration(border) + "\"" + M(6) + "\r\n");
    EXPECT_EQ(CHTMLTranslator::ImageFileCount(), 1) << "the file is written once";
    // With no alignment and a null border the whole style piece is left out, and the rest of the
    // element stays as above.
    const std::string plain = Written(
        "plain.txt", [&](TStream* s) { image->WriteImgElement(s, kImgAlignNone, nullptr); });
    EXPECT_EQ(plain, M(5) + M(111) + M(46) + name + "\"" + M(33) + "30\"" + M(29) + "20\"" + M(6) +
                         "\r\n");
}

TEST_F(RenderedImageTest, TheTransparentIdIsMadeOnceFromTheFileName) {
    TImage image(Rect(8, 8), 0x40000000);
    // Asking for the id is the only action here, yet it has to produce the file name, count one
    // file and register the image. The id is the name up to its first dot, and the second request
    // must return it without counting another file.
    const std::string id = image->TransparentId();
    const std::string name = image->FileName();
    EXPECT_EQ(id, name.substr(0, name.find('.')));
    EXPECT_EQ(image->TransparentId(), id);
    EXPECT_EQ(CHTMLTranslator::ImageFileCount(), 1);
    // The registry holds the full file name with its extension, not the id.
    EXPECT_EQ(THTMLClassRegistries::BackgroundImages(), std::set<std::string>{name});
    EXPECT_EQ(image->ProgressProbe(), 1);
}

TEST_F(RenderedImageTest, ATranslucentImgElementShowsTheSpacerWithTheImagesId) {
    TImage image(Rect(12, 9), 0x80FF0000);
    const std::string img =
        Written("img.txt", [&](TStream* s) { image->WriteImgElement(s, kImgAlignNone, nullptr); });
    const std::string name = image->FileName();
    const std::string spacer = CHTMLTranslator::FileName(kFileSpacer);
    ASSERT_FALSE(spacer.empty());
    const auto& M = CHTMLTranslator::Markup;
    // The element points to the spacer file, but with the image's own size of 12 by 9, and carries
    // the image's id after M(13). An opaque image has its own file name in that place and no id.
    EXPECT_EQ(img, M(5) + M(111) + M(46) + spacer + "\"" + M(33) + "12\"" + M(29) + "9\"" + M(13) +
                       name.substr(0, name.find('.')) + "\"" + M(6) + "\r\n");
    // Writing the element has to leave both files in the folder, the spacer that it names and the
    // image behind the id.
    EXPECT_TRUE(std::filesystem::exists(File(spacer)));
    EXPECT_TRUE(std::filesystem::exists(File(name)));
    EXPECT_TRUE(CHTMLTranslator::SpacerWritten());
}

TEST_F(RenderedImageTest, ASecondExportNumbersItsFirstImageOneAgain) {
    std::string first;
    {
        TImage image(Rect(4, 4), 0xFF000000);
        image->WriteFile();
        first = image->FileName();
    }
    {
        // Rectangle and colour equal those of the first image, so the different name shows that
        // images of one export don't share a file just because they look alike.
        TImage image(Rect(4, 4), 0xFF000000);
        image->WriteFile();
        EXPECT_NE(image->FileName(), first);
    }
    // The reset starts a new export, and the output page is then set before the image is written.
    // The page lies in the same folder, so the last image gets the very name of the first one.
    CHTMLTranslator::ResetExport(nullptr);
    TFileSpec page;
    page.SetNativePath(File("index.html"));
    CHTMLTranslator::SetCurrentOutputFile(page);
    TImage again(Rect(4, 4), 0xFF000000);
    again->WriteFile();
    EXPECT_EQ(again->FileName(), first);
}

TEST_F(RenderedImageTest, WithoutTheOffscreenServiceRenderingFailsClearly) {
    TImage image(Rect(10, 10), 0x80FF0000);
    // While this registry lives it stands in for the program's own and offers no services. The
    // optional lets it end in the middle of the test, before the expectations and the second
    // Render run.
    std::optional<TOwnServiceRegistry> empty{std::in_place};
    const int32_t status = StatusOf([&] { image->Render(); });
    empty.reset();
    EXPECT_EQ(status, kStatusZHQNoOffscreenService);
    // The same image is rendered again, so the failed attempt must not leave it in a state that
    // blocks a later one.
    EXPECT_EQ(StatusOf([&] { image->Render(); }), 0) << "the program's registry is back";
}

} // namespace
