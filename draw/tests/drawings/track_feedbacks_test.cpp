/*
 * Checks the arithmetic that steps a drag's angles and factors, then the feedback shapes shown
 * during a drag, and last how the move feedback reaches the screen. The stepping functions are
 * pure and are tested from tables of 16.16 values, where a whole turn is 0x10000. The feedbacks
 * are reference-counted objects that are built on a focus, given a new transform, line or offset,
 * and then asked for their shapes or drawn. DrawOverlay is run against a focus that lends a device
 * context, where pixels are compared, and against focuses that lend none, where the outlines go
 * through the focus itself.
 */
#include "draw/drawings/track_feedbacks.h"

#include "core/kernel/exception.h"
#include "graphics/focus/dc_focus.h"
#include "graphics/values/transform.h"
#include "host/graphics/device_context.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Converts to 16.16, rounding halves away from zero. The cast alone would truncate towards zero,
// so the half is added with the value's sign: 0.03 gives 1966.08 + 0.5, cut to 1966.
constexpr Fixed TF(double v) {
    return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

TEST(RotationInSteps, SnapsToFifteenDegreesAndAFullTurnToNone) {
    struct Case {
        const char* name;
        int32_t angle, stepped;
    };
    // A step is 65536 / 24 = 2730.67 units, and the fraction is dropped only from the final
    // multiple. One step is therefore 2730, while six are exactly 16384, which the table writes as
    // 6 * 2730 + 4. The 0.99 turn is nearest to 24 steps, which must come back as 0 and not as
    // 65536.
    const Case cases[] = {
        {"0.03 turn (10.8 degrees) rounds up to one step", TF(0.03), 2730},
        {"0.99 turn (356.4 degrees) is a full turn: none", TF(0.99), 0},
        {"no turn", 0, 0},
        {"a half turn", 0x8000, 32768},
        {"a quarter turn", 0x4000, 6 * 2730 + 4},
        {"the sign is kept", -TF(0.03), -2730},
        {"just under one step", TF(1.0 / 24 - 0.001), 2730},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RotationInSteps(c.angle), c.stepped);
    }
}

