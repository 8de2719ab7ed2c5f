#include "core/kernel/exception.h"
#include "core/kernel/guid.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/tests/kernel_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A private type of the large kind: its payload points at a heap block of bytes.
constexpr uint32_t kTypeHeapBlock = 0x00012340;

class ValueFlattenTest : public KernelTest {};

using Bytes = std::vector<uint8_t>;

Bytes Flatten(const TSimpleValue& v, bool highByteFirst, uint16_t flags = 0) {
    Bytes buffer(4096);
    TPtrStream stream(buffer.data(), static_cast<int32_t>(buffer.size()), true);
    stream.SetSex(highByteFirst);
    const int32_t written = v.Flatten(&stream, flags);
    EXPECT_EQ(written, stream.GetPos());
    EXPECT_EQ(written, v.FlattenSize(flags));
    buffer.resize(stream.GetPos());
    return buffer;
}

// Reads one value back; the status of the failure, or 0 when it read and used every byte.
int32_t ReadBack(const Bytes& bytes, bool highByteFirst, TValue* out) {
    TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetSex(highByteFirst);
    try {
        stream >> *out;
    } catch (CException* e) {
        const int32_t code =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return stream.GetPos() == static_cast<int32_t>(bytes.size()) ? 0 : 1;
}

TValue Double(double d) {
    TValue v;
    v.Set(kTypeDouble, &d, sizeof d, false);
    return v;
}

// Values of every stored kind, each of which must read back equal in either byte order.
std::vector<std::unique_ptr<TValue>> Samples() {
    std::vector<std::unique_ptr<TValue>> samples;
    auto add = [&](TValue* v) { samples.emplace_back(v); };
    add(new TValue());
    add(new TValue(kTypeInt8, 0x85));
    add(new TValue(kTypeUInt16, 0xBEEF));
    add(new TValue(kTypeInt32, 0x01020304));
    add(new TValue(kTypeFixed, 0xFFFE8000));
    add(new TValue(kTypeTag, 0x3E80A));
    add(new TValue(Double(-1234.5)));
    const uint8_t block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    add(new TValue(kTypeHeapBlock, block, sizeof block, false));
    const char16_t text[] = u"H\u00e9";
    add(new TValue(kTypeUnicodeText, text, 4, false));
    auto* list = new TValueList(3, kEncode32, kTypeInt16, 0xFFFFu, kEncode32, kTypeTag, 7u,
                                kEncodeCopy, samples[6].get());
    add(list);
    auto* record = new TRecord(0x12340, 2, 0x1017, kEncode32, kTypeInt32, 9u, 0x1027, kEncodeCopy,
                               static_cast<TSimpleValue*>(list));
    add(record);
    add(new TMessage(0x5554, nullptr, 0, 1, 0x1017, kEncode32, kTypeBoolean, 1u));
    return samples;
}

} // namespace

TEST_F(ValueFlattenTest, EveryKindReadsBackEqualInBothByteOrders) {
    for (bool highByteFirst : {false, true}) {
        auto samples = Samples();
        for (const auto& v : samples) {
            SCOPED_TRACE(testing::Message()
                         << "type " << std::hex << v->typeId << " order " << highByteFirst);
            const Bytes bytes = Flatten(*v, highByteFirst);
            TValue back;
            ASSERT_EQ(ReadBack(bytes, highByteFirst, &back), 0);
            EXPECT_EQ(back.Type(), v->Type());
            if (v->Type() == kTypeRecord &&
                static_cast<TRecord*>(v.get())->RecordType() == kRecordTypeMessage) {
                auto& message = static_cast<TMessage&>(back);
                EXPECT_EQ(message.MessageTag(), 0x5554u);
                EXPECT_EQ(message.ElementCount(), 1);
                EXPECT_EQ(message.NthKey(1), 0x1017u);
                continue;
            }
            EXPECT_TRUE(back.Equal(*v));
        }
    }
}

