// Shapes drawn by the drawing focus with their styles and inks, sampled by pixel.
#include "graphics/gdiplus/gdiplus_focus.h"

#include "graphics/tests/gdiplus/offscreen_focus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using HostGraphics::TGraphicsStatus;
using HostGraphics::TPen;
using Sorvex::Win::XGDIPlusFocus;

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr uint32_t kOpaqueRed = 0xFFFF0000;
constexpr uint32_t kOpaqueBlue = 0xFF0000FF;

constexpr Fixed FP(double v) {
    return static_cast<Fixed>(v * 65536);
}

RInk InkOf(int16_t kind, uint16_t c0, uint16_t c1 = 0, uint16_t c2 = 0) {
    return RInk(TDirectColor(kind, c0, c1, c2));
}

RInk Red() {
    return InkOf(kColorRGB, 0xFFFF, 0, 0);
}

RInk Blue() {
    return InkOf(kColorRGB, 0, 0, 0xFFFF);
}

// A shape with its fill, style and ink set.
RShape Styled(RShape shape, int16_t fill, const RStyle& style, const RInk& ink) {
    shape.SetFill(fill);
    if (style.Record()) shape.SetStyle(style.Record());
    if (ink.Record()) shape.SetInk(ink.Record());
    return shape;
}

RShape Rect(double l, double t, double r, double b, int16_t kind = kShapeRect) {
    TRect rect(FP(l), FP(t), FP(r), FP(b));
    return RShape(kind, &rect, kShapeCopy);
}

RStyle WorldWidth(double width, uint32_t attributes = 0) {
    RStyle style;
    style.SetLineWidth(FP(width));
    style.SetAttributes(attributes);
    return style;
}

// A white offscreen focus.
struct TCanvas : TOffscreenFocus {
    TCanvas() {
        G().Clear(kOpaqueWhite);
        G().SetSmoothingMode(HostGraphics::kSmoothingAntiAlias);
    }
    void Draw(const RShape& shape) { EXPECT_EQ(focus->DrawShape(shape), 0); }
    bool Painted(int32_t x, int32_t y) { return Pixel(x, y) != kOpaqueWhite; }
};

// One contour list of 32-bit words, to be copied into a shape.
std::vector<int32_t> PointWords(std::initializer_list<std::pair<double, double>> points) {
    std::vector<int32_t> words;
    for (const auto& [x, y] : points) {
        words.push_back(FP(x));
        words.push_back(FP(y));
    }
    return words;
}

RShape Square20To80(int16_t kind) {
    std::vector<int32_t> words;
    switch (kind) {
    case kShapePolygons:
        words = {1, 5};
        for (int32_t w : PointWords({{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}}))
            words.push_back(w);
        return RShape(reinterpret_cast<TPolygons*>(words.data()), kShapeCopy);
    case kShapeCubics:
        words = {1, 13};
        for (int32_t w : PointWords({{20, 20},
                                     {40, 20},
                                     {60, 20},
                                     {80, 20},
                                     {80, 40},
                                     {80, 60},
                                     {80, 80},
                                     {60, 80},
                                     {40, 80},
                                     {20, 80},
                                     {20, 60},
                                     {20, 40},
                                     {20, 20}}))
            words.push_back(w);
        return RShape(reinterpret_cast<TCubics*>(words.data()), kShapeCopy);
    case kShapeQuadratics:
        // Eight off-curve points round the square give an oval inside it.
        words = {1, 8, static_cast<int32_t>(0xFF000000u)};
        for (int32_t w : PointWords(
                 {{20, 20}, {50, 20}, {80, 20}, {80, 50}, {80, 80}, {50, 80}, {20, 80}, {20, 50}}))
            words.push_back(w);
        return RShape(reinterpret_cast<TQuadratics*>(words.data()), kShapeCopy);
    case kShapeRoundRect: {
        TRoundRect rr{TRect(FP(20), FP(20), FP(80), FP(80)), FP(10), FP(10)};
        return RShape(&rr, kShapeCopy);
    }
    case kShapeArc: {
        TArc arc{TRect(FP(20), FP(20), FP(80), FP(80)), 0, 0x8000, 0, {}};
        return RShape(&arc, kShapeCopy);
    }
    case kShapeLine: {
        TLine line{FP(20), FP(50), FP(80), FP(50)};
        return RShape(&line, kShapeCopy);
    }
    default:
        return Rect(20, 20, 80, 80, kind);
    }
}

} // namespace

