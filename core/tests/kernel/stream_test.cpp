#include "core/streams/file_stream.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/strings/str.h"
#include "core/kernel/stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/stream_test_medium.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "host/files/file_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs f and answers the error code it threw, or 0.
template <typename F>
int32_t ErrorOf(F f) {
    try {
        f();
    } catch (CException* e) {
        int32_t code = -1;
        if (e->IsA(kCErrorExceptionClassTag)) code = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
        return code;
    }
    return 0;
}

Bytes Iota(int32_t n) {
    Bytes b(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return b;
}

TEST(StreamCodes, AreTheFamilyOfTheStreamClass) {
    EXPECT_EQ(kStatusStreamNotWritable, static_cast<int32_t>(0x800CC018));
    EXPECT_EQ(kStatusStreamPastEnd, static_cast<int32_t>(0x800CC038));
    EXPECT_EQ(kStatusStreamMayNotGrow, static_cast<int32_t>(0x800CC048));
    EXPECT_EQ(kStatusStreamLimit, static_cast<int32_t>(0x800CC058));
    EXPECT_EQ(kStatusStreamNoPosition, static_cast<int32_t>(0x800CC068));
}

struct TPackedIntegerCase {
    uint32_t value;
    Bytes bytes;
};

TEST(PackedIntegers, EveryBoundaryHasItsFormAndRoundTripsInBothByteOrders) {
    const std::vector<TPackedIntegerCase> cases = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x80, 0x80}},
        {0x3FFF, {0xBF, 0xFF}},
        {0x4000, {0xC0, 0x00, 0x40, 0x00}},
        {0x123456, {0xC0, 0x12, 0x34, 0x56}},
        {0x3EFFFFFF, {0xFE, 0xFF, 0xFF, 0xFF}},
        {0xFFFFFFFF, {0xFF}},
    };
    for (bool swapped : {false, true}) {
        TVectorStream s;
        s.SetSex(swapped);
        Bytes expected;
        for (const auto& c : cases) {
            EXPECT_EQ(s.WritePackedUInt32(c.value), static_cast<int32_t>(c.bytes.size()));
            expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        }
        s.Flush();
        EXPECT_EQ(s.bytes, expected);
        s.SetPos(0, 0);
        for (const auto& c : cases)
            EXPECT_EQ(s.ReadPackedUInt32(), c.value) << std::hex << c.value;
        EXPECT_TRUE(s.EndOfStream());
    }
}

// Each form written at every place before the end of a small buffer: whole in the buffer, or
// through the slow way when it does not fit, and the same bytes either way.
TEST(PackedIntegers, EveryFormIsWrittenWholeAtEachPlaceBeforeTheBufferEdge) {
    const std::vector<TPackedIntegerCase> cases = {
        {0x7F, {0x7F}},         {0x80, {0x80, 0x80}},
        {0x2345, {0xA3, 0x45}}, {0x123456, {0xC0, 0x12, 0x34, 0x56}},
        {0xFFFFFFFF, {0xFF}},
    };
    for (const auto& c : cases) {
        for (int32_t before = 10; before <= 17; ++before) {
            TVectorStream s(16);
            const Bytes lead = Iota(before);
            s.Write(before, lead.data());
            EXPECT_EQ(s.WritePackedUInt32(c.value), static_cast<int32_t>(c.bytes.size()));
            EXPECT_EQ(s.GetPos(), before + static_cast<int32_t>(c.bytes.size()));
            s.WriteByte(0x55);
            s.Flush();
            Bytes expected = lead;
            expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
            expected.push_back(0x55);
            EXPECT_EQ(s.bytes, expected) << std::hex << c.value << " after " << std::dec << before;
        }
    }
}

TEST(PackedIntegers, LongFormsOfSmallValuesAreRead) {
    TVectorStream s;
    s.bytes = {0x80, 0x05, 0xC0, 0x00, 0x00, 0x07};
    EXPECT_EQ(s.ReadPackedUInt32(), 5u);
    EXPECT_EQ(s.ReadPackedUInt32(), 7u);
}

TEST(PackedIntegers, ValuesWithoutAPackedFormAreRefusedAndNothingIsWritten) {
    for (uint32_t value : {0x3F000000u, 0x3FFFFFFFu, 0x40000000u, 0x7FFFFFFFu, 0xFFFFFFFEu}) {
        TVectorStream s;
        s.WritePackedUInt32(1);
        EXPECT_NE(ErrorOf([&] { s.WritePackedUInt32(value); }), 0) << std::hex << value;
        EXPECT_EQ(s.GetPos(), 1);
        s.Flush();
        EXPECT_EQ(s.bytes, Bytes{1});
    }
}

TEST(PackedIntegers, FourByteFormIsReservedAndPatchedLater) {
    TVectorStream s;
    s.WritePseudoPackedUInt32(5);
    s.Flush();
    EXPECT_EQ(s.bytes, (Bytes{0xC0, 0x00, 0x00, 0x05}));
    // Reserve a length, write the data, then patch the length in place.
    TVectorStream t;
    t.WritePseudoPackedUInt32(0);
    const Bytes data = Iota(300);
    t.Write(300, data.data());
    t.SetPos(0, 0);
    t.WritePseudoPackedUInt32(300);
    t.SetPos(0, 0);
    EXPECT_EQ(t.ReadPackedUInt32(), 300u);
    Bytes back(300);
    t.Read(300, back.data());
    EXPECT_EQ(back, data);
}

