// The tenant list of a host: tenant addresses and their resolution, removing one tenant or all,
// hiding and showing for undo, moving a tenant from another host, the entries of a cloned host
// waiting for their transfer; and the undo records of components and tenants.
#include "components/kernel/comp_undoer.h"
#include "components/kernel/tenant_undoer.h"
#include "components/kernel/tenants.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/tests/exception_expect.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "storage/tests/document_file_fixture.h"
#include "storage/tests/item_containers/bento_crash_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tenants_test {

using tenant_host::CTestHost;
using tenant_host::CTestTenant;
using tenant_host::gLog;
using tenant_host::TLogged;

// Marks the clusters that hosts head. The file test counts clusters by this type, so it has to
// differ from the tenant type below.
constexpr uint32_t kHostClusterType = 0x686F7374;
constexpr uint32_t kTenantClusterType = 0x74656E74;

// Hosts and tenants, each heading a cluster of one memory store, on the program's main thread.
class TenantsTest : public DispatchTest {
protected:
    // gLog is shared by all the tests, so it is emptied here and again in TearDown; messages left
    // from one test would break the exact log comparisons of the next. The store is made after the
    // base fixture is up.
    void SetUp() override {
        DispatchTest::SetUp();
        gLog.clear();
        components = std::make_unique<tenant_host::TComponentStore>();
        document = components->document;
    }
    // Undoes the set-up in reverse. The undo behavior, if there is one, is detached and released
    // while the store and its actors still exist; the group id on main is put back to 0, and the
    // base fixture goes last.
    void TearDown() override {
        if (undo) {
            undo->Remove();
            undo->Release();
        }
        main->SetUndoGroupId(0);
        components.reset();
        gLog.clear();
        DispatchTest::TearDown();
    }
    CTestHost* Host(const char* name) {
        return components->Make<CTestHost>(name, kHostClusterType);
    }
    CTestTenant* Tenant(const char* name) {
        return components->Make<CTestTenant>(name, kTenantClusterType);
    }
    // Installs the tenant in a container of the host; answers the host's entry.
    int32_t Install(CTestTenant* tenant, CTestHost* host) {
        // The store answers the slot on the tenant's side, not the host's index. That slot holds
        // the address of the host's entry, so reading it and resolving it in the host's list gives
        // the index. A tenant installed twice can have slot 2 while the host's entry is 3.
        const int32_t slot = components->Install(tenant, host);
        TAddress address;
        tenant->Containers()->GetAt(slot, &address, nullptr, nullptr, 0, nullptr);
        return CTenants::ResolveAddr(host->tenants, &address);
    }
    // Tests compare this count with an earlier reading or a small exact number, to see which
    // holder took or gave back a reference.
    static int32_t Uses(CObject* object) { return tenant_host::TComponentStore::Uses(object); }
    // Entries 1 and 3 for the first tenant, entry 2 freed after the second took it.
    std::pair<CTestTenant*, CTestTenant*> OneTwoOneSecondFreed(CTestHost* host) {
        CTestTenant* one = Tenant("one");
        CTestTenant* two = Tenant("two");
        Install(one, host);
        Install(two, host);
        Install(one, host);
        // Leaves a hole between two live entries. Entry 3 must keep its number, in memory as well
        // as in the stored form, and must not move down to 2.
        host->tenants->DeleteAt(2);
        return {one, two};
    }
    // A host whose place holds the first tenant, a record made there (hiding it), and the
    // second tenant put at the place.
    struct TSwap {
        CTestHost* host;
        CTestTenant* first;
        CTestTenant* second;
        CTenantUndoer* record;
    };
    TSwap Swap() {
        TSwap swap{Host("host"), Tenant("first"), Tenant("second"), nullptr};
        swap.host->place = Install(swap.first, swap.host);
        TToken place(swap.host, nullptr);
        // At this moment the place still names the first tenant's entry, so that is the tenant
        // hidden and kept by the record. Installing the second tenant before this line and moving
        // the place to it would make the record hide the wrong one.
        swap.record = CTenantUndoer::Make(swap.host, nullptr, &place, true);
        swap.host->place = Install(swap.second, swap.host);
        return swap;
    }
    void WithUndo(CActor* actor) {
        undo = new CUndoBehavior;
        actor->AttachBehavior(undo);
        main->SetUndoGroupId(4);
    }

