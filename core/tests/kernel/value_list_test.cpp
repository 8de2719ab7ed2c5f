#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/kernel/value_list_iterator.h"
#include "core/tests/kernel_fixture.h"

#include <vector>

namespace {

// A private type of the large kind: its payload points at a heap block of bytes.
constexpr uint32_t kListTypeHeapBlock = 0x00012340;

class ValueListTest : public KernelTest {};

std::vector<int32_t> Ints(const TValue& list) {
    std::vector<int32_t> out;
    TValueListIterator it(&list, true);
    TValue* v;
    while (it.PlusPlus(&v, kTypeInt32))
        out.push_back(v->GetInt32());
    return out;
}

TValueList ListOf(std::initializer_list<int32_t> values) {
    TValueList list(static_cast<int>(values.size()), false);
    for (int32_t x : values) {
        TValue v(kTypeInt32, static_cast<uint32_t>(x));
        list.AddElement(&v, true);
    }
    return list;
}

const TListData* FirstBlock(const TValue& v) {
    return reinterpret_cast<const TListData*>(v.payload);
}

int Blocks(const TValue& v) {
    int n = 0;
    for (const TListData* b = FirstBlock(v); b; b = b->next)
        ++n;
    return n;
}

} // namespace

TEST_F(ValueListTest, ListsFromArgumentRunsAndTheirElements) {
    auto* object = new CObject;
    TValue copied(kTypeTag, 0x77);
    TValue moved(kTypeInt16, 5);
    TValueList list(5, kEncode32, kTypeInt32, 1u, kEncodeObject, object, 0u, kEncodeCopy, &copied,
                    kEncodeMove, &moved, kEncodeDoSet, kListTypeHeapBlock, "0123456789", 10, 0);
    object->Release(); // the list holds its own reference
    EXPECT_EQ(list.ElementCount(), 5);
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_EQ(copied.GetTag(), 0x77u);
    TValue* second = list.NthElement(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ObjectPayload(), object);
    EXPECT_EQ(object->RefCount(), 1);
    second->Release();
    TValue* fourth = list.NthElement(4, kTypeInt32); // converted on the way
    EXPECT_EQ(fourth->Type(), kTypeInt32);
    EXPECT_EQ(fourth->GetInt32(), 5);
    fourth->Release();
    EXPECT_EQ(list.NthElement(6), nullptr);
    EXPECT_EQ(list.NthElement(0), nullptr);
    EXPECT_EQ(list.FindElement(copied), 3);
    EXPECT_EQ(list.FindElement(TValue(kTypeTag, 0x78)), 0);
    // A null object in a run throws, and nothing is leaked.
    try {
        TValueList bad(2, kEncode32, kTypeInt32, 1u, kEncodeObject, nullptr, 0u);
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusMissing);
        e->Release();
    }
}

TEST_F(ValueListTest, ListsGrowInPlaceUntilPinnedThenChainBlocks) {
    TValueList list(0, false);
    for (int i = 1; i <= 4; ++i) {
        TValue v(kTypeInt32, static_cast<uint32_t>(i));
        list.AddElement(&v, true);
    }
    EXPECT_EQ(Blocks(list), 1);
    // Room for two more in the first block, then pin it by handing an element out.
    {
        TValueList grown(6, false);
        for (int i = 1; i <= 4; ++i) {
            TValue v(kTypeInt32, static_cast<uint32_t>(i));
            grown.AddElement(&v, true);
        }
        TValue* pinned = grown.NthElement(1);
        const TValue* before = pinned;
        TValue ten[10];
        for (int i = 0; i < 10; ++i) {
            ten[i].Set(kTypeInt32, static_cast<uint32_t>(100 + i));
            grown.AddElement(&ten[i], true);
        }
        // The two free slots were filled and one block of the other eight chained behind.
        ASSERT_EQ(Blocks(grown), 2);
        EXPECT_EQ(FirstBlock(grown)->count, 6);
        EXPECT_EQ(FirstBlock(grown)->next->count, 8);
        EXPECT_EQ(grown.ElementCount(), 14);
        EXPECT_EQ(pinned, before); // the pinned element never moved
        EXPECT_EQ(pinned->GetInt32(), 1);
        EXPECT_EQ(Ints(grown), (std::vector<int32_t>{1, 2, 3, 4, 100, 101, 102, 103, 104, 105, 106,
                                                     107, 108, 109}));
        pinned->Release();
        // A copy is always one block.
        TValue copy(grown);
        EXPECT_EQ(Blocks(copy), 1);
        EXPECT_EQ(Ints(copy), Ints(grown));
    }
}

