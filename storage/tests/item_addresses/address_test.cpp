// Addresses of parts of stored objects: the holder rules of the item reference, and the stored
// form (item id in the container, part) written and read back in both byte orders.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/temp_stream.h"
#include "runtime/application/actors/actor.h"
#include "storage/item_addresses/address.h"
#include "storage/item_containers/cluster_container.h"
#include "storage/tests/cluster_store_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Checks addresses that name a part of a stored object: how they count references, how they are
// stored, and how they convert to and from tokens. The fixture builds a store with two clusters,
// one whose head is the context for writing and reading and one that the addresses name, and takes
// them down in reverse. Values travel through a temporary stream as one length byte, four bytes of
// item id and four bytes of part. The token tests also register the classes first, since there a
// message handler or an actor's own answer can decide the result.
constexpr uint32_t kClusterType = 0x61646472;

// Reads the reference count without changing it: Release returns the count left after undoing the
// AddRef.
int32_t Uses(Sorvex::IItemRecord* record) {
    record->AddRef();
    return record->Release();
}

// A cluster head that answers for its parts: the make-address message fills the address with
// its own item and twice the part (so that the test sees the handler's work); the address token
// request names part 9 by a property token of its own, fails for part 13 and leaves the others.
constexpr uint32_t kOwnProperty = 0x70726F70;
constexpr uint32_t kHandOutElement = 0x10; // a parameter that asks for the element itself

class CAddressed : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        // The returned index ties the three parameters below to this method; their order is the
        // order of Make's arguments after self.
        const int32_t p = RegisterMethod(&sClass, kMsgMakeAddress, &Make);
        AddParameter(&sClass, p, kElemAddressToken, kHandOutElement, 0, 0, 0);
        AddParameter(&sClass, p, kElemAddressPartTag, kTypeTag, 0, 4, 0);
        AddParameter(&sClass, p, kElemAddressTarget, kHandOutElement, 0, 0, 0);
    }
    TClass* Class() const override { return &sClass; }
    explicit CAddressed(const CObject* parent) : CActor(parent) {}

    // Handler of the make-address message. The token and the target arrive as pointers to the
    // elements, the part as a plain number; a result of 0 means the address was filled.
    static uintptr_t Make(CObject* self, uintptr_t token, uintptr_t part, uintptr_t where) {
        TAddress* address = TAddress::TargetOf(reinterpret_cast<const TSimpleValue*>(where));
        const auto* named = reinterpret_cast<const TToken*>(token);
        // IsToken must pass before the token is read. The first star reaches the token and the
        // second the object it names, which must be this one. The cast through uint32_t keeps a
        // negative status from being sign-extended into uintptr_t.
        if (!address || !TToken::IsToken(named) || **named != self)
            return static_cast<uint32_t>(kStatusBadParameter);
        address->Set(self->ClusterItem(), static_cast<uint32_t>(part) * 2);
        return 0;
    }
    // The two refusals differ for the caller: after kStatusTokenRequestUnsupported GetAddressToken
    // builds an ordinary part token, as for part 5, while kStatusBadParameter comes out of it as
    // an error, as for part 13.
    int32_t TokenAccessor(int32_t request, void* params) override {
        if (request != kTokRequestAddressToken) return CActor::TokenAccessor(request, params);
        auto* p = static_cast<TTokAddressParams*>(params);
        if (p->part == 13) return kStatusBadParameter;
        if (p->part != 9) return kStatusTokenRequestUnsupported;
        p->token->SetToken(this, kOwnProperty, nullptr);
        return 0;
    }
};
TClass CAddressed::sClass(ClassId(0xF2410), kCActorClassTag, 0, &CAddressed::RegisterClass);

