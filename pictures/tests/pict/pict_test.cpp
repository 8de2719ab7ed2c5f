/*
 * Builds small QuickDraw pictures in memory and checks what the drawer draws from them and what
 * the information collector reports. TPlay runs the drawer onto a recording focus and TCollect
 * runs the collector, both inside their constructors, so the results are ready once the object
 * exists. StatusOf turns a thrown CException into a status, with 0 for success. The pixel-map and
 * QuickTime helpers append the longer records by hand, and their lengths and counts must agree
 * with the data written after them. Picture rectangles are given as top, left, bottom, right,
 * while the expected TRect values run left, top, right, bottom.
 */
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream_status.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "pictures/pict/pict_drawer.h"
#include "pictures/pict/pict_info_collector.h"
#include "pictures/tests/jpeg/jpeg_fixtures.h"
#include "pictures/tests/pict/pict_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Named, so that the names stay apart from the other tests' in a unity batch.
namespace pict_tests {

// Whole units as 16.16 fixed point: P(10) is 0xA0000. Values must fit in 16 signed bits.
constexpr Fixed P(int32_t v) {
    return v << 16;
}
// Half a unit, which is also half the width of the default pen, by which framed lines and polygons
// are moved.
constexpr Fixed kHalf = 0x8000;

const TDirectColor kRed(kColorRGB, 0xFFFF, 0, 0);
const TDirectColor kGreen(kColorRGB, 0, 0xFFFF, 0);
const TDirectColor kBlack(kColorRGB, 0, 0, 0);

// Runs the step and answers 0, the error code, or -1 for a CException that carries none. The
// exception is thrown by pointer and released here, after its code has been read. Exceptions of
// other types pass through and fail the test.
int32_t StatusOf(const std::function<void()>& step) {
    try {
        step();
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        const int32_t status = error ? error->ErrorCode() : -1;
        e->Release();
        return status;
    }
    return 0;
}

// Plays the bytes onto a recording focus.
struct TPlay {
    // The stream only needs the bytes while the constructor runs, so a temporary such as b.End()
    // can be passed. A failed play is kept in `status` and what was recorded up to then stays
    // readable in `focus`, which the destructor releases.
    explicit TPlay(const std::vector<uint8_t>& bytes) {
        focus = new TRecordingPICTFocus;
        TPtrStream stream(bytes.data(), int32_t(bytes.size()));
        status = StatusOf([&] { DrawPICTData(&stream, focus); });
    }
    ~TPlay() { focus->Release(); }
    // Needs at least one recorded shape.
    const TDrawnShape& Last() const { return focus->drawn.back(); }
    TRecordingPICTFocus* focus;
    int32_t status = 0;
};

struct TCollect {
    explicit TCollect(const std::vector<uint8_t>& bytes, uint8_t options = 0) {
        // The options must be in place before Collect, which receives them through `info`.
        info.options = options;
        TPtrStream stream(bytes.data(), int32_t(bytes.size()));
        status = StatusOf([&] { collector.Collect(&stream, &info); });
    }
    ~TCollect() {
        // The list of names belongs to the caller of Collect, so it is released here; it is null
        // when there is none.
        if (info.fontNames) info.fontNames->Release();
    }
    // Kept as a member so that a test can still ask it for the resolution and the scale after
    // collecting.
    TPICTInfoCollector collector;
    TPictureInfo info;
    int32_t status = 0;
};

// ---- the opcodes drawn ----

struct TShapeRow {
    // One row: the opcodes to play and the single shape they should give. An empty `rect` or
    // `points` means that this part isn't compared, and for text neither the fill nor the line
    // width is.
    const char* name;
    std::function<void(TPICTBuilder&)> ops;
    int16_t kind; // 0: nothing is drawn
    int16_t fill;
    TRect rect;
    std::vector<TPoint> points;
    TDirectColor colour;
    Fixed lineWidth;
    int32_t tint;
};

TEST(PICTDrawer, EachShapeOpcodeDrawsItsShapeWithTheState) {
    // A line's pen hangs to the right of and below its points. The horizontal line from (10, 10)
    // to (20, 10) with a 2 x 2 pen covers x 10 to 22 and y 10 to 12, so it is expected as a line
    // of width 2 along y = 11 from x = 10 to 22. With the default pen the same rule moves both
    // ends by one half.
    const std::vector<TShapeRow> rows = {
        {"paint rect",
         [](TPICTBuilder& b) { b.Colour(0xFFFF, 0, 0).Op(0x31).Rect(10, 20, 30, 40); },
         kShapeRect,
         kFillPaint,
         TRect(P(20), P(10), P(40), P(30)),
         {},
         kRed,
         kFixedOne,
         kNoTint},
        {"frame oval, 2-point pen",
         [](TPICTBuilder& b) { b.PenSize(2, 2).Op(0x50).Rect(10, 20, 30, 40); },
         kShapeOval,
         kFillClosedFrame,
         TRect(P(20), P(10), P(40), P(30)),
         {},
         kBlack,
         P(2),
         kNoTint},
        {"fill rect, 50% grey pattern",
         [](TPICTBuilder& b) {
             // Four of the eight bits are set in each row, 32 of 64 in all, so the tint is one
             // half, 0x8000.
             b.Pattern(0x0A, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
             b.Op(0x34).Rect(0, 0, 10, 10);
         },
         kShapeRect,
         kFillPaint,
         TRect(0, 0, P(10), P(10)),
         {},
         kBlack,
         kFixedOne,
         0x8000},
        {"paint with an empty pen pattern takes the background colour",
         [](TPICTBuilder& b) {
             // With no bit of the pen pattern set nothing of the foreground shows, so the shape is
             // expected in the plain background colour, without a tint.
             b.Op(0x001B).U16(0).U16(0xFFFF).U16(0);
             b.Pattern(0x09, {0, 0, 0, 0, 0, 0, 0, 0});
             b.Op(0x31).Rect(0, 0, 10, 10);
         },
         kShapeRect,
         kFillPaint,
         TRect(0, 0, P(10), P(10)),
         {},
         kGreen,
         kFixedOne,
         kNoTint},
        {"frame with pen size 0",
         [](TPICTBuilder& b) { b.PenSize(0, 0).Op(0x30).Rect(0, 0, 9, 9); },
         0,
         0,
         {},
         {},
         kBlack,
         0,
         0},
        {"horizontal line, 2 x 2 pen",
         [](TPICTBuilder& b) { b.PenSize(2, 2).Op(0x20).I16(10).I16(10).I16(10).I16(20); },
         kShapeLine,
         kFillOpenFrame,
         {},
         {{P(10), P(11)}, {P(22), P(11)}},
         kBlack,
         P(2),
         kNoTint},
        {"short line, thin pen",
         [](TPICTBuilder& b) { b.Op(0x22).I16(5).I16(5).U8(3).U8(4); },
         kShapeLine,
         kFillOpenFrame,
         {},
         {{P(5) + kHalf, P(5) + kHalf}, {P(8) + kHalf, P(9) + kHalf}},
         kBlack,
         kFixedOne,
         kNoTint},
        {"frame round rect",
         [](TPICTBuilder& b) { b.Op(0x000B).I16(4).I16(6).Op(0x40).Rect(1, 2, 3, 4); },
         kShapeRoundRect,
         kFillClosedFrame,
         {},
         {},
         kBlack,
         kFixedOne,
         kNoTint},
        {"paint arc",
         [](TPICTBuilder& b) { b.Op(0x61).Rect(10, 20, 30, 40).I16(90).I16(180); },
         kShapeArc,
         kFillPaint,
         TRect(P(20), P(10), P(40), P(30)),
         {},
         kBlack,
         kFixedOne,
         kNoTint},
        {"frame polygon moves the points by half the pen",
         [](TPICTBuilder& b) {
             // The length 22 counts its own word, 8 bytes of bounds and three points of 4 bytes.
             // Points come as vertical, then horizontal, so 0, 10 is the point (10, 0).
             b.Op(0x70).I16(22).Rect(0, 0, 10, 10).I16(0).I16(0).I16(0).I16(10).I16(10).I16(10);
         },
         kShapePolygons,
         kFillOpenFrame,
         {},
         {{kHalf, kHalf}, {P(10) + kHalf, kHalf}, {P(10) + kHalf, P(10) + kHalf}},
         kBlack,
         kFixedOne,
         kNoTint},
        {"paint region of one band",
         [](TPICTBuilder& b) {
             // The size is 10 bytes for the size word and the bounds plus nine words of rows. Row
             // 10 switches the span 20 to 40 on and row 30 switches it off again; 0x7FFF ends each
             // row and, once more, the region. That leaves a rectangle from (20, 10) to (40, 30).
             b.Op(0x81).I16(10 + 18).Rect(10, 20, 30, 40);
             for (int16_t v : {10, 20, 40, 0x7FFF, 30, 20, 40, 0x7FFF, 0x7FFF})
                 b.I16(v);
         },
         kShapePolygons,
         kFillPaint,
         {},
         {{P(20), P(10)}, {P(40), P(10)}, {P(40), P(30)}, {P(20), P(30)}},
         kBlack,
         kFixedOne,
         kNoTint},
        {"text",
         [](TPICTBuilder& b) { b.Text(30, 10, "Hi"); },
         kShapeText,
         kFillPaint,
         {},
         {},
         kBlack,
         kFixedOne,
         kNoTint},
        {"thick diagonal line paints the swept pen",
         [](TPICTBuilder& b) { b.PenSize(4, 4).Op(0x20).I16(10).I16(10).I16(20).I16(30); },
         kShapePolygons,
         kFillPaint,
         {},
         {{P(10), P(10)},
          {P(14), P(10)},
          {P(34), P(20)},
          {P(34), P(24)},
          {P(30), P(24)},
          {P(10), P(14)},
          {P(10), P(10)}},
         kBlack,
         P(4),
         kNoTint},
    };
    for (const TShapeRow& row : rows) {
        SCOPED_TRACE(row.name);
        TPICTBuilder b;
        // Without a clip first the shapes would be drawn under an empty one.
        b.Clip(0, 0, 100, 100);
        row.ops(b);
        TPlay play(b.End());
        EXPECT_EQ(play.status, 0);
        if (row.kind == 0) {
            EXPECT_TRUE(play.focus->drawn.empty());
            continue;
        }
        ASSERT_EQ(play.focus->drawn.size(), 1u);
        const TDrawnShape& d = play.Last();
        EXPECT_EQ(d.kind, row.kind);
        if (row.kind != kShapeText) {
            EXPECT_EQ(d.fill, row.fill);
        }
        if (!(row.rect == TRect())) {
            EXPECT_EQ(d.rect, row.rect);
        }
        // For the thick diagonal the pen's 4 x 4 square is swept from (10, 10) to (30, 20): the
        // hull has six corners, and the first is repeated to close it, which makes seven points.
        // The search below would find a repeated point once and be content, so the count is
        // compared as well.
        if (!row.points.empty()) {
            // Polygons may start at any corner of the hull; compare as sets.
            EXPECT_EQ(d.points.size(), row.points.size());
            for (const TPoint& p : row.points)
                EXPECT_NE(std::find(d.points.begin(), d.points.end(), p), d.points.end())
                    << p.x / 65536.0 << ", " << p.y / 65536.0;
        }
        EXPECT_EQ(d.colour, row.colour);
        if (row.kind != kShapeText) {
            EXPECT_EQ(d.lineWidth, row.lineWidth);
        }
        EXPECT_EQ(play.focus->tints.back(), row.tint);
        // The focus has to be left at the depth it started from, whatever was drawn.
        EXPECT_EQ(play.focus->depth, 0);
    }
}

TEST(PICTDrawer, ArcsTakeTheirAnglesAsFractionsOfATurnAndSameArcRepeatsThem) {
    TPICTBuilder b;
    // 90 degrees of 360 is a quarter of a turn, 0x4000, and the full 360 is 0x10000.
    b.Clip(0, 0, 100, 100).Op(0x60).Rect(10, 20, 30, 40).I16(90).I16(360);
    // This opcode takes its rectangle from the arc before it. The two angles it brings are zeros,
    // yet the recorded arc is expected to hold the first arc's angles.
    b.Op(0x69).I16(0).I16(0);
    TPlay play(b.End());
    ASSERT_EQ(play.focus->drawn.size(), 2u);
    EXPECT_EQ(play.focus->arc.startAngle, 0x4000);
    EXPECT_EQ(play.focus->arc.arcAngle, 0x10000);
    EXPECT_EQ(play.focus->drawn[1].rect, play.focus->drawn[0].rect);
    EXPECT_EQ(play.focus->drawn[1].fill, kFillPaint);
}

TEST(PICTDrawer, CoordinatesAreRelativeToTheFrameAndNothingShowsBeforeTheFirstClip) {
    // Frame top 50, left 100: the picture's coordinates lose that corner.
    TPICTBuilder b(true, {50, 100, 150, 300});
    // Comes before any clip: the rectangle still reaches the focus, so two shapes are recorded,
    // but it is drawn under the empty clip.
    b.Op(0x31).Rect(60, 110, 70, 120);
    b.Clip(50, 100, 150, 300).Op(0x31).Rect(60, 110, 70, 120);
    TPlay play(b.End());
    EXPECT_EQ(play.status, 0);
    ASSERT_EQ(play.focus->clips.size(), 2u);
    // The first clip shows nothing; the picture's clip region replaces it.
    EXPECT_EQ(play.focus->clips[0].rect, TRect());
    EXPECT_EQ(play.focus->clips[1].rect, TRect(0, 0, P(200), P(100)));
    ASSERT_EQ(play.focus->drawn.size(), 2u);
    // 110 - 100 and 60 - 50 put the corner at (10, 10).
    EXPECT_EQ(play.focus->drawn[1].rect, TRect(P(10), P(10), P(20), P(20)));
    EXPECT_EQ(play.focus->depth, 0);
}

TEST(PICTDrawer, AVersionOnePictureHasByteOpcodesAndEndsAtFF) {
    TPICTBuilder b(false);
    b.Clip(0, 0, 100, 100).Op(0x31).Rect(1, 2, 3, 4);
    // If the drawer read a length here, as it does in version 2, it would swallow the opcode of
    // the second rectangle.
    b.Op(0x00A5); // without data in a version-1 picture
    b.Op(0x31).Rect(5, 6, 7, 8);
    std::vector<uint8_t> bytes = b.End();
    // A rectangle opcode without its data: reading it would run past the end and spoil the status.
    bytes.push_back(0x31); // after the end: never read
    TPlay play(bytes);
    EXPECT_EQ(play.status, 0);
    ASSERT_EQ(play.focus->drawn.size(), 2u);
    EXPECT_EQ(play.focus->drawn[1].rect, TRect(P(6), P(5), P(8), P(7)));
}

TEST(PICTDrawer, PadBytesFollowOddDataInAVersionTwoPicture) {
    TPICTBuilder b;
    b.Clip(0, 0, 100, 100);
    // The count byte and two letters are 3 bytes, and the reserved opcode below has 2 + 3 = 5. The
    // builder puts a zero byte before the next opcode in both cases; a drawer that didn't skip it
    // would read each later opcode one byte off.
    b.Text(10, 10, "Hi");                  // LongText with an even count: odd data
    b.Op(0x00A5).I16(3).U8(1).U8(2).U8(3); // a reserved opcode with 3 bytes
    b.Op(0x31).Rect(1, 2, 3, 4);
    TPlay play(b.End());
    EXPECT_EQ(play.status, 0);
    ASSERT_EQ(play.focus->drawn.size(), 2u);
    EXPECT_EQ(play.focus->drawn[1].rect, TRect(P(2), P(1), P(4), P(3)));
}

TEST(PICTDrawer, AScaledHeaderScalesTheDrawing) {
    // The frame is 100 wide and the source 400, so the scale is a quarter, 0x4000. It is left to
    // the focus's matrix: the rectangle itself arrives in source coordinates, 40 to 80.
    TPICTBuilder b(true, {0, 0, 100, 100}, {0, 0, 400, 400});
    b.Clip(0, 0, 400, 400).Op(0x31).Rect(40, 40, 80, 80);
    TPlay play(b.End());
    EXPECT_EQ(play.status, 0);
    ASSERT_FALSE(play.focus->matrices.empty());
    EXPECT_EQ(play.focus->matrices[0].a, 0x4000);
    EXPECT_EQ(play.focus->matrices[0].d, 0x4000);
    EXPECT_EQ(play.Last().rect, TRect(P(40), P(40), P(80), P(80)));
    EXPECT_EQ(play.focus->depth, 0);
}

TEST(PICTDrawer, ThePolygonCommentsCollectLinesIntoOnePolygon) {
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        TPICTBuilder b;
        b.Clip(0, 0, 100, 100).Comment(kPICTCommentPolyBegin);
        if (smooth)
            b.Comment(kPICTCommentPolySmooth, {0x07}); // frame, fill, closed
        else
            b.Comment(kPICTCommentPolyClose);
        b.Op(0x20).I16(0).I16(0).I16(0).I16(10);
        b.Op(0x21).I16(10).I16(10);
        // The line after the ignore comment is neither drawn nor collected, so only two lines come
        // before the polygon.
        b.Comment(kPICTCommentPolyIgnore).Op(0x21).I16(50).I16(50); // ignored
        b.Comment(kPICTCommentPolyEnd);
        TPlay play(b.End());
        EXPECT_EQ(play.status, 0);
        // The two lines, then the collection: a smooth one filled and framed as a spline, a
        // plain one framed as a closed polygon.
        const auto& drawn = play.focus->drawn;
        // Stops the test before the indexes below could run past the end: two lines, then two
        // shapes for the smooth polygon or one for the plain one.
        ASSERT_EQ(drawn.size(), smooth ? 4u : 3u);
        if (smooth) {
            EXPECT_EQ(drawn[2].kind, kShapeQuadratics);
            EXPECT_EQ(drawn[2].fill, kFillPaint);
            EXPECT_EQ(drawn[3].kind, kShapeQuadratics);
            EXPECT_EQ(drawn[3].fill, kFillOpenFrame);
        } else {
            EXPECT_EQ(drawn[2].kind, kShapePolygons);
            EXPECT_EQ(drawn[2].fill, kFillOpenFrame);
            // The closing point is the first one again, and the collected points are not moved by
            // half the pen, unlike those of a framed polygon opcode.
            EXPECT_EQ(drawn[2].points,
                      (std::vector<TPoint>{{0, 0}, {P(10), 0}, {P(10), P(10)}, {0, 0}}));
        }
    }
}

TEST(PICTDrawer, TheLineWidthCommentScalesThePen) {
    TPICTBuilder b;
    b.Clip(0, 0, 100, 100).PenSize(2, 2);
    b.Comment(kPICTCommentSetLineWidth, {0, 1, 0, 4}); // a quarter
    b.Op(0x50).Rect(0, 0, 10, 10);
    TPlay play(b.End());
    ASSERT_EQ(play.focus->drawn.size(), 1u);
    // The data are the two words 1 and 4, so the pen of 2 becomes 2 * 1 / 4 = 0.5.
    EXPECT_EQ(play.Last().lineWidth, kHalf);
}

// ---- pixel images ----

// A pixel-map header of an indexed image: row bytes with the pixel-map flag, bounds, the
// fields, and the colour table.
void IndexedPixMap(TPICTBuilder& b, uint16_t rowBytes, int16_t height, int16_t width, int16_t depth,
                   const std::vector<std::array<uint16_t, 3>>& table) {
    // The high bit of the row bytes marks a pixel map rather than an old one-bit bitmap. The
    // caller still has to add the source and destination rectangles, the mode and the rows.
    b.U16(0x8000 | rowBytes).Rect(0, 0, height, width);
    b.U16(0).U16(0).U32(0).U32(72 << 16).U32(72 << 16).U16(0).U16(uint16_t(depth)).U16(1);
    b.U16(uint16_t(depth)).U32(0).U32(0).U32(0);
    // The table is stored with its last index, not its count, so it must not be empty. Each entry
    // is its index and three 16-bit components.
    b.U32(0).U16(0).U16(uint16_t(table.size() - 1));
    for (size_t i = 0; i < table.size(); ++i)
        b.U16(uint16_t(i)).U16(table[i][0]).U16(table[i][1]).U16(table[i][2]);
}

// A direct pixel map of 32-bit pixels (or 16-bit ones) with its pack type.
void DirectPixMap(TPICTBuilder& b, uint16_t rowBytes, int16_t height, int16_t width,
                  int16_t packType, int16_t depth = 32) {
    // The leading long stands where an address would be and is present in direct pixel maps only.
    // Pixel type 16 with three components of 8 or 5 bits follows, and no colour table.
    b.U32(0xFF).U16(0x8000 | rowBytes).Rect(0, 0, height, width);
    b.U16(0).I16(packType).U32(0).U32(72 << 16).U32(72 << 16).U16(16).U16(uint16_t(depth));
    b.U16(3).U16(depth == 32 ? 8 : 5).U32(0).U32(0).U32(0);
}

// The pixel (red, green, blue) of a recorded bitmap.
std::array<uint8_t, 3> PixelAt(const TRecordingPICTFocus::TBitmapSeen& bitmap, int32_t x,
                               int32_t y) {
    // Takes the rows to lie without padding, four bytes a pixel and blue first. The coordinates
    // are not checked, so the bitmap must have its pixels.
    const uint8_t* p = bitmap.pixels.data() + (size_t(y) * size_t(bitmap.width) + size_t(x)) * 4;
    return {p[2], p[1], p[0]};
}

using TRGB = std::array<uint8_t, 3>;

TEST(PICTBits, APackedIndexedImageCroppedToTheLeftHalfKeepsItsColours) {
    TPICTBuilder b;
    b.Clip(0, 0, 100, 100).Op(0x0098);
    IndexedPixMap(b, 8, 2, 8, 8, {{0xFFFF, 0, 0}, {0, 0, 0xFFFF}});
    b.Rect(0, 0, 2, 4).Rect(10, 10, 12, 14).U16(0); // the left half into (10, 10)-(14, 12)
    // Rows of 8 bytes or more are packed, each behind its byte count. The flag 7 means that 8
    // literal bytes follow, so the row takes 9.
    b.U8(9).U8(7);
    for (uint8_t v : {0, 1, 0, 1, 0, 1, 0, 1})
        b.U8(v);
    // The flag -7 repeats the next byte 1 + 7 = 8 times: the whole second row is colour 1, blue,
    // in 2 bytes.
    b.U8(2).U8(uint8_t(-7)).U8(1);
    TPlay play(b.End());
    EXPECT_EQ(play.status, 0);
    ASSERT_EQ(play.focus->bitmaps.size(), 1u);
    const auto& bitmap = play.focus->bitmaps[0];
    EXPECT_EQ(bitmap.width, 4);
    EXPECT_EQ(bitmap.rect, TRect(P(10), P(10), P(14), P(12)));
    EXPECT_EQ(PixelAt(bitmap, 0, 0), (TRGB{255, 0, 0}));
    EXPECT_EQ(PixelAt(bitmap, 1, 0), (TRGB{0, 0, 255}));
    EXPECT_EQ(PixelAt(bitmap, 0, 1), (TRGB{0, 0, 255}));
    EXPECT_EQ(PixelAt(bitmap, 3, 1), (TRGB{0, 0, 255}));
}

TEST(PICTBits, ATwoBitImageUsesItsFourColours) {
    TPICTBuilder b;
    b.Clip(0, 0, 100, 100).Op(0x0090);
    IndexedPixMap(b, 2, 1, 4, 2,
                  {{0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0}});
    b.Rect(0, 0, 1, 4).Rect(0, 0, 1, 4).U16(0);
    // Rows of only 2 bytes are stored plain, without a count. The first byte holds the four pixels
    // 00, 01, 10 and 11, one of each colour; the second is padding.
    b.U8(0b00011011).U8(0);
    TPlay play(b.End());
    ASSERT_EQ(play.focus->bitmaps.size(), 1u);
    const auto& bitmap = play.focus->bitmaps[0];
    EXPECT_EQ(PixelAt(bitmap, 0, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(PixelAt(bitmap, 1, 0), (TRGB{255, 0, 0}));
    EXPECT_EQ(PixelAt(bitmap, 2, 0), (TRGB{0, 255, 0}));
    EXPECT_EQ(PixelAt(bitmap, 3, 0), (TRGB{0, 0, 0}));
}

TEST(PICTBits, AnOldBitmapTakesTheForegroundColourAndModeThreeInvertsIt) {
    for (int16_t mode : {0, 3}) {
        SCOPED_TRACE(mode);
        TPICTBuilder b;
        // Row bytes without the high bit mean one bit a pixel and no colour table, so the colours
        // come from the state.
        b.Clip(0, 0, 100, 100).Colour(0xFFFF, 0, 0).Op(0x0098);
        // Row bytes 6: plain rows even in a packed opcode.
        b.U16(6).Rect(0, 0, 1, 16).Rect(0, 0, 1, 16).Rect(0, 0, 1, 16).I16(mode);
        for (uint8_t v : {0xF0, 0x00, 0, 0, 0, 0})
            b.U8(v);
        TPlay play(b.End());
        ASSERT_EQ(play.focus->bitmaps.size(), 1u);
        const auto& bitmap = play.focus->bitmaps[0];
        const TRGB red{255, 0, 0}, white{255, 255, 255};
        // 0xF0 sets pixels 0 to 3 and leaves the others clear. Mode 0 shows set bits in the
        // foreground red, and mode 3 exchanges the two.
        EXPECT_EQ(PixelAt(bitmap, 0, 0), mode == 3 ? white : red);
        EXPECT_EQ(PixelAt(bitmap, 8, 0), mode == 3 ? red : white);
    }
}

TEST(PICTBits, DirectPixelsOfPackTypesOneAndFourAreTheSame) {
    const TRGB colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    std::vector<TRGB> seen[2];
    for (int16_t pack : {1, 4}) {
        TPICTBuilder b;
        b.Clip(0, 0, 100, 100).Op(0x009A);
        DirectPixMap(b, 16, 1, 4, pack);
        b.Rect(0, 0, 1, 4).Rect(0, 0, 1, 4).U16(0);
        if (pack == 1) {
            // Pack type 1 stores whole pixels with an unused byte in front: 4 x 4 = 16 bytes, the
            // full row.
            for (const TRGB& c : colours)
                b.U8(0).U8(c[0]).U8(c[1]).U8(c[2]);
        } else {
            // Pack type 4 stores the row's red, green and blue bytes one component after another.
            // Each is a flag of 3 and 4 literal bytes, so the count is 3 x 5 = 15.
            b.U8(15);
            for (int k = 0; k < 3; ++k) {
                b.U8(3);
                for (const TRGB& c : colours)
                    b.U8(c[size_t(k)]);
            }
        }
        TPlay play(b.End());
        EXPECT_EQ(play.status, 0);
        ASSERT_EQ(play.focus->bitmaps.size(), 1u);
        for (int32_t x = 0; x < 4; ++x)
            seen[pack == 4].push_back(PixelAt(play.focus->bitmaps[0], x, 0));
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0][3], (TRGB{10, 20, 30}));
}

TEST(PICTBits, SixteenBitPixelsWidenTheirFiveBitComponents) {
    TPICTBuilder b;
    b.Clip(0, 0, 100, 100).Op(0x009A);
    DirectPixMap(b, 8, 1, 4, 1, 16);
    b.Rect(0, 0, 1, 4).Rect(0, 0, 1, 4).U16(0);
    for (uint16_t v : {0x7C00, 0x03E0, 0x001F, 0x0000})
        b.U16(v);
    TPlay play(b.End());
    ASSERT_EQ(play.focus->bitmaps.size(), 1u);
    // The largest 5-bit value, 31, has to become 255, so full colours stay full; a plain shift by
    // three would give 248.
    EXPECT_EQ(PixelAt(play.focus->bitmaps[0], 0, 0), (TRGB{255, 0, 0}));
    EXPECT_EQ(PixelAt(play.focus->bitmaps[0], 1, 0), (TRGB{0, 255, 0}));
    EXPECT_EQ(PixelAt(play.focus->bitmaps[0], 2, 0), (TRGB{0, 0, 255}));
}

TEST(PICTBits, ATwoColourPixelPatternFillsWithItsColours) {
    TPICTBuilder b;
    // Pattern type 1 is a full pixel pattern: eight bytes of an old one-bit pattern, here blank,
    // come before the pixel map and its rows.
    b.Clip(0, 0, 100, 100).Op(0x0014).U16(1);
    for (int i = 0; i < 8; ++i)
        b.U8(0);
    IndexedPixMap(b, 1, 8, 8, 1, {{0xFFFF, 0, 0}, {0, 0, 0xFFFF}});
    for (int i = 0; i < 8; ++i)
        b.U8(i % 2 ? 0x55 : 0xAA);
    b.Op(0x34).Rect(0, 0, 10, 10);
    TPlay play(b.End());
    EXPECT_EQ(play.status, 0);
    ASSERT_EQ(play.focus->drawn.size(), 1u);
    // Red behind, blue in front, the checkerboard as a tint.
    EXPECT_EQ(play.Last().colour, TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    EXPECT_EQ(play.focus->tints.back(), 0x8000);
}

// Compressed QuickTime data of an image of the codec over (0, 0)-(16, 8), identity matrix.
void QuickTime(TPICTBuilder& b, uint32_t codec, const std::vector<uint8_t>& data,
               std::initializer_list<uint32_t> matrix = {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u,
                                                         0x40000000u}) {
    // The fixed part is 68 bytes from the version word to the two zero longs after the source
    // rectangle, and the image description is 86, counting its own size and the codec. The matrix
    // must have nine values or this length no longer holds.
    b.Op(0x8200).U32(uint32_t(68 + 86 + data.size()));
    b.U16(0);
    for (uint32_t m : matrix)
        b.U32(m);
    b.U32(0).Rect(0, 0, 0, 0).U16(0).Rect(0, 0, 8, 16).U32(0).U32(0);
    b.U32(86).U32(codec).Bytes(std::vector<uint8_t>(78));
    b.Bytes(data);
}

TEST(PICTQuickTime, JPEGImagesAreDrawnAndOtherCodecsPassedOver) {
    const std::vector<uint8_t> jpeg = jpeg_fixtures::Compress(jpeg_fixtures::TPicture{});
    for (const uint32_t codec : {0x6A706567u, 0x726C6520u}) { // 'jpeg', 'rle '
        SCOPED_TRACE(codec);
        TPICTBuilder b;
        b.Clip(0, 0, 100, 100);
        QuickTime(b, codec, jpeg);
        // The placeholder of readers without QuickTime: a PnSize of 174 and its block.
        b.Op(0x0007).I16(174).I16(4).U32(0xDEADBEEF);
        b.Op(0x30).Rect(20, 20, 30, 30);
        TPlay play(b.End());
        EXPECT_EQ(play.status, 0);
        // The framed rectangle is drawn either way, so it shows that reading went on at the right
        // place after the image.
        const size_t images = codec == 0x6A706567u ? 1 : 0;
        ASSERT_EQ(play.focus->drawn.size(), images + 1);
        if (images) {
            EXPECT_EQ(play.focus->drawn[0].kind, kShapeBitmapInRect);
            EXPECT_EQ(play.focus->bitmaps[0].rect, TRect(0, 0, P(16), P(8)));
            EXPECT_EQ(play.focus->bitmaps[0].width, 16);
        }
        // The pen kept its size.
        EXPECT_EQ(play.Last().lineWidth, kFixedOne);
        EXPECT_EQ(play.Last().rect, TRect(P(20), P(20), P(30), P(30)));
    }
}

TEST(PICTQuickTime, TheImageIsPlacedThroughTheHeadersMatrix) {
    const std::vector<uint8_t> jpeg = jpeg_fixtures::Compress(jpeg_fixtures::TPicture{});
    TPICTBuilder b;
    b.Clip(0, 0, 100, 100);
    // Twice as large, moved by (10, 20).
    QuickTime(b, 0x6A706567u, jpeg,
              {0x20000u, 0u, 0u, 0u, 0x20000u, 0u, uint32_t(P(10)), uint32_t(P(20)), 0x40000000u});
    TPlay play(b.End());
    EXPECT_EQ(play.status, 0);
    ASSERT_EQ(play.focus->bitmaps.size(), 1u);
    // The bitmap keeps its own 16 x 8 rectangle; size and place are left to the mapping.
    EXPECT_EQ(play.focus->bitmaps[0].rect, TRect(0, 0, P(16), P(8)));
    const TMatrix& m = play.focus->mappings[0];
    EXPECT_EQ(m.a, P(2));
    EXPECT_EQ(m.d, P(2));
    EXPECT_EQ(m.tx, P(10));
    EXPECT_EQ(m.ty, P(20));
    // The collector reports the place the matrix gives.
    TCollect c(b.bytes);
    // 16 x 2 + 10 = 42 and 8 x 2 + 20 = 36.
    EXPECT_EQ(c.info.bounds, TRect(P(10), P(20), P(42), P(36)));
}

TEST(PICTQuickTime, TheCollectorUnitesTheImagesPlace) {
    TPICTBuilder b;
    b.Clip(0, 0, 100, 100);
    // The codec is one the drawer passes over, and the data are not an image at all, yet the place
    // still counts towards the bounds.
    QuickTime(b, 0x726C6520u, std::vector<uint8_t>(10));
    TCollect c(b.End());
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.info.bounds, TRect(0, 0, P(16), P(8)));
}

// ---- the information collector ----

TEST(PICTInfo, APictureWithOnlyAFrameHasItsSizeAndNoBounds) {
    // The frame is top 10, left 20, bottom 60, right 100: 80 wide and 50 high.
    TCollect c(TPICTBuilder(true, {10, 20, 60, 100}).End());
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.info.size, kPictureInfoSize);
    EXPECT_EQ(c.info.width, P(80));
    EXPECT_EQ(c.info.height, P(50));
    EXPECT_TRUE(IsEmptyPICTBounds(c.info.bounds));
    EXPECT_EQ(c.info.flags, 0);
}

TEST(PICTInfo, AnExtendedHeaderGivesTheScaleAndTheResolution) {
    TPICTBuilder b(true, {0, 0, 100, 100}, {0, 0, 200, 200}, 144);
    b.Clip(0, 0, 200, 200).Op(0x31).Rect(20, 20, 60, 60);
    TCollect c(b.End());
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.info.width, P(100));
    // The source is twice the frame, so 20 to 60 becomes 10 to 30. The collector applies the scale
    // to the bounds itself, where the drawer leaves it to the matrix.
    EXPECT_EQ(c.info.bounds, TRect(P(10), P(10), P(30), P(30)));
    EXPECT_EQ(c.collector.HorizontalResolution(), P(144));
    EXPECT_EQ(c.collector.XScale(), kHalf);
    EXPECT_EQ(c.info.flags, kPictureInfoShapes);
}

