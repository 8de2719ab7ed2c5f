#include "core/dictionaries/dictionary.h"
#include "core/lists/fixed_list.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "core/lists/object_list.h"
#include "core/kernel/ptr_stream.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "core/kernel/script_services.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define VORLANO_TEST_HEAP_STATS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLANO_TEST_HEAP_STATS 1
#endif
#endif
#if VORLANO_TEST_HEAP_STATS
// The bytes the sanitizer's allocator holds for the program (its run-time provides it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using DictionaryTest = KernelTest;

// Reads the stream form of one dictionary into another.
void CopyThroughStream(CUDict* from, CUDict* to) {
    TVectorStream out;
    from->WriteContents(out);
    out.Flush();
    TVectorStream in(0, false);
    in.bytes = out.bytes;
    to->ReadContents(in);
}

TEST_F(DictionaryTest, TagKeysHashStayBelowTheLoadAndGrowToPrimes) {
    auto* d = new CUDict(nullptr, kTypeInt32, 4, 0);
    EXPECT_EQ(d->HashSlots(), 0);
    EXPECT_EQ(d->Lookup(5u), 0);
    std::vector<int32_t> sizes;
    for (uint32_t i = 1; i <= 500; ++i) {
        bool added = false;
        const int32_t index = d->Set(i * 0x1000 + 0x42, &added);
        EXPECT_TRUE(added);
        EXPECT_EQ(index, static_cast<int32_t>(i));
        if (sizes.empty() || sizes.back() != d->HashSlots()) sizes.push_back(d->HashSlots());
        // Below 80% load after every insertion.
        ASSERT_LT(d->Count() * 10, d->HashSlots() * 8 + 10) << i;
    }
    // 29 at the first insertion; 41 from the 23rd on (29 * 10 / 7, prime).
    ASSERT_GE(sizes.size(), 3u);
    EXPECT_EQ(sizes[0], kDictFirstTableSize);
    EXPECT_EQ(sizes[1], 41);
    for (int32_t n : sizes)
        for (int32_t div = 3; div * div <= n; div += 2)
            EXPECT_NE(n % div, 0) << n;
    for (uint32_t i = 1; i <= 500; ++i)
        ASSERT_EQ(d->Lookup(i * 0x1000 + 0x42), static_cast<int32_t>(i));
    EXPECT_EQ(d->Lookup(0x7777u), 0);
    bool added = true;
    EXPECT_EQ(d->Set(3u * 0x1000 + 0x42, &added), 3);
    EXPECT_FALSE(added);
    EXPECT_EQ(d->UsedCount(), 500);
    d->Release();
}

TEST_F(DictionaryTest, TheTwentyThirdInsertionEnlargesBeforeHashing) {
    auto* d = new CUDict(nullptr, 0);
    for (uint32_t i = 1; i <= 22; ++i)
        d->Set(i, nullptr);
    EXPECT_EQ(d->HashSlots(), 29);
    d->Set(23u, nullptr);
    EXPECT_EQ(d->HashSlots(), 41);
    for (uint32_t i = 1; i <= 23; ++i)
        EXPECT_EQ(d->Lookup(i), static_cast<int32_t>(i));
    d->Release();
}

// Tags are found alike through adding, deleting, reusing freed elements, reading back and
// turning the key list general, in dictionaries large enough to keep an index of their keys.
TEST_F(DictionaryTest, TagLookupsFollowEveryChangeOfTheKeys) {
    auto* d = new CUDict(nullptr, kTypeInt32, 4, 0);
    std::map<uint32_t, int32_t> model;
    auto check = [&](CUDict* dict, const char* when) {
        for (const auto& [tag, index] : model)
            ASSERT_EQ(dict->Lookup(tag), index) << when << ": " << tag;
    };
    for (uint32_t i = 1; i <= 300; ++i)
        model[i * 0x100 + 0x42] = d->Set(i * 0x100 + 0x42, nullptr);
    check(d, "added");
    for (uint32_t i = 1; i <= 300; i += 3) {
        d->DeleteAt(model[i * 0x100 + 0x42]);
        model.erase(i * 0x100 + 0x42);
        EXPECT_EQ(d->Lookup(i * 0x100 + 0x42), 0) << i;
    }
    check(d, "deleted");
    for (uint32_t i = 1; i <= 50; ++i) { // into the freed elements
        bool added = false;
        const int32_t index = d->Set(i * 0x100 + 0x77, &added);
        EXPECT_TRUE(added);
        EXPECT_LE(index, 300);
        model[i * 0x100 + 0x77] = index;
    }
    check(d, "reused");
    EXPECT_EQ(d->Lookup(0u), 0);

    auto* copy = new CUDict(nullptr, kTypeInt32, 4, 0);
    CopyThroughStream(d, copy);
    check(copy, "read back");
    copy->Release();

    const int32_t named = d->Set(CStr("A name"), nullptr);
    EXPECT_EQ(d->KeyKind(), kDictKeyGeneral);
    check(d, "general");
    EXPECT_EQ(d->Lookup(CStr("A name")), named);
    d->Release();
}