TEST(ShapeDrawing, HairlineOnPixelCentresAndTwoPixelsOnEdges) {
    // Under pixel alignment a 1-pixel frame at x = 10.3 covers pixel 10 alone; a 2-pixel frame
    // lies on the edge at 10 and covers pixels 9 and 10.
    struct TCase {
        Fixed width;
        std::vector<int32_t> black;
        std::vector<int32_t> white;
    };
    for (const TCase& c : {TCase{FP(1), {10}, {9, 11}}, TCase{FP(2), {9, 10}, {8, 11}}}) {
        TCanvas o;
        o.focus->SetPixelAlignment(true);
        RStyle style;
        style.SetPixelLineWidth(c.width);
        o.Draw(Styled(Rect(10.3, 10.3, 40.3, 40.3), kFillClosedFrame, style, RInk()));
        for (int32_t x : c.black)
            EXPECT_EQ(o.Pixel(x, 25), kOpaqueBlack) << "width " << c.width << " x " << x;
        for (int32_t x : c.white)
            EXPECT_EQ(o.Pixel(x, 25), kOpaqueWhite) << "width " << c.width << " x " << x;
    }
    // Without alignment the same hairline straddles two pixels.
    TCanvas o;
    o.Draw(Styled(Rect(10.3, 10.3, 40.3, 40.3), kFillClosedFrame, RStyle(), RInk()));
    EXPECT_NE(o.Pixel(10, 25), kOpaqueBlack);
    EXPECT_TRUE(o.Painted(9, 25));
}

TEST(ShapeDrawing, ThinStrokeIsWidenedToAPixelWithItsDashesKept) {
    TCanvas o;
    RStyle style = WorldWidth(0.25);
    TDashDescriptor dash;
    dash.count = 2;
    dash.lengths = {FP(4), FP(4)};
    style.SetDash(dash);
    TLine line{FP(10), FP(50.5), FP(90), FP(50.5)};
    o.Draw(Styled(RShape(&line, kShapeCopy), kFillOpenFrame, style, RInk()));
    // A quarter-pixel line would leave about a quarter of the colour; the widened one covers
    // the whole row, dashed every 4 units.
    EXPECT_LE(o.Pixel(11, 50) & 0xFF, 1u);
    EXPECT_EQ(o.Pixel(15, 50), kOpaqueWhite);
    EXPECT_LE(o.Pixel(19, 50) & 0xFF, 1u);
    EXPECT_EQ(o.Pixel(11, 49), kOpaqueWhite);
    EXPECT_EQ(o.Pixel(11, 51), kOpaqueWhite);

    // The pen itself: width 1 under a transform giving 1.00001 device pixels, dashes in widths.
    TPen pen(kOpaqueBlack, 0.25f);
    ASSERT_EQ(pen.SetDashPattern({16, 16}), TGraphicsStatus::kOk);
    o.focus->ApplyHairlineMinimum(pen, HostGraphics::TMatrix());
    EXPECT_EQ(pen.Width(), 1.0f);
    EXPECT_FLOAT_EQ(pen.Transform().Elements()[0], 1.00001f);
    EXPECT_FLOAT_EQ(pen.Transform().Elements()[3], 1.00001f);
    EXPECT_EQ(pen.DashPattern(), (std::vector<float>{4, 4}));
    // A pen wide enough along both axes is left alone.
    TPen wide(kOpaqueBlack, 0.5f);
    o.focus->ApplyHairlineMinimum(wide, HostGraphics::TMatrix(4, 0, 0, 4, 0, 0));
    EXPECT_EQ(wide.Width(), 0.5f);
    EXPECT_TRUE(wide.Transform().IsIdentity());
}

