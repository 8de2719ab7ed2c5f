// The container list: slots with their flag words, transforms and client data, the exchange
// with a host (installing, removing, hiding, showing, extents) through a test host kind, and
// the stored form in both byte orders with its bad elements.
#include "components/kernel/containers.h"
#include "components/tests/host_messages.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/numeric/fixed_geometry.h"
#include "core/kernel/class_descriptor.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using cluster_byte_order::Bytes;

constexpr uint32_t kContTestClusterType = 0x636F6E74;
constexpr uint32_t kContTestHostClusterType = 0x686F7374;
// Parts given out by the test host have both top bits set, while slot parts have only the topmost.
// The first tenant is 0xC0000001 and the first slot 0x80000001, so a test can tell at once whether
// an address names a tenant or a slot.
constexpr uint32_t kTenantPart = 0xC0000000;
constexpr int32_t kContTestHostFailure = static_cast<int32_t>(0x8003B018);

// A host kind that keeps tenant numbers and records what it was sent.
class CContTestHost : public CActor {
public:
    static TClass sClass;
    // Handed to the descriptor sClass below as its registration function. Each handler entered
    // here is static and receives the object as a CObject, so it has to cast to CContTestHost
    // before it can reach the recorded state.
    static void RegisterClass() {
        host_messages::EnterHandler(&sClass, kMsgInstallTenant, &InstallTenant);
        host_messages::EnterHandler(&sClass, kMsgDeInstallTenant, &DeInstallTenant);
        host_messages::EnterHandler(&sClass, kMsgGetExtend, &GetExtend);
        host_messages::EnterHandler(&sClass, kMsgChangeContainerExtend, &ChangeContainerExtend);
        host_messages::EnterHandler(&sClass, kMsgChanged, &Changed);
    }
    TClass* Class() const override { return &sClass; }
    explicit CContTestHost(const CObject* owner) : CActor(owner) {}

    // Answers the list's request for a new tenant. The attempt is counted before anything can
    // fail, so installs also includes refused calls, whereas slots and tenants grow only on
    // success. Failure is reported through the returned status here, unlike DeInstallTenant, which
    // throws; together the two cover both ways a host can fail.
    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CContTestHost*>(self);
        ++host->installs;
        if (host->failInstall) return static_cast<uintptr_t>(kContTestHostFailure);
        TAddress* slot = host_messages::AddressIn(message, kElemContSlotAddress);
        TAddress* out = host_messages::AddressIn(message, kElemContTenantAddress);
        if (!slot || !out) return static_cast<uintptr_t>(kContTestHostFailure);
        host->slots.push_back(*slot);
        // Writes the tenant's address into the caller's variable: this host's own item plus the
        // next running number. The counter is raised before use, so numbering starts at 1 and
        // several tests can predict the parts by counting calls.
        out->Set(TAddress(static_cast<const CObject*>(host), 0).Item(),
                 kTenantPart | ++host->tenants);
        return 0;
    }
    // Records the target before it may throw, so deInstalled lists the tenants the host was asked
    // to give up, including those where it then failed.
    static uintptr_t DeInstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CContTestHost*>(self);
        TAddress* target = host_messages::AddressIn(message, kElemContTarget);
        if (target) host->deInstalled.push_back(*target);
        if (host->failDeInstall) ThrowError(kContTestHostFailure);
        // The address for the hidden tenant is optional in the message. When it is there, the host
        // fills it with a part that has 0x100 added, so a kept hidden tenant can be told from an
        // installed one: as the third number given out it becomes 0xC0000103.
        if (TAddress* hidden = host_messages::AddressIn(message, kElemContHiddenTenant);
            hidden && host->keepHidden)
            hidden->Set(TAddress(static_cast<const CObject*>(host), 0).Item(),
                        kTenantPart | (0x100 + ++host->tenants));
        return 0;
    }
    // Both elements are out-parameters: their payload is the address of the asker's variable, not
    // the value itself. Each is looked up and checked on its own, since GetContainerExtend may be
    // called without a flag.
    static uintptr_t GetExtend(CObject* self, TMessage* message) {
        auto* host = static_cast<CContTestHost*>(self);
        TempRef<TValue> extent(message->LookupElement(kElemContExtent));
        TempRef<TValue> flag(message->LookupElement(kElemContExtentFlag));
        if (extent) *reinterpret_cast<TPoint*>(extent->payload) = host->extent;
        if (flag) *reinterpret_cast<bool*>(flag->payload) = true;
        return 0;
    }
    // The type is checked before the payload is taken as a pointer to a TPoint; a payload of
    // another type would be read as an address. A message with no extent at all is still answered
    // with 0 and leaves changed as it was, which the test sending an empty message relies on.
    static uintptr_t ChangeContainerExtend(CObject* self, TMessage* message) {
        auto* host = static_cast<CContTestHost*>(self);
        TempRef<TValue> extent(message->LookupElement(kElemContNewExtent));
        if (extent && extent->typeId == kTypeContPoint)
            host->changed.push_back(*reinterpret_cast<const TPoint*>(extent->payload));
        return 0;
    }

    // Keeps the tag of the direct object, or 0 when the message has none, so a notice without its
    // element still shows up as an entry.
    static uintptr_t Changed(CObject* self, TMessage* message) {
        TempRef<TValue> what(message->LookupElement(kElemDirectObject));
        static_cast<CContTestHost*>(self)->notices.push_back(what ? what->GetTag() : 0);
        return 0;
    }

    bool failInstall = false;
    bool failDeInstall = false;
    bool keepHidden = true;
    // Tests compare this count before and after a call to prove that nothing was sent to the host.
    int installs = 0;
    // Shared by InstallTenant and DeInstallTenant, so hidden tenants use up numbers too. After two
    // installs and one hidden tenant (number 3), the next install receives 4.
    uint32_t tenants = 0;
    // Coordinates are fixed-point with sixteen fraction bits, so this is an extent of 30 by 40.
    TPoint extent{0x10000 * 30, 0x10000 * 40};
    std::vector<TAddress> slots;
    std::vector<TAddress> deInstalled;
    std::vector<TPoint> changed;
    std::vector<uint32_t> notices;
};
TClass CContTestHost::sClass(ClassId(0xF3721), kCActorClassTag, 0, &CContTestHost::RegisterClass);

