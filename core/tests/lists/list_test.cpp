// The list base through its 32-bit kind: indexes, growth, sorting and searching, free slots,
// change notices and their suspension, filters, chains and cloning.
#include "core/kernel/memory.h"
#include "core/lists/list32.h"
#include "core/lists/list_companions.h"
#include "core/lists/list_iterator.h"
#include "core/lists/object_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/list_fixture.h"
#include "core/tests/application_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

CList32* MakeList(uint16_t flags = 0, int sizeHint = 0) {
    return new CList32(nullptr, 0, sizeHint, flags, 0);
}

void Fill(CList32* list, std::initializer_list<int32_t> values) {
    for (int32_t v : values)
        list->InsertBefore(list->Count() + 1, v, true);
}

std::vector<int32_t> Contents(CList32* list) {
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= list->Count(); ++i)
        out.push_back(list->At(i));
    return out;
}

// Counts the comparisons a list makes: the filter is asked first and declines.
int gCompares = 0;
bool CountingFilter(TListFilterData* d) {
    if (d->code == kFilterCompare) ++gCompares;
    return false;
}

int gFilterRemovedCalls = 0;
bool RegisteredFilter(TListFilterData* d) {
    if (d->code == kFilterRemoved) ++gFilterRemovedCalls;
    if (d->code == kFilterGetListProperty && d->tag == 0x12340A) {
        d->result = 0;
        return true;
    }
    return false;
}
constexpr uint32_t kRegisteredFilterTag = 0xABCD0;
TRegisterListFilter sRegistered(&RegisteredFilter, kRegisteredFilterTag);

} // namespace

TEST_F(ListTest, IndexesAreOneBasedAndZeroMeansNone) {
    CList32* list = MakeList();
    Fill(list, {10, 20, 30});
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->At(1), 10);
    EXPECT_EQ(list->At(3), 30);
    EXPECT_EQ(list->Find(20, 0), 2);
    EXPECT_EQ(list->Find(99, 0), 0);
    EXPECT_EQ(list->Find(10, 1), 0) << "only indexes after `after` are searched";
    EXPECT_EQ(list->Find(30, 3), 0);
    for (int32_t bad : {0, -1, 4}) {
        EXPECT_FALSE(list->ElementValid(bad));
        EXPECT_ERROR_STATUS(list->CheckIndex(bad), 0x800CE018);
    }
    EXPECT_TRUE(list->ElementValid(3));
    list->DeleteAt(0); // ignored
    list->DeleteAt(4); // ignored
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->InsertBefore(99, 40, true), 4) << "beyond the end appends";
    EXPECT_EQ(list->InsertBefore(1, 5, true), 1);
    EXPECT_EQ(Contents(list), (std::vector<int32_t>{5, 10, 20, 30, 40}));
    list->DeleteAt(2);
    EXPECT_EQ(Contents(list), (std::vector<int32_t>{5, 20, 30, 40}));
    EXPECT_FALSE(CList::ElementValid(nullptr, 1));
    list->Release();
}

TEST_F(ListTest, SmallListsStayInMemoryUntilTheThirtySecondSlot) {
    CList32* list = new CList32(nullptr, 31, 0, 0, 0);
    EXPECT_TRUE(list->InMemory());
    for (int32_t i = 1; i <= 31; ++i)
        list->InsertBefore(i, i * 3, true);
    EXPECT_TRUE(list->InMemory());
    EXPECT_TRUE(list->DataItem().IsEmpty());
    list->InsertBefore(32, 96, true);
    EXPECT_FALSE(list->InMemory());
    EXPECT_FALSE(list->DataItem().IsEmpty());
    for (int32_t i = 1; i <= 32; ++i)
        EXPECT_EQ(list->At(i), i * 3);
    list->SetArrayCount(3, 0);
    EXPECT_FALSE(list->InMemory()) << "a list never moves back into memory";
    list->Release();
}

TEST_F(ListTest, AMemoryBlockStartsAtTheHeapsSmallestBlockGrowsByPowersOfTwoAndFitsWhatIsLeft) {
    // Appended one at a time, in place and the general way (an iterator held on the second
    // list keeps it off the short ways), inserted in the middle, deleted: the block's slots
    // after each step (the first block the six that the heap's smallest block holds, then the
    // powers of two), and the elements against a model.
    CList32* shortWay = MakeList();
    CList32* general = MakeList();
    std::optional<TList32Iterator> holdsGeneral(std::in_place, general);
    std::vector<int32_t> model;
    const int32_t expected[] = {6,  6,  6,  6,  6,  6,  8,  8,  16, 16, 16, 16, 16, 16, 16, 16,
                                31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31};
    for (int32_t i = 0; i < 31; ++i) {
        shortWay->InsertBefore(shortWay->Count() + 1, i * 7, true);
        general->InsertBeforeGeneral(general->Count() + 1, i * 7, true);
        model.push_back(i * 7);
        ASSERT_TRUE(shortWay->InMemory()) << i;
        EXPECT_EQ(shortWay->Capacity(), expected[i]) << "after " << i + 1 << " appends";
        EXPECT_EQ(general->Capacity(), expected[i]) << "after " << i + 1 << " appends";
    }
    for (CList32* list : {shortWay, general}) {
        list->DeleteAt(3);
        list->DeleteAt(1);
        EXPECT_EQ(list->Capacity(), 29) << "fewer elements fit the block exactly";
        list->InsertBefore(10, -1, true);
        EXPECT_EQ(list->Capacity(), 31);
        list->InsertBefore(list->Count() + 1, -2, true);
        EXPECT_TRUE(list->InMemory());
        list->InsertBefore(list->Count() + 1, -3, true);
        EXPECT_FALSE(list->InMemory()) << "the 32nd element moves the list into its item";
        EXPECT_EQ(list->Capacity(), 37) << "the item's rule: 31 elements and six slots more";
    }
    model.erase(model.begin() + 2);
    model.erase(model.begin());
    model.insert(model.begin() + 9, -1);
    model.push_back(-2);
    model.push_back(-3);
    EXPECT_EQ(Contents(shortWay), model);
    EXPECT_EQ(Contents(general), model);
    holdsGeneral.reset();
    shortWay->Release();
    general->Release();
    // An object list's first block holds the three pointers of the heap's smallest block.
    auto* objects = new CObjectList(nullptr, 0, 0, false, 0, 0);
    const int32_t objectSlots[] = {3, 3, 3, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16};
    for (int32_t i = 0; i < 16; ++i) {
        objects->InsertBefore(objects->Count() + 1, nullptr, true);
        ASSERT_TRUE(objects->InMemory()) << i;
        EXPECT_EQ(objects->Capacity(), objectSlots[i]) << "after " << i + 1 << " object appends";
    }
    objects->Release();
}

TEST_F(ListTest, GrowthFollowsTheCapacityRule) {
    struct Case {
        int32_t before, after, capacity;
    };
    for (const Case& c :
         {Case{100, 101, 112}, Case{10, 11, 16}, Case{0, 5000, 5000}, Case{30000, 30001, 32561}}) {
        CList32* list = MakeList(0, kSizeHintNoStorage);
        list->SetArrayCount(c.before, 0);
        list->SetArrayCount(c.after, 0);
        EXPECT_EQ(list->Capacity(), c.capacity) << c.before << " -> " << c.after;
        EXPECT_EQ(list->DataItem().Size(), c.capacity * 4);
        EXPECT_EQ(list->At(c.after), 0) << "new elements are zero";
        list->Release();
    }
    CList32* list = MakeList(0, kSizeHintNoStorage);
    list->SetArrayCount(100, 0);
    list->SetArrayCount(101, 0);
    list->SetArrayCount(90, 0);
    EXPECT_EQ(list->Capacity(), 112) << "90 is above three quarters of 112";
    list->SetArrayCount(84, 0);
    EXPECT_EQ(list->Capacity(), 84);
    EXPECT_EQ(list->DataItem().Size(), 84 * 4);
    list->Release();
}

