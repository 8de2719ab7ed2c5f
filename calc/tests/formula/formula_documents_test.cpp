// Formulas that name other documents: document-qualified names and file-list entries, and
// references moved into another document by the token and address parsers, all carried by the
// receiver's import list with links to the file list and the component-name list.
#include "calc/formula/formula_printer.h"
#include "calc/module/calc_export_list.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/global_imp_exp_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/functions/function_group_list.h"
#include "core/dictionaries/tagged_access.h"
#include "calc/tests/formula/formula_fixture.h"
#include "core/kernel/memory.h"
#include "core/tests/exception_expect.h"
#include "calc/dependency/dependency_store.h"
#include "core/kernel/value.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using Bytes = std::vector<uint8_t>;

// The world's two documents, open in the application: "Book1" with the receiver and "Other",
// "Book2" with "Sales".
class FormulaDocumentsTest : public FormulaTest {
protected:
    void SetUp() override {
        FormulaTest::SetUp();
        previousUses = SetReferenceListUses(CCalcModule::ListUses());
        application = new CApplication;
        book1 = world->document;
        book2 = world->book2;
        sales = world->sales;
        application->AddDocument(book1);
        application->AddDocument(book2);
    }

    void TearDown() override {
        CGlobalImpExpList::Close(); // the exchange list goes with the test's documents
        application->RemoveDocument(book1);
        application->RemoveDocument(book2);
        application->Release();
        SetReferenceListUses(previousUses);
        FormulaTest::TearDown();
    }

    // The receiver's import list, and the file list of a document.
    CCalcImportList* Imports() {
        CCalcModuleDocument* module = CCalcModule::ModuleDoc(receiver, false);
        return module ? module->ImportList(false) : nullptr;
    }
    static std::string PathOf(CFileList* files, int32_t entry) {
        TFileSpec file;
        return files && files->GetFileSpec(entry, &file) ? file.NativePath() : std::string();
    }
    static int32_t ValidEntries(CFileList* files) {
        int32_t n = 0;
        for (int32_t i = 1; files && i <= files->Count(); ++i)
            n += files->ElementValid(i) ? 1 : 0;
        return n;
    }
    // The cell part a descriptor of the import list holds.
    static uint32_t CellOf(CCalcImportList* list, int32_t element) {
        TReferenceDesc* d = list->CopyElementDesc(element);
        uint32_t part = 0;
        if (d && d->dataSize == sizeof part) std::memcpy(&part, d->GetDataPtr(), sizeof part);
        Free(d);
        return part;
    }

    // Book1 closes, and the file its link of the element names moves to `moved`, a file no
    // open document has: when Book1 is shown again only the key vote can find the element's
    // document. Answers the link's entry of Book1's file list.
    int32_t MoveLinkAway(CCalcImportList* imports, int32_t element, const std::string& moved) {
        imports->DocumentClosed(book1);
        CFileList* files = book1->FileList(false);
        if (!files) return 0;
        int32_t file = 0;
        imports->ComponentName(element, nullptr, &file);
        if (file == 0) return 0;
        std::ofstream(moved) << "x";
        TFileSpec elsewhere;
        elsewhere.SetNativePath(moved);
        files->Update(file, elsewhere, nullptr, false);
        return file;
    }

    IReferenceListUses* previousUses = nullptr;
    CApplication* application = nullptr;
    CMivoDocument* book1 = nullptr;
    CMivoDocument* book2 = nullptr;
    CCells* sales = nullptr;
};

TEST_F(FormulaDocumentsTest, ADocumentQualifiedNameImportsThroughTheFileList) {
    TCompiled c = Compile(u"'Book2'!Sales!C3+'book2'!'Sales'!C3");
    ASSERT_EQ(c.status, 0);
    CCalcImportList* imports = Imports();
    ASSERT_NE(imports, nullptr);
    // One element for both (the same target), one reference of the formula.
    ASSERT_EQ(c.addresses.size(), 1u);
    EXPECT_EQ(c.addresses[0].Object(), imports);
    EXPECT_EQ(c.addresses[0].Part(), 1u);
    EXPECT_EQ(c.code, (Bytes{48, 1, 48, 1, 0, 50}));
    EXPECT_EQ(imports->UseCountAt(1), 1) << "the second occurrence gave its use back";
    EXPECT_EQ(CellOf(imports, 1), 3003u);
    std::u16string name;
    int32_t file = 0;
    EXPECT_EQ(imports->ComponentName(1, &name, &file), kCCellsClassTag);
    EXPECT_EQ(name, u"Sales");
    ASSERT_EQ(file, 1);
    CFileList* files = book1->FileList(false);
    EXPECT_EQ(PathOf(files, 1), book2->File().PathString());
    EXPECT_EQ(files->KindAt(1), kFileLinkCalcImport);
    // The element describes itself with its links; the record holds uses of its own.
    TObjAndRefDesc record;
    ASSERT_TRUE(CCalculator::CalcInterface(imports)->DataPartToDesc(1, &record));
    EXPECT_EQ(record.object, imports);
    EXPECT_EQ(record.fileIndex, 1);
    EXPECT_EQ(record.virtualIndex, 1);
    EXPECT_EQ(files->UseCountAt(1), 2);
    record.Release();
    EXPECT_EQ(files->UseCountAt(1), 1);
    // The formula's last use takes the element and its links with it.
    CCalculator::CalcInterface(imports)->FreeReference(1);
    EXPECT_FALSE(imports->ElementValid(1));
    EXPECT_EQ(ValidEntries(files), 0);
    EXPECT_EQ(CCalcModule::ModuleDoc(receiver, false)->ComponentName(1), u"");
}

