// Fixed-size element lists, their use-counted and item kinds, element holders, and run-length
// lists with recording and undo.
#include "core/lists/fixed_list.h"
#include "core/lists/list_companions.h"
#include "core/lists/list_iterator.h"
#include "core/lists/range_fixed_list.h"
#include "core/kernel/stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/list_fixture.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using TEight = std::array<uint8_t, 8>;

TEight Bytes(uint8_t first) {
    return {first, 1, 2, 3, 4, 5, 6, 7};
}

} // namespace

TEST_F(ListTest, FixedListsGrowByAtMostTenKilobytes) {
    struct Case {
        int16_t size;
        int32_t from, to, capacity;
    };
    for (const Case& c : {Case{40, 4000, 4001, 4257}, Case{20000, 3, 4, 4}, Case{8, 10, 11, 16}}) {
        auto* list = new CFixedList(nullptr, c.size, 0, 0, 0, 0);
        list->SetArrayCount(c.from, 0);
        list->SetArrayCount(c.to, 0);
        EXPECT_EQ(list->Capacity(), c.capacity) << c.size;
        EXPECT_EQ(list->DataItem().Size(), c.capacity * c.size);
        list->Release();
    }
}

TEST_F(ListTest, FixedListsRefuseCountsPastTheLargestItem) {
    // Counts whose bytes pass the item's 32-bit size throw the memory exception before any
    // storage is made or the list changes; the largest count that fits is still grown to.
    auto* list = new CFixedList(nullptr, 8, 0, 0, 0, 0);
    list->SetArrayCount(3, 0);
    for (const int32_t n : {INT32_MAX / 8 + 1, 0x20000000, INT32_MAX}) {
        SCOPED_TRACE(n);
        EXPECT_MEMORY_EXCEPTION(list->SetArrayCount(n, 0));
        EXPECT_MEMORY_EXCEPTION(list->Allocate(n - 3));
        EXPECT_EQ(list->Count(), 3);
        EXPECT_EQ(list->DataItem().Size(), list->Capacity() * 8);
    }
    list->Release();
    EXPECT_MEMORY_EXCEPTION(new CFixedList(nullptr, 8, 0x20000000, 0, 0, 0));
}

TEST_F(ListTest, FixedElementsAreReplacedByteWise) {
    TCountingOwner owner;
    auto* list = new CFixedList(owner.owner, 8, 0, 0, 0, 0);
    const TEight a = Bytes(1), b = Bytes(2), zero{};
    list->InsertBefore(1, a.data(), true);
    list->InsertBefore(2, nullptr, true);
    XCountingItem* item = owner.container->items.at(0);
    const int32_t writes = item->writes;
    EXPECT_FALSE(list->ReplaceAt(1, a.data()));
    EXPECT_EQ(item->writes, writes) << "identical bytes announce no change";
    EXPECT_TRUE(list->ReplaceAt(1, b.data()));
    EXPECT_GT(item->writes, writes);
    TEight out{};
    list->GetAt(1, out.data());
    EXPECT_EQ(out, b);
    EXPECT_FALSE(list->ReplaceAt(2, nullptr)) << "already zero";
    EXPECT_TRUE(list->ReplaceAt(1, nullptr));
    list->GetAt(1, out.data());
    EXPECT_EQ(out, zero);
    EXPECT_TRUE(list->ReplaceRestAt(2, 6, b.data()));
    list->GetAt(2, out.data());
    EXPECT_EQ(out, (TEight{0, 0, 0, 0, 0, 0, 2, 1}));
    EXPECT_EQ(list->Find(b.data(), 2, 6, 0), 2);
    EXPECT_EQ(list->Find(b.data(), 9, 0, 0), 0) << "a key longer than the element finds nothing";
    EXPECT_EQ(owner.container->OutstandingLocks(), 0);
    list->Release();
}

