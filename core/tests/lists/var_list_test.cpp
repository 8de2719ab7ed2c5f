#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/tests/list_fixture.h"
#include "core/tests/var_list_fixture.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/lists/list32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<int32_t> Offsets(const CVarList* list) {
    std::vector<int32_t> v;
    for (int32_t k = 1; k <= list->Count() + 1; ++k)
        v.push_back(list->OffsetAt(k));
    return v;
}

} // namespace

TEST(VarList, OffsetsFollowTheElements) {
    auto* list = new CVarList(nullptr, 4, 0, 0, 0);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(Offsets(list), (std::vector<int32_t>{0}));
    list->InsertBefore(1, "abc", 3, true);
    EXPECT_EQ(Offsets(list), (std::vector<int32_t>{0, 3}));
    list->InsertBefore(1, "xy", 2, true);
    EXPECT_EQ(Offsets(list), (std::vector<int32_t>{0, 2, 5}));
    EXPECT_EQ(ElementText(list, 1), "xy");
    EXPECT_EQ(ElementText(list, 2), "abc");
    list->InsertBefore(99, "tail", 4, true);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(ElementText(list, 3), "tail");

    // ReplaceRestAt(i, 2, bytes, 3) on a 10-byte element leaves it 5 bytes long.
    list->ReplaceAt(2, "0123456789", 10);
    EXPECT_EQ(list->ElementSize(2), 10u);
    EXPECT_TRUE(list->ReplaceRestAt(2, 2, "ABC", 3));
    EXPECT_EQ(ElementText(list, 2), "01ABC");
    EXPECT_FALSE(list->ReplaceRestAt(2, 2, "ABC", 3)) << "nothing differs";
    EXPECT_FALSE(list->ReplaceAt(2, "01ABC", 5));
    EXPECT_EQ(ElementText(list, 3), "tail") << "the next element moved with it";

    EXPECT_EQ(list->Find("ABC", 3, 2, 0), 2);
    EXPECT_EQ(list->Find("ABC", 3, 2, 2), 0);
    EXPECT_EQ(list->Find("ai", 2, 1, 0), 3);

    list->DeleteAt(1);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(ElementText(list, 1), "01ABC");
    EXPECT_EQ(Offsets(list), (std::vector<int32_t>{0, 5, 9}));
    list->DeleteAt(7); // ignored
    list->SwapElements(1, 2);
    EXPECT_EQ(ElementText(list, 1), "tail");
    EXPECT_EQ(ElementText(list, 2), "01ABC");

    // Reading into a small buffer copies what fits and reports the whole size.
    char two[2];
    uint32_t size = 0;
    list->GetAt(2, two, 2, &size);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(two, 2), "01");
    list->Release();
}

TEST(VarList, GrowthOfTheDataBlock) {
    auto* list = new CVarList(nullptr, 0, 0, 0, 0);
    list->InsertBefore(1, std::string(60, 'a').data(), 60, true);
    list->InsertBefore(2, std::string(40, 'b').data(), 40, true);
    list->SetByteCapacity(100);
    EXPECT_EQ(list->ByteCapacity(), 100);
    // Growing element 1 by 4 bytes: 100 + max(100 / 8, 6 * 4) = 124.
    list->SetElementSize(1, 64);
    EXPECT_EQ(list->ByteCapacity(), 124);
    EXPECT_EQ(ElementText(list, 2), std::string(40, 'b'));
    // Shrinking far enough gives the room back.
    list->SetElementSize(1, 0);
    EXPECT_EQ(list->ByteCapacity(), 40);
    list->SetArrayCount(5, 0);
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(list->ElementSize(5), 0u);
    list->SetArrayCount(1, 0);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->EndOffset(), 0);
    list->Release();
}

// Appending one element at a time grows the offset block geometrically: n appends move it a
// logarithmic number of times, and inserts anywhere, removals, count changes and copies made
// after that growth keep every element where it belongs.
TEST(VarList, OffsetBlockGrowsGeometrically) {
    auto* list = new CVarList(nullptr, 0, 0, 0, 0);
    std::vector<std::string> model;
    int growths = 0;
    int32_t capacity = list->OffsetCapacity();
    for (int i = 0; i < 5000; ++i) {
        const std::string text = std::to_string(i);
        list->InsertBefore(list->Count() + 1, text.data(), static_cast<uint32_t>(text.size()),
                           true);
        model.push_back(text);
        if (list->OffsetCapacity() != capacity) ++growths;
        capacity = list->OffsetCapacity();
        ASSERT_GE(capacity, list->Count() + 1);
    }
    EXPECT_LT(growths, 40) << "the block grows by a fixed step";
    for (const int32_t at : {1, 2500, 5001}) {
        list->InsertBefore(at, "new", 3, true);
        model.insert(model.begin() + (at - 1), "new");
    }
    list->DeleteAt(2);
    model.erase(model.begin() + 1);
    list->SetArrayCount(list->Count() + 3, 0);
    model.resize(model.size() + 3);
    TSafeObjPtr copyHolder(list->SimpleClone(nullptr, 0, 0));
    auto* copy = static_cast<CVarList*>(copyHolder.Get());
    ASSERT_NE(copy, nullptr);
    for (CVarList* l : {list, copy}) {
        ASSERT_EQ(l->Count(), static_cast<int32_t>(model.size()));
        for (int32_t k = 1; k <= l->Count(); ++k)
            ASSERT_EQ(ElementText(l, k), model[static_cast<size_t>(k - 1)]) << k;
        EXPECT_EQ(l->EndOffset(), l->OffsetAt(l->Count() + 1));
    }
    list->Release();
}

