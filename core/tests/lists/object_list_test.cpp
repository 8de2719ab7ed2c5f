// Object lists: references held or not, pointer-wide elements, forwarding, index-to-object
// lists with their use counts and transfers, and the observer lists of objects.
#include "core/lists/list_iterator.h"
#include "core/kernel/message.h"
#include "core/lists/object_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/list_fixture.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The new list comes with one reference that the caller gives up through Release. With keep false
// the list names its elements without holding them, so a test must keep its objects alive until
// that list is gone.
CObjectList* MakeObjectList(bool keep) {
    return new CObjectList(nullptr, 0, -8, keep, 0, kTypeObjectPtr);
}

// Answers a fixed status to message 0x5554 and counts what it got.
class CAnswering : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, 0x5554, &Handle); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Handle(CObject* self) {
        // The cast holds because Handle is registered for sClass alone, so self is a CAnswering.
        auto* me = static_cast<CAnswering*>(self);
        // Counted before the answer is given, so a call answered with kStatusNotHandled counts
        // too.
        ++me->calls;
        // Going through uint32_t keeps a negative status from spreading its sign into the upper
        // half of a 64-bit result: -1 is returned as 0xFFFFFFFF.
        return static_cast<uint32_t>(me->answer);
    }
    int32_t answer = 0;
    int calls = 0;
};
TClass CAnswering::sClass(ClassId(0xF0101), kCObjectClassTag, 0, &CAnswering::RegisterClass);

// An object list that lets a test read a slot the way every read of the kind does.
class TSlotReadingList : public CObjectList {
public:
    using CObjectList::CObjectList;
    using CObjectList::ReadSlot;
};

} // namespace

TEST_F(ListTest, ObjectListsHoldReferencesWhenAsked) {
    auto* a = new CObject;
    auto* b = new CObject;
    CObjectList* keeping = MakeObjectList(true);
    CObjectList* plain = MakeObjectList(false);
    EXPECT_TRUE(keeping->ListFlags() & kList32NoContainer);
    keeping->InsertBefore(1, a, true);
    keeping->InsertInOrder(b);
    keeping->InsertBefore(3, nullptr, true);
    plain->InsertBefore(1, a, true);
    // One reference from new and one from the keeping list; the insertion into plain added none.
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_EQ(b->RefCount(), 2);
    // Slot 1 goes from a to b. a falls back to its creator's reference, while b now has three: its
    // creator's and one for each of slots 1 and 2.
    EXPECT_TRUE(keeping->ReplaceAt(1, b));
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 3);
    // Putting in the object that is already there answers false, so the result tells whether the
    // slot changed.
    EXPECT_FALSE(keeping->ReplaceAt(1, b));
    EXPECT_EQ(b->RefCount(), 3) << "replacing with the same object keeps one reference";
    keeping->DeleteAt(1);
    EXPECT_EQ(b->RefCount(), 2);
    // The list was b, null after the deletion; it is now a, b, null, and the cut to one element
    // takes b's last slot away.
    keeping->InsertBefore(1, a, true);
    keeping->SetArrayCount(1, 0);
    EXPECT_EQ(b->RefCount(), 1) << "cutting the list drops the references beyond";
    EXPECT_EQ(keeping->Find(a), 1);
    EXPECT_EQ(plain->Find(a), 1);
    // Positions start at 1, which leaves 0 free to mean that the object is absent.
    EXPECT_EQ(plain->Find(b), 0);
    keeping->Release();
    EXPECT_EQ(a->RefCount(), 1);
    // plain goes before a's last reference does, so it does not name a deleted object.
    plain->Release();
    a->Release();
    b->Release();
}

