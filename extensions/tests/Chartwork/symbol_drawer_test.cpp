// The data-point symbols: the outline each kind draws at each size, filled or not, the cache
// that keeps them (rebuilt on a size change, only restyled on a colour change), and the
// arithmetic of turning a 3D chart with the mouse with the angles it stores.
#include "extensions/Chartwork/drawing/rotate_tracker.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/symbol_grid.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/tests/Chartwork/chart_fixture.h"

#include "graphics/values/ink.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr Fixed F(int v) {
    return v << 16;
}

// What a kind's cached symbol is made of: the kind of each part and its fill.
struct TShapeCase {
    int16_t kind;
    uint16_t size;
    int parts;
    int16_t partKind;    // of every part
    int16_t outlineFill; // the second part's fill (the frame of the outline kinds)
    int16_t background;  // oval or rectangle
    Fixed half;
};

// The kernel's standard inks are there for the symbols' colours.
class SymbolDrawerTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        InitStandardInks(); // as the program's start-up gives them their colours
    }
};

TEST_F(SymbolDrawerTest, EachKindDrawsItsOutlineAtItsSize) {
    const TShapeCase cases[] = {
        {kCgSymbolCircle, kCgSymSize2, 2, kShapeOval, kFillClosedFrame, kShapeOval, F(2)},
        {kCgSymbolFilledCircle, kCgSymSize4, 2, kShapeOval, kFillClosedFrame, kShapeOval, F(4)},
        {kCgSymbolBox, kCgSymSize3, 2, kShapeRect, kFillClosedFrame, kShapeRect, F(3)},
        {kCgSymbolFilledBox, kCgSymSize5, 2, kShapeRect, kFillClosedFrame, kShapeRect, F(5)},
        {kCgSymbolDiamond, kCgSymSize2, 2, kShapePolygons, kFillClosedFrame, kShapeOval, F(2)},
        {kCgSymbolFilledDiamond, kCgSymSize5, 2, kShapePolygons, kFillClosedFrame, kShapeOval,
         F(5)},
        {kCgSymbolCross, kCgSymSize3, 2, kShapeLine, kFillOpenFrame, kShapeOval, F(3)},
        {kCgSymbolX, kCgSymSize4, 2, kShapeLine, kFillOpenFrame, kShapeRect, F(4)},
        {kCgSymbolStar, kCgSymSize5, 4, kShapeLine, kFillOpenFrame, kShapeRect, F(5)},
    };
    for (const TShapeCase& c : cases) {
        SCOPED_TRACE(c.kind);
        TGSymbol symbols;
        TGSymbolPB pb(static_cast<IFocus*>(nullptr), nullptr, int16_t{0});
        pb.kind = c.kind;
        pb.flags = c.size;
        symbols.Make2DShape(&pb);
        const TSymbolCacheEntry* e = symbols.CacheEntry(c.kind);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->symbolShape.Type(), kShapePicture);
        ASSERT_EQ(e->partCount, c.parts);
        EXPECT_EQ(e->symbolShape.PictureCount(), c.parts);
        for (int i = 0; i < c.parts; ++i) {
            EXPECT_EQ(e->parts[i].Type(), c.partKind) << "part " << i;
            TRect b;
            e->parts[i].LocalBounds(&b);
            // Each part reaches the half size and no further (lines along one axis reach it
            // on that axis).
            EXPECT_LE(std::max({-b.left, -b.top, b.right, b.bottom}), c.half);
            EXPECT_EQ(std::max({-b.left, -b.top, b.right, b.bottom}), c.half);
        }
        EXPECT_EQ(e->parts[1].GetFill(), c.outlineFill);
        // The filled kinds paint their inside; the outline kinds' inside comes from the back
        // colour (white here: no style and no background ink).
        if (c.partKind != kShapeLine) {
            EXPECT_EQ(e->parts[0].GetFill(), 7);
        }
        EXPECT_EQ(e->backgroundShape.Type(), c.background);
        TRect back;
        e->backgroundShape.GetRectangle(&back);
        EXPECT_EQ(back.right, c.half + F(1)) << "the background reaches a point further";
        EXPECT_EQ(back.left, -(c.half + F(1)));
    }
}

