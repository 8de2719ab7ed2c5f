/*
 * Builds small metafiles in memory, plays them and checks what was drawn, measured or refused.
 * Most plays go through TPlay, which runs the drawer onto a recording focus and keeps the shapes,
 * the error code and the object count for the checks. The mapping tests read only the scales or
 * sizes a parser arrives at, and the last two draw a metafile shape on a real canvas and look at
 * its pixels. The drawing scale and the metafile player are globals, so a test that changes one
 * must see it put back. Old records carry most coordinates in reverse, y before x, while the
 * enhanced ones carry x first.
 */
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream_status.h"
#include "graphics/focus/metafile_player.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/values/point_to_pixel.h"
#include "pictures/tests/wmf/wmf_builder.h"
#include "pictures/wmf/wmf_drawer.h"
#include "pictures/wmf/wmf_size_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr uint16_t kSaveDC = 0x001E;
constexpr uint16_t kSetMapMode = 0x0103;
constexpr uint16_t kSetROP2 = 0x0104;
constexpr uint16_t kRestoreDC = 0x0127;
constexpr uint16_t kSelectObject = 0x012D;
constexpr uint16_t kDeleteObject = 0x01F0;
constexpr uint16_t kSetWindowOrg = 0x020B;
constexpr uint16_t kSetWindowExt = 0x020C;
constexpr uint16_t kSetViewportExt = 0x020E;
constexpr uint16_t kLineTo = 0x0213;
constexpr uint16_t kMoveTo = 0x0214;
constexpr uint16_t kCreatePen = 0x02FA;
constexpr uint16_t kCreateBrush = 0x02FC;
constexpr uint16_t kPolygon = 0x0324;
constexpr uint16_t kScaleWindowExt = 0x0410;
constexpr uint16_t kRectangle = 0x041B;
constexpr uint16_t kExtFloodFill = 0x0548;
constexpr uint16_t kPie = 0x081A;
constexpr uint16_t kArc = 0x0817;

constexpr uint32_t kEmrPolygon16 = 86;
constexpr uint32_t kEmrPolyPolygon16 = 91;
constexpr uint32_t kEmrRectangle = 43;
constexpr uint32_t kEmrEllipse = 42;
constexpr uint32_t kEmrCreateBrush = 39;
constexpr uint32_t kEmrSelectObject = 37;
constexpr uint32_t kEmrBeginPath = 59;
constexpr uint32_t kEmrEndPath = 60;
constexpr uint32_t kEmrStrokePath = 64;
constexpr uint32_t kEmrMoveTo = 27;
constexpr uint32_t kEmrLineTo = 54;
constexpr uint32_t kEmrGdiComment = 70;
// Stock objects have the top bit set, which keeps them apart from the small handles that create
// records assign.
constexpr uint32_t kStockNullPen = 0x80000008;
constexpr uint32_t kStockFont = 0x8000000A;

// Red sits in the lowest byte, the reverse of the canvas's pixels: kRed is 0x0000FF here and
// 0xFFFF0000 when read back from the canvas.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;

// Whole units as 16.16 fixed point: P(2) is 131072.
constexpr Fixed P(int32_t v) {
    return v << 16;
}

// A pen (style, width, colour) and a brush (style, colour) as old records.
TOldMetafile& Pen(TOldMetafile& m, int32_t style, int32_t width, uint32_t colour) {
    // The width is a point of which only x counts, hence the 0 after it. The colour spans two
    // 16-bit words, low word first: kBlue, 0xFF0000, becomes 0 and 0xFF.
    return m.Record(kCreatePen, {style, width, 0, int32_t(colour & 0xFFFF), int32_t(colour >> 16)});
}
// The hatch matters only to a hatched brush, so the other styles leave it 0.
TOldMetafile& Brush(TOldMetafile& m, int32_t style, uint32_t colour, int32_t hatch = 0) {
    return m.Record(kCreateBrush, {style, int32_t(colour & 0xFFFF), int32_t(colour >> 16), hatch});
}

// Gives the drawing's scale between points and pixels a value for one test.
class WMFTest : public ::testing::Test {
protected:
    // The scale is a global that tests overwrite; without the saved copy a later test would run at
    // the scale of an earlier one.
    void SetUp() override { saved = gPointToPixel; }
    void TearDown() override { gPointToPixel = saved; }
    TCPoint saved;
};

