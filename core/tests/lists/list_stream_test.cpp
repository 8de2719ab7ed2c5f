/*
 * Writes lists and dictionaries to a byte stream in memory, reads the bytes back into objects of
 * the same kind and compares the two. Written and ReadInto carry the bytes, Describe and
 * ExpectSameDictionary judge the result, and the tables from Cases and DictCases feed the same
 * kinds to the round trips and to the shortened streams. Hand-made and altered streams have to be
 * refused with the target left empty, and kinds that hold pointers have no stream form at all.
 * Both directions need the same byte order, which the caller passes along.
 */
#include "core/dictionaries/dictionary.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list32.h"
#include "core/lists/list_stream.h"
#include "core/lists/object_list.h"
#include "core/lists/range_fixed_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/kernel/stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "core/lists/use_var_list.h"
#include "core/lists/var_item_list.h"
#include "core/lists/var_list.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

// The libFuzzer entry point comes without a header, so it is declared by hand. It needs C linkage
// to match its definition, which has to be linked into the test program for the corpus test at the
// end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using ListStreamTest = KernelTest;

std::vector<uint8_t> Written(CList* list, bool highByteFirst = false) {
    TVectorStream stream;
    // The byte order has to be set before the first write. Flush then comes before the bytes are
    // taken, so that nothing the stream still buffers is missing from the copy.
    stream.SetSex(highByteFirst);
    list->WriteContents(stream);
    stream.Flush();
    return stream.bytes;
}

// Callers pass a target of the same kind as the list that was written. An error of the read passes
// through to them, which is what the refusal tests look for.
void ReadInto(CList* list, const std::vector<uint8_t>& bytes, bool highByteFirst = false) {
    TVectorStream stream(0, false);
    stream.bytes = bytes;
    stream.SetSex(highByteFirst);
    list->ReadContents(stream);
}

// A description of a list's contents that a round trip must keep.
std::string Describe(CList* list) {
    // The head alone tells lists apart that differ in count, data type or number of free slots. A
    // list of none of the kinds below is described by this head only, so a new kind needs a branch
    // of its own before a round trip proves its elements.
    std::string out = std::to_string(list->Count()) + ":" + std::to_string(list->DataType()) + ":" +
                      std::to_string(list->FreeCount()) + "|";
    if (auto* fixed = dynamic_cast<CFixedList*>(list)) {
        for (int32_t i = 1; i <= fixed->ElementCount(); ++i) {
            std::vector<uint8_t> buffer(static_cast<size_t>(fixed->ElementSize()));
            // For a range list the buffer stays zeroed, so this loop adds only one block of zeros
            // per stored element, which still shows how many there are. The values follow below,
            // read by position instead of by stored element.
            if (!dynamic_cast<CRangeFixedList*>(list)) fixed->GetAt(i, buffer.data());
            out += std::string(buffer.begin(), buffer.end()) + ",";
        }
        if (auto* runs = dynamic_cast<CRangeFixedList*>(list))
            for (int32_t p = 1; p <= runs->Count(); ++p) {
                int32_t v = 0;
                runs->GetAt(p, &v, 0);
                out += std::to_string(v) + ",";
            }
    } else if (auto* var = dynamic_cast<CVarList*>(list)) {
        for (int32_t i = 1; i <= var->Count(); ++i) {
            std::vector<uint8_t> buffer(var->ElementSize(i));
            uint32_t size = 0;
            // The buffer has exactly the element's size, so an empty element adds just its comma,
            // and the "free" in front tells a freed slot from an element that is merely empty.
            var->GetAt(i, buffer.data(), static_cast<uint32_t>(buffer.size()), &size);
            out += (var->ElementValid(i) ? "" : "free") +
                   std::string(buffer.begin(), buffer.end()) + ",";
        }
    } else if (auto* l32 = dynamic_cast<CList32*>(list)) {
        // The small32 case below ends in "-77,-154,-231,-308,-385,"; a freed slot's number is
        // followed by "free," instead of the bare comma.
        for (int32_t i = 1; i <= l32->Count(); ++i)
            out += std::to_string(l32->At(i)) + (l32->ElementValid(i) ? "," : "free,");
    }
    return out;
}

