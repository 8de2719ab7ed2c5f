/*
 * Drives a focus over an offscreen bitmap and checks the result on three sides: what the focus
 * reports, what its native graphics holds, and which pixels end up painted. Coordinates go in as
 * 16.16 fixed point, so whole units are shifted left by 16. A saved state is only noted at first
 * and becomes a record of its own when something changes, which is why StateDepth and the count of
 * graphics calls are compared so often. Clip and layer tests paint a large area and probe pixels
 * on both sides of an edge. Each test builds its own focus, so no state passes between them.
 */
#include "graphics/gdiplus/gdiplus_focus.h"

#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/tests/status_of.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using HostGraphics::kPixelFormat32bppARGB;
using HostGraphics::kSmoothingNone;
using HostGraphics::TBrush;
using HostGraphics::TGraphics;
using HostGraphics::TGraphicsStatus;
using HostGraphics::TPointF;
using HostGraphics::TRegion;
using Sorvex::Win::XGDIPlusFocus;

namespace {

// Pixels are laid out as alpha, red, green, blue from the top byte down. A pixel the fill did not
// reach on a fresh bitmap reads 0, transparent black, and the clip tests rely on that.
constexpr uint32_t kFocusRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kFocusWhite = 0xFFFFFFFF;

// Takes whole units: 10 becomes 10 << 16. The rectangle is a local, so the shape has to copy it;
// borrowing would leave it pointing at a dead stack slot.
RShape RectShape(int32_t l, int32_t t, int32_t r, int32_t b) {
    TRect rect(l << 16, t << 16, r << 16, b << 16);
    return RShape(kShapeRect, &rect, kShapeCopy);
}

} // namespace

// The graphics call count is the real check here: saves and restores with no change between them
// must cost nothing on the native graphics.
TEST(GDIPlusFocusState, SavesWithoutChangeTouchNoGraphics) {
    TOffscreenFocus o;
    uint32_t before = o.Calls();
    o.focus->SaveState();
    o.focus->SaveState();
    o.focus->RestoreState();
    o.focus->RestoreState();
    o.focus->RestoreState(); // on the base record: nothing
    o.focus->SaveState();
    // An identity matrix and a zero move arrive while a save is pending. Were they taken for
    // changes, the pending save would turn into a record and the depth would become 1.
    o.focus->ConcatMatrix(TSMatrix());
    o.focus->Translate(0, 0);
    EXPECT_EQ(o.Calls(), before);
    EXPECT_EQ(o.focus->StateDepth(), 0);
    o.focus->RestoreState();
    EXPECT_EQ(o.Calls(), before);
}

// Both saves are pending on the base record when the first move comes. That move makes one copy,
// for the inner save, and the second move finds the copy already there, so the depth stays 1 and
// the offsets add up to 15.
TEST(GDIPlusFocusState, NestedSavesCopyOnceAtFirstChange) {
    TOffscreenFocus o;
    o.focus->SaveState();
    o.focus->SaveState();
    o.focus->Translate(10 << 16, 0);
    EXPECT_EQ(o.focus->StateDepth(), 1);
    o.focus->Translate(5 << 16, 0);
    EXPECT_EQ(o.focus->StateDepth(), 1);
    TSMatrix m;
    o.focus->GetCTM(&m);
    EXPECT_EQ(m.tx, 15 << 16);
    o.focus->RestoreState(); // the copy answers the inner save by going
    o.focus->GetCTM(&m);
    EXPECT_EQ(m.tx, 0);
    EXPECT_EQ(o.focus->StateDepth(), 0);
    o.focus->RestoreState(); // the outer save was still pending on the base
    EXPECT_EQ(o.focus->StateDepth(), 0);
}

// No SaveState comes first: switching anti-aliasing off makes the saved record itself, so one
// RestoreState is enough to bring the old mode back. Switching it off again changes nothing and
// must not add a record, or that single restore would leave one behind.
TEST(GDIPlusFocusState, AntialiasOffTwiceSavesOnce) {
    TOffscreenFocus o;
    o.focus->SetAntialiasing(false);
    EXPECT_EQ(o.G().SmoothingMode(), kSmoothingNone);
    int32_t depth = o.focus->StateDepth();
    o.focus->SetAntialiasing(false);
    EXPECT_EQ(o.focus->StateDepth(), depth);
    o.focus->RestoreState();
    EXPECT_EQ(o.focus->StateDepth(), 0);
    EXPECT_NE(o.G().SmoothingMode(), kSmoothingNone);
}