// Plays the bytes onto a recording focus; answers the error code of a failed play (0 when it
// ended well).
struct TPlay {
    // The whole play happens in the constructor, so the results can be read as soon as the object
    // exists. The kind must match the builder that made the bytes.
    explicit TPlay(const std::vector<uint8_t>& bytes, int32_t kind = kMetaFilePlain) {
        focus = new TRecordingMetafileFocus;
        TPtrStream stream(bytes.data(), int32_t(bytes.size()));
        TWMFDrawer drawer(focus);
        try {
            drawer.ReadWMFData(&stream, kind);
        } catch (CException* e) {
            // Exceptions are thrown as pointers to counted objects, so the handler releases what
            // it caught. One that carries no error code is reported as -1, which keeps it apart
            // from a play that ended well.
            auto* error = dynamic_cast<CErrorException*>(e);
            status = error ? error->ErrorCode() : -1;
            e->Release();
        }
        // Read while the drawer still exists, and after a failed play as well, so that damaged
        // files can be checked for stray objects.
        objects = drawer.ObjectCount();
    }
    // The recorded shapes belong to the focus, so references into them are good only while the
    // TPlay lives.
    ~TPlay() { focus->Release(); }
    TRecordingMetafileFocus* focus;
    int32_t status = 0;
    size_t objects = 0;
};

// At one pixel a point, a unit of the default map mode is exactly one point, so the expected
// numbers are those in the records.
TEST_F(WMFTest, ARectangleIsFilledWithTheBrushThenOutlinedWithThePen) {
    gPointToPixel = TCPoint(kFixedOne, kFixedOne);
    TOldMetafile m;
    Pen(m, 0, 2, kRed);
    Brush(m, 0, kGreen);
    // Old records name an object by its position in the order of creation: the pen is 0 and the
    // brush 1.
    m.Record(kSelectObject, {0}).Record(kSelectObject, {1});
    // The parameters run bottom, right, top, left, while TRect takes left, top, right, bottom:
    // {40, 30, 20, 10} comes out as (10, 20, 30, 40).
    m.Record(kRectangle, {40, 30, 20, 10}).End();
    TPlay play(m.bytes);
    EXPECT_EQ(play.status, 0);
    ASSERT_EQ(play.focus->drawn.size(), 2u);
    const TDrawnShape& fill = play.focus->drawn[0];
    const TDrawnShape& frame = play.focus->drawn[1];
    EXPECT_EQ(fill.kind, kShapeRect);
    EXPECT_EQ(fill.fill, 7);
    EXPECT_EQ(fill.colour, ColorOf(kGreen));
    EXPECT_EQ(fill.rect, TRect(P(10), P(20), P(30), P(40)));
    EXPECT_EQ(frame.fill, kFillClosedFrame);
    EXPECT_EQ(frame.colour, ColorOf(kRed));
    EXPECT_EQ(frame.lineWidth, P(2));
    // The play's own state and nothing more is left behind.
    EXPECT_EQ(play.focus->depth, 0);
    EXPECT_EQ(play.focus->saves, 1);
}

// Style 5 is the null pen. The line and the rectangle's fill pass make two shapes; an outline
// drawn in spite of the null pen would make a third.
TEST_F(WMFTest, ANullPenHidesOutlinesButLinesStillDrawWithItsInk) {
    gPointToPixel = TCPoint(kFixedOne, kFixedOne);
    TOldMetafile m;
    Pen(m, 5, 1, kBlue);
    Brush(m, 1, kGreen); // a hollow brush
    m.Record(kSelectObject, {0}).Record(kSelectObject, {1});
    m.Record(kMoveTo, {5, 5}).Record(kLineTo, {15, 25});
    m.Record(kRectangle, {40, 30, 20, 10}).End();
    TPlay play(m.bytes);
    ASSERT_EQ(play.focus->drawn.size(), 2u);
    const TDrawnShape& line = play.focus->drawn[0];
    EXPECT_EQ(line.kind, kShapeLine);
    EXPECT_EQ(line.colour, ColorOf(kBlue));
    // Both move and line records give y first, so {15, 25} ends at x 25, y 15.
    EXPECT_EQ(line.points, (std::vector<TPoint>{{P(5), P(5)}, {P(25), P(15)}}));
    // The hidden brush still runs its fill pass, with no colour.
    EXPECT_EQ(play.focus->drawn[1].kind, kShapeRect);
    EXPECT_EQ(play.focus->drawn[1].fill, 3);
    EXPECT_EQ(play.focus->drawn[1].colour.kind, kColorTransparent);
}

