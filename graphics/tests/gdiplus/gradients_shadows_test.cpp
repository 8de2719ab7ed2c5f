// Gradient fills and soft shadows of the drawing focus, sampled by pixel, and the geometry they
// are computed from.
#include "graphics/gdiplus/fill_geometry.h"

#include "graphics/tests/gdiplus/offscreen_focus.h"

#include <gtest/gtest.h>

#include <cstdlib>

using FloatMatrix = HostGraphics::TMatrix;
using HostGraphics::TPointF;
using HostGraphics::TRectF;
using Sorvex::TShadowOffset;
using namespace Sorvex::Win;

namespace {

constexpr uint32_t kGradientOpaqueWhite = 0xFFFFFFFF;

// Converts to 16.16 fixed point: 0.5 becomes 32768.
constexpr Fixed FG(double v) {
    return static_cast<Fixed>(v * 65536);
}

RInk Rgb(uint16_t r, uint16_t g, uint16_t b) {
    return RInk(TDirectColor(kColorRGB, r, g, b));
}

RShape Box(double l, double t, double r, double b, int16_t kind = kShapeRect) {
    TRect rect(FG(l), FG(t), FG(r), FG(b));
    RShape shape(kind, &rect, kShapeCopy);
    shape.SetFill(kFillPaint);
    return shape;
}

uint32_t Red(uint32_t argb) {
    return (argb >> 16) & 0xFF;
}
uint32_t Blue(uint32_t argb) {
    return argb & 0xFF;
}
uint32_t Alpha(uint32_t argb) {
    return argb >> 24;
}

// The base starts as a 100 by 100 transparent bitmap; clearing it to opaque white makes an
// untouched pixel compare equal to kGradientOpaqueWhite.
struct TGradientCanvas : TOffscreenFocus {
    TGradientCanvas() {
        G().Clear(kGradientOpaqueWhite);
        G().SetSmoothingMode(HostGraphics::kSmoothingAntiAlias);
    }
};

} // namespace

TEST(Gradients, QuarterTurnRunsDownwards) {
    TGradientCanvas o;
    // Angles count 65536 to the full turn, so 0x4000 is 90 degrees, which points down because y
    // grows downwards.
    o.focus->FillLinearGradient(Box(0, 0, 100, 100), Rgb(0xFFFF, 0, 0), Rgb(0, 0, 0xFFFF), 0x4000);
    EXPECT_GT(Red(o.Pixel(50, 1)), 240u);
    EXPECT_GT(Blue(o.Pixel(50, 98)), 240u);
    // Across a row the colour does not change.
    EXPECT_EQ(o.Pixel(2, 30), o.Pixel(97, 30));
    // The pixel centre lies at 50.5 of 100, so red is about 255 * 0.495 = 126.
    EXPECT_NEAR(static_cast<int>(Red(o.Pixel(50, 50))), 128, 6);
    EXPECT_EQ(o.focus->StateDepth(), 0);
    EXPECT_FALSE(o.focus->InDeviceSpace());
}

TEST(Gradients, DeviceAngleFollowsTheDeviceAxes) {
    struct TCase {
        FloatMatrix device;
        uint16_t angle;
        uint16_t expected;
    };
    // Each expected value is the angle plus the direction the x axis is mapped to, given by the
    // matrix's first two entries, modulo 65536. For (-1, 0) that direction is 0x8000, so 0x9000
    // gives 0x11000, which wraps to 0x1000; for (0, 1) it is 0x4000.
    const TCase cases[] = {{FloatMatrix(), 0x1000, 0x1000},
                           {FloatMatrix(2, 0, 0, 3, 5, 5), 0x4000, 0x4000},
                           {FloatMatrix(-1, 0, 0, 1, 0, 0), 0x4000, 0xC000},
                           {FloatMatrix(-1, 0, 0, 1, 0, 0), 0x9000, 0x1000},
                           {FloatMatrix(1, 0, 0, -1, 0, 0), 0x4000, 0x4000},
                           {FloatMatrix(0, 1, -1, 0, 0, 0), 0, 0x4000},
                           {FloatMatrix(0, -1, 1, 0, 0, 0), 0, 0xC000}};
    for (const TCase& c : cases)
        EXPECT_EQ(DeviceGradientAngle(c.angle, c.device), c.expected) << c.angle;

    // Drawn in device pixels (pixel alignment) under a mirrored x axis, the gradient looks as
    // it does through the world transform.
    uint32_t left[2], right[2];
    for (int aligned = 0; aligned < 2; ++aligned) {
        TGradientCanvas o;
        // Maps x to 100 - x, so the box still covers the bitmap while its red start at x = 0 lands
        // on the right edge.
        o.focus->ConcatMatrix(Matrix(-1, 0, 0, 1, 100, 0));
        o.focus->SetPixelAlignment(aligned != 0);
        o.focus->FillLinearGradient(Box(0, 0, 100, 100), Rgb(0xFFFF, 0, 0), Rgb(0, 0, 0xFFFF), 0);
        left[aligned] = o.Pixel(2, 50);
        right[aligned] = o.Pixel(97, 50);
    }
    EXPECT_GT(Blue(left[0]), 240u);
    EXPECT_GT(Red(right[0]), 240u);
    EXPECT_GT(Blue(left[1]), 240u);
    EXPECT_GT(Red(right[1]), 240u);
}

