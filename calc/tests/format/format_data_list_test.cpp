// The entries of a value format list: their layout behind the use count, the check of stored
// elements and the conversion of elements read in the other byte order.
#include "calc/format/complete_picture.h"
#include "calc/format/format_data_list.h"
#include "calc/tests/format/stored_bytes.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Opens the reader's hooks to the tests.
class TestFormatDataList : public CFormatDataList {
public:
    TestFormatDataList() : CFormatDataList(nullptr) {}
    using CFormatDataList::ConvertStoredEntries;
    using CFormatDataList::StreamElementValid;
    // The bytes come with the element's 4-byte use count in front, so a caller has to skip four
    // bytes to reach the name index.
    uint8_t* Raw(int32_t index, uint32_t* size) { return RawAddress(index, size, true); }
};

// Builds an entry as InsertInOrder takes it: two bytes of name index in this machine's byte order,
// then the compiled picture, as long as its own ByteSize says. The use count is not part of it;
// the list puts that in front itself. An empty text compiles to the general format, so Entry(0,
// u"") is an unnamed general entry.
std::vector<uint8_t> Entry(int16_t name, const char16_t* picture) {
    CStr text(picture);
    TCompletePicture* compiled = TCompletePicture::CompilePictFormat(&text, 1, nullptr);
    std::vector<uint8_t> bytes(2);
    std::memcpy(bytes.data(), &name, 2);
    const auto* p = reinterpret_cast<const uint8_t*>(compiled);
    bytes.insert(bytes.end(), p, p + compiled->ByteSize());
    // The compiled picture belongs to this function, so it is freed once its bytes are copied.
    Free(compiled);
    return bytes;
}

// Indexes run from 1. A name index of 0 is the answer both for an entry without a name and for an
// index beyond the list, so it does not tell whether an entry exists. EntryPicture does: it gives
// null for index 0 and for a freed slot, with the size set to 0 for the latter.
TEST(FormatDataList, EntriesKeepNameAndPicture) {
    auto* list = new TestFormatDataList;
    const std::vector<uint8_t> named = Entry(3, u"0.00");
    const std::vector<uint8_t> general = Entry(0, u"");
    EXPECT_EQ(list->InsertInOrder(named.data(), static_cast<uint32_t>(named.size())), 1);
    EXPECT_EQ(list->InsertInOrder(general.data(), static_cast<uint32_t>(general.size())), 2);
    EXPECT_EQ(list->EntryNameIndex(1), 3);
    EXPECT_EQ(list->EntryNameIndex(2), 0);
    EXPECT_EQ(list->EntryNameIndex(3), 0) << "beyond the list";
    int32_t size = 0;
    const TCompletePicture* p = list->EntryPicture(2, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, p->ByteSize());
    EXPECT_TRUE(TCompletePicture::IsGeneralFormat(p));
    list->DeleteAt(2);
    EXPECT_EQ(list->EntryPicture(2, &size), nullptr) << "a freed entry";
    EXPECT_EQ(size, 0);
    EXPECT_EQ(list->EntryPicture(0, &size), nullptr);
    list->Release();
}

// A whole element is 4 bytes of use count, 2 of name index and one picture that ends exactly where
// the element ends. At the lengths 0, 4 and 6 a part may be missing altogether. The lengths 1, 3
// and 5 cut a number in two, 7 holds a single picture byte, and size - 1 lacks the last one.
TEST(FormatDataList, StoredElementsMustHoldOneWholePicture) {
    auto* list = new TestFormatDataList;
    const std::vector<uint8_t> entry = Entry(1, u"#,##0");
    std::vector<uint8_t> element(4, 0); // the use count
    element.insert(element.end(), entry.begin(), entry.end());
    const auto size = static_cast<uint32_t>(element.size());
    EXPECT_TRUE(list->StreamElementValid(element.data(), size));
    EXPECT_TRUE(list->StreamElementValid(element.data(), 0)) << "a freed slot";
    EXPECT_TRUE(list->StreamElementValid(element.data(), 4)) << "a use count alone";
    EXPECT_TRUE(list->StreamElementValid(element.data(), 6)) << "a placeholder";
    for (uint32_t cut : {1u, 3u, 5u, 7u, size - 1})
        EXPECT_FALSE(list->StreamElementValid(element.data(), cut)) << cut;
    element.push_back(0);
    EXPECT_FALSE(list->StreamElementValid(element.data(), size + 1)) << "bytes behind the picture";
    list->Release();
}

