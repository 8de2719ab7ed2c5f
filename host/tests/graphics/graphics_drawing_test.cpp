// Drawing on offscreen bitmaps, checked by sampling pixels inside, outside and on the edges of
// what was drawn: primitives, caps, joins, dashes, fill rules, clips, saved states, the world
// matrix, brushes and glyph runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_context.h"
#include "host/graphics/graphics_text.h"

using namespace HostGraphics;

namespace {

// Colours are 0xAARRGGBB. These are fully opaque, so premultiplied storage gives them back
// unchanged and the tests can compare them exactly.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// A white bitmap with a graphics object on it, the starting point of most tests here. Smoothing is
// off unless a test turns it on, so a shape's pixel is either its full colour or untouched, and
// samples can be checked as yes or no.
struct TCanvas {
    std::shared_ptr<TBitmap> bitmap;
    std::unique_ptr<TGraphics> graphics;

    // The default offset puts pixel centres on whole coordinates. Most tests pass kPixelOffsetHalf
    // instead, which puts the centre of pixel (x, y) at (x + 0.5, y + 0.5); the coordinates worked
    // out in them rest on that.
    TCanvas(uint32_t width, uint32_t height, int32_t pixelOffset = kPixelOffsetNone) {
        TGraphicsStatus status = TGraphicsStatus::kOk;
        bitmap = TBitmap::Create(width, height, kPixelFormat32bppPARGB, &status);
        graphics = TGraphics::FromImage(bitmap, &status);
        EXPECT_EQ(status, TGraphicsStatus::kOk);
        graphics->Clear(kWhite);
        graphics->SetSmoothingMode(kSmoothingNone);
        graphics->SetPixelOffsetMode(pixelOffset);
    }
    // Flushes before each read, because the pixel is taken from the bitmap and not through the
    // graphics object that may still hold drawing back. Coordinates outside the bitmap fail the
    // test.
    uint32_t At(int32_t x, int32_t y) {
        graphics->Flush();
        uint32_t argb = 0;
        EXPECT_EQ(bitmap->GetPixel(x, y, &argb), TGraphicsStatus::kOk);
        return argb;
    }
    // Any difference from the white background counts, so a test that draws in white cannot use
    // this.
    bool Inked(int32_t x, int32_t y) { return At(x, y) != kWhite; }
};

// Returns a signed int so that Near can subtract two channels and take the absolute value;
// unsigned numbers would wrap round when the second is larger.
int Channel(uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xFF);
}

// Each channel within `tolerance` of the expected colour.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
    // Alpha is compared along with the colours, so a half-transparent pixel does not pass for an
    // opaque one of the same colour.
    for (const int shift : {24, 16, 8, 0}) {
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << actual << " is not near " << expected;
    }
    return ::testing::AssertionSuccess();
}

TEST(GraphicsDrawing, PixelOffsetNoneShiftsByHalfAPixel) {
    // Centres on whole coordinates: a rectangle from 2.25 covers the centres 3 to 6 when the
    // offset is none, and 2.5 to 5.5 (pixels 2 to 5) when it is half.
    for (const int32_t offset : {kPixelOffsetNone, kPixelOffsetHalf}) {
        TCanvas canvas(10, 10, offset);
        canvas.graphics->FillRectangle(TBrush::Solid(kBlack), {2.25f, 2.25f, 4, 4});
        // The width is 4 in both cases, so the same number of pixels is inked and only the first
        // one differs. Row 4 lies within the rectangle either way.
        const int first = offset == kPixelOffsetNone ? 3 : 2;
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(canvas.Inked(x, 4), x >= first && x < first + 4) << offset << " x " << x;
    }
}

TEST(GraphicsDrawing, PrimitivesCoverTheirInsidesOnly) {
    TCanvas canvas(60, 60, kPixelOffsetHalf);
    TGraphics& g = *canvas.graphics;
    const TPen pen(kBlack, 2);
    g.FillEllipse(TBrush::Solid(kBlack), {0, 0, 20, 20});
    // Angles start on the positive x axis and grow clockwise on the screen, as y points down. 0 to
    // 90 is therefore the lower right quarter, around the centre (40, 40) with radius 20.
    g.DrawArc(pen, {20, 20, 40, 40}, 0, 90); // the lower right quarter
    const TPointF triangle[3] = {{0, 40}, {20, 40}, {0, 60}};
    g.FillPolygon(TBrush::Solid(kBlack), triangle, 3);
    const TPointF curve[4] = {{30, 2}, {40, 2}, {50, 2}, {58, 2}};
    g.DrawBeziers(pen, curve, 4);
    g.DrawLine(pen, {25, 10}, {25, 18});
    EXPECT_TRUE(canvas.Inked(10, 10));  // ellipse centre
    EXPECT_FALSE(canvas.Inked(1, 1));   // outside its corner
    EXPECT_TRUE(canvas.Inked(0, 10));   // on its left edge
    // The pixel's centre (54.5, 54.5) is 14.5 from (40, 40) both ways, a distance of 20.5, inside
    // the stroke's band of 19 to 21. Pixel (54, 25) lies equally far out but in the upper right
    // quarter.
    EXPECT_TRUE(canvas.Inked(54, 54));  // on the arc at 45 degrees
    EXPECT_FALSE(canvas.Inked(54, 25)); // the arc's other quarter stays empty
    EXPECT_TRUE(canvas.Inked(2, 42));
    // The slanting side runs where x + (y - 40) = 20. The centre (18.5, 58.5) gives 37 and is
    // outside, while (2.5, 42.5) gives 5 and is inside.
    EXPECT_FALSE(canvas.Inked(18, 58));
    // The curve's points all have y = 2, so it is a straight stroke from y 1 to 3: row 1 is inked
    // and row 4 is not.
    EXPECT_TRUE(canvas.Inked(45, 1));
    EXPECT_FALSE(canvas.Inked(45, 4));
    // The upright line at x = 25 is 2 wide and covers 24 to 26, which is pixels 24 and 25. It ends
    // flat at y = 18, so row 19 stays empty.
    EXPECT_TRUE(canvas.Inked(24, 14));
    EXPECT_TRUE(canvas.Inked(25, 14));
    EXPECT_FALSE(canvas.Inked(26, 14));
    EXPECT_FALSE(canvas.Inked(25, 19));
}