TEST_F(ListTest, ObjectListsArePointerWide) {
    CObjectList* list = MakeObjectList(false);
    EXPECT_EQ(list->ElementWidth(), static_cast<int32_t>(sizeof(void*)));
    std::vector<CObject*> objects;
    for (int i = 0; i < 100; ++i) { // past the memory limit, into a storage item
        objects.push_back(new CObject);
        list->InsertBefore(list->Count() + 1, objects.back(), true);
    }
    EXPECT_FALSE(list->InMemory());
    // The item holds whole pointers, with no odd bytes at its end.
    EXPECT_EQ(list->DataItem().Size() % static_cast<int32_t>(sizeof(void*)), 0);
    TList32Iterator it(list);
    CObject* o = nullptr;
    size_t i = 0;
    while (it.PlusPlus(&o))
        EXPECT_EQ(o, objects[i++]);
    // The loop ends as soon as PlusPlus answers false, so without this count a walk that stopped
    // early would pass.
    EXPECT_EQ(i, objects.size());
    for (size_t k = 0; k < objects.size(); ++k)
        EXPECT_EQ(list->Find(objects[k]), static_cast<int32_t>(k + 1));
    TValue v;
    // List positions start at 1 and vector indexes at 0, so element 50 is objects[49].
    list->VGetAt(50, &v);
    EXPECT_EQ(v.ObjectPayload(), objects[49]);
    list->Release();
    for (CObject* object : objects)
        object->Release();
}

// A reader reads what At reads: in memory and from a storage item, for both kinds of object
// list, and through At for a list still waiting to be sorted.
TEST_F(ListTest, ObjectListReadersReadWhatAtReads) {
    struct Case {
        int count;
        bool indexList;
        bool keepSorted;
    };
    // Counts of 5 stay in the memory block and 100 goes into a storage item, each for both kinds
    // of list. The empty list has a reader with nothing to read, and the last case makes the
    // reader meet an order that is not yet settled.
    const Case cases[] = {{5, false, false},  {100, false, false}, {5, true, false},
                          {100, true, false}, {0, false, false},   {40, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.indexList ? " index list" : " list")
                                        << (c.keepSorted ? " kept sorted" : ""));
        CObjectList* list = c.indexList ? new CIndexToObjectList(nullptr, 0, -8, 0, kTypeObjectPtr)
                                        : MakeObjectList(false);
        std::vector<CObject*> objects;
        for (int i = 0; i < c.count; ++i) {
            // Plain lists get a null wherever i % 7 is 3, so a list of 5 has one at position 4.
            // Index lists get only real objects, since there a null element stands for a freed
            // index.
            objects.push_back(i % 7 == 3 && !c.indexList ? nullptr : new CObject);
            if (c.indexList) {
                static_cast<CIndexToObjectList*>(list)->InsertInOrder(objects.back(), true);
                objects.back()->Release(); // the list's uses keep it
            } else
                list->InsertBefore(list->Count() + 1, objects.back(), true);
        }
        // The flag is set only after the elements are in, so they still lie in the order they were
        // appended. The assertion makes sure that the list really waits to be sorted; otherwise
        // this case would test the same as an unsorted list.
        if (c.keepSorted) {
            list->SetListFlags(kListKeepSorted);
            list->ClearChangedFlag();
            ASSERT_TRUE(list->NeedsSorting());
        }
        std::vector<CObject*> read;
        {
            // The block ends the reader before the list is changed further down; the pointers it
            // read are kept in the vector outside.
            const CObjectList::TReader reader(list);
            ASSERT_EQ(reader.Count(), c.count);
            for (int32_t i = 1; i <= reader.Count(); ++i)
                read.push_back(reader.At(i));
        }
        EXPECT_EQ(list->InMemory(), c.count <= kList32MemoryLimit);
        for (int32_t i = 1; i <= list->Count(); ++i)
            EXPECT_EQ(read[static_cast<size_t>(i - 1)], list->At(i)) << i;
        // Sorting may move the elements away from the order of insertion, so a kept-sorted list is
        // compared with At alone.
        if (!c.keepSorted) {
            EXPECT_EQ(read, objects);
        }
        // The list is free to change once the reader is gone.
        if (c.count > 0) {
            list->ReplaceAt(1, nullptr);
            EXPECT_EQ(list->At(1), nullptr);
        }
        list->Release();
        // The creator's references to an index list's objects were given up during filling, so
        // releasing them here would be one release too many. Plain lists held none, and their
        // objects still have to be released, skipping the nulls.
        if (!c.indexList)
            for (CObject* object : objects)
                if (object) object->Release();
    }
}

