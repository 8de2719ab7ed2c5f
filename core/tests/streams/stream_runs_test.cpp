#include "core/streams/stream_runs.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/tests/stream_test_medium.h"

#include <gtest/gtest.h>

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
