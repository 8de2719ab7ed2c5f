// The chart focus: projection of chart points to device points in flat, swapped and rotated
// charts, the clipping region's put-aside clip bits, the try state's extents and the margins
// they grow, and the held style bit.
#include "chart_fixture.h"
#include "recording_device_focus.h"

#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds CGFocus objects over the fixture's contents and checks what they compute, without
// painting anything. A chart point goes through two stages: TransformDot rotates and projects it
// in chart space, then TranslateDot applies scales and offsets and yields whole device units,
// 65536 to a chart unit. Display flags live in the shared contents, so tests that change them do
// so before constructing a focus. Try-state tests work through the focus's own extent and its view
// cache. Tests pass a null device focus unless they count saves, restores and references or check
// the opaque flag.
class ChartFocusProjectionTest : public ChartTest {
protected:
    // A focus of the contents in a mode that takes over its own view parameters.
    CGView3DParam* Params(int32_t xOffset, int32_t yOffset) {
        // No test releases this object: each result goes to exactly one CGFocus constructor, which
        // takes it over. Scales and rotation are set on it before that hand-over.
        auto* p = new CGView3DParam(nullptr);
        p->SetOffsets(xOffset, yOffset);
        return p;
    }
};

TEST_F(ChartFocusProjectionTest, AFlatChartLeavesPointsAndOffsetsThem) {
    // The dimension bits are cleared before the 2D bit is set, so no earlier dimension choice
    // survives beside it.
    contents->SetDisplayFlags(
        uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay2D));
    CGFocus focus(nullptr, contents, nullptr, 0, kCGFocusFlagsHilite, Params(1000, 2000));
    EXPECT_FALSE(focus.Is3D());
    EXPECT_TRUE(focus.Is2D());
    TGVector v{1, 1, 0};
    focus.TransformDot(&v);
    EXPECT_TRUE(v.Equal(TGVector{1, 1, 0}));
    TPoint out;
    focus.TranslateDot(&out, v);
    // Chart y grows upward and device y downward, so y is subtracted from its offset: 2000 - 1 *
    // 65536, while x is 1000 + 1 * 65536.
    EXPECT_EQ(out, TPoint(65536 + 1000, 2000 - 65536));
}

TEST_F(ChartFocusProjectionTest, SwappedAxesTakeXFromYAndYFromX) {
    CGFocus focus(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw | kCGFocusAxesSwapped,
                  Params(0, 0));
    TPoint out;
    focus.TranslateDot(&out, TGVector{2, 3, 0});
    EXPECT_EQ(out, TPoint(3 * 65536, -2 * 65536));
}

TEST_F(ChartFocusProjectionTest, ScalesApplyOnlyWithTheScaleFlag) {
    CGView3DParam* p = Params(0, 0);
    p->SetScales(2.0, 0.5);
    CGFocus focus(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, p);
    TPoint scaled, plain;
    focus.TranslateDot(&scaled, TGVector{1, 4, 0});
    focus.TranslateDotWOSize(&plain, TGVector{1, 4, 0});
    // Scaling comes before the y flip: x is 1 * 2.0 = 2 and y is 4 * 0.5 = 2, negated.
    // TranslateDotWOSize skips both factors but keeps the flip.
    EXPECT_EQ(scaled, TPoint(2 * 65536, -2 * 65536));
    EXPECT_EQ(plain, TPoint(65536, -4 * 65536));
}

TEST_F(ChartFocusProjectionTest, A3DChartRotatesAndProjects) {
    contents->SetDisplayFlags(
        uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay3D));
    CGView3DParam* p = Params(0, 0);
    p->SetRotate(0, 0, 90);
    CGFocus rotating(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, p);
    EXPECT_TRUE(rotating.Is3D());
    TGVector v{10, 0, 250};
    rotating.TransformDot(&v);
    // EXPECT_DOUBLE_EQ allows only 4 ULPs, which near zero is practically nothing. A quarter turn
    // must therefore give a true zero; a cosine of about 6e-17 left over from radians would fail
    // here.
    EXPECT_DOUBLE_EQ(v.x, 0);
    EXPECT_DOUBLE_EQ(v.y, -20); // turned to (0, -10, 250), then t = 2
    EXPECT_EQ(v.z, 0);
    // Without the rotate flag only the eye projects; flag 0x0800 keeps the chart flat.
    CGFocus projecting(nullptr, contents, nullptr, 0, kCGFocusScale, Params(0, 0));
    TGVector w{10, 20, 250};
    projecting.TransformDot(&w);
    EXPECT_TRUE(w.Equal(TGVector{20, 40, 0}));
    CGFocus flat(nullptr, contents, nullptr, 0, kCGFocusFlat | kCGFocusRotate, Params(0, 0));
    EXPECT_FALSE(flat.Is3D());
    // A far point never gives a wrapped or undefined device point.
    TPoint out;
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so the
    // conversion has to catch such values first. NaN reaches y through the rotation and must come
    // out as 0.
    TGVector far{1e300, NAN, 0};
    rotating.TransAllDot(&out, &far);
    EXPECT_EQ(out.y, 0);
}

