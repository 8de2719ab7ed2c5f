/*
 * Drives the adapter that presents a core stream as an IStream, and checks both the status codes
 * it returns and the bytes that reach the stream. The fixture holds the stream and the adapter
 * side by side, so a test can act through one and look through the other; the two share one
 * position. Small doubles stand at either end: a stream whose flags can be set, a stream that
 * throws, and a target that records what it is handed.
 */
#include "desktop/services/ole_stream.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/streams/temp_stream.h"
#include "core/tests/kernel_fixture.h"

#include <cstring>
#include <vector>

namespace {

// A scratch stream whose flags the test sets.
class TFlagStream : public TTempStream {
public:
    // The set bits go in first and the clear bits come out after, so a bit named in both ends up
    // clear. The cast is needed because the bit operators work in int.
    void SetFlagBits(uint16_t set, uint16_t clear) {
        flags = static_cast<uint16_t>((flags | set) & ~clear);
    }
};

// A stream whose medium fails on every access.
class TFailingStream : public TStream {
public:
    // ThrowError leaves by an exception, so neither override has a value to return.
    int32_t BSRead(int32_t, int32_t, void*) override { ThrowError(kStatusBadParameter); }
    int32_t BSEoF() override { ThrowError(kStatusBadParameter); }
};

// A target that records the pieces it is given and answers as told.
class TRecordingTarget final : public IStream {
public:
    HRESULT QueryInterface(const TGUID&, void**) override { return kENoInterface; }
    // The target lives on the test's stack, so reference counts are constants and Release never
    // deletes it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Read(void*, uint32_t, uint32_t*) override { return kENotImpl; }
    HRESULT Write(const void*, uint32_t count, uint32_t* written) override {
        // The size is recorded before the answer is given, so a refused piece is listed too: with
        // a refusal, pieces holds 512 while the count written is 0.
        pieces.push_back(count);
        if (written) *written = answer == kSOK ? count : 0;
        return answer;
    }
    HRESULT Seek(int64_t, uint32_t, uint64_t*) override { return kENotImpl; }
    HRESULT SetSize(uint64_t) override { return kENotImpl; }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return kENotImpl; }
    HRESULT Commit(uint32_t) override { return kENotImpl; }
    HRESULT Revert() override { return kENotImpl; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return kENotImpl; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return kENotImpl; }
    HRESULT Stat(STATSTG*, uint32_t) override { return kENotImpl; }
    HRESULT Clone(IStream**) override { return kENotImpl; }

    std::vector<uint32_t> pieces;
    HRESULT answer = kSOK;
};

class OLEStreamTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        data = new TFlagStream;
        std::vector<uint8_t> bytes(kLength);
        // Each byte is its offset plus one, so a wrong offset shows in the value: offset 90 holds
        // 91. No byte of the data is 0, which keeps it apart from the zeros that fill a gap.
        for (int i = 0; i < kLength; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
        data->Write(kLength, bytes.data());
        data->SetPos(0);
        // The adapter takes a reference of its own, so the stream now has two holders and TearDown
        // has to release both.
        adapter = new TOLESorvexStream(data);
    }
    void TearDown() override {
        adapter->Release();
        data->Release();
        KernelTest::TearDown();
    }
    uint64_t Seek(int64_t move, uint32_t origin) {
        // Starts at a value that no test expects, so a seek that succeeds without storing a
        // position is noticed.
        uint64_t at = 0xDEAD;
        EXPECT_EQ(adapter->Seek(move, origin, &at), kSOK);
        return at;
    }
    // Reads the whole stream directly, not through the adapter, and puts the position back
    // afterwards. Without that, the adapter's next write would land at the wrong place.
    std::vector<uint8_t> Bytes() {
        std::vector<uint8_t> all(static_cast<size_t>(data->EoF()));
        const int32_t keep = data->GetPos();
        data->SetPos(0);
        data->Read(static_cast<int32_t>(all.size()), all.data());
        data->SetPos(keep);
        return all;
    }

    static constexpr int kLength = 100;
    TFlagStream* data = nullptr;
    TOLESorvexStream* adapter = nullptr;
};

