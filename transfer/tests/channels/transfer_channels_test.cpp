/*
 * Tests the value, stream and buffer channels, the array of types and the buffering read stream.
 * The channel tests mostly fill a TXferRequest, pass it to Request and then check the returned
 * code together with the fields the channel wrote back. Channels and streams are reference
 * counted: a test releases what it made with new, except where another object has taken over the
 * reference. The converter and its counter are shared by the whole program, so the fixture resets
 * the counter and looks after the converter table around each of its tests.
 */
#include "transfer/channels/transfer_channels.h"

#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/streams/item_stream.h"
#include "transfer/channels/buffer_read_stream.h"
#include "core/kernel/types_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Two private value types: the first converts to the second, counting its conversions.
constexpr uint32_t kTypeSource = 0x7E50800;
constexpr uint32_t kTypeConverted = 0x7E51000;
int sConversions = 0;

// Adding 1 makes a converted value differ from a copied one: 41 arrives as 42, so a channel that
// merely relabelled its value would be noticed.
void CountingConverter(const TValue* source, TValue* destination, uint32_t) {
    ++sConversions;
    destination->Set(kTypeConverted, source->payload + 1);
}

// A static object, so the converter is registered during start-up, before a test body runs.
TConverterRegistrator sCounting(kTypeSource, kTypeConverted, &CountingConverter);

// Prepares the converter table for tests that need the counting converter. GoogleTest makes a new
// fixture object for each test, so the rebuild flag starts as false every time.
class TransferChannelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The converter registered above must be found: rebuild a table built before it.
        if (TConverterRegistrator::HashTableBuilt()) {
            TConverterRegistrator::FreeHashTable();
            rebuild = true;
        }
        // The counter is a global and outlives the fixture object; without this a test would see
        // the conversions of the one before.
        sConversions = 0;
    }
    void TearDown() override {
        // Puts back only a table that SetUp has freed, so tests outside this fixture find one if
        // there was one before.
        if (rebuild) TConverterRegistrator::BuildHashTable();
    }
    bool rebuild = false;
};

TEST_F(TransferChannelsTest, ValueChannelCopiesItsOwnTypeAndConvertsAgainAfterHandingOut) {
    TValue number(kTypeSource, 41);
    auto* channel = new CValueTransfer(nullptr, &number, true);
    EXPECT_EQ(number.Type(), kTypeSource) << "copied, not taken";

    // The second round is the real test: a channel that gave its value away in the first would
    // have nothing left to copy.
    for (int round = 0; round < 2; ++round) {
        TValue out;
        TXferRequest own;
        own.kind = kXferValue;
        own.type = kTypeSource;
        own.value = &out;
        ASSERT_EQ(channel->Request(&own), 0);
        EXPECT_EQ(out.Type(), kTypeSource);
        EXPECT_EQ(out.payload, 41u);
        EXPECT_EQ(channel->Value().Type(), kTypeSource) << "the channel keeps its value";
    }
    // Asking for the type the channel already holds must not run a converter.
    EXPECT_EQ(sConversions, 0);

    // The rounds count from 1 so that the round number is also the expected number of conversions.
    // A channel that kept its converted value would still stand at 1 in round 2.
    for (int round = 1; round <= 2; ++round) {
        TValue out;
        TXferRequest converted;
        converted.kind = kXferValue;
        converted.type = kTypeConverted;
        converted.value = &out;
        ASSERT_EQ(channel->Request(&converted), 0);
        EXPECT_EQ(out.payload, 42u);
        EXPECT_EQ(sConversions, round) << "a conversion handed out is made again";
    }
    TValue out;
    TXferRequest none;
    none.kind = kXferValue;
    none.type = kTypeTag + 0x1000000; // no conversion exists
    none.value = &out;
    EXPECT_EQ(channel->Request(&none), kStatusTypeNotOffered);
    channel->Release();
}