TEST_F(DictionaryTest, StringKeysExactBeforeRelaxedMatches) {
    auto* d = new CUDict(nullptr, 0);
    const int32_t lower = d->Set(CStr("alpha"), nullptr);
    EXPECT_EQ(d->Lookup(CStr("ALPHA")), lower); // only a relaxed match exists
    const int32_t upper = d->Set(CStr(u"ALPHA"), nullptr);
    EXPECT_EQ(upper, lower); // Set finds the relaxed match and adds nothing
    EXPECT_EQ(d->Count(), 1);
    EXPECT_EQ(d->KeyKind(), kDictKeyStrings);
    CStr key;
    ASSERT_TRUE(d->Key(lower, nullptr, &key));
    EXPECT_EQ(key.ToUTF8(), "alpha");
    EXPECT_EQ(d->Lookup(CStr("beta")), 0);
    d->Release();
}

TEST_F(DictionaryTest, MixedKeyKindsShareTheGeneralKeyList) {
    auto* d = new CUDict(nullptr, kTypeInt32, 4, 0);
    const int32_t tag = d->Set(0x1234u, nullptr);
    EXPECT_EQ(d->KeyKind(), kDictKeyTags);
    const int32_t name = d->Set(CStr("Name"), nullptr);
    EXPECT_EQ(d->KeyKind(), kDictKeyGeneral);
    const uint8_t run[] = {1, 2, 3, 4, 5, 6, 7};
    const int32_t bytes = d->Set(run, 7, nullptr);
    auto* strings = new CStrList(nullptr, 0, 0);
    const int32_t at = strings->InsertBefore(1, CStr("Referenced"));
    const int32_t ref = d->Set(strings, at, nullptr);
    EXPECT_EQ(d->Lookup(0x1234u), tag);
    EXPECT_EQ(d->Lookup(CStr("name")), name);
    EXPECT_EQ(d->Lookup(run, 7), bytes);
    EXPECT_EQ(d->Lookup(run, 6), 0);
    EXPECT_EQ(d->Lookup(CStr("referenced")), ref);
    EXPECT_EQ(d->Lookup(strings, at), ref);
    uint32_t t = 0;
    EXPECT_TRUE(d->Key(tag, &t));
    EXPECT_EQ(t, 0x1234u);
    EXPECT_FALSE(d->Key(name, &t));
    CStrList* list = nullptr;
    int32_t listIndex = 0;
    EXPECT_TRUE(d->Key(ref, &list, &listIndex));
    EXPECT_EQ(list, strings);
    uint8_t back[16];
    int32_t length = 0;
    EXPECT_TRUE(d->Key(bytes, back, sizeof back, &length));
    EXPECT_EQ(length, 7);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 7), std::vector<uint8_t>(run, run + 7));
    // Enough more keys to enlarge the table: all stay findable.
    for (uint32_t i = 0; i < 100; ++i)
        d->Set(CStr(static_cast<int32_t>(i)), nullptr);
    EXPECT_EQ(d->Lookup(0x1234u), tag);
    EXPECT_EQ(d->Lookup(run, 7), bytes);
    EXPECT_EQ(d->Lookup(CStr("57")), d->Lookup(CStr(int32_t{57})));
    EXPECT_NE(d->Lookup(CStr("57")), 0);
    d->Release();
    strings->Release();
}

TEST_F(DictionaryTest, ByteRunKeys) {
    auto* d = new CUDict(nullptr, 0);
    const std::vector<std::vector<uint8_t>> runs = {
        {}, {1}, {1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 4, 5}, {2, 1}, {0, 0, 0, 0, 0, 0, 0}};
    std::vector<int32_t> indexes;
    for (const auto& r : runs)
        indexes.push_back(d->Set(r.data(), static_cast<int32_t>(r.size()), nullptr));
    EXPECT_EQ(std::set<int32_t>(indexes.begin(), indexes.end()).size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(d->Lookup(runs[i].data(), static_cast<int32_t>(runs[i].size())), indexes[i]);
        // Each key reads back, the empty one included.
        uint8_t buffer[16] = {};
        int32_t length = -1;
        ASSERT_TRUE(d->Key(indexes[i], buffer, sizeof buffer, &length));
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), runs[i]);
    }
    d->Release();
}