// The position reported is the stream's own position plus the gap. Seek SET 150 in 100 bytes gives
// 100 + 50; moving back 20 gives 130 and leaves a gap of 30; moving back 60 instead lands at 90,
// inside the data, and the gap is gone.
TEST_F(OLEStreamTest, SeeksBeyondTheEndLeaveAGapThatTheNextWriteFillsWithZeros) {
    struct Step {
        int64_t move;
        uint32_t origin;
        uint64_t position;
        uint32_t gap;
    };
    struct Case {
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {{{150, kStreamSeekSet, 150, 50}, {-20, kStreamSeekCur, 130, 30}}},
        {{{150, kStreamSeekSet, 150, 50}, {-60, kStreamSeekCur, 90, 0}}},
        {{{150, kStreamSeekSet, 150, 50}, {-10, kStreamSeekEnd, 90, 0}}},
        {{{5, kStreamSeekEnd, 105, 5}, {0, kStreamSeekCur, 105, 5}}},
        {{{-30, kStreamSeekSet, 0, 0}}}, // a negative target is the start
    };
    // The cases share one adapter and nothing is reset between them. That works because each case
    // starts with a move from the start or the end, which does not depend on where the last one
    // stopped.
    for (const Case& c : cases)
        for (const Step& s : c.steps) {
            EXPECT_EQ(Seek(s.move, s.origin), s.position) << s.move << " from " << s.origin;
            EXPECT_EQ(adapter->Gap(), s.gap) << s.move << " from " << s.origin;
        }

    // Seek SET 150, then ten bytes: 160 bytes, 100 to 149 zero.
    Seek(150, kStreamSeekSet);
    const uint8_t ten[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    uint32_t written = 0;
    EXPECT_EQ(adapter->Write(ten, 10, &written), kSOK);
    EXPECT_EQ(written, 10u);
    std::vector<uint8_t> all = Bytes();
    // 100 bytes of data, 50 zeros for the gap and the ten bytes written. The count reported above
    // is 10, without the zeros.
    ASSERT_EQ(all.size(), 160u);
    EXPECT_EQ(all[99], 100);
    for (size_t i = 100; i < 150; ++i)
        EXPECT_EQ(all[i], 0) << i;
    EXPECT_EQ(all[150], 9);
    EXPECT_EQ(adapter->Gap(), 0u);

    // Seek END 5 reports 165; the next write starts with five zero bytes.
    EXPECT_EQ(Seek(5, kStreamSeekEnd), 165u);
    // The count pointer may be null. The stream grows by six bytes, five of them the gap's.
    EXPECT_EQ(adapter->Write(ten, 1, nullptr), kSOK);
    all = Bytes();
    ASSERT_EQ(all.size(), 166u);
    for (size_t i = 160; i < 165; ++i)
        EXPECT_EQ(all[i], 0) << i;
    EXPECT_EQ(all[165], 9);
}

TEST_F(OLEStreamTest, BadMovesOriginsAndPointersAreRefused) {
    EXPECT_EQ(adapter->Seek(int64_t{1} << 32, kStreamSeekSet, nullptr), kSTGEInvalidFunction);
    // One below the smallest int32_t; the move before it is too large for 32 bits at the other
    // end.
    EXPECT_EQ(adapter->Seek(-(int64_t{1} << 31) - 1, kStreamSeekSet, nullptr),
              kSTGEInvalidFunction);
    EXPECT_EQ(adapter->Seek(0, 3, nullptr), kSTGEInvalidFunction);
    // A target beyond what a stream can hold: its gap could never be written.
    EXPECT_EQ(adapter->Seek(0x7FFFFFFF, kStreamSeekSet, nullptr), kSOK);
    // The accepted seek before this stands at the largest int32_t, so one step more gives
    // 0x80000000 and is refused.
    EXPECT_EQ(adapter->Seek(1, kStreamSeekCur, nullptr), kSTGEInvalidFunction);
    uint32_t n = 7;
    EXPECT_EQ(adapter->Read(nullptr, 1, &n), kSTGEInvalidPointer);
    EXPECT_EQ(adapter->Write(nullptr, 1, &n), kSTGEInvalidPointer);
    EXPECT_EQ(adapter->Stat(nullptr, 0), kSTGEInvalidPointer);
    EXPECT_EQ(adapter->CopyTo(nullptr, 1, nullptr, nullptr), kSTGEInvalidPointer);
    EXPECT_EQ(adapter->SetSize(10), kENotImpl);
    EXPECT_EQ(adapter->Commit(0), kENotImpl);
    EXPECT_EQ(adapter->Revert(), kENotImpl);
    EXPECT_EQ(adapter->LockRegion(0, 1, 0), kENotImpl);
    EXPECT_EQ(adapter->UnlockRegion(0, 1, 0), kENotImpl);
    // Starts as a real pointer, so the check below shows that Clone clears it although it refuses.
    IStream* clone = adapter;
    EXPECT_EQ(adapter->Clone(&clone), kENotImpl);
    EXPECT_EQ(clone, nullptr);
}

// A short read is still a success: from 90 only 10 of the 64 bytes asked for exist. At 120, inside
// a gap, the count is 0 and the status is the same.
TEST_F(OLEStreamTest, ReadsStopAtTheEndAndBeyondItReadNothing) {
    uint8_t buffer[64];
    uint32_t n = 0;
    Seek(90, kStreamSeekSet);
    EXPECT_EQ(adapter->Read(buffer, 64, &n), kSOK);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(buffer[0], 91);
    Seek(120, kStreamSeekSet);
    // A value other than 0, so that the adapter has to store the zero itself.
    n = 7;
    EXPECT_EQ(adapter->Read(buffer, 64, &n), kSOK);
    EXPECT_EQ(n, 0u);
}

TEST_F(OLEStreamTest, OnlyUnknownAndStreamAreAnswered) {
    void* out = nullptr;
    EXPECT_EQ(adapter->QueryInterface(IID_IStream, &out), kSOK);
    EXPECT_EQ(out, static_cast<IStream*>(adapter));
    EXPECT_EQ(adapter->QueryInterface(IID_IUnknown, &out), kSOK);
    // Each successful query added a reference, making three with the fixture's own; the two
    // releases give them back and leave 2, then 1.
    EXPECT_EQ(adapter->Release(), 2u);
    EXPECT_EQ(adapter->Release(), 1u);
    // Preset to a real pointer, because a refused query has to clear it.
    out = adapter;
    EXPECT_EQ(adapter->QueryInterface(IID_ISequentialStream, &out), kENoInterface);
    EXPECT_EQ(out, nullptr);
    // The adapter holds its stream until its last release.
    EXPECT_EQ(data->RefCount(), 2);
}

TEST_F(OLEStreamTest, CopyToGoesInPiecesOfFiveHundredTwelveBytes) {
    struct Case {
        uint64_t count;
        HRESULT answer;
        HRESULT result;
        std::vector<uint32_t> pieces;
        uint64_t read;
        uint64_t written;
    };
    // A 1000-byte stream.
    std::vector<uint8_t> more(900, 7);
    // The 900 bytes have to follow the 100 from SetUp to make the 1000 that the cases count on.
    data->SetPos(0, 2);
    data->Write(900, more.data());
    // A count beyond the end copies what there is: 1300 asked of 1000 gives 512 + 488. A refused
    // piece counts as read but not as written, hence 512 and 0. A count of 2^32 is turned down
    // before any piece is moved, and both totals are set to 0.
    const Case cases[] = {
        {1300, kSOK, kSOK, {512, 488}, 1000, 1000},
        {600, kSOK, kSOK, {512, 88}, 600, 600},
        {1300, kENotImpl, kENotImpl, {512}, 512, 0}, // the target's refusal ends it
        {uint64_t{1} << 32, kSOK, kSFalse, {}, 0, 0},
    };
    for (const Case& c : cases) {
        // CopyTo starts at the current position, which the case before has moved, so each case
        // goes back to the start through the shared stream.
        data->SetPos(0);
        TRecordingTarget target;
        target.answer = c.answer;
        uint64_t read = 99, written = 99;
        EXPECT_EQ(adapter->CopyTo(&target, c.count, &read, &written), c.result) << c.count;
        EXPECT_EQ(target.pieces, c.pieces) << c.count;
        EXPECT_EQ(read, c.read) << c.count;
        EXPECT_EQ(written, c.written) << c.count;
    }
}

TEST_F(OLEStreamTest, StatGivesTheSizeAndTheAccessMode) {
    struct Case {
        uint16_t set;
        uint16_t clear;
        uint32_t mode;
    };
    // The mode follows from two flags: writable and able to position gives read and write,
    // writable without positioning gives write, and not writable gives read.
    const Case cases[] = {
        {0, 0, kSTGMReadWrite},
        {kStreamNoPositioning, 0, kSTGMWrite},
        {0, kStreamWritable | kStreamNoPositioning, kSTGMRead},
    };
    for (const Case& c : cases) {
        data->SetFlagBits(c.set, c.clear);
        STATSTG record;
        // Filled with ones, so any checked field that Stat leaves untouched fails its comparison
        // with 0 or null.
        std::memset(&record, 0xFF, sizeof record);
        EXPECT_EQ(adapter->Stat(&record, 0), kSOK);
        EXPECT_EQ(record.pwcsName, nullptr);
        EXPECT_EQ(record.type, kSTGTYStream);
        EXPECT_EQ(record.cbSize, 100u);
        EXPECT_EQ(record.mtime.dwLowDateTime, 0u);
        EXPECT_EQ(record.grfMode, c.mode) << c.set << " " << c.clear;
        EXPECT_EQ(record.grfLocksSupported, 0u);
        // The arguments swapped take back the flag that the second case set, so that the third
        // starts without it.
        data->SetFlagBits(c.clear, c.set);
    }
}

TEST_F(OLEStreamTest, StreamExceptionsBecomeSFalse) {
    auto* failing = new TFailingStream;
    auto* over = new TOLESorvexStream(failing);
    uint8_t buffer[16] = {};
    uint32_t n = 5;
    // The exception thrown inside the stream stops at the adapter: the caller gets a status and a
    // count of 0 in place of the 5 stored before.
    EXPECT_EQ(over->Read(buffer, 16, &n), kSFalse);
    EXPECT_EQ(n, 0u);
    n = 5;
    EXPECT_EQ(over->Write(buffer, 16, &n), kSFalse); // not writable
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(over->Seek(0, kStreamSeekEnd, nullptr), kSFalse);
    TRecordingTarget target;
    uint64_t read = 9;
    // The failure comes while reading, before the target is given a piece. The count written may
    // be null here too.
    EXPECT_EQ(over->CopyTo(&target, 100, &read, nullptr), kSFalse);
    EXPECT_EQ(read, 0u);
    // This was the adapter's last reference, and it gives up its hold on the stream with it; the
    // test's own reference to the stream goes next.
    EXPECT_EQ(over->Release(), 0u);
    failing->Release();

    // A null stream is refused.
    try {
        // The constructor throws, so no object comes into being and there is nothing to release.
        // The line after it is reached only if null was accepted.
        new TOLESorvexStream(nullptr);
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCErrorExceptionClassTag));
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusMissing);
        // A caught exception belongs to whoever catches it and has to be released.
        e->Release();
    }
}

} // namespace
