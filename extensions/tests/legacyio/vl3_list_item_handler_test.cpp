// The item directory and the lists its items hold, over directories written byte by byte: ids,
// lookups, lengths, list headers converted once, elements and their variable data, and
// directories and lists whose sizes do not fit the file or the item.
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_file_header.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/storage_item.h"
#include "core/tests/exception_expect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void Write16(std::vector<uint8_t>* b, size_t at, int32_t v) {
    if (b->size() < at + 2) b->resize(at + 2, 0);
    (*b)[at] = static_cast<uint8_t>(v >> 8);
    (*b)[at + 1] = static_cast<uint8_t>(v);
}

void Write32(std::vector<uint8_t>* b, size_t at, int32_t v) {
    if (b->size() < at + 4) b->resize(at + 4, 0);
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = static_cast<uint8_t>(uint32_t(v) >> (24 - 8 * i));
}

constexpr uint32_t kKeyFont = 0x466F5461;  // 'FoTa'
constexpr uint32_t kKeyLinks = 0x464C696E; // 'FLin'

struct TItem {
    uint32_t key;
    int16_t subId;
    std::vector<uint8_t> data; // empty with `unused`: an entry not in use
    bool unused = false;
};

// A directory of the items at `lead` bytes into the file, the items behind it.
std::vector<uint8_t> MakeDirectory(const std::vector<TItem>& items, size_t lead = 0) {
    std::vector<uint8_t> file(lead, 0);
    const int32_t size = kVL3DirectorySizeField + kVL3ItemEntrySize * int32_t(items.size());
    Write16(&file, lead, size);
    size_t at = lead + size;
    for (size_t i = 0; i < items.size(); ++i) {
        const size_t entry = lead + 2 + 10 * i;
        Write32(&file, entry, items[i].unused ? 0 : int32_t(at - lead));
        Write32(&file, entry + 4, int32_t(items[i].key));
        Write16(&file, entry + 8, items[i].subId);
        if (items[i].unused) continue;
        Write32(&file, at, int32_t(items[i].data.size()));
        file.insert(file.begin() + long(at + 4), items[i].data.begin(), items[i].data.end());
        file.resize(at + 4 + items[i].data.size());
        at = file.size();
    }
    return file;
}

// A list of `count` elements of `size` bytes with a 16-bit variable-data offset field at
// element offset 2 (`offsets`, count + 1 of them, 0 for none) and element i's first two bytes i.
std::vector<uint8_t> MakeList(int16_t count, int16_t size, const std::vector<int32_t>& offsets,
                              int16_t width = 2) {
    std::vector<uint8_t> list(kVL3ListHeaderSize, 0);
    Write16(&list, 0, kVL3ListHeaderSize);
    Write16(&list, 2, size);
    Write16(&list, 4, count);
    Write16(&list, 8, 2);
    Write16(&list, 10, offsets.empty() ? 0 : width);
    Write32(&list, 12, offsets.empty() ? 0 : 100);
    list.resize(kVL3ListHeaderSize + size_t(count + 1) * size_t(size), 0);
    for (int i = 0; i < count; ++i)
        Write16(&list, kVL3ListHeaderSize + size_t(i) * size, i + 1);
    for (size_t i = 0; i < offsets.size(); ++i) {
        const size_t at = kVL3ListHeaderSize + i * size_t(size) + 2;
        if (width == 2)
            Write16(&list, at, offsets[i]);
        else
            Write32(&list, at, offsets[i]);
    }
    list.resize(list.size() + 64, 0xEE); // the variable data
    return list;
}

class VL3ListItems : public ::testing::Test {
protected:
    void Open(std::vector<uint8_t> bytes, size_t base = 0) {
        // The handler holds the stream: it goes first.
        handler.reset();
        stream.reset();
        file = std::move(bytes);
        stream = std::make_unique<TPtrStream>(file.data(), int32_t(file.size()));
        stream->SetSex(true);
        stream->SetPos(int32_t(base));
        handler = std::make_unique<CVL3ListItemHandler>(stream.get());
    }
    void TearDown() override {
        handler.reset();
        stream.reset();
    }

    std::vector<uint8_t> file;
    std::unique_ptr<TPtrStream> stream;
    std::unique_ptr<CVL3ListItemHandler> handler;
};