// The data block's capacity keeps its rule (an eighth more, at least six times the growth
// asked for), while the block itself keeps room beyond it: appending 10^5 elements moves the
// bytes a few dozen times, not once per growth, and shrinking and growing again keep them.
TEST(VarList, TheDataBlockMovesABoundedNumberOfTimes) {
    constexpr int32_t kElements = 100000;
    auto* list = new CVarList(nullptr, 0, 0, 0, 0);
    int growths = 0;
    const uint64_t before = ReAllocCountForTesting();
    for (int32_t i = 0; i < kElements; ++i) {
        const int64_t total = list->EndOffset();
        const int32_t capacity = list->ByteCapacity();
        char element[7];
        std::snprintf(element, sizeof element, "%06d", i % 1000000);
        list->InsertBefore(list->Count() + 1, element, 7, true);
        if (list->ByteCapacity() != capacity) {
            ++growths;
            if (capacity > 0) {
                ASSERT_EQ(list->ByteCapacity(), total + std::max<int64_t>(total / 8, 6 * 7)) << i;
            }
        }
    }
    EXPECT_GT(growths, 60); // the capacity's own steps
    // The offsets half again and the bytes half again at each move, from a few bytes to
    // 700 KB: about 50, with slack.
    EXPECT_LE(ReAllocCountForTesting() - before, 70u);
    for (const int32_t n : {kElements - 3, 10, kElements / 2}) {
        list->SetArrayCount(n, 0);
        ASSERT_EQ(list->Count(), n);
        EXPECT_EQ(ElementText(list, 1), std::string("000000", 7));
        EXPECT_EQ(ElementText(list, 10), std::string("000009", 7));
    }
    EXPECT_EQ(list->ElementSize(kElements / 2), 0u); // grown back empty
    list->Release();
}

namespace {

// Makes every larger allocation fail while it lives.
struct TAllocationLimit {
    explicit TAllocationLimit(uint64_t bytes) { SetAllocationLimitForTesting(bytes); }
    ~TAllocationLimit() { SetAllocationLimitForTesting(UINT64_MAX); }
    TAllocationLimit(const TAllocationLimit&) = delete;
    TAllocationLimit& operator=(const TAllocationLimit&) = delete;
};

void ExpectElements(CVarList* list, const std::vector<std::string>& expected, const char* when) {
    ASSERT_EQ(list->Count(), static_cast<int32_t>(expected.size())) << when;
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(ElementText(list, static_cast<int32_t>(k + 1)), expected[k]) << when << " " << k;
}

} // namespace

// A list that gives bytes back while the heap has no room for the smaller block keeps the
// larger one: nothing is half changed, every element reads back, and the list goes on working.
TEST(VarList, ShrinkingWithNoRoomInTheHeapKeepsTheList) {
    struct TCase {
        const char* name;
        void (*shrink)(CVarList*, std::vector<std::string>*);
    };
    const TCase cases[] = {
        {"SetArrayCount",
         [](CVarList* l, std::vector<std::string>* e) {
             l->SetArrayCount(8, 0);
             e->resize(8);
         }},
        {"DeleteAt",
         [](CVarList* l, std::vector<std::string>* e) {
             l->DeleteAt(11);
             e->pop_back();
         }},
        {"ReplaceRestAt",
         [](CVarList* l, std::vector<std::string>* e) {
             EXPECT_TRUE(l->ReplaceRestAt(11, 2, "xy", 2));
             e->back() = e->back().substr(0, 2) + "xy";
         }},
        {"Allocate(0)", [](CVarList* l, std::vector<std::string>*) { l->Allocate(0); }},
    };
    for (const TCase& c : cases) {
        auto* list = new CVarList(nullptr, 0, 0, 0, 0);
        std::vector<std::string> expected;
        // Ten elements of 1,000 bytes and a last of 30,000: losing it shrinks the block (to
        // more than the heap will give).
        for (int k = 0; k < 11; ++k) {
            expected.emplace_back(k == 10 ? 30000 : 1000, static_cast<char>('a' + k));
            list->InsertBefore(k + 1, expected.back().data(),
                               static_cast<uint32_t>(expected.back().size()), true);
        }
        {
            const TAllocationLimit limit(5000);
            ASSERT_NO_THROW(c.shrink(list, &expected)) << c.name;
            ExpectElements(list, expected, c.name);
            list->InsertBefore(list->Count() + 1, "tail", 4, true); // within the block kept
            expected.emplace_back("tail");
            ExpectElements(list, expected, c.name);
        }
        list->Allocate(0); // the heap has room again: the trim is exact
        EXPECT_EQ(list->ByteCapacity(), list->EndOffset()) << c.name;
        list->InsertBefore(1, "head", 4, true);
        expected.insert(expected.begin(), "head");
        ExpectElements(list, expected, c.name);
        list->Release();
    }
}

// Growing keeps spare room beyond the capacity, but a trim asked for gives it all back: the
// first trim moves the block once, and a second finds nothing left to give.
TEST(VarList, TrimsGiveTheSpareRoomBack) {
    for (const bool byCapacity : {false, true}) {
        auto* list = new CVarList(nullptr, 0, 0, 0, 0);
        for (int32_t i = 0; i < 2000; ++i)
            list->InsertBefore(list->Count() + 1, "element", 7, true);
        const auto trim = [list, byCapacity] {
            if (byCapacity)
                list->SetByteCapacity(list->EndOffset());
            else
                list->Allocate(0);
        };
        uint64_t before = ReAllocCountForTesting();
        trim();
        EXPECT_EQ(ReAllocCountForTesting() - before, 1u) << byCapacity;
        EXPECT_EQ(list->ByteCapacity(), list->EndOffset());
        before = ReAllocCountForTesting();
        trim();
        EXPECT_EQ(ReAllocCountForTesting() - before, 0u) << byCapacity;
        EXPECT_EQ(ElementText(list, 2000), "element");
        list->Release();
    }
}

TEST(VarList, SortedInsertion) {
    auto* list = new CVarList(nullptr, 0, 0, kListKeepSorted, 0);
    for (int32_t v : {30, 10, 20, 5, 25}) {
        uint8_t element[6] = {};
        std::memcpy(element, &v, 4);
        list->InsertInOrder(element, 4 + static_cast<uint32_t>(v % 3));
    }
    ASSERT_EQ(list->Count(), 5);
    int32_t previous = INT32_MIN;
    for (int32_t i = 1; i <= 5; ++i) {
        int32_t v = 0;
        list->GetAt(i, &v, 4, nullptr);
        EXPECT_GT(v, previous);
        previous = v;
    }
    list->Release();
}

