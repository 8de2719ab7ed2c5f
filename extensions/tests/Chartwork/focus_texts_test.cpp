// The chart focus's highlight symbols and texts: where symbols land for points, lines and
// circle parts, the modes that draw them, the invalidation that needs a display interface, and
// the placing, measuring and overlap test of texts.
#include "chart_fixture.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const TRect kDevice(0, 0, IntToFixed(400), IntToFixed(300));

// The centres of recorded squares.
std::vector<TPoint> Centres(const std::vector<TRect>& rects) {
    std::vector<TPoint> out;
    for (const TRect& r : rects)
        out.emplace_back((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return out;
}

class FocusHiliteTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        contents->SetDisplayFlags(
            uint16_t((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay2D));
    }
    // A flat focus over the device without offsets: chart (x, y) is device (x, -y) points.
    CGFocus* Focus(uint16_t flags = kCGFocusFlagsDraw) {
        return new CGFocus(&device, contents, nullptr, 0, flags, new CGView3DParam(nullptr));
    }
    static TPoint At(double x, double y) {
        TPoint p;
        p.x = CgToFixed(x), p.y = -CgToFixed(y);
        return p;
    }
    static TPoint Dev(int32_t x, int32_t y) { return TPoint(IntToFixed(x), IntToFixed(y)); }
    TRecordingFocus device{kDevice};
};

TEST_F(FocusHiliteTest, LineSymbolsWithAnInsetLieInsideEachEnd) {
    const struct {
        int16_t inset;
        double first, second;
    } rows[] = {{0, 0, 100}, {10, 5, 95}, {50, 25, 75}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.inset);
        device.painted.clear();
        std::unique_ptr<CGFocus> focus(Focus());
        focus->DisplayHiliteSymbolsForLine(kCgHiliteOpaque, TGVector{0, 0, 0}, TGVector{100, 0, 0},
                                           r.inset);
        EXPECT_EQ(Centres(device.painted), (std::vector<TPoint>{At(r.first, 0), At(r.second, 0)}));
    }
}

TEST_F(FocusHiliteTest, OnlyTheDimmedAndOpaqueModesDraw) {
    const struct {
        uint8_t mode;
        size_t drawn;
    } rows[] = {{0, 0}, {2, 0}, {4, 1}, {5, 0}, {6, 1}, {8, 1}, {0x80 | 6, 1}, {9, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.mode));
        device.painted.clear();
        std::unique_ptr<CGFocus> focus(Focus());
        focus->DisplayHiliteSymbol(TGVector{10, 20, 0}, r.mode);
        ASSERT_EQ(device.painted.size(), r.drawn);
        if (r.drawn) {
            const TRect& box = device.painted[0];
            EXPECT_EQ(box.right - box.left, 2 * kCgHiliteHalfSize) << "a small square";
            EXPECT_EQ(Centres(device.painted)[0], At(10, 20));
        }
    }
}

TEST_F(FocusHiliteTest, RectSymbolsGoToTheFourCornersAndNothingIsDrawnWhileMeasuring) {
    std::unique_ptr<CGFocus> focus(Focus());
    focus->DisplayHiliteSymbolsForRect(kCgHiliteOpaque, TGVector{0, 0, 0}, TGVector{10, 0, 0},
                                       TGVector{10, 10, 0}, TGVector{0, 10, 0});
    EXPECT_EQ(Centres(device.painted),
              (std::vector<TPoint>{At(0, 0), At(10, 0), At(10, 10), At(0, 10)}));
    device.painted.clear();
    focus->SetTryState(true);
    focus->DisplayHiliteSymbol(TGVector{300, 0, 0}, kCgHiliteOpaque);
    EXPECT_TRUE(device.painted.empty());
    EXPECT_EQ(focus->Extent().right, IntToFixed(300)) << "measured instead";
}

TEST_F(FocusHiliteTest, CirclePartSymbolsStepByHalfThePartOrAFifthOfACircle) {
    const struct {
        double start, end;
        std::vector<double> angles;
    } rows[] = {
        {0, 90, {0, 45, 90, 135, 180}},
        {0, 360, {0, 72, 144, 216, 288}},
        {30, 60, {30, 45, 60, 75, 90}},
    };
    TGVector centre{50, 40, 0};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.end);
        device.painted.clear();
        std::unique_ptr<CGFocus> focus(Focus());
        focus->DisplayHiliteSymbolsFor3DCirclePart(&centre, 20.0, r.start, r.end, kCgHiliteOpaque);
        std::vector<TPoint> expected;
        for (double a : r.angles) {
            TGMatrix turn;
            turn.SetRotZ(a);
            TGVector v{0, 20, 0};
            v.Rotate(&turn);
            expected.push_back(At(50 + v.x, 40 + v.y));
        }
        const std::vector<TPoint> got = Centres(device.painted);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].x, expected[k].x, 2) << k;
            EXPECT_NEAR(got[k].y, expected[k].y, 2) << k;
        }
    }
}

TEST_F(FocusHiliteTest, SymbolsOutsideASegmentGoBesideOrAboveAndBelow) {
    const struct {
        TPoint a, b, p, q;
    } rows[] = {
        {Dev(10, 0), Dev(0, 0), Dev(13, 0), Dev(-3, 0)},
        {Dev(0, 0), Dev(10, 0), Dev(-3, 0), Dev(13, 0)},
        // Device y grows downwards: b above a on the screen.
        {Dev(0, 10), Dev(0, 0), Dev(0, 13), Dev(0, -3)},
        {Dev(0, 0), Dev(0, 10), Dev(0, -3), Dev(0, 13)},
    };
    for (const auto& r : rows) {
        device.painted.clear();
        device.marked.clear();
        gSymbol.DrawHiliteSymbolsOutside(&device, r.a, r.b, kCgHiliteOpaque);
        EXPECT_EQ(Centres(device.painted), (std::vector<TPoint>{r.p, r.q}));
        gSymbol.InvalidateHiliteSymbolsOutside(&device, r.a, r.b);
        EXPECT_EQ(device.marked, device.painted) << "the same places";
    }
}

TEST_F(FocusHiliteTest, InvalidatingNeedsADisplayInterface) {
    std::unique_ptr<CGFocus> focus(Focus());
    focus->InvalidateHiliteSymbolsForLine(TGVector{0, 0, 0}, TGVector{10, 0, 0}, 0);
    EXPECT_EQ(Centres(device.marked), (std::vector<TPoint>{At(0, 0), At(10, 0)}));
    device.withUpdate = false;
    try {
        focus->InvalidateHiliteSymbol(TGVector{0, 0, 0});
        FAIL() << "no display interface";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusMissing);
        e->Release();
    }
}

} // namespace
