// Arcs, wedges and rounded rectangles: the arc geometry the two angle tools share (extents,
// edge changes, arrow heads, the 15-degree constraint), creation with the defaults, the stored
// records in either byte order, conversions between the kinds, properties, hit tests of a
// wedge's slice and of the tools' own handles, and the rounded corners.
#include "draw/tests/tools/rect_fixture.h"

#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/streams/element_conversion.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/arc_tool.h"
#include "draw/tools/rrect_tool.h"
#include "draw/tools/wedge_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/tests/gdiplus/interactive_fixture.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Angles are in 65536ths of a turn, clockwise from 12 o'clock, and a negative sweep runs
// anticlockwise. The second angle is the sweep, not the end. The empty initialiser leaves the pie
// flag 0.
TArc Arc(double l, double t, double r, double b, int32_t start, int32_t sweep) {
    TArc a{};
    a.rect = TRect(F(l), F(t), F(r), F(b));
    a.startAngle = start;
    a.arcAngle = sweep;
    return a;
}

// Looks up the three tools once for each test and adds helpers that make objects, read their
// stored records and convert them. Objects are addressed by their index in the drawing, which
// stays the same across a conversion, while their tool and record size change.
class ArcTools : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        arcTool = static_cast<CArcDTool*>(module->LookupTool(kCArcDToolClassTag, true));
        wedgeTool = static_cast<CWedgeDTool*>(module->LookupTool(kCWedgeDToolClassTag, true));
        rrectTool = static_cast<CRRectDTool*>(module->LookupTool(kCRRectDToolClassTag, true));
        ASSERT_NE(arcTool, nullptr);
        ASSERT_NE(wedgeTool, nullptr);
        ASSERT_NE(rrectTool, nullptr);
    }
    // Appends a record that is only the common header, then lets the tool's Create add its own
    // fields, so the record's size afterwards is the tool's doing. Without a value Create receives
    // null and uses its defaults. The fill is stored as the header's draw style before Create
    // runs.
    int32_t MakeOf(CDrawTool* tool, uint32_t tag, const TRect* value = nullptr, int16_t fill = 0) {
        TDrawObjHeader h{};
        h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(tag);
        h.drawStyle = fill;
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        TValue v;
        if (value) v.Set(kTypeRect, value, sizeof *value, false);
        EXPECT_EQ(tool->Create(contents, index, value ? &v : nullptr, nullptr), 0);
        return index;
    }
    // Copies out the complete record, header included. In this fixture the name hides the
    // inherited Record that builds a new record from a tool index and a rectangle.
    std::vector<uint8_t> Record(int32_t index) {
        const uint32_t n = contents->ObjectDataSize(index);
        std::vector<uint8_t> r(n);
        contents->GetObjectData(index, r.data(), n, nullptr);
        return r;
    }
    // The caller passes the offset because arcs and wedges keep the same TArc at different places:
    // kArcOffset and kWedgeArcOffset. The arc is copied out before the handle is released, and the
    // release repeats the false of the read-only access.
    TArc ArcOf(int32_t index, uint32_t offset) {
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, false);
        const TArc a = ArcAt(&handle, offset);
        contents->ReleaseObjectData(index, &handle, false);
        return a;
    }
    // The object's present tool carries out the conversion and is told the target tool and both
    // class tags. It is looked up afresh each time, since an earlier conversion may have changed
    // it.
    int32_t Convert(int32_t index, uint32_t toClass) {
        CDrawTool* from = contents->GetPrimitiveToolClass(index);
        CDrawTool* to = module->LookupTool(toClass, true);
        return from->Convert(contents, index, contents->ObjectDataSize(index), to,
                             from->Class()->tag, toClass, true);
    }

    CArcDTool* arcTool = nullptr;
    CWedgeDTool* wedgeTool = nullptr;
    CRRectDTool* rrectTool = nullptr;
};