// A container with two clusters: the one whose object writes the values (the context) and the
// one the addresses name.
class AddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        container = NewClusterStore();
        context = MakeCluster(&contextCluster);
        target = MakeCluster(&targetCluster);
    }
    // The order matters: the objects go first, then the handles on their items, and the store
    // last, so that no handle of the fixture still refers to an item when its store closes.
    void TearDown() override {
        contextCluster.DisposeClusterObjects();
        targetCluster.DisposeClusterObjects();
        contextCluster = RClusterItem();
        targetCluster = RClusterItem();
        CloseClusterStore(container);
    }
    // Makes a cluster whose head is a new Head, built on the placeholder object that New hands out
    // and then put in its place.
    template <class Head = CObject>
    Head* MakeCluster(RClusterItem* cluster) {
        CObject* placeholder = nullptr;
        cluster->New(container, &placeholder, kClusterType, 1);
        auto* head = new Head(placeholder);
        cluster->SetClusterHead(head, &placeholder);
        // Gives back the reference from new, so the cluster alone keeps the head. The returned
        // pointer is borrowed and must not be released by the caller.
        head->Release();
        return head;
    }
    // Borrowed as well: targetCluster holds the reference, so callers don't release it.
    Sorvex::IItemRecord* TargetItem() const { return targetCluster.Item().Record(); }

    std::vector<uint8_t> Write(const TValue& value, bool highFirst) {
        TempRef<TTempStream> s(new TTempStream);
        s->SetSex(highFirst);
        // Nine bytes are one for the length and eight for id and part; kFlattenNoType leaves the
        // type out of the stream.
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
            // When this throws, the value returned is of no use, so callers look at the status
            // first.
            value.Unflatten(s.Get(), kTypeAddress, static_cast<int32_t>(bytes.size()),
                            kFlattenNoType, context);
        });
        return value;
    }

    CClusterContainer* container = nullptr;
    RClusterItem contextCluster, targetCluster;
    // The heads of the two clusters, kept alive by them. The context is what leads Flatten and
    // Unflatten to the container whose ids are used.
    CObject* context = nullptr;
    CObject* target = nullptr;
};

TEST_F(AddressTest, HoldersAddTheNewReferenceBeforeReleasingTheOld) {
    Sorvex::IItemRecord* item = TargetItem();
    const int32_t before = Uses(item);
    {
        TAddress a(item, 3);
        EXPECT_EQ(Uses(item), before + 1);
        TAddress& same = a;
        a = same; // assigned to itself: still held
        // Passes the address its own item: releasing the old reference before adding the new one
        // could drop the record in between if that were the last one.
        a.Set(a.Item(), 4);
        EXPECT_EQ(Uses(item), before + 1);
        EXPECT_EQ(a.Part(), 4u);
        TAddress b(a);
        // The count is now three above the start, one each for a, b and c; emptying c takes it
        // back to two, and the end of the block to none.
        TAddress c(target, 9);
        EXPECT_EQ(c.Item(), item) << "an object's address names its cluster item";
        EXPECT_EQ(Uses(item), before + 3);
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
    // The cast chooses between the constructors for an object and for an item record, which a bare
    // nullptr would leave ambiguous.
    EXPECT_EQ(TAddress(static_cast<const CObject*>(nullptr), 1).Item(), nullptr);
}

TEST_F(AddressTest, ValuesAreWrittenAsItemIdAndPartInBothByteOrders) {
    const uint32_t id = container->PersistentId(TargetItem());
    // Id 0 is the stored form of an empty address, so a real item must have another.
    ASSERT_NE(id, 0u);
    TValue value;
    TAddress(TargetItem(), 0x01020304).ToValue(&value);
    for (bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst ? "high byte first" : "low byte first");
        const auto bytes = Write(value, highFirst);
        EXPECT_EQ(bytes[0], 8) << "the packed length";
        // The id is put together by hand from bytes 1 to 4, so the check does not depend on the
        // byte order of the machine.
        const uint32_t storedId =
            highFirst ? (bytes[1] << 24 | bytes[2] << 16 | bytes[3] << 8 | bytes[4])
                      : (bytes[4] << 24 | bytes[3] << 16 | bytes[2] << 8 | bytes[1]);
        EXPECT_EQ(storedId, id);
        // The top byte of part 0x01020304 comes first of the four when the high byte leads, at
        // index 5, and last otherwise, at index 8.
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
    TAddress(static_cast<Sorvex::IItemRecord*>(nullptr), 5).ToValue(&empty);
    const auto bytes = Write(empty, false);
    // The part is written even though there is no item: 5 follows the four zero bytes of the id.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{8, 0, 0, 0, 0, 5, 0, 0, 0}));
    int32_t status = 0;
    const TValue back = Read(bytes, false, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(TAddress::FromValue(back)->Item(), nullptr);

    // Low byte first, this id is 0x7777.
    Read({8, 0x77, 0x77, 0, 0, 1, 0, 0, 0}, false, &status);
    EXPECT_EQ(status, kStatusBadCluster) << "an id naming no item of the container";
    // The length byte promises eight bytes but only three follow.
    Read({8, 1, 0, 0}, false, &status);
    EXPECT_NE(status, 0) << "a truncated address";
    // Here the length agrees with the bytes present, so it is the size of four itself that is
    // refused.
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
    TSwapBlock one{stored, 0, kTypeAddress, 8, 0};
    AddressTypeManager(kOpSwapOne, &one);
    EXPECT_EQ((std::vector<uint8_t>(stored, stored + 8)),
              (std::vector<uint8_t>{1, 2, 3, 4, 8, 7, 6, 5}));
    // The array pass starts from the result of the single one: the first part, now 8 7 6 5, turns
    // back to 5 6 7 8, while the second turns from 13 14 15 16 to 16 15 14 13. Both ids stay as
    // they were.
    TSwapBlock array{stored, 0, kTypeAddress, 16, 0};
    AddressTypeManager(kOpSwapArray, &array);
    EXPECT_EQ((std::vector<uint8_t>(stored, stored + 16)),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 15, 14, 13}));
}