TEST_F(SymbolDrawerTest, KindsWrapAndTheDefaultIsTheBox) {
    EXPECT_EQ(CgSymbolKindDrawn(12), kCgSymbolBox);
    EXPECT_EQ(CgSymbolKindDrawn(18), kCgSymbolStar);
    EXPECT_EQ(CgSymbolKindDrawn(10), kCgSymbolCircle);
    EXPECT_EQ(CgSymbolKindDrawn(kCgSymbolDefault), kCgSymbolRectangle);
    EXPECT_EQ(CgSymbolKindDrawn(kCgSymbolLineOnly), kCgSymbolLineOnly);
    EXPECT_EQ(CgSymbolHalfSize(kCgSymSize2), F(2));
    EXPECT_EQ(CgSymbolHalfSize(kCgSymSize5 | kCgSymPlaneXY), F(5));
}

TEST_F(SymbolDrawerTest, AnotherSizeRebuildsTheEntryAnotherColourOnlyRestylesIt) {
    TGSymbol symbols;
    TGSymbolPB pb(static_cast<IFocus*>(nullptr), nullptr, int16_t{0});
    pb.kind = kCgSymbolFilledCircle;
    pb.flags = kCgSymSize2;
    pb.foreColour = 3;
    symbols.Make2DShape(&pb);
    const TSymbolCacheEntry* e = symbols.CacheEntry(kCgSymbolFilledCircle);
    ASSERT_NE(e, nullptr);
    // Held, so that shapes built anew cannot take its memory.
    const RShape kept = e->symbolShape;
    TShapeData* built = kept.Record();
    EXPECT_EQ(e->foreColour, 3);

    pb.foreColour = 4;
    symbols.Make2DShape(&pb);
    EXPECT_EQ(e->symbolShape.Record(), built) << "a colour change keeps the shapes";
    EXPECT_EQ(e->foreColour, 4);

    pb.flags = kCgSymSize5;
    symbols.Make2DShape(&pb);
    EXPECT_NE(e->symbolShape.Record(), built) << "a size change builds them anew";
    TRect b;
    e->parts[0].LocalBounds(&b);
    EXPECT_EQ(b.right, F(5));
    EXPECT_EQ(e->flags, kCgSymSize5);
}

TEST_F(SymbolDrawerTest, InvalidatingAColourResetsOnlyTheEntriesUsingIt) {
    TGSymbol symbols;
    TGSymbolPB pb(static_cast<IFocus*>(nullptr), nullptr, int16_t{0});
    pb.flags = kCgSymSize3;
    const struct {
        int16_t kind, back, fore;
    } entries[] = {{kCgSymbolCircle, 5, 2}, {kCgSymbolBox, 1, 5}, {kCgSymbolCross, 1, 2}};
    for (const auto& c : entries) {
        pb.kind = c.kind;
        pb.backColour = c.back;
        pb.foreColour = c.fore;
        symbols.Make2DShape(&pb);
    }
    symbols.InvalColorCache(5);
    EXPECT_EQ(symbols.CacheEntry(kCgSymbolCircle)->backColour, -1);
    EXPECT_EQ(symbols.CacheEntry(kCgSymbolCircle)->foreColour, 2);
    EXPECT_EQ(symbols.CacheEntry(kCgSymbolBox)->backColour, 1);
    EXPECT_EQ(symbols.CacheEntry(kCgSymbolBox)->foreColour, -1);
    EXPECT_EQ(symbols.CacheEntry(kCgSymbolCross)->backColour, 1);
    EXPECT_EQ(symbols.CacheEntry(kCgSymbolCross)->foreColour, 2);
    symbols.InvalColorCache(-1);
    EXPECT_EQ(symbols.CacheEntry(kCgSymbolCross)->backColour, -1);
    EXPECT_EQ(symbols.CacheEntry(kCgSymbolCross)->foreColour, -1);
}

TEST_F(SymbolDrawerTest, AnOutlineInsideShowsTheBackgroundOrWhite) {
    TGSymbol symbols;
    TGSymbolPB pb(static_cast<IFocus*>(nullptr), nullptr, int16_t{0});
    pb.kind = kCgSymbolCircle;
    pb.flags = kCgSymSize3;
    symbols.Make2DShape(&pb);
    const TSymbolCacheEntry* e = symbols.CacheEntry(kCgSymbolCircle);
    EXPECT_EQ(e->parts[0].GetFill(), 7) << "painted white without a background";
    EXPECT_TRUE(e->parts[0].HasInk());

    TGSymbolPB behind(static_cast<IFocus*>(nullptr), nullptr, int16_t{0});
    behind.kind = kCgSymbolCircle;
    behind.flags = kCgSymSize3;
    behind.backgroundInk = kWhiteInk;
    behind.backColour = 2; // a colour the cache does not hold yet
    symbols.Make2DShape(&behind);
    EXPECT_EQ(e->parts[0].GetFill(), kFillClosedFrame) << "the background shows through";
    EXPECT_EQ(e->backgroundShape.GetInk().Record(), kWhiteInk.Record());
}

