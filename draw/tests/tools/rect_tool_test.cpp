// Rectangles and ovals: creation from a value and by the creation gesture, the stored record in
// either byte order, the rectangle properties and the stored distances of closed objects,
// conversions, shapes, narrowness and the two hit passes.
#include "draw/tests/tools/rect_fixture.h"
#include "draw/tests/document_units.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_view.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/tools/rect_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/gdiplus/interactive_fixture.h"
#include "graphics/values/matrix.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Objects are built through the fixture, changed by way of their tool or by writing straight into
// the record, and checked by reading back the header, the defining rectangle and the border. A
// direct write changes just its own bytes, so tests that make one call Recalc, or a tool operation
// that recalculates, before they look at derived fields such as the bounds. A record fetched with
// GetObjectData is held until ReleaseObjectData, which takes the same write flag. Setters answer
// kStatusDrawChanged for a real change and 0 when nothing changed, and the tests rely on that
// difference throughout.
TEST_F(RectTools, CreationFromNoValueOrAValueNormalisedWithTheKindsFlags) {
    const int32_t plain = Make(rectTool);
    EXPECT_EQ(DefRect(plain), TRect(F(10), F(10), F(110), F(110)));
    EXPECT_EQ(Header(plain).flags, kNewRectFlags);
    EXPECT_EQ(Header(plain).bounds, TRect(F(10), F(10), F(110), F(110)));
    EXPECT_EQ(contents->ObjectDataSize(plain), kRectDefRecordBytes);
    // Left 50 lies beyond right 20 while top 5 is already above bottom 40, so just the horizontal
    // pair has to swap.
    const TRect reversed(F(50), F(5), F(20), F(40));
    const int32_t oval = Make(ovalTool, &reversed);
    EXPECT_EQ(DefRect(oval), TRect(F(20), F(5), F(50), F(40))) << "left and right swapped";
    EXPECT_EQ(Header(oval).flags, kNewOvalFlags);
    EXPECT_EQ(contents->GetPrimitiveToolClass(oval), ovalTool);
}

// A border of 4.0 outside the frame adds its full width to each side, so 10..110 becomes 6..114. A
// centred one adds half, giving 8..112. The position rectangle leaves the border out in both
// cases.
TEST_F(RectTools, TheBoundsGrowByTheBordersOutset) {
    const int16_t outside = LineStyle(F(4), kCodeFrameOutside);
    const int16_t centred = LineStyle(F(4), kCodeFrameCentred);
    for (const auto& [border, grow] : {std::pair{outside, 4.0}, std::pair{centred, 2.0}}) {
        const int32_t index = Make(rectTool);
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        // The border goes straight into the record, past the tool's property code, so the bounds
        // stay at their old values until the Recalc below.
        drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, border);
        contents->ReleaseObjectData(index, &handle, true);
        rectTool->Recalc(contents, index, true);
        EXPECT_EQ(Header(index).bounds,
                  TRect(F(10 - grow), F(10 - grow), F(110 + grow), F(110 + grow)));
        EXPECT_EQ(rectTool->PositionRect(contents, index), TRect(F(10), F(10), F(110), F(110)));
    }
}

// Constraining takes the longer of the two distances as the side and keeps the direction of each
// axis: a drag to (-10, 30) gives side 30 and runs left to -30. Centring treats the start as the
// middle: from (50, 50) to (60, 70) the half sizes are 10 and 20, hence 40..60 by 30..70. The last
// case has neither and is just put in order.
TEST(RectCreation, TheGestureConstrainsAndCentres) {
    struct TCase {
        TPoint start, current;
        bool constrain, centred;
        TRect expected;
    } cases[] = {
        {{0, 0}, {F(30), F(10)}, true, false, TRect(0, 0, F(30), F(30))},
        {{0, 0}, {F(30), 0}, true, false, TRect(0, 0, F(30), 0)}, // the zero height stays
        {{0, 0}, {F(-10), F(30)}, true, false, TRect(F(-30), 0, 0, F(30))},
        {{F(50), F(50)}, {F(60), F(70)}, false, true, TRect(F(40), F(30), F(60), F(70))},
        {{F(50), F(50)}, {F(20), F(45)}, false, false, TRect(F(20), F(45), F(50), F(50))},
    };
    for (const TCase& c : cases) {
        // CreationRect takes the moving point by pointer and the cases are const, so each call
        // gets its own copy. A failure message prints that copy as the call left it.
        TPoint current = c.current;
        EXPECT_EQ(CreationRect(c.start, &current, c.constrain, c.centred), c.expected)
            << c.current.x / 65536.0 << "," << c.current.y / 65536.0;
    }
}