TEST(FactorInEighths, RoundsToTheNearestEighthWithItsSign) {
    struct Case {
        Fixed factor, stepped;
    };
    // An eighth is 8192 units. 1.30 is 10.4 eighths and goes down to 10, 1.32 is 10.56 and goes up
    // to 11. 0.0625 is exactly half an eighth and goes up, while 0.06 falls to 0.
    const Case cases[] = {
        {TF(1.30), TF(1.25)},   {TF(1.32), TF(1.375)}, {TF(1.0), TF(1.0)},
        {-TF(1.30), -TF(1.25)}, {TF(0.06), TF(0.0)},   {TF(0.0625), TF(0.125)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(FactorInEighths(c.factor), c.stepped);
    }
}

TEST(TurnBetween, StaysWithinOneTurnWithItsSign) {
    EXPECT_EQ(TurnBetween(0x1000, 0x3000), 0x2000);
    // Going back gives a negative angle; it is not wrapped to the equivalent 0xE000.
    EXPECT_EQ(TurnBetween(0x3000, 0x1000), -0x2000);
    // A turn and a quarter loses its whole turn.
    EXPECT_EQ(TurnBetween(0, 0x14000), 0x4000);
    EXPECT_EQ(TurnBetween(0x2000, 0x2000), 0);
}

TEST(SelectorRectangleFeedback, AnOutlinedRectangleOfTheBox) {
    auto* feedback = new XSelectorRectangleFeedback(nullptr);
    // Half units are used so that any rounding to whole units on the way into the shape would
    // show.
    feedback->SetRect(TRect(TF(1.5), TF(2.5), TF(10.5), TF(20.5)));
    EXPECT_EQ(feedback->Shape().Type(), kShapeRect);
    EXPECT_EQ(feedback->Shape().GetFill(), kFillClosedFrame);
    TRect r;
    feedback->Shape().GetRectangle(&r);
    EXPECT_EQ(r, TRect(TF(1.5), TF(2.5), TF(10.5), TF(20.5)));
    // Acquiring the interface adds a reference to the one from new, which is why the first Release
    // below answers 1 and only the second 0.
    EXPECT_EQ(feedback->AcquireInterface(IID_IVLUnknown), feedback);
    EXPECT_EQ(feedback->Release(), 1);
    EXPECT_EQ(feedback->Release(), 0);
}

TEST(RotateObjectsFeedback, TheExtentTakesTheTurnedMappingAndTheLineRunsToThePointer) {
    TSMatrix start;
    auto* feedback = new XRotateObjectsFeedback(nullptr, TRect(0, 0, TF(20), TF(10)), start);
    TSMatrix turned;
    const TPoint c(TF(10), TF(5));
    turned.Rotate(0x4000, &c);
    feedback->SetTransform(turned);
    // The line is given in final positions: its ends come back as 10 and 30 although the feedback
    // already holds a quarter turn.
    feedback->SetLine(c, TPoint(TF(30), TF(5)));
    TMatrix shown;
    feedback->Extent().GetTransform().GetMapping(&shown);
    EXPECT_EQ(static_cast<const TSMatrix&>(shown), turned);
    TLine line;
    feedback->Line().GetLine(&line);
    EXPECT_EQ(line.x0, TF(10));
    EXPECT_EQ(line.x1, TF(30));
    EXPECT_EQ(feedback->Extent().GetFill(), kFillClosedFrame);
    feedback->Release();
}

TEST(ScaleSkewObjectsFeedback, RebuildsAboutTheCentreFromTheObjectsOwnParts) {
    TRect r(0, 0, TF(20), TF(10));
    RShape shape(kShapeRect, &r, kShapeCopy);
    const TPoint c(TF(10), TF(5));
    TSMatrix own;
    own.Rotate(0x4000, &c);
    auto* feedback = new XScaleSkewObjectsFeedback(nullptr, shape, own, c);
    // The mask makes equivalent angles compare equal, so a quarter turn expressed as -0xC000
    // passes too. The tolerances further down are in 65536ths and absorb fixed-point rounding.
    EXPECT_EQ(feedback->Rotation() & 0xFFFF, 0x4000);
    EXPECT_NEAR(feedback->Scale().x, TF(1), 2);
    // A doubled width keeps the rotation and the centre in place.
    feedback->Rescale(TF(2), TF(1));
    // The centre is the fixed point of the rebuilt mapping, so mapping it must give it back.
    TPoint centre = c * feedback->Transform();
    EXPECT_NEAR(centre.x, c.x, 2);
    EXPECT_NEAR(centre.y, c.y, 2);
    TSMatrix parts = feedback->Transform();
    int32_t angle = 0;
    TPoint scale;
    Fixed skew = 0;
    parts.ExtractTransform(&angle, &scale, &skew, false);
    EXPECT_EQ(angle & 0xFFFF, 0x4000);
    EXPECT_NEAR(scale.x, TF(2), 4);
    EXPECT_NEAR(scale.y, TF(1), 4);
    // A skew keeps the object's own scale.
    feedback->Reskew(TF(0.5), 0);
    TSMatrix skewed = feedback->Transform();
    skewed.ExtractTransform(&angle, &scale, &skew, false);
    EXPECT_NEAR(skew, TF(0.5), 8);
    // One, not two: the skew is rebuilt from the object's own parts, so the doubling by the
    // earlier Rescale does not carry over.
    EXPECT_NEAR(scale.x, TF(1), 8);
    feedback->Release();
}

TEST(MoveObjectsFeedback, OutlinesMovedByTheDragOnTheLentContext) {
    HostGraphics::TDeviceContext dc;
    HostGraphics::TGraphicsStatus status;
    dc.surface =
        HostGraphics::TBitmap::Create(60, 40, HostGraphics::kPixelFormat32bppARGB, &status);
    // White everywhere, so that any other colour found later was put there by the feedback.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x)
            dc.surface->SetPixel(x, y, 0xFFFFFFFF);
    // Turns the first 40 pixels of a row into text, so that a failed comparison prints a readable
    // picture. Alpha is masked off and only the colour decides.
    auto row = [&](int32_t y) {
        std::string out;
        for (int32_t x = 0; x < 40; ++x) {
            uint32_t argb = 0;
            dc.surface->GetPixel(x, y, &argb);
            out += (argb & 0xFFFFFF) == 0xFFFFFF ? '.' : '#';
        }
        return out;
    };
    // A focus lending its context, mapping local units to its pixels as a view's focus does.
    CDCFocus* view = new CDCFocus(nullptr, &dc);
    // With the identity mapping a local unit is one pixel, which lets the expected columns and
    // rows be read straight from the coordinates.
    view->SetCTM(TSMatrix());
    auto* feedback = new XMoveObjectsFeedback(view, {TRect(TF(10), TF(10), TF(20), TF(16))});
    feedback->SetOffset(TPoint(TF(5), TF(4)));
    feedback->DrawOverlay(view);
    // The outline of (15, 14)-(25, 20), each edge on the pixel the view's own frame takes:
    // rows 14 and 20, columns 15 and 25.
    const std::string top = std::string(15, '.') + std::string(11, '#') + std::string(14, '.');
    // Columns 15 and 25 are marked and the nine between them stay white, which shows that the
    // rectangle is outlined and not filled.
    const std::string side =
        std::string(15, '.') + "#" + std::string(9, '.') + "#" + std::string(14, '.');
    EXPECT_EQ(row(14), top);
    EXPECT_EQ(row(17), side);
    EXPECT_EQ(row(20), top);
    // This row and row 21 lie just outside the outline and catch an edge drawn one pixel off or
    // too thick.
    EXPECT_EQ(row(13), std::string(40, '.'));
    EXPECT_EQ(row(21), std::string(40, '.'));
    // A focus with no context to lend draws the outlines itself (here: nothing) and fails not.
    CDCFocus* bare = new CDCFocus(nullptr);
    EXPECT_NO_THROW(feedback->DrawOverlay(bare));
    feedback->Release();
    bare->Release();
    view->Release();
}

// A focus that, like a view's focus while it is not current, lends no context and refuses to
// take back what it never lent; it notes what is drawn on it directly.
class CLendingNothing : public CDCFocus {
public:
    int32_t drawnHere = 0;
    CLendingNothing() : CDCFocus(nullptr) { SetCTM(TSMatrix()); }
    HDC AcquireDC(bool) override { return nullptr; }
    // Throwing makes an unmatched release visible: if DrawOverlay gave back a context it never
    // got, the EXPECT_NO_THROW below would fail.
    void ReleaseDC() override { ThrowError(kStatusBadParameter); }
    int32_t DrawShape(RShape shape) override {
        ++drawnHere;
        return CDCFocus::DrawShape(shape);
    }
};

TEST(MoveObjectsFeedback, AFocusLendingNothingDrawsTheOutlinesItselfAndIsNotAskedBack) {
    auto* view = new CLendingNothing;
    auto* feedback = new XMoveObjectsFeedback(view, {TRect(TF(10), TF(10), TF(20), TF(16))});
    feedback->SetOffset(TPoint(TF(5), TF(4)));
    EXPECT_NO_THROW(feedback->DrawOverlay(view));
    // One rectangle was given, so exactly one shape must have been drawn through the focus.
    EXPECT_EQ(view->drawnHere, 1);
    feedback->Release();
    view->Release();
}

} // namespace