// A formula of Book1 reads a cell of Book2 through the two documents' lists: the value and
// the importers' chain come from the export, a closed Book2 leaves the descriptor, and Book2
// open again, also under another file, is bound again.
TEST_F(FormulaDocumentsTest, AnImportReadsTheValueOfTheOtherDocumentsExport) {
    sales->calc.values[3003] = 42.5;
    CCalcModule::ModuleDoc(book2, true)->SetStore(world->container2); // its lists' home
    const TCompiled c = Compile(u"'Book2'!Sales!C3");
    ASSERT_EQ(c.status, 0);
    CCalcImportList* imports = Imports();
    ASSERT_NE(imports, nullptr);
    ASSERT_EQ(c.addresses.size(), 1u);
    const auto element = static_cast<int32_t>(c.addresses[0].Part());
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    ASSERT_NE(exchange, nullptr);
    const int32_t entry = imports->Binding(element);
    ASSERT_NE(entry, 0) << "the import is bound as it is made";
    EXPECT_EQ(exchange->UseCount(entry), 1);
    bool closed = true;
    EXPECT_EQ(exchange->OwnerDocument(entry, &closed), book2);
    EXPECT_FALSE(closed);
    CCalcExportList* exports = CCalcModule::ModuleDoc(book2, false)->ExportList(false);
    ASSERT_NE(exports, nullptr);
    ASSERT_EQ(exports->Count(), 1);
    uint32_t key = 0;
    EXPECT_EQ(exports->GlobalIndex(1, &key), entry);
    EXPECT_EQ(key, imports->ElementKey(element));
    TAddress target;
    ASSERT_TRUE(exports->GetTarget(1, &target));
    EXPECT_EQ(target, TAddress(sales, 3003));
    std::u16string name;
    bool oldFormat = true;
    ASSERT_TRUE(exports->ComponentName(1, &name, &oldFormat));
    EXPECT_EQ(name, u"Sales");
    EXPECT_FALSE(oldFormat);

    // A change of the export reaches the import element: the entry's dependents hold it.
    const int32_t importers = exchange->DepIndex(entry, nullptr) & kDepIndexMask;
    ASSERT_NE(importers, 0);
    ASSERT_EQ(exchange->DepStore()->DependentCount(importers), 1);
    EXPECT_EQ(exchange->DepStore()->DependentAt(importers, 0).value & kDepIndexMask,
              static_cast<uint32_t>(element));

    CCalcInterface* calc = CCalculator::CalcInterface(imports);
    auto valueOf = [&]() {
        TValue value;
        calc->GetCalcValue(static_cast<uint32_t>(element), &value, nullptr, 0);
        return value.GetDouble();
    };
    EXPECT_EQ(valueOf(), 42.5);
    sales->calc.values[3003] = 7;
    EXPECT_EQ(valueOf(), 7) << "the value follows the export";
    // A second formula of the same target shares the element and its entry.
    const TCompiled second = Compile(u"'Book2'!Sales!C3");
    ASSERT_EQ(second.addresses.size(), 1u);
    EXPECT_EQ(second.addresses[0].Part(), static_cast<uint32_t>(element));
    EXPECT_EQ(exports->Count(), 1);
    calc->FreeReference(static_cast<uint32_t>(element));

    // Book2 closes: the entry stays closed with the descriptor; the value is lost.
    exports->DocumentClosed(book2);
    EXPECT_TRUE(exchange->IsClosed(entry));
    EXPECT_EQ(imports->Binding(element), entry);
    EXPECT_NE(exchange->Descriptor(entry), nullptr) << "the last descriptor stays";
    EXPECT_ERROR_STATUS(valueOf(), static_cast<int32_t>(0x800B8848));

    // Book2 opens again: its own file takes the entry back.
    exports->DocumentOpened(book2);
    EXPECT_FALSE(exchange->IsClosed(entry));
    EXPECT_EQ(valueOf(), 7);

    // Book1 closes and is shown again: its element is bound anew, by its key.
    imports->DocumentClosed(book1);
    EXPECT_EQ(imports->Binding(element), 0);
    imports->DocumentShown(book1);
    EXPECT_EQ(imports->Binding(element), entry);
    EXPECT_EQ(valueOf(), 7);

    // Book2 is at another file than Book1's link says: the key vote finds it.
    const TransferTest::TTempFolder folder;
    const std::string moved = folder / "Moved away.vld";
    const int32_t file = MoveLinkAway(imports, element, moved);
    ASSERT_NE(file, 0);
    CFileList* files = book1->FileList(false);
    ASSERT_EQ(files->FindOpenDocument(file), nullptr);
    imports->DocumentShown(book1);
    EXPECT_EQ(imports->Binding(element), entry) << "one agreeing key and no unknown ones";
    EXPECT_EQ(valueOf(), 7);
    calc->FreeReference(static_cast<uint32_t>(element));
    EXPECT_FALSE(imports->ElementValid(element));
    EXPECT_EQ(exchange->UseCount(entry), 0);
}