TEST(VarList, PointerModeWritesBackOnlyChangedElements) {
    auto* list = new CVarList(nullptr, 0, 0, 0, 0);
    list->InsertBefore(1, "one", 3, true);
    list->InsertBefore(2, "two", 3, true);
    list->InsertBefore(3, "three", 5, true);
    ASSERT_FALSE(list->InPointerMode());
    list->CreatePointerElement(0);
    EXPECT_TRUE(list->InPointerMode());
    EXPECT_EQ(list->EntryState(1), TVarEntry::kPacked);

    // Reading takes an element into a block but leaves it unchanged.
    uint32_t size = 0;
    const void* read = list->AcquireAt(1, 0, &size);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(list->EntryState(1), TVarEntry::kBlock);
    // Changing one element resizes its block freely.
    auto* p = static_cast<char*>(list->AcquireWithSize(2, 7, kVarAccessChange));
    std::memcpy(p, "TWO TWO", 7);
    EXPECT_EQ(ElementText(list, 2), "TWO TWO");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list->PackedBytes()), 11), "onetwothree")
        << "the packed data is unchanged until written back";
    list->InsertBefore(4, "four", 4, true);
    EXPECT_EQ(list->Count(), 4);

    list->WriteBackPointerData();
    EXPECT_EQ(list->EntryState(3), TVarEntry::kPacked)
        << "an untouched element keeps its placeholder";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list->PackedBytes()), list->EndOffset()),
              "oneTWO TWOthreefour");
    EXPECT_EQ(Offsets(list), (std::vector<int32_t>{0, 3, 10, 15, 19}));

    // Deleting in pointer mode removes the packed bytes too.
    list->DeleteAt(2);
    list->WriteBackPointerData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list->PackedBytes()), list->EndOffset()),
              "onethreefour");
    list->DestroyPointerData();
    EXPECT_FALSE(list->InPointerMode());
    EXPECT_EQ(ElementText(list, 3), "four");
    list->Release();

    // A list with a memory form works in pointer mode from the start.
    auto* memory = new CVarList(nullptr, 2, 0, kVarListMemoryForm, 0);
    EXPECT_TRUE(memory->InPointerMode());
    memory->InsertBefore(1, "m", 1, true);
    EXPECT_EQ(ElementText(memory, 1), "m");
    memory->Release();
}

TEST(VarList, CloneCopiesElements) {
    auto* list = new CVarList(nullptr, 0, 0, 0, 0);
    list->InsertBefore(1, "alpha", 5, true);
    list->InsertBefore(2, "beta", 4, true);
    list->CreatePointerElement(0);
    std::memcpy(list->AcquireWithSize(1, 5, kVarAccessChange), "ALPHA", 5);
    TSafeObjPtr copy(list->SimpleClone(nullptr, 0, 0));
    auto* c = static_cast<CVarList*>(copy.Get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Count(), 2);
    EXPECT_EQ(ElementText(c, 1), "ALPHA");
    EXPECT_EQ(ElementText(c, 2), "beta");
    list->Release();
}

TEST(UseVarList, CountsAndSlotReuse) {
    auto* list = new CUseVarList(nullptr, 0, 0, 0, 0);
    EXPECT_TRUE(list->ListFlags() & kListReuseSlots);
    const int32_t a = list->InsertIfNotThere("red", 3);
    const int32_t b = list->InsertIfNotThere("green", 5);
    EXPECT_EQ(list->InsertIfNotThere("red", 3), a);
    EXPECT_EQ(list->UseCountAt(a), 2);
    EXPECT_EQ(list->UseCountAt(b), 1);
    EXPECT_EQ(list->ElementSize(b), 5u);
    EXPECT_EQ(ElementText(list, b), "green");
    list->DeleteAt(a);
    EXPECT_EQ(list->UseCountAt(a), 1);
    list->DeleteAt(a);
    EXPECT_FALSE(list->ElementValid(a)) << "the last use frees the slot";
    // A use added only to an element in use: not to a freed slot or one outside the list.
    EXPECT_FALSE(list->UseIfInUse(a));
    EXPECT_FALSE(list->UseIfInUse(0));
    EXPECT_FALSE(list->UseIfInUse(9));
    EXPECT_TRUE(list->UseIfInUse(b));
    EXPECT_EQ(list->UseCountAt(b), 2);
    EXPECT_EQ(list->InsertInOrder("blue", 4), a) << "the freed slot is reused";
    EXPECT_EQ(ElementText(list, a), "blue");
    EXPECT_EQ(list->UseCountAt(a), 1);
    EXPECT_TRUE(list->ReplaceAt(a, "cyan!", 5));
    EXPECT_EQ(ElementText(list, a), "cyan!");
    EXPECT_EQ(list->UseCountAt(a), 1);
    list->SetArrayCount(4, 0);
    EXPECT_EQ(list->UseCountAt(4), 1);
    EXPECT_EQ(list->ElementSize(4), 0u);
    list->Release();
}

TEST(UseVarList, SuspendedCounting) {
    auto* list = new CUseVarList(nullptr, 0, 0, 0, 0);
    const int32_t i = list->InsertInOrder("x", 1);
    list->SuspendUseCounts();
    list->UseAt(i);
    list->UseAt(i);
    list->UseAt(i);
    list->DeleteAt(i);
    EXPECT_EQ(list->UseCountAt(i), 3);
    // The stored count (the element's first four bytes) stays 1 until counting resumes.
    int32_t stored = 0;
    list->CVarList::GetAt(i, &stored, 4, nullptr);
    EXPECT_EQ(stored, 1);
    list->ResumeUseCounts();
    EXPECT_EQ(list->UseCountAt(i), 3);
    list->CVarList::GetAt(i, &stored, 4, nullptr);
    EXPECT_EQ(stored, 3);

    // A count that falls to zero while suspended deletes the element at once.
    const int32_t j = list->InsertInOrder("y", 1);
    list->SuspendUseCounts();
    list->DeleteAt(j);
    EXPECT_FALSE(list->ElementValid(j));
    list->ResumeUseCounts();
    list->Release();
}

// The class dictionary is a use-counted list whose entries need the class registry.
class ClassDictionaryUses : public KernelTest {};