TEST(Gradients, RadialCentredReachesTheFarthestCorner) {
    TGradientCanvas o;
    // The centre is given as fractions of the box in units of 1/65536: 0x8000 is the middle, here
    // (50, 50).
    o.focus->FillRadialGradient(Box(0, 0, 100, 100), Rgb(0xFFFF, 0, 0), Rgb(0, 0, 0xFFFF), 0x8000,
                                0x8000);
    EXPECT_GT(Red(o.Pixel(50, 50)), 240u);
    // The circle reaches the corners: they are almost the outer colour.
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}})
        EXPECT_GT(Blue(o.Pixel(x, y)), 230u) << x << "," << y;
    // Centred: equal distances give equal colours.
    EXPECT_NEAR(static_cast<int>(Red(o.Pixel(20, 50))), static_cast<int>(Red(o.Pixel(79, 50))), 3);
    // Compares the vertical with the horizontal falloff: both pixel centres lie 29.5 from the
    // middle along one axis and 0.5 along the other.
    EXPECT_NEAR(static_cast<int>(Red(o.Pixel(50, 20))), static_cast<int>(Red(o.Pixel(20, 50))), 3);
    // The edge midpoints lie at 50 / 70.7 of the radius.
    EXPECT_NEAR(static_cast<int>(Blue(o.Pixel(50, 0))), 180, 15);
}

TEST(Gradients, TransparentStartInkStartsFromAlphaZero) {
    TOffscreenFocus o; // transparent black to begin with
    o.G().SetSmoothingMode(HostGraphics::kSmoothingAntiAlias);
    // The components are full white, yet the transparent kind must make the start alpha zero.
    RInk none(TDirectColor(kColorTransparent, 0xFFFF, 0xFFFF, 0xFFFF));
    o.focus->FillLinearGradient(Box(0, 0, 100, 100), none, Rgb(0, 0, 0xFFFF), 0);
    EXPECT_LT(Alpha(o.Pixel(0, 50)), 6u);
    EXPECT_GT(Alpha(o.Pixel(99, 50)), 248u);
    EXPECT_NEAR(static_cast<int>(Alpha(o.Pixel(50, 50))), 128, 6);
}

TEST(Shadows, BlurZeroDrawsNoneAndClearingIsPartOfTheSavedState) {
    TGradientCanvas o;
    const TDirectColor black(kColorGrey, 0);
    // Offset by 10, a shadow of the 20 to 50 box would cover 30 to 60, so (55, 55) is outside the
    // shape and would show it.
    o.focus->SetShadow(TShadowOffset{10, 10}, 0, &black, 1);
    RShape shape = Box(20, 20, 50, 50);
    shape.SetInk(Rgb(0xFFFF, 0, 0).Record());
    o.focus->DrawShape(shape);
    EXPECT_EQ(o.Pixel(55, 55), kGradientOpaqueWhite);

    o.focus->SetShadow(TShadowOffset{10, 10}, 4, &black, 1);
    o.focus->SaveState();
    // Cleared between save and restore, so the blur of 4 can only come back from the saved state.
    o.focus->ClearShadow();
    EXPECT_EQ(o.focus->ShadowBlur(), 0);
    o.focus->RestoreState();
    EXPECT_EQ(o.focus->ShadowBlur(), 4);
    o.focus->DrawShape(shape);
    EXPECT_NE(o.Pixel(55, 55), kGradientOpaqueWhite);
}

TEST(Shadows, ShadowLiesUnderTheShapeWithItsOffset) {
    TGradientCanvas o;
    const TDirectColor black(kColorGrey, 0);
    // The shadow of the 10 to 50 box lies at 30 to 70 before blurring: (62, 62) is well within it,
    // 73 just past its edge and 80 beyond the fade.
    o.focus->SetShadow(TShadowOffset{20, 20}, 8, &black, 0.5f);
    RShape shape = Box(10, 10, 50, 50);
    shape.SetInk(Rgb(0xFFFF, 0, 0).Record());
    o.focus->DrawShape(shape);
    EXPECT_EQ(o.Pixel(30, 30), 0xFFFF0000u); // the shape is drawn over its shadow
    // Inside the shadow: black at half opacity over white.
    EXPECT_NEAR(static_cast<int>(Blue(o.Pixel(62, 62))), 128, 4);
    // Fading out towards the grown outline, nothing beyond it.
    const uint32_t edge = Blue(o.Pixel(73, 50));
    EXPECT_GT(edge, 128u);
    EXPECT_LT(edge, 255u);
    EXPECT_EQ(o.Pixel(80, 50), kGradientOpaqueWhite);
}