// The matrix given last acts on the point first. With scale 2 and then the move, (1, 1) goes to
// (11, 6) and on to (22, 12). With the axis swap added, (1, 3) becomes (3, 1), then (13, 6), then
// (26, 12).
TEST(GDIPlusFocusTransform, PointsMapInPrependOrder) {
    TOffscreenFocus o;
    o.focus->ConcatMatrix(Matrix(2, 0, 0, 2, 0, 0)); // scale first installed
    o.focus->Translate(10 << 16, 5 << 16);           // then applied before it
    TPointF p{1, 1};
    o.G().WorldToDevice(&p, 1);
    EXPECT_FLOAT_EQ(p.x, 22);
    EXPECT_FLOAT_EQ(p.y, 12);
    o.focus->ConcatMatrix(Matrix(0, 1, 1, 0, 0, 0)); // swap axes before both
    p = {1, 3};
    o.G().WorldToDevice(&p, 1);
    EXPECT_FLOAT_EQ(p.x, 26);
    EXPECT_FLOAT_EQ(p.y, 12);
}

// The classes rise from identity (0) through move (1), scale (2) and quarter turn (3) to shear
// (4).
TEST(GDIPlusFocusTransform, ComplexityClasses) {
    struct TCase {
        TSMatrix m;
        int16_t complexity;
    } cases[] = {
        {TSMatrix(), 0},
        {Matrix(1, 0, 0, 1, 3, 0), 1},
        {Matrix(2, 0, 0, 1, 0, 0), 2},
        {Matrix(0, 1, -1, 0, 0, 0), 3},
        {Matrix(1, 0.5, 0, 1, 0, 0), 4},
    };
    for (const TCase& c : cases) {
        // Matrices accumulate on a focus, so each case needs a new one to be classed alone.
        TOffscreenFocus o;
        o.focus->ConcatMatrix(c.m);
        EXPECT_EQ(o.focus->CTMComplexity(), c.complexity);
    }
}

TEST(GDIPlusFocusTransform, GetCTMRoundsAndChecks) {
    TOffscreenFocus o;
    // Set on the native graphics directly, past the focus, so GetCTM has to report what the
    // graphics holds.
    o.G().SetWorldTransform(HostGraphics::TMatrix(1.5f, 0, 0, -0.25f, 1.0f / 3, 7));
    TSMatrix m;
    o.focus->GetCTM(&m);
    EXPECT_EQ(m.a, 0x18000);
    // Adding 0.5 and truncating is not symmetric for negatives: -0.25 gives -16384 + 0.5 =
    // -16383.5, which truncates to -16383, one above the exact value.
    EXPECT_EQ(m.d, -0x4000 + 1); // v × 65536 + 0.5 truncated toward zero
    EXPECT_EQ(m.tx, static_cast<Fixed>(1.0f / 3 * 65536 + 0.5));
    EXPECT_EQ(m.ty, 7 << 16);
    EXPECT_EQ(StatusOf([&] { o.focus->GetCTM(nullptr); }), kStatusMissing);
}

// A 16.16 number holds whole parts only up to 32767, so 1e9 cannot be represented and goes to the
// nearest limit. NaN has no nearest limit and becomes 0.
TEST(GDIPlusFocusTransform, HugeAndNaNClampTo16_16) {
    EXPECT_EQ(Sorvex::Win::FloatToFixedClamped(1e9f), std::numeric_limits<Fixed>::max());
    EXPECT_EQ(Sorvex::Win::FloatToFixedClamped(-1e9f), std::numeric_limits<Fixed>::min());
    EXPECT_EQ(Sorvex::Win::FloatToFixedClamped(std::nanf("")), 0);
    EXPECT_EQ(Sorvex::Win::FloatToFixedClamped(0.5f), 0x8000);
    TOffscreenFocus o;
    o.G().SetWorldTransform(HostGraphics::TMatrix(1, 0, 0, 1, 1e12f, 0));
    TSMatrix m;
    o.focus->GetCTM(&m);
    EXPECT_EQ(m.tx, std::numeric_limits<Fixed>::max());
}