TEST_F(ClassDictionaryUses, AnEntryInUseTakesTheFlattensUseAndOneWithoutUsesIsNotReused) {
    // The class dictionary's entry for a class counts one more use when it has one, the count
    // stored at once or pending while counts are suspended; an entry whose count fell to 0 is
    // not taken again, a new one is made.
    auto* dict = new CDocuClassList();
    TStruct* cls = &CList32::sClass;
    const int32_t entry = dict->MakeDocuClassIndex(cls, nullptr);
    const int32_t uses = dict->UseCountAt(entry);
    ASSERT_GT(uses, 0);
    EXPECT_EQ(dict->MakeDocuClassIndex(cls, nullptr), entry);
    EXPECT_EQ(dict->UseCountAt(entry), uses + 1);

    dict->SuspendUseCounts();
    EXPECT_EQ(dict->MakeDocuClassIndex(cls, nullptr), entry);
    EXPECT_EQ(dict->UseCountAt(entry), uses + 2);
    dict->ResumeUseCounts();
    EXPECT_EQ(dict->UseCountAt(entry), uses + 2);

    dict->ResetUseCount(entry, 0);
    const int32_t fresh = dict->MakeDocuClassIndex(cls, nullptr);
    EXPECT_NE(fresh, entry);
    EXPECT_EQ(dict->UseCountAt(entry), 0);
    EXPECT_EQ(dict->UseCountAt(fresh), uses);
    // The entry taken is always the first one in use, as a walk over the entries finds it:
    // the one passed before comes first again once it has uses, however often the class was
    // just looked up.
    EXPECT_EQ(dict->MakeDocuClassIndex(cls, nullptr), fresh);
    dict->ResetUseCount(entry, 2);
    EXPECT_EQ(dict->MakeDocuClassIndex(cls, nullptr), entry);
    EXPECT_EQ(dict->UseCountAt(entry), 3);
    EXPECT_EQ(dict->MakeDocuClassIndex(cls, nullptr), entry);
    EXPECT_EQ(dict->UseCountAt(entry), 4);
    EXPECT_EQ(dict->UseCountAt(fresh), uses + 1);
    dict->Release();
}

TEST_F(ClassDictionaryUses, AClassLookedUpAgainAsksItsFirstObjectAndGoesWithItsEntry) {
    // Looked up for no object, then for one: the object is still asked for a fallback (the
    // entry marked so), once. An entry dropped and made anew is the one given afterwards.
    auto* dict = new CDocuClassList();
    TStruct* cls = &CList32::sClass;
    const int32_t entry = dict->MakeDocuClassIndex(cls, nullptr);
    EXPECT_EQ(dict->MakeDocuClassIndex(cls, nullptr), entry);
    TDocuClassEntry e;
    ASSERT_TRUE(dict->Entry(entry, &e));
    EXPECT_FALSE(e.flags & kEntryAsked);
    auto* object = new CList32(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(dict->MakeDocuClassIndex(nullptr, object), entry);
    ASSERT_TRUE(dict->Entry(entry, &e));
    EXPECT_TRUE(e.flags & kEntryAsked);
    EXPECT_EQ(dict->MakeDocuClassIndex(nullptr, object), entry);
    EXPECT_EQ(dict->UseCountAt(entry), 4);

    for (int k = 0; k < 4; ++k)
        dict->DeleteAt(entry);
    EXPECT_FALSE(dict->ElementValid(entry));
    const int32_t again = dict->MakeDocuClassIndex(nullptr, object);
    EXPECT_TRUE(dict->ElementValid(again));
    EXPECT_EQ(dict->Descriptor(again), cls);
    EXPECT_EQ(dict->UseCountAt(again), 1);
    EXPECT_EQ(dict->MakeDocuClassIndex(nullptr, object), again);
    EXPECT_EQ(dict->UseCountAt(again), 2);
    object->Release();
    dict->Release();
}

TEST(UseVarList, ReplaceFromAnotherList) {
    auto* source = new CVarList(nullptr, 0, 0, 0, 0);
    source->InsertBefore(1, "source bytes", 12, true);
    auto* list = new CUseVarList(nullptr, 0, 0, 0, 0);
    const int32_t i = list->InsertInOrder("old", 3);
    EXPECT_TRUE(list->ReplaceAt(i, source, 1));
    EXPECT_EQ(ElementText(list, i), "source bytes");
    EXPECT_FALSE(list->ReplaceAt(i, source, 1));
    source->Release();
    list->Release();
}

TEST(UseVarList, ResizingAnElementKeepsItsUseCount) {
    auto* list = new CUseVarList(nullptr, 0, 0, 0, 0);
    const int32_t i = list->InsertInOrder("abc", 3);
    list->UseAt(i);
    list->SetElementSize(i, 6);
    EXPECT_EQ(list->ElementSize(i), 6u);
    EXPECT_EQ(list->UseCountAt(i), 2);
    EXPECT_EQ(ElementText(list, i).substr(0, 3), "abc");
    list->SetElementSize(i, 1);
    EXPECT_EQ(ElementText(list, i), "a");
    EXPECT_EQ(list->UseCountAt(i), 2);
    list->Release();
}

TEST(VarList, ElementsOfValueTypes) {
    // Strings as the element type.
    auto* names = new CVarList(nullptr, 0, 0, 0, kTypeCStr);
    CStr* text = new CStr(u"\u4E2D\u6587 text");
    TValue v(text, kCStrClassTag);
    text->Release();
    const int32_t i = names->VInsertInOrder(&v);
    TValue read;
    names->VGetAt(i, &read);
    CStr* s = read.AcquireStr();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ToUTF16(), u"\u4E2D\u6587 text");
    s->Release();
    EXPECT_FALSE(names->VReplaceAt(i, &v)) << "the same value changes nothing";
    EXPECT_EQ(names->VFind(&v), i);
    // A number converts to the element type.
    TValue number(kTypeInt32, uintptr_t{12});
    EXPECT_TRUE(names->VReplaceAt(i, &number));
    names->VGetAt(i, &read);
    s = read.AcquireStr();
    EXPECT_EQ(s->ToUTF8(), "12");
    s->Release();
    // An empty value empties the element.
    TValue empty;
    EXPECT_TRUE(names->VReplaceAt(i, &empty));
    EXPECT_EQ(names->ElementSize(i), 0u);
    names->Release();

    // Self-typed elements keep their own types.
    auto* mixed = new CVarList(nullptr, 0, 0, 0, 0x47040);
    TValue fixed(kTypeFixed, uintptr_t{0x18000});
    mixed->VInsertInOrder(&fixed);
    mixed->VInsertInOrder(&number);
    TValue a, b;
    mixed->VGetAt(1, &a);
    mixed->VGetAt(2, &b);
    EXPECT_EQ(a.Type(), kTypeFixed);
    EXPECT_EQ(a.GetFixed(), 0x18000);
    EXPECT_EQ(b.Type(), kTypeInt32);
    EXPECT_EQ(b.GetInt32(), 12);
    mixed->Release();
}

