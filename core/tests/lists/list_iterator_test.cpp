// Iterators stay correct while their list changes under them, over every list kind, and never
// keep an element address across a move of the storage.
#include "core/lists/fixed_list.h"
#include "core/lists/list_iterator.h"
#include "core/lists/object_list.h"
#include "core/lists/range_fixed_list.h"
#include "core/tests/list_fixture.h"

#include <functional>
#include <memory>
#include <string>

namespace {

// One list kind seen through a common face: elements are small integers.
struct TKind {
    std::string name;
    // Returns a new, empty list whose one reference belongs to the caller, so a test has to end
    // with Release.
    std::function<CList*()> make;
    // Indexes start at 1 and the new element goes in front of the one at index, so Count() + 1
    // appends.
    std::function<void(CList*, int32_t index, int32_t value)> insert;
    // Walks with the kind's own iterator; `step` runs after each delivered element.
    std::function<std::vector<int32_t>(CList*, int32_t first, int32_t last, bool backwards,
                                       const std::function<void(CList*, int32_t)>& step)>
        walk;
};

// The position in the vector is the value. The vector keeps a reference of its own to its objects,
// so deleting an element from a list cannot end the object, and its address stays a valid key for
// ValueOf until TearDown.
std::vector<CObject*> gObjects; // objects standing for the values 1.. in object lists

// Grows the vector until value is a valid position, so asking an empty vector for 3 creates
// objects 0 to 3. Later calls with the same value return the same object, which ValueOf relies on.
// The value must not be negative.
CObject* ObjectFor(int32_t value) {
    while (static_cast<int32_t>(gObjects.size()) <= value)
        gObjects.push_back(new CObject);
    return gObjects[static_cast<size_t>(value)];
}
// Searches by address. A pointer that is not in the vector, null included, gives -1.
int32_t ValueOf(CObject* object) {
    for (size_t i = 0; i < gObjects.size(); ++i)
        if (gObjects[i] == object) return static_cast<int32_t>(i);
    return -1;
}

// Iterator and List are named by the caller, Read is deduced. The cast to List is unchecked, so a
// kind must pair its walk with the list type its make function creates. Read fetches the next
// element and returns false at the end; the value it leaves then is dropped. The iterator is a
// local, so it is already destroyed when the caller looks at the list again.
template <class Iterator, class List, class Read>
std::vector<int32_t> WalkWith(CList* list, int32_t first, int32_t last, bool backwards,
                              const std::function<void(CList*, int32_t)>& step, Read read) {
    std::vector<int32_t> seen;
    Iterator it(static_cast<List*>(list), first, last, backwards);
    int32_t value = 0;
    while (read(it, &value)) {
        // The value is recorded before step runs, so an element that step deletes still appears in
        // the result, and a change made by step can show only in what follows.
        seen.push_back(value);
        step(list, value);
        // Ends a walk that would otherwise go on forever. If the iterator failed to follow an
        // insertion in front of it, the same element would come up again, be inserted for again,
        // and so on. Such a walk stops with 1001 values and fails its comparison; the longest one
        // expected here has 300.
        if (seen.size() > 1000) break;
    }
    return seen;
}

std::vector<TKind> Kinds() {
    std::vector<TKind> kinds;
    auto insert32 = [](CList* l, int32_t i, int32_t v) {
        static_cast<CList32*>(l)->InsertBefore(i, v, true);
    };
    auto walk32 = [](CList* l, int32_t f, int32_t t, bool b,
                     const std::function<void(CList*, int32_t)>& s) {
        return WalkWith<TList32Iterator, CList32>(
            l, f, t, b, s, [](TList32Iterator& it, int32_t* v) { return it.PlusPlus(v); });
    };
    kinds.push_back(
        {"memory 32-bit", [] { return new CList32(nullptr, 0, 0, 0, 0); }, insert32, walk32});
    // Differs from the kind before it in the constructor's size arguments alone, so both storages
    // go through identical insertions and walks.
    kinds.push_back(
        {"item 32-bit", [] { return new CList32(nullptr, 64, 9, 0, 0); }, insert32, walk32});
    // The same walks through a local walk of the iterator, made at the first step.
    auto walkLocal = [](CList* l, int32_t f, int32_t t, bool b,
                        const std::function<void(CList*, int32_t)>& s) {
        return WalkWith<TList32Iterator, CList32>(
            l, f, t, b, s,
            [walk = std::shared_ptr<TList32Iterator::TWalk>()](TList32Iterator& it,
                                                               int32_t* v) mutable {
                // The walk can be made only here, because WalkWith creates the iterator it is
                // bound to. Each call of walkLocal starts with an empty pointer, so no walk is
                // carried over to another list. The pointer lives in a parameter of WalkWith and
                // is destroyed after the local iterator, so the destructor of TWalk must not use
                // the iterator.
                if (!walk) walk = std::make_shared<TList32Iterator::TWalk>(it);
                return walk->PlusPlus(v);
            });
    };
    kinds.push_back({"memory 32-bit, local walk", [] { return new CList32(nullptr, 0, 0, 0, 0); },
                     insert32, walkLocal});
    kinds.push_back({"item 32-bit, local walk", [] { return new CList32(nullptr, 64, 9, 0, 0); },
                     insert32, walkLocal});
    kinds.push_back(
        {"object", [] { return new CObjectList(nullptr, 0, 0, true, 0, kTypeObjectPtr); },
         [](CList* l, int32_t i, int32_t v) {
             static_cast<CObjectList*>(l)->InsertBefore(i, ObjectFor(v), true);
         },
         [](CList* l, int32_t f, int32_t t, bool b, const std::function<void(CList*, int32_t)>& s) {
             // The object list is walked with the 32-bit iterator, through the PlusPlus overload
             // that takes an object pointer.
             return WalkWith<TList32Iterator, CList32>(l, f, t, b, s,
                                                       [](TList32Iterator& it, int32_t* v) {
                                                           // Starts as null so that ValueOf has a defined
                                                           // pointer to look up even on the step that ends the
                                                           // walk.
                                                           CObject* o = nullptr;
                                                           const bool more = it.PlusPlus(&o);
                                                           *v = ValueOf(o);
                                                           return more;
                                                       });
         }});
    auto walkFixed = [](CList* l, int32_t f, int32_t t, bool b,
                        const std::function<void(CList*, int32_t)>& s) {
        return WalkWith<TFixedListIterator, CFixedList>(l, f, t, b, s,
                                                        [](TFixedListIterator& it, int32_t* v) {
                                                            // Shared by both fixed kinds, so the buffer has room
                                                            // for the larger element, 12 bytes. The value is
                                                            // expected in the first integer delivered.
                                                            int32_t bytes[3] = {0, 0, 0};
                                                            const bool more = it.PlusPlus(bytes);
                                                            *v = bytes[0];
                                                            return more;
                                                        });
    };
    kinds.push_back({"fixed", [] { return new CFixedList(nullptr, 12, 0, 0, 0, 0); },
                     [](CList* l, int32_t i, int32_t v) {
                         // Three integers fill the 12-byte element; the walk reads back just the
                         // first.
                         const int32_t bytes[3] = {v, -v, 7};
                         static_cast<CFixedList*>(l)->InsertBefore(i, bytes, true);
                     },
                     walkFixed});
    kinds.push_back({"use-counted fixed", [] { return new CUseFixedList(nullptr, 8, 0, 0, 0, 0); },
                     [](CList* l, int32_t i, int32_t v) {
                         // One integer more than the 8 bytes given to the constructor: a leading 1
                         // stands in front of the data v and 3. The walk still finds v in its
                         // first integer, so the leading one is not part of what the iterator
                         // delivers.
                         const int32_t bytes[3] = {1, v, 3};
                         static_cast<CFixedList*>(l)->InsertBefore(i, bytes, true);
                     },
                     walkFixed});
    return kinds;
}

class ListIteratorTest : public ListTest {
protected:
    // The tests have released their lists by now, so these are the last references the fixture
    // knows of. Clearing the vector matters as much as releasing: a later test would otherwise be
    // handed pointers to objects that are gone.
    void TearDown() override {
        for (CObject* o : gObjects)
            o->Release();
        gObjects.clear();
        ListTest::TearDown();
    }
};

const auto kNothing = [](CList*, int32_t) {};

} // namespace