// With the flag true the text gives a single length, with false both. An inch has 72 points, so 30
// / 72 = 0.4167 shows as 0.42 and 12.5 / 72 = 0.1736 as 0.17.
TEST_F(RectTools, TheSizeTextShowsWidthAndHeightInTheDocumentsUnit) {
    const TRect r(0, 0, F(30), F(12.5));
    TDocumentUnits list(document);
    TempRef<CDrawView> view(new CDrawView(contents));
    const TCreationUnits units(view.Get());
    EXPECT_EQ(CreationSizeText(r, true, units), u"30 pt");
    EXPECT_EQ(CreationSizeText(r, false, units), u"30 pt ; 12.5 pt");
    // The units object was made before this switch and is used again after it, so it must follow
    // the document's current unit and not keep the one it started with.
    list.ShowLengthsIn(list.inch);
    EXPECT_EQ(CreationSizeText(r, false, units), u"0.42 in ; 0.17 in");
}

// The stored 58 bytes: the common record, the border and the defining rectangle.
std::vector<uint8_t> StoredRect(bool highByteFirst, int16_t toolIndex) {
    // The fields go out one by one in record order without padding: 40 bytes of common record, 2
    // of border and 16 of rectangle make the 58.
    std::vector<uint8_t> out;
    auto put = [&](uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            // For 4 bytes the shifts run 24, 16, 8, 0 with the high byte first and 0, 8, 16, 24
            // otherwise. The value 0xFFFE therefore comes out as FF FE or as FE FF.
            const int shift = highByteFirst ? 8 * (bytes - 1 - k) : 8 * k;
            out.push_back(static_cast<uint8_t>(v >> shift));
        }
    };
    put(kNewRectFlags, 4);
    put(0, 4); // own reference, master link, parent
    put(0, 4);
    put(0, 4);
    put(0, 2); // tenant
    put(static_cast<uint16_t>(toolIndex), 2);
    put(0, 2);
    put(3, 2); // fill
    // The bounds as 16.16 numbers: 0x90000 is 9.0 and 0x6F0000 is 111.0.
    for (uint32_t v : {0x90000u, 0x90000u, 0x6F0000u, 0x6F0000u})
        put(v, 4);
    put(0xFFFE, 2); // border -2
    // The defining rectangle, 10.0, 10.0, 110.0 and 110.5. The odd half in the last number tells
    // bottom from right, so a mix-up of the two would show.
    for (uint32_t v : {0xA0000u, 0xA0000u, 0x6E0000u, 0x6E8000u})
        put(v, 4);
    return out;
}