TEST_F(ListTest, SortingIsLazyAndFindBisectsFromTwentyElements) {
    CList32* list = MakeList();
    list->EnableSorting(true);
    EXPECT_EQ(list->ListFlags() & 0x000F, 0x0007);
    list->SetFilter(&CountingFilter);
    for (int32_t i = 0; i < 1000; ++i)
        list->InsertBefore(list->Count() + 1, (i * 7919) % 1000, true);
    EXPECT_TRUE(list->NeedsSorting());
    gCompares = 0;
    EXPECT_EQ(list->At(1), 0); // reading sorts
    EXPECT_FALSE(list->NeedsSorting());
    EXPECT_GT(gCompares, 0);
    for (int32_t i = 1; i < 1000; ++i)
        ASSERT_LE(list->At(i), list->At(i + 1));
    gCompares = 0;
    EXPECT_EQ(list->At(list->Find(777, 0)), 777);
    EXPECT_LT(gCompares, 40) << "a sorted list of 1000 is searched by halving";
    gCompares = 0;
    EXPECT_EQ(list->At(500), 499);
    EXPECT_EQ(gCompares, 0) << "a list in order is not sorted again";

    CList32* small = MakeList();
    small->EnableSorting(true);
    small->SetFilter(&CountingFilter);
    for (int32_t i = 19; i >= 1; --i)
        small->InsertBefore(small->Count() + 1, i, true);
    small->At(1);
    gCompares = 0;
    EXPECT_EQ(small->Find(19, 0), 19);
    EXPECT_EQ(gCompares, 19) << "below twenty elements the search is linear";
    small->Release();
    list->Release();
}

// A kept-sorted list in order but for one appended element takes that element to its place
// with a pass and a halving instead of a sort; any other disorder is sorted as before.
TEST_F(ListTest, AnElementAppendedToASortedListGoesToItsPlace) {
    struct TCase {
        const char* what;
        int32_t appended;
        bool inFrontToo; // another element put in front, out of order
    };
    const TCase cases[] = {
        {"in front of all", -5, false},    {"between two", 101, false},
        {"behind all", 1000, false},       {"equal to one", 100, false},
        {"equal to the last", 398, false}, {"with more disorder", 101, true},
    };
    for (const TCase& c : cases) {
        CList32* list = MakeList();
        list->EnableSorting(true);
        list->SetFilter(&CountingFilter);
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < 200; ++i)
            expected.push_back(2 * i);
        for (int32_t v : expected)
            list->InsertBefore(list->Count() + 1, v, true);
        list->At(1);
        if (c.inFrontToo) {
            list->InsertBefore(1, 1001, true);
            expected.push_back(1001);
        }
        list->InsertBefore(list->Count() + 1, c.appended, true);
        ASSERT_TRUE(list->NeedsSorting()) << c.what;
        gCompares = 0;
        list->At(1);
        expected.push_back(c.appended);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Contents(list), expected) << c.what;
        if (!c.inFrontToo && c.appended % 2 != 0) {
            EXPECT_LT(gCompares, 200 + 12) << c.what << ": a pass and a halving";
        }
        list->Release();
    }
}

TEST_F(ListTest, ClearChangedFlagResortsOnlyKeptSortedLists) {
    CList32* sorted = MakeList();
    sorted->EnableSorting(true);
    Fill(sorted, {3, 1, 2});
    sorted->At(1);
    ASSERT_FALSE(sorted->NeedsSorting());
    sorted->ClearChangedFlag();
    EXPECT_TRUE(sorted->NeedsSorting()) << "the settled mark is gone, the next read sorts";
    EXPECT_EQ(Contents(sorted), (std::vector<int32_t>{1, 2, 3}));

    CList32* plain = MakeList();
    plain->SetListFlags(kListOrderSettled);
    const uint16_t before = plain->ListFlags();
    plain->ClearChangedFlag();
    EXPECT_EQ(plain->ListFlags(), before) << "without the keep-sorted bit nothing changes";
    plain->Release();
    sorted->Release();
}

TEST_F(ListTest, FindAnswersTheLowestIndexOfAnEqualRun) {
    CList32* list = MakeList();
    list->EnableSorting(true);
    for (int32_t i = 0; i < 40; ++i)
        list->InsertBefore(1, i < 10 ? 1 : (i < 30 ? 5 : 9), true);
    const int32_t found = list->Find(5, 0);
    EXPECT_EQ(found, 11);
    EXPECT_EQ(list->Find(9, 0), 31);
    EXPECT_EQ(list->Find(5, 20), 21) << "the lowest index after `after`";
    EXPECT_EQ(list->Find(7, 0), 0);
    list->Release();
}

// Sorted finds at the sizes around the bisection's threshold and its halvings, in memory and in
// a storage item (a memory item, read in place, and an item of a store without that form, read
// under its lock), with runs of equal elements, keys between, below and above them and every
// kind of `after`: the answer is the first equal element after `after`, as a plain walk finds,
// and every lock is given back.
TEST_F(ListTest, SortedFindAnswersWhatAWalkFindsAtEverySize) {
    for (const bool counted : {false, true})
        for (const int32_t n : {19, 20, 21, 31, 32, 33, 63, 64, 65, 100, 1023, 1024, 1025}) {
            SCOPED_TRACE(counted ? "counting items" : "memory");
            TCountingOwner owner;
            owner.item.head = owner.owner;
            CList32* list = counted ? new CList32(owner.owner, 0, 0, 0, 0) : MakeList();
            list->EnableSorting(true);
            std::vector<int32_t> model;
            for (int32_t i = 0; i < n; ++i)
                model.push_back((i / 3) * 4 - 2 * n); // runs of three, negative ones too
            for (int32_t i = n - 1; i >= 0; --i)
                list->InsertBefore(list->Count() + 1, model[static_cast<size_t>(i)], true);
            for (const int32_t after : {-5, 0, 1, 2, n / 2, n - 2, n - 1, n, n + 3}) {
                for (int32_t key = model.front() - 2; key <= model.back() + 2; ++key) {
                    int32_t expected = 0;
                    for (int32_t i = std::max(after, 0); i < n && !expected; ++i)
                        if (model[static_cast<size_t>(i)] == key) expected = i + 1;
                    ASSERT_EQ(list->Find(key, after), expected)
                        << "n " << n << ", after " << after << ", key " << key;
                }
            }
            if (counted && n > 40) {
                Sorvex::IItemRecord* record = list->DataItem().Record();
                ASSERT_TRUE(record) << n;
                EXPECT_EQ(record->DataInPlace(), nullptr) << n << ": read under the lock";
            }
            EXPECT_EQ(owner.container->OutstandingLocks(), 0) << n;
            list->Release();
        }
}

// A kept-sorted list whose order a find has settled no longer counts as in order once a value
// is appended out of order, whichever way the append takes: the inline one (room left), the
// growth of a full storage (the memory block or the memory item) or the run of AppendValues.
TEST_F(ListTest, AnAppendOutOfOrderUnsettlesTheOrderOnEveryAppendPath) {
    enum class Way { Inline, Values };
    struct Case {
        int32_t size; // elements before the append
        bool full;    // filled up to the capacity first
        Way way;
    };
    const Case cases[] = {{10, false, Way::Inline},  {10, true, Way::Inline},
                          {100, false, Way::Inline}, {100, true, Way::Inline},
                          {10, false, Way::Values},  {10, true, Way::Values},
                          {100, false, Way::Values}, {100, true, Way::Values}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.size) + (c.full ? " full" : " with room") +
                                 (c.way == Way::Inline ? " inline" : " values");
        CList32* list = MakeList();
        list->EnableSorting(true);
        int32_t next = 10;
        while (list->Count() < c.size)
            list->InsertBefore(list->Count() + 1, next++, true);
        if (c.full)
            while (list->Count() < list->Capacity())
                list->InsertBefore(list->Count() + 1, next++, true);
        ASSERT_EQ(list->Find(10, 0), 1) << what; // settles the order
        ASSERT_EQ(list->Count() == list->Capacity(), c.full) << what;
        const int32_t n = list->Count();
        const int32_t low[] = {5, 7};
        if (c.way == Way::Inline)
            list->InsertBefore(n + 1, low[0], true);
        else
            list->AppendValues(low, 2, true);
        EXPECT_EQ(list->Find(5, 0), 1) << what;
        EXPECT_EQ(list->Find(10, 0), c.way == Way::Inline ? 2 : 3) << what;
        EXPECT_EQ(list->Find(next - 1, 0), list->Count()) << what;
        list->Release();
    }
}

