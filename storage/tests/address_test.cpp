// Addresses of parts of stored objects: the holder rules of the item reference, and the stored
// form (item id in the container, part) written and read back in both byte orders.
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/temp_stream.h"
#include "storage/address.h"
#include "storage/cluster_container.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr uint32_t kClusterType = 0x61646472;

// The count is read by taking one more reference and giving it back: Release answers what is left,
// which equals the count before the call. The record must already be held by someone, or this
// Release would be its last.
int32_t Uses(Sorvex::IItemRecord* record) {
    record->AddRef();
    return record->Release();
}

// A container with two clusters: the one whose object writes the values (the context) and the
// one the addresses name.
class AddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        container = new CClusterContainer;
        context = MakeCluster(&contextCluster);
        target = MakeCluster(&targetCluster);
    }
    void TearDown() override {
        // The objects go first, while the items they belong to are still held, then the items, and
        // the container they were made in last. After this, context and target point at nothing.
        contextCluster.DisposeClusterObjects();
        targetCluster.DisposeClusterObjects();
        contextCluster = RClusterItem();
        targetCluster = RClusterItem();
        container->Release();
    }
    // Makes a cluster whose head is a plain object and answers that head without a reference for
    // the caller. New hands out the placeholder, the head is built on it, and SetClusterHead ties
    // the two together. The release then gives up the creating reference, so the cluster alone
    // keeps the head until its objects are disposed of.
    CObject* MakeCluster(RClusterItem* cluster) {
        CObject* placeholder = nullptr;
        cluster->New(container, &placeholder, kClusterType, 1);
        CObject* head = new CObject(placeholder);
        cluster->SetClusterHead(head, &placeholder);
        head->Release();
        return head;
    }
    Sorvex::IItemRecord* TargetItem() const { return targetCluster.Item().Record(); }

    std::vector<uint8_t> Write(const TValue& value, bool highFirst) {
        TempRef<TTempStream> s(new TTempStream);
        s->SetSex(highFirst);
        // Nine bytes are one length byte (8), four of item id and four of part. The type is left
        // out, so Read has to supply it.
        EXPECT_EQ(value.Flatten(s.Get(), kFlattenNoType, context), 9);
        std::vector<uint8_t> bytes(9);
        s->SetPos(0);
        s->Read(9, bytes.data());
        return bytes;
    }
    // Reads a stored value back; the code of a failure in *status.
    TValue Read(const std::vector<uint8_t>& bytes, bool highFirst, int32_t* status) {
        TempRef<TTempStream> s(new TTempStream);
        s->SetSex(highFirst);
        s->Write(static_cast<int32_t>(bytes.size()), bytes.data());
        s->SetPos(0);
        TValue value;
        *status = ErrorStatusOf([&] {
            // The type comes from the caller because the bytes carry none. The size passed is that
            // of the vector, so a short vector stands for a truncated value.
            value.Unflatten(s.Get(), kTypeAddress, static_cast<int32_t>(bytes.size()),
                            kFlattenNoType, context);
        });
        return value;
    }

    CClusterContainer* container = nullptr;
    RClusterItem contextCluster, targetCluster;
    CObject* context = nullptr;
    CObject* target = nullptr;
};

TEST_F(AddressTest, HoldersAddTheNewReferenceBeforeReleasingTheOld) {
    Sorvex::IItemRecord* item = TargetItem();
    const int32_t before = Uses(item);
    {
        TAddress a(item, 3);
        EXPECT_EQ(Uses(item), before + 1);
        a = a; // assigned to itself: still held
        // The item passed in is the one the address already holds, so only the part changes and
        // the count stays one above the start.
        a.Set(a.Item(), 4);
        EXPECT_EQ(Uses(item), before + 1);
        EXPECT_EQ(a.Part(), 4u);
        TAddress b(a);
        // Made from an object, this address holds the item of the object's cluster; with a and b,
        // three references are now out.
        TAddress c(target, 9);
        EXPECT_EQ(c.Item(), item) << "an object's address names its cluster item";
        EXPECT_EQ(Uses(item), before + 3);
        // Assigning an empty address gives c's reference back, so three become two.
        c = TAddress();
        EXPECT_EQ(Uses(item), before + 2);
        EXPECT_EQ(b.Object(), target);
        EXPECT_TRUE(a == b);
    }
    EXPECT_EQ(Uses(item), before);
    TAddress empty;
    EXPECT_EQ(empty.Object(), nullptr);
    EXPECT_EQ(ErrorStatusOf([&] {
                  empty.UseAddress();
                  empty.FreeAddress(true);
              }),
              0)
        << "an empty address sends nothing";
    // The cast picks the constructor taking an object, as a bare null would fit the item record's
    // constructor too.
    EXPECT_EQ(TAddress(static_cast<const CObject*>(nullptr), 1).Item(), nullptr);
}