TEST_F(RectTools, TheStoredRecordReadsExactInEitherByteOrder) {
    for (const bool highByteFirst : {false, true}) {
        std::vector<uint8_t> stored = StoredRect(highByteFirst, rectIndex);
        ASSERT_EQ(stored.size(), kRectDefRecordBytes);
        TPtrStream in(stored.data(), static_cast<int32_t>(stored.size()));
        // The stream has to know the byte order before the record is read from it, because the
        // reader turns each field round according to this setting.
        in.SetSex(highByteFirst);
        const std::vector<uint8_t> record =
            ReadDrawObjectRecord(in, static_cast<int32_t>(stored.size()), nullptr, 0, moduleDoc);
        ASSERT_EQ(record.size(), kRectDefRecordBytes);
        // Raw bytes can be compared for the low-byte-first input alone. The other order is turned
        // round on reading, so it is checked through the field values below.
        if (!highByteFirst) {
            EXPECT_EQ(record, stored) << "this machine's own order as it is";
        }
        const int32_t index = Append(record);
        EXPECT_EQ(Border(index), -2) << highByteFirst;
        EXPECT_EQ(DefRect(index), TRect(F(10), F(10), F(110), F(110.5))) << highByteFirst;
        // The bounds are the stored 9..111, which differ from the defining rectangle and so show
        // that the two were read from their own places.
        EXPECT_EQ(Header(index).bounds, TRect(F(9), F(9), F(111), F(111))) << highByteFirst;
        EXPECT_EQ(contents->GetPrimitiveToolClass(index), rectTool);
    }
}

TEST_F(RectTools, RectanglePropertiesChangeTheDefiningRectangleNormalised) {
    const int32_t index = Make(rectTool);
    // The width is applied from the left edge: 10 - 5 puts the right edge at 5, and ordering the
    // edges then gives 5..10.
    EXPECT_EQ(Set(index, kPropRectWidth, FixedValue(-5)), kStatusDrawChanged);
    EXPECT_EQ(DefRect(index), TRect(F(5), F(10), F(10), F(110))) << "flipped to the left";
    EXPECT_EQ(Header(index).bounds, DefRect(index)) << "recalculated";
    // The flip above moved the left edge to 5, so this sets the value the object already has. A
    // relative change of 0 counts as no change in the same way.
    EXPECT_EQ(Set(index, kPropRectLeft, FixedValue(5)), 0) << "unchanged";
    EXPECT_EQ(Set(index, kPropRectHeight, FixedValue(0), kSetRelative), 0);
    // With kSetRelative the value is added to the present one, so the bottom goes from 110 to 120.
    EXPECT_EQ(Set(index, kPropRectBottom, FixedValue(10), kSetRelative), kStatusDrawChanged);
    EXPECT_EQ(DefRect(index), TRect(F(5), F(10), F(10), F(120)));
    TValue whole = Get(index, kPropObjectRect);
    ASSERT_EQ(whole.Type(), kTypeRect);
    TRect read;
    // For a rectangle the payload of the value is an address, not the data, so the contents are
    // copied out while the value is still alive.
    std::memcpy(&read, reinterpret_cast<const void*>(whole.payload), sizeof read);
    EXPECT_EQ(read, TRect(F(5), F(10), F(10), F(120)));
    const TRect reversed(F(30), F(40), F(0), F(0));
    EXPECT_EQ(Set(index, kPropObjectRect, TValue(kTypeRect, &reversed, sizeof reversed, false)),
              kStatusDrawChanged);
    EXPECT_EQ(DefRect(index), TRect(0, 0, F(30), F(40)));
}