// A list read without a data type keeps its elements as stored; the type it learns afterwards
// turns them when they came high byte first, unless they were turned when read.
// A stored list's packed elements are taken in at once: the list is then the one that
// replacing its elements one by one makes (offsets, bytes, the order still to be settled of a
// sorted list), and every later edit finds its elements where they belong.
TEST(VarList, PackedElementsTakenAtOnceMatchOneByOne) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"", "", ""},
        {"alpha", "", "b", "gamma gamma", ""},
        {std::string(3000, 'x'), "y", std::string(70, 'z')},
    };
    for (const bool sorted : {false, true}) {
        for (const auto& elements : cases) {
            std::vector<uint32_t> starts{0};
            std::string data;
            for (const std::string& e : elements) {
                data += e;
                starts.push_back(static_cast<uint32_t>(data.size()));
            }
            const auto n = static_cast<int32_t>(elements.size());
            auto* taken = new CVarList(nullptr, 0, 0, 0, 0);
            auto* oneByOne = new CVarList(nullptr, 0, 0, 0, 0);
            for (CVarList* list : {taken, oneByOne}) {
                if (sorted) list->EnableSorting(false);
                list->InsertBefore(1, "stale", 5, true); // what the list held before goes
                list->SetArrayCount(0, 0);
                list->SetArrayCount(n, 0);
            }
            taken->TakePackedElements(starts.data(), reinterpret_cast<const uint8_t*>(data.data()));
            for (int32_t i = 1; i <= n; ++i) {
                const std::string& e = elements[static_cast<size_t>(i - 1)];
                if (!e.empty())
                    oneByOne->ReplaceRestAt(i, 0, e.data(), static_cast<int32_t>(e.size()));
            }
            ASSERT_EQ(taken->Count(), n);
            EXPECT_EQ(Offsets(taken), Offsets(oneByOne));
            EXPECT_EQ(taken->NeedsSorting(), oneByOne->NeedsSorting()) << sorted;
            if (sorted) { // reading would sort it now
                taken->Release();
                oneByOne->Release();
                continue;
            }
            for (int32_t i = 1; i <= n; ++i)
                EXPECT_EQ(ElementText(taken, i), elements[static_cast<size_t>(i - 1)]);
            if (n > 0) {
                EXPECT_EQ(std::memcmp(taken->PackedBytes(), data.data(), data.size()), 0);
            }
            // Edits after it: a middle element grows, one comes in front, the last goes.
            std::vector<std::string> model = elements;
            if (n > 1) {
                taken->ReplaceAt(2, "grown element", 13);
                model[1] = "grown element";
            }
            taken->InsertBefore(1, "first", 5, true);
            model.insert(model.begin(), "first");
            taken->DeleteAt(taken->Count());
            model.pop_back();
            ASSERT_EQ(taken->Count(), static_cast<int32_t>(model.size()));
            for (int32_t i = 1; i <= taken->Count(); ++i)
                EXPECT_EQ(ElementText(taken, i), model[static_cast<size_t>(i - 1)]);
            taken->Release();
            oneByOne->Release();
        }
    }
}

// Elements resized far apart are kept aside until the packed form is read: whatever comes
// next, every element, offset and packed byte is what resizing each in place gives, also after
// the bytes aside outgrow the list and are taken back in the middle of the resizing.
TEST_F(ListTest, AppendsOfAnUnwatchedListLeaveWhatTheGeneralWayLeaves) {
    // The same edits on a list nobody watches (appended in place) and on a watched one (every
    // append the general way): the packed form, the offsets and the data block's room agree
    // after each step. An element resized in the middle leaves a gap, one resized far off is
    // put aside, and an append without bytes is filled afterwards.
    auto* plain = new CVarList(nullptr, 0, 0, 0, 0);
    auto* watched = new CVarList(nullptr, 0, 0, 0, 0);
    auto* watcher = new CChangeWatcher;
    watched->AddObserver(watcher);
    const std::string big(3000, 'q');
    int32_t appends = 0;
    auto same = [&](const char* step) {
        ASSERT_EQ(plain->Count(), watched->Count()) << step;
        EXPECT_EQ(Offsets(plain), Offsets(watched)) << step;
        EXPECT_EQ(plain->ByteCapacity(), watched->ByteCapacity()) << step;
        for (int32_t i = 1; i <= plain->Count(); ++i)
            ASSERT_EQ(ElementText(plain, i), ElementText(watched, i)) << step << " " << i;
        const auto end = static_cast<size_t>(plain->EndOffset());
        EXPECT_EQ(std::memcmp(plain->PackedBytes(), watched->PackedBytes(), end), 0) << step;
    };
    auto append = [&](const void* data, uint32_t size) {
        const int32_t at = plain->InsertBefore(plain->Count() + 7, data, size, true);
        EXPECT_EQ(at, plain->Count());
        watched->InsertBefore(watched->Count() + 1, data, size, true);
        ++appends;
    };
    for (int32_t i = 0; i < 300; ++i) {
        const std::string e = "element " + std::to_string(i);
        append(e.data(), static_cast<uint32_t>(i % 5 == 0 ? 0 : e.size()));
    }
    append(big.data(), static_cast<uint32_t>(big.size()));
    same("appended");
    for (CVarList* list : {plain, watched})
        list->ReplaceAt(150, "resized in the middle", 21);
    append("after the gap", 13);
    same("gap");
    for (CVarList* list : {plain, watched})
        list->ReplaceAt(2, "far from the end", 16); // aside: the gap is thousands of bytes off
    append("after one aside", 15);
    same("aside");
    append(nullptr, 9);
    for (CVarList* list : {plain, watched})
        list->ReplaceAt(list->Count(), "filled in", 9);
    same("no bytes");
    EXPECT_EQ(static_cast<int32_t>(watcher->messages.size()), appends)
        << "the watched list told of every append";
    watched->RemoveObserver(watcher);
    watcher->Release();
    plain->Release();
    watched->Release();
}