// With the classes registered, as messages to handlers and actors need them.
class AddressTokenTest : public AddressTest {
protected:
    // The classes come before the clusters and, in TearDown, go after them, so the fixture's
    // objects exist only while their classes are registered.
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        AddressTest::SetUp();
    }
    void TearDown() override {
        AddressTest::TearDown();
        CClassList::ShutDown();
    }
};

TEST_F(AddressTokenTest, TokensMakeAddressesOfTheirParts) {
    TAddress address;
    // An object that heads its own cluster, without part: its item at once.
    const TToken whole(target, nullptr);
    EXPECT_EQ(address.MakeAddress(&whole, 0), 0);
    EXPECT_TRUE(address == TAddress(TargetItem(), 0));
    // Tokens that name nothing.
    TAddress untouched;
    const TToken none;
    EXPECT_EQ(untouched.MakeAddress(&none, 1), kStatusBadParameter);
    EXPECT_EQ(untouched.MakeAddress(nullptr, 1), kStatusBadParameter);
    // A part: the object's handler decides; a plain object has none.
    EXPECT_EQ(untouched.MakeAddress(&whole, 4), kStatusNotHandled);
    // None of the three failed calls above has changed the address.
    EXPECT_TRUE(untouched.IsEmpty());
    RClusterItem addressedCluster;
    CAddressed* addressed = MakeCluster<CAddressed>(&addressedCluster);
    const TToken named(addressed, nullptr);
    EXPECT_EQ(address.MakeAddress(&named, 4), 0);
    EXPECT_EQ(address.Item(), addressedCluster.Item().Record());
    // Part 4 became 8 in CAddressed::Make, which shows that the handler filled the address.
    EXPECT_EQ(address.Part(), 8u);
    // Lets go of the item before its cluster is disposed of; this cluster is local, so TearDown
    // does not do it.
    address = TAddress();
    addressedCluster.DisposeClusterObjects();
}

TEST_F(AddressTokenTest, AddressesGiveTheTokensOfTheirParts) {
    // Starts out naming an object, so that the empty result below must come from the call.
    TToken token(target, nullptr);
    TAddress().GetAddressToken(&token);
    EXPECT_TRUE(token.IsEmpty()) << "an address of no object empties the token";

    TAddress(TargetItem(), 0).GetAddressToken(&token);
    EXPECT_EQ(*token, target);
    EXPECT_EQ(token.PartCode(), nullptr);
    TAddress(TargetItem(), 7).GetAddressToken(&token);
    EXPECT_EQ(*token, target);
    ASSERT_NE(token.PartCode(), nullptr);
    EXPECT_EQ(token.PartCode()->Type(), kTypeAddressPart);
    EXPECT_EQ(token.PartCode()->payload, 7u);

    RClusterItem addressedCluster;
    CAddressed* addressed = MakeCluster<CAddressed>(&addressedCluster);
    Sorvex::IItemRecord* item = addressedCluster.Item().Record();
    TAddress(item, 9).GetAddressToken(&token);
    EXPECT_EQ(*token, addressed);
    EXPECT_TRUE(token.IsPropertyToken()) << "the actor's own answer";
    EXPECT_EQ(token.Property(), kOwnProperty);
    // The token still holds the property answer for part 9, which this call has to replace
    // entirely.
    TAddress(item, 5).GetAddressToken(&token);
    EXPECT_FALSE(token.IsPropertyToken()) << "an actor that leaves the request";
    ASSERT_NE(token.PartCode(), nullptr);
    EXPECT_EQ(token.PartCode()->payload, 5u);
    EXPECT_ERROR_STATUS(TAddress(item, 13).GetAddressToken(&token), kStatusBadParameter);
    // The token must stop naming the actor before the actor's cluster is disposed of.
    token = TToken();
    addressedCluster.DisposeClusterObjects();
}

} // namespace
