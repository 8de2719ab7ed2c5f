#include "graphics/focus/shape_dragger.h"

#include "core/tests/fixed_literal.h"
#include "graphics/focus/dc_focus.h"
#include "graphics/values/ink.h"
#include "host/graphics/device_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace shape_dragger_test {
namespace {

// A device-context focus over a 200 x 100 surface that notes, for each shape it draws, the
// pattern origin and the clip bounds it drew with.
class CNotingFocus : public CDCFocus {
public:
    struct TDrawn {
        int32_t patternX, patternY;
        HostGraphics::TRect clip;
    };
    std::vector<TDrawn> drawn;
    HostGraphics::TDeviceContext dc;

    CNotingFocus() : CDCFocus(nullptr) {
        HostGraphics::TGraphicsStatus status;
        dc.surface =
            HostGraphics::TBitmap::Create(200, 100, HostGraphics::kPixelFormat32bppARGB, &status);
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 200; ++x)
                dc.surface->SetPixel(x, y, 0xFFFFFFFF);
        SetContext(&dc);
        SetCTM(TSMatrix());
    }
    int32_t DrawShape(RShape shape) override {
        TDrawn d;
        GetPatternOrigin(&d.patternX, &d.patternY);
        TRect bounds;
        GetClipBounds(&bounds);
        d.clip = {FixedRound(bounds.left), FixedRound(bounds.top),
                  FixedRound(bounds.right - bounds.left), FixedRound(bounds.bottom - bounds.top)};
        drawn.push_back(d);
        return CDCFocus::DrawShape(shape);
    }
};

RShape Frame(double l, double t, double r, double b) {
    TRect rect(F(l), F(t), F(r), F(b));
    RShape shape(kShapeRect, &rect, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    return shape;
}

void MoveTo(RShape& shape, double l, double t, double r, double b) {
    TRect rect(F(l), F(t), F(r), F(b));
    shape.SetRect(&rect, kShapeCopy);
}

uint32_t PixelAt(const HostGraphics::TBitmap& bitmap, int32_t x, int32_t y) {
    uint32_t argb = 0;
    bitmap.GetPixel(x, y, &argb);
    return argb & 0xFFFFFF;
}

} // namespace

TEST(ShapeDragger, AlignsTheSavedArea) {
    // On a screen of 8 bits per pixel from (0, 0): (13, 5)-(40, 30) gives (0, 0)-(56, 46).
    struct TCase {
        int32_t depth;
        TShapeDragger::TSavedArea in, out;
    };
    const HostGraphics::TRect screen{0, 0, 640, 480};
    const TCase cases[] = {
        {8, {13, 5, 40, 30}, {0, 0, 56, 46}},    {8, {13, 25, 41, 30}, {0, 9, 58, 46}},
        {1, {40, 40, 70, 60}, {16, 24, 92, 76}}, {4, {22, 40, 70, 60}, {4, 24, 88, 76}},
        {32, {13, 5, 40, 30}, {0, 0, 56, 46}},   {32, {630, 470, 700, 500}, {614, 454, 640, 480}},
    };
    for (const TCase& c : cases) {
        TShapeDragger::TSavedArea a = c.in;
        TShapeDragger::AlignRect(&a, c.depth, screen);
        EXPECT_EQ(a.left, c.out.left) << c.depth;
        EXPECT_EQ(a.top, c.out.top) << c.depth;
        EXPECT_EQ(a.right, c.out.right) << c.depth;
        EXPECT_EQ(a.bottom, c.out.bottom) << c.depth;
    }
}

