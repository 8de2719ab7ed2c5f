// Joining two open curves into one and splitting a curve at a point: the ends that meet, the
// kinds that result, what is refused, the Draw menu's commands on the selection, and undo and
// redo of each.
#include "draw/tests/tools/undoable_fixture.h"

#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/lists/list32.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/tools/bezier_tool.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/poly_tool.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The first pair of messages goes to the drawing contents and names its curves in the parameters.
// The Sel pair goes to the selection and carries no parameters, so the curves and the point come
// from what is selected.
constexpr uint32_t kMsgJoin = 0x014E6864;
constexpr uint32_t kMsgSplit = 0x014E6874;
constexpr uint32_t kMsgSelJoin = 0x014E6860;
constexpr uint32_t kMsgSelSplit = 0x014E6870;
constexpr uint32_t kParamOther = 0x014E68A7;
constexpr uint32_t kParamFirstEnd = 0x014E68B7;
constexpr uint32_t kParamSecondEnd = 0x014E68C7;
constexpr uint32_t kStart = 0x4A6E5374; // 'JnSt'
constexpr uint32_t kEnd = 0x4A6E4564;   // 'JnEd'

using Points = std::vector<TPoint>;

// Takes whole or fractional drawing units and converts them with F(). Points built with TPoint
// directly, as in the test with 20000 points, skip that conversion.
TPoint Pt(double x, double y) {
    return TPoint(F(x), F(y));
}

Points Reversed(Points p) {
    return Points(p.rbegin(), p.rend());
}