// Every shortened copy of the stream form fails with the stream error and leaves the target
// as it was (by what `state` tells of it).
void ExpectEveryCutFails(CList* target, const std::vector<uint8_t>& bytes,
                         const std::function<std::string()>& state) {
    const std::string before = state();
    // The lengths run from 0, the empty stream, to one byte short of the whole, so even a stream
    // that lacks only its last byte has to fail. The whole stream is left out because it would
    // succeed.
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_ERROR_STATUS(ReadInto(target, cut), kStatusStreamPastEnd);
        // The target is used again for the next cut, so the first change ends the loop: every
        // later comparison would only repeat the same failure.
        ASSERT_EQ(state(), before);
    }
}

// One kind of list for the table-driven tests. The make and fill of a row belong together, since
// fill casts the list to the class that make created. The caller owns what make returns and
// releases it.
struct TListCase {
    const char* name;
    std::function<CList*()> make; // an empty list of the kind
    std::function<void(CList*)> fill;
};

CList32* Filled32(int32_t n, uint16_t flags) {
    auto* list = new CList32(nullptr, 0, 0, flags, kTypeInt32);
    for (int32_t i = 1; i <= n; ++i)
        list->InsertBefore(i, i * 1000003, true);
    return list;
}

// The rows differ in how the elements are stored: 5 numbers stay in the list's memory block, 100
// are past the 31 it can hold and live in the storage item, and the others bring free slots,
// variable sizes, use counts, fixed sizes and runs.
std::vector<TListCase> Cases() {
    return {
        {"small32", [] { return new CList32(nullptr, 0, 0, 0, 0); },
         [](CList* l) {
             for (int32_t i = 1; i <= 5; ++i)
                 static_cast<CList32*>(l)->InsertBefore(i, -i * 77, true);
         }},
        {"large32", [] { return new CList32(nullptr, 0, 0, 0, 0); },
         [](CList* l) {
             for (int32_t i = 1; i <= 100; ++i)
                 static_cast<CList32*>(l)->InsertBefore(i, i * 1000003, true);
         }},
        {"freed32", [] { return new CList32(nullptr, 0, 0, kListReuseSlots, 0); },
         [](CList* l) {
             auto* list = static_cast<CList32*>(l);
             for (int32_t i = 1; i <= 20; ++i)
                 list->InsertBefore(i, i, true);
             // With reused slots a deletion leaves the other indexes in place, so the list keeps
             // its count of 20 with slots 3 and 9 free, and the table of free slots has to travel
             // with the elements.
             list->DeleteAt(3);
             list->DeleteAt(9);
         }},
        {"var", [] { return new CVarList(nullptr, 0, 0, 0, 0); },
         [](CList* l) {
             auto* list = static_cast<CVarList*>(l);
             list->InsertBefore(1, "alpha", 5, true);
             // The sizes 5, 0 and 16 put the elements at offsets 0, 5 and 5: the empty one shares
             // its offset with the next, which a reader has to accept although the offsets do not
             // grow.
             list->InsertBefore(2, "", 0, true);
             list->InsertBefore(3, "a longer element", 16, true);
         }},
        {"useVar", [] { return new CUseVarList(nullptr, 0, 0, 0, 0); },
         [](CList* l) {
             auto* list = static_cast<CUseVarList*>(l);
             list->InsertIfNotThere("one", 3);
             list->InsertIfNotThere("two", 3);
             // The repeated "one" is already there, so this adds to its use count instead of
             // adding an element, and the stream gets a count other than 1 to keep.
             list->InsertIfNotThere("one", 3);
         }},
        {"fixed", [] { return new CFixedList(nullptr, 6, 0, 0, 0, 0); },
         [](CList* l) {
             auto* list = static_cast<CFixedList*>(l);
             list->InsertBefore(1, "abcdef", true);
             list->InsertBefore(2, "ghijkl", true);
         }},
        {"range", [] { return new CRangeFixedList(nullptr, 4, 0, 0, 0, 0); },
         [](CList* l) {
             auto* runs = static_cast<CRangeFixedList*>(l);
             const int32_t one = 1, two = 2;
             // The stream form keeps each run's last position, here 10 and 15, which have to
             // ascend; a damaged stream further down breaks that rule.
             runs->InsertRange(1, 10, &one);
             runs->InsertRange(11, 5, &two);
         }},
    };
}