TEST(ShapeDrawing, StrokesInsideOutsideAndFillsOfTheFrame) {
    // An 8-unit line on the rectangle 20..80: inside covers 20..28, outside 12..20; fill 8 is
    // inset by half the width (24), fill 9 outset (16).
    struct TCase {
        int16_t fill;
        uint32_t attributes;
        int32_t paintedX;
        int32_t clearX;
    };
    const TCase cases[] = {{kFillClosedFrame, kStyleInside, 26, 18},
                           {kFillClosedFrame, kStyleInside, 21, 29},
                           {kFillClosedFrame, kStyleOutside, 13, 22},
                           {kFillClosedFrame, kStyleOutside, 18, 11},
                           {8, 0, 25, 23},
                           {8, 0, 50, 22},
                           {9, 0, 17, 15},
                           {9, 0, 50, 14}};
    for (const TCase& c : cases) {
        TCanvas o;
        o.Draw(Styled(Rect(20, 20, 80, 80), c.fill, WorldWidth(8, c.attributes), RInk()));
        EXPECT_EQ(o.Pixel(c.paintedX, 50), kOpaqueBlack) << c.fill << " " << c.attributes;
        EXPECT_EQ(o.Pixel(c.clearX, 50), kOpaqueWhite) << c.fill << " " << c.attributes;
    }
}

TEST(ShapeDrawing, RoundedCornersAreClampedAndZeroCornersArePlain) {
    auto pixels = [](const RShape& shape) {
        TCanvas o;
        o.Draw(shape);
        std::vector<uint32_t> all;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x)
                all.push_back(o.Pixel(x, y));
        return all;
    };
    TRoundRect huge{TRect(FP(20), FP(20), FP(80), FP(80)), FP(500), FP(500)};
    TRoundRect none{TRect(FP(20), FP(20), FP(80), FP(80)), 0, FP(30)};
    const RShape oval = Styled(Rect(20, 20, 80, 80, kShapeOval), kFillPaint, RStyle(), RInk());
    const RShape rect = Styled(Rect(20, 20, 80, 80), kFillPaint, RStyle(), RInk());
    const std::vector<uint32_t> ovalPixels = pixels(oval);
    const std::vector<uint32_t> hugePixels =
        pixels(Styled(RShape(&huge, kShapeCopy), kFillPaint, RStyle(), RInk()));
    // Corners as large as the rectangle make it an ellipse: equal within antialiasing.
    int32_t differing = 0;
    for (size_t i = 0; i < ovalPixels.size(); ++i)
        differing += (ovalPixels[i] & 0xFF) / 32 != (hugePixels[i] & 0xFF) / 32;
    EXPECT_LT(differing, 20);
    EXPECT_EQ(hugePixels[22 * 100 + 22], kOpaqueWhite);
    EXPECT_EQ(pixels(Styled(RShape(&none, kShapeCopy), kFillPaint, RStyle(), RInk())),
              pixels(rect));
}

TEST(ShapeDrawing, NoAntialiasFlagDrawsHardEdgesAndKeepsTheSmoothingMode) {
    auto intermediates = [](TCanvas& o) {
        int32_t n = 0;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x) {
                const uint32_t p = o.Pixel(x, y);
                n += p != kOpaqueWhite && p != kOpaqueBlack;
            }
        return n;
    };
    for (int16_t fill : {kFillPaint, kFillClosedFrame}) {
        TCanvas soft;
        soft.Draw(Styled(Rect(20.3, 20.3, 80.6, 70.6, kShapeOval), fill, RStyle(), RInk()));
        EXPECT_GT(intermediates(soft), 0);

        TCanvas hard;
        RStyle style;
        style.SetAttributes(0x200);
        hard.Draw(Styled(Rect(20.3, 20.3, 80.6, 70.6, kShapeOval), fill, style, RInk()));
        EXPECT_EQ(intermediates(hard), 0) << fill;
        EXPECT_EQ(hard.G().SmoothingMode(), HostGraphics::kSmoothingAntiAlias);
        // Leaving the device space the frame was drawn in brings no other mode back.
        hard.focus->SaveState();
        hard.focus->Translate(FP(1), 0);
        EXPECT_EQ(hard.G().SmoothingMode(), HostGraphics::kSmoothingAntiAlias);
        hard.focus->RestoreState();
        EXPECT_EQ(hard.G().SmoothingMode(), HostGraphics::kSmoothingAntiAlias);
    }
}

