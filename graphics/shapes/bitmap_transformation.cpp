/*
 * Draws a device-independent bitmap through a matrix by walking the destination and working out,
 * for a pixel centre, which source pixel it comes from. DrawTransformedDIB checks the header,
 * allocates one band and reuses it down the destination: it clears the band, lets
 * TransformPixelMap fill it and report the covered region, cuts that region by the context's clip,
 * then has DrawBand convert the pixels to the surface's format. TransformPixelMap solves the
 * matrix once per call and then only adds whole steps and remainders. Sampling and drawing must
 * agree on row order, so topDown goes to both.
 */
#include "graphics/shapes/bitmap_transformation.h"

#include "core/kernel/memory.h"
#include "core/numeric/integer_helpers.h"
#include "graphics/values/matrix.h"
#include "host/graphics/device_context.h"
#include "host/graphics/graphics_region.h"
#include "host/graphics/pixel_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Far below any real exponent, so that a zero entry drops out of the maxima that choose the scale.
constexpr int32_t kNoExponent = -99;
constexpr int32_t kLargestExponent = 15;
constexpr int32_t kFixedHalf = 0x8000;

// Works on the magnitude so that a right shift rounds toward zero for both signs: −3 shifted by −1
// gives −1, where shifting the negative number itself would give −2.
int64_t Shift64(int64_t value, int32_t shift) {
    if (shift == 0 || value == 0) return value;
    if (shift > 0) return value * (int64_t{1} << std::min(shift, 62));
    const int64_t magnitude = (value < 0 ? -value : value) >> std::min(-shift, 63);
    return value < 0 ? -magnitude : magnitude;
}

// A source coordinate as a whole pixel and a remainder in units of 1/det (0 <= rem < det).
struct TStep {
    int64_t whole = 0;
    int64_t rem = 0;
};

// C++ division truncates toward zero, so a negative remainder is moved up by one det: −7 / 4 gives
// q = −1, r = −3 and becomes −2 with remainder 1. det must be positive.
TStep SplitRatio(int64_t numerator, int64_t det) {
    // Floor division with a non-negative remainder.
    int64_t q = numerator / det, r = numerator % det;
    if (r < 0) {
        r += det;
        --q;
    }
    return {q, r};
}

// Both remainders are below det, so their sum is below 2 × det and one carry is enough. With det =
// 4, 1 rem 3 plus 0 rem 2 becomes 2 rem 1. Nothing is rounded, so long rows gather no drift.
void Advance(TStep& at, const TStep& by, int64_t det) {
    at.whole += by.whole;
    at.rem += by.rem;
    if (at.rem >= det) {
        at.rem -= det;
        ++at.whole;
    }
}

// A bottom-up map counts from its exclusive bottom bound and leaves originY out: with bottom = 10,
// y = 9 is row 0 and y = 0 is row 9. Whoever changes bottom must move base to match.
uint8_t* RowOf(const TPixelMapDesc& map, int64_t y, bool topDown) {
    const int64_t row = topDown ? y - map.originY : int64_t{map.bottom} - 1 - y;
    return map.base + row * map.rowBytes;
}

bool KnownDepth(int32_t depth) {
    switch (depth) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
    case 40:
        return true;
    default:
        return false;
    }
}

void CopyPixel(const uint8_t* sourceRow, int64_t sx, uint8_t* targetRow, int64_t tx,
               int32_t depth) {
    if (depth >= 8) {
        const int32_t size = depth / 8;
        std::memcpy(targetRow + tx * size, sourceRow + sx * size, static_cast<size_t>(size));
        return;
    }
    // Packed pixels fill a byte from its high end: at depth 4, sx = 1 starts at bit 4 and is
    // shifted right by 8 − 4 − 4 = 0, which picks the low four bits.
    const int64_t sourceBit = sx * depth, targetBit = tx * depth;
    const uint32_t mask = (1u << depth) - 1;
    const uint32_t value =
        (sourceRow[sourceBit / 8] >> (8 - depth - static_cast<int32_t>(sourceBit % 8))) & mask;
    // ORing keeps the neighbours that share the byte, but it can only set bits, so the target must
    // be zero here beforehand.
    targetRow[targetBit / 8] |=
        static_cast<uint8_t>(value << (8 - depth - static_cast<int32_t>(targetBit % 8)));
}

} // namespace