// A sorted find of a long list answers what a walk finds, for ranges behind `after` on either
// side of 2^17 elements, where the find changes its way of halving.
TEST_F(ListTest, SortedFindOfALongListAnswersWhatAWalkFinds) {
    constexpr int32_t kSwitch = 1 << 17;
    const int32_t n = kSwitch + 5;
    CList32* list = MakeList();
    list->EnableSorting(true);
    std::vector<int32_t> model;
    for (int32_t i = 0; i < n; ++i)
        model.push_back((i / 2) * 3 - n); // pairs, with gaps between them
    for (int32_t i = 0; i < n; ++i)
        list->InsertBefore(list->Count() + 1, model[static_cast<size_t>(i)], true);
    for (const int32_t after : {0, 4, 5, 6, n - kSwitch + 1, n / 2}) {
        for (const int32_t place : {0, 1, 2, 3, 7, 1000, n / 3, n / 2, kSwitch - 1, n - 2, n - 1}) {
            for (const int32_t delta : {-1, 0, 1}) {
                const int32_t key = model[static_cast<size_t>(place)] + delta;
                int32_t expected = 0;
                for (int32_t i = after; i < n && !expected; ++i)
                    if (model[static_cast<size_t>(i)] == key) expected = i + 1;
                ASSERT_EQ(list->Find(key, after), expected) << "after " << after << ", key " << key;
            }
        }
    }
    list->Release();
}

TEST_F(ListTest, TheMarkOfAppendsInPlaceFallsWithEveryChangeThatEndsThem) {
    // A plain list's appends behind its last element skip the general way while its mark
    // stands. Each row appends 40 values (the general way sets the mark on the way), makes one
    // change, and says whether the mark may still stand; the next append must then leave what
    // the general way leaves (an iterator walking meanwhile is told, the element is there).
    TCountingOwner clustered;
    clustered.item.head = clustered.owner;
    struct Case {
        const char* change;
        std::function<CList32*()> make;
        std::function<void(CList32*, std::optional<TList32Iterator>&)> apply;
        bool stands;
    };
    auto plain = [] { return MakeList(); };
    const Case cases[] = {
        {"none", plain, [](CList32*, auto&) {}, true},
        {"an iterator attached", plain, [](CList32* l, auto& it) { it.emplace(l); }, false},
        {"slots reused from now on", plain,
         [](CList32* l, auto&) { l->SetListFlags(kListReuseSlots); }, false},
        {"kept sorted from now on", plain, [](CList32* l, auto&) { l->EnableSorting(true); }, true},
        {"shrunk", plain, [](CList32* l, auto&) { l->SetArrayCount(10, 0); }, true},
        {"an element deleted", plain, [](CList32* l, auto&) { l->DeleteAt(5); }, true},
        {"made reusing slots", [] { return MakeList(kListReuseSlots); }, [](CList32*, auto&) {},
         false},
        {"an object list", [] { return new CObjectList(nullptr, 0, 0, false, 0, 0); },
         [](CList32*, auto&) {}, false},
        {"in a cluster", [&] { return new CList32(clustered.owner, 0, 0, 0, 0); },
         [](CList32*, auto&) {}, false},
    };
    for (const Case& c : cases) {
        CList32* list = c.make();
        EXPECT_FALSE(list->AppendsInPlaceOf(4)) << c.change << ": a new list";
        for (int32_t i = 1; i <= 40; ++i)
            list->InsertBefore(i, i, true);
        std::optional<TList32Iterator> walk;
        c.apply(list, walk);
        EXPECT_EQ(list->AppendsInPlaceOf(4), c.stands) << c.change;
        int32_t v = 0;
        for (int k = 0; walk && k < 5; ++k)
            ASSERT_TRUE(walk->PlusPlus(&v)) << c.change;
        const int32_t at = list->InsertBefore(list->Count() + 1, 777, true);
        EXPECT_EQ(list->At(at), 777) << c.change;
        EXPECT_EQ(at, list->Count()) << c.change;
        if (walk) {
            int32_t seen = 5, last = 0;
            for (; walk->PlusPlus(&v); ++seen)
                last = v;
            EXPECT_EQ(seen, 41) << c.change << ": the walk is told";
            EXPECT_EQ(last, 777) << c.change;
            EXPECT_FALSE(list->AppendsInPlaceOf(4)) << c.change << ": still walked";
            walk.reset();
            list->InsertBefore(list->Count() + 1, 778, true);
            EXPECT_TRUE(list->AppendsInPlaceOf(4)) << c.change << ": set again once the walk ends";
        }
        list->Release();
    }
    // A copy's mark is its own: it starts down whatever the original's.
    CList32* list = MakeList();
    for (int32_t i = 1; i <= 40; ++i)
        list->InsertBefore(i, i, true);
    ASSERT_TRUE(list->AppendsInPlaceOf(4));
    TClonePB pb;
    auto* copy = static_cast<CList32*>(list->Clone(&pb));
    EXPECT_FALSE(copy->AppendsInPlaceOf(4));
    copy->Release();
    list->Release();
}

TEST_F(ListTest, AnObjectListsMarkOfAppendsInPlaceIsItsOwnAndFallsWithEveryChangeThatEndsThem) {
    // An object list's appends behind its last element skip the general way while its mark
    // stands, set for a pointer's width. Each row appends 40 objects (the general way sets the
    // mark on the way), makes one change, and says whether the mark may still stand; the next
    // append must still leave the element there.
    TCountingOwner clustered;
    clustered.item.head = clustered.owner;
    auto* object = new CObject;
    const auto nth = [object](int32_t i) { return (i & 1) ? object : nullptr; };
    constexpr int32_t kWide = sizeof(uintptr_t);
    struct Case {
        const char* change;
        std::function<CObjectList*()> make;
        std::function<void(CObjectList*, std::optional<TList32Iterator>&)> apply;
        bool stands;
    };
    auto plain = [] { return new CObjectList(nullptr, 0, 0, false, 0, 0); };
    const Case cases[] = {
        {"none", plain, [](CObjectList*, auto&) {}, true},
        {"keeping references", [] { return new CObjectList(nullptr, 0, 0, true, 0, 0); },
         [](CObjectList*, auto&) {}, true},
        {"an iterator attached", plain, [](CObjectList* l, auto& it) { it.emplace(l); }, false},
        {"slots reused from now on", plain,
         [](CObjectList* l, auto&) { l->SetListFlags(kListReuseSlots); }, false},
        {"in a cluster", [&] { return new CObjectList(clustered.owner, 0, 0, false, 0, 0); },
         [](CObjectList*, auto&) {}, false},
    };
    for (const Case& c : cases) {
        CObjectList* list = c.make();
        EXPECT_FALSE(list->AppendsInPlaceOf(kWide)) << c.change << ": a new list";
        for (int32_t i = 1; i <= 40; ++i)
            list->InsertBefore(i, nth(i), true);
        std::optional<TList32Iterator> walk;
        c.apply(list, walk);
        EXPECT_EQ(list->AppendsInPlaceOf(kWide), c.stands) << c.change;
        EXPECT_FALSE(list->AppendsInPlaceOf(4)) << c.change << ": never the 32-bit list's mark";
        EXPECT_EQ(list->InsertBefore(list->Count() + 1, object, true), 41) << c.change;
        EXPECT_EQ(list->At(41), object) << c.change;
        EXPECT_EQ(list->Count(), 41) << c.change;
        EXPECT_EQ(list->AppendsInPlaceOf(kWide), c.stands) << c.change << ": after the append";
        walk.reset();
        list->Release();
    }
    // The plain list's 32-bit append on an object list whose mark stands goes the general way,
    // with room in its memory item or with the item full (where it would otherwise grow the item
    // and then write): the element is written pointer-wide, the others kept. Taking the mark as
    // its own would write 4 bytes at the next 32-bit slot, inside an element (each one the
    // object here, so that the zero written there shows).
    for (const bool full : {false, true}) {
        CObjectList* list = plain();
        for (int32_t i = 1; i <= 40; ++i)
            list->InsertBefore(i, object, true);
        while (full && list->Count() < list->Capacity())
            list->InsertBefore(list->Count() + 1, object, true);
        const int32_t n = list->Count();
        EXPECT_TRUE(list->AppendsInPlaceOf(kWide)) << "full " << full;
        EXPECT_EQ(list->Capacity() > n, !full) << "full " << full;
        CList32* asPlain = list;
        EXPECT_EQ(asPlain->InsertBefore(n + 1, 0, true), n + 1) << "full " << full;
        EXPECT_EQ(list->Count(), n + 1) << "full " << full;
        for (int32_t i = 1; i <= n; ++i)
            EXPECT_EQ(list->At(i), object) << "full " << full << ", element " << i;
        EXPECT_EQ(list->At(n + 1), nullptr) << "full " << full;
        list->Release();
    }
    object->Release();
}

