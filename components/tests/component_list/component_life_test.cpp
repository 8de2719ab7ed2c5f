// A component's life with its container slots and under undo: hiding de-installs its slots for
// undo and showing installs them again; slots the host will not take back leave the component
// without auto-delete; a deletion under undo only hides, and its record shows it again; slot
// data copied from slot to slot.
#include "components/component_list/component_list.h"
#include "components/kernel/comp_undoer.h"
#include "components/kernel/cont_iterator.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/tests/host_messages.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace component_life_test {

// Runs one component and one host actor through installing, hiding, undo and cloning, and compares
// flag words, slot flags and stored use counts after the steps. The component and the host each
// head a cluster of a memory store, and the cluster holds them once the fixture has dropped its
// creating reference. Slot requests reach the host as messages; its counters record them and its
// switches decide the answer. Cloning ends in a behaviour attached to the document, which notes
// the steps and makes the copies. A test that attaches that behaviour detaches and releases it
// itself, while TearDown takes down undo, clusters, store and document in that order.
constexpr uint32_t kLifeClusterType = 0x6C696665;
constexpr uint32_t kLifeHostClusterType = 0x686F7374;
// The top two bits are set in the part numbers the host hands out, with the tenant counter or-ed
// in below: the first install of a test answers 0xC0000001.
constexpr uint32_t kTenantPart = 0xC0000000;

// Counts the fixture's component and the witness's copies alike, since both are CLifeComponent.
// SetUp puts it back to 0, so a test can compare it with a plain number.
int gLifeDestroyed = 0;

// The plainest concrete component: apart from counting its destruction it adds nothing, so flags
// and slots behave as CMivoComponent has them.
class CLifeComponent : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        // The last argument is the place for a function that rebuilds an object from a stored
        // item. No test here reads one back, so it is null.
        gClassList->RegisterClass(&sClass, 0, sizeof(CLifeComponent), nullptr);
    }
    TClass* Class() const override { return &sClass; }
    // The owner passed in is the placeholder of a new cluster, which ties the component to that
    // cluster before SetClusterHead makes it the head.
    explicit CLifeComponent(const CObject* owner) : CMivoComponent(owner, nullptr, 0, 0) {}
    ~CLifeComponent() override { ++gLifeDestroyed; }
    CStr* CreateDefaultName() override { return nullptr; }
};
TClass CLifeComponent::sClass(0x7E66842, kCMivoComponentClassTag, 1,
                              &CLifeComponent::RegisterClass);

// A host that keeps hidden tenants and can refuse to take them back.
class CLifeHost : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        // Handlers are entered per class and message tag. They are static functions and get the
        // receiving host as their first argument, hence the cast at the top of both.
        host_messages::EnterHandler(&sClass, kMsgInstallTenant, &InstallTenant);
        host_messages::EnterHandler(&sClass, kMsgDeInstallTenant, &DeInstallTenant);
    }
    TClass* Class() const override { return &sClass; }
    explicit CLifeHost(const CObject* owner) : CActor(owner) {}
    // Counts the request first, then either refuses it or answers with an address made of the
    // host's own item and a new part number.
    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CLifeHost*>(self);
        ++host->installs;
        TAddress* out = host_messages::AddressIn(message, kElemContTenantAddress);
        // A refusal leaves before the tenant counter moves, so it shows up in installs but uses up
        // no part number and leaves the address unwritten.
        if (host->refuse || !out) return static_cast<uintptr_t>(kStatusNotHandled);
        out->Set(TAddress(self, 0).Item(), kTenantPart | ++host->tenants);
        return 0;
    }
    // Accepts the request whatever the refuse switch says. The address of the hidden tenant is
    // written only if the message carries an element for it.
    static uintptr_t DeInstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CLifeHost*>(self);
        ++host->deInstalls;
        // Adding 0x100 keeps the numbers of hidden tenants apart from those of shown ones while
        // the counter stays below 0x100. One install followed by one de-install gives 0xC0000001
        // and then 0xC0000102.
        if (TAddress* hidden = host_messages::AddressIn(message, kElemContHiddenTenant))
            hidden->Set(TAddress(self, 0).Item(), kTenantPart | (0x100 + ++host->tenants));
        return 0;
    }
    // Whether the container shows a component shared with another (-1: it cannot say), and
    // the component it was given instead.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropSharedContainer) return CActor::GetProperty(tag, out, parameter, flag);
        // Returns before the out value is written, so "cannot say" differs from an answer of
        // false.
        if (sharing < 0) return kStatusNotHandled;
        *out = TValue(kTypeBoolean, sharing ? 1u : 0u);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropGiveComponent) return CActor::SetProperty(tag, value, parameter);
        // Held without a reference and used for comparison alone; the copy itself is kept by its
        // cluster. A null value clears the field.
        given = value ? value->ObjectPayload() : nullptr;
        return 0;
    }
    int sharing = 0;
    CObject* given = nullptr;
    // Read by InstallTenant alone. A slot can therefore be de-installed normally and then fail to
    // come back, which is what the auto-delete test needs.
    bool refuse = false;
    int installs = 0;
    int deInstalls = 0;
    // Shared by both handlers and only counted up, so an install after a de-install gets a new
    // number and not its former one.
    uint32_t tenants = 0;
};
TClass CLifeHost::sClass(ClassId(0xF3722), kCActorClassTag, 0, &CLifeHost::RegisterClass);