TEST_F(AddressTest, ValuesAreWrittenAsItemIdAndPartInBothByteOrders) {
    const uint32_t id = container->PersistentId(TargetItem());
    // Id 0 is the stored form of no item, so a real item must have another.
    ASSERT_NE(id, 0u);
    TValue value;
    // The four bytes of the part all differ, so any wrong order shows.
    TAddress(TargetItem(), 0x01020304).ToValue(&value);
    for (bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst ? "high byte first" : "low byte first");
        const auto bytes = Write(value, highFirst);
        EXPECT_EQ(bytes[0], 8) << "the packed length";
        // The id is put together by hand from bytes 1 to 4, so the check doesn't lean on the
        // stream's own byte order.
        const uint32_t storedId =
            highFirst ? (bytes[1] << 24 | bytes[2] << 16 | bytes[3] << 8 | bytes[4])
                      : (bytes[4] << 24 | bytes[3] << 16 | bytes[2] << 8 | bytes[1]);
        EXPECT_EQ(storedId, id);
        // 0x01 is the part's highest byte: first of bytes 5 to 8 when the high byte leads, last of
        // them otherwise.
        EXPECT_EQ(highFirst ? bytes[5] : bytes[8], 0x01);
        int32_t status = 0;
        const TValue back = Read(bytes, highFirst, &status);
        ASSERT_EQ(status, 0);
        const TAddress* address = TAddress::FromValue(back);
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(address->Item(), TargetItem()) << "read back through the container's record";
        EXPECT_EQ(address->Part(), 0x01020304u);
        EXPECT_TRUE(back.Equal(value));
    }
}

TEST_F(AddressTest, EmptyAddressesWriteIdZeroAndBadStoredFormsFail) {
    TValue empty;
    // The part is kept although there is no item: the id bytes are zero and the 5 follows, low
    // byte first.
    TAddress(static_cast<Sorvex::IItemRecord*>(nullptr), 5).ToValue(&empty);
    const auto bytes = Write(empty, false);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{8, 0, 0, 0, 0, 5, 0, 0, 0}));
    int32_t status = 0;
    const TValue back = Read(bytes, false, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(TAddress::FromValue(back)->Item(), nullptr);

    // Read low byte first, the id is 0x7777, far above those of the two clusters made here.
    Read({8, 0x77, 0x77, 0, 0, 1, 0, 0, 0}, false, &status);
    EXPECT_EQ(status, kStatusBadCluster) << "an id naming no item of the container";
    // The length byte promises 8 bytes but only 3 follow.
    Read({8, 1, 0, 0}, false, &status);
    EXPECT_NE(status, 0) << "a truncated address";
    // Here the length agrees with the 4 bytes that follow; it is refused because an address takes
    // 8.
    Read({4, 1, 0, 0, 0}, false, &status);
    EXPECT_EQ(status, kStatusBadCluster) << "an address of another size";

    // Without a container to name it in, an item cannot be written.
    TValue named;
    TAddress(TargetItem(), 1).ToValue(&named);
    TempRef<TTempStream> s(new TTempStream);
    EXPECT_FALSE(named.CanBeFlattened(nullptr));
    EXPECT_NE(ErrorStatusOf([&] { named.Flatten(s.Get(), 0, nullptr); }), 0);
    EXPECT_EQ(s->EoF(), 0) << "nothing was written";
}

TEST_F(AddressTest, ByteSwappingTurnsThePartsOnly) {
    uint8_t stored[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The block starts at the id, without a length byte. Only bytes 4 to 7 turn, from 5 6 7 8 to 8
    // 7 6 5.
    TSwapBlock one{stored, 0, kTypeAddress, 8, 0};
    AddressTypeManager(kOpSwapOne, &one);
    EXPECT_EQ((std::vector<uint8_t>(stored, stored + 8)),
              (std::vector<uint8_t>{1, 2, 3, 4, 8, 7, 6, 5}));
    // Sixteen bytes are two addresses, and the first was already turned above. Turning it again
    // restores 5 6 7 8, while the second part goes from 13 14 15 16 to 16 15 14 13.
    TSwapBlock array{stored, 0, kTypeAddress, 16, 0};
    AddressTypeManager(kOpSwapArray, &array);
    EXPECT_EQ((std::vector<uint8_t>(stored, stored + 16)),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 15, 14, 13}));
}

} // namespace