// Modes that mix the pen with the destination are tried only with a pen that settles the result.
// Masking with the inverse of white gives black over any background, and merging with the inverse
// of black gives white.
TEST_F(WMFTest, MixModesWithAColourMeaningChangeThePensInk) {
    struct TCase {
        int32_t rop2;
        uint32_t pen;
        bool drawn;
        TDirectColor expected;
    };
    const TCase cases[] = {
        {13, kRed, true, ColorOf(kRed)},                             // R2_COPYPEN
        {4, kRed, true, TDirectColor(kColorRGB, 0, 0xFFFF, 0xFFFF)}, // R2_NOTCOPYPEN
        {1, kRed, true, ColorOf(0)},                                 // R2_BLACK
        {16, kRed, true, ColorOf(0xFFFFFF)},                         // R2_WHITE
        {3, 0xFFFFFF, true, ColorOf(0)},                             // R2_MASKNOTPEN
        {12, 0, true, ColorOf(0xFFFFFF)},                            // R2_MERGENOTPEN
        {11, kRed, false, {}},                                       // R2_NOP
    };
    for (const TCase& c : cases) {
        TOldMetafile m;
        Pen(m, 0, 1, c.pen);
        m.Record(kSelectObject, {0}).Record(kSetROP2, {c.rop2});
        // A polygon record holds its count and then its points with x first, unlike the
        // rectangle's reversed order.
        m.Record(kPolygon, {3, 0, 0, 10, 0, 10, 10}).End();
        TPlay play(m.bytes);
        // The fill pass comes first, so the pen's ink is that of the second shape. R2_NOP must
        // suppress the fill as well as the outline, hence no shapes at all.
        ASSERT_EQ(play.focus->drawn.size(), c.drawn ? 2u : 0u) << c.rop2;
        if (c.drawn) {
            EXPECT_EQ(play.focus->drawn[1].colour, c.expected) << c.rop2;
        }
    }
}

// Later records rely on the reuse: if the blue brush were appended at position 2, selecting 0
// would not find it. The count of 2 shows that the freed place was filled and the table did not
// grow.
TEST_F(WMFTest, AnOldMetafileReusesThePositionOfADeletedObject) {
    TOldMetafile m;
    Brush(m, 0, kRed);   // position 0
    Brush(m, 0, kGreen); // position 1
    m.Record(kDeleteObject, {0});
    Brush(m, 0, kBlue); // position 0 again
    m.Record(kSelectObject, {0}).Record(kRectangle, {4, 3, 2, 1}).End();
    TPlay play(m.bytes);
    EXPECT_EQ(play.objects, 2u);
    ASSERT_FALSE(play.focus->drawn.empty());
    EXPECT_EQ(play.focus->drawn[0].colour, ColorOf(kBlue));
}

TEST_F(WMFTest, ArcsAreFilledThenOutlinedAndOnlyPiesCloseThroughTheCentre) {
    for (const auto& [function, wedge] : {std::pair{kArc, 0}, std::pair{kPie, 1}}) {
        TOldMetafile m;
        // The parameters are the end point, the start point and the box, with y first: the arc
        // runs from (20, 10) to (10, 0) in the box (0, 0, 20, 20).
        m.Record(function, {0, 10, 10, 20, 20, 20, 0, 0}).End();
        TPlay play(m.bytes);
        ASSERT_EQ(play.focus->drawn.size(), 2u);
        EXPECT_EQ(play.focus->drawn[0].kind, kShapeArc);
        EXPECT_EQ(play.focus->drawn[0].fill, 3);
        EXPECT_EQ(play.focus->drawn[1].fill, kFillOpenFrame);
        // The focus keeps only the last arc it was given, so this looks at the outline pass.
        EXPECT_EQ(play.focus->arc.wedge, wedge);
        EXPECT_EQ(play.focus->drawn[0].rect, TRect(0, 0, P(20), P(20)));
    }
}

// The mapping state a walk leaves, through a parser that draws nothing.
struct TMapping : TWMFParser {
    // The walk runs to the end record before the constructor returns, so the scales read
    // afterwards are the final ones. An error is not caught here and would fail the test.
    explicit TMapping(const std::vector<uint8_t>& bytes, int32_t kind = kMetaFilePlain) {
        TPtrStream stream(bytes.data(), int32_t(bytes.size()));
        ReadWMFData(&stream, kind);
    }
};