TEST_F(DictionaryTest, DeletedSlotsAreReusedAndTheirKeysGone) {
    auto* d = new CUDict(nullptr, kTypeInt32, 4, 0);
    for (uint32_t i = 1; i <= 10; ++i)
        d->Set(i * 7, nullptr);
    d->DeleteAt(4);
    EXPECT_EQ(d->Lookup(28u), 0);
    EXPECT_EQ(d->UsedCount(), 9);
    EXPECT_FALSE(d->ElementValid(4));
    // Lookups pass over the removed entry.
    for (uint32_t i = 5; i <= 10; ++i)
        EXPECT_EQ(d->Lookup(i * 7), static_cast<int32_t>(i));
    bool added = false;
    EXPECT_EQ(d->Set(1000u, &added), 4);
    EXPECT_TRUE(added);
    EXPECT_EQ(d->Lookup(1000u), 4);
    // The iterator skips freed slots.
    d->DeleteAt(2);
    std::vector<int32_t> seen;
    {
        TUDictIterator it(d);
        for (int32_t i; it.PlusPlus(&i);)
            seen.push_back(i);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Deleting everything gives the table up.
    d->SetArrayCount(0, 0);
    EXPECT_EQ(d->HashSlots(), 0);
    EXPECT_EQ(d->Lookup(1000u), 0);
    d->Release();
}

TEST_F(DictionaryTest, RenamingMovesTheKey) {
    auto* d = new CUDict(nullptr, 0);
    const int32_t a = d->Set(CStr("Old name"), nullptr);
    d->Set(CStr("Other"), nullptr);
    d->UpdateKey(a, CStr("New name"));
    EXPECT_EQ(d->Lookup(CStr("Old name")), 0);
    EXPECT_EQ(d->Lookup(CStr("New name")), a);
    d->Release();
}

TEST_F(DictionaryTest, RehashRebuildsAtAPrimeSizeAndKeepsEverything) {
    auto* d = new CUDict(nullptr, 0);
    for (uint32_t i = 1; i <= 40; ++i)
        d->Set(i * 3, nullptr);
    for (int32_t i = 1; i <= 40; i += 2)
        d->DeleteAt(i);
    d->ReHash();
    EXPECT_EQ(d->HashSlots(), 29); // 20 * 10 / 7 = 28, odd 29
    for (uint32_t i = 1; i <= 40; ++i)
        EXPECT_EQ(d->Lookup(i * 3), i % 2 ? 0 : static_cast<int32_t>(i));
    d->EnlargeHashTable(100);
    EXPECT_EQ(d->HashSlots(), 101);
    for (uint32_t i = 2; i <= 40; i += 2)
        EXPECT_EQ(d->Lookup(i * 3), static_cast<int32_t>(i));
    d->Release();
}

TEST_F(DictionaryTest, LookupNameTakesTheLongestNameThatMatches) {
    auto* d = new CUDict(nullptr, 0);
    const int32_t sum = d->Set(CStr("Sum"), nullptr);
    const int32_t sumOf = d->Set(CStr("Sum of squares"), nullptr);
    d->Set(CStr("Average"), nullptr);
    struct Case {
        std::u16string text;
        int32_t expected;
        int32_t after; // stream position after the lookup, in characters
    };
    const std::vector<Case> cases = {
        {u"Sum(1)", sum, 3},        {u"Sum of squares and more", sumOf, 14},
        {u"sum of apples", sum, 3}, {u"Sum of", sum, 3},
        {u"Median", 0, 0},          {u"(x)", 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<char16_t> units(c.text.begin(), c.text.end());
        TPtrStream s(units.data(), static_cast<int32_t>(units.size() * 2), false);
        s.SetEncoding(kEncodingUnicode);
        EXPECT_EQ(d->LookupName(&s), c.expected);
        EXPECT_EQ(s.GetPos(), c.after * 2);
    }
    d->Release();
}

// Names that share their first word hash alike in the stored table; lookups must still find
// every one, through adding, deleting, renaming, reusing slots and reading back.
TEST_F(DictionaryTest, LargeStringDictionariesFindEveryNameWhateverItsFirstWord) {
    auto* d = new CUDict(nullptr, 0);
    std::map<std::string, int32_t> model;
    auto name = [](int i) { return "Style name " + std::to_string(i); };
    auto check = [&](const char* when) {
        for (const auto& [text, index] : model)
            ASSERT_EQ(d->Lookup(CStr(text.c_str())), index) << when << ": " << text;
    };
    for (int i = 0; i < 300; ++i)
        model[name(i)] = d->Set(CStr(name(i).c_str()), nullptr);
    model["Other"] = d->Set(CStr("Other"), nullptr);
    check("added");
    EXPECT_EQ(d->Lookup(CStr("Style name 300")), 0);
    EXPECT_EQ(d->Lookup(CStr("Style name")), 0);
    // Relaxed matches across letter case, accents and encodings.
    EXPECT_EQ(d->Lookup(CStr(u"STYLE NAME 17")), model[name(17)]);
    const int32_t cafe = d->Set(CStr("Caf\xE9 style"), nullptr);
    EXPECT_EQ(d->Lookup(CStr(u"CAFE STYLE")), cafe);
    model["Caf\xE9 style"] = cafe;

    for (int i = 0; i < 300; i += 3) {
        d->DeleteAt(model[name(i)]);
        model.erase(name(i));
        EXPECT_EQ(d->Lookup(CStr(name(i).c_str())), 0);
    }
    check("deleted");
    for (int i = 1; i < 300; i += 30) {
        const int32_t index = model[name(i)];
        d->UpdateKey(index, CStr(("Renamed " + std::to_string(i)).c_str()));
        model.erase(name(i));
        model["Renamed " + std::to_string(i)] = index;
        EXPECT_EQ(d->Lookup(CStr(name(i).c_str())), 0);
    }
    check("renamed");
    for (int i = 1000; i < 1050; ++i) // into the freed slots
        model[name(i)] = d->Set(CStr(name(i).c_str()), nullptr);
    check("reused");

    auto onlyEven = [](CUDict*, int32_t index, uint32_t) { return index % 2 == 0; };
    for (const auto& [text, index] : model)
        ASSERT_EQ(d->LookupVis(CStr(text.c_str()), onlyEven, 0), index % 2 == 0 ? index : 0)
            << text;

    // Read back into a new dictionary.
    auto* copy = new CUDict(nullptr, 0);
    CopyThroughStream(d, copy);
    for (const auto& [text, index] : model)
        ASSERT_EQ(copy->Lookup(CStr(text.c_str())), index) << "read back: " << text;
    copy->Release();

    // Keys of another kind make the key list general; names are still found.
    const int32_t tag = d->Set(0x4242u, nullptr);
    EXPECT_EQ(d->KeyKind(), kDictKeyGeneral);
    EXPECT_EQ(d->Lookup(0x4242u), tag);
    check("general");
    d->Release();
}

// The stored hash table as the plain probe walk lays it out: each key goes to the first slot on
// its probe path that holds no element; the table grows at 80% load to the next prime above
// 10/7 of its size, placing its entries again in table order.
class TTableModel {
public:
    std::vector<int32_t> slots;
    std::map<int32_t, uint32_t> hashOf; // the elements in the table

    void Add(int32_t index, uint32_t hash, int32_t used) {
        if (slots.empty())
            slots.assign(kDictFirstTableSize, kDictSlotEmpty);
        else if (used >= Size() * 8 / 10)
            Grow(0);
        hashOf[index] = hash;
        if (!Place(index, hash)) {
            Grow(0);
            Place(index, hash);
        }
    }
    void Remove(int32_t index) {
        const uint32_t hash = hashOf.at(index);
        hashOf.erase(index);
        for (int32_t k = 0, s = Start(hash); k < Size(); ++k, s = Next(hash, s)) {
            if (slots[s] == kDictSlotEmpty) return;
            if (slots[s] == index) {
                slots[s] = kDictSlotRemoved;
                return;
            }
        }
    }
    void Grow(int32_t size) {
        std::vector<int32_t> entries;
        for (int32_t v : slots)
            if (v != kDictSlotEmpty && v != kDictSlotRemoved) entries.push_back(v);
        const int32_t n = size > Size() ? size : std::max(Size() * 10 / 7, 3);
        slots.assign(static_cast<size_t>(OddPrime(n)), kDictSlotEmpty);
        for (int32_t v : entries)
            Place(v, hashOf.at(v));
    }
    void ReHash(int32_t used) {
        const std::map<int32_t, uint32_t> all = hashOf;
        slots.assign(static_cast<size_t>(OddPrime(std::max(used * 10 / 7, 3))), kDictSlotEmpty);
        hashOf.clear();
        for (const auto& [index, hash] : all)
            Add(index, hash, used);
    }
    int32_t Size() const { return static_cast<int32_t>(slots.size()); }

private:
    static int32_t OddPrime(int32_t n) {
        n |= 1;
        for (int32_t d = 3; d * d <= n; d += 2)
            if (n % d == 0) return OddPrime(n + 2);
        return n;
    }
    int32_t Start(uint32_t hash) const { return static_cast<int32_t>(hash % uint32_t(Size())); }
    int32_t Next(uint32_t hash, int32_t s) const {
        const int32_t start = Start(hash);
        s -= start == 0 ? 1 : Size() - start;
        return s < 0 ? s + Size() : s;
    }
    bool Place(int32_t index, uint32_t hash) {
        for (int32_t k = 0, s = Start(hash); k < Size(); ++k, s = Next(hash, s))
            if (slots[s] == kDictSlotEmpty || slots[s] == kDictSlotRemoved) {
                slots[s] = index;
                return true;
            }
        return false;
    }
};

// Whatever the dictionary keeps in memory to find its slots, the table it stores is the one the
// plain walk makes: names crowding one probe path (sharing their first word) among others,
// added, deleted, renamed and added again into reused slots, rehashed and enlarged, and the
// same again on a table read back from its stream form.
TEST_F(DictionaryTest, TheStoredTableIsTheOneThePlainProbeWalkMakes) {
    auto hash = [](const std::string& text) { return CStr(text.c_str()).HashValue(kEqualRelaxed); };
    auto expectSame = [](CUDict* d, const TTableModel& model, const char* when) {
        ASSERT_EQ(d->HashSlots(), model.Size()) << when;
        for (int32_t s = 0; s < model.Size(); ++s)
            ASSERT_EQ(d->HashSlot(s), model.slots[static_cast<size_t>(s)]) << when << " slot " << s;
    };
    auto set = [&](CUDict* d, TTableModel& model, const std::string& text) {
        bool added = false;
        const int32_t index = d->Set(CStr(text.c_str()), &added);
        if (added) model.Add(index, hash(text), d->UsedCount());
        return index;
    };
    auto rename = [&](CUDict* d, TTableModel& model, int32_t index, const std::string& text) {
        if (!model.hashOf.count(index)) return; // deleted before
        model.Remove(index);
        model.Add(index, hash(text), d->UsedCount());
        d->UpdateKey(index, CStr(text.c_str()));
    };
    auto remove = [&](CUDict* d, TTableModel& model, int32_t index) {
        model.Remove(index);
        d->DeleteAt(index);
    };
    auto exercise = [&](CUDict* d, TTableModel& model, int round) {
        std::vector<int32_t> components, texts;
        const std::string r = std::to_string(round);
        for (int i = 0; i < 600; ++i) {
            components.push_back(set(d, model, "Component " + r + "." + std::to_string(i)));
            if (i % 3 == 0) texts.push_back(set(d, model, "Text " + r + "." + std::to_string(i)));
            if (i % 7 == 0) set(d, model, "Alone" + r + "x" + std::to_string(i));
        }
        expectSame(d, model, "added");
        for (size_t i = 0; i < components.size(); i += 5)
            remove(d, model, components[i]);
        for (size_t i = 1; i < texts.size(); i += 4)
            remove(d, model, texts[i]);
        expectSame(d, model, "deleted");
        for (size_t i = 2; i < components.size(); i += 9)
            rename(d, model, components[i], "Text renamed " + r + "." + std::to_string(i));
        for (size_t i = 3; i < components.size(); i += 11)
            rename(d, model, components[i], "Component again " + r + "." + std::to_string(i));
        expectSame(d, model, "renamed");
        for (int i = 0; i < 200; ++i) // into the removed slots and freed elements
            set(d, model, (i % 2 ? "Component new " : "Text new ") + r + "." + std::to_string(i));
        expectSame(d, model, "reused");
    };

    auto* d = new CUDict(nullptr, 0);
    TTableModel model;
    exercise(d, model, 1);
    d->ReHash();
    model.ReHash(d->UsedCount());
    expectSame(d, model, "rehashed");
    exercise(d, model, 2);
    d->EnlargeHashTable(model.Size() + 100);
    model.Grow(model.Size() + 100);
    expectSame(d, model, "enlarged");

    auto* copy = new CUDict(nullptr, 0);
    CopyThroughStream(d, copy);
    expectSame(copy, model, "read back");
    exercise(copy, model, 3);
    copy->Release();
    d->Release();
}

// Names deleted at scattered places of one long probe path leave holes the next names of that
// path must fill first to last, as the plain walk does; more holes than the dictionary keeps
// track of, and holes taken meanwhile by names of other paths, change nothing of that.
TEST_F(DictionaryTest, HolesOnALongProbePathFillFirstToLast) {
    auto hash = [](const std::string& text) { return CStr(text.c_str()).HashValue(kEqualRelaxed); };
    auto* d = new CUDict(nullptr, 0);
    TTableModel model;
    auto expectSame = [&](const char* when) {
        ASSERT_EQ(d->HashSlots(), model.Size()) << when;
        for (int32_t s = 0; s < model.Size(); ++s)
            ASSERT_EQ(d->HashSlot(s), model.slots[static_cast<size_t>(s)]) << when << " slot " << s;
    };
    auto set = [&](const std::string& text) {
        bool added = false;
        const int32_t index = d->Set(CStr(text.c_str()), &added);
        EXPECT_TRUE(added) << text;
        model.Add(index, hash(text), d->UsedCount());
        return index;
    };
    constexpr int kCrowd = 3000;
    std::vector<int32_t> crowd;
    for (int i = 0; i < kCrowd; ++i)
        crowd.push_back(set("Crowd " + std::to_string(i)));
    // Leave room, so that nothing below makes the table grow and place everything anew.
    d->EnlargeHashTable(model.Size() * 2);
    model.Grow(model.Size() * 2);
    expectSame("crowd");
    std::vector<bool> gone(kCrowd);
    for (int i = 0; i < kCrowd / 2; ++i) { // scattered, more than a thousand holes
        const int k = i * 1237 % kCrowd;
        gone[static_cast<size_t>(k)] = true;
        model.Remove(crowd[static_cast<size_t>(k)]);
        d->DeleteAt(crowd[static_cast<size_t>(k)]);
    }
    expectSame("holes");
    const std::vector<int32_t> before = model.slots;
    for (int i = 0; i < 400; ++i) // other paths, some through the crowd's holes
        set("Alone" + std::to_string(i) + "x");
    expectSame("others");
    int takenHoles = 0;
    for (size_t s = 0; s < before.size(); ++s)
        takenHoles += before[s] == kDictSlotRemoved && model.slots[s] != kDictSlotRemoved;
    EXPECT_GT(takenHoles, 0);
    for (int i = 0; i < kCrowd / 2 + 50; ++i)
        set("Crowd new " + std::to_string(i));
    expectSame("refilled");
    for (int i = 0; i < kCrowd; i += 3) { // renames within the path, out of order
        const int k = i * 1237 % kCrowd;
        if (gone[static_cast<size_t>(k)]) continue;
        const int32_t index = crowd[static_cast<size_t>(k)];
        const std::string text = "Crowd renamed " + std::to_string(k);
        model.Remove(index);
        model.Add(index, hash(text), d->UsedCount());
        d->UpdateKey(index, CStr(text.c_str()));
    }
    expectSame("renamed");
    d->Release();
}

// Deleting and adding leaves removed slots behind until no slot of the table is empty; a lookup
// that misses then walks the whole table and rehashes it, however the dictionary finds its keys.
TEST_F(DictionaryTest, AMissInATableWithoutEmptySlotsRehashesIt) {
    for (const bool names : {true, false}) {
        SCOPED_TRACE(names ? "names" : "tags");
        auto* d = new CUDict(nullptr, 0);
        TTableModel model;
        std::vector<int32_t> live;
        auto add = [&](int i) {
            const std::string text = "Key" + std::to_string(i);
            const uint32_t tag = static_cast<uint32_t>(i) * 7919u + 1u;
            bool added = false;
            const int32_t index = names ? d->Set(CStr(text.c_str()), &added) : d->Set(tag, &added);
            ASSERT_TRUE(added);
            model.Add(index, names ? CStr(text.c_str()).HashValue(kEqualRelaxed) : tag,
                      d->UsedCount());
            live.push_back(index);
        };
        auto emptySlots = [&] {
            int32_t n = 0;
            for (int32_t s = 0; s < d->HashSlots(); ++s)
                n += d->HashSlot(s) == kDictSlotEmpty;
            return n;
        };
        int next = 0;
        for (; next < 20; ++next)
            add(next);
        for (int round = 0; round < 2000 && emptySlots() > 0; ++round) {
            const int32_t gone = live[static_cast<size_t>(round * 7 % 20)];
            live.erase(live.begin() + round * 7 % 20);
            model.Remove(gone);
            d->DeleteAt(gone);
            add(next++);
            // Lookups that find their key leave the table as it is.
            ASSERT_EQ(names ? d->Lookup(CStr(("Key" + std::to_string(next - 1)).c_str()))
                            : d->Lookup(static_cast<uint32_t>(next - 1) * 7919u + 1u),
                      live.back());
        }
        ASSERT_EQ(emptySlots(), 0);
        ASSERT_EQ(d->HashSlots(), kDictFirstTableSize);
        EXPECT_EQ(names ? d->Lookup(CStr("Absent")) : d->Lookup(0x5EEDu), 0);
        model.ReHash(d->UsedCount());
        for (int32_t s = 0; s < model.Size(); ++s)
            ASSERT_EQ(d->HashSlot(s), model.slots[static_cast<size_t>(s)]) << s;
        EXPECT_GT(emptySlots(), 0);
        d->Release();
    }
}

TEST_F(DictionaryTest, OfTwoKeysEqualOnlyRelaxedOneIsFound) {
    auto* d = new CUDict(nullptr, 0);
    for (int i = 0; i < 40; ++i)
        d->Set(CStr(("Key " + std::to_string(i)).c_str()), nullptr);
    const int32_t a = d->Set(CStr("Twin"), nullptr);
    const int32_t b = d->Set(CStr("Other"), nullptr);
    d->UpdateKey(b, CStr("TWIN")); // renaming may make two keys equal but for letter case
    EXPECT_EQ(d->Lookup(CStr("Twin")), a);
    EXPECT_EQ(d->Lookup(CStr("TWIN")), b);
    const int32_t either = d->Lookup(CStr("twin"));
    EXPECT_TRUE(either == a || either == b) << either;
    d->Release();
}

TEST_F(DictionaryTest, LookupVisAsksTheFilter) {
    auto* d = new CUDict(nullptr, 0);
    const int32_t a = d->Set(CStr("Ab"), nullptr);
    auto refuseAll = [](CUDict*, int32_t, uint32_t) { return false; };
    auto acceptOne = [](CUDict*, int32_t index, uint32_t user) {
        return static_cast<uint32_t>(index) == user;
    };
    EXPECT_EQ(d->LookupVis(CStr("Ab"), refuseAll, 0), 0);
    EXPECT_EQ(d->LookupVis(CStr("ab"), acceptOne, static_cast<uint32_t>(a)), a);
    d->Release();
}

TEST_F(DictionaryTest, ObjectDictionariesHoldTheirObjects) {
    auto* d = new CObjectDict(nullptr, 0);
    auto* one = new CObject;
    auto* two = new CObject;
    bool added = false;
    const int32_t i1 = d->Set(0x10u, one, &added);
    EXPECT_TRUE(added);
    d->Set(0x20u, two, nullptr);
    EXPECT_EQ(one->RefCount(), 2);
    EXPECT_EQ(d->LookupObj(0x10u), one);
    EXPECT_EQ(d->LookupObj(0x20u), two);
    EXPECT_EQ(d->LookupObj(0x30u), nullptr);
    CObject* got = nullptr;
    EXPECT_EQ(d->Lookup(0x20u, &got), 2);
    EXPECT_EQ(got, two);
    d->DeleteAt(i1);
    EXPECT_EQ(one->RefCount(), 1);
    EXPECT_EQ(d->LookupObj(0x10u), nullptr);
    d->Release();
    EXPECT_EQ(two->RefCount(), 1);
    one->Release();
    two->Release();
}

TEST_F(DictionaryTest, ValueListKindsFollowTypeAndSize) {
    struct Case {
        uint32_t type;
        uint32_t size;
        uint32_t listClass;
    };
    const std::vector<Case> cases = {
        {kTypeInt32, 0, kCVarListClassTag}, {kTypeObject, 4, kCObjectListClassTag},
        {kTypeInt32, 4, kCList32ClassTag},  {0x47040, 4, kCFixedListClassTag},
        {0x12340, 12, kCFixedListClassTag},
    };
    for (const auto& c : cases) {
        auto* d = new CUDict(nullptr, c.type, c.size, 0);
        ASSERT_NE(d->ValueList(), nullptr);
        EXPECT_EQ(d->ValueList()->ClassTag(), c.listClass);
        d->Set(1u, nullptr);
        EXPECT_EQ(d->ValueList()->Count(), 1);
        d->Release();
    }
    auto* d = new CUDict(nullptr, 0x12340, 12, 0);
    d->Set(CStr("key"), nullptr);
    TValue asked;
    EXPECT_EQ(d->GetProperty(kCStrListClassTag, &asked, nullptr, false), 0);
    EXPECT_EQ(asked.ObjectPayload(), d->KeyList());
    TValue value;
    EXPECT_EQ(d->GetProperty(kCFixedListClassTag, &value, nullptr, false), 0);
    EXPECT_EQ(value.ObjectPayload(), d->ValueList());
    d->Release();
    auto* none = new CUDict(nullptr, kTypeInt32, 4, -16);
    EXPECT_EQ(none->ValueList(), nullptr);
    none->Release();
}

TEST_F(DictionaryTest, ClonesHaveTheirOwnComponentLists) {
    auto* d = new CUDict(nullptr, kTypeInt32, 4, 0);
    const int32_t tag = d->Set(0x99u, nullptr);
    const int32_t name = d->Set(CStr("Name"), nullptr);
    d->DeleteAt(d->Set(0x55u, nullptr));
    TClonePB pb;
    auto* copy = static_cast<CUDict*>(d->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ClassTag(), kCUDictClassTag);
    EXPECT_NE(copy->KeyList(), d->KeyList());
    EXPECT_EQ(copy->Lookup(0x99u), tag);
    EXPECT_EQ(copy->Lookup(CStr("name")), name);
    EXPECT_EQ(copy->Lookup(0x55u), 0);
    EXPECT_EQ(copy->UsedCount(), 2);
    copy->Set(0x77u, nullptr);
    EXPECT_EQ(d->Lookup(0x77u), 0);
    copy->Release();
    d->Release();

    auto* objects = new CObjectDict(nullptr, 0);
    auto* one = new CObject;
    objects->Set(1u, one, nullptr);
    TClonePB opb;
    auto* objectsCopy = static_cast<CObjectDict*>(objects->Clone(&opb));
    EXPECT_EQ(objectsCopy->ClassTag(), kCObjectDictClassTag);
    EXPECT_EQ(objectsCopy->LookupObj(1u), one);
    objectsCopy->Release();
    objects->Release();
    EXPECT_EQ(one->RefCount(), 1);
    one->Release();
}

} // namespace

namespace {

TEST_F(DictionaryTest, GeneralKeysAreFlattenedValues) {
    auto* d = new CUDict(nullptr, -16);
    d->Set(0x1234u, nullptr);
    d->Set(CStr("name"), nullptr);
    d->Set("run", 3, nullptr);
    ASSERT_EQ(d->KeyKind(), kDictKeyGeneral);
    TValue key;
    d->KeyList()->VGetAt(1, &key);
    EXPECT_EQ(key.Type(), kTypeTag);
    EXPECT_EQ(key.GetTag(), 0x1234u);
    d->KeyList()->VGetAt(2, &key);
    ASSERT_EQ(key.Type(), kTypeCStr);
    CStr* text = key.AcquireStr();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->Equal(CStr("name"), 0));
    text->Release();
    d->KeyList()->VGetAt(3, &key);
    EXPECT_EQ(key.Type(), kTypeByteRun);
    EXPECT_EQ(key.size, 3);
    // Every kind is still found through the values.
    EXPECT_EQ(d->Lookup(0x1234u), 1);
    EXPECT_EQ(d->Lookup(CStr("Name")), 2);
    EXPECT_EQ(d->Lookup("run", 3), 3);
    // A value holds at most 32767 bytes: a longer run has no place in a general key list.
    const std::vector<uint8_t> longRun(0x8000, 7);
    EXPECT_ERROR_STATUS(d->Set(longRun.data(), static_cast<int32_t>(longRun.size()), nullptr),
                        kStatusBadParameterForm);
    EXPECT_EQ(d->Count(), 3);
    d->Release();
}

} // namespace

