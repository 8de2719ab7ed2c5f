#include "runtime/active_collections/active_collections.h"

#include "core/collections/object_list_collection.h"
#include "core/lists/object_list.h"
#include "core/tests/kernel_fixture.h"

namespace {

constexpr uint32_t kDocumentsKind = 0x67842;

struct ActiveCollectionsTest : KernelTest {
    void SetUp() override {
        KernelTest::SetUp();
        list = new CObjectList(nullptr, 0, 0, true, 0, 0);
    }
    void TearDown() override {
        list->Release();
        KernelTest::TearDown();
    }
    CObjectList* list = nullptr;
};

TEST_F(ActiveCollectionsTest, ActiveCollectionsGiveTheLivingCollectionAgain) {
    CActiveCollections* registry = CActiveCollections::AcquireInstance();
    auto* owner = new CObject;
    auto make = [&] {
        CObject* c = registry->AcquireCollection(owner, kDocumentsKind);
        if (!c) {
            c = new CObjectListCollection(owner, list);
            registry->RegisterCollection(c, owner, kDocumentsKind);
        }
        return c;
    };
    CObject* first = make();
    CObject* again = make();
    EXPECT_EQ(first, again);
    again->Release();
    EXPECT_EQ(registry->AcquireCollection(owner, 0x1234), nullptr); // another kind

    // A second collection for the same pair replaces the first in the registry.
    auto* second = new CObjectListCollection(owner, list);
    registry->RegisterCollection(second, owner, kDocumentsKind);
    CObject* found = registry->AcquireCollection(owner, kDocumentsKind);
    EXPECT_EQ(found, second);
    found->Release();
    first->Release(); // not registered any more: revoking it changes nothing
    found = registry->AcquireCollection(owner, kDocumentsKind);
    EXPECT_EQ(found, second);
    found->Release();

    // Once the last user lets go the entry goes with it, and the owner's hold with the entry.
    second->Release();
    EXPECT_EQ(registry->AcquireCollection(owner, kDocumentsKind), nullptr);
    CObject* fresh = make();
    EXPECT_NE(fresh, nullptr);
    fresh->Release();
    owner->Release();
    registry->Release();
}

} // namespace
