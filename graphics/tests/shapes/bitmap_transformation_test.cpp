// Bitmap transformation: pixel maps mapped through matrices by nearest sample, the region of
// the pixels written, and DIBs drawn through a matrix in bands onto a context's surface.
#include "graphics/shapes/bitmap_transformation.h"

#include "core/tests/kernel_fixture.h"
#include "graphics/values/matrix.h"
#include "host/graphics/device_context.h"
#include "host/graphics/graphics_region.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct TMap {
    Bytes bytes;
    TPixelMapDesc desc;
    TMap(int32_t left, int32_t top, int32_t width, int32_t height, int32_t depth)
        : bytes(size_t((width * depth + 7) / 8) * height) {
        desc.base = bytes.data();
        desc.rowBytes = (width * depth + 7) / 8;
        desc.originX = desc.left = left;
        desc.originY = desc.top = top;
        desc.right = left + width;
        desc.bottom = top + height;
    }
    uint8_t& At(int32_t x, int32_t y) {
        return bytes[size_t(y - desc.top) * desc.rowBytes + size_t(x - desc.left)];
    }
};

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

std::vector<HostGraphics::TRect> Rects(HostGraphics::TRegion* region) {
    std::unique_ptr<HostGraphics::TRegion> held(region);
    return region ? region->Rects() : std::vector<HostGraphics::TRect>{};
}

// A 4 × 4 source of distinct bytes 1..16 at (0, 0).
TMap Source() {
    TMap s(0, 0, 4, 4, 8);
    for (int i = 0; i < 16; ++i) s.bytes[size_t(i)] = uint8_t(i + 1);
    return s;
}

constexpr Fixed k1 = kFixedOne;

TEST(BitmapTransformationTest, EightBitMapsThroughATableOfMatrices) {
    struct TCase {
        const char* name;
        TSMatrix matrix;
        int32_t left, top, width, height; // destination
        // Destination pixel (x, y) should hold the source pixel at (sx(x, y), sy(x, y)), or 0
        // when outside; the region's bounds.
        int32_t (*sx)(int32_t, int32_t);
        int32_t (*sy)(int32_t, int32_t);
        HostGraphics::TRect bounds;
    };
    const TCase cases[] = {
        {"identity", TSMatrix(), 0, 0, 4, 4, [](int32_t x, int32_t) { return x; },
         [](int32_t, int32_t y) { return y; }, {0, 0, 4, 4}},
        {"scale 2", Matrix(2 * k1, 0, 0, 2 * k1, 0, 0), 0, 0, 8, 8,
         [](int32_t x, int32_t) { return x / 2; }, [](int32_t, int32_t y) { return y / 2; },
         {0, 0, 8, 8}},
        {"scale 0.5", Matrix(k1 / 2, 0, 0, k1 / 2, 0, 0), 0, 0, 2, 2,
         [](int32_t x, int32_t) { return 2 * x + 1; }, [](int32_t, int32_t y) { return 2 * y + 1; },
         {0, 0, 2, 2}},
        {"mirror", Matrix(-k1, 0, 0, k1, 4 * k1, 0), 0, 0, 4, 4,
         [](int32_t x, int32_t) { return 3 - x; }, [](int32_t, int32_t y) { return y; },
         {0, 0, 4, 4}},
        // 90 degrees: (x, y) -> (-y + 4, x); source columns become rows.
        {"rotate 90", Matrix(0, k1, -k1, 0, 4 * k1, 0), 0, 0, 4, 4,
         [](int32_t, int32_t y) { return y; }, [](int32_t x, int32_t) { return 3 - x; },
         {0, 0, 4, 4}},
        {"translate", Matrix(k1, 0, 0, k1, 2 * k1, 1 * k1), 0, 0, 8, 8,
         [](int32_t x, int32_t) { return x - 2; }, [](int32_t, int32_t y) { return y - 1; },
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
                const uint8_t want =
                    sx >= 0 && sx < 4 && sy >= 0 && sy < 4 ? source.At(sx, sy) : 0;
                EXPECT_EQ(target.At(x, y), want) << c.name << " at " << x << "," << y;
            }
        ASSERT_NE(region, nullptr) << c.name;
        const HostGraphics::TRect b = region->Bounds();
        EXPECT_EQ(b.x, c.bounds.x) << c.name;
        EXPECT_EQ(b.y, c.bounds.y) << c.name;
        EXPECT_EQ(b.width, c.bounds.width) << c.name;
        EXPECT_EQ(b.height, c.bounds.height) << c.name;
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
    zero.complexity = kMatrixAffine;
    const TCase cases[] = {{"singular", zero, 8, 0},
                           {"outside", TSMatrix(), 8, 100},
                           {"depth 12", TSMatrix(), 12, 0},
                           {"depth 0", TSMatrix(), 0, 0}};
    for (const TCase& c : cases) {
        TMap source = Source();
        TMap target(c.left, 0, 4, 4, 8);
        HostGraphics::TRegion* region = reinterpret_cast<HostGraphics::TRegion*>(1);
        TransformPixelMap(source.desc, target.desc, c.matrix, c.depth, 1, &region, true);
        EXPECT_EQ(region, nullptr) << c.name;
        EXPECT_EQ(target.bytes, Bytes(16, 0)) << c.name;
    }
}

TEST(BitmapTransformationTest, OneBitSourcesAreOredIntoAClearedDestination) {
    // A 9 × 2 bit map with bits at x = 0 and x = 8 of the first row.
    TPixelMapDesc source;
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
    TransformPixelMap(source, target, Matrix(k1, 0, 0, k1, 3 * k1, 0), 1, 1, &region, true);
    EXPECT_EQ(out[0], 0x10); // x = 3
    EXPECT_EQ(out[1], 0x10); // x = 11
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[4], 0);
    const auto rects = Rects(region);
    ASSERT_EQ(rects.size(), 1u);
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
    TransformPixelMap(bottom.desc, b.desc, m, 8, 1, nullptr, false);
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(Bytes(a.bytes.begin() + 4 * y, a.bytes.begin() + 4 * y + 4),
                  Bytes(b.bytes.begin() + 4 * (3 - y), b.bytes.begin() + 4 * (3 - y) + 4));
}