// On an ellipse the angle of a ray differs from the curve's parameter. In an 80 by 40 box the 45
// degree ray meets the ellipse at about (57.9, 37.9), which is parameter 63.4. Taking 45 as the
// parameter would end on a ray of only 26.6 degrees.
TEST(GraphicsDrawing, ArcAnglesAreThoseOfTheRaysToTheirEnds) {
    struct TCase {
        float start, sweep;
    };
    const TCase cases[] = {{45, 90}, {-30, -120}, {300, 200}, {10, 360}, {100, -300}};
    for (const TCase& c : cases) {
        TPath path;
        path.AddArc({0, 0, 80, 40}, c.start, c.sweep); // centre (40, 20)
        const std::vector<TPointF>& p = path.Points();
        ASSERT_GE(p.size(), 4u);
        auto angle = [](TPointF q) { return std::atan2(q.y - 20, q.x - 40) * 180 / M_PI; };
        auto sameAngle = [](double a, double b) {
            // Angles are equal when they differ by whole turns, as atan2 stays within -180 to 180.
            // The arc from 300 over 200 ends at 500, which atan2 reports as 140; the remainder of
            // 360 is 0.
            return std::fabs(std::remainder(a - b, 360.0)) < 0.01;
        };
        EXPECT_TRUE(sameAngle(angle(p.front()), c.start)) << c.start << " " << angle(p.front());
        EXPECT_TRUE(sameAngle(angle(p.back()), c.start + c.sweep)) << c.start;
        // Every point between lies within the sweep, on the side it runs to.
        const TPath flat = path.Flattened(nullptr, 0.1f);
        // Full turns are left out, since every direction lies within them.
        if (std::fabs(c.sweep) < 360)
            for (const TPointF& q : flat.Points()) {
                // Measures how far round a point lies in the direction of the sweep. From -30 over
                // -120, a point at -90 gives 60 and passes; one at 180, on the wrong side, gives
                // -210, wraps to 150 and exceeds 120. The small margin keeps a start point rounded
                // slightly backwards from wrapping to nearly 360.
                double along = std::fmod((angle(q) - c.start) * (c.sweep < 0 ? -1 : 1), 360.0);
                if (along < -0.01) along += 360;
                EXPECT_LE(along, std::fabs(c.sweep) + 0.01) << c.start;
            }
    }
    // On a circle the angle is the parameter itself.
    TPath circle;
    // Width and height are equal, so no conversion of the angle is needed: 30 degrees gives x = 20
    // + 20 cos 30, about 37.32.
    circle.AddArc({0, 0, 40, 40}, 30, 60);
    EXPECT_NEAR(circle.Points().front().x, 20 + 20 * std::cos(M_PI / 6), 1e-4);
}

TEST(GraphicsDrawing, CapsReachAsFarAsTheirShape) {
    // A line from (10, 10) to (30, 10), 6 wide: (31, 10) lies past the end, (32, 7) in the
    // square cap's corner but outside the round one.
    struct Case {
        TLineCap cap;
        bool pastEnd;
        bool corner;
    };
    for (const Case c : {Case{TLineCap::kFlat, false, false}, Case{TLineCap::kSquare, true, true},
                         Case{TLineCap::kRound, true, false}}) {
        TCanvas canvas(40, 20, kPixelOffsetHalf);
        TPen pen(kBlack, 6);
        // The cap reaches half the pen's width, 3, beyond the end at x = 30. The centre (32.5,
        // 7.5) is 2.5 away both ways, within the square; its distance of 3.54 puts it outside the
        // round cap.
        pen.SetLineCap(c.cap);
        canvas.graphics->DrawLine(pen, {10, 10}, {30, 10});
        EXPECT_TRUE(canvas.Inked(29, 10));
        EXPECT_EQ(canvas.Inked(31, 10), c.pastEnd) << static_cast<int>(c.cap);
        EXPECT_EQ(canvas.Inked(32, 7), c.corner) << static_cast<int>(c.cap);
        // The stroke covers y 7 to 13 whatever the cap, and this centre is at 14.5: a cap must not
        // widen the line itself.
        EXPECT_FALSE(canvas.Inked(29, 14));
    }
}

TEST(GraphicsDrawing, JoinsShapeTheOuterCorner) {
    // A right angle at (30, 10), 8 wide: (33, 7) lies in the miter only, (32, 7) in the miter
    // and the round join, both beyond the bevel.
    struct Case {
        TLineJoin join;
        float miterLimit;
        bool farCorner;
        bool nearCorner;
    };
    for (const Case c :
         {Case{TLineJoin::kMiter, 10, true, true}, Case{TLineJoin::kMiter, 1, false, false},
          Case{TLineJoin::kBevel, 10, false, false}, Case{TLineJoin::kRound, 10, false, true}}) {
        TCanvas canvas(40, 40, kPixelOffsetHalf);
        TPen pen(kBlack, 8);
        pen.SetLineJoin(c.join);
        // The miter of a right angle is 1.41 times as long as the pen is wide. A limit of 10
        // allows it and a limit of 1 does not, and the corner is then cut like a bevel.
        pen.SetMiterLimit(c.miterLimit);
        const TPointF corner[3] = {{10, 10}, {30, 10}, {30, 30}};
        canvas.graphics->DrawLines(pen, corner, 3);
        // The outer corner is (34, 6). The centre (33.5, 7.5) is 4.30 from the joint, beyond the
        // round join's radius of 4. The centre (32.5, 7.5) is 3.54 away and inside it, but past
        // the bevel's straight cut from (30, 6) to (34, 10).
        EXPECT_EQ(canvas.Inked(33, 7), c.farCorner) << static_cast<int>(c.join);
        EXPECT_EQ(canvas.Inked(32, 7), c.nearCorner) << static_cast<int>(c.join);
        EXPECT_TRUE(canvas.Inked(29, 11));
    }
}

TEST(GraphicsDrawing, DashesAreInPenWidthsWithAnOffset) {
    // 2 wide, dashes of 2 and gaps of 1 pen widths: 4 pixels on, 2 off; an offset of one pen
    // width moves the pattern two pixels on.
    struct Case {
        float offset;
        const char* expected;
    };
    for (const Case c : {Case{0, "111100111100"}, Case{1, "110011110011"}}) {
        TCanvas canvas(12, 4, kPixelOffsetHalf);
        TPen pen(kBlack, 2);
        ASSERT_EQ(pen.SetDashPattern({2, 1}), TGraphicsStatus::kOk);
        // The offset is in pen widths too and moves the start into the pattern: an offset of 1
        // skips two pixels of the first dash, leaving 11, then 00, then 1111.
        pen.SetDashOffset(c.offset);
        canvas.graphics->DrawLine(pen, {0, 2}, {12, 2});
        std::string seen;
        for (int x = 0; x < 12; ++x)
            seen += canvas.Inked(x, 2) ? '1' : '0';
        EXPECT_EQ(seen, c.expected);
    }
    TPen pen(kBlack, 1);
    // A refused pattern is reported by the setter itself, not later when drawing: a dash needs a
    // gap beside it, and neither may be zero.
    EXPECT_EQ(pen.SetDashPattern({1}), TGraphicsStatus::kInvalidParameter);
    EXPECT_EQ(pen.SetDashPattern({1, 0}), TGraphicsStatus::kInvalidParameter);
}