// An append to a list whose elements live in its storage item, when the item has room, takes a
// short way; it must still do all that inserting does: tell observers and iterators, mark the
// cluster changed, give the written item back and keep the sort order's flag.
TEST_F(ListTest, AppendsToAStoredListDoAllThatInsertingDoes) {
    TCountingOwner owner;
    owner.item.head = owner.owner;
    CList32* list = new CList32(owner.owner, 0, 0, 0, 0);
    for (int32_t i = 1; i <= 40; ++i)
        list->InsertBefore(i, i * 2, true);
    ASSERT_FALSE(list->InMemory());
    ASSERT_GT(list->Capacity(), list->Count() + 1) << "the item has room for the appends below";
    XCountingItem* item = owner.container->items.at(0);

    auto* watcher = new CChangeWatcher;
    list->AddObserver(watcher);
    owner.owner->ClearClusterDirty();
    const int32_t writes = item->writes;
    EXPECT_EQ(list->InsertBefore(99, 1000, true), 41);
    EXPECT_EQ(list->Count(), 41);
    EXPECT_EQ(list->At(41), 1000);
    EXPECT_EQ(watcher->messages,
              (std::vector<std::vector<TSeenChange>>{{{kListChangeInserted, 41, 0}}}));
    EXPECT_TRUE(owner.owner->Flags() & kObjClusterDirty);
    EXPECT_GT(item->writes, writes) << "the item is told that its data changed";
    EXPECT_EQ(owner.container->OutstandingLocks(), 0);
    list->RemoveObserver(watcher);
    watcher->Release();

    {
        // A walk under way delivers the element appended meanwhile.
        TList32Iterator it(list);
        int32_t v = 0, seen = 0, last = 0;
        for (; seen < 5 && it.PlusPlus(&v); ++seen) {
        }
        list->InsertBefore(list->Count() + 1, 2000, true);
        while (it.PlusPlus(&v)) {
            ++seen;
            last = v;
        }
        EXPECT_EQ(seen, 42);
        EXPECT_EQ(last, 2000);
    }

    // An unsorted append to a kept-sorted list sorts it again before the next read; a sorted
    // one (the caller vouches for its place) leaves it in order.
    list->EnableSorting(true);
    EXPECT_EQ(list->At(1), 2);
    list->InsertBefore(list->Count() + 1, 5000, false);
    EXPECT_FALSE(list->NeedsSorting());
    list->InsertBefore(list->Count() + 1, 1, true);
    EXPECT_TRUE(list->NeedsSorting());
    EXPECT_EQ(list->At(1), 1);
    EXPECT_EQ(list->At(list->Count()), 5000);
    EXPECT_EQ(owner.container->OutstandingLocks(), 0);
    list->Release();
}

namespace {

// The two lists of an append comparison made alike: `before` elements, kept sorted, watched;
// and the values appended to both.
struct TAppendCase {
    int32_t before, appended;
    bool watched, sorted;
};
std::vector<int32_t> ValuesToAppend(const TAppendCase& c) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < c.appended; ++i)
        values.push_back(static_cast<int32_t>((static_cast<uint32_t>(i) * 2654435761u) >> 2));
    return values;
}
void PrepareForAppends(const TAppendCase& c, CList32* atOnce, CList32* oneByOne,
                       CChangeWatcher* watchers[2]) {
    int k = 0;
    for (CList32* list : {atOnce, oneByOne}) {
        for (int32_t i = 1; i <= c.before; ++i)
            list->InsertBefore(i, -i, true);
        if (c.sorted) {
            list->EnableSorting(true);
            EXPECT_EQ(list->At(1), -c.before) << "sorted once before the appends";
        }
        if (c.watched) {
            watchers[k] = new CChangeWatcher;
            list->AddObserver(watchers[k]);
        }
        ++k;
    }
}

} // namespace

TEST_F(ListTest, AppendingValuesAtOnceLeavesWhatAppendingOneByOneLeaves) {
    // Each case: elements before, values appended, a watcher, kept sorted. The storage item,
    // its capacity and bytes, the elements, the notices and the order flag must all be those
    // of one InsertBefore per value.
    using Case = TAppendCase;
    // {37, 500} and {37, 1} start at a full storage item (37 slots after the move out of
    // memory): it grows at once, or by the rule's step for a single value. The last three
    // outgrow the memory block: the list moves into its item at once.
    const Case cases[] = {
        {0, 0, false, false},       {0, 1, false, false},    {0, 31, false, false},
        {0, 32, false, false},      {5, 3000, false, false}, {40, 7, false, true},
        {31, 200, true, false},     {100, 12, false, false}, {3000, 9000, false, false},
        {20, 100, true, true},      {37, 500, false, false}, {37, 1, false, false},
        {12, 25, false, false},     {10, 1000, false, true}, {30, 2, false, false},
        {20000, 600, false, false}, {0, 30000, false, false}};
    for (const Case& c : cases) {
        TCountingOwner ownerA, ownerB;
        ownerA.item.head = ownerA.owner;
        ownerB.item.head = ownerB.owner;
        CList32* atOnce = new CList32(ownerA.owner, 0, 0, 0, 0);
        CList32* oneByOne = new CList32(ownerB.owner, 0, 0, 0, 0);
        const std::vector<int32_t> values = ValuesToAppend(c);
        CChangeWatcher* watchers[2] = {nullptr, nullptr};
        PrepareForAppends(c, atOnce, oneByOne, watchers);
        ownerA.owner->ClearClusterDirty();
        atOnce->AppendValues(values.data(), c.appended, true);
        for (const int32_t v : values)
            oneByOne->InsertBefore(oneByOne->Count() + 1, v, true);
        const std::string what = std::to_string(c.before) + " + " + std::to_string(c.appended);
        EXPECT_EQ(atOnce->NeedsSorting(), oneByOne->NeedsSorting()) << what;
        EXPECT_EQ(Contents(atOnce), Contents(oneByOne)) << what;
        ASSERT_EQ(atOnce->Count(), c.before + c.appended) << what;
        EXPECT_EQ(atOnce->InMemory(), oneByOne->InMemory()) << what;
        EXPECT_EQ(atOnce->Capacity(), oneByOne->Capacity()) << what;
        ASSERT_EQ(ownerA.container->items.size(), ownerB.container->items.size()) << what;
        if (!ownerA.container->items.empty()) {
            EXPECT_EQ(ownerA.container->items[0]->data, ownerB.container->items[0]->data) << what;
            if (c.appended > 0) {
                EXPECT_TRUE(ownerA.owner->Flags() & kObjClusterDirty) << what;
            }
        }
        if (c.watched) {
            EXPECT_EQ(watchers[0]->messages, watchers[1]->messages) << what;
        }
        EXPECT_EQ(ownerA.container->OutstandingLocks(), 0) << what;
        int k = 0;
        for (CList32* list : {atOnce, oneByOne}) {
            if (watchers[k]) {
                list->RemoveObserver(watchers[k]);
                watchers[k]->Release();
            }
            ++k;
            list->Release();
        }
    }
}

