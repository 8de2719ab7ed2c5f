// Formula records: the offsets that make a record valid, the limits of the format, the
// conversion from the other byte order, and lists saved into a container file and read back
// with the same records and item ids.
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/tests/formula/formula_fixture.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v in a fixed byte order, whatever the order of the machine that runs the test: with
// high, 0x0102 becomes 01 02, without it 02 01.
void Put16(Bytes* b, uint16_t v, bool high) {
    if (high) {
        b->push_back(static_cast<uint8_t>(v >> 8));
        b->push_back(static_cast<uint8_t>(v));
    } else {
        b->push_back(static_cast<uint8_t>(v));
        b->push_back(static_cast<uint8_t>(v >> 8));
    }
}
void Put32(Bytes* b, uint32_t v, bool high) {
    // The shift starts at the end that goes first: for 0x01020304 it runs 24, 16, 8, 0 with high
    // (01 02 03 04) and 0, 8, 16, 24 without (04 03 02 01).
    for (int k = 0; k < 4; ++k)
        b->push_back(static_cast<uint8_t>(v >> (high ? 24 - 8 * k : 8 * k)));
}

// A record with single-byte code, the given parts or addresses and functions, in either order.
Bytes Record(bool documentList, bool high, const std::vector<uint32_t>& parts,
             const std::vector<std::pair<uint32_t, uint32_t>>& addresses,
             const std::vector<int16_t>& functions) {
    const Bytes code = {kOpcodeInt8, 7, kOpcodeEnd};
    // Four 16-bit words and the receiver's 32-bit part make 12 bytes; a document list's record
    // puts a 32-bit item id before the part, which makes 16.
    const uint16_t header = documentList ? 16 : 12;
    const uint16_t text = static_cast<uint16_t>(header + code.size());
    // One table of references is written, with 4 bytes for a part or 8 for an id and part. If
    // addresses are given, the parts are ignored, both here and in the loops below.
    const uint16_t refs =
        static_cast<uint16_t>(addresses.empty() ? 4 * parts.size() : 8 * addresses.size());
    // The function table follows the references directly. With parts {2001, 3001} in a sheet's
    // record: code ends at 12 + 3 = 15, references take 15 to 23, functions start at 23.
    const uint16_t functionAt = static_cast<uint16_t>(text + refs);
    Bytes r;
    Put16(&r, text, high);
    // The top bit of the second word says that the entries are full addresses. With no references
    // the whole word is 0, so the bit never stands without an offset.
    Put16(&r, refs ? static_cast<uint16_t>(text | (addresses.empty() ? 0 : 0x8000)) : 0, high);
    Put16(&r, functions.empty() ? 0 : functionAt, high);
    Put16(&r, 0, high);
    if (documentList) Put32(&r, 0x01020304, true); // an item id lies as stored
    Put32(&r, 1001, high);
    r.insert(r.end(), code.begin(), code.end());
    for (const auto& [id, part] : addresses) {
        // The id is written high byte first in both orders, as in the header, while the part
        // beside it follows the order asked for. The conversion test depends on this difference.
        Put32(&r, id, true);
        Put32(&r, part, high);
    }
    if (addresses.empty())
        for (uint32_t p : parts)
            Put32(&r, p, high);
    for (int16_t f : functions)
        Put16(&r, static_cast<uint16_t>(f), high);
    return r;
}

TEST(FormulaRecord, OffsetsThatDoNotAgreeWithTheSizeMakeARecordInvalid) {
    // The layout that the cases below damage: 27 bytes, with the text offset and the reference
    // table at 15 and the function table at 23. Both offsets being 15 is what gives a text length
    // of 0.
    const Bytes good = Record(false, false, {2001, 3001}, {}, {1, 2});
    TFormulaRecord layout;
    ASSERT_TRUE(CFormulaList::RecordLayout(good.data(), static_cast<uint32_t>(good.size()), false,
                                           &layout));
    EXPECT_EQ(layout.referenceCount, 2);
    EXPECT_EQ(layout.functionCount, 2);
    EXPECT_EQ(layout.textLength, 0);
    struct Case {
        const char* what;
        size_t at;
        uint16_t word;
    } lies[] = {{"text offset inside the header", 0, 11},
                {"text offset past the end", 0, 200},
                {"reference table before the text", 2, 13},
                {"reference table past the end", 2, 100},
                {"full-address bit without a table", 2, 0x8000},
                {"function table before the references", 4, 16},
                {"function table past the end", 4, 200},
                {"an odd function table", 4, static_cast<uint16_t>(good.size() - 1)},
                {"a part table of half an entry", 2, 17}};
    // Each case overwrites one word in a fresh copy, so one wrong offset is enough to refuse the
    // record. The last case moves the reference table to 17: it then spans 17 to 23, 6 bytes,
    // which is not a whole number of 4-byte parts.
    for (const Case& c : lies) {
        Bytes r = good;
        std::memcpy(r.data() + c.at, &c.word, 2);
        EXPECT_FALSE(
            CFormulaList::RecordLayout(r.data(), static_cast<uint32_t>(r.size()), false, &layout))
            << c.what;
    }
    // Lengths 0 to 11 cannot hold the 12-byte header, so they have to be refused before any offset
    // is believed.
    for (size_t cut = 0; cut < 12; ++cut)
        EXPECT_FALSE(
            CFormulaList::RecordLayout(good.data(), static_cast<uint32_t>(cut), false, &layout))
            << cut;
    // 256 functions do not fit.
    Bytes many = Record(false, false, {}, {}, std::vector<int16_t>(256, 1));
    // This record's offsets agree with its size (functions from 15 to 527, an even length), so it
    // is the count of 256 that refuses it.
    EXPECT_FALSE(CFormulaList::RecordLayout(many.data(), static_cast<uint32_t>(many.size()), false,
                                            &layout));
}