TEST(ShapeDrawing, InkOfColourKindNoneDrawsNothing) {
    for (int16_t fill : {kFillOpenFrame, kFillPaint, int16_t{9}}) {
        TCanvas o;
        const uint32_t calls = o.Calls();
        o.Draw(Styled(Rect(20, 20, 80, 80), fill, WorldWidth(4),
                      InkOf(kColorTransparent, 0xFFFF, 0xFFFF, 0xFFFF)));
        EXPECT_EQ(o.Pixel(50, 50), kOpaqueWhite);
        EXPECT_EQ(o.Pixel(20, 50), kOpaqueWhite);
        EXPECT_LE(o.Calls(), calls + 2) << "nothing drawn for fill " << fill;
    }
}

TEST(ShapeDrawing, PatternTakesTheBackInkOnceThenWhite) {
    TCanvas o;
    RStyle style;
    T8Pattern pattern;
    std::memset(pattern.rows, 0xF0, sizeof pattern.rows); // the left half of each row set
    style.Set8Pattern(&pattern);
    o.focus->SetBackgroundInk(Blue());
    o.Draw(Styled(Rect(0, 0, 16, 16), kFillPaint, style, Red()));
    EXPECT_EQ(o.Pixel(1, 1), kOpaqueRed);
    EXPECT_EQ(o.Pixel(5, 1), kOpaqueBlue);
    EXPECT_EQ(o.Pixel(9, 9), kOpaqueRed);
    o.Draw(Styled(Rect(24, 0, 40, 16), kFillPaint, style, Red()));
    EXPECT_EQ(o.Pixel(25, 1), kOpaqueRed);
    EXPECT_EQ(o.Pixel(29, 1), kOpaqueWhite);
    // An empty back ink stands for black.
    o.focus->SetBackgroundInk(RInk());
    o.Draw(Styled(Rect(48, 0, 64, 16), kFillPaint, style, Red()));
    EXPECT_EQ(o.Pixel(53, 1), kOpaqueBlack);
}

TEST(ShapeDrawing, EveryGeometricKindWithEveryFill) {
    const int16_t kinds[] = {kShapeLine, kShapeRect,      kShapePolygons, kShapeQuadratics,
                             kShapeOval, kShapeRoundRect, kShapeArc,      kShapeCubics};
    const int16_t fills[] = {kFillOpenFrame, kFillClosedFrame, kFillPaint, 4, 7, 8, 9};
    for (int16_t kind : kinds) {
        for (int16_t fill : fills) {
            TCanvas o;
            o.Draw(Styled(Square20To80(kind), fill, WorldWidth(2), Red()));
            const bool area = kind != kShapeLine && kind != kShapeArc;
            const bool frame = fill == kFillOpenFrame || fill == kFillClosedFrame;
            if (frame) {
                EXPECT_TRUE(o.Painted(50, kind == kShapeLine ? 50 : 20) || o.Painted(50, 21))
                    << kind << " " << fill;
            } else if (area) {
                EXPECT_EQ(o.Pixel(50, 50), kOpaqueRed) << kind << " " << fill;
                EXPECT_EQ(o.Pixel(5, 5), kOpaqueWhite) << kind << " " << fill;
            }
        }
    }
}

