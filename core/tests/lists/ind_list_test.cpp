#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/ind_list.h"
#include "core/tests/exception_expect.h"
#include "core/lists/list32.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/kernel/value.h"
#include "core/tests/application_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class IndListTest : public ::testing::Test {
protected:
    void SetUp() override { CClassList::FirstStart(); }
    void TearDown() override { CClassList::ShutDown(); }
};

// Passes the odd indexes of the observed list.
bool OddIndexes(TListFilterData* data) {
    if (data->code != kFilterTestInsert) return false;
    auto* d = reinterpret_cast<TIndListTestData*>(data);
    d->result = (d->index & 1) != 0;
    return true;
}

// Passes the elements of the observed 32-bit list whose value is even.
bool EvenValues(TListFilterData* data) {
    if (data->code != kFilterTestInsert) return false;
    auto* d = reinterpret_cast<TIndListTestData*>(data);
    d->result = (static_cast<CList32*>(d->observed)->At(d->index) % 2) == 0;
    return true;
}

std::vector<int32_t> Indexes(CIndList* list) {
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= list->Count(); ++i)
        v.push_back(list->At(i));
    return v;
}

} // namespace

TEST_F(IndListTest, FilteredViewFollowsInsertionsAndDeletions) {
    auto* observed = new CList32(nullptr, 0, 0, 0, 0);
    for (int32_t v = 10; v <= 50; v += 10)
        observed->InsertBefore(observed->Count() + 1, v, true);
    auto* view = new CIndList(nullptr, observed, 0, 0, 0, 0);
    view->SetFilter(&OddIndexes);
    view->RebuildIndirection();
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{1, 3, 5}));

    // An insertion at 2 moves the later indexes; the new element 2 is tested (and fails).
    observed->InsertBefore(2, 15, true);
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{1, 4, 6}));
    // A deletion removes its element and moves the later ones back.
    observed->DeleteAt(4);
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{1, 5}));
    // An insertion at an odd place is tested and taken (appended: this view is not sorted).
    observed->InsertBefore(3, 99, true);
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{1, 6, 3}));
    view->Release();
    observed->Release();
}

// A row of the view's own (a negative entry, as a folder above the observed elements) stays as
// it is through insertions and deletions in the observed list and through rebuilds.
TEST_F(IndListTest, OwnEntriesOutliveTheObservedListsChanges) {
    auto* observed = new CList32(nullptr, 0, 0, 0, 0);
    for (int32_t v = 10; v <= 50; v += 10)
        observed->InsertBefore(observed->Count() + 1, v, true);
    for (const uint16_t flags : {uint16_t{0}, kIndListIncremental, kIndListChainLookup}) {
        auto* view = new CIndList(nullptr, observed, 0, flags, 0, 0);
        view->SetFilter(&OddIndexes);
        view->RebuildIndirection();
        view->InsertBefore(1, -1, true);
        ASSERT_EQ(Indexes(view), (std::vector<int32_t>{-1, 1, 3, 5})) << flags;
        observed->InsertBefore(1, 5, true); // index 1 passes; the others move up
        EXPECT_EQ(Indexes(view), (std::vector<int32_t>{-1, 2, 4, 6, 1})) << flags;
        observed->DeleteAt(1);
        EXPECT_EQ(Indexes(view), (std::vector<int32_t>{-1, 1, 3, 5})) << flags;
        view->RebuildIndirection();
        EXPECT_EQ(view->At(1), -1) << flags;
        EXPECT_EQ(view->Count(), 4) << flags;
        view->Release();
    }
    observed->Release();
}

TEST_F(IndListTest, SortedByTheObservedElements) {
    auto* observed = new CList32(nullptr, 0, 0, 0, 0);
    for (int32_t v : {40, 7, 12, 3, 8, 20})
        observed->InsertBefore(observed->Count() + 1, v, true);
    auto* view = new CIndList(nullptr, observed, 0, kListKeepSorted, 0, 0);
    view->SetFilter(&EvenValues);
    view->RebuildIndirection();
    // Even values 40, 12, 8, 20 at 1, 3, 5, 6, in the order of their values.
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{5, 3, 6, 1}));
    // A change of an element is followed: 7 becomes 2 and joins the view in its place.
    observed->ReplaceAt(2, 2);
    observed->NotifyChangeAt(2, 0);
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{2, 5, 3, 6, 1}));
    // A changed element that no longer passes leaves.
    observed->ReplaceAt(5, 9);
    observed->NotifyChangeAt(5, 0);
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{2, 3, 6, 1}));
    view->Release();
    observed->Release();
}