// A document's clone steps as a behaviour answers them: each step kept, each piece copied as a
// new component in a cluster of its own (or the copy refused).
class CCloneWitness : public CDocuBehavior {
public:
    explicit CCloneWitness(CMemoryClusterStore* store) : store(store) {}
    // Notes the pair and agrees to the step. In the tests step 0 comes first, followed by 1 after
    // a copy that worked or 2 after a refused one; kind is the number the caller cloned with, such
    // as 20 from TearOff.
    bool CloneControl(int step, int kind, TMessage*, bool* result) override {
        steps.emplace_back(step, kind);
        *result = true;
        return true;
    }
    // Makes the copy in three moves: a new cluster, a component owned by its placeholder, and that
    // component set as the head. The answer is a token for the copy and its number counted from 1.
    bool ClonePiece(const TToken* piece, TToken* result, CObject*, const TValue*,
                    int32_t* index) override {
        // Noted ahead of the refusal, so source names the last piece asked for even when no copy
        // came of it.
        source = piece ? **piece : nullptr;
        // Thrown before a cluster is made, so a refused clone leaves the copies vector as it was.
        if (refuse) ThrowError(kStatusNotHandled);
        CObject* placeholder = nullptr;
        // The cluster has to exist before the component, because its constructor fills in the
        // placeholder that serves as the component's owner.
        copies.emplace_back(store, &placeholder, kLifeClusterType, 1);
        auto* copy = new CLifeComponent(placeholder);
        copies.back().SetClusterHead(copy, &placeholder);
        // Drops the creating reference. The cluster keeps its head alive from here on, and the
        // pointer stays usable for the token below.
        copy->Release();
        *result = TToken(copy, nullptr);
        *index = static_cast<int32_t>(copies.size());
        return true;
    }
    // Borrowed from the fixture. The tests release the witness, and with it the cluster items in
    // copies, before TearDown releases the store.
    CMemoryClusterStore* store;
    bool refuse = false;
    CObject* source = nullptr;
    std::vector<std::pair<int, int>> steps;
    // One entry per copy made, whether or not the copy still lives: a paste that discards its copy
    // leaves the size unchanged, so the size counts clones.
    std::vector<RClusterItem> copies;
};