TEST_F(ListStreamTest, EveryKindComesBackAsItWasWritten) {
    for (const TListCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        for (bool highByteFirst : {false, true}) {
            CList* source = c.make();
            c.fill(source);
            const std::vector<uint8_t> bytes = Written(source, highByteFirst);
            // The copy comes from the same make as the source, so both have the same kind and
            // flags before the bytes are read.
            CList* copy = c.make();
            ReadInto(copy, bytes, highByteFirst);
            EXPECT_EQ(Describe(copy), Describe(source));
            // Writing the copy gives the same bytes again.
            EXPECT_EQ(Written(copy, highByteFirst), bytes);
            copy->Release();
            source->Release();
        }
    }
}

// Edits all over a variable list (resizes, inserts and deletes at scattered places, in plain
// and in pointer mode) must leave exactly the elements, offsets and stored form of a list built
// afresh from the same elements, whatever spare room the edits kept between the elements.
TEST_F(ListStreamTest, ScatteredEditsKeepTheStoredFormOfAFreshList) {
    // The same edits run in both modes, since the seed starts afresh in each round. The list used
    // for comparison is always made with flags 0, so the stored form is also shown not to depend
    // on the mode.
    for (const uint16_t flags : {uint16_t{0}, kVarListMemoryForm}) {
        SCOPED_TRACE(flags);
        auto* list = new CVarList(nullptr, 0, 0, flags, 0);
        std::vector<std::string> model;
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t below) {
            // The product wraps modulo 2^32, which is well defined for unsigned numbers. The low
            // bits of such a generator repeat after short periods, so the shift drops eight of
            // them before the remainder is taken. The fixed seed makes a failing step come back on
            // every run.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % below;
        };
        auto check = [&](int step) {
            SCOPED_TRACE(step);
            ASSERT_EQ(list->Count(), static_cast<int32_t>(model.size()));
            for (size_t k = 0; k < model.size(); ++k) {
                const auto size = static_cast<uint32_t>(model[k].size());
                ASSERT_EQ(list->ElementSize(static_cast<int32_t>(k) + 1), size);
                // The question marks would stay visible if GetAt wrote fewer bytes than the
                // element's size, which was checked just before.
                std::string got(size, '?');
                list->GetAt(static_cast<int32_t>(k) + 1, got.data(), size, nullptr);
                ASSERT_EQ(got, model[k]);
            }
        };
        for (int step = 0; step < 600; ++step) {
            const auto n = static_cast<uint32_t>(model.size());
            const uint32_t what = next(10);
            const std::string text(next(40), static_cast<char>('a' + step % 26));
            // Of ten draws three insert, five replace and two delete, so the list grows by about
            // one element in ten steps and the edits meet lists of many lengths. An empty list can
            // only take an insertion, whatever was drawn.
            if (n == 0 || what < 3) {
                // The draw from 0 to n includes the place behind the last element, so appending is
                // covered as well. The model counts from 0 and the list from 1, hence the + 1 in
                // the call.
                const uint32_t at = next(n + 1);
                list->InsertBefore(static_cast<int32_t>(at) + 1, text.data(),
                                   static_cast<uint32_t>(text.size()), true);
                model.insert(model.begin() + at, text);
            } else if (what < 8) {
                const uint32_t at = next(n);
                list->ReplaceAt(static_cast<int32_t>(at) + 1, text.data(),
                                static_cast<uint32_t>(text.size()));
                model[at] = text;
            } else {
                const uint32_t at = next(n);
                list->DeleteAt(static_cast<int32_t>(at) + 1);
                model.erase(model.begin() + at);
            }
            check(step);
            // Writing packs the list, so it is done only at steps 49, 99 and so on up to 599.
            // Doing it after every edit would take away the spare room that the edits are meant to
            // work around.
            if (step % 50 != 49) continue;
            auto* fresh = new CVarList(nullptr, 0, 0, 0, 0);
            for (const std::string& e : model)
                fresh->InsertBefore(fresh->Count() + 1, e.data(), static_cast<uint32_t>(e.size()),
                                    true);
            EXPECT_EQ(Written(list), Written(fresh));
            // Writing brought every element into the packed data.
            int32_t start = 0;
            // These checks rely on the Written call above having packed the list. Without gaps
            // each element starts where the one before it ends: sizes 5, 0 and 16 would give
            // offsets 0, 5 and 5 and an end of 21.
            for (size_t k = 0; k < model.size(); ++k) {
                ASSERT_EQ(list->OffsetAt(static_cast<int32_t>(k) + 1), start);
                start += static_cast<int32_t>(model[k].size());
            }
            EXPECT_EQ(list->EndOffset(), start);
            const std::string packed(reinterpret_cast<const char*>(list->PackedBytes()),
                                     static_cast<size_t>(start));
            std::string joined;
            for (const std::string& e : model)
                joined += e;
            EXPECT_EQ(packed, joined);
            fresh->Release();
        }
        list->Release();
    }
}