TEST_F(ListTest, AppendsInPlaceToAMemoryItemLeaveWhatTheGeneralWayLeaves) {
    // Two lists of memory items: one appended through InsertBefore (in place while nothing
    // watches, walks or reuses slots, the memory block and the item grown there too), one
    // through the general way (an iterator held on it the whole time keeps every append off
    // the short ways). Between the appends the lists are shrunk, emptied, sorted and walked,
    // so the item's bytes move and the short way must follow them. After every step both
    // lists must match: elements, count, capacity, where the elements live, the item's size
    // and bytes, and the order flag.
    struct Case {
        uint16_t flags;
        bool sorted;
        int32_t appends;
    };
    const Case cases[] = {{0, false, 5000}, {0, true, 3000}, {kListReuseSlots, false, 500}};
    // The item's size and the bytes of its elements (the spare slots past them hold whatever
    // the allocator left there, in both lists alike).
    auto itemBytes = [](CList32* list) {
        std::vector<uint8_t> out;
        Sorvex::IItemRecord* record = list->DataItem().Record();
        if (!record) return std::make_pair(-1, out);
        const auto* p = static_cast<const uint8_t*>(record->LockPtr(false));
        const int32_t used = std::min(record->Size(), 4 * list->Count());
        if (p) out.assign(p, p + used);
        record->UnlockPtr(false);
        return std::make_pair(record->Size(), out);
    };
    for (const Case& c : cases) {
        CList32* shortWay = MakeList(c.flags);
        CList32* general = MakeList(c.flags);
        if (c.sorted) {
            shortWay->EnableSorting(true);
            general->EnableSorting(true);
        }
        bool sawInPlace = false;
        const std::string what = "flags " + std::to_string(c.flags) + (c.sorted ? " sorted" : "");
        std::optional<TList32Iterator> holdsGeneral(std::in_place, general);
        for (int32_t i = 0; i < c.appends; ++i) {
            const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(i) * 2654435761u) >> 3);
            const bool sorted = c.sorted && i % 7 == 0;
            ASSERT_EQ(shortWay->InsertBefore(shortWay->Count() + 1, v, !sorted),
                      general->InsertBeforeGeneral(general->Count() + 1, v, !sorted))
                << what << " at " << i;
            if (i % 997 == 500) {
                // Shrinks the item (its bytes may move), or empties the list and its item.
                const int32_t n = i % 2 ? shortWay->Count() / 5 : 0;
                shortWay->SetArrayCount(n, kCountIteratorsTold);
                general->SetArrayCount(n, kCountIteratorsTold);
            }
            if (i % 613 == 300) {
                // A walk under way: its elements, the one appended meanwhile among them.
                TList32Iterator a(shortWay), b(general);
                int32_t x = 0, y = 0;
                for (int32_t k = 0; k < 3 && a.PlusPlus(&x) && b.PlusPlus(&y); ++k) {
                }
                shortWay->InsertBefore(shortWay->Count() + 1, -i, true);
                general->InsertBeforeGeneral(general->Count() + 1, -i, true);
                std::vector<int32_t> seenA, seenB;
                while (a.PlusPlus(&x))
                    seenA.push_back(x);
                while (b.PlusPlus(&y))
                    seenB.push_back(y);
                EXPECT_EQ(seenA, seenB) << what << " at " << i;
            }
            if (Sorvex::IItemRecord* r = shortWay->DataItem().Record())
                sawInPlace = sawInPlace || r->DataInPlace() != nullptr;
            if (i % 50 == 0 || i == c.appends - 1 || shortWay->InMemory()) {
                ASSERT_EQ(shortWay->NeedsSorting(), general->NeedsSorting()) << what << " at " << i;
                ASSERT_EQ(shortWay->Count(), general->Count()) << what << " at " << i;
                ASSERT_EQ(shortWay->Capacity(), general->Capacity()) << what << " at " << i;
                ASSERT_EQ(shortWay->InMemory(), general->InMemory()) << what << " at " << i;
                ASSERT_EQ(itemBytes(shortWay), itemBytes(general)) << what << " at " << i;
                ASSERT_EQ(Contents(shortWay), Contents(general)) << what << " at " << i;
            }
        }
        EXPECT_TRUE(sawInPlace) << what << ": the lists' items are memory items";
        holdsGeneral.reset();
        shortWay->Release();
        general->Release();
    }
}

TEST_F(ListTest, AtReadsAMemoryItemsElementsWhereverAResizeMovedThem) {
    // At reads a memory item's bytes without its lock: inserts in the middle, growth and
    // shrinking move those bytes, and every read must follow them, for the 32-bit list and
    // the object list alike, against a plain model.
    std::vector<CObject*> objects;
    for (int k = 0; k < 8; ++k)
        objects.push_back(new CObject);
    CList32* numbers = MakeList();
    auto* pointers = new CObjectList(nullptr, 0, 0, false, 0, 0);
    std::vector<int32_t> numberModel;
    std::vector<CObject*> pointerModel;
    bool sawInPlace = false;
    uint32_t seed = 5;
    for (int32_t i = 0; i < 6000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const auto at = static_cast<int32_t>(seed >> 8) % (numbers->Count() + 1) + 1;
        const auto v = static_cast<int32_t>(seed >> 4);
        numbers->InsertBefore(i % 3 ? numbers->Count() + 1 : at, v, true);
        numberModel.insert(i % 3 ? numberModel.end() : numberModel.begin() + (at - 1), v);
        CObject* o = (seed & 0x100) ? objects[(seed >> 12) % objects.size()] : nullptr;
        pointers->InsertBefore(i % 3 ? pointers->Count() + 1 : at, o, true);
        pointerModel.insert(i % 3 ? pointerModel.end() : pointerModel.begin() + (at - 1), o);
        if (i % 701 == 700) {
            const int32_t n = numbers->Count() / 3;
            numbers->SetArrayCount(n, kCountIteratorsTold);
            pointers->SetArrayCount(n, kCountIteratorsTold);
            numberModel.resize(static_cast<size_t>(n));
            pointerModel.resize(static_cast<size_t>(n));
        }
        for (CList32* list : {numbers, static_cast<CList32*>(pointers)})
            if (Sorvex::IItemRecord* r = list->DataItem().Record())
                sawInPlace = sawInPlace || r->DataInPlace() != nullptr;
        if (i % 97 != 0 && i != 5999) continue;
        ASSERT_EQ(numbers->Count(), static_cast<int32_t>(numberModel.size())) << i;
        ASSERT_EQ(pointers->Count(), static_cast<int32_t>(pointerModel.size())) << i;
        for (int32_t k = 1; k <= numbers->Count(); ++k) {
            ASSERT_EQ(numbers->At(k), numberModel[static_cast<size_t>(k - 1)]) << i << " " << k;
            ASSERT_EQ(pointers->At(k), pointerModel[static_cast<size_t>(k - 1)]) << i << " " << k;
        }
    }
    EXPECT_TRUE(sawInPlace) << "the lists' items are memory items";
    numbers->Release();
    pointers->Release();
    for (CObject* o : objects)
        o->Release();
}