// A component heading a cluster of a memory store, a host heading another, on the program's
// main thread with undo.
class ComponentLifeTest : public DispatchTest {
protected:
    // The store learns its document before the first cluster is made. One placeholder variable
    // serves both clusters in turn, because the first head is set before the second cluster reuses
    // it.
    void SetUp() override {
        DispatchTest::SetUp();
        gLifeDestroyed = 0;
        store = new CMemoryClusterStore;
        document = new CMivoDocument;
        store->SetDocument(document);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(store, &placeholder, kLifeClusterType, 1);
        component = new CLifeComponent(placeholder);
        cluster.SetClusterHead(component, &placeholder);
        // From here the cluster alone holds the component, and the member pointer is a borrowed
        // one.
        component->Release();
        hostCluster = RClusterItem(store, &placeholder, kLifeHostClusterType, 1);
        host = new CLifeHost(placeholder);
        hostCluster.SetClusterHead(host, &placeholder);
        host->Release();
        // A token for the host as a whole, with no part given; Install hands it over as the
        // container to install in.
        hostToken = TToken(host, nullptr);
    }
    // Works backwards from SetUp: undo goes first while the component still exists, then the token
    // and the clusters, then the store and document they belong to. The base fixture comes last
    // because the main thread object is still needed here.
    void TearDown() override {
        if (undo) {
            undo->Remove();
            undo->Release();
        }
        // Done without asking whether the test used undo, so group 4 from WithUndo cannot reach
        // the next test.
        main->SetUndoGroupId(0);
        hostToken = TToken();
        cluster = RClusterItem();
        hostCluster = RClusterItem();
        store->Release();
        document->Release();
        DispatchTest::TearDown();
    }
    // Installs one slot in the host and answers its number. The length comes from strlen, so the
    // ending zero is not stored: "ab" takes 2 bytes, and null data give an empty slot.
    int32_t Install(uint16_t flags, const char* data) {
        return component->MakeContainers(0)->InstallInContainer(
            &hostToken, flags, data, data ? static_cast<int32_t>(std::strlen(data)) : 0);
    }
    // Reads the head alone; the nulls in the call leave out the address, the data and the size.
    uint16_t SlotFlags(int32_t slot) {
        TContData head;
        component->Containers()->GetAt(slot, nullptr, &head, nullptr, 0, nullptr);
        return head.flags;
    }
    // The count of stored references to the component's cluster, which differs from the object's
    // AddRef count. Most expectations compare it with an earlier reading and so do not depend on
    // its starting value.
    int32_t UseCount() { return component->ClusterItem()->StoredUseCount(); }
    // Gives the component an undo behaviour and sets undo group 4. Call it before the step to be
    // recorded; without it DeleteComp deletes at once, as a later test shows.
    void WithUndo() {
        undo = new CUndoBehavior;
        component->AttachBehavior(undo);
        main->SetUndoGroupId(4);
    }

    CMemoryClusterStore* store = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem cluster;
    RClusterItem hostCluster;
    // Valid while its cluster exists. A test that deletes the cluster sets this to null
    // afterwards.
    CLifeComponent* component = nullptr;
    CLifeHost* host = nullptr;
    // Null unless WithUndo was called, which is how TearDown knows whether there is something to
    // remove.
    CUndoBehavior* undo = nullptr;
    TToken hostToken;
};

// Uses one shown and one hidden slot to tell two things apart: a slot hidden by its own mark, and
// a slot de-installed because the component was hidden.
TEST_F(ComponentLifeTest, HidingDeInstallsTheSlotsForUndoAndShowingInstallsThemAgain) {
    const int32_t shown = Install(0, "ab");
    const int32_t hidden = Install(kContHidden, nullptr);
    component->ShowHide(false);
    EXPECT_EQ(component->ComponentFlags(), kCompAutoDelete | kCompHidden);
    EXPECT_EQ(SlotFlags(shown), kContDeInstalledForUndo);
    EXPECT_EQ(SlotFlags(hidden), kContHidden) << "a hidden slot is left alone";
    // One request for two slots: the host is not asked about the slot that was hidden already.
    EXPECT_EQ(host->deInstalls, 1);
    // Read after hiding, so the later comparison proves that showing through a slot that came back
    // adds no stored reference.
    const int32_t count = UseCount();
    component->ShowHide(true);
    EXPECT_EQ(component->ComponentFlags(), kCompAutoDelete) << "its slots show it again";
    EXPECT_EQ(SlotFlags(shown), 0);
    EXPECT_EQ(UseCount(), count);
    // The slot keeps its bytes while de-installed; they are still there once the host has given it
    // a new tenant address.
    char data[2] = {};
    component->Containers()->GetAt(shown, nullptr, nullptr, data, 2, nullptr);
    EXPECT_EQ(std::memcmp(data, "ab", 2), 0);
}