TEST_F(IndListTest, IncrementalRebuildAndValueAccess) {
    auto* names = new CStrList(nullptr, 0, 0, 0);
    for (const char* n : {"b", "a", "c"})
        names->InsertInOrder(CStr(n));
    auto* view = new CIndList(nullptr, names, 0, kListKeepSorted | kIndListIncremental, 7, 0);
    EXPECT_EQ(view->RefCon(), 7);
    view->RebuildIndirection();
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{2, 1, 3})) << "sorted by the names";
    TValue v;
    view->VGetAt(1, &v);
    auto* s = dynamic_cast<CStr*>(v.ObjectPayload());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ToUTF8(), "a");
    // Element properties are asked of the observed element.
    TValue part(kTypeIndex, uintptr_t{1});
    TValue name;
    EXPECT_EQ(view->GetProperty(kPropElementValue, &name, &part, false), 0);
    TSafeObjPtr first(name.AcquireStr());
    EXPECT_EQ(static_cast<CStr*>(first.Get())->ToUTF8(), "a");
    // Deleting through the view deletes in the observed list, and the view follows.
    view->DeleteAt(1);
    EXPECT_EQ(names->Count(), 2);
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{1, 2}));
    view->Release();
    names->Release();
}

TEST_F(IndListTest, LetsGoOfAnObservedListThatIsDeleted) {
    auto* observed = new CList32(nullptr, 0, 0, 0, 0);
    observed->InsertBefore(1, 5, true);
    auto* view = new CIndList(nullptr, observed, 0, 0, 0, 0);
    view->RebuildIndirection();
    EXPECT_EQ(view->Count(), 1);
    observed->Release(); // the view still holds it
    EXPECT_EQ(view->ObservedList(), observed);
    view->SetObservedList(nullptr);
    EXPECT_EQ(view->Count(), 0);
    EXPECT_EQ(view->ObservedList(), nullptr);
    // Messages from lists it does not observe are not its own.
    auto* other = new CList32(nullptr, 0, 0, 0, 0);
    TListChangeInfo info;
    EXPECT_EQ(view->ListChange(other, &info), 0x3B018);
    other->Release();
    view->Release();
}

namespace {

CList32* ListOf(std::initializer_list<int32_t> values) {
    auto* list = new CList32(nullptr, 0, 0, 0, 0);
    for (int32_t v : values)
        list->InsertBefore(list->Count() + 1, v, true);
    return list;
}

constexpr int32_t kGroup1 = 1 << kIndChainShift;
constexpr int32_t kMarker0 = static_cast<int32_t>(kIndGroupMarker);

// Passes only the elements of the second list of the chain.
bool SecondListOnly(TListFilterData* data) {
    if (data->code != kFilterTestInsert) return false;
    auto* d = reinterpret_cast<TIndListTestData*>(data);
    d->result = d->chainPosition == 1;
    return true;
}

int32_t ValueAt(CIndList* view, int32_t i) {
    TValue v;
    view->VGetAt(i, &v);
    return static_cast<int32_t>(v.payload);
}

} // namespace