TEST(PackedIntegers, AValueSplitAcrossTheBufferEdgeIsRead) {
    TVectorStream s(16);
    s.bytes = Iota(14);
    s.bytes.insert(s.bytes.end(), {0xC0, 0x01, 0x02, 0x03});
    s.SetPos(14, 0);
    EXPECT_EQ(s.ReadPackedUInt32(), 0x010203u);
    s.bytes.resize(16);
    TVectorStream t(16);
    t.bytes = s.bytes; // the four-byte form cut short
    t.SetPos(14, 0);
    EXPECT_EQ(ErrorOf([&] { t.ReadPackedUInt32(); }), kStatusStreamPastEnd);
}

TEST(TypedOperators, BothByteOrders) {
    TVectorStream s;
    s << int32_t{0x01020304};
    s.SetSex(true);
    s << int32_t{0x01020304} << uint16_t{0xA0B0};
    s.SetSex(false);
    s << int16_t{-2};
    s.Flush();
    EXPECT_EQ(s.bytes, (Bytes{4, 3, 2, 1, 1, 2, 3, 4, 0xA0, 0xB0, 0xFE, 0xFF}));
    s.SetPos(0, 0);
    int32_t a, b;
    uint16_t c;
    int16_t d;
    s >> a;
    s.SetSex(true);
    s >> b >> c;
    s.SetSex(false);
    s >> d;
    EXPECT_EQ(a, 0x01020304);
    EXPECT_EQ(b, 0x01020304);
    EXPECT_EQ(c, 0xA0B0);
    EXPECT_EQ(d, -2);
}

TEST(TypedOperators, ValuesAcrossTheBufferEdge) {
    TVectorStream s(8);
    for (uint32_t i = 0; i < 100; ++i) {
        s.SetSex(i % 3 == 0);
        s << static_cast<uint16_t>(i) << (i * 0x01010101u);
        s.WriteByte(static_cast<uint8_t>(i));
    }
    s.SetPos(0, 0);
    for (uint32_t i = 0; i < 100; ++i) {
        s.SetSex(i % 3 == 0);
        uint16_t a;
        uint32_t b;
        s >> a >> b;
        ASSERT_EQ(a, i);
        ASSERT_EQ(b, i * 0x01010101u);
        ASSERT_EQ(s.ReadByte(), static_cast<uint8_t>(i));
    }
}

// A loop of nothing but typed reads (the form whose fast path keeps the stream's fields in
// registers from one value to the next) sees each refill's bytes, at every offset to the
// buffer's edge, in either byte order, and ends where the data end.
TEST(TypedOperators, ALoopOfReadsSeesEveryRefillInEitherOrder) {
    std::mt19937 random(7);
    Bytes data(1001);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    const auto word = [&](size_t at, int size, bool highByteFirst) {
        uint32_t v = 0;
        for (int k = 0; k < size; ++k)
            v |= uint32_t{data[at + static_cast<size_t>(k)]}
                 << (8 * (highByteFirst ? size - 1 - k : k));
        return v;
    };
    for (const bool highByteFirst : {false, true}) {
        for (const int32_t bufferSize : {5, 8, 13, 64}) {
            for (const int32_t start : {0, 1, 3}) {
                SCOPED_TRACE(testing::Message()
                             << highByteFirst << " " << bufferSize << " " << start);
                TVectorStream s(bufferSize, false);
                s.bytes = data;
                s.SetSex(highByteFirst);
                s.SetPos(start, 0);
                const int32_t words = (1001 - start) / 2 / 4;
                std::vector<uint32_t> got(static_cast<size_t>(words));
                for (uint32_t& v : got)
                    s >> v;
                size_t at = static_cast<size_t>(start);
                for (int32_t i = 0; i < words; ++i, at += 4)
                    ASSERT_EQ(got[static_cast<size_t>(i)], word(at, 4, highByteFirst)) << i;
                std::vector<uint16_t> halves((1001 - at) / 2);
                for (uint16_t& v : halves)
                    s >> v;
                for (size_t i = 0; i < halves.size(); ++i, at += 2)
                    ASSERT_EQ(halves[i], word(at, 2, highByteFirst)) << i;
                EXPECT_EQ(s.GetPos(), static_cast<int32_t>(at));
                uint32_t past = 0;
                EXPECT_EQ(ErrorOf([&] { s >> past; }), kStatusStreamPastEnd);
            }
        }
    }
}
TEST(ReadSexed, ReversesEachElementWhenHighByteFirst) {
    TVectorStream s;
    s.bytes = {1, 2, 3, 4, 5, 6};
    s.SetSex(true);
    uint8_t out[6];
    s.ReadSexed(3, 2, out);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{2, 1, 4, 3, 6, 5}));
}

