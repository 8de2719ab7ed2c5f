// The plane list: the last plane in use, its limits and the notices to observers.
#include "extensions/Spreadsheet/model/plane_list.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"

#include <cstring>
#include "core/tests/list_fixture.h"

namespace {

using PlaneListTest = ListTest;

// The fixture owns one reference to the list and one to the watcher. Construction registers the
// watcher, so a test sees the notices from its first call on. The list is released first, while
// the fixture's own reference still keeps its observer alive.
struct THeldList {
    CPlaneList* list = new CPlaneList(nullptr);
    CChangeWatcher* watcher = new CChangeWatcher;
    THeldList() { list->AddObserver(watcher); }
    ~THeldList() {
        list->Release();
        watcher->Release();
    }
};

} // namespace

TEST_F(PlaneListTest, LastPlaneChangesAreToldToObservers) {
    THeldList held;
    CPlaneList* list = held.list;
    // A list that was never set starts at plane 1, which is also the lower limit tested below.
    EXPECT_EQ(list->LastPlane(), 1);
    list->SetLastPlane(5);
    list->SetLastPlane(3); // smaller: nothing, no notice
    // The calls take the last plane from 5 to 6 and back to 5. Had the smaller value been
    // accepted, they would end at 3.
    list->IncrementLastPlane();
    list->DecrementLastPlane();
    EXPECT_EQ(list->LastPlane(), 5);
    // Each outer entry is one message and holds the changes it carried. The second number is the
    // last plane after the change: 5, then 6, then 5. The ignored call leaves no entry, so a
    // fourth message would fail the comparison.
    const std::vector<std::vector<TSeenChange>> expected = {{{kPlaneNoticeSet, 5, 0}},
                                                            {{kPlaneNoticeIncrement, 6, 0}},
                                                            {{kPlaneNoticeDecrement, 5, 0}}};
    EXPECT_EQ(held.watcher->messages, expected);
}

TEST_F(PlaneListTest, PlanesStopAtTheSheetsLimitsWithANotice) {
    THeldList held;
    CPlaneList* list = held.list;
    // A value above the limit is cut to 16000, not refused.
    list->SetLastPlane(20000);
    EXPECT_EQ(list->LastPlane(), 16000);
    // Clearing drops the notice from the call above, so the size checked below counts the
    // increment alone.
    held.watcher->messages.clear();
    list->IncrementLastPlane();
    EXPECT_EQ(list->LastPlane(), 16000);
    ASSERT_EQ(held.watcher->messages.size(), 1u) << "still told";
    CPlaneList* first = new CPlaneList(nullptr);
    // At the lower end a decrement of a new list stays at 1.
    first->DecrementLastPlane();
    EXPECT_EQ(first->LastPlane(), 1);
    first->Release();
}

TEST_F(PlaneListTest, ThePlaneCountIsAnsweredUpToTwoHundred) {
    // The property is capped while the stored last plane is not: 250 planes answer 200, and 7,
    // below the cap, is answered as it is.
    for (const auto& [last, shown] : {std::pair{250, 200}, std::pair{7, 7}}) {
        CPlaneList* list = new CPlaneList(nullptr);
        list->SetLastPlane(static_cast<int16_t>(last));
        TValue count;
        EXPECT_EQ(list->GetProperty(kPropListCount, &count, nullptr, false), 0);
        // The count comes back as an index value, although the last plane itself is a 16-bit
        // integer.
        EXPECT_EQ(count.Type(), kTypeIndex);
        EXPECT_EQ(count.GetIndex(), shown);
        list->Release();
    }
}

TEST_F(PlaneListTest, TheLastPlaneIsAPersistentField) {
    const int32_t c = CPlaneList::sClass.classIndex;
    ASSERT_GT(c, 0);
    const TClassRecord* record = gClassList->Record(c);
    ASSERT_NE(record, nullptr);
    const TFieldRecord* found = nullptr;
    // The field is looked up by its tag, so its position among the record's fields doesn't matter.
    for (const TFieldRecord& f : record->fields)
        if (f.fieldTag == kFieldPlaneListLastPlane) found = &f;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->typeId, kTypeInt16);
    CPlaneList* list = new CPlaneList(nullptr);
    list->SetLastPlane(321);
    int16_t stored = 0;
    // The bytes are read straight from the object at the registered offset, bypassing the
    // accessor. 321 is 0x0141, with two different non-zero bytes, so an offset that is one byte
    // off is unlikely to pass.
    std::memcpy(&stored, reinterpret_cast<const uint8_t*>(list) + found->offset, sizeof stored);
    EXPECT_EQ(stored, 321) << "the field's offset is the last plane's";
    list->Release();
}