TEST(ArcGeometry, TheExtentIsThePartOfTheOvalTheArcOccupies) {
    struct TCase {
        TArc arc;
        // The extent reaches to the oval's centre lines, so a quarter arc gets exactly a quarter
        // of the oval's rectangle. The pair 0x8000 and 0x8001 fixes the limit: a single unit over
        // half a turn takes the extent from the right half to the whole oval.
        TRect extent;
    } const cases[] = {
        // 12 to 3 o'clock: the upper right quarter.
        {Arc(0, 0, 100, 100, 0, 0x4000), TRect(F(50), F(0), F(100), F(50))},
        // Half a turn from 12 o'clock clockwise: the right half.
        {Arc(0, 0, 100, 100, 0, 0x8000), TRect(F(50), F(0), F(100), F(100))},
        // More than half a turn: the whole oval.
        {Arc(0, 0, 100, 100, 0, 0x8001), TRect(F(0), F(0), F(100), F(100))},
        // From 3 o'clock anticlockwise to 12.
        {Arc(0, 0, 100, 100, 0x4000, -0x4000), TRect(F(50), F(0), F(100), F(50))},
        // 9 to 12 o'clock: the upper left quarter.
        {Arc(0, 0, 100, 100, 0xC000, 0x4000), TRect(F(0), F(0), F(50), F(50))},
        // 6 to 9 o'clock on a wide oval.
        {Arc(0, 0, 200, 100, 0x8000, 0x4000), TRect(F(0), F(50), F(100), F(100))},
        // More than a turn counts within one turn.
        {Arc(0, 0, 100, 100, 0, 0x14000), TRect(F(50), F(0), F(100), F(50))},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CArcDTool::ComputeExtend(c.arc), c.extent)
            << c.arc.startAngle << " " << c.arc.arcAngle;
}

TEST(ArcGeometry, AnglesNormaliseWithinOneTurnAndSnapToFifteenDegrees) {
    // Whole turns are dropped and the sign is kept, so 0x14000 becomes 0x4000 but -0x14000 becomes
    // -0x4000, and exactly one turn becomes 0.
    EXPECT_EQ(CArcDTool::NormalizeTurn(0x14000), 0x4000);
    EXPECT_EQ(CArcDTool::NormalizeTurn(-0x14000), -0x4000);
    EXPECT_EQ(CArcDTool::NormalizeTurn(0x10000), 0);
    EXPECT_EQ(CArcDTool::NormalizeTurn(-5), -5);
    // Start plus sweep is 0xC000 + 0x8000 = 0x14000, brought back within one turn.
    EXPECT_EQ(ArcEndAngle(Arc(0, 0, 1, 1, 0xC000, 0x8000)), 0x4000);
    auto degrees = [](double d) { return static_cast<int32_t>(d * 65536 / 360); };
    // 50 degrees is 3.33 steps of 15 and goes down to 45, which is 0x2000; 53 degrees is 3.53
    // steps and goes up to 60, which is 0x2AAA after truncation. 358 degrees reaches the full turn
    // and must give 0.
    EXPECT_EQ(CArcDTool::SnapAngle(degrees(50)), 0x2000);
    EXPECT_EQ(CArcDTool::SnapAngle(degrees(53)), 0x2AAA);
    EXPECT_EQ(CArcDTool::SnapAngle(degrees(358)), 0);
    EXPECT_EQ(CArcDTool::SnapAngle(-degrees(91)), -0x4000);
    // The angle of a point about the oval's centre, from 12 o'clock clockwise.
    const TRect oval(F(0), F(0), F(200), F(100));
    EXPECT_EQ(CArcDTool::AngleOfPoint(oval, TPoint(F(200), F(50))), 0x4000);
    EXPECT_EQ(CArcDTool::AngleOfPoint(oval, TPoint(F(100), F(0))), 0);
    EXPECT_EQ(CArcDTool::AngleOfPoint(oval, TPoint(F(0), F(50))), 0xC000);
    // The corner lies 100 across and 50 up from the centre, each the full half-size of the oval,
    // so it counts as 45 degrees. Measured without scaling it would be about 63 degrees.
    EXPECT_EQ(CArcDTool::AngleOfPoint(oval, TPoint(F(200), F(0))), 0x2000)
        << "the oval's aspect is taken out";
}