// A scale is points per unit in 16.16, cut to a whole number. At 96 pixels an inch a pixel is
// 72/96 = 0.75 point, or 49152. With 1440 units an inch a unit is 0.05 point, 3276.8, which
// becomes 3276. A tenth of a millimetre is 72/254 point, or 18577.
TEST_F(WMFTest, TheMapModeAndTheExtentsGiveTheScales) {
    gPointToPixel = TCPoint(0x15555, 0x15555); // 96 pixels an inch
    struct TCase {
        const char* name;
        TOldMetafile metafile;
        Fixed x, y;
    };
    TCase cases[] = {
        {"placeable, 1440 units an inch", TOldMetafile(true), 3276, 3276},
        {"MM_TEXT", TOldMetafile(), 49152, 49152},
        {"MM_LOMETRIC: y grows upwards", TOldMetafile(), 18577, -18577},
        {"MM_HIMETRIC ignores the viewport extent", TOldMetafile(), 1857, -1857},
        {"MM_ANISOTROPIC", TOldMetafile(), 4915, 4915},
        {"a zero denominator leaves the extents", TOldMetafile(), 4915, 4915},
    };
    cases[2].metafile.Record(kSetMapMode, {2});
    // The metric modes have a fixed unit size, so this extent must not alter the scale.
    cases[3].metafile.Record(kSetMapMode, {3}).Record(kSetViewportExt, {100, 200});
    // Window extents of 2000 x 1000 units over a viewport of 200 x 100 pixels give a tenth of a
    // pixel a unit: 0.1 * 0.75 * 65536 = 4915. The last case starts from the same records and must
    // end with the same scale.
    for (int i : {4, 5}) {
        cases[i].metafile.Record(kSetMapMode, {8}).Record(kSetWindowExt, {1000, 2000});
        cases[i].metafile.Record(kSetViewportExt, {100, 200});
    }
    // The parameters are y denominator, y numerator, x denominator, x numerator; both denominators
    // are 0, and dividing by them must not be tried.
    cases[5].metafile.Record(kScaleWindowExt, {0, 1, 0, 1});
    for (TCase& c : cases) {
        // The end record is added only now, since the cases above were still gaining records.
        c.metafile.End();
        TMapping mapping(c.metafile.bytes);
        EXPECT_EQ(mapping.XScale(), c.x) << c.name;
        EXPECT_EQ(mapping.YScale(), c.y) << c.name;
    }
}

TEST_F(WMFTest, SavedStatesRestoreTheMappingAndAreUnwoundAtTheEnd) {
    gPointToPixel = TCPoint(kFixedOne, kFixedOne);
    TOldMetafile m;
    // If the restore did not bring back the window origin, the rectangle below would land 10 units
    // up and to the left.
    m.Record(kSaveDC, {}).Record(kSetWindowOrg, {10, 10}).Record(kRestoreDC, {-1});
    // The last save has no restore of its own. The play must undo it at the end: three saves from
    // the records and the play's own make 4, yet the depth returns to 0.
    m.Record(kSaveDC, {}).Record(kRestoreDC, {-1}).Record(kSaveDC, {});
    m.Record(kRectangle, {4, 3, 2, 1}).End();
    TPlay play(m.bytes);
    ASSERT_EQ(play.focus->drawn.size(), 2u);
    EXPECT_EQ(play.focus->drawn[0].rect, TRect(P(1), P(2), P(3), P(4)));
    EXPECT_EQ(play.focus->saves, 4);
    EXPECT_EQ(play.focus->depth, 0);
}