TEST_F(ListTest, ForwardMessageAnswersAsTheElementsDo) {
    CObjectList* list = MakeObjectList(true);
    TMessage message(0x5554, nullptr, kMsgFlagPassOn);
    EXPECT_EQ(list->ForwardMessage(&message), kStatusNotHandled) << "an empty list";
    auto* refusing = new CAnswering;
    refusing->answer = kStatusNotHandled;
    auto* taking = new CAnswering;
    auto* failing = new CAnswering;
    failing->answer = kStatusRefused;
    auto* last = new CAnswering;
    list->InsertBefore(1, refusing, true);
    list->InsertBefore(2, nullptr, true);
    list->InsertBefore(3, taking, true);
    // The first element answers not handled, the null is passed over and the third answers 0. One
    // element that takes the message is enough to make the whole answer 0.
    EXPECT_EQ(list->ForwardMessage(&message), 0);
    EXPECT_TRUE(message.MessageFlags() & kMsgFlagPassOn) << "the pass-on flag comes back";
    list->InsertBefore(4, failing, true);
    list->InsertBefore(5, last, true);
    // The walk goes on after kStatusNotHandled and after 0, which is how it gets to the fourth
    // element. That one's kStatusRefused becomes the list's answer, and the fifth is not asked.
    EXPECT_EQ(list->ForwardMessage(&message), kStatusRefused);
    EXPECT_EQ(last->calls, 0) << "another answer stops the walk";
    // One call from each of the two walks; the forward to the empty list reached nobody.
    EXPECT_EQ(taking->calls, 2);
    list->Release();
    for (CObject* o : {static_cast<CObject*>(refusing), static_cast<CObject*>(taking),
                       static_cast<CObject*>(failing), static_cast<CObject*>(last)})
        o->Release();
}

TEST_F(ListTest, IndexToObjectListsCountUsesAndReuseIndexes) {
    auto* list = new CIndexToObjectList(nullptr, 0, 0, 0, kTypeObject);
    auto* a = new CObject;
    auto* b = new CObject;
    const int32_t ia = list->InsertInOrder(a);
    // The second insertion makes no new element but adds a use, hence the count of 2 below.
    EXPECT_EQ(list->InsertInOrder(a), ia) << "an object present answers its index";
    a->Release(); // only the list uses it now
    EXPECT_EQ(list->UseCountAt(ia), 2);
    const int32_t ib = list->InsertInOrder(b);
    b->Release();
    EXPECT_EQ(ib, 2);
    // Deleting takes one use away, not the element: the count goes from 2 to 1 and the object
    // stays at its index.
    list->DeleteAt(ia);
    EXPECT_EQ(list->UseCountAt(ia), 1);
    list->DeleteAt(ia); // the last use: the object goes, the index stays as a null element
    EXPECT_EQ(list->At(ia), nullptr);
    // The freed index still counts as an element, so b keeps index 2; indexes handed out earlier
    // stay valid.
    EXPECT_EQ(list->Count(), 2);
    auto* c = new CObject;
    EXPECT_EQ(list->InsertInOrder(c), ia) << "the freed index is reused";
    c->Release();
    auto* d = new CObject;
    // c is at 1 and b at 2 by now, so the appended object gets 3.
    EXPECT_EQ(list->InsertInOrder(d, true), 3) << "appending does not reuse";
    d->Release();
    list->UseAt(3);
    EXPECT_EQ(list->UseCountAt(3), 2);
    // Index 0 and indexes past the end are answered with no uses, and At gives null for them,
    // instead of raising an error.
    EXPECT_EQ(list->UseCountAt(0), 0);
    EXPECT_EQ(list->UseCountAt(9), 0);
    EXPECT_EQ(list->At(9), nullptr);
    list->DeleteAt(9); // ignored
    // Replacing keeps the index's use count on the new object.
    auto* e = new CObject;
    EXPECT_TRUE(list->ReplaceAt(3, e));
    // The index had two uses, one from the insertion and one from UseAt. Each holds a reference on
    // the new object, which with the creator's makes three.
    EXPECT_EQ(e->RefCount(), 3);
    e->Release();
    list->Release(); // drops every use
}