TEST_F(ListIteratorTest, EveryKindFollowsInsertionsAndDeletions) {
    for (const TKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        // Holds kind by reference, as do the inserting steps below, so neither may be used beyond
        // this pass of the loop.
        auto fresh = [&] {
            CList* list = kind.make();
            for (int32_t v = 1; v <= 5; ++v)
                kind.insert(list, v, v);
            return list;
        };
        struct Case {
            const char* what;
            // A first of 0 leaves the start open and a last of 0x7FFFFFFF leaves the end open;
            // other values are 1-based and inclusive, so 2 and 4 deliver three elements.
            int32_t first, last;
            bool backwards;
            // Steps are keyed to a value that is delivered once, so the change happens once per
            // walk.
            std::function<void(CList*, int32_t)> step;
            std::vector<int32_t> expected;
        };
        const std::vector<Case> cases = {
            {"plain", 0, 0x7FFFFFFF, false, kNothing, {1, 2, 3, 4, 5}},
            {"backwards", 0, 0x7FFFFFFF, true, kNothing, {5, 4, 3, 2, 1}},
            {"delete the element just delivered",
             0,
             0x7FFFFFFF,
             false,
             [](CList* l, int32_t v) {
                 // Element 4 drops into index 3, the place of the current element. The walk has to
                 // deliver index 3 again; going on to 4 would skip an element.
                 if (v == 3) l->DeleteAt(3);
             },
             {1, 2, 3, 4, 5}},
            {"delete before the current element",
             0,
             0x7FFFFFFF,
             false,
             [](CList* l, int32_t v) {
                 // The current element 3 moves to index 2, so the next one, 4, is now at index 3.
                 if (v == 3) l->DeleteAt(1);
             },
             {1, 2, 3, 4, 5}},
            {"delete after the current element",
             0,
             0x7FFFFFFF,
             false,
             [](CList* l, int32_t v) {
                 if (v == 2) l->DeleteAt(4);
             },
             {1, 2, 3, 5}},
            {"insert before the current element",
             0,
             0x7FFFFFFF,
             false,
             [&](CList* l, int32_t v) {
                 // The current element 3 moves to index 4. A walk that did not move with it would
                 // deliver 3 a second time.
                 if (v == 3) kind.insert(l, 1, 9);
             },
             {1, 2, 3, 4, 5}},
            {"insert after the current element",
             0,
             0x7FFFFFFF,
             false,
             [&](CList* l, int32_t v) {
                 if (v == 3) kind.insert(l, 5, 9);
             },
             {1, 2, 3, 4, 9, 5}},
            {"append with an open end",
             0,
             0x7FFFFFFF,
             false,
             [&](CList* l, int32_t v) {
                 // The last element has been delivered but the walk has not yet ended, so an open
                 // end still takes in the new index 6.
                 if (v == 5) kind.insert(l, 6, 9);
             },
             {1, 2, 3, 4, 5, 9}},
            {"append past an explicit last",
             1,
             5,
             false,
             [&](CList* l, int32_t v) {
                 // The explicit last stays at 5, because an insertion behind it does not move it.
                 if (v == 5) kind.insert(l, 6, 9);
             },
             {1, 2, 3, 4, 5}},
            {"backwards, delete the current element",
             0,
             0x7FFFFFFF,
             true,
             [](CList* l, int32_t v) {
                 // Element 5 drops to index 4, where the walk stood. It was already delivered, so
                 // the walk must go on to index 3 and not read index 4 again.
                 if (v == 4) l->DeleteAt(4);
             },
             {5, 4, 3, 2, 1}},
            {"backwards, insert above",
             0,
             0x7FFFFFFF,
             true,
             [&](CList* l, int32_t v) {
                 if (v == 3) kind.insert(l, 4, 9);
             },
             {5, 4, 3, 2, 1}},
            {"backwards, insert below",
             0,
             0x7FFFFFFF,
             true,
             [&](CList* l, int32_t v) {
                 // Gives 1, 9, 2, 3, 4, 5. The current element 3 moves from index 3 to 4, and the
                 // walk still meets 2, 9 and 1 below it.
                 if (v == 3) kind.insert(l, 2, 9);
             },
             {5, 4, 3, 2, 9, 1}},
            {"a range in the middle", 2, 4, false, kNothing, {2, 3, 4}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            CList* list = fresh();
            EXPECT_EQ(kind.walk(list, c.first, c.last, c.backwards, c.step), c.expected);
            // An iterator left in the list's chain would also keep a reference, and the Release
            // below would then not free the list.
            EXPECT_EQ(list->Iterators(), nullptr) << "the iterator unlinked itself";
            list->Release();
        }
    }
}

TEST_F(ListIteratorTest, OpenStartTakesElementsInsertedAtTheFront) {
    for (const TKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        for (int32_t first : {0, 1}) {
            CList* list = kind.make();
            for (int32_t v = 1; v <= 3; ++v)
                kind.insert(list, v, v);
            // This iterator delivers indexes, not elements, which shows directly how the two ends
            // of the range move.
            TListIterator it(list, first, 3, false);
            // The last moves from 3 to 4 with its element in both passes. A first of 1 moves to 2
            // in the same way and leaves the new element out, while an open start has no element
            // to follow and takes it in.
            kind.insert(list, 1, 9); // before the walk has started
            std::vector<int32_t> indexes;
            int32_t index = 0;
            while (it.PlusPlus(&index))
                indexes.push_back(index);
            if (first == 0) {
                EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2, 3, 4}));
            } else {
                EXPECT_EQ(indexes, (std::vector<int32_t>{2, 3, 4}));
            }
            list->Release();
        }
    }
}