// Takes the first list by value, so the shared constants kA and kB stay as they are when the
// second list is appended.
Points Then(Points a, const Points& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fixture for curves that must be followed through joins, splits, undo and redo. Make() and its
// two shorthands return a position in references, not a drawing index, and the other helpers turn
// it into the present index with Now() at each use. Tests send a message either straight to
// contents, which gives back a status to compare, or through Run(), which posts it so that it can
// be undone.
class CurveJoinSplit : public UndoableRectTools {
protected:
    void SetUp() override {
        UndoableRectTools::SetUp();
        polyTool = module->LookupTool(kCPolyDToolClassTag, true);
        bezierTool = module->LookupTool(kCBezierDToolClassTag, true);
        ASSERT_NE(polyTool, nullptr);
        ASSERT_NE(bezierTool, nullptr);
    }
    // Appends a record whose header is zero except for the tool's index, then lets the tool's
    // Create fill it from the point list. The result is a position in references. The name hides
    // the base class's Make, so a test that needs a rectangle has to write RectTools::Make.
    int32_t Make(CDrawTool* tool, uint32_t tag, const Points& points) {
        TDrawObjHeader h{};
        h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(tag);
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        TValueList list;
        PointListValue(points, &list);
        EXPECT_EQ(tool->Create(contents, index, &list, nullptr), 0);
        references.push_back(contents->CreateObjectDataRef(index, 0));
        return static_cast<int32_t>(references.size()) - 1;
    }
    int32_t Poly(const Points& p) { return Make(polyTool, kCPolyDToolClassTag, p); }
    int32_t Path(const Points& p) { return Make(bezierTool, kCBezierDToolClassTag, p); }
    // Gives the drawing index the reference stands for at this moment. It can be 0 after an undo
    // has taken the object away, so callers check for that before they read the object's header.
    int32_t Now(int32_t k) { return contents->GetRefObject(references[static_cast<size_t>(k)]); }
    // Asks the object's own tool for its points, so it works for lines, polygons and paths alike.
    // The tool hands over an allocated array that is freed here after the copy. Without a tool, p
    // is null and n stays 0, which gives an empty list.
    Points PointsOf(int32_t k) {
        CDrawTool* tool = contents->GetPrimitiveToolClass(Now(k));
        int32_t n = 0;
        TPoint* p = tool ? tool->GetPointList(contents, Now(k), &n, nullptr, false) : nullptr;
        Points out(p, p + n);
        if (p) Free(p);
        return out;
    }
    // A curve used up by a join is hidden, not removed from the drawing, so its reference still
    // leads to a header that can be read here.
    bool Hidden(int32_t k) { return (Header(Now(k)).flags & kDrawObjHidden) != 0; }
    // Reads the int16_t at byte 42 of the record, nonzero for a closed curve. The tests use the
    // same offset for polygons and for Bezier paths; it means nothing for other kinds of object.
    bool Closed(int32_t k) {
        THeldDrawRecord record(contents, Now(k), false);
        return drawrec::FieldAt<int16_t>(&record.handle, 42) != 0;
    }
    // Names a whole object when part is 0 and otherwise one numbered part of it, which for a curve
    // is a point counted from 1. The index is a drawing index, so callers with a fixture position
    // pass it through Now() first.
    TToken TokenOf(int32_t index, int16_t part = 0) {
        TValue* code =
            part ? contents->MakePartCode(index, part, 0) : contents->MakePartCode(index, false);
        TToken token(contents, code);
        code->Release();
        return token;
    }
    // The curve a is the direct object and the one that goes; b takes in the points and keeps its
    // reference. An end code of 0 leaves that parameter out. With both left out, a's start is put
    // after b's end.
    TempRef<TMessage> JoinMessage(int32_t a, int32_t b, uint32_t aEnd, uint32_t bEnd) {
        TempRef<TMessage> m(new TMessage(kMsgJoin, nullptr));
        TToken first = TokenOf(Now(a)), second = TokenOf(Now(b));
        m->AddElement(kElemDirectObject, &first, true);
        m->AddElement(kParamOther, &second, true);
        if (aEnd) {
            TValue v(0x0008D000, uintptr_t{aEnd});
            m->AddElement(kParamFirstEnd, &v, true);
        }
        if (bEnd) {
            TValue v(0x0008D000, uintptr_t{bEnd});
            m->AddElement(kParamSecondEnd, &v, true);
        }
        return m;
    }
    // The point is counted from 1, so 3 means the element at [2] of PointsOf(). A point of 0 would
    // make TokenOf name the whole curve instead.
    TempRef<TMessage> SplitMessage(int32_t k, int16_t point) {
        TempRef<TMessage> m(new TMessage(kMsgSplit, nullptr));
        TToken target = TokenOf(Now(k), point);
        m->AddElement(kElemDirectObject, &target, true);
        return m;
    }
    // Runs the message as a window's command does, on the user thread with undo.
    void Run(TMessage* message, CObject* to) {
        // The message is only queued here, and its status is not returned to the caller. Settle()
        // has to run before a test looks at the result. A failed assertion here leaves Run() but
        // not the test that called it.
        app->MsgDispatcher()->PostMessage(message, to, nullptr, kPostRecord);
        ASSERT_TRUE(Settle());
    }

    CDrawTool* polyTool = nullptr;
    CDrawTool* bezierTool = nullptr;
    // Entries are only added, so a position handed out by Make() stays valid for the whole test,
    // also while the object itself is hidden or gone.
    std::vector<int32_t> references;
};

// The curves lie far apart, so no pair of ends merges and a join of the two has 3 + 3 = 6 points.
// Neither reads the same backwards, so a wrong direction shows up in the comparison.
const Points kA = {Pt(0, 0), Pt(10, 0), Pt(20, 5)};
const Points kB = {Pt(100, 50), Pt(110, 50), Pt(120, 60)};

TEST_F(CurveJoinSplit, TwoOpenPolygonsJoinAtEachPairOfEnds) {
    struct Case {
        uint32_t aEnd, bEnd;
        Points expected;
    };
    // The points of b keep their order in all four cases; those of a are turned round when needed
    // to make the chosen ends meet. For two start codes, a becomes (20, 5), (10, 0), (0, 0) and
    // then b follows from (100, 50).
    const Case cases[] = {
        {0, 0, Then(kB, kA)},                     // A's start after B's end
        {kEnd, kEnd, Then(kB, Reversed(kA))},     // A's end after B's end
        {kStart, kStart, Then(Reversed(kA), kB)}, // A's start before B's start
        {kEnd, kStart, Then(kA, kB)},             // A's end before B's start
    };
    for (const Case& c : cases) {
        // Each case needs a new pair, because a join hides a and changes b. The curves of earlier
        // cases stay in the drawing.
        const int32_t a = Poly(kA), b = Poly(kB);
        EXPECT_EQ(contents->Message(JoinMessage(a, b, c.aEnd, c.bEnd).Get()), kStatusDrawChanged);
        EXPECT_TRUE(Hidden(a)) << "the first curve goes";
        EXPECT_EQ(PointsOf(b), c.expected) << std::hex << c.aEnd << " " << c.bEnd;
        EXPECT_TRUE(contents->GetPrimitiveToolClass(Now(b))->IsA(kCPolyDToolClassTag));
    }
}

TEST_F(CurveJoinSplit, EndsCloserThanOneMergeIntoOnePoint) {
    // By default a's start at (120.5, 60) meets b's end at (120, 60). They are 0.5 apart, less
    // than one unit, so one point is kept for both.
    const int32_t a = Poly({Pt(120.5, 60), Pt(130, 70), Pt(140, 70)});
    const int32_t b = Poly(kB);
    EXPECT_EQ(contents->Message(JoinMessage(a, b, 0, 0).Get()), kStatusDrawChanged);
    EXPECT_EQ(PointsOf(b).size(), 5u) << "3 + 3 - 1";
}

TEST_F(CurveJoinSplit, AClosedCurveOrAShapeWithoutPointsIsNotJoined) {
    // Repeating the first point as the last is what makes the polygon closed, which the check two
    // lines down confirms before the join is tried.
    const int32_t closed = Poly({Pt(0, 0), Pt(10, 0), Pt(10, 10), Pt(0, 0)});
    const int32_t b = Poly(kB);
    ASSERT_TRUE(Closed(closed));
    // A closed curve is refused with an error code, while joining a curve to itself gives
    // kStatusDrawNoElements. The cast is needed because the literal is above the int32_t range and
    // the status is a signed value.
    EXPECT_EQ(contents->Message(JoinMessage(closed, b, 0, 0).Get()),
              static_cast<int32_t>(0x814E80A8));
    EXPECT_FALSE(Hidden(closed));
    EXPECT_EQ(PointsOf(b), kB) << "nothing changed";
    EXPECT_EQ(contents->Message(JoinMessage(b, b, 0, 0).Get()), kStatusDrawNoElements)
        << "a curve does not join itself";
}

TEST_F(CurveJoinSplit, ABezierPathJoinedToAPolygonMakesAPathOfBoth) {
    // Four points make one segment: an anchor, two control points and a second anchor. A path
    // therefore has anchors at points 1, 4, 7 and so on.
    const Points path = {Pt(100, 50), Pt(105, 40), Pt(115, 40), Pt(120, 60)};
    const int32_t a = Poly(kA), b = Path(path);
    EXPECT_EQ(contents->Message(JoinMessage(a, b, 0, 0).Get()), kStatusDrawChanged);
    const Points joined = PointsOf(b);
    // The path, two control points to the polygon's start, the polygon as straight segments.
    ASSERT_EQ(joined.size(), 13u);
    // The 13 points are the path's 4, then 2 control points for the joining segment, then 7 for
    // the polygon, whose 3 points and 2 segments need 3 + 2 * 2. The path's end is thus at [3],
    // the polygon's start at [6] and its end at [12].
    EXPECT_EQ(joined[3], path[3]);
    EXPECT_EQ(joined[6], kA[0]);
    EXPECT_EQ(joined[12], kA[2]);
    // The other way round the polygon that stays becomes a path.
    const int32_t c = Path(path), d = Poly(kA);
    // The object that stays was made by the polygon tool, so its kind has to change under the same
    // reference. The count is again 4 + 2 + 7 = 13.
    EXPECT_EQ(contents->Message(JoinMessage(c, d, kEnd, kStart).Get()), kStatusDrawChanged);
    EXPECT_TRUE(contents->GetPrimitiveToolClass(Now(d))->IsA(kCBezierDToolClassTag));
    EXPECT_EQ(PointsOf(d).size(), 13u);
}

TEST_F(CurveJoinSplit, UndoBringsBothCurvesBackAndRedoJoinsThemAgain) {
    const int32_t a = Poly(kA), b = Poly(kB);
    // Only the curve that will be hidden is selected. After the join the selection has to hold the
    // curve that stays, not a hidden object.
    selection->AddToSelection(Now(a));
    // The temporary message lives until the whole statement ends, and so until Run() has settled
    // the queue.
    Run(JoinMessage(a, b, 0, 0).Get(), contents);
    ASSERT_TRUE(Hidden(a));
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{Now(b)}) << "the joined curve instead";
    undo->Undo();
    EXPECT_FALSE(Hidden(a));
    EXPECT_EQ(PointsOf(a), kA);
    EXPECT_EQ(PointsOf(b), kB);
    undo->Redo();
    EXPECT_TRUE(Hidden(a));
    EXPECT_EQ(PointsOf(b), Then(kB, kA));
}

