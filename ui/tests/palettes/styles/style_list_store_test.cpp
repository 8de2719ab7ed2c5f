// A style list stored as the head of its own cluster: its golden bytes low byte first, the same
// list as a machine writing high byte first stores it, and both read back into the same styles.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "core/lists/use_var_list.h"
#include "core/lists/var_list.h"
#include "core/strings/str_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/kernel_fixture.h"
#include "storage/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "ui/palettes/styles/style.h"
#include "ui/palettes/styles/style_list.h"
#include "ui/tests/palettes/styles/test_styles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The test builds a small style list as the head of a cluster in an in-memory store, flattens it
// and compares the record with golden bytes. A helper derives the opposite byte order from that
// result by walking the packed objects and reversing each multi-byte field it knows. Both forms
// are then put into the record in turn, read back into new objects, checked and flattened again to
// the golden bytes. The steps share the fixture's cluster item, so NewList has to run before
// anything is stored or read.
constexpr uint32_t kClusterType = 0x7374796C;
// The entry of a list's stored contents that holds its freed slots.
constexpr uint32_t kFreeSlotsEntry = 0xCE017;
// An entry's 32-bit word is compared by its low 20 bits only: 0x420CE017 would still match
// 0xCE017.
constexpr uint32_t kEntryTagMask = 0xFFFFF;

class StyleListStoreTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        container = new CMemoryClusterStore;
        document = new CMivoDocument;
        container->SetDocument(document);
    }
    void TearDown() override {
        // The item was made on the container, so it is emptied while the container still exists;
        // as a member it would otherwise live on until the fixture's destructor.
        cluster = RClusterItem();
        container->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // The returned pointer is borrowed: the cluster keeps the list alive, the caller must not
    // release it, and it is stale once the cluster's objects are disposed.
    CStyleList* NewList() {
        // The list's constructor wants an object of its cluster before the cluster has a head. The
        // placeholder stands in for it until SetClusterHead puts the list in its place.
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kClusterType, 1);
        auto* list = new CStyleList(placeholder, nullptr, 0, 0);
        cluster.SetClusterHead(list, &placeholder);
        list->Release();
        return list;
    }
    // Reads the whole record as last written; changes to the objects show here only after a
    // FlattenCluster.
    std::vector<uint8_t> StoredBytes() {
        const RItem item = cluster.Item();
        std::vector<uint8_t> b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }

    CMemoryClusterStore* container = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem cluster;
};

// A list of a named style "Body", a freed slot and an unnamed exception on "Body" with a width
// and one use of a piece, low byte first: the cluster header, the list's raw part, its element
// list (the elements behind their use counts, the freed-slot table) and its name dictionary.
const std::vector<uint8_t> kGoldenLoHi = {
    0x6C, 0x79, 0x74, 0x73, 0x01, 0x00, 0x03, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x11, 0x10, 0x00, 0x00,
    0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x03, 0xC0,
    0x00, 0x00, 0x25, 0x24, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A, 0xD0,
    0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00, 0x00, 0x00,
    0x05, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x06, 0xC0, 0x00, 0x00, 0x65, 0x1C, 0x10, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x40, 0x30, 0x48, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x18, 0x40, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x0D, 0x00, 0x39, 0x00,
    0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x29, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x42, 0x00, 0x3D, 0x78, 0x00, 0x00, 0x02, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x3D, 0x78, 0x01, 0x00, 0x1A, 0xA1, 0x07, 0x0F, 0x08,
    0x00, 0x48, 0x03, 0x00, 0x04, 0x03, 0x02, 0x01, 0x17, 0xE0, 0x0C, 0x00, 0x05, 0x01, 0x00, 0x00,
    0x00, 0x04, 0x08, 0xC0, 0x00, 0x00, 0x26, 0x1C, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xE8,
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x42, 0xE8, 0x0C, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00, 0x08, 0xC0, 0x00,
    0x00, 0x96, 0x1C, 0x10, 0x00, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x58, 0x03, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42,
    0xE8, 0x0C, 0x00, 0x74, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xC0, 0x00, 0x00, 0x34, 0x1C, 0x10, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x0D, 0x00, 0x12, 0x00,
    0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x80, 0x42, 0x00, 0x6F, 0x00, 0x64, 0x00, 0x79,
    0x00,
};