TEST_F(ListIteratorTest, GrowingTheListUnderAHeldAddressIsSafe) {
    // The iterators hold the address of element 1 between steps; the list moves its storage
    // many times while the walk appends, and must let go of the address first.
    for (const TKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        CList* list = kind.make();
        kind.insert(list, 1, 1);
        const auto seen = kind.walk(list, 0, 0x7FFFFFFF, false, [&](CList* l, int32_t v) {
            // Each delivered value below 300 appends its successor, so the walk stays one element
            // ahead of its end until 300 appends nothing.
            if (v < 300) kind.insert(l, l->Count() + 1, v + 1);
        });
        ASSERT_EQ(seen.size(), 300u);
        for (int32_t i = 0; i < 300; ++i)
            ASSERT_EQ(seen[static_cast<size_t>(i)], i + 1);
        list->Release();
    }
}

TEST_F(ListIteratorTest, StorageIsReachedOnlyBetweenComputeAndRelease) {
    TCountingOwner owner;
    auto* list32 = new CList32(owner.owner, 64, 9, 0, 0);
    auto* fixed = new CFixedList(owner.owner, 16, 4, 0, 0, 0);
    ASSERT_EQ(owner.container->items.size(), 2u) << "the lists keep their elements in items";
    {
        // Both iterators are attached while the lists are empty. Their ranges are open, so the 200
        // elements appended before the first step belong to the walks.
        TList32Iterator a(list32);
        TFixedListIterator b(fixed);
        for (int32_t i = 1; i <= 200; ++i) {
            list32->InsertBefore(i, i, true);
            const int32_t bytes[4] = {i, i, i, i};
            fixed->InsertBefore(i, bytes, true);
        }
        int32_t v = 0;
        int32_t buffer[4];
        ASSERT_TRUE(a.PlusPlus(&v));
        ASSERT_TRUE(b.PlusPlus(buffer));
        EXPECT_EQ(owner.container->OutstandingLocks(), 2) << "each walk holds one address";
        // Growing the lists now moves the items: refused while locked, so the lists must
        // have let go first.
        for (int32_t i = 0; i < 2000; ++i) {
            // Inserted in front with negative values, so a walk that lost its place would show a
            // negative number. Element 1 ends up at index 2001 and the next step must find 2 at
            // index 2002.
            list32->InsertBefore(1, -i, true);
            const int32_t bytes[4] = {-i, 0, 0, 0};
            fixed->InsertBefore(1, bytes, true);
        }
        ASSERT_TRUE(a.PlusPlus(&v));
        EXPECT_EQ(v, 2) << "insertions before the current element are not delivered";
        ASSERT_TRUE(b.PlusPlus(buffer));
        EXPECT_EQ(buffer[0], 2);
        // Cuts 2200 elements to 10 while the walks stand far beyond the new end and may hold
        // addresses again from the steps just made.
        list32->SetArrayCount(10, 0);
        fixed->SetArrayCount(10, 0);
    }
    // The iterators went out of scope with the block, so no lock may be left although neither walk
    // was run to its end.
    EXPECT_EQ(owner.container->OutstandingLocks(), 0);
    int32_t resizes = 0;
    for (auto* item : owner.container->items)
        resizes += item->resizes;
    // Shows that the storage really was resized many times; without that the lock checks above
    // would prove nothing. The bound is loose because the growth steps are not part of the test.
    EXPECT_GT(resizes, 10);
    list32->Release();
    fixed->Release();
    EXPECT_EQ(owner.container->OutstandingLocks(), 0);
}