// The extent of a quarter arc is half as wide and half as high as its oval, so one of its edges
// lies on the oval's outline and the opposite one on a centre line. Changing an edge must
// therefore be translated into a change of the oval. In the last check the extent doubles to 100
// by 100, the centre comes to (50, 100), and the oval becomes 200 by 200.
TEST(ArcGeometry, AnEdgeOfTheExtentMovesTheOvalSoThatTheCentreSideStays) {
    // A quarter from 12 to 3: the extent's left edge is the oval's centre line.
    const TArc quarter = Arc(0, 0, 100, 100, 0, 0x4000);
    const TRect extent = CArcDTool::ComputeExtend(quarter);
    TRect oval = quarter.rect;
    // The last argument false means that the value is the edge's new position. Moving the right
    // edge from 100 to 110 must leave the centre at 50, so the oval's left edge goes out by the
    // same 10, to -10.
    CArcDTool::ChangeDefRect(kPropRectRight, F(110), &oval, &extent, false);
    EXPECT_EQ(oval, TRect(F(-10), F(0), F(110), F(100)));
    TArc wider = quarter;
    wider.rect = oval;
    EXPECT_EQ(CArcDTool::ComputeExtend(wider), TRect(F(50), F(0), F(110), F(50)));
    // The centre side moves the oval's edge there twice as far; the far edge stays.
    oval = quarter.rect;
    // With true the value is an amount to move by. The extent's left edge is the centre line,
    // which goes from 50 to 60; with the right edge held at 100 the oval's left edge has to go to
    // 20.
    CArcDTool::ChangeDefRect(kPropRectLeft, F(10), &oval, &extent, true);
    EXPECT_EQ(oval, TRect(F(20), F(0), F(100), F(100)));
    // No change, no move.
    oval = quarter.rect;
    // The value is a position again, and the top edge is already at 0.
    CArcDTool::ChangeDefRect(kPropRectTop, 0, &oval, &extent, false);
    EXPECT_EQ(oval, quarter.rect);
    // A new extent gives the oval whose arc has it as extent.
    EXPECT_EQ(CArcDTool::OvalOfExtent(TRect(F(50), F(0), F(150), F(100)), extent, quarter.rect),
              TRect(F(-50), F(0), F(150), F(200)));
}

TEST(ArcGeometry, AnArrowHeadShortensTheArcUnlessItIsTooLong) {
    TArc arc = Arc(0, 0, 200, 200, 0, 0x4000);
    TPoint tip, base;
    // The last argument picks the end that gets the head: true is the start, false the end. The
    // oval's radius is 100, so a head with a chord of 20 takes about 11.5 degrees off the arc.
    CArcDTool::CalcArrow(&arc, &tip, &base, F(20), true);
    EXPECT_EQ(tip, TPoint(F(100), F(0)));
    const double dx = double(base.x - tip.x) / 65536, dy = double(base.y - tip.y) / 65536;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 20.0, 0.5) << "the chord is the head's length";
    EXPECT_GT(arc.startAngle, 0);
    // The start moves forward by as much as the sweep shrinks, so their sum, the arc's end, is
    // unchanged.
    EXPECT_EQ(arc.startAngle + arc.arcAngle, 0x4000) << "the end stays";
    TArc end = Arc(0, 0, 200, 200, 0, 0x4000);
    CArcDTool::CalcArrow(&end, &tip, &base, F(20), false);
    // For a head at the end only the sweep shrinks and the start is left alone.
    EXPECT_EQ(end.startAngle, 0);
    EXPECT_LT(end.arcAngle, 0x4000);
    // A head as long as half the oval's size there: no head, nothing shortened.
    TArc small = Arc(0, 0, 20, 20, 0, 0x4000);
    CArcDTool::CalcArrow(&small, &tip, &base, F(10), true);
    // Tip and base at the same point are how CalcArrow reports that there is no head.
    EXPECT_EQ(base, tip);
    EXPECT_EQ(small.startAngle, 0);
    EXPECT_EQ(small.arcAngle, 0x4000);
}