TEST_F(ValueFlattenTest, StoredLayout) {
    struct Case {
        const char* what;
        TValue value;
        bool highByteFirst;
        Bytes bytes;
    };
    const Case cases[] = {
        {"int32, low byte first",
         TValue(kTypeInt32, 0x01020304),
         false,
         {0x00, 0x48, 0x03, 0x00, 4, 0x04, 0x03, 0x02, 0x01}},
        {"int32, high byte first",
         TValue(kTypeInt32, 0x01020304),
         true,
         {0x00, 0x03, 0x48, 0x00, 4, 0x01, 0x02, 0x03, 0x04}},
        {"an 8-bit value: its type, the length 1 and its low byte",
         TValue(kTypeUInt8, 0x1AB),
         false,
         {0xC0, 0x68, 0x03, 0x00, 1, 0xAB}},
        {"the empty value: type 0 and one zero byte", TValue(), false, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Flatten(c.value, c.highByteFirst), c.bytes);
    }
    // Read back, either order's bytes give the number, a number stored shorter too.
    const struct {
        Bytes bytes;
        bool highByteFirst;
        uintptr_t payload;
    } reads[] = {
        {cases[0].bytes, false, 0x01020304},
        {cases[1].bytes, true, 0x01020304},
        {{0x00, 0x48, 0x03, 0x00, 2, 0x02, 0x01}, false, 0x0102},
        {{0x00, 0x03, 0x48, 0x00, 2, 0x01, 0x02}, true, 0x0102},
    };
    for (const auto& r : reads) {
        TValue back;
        ASSERT_EQ(ReadBack(r.bytes, r.highByteFirst, &back), 0);
        EXPECT_EQ(back.payload, r.payload) << r.highByteFirst;
    }
    TValue empty;
    const Bytes emptyBytes = {0, 0, 0, 0, 0};
    ASSERT_EQ(ReadBack(emptyBytes, false, &empty), 0);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.size, 0);
    // Without type and length only the data is written.
    EXPECT_EQ(Flatten(TValue(kTypeInt16, 0x0102), false, kFlattenNoType | kFlattenNoLength),
              (Bytes{0x02, 0x01}));
}

TEST_F(ValueFlattenTest, TruncatedDataIsAnErrorNeverAnOverread) {
    auto samples = Samples();
    for (const auto& v : samples) {
        const Bytes bytes = Flatten(*v, false);
        for (size_t n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "type " << std::hex << v->typeId << " cut at " << n);
            // An exactly sized copy, so that the sanitizer sees any read past its end.
            Bytes cut(bytes.begin(), bytes.begin() + n);
            TValue back;
            EXPECT_NE(ReadBack(cut, false, &back), 0);
        }
    }
}