TEST_F(ComponentLifeTest, SlotsThatCannotComeBackSwitchAutoDeleteOff) {
    const int32_t slot = Install(0, nullptr);
    component->ShowHide(false);
    // Set after the hide, so the de-install has gone through and the failure falls on the way
    // back.
    host->refuse = true;
    const int32_t count = UseCount();
    component->ShowHide(true);
    EXPECT_FALSE(component->Containers()->ElementValid(slot)) << "the refused slot is dropped";
    EXPECT_EQ(component->ComponentFlags(), 0) << "shown, without auto-delete";
    EXPECT_EQ(UseCount(), count + 1) << "it keeps itself in the file";
}

TEST_F(ComponentLifeTest, ANewShownSlotShowsAHiddenComponent) {
    // Hidden here with no slots at all, so nothing waits to be installed again and the change must
    // come from the new slot.
    component->ShowHide(false);
    Install(kContHidden, nullptr);
    EXPECT_TRUE(component->ComponentFlags() & kCompHidden) << "a hidden slot shows nothing";
    Install(0, nullptr);
    EXPECT_FALSE(component->ComponentFlags() & kCompHidden);
}

// Follows one deletion through hide, record, undo and redo. Undo must be attached before
// DeleteComp, which then answers false because the component still exists.
TEST_F(ComponentLifeTest, DeletingUnderUndoOnlyHidesAndTheRecordShowsItAgain) {
    WithUndo();
    Install(0, nullptr);
    // Taken after the install and before the deletion, so the extra use found below belongs to the
    // undo record.
    const int32_t count = UseCount();
    EXPECT_FALSE(component->DeleteComp(nullptr, 0));
    EXPECT_EQ(gLifeDestroyed, 0);
    EXPECT_TRUE(component->ComponentFlags() & kCompHidden);
    EXPECT_EQ(UseCount(), count + 1) << "the record keeps the component in the file";
    ASSERT_EQ(undo->Undoers().size(), 1u);
    ASSERT_TRUE(undo->Undoers()[0]->IsA(kCCompUndoerClassTag));
    auto* record = static_cast<CCompUndoer*>(undo->Undoers()[0]);
    EXPECT_EQ(record->Component(), component);
    EXPECT_FALSE(record->ShownByChange());
    // A second deletion in the same step finds the record; a creation cancels it out.
    EXPECT_EQ(component->MakeUndoer(nullptr, kCmdDeleteComponent, false, 0), record);
    undo->Undo();
    EXPECT_FALSE(component->ComponentFlags() & kCompHidden) << "undone: shown again";
    // Slot 1 is the one slot installed above. Zero flags mean its de-installed mark is gone, so
    // undo took the same way back as ShowHide(true).
    EXPECT_EQ(SlotFlags(1), 0);
    undo->Redo();
    EXPECT_TRUE(component->ComponentFlags() & kCompHidden);
}

TEST_F(ComponentLifeTest, RecordsOfTheOtherDirectionCancelOut) {
    WithUndo();
    // True in the third argument records a creation and false a deletion. A component created and
    // deleted within one step leaves nothing to undo, so the second call answers null and takes
    // the first record out.
    ASSERT_NE(component->MakeUndoer(nullptr, kCmdDeleteComponent, true, 0), nullptr);
    EXPECT_EQ(component->MakeUndoer(nullptr, kCmdDeleteComponent, false, 0), nullptr);
    EXPECT_TRUE(undo->Undoers().empty());
}

TEST_F(ComponentLifeTest, DeletingWithoutUndoDeletesTheCluster) {
    Install(0, nullptr);
    // Keeps the object alive beyond its cluster. The cluster can then be checked as gone first,
    // and the destruction counted at the matching Release.
    component->AddRef();
    EXPECT_TRUE(component->DeleteComp(nullptr, 0));
    EXPECT_EQ(cluster.ClusterHead(), nullptr) << "the cluster is gone";
    component->Release();
    EXPECT_EQ(gLifeDestroyed, 1);
    component = nullptr;
}