// One eight-byte field reads as the value its bytes hold in the stream's order, whether the
// buffer already holds it (read in place, the medium not asked again) or not (across the
// buffer's edge, or nothing buffered yet); and it is refused beyond the limit or the end with
// the stream where the data end.
TEST(ReadSexed, OneEightByteFieldAtEveryPlace) {
    struct Case {
        int32_t at;
        bool buffered; // the buffer holds bytes 0..15 before the read
    };
    const Case cases[] = {{0, true},  {1, true},   {4, true},  {7, true},  {8, true},
                          {9, true},  {15, true},  {0, false}, {4, false}, {8, false},
                          {9, false}, {12, false}, {15, false}};
    for (const bool highFirst : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "at " << c.at << " buffered " << c.buffered << " high " << highFirst);
            TVectorStream s(16, false);
            for (int i = 0; i < 24; ++i)
                s.bytes.push_back(static_cast<uint8_t>(0x11 * (i + 1)));
            s.SetSex(highFirst);
            if (c.buffered) {
                EXPECT_EQ(s.ReadByte(), s.bytes[0]);
                ASSERT_EQ(s.reads.size(), 1u);
            }
            s.SetPos(c.at, 0);
            uint64_t value = 0;
            s.ReadSexed(1, 8, &value);
            uint64_t expected = 0;
            for (int i = 0; i < 8; ++i) {
                const uint64_t byte = s.bytes[static_cast<size_t>(c.at + i)];
                expected |= byte << (highFirst ? 8 * (7 - i) : 8 * i);
            }
            EXPECT_EQ(value, expected);
            EXPECT_EQ(s.GetPos(), c.at + 8);
            if (c.buffered && c.at <= 8) {
                EXPECT_EQ(s.reads.size(), 1u);
            }
        }
    }
    TVectorStream s(16, false);
    s.bytes = Iota(24);
    uint8_t out[8];
    s.SetStreamLimit(7);
    EXPECT_EQ(ErrorOf([&] { s.ReadSexed(1, 8, out); }), kStatusStreamLimit);
    EXPECT_EQ(s.GetPos(), 7);
    s.SetStreamLimit(kStreamNoLimit);
    s.SetPos(20, 0);
    EXPECT_EQ(ErrorOf([&] { s.ReadSexed(1, 8, out); }), kStatusStreamPastEnd);
    EXPECT_EQ(s.GetPos(), 24);
}

// The bulk typed array forms give the bytes of element-by-element writes in either order, and
// read them back, for every width (runs longer than the writer's internal block included).
TEST(WriteSexed, MatchesElementWritesAndReadsBackInBothOrders) {
    struct Case {
        int size;
        int32_t n;
    };
    const Case cases[] = {{1, 5}, {2, 3}, {3, 7}, {4, 1}, {4, 1500}, {8, 700}, {5000, 2}};
    for (const bool highFirst : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "size " << c.size << " n " << c.n << " high " << highFirst);
            const Bytes values = Iota(c.size * c.n);
            Bytes expected;
            for (int32_t i = 0; i < c.n; ++i) {
                const auto* e = values.data() + static_cast<size_t>(i) * c.size;
                Bytes element(e, e + c.size);
                if (highFirst) std::reverse(element.begin(), element.end());
                expected.insert(expected.end(), element.begin(), element.end());
            }
            TVectorStream s;
            s.SetSex(highFirst);
            s.WriteByte(0xEE); // the array need not start at the buffer's beginning
            s.WriteSexed(c.n, c.size, values.data());
            EXPECT_EQ(s.GetPos(), 1 + c.size * c.n);
            s.FlushWriteBuffer();
            ASSERT_EQ(Bytes(s.bytes.begin() + 1, s.bytes.end()), expected);
            s.SetPos(1, 0);
            Bytes back(values.size());
            s.ReadSexed(c.n, c.size, back.data());
            EXPECT_EQ(back, values);
        }
    }
}

TEST(WriteSexed, TypedValuesMatchTheOperators) {
    for (const bool highFirst : {false, true}) {
        const uint32_t words[] = {0x01020304u, 0xA0B0C0D0u, 7u};
        const uint16_t halves[] = {0x0102, 0xFFEE};
        TVectorStream bulk, single;
        bulk.SetSex(highFirst);
        single.SetSex(highFirst);
        bulk.WriteSexed(3, 4, words);
        bulk.WriteSexed(2, 2, halves);
        for (uint32_t w : words)
            single << w;
        for (uint16_t h : halves)
            single << h;
        bulk.FlushWriteBuffer();
        single.FlushWriteBuffer();
        EXPECT_EQ(bulk.bytes, single.bytes) << highFirst;
    }
}

TEST(Reading, ShortReadThrowsPastEndOrLimitAndLeavesThePositionWhereDataEnded) {
    TVectorStream s;
    s.bytes = Iota(20);
    s.SetPos(16, 0);
    uint8_t out[10];
    EXPECT_EQ(ErrorOf([&] { s.Read(10, out); }), kStatusStreamPastEnd);
    EXPECT_EQ(s.GetPos(), 20);
    s.SetPos(0, 0);
    s.SetStreamLimit(6);
    EXPECT_EQ(s.ReadMax(10, out), 6);
    EXPECT_EQ(ErrorOf([&] { s.Read(1, out); }), kStatusStreamLimit);
    EXPECT_EQ(ErrorOf([&] { s.SetPos(8, 0); }), kStatusStreamLimit);
    EXPECT_EQ(s.GetPos(), 6);
}

TEST(Reading, RaisingTheLimitAfterReadingUpToItReadsOn) {
    // The picture parsers read a record up to the limit, then lift it again.
    TVectorStream s;
    s.bytes = Iota(100);
    s.SetStreamLimit(10);
    uint8_t out[100];
    EXPECT_EQ(s.ReadMax(100, out), 10);
    EXPECT_EQ(s.SetStreamLimit(kStreamNoLimit), 10);
    EXPECT_EQ(s.ReadMax(100, out), 90);
    EXPECT_EQ(out[0], s.bytes[10]);
    // Lowering the limit below the buffered data cuts reading there.
    s.SetPos(0, 0);
    s.ReadByte();
    s.SetStreamLimit(3);
    EXPECT_EQ(s.ReadMax(100, out), 2);
    EXPECT_EQ(s.SetStreamLimit(0), 3); // raised to the position
    EXPECT_EQ(s.StreamLimit(), 3);
}

