// A component's generic addresses: made for the component itself, for an object, for an object
// with a value; invalidated, disposed and freed by message; written and read back with the
// component's cluster.
#include "components/kernel/mivo_component.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "storage/item_addresses/address.h"
#include "storage/item_addresses/generic_addrs.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <memory>

namespace component_generic_addrs_test {

using tenant_host::CTestTenant;

// Follows a component's generic addresses through their whole life: made from an object and an
// optional value, resolved back to that pair, invalidated, disposed, and carried through a write
// and read of the cluster. Each test starts with one component in its own store and two string
// lists in that component's cluster. The component keeps its entries in two property lists, one
// for objects and one for values, which Objects() and Values() expose so that tests can see them
// come and go. The address part is 0x90000000 plus an index counted from 1.
class ComponentGenericAddrsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        components = std::make_unique<tenant_host::TComponentStore>();
        component = components->Make<CTestTenant>("owner");
        // The cluster added last is that of the component just made, so it is fetched before
        // another component is made.
        cluster = components->clusters.back();
        // Objects of the component's own cluster for the addresses to stand for.
        first = new CStrList(component, 0, 0);
        second = new CStrList(component, 0, 0);
    }
    // References into the cluster are dropped before the store goes, and the kernel comes last,
    // the reverse of SetUp.
    void TearDown() override {
        first->Release();
        second->Release();
        cluster = RClusterItem();
        components.reset();
        KernelTest::TearDown();
    }
    CList* Objects() const { return component->GetPropertyList(kListKeyGenericObjects); }
    CList* Values() const { return component->GetPropertyList(kListKeyGenericValues); }
    // Sends the address part as the message's one element and gives back the component's status, 0
    // once the address is freed.
    int32_t FreeByMessage(uint32_t part) {
        TValue partValue(kTypeAddressPart, part);
        TMessage message(kMsgFreeAddress, nullptr, 0, 1, kElemAddressPart, kEncodeCopy, &partValue);
        return component->Message(&message);
    }

    std::unique_ptr<tenant_host::TComponentStore> components;
    RClusterItem cluster;
    CTestTenant* component = nullptr;
    CStrList* first = nullptr;
    CStrList* second = nullptr;
};

// The component's cluster item with part 0 already says everything here, so no entry is recorded
// and PropertyLists() stays null. A null object without a value gets the same part 0.
TEST_F(ComponentGenericAddrsTest, TheOwnerWithoutValueIsPartZeroAndMakesNoList) {
    TAddress own;
    component->MakeGenericAddr(&own, component, nullptr);
    EXPECT_EQ(own.Part(), 0u);
    EXPECT_EQ(own.Item(), component->ClusterItem());
    EXPECT_EQ(component->ResolveGenericAddr(own), component);
    EXPECT_EQ(component->PropertyLists(), nullptr);
    TAddress none;
    component->MakeGenericAddr(&none, nullptr, nullptr);
    EXPECT_EQ(none.Part(), 0u);
    EXPECT_EQ(component->PropertyLists(), nullptr);
}

TEST_F(ComponentGenericAddrsTest, AValueWithoutObjectStandsForTheOwnerWithThatValue) {
    TValue mark(kTypeInt32, 4711);
    TAddress address;
    component->MakeGenericAddr(&address, nullptr, &mark);
    EXPECT_EQ(address.Part(), 0x90000001u);
    // An address of another object with a value resolves to that object without a token. The
    // owner's needs one: the call then returns the token itself, holding the component and the
    // value as its part code.
    EXPECT_EQ(component->ResolveGenericAddr(address), nullptr);
    TToken token;
    ASSERT_EQ(component->ResolveGenericAddr(address, &token), &token);
    EXPECT_EQ(*token, component);
    ASSERT_NE(token.PartCode(), nullptr);
    EXPECT_TRUE(token.PartCode()->Equal(mark));
    // Another owner's address resolves to nothing here.
    CMivoComponent* other = components->Make<CTestTenant>("other");
    // This component did give out part 0x90000001 above, so only the cluster item can make the
    // difference.
    const TAddress foreign(other->ClusterItem(), 0x90000001);
    EXPECT_EQ(component->ResolveGenericAddr(foreign), nullptr);
}