TEST_F(ListTest, FixedListValues) {
    auto* list = new CFixedList(nullptr, 4, 0, 0, 0, kTypeInt32);
    list->InsertBefore(1, nullptr, true);
    TValue v;
    list->VGetAt(1, &v);
    EXPECT_TRUE(v.IsEmpty()) << "an all-zero element gives no value";
    TValue in;
    in.Set(kTypeInt32, static_cast<uint32_t>(-5));
    EXPECT_TRUE(list->VReplaceAt(1, &in));
    EXPECT_FALSE(list->VReplaceAt(1, &in));
    list->VGetAt(1, &v);
    EXPECT_EQ(v.GetInt32(), -5);
    EXPECT_TRUE(list->VReplaceAt(1, nullptr));
    EXPECT_EQ(list->VInsertBefore(1, &in, true), 0) << "a fixed list does not insert values";
    list->Release();

    // Values held by reference, and self-typed values in elements larger than they are.
    auto* doubles = new CFixedList(nullptr, 8, 0, 0, 0, kTypeDouble);
    doubles->InsertBefore(1, nullptr, true);
    const double x = 2.5;
    TValue d(kTypeDouble, &x, sizeof x, false);
    EXPECT_TRUE(doubles->VReplaceAt(1, &d));
    double stored = 0;
    doubles->GetAt(1, &stored);
    EXPECT_EQ(stored, 2.5);
    doubles->VGetAt(1, &v);
    EXPECT_EQ(v.GetDouble(), 2.5);
    in.Set(kTypeInt32, 7u);
    EXPECT_TRUE(doubles->VReplaceAt(1, &in)) << "converted to the element type";
    doubles->VGetAt(1, &v);
    EXPECT_EQ(v.GetDouble(), 7.0);
    doubles->Release();

    auto* typed = new CFixedList(nullptr, 8, 0, 0, 0, kTypeFlattenedValue);
    typed->InsertBefore(1, nullptr, true);
    TValue tag(kTypeTag, 0x1234u);
    EXPECT_TRUE(typed->VReplaceAt(1, &tag));
    typed->VGetAt(1, &v);
    EXPECT_EQ(v.Type(), kTypeTag);
    EXPECT_EQ(v.GetTag(), 0x1234u);
    TValue big(kTypeDouble, &x, sizeof x, false);
    // A value larger than the element is refused.
    EXPECT_ERROR_STATUS(typed->VReplaceAt(1, &big), kStatusStreamMayNotGrow);
    typed->Release();
}

TEST_F(ListTest, SortedFixedListsFindByHalving) {
    auto* list = new CFixedList(nullptr, 4, 0, 0, 0, 0);
    list->EnableSorting(true);
    for (int32_t i = 0; i < 500; ++i) {
        const int32_t key = __builtin_bswap32(static_cast<uint32_t>((i * 37) % 500));
        list->InsertInOrder(&key); // big-endian keys order bytewise as numbers
    }
    for (int32_t i = 1; i < 500; ++i) {
        int32_t a, b;
        list->GetAt(i, &a);
        list->GetAt(i + 1, &b);
        ASSERT_LT(__builtin_bswap32(static_cast<uint32_t>(a)),
                  __builtin_bswap32(static_cast<uint32_t>(b)));
    }
    const int32_t key = __builtin_bswap32(123u);
    EXPECT_EQ(list->Find(&key, 4, 0, 0), 124);
    list->Release();
}

TEST_F(ListTest, UseCountedElementsAreSharedAndFreed) {
    auto* list = new CUseFixedList(nullptr, 8, 0, 0, 0, 0);
    const TEight a = Bytes(1), b = Bytes(2), c = Bytes(3);
    const int32_t ia = list->InsertIfNotThere(a.data());
    EXPECT_EQ(list->InsertIfNotThere(a.data()), ia);
    EXPECT_EQ(list->UseCountAt(ia), 2);
    const int32_t ib = list->InsertIfNotThere(b.data());
    list->InsertIfNotThere(c.data());
    list->DeleteAt(ia);
    EXPECT_TRUE(list->ElementValid(ia));
    list->DeleteAt(ia);
    EXPECT_FALSE(list->ElementValid(ia)) << "the last use frees the slot";
    EXPECT_EQ(list->InsertIfNotThere(c.data()), 3);
    EXPECT_EQ(list->InsertIfNotThere(a.data()), ia) << "the freed slot is reused";
    TEight out{};
    list->GetAt(ib, out.data());
    EXPECT_EQ(out, b);

    list->StartResetUses();
    list->UseAt(ib);
    list->EndResetUses();
    EXPECT_EQ(list->UsedCount(), 1);
    EXPECT_EQ(list->UseCountAt(ib), 1);
    EXPECT_EQ(list->UseCountAt(ia), 0);
    list->UseAt(99); // ignored
    list->DeleteAt(99);
    list->Release();
}

