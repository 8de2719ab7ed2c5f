// The path sink and the curve expanders.
#include "graphics/gdiplus/draw_sink.h"

#include "core/kernel/memory.h"
#include "graphics/gdiplus/curve_expanders.h"
#include "graphics/gdiplus/gdiplus_focus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using HostGraphics::TGraphicsStatus;
using HostGraphics::TPointF;
using Sorvex::Win::TGraphicsPathSink;
using Sorvex::Win::XGDIPlusFocus;

namespace {

constexpr Fixed F(int v) {
    return v << 16;
}

// A contour list in a memory-manager block, freed with the holder.
template <typename T>
struct TContours {
    T* list;
    explicit TContours(const std::vector<int32_t>& words)
        : list(static_cast<T*>(SiMalloc(static_cast<uint32_t>(words.size() * 4)))) {
        std::memcpy(static_cast<void*>(list), words.data(), words.size() * 4);
    }
    ~TContours() { Free(list); }
};

// One quadratic contour from its off-curve bits and points.
std::vector<int32_t> Quadratic(uint32_t offBits, const std::vector<TPoint>& points) {
    std::vector<int32_t> words = {1, static_cast<int32_t>(points.size()),
                                  static_cast<int32_t>(offBits)};
    for (const TPoint& p : points) {
        words.push_back(p.x);
        words.push_back(p.y);
    }
    return words;
}

std::vector<TPointF> Expand(const std::vector<int32_t>& words) {
    TContours<TQuadratics> contours(words);
    XGDIPlusFocus::TQuadraticExpander expander(contours.list);
    int32_t capacity = 0;
    EXPECT_TRUE(expander.NextSize(capacity));
    std::vector<TPointF> out(static_cast<size_t>(capacity));
    out.resize(static_cast<size_t>(expander.Next(out.data())));
    EXPECT_LE(out.size(), static_cast<size_t>(capacity));
    EXPECT_FALSE(expander.NextSize(capacity));
    return out;
}

void ExpectPoint(TPointF p, float x, float y) {
    EXPECT_NEAR(p.x, x, 1e-4);
    EXPECT_NEAR(p.y, y, 1e-4);
}

struct TFocus {
    XGDIPlusFocus* focus;
    TFocus() {
        TGraphicsStatus status{};
        focus = new XGDIPlusFocus(
            HostGraphics::TGraphics::FromImage(
                HostGraphics::TBitmap::Create(20, 20, HostGraphics::kPixelFormat32bppARGB, &status),
                &status),
            nullptr);
    }
    ~TFocus() { focus->Release(); }
};

} // namespace

TEST(CurveExpanders, OffCurveOvalClosesAfterTwentyFourPoints) {
    const std::vector<TPoint> ring = {{F(2), 0}, {F(4), F(2)},  {F(4), F(4)},  {F(2), F(6)},
                                      {0, F(6)}, {F(-2), F(4)}, {F(-2), F(2)}, {0, 0}};
    std::vector<TPointF> out = Expand(Quadratic(0xFF000000u, ring));
    ASSERT_EQ(out.size(), 25u);
    ExpectPoint(out[0], 3, 1); // the midpoint of points 0 and 1
    ExpectPoint(out[24], out[0].x, out[0].y);
}

TEST(CurveExpanders, OnCurvePointsBecomeStraightCubics) {
    std::vector<TPointF> out = Expand(Quadratic(0, {{0, 0}, {F(4), 0}, {F(4), F(4)}}));
    ASSERT_EQ(out.size(), 7u); // 3n - 2, not closed
    ExpectPoint(out[1], 2, 0);
    ExpectPoint(out[2], 2, 0);
    ExpectPoint(out[6], 4, 4);
}

TEST(CurveExpanders, OnOffOnGivesOneCubic) {
    std::vector<TPointF> out = Expand(Quadratic(0x40000000u, {{0, 0}, {F(3), F(3)}, {F(6), 0}}));
    ASSERT_EQ(out.size(), 4u);
    ExpectPoint(out[0], 0, 0);
    ExpectPoint(out[1], 2, 2);
    ExpectPoint(out[2], 4, 2);
    ExpectPoint(out[3], 6, 0);
}