TEST(PICTInfo, ThePenWidensLinesButNotRectangles) {
    TPICTBuilder r;
    // A framed rectangle's pen stays inside it. The line below reaches 20 + 3 = 23, since its pen
    // hangs beyond the end point.
    r.Clip(0, 0, 100, 100).PenSize(3, 3).Op(0x30).Rect(10, 10, 20, 20);
    EXPECT_EQ(TCollect(r.End()).info.bounds, TRect(P(10), P(10), P(20), P(20)));
    TPICTBuilder l;
    l.Clip(0, 0, 100, 100).PenSize(3, 3).Op(0x20).I16(10).I16(10).I16(20).I16(20);
    EXPECT_EQ(TCollect(l.End()).info.bounds, TRect(P(10), P(10), P(23), P(23)));
}

TEST(PICTInfo, EachClipCutsOnlyTheShapesDrawnUnderIt) {
    TPICTBuilder b;
    // Cut by its own clip this rectangle ends at 50, so the second one sets the far corner at 70.
    // Cut by the last clip alone it would reach 80.
    b.Clip(0, 0, 50, 50).Op(0x31).Rect(10, 10, 80, 80);
    b.Clip(0, 0, 100, 100).Op(0x31).Rect(60, 60, 70, 70);
    TCollect c(b.End());
    EXPECT_EQ(c.info.bounds, TRect(P(10), P(10), P(70), P(70)));
}