TEST_F(ValueListTest, BigListsKeepTheirSizeFieldAtTheCap) {
    TValueList list(0, false);
    for (int i = 0; i < 2000; ++i) {
        TValue v(kTypeInt32, static_cast<uint32_t>(i));
        list.AddElement(&v, true);
    }
    EXPECT_EQ(list.size, kMaxBlockSizeField);
    EXPECT_EQ(list.ElementCount(), 2000);
    TValue* last = list.NthElement(2000);
    EXPECT_EQ(last->GetInt32(), 1999);
    last->Release();
}

// Lists and records longer than a 16-bit count answer their true element count, so that a walk
// by the count reaches the last element. (Made with room for a full first block: growing a block
// one element at a time is slow under the sanitizers.)
TEST_F(ValueListTest, ListsOfMoreThan32767ElementsCountThemAll) {
    constexpr int kFullBlock = 0x7FFF;
    for (const int32_t n : {kFullBlock, kFullBlock + 1, 40000}) {
        SCOPED_TRACE(n);
        TValueList list(kFullBlock, false);
        TRecord record(0x00012350u, kFullBlock);
        for (int32_t i = 0; i < n; ++i) {
            TValue v(kTypeInt32, static_cast<uint32_t>(i));
            list.AddElement(&v, true);
            record.AddElement(static_cast<uint32_t>(i + 1), &v, true);
        }
        EXPECT_EQ(list.ElementCount(), n);
        EXPECT_EQ(record.ElementCount(), n);
        for (const TValueList* walked :
             {static_cast<const TValueList*>(&list), static_cast<const TValueList*>(&record)}) {
            TValue* last = walked->NthElement(walked->ElementCount());
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->GetInt32(), n - 1);
            last->Release();
        }
        int32_t seen = 0;
        TValueListIterator it(&list, true);
        TValue* v;
        while (it.PlusPlus(&v, kTypeInt32))
            ++seen;
        EXPECT_EQ(seen, n);
    }
}

// Appending one element at a time grows each block geometrically: 100,000 elements (four
// blocks) take a few reallocations per block, not one per element.
TEST_F(ValueListTest, AppendingOneByOneReallocatesLogarithmicallyOften) {
    constexpr int32_t kElements = 100000;
    // Per block, from four elements to a full one by doubling, with slack.
    constexpr uint64_t kMostReallocations = 4 * 16;
    TValueList list(0, false);
    TRecord record(0x00012350u, 0);
    const uint64_t before = ReAllocCountForTesting();
    for (int32_t i = 0; i < kElements; ++i) {
        TValue v(kTypeInt32, static_cast<uint32_t>(i));
        list.AddElement(&v, true);
    }
    EXPECT_LE(ReAllocCountForTesting() - before, kMostReallocations);
    const uint64_t afterList = ReAllocCountForTesting();
    for (int32_t i = 0; i < kElements; ++i) {
        TValue v(kTypeInt32, static_cast<uint32_t>(i));
        record.AddElement(static_cast<uint32_t>(i + 1), &v, true);
    }
    EXPECT_LE(ReAllocCountForTesting() - afterList, kMostReallocations);
    // The spare room holds nothing: counts, order and the elements themselves are as appended.
    ASSERT_EQ(list.ElementCount(), kElements);
    ASSERT_EQ(record.ElementCount(), kElements);
    for (const int32_t at : {1, 4, 5, 0x7FFF, 0x8000, 0x8001, kElements}) {
        SCOPED_TRACE(at);
        TValue* e = list.NthElement(at);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetInt32(), at - 1);
        e->Release();
        TValue* r = record.LookupElement(static_cast<uint32_t>(at));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetInt32(), at - 1);
        r->Release();
    }
    EXPECT_EQ(list.NthElement(kElements + 1), nullptr);
    // Copies of more elements than one block counts are whole and equal.
    TValue copy(list);
    EXPECT_TRUE(copy.Equal(list));
    EXPECT_EQ(TValueList::CountOf(&copy), kElements);
    TValue recordCopy(record);
    EXPECT_TRUE(recordCopy.Equal(record));
    EXPECT_EQ(TValueList::CountOf(&recordCopy), kElements);
    const std::vector<int32_t> copied = Ints(copy);
    ASSERT_EQ(copied.size(), static_cast<size_t>(kElements));
    EXPECT_EQ(copied[0x7FFF], 0x7FFF);
    EXPECT_EQ(copied.back(), kElements - 1);
}

