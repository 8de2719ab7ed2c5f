// Inflating compressed pictures on demand: the bytes zlib compressed come back whole, reading
// from 0 again starts over, the picture's stated size bounds the output and corrupt data end it.
#include "extensions/wordio97/lz_stream.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace lz_stream_test {

using namespace Word97;

// The seed is fixed, so each call gives the same letters from 'a' to 'g', and a shorter result is
// a prefix of a longer one. The unsigned arithmetic wraps at 32 bits by definition.
std::vector<uint8_t> Original(size_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = uint8_t((x >> 16) % 7 + 'a'); // compressible, not trivially
    }
    return bytes;
}

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& original) {
    // compressBound gives the worst-case length; compress then overwrites size with the length
    // really used, and the resize below cuts off the slack.
    uLongf size = compressBound(uLong(original.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, original.data(), uLong(original.size())), Z_OK);
    out.resize(size);
    return out;
}

// Reads the whole stream in pieces of `piece` bytes.
std::vector<uint8_t> ReadAll(TLZStream& stream, int32_t piece) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    int32_t at = 0;
    for (;;) {
        const int32_t got = stream.BSRead(piece, at, buffer.data());
        // The end of the data and a failure both stop the loop here, so callers tell them apart by
        // the number of bytes returned.
        if (got <= 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        at += got;
    }
    return out;
}

TEST(LZStreamTest, InflatesWhatZlibCompressedInAnyPieceSize) {
    const std::vector<uint8_t> original = Original(200000);
    std::vector<uint8_t> packed = Compressed(original);
    // 200000 bytes divide evenly by 1000 and 100000, but 32768 leaves a last piece of 3392 after
    // six full ones.
    for (int32_t piece : {1000, 32768, 100000}) {
        auto* source = new TPtrStream(packed.data(), int32_t(packed.size()), false);
        auto* stream = new TLZStream(source, 0, int32_t(original.size()));
        // The test gives up its reference before the first read, so the stream has to keep the
        // source alive by itself.
        source->Release();
        const std::vector<uint8_t> inflated = ReadAll(*stream, piece);
        ASSERT_EQ(inflated.size(), original.size()) << piece;
        EXPECT_TRUE(inflated == original) << piece;
        EXPECT_EQ(stream->BSEoF(), kStreamNoLimit);
        stream->Release();
    }
}

TEST(LZStreamTest, ReadingFromZeroAgainRestartsAndSkippingAheadInflates) {
    const std::vector<uint8_t> original = Original(100000);
    std::vector<uint8_t> packed = Compressed(original);
    auto* source = new TPtrStream(packed.data(), int32_t(packed.size()), false);
    auto* stream = new TLZStream(source, 0);
    source->Release();
    std::vector<uint8_t> buffer(100);
    ASSERT_EQ(stream->BSRead(100, 0, buffer.data()), 100);
    // Deflate data has no random access: the 69900 bytes between offsets 100 and 70000 must be
    // inflated and dropped to get here.
    ASSERT_EQ(stream->BSRead(100, 70000, buffer.data()), 100);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), original.begin() + 70000));
    EXPECT_EQ(stream->BSRead(100, 50, buffer.data()), 0); // behind what was produced
    ASSERT_EQ(stream->BSRead(100, 0, buffer.data()), 100);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), original.begin()));
    stream->Release();
}

TEST(LZStreamTest, TheStatedSizeBoundsTheOutputAndCorruptDataEndIt) {
    // A bomb: a megabyte of zeros stated as 1000 bytes.
    const std::vector<uint8_t> zeros(1 << 20, 0);
    std::vector<uint8_t> packed = Compressed(zeros);
    auto* source = new TPtrStream(packed.data(), int32_t(packed.size()), false);
    auto* bounded = new TLZStream(source, 0, 1000);
    // The first read asks for 4096 bytes and can get only 1000; the next, at offset 1000, gets
    // none.
    EXPECT_EQ(ReadAll(*bounded, 4096).size(), 1000u);
    bounded->Release();

    std::vector<uint8_t> broken = Compressed(Original(50000));
    // The first 20 bytes stay intact, zlib's two-byte header among them, so the damage is met in
    // the compressed data.
    for (size_t i = 20; i < broken.size(); i += 7)
        broken[i] ^= 0x5A;
    auto* brokenSource = new TPtrStream(broken.data(), int32_t(broken.size()), false);
    auto* corrupt = new TLZStream(brokenSource, 0);
    // Some bytes may come out before the damage is noticed, so only a shortfall is checked, not an
    // exact count.
    EXPECT_LT(ReadAll(*corrupt, 4096).size(), 50000u);
    corrupt->Release();
    brokenSource->Release();
    source->Release();
}

} // namespace lz_stream_test