TEST_F(ListTest, InsertInOrderKeepsTheOrderAndManyEqualElementsSortQuickly) {
    CList32* list = MakeList();
    list->EnableSorting(false);
    for (int32_t v : {5, 1, 9, 3, 7, 5, 5, 0})
        list->InsertInOrder(v);
    EXPECT_EQ(Contents(list), (std::vector<int32_t>{0, 1, 3, 5, 5, 5, 7, 9}));
    const int32_t at = list->InsertInOrder(5);
    EXPECT_EQ(list->At(at), 5);
    EXPECT_TRUE(list->At(at - 1) <= 5 && list->At(at + 1) >= 5);

    // A batch of equal keys must not cost one pass per element.
    CList32* equal = MakeList();
    equal->EnableSorting(false);
    equal->SetFilter(&CountingFilter);
    for (int32_t i = 0; i < 4096; ++i)
        equal->InsertBefore(equal->Count() + 1, i % 3 == 0 ? 1 : 2, true);
    gCompares = 0;
    equal->Sort();
    EXPECT_LT(gCompares, 4096 * 40) << "quadratic behaviour on equal keys";
    for (int32_t i = 1; i < 4096; ++i)
        ASSERT_LE(equal->At(i), equal->At(i + 1));
    equal->Release();
    list->Release();
}

TEST_F(ListTest, BinarySearchOfAnEmptyListAnswersPositionOne) {
    CList32* list = MakeList();
    int32_t value = 3, position = -1;
    THandle key(&value);
    EXPECT_EQ(list->BinarySearch(key, 4, 0, &position, 1, 10), 0);
    EXPECT_EQ(position, 1);
    list->EnableSorting(false);
    list->Sort();
    EXPECT_TRUE(list->ListFlags() & kListOrderSettled);
    EXPECT_EQ(list->UsedCount(), 0);
    Fill(list, {1, 2, 4});
    list->Sort();
    EXPECT_EQ(list->BinarySearch(key, 4, 0, &position, 1, 3), 0);
    EXPECT_EQ(position, 3);
    list->Release();
}

TEST_F(ListTest, FreedSlotsAreReusedLowestFirst) {
    CList32* list = MakeList(kListReuseSlots);
    Fill(list, {1, 2, 3, 4, 5, 6});
    list->DeleteAt(4);
    list->DeleteAt(2);
    EXPECT_EQ(list->Count(), 6) << "the other indexes stay";
    EXPECT_EQ(list->UsedCount(), 4);
    EXPECT_FALSE(list->ElementValid(2));
    EXPECT_EQ(list->At(5), 5);
    EXPECT_EQ(list->InsertInOrder(20), 2);
    EXPECT_EQ(list->InsertInOrder(40), 4);
    EXPECT_EQ(list->InsertInOrder(70), 7) << "no free slot: appended";
    EXPECT_EQ(list->FreeCount(), 0);

    // Freeing the last slot cuts off the free slots before it too.
    list->DeleteAt(5);
    list->DeleteAt(6);
    EXPECT_EQ(list->Count(), 7);
    list->DeleteAt(7);
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(list->FreeCount(), 0);
    EXPECT_EQ(list->UsedCount(), 4);
    list->DeleteAt(2);
    EXPECT_EQ(list->FreeCount(), 1);
    for (int32_t v = 5; v <= 20; ++v)
        list->InsertBefore(v, v, true);
    list->DeleteAt(15);
    EXPECT_EQ(list->FreeCount(), 2);
    list->SetArrayCount(10, 0);
    EXPECT_EQ(list->FreeCount(), 1) << "freed slots cut off with the end are no longer counted";
    EXPECT_EQ(list->UsedCount(), 9);
    list->SetArrayCount(0, 0);
    EXPECT_EQ(list->FreeCount(), 0);
    EXPECT_EQ(list->UsedCount(), 0);
    list->Release();
}

TEST_F(ListTest, ChangeNoticesCarryTheirRecords) {
    auto* watcher = new CChangeWatcher;
    CList32* list = MakeList();
    Fill(list, {1, 2, 3});
    list->AddObserver(watcher);
    list->InsertBefore(2, 9, true);
    list->DeleteAt(1);
    list->SwapElements(1, 3);
    EXPECT_TRUE(list->ReplaceAt(2, 77));
    EXPECT_FALSE(list->ReplaceAt(2, 77)) << "the same value changes nothing";
    list->NotifyChangeAt(2, 0x1234);
    list->NotifyAllChanged();
    const std::vector<std::vector<TSeenChange>> expected = {{{kListChangeInserted, 2, 0}},
                                                            {{kListChangeDeleted, 1, 0}},
                                                            {{kListChangeExchanged, 1, 3}},
                                                            {{kListChangeElement, 2, 0x1234}},
                                                            {{kListChangeAll, 0, 0}}};
    EXPECT_EQ(watcher->messages, expected) << "replacing sends nothing";
    list->RemoveObserver(watcher);
    list->Release();
    watcher->Release();
}

TEST_F(ListTest, SlotReusingListsPostNewElementsAndSendFreedSlots) {
    auto* watcher = new CChangeWatcher;
    CList32* list = MakeList(kListReuseSlots);
    Fill(list, {1, 2, 3});
    list->AddObserver(watcher);
    TTestApplication application;
    list->InsertInOrder(4); // kind 4 goes through the notification queue
    list->DeleteAt(2);
    std::vector<std::vector<TSeenChange>> expected = {{{kListChangeFreed, 2, 0}}};
    EXPECT_EQ(watcher->messages, expected) << "the new element is not told at once";
    EXPECT_EQ(application.DeliverNotifications(), 1);
    expected.push_back({{kListChangeAdded, 4, 0}});
    EXPECT_EQ(watcher->messages, expected) << "the posted record outlived the insertion";
    list->InsertInOrder(5);
    list->RemoveObserver(watcher);
    list->Release(); // queued notices of a list that goes are dropped with it
    EXPECT_EQ(application.DeliverNotifications(), 0);
    watcher->Release();
}

TEST_F(ListTest, NoObserversMeansNoRecords) {
    CList32* list = MakeList();
    list->SuspendNotifications();
    Fill(list, {1, 2, 3});
    list->DeleteAt(1);
    EXPECT_EQ(list->LastNotification(), nullptr);
    list->ResumeNotifications();
    list->Release();
}