// The null stock pen removes the outlines, so three figures give three shapes. Selecting a stock
// font and reading a comment must neither draw nor stop the play.
TEST_F(WMFTest, AnEnhancedMetafileIsScaledSoThatItsBoundsFillItsFrame) {
    // 3529 hundredths of a millimetre over 100 device units: 65533/65536 points a unit.
    constexpr Fixed kScale = 3529 * 1857 / 100;
    TEnhancedMetafile m({0, 0, 100, 100}, {0, 0, 3529, 3529});
    // An enhanced create record states the handle itself, here 1, and does not take the first free
    // place as an old one does.
    m.Record(kEmrCreateBrush, {1, 0, kRed, 0}).Record(kEmrSelectObject, {1});
    m.Record(kEmrSelectObject, {kStockNullPen}).Record(kEmrSelectObject, {kStockFont});
    m.Record(kEmrGdiComment, {0});
    m.Record(kEmrRectangle, {10, 20, 30, 40}).Record(kEmrEllipse, {0, 0, 10, 10});
    // The 32-bit words are four for the bounds and the point count; the points follow as 16-bit
    // pairs.
    m.Record16(kEmrPolygon16, {0, 0, 0, 0, 3}, {0, 0, 10, 0, 10, 10}).End();
    TPlay play(m.bytes, kMetaFileEnhanced);
    EXPECT_EQ(play.status, 0);
    ASSERT_EQ(play.focus->drawn.size(), 3u);
    EXPECT_EQ(play.focus->drawn[0].kind, kShapeRect);
    EXPECT_EQ(play.focus->drawn[0].fill, 3);
    EXPECT_EQ(play.focus->drawn[0].colour, ColorOf(kRed));
    EXPECT_EQ(play.focus->drawn[0].rect, TRect(10 * kScale, 20 * kScale, 30 * kScale, 40 * kScale));
    EXPECT_EQ(play.focus->drawn[1].kind, kShapeOval);
    EXPECT_EQ(play.focus->drawn[2].points,
              (std::vector<TPoint>{{0, 0}, {10 * kScale, 0}, {10 * kScale, 10 * kScale}}));
}

// The path must reach the focus as a single shape, however long it is. Its start is one point and
// each line adds a cubic's three more, so 10000 lines give 30001 points.
TEST_F(WMFTest, APathsLinesBecomeCubicsDrawnWhole) {
    TEnhancedMetafile m({0, 0, 100, 100}, {0, 0, 3529, 3529});
    m.Record(kEmrBeginPath, {}).Record(kEmrMoveTo, {0, 0});
    for (int i = 1; i <= 10000; ++i)
        m.Record(kEmrLineTo, {i % 100, i / 100});
    m.Record(kEmrEndPath, {}).Record(kEmrStrokePath, {0, 0, 0, 0}).End();
    TPlay play(m.bytes, kMetaFileEnhanced);
    EXPECT_EQ(play.status, 0);
    ASSERT_EQ(play.focus->drawn.size(), 1u);
    EXPECT_EQ(play.focus->drawn[0].kind, kShapeCubics);
    EXPECT_EQ(play.focus->drawn[0].fill, kFillOpenFrame);
    EXPECT_EQ(play.focus->drawn[0].points.size(), 1u + 3u * 10000u);
}

// Two outcomes are told apart. Where the record's size is wrong the next record cannot be found,
// so the play fails with a status; where only the contents are wrong, that record is dropped and
// the play goes on.
TEST_F(WMFTest, DamagedMetafilesFailClearlyOrLoseOnlyTheirBadRecords) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t kind;
        int32_t status;
        size_t drawn;
    };
    TOldMetafile zero, beyond, noEnd, shortPolygon, unknown;
    // These two write a bare size and function by hand, because Record would fill in the right
    // size.
    zero.U32(0), zero.U16(kRectangle);
    beyond.U32(1000), beyond.U16(kRectangle);
    noEnd.Record(kRectangle, {4, 3, 2, 1});
    // The record claims 30000 points and holds one. It is skipped, and the rectangle after it
    // still gives its fill and its outline, which are the 2 shapes expected.
    shortPolygon.Record(kPolygon, {30000, 0, 0}).Record(kRectangle, {4, 3, 2, 1}).End();
    unknown.Record(kExtFloodFill, {0, 0, 0, 0, 0}).Record(kRectangle, {4, 3, 2, 1}).End();
    // The copies are taken here, while tiny is still only a header; the next line adds its broken
    // record, which they must not inherit.
    TEnhancedMetafile tiny({0, 0, 10, 10}, {0, 0, 10, 10}), hugeCounts = tiny, hugeIndex = tiny;
    tiny.U32(kEmrRectangle), tiny.U32(4);
    hugeCounts.Record(kEmrPolyPolygon16, {0, 0, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}).End();
    // The header declares 16 handles, so this index must be turned down without growing the table
    // to reach it.
    hugeIndex.Record(kEmrCreateBrush, {0x7FFFFFFF, 0, 0, 0}).End();
    const TCase cases[] = {
        {"a record of no size", zero.bytes, kMetaFilePlain, kStatusBadMetafile, 0},
        {"a record beyond the data", beyond.bytes, kMetaFilePlain, kStatusBadMetafile, 0},
        {"no end record", noEnd.bytes, kMetaFilePlain, kStatusStreamPastEnd, 2},
        {"a polygon longer than its record", shortPolygon.bytes, kMetaFilePlain, 0, 2},
        {"an unknown record ends the picture", unknown.bytes, kMetaFilePlain, 0, 0},
        {"an enhanced record shorter than its header", tiny.bytes, kMetaFileEnhanced,
         kStatusBadMetafile, 0},
        {"counts beyond the record", hugeCounts.bytes, kMetaFileEnhanced, 0, 0},
        {"an object index beyond the handles", hugeIndex.bytes, kMetaFileEnhanced, 0, 0},
    };
    for (const TCase& c : cases) {
        TPlay play(c.bytes, c.kind);
        EXPECT_EQ(play.status, c.status) << c.name;
        EXPECT_EQ(play.focus->drawn.size(), c.drawn) << c.name;
        // The state saved at the start must be restored even when the play ends by an exception.
        EXPECT_EQ(play.focus->depth, 0) << c.name;
        EXPECT_EQ(play.objects, 0u) << c.name;
    }
}