TEST_F(ChartFocusProjectionTest, TheClippingRegionPutsTheClipBitsAside) {
    CGFocus focus(nullptr, contents, nullptr, 0, kCGFocusFlagsHilite, Params(0, 0));
    // Without a device focus the focus is left alone, and the bits stay as they are.
    focus.SetClippingRegion(0);
    EXPECT_EQ(focus.Flags(), kCGFocusFlagsHilite);
    focus.UnSetClippingRegion();
    EXPECT_EQ(focus.Flags(), kCGFocusFlagsHilite);
    focus.UnSetClippingRegion();
    EXPECT_EQ(focus.Flags(), kCGFocusFlagsHilite);
}

TEST_F(ChartFocusProjectionTest, TheTryStateMeasuresFromEmptyExtents) {
    // With free placement the measuring starts with no extent at all; the margins test below does
    // not set this flag and starts from the plot frame.
    contents->SetDisplayFlags(uint16_t(contents->DisplayFlags() | kDisplayFreePlacement));
    CGFocus focus(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, Params(0, 0));
    focus.SetTryState(true);
    EXPECT_EQ(focus.Flags() & (kCGFocusLabelsOnly | kCGFocusMeasureLimits),
              kCGFocusLabelsOnly | kCGFocusMeasureLimits);
    EXPECT_FALSE(focus.HasExtent());
    focus.RecordPoint(TPoint(70, -30));
    // "No extent yet" must stay distinct from a zero rectangle: merging (70, -30) into (0, 0, 0,
    // 0) would give (0, -30, 70, 0) and wrongly include the origin.
    EXPECT_EQ(focus.Extent(), TRect(70, -30, 70, -30)) << "the first point sets both ends";
    focus.RecordPoint(TPoint(10, 40));
    EXPECT_EQ(focus.Extent(), TRect(10, -30, 70, 40));
    focus.SetTryState(false);
    EXPECT_EQ(focus.Flags() & (kCGFocusLabelsOnly | kCGFocusMeasureLimits), 0);
}

TEST_F(ChartFocusProjectionTest, TheTryStateGrowsTheMarginsOfOverflowingSides) {
    const struct {
        const char* name;
        TRect extent;
        Fixed left;
        uint32_t bits;
    } rows[] = {
        {"inside", TRect(IntToFixed(10), IntToFixed(10), IntToFixed(90), IntToFixed(90)),
         IntToFixed(4), 0},
        {"10 points left", TRect(IntToFixed(-10), IntToFixed(10), IntToFixed(90), IntToFixed(90)),
         IntToFixed(13), kCacheOverflowLeft},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CGFocus focus(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, Params(0, 0));
        TGViewCache& cache = *focus.ViewCache();
        cache.drawRect = TRect(0, 0, IntToFixed(100), IntToFixed(100));
        // An overflowing side gets the base margin plus the overflow, replacing the old margin: 3
        // + 10 = 13, not 4 + 10 = 14. A side that does not overflow keeps its 4.
        cache.extras.extraLeft = IntToFixed(3); // the base margin
        cache.extras.marginLeft = IntToFixed(4);
        focus.SetTryState(true); // from the plot frame
        focus.RecordExtent(r.extent);
        focus.CalcTryState();
        EXPECT_EQ(cache.extras.marginLeft, r.left);
        EXPECT_EQ(cache.layoutWord, r.bits);
    }
}

// The measuring helpers the drawing operations use.
class TMeasuringFocus : public CGFocus {
public:
    using CGFocus::CGFocus;
    using CGFocus::CheckZMax;
    using CGFocus::RoundCircles;
};

