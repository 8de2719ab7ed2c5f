/*
 * Round-trips data through the LZW coder and decoder and also checks coded bits at positions
 * worked out by hand. Encode and Decode each wrap one Init call, which does all its work through a
 * callback before it returns, followed by Free. CodeAt picks single codes out of a coded stream,
 * while BitWriter builds streams with faults for the decoder to refuse. DecodeError turns a thrown
 * CException into a number that can be compared. The nested and failure tests concern tables
 * shared between coders, so there the order of calls matters.
 */
#include "pictures/lzw/lzw_codec.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps each call's bytes as an element of their own, so that a test can check the block sizes;
// Encode joins them again.
void CollectBlocks(const char* buffer, int count, void* context) {
    auto* out = static_cast<std::vector<Bytes>*>(context);
    out->emplace_back(buffer, buffer + count);
}

// Codes `in` and answers the blocks the callback received.
std::vector<Bytes> EncodeBlocks(const Bytes& in) {
    std::vector<Bytes> blocks;
    TLZWCodec codec;
    codec.Init(in.data(), int32_t(in.size()), &CollectBlocks, &blocks);
    codec.Free();
    return blocks;
}

Bytes Encode(const Bytes& in) {
    Bytes all;
    for (const Bytes& b : EncodeBlocks(in))
        all.insert(all.end(), b.begin(), b.end());
    return all;
}

struct Source {
    explicit Source(const Bytes* d) : data(d) {}
    const Bytes* data;
    size_t pos = 0;
    std::vector<int> requests;
};

int FetchBlocks(void* buffer, int count, void* context) {
    auto* s = static_cast<Source*>(context);
    s->requests.push_back(count);
    // A decoder asking for more than is left gets a std::runtime_error. DecodeError catches only
    // CException pointers, so this one passes through it and can't be mistaken for a refusal of
    // the data.
    if (s->pos + size_t(count) > s->data->size()) throw std::runtime_error("read past the data");
    std::memcpy(buffer, s->data->data() + s->pos, size_t(count));
    s->pos += size_t(count);
    return count;
}

Bytes Decode(const Bytes& coded, size_t outputSize, Source* source = nullptr) {
    Source local(&coded);
    Source& s = source ? *source : local;
    // Replaces whatever the caller's Source pointed at; its position and its list of requests
    // carry on from where they were.
    s.data = &coded;
    Bytes out(outputSize);
    TLZWDecoder decoder;
    decoder.Init(int32_t(coded.size()), &FetchBlocks, &s, out.data(), int32_t(out.size()));
    // Cuts the buffer to what was really decoded, so a short result differs from the expected
    // bytes in length too: one byte decoded into a buffer of 16 comes back as one byte.
    out.resize(size_t(decoder.Written()));
    decoder.Free();
    return out;
}

