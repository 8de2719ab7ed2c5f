// Addresses of objects of another document carried into a document by cloning each object as
// one piece.
#include "storage/documents/piece_clone.h"

#include "storage/address_lists/fixed_addr_list.h"
#include "storage/address_lists/var_addr_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster_item.h"
#include "storage/item_addresses/address.h"
#include "storage/item_containers/cluster_container.h"
#include "storage/testing/memory_cluster_store.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kClusterType = 0x70636365;

int32_t Uses(Sorvex::IItemRecord* item) {
    return static_cast<XClusterItemRecord*>(item)->ItemUses();
}

// A container with its document.
struct TPlace {
    CMemoryClusterStore* container = new CMemoryClusterStore;
    CMivoDocument* document = new CMivoDocument;
    TPlace() { container->SetDocument(document); }
    ~TPlace() {
        container->Release();
        document->Release();
    }
};

// An object that clones itself as a piece into a new cluster of the place it is told, and names
// the piece there by the part asked for plus 100 (unless told not to).
class TPieceObject final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit TPieceObject(const CObject* owner) : CObject(owner) {}

    // A new object heading a new cluster of the container (its reference is the caller's).
    static TPieceObject* Make(CClusterContainer* container, RClusterItem* cluster) {
        CObject* placeholder = nullptr;
        *cluster = RClusterItem(container, &placeholder, kClusterType, 1);
        auto* object = new TPieceObject(placeholder);
        cluster->SetClusterHead(object, &placeholder);
        return object;
    }

    ~TPieceObject() override {
        if (names) names->Release();
    }

    CObject* Clone(TClonePB* pb) override {
        // The later passes reach the copy (the source in the block's destination); its list
        // of addresses takes them as a component's lists do.
        if (pb->phase == kClonePassTransfer || pb->phase == kClonePassCleanup) {
            if (pb->result != this || pb->destination == this) return pb->result;
            ++(pb->phase == kClonePassTransfer ? transfers : cleanups);
            if (failTransfer && pb->phase == kClonePassTransfer) ThrowError(kStatusBadParameter);
            if (names) names->Clone(pb);
            return pb->result;
        }
        TPieceClonePB* piece = TPieceClonePB::Of(pb);
        if (!piece || pb->phase != 0 || refuse) return pb->result;
        ++clones;
        asked = *piece->inAddress;
        RClusterItem cluster;
        TPieceObject* copy = Make(into, &cluster);
        copy->failTransfer = failTransfer;
        if (registerIn) registerIn->AddClone(this, nullptr, copy, nullptr);
        if (names) {
            TClonePB block;
            block.destination = copy;
            copy->names = static_cast<CFixedAddrList*>(names->Clone(&block));
        }
        if (namesPiece) *piece->outAddress = TAddress(copy, piece->inAddress->Part() + 100);
        pb->result = copy;
        return copy;
    }

    CClusterContainer* into = nullptr;
    bool namesPiece = true;
    bool refuse = false;
    int clones = 0;
    TAddress asked;
    CFixedAddrList* names = nullptr; // one reference, an object of the cluster
    int transfers = 0;
    int cleanups = 0;
    bool failTransfer = false;           // its copies' transfer passes throw
    CMivoDocument* registerIn = nullptr; // enters its copies in that document's clone table
};
TClass TPieceObject::sClass(ClassId(0xF0301), kCObjectClassTag, 0, &TPieceObject::RegisterClass);

class PieceCloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        source = new TPlace;
        target = new TPlace;
        object = TPieceObject::Make(source->container, &cluster);
        object->into = target->container;
        item = cluster.Item().Record();
        fresh = Uses(item);
        item->ChangeUseCount(true); // the use the address's holder has
        held = Uses(item);
        target->document->BeginAddressTransfer(target->container);
    }
    void TearDown() override {
        target->document->EndAddressTransfer();
        object->Release();
        cluster = RClusterItem();
        delete target;
        delete source;
        CClassList::ShutDown();
    }

    TPlace* source = nullptr;
    TPlace* target = nullptr;
    RClusterItem cluster;
    TPieceObject* object = nullptr;
    Sorvex::IItemRecord* item = nullptr;
    int32_t fresh = 0; // the uses of a new cluster's item
    int32_t held = 0;  // with the address's use
};