TEST_F(CurveJoinSplit, AnOpenPolygonSplitsInTwoThatShareThePoint) {
    const Points six = {Pt(0, 0), Pt(10, 0), Pt(20, 0), Pt(30, 10), Pt(40, 10), Pt(50, 20)};
    const int32_t k = Poly(six);
    const int32_t before = contents->Count();
    // Point 3 is (20, 0). The original keeps points 1 to 3 and the new object gets 3 to 6, so the
    // parts have 3 + 4 = 7 points against 6 before.
    Run(SplitMessage(k, 3).Get(), contents);
    ASSERT_EQ(contents->Count(), before + 1);
    EXPECT_EQ(PointsOf(k), Points(six.begin(), six.begin() + 3));
    // The new part is the last object in the drawing. Its reference is taken now, before the undo,
    // so that the checks after the redo show the same reference leading to the part again.
    references.push_back(contents->CreateObjectDataRef(contents->Count(), 0));
    const int32_t copy = static_cast<int32_t>(references.size()) - 1;
    EXPECT_EQ(PointsOf(copy), Points(six.begin() + 2, six.end()));
    EXPECT_FALSE(Header(Now(copy)).flags & kDrawObjTransferPending) << "its styles are its own";
    undo->Undo();
    EXPECT_EQ(PointsOf(k), six);
    // Both outcomes are accepted: the reference leads nowhere, or it leads to a hidden object. The
    // test for 0 comes first so that Hidden() is not asked about an object that is gone.
    EXPECT_TRUE(Now(copy) == 0 || Hidden(copy)) << "the copy goes";
    undo->Redo();
    EXPECT_EQ(PointsOf(k).size(), 3u);
    ASSERT_NE(Now(copy), 0);
    EXPECT_FALSE(Hidden(copy));
    EXPECT_EQ(PointsOf(copy).size(), 4u);
}