TEST_F(SymbolDrawerTest, TheGridOffersEachSymbolInItsFourSizes) {
    const struct {
        int32_t cell;
        int16_t kind;
        uint16_t size;
    } cells[] = {{1, kCgSymbolCircle, kCgSymSize2},
                 {7, kCgSymbolFilledCircle, kCgSymSize4},
                 {36, kCgSymbolStar, kCgSymSize5},
                 {13, kCgSymbolFilledBox, kCgSymSize2}};
    for (const auto& c : cells) {
        int16_t kind = 0;
        uint16_t size = 0;
        ASSERT_TRUE(CgSymbolOfCell(c.cell, &kind, &size)) << c.cell;
        EXPECT_EQ(kind, c.kind) << c.cell;
        EXPECT_EQ(size, c.size) << c.cell;
    }
    int16_t kind = 0;
    uint16_t size = 0;
    EXPECT_FALSE(CgSymbolOfCell(0, &kind, &size));
    EXPECT_FALSE(CgSymbolOfCell(37, &kind, &size));

    auto* grid = new XGSymbolGrid(contents);
    EXPECT_EQ(grid->Count(), 36);
    EXPECT_EQ(grid->ColumnCount(true), 4);
    EXPECT_EQ(grid->ColumnCount(false), -4);
    TPoint cellSize;
    grid->GetCellSize(0, &cellSize);
    EXPECT_EQ(cellSize, TPoint(F(16), F(16)));
    // A cell's value is its number, and back.
    TValue value;
    grid->GetValue(7, &value);
    EXPECT_EQ(grid->GetIndex(&value), 7);
    // The shape of cell 36 is the star of five points, centred in the cell.
    RShape star;
    const TRect cell(F(32), F(16), F(48), F(32));
    grid->MakeItemShape(36, &star, &cell);
    TRect b;
    star.Bounds(&b, nullptr);
    EXPECT_EQ(b.left, F(40 - 5));
    EXPECT_EQ(b.right, F(40 + 5));
    EXPECT_EQ(b.top, F(24 - 5));
    EXPECT_EQ(b.bottom, F(24 + 5));
    grid->Release();
}

// ---- turning with the mouse ----

TEST(ChartRotationTest, ADragToTheRightTurnsAboutTheVerticalAxisByTheArcSine) {
    const TPoint centre(F(200), F(150));
    const double radius = 100;
    const struct { int d; } drags[] = {{10}, {50}, {90}};
    for (const auto& c : drags) {
        TGVector axis;
        const double angle =
            CgTrackballTurn(centre, TPoint(centre.x + F(c.d), centre.y), centre, radius, &axis);
        EXPECT_NEAR(angle, std::asin(c.d / radius) * 57.29577951308232, 1e-4) << c.d;
        EXPECT_NEAR(axis.x, 0, 1e-9);
        EXPECT_GT(axis.y, 0);
        EXPECT_NEAR(axis.z, 0, 1e-9);
    }
}

TEST(ChartRotationTest, APointOutsideTheCircleTurnsAsOnItsRim) {
    const TPoint centre(F(0), F(0));
    TGVector a, b;
    const double outside = CgTrackballTurn(centre, TPoint(F(300), 0), centre, 100, &a);
    const double rim = CgTrackballTurn(centre, TPoint(F(100), 0), centre, 100, &b);
    EXPECT_NEAR(outside, rim, 1e-9);
    EXPECT_NEAR(rim, 90.0, 1e-3) << "the rim lies a quarter turn from the centre";
    EXPECT_EQ(CgTrackballTurn(centre, centre, centre, 100, nullptr), 0.0) << "no move, no turn";
}

TEST(ChartRotationTest, AnglesAreStoredAsFractionsOfATurn) {
    const struct {
        double degrees;
        int32_t turn;
    } cases[] = {{90, 16384}, {0, 0}, {360, 65536}, {45, 8192}, {-90, -16383}, {1, 182}};
    for (const auto& c : cases) {
        EXPECT_EQ(CgAngleToTurn(c.degrees), c.turn) << c.degrees;
    }
    EXPECT_DOUBLE_EQ(CgTurnToAngle(16384), 90.0);
    EXPECT_EQ(CgAngleToTurn(std::nan("")), 0) << "a broken angle stores no turn";
}