TEST_F(ListTest, SuspendedNoticesAreCollectedAndCollapsed) {
    auto* watcher = new CChangeWatcher;
    CList32* list = MakeList();
    Fill(list, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    list->AddObserver(watcher);
    {
        TListNotiSuspender outer(list);
        {
            TListNotiSuspender inner(list);
            list->NotifyChangeAt(7, 1);
            list->NotifyChangeAt(7, 1); // the same change is kept once
            list->InsertBefore(9, 0, true);
        }
        EXPECT_TRUE(watcher->messages.empty()) << "nested suspenders send once, at the end";
    }
    std::vector<std::vector<TSeenChange>> expected = {
        {{kListChangeElement, 7, 1}, {kListChangeInserted, 9, 0}}};
    EXPECT_EQ(watcher->messages, expected);

    watcher->messages.clear();
    list->SuspendNotifications();
    list->NotifyChangeAt(7, 1);
    list->InsertBefore(5, 0, true);
    list->DeleteAt(2);
    list->ResumeNotifications();
    expected = {{{kListChangeAll, 0, 0}}};
    EXPECT_EQ(watcher->messages, expected) << "an insertion below a collected change collapses";

    watcher->messages.clear();
    list->SuspendNotifications();
    list->SwapElements(1, 2);
    list->InsertBefore(1, 0, true);
    list->ResumeNotifications();
    EXPECT_EQ(watcher->messages, expected) << "an exchange above the insertion collapses";

    // At an equal index the collected records collapse as well.
    struct Boundary {
        const char* what;
        std::function<void()> edit;
    };
    const std::vector<Boundary> boundaries = {
        {"an insertion at a collected change's index", [&] { list->InsertBefore(7, 0, true); }},
        {"a deletion at a collected change's index", [&] { list->DeleteAt(7); }},
        {"an exchange of a collected change's index", [&] { list->SwapElements(3, 7); }},
    };
    for (const Boundary& b : boundaries) {
        watcher->messages.clear();
        list->SuspendNotifications();
        list->NotifyChangeAt(7, 1);
        b.edit();
        list->ResumeNotifications();
        EXPECT_EQ(watcher->messages, expected) << b.what;
    }

    list->SuspendNotifications();
    list->NotifyChangeAt(3, 5);
    TListChangeInfo* keep = list->LastNotification();
    list->NotifyChangeAt(4, 5);
    list->ClearNotifications(keep);
    EXPECT_EQ(list->LastNotification(), keep);
    EXPECT_EQ(keep->newer, nullptr);
    list->ClearNotifications();
    EXPECT_EQ(list->LastNotification(), nullptr);
    list->ResumeNotifications();

    list->RemoveObserver(watcher);
    list->Release();
    watcher->Release();
}

TEST_F(ListTest, ASuspenderWhoseListDiesLeavesItAlone) {
    CList32* list = MakeList();
    auto* watcher = new CChangeWatcher;
    list->AddObserver(watcher);
    {
        TListNotiSuspender suspender(list);
        list->InsertBefore(1, 1, true);
        list->Release(); // destroyed inside the scope; the suspender's hold keeps the memory
    }
    watcher->Release();
}

TEST_F(ListTest, FiltersAreFoundByTheirTag) {
    EXPECT_EQ(CList::LookupFilter(kRegisteredFilterTag), &RegisteredFilter);
    EXPECT_EQ(CList::LookupFilterTag(&RegisteredFilter), kRegisteredFilterTag);
    EXPECT_EQ(CList::LookupFilter(0), nullptr);
    EXPECT_EQ(CList::LookupFilter(0x777770), nullptr);
    EXPECT_EQ(CList::LookupFilterTag(&CountingFilter), 0u);

    CList32* list = MakeList();
    list->SetFilter(kRegisteredFilterTag);
    EXPECT_EQ(list->Filter(), &RegisteredFilter);
    EXPECT_EQ(list->FilterTag(), kRegisteredFilterTag);
    TValue out;
    EXPECT_EQ(list->GetProperty(0x12340A, &out, nullptr, false), 0) << "asked of the filter";
    Fill(list, {4, 5});
    EXPECT_EQ(list->GetProperty(kPropListCount, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypeIndex);
    EXPECT_EQ(out.GetIndex(), 2);
    list->SetFilter(0x777770u);
    EXPECT_EQ(list->Filter(), nullptr) << "an unregistered tag leaves no filter";
    list->SetFilter(&CountingFilter);
    EXPECT_EQ(list->FilterTag(), 0u) << "an unregistered filter is not stored";
    list->SetFilter(kRegisteredFilterTag);
    gFilterRemovedCalls = 0;
    list->Release();
    EXPECT_EQ(gFilterRemovedCalls, 1) << "the filter hears of the list's end";
}

TEST_F(ListTest, ChainsAreFollowedAndSearched) {
    CList32* a = MakeList();
    CList32* b = MakeList();
    CList32* c = MakeList();
    a->SetNextList(b);
    b->SetNextList(c);
    EXPECT_EQ(a->FollowChain(0), a);
    EXPECT_EQ(a->FollowChain(-3), a);
    EXPECT_EQ(a->FollowChain(2), c);
    EXPECT_EQ(a->FollowChain(3), nullptr);
    EXPECT_EQ(a->FindInChain(c), 2);
    EXPECT_EQ(a->FindInChain(a), 0);
    EXPECT_EQ(c->FindInChain(a), -1);
    EXPECT_EQ(b->RefCount(), 2) << "the chain holds a reference";
    b->Release();
    c->Release();
    a->Release(); // releases the rest of the chain
}

TEST_F(ListTest, ClonesCopyElementsAndFreeSlots) {
    CList32* list = MakeList(kListReuseSlots);
    for (int32_t i = 1; i <= 40; ++i)
        list->InsertBefore(i, i, true);
    list->DeleteAt(3);
    list->SetListKey(0x55);
    TClonePB pb;
    auto* copy = static_cast<CList32*>(list->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Count(), 40);
    EXPECT_EQ(copy->ListKey(), 0x55u);
    EXPECT_FALSE(copy->ElementValid(3));
    EXPECT_EQ(copy->At(40), 40);
    copy->ReplaceAt(40, 0);
    EXPECT_EQ(list->At(40), 40) << "the clone has storage of its own";
    copy->Release();
    TClonePB refused;
    refused.value1 = 1;
    EXPECT_ERROR_STATUS(list->Clone(&refused), 0x80050818);
    list->Release();
}

TEST_F(ListTest, ValuesConvertToAndFromElements) {
    CList32* list = new CList32(nullptr, 0, 0, 0, kTypeTag);
    TValue v;
    v.Set(kTypeInt32, 42u);
    EXPECT_EQ(list->VInsertBefore(1, &v, true), 1);
    v.Set(kTypeTag, 0x777u);
    list->VInsertInOrder(&v);
    EXPECT_EQ(list->VFind(&v), 2);
    TValue out;
    list->VGetAt(2, &out);
    EXPECT_EQ(out.Type(), kTypeTag);
    EXPECT_EQ(out.GetTag(), 0x777u);
    EXPECT_TRUE(list->VReplaceAt(2, nullptr));
    EXPECT_EQ(list->At(2), 0);
    list->Release();
}

TEST_F(ListTest, RecordsSentAloneSlotsTakenBackAndPropertiesSetThroughTheFilter) {
    auto* watcher = new CChangeWatcher;
    CList32* list = MakeList(kListReuseSlots);
    Fill(list, {1, 2, 3, 4});
    list->AddObserver(watcher);
    TListChangeInfo older{nullptr, nullptr, kListChangeDeleted, 1, 0};
    TListChangeInfo info{&older, nullptr, kListChangeElement, 3, 9};
    info.Send(list);
    const std::vector<std::vector<TSeenChange>> expected = {{{kListChangeElement, 3, 9}}};
    EXPECT_EQ(watcher->messages, expected) << "the record goes alone, its links cleared";

    list->DeleteAt(2);
    EXPECT_FALSE(list->ElementValid(2));
    list->MarkElementUse(2);
    EXPECT_TRUE(list->ElementValid(2));
    EXPECT_EQ(list->FreeCount(), 0);
    list->MarkElementUse(6);
    EXPECT_EQ(list->Count(), 6) << "a slot beyond the end lengthens the list";

    static std::vector<int32_t> sCodes;
    sCodes.clear();
    list->SetFilter([](TListFilterData* d) {
        sCodes.push_back(d->code);
        d->result = d->code == kFilterSetElementProperty ? d->index : 0;
        return d->code == kFilterSetListProperty || d->code == kFilterSetElementProperty;
    });
    TValue value(kTypeInt32, 5u);
    TValue part(kTypeIndex, 3u);
    EXPECT_EQ(list->SetProperty(0x44440A, &value, nullptr), 0);
    EXPECT_EQ(list->SetProperty(0x44440A, &value, &part), 3);
    EXPECT_EQ(sCodes, (std::vector<int32_t>{kFilterSetListProperty, kFilterSetElementProperty}));
    list->SetRefCon(-7);
    EXPECT_EQ(list->RefCon(), -7);
    list->RemoveObserver(watcher);
    list->Release();
    watcher->Release();
}

// Searching and walking a 32-bit list changes nothing: a list in memory whose owner lies in a
// cluster leaves the cluster unmarked by a find (a walk, a search by compare through a filter,
// a bisection), a value find and an iterator's walk, and each finds what it looks for.
TEST_F(ListTest, SearchingAListInMemoryLeavesItsClusterUnmarked) {
    struct TCase {
        const char* what;
        bool sorted;
        bool filtered;
        int32_t count;
    };
    const TCase cases[] = {
        {"unsorted", false, false, 25},
        {"kept sorted, walked", true, false, 10},
        {"kept sorted, bisected", true, false, 25},
        {"kept sorted, compared", true, true, 25},
        {"unsorted, filtered", false, true, 25},
    };
    for (const TCase& c : cases) {
        TCountingOwner owner;
        owner.item.head = owner.owner;
        auto* list = new CList32(owner.owner, 0, 0, 0, 0);
        if (c.sorted) list->EnableSorting(true);
        if (c.filtered) list->SetFilter(&CountingFilter);
        for (int32_t i = 0; i < c.count; ++i)
            list->InsertBefore(list->Count() + 1, (i * 7) % c.count * 3, true);
        ASSERT_TRUE(list->InMemory()) << c.what;
        ASSERT_TRUE(list->Flags() & kObjInCluster) << c.what;
        list->At(1); // a kept-sorted list is put in order by its first read, which may mark
        owner.owner->ClearClusterDirty();

        const int32_t found = list->Find(12, 0);
        ASSERT_GT(found, 0) << c.what;
        EXPECT_EQ(list->At(found), 12) << c.what;
        EXPECT_EQ(list->Find(13, 0), 0) << c.what;
        EXPECT_EQ(list->Find(12, found), 0) << c.what << ": one 12 only";
        TValue v(kTypeInt32, 12u);
        EXPECT_EQ(list->VFind(&v), found) << c.what;
        {
            TList32Iterator it(list);
            int32_t value = 0, seen = 0;
            while (it.PlusPlus(&value))
                ++seen;
            EXPECT_EQ(seen, c.count) << c.what;
        }
        EXPECT_FALSE(owner.owner->Flags() & kObjClusterDirty) << c.what;

        // A change still marks it.
        list->ReplaceAt(found, 99);
        EXPECT_TRUE(owner.owner->Flags() & kObjClusterDirty) << c.what;
        list->Release();
    }
}

// Values appended at once to a list outside any document (its storage in a memory item) leave
// what one InsertBefore per value leaves: elements, capacity, where they live, the item's size
// and the order flag; an item made at once has its spare slots clear. The cases cross the memory
// block's end from inside it, start at it, stay inside it, and go the general way under a watcher.
TEST_F(ListTest, AppendingValuesAtOnceOutsideADocumentLeavesWhatAppendingOneByOneLeaves) {
    const TAppendCase cases[] = {
        {0, 32, false, false},     {0, 37, false, false},      {0, 38, false, false},
        {5, 3000, false, false},   {31, 1, false, false},      {12, 25, false, true},
        {10, 1000, false, true},   {30, 2, false, false},      {31, 200, true, false},
        {0, 100000, false, false}, {3, 20, false, false},      {40, 100, false, false},
        {0, 20488, false, false},  {20480, 3000, false, false}};
    for (const TAppendCase& c : cases) {
        CList32* atOnce = MakeList();
        CList32* oneByOne = MakeList();
        const std::vector<int32_t> values = ValuesToAppend(c);
        CChangeWatcher* watchers[2] = {nullptr, nullptr};
        PrepareForAppends(c, atOnce, oneByOne, watchers);
        const bool movesOut = atOnce->InMemory();
        atOnce->AppendValues(values.data(), c.appended, true);
        for (const int32_t v : values)
            oneByOne->InsertBefore(oneByOne->Count() + 1, v, true);
        const std::string what = std::to_string(c.before) + " + " + std::to_string(c.appended);
        EXPECT_EQ(atOnce->NeedsSorting(), oneByOne->NeedsSorting()) << what;
        ASSERT_EQ(atOnce->Count(), c.before + c.appended) << what;
        EXPECT_EQ(Contents(atOnce), Contents(oneByOne)) << what;
        EXPECT_EQ(atOnce->InMemory(), oneByOne->InMemory()) << what;
        EXPECT_EQ(atOnce->Capacity(), oneByOne->Capacity()) << what;
        if (!atOnce->InMemory() && !oneByOne->InMemory()) {
            EXPECT_EQ(atOnce->DataItem().Size(), oneByOne->DataItem().Size()) << what;
        }
        if (movesOut && !atOnce->InMemory() && !c.watched) {
            // An item that grew keeps whatever its heap block held past the elements; the one
            // made at once clears them.
            Sorvex::IItemRecord* record = atOnce->DataItem().Record();
            const auto* p = static_cast<const uint8_t*>(record->LockPtr(false));
            const auto spare =
                std::vector<uint8_t>(p + 4 * atOnce->Count(), p + atOnce->DataItem().Size());
            record->UnlockPtr(false);
            EXPECT_EQ(spare, std::vector<uint8_t>(spare.size(), 0)) << what;
        }
        for (int w = 0; w < 2; ++w) {
            if (!watchers[w]) continue;
            (w == 0 ? atOnce : oneByOne)->RemoveObserver(watchers[w]);
            watchers[w]->Release();
        }
        atOnce->Release();
        oneByOne->Release();
    }
}

// The capacity a list's storage reaches, one value at a time or all at once, is the stored
// item's size: it stays what the rule of an eighth (capped) gives, as in documents saved
// before. AppendValues reads the rule's steps from the first item's way and counts the capped
// steps at once; a list made at a capacity off that way takes them from there.
TEST_F(ListTest, ValuesAppendedOneByOneOrAtOnceReachTheRulesCapacity) {
    struct Case {
        int32_t made;     // the capacity the list is made with
        int32_t appended; // values appended to the empty list
        int32_t capacity; // what the rule reaches
    };
    const Case cases[] = {{0, 32, 37},         {0, 1000, 1078},     {0, 20488, 22956},
                          {0, 30000, 30639},   {0, 100000, 102347}, {500, 501, 562},
                          {500, 30000, 31775}, {1000, 25000, 26437}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.made) + " + " + std::to_string(c.appended);
        std::vector<int32_t> values(static_cast<size_t>(c.appended));
        for (int32_t i = 0; i < c.appended; ++i)
            values[static_cast<size_t>(i)] = i;
        auto* atOnce = new CList32(nullptr, c.made, 0, 0, 0);
        auto* oneByOne = new CList32(nullptr, c.made, 0, 0, 0);
        atOnce->AppendValues(values.data(), c.appended, true);
        for (const int32_t v : values)
            oneByOne->InsertBefore(oneByOne->Count() + 1, v, true);
        EXPECT_EQ(oneByOne->Capacity(), c.capacity) << what;
        EXPECT_EQ(atOnce->Capacity(), c.capacity) << what;
        EXPECT_EQ(atOnce->DataItem().Size(), 4 * c.capacity) << what;
        EXPECT_EQ(Contents(atOnce), Contents(oneByOne)) << what;
        atOnce->Release();
        oneByOne->Release();
    }
}

// A list outside any document grown past its memory block by a count set at once moves into a
// memory item whose new elements are zero, as a list of a document (whose new elements are
// cleared in its item) has them, with the same capacity; heap blocks of the item's size written
// over and freed first.
TEST_F(ListTest, ACountSetPastTheMemoryBlockGivesZeroElementsOutsideADocumentToo) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 32},    {0, 40},   {5, 37},    {31, 32},
                                                 {31, 1000}, {3, 5000}, {0, 100000}};
    for (const auto& [before, n] : cases) {
        const std::string what = std::to_string(before) + " to " + std::to_string(n);
        for (int32_t size : {4 * n, 4 * (n + 64), 148, 4 * (n + n / 8 + 6)}) {
            void* dirty = SiMalloc(static_cast<uint32_t>(size));
            std::memset(dirty, 0xAB, static_cast<size_t>(size));
            Free(dirty);
        }
        TCountingOwner owner;
        owner.item.head = owner.owner;
        CList32* outside = MakeList();
        CList32* stored = new CList32(owner.owner, 0, 0, 0, 0);
        for (CList32* list : {outside, stored}) {
            for (int32_t i = 1; i <= before; ++i)
                list->InsertBefore(i, 1000 + i, true);
            list->SetArrayCount(n, 0);
        }
        ASSERT_EQ(outside->Count(), n) << what;
        EXPECT_EQ(outside->InMemory(), stored->InMemory()) << what;
        EXPECT_EQ(outside->Capacity(), stored->Capacity()) << what;
        std::vector<int32_t> expected(static_cast<size_t>(n), 0);
        for (int32_t i = 1; i <= before; ++i)
            expected[static_cast<size_t>(i - 1)] = 1000 + i;
        EXPECT_EQ(Contents(outside), expected) << what;
        EXPECT_EQ(Contents(stored), expected) << what;
        outside->Release();
        stored->Release();
    }
}