TEST_F(CurveJoinSplit, AClosedPolygonOpensAtThePointAndUndoClosesItAgain) {
    const Points ring = {Pt(0, 0), Pt(10, 0), Pt(10, 10), Pt(0, 10), Pt(0, 0)};
    const int32_t k = Poly(ring);
    ASSERT_TRUE(Closed(k));
    const int32_t before = contents->Count();
    // Point 3 is (10, 10). The opened curve starts there, passes the old closing point (0, 0) once
    // and ends at (10, 10) again, so it still has five points and no second object is made.
    Run(SplitMessage(k, 3).Get(), contents);
    EXPECT_EQ(contents->Count(), before) << "one object still";
    EXPECT_FALSE(Closed(k));
    const Points opened = {Pt(10, 10), Pt(0, 10), Pt(0, 0), Pt(10, 0), Pt(10, 10)};
    EXPECT_EQ(PointsOf(k), opened);
    undo->Undo();
    EXPECT_TRUE(Closed(k));
    EXPECT_EQ(PointsOf(k), ring);
    undo->Redo();
    EXPECT_FALSE(Closed(k));
    EXPECT_EQ(PointsOf(k), opened);
}

TEST_F(CurveJoinSplit, SplitsThatCannotBeAreRefused) {
    const int32_t k = Poly(kA);
    // A split at either end would leave a part of a single point, and point 4 lies beyond the
    // three the polygon has. All three requests get the same status and leave the curve alone.
    EXPECT_EQ(contents->Message(SplitMessage(k, 1).Get()), kStatusDrawNoElements) << "first";
    EXPECT_EQ(contents->Message(SplitMessage(k, 3).Get()), kStatusDrawNoElements) << "last";
    EXPECT_EQ(contents->Message(SplitMessage(k, 4).Get()), kStatusDrawNoElements) << "none";
    const int32_t path =
        Path({Pt(0, 0), Pt(5, 5), Pt(10, 5), Pt(15, 0), Pt(20, 5), Pt(25, 5), Pt(30, 0)});
    // The seven points have their anchors at 1, 4 and 7. Point 3 is a control point and is
    // refused; 4 is the only inner anchor and can be split.
    EXPECT_EQ(contents->Message(SplitMessage(path, 3).Get()), kStatusDrawNoElements)
        << "a control point";
    EXPECT_EQ(contents->Message(SplitMessage(path, 4).Get()), kStatusDrawChanged) << "an anchor";
    const TRect r(F(0), F(0), F(10), F(10));
    // This Make returns a drawing index, not a position in references. That is why the message is
    // built by hand with TokenOf() and does not go through SplitMessage(), which would look the
    // number up with Now().
    const int32_t rect = RectTools::Make(rectTool, &r);
    TempRef<TMessage> m(new TMessage(kMsgSplit, nullptr));
    TToken target = TokenOf(rect, 1);
    m->AddElement(kElemDirectObject, &target, true);
    EXPECT_EQ(contents->Message(m.Get()), static_cast<int32_t>(0x814E80B8)) << "no curve";
    EXPECT_EQ(PointsOf(k), kA);
}