// A distance lives in two places: a flag in the object's header and an entry in the property list
// its own reference names. Both must appear and vanish together, and an absent distance counts as
// 0.
TEST_F(RectTools, StoredDistancesKeepFlagAndListEntryTogether) {
    const int32_t index = Make(rectTool);
    for (const TAreaDistance& d : kAreaDistances) {
        EXPECT_EQ(Set(index, d.tag, FixedValue(0)), 0) << "absent stays absent";
        EXPECT_EQ(Header(index).ownReference, 0u) << "and makes no reference";
    }
    const TAreaDistance& margin = kAreaDistances[0];
    const TAreaDistance& standoff = kAreaDistances[3];
    EXPECT_EQ(Set(index, margin.tag, FixedValue(4)), kStatusDrawChanged);
    // The reference is remembered here because the header is cleared once the last distance is
    // gone, while the checks below still need the number.
    const uint32_t own = Header(index).ownReference;
    ASSERT_NE(own, 0u);
    EXPECT_TRUE(Header(index).flags & margin.flag);
    TValue stored;
    // This reads the list entry itself and not through the tool, so the stored half is checked
    // apart from the flag.
    contents->ReadProperty(margin.tag, own, &stored);
    EXPECT_EQ(stored.GetFixed(), F(4));
    EXPECT_EQ(Get(index, margin.tag).Type(), kTypeVerticalLength);
    EXPECT_EQ(Set(index, standoff.tag, FixedValue(1.5), kSetRelative), kStatusDrawChanged)
        << "a relative change on an absent distance stores the change";
    EXPECT_EQ(FixedProp(index, standoff.tag), F(1.5));
    EXPECT_EQ(Get(index, standoff.tag).Type(), kTypeHorizontalLength);
    // The change adds to what is stored, 1.5 + 2 = 3.5, and must replace the entry without
    // counting a further use of the reference.
    EXPECT_EQ(Set(index, standoff.tag, FixedValue(2), kSetRelative), kStatusDrawChanged);
    EXPECT_EQ(FixedProp(index, standoff.tag), F(3.5));
    EXPECT_EQ(Set(index, standoff.tag, FixedValue(0), kSetRelative), 0);
    EXPECT_EQ(contents->ReferenceUses(static_cast<int32_t>(own)), 2) << "one use per distance";
    // Setting 0 removes the entry and its flag. The reference itself stays, because the standoff
    // still uses it.
    EXPECT_EQ(Set(index, margin.tag, FixedValue(0)), kStatusDrawChanged);
    EXPECT_FALSE(Header(index).flags & margin.flag);
    TValue gone;
    contents->ReadProperty(margin.tag, own, &gone);
    EXPECT_TRUE(gone.IsEmpty());
    EXPECT_EQ(Set(index, standoff.tag, FixedValue(0)), kStatusDrawChanged);
    EXPECT_EQ(Header(index).ownReference, 0u) << "the last use gave the reference back";
}

// A new object has the flag off, so writing false answers 0, the first true answers a change and
// the second true answers 0 again.
TEST_F(RectTools, TheTextFlowFlagAnswersOnlyAChange) {
    const int32_t index = Make(rectTool);
    EXPECT_EQ(Set(index, kPropTextFlowsAround, TValue(kTypeBoolean, 0)), 0);
    EXPECT_EQ(Set(index, kPropTextFlowsAround, TValue(kTypeBoolean, 1)), kStatusDrawChanged);
    EXPECT_TRUE(Header(index).flags & kDrawObjTextFlowsAround);
    EXPECT_TRUE(Get(index, kPropTextFlowsAround).GetBoolean());
    EXPECT_EQ(Set(index, kPropTextFlowsAround, TValue(kTypeBoolean, 1)), 0);
}

// One side of 20 or less is enough, measured after scaling: 10.1 at scale 2 is 20.2 and not
// narrow, 10.0 at scale 2 is exactly 20 and is. The 100 by 20 case shows that the height counts as
// well as the width.
TEST_F(RectTools, NarrownessIsTwentyOrLessAcrossAfterTheFocusScale) {
    struct TCase {
        double width, height, scale;
        bool narrow;
    } cases[] = {
        {20.0, 100.0, 1.0, true}, {20.1, 20.1, 1.0, false}, {100.0, 20.0, 1.0, true},
        {10.1, 10.1, 2.0, false}, {10.0, 50.0, 2.0, true},
    };
    for (const TCase& c : cases) {
        const TRect r(F(5), F(5), F(5 + c.width), F(5 + c.height));
        const int32_t index = Make(rectTool, &r);
        TSMatrix focus;
        focus.Scale(F(c.scale), F(c.scale));
        focus.UpdateComplexity();
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, false);
        EXPECT_EQ(rectTool->IsNarrowObject(contents, index, &handle, focus), c.narrow)
            << c.width << " x " << c.height << " at " << c.scale;
        contents->ReleaseObjectData(index, &handle, false);
    }
}