TEST_F(IndListTest, ChainObservationWithGroupMarkers) {
    CList32* a = ListOf({10, 20});
    CList32* b = ListOf({30, 40, 50});
    a->SetNextList(b);
    auto* view = new CIndList(nullptr, a, 0, kIndListChainObserved | kIndListChainGroups, 0, 0);
    EXPECT_TRUE(view->ListFlags() & kIndListChainLookup) << "chain observation looks up 24 bits";
    view->RebuildIndirection();
    EXPECT_EQ(Indexes(view),
              (std::vector<int32_t>{1, 2, kMarker0, kGroup1 | 1, kGroup1 | 2, kGroup1 | 3}));
    EXPECT_EQ(ValueAt(view, 5), 40) << "elements are read from their own list";
    EXPECT_TRUE(view->IsMarkerAt(3));
    TValue v;
    EXPECT_ERROR_STATUS(view->VGetAt(3, &v), kStatusBadListIndex); // a marker is no element

    // A change of the second list moves only that group's indexes.
    b->InsertBefore(1, 35, true);
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{1, 2, kMarker0, kGroup1 | 2, kGroup1 | 3,
                                                   kGroup1 | 4, kGroup1 | 1}));
    a->DeleteAt(1);
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{1, kMarker0, kGroup1 | 2, kGroup1 | 3,
                                                   kGroup1 | 4, kGroup1 | 1}));
    // A group that empties loses its marker.
    a->DeleteAt(1);
    EXPECT_EQ(Indexes(view),
              (std::vector<int32_t>{kGroup1 | 2, kGroup1 | 3, kGroup1 | 4, kGroup1 | 1}));
    // Deleting through the view deletes in the element's own list.
    view->DeleteAt(4);
    EXPECT_EQ(b->Count(), 3);
    EXPECT_EQ(b->At(1), 30);

    // The filter learns the chain position.
    view->SetFilter(&SecondListOnly);
    a->InsertBefore(1, 60, true);
    EXPECT_EQ(view->Count(), 3) << "the new element of the first list is refused";
    view->Release();
    a->Release();
    b->Release();
}

TEST_F(IndListTest, SortedChainKeepsGroupsInChainOrder) {
    CList32* a = ListOf({30, 10});
    CList32* b = ListOf({20, 5});
    a->SetNextList(b);
    auto* view = new CIndList(nullptr, a, 0,
                              kListKeepSorted | kIndListChainObserved | kIndListChainGroups, 0, 0);
    view->RebuildIndirection();
    // Each group in the order of its list's values; the marker closes the first group.
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{2, 1, kMarker0, kGroup1 | 2, kGroup1 | 1}));
    b->InsertBefore(3, 1, true);
    EXPECT_EQ(Indexes(view),
              (std::vector<int32_t>{2, 1, kMarker0, kGroup1 | 3, kGroup1 | 2, kGroup1 | 1}));
    view->Release();
    a->Release();
    b->Release();
}

TEST_F(IndListTest, ADeletedListOfTheChainLeavesTheView) {
    CList32* a = ListOf({1, 2});
    CList32* b = ListOf({3});
    CList32* c = ListOf({4});
    a->SetNextList(b);
    b->SetNextList(c);
    b->Release(); // held by a alone
    c->Release(); // held by b alone
    auto* view = new CIndList(nullptr, a, 0, kIndListChainObserved | kIndListChainGroups, 0, 0);
    view->RebuildIndirection();
    EXPECT_EQ(view->Count(), 6) << "two markers between three groups";
    a->SetNextList(nullptr); // b and c go
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{1, 2}));
    a->InsertBefore(1, 0, true);
    EXPECT_EQ(Indexes(view), (std::vector<int32_t>{2, 3, 1}));
    view->Release();
    a->Release();
}

TEST_F(IndListTest, ExchangesAreFollowedByAPostedRebuild) {
    CList32* observed = ListOf({2, 1, 4, 3});
    {
        TTestApplication application;
        auto* view = new CIndList(nullptr, observed, 0, 0, 0, 0);
        view->SetFilter(&EvenValues);
        view->RebuildIndirection();
        EXPECT_EQ(Indexes(view), (std::vector<int32_t>{1, 3}));
        // Several exchanges told in one notice post one rebuild.
        observed->SuspendNotifications();
        observed->SwapElements(1, 2);
        observed->SwapElements(3, 4);
        observed->ResumeNotifications();
        EXPECT_EQ(Indexes(view), (std::vector<int32_t>{1, 3})) << "not yet rebuilt";
        EXPECT_EQ(application.DeliverNotifications(), 1);
        EXPECT_EQ(Indexes(view), (std::vector<int32_t>{2, 4}));
        // A view that goes before the queue is delivered is not reached.
        observed->SwapElements(1, 2);
        view->Release();
        EXPECT_EQ(application.DeliverNotifications(), 0);
    }

    // Without an application the rebuild happens at once.
    auto* direct = new CIndList(nullptr, observed, 0, 0, 0, 0);
    direct->SetFilter(&EvenValues);
    direct->RebuildIndirection();
    EXPECT_EQ(Indexes(direct), (std::vector<int32_t>{1, 4}));
    observed->SwapElements(1, 2);
    EXPECT_EQ(Indexes(direct), (std::vector<int32_t>{2, 4}));
    direct->Release();
    observed->Release();
}