TEST_F(PieceCloneTest, AnAddressOfAnotherDocumentNamesThePieceOfItsClone) {
    CMivoDocument* document = target->document;
    TAddress address(item, 4);
    ASSERT_TRUE(document->TransferAddress(&address, true));
    EXPECT_EQ(object->clones, 1);
    EXPECT_EQ(object->asked, TAddress(item, 4)) << "the object is asked for the address's piece";
    ASSERT_FALSE(address.IsEmpty());
    EXPECT_NE(address.Item(), item);
    EXPECT_EQ(address.Part(), 104u);
    ASSERT_NE(address.Object(), nullptr);
    EXPECT_TRUE(address.Object()->IsA(TPieceObject::sClass.tag));
    {
        TempRef<CItemContainer> home;
        home.Attach(address.Item()->ItemContainer());
        EXPECT_EQ(home.Get(), target->container);
    }
    // Counting moves the use from the old item to the clone's.
    EXPECT_EQ(Uses(item), held - 1);
    EXPECT_EQ(Uses(address.Item()), fresh + 1);
    // The same address again takes the same clone; the clone's address stays as it is.
    TAddress again(item, 4);
    ASSERT_TRUE(document->TransferAddress(&again, false));
    EXPECT_EQ(again, address);
    EXPECT_EQ(object->clones, 1);
    TAddress ours = address;
    EXPECT_TRUE(document->TransferAddress(&ours, true));
    EXPECT_EQ(ours, address);
    EXPECT_EQ(Uses(address.Item()), fresh + 1);
}

TEST_F(PieceCloneTest, APlainBlockCarryingThePieceKindIsNoPieceBlock) {
    // A nested clone passes its kind on in a plain block, which has no addresses behind it:
    // taken for a piece block, it was read beyond its end.
    TClonePB plain;
    plain.kind = kCloneKindPiece;
    plain.destination = target->document;
    EXPECT_EQ(TPieceClonePB::Of(&plain), nullptr);
    EXPECT_EQ(object->Clone(&plain), nullptr);
    EXPECT_EQ(object->clones, 0);
    TPieceClonePB piece;
    EXPECT_EQ(piece.kind, kCloneKindPiece);
    EXPECT_EQ(TPieceClonePB::Of(&piece), &piece);
    {
        TPieceClonePB inner; // nested inside the other
        EXPECT_EQ(TPieceClonePB::Of(&inner), &inner);
        EXPECT_EQ(TPieceClonePB::Of(&piece), &piece);
    }
    EXPECT_EQ(TPieceClonePB::Of(&piece), &piece);
    piece.kind = 3;
    EXPECT_EQ(TPieceClonePB::Of(&piece), nullptr) << "a block of another kind";
}

TEST_F(PieceCloneTest, AnObjectNamingNoPieceGivesTheSamePartOfItsClone) {
    object->namesPiece = false;
    TAddress address(item, 7);
    ASSERT_TRUE(target->document->TransferAddress(&address, false));
    EXPECT_EQ(address.Part(), 7u);
    EXPECT_NE(address.Item(), item);
    EXPECT_EQ(Uses(item), held) << "without counting no use moves";
}

TEST_F(PieceCloneTest, AFailedCloneEmptiesTheAddressAndGivesTheUseBack) {
    object->refuse = true;
    TAddress address(item, 4);
    EXPECT_FALSE(target->document->TransferAddress(&address, true));
    EXPECT_TRUE(address.IsEmpty());
    EXPECT_EQ(Uses(item), held - 1);
    // CloneByAddr throws where no clone can be made, and takes no use.
    TAddress requested(item, 4);
    EXPECT_THROW(
        {
            try {
                target->document->CloneByAddr(&requested, true);
            } catch (CException* e) {
                e->Release();
                throw 1;
            }
        },
        int);
    EXPECT_EQ(Uses(item), held - 1);
}

TEST_F(PieceCloneTest, ACloneRequestedBeforeIsTheOneTheTransferTakes) {
    TAddress requested(item, 2);
    target->document->CloneByAddr(&requested, true);
    EXPECT_EQ(requested, TAddress(item, 2)) << "the address is left unchanged";
    EXPECT_EQ(Uses(item), held + 1);
    EXPECT_EQ(object->clones, 1);
    const TAddress* mapped = target->document->MappedAddress(requested);
    ASSERT_NE(mapped, nullptr);
    TAddress moved(item, 2);
    ASSERT_TRUE(target->document->TransferAddress(&moved, true));
    EXPECT_EQ(moved, *mapped);
    EXPECT_EQ(object->clones, 1);
    EXPECT_EQ(Uses(item), held);
    // The mappings go with the transfer.
    target->document->EndAddressTransfer();
    EXPECT_EQ(target->document->MappedAddress(requested), nullptr);
}

TEST_F(PieceCloneTest, WithinOneDocumentOnlyAnAddressCloneRequestedForIsCarriedOver) {
    CMivoDocument* document = source->document;
    object->into = source->container;
    document->BeginAddressTransfer(source->container);
    // No copy asked for: an address of the document's own stays as it is.
    TAddress kept(item, 3);
    ASSERT_TRUE(document->TransferAddress(&kept, true));
    EXPECT_EQ(kept, TAddress(item, 3));
    EXPECT_EQ(object->clones, 0);
    EXPECT_EQ(Uses(item), held);
    // A copy asked for is the one the address names after its transfer.
    TAddress requested(item, 2);
    document->CloneByAddr(&requested, true);
    EXPECT_EQ(object->clones, 1);
    TAddress moved = requested;
    ASSERT_TRUE(document->TransferAddress(&moved, true));
    ASSERT_FALSE(moved.IsEmpty());
    EXPECT_NE(moved.Item(), item) << "the copy, not the original";
    EXPECT_EQ(moved.Part(), 102u);
    EXPECT_EQ(object->clones, 1) << "not cloned again";
    EXPECT_EQ(Uses(item), held);
    EXPECT_EQ(Uses(moved.Item()), fresh + 1);
    // The copy's own address stays as it is.
    TAddress again = moved;
    ASSERT_TRUE(document->TransferAddress(&again, false));
    EXPECT_EQ(again, moved);
    document->EndAddressTransfer();
}