TEST(Reading, LargeReadsBypassTheBufferInWholeBuffers) {
    TVectorStream s;
    s.bytes = Iota(200000);
    Bytes out(200000);
    EXPECT_EQ(s.ReadMax(200000, out.data()), 200000);
    EXPECT_EQ(out, s.bytes);
    EXPECT_EQ(s.GetPos(), 200000);
    ASSERT_EQ(s.reads.size(), 2u);
    EXPECT_EQ(s.reads[0].count, 196608);
    EXPECT_EQ(s.reads[0].position, 0);
    EXPECT_EQ(s.reads[1].count, 0x10000);
    EXPECT_EQ(s.reads[1].position, 196608);
}

TEST(Reading, LargeReadsThroughTheBufferWhenAsked) {
    TVectorStream s(1024);
    s.SetFlagBits(kStreamThroughBuffer);
    s.bytes = Iota(5000);
    Bytes out(5000);
    EXPECT_EQ(s.ReadMax(6000, out.data()), 5000);
    EXPECT_EQ(out, s.bytes);
    for (const auto& r : s.reads)
        EXPECT_LE(r.count, 1024);
    EXPECT_EQ(s.EoF(), 5000);
}

TEST(Positioning, PastTheEndAndBeforeTheStart) {
    TVectorStream s;
    s.bytes = Iota(100);
    EXPECT_EQ(ErrorOf([&] { s.SetPos(5, 2); }), kStatusStreamPastEnd);
    EXPECT_EQ(s.GetPos(), 100);
    s.SetPos(-10, 0);
    EXPECT_EQ(s.GetPos(), 0);
    s.SetPos(-10, 2);
    EXPECT_EQ(s.GetPos(), 90);
    s.SetPos(-5, 1);
    EXPECT_EQ(s.GetPos(), 85);
    EXPECT_EQ(s.ReadByte(), s.bytes[85]);
    s.SetPos(3, 7); // unknown mode: nothing
    EXPECT_EQ(s.GetPos(), 86);
}

// A move within the buffered bytes only moves the cursor, and a move while nothing is
// buffered only notes the place: the medium is asked for what it was asked before, from the
// buffer's aligned start, and the limit still holds.
TEST(Positioning, MovesWithinTheBufferAskTheMediumNothingMore) {
    TVectorStream s(16, false);
    s.bytes = Iota(100);
    s.SetPos(20, 0);
    EXPECT_EQ(s.ReadByte(), s.bytes[20]);
    ASSERT_EQ(s.reads.size(), 1u);
    EXPECT_EQ(s.reads[0].position, 16);
    struct Move {
        int32_t offset;
        int mode;
        int32_t at;
    };
    const Move moves[] = {{30, 0, 30}, {-10, 1, 20}, {0, 1, 20}, {16, 0, 16}, {31, 0, 31}};
    for (const Move& m : moves) {
        s.SetPos(m.offset, m.mode);
        EXPECT_EQ(s.GetPos(), m.at) << m.offset << " " << m.mode;
        EXPECT_EQ(s.ReadByte(), s.bytes[static_cast<size_t>(m.at)]);
        s.SetPos(-1, 1);
    }
    EXPECT_EQ(s.reads.size(), 1u);
    // The buffer's end is a place in it; the byte there is the next buffer's.
    s.SetPos(32, 0);
    EXPECT_EQ(s.reads.size(), 1u);
    EXPECT_EQ(s.ReadByte(), s.bytes[32]);
    ASSERT_EQ(s.reads.size(), 2u);
    EXPECT_EQ(s.reads[1].position, 32);
    // Away from the buffer, then from place to place with nothing read between.
    EXPECT_EQ(s.EoF(), 100);
    s.SetPos(70, 0);
    s.SetPos(50, 0);
    s.SetPos(3, 1);
    EXPECT_EQ(s.GetPos(), 53);
    EXPECT_EQ(s.reads.size(), 2u);
    EXPECT_EQ(s.ReadByte(), s.bytes[53]);
    ASSERT_EQ(s.reads.size(), 3u);
    EXPECT_EQ(s.reads[2].position, 48);
    // A buffered place beyond the limit is refused, and the stream stands at the limit.
    s.SetStreamLimit(58);
    EXPECT_EQ(ErrorOf([&] { s.SetPos(60, 0); }), kStatusStreamLimit);
    EXPECT_EQ(s.GetPos(), 58);
    EXPECT_EQ(ErrorOf([&] { s.SetPos(3, 1); }), kStatusStreamLimit);
    EXPECT_EQ(s.GetPos(), 58);
}

TEST(Positioning, SequentialStreamsMoveBackOnlyWithinTheBuffer) {
    TVectorStream s(16);
    s.SetFlagBits(kStreamSequential);
    s.bytes = Iota(100);
    s.SetPos(40, 0); // forward: consumed
    EXPECT_EQ(s.ReadByte(), s.bytes[40]);
    s.SetPos(33, 0); // back within the buffer of 32..47
    EXPECT_EQ(s.ReadByte(), s.bytes[33]);
    EXPECT_EQ(ErrorOf([&] { s.SetPos(10, 0); }), kStatusStreamNoPosition);
    EXPECT_EQ(ErrorOf([&] { s.SetPos(0, 0); }), kStatusStreamNoPosition);
    s.SetFlagBits(kStreamMayRewind);
    s.SetPos(0, 0);
    EXPECT_EQ(s.ReadByte(), s.bytes[0]);
    s.SetFlagBits(kStreamNoPositioning);
    EXPECT_EQ(ErrorOf([&] { s.SetPos(5, 0); }), kStatusStreamNoPosition);
}