TEST(FormulaRecord, AFormulaBeyondTheFormatIsRefused) {
    // Header and code together make 16384 bytes, one more than the largest record. The next
    // record, with one byte of code less, comes to 16383 and is built.
    const std::vector<uint8_t> code(16384 - 12, kOpcodeEnd);
    EXPECT_ERROR_STATUS(CFormulaList::BuildRecord(false, 0, 1, code.data(),
                                                  static_cast<int32_t>(code.size()), nullptr, 0,
                                                  nullptr, nullptr, nullptr, nullptr, 0),
                        kStatusFormulaTooLarge);
    const std::vector<uint8_t> fits(16383 - 12, kOpcodeEnd);
    EXPECT_EQ(CFormulaList::BuildRecord(false, 0, 1, fits.data(), static_cast<int32_t>(fits.size()),
                                        nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0)
                  .size(),
              16383u);
    // The number of functions has a limit of its own: this record would take just 12 + 1 + 512 =
    // 525 bytes, far below the size limit.
    const std::vector<int16_t> functions(256, 1);
    const uint8_t end = kOpcodeEnd;
    EXPECT_ERROR_STATUS(CFormulaList::BuildRecord(false, 0, 1, &end, 1, nullptr, 0, nullptr,
                                                  nullptr, nullptr, &functions, 0),
                        kStatusFormulaTooLarge);
    // References and functions end the record in that order; none: words 1 and 2 are 0.
    const Bytes plain = CFormulaList::BuildRecord(false, 0, 1, &end, 1, nullptr, 0, nullptr,
                                                  nullptr, nullptr, nullptr, 0);
    // The first word is 13, the 12 bytes of header and one of code, low byte first. The receiver's
    // part, 1, starts at byte 8.
    EXPECT_EQ(plain, Bytes({13, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, kOpcodeEnd}));
}

TEST(FormulaRecord, RecordsOfTheOtherByteOrderConvert) {
    struct Case {
        bool documentList;
        std::vector<uint32_t> parts;
        std::vector<std::pair<uint32_t, uint32_t>> addresses;
        std::vector<int16_t> functions;
    } cases[] = {{false, {}, {}, {}},
                 {false, {2001, 3001}, {}, {1, -2}},
                 {true, {}, {{0x0A0B0C0D, 5}, {0x01000000, 7}}, {3}},
                 {true, {}, {}, {}}};
    // The same content is written in both orders, and the converted record must equal the native
    // one byte for byte. The -2 checks a function number with its high bits set, and the id
    // 0x01000000 would turn into 1 if ids were swapped like the other fields.
    for (const Case& c : cases) {
        Bytes other = Record(c.documentList, true, c.parts, c.addresses, c.functions);
        const Bytes native = Record(c.documentList, false, c.parts, c.addresses, c.functions);
        ASSERT_TRUE(CFormulaList::ConvertStoredRecord(&other, c.documentList));
        EXPECT_EQ(other, native);
    }
    // The full record has 12 + 3 + 4 = 19 bytes. Without the last two, its part table holds half
    // an entry, and the conversion answers false.
    Bytes cut = Record(false, true, {2001}, {}, {});
    cut.resize(cut.size() - 2);
    EXPECT_FALSE(CFormulaList::ConvertStoredRecord(&cut, false)) << "a table cut short";
    Bytes tiny = {0, 12};
    EXPECT_FALSE(CFormulaList::ConvertStoredRecord(&tiny, false));
}

// Lists saved into a container file and read back.
class FormulaListFileTest : public FormulaTest {
protected:
    static constexpr char kType[] = "VTst";
    static constexpr uint32_t kDocumentClusterType = 0x6D042;

    std::string Path() const { return folder.path + "/formulas.vtst"; }