TEST(GDIPlusFocusClip, IntersectThenExcludeRectangle) {
    TOffscreenFocus o;
    // Mode 0 intersects with the current clip and mode 1 cuts the shape out of it, leaving a frame
    // from 10 to 60 with a hole from 20 to 30.
    o.focus->ClipShape(0, RectShape(10, 10, 60, 60), 0);
    o.focus->ClipShape(1, RectShape(20, 20, 30, 30), 0);
    o.Fill(kFocusRed, 0, 0, 100, 100);
    EXPECT_EQ(o.Pixel(15, 15), kFocusRed);
    EXPECT_EQ(o.Pixel(25, 25), 0u);
    EXPECT_EQ(o.Pixel(5, 5), 0u);
    EXPECT_EQ(o.Pixel(70, 70), 0u);
}

TEST(GDIPlusFocusClip, RegionTakenInDeviceCoordinatesUnderScale) {
    TOffscreenFocus o;
    o.focus->ConcatMatrix(Matrix(4, 0, 0, 4, 0, 0));
    o.focus->ClipShape(
        0, RShape(new TRegion(HostGraphics::TRect{10, 10, 10, 10}), kShapeRegionDeviceMode), 0);
    // Under the scale of 4 this fill reaches device 0 to 100, so the clip alone decides which
    // pixels turn red. The region spans device 10 to 20.
    o.Fill(kFocusRed, 0, 0, 25, 25);
    EXPECT_EQ(o.Pixel(15, 15), kFocusRed);
    EXPECT_EQ(o.Pixel(25, 25), 0u); // a world-unit region would have covered it
    EXPECT_EQ(o.Pixel(5, 5), 0u);
}

// A shape of a contour list held in a memory-manager block the shape takes over.
RShape PolygonShape(const std::vector<TPoint>& points) {
    // The leading 4 bytes hold the contour count; the single contour with its points follows.
    const uint32_t bytes = 4 + TPolygon::ByteSizeOf(static_cast<int32_t>(points.size()));
    auto* polygons = static_cast<TPolygons*>(SiMalloc(bytes));
    polygons->contourCount = 1;
    // The contour is reached through the record's own walk and its points through Points():
    // indexing the points of `contours[0]` past the first lets the optimiser keep only the
    // first store.
    TPolygon* contour = (*polygons)[0];
    contour->count = static_cast<int32_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        contour->Points()[i] = points[i];
    RShape shape;
    // From here the block belongs to the shape, so it must not be freed in this function.
    shape.SetPolygons(polygons, kShapeTakeOver);
    return shape;
}

TPoint P(int32_t x, int32_t y) {
    return TPoint(x << 16, y << 16);
}

