// Font collections, fonts of a family and strings drawn with them; images loaded from files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "host/tests/font_test_support.h"
#include "host/fonts/face_metrics.h"
#include "host/fonts/font_face.h"
#include "host/graphics/graphics_context.h"
#include "host/graphics/graphics_text.h"
#include "host/graphics/image_codec.h"

using namespace HostGraphics;

namespace {

// Both colours have alpha 0xFF, so premultiplied storage leaves them unchanged and a pixel read
// back can be compared with the paper colour exactly.
constexpr uint32_t kTextWhite = 0xFFFFFFFF;
constexpr uint32_t kTextBlack = 0xFF000000;

// The probe font: family "Vorlano Probe", 1000 units an em, win ascent 850 and descent 250,
// 'A' a triangle from (20, 0) over (300, 700) to (580, 0) advancing 600, 'V' the same upside
// down advancing 620.
std::string ProbeFont() {
    return FontTest::DataFolder() + "/VorlanoProbe.ttf";
}

TEST(GraphicsText, PrivateCollectionsHoldTheFamiliesOfTheirFiles) {
    TFontCollection collection;
    EXPECT_TRUE(collection.FamilyNames().empty());
    EXPECT_EQ(collection.AddFontFile("/nonexistent/font.ttf"), TGraphicsStatus::kFileNotFound);
    char name[] = "/tmp/vorlano-notafont-XXXXXX";
    // mkstemp writes the chosen name over the X's, so the name has to be a writable array. It also
    // creates the file, which each test unlinks itself.
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "not a font at all", 17), 17);
    ::close(fd);
    // A file that exists but holds no font gets a different status from a missing one.
    EXPECT_EQ(collection.AddFontFile(name), TGraphicsStatus::kNotTrueTypeFont);
    ::unlink(name);

    ASSERT_EQ(collection.AddFontFile(ProbeFont()), TGraphicsStatus::kOk);
    // Comparing the whole list also shows that the two failed additions left no family behind.
    EXPECT_EQ(collection.FamilyNames(), std::vector<std::string>{"Vorlano Probe"});
    // Family names match without regard to case, but only as a whole: the first word alone finds
    // nothing.
    EXPECT_TRUE(collection.HasFamily("vorlano PROBE"));
    EXPECT_FALSE(collection.HasFamily("Vorlano"));
    TGraphicsStatus status = TGraphicsStatus::kOk;
    EXPECT_FALSE(TFont::Create(collection, "Arial", 12, kFontStyleRegular, &status));
    EXPECT_EQ(status, TGraphicsStatus::kFontFamilyNotFound);
    for (const float bad : {0.0f, -3.0f})
        EXPECT_FALSE(TFont::Create(collection, "Vorlano Probe", bad, kFontStyleRegular, &status));
    EXPECT_EQ(status, TGraphicsStatus::kInvalidParameter);
    // A family without a bold face still gives a font for bold.
    auto font = TFont::Create(collection, "Vorlano Probe", 20, kFontStyleBold, &status);
    ASSERT_TRUE(font) << static_cast<int>(status);
    // Metrics scale by size over units an em: 850 * 20 / 1000 = 17 for the ascent, (850 + 250) *
    // 20 / 1000 = 22 for the height.
    EXPECT_FLOAT_EQ(font->Ascent(), 17);
    EXPECT_FLOAT_EQ(font->Height(), 22);
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    font->Layout(u"AV\U0001F600", &glyphs, &advances);
    ASSERT_EQ(glyphs.size(), 3u); // the pair of surrogates is one character
    // Glyph 0 stands for a character the font lacks. It still takes a place in the result, so
    // glyphs and advances stay in step with the characters.
    EXPECT_NE(glyphs[0], 0u);
    EXPECT_EQ(glyphs[2], 0u);
    // 600 * 20 / 1000 = 12 and 620 * 20 / 1000 = 12.4: asking for bold leaves the regular advances
    // as they are.
    EXPECT_FLOAT_EQ(advances[0], 12);
    EXPECT_FLOAT_EQ(advances[1], 12.4f);
}

TEST(GraphicsText, AFaceIsOpenedOncePerFontFile) {
    // Fonts of one face at any size share the opened face; a file written anew at the same
    // path is opened anew.
    char name[] = "/tmp/vorlano-probecopy-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A failed ASSERT returns from the lambda only, not from the test. Mode "wb" empties an
    // existing file and creates a missing one, so the same lambda serves before and after the
    // unlink.
    const auto copy = [&] {
        FILE* in = std::fopen(ProbeFont().c_str(), "rb");
        FILE* out = std::fopen(name, "wb");
        ASSERT_TRUE(in && out);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            std::fwrite(buffer, 1, n, out);
        std::fclose(in);
        std::fclose(out);
    };
    copy();
    TFontCollection collection;
    ASSERT_EQ(collection.AddFontFile(name), TGraphicsStatus::kOk);
    TGraphicsStatus status = TGraphicsStatus::kOk;
    auto small = TFont::Create(collection, "Vorlano Probe", 10, kFontStyleRegular, &status);
    auto large = TFont::Create(collection, "Vorlano Probe", 40, kFontStyleRegular, &status);
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->Face(), large->Face());
    EXPECT_FLOAT_EQ(small->Ascent() * 4, large->Ascent());
    // Taken while a font is still there to ask; both fonts are released next.
    const auto first = small->Face();
    small.reset();
    large.reset();
    ::unlink(name);
    // The bytes are the same as before and the collection is not told of the change. Only the file
    // at the path is new, and that alone has to lead to another face.
    copy();
    auto again = TFont::Create(collection, "Vorlano Probe", 10, kFontStyleRegular, &status);
    ASSERT_TRUE(again);
    EXPECT_NE(again->Face(), first);
    EXPECT_FLOAT_EQ(again->Ascent(), 8.5f);
    ::unlink(name);
}