    // Its clusters stand in the order they were made: back() is the one made last and clusters[0]
    // the first. Tests rely on this to pick a cluster, so a Host or Tenant call added in between
    // changes which one they get.
    std::unique_ptr<tenant_host::TComponentStore> components;
    // Borrowed from the store; it is not to be used after the store is reset.
    CMivoDocument* document = nullptr;
    CUndoBehavior* undo = nullptr;
};

// Indices count from 1, and 0 means that nothing was resolved. A tenant address is the host's
// cluster item with the part 0xC0000000 plus the index, so entry 5 has the part 0xC0000005.
TEST_F(TenantsTest, TenantAddressesNameEntriesOfTheHostOnly) {
    CTestHost* host = Host("host");
    CTestTenant* tenant = Tenant("tenant");
    for (int i = 0; i < 5; ++i)
        Install(tenant, host);
    CTenants* list = host->tenants;
    const TAddress fifth = list->TenantAddress(5);
    EXPECT_EQ(fifth.Part(), 0xC0000005u);
    EXPECT_EQ(fifth.Item(), host->ClusterItem());
    EXPECT_EQ(CTenants::ResolveAddr(list, &fifth), 5);
    // The same index with only the top bit set is the form of a container slot. It must not pass
    // for a tenant entry, whether given as an address or as a bare part.
    const TAddress slotForm(host->ClusterItem(), 0x80000005);
    EXPECT_EQ(CTenants::ResolveAddr(list, &slotForm), 0);
    EXPECT_EQ(CTenants::ResolveAddrData(list, 0x80000005), 0);
    // The part is right but the item belongs to the tenant's cluster, so the address does not name
    // an entry of this host.
    const TAddress foreign(tenant->ClusterItem(), 0xC0000005);
    EXPECT_EQ(CTenants::ResolveAddr(list, &foreign), 0);
    EXPECT_EQ(CTenants::ResolveAddr(nullptr, &fifth), 0);
    // A freed index is not resolved, and the next tenant takes it.
    list->DeleteAt(3);
    EXPECT_EQ(CTenants::ResolveAddrData(list, 0xC0000003), 0);
    EXPECT_EQ(Install(tenant, host), 3);
}

// Compares the tenant's use count around one entry: installing adds one, and removing the entry
// brings the count back to where it was. Removal works on both sides, as the tenant's own slot is
// gone too.
TEST_F(TenantsTest, EveryEntryHoldsAStoredReferenceOfItsTenant) {
    CTestHost* host = Host("host");
    CTestTenant* tenant = Tenant("tenant");
    const int32_t before = Uses(tenant);
    const int32_t entry = Install(tenant, host);
    EXPECT_EQ(Uses(tenant), before + 1);
    host->tenants->DeInstall(entry);
    EXPECT_EQ(Uses(tenant), before);
    EXPECT_FALSE(host->tenants->ElementValid(entry));
    // Count is asked first, so slot 1 is tested only when the container list has something in it;
    // both an empty list and a freed slot satisfy the check.
    EXPECT_EQ(tenant->Containers()->Count() > 0 && tenant->Containers()->ElementValid(1), false)
        << "the tenant let its slot go";
}

TEST_F(TenantsTest, EntriesAndTheirStoredReferencesAreWrittenAndReadBack) {
    CTestHost* host = Host("host");
    // Taken before the tenants are made, while the host's cluster is still the last one in the
    // store.
    RClusterItem hostCluster = components->clusters.back();
    const auto [one, two] = OneTwoOneSecondFreed(host);
    // Address and counts are read now because the host object and its list do not outlive the
    // disposal below.
    const TAddress third = host->tenants->AddressAt(3);
    const int32_t usesOne = Uses(one);
    const int32_t usesTwo = Uses(two);
    // Writing must come before disposal, as the next access rebuilds the host from what was
    // stored. The stored entries still name their tenants meanwhile, so the use counts must not
    // move.
    gClassList->FlattenCluster(&hostCluster);
    hostCluster.DisposeClusterObjects();
    EXPECT_EQ(Uses(one), usesOne) << "leaving memory gives no reference back";
    // Dereferencing the cluster item reads the host back in. From here on the test uses this
    // object, since the earlier host pointer is no longer valid.
    auto* read = static_cast<CTestHost*>(*hostCluster);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->tenants, nullptr);
    ASSERT_TRUE(read->tenants->IsA(kCTenantsClassTag));
    EXPECT_FALSE(read->tenants->ElementValid(2)) << "the freed index stays free";
    EXPECT_EQ(read->tenants->AddressAt(3), third);
    uint32_t data = 0;
    read->tenants->GetAt(3, &data);
    // The host numbers its installs and stores that number as the entry's data, so the third
    // install left 3 here.
    EXPECT_EQ(data, 3u);
    EXPECT_EQ(Uses(one), usesOne);
    EXPECT_EQ(Uses(two), usesTwo);
    // Entry 1 still names the same tenant, so removing entry 3 takes one reference away and leaves
    // the other. This shows that entries read back own their references just as fresh ones do.
    read->tenants->DeInstall(3);
    EXPECT_EQ(Uses(one), usesOne - 1);
}

