#include "core/streams/stream_runs.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/tests/stream_test_medium.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A mix of widths, so that values straddle the buffer's edges at every offset.
struct TMixed {
    uint32_t a;
    int16_t b;
    uint16_t c;
    int32_t d;
};

TMixed MixedAt(int32_t i) {
    const auto u = static_cast<uint32_t>(i);
    return {0x01020304u * u, static_cast<int16_t>(-i), static_cast<uint16_t>(0xA000 + i),
            -0x10000 * i};
}

constexpr int32_t kValues = 700;

} // namespace

// Runs write and read the very bytes of the stream's own operators, in either order, on a
// stream whose small buffer is written back and refilled many times in a run.
TEST(StreamRuns, RunsMatchTheStreamsOwnOperatorsAcrossBufferEdges) {
    for (const bool highByteFirst : {false, true}) {
        for (const int32_t bufferSize : {7, 16, 64}) {
            SCOPED_TRACE(testing::Message() << highByteFirst << " " << bufferSize);
            TVectorStream byOperators(bufferSize), byRun(bufferSize);
            byOperators.SetSex(highByteFirst);
            byRun.SetSex(highByteFirst);
            byOperators << uint16_t{0x1234}; // every later value off the buffer's alignment
            byRun << uint16_t{0x1234};
            {
                TStreamWriteRun run(byRun);
                for (int32_t i = 0; i < kValues; ++i) {
                    const TMixed m = MixedAt(i);
                    byOperators << m.a << m.b << m.c << m.d;
                    run << m.a << m.b << m.c << m.d;
                }
            }
            // The run gave its cursor back: the stream goes on where the run ended.
            EXPECT_EQ(byRun.GetPos(), byOperators.GetPos());
            byOperators << uint32_t{0xCAFEF00D};
            byRun << uint32_t{0xCAFEF00D};
            byOperators.Flush();
            byRun.Flush();
            EXPECT_EQ(byRun.bytes, byOperators.bytes);

            byRun.SetPos(2, 0);
            {
                TStreamReadRun run(byRun);
                for (int32_t i = 0; i < kValues; ++i) {
                    TMixed m{};
                    run >> m.a >> m.b >> m.c >> m.d;
                    const TMixed want = MixedAt(i);
                    ASSERT_EQ(m.a, want.a) << i;
                    ASSERT_EQ(m.b, want.b) << i;
                    ASSERT_EQ(m.c, want.c) << i;
                    ASSERT_EQ(m.d, want.d) << i;
                }
            }
            uint32_t tail = 0;
            byRun >> tail;
            EXPECT_EQ(tail, 0xCAFEF00Du);
        }
    }
}

