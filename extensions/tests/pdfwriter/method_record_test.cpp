// The 'pdfC' records: what a record holds, which records are left out, and the order of the
// table, both from made records and from the module's own resource file.
#include "extensions/tests/pdfwriter/pdfwriter_fixture.h"

#include "core/resources/resource_iterator.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"

namespace {

using namespace pdfwriter_test;
using Pdfwriter::TMethodEntry;

TEST(MethodRecordTest, ReadsTheClassIdValuesAndName) {
    // The two numbers are picked to show a misread. The key is negative, so a lost sign shows, and
    // 513 is 0x0201, so the wrong byte order would give 258.
    const std::vector<uint8_t> bytes =
        MethodRecord(Pdfwriter::CLSID_XPSOnlyMethod, -7, "Plain", 513);
    TMethodEntry entry;
    ASSERT_TRUE(Pdfwriter::ReadMethodRecord(bytes.data(), int32_t(bytes.size()), &entry));
    EXPECT_EQ(entry.classId, Pdfwriter::CLSID_XPSOnlyMethod);
    EXPECT_EQ(entry.orderKey, -7);
    EXPECT_EQ(entry.valueA, 513);
    ASSERT_NE(entry.name, nullptr);
    EXPECT_EQ(entry.name->ToUTF8(), "Plain");
    // Reading a record makes no method object; the entry just names the class that could make one.
    EXPECT_EQ(entry.method, nullptr);
}

TEST(MethodRecordTest, LeavesOutRecordsThatDoNotFit) {
    const std::vector<uint8_t> good = MethodRecord(Pdfwriter::CLSID_XPSOnlyMethod, 1, "Plain");
    std::vector<uint8_t> badId = good;
    // Index 0 is the opening brace, so index 5 falls on the fifth digit of the class id.
    badId[5] = 'x';
    std::vector<uint8_t> noBrace = good;
    noBrace[0] = '(';
    std::vector<uint8_t> longName = good;
    longName[42] = 40; // the name claims more bytes than the record has
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        // The size is kept apart from the bytes, so the same good record can be offered at several
        // lengths.
        int32_t size;
    } cases[] = {
        {"empty", {}, 0},
        {"shorter than the name's offset", good, 41},
        {"only the class id", good, 38},
        {"class id not hexadecimal", badId, int32_t(badId.size())},
        {"class id without brace", noBrace, int32_t(noBrace.size())},
        {"name past the record", longName, int32_t(longName.size())},
        {"name cut short", good, int32_t(good.size()) - 2},
    };
    for (const TCase& c : cases) {
        TMethodEntry entry;
        // 99 is a mark: a refused record must leave the caller's entry untouched, so both the key
        // and the null name are looked at afterwards.
        entry.orderKey = 99;
        // The copy holds exactly the size stated, with no further record bytes behind it that
        // would let a read past the end go unnoticed.
        std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.begin() + c.size);
        EXPECT_FALSE(Pdfwriter::ReadMethodRecord(exact.data(), c.size, &entry)) << c.what;
        EXPECT_EQ(entry.orderKey, 99) << c.what;
        EXPECT_EQ(entry.name, nullptr) << c.what;
    }
    // The size alone would be enough for a record, so the refusal here has to come from the null
    // pointers.
    EXPECT_FALSE(Pdfwriter::ReadMethodRecord(nullptr, 100, nullptr));
}

TEST(MethodRecordTest, SortsByKeyHigherFirstKeepingTheOrderOfEqualKeys) {
    std::vector<TMethodEntry> table(5);
    const int16_t keys[] = {10, 30, 10, 20, 30};
    for (int i = 0; i < 5; ++i) {
        table[i].orderKey = keys[i];
        // valueA remembers where the entry stood before sorting, which tells entries with equal
        // keys apart.
        table[i].valueA = int16_t(i);
    }
    Pdfwriter::SortMethodTable(table);
    // Key 30 stood at 1 and 4, key 20 at 3 and key 10 at 0 and 2; within a key the earlier
    // position stays first.
    const int16_t order[] = {1, 4, 3, 0, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table[i].valueA, order[i]) << i;
}

TEST(MethodRecordTest, CopiesShareTheMethodAndOwnTheirName) {
    TMethodEntry entry;
    entry.name = CStr::Create("Name");
    entry.SetMethod(new Pdfwriter::XPSOnlyMethod);
    {
        // The inner block ends both copies before the method's references are counted below.
        TMethodEntry copy(entry);
        EXPECT_EQ(copy.method, entry.method);
        // Different pointers mean that the name was duplicated, so each entry can release its own.
        EXPECT_NE(copy.name, entry.name);
        TMethodEntry assigned;
        assigned = copy;
        EXPECT_EQ(assigned.method, entry.method);
    }
    // Both copies gave their reference back: one more AddRef/Release pair leaves one.
    entry.method->AddRef();
    // The entry holds one reference, AddRef makes it two and Release answers the one left. A copy
    // that kept its reference would make this 2.
    EXPECT_EQ(entry.method->Release(), 1);
}

class ModuleRecordsTest : public PdfwriterTest {};

TEST_F(ModuleRecordsTest, TheModuleOffersItsThreeMethodsGhostscriptFirst) {
    TempRef<Pdfwriter::CPDFExportService> service = MakeService();
    // The table is filled here, so this call comes before the table is read.
    service->EnsureMethodTable();
    const auto& table = service->MethodTable();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].classId, Pdfwriter::CLSID_XGSConverterMethod);
    EXPECT_EQ(table[1].classId, Pdfwriter::CLSID_XDistillerWinMethod);
    EXPECT_EQ(table[2].classId, Pdfwriter::CLSID_XPSOnlyMethod);
    // The keys must fall strictly; with equal keys the order would rest on the order of the
    // records instead.
    EXPECT_GT(table[0].orderKey, table[1].orderKey);
    EXPECT_GT(table[1].orderKey, table[2].orderKey);
    CStr* name = service->MethodName(Pdfwriter::CLSID_XPSOnlyMethod);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->ToUTF8(), "PostScript only");
    // MethodName hands the caller a reference, which is given back here.
    name->Release();
    // Only the PostScript-only method can run without gs and Distiller; tags follow the order.
    TValueList tags;
    EXPECT_EQ(service->GetProperty(Pdfwriter::kPropMethodTags, &tags, nullptr, false),
              kStatusPropertyAdded);
    ASSERT_EQ(tags.ElementCount(), 3);
    const uint32_t expected[] = {Pdfwriter::kGhostscriptMethodTag, Pdfwriter::kDistillerMethodTag,
                                 Pdfwriter::kPSOnlyMethodTag};
    for (int i = 0; i < 3; ++i) {
        // List elements count from 1 while the array counts from 0, hence i + 1. The element comes
        // with a reference of its own.
        TValue* tag = tags.NthElement(i + 1);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->GetTag(), expected[i]);
        tag->Release();
    }
}

} // namespace