// Tenant data described by a record of one 32-bit number, as a drawing keeps its own.
constexpr uint32_t kTenantsTestRecordType = 0x7E6C040;
// Declared ahead because the static descriptor on the next line takes the function's address.
void RegisterTenantsTestRecord();
TStruct sTenantsTestRecord(kTenantsTestRecordType, 0, 0, &RegisterTenantsTestRecord);
// The single field is given as a 32-bit integer. That description is what lets a list turn its
// entries' data between byte orders when its data type is this record.
void RegisterTenantsTestRecord() {
    const int32_t c = gClassList->RegisterClass(&sTenantsTestRecord, 1, 4, nullptr);
    gClassList->AddField(c, 0x7E6C015, kTypeInt32, 0, 0);
}

// The data item's bytes: {item id (high byte first on every machine), part, data} per entry.
std::vector<uint8_t> ItemBytes(const RItem& item) {
    std::vector<uint8_t> bytes(static_cast<size_t>(item.Size()));
    item.Record()->Read(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

// Replaces the item's stored form and states its byte order. The mark and the bytes must agree,
// because the mark decides whether the reader turns the numbers.
void PutItemBytes(const RItem& item, const std::vector<uint8_t>& bytes, bool highByteFirst) {
    item.Record()->SetSize(0, 0);
    item.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    item.Record()->SetByteOrder(highByteFirst);
}

// Stores a list, rewrites its bytes in the opposite order, reads it back and stores it once more.
// Addresses can be turned on reading, but the data has to wait until the host names its type. It
// runs for a record, a plain integer and untyped bytes.
TEST_F(TenantsTest, EntriesWrittenInOneByteOrderReadInTheOtherKeepAddressAndData) {
    struct TCase {
        uint32_t dataType;
        bool dataTurned; // raw bytes have no order to turn
    };
    for (const TCase c :
         {TCase{kTenantsTestRecordType, true}, TCase{kTypeInt32, true}, TCase{0, false}}) {
        SCOPED_TRACE(c.dataType);
        CTestHost* host = Host("host");
        RClusterItem hostCluster = components->clusters.back();
        // The list is replaced before the first install, so that all the entries are made with the
        // data type of this case.
        host->tenants = new CTenants(host, 4, c.dataType, 0);
        // Installs count on from here, giving entry 1 the data 0x00010201 and entry 3 the data
        // 0x00010203. The last one wrongly turned would read 0x03020100, so a missing or doubled
        // turn shows.
        host->installs = 0x00010200; // every byte of the data tells
        OneTwoOneSecondFreed(host);
        const TAddress first = host->tenants->AddressAt(1);
        const TAddress third = host->tenants->AddressAt(3);
        gClassList->FlattenCluster(&hostCluster);
        // The item is fetched while the list still exists; the list goes with the cluster's
        // objects on the next line.
        const RItem item = host->tenants->DataItem();
        hostCluster.DisposeClusterObjects(); // the item holds its stored form
        const std::vector<uint8_t> lo = ItemBytes(item);
        // Three entries of 12 bytes each. The freed entry 2 keeps its place in the stored form,
        // which is how entry 3 keeps its index.
        ASSERT_EQ(lo.size(), 36u);
        std::vector<uint8_t> hi = lo;
        // Turns one 12-byte entry at a time. Bytes 0 to 3, the item id, stay as they are because
        // their order is fixed. A part of 0x80000002, stored as 02 00 00 80, becomes 80 00 00 02.
        // The data in bytes 8 to 11 is turned only for the typed cases.
        for (size_t at = 0; at < hi.size(); at += 12) {
            std::reverse(hi.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         hi.begin() + static_cast<std::ptrdiff_t>(at + 8));
            if (c.dataTurned)
                std::reverse(hi.begin() + static_cast<std::ptrdiff_t>(at + 8),
                             hi.begin() + static_cast<std::ptrdiff_t>(at + 12));
        }
        // The bytes are exchanged while no objects of the cluster are in memory, so the read that
        // follows has to take the turned form.
        PutItemBytes(item, hi, true);
        auto* read = static_cast<CTestHost*>(*hostCluster);
        ASSERT_NE(read, nullptr);
        ASSERT_NE(read->tenants, nullptr);
        EXPECT_EQ(read->tenants->DataType(), 0u) << "the host's type is not stored";
        read->tenants->SetDataType(c.dataType);
        // The second call names the same type again. If it turned the data once more, the values
        // checked below would come out reversed.
        read->tenants->SetDataType(c.dataType); // turned once only
        EXPECT_FALSE(read->tenants->ElementValid(2)) << "the freed index stays free";
        EXPECT_EQ(read->tenants->AddressAt(1), first);
        EXPECT_EQ(read->tenants->AddressAt(3), third);
        // Checks the top bit of the part by itself: a part left unturned would have it in the
        // lowest byte.
        EXPECT_EQ(read->tenants->AddressAt(3).Part() & 0x80000000u, 0x80000000u);
        uint32_t data = 0;
        read->tenants->GetAt(1, &data);
        EXPECT_EQ(data, 0x00010201u);
        read->tenants->GetAt(3, &data);
        EXPECT_EQ(data, 0x00010203u);
        // Written again it is stored as before, nothing added.
        read->SetClusterDirty();
        gClassList->FlattenCluster(&hostCluster);
        hostCluster.DisposeClusterObjects();
        EXPECT_EQ(ItemBytes(item), lo);
        read = static_cast<CTestHost*>(*hostCluster);
        ASSERT_NE(read, nullptr);
        read->tenants->SetDataType(c.dataType);
        read->tenants->GetAt(3, &data);
        EXPECT_EQ(data, 0x00010203u);
        EXPECT_EQ(read->tenants->AddressAt(3), third);
    }
}

// With the tenant's cluster deleted there is no one to agree to the removal. DeInstall then
// neither throws nor drops the entry, and a message sent through the entry is answered as not
// handled.
TEST_F(TenantsTest, DeInstallOfAVanishedTenantKeepsTheEntry) {
    CTestHost* host = Host("host");
    CTestTenant* tenant = Tenant("tenant");
    const int32_t entry = Install(tenant, host);
    // The tenant was made last, so this is its cluster and not the host's. The tenant pointer must
    // not be used once the cluster is deleted.
    RClusterItem gone = components->clusters.back();
    gone.DeleteCluster();
    gLog.clear();
    host->tenants->DeInstall(entry);
    EXPECT_TRUE(host->tenants->ElementValid(entry));
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(host->tenants->SendMsgToTenant(entry, nullptr), kStatusNotHandled);
}

// The tenant's refusal reaches the caller as an exception, and the entry is dropped only after the
// tenant has agreed. DeInstallAll in a later test treats a refusal differently.
TEST_F(TenantsTest, DeInstallOfARefusingTenantKeepsTheEntryAndThrows) {
    CTestHost* host = Host("host");
    CTestTenant* tenant = Tenant("tenant");
    const int32_t entry = Install(tenant, host);
    tenant->refuse = true;
    EXPECT_ERROR_STATUS(host->tenants->DeInstall(entry), tenant_host::kTestRefusal);
    EXPECT_TRUE(host->tenants->ElementValid(entry));
}

// Removing everything asks the tenants in rising index order, but a refusal neither stops the pass
// nor saves the entry. With entries 1 refusing, 2 without an address and 3 willing, entry 2 alone
// remains, and no message is sent for it.
TEST_F(TenantsTest, DeInstallAllKeepsEntriesWithoutAddressAndDeletesTheRest) {
    CTestHost* host = Host("host");
    CTestTenant* refusing = Tenant("refusing");
    CTestTenant* willing = Tenant("willing");
    const int32_t a = Install(refusing, host);
    const uint32_t data = 7;
    const int32_t empty = host->tenants->NewTenant(nullptr, &data, nullptr);
    const int32_t b = Install(willing, host);
    refusing->refuse = true;
    gLog.clear();
    host->tenants->DeInstallAll();
    EXPECT_FALSE(host->tenants->ElementValid(a)) << "deleted although the tenant refused";
    EXPECT_FALSE(host->tenants->ElementValid(b));
    EXPECT_TRUE(host->tenants->ElementValid(empty));
    const std::vector<TLogged> expected{{kMsgDeInstallFromContainer, "refusing", 0},
                                        {kMsgDeInstallFromContainer, "willing", 0}};
    EXPECT_EQ(gLog, expected);
}

// The argument means show, not hide: true shows and walks from the last entry to the first, false
// hides and walks from the first to the last. Showing therefore reverses the order of hiding.
TEST_F(TenantsTest, HidingForUndoGoesUpTheIndicesAndShowingDown) {
    CTestHost* host = Host("host");
    CTestTenant* one = Tenant("one");
    CTestTenant* two = Tenant("two");
    CTestTenant* three = Tenant("three");
    Install(one, host);
    Install(two, host);
    Install(three, host);
    gLog.clear();
    host->tenants->HideAllForUndo(true);
    std::vector<TLogged> expected{{kMsgHideTenantForUndo, "three", kTenantShow},
                                  {kMsgHideTenantForUndo, "two", kTenantShow},
                                  {kMsgHideTenantForUndo, "one", kTenantShow}};
    EXPECT_EQ(gLog, expected);
    gLog.clear();
    host->tenants->HideAllForUndo(false);
    expected = {{kMsgHideTenantForUndo, "one", kTenantHide},
                {kMsgHideTenantForUndo, "two", kTenantHide},
                {kMsgHideTenantForUndo, "three", kTenantHide}};
    EXPECT_EQ(gLog, expected);
    // The messages also had an effect on the tenant's side: its container slot now carries the
    // hidden flag.
    EXPECT_TRUE(CContainers::ReadContFlag(two->Containers(), 1, kContHidden));
}

// Traces a move that starts from a mere address. The old host is asked for the tenant, the
// tenant's slot is pointed at the new host, and the old host drops its entry last. By then the
// slot already names the new entry, so the tenant is held by one host or the other throughout.
TEST_F(TenantsTest, MovingATenantAsksTheOtherHostRepointsTheTenantAndLetsTheOtherGo) {
    CTestHost* from = Host("from");
    CTestHost* to = Host("to");
    CTestTenant* tenant = Tenant("tenant");
    const int32_t old = Install(tenant, from);
    const TAddress fromTenant = from->tenants->TenantAddress(old);
    gLog.clear();
    const uint32_t data = 9;
    const int32_t entry = to->Tenants()->MoveTenant(fromTenant, &data);
    ASSERT_GT(entry, 0);
    const std::vector<TLogged> expected{{kMsgGetTenant, "from", 0},
                                        {kMsgChangeContainer, "tenant", 0},
                                        {kMsgDeInstallTenant, "from", 0}};
    EXPECT_EQ(gLog, expected);
    EXPECT_FALSE(from->tenants->ElementValid(old));
    TAddress now;
    // The tenant still uses slot 1: the move rewrites the slot's address and does not open a
    // second slot.
    tenant->Containers()->GetAt(1, &now, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(now, to->tenants->TenantAddress(entry)) << "the slot names its new host";
    uint32_t stored = 0;
    to->tenants->GetAt(entry, &stored);
    // The caller's data went into the new entry, not the data that the old host had kept.
    EXPECT_EQ(stored, data);
}

TEST_F(TenantsTest, MovingFromAHostThatIsGoneInsertsNothing) {
    CTestHost* from = Host("from");
    CTestHost* to = Host("to");
    CTestTenant* tenant = Tenant("tenant");
    // Tenants() is called here instead of reading the field, because the left side is evaluated
    // before the argument, that is, before Install has run.
    const TAddress fromTenant = from->Tenants()->TenantAddress(Install(tenant, from));
    // The host made first is the source, so clusters[0] is its cluster. MoveTenant then has no one
    // to ask, returns a status in place of an index and leaves the new list empty.
    components->clusters[0].DeleteCluster();
    EXPECT_EQ(to->Tenants()->MoveTenant(fromTenant, nullptr), kStatusNotHandled);
    EXPECT_EQ(to->tenants->Count(), 0);
}

// Moves by list and index instead of by address. The extra bits are joined to the part of the
// address that the tenant's slot receives: for entry 1 that is 0xC0100001.
TEST_F(TenantsTest, MovingBetweenTwoListsCarriesTheExtraBits) {
    CTestHost* from = Host("from");
    CTestHost* to = Host("to");
    CTestTenant* tenant = Tenant("tenant");
    const int32_t old = Install(tenant, from);
    const int32_t uses = Uses(tenant);
    const int32_t entry = to->Tenants()->MoveTenant(from->tenants, old, nullptr, 0x00100000);
    TAddress now;
    tenant->Containers()->GetAt(1, &now, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(now.Part(), 0xC0100000u | static_cast<uint32_t>(entry));
    EXPECT_FALSE(from->tenants->ElementValid(old));
    // The old entry gave up one reference and the new one took one, so the total is the same as
    // before.
    EXPECT_EQ(Uses(tenant), uses) << "the reference moved with the entry";
}

// Cloning a list copies its entries but leaves them marked as not transferred. The document
// meanwhile maps the old tenant address of each entry to the new one, so whoever holds the old
// address can find the copy.
TEST_F(TenantsTest, ACopiedHostsEntriesWaitForTheTransferPass) {
    CTestHost* host = Host("host");
    CTestTenant* tenant = Tenant("tenant");
    Install(tenant, host);
    Install(tenant, host);
    CTestHost* copyHost = Host("copy");
    TClonePB pb;
    pb.destination = copyHost;
    CObject* made = host->tenants->Clone(&pb);
    ASSERT_NE(made, nullptr);
    auto* copy = static_cast<CTenants*>(made);
    ASSERT_EQ(copy->Count(), 2);
    EXPECT_TRUE(copy->IsA(kCTenantsClassTag));
    EXPECT_EQ(copy->DataType(), host->tenants->DataType());
    for (int32_t i = 1; i <= 2; ++i) {
        EXPECT_TRUE(copy->UnTransfered(i));
        const TAddress* mapped = document->MappedAddress(host->tenants->TenantAddress(i));
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(*mapped, copy->TenantAddress(i));
    }
    // A waiting entry is simply deleted, without a word to its tenant.
    gLog.clear();
    copy->DeInstall(1);
    EXPECT_FALSE(copy->ElementValid(1));
    EXPECT_TRUE(gLog.empty());
    // The clone was made for this test alone, so the test has to let it go itself.
    copy->Release();
    // A request for an existing clone that is not there is refused.
    TClonePB existing;
    existing.destination = copyHost;
    existing.value1 = 0x51040;
    EXPECT_ERROR_STATUS(host->tenants->Clone(&existing), kStatusCloneRequestRefused);
}

// ---- component undo ----

TEST_F(TenantsTest, DroppingADeletionRecordDeletesTheHiddenComponentAndAfterAnUndoNothing) {
    for (const bool undone : {false, true}) {
        CTestHost* host = Host("host");
        CTestTenant* tenant = Tenant("tenant");
        Install(tenant, host);
        RClusterItem cluster = components->clusters.back();
        auto* record = new CCompUndoer(tenant, nullptr, kCmdDeleteComponent, false);
        // The record does not hide the component by itself here. The hiding is a separate step
        // after the record is made, and UndoRedo reverses it.
        tenant->ShowHide(false);
        if (undone) {
            record->UndoRedo();
            EXPECT_FALSE(tenant->ComponentFlags() & kCompHidden);
        }
        const int32_t uses = Uses(tenant);
        // When the deletion was not undone, this call deletes the tenant's cluster. From here on
        // that case looks only at the cluster item and leaves the tenant pointer alone.
        record->FlattenExtra(kFlattenTakenOut, nullptr);
        if (undone) {
            EXPECT_EQ(cluster.ClusterHead(), tenant) << "a shown component stays";
            EXPECT_EQ(Uses(tenant), uses - 1) << "only the record's reference goes";
        } else {
            EXPECT_EQ(cluster.ClusterHead(), nullptr) << "the hidden component is deleted";
        }
        record->Release();
    }
}

// The record outlives its component. UndoRedo finds nothing to show or hide but still changes its
// done state, so the record stays in step with the undo history.
TEST_F(TenantsTest, AComponentRecordWhoseComponentIsGoneOnlyFlips) {
    CTestTenant* tenant = Tenant("tenant");
    auto* record = new CCompUndoer(tenant, nullptr, kCmdDeleteComponent, false);
    RClusterItem cluster = components->clusters.back();
    cluster.DeleteCluster();
    record->UndoRedo();
    EXPECT_TRUE(record->Done());
    record->Release();
}

// ---- tenant undo ----

TEST_F(TenantsTest, TwoUndosOfATenantRecordSwapTheTwoTenantsBackAndForth) {
    const TSwap swap = Swap();
    CTestHost* host = swap.host;
    CTestTenant* first = swap.first;
    CTestTenant* second = swap.second;
    CTenantUndoer* record = swap.record;
    EXPECT_TRUE(CContainers::ReadContFlag(first->Containers(), 1, kContDeInstalledForUndo))
        << "the record hides what was at the place";
    EXPECT_EQ(TenantObjectOf(record->HiddenTenant()), first);
    const int32_t firstUses = Uses(first);
    record->UndoRedo();
    EXPECT_FALSE(CContainers::ReadContFlag(first->Containers(), 1, kContDeInstalledForUndo));
    EXPECT_TRUE(CContainers::ReadContFlag(second->Containers(), 1, kContDeInstalledForUndo));
    EXPECT_EQ(TenantObjectOf(record->HiddenTenant()), second);
    // While hidden, the first tenant was held by its entry and by the record. Once it is shown,
    // the record's share has passed to the second tenant.
    EXPECT_EQ(Uses(first), firstUses - 1) << "the record no longer keeps the first";
    EXPECT_TRUE(record->Done());
    const TAddress firstAt = first->Containers()->AddressAt(1);
    // The next step hides whatever the place names, so the place must first be pointed at the
    // tenant now shown. Its index is found through the address in the tenant's own slot.
    host->place = CTenants::ResolveAddr(host->tenants, &firstAt);
    record->UndoRedo();
    EXPECT_TRUE(CContainers::ReadContFlag(first->Containers(), 1, kContDeInstalledForUndo));
    EXPECT_FALSE(CContainers::ReadContFlag(second->Containers(), 1, kContDeInstalledForUndo));
    EXPECT_EQ(TenantObjectOf(record->HiddenTenant()), first);
    EXPECT_FALSE(record->Done());
    record->Release();
}

// The swap hides the second tenant before it asks the first to come back. When the first refuses,
// the hiding is reversed, the extra reference is returned and the record keeps its old tenant and
// state, so the step can be tried again.
TEST_F(TenantsTest, ARefusedShowLeavesThePlaceAsBefore) {
    const TSwap swap = Swap();
    CTestTenant* first = swap.first;
    CTestTenant* second = swap.second;
    CTenantUndoer* record = swap.record;
    first->refuse = true; // the kept tenant will not come back
    const int32_t secondUses = Uses(second);
    EXPECT_ERROR_STATUS(record->UndoRedo(), tenant_host::kTestRefusal);
    EXPECT_FALSE(CContainers::ReadContFlag(second->Containers(), 1, kContDeInstalledForUndo))
        << "the tenant hidden for the swap is shown again";
    EXPECT_EQ(Uses(second), secondUses);
    EXPECT_EQ(TenantObjectOf(record->HiddenTenant()), first);
    EXPECT_FALSE(record->Done());
    first->refuse = false;
    record->Release();
}

// Hiding adds a reference for the record, which dropping the record must return along with the one
// of the removed entry. From a count of n with the entry in place, hiding gives n + 1 and the drop
// leaves n - 1.
TEST_F(TenantsTest, ADroppedTenantRecordGivesBackTheReferenceThatHidingTook) {
    // Dropped as made (holding the first tenant) and after one undo (holding the second).
    for (const bool undone : {false, true}) {
        SCOPED_TRACE(undone ? "after an undo" : "as made");
        CTestHost* host = Host("host");
        CTestTenant* first = Tenant("first");
        CTestTenant* second = Tenant("second");
        host->place = Install(first, host);
        const int32_t firstUses = Uses(first);
        TToken place(host, nullptr);
        CTenantUndoer* record = CTenantUndoer::Make(host, nullptr, &place, true);
        host->place = Install(second, host);
        // Counted after the install and before any undo, so it includes the second tenant's entry
        // but nothing for the record.
        const int32_t secondUses = Uses(second);
        if (undone) {
            record->UndoRedo();
            const TAddress firstAt = first->Containers()->AddressAt(1);
            host->place = CTenants::ResolveAddr(host->tenants, &firstAt);
        }
        CTestTenant* hidden = undone ? second : first;
        ASSERT_EQ(TenantObjectOf(record->HiddenTenant()), hidden);
        record->FlattenExtra(kFlattenTakenOut, nullptr);
        EXPECT_TRUE(record->HiddenTenant().IsEmpty());
        // The removal took the tenant's entry; of the record's reference nothing is left.
        EXPECT_EQ(Uses(hidden), (undone ? secondUses : firstUses) - 1);
        record->Release();
    }
}

// A host and a tenant, each heading a cluster of a document file.
class TenantsFileTest : public DocumentFileTest {
protected:
    TenantsFileTest() : DocumentFileTest("tenants.vtst", "VTst", 0x6D042) {}
    // Tokens and cluster items refer to objects in the file's container, so they are let go before
    // the base fixture tears down.
    void TearDown() override {
        tokens.clear();
        clusters.clear();
        DocumentFileTest::TearDown();
    }
    template <class Kind>
    Kind* Make(const char* name, uint32_t clusterType) {
        return tenant_host::TComponentStore::MakeIn<Kind>(container, &clusters, name, clusterType);
    }
    static int32_t Uses(CObject* object) { return tenant_host::TComponentStore::Uses(object); }
    // How many clusters of the type the file holds (their heads read).
    int32_t ClustersInFile(uint32_t type) {
        int32_t found = 0;
        for (const uint32_t id : BentoCrash::ItemIdsOf(container)) {
            RClusterItem item(RItem(container->ItemForReference(BentoCrash::StoredRef(id))));
            try {
                if (*item && item.ClusterType() == type) ++found;
            } catch (CException* e) {
                e->Release(); // an item that heads no cluster
            }
        }
        return found;
    }

    std::vector<RClusterItem> clusters;
    std::vector<std::unique_ptr<TToken>> tokens;
};

// Follows a tenant until nothing names it and then looks in the reopened file. The count goes from
// 1 for the host's entry to 2 while the record hides it, and to 0 when the record is dropped.
TEST_F(TenantsFileTest, ATenantOfADroppedRecordThatNothingNamesLeavesTheFile) {
    CMivoDocument* document = NewDocument();
    auto* host = Make<CTestHost>("host", kHostClusterType);
    auto* tenant = Make<CTestTenant>("tenant", kTenantClusterType);
    {
        const int32_t slot = tenant_host::TComponentStore::InstallIn(&tokens, tenant, host);
        TAddress address;
        tenant->Containers()->GetAt(slot, &address, nullptr, nullptr, 0, nullptr);
        host->place = CTenants::ResolveAddr(host->tenants, &address);
    }
    // The host's entry is all that names the tenant: its maker lets it go.
    tenant->ClusterItem()->ChangeUseCount(false);
    ASSERT_EQ(Uses(tenant), 1);
    // Host and tenant are both written before the record exists, so the tenant has a stored form
    // that must later disappear.
    for (RClusterItem& each : clusters)
        gClassList->FlattenCluster(&each);

    TToken place(host, nullptr);
    CTenantUndoer* record = CTenantUndoer::Make(host, nullptr, &place, true);
    EXPECT_EQ(Uses(tenant), 2);
    record->FlattenExtra(kFlattenTakenOut, nullptr);
    record->Release();
    // The removal may have let the tenant object go; its item stays while a holder has it.
    EXPECT_EQ(clusters.back().Item().Record()->StoredUseCount(), 0)
        << "neither the removed entry nor the record names it";
    clusters.pop_back(); // the item goes when its last holder lets it go
    // The host is written again after its entry was removed; its earlier stored form still named
    // the tenant.
    gClassList->FlattenCluster(&clusters.front());
    Save(document);
    tokens.clear();
    clusters.clear();
    ASSERT_NE(Reopen(), nullptr);

    // Finding the one host shows that the scan does read clusters, so the zero for tenants below
    // means something.
    EXPECT_EQ(ClustersInFile(kHostClusterType), 1);
    EXPECT_EQ(ClustersInFile(kTenantClusterType), 0) << "the tenant is gone from the file";
}

// Making a record with nothing at the place succeeds and keeps an empty address. With a tenant
// there that refuses to hide, Make throws and hands out no record, so there is nothing to release
// and the use count must already be back to its old value.
TEST_F(TenantsTest, ARecordAtAnEmptyPlaceHoldsNothingAndARefusedHideMakesNoRecord) {
    CTestHost* host = Host("host");
    CTestTenant* tenant = Tenant("tenant");
    TToken place(host, nullptr);
    host->Tenants();
    CTenantUndoer* record = CTenantUndoer::Make(host, nullptr, &place, true);
    EXPECT_TRUE(record->HiddenTenant().IsEmpty());
    record->Release();
    host->place = Install(tenant, host);
    tenant->refuse = true;
    const int32_t uses = Uses(tenant);
    EXPECT_ERROR_STATUS(CTenantUndoer::Make(host, nullptr, &place, true),
                        tenant_host::kTestRefusal);
    EXPECT_EQ(Uses(tenant), uses) << "the reference taken for the hiding is given back";
    tenant->refuse = false;
}

} // namespace tenants_test