TEST_F(ListStreamTest, ReadingReplacesWhatTheListHeld) {
    CList32* source = Filled32(3, 0);
    // The target starts longer than the source and in its storage item, so reading has to drop 47
    // elements as well as overwrite the first 3.
    CList32* target = Filled32(50, 0);
    ReadInto(target, Written(source));
    EXPECT_EQ(Describe(target), Describe(source));
    target->Release();
    source->Release();
}

TEST_F(ListStreamTest, EveryShortenedStreamFailsAndLeavesTheListAsItWas) {
    for (const TListCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        CList* source = c.make();
        c.fill(source);
        const std::vector<uint8_t> bytes = Written(source);
        CList* target = c.make();
        // The target is filled before the cut reads, so a failed read that emptied the list or
        // left it half replaced would show in its description.
        c.fill(target);
        ExpectEveryCutFails(target, bytes, [&] { return Describe(target); });
        target->Release();
        source->Release();
    }
}

// A packed count followed by raw bytes, for hand-made streams.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

struct TDamaged {
    const char* name;
    std::function<CList*()> make;
    std::vector<uint8_t> bytes;
};

TEST_F(ListStreamTest, InconsistentStreamsAreRefused) {
    // Apart from the bare counts, the streams go on past the fault, so that a missing tail is not
    // the reason for refusing them. In "free count" the table is one byte, the count says 2, but
    // 0x04 has a single bit, that of slot 2; two elements of four bytes follow. In "offsets" the
    // words are 4, 0 and the total 6, followed by six bytes, so only the step from 4 back to 0 is
    // wrong. In "runs" the pairs are last position 5 with value 1, then last position 3 with value
    // 2.
    const std::vector<TDamaged> cases = {
        // A count of 0x3EFFFFFF elements in a stream of a few bytes.
        {"huge count", [] { return new CList32(nullptr, 0, 0, 0, 0); },
         Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2, 3, 4})},
        // Slots that store nothing of their own, more than the stream has bytes.
        {"bare count", [] { return new CList(nullptr, 0, 0); },
         Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
        // Count, type, no free-slot table, no key list: whole, so only the count is at fault.
        {"dictionary without keys", [] { return new CUDict(nullptr, -16); },
         Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"count beyond signed", [] { return new CList32(nullptr, 0, 0, 0, 0); },
         Bytes({0xFF, 0, 0, 0, 0})},
        // Free-slot table of the wrong size for the count.
        {"free table size", [] { return new CList32(nullptr, 0, 0, kListReuseSlots, 0); },
         Bytes({2, 0, 0, 0, 0, 2, 1, 2, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0})},
        // Free count that does not match the bits.
        {"free count", [] { return new CList32(nullptr, 0, 0, kListReuseSlots, 0); },
         Bytes({2, 0, 0, 0, 0, 1, 2, 0x04, 0, 0, 0, 0, 0, 0, 0, 0})},
        // Slot 0 marked free.
        {"free slot zero", [] { return new CList32(nullptr, 0, 0, kListReuseSlots, 0); },
         Bytes({2, 0, 0, 0, 0, 1, 1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0})},
        // Offsets going backwards.
        {"offsets", [] { return new CVarList(nullptr, 0, 0, 0, 0); },
         Bytes({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 1, 2, 3, 4, 5, 6})},
        // A use-counted element too short for its use count.
        {"use count", [] { return new CUseVarList(nullptr, 0, 0, 0, 0); },
         Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 2})},
        // A total byte count beyond the stream.
        {"total", [] { return new CVarList(nullptr, 0, 0, 0, 0); },
         Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1})},
        // An element size other than the list's.
        {"element size", [] { return new CFixedList(nullptr, 6, 0, 0, 0, 0); },
         Bytes({1, 0, 0, 0, 0, 4, 0, 1, 2, 3, 4})},
        // Runs whose last positions do not ascend.
        {"runs", [] { return new CRangeFixedList(nullptr, 4, 0, 0, 0, 0); },
         Bytes({2, 0, 0, 0, 0, 8, 0, 5, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0})},
    };
    for (const TDamaged& c : cases) {
        SCOPED_TRACE(c.name);
        CList* list = c.make();
        // Inconsistent contents give the same status as a stream that ends too early, so callers
        // cannot tell the two apart by it.
        EXPECT_ERROR_STATUS(ReadInto(list, c.bytes), kStatusStreamPastEnd);
        EXPECT_EQ(list->Count(), 0);
        list->Release();
    }
}

