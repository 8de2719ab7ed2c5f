/*
 * Checks a collection object that presents an object list through a count property and an item
 * message. The fixture builds a list of three objects for each test, and Item wraps the message
 * round trip into a status and an object pointer. The tests also cover an empty, a null and an
 * already released list, and the hook called when a collection goes away.
 */
#include "core/collections/object_list_collection.h"

#include "core/kernel/exception.h"
#include "core/lists/list.h"
#include "core/kernel/message.h"
#include "core/lists/object_list.h"
#include "core/kernel/value.h"

#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <vector>

namespace {

struct ObjectListCollectionTest : KernelTest {
    void SetUp() override {
        KernelTest::SetUp();
        list = new CObjectList(nullptr, 0, 0, true, 0, 0);
        for (int i = 0; i < 3; ++i) {
            auto* o = new CObject;
            // Positions count from one, so Count() + 1 is the place after the last element: with
            // two objects held, the third goes in at 3.
            list->InsertBefore(list->Count() + 1, o, true);
            o->Release();
        }
    }
    void TearDown() override {
        // Null when the test has already released the list itself.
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
        // The result element goes in empty before sending; the answer is read back from the
        // message's element, not from this local.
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

    // The list holds 3 objects, so 4 is the first index past the end.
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
    // Cleared so that TearDown does not release the list a second time.
    list = nullptr;
    TValue count;
    EXPECT_EQ(collection->GetProperty(kPropCollectionCount, &count, nullptr, false),
              kStatusNotAvailable);
    CObject* answer = nullptr;
    const int32_t first = 1;
    EXPECT_EQ(Item(collection, &first, &answer), kStatusNotAvailable);
    collection->Release(); // frees the list's remains with the last hold
}

TEST_F(ObjectListCollectionTest, NullListFails) {
    // A constructor has no status to return, so the null list has to surface as an error.
    EXPECT_ERROR_STATUS(new CObjectListCollection(nullptr, nullptr), kStatusMissing);
}

// The hook is a plain function pointer without a context argument, so the record has to live at
// file scope.
std::vector<CObject*> sRevoked;
void NoteRevoked(CObject* collection) {
    sRevoked.push_back(collection);
}

TEST_F(ObjectListCollectionTest, AGoingCollectionLeavesTheRegistry) {
    void (*const installed)(CObject*) = gRevokeActiveCollection;
    gRevokeActiveCollection = &NoteRevoked;
    sRevoked.clear();
    auto* collection = new CObjectListCollection(nullptr, list);
    EXPECT_TRUE(sRevoked.empty());
    collection->Release();
    // The pointer is compared as an address and not followed. A failed EXPECT does not leave the
    // test, so the saved hook is put back below either way.
    EXPECT_EQ(sRevoked, std::vector<CObject*>{collection});
    gRevokeActiveCollection = installed;
    sRevoked.clear();
}

} // namespace