// Builds two clusters in one memory store: one headed by the container list, the other by the host
// it talks to. The pointers list and host are borrowed from their clusters. Once a cluster's
// objects are disposed, its pointer is stale and the object has to be fetched again by
// dereferencing the cluster item.
class ContainersTest : public ::testing::Test {
protected:
    // The class list is started before the first object is made. The document is attached to the
    // store before any cluster is created in it, and the host is complete before the token that
    // refers to it.
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        container = new CMemoryClusterStore;
        document = new CMivoDocument;
        container->SetDocument(document);
        // Creating a cluster item hands back a placeholder, which serves as owner while the real
        // head is constructed. SetClusterHead then puts the new object in its place. After that
        // the creating reference can be released, since the cluster keeps the object alive.
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kContTestClusterType, 1);
        list = new CContainers(placeholder, 0);
        cluster.SetClusterHead(list, &placeholder);
        list->Release();
        hostCluster = RClusterItem(container, &placeholder, kContTestHostClusterType, 1);
        host = new CContTestHost(placeholder);
        hostCluster.SetClusterHead(host, &placeholder);
        host->Release();
        hostToken = TToken(host, nullptr);
    }
    // Undoes SetUp from the inside out: the token and the cluster items let go of their objects
    // first, then the store and document are released, and the class list is shut down last
    // because the objects being destroyed still belong to its classes.
    void TearDown() override {
        hostToken = TToken();
        cluster = RClusterItem();
        hostCluster = RClusterItem();
        container->Release();
        document->Release();
        CClassList::ShutDown();
    }
    // Installs through the host's token and answers the new slot's index, which counts from 1. A
    // failure of the host arrives as an exception, not as an index.
    int32_t Install(uint16_t flags, const void* data, int32_t length) {
        return list->InstallInContainer(&hostToken, flags, data, length);
    }
    uint16_t Flags(int32_t slot) {
        TContData head;
        list->GetAt(slot, nullptr, &head, nullptr, 0, nullptr);
        return head.flags;
    }
    // Reads the stored record, not the objects in memory, so changes to the list appear here only
    // after the cluster has been flattened.
    Bytes ClusterBytes() const {
        const RItem item = cluster.Item();
        Bytes b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }
    // Replaces the whole stored form. The record is emptied first so that a shorter image leaves
    // no tail of the old one. SetByteOrder takes true for HiLo and only marks the record: the
    // bytes must already be in that order. Dispose the cluster's objects beforehand, or the next
    // dereference answers the list already in memory.
    void SetClusterBytes(const Bytes& b, bool loHi) {
        const RItem item = cluster.Item();
        item.Record()->SetSize(0, 0);
        item.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
        item.Record()->SetByteOrder(!loHi);
    }
    // Dereferencing the cluster is what reads it from the store, so a bad element shows up here as
    // an exception. Answers 0 for a list that was read, the error code for a CErrorException, and
    // -1 for a null object or another kind of exception.
    int32_t ReadStatus() {
        try {
            return *cluster ? 0 : -1;
        } catch (CException* e) {
            // Only a CErrorException carries a code, so the class is checked before the cast. The
            // code is copied out before the exception is released, because the object may be gone
            // afterwards.
            const int32_t code = e->IsA(kCErrorExceptionClassTag)
                                     ? static_cast<CErrorException*>(e)->ErrorCode()
                                     : -1;
            e->Release();
            return code;
        }
    }

    CMemoryClusterStore* container = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem cluster;
    RClusterItem hostCluster;
    CContainers* list = nullptr;
    CContTestHost* host = nullptr;
    TToken hostToken;
};

// Follows one install from both sides: the host is told the slot's address, and the list stores
// the tenant address the host wrote back. A second install with null data and length 0 is valid
// too and takes index 2.
TEST_F(ContainersTest, InstallingStoresTheTenantAddressAndTheClientData) {
    const int32_t slot = Install(kContConnected, "abcd", 4);
    EXPECT_EQ(slot, 1);
    ASSERT_EQ(host->slots.size(), 1u);
    EXPECT_EQ(host->slots[0], list->SlotAddress(1));
    EXPECT_EQ(host->slots[0].Part(), 0x80000001u);
    TAddress tenant;
    TContData head;
    char data[8] = {};
    int32_t size = 0;
    list->GetAt(slot, &tenant, &head, data, 8, &size);
    EXPECT_EQ(tenant.Part(), kTenantPart | 1);
    EXPECT_EQ(tenant.Object(), host);
    EXPECT_EQ(head.flags, kContConnected);
    EXPECT_EQ(size, 4);
    // Only the four stored bytes are copied; the last four are still the zeros the buffer was
    // initialised with.
    EXPECT_EQ(std::memcmp(data, "abcd\0\0\0\0", 8), 0);
    EXPECT_EQ(Install(0, nullptr, 0), 2);
}

// The host answers with a failure status instead of throwing, and the list turns that status into
// an exception. Slot 2 must be gone by then, both as an element and as a part that resolves, while
// slot 1 is left alone.
TEST_F(ContainersTest, AFailingInstallTenantDeletesTheNewSlotAndRethrows) {
    Install(0, "x", 1);
    host->failInstall = true;
    EXPECT_ERROR_STATUS(Install(0, "y", 1), kContTestHostFailure);
    EXPECT_FALSE(list->ElementValid(2));
    EXPECT_EQ(CContainers::ResolveAddrData(list, 0x80000002), 0);
    host->failInstall = false;
    // The freed index is taken by the next slot.
    EXPECT_EQ(Install(0, "z", 1), 2);
}