namespace {

// A dictionary that places an element in its table a second time, as a kind built on it may.
class TPlacingDict : public CUDict {
public:
    TPlacingDict() : CUDict(nullptr, 0) {}
    void PlaceAgain(int32_t index, uint32_t hash) { AddHash(index, hash); }
};

// The slots of the probe path of a hash, in the order the walk meets them.
std::vector<int32_t> WalkOrder(uint32_t hash, int32_t n) {
    std::vector<int32_t> order;
    const auto start = static_cast<int32_t>(hash % uint32_t(n));
    const int32_t step = start == 0 ? 1 : n - start;
    for (int32_t k = 0, s = start; k < n; ++k, s = (s - step + n) % n)
        order.push_back(s);
    return order;
}

} // namespace

// An element placed twice stands in the table twice: deleting it clears the slot that the plain
// walk meets first, whatever the dictionary remembers of where it placed the element last.
TEST_F(DictionaryTest, AnElementPlacedTwiceGivesUpTheSlotTheWalkMeetsFirst) {
    auto* d = new TPlacingDict;
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"})
        d->Set(CStr(name), nullptr);
    const int32_t beta = d->Lookup(CStr("Beta"));
    const uint32_t hash = CStr("Beta").HashValue(kEqualRelaxed);
    d->PlaceAgain(beta, hash);
    std::vector<int32_t> holding;
    for (int32_t s : WalkOrder(hash, d->HashSlots()))
        if (d->HashSlot(s) == beta) holding.push_back(s);
    ASSERT_EQ(holding.size(), 2u);
    d->DeleteAt(beta);
    EXPECT_EQ(d->HashSlot(holding[0]), kDictSlotRemoved);
    EXPECT_EQ(d->HashSlot(holding[1]), beta);
    d->Release();
}