TEST(PICTInfo, FontNamesAreSortedAndEachListedOnce) {
    TPICTBuilder b;
    b.Clip(0, 0, 100, 100);
    b.Op(0x0003).I16(21).Text(10, 10, "a");
    b.Op(0x0003).I16(20).Text(20, 10, "b");
    b.Op(0x0003).I16(21).Text(30, 10, "c");
    // A font by name, with the TxFont after it taken along.
    b.Op(0x002C).I16(8).I16(1000).U8(5);
    for (char ch : std::string("Arial"))
        b.U8(uint8_t(ch));
    // Taken along with the font name before it, so font 22 adds no fourth name to the list.
    b.Op(0x0003).I16(22).Text(40, 10, "d");
    TCollect c(b.End(), kPictureInfoFontNames);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.info.flags, kPictureInfoText);
    ASSERT_NE(c.info.fontNames, nullptr);
    ASSERT_EQ(c.info.fontNames->Count(), 3);
    std::vector<std::u16string> names;
    // The list counts from 1. Each string is released after its text has been copied out.
    for (int32_t i = 1; i <= 3; ++i) {
        CStr* s = c.info.fontNames->GetAt(i, nullptr);
        names.push_back(s->ToUTF16());
        s->Release();
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Arial", u"Helvetica", u"Times"}));
}

