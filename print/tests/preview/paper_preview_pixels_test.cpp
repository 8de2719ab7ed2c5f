// The paper preview drawn offscreen, as a dialog shows it: the pixels of the shadow, the white
// paper, the broken printable outline and the black edge. With VORLANO_PREVIEW_PNG naming a
// file, the picture is written there to look at.
#include "core/tests/kernel_fixture.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "host/graphics/image_codec.h"
#include "print/preview/paper_preview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr Fixed kPixelPt = 0x10000;
constexpr uint32_t kBackground = 0xFF3050A0;
constexpr uint32_t kWhite = 0xFFFFFFFF;

int32_t Px(Fixed v) {
    return v / kPixelPt;
}

bool IsGrey(uint32_t argb, int lowest, int highest) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return r == g && g == b && r >= lowest && r <= highest;
}

using PaperPreviewPixelsTest = KernelTest;

TEST_F(PaperPreviewPixelsTest, ThePreviewShowsShadowPaperBrokenOutlineAndEdge) {
    TPaperPreviewState state;
    state.paper = TPoint(595 * kPixelPt, 842 * kPixelPt);
    state.margins = TRect(72 * kPixelPt, 72 * kPixelPt, -72 * kPixelPt, -72 * kPixelPt);
    const TPoint view(200 * kPixelPt, 250 * kPixelPt);
    TOffscreenFocus offscreen(200, 250, kBackground);
    DrawPaperPreview(state, view, offscreen.focus, nullptr);
    const TPaperPreviewLayout layout = LayoutPaperPreview(state, view);
    const int32_t left = Px(layout.paper.left), top = Px(layout.paper.top);
    const int32_t right = Px(layout.paper.right), bottom = Px(layout.paper.bottom);
    const int32_t midX = (left + right) / 2, midY = (top + bottom) / 2;
    EXPECT_EQ(offscreen.Pixel(2, 2), kBackground) << "outside the paper";
    EXPECT_EQ(offscreen.Pixel(midX, midY), kWhite) << "the paper";
    // The shadow shows 7 points right of and below the paper.
    EXPECT_TRUE(IsGrey(offscreen.Pixel(right + 4, midY), 0x70, 0x90))
        << std::hex << offscreen.Pixel(right + 4, midY);
    EXPECT_TRUE(IsGrey(offscreen.Pixel(midX, bottom + 4), 0x70, 0x90));
    EXPECT_EQ(offscreen.Pixel(right + 4, top + 2), kBackground) << "not above the offset";
    // The edge is black.
    EXPECT_TRUE(IsGrey(offscreen.Pixel(left, midY), 0, 0x40))
        << std::hex << offscreen.Pixel(left, midY);
    // The printable outline is broken: along its top edge some pixels are dark, some white.
    const int32_t outlineY = Px(layout.printable.top);
    int dark = 0;
    int light = 0;
    for (int32_t x = Px(layout.printable.left) + 2; x < Px(layout.printable.right) - 2; ++x) {
        const uint32_t p = offscreen.Pixel(x, outlineY);
        if (IsGrey(p, 0, 0x80)) ++dark;
        if (p == kWhite) ++light;
    }
    EXPECT_GT(dark, 0) << "the outline shows";
    EXPECT_GT(light, 0) << "and is broken";
    std::vector<uint8_t> png;
    ASSERT_EQ(HostGraphics::EncodePng(*offscreen.bitmap, &png), HostGraphics::TGraphicsStatus::kOk);
    EXPECT_GT(png.size(), 8u);
    if (const char* path = std::getenv("VORLANO_PREVIEW_PNG"))
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
}

} // namespace