TEST_F(ValueFlattenTest, OversizedOrMalformedDataIsAnError) {
    const Bytes cases[] = {
        // an int32 claiming 16 bytes of data
        {0x00, 0x48, 0x03, 0x00, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        // a 16-bit value claiming 4 bytes
        {0x80, 0x40, 0x03, 0x00, 4, 1, 2, 3, 4},
        // a block claiming more than the stream holds
        {0x40, 0x70, 0x1F, 0x00, 0xC0, 0x10, 0x00, 0x00, 1, 2, 3},
        // a list whose element size is wrong
        {0x40, 0x20, 0x04, 0x00, 10, 0, 0, 0, 0, 1, 0, 99, 0, 0, 0},
        // a list claiming more elements than its bytes can hold
        {0x40, 0x20, 0x04, 0x00, 10, 0, 0, 0, 0, 0x40, 0, 20, 0, 0, 0},
        // a list whose length says less than its elements take
        {0x40, 0x20, 0x04, 0x00, 12,   0,    0,    0, 0, 1, 0, 20,
         0,    0,    0,    0x00, 0x48, 0x03, 0x00, 4, 1, 2, 3, 4},
        // the empty value with data
        {0, 0, 0, 0, 2, 1, 2},
        // an object reference, which only a cluster can resolve
        {0x42, 0xC0, 0x03, 0x00, 2, 0, 1},
    };
    for (const Bytes& bytes : cases) {
        SCOPED_TRACE(testing::Message() << "case of " << bytes.size() << " bytes");
        TValue back;
        EXPECT_NE(ReadBack(bytes, false, &back), 0);
        EXPECT_TRUE(back.IsEmpty());
    }
}

TEST_F(ValueFlattenTest, DeeplyNestedListsAreRefused) {
    // A list holding a list holding a list ... built from the inside out.
    auto nest = [](int depth) {
        Bytes inner;
        for (int i = 0; i < depth; ++i) {
            const uint32_t length = 10 + static_cast<uint32_t>(inner.size());
            const uint16_t count = i == 0 ? 0 : 1;
            Bytes outer = {0x40,
                           0x20,
                           0x04,
                           0x00,
                           static_cast<uint8_t>(0xC0 | (length >> 24)),
                           static_cast<uint8_t>(length >> 16),
                           static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(length),
                           0,
                           0,
                           0,
                           0,
                           static_cast<uint8_t>(count),
                           0,
                           20,
                           0,
                           0,
                           0};
            outer.insert(outer.end(), inner.begin(), inner.end());
            inner.swap(outer);
        }
        return inner;
    };
    TValue shallow;
    EXPECT_EQ(ReadBack(nest(10), false, &shallow), 0);
    TValue deep;
    EXPECT_NE(ReadBack(nest(5000), false, &deep), 0);
}

TEST_F(ValueFlattenTest, PointerWordsAreWrittenInFourBytesAndNeverReadBack) {
    constexpr uint32_t kPointerWord = 0x0003C050; // a pointer to a thing, not an object
    const uintptr_t pointer =
        sizeof(uintptr_t) == 8 ? uintptr_t(0x1122334455667788ULL) : 0x55667788;
    TValue word(kPointerWord, pointer);
    // The stored form keeps the four bytes of the stored layout.
    const Bytes four = Flatten(word, false);
    ASSERT_EQ(four.size(), 9u);
    EXPECT_EQ(four[4], 4);
    // Stored bytes are never an address: neither that form nor a pointer-wide one reads back.
    const Bytes eight = {0x50, 0xC0, 0x03, 0x00, 8, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    for (const Bytes& stored : {four, eight}) {
        TValue read;
        EXPECT_NE(ReadBack(stored, false, &read), 0);
        EXPECT_EQ(read.payload, 0u);
    }
}

TEST_F(ValueFlattenTest, OneRuleSaysWhichTypesHoldAnObject) {
    const struct {
        uint32_t type;
        bool object;
    } cases[] = {
        {kTypeObject, true}, {kTypeObjectPtr, true}, {0x00000302, false},
        {0x00000382, false}, {0x0003C062, false},    {kTypeInterface, false},
        {0x8003C042, false}, {kTypeInt32, false},    {kTypeCStr, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HoldsObject(c.type), c.object) << std::hex << c.type;
}

TEST_F(ValueFlattenTest, StoredBytesNeverBecomeAnObject) {
    // An inline number whose id ends in 2 stays a number.
    Bytes number = {0x02, 0x03, 0x00, 0x00, 4, 0x78, 0x56, 0x34, 0x12};
    TValue fromNumber;
    if (ReadBack(number, false, &fromNumber) == 0) {
        EXPECT_EQ(fromNumber.ObjectPayload(), nullptr);
        EXPECT_EQ(fromNumber.AcquireInterface(TGUID{}), nullptr);
    }
    // An object pointer cannot be read from stored bytes at all.
    for (uint8_t width : {4, 8}) {
        Bytes pointer = {0x52, 0xC0, 0x03, 0x00, width, 0x88, 0x77, 0x66, 0x55, 0, 0, 0, 0};
        pointer.resize(5 + width);
        TValue fromPointer;
        EXPECT_NE(ReadBack(pointer, false, &fromPointer), 0);
        EXPECT_EQ(fromPointer.ObjectPayload(), nullptr);
    }
}

TEST_F(ValueFlattenTest, ValuesThatCannotBeWrittenAreRefusedBeforeWriting) {
    auto* object = new CObject;
    TValue ref(object, 0);
    object->Release();
    EXPECT_FALSE(ref.CanBeFlattened());
    Bytes buffer(64);
    TPtrStream stream(buffer.data(), 64, true);
    try {
        ref.Flatten(&stream);
        ADD_FAILURE();
    } catch (CException* e) {
        e->Release();
    }
    EXPECT_EQ(stream.GetPos(), 0);
}

TEST_F(ValueFlattenTest, AMessageReadFromItsStreamForm) {
    Bytes bytes = {
        0x54, 0x45, 0x00, 0x00, 2,    0,                                      // tag, two parameters
        0x17, 0x10, 0,    0,    0x00, 0x48, 0x03, 0x00, 4, 7,    0,    0, 0,  // 0x1017: int32 7
        0x27, 0x10, 0,    0,    0x00, 0xE8, 0x03, 0x00, 4, 0x1A, 0xE8, 3, 0}; // tag
    TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    TMessage* message = TMessage::Read(stream);
    EXPECT_EQ(message->MessageTag(), 0x4554u);
    EXPECT_EQ(message->Sender(), nullptr);
    EXPECT_EQ(message->ElementCount(), 2);
    TValue* p = message->LookupParameter(0x1027);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetTag(), 0x3E81Au);
    p->Release();
    message->Release();
    // Cut short anywhere, it is an error.
    for (size_t n = 0; n < bytes.size(); ++n) {
        Bytes cut(bytes.begin(), bytes.begin() + n);
        TPtrStream s(cut.data(), static_cast<int32_t>(cut.size()));
        try {
            TMessage::Read(s)->Release();
            ADD_FAILURE() << n;
        } catch (CException* e) {
            e->Release();
        }
    }
}

TEST_F(ValueFlattenTest, MemoryBlocksInTheMachinesOrder) {
    uint8_t block[256] = {};
    THandle cursor(block);
    const TValue number(kTypeInt32, 0x01020304);
    EXPECT_EQ(number.Flatten(&cursor, 3), -1); // no room for the type id
    EXPECT_EQ(number.Flatten(&cursor, 8), -1); // no room for the data
    EXPECT_EQ(cursor.offset, 0);
    EXPECT_EQ(number.Flatten(&cursor, 256), 9);
    auto samples = Samples();
    const TValue& record = *samples[10];
    const int32_t recordBytes = record.Flatten(&cursor, 256 - cursor.offset);
    ASSERT_GT(recordBytes, 0);
    EXPECT_EQ(cursor.offset, 9 + recordBytes);
    uint32_t type;
    std::memcpy(&type, block, 4);
    EXPECT_EQ(type, kTypeInt32); // as it lies in memory

    THandle reader(block);
    TValue first, second;
    first.Unflatten(&reader, 0, 9, 0);
    EXPECT_EQ(first.GetInt32(), 0x01020304);
    EXPECT_EQ(reader.offset, 9);
    second.Unflatten(&reader, 0, recordBytes, 0);
    EXPECT_TRUE(second.Equal(record));
    // A length shorter than the value is an error, not a read past it.
    THandle shortReader(block);
    TValue cut;
    try {
        cut.Unflatten(&shortReader, 0, 7, 0);
        ADD_FAILURE();
    } catch (CException* e) {
        e->Release();
    }
    EXPECT_TRUE(cut.IsEmpty());
    // The type supplied by the reader, the data alone in the block.
    THandle data(block + 5);
    TValue known;
    known.Unflatten(&data, kTypeInt32, 4, kFlattenNoType | kFlattenNoLength);
    EXPECT_EQ(known.GetInt32(), 0x01020304);
}

TEST_F(ValueFlattenTest, ListsWrittenInTheOtherOrderAreSwappedInPlace) {
    auto samples = Samples();
    for (size_t which : {9u, 10u, 11u}) { // a list, a record holding it, a message
        const TValue& v = *samples[which];
        SCOPED_TRACE(which);
        Bytes other = Flatten(v, true);
        const Bytes mine = Flatten(v, false);
        ASSERT_EQ(other.size(), mine.size());
        // The data follow the type id and the packed length (the same in both orders).
        const int32_t prefix = mine[4] < 0x80 ? 1 : (mine[4] < 0xC0 ? 2 : 4);
        const int32_t at = 4 + prefix;
        TSwapBlock block{other.data(), at, v.typeId, static_cast<int32_t>(other.size()) - at, 0};
        ASSERT_EQ(ValueListTypeManager(kOpSwapOne, &block), kManagerHandled);
        EXPECT_TRUE(std::equal(other.begin() + at, other.end(), mine.begin() + at));
        // A length that cuts an element short is an error, not a write past it.
        Bytes cut(other.begin(), other.end() - 1);
        TSwapBlock shortBlock{cut.data(), at, v.typeId, static_cast<int32_t>(cut.size()) - at, 0};
        try {
            ValueListTypeManager(kOpSwapOne, &shortBlock);
            ADD_FAILURE();
        } catch (CException* e) {
            e->Release();
        }
    }
}