// Copies head and data separately. The last argument of CopyContainerData decides whether the
// bytes go along; transform and flags go either way, except for the hidden mark.
TEST_F(ComponentLifeTest, ContainerDataAreCopiedFromSlotToSlot) {
    const int32_t from = Install(kContConnected, "source");
    const int32_t to = Install(0, "x");
    CContainers* slots = component->Containers();
    TContData head;
    head.flags = kContHasTransform | kContConnected | kContHidden;
    head.transform.tx = 0x70000;
    // Replaces the head alone. Null data with size 0 leave the slot's bytes in place, as the later
    // copy still finds the 6 bytes of "source".
    slots->ReplaceAt(from, nullptr, &head, nullptr, 0);
    component->CopyContainerData(slots->SlotAddress(from), slots->SlotAddress(to), false);
    TContData read;
    char data[8] = {};
    int32_t size = 0;
    slots->GetAt(to, nullptr, &read, data, 8, &size);
    EXPECT_EQ(read.flags, kContHasTransform | kContConnected) << "the hidden mark stays behind";
    EXPECT_EQ(read.transform, head.transform);
    // The destination was made with "x", so a size of 1 shows that its own byte is still there.
    EXPECT_EQ(size, 1) << "without data the destination keeps its own";
    component->CopyContainerData(slots->SlotAddress(from), slots->SlotAddress(to), true);
    slots->GetAt(to, nullptr, nullptr, data, 8, &size);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(std::memcmp(data, "source", 6), 0);
    // An address that names no slot copies nothing.
    const TAddress nowhere(hostCluster.Item().Record(), 0x80000001);
    // The address names the host's item and not a slot of the component. The destination keeps the
    // flags from the copy before, which shows that no empty head was written over it.
    component->CopyContainerData(nowhere, slots->SlotAddress(to), false);
    EXPECT_EQ(SlotFlags(to), kContHasTransform | kContConnected);
}

} // namespace component_life_test