TEST_F(CurveJoinSplit, TheDrawMenuJoinsTheNearestEndsAndSplitsAtTheSelectedPoint) {
    // A's end lies nearest B's start: A's points come first, in A, which comes first in the
    // drawing.
    const int32_t a = Poly({Pt(0, 0), Pt(50, 0), Pt(95, 50)});
    // The end (95, 50) and the start (100, 50) are 5 units apart, against about 27 between the two
    // far ends. That is near enough to be chosen and too far to merge, so the joined curve keeps
    // six points.
    const int32_t b = Poly(kB);
    // The curves are selected in the reverse of their drawing order. That a is still the one to
    // stay shows that the order of selection does not decide it.
    selection->AddToSelection(Now(b));
    selection->AddToSelection(Now(a));
    ASSERT_EQ(selection->Selected().size(), 2u);
    TempRef<TMessage> join(new TMessage(kMsgSelJoin, nullptr));
    // With the query bit the selection only answers whether the command can be used. The real join
    // follows on the same curves, so the question must leave them unchanged.
    TempRef<TMessage> ask(new TMessage(kMsgSelJoin | kMsgQueryBit, nullptr));
    EXPECT_EQ(selection->Message(ask.Get()), 0) << "available";
    Run(join.Get(), selection);
    EXPECT_TRUE(Hidden(b));
    EXPECT_EQ(PointsOf(a), Then({Pt(0, 0), Pt(50, 0), Pt(95, 50)}, kB));
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{Now(a)});
    // The joined polygon split again at the point where they met.
    selection->SetCurveEditMode(true, 0);
    // The handle number is the point number: 3 is (95, 50), the last point that came from a. The
    // split leaves a with points 1 to 3 and gives the new part 3 to 6.
    selection->AddHandleToSelection(Now(a), 3);
    TempRef<TMessage> split(new TMessage(kMsgSelSplit, nullptr));
    Run(split.Get(), selection);
    EXPECT_EQ(PointsOf(a).size(), 3u);
    EXPECT_FALSE(Hidden(a));
    std::vector<int32_t> shown;
    // Object indexes start at 1. The curve hidden by the join is still counted in the drawing, so
    // the parts are found by their flags and not by the count.
    for (int32_t k = 1; k <= contents->Count(); ++k) {
        TDrawObjHeader head{};
        if (contents->ObjectHead(k, &head) && !(head.flags & kDrawObjHidden)) shown.push_back(k);
    }
    EXPECT_EQ(shown.size(), 2u) << "the two parts";
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{Now(a)}) << "the split curve";
    TempRef<CList32> handles(selection->GetSelectedHandles(Now(a)));
    ASSERT_NE(handles.Get(), nullptr);
    EXPECT_EQ(handles->Count(), 3) << "its points chosen";
    // One undo takes back the split alone. The join was a step of its own, so the curve has its
    // six joined points again.
    undo->Undo();
    EXPECT_EQ(PointsOf(a).size(), 6u);
}