// The entry has 18 bytes, with the name index at 0, the style at 12 and the condition at 14. Their
// bytes differ among themselves, so a number left unturned shows up: 0x0102 lies as 02 01 in
// low-byte-first memory and as 01 02 in the other order. The single bytes in between are the same
// in both.
TEST(FormatDataList, ElementsReadHighByteFirstAreConverted) {
    auto* list = new TestFormatDataList;
    // A section with a text style index and a 16.16 condition (operator 3).
    std::vector<uint8_t> entry = {0, 0, 1, 0x06, 1, 0, 0, 0, 3, 0x33, 1, 2, 0, 0, 0, 0, 0, 0};
    const int16_t name = 0x0102, style = 0x0304;
    const int32_t condition = 0x00050000;
    std::memcpy(&entry[0], &name, 2);
    std::memcpy(&entry[12], &style, 2);
    std::memcpy(&entry[14], &condition, 4);
    const std::vector<uint8_t> native = entry;
    ASSERT_TRUE(CFormatDataList::EntryDataValid(entry.data(), static_cast<uint32_t>(entry.size())));
    // The same entry as the other byte order stores it.
    std::reverse(entry.begin(), entry.begin() + 2);
    std::reverse(entry.begin() + 12, entry.begin() + 14);
    std::reverse(entry.begin() + 14, entry.begin() + 18);
    // The list takes the turned bytes as they are. Turning them back is the work of
    // ConvertStoredEntries, which also has to cope with an element that ends right after its name
    // index.
    list->InsertInOrder(entry.data(), static_cast<uint32_t>(entry.size()));
    list->InsertInOrder(entry.data(), 2); // a bare name index
    list->ConvertStoredEntries();
    uint32_t size = 0;
    const uint8_t* p = list->Raw(1, &size);
    ASSERT_EQ(size, 4 + native.size());
    EXPECT_EQ(std::vector<uint8_t>(p + 4, p + size), native);
    EXPECT_EQ(list->EntryNameIndex(2), name);
    list->Release();
}

} // namespace

namespace {

constexpr uint32_t kClusterType = 0x666D7473;

// Each test gets its own memory store. The class list and the converter table are set up before
// the store, and TearDown goes the other way: the cluster item is emptied while its store still
// exists, then the store is released, then the class list shuts down.
class FormatDataListStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        container = new CMemoryClusterStore;
    }
    void TearDown() override {
        cluster = RClusterItem();
        container->Release();
        CClassList::ShutDown();
    }

    // A stored list of a named entry, a freed slot and a general entry with two uses.
    void Store() {
        CObject* placeholder = nullptr;
        // The cluster's constructor fills in the placeholder, and the list is built around it
        // before it becomes the head. From then on the cluster holds the list, which is why it can
        // still be filled after the test has released its own reference.
        cluster = RClusterItem(container, &placeholder, kClusterType, 1);
        auto* list = new CFormatDataList(placeholder);
        cluster.SetClusterHead(list, &placeholder);
        list->Release();
        const std::vector<uint8_t> named = Entry(5, u"#,##0.00");
        const std::vector<uint8_t> other = Entry(0, u"0%");
        const std::vector<uint8_t> general = Entry(0, u"");
        list->InsertInOrder(named.data(), static_cast<uint32_t>(named.size()));
        list->InsertInOrder(other.data(), static_cast<uint32_t>(other.size()));
        list->InsertInOrder(general.data(), static_cast<uint32_t>(general.size()));
        list->UseAt(3);
        // Entry 3 already lies behind this slot, so the stored list has a gap in the middle and
        // the general entry keeps its index.
        list->DeleteAt(2);
        gClassList->FlattenCluster(&cluster);
        // With the objects gone, the next *cluster has to read the list from the stored bytes
        // instead of handing back the one just built.
        cluster.DisposeClusterObjects();
    }

    std::vector<uint8_t> StoredBytes() {
        const RItem item = cluster.Item();
        std::vector<uint8_t> b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }
    void SetStoredBytes(const std::vector<uint8_t>& b) {
        // Emptied first, so that a shorter image leaves no bytes of the old one behind it.
        cluster.Item().Record()->SetSize(0, 0);
        cluster.Item().Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
    }

    CMemoryClusterStore* container = nullptr;
    RClusterItem cluster;
};

TEST_F(FormatDataListStoreTest, ReadBackUnchanged) {
    Store();
    auto* read = static_cast<CFormatDataList*>(*cluster);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Class(), &CFormatDataList::sClass);
    ASSERT_EQ(read->Count(), 3);
    EXPECT_TRUE(read->SlotFree(2));
    EXPECT_EQ(read->EntryNameIndex(1), 5);
    EXPECT_EQ(read->UseCountAt(3), 2);
    int32_t size = 0;
    const TCompletePicture* p = read->EntryPicture(1, &size);
    ASSERT_NE(p, nullptr);
    const std::vector<uint8_t> named = Entry(5, u"#,##0.00");
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(p),
                                   reinterpret_cast<const uint8_t*>(p) + size),
              std::vector<uint8_t>(named.begin() + 2, named.end()));
}