// These sizes fit a radius of half the side, at most 10: 4 gives 2, 6 gives 3 and 100 gives 10.
TEST(Shadows, RectangleCornerRadii) {
    EXPECT_FLOAT_EQ(ShadowCornerRadii(4, 4).x, 2);
    EXPECT_FLOAT_EQ(ShadowCornerRadii(4, 4).y, 2);
    EXPECT_FLOAT_EQ(ShadowCornerRadii(100, 100).x, 10);
    EXPECT_FLOAT_EQ(ShadowCornerRadii(100, 6).y, 3);
    // One start point and eight segments of three points each, edges and corners in turn,
    // clockwise on screen. Every third index ends a segment, and point 24 closes the outline on
    // point 0.
    TPointF points[25];
    ShadowBoxPoints({0, 0, 100, 100}, points);
    auto at = [&](int i, float x, float y) {
        EXPECT_NEAR(points[i].x, x, 1e-4) << i;
        EXPECT_NEAR(points[i].y, y, 1e-4) << i;
    };
    at(0, 10, 0);
    at(3, 90, 0);
    at(6, 100, 10);
    at(9, 100, 90);
    at(12, 90, 100);
    at(15, 10, 100);
    at(18, 0, 90);
    at(21, 0, 10);
    at(24, 10, 0);
    ShadowBoxPoints({0, 0, 4, 4}, points);
    at(0, 2, 0);
    at(3, 2, 0);
    at(6, 4, 2);
}

TEST(Shadows, PathWithoutAreaCastsNoShadow) {
    TPointF scale;
    EXPECT_FALSE(ShadowGrowth({10, 10, 0, 50}, 5, &scale));
    EXPECT_FALSE(ShadowGrowth({10, 10, 50, 0}, 5, &scale));
    // The growth is added to the whole extent, not to each side: (10 + 5) / 10 = 1.5 and (20 + 5)
    // / 20 = 1.25. A zero extent has no such scale, hence the false above.
    ASSERT_TRUE(ShadowGrowth({0, 0, 10, 20}, 5, &scale));
    EXPECT_FLOAT_EQ(scale.x, 1.5f);
    EXPECT_FLOAT_EQ(scale.y, 1.25f);

    TGradientCanvas o;
    const TDirectColor black(kColorGrey, 0);
    o.focus->SetShadow(TShadowOffset{0, 5}, 6, &black, 1);
    TLine line{FG(10), FG(50), FG(90), FG(50)};
    RShape horizontal(&line, kShapeCopy);
    horizontal.SetFill(kFillOpenFrame);
    // With a transparent ink the line itself leaves no mark, so a changed pixel could only be the
    // shadow.
    horizontal.SetInk(RInk(TDirectColor(kColorTransparent, 0)).Record());
    EXPECT_EQ(o.focus->DrawShape(horizontal), 0);
    for (int32_t y = 40; y < 60; ++y)
        EXPECT_EQ(o.Pixel(50, y), kGradientOpaqueWhite) << y;
}

TEST(Shadows, BlendPositionIsCappedAtTheCentre) {
    // The blur over half the shorter side: 5 / 25 = 0.2, while 30 / 20 = 1.5 is capped at 1.
    EXPECT_FLOAT_EQ(ShadowBlendPosition(5, {0, 0, 100, 50}), 0.2f);
    EXPECT_FLOAT_EQ(ShadowBlendPosition(30, {0, 0, 40, 40}), 1.0f);
    EXPECT_FLOAT_EQ(ShadowBlendPosition(20, {0, 0, 40, 40}), 1.0f);

    // A blur larger than the shape still draws a shadow fading to its centre.
    TGradientCanvas o;
    const TDirectColor black(kColorGrey, 0);
    o.focus->SetShadow(TShadowOffset{0, 0}, 30, &black, 1);
    RShape shape = Box(45, 45, 55, 55);
    // The shape must not hide the pixel at its centre, where the shadow is darkest.
    shape.SetInk(RInk(TDirectColor(kColorTransparent, 0)).Record());
    EXPECT_EQ(o.focus->DrawShape(shape), 0);
    EXPECT_LT(Blue(o.Pixel(50, 50)), 40u);
    EXPECT_GT(Blue(o.Pixel(50, 33)), Blue(o.Pixel(50, 50)));
    EXPECT_EQ(o.Pixel(50, 20), kGradientOpaqueWhite);
}