// The elements go out as one typed array: the bytes are those of one typed write per element
// in either order, for lists in memory and in a storage item of several runs.
int32_t ScatteredNumber(int32_t i) {
    // The arithmetic is unsigned because it overflows for larger i, which would be undefined for
    // signed numbers. Number 1 is 0x0100018C, and number 200 is 0xC8013AD1, negative as a signed
    // value, so a wrong byte order or a lost sign shows.
    return static_cast<int32_t>(static_cast<uint32_t>(i) * 0x01000193u - 7u);
}

TEST_F(ListStreamTest, NumberListBytesAreOneTypedWritePerElement) {
    // 0 leaves just the head of the stream, 31 is the most that stays in the list's memory block,
    // and 3000 lies in the storage item.
    for (const int32_t n : {0, 10, 31, 3000}) {
        for (const bool highFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << " high " << highFirst);
            // A data type of its own, a plain 32-bit number: its words read back as values.
            auto* list = new CList32(nullptr, 0, 0, 0, 0x1200);
            for (int32_t i = 1; i <= n; ++i)
                list->InsertBefore(i, ScatteredNumber(i), true);
            // The expected bytes are put together from single typed writes: the packed count, the
            // data type as a 32-bit word, then each number. No table of free slots stands between
            // them, since the list was made without reused slots.
            TVectorStream expected;
            expected.SetSex(highFirst);
            expected.WritePackedUInt32(static_cast<uint32_t>(n));
            expected << uint32_t{0x1200};
            for (int32_t i = 1; i <= n; ++i)
                expected << static_cast<uint32_t>(ScatteredNumber(i));
            expected.Flush();
            const std::vector<uint8_t> written = Written(list, highFirst);
            EXPECT_EQ(written, expected.bytes);
            auto* copy = new CList32(nullptr, 0, 0, 0, 0);
            ReadInto(copy, written, highFirst);
            ASSERT_EQ(copy->Count(), n);
            for (int32_t i = 1; i <= n; ++i)
                ASSERT_EQ(copy->At(i), ScatteredNumber(i)) << i;
            {
                // The bulk copy has to agree with At for every element, and for n = 0 it is asked
                // for no elements at all. The inner scope ends the reader before the list it reads
                // is released.
                const CList32::TReader reader(copy);
                std::vector<int32_t> run(static_cast<size_t>(n));
                reader.CopyOut(1, n, run.data());
                for (int32_t i = 1; i <= n; ++i)
                    ASSERT_EQ(run[static_cast<size_t>(i - 1)], ScatteredNumber(i)) << i;
                EXPECT_EQ(reader.Count(), n);
            }
            copy->Release();
            list->Release();
        }
    }
}

TEST_F(ListStreamTest, ListsOfPointersHaveNoStreamForm) {
    auto* objects = new CObjectList(nullptr, 0, 0, false, 0, 0);
    EXPECT_ERROR_STATUS(Written(objects), kStatusRefused);
    // Count 0 and data type 0 would be a whole stream of an empty list, so the refusal comes from
    // the kind of list and not from the bytes. Its status also differs from that of a damaged
    // stream.
    EXPECT_ERROR_STATUS(ReadInto(objects, Bytes({0, 0, 0, 0, 0})), kStatusRefused);
    objects->Release();
    // Elements that begin with live storage-item records: neither written nor read as bytes.
    auto* items = new CVarItemList(nullptr, 0, 0, 0, 0);
    const uint8_t data[2] = {1, 2};
    items->InsertInOrder(data, sizeof data);
    EXPECT_ERROR_STATUS(Written(items), kStatusRefused);
    EXPECT_ERROR_STATUS(ReadInto(items, Bytes({0, 0, 0, 0, 0})), kStatusRefused);
    items->Release();
}