TEST_F(WMFTest, MetafilesAreMeasuredInPoints) {
    gPointToPixel = TCPoint(kFixedOne, kFixedOne);
    TRect size;
    TOldMetafile placeable(true);
    placeable.End();
    TPtrStream one(placeable.bytes.data(), int32_t(placeable.bytes.size()));
    EXPECT_TRUE(TWMFSizeParser().GetSizeOfOldWMF(&one, &size));
    // 1440 units at 1440 an inch are exactly 72 points. The size cannot come from the truncated
    // scale, as 1440 * 3276 falls 1152 short of P(72).
    EXPECT_EQ(size, TRect(0, 0, P(72), P(36)));

    TOldMetafile plain;
    plain.End();
    TPtrStream two(plain.bytes.data(), int32_t(plain.bytes.size()));
    // With neither a placeable header nor extents there is nothing to measure, so the size falls
    // back to 100 x 100 points. The answer is true only for the placeable file; the anisotropic
    // one below gets a size but still answers false.
    EXPECT_FALSE(TWMFSizeParser().GetSizeOfOldWMF(&two, &size));
    EXPECT_EQ(size, TRect(0, 0, P(100), P(100)));

    gPointToPixel = TCPoint(0x15555, 0x15555);
    TOldMetafile anisotropic;
    anisotropic.Record(kSetMapMode, {8}).Record(kSetWindowExt, {1000, 2000});
    anisotropic.Record(kSetViewportExt, {100, 200}).End();
    TPtrStream three(anisotropic.bytes.data(), int32_t(anisotropic.bytes.size()));
    EXPECT_FALSE(TWMFSizeParser().GetSizeOfOldWMF(&three, &size));
    EXPECT_EQ(size, TRect(0, 0, 2000 * 4915, 1000 * 4915)); // about 150 x 75 points

    TEnhancedMetafile enhanced({0, 0, 100, 100}, {0, 0, 2540, 2540});
    enhanced.End();
    TPtrStream four(enhanced.bytes.data(), int32_t(enhanced.bytes.size()));
    TWMFSizeParser().GetSizeOfEMF(&four, &size);
    // The size comes from the frame, in hundredths of a millimetre, and not from the bounds: 2540
    // is one inch, and 2540 * 1857 is just under 72 points.
    EXPECT_EQ(size, TRect(0, 0, 2540 * 1857, 2540 * 1857));
}