// Answers 0 when decoding succeeds, the error code of a CErrorException, or -1 for another
// CException. The code is read before Release, since the object may be gone after it.
int32_t DecodeError(const Bytes& coded, size_t outputSize) {
    try {
        Decode(coded, outputSize);
    } catch (CException* e) {
        const auto* error = dynamic_cast<CErrorException*>(e);
        const int32_t code = error ? error->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

// Reads `width` bits at bit offset `at`, most significant first.
uint32_t CodeAt(const Bytes& coded, size_t at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i, ++at)
        v = v << 1 | ((coded.at(at / 8) >> (7 - at % 8)) & 1u);
    return v;
}

// Writes codes most significant bit first, for hand-made coded data.
struct BitWriter {
    Bytes bytes;
    size_t bits = 0;
    void Put(uint32_t code, int width) {
        for (int i = width - 1; i >= 0; --i, ++bits) {
            // A new zero byte starts at every eighth bit, so the last byte is padded with zero
            // bits. Put(256, 9) on an empty writer leaves 0x80 0x00.
            if (bits % 8 == 0) bytes.push_back(0);
            if ((code >> i) & 1u) bytes.back() |= uint8_t(0x80 >> (bits % 8));
        }
    }
};

Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

// The start of a de Bruijn sequence of byte pairs: no two neighbours repeat an earlier pair, so
// every data code is a single byte and the code widths follow from the count of codes alone.
void DeBruijn(int t, int p, std::vector<int>& a, Bytes& out, size_t n) {
    // Each word adds one or two bytes: 0, then 0 1, then 0 2 and so on to 0 255, then 1, then 1 2.
    // The length is tested only between words, so the output can end one byte above n.
    if (out.size() >= n) return;
    if (t > 2) {
        if (2 % p == 0)
            for (int i = 1; i <= p; ++i)
                out.push_back(uint8_t(a[size_t(i)]));
        return;
    }
    a[size_t(t)] = a[size_t(t - p)];
    DeBruijn(t + 1, p, a, out, n);
    for (int j = a[size_t(t - p)] + 1; j < 256; ++j) {
        a[size_t(t)] = j;
        DeBruijn(t + 1, t, a, out, n);
    }
}

Bytes PairwiseNew(size_t n) {
    std::vector<int> a(3, 0);
    Bytes out;
    DeBruijn(1, 1, a, out, n);
    // Only ever shortens: past the 65536 bytes of the whole sequence the result is shorter than
    // asked, which is why the tests assert its size.
    out.resize(std::min(out.size(), n));
    return out;
}

TEST(LZWCodec, OneByteIsClearByteAndEndInFourBytes) {
    // 256, 0x41 and 257 in 9 bits each are 100000000 001000001 100000001; with five zero bits of
    // padding these 27 bits make the four bytes.
    EXPECT_EQ(Encode({0x41}), (Bytes{0x80, 0x10, 0x60, 0x20}));
    EXPECT_EQ(Decode({0x80, 0x10, 0x60, 0x20}, 16), Bytes{0x41});
}

TEST(LZWCodec, CodeWidthsGrowOneCodeEarly) {
    // 255 data codes after the clear: the 255th and the end code take 10 bits.
    const Bytes in = PairwiseNew(255);
    ASSERT_EQ(in.size(), 255u);
    const Bytes coded = Encode(in);
    // The clear code and 254 data codes of 9 bits end at bit 2295. Two codes of 10 bits follow, so
    // 2315 bits round up to 290 bytes.
    const size_t last = 9 + 254 * 9;
    EXPECT_EQ(CodeAt(coded, last - 9, 9), in[253]);
    EXPECT_EQ(CodeAt(coded, last, 10), in[254]);
    EXPECT_EQ(CodeAt(coded, last + 10, 10), 257u);
    EXPECT_EQ(coded.size(), (last + 20 + 7) / 8);
    EXPECT_EQ(Decode(coded, in.size()), in);
}

TEST(LZWCodec, FullTableClearsAtTwelveBitsAndGoesOnAtNine) {
    const Bytes in = PairwiseNew(5000);
    ASSERT_EQ(in.size(), 5000u);
    const Bytes coded = Encode(in);
    // 254 + 512 + 1024 + 2045 = 3835 data codes go out before the table is cleared, so in[3834] is
    // the last of them and in[3835] the first after the clear code at bit 43219.
    const size_t clearAt = 9 + 254 * 9 + 512 * 10 + 1024 * 11 + 2045 * 12;
    EXPECT_EQ(CodeAt(coded, clearAt - 12, 12), in[3834]);
    EXPECT_EQ(CodeAt(coded, clearAt, 12), 256u);
    EXPECT_EQ(CodeAt(coded, clearAt + 12, 9), in[3835]);
    EXPECT_EQ(Decode(coded, in.size()), in);
}

TEST(LZWCodec, RoundTrips) {
    struct Case {
        const char* what;
        Bytes in;
    };
    Bytes text;
    for (int i = 0; i < 3000; ++i)
        for (char c : std::string("the quick brown fox jumps over the lazy dog "))
            text.push_back(uint8_t(c + i % 3));
    // In the KwKwK case the coder sends 'a' and then 258 for "aa", an entry the decoder hasn't
    // completed yet; it has to build it from the previous string and that string's own first byte.
    const std::vector<Case> cases = {
        {"a run of one byte (the string not yet in the table)", Bytes(100000, 'a')},
        {"KwKwK at the start", Bytes{'a', 'a', 'a'}},
        {"two bytes", Bytes{1, 2}},
        {"random, many clears", RandomBytes(300000, 7)},
        {"text", text},
        {"every byte value",
         [] {
             Bytes b;
             for (int r = 0; r < 40; ++r)
                 for (int i = 0; i < 256; ++i)
                     b.push_back(uint8_t(i * r));
             return b;
         }()},
    };
    for (const Case& c : cases) {
        const Bytes coded = Encode(c.in);
        EXPECT_EQ(Decode(coded, c.in.size()), c.in) << c.what;
    }
    // Nothing to code: the clear and end codes alone, decoding to nothing.
    const Bytes empty = Encode({});
    EXPECT_EQ(empty.size(), 3u);
    EXPECT_TRUE(Decode(empty, 0).empty());
}

TEST(LZWCodec, OutputComesInBlocksOf2040ThenTheRest) {
    const std::vector<Bytes> blocks = EncodeBlocks(RandomBytes(20000, 3));
    ASSERT_GT(blocks.size(), 2u);
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        EXPECT_EQ(blocks[i].size(), 2040u) << i;
    EXPECT_GT(blocks.back().size(), 0u);
    EXPECT_LT(blocks.back().size(), 2040u);
}

TEST(LZWCodec, DecoderFetchesItsInputInBlocks) {
    const Bytes in = RandomBytes(40000, 11);
    const Bytes coded = Encode(in);
    Source s(&coded);
    EXPECT_EQ(Decode(coded, in.size(), &s), in);
    // The division rounds up: 30000 coded bytes would be fetched as 12384, 12384 and 5232.
    ASSERT_EQ(s.requests.size(), (coded.size() + 12383) / 12384);
    EXPECT_EQ(s.requests.front(), 12384);
    EXPECT_EQ(size_t(s.requests.back()), coded.size() - 12384 * (s.requests.size() - 1));
}

// A coder started from inside another's output callback takes private tables and leaves the
// outer one's alone.
struct Nested {
    Bytes inner;
    Bytes outer;
    bool started = false;
};

void NestedInner(const char* buffer, int count, void* context) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), buffer,
                                         buffer + count);
}