TEST_F(ContainersTest, OnlyPartsOfTheSlotKindWithAValidIndexResolve) {
    Install(0, nullptr, 0);
    struct Case {
        uint32_t part;
        int32_t slot;
    };
    // With one slot installed only 0x80000001 resolves. The others fail for one reason each: a
    // further bit set above the index, index 0, an index with no slot, the tenant kind, and no
    // kind bits at all. Zero means unresolved, which works because slots count from 1.
    const Case cases[] = {{0x80000001, 1}, {0x81000001, 0}, {0x80000000, 0},
                          {0x80000002, 0}, {0xC0000001, 0}, {0x00000001, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CContainers::ResolveAddrData(list, c.part), c.slot) << std::hex << c.part;
    EXPECT_EQ(CContainers::ResolveAddrData(nullptr, 0x80000001), 0);
    const TAddress own = list->SlotAddress(1);
    EXPECT_EQ(CContainers::ResolveAddr(list, &own), 1);
    // The part is the valid slot part, but the address lies in the host's item. ResolveAddr
    // therefore has to compare the item as well as the part.
    const TAddress elsewhere(hostCluster.Item().Record(), 0x80000001);
    EXPECT_EQ(CContainers::ResolveAddr(list, &elsewhere), 0);
}

TEST_F(ContainersTest, ATwoByteHeadDropsTheTransformAndKeepsTheClientData) {
    TContData head;
    head.flags = kContHasTransform | kContConnected;
    head.transform.tx = 0x50000;
    head.transform.complexity = kMatrixAffine;
    const int32_t slot = Install(0, "client", 6);
    // A null address and null data mean "keep what is there", so only the head changes. This form
    // is used throughout to give a slot a transform without touching its tenant or client data.
    list->ReplaceAt(slot, nullptr, &head, nullptr, 0);
    TContData read;
    char data[6] = {};
    int32_t size = 0;
    list->GetAt(slot, nullptr, &read, data, 6, &size);
    EXPECT_EQ(read.flags, head.flags);
    EXPECT_EQ(read.transform, head.transform);
    // The full head is 36 bytes: a two-byte flag word, eight four-byte transform values and a
    // two-byte complexity, 2 + 32 + 2. The six client bytes follow directly.
    EXPECT_EQ(list->ElementSize(slot), 36u + 6u);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(std::memcmp(data, "client", 6), 0);
    TContData plain;
    plain.flags = kContConnected;
    // The flags lack kContHasTransform, so the head shrinks to its flag word alone and the client
    // data move from offset 36 to offset 2. A slip in that move would show in the comparison
    // below, for which the buffer is cleared first.
    list->ReplaceAt(slot, nullptr, &plain, nullptr, 0);
    EXPECT_EQ(list->ElementSize(slot), 2u + 6u);
    std::memset(data, 0, 6);
    list->GetAt(slot, nullptr, &read, data, 6, &size);
    EXPECT_EQ(read.flags, kContConnected);
    EXPECT_EQ(std::memcmp(data, "client", 6), 0);
    // New data replace the client data; the address stays.
    list->ReplaceAt(slot, nullptr, nullptr, "ab", 2);
    list->GetAt(slot, nullptr, nullptr, nullptr, 0, &size);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(list->AddressAt(slot).Part(), kTenantPart | 1);
}

TEST_F(ContainersTest, GetAtCopiesOnlyTheDataAndClearsTheBufferWithoutData) {
    const int32_t with = Install(0, "abc", 3);
    const int32_t without = Install(0, nullptr, 0);
    char buffer[8];
    // Filled with a visible letter so that untouched bytes can be told from cleared ones. Three
    // bytes of data leave five letters standing, whereas a slot without data has the whole buffer
    // zeroed.
    std::memset(buffer, 'Q', sizeof buffer);
    int32_t size = -1;
    list->GetAt(with, nullptr, nullptr, buffer, 8, &size);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(buffer, "abcQQQQQ", 8), 0);
    list->GetAt(without, nullptr, nullptr, buffer, 8, &size);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(std::memcmp(buffer, "\0\0\0\0\0\0\0\0", 8), 0);
}

// Throughout this sequence the answer tells whether no visible slot is left after the call: hiding
// a while b is shown gives false, hiding b as well gives true, and showing b again gives false.
// The steps build on one another, so flags and tenant numbers depend on their order.
TEST_F(ContainersTest, ShowHideKindsAndTheirAnswers) {
    const int32_t a = Install(0, nullptr, 0);
    const int32_t b = Install(0, nullptr, 0);
    const TAddress addrA = list->SlotAddress(a);
    const TAddress addrB = list->SlotAddress(b);
    // Kind 0 with another visible slot: false; on the last visible slot: true.
    EXPECT_FALSE(list->ShowHide(&addrA, kContHide));
    EXPECT_EQ(Flags(a), kContHidden);
    EXPECT_TRUE(list->ShowHide(&addrB, kContHide));
    // Kind 2 without 0x0008 clears 0x0004 only and sends nothing.
    const int before = host->installs;
    EXPECT_FALSE(list->ShowHide(&addrB, kContShow));
    EXPECT_EQ(Flags(b), 0);
    EXPECT_EQ(host->installs, before);
    // Kind 1 de-installs and keeps the hidden tenant; kind 2 installs it again.
    EXPECT_TRUE(list->ShowHide(&addrB, kContHideDeInstall));
    EXPECT_EQ(Flags(b), kContHidden | kContDeInstalledForUndo);
    // Two installs used numbers 1 and 2, so the hidden tenant is number 3 with 0x100 added.
    // Showing the slot again installs it as number 4, which proves that a new tenant replaced the
    // hidden one.
    EXPECT_EQ(list->AddressAt(b).Part(), kTenantPart | (0x100 + 3));
    EXPECT_FALSE(list->ShowHide(&addrB, kContShow));
    EXPECT_EQ(Flags(b), 0);
    EXPECT_EQ(host->installs, before + 1);
    EXPECT_EQ(list->AddressAt(b).Part(), kTenantPart | 4);
    // Kind 3 removes the slot; another kind answers true and changes nothing.
    EXPECT_FALSE(list->ShowHide(&addrA, kContRemove));
    EXPECT_FALSE(list->ElementValid(a));
    EXPECT_FALSE(list->ShowHide(&addrA, kContHide)); // no longer resolves
    EXPECT_FALSE(list->ShowHide(&addrB, 7));         // a visible slot is left
    EXPECT_EQ(Flags(b), 0);
    // A failing host is thrown.
    host->failDeInstall = true;
    // The slot's flags are still 0 after the exception, so a host that fails to de-install leaves
    // the slot visible and not half hidden.
    EXPECT_ERROR_STATUS(list->ShowHide(&addrB, kContHideDeInstall), kContTestHostFailure);
    EXPECT_EQ(Flags(b), 0);
}

// For undo the slots stay in the list and only the shown one is sent to the host, which is why
// deInstalled holds a single entry. The hidden slot keeps both its flag and its tenant address
// through de-installing and installing again.
TEST_F(ContainersTest, DeInstallAllForUndoLeavesHiddenSlotsUnsent) {
    const int32_t shown = Install(0, nullptr, 0);
    const int32_t hidden = Install(kContHidden, nullptr, 0);
    const TAddress hiddenTenant = list->AddressAt(hidden);
    list->DeInstallAll(true);
    ASSERT_EQ(host->deInstalled.size(), 1u);
    EXPECT_EQ(host->deInstalled[0].Part(), kTenantPart | 1);
    EXPECT_EQ(Flags(shown), kContDeInstalledForUndo);
    EXPECT_EQ(Flags(hidden), kContHidden);
    EXPECT_EQ(list->AddressAt(hidden), hiddenTenant);
    // Installed again: the de-installed slot gets a new tenant; the hidden one stays.
    EXPECT_TRUE(list->ReInstall());
    EXPECT_EQ(Flags(shown), 0);
    EXPECT_EQ(Flags(hidden), kContHidden);
    // Without undo every slot goes, a failing host included.
    host->failDeInstall = true;
    // Unlike ShowHide with a de-install, this call does not pass on the host's exception: it goes
    // on and removes the slots.
    list->DeInstallAll(false);
    EXPECT_TRUE(list->IsEmpty());
}