// The key vote takes no document whose close has begun: its exports go with its container.
// The element of a link that names no open file then stays with a closed entry and the link
// keeps its file (not closing, the vote finds the document: see above).
TEST_F(FormulaDocumentsTest, TheKeyVoteTakesNoDocumentWhoseCloseHasBegun) {
    CCalcModule::ModuleDoc(book2, true)->SetStore(world->container2);
    const TCompiled c = Compile(u"'Book2'!Sales!C3");
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.addresses.size(), 1u);
    CCalcImportList* imports = Imports();
    ASSERT_NE(imports, nullptr);
    const auto element = static_cast<int32_t>(c.addresses[0].Part());
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    ASSERT_NE(exchange, nullptr);
    const int32_t entry = imports->Binding(element);
    ASSERT_NE(entry, 0);
    // Book1's link names a file no open document has: only the vote can find Book2.
    const TransferTest::TTempFolder folder;
    const std::string moved = folder / "Moved away.vld";
    const int32_t file = MoveLinkAway(imports, element, moved);
    ASSERT_NE(file, 0);
    CFileList* files = book1->FileList(false);

    book2->SetDocuFlag(kDocuAboutToBeClosed, true);
    imports->DocumentShown(book1);
    book2->SetDocuFlag(kDocuAboutToBeClosed, false);
    const int32_t instead = imports->Binding(element);
    EXPECT_NE(instead, entry) << "not bound to the closing document's export";
    EXPECT_TRUE(instead && exchange->IsClosed(instead)) << "a closed entry instead";
    EXPECT_EQ(PathOf(files, file), moved) << "the link does not follow the closing document";
    EXPECT_FALSE(exchange->IsClosed(entry)) << "the export itself is untouched";

    CCalculator::CalcInterface(imports)->FreeReference(static_cast<uint32_t>(element));
}

// The exported cell moves: its importers take its new descriptor, so that the reading
// document finds it again by descriptor when it opens while the other is closed.
TEST_F(FormulaDocumentsTest, AnExportThatMovesPassesItsNewDescriptorToTheImporters) {
    const uint32_t moved = 4004 | TCellInterface::kWithFormatsPart;
    sales->calc.values[moved] = 9;
    CCalcModule::ModuleDoc(book2, true)->SetStore(world->container2);
    const TCompiled c = Compile(u"'Book2'!Sales!C3");
    ASSERT_EQ(c.status, 0);
    CCalcImportList* imports = Imports();
    ASSERT_NE(imports, nullptr);
    const auto element = static_cast<int32_t>(c.addresses[0].Part());
    const int32_t entry = imports->Binding(element);
    ASSERT_NE(entry, 0);
    CCalcExportList* exports = CCalcModule::ModuleDoc(book2, false)->ExportList(false);
    ASSERT_NE(exports, nullptr);
    // C3 is now at D4, described with formats.
    exports->SetTarget(1, TAddress(sales, moved));
    CCalculator::CalcInterface(exports)->DescOfReferedChanged(1);
    EXPECT_EQ(CellOf(imports, element), 4004u) << "the importer's own descriptor";
    EXPECT_EQ(imports->ElementFlags(element), kRefDescWithFormats) << "and its flags";
    EXPECT_EQ(imports->ComponentName(element, nullptr, nullptr), kCCellsClassTag);

    // Book2 closed, Book1 shown again: the closed entry answers for the moved descriptor.
    exports->DocumentClosed(book2);
    imports->DocumentClosed(book1);
    imports->DocumentShown(book1);
    EXPECT_EQ(imports->Binding(element), entry) << "the same closed entry, no new one";
    // Book2 back: the value of the cell where it is now.
    exports->DocumentOpened(book2);
    imports->DocumentClosed(book1);
    imports->DocumentShown(book1);
    TValue value;
    CCalculator::CalcInterface(imports)->GetCalcValue(static_cast<uint32_t>(element), &value,
                                                      nullptr, 0);
    EXPECT_EQ(value.GetDouble(), 9);
    CCalculator::CalcInterface(imports)->FreeReference(static_cast<uint32_t>(element));
}

// Before its document is shown an import is not bound: its formula prints the target as the
// element describes it, not the null reference, and reads back as the same element.
TEST_F(FormulaDocumentsTest, AnUnboundImportPrintsItsOwnDescriptor) {
    auto* module = new CCellModule; // writes the cells' descriptors
    module->supportsCells = true;
    application->AddModule(module);
    CCalcModule::ForgetRefModules();
    CCalcModule::ModuleDoc(book2, true)->SetStore(world->container2);
    book2->SetDocuFlag(kDocuVisible, true);
    const TCompiled c = Compile(u"'Book2'!Sales!C3*2");
    ASSERT_EQ(c.status, 0);
    CCalcImportList* imports = Imports();
    ASSERT_NE(imports, nullptr);
    const std::u16string bound = Print(c);
    EXPECT_EQ(bound, u"'Book2'!Sales!C3*2");
    imports->DocumentClosed(book1);
    ASSERT_EQ(imports->Binding(static_cast<int32_t>(c.addresses[0].Part())), 0);
    EXPECT_EQ(Print(c), bound);
    const TCompiled again = Compile(Print(c));
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(again.addresses, c.addresses) << "the same element";
    book2->SetDocuFlag(kDocuVisible, false);
    application->RemoveModule(module);
    CCalcModule::ForgetRefModules();
    module->Release();
}

