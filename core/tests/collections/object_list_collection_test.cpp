#include "core/collections/object_list_collection.h"

#include "core/kernel/exception.h"
#include "core/lists/list.h"
#include "core/kernel/message.h"
#include "core/lists/object_list.h"
#include "core/kernel/value.h"
#include "runtime/active_collections.h"

#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

namespace {

constexpr uint32_t kDocumentsKind = 0x67842;

struct ObjectListCollectionTest : KernelTest {
    void SetUp() override {
        KernelTest::SetUp();
        list = new CObjectList(nullptr, 0, 0, true, 0, 0);
        for (int i = 0; i < 3; ++i) {
            auto* o = new CObject;
            list->InsertBefore(list->Count() + 1, o, true);
            o->Release();
        }
    }
    void TearDown() override {
        if (list) list->Release();
        KernelTest::TearDown();
    }

    // Sends the element message; the answer and the value it left in the result element.
    int32_t Item(CObject* collection, const int32_t* index, CObject** answer) {
        TMessage m(kMsgCollectionItem, nullptr);
        TValue empty;
        if (index) {
            TValue i;
            i.Set(kTypeInt32, static_cast<uintptr_t>(*index));
            m.AddElement(kParamCollectionIndex, &i, true);
        }
        m.AddElement(kParamCollectionResult, &empty, true);
        const int32_t status = collection->Message(&m);
        TValue* result = m.LookupParameter(kParamCollectionResult);
        *answer = result ? result->ObjectPayload() : nullptr;
        return status;
    }

    CObjectList* list = nullptr;
};

TEST_F(ObjectListCollectionTest, CountAndItemsOfTheList) {
    auto* collection = new CObjectListCollection(nullptr, list);
    TValue count;
    EXPECT_EQ(collection->GetProperty(kPropCollectionCount, &count, nullptr, false),
              kStatusPropertyAdded);
    EXPECT_EQ(count.GetInt32(), 3);

    CObject* answer = nullptr;
    const int32_t second = 2;
    EXPECT_EQ(Item(collection, &second, &answer), 0);
    EXPECT_EQ(answer, list->At(2));
    EXPECT_EQ(Item(collection, nullptr, &answer), 0);
    EXPECT_EQ(answer, collection); // no index: the collection itself

    const int32_t beyond = 4;
    EXPECT_ERROR_STATUS(Item(collection, &beyond, &answer), kStatusBadListIndex);

    // A count request with a parameter is the object root's business.
    TValue parameter;
    parameter.Set(kTypeInt32, 1);
    EXPECT_EQ(collection->GetProperty(kPropCollectionCount, &count, &parameter, false),
              kStatusRefused);
    collection->Release();
}

TEST_F(ObjectListCollectionTest, EmptyListCountsZero) {
    auto* empty = new CObjectList(nullptr, 0, 0, true, 0, 0);
    auto* collection = new CObjectListCollection(nullptr, empty);
    TValue count;
    EXPECT_EQ(collection->GetProperty(kPropCollectionCount, &count, nullptr, false),
              kStatusPropertyAdded);
    EXPECT_EQ(count.GetInt32(), 0);
    collection->Release();
    empty->Release();
}

TEST_F(ObjectListCollectionTest, AGoneListIsReportedNotRead) {
    auto* collection = new CObjectListCollection(nullptr, list);
    list->Release(); // the zombie hold keeps its memory, not its life
    list = nullptr;
    TValue count;
    EXPECT_EQ(collection->GetProperty(kPropCollectionCount, &count, nullptr, false),
              kStatusObjectGone);
    CObject* answer = nullptr;
    const int32_t first = 1;
    EXPECT_EQ(Item(collection, &first, &answer), kStatusObjectGone);
    collection->Release(); // frees the list's remains with the last hold
}

TEST_F(ObjectListCollectionTest, NullListFails) {
    EXPECT_ERROR_STATUS(new CObjectListCollection(nullptr, nullptr), kStatusMissing);
}

TEST_F(ObjectListCollectionTest, ActiveCollectionsGiveTheLivingCollectionAgain) {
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
