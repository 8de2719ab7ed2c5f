// Bitmap transformation: pixel maps mapped through matrices by nearest sample, the region of
// the pixels written, and DIBs drawn through a matrix in bands onto a context's surface.
#include "graphics/shapes/bitmap_transformation.h"

#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/outside_tools.h"
#include "graphics/values/matrix.h"
#include "host/graphics/device_context.h"
#include "host/graphics/graphics_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A pixel map that owns its pixels. The vector starts as zeros, so a byte the transformation
// leaves alone reads 0. desc.base points into bytes: moving a TMap keeps that pointer good because
// the buffer moves along, but the desc of a copy would still point at the first map's pixels.
struct TMap {
    Bytes bytes;
    TPixelMapDesc desc;
    // A row takes its bits rounded up to whole bytes, with no further alignment: 9 pixels of depth
    // 1 give (9 + 7) / 8 = 2 bytes. right and bottom lie one past the last pixel.
    TMap(int32_t left, int32_t top, int32_t width, int32_t height, int32_t depth)
        : bytes(size_t((width * depth + 7) / 8) * height) {
        desc.base = bytes.data();
        desc.rowBytes = (width * depth + 7) / 8;
        desc.originX = desc.left = left;
        desc.originY = desc.top = top;
        desc.right = left + width;
        desc.bottom = top + height;
    }
    // Takes coordinates in the map's own space, not offsets from its corner, and assumes one byte
    // per pixel, so it fits depth 8 alone. It checks no bounds.
    uint8_t& At(int32_t x, int32_t y) {
        return bytes[size_t(y - desc.top) * desc.rowBytes + size_t(x - desc.left)];
    }
};

// Builds the mapping x' = a * x + c * y + tx, y' = b * x + d * y + ty. The fields are written
// directly, so UpdateComplexity has to come after them for complexity to match the new
// coefficients.
TSMatrix Matrix(Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx, Fixed ty) {
    TSMatrix m;
    m.a = a;
    m.b = b;
    m.c = c;
    m.d = d;
    m.tx = tx;
    m.ty = ty;
    m.UpdateComplexity();
    return m;
}

// Takes ownership: the region is deleted on return, after its rectangles have been copied out, and
// the caller's pointer is dead from then on. A null region gives an empty list.
std::vector<HostGraphics::TRect> Rects(HostGraphics::TRegion* region) {
    std::unique_ptr<HostGraphics::TRegion> held(region);
    return region ? region->Rects() : std::vector<HostGraphics::TRect>{};
}

// A 4 × 4 source of distinct bytes 1..16 at (0, 0).
TMap Source() {
    TMap s(0, 0, 4, 4, 8);
    for (int i = 0; i < 16; ++i)
        s.bytes[size_t(i)] = uint8_t(i + 1);
    return s;
}

constexpr Fixed k1 = kFixedOne;