TEST_F(ChartFocusProjectionTest, DepthsAndRoundCircles) {
    CGView3DParam* p = Params(0, 0);
    p->SetScales(2.0, 0.5);
    TMeasuringFocus focus(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, p);
    TGViewCache& cache = *focus.ViewCache();
    cache.largestDepth = 7;
    focus.SetTryState(true);
    // Entering the try state discards the old depth of 7 and starts from 100. CheckZMax then only
    // raises the value, so 80 and 90 leave no trace and 130 stays.
    EXPECT_EQ(cache.largestDepth, 100.0);
    focus.CheckZMax(80);
    focus.CheckZMax(130);
    focus.CheckZMax(90);
    EXPECT_EQ(cache.largestDepth, 130.0);
    TGVector point{3, 12, 0};
    focus.RoundCircles(TGVector{1, 10, 0}, &point);
    // Only y is corrected, relative to the centre (1, 10), to cancel unequal scales. On the device
    // the horizontal distance is 2 * 2.0 = 4 and the vertical one 8 * 0.5 = 4, so the circle stays
    // round.
    EXPECT_TRUE(point.Equal(TGVector{3, 18, 0})) << "10 + 2 * 2 / 0.5";
}

TEST_F(ChartFocusProjectionTest, TheHeldStyleBitLivesWithTheHold) {
    CGFocus focus(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, Params(0, 0));
    EXPECT_EQ(focus.StyleAttributes(0x01), 0x01);
    {
        // The hold adds 0x200 to the style for as long as it is in scope; its destructor takes the
        // bit away again.
        TGFocusHold hold(&focus);
        EXPECT_EQ(focus.StyleAttributes(0x01), 0x201);
    }
    EXPECT_EQ(focus.StyleAttributes(0x01), 0x01);
}

TEST_F(ChartFocusProjectionTest, WithADeviceFocusTheRegionSavesAndRestoresItsState) {
    // Declared outside the inner block so that it outlives the focus, whose destructor still calls
    // it and gives up its reference.
    TRecordingDeviceFocus device(false);
    {
        CGFocus focus(&device, contents, nullptr, 0, kCGFocusFlagsHilite, Params(0, 0));
        EXPECT_EQ(device.refs, 1);
        focus.SetTryState(true);
        focus.SetClippingRegion(0);
        // The mask limits the comparison to the low byte, where the clip bits have been exchanged
        // for their put-aside counterparts. The clipping and measuring bits are checked separately
        // below.
        EXPECT_EQ(focus.Flags() & 0x00FF,
                  kCGFocusScale | kCGFocusRotate | kCGFocusClipYAside | kCGFocusClipXAside);
        EXPECT_TRUE(focus.Flags() & kCGFocusClipping);
        EXPECT_FALSE(focus.Flags() & kCGFocusMeasureLimits) << "no measuring while clipped";
        focus.UnSetClippingRegion();
        EXPECT_EQ(focus.Flags(), kCGFocusFlagsHilite | kCGFocusLabelsOnly | kCGFocusMeasureLimits);
        focus.UnSetClippingRegion(); // a second time changes nothing
        EXPECT_EQ(focus.Flags(), kCGFocusFlagsHilite | kCGFocusLabelsOnly | kCGFocusMeasureLimits);
        EXPECT_EQ(device.saves, 1);
        EXPECT_EQ(device.restores, 1);
        focus.SetClippingRegion(0); // still set at the end: removed with the focus
    }
    // One restore came from the explicit UnSetClippingRegion and one from the destructor; the
    // repeated call in between added none.
    EXPECT_EQ(device.restores, 2);
    EXPECT_EQ(device.refs, 0);
}

TEST_F(ChartFocusProjectionTest, TheOpaqueFlagIsDroppedWhenNothingCanPaintIt) {
    for (const bool hitTesting : {true, false}) {
        SCOPED_TRACE(hitTesting);
        // Hit testing, or a device focus without a display interface: no opaque background.
        TRecordingDeviceFocus device(hitTesting);
        CGFocus focus(&device, contents, nullptr, 0, kCGFocusFlagsDraw | kCGFocusOpaque,
                      Params(0, 0));
        EXPECT_EQ(focus.HitTesting(), hitTesting);
        EXPECT_FALSE(focus.Flags() & kCGFocusOpaque);
        // Construction with the opaque flag must not have painted a background before the flag was
        // dropped.
        EXPECT_TRUE(device.drawn.empty());
    }
}

} // namespace