// The cluster high byte first: raw parts field by field; of the lists' contents the element
// offsets, the freed-slot count, the dictionary's 32-bit keys and 16-bit string units, and each
// style element's use count, header fields and tagged 32-bit width.
std::vector<uint8_t> ToHighByteFirst(const std::vector<uint8_t>& lo, CDocuClassList* dict) {
    using namespace cluster_byte_order;
    Bytes b = lo;
    // The header is one 4-byte and two 2-byte fields, so the objects start at offset 8. 6C 79 74
    // 73 becomes 73 74 79 6C, which is kClusterType high byte first.
    Reverse(&b[0], 4);
    Reverse(&b[4], 2);
    Reverse(&b[6], 2);
    size_t at = 8;
    while (at < b.size()) {
        const auto entry = static_cast<int32_t>(Packed(b, &at));
        const size_t end = Packed(b, &at) + at;
        // This number is not needed, but reading it moves the position on to the raw part. Packed
        // numbers are left as they are in both orders.
        Packed(b, &at);
        // Entry numbers mean something only in the class dictionary of the container that
        // flattened the list, and every class in the bytes must have an entry there.
        const uint32_t classTag = dict->CachedEntry(entry)->tag;
        SwapRaw(b, &at, dict, entry);
        while (at < end) {
            // The tag is read before its bytes are reversed, because the branches below compare it
            // in its low-byte-first form.
            const uint32_t tag = Get32At(b, at) & kEntryTagMask;
            Reverse(&b[at], 4);
            at += 4;
            const uint32_t length = Packed(b, &at);
            if (tag == kFreeSlotsEntry) {
                Reverse(&b[at], 4); // the count; the bit map follows
            } else if (tag == kCList32ClassTag) {
                for (size_t k = 0; k + 4 <= length; k += 4)
                    Reverse(&b[at + k], 4);
            } else if (tag == kCVarListClassTag) {
                // The number of elements is found from the offset table, which has n + 1 offsets,
                // the last being the size of the data. For the style elements the length is 57 and
                // the offsets are 0, 14, 14, 41: 4 * 4 + 41 = 57 gives n = 3, with element sizes
                // 14, 0 and 27.
                size_t n = 0;
                while (4 * (n + 1) + Get32At(b, at + 4 * n) != length)
                    ++n;
                const size_t data = at + 4 * (n + 1);
                for (size_t k = 0; k < n; ++k) {
                    uint8_t* e = &b[data + Get32At(b, at + 4 * k)];
                    const size_t size = Get32At(b, at + 4 * (k + 1)) - Get32At(b, at + 4 * k);
                    if (classTag == kCStrListClassTag) {
                        for (size_t u = 0; u + 2 <= size; u += 2)
                            Reverse(e + u, 2);
                    } else if (classTag == kCUseVarListClassTag && size >= 14) {
                        // These widths add up to the 14 bytes of an element without properties;
                        // the freed slot has size 0 and is passed over.
                        for (const size_t field : {4, 2, 2, 4, 2}) {
                            Reverse(e, field);
                            e += field;
                        }
                        // The child has 27 bytes, 13 past the header: 4 + 1 + 4 + 4. Just one
                        // property with a 32-bit value is handled, so a test style with more would
                        // need more here.
                        if (size > 14) {
                            Reverse(e, 4); // the width's tag, its length byte, type and value
                            Reverse(e + 5, 4);
                            Reverse(e + 9, 4);
                        }
                    }
                }
                // The offsets are reversed last, since the loop above still reads them; k runs up
                // to n because the table has one offset more than there are elements.
                for (size_t k = 0; k <= n; ++k)
                    Reverse(&b[at + 4 * k], 4);
            }
            at += length;
        }
    }
    return b;
}