TEST(GraphicsDrawing, FillRulesDecideNestedFigures) {
    for (const TFillMode mode : {TFillMode::kAlternate, TFillMode::kWinding}) {
        TCanvas canvas(20, 20, kPixelOffsetHalf);
        TPath path(mode);
        path.AddRectangle({0, 0, 20, 20});
        // The point (10, 10) is enclosed twice. Alternate counts two crossings, an even number,
        // and leaves a hole. Winding adds 1 + 1 = 2, which is not zero, and fills; with the
        // rectangles in opposite directions the sum would be 0 and the hole would appear in both
        // modes.
        path.AddRectangle({5, 5, 10, 10}); // same direction
        canvas.graphics->FillPath(TBrush::Solid(kBlack), path);
        EXPECT_TRUE(canvas.Inked(2, 2));
        EXPECT_EQ(canvas.Inked(10, 10), mode == TFillMode::kWinding);
        // The hit test must follow the same rule as the fill, or clicks would land in places where
        // nothing is drawn.
        EXPECT_EQ(PathContains(path, {10, 10}), mode == TFillMode::kWinding);
        EXPECT_TRUE(PathContains(path, {2, 2}));
        EXPECT_FALSE(PathContains(path, {25, 2}));
    }
}

TEST(GraphicsDrawing, ClipModesCombineLikeSets) {
    // A = (0,0)-(20,20), B = (10,10)-(30,30); samples in A only, both, B only, neither.
    struct Case {
        TCombineMode mode;
        const char* expected;
    };
    for (const Case c :
         {Case{TCombineMode::kReplace, "0110"}, Case{TCombineMode::kIntersect, "0100"},
          Case{TCombineMode::kUnion, "1110"}, Case{TCombineMode::kXor, "1010"},
          Case{TCombineMode::kExclude, "1000"}, Case{TCombineMode::kComplement, "0010"}}) {
        TCanvas canvas(30, 30, kPixelOffsetHalf);
        TGraphics& g = *canvas.graphics;
        // A is set first and B is then combined with it, so the order counts for two modes:
        // exclude keeps A without B, complement keeps B without A.
        g.SetClipRect({0, 0, 20, 20}, TCombineMode::kReplace);
        TPath b;
        b.AddRectangle({10, 10, 20, 20});
        g.SetClipPath(b, c.mode);
        // Fills the whole canvas, so what is inked afterwards is the clip itself.
        g.FillRectangle(TBrush::Solid(kBlack), {0, 0, 30, 30});
        std::string seen;
        for (const auto& [x, y] : {std::pair{5, 5}, {15, 15}, {25, 25}, {25, 5}})
            seen += canvas.Inked(x, y) ? '1' : '0';
        EXPECT_EQ(seen, c.expected) << static_cast<int>(c.mode);
    }
}

TEST(GraphicsDrawing, ClipBoundsFollowTheWorld) {
    TCanvas canvas(40, 40, kPixelOffsetHalf);
    TGraphics& g = *canvas.graphics;
    EXPECT_TRUE(g.IsClipInfinite());
    g.TranslateWorldTransform(10, 10);
    g.SetClipRect({0, 0, 5, 5}, TCombineMode::kReplace);
    // The region is kept in device pixels: the world's (0, 0) is stored as 10. ClipBounds gives
    // the same area back in world units, where it starts at 0 again.
    EXPECT_EQ(g.Clip().Bounds().x, 10);
    const TRectF bounds = g.ClipBounds();
    EXPECT_FLOAT_EQ(bounds.x, 0);
    EXPECT_FLOAT_EQ(bounds.width, 5);
    g.ResetClip();
    EXPECT_TRUE(g.IsClipInfinite());
    const TRectF visible = g.VisibleClipBounds();
    // With no clip, what is visible is the whole 40 pixel canvas. Device 0 is -10 in a world moved
    // by 10, and the width does not change.
    EXPECT_FLOAT_EQ(visible.x, -10);
    EXPECT_FLOAT_EQ(visible.width, 40);
}

TEST(GraphicsDrawing, NestedStatesRestoreInOrder) {
    TCanvas canvas(30, 10, kPixelOffsetHalf);
    TGraphics& g = *canvas.graphics;
    g.SetClipRect({0, 0, 20, 10}, TCombineMode::kReplace);
    // Saves the clip 0 to 20 and an identity matrix; the second save below holds the clip 5 to 10
    // and the shift by 5. Save returns a number that stands for that state, and Restore takes the
    // number rather than simply the latest state.
    const uint32_t outer = g.Save();
    g.TranslateWorldTransform(5, 0);
    g.SetClipRect({0, 0, 5, 10}, TCombineMode::kIntersect); // device 5 to 10
    const uint32_t inner = g.Save();
    g.ScaleWorldTransform(3, 1);
    EXPECT_EQ(g.Restore(inner), TGraphicsStatus::kOk);
    EXPECT_EQ(g.WorldTransform(), TMatrix(1, 0, 0, 1, 5, 0));
    // World -5 to 25 is device 0 to 30, the full width, so only the restored clip of 5 to 10 can
    // limit the ink.
    g.FillRectangle(TBrush::Solid(kBlack), {-5, 0, 30, 10});
    EXPECT_FALSE(canvas.Inked(4, 5));
    EXPECT_TRUE(canvas.Inked(7, 5));
    EXPECT_FALSE(canvas.Inked(12, 5));
    EXPECT_EQ(g.Restore(outer), TGraphicsStatus::kOk);
    EXPECT_TRUE(g.WorldTransform().IsIdentity());
    // Restoring an outer state also ends those saved after it. Their numbers become invalid, and
    // the failed call must leave the state just restored as it is.
    EXPECT_EQ(g.Restore(inner), TGraphicsStatus::kInvalidParameter); // dropped with the outer
    g.FillRectangle(TBrush::Solid(kBlack), {0, 0, 30, 10});
    // Pixel 15 lay outside the inner clip, so its ink shows that the clip of 0 to 20 has come back
    // and not just the matrix.
    EXPECT_TRUE(canvas.Inked(15, 5));
    EXPECT_FALSE(canvas.Inked(25, 5));
}