TEST(ShapeDragger, DrawsItsOwnShapeWithThePatternOriginAtTheShape) {
    auto* focus = new CNotingFocus;
    {
        RShape shape = Frame(20, 10, 40, 30);
        shape.SetInk(kBlackInk.Record());
        TShapeDragger dragger(focus, &shape);
        // Whatever it is given, the dragger draws its own shape.
        RShape other = Frame(100, 50, 120, 70);
        dragger.Draw(nullptr, &other);
        ASSERT_EQ(focus->drawn.size(), 1u);
        EXPECT_EQ(focus->drawn[0].patternX, -20);
        EXPECT_EQ(focus->drawn[0].patternY, -10);
        int32_t x = 1, y = 1;
        focus->GetPatternOrigin(&x, &y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        // The frame is drawn (its top edge), the other shape is not.
        EXPECT_EQ(PixelAt(*focus->dc.surface, 30, 10), 0u);
        EXPECT_EQ(PixelAt(*focus->dc.surface, 110, 50), 0xFFFFFFu);
        // The saved area is the shape's bounds grown by 16 and cut to the surface, and the
        // drawing is clipped to it.
        const TShapeDragger::TSavedArea& a = dragger.SavedArea();
        EXPECT_TRUE(a.shown);
        EXPECT_EQ(a.left, 2);
        EXPECT_EQ(a.top, 0);
        EXPECT_EQ(a.right, 58);
        EXPECT_EQ(a.bottom, 48);
        // (The clip's local bounds: by the edge rule pixel n starts at local n - 1.)
        EXPECT_EQ(focus->drawn[0].clip.x, 1);
        EXPECT_EQ(focus->drawn[0].clip.width, 56);
    }
    focus->Release();
}

TEST(ShapeDragger, KeepsTheAreaWhileTheShapeStaysInside) {
    auto* focus = new CNotingFocus;
    {
        RShape shape = Frame(40, 40, 60, 60);
        TShapeDragger dragger(focus, &shape);
        dragger.Draw(nullptr, nullptr);
        const TShapeDragger::TSavedArea first = dragger.SavedArea();
        EXPECT_EQ(first.left, 22);
        EXPECT_EQ(first.right, 78);
        // A move within the area redraws there without a new area.
        MoveTo(shape, 50, 45, 70, 65);
        dragger.Draw(nullptr, nullptr);
        EXPECT_EQ(dragger.SavedArea().left, 22);
        EXPECT_EQ(focus->drawn.back().patternX, -50);
        EXPECT_EQ(focus->drawn.back().patternY, -45);
        // One step outside establishes it anew around the shape.
        MoveTo(shape, 57, 45, 77, 65);
        dragger.Draw(nullptr, nullptr);
        EXPECT_EQ(dragger.SavedArea().left, 39);
        EXPECT_EQ(dragger.SavedArea().right, 95);
        EXPECT_EQ(focus->drawn.size(), 3u);
        // Off the surface the shape is not drawn.
        MoveTo(shape, 500, 45, 520, 65);
        dragger.Draw(nullptr, nullptr);
        EXPECT_EQ(focus->drawn.size(), 3u);
    }
    // A dragger without a shape draws nothing and shows no area.
    {
        TShapeDragger empty(focus, nullptr);
        empty.Draw(nullptr, nullptr);
        EXPECT_FALSE(empty.SavedArea().shown);
        EXPECT_EQ(focus->drawn.size(), 3u);
    }
    focus->Release();
}

TEST(ShapeDragger, KeepsTheFramesRightAndBottomEdges) {
    // A 20 x 20 frame moved 16 px right and down reaches the saved area's first edges without
    // passing them, so the area stays; the moved frame must still draw every pixel it takes
    // when drawn without the dragger, its right and bottom edges too.
    for (const double width : {1.0, 4.0}) {
        auto* dragged = new CNotingFocus;
        auto* plain = new CNotingFocus;
        {
            RShape shape = Frame(40, 40, 60, 60);
            shape.SetInk(kBlackInk.Record());
            RStyle style;
            style.Init();
            style.SetLineWidth(F(width));
            shape.SetStyle(style.Record());
            TShapeDragger dragger(dragged, &shape);
            dragger.Draw(nullptr, nullptr);
            const TShapeDragger::TSavedArea first = dragger.SavedArea();
            MoveTo(shape, 56, 56, 76, 76);
            dragger.Draw(nullptr, nullptr);
            EXPECT_EQ(dragger.SavedArea().right, first.right) << width;
            plain->DrawShape(shape);
            int32_t black = 0;
            for (int32_t y = 50; y < 100; ++y)
                for (int32_t x = 50; x < 100; ++x) {
                    const uint32_t want = PixelAt(*plain->dc.surface, x, y);
                    black += want == 0;
                    if (want == 0) {
                        EXPECT_EQ(PixelAt(*dragged->dc.surface, x, y), 0u)
                            << width << " at " << x << ", " << y;
                    }
                }
            EXPECT_GT(black, 0) << width;
        }
        dragged->Release();
        plain->Release();
    }
}

} // namespace shape_dragger_test
