/*
 * Turns small text patterns into 4-bit bitmap shapes and draws or invalidates them centred on a
 * point. The drawing methods pick a kind and go through Draw to ShapeAt, which fills that kind's
 * pixels on the first request and sets position, ink and attributes on each one. The built shapes
 * are static and shared by all callers, so a reference from ShapeAt shows the place last asked for
 * that kind.
 */
#include "ui/views/handle_drawer.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"

#include <array>

namespace {

constexpr int16_t kHandleTransferMode = 2;
constexpr uint16_t kHandleShapeAttribute = 0x8000;
constexpr uint8_t kSetPixel = 15;
constexpr int32_t kKinds = 7;

struct TPattern {
    int32_t size;     // pixels across and down
    Fixed offset;     // from the point to the top-left corner, both ways
    // Kept to multiples of 4: five pixels need 3 bytes and take 4, nine need 5 and take 8.
    int32_t rowBytes; // 4 bits a pixel
    const char* rows; // 'X' set, '.' clear, row after row
};

// The patterns, each centred on its point.
constexpr TPattern kPatterns[kKinds] = {
    {4, -2 * kFixedOne, 4, "XXXX" "XXXX" "XXXX" "XXXX"},
    {4, -2 * kFixedOne, 4, "X.X." ".X.X" "X.X." ".X.X"},
    {5, -(5 * kFixedOne) / 2, 4, "X...X" ".X.X." "..X.." ".X.X." "X...X"},
    {6, -3 * kFixedOne, 4, "XXXXXX" "X....X" "X....X" "X....X" "X....X" "XXXXXX"},
    {6, -3 * kFixedOne, 4, "X.X.X." ".....X" "X....." ".....X" "X....." ".X.X.X"},
    {4, -2 * kFixedOne, 4, ".XX." "XXXX" "XXXX" ".XX."},
    {9, -(9 * kFixedOne) / 2, 8,
     "..X.X.X.." ".X.....X." "X.......X" "........." "X.......X" "........." "X.......X"
     ".X.....X." "..X.X.X.."},
};

// The record points into the pixels of the same object, so a built entry must stay where it is.
struct TBuilt {
    bool made = false;
    // Room for the largest pattern, 9 rows of 8 bytes; zeroed, since set pixels are only ORed in.
    std::array<uint8_t, 9 * 8> pixels{};
    TBitmap record{};
    RShape shape;
};

TBuilt& Built(THandleDrawer::TKind kind) {
    static TBuilt built[kKinds];
    return built[kind];
}

} // namespace

int32_t THandleDrawer::PatternSize(TKind kind) {
    return kPatterns[kind].size;
}

bool THandleDrawer::PixelSet(TKind kind, int32_t x, int32_t y) {
    const TPattern& p = kPatterns[kind];
    // Without the upper bound on x, (4, 0) of a 4-pixel pattern would read index 4, the first
    // pixel of the next row.
    if (x < 0 || y < 0 || x >= p.size || y >= p.size) return false;
    return p.rows[y * p.size + x] == 'X';
}

const RShape& THandleDrawer::ShapeAt(TKind kind, const TPoint& where) {
    TBuilt& b = Built(kind);
    const TPattern& p = kPatterns[kind];
    if (!b.made) {
        // Two pixels share a byte, the even x in the high half: the cross's pixel (3, 1) goes to
        // byte 1 * 4 + 1 = 5 as 0x0F.
        for (int32_t y = 0; y < p.size; ++y)
            for (int32_t x = 0; x < p.size; ++x)
                if (PixelSet(kind, x, y))
                    b.pixels[static_cast<size_t>(y * p.rowBytes + x / 2)] |=
                        static_cast<uint8_t>(x % 2 ? kSetPixel : kSetPixel << 4);
        b.record = TBitmap{};
        b.record.pixels = b.pixels.data();
        b.record.width = p.size;
        b.record.height = p.size;
        b.record.rowBytes = p.rowBytes;
        b.record.depth = 4;
        b.record.size = TPoint(p.size * kFixedOne, p.size * kFixedOne);
        b.made = true;
    }
    // A solid handle at (10, 10) starts at (8, 8), its offset being -2.
    b.record.position = TPoint(where.x + p.offset, where.y + p.offset);
    b.shape.SetBitmap(&b.record, kShapeCopy);
    RInk ink(kBlackInk, true);
    ink.SetTransferMode(kHandleTransferMode);
    b.shape.SetInk(ink.Record());
    b.shape.SetAttributes(static_cast<uint16_t>(b.shape.Attributes() | kHandleShapeAttribute));
    return b.shape;
}

namespace {

void Draw(IFocus* focus, THandleDrawer::TKind kind, const TPoint& where) {
    if (!focus) return;
    focus->DrawShape(THandleDrawer::ShapeAt(kind, where));
}

} // namespace

void THandleDrawer::DrawHandle(IFocus* focus, const TPoint& where, bool checkered, bool cross) {
    Draw(focus, cross ? kCross : checkered ? kCheckered : kSolid, where);
}

void THandleDrawer::DrawSelectedHandle(IFocus* focus, const TPoint& where, bool dotted) {
    Draw(focus, dotted ? kDottedOutline : kOutline, where);
}

void THandleDrawer::DrawCircleHandle(IFocus* focus, const TPoint& where) {
    Draw(focus, kDisc, where);
}

void THandleDrawer::DrawRotationHandle(IFocus* focus, const TPoint& where) {
    Draw(focus, kRing, where);
}

void THandleDrawer::InvalidateHandle(IFocus* focus, const TPoint& where) {
    // Only ShapeAt for the solid kind sets this flag, so drawing other kinds does not count, and
    // until then even a null focus returns without an error.
    if (!Built(kSolid).made) return;
    if (!focus) ThrowError(kStatusMissing);
    TempRef<Sorvex::IDisplayFocus> display(
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(Sorvex::kIID_IDisplayFocus)));
    if (!display) ThrowMissingInterface(Sorvex::kIID_IDisplayFocus);
    display->InvalidateShape(ShapeAt(kSolid, where));
}