TEST_F(ListIteratorTest, IndexRangesAndCurrentIndex) {
    TIndexIterator forwards(false);
    forwards.IndexIteratorInit(0, 3, 10);
    EXPECT_EQ(forwards.CurrentIndex(), 0);
    int32_t i = 0;
    std::vector<int32_t> seen;
    while (forwards.PlusPlus(&i))
        seen.push_back(i);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(forwards.CurrentIndex(), 0) << "after the end";
    forwards.Reset();
    EXPECT_TRUE(forwards.More());

    TIndexIterator backwards(true);
    // The last of 50 is cut to the third argument, 4, so the backward walk starts at 4.
    backwards.IndexIteratorInit(2, 50, 4);
    seen.clear();
    while (backwards.PlusPlus(&i))
        seen.push_back(i);
    EXPECT_EQ(seen, (std::vector<int32_t>{4, 3, 2}));
    backwards.Reset();
    ASSERT_TRUE(backwards.PlusPlus(&i));
    EXPECT_EQ(i, 4) << "Reset puts a backward walk after the last again";

    TIndexIterator empty(false);
    // A first behind the last gives an empty range; the ends are not exchanged.
    empty.IndexIteratorInit(5, 2, 10);
    EXPECT_FALSE(empty.PlusPlus(&i));
}