// ---- dictionaries ----

struct TDictCase {
    const char* name;
    std::function<CUDict*()> make;
    std::function<void(CUDict*)> fill;
};

// The rows cover dictionaries keyed by tags, by strings and by runs of bytes, and a general one
// that mixes all three. As with the lists, each fill casts the value list to the class its make
// leads to.
std::vector<TDictCase> DictCases() {
    return {
        {"tags", [] { return new CUDict(nullptr, kTypeInt32, 4, 0); },
         [](CUDict* d) {
             for (uint32_t i = 1; i <= 40; ++i) {
                 // The keys run from 0x842 to 0x14042 and agree in their low eleven bits, so a
                 // hash made of those bits alone would put them all in one slot. Set answers the
                 // element's index, which is also the value's index in the value list.
                 const int32_t at = d->Set(i * 0x800 + 0x42, nullptr);
                 static_cast<CList32*>(d->ValueList())->ReplaceAt(at, static_cast<int32_t>(i));
             }
             d->DeleteAt(7);
         }},
        {"strings", [] { return new CUDict(nullptr, 0, 0, 0); },
         [](CUDict* d) {
             for (const char* name : {"Alpha", "beta", "Gamma delta"}) {
                 const int32_t at = d->Set(CStr(name), nullptr);
                 // Only the first three bytes are stored, so "Alpha" has the value "Alp" and a
                 // mix-up of key and value would show.
                 static_cast<CVarList*>(d->ValueList())->ReplaceAt(at, name, 3);
             }
         }},
        {"bytes", [] { return new CUDict(nullptr, 0, 8, 0); },
         [](CUDict* d) {
             d->Set("\x01\x02\x03", 3, nullptr);
             d->Set("abcdefg", 7, nullptr);
         }},
        {"general", [] { return new CUDict(nullptr, -16); },
         [](CUDict* d) {
             d->Set(0x1234u, nullptr);
             d->Set(CStr("name"), nullptr);
             d->Set("run", 3, nullptr);
         }},
    };
}

void ExpectSameDictionary(CUDict* copy, CUDict* source) {
    ASSERT_EQ(copy->Count(), source->Count());
    EXPECT_EQ(copy->KeyKind(), source->KeyKind());
    EXPECT_EQ(copy->HashSlots(), source->HashSlots());
    EXPECT_EQ(copy->FreeCount(), source->FreeCount());
    for (int32_t i = 1; i <= source->Count(); ++i) {
        // Freed indexes have no key to look up; that there are equally many of them was checked
        // above.
        if (!source->ElementValid(i)) continue;
        uint32_t tag = 0;
        // Key answers false when the element's key is of another kind, so the three attempts
        // together cover a general dictionary too. Looking the key up in the copy goes through the
        // copy's hash table and has to end at the same index.
        if (source->Key(i, &tag)) {
            EXPECT_EQ(copy->Lookup(tag), i);
        }
        CStr name;
        if (source->Key(i, nullptr, &name)) {
            EXPECT_EQ(copy->Lookup(name), i);
        }
        // Sixteen bytes are enough for the byte keys of the table, the longest of which has seven.
        uint8_t run[16];
        int32_t length = 0;
        if (source->Key(i, run, sizeof run, &length)) {
            EXPECT_EQ(copy->Lookup(run, length), i);
        }
    }
    if (source->ValueList()) {
        EXPECT_EQ(Describe(copy->ValueList()), Describe(source->ValueList()));
    }
}

TEST_F(ListStreamTest, DictionariesComeBackAndFindTheirKeys) {
    for (const TDictCase& c : DictCases()) {
        SCOPED_TRACE(c.name);
        CUDict* source = c.make();
        c.fill(source);
        const std::vector<uint8_t> bytes = Written(source);
        CUDict* copy = c.make();
        ReadInto(copy, bytes);
        ExpectSameDictionary(copy, source);
        EXPECT_EQ(Written(copy), bytes);
        copy->Release();
        source->Release();
    }
}