TEST(GraphicsDrawing, MultiplyOrderDecidesWhatComesFirst) {
    struct Case {
        TMatrixOrder order;
        TPointF expected;
    };
    for (const Case c :
         {Case{TMatrixOrder::kPrepend, {12, 2}}, Case{TMatrixOrder::kAppend, {22, 2}}}) {
        TCanvas canvas(30, 10, kPixelOffsetHalf);
        TGraphics& g = *canvas.graphics;
        g.TranslateWorldTransform(10, 0);
        // Prepend scales before the shift already set: 1 * 2 + 10 = 12. Append scales after it: (1
        // + 10) * 2 = 22. The y is 2 both times, as the shift is along x only.
        g.MultiplyWorldTransform(TMatrix(2, 0, 0, 2, 0, 0), c.order);
        TPointF p{1, 1};
        g.WorldToDevice(&p, 1);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
        // Goes back through the inverse of the same matrix, so the point must return to 1
        // whichever order was used.
        EXPECT_EQ(g.DeviceToWorld(&p, 1), TGraphicsStatus::kOk);
        EXPECT_NEAR(p.x, 1, 1e-5);
        g.FillRectangle(TBrush::Solid(kBlack), {1, 1, 1, 1}); // two pixels wide on the device
        EXPECT_TRUE(canvas.Inked(static_cast<int>(c.expected.x) + 1, 3));
        EXPECT_FALSE(canvas.Inked(static_cast<int>(c.expected.x) - 1, 3));
    }
    TMatrix m(1, 2, 2, 4, 0, 0);
    // The determinant is 1 * 4 - 2 * 2 = 0: the matrix flattens the plane onto a line and has no
    // inverse, which must be reported and not divided by.
    EXPECT_EQ(m.Invert(), TGraphicsStatus::kInvalidParameter);
    TMatrix r;
    r.Rotate(90);
    TPointF v{1, 0};
    r.TransformVectors(&v, 1);
    // The x axis turns onto the y axis, which points down on the screen, so positive angles run
    // clockwise like those of arcs. The tolerance is for the cosine of 90 degrees, which does not
    // come out as exactly 0.
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(v.y, 1, 1e-6);
}

TEST(GraphicsDrawing, AntiAliasingBlendsEdgesOnly) {
    for (const int32_t smoothing : {kSmoothingNone, kSmoothingAntiAlias}) {
        TCanvas canvas(10, 4, kPixelOffsetHalf);
        canvas.graphics->SetSmoothingMode(smoothing);
        canvas.graphics->FillRectangle(TBrush::Solid(kBlack), {2.5f, 0, 5, 4});
        EXPECT_EQ(canvas.At(4, 1), kBlack);
        EXPECT_EQ(canvas.At(0, 1), kWhite);
        const uint32_t edge = canvas.At(2, 1);
        if (smoothing == kSmoothingNone) {
            // The rectangle's edge at 2.5 passes exactly through the centre of pixel 2, so either
            // full colour is accepted; only a blend would be wrong.
            EXPECT_TRUE(edge == kBlack || edge == kWhite);
        } else {
            // Half of pixel 2 is covered, so black over white gives a middle grey, 0x80, and the
            // result stays opaque.
            EXPECT_TRUE(Near(edge, 0xFF808080u, 2)) << std::hex << edge;
        }
    }
}

TEST(GraphicsDrawing, TexturePhaseFollowsTheWorld) {
    TGraphicsStatus status = TGraphicsStatus::kOk;
    std::shared_ptr<TBitmap> texture = TBitmap::Create(2, 2, kPixelFormat32bppARGB, &status);
    texture->SetPixel(0, 0, kRed);
    texture->SetPixel(1, 0, kGreen);
    texture->SetPixel(0, 1, kBlue);
    texture->SetPixel(1, 1, kBlack);
    const uint32_t texel[2][2] = {{kRed, kGreen}, {kBlue, kBlack}};
    struct Case {
        TMatrix world;
        int shiftX;
        int scale;
    };
    for (const Case c : {Case{TMatrix(), 0, 1}, Case{TMatrix(1, 0, 0, 1, 1, 0), 1, 1},
                         Case{TMatrix(2, 0, 0, 2, 0, 0), 0, 2}}) {
        TCanvas canvas(8, 8, kPixelOffsetHalf);
        canvas.graphics->SetInterpolationMode(kInterpolationNearestNeighbor);
        canvas.graphics->SetWorldTransform(c.world);
        // Reaches beyond the canvas under each of the three matrices, so every pixel shows
        // texture: world -4 to 12 becomes -3 to 13 when shifted and -8 to 24 when doubled.
        canvas.graphics->FillRectangle(TBrush::Texture(texture), {-4, -4, 16, 16});
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(canvas.At(x, y),
                          texel[(y / c.scale) % 2][((x - c.shiftX + 8) / c.scale) % 2])
                    << x << "," << y;
    }
}

TEST(GraphicsDrawing, GradientEndsLieAtTheAngle) {
    struct Case {
        float angle;
        std::pair<int, int> from;
        std::pair<int, int> to;
    };
    for (const Case& c : {Case{0, {0, 10}, {39, 10}}, Case{90, {20, 0}, {20, 19}},
                          Case{45, {0, 0}, {39, 19}}, Case{180, {39, 10}, {0, 10}}}) {
        TCanvas canvas(40, 20, kPixelOffsetHalf);
        // The angle turns the line from the first colour to the second within the rectangle. 180
        // therefore swaps the ends of 0, and 45 runs from the upper left corner to the lower
        // right.
        TBrush brush = TBrush::LinearGradientAtAngle({0, 0, 40, 20}, kRed, kBlue, c.angle);
        brush.SetWrap(TWrapMode::kClamp);
        canvas.graphics->FillRectangle(brush, {0, 0, 40, 20});
        // The tolerance allows for sampling at pixel centres, which never lie quite at the end.
        // Downwards over 20 pixels the first centre is already 0.5 / 20 = 2.5 percent along, about
        // 6 of 255 levels.
        EXPECT_TRUE(Near(canvas.At(c.from.first, c.from.second), kRed, 24)) << c.angle;
        EXPECT_TRUE(Near(canvas.At(c.to.first, c.to.second), kBlue, 24)) << c.angle;
    }
}