TEST_F(ListTest, TransfersBetweenIndexListsMakeEachTargetOnce) {
    auto* source = new CIndexToObjectList(nullptr, 0, 0, 0, kTypeObject);
    auto* target = new CIndexToObjectList(nullptr, 0, 0, 0, kTypeObject);
    // A lambda without captures can still reach a static local. Being static it outlives the test,
    // so it is set to 0 for each run.
    static int sMade;
    sMade = 0;
    target->SetFilter([](TListFilterData* d) {
        // Codes other than the transfer are answered with false, which leaves them to the list.
        if (d->code != kFilterTransfer) return false;
        auto* t = reinterpret_cast<TListTransferFilterData*>(d);
        auto* made = new CObject;
        // t->list is the target. The filter reports the index of the object it made through
        // result, and the insertion gives that index its first use, which is why the count is 1
        // after the first transfer.
        t->result = static_cast<CIndexToObjectList*>(t->list)->InsertInOrder(made, true);
        made->Release();
        ++sMade;
        return true;
    });
    auto* object = new CObject;
    const int32_t at = source->InsertInOrder(object);
    object->Release();
    const int32_t first = target->Transfer(source, at, 0);
    EXPECT_EQ(sMade, 1);
    EXPECT_EQ(target->UseCountAt(first), 1);
    EXPECT_EQ(target->Transfer(source, at, 0), first) << "the second transfer is cached";
    EXPECT_EQ(sMade, 1);
    EXPECT_EQ(target->UseCountAt(first), 2) << "and adds one use";
    // A transfer from a list to itself answers the index it was given and does not need the
    // filter.
    EXPECT_EQ(target->Transfer(target, first, 0), first);
    auto* other = new CObject;
    source->InsertBefore(1, other, true); // a structural change of the source empties the cache
    other->Release();
    // The insertion at 1 moved the object up by one, so at + 1 names the same object as before.
    // The filter still makes a second one, because what the cache knew was tied to the source's
    // old positions.
    target->Transfer(source, at + 1, 0);
    EXPECT_EQ(sMade, 2);
    source->Release(); // the cache hears of the source's end
    target->Release();
}

TEST_F(ListTest, ObserversLiveInAnObjectListAndIteratorsAreReused) {
    auto* observed = new CObject;
    auto* one = new CObject;
    auto* two = new CObject;
    auto* three = new CObject;
    observed->AddObserver(one);
    observed->AddObserver(two);
    observed->AddObserver(three);
    observed->AddObserver(two);
    // two was added twice but is counted once, so the single RemoveObserver during the walk takes
    // it out completely.
    EXPECT_EQ(two->ZombieCount(), 1) << "the same observer once";
    std::vector<CObject*> seen;
    {
        TObserverIterator it(observed);
        CObject* o = nullptr;
        while (it.PlusPlus(&o)) {
            seen.push_back(o);
            // The walk stands on one and two is next. The removal must take effect at once: two
            // may not be handed out, and three must not be skipped in its place.
            if (o == one) observed->RemoveObserver(two); // removed while walking
        }
    }
    EXPECT_EQ(seen, (std::vector<CObject*>{one, three}));
    TList32Iterator* cached = TObserverIterator::sIterCache;
    ASSERT_NE(cached, nullptr) << "the spare list iterator is kept";
    {
        // A walk takes the spare iterator and leaves the cache null while it runs, so a nested
        // walk could not share it. At the end of the block the same iterator is put back, as the
        // pointer comparison shows.
        TObserverIterator it(observed);
        EXPECT_EQ(TObserverIterator::sIterCache, nullptr) << "and taken by the next walk";
    }
    EXPECT_EQ(TObserverIterator::sIterCache, cached);
    // An observer that died while observing is dropped by the next walk.
    three->Release();
    seen.clear();
    {
        TObserverIterator it(observed);
        CObject* o = nullptr;
        while (it.PlusPlus(&o))
            seen.push_back(o);
    }
    EXPECT_EQ(seen, (std::vector<CObject*>{one}));
    observed->RemoveObserver(one);
    // two was removed in the first walk and three dropped by the last one, so removing one empties
    // the list.
    EXPECT_FALSE(observed->HasObservers());
    // three is not released here, since its only counted reference was given up above.
    observed->Release();
    one->Release();
    two->Release();
}