TEST(BitmapTransformationTest, FixedPointHelpers) {
    EXPECT_EQ(FxExponent(0), -99);
    EXPECT_EQ(FxExponent(kFixedOne), 0);
    EXPECT_EQ(FxExponent(-3 * kFixedOne), 1);
    EXPECT_EQ(FxExponent(1), -16);
    EXPECT_EQ(FxExponent(INT32_MIN), 15);
    EXPECT_EQ(FxShift(5, 2), 20);
    EXPECT_EQ(FxShift(-7, -1), -3);
    EXPECT_EQ(FxShift(7, -1), 3);
    EXPECT_EQ(FxShift(9, 0), 9);
}

// A DIB with its colour table and rows, bottom-up or top-down.
struct TDIB {
    std::vector<uint8_t> memory;
    BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(memory.data()); }
    std::vector<uint8_t> bits;
    TDIB(int32_t width, int32_t height, uint16_t depth, bool topDown) {
        memory.resize(sizeof(BITMAPINFOHEADER) + 2 * 4);
        BITMAPINFOHEADER h{};
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = width;
        h.biHeight = topDown ? -height : height;
        h.biPlanes = 1;
        h.biBitCount = depth;
        h.biClrUsed = depth == 1 ? 2 : 0;
        std::memcpy(memory.data(), &h, sizeof h);
        const uint8_t table[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
        std::memcpy(memory.data() + sizeof h, table, 8);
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
                const int32_t row = topDown ? y : 1 - y;
                uint8_t* p = &dib.bits[size_t(row) * 12 + size_t(x) * 3];
                p[0] = uint8_t(colours[y][x]);
                p[1] = uint8_t(colours[y][x] >> 8);
                p[2] = uint8_t(colours[y][x] >> 16);
            }
        HostGraphics::TGraphicsStatus status;
        HostGraphics::TDeviceContext context;
        context.surface = HostGraphics::TBitmap::Create(10, 6, HostGraphics::kPixelFormat32bppRGB,
                                                        &status);
        const TDIBRect source{0, 0, 3, 2}, dest{0, 0, 10, 6}, empty{0, 0, 0, 6};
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
        EXPECT_EQ(results[topDown][3 * 10 + 3], 0xFFABCDEFu);
        EXPECT_EQ(results[topDown][3 * 10 + 5], 0xFF777777u);
        EXPECT_EQ(results[topDown][5 * 10 + 8], 0xFF000000u); // not covered
    }
    EXPECT_EQ(results[0], results[1]);
}

} // namespace
