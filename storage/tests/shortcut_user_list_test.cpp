// The user's shortcut changes stored in a cluster and read back, also as a machine that writes
// high byte first stored them: the fixed part stays as it is, the tagged fields are turned, and
// the records look up alike.
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/strings/str.h"
#include "core/tests/cluster_byte_order.h"
#include "runtime/shortcuts.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace cluster_byte_order;

constexpr uint32_t kUserListClusterType = 0x53437573; // "SCus"
constexpr uint32_t kCmdKeep = 0x30;
constexpr uint32_t kCmdCopy = 0x40;
constexpr uint32_t kCmdTidy = 0x50;
constexpr uint32_t kMilieuDrawing = 0x01020304;

Bytes UlItemBytes(const RItem& item) {
    Bytes b(static_cast<size_t>(item.Size()));
    if (!b.empty()) item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
    return b;
}

void UlSetItemBytes(const RItem& item, const Bytes& b) {
    item.Record()->SetSize(0, 0);
    item.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
}

// A record with its tagged fields: a parameter, a variant, a user command's name.
Bytes UlRecord(TShortcutRecord r, int32_t parameter, int16_t variant, const char* name) {
    TTaggedMallocAccess fields(kShortcutFixedSize);
    if (parameter) {
        TValue value(kTypeInt32, static_cast<uintptr_t>(parameter));
        fields.SetValue(&value, kFieldCommandParameter, 0);
    }
    if (variant) PutShortcutVariant(&fields, variant);
    if (name) {
        CStr text(name);
        fields.SetString(kFieldUserCommandName, &text, 0);
    }
    Bytes b(fields.Buffer(), fields.Buffer() + fields.BufferSize());
    PackShortcut(r, b.data());
    return b;
}

// What a high-byte-first machine writes for an element: the fixed part as it is; each tagged
// block's tag, type and data turned (numbers by their width, strings by their manager).
void UlElementToHiLo(uint8_t* p, size_t size) {
    ASSERT_GE(size, static_cast<size_t>(kShortcutFixedSize));
    for (size_t at = kShortcutFixedSize; at < size;) {
        Reverse(p + at, 4);
        at += 4;
        const size_t length = p[at++]; // short blocks: a one-byte packed length
        ASSERT_LT(length, 0x80u);
        uint32_t type = 0;
        std::memcpy(&type, p + at, 4);
        uint8_t* data = p + at + 4;
        const auto n = static_cast<int32_t>(length - 4);
        if (type == kTypeInt32 || type == kTypeInt16) {
            Reverse(data, static_cast<size_t>(n));
        } else {
            TSwapBlock block{data, 0, type, n, 0};
            TTypeRegistrator::LookupManager(type)(kOpSwapOne, &block);
        }
        Reverse(p + at, 4);
        at += length;
    }
}

class ShortcutUserListTest : public ::testing::Test {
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
    // The defaults the user changed: Ctrl+C copies.
    static CShortcuts* Defaults() {
        auto* table = new CShortcuts(nullptr, nullptr, 0);
        table->AddRecord({0, kShortcutModControl, 'C', 0, kCmdCopy});
        return table;
    }
    // What the table finds for Ctrl+key in the drawing: command, parameter, variant.
    struct TFound {
        uint32_t command = 0;
        int32_t parameter = 0;
        int16_t variant = 0;
        bool operator==(const TFound&) const = default;
    };
    static TFound Find(CShortcuts* table, uint8_t key) {
        std::unique_ptr<TShortcutDesc> d(
            table->LookupShortcut(key, 0, kShortcutModControl, false, kMilieuDrawing));
        TFound f;
        if (!d) return f;
        f.command = d->Command();
        if (!d->Parameter().IsEmpty()) f.parameter = d->Parameter().GetInt32();
        f.variant = d->Variant();
        return f;
    }

    CMemoryClusterStore* container = nullptr;
    RClusterItem cluster;
};