TEST_F(ArcTools, NewObjectsTakeTheirDefaults) {
    // No value is passed, so the oval is the default one from 10 to 110 both ways. Its centre is
    // (60, 60), which gives the quarter from 12 to 3 o'clock the extent (60, 10)-(110, 60).
    const int32_t arc = MakeOf(arcTool, kCArcDToolClassTag);
    EXPECT_EQ(contents->ObjectDataSize(arc), kArcRecordBytes);
    const TArc a = ArcOf(arc, kArcOffset);
    EXPECT_EQ(a.rect, TRect(F(10), F(10), F(110), F(110)));
    EXPECT_EQ(a.startAngle, 0);
    EXPECT_EQ(a.arcAngle, 0x4000);
    EXPECT_EQ(a.wedge, 0);
    EXPECT_EQ(arcTool->Extend(contents, arc), TRect(F(60), F(10), F(110), F(60)));

    const TRect ignored(F(0), F(0), F(5), F(5));
    const int32_t wedge = MakeOf(wedgeTool, kCWedgeDToolClassTag, &ignored);
    EXPECT_EQ(contents->ObjectDataSize(wedge), kWedgeRecordBytes);
    const TArc w = ArcOf(wedge, kWedgeArcOffset);
    EXPECT_EQ(w.rect, TRect(F(10), F(10), F(110), F(110))) << "a value is ignored";
    EXPECT_EQ(w.arcAngle, 0x4000);
    // The pie flag is what sets a wedge's TArc apart from an arc's: here 1, in the new arc above
    // 0.
    EXPECT_EQ(w.wedge, 1);
    EXPECT_TRUE(Header(wedge).flags & kDrawObjCanHoldComponent);
    // The bounds in the header must already have been worked out by Create; for this default wedge
    // they equal the extent.
    EXPECT_EQ(Header(wedge).bounds, TRect(F(60), F(10), F(110), F(60)));

    const int32_t rounded = MakeOf(rrectTool, kCRRectDToolClassTag);
    EXPECT_EQ(contents->ObjectDataSize(rounded), kRRectRecordBytes);
    EXPECT_EQ(FixedProp(rounded, kPropCornerWidth), F(20));
    EXPECT_EQ(FixedProp(rounded, kPropCornerHeight), F(20));
}

TEST_F(ArcTools, StoredRecordsComeBackInEitherByteOrder) {
    struct TCase {
        CDrawTool* tool;
        uint32_t size;
    };
    const TCase cases[] = {{arcTool, kArcRecordBytes},
                           {wedgeTool, kWedgeRecordBytes},
                           {rrectTool, kRRectRecordBytes}};
    for (const TCase& c : cases) {
        // The tool's own fields after the common record, big-endian on the stream.
        std::vector<uint8_t> in(c.size - kDrawObjHeaderBytes);
        // Neighbouring bytes all differ, so a field read in the wrong order or from the wrong
        // place gives a different number.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<uint8_t>(i + 1);
        TPtrStream stream(in.data(), static_cast<int32_t>(in.size()));
        // Declares the stream big-endian, so that EleConv must put the bytes of each multi-byte
        // field into the machine's order.
        stream.SetSex(true);
        // The filler is not zero, so that a field left unwritten is not mistaken for a converted
        // one.
        std::vector<uint8_t> out(in.size(), 0xEE);
        TVListEleConvPB pb{&stream, out.data(), static_cast<int32_t>(out.size())};
        c.tool->EleConv(&pb);
        int32_t first;
        std::memcpy(&first, out.data() + (c.tool == arcTool ? 0 : 2), 4);
        // The arc's fields begin with the rectangle, while the other two kinds have two bytes
        // before it. The expected number is put together from the input bytes by hand: 0x01020304
        // for the arc and 0x03040506 for the others.
        const int32_t at = c.tool == arcTool ? 0 : 2;
        EXPECT_EQ(static_cast<uint32_t>(first), (uint32_t(in[at]) << 24) | (uint32_t(in[at + 1]) << 16) |
                                                    (uint32_t(in[at + 2]) << 8) | in[at + 3]);
        if (c.tool == arcTool) {
            EXPECT_EQ(pb.left, 1) << "the byte after the pie flag is left for the record";
            // The rectangle takes 16 bytes and the two angles 4 each, which puts the flag at 24 in
            // an arc and two bytes later, at 26, in a wedge. A single byte has no order to change.
            EXPECT_EQ(out[24], in[24]) << "the pie flag as it is";
        } else if (c.tool == wedgeTool) {
            EXPECT_EQ(pb.left, 0);
            EXPECT_EQ(out[26], in[26]) << "the pie flag as it is";
        } else {
            EXPECT_EQ(pb.left, 0);
        }
    }
}

