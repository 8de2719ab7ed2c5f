// The colour tiles of the web export: one colour in every pixel of a 64 x 64 PNG named by the
// colour, read back by pngcheck and Pillow.
#include "extensions/ZHQ/images/spacer_png_image.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/tests/ZHQ/zhq_test_tools.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/css_style_sheets.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(SpacerPNGImageTest, HandsOutEveryPixelInTheColourAndATwoEntryPalette) {
    TempRef<XSpacerPNGImage> image;
    // Attach takes over the reference the new object starts with, so the image is released when
    // the TempRef ends.
    image.Attach(new XSpacerPNGImage(0x80FF0000, 3, 2));
    EXPECT_EQ(image->Width(), 3);
    EXPECT_EQ(image->Height(), 2);
    int count = 0;
    for (bool more = true; more; ++count) {
        uint32_t pixel = 0;
        // The result tells whether another pixel follows, not whether this one was written. For 3
        // x 2 it is true five times and false with the sixth, which is still a valid pixel; the
        // loop counts it too and ends at 6.
        more = image->NextPixel(&pixel);
        EXPECT_EQ(pixel, 0x80FF0000u);
    }
    EXPECT_EQ(count, 6);
    // The 7 is a marker that matches no pixel of the image, so any write by the call would show.
    uint32_t past = 7;
    EXPECT_FALSE(image->NextPixel(&past));
    EXPECT_EQ(past, 7u) << "nothing is written past the last pixel";
    image->Reset();
    EXPECT_TRUE(image->NextPixel(&past));

    TempRef<Sorvex::IOffscreenCLUT> palette;
    // Up to 256 entries are asked for, but one colour needs just two: 0 at index 0 and the tile's
    // colour at index 1. Both directions of the lookup must agree.
    palette.Attach(image->AcquirePalette(256, true));
    ASSERT_TRUE(palette.Get());
    EXPECT_EQ(palette->Count(), 2);
    EXPECT_EQ(palette->ColorAt(0), 0u);
    EXPECT_EQ(palette->ColorAt(1), 0x80FF0000u);
    EXPECT_EQ(palette->IndexOf(0), 0);
    EXPECT_EQ(palette->IndexOf(0x80FF0000), 1);

    IVLUnknown* unknown = image->AcquireInterface(IID_IVLUnknown);
    IVLUnknown* iterator = image->AcquireInterface(Sorvex::IID_IOffscreenIterator);
    EXPECT_EQ(unknown, iterator) << "the unknown is the iterator face";
    EXPECT_EQ(image->AcquireInterface(IID_IVLProperty), nullptr);
    // Both successful requests took a reference, although the pointers are equal, so each needs
    // its own release.
    unknown->Release();
    iterator->Release();
}

// The style sheets' colour images are this module's tiles, named by the registry.
using ColorImageFileTest = zhq_testing::ZHQWriterTest;

TEST_F(ColorImageFileTest, HoldsTheColourInEveryPixel) {
    std::string fileName;
    // Registering only gives the name, the colour's eight hex digits in lower case with alpha
    // first; the file comes into being in WriteColorImages.
    THTMLClassRegistries::RegisterColorImage(0x80FF0000, &fileName, nullptr);
    EXPECT_EQ(fileName, "80ff0000.png");
    TDirSpec folder;
    folder.SetNativePath(out);
    std::vector<THTMLBackgroundEntry> written;
    THTMLStyleSheets::WriteColorImages(folder, &written);
    ASSERT_EQ(written.size(), 1u);
    const std::string file = out + "/80ff0000.png";
    ASSERT_TRUE(std::filesystem::exists(file));

    const ZHQTest::TToolRun check = ZHQTest::RunTool({"/usr/bin/pngcheck", "-v", file});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("64 x 64"), std::string::npos) << check.output;

    const ZHQTest::TToolRun read =
        ZHQTest::RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                           "print(im.size, im.mode)\n"
                           "px = list(im.convert('RGBA').getdata())\n"
                           "print(len(px), sum(1 for p in px if p == (255, 0, 0, 128)))\n",
                           {file});
    EXPECT_EQ(read.status, 0) << read.output;
    // 64 * 64 = 4096, and both numbers must be equal, so each pixel is exactly red 255 with alpha
    // 128, the straight reading of 0x80FF0000.
    EXPECT_EQ(read.output, "(64, 64) RGBA\n4096 4096\n");

    // Writing it again replaces the file.
    THTMLStyleSheets::WriteColorImages(folder, &written);
    EXPECT_EQ(ZHQTest::RunTool({"/usr/bin/pngcheck", file}).status, 0);
}

} // namespace