// What the dictionary keeps in memory beside its keys (the hash and slot each was placed by, the
// hash each has in the key index) follows every rename and delete: after the table has grown
// and been placed anew from what it kept, every name is found by its current text alone, in
// either encoding, and the table is the one the plain walk makes.
TEST_F(DictionaryTest, WhatIsKeptBesideTheKeysFollowsRenamesAndDeletesThroughGrowth) {
    auto hash = [](const std::string& text) { return CStr(text.c_str()).HashValue(kEqualRelaxed); };
    auto* d = new CUDict(nullptr, 0);
    TTableModel model;
    std::map<std::string, int32_t> names;
    auto set = [&](const std::string& text) {
        bool added = false;
        const int32_t index = d->Set(CStr(text.c_str()), &added);
        ASSERT_TRUE(added) << text;
        model.Add(index, hash(text), d->UsedCount());
        names[text] = index;
    };
    for (int i = 0; i < 20; ++i)
        set((i % 2 ? "Frame " : "Text") + std::to_string(i));
    const int32_t slotsBefore = d->HashSlots();
    for (int i = 0; i < 20; i += 3) { // renamed to another first word, and back to the first
        const std::string old = (i % 2 ? "Frame " : "Text") + std::to_string(i);
        const std::string text = (i % 2 ? "Text" : "Frame ") + std::to_string(i + 100);
        const int32_t index = names[old];
        names.erase(old);
        d->UpdateKey(index, CStr(text.c_str()));
        model.Remove(index);
        model.Add(index, hash(text), d->UsedCount());
        names[text] = index;
    }
    for (int i = 1; i < 20; i += 4) {
        const std::string text =
            std::next(names.begin(), i % static_cast<int>(names.size()))->first;
        model.Remove(names[text]);
        d->DeleteAt(names[text]);
        names.erase(text);
    }
    for (int i = 0; d->HashSlots() == slotsBefore; ++i) // until the table grows
        set("Picture " + std::to_string(i));
    for (int i = 0; i < 20; i += 2) { // renames after the growth, from the places kept then
        const std::string text =
            std::next(names.begin(), i % static_cast<int>(names.size()))->first;
        const std::string renamed = "Renamed " + text;
        const int32_t index = names[text];
        d->UpdateKey(index, CStr(renamed.c_str()));
        model.Remove(index);
        model.Add(index, hash(renamed), d->UsedCount());
        names.erase(text);
        names[renamed] = index;
    }
    ASSERT_EQ(d->HashSlots(), model.Size());
    for (int32_t s = 0; s < model.Size(); ++s)
        ASSERT_EQ(d->HashSlot(s), model.slots[static_cast<size_t>(s)]) << "slot " << s;
    for (const auto& [text, index] : names) {
        EXPECT_EQ(d->Lookup(CStr(text.c_str())), index) << text;
        const std::u16string wide(text.begin(), text.end());
        EXPECT_EQ(d->Lookup(CStr(wide.c_str())), index) << text << " in UTF-16";
    }
    for (int i = 0; i < 20; i += 3)
        EXPECT_EQ(d->Lookup(CStr(((i % 2 ? "Frame " : "Text") + std::to_string(i)).c_str())), 0);
    for (const auto& [text, index] : names) // deleting everything empties each slot it held
        d->DeleteAt(index);
    for (int32_t s = 0; s < d->HashSlots(); ++s)
        EXPECT_TRUE(d->HashSlot(s) == kDictSlotEmpty || d->HashSlot(s) == kDictSlotRemoved) << s;
    d->Release();
}