// Each expected source position is the destination pixel's centre mapped back and rounded down. At
// scale 0.5, pixel 0 has its centre at 0.5, which maps back to 1.0, hence source pixel 1 and the
// formula 2 * x + 1. Mirrored, x = 0 goes back to 4 - 0.5 = 3.5 and shows pixel 3.
TEST(BitmapTransformationTest, EightBitMapsThroughATableOfMatrices) {
    struct TCase {
        const char* name;
        TSMatrix matrix;
        int32_t left, top, width, height; // destination
        // Destination pixel (x, y) should hold the source pixel at (sx(x, y), sy(x, y)), or 0
        // when outside; the region's bounds.
        int32_t (*sx)(int32_t, int32_t);
        int32_t (*sy)(int32_t, int32_t);
        // In destination coordinates, as x, y, width and height. The translate case has an 8 × 8
        // destination, so its region must shrink to the 4 × 4 pixels starting at (2, 1).
        HostGraphics::TRect bounds;
    };
    const TCase cases[] = {
        {"identity",
         TSMatrix(),
         0,
         0,
         4,
         4,
         [](int32_t x, int32_t) { return x; },
         [](int32_t, int32_t y) { return y; },
         {0, 0, 4, 4}},
        {"scale 2",
         Matrix(2 * k1, 0, 0, 2 * k1, 0, 0),
         0,
         0,
         8,
         8,
         [](int32_t x, int32_t) { return x / 2; },
         [](int32_t, int32_t y) { return y / 2; },
         {0, 0, 8, 8}},
        {"scale 0.5",
         Matrix(k1 / 2, 0, 0, k1 / 2, 0, 0),
         0,
         0,
         2,
         2,
         [](int32_t x, int32_t) { return 2 * x + 1; },
         [](int32_t, int32_t y) { return 2 * y + 1; },
         {0, 0, 2, 2}},
        {"mirror",
         Matrix(-k1, 0, 0, k1, 4 * k1, 0),
         0,
         0,
         4,
         4,
         [](int32_t x, int32_t) { return 3 - x; },
         [](int32_t, int32_t y) { return y; },
         {0, 0, 4, 4}},
        // 90 degrees: (x, y) -> (-y + 4, x); source columns become rows.
        {"rotate 90",
         Matrix(0, k1, -k1, 0, 4 * k1, 0),
         0,
         0,
         4,
         4,
         [](int32_t, int32_t y) { return y; },
         [](int32_t x, int32_t) { return 3 - x; },
         {0, 0, 4, 4}},
        {"translate",
         Matrix(k1, 0, 0, k1, 2 * k1, 1 * k1),
         0,
         0,
         8,
         8,
         [](int32_t x, int32_t) { return x - 2; },
         [](int32_t, int32_t y) { return y - 1; },
         {2, 1, 4, 4}},
    };
    for (const TCase& c : cases) {
        TMap source = Source();
        TMap target(c.left, c.top, c.width, c.height, 8);
        HostGraphics::TRegion* region = nullptr;
        TransformPixelMap(source.desc, target.desc, c.matrix, 8, 1, &region, true);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const int32_t sx = c.sx(x, y), sy = c.sy(x, y);
                // The range check must come before At, which would index outside the source: in
                // the translate case x = 0 asks for source column -2. As the source bytes start at
                // 1, a wanted 0 can only mean an uncovered pixel.
                const uint8_t want = sx >= 0 && sx < 4 && sy >= 0 && sy < 4 ? source.At(sx, sy) : 0;
                EXPECT_EQ(target.At(x, y), want) << c.name << " at " << x << "," << y;
            }
        ASSERT_NE(region, nullptr) << c.name;
        const HostGraphics::TRect b = region->Bounds();
        EXPECT_EQ(b.x, c.bounds.x) << c.name;
        EXPECT_EQ(b.y, c.bounds.y) << c.name;
        EXPECT_EQ(b.width, c.bounds.width) << c.name;
        EXPECT_EQ(b.height, c.bounds.height) << c.name;
        // Called for its side effect, deleting the region; the returned list is dropped.
        Rects(region);
    }
}

TEST(BitmapTransformationTest, NothingIsWrittenWhereNothingIsCovered) {
    struct TCase {
        const char* name;
        TSMatrix matrix;
        int32_t depth;
        int32_t left;
    };
    TSMatrix zero = Matrix(0, 0, 0, 0, 0, 0);
    // Replaces whatever UpdateComplexity stored, so the matrix goes in marked as affine although
    // its determinant is 0 and it has no inverse.
    zero.complexity = kMatrixAffine;
    const TCase cases[] = {{"singular", zero, 8, 0},
                           {"outside", TSMatrix(), 8, 100},
                           {"depth 12", TSMatrix(), 12, 0},
                           {"depth 0", TSMatrix(), 0, 0}};
    for (const TCase& c : cases) {
        TMap source = Source();
        TMap target(c.left, 0, 4, 4, 8);
        // A non-null start value proves that the call itself stores null when nothing is covered.
        // It points at no object, so it must not be read or deleted.
        HostGraphics::TRegion* region = reinterpret_cast<HostGraphics::TRegion*>(1);
        TransformPixelMap(source.desc, target.desc, c.matrix, c.depth, 1, &region, true);
        EXPECT_EQ(region, nullptr) << c.name;
        EXPECT_EQ(target.bytes, Bytes(16, 0)) << c.name;
    }
}