TEST_F(FormatDataListStoreTest, AWrongPictureSizeIsRefused) {
    Store();
    std::vector<uint8_t> bytes = StoredBytes();
    // The named entry's picture: its one section claims more code bytes than it has.
    const std::vector<uint8_t> named = Entry(5, u"#,##0.00");
    auto at = std::search(bytes.begin(), bytes.end(), named.begin(), named.end());
    ASSERT_NE(at, bytes.end());
    // The offset skips the 2-byte name index, the picture's 2-byte header and 6 bytes of its
    // section, and meets the count of code bytes: 7 for this picture, with just those 7 behind it.
    // With 200 the section would run past the end of its element.
    at[2 + 2 + 6] = 200;
    SetStoredBytes(bytes);
    CObject* read = nullptr;
    try {
        read = *cluster;
    } catch (CException* e) {
        e->Release();
    }
    EXPECT_EQ(read, nullptr);
}

} // namespace

namespace {

// The stored cluster of Store(), as the program writes it low byte first: the cluster header,
// the list's raw part (its fields, the spare 16-bit field among them) and its elements, each a
// use count, a name index and a picture.
const std::vector<uint8_t> kGoldenLoHi = {
    0x73, 0x74, 0x6D, 0x66, 0x01, 0x00, 0x03, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x64, 0x1E, 0x10,
    0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42,
    0x00, 0x0D, 0x00, 0x36, 0x00, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00,
    0x00, 0x26, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01, 0x06, 0x04, 0x02,
    0x00, 0x00, 0x0B, 0x00, 0x07, 0x03, 0x03, 0x03, 0x02, 0x05, 0x02, 0x02, 0x02, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x17, 0xE0,
    0x0C, 0x00, 0x05, 0x01, 0x00, 0x00, 0x00, 0x04};

// The element data is 0x36 = 54 bytes long: four offsets of 4 bytes and 38 bytes of elements. The
// offsets 0, 0x16, 0x16 and 0x26 give a first element of 22 bytes, an empty one for the freed slot
// and a third of 16, made of 4 bytes of use count, 2 of name index and 10 of picture.
TEST_F(FormatDataListStoreTest, GoldenBytes) {
    Store();
    EXPECT_EQ(StoredBytes(), kGoldenLoHi);
    // Reopened and written again, nothing changes.
    auto* read = static_cast<CFormatDataList*>(*cluster);
    ASSERT_NE(read, nullptr);
    read->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(StoredBytes(), kGoldenLoHi);
}

// The first element starts 01 00 00 00 05 00 in the one order and 00 00 00 01 00 05 in the other,
// while the picture bytes behind it are equal in both.
TEST_F(FormatDataListStoreTest, GoldenBytesHighByteFirst) {
    Store();
    const std::vector<uint8_t> hiLo = ToHighByteFirst(kGoldenLoHi, container->DocuClassList());
    // The same cluster written high byte first: the header, the raw part's numbers, the
    // element offsets, each element's use count and name index and the freed-slot count turned.
    const std::vector<uint8_t> golden = {
        0x66, 0x6D, 0x74, 0x73, 0x00, 0x01, 0x00, 0x03, 0x01, 0xC0, 0x00, 0x00, 0x64, 0x1E, 0x00,
        0x10, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x0D, 0x00, 0x42, 0x36, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00,
        0x16, 0x00, 0x00, 0x00, 0x26, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x01, 0x06, 0x04, 0x02,
        0x00, 0x00, 0x0B, 0x00, 0x07, 0x03, 0x03, 0x03, 0x02, 0x05, 0x02, 0x02, 0x00, 0x00, 0x00,
        0x02, 0x00, 0x00, 0x01, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x0C,
        0xE0, 0x17, 0x05, 0x00, 0x00, 0x00, 0x01, 0x04};
    EXPECT_EQ(hiLo, golden);
    cluster.DisposeClusterObjects();
    SetStoredBytes(golden);
    // The byte order is a mark on the record. It is set before the read so that the numbers are
    // turned, and set back below before the list is written low byte first.
    cluster.Item().Record()->SetByteOrder(true);
    auto* read = static_cast<CFormatDataList*>(*cluster);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Count(), 3);
    EXPECT_TRUE(read->SlotFree(2));
    EXPECT_EQ(read->EntryNameIndex(1), 5);
    EXPECT_EQ(read->UseCountAt(1), 1);
    EXPECT_EQ(read->UseCountAt(3), 2);
    const std::vector<uint8_t> named = Entry(5, u"#,##0.00");
    int32_t size = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(read->EntryPicture(1, &size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + size),
              std::vector<uint8_t>(named.begin() + 2, named.end()));
    // Written again by this machine, the list has the low-byte-first golden bytes.
    read->SetClusterDirty();
    cluster.Item().Record()->SetByteOrder(false);
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(StoredBytes(), kGoldenLoHi);
}

} // namespace