namespace component_life_test {

using Steps = std::vector<std::pair<int, int>>;

// Mode 1 clones at once, mode 0 needs the torn-off flag, and mode 2 does nothing even though a
// document is given.
TEST_F(ComponentLifeTest, TearingOffClonesIntoTheDocumentByMode) {
    auto* witness = new CCloneWitness(store);
    document->AttachBehavior(witness);
    component->TearOff(document, 0);
    component->TearOff(document, 2);
    EXPECT_TRUE(witness->steps.empty()) << "mode 0 only when torn off; other modes never";
    component->TearOff(document, 1);
    // Step 0 opens the clone and step 1 closes it after success, both with TearOff's kind 20.
    EXPECT_EQ(witness->steps, (Steps{{0, 20}, {1, 20}}));
    EXPECT_EQ(witness->source, component);
    ASSERT_EQ(witness->copies.size(), 1u);
    auto* copy = static_cast<CMivoComponent*>(witness->copies[0].ClusterHead());
    EXPECT_EQ(copy->ComponentFlags(), 0) << "the copy keeps itself";
    // One use more than the 1 that a placed paste ends with further down: without auto-delete the
    // copy holds a reference of its own.
    EXPECT_EQ(copy->ClusterItem()->StoredUseCount(), 2);
    // Or-ed into the present flags so that auto-delete and the rest stay. The same mode 0 call
    // that did nothing above now clones.
    component->SetComponentFlags(static_cast<uint16_t>(component->ComponentFlags() | kCompTornOff));
    witness->steps.clear();
    component->TearOff(document, 0);
    EXPECT_EQ(witness->steps, (Steps{{0, 20}, {1, 20}}));
    // A refused copy ends the step as failed and goes on.
    witness->refuse = true;
    witness->steps.clear();
    // The error passes through TearOff to the caller, but only after the clone has been closed
    // with step 2 in place of 1.
    EXPECT_ERROR_STATUS(component->TearOff(document, 1), kStatusNotHandled);
    EXPECT_EQ(witness->steps, (Steps{{0, 20}, {2, 20}}));
    // Detached first, so that the document stops asking it, and then released, which gives up the
    // test's own reference.
    document->DetachBehavior(witness);
    witness->Release();
}

// A paste's copy that ends in no container goes again with the paste; one that its container
// keeps stays, without the use it was made with, so that it goes with its container.
TEST_F(ComponentLifeTest, APastedCopyPlacedNowhereGoesAndAPlacedOneIsItsContainers) {
    // The inner blocks matter: TPastedCopy decides in its destructor what becomes of the copy, so
    // the counts are read after the closing brace.
    auto* witness = new CCloneWitness(store);
    document->AttachBehavior(witness);
    {
        // The clone is made by the constructor. Nothing installs it, so leaving the block destroys
        // it.
        TPastedCopy pasted(document, 16, component);
        EXPECT_FALSE(pasted.Placed());
    }
    // Still 1 although the copy is gone, because the witness counts the clones it made.
    ASSERT_EQ(witness->copies.size(), 1u);
    EXPECT_EQ(gLifeDestroyed, 1) << "the copy placed nowhere is gone";
    CMivoComponent* kept = nullptr;
    {
        TPastedCopy pasted(document, 16, component);
        kept = pasted.Get();
        // Installing the copy in the host is what turns Placed to true; Keep is called after that.
        kept->MakeContainers(0)->InstallInContainer(&hostToken, 0, nullptr, 0);
        ASSERT_TRUE(pasted.Placed());
        pasted.Keep();
    }
    ASSERT_EQ(witness->copies.size(), 2u);
    EXPECT_EQ(gLifeDestroyed, 1) << "the placed copy stays";
    EXPECT_EQ(witness->copies[1].Item().Record()->StoredUseCount(), 1);
    EXPECT_TRUE(kept->ComponentFlags() & kCompAutoDelete);
    // A clone that is no component is refused.
    witness->refuse = true;
    // The constructor throws, so no TPastedCopy comes into being and no destructor has a copy to
    // settle.
    EXPECT_ERROR_STATUS(TPastedCopy(document, 16, component), kStatusNotHandled);
    document->DetachBehavior(witness);
    witness->Release();
}

// A paste that fails after its copy was placed leaves the copy to its container all the same:
// no extra use, and it goes with the container.
TEST_F(ComponentLifeTest, APastedCopyPlacedBeforeAFailureIsItsContainers) {
    // Unlike the test above, Keep is never reached. The destructor runs while the exception
    // unwinds, finds the copy placed, and must settle it as Keep would have done.
    auto* witness = new CCloneWitness(store);
    document->AttachBehavior(witness);
    CMivoComponent* placed = nullptr;
    try {
        TPastedCopy pasted(document, 16, component);
        placed = pasted.Get();
        placed->MakeContainers(0)->InstallInContainer(&hostToken, 0, nullptr, 0);
        ThrowError(kStatusNotHandled);
    } catch (CException* e) {
        // The exception is caught by pointer and counted, so the handler has to release it.
        e->Release();
    }
    ASSERT_EQ(witness->copies.size(), 1u);
    EXPECT_EQ(gLifeDestroyed, 0) << "the placed copy stays";
    EXPECT_EQ(witness->copies[0].Item().Record()->StoredUseCount(), 1);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->ComponentFlags() & kCompAutoDelete);
    document->DetachBehavior(witness);
    witness->Release();
}