TEST(BitmapTransformationTest, OneBitSourcesAreOredIntoAClearedDestination) {
    // A 9 × 2 bit map with bits at x = 0 and x = 8 of the first row.
    TPixelMapDesc source;
    // The leftmost pixel is the highest bit, so 0x80 in the second byte is x = 8. Nine pixels take
    // 2 bytes a row, and the second row is blank.
    uint8_t bits[4] = {0x80, 0x80, 0, 0};
    source.base = bits;
    source.rowBytes = 2;
    source.right = 9;
    source.bottom = 2;
    uint8_t out[2 * 4] = {};
    TPixelMapDesc target;
    target.base = out;
    target.rowBytes = 4;
    target.left = target.originX = 0;
    target.right = 20;
    target.bottom = 2;
    // Moved right by 3.
    HostGraphics::TRegion* region = nullptr;
    // Pixel 0 lands on x = 3, which is 0x80 >> 3 = 0x10 in byte 0; pixel 8 lands on x = 11, the
    // same bit of byte 1.
    TransformPixelMap(source, target, Matrix(k1, 0, 0, k1, 3 * k1, 0), 1, 1, &region, true);
    EXPECT_EQ(out[0], 0x10); // x = 3
    EXPECT_EQ(out[1], 0x10); // x = 11
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[4], 0);
    const auto rects = Rects(region);
    ASSERT_EQ(rects.size(), 1u);
    // The region follows the area the source covers, not the bits that are set: it spans all 9
    // columns and also the blank second row.
    EXPECT_EQ(rects[0].x, 3);
    EXPECT_EQ(rects[0].width, 9);
    EXPECT_EQ(rects[0].height, 2);
}

TEST(BitmapTransformationTest, BottomUpMapsMatchTheirTopDownForm) {
    TMap top = Source();
    // The same picture with its rows in the opposite order.
    TMap bottom = Source();
    for (int32_t y = 0; y < 4; ++y)
        std::memcpy(&bottom.bytes[size_t(3 - y) * 4], &top.bytes[size_t(y) * 4], 4);
    const TSMatrix m = Matrix(0, k1, -k1, 0, 4 * k1, 0);
    TMap a(0, 0, 4, 4, 8), b(0, 0, 4, 4, 8);
    TransformPixelMap(top.desc, a.desc, m, 8, 1, nullptr, true);
    // The last argument, false, says that rows are stored from the bottom up, in the source and
    // the destination alike. Row y of the top-down result is therefore found at row 3 - y here.
    TransformPixelMap(bottom.desc, b.desc, m, 8, 1, nullptr, false);
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(Bytes(a.bytes.begin() + 4 * y, a.bytes.begin() + 4 * y + 4),
                  Bytes(b.bytes.begin() + 4 * (3 - y), b.bytes.begin() + 4 * (3 - y) + 4));
}

// FxExponent gives the power of two of the highest set bit of the magnitude, counted from 1.0: raw
// 1 is 2^-16 and gives -16, and -3.0 lies between 2 and 4 and gives 1. Zero has no such bit and
// gives -99. INT32_MIN is tested because its magnitude does not fit a positive int32_t.
TEST(BitmapTransformationTest, FixedPointHelpers) {
    EXPECT_EQ(FxExponent(0), -99);
    EXPECT_EQ(FxExponent(kFixedOne), 0);
    EXPECT_EQ(FxExponent(-3 * kFixedOne), 1);
    EXPECT_EQ(FxExponent(1), -16);
    EXPECT_EQ(FxExponent(INT32_MIN), 15);
    EXPECT_EQ(FxShift(5, 2), 20);
    // A negative count divides and rounds toward zero; a plain arithmetic right shift of -7 would
    // give -4.
    EXPECT_EQ(FxShift(-7, -1), -3);
    EXPECT_EQ(FxShift(7, -1), 3);
    EXPECT_EQ(FxShift(9, 0), 9);
}

// A DIB with its colour table and rows, bottom-up or top-down.
struct TDIB {
    // The header and two 4-byte colours lie back to back in one block, as a packed DIB stores
    // them. header() is a view into this block and holds only while the vector is not resized.
    std::vector<uint8_t> memory;
    BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(memory.data()); }
    std::vector<uint8_t> bits;
    TDIB(int32_t width, int32_t height, uint16_t depth, bool topDown) {
        memory.resize(sizeof(BITMAPINFOHEADER) + 2 * 4);
        BITMAPINFOHEADER h{};
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = width;
        // By the DIB convention a negative height marks rows stored from the top down. The size of
        // bits below uses the parameter, which must stay positive.
        h.biHeight = topDown ? -height : height;
        h.biPlanes = 1;
        h.biBitCount = depth;
        h.biClrUsed = depth == 1 ? 2 : 0;
        std::memcpy(memory.data(), &h, sizeof h);
        const uint8_t table[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
        std::memcpy(memory.data() + sizeof h, table, 8);
        // DIB rows are padded to 4 bytes: three 24-bit pixels are 72 bits, (72 + 31) / 32 = 3
        // words, 12 bytes, of which the last 3 are padding.
        bits.resize(size_t((width * depth + 31) / 32 * 4) * height);
    }
};