TEST(CurveExpanders, EmptyListsAndCubics) {
    TContours<TQuadratics> none({0});
    XGDIPlusFocus::TQuadraticExpander empty(none.list);
    int32_t capacity = -1;
    EXPECT_FALSE(empty.NextSize(capacity));
    EXPECT_EQ(empty.ContourCount(), 0);
    TContours<TCubics> cubics({2, 4, 0, 0, F(1), 0, F(2), 0, F(3), 0, 1, F(5), F(5)});
    XGDIPlusFocus::TCubicExpander expander(cubics.list);
    EXPECT_EQ(expander.ContourCount(), 2);
    ASSERT_TRUE(expander.NextSize(capacity));
    EXPECT_EQ(capacity, 4);
    std::vector<TPointF> out(4);
    EXPECT_EQ(expander.Next(out.data()), 4);
    ExpectPoint(out[3], 3, 0);
    ASSERT_TRUE(expander.NextSize(capacity));
    EXPECT_EQ(expander.Next(out.data()), 1);
    ExpectPoint(out[0], 5, 5);
    EXPECT_FALSE(expander.NextSize(capacity));
}

TEST(PathSink, EmptyFiguresAddNothingAndTwoPointPolygonsStayOpen) {
    TFocus f;
    TGraphicsPathSink sink(f.focus, nullptr);
    sink.AddRectangle(1, 1, 0, 5);
    sink.AddEllipse(1, 1, 5, 0);
    sink.AddArc(1, 1, 0, 0, 0, 90);
    sink.AddLine(2, 2, 2, 2, false);
    EXPECT_TRUE(sink.Path().Empty());
    const TPointF two[2] = {{1, 1}, {5, 5}};
    sink.AddPolygon(two, 2);
    const HostGraphics::TPath& path = sink.Path();
    ASSERT_EQ(path.Points().size(), 2u);
    EXPECT_EQ(path.Types()[1] & HostGraphics::kPathPointCloseSubpath, 0);
    ExpectPoint(sink.GetLastPoint(), 5, 5);
}

TEST(PathSink, KeptDotIsNudgedInDeviceX) {
    TFocus f;
    f.focus->ConcatMatrix([] {
        TSMatrix m;
        m.a = m.d = F(4);
        m.UpdateComplexity();
        return m;
    }());
    TGraphicsPathSink sink(f.focus, nullptr);
    sink.AddLine(3, 1, 3, 1, true);
    std::shared_ptr<HostGraphics::TPath> path = sink.AcquirePath();
    ASSERT_EQ(path->Points().size(), 2u);
    int exponent = 0;
    std::frexp(12.0f, &exponent);
    const float deviceLength = 4 * (path->Points()[1].x - path->Points()[0].x);
    EXPECT_NEAR(std::fabs(deviceLength), 100 * std::ldexp(1.0f, exponent - 23), 1e-6);
}

TEST(PathSink, FigureAndLocalTransformationsReachTheAcquiredPath) {
    TFocus f;
    HostGraphics::TMatrix figure(1, 0, 0, 1, 10, 0);
    TGraphicsPathSink sink(f.focus, &figure);
    Sorvex::Win::TSavedTransform saved;
    sink.SaveTransform(saved);
    EXPECT_EQ(saved.saved, 0);
    sink.Scale(2, 2);
    sink.AddRectangle(1, 1, 2, 2);
    ExpectPoint(sink.DeviceMatrix().Apply({1, 1}), 11, 1);
    std::shared_ptr<HostGraphics::TPath> path = sink.AcquirePath();
    HostGraphics::TRectF bounds = path->Bounds();
    EXPECT_FLOAT_EQ(bounds.x, 12); // scaled by the local transformation, then moved by 10
    EXPECT_FLOAT_EQ(bounds.width, 4);
    sink.SaveTransform(saved);
    EXPECT_EQ(saved.saved, 1);
    sink.RestoreTransform(Sorvex::Win::TSavedTransform());
    sink.SaveTransform(saved);
    EXPECT_EQ(saved.saved, 0);
}
