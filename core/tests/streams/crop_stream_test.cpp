/*
 * Checks a stream that cuts a rectangle out of a packed bitmap held by another stream and gives
 * the cropped rows one after another, each starting on a byte boundary. MakeImage builds a
 * repeatable random bitmap, Expected works out the crop bit by bit, and ReadAll fetches the
 * stream's answer for comparison. The crop stream holds its own reference on the source, so a test
 * releases both.
 */
#include "core/streams/crop_stream.h"

#include "core/kernel/ptr_stream.h"
#include "core/tests/exception_expect.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Rect = Sorvex::TPPRectangle<int16_t>;

struct Image {
    int16_t width, height;
    int32_t bitsPerPixel, rowBytes;
    Bytes bytes;
};

// Rows are rounded up to whole bytes before the padding is added: 17 pixels of 1 bit with 3 bytes
// of padding take 3 + 3 = 6 bytes. The padding is random too, so a crop that picked it up would
// most likely not match.
Image MakeImage(int16_t width, int16_t height, int32_t bpp, int32_t padding, unsigned seed) {
    Image im{width, height, bpp, (width * bpp + 7) / 8 + padding, {}};
    std::mt19937 random(seed);
    im.bytes.resize(static_cast<size_t>(im.rowBytes) * height);
    for (uint8_t& b : im.bytes)
        b = static_cast<uint8_t>(random());
    return im;
}

// The cropped rows bit by bit: each row from the rectangle's first bit, filled up to a whole
// byte with the bits that follow in the source bytes holding the row (zero past them).
Bytes Expected(const Image& im, int left, int top, int right, int bottom) {
    const int64_t leftBit = int64_t(left) * im.bitsPerPixel,
                  rightBit = int64_t(right) * im.bitsPerPixel;
    const int64_t rowBytes = (rightBit - leftBit + 7) / 8;
    // With columns 5 to 16 at 1 bit, a row is 11 bits and takes 2 bytes. Source bits 5 to 15 are
    // copied, and the last 5 bits are zero because they lie past bit 16.
    const int64_t endBit = (rightBit + 7) / 8 * 8;
    Bytes out;
    for (int r = top; r < bottom; ++r) {
        const uint8_t* src = im.bytes.data() + static_cast<size_t>(r) * im.rowBytes;
        for (int64_t i = 0; i < rowBytes; ++i) {
            uint8_t b = 0;
            for (int k = 0; k < 8; ++k) {
                const int64_t p = leftBit + i * 8 + k;
                const int bit = p < endBit ? (src[p / 8] >> (7 - p % 8)) & 1 : 0;
                b = static_cast<uint8_t>(b << 1 | bit);
            }
            out.push_back(b);
        }
    }
    return out;
}

Bytes ReadAll(TStream* s) {
    Bytes b(static_cast<size_t>(s->EoF()));
    s->SetPos(0);
    if (!b.empty()) s->Read(static_cast<int32_t>(b.size()), b.data());
    return b;
}

} // namespace

TEST(CropStream, AOneBitRowCutAtBitThreeGivesBitsThreeToTen) {
    const Bytes rows = {0b10110011, 0b01011100, 0b00011110, 0b11110000};
    auto* source = new TPtrStream(rows.data(), static_cast<int32_t>(rows.size()));
    const Rect crop{3, 0, 11, 2};
    auto* crop1 = new CCropSteam(source, 16, 2, 1, 2, &crop);
    EXPECT_EQ(crop1->RowBytes(), 1);
    EXPECT_EQ(crop1->EoF(), 2);
    EXPECT_FALSE(crop1->IsWritable());
    // Bits 3 to 10 of the first row are the last five of 10110011 and the first three of 01011100,
    // giving 10011010.
    EXPECT_EQ(ReadAll(crop1), (Bytes{0b10011010, 0b11110111}));
    crop1->Release();
    source->Release();
}