TEST(ShapeDrawing, PicturesDrawTheirPartsAndRegionsFillInWorldOrDevice) {
    TCanvas o;
    RShape left = Styled(Rect(0, 0, 10, 10), kFillPaint, RStyle(), Red());
    RShape right = Styled(Rect(20, 0, 30, 10), kFillPaint, RStyle(), Blue());
    TShapeData* parts[] = {left.Record(), right.Record()};
    RShape picture(kShapePicture);
    picture.SetPicture(2, parts);
    o.Draw(picture);
    EXPECT_EQ(o.Pixel(5, 5), kOpaqueRed);
    EXPECT_EQ(o.Pixel(25, 5), kOpaqueBlue);
    EXPECT_EQ(o.Pixel(15, 5), kOpaqueWhite);
    EXPECT_EQ(o.focus->StateDepth(), 0);

    // A region in world coordinates follows the focus's scale; one in device pixels does not.
    o.focus->ConcatMatrix(Matrix(2, 0, 0, 2, 0, 0));
    const TIntRect area{10, 30, 14, 34};
    RShape world(kShapeWinRegion);
    world.SetRectRegion(&area, false);
    world.SetInk(Red().Record());
    o.Draw(world);
    EXPECT_EQ(o.Pixel(25, 65), kOpaqueRed);
    RShape device(kShapeWinRegion);
    device.SetRectRegion(&area, true);
    device.SetInk(Blue().Record());
    o.Draw(device);
    EXPECT_EQ(o.Pixel(12, 32), kOpaqueBlue);
    EXPECT_EQ(o.Pixel(25, 65), kOpaqueRed);
}

// Kinds without a drawing of their own yet, and a point shape that holds no point, draw
// nothing.
TEST(ShapeDrawing, KindsWaitingForTheirDrawingDrawNothing) {
    TCanvas o;
    for (int16_t kind : {kShapeEmpty, kShapePoint, kShapeText, kShapeBitmap, kShapeMetaFile,
                         kShapeJPEG, kShapePNG}) {
        RShape shape(kind);
        EXPECT_EQ(o.focus->DrawShape(shape), 0) << kind;
    }
    EXPECT_EQ(o.focus->DrawShape(RShape()), 0);
    EXPECT_EQ(o.Pixel(0, 0), kOpaqueWhite);
}

