// The plane list: the last plane in use, its limits and the notices to observers.
#include "extensions/Spreadsheet/model/plane_list.h"

#include "core/kernel/value.h"
#include "core/tests/list_fixture.h"

namespace {

using PlaneListTest = ListTest;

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
    EXPECT_EQ(list->LastPlane(), 1);
    list->SetLastPlane(5);
    list->SetLastPlane(3); // smaller: nothing, no notice
    list->IncrementLastPlane();
    list->DecrementLastPlane();
    EXPECT_EQ(list->LastPlane(), 5);
    const std::vector<std::vector<TSeenChange>> expected = {{{kPlaneNoticeSet, 5, 0}},
                                                            {{kPlaneNoticeIncrement, 6, 0}},
                                                            {{kPlaneNoticeDecrement, 5, 0}}};
    EXPECT_EQ(held.watcher->messages, expected);
}

TEST_F(PlaneListTest, PlanesStopAtTheSheetsLimitsWithANotice) {
    THeldList held;
    CPlaneList* list = held.list;
    list->SetLastPlane(20000);
    EXPECT_EQ(list->LastPlane(), 16000);
    held.watcher->messages.clear();
    list->IncrementLastPlane();
    EXPECT_EQ(list->LastPlane(), 16000);
    ASSERT_EQ(held.watcher->messages.size(), 1u) << "still told";
    CPlaneList* first = new CPlaneList(nullptr);
    first->DecrementLastPlane();
    EXPECT_EQ(first->LastPlane(), 1);
    first->Release();
}

TEST_F(PlaneListTest, ThePlaneCountIsAnsweredUpToTwoHundred) {
    for (const auto& [last, shown] : {std::pair{250, 200}, std::pair{7, 7}}) {
        CPlaneList* list = new CPlaneList(nullptr);
        list->SetLastPlane(static_cast<int16_t>(last));
        TValue count;
        EXPECT_EQ(list->GetProperty(kPropListCount, &count, nullptr, false), 0);
        EXPECT_EQ(count.Type(), kTypeIndex);
        EXPECT_EQ(count.GetIndex(), shown);
        list->Release();
    }
}