// The four addresses take indexes 1 to 4. Invalidating first with mark hits index 3 alone;
// invalidating it with a null value then hits the rest of its entries, 1 and 4.
TEST_F(ComponentGenericAddrsTest, InvalidatingKeepsTheIndexesAndDisposingTheLastRemovesBothLists) {
    TValue mark(kTypeInt32, 7);
    TValue other(kTypeInt32, 8);
    TAddress a, b, c, d;
    component->MakeGenericAddr(&a, first, nullptr);
    component->MakeGenericAddr(&b, second, nullptr);
    component->MakeGenericAddr(&c, first, &mark);
    component->MakeGenericAddr(&d, first, &other);
    // Only the address with the given value goes; then every address of the object.
    component->InvalGenericAddr(first, &mark);
    EXPECT_EQ(component->ResolveGenericAddr(c), nullptr);
    EXPECT_EQ(component->ResolveGenericAddr(d), first);
    EXPECT_EQ(component->ResolveGenericAddr(a), first) << "an address without value stays";
    component->InvalGenericAddr(first, nullptr);
    EXPECT_EQ(component->ResolveGenericAddr(a), nullptr);
    EXPECT_EQ(component->ResolveGenericAddr(d), nullptr);
    TToken token;
    EXPECT_EQ(component->ResolveGenericAddr(a, &token), nullptr);
    EXPECT_EQ(component->ResolveGenericAddr(b), second);
    // The next index is 4 + 1 = 5 although three entries are dead. Were a dead index given out
    // again, an old address would come to stand for a new object.
    TAddress e;
    component->MakeGenericAddr(&e, second, nullptr);
    EXPECT_EQ(e.Part(), 0x90000005u) << "the invalidated indexes stay taken";

    // Invalidated addresses still have to be disposed, and doing so succeeds. The address b is
    // left for last on purpose: its entry alone keeps the lists in place.
    for (const TAddress* address : {&a, &c, &d, &e})
        EXPECT_TRUE(component->DisposeGenericAddr(address->Part()));
    EXPECT_NE(Objects(), nullptr);
    EXPECT_TRUE(component->DisposeGenericAddr(b.Part()));
    EXPECT_EQ(Objects(), nullptr);
    EXPECT_EQ(Values(), nullptr);
    EXPECT_EQ(component->PropertyLists(), nullptr);
}

// Both parts carry index 1 and differ only in their high digits, 0x8 for a container slot and 0x9
// for a generic address. The refusal must come before the index is used, or the entry of a would
// go.
TEST_F(ComponentGenericAddrsTest, FreeingAContainerAddressByMessageIsRefused) {
    TAddress a;
    component->MakeGenericAddr(&a, first, nullptr);
    EXPECT_EQ(FreeByMessage(0x80000001), kStatusNoGenericAddr);
    EXPECT_EQ(component->ResolveGenericAddr(a), first) << "nothing changed";
    EXPECT_EQ(FreeByMessage(a.Part()), 0);
    EXPECT_EQ(Objects(), nullptr);
}

// Index 9 lies beyond the single entry made, which is an error. An invalidated index is still in
// range and resolves to null instead.
TEST_F(ComponentGenericAddrsTest, AnIndexNeverGivenOutThrows) {
    TAddress a;
    component->MakeGenericAddr(&a, first, nullptr);
    const TAddress unknown(component->ClusterItem(), 0x90000009);
    EXPECT_ERROR_STATUS(component->ResolveGenericAddr(unknown), kStatusBadListIndex);
}

TEST_F(ComponentGenericAddrsTest, AddressesAreWrittenAndReadBackWithTheComponent) {
    TValue mark(kTypeInt32, 4711);
    TAddress a, b;
    component->MakeGenericAddr(&a, first, nullptr);
    component->MakeGenericAddr(&b, nullptr, &mark);
    gClassList->FlattenCluster(&cluster);
    // The test's own references must go before the cluster's objects are disposed; the pointers
    // are nulled because they no longer stand for anything.
    first->Release();
    second->Release();
    first = second = nullptr;
    cluster.DisposeClusterObjects();
    // Dereferencing the cluster reads the component back from what was written. From here on only
    // read may be used, as component points at the disposed object.
    auto* read = static_cast<CMivoComponent*>(*cluster);
    ASSERT_NE(read, nullptr);
    CObject* object = read->ResolveGenericAddr(a);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsA(kCStrListClassTag));
    EXPECT_EQ(object->ClusterHead(), read);
    TToken token;
    ASSERT_NE(read->ResolveGenericAddr(b, &token), nullptr);
    EXPECT_EQ(*token, read);
    ASSERT_NE(token.PartCode(), nullptr);
    EXPECT_TRUE(token.PartCode()->Equal(mark));
    // TearDown releases both lists unconditionally, so it needs new ones, made in the cluster that
    // was read back.
    first = new CStrList(read, 0, 0);
    second = new CStrList(read, 0, 0);
}

} // namespace component_generic_addrs_test