// The exports of the other document that no import reads any more go (as its save begins),
// with their targets' references and names; the one still read stays.
TEST_F(FormulaDocumentsTest, ExportsNoImportReadsGo) {
    CCalcModuleDocument* theirs = CCalcModule::ModuleDoc(book2, true);
    theirs->SetStore(world->container2);
    const TCompiled gone = Compile(u"'Book2'!Sales!C3");
    const TCompiled kept = Compile(u"'Book2'!Sales!B2");
    ASSERT_EQ(gone.status, 0);
    ASSERT_EQ(kept.status, 0);
    CCalcImportList* imports = Imports();
    const auto element = static_cast<int32_t>(gone.addresses[0].Part());
    const int32_t entry = imports->Binding(element);
    CCalcExportList* exports = theirs->ExportList(false);
    ASSERT_NE(exports, nullptr);
    ASSERT_EQ(exports->Count(), 2);
    EXPECT_EQ(sales->calc.uses[3003], 1) << "the export's reference";
    // The formula is deleted: its element goes, the export stays until it is removed.
    CCalculator::CalcInterface(imports)->FreeReference(static_cast<uint32_t>(element));
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    EXPECT_EQ(exchange->UseCount(entry), 0);
    EXPECT_TRUE(exports->ElementValid(1));
    exports->RemoveEntries();
    EXPECT_FALSE(exports->ElementValid(1));
    EXPECT_FALSE(exchange->ElementValid(entry));
    EXPECT_EQ(sales->calc.uses[3003], 0);
    ASSERT_TRUE(exports->ElementValid(2)) << "the export still read";
    const int32_t still = imports->Binding(static_cast<int32_t>(kept.addresses[0].Part()));
    EXPECT_EQ(exports->GlobalIndex(2, nullptr), still);
    EXPECT_EQ(theirs->ComponentName(1), u"Sales") << "the name the other export holds";
    TValue value;
    sales->calc.values[2002] = 5;
    CCalculator::CalcInterface(imports)->GetCalcValue(kept.addresses[0].Part(), &value, nullptr, 0);
    EXPECT_EQ(value.GetDouble(), 5);
}

// An export whose reader left by closing its document is still read by the stored formula:
// the save keeps it, so the reader finds the cell where it went. So does an export that came
// with its stored document (its readers may be stored too).
TEST_F(FormulaDocumentsTest, ExportsThatClosedDocumentsReadStay) {
    const uint32_t moved = 4004 | TCellInterface::kWithFormatsPart;
    sales->calc.values[moved] = 9;
    CCalcModuleDocument* theirs = CCalcModule::ModuleDoc(book2, true);
    theirs->SetStore(world->container2);
    const TCompiled c = Compile(u"'Book2'!Sales!C3");
    ASSERT_EQ(c.status, 0);
    CCalcImportList* imports = Imports();
    const auto element = static_cast<int32_t>(c.addresses[0].Part());
    const int32_t entry = imports->Binding(element);
    ASSERT_NE(entry, 0);
    CCalcExportList* exports = theirs->ExportList(false);
    ASSERT_NE(exports, nullptr);
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    // Book1 closes; then C3 moves to D4 and Book2 is saved.
    imports->DocumentClosed(book1);
    EXPECT_EQ(exchange->UseCount(entry), 0);
    exports->SetTarget(1, TAddress(sales, moved));
    CCalculator::CalcInterface(exports)->DescOfReferedChanged(1);
    exports->RemoveEntries();
    ASSERT_TRUE(exports->ElementValid(1)) << "the closed reader's export stays";
    ASSERT_TRUE(exchange->ElementValid(entry));
    imports->DocumentShown(book1);
    EXPECT_EQ(imports->Binding(element), entry) << "found again by its key";
    EXPECT_EQ(CellOf(imports, element), 4004u) << "and takes the cell's new descriptor";
    TValue value;
    CCalcInterface* calc = CCalculator::CalcInterface(imports);
    calc->GetCalcValue(static_cast<uint32_t>(element), &value, nullptr, 0);
    EXPECT_EQ(value.GetDouble(), 9) << "the cell where it is now";

    // Book1 and Book2 close; Book2 opens alone and is saved: its stored export stays.
    imports->DocumentClosed(book1);
    exports->DocumentClosed(book2);
    exports->DocumentOpened(book2);
    const int32_t reopened = exports->GlobalIndex(1, nullptr);
    ASSERT_NE(reopened, 0);
    EXPECT_EQ(exchange->UseCount(reopened), 0);
    exports->RemoveEntries();
    EXPECT_TRUE(exports->ElementValid(1)) << "an export that came with the document";
    imports->DocumentShown(book1);
    calc->GetCalcValue(static_cast<uint32_t>(element), &value, nullptr, 0);
    EXPECT_EQ(value.GetDouble(), 9);
    calc->FreeReference(static_cast<uint32_t>(element));
}

// A document without exports of its own opens while a closed entry waits for it: the entry
// becomes an element of its list and the importer reads the value.
TEST_F(FormulaDocumentsTest, ADocumentWithoutExportsTakesTheClosedEntriesMadeForIt) {
    // Without keys to tally, the document is known by its file, which must be there.
    const TransferTest::TTempFolder folder;
    const std::string path = folder / "Book2.vld";
    std::ofstream(path) << "x";
    const TFilePath was = book2->File();
    book2->SetFile(TFilePath(path));
    CCalcModuleDocument* theirs = CCalcModule::ModuleDoc(book2, true);
    theirs->SetStore(world->container2);
    sales->calc.values[3003] = 4;
    const TCompiled c = Compile(u"'Book2'!Sales!C3");
    ASSERT_EQ(c.status, 0);
    CCalcImportList* imports = Imports();
    const auto element = static_cast<int32_t>(c.addresses[0].Part());
    const int32_t entry = imports->Binding(element);
    CCalcExportList* exports = theirs->ExportList(false);
    ASSERT_NE(exports, nullptr);
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    // Book2 closes, and its stored list has lost the element: it opens with an empty list.
    exports->DocumentClosed(book2);
    ASSERT_TRUE(exchange->IsClosed(entry));
    exports->DeleteAt(1);
    ASSERT_EQ(exports->Count(), 0);
    exports->DocumentOpened(book2);
    EXPECT_FALSE(exchange->IsClosed(entry)) << "the closed entry is the document's again";
    ASSERT_EQ(exports->Count(), 1);
    EXPECT_EQ(exports->GlobalIndex(1, nullptr), entry);
    TValue value;
    CCalcInterface* calc = CCalculator::CalcInterface(imports);
    calc->GetCalcValue(static_cast<uint32_t>(element), &value, nullptr, 0);
    EXPECT_EQ(value.GetDouble(), 4);
    calc->FreeReference(static_cast<uint32_t>(element));
    book2->SetFile(was);
}