TEST_F(CurveJoinSplit, ALineEndMovedByItsHandleIsUndoneAndRedone) {
    CDrawTool* lineTool = module->LookupTool(kCLineDToolClassTag, true);
    ASSERT_NE(lineTool, nullptr);
    TDrawObjHeader h{};
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCLineDToolClassTag);
    std::vector<uint8_t> r(sizeof h);
    std::memcpy(r.data(), &h, sizeof h);
    const int32_t line = Append(r);
    // For a line the rectangle gives two end points: left and top are the start (20, 30), right
    // and bottom the end (60, 50).
    const TRect span(F(20), F(30), F(60), F(50));
    TValue v(kTypeRect, &span, sizeof span, false);
    ASSERT_EQ(lineTool->Create(contents, line, &v, nullptr), 0);
    references.push_back(contents->CreateObjectDataRef(line, 0));
    const int32_t k = static_cast<int32_t>(references.size()) - 1;
    // The end from (60, 50) to (100, 40), as a drag of handle 1 answers it.
    {
        // The group covers the resize alone and closes at the end of this block, before Settle()
        // runs and before the undo is asked for.
        TUndoGroup step;
        // The rectangle's left and top, 40 and 20, equal the line's extent before the move (60 -
        // 20, 50 - 30). Its right and bottom, 80 and 10, equal the extent afterwards: 20 + 80 =
        // 100 and 30 + 10 = 40.
        lineTool->PostResize(contents, line, TRect(F(40), F(20), F(80), F(10)), 1);
    }
    ASSERT_TRUE(Settle());
    const Points moved = {Pt(20, 30), Pt(100, 40)};
    EXPECT_EQ(PointsOf(k), moved);
    undo->Undo();
    EXPECT_EQ(PointsOf(k), Points({Pt(20, 30), Pt(60, 50)}));
    undo->Redo();
    EXPECT_EQ(PointsOf(k), moved);
}

TEST_F(CurveJoinSplit, ALineThatKeepsTheJoinedPointsBecomesAPolygon) {
    CDrawTool* lineTool = module->LookupTool(kCLineDToolClassTag, true);
    TDrawObjHeader h{};
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCLineDToolClassTag);
    std::vector<uint8_t> r(sizeof h);
    std::memcpy(r.data(), &h, sizeof h);
    const int32_t index = Append(r);
    const TRect span(F(100), F(50), F(120), F(60));
    TValue v(kTypeRect, &span, sizeof span, false);
    ASSERT_EQ(lineTool->Create(contents, index, &v, nullptr), 0);
    references.push_back(contents->CreateObjectDataRef(index, 0));
    const int32_t line = static_cast<int32_t>(references.size()) - 1;
    const int32_t a = Poly(kA);
    // The line stays and takes the polygon's points after its own end at (120, 60). With 2 + 3 = 5
    // points it can no longer be a line, so its kind changes while its reference stays the same.
    EXPECT_EQ(contents->Message(JoinMessage(a, line, 0, 0).Get()), kStatusDrawChanged);
    EXPECT_TRUE(contents->GetPrimitiveToolClass(Now(line))->IsA(kCPolyDToolClassTag));
    EXPECT_EQ(PointsOf(line), Then({Pt(100, 50), Pt(120, 60)}, kA));
}