TEST_F(PieceCloneTest, ACopyMadeForAnAddressNamesTheCopiesOfWhatItsSourceNamed) {
    // The object keeps, in a list of its cluster, the address of another item of its
    // document: the copy's list must name that item's copy in the target, not the original.
    const RItem other(source->container->MakeItem(4, 0, nullptr));
    object->names = new CFixedAddrList(object, int16_t{0}, 0, int16_t{0}, kAddrListCounting, 0u);
    const TAddress named(other.Record(), 3);
    object->names->InsertBefore(1, &named, nullptr, true);
    const int32_t otherUses = Uses(other.Record());
    CMivoDocument* document = target->document;

    TAddress requested(item, 2);
    document->CloneByAddr(&requested, true);
    const TAddress* mapped = document->MappedAddress(requested);
    ASSERT_NE(mapped, nullptr);
    auto* copy = static_cast<TPieceObject*>(mapped->Object());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->names, nullptr);
    EXPECT_EQ(copy->transfers, 1);
    EXPECT_EQ(copy->cleanups, 1);
    EXPECT_FALSE(copy->names->ListFlags() & kAddrListNotYetTransferred);
    Sorvex::IItemRecord* otherCopy = document->TransferredClone(other.Record());
    ASSERT_NE(otherCopy, nullptr);
    EXPECT_EQ(copy->names->AddressAt(1), TAddress(otherCopy, 3));
    {
        TempRef<CItemContainer> home;
        home.Attach(copy->names->AddressAt(1).Item()->ItemContainer());
        EXPECT_EQ(home.Get(), target->container);
    }
    // The copy's use moved from the original to its copy; the source's list keeps its own.
    EXPECT_EQ(Uses(other.Record()), otherUses);
    EXPECT_EQ(Uses(otherCopy), 2) << "its own first use and the copy's list's";
    EXPECT_EQ(object->names->AddressAt(1), named);
    EXPECT_EQ(object->transfers + object->cleanups, 0) << "the source gets no pass";

    // The transfer taking the clone later makes no copy and runs no pass again.
    TAddress moved(item, 2);
    ASSERT_TRUE(document->TransferAddress(&moved, true));
    EXPECT_EQ(moved, *mapped);
    EXPECT_EQ(object->clones, 1);
    EXPECT_EQ(copy->transfers, 1);
}

TEST_F(PieceCloneTest, ACopyWhosePassesFailedIsNoCloneOfItsAddress) {
    object->failTransfer = true;
    CMivoDocument* document = target->document;
    TAddress requested(item, 2);
    EXPECT_THROW(
        {
            try {
                document->CloneByAddr(&requested, true);
            } catch (CException* e) {
                e->Release();
                throw 1;
            }
        },
        int);
    EXPECT_EQ(object->clones, 1);
    EXPECT_EQ(document->MappedAddress(requested), nullptr);
    EXPECT_EQ(Uses(item), held) << "no use taken";
    // The transfer of the address later makes a copy of its own, with its passes.
    object->failTransfer = false;
    TAddress moved(item, 2);
    ASSERT_TRUE(document->TransferAddress(&moved, true));
    EXPECT_EQ(object->clones, 2);
    auto* copy = static_cast<TPieceObject*>(moved.Object());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transfers, 1);
    EXPECT_EQ(copy->cleanups, 1);
}

TEST_F(PieceCloneTest, ACopyInTheOpenOperationsTableGetsItsPassesFromTheOperationOnce) {
    CMivoDocument* document = target->document;
    object->registerIn = document;
    ASSERT_TRUE(document->CloneControlSelf(0, CMivoDocument::kCloneKindCopy, nullptr));
    TAddress requested(item, 2);
    document->CloneByAddr(&requested, true);
    const TAddress* mapped = document->MappedAddress(requested);
    ASSERT_NE(mapped, nullptr);
    auto* copy = static_cast<TPieceObject*>(mapped->Object());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transfers + copy->cleanups, 0) << "none before the operation closes";
    EXPECT_TRUE(document->CloneControlSelf(1, CMivoDocument::kCloneKindCopy, nullptr));
    EXPECT_EQ(copy->transfers, 1);
    EXPECT_EQ(copy->cleanups, 1);
}

} // namespace
