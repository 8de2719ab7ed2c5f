// Points of curves moved as the selection's points (as a drag of points moves them): the
// change is one undo step, and undo puts every moved point back.
#include "draw/tests/tools/undoable_fixture.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"
#include "draw/tools/bezier_tool.h"
#include "draw/tools/curve_drag.h"
#include "draw/tools/poly_tool.h"
#include "runtime/application/selections/selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fixture for a polygon and a path whose points are moved through the selection. Curves are named
// by plain drawing indexes, which hold because nothing is added, removed or reordered after they
// are made. The move is posted, so Settle() has to run before the records are read.
class CurvePointsUndo : public UndoableRectTools {
protected:
    void SetUp() override {
        UndoableRectTools::SetUp();
        poly = module->LookupTool(kCPolyDToolClassTag, true);
        bezier = module->LookupTool(kCBezierDToolClassTag, true);
        ASSERT_NE(poly, nullptr);
        ASSERT_NE(bezier, nullptr);
    }
    // Writes a header that is zero except for the tool index and lets the tool build the curve
    // from the points. These are direct calls, not posted commands; the test relies on them
    // leaving nothing to undo.
    int32_t MakeCurve(CDrawTool* tool, uint32_t tag, const std::vector<TPoint>& points) {
        TDrawObjHeader h{};
        h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(tag);
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        TValueList list;
        PointListValue(points, &list);
        EXPECT_EQ(tool->Create(contents, index, &list, nullptr), 0);
        return index;
    }
    // Reads the points from the held record itself. PointAt counts from 1 while the vector counts
    // from 0, so handle 2 is found at [1].
    std::vector<TPoint> PolyPoints(int32_t index) {
        THeldDrawRecord record(contents, index, false);
        std::vector<TPoint> out;
        for (int32_t i = 1; i <= CPolyDTool::PointCount(&record.handle); ++i)
            out.push_back(CPolyDTool::PointAt(&record.handle, i));
        return out;
    }
    std::vector<TPoint> PathPoints(int32_t index) {
        THeldDrawRecord record(contents, index, false);
        return CBezierDTool::Points(&record.handle);
    }
    CDrawTool* poly = nullptr;
    CDrawTool* bezier = nullptr;
};

TEST_F(CurvePointsUndo, MovedPointsOfSeveralCurvesAreOneUndoStep) {
    const std::vector<TPoint> p = {TPoint(F(10), F(10)), TPoint(F(50), F(10)),
                                   TPoint(F(50), F(50))};
    // The path is one segment: anchors at points 1 and 4, control points at 2 and 3.
    const std::vector<TPoint> b = {TPoint(F(100), F(10)), TPoint(F(110), F(10)),
                                   TPoint(F(140), F(10)), TPoint(F(150), F(10))};
    const int32_t polygon = MakeCurve(poly, kCPolyDToolClassTag, p);
    const int32_t path = MakeCurve(bezier, kCBezierDToolClassTag, b);
    selection->AddToSelection(polygon);
    selection->AddToSelection(path);
    selection->SetCurveEditMode(true, 0);
    selection->AddHandleToSelection(polygon, 2);
    // Only the anchor is chosen. Its control point, number 3, is not selected but has to follow by
    // the same distance.
    selection->AddHandleToSelection(path, 4);
    // The distance is (5, 7) for both curves: (50, 10) becomes (55, 17) and (150, 10) becomes
    // (155, 17). The unselected control point goes from (140, 10) to (145, 17).
    PostSelectedPointsMove(selection, TPoint(F(5), F(7)));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(PolyPoints(polygon)[1], TPoint(F(55), F(17)));
    EXPECT_EQ(PathPoints(path)[3], TPoint(F(155), F(17)));
    EXPECT_EQ(PathPoints(path)[2], TPoint(F(145), F(17))) << "its control point went with it";
    ASSERT_TRUE(undo->CanUndo());
    // A single undo has to restore both curves in full. That nothing is left to undo afterwards
    // shows that the move was not recorded once for each curve.
    undo->Undo();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(PolyPoints(polygon), p);
    EXPECT_EQ(PathPoints(path), b);
    EXPECT_FALSE(undo->CanUndo()) << "one step took back both";
    undo->Redo();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(PolyPoints(polygon)[1], TPoint(F(55), F(17)));
}

} // namespace