TEST_F(CurveJoinSplit, AGroupsMemberIsNeitherJoinedNorSplit) {
    const int32_t a = Poly(kA), b = Poly(kB);
    // The third curve is there to be grouped with a. The curve b stays outside, so the refused
    // join below is due to a's being a member.
    const int32_t c = Poly({Pt(0, 100), Pt(10, 100), Pt(20, 110)});
    selection->AddToSelection(Now(a));
    selection->AddToSelection(Now(c));
    TempRef<TMessage> group(new TMessage(0x014E6830, nullptr));
    Run(group.Get(), selection);
    // A nonzero parent reference proves that the group was made. Without this check the refusals
    // below could have some other cause.
    ASSERT_NE(Header(Now(a)).parentRef, 0u);
    EXPECT_EQ(contents->Message(JoinMessage(a, b, 0, 0).Get()), static_cast<int32_t>(0x814E80A8));
    // Point 2 is an inner point that could be split in a free polygon, so the refusal comes from
    // the membership and not from the point.
    EXPECT_EQ(contents->Message(SplitMessage(a, 2).Get()), static_cast<int32_t>(0x814E80B8));
    EXPECT_EQ(PointsOf(a), kA);
    EXPECT_EQ(PointsOf(b), kB);
}

TEST_F(CurveJoinSplit, AJoinOfMorePointsThanACurveKeepsIsRefusedAndLosesNothing) {
    Points many, more;
    // Each curve of 20000 points is accepted, but the 40000 of a join are too many for one curve.
    // The x values are raw fixed-point steps, not units.
    for (int k = 0; k < 20000; ++k) {
        many.push_back(TPoint(k, 0));
        more.push_back(TPoint(k, F(10)));
    }
    const int32_t a = Poly(many), b = Poly(more);
    // The join is posted, not sent directly, so that the recorded path is the one refused. Run()
    // gives no status, so the test judges by what the curves look like afterwards.
    Run(JoinMessage(a, b, 0, 0).Get(), contents);
    EXPECT_FALSE(Hidden(a));
    EXPECT_EQ(PointsOf(a).size(), many.size());
    EXPECT_EQ(PointsOf(b).size(), more.size());
    // Dropping the undo records also drops whatever they own. If the refused join had left a
    // record holding the first curve, its reference would lead nowhere after this.
    undo->KillUndo();
    EXPECT_NE(Now(a), 0) << "no undo record took the first curve with it";
}

TEST_F(CurveJoinSplit, AClosedBezierPathOpensAtAnAnchor) {
    // Ten points make three segments with anchors at 1, 4, 7 and 10, the last repeating the first.
    // Opening the ring at point 4 starts it at [3] and keeps the direction, so the old [4] comes
    // second.
    const Points ring = {Pt(0, 0),   Pt(5, -5),  Pt(15, -5), Pt(20, 0), Pt(25, 5),
                         Pt(25, 15), Pt(20, 20), Pt(10, 25), Pt(0, 20), Pt(0, 0)};
    const int32_t k = Path(ring);
    ASSERT_TRUE(Closed(k));
    const Points before = PointsOf(k);
    ASSERT_EQ(before.size(), 10u);
    Run(SplitMessage(k, 4).Get(), contents);
    EXPECT_FALSE(Closed(k));
    const Points opened = PointsOf(k);
    ASSERT_EQ(opened.size(), 10u);
    EXPECT_EQ(opened.front(), before[3]) << "it starts at the anchor";
    EXPECT_EQ(opened.back(), before[3]) << "and ends there";
    EXPECT_EQ(opened[1], before[4]);
    undo->Undo();
    EXPECT_TRUE(Closed(k));
    EXPECT_EQ(PointsOf(k), before);
}

} // namespace