TEST_F(VL3ListItems, IdsNameEntriesByTheirOffsetAndEvenIdsAreNeverLookedUp) {
    Open(MakeDirectory({{kKeyFont, 0, {1, 2, 3}}, {kKeyFont, 1, {4, 5}}}, 7), 7);
    EXPECT_EQ(handler->DirectoryBase(), 7);
    ASSERT_EQ(handler->Entries().size(), 2u);
    int32_t length = 0;
    stream->SetPos(5);
    for (const int32_t even : {2, 4, 8}) {
        EXPECT_EQ(handler->ItemDataPosition(even, &length), 0);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(stream->GetPos(), 5);
    }
    const int32_t position = handler->ItemDataPosition(13, &length);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(file[size_t(position)], 4);
    EXPECT_EQ(stream->GetPos(), 5) << "the position is kept";
    EXPECT_EQ(handler->ReadItemData(3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(handler->ReadItemData(0), std::vector<uint8_t>());
}

TEST_F(VL3ListItems, FindItemSkipsUnusedEntriesAndAnswersTheFirstMatch) {
    Open(MakeDirectory(
        {{kKeyLinks, 0, {}, true}, {kKeyFont, 0, {9}}, {kKeyLinks, 0, {1}}, {kKeyLinks, 0, {2}}}));
    EXPECT_EQ(handler->FindItem(kKeyLinks, 0), 23);
    EXPECT_EQ(handler->FindItem(kKeyFont, 0), 13);
    EXPECT_EQ(handler->FindItem(kKeyFont, 1), 0);
}

TEST_F(VL3ListItems, ItemLengthRefusesIdsThatNameNoEntry) {
    Open(MakeDirectory({{kKeyFont, 0, {1, 2, 3}}, {kKeyFont, 1, {}, true}}));
    EXPECT_EQ(handler->ItemLength(3), 3);
    EXPECT_EQ(handler->ItemLength(13), 0) << "an entry not in use";
    for (const int32_t id : {0, 1, 2, 4, 8, 23, 33, -7}) {
        int32_t status = 0;
        try {
            handler->ItemLength(id);
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            status = error ? error->ErrorCode() : -1;
            e->Release();
        }
        EXPECT_EQ(status, kStatusVL3NoSuchItem) << id;
    }
}

TEST_F(VL3ListItems, ListHeaderIsConvertedOnceAndElementsAreLocated) {
    Open(MakeDirectory({{kKeyFont, 0, MakeList(3, 8, {40 + 32, 44 + 32, 0, 50 + 32})}}));
    EXPECT_EQ(handler->ElementCount(3), 3);
    // A second reader of the same item finds the converted header and leaves it so.
    EXPECT_EQ(handler->ElementCount(3), 3);
    const std::vector<uint8_t> cached = handler->ReadItemData(3);
    uint32_t marker;
    std::memcpy(&marker, cached.data() + 16, 4);
    EXPECT_EQ(marker, kVL3ListConverted);

    int32_t element = 0, varOffset = 0, varLength = 0;
    const struct {
        int32_t index;
        int32_t element;
        int32_t varOffset;
        int32_t varLength;
    } cases[] = {{0, 32, 72, 4},
                 {4, 32, 72, 4},
                 {1, 32, 72, 4},
                 {2, 40, 0, 0},  // the following field holds 0: no variable data
                 {3, 48, 0, 0}}; // its own field holds 0
    for (const auto& c : cases) {
        ASSERT_TRUE(handler->LocateElement(3, c.index, &element, &varOffset, &varLength));
        EXPECT_EQ(element, c.element) << c.index;
        EXPECT_EQ(varOffset, c.varOffset) << c.index;
        EXPECT_EQ(varLength, c.varLength) << c.index;
    }
}

TEST_F(VL3ListItems, ThirtyTwoBitOffsetFieldsAndMissingItemsAsEmptyLists) {
    Open(MakeDirectory({{kKeyFont, 0, MakeList(2, 8, {72, 80, 90}, 4)}}));
    int32_t element = 0, varOffset = 0, varLength = 0;
    ASSERT_TRUE(handler->LocateElement(3, 2, &element, &varOffset, &varLength));
    EXPECT_EQ(element, 40);
    EXPECT_EQ(varOffset, 80);
    EXPECT_EQ(varLength, 10);
    EXPECT_EQ(handler->ElementCount(0), 0);
    EXPECT_EQ(handler->ElementCount(13), 0);
    EXPECT_FALSE(handler->LocateElement(13, 1, &element, &varOffset, &varLength));
}

TEST_F(VL3ListItems, SyntheticItemsTakeEvenIds) {
    Open(MakeDirectory({{kKeyFont, 0, {1}}}));
    const uint8_t bytes[] = {7, 8, 9};
    EXPECT_EQ(handler->AddMemoryItem(bytes, 3), 2);
    EXPECT_EQ(handler->AddMemoryItem(bytes, 2), 4);
    EXPECT_EQ(handler->AddMemoryItem(bytes, 0), 0);
    EXPECT_EQ(handler->AddMemoryItem(nullptr, 3), 0);
    EXPECT_EQ(handler->ReadItemData(4), (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(handler->ReadItemData(6), std::vector<uint8_t>());
}

// Cached items are memory blocks of the program: a lock through a handle, the block itself with
// a reference, and an absent item as an empty handle.
TEST_F(VL3ListItems, ItemsAreLockedIntoHandlesAndTheirBlocksShared) {
    Open(MakeDirectory({{kKeyFont, 0, {1, 2, 3}}, {kKeyFont, 1, {}, true}}));
    THandle handle;
    int32_t length = -1;
    handler->AcquireItem(3, &handle, &length);
    ASSERT_FALSE(handle.IsEmpty());
    EXPECT_EQ(length, 3);
    EXPECT_EQ(handle.Lock()[2], 3);
    handler->ReleaseItem(3, &handle);
    EXPECT_TRUE(handle.IsEmpty());
    int32_t blockLength = 0;
    const RItem block = handler->AcquireItemBlock(3, &blockLength);
    ASSERT_FALSE(block.IsEmpty());
    EXPECT_EQ(blockLength, 3);
    EXPECT_EQ(block.Size(), 3);
    EXPECT_GE(block.UseCount(), 2) << "the cache keeps its own reference";
    // Id 0, an entry not in use, an id that names no entry and an unknown synthetic id.
    for (const int32_t absent : {0, 13, 23, 6}) {
        handler->AcquireItem(absent, &handle, &length);
        EXPECT_TRUE(handle.IsEmpty()) << absent;
        EXPECT_EQ(length, 0) << absent;
        EXPECT_TRUE(handler->AcquireItemBlock(absent, &length).IsEmpty()) << absent;
        handler->ReleaseItem(absent, &handle); // nothing for an empty handle
    }
}

// A length-prefixed block read from a stream becomes a synthetic item; a length the stream
// does not hold refuses the block before anything is allocated.
TEST_F(VL3ListItems, StreamItemsReadTheirLengthAndRefuseLengthsPastTheStream) {
    Open(MakeDirectory({{kKeyFont, 0, {1}}}));
    std::vector<uint8_t> source;
    Write32(&source, 0, 3);
    source.insert(source.end(), {5, 6, 7});
    Write32(&source, 7, 0);
    Write32(&source, 11, 1000);
    source.push_back(9);
    TPtrStream in(source.data(), int32_t(source.size()));
    in.SetSex(true);
    EXPECT_EQ(handler->AddStreamItem(&in), 2);
    EXPECT_EQ(handler->ReadItemData(2), (std::vector<uint8_t>{5, 6, 7}));
    EXPECT_EQ(handler->AddStreamItem(&in), 4) << "an empty block is an item without data";
    EXPECT_EQ(handler->ReadItemData(4), std::vector<uint8_t>());
    EXPECT_ERROR_STATUS(handler->AddStreamItem(&in), kStatusVL3Unreadable);
    std::vector<uint8_t> negative;
    Write32(&negative, 0, -2);
    TPtrStream bad(negative.data(), int32_t(negative.size()));
    bad.SetSex(true);
    EXPECT_ERROR_STATUS(handler->AddStreamItem(&bad), kStatusVL3Unreadable);
    EXPECT_EQ(handler->AddMemoryItem(source.data(), 1), 6) << "refused blocks take no id";
}

// Lists and directories patched so that their sizes do not fit: each is an absent item or an
// empty list, or refuses the file, without reading past the bytes.
TEST_F(VL3ListItems, SizesThatDoNotFitGiveAbsentItemsOrEmptyLists) {
    struct TCase {
        const char* what;
        void (*patch)(std::vector<uint8_t>* list);
    };
    const TCase lists[] = {
        {"a first-element offset past the item",
         [](std::vector<uint8_t>* l) { Write16(l, 0, 30000); }},
        {"count x size beyond the item", [](std::vector<uint8_t>* l) { Write16(l, 4, 32767); }},
        {"a negative count", [](std::vector<uint8_t>* l) { Write16(l, 4, -1); }},
        {"elements of size 0", [](std::vector<uint8_t>* l) { Write16(l, 2, 0); }},
        {"an offset field width of 3", [](std::vector<uint8_t>* l) { Write16(l, 10, 3); }},
        {"an offset field past the element", [](std::vector<uint8_t>* l) { Write16(l, 8, 7); }},
        {"a header cut short", [](std::vector<uint8_t>* l) { l->resize(kVL3ListHeaderSize - 1); }},
    };
    for (const TCase& c : lists) {
        std::vector<uint8_t> list = MakeList(2, 8, {72, 76, 80});
        c.patch(&list);
        Open(MakeDirectory({{kKeyFont, 0, list}}));
        EXPECT_EQ(handler->ElementCount(3), 0) << c.what;
        int32_t element = 0, varOffset = 0, varLength = 0;
        EXPECT_FALSE(handler->LocateElement(3, 1, &element, &varOffset, &varLength)) << c.what;
    }
    // Variable-data offsets out of order or past the item give no variable data.
    for (const std::vector<int32_t>& offsets :
         {std::vector<int32_t>{80, 72, 90}, std::vector<int32_t>{72, 60000, 90}}) {
        Open(MakeDirectory({{kKeyFont, 0, MakeList(2, 8, offsets)}}));
        int32_t element = 0, varOffset = 0, varLength = 0;
        ASSERT_TRUE(handler->LocateElement(3, 1, &element, &varOffset, &varLength));
        EXPECT_EQ(varOffset, 0);
        EXPECT_EQ(varLength, 0);
    }
    // An item length beyond the file: the item is absent, its length refuses the file.
    std::vector<uint8_t> bytes = MakeDirectory({{kKeyFont, 0, {1, 2, 3}}});
    Write32(&bytes, 12, 0x7FFFFFF0);
    Open(bytes);
    EXPECT_EQ(handler->ReadItemData(3), std::vector<uint8_t>());
    int32_t length = -1;
    EXPECT_EQ(handler->ItemDataPosition(3, &length), 0);
    EXPECT_EQ(length, 0);
    // An item position past the file.
    bytes = MakeDirectory({{kKeyFont, 0, {1, 2, 3}}});
    Write32(&bytes, 2, 100000);
    Open(bytes);
    EXPECT_EQ(handler->ReadItemData(3), std::vector<uint8_t>());
}

TEST_F(VL3ListItems, EntriesNamingTheSameBytesCacheNoMoreThanTheFile) {
    // Three entries, all at the one item of 40 bytes: the first two fit in the file's length
    // once cached, the third would pass it and is absent.
    std::vector<uint8_t> bytes = MakeDirectory({{kKeyFont, 0, std::vector<uint8_t>(40, 1)},
                                                {kKeyFont, 1, {}, true},
                                                {kKeyFont, 2, {}, true}});
    for (const size_t entry : {size_t(12), size_t(22)}) {
        Write32(&bytes, entry, 32);
        Write16(&bytes, entry + 8, 0);
    }
    Open(bytes);
    ASSERT_EQ(bytes.size(), 32u + 4u + 40u);
    EXPECT_EQ(handler->ReadItemData(3).size(), 40u);
    EXPECT_EQ(handler->ReadItemData(13).size(), 0u) << "a second copy would pass the file";
    EXPECT_EQ(handler->ReadItemData(3).size(), 40u) << "the cached item stays";
}

TEST(VL3ItemDirectory, DirectorySizesThatDoNotFitRefuseTheFile) {
    const struct {
        const char* what;
        int16_t size;
        size_t fileSize;
    } cases[] = {{"a size of -2", -2, 64},
                 {"a size below its own field", 1, 64},
                 {"a size past the file", 200, 64},
                 {"no room for the size field", 2, 1}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(c.fileSize, 0);
        if (c.fileSize >= 2) Write16(&bytes, 0, c.size);
        TPtrStream stream(bytes.data(), int32_t(bytes.size()));
        stream.SetSex(true);
        int32_t status = 0;
        try {
            CVL3ListItemHandler handler(&stream);
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            status = error ? error->ErrorCode() : -1;
            e->Release();
        }
        EXPECT_EQ(status, kStatusVL3Unreadable) << c.what;
    }
}

} // namespace

namespace {

TEST_F(VL3ListItems, IteratorWalksElementsWithTheirVariableData) {
    for (const int16_t width : {int16_t(2), int16_t(4)}) {
        // Element 2's following field holds 0, element 3's own; element 4 runs to 120; element
        // 5's data would run backwards.
        Open(MakeDirectory({{kKeyFont, 0, MakeList(5, 6, {96, 100, 0, 110, 120, 115}, width)}}));
        TVL3ListIterator it;
        it.Begin(handler.get(), 3);
        EXPECT_EQ(it.Count(), 5);
        const struct {
            int32_t element;
            int32_t varOffset;
            int32_t varLength;
        } expected[] = {{32, 96, 4}, {38, 0, 0}, {44, 0, 0}, {50, 110, 10}, {56, 0, 0}};
        for (const auto& e : expected) {
            int32_t element = -1, varOffset = -1, varLength = -1;
            ASSERT_TRUE(it.Next(&element, &varOffset, &varLength));
            EXPECT_EQ(element, e.element) << width;
            EXPECT_EQ(varOffset, e.varOffset) << width << " " << e.element;
            EXPECT_EQ(varLength, e.varLength) << width << " " << e.element;
        }
        int32_t element = 0;
        EXPECT_FALSE(it.Next(&element, nullptr, nullptr));
        EXPECT_EQ(it.Index(), -1);
        it.End();
    }
}

TEST_F(VL3ListItems, IteratorCopiesNoMoreThanTheCallersBufferHolds) {
    Open(MakeDirectory({{kKeyFont, 0, MakeList(2, 6, {70, 74, 80})}}));
    TVL3ListIterator it;
    it.Begin(handler.get(), 3);
    uint8_t wide[9];
    std::memset(wide, 0x55, sizeof wide);
    std::vector<uint8_t> variable(100, 1);
    int32_t varLength = 0;
    // A buffer larger than the element: the element, then zeros.
    ASSERT_TRUE(it.NextCopy(wide, 8, &variable, &varLength));
    EXPECT_EQ(wide[1], 1);
    EXPECT_EQ(wide[6], 0);
    EXPECT_EQ(wide[7], 0);
    EXPECT_EQ(wide[8], 0x55);
    EXPECT_EQ(varLength, 4);
    EXPECT_EQ(variable, std::vector<uint8_t>(4, 0xEE));
    // A buffer smaller than the element: only what it holds.
    uint8_t narrow[3] = {0x55, 0x55, 0x55};
    ASSERT_TRUE(it.NextCopy(narrow, 2, &variable, &varLength));
    EXPECT_EQ(narrow[1], 2);
    EXPECT_EQ(narrow[2], 0x55);
    EXPECT_EQ(varLength, 6);
    EXPECT_EQ(variable.size(), 6u);
    EXPECT_FALSE(it.NextCopy(narrow, 2, &variable, &varLength));

    // The same through CopyElement, by index; index 0 is the first element.
    std::vector<uint8_t> block(2, 9);
    ASSERT_TRUE(handler->CopyElement(3, 0, wide, 6, &block, false, &varLength));
    EXPECT_EQ(wide[1], 1);
    EXPECT_EQ(varLength, 4);
    EXPECT_EQ(block, std::vector<uint8_t>(2, 0xEE)); // not resized: what it holds
    ASSERT_TRUE(handler->CopyElement(3, 2, nullptr, 0, &block, true, &varLength));
    EXPECT_EQ(block.size(), 6u);
    EXPECT_FALSE(handler->CopyElement(13, 1, wide, 6, &block, true, &varLength));
    EXPECT_EQ(varLength, 0);
}

TEST_F(VL3ListItems, IteratorOverAMissingItemOrABrokenHeaderIsEmpty) {
    std::vector<uint8_t> broken = MakeList(3, 8, {});
    Write16(&broken, 4, 3000); // a count far beyond the item
    Open(MakeDirectory({{kKeyFont, 0, broken}}));
    for (const int32_t id : {0, 3, 13, 4}) {
        TVL3ListIterator it;
        it.Begin(handler.get(), id);
        int32_t element = 0, varOffset = 0, varLength = 0;
        EXPECT_EQ(it.Count(), 0) << id;
        EXPECT_FALSE(it.Next(&element, &varOffset, &varLength)) << id;
        EXPECT_EQ(it.Index(), -1);
    }
}

} // namespace
