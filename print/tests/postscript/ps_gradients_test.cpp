// Gradients on the PostScript focus, rendered by Ghostscript: an opaque gradient fills its shape
// from the one ink at its start to the other at its end, and nothing beside the shape.
#include "core/tests/child_process.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "host/processes/child_process.h"
#include "print/tests/postscript/ghostscript_render.h"
#include "print/tests/postscript/ps_focus_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ps_gradients_test {

// Whole points to 16.16 fixed point: F(100) is 100 * 65536. The shift is done in 32 bits, so v has
// to stay within -32768 to 32767; the -30000 used below still fits.
constexpr Fixed F(int32_t v) {
    return v << 16;
}

constexpr uint16_t kQuarterTurn = 0x4000;

// The rectangle is a local that ends with this call, so kShapeCopy is passed and the returned
// shape does not lean on it.
RShape Box(int16_t kind, int32_t l, int32_t t, int32_t r, int32_t b, int16_t fill) {
    TRect box(F(l), F(t), F(r), F(b));
    RShape shape(kind, &box, kShapeCopy);
    shape.SetFill(fill);
    return shape;
}

struct TRGB {
    int r, g, b;
};

// Near the colour, channel by channel.
bool Near(const uint8_t* p, TRGB c, int within = 40) {
    // The bounds are inclusive. For the middle sample {128, 0, 128} red and blue may lie between
    // 88 and 168, which leaves room for banding but still tells the middle from either end.
    return std::abs(p[0] - c.r) <= within && std::abs(p[1] - c.g) <= within &&
           std::abs(p[2] - c.b) <= within;
}

constexpr TRGB kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// A pixel of the rendered page and the colour expected there. The page comes out 612 pixels wide,
// one pixel per point, so the samples use the same coordinates as the shapes.
struct TSample {
    int x, y;
    TRGB colour;
    const char* what;
};

TEST(PostScriptGradients, TheShapeRunsFromOneInkToTheOther) {
    if (HostProcess::FindProgram("gs").empty())
        GTEST_SKIP() << "gs is missing (tools/setup installs it)";
    const RInk red(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    const RInk blue(TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    // The box runs from (100, 100) to (300, 200). The radial edge colour comes from the distance
    // to the bounds' corner: from the centre it is sqrt(100² + 50²), about 112, so a sample 97 to
    // the right is 0.87 of the way and its blue is about 222, not 255.
    const struct {
        const char* name;
        int16_t kind;
        bool radial;
        uint16_t angle;
        int16_t fill;
        TSample samples[5];
    } cases[] = {
        {"linear across",
         kShapeRect,
         false,
         0,
         kFillPaint,
         {{103, 150, kRed, "the left end"},
          {297, 150, kBlue, "the right end"},
          {200, 150, {128, 0, 128}, "the middle"},
          {95, 150, kWhite, "left of the shape"},
          {305, 150, kWhite, "right of the shape"}}},
        {"linear downwards",
         kShapeRect,
         false,
         kQuarterTurn,
         kFillPaint,
         {{200, 102, kRed, "the top"},
          {200, 198, kBlue, "the bottom"},
          {150, 150, {128, 0, 128}, "the middle"},
          {200, 95, kWhite, "above the shape"},
          {200, 205, kWhite, "below the shape"}}},
        {"radial in an oval",
         kShapeOval,
         true,
         0,
         kFillPaint,
         {{200, 150, kRed, "the centre"},
          {297, 150, {33, 0, 222}, "the right edge"},
          {104, 104, kWhite, "the bounds' corner outside the oval"},
          {200, 95, kWhite, "above the oval"},
          {305, 150, kWhite, "right of the oval"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        {
            // The fixture lives in its own block; the finished text is taken out after Close and
            // outlives it for the rendering.
            TPSFocusFixture f;
            f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
            f.focus->EndComments();
            f.focus->BeginSetup();
            f.focus->WriteSetup(true);
            f.focus->EndSetup();
            f.focus->BeginPage(nullptr, nullptr);
            const RShape shape = Box(c.kind, 100, 100, 300, 200, c.fill);
            if (c.radial)
                f.focus->FillRadialGradient(shape, red, blue, kFixedOne / 2, kFixedOne / 2);
            else
                f.focus->FillLinearGradient(shape, red, blue, c.angle);
            f.focus->EndPage();
            f.focus->Close(nullptr);
            text = f.Text();
        }
        TestChild::TTempFolder folder;
        std::string said;
        const ps_test::TPixels page = ps_test::Render(folder.path, text, &said);
        EXPECT_EQ(said.find("Error"), std::string::npos) << said;
        // Stops here if no page of the expected size came back, because the samples below read
        // pixels at fixed positions.
        ASSERT_EQ(page.width, 612) << said;
        for (const TSample& s : c.samples) {
            const uint8_t* p = page.At(s.x, s.y);
            EXPECT_TRUE(Near(p, s.colour))
                << s.what << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    }
}

// A very large shape is written in a bounded number of bands.
TEST(PostScriptGradients, AHugeShapeStaysBounded) {
    TPSFocusFixture f(false);
    const RInk black(TDirectColor(kColorGrey, 0));
    const RInk white(TDirectColor(kColorGrey, 0xFFFF));
    // The box is 60000 points across. At one band per point the 1,000,000 bytes allowed for both
    // gradients would leave under 17 bytes a band.
    f.focus->FillLinearGradient(Box(kShapeRect, -30000, -30000, 30000, 30000, kFillPaint), black,
                                white, 0);
    f.focus->FillRadialGradient(Box(kShapeOval, -30000, -30000, 30000, 30000, kFillPaint), black,
                                white, 0, 0);
    const std::string text = f.Text();
    EXPECT_LT(text.size(), 1000000u);
    // Without this an empty output would pass the size check.
    EXPECT_NE(text.find("stroke"), std::string::npos);
}

} // namespace ps_gradients_test