void NestedOuter(const char* buffer, int count, void* context) {
    auto* n = static_cast<Nested*>(context);
    n->outer.insert(n->outer.end(), buffer, buffer + count);
    // Only the first outer block starts the inner coder; a second run would append its output to
    // `inner` again.
    if (n->started) return;
    n->started = true;
    const Bytes in = RandomBytes(9000, 5);
    TLZWCodec inner;
    inner.Init(in.data(), int32_t(in.size()), &NestedInner, &n->inner);
    inner.Free();
}

TEST(LZWCodec, NestedCodersUseTheirOwnTables) {
    const Bytes outerIn = RandomBytes(30000, 4);
    Nested n;
    TLZWCodec outer;
    outer.Init(outerIn.data(), int32_t(outerIn.size()), &NestedOuter, &n);
    outer.Free();
    EXPECT_TRUE(n.started);
    EXPECT_EQ(n.outer, Encode(outerIn));
    EXPECT_EQ(n.inner, Encode(RandomBytes(9000, 5)));
}

TEST(LZWCodec, DamagedDataIsRefused) {
    const Bytes good = Encode(Bytes(2000, 'x'));
    BitWriter badStart;
    badStart.Put('a', 9);
    badStart.Put(257, 9);
    BitWriter bigLiteral;
    bigLiteral.Put(256, 9);
    bigLiteral.Put(300, 9);
    bigLiteral.Put(257, 9);
    BitWriter beyondNext;
    beyondNext.Put(256, 9);
    beyondNext.Put('a', 9);
    // After the clear, 'a' adds no entry, so 258 is the highest code that can follow.
    beyondNext.Put(259, 9); // the next free entry is 258
    beyondNext.Put(257, 9);
    BitWriter noEnd;
    noEnd.Put(256, 9);
    noEnd.Put('a', 9);
    noEnd.Put('b', 9);
    // Entries added without a clear until the table has none left.
    BitWriter overfull;
    overfull.Put(256, 9);
    overfull.Put(0, 9);
    // Follows the decoder's table: `next` is the entry that each code adds, and the width grows
    // after entries 510, 1022 and 2046. The 3839 zero codes give 3839 bytes, well within the 10000
    // allowed, so the full table is what must be refused.
    for (uint32_t next = 258, width = 9, limit = 511; next <= 4095; ++next) {
        overfull.Put(0, int(width));
        if (next + 1 == limit && width < 12) {
            ++width;
            limit = 2 * limit + 1;
        }
    }
    overfull.Put(257, 12);
    struct Case {
        const char* what;
        Bytes coded;
        size_t outputSize;
    };
    const std::vector<Case> cases = {
        {"first code not the clear code", badStart.bytes, 100},
        {"literal above 255 after a clear", bigLiteral.bytes, 100},
        {"code beyond the next free entry", beyondNext.bytes, 100},
        {"coded bytes end before the end code", noEnd.bytes, 100},
        {"no coded bytes", {}, 100},
        {"good data cut short", Bytes(good.begin(), good.begin() + long(good.size() / 2)), 2000},
        {"output buffer too small", good, 1999},
        {"table full without a clear", overfull.bytes, 10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(DecodeError(c.coded, c.outputSize)), kLZWCorruptData) << c.what;
}

TEST(LZWCodec, FailuresGiveTheSharedTablesBack) {
    const Bytes in = RandomBytes(5000, 9);
    const Bytes coded = Encode(in);
    ASSERT_EQ(Decode(coded, in.size()), in); // the shared tables exist from here on
    ASSERT_NE(DecodeError(coded, 10), 0);
    // A callback's own failure passes through unchanged.
    Source cut(&coded);
    Bytes shortSource(coded.begin(), coded.begin() + 100);
    Bytes out(in.size());
    TLZWDecoder decoder;
    // Init is told the full coded size but the source holds 100 bytes, so the first fetch throws.
    cut.data = &shortSource;
    EXPECT_THROW(
        decoder.Init(int32_t(coded.size()), &FetchBlocks, &cut, out.data(), int32_t(out.size())),
        std::runtime_error);
    // With no memory to spare only the shared tables can serve: they were given back.
    SetAllocationLimitForTesting(64);
    Bytes again;
    EXPECT_NO_THROW(again = Decode(coded, in.size()));
    EXPECT_NO_THROW(Encode(in));
    SetAllocationLimitForTesting(UINT64_MAX);
    EXPECT_EQ(again, in);
}

} // namespace