TEST_F(ListTest, ElementPropertiesAreAskedOfTheElements) {
    auto* list = new CObjectList(nullptr, 0, 0, true, kObjectListAnswersToken, kTypeObject);
    auto* element = new CObject;
    list->InsertBefore(1, element, true);
    list->InsertBefore(2, nullptr, true);
    // The part picks the element by its position, starting at 1. With it, a property the list does
    // not answer itself is passed to that element.
    TValue part(kTypeIndex, 1u);
    TValue out;
    EXPECT_EQ(list->GetProperty(kPropElementToken, &out, &part, false), 0);
    EXPECT_EQ(out.ObjectPayload(), element) << "the list answers the token itself";
    TValue tag;
    EXPECT_EQ(list->GetProperty(kPropClassTag, &tag, &part, false), 0);
    EXPECT_EQ(tag.GetTag(), kCObjectClassTag) << "asked of the element";
    TValue second(kTypeIndex, 2u);
    EXPECT_EQ(list->GetProperty(kPropClassTag, &tag, &second, false), kStatusRefused)
        << "a null element refuses";
    // The list has two elements, so 3 is past the end. That raises an error, unlike the null
    // element at 2, which answers with a status.
    TValue bad(kTypeIndex, 3u);
    EXPECT_ERROR_STATUS(list->GetProperty(kPropClassTag, &tag, &bad, false), 0x800CE018);
    TValue count;
    // Without a part the question goes to the list itself; the null element is counted too.
    EXPECT_EQ(list->GetProperty(kPropListCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetIndex(), 2);
    list->Release();
    element->Release();
}

TEST_F(ListTest, ObjectListAppendsInPlaceLeaveWhatTheGeneralWayLeaves) {
    // Two object lists a case: one appended through InsertBefore (in place, from the memory
    // block into its item and on as it grows), one kept to the general way by an iterator held
    // on it. Null elements among the objects, references kept or not, and shrinking between
    // the appends; after every step both must match: elements, count, capacity, where they
    // live, the item's size and bytes; and each object is held once for every slot naming it
    // in a list that keeps references.
    struct Case {
        bool keep;
        int32_t appends;
    };
    const Case cases[] = {{false, 31}, {false, 40}, {true, 40}, {false, 3000}, {true, 3000}};
    CObject* objects[3] = {new CObject, new CObject, new CObject};
    // Gives the item's size and the bytes its elements take up, or -1 and no bytes while the list
    // has no item. Capacity beyond the count is left out of the bytes, as nothing fixes its
    // content, but the size still shows a difference there. The bytes are copied so that the lock
    // can end before the comparison.
    auto itemBytes = [](CObjectList* list) {
        std::vector<uint8_t> out;
        Sorvex::IItemRecord* record = list->DataItem().Record();
        if (!record) return std::make_pair(-1, out);
        const auto* p = static_cast<const uint8_t*>(record->LockPtr(false));
        const int32_t used =
            std::min(record->Size(), static_cast<int32_t>(sizeof(void*)) * list->Count());
        if (p) out.assign(p, p + used);
        record->UnlockPtr(false);
        return std::make_pair(record->Size(), out);
    };
    auto elements = [](CObjectList* list) {
        std::vector<CObject*> out;
        const CObjectList::TReader reader(list);
        for (int32_t i = 1; i <= reader.Count(); ++i)
            out.push_back(reader.At(i));
        return out;
    };
    for (const Case& c : cases) {
        CObjectList* shortWay = MakeObjectList(c.keep);
        CObjectList* general = MakeObjectList(c.keep);
        const std::string what = std::to_string(c.appends) + (c.keep ? " kept" : "");
        // The optional lets the iterator be ended by hand before the list it stands on is
        // released.
        std::optional<TList32Iterator> holdsGeneral(std::in_place, general);
        for (int32_t i = 0; i < c.appends; ++i) {
            // Every fourth append is a null, and the others go round the three objects, so each
            // object fills many slots of the same list.
            CObject* object = i % 4 == 3 ? nullptr : objects[i % 3];
            ASSERT_EQ(shortWay->InsertBefore(shortWay->Count() + 1, object, true),
                      general->InsertBefore(general->Count() + 1, object, true))
                << what << " at " << i;
            // Only the runs of 3000 get here, at i = 500, 1497 and 2494. The even ones empty both
            // lists; at 1497 the 997 elements appended since then are cut to 199. After the last
            // cut 505 more appends follow, so the lists end with 505 elements.
            if (i % 997 == 500) {
                const int32_t n = i % 2 ? shortWay->Count() / 5 : 0;
                shortWay->SetArrayCount(n, kCountIteratorsTold);
                general->SetArrayCount(n, kCountIteratorsTold);
            }
            // Every step is compared while the list is in memory; later only each fiftieth and the
            // last, as copying all bytes and elements at each of 3000 steps would be slow.
            if (i % 50 == 0 || i == c.appends - 1 || shortWay->InMemory()) {
                ASSERT_EQ(shortWay->Count(), general->Count()) << what << " at " << i;
                ASSERT_EQ(shortWay->Capacity(), general->Capacity()) << what << " at " << i;
                ASSERT_EQ(shortWay->InMemory(), general->InMemory()) << what << " at " << i;
                ASSERT_EQ(itemBytes(shortWay), itemBytes(general)) << what << " at " << i;
                ASSERT_EQ(elements(shortWay), elements(general)) << what << " at " << i;
            }
        }
        const std::vector<CObject*> held = elements(shortWay);
        for (CObject* object : objects) {
            const auto slots = static_cast<int32_t>(std::count(held.begin(), held.end(), object));
            // Both lists hold the same elements, hence the factor 2. With 40 appends kept, each
            // object fills 10 slots and the nulls fill the other 10, so each count is 1 + 2 * 10 =
            // 21. Lists that keep no references leave it at 1.
            EXPECT_EQ(object->RefCount(), 1 + (c.keep ? 2 * slots : 0)) << what;
        }
        holdsGeneral.reset();
        shortWay->Release();
        general->Release();
    }
    for (CObject* object : objects)
        object->Release();
}

// Reading an object list's elements changes nothing: a list in memory whose owner lies in a
// cluster leaves the cluster unmarked when its elements are read (a slot, At, VGetAt, a
// reader), kept sorted with its order settled or not kept sorted.
TEST_F(ListTest, ReadingAnObjectListInMemoryLeavesItsClusterUnmarked) {
    CObject* objects[3] = {new CObject, new CObject, new CObject};
    for (const bool sorted : {false, true}) {
        TCountingOwner owner;
        owner.item.head = owner.owner;
        auto* list = new TSlotReadingList(owner.owner, 0, -8, false, 0, kTypeObjectPtr);
        // Sorting is turned on before the insertions, so the order in the list may differ from
        // that in objects.
        if (sorted) list->EnableSorting(false);
        for (CObject* object : objects)
            list->InsertInOrder(object);
        ASSERT_TRUE(list->InMemory());
        // Without a list that lies in the cluster, the check for the dirty mark at the end would
        // prove nothing.
        ASSERT_TRUE(list->Flags() & kObjInCluster);
        list->At(1); // a kept-sorted list is put in order by its first read, which may mark
        EXPECT_FALSE(list->NeedsSorting());
        // Building and sorting the list may have marked the cluster. Clearing the mark here leaves
        // the reads below as the only thing that could set it again.
        owner.owner->ClearClusterDirty();
        const char* what = sorted ? "kept sorted" : "unsorted";
        std::vector<CObject*> read;
        for (int32_t i = 1; i <= list->Count(); ++i)
            read.push_back(reinterpret_cast<CObject*>(list->ReadSlot(i)));
        // Compared as sets, because the sorted list need not follow the order of insertion. The
        // other ways of reading are then compared with these slots position by position.
        EXPECT_EQ(std::set<CObject*>(read.begin(), read.end()),
                  std::set<CObject*>(std::begin(objects), std::end(objects)))
            << what;
        for (int32_t i = 1; i <= list->Count(); ++i) {
            EXPECT_EQ(list->At(i), read[static_cast<size_t>(i - 1)]) << what;
            TValue v;
            list->VGetAt(i, &v);
            EXPECT_EQ(v.ObjectPayload(), read[static_cast<size_t>(i - 1)]) << what;
            EXPECT_EQ(CObjectList::TReader(list).At(i), read[static_cast<size_t>(i - 1)]) << what;
        }
        EXPECT_FALSE(owner.owner->Flags() & kObjClusterDirty) << what;
        list->Release();
    }
    for (CObject* object : objects)
        object->Release();
}