// The exported component is renamed: the export and its importers take the new name, so the
// import's formula names the component by it and a closed document is found by it.
TEST_F(FormulaDocumentsTest, ARenamedComponentsExportsAndImportsFollowTheName) {
    CCalcModuleDocument* theirs = CCalcModule::ModuleDoc(book2, true);
    theirs->SetStore(world->container2);
    const TCompiled c = Compile(u"'Book2'!Sales!C3");
    ASSERT_EQ(c.status, 0);
    CCalcImportList* imports = Imports();
    const auto element = static_cast<int32_t>(c.addresses[0].Part());
    sales->name = u"Revenue";
    const uint16_t old = theirs->EnterComponentName(u"Sales");
    CCalcExportList* exports = theirs->ExportList(false);
    exports->CompNameChanged(sales, old);
    theirs->ReleaseComponentName(old);
    std::u16string name;
    ASSERT_TRUE(exports->ComponentName(1, &name, nullptr));
    EXPECT_EQ(name, u"Revenue");
    EXPECT_EQ(imports->ComponentName(element, &name, nullptr), kCCellsClassTag);
    EXPECT_EQ(name, u"Revenue");
    EXPECT_EQ(theirs->ComponentName(1), u"") << "the old name's uses given back";
    EXPECT_NE(Print(c).find(u"!Revenue!C3"), std::u16string::npos) << "the formula's text";
}

// A component that goes: its export reads a virtual element of its name and descriptor.
TEST_F(FormulaDocumentsTest, AnExportOfAComponentThatGoesReadsAVirtualElement) {
    CCalcModuleDocument* theirs = CCalcModule::ModuleDoc(book2, true);
    theirs->SetStore(world->container2);
    const TCompiled c = Compile(u"'Book2'!Sales!C3");
    ASSERT_EQ(c.status, 0);
    CCalcExportList* exports = theirs->ExportList(false);
    exports->InvalidateRef(1);
    TAddress target;
    ASSERT_TRUE(exports->GetTarget(1, &target));
    CCalcVirtualList* virtuals = theirs->VirtualList(false);
    ASSERT_NE(virtuals, nullptr);
    EXPECT_EQ(target.Object(), virtuals);
    const auto made = static_cast<int32_t>(target.Part());
    EXPECT_EQ(theirs->ComponentName(virtuals->ElementName(made)), u"Sales");
    EXPECT_EQ(virtuals->UseCountAt(made), 1) << "the export holds the only use";
    EXPECT_EQ(sales->calc.uses[3003], 0) << "the component's reference given back";
}

// A component name of words joined by single spaces prints without quotes, as the names of a
// document's own components do, and reads back as the same import.
TEST_F(FormulaDocumentsTest, ANameOfWordsReadsBack) {
    CCalcModule::ModuleDoc(book2, true)->SetStore(world->container2);
    book2->SetDocuFlag(kDocuVisible, true);
    sales->name = u"Sales 1";
    const TCompiled c = Compile(u"'Book2'!'Sales 1'!C3*2");
    ASSERT_EQ(c.status, 0);
    const TCompiled again = Compile(Print(c, kPrintQuoteIfNeeded));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(Print(c, kPrintQuoteIfNeeded), u"'Book2'!Sales 1!C3*2") << "as sheet names print";
    EXPECT_EQ(again.addresses, c.addresses);
    book2->SetDocuFlag(kDocuVisible, false);
}