TEST(BitmapTransformationTest, DIBsDrawThroughAMatrixInBands) {
    // A 1-bit DIB 33 wide has rows of 8 bytes.
    TDIB narrow(33, 2, 1, false);
    EXPECT_EQ(narrow.bits.size(), 16u);
    // A 24-bit 3 × 2 picture, drawn top-down and bottom-up, scaled by 2.
    const uint32_t colours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0xABCDEF, 0x777777}};
    std::vector<uint32_t> results[2];
    for (int topDown = 0; topDown < 2; ++topDown) {
        TDIB dib(3, 2, 24, topDown);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                // The top picture row is stored last in a bottom-up DIB, so both passes describe
                // the same picture and must paint the same pixels.
                const int32_t row = topDown ? y : 1 - y;
                uint8_t* p = &dib.bits[size_t(row) * 12 + size_t(x) * 3];
                // 24-bit DIB pixels are stored blue first, while the constants read 0xRRGGBB, so
                // the lowest byte goes in first.
                p[0] = uint8_t(colours[y][x]);
                p[1] = uint8_t(colours[y][x] >> 8);
                p[2] = uint8_t(colours[y][x] >> 16);
            }
        HostGraphics::TGraphicsStatus status;
        HostGraphics::TDeviceContext context;
        context.surface =
            HostGraphics::TBitmap::Create(10, 6, HostGraphics::kPixelFormat32bppRGB, &status);
        const TDIBRect source{0, 0, 3, 2}, dest{0, 0, 10, 6}, empty{0, 0, 0, 6};
        // The empty destination is tried first, while the surface is still blank. Pixel (0, 0)
        // would turn red if anything were drawn, and p starts at 0, so the opaque black expected
        // must come from GetPixel.
        DrawTransformedDIB(dib.header(), dib.bits.data(), &context, source, empty,
                           Matrix(2 * k1, 0, 0, 2 * k1, 0, 0), 0xCC0020);
        uint32_t p = 0;
        context.surface->GetPixel(0, 0, &p);
        EXPECT_EQ(p, 0xFF000000u); // an empty destination draws nothing
        DrawTransformedDIB(dib.header(), dib.bits.data(), &context, source, dest,
                           Matrix(2 * k1, 0, 0, 2 * k1, 0, 0), 0xCC0020);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                context.surface->GetPixel(x, y, &p);
                results[topDown].push_back(p);
            }
        EXPECT_EQ(results[topDown][0], 0xFFFF0000u);
        EXPECT_EQ(results[topDown][1 * 10 + 3], 0xFF00FF00u);
        // Destination pixel (3, 3) has its centre at (3.5, 3.5), which halves to (1.75, 1.75):
        // source pixel (1, 1). The scaled picture is 6 × 4, so (8, 5) stays black.
        EXPECT_EQ(results[topDown][3 * 10 + 3], 0xFFABCDEFu);
        EXPECT_EQ(results[topDown][3 * 10 + 5], 0xFF777777u);
        EXPECT_EQ(results[topDown][5 * 10 + 8], 0xFF000000u); // not covered
    }
    EXPECT_EQ(results[0], results[1]);
}