TEST(PICTInfo, BitsAndPostScriptCommentsAreFlagged) {
    TPICTBuilder b;
    b.Clip(0, 0, 100, 100).Comment(kPICTCommentPostScriptBegin).Op(0x0098);
    // One row of 16 one-bit pixels; the third rectangle is the destination and alone decides the
    // bounds.
    b.U16(2).Rect(0, 0, 1, 16).Rect(0, 0, 1, 16).Rect(5, 6, 7, 8).U16(0).U16(0xFFFF);
    TCollect c(b.End());
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.info.flags, kPictureInfoBits | kPictureInfoPostScript);
    EXPECT_EQ(c.info.bounds, TRect(P(6), P(5), P(8), P(7)));
}

// ---- bad pictures ----

TEST(PICTBad, CorruptPicturesFailWithTheirCodes) {
    struct TBadRow {
        const char* name;
        std::function<void(TPICTBuilder&)> ops;
        int32_t status;
    };
    const std::vector<TBadRow> rows = {
        {"version 3", [](TPICTBuilder& b) { b.Op(0x0011).U8(3).U8(0); }, kStatusBadPICTVersion},
        {"version 2 without FF", [](TPICTBuilder& b) { b.Op(0x0011).U8(2).U8(0xFE); },
         kStatusBadPICTData},
        {"header version 5",
         [](TPICTBuilder& b) { b.Op(0x0C00).I16(5).Bytes(std::vector<uint8_t>(22)); },
         kStatusBadPICTVersion},
        {"negative reserved length", [](TPICTBuilder& b) { b.Op(0x00A5).I16(-1); },
         kStatusBadPICTData},
        {"polygon shorter than its header",
         [](TPICTBuilder& b) { b.Op(0x70).I16(4).Rect(0, 0, 1, 1); }, kStatusBadPICTData},
        {"negative long length", [](TPICTBuilder& b) { b.Op(0x00D0).U32(0x80000000); },
         kStatusBadPICTData},
        {"clip shorter than its header",
         [](TPICTBuilder& b) { b.Op(0x0001).I16(5).Rect(0, 0, 1, 1); }, kStatusBadPICTData},
        {"comment beyond the data", [](TPICTBuilder& b) { b.Op(0x00A1).I16(100).U16(1000); },
         kStatusStreamPastEnd},
        {"colour table beyond the data",
         [](TPICTBuilder& b) {
             // The 36 zero bytes fill the rest of the pixel map's header. The last index 0x7FFF
             // then promises 32768 colours of 8 bytes, far more than the picture holds.
             b.Op(0x0098).U16(0x8000 | 8).Rect(0, 0, 1, 8).Bytes(std::vector<uint8_t>(36));
             b.U32(0).U16(0).U16(0x7FFF);
         },
         kStatusStreamPastEnd},
        {"packed rows beyond the data",
         [](TPICTBuilder& b) {
             DirectPixMap(b.Op(0x009A), 16, 100, 4, 4);
             b.Rect(0, 0, 100, 4).Rect(0, 0, 100, 4).U16(0).U8(200);
         },
         kStatusStreamPastEnd},
        {"QuickTime data beyond the data", [](TPICTBuilder& b) { b.Op(0x8200).U32(5000); },
         kStatusStreamPastEnd},
    };
    for (const TBadRow& row : rows) {
        SCOPED_TRACE(row.name);
        TPICTBuilder b;
        row.ops(b);
        const std::vector<uint8_t> bytes = b.End();
        // Drawer and collector must refuse the same bytes with the same code.
        EXPECT_EQ(TPlay(bytes).status, row.status);
        EXPECT_EQ(TCollect(bytes).status, row.status);
    }
}