TEST(CropStream, RectanglesOfEveryPixelSizeMatchTheSourceBits) {
    struct Case {
        int16_t width, height;
        int32_t bpp, padding;
        bool whole;
        Rect crop;
    };
    // Pixels of 3 and 5 bits straddle bytes. The rectangle reaching outside the image is cut to
    // the whole of it, and the reversed one must come out empty.
    const std::vector<Case> cases = {
        {16, 3, 1, 0, false, {3, 0, 11, 3}},
        {17, 5, 1, 3, false, {5, 1, 16, 4}},
        {9, 4, 2, 1, false, {1, 1, 8, 4}},
        {13, 6, 4, 0, false, {3, 2, 12, 5}},
        {10, 3, 8, 2, false, {2, 0, 9, 3}},
        {7, 3, 24, 1, false, {1, 1, 6, 3}},
        {5, 4, 32, 0, false, {0, 0, 5, 4}},
        {9, 3, 3, 0, false, {1, 0, 7, 3}},
        {12, 4, 1, 0, false, {-5, -2, 40, 9}},
        {12, 4, 4, 1, false, {8, 3, 2, 1}},
        {12, 4, 2, 0, true, {}},
        {21, 2, 5, 2, false, {7, 0, 20, 2}},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        const Image im = MakeImage(c.width, c.height, c.bpp, c.padding, seed++);
        auto* source = new TPtrStream(im.bytes.data(), static_cast<int32_t>(im.bytes.size()));
        auto* crop = new CCropSteam(source, c.width, c.height, c.bpp, im.rowBytes,
                                    c.whole ? nullptr : &c.crop);
        const int left = c.whole ? 0 : std::clamp<int>(c.crop.x0, 0, c.width);
        const int top = c.whole ? 0 : std::clamp<int>(c.crop.y0, 0, c.height);
        // For the reversed rectangle the right edge rises from 2 to 8, so its width is zero, not
        // negative.
        const int right =
            c.whole ? c.width : std::max<int>(std::clamp<int>(c.crop.x1, 0, c.width), left);
        const int bottom =
            c.whole ? c.height : std::max<int>(std::clamp<int>(c.crop.y1, 0, c.height), top);
        const Bytes want = Expected(im, left, top, right, bottom);
        EXPECT_EQ(crop->EoF(), static_cast<int32_t>(want.size())) << c.bpp << " " << c.width;
        EXPECT_EQ(ReadAll(crop), want) << c.bpp << " " << c.width;
        // Read again from the start, in pieces that do not follow the rows.
        Bytes pieces;
        for (int32_t at = 0;;) {
            uint8_t piece[3];
            const int32_t n = crop->BSRead(3, at, piece);
            if (n == 0) break;
            pieces.insert(pieces.end(), piece, piece + n);
            at += n;
        }
        EXPECT_EQ(pieces, want) << c.bpp << " " << c.width;
        crop->Release();
        source->Release();
    }
}

TEST(CropStream, ASourceEndingInsideTheImageGivesTheWholeRowsItHas) {
    const Image im = MakeImage(8, 4, 8, 0, 9);
    // Two and a half rows of the four.
    auto* source = new TPtrStream(im.bytes.data(), 20);
    const Rect crop{2, 1, 6, 4};
    auto* stream = new CCropSteam(source, 8, 4, 8, 8, &crop);
    Bytes got(12);
    // Row 1 gives bytes 10 to 13. Row 2 would need bytes 18 to 21 but the source ends after 19, so
    // the count is 4, not 6.
    EXPECT_EQ(stream->BSRead(12, 0, got.data()), 4);
    got.resize(4);
    EXPECT_EQ(got, Bytes(im.bytes.begin() + 10, im.bytes.begin() + 14));
    stream->Release();
    source->Release();
}

TEST(CropStream, BadMeasuresAreRefused) {
    const Bytes bytes(64);
    auto* source = new TPtrStream(bytes.data(), 64);
    EXPECT_ERROR_STATUS(CCropSteam(nullptr, 8, 8, 1, 1, nullptr), 0x80041018);
    struct Case {
        int16_t width, height;
        int32_t bpp, rowBytes;
    };
    // 17 pixels of 1 bit need 3 bytes a row and 8 pixels of 24 bits need 24, each one more than
    // given. The 30000 by 30000 image has long enough rows, but its 3,600,000,000 bytes exceed an
    // int32_t.
    for (const Case& c :
         {Case{8, 8, 0, 8}, Case{8, 8, 65, 80}, Case{8, 8, -1, 8}, Case{17, 2, 1, 2},
          Case{8, 2, 24, 23}, Case{30000, 30000, 32, 120000}, Case{8, 2, 8, -4}}) {
        CObject* made = nullptr;
        EXPECT_ERROR_STATUS(
            made = new CCropSteam(source, c.width, c.height, c.bpp, c.rowBytes, nullptr),
            0x8003B018);
        if (made) made->Release();
    }
    // Refused streams took no reference on the source.
    EXPECT_EQ(source->RefCount(), 1);
    source->Release();
}
