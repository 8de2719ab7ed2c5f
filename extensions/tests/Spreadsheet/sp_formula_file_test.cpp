// A document with a sheet of formulas saved into its file, closed and opened again: the
// formulas, their results, their texts and the sheet's reference entries come back, and the
// formulas follow their inputs again after the reopening.
#include "calc/formula/formula_list.h"
#include "components/component_list/component_list.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/child_process.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/ref_admin.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SpFormulaFileTest : public FormulaSheetTest {
protected:
    void TearDown() override {
        if (container) Close();
        FormulaSheetTest::TearDown();
    }
    std::string Path() const { return folder.path + "/book.vld"; }
    // A new file whose document has a calculation module document and one sheet.
    CSpContents* NewBook() {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, "C#+D");
        container->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, 0x6D042, 1);
        auto* document = new CMivoDocument(placeholder, false);
        cluster.SetClusterHead(document, &placeholder);
        document->Release(); // the cluster holds its head
        container->SetRootItem(cluster.Item().Record());
        document->Initialize(nullptr, nullptr);
        document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
        auto* module = new CCalcModuleDocument(document);
        document->AddModuleDocument(module);
        module->Release(); // the document holds it
        RClusterItem item;
        CSpContents* book = NewSheetCluster(container, &item);
        entry = static_cast<CComponentList*>(document->ComponentList())->AddComponent(item);
        return book;
    }
    void SaveAndClose() {
        container->Save();
        Close();
    }
    void Close() {
        sheet = nullptr;
        if (CObject* head = cluster.Item().IsEmpty() ? nullptr : *cluster) {
            head->AddRef();
            static_cast<CMivoDocument*>(head)->CloseDocument();
            head->Release();
        }
        cluster = RClusterItem();
        container->Close();
        container->Release();
        container = nullptr;
        C3DimTree::InvalidateCache();
    }
    // The sheet of the file opened again, null when the file holds none.
    CSpContents* Reopen() {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Open(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, "C#+D");
        container->OpenOnStream(stream.Get(), true, false, false);
        RItem root;
        container->RootItem(&root);
        cluster = RClusterItem(root);
        CObject* head = *cluster;
        if (!CObject::IsA(head, kCMivoDocumentClassTag)) return nullptr;
        auto* list = static_cast<CComponentList*>(static_cast<CMivoDocument*>(head)->ComponentList());
        CObject* back = list ? list->ComponentObjectAt(entry) : nullptr;
        return CObject::IsA(back, kCSpContentsClassTag) ? static_cast<CSpContents*>(back) : nullptr;
    }
    // The administration entries in use, as their data parts with their flags and ranges.
    struct TEntry {
        int32_t element;
        uint16_t flags;
        T3DRange range;
        bool operator==(const TEntry&) const = default;
    };
    std::vector<TEntry> Entries() {
        std::vector<TEntry> found;
        CSpRefAdmin* admin = sheet->ReferenceAdministration(false);
        for (int32_t n = 1; admin && n <= admin->Count(); ++n) {
            if (!admin->ElementValid(n)) continue;
            uint32_t target = 0;
            uint16_t flags = 0;
            TRefRange ref;
            admin->SpAdminGetEntry(n, &target, &flags);
            admin->SpAdminGetEntry(n, &ref, nullptr);
            found.push_back({n, flags, ref.range});
        }
        return found;
    }

    TestChild::TTempFolder folder;
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
    int32_t entry = 0;
};

const T3DCoords kBookA1(1, 1, 1), kBookA2(1, 2, 1), kBookA3(1, 3, 1);
const T3DCoords kBookB1(2, 1, 1), kBookB2(2, 2, 1), kBookB3(2, 3, 1), kBookB4(2, 4, 1);

TEST_F(SpFormulaFileTest, FormulasComeBackWithTheirResultsTextsAndReferencesAndFollowTheirInputs) {
    // The fixture's own sheet stays in its world; this test works on the sheet of the file.
    sheet = NewBook();
    SetNumber(kBookA1, 1);
    SetNumber(kBookA2, 2);
    SetNumber(kBookA3, 3);
    TRefRange sales;
    sales.range = T3DRange::Of(1, 1, 1, 2, 4, 2);
    ASSERT_EQ(sheet->CreateMarker(sales, CStr(u"Sales")), 1);
    SetFormula(kBookB1, u"SUM(A1:A3)");
    SetFormula(kBookB2, u"A1*2");
    SetFormula(kBookB3, u"SUM(Sales)+A2");
    SetFormula(kBookB4, u"B1+$A$3");
    Run();
    const std::vector<double> results = {Number(kBookB1), Number(kBookB2), Number(kBookB3), Number(kBookB4)};
    ASSERT_EQ(results, (std::vector<double>{6, 2, 8, 9}));
    const std::vector<TEntry> entries = Entries();
    ASSERT_FALSE(entries.empty());
    SaveAndClose();

    sheet = Reopen();
    ASSERT_NE(sheet, nullptr);
    // The sheet's formula list came back with the document, owned by the sheet read back.
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(static_cast<CObject*>(sheet), false);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->FormulaList(2), nullptr);
    EXPECT_EQ(module->FormulaList(2)->OwnerObject(), sheet);
    sheet->CalcInterface()->MakeFormulaList(0);
    EXPECT_EQ(sheet->CalcInterface()->FormulaListField(), module->FormulaList(2));
    for (const T3DCoords& c : {kBookB1, kBookB2, kBookB3, kBookB4})
        EXPECT_TRUE(HasFormula(c));
    EXPECT_EQ(std::vector<double>({Number(kBookB1), Number(kBookB2), Number(kBookB3), Number(kBookB4)}), results);
    EXPECT_EQ(FormulaText(kBookB1), u"SUM(A1:A3)");
    EXPECT_EQ(FormulaText(kBookB2), u"A1*2");
    EXPECT_EQ(FormulaText(kBookB3), u"SUM(Sales)+A2");
    EXPECT_EQ(FormulaText(kBookB4), u"B1+$A$3");
    // The same entries under the same data parts, so the stored formulas still name them.
    EXPECT_EQ(Entries(), entries);
    // The reopened formulas hear of their inputs again: a cell, a range, a name and a chain.
    SetNumber(kBookA2, 20);
    Run();
    EXPECT_EQ(Number(kBookB1), 24);
    EXPECT_EQ(Number(kBookB2), 2);
    EXPECT_EQ(Number(kBookB3), 44);
    EXPECT_EQ(Number(kBookB4), 27);
    // Saved again after the change, the new results come back.
    sheet->SetClusterDirty();
    SaveAndClose();
    sheet = Reopen();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Number(kBookB3), 44);
    EXPECT_EQ(Number(kBookB4), 27);
    EXPECT_EQ(Entries(), entries);
}

} // namespace