TEST_F(WMFTest, TheDrawingFocusPlaysAMetafileShapeToPixels) {
    // The fixture restores only the scale, so the player is kept here and put back by the last
    // line. The checks between are EXPECTs, which do not leave the test early.
    const TMetaFilePlayer before = gMetaFilePlayer;
    InstallMetafilePlayer();
    TOffscreenFocus canvas(100, 100, 0xFFFFFFFF);
    // 65536/1857 hundredths of a millimetre a unit: one point.
    TEnhancedMetafile m({0, 0, 100, 100}, {0, 0, 3529, 3529});
    m.Record(kEmrCreateBrush, {1, 0, kRed, 0}).Record(kEmrSelectObject, {1});
    m.Record(kEmrSelectObject, {kStockNullPen});
    m.Record(kEmrRectangle, {10, 20, 30, 40});
    // A hollow brush, so the inner rectangle must paint nothing: the pixel at (20, 30) lies inside
    // it and is still red.
    m.Record(kEmrCreateBrush, {2, 1, 0, 0}).Record(kEmrSelectObject, {2});
    m.Record(kEmrRectangle, {12, 22, 28, 38}).End();
    auto* stream = new TPtrStream(m.bytes.data(), int32_t(m.bytes.size()));
    TMetaFileInfo info{MetaFileInfoWord(kMetaFileEnhanced), stream->UnknownInterface(), {}};
    RShape shape;
    shape.SetMetaFile(&info);
    // The test gives up its own reference; drawing, and the position check below, depend on the
    // one held through the shape.
    stream->Release();
    EXPECT_EQ(canvas.focus->DrawShape(shape), 0);
    EXPECT_EQ(canvas.Pixel(20, 30), 0xFFFF0000u);
    EXPECT_EQ(canvas.Pixel(11, 21), 0xFFFF0000u);
    EXPECT_EQ(canvas.Pixel(50, 50), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.Pixel(5, 5), 0xFFFFFFFFu);
    // The stream is back where it was, so the shape draws again the same.
    EXPECT_EQ(stream->GetPos(), 0);
    gMetaFilePlayer = before;
}

TEST_F(WMFTest, ABitmapIsDrawnStretchedIntoItsDestination) {
    const TMetaFilePlayer before = gMetaFilePlayer;
    InstallMetafilePlayer();
    TOffscreenFocus canvas(100, 100, 0xFFFFFFFF);
    // A 2 x 2 24-bit bitmap, bottom row first (blue, green / red, white), drawn over 40 x 40
    // points at (10, 10). The header and the bits follow the record's fixed part (80 bytes).
    TEnhancedMetafile m({0, 0, 100, 100}, {0, 0, 3529, 3529});
    m.U32(81);
    // The record is written by hand because its tail is bytes, not words. The size counts the
    // fixed part, a 40-byte bitmap header and 16 bytes of pixels, and must agree with the offsets
    // 80 and 120 in the words below.
    m.U32(80 + 40 + 16);
    for (int64_t w : {0, 0, 0, 0, 10, 10, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0xCC0020, 40, 40})
        m.U32(uint32_t(w));
    // The bitmap header starts with its own size, width and height; a positive height is what
    // makes the rows run from the bottom up.
    for (int64_t w : {40, 2, 2})
        m.U32(uint32_t(w));
    m.U16(1), m.U16(24);
    // The other six fields stay 0, which means no compression and no colour table; they bring the
    // header to 40 bytes.
    for (int i = 0; i < 6; ++i)
        m.U32(0);
    // A row is two pixels of three bytes, padded from 6 to 8.
    const uint8_t pixels[16] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    m.bytes.insert(m.bytes.end(), pixels, pixels + 16);
    m.End();
    auto* stream = new TPtrStream(m.bytes.data(), int32_t(m.bytes.size()));
    TMetaFileInfo info{MetaFileInfoWord(kMetaFileEnhanced), stream->UnknownInterface(), {}};
    RShape shape;
    shape.SetMetaFile(&info);
    stream->Release();
    EXPECT_EQ(canvas.focus->DrawShape(shape), 0);
    // Scaled smoothly: each quarter's centre within a few steps of its pixel's colour.
    const auto near = [&](int x, int y, uint32_t expected) {
        const uint32_t got = canvas.Pixel(x, y);
        // Compares the three colour channels and leaves out alpha, allowing a difference of 24 out
        // of 255 in each.
        for (int shift : {0, 8, 16})
            if (std::abs(int((got >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 24)
                return false;
        return true;
    };
    EXPECT_TRUE(near(20, 20, 0xFFFF0000u)); // the top row: red, white
    EXPECT_TRUE(near(40, 20, 0xFFFFFFFFu));
    EXPECT_TRUE(near(20, 40, 0xFF0000FFu)); // the bottom row: blue, green
    EXPECT_TRUE(near(40, 40, 0xFF00FF00u));
    // The destination ends at 50, so the canvas beyond it must keep its white.
    EXPECT_EQ(canvas.Pixel(60, 60), 0xFFFFFFFFu);
    gMetaFilePlayer = before;
}

} // namespace
