// The export-wide CSS class registries: equal formats share one numbered name, opacities
// within 0.01 share one class, translucent cell backgrounds become colour images.
#include "extensions/ZHQ/writer/css_registries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that the class registries name a format by its equality: an equal one gets the earlier
// name back, a different one the next number. The registries are static and outlive a test, so the
// fixture clears them on both sides and numbering starts at 0 each time. Tests that loop over
// cases clear them again for each case.
class CSSRegistriesTest : public ::testing::Test {
protected:
    void SetUp() override { THTMLClassRegistries::Clear(); }
    void TearDown() override { THTMLClassRegistries::Clear(); }
};

// Formats from here differ in nothing but the colour, so a second class can only come from the
// colour argument.
THTMLParaFormat Paragraph(uint32_t colour) {
    THTMLParaFormat format;
    format.alignment = kParaAlignLeft;
    format.base.name = u"Serif";
    format.base.size = 12;
    format.base.color = colour;
    return format;
}

TEST_F(CSSRegistriesTest, ParagraphsDifferingOnlyInColourAlphaGetTwoClasses) {
    EXPECT_EQ(THTMLClassRegistries::ParagraphClassName(Paragraph(0xFF102030)), "para_0");
    EXPECT_EQ(THTMLClassRegistries::ParagraphClassName(Paragraph(0x80102030)), "para_1");
    // Asked again after another entry was added, the first format must be found and not become
    // para_2.
    EXPECT_EQ(THTMLClassRegistries::ParagraphClassName(Paragraph(0xFF102030)), "para_0");
    // Scale and line spacing are not part of equality.
    THTMLParaFormat scaled = Paragraph(0xFF102030);
    scaled.scale = 0x20000;
    scaled.lineSpacing1 = 7;
    EXPECT_EQ(THTMLClassRegistries::ParagraphClassName(scaled), "para_0");
    EXPECT_EQ(THTMLClassRegistries::ParagraphClasses().size(), 2u);
}

TEST_F(CSSRegistriesTest, OpacitiesWithinOneHundredthShareAClass) {
    struct TCase {
        std::vector<double> registered;
        std::vector<std::string> names;
    };
    // 0.50 and 0.504 are 0.004 apart and share a class. The name cuts the percentage off: 0.515
    // gives 51, not 52. 0.995 is 0.005 from 1.0 and takes its name, opacity_100.
    const TCase cases[] = {
        {{0.50, 0.504}, {"opacity_50", "opacity_50"}},
        {{0.515, 0.50}, {"opacity_51", "opacity_50"}},
        {{1.0, 0.995, 0.25}, {"opacity_100", "opacity_100", "opacity_25"}},
    };
    for (const TCase& c : cases) {
        THTMLClassRegistries::Clear();
        for (size_t i = 0; i < c.registered.size(); ++i)
            EXPECT_EQ(THTMLClassRegistries::OpacityClassName(c.registered[i]), c.names[i]);
    }
    // 0.515 then 0.50: the difference is 0.015, so 0.50 is a second entry.
    THTMLClassRegistries::Clear();
    THTMLClassRegistries::OpacityClassName(0.515);
    THTMLClassRegistries::OpacityClassName(0.50);
    EXPECT_EQ(THTMLClassRegistries::OpacityClasses().size(), 2u);
}

TEST_F(CSSRegistriesTest, OnlyTranslucentCellBackgroundsMakeColourImages) {
    struct TCase {
        uint32_t background;
        const char* colourClass;
    };
    // The top byte is the alpha: 00 paints nothing, FF is opaque, and only 80 lies between.
    const TCase cases[] = {{0x00123456, ""}, {0xFF123456, ""}, {0x80FF0000, "col_80ff0000"}};
    for (const TCase& c : cases) {
        THTMLClassRegistries::Clear();
        THTMLBoxFormat box;
        box.background = c.background;
        // Filled beforehand, so that an empty result proves the call wrote it.
        std::string name, colourClass = "left over";
        THTMLClassRegistries::CellClassName(box, &name, &colourClass);
        EXPECT_EQ(name, "td_0");
        EXPECT_EQ(colourClass, c.colourClass);
        EXPECT_EQ(THTMLClassRegistries::ColorImages().size(), *c.colourClass ? 1u : 0u);
    }
    std::string file;
    // The last case is still registered here. The class name is not wanted, hence the null
    // pointer.
    THTMLClassRegistries::RegisterColorImage(0x80FF0000, &file, nullptr);
    EXPECT_EQ(file, "80ff0000.png");
    // The translucent background is left out of the cell's key: one with no background shares.
    std::string name;
    THTMLClassRegistries::CellClassName(THTMLBoxFormat(), &name, nullptr);
    EXPECT_EQ(name, "td_0");
}

} // namespace