TEST_F(ContainersTest, ReInstallOfMerelyHiddenSlotsAnswersTrueAndSendsNothing) {
    Install(kContHidden, nullptr, 0);
    Install(kContHidden, nullptr, 0);
    const int before = host->installs;
    // ReInstall acts on the mark for de-installed slots, not on the hidden flag, so these two
    // slots need no message and count as success.
    EXPECT_TRUE(list->ReInstall());
    EXPECT_EQ(host->installs, before);
    // A slot whose host does not take it back is deleted.
    list->DeInstallAll(false);
    const int32_t slot = Install(0, nullptr, 0);
    // Sets the undo mark while the host still cooperates. The refusal is switched on only
    // afterwards, so that it strikes in ReInstall, which then answers false and drops the slot.
    list->DeInstallAll(true);
    host->failInstall = true;
    EXPECT_FALSE(list->ReInstall());
    EXPECT_FALSE(list->ElementValid(slot));
}

// Two questions with different rules: a view slot counts neither as content nor as visible, while
// a hidden slot makes the list non-empty but not visible.
TEST_F(ContainersTest, ViewSlotsOnlyCountAsEmpty) {
    EXPECT_TRUE(list->IsEmpty());
    const int32_t view = Install(kContViewSlot, nullptr, 0);
    EXPECT_TRUE(list->IsEmpty());
    EXPECT_FALSE(list->HasVisibleContainers());
    EXPECT_TRUE(CContainers::ReadContFlag(list, view, kContViewSlot));
    const int32_t hidden = Install(kContHidden, nullptr, 0);
    EXPECT_FALSE(list->IsEmpty());
    EXPECT_FALSE(list->HasVisibleContainers());
    // SetContFlag answers 1 when the flag changed and 0 when it already had the wanted value, so a
    // repeated call can be recognised. A null list gives kStatusRefused.
    EXPECT_EQ(CContainers::SetContFlag(list, hidden, kContHidden, false), 1);
    EXPECT_EQ(CContainers::SetContFlag(list, hidden, kContHidden, false), 0);
    EXPECT_TRUE(list->HasVisibleContainers());
    EXPECT_EQ(CContainers::SetContFlag(nullptr, 1, kContHidden, true), kStatusRefused);
}

TEST_F(ContainersTest, ExtentsGoThroughTheHostForConnectedContainers) {
    const int32_t connected = Install(kContConnected, nullptr, 0);
    Install(0, nullptr, 0);
    const int32_t other = Install(kContConnected, nullptr, 0);
    TPoint extent;
    bool flag = false;
    list->GetContainerExtend(connected, &extent, &flag);
    EXPECT_EQ(extent, host->extent);
    EXPECT_TRUE(flag);
    const TPoint size{0x10000 * 5, 0x10000 * 6};
    // Two slots are connected to the same host, yet this one call must reach it exactly once.
    list->ChangeExtend(&size, nullptr, other);
    ASSERT_EQ(host->changed.size(), 1u);
    EXPECT_EQ(host->changed[0], size);
    // A slot de-installed for undo has no extent.
    list->DeInstallAll(true);
    // The variable still holds the host's extent from the earlier call, so comparing with a zero
    // point shows that the list clears it and does not just leave it alone. A null flag is
    // accepted.
    list->GetContainerExtend(connected, &extent, nullptr);
    EXPECT_EQ(extent, TPoint());
}

TEST_F(ContainersTest, TheHostRemovesOneSlotAndReadsItsData) {
    const int32_t slot = Install(0, "abcdef", 6);
    Install(0, nullptr, 0);
    const TAddress slotAddress = list->SlotAddress(slot);
    const TAddress other(hostCluster.Item().Record(), 0x80000001);
    // The part would match slot 1, but the address belongs to the host's own item, so the answer
    // is 0 and nothing is removed.
    EXPECT_EQ(list->DeInstallFromContainer(&other, nullptr, nullptr, 0, nullptr), 0);
    TContData head;
    char data[4] = {};
    int32_t size = 0;
    // The size reported is the stored length, 6, although only 4 bytes fit the buffer. A caller
    // can thus notice that its data were cut. Head and data are handed out by the same call that
    // removes the slot.
    EXPECT_EQ(list->DeInstallFromContainer(&slotAddress, &head, data, 4, &size), slot);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(std::memcmp(data, "abcd", 4), 0);
    EXPECT_FALSE(list->ElementValid(slot));
    EXPECT_FALSE(list->IsEmpty());
    // A new host address keeps head and data; a known slot goes by its index.
    const TAddress moved(hostCluster.Item().Record(), kTenantPart | 77);
    const TAddress secondAddress = list->SlotAddress(2);
    list->ChangeContainer(&secondAddress, &moved);
    EXPECT_EQ(list->AddressAt(2), moved);
    // This overload names the slot by its index together with the tenant address, which is now the
    // moved one.
    EXPECT_EQ(list->DeInstallFromContainer(2, moved), 2);
    EXPECT_TRUE(list->IsEmpty());
}

TEST_F(ContainersTest, MessagesReachTheHostOnlyThroughAnInstalledSlot) {
    const int32_t slot = Install(kContConnected, nullptr, 0);
    TMessage message(kMsgChangeContainerExtend, nullptr, 0);
    // Index 0 and an index without a slot are refused with a returned status and no exception. The
    // message is reused for slot 1, where the host finds no extent in it and answers 0.
    EXPECT_EQ(static_cast<uint32_t>(list->SendMsgToContainer(0, &message)), 0x8003B028u);
    EXPECT_EQ(static_cast<uint32_t>(list->SendMsgToContainer(9, &message)), 0x8003B028u);
    EXPECT_EQ(list->SendMsgToContainer(slot, &message), 0);
    // A change notice carries what changed as its direct object.
    EXPECT_EQ(static_cast<uint32_t>(list->SendChangedToContainer(0, kChangeTenantInContainer)),
              0x8003B028u);
    EXPECT_EQ(list->SendChangedToContainer(slot, kChangeTenantInContainer), 0);
    EXPECT_EQ(host->notices, std::vector<uint32_t>{kChangeTenantInContainer});
    // A host that no longer exists: the slot names an item that holds no object.
    const RItem gone(container->MakeItem(4, 0, nullptr));
    const TAddress nowhere(gone.Record(), kTenantPart | 9);
    list->ReplaceAt(slot, &nowhere, nullptr, nullptr, 0);
    const TAddress slotAddress = list->SlotAddress(slot);
    // The same broken slot is handled differently by each caller: ShowHide throws kStatusMissing,
    // while GetContainerExtend stays quiet and zeroes the extent, which is why that variable
    // starts as {1, 2}.
    EXPECT_ERROR_STATUS(list->ShowHide(&slotAddress, kContHide), kStatusMissing);
    TPoint extent{1, 2};
    list->GetContainerExtend(slot, &extent, nullptr);
    EXPECT_EQ(extent, TPoint());
    // De-installing everything passes over it and keeps it.
    list->DeInstallAll(false);
    EXPECT_TRUE(list->ElementValid(slot));
}

