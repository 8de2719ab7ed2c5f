/*
 * Checks the container around a tree and the service that makes it: when the modified flag rises,
 * how a root is replaced, how a requested update reaches objects with a persistent form, and which
 * requests are refused. Change notices travel from a value up through its parents to the
 * container, and stop once the tree is no longer its root. The update goes the other way, from the
 * root down, and must end on trees that refer to themselves. The service answers null for some
 * requests and throws for others, so both are pinned down.
 */
#include "core/collections/collection_container.h"

#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "core/kernel/stream.h"
#include "core/tests/collection_fixture.h"
#include "core/tests/exception_expect.h"

#include <string>
#include <vector>

using namespace Sorvex;

namespace {

using CollectionContainer = CollectionTest;

TEST_F(CollectionContainer, ModifiedFlagFollowsRealChangesOnly) {
    TempRef<ICollectionContainer> c(
        static_cast<ICollectionContainer*>(service->CreateContainer(IID_ICollectionContainer, 0)));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->IsModified());
    EXPECT_EQ(c->AcquireRoot(IID_IVLUnknown), nullptr);
    EXPECT_EQ(TextOf(c.Get()), ""); // no root: nothing written

    TempRef<IMutableDictionary> root(static_cast<IMutableDictionary*>(
        c->CreateRoot(kCollectionKindDictionary, IID_IMutableDictionary)));
    ASSERT_TRUE(root);
    // Making the root is no change in itself; adding a member to it is.
    EXPECT_FALSE(c->IsModified());
    TempRef<IMutableArray> list(static_cast<IMutableArray*>(
        root->SetNew(1, kCollectionKindArray, IID_IMutableArray, false)));
    EXPECT_TRUE(c->IsModified());
    c->ClearModified();
    // A notice from deep in the tree reaches the container.
    TempRef<IMutableDictionary> inner(static_cast<IMutableDictionary*>(
        list->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary)));
    // Appending the inner dictionary raised the flag, so it is cleared again to leave the boolean
    // two levels down as the only cause.
    c->ClearModified();
    inner->SetBoolean(2, true, false);
    EXPECT_TRUE(c->IsModified());
    EXPECT_EQ(TextOf(c.Get()), "{1=[{2=b:1}]}");

    // A second root lets the first go: the old tree no longer reaches the container.
    TempRef<IMutableArray> second(
        static_cast<IMutableArray*>(c->CreateRoot(kCollectionKindArray, IID_IMutableArray)));
    c->ClearModified();
    // `inner` and `root` are still alive through the references held here; only their tie to the
    // container is cut.
    inner->SetBoolean(3, true, false);
    root->SetInteger(4, 4, false);
    EXPECT_FALSE(c->IsModified());
    EXPECT_EQ(root->AcquireContainer(IID_ICollectionContainer), nullptr);
    EXPECT_EQ(TextOf(c.Get()), "[]");

    // A kind that makes nothing leaves no root.
    EXPECT_EQ(c->CreateRoot(kCollectionKindByteString, IID_IVLUnknown), nullptr);
    EXPECT_EQ(c->AcquireRoot(IID_IVLUnknown), nullptr);
    // The flag has stayed clear since before the failed CreateRoot, so neither that call nor a
    // change to the former root raises it.
    second->AppendInteger(1);
    EXPECT_FALSE(c->IsModified());
}

TEST_F(CollectionContainer, InterfacesOfTheContainer) {
    // An interface the container does not offer gives null, not an error.
    TempRef<IVLUnknown> none(service->CreateContainer(IID_IArray, 0));
    EXPECT_FALSE(none);
    TempRef<ICollectionContainer> c(
        static_cast<ICollectionContainer*>(service->CreateContainer(IID_ICollectionContainer, 0)));
    TempRef<IVLUnknown> serialize(c->AcquireInterface(IID_ICollectionSerialize));
    EXPECT_TRUE(serialize);
    // A container can be serialized like a value but is not a collection object itself.
    TempRef<IVLUnknown> object(c->AcquireInterface(IID_ICollectionObject));
    EXPECT_FALSE(object);
    TempRef<IVLUnknown> names(c->AcquireNameAtoms(IID_INameAtoms));
    EXPECT_TRUE(names);
}

// An object with a persistent form: counts its updates and writes them into its dictionary.
class XTestFileReference final : public XBase<TInterfaceList<IUpdatePersistent>> {
public:
    explicit XTestFileReference(IMutableDictionary* home) : dictionary(home) {}
    void UpdatePersistentData() override {
        ++updates;
        // Writes into the tree while the update is walking it, so the walk has to bear a new entry
        // in the very dictionary that holds this object.
        dictionary->SetInteger(100, updates, false);
    }
    int32_t updates = 0;
    IMutableDictionary* dictionary; // no reference: the dictionary holds this object
};