// 0x10000, which is 1.0, takes 17 halvings to reach zero, so log ends at 16 and the result is 0;
// 0x8000 gives −1. Widening before the negation lets the most negative value through.
int32_t FxExponent(Fixed value) {
    if (value == 0) return kNoExponent;
    uint64_t magnitude = value < 0 ? uint64_t(-int64_t{value}) : uint64_t(value);
    int32_t log = -1;
    while (magnitude) {
        magnitude >>= 1;
        ++log;
    }
    return std::min(log - 16, kLargestExponent);
}

Fixed FxShift(Fixed value, int32_t shift) {
    return static_cast<Fixed>(Shift64(value, shift));
}

void TransformPixelMap(const TPixelMapDesc& source, const TPixelMapDesc& destination,
                       const TSMatrix& matrix, int32_t depth, int32_t planes,
                       HostGraphics::TRegion** region, bool topDown) {
    // Cleared before anything can return, so a singular matrix, an unknown depth or empty bounds
    // leave the caller with null instead of an old pointer.
    if (region) *region = nullptr;
    // 1. The coefficients the complexity class needs.
    int64_t a = kFixedOne, b = 0, c = 0, d = kFixedOne, tx = 0, ty = 0;
    switch (matrix.complexity) {
    case kMatrixIdentity:
        break;
    case kMatrixTranslation:
        tx = matrix.tx;
        ty = matrix.ty;
        break;
    case kMatrixScale:
        a = matrix.a;
        d = matrix.d;
        tx = matrix.tx;
        ty = matrix.ty;
        break;
    case kMatrixPerspective: {
        // Flattened to the affine mapping at the centre of the source.
        const int32_t cx = static_cast<int32_t>((int64_t{source.left} + source.right) * 0x8000);
        const int32_t cy = static_cast<int32_t>((int64_t{source.top} + source.bottom) * 0x8000);
        // The sum of two bounds times 0x8000 is their midpoint in 16.16: 0 and 10 give 0x50000,
        // which is 5.0. w is the perspective divisor at that point, and dividing all six entries
        // by it applies that one value to the whole picture.
        const int32_t w = FrcMul(matrix.u, cx) + FrcMul(matrix.v, cy) + kFixedOne;
        a = FxDiv(matrix.a, w);
        b = FxDiv(matrix.b, w);
        c = FxDiv(matrix.c, w);
        d = FxDiv(matrix.d, w);
        tx = FxDiv(matrix.tx, w);
        ty = FxDiv(matrix.ty, w);
        break;
    }
    default:
        a = matrix.a;
        b = matrix.b;
        c = matrix.c;
        d = matrix.d;
        tx = matrix.tx;
        ty = matrix.ty;
        break;
    }
    // 2. A common power-of-two scale that keeps the products in range.
    auto e = [](int64_t v) { return FxExponent(static_cast<Fixed>(v)); };
    // The first limit keeps the scaled entries below 2^31, the second keeps the determinant's
    // products within about 2^30. Identity has exponents of 0 and gets min(14, 12) = 12; a scale
    // by 2 has exponents of 1 and gets min(13, 10) = 10.
    const int32_t shift =
        std::min(14 - std::max({e(a), e(b), e(c), e(d)}), 12 - std::max(e(b) + e(c), e(a) + e(d)));
    // The inverse's entries before division, with signs reversed to suit dx and dy, which run from
    // the pixel centre to the image of the source's corner: column = (C·dy + D·dx) / det and row =
    // (A·dy + B·dx) / det.
    int64_t A = Shift64(-a, shift), B = Shift64(b, shift), C = Shift64(c, shift),
            D = Shift64(-d, shift);
    // 3. The determinant.
    const int64_t p = (c * B + kFixedHalf) >> 16;
    const int64_t q = (A * -d + kFixedHalf) >> 16;
    // Also stops determinants too small to survive the rounding, since the divisions below need a
    // nonzero det.
    if (p == q) return;
    int64_t det = q - p;
    // A mirroring matrix has a negative determinant. Negating it together with all four entries
    // leaves the quotients as they were and gives SplitRatio and Advance the positive det they
    // need.
    if (det < 0) {
        det = -det;
        A = -A;
        B = -B;
        C = -C;
        D = -D;
    }
    if (!KnownDepth(depth)) return;
    if (destination.right <= destination.left || destination.bottom <= destination.top ||
        source.right <= source.left || source.bottom <= source.top)
        return;
    // 4. Where the first destination pixel centre falls in the source.
    // In extended floating point: the products of far bounds and large entries pass 64 bits.
    using Real = long double;
    const Real x0 = Real(tx) + Real(a) * source.left + Real(c) * source.top;
    const Real y0 = Real(ty) + Real(b) * source.left + Real(d) * source.top;
    // Subtracting kFixedHalf aims at the pixel's centre. Under identity with equal bounds dx is
    // −0x8000, which comes out as column 0 with a remainder of half det, so the pixel maps to
    // itself.
    const Real dx = x0 - Real(destination.left) * 65536 - kFixedHalf;
    const Real dy = y0 - Real(destination.top) * 65536 - kFixedHalf;
    auto start = [det](long double numerator) {
        const long double value = numerator / 65536.0L / static_cast<long double>(det);
        const long double whole = std::floor(value);
        TStep s;
        // Positions too far out for 64 bits are parked at a quarter of the range, still outside
        // any source and with room for the steps added later.
        if (!(std::fabs(whole) < 4.0e18L)) {
            s.whole = whole < 0 ? INT64_MIN / 4 : INT64_MAX / 4;
            return s;
        }
        s.whole = static_cast<int64_t>(whole);
        s.rem = static_cast<int64_t>((value - whole) * static_cast<long double>(det));
        // The floating-point product can round up to det itself, which would break the range
        // Advance depends on.
        s.rem = std::clamp<int64_t>(s.rem, 0, det - 1);
        return s;
    };
    const TStep columnStart = start(Real(C) * dy + Real(D) * dx);
    const TStep rowStart = start(Real(A) * dy + Real(B) * dx);
    // 5. Exact steps per destination column and row.
    const TStep columnPerColumn = SplitRatio(-D, det), rowPerColumn = SplitRatio(-B, det);
    const TStep columnPerRow = SplitRatio(-C, det), rowPerRow = SplitRatio(-A, det);
    const int64_t sourceWidth = int64_t{source.right} - source.left;
    const int64_t sourceHeight = int64_t{source.bottom} - source.top;
    std::unique_ptr<HostGraphics::TRegion> written;
    const int32_t passes = planes > 1 ? planes : 1;
    for (int32_t plane = 0; plane < passes; ++plane) {
        TStep rowColumn = columnStart, rowRow = rowStart;
        for (int64_t y = destination.top; y < destination.bottom; ++y) {
            TStep col = rowColumn, row = rowRow;
            uint8_t* target = RowOf(destination, y, topDown);
            int64_t runStart = -1, runEnd = -1;
            for (int64_t x = destination.left; x < destination.right; ++x) {
                // col and row are offsets from the source's top-left corner, so they are tested
                // against 0 and the size; the source's own bounds are added only for the copy.
                const bool inside = col.whole >= 0 && col.whole < sourceWidth && row.whole >= 0 &&
                                    row.whole < sourceHeight;
                if (inside) {
                    if (runStart < 0) runStart = x;
                    const int64_t sx = source.left + col.whole;
                    const uint8_t* from = RowOf(source, source.top + row.whole, topDown);
                    CopyPixel(from, sx - source.originX, target, x - destination.originX, depth);
                    runEnd = x + 1;
                } else if (runStart >= 0) {
                    // A row's samples lie on a straight line, and a line crosses a rectangle in
                    // one stretch, so no later pixel of the row can be inside again.
                    break;
                }
                Advance(col, columnPerColumn, det);
                Advance(row, rowPerColumn, det);
            }
            if (region && plane == 0 && runStart >= 0) {
                const HostGraphics::TRect rect{static_cast<int32_t>(runStart),
                                               static_cast<int32_t>(y),
                                               static_cast<int32_t>(runEnd - runStart), 1};
                if (!written)
                    written = std::make_unique<HostGraphics::TRegion>(rect);
                else
                    written->Combine(HostGraphics::TRegion(rect),
                                     HostGraphics::TCombineMode::kUnion);
            }
            // Steps from this row's start and not from where the inner loop ended, which may have
            // been early.
            Advance(rowColumn, columnPerRow, det);
            Advance(rowRow, rowPerRow, det);
        }
    }
    if (region) *region = written.release();
}