// Both kinds share one record layout, so the size passed is the same both ways and the tool index
// and kind flags are what change. The plain-rectangle flag has to come on for a rectangle and go
// off for an oval.
TEST_F(RectTools, OvalAndRectangleConvertIntoEachOther) {
    const int32_t index = Make(ovalTool);
    EXPECT_EQ(ovalTool->Convert(contents, index, kRectDefRecordBytes, rectTool, kCOvalDToolClassTag,
                                kCRectDToolClassTag, true),
              kStatusDrawChanged);
    EXPECT_EQ(contents->GetPrimitiveToolClass(index), rectTool);
    EXPECT_EQ(Header(index).flags & (kDrawObjPlainRectNotCrossed | kDrawObjAxisParallel),
              kDrawObjPlainRectNotCrossed | kDrawObjAxisParallel);
    EXPECT_FALSE(Header(index).flags & kDrawObjOverlapStale) << "no tenant";
    EXPECT_EQ(rectTool->Convert(contents, index, kRectDefRecordBytes, ovalTool, kCRectDToolClassTag,
                                kCOvalDToolClassTag, true),
              kStatusDrawChanged);
    EXPECT_EQ(contents->GetPrimitiveToolClass(index), ovalTool);
    EXPECT_FALSE(Header(index).flags & kDrawObjPlainRectNotCrossed);
    EXPECT_EQ(ovalTool->Convert(contents, index, kRectDefRecordBytes, ovalTool, kCOvalDToolClassTag,
                                kCOvalDToolClassTag, true),
              kStatusCannotConvertKind)
        << "already an oval";
    // With a tenant the overlap becomes stale.
    THandle handle;
    // The object is an oval again at this point. A tenant number is written directly so that the
    // next conversion, unlike the first, finds one and marks the overlap.
    contents->GetObjectData(index, &handle, nullptr, true);
    drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, tenant), 1);
    contents->ReleaseObjectData(index, &handle, true);
    ovalTool->Convert(contents, index, kRectDefRecordBytes, rectTool, kCOvalDToolClassTag,
                      kCRectDToolClassTag, true);
    EXPECT_TRUE(Header(index).flags & kDrawObjOverlapStale);
}

// A line has a single style, held in drawStyle. On conversion that style moves to the border, and
// drawStyle, which for a rectangle is the fill, gets the document's default fill.
TEST_F(RectTools, ALineBecomesARectangleWithItsStyleAsBorder) {
    module->LookupTool(kToolA, true);
    const int16_t a = moduleDoc->GetDrawToolInfoIndex(kToolA);
    const int16_t line = LineStyle(F(2), kCodeFrameInside);
    // The record starts at the line's 44 bytes and must grow to the full rectangle size, because
    // the border and the defining rectangle have no room in it.
    const int32_t index = Append(Record(a, TRect(F(1), F(2), F(30), F(40)), line));
    auto* lineTool = static_cast<CTestTool*>(contents->GetPrimitiveToolClass(index));
    // The test tool is given the same extent as the record's bounds, and the new defining
    // rectangle must come out equal to it.
    lineTool->extent = TRect(F(1), F(2), F(30), F(40));
    EXPECT_EQ(lineTool->Convert(contents, index, 44, rectTool, kToolA, kCRectDToolClassTag, true),
              kStatusDrawChanged);
    EXPECT_EQ(contents->GetPrimitiveToolClass(index), rectTool);
    EXPECT_EQ(contents->ObjectDataSize(index), kRectDefRecordBytes);
    EXPECT_EQ(DefRect(index), TRect(F(1), F(2), F(30), F(40)));
    EXPECT_EQ(Border(index), line);
    EXPECT_EQ(Header(index).drawStyle, contents->DefaultFill());
    EXPECT_EQ(Header(index).flags & kNewRectFlags, kNewRectFlags);
}