TEST(Writing, IntoAFileStreamKeepsTheBytesAroundTheWrite) {
    TStream* file = TFilePath::CreateTempFile(std::string(), kPermReadWriteOnly);
    const uint8_t four[] = {1, 2, 3, 4};
    file->Write(4, four);
    file->Flush();
    file->SetPos(2, 0);
    const uint8_t three[] = {7, 8, 9};
    file->Write(3, three);
    EXPECT_EQ(file->EoF(), 5);
    file->SetPos(0, 0);
    uint8_t back[5];
    file->Read(5, back);
    EXPECT_EQ(Bytes(back, back + 5), (Bytes{1, 2, 7, 8, 9}));
    file->Release();
}

TEST(Writing, SetEoFGrowsWithZerosAndCuts) {
    TVectorStream s;
    s.bytes = {9, 9, 9, 9, 9};
    s.SetPos(2, 0);
    s.SetEoF(8);
    EXPECT_EQ(s.EoF(), 8);
    EXPECT_EQ(s.GetPos(), 2);
    s.Flush();
    EXPECT_EQ(s.bytes, (Bytes{9, 9, 9, 9, 9, 0, 0, 0}));
    s.SetPos(7, 0);
    s.SetEoF(3);
    EXPECT_EQ(s.GetPos(), 3);
    EXPECT_EQ(s.bytes, (Bytes{9, 9, 9}));
    EXPECT_TRUE(s.EndOfStream());
}

TEST(Writing, RefusalsHaveTheirCodes) {
    TVectorStream readOnly(0, false);
    readOnly.bytes = Iota(10);
    EXPECT_EQ(ErrorOf([&] { readOnly.WriteByte(1); }), kStatusStreamNotWritable);
    EXPECT_EQ(ErrorOf([&] { readOnly.SetEoF(3); }), kStatusStreamMayNotGrow);

    TVectorStream closed;
    closed.Close();
    EXPECT_EQ(ErrorOf([&] { closed.WriteByte(1); }), kStatusStreamNotWritable);
    uint8_t b;
    EXPECT_EQ(closed.ReadMax(1, &b), 0);

    uint8_t block[6] = {};
    TPtrStream fixed(block, 6, true);
    const Bytes data = Iota(10);
    EXPECT_EQ(ErrorOf([&] { fixed.Write(10, data.data()); }), kStatusStreamMayNotGrow);
    EXPECT_EQ(Bytes(block, block + 6), Bytes(data.begin(), data.begin() + 6));
    EXPECT_EQ(ErrorOf([&] { fixed.SetEoF(2); }), kStatusStreamMayNotGrow);

    TVectorStream limited;
    limited.SetStreamLimit(4);
    EXPECT_EQ(ErrorOf([&] { limited.Write(6, data.data()); }), kStatusStreamLimit);
    EXPECT_EQ(limited.GetPos(), 4);
}

TEST(Writing, LargeWritesGoDirectlyAndTheTailIsAppended) {
    TVectorStream s;
    const Bytes data = Iota(200000);
    s.Write(200000, data.data());
    ASSERT_FALSE(s.writes.empty());
    EXPECT_EQ(s.writes[0].count, 196608);
    s.Flush();
    EXPECT_EQ(s.bytes, data);
    EXPECT_EQ(s.EoF(), 200000);
}

// A stream with the standard buffer that shows where its buffer lies.
class TStandardStream final : public TStream {
public:
    int32_t BSRead(int32_t, int32_t, void*) override { return 0; }
    int32_t BSEoF() override { return 0; }
    void* Buffer() const { return buffer; }
};

TEST(Buffers, TheStandardBufferIsReusedByTheNextStream) {
    void* first;
    {
        TStandardStream a;
        first = a.Buffer();
        EXPECT_EQ(a.BufferSize(), kStreamDefaultBufferSize);
    }
    EXPECT_EQ(TStream::sDefBuffer, first);
    {
        TStandardStream b;
        EXPECT_EQ(TStream::sDefBuffer, nullptr);
        EXPECT_EQ(b.Buffer(), first);
        TStandardStream c; // no spare: its own
        EXPECT_NE(c.Buffer(), first);
    }
    EXPECT_NE(TStream::sDefBuffer, nullptr);
}

// A cluster reader points one stream at each short cluster in turn: each block is read from
// its start to its own end whatever the stream did in the one before, a written block keeps
// what was written, and a stream given another buffer otherwise keeps its place.
TEST(Buffers, APointerStreamPointedAtAnotherBlockIsThatBlockFromItsStart) {
    Bytes a = Iota(20);
    Bytes b = Iota(27);
    b.erase(b.begin(), b.begin() + 20); // 7 bytes unlike a's first
    TPtrStream s(static_cast<const void*>(a.data()), 20);
    uint8_t got[20] = {};
    s.Read(3, got);
    s.SetPos(11);
    struct TCase {
        Bytes* block;
        int32_t size;
    };
    for (const TCase& c : {TCase{&b, 7}, TCase{nullptr, 0}, TCase{&a, 20}, TCase{&b, 7}}) {
        s.SetPtr(c.block ? c.block->data() : nullptr, c.size);
        EXPECT_EQ(s.GetPos(), 0);
        EXPECT_EQ(s.EoF(), c.size);
        if (c.size > 0) {
            s.Read(c.size, got);
            EXPECT_EQ(Bytes(got, got + c.size), Bytes(c.block->begin(), c.block->end()));
        }
        EXPECT_EQ(ErrorOf([&] { s.Read(1, got); }), kStatusStreamPastEnd);
        s.SetPos(c.size / 2); // left mid-block for the next one
    }

    uint8_t first[6] = {};
    uint8_t second[4] = {};
    TPtrStream w(first, 6, true);
    w.Write(2, a.data());
    w.SetPtr(second, 4);
    EXPECT_EQ(Bytes(first, first + 6), Bytes({a[0], a[1], 0, 0, 0, 0}));
    w.Write(4, b.data());
    EXPECT_EQ(Bytes(second, second + 4), Bytes(b.begin(), b.begin() + 4));
    EXPECT_EQ(ErrorOf([&] { w.WriteByte(1); }), kStatusStreamMayNotGrow);

    TVectorStream v(8, false);
    v.bytes = Iota(40);
    EXPECT_EQ(v.EoF(), 40);
    v.Read(13, got);
    v.SetBufferSize(16);
    EXPECT_EQ(v.GetPos(), 13);
    EXPECT_EQ(v.EoF(), 40);
    EXPECT_EQ(v.ReadByte(), v.bytes[13]);
}