TEST_F(ValueListTest, RecordsLookUpByKeyAndLeaveHolesWhenPinned) {
    TRecord record(0x5000, 3, 0x1017, kEncode32, kTypeInt32, 1u, 0x1027, kEncode32, kTypeInt32, 2u,
                   0x1037, kEncode32, kTypeInt32, 3u);
    EXPECT_EQ(record.RecordType(), 0x5000u);
    EXPECT_EQ(TRecord(0, 0).RecordType(), kTypeRecord);
    EXPECT_EQ(TValueList(3, kEncode32, kTypeInt32, 1u, kEncode32, kTypeInt32, 1u, kEncode32,
                         kTypeInt32, 1u)
                  .RecordType(),
              0u);
    TValue* two = record.LookupElement(0x1027);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetInt32(), 2);
    EXPECT_EQ(record.LookupElement(0x9997), nullptr);
    EXPECT_EQ(TRecord().LookupElement(0x1017), nullptr);
    // Element 2 is handed out: deleting it leaves a hole, which nothing counts or finds.
    record.DeleteElement(0x1027u);
    EXPECT_EQ(record.ElementCount(), 2);
    EXPECT_EQ(record.NthKey(2), 0x1037u);
    EXPECT_EQ(record.LookupElement(0x1027), nullptr);
    uint32_t key = 0;
    TValue* second = record.NthElement(2, &key);
    EXPECT_EQ(key, 0x1037u);
    second->Release();
    two->Release();
    // Unpinned, the later elements move down.
    record.DeleteElement(0x1017u);
    EXPECT_EQ(record.ElementCount(), 1);
    EXPECT_EQ(record.NthKey(1), 0x1037u);
    EXPECT_EQ(record.NthKey(5), 0u);
    // SetElement replaces the first of the key, or adds.
    TValue nine(kTypeInt32, 9);
    record.SetElement(0x1037, &nine, true).SetElement(0x1047, &nine, true);
    EXPECT_EQ(record.ElementCount(), 2);
    TValue* replaced = record.LookupElement(0x1037);
    EXPECT_EQ(replaced->GetInt32(), 9);
    replaced->Release();
    // Adding an element of the record to itself is safe while the record grows.
    record.AddElement(0x1057, record.FirstValue(), true);
    TValue* same = record.LookupElement(0x1057);
    EXPECT_EQ(same->GetInt32(), 9);
    same->Release();
}