TEST_F(FormulaDocumentsTest, AnImportIsNamedByItsDocumentAndObjectAndReadsBack) {
    const TCompiled c = Compile(u"'Book2'!Sales!C3");
    ASSERT_EQ(c.status, 0);
    CCalcImportList* imports = Imports();
    ASSERT_NE(imports, nullptr);
    const std::string path = book2->File().PathString();
    // Open but not shown: the file's path, always quoted; shown: the document's name.
    struct TCase {
        bool shown;
        uint16_t flags;
        std::u16string named;
    };
    const std::vector<TCase> cases = {
        {false, kPrintQuoteIfNeeded, u"'" + std::u16string(path.begin(), path.end()) + u"'!Sales!"},
        {true, kPrintQuoteIfNeeded, u"'Book2'!Sales!"},
        {true, kPrintQuoteNames, u"'Book2'!'Sales'!"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(CStr(k.named.c_str()).ToUTF8());
        book2->SetDocuFlag(kDocuVisible, k.shown);
        CStr text;
        ASSERT_TRUE(CFormulaParser::ObjNameToText(imports, 1, &text, k.flags));
        EXPECT_EQ(text.ToUTF16(), k.named);
        const TCompiled again = Compile(text.ToUTF16() + u"C3");
        ASSERT_EQ(again.status, 0);
        EXPECT_EQ(again.tokens, c.tokens);
        EXPECT_EQ(again.addresses, c.addresses) << "the same element";
        CCalculator::CalcInterface(imports)->FreeReference(1);
    }
    book2->SetDocuFlag(kDocuVisible, false);
    CStr none;
    EXPECT_FALSE(CFormulaParser::ObjNameToText(imports, 9, &none, 0)) << "no such element";
    EXPECT_FALSE(CFormulaParser::ObjNameToText(imports, 0xFFFFFFFF, &none, 0));
}

TEST_F(FormulaDocumentsTest, AVirtualComponentIsNamedByTheNameItWasWrittenWith) {
    auto* module = new CCellModule;
    application->AddModule(module);
    const TCompiled c = Compile(u"'Not yet'!B7", kParseSylk);
    ASSERT_EQ(c.status, 0);
    CCalcVirtualList* list = CCalcModule::ModuleDoc(receiver, false)->VirtualList(false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(c.addresses.size(), 1u);
    EXPECT_EQ(c.addresses[0].Object(), list);
    CStr text;
    ASSERT_TRUE(CFormulaParser::ObjNameToText(list, 1, &text, kPrintQuoteIfNeeded | kPrintSylk));
    EXPECT_EQ(text.ToUTF16(), u"Not yet!");
    CStr quoted;
    ASSERT_TRUE(CFormulaParser::ObjNameToText(list, 1, &quoted, kPrintQuoteNames | kPrintSylk));
    EXPECT_EQ(quoted.ToUTF16(), u"\"Not yet\"!") << "SYLK quotes names with its second quote";
    const TCompiled again = Compile(quoted.ToUTF16() + u"B7", kParseSylk);
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(again.tokens, c.tokens);
    CStr none;
    EXPECT_FALSE(CFormulaParser::ObjNameToText(list, 5, &none, 0)) << "no such element";
    CCalculator::CalcInterface(list)->FreeReference(1);
    CCalculator::CalcInterface(list)->FreeReference(1);
    application->RemoveModule(module);
    module->Release();
}

TEST_F(FormulaDocumentsTest, TheReceiversOwnDocumentNamedIsAPlainReference) {
    TCompiled c = Compile(u"'Book1'!Other!C3");
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.addresses.size(), 1u);
    EXPECT_EQ(c.addresses[0].Object(), other);
    EXPECT_EQ(c.addresses[0].Part(), 3003u);
    EXPECT_EQ(book1->FileList(false), nullptr) << "no file list needed";
    // Named by its file, the same: the entry made for the file goes again.
    c = Compile(u"'/vorlano-formula-world/Book1.vld'!Other!B2");
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.addresses.size(), 1u);
    EXPECT_EQ(c.addresses[0].Object(), other);
    EXPECT_EQ(ValidEntries(book1->FileList(false)), 0);
}

// A document whose close has begun is read like a closed one; the receiver's own document,
// compiling from its own close, still names itself.
TEST_F(FormulaDocumentsTest, ADocumentWhoseCloseHasBegunIsNotReadButItsOwnFormulasStillAre) {
    book1->SetDocuFlag(kDocuAboutToBeClosed, true);
    for (const char16_t* text :
         {u"'Book1'!Other!C3", u"'/vorlano-formula-world/Book1.vld'!Other!B2"}) {
        const TCompiled c = Compile(text);
        ASSERT_EQ(c.status, 0);
        ASSERT_EQ(c.addresses.size(), 1u);
        EXPECT_EQ(c.addresses[0].Object(), other) << "a plain reference of its own";
    }
    EXPECT_EQ(ValidEntries(book1->FileList(false)), 0);
    book1->SetDocuFlag(kDocuAboutToBeClosed, false);

    // Another document closing: named by its name or its file, it reads as one not open.
    book2->SetDocuFlag(kDocuAboutToBeClosed, true);
    for (const std::u16string text :
         {u"'Book2'!Sales!C3", u"'/vorlano-formula-world/Book2.vld'!Sales!C3"}) {
        const std::string shown(text.begin(), text.end());
        EXPECT_EQ(Compile(text).status, kStatusFormulaNameNotFound) << shown;
        EXPECT_EQ(ValidEntries(book1->FileList(false)), 0) << shown;
    }
    CCalcModuleDocument* theirs = CCalcModule::ModuleDoc(book2, false);
    CCalcExportList* exports = theirs ? theirs->ExportList(false) : nullptr;
    EXPECT_TRUE(!exports || exports->Count() == 0) << "nothing exported from the closing one";
    book2->SetDocuFlag(kDocuAboutToBeClosed, false);
}

TEST_F(FormulaDocumentsTest, NamesThatFindNothingFailAndLeaveNoEntries) {
    struct TCase {
        std::u16string text;
        uint16_t flags;
        int32_t status;
    };
    const TCase cases[] = {
        // No document, no object, no file of that name open: nothing to read the reference.
        {u"'Nowhere'!Sales!C3", 0, kStatusFormulaNameNotFound},
        {u"'Book2'!Nobody!C3", 0, kStatusFormulaNameNotFound},
        // A file-list number that the list does not have is a file name like any other.
        {u"'_kTFileListIndex0009'!Sales!C3", 0, kStatusFormulaNameNotFound},
        // Another document that has no file cannot be linked.
    };
    for (const TCase& k : cases) {
        EXPECT_EQ(Compile(k.text, k.flags).status, k.status)
            << std::string(k.text.begin(), k.text.end());
        EXPECT_EQ(ValidEntries(book1->FileList(false)), 0)
            << std::string(k.text.begin(), k.text.end());
    }
    book2->SetFile(TFilePath());
    EXPECT_EQ(Compile(u"'Book2'!Sales!C3").status, kStatusFormulaFileList);
    EXPECT_EQ(ValidEntries(book1->FileList(false)), 0);
    EXPECT_EQ(CCalcModule::ModuleDoc(receiver, false)->ComponentName(1), u"")
        << "the name entered for it is gone again";
}