TEST(GraphicsDrawing, PresetBlendPutsColoursAtTheirPositions) {
    TCanvas canvas(100, 4, kPixelOffsetHalf);
    TBrush brush = TBrush::LinearGradient({0, 0}, {100, 0}, kRed, kBlue);
    ASSERT_EQ(brush.SetPresetBlend({{0, kRed}, {0.25f, kGreen}, {1, kBlue}}), TGraphicsStatus::kOk);
    // Positions must start at 0. The refused blend must leave the earlier one in force, since the
    // samples below still expect green at a quarter.
    EXPECT_EQ(brush.SetPresetBlend({{0.1f, kRed}, {1, kBlue}}), TGraphicsStatus::kInvalidParameter);
    canvas.graphics->FillRectangle(brush, {0, 0, 100, 4});
    EXPECT_TRUE(Near(canvas.At(0, 1), kRed, 8));
    EXPECT_TRUE(Near(canvas.At(25, 1), kGreen, 8));
    // The centre at 62.5 is (62.5 - 25) / 75 = 0.5 of the way from green to blue, hence half of
    // each. The segments are interpolated separately, so red has no part here.
    EXPECT_TRUE(Near(canvas.At(62, 1), 0xFF008080u, 8));
    EXPECT_TRUE(Near(canvas.At(99, 1), kBlue, 8));
}

TEST(GraphicsDrawing, PathGradientRunsFromSurroundToCentre) {
    const std::vector<TPointF> square = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    {
        TCanvas canvas(50, 50, kPixelOffsetHalf);
        // A single surround colour serves all four corners. No centre point is given, and the
        // samples expect the centre colour in the middle of the square, at (20, 20).
        canvas.graphics->FillRectangle(TBrush::PathGradient(square, kRed, {kBlue}), {0, 0, 50, 50});
        EXPECT_TRUE(Near(canvas.At(20, 20), kRed, 16));
        EXPECT_TRUE(Near(canvas.At(0, 20), kBlue, 16));
        // The centre (10.5, 20.5) is about halfway from the left side at 0 to the middle at 20, so
        // red and blue mix in nearly equal parts.
        EXPECT_TRUE(Near(canvas.At(10, 20), 0xFF800080u, 16));
        EXPECT_EQ(canvas.At(45, 45), kWhite); // nothing outside the boundary
    }
    TCanvas canvas(50, 50, kPixelOffsetHalf);
    TBrush brush = TBrush::PathGradient(square, kRed, {kBlue});
    // Positions run from the boundary at 0 to the centre at 1, so the list starts with the
    // surround colour. Swapping the ends would turn the gradient inside out.
    ASSERT_EQ(brush.SetPresetBlend({{0, kBlue}, {0.5f, kGreen}, {1, kRed}}), TGraphicsStatus::kOk);
    canvas.graphics->FillRectangle(brush, {0, 0, 50, 50});
    EXPECT_TRUE(Near(canvas.At(10, 20), kGreen, 16));
    EXPECT_TRUE(Near(canvas.At(20, 20), kRed, 16));
}

TEST(GraphicsDrawing, DeviceContextHasItsOriginAndClip) {
    TGraphicsStatus status = TGraphicsStatus::kOk;
    TDeviceContext context;
    context.surface = TBitmap::Create(20, 20, kPixelFormat32bppRGB, &status);
    context.originX = 5;
    context.originY = 5;
    // The clip is in the surface's own pixels and is not moved by the origin: it ends at 12. Moved
    // along with the origin it would end at 17, and pixel 12 would be white.
    context.clip = TRegion(TRect{0, 0, 12, 20});
    auto g = TGraphics::FromDeviceContext(context, &status);
    ASSERT_TRUE(g);
    g->SetPixelOffsetMode(kPixelOffsetHalf);
    // World (0, 0) falls on surface pixel (5, 5), so the fill begins there. Pixel 4 keeps the
    // black of the new surface.
    g->FillRectangle(TBrush::Solid(kWhite), {0, 0, 20, 20});
    g->Flush();
    uint32_t argb = 0;
    context.surface->GetPixel(5, 5, &argb);
    EXPECT_EQ(argb, kWhite);
    context.surface->GetPixel(4, 5, &argb);
    EXPECT_EQ(argb, kBlack);
    context.surface->GetPixel(12, 5, &argb);
    EXPECT_EQ(argb, kBlack); // outside the context's clip
}

TEST(GraphicsDrawing, DrawsOnEveryNonIndexedFormatAndKeepsUntouchedPixels) {
    for (const TPixelFormat format : {kPixelFormat16bppRGB555, kPixelFormat16bppRGB565,
                                      kPixelFormat24bppRGB, kPixelFormat32bppARGB}) {
        TGraphicsStatus status = TGraphicsStatus::kOk;
        std::shared_ptr<TBitmap> bitmap = TBitmap::Create(4, 1, format, &status);
        // Alpha 3 with red 0xFA is a colour that premultiplying would spoil: 250 * 3 / 255 rounds
        // to 3, and dividing back gives 255 instead of 250. If untouched pixels were converted and
        // written back, this one would change.
        const uint32_t faint = format == kPixelFormat32bppARGB ? 0x03FA0000u : 0xFF000000u;
        bitmap->SetPixel(3, 0, faint);
        auto g = TGraphics::FromImage(bitmap, &status);
        ASSERT_TRUE(g);
        g->SetPixelOffsetMode(kPixelOffsetHalf);
        g->FillRectangle(TBrush::Solid(kRed), {0, 0, 2, 1});
        // The bitmap is read without a flush, so ending the graphics object must itself bring the
        // drawing into the bitmap.
        g.reset();
        uint32_t argb = 0;
        bitmap->GetPixel(0, 0, &argb);
        EXPECT_EQ(argb, format == kPixelFormat16bppRGB565 || format == kPixelFormat16bppRGB555
                            ? 0xFFFF0000u
                            : kRed);
        bitmap->GetPixel(3, 0, &argb);
        EXPECT_EQ(argb, faint) << std::hex << format; // not rounded through premultiplication
    }
    TGraphicsStatus status = TGraphicsStatus::kOk;
    std::shared_ptr<TBitmap> indexed = TBitmap::Create(4, 4, kPixelFormat8bppIndexed, &status);
    // A palette format has no place for arbitrary colours, so it is refused when the graphics
    // object is made and not when something is first drawn.
    EXPECT_FALSE(TGraphics::FromImage(indexed, &status));
    EXPECT_EQ(status, TGraphicsStatus::kInvalidParameter);
}