TEST_F(ListTest, AnAppendOutOfOrderUnsettlesAKeptSortedVarListOnEveryAppendPath) {
    // A kept-sorted list settled by a sort just before an append out of order: written inline
    // (room in both blocks), by the short way that grows the blocks (filled up first), and
    // the general way (watched). Each time the order is unsettled, the smallest element sorts
    // first and a find answers its place.
    enum class Way { Inline, Grown, Watched };
    const Way ways[] = {Way::Inline, Way::Grown, Way::Watched};
    for (const Way way : ways) {
        const std::string what = way == Way::Inline  ? "inline"
                                 : way == Way::Grown ? "grown"
                                                     : "watched";
        auto* list = new CVarList(nullptr, 0, 0, 0, 0);
        auto* watcher = new CChangeWatcher;
        if (way == Way::Watched) list->AddObserver(watcher);
        list->EnableSorting(false);
        auto room = [list] {
            return list->OffsetCapacity() > list->Count() + 1 &&
                   list->ByteCapacity() > list->EndOffset();
        };
        for (const char* w : {"m", "n", "o"})
            list->InsertBefore(list->Count() + 1, w, 1, true);
        for (const char* w : {"k", "e", "c", "a"}) {
            // Elements that sort last until the blocks have room (inline) or have none (grown).
            if (way != Way::Watched)
                while (room() != (way == Way::Inline))
                    list->InsertBefore(list->Count() + 1, "z", 1, true);
            list->Sort();
            ASSERT_TRUE(list->ListFlags() & kListOrderSettled) << what << " " << w;
            list->InsertBefore(list->Count() + 1, w, 1, true);
            EXPECT_FALSE(list->ListFlags() & kListOrderSettled) << what << " " << w;
            EXPECT_EQ(ElementText(list, 1), w) << what;
            EXPECT_EQ(list->Find(w, 1, 0, 0), 1) << what << " " << w;
        }
        if (way == Way::Watched) list->RemoveObserver(watcher);
        watcher->Release();
        list->Release();
    }
}

TEST(VarList, ScatteredResizesKeepThePackedForm) {
    enum class TThen { kNothing, kInsert, kDelete, kSwap, kFewer, kPointerMode, kClone, kNear };
    constexpr int32_t n = 2000; // 16 KB: elements 1,919 apart lie far from each other
    for (const TThen then : {TThen::kNothing, TThen::kInsert, TThen::kDelete, TThen::kSwap,
                             TThen::kFewer, TThen::kPointerMode, TThen::kClone, TThen::kNear}) {
        SCOPED_TRACE(static_cast<int>(then));
        auto* list = new CVarList(nullptr, 0, 0, 0, 0);
        std::vector<std::string> model;
        for (int32_t i = 0; i < n; ++i) {
            model.push_back("elem" + std::to_string(1000 + i));
            list->InsertBefore(i + 1, model.back().data(), 8, true);
        }
        // Shrinking within an element's room, growing past it, emptying; four passes.
        for (int32_t pass = 0; pass < 4; ++pass)
            for (int32_t k = 0; k < n; ++k) {
                const auto at = static_cast<size_t>((int64_t{k} * 1919 + pass) % n);
                const size_t size = (k % 31 == 0) ? 0 : static_cast<size_t>(3 + 8 * pass + k % 5);
                std::string text(size, static_cast<char>('a' + (k + pass) % 26));
                if (size > 2) text[1] = static_cast<char>('0' + pass);
                list->ReplaceAt(static_cast<int32_t>(at) + 1, text.data(),
                                static_cast<uint32_t>(size));
                model[at] = text;
                if (k % 397 == 0) {
                    ASSERT_EQ(ElementText(list, static_cast<int32_t>(at) + 1), text);
                    int64_t total = 0;
                    for (const std::string& e : model)
                        total += static_cast<int64_t>(e.size());
                    ASSERT_EQ(list->EndOffset(), total);
                }
            }
        CVarList* seen = list;
        TSafeObjPtr copy;
        switch (then) {
        case TThen::kNothing:
            break;
        case TThen::kInsert:
            list->InsertBefore(7, "new", 3, true);
            model.insert(model.begin() + 6, "new");
            break;
        case TThen::kDelete:
            list->DeleteAt(1001);
            model.erase(model.begin() + 1000);
            break;
        case TThen::kSwap:
            list->SwapElements(2, 1999);
            std::swap(model[1], model[1998]);
            break;
        case TThen::kFewer:
            list->SetArrayCount(1500, 0);
            model.resize(1500);
            break;
        case TThen::kPointerMode:
            ASSERT_NE(list->CreatePointerElement(5), nullptr);
            EXPECT_EQ(list->EntryState(6), TVarEntry::kPacked);
            break;
        case TThen::kClone:
            copy = list->SimpleClone(nullptr, 0, 0);
            seen = static_cast<CVarList*>(copy.Get());
            ASSERT_NE(seen, nullptr);
            break;
        case TThen::kNear:
            list->ReplaceAt(n, "end", 3);
            list->ReplaceAt(n - 1, "before the end", 14);
            model[n - 1] = "end";
            model[n - 2] = "before the end";
            break;
        }
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(ElementText(seen, static_cast<int32_t>(i) + 1), model[i]) << i;
        if (then == TThen::kPointerMode) {
            list->WriteBackPointerData();
            list->DestroyPointerData();
        }
        std::string packed;
        std::vector<int32_t> offsets{0};
        for (const std::string& e : model) {
            packed += e;
            offsets.push_back(static_cast<int32_t>(packed.size()));
        }
        EXPECT_EQ(Offsets(seen), offsets);
        ASSERT_EQ(seen->EndOffset(), static_cast<int32_t>(packed.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(seen->PackedBytes()), packed.size()),
                  packed);
        list->Release();
    }
}

