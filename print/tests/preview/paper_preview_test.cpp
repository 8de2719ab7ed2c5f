// The paper preview of the page-setup and print dialogs: its scale, its margins and what it
// draws, in order.
#include "core/tests/kernel_fixture.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "print/preview/paper_preview.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr Fixed kPreviewPt = 0x10000;

// Keeps the shapes drawn.
class TPreviewFocus : public TRecordingFocus {
public:
    TPreviewFocus() : TRecordingFocus(TRect(0, 0, 400 * kPreviewPt, 400 * kPreviewPt)) {}
    int32_t DrawShape(RShape shape) override {
        shapes.push_back(shape);
        return TRecordingFocus::DrawShape(shape);
    }
    std::vector<RShape> shapes;
};

using PaperPreviewTest = KernelTest;

TEST_F(PaperPreviewTest, APageIsScaledToTheViewLessItsRoomAndCentred) {
    TPaperPreviewState state;
    state.paper = TPoint(595 * kPreviewPt, 842 * kPreviewPt);
    const TPoint view(200 * kPreviewPt, 250 * kPreviewPt);
    const TPaperPreviewLayout layout = LayoutPaperPreview(state, view);
    EXPECT_DOUBLE_EQ(layout.scale, 0.174);
    const Fixed width = layout.paper.right - layout.paper.left;
    const Fixed height = layout.paper.bottom - layout.paper.top;
    EXPECT_NEAR(width, 595 * 0.174 * kPreviewPt, 1);
    EXPECT_NEAR(height, 842 * 0.174 * kPreviewPt, 1);
    EXPECT_EQ(layout.paper.left, (view.x - width) / 2);
    EXPECT_EQ(layout.paper.top, (view.y - height) / 2);
    // A paper larger than 1000 points takes its own larger side.
    state.paper = TPoint(1190 * kPreviewPt, 2000 * kPreviewPt);
    EXPECT_DOUBLE_EQ(LayoutPaperPreview(state, view).scale, 174.0 / 2000.0);
    // Landscape turns the paper.
    state.paper = TPoint(595 * kPreviewPt, 842 * kPreviewPt);
    state.landscape = true;
    const TPaperPreviewLayout turned = LayoutPaperPreview(state, view);
    EXPECT_GT(turned.paper.right - turned.paper.left, turned.paper.bottom - turned.paper.top);
}

TEST_F(PaperPreviewTest, MarginsOutsideThePaperAreDrawnAtItsEdge) {
    const struct {
        TRect margins;
        TRect clamped;
    } cases[] = {
        {TRect(-10 * kPreviewPt, 20 * kPreviewPt, -30 * kPreviewPt, -40 * kPreviewPt),
         TRect(0, 20 * kPreviewPt, -30 * kPreviewPt, -40 * kPreviewPt)},
        {TRect(5, -6, 7, 8), TRect(5, 0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampPreviewMargins(c.margins), c.clamped);
    TPaperPreviewState state;
    state.paper = TPoint(595 * kPreviewPt, 842 * kPreviewPt);
    state.margins = cases[0].margins;
    const TPaperPreviewLayout layout =
        LayoutPaperPreview(state, TPoint(200 * kPreviewPt, 250 * kPreviewPt));
    EXPECT_EQ(layout.printable.left, layout.paper.left);
    EXPECT_GT(layout.printable.top, layout.paper.top);
    EXPECT_LT(layout.printable.right, layout.paper.right);
}

TEST_F(PaperPreviewTest, ShadowPaperBrokenPrintableOutlineAndEdgeAreDrawnInOrder) {
    TPaperPreviewState state;
    state.paper = TPoint(595 * kPreviewPt, 842 * kPreviewPt);
    state.margins = TRect(36 * kPreviewPt, 36 * kPreviewPt, -36 * kPreviewPt, -36 * kPreviewPt);
    const TPoint view(200 * kPreviewPt, 250 * kPreviewPt);
    const TPaperPreviewLayout layout = LayoutPaperPreview(state, view);
    TSafeObjPtr held(new TPreviewFocus);
    auto* focus = static_cast<TPreviewFocus*>(held.Get());
    DrawPaperPreview(state, view, focus, nullptr);
    ASSERT_EQ(focus->painted.size(), 4u);
    TRect shadow = layout.paper;
    shadow.left += 7 * kPreviewPt, shadow.right += 7 * kPreviewPt;
    shadow.top += 7 * kPreviewPt, shadow.bottom += 7 * kPreviewPt;
    EXPECT_EQ(focus->painted[0], shadow);
    EXPECT_EQ(focus->painted[1], layout.paper);
    EXPECT_EQ(focus->painted[2], layout.printable);
    EXPECT_EQ(focus->painted[3], layout.paper);
    EXPECT_EQ(focus->shapes[1].GetFill(), kFillPaint);
    const T8Pattern* pattern = focus->shapes[2].GetStyle().Pattern();
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->rows[0], 0x80);
    EXPECT_EQ(pattern->rows[7], 0x01);
    EXPECT_EQ(focus->shapes[3].GetStyle().LineWidth(), kPreviewEdgeWidth);
    EXPECT_EQ(focus->shapes[3].GetFill(), kFillClosedFrame);
}

} // namespace
