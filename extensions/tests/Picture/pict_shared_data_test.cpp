// Picture data stored once per document container: equal values of one property and type are
// shared with a use each, others are stored on their own; and the copy of a stream into a value.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream_status.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_shared_data.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "storage/tests/cluster_store_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kPNG = "Varnholtia:PNG";
constexpr const char* kJPEG = "Apple:OSType:Scrap:JPEG";

// The bytes of a small PNG file's head, then a pattern.
Bytes PictureBytes(size_t size, uint8_t seed) {
    Bytes b(size);
    const uint8_t head[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (size_t i = 0; i < size; ++i)
        b[i] = i < sizeof head ? head[i] : uint8_t(i * 31 + seed);
    return b;
}

TStream* StreamOf(const Bytes& bytes) {
    return new TPtrStream(bytes.data(), int32_t(bytes.size()));
}

Bytes ValueBytes(const RItem& object, const char* property, const char* type) {
    RItem value;
    if (!object.SubItem(&value, property, type, false)) return {};
    Bytes b(size_t(value.Size()));
    value.Record()->Read(0, b.data(), int32_t(b.size()));
    return b;
}

// A stream whose medium fails past a position.
class TFailingStream : public TStream {
public:
    TFailingStream(int32_t length, int32_t failAt) : length(length), failAt(failAt) {}
    int32_t BSRead(int32_t count, int32_t position, void* destination) override {
        if (position + count > failAt) ThrowError(kStatusStreamPastEnd);
        const int32_t n = std::min(count, length - position);
        std::memset(destination, 0x5A, size_t(n));
        return n;
    }
    int32_t BSEoF() override { return length; }

private:
    int32_t length;
    int32_t failAt;
};

class PictSharedDataTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        store = NewClusterStore();
    }
    void TearDown() override {
        CloseClusterStore(store);
        KernelTest::TearDown();
    }
    // Stores the bytes as a picture's data, as an import does.
    RItem Insert(const Bytes& bytes, const char* property = kPropPictData,
                 const char* type = kPNG) {
        RItem item;
        InsertSharedPictValue(store, StreamOf(bytes), property, type, &item, 0);
        return item;
    }

    CClusterContainer* store = nullptr;
};

TEST_F(PictSharedDataTest, TheSamePictureImportedTwiceIsStoredOnceWithTwoUses) {
    const Bytes png = PictureBytes(3000, 1);
    RItem first = Insert(png);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(first.Record()->StoredUseCount(), 1);
    EXPECT_EQ(ValueBytes(first, kPropPictData, kPNG), png);
    RItem second = Insert(png);
    EXPECT_EQ(second.Record(), first.Record());
    EXPECT_EQ(first.Record()->StoredUseCount(), 2);
    // Found again by a comparison.
    TStream* data = StreamOf(png);
    EXPECT_EQ(FindSharedPictValue(store, data, kPropPictData, kPNG).Record(), first.Record());
    data->Release();
    // One picture goes: the item stays for the other.
    second.Record()->ChangeUseCount(false);
    second = RItem();
    EXPECT_EQ(first.Record()->StoredUseCount(), 1);
    EXPECT_EQ(ValueBytes(first, kPropPictData, kPNG), png);
    // The other goes too: the item is removed.
    first.Record()->ChangeUseCount(false);
    first = RItem();
    data = StreamOf(png);
    EXPECT_TRUE(FindSharedPictValue(store, data, kPropPictData, kPNG).IsEmpty());
    data->Release();
}

TEST_F(PictSharedDataTest, OtherTypesOtherBytesAndOriginalsAreNotShared) {
    const Bytes png = PictureBytes(1000, 2);
    RItem first = Insert(png);
    // Equal data of another item type.
    RItem jpeg = Insert(png, kPropPictData, kJPEG);
    EXPECT_NE(jpeg.Record(), first.Record());
    // Another length, and the same length differing in the last byte.
    Bytes longer = png;
    longer.push_back(0);
    EXPECT_NE(Insert(longer).Record(), first.Record());
    Bytes last = png;
    last.back() ^= 1;
    EXPECT_NE(Insert(last).Record(), first.Record());
    // An original screen representation is never shared.
    RItem original = Insert(png, kPropOriginalScreenRep, kPNG);
    RItem again = Insert(png, kPropOriginalScreenRep, kPNG);
    EXPECT_NE(original.Record(), again.Record());
    EXPECT_EQ(first.Record()->StoredUseCount(), 1);
}