// Each case clips a fresh focus by one shape, fills the whole bitmap and probes points picked to
// fail if the bounding box were used instead of the outline.
TEST(GDIPlusFocusClip, ShapesOtherThanRectanglesClipByTheirOutline) {
    struct TCase {
        const char* name;
        RShape shape;
        int16_t mode;
        std::vector<std::pair<int, int>> inside, outside;
    };
    // The oval in this box has its centre at (50, 40) and half axes of 30 and 20. Pixel (22, 22)
    // lies in the box but beyond the curve, while (25, 40) is just inside its left end.
    TRect box(20 << 16, 20 << 16, 80 << 16, 60 << 16);
    TRoundRect rounded{box, 20 << 16, 16 << 16};
    TArc arc{box, 0, 0x4000, 1, {}}; // the quarter from 12 to 3 o'clock
    // The rectangle itself stays at 0 to 10; its transform carries it to 50 to 60. The probe at
    // (5, 5) would turn red if the transform were ignored.
    RShape translated = RectShape(0, 0, 10, 10);
    TSMatrix move;
    move.Move(50 << 16, 50 << 16);
    RTransform transform;
    transform.SetMapping(move);
    translated.SetTransform(transform.Record());
    std::vector<TCase> cases;
    cases.push_back({"oval",
                     RShape(kShapeOval, &box, kShapeCopy),
                     0,
                     {{50, 40}, {25, 40}},
                     {{22, 22}, {78, 58}}});
    cases.push_back(
        {"rounded", RShape(&rounded, kShapeCopy), 0, {{50, 40}, {30, 40}}, {{21, 21}, {79, 59}}});
    // The long side runs along x + y = 100, so (60, 20) is inside and (60, 60) outside. The
    // excluded case uses the same triangle with the answers turned round.
    cases.push_back({"triangle",
                     PolygonShape({P(10, 10), P(90, 10), P(10, 90)}),
                     0,
                     {{20, 20}, {60, 20}},
                     {{80, 80}, {60, 60}}});
    cases.push_back({"triangle excluded",
                     PolygonShape({P(10, 10), P(90, 10), P(10, 90)}),
                     1,
                     {{80, 80}},
                     {{20, 20}}});
    // A wedge's slice runs through the oval's centre (50, 40).
    cases.push_back(
        {"arc", RShape(&arc, kShapeCopy), 0, {{70, 30}, {60, 35}}, {{35, 50}, {40, 30}, {60, 50}}});
    cases.push_back({"transformed", translated, 0, {{55, 55}}, {{5, 5}, {65, 65}}});
    for (TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOffscreenFocus o;
        o.focus->ClipShape(c.mode, c.shape, 0);
        o.Fill(kFocusRed, 0, 0, 100, 100);
        for (auto [x, y] : c.inside)
            EXPECT_EQ(o.Pixel(x, y), kFocusRed) << x << "," << y;
        for (auto [x, y] : c.outside)
            EXPECT_EQ(o.Pixel(x, y), 0u) << x << "," << y;
    }
}

// The left edge at 20 moves by half the line width, 10 units: part 0 leaves it at 20, part 3 takes
// it to 30 and part 2 to 10. The probes sit one pixel to either side.
TEST(GDIPlusFocusClip, StyleAndPartMoveTheEdges) {
    // A frame stroked inside clips to the rectangle less half the line; part 3 is the inner
    // edge, part 2 the outer one.
    RShape frame = RectShape(20, 20, 80, 80);
    frame.SetFill(kFillClosedFrame);
    RStyle style;
    style.SetLineWidth(20 << 16);
    frame.SetStyle(style.Record());
    struct TCase {
        int16_t part;
        int inX, outX; // a pixel in and one out along the row y = 50
    };
    for (TCase c : {TCase{0, 21, 19}, TCase{3, 31, 29}, TCase{2, 11, 9}}) {
        SCOPED_TRACE(c.part);
        TOffscreenFocus o;
        o.focus->ClipShape(0, frame, c.part);
        o.Fill(kFocusRed, 0, 0, 100, 100);
        EXPECT_EQ(o.Pixel(c.inX, 50), kFocusRed);
        EXPECT_EQ(o.Pixel(c.outX, 50), 0u);
    }
}

// Edges that only touch do not count as visible: the clip ends at 40, so a rectangle starting at
// 40 misses it, as does one ending at 10 where the clip starts.
TEST(GDIPlusFocusClip, VisibilityAndBounds) {
    TOffscreenFocus o;
    o.focus->ClipShape(0, RectShape(10, 10, 40, 40), 0);
    EXPECT_TRUE(o.focus->HasVisibleClip());
    EXPECT_TRUE(o.focus->IsRectVisible(TRect(30 << 16, 30 << 16, 50 << 16, 50 << 16)));
    EXPECT_FALSE(o.focus->IsRectVisible(TRect(40 << 16, 10 << 16, 50 << 16, 20 << 16)));
    EXPECT_FALSE(o.focus->IsRectVisible(TRect(0, 0, 10 << 16, 10 << 16)));
    TRect b;
    o.focus->GetClipBounds(&b);
    EXPECT_EQ(b.left, 10 << 16);
    EXPECT_EQ(b.bottom, 40 << 16);
    EXPECT_EQ(StatusOf([&] { o.focus->GetClipBounds(nullptr); }), kStatusMissing);
    // This shape shares no area with the clip already set, so the intersection is empty.
    o.focus->ClipShape(0, RectShape(50, 50, 60, 60), 0);
    EXPECT_FALSE(o.focus->HasVisibleClip());
}