TEST_F(ContainersTest, AWholeCopyIsAContainerListWithTheSameSlots) {
    Install(kContConnected, "ab", 2);
    Install(0, nullptr, 0);
    Install(kContHidden, "c", 1);
    const TAddress second = list->SlotAddress(2);
    // Leaves a gap between slots 1 and 3. The copy must keep it, because slot parts contain the
    // index: closing the gap would turn slot 3 into slot 2 and break addresses that name it.
    list->ShowHide(&second, kContRemove);
    TClonePB pb;
    pb.destination = list;
    auto* copy = static_cast<CObject*>(list->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->IsA(kCContainersClassTag));
    auto* containers = static_cast<CContainers*>(copy);
    EXPECT_EQ(containers->ClientDataType(), list->ClientDataType());
    EXPECT_FALSE(containers->ElementValid(2));
    ASSERT_TRUE(containers->ElementValid(3));
    char data[2] = {};
    int32_t size = 0;
    TContData head;
    containers->GetAt(1, nullptr, &head, data, 2, &size);
    EXPECT_EQ(head.flags, kContConnected);
    EXPECT_EQ(std::memcmp(data, "ab", 2), 0);
    // The copied slot names the same tenant as the original. The caller owns the copy and releases
    // it at the end.
    EXPECT_EQ(containers->AddressAt(3), list->AddressAt(3));
    copy->Release();
}

// Turns the stored slot elements of a LoHi cluster into HiLo.
Bytes ContainersToHiLo(const Bytes& lo, CDocuClassList* dict) {
    // Each element is an address of eight bytes, whose part at offset 4 is turned here, then the
    // flag word at 8, and with a transform eight four-byte values from 10 to 41 and the complexity
    // at 42. Client data start at 10 or 44 and stay as they are, since this list declares no type
    // for them.
    return cluster_byte_order::ToHiLo(lo, dict, [](uint8_t* p, size_t size) {
        if (size < 10) return;
        cluster_byte_order::Reverse(p + 4, 4);
        // Read before the flag word is reversed: in LoHi the low byte, which has the transform
        // bit, is p[8], and after the swap it would be p[9].
        const bool transform = (p[8] & kContHasTransform) != 0;
        cluster_byte_order::Reverse(p + 8, 2);
        if (!transform || size < 44) return;
        for (size_t k = 0; k < 8; ++k)
            cluster_byte_order::Reverse(p + 10 + 4 * k, 4);
        cluster_byte_order::Reverse(p + 42, 2);
    });
}

TEST_F(ContainersTest, SlotsAreStoredAndReadInEitherByteOrder) {
    TContData head;
    head.flags = kContHasTransform | kContConnected;
    head.transform.a = 0x20000;
    head.transform.tx = 0x12345;
    head.transform.ty = -0x10000;
    head.transform.complexity = kMatrixAffine;
    const int32_t one = Install(kContConnected, "data", 4);
    list->ReplaceAt(one, nullptr, &head, nullptr, 0);
    Install(kContHidden, nullptr, 0);
    // The addresses are saved now because the list they come from is disposed before the stored
    // form is read back.
    const TAddress tenant1 = list->AddressAt(1);
    const TAddress tenant2 = list->AddressAt(2);
    gClassList->FlattenCluster(&cluster);
    const Bytes lo = ClusterBytes();
    // The first slot's stored element after its address: flag word, transform, data.
    Bytes element = {0x03, 0x00, 0x00, 0x00, 0x02, 0x00};
    // Flag word 3 combines transform (1) and connected (2), stored low byte first as 03 00. The
    // transform's first value, 0x20000, follows as 00 00 02 00. Finding these six bytes in
    // sequence fixes the stored layout itself, not just a round trip.
    EXPECT_NE(std::search(lo.begin(), lo.end(), element.begin(), element.end()), lo.end());

    // Fetches the list through the cluster each time, so it checks whatever the record holds at
    // that moment. The pointer list must not be used here, as its object has been disposed.
    auto expectRead = [&] {
        auto* read = static_cast<CContainers*>(*cluster);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Count(), 2);
        TAddress address;
        TContData h;
        char data[4] = {};
        int32_t size = 0;
        read->GetAt(1, &address, &h, data, 4, &size);
        EXPECT_EQ(address, tenant1);
        EXPECT_EQ(h.flags, head.flags);
        EXPECT_EQ(h.transform, head.transform);
        EXPECT_EQ(size, 4);
        EXPECT_EQ(std::memcmp(data, "data", 4), 0);
        read->GetAt(2, &address, &h, nullptr, 0, &size);
        EXPECT_EQ(address, tenant2);
        EXPECT_EQ(h.flags, kContHidden);
        EXPECT_EQ(size, 0);
    };
    // Without this the dereference would answer the list still in memory and the stored bytes
    // would never be read.
    cluster.DisposeClusterObjects();
    expectRead();
    const Bytes hi = ContainersToHiLo(lo, container->DocuClassList());
    cluster.DisposeClusterObjects();
    SetClusterBytes(hi, false);
    expectRead();
    (*cluster)->SetClusterDirty();
    // Writes out the list that was read from HiLo bytes, so the values must survive a second trip
    // as well. The cluster is marked dirty first because reading alone changes nothing that would
    // need storing.
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    expectRead();
}

// An observer of the document that keeps the containers and kinds of ContainerChanged.
class CContTestObserver : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        host_messages::EnterHandler(&sClass, kMsgContainerChanged, &ContainerChanged);
    }
    TClass* Class() const override { return &sClass; }
    CContTestObserver() : CObject(nullptr) {}
    // The target element is a token, dereferenced twice: once from the pointer to the token and
    // once from the token to its object. The object is kept only for comparison and no reference
    // is taken. A missing element is recorded as null or -1, so it cannot pass for an expected
    // notice.
    static uintptr_t ContainerChanged(CObject* self, TMessage* message) {
        auto* observer = static_cast<CContTestObserver*>(self);
        TempRef<TValue> target(message->LookupElement(kElemContTarget));
        TempRef<TValue> kind(message->LookupElement(kElemContChangeKind));
        observer->heard.push_back({target ? **static_cast<TToken*>(target.Get()) : nullptr,
                                   kind ? static_cast<int>(kind->payload) : -1});
        return 0;
    }
    std::vector<std::pair<CObject*, int>> heard;
};
TClass CContTestObserver::sClass(ClassId(0xF3722), kCObjectClassTag, 0,
                                 &CContTestObserver::RegisterClass);