TEST(Buffers, DirectAccessForReadingAndWriting) {
    TVectorStream s(8);
    s.bytes = Iota(20);
    const void* ahead;
    EXPECT_EQ(s.AccessReadBuffer(&ahead), 8);
    EXPECT_EQ(*static_cast<const uint8_t*>(ahead), s.bytes[0]);
    s.SetPos(8, 1);
    EXPECT_EQ(s.AccessReadBuffer(&ahead), 8);
    EXPECT_EQ(*static_cast<const uint8_t*>(ahead), s.bytes[8]);
    s.SetPos(20, 0);
    EXPECT_EQ(ErrorOf([&] { s.AccessReadBuffer(&ahead); }), kStatusStreamPastEnd);
    EXPECT_EQ(s.AccessReadBufferNoThrow(&ahead), 0);

    void* room;
    const int32_t n = s.AccessWriteBuffer(&room);
    ASSERT_GE(n, 1);
    static_cast<uint8_t*>(room)[0] = 0xAB;
    s.WrittenBytesOfAccess(1);
    s.Flush();
    EXPECT_EQ(s.bytes.size(), 21u);
    EXPECT_EQ(s.bytes[20], 0xAB);
}

TEST(Copying, SmallAndLargeCopiesBetweenStreams) {
    for (int32_t size : {10, 0x3FFF, 0x4000, 70000, 200000}) {
        TVectorStream from(4096);
        from.bytes = Iota(size);
        TVectorStream to(1000);
        EXPECT_EQ(from.Copy(size + 50, &to), size);
        to.Flush();
        EXPECT_EQ(to.bytes, from.bytes) << size;
    }
}

// Random reads, writes, seeks and length changes against a plain byte vector, through small
// buffers so that every edge of the buffer logic is crossed.
TEST(StreamModel, RandomOperationsAgreeWithAPlainVector) {
    std::mt19937 rng(12345);
    for (int32_t bufferSize : {1, 3, 16, 64}) {
        TVectorStream s(bufferSize);
        Bytes model;
        int32_t pos = 0;
        for (int step = 0; step < 3000; ++step) {
            const int op = static_cast<int>(rng() % 6);
            if (op == 0 || op == 1) {
                const int32_t n = static_cast<int32_t>(rng() % 150);
                Bytes data(static_cast<size_t>(n));
                for (auto& b : data)
                    b = static_cast<uint8_t>(rng());
                s.Write(n, data.data());
                if (model.size() < static_cast<size_t>(pos + n))
                    model.resize(static_cast<size_t>(pos + n));
                std::copy(data.begin(), data.end(), model.begin() + pos);
                pos += n;
            } else if (op == 2) {
                const int32_t n = static_cast<int32_t>(rng() % 150);
                Bytes out(static_cast<size_t>(n));
                const int32_t got = s.ReadMax(n, out.data());
                const int32_t expected = std::min(n, static_cast<int32_t>(model.size()) - pos);
                ASSERT_EQ(got, expected) << "step " << step;
                ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, model.begin() + pos));
                pos += got;
            } else if (op == 3) {
                pos = static_cast<int32_t>(rng() % (model.size() + 1));
                s.SetPos(pos, 0);
            } else if (op == 4) {
                const int32_t n = static_cast<int32_t>(rng() % (model.size() + 100));
                s.SetEoF(n);
                model.resize(static_cast<size_t>(n));
                pos = std::min(pos, n);
            } else {
                ASSERT_EQ(s.EoF(), static_cast<int32_t>(model.size()));
            }
            ASSERT_EQ(s.GetPos(), pos) << "step " << step;
        }
        s.Flush();
        EXPECT_EQ(s.bytes, model) << bufferSize;
    }
}

TEST(Unicode, CharactersInEveryKindOfEncoding) {
    TVectorStream s;
    s.SetEncoding(kEncodingUnicode);
    s.WriteUnicode(u'A');
    s.SetSex(true);
    s.WriteUnicode(u'\u20AC');
    s.SetSex(false);
    s.SetEncoding(kEncodingWinLatin1);
    s.WriteUnicode(u'\u00E9');
    s.WriteUnicode(u'\u20AC');
    s.WriteUnicode(u'x');
    s.SetEncoding(kEncodingUTF8);
    s.WriteUnicode(u'\u00E9');
    s.SetEncoding(kEncodingNone);
    s.WriteUnicode(u'\u0141'); // no encoding: the low byte
    s.Flush();
    EXPECT_EQ(s.bytes, (Bytes{'A', 0, 0x20, 0xAC, 0xE9, 0x80, 'x', 0xC3, 0xA9, 0x41}));
    s.SetPos(0, 0);
    s.SetEncoding(kEncodingUnicode);
    EXPECT_EQ(s.ReadUnicode(), u'A');
    s.SetSex(true);
    EXPECT_EQ(s.ReadUnicode(), u'\u20AC');
    s.SetSex(false);
    s.SetEncoding(kEncodingWinLatin1);
    EXPECT_EQ(s.ReadUnicode(), u'\u00E9');
    EXPECT_EQ(s.ReadUnicode(), u'\u20AC');
    EXPECT_EQ(s.ReadUnicode(), u'x');
    s.SetEncoding(kEncodingUTF8);
    EXPECT_EQ(s.ReadUnicode(), u'\u00E9');
    EXPECT_EQ(s.ReadUnicode(), u'A');
    EXPECT_EQ(s.ReadUnicode(), kStreamEndCharacter);
    // One byte left of a two-byte character is the end.
    TVectorStream odd;
    odd.bytes = {'A'};
    odd.SetEncoding(kEncodingUnicode);
    EXPECT_EQ(odd.ReadUnicode(), kStreamEndCharacter);
}

