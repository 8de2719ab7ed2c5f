// The tool-info list in the document's clusters: written with its module document and read back
// in either byte order, the heads through their structure in the document's dictionary; damaged
// elements refused; and the module document's clones.
#include "draw/tests/draw_fixture.h"

#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/docu_class_list.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/lists/object_list.h"
#include "core/tests/exception_expect.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using cluster_byte_order::Reverse;
using cluster_item_bytes::ItemBytes;
using cluster_item_bytes::ReadError;
using cluster_item_bytes::SetItemBytes;

constexpr uint32_t kDocumentClusterType = 0x646F6320;

// Each test starts from one stored document whose tool-info list has three entries: A, the
// extension tool and C, in that order. `written` keeps the entries as they were in memory and `lo`
// the flattened cluster with its low bytes first, so tests can replace the cluster's bytes and
// still have both to compare with.
class DrawToolInfoStore : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        store = new CMemoryClusterStore;
        // The cluster item is made before its document: it takes the placeholder by address, and
        // the document is constructed with what the item leaves there, then takes its place as
        // head.
        CObject* placeholder = nullptr;
        cluster = RClusterItem(store, &placeholder, kDocumentClusterType, 1);
        stored = new CMivoDocument(placeholder, false);
        cluster.SetClusterHead(stored, &placeholder);
        stored->Release(); // the cluster holds its head
        auto* part = new CDrawModuleDocument(stored);
        stored->AddModuleDocument(part);
        part->Release(); // the document holds it
        // The extension tool falls back to A and names 27 safe tags; C stands alone.
        for (uint32_t tag : {kToolA, kToolExt, kToolC})
            ASSERT_NE(module->LookupTool(tag, true), nullptr);
        // Asking for the extension tool adds two entries, its fallback A as 1 and itself as 2, so
        // C becomes 3 and the count below is 3 after only two calls.
        part->GetDrawToolInfoIndex(kToolExt);
        part->GetDrawToolInfoIndex(kToolC);
        ASSERT_EQ(part->ToolInfoList()->Count(), 3);
        for (int32_t i = 1; i <= 3; ++i)
            written.push_back(Element(part, i));
        // Flattening has to follow the three entries, since `lo` is taken from the item's bytes at
        // this point.
        gClassList->FlattenCluster(&cluster);
        lo = ItemBytes(cluster.Item());
    }
    // The objects go first, then the reference to the item, then the store behind both, and the
    // base fixture last.
    void TearDown() override {
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        store->Release();
        DrawTest::TearDown();
    }

    // Gives the raw bytes of one element, head and tags together. The index counts from 1, and the
    // buffer gets its full size before GetAt fills it.
    static Bytes Element(CDrawModuleDocument* part, int32_t index) {
        CDrawToolInfoList* list = part->ToolInfoList();
        uint32_t size = list->ElementSize(index);
        Bytes e(size);
        list->GetAt(index, e.data(), size, &size);
        return e;
    }
    // The module document of the cluster read from the bytes, null when it did not read.
    CDrawModuleDocument* ReadBack(const Bytes& bytes, bool loHi) {
        // The objects in memory are dropped first, so that dereferencing the cluster builds the
        // head from the new bytes. `stored` pointed at the old head and must not be used after
        // this.
        cluster.DisposeClusterObjects();
        SetItemBytes(cluster.Item(), bytes, loHi);
        CObject* head = *cluster;
        if (!head || !head->IsA(kCMivoDocumentClassTag)) return nullptr;
        CModuleDocument* found =
            static_cast<CMivoDocument*>(head)->LookupModuleDocument(kCDrawModuleClassTag);
        return found && found->IsA(kCDrawModuleDocumentClassTag)
                   ? static_cast<CDrawModuleDocument*>(found)
                   : nullptr;
    }
    // The cluster as a machine that writes high byte first stores it; `change` may alter each
    // tool-info element once turned. The embedded list's entries lie inside the entry of its
    // field; the document's object list holds 16-bit indices.
    Bytes HiLo(const std::function<void(uint8_t*, size_t)>& change = {}) {
        using cluster_byte_order::Get32At;
        using cluster_byte_order::Packed;
        // Turns one element in place. The 16-byte head has 4-byte fields at 0 and 8 and 2-byte
        // fields at 4, 6, 12 and 14; after it come 4-byte tags. An element of 124 bytes therefore
        // has (124 - 16) / 4 = 27 tags to turn.
        auto element = [&](uint8_t* p, size_t size) {
            for (size_t at : {0, 8})
                Reverse(p + at, 4);
            for (size_t at : {4, 6, 12, 14})
                Reverse(p + at, 2);
            for (size_t at = kDrawToolInfoHeadBytes; at + 4 <= size; at += 4)
                Reverse(p + at, 4);
            // The change sees the element already turned, so it has to read and write its fields
            // high byte first.
            if (change) change(p, size);
        };
        // Handles the object list and the field that embeds the tool-info list. Any other tag that
        // arrives here sets `unexpectedEntry` and its bytes stay unturned.
        auto other = [&](uint32_t tag, uint8_t* p, size_t size) {
            const uint32_t bare = tag & cluster_byte_order::kEntryTagMask;
            if (bare == kCObjectListClassTag) {
                for (size_t at = 0; at + 2 <= size; at += 2)
                    Reverse(p + at, 2);
                return;
            }
            if (bare != (kFieldToolInfoList & cluster_byte_order::kEntryTagMask)) {
                unexpectedEntry = true;
                return;
            }
            // The helpers walk a byte vector, so the entry is turned in a copy. Bytes are only
            // swapped in place, which keeps the size and lets the copy go back over the original.
            Bytes inner(p, p + size);
            size_t at = 0;
            while (at < inner.size()) {
                // The tag is read before it is reversed, because the comparison below needs its
                // value in the low-first form.
                const uint32_t innerTag = Get32At(inner, at);
                Reverse(&inner[at], 4);
                at += 4;
                // Packed reads the entry's length and moves `at` past it, so `at` then stands on
                // the first byte of the contents.
                const size_t length = Packed(inner, &at);
                if ((innerTag & cluster_byte_order::kEntryTagMask) != kCVarListClassTag) {
                    unexpectedEntry = true;
                    // Skipping by the length keeps the walk on entry boundaries, so the entries
                    // after an unknown one are still turned.
                    at += length;
                    continue;
                }
                cluster_byte_order::SwapVarElements(inner, at, length, element);
                at += length;
            }
            std::copy(inner.begin(), inner.end(), p);
        };
        // The result can be trusted only while `unexpectedEntry` is false, so callers assert that
        // after converting.
        return cluster_byte_order::ToHiLo(
            lo, store->DocuClassList(), [&](uint32_t, uint8_t*, size_t) { unexpectedEntry = true; },
            &unexpectedEntry, other);
    }

    CMemoryClusterStore* store = nullptr;
    RClusterItem cluster;
    // Borrowed: SetUp gives up its own reference once the cluster holds the document as its head.
    CMivoDocument* stored = nullptr;
    std::vector<Bytes> written;
    Bytes lo;
    bool unexpectedEntry = false;
};

