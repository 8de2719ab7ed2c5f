// A stored sheet in which one list's field names the data item of another list (the damage that
// used to read, lose the other list's contents on the next save and then every cell): the
// read refuses it with the cluster error, and an undamaged sheet still reads and saves again.
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/docu_class_list.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/cluster_item_bytes.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using cluster_byte_order::Bytes;

constexpr uint32_t kDataItemType = 0x1F4000;

// One storage-item reference in a raw part of a stored cluster.
struct TStoredReference {
    size_t at; // of its 32-bit id in the bytes
    uint32_t classTag;
    uint32_t fieldTag;
    uint32_t type;
    uint32_t id;
};

void CollectReferences(const Bytes& b, size_t* at, CDocuClassList* dict, int32_t entry,
                       uint32_t classTag, std::vector<TStoredReference>* out) {
    std::vector<int32_t> chain;
    for (int32_t i = entry; i > 0; i = dict->CachedEntry(i)->baseIndex)
        chain.insert(chain.begin(), i);
    for (int32_t index : chain)
        for (const TStoredField& f : dict->CachedEntry(index)->fields)
            for (int32_t k = 0; k < std::max<int32_t>(f.count, 1); ++k) {
                if (f.kind & kFieldEmbedded) {
                    CollectReferences(b, at, dict, static_cast<int32_t>(f.type), classTag, out);
                    continue;
                }
                if ((f.kind & kFieldItemRef) && f.size == 4)
                    out->push_back(
                        {*at, classTag, f.tag, f.type, cluster_byte_order::Get32At(b, *at)});
                *at += static_cast<size_t>(f.size);
            }
}

// Every storage-item reference that the raw parts of a low-byte-first cluster store.
std::vector<TStoredReference> StoredReferences(const Bytes& b, CDocuClassList* dict) {
    std::vector<TStoredReference> found;
    size_t at = 8;
    while (at < b.size()) {
        const int32_t entry = static_cast<int32_t>(cluster_byte_order::Packed(b, &at));
        const size_t end = cluster_byte_order::Packed(b, &at) + at;
        cluster_byte_order::Packed(b, &at);
        CollectReferences(b, &at, dict, entry, dict->CachedEntry(entry)->tag, &found);
        at = end;
    }
    return found;
}

class SpContentsSharedItemTest : public KernelTest, protected TStoredListCluster {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        C3DimTree::InvalidateCache();
        OpenCluster();
        document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
    }
    void TearDown() override {
        CloseCluster();
        C3DimTree::InvalidateCache();
        KernelTest::TearDown();
    }
    // A sheet with cells in two planes, stored.
    Bytes FilledForm() {
        CSpContents* sheet = NewSheetCluster(container, &cluster);
        const double number = 12.5;
        TValue values[] = {TValue(kTypeDouble, &number, 8, false),
                           TValue(kTypeCalcError, 0x800B8848u),
                           TValue(kTypeUnicodeText, u"ab", 4, false)};
        const T3DCoords cells[] = {{1, 1, 1}, {3, 2, 1}, {1, 1, 2}};
        for (size_t i = 0; i < 3; ++i)
            EXPECT_GT(sheet->SetCellValue(cells[i], &values[i]), 0);
        TRefRange ref;
        ref.InitFrom(T3DRange::Of(1, 1, 1, 2, 3, 2));
        sheet->ReferenceList()->AddReference(ref);
        return Rewritten(sheet);
    }
    int32_t ReadError(const Bytes& stored) {
        C3DimTree::InvalidateCache();
        Reopen(stored, false);
        return cluster_item_bytes::ReadError(cluster);
    }
};

TEST_F(SpContentsSharedItemTest, AListNamingAnotherListsDataItemRefusesTheSheet) {
    const Bytes form = FilledForm();
    const std::vector<TStoredReference> references =
        StoredReferences(form, container->DocuClassList());
    std::vector<TStoredReference> data;
    std::set<uint32_t> ids;
    for (const TStoredReference& r : references)
        if (r.type == kDataItemType && r.id != 0) {
            data.push_back(r);
            ids.insert(r.id);
        }
    // The lists of the value tree's nodes and of the references keep their elements in items of
    // their own; the sheet's own list and others hold theirs in memory and name no item.
    ASSERT_GE(data.size(), 2u);
    ASSERT_EQ(ids.size(), data.size());
    ASSERT_GT(references.size(), data.size());
    // Every such item named by a second reference as well: another list's (whether it stored an
    // item or none) or a cluster reference.
    for (const TStoredReference& owner : data)
        for (const TStoredReference& other : references) {
            if (owner.at == other.at) continue;
            SCOPED_TRACE(testing::Message()
                         << std::hex << "item of field 0x" << owner.fieldTag << " in class 0x"
                         << owner.classTag << " named by field 0x" << other.fieldTag
                         << " in class 0x" << other.classTag);
            Bytes damaged = form;
            for (int i = 0; i < 4; ++i)
                damaged[other.at + static_cast<size_t>(i)] =
                    static_cast<uint8_t>(owner.id >> (8 * i));
            EXPECT_EQ(ReadError(damaged), kStatusBadCluster);
        }
    // The form as written reads, and written again reads with its cells.
    ASSERT_EQ(ReadError(form), 0);
    auto* back = static_cast<CSpContents*>(cluster.ClusterHead());
    ASSERT_EQ(ReadError(Rewritten(back)), 0);
    back = static_cast<CSpContents*>(cluster.ClusterHead());
    for (const T3DCoords& c : {T3DCoords{1, 1, 1}, T3DCoords{3, 2, 1}, T3DCoords{1, 1, 2}})
        EXPECT_GT(back->GetValueIndex(c), 0);
}

} // namespace