TEST(Unicode, MalformedMultiByteCharactersGiveTheReplacementCharacter) {
    // Found by the stream text fuzz target: four bytes that are no character.
    TVectorStream s;
    s.bytes = {0xF5, 0x85, 0x85, 0x85, 0x84, 0xFF, 'a'};
    s.SetEncoding(kEncodingUTF8);
    CStr field;
    EXPECT_EQ(s.ReadDelimited(&field, u'"', u','), kFieldEndsRecord);
    s.SetPos(0, 0);
    std::u16string chars;
    for (char16_t c; (c = s.ReadUnicode()) != kStreamEndCharacter;)
        chars += c;
    EXPECT_EQ(chars.back(), u'a');
    for (size_t i = 0; i + 1 < chars.size(); ++i)
        EXPECT_EQ(chars[i], kReplacementCharacter);
}

TVectorStream* TextStream(const std::u16string& text) {
    auto* s = new TVectorStream;
    s->SetEncoding(kEncodingUnicode);
    for (char16_t c : text)
        s->WriteUnicode(c);
    s->SetPos(0, 0);
    return s;
}

TEST(DelimitedText, FieldsWithQuotesDelimitersAndRecordEnds) {
    struct Case {
        std::u16string input;
        std::u16string field;
        int answer;
        int bufferAnswer;
    };
    const std::vector<Case> cases = {
        {u"\"a\"\"b\",x", u"a\"b", kFieldDelimited, kFieldQuotedDelimited},
        {u"abc\r", u"abc", kFieldEndsRecord, kFieldEndsRecord},
        {u"", u"", kFieldNone, kFieldNone},
        {u"  ,x", u"", kFieldDelimited, kFieldDelimited},
        {u"\r", u"", kFieldEndsRecord, kFieldEndsRecord},
        {u"\"a,b\r\"\r", u"a,b\r", kFieldEndsRecord, kFieldQuotedEndsRecord},
        {u"\"open", u"open", kFieldEndsRecord, kFieldQuotedEndsRecord},
        {u"\"q\"z,", u"q\"z", kFieldDelimited, kFieldQuotedDelimited},
        {u"last", u"last", kFieldEndsRecord, kFieldEndsRecord},
    };
    for (const auto& c : cases) {
        TVectorStream* s = TextStream(c.input);
        EXPECT_EQ(s->SkipField(u'"', u','), c.answer);
        s->SetPos(0, 0);
        CStr str("left over");
        EXPECT_EQ(s->ReadDelimited(&str, u'"', u','), c.answer);
        EXPECT_EQ(str.ToUTF16(), c.field);
        s->SetPos(0, 0);
        char16_t chars[16];
        char16_t* buffer = chars;
        int32_t count = 16;
        EXPECT_EQ(s->ReadDelimited(u'"', u',', &buffer, &count), c.bufferAnswer);
        EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(count)), c.field);
        EXPECT_EQ(buffer, chars);
        s->Release();
    }
}

TEST(DelimitedText, LongFieldsGrowTheCallersBufferAndStopAtTheLargestField) {
    TVectorStream* s = TextStream(std::u16string(300, u'x') + u",y");
    char16_t chars[128];
    char16_t* buffer = chars;
    int32_t count = 128;
    EXPECT_EQ(s->ReadDelimited(u'"', u',', &buffer, &count), kFieldDelimited);
    EXPECT_EQ(count, 300);
    ASSERT_NE(buffer, chars);
    EXPECT_EQ(std::u16string(buffer, 300), std::u16string(300, u'x'));
    Free(buffer);
    s->Release();

    s = TextStream(std::u16string(20000, u'z') + u"\r");
    buffer = chars;
    count = 128;
    EXPECT_EQ(s->ReadDelimited(u'"', u',', &buffer, &count), kFieldEndsRecord);
    EXPECT_EQ(count, kDelimitedFieldMax);
    EXPECT_TRUE(s->EndOfStream());
    Free(buffer);
    s->Release();
}