TEST(PICTBad, EveryTruncationOfARichPictureFailsCleanly) {
    TPICTBuilder b;
    b.Clip(0, 0, 100, 100).Colour(0xFFFF, 0, 0).Op(0x31).Rect(1, 2, 3, 4);
    b.Text(10, 10, "Text").Comment(kPICTCommentPolyBegin).Op(0x20).I16(0).I16(0).I16(5).I16(5);
    b.Comment(kPICTCommentPolyEnd).Op(0x0098);
    IndexedPixMap(b, 8, 2, 8, 8, {{0xFFFF, 0, 0}, {0, 0, 0xFFFF}});
    b.Rect(0, 0, 2, 8)
        .Rect(0, 0, 2, 8)
        .U16(0)
        .U8(2)
        .U8(uint8_t(-7))
        .U8(1)
        .U8(2)
        .U8(uint8_t(-7))
        .U8(0);
    DirectPixMap(b.Op(0x009A), 16, 1, 4, 4);
    // The first pixel row is packed as a run of four bytes and the flag 0x80, which yields
    // nothing, so it unpacks to less than a full row and must still be accepted.
    b.Rect(0, 0, 1, 4).Rect(0, 0, 1, 4).U16(0).U8(3).U8(uint8_t(-3)).U8(1).U8(0x80);
    const std::vector<uint8_t> whole = b.End();
    // The whole picture has to succeed first, or the failures of its parts would prove nothing.
    EXPECT_EQ(TPlay(whole).status, 0);
    EXPECT_EQ(TCollect(whole).status, 0);
    // The longest cut loses one byte of the end opcode's word, so even that picture counts as
    // unfinished.
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        TPlay play(cut);
        EXPECT_NE(play.status, 0);
        // A play that fails halfway must still leave the focus at its starting depth.
        EXPECT_EQ(play.focus->depth, 0);
        EXPECT_NE(TCollect(cut).status, 0);
    }
}