TEST_F(ListIteratorTest, IteratorsSkipFreedSlotsAndEndWithTheirList) {
    auto* list = new CList32(nullptr, 0, 0, kListReuseSlots, 0);
    for (int32_t v = 1; v <= 6; ++v)
        list->InsertBefore(v, v, true);
    list->DeleteAt(2);
    // With slot reuse the first deletion leaves a hole and moves nothing, so index 5 still holds
    // 5. In a list that closes up, index 5 would hold 6 by now and the result would be 1, 3, 4, 5.
    list->DeleteAt(5);
    std::vector<int32_t> seen;
    {
        TList32Iterator it(list);
        int32_t v = 0;
        while (it.PlusPlus(&v))
            seen.push_back(v);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 4, 6}));

    // Allocated on the heap because it has to outlive the list and is ended by its own Release.
    auto* it = new TList32Iterator(list);
    EXPECT_EQ(list->RefCount(), 2) << "a walking iterator holds its list";
    list->Release();
    // The two references were the creator's and the iterator's. This takes the iterator's away
    // from outside, so the list has to detach the iterator as it goes, which the null List() below
    // confirms.
    list->Release(); // explicit destruction while the iterator is attached
    int32_t v = 0;
    EXPECT_FALSE(it->PlusPlus(&v)) << "an iterator that outlives its list ends at once";
    EXPECT_EQ(it->List(), nullptr);
    EXPECT_EQ(it->Release(), 0);
}

TEST_F(ListIteratorTest, ChainsAndUseCounts) {
    auto* list = new CList32(nullptr, 0, 0, 0, 0);
    TList32Iterator a(list), b(list), c(list);
    EXPECT_EQ(list->Iterators(), &c) << "newest first";
    // Reusing with no list takes b out of the middle of the chain c, b, a, so c must now lead to
    // a.
    b.ReUse(nullptr, 0, 0, false);
    EXPECT_EQ(c.NextIterator(), &a);
    EXPECT_EQ(b.List(), nullptr);
    // Attaching again puts b at the head, not back in its old place: the chain is b, c, a.
    b.ReUse(list, 1, 3, true);
    EXPECT_EQ(list->Iterators(), &b);
    auto* counted = new TList32Iterator(list);
    EXPECT_EQ(counted->AddRef(), 2);
    EXPECT_EQ(counted->Release(), 1);
    EXPECT_EQ(counted->UseCount(), 1);
    // The last Release ends the iterator and unlinks it, so b is the head again.
    EXPECT_EQ(counted->Release(), 0);
    EXPECT_EQ(list->Iterators(), &b);
    // Gives up the creator's reference while a, b and c are still attached; they are destroyed
    // afterwards, at the end of the scope.
    list->Release();
}

TEST_F(ListIteratorTest, RunIteratorDeliversClippedRuns) {
    auto* runs = new CRangeFixedList(nullptr, 4, 100, 0, 0, 0);
    const int32_t seven = 7, eight = 8;
    runs->ReplaceRange(20, 29, &seven);
    runs->ReplaceRange(60, 100, &eight);
    struct Run {
        int32_t value, from, to;
        bool operator==(const Run&) const = default;
    };
    std::vector<Run> seen;
    // The walk cuts the first run from 20..29 to 25..29 and the last from 60..100 to 60..70. The
    // unset stretch 30..59 between them is delivered as a run of its own with the value 0.
    TRangeFixedListIterator it(runs, 25, 70);
    int32_t value = 0, from = 0, to = 0;
    while (it.PlusPlus(&value, &from, &to))
        seen.push_back({value, from, to});
    EXPECT_EQ(seen, (std::vector<Run>{{7, 25, 29}, {0, 30, 59}, {8, 60, 70}}));
    runs->Release();
}