    // Builds the file from the outside in: container on a new stream, cluster with a placeholder
    // as its head, the real document in the placeholder's place, then the module document. The
    // document is still used after its Release, so the cluster must be holding it by then.
    CCalcModuleDocument* NewModuleDocument() {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kType);
        container->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kDocumentClusterType, 1);
        auto* document = new CMivoDocument(placeholder, false);
        cluster.SetClusterHead(document, &placeholder);
        document->Release();
        // Reopen finds its way back through this root item, so without it the saved document could
        // not be reached.
        container->SetRootItem(cluster.Item().Record());
        auto* module = new CCalcModuleDocument(document);
        document->AddModuleDocument(module);
        module->Release();
        // A second item of the file that the records refer to (an object's list, which the
        // file can hold).
        CFormulaList* other = module->CreateFormulaList(nullptr, 0, 0);
        // sheetCluster stays empty when the list was not made or has no item. The test takes the
        // item that its addresses name from here.
        if (Sorvex::IItemRecord* record = other ? other->ClusterItem() : nullptr) {
            record->AddRef();
            sheetCluster = RClusterItem(RItem(record));
        }
        return module;
    }
    // Writes the file and then lets go of it. The cluster handles are cleared before the container
    // closes, so none of them refers to an item of a closed container.
    void SaveAndClose() {
        container->Save();
        sheetCluster = RClusterItem();
        cluster = RClusterItem();
        container->Close();
        container->Release();
        container = nullptr;
    }
    // Opens the same file in a new container, so that what is read comes from the file and not
    // from objects still in memory. Answers nullptr if the root's head is not a document or the
    // module document is not found; the container is open in either case and Close ends it.
    CCalcModuleDocument* Reopen() {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Open(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kType);
        container->OpenOnStream(stream.Get(), true, false, false);
        RItem root;
        container->RootItem(&root);
        cluster = RClusterItem(root);
        CObject* head = *cluster;
        if (!head || !head->IsA(kCMivoDocumentClassTag)) return nullptr;
        CModuleDocument* found =
            static_cast<CMivoDocument*>(head)->LookupModuleDocument(kCCalcModuleClassTag);
        return found && found->IsA(kCCalcModuleDocumentClassTag)
                   ? static_cast<CCalcModuleDocument*>(found)
                   : nullptr;
    }
    void Close() {
        cluster = RClusterItem();
        container->Close();
        container->Release();
        container = nullptr;
    }

    TestChild::TTempFolder folder;
    CBentoContainer* container = nullptr;
    RClusterItem cluster, sheetCluster;
};

TEST_F(FormulaListFileTest, ListsComeBackWithTheirRecordsAndItemIds) {
    CCalcModuleDocument* module = NewModuleDocument();
    CFormulaList* main = module->CreateFormulaList(nullptr, kCalcListDocuments | kCalcListMake, 0);
    ASSERT_NE(main, nullptr);
    Sorvex::IItemRecord* sheetItem = sheetCluster.Item().Record();
    const uint8_t code[] = {kOpcodeInt8, 7, kOpcodeEnd};
    const std::vector<uint32_t> ids = {0, 0}, parts = {2001, 3001};
    const std::vector<int16_t> functions = {1};
    const Bytes record = CFormulaList::BuildRecord(true, 0, 1001, code, sizeof code, nullptr, 0,
                                                   &ids, &parts, nullptr, &functions, 0);
    const TAddress sheetAt(sheetItem, 0);
    // The addresses name the receiver first and then the references in table order. The receiver's
    // part is given as 0 here because the record already carries it, 1001.
    const int32_t index = main->StoreRecord(
        0, record, {sheetAt, TAddress(sheetItem, 2001), TAddress(sheetItem, 3001)});
    Bytes written;
    // What is compared after reopening is the record as the list keeps it, since storing puts the
    // receiver's item id into it, at byte 8 behind the four words.
    ASSERT_TRUE(main->RecordBytes(index, &written));
    const uint32_t sheetId = Sorvex::ReferredItemId(main->ClusterItem(), sheetItem);
    ASSERT_NE(sheetId, 0u);
    uint32_t stored = 0;
    std::memcpy(&stored, written.data() + 8, 4);
    EXPECT_EQ(stored, sheetId) << "the receiver's item by its stored id";
    // Noted before closing, because sheetItem must not be used once its container is gone; an id
    // can be compared across the two openings.
    const uint32_t sheetItemId = sheetItem->ItemID();
    SaveAndClose();

    CCalcModuleDocument* again = Reopen();
    ASSERT_NE(again, nullptr);
    CFormulaList* read = again->FormulaList(1);
    ASSERT_NE(read, nullptr);
    Bytes back;
    ASSERT_TRUE(read->RecordBytes(index, &back));
    EXPECT_EQ(back, written) << "the same record, ids unchanged";
    TAddress receiver;
    EXPECT_TRUE(read->RecordReceiver(index, &receiver));
    ASSERT_NE(receiver.Item(), nullptr) << "the stored id names the item again";
    EXPECT_EQ(receiver.Item()->ItemID(), sheetItemId);
    EXPECT_EQ(receiver.Part(), 1001u);
    std::vector<TAddress> references;
    ASSERT_TRUE(read->RecordReferences(index, &references, nullptr, nullptr));
    ASSERT_EQ(references.size(), 2u);
    // Receiver and references were stored with the same item, so they must come back naming one
    // item and differ in their parts alone.
    EXPECT_EQ(references[0].Item(), receiver.Item());
    EXPECT_EQ(references[1].Part(), 3001u);
    Close();
}

} // namespace