TEST(ChartRotationTest, AFeedbackStepTurnsTheWorkingParametersOnly) {
    TempRef<CGView3DParam> params;
    params.Attach(new CGView3DParam(nullptr));
    params->SetScales(1.0, 1.0);
    params->SetOffsets(F(100), F(100));
    const TPoint down(F(100), F(100));
    auto* feedback = new XGRotateFeedback(nullptr, nullptr, kCgRotateInDocument, params.Get(),
                                          nullptr, &down, RShape(), RShape(), true);
    EXPECT_DOUBLE_EQ(feedback->Radius(), 100.0);
    feedback->Rotate(TPoint(F(150), F(100)));
    // Half the radius to the right: 30 degrees about the vertical axis.
    EXPECT_NEAR(std::fabs(params->RotY()), 30.0, 0.01);
    EXPECT_NEAR(params->RotX(), 0.0, 0.01);
    feedback->Release();
}

class ChartRotationPropertyTest : public ChartTest {};

TEST_F(ChartRotationPropertyTest, TheRotationPropertiesReadAndSetTheViewAngles) {
    TValue quarter(kTypeCgTurnFraction, 16384u);
    EXPECT_GE(contents->SetProperty(kPropCgRotationX, &quarter, nullptr), 0);
    EXPECT_DOUBLE_EQ(contents->ViewParams()->RotX(), 90.0);
    EXPECT_DOUBLE_EQ(contents->ViewRotation(0), 90.0);
    TValue back;
    ASSERT_EQ(contents->GetProperty(kPropCgRotationX, &back, nullptr, false), 0);
    EXPECT_EQ(back.Type(), kTypeCgTurnFraction);
    EXPECT_EQ(static_cast<uint32_t>(back.payload), 16384u);
    // The old value read back and set again puts the angle back: what undo does.
    TValue none(kTypeCgTurnFraction, 0u);
    ASSERT_EQ(contents->GetProperty(kPropCgRotationY, &back, nullptr, false), 0);
    EXPECT_EQ(static_cast<uint32_t>(back.payload), 0u);
    EXPECT_EQ(contents->SetProperty(kPropCgRotationY, &none, nullptr), 0) << "unchanged";
    EXPECT_GE(contents->SetProperty(kPropCgRotationX, &none, nullptr), 0);
    EXPECT_DOUBLE_EQ(contents->ViewParams()->RotX(), 0.0);
}

// The end of a drag in the document, as the program runs it: the three angles are posted to
// the chart, run by a user thread, and undone and redone as one step.
class ChartRotationUndoTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        program.Start(contents);
        undo = program.undo;
    }
    void TearDown() override {
        program.Stop();
        ChartTest::TearDown();
    }
    // A drag that ended with the working parameters at these angles.
    void FinishDragAt(double x, double y, double z, bool moved) {
        TGRotateTracker tracker;
        tracker.params = new CGView3DParam(nullptr);
        tracker.params->SetRotate(x, y, z);
        tracker.undoTarget = contents;
        contents->AddRef();
        tracker.moved = moved;
        tracker.Finish();
    }
    bool Settle() { return program.Settle(); }
    std::array<double, 3> Angles() {
        CGView3DParam* p = contents->ViewParams();
        return {p->RotX(), p->RotY(), p->RotZ()};
    }

    TUndoProgram program;
    CUndoBehavior* undo = nullptr;
};

TEST_F(ChartRotationUndoTest, TheThreeAnglesOfADragUndoAndRedoAsOneStep) {
    contents->ViewParams()->SetRotate(10, 20, 0);
    FinishDragAt(90, 45, 30, true);
    ASSERT_TRUE(Settle());
    // 90, 45 and 30 degrees as fractions of a turn come back to the hundredth.
    const std::array<double, 3> turned = Angles();
    EXPECT_NEAR(turned[0], 90, 0.01);
    EXPECT_NEAR(turned[1], 45, 0.01);
    EXPECT_NEAR(turned[2], 30, 0.01);
    undo->Undo();
    const std::array<double, 3> back = Angles();
    EXPECT_NEAR(back[0], 10, 0.01);
    EXPECT_NEAR(back[1], 20, 0.01);
    EXPECT_NEAR(back[2], 0, 0.01);
    undo->Redo();
    EXPECT_NEAR(Angles()[0], 90, 0.01);
    EXPECT_NEAR(Angles()[2], 30, 0.01);
}

TEST_F(ChartRotationUndoTest, ADragThatNeverMovedChangesNothing) {
    contents->ViewParams()->SetRotate(10, 20, 0);
    FinishDragAt(90, 45, 30, false);
    ASSERT_TRUE(Settle());
    EXPECT_NEAR(Angles()[0], 10, 0.01);
    EXPECT_TRUE(undo->Undoers().empty());
}

} // namespace