TEST_F(RectTools, AnOvalsAxisFlagFollowsItsMatrixAfterAChange) {
    for (const bool rotated : {true, false}) {
        const int32_t index = Make(ovalTool);
        TMatrix m;
        if (rotated)
            m.Rotate(0x2000);
        else
            m.Scale(F(2), F(1));
        m.UpdateComplexity();
        // Transform stores the matrix and sets kDrawObjTransformed but leaves the axis flag alone.
        // It is the width change below, from 100 to 50, that has to bring the flag up to date: off
        // for a 45 degree turn, on for a plain scale.
        Transform(index, m);
        EXPECT_EQ(Set(index, kPropRectWidth, FixedValue(50)), kStatusDrawChanged);
        EXPECT_EQ((Header(index).flags & kDrawObjAxisParallel) != 0, !rotated) << rotated;
    }
}

TEST_F(RectTools, ARotatedOvalsBoundsAreThoseOfTheOvalItself) {
    const TRect r(F(0), F(0), F(100), F(20));
    const int32_t oval = Make(ovalTool, &r);
    const int32_t rect = Make(rectTool, &r);
    TMatrix m;
    m.Rotate(0x4000 / 2); // 45 degrees
    m.UpdateComplexity();
    Transform(oval, m);
    Transform(rect, m);
    // Attaching a matrix does not touch the bounds, so both objects are recalculated before they
    // are compared.
    ovalTool->Recalc(contents, oval, true);
    rectTool->Recalc(contents, rect, true);
    const TRect ob = Header(oval).bounds, rb = Header(rect).bounds;
    // Half axes 50 and 10 at 45 degrees reach sqrt((50^2 + 10^2) / 2) = 36.06 from the centre;
    // the corners reach (50 + 10) / sqrt(2) = 42.43.
    EXPECT_NEAR((ob.right - ob.left) / 65536.0, 2 * 36.06, 0.05);
    EXPECT_NEAR((rb.right - rb.left) / 65536.0, 2 * 42.43, 0.05);
    // Dividing by 131072 takes the mean of the two edges and removes the 16.16 scale at once. The
    // centre stays at 50, so the matrix works about the object's middle; a turn about the origin
    // would have moved it.
    EXPECT_NEAR((ob.left + ob.right) / 131072.0, 50, 0.01) << "about the centre";
}

TEST_F(RectTools, GetShapePushesTheChosenSidesOut) {
    const int32_t index = Make(rectTool);
    const int32_t oval = Make(ovalTool);
    struct TCase {
        uint16_t sides;
        TRect expected;
    } cases[] = {
        {0, TRect(F(10), F(10), F(110), F(110))},
        {0x5, TRect(F(-190), F(10), F(310), F(110))},
        {0x25, TRect(F(0), F(10), F(120), F(110))},
        {0xA, TRect(F(10), F(-190), F(110), F(310))},
    };
    for (const TCase& c : cases) {
        RShape shape = rectTool->GetShape(contents, index, 5, c.sides);
        TRect got;
        shape.GetRectangle(&got);
        EXPECT_EQ(got, c.expected) << c.sides;
        RShape round = ovalTool->GetShape(contents, oval, 5, c.sides);
        EXPECT_EQ(round.Type(), kShapeOval);
        round.GetRectangle(&got);
        EXPECT_EQ(got, TRect(F(10), F(10), F(110), F(110))) << "the oval ignores the sides";
    }
}