TEST_F(DrawToolInfoStore, TheListComesBackWithItsModuleDocumentInEitherByteOrder) {
    // 16 bytes are a head without tags.
    ASSERT_EQ(written[0].size(), 16u) << "the fallback A comes first";
    // The extension's head and its 27 tags: 16 + 27 * 4 = 124.
    ASSERT_EQ(written[1].size(), 124u);
    for (const bool loHi : {true, false}) {
        SCOPED_TRACE(loHi ? "LoHi" : "HiLo");
        // HiLo converts the saved `lo` and not the cluster's present bytes, so the second round
        // does not depend on what the first one read.
        CDrawModuleDocument* read = ReadBack(loHi ? lo : HiLo(), loHi);
        ASSERT_FALSE(unexpectedEntry);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->ToolInfoList()->Count(), 3);
        for (int32_t i = 1; i <= 3; ++i)
            EXPECT_EQ(Element(read, i), written[static_cast<size_t>(i - 1)]) << "entry " << i;
        EXPECT_GE(read->ToolInfoList()->structureIndex, 1)
            << "the head structure has its entry in the document's dictionary";
        // Read, the flags start clear and the table is made from the list.
        EXPECT_EQ(read->StateFlags(), 0u);
        // Slots count from 0 and entries from 1, so the extension, entry 2, is found in slot 1
        // below.
        ASSERT_EQ(read->ToolSlots(), 3);
        EXPECT_EQ(read->GetDrawToolPtrList()[1], module->LookupTool(kToolExt, false));
        EXPECT_EQ(read->GetDrawToolInfoIndex(kToolC), 3) << "a known tag keeps its entry";
        // The safe tags lie 0x10 apart, with factors 0 to 26. Factor 27 is the first one past the
        // list and so not safe, while 26 is the last one inside it.
        EXPECT_TRUE(read->PropertyIsNotSafe(2, kFirstSafeTag + 0x10 * kExtSafeTags, false));
        EXPECT_FALSE(read->PropertyIsNotSafe(2, kFirstSafeTag + 0x10 * (kExtSafeTags - 1), false));
    }
}