TEST_F(ShortcutUserListTest, UserListsRereadAlsoInTheOtherByteOrderLookUpAlike) {
    CObject* placeholder = nullptr;
    cluster = RClusterItem(container, &placeholder, kUserListClusterType, 1);
    auto* stored = new CVarList(placeholder, 0, 0, kVarListTaggedBlocks, kStructShortcutFixedPart);
    cluster.SetClusterHead(stored, &placeholder);
    stored->Release();
    const std::vector<Bytes> records = {
        UlRecord({0, kShortcutModControl, 'K', kMilieuDrawing, kCmdKeep}, 0x01020304, 0x0102,
                 nullptr),
        UlRecord({kShortcutRemoval, kShortcutModControl, 'C', 0, kCmdCopy}, 0, 0, nullptr),
        UlRecord({kShortcutPrimary, kShortcutModControl, 'T', 0, kCmdTidy}, 0, 7, "Tidy"),
    };
    for (const Bytes& r : records)
        stored->InsertBefore(stored->Count() + 1, r.data(), static_cast<uint32_t>(r.size()), true);
    gClassList->FlattenCluster(&cluster);
    const Bytes lo = UlItemBytes(cluster.Item());
    const Bytes hiLo = ToHiLo(lo, container->DocuClassList(), &UlElementToHiLo);
    ASSERT_NE(hiLo, lo);

    const TFound keep{kCmdKeep, 0x01020304, 0x0102};
    const TFound tidy{kCmdTidy, 0, 7};
    const TFound none{};
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst ? "high byte first" : "low byte first");
        cluster.DisposeClusterObjects();
        UlSetItemBytes(cluster.Item(), highByteFirst ? hiLo : lo);
        cluster.Item().Record()->SetByteOrder(highByteFirst);
        auto* read = static_cast<CVarList*>(*cluster);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Count(), 3);
        for (int32_t i = 1; i <= 3; ++i)
            EXPECT_EQ(CShortcuts::RecordBytes(read, i), records[static_cast<size_t>(i - 1)]);
        // Merged into the defaults: Ctrl+C removed, Ctrl+K (with its parameter and variant) and
        // Ctrl+T added.
        CShortcuts* table = Defaults();
        table->Merge(read);
        EXPECT_EQ(Find(table, 'C'), none);
        EXPECT_EQ(Find(table, 'K'), keep);
        EXPECT_EQ(Find(table, 'T'), tidy);
        // The name and the variant match as the editor asks for them.
        TShortcutMatch match;
        match.commandTag = kCmdTidy;
        CStr name("Tidy");
        match.name = &name;
        match.variant = 7;
        const int32_t at = table->Find(records[2].data() + kShortcutKeyOffset, kShortcutKeySize,
                                       kShortcutKeyOffset, 0);
        ASSERT_GT(at, 0);
        EXPECT_TRUE(table->MatchShortcut(at, &match));
        table->Release();
    }
}

TEST_F(ShortcutUserListTest, TheVariantIsStoredTypedAndTheEarlierBareFormStillReads) {
    const Bytes typed = UlRecord({0, kShortcutModControl, 'V', 0, kCmdKeep}, 0, 3, nullptr);
    TTaggedMallocAccess bare(kShortcutFixedSize);
    const int16_t three = 3;
    bare.SetData(kFieldCommandVariant, &three, sizeof three);
    Bytes old(bare.Buffer(), bare.Buffer() + bare.BufferSize());
    const Bytes& oldForm = old;
    PackShortcut({0, kShortcutModControl, 'W', 0, kCmdKeep}, old.data());
    EXPECT_EQ(typed.size(), old.size() + 4); // the type in front of the number
    CShortcuts* table = Defaults();
    for (const Bytes* r : {&typed, &oldForm})
        table->InsertInOrder(r->data(), static_cast<uint32_t>(r->size()));
    EXPECT_EQ(Find(table, 'V').variant, 3);
    EXPECT_EQ(Find(table, 'W').variant, 3);
    // A field of another size or type holds no variant.
    int16_t variant = 0;
    const uint8_t odd[3] = {1, 2, 3};
    EXPECT_FALSE(ShortcutVariantField(odd, 3, &variant));
    EXPECT_FALSE(ShortcutVariantField(nullptr, 0, &variant));
    table->Release();
}

} // namespace