namespace {

// A result of 0 makes DrawTransformedDIB give up before it allocates. Depths 2 and 40, which
// TransformPixelMap can move, have no format here.
HostGraphics::TPixelFormat DIBFormat(uint16_t bits) {
    switch (bits) {
    case 1:
        return HostGraphics::kPixelFormat1bppIndexed;
    case 4:
        return HostGraphics::kPixelFormat4bppIndexed;
    case 8:
        return HostGraphics::kPixelFormat8bppIndexed;
    case 16:
        return HostGraphics::kPixelFormat16bppRGB555;
    case 24:
        return HostGraphics::kPixelFormat24bppRGB;
    case 32:
        return HostGraphics::kPixelFormat32bppRGB;
    default:
        return 0;
    }
}

// Draws the band's pixels that lie in `area` (device pixels) onto the context's surface.
void DrawBand(HostGraphics::TDeviceContext& context, const HostGraphics::TRegion& area,
              const uint8_t* band, int32_t bandRowBytes, int32_t bandTop, int32_t bandBottom,
              int32_t left, bool topDown, HostGraphics::TPixelFormat format,
              HostGraphics::TPalette palette) {
    HostGraphics::TBitmap& surface = *context.surface;
    for (const HostGraphics::TRect& r : area.Rects())
        for (int32_t y = r.y; y < r.y + r.height; ++y) {
            // A context pixel plus the origin is a surface pixel. The sum is taken in 64 bits so
            // that a large origin cannot wrap round into the valid range.
            const int64_t sy = int64_t{y} + context.originY;
            if (y < bandTop || y >= bandBottom || sy < 0 || sy >= surface.Height()) continue;
            // Must match the row order RowOf used to fill the band, with bandBottom as the bound;
            // otherwise each band would come out upside down.
            const uint8_t* row =
                band +
                static_cast<ptrdiff_t>(topDown ? y - bandTop : bandBottom - 1 - y) * bandRowBytes;
            uint8_t* out = surface.Row(static_cast<uint32_t>(sy));
            for (int32_t x = r.x; x < r.x + r.width; ++x) {
                const int64_t sx = int64_t{x} + context.originX;
                if (x < left || sx < 0 || sx >= surface.Width()) continue;
                // The top byte is forced to opaque, so whatever a 32-bit DIB keeps in its fourth
                // byte does not reach the surface as transparency.
                const uint32_t argb =
                    HostGraphics::ReadPixel(format, row, static_cast<uint32_t>(x - left), palette) |
                    0xFF000000u;
                HostGraphics::WritePixel(surface.Format(), out, static_cast<uint32_t>(sx), argb,
                                         surface.PaletteView());
            }
        }
}

} // namespace