TEST(GDIPlusFocusClip, RestoreBringsTheClipBack) {
    TOffscreenFocus o;
    o.focus->SaveState();
    o.focus->ClipShape(0, RectShape(0, 0, 10, 10), 0);
    o.focus->RestoreState();
    o.Fill(kFocusRed, 0, 0, 100, 100);
    EXPECT_EQ(o.Pixel(50, 50), kFocusRed);
}

// At half opacity red contributes about 128 and the blue beneath keeps about 127; the tolerance of
// 1 allows for either rounding of 127.5. The result stays opaque because the backdrop was.
TEST(GDIPlusFocusLayer, HalfRedOverBlueBlends) {
    TOffscreenFocus o;
    o.Fill(kBlue, 0, 0, 100, 100);
    o.focus->BeginLayer(0.5f, RShape());
    EXPECT_TRUE(o.focus->HasLayerBitmap());
    o.Fill(kFocusRed, 10, 10, 20, 20);
    o.focus->EndLayer();
    EXPECT_EQ(o.focus->StateDepth(), 0);
    uint32_t p = o.Pixel(20, 20);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 1);
    EXPECT_EQ((p >> 8) & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 127, 1);
    EXPECT_EQ(o.Pixel(50, 50), kBlue);
}

// A hairline drawn inside a layer goes to device space on the layer's graphics; the layer
// still ends and composites cleanly, and the focus's states come back whole.
TEST(GDIPlusFocusLayer, DeviceSpaceEnteredInsideTheLayerEndsWithIt) {
    TOffscreenFocus o;
    o.Fill(kBlue, 0, 0, 100, 100);
    o.focus->SaveState();
    o.focus->Translate(5 << 16, 5 << 16);
    o.focus->BeginLayer(0.5f, RShape());
    // Device space is entered on the layer's graphics and not left by a call of its own, so
    // EndLayer has to unwind it together with the layer. The save and move made earlier put a
    // record under the layer for RestoreState to drop afterwards.
    o.focus->EnterDeviceSpace();
    o.Fill(kFocusRed, 15, 15, 20, 20);
    EXPECT_EQ(StatusOf([&] { o.focus->EndLayer(); }), 0);
    EXPECT_EQ(StatusOf([&] { o.focus->RestoreState(); }), 0);
    EXPECT_EQ(o.focus->StateDepth(), 0);
    EXPECT_NEAR(static_cast<int>((o.Pixel(20, 20) >> 16) & 0xFF), 128, 1);
    EXPECT_EQ(o.Pixel(50, 50), kBlue);
}

// Opacity of 1 or more needs no bitmap: BeginLayer makes no graphics call and drawing goes
// straight to the target. A negative opacity acts as 0, so the layer gets its bitmap but leaves
// the blue as it was.
TEST(GDIPlusFocusLayer, OpacityLimits) {
    struct TCase {
        float opacity;
        bool bitmap;
        uint32_t pixel;
    } cases[] = {{1.0f, false, kFocusRed}, {7.0f, false, kFocusRed}, {-2.0f, true, kBlue}};
    for (const TCase& c : cases) {
        TOffscreenFocus o;
        o.Fill(kBlue, 0, 0, 100, 100);
        uint32_t before = o.Calls();
        o.focus->BeginLayer(c.opacity, RShape());
        EXPECT_EQ(o.focus->HasLayerBitmap(), c.bitmap) << c.opacity;
        if (!c.bitmap) {
            EXPECT_EQ(o.Calls(), before) << c.opacity;
        }
        o.Fill(kFocusRed, 10, 10, 20, 20);
        o.focus->EndLayer();
        EXPECT_EQ(o.Pixel(20, 20), c.pixel) << c.opacity;
    }
}