TEST(DelimitedText, CountLinesColumnsAndWriting) {
    TVectorStream* s = TextStream(u"a\tb\tc\r1\t2\r\"x\ty\"\tz");
    int32_t lines = 0, columns = 0;
    s->CountLinesColumns(u'"', u'\t', &lines, &columns);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(columns, 3);
    s->Release();

    // An empty last field keeps its record apart from the next one.
    s = TextStream(u"a,\r b,c\r\n,\r");
    std::u16string fields;
    for (CStr field; s->ReadDelimited(&field, u'"', u',') != kFieldNone;)
        fields += field.ToUTF16() + u"|";
    EXPECT_EQ(fields, u"a||b|c|||");
    s->SetPos(0, 0);
    s->CountLinesColumns(u'"', u',', &lines, &columns);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(columns, 2);
    s->Release();

    struct Case {
        std::u16string text;
        bool force;
        std::u16string written;
    };
    const std::vector<Case> cases = {
        {u"a,b", false, u"\"a,b\""},
        {u"ab", false, u"ab"},
        {u"ab", true, u"\"ab\""},
        {u"", false, u""},
        {u"", true, u"\"\""},
        {u"say \"hi\"", false, u"\"say \"\"hi\"\"\""},
        {std::u16string(200, u','), false, u"\"" + std::u16string(200, u',') + u"\""},
    };
    for (const auto& c : cases) {
        TVectorStream out;
        out.SetEncoding(kEncodingUnicode);
        out.WriteDelimited(c.text.data(), static_cast<int32_t>(c.text.size()), u'"', u',', c.force);
        out.SetPos(0, 0);
        std::u16string back;
        for (char16_t ch; (ch = out.ReadUnicode()) != kStreamEndCharacter;)
            back += ch;
        EXPECT_EQ(back, c.written);
        // What is written reads back as the text.
        if (!c.text.empty()) {
            out.SetPos(0, 0);
            char16_t chars[256];
            char16_t* buffer = chars;
            int32_t count = 256;
            out.ReadDelimited(u'"', u',', &buffer, &count);
            EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(count)), c.text);
        }
    }
}

TEST(Items, WriteAndReadItemData) {
    RItem item;
    item.New(8, kItemZeroFill);
    THandle h;
    item.Lock(&h, true);
    std::memcpy(h.Lock(), "abcdefgh", 8);
    item.Unlock(&h, true);
    TVectorStream s;
    s.WriteItem(3, &item, 2);
    s.Flush();
    EXPECT_EQ(s.bytes, (Bytes{'c', 'd', 'e'}));
    s.SetPos(0, 0);
    s.ReadItem(3, &item, 5);
    item.Lock(&h, false);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h.Lock()), 8), "abcdecde");
    item.Unlock(&h);
    // Ranges outside the data, short streams and empty items are errors.
    EXPECT_EQ(ErrorOf([&] { s.WriteItem(4, &item, 5); }), kStatusStreamPastEnd);
    s.SetPos(1, 0);
    EXPECT_EQ(ErrorOf([&] { s.ReadItem(3, &item, 0); }), kStatusStreamPastEnd);
    RItem empty;
    EXPECT_NE(ErrorOf([&] { s.WriteItem(1, &empty, 0); }), 0);
}

TEST(FileStreams, TemporaryFilesLeaveNoNameBehind) {
    TStream* s = TFilePath::CreateTempFile(std::string(), kPermReadWriteOnly);
    TFilePath spec;
    static_cast<TFileStream*>(s)->GetFileSpec(&spec);
    EXPECT_FALSE(spec.Exists()); // gone from the folder already, in use all the same
    s->Write(3, "abc");
    s->SetPos(0, 0);
    char back[3] = {};
    s->Read(3, back);
    EXPECT_EQ(std::string(back, 3), "abc");
    s->Release();
    EXPECT_FALSE(spec.Exists());
}

} // namespace

namespace {

constexpr int32_t kDiskFullError = 0x70;

Bytes FileBytesOf(TStream* file) {
    file->SetPos(0, 0);
    Bytes back(static_cast<size_t>(file->EoF()));
    if (!back.empty()) file->Read(static_cast<int32_t>(back.size()), back.data());
    return back;
}

} // namespace

TEST(FileStreams, AWriteThatFindsTheDiskFullKeepsItsBytesForTheNextFlush) {
    // The disk fills while the buffer is written back: at the move to the next buffer while
    // writing and at a flush; with room for nothing or for a part.
    constexpr int32_t kBuffer = 4096;
    const Bytes data = Iota(3 * kBuffer + 3072);
    enum TWay { kWriting, kFlush };
    for (const int64_t room : {int64_t{0}, int64_t{1000}, int64_t{kBuffer + 100}}) {
        for (const TWay way : {kWriting, kFlush}) {
            SCOPED_TRACE(testing::Message() << "room " << room << " way " << int(way));
            TStream* file = TFilePath::CreateTempFile(std::string(), kPermReadWriteOnly);
            file->SetBufferSize(kBuffer);
            HostFile::TFullDiskForTesting full(way == kWriting ? room : 0);
            // Byte by byte, so that each full buffer goes to the file at the next write; the
            // other ways write what fits into the buffer (the room then is for nothing).
            const int32_t count = way == kWriting ? int32_t(data.size()) : 3072;
            int32_t written = 0;
            int32_t error = 0;
            for (; written < count && error == 0; ++written)
                error = ErrorCodeOf([&] { file->WriteByte(data[size_t(written)]); });
            if (error != 0) {
                --written; // the byte that found the disk full was not taken
            } else {
                error = ErrorCodeOf([&] { file->Flush(); });
            }
            EXPECT_EQ(error, kDiskFullError) << "the failing call reports the full disk";
            EXPECT_EQ(ErrorCodeOf([&] { file->Flush(); }), kDiskFullError)
                << "still full: the bytes are still waiting";
            full.SpaceReturns();
            file->Flush();
            const Bytes expected(data.begin(), data.begin() + written);
            EXPECT_EQ(FileBytesOf(file), expected) << "every byte written before the failure";
            // Writing goes on normally.
            file->SetPos(0, 2);
            file->Write(int32_t(data.size()) - written, data.data() + written);
            file->Flush();
            EXPECT_EQ(FileBytesOf(file), data);
            file->Release();
        }
    }
}