TEST_F(CollectionContainer, PersistentUpdateReachesEveryObjectOnceWhenRequested) {
    TempRef<ICollectionContainer> c;
    TempRef<IMutableDictionary> root =
        NewRoot<IMutableDictionary>(c, kCollectionKindDictionary, IID_IMutableDictionary);
    TempRef<IMutableDictionary> home(static_cast<IMutableDictionary*>(
        root->SetNew(1, kCollectionKindDictionary, IID_IMutableDictionary, false)));
    TempRef<XTestFileReference> reference(new XTestFileReference(home.Get()));
    home->SetObject(2, static_cast<IUpdatePersistent*>(reference.Get()));

    // Below a transient entry: the object is updated, its members are not walked.
    TempRef<IMutableDictionary> hidden(static_cast<IMutableDictionary*>(
        root->SetNew(3, kCollectionKindDictionary, IID_IMutableDictionary, true)));
    TempRef<XTestFileReference> below(new XTestFileReference(hidden.Get()));
    hidden->SetObject(4, static_cast<IUpdatePersistent*>(below.Get()));
    // `direct` is entry 5 of the root and merely writes into `hidden`, so it is updated, while
    // `below`, inside the transient dictionary, is not.
    TempRef<XTestFileReference> direct(new XTestFileReference(hidden.Get()));
    root->SetObject(5, static_cast<IUpdatePersistent*>(direct.Get()));

    // An array that refers back to the root and to itself is walked to an end.
    TempRef<IMutableArray> loop(static_cast<IMutableArray*>(
        root->SetNew(6, kCollectionKindArray, IID_IMutableArray, false)));
    loop->AppendObject(root.Get());
    loop->AppendObject(loop.Get());
    // The second way to `reference`, besides entry 2 of `home`; one pass must still update it only
    // once.
    loop->AppendObject(static_cast<IUpdatePersistent*>(reference.Get()));

    c->ClearModified();
    EXPECT_FALSE(c->UpdatePersistent()); // not requested: nothing
    EXPECT_EQ(reference->updates, 0);
    // The request is made through the container as found from a nested dictionary, which has to be
    // the same one as `c`.
    TempRef<ICollectionContainer> found(
        static_cast<ICollectionContainer*>(home->AcquireContainer(IID_ICollectionContainer)));
    found->RequestPersistentUpdate();
    // False here too, although objects were updated, so the answer does not tell whether the pass
    // ran.
    EXPECT_FALSE(c->UpdatePersistent());
    EXPECT_EQ(reference->updates, 1);
    EXPECT_EQ(direct->updates, 1);
    EXPECT_EQ(below->updates, 0);
    EXPECT_TRUE(c->IsModified()); // the reference wrote its form into the tree
    // The count written under key 100 during the first pass.
    EXPECT_EQ(home->GetInteger(100, 0), 1);
    c->UpdatePersistent(); // stays requested
    EXPECT_EQ(reference->updates, 2);

    // Index 1 goes first, so that removing it does not shift index 0.
    loop->RemoveAt(1); // break the cycles so that the tree can go
    loop->RemoveAt(0);
}

TEST_F(CollectionContainer, ServiceMakesLooseValuesAndRefusesOtherFormats) {
    // The first three kinds make nothing. An integer can be made but does not offer the boolean
    // interface, and that gives null as well.
    EXPECT_EQ(service->CreateObject(kCollectionKindByteString, IID_IVLUnknown, 0), nullptr);
    EXPECT_EQ(service->CreateObject(12, IID_IVLUnknown, 0), nullptr);
    EXPECT_EQ(service->CreateObject(0, IID_IVLUnknown, 0), nullptr);
    EXPECT_EQ(service->CreateObject(kCollectionKindInteger, IID_ICollectionBoolean, 0), nullptr);
    TempRef<IMutableArray> loose(static_cast<IMutableArray*>(
        service->CreateObject(kCollectionKindArray, IID_IMutableArray, 0)));
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->AcquireParent(IID_IVLUnknown), nullptr);

    // Another format fails before the file or stream is touched (null would crash otherwise).
    EXPECT_ERROR_STATUS(service->ReadContainer(nullptr, 2, IID_ICollectionContainer, 0),
                        kStatusCollectionBadFormat);
    EXPECT_ERROR_STATUS(service->ReadContainerFromStream(nullptr, 0, IID_ICollectionContainer, 0),
                        kStatusCollectionBadFormat);
}

TEST_F(CollectionContainer, ServiceFactoryRefusesAggregationAndIsOneService) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    ASSERT_TRUE(factories);
    // The registry is passed as the outer object, and the factory throws instead of answering
    // null.
    EXPECT_ERROR_STATUS(
        factories->CreateInstance(CLSID_XSimpleCollectionService, registry.Get(), IID_IVLUnknown),
        kStatusBadParameter);
    TempRef<ICollectionService> again(AcquireCollectionService());
    // Both pointers are to the same interface, so equality means that one service is shared.
    EXPECT_EQ(again.Get(), service.Get());
    TempRef<IVLUnknown> other(service->AcquireInterface(IID_ICollectionContainer));
    EXPECT_FALSE(other);
}

} // namespace