TEST_F(ArcTools, ConversionsKeepTheOutlineOrTheWholeOval) {
    // A rectangle becomes an arc, and a wedge, over the whole oval.
    const TRect box(F(0), F(0), F(100), F(60));
    // The box is not square, so width and height exchanged in a conversion would be noticed.
    const int32_t a = Make(rectTool, &box);
    ASSERT_EQ(Convert(a, kCArcDToolClassTag), kStatusDrawChanged);
    EXPECT_EQ(contents->GetPrimitiveToolClass(a), arcTool);
    EXPECT_EQ(contents->ObjectDataSize(a), kArcRecordBytes);
    TArc arc = ArcOf(a, kArcOffset);
    // A full turn is stored as 0x10000 and not reduced to 0, which would be an arc without length.
    // That is why the extent equals the whole box.
    EXPECT_EQ(arc.arcAngle, 0x10000);
    EXPECT_EQ(arcTool->Extend(contents, a), box);
    const int32_t w = Make(rectTool, &box);
    ASSERT_EQ(Convert(w, kCWedgeDToolClassTag), kStatusDrawChanged);
    EXPECT_EQ(ArcOf(w, kWedgeArcOffset).arcAngle, 0x10000);
    EXPECT_EQ(ArcOf(w, kWedgeArcOffset).wedge, 1);

    // An arc to a wedge and back keeps rectangle and angles; the fill is the default one.
    const int32_t q = MakeOf(arcTool, kCArcDToolClassTag);
    // Moves the start away from its default of 0, so that a conversion that merely made a new
    // default wedge would be caught.
    ASSERT_EQ(Set(q, kPropStartAngle, TValue(kTypeFixed, 0x1000u)), kStatusDrawChanged);
    const TArc before = ArcOf(q, kArcOffset);
    // An arc's draw style is its line. It is remembered here because the wedge uses the draw style
    // for its fill and keeps the line as its border.
    const int16_t line = Header(q).drawStyle;
    ASSERT_EQ(Convert(q, kCWedgeDToolClassTag), kStatusDrawChanged);
    EXPECT_EQ(contents->GetPrimitiveToolClass(q), wedgeTool);
    TArc mid = ArcOf(q, kWedgeArcOffset);
    EXPECT_EQ(mid.rect, before.rect);
    EXPECT_EQ(mid.startAngle, before.startAngle);
    EXPECT_EQ(mid.wedge, 1);
    EXPECT_EQ(Border(q), line) << "the arc's line becomes the border";
    EXPECT_EQ(contents->ObjectDataSize(q), kWedgeRecordBytes);
    ASSERT_EQ(Convert(q, kCArcDToolClassTag), kStatusDrawChanged);
    const TArc back = ArcOf(q, kArcOffset);
    EXPECT_EQ(back.rect, before.rect);
    EXPECT_EQ(back.startAngle, before.startAngle);
    EXPECT_EQ(back.arcAngle, before.arcAngle);
    // The way back must clear the pie flag that the conversion to a wedge set.
    EXPECT_EQ(back.wedge, 0);
    EXPECT_EQ(contents->ObjectDataSize(q), kArcRecordBytes);

    // A wedge holding a component cannot become an arc.
    const int32_t held = MakeOf(wedgeTool, kCWedgeDToolClassTag);
    {
        THandle handle;
        contents->GetObjectData(held, &handle, nullptr, true);
        // Writes a tenant number straight into the header, so the wedge counts as occupied without
        // a real component. The handle is fetched and released with true because the record is
        // changed.
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), 3);
        contents->ReleaseObjectData(held, &handle, true);
    }
    EXPECT_EQ(Convert(held, kCArcDToolClassTag), kStatusCannotConvertTenant);
    // A refused conversion must leave the object with the tool it had.
    EXPECT_EQ(contents->GetPrimitiveToolClass(held), wedgeTool);
    {
        THandle handle;
        contents->GetObjectData(held, &handle, nullptr, true);
        // The tenant is cleared again, so that the drawing does not keep an object naming a
        // component that was never put there.
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), 0);
        contents->ReleaseObjectData(held, &handle, true);
    }

    // An oval of 100 by 60 becomes a rounded rectangle with the same outline; a rounded
    // rectangle becomes a rectangle without its corners.
    const int32_t o = Make(ovalTool, &box);
    ASSERT_EQ(Convert(o, kCRRectDToolClassTag), kStatusDrawChanged);
    // Corners as wide and as high as the rectangle itself leave no straight sides, so the outline
    // is the oval's: 100 by 60 for this box.
    EXPECT_EQ(FixedProp(o, kPropCornerWidth), F(100));
    EXPECT_EQ(FixedProp(o, kPropCornerHeight), F(60));
    ASSERT_EQ(Convert(o, kCRectDToolClassTag), kStatusDrawChanged);
    // The record shrinks again: the corner sizes are no longer part of it.
    EXPECT_EQ(contents->ObjectDataSize(o), kRectDefRecordBytes);
    EXPECT_EQ(contents->GetPrimitiveToolClass(o), rectTool);
    EXPECT_EQ(DefRect(o), box);
}