TEST(GraphicsDrawing, ImagesGoThroughTheColourMatrix) {
    TGraphicsStatus status = TGraphicsStatus::kOk;
    auto image = TBitmap::Create(2, 2, kPixelFormat24bppRGB, &status);
    image->SetPixel(0, 0, kRed);
    image->SetPixel(1, 0, kGreen);
    image->SetPixel(0, 1, kBlue);
    image->SetPixel(1, 1, kBlack);
    TColourMatrix swap; // red into green, green into red, half the alpha
    // The matrix is stored in rows of five, a row for each input channel and a column for each
    // output. m[1] sends red to green, m[5] sends green to red, and the cleared m[0] and m[6] stop
    // them from keeping their own. m[18] of 1 leaves alpha whole, so the samples are opaque.
    swap.m[0] = 0, swap.m[1] = 1, swap.m[5] = 1, swap.m[6] = 0, swap.m[18] = 1.0f;
    TCanvas canvas(8, 8, kPixelOffsetHalf);
    canvas.graphics->SetInterpolationMode(kInterpolationNearestNeighbor);
    canvas.graphics->DrawImage(*image, {0, 0, 8, 8}, nullptr, &swap);
    // Each image pixel covers 4 by 4 on the canvas, so (1, 1) comes from the red pixel and (6, 1)
    // from the green one. Blue and black pass through unchanged.
    EXPECT_EQ(canvas.At(1, 1), kGreen);
    EXPECT_EQ(canvas.At(6, 1), kRed);
    EXPECT_EQ(canvas.At(1, 6), kBlue);
    EXPECT_EQ(canvas.At(7, 7), kBlack);
    const TRectF source{1, 0, 1, 1};
    canvas.graphics->SetInterpolationMode(kInterpolationLowQuality);
    // Stretches the one green pixel over the whole canvas, this time without the matrix. The
    // result must be exactly green, so neighbours outside the source rectangle may not blend in.
    canvas.graphics->DrawImage(*image, {0, 0, 8, 8}, &source);
    EXPECT_EQ(canvas.At(4, 4), kGreen);
}

TEST(GraphicsDrawing, RegionsAreScanConvertedPaths) {
    TPath triangle;
    const TPointF points[3] = {{0, 0}, {10, 0}, {0, 10}};
    triangle.AddPolygon(points, 3);
    const TRegion region = TRegion::FromPath(triangle, nullptr);
    EXPECT_TRUE(region.Contains(0, 0));
    EXPECT_TRUE(region.Contains(4, 4));  // centre (4.5, 4.5) inside
    EXPECT_FALSE(region.Contains(5, 5)); // centre (5.5, 5.5) outside
    // Ten pixels need pixel 9 of the top row, whose centre (9.5, 0.5) lies exactly on the slanting
    // side: here that counts as inside.
    EXPECT_EQ(region.Bounds().width, 10);
    TRegion a(TRect{0, 0, 10, 10});
    // The squares share x 5 to 10, which the exclusive or drops. What stays is 0 to 5 and 10 to
    // 15, two separate rectangles.
    a.Combine(TRegion(TRect{5, 0, 10, 10}), TCombineMode::kXor);
    EXPECT_EQ(a.Rects().size(), 2u);
    EXPECT_FALSE(a.Contains(7, 5));
    TRegion none;
    EXPECT_TRUE(none.IsEmpty());
    // Complement keeps the new region without the old one. The old one is empty, so the result is
    // the whole new region.
    none.Combine(TRegion(TRect{1, 1, 2, 2}), TCombineMode::kComplement);
    EXPECT_TRUE(none.Contains(1, 1));
    EXPECT_TRUE(TRegion::Infinite().IsInfinite());
}

// Adding up the rectangles gives the true area only because a region's rectangles do not overlap.
// The width is widened before the multiplication, as 65536 by 65536 would already overflow 32
// bits.
int64_t RegionArea(const TRegion& region) {
    int64_t area = 0;
    for (const TRect& r : region.Rects())
        area += int64_t{r.width} * r.height;
    return area;
}

TEST(GraphicsDrawing, EllipticRoundedAndPolygonRegions) {
    struct TCase {
        const char* name;
        TRegion region;
        TRect bounds;
        int64_t area;
    };
    // No pixel centre lies on an edge of these two.
    const TPixelPoint triangle[3] = {{0, 0}, {10, 0}, {0, 20}};
    // The diagonals cross at (10, 5) and leave two triangles, against the left and the right side,
    // each 10 * 10 / 2 = 50. The upright triangle has area 100 too, but covers only 19 rows: in
    // the last it is 0.25 wide at the centre line and reaches no pixel centre.
    const TPixelPoint bowtie[4] = {{0, 0}, {20, 10}, {20, 0}, {0, 10}};
    const TCase cases[] = {
        // Pixel centres inside the circle of radius 5: 80 of the 100.
        {"circle", TRegion::Ellipse(0, 0, 10, 10), {0, 0, 10, 10}, 80},
        {"flipped circle", TRegion::Ellipse(10, 10, 0, 0), {0, 0, 10, 10}, 80},
        {"one pixel", TRegion::Ellipse(3, 4, 4, 5), {3, 4, 1, 1}, 1},
        {"flat ellipse", TRegion::Ellipse(0, 0, 10, 0), {}, 0},
        {"square corners", TRegion::RoundRect(0, 0, 10, 6, 0, 0), {0, 0, 10, 6}, 60},
        {"corners of a pixel", TRegion::RoundRect(0, 0, 10, 6, 1, 1), {0, 0, 10, 6}, 60},
        // Each corner of 2 x 2 loses its outermost pixel.
        {"rounded", TRegion::RoundRect(0, 0, 10, 6, 4, 4), {0, 0, 10, 6}, 56},
        // Corners larger than the sides are the ellipse.
        {"all corner", TRegion::RoundRect(0, 0, 10, 10, 40, 40), {0, 0, 10, 10}, 80},
        {"triangle", TRegion::Polygon(triangle, 3, TFillMode::kAlternate), {0, 0, 10, 19}, 100},
        {"bow tie", TRegion::Polygon(bowtie, 4, TFillMode::kAlternate), {0, 0, 20, 10}, 100},
        {"two points", TRegion::Polygon(triangle, 2, TFillMode::kAlternate), {}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RegionArea(c.region), c.area);
        const TRect b = c.region.Bounds();
        // Empty regions are judged by their area alone; the bounds in those rows of the table are
        // placeholders and are not compared.
        if (c.area) {
            EXPECT_EQ(b.x, c.bounds.x);
            EXPECT_EQ(b.y, c.bounds.y);
            EXPECT_EQ(b.width, c.bounds.width);
            EXPECT_EQ(b.height, c.bounds.height);
        }
    }
    const TRegion circle = TRegion::Ellipse(0, 0, 10, 10);
    EXPECT_TRUE(circle.Contains(5, 5));
    // The corner pixel's centre (0.5, 0.5) is 4.5 from the middle both ways, a distance of 6.36
    // against a radius of 5.
    EXPECT_FALSE(circle.Contains(0, 0));
    EXPECT_FALSE(circle.Contains(9, 9));
}