TEST_F(ListTest, UseCountedListsTellTheirFilterAndTransfer) {
    static std::vector<int32_t> sCodes;
    sCodes.clear();
    auto* source = new CUseFixedList(nullptr, 8, 0, 0, 0, 0);
    auto* target = new CUseFixedList(nullptr, 8, 0, 0, 0, 0);
    target->SetFilter([](TListFilterData* d) {
        sCodes.push_back(d->code);
        if (d->code == kFilterTransfer) {
            auto* t = reinterpret_cast<TListTransferFilterData*>(d);
            const TEight copy = Bytes(static_cast<uint8_t>(40 + t->sourceIndex));
            t->result = static_cast<CUseFixedList*>(t->list)->InsertInOrder(copy.data());
            return true;
        }
        return false;
    });
    const TEight a = Bytes(1), b = Bytes(2);
    source->InsertIfNotThere(a.data());
    source->InsertIfNotThere(b.data());
    const int32_t t1 = target->Transfer(source, 2, 0);
    EXPECT_EQ(target->Transfer(source, 2, 0), t1);
    EXPECT_EQ(target->UseCountAt(t1), 2) << "one element, a second use";
    EXPECT_EQ((std::vector<int32_t>{kFilterTransfer, kFilterNewElement}), sCodes);
    source->ReplaceAt(2, a.data());
    source->NotifyChangeAt(2, 0); // the change notice makes the cache forget the element
    const int32_t again = target->Transfer(source, 2, 0);
    EXPECT_NE(again, t1);
    sCodes.clear();
    target->DeleteAt(again);
    EXPECT_EQ(sCodes, (std::vector<int32_t>{kFilterDropElement}));
    source->Release();
    target->Release();
}

TEST_F(ListTest, NewElementSizesKeepTheLeadingBytes) {
    auto* list = new CFixedList(nullptr, 8, 0, 0, 0, 0);
    for (uint8_t i = 1; i <= 5; ++i) {
        const TEight e = Bytes(i);
        list->InsertBefore(i, e.data(), true);
    }
    list->SetNewElementSize(12, 0);
    EXPECT_EQ(list->ElementSize(), 12);
    for (int32_t i = 1; i <= 5; ++i) {
        std::array<uint8_t, 12> out{};
        list->GetAt(i, out.data());
        EXPECT_EQ(out, (std::array<uint8_t, 12>{static_cast<uint8_t>(i), 1, 2, 3, 4, 5, 6, 7, 0, 0,
                                                0, 0}));
    }
    list->SetNewElementSize(8, 0);
    for (int32_t i = 1; i <= 5; ++i) {
        TEight out{};
        list->GetAt(i, out.data());
        EXPECT_EQ(out, Bytes(static_cast<uint8_t>(i)));
    }
    EXPECT_EQ(list->DataItem().Size(), 8 * list->Capacity());
    list->Release();
}

TEST_F(ListTest, ItemListsHoldTheirRecords) {
    RItem one, two;
    one.New(8, kItemZeroFill);
    two.New(8, kItemZeroFill);
    auto* list = new CFixedItemList(nullptr, 4, 0, 0, 0, 0);
    const int32_t data = 0x01020304;
    EXPECT_EQ(list->InsertInOrder(one.Record(), &data), 1);
    list->InsertInOrder(two.Record(), nullptr);
    EXPECT_EQ(one.Record()->AddRef(), 3) << "the list holds a reference";
    one.Record()->Release();
    RItem got;
    int32_t bytes = 0;
    list->GetAt(1, &got, &bytes);
    EXPECT_EQ(got.Record(), one.Record());
    EXPECT_EQ(bytes, data);
    EXPECT_EQ(list->Find(two.Record(), nullptr, 0, 0, 0), 2);
    EXPECT_EQ(list->Find(one.Record(), &data, 4, 0, 0), 1);
    EXPECT_TRUE(list->ReplaceAt(2, one.Record(), nullptr));
    EXPECT_EQ(list->Find(two.Record(), nullptr, 0, 0, 0), 0);
    TFixedItemListIter it(list);
    RItem walked;
    int n = 0;
    while (it.PlusPlus(&walked, nullptr)) {
        EXPECT_EQ(walked.Record(), one.Record());
        ++n;
    }
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(list->VReplaceAt(1, nullptr));
    EXPECT_EQ(list->At(1), nullptr);
    list->DeleteAt(2);
    EXPECT_EQ(list->ElementCount(), 1);
    list->Release();
}