TEST_F(ArcTools, PropertiesChangeTheGeometryAndAnswerNothingWhenUnchanged) {
    const int32_t arc = MakeOf(arcTool, kCArcDToolClassTag);
    EXPECT_EQ(FixedProp(arc, kPropArcAngle), 0x4000);
    // Setting the value it already has must answer 0, which tells the caller that nothing changed.
    EXPECT_EQ(Set(arc, kPropArcAngle, TValue(kTypeFixed, 0x4000u)), 0);
    // With kSetRelative the value is added: 0x4000 + 0x2000 = 0x6000, an arc of 135 degrees.
    EXPECT_EQ(Set(arc, kPropArcAngle, TValue(kTypeFixed, 0x2000u), kSetRelative),
              kStatusDrawChanged);
    EXPECT_EQ(FixedProp(arc, kPropArcAngle), 0x6000);
    // The width of the extent: the centre side stays.
    const TRect extent = arcTool->Extend(contents, arc);
    // The longer arc still lies wholly to the right of the centre line, so its extent is 50 wide
    // as before.
    EXPECT_EQ(Set(arc, kPropRectWidth, FixedValue(50)), 0) << "its current width";
    EXPECT_EQ(Set(arc, kPropRectWidth, FixedValue(60)), kStatusDrawChanged);
    const TRect wider = arcTool->Extend(contents, arc);
    // The left edge is the oval's centre line and must stay; the right edge alone moves out to
    // give the width of 60.
    EXPECT_EQ(wider.left, extent.left);
    EXPECT_EQ(wider.right - wider.left, F(60));
    // Arrow heads, by flag and by mode, and the bounds grow for them.
    const TRect plain = Header(arc).bounds;
    EXPECT_EQ(Set(arc, kPropArrowMode, TValue(kTypeTag, kArrowBoth)), kStatusDrawChanged);
    // The two lowest flag bits hold the arrow heads, so the mode and the separate start and end
    // properties are views of the same bits. Clearing the start below must turn kArrowBoth into
    // kArrowEnd.
    EXPECT_EQ(Header(arc).flags & 3u, 3u);
    EXPECT_EQ(Get(arc, kPropArrowMode).GetTag(), kArrowBoth);
    EXPECT_EQ(Set(arc, kPropArrowStart, TValue(kTypeBoolean, 0u)), kStatusDrawChanged);
    EXPECT_EQ(Get(arc, kPropArrowMode).GetTag(), kArrowEnd);
    EXPECT_GE(Header(arc).bounds.right, plain.right);

    const int32_t wedge = MakeOf(wedgeTool, kCWedgeDToolClassTag);
    EXPECT_EQ(Set(wedge, kPropStartAngle, TValue(kTypeFixed, 0x4000u)), kStatusDrawChanged);
    // The sweep is still the default quarter, so starting at 3 o'clock the wedge ends at 6 and its
    // extent is the lower right quarter of the oval.
    EXPECT_EQ(wedgeTool->Extend(contents, wedge), TRect(F(60), F(60), F(110), F(110)))
        << "3 to 6 o'clock";
    EXPECT_EQ(Set(wedge, kPropRectHeight, FixedValue(50)), 0);

    const int32_t rounded = MakeOf(rrectTool, kCRRectDToolClassTag);
    EXPECT_EQ(Set(rounded, kPropCornerWidth, FixedValue(20)), 0);
    // The default corner is 20 wide; adding 5 gives the 25 read back below.
    EXPECT_EQ(Set(rounded, kPropCornerWidth, FixedValue(5), kSetRelative), kStatusDrawChanged);
    EXPECT_EQ(FixedProp(rounded, kPropCornerWidth), F(25));
    EXPECT_TRUE(rrectTool->KnownProperty(contents, kPropCornerHeight, false));
    EXPECT_TRUE(wedgeTool->KnownProperty(contents, kPropArcAngle, false));
}