TEST_F(ListIteratorTest, AWalkReadingInPlaceSeesResetsReplacementsAndDeletions) {
    // After its first step a plain forward walk reads the elements in place; every change of
    // the walk or of the list must still show in what it delivers, in both list storages.
    for (const int sizeHint : {0, 9}) {
        SCOPED_TRACE(sizeHint);
        auto* list = new CList32(nullptr, 16, sizeHint, 0, 0);
        for (int32_t v = 1; v <= 10; ++v)
            list->InsertBefore(v, v, true);
        TList32Iterator it(list);
        std::vector<int32_t> seen;
        int32_t value = 0;
        // The count is tested before PlusPlus, so the loop does not consume a fourth element that
        // would go unrecorded.
        for (int k = 0; k < 3 && it.PlusPlus(&value); ++k)
            seen.push_back(value);
        it.Reset();
        for (int k = 0; k < 5 && it.PlusPlus(&value); ++k)
            seen.push_back(value);
        // Five elements were delivered since the reset, so index 6 is next. Nothing moves here,
        // and a value read ahead of time would show as 6 instead of 60.
        list->ReplaceAt(6, 60); // the next element, changed in place
        ASSERT_TRUE(it.PlusPlus(&value));
        seen.push_back(value);
        // The walk stands at index 6 and moves to 5, so 7, now at index 6, comes next.
        list->DeleteAt(2);                               // before the walk: the walk moves with it
        list->InsertBefore(list->Count() + 1, 11, true); // appended: inside the open range
        while (it.PlusPlus(&value))
            seen.push_back(value);
        EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 1, 2, 3, 4, 5, 60, 7, 8, 9, 10, 11}));
        EXPECT_EQ(value, 0);
        list->Release();
    }
}

TEST_F(ListIteratorTest, TheIndexAndWhatFollowsAreRightInsideARun) {
    // Steps that read in place leave the index to be worked out; every way of asking for it,
    // and a local walk mixed with the iterator's own steps, must agree with a plain count.
    for (const int sizeHint : {0, 9}) {
        SCOPED_TRACE(sizeHint);
        auto* list = new CList32(nullptr, 16, sizeHint, 0, 0);
        for (int32_t v = 1; v <= 40; ++v)
            list->InsertBefore(v, 100 + v, true);
        TList32Iterator it(list, 3, 30);
        // The walk and the iterator share one position: steps through either continue the same
        // sequence.
        TList32Iterator::TWalk walk(it);
        int32_t value = 0;
        for (int32_t delivered = 3; delivered <= 30; ++delivered) {
            // Elements 3, 6, 9 and so on come from the iterator's own step, the two between them
            // from the walk, so control passes back and forth in the middle of a run.
            const bool more = delivered % 3 == 0 ? it.PlusPlus(&value) : walk.PlusPlus(&value);
            ASSERT_TRUE(more);
            EXPECT_EQ(value, 100 + delivered);
            EXPECT_EQ(it.CurrentIndex(), delivered);
            // False at 30 although the list has ten more elements, since the range ends there.
            EXPECT_EQ(static_cast<TIterator&>(it).More(), delivered < 30);
        }
        EXPECT_FALSE(walk.PlusPlus(&value));
        EXPECT_EQ(it.CurrentIndex(), 0) << "after the end";
        // Resetting the iterator restarts the walk bound to it as well: its next two steps give
        // 103 and 104.
        it.Reset();
        ASSERT_TRUE(walk.PlusPlus(&value));
        ASSERT_TRUE(walk.PlusPlus(&value));
        EXPECT_EQ(value, 104);
        // Element 104 moves from index 4 to 3, and the next one, 105, is then found at index 4.
        list->DeleteAt(1); // in front of the walk: the index follows
        EXPECT_EQ(it.CurrentIndex(), 3);
        ASSERT_TRUE(walk.PlusPlus(&value));
        EXPECT_EQ(value, 105);
        EXPECT_EQ(it.CurrentIndex(), 4);
        list->Release();
    }
}