TEST_F(ListTest, SafeListHandlesHoldOneElement) {
    TCountingOwner owner;
    auto* list = new CFixedList(owner.owner, 4, 4, 0, 0, 0);
    const int32_t v = 5;
    list->InsertBefore(1, &v, true);
    list->InsertBefore(2, &v, true);
    {
        TSafeListHdl none(list, 0, false);
        EXPECT_EQ(owner.container->OutstandingLocks(), 0) << "index 0 holds nothing";
        TSafeListHdl held(list, 2, false);
        EXPECT_EQ(owner.container->OutstandingLocks(), 1);
        held.SetToChange();
        const int32_t w = 9;
        std::memcpy(held.Lock(), &w, 4);
        held.Set(1);
        EXPECT_EQ(owner.container->OutstandingLocks(), 1);
    }
    EXPECT_EQ(owner.container->OutstandingLocks(), 0);
    int32_t out = 0;
    list->GetAt(2, &out);
    EXPECT_EQ(out, 9);
    list->Release();
}

TEST_F(ListTest, RunsSplitAndJoin) {
    auto* runs = new CRangeFixedList(nullptr, 4, 100, 0, 0, 0);
    EXPECT_EQ(runs->Count(), 100);
    EXPECT_EQ(runs->RunCount(), 1);
    const int32_t seven = 7, zero = 0;
    EXPECT_TRUE(runs->ReplaceAt(50, &seven));
    EXPECT_EQ(runs->RunCount(), 3);
    int32_t first = 0, last = 0;
    runs->RangeSize(50, &first, &last);
    EXPECT_EQ(first, 50);
    EXPECT_EQ(last, 50);
    runs->RangeSize(51, &first, &last);
    EXPECT_EQ(first, 51);
    EXPECT_EQ(last, 100);
    int32_t value = 0;
    EXPECT_EQ(runs->GetAt(49, &value, 0), 49);
    EXPECT_EQ(runs->GetAt(50, &value, 0), 50);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(runs->ReplaceAt(50, &zero));
    EXPECT_EQ(runs->RunCount(), 1) << "equal neighbours join";
    EXPECT_EQ(runs->Resolve(0), 0);
    EXPECT_EQ(runs->Resolve(101), 0);
    EXPECT_EQ(runs->Resolve(100), 1);
    runs->SetArrayCount(5, 0);
    EXPECT_EQ(runs->Count(), 100) << "positions change only through range operations";
    runs->Release();
}

TEST_F(ListTest, RangesAreInsertedAndDeleted) {
    auto* runs = new CRangeFixedList(nullptr, 4, 0, 0, 0, 0);
    const int32_t one = 1, two = 2, three = 3;
    runs->InsertRange(1, 5, &one);
    EXPECT_EQ(runs->Count(), 5);
    EXPECT_EQ(runs->RunCount(), 1);
    runs->DeleteRange(1, 5);
    EXPECT_EQ(runs->Count(), 0);
    EXPECT_EQ(runs->RunCount(), 0);

    runs->InsertRange(1, 10, &one);
    runs->InsertRange(11, 10, &two);
    runs->InsertRange(21, 10, &three);
    EXPECT_EQ(runs->RunCount(), 3);
    runs->InsertRange(11, 5, nullptr); // grows the run before the one starting there
    int32_t first = 0, last = 0, value = 0;
    runs->RangeSize(15, &first, &last);
    runs->GetAt(15, &value, 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 15);
    EXPECT_EQ(value, 1);
    runs->DeleteRange(14, 200); // reaches the end: the last runs go entirely
    EXPECT_EQ(runs->Count(), 13);
    EXPECT_EQ(runs->RunCount(), 1);
    runs->Release();
}