TEST(GDIPlusFocusLayer, PrintingBitmapScaleAndMargin) {
    TOffscreenFocus o;
    // A layer clips to the outer edge of the shape's line (half a pixel out without a style).
    TRect clip;
    // Measures the layer's clip in advance, using part 2 for the outer edge. The restore puts the
    // open clip back so that the layers below start from the same state.
    o.focus->SaveState();
    o.focus->ClipShape(0, RectShape(10, 10, 20, 30), 2);
    o.focus->GetClipBounds(&clip);
    o.focus->RestoreState();
    EXPECT_LT(clip.left, 10 << 16);
    // Mirrors the expected bitmap size: both edges are scaled and rounded outward, then 4 pixels
    // of margin are added. For edges at 9.5 and 20.5 and a scale of 2.88, that is 60 - 27 + 4 =
    // 37; at a scale of 1 it is 21 - 9 + 4 = 16.
    auto pixels = [](Fixed from, Fixed to, float scale) {
        return static_cast<int32_t>(std::ceil(to / 65536.0f * scale)) -
               static_cast<int32_t>(std::floor(from / 65536.0f * scale)) + 4;
    };
    o.focus->SetFlags(kFocusPrinting, true);
    o.focus->BeginLayer(0.5f, RectShape(10, 10, 20, 30));
    EXPECT_EQ(o.focus->LayerBitmapWidth(), pixels(clip.left, clip.right, 2.88f));
    EXPECT_EQ(o.focus->LayerBitmapHeight(), pixels(clip.top, clip.bottom, 2.88f));
    o.focus->EndLayer();
    // With this flag on, the layer is sized at a scale of 1 instead of 2.88.
    o.focus->SetFlags(Sorvex::Win::kFocusLayersAtPageResolution, true);
    o.focus->BeginLayer(0.5f, RectShape(10, 10, 20, 30));
    EXPECT_EQ(o.focus->LayerBitmapWidth(), pixels(clip.left, clip.right, 1));
    EXPECT_EQ(o.focus->LayerBitmapHeight(), pixels(clip.top, clip.bottom, 1));
    o.focus->EndLayer();
}

// Two half-opaque layers leave a quarter of the red, so blue falls from 255 to about 191 while red
// stays full. The probes at 30 and 65 show that compositing under a move and a scale puts the
// square at 40 to 60 and nowhere else.
TEST(GDIPlusFocusLayer, NestedAndTransformedLayersCompositeInPlace) {
    TOffscreenFocus o;
    o.Fill(kFocusWhite, 0, 0, 100, 100);
    o.focus->Translate(40 << 16, 40 << 16);
    o.focus->ConcatMatrix(Matrix(2, 0, 0, 2, 0, 0));
    o.focus->BeginLayer(0.5f, RShape());
    o.focus->BeginLayer(0.5f, RShape());
    o.Fill(kFocusRed, 0, 0, 10, 10); // device 40..60
    o.focus->EndLayer();
    o.focus->EndLayer();
    uint32_t inside = o.Pixel(50, 50);
    EXPECT_EQ((inside >> 16) & 0xFF, 0xFFu);
    EXPECT_NEAR(static_cast<int>(inside & 0xFF), 191, 2); // a quarter of red over white
    EXPECT_EQ(o.Pixel(30, 30), kFocusWhite);
    EXPECT_EQ(o.Pixel(65, 65), kFocusWhite);
    EXPECT_EQ(o.focus->StateDepth(), 0);
}

// The printing flag alone changes the reported resolution, from 96 to 300, in 16.16 form.
TEST(GDIPlusFocusDevice, ResolutionAndDepth) {
    TOffscreenFocus o;
    EXPECT_EQ(o.focus->GetResolution().x, 96 << 16);
    o.focus->SetFlags(kFocusPrinting, true);
    EXPECT_EQ(o.focus->GetResolution().y, 300 << 16);
    uint8_t depth[2] = {};
    EXPECT_TRUE(o.focus->GetColorDepth(0, depth));
    EXPECT_EQ(depth[0], 32);
    EXPECT_EQ(depth[1], 1);
}