TEST(RoundedCorners, TheCornerHandleDragsTheSizesWithinTheRectangle) {
    struct TCase {
        // Each case starts from corners of 20 by 20 on a rectangle of 40 by 80, and the drag is
        // added to them. 20 + 50 is held at the width 40, 20 - 30 is held at 0, and 20 - 5 gives
        // 15. When constrained, both sizes come out equal and within the shorter side.
        Fixed dx, dy;
        bool constrain;
        Fixed cw, ch;
    } const cases[] = {
        // Past the rectangle's width: stops at the width.
        {F(50), F(0), false, F(40), F(20)},
        // Left of the start by more than the corner: 0.
        {F(-30), F(-5), false, F(0), F(15)},
        // Constrained, 30 by 50 on 40 by 80: both 40.
        {F(10), F(30), true, F(40), F(40)},
        {F(-50), F(-50), true, F(0), F(0)},
    };
    for (const TCase& c : cases) {
        // -1 cannot be a result, since sizes stop at 0, so an output left unset fails the
        // comparison.
        Fixed cw = -1, ch = -1;
        CRRectDTool::DraggedCorners(F(40), F(80), F(20), F(20), c.dx, c.dy, c.constrain, &cw, &ch);
        EXPECT_EQ(cw, c.cw) << c.dx;
        EXPECT_EQ(ch, c.ch) << c.dy;
    }
}

TEST_F(ArcTools, AWedgeIsHitInsideItsSliceOnly) {
    TTestWindow window(u"VorlanoWedgeHitWindow", &DefWindowProcW, 200, 200);
    TInteractive focus(window.hwnd);
    focus->SetPixelAlignment(false);
    const int16_t red = FillStyle(TDirectColor(1, 0xFFFF, 0, 0, 0));
    const int32_t index = MakeOf(wedgeTool, kCWedgeDToolClassTag, nullptr, red);
    THandle handle;
    uint32_t size = 0;
    // One read-only handle serves all the cases and is released after the loop. HitTest works on
    // the record through it, so it must stay held until the last case has run.
    contents->GetObjectData(index, &handle, &size, false);
    struct TCase {
        // The default oval has its centre at (60, 60) and a radius of 50. The point (80, 40) is
        // about 28 from the centre and within the quarter. (105, 15) is about 64 away, so it
        // misses the oval although it is inside the extent.
        double x, y;
        bool hit;
    } const cases[] = {
        {80, 40, true},   // inside the quarter from 12 to 3 o'clock
        {40, 40, false},  // the upper left quarter of the oval
        {80, 80, false},  // the lower right quarter
        {105, 15, false}, // inside the extent, outside the oval
    };
    for (const TCase& c : cases) {
        // The hit test and its result are made anew for each point, so nothing found for one can
        // carry over to the next.
        TViewHitTest test;
        test.point = TPoint(F(c.x), F(c.y));
        TSingleObjHitData hit;
        EXPECT_EQ(wedgeTool->HitTest(0, &test, contents, index, &handle, size, &hit, focus.focus,
                                     false),
                  c.hit)
            << c.x << "," << c.y;
    }
    contents->ReleaseObjectData(index, &handle, false);
}