// A point is painted as a dot one line width across, centred on it: a hairline's dot covers
// the pixel under the point, a wider one a square, or a round dot with round caps (its
// corners left white); whatever the fill, and scaled with the world like a line's width.
TEST(ShapeDrawing, APointIsADotAsWideAsItsLine) {
    const struct {
        const char* what;
        int16_t fill;
        double width, scale;
        uint32_t attributes;
        std::vector<std::pair<int, int>> black, white; // offsets from the point's pixel
    } cases[] = {
        {"a hairline frame", kFillOpenFrame, 0, 1, 0, {{0, 0}}, {{2, 0}, {0, 2}}},
        {"a closed frame 5 wide",
         kFillClosedFrame,
         5,
         1,
         0,
         {{0, 0}, {2, 2}, {-2, -2}},
         {{4, 0}, {0, -4}}},
        {"a fill 5 wide", kFillPaint, 5, 1, 0, {{2, -2}}, {{4, 4}}},
        {"round caps 9 wide",
         kFillOpenFrame,
         9,
         1,
         kStyleRoundCaps,
         {{0, 0}, {3, 0}, {0, -3}},
         {{4, 4}, {-4, -4}}},
        {"5 wide in a world scaled twice", kFillOpenFrame, 5, 2, 0, {{4, 4}, {-4, -4}}, {{7, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCanvas o;
        o.G().SetSmoothingMode(HostGraphics::kSmoothingNone);
        if (c.scale != 1) {
            TSMatrix m;
            m.a = m.d = FP(c.scale);
            m.complexity = kMatrixScale;
            o.focus->ConcatMatrix(m);
        }
        TPoint at(FP(20.5 / c.scale), FP(20.5 / c.scale));
        RShape point(kShapePoint);
        point.SetPoint(&at, kShapeCopy);
        o.Draw(Styled(point, c.fill, WorldWidth(c.width, c.attributes), RInk()));
        for (const auto& [dx, dy] : c.black)
            EXPECT_EQ(o.Pixel(20 + dx, 20 + dy), kOpaqueBlack) << dx << ", " << dy;
        for (const auto& [dx, dy] : c.white)
            EXPECT_EQ(o.Pixel(20 + dx, 20 + dy), kOpaqueWhite) << dx << ", " << dy;
    }
}

// The standard inks that pages and views fill with draw in their colours on the offscreen
// focus of the tests, as in the program (an ink left empty would draw black).
TEST(ShapeDrawing, TheStandardInksFillInTheirColoursOffscreen) {
    const struct {
        const RInk* ink;
        uint32_t argb;
    } cases[] = {{&kWhiteInk, 0xFFFFFFFF}, {&kBlackInk, 0xFF000000}, {&kGrayInks[11], 0xFF222222}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argb);
        TOffscreenFocus o(20, 20, 0xFF808080);
        EXPECT_EQ(o.focus->DrawShape(Styled(Rect(2, 2, 18, 18), kFillPaint, RStyle(), *c.ink)), 0);
        EXPECT_EQ(o.Pixel(10, 10), c.argb);
        EXPECT_EQ(o.Pixel(0, 0), 0xFF808080u) << "outside the rectangle";
    }
    // The exclusive-or ink through a pattern inverts the pattern's set bits only.
    TOffscreenFocus o(16, 16, 0xFFFFFFFF);
    const T8Pattern sparse{{0x80, 0, 0, 0, 0, 0, 0, 0}};
    RStyle dotted;
    dotted.Set8Pattern(&sparse);
    EXPECT_EQ(o.focus->DrawShape(Styled(Rect(0, 0, 16, 16), kFillPaint, dotted, kXOrInk)), 0);
    EXPECT_EQ(o.CountOther(0xFFFFFFFF), 4) << "one dot in each 8 x 8 tile";
}

TEST(ShapeDrawing, InksBecomeDeviceColours) {
    struct TCase {
        TDirectColor colour;
        uint16_t alpha;
        uint32_t argb;
    };
    const TCase cases[] = {{TDirectColor(kColorRGB, 0x1234, 0x5678, 0x9ABC), 0xFFFF, 0xFF12569A},
                           {TDirectColor(kColorGrey, 0x8000), 0x80FF, 0x80808080},
                           {TDirectColor(kColorDocument, kDocumentColorWhite), 0xFFFF, 0xFFFFFFFF},
                           {TDirectColor(kColorDocument, 7), 0xFFFF, 0xFF000000}};
    for (const TCase& c : cases)
        EXPECT_EQ(XGDIPlusFocus::DeviceColorToARGB(c.colour, c.alpha), c.argb);
    TOffscreenFocus o;
    EXPECT_EQ(o.focus->InkToDeviceColor(RInk()).kind, kColorDocument);
    RInk tinted = Red();
    tinted.SetTint(0);
    EXPECT_TRUE(o.focus->InkToDeviceColor(tinted).IsWhite());
    o.focus->SetFlags(0x4, true);
    EXPECT_EQ(o.focus->InkToDeviceColor(Red()).kind, kColorGrey);
}

TEST(ShapeDrawing, CurveEdgesMoveInsideAndOutsideWhicheverWayTheyRun) {
    // A square as one run of cubics, clockwise and counter-clockwise, and the rounded square of
    // eight off-curve quadratic points: fill 8 is inset by half the line (4), fill 9 outset.
    const std::vector<std::pair<double, double>> clockwise = {
        {20, 20}, {40, 20}, {60, 20}, {80, 20}, {80, 40}, {80, 60}, {80, 80},
        {60, 80}, {40, 80}, {20, 80}, {20, 60}, {20, 40}, {20, 20}};
    for (bool reversed : {false, true}) {
        std::vector<int32_t> words = {1, 13};
        for (size_t i = 0; i < clockwise.size(); ++i) {
            const auto& [x, y] = clockwise[reversed ? clockwise.size() - 1 - i : i];
            words.push_back(FP(x));
            words.push_back(FP(y));
        }
        const RShape cubics(reinterpret_cast<TCubics*>(words.data()), kShapeCopy);
        TCanvas inside;
        inside.Draw(Styled(cubics, 8, WorldWidth(8), Red()));
        EXPECT_EQ(inside.Pixel(22, 50), kOpaqueWhite) << reversed;
        EXPECT_EQ(inside.Pixel(25, 50), kOpaqueRed) << reversed;
        TCanvas outside;
        outside.Draw(Styled(cubics, 9, WorldWidth(8), Red()));
        EXPECT_EQ(outside.Pixel(17, 50), kOpaqueRed) << reversed;
        EXPECT_EQ(outside.Pixel(14, 50), kOpaqueWhite) << reversed;
        TCanvas frame;
        frame.Draw(Styled(cubics, kFillClosedFrame, WorldWidth(8, kStyleOutside), Red()));
        EXPECT_EQ(frame.Pixel(14, 50), kOpaqueRed) << reversed;
        EXPECT_EQ(frame.Pixel(21, 50), kOpaqueWhite) << reversed;
    }
    TCanvas quadratic;
    quadratic.Draw(Styled(Square20To80(kShapeQuadratics), 8, WorldWidth(8), Red()));
    EXPECT_EQ(quadratic.Pixel(50, 22), kOpaqueWhite);
    EXPECT_EQ(quadratic.Pixel(50, 25), kOpaqueRed);
    TCanvas grown;
    grown.Draw(Styled(Square20To80(kShapeQuadratics), 9, WorldWidth(8), Red()));
    EXPECT_EQ(grown.Pixel(50, 17), kOpaqueRed);
    EXPECT_EQ(grown.Pixel(50, 14), kOpaqueWhite);
}

TEST(ShapeDrawing, ArcsInDevicePixelsTurnAndMirrorWithTheDevice) {
    // The aligned arc and wedge (drawn in device pixels, in an upright box) lie where the ones
    // drawn through the world transform do, for quarter turns and for mirrors, which must not
    // come out turned half a turn instead.
    struct TCase {
        const char* what;
        TSMatrix world;
    } const cases[] = {
        {"a quarter turn", Matrix(0, 1, -1, 0, 100, 0)},
        {"mirrored left to right", Matrix(-1, 0, 0, 1, 100, 0)},
        {"mirrored top to bottom", Matrix(1, 0, 0, -1, 0, 100)},
        {"swapped axes", Matrix(0, 1, 1, 0, 0, 0)},
    };
    for (const TCase& c : cases) {
        for (const uint8_t wedge : {uint8_t{0}, uint8_t{1}}) {
            TArc arc{TRect(FP(20), FP(20), FP(80), FP(80)), 0x1000, 0x3000, wedge, {}};
            std::vector<uint32_t> drawn[2];
            for (int aligned = 0; aligned < 2; ++aligned) {
                TCanvas o;
                o.focus->ConcatMatrix(c.world);
                o.focus->SetPixelAlignment(aligned != 0);
                o.Draw(Styled(RShape(&arc, kShapeCopy), kFillOpenFrame, RStyle(), RInk()));
                for (int32_t y = 0; y < 100; ++y)
                    for (int32_t x = 0; x < 100; ++x)
                        drawn[aligned].push_back(o.Pixel(x, y) == kOpaqueWhite ? 0 : 1);
            }
            int32_t both = 0, either = 0;
            for (size_t i = 0; i < drawn[0].size(); ++i) {
                both += drawn[0][i] & drawn[1][i];
                either += drawn[0][i] | drawn[1][i];
            }
            EXPECT_GT(both, 30) << c.what << (wedge ? ", a wedge" : ", an arc");
            EXPECT_GT(both * 2, either) << c.what << (wedge ? ", a wedge" : ", an arc");
        }
    }
}

TEST(ShapeDrawing, SelectionHandlesKeepTheirDeviceSizeAndTurnWithTheWorld) {
    constexpr double kCos45 = 0.70710678;
    struct TCase {
        const char* name;
        TSMatrix world;
        TSMatrix shape;
        double anchor;
        int32_t cx, cy; // the anchor in device pixels
        bool turned;
    };
    const TCase cases[] = {
        // A scale moves the handle but leaves its side of 8 pixels.
        {"scaled world", Matrix(3, 0, 0, 3, 0, 0), TSMatrix(), 10, 30, 30, false},
        {"turned world", Matrix(kCos45, kCos45, -kCos45, kCos45, 50, 50), TSMatrix(), 0, 50, 50,
         true},
        {"turned shape", TSMatrix(), Matrix(kCos45, kCos45, -kCos45, kCos45, 50, 50), 0, 50, 50,
         true},
        // Rounded to whole pixels: (10.6, 10.6) scaled by 3 is (31.8, 31.8).
        {"rounded", Matrix(3, 0, 0, 3, 0, 0), Matrix(1, 0, 0, 1, 0.6, 0.6), 10, 32, 32, false},
    };
    for (const TCase& c : cases) {
        TCanvas o;
        o.focus->ConcatMatrix(c.world);
        TPoint anchor{FP(c.anchor), FP(c.anchor)};
        RShape handle(0, FP(8), nullptr, &anchor);
        handle.SetInk(Red().Record());
        if (c.shape.complexity != kMatrixIdentity) {
            RTransform transform;
            transform.SetMapping(c.shape);
            handle.SetTransform(transform.Record());
        }
        o.Draw(handle);
        EXPECT_EQ(o.Pixel(c.cx, c.cy), kOpaqueRed) << c.name;
        EXPECT_EQ(o.Pixel(c.cx - 4, c.cy), kOpaqueRed) << c.name;
        EXPECT_FALSE(o.Painted(c.cx - 7, c.cy)) << c.name;
        EXPECT_FALSE(o.Painted(c.cx + 6, c.cy - 1)) << c.name;
        // A square turned by 45 degrees reaches 5.66 pixels along the axes, not its corners.
        EXPECT_EQ(o.Painted(c.cx + 4, c.cy), c.turned) << c.name;
        EXPECT_EQ(o.Painted(c.cx + 3, c.cy + 3), !c.turned) << c.name;
    }
}

TEST(ShapeDrawing, SelectionHandlesUseTheirSquaresInkAndStyleElseTheirOwn) {
    TCanvas o;
    TPoint anchor{FP(20), FP(20)};
    RShape handle(0, FP(8), nullptr, &anchor);
    handle.SetInk(Red().Record());
    o.Draw(handle);
    EXPECT_EQ(o.Pixel(20, 20), kOpaqueRed);
    // The square the record keeps brings its own ink and fill.
    auto* record = static_cast<TSelectionHandle*>(handle.Geometry(kShapeSelectionHandle));
    record->square.SetInk(Blue().Record());
    record->square.SetFill(kFillClosedFrame);
    o.Draw(handle);
    EXPECT_EQ(o.Pixel(20, 20), kOpaqueRed);
    EXPECT_NE(o.Pixel(16, 20), kOpaqueRed);
    EXPECT_GT(o.Pixel(16, 20) & 0xFF, 0x40u);
    // A handle of another mode without a square draws nothing.
    TCanvas other;
    RShape moded(1, FP(8), nullptr, &anchor);
    moded.SetInk(Red().Record());
    other.Draw(moded);
    EXPECT_EQ(other.CountOther(kOpaqueWhite), 0);
}