TEST_F(DrawToolInfoStore, AnElementShorterThanItsTagsIsRefused) {
    // The extension's element, high byte first, claims one tag more than it holds.
    const Bytes damaged = HiLo([](uint8_t* p, size_t size) {
        // The size picks out the extension's element; the fallback's 16 bytes, for one, pass
        // unchanged.
        if (size != 124) return;
        // The tag count lies in bytes 14 and 15, high byte first. It goes from 27 to 28, which
        // would need 16 + 28 * 4 = 128 bytes where the element has 124.
        uint16_t n = static_cast<uint16_t>(p[14] << 8 | p[15]);
        ++n;
        p[14] = static_cast<uint8_t>(n >> 8);
        p[15] = static_cast<uint8_t>(n);
    });
    ASSERT_FALSE(unexpectedEntry);
    cluster.DisposeClusterObjects();
    SetItemBytes(cluster.Item(), damaged, false);
    // The status of the failed read is wanted here, which ReadBack would reduce to a null pointer.
    EXPECT_EQ(ReadError(cluster), kStatusBadCluster);
}

// The source list has three entries, so the count of 0 shows that a clone does not take them
// along.
TEST_F(DrawToolInfoStore, AClonedModuleDocumentStartsWithAnEmptyList) {
    auto* into = new CMivoDocument;
    TClonePB plain;
    plain.destination = into;
    CObject* made = stored->LookupModuleDocument(kCDrawModuleClassTag)->Clone(&plain);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsA(kCDrawModuleDocumentClassTag));
    auto* copy = static_cast<CDrawModuleDocument*>(made);
    EXPECT_EQ(copy->ToolInfoList()->Count(), 0);
    EXPECT_EQ(copy->ModuleKind(), kCDrawModuleClassTag);
    EXPECT_EQ(into->LookupModuleDocument(kCDrawModuleClassTag), copy)
        << "the copy is one of its document's module documents";
    // This gives up the reference Clone returned; `into` keeps its module document and serves as
    // destination again below.
    copy->Release();
    // A piece without value is a plain clone; any other purpose is refused.
    auto* second = new CMivoDocument;
    TClonePB piece;
    piece.destination = second;
    piece.value1 = kClonePurposePiece;
    CObject* again = stored->LookupModuleDocument(kCDrawModuleClassTag)->Clone(&piece);
    EXPECT_NE(again, nullptr);
    if (again) again->Release();
    second->Release();
    TClonePB withValue;
    withValue.destination = into;
    withValue.value1 = kClonePurposePiece;
    // The nonzero second value is what sets this apart from the piece accepted above.
    withValue.value2 = 7;
    EXPECT_ERROR_STATUS(stored->LookupModuleDocument(kCDrawModuleClassTag)->Clone(&withValue),
                        0x80050818);
    TClonePB other;
    other.destination = into;
    other.value1 = 0x12345;
    EXPECT_ERROR_STATUS(stored->LookupModuleDocument(kCDrawModuleClassTag)->Clone(&other),
                        0x80050818);
    into->Release();
}

} // namespace