// Copying an object, as pasting does, gives a new object whose own fields and styles are the
// original's: the oval, the angles and the pie flag, or the corners.
TEST_F(ArcTools, ACopiedObjectKeepsItsGeometry) {
    const int16_t fill = FillStyle(TDirectColor(1, 0, 0xFFFF, 0, 0));
    const int32_t arc = MakeOf(arcTool, kCArcDToolClassTag);
    // A negative sweep of more than half a turn is chosen, so both the direction and the size have
    // to survive the copy.
    ASSERT_EQ(Set(arc, kPropArcAngle, TValue(kTypeFixed, static_cast<uint32_t>(-0x9000))),
              kStatusDrawChanged);
    const int32_t wedge = MakeOf(wedgeTool, kCWedgeDToolClassTag, nullptr, fill);
    ASSERT_EQ(Set(wedge, kPropStartAngle, TValue(kTypeFixed, 0x3000u)), kStatusDrawChanged);
    const int32_t rounded = MakeOf(rrectTool, kCRRectDToolClassTag, nullptr, fill);
    // The height now differs from the default width of 20, so corners exchanged or reset in the
    // copy would show.
    ASSERT_EQ(Set(rounded, kPropCornerHeight, FixedValue(7)), kStatusDrawChanged);
    for (const int32_t index : {arc, wedge, rounded}) {
        TDrawCloneBlock block;
        // The copies go into the same drawing as the originals, so the same tool object must serve
        // both.
        block.destination = contents;
        CDrawTool* tool = contents->GetPrimitiveToolClass(index);
        const int32_t copy = tool->DoClone(contents, index, &block, -1);
        ASSERT_GT(copy, 0);
        EXPECT_EQ(contents->GetPrimitiveToolClass(copy), tool);
        const std::vector<uint8_t> a = Record(index), b = Record(copy);
        ASSERT_EQ(a.size(), b.size());
        // The common header is left out of the byte comparison, and the style and bounds are
        // compared by name below. Everything after it belongs to the tool and must match byte for
        // byte.
        EXPECT_TRUE(std::equal(a.begin() + kDrawObjHeaderBytes, a.end(),
                               b.begin() + kDrawObjHeaderBytes))
            << "the tool's own fields of " << index;
        EXPECT_EQ(Header(copy).drawStyle, Header(index).drawStyle);
        EXPECT_EQ(Header(copy).bounds, Header(index).bounds);
    }
}

} // namespace

TEST_F(ArcTools, MirroringMapsEachCornerOfTheExtentAboutItsCentre) {
    // Where the top-left corner of the object's extent goes under its mapping after a flip:
    // to the top-right corner horizontally, to the bottom-left vertically; the extent itself
    // stays where it was.
    const TRect box(F(100), F(100), F(200), F(150));
    auto rect = [this](const TRect& r) { return Make(rectTool, &r); };
    auto oval = [this](const TRect& r) { return Make(ovalTool, &r); };
    // The wedge ignores the given box and takes its default oval, so the expectations below are
    // worked out from each object's own extent and not from the box.
    auto wedge = [this](const TRect&) { return MakeOf(wedgeTool, kCWedgeDToolClassTag); };
    struct TShape {
        const char* what;
        // The three lambdas have different types; std::function lets them share one table.
        std::function<int32_t(const TRect&)> make;
    } const shapes[] = {{"rectangle", rect}, {"oval", oval}, {"wedge", wedge}};
    for (const TShape& shape : shapes) {
        for (const bool horizontal : {true, false}) {
            // A new object is made for each direction, so every flip starts from an unflipped
            // mapping.
            const int32_t index = shape.make(box);
            CDrawTool* tool = contents->GetPrimitiveToolClass(index);
            const TRect extent = tool->Extend(contents, index);
            EXPECT_EQ(CDrawTool::FlipObject(contents, index, horizontal), kStatusDrawChanged);
            // The flip is kept in the object's mapping and not in its geometry, so the extent,
            // which is measured before the mapping, is unchanged.
            EXPECT_EQ(tool->Extend(contents, index), extent) << shape.what;
            THandle handle;
            contents->GetObjectData(index, &handle, nullptr, false);
            // The mapping is taken about the extent's centre and copied, so it can still be used
            // after the handle is released.
            const TSMatrix m = CDrawTool::GetMapping(contents, &handle, extent.Center());
            contents->ReleaseObjectData(index, &handle, false);
            // For the 100 by 50 rectangle the corner (100, 100) must land on (200, 100) when
            // flipped horizontally and on (100, 150) when flipped vertically. The comparison is
            // exact, with no allowance for rounding.
            const TPoint corner = TPoint(extent.left, extent.top) * m;
            const TPoint want =
                horizontal ? TPoint(extent.right, extent.top) : TPoint(extent.left, extent.bottom);
            EXPECT_EQ(corner, want) << shape.what << (horizontal ? " horizontally" : " vertically");
        }
    }
}