TEST_F(ListTest, RecordedChangesAreUndone) {
    auto* runs = new CRangeFixedList(nullptr, 4, 0, 0, 0, 0);
    const int32_t one = 1, two = 2, three = 3;
    runs->InsertRange(1, 10, &one);
    runs->InsertRange(11, 10, &two);
    auto snapshot = [&] {
        std::vector<std::array<int32_t, 3>> out;
        for (int32_t r = 1; r <= runs->RunCount(); ++r) {
            int32_t f = 0, l = 0, v = 0;
            runs->GetVirtualRange(r, &f, &l);
            runs->GetAt(f, &v, 0);
            out.push_back({f, l, v});
        }
        return out;
    };
    const auto before = snapshot();
    CObject* recording = nullptr;
    runs->SetRecording(&recording);
    runs->ReplaceRange(5, 15, &three);
    runs->InsertRange(3, 4, &two);
    runs->DeleteRange(8, 6);
    ASSERT_NE(recording, nullptr);
    runs->SetRecording(nullptr);
    int32_t first = 0, last = 0;
    runs->UndoChanges(static_cast<CFixedList*>(recording), &first, &last);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(first, 3);
    EXPECT_GE(last, 15);
    recording->Release();

    TClonePB pb;
    auto* copy = static_cast<CRangeFixedList*>(runs->Clone(&pb));
    EXPECT_EQ(copy->Count(), 20);
    EXPECT_EQ(copy->RunCount(), 2);
    copy->Release();
    runs->Release();
}

TEST_F(ListTest, FixedAppendsInPlaceLeaveWhatTheGeneralWayLeaves) {
    // Two lists a case: one appended through InsertBefore (in place while nothing watches,
    // walks or reuses slots), one kept to the general way by an iterator held on it the whole
    // time. Memory items and a container's items (written under the pointer lock), null
    // elements among the others, a list kept sorted, and shrinking between the appends; after
    // every step both must match: count, capacity, the item's size and bytes, the order flag;
    // and in the end the container's item is marked written, its cluster changed, no lock left.
    struct Case {
        bool inContainer, sorted;
        int16_t size;
        int32_t appends;
    };
    // The sizes take each way of the inline append's short copy (a few single bytes, two
    // overlapping words of 4 or 8 bytes, the library's copy), and past the largest size its
    // mark holds, none.
    const Case cases[] = {{false, false, 16, 3000}, {true, false, 16, 3000}, {false, true, 8, 1500},
                          {true, true, 3, 700},     {false, false, 1, 700},  {false, false, 5, 700},
                          {false, false, 24, 700},  {false, false, 300, 200}};
    for (const Case& c : cases) {
        TCountingOwner ownerA, ownerB;
        ownerA.item.head = ownerA.owner;
        auto* shortWay = new CFixedList(c.inContainer ? ownerA.owner : nullptr, c.size, 0, 0, 0, 0);
        auto* general = new CFixedList(c.inContainer ? ownerB.owner : nullptr, c.size, 0, 0, 0, 0);
        if (c.sorted) {
            shortWay->EnableSorting(true);
            general->EnableSorting(true);
        }
        ownerA.owner->ClearClusterDirty();
        const std::string what = std::to_string(c.size) + (c.inContainer ? " in a container" : "") +
                                 (c.sorted ? " sorted" : "");
        // The item's size and the bytes of its elements (the spare slots past them are not
        // compared).
        auto itemBytes = [](CFixedList* list) {
            std::vector<uint8_t> out;
            Sorvex::IItemRecord* record = list->DataItem().Record();
            if (!record) return std::make_pair(-1, out);
            const auto* p = static_cast<const uint8_t*>(record->LockPtr(false));
            const int32_t used = std::min(record->Size(), list->ElementSize() * list->Count());
            if (p) out.assign(p, p + used);
            record->UnlockPtr(false);
            return std::make_pair(record->Size(), out);
        };
        std::optional<TFixedListIterator> holdsGeneral(std::in_place, general);
        std::vector<uint8_t> element(static_cast<size_t>(c.size));
        for (int32_t i = 0; i < c.appends; ++i) {
            for (size_t k = 0; k < element.size(); ++k)
                element[k] = static_cast<uint8_t>(i * 31 + static_cast<int32_t>(k));
            const void* bytes = i % 11 == 3 ? nullptr : element.data();
            const bool unsorted = !(c.sorted && i % 7 == 0);
            ASSERT_EQ(shortWay->InsertBefore(shortWay->Count() + 1, bytes, unsorted),
                      general->InsertBefore(general->Count() + 1, bytes, unsorted))
                << what << " at " << i;
            if (i % 997 == 500) {
                const int32_t n = i % 2 ? shortWay->Count() / 5 : 0;
                shortWay->SetArrayCount(n, kCountIteratorsTold);
                general->SetArrayCount(n, kCountIteratorsTold);
            }
            if (i % 50 == 0 || i == c.appends - 1) {
                ASSERT_EQ(shortWay->NeedsSorting(), general->NeedsSorting()) << what << " at " << i;
                ASSERT_EQ(shortWay->Count(), general->Count()) << what << " at " << i;
                ASSERT_EQ(shortWay->Capacity(), general->Capacity()) << what << " at " << i;
                ASSERT_EQ(itemBytes(shortWay), itemBytes(general)) << what << " at " << i;
            }
        }
        if (c.inContainer) {
            // An append into the room, with both marks cleared before it, marks the item
            // written and the cluster changed again (or the appended bytes are lost at save):
            // an element and a zeroed one.
            ASSERT_EQ(ownerA.container->items.size(), 1u) << what;
            for (const void* bytes :
                 {static_cast<const void*>(element.data()), static_cast<const void*>(nullptr)}) {
                if (shortWay->Count() >= shortWay->Capacity()) // one append grows the item
                    shortWay->InsertBefore(shortWay->Count() + 1, element.data(), true);
                ASSERT_LT(shortWay->Count(), shortWay->Capacity()) << what;
                ownerA.container->items[0]->writes = 0;
                ownerA.owner->ClearClusterDirty();
                const int32_t n = shortWay->Count();
                ASSERT_EQ(shortWay->InsertBefore(n + 1, bytes, true), n + 1) << what;
                EXPECT_GT(ownerA.container->items[0]->writes, 0) << what;
                EXPECT_TRUE(ownerA.owner->Flags() & kObjClusterDirty) << what;
            }
        }
        EXPECT_EQ(ownerA.container->OutstandingLocks(), 0) << what;
        holdsGeneral.reset();
        shortWay->Release();
        general->Release();
    }
}