TEST_F(RectTools, ReferencePointsAndAnchorsOfAHandle) {
    const int32_t index = Make(rectTool);
    int32_t count = 0;
    // The tool allocates the array and the caller frees it. The order is left top, right bottom,
    // left bottom, right top, not a walk round the rectangle.
    TPoint* points = rectTool->ReferencePoints(contents, index, &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(points[0], TPoint(F(10), F(10)));
    EXPECT_EQ(points[1], TPoint(F(110), F(110)));
    EXPECT_EQ(points[2], TPoint(F(10), F(110)));
    EXPECT_EQ(points[3], TPoint(F(110), F(10)));
    Free(points);
    const TPoint lt(F(10), F(10)), rb(F(110), F(110));
    struct TCase {
        int32_t handle;
        TPoint anchor, mover;
        int32_t answer;
    } cases[] = {{0, rb, lt, 0}, {3, lt, rb, 0}, {4, rb, lt, 1}, {7, lt, rb, 2}};
    // The anchor is the point that stays while the mover is dragged, so the two are opposite
    // corners. The answer separates corner handles, 0 here, from the side handles 4 and 7, which
    // give 1 and 2.
    for (const TCase& c : cases) {
        const THitData hit = THitData::OfHandle(index, static_cast<int16_t>(c.handle));
        TPoint anchor, mover;
        EXPECT_EQ(rectTool->SetAnchorMover(contents, hit, &anchor, &mover, 0), c.answer);
        EXPECT_EQ(anchor, c.anchor) << c.handle;
        EXPECT_EQ(mover, c.mover) << c.handle;
    }
    // Handle 8 is past the last one and also answers 0, the same as a corner, so a caller can tell
    // the two apart only by the points being left as they were.
    TPoint untouched(1, 2), also(3, 4);
    EXPECT_EQ(
        rectTool->SetAnchorMover(contents, THitData::OfHandle(index, 8), &untouched, &also, 0), 0);
    EXPECT_EQ(untouched, TPoint(1, 2));
}

// The object is tested twice, once by drawing it into a focus that collects hits and once through
// the tool's HitTest. In both, the middle of an object without a fill counts only when transparent
// parts are asked for.
TEST_F(RectTools, AnUnfilledObjectIsHitInsideOnlyWhenTransparencyCounts) {
    TTestWindow window(u"VorlanoRectHitWindow", &DefWindowProcW, 200, 200);
    TInteractive focus(window.hwnd);
    focus->SetPixelAlignment(false);
    const int32_t index = Make(rectTool); // no fill, no border, no tenant
    THandle handle;
    uint32_t size = 0;
    contents->GetObjectData(index, &handle, &size, false);
    auto* hits = static_cast<Sorvex::IFocusHitTest*>(
        focus.focus->AcquireInterface(Sorvex::kIID_IFocusHitTest));
    ASSERT_NE(hits, nullptr);
    for (const auto& [flags, hitInside] :
         {std::pair{kDrawFlagFill, false},
          std::pair<uint16_t, bool>{kDrawFlagFill | kDrawFlagHitTransparent, true}}) {
        TPoint where(F(60), F(60));
        // Drawing must come between BeginHitTest and EndHitTest, since the focus gathers what
        // covers the point during that time and reports it at the end.
        hits->BeginHitTest(&where, nullptr, 0, 0);
        rectTool->Draw(contents, index, &handle, size, focus.focus, flags, true);
        THitDescription found;
        hits->EndHitTest(&found, nullptr, nullptr);
        EXPECT_EQ(found.part != 0, hitInside) << flags;
    }
    // The interface was acquired with a reference of its own, which is given back here once the
    // drawing pass is done.
    hits->Release();
    TViewHitTest test;
    test.point = TPoint(F(60), F(60));
    TSingleObjHitData hit;
    EXPECT_FALSE(
        rectTool->HitTest(0, &test, contents, index, &handle, size, &hit, focus.focus, false));
    EXPECT_TRUE(rectTool->HitTest(kHitModeTransparent, &test, contents, index, &handle, size, &hit,
                                  focus.focus, false));
    EXPECT_EQ(hit.part, kHitPartBody) << "no fill style: the body itself";
    contents->ReleaseObjectData(index, &handle, false);
}

// The tool must raise kStatusMissing for a null focus and not answer a plain miss. The record is
// still held after the error, so the test releases it itself.
TEST_F(RectTools, AHitTestNeedsAFocus) {
    const int32_t index = Make(rectTool);
    THandle handle;
    uint32_t size = 0;
    contents->GetObjectData(index, &handle, &size, false);
    TViewHitTest test;
    TSingleObjHitData hit;
    EXPECT_ERROR_STATUS(
        rectTool->HitTest(0, &test, contents, index, &handle, size, &hit, nullptr, false),
        kStatusMissing);
    contents->ReleaseObjectData(index, &handle, false);
}

} // namespace