// A large picture rotated by 30 degrees against Pillow's nearest-neighbour affine transform of
// the same picture through the exact inverse of the fixed-point matrix: both sample the source
// pixel under each destination pixel's centre, so they differ only where the 16.16 rounding
// moves a centre across a pixel edge.
TEST(BitmapTransformationTest, ARotationMatchesPillowsNearestNeighbourTransform) {
    constexpr int32_t kSide = 2000;
    const double angle = 30.0 * M_PI / 180.0;
    const TSMatrix m =
        Matrix(Fixed(std::lround(std::cos(angle) * k1)), Fixed(std::lround(std::sin(angle) * k1)),
               Fixed(-std::lround(std::sin(angle) * k1)), Fixed(std::lround(std::cos(angle) * k1)),
               1000 * k1, 0);
    // The turned square spans 2000 * (cos 30° + sin 30°) = 2732.05 pixels each way, so 2733 holds
    // it whole. The shift of 1000 brings its leftmost corner, at -2000 * sin 30°, to x = 0.
    const int32_t out = 2733;
    TMap source(0, 0, kSide, kSide, 8);
    // The values run from 1 to 255, which keeps 0 free to mark a destination pixel outside the
    // picture.
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            source.At(x, y) = uint8_t(1 + (x * 7 + y * 13) % 255);
    TMap target(0, 0, out, out, 8);
    TransformPixelMap(source.desc, target.desc, m, 8, 1, nullptr, true);

    TestChild::TTempFolder folder;
    const std::string in = folder.path + "/source.raw", ref = folder.path + "/reference.raw";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before Python opens it.
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(source.bytes.data()),
               std::streamsize(source.bytes.size()));
    // Taken from the rounded matrix and not from the angle, so that both sides use the same
    // transform. Pillow wants the mapping from destination to source, hence the inverse; %.17g
    // keeps each double exact.
    const double a = m.a / 65536.0, b = m.b / 65536.0, c = m.c / 65536.0, d = m.d / 65536.0,
                 tx = m.tx / 65536.0, ty = m.ty / 65536.0, det = a * d - b * c;
    char coefficients[256];
    std::snprintf(coefficients, sizeof coefficients, "%.17g,%.17g,%.17g,%.17g,%.17g,%.17g", d / det,
                  -c / det, (-d * tx + c * ty) / det, -b / det, a / det, (b * tx - a * ty) / det);
    const std::string script = "import sys\nfrom PIL import Image\n"
                               "src = Image.frombytes('L', (" +
                               std::to_string(kSide) + ", " + std::to_string(kSide) +
                               "), open(sys.argv[1], 'rb').read())\n"
                               "dst = src.transform((" +
                               std::to_string(out) + ", " + std::to_string(out) +
                               "), Image.AFFINE, (" + coefficients +
                               "), resample=Image.NEAREST)\n"
                               "open(sys.argv[2], 'wb').write(dst.tobytes())\n";
    const HostProcess::TRunResult r = TestChild::RunOutsideTool(
        {TestChild::OutsideProgram("/usr/bin/python3", "python3"), "-c", script, in, ref});
    ASSERT_TRUE(r.Succeeded()) << r.output;
    std::ifstream file(ref, std::ios::binary);
    const Bytes reference((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The loop below indexes both buffers with one i, so their sizes must agree. Neither has row
    // padding, which makes i % out the column and i / out the row.
    ASSERT_EQ(reference.size(), target.bytes.size());
    // Where the two differ, the inverse image of the pixel centre must lie on a source pixel's
    // edge, where the rounding of the fixed-point steps decides.
    const double inverse[6] = {d / det,  -c / det, (-d * tx + c * ty) / det,
                               -b / det, a / det,  (b * tx - a * ty) / det};
    // Pillow steps in fixed point of its own: where it differs from us, we must sample what the
    // exact inverse gives (up to a tie on an edge), and the centre must lie near an edge.
    auto near = [](double v, double within) { return std::fabs(v - std::round(v)) < within; };
    int64_t covered = 0, ties = 0, wrong = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        if (reference[i] || target.bytes[i]) ++covered;
        if (reference[i] == target.bytes[i]) continue;
        const double X = double(i % out) + 0.5, Y = double(i / out) + 0.5;
        const double u = inverse[0] * X + inverse[1] * Y + inverse[2];
        const double v = inverse[3] * X + inverse[4] * Y + inverse[5];
        const double su = std::floor(u), sv = std::floor(v);
        const uint8_t exact = su >= 0 && su < kSide && sv >= 0 && sv < kSide
                                  ? source.At(int32_t(su), int32_t(sv))
                                  : 0;
        // On an edge either neighbour is accepted from either side. The wider margin of 1/32
        // counts only when our own byte is the one the exact inverse picks, so it excuses Pillow's
        // rounding but not ours.
        const bool tie = near(u, 1e-5) || near(v, 1e-5);
        const bool pillowRounding =
            target.bytes[i] == exact && (near(u, 1.0 / 32) || near(v, 1.0 / 32));
        if (tie || pillowRounding) {
            ++ties;
        } else if (++wrong < 6) {
            // Only the first five mismatches are printed, though wrong goes on counting.
            ADD_FAILURE() << "at " << i % out << "," << i / out << " ours " << int(target.bytes[i])
                          << " reference " << int(reference[i]);
        }
    }
    // A rotation keeps the area, so nearly 4,000,000 pixels must be covered; two blank images
    // would otherwise agree. The 5 % limit on ties stops the tolerance from hiding a broad
    // disagreement.
    EXPECT_GT(covered, int64_t{kSide} * kSide * 99 / 100);
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(ties, covered / 20);
}

} // namespace