TEST_F(TransferChannelsTest, StreamChannelRefusesForeignFlavoursOnEveryOp) {
    auto* stream = new TItemStream;
    stream->Write(5, "bytes");
    auto* channel = new CStreamTransfer(nullptr, stream);
    // The channel holds a reference of its own by now, so the test gives up the one it got from
    // new.
    stream->Release();
    uint8_t buffer[8] = {};
    // Even the operation that transfers nothing must refuse an unknown type, so the type has to be
    // judged before the kind. A usable block is supplied, which rules out a missing destination as
    // the cause.
    for (const int32_t op :
         {kXferNothing, kXferSize, kXferCopy, kXferStream, kXferWriteStream, kXferValue}) {
        TXferRequest r;
        r.kind = op;
        r.type = kTypeTag;
        r.destination = THandle(buffer);
        r.room = sizeof buffer;
        EXPECT_EQ(channel->Request(&r), kStatusTypeNotOffered) << op;
    }
    TXferRequest copy;
    copy.kind = kXferCopy;
    copy.type = kTransferText2;
    copy.destination = THandle(buffer);
    copy.room = sizeof buffer;
    ASSERT_EQ(channel->Request(&copy), 0);
    // The size comes back as the number of bytes copied, 5, not as the room of 8 that was offered.
    EXPECT_EQ(copy.size, 5);
    EXPECT_EQ(std::memcmp(buffer, "bytes", 5), 0);
    channel->Release();
}

TEST_F(TransferChannelsTest, BufferChannelCopiesTheItemWhenTheLimitIsLarger) {
    auto* channel = new CBufferTransfer(nullptr);
    RItem item;
    item.New(6, 0);
    item.Record()->Write(0, "abcdef", 6);
    channel->AddType(kTypeTag, &item);
    uint8_t buffer[64] = {};
    TXferRequest copy;
    copy.kind = kXferCopy;
    copy.type = 0; // the default: the first item
    copy.destination = THandle(buffer);
    copy.room = sizeof buffer;
    ASSERT_EQ(channel->Request(&copy), 0);
    EXPECT_EQ(copy.size, 6);
    // The request went in with type 0; the channel replaces it by the type it chose, which tells
    // the caller what the bytes are.
    EXPECT_EQ(copy.type, kTypeTag);
    EXPECT_EQ(std::memcmp(buffer, "abcdef", 6), 0);

    // Written into a stream through op 5, the same bytes.
    auto* target = new TItemStream;
    TXferRequest write;
    write.kind = kXferWriteStream;
    write.type = kTypeTag;
    write.object = target;
    ASSERT_EQ(channel->Request(&write), 0);
    EXPECT_EQ(target->EoF(), 6);
    target->Release();
    channel->Release();
}

// A copy asked without a block to copy into (an empty cursor, or one over a null pointer)
// copies nothing and says so, in every channel that copies bytes; with a block, at most the
// room.
TEST_F(TransferChannelsTest, ACopyWithoutABlockCopiesNothingInEveryChannel) {
    auto* stream = new TItemStream;
    stream->Write(5, "bytes");
    RItem item;
    item.New(5, 0);
    item.Record()->Write(0, "bytes", 5);
    auto* buffered = new CBufferTransfer(nullptr);
    buffered->AddType(kTypeTag, &item);
    // Both channels hold the same five bytes, so one table of cases serves them both.
    CTransfer* const channels[] = {new CStreamTransfer(nullptr, stream), buffered};
    stream->Release();
    uint8_t buffer[8];
    struct TCase {
        const char* name;
        THandle destination;
        int32_t room;
        int32_t copied;
    };
    const TCase cases[] = {
        {"room for part", THandle(buffer), 3, 3},
        {"more room than bytes", THandle(buffer), 8, 5},
        {"no cursor", THandle(), 8, 0},
        {"a cursor over nothing", THandle(nullptr), 8, 0},
    };
    for (CTransfer* channel : channels) {
        for (const TCase& c : cases) {
            // The filling shows which bytes the copy touched, also behind the ones it should have
            // written.
            std::memset(buffer, 'x', sizeof buffer);
            TXferRequest copy;
            copy.kind = kXferCopy;
            copy.type = 0;
            copy.destination = c.destination;
            copy.room = c.room;
            // Starts at a value no case expects, so that a size of 0 must have been set by the
            // channel and cannot be left over.
            copy.size = -1;
            EXPECT_EQ(channel->Request(&copy), 0) << c.name;
            EXPECT_EQ(copy.size, c.copied) << c.name;
            // The whole buffer is compared: room for 3 gives "bytxxxxx", room for 8 gives
            // "bytesxxx", and the two cases without a block leave eight times x.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), sizeof buffer),
                      std::string("bytes", static_cast<size_t>(c.copied)) +
                          std::string(sizeof buffer - static_cast<size_t>(c.copied), 'x'))
                << c.name;
        }
        channel->Release();
    }
}