TEST(GraphicsText, InstalledFamiliesGiveTheStyleAskedFor) {
    TGraphicsStatus status = TGraphicsStatus::kOk;
    const auto installed = TFontCollection::Installed(&status);
    ASSERT_TRUE(installed) << "fontconfig lists no fonts";
    EXPECT_EQ(TFontCollection::Installed(&status), installed); // listed once
    const std::string sans = GenericSansSerifFamily();
    ASSERT_FALSE(sans.empty());
    EXPECT_TRUE(installed->HasFamily(sans));
    // The checks above hold for whatever fonts are installed. Those below need a family known to
    // have both a regular and a bold face, and the skip ends the test here.
    if (!installed->HasFamily("DejaVu Sans"))
        GTEST_SKIP() << "fonts-dejavu-core is needed (tools/setup installs it)";
    auto regular = TFont::Create(*installed, "DejaVu Sans", 12, kFontStyleRegular, &status);
    auto bold = TFont::Create(*installed, "DejaVu Sans", 12, kFontStyleBold, &status);
    ASSERT_TRUE(regular && bold);
    // Regular faces usually carry weight 400 and bold ones 700, so 600 separates them without
    // fixing either value.
    EXPECT_LT(regular->Face()->Metrics().weightClass, 600);
    EXPECT_GE(bold->Face()->Metrics().weightClass, 600);
    EXPECT_GT(regular->Height(), 12);
}

TEST(GraphicsText, StringsAreDrawnFromTheTopLeftOfTheirFirstLine) {
    TFontCollection collection;
    ASSERT_EQ(collection.AddFontFile(ProbeFont()), TGraphicsStatus::kOk);
    TGraphicsStatus status = TGraphicsStatus::kOk;
    const auto font = TFont::Create(collection, "Vorlano Probe", 20, kFontStyleRegular, &status);
    ASSERT_TRUE(font);
    // Large enough for both lines: the first is 12 + 12.4 wide from x 5, and two heights of 22
    // from y 5 end at 49.
    std::shared_ptr<TBitmap> bitmap = TBitmap::Create(40, 50, kPixelFormat32bppPARGB, &status);
    auto graphics = TGraphics::FromImage(bitmap, &status);
    graphics->Clear(kTextWhite);
    // Without smoothing a pixel is either ink or paper, so no grey edge can blur the checks below.
    graphics->SetTextRenderingHint(kTextHintSingleBitPerPixel);
    ASSERT_EQ(graphics->DrawString(u"AV\nA", *font, {5, 5}, TBrush::Solid(kTextBlack)),
              TGraphicsStatus::kOk);
    EXPECT_EQ(graphics->DrawString(u"", *font, {5, 5}, TBrush::Solid(kTextBlack)),
              TGraphicsStatus::kOk);
    // Drawing has to be finished before the pixels are read straight from the bitmap.
    graphics->Flush();
    auto inked = [&](int32_t x, int32_t y) {
        uint32_t argb = 0;
        bitmap->GetPixel(x, y, &argb);
        return argb != kTextWhite;
    };
    // First base line at 5 + 17: the A from x 5.4 to 16.6, its tip at y 8; the V from x 17.
    EXPECT_TRUE(inked(11, 20));
    EXPECT_FALSE(inked(11, 6));
    // At y 12.5 the flank has climbed 9.5 of the 14 pixels to the tip, so it stands at about 5.4 +
    // 5.6 * 9.5 / 14 = 9.2.
    EXPECT_FALSE(inked(6, 12));  // beside the A's left flank
    EXPECT_TRUE(inked(23, 10));  // the V's top
    EXPECT_FALSE(inked(23, 24)); // below the base line
    // The second line one height (22) lower.
    EXPECT_TRUE(inked(11, 42));
    // This is the V's inked point moved down by 22. The second line holds only an A, which ends
    // before x 17, so the place stays empty.
    EXPECT_FALSE(inked(23, 32));
}

TEST(GraphicsText, ImagesLoadFromFiles) {
    TGraphicsStatus status = TGraphicsStatus::kOk;
    auto bitmap = TBitmap::Create(3, 2, kPixelFormat24bppRGB, &status);
    // The far corner and three different channel values make a flipped image or swapped channels
    // show up.
    bitmap->SetPixel(2, 1, 0xFF102030);
    std::vector<uint8_t> png;
    ASSERT_EQ(EncodePng(*bitmap, &png), TGraphicsStatus::kOk);
    char name[] = "/tmp/vorlano-image-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(FontTest::WriteFile(name, png));
    std::unique_ptr<TBitmap> loaded;
    ASSERT_EQ(LoadImageFile(name, &loaded), TGraphicsStatus::kOk);
    uint32_t argb = 0;
    loaded->GetPixel(2, 1, &argb);
    EXPECT_EQ(argb, 0xFF102030u);
    // The two letters are the BMP signature, but the file ends long before a full header. The
    // earlier image is still in loaded, so the check for null shows that a failed load clears it.
    ASSERT_TRUE(FontTest::WriteFile(name, {'B', 'M', 1}));
    EXPECT_NE(LoadImageFile(name, &loaded), TGraphicsStatus::kOk);
    EXPECT_FALSE(loaded);
    ::unlink(name);
    EXPECT_EQ(LoadImageFile(name, &loaded), TGraphicsStatus::kFileNotFound);
}

} // namespace