void DrawTransformedDIB(const BITMAPINFOHEADER* header, const void* bits,
                        HostGraphics::TDeviceContext* context, const TDIBRect& sourceRect,
                        const TDIBRect& dest, const TSMatrix& matrix, uint32_t) {
    if (!header || !bits || !context || !context->surface) return;
    const int64_t destWidth = int64_t{dest.right} - dest.left;
    const int64_t destHeight = int64_t{dest.bottom} - dest.top;
    if (destWidth <= 0 || destHeight <= 0) return;
    const uint16_t depth = header->biBitCount;
    const HostGraphics::TPixelFormat format = DIBFormat(depth);
    if (!format || header->biWidth <= 0 || header->biHeight == 0) return;
    const bool topDown = header->biHeight < 0;
    // Widened before the negation, since the most negative height has no positive 32-bit
    // counterpart.
    const int64_t dibHeight = topDown ? -int64_t{header->biHeight} : header->biHeight;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 × 4 = 16
    // bytes.
    const int64_t dibRowBytes = (int64_t{header->biWidth} * depth + 31) / 32 * 4;
    const int64_t bandRowBytes = (destWidth * depth + 31) / 32 * 4;
    if (dibRowBytes > INT32_MAX || bandRowBytes > INT32_MAX) return;
    // Bands of about kTransformBandBytes, at least one row each.
    const int32_t rowsPerBand =
        static_cast<int32_t>(std::max<int64_t>(1, kTransformBandBytes / bandRowBytes));
    // Evens out the bands instead of leaving a thin last one: 100 rows at 64 a band need 2 bands,
    // which become 50 rows each.
    const int32_t bandCount = DivideUp(static_cast<int32_t>(destHeight), rowsPerBand);
    const int32_t bandHeight = DivideUp(static_cast<int32_t>(destHeight), bandCount);
    const int64_t bandBytes =
        bandRowBytes * bandHeight * (header->biPlanes > 1 ? header->biPlanes : 1);
    if (bandBytes > INT32_MAX) return;
    auto* band = static_cast<uint8_t*>(Malloc(static_cast<uint32_t>(bandBytes), 0));
    if (!band) return;
    // The colour table behind the header, for the indexed depths.
    std::vector<uint32_t> colours;
    if (depth <= 8) {
        // A biClrUsed of 0 stands for the full 2^depth entries. A larger count is cut to that,
        // because no index can reach further.
        uint32_t count = header->biClrUsed ? header->biClrUsed : 1u << depth;
        count = std::min(count, 1u << depth);
        // Found by the size the header states, so a header longer than the struct still leads to
        // its table.
        const auto* table = reinterpret_cast<const uint8_t*>(header) + header->biSize;
        for (uint32_t i = 0; i < count; ++i)
            colours.push_back(0xFF000000u | uint32_t{table[4 * i + 2]} << 16 |
                              uint32_t{table[4 * i + 1]} << 8 | table[4 * i]);
    }
    const HostGraphics::TPalette palette{colours.data(), static_cast<uint32_t>(colours.size())};
    // The source map, its bounds limited to the pixels the DIB holds.
    TPixelMapDesc from;
    // The cast only suits TPixelMapDesc, whose base serves targets as well; the source map is only
    // read.
    from.base = static_cast<uint8_t*>(const_cast<void*>(bits));
    from.rowBytes = static_cast<int32_t>(dibRowBytes);
    from.originX = sourceRect.left;
    from.originY = sourceRect.top;
    from.left = sourceRect.left;
    from.top = sourceRect.top;
    from.right = static_cast<int32_t>(
        std::min<int64_t>(sourceRect.right, int64_t{sourceRect.left} + header->biWidth));
    from.bottom = static_cast<int32_t>(
        std::min<int64_t>(sourceRect.bottom, int64_t{sourceRect.top} + dibHeight));
    // With ten stored rows and a source four high, base moves up six rows; RowOf then puts y = top
    // at row 3 from there, stored row 9, the picture's top.
    if (!topDown) {
        // A bottom-up DIB's row of y = top lies at (bottom - top - 1) rows: its rows below the
        // source rectangle's bottom are skipped.
        from.base += (dibHeight - (int64_t{from.bottom} - from.top)) * dibRowBytes;
    }
    const HostGraphics::TRegion clip = context->clip;
    for (int64_t top = dest.top; top < dest.bottom; top += bandHeight) {
        const int32_t bandTop = static_cast<int32_t>(top);
        const int32_t bandBottom =
            static_cast<int32_t>(std::min<int64_t>(top + bandHeight, dest.bottom));
        // The band is reused and depths below 8 are ORed in, so without this the previous band's
        // pixels would mix with the new ones.
        std::memset(band, 0, static_cast<size_t>(bandBytes));
        TPixelMapDesc to;
        to.base = band;
        to.rowBytes = static_cast<int32_t>(bandRowBytes);
        to.originY = bandTop;
        to.originX = dest.left;
        to.top = bandTop;
        to.left = dest.left;
        to.bottom = bandBottom;
        to.right = dest.right;
        HostGraphics::TRegion* covered = nullptr;
        // Each call works out its start from the band's own top, so no mapping state passes
        // between bands.
        TransformPixelMap(from, to, matrix, depth, header->biPlanes, &covered, topDown);
        if (!covered) continue;
        std::unique_ptr<HostGraphics::TRegion> area(covered);
        // The clip is in surface pixels, the covered pixels in the context's.
        HostGraphics::TRegion visible = clip;
        // With originX = 20, a clip starting at surface pixel 20 starts at context pixel 0, the
        // space the covered region uses. A copy is moved because the next band needs the clip as
        // it was.
        visible.Translate(-context->originX, -context->originY);
        area->Combine(visible, HostGraphics::TCombineMode::kIntersect);
        DrawBand(*context, *area, band, to.rowBytes, bandTop, bandBottom, dest.left, topDown,
                 format, palette);
    }
    Free(band);
}