// Takes the three answers a container can give to the sharing question in turn: cannot say, not
// shared, shared. Only the last one clones and cancels the change.
TEST_F(ComponentLifeTest, AChangeOfASharedContainerGivesItACopyAndIsCancelled) {
    auto* witness = new CCloneWitness(store);
    document->AttachBehavior(witness);
    const int32_t slot = Install(0, nullptr);
    TToken container;
    // A token of the tenant address in the slot, which is what the component passes on to ask its
    // container.
    component->Containers()->AddressAt(slot).GetAddressToken(&container);
    // A container that cannot say: its object comes back.
    host->sharing = -1;
    TToken found;
    // False tells the caller that the question stayed open, and found then names the container's
    // object. WantChangeSelf treats the same case as permission and answers 0.
    EXPECT_FALSE(component->DeconnectSlaveAndMaster(container, &found));
    EXPECT_EQ(*found, host);
    EXPECT_EQ(component->WantChangeSelf(kChangeContainerSlot, static_cast<uint32_t>(slot)), 0);
    // Not shared: nothing happens.
    host->sharing = 0;
    EXPECT_TRUE(component->DeconnectSlaveAndMaster(container, &found));
    EXPECT_EQ(component->WantChangeSelf(kChangeContainerSlot, static_cast<uint32_t>(slot)), 0);
    EXPECT_TRUE(witness->steps.empty());
    // Shared: the container gets a copy made in the component's own document, which it holds
    // itself, and the change is cancelled.
    host->sharing = 1;
    bool cancelled = false;
    try {
        // Clones the component, gives the copy to the host through its property and then throws
        // the cancel exception, so the original stays unchanged for its other users.
        component->WantChangeSelf(kChangeContainerSlot, static_cast<uint32_t>(slot));
    } catch (CException* e) {
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(witness->steps, (Steps{{0, 17}, {1, 17}}));
    ASSERT_EQ(witness->copies.size(), 1u);
    EXPECT_EQ(host->given, witness->copies[0].ClusterHead());
    EXPECT_EQ(witness->copies[0].Item().Record()->StoredUseCount(), 1)
        << "the reference held while it was given goes again";
    // Other changes and slots that do not exist ask no container.
    witness->steps.clear();
    // The host still says that it is shared, so an empty step list proves that it was not asked.
    EXPECT_EQ(component->WantChangeSelf(kChangeComponent, static_cast<uint32_t>(slot)), 0);
    // Slot 9 was never installed; such a number is let through with 0.
    EXPECT_EQ(component->WantChangeSelf(kChangeContainerSlot, 9), 0);
    EXPECT_TRUE(witness->steps.empty());
    document->DetachBehavior(witness);
    witness->Release();
}

// A null iterator has two meanings, and the token tells them apart: an empty token means that
// there is nothing to visit, a filled one is the single container itself.
TEST_F(ComponentLifeTest, TheContainersIteratorSkipsHiddenSlotsAndOneSlotComesAlone) {
    TToken single;
    EXPECT_EQ(component->GetContainersIterator(nullptr, &single, 0), nullptr) << "no slots";
    const int32_t first = Install(0, nullptr);
    EXPECT_EQ(component->GetContainersIterator(nullptr, &single, 0), nullptr);
    EXPECT_EQ(*single, host) << "one slot: its container's token";
    const int32_t hidden = Install(kContHidden, nullptr);
    const int32_t third = Install(0, "xyz");
    TIterator* iterator = component->GetContainersIterator(nullptr, &single, 0);
    ASSERT_NE(iterator, nullptr);
    std::vector<uint32_t> parts;
    for (TToken token; iterator->UPlusPlus(&token);) {
        EXPECT_EQ(*token, host);
        // The value pushed has no meaning; the vector just counts the rounds.
        parts.push_back(0);
    }
    iterator->Release();
    EXPECT_EQ(parts.size(), 2u) << "the hidden slot is passed over";
    // One slot, hidden: no token.
    component->Containers()->DeleteAt(first);
    component->Containers()->DeleteAt(third);
    TToken none;
    EXPECT_EQ(component->GetContainersIterator(nullptr, &none, 0), nullptr);
    EXPECT_EQ(*none, nullptr);
    // The iteration itself, in slot order: the addresses, heads and data of the slots (the
    // freed slot is used again), one slot alone.
    const int32_t shown = Install(kContConnected, "ab");
    EXPECT_EQ(shown, first);
    // Slot number 0 asks for all slots, while a real number, as in the second iterator below,
    // limits the walk to that one.
    TContIterator all(component->Containers(), false, 0, false);
    TAddress address;
    TContData head;
    char data[2] = {};
    std::vector<int32_t> visited;
    while (all.PlusPlus(&address, &head, data, 2, nullptr)) {
        visited.push_back(all.CurrentSlot());
        // Both slots are visited, but the connected flag and the bytes "ab" belong to the one just
        // installed, so its contents alone are compared.
        if (all.CurrentSlot() != shown) continue;
        EXPECT_EQ(head.flags, kContConnected);
        EXPECT_EQ(std::memcmp(data, "ab", 2), 0);
        EXPECT_EQ(address, component->Containers()->AddressAt(shown));
    }
    EXPECT_EQ(visited, (std::vector<int32_t>{shown, hidden})) << "hidden ones too, unless skipped";
    TContIterator one(component->Containers(), false, shown, false);
    visited.clear();
    while (one.PlusPlus(&address, nullptr, nullptr, 0, nullptr))
        visited.push_back(one.CurrentSlot());
    EXPECT_EQ(visited, std::vector<int32_t>{shown});
}

} // namespace component_life_test