TEST_F(TransferChannelsTest, TypeInformationOfAnAvailableFlavourHasItsBitSet) {
    auto* channel = new CBufferTransfer(nullptr);
    RItem item;
    item.New(1, 0);
    channel->AddType(kTypeTag, &item);
    EXPECT_EQ(channel->TypeInfo(kTypeTag), 1);
    EXPECT_EQ(channel->TypeInfo(kTypeInt32), 0);
    EXPECT_EQ(channel->DataSize(kTypeTag), 1);
    // A type that is not offered has size -1, which keeps it apart from an offered item of length
    // 0.
    EXPECT_EQ(channel->DataSize(kTypeInt32), -1);
    channel->Release();
}

TEST(TypesArray, DuplicatesAreIgnoredAndIntersectionKeepsTypeAndIndex) {
    TTypesArray array;
    array.AddType(TTypeInfo{0x4C040, 0, 1});
    array.AddType(TTypeInfo{0x4C040, 0x100, 7}); // same type, other flags and index
    ASSERT_EQ(array.Count(), 1);
    // The first entry wins: flags 0 and index 1 stay, and the 0x100 and 7 of the second are
    // dropped.
    EXPECT_EQ(array[0].flags, 0);
    EXPECT_EQ(array[0].index, 1);
    array.AddType(TTypeInfo{0x3E800, 0, 2});
    // Find answers the place in the array, here 1, and not the index field of the entry, which is
    // 2.
    EXPECT_EQ(array.Find(0x3E800), 1);
    EXPECT_EQ(array.Find(0x1234), -1);

    TTypesArray other;
    other.AddType(TTypeInfo{0x3E800, 0, 2});
    TTypesArray kept = array;
    // Intersecting with an empty array sets no limit, so both entries survive. The next call, with
    // an array that has one entry, drops 0x4C040.
    kept.Intersect(TTypesArray());
    EXPECT_EQ(kept.Count(), 2) << "an empty array keeps everything";
    kept.Intersect(other);
    ASSERT_EQ(kept.Count(), 1);
    EXPECT_EQ(kept[0].type, 0x3E800u);
}

} // namespace