TEST_F(ListTest,
       AFixedListsMarkOfAppendsInPlaceHoldsForItsElementSizeAndFallsWithEveryChangeThatEndsThem) {
    // A fixed-size list's appends behind its last element skip the general way while its mark
    // stands, set for its element size. Each row makes a list, appends 40 elements (the general
    // way sets the mark on the way), makes one change, and says whether the mark may still
    // stand for the list's element size then; the next append must leave its element there.
    TCountingOwner clustered, inMemory;
    clustered.item.head = clustered.owner;
    inMemory.item.head = inMemory.owner;
    struct Case {
        const char* change;
        int16_t size;
        std::function<CFixedList*(int16_t)> make;
        std::function<void(CFixedList*, std::optional<TFixedListIterator>&)> apply;
        bool stands;
    };
    auto plain = [](int16_t size) { return new CFixedList(nullptr, size, 0, 0, 0, 0); };
    const Case cases[] = {
        {"none", 16, plain, [](CFixedList*, auto&) {}, true},
        {"the largest size the mark holds", 255, plain, [](CFixedList*, auto&) {}, true},
        {"a size past it", 256, plain, [](CFixedList*, auto&) {}, false},
        {"an iterator attached", 16, plain, [](CFixedList* l, auto& it) { it.emplace(l); }, false},
        {"slots reused from now on", 16, plain,
         [](CFixedList* l, auto&) { l->SetListFlags(kListReuseSlots); }, false},
        {"made reusing slots", 16,
         [](int16_t size) { return new CFixedList(nullptr, size, 0, 0, kListReuseSlots, 0); },
         [](CFixedList*, auto&) {}, false},
        {"a slot freed", 16,
         [](int16_t size) { return new CFixedList(nullptr, size, 0, 0, kListReuseSlots, 0); },
         [](CFixedList* l, auto&) { l->MarkElementFree(5); }, false},
        {"in a cluster", 16,
         [&](int16_t size) { return new CFixedList(clustered.owner, size, 0, 0, 0, 0); },
         [](CFixedList*, auto&) {}, false},
        {"in a cluster of items held in memory", 16,
         [&](int16_t size) {
             inMemory.container->itemsInPlace = true;
             return new CFixedList(inMemory.owner, size, 0, 0, 0, 0);
         },
         [](CFixedList*, auto&) {}, false},
        {"a new element size", 16, plain, [](CFixedList* l, auto&) { l->SetNewElementSize(8, 0); },
         false},
        {"shrunk", 16, plain, [](CFixedList* l, auto&) { l->SetArrayCount(10, 0); }, true},
    };
    for (const Case& c : cases) {
        CFixedList* list = c.make(c.size);
        EXPECT_FALSE(list->AppendsInPlaceOf(c.size)) << c.change << ": a new list";
        std::vector<uint8_t> element(static_cast<size_t>(c.size));
        auto fill = [&](int32_t i) {
            for (size_t k = 0; k < element.size(); ++k)
                element[k] = static_cast<uint8_t>(i + static_cast<int32_t>(k));
        };
        for (int32_t i = 1; i <= 40; ++i) {
            fill(i);
            ASSERT_EQ(list->InsertBefore(i, element.data(), true), i) << c.change;
        }
        std::optional<TFixedListIterator> walk;
        c.apply(list, walk);
        const int32_t size = list->ElementSize();
        EXPECT_EQ(list->AppendsInPlaceOf(size), c.stands) << c.change;
        std::vector<uint8_t> got(static_cast<size_t>(size));
        for (int k = 0; walk && k < 5; ++k)
            ASSERT_TRUE(walk->PlusPlus(got.data())) << c.change;
        element.resize(static_cast<size_t>(size));
        // Two appends: the first may go the general way and set the mark anew, so the second
        // is the one an inline append that wrongly took the list would write.
        const bool inCluster = list->Flags() & kObjInCluster;
        CObject* head = inCluster ? list->ClusterHead() : nullptr;
        const int32_t n = list->Count();
        for (int32_t at = n + 1; at <= n + 2; ++at) {
            if (inCluster) head->ClearClusterDirty();
            fill(97 + at - n);
            EXPECT_EQ(list->InsertBefore(at, element.data(), true), at) << c.change;
            list->GetAt(at, got.data());
            EXPECT_EQ(got, element) << c.change;
            if (inCluster) {
                EXPECT_TRUE(head->Flags() & kObjClusterDirty)
                    << c.change << ": the cluster is told of append " << at - n;
            }
        }
        if (list->FreeCount() > 0) {
            // The free slots' record grows with every append, not only with the storage: a
            // slot freed 15 appends into the room of a growth is recorded inside it.
            int32_t grownAt = 0;
            while (grownAt == 0 || list->Count() < grownAt + 16) {
                ASSERT_LT(list->Count(), 5000) << c.change;
                const int32_t room = list->Capacity();
                list->InsertBefore(list->Count() + 1, element.data(), true);
                if (!grownAt && list->Capacity() != room && list->Capacity() > list->Count() + 16)
                    grownAt = list->Count();
            }
            const int32_t slot = list->Count() - 1;
            list->MarkElementFree(slot);
            EXPECT_TRUE(list->SlotFree(slot)) << c.change;
            EXPECT_EQ(list->FreeCount(), 2) << c.change;
        }
        if (walk) {
            // The walk goes on to both elements appended, and the mark stays down while it
            // lasts.
            int32_t seen = 5;
            for (; walk->PlusPlus(got.data()); ++seen) {
            }
            EXPECT_EQ(seen, n + 2) << c.change << ": the walk is told";
            EXPECT_EQ(got, element) << c.change;
            EXPECT_FALSE(list->AppendsInPlaceOf(size)) << c.change << ": still walked";
            walk.reset();
            list->InsertBefore(list->Count() + 1, element.data(), true);
        }
        // The general way, taken by the append when the mark was down, sets it anew for the
        // size the list has now wherever it may stand.
        if (size <= 255 && (list->ListFlags() & kListReuseSlots) == 0 && !inCluster) {
            EXPECT_TRUE(list->AppendsInPlaceOf(size)) << c.change << ": after the append";
        }
        list->Release();
    }
    // A copy's mark is its own: it starts down whatever the original's, and its first append
    // goes the general way into its own storage.
    CFixedList* list = plain(16);
    std::vector<uint8_t> element(16, 7);
    for (int32_t i = 1; i <= 40; ++i)
        list->InsertBefore(i, element.data(), true);
    ASSERT_TRUE(list->AppendsInPlaceOf(16));
    TClonePB pb;
    auto* copy = static_cast<CFixedList*>(list->Clone(&pb));
    EXPECT_FALSE(copy->AppendsInPlaceOf(16));
    element.assign(16, 9);
    ASSERT_EQ(copy->InsertBefore(41, element.data(), true), 41);
    std::vector<uint8_t> got(16);
    copy->GetAt(41, got.data());
    EXPECT_EQ(got, element);
    EXPECT_EQ(list->Count(), 40);
    copy->Release();
    list->Release();
}