TEST_F(ContainersTest, TheDocumentsObserversHearOfChangedContainersWhenItWantsThem) {
    auto* app = new CApplication;
    auto* observer = new CContTestObserver;
    document->AddObserver(observer);
    // Notices wait in a queue until the application delivers them. Each call delivers, takes what
    // has arrived and empties the record, so every check sees only the notices since the previous
    // one.
    const auto heard = [&] {
        app->DeliverNotifications();
        auto h = observer->heard;
        observer->heard.clear();
        return h;
    };
    Install(0, nullptr, 0);
    EXPECT_TRUE(heard().empty()) << "not wanted";
    document->WantContainerNotices(true);
    // Each heard once (equal notices waiting for the same observer are posted once).
    const std::vector<std::pair<CObject*, int>> once = {{host, 2}};
    const int32_t slot = Install(0, "ab", 2);
    EXPECT_EQ(heard(), once);
    const int32_t other = Install(0, nullptr, 0);
    EXPECT_EQ(heard(), once);
    const TAddress address = list->SlotAddress(slot);
    EXPECT_EQ(list->DeInstallFromContainer(&address, nullptr, nullptr, 0, nullptr), slot);
    EXPECT_EQ(heard(), once);
    EXPECT_EQ(list->DeInstallFromContainer(other, list->AddressAt(other)), other);
    EXPECT_EQ(heard(), once);
    // One slot remains at this point, the first one, installed while notices were off. Its removal
    // is still announced, so the switch is consulted when the change happens and not when the slot
    // is made.
    list->DeInstallAll(false);
    EXPECT_EQ(heard(), once) << "the slot installed before the notices were wanted";
    document->WantContainerNotices(false);
    Install(0, nullptr, 0);
    EXPECT_TRUE(heard().empty());
    document->RemoveObserver(observer);
    observer->Release();
    app->Release();
}

// Client data described by a record: a 32-bit and two 16-bit numbers.
constexpr uint32_t kContTestRecordType = 0xF3740;
// Eight bytes without padding, 4 + 2 + 2, so the layout in memory and the stored layout have the
// same size.
struct TContTestRecord {
    int32_t number;
    int16_t first;
    int16_t second;
};
// Declared ahead because the descriptor needs the function's address and the function needs the
// descriptor.
void RegisterContTestRecord();
TStruct sContTestRecordStruct(kContTestRecordType, 0, 0, &RegisterContTestRecord);
void RegisterContTestRecord() {
    const int32_t c =
        gClassList->RegisterClass(&sContTestRecordStruct, 1, sizeof(TContTestRecord), nullptr);
    // The field entries give type and offset for each number. They are what lets the list reverse
    // client data value by value, where untyped data can only be copied as bytes.
    gClassList->AddField(c, 0xF3715, kTypeInt32, 0, offsetof(TContTestRecord, number));
    gClassList->AddField(c, 0xF3725, kTypeInt16, 0, offsetof(TContTestRecord, first));
    gClassList->AddField(c, 0xF3735, kTypeInt16, 0, offsetof(TContTestRecord, second));
}

// A list whose slots carry the record as client data, heading a new cluster of the store.
CContainers* RecordList(RClusterItem* cluster, CMemoryClusterStore* container) {
    // Same steps as in SetUp, for a second cluster in the store. The pointer handed back is
    // borrowed: the cluster holds the object, and the pointer ends with the next disposal.
    CObject* placeholder = nullptr;
    *cluster = RClusterItem(container, &placeholder, kContTestClusterType, 1);
    auto* records = new CContainers(placeholder, kContTestRecordType);
    cluster->SetClusterHead(records, &placeholder);
    records->Release();
    return records;
}

TEST_F(ContainersTest, ClientDataOfARecordTravelThroughItsDescription) {
    RClusterItem typed;
    CContainers* records = RecordList(&typed, container);
    const TContTestRecord data{0x11223344, 0x5566, -2};
    records->InstallInContainer(&hostToken, kContConnected, &data, sizeof data);
    TContData head;
    head.flags = kContHasTransform;
    head.transform.tx = 0x12345;
    head.transform.complexity = kMatrixAffine;
    records->InstallInContainer(&hostToken, 0, &data, sizeof data);
    records->ReplaceAt(2, nullptr, &head, nullptr, 0);
    gClassList->FlattenCluster(&typed);
    // Both records are entered in the document's class dictionary.
    CDocuClassList* dict = container->DocuClassList();
    // The class indexes are filled in by flattening. A positive value is an entry in the
    // document's dictionary, -1 means the data have no description, and 0 is what remains after
    // the list has left the document.
    ASSERT_GT(records->HeadClassIndex(), 0);
    ASSERT_GT(records->DataClassIndex(), 0);
    EXPECT_EQ(dict->ClassType(records->HeadClassIndex()), kRecordContFlagWord);
    EXPECT_EQ(dict->ClassType(records->DataClassIndex()), kContTestRecordType);
    // Untyped client data are entered as having no description.
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(list->DataClassIndex(), -1);

    const RItem item = typed.Item();
    Bytes lo(static_cast<size_t>(item.Size()));
    item.Record()->Read(0, lo.data(), static_cast<int32_t>(lo.size()));
    // The same conversion as for an untyped list, but here the client data are turned too, field
    // by field. They start at offset 10 after a bare flag word or at 44 after a transform, so the
    // two elements are 18 and 52 bytes long.
    const Bytes hi = cluster_byte_order::ToHiLo(lo, dict, [](uint8_t* p, size_t size) {
        ASSERT_GE(size, 18u);
        cluster_byte_order::Reverse(p + 4, 4);
        const bool transform = (p[8] & kContHasTransform) != 0;
        cluster_byte_order::Reverse(p + 8, 2);
        size_t at = 10;
        if (transform) {
            for (size_t k = 0; k < 8; ++k)
                cluster_byte_order::Reverse(p + 10 + 4 * k, 4);
            cluster_byte_order::Reverse(p + 42, 2);
            at = 44;
        }
        ASSERT_EQ(size, at + 8);
        cluster_byte_order::Reverse(p + at, 4);
        cluster_byte_order::Reverse(p + at + 4, 2);
        cluster_byte_order::Reverse(p + at + 6, 2);
    });
    // Both images describe the same two slots and must read back as equal values. The objects are
    // disposed before the record is rewritten, and the byte order mark is set to match the bytes
    // just written.
    for (const bool loHi : {true, false}) {
        typed.DisposeClusterObjects();
        item.Record()->SetSize(0, 0);
        const Bytes& bytes = loHi ? lo : hi;
        item.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
        item.Record()->SetByteOrder(!loHi);
        auto* read = static_cast<CContainers*>(*typed);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->ClientDataType(), kContTestRecordType) << "from its dictionary entry";
        for (int32_t slot = 1; slot <= 2; ++slot) {
            TContTestRecord back{};
            int32_t size = 0;
            TContData h;
            read->GetAt(slot, nullptr, &h, &back, sizeof back, &size);
            EXPECT_EQ(size, static_cast<int32_t>(sizeof back)) << loHi << slot;
            EXPECT_EQ(back.number, data.number) << loHi << slot;
            EXPECT_EQ(back.first, data.first) << loHi << slot;
            EXPECT_EQ(back.second, data.second) << loHi << slot;
            // Slot 2 was installed with no flags and then given the head with the transform, and
            // ReplaceAt takes the flag word whole, so that is the only flag it has.
            EXPECT_EQ(h.flags, slot == 1 ? kContConnected : kContHasTransform) << loHi;
            if (slot == 2) {
                EXPECT_EQ(h.transform, head.transform) << loHi;
            }
        }
    }
    // Leaving the document gives both dictionary uses back.
    auto* read = static_cast<CContainers*>(*typed);
    // Indexes and use counts are noted first, because FlattenExtra resets the list's indexes to 0
    // and the entries could not be found through it afterwards.
    const int16_t headIndex = read->HeadClassIndex();
    const int16_t dataIndex = read->DataClassIndex();
    const int32_t headUses = dict->UseCountAt(headIndex);
    const int32_t dataUses = dict->UseCountAt(dataIndex);
    read->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(read->HeadClassIndex(), 0);
    EXPECT_EQ(read->DataClassIndex(), 0);
    EXPECT_EQ(dict->UseCountAt(headIndex), headUses - 1);
    EXPECT_EQ(dict->UseCountAt(dataIndex), dataUses - 1);
    typed = RClusterItem();
}