TEST(PICTBad, AnIndexedImageOfAnUnknownPixelSizeIsPassedOver) {
    // A pixel size of -129 once sized the colour table by a negative shift.
    TPICTBuilder b;
    b.Clip(0, 0, 100, 100).Op(0x0090);
    IndexedPixMap(b, 2, 1, 8, int16_t(-129), {{0xFFFF, 0, 0}, {0, 0, 0xFFFF}});
    b.Rect(0, 0, 1, 8).Rect(0, 0, 1, 8).U16(0).U8(0xAA).U8(0);
    b.Op(0x31).Rect(1, 2, 3, 4);
    TPlay play(b.End());
    EXPECT_EQ(play.status, 0);
    // Either no bitmap or one without pixels will do. What matters is that the two bytes of the
    // row are passed over, so that the rectangle after them is drawn.
    EXPECT_TRUE(play.focus->bitmaps.empty() || play.focus->bitmaps[0].pixels.empty());
    EXPECT_EQ(play.Last().rect, TRect(P(2), P(1), P(4), P(3)));
}

TEST(PICTBad, ANullStreamOrFocusIsRefused) {
    TRecordingPICTFocus* focus = new TRecordingPICTFocus;
    EXPECT_EQ(StatusOf([&] { DrawPICTData(nullptr, focus); }), kStatusPICTNoStream);
    focus->Release();
    // A missing focus is refused by the drawer's constructor, with the same code as a missing
    // stream.
    EXPECT_EQ(StatusOf([] { TPICTDrawer drawer(nullptr); }), kStatusPICTNoStream);
}

} // namespace pict_tests