TEST(GraphicsDrawing, HugeShapeRegionsStayWithinTheirExtent) {
    // 2^30 itself fits in an int32_t, but the width from -2^30 to 2^30 is 2^31 and does not, so
    // sizes must be computed in a wider type.
    constexpr int32_t kHuge = 1 << 30;
    const TRegion huge = TRegion::Ellipse(-kHuge, -kHuge, kHuge, kHuge);
    EXPECT_TRUE(huge.Contains(0, 0));
    // Without a limit a shape this tall would need a rectangle for each of some two thousand
    // million rows. Held to the extent, it has at most one for each of the 2 * kShapeRegionExtent
    // rows.
    EXPECT_LE(huge.RectCount(), size_t{2 * kShapeRegionExtent});
    EXPECT_EQ(huge.Bounds().y, -kShapeRegionExtent);
    const TRegion rounded =
        TRegion::RoundRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    EXPECT_TRUE(rounded.Contains(0, 0));
    EXPECT_LE(rounded.RectCount(), size_t{2 * kShapeRegionExtent});
    const TPixelPoint far[3] = {{-kHuge, -kHuge}, {kHuge, -kHuge}, {0, kHuge}};
    const TRegion polygon = TRegion::Polygon(far, 3, TFillMode::kWinding);
    EXPECT_TRUE(polygon.Contains(0, 0));
    EXPECT_LE(polygon.Bounds().height, 2 * kShapeRegionExtent);
}

TEST(GraphicsDrawing, RegionDataRoundTrips) {
    TRegion ell(TRect{0, 0, 10, 2});
    ell.Combine(TRegion(TRect{0, 2, 2, 8}), TCombineMode::kUnion);
    const std::vector<uint8_t> data = ell.Data();
    TRegionDataHeader header;
    // Copied out rather than read through a cast pointer, since a vector of bytes promises nothing
    // about the type stored in it.
    std::memcpy(&header, data.data(), sizeof header);
    EXPECT_EQ(header.type, kRegionDataRectangles);
    EXPECT_EQ(header.count, 2u);
    // Two rectangles of four 32-bit numbers, 16 bytes each. The bounds in the header span both: 10
    // wide from the bar on top, 10 high from the leg below it.
    EXPECT_EQ(header.rectBytes, 32u);
    EXPECT_EQ(header.right, 10);
    EXPECT_EQ(header.bottom, 10);
    TRegion back;
    ASSERT_TRUE(TRegion::FromData(data.data(), data.size(), &back));
    EXPECT_TRUE(back == ell);
    // A block shorter than its count says, of another type, or without a whole header.
    TRegion untouched(TRect{1, 1, 1, 1});
    EXPECT_FALSE(TRegion::FromData(data.data(), data.size() - 1, &untouched));
    std::vector<uint8_t> wrong = data;
    // Byte 4 lies in the type field, so the block keeps its length and count and only the type is
    // wrong.
    wrong[4] = 2;
    EXPECT_FALSE(TRegion::FromData(wrong.data(), wrong.size(), &untouched));
    EXPECT_FALSE(TRegion::FromData(data.data(), sizeof header - 1, &untouched));
    // A refused block must leave the caller's region as it was, which is why the three failing
    // calls share one region.
    EXPECT_TRUE(untouched == TRegion(TRect{1, 1, 1, 1}));
    // Overlapping and empty rectangles in any order make one well-formed region.
    const int32_t rects[] = {5, 0, 10, 5, 0, 0, 6, 5, 3, 3, 3, 9};
    // The numbers are left, top, right, bottom. The first two overlap between x 5 and 6 and join
    // to 0 to 10 by 0 to 5, area 50 and not 25 + 30 = 55. The third has no width and must neither
    // add a rectangle nor stretch the bounds.
    const TRegion joined = TRegion::FromRects(rects, 3);
    EXPECT_EQ(joined.RectCount(), 1u);
    EXPECT_EQ(RegionArea(joined), 50);
}

TEST(GraphicsDrawing, PathsWidenAndHitTest) {
    TPath line;
    line.AddLine({0, 10}, {20, 10});
    TPen pen(kBlack, 4);
    // A pen 4 wide along y = 10 reaches from 8 to 12, so 11.5 hits and 12.5 misses.
    EXPECT_TRUE(PathOutlineContains(line, pen, {10, 11.5f}));
    EXPECT_FALSE(PathOutlineContains(line, pen, {10, 12.5f}));
    TPath wide = line;
    // Widening replaces the line with the outline of its stroke, so the same points can be tested
    // as a fill. The winding rule keeps parts of the outline that overlap from cancelling each
    // other out.
    wide.Widen(pen, nullptr, 0.25f);
    EXPECT_EQ(wide.FillMode(), TFillMode::kWinding);
    EXPECT_TRUE(PathContains(wide, {10, 11.5f}));
    EXPECT_FALSE(PathContains(wide, {10, 12.5f}));
    EXPECT_FALSE(PathContains(wide, {21, 10}));
    pen.SetLineCap(TLineCap::kSquare);
    TPath square = line;
    square.Widen(pen, nullptr, 0.25f);
    // The square cap adds half the pen's width, so the outline now ends at 22 and not at 20. The
    // same point missed with the flat cap above.
    EXPECT_TRUE(PathContains(square, {21, 10}));
    TPointF last;
    EXPECT_EQ(line.LastPoint(&last), TGraphicsStatus::kOk);
    EXPECT_FLOAT_EQ(last.x, 20);
    // An empty path has no last point; the error is one of state, as no argument is at fault.
    EXPECT_EQ(TPath().LastPoint(&last), TGraphicsStatus::kWrongState);
    TPath curve;
    curve.AddEllipse({0, 0, 10, 10});
    const TPath flat = curve.Flattened(nullptr, 0.1f);
    // The type byte also carries flags, so the mask has to be applied before the kind of point is
    // compared.
    for (const uint8_t type : flat.Types())
        EXPECT_NE(type & kPathPointTypeMask, kPathPointBezier);
    EXPECT_GT(flat.Points().size(), 8u);
    // A straight curve whose control points lie on its line beyond its ends reaches past them:
    // its flattening does too (here to about -3.8 and 110.5).
    TPath straight;
    straight.AddBezier({10, 50}, {-60, 50}, {160, 50}, {100, 50});
    // The search starts from the curve's own ends, so it moves only if the flattened path really
    // goes beyond them. Judging flatness by the distance of the control points from the line alone
    // would find 0 and give just the two ends.
    float left = 10, right = 100;
    const TPath flatStraight = straight.Flattened(nullptr, 0.25f);
    for (const TPointF p : flatStraight.Points()) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        EXPECT_FLOAT_EQ(p.y, 50);
    }
    EXPECT_NEAR(left, -3.8f, 0.3f);
    EXPECT_NEAR(right, 110.5f, 0.3f);
}