// The error belongs to reading: flattening writes the cut element without complaint, and only
// dereferencing the cluster afterwards throws. The first disposal and read also show that the
// element with no data is accepted.
TEST_F(ContainersTest, ClientDataCutInsideTheirRecordAreABadElement) {
    RClusterItem typed;
    CContainers* records = RecordList(&typed, container);
    const TContTestRecord data{1, 2, 3};
    records->InstallInContainer(&hostToken, 0, &data, sizeof data);
    records->InstallInContainer(&hostToken, 0, nullptr, 0); // no data at all is sound
    gClassList->FlattenCluster(&typed);
    typed.DisposeClusterObjects();
    auto* read = static_cast<CContainers*>(*typed);
    ASSERT_NE(read, nullptr);
    // Five of the record's eight bytes.
    read->CVarAddrList::ReplaceAt(1, nullptr, "\0\0\1\2\3\4\5", 7);
    read->SetClusterDirty();
    gClassList->FlattenCluster(&typed);
    typed.DisposeClusterObjects();
    EXPECT_ERROR_STATUS(*typed, kStatusBadCluster);
    typed = RClusterItem();
}

// Client data of a record registered packed: a byte, a 32-bit and a 16-bit number, seven
// bytes with no gap (aligned they would take twelve).
constexpr uint32_t kContPackedRecordType = 0xF3840;
// Packed, so number sits at offset 1 and small at offset 5. Code that assumed natural alignment
// would look for them at 4 and 8.
struct TContPackedRecord {
    uint8_t kind;
    int32_t number;
    int16_t small;
} __attribute__((packed));
static_assert(sizeof(TContPackedRecord) == 7);
void RegisterContPackedRecord();
TStruct sContPackedRecordStruct(kContPackedRecordType, 0, 0, &RegisterContPackedRecord);
void RegisterContPackedRecord() {
    // The packed flag is combined with the version number in one argument. The field offsets below
    // come from the packed struct, 0, 1 and 5, and agree with the registered size of 7.
    const int32_t c = gClassList->RegisterClass(&sContPackedRecordStruct, 1 | kClassPackedFields,
                                                sizeof(TContPackedRecord), nullptr);
    gClassList->AddField(c, 0xF3815, kTypeUInt8, 0, offsetof(TContPackedRecord, kind));
    gClassList->AddField(c, 0xF3825, kTypeInt32, 0, offsetof(TContPackedRecord, number));
    gClassList->AddField(c, 0xF3835, kTypeInt16, 0, offsetof(TContPackedRecord, small));
}

TEST_F(ContainersTest, ClientDataOfAPackedRecordKeepTheirWidthInEitherByteOrder) {
    CObject* placeholder = nullptr;
    RClusterItem typed(container, &placeholder, kContTestClusterType, 1);
    auto* records = new CContainers(placeholder, kContPackedRecordType);
    typed.SetClusterHead(records, &placeholder);
    records->Release();
    const TContPackedRecord data{0xA5, 0x11223344, -2};
    records->InstallInContainer(&hostToken, kContConnected, &data, sizeof data);
    gClassList->FlattenCluster(&typed);
    CDocuClassList* dict = container->DocuClassList();
    ASSERT_GT(records->DataClassIndex(), 0);
    EXPECT_EQ(dict->ElementBytes(records->DataClassIndex()), 7);
    const RItem item = typed.Item();
    Bytes lo(static_cast<size_t>(item.Size()));
    item.Record()->Read(0, lo.data(), static_cast<int32_t>(lo.size()));
    // The element is 17 bytes long. The kind at offset 10 is a single byte and needs no turning;
    // the number begins at the odd offset 11 and the 16-bit value at 15.
    const Bytes hi = cluster_byte_order::ToHiLo(lo, dict, [](uint8_t* p, size_t size) {
        ASSERT_EQ(size, 10u + 7u) << "address, flag word and the seven bytes";
        cluster_byte_order::Reverse(p + 4, 4);
        cluster_byte_order::Reverse(p + 8, 2);
        cluster_byte_order::Reverse(p + 11, 4);
        cluster_byte_order::Reverse(p + 15, 2);
    });
    for (const bool loHi : {true, false}) {
        typed.DisposeClusterObjects();
        item.Record()->SetSize(0, 0);
        const Bytes& bytes = loHi ? lo : hi;
        item.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
        item.Record()->SetByteOrder(!loHi);
        auto* read = static_cast<CContainers*>(*typed);
        ASSERT_NE(read, nullptr);
        TContPackedRecord back{};
        int32_t size = 0;
        read->GetAt(1, nullptr, nullptr, &back, sizeof back, &size);
        EXPECT_EQ(size, 7) << loHi;
        EXPECT_EQ(back.kind, 0xA5) << loHi;
        EXPECT_EQ(back.number, 0x11223344) << loHi;
        EXPECT_EQ(back.small, -2) << loHi;
    }
    // Six of the seven bytes are a bad element.
    typed.DisposeClusterObjects();
    auto* read = static_cast<CContainers*>(*typed);
    ASSERT_NE(read, nullptr);
    // Writes through the base class so that the list's own head handling is bypassed. The eight
    // bytes are a zero flag word, meaning no transform, followed by six bytes of data, one short
    // of the record.
    read->CVarAddrList::ReplaceAt(1, nullptr, "\0\0\xA5\1\2\3\4\5", 8);
    read->SetClusterDirty();
    gClassList->FlattenCluster(&typed);
    typed.DisposeClusterObjects();
    EXPECT_ERROR_STATUS(*typed, kStatusBadCluster);
    typed = RClusterItem();
}