TEST_F(ValueListTest, TheConversionCacheConvertsOncePerKeyAndType) {
    TRecord record(0, 1, 0x1017, kEncode32, kTypeInt16, 7u);
    TSimpleValue* element = record.FirstValue();
    TSimpleValue* first = record.ConvertAndCache(element, kTypeFixed, 0x1017);
    EXPECT_EQ(first->typeId, kTypeFixed);
    EXPECT_EQ(first->payload, 7u << 16);
    EXPECT_EQ(record.ConvertAndCache(element, kTypeFixed, 0x1017), first); // cached
    EXPECT_EQ(record.LookupInConvertCache(0x1017, 0), first);
    // A value of the wanted type needs no cache entry.
    EXPECT_EQ(record.ConvertAndCache(element, kTypeInt16, 0x1017), element);
    // Changing the element drops its cached conversions.
    TValue eight(kTypeInt16, 8);
    record.SetElement(0x1017, &eight, true);
    EXPECT_EQ(record.LookupInConvertCache(0x1017, 0), nullptr);
    TSimpleValue* again = record.ConvertAndCache(record.FirstValue(), kTypeFixed, 0x1017);
    EXPECT_EQ(again->payload, 8u << 16);
    record.RemoveFromConvertCache(0x1017, 0);
    EXPECT_EQ(record.LookupInConvertCache(0x1017, kTypeFixed), nullptr);
}

TEST_F(ValueListTest, ClonesLeaveOutKeysAndStandAlone) {
    auto* str = new CStr("shared");
    TRecord record(0x6000, 3, 0x1017, kEncode32, kTypeInt32, 1u, 0x1027, kEncodeObject, str, 0u,
                   0x1037, kEncode32, kTypeInt32, 3u);
    TValue* copy = record.Clone(nullptr, 0x1017u, 0u);
    auto* clone = static_cast<TRecord*>(copy);
    EXPECT_EQ(clone->RecordType(), 0x6000u);
    EXPECT_EQ(clone->ElementCount(), 2);
    EXPECT_EQ(clone->LookupElement(0x1017), nullptr);
    EXPECT_EQ(str->RefCount(), 3); // each record holds its own reference
    record.DeleteElement(0x1027u);
    EXPECT_EQ(str->RefCount(), 2);
    TValue* kept = clone->LookupElement(0x1027);
    EXPECT_EQ(kept->ObjectPayload(), str);
    kept->Release();
    copy->Release();
    EXPECT_EQ(str->RefCount(), 1);
    str->Release();
}

TEST_F(ValueListTest, CollectingSettersGatherDistinctAnswers) {
    TValue answers;
    answers.AddToList(kTypeInt32, 1, false);
    EXPECT_EQ(answers.Type(), kTypeInt32); // the first answer is the value itself
    answers.AddToList(kTypeInt32, 1, false);
    EXPECT_EQ(answers.Type(), kTypeInt32); // an equal answer changes nothing
    answers.AddToList(kTypeInt32, 2, false);
    EXPECT_EQ(answers.Type(), kTypeValueList);
    EXPECT_EQ(Ints(answers), (std::vector<int32_t>{1, 2}));
    answers.AddToList(kTypeInt32, 2, false);
    EXPECT_EQ(Ints(answers), (std::vector<int32_t>{1, 2}));
    answers.AddToList(kTypeInt32, 2, true); // always
    EXPECT_EQ(Ints(answers), (std::vector<int32_t>{1, 2, 2}));
    static_cast<TValueList&>(answers).SetAlwaysAdd(true);
    answers.AddToList(kTypeInt32, 1, false);
    EXPECT_EQ(Ints(answers), (std::vector<int32_t>{1, 2, 2, 1}));
    // A moved value that was not added is disposed.
    TValue single(kTypeTag, 5);
    TValue same(kTypeTag, 5);
    single.AddToList(&same, false, false);
    EXPECT_TRUE(same.IsEmpty());
    EXPECT_EQ(single.Type(), kTypeTag);
    // A plain list of one element becomes that element.
    TValueList one = ListOf({42});
    one.ConvertToSingle();
    EXPECT_EQ(one.Type(), kTypeInt32);
    EXPECT_EQ(one.GetInt32(), 42);
    EXPECT_TRUE(one.IsSingleValue());
    EXPECT_FALSE(ListOf({1, 2}).IsSingleValue());
}