TEST_F(ListStreamTest, EveryShortenedDictionaryStreamFailsAndLeavesItAsItWas) {
    for (const TDictCase& c : DictCases()) {
        SCOPED_TRACE(c.name);
        CUDict* source = c.make();
        c.fill(source);
        const std::vector<uint8_t> bytes = Written(source);
        CUDict* target = c.make();
        target->Set(0x99u, nullptr);
        ExpectEveryCutFails(target, bytes, [&] {
            // Describe knows no dictionaries and would give little more than the count, so the
            // state is the target's own stream form. The string is built from iterators and
            // therefore keeps zero bytes.
            const std::vector<uint8_t> now = Written(target);
            return std::string(now.begin(), now.end());
        });
        target->Release();
        source->Release();
    }
}

TEST_F(ListStreamTest, DamagedDictionaryStreamsAreRefused) {
    CUDict* source = new CUDict(nullptr, -16);
    source->Set(0x42u, nullptr);
    source->Set(0x43u, nullptr);
    const std::vector<uint8_t> good = Written(source);
    source->Release();
    // The dictionary's head: count 2, data type, no free table; then the key list's tag.
    ASSERT_GE(good.size(), 10u);
    // Each call alters a fresh copy of the good stream, so the faults do not add up. Byte 0 is the
    // count, bytes 1 to 4 the data type, byte 5 the empty free table and bytes 6 to 9 the key
    // list's tag. The last four bytes are a hash slot, where 9 names an element that a dictionary
    // of two does not have.
    const auto damaged = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        auto* d = new CUDict(nullptr, -16);
        EXPECT_ERROR_STATUS(ReadInto(d, bytes), kStatusStreamPastEnd);
        EXPECT_EQ(d->Count(), 0);
        // A key list that was already made when the fault is found must not stay attached to the
        // dictionary.
        EXPECT_EQ(d->KeyList(), nullptr);
        d->Release();
    };
    // An unknown key-list class.
    damaged([](auto& b) { b[6] = 0x77; });
    // A string-reference key list: pointers never come from outside.
    damaged([](auto& b) {
        const uint32_t tag = kCFixedListClassTag;
        std::memcpy(&b[6], &tag, 4);
    });
    // A key list whose count differs from the dictionary's.
    damaged([](auto& b) { b[0] = 3; });
    // A hash slot naming an element that does not exist (the last slot of the table).
    damaged([](auto& b) { b[b.size() - 4] = 9; });
}

TEST_F(ListStreamTest, DictionariesOfStringReferencesOrObjectsHaveNoStreamForm) {
    auto* objects = new CObjectDict(nullptr, kCList32ClassTag, false, 0);
    auto* element = new CList32(nullptr, 0, 0, 0, 0);
    objects->Set(0x42u, element, nullptr);
    EXPECT_ERROR_STATUS(Written(objects), kStatusRefused);
    objects->Release();
    // The test's own reference is given back only after the dictionary that points to the element
    // is gone.
    element->Release();

    auto* refs = new CUDict(nullptr, -16);
    auto* names = new CStrList(nullptr, 0, 0);
    names->InsertBefore(1, CStr("x"));
    // The key is a reference to the first string of names, not a copy of its text, so names has to
    // outlive refs and is released after it.
    refs->Set(names, 1, nullptr);
    EXPECT_ERROR_STATUS(Written(refs), kStatusRefused);
    refs->Set(0x42u, nullptr); // the references now live in a general key list
    // A general key list of tags, strings and bytes does have a stream form, so here the refusal
    // depends on the keys in the list and not on its class.
    EXPECT_ERROR_STATUS(Written(refs), kStatusRefused);
    refs->Release();
    names->Release();
}

TEST_F(ListStreamTest, FuzzCorpusReadsWithoutCrashing) {
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(TestSourcePath("fuzz/corpus/list_stream"))) {
        std::ifstream in(entry.path(), std::ios::binary);
        ASSERT_TRUE(in.good()) << entry.path();
        // The extra parentheses around the first iterator keep the line from being parsed as the
        // declaration of a function.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++count;
    }
    // A corpus directory without entries would otherwise pass without having tested anything.
    EXPECT_GT(count, 0);
}

} // namespace