namespace {

TEST(BufferReadStream, SeeksBackWithinWhatItReadAndReadsTheSourceAfterStopping) {
    auto* source = new TItemStream;
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes.push_back(static_cast<char>('a' + i % 26));
    source->Write(static_cast<int32_t>(bytes.size()), bytes.data());
    // Writing has left the source at its end; it is set back so that the buffering stream starts
    // at the first byte.
    source->SetPos(0);
    auto* stream = new TBufferReadStream(source); // takes the reference
    char head[10] = {};
    stream->Read(10, head);
    EXPECT_EQ(std::string(head, 10), bytes.substr(0, 10));
    // Jumps forward over bytes nobody has asked for. They have to be buffered on the way, since
    // the source cannot be expected to go back for them.
    stream->SetPos(3000);
    char far[4] = {};
    stream->Read(4, far);
    EXPECT_EQ(std::string(far, 4), bytes.substr(3000, 4));
    // Lies before the place already reached, so these bytes, "cdefg", come out of the buffer.
    stream->SetPos(2);
    char back[5] = {};
    stream->Read(5, back);
    EXPECT_EQ(std::string(back, 5), bytes.substr(2, 5));
    // At least 3000 + 4 bytes have been taken in by now; there may be more, as the source may be
    // read in larger pieces.
    EXPECT_GE(stream->BytesBuffered(), 3004);
    // Past the source's end: only what is there.
    stream->SetPos(4998);
    char tail[8] = {};
    // Two bytes are left from 4998 to 5000. ReadMax answers how many it got, so a request for 8 is
    // no error.
    EXPECT_EQ(stream->ReadMax(8, tail), 2);

    EXPECT_EQ(stream->EoF(), 5000) << "the source's length";
    // From here on reads go to the source itself, which is an item stream and can be positioned;
    // offset 100 must still give the source's bytes.
    stream->StopBuffering();
    stream->SetPos(100);
    char direct[3] = {};
    stream->Read(3, direct);
    EXPECT_EQ(std::string(direct, 3), bytes.substr(100, 3));
    stream->Release();
}

// A forward-only source that learns its length only at its end.
class TEndlessSource : public TStream {
public:
    explicit TEndlessSource(std::string b) : TStream(16), bytes(std::move(b)) {
        flags |= kStreamSequential;
    }
    int32_t BSRead(int32_t count, int32_t position, void* destination) override {
        // Limits the read to what is left: with 3000 bytes, 16 asked at 2990 give 10, and at 3000
        // the answer is 0, the only sign of the end this source gives.
        const int32_t n = std::min<int32_t>(count, int32_t(bytes.size()) - position);
        if (n <= 0) return 0;
        std::memcpy(destination, bytes.data() + position, size_t(n));
        return n;
    }
    // The length is never told, so an end of 3000 reported by the buffering stream can only come
    // from what it has read.
    int32_t BSEoF() override { return kStreamNoLimit; }

private:
    std::string bytes;
};

TEST(BufferReadStream, ItsEndIsTheSourcesOnceKnown) {
    // Known from the start: the source's length, before anything was read.
    auto* known = new TItemStream;
    known->Write(7, "abcdefg");
    known->SetPos(0);
    auto* first = new TBufferReadStream(known);
    EXPECT_EQ(first->EoF(), 7);
    // Tests both sides of the limit: the seven bytes that exist, and one more.
    EXPECT_TRUE(first->BytesAvailable(7));
    EXPECT_FALSE(first->BytesAvailable(8));
    first->Release();
    // Known at the end: what was read, once the end was met.
    auto* second = new TBufferReadStream(new TEndlessSource(std::string(3000, 'x')));
    char all[4000];
    // Asks for more than there is so that the read runs into the end; only after that is the
    // length known to EoF.
    EXPECT_EQ(second->ReadMax(4000, all), 3000);
    EXPECT_EQ(second->EoF(), 3000);
    EXPECT_TRUE(second->EndOfStream());
    second->Release();
}

} // namespace

TEST_F(TransferChannelsTest, FlavorDataIsWhatTheChannelWritesAndAvailableTypesItsValueTypes) {
    auto* channel = new CBufferTransfer(nullptr);
    std::string bytes(100000, '\0');
    // As 31 is odd, the pattern passes through all 256 byte values before it repeats, so bytes
    // lost or shifted by a few places would show in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31);
    RItem item;
    item.New(static_cast<int32_t>(bytes.size()), 0);
    item.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    channel->AddType(kTypeTag, &item);
    const RItem data = channel->GetFlavorData(kTypeTag);
    ASSERT_FALSE(data.IsEmpty());
    ASSERT_EQ(data.Size(), static_cast<int32_t>(bytes.size()));
    std::string got(bytes.size(), '\0');
    data.Record()->Read(0, got.data(), data.Size());
    EXPECT_EQ(got, bytes);
    EXPECT_TRUE(channel->GetFlavorData(kTypeInt32).IsEmpty()) << "a flavour not offered";
    channel->Release();

    // A channel that fails while it writes gives no data rather than its failure.
    struct CFailingChannel final : CTransfer {
        // Throws instead of returning a status, so GetFlavorData has to catch the exception and
        // answer with an empty item.
        int32_t Request(TXferRequest*) override { ThrowError(kStatusBadParameter); }
    };
    auto* failing = new CFailingChannel;
    RItem none;
    EXPECT_NO_THROW(none = failing->GetFlavorData(kTypeTag));
    EXPECT_TRUE(none.IsEmpty());
    failing->Release();

    TValue number(kTypeInt32, 3);
    auto* values = new CValueTransfer(nullptr, &number, true);
    TTypesArray types;
    // The answer tells whether text is among the types, not whether something was added: it is
    // false although the array now holds kTypeInt32.
    EXPECT_FALSE(values->AddAvailableTypes(&types)) << "no text among them";
    ASSERT_EQ(types.Count(), 1);
    EXPECT_EQ(types[0].type, kTypeInt32);
    values->Release();
}