TEST_F(PlaneListTest, NameAndNumberAreAnsweredFromTheParameter) {
    CPlaneList* list = new CPlaneList(nullptr);
    CStr* name = new CStr("Plane 3");
    TValue parameter(name, kCStrClassTag);
    // From here on the test uses this pointer only as an address to compare with the answer's
    // string.
    name->Release();
    TValue answer;
    EXPECT_EQ(list->GetProperty(kPropPlaneName, &answer, &parameter, false), 0);
    CObject* copy = answer.ObjectPayload();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsA(kCStrClassTag));
    EXPECT_NE(copy, name) << "a new string";
    EXPECT_TRUE(answer.Equal(parameter));
    TValue none;
    // A missing parameter is not an error: the call still returns 0 and leaves the answer empty.
    EXPECT_EQ(list->GetProperty(kPropPlaneName, &none, nullptr, false), 0);
    EXPECT_TRUE(none.IsEmpty());

    // Plane number 7 is handed back, while 0 gives an empty answer with the same success status.
    // Callers therefore have to look at the value, not the status.
    for (const auto& [given, answered] : {std::pair{7, true}, std::pair{0, false}}) {
        TValue number(kTypeInt16, static_cast<uint16_t>(given));
        TValue out;
        EXPECT_EQ(list->GetProperty(kPropPlaneNumber, &out, &number, false), 0);
        EXPECT_EQ(!out.IsEmpty(), answered) << given;
        if (answered) {
            EXPECT_EQ(out.Type(), kTypeInt16);
            EXPECT_EQ(out.GetInt16(), given);
        }
    }
    list->Release();
}

TEST_F(PlaneListTest, ChainElementAndContainerRecordsAreRegisteredWithTheirFields) {
    struct Field {
        uint32_t tag;
        uint32_t type;
        int16_t offset;
        uint8_t count;
    };
    struct Case {
        TStruct* record;
        uint32_t baseTag;
        int16_t version;
        int16_t size;
        std::vector<Field> fields;
    };
    const Case cases[] = {
        {&TSpPipePart::sStruct,
         0x0146D040,
         2,
         48,
         {{0x0165B815, 0x01659040, 16, 0},
          {0x0165B825, 0x00034080, 24, 0},
          {0x0165B835, 0x000368C0, 26, 22}}},
        {&TSpContainerData::sStruct,
         0,
         0,
         14,
         {{0x0165C015, 0x00034080, 0, 0},
          {0x0165C025, 0x0003B880, 2, 0},
          {0x0165C035, 0x01658040, 4, 0},
          {0x0165C045, 0x01658840, 8, 0}}},
    };
    for (const Case& c : cases) {
        // All cases share the expectations below, so a failure message names the record by its tag
        // in hex.
        SCOPED_TRACE(testing::Message() << std::hex << c.record->tag);
        EXPECT_FALSE(c.record->IsClass());
        EXPECT_EQ(c.record->baseTag, c.baseTag);
        EXPECT_EQ(c.record->version, c.version);
        // Looking the tag up has to lead to this very descriptor object, not to an equal one.
        EXPECT_EQ(TStruct::FindClassInfo(c.record->tag), c.record);
        ASSERT_GT(c.record->classIndex, 0);
        EXPECT_EQ(gClassList->InstanceSize(c.record->classIndex), c.size);
        const TClassRecord* record = gClassList->Record(c.record->classIndex);
        ASSERT_NE(record, nullptr);
        // This has to stop the test on a mismatch, because the loop indexes both vectors with one
        // counter.
        ASSERT_EQ(record->fields.size(), c.fields.size());
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(record->fields[i].fieldTag, c.fields[i].tag);
            EXPECT_EQ(record->fields[i].offset, c.fields[i].offset);
            EXPECT_EQ(record->fields[i].count, c.fields[i].count);
            // For embedded fields only tag, offset and count are compared; the type given in the
            // table is not checked.
            if (!(record->fields[i].kindFlags & kFieldEmbedded)) {
                EXPECT_EQ(record->fields[i].typeId, c.fields[i].type);
            }
        }
    }
}

TEST_F(PlaneListTest, ACloneKeepsTheLastPlane) {
    CPlaneList* list = new CPlaneList(nullptr);
    list->SetLastPlane(42);
    CObject* made = list->SimpleClone(nullptr, 0, 0);
    auto* copy = dynamic_cast<CPlaneList*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->LastPlane(), 42);
    EXPECT_EQ(copy->Owner(), nullptr);
    // Changing the copy and then reading the original shows that they share no state.
    copy->IncrementLastPlane();
    EXPECT_EQ(list->LastPlane(), 42) << "the two change apart";
    // This also releases the copy, since both pointers name the same object.
    made->Release();
    list->Release();
}

// A plane list made from its stored form belongs to the cluster it was read from, so that the
// cluster's next write keeps it and its last plane.
TEST_F(PlaneListTest, AStoredPlaneListBelongsToTheClusterItWasReadFrom) {
    TStruct* d = TStruct::FindClassInfo(kCPlaneListClassTag);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->constructFn, nullptr);
    TTestClusterItem cluster;
    RItem handle = cluster.Handle();
    // The object is built through the registered function, with a handle to the item and the
    // instance size, as a class descriptor offers it. Calling the constructor directly would not
    // test the registration.
    CObject* made = d->constructFn(handle, TClassInstanceSize(sizeof(CPlaneList)));
    ASSERT_TRUE(CObject::IsA(made, kCPlaneListClassTag));
    EXPECT_NE(made->ClusterItem(), nullptr);
    // Membership shows in two places, the item pointer and this flag, and both have to be set.
    EXPECT_TRUE(made->Flags() & kObjInCluster);
    made->Release();
}