TEST_F(StyleListStoreTest, SavedAndReopenedInBothByteOrders) {
    CStyleList* list = NewList();
    CStr body(u"Body");
    // Four different bytes, so a missed reversal shows: the value would read as 0x04030201.
    const int32_t width = 0x01020304;
    TTaggedMallocAccess own(0);
    own.SetTypedData(kPropWidth, kTypeInt32, &width, sizeof width);
    const int32_t named = list->AddStyleElement(kTestKind, 0, &body, nullptr, 0);
    const int32_t gone = list->AddStyleElement(kTestKind, named, nullptr, nullptr, 0);
    const int32_t child = list->AddStyleElement(kTestKind, named, nullptr, own.Buffer(),
                                                static_cast<uint32_t>(own.BufferSize()));
    // Brings the child's use count to 2, so it differs from the 1 of the named style.
    list->UseFreeAt(child, true);
    ASSERT_NE(list->StyleAt(child, 0), nullptr);
    // Deleted after the child was added, so the hole lies between two live elements and the
    // child's index must survive it.
    list->DeleteAt(gone);
    ASSERT_FALSE(list->Elements()->ElementValid(gone));
    gClassList->FlattenCluster(&cluster);
    const std::vector<uint8_t> first = StoredBytes();
    EXPECT_EQ(first, kGoldenLoHi);
    const std::vector<uint8_t> hiLo = ToHighByteFirst(first, container->DocuClassList());
    // If both forms were equal, the second round would test nothing new.
    ASSERT_NE(hiLo, first);
    for (const std::vector<uint8_t>* stored : {&kGoldenLoHi, &hiLo}) {
        SCOPED_TRACE(stored == &kGoldenLoHi ? "low byte first" : "high byte first");
        // With the old objects gone, the cluster has to be built from the record again; list, and
        // read from the round before, must not be used after this.
        cluster.DisposeClusterObjects();
        cluster.Item().Record()->SetSize(0, 0);
        cluster.Item().Record()->Write(0, stored->data(), static_cast<int32_t>(stored->size()));
        // True marks the record as high byte first, so the reader reverses the fields itself.
        cluster.Item().Record()->SetByteOrder(stored != &kGoldenLoHi);
        auto* read = static_cast<CStyleList*>(*cluster);
        ASSERT_NE(read, nullptr);
        // The static_cast checks nothing, so the class is compared before the list is used
        // further.
        ASSERT_EQ(read->Class(), &CStyleList::sClass);
        EXPECT_EQ(read->HeaderSize(), kStyleHeaderSize);
        // The freed slot still counts, which keeps the child at its old index.
        ASSERT_EQ(read->Elements()->Count(), 3);
        EXPECT_FALSE(read->Elements()->ElementValid(gone));
        EXPECT_EQ(read->FindNamedStyle(body, kTestKind), named);
        EXPECT_EQ(read->UseCountAt(child), 2);
        CStyle* s = read->StyleAt(child, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->BasedUpon(), named);
        EXPECT_FALSE(s->Named());
        TValue out;
        ASSERT_EQ(s->GetProperty(kPropWidth, &out, nullptr, false), 0);
        EXPECT_EQ(out.GetInt32(), width);
        EXPECT_EQ(read->StyleAt(named, 0)->StyleFlags() & kStyleIsParent, kStyleIsParent);
        // Written again by this machine, the list has the low-byte-first golden bytes.
        read->SetClusterDirty();
        // In the second round the record is still marked high byte first; without this the golden
        // comparison would not be against low-byte-first output.
        cluster.Item().Record()->SetByteOrder(false);
        gClassList->FlattenCluster(&cluster);
        EXPECT_EQ(StoredBytes(), kGoldenLoHi);
    }
}

} // namespace
