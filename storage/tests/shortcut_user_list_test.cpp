// The user's shortcut changes stored in a cluster and read back, also as a machine that writes
// high byte first stored them: the list keeps its elements as bytes, and the fixed part is low
// byte first on every machine, so the records look up alike.
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/strings/str.h"
#include "core/tests/cluster_byte_order.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

void UlReverse(uint8_t* p, size_t n) {
    std::reverse(p, p + n);
}

// A record's tagged fields as a machine that writes high byte first stores them: tags, type
// ids and numbers reversed, the name's characters by its type, the bare variant's two bytes.
void UlFieldsToHiLo(uint8_t* record, size_t size) {
    for (size_t at = kShortcutFixedSize; at < size;) {
        ASSERT_GE(size - at, 5u);
        uint32_t tag;
        std::memcpy(&tag, record + at, sizeof tag);
        UlReverse(record + at, 4);
        at += 4;
        ASSERT_LT(record[at], 0x80); // the test's fields are short
        const size_t length = record[at++];
        ASSERT_LE(length, size - at);
        uint8_t* data = record + at;
        if (tag == kFieldCommandVariant && length == 2) {
            UlReverse(data, 2);
        } else if (length >= 4) {
            uint32_t type;
            std::memcpy(&type, data, sizeof type);
            TSwapBlock block{data + 4, 0, type, static_cast<int32_t>(length - 4), 0};
            TTypeRegistrator::LookupManager(type)(kOpSwapOne, &block);
            UlReverse(data, 4);
        }
        at += length;
    }
}

// A storage object that keeps a user list as its property.
class UlStorage : public CObject {
public:
    explicit UlStorage(CVarList* list) : list(list) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropUserShortcuts) return CObject::GetProperty(tag, out, parameter, flag);
        out->Set(list, kCVarListClassTag);
        return 0;
    }

private:
    CVarList* list;
};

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
    // What a user list holds: records of the fixed part alone, and one with its fields (read
    // back in the order it was written).
    const std::vector<Bytes> plain = {
        UlRecord({0, kShortcutModControl, 'K', kMilieuDrawing, kCmdKeep}, 0, 0, nullptr),
        UlRecord({kShortcutRemoval, kShortcutModControl, 'C', 0, kCmdCopy}, 0, 0, nullptr),
        UlRecord({kShortcutPrimary, kShortcutModControl, 'T', 0, kCmdTidy}, 0, 0, nullptr),
    };
    const Bytes fielded =
        UlRecord({0, kShortcutModControl, 'F', 0, kCmdKeep}, 0x01020304, 0x0102, "Tidy");
    struct TCase {
        bool highByteFirst;
        bool withFields;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.highByteFirst ? "high byte first" : "low byte first");
        SCOPED_TRACE(c.withFields ? "with fields" : "fixed parts");
        std::vector<Bytes> records = plain;
        if (c.withFields) records.push_back(fielded);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kUserListClusterType, 1);
        auto* stored = new CVarList(placeholder, 0, 0, 0, 0);
        cluster.SetClusterHead(stored, &placeholder);
        stored->Release();
        for (const Bytes& r : records)
            stored->InsertBefore(stored->Count() + 1, r.data(), static_cast<uint32_t>(r.size()),
                                 true);
        gClassList->FlattenCluster(&cluster);
        const Bytes lo = UlItemBytes(cluster.Item());
        // The list's elements are bytes: a high-byte-first writer stores them as they are.
        const Bytes bytes =
            c.highByteFirst ? ToHiLo(lo, container->DocuClassList(), UlFieldsToHiLo) : lo;
        if (c.highByteFirst) {
            EXPECT_NE(bytes, lo);
        }
        cluster.DisposeClusterObjects();
        UlSetItemBytes(cluster.Item(), bytes);
        cluster.Item().Record()->SetByteOrder(c.highByteFirst);
        auto* read = static_cast<CVarList*>(*cluster);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Count(), static_cast<int32_t>(records.size()));
        // Read by a table as its storage object's user list, twice: the fields come back in
        // the program's order, turned once.
        auto* keeper = new UlStorage(read);
        auto* reader = new CShortcuts(nullptr, keeper, 0);
        for (int k = 0; k < 2; ++k) {
            CVarList* got = reader->ReadStoredUserList();
            EXPECT_EQ(got, read);
            if (got) got->Release();
        }
        reader->Release();
        keeper->Release();
        for (int32_t i = 1; i <= read->Count(); ++i)
            EXPECT_EQ(CShortcuts::RecordBytes(read, i), records[static_cast<size_t>(i - 1)]);
        // Merged into the defaults: Ctrl+C removed, Ctrl+K (drawing) and Ctrl+T added.
        CShortcuts* table = Defaults();
        table->Merge(read);
        EXPECT_EQ(Find(table, 'C'), TFound{});
        EXPECT_EQ(Find(table, 'K').command, kCmdKeep);
        EXPECT_EQ(Find(table, 'T').command, kCmdTidy);
        if (c.withFields) {
            const TFound f = Find(table, 'F');
            EXPECT_EQ(f.parameter, 0x01020304);
            EXPECT_EQ(f.variant, 0x0102);
            TShortcutMatch match;
            match.commandTag = kCmdKeep;
            CStr name("Tidy");
            match.name = &name;
            match.variant = 0x0102;
            const int32_t at = table->Find(fielded.data() + kShortcutKeyOffset, kShortcutKeySize,
                                           kShortcutKeyOffset, 0);
            ASSERT_GT(at, 0);
            EXPECT_TRUE(table->MatchShortcut(at, &match));
        }
        table->Release();
        cluster = RClusterItem();
    }
}

TEST_F(ShortcutUserListTest, ForeignFieldsAreTurnedOnceAndDamagedOnesKept) {
    const Bytes lo =
        UlRecord({0, kShortcutModControl, 'F', 0, kCmdKeep}, 0x01020304, 0x0102, "Tidy");
    Bytes hi = lo;
    UlFieldsToHiLo(hi.data(), hi.size());
    ASSERT_NE(hi, lo);
    Bytes cut(hi.begin(), hi.end() - 1);
    const Bytes fixedOnly = UlRecord({0, kShortcutModControl, 'G', 0, kCmdKeep}, 0, 0, nullptr);
    struct TCase {
        const char* what;
        Bytes in;
        bool turned;
        Bytes out;
    } cases[] = {
        {"high byte first", hi, true, lo},
        {"in order already", lo, false, lo},
        {"cut short", cut, false, cut},
        {"no fields", fixedOnly, false, fixedOnly},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CShortcuts::TurnForeignFields(c.in.data(), static_cast<uint32_t>(c.in.size())),
                  c.turned);
        EXPECT_EQ(c.in, c.out);
    }
}

TEST_F(ShortcutUserListTest, TheVariantIsReadBareOrTyped) {
    const Bytes bare = UlRecord({0, kShortcutModControl, 'V', 0, kCmdKeep}, 0, 3, nullptr);
    TTaggedMallocAccess typedFields(kShortcutFixedSize);
    const int16_t three = 3;
    typedFields.SetTypedData(kFieldCommandVariant, kTypeInt16, &three, sizeof three);
    Bytes typed(typedFields.Buffer(), typedFields.Buffer() + typedFields.BufferSize());
    PackShortcut({0, kShortcutModControl, 'W', 0, kCmdKeep}, typed.data());
    EXPECT_EQ(typed.size(), bare.size() + 4); // the type in front of the number
    CShortcuts* table = Defaults();
    const Bytes& typedForm = typed;
    for (const Bytes* r : {&bare, &typedForm})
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