TEST(GraphicsDrawing, SnapshotIsAPng) {
    TCanvas canvas(3, 2);
    std::vector<uint8_t> png;
    ASSERT_EQ(canvas.graphics->SnapshotPng(&png), TGraphicsStatus::kOk);
    ASSERT_GT(png.size(), 8u);
    // A PNG starts with an 8-byte signature whose second to fourth bytes are the letters PNG; the
    // first is not a letter.
    EXPECT_EQ(png[1], 'P');
}

// Glyph runs through cairo-ft over a face of the font layer.
class GraphicsGlyphs : public ::testing::Test {
protected:
    void SetUp() override {
        HostFonts::TFontStatus status = HostFonts::TFontStatus::kOk;
        auto file = HostFonts::TFontFile::Open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0,
                                               &status);
        // Skipping in SetUp also keeps the test body from running, so no test uses a missing face.
        // A font file that opens but gives no face is a failure and not a reason to skip.
        if (!file) GTEST_SKIP() << "fonts-dejavu-core is needed (tools/setup installs it)";
        face = HostFonts::TFontFace::Open(file, &status);
        ASSERT_TRUE(face);
    }
    // The number of inked pixels and of pixels neither white nor black.
    std::pair<int, int> Draw(int32_t hint, std::vector<uint32_t>* pixels, char32_t character = U'O',
                             int32_t style = kFontStyleRegular) {
        TCanvas canvas(40, 40, kPixelOffsetHalf);
        canvas.graphics->SetTextRenderingHint(hint);
        const uint32_t glyph = face->GlyphForCharacter(character);
        // The origin is the glyph's start on the baseline, not its upper left corner. At y = 32 a
        // glyph of size 30 stands mostly above it and still fits the canvas.
        const TPointF origin{5, 32};
        EXPECT_EQ(
            canvas.graphics->DrawGlyphs(face, 30, &glyph, &origin, 1, TBrush::Solid(kBlack), style),
            TGraphicsStatus::kOk);
        int inked = 0, grey = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint32_t argb = canvas.At(x, y);
                // Pixels are appended row by row, so pixel (x, y) is at y * 40 + x, provided that
                // the caller passes an empty vector.
                pixels->push_back(argb);
                inked += argb != kWhite;
                grey += argb != kWhite && argb != kBlack;
            }
        return {inked, grey};
    }
    std::shared_ptr<HostFonts::TFontFace> face;
};

TEST_F(GraphicsGlyphs, HintsChooseBilevelOrGreyAndClearTypeActsAsAntiAlias) {
    std::vector<uint32_t> bilevel, grey, clearType;
    const auto [bilevelInked, bilevelGrey] = Draw(kTextHintSingleBitPerPixelGridFit, &bilevel);
    const auto [greyInked, greyGrey] = Draw(kTextHintAntiAlias, &grey);
    Draw(kTextHintClearTypeGridFit, &clearType);
    EXPECT_GT(bilevelInked, 50);
    // Bilevel text may hold only pure black and white, so one grey pixel would show that smoothing
    // was still on.
    EXPECT_EQ(bilevelGrey, 0);
    EXPECT_GT(greyGrey, 10);
    // Comparing whole images shows that ClearType gives the very same pixels as plain
    // antialiasing, with no coloured fringes.
    EXPECT_EQ(grey, clearType);
    // The ring of the O leaves its middle empty.
    EXPECT_EQ(bilevel[20 * 40 + 17], kWhite);
    TCanvas canvas(4, 4);
    const uint32_t glyph = 1;
    const TPointF origin{0, 0};
    // A missing face must come back as an error and not be followed; the other arguments are
    // valid, so only the face can cause the refusal.
    EXPECT_EQ(canvas.graphics->DrawGlyphs(nullptr, 10, &glyph, &origin, 1, TBrush::Solid(kBlack)),
              TGraphicsStatus::kInvalidParameter);
}

// A face without a bold or italic of its own drawn for bold or italic text gets them made up:
// a bold "l" inks more pixels than the regular one, an italic "l" leans right (its top row
// of ink starts further right than its bottom row).
TEST_F(GraphicsGlyphs, BoldAndItalicAFaceLacksAreMadeUp) {
    std::vector<uint32_t> regular, bold, italic;
    const int boldInked =
        Draw(kTextHintSingleBitPerPixelGridFit, &bold, U'l', kFontStyleBold).first;
    const int regularInked = Draw(kTextHintSingleBitPerPixelGridFit, &regular, U'l').first;
    Draw(kTextHintSingleBitPerPixelGridFit, &italic, U'l', kFontStyleItalic);
    EXPECT_GT(regularInked, 20);
    // Asks for more than a fifth extra ink, so a pixel or two of rounding is not enough: if the
    // regular letter inks 60 pixels, the bold one needs more than 72.
    EXPECT_GT(boldInked, regularInked + regularInked / 5);
    // Gives the x of the first inked pixel in a row, or -1 for an empty row, which the loops below
    // use to go on to the next row.
    auto firstInk = [](const std::vector<uint32_t>& pixels, int y) {
        for (int x = 0; x < 40; ++x)
            if (pixels[size_t(y * 40 + x)] != kWhite) return x;
        return -1;
    };
    // Both hold an x and not a row: the loops come from above and from below and stop at the first
    // row with ink, keeping where that ink begins.
    int top = -1, bottom = -1;
    for (int y = 0; y < 40 && top < 0; ++y)
        top = firstInk(italic, y);
    for (int y = 39; y >= 0 && bottom < 0; --y)
        bottom = firstInk(italic, y);
    ASSERT_GE(top, 0);
    EXPECT_GT(top, bottom + 2);
    // Rows 12 and 30 both cross the stem above the baseline at 32. Equal starts show that the lean
    // comes from the italic style and not from the face itself.
    EXPECT_EQ(firstInk(regular, 12), firstInk(regular, 30)) << "the regular l stands upright";
}

} // namespace