TEST_F(ValueListTest, IteratorsOverSingleValuesRangesAndNestedLists) {
    TValue single(kTypeInt32, 8);
    EXPECT_EQ(Ints(single), (std::vector<int32_t>{8}));
    TValue empty;
    EXPECT_TRUE(Ints(empty).empty());

    TValueList list = ListOf({1, 2, 3, 4, 5});
    TValueListIterator range(&list, 2, 4, true);
    std::vector<int32_t> seen;
    TValue* v;
    int32_t index;
    while (range.PlusPlus(&v, &index, kTypeInt32))
        seen.push_back(index * 10 + v->GetInt32());
    EXPECT_EQ(seen, (std::vector<int32_t>{22, 33, 44}));

    // [1, [2, [3]], 4]
    TValueList inner = ListOf({3});
    TValueList middle = ListOf({2});
    middle.AddElement(&inner, true);
    TValueList outer = ListOf({1});
    outer.AddElement(&middle, true);
    TValue four(kTypeInt32, 4);
    outer.AddElement(&four, true);

    TVListIterator leaves(&outer, kVListDescendLists);
    std::vector<int32_t> flat;
    while (leaves.PlusPlus(&v))
        flat.push_back(v->GetInt32());
    EXPECT_EQ(flat, (std::vector<int32_t>{1, 2, 3, 4}));

    TVListIterator steps(&outer, kVListDescendLists | kVListReportLevels);
    std::vector<int32_t> trace; // values, and -1 / -2 for entering and leaving a level
    TVListIterData data;
    while (steps.PlusPlus(&data))
        trace.push_back(data.levelChange == kVListValue ? data.value->GetInt32()
                                                        : -data.levelChange);
    EXPECT_EQ(trace, (std::vector<int32_t>{-1, 1, -1, 2, -1, 3, -2, -2, 4, -2}));

    // Without descending, a nested list is one value.
    TVListIterator top(&outer, 0);
    int count = 0;
    while (top.PlusPlus(&v))
        ++count;
    EXPECT_EQ(count, 3);
    // A non-list value answers itself once.
    TVListIterator one(&single, kVListHoldValue);
    ASSERT_TRUE(one.PlusPlus(&v));
    EXPECT_EQ(v, &single);
    EXPECT_FALSE(one.PlusPlus(&v));
}

TEST_F(ValueListTest, SafeRecordPointersCheckTheRecordType) {
    auto* record = new TRecord(0x5000, 0);
    {
        TSafeRecordPtr held(record, 0x5000);
        EXPECT_EQ(held.Get(), record);
        EXPECT_EQ(static_cast<int32_t>(record->countOrOwner), 2);
    }
    EXPECT_EQ(static_cast<int32_t>(record->countOrOwner), 1);
    try {
        TSafeRecordPtr wrong(record, 0x6000);
        ADD_FAILURE();
    } catch (CException* e) {
        ASSERT_TRUE(e->IsA(kCConversionExceptionClassTag));
        EXPECT_EQ(static_cast<CConversionException*>(e)->SourceType(), 0x5000u);
        EXPECT_EQ(static_cast<CConversionException*>(e)->TargetType(), 0x6000u);
        e->Release();
    }
    EXPECT_EQ(static_cast<int32_t>(record->countOrOwner), 1); // the failed holder let go
    record->Release();
}

TEST_F(ValueListTest, AListSetFromItsOwnElementKeepsThatElement) {
    TValueList list = ListOf({4, 5, 6});
    TValue* second = list.NthElement(2);
    second->Release(); // unpinned, but still the record inside the list
    list.Set(second, true);
    EXPECT_EQ(list.Type(), kTypeInt32);
    EXPECT_EQ(list.GetInt32(), 5);
    TValueList moving = ListOf({7, 8});
    TSimpleValue* first = static_cast<TRecord&>(static_cast<TValue&>(moving)).FirstValue();
    moving.Set(first, false);
    EXPECT_EQ(moving.GetInt32(), 7);
}