// A read past the end throws the stream's own error, and the stream stands where the
// operators would have left it; a run on a block of memory writes in place, one on a closed
// stream refuses.
TEST(StreamRuns, AReadPastTheEndThrowsAndKeepsThePosition) {
    std::vector<uint8_t> block(10, 0);
    {
        TPtrStream s(block.data(), 10, true);
        TStreamWriteRun run(s);
        run << uint32_t{0x04030201} << uint32_t{0x08070605} << uint16_t{0x0A09};
    }
    EXPECT_EQ(block, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    TPtrStream byOperators(block.data(), 10), byRun(block.data(), 10);
    uint32_t v = 0;
    int32_t positionByOperators = -1;
    try {
        byOperators >> v >> v >> v;
        ADD_FAILURE();
    } catch (CException* e) {
        positionByOperators = byOperators.GetPos();
        e->Release();
    }
    try {
        TStreamReadRun run(byRun);
        run >> v >> v;
        EXPECT_EQ(v, 0x08070605u);
        run >> v;
        ADD_FAILURE();
    } catch (CException* e) {
        e->Release();
    }
    EXPECT_EQ(byRun.GetPos(), positionByOperators);

    // A closed stream has no buffer: a run on it refuses its first value.
    TVectorStream closed(16);
    closed.Close();
    for (const bool writing : {true, false}) {
        SCOPED_TRACE(writing);
        try {
            if (writing) {
                TStreamWriteRun run(closed);
                run << uint32_t{1};
            } else {
                TStreamReadRun run(closed);
                run >> v;
            }
            ADD_FAILURE();
        } catch (CException* e) {
            e->Release();
        }
    }
    EXPECT_TRUE(closed.bytes.empty());
}

namespace {

// Blocks of many sizes, so that they end at every distance from the buffer's edge. Values
// that find no room take the run's checked step, as a caller's loop does.
template <typename T>
T BlockValue(int32_t i) {
    if constexpr (sizeof(T) == 4)
        return static_cast<T>(0x01020304u * static_cast<uint32_t>(i) + 0x8000000Fu);
    else
        return static_cast<T>(0xA001 + 7 * i);
}

template <typename T>
void WriteByBlocks(TStreamWriteRun& run, int32_t first, int32_t n) {
    for (int32_t i = 0; i < n;) {
        const int32_t room = run.Room<T>();
        const auto block = run.Reserve<T>(n - i);
        ASSERT_EQ(block.Count(), std::min(room, n - i));
        if (block.Count() == 0) {
            run << BlockValue<T>(first + i++);
            continue;
        }
        for (int32_t k = 0; k < block.Count(); ++k)
            block.Set(k, BlockValue<T>(first + i + k));
        i += block.Count();
    }
}

template <typename T>
void ReadByBlocks(TStreamReadRun& run, int32_t first, int32_t n) {
    for (int32_t i = 0; i < n;) {
        const auto block = run.Reserve<T>(n - i);
        if (block.Count() == 0) {
            T v{};
            run >> v;
            ASSERT_EQ(v, BlockValue<T>(first + i)) << first + i;
            ++i;
            continue;
        }
        for (int32_t k = 0; k < block.Count(); ++k)
            ASSERT_EQ(block.Get(k), BlockValue<T>(first + i + k)) << first + i + k;
        i += block.Count();
    }
}

} // namespace

// A run's blocks write and read the very bytes of the stream's own operators, in either order,
// with blocks ending at every distance from the edge of a small buffer written back and
// refilled many times.
TEST(StreamRuns, BlocksMatchTheStreamsOwnOperatorsAcrossBufferEdges) {
    for (const bool highByteFirst : {false, true}) {
        for (const int32_t bufferSize : {7, 16, 64, 1000}) {
            SCOPED_TRACE(testing::Message() << highByteFirst << " " << bufferSize);
            TVectorStream byOperators(bufferSize), byBlocks(bufferSize);
            byOperators.SetSex(highByteFirst);
            byBlocks.SetSex(highByteFirst);
            byOperators << uint16_t{0x1234}; // every later value off the buffer's alignment
            byBlocks << uint16_t{0x1234};
            int32_t first = 0;
            for (int32_t n = 0; n < 40; ++n) {
                for (int32_t k = 0; k < n; ++k) {
                    if (n % 2)
                        byOperators << BlockValue<int16_t>(first + k);
                    else
                        byOperators << BlockValue<uint32_t>(first + k);
                }
                first += n;
            }
            {
                TStreamWriteRun run(byBlocks);
                first = 0;
                for (int32_t n = 0; n < 40; ++n) {
                    if (n % 2)
                        WriteByBlocks<int16_t>(run, first, n);
                    else
                        WriteByBlocks<uint32_t>(run, first, n);
                    first += n;
                }
            }
            // The run gave its cursor back: the stream goes on where the run ended.
            EXPECT_EQ(byBlocks.GetPos(), byOperators.GetPos());
            byOperators << uint32_t{0xCAFEF00D};
            byBlocks << uint32_t{0xCAFEF00D};
            byOperators.Flush();
            byBlocks.Flush();
            ASSERT_EQ(byBlocks.bytes, byOperators.bytes);

            byBlocks.SetPos(2, 0);
            {
                TStreamReadRun run(byBlocks);
                first = 0;
                for (int32_t n = 0; n < 40; ++n) {
                    if (n % 2)
                        ReadByBlocks<int16_t>(run, first, n);
                    else
                        ReadByBlocks<uint32_t>(run, first, n);
                    first += n;
                }
            }
            uint32_t tail = 0;
            byBlocks >> tail;
            EXPECT_EQ(tail, 0xCAFEF00Du);
        }
    }
}

// A block never reaches past what the buffer holds: at the end of the data a reading run has
// no room, and its checked step throws the stream's own error; a run on a closed stream has no
// room at all, and a block asked for no values or fewer than none holds none.
TEST(StreamRuns, BlocksStayWithinTheData) {
    std::vector<uint8_t> block{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    TPtrStream s(block.data(), 10);
    {
        TStreamReadRun run(s);
        EXPECT_EQ(run.Room<uint32_t>(), 2);
        EXPECT_EQ(run.Room<uint16_t>(), 5);
        EXPECT_EQ(run.Reserve<uint32_t>(0).Count(), 0);
        EXPECT_EQ(run.Reserve<uint32_t>(-3).Count(), 0);
        const auto words = run.Reserve<uint32_t>(100);
        ASSERT_EQ(words.Count(), 2);
        EXPECT_EQ(words.Get(1), 0x08070605u);
        EXPECT_EQ(run.Room<uint32_t>(), 0);
        const auto half = run.Reserve<uint16_t>(100);
        ASSERT_EQ(half.Count(), 1);
        EXPECT_EQ(half.Get(0), uint16_t{0x0A09});
        EXPECT_EQ(run.Reserve<uint16_t>(1).Count(), 0);
        uint16_t v = 0;
        try {
            run >> v;
            ADD_FAILURE();
        } catch (CException* e) {
            e->Release();
        }
    }
    EXPECT_EQ(s.GetPos(), 10);

    TVectorStream closed(16);
    closed.Close();
    TStreamWriteRun run(closed);
    EXPECT_EQ(run.Room<uint32_t>(), 0);
    EXPECT_EQ(run.Reserve<uint16_t>(4).Count(), 0);
}