namespace {

// A value list whose kind may keep a header in front of each element, with its raw calls open
// to the test, so that a replace can be made the general way it used to go.
class CHeaderVarList : public CVarList {
public:
    CHeaderVarList(const CObject* owner, int32_t header)
        : CVarList(owner, 0, 0, 0, 0), header(header) {}
    int32_t HeaderBytes() const override { return header; }
    // RawReplaceRest as the general way: the size asked for and set, then the bytes written
    // through the element's address.
    bool GeneralReplaceRest(int32_t index, int32_t offset, const void* data, int32_t length) {
        if (index < 1 || index > Count() || offset < 0 || length < 0) return false;
        const auto newSize = static_cast<uint32_t>(offset) + static_cast<uint32_t>(length);
        bool changed = false;
        uint32_t size = 0;
        if (RawSize(index) != newSize) {
            RawSetSize(index, newSize);
            changed = true;
            if (data && length)
                std::memcpy(RawAddress(index, &size, true) + offset, data,
                            static_cast<size_t>(length));
        } else if (data && length) {
            uint8_t* p = RawAddress(index, &size, false);
            if (std::memcmp(p + offset, data, static_cast<size_t>(length)) != 0) {
                p = RawAddress(index, &size, true);
                std::memcpy(p + offset, data, static_cast<size_t>(length));
                changed = true;
            }
        }
        if (changed && (ListFlags() & kListKeepSorted)) ClearListFlags(kListOrderSettled);
        return changed;
    }
    // The element's whole bytes, header and all, without settling anything aside.
    std::string Raw(int32_t index) {
        uint32_t size = 0;
        const uint8_t* p = RawAddress(index, &size, false);
        return p ? std::string(reinterpret_cast<const char*>(p), size) : std::string();
    }

private:
    int32_t header;
};

} // namespace

// Replacing an element's bytes takes the short way for a packed list (the element found once,
// one resized aside kept in its room, the cluster marked once); whatever the replace, it
// leaves what the general way leaves: the answer, the element's bytes (a header the element
// was too short for cleared, bytes between its old end and the new ones cleared or left as the
// gap had them), the sizes, offsets and room of the blocks, the packed bytes, the order flag
// of a sorted list and the cluster's mark.
TEST_F(ListTest, ReplacingLeavesWhatTheGeneralWayLeaves) {
    struct TCase {
        const char* name;
        int32_t count;  // elements of 8 bytes to start with
        int64_t stride; // 1 in order, else a stride prime to the count
        int32_t header;
        bool sorted;
    };
    const TCase cases[] = {
        {"short list, in order (the gap)", 40, 1, 0, false},
        {"short list, scattered", 40, 17, 0, false},
        {"long list, in order", 2000, 1, 0, false},
        {"long list, scattered (aside)", 2000, 997, 0, false},
        {"kept sorted", 2000, 997, 0, true},
        {"a kind with a header, short", 40, 7, 4, false},
        {"a kind with a header, long", 2000, 997, 4, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCountingOwner ownerA, ownerB;
        ownerA.item.head = ownerA.owner;
        ownerB.item.head = ownerB.owner;
        auto* a = new CHeaderVarList(ownerA.owner, c.header);
        auto* b = new CHeaderVarList(ownerB.owner, c.header);
        for (CHeaderVarList* list : {a, b}) {
            if (c.sorted) list->EnableSorting(false);
            for (int32_t i = 0; i < c.count; ++i) {
                const std::string e = "elem" + std::to_string(1000 + i);
                list->InsertBefore(i + 1, e.data(), static_cast<uint32_t>(e.size()), true);
            }
            if (c.sorted) list->Sort();
        }
        auto same = [&](const std::string& step) {
            ASSERT_EQ(a->EndOffset(), b->EndOffset()) << step;
            EXPECT_EQ(a->ByteCapacity(), b->ByteCapacity()) << step;
            EXPECT_EQ(a->OffsetCapacity(), b->OffsetCapacity()) << step;
            EXPECT_EQ(Offsets(a), Offsets(b)) << step; // takes back what is aside
            const auto end = static_cast<size_t>(a->EndOffset());
            EXPECT_EQ(std::memcmp(a->PackedBytes(), b->PackedBytes(), end), 0) << step;
        };
        same("made");
        // Seven passes, each element taking every kind of replace once in its own order; then
        // every element emptied, and then written past its end.
        for (int32_t pass = 0; pass < 9; ++pass)
            for (int32_t k = 0; k < c.count; ++k) {
                const auto at = static_cast<int32_t>((k * c.stride + pass) % c.count) + 1;
                const int32_t kind = pass == 7 ? 2 : pass == 8 ? 3 : (at + 3 * pass) % 7;
                const std::string now = a->Raw(at);
                const uint32_t body =
                    static_cast<uint32_t>(std::max<int64_t>(0, int64_t(now.size()) - c.header));
                std::string text(3 + (k + pass) % 11, static_cast<char>('a' + (k + pass) % 26));
                int32_t offset = 0;
                bool withBytes = true;
                switch (kind) {
                case 0: // the bytes it holds: nothing changes
                    text = now.substr(std::min(now.size(), size_t(c.header)));
                    break;
                case 1: // other bytes of the same size
                    text.assign(body, static_cast<char>('A' + k % 26));
                    break;
                case 2: // emptied
                    text.clear();
                    break;
                case 3: // past its end, the bytes between left to the list
                    offset = static_cast<int32_t>(body) + 2;
                    text.resize(3);
                    break;
                case 4: // a new size without bytes
                    withBytes = false;
                    break;
                default: // shorter or longer bytes
                    break;
                }
                const char* data = withBytes ? text.data() : nullptr;
                const auto length = static_cast<int32_t>(text.size());
                for (CHeaderVarList* list : {a, b})
                    (list == a ? ownerA : ownerB).owner->ClearClusterDirty();
                bool doneA, doneB;
                if (offset == 0 && data && k % 2 == 0) {
                    doneA = a->ReplaceAt(at, data, static_cast<uint32_t>(length));
                } else {
                    doneA = a->ReplaceRestAt(at, offset, data, length);
                }
                doneB = b->GeneralReplaceRest(at, offset + c.header, data, length);
                const std::string step = std::to_string(pass) + "/" + std::to_string(k);
                ASSERT_EQ(doneA, doneB) << step;
                ASSERT_EQ(a->Raw(at), b->Raw(at)) << step;
                ASSERT_EQ(a->EndOffset(), b->EndOffset()) << step;
                ASSERT_EQ(a->ListFlags(), b->ListFlags()) << step;
                ASSERT_EQ(ownerA.owner->Flags() & kObjClusterDirty,
                          ownerB.owner->Flags() & kObjClusterDirty)
                    << step;
                EXPECT_EQ((ownerA.owner->Flags() & kObjClusterDirty) != 0, doneA) << step;
                // Comparing the packed forms takes back what is aside: only after some passes,
                // so that elements stay aside from one pass to the next.
                if (k == c.count - 1 && pass % 3 == 2) same(step);
            }
        same("the end");
        for (int32_t i = 1; i <= a->Count(); ++i)
            ASSERT_EQ(a->Raw(i), b->Raw(i)) << i;
        a->Release();
        b->Release();
    }
}

TEST(VarList, ATypeLearntAfterReadingTurnsElementsLeftAsStored) {
    struct TCase {
        uint32_t storedType;
        bool swapped;
        uint32_t expected;
    } const cases[] = {
        {0, true, 0x44332211u},          // left as stored: turned now
        {0, false, 0x11223344u},         // the machine's order: nothing to turn
        {kTypeInt32, true, 0x11223344u}, // turned by its type when read: not again
    };
    for (const TCase& c : cases) {
        auto* list = new CVarList(nullptr, 0, 0, 0, c.storedType);
        const uint32_t stored = 0x11223344u;
        list->InsertBefore(1, &stored, 4, true);
        list->InsertBefore(2, nullptr, 0, true); // an empty element stays empty
        TFEFlattenPB pb;
        pb.swapped = c.swapped;
        list->SecondPointerResolution(kTypeInt32, &pb);
        EXPECT_EQ(list->DataType(), kTypeInt32);
        uint32_t value = 0, size = 0;
        list->GetAt(1, &value, 4, &size);
        EXPECT_EQ(value, c.expected) << c.storedType << " " << c.swapped;
        EXPECT_EQ(list->ElementSize(2), 0u);
        list->Release();
    }
}

// The bytes an element grows by or is made with start cleared (its size set, bytes written
// past its end), also where the data block's spare room was never written: they are stored.
TEST(VarList, AnElementGrownByTheSpareRoomStartsCleared) {
    for (const bool bySize : {true, false}) {
        SCOPED_TRACE(bySize);
        auto* list = new CVarList(nullptr, 0, 0, 0, 0);
        for (int32_t i = 1; i <= 3; ++i)
            list->InsertBefore(i, "abcd", 4, true);
        // Grown far beyond the data block's room, so that its new room is fresh memory.
        constexpr uint32_t kGrown = 5000;
        if (bySize)
            list->SetElementSize(2, kGrown);
        else
            list->ReplaceRestAt(2, static_cast<int32_t>(kGrown) - 1, "z", 1);
        std::vector<uint8_t> got(kGrown);
        uint32_t size = 0;
        list->GetAt(2, got.data(), kGrown, &size);
        ASSERT_EQ(size, kGrown);
        EXPECT_EQ(std::memcmp(got.data(), "abcd", 4), 0);
        const size_t cleared = bySize ? kGrown : kGrown - 1;
        EXPECT_EQ(std::count(got.begin() + 4, got.begin() + static_cast<ptrdiff_t>(cleared), 0),
                  static_cast<ptrdiff_t>(cleared - 4));
        list->Release();
    }
    // Appended without bytes, in place behind the last element.
    auto* list = new CVarList(nullptr, 0, 0, 0, 0);
    list->InsertBefore(1, nullptr, 5000, true);
    std::vector<uint8_t> got(5000, 1);
    list->GetAt(1, got.data(), 5000, nullptr);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0), 5000);
    list->Release();
}