TEST_F(FormulaDocumentsTest, AFileListNumberNamesItsEntry) {
    CFileList* files = book1->FileList(true);
    TFileSpec file;
    file.SetNativePath(book2->File().PathString());
    ASSERT_EQ(files->Create(file, 0), 1);
    TCompiled c = Compile(u"'_kTFileListIndex0001'!Sales!B2");
    ASSERT_EQ(c.status, 0);
    CCalcImportList* imports = Imports();
    ASSERT_NE(imports, nullptr);
    int32_t linked = 0;
    imports->ComponentName(1, nullptr, &linked);
    EXPECT_EQ(linked, 1) << "the entry itself, not a new one";
    EXPECT_EQ(files->UseCountAt(1), 2) << "the entry's own use and the element's";
    EXPECT_EQ(files->FileTypeAt(1), sMivoDocumentType.TypeCode());
    EXPECT_EQ(CellOf(imports, 1), 2002u);
    // Lower-case digits name no entry.
    EXPECT_EQ(Compile(u"'_kTFileListIndex000a'!Sales!B2").status, kStatusFormulaNameNotFound);
}

TEST_F(FormulaDocumentsTest, InSylkAClosedDocumentsObjectIsImportedByName) {
    auto* module = new CCellModule;
    application->AddModule(module);
    const std::string path = "/vorlano-formula-world/Closed.vld";
    const std::u16string quoted = u"'" + std::u16string(path.begin(), path.end()) + u"'";
    TCompiled c = Compile(quoted + u"!Ledger!D4", kParseSylk);
    ASSERT_EQ(c.status, 0);
    CCalcImportList* imports = Imports();
    ASSERT_NE(imports, nullptr);
    std::u16string name;
    int32_t file = 0;
    imports->ComponentName(1, &name, &file);
    EXPECT_EQ(name, u"Ledger") << "the name as written";
    EXPECT_EQ(PathOf(book1->FileList(false), file), path);
    EXPECT_EQ(CellOf(imports, 1), 4004u);
    EXPECT_EQ(Compile(quoted + u"!Ledger!D4").status, kStatusFormulaNameNotFound)
        << "outside SYLK the object must be there";
    application->RemoveModule(module);
    module->Release();
}

TEST_F(FormulaDocumentsTest, StoredTokensMoveIntoAnotherDocument) {
    // A formula of Book2 on its own cells, compiled again for the receiver in Book1.
    TCompiled source = Compile(u"C3+B2", 0, sales);
    ASSERT_EQ(source.status, 0);
    ASSERT_EQ(source.parts, (std::vector<uint32_t>{3003, 2002}));

    TCompiled moved = Recompile(source, 0, receiver, sales);
    ASSERT_EQ(moved.status, 0);
    EXPECT_EQ(moved.code, source.code);
    EXPECT_EQ(moved.tokens, source.tokens);
    CCalcImportList* imports = Imports();
    ASSERT_NE(imports, nullptr);
    ASSERT_EQ(moved.addresses.size(), 2u);
    EXPECT_EQ(moved.addresses[0].Object(), imports);
    EXPECT_EQ(CellOf(imports, static_cast<int32_t>(moved.addresses[0].Part())), 3003u);
    EXPECT_EQ(CellOf(imports, static_cast<int32_t>(moved.addresses[1].Part())), 2002u);
    std::u16string name;
    int32_t file = 0;
    imports->ComponentName(1, &name, &file);
    EXPECT_EQ(name, u"Sales") << "the component's own name";
    EXPECT_EQ(PathOf(book1->FileList(false), file), book2->File().PathString());
    EXPECT_EQ(book1->FileList(false)->UseCountAt(file), 2) << "one use per element";

    // A component without a name cannot be linked: the reference is a bad one.
    sales->name.clear();
    EXPECT_NE(Recompile(source, 0, receiver, sales).status, 0);

    // The address parser moves its one address the same way.
    sales->name = u"Sales";
    CFormulaParser* addressParser = CFormulaParser::GetTAddressParser(0);
    addressParser->SetReceiver(TAddress(receiver, 0));
    Bytes address(sizeof(uintptr_t) + sizeof(uint32_t));
    const auto item = reinterpret_cast<uintptr_t>(TAddress(sales, 0).Item());
    const uint32_t part = 4004;
    std::memcpy(address.data(), &item, sizeof item);
    std::memcpy(address.data() + sizeof item, &part, sizeof part);
    TCompiled one = Run(addressParser, address, false);
    ASSERT_EQ(one.status, 0);
    ASSERT_EQ(one.addresses.size(), 1u);
    EXPECT_EQ(one.addresses[0].Object(), imports);
    EXPECT_EQ(CellOf(imports, static_cast<int32_t>(one.addresses[0].Part())), 4004u);
}