TEST_F(PictSharedDataTest, LargeDataAreComparedChunkByChunk) {
    // More than three chunks: equal data are shared, data differing in the last chunk are not.
    const Bytes big = PictureBytes(100000, 3);
    RItem first = Insert(big);
    Bytes late = big;
    late[99999] ^= 0x80;
    RItem other = Insert(late);
    EXPECT_NE(other.Record(), first.Record());
    EXPECT_EQ(Insert(big).Record(), first.Record());
    EXPECT_EQ(Insert(late).Record(), other.Record());
    EXPECT_EQ(first.Record()->StoredUseCount(), 2);
    EXPECT_EQ(other.Record()->StoredUseCount(), 2);
}

TEST_F(PictSharedDataTest, ScreenRepresentationsAreTheObjectsOwnValue) {
    const Bytes rep = PictureBytes(500, 4);
    RItem item = Insert(rep, kPropScreenRep, kPNG);
    EXPECT_STREQ(item.Property(), kPropScreenRep);
    EXPECT_EQ(ValueBytes(item.MainItem(), kPropScreenRep, kPNG), rep);
}

TEST_F(PictSharedDataTest, ACopyThatFailsMidwayRethrowsAndKeepsTheBytesSoFar) {
    RItem item;
    item.New(store, 0, 0);
    RItem value;
    ASSERT_TRUE(item.SubItem(&value, kPropPictData, kPNG, true));
    TStream* failing = new TFailingStream(200000, 70000);
    EXPECT_ERROR_STATUS(ReadStreamIntoItem(failing, &value, 0, 0x7FFFFFFF), kStatusStreamPastEnd);
    failing->Release();
    EXPECT_EQ(value.Size(), 0x10000);
    // A copy from an offset and of a limited length; an item with data is emptied first.
    const Bytes bytes = PictureBytes(1000, 5);
    TStream* data = StreamOf(bytes);
    ReadStreamIntoItem(data, &value, 100, 50);
    EXPECT_EQ(ValueBytes(item, kPropPictData, kPNG),
              Bytes(bytes.begin() + 100, bytes.begin() + 150));
    // An empty item gets a memory item; an offset beyond the end copies nothing.
    RItem memory;
    ReadStreamIntoItem(data, &memory, 990, 0x7FFFFFFF);
    EXPECT_EQ(memory.Size(), 10);
    RItem none;
    ReadStreamIntoItem(data, &none, 5000, 0x7FFFFFFF);
    EXPECT_EQ(none.Size(), 0);
    data->Release();
}

// A picture without a stored type takes it from its data item's first value of a known type.
TEST_F(PictSharedDataTest, APictureTakesItsTypeFromItsDataItem) {
    RItem png = Insert(PictureBytes(100, 2));
    RItem unknown = Insert(PictureBytes(100, 3), kPropPictData, "Varnholtia:NoPicture");
    // The unknown type first, then a TIFF value of the same object.
    RItem tiff;
    ASSERT_TRUE(unknown.SubItem(&tiff, kPropPictData, "Apple:OSType:Scrap:TIFF", true));
    struct Case {
        const char* what;
        RItem item;
        uint32_t type;
    };
    const Case cases[] = {{"no data", RItem(), 0},
                          {"png", png, kPictTypePNG},
                          {"unknown, then tiff", unknown, kPictTypeTIFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* picture = new CPictContents(nullptr, 0);
        picture->SetPictDataItem(c.item);
        EXPECT_EQ(picture->PictType(), c.type);
        EXPECT_EQ(picture->PictType(), c.type); // kept
        picture->Release();
    }
    // Only an unknown type: 0.
    RItem alone = Insert(PictureBytes(100, 4), kPropPictData, "Varnholtia:NoPicture");
    auto* picture = new CPictContents(nullptr, 0);
    picture->SetPictDataItem(alone);
    EXPECT_EQ(picture->PictType(), 0u);
    picture->Release();
}

// The size of the original data is the data value's; without one it is 0.
TEST_F(PictSharedDataTest, TheOriginalDataSizeIsTheDataValues) {
    RItem png = Insert(PictureBytes(3000, 7));
    RItem original = Insert(PictureBytes(500, 8), kPropOriginalScreenRep);
    struct Case {
        const char* what;
        RItem item;
        int32_t size;
    };
    const Case cases[] = {
        {"no data item", RItem(), 0}, {"png", png, 3000}, {"only an original form", original, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* picture = new CPictContents(nullptr, 0);
        picture->SetPictDataItem(c.item);
        EXPECT_EQ(picture->OriginalDataSize(), c.size);
        EXPECT_EQ(picture->OriginalDataSize(), c.size);
        picture->Release();
    }
}

} // namespace