TEST(VarList, SortingKeepsEveryElementWholeWhateverItsLength) {
    // Elements of four to nine bytes, each starting with its key: a sort by the first four
    // bytes puts them in key order, each with its own bytes and size, packed or taken out,
    // whether all are out of order (the general sort) or only a last long one that sorts
    // early (moved into place by exchanges of neighbours of other sizes).
    struct TCase {
        const char* what;
        bool pointerMode;
        bool onlyLast;
    };
    for (const TCase c :
         {TCase{"packed", false, false}, TCase{"pointer mode", true, false},
          TCase{"packed, last", false, true}, TCase{"pointer mode, last", true, true}}) {
        auto* list = new CVarList(nullptr, 0, 0, 0, 0);
        list->EnableSorting(false);
        std::vector<std::string> model;
        auto append = [&](int32_t key, size_t extra, char fill) {
            std::string element(4, '\0');
            std::memcpy(element.data(), &key, 4);
            element.append(extra, fill);
            model.push_back(element);
            list->InsertBefore(list->Count() + 1, element.data(),
                               static_cast<uint32_t>(element.size()), true);
        };
        for (int32_t i = 0; i < 40; ++i)
            append(c.onlyLast ? 2 * i + 1 : (i * 17) % 40, static_cast<size_t>((i * 7) % 6),
                   static_cast<char>('a' + i % 26));
        if (c.onlyLast) {
            list->Sort();
            append(6, 5, 'L'); // sorts between 5 and 7, longer than both
        }
        if (c.pointerMode) list->CreatePointerElement(0);
        list->Sort();
        std::sort(model.begin(), model.end(), [](const std::string& a, const std::string& b) {
            int32_t x = 0, y = 0;
            std::memcpy(&x, a.data(), 4);
            std::memcpy(&y, b.data(), 4);
            return x < y;
        });
        ASSERT_EQ(list->Count(), static_cast<int32_t>(model.size())) << c.what;
        for (int32_t i = 1; i <= list->Count(); ++i)
            EXPECT_EQ(ElementText(list, i), model[static_cast<size_t>(i - 1)])
                << c.what << " " << i;
        list->Release();
    }
}