TEST_F(ContainersTest, ShortSlotElementsAreBadElements) {
    // Elements written through the plain address list: a flag word claiming a transform with
    // 20 head bytes, and an element with one byte after its address.
    struct Case {
        Bytes element;
        int32_t status;
    };
    // The first element has 2 + 18 = 20 bytes, but its flag promises a transform, which needs 36.
    // One byte and no bytes are both too short for a flag word. The third is sound: a flag word
    // without a transform and a single byte of client data.
    const Case cases[] = {
        {{0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         kStatusBadCluster},
        {{0x01}, kStatusBadCluster},
        {{0x02, 0x00, 'd'}, 0},
        {{}, kStatusBadCluster},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh cluster, as the list of the previous one has been disposed
        // and may have been unreadable. The pointer list is set anew for the same reason.
        cluster.DisposeClusterObjects();
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kContTestClusterType, 1);
        list = new CContainers(placeholder, 0);
        cluster.SetClusterHead(list, &placeholder);
        list->Release();
        const TAddress tenant(static_cast<const CObject*>(host), kTenantPart | 1);
        // The base class insert stores the bytes exactly as given, whereas InstallInContainer
        // would build a proper head in front of them.
        list->CVarAddrList::InsertInOrder(&tenant, c.element.data(),
                                          static_cast<int16_t>(c.element.size()));
        gClassList->FlattenCluster(&cluster);
        cluster.DisposeClusterObjects();
        EXPECT_EQ(ReadStatus(), c.status) << c.element.size();
    }
}

} // namespace

// The new extent a tenant asks of its container: a size or a rectangle read and checked, the
// all-zero rectangle as no change, and what is refused before it could wrap or be misread.
TEST(AskedExtentTest, ReadsASizeOrARectangleAndRefusesWhatHasNoAreaOrPassesTheRange) {
    const TPoint size(30 << 16, 20 << 16);
    const TPoint flat(30 << 16, 0);
    const TRect rect(10 << 16, 5 << 16, 50 << 16, 25 << 16);
    const TRect zero(0, 0, 0, 0);
    const TRect inverted(50 << 16, 5 << 16, 10 << 16, 25 << 16);
    // The width would be 0x7FFFFFFF + 0x7FFFFFFF = 0xFFFFFFFE, which wraps to -2 in 32 bits; it
    // has to be caught by a check that does not overflow itself. The rectangle called widest is
    // the limit case: 0x3FFFFFFF + 0x40000000 = 0x7FFFFFFF, just inside the range.
    const TRect tooWide(-0x7FFFFFFF, 0, 0x7FFFFFFF, 10 << 16);
    const TRect tooTall(0, -0x7FFFFFFF, 10 << 16, 0x7FFFFFFF);
    const TRect widest(-0x40000000, 0, 0x3FFFFFFF, 10 << 16);
    struct TCase {
        const char* name;
        TValue extent;
        int32_t status;
        bool isRect;
        bool noChange;
        TPoint size;
    };
    // Values come in two forms: with the address of the caller's point or rectangle as payload,
    // or, with the level bits masked out of the type, holding the bytes themselves. Both must give
    // the same size. isRect is set even for rectangles refused for their measures, but not for the
    // one cut to eight bytes, which is rejected before it is read as a rectangle.
    const TCase cases[] = {
        {"a size", TValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&size)), 0, false, false,
         size},
        {"a held size", TValue(kTypeContPoint & ~kTypeLevelMask, &size, sizeof size, false), 0,
         false, false, size},
        {"a rectangle", TValue(kTypeContRect, reinterpret_cast<uintptr_t>(&rect)), 0, true, false,
         TPoint(40 << 16, 20 << 16)},
        {"the widest rectangle", TValue(kTypeContRect, reinterpret_cast<uintptr_t>(&widest)), 0,
         true, false, TPoint(0x7FFFFFFF, 10 << 16)},
        {"an all-zero rectangle", TValue(kTypeContRect, reinterpret_cast<uintptr_t>(&zero)), 0,
         true, true, TPoint()},
        {"a size without area", TValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&flat)),
         kStatusBadParameter, false, false, flat},
        {"an inverted rectangle", TValue(kTypeContRect, reinterpret_cast<uintptr_t>(&inverted)),
         kStatusBadParameter, true, false, TPoint()},
        {"a rectangle past the range", TValue(kTypeContRect, reinterpret_cast<uintptr_t>(&tooWide)),
         kStatusBadParameter, true, false, TPoint()},
        {"a rectangle taller than the range",
         TValue(kTypeContRect, reinterpret_cast<uintptr_t>(&tooTall)), kStatusBadParameter, true,
         false, TPoint()},
        {"a held rectangle cut short",
         TValue(kTypeContRect & ~kTypeLevelMask, &rect, sizeof(TPoint), false), kStatusBadParameter,
         false, false, TPoint()},
        {"a number", TValue(kTypeInt32, uint32_t{40}), kStatusBadParameter, false, false, TPoint()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAskedExtent asked;
        EXPECT_EQ(ReadAskedExtent(&c.extent, &asked), c.status);
        EXPECT_EQ(asked.isRect, c.isRect);
        EXPECT_EQ(asked.noChange, c.noChange);
        // The size is compared only for accepted extents; for refused ones the table's size column
        // has no meaning. isRect and noChange are checked either way.
        if (c.status == 0) {
            EXPECT_EQ(asked.size, c.size);
        }
    }
    TAskedExtent asked;
    EXPECT_EQ(ReadAskedExtent(nullptr, &asked), kStatusBadParameter);
}