TEST(GDIPlusFocusDevice, InterfacesShareOneCount) {
    TOffscreenFocus o;
    IVLUnknown* ctm = o.focus->AcquireInterface(Sorvex::kIID_IFocusCTM);
    ASSERT_NE(ctm, nullptr);
    EXPECT_EQ(static_cast<Sorvex::IFocusCTM*>(ctm)->CTMComplexity(), 0);
    // One reference from creation, one from AcquireInterface and this one make 3, which shows that
    // the interface counts on the focus itself. The two releases below leave only the creator's.
    EXPECT_EQ(o.focus->AddRef(), 3);
    o.focus->Release();
    ctm->Release();
    for (const TGUID& iid : {Sorvex::kIID_IFocusGradients, Sorvex::kIID_IFocusShadow}) {
        IVLUnknown* answered = o.focus->AcquireInterface(iid);
        ASSERT_NE(answered, nullptr);
        answered->Release();
    }
    EXPECT_EQ(o.focus->AcquireInterface(Sorvex::kIID_IFocusColorManagement), nullptr);
}

// The world rectangle 5 to 10 becomes device 10 to 20 under the scale of 2. Pixel (8, 8) lies
// inside the world numbers but outside the device ones, so it tells the two apart.
TEST(GDIPlusFocusClip, ClipShapeIsTheDeviceRegion) {
    TOffscreenFocus o;
    o.focus->ConcatMatrix(Matrix(2, 0, 0, 2, 0, 0));
    o.focus->ClipShape(0, RectShape(5, 5, 10, 10), 0);
    RShape clip = o.focus->GetClipShape();
    ASSERT_EQ(clip.Type(), kShapeWinRegion);
    ASSERT_NE(clip.GetRegion(), nullptr);
    EXPECT_TRUE(clip.GetRegion()->Contains(15, 15));
    EXPECT_FALSE(clip.GetRegion()->Contains(8, 8));
    EXPECT_EQ(o.focus->ClipShape(0, RShape(), 0), 1); // a null shape changes nothing
    EXPECT_EQ(o.focus->StateDepth(), 0);
}

// World x maps to 2x + 10 and y to -y, so x runs from 12 to 16 and y from -5 to -2. Left and top
// lose half a pixel before truncation, and the expected right and bottom match a gain of half a
// pixel: 16.5 gives 16 and -1.5 gives -1. The flipped y axis also means the edges must be put back
// in order.
TEST(GDIPlusFocusDevice, WorldRectanglesToDevicePixels) {
    TOffscreenFocus o;
    o.focus->Translate(10 << 16, 0);
    o.focus->ConcatMatrix(Matrix(2, 0, 0, -1, 0, 0));
    RECT r = o.focus->WorldToDeviceRect(TRect(1 << 16, 2 << 16, 3 << 16, 5 << 16));
    EXPECT_EQ(r.left, 11); // 12 - 0.5 truncated
    EXPECT_EQ(r.right, 16);
    EXPECT_EQ(r.top, -5); // the y axis turned over: -5 - 0.5 truncated toward zero
    EXPECT_EQ(r.bottom, -1);
    // Such a scale sends x far beyond a 32-bit integer, so the edge has to be limited to 1 << 30
    // rather than converted as it is.
    o.G().SetWorldTransform(HostGraphics::TMatrix(1e30f, 0, 0, 1, 0, 0));
    o.focus->ConcatMatrix(Matrix(1, 0, 0, 1, 1, 0)); // the world cache follows
    r = o.focus->WorldToDeviceRect(TRect(1 << 16, 0, 2 << 16, 0));
    EXPECT_EQ(r.right, 1 << 30);
}

TEST(GDIPlusFocusClip, ACurveCountNoOutlineCanHaveIsRefused) {
    // One contour that claims 2^28 points, held in a record of a few words.
    int32_t words[] = {1, 1 << 28, 0, 0, 0};
    RShape shape;
    shape.SetQuadratics(reinterpret_cast<TQuadratics*>(words), kShapeBorrow);
    TOffscreenFocus o;
    EXPECT_EQ(StatusOf([&] { o.focus->ClipShape(0, shape, 0); }), -1); // the layer's overflow
}