TEST_F(FormulaDocumentsTest, AVirtualReferenceMovesIntoTheOtherDocumentsVirtualList) {
    auto* module = new CCellModule;
    application->AddModule(module);
    // Book2's formula names a component that is not there yet.
    TCompiled source = Compile(u"Ghost!B7", kParseSylk, sales);
    ASSERT_EQ(source.status, 0);
    ASSERT_EQ(source.addresses.size(), 1u);
    CCalcModuleDocument* from = CCalcModule::ModuleDoc(sales, false);
    CCalcModuleDocument* to = CCalcModule::ModuleDoc(receiver, true);
    ASSERT_NE(from, nullptr);

    TCompiled moved = Recompile(source, 0, receiver, sales);
    ASSERT_EQ(moved.status, 0);
    ASSERT_EQ(moved.addresses.size(), 1u);
    CCalcVirtualList* list = to->VirtualList(false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(moved.addresses[0].Object(), list);
    EXPECT_EQ(to->ComponentName(list->ElementName(1)), u"Ghost");
    // Book2 keeps its own formula's use of the name, and no more.
    EXPECT_EQ(from->ComponentName(1), u"Ghost");
    CCalculator::CalcInterface(from->VirtualList(false))->FreeReference(source.addresses[0].Part());
    EXPECT_EQ(from->ComponentName(1), u"");
    application->RemoveModule(module);
    module->Release();
}

TEST_F(FormulaDocumentsTest, TransferDescriptorGivesLinksBackToAComponentTarget) {
    TCompiled c = Compile(u"'Book2'!Sales!C3");
    ASSERT_EQ(c.status, 0);
    CCalcImportList* imports = Imports();
    TObjAndRefDesc record;
    ASSERT_TRUE(CCalculator::CalcInterface(imports)->DataPartToDesc(1, &record));
    CFileList* files = book1->FileList(false);
    EXPECT_EQ(files->UseCountAt(1), 2);
    // Moved back onto the component in Book2 itself: the links in Book1 go, and a component
    // that is none of the program's components keeps nothing.
    EXPECT_FALSE(CCalcModuleDocument::TransferDescriptor(&record, book1, book2, sales));
    EXPECT_EQ(record.object, sales);
    EXPECT_EQ(record.fileIndex, 0);
    EXPECT_EQ(record.virtualIndex, 0);
    EXPECT_EQ(files->UseCountAt(1), 1);
    record.Release();
    // Into Book2's own import list, the file entry moves with the name.
    ASSERT_TRUE(CCalculator::CalcInterface(imports)->DataPartToDesc(1, &record));
    CCalcImportList* theirs = CCalcModule::ModuleDoc(sales, true)->ImportList(true);
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(CCalcModuleDocument::TransferDescriptor(&record, book1, book2, theirs));
    EXPECT_EQ(record.object, theirs);
    EXPECT_EQ(PathOf(book2->FileList(false), record.fileIndex), book2->File().PathString());
    EXPECT_EQ(CCalcModule::ModuleDoc(sales, false)->ComponentName(record.virtualIndex), u"Sales");
    EXPECT_EQ(files->UseCountAt(1), 1) << "Book1's use went with the record";
    record.Release();
    EXPECT_EQ(ValidEntries(book2->FileList(false)), 0);
}

TEST_F(FormulaDocumentsTest, TheModuleDocumentKeepsASpecialFunctionsData) {
    TCompiled c = Compile(u"\u00A7Two of them;54455354;A;10;0A0B;20;CC;0;(1;2)");
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.functions.size(), 1u);
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(receiver, false);
    const int32_t number = c.functions[0];
    auto read = [&](CCalcModuleDocument* m, int32_t n, uint32_t tag) {
        Sorvex::ITaggedAccess* data = m->AcquireFunctionData(n);
        uint8_t bytes[8] = {};
        const int32_t size = data ? data->GetData(tag, bytes, sizeof bytes) : -1;
        if (data) data->Release();
        return size < 0 ? Bytes() : Bytes(bytes, bytes + size);
    };
    Sorvex::ITaggedAccess* data = module->AcquireFunctionData(number);
    ASSERT_NE(data, nullptr);
    CStr name;
    ASSERT_NE(data->GetString(kTagFunctionName, &name, static_cast<int16_t>(kEncodingUnicode), 0),
              nullptr);
    EXPECT_EQ(name.ToUTF16(), u"Two of them");
    // What is changed through the access is kept.
    const uint8_t more = 0x5A;
    data->SetData(0x30, &more, 1);
    data->Release();
    EXPECT_EQ(read(module, number, 0x10), (Bytes{0x0A, 0x0B}));
    EXPECT_EQ(read(module, number, 0x20), (Bytes{0xCC}));
    EXPECT_EQ(read(module, number, 0x30), (Bytes{0x5A}));

    // The same function written plainly is the same number and keeps the data it has.
    const Bytes kept = module->FunctionData(number);
    TCompiled plain = Compile(u"TWO(3;4)+SUM(1)");
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.functions[0], number);
    EXPECT_EQ(module->FunctionData(number), kept);
    // An ordinary function keeps its name and description, none of a group's data.
    EXPECT_TRUE(read(module, plain.functions[1], CTestGroup::kTagTestData).empty());
    EXPECT_FALSE(read(module, plain.functions[1], kTagFunctionName).empty());
    EXPECT_EQ(module->AcquireFunctionData(0), nullptr);
    EXPECT_EQ(module->AcquireFunctionData(module->FunctionCount() + 1), nullptr);

    // Compiled again for a receiver in Book2, the function brings its data there.
    TCompiled moved = Recompile(c, 0, sales);
    ASSERT_EQ(moved.status, 0);
    CCalcModuleDocument* theirs = CCalcModule::ModuleDoc(sales, false);
    ASSERT_NE(theirs, nullptr);
    ASSERT_EQ(moved.functions.size(), 1u);
    EXPECT_EQ(theirs->FunctionData(moved.functions[0]), kept);
}

} // namespace