namespace {

// Bytes on the heap now, where the sanitizer's allocator can tell (else 0).
size_t HeapInUse() {
#if VORLANO_TEST_HEAP_STATS
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

} // namespace

// A table may name an element the dictionary does not have (a damaged stored table, a kind's
// mistake): what is kept beside the keys is not sized by that number, and growing the table,
// finding and deleting the real elements go on as the plain walk has them.
TEST_F(DictionaryTest, ATableNamingAnElementThatIsNotThereKeepsNothingForIt) {
    auto* d = new TPlacingDict;
    constexpr int32_t kFar = 0x7FFFFFF0;
    d->Set(CStr("First"), nullptr);
    const size_t heldBefore = HeapInUse();
    d->PlaceAgain(kFar, CStr("Far").HashValue(kEqualRelaxed));
    std::vector<int32_t> added;
    const int32_t slots = d->HashSlots();
    for (int i = 0; d->HashSlots() == slots; ++i) // until the table grows, placing kFar again
        added.push_back(d->Set(CStr(("Name " + std::to_string(i)).c_str()), nullptr));
    int32_t far = 0;
    for (int32_t s = 0; s < d->HashSlots(); ++s)
        far += d->HashSlot(s) == kFar;
    EXPECT_EQ(far, 1);
    EXPECT_LT(HeapInUse() - heldBefore, size_t{1} << 24);
    for (size_t i = 0; i < added.size(); ++i)
        ASSERT_EQ(d->Lookup(CStr(("Name " + std::to_string(i)).c_str())), added[i]) << i;
    for (int32_t index : added)
        d->DeleteAt(index);
    EXPECT_EQ(d->Lookup(CStr("Name 0")), 0);
    EXPECT_EQ(d->Lookup(CStr("First")), 1);
    d->Release();
}
