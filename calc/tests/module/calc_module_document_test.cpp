// The calculation module document: finding and caching it, its settings from the document's
// properties, its formula lists, the pending formulas it stores and recalculates (damaged
// blocks included), its clone and the module's properties and descriptor modules.
#include "calc/dependency/dependency_store.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_parser.h"
#include "calc/parser/scanner_operator_table.h"
#include "calc/functions/docu_function_list.h"
#include "calc/functions/function_category_list.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/lists/ind_list.h"
#include "core/lists/var_list.h"
#include "storage/item_containers/task_progress.h"
#include "storage/testing/clean_clusters_check.h"
#include "transfer/files/file_list.h"
#include "calc/interpreter/formula_iterator.h"
#include "calc/tests/formula/formula_components.h"
#include "calc/module/calc_export_list.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/module/global_imp_exp_list.h"
#include "calc/formula/formula_conversion.h"
#include "calc/formula/old_formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "calc/tests/formula/formula_fixture.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic_statistics.h"
#include "core/persistence/cluster.h"
#include "core/services/service_registry.h"
#include "core/services/timer_service.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "core/kernel/message.h"
#include "core/tests/cluster_item_bytes.h"
#include "storage/item_addresses/address.h"
#include "storage/item_containers/bento_container.h"
#include "core/tests/child_process.h"
#include "core/streams/file_stream.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/tests/transfer_test_support.h"
#include "storage/testing/memory_cluster_store.h"
#include "core/tests/live_observers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The exchange list is the program's: each test that makes it lets it go again.
struct TExchangeScope {
    ~TExchangeScope() { CGlobalImpExpList::Close(); }
};

// A formula service that records which formulas it recalculates.
class TRecordingService final : public CFormulaService {
public:
    void RecalcDependee(CObject* component, uint32_t part, bool now) override {
        recalculated.emplace_back(component, part);
        CFormulaService::RecalcDependee(component, part, now);
    }
    void DocumentOpened(CDocument* document) override {
        events.emplace_back("opened", document);
        CFormulaService::DocumentOpened(document);
    }
    void DocumentShown(CDocument* document) override {
        events.emplace_back("shown", document);
        CFormulaService::DocumentShown(document);
    }
    void DocumentClosed(CDocument* document) override { events.emplace_back("closed", document); }
    void ChangeTAddress(TAddress* from, TAddress* to, bool, TAddressFilter) override {
        moved.emplace_back(*from, *to);
    }
    void DocumentFileSaved(CDocument* document) override { events.emplace_back("saved", document); }
    void DocumentFileChanged(CDocument* document, const TFileSpec& file) override {
        events.emplace_back("file " + file.NativePath(), document);
    }
    std::vector<std::pair<CObject*, uint32_t>> recalculated;
    std::vector<std::pair<std::string, CDocument*>> events;
    std::vector<std::pair<TAddress, TAddress>> moved;
};

// A module that supports one descriptor kind and counts how often it is asked.
class TCountingModule final : public CMivoModule {
public:
    explicit TCountingModule(uint32_t kind) : CMivoModule(0), kind(kind) {}
    bool SupportsDescriptorKind(uint32_t k) override {
        ++asked;
        return k == kind;
    }
    bool EqualDescriptors(const TReferenceDesc*, const TReferenceDesc*) override {
        ++compared;
        return true;
    }
    uint32_t kind;
    int asked = 0;
    int compared = 0;
};

class CalcModuleDocumentTest : public FormulaTest {
protected:
    void SetUp() override {
        FormulaTest::SetUp();
        book1 = world->document;
        book2 = world->book2;
        service = new TRecordingService;
        CMivoService::RegisterService(service, kServiceCalculator);
    }
    void TearDown() override {
        CMivoService::RegisterService(nullptr, kServiceCalculator);
        service->Release();
        CCalcModule::ForgetRefModules();
        FormulaTest::TearDown();
    }

    CCalcModuleDocument* Module(CMivoDocument* document, CMemoryClusterStore* store) {
        CCalcModuleDocument* module = CCalcModule::ModuleDoc(document);
        module->SetStore(store);
        return module;
    }

    // The main list with five formulas and two component formula lists with four each.
    struct TLists {
        CFormulaList* main;
        CFormulaList* second;
        CFormulaList* third;
    };
    TLists MakeLists(CCalcModuleDocument* module) {
        TLists lists{};
        lists.main = module->CreateFormulaList(nullptr, kCalcListDocuments | kCalcListMake, 0);
        lists.second = module->CreateFormulaList(receiver, 0, 0);
        lists.third = module->CreateFormulaList(other, 0, 0);
        const uint8_t code[] = {1, 2, 3};
        for (int i = 0; i < 5; ++i)
            lists.main->AddFormula(code, sizeof code);
        for (int i = 0; i < 4; ++i) {
            lists.second->AddFormula(code, sizeof code);
            lists.third->AddFormula(code, sizeof code);
        }
        return lists;
    }

    // The pending formulas the module document writes: the whole entry.
    static Bytes Written(CCalcModuleDocument* module) {
        TempRef<TTempStream> stream(new TTempStream);
        TFEFlattenPB pb;
        pb.stream = stream.Get();
        module->FlattenExtra(kFlattenWriteExtra, &pb);
        Bytes bytes(static_cast<size_t>(stream->GetPos()));
        stream->SetPos(0);
        if (!bytes.empty()) stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
        return bytes;
    }
    // Reads the entries back into a module document as a cluster reader does.
    static void Read(CCalcModuleDocument* module, const Bytes& entries) {
        TempRef<TTempStream> stream(new TTempStream);
        if (!entries.empty()) stream->Write(static_cast<int32_t>(entries.size()), entries.data());
        stream->SetPos(0);
        TFEFlattenPB pb;
        pb.stream = stream.Get();
        pb.inFieldWalk = true;
        pb.regionStart = 0;
        pb.regionEnd = static_cast<int32_t>(entries.size());
        module->FlattenExtra(kFlattenReadExtra, &pb);
    }

    CMivoDocument* book1 = nullptr;
    CMivoDocument* book2 = nullptr;
    TRecordingService* service = nullptr;
};

TEST_F(CalcModuleDocumentTest, LookupNeverCreatesAndLeavesTheCache) {
    CCalcModuleDocument* first = CCalcModule::ModuleDoc(book1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CCalcModule::sCacheDocument, book1);
    EXPECT_EQ(CCalcModule::LookupModuleDoc(book2), nullptr);
    EXPECT_EQ(CCalcModule::LookupModuleDoc(world->sales), nullptr);
    EXPECT_EQ(CCalcModule::sCacheDocument, book1);
    EXPECT_EQ(CCalcModule::sCacheModuleDocument, first);
    EXPECT_EQ(CCalcModule::LookupModuleDoc(nullptr), nullptr);
    EXPECT_EQ(CCalcModule::ModuleDoc(static_cast<CObject*>(nullptr)), nullptr);
    // The document holds its module document as a behaviour found by the module's kind.
    EXPECT_EQ(book1->LookupModuleDocument(kCCalcModuleClassTag), first);
    EXPECT_EQ(book1->FindBehavior(kCCalcModuleDocumentClassTag), first);
}

TEST_F(CalcModuleDocumentTest, AlternatingDocumentsRefreshTheCacheAndAGoneModuleLeavesIt) {
    CCalcModuleDocument* first = CCalcModule::ModuleDoc(book1);
    CCalcModuleDocument* second = CCalcModule::ModuleDoc(book2);
    ASSERT_NE(first, second);
    EXPECT_EQ(CCalcModule::sCacheModuleDocument, second);
    EXPECT_EQ(CCalcModule::LookupModuleDoc(book1), first);
    EXPECT_EQ(CCalcModule::sCacheDocument, book1);
    EXPECT_EQ(CCalcModule::ModuleDoc(book2, false), second);
    EXPECT_EQ(CCalcModule::sCacheDocument, book2);
    // The document lets its module document go: the cache forgets it, and a new one is made.
    book2->RemoveModuleDocument(kCCalcModuleClassTag);
    EXPECT_EQ(CCalcModule::sCacheDocument, nullptr);
    EXPECT_EQ(CCalcModule::sCacheModuleDocument, nullptr);
    EXPECT_EQ(CCalcModule::LookupModuleDoc(book2), nullptr);
    CCalcModuleDocument* again = CCalcModule::ModuleDoc(book2);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(CCalcModule::LookupModuleDoc(book2), again);
}

// The calculation module document that its document lets go of (as the module does when the
// document closes) no longer observes it: no notice reaches it, and the document holds nothing
// of it (no zombie hold that keeps its memory). One held by someone else lives on unobserving.
TEST_F(CalcModuleDocumentTest, AModuleDocumentLetGoOfNoLongerObservesItsDocument) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(book2);
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(live_observers::Observes(book2, module));
    EXPECT_EQ(module->ZombieCount(), 1) << "held by the document's observation";
    module->AddRef(); // held past its leaving
    TempRef<CCalcModuleDocument> held(module);
    book2->RemoveModuleDocument(kCCalcModuleClassTag);
    EXPECT_EQ(module->Document(), nullptr);
    EXPECT_FALSE(live_observers::Observes(book2, module));
    EXPECT_EQ(module->ZombieCount(), 0);
}

TEST_F(CalcModuleDocumentTest, AnUnsupportedKindIsLookedUpOnceAndComparedBySizeAndBytes) {
    auto* application = new CApplication;
    auto* module = new TCountingModule(0x12340042);
    application->AddModule(module);
    const uint32_t unsupported = 0x55550042;
    EXPECT_EQ(CCalcModule::ReferenceModule(unsupported), nullptr);
    EXPECT_EQ(module->asked, 1);
    EXPECT_EQ(CCalcModule::ReferenceModule(unsupported), nullptr);
    EXPECT_EQ(module->asked, 1);
    EXPECT_EQ(CCalcModule::ReferenceModule(0x12340042), module);
    EXPECT_EQ(CCalcModule::ReferenceModule(0x12340042), module);
    EXPECT_EQ(module->asked, 2);

    auto make = [](uint32_t kind, std::vector<uint8_t> data) {
        TReferenceDesc* d = TReferenceDesc::New(static_cast<uint16_t>(data.size()));
        d->Set(kind, 0, 0);
        d->AddData(data.data(), static_cast<uint16_t>(data.size()));
        return d;
    };
    TReferenceDesc* a = make(unsupported, {1, 2, 3, 4});
    TReferenceDesc* same = make(unsupported, {1, 2, 3, 4});
    TReferenceDesc* other = make(unsupported, {1, 2, 3, 5});
    TReferenceDesc* longer = make(unsupported, {1, 2, 3, 4, 0, 0});
    TReferenceDesc* supported = make(0x12340042, {1});
    TReferenceDesc* supported2 = make(0x12340042, {2, 2});
    EXPECT_TRUE(CCalcModule::DescriptorsAreEqual(a, same));
    EXPECT_FALSE(CCalcModule::DescriptorsAreEqual(a, other));
    EXPECT_FALSE(CCalcModule::DescriptorsAreEqual(a, longer));
    EXPECT_FALSE(CCalcModule::DescriptorsAreEqual(a, supported));
    EXPECT_FALSE(CCalcModule::DescriptorsAreEqual(a, nullptr));
    // The kind's module decides for its own kinds.
    EXPECT_TRUE(CCalcModule::DescriptorsAreEqual(supported, supported2));
    EXPECT_EQ(module->compared, 1);
    EXPECT_EQ(module->asked, 2);
    for (TReferenceDesc* d : {a, same, other, longer, supported, supported2})
        Free(d);
    application->RemoveModule(module);
    module->Release();
    application->Release();
}

TEST_F(CalcModuleDocumentTest, SettingsComeFromTheDocumentPropertiesAndTheirDefaults) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(book1);
    EXPECT_TRUE(module->AutoCalculation());
    EXPECT_FALSE(module->IterationsOn());
    TIterParams untouched;
    untouched.mode = 77;
    untouched.absoluteTolerance = -1;
    untouched.relativeTolerance = -2;
    TIterParams params = untouched;
    EXPECT_EQ(module->GetIterInformation(&params), 0);
    EXPECT_EQ(params.mode, 77);
    EXPECT_EQ(params.absoluteTolerance, -1);
    EXPECT_EQ(params.relativeTolerance, -2);

    TValue on(kTypeBoolean, 1);
    // The document's change notice reaches the service, which has the settings read again.
    book1->SetDocuProperty(kDocuPropIterationsOn, &on);
    EXPECT_TRUE(module->IterationsOn());
    params = untouched;
    EXPECT_EQ(module->GetIterInformation(&params), 100);
    EXPECT_EQ(params.mode, 4);
    EXPECT_DOUBLE_EQ(params.absoluteTolerance, 0.01);
    EXPECT_DOUBLE_EQ(params.relativeTolerance, 655 / 65536.0);

    struct TCase {
        double absolute;
        int32_t relativeFixed;
        int32_t mode;
    };
    const TCase cases[] = {{0.5, 0x8000, 4}, {0.5, 0, 1}, {0, 0x8000, 2}, {0, 0, 0}};
    for (const TCase& c : cases) {
        TValue absolute(kTypeDouble, &c.absolute, sizeof c.absolute, false);
        TValue relative(kTypeFixed1616, static_cast<uint32_t>(c.relativeFixed));
        TValue iterations(kTypeInt16, 7);
        book1->SetDocuProperty(kDocuPropMaxAbsoluteChange, &absolute);
        book1->SetDocuProperty(kDocuPropMaxRelativeChange, &relative);
        book1->SetDocuProperty(kDocuPropMaxIterations, &iterations);
        service->DocuPropChanged(kDocuPropMaxRelativeChange, book1);
        params = untouched;
        EXPECT_EQ(module->GetIterInformation(&params), 7) << c.mode;
        EXPECT_EQ(params.mode, c.mode);
        EXPECT_DOUBLE_EQ(params.absoluteTolerance, c.absolute);
        EXPECT_DOUBLE_EQ(params.relativeTolerance, c.relativeFixed / 65536.0);
    }

    // Everything but automatic calculation goes over to another module document.
    TValue off(kTypeBoolean, 0);
    book1->SetDocuProperty(kDocuPropAutoCalculation, &off);
    service->DocuPropChanged(kDocuPropAutoCalculation, book1);
    CCalcModuleDocument* to = CCalcModule::ModuleDoc(book2);
    module->TransferIterInfo(to);
    EXPECT_TRUE(to->IterationsOn());
    EXPECT_EQ(to->MaxIterations(), 7);
    EXPECT_TRUE(to->AutoCalculation());
    EXPECT_FALSE(module->AutoCalculation());
}

TEST_F(CalcModuleDocumentTest, FormulaListsAreNumberedAndNeverMadeByLookingThemUp) {
    CCalcModuleDocument* module = Module(book1, world->container);
    EXPECT_EQ(module->FormulaList(1), nullptr);
    EXPECT_EQ(module->FormulaList(0), nullptr);
    EXPECT_EQ(module->FormulaList(-1), nullptr);
    EXPECT_EQ(module->CreateFormulaList(nullptr, kCalcListDocuments, 0), nullptr);
    EXPECT_EQ(module->FormulaList(1), nullptr);
    TLists lists = MakeLists(module);
    EXPECT_EQ(module->FormulaList(1), lists.main);
    EXPECT_EQ(module->FormulaList(2), lists.second);
    EXPECT_EQ(module->FormulaList(3), lists.third);
    EXPECT_EQ(module->FormulaList(4), nullptr);
    EXPECT_EQ(module->FormulaList(0), nullptr);
    EXPECT_EQ(lists.main->ListOwner(), nullptr);
    EXPECT_EQ(lists.second->ListOwner(), receiver);
    // The main list is made once.
    EXPECT_EQ(module->CreateFormulaList(receiver, kCalcListDocuments | kCalcListMake, 0),
              lists.main);
    module->DeleteFormulaList(lists.second);
    EXPECT_EQ(module->FormulaList(2), lists.third);
    EXPECT_EQ(module->ComponentFormulaListCount(), 1);
    // The document's dependency store: made only when asked to, one use for the caller.
    EXPECT_EQ(module->CreateDepStore(receiver, kCalcListDocuments), nullptr);
    CDependencyStore* store = module->CreateDepStore(receiver, kCalcListDocuments | kCalcListMake);
    ASSERT_NE(store, nullptr);
    store->ClusterItem()->Release();
    CDependencyStore* again = module->CreateDepStore(receiver, kCalcListDocuments);
    EXPECT_EQ(again, store);
    again->ClusterItem()->Release();
}

TEST_F(CalcModuleDocumentTest, ListsAreMadeOnDemandInClustersOfTheirOwn) {
    CCalcModuleDocument* module = Module(book1, world->container);
    EXPECT_EQ(module->ExportList(false), nullptr);
    EXPECT_EQ(module->ImportList(false), nullptr);
    EXPECT_EQ(module->VirtualList(false), nullptr);
    CCalcExportList* exports = module->ExportList(true);
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(module->ExportList(false), exports);
    EXPECT_EQ(exports->Module(), module);
    EXPECT_NE(exports->ClusterItem(), nullptr);
    EXPECT_EQ(exports->AddExport(0x1234, 3), 1);
    uint32_t key = 0;
    uint16_t name = 0;
    EXPECT_TRUE(exports->ExportAt(1, &key, &name));
    EXPECT_EQ(key, 0x1234u);
    EXPECT_EQ(name, 3);
    EXPECT_FALSE(exports->ExportAt(2, &key, &name));
    CCalcImportList* imports = module->ImportList(true);
    ASSERT_NE(imports, nullptr);
    EXPECT_NE(imports->ClusterItem(), exports->ClusterItem());
    // A module document without a store to put them in makes none.
    EXPECT_EQ(CCalcModule::ModuleDoc(book2)->ExportList(true), nullptr);

    // The component names: use-counted, entered once whatever their case.
    EXPECT_EQ(module->VirtCompList(false), nullptr);
    const uint16_t sales = module->EnterComponentName(u"Sales");
    ASSERT_NE(sales, 0);
    CStrList* names = module->VirtCompList(false);
    ASSERT_NE(names, nullptr);
    EXPECT_NE(names->ClusterItem(), nullptr);
    EXPECT_EQ(module->EnterComponentName(u"SALES"), sales);
    EXPECT_EQ(names->UseCountAt(sales), 2);
    EXPECT_EQ(module->EnterComponentName(u""), 0);
    const uint16_t costs = module->EnterComponentName(u"Costs");
    EXPECT_NE(costs, sales);
    // Looking a name up takes no use and enters no name.
    EXPECT_EQ(module->FindComponentName(u"sales"), sales);
    EXPECT_EQ(names->UseCountAt(sales), 2);
    const int32_t before = names->Count();
    EXPECT_EQ(module->FindComponentName(u"Nowhere"), 0);
    EXPECT_EQ(module->FindComponentName(u""), 0);
    EXPECT_EQ(names->Count(), before);
    module->ReleaseComponentName(sales);
    EXPECT_EQ(module->ComponentName(sales), u"Sales");
    module->ReleaseComponentName(sales);
    EXPECT_EQ(module->ComponentName(sales), u"");
    EXPECT_FALSE(module->UseComponentName(sales));
    // The freed number is used again.
    EXPECT_EQ(module->EnterComponentName(u"Profit"), sales);
    EXPECT_EQ(module->ComponentName(costs), u"Costs");
    // Without a store the names are kept all the same.
    CCalcModuleDocument* alone = CCalcModule::ModuleDoc(book2);
    const uint16_t n = alone->EnterComponentName(u"Sales");
    EXPECT_NE(n, 0);
    EXPECT_EQ(alone->VirtCompList(false)->ClusterItem(), nullptr);
    EXPECT_EQ(alone->ComponentName(n), u"Sales");
}

TEST_F(CalcModuleDocumentTest, PendingFormulasAreSavedReopenedAndRecalculated) {
    CCalcModuleDocument* module = Module(book1, world->container);
    TLists lists = MakeLists(module);
    // Nothing pending: nothing written.
    EXPECT_TRUE(Written(module).empty());
    lists.main->SetDirty(2, true);
    lists.main->SetDirty(5, true);
    lists.third->SetDirty(1, true);
    lists.third->SetDirty(4, true);
    const Bytes entry = Written(module);
    ASSERT_EQ(entry.size(), 16u);
    uint32_t tag = 0;
    std::memcpy(&tag, entry.data(), 4);
    EXPECT_EQ(tag, kEntryPendingFormulas);
    // The pseudo-packed length (the four-byte form), then list 0 with 2 and 5, list 2 with 1
    // and 4, as differences.
    EXPECT_EQ(Bytes(entry.begin() + 4, entry.end()),
              (Bytes{0xC0, 0, 0, 8, 0, 2, 2, 3, 2, 2, 1, 3}));

    // Reopened: the second document's module document reads the block and recalculates those
    // formulas when the document is shown.
    CCalcModuleDocument* reopened = Module(book2, world->container2);
    TLists same = MakeLists(reopened);
    Read(reopened, entry);
    EXPECT_EQ(reopened->PendingSize(), 8u);
    service->DocumentShown(book2);
    using TCall = std::pair<CObject*, uint32_t>;
    EXPECT_EQ(
        service->recalculated,
        (std::vector<TCall>{{same.main, 2}, {same.main, 5}, {same.third, 1}, {same.third, 4}}));
    EXPECT_EQ(reopened->PendingSize(), 0u);
    // Recalculated formulas are no longer pending.
    service->recalculated.clear();
    for (uint32_t n : {2u, 5u})
        service->RecalcDependee(lists.main, n, true);
    for (uint32_t n : {1u, 4u})
        service->RecalcDependee(lists.third, n, true);
    EXPECT_TRUE(Written(module).empty());
}

TEST_F(CalcModuleDocumentTest, ADamagedPendingBlockIsDroppedWithoutReadingPastIt) {
    CCalcModuleDocument* module = Module(book1, world->container);
    TLists lists = MakeLists(module);
    struct TCase {
        Bytes block;
        std::vector<uint32_t> recalculated; // of the main list
    };
    const TCase cases[] = {
        {{0, 2, 1, 3}, {1, 4}},         // sound
        {{0, 6, 1, 1, 1, 1, 1, 1}, {}}, // more formulas than the list has
        {{0, 0}, {}},                   // no formula
        {{7, 1, 1}, {}},                // no such list
        {{0xFF, 1, 1}, {}},             // no such list either
        {{0, 2, 1, 0}, {1}},            // a difference of 0
        {{0, 3, 1}, {1}},               // the count runs past the end
        {{0, 1, 0xC0}, {}},             // a packed number runs past the end
        {{0, 1, 0x86}, {}},             // so does a two-byte one
        {{0, 1, 6}, {}},                // past the list's last formula
        {{0, 2, 4, 2}, {4}},            // so is the second
        {{0}, {}},                      // the count is missing
    };
    for (const TCase& c : cases) {
        service->recalculated.clear();
        module->SetPendingBlock(c.block.data(), static_cast<uint32_t>(c.block.size()));
        module->RecalcMoreFormulas();
        std::vector<uint32_t> got;
        for (const auto& [list, n] : service->recalculated) {
            EXPECT_EQ(list, lists.main);
            got.push_back(n);
        }
        EXPECT_EQ(got, c.recalculated) << testing::PrintToString(c.block);
        EXPECT_EQ(module->PendingSize(), 0u);
    }
    // An entry whose length runs past its region is refused by the reader, keeping nothing.
    const Bytes entry = {0x01, 0x54, 0xF0, 0x17, 0x05, 0, 1, 1};
    Bytes machine = entry;
    const uint32_t tag = kEntryPendingFormulas;
    std::memcpy(machine.data(), &tag, 4);
    EXPECT_EQ(ErrorStatusOf([&] { Read(module, machine); }), kStatusBadCluster);
    EXPECT_EQ(module->PendingSize(), 0u);
}

// A block read and not yet recalculated whose numbers run past what the packed form holds
// (damage: no list or formula has such a number) is merged with the dirty formulas as far as it
// is sound, so that the save writes rather than fails (found by the module document fuzzer).
TEST_F(CalcModuleDocumentTest, AWaitingPendingBlockIsMergedAsFarAsItIsSound) {
    CCalcModuleDocument* module = Module(book1, world->container);
    TLists lists = MakeLists(module);
    lists.main->SetDirty(2, true);
    struct TCase {
        Bytes block;
        Bytes written; // after the entry's tag and length
    };
    const TCase cases[] = {
        {{0, 1, 4}, {0, 2, 2, 2}},                                              // sound: 2 and 4
        {{0, 1, 0xFF}, {0, 1, 2}},                                              // a formula past it
        {{0xFF, 1, 1}, {0, 1, 2}},                                              // a list past it
        {{0, 2, 0xFE, 0xFF, 0xFF, 0xFF, 1}, {0, 2, 2, 0xFE, 0xFF, 0xFF, 0xFD}}, // the second
    };
    for (const TCase& c : cases) {
        module->SetPendingBlock(c.block.data(), static_cast<uint32_t>(c.block.size()));
        Bytes entry;
        EXPECT_EQ(ErrorStatusOf([&] { entry = Written(module); }), 0)
            << testing::PrintToString(c.block);
        ASSERT_GE(entry.size(), 8u);
        EXPECT_EQ(Bytes(entry.begin() + 8, entry.end()), c.written)
            << testing::PrintToString(c.block);
        module->RecalcMoreFormulas();
    }
}

TEST_F(CalcModuleDocumentTest, TheOldFormsPendingDataArePassedOverAfterTheRawPart) {
    CCalcModuleDocument* module = Module(book1, world->container);
    struct TCase {
        Bytes stored;     // what follows the raw part
        bool skipOldData; // the reader asks for it
        int32_t after;    // the position afterwards, -1 for a damaged length
    };
    const TCase cases[] = {
        {{3, 0xAA, 0xBB, 0xCC, 0x77}, true, 4}, {{0, 0x77}, true, 1},
        {{0x80, 2, 1, 2, 0x77}, true, 4}, // a two-byte packed length
        {{3, 0xAA, 0xBB, 0xCC}, false, 0},      {{5, 0xAA, 0xBB}, true, -1},
        {{0xC0, 0x7F, 0xFF, 0xFF}, true, -1},   {{0x80}, true, -1}, // the length itself cut
    };
    for (const TCase& c : cases) {
        TempRef<TTempStream> stream(new TTempStream);
        stream->Write(static_cast<int32_t>(c.stored.size()), c.stored.data());
        stream->SetPos(0);
        TFEFlattenPB pb;
        pb.stream = stream.Get();
        pb.skipOldData = c.skipOldData;
        if (c.after < 0) {
            EXPECT_NE(ErrorStatusOf([&] { module->FlattenExtra(kFlattenRawRead, &pb); }), 0)
                << c.stored.size();
            continue;
        }
        module->FlattenExtra(kFlattenRawRead, &pb);
        EXPECT_EQ(stream->GetPos(), c.after) << c.stored.size();
    }
    // Without a block (a read that failed) nothing is read.
    module->FlattenExtra(kFlattenRawRead, nullptr);
}

TEST_F(CalcModuleDocumentTest, ModulePropertiesTakeAnIndexFromOneToThree) {
    CCalcModule module;
    EXPECT_EQ(CCalcModule::sCalcModule, &module);
    TValue out(kTypeInt32, 42);
    for (uint32_t bad : {0u, 4u}) {
        TValue index(kTypeIndex, bad);
        EXPECT_EQ(module.GetProperty(kPropCollectionName, &out, &index, false),
                  kStatusBadCollectionIndex);
        EXPECT_EQ(out.typeId, kTypeInt32);
        EXPECT_EQ(out.payload, 42u);
    }
    EXPECT_EQ(module.GetProperty(kPropCollectionCount, &out, nullptr, false), 0);
    EXPECT_EQ(out.typeId, kTypeIndex);
    EXPECT_EQ(out.payload, 3u);
    TValue two(kTypeIndex, 2);
    TValue name;
    EXPECT_EQ(module.GetProperty(kPropObjectName, &name, &two, false), 0);
    TempRef<CStr> text(static_cast<CStr*>(name.AcquireObject(kCStrClassTag)));
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_EQ(text->ToUTF16(), u"Function groups");
    TValue kind;
    EXPECT_EQ(module.GetProperty(kPropCollectionKind, &kind, &two, false), 0);
    EXPECT_EQ(kind.typeId, kTypeUInt16);
    EXPECT_EQ(kind.payload, 1u);
    // With a null output the tags are answered without output.
    EXPECT_EQ(module.GetProperty(kPropCollectionName, nullptr, &two, false), 0);
}

TEST_F(CalcModuleDocumentTest, ClonesCarryTheSettingsAndRefuseOtherKinds) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(book1);
    TValue on(kTypeBoolean, 1);
    book1->SetDocuProperty(kDocuPropIterationsOn, &on);
    TValue off(kTypeBoolean, 0);
    book1->SetDocuProperty(kDocuPropAutoCalculation, &off);
    service->DocuPropChanged(kDocuPropIterationsOn, book1);

    TClonePB refused;
    refused.value1 = 17;
    refused.destination = book2;
    EXPECT_EQ(ErrorStatusOf([&] { module->Clone(&refused); }), kStatusCloneRequestRefused);
    EXPECT_EQ(refused.result, nullptr);

    for (uint32_t kind : {0u, 0x51040u}) {
        TClonePB pb;
        pb.value1 = kind;
        pb.destination = book2;
        CObject* made = module->Clone(&pb);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->IsA(kCCalcModuleDocumentClassTag));
        auto* clone = static_cast<CCalcModuleDocument*>(made);
        EXPECT_EQ(clone->Document(), book2);
        EXPECT_TRUE(clone->IterationsOn());
        EXPECT_FALSE(clone->AutoCalculation());
        EXPECT_EQ(clone->FormulaList(1), nullptr);
        // The copy follows its own document's properties.
        book2->SetDocuProperty(kDocuPropIterationsOn, &off);
        EXPECT_FALSE(clone->IterationsOn());
        made->Release();
    }
    TClonePB pieceWithValue;
    pieceWithValue.value1 = 0x51040;
    pieceWithValue.value2 = 3;
    EXPECT_EQ(ErrorStatusOf([&] { module->Clone(&pieceWithValue); }), kStatusCloneRequestRefused);
}

TEST_F(CalcModuleDocumentTest, DocumentsOfTheFirstFormatAreConvertedWhenOpened) {
    CCalcModuleDocument* module = Module(book1, world->container);
    MakeLists(module);
    book1->SetDocuVersion("Vorlano", 2, 0);
    module->Opened(0);
    EXPECT_NE(module->FormulaList(1), nullptr);
    book1->SetDocuVersion("Vorlano", 1, 3);
    int major = 0;
    int minor = 0;
    EXPECT_TRUE(book1->GetDocuVersion("Vorlano", &major, &minor));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 3);
    EXPECT_FALSE(book1->GetDocuVersion("Other", &major, &minor));
    EXPECT_EQ(major, 0);
    module->Opened(0);
    EXPECT_EQ(module->FormulaList(1), nullptr);
    EXPECT_EQ(module->FormulaList(2), nullptr);
}

TEST(OldNames, UnpackCountedNamesWithinTheirBytes) {
    struct TCase {
        Bytes bytes;
        std::u16string name;
        uint32_t taken;
    };
    const TCase cases[] = {
        {{0x83, 'A', 'B', 'C'}, u"ABC", 4},
        {{0x00, 0x01, 0x00, 0x41}, u"A", 4},
        {{0x00, 0x02, 0x20, 0xAC, 0x00, 0x42, 0xFF}, u"\u20ACB", 6},
        {{0x81, 'x', 'y'}, u"x", 2},
        {{0x80, 'x'}, u"", 0},        // a count of 0
        {{0x00, 0x00, 0x41}, u"", 0}, // a count of 0
        {{0x84, 'A', 'B'}, u"", 0},   // cut short
        {{0x00, 0x02, 0x00, 0x41, 0x00}, u"", 0},
        {{0x81}, u"", 0},
        {{}, u"", 0},
    };
    for (const TCase& c : cases) {
        std::u16string name = u"left over";
        EXPECT_EQ(UnpackOldName(static_cast<int32_t>(c.bytes.size()), c.bytes.data(), &name),
                  c.taken)
            << c.bytes.size();
        EXPECT_EQ(name, c.name);
    }
}

namespace {

// A module that knows old descriptor kind 7: the new descriptor is of its kind with the old
// data.
class TConvertingModule final : public CMivoModule {
public:
    TConvertingModule() : CMivoModule(0) {}
    TReferenceDesc* ConvertToNewDescriptor(uint8_t oldKind, const void* data,
                                           int32_t size) override {
        ++asked;
        if (oldKind != 7 || size < 0 || size > 0xFFFF) return nullptr;
        TReferenceDesc* d = TReferenceDesc::New(static_cast<uint16_t>(size));
        d->Set(kNewKind, 0, 0x21);
        d->AddData(data, static_cast<uint16_t>(size));
        return d;
    }
    static constexpr uint32_t kNewKind = 0x12340042;
    int asked = 0;
};

Bytes DescData(CCalcModuleList* list, int32_t element, uint32_t* kind) {
    TReferenceDesc* d = list->CopyElementDesc(element);
    if (!d) return {};
    *kind = d->kind;
    uint16_t size = 0;
    const uint8_t* data = d->GetDataPtr(&size);
    Bytes out(data, data + size);
    Free(d);
    return out;
}

} // namespace

TEST_F(CalcModuleDocumentTest, TheOldFormsListsAreConvertedWithTheDocument) {
    auto* application = new CApplication;
    auto* converting = new TConvertingModule;
    application->AddModule(converting);
    CCalcModuleDocument* module = Module(book1, world->container);
    MakeLists(module);
    // Imports of the old form: file, key, 4 bytes, name, descriptor {kind, byte, data}.
    CCalcImportList* imports = module->ImportList(true);
    const Bytes oldImports[] = {
        {0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0x85, 'S', 'a', 'l', 'e', 's', 7, 0, 1, 2},
        {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x81, 'X', 9, 0, 1},           // a kind no module knows
        {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x85, 'S', 'a'},               // the name cut short
        {0, 0, 1, 0, 0, 0},                                           // shorter than its head
        {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x43, 7, 0}, // no data
    };
    for (const Bytes& b : oldImports)
        imports->InsertInOrder(b.data(), static_cast<uint32_t>(b.size()));
    // Missing components of the old form: 4 bytes, number in the old names, descriptor.
    CCalcVirtualList* virtuals = module->VirtualList(true);
    const Bytes oldVirtuals[] = {{0, 0, 0, 0, 1, 0, 7, 0, 5}, {0, 0, 0, 0, 9, 0, 7, 0, 5}};
    for (const Bytes& b : oldVirtuals)
        virtuals->InsertInOrder(b.data(), static_cast<uint32_t>(b.size()));
    auto* oldNames = new CUDict(virtuals, 0);
    bool added = false;
    ASSERT_EQ(oldNames->Set(CStr(u"Costs"), &added), 1);
    virtuals->AdoptOldNames(oldNames);
    // A time function of the built-in group in use.
    TempRef<CUnimpFunctionGroup> builtin(new CUnimpFunctionGroup(kBuiltinFunctionGroupId));
    const int32_t now = module->LookupFunction(builtin.Get(), 0x1559C07, true);
    TAddress formula;
    module->HandleFunctionReference(now, formula, true, true);
    ASSERT_NE(module->GetFuncDeps(now), 0);
    book1->SetDocuVersion("Vorlano", 1, 0);
    module->Opened(0);

    // Its dependencies are made anew, and the document is marked.
    EXPECT_EQ(module->GetFuncDeps(now), 0);
    TValue marked;
    EXPECT_EQ(book1->GetDocuPropertyOrDefault(0x155385A, &marked), 0);
    EXPECT_TRUE(marked.GetBoolean());
    uint32_t kind = 0;
    std::u16string name;
    int32_t file = -1;
    EXPECT_EQ(DescData(imports, 1, &kind), (Bytes{1, 2}));
    EXPECT_EQ(kind, TConvertingModule::kNewKind);
    EXPECT_EQ(imports->ComponentName(1, &name, &file), TConvertingModule::kNewKind);
    EXPECT_EQ(name, u"Sales");
    EXPECT_EQ(file, 0);
    TObjAndRefDesc found{};
    found.desc = imports->CopyElementDesc(1);
    found.virtualIndex = module->EnterComponentName(u"Sales");
    EXPECT_EQ(imports->FindImport(found), 1);
    module->ReleaseComponentName(found.virtualIndex);
    Free(found.desc);
    for (int32_t element : {2, 3, 4}) {
        kind = 0;
        EXPECT_EQ(DescData(imports, element, &kind), Bytes()) << element;
        EXPECT_EQ(imports->ComponentName(element, &name, &file), 0u) << element;
    }
    EXPECT_EQ(DescData(imports, 5, &kind), Bytes());
    EXPECT_EQ(imports->ComponentName(5, &name, nullptr), TConvertingModule::kNewKind);
    EXPECT_EQ(name, u"C");
    // The name of the old names' first entry; a number past them gives none.
    const uint16_t costs = virtuals->ElementName(1);
    ASSERT_NE(costs, 0);
    EXPECT_EQ(module->ComponentName(costs), u"Costs");
    EXPECT_EQ(DescData(virtuals, 1, &kind), (Bytes{5}));
    EXPECT_EQ(virtuals->ElementName(2), 0);
    EXPECT_EQ(DescData(virtuals, 2, &kind), Bytes());
    // Converted once: the module is not asked again.
    const int asked = converting->asked;
    module->HandleDocumentConversion();
    EXPECT_EQ(converting->asked, asked);
    EXPECT_EQ(module->FormulaList(1), nullptr);

    application->RemoveModule(converting);
    converting->Release();
    application->Release();
}

TEST_F(CalcModuleDocumentTest, TheDocumentsHooksReachTheServiceAfterTheDocument) {
    CCalcModuleDocument* module = Module(book1, world->container);
    TLists lists = MakeLists(module);
    const uint8_t block[] = {0, 1, 3};
    module->SetPendingBlock(block, sizeof block);
    using TEvent = std::pair<std::string, CDocument*>;
    book1->Opened(0);
    EXPECT_EQ(service->events, (std::vector<TEvent>{{"opened", book1}}));
    book1->Show(0);
    EXPECT_EQ(service->events, (std::vector<TEvent>{{"opened", book1}, {"shown", book1}}));
    // Showing the document recalculated its pending formulas.
    EXPECT_EQ(service->recalculated, (std::vector<std::pair<CObject*, uint32_t>>{{lists.main, 3}}));
    EXPECT_EQ(module->PendingSize(), 0u);
    service->events.clear();
    book1->FileChanged(TFilePath("/vorlano-module-test/Renamed.vld"));
    EXPECT_FALSE(module->AfterSave(nullptr));
    module->CloseDocument();
    EXPECT_EQ(service->events,
              (std::vector<TEvent>{{"file /vorlano-module-test/Renamed.vld", book1},
                                   {"saved", book1},
                                   {"closed", book1}}));
}

TEST_F(CalcModuleDocumentTest, TheServiceListsDirtyFormulasAndKeepsDependencies) {
    CCalcModuleDocument* module = Module(book1, world->container);
    TLists lists = MakeLists(module);
    RClusterItem main(RItem(lists.main->ClusterItem()));
    lists.main->ClusterItem()->AddRef();
    int32_t* numbers = nullptr;
    EXPECT_EQ(service->GetDirtyFormulas(main, &numbers), 0);
    EXPECT_EQ(numbers, nullptr);
    lists.main->SetDirty(4, true);
    lists.main->SetDirty(1, true);
    lists.main->SetDirty(9, true); // no such formula
    EXPECT_EQ(service->GetDirtyFormulas(main, &numbers), 2);
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 4);
    std::free(numbers);
    RClusterItem none;
    EXPECT_EQ(service->GetDirtyFormulas(none, &numbers), 0);

    // A dependency goes into the document's store, made on first need.
    const TAddress formula(lists.main->ClusterItem(), 2);
    int32_t head = 0;
    service->CreateDependency(&head, receiver, formula, 0, nullptr);
    EXPECT_NE(head, 0);
    CDependencyStore* store = module->CreateDepStore(receiver, kCalcListDocuments);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->DependentCount(head & static_cast<int32_t>(kDepIndexMask)), 1);
    service->RemoveDependency(&head, receiver, formula, 0, nullptr);
    EXPECT_EQ(head, 0);
    store->ClusterItem()->Release();

    // The periodic triggers need the timer service (the formula service's tests run them):
    // a provider that offers no timer service covers the program's here.
    struct XNoTimers final : IVLUnknown {
        IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
        int32_t AddRef() override { return 1; }
        int32_t Release() override { return 1; }
    } noTimers;
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    ASSERT_NE(registry, nullptr);
    registry->RegisterService(kTimerServiceId, &noTimers);
    EXPECT_FALSE(service->TriggerRunning(CFormulaService::kTriggerSeconds));
    EXPECT_ERROR_STATUS(service->TriggerSeconds(), static_cast<int32_t>(0x80041018));
    EXPECT_FALSE(service->TriggerRunning(CFormulaService::kTriggerSeconds));
    registry->UnregisterService(kTimerServiceId, &noTimers);
    registry->Release();
    EXPECT_EQ(CFormulaService::Service(), service);
}

TEST_F(CalcModuleDocumentTest, TheModuleRegistersTheServiceAndFollowsItsPreferences) {
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    auto* application = new CApplication;
    auto* module = new CCalcModule;
    EXPECT_EQ(module->Initialize(), 0);
    EXPECT_NE(CFormulaService::Service(), nullptr);
    EXPECT_EQ(application->RegisteredObject(kAppObjectCalcModule), module);
    CObject* targeteer = application->RegisteredObject(kAppObjectCalcModTargeteer);
    ASSERT_NE(targeteer, nullptr);
    EXPECT_TRUE(targeteer->IsA(kCCalcModTargeteerClassTag));
    // Without preferences the notation stays the default.
    CCalcModule::sRCNotation = true;
    EXPECT_EQ(module->ChangedNotification(nullptr, kPrefRCNotation), kStatusPassToBase);
    EXPECT_FALSE(CCalcModule::sRCNotation);
    // The application's change notices reach it as messages.
    CCalcModule::sRCNotation = true;
    TMessage change(kMsgChanged, module, 0, 1, kElemDirectObject, kEncode32, kTypeTag,
                    kPrefRCNotation);
    module->Message(&change);
    EXPECT_FALSE(CCalcModule::sRCNotation);
    EXPECT_EQ(module->Terminate(false), nullptr);
    application->UnRegisterObject(kAppObjectCalcModule);
    application->UnRegisterObject(kAppObjectCalcModTargeteer);
    module->Release();
    EXPECT_EQ(CCalcModule::sCalcModule, nullptr);
    application->Release();
    CMivoService::RegisterService(service, kServiceCalculator);
}

TEST_F(CalcModuleDocumentTest, TheTargeteerTargetsTheModuleDocumentOfTheTargetDocument) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(book1);
    auto* targeteer = new CCalcModTargeteer;
    book1->TargetChange(true, nullptr);
    EXPECT_EQ(targeteer->ChangedNotification(nullptr, kNoticeTargetChanged), kStatusPassToBase);
    EXPECT_EQ(targeteer->TargetObject(), module);
    // A target document without a module document leaves the targeteer without a target.
    book2->TargetChange(true, nullptr);
    TValue piece;
    targeteer->GetProperty(kPropTargetPiece, &piece, nullptr, false);
    EXPECT_EQ(targeteer->TargetObject(), nullptr);
    book2->TargetChange(false, nullptr);
    targeteer->Release();
}

TEST_F(CalcModuleDocumentTest, TheBaseModuleComparesDescriptorsAsBytes) {
    TCountingModule module(0x12340042);
    CMivoModule& base = module;
    TReferenceDesc* a = TReferenceDesc::New(2);
    a->AddData("xy", 2);
    TReferenceDesc* b = TReferenceDesc::New(2);
    b->AddData("xz", 2);
    TReferenceDesc* copy = TReferenceDesc::Duplicate(a);
    EXPECT_TRUE(base.CMivoModule::EqualDescriptors(a, a));
    EXPECT_TRUE(base.CMivoModule::EqualDescriptors(a, copy));
    EXPECT_FALSE(base.CMivoModule::EqualDescriptors(a, b));
    Free(copy);
    EXPECT_EQ(base.ConvertToNewDescriptor(3, nullptr, 0), nullptr);
    Free(a);
    Free(b);
}

TEST_F(CalcModuleDocumentTest, TheBaseModuleWritesTheNullReferenceOfTheLanguage) {
    TCountingModule module(0x12340042);
    CMivoModule& base = module;
    TReferenceDesc* a = TReferenceDesc::New(2);
    CStr expected("=");
    if (TScannerOperatorTable* table = CFormulaParser::GetOperatorTable(0, 0))
        table->TranslateBackAppend(kOpIdNullReference, 0, &expected);
    ASSERT_GT(expected.Len(), 1) << "the formula language has a null reference";
    CStr text("=");
    EXPECT_EQ(base.CreateText(nullptr, a, 0, &text), 0);
    EXPECT_EQ(text.ToUTF8(), expected.ToUTF8());
    EXPECT_EQ(base.CreateText(nullptr, a, 0, nullptr), 0);
    Free(a);
}

} // namespace

// A document with its calculation module document saved into a container file and read back.
class CalcModuleDocumentFileTest : public CalcModuleDocumentTest {
protected:
    static constexpr char kType[] = "VTst";
    static constexpr uint32_t kDocumentClusterType = 0x6D042;

    std::string Path() const { return folder.path + "/book.vtst"; }

    // A new file with a document at the head of its root cluster.
    CMivoDocument* NewDocument() {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kType);
        container->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kDocumentClusterType, 1);
        auto* document = new CMivoDocument(placeholder, false);
        cluster.SetClusterHead(document, &placeholder);
        document->Release(); // the cluster holds its head
        container->SetRootItem(cluster.Item().Record());
        return document;
    }
    // A new file whose document has a calculation module document (the document holds it),
    // observing the document as the program's does.
    CCalcModuleDocument* NewModuleDocument() {
        CMivoDocument* document = NewDocument();
        auto* module = new CCalcModuleDocument(document);
        document->AddModuleDocument(module);
        module->ObserveDocument();
        module->Release();
        return module;
    }
    // The module document of the document read back, null when it has none.
    CCalcModuleDocument* ReopenedModule() {
        CMivoDocument* read = Reopen();
        CModuleDocument* found = read ? read->LookupModuleDocument(kCCalcModuleClassTag) : nullptr;
        return found && found->IsA(kCCalcModuleDocumentClassTag)
                   ? static_cast<CCalcModuleDocument*>(found)
                   : nullptr;
    }
    // A new document whose main formula list holds three formulas, saved and closed.
    void SaveThreeMainFormulasAndClose() {
        const uint8_t code[] = {1, 2, 3};
        CCalcModuleDocument* module = NewModuleDocument();
        CFormulaList* main =
            module->CreateFormulaList(nullptr, kCalcListDocuments | kCalcListMake, 0);
        for (int i = 0; i < 3; ++i)
            main->AddFormula(code, sizeof code);
        SaveAndClose();
    }
    // The document's own save request, as the save command sends it; true when it left the
    // document's cluster clean.
    static bool SaveRequest(CCalcModuleDocument* m) {
        TMessage save(kMsgSaveRequest, nullptr);
        m->Document()->HandleSave(&save);
        return (m->Document()->Flags() & kObjClusterDirty) == 0;
    }
    // Saves the container and closes it with the document.
    void SaveAndClose() {
        container->Save();
        Close();
    }
    void Close() {
        cluster = RClusterItem();
        container->Close();
        container->Release();
        container = nullptr;
    }
    // The file opened again: the document its root cluster holds.
    CMivoDocument* Reopen() {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Open(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kType);
        container->OpenOnStream(stream.Get(), true, false, false);
        RItem root;
        container->RootItem(&root);
        cluster = RClusterItem(root);
        CObject* head = *cluster;
        if (!head || !head->IsA(kCMivoDocumentClassTag)) return nullptr;
        return static_cast<CMivoDocument*>(head);
    }

    TestChild::TTempFolder folder;
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
};

TEST_F(CalcModuleDocumentFileTest, TheModuleDocumentComesBackWithItsDocument) {
    CMivoDocument* document = NewDocument();
    auto* module = new CCalcModuleDocument(document);
    document->AddModuleDocument(module);
    module->Release(); // the document holds it
    // Settings as the module document keeps them (the document's own values are not stored).
    TValue seven(kTypeInt16, 7);
    book1->SetDocuProperty(kDocuPropMaxIterations, &seven);
    CCalcModule::ModuleDoc(book1)->SetIterationsOn(true);
    CCalcModule::ModuleDoc(book1)->TransferIterInfo(module);
    // Two functions, and a main list with five formulas of which 2 and 5 wait for recalculation.
    const int32_t first = module->LookupFunction(group, 5, true);
    const int32_t second = module->LookupFunction(group, 9, true);
    ASSERT_EQ(second, first + 1);
    const Bytes secondData = module->FunctionData(second);
    CFormulaList* main = module->CreateFormulaList(nullptr, kCalcListDocuments | kCalcListMake, 0);
    ASSERT_NE(main, nullptr);
    const uint8_t code[] = {1, 2, 3};
    for (int i = 0; i < 5; ++i)
        main->AddFormula(code, sizeof code);
    main->SetDirty(2, true);
    main->SetDirty(5, true);
    SaveAndClose();

    CMivoDocument* read = Reopen();
    ASSERT_NE(read, nullptr);
    CModuleDocument* found = read->LookupModuleDocument(kCCalcModuleClassTag);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->IsA(kCCalcModuleDocumentClassTag));
    auto* again = static_cast<CCalcModuleDocument*>(found);
    EXPECT_EQ(again->Document(), read);
    EXPECT_EQ(read->FindBehavior(kCCalcModuleDocumentClassTag), again) << "attached again";
    // The stored settings, the function list and the main list with its formulas.
    EXPECT_TRUE(again->IterationsOn());
    EXPECT_EQ(again->MaxIterations(), 7);
    EXPECT_TRUE(again->AutoCalculation());
    EXPECT_EQ(again->FunctionCount(), 2);
    EXPECT_EQ(again->LookupFunction(9), second);
    EXPECT_EQ(again->FunctionData(second), secondData);
    CFormulaList* mainAgain = again->FormulaList(1);
    ASSERT_NE(mainAgain, nullptr);
    EXPECT_EQ(mainAgain->Count(), 5);
    EXPECT_FALSE(mainAgain->BelongsToObject());
    // The pending formulas are recalculated when the document is shown.
    EXPECT_GT(again->PendingSize(), 0u);
    service->recalculated.clear();
    service->DocumentShown(read);
    using TCall = std::pair<CObject*, uint32_t>;
    EXPECT_EQ(service->recalculated, (std::vector<TCall>{{mainAgain, 2}, {mainAgain, 5}}));
    EXPECT_EQ(again->PendingSize(), 0u);
    Close();
}

// A file whose document was saved while its module document did not observe it (as earlier
// versions saved it after a reopen) holds no observer entry: the read observes again and marks
// the document's cluster, so that it flattens as it is marked, and the next save writes the
// entry; read again, it marks nothing.
TEST_F(CalcModuleDocumentFileTest, AReadThatObservesWhatTheFileDidNotHoldMarksTheDocument) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(NewDocument());
    ASSERT_NE(module, nullptr);
    module->Document()->RemoveObserver(module);
    SaveAndClose();
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "the file holds the entry" : "the file holds none");
        CCalcModuleDocument* again = ReopenedModule();
        ASSERT_NE(again, nullptr);
        CDocument* read = again->Document();
        EXPECT_EQ((read->Flags() & kObjClusterDirty) != 0, !held);
        for (const auto& unmarked : clean_clusters_check::UnmarkedChanges(container))
            ADD_FAILURE() << unmarked.line;
        TValue on(kTypeBoolean, 1);
        static_cast<CMivoDocument*>(read)->SetDocuProperty(kDocuPropIterationsOn, &on);
        EXPECT_TRUE(again->IterationsOn()) << "it hears the document";
        TValue off(kTypeBoolean, 0);
        static_cast<CMivoDocument*>(read)->SetDocuProperty(kDocuPropIterationsOn, &off);
        SaveAndClose();
    }
}

// Read back with its document, the module document still hears the document's property
// changes: a calculation setting the user changes takes effect, and the read marks nothing.
TEST_F(CalcModuleDocumentFileTest, AReadModuleDocumentFollowsItsDocumentsProperties) {
    // Made as the program makes it.
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(NewDocument());
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->AutoCalculation());
    SaveAndClose();
    for (int reopening = 1; reopening <= 2; ++reopening) {
        SCOPED_TRACE(reopening);
        CCalcModuleDocument* again = ReopenedModule();
        ASSERT_NE(again, nullptr);
        CDocument* read = again->Document();
        EXPECT_EQ(read->Flags() & kObjClusterDirty, 0);
        EXPECT_TRUE(again->AutoCalculation());
        EXPECT_FALSE(again->IterationsOn());
        TValue off(kTypeBoolean, 0);
        static_cast<CMivoDocument*>(read)->SetDocuProperty(kDocuPropAutoCalculation, &off);
        EXPECT_FALSE(again->AutoCalculation());
        TValue on(kTypeBoolean, 1);
        static_cast<CMivoDocument*>(read)->SetDocuProperty(kDocuPropIterationsOn, &on);
        EXPECT_TRUE(again->IterationsOn());
        static_cast<CMivoDocument*>(read)->SetDocuProperty(kDocuPropAutoCalculation, &on);
        static_cast<CMivoDocument*>(read)->SetDocuProperty(kDocuPropIterationsOn, &off);
        EXPECT_TRUE(again->AutoCalculation());
        SaveAndClose();
    }
}

TEST_F(CalcModuleDocumentFileTest, ComponentFormulaListsComeBackInTheirOrder) {
    CCalcModuleDocument* module = NewModuleDocument();
    // Three component lists of 2, 3 and 4 formulas; the first goes again before the save, so
    // the others move up to numbers 2 and 3.
    const uint8_t code[] = {1, 2, 3};
    std::vector<CFormulaList*> lists;
    for (int n = 2; n <= 4; ++n) {
        lists.push_back(module->CreateFormulaList(receiver, 0, 0));
        ASSERT_NE(lists.back(), nullptr);
        for (int i = 0; i < n; ++i)
            lists.back()->AddFormula(code, sizeof code);
    }
    module->DeleteFormulaList(lists[0]);
    ASSERT_EQ(module->ComponentFormulaListCount(), 2);
    EXPECT_EQ(module->FormulaList(2), lists[1]);
    // Formula 2 of list 3 waits for recalculation.
    lists[2]->SetDirty(2, true);
    SaveAndClose();

    CCalcModuleDocument* again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->FormulaList(1), nullptr);
    ASSERT_EQ(again->ComponentFormulaListCount(), 2);
    CFormulaList* second = again->FormulaList(2);
    CFormulaList* third = again->FormulaList(3);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(again->FormulaList(4), nullptr);
    EXPECT_EQ(second->Count(), 3);
    EXPECT_EQ(third->Count(), 4);
    EXPECT_TRUE(second->BelongsToObject());
    service->recalculated.clear();
    service->DocumentShown(again->Document());
    using TCall = std::pair<CObject*, uint32_t>;
    EXPECT_EQ(service->recalculated, (std::vector<TCall>{{third, 2}}));
    // Lists go and come after reading too, and the next save keeps what is left.
    again->DeleteFormulaList(second);
    EXPECT_EQ(again->FormulaList(2), third);
    CFormulaList* added = again->CreateFormulaList(receiver, 0, 0);
    ASSERT_NE(added, nullptr);
    added->AddFormula(code, sizeof code);
    EXPECT_EQ(again->FormulaList(3), added);
    SaveAndClose();
    // Opened and closed with nothing asked of the lists.
    ASSERT_NE(Reopen(), nullptr);
    Close();

    again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->ComponentFormulaListCount(), 2);
    ASSERT_NE(again->FormulaList(2), nullptr);
    ASSERT_NE(again->FormulaList(3), nullptr);
    EXPECT_EQ(again->FormulaList(2)->Count(), 4);
    EXPECT_EQ(again->FormulaList(3)->Count(), 1);
    Close();
}

TEST_F(CalcModuleDocumentFileTest, TheListsAndTheOwnerOfAFormulaListComeBack) {
    CCalcModuleDocument* module = NewModuleDocument();
    // A component of the file (a list stands in for it) with a formula list of its own.
    CObject* placeholder = nullptr;
    RClusterItem componentCluster(container, &placeholder, kDocumentClusterType, 1);
    auto* component = new CVarList(placeholder, 0, 0, 0, 0);
    componentCluster.SetClusterHead(component, &placeholder);
    component->Release(); // the cluster holds its head
    CFormulaList* own = module->CreateFormulaList(component, 0, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->OwnerItem().Item().Record(), componentCluster.Item().Record());
    // Names, an import, a virtual element and an export.
    const uint16_t sales = module->EnterComponentName(u"Sales");
    const uint16_t costs = module->EnterComponentName(u"Costs");
    ASSERT_NE(sales, 0);
    TReferenceDesc* desc = TReferenceDesc::New(3);
    desc->Set(0x12340042, 0x21, 0);
    const uint8_t cell[] = {7, 8, 9};
    desc->AddData(cell, sizeof cell);
    TObjAndRefDesc record{};
    record.desc = desc;
    record.virtualIndex = sales;
    ASSERT_EQ(module->ImportList(true)->AddImport(record, 0, 0xABCD), 1);
    ASSERT_EQ(module->VirtualList(true)->AddElement(costs, desc), 1);
    ASSERT_EQ(module->ExportList(true)->AddExport(0x1234, sales), 1);
    Free(desc);
    SaveAndClose();

    CCalcModuleDocument* again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    // The names keep their numbers and uses (entered, and held by the import or the virtual
    // element).
    EXPECT_EQ(again->ComponentName(sales), u"Sales");
    EXPECT_EQ(again->ComponentName(costs), u"Costs");
    ASSERT_NE(again->VirtCompList(false), nullptr);
    EXPECT_EQ(again->VirtCompList(false)->UseCountAt(sales), 2);
    EXPECT_EQ(again->VirtCompList(false)->UseCountAt(costs), 2);
    // The lists are those read, asked for with or without create, and know their module.
    CCalcImportList* imports = again->ImportList(false);
    ASSERT_NE(imports, nullptr);
    EXPECT_EQ(again->ImportList(true), imports);
    EXPECT_EQ(imports->Module(), again);
    std::u16string name;
    int32_t file = -1;
    EXPECT_EQ(imports->ComponentName(1, &name, &file), 0x12340042u);
    EXPECT_EQ(name, u"Sales");
    EXPECT_EQ(file, 0);
    TObjAndRefDesc copy{};
    ASSERT_TRUE(imports->Describe(1, &copy));
    ASSERT_NE(copy.desc, nullptr);
    uint16_t size = 0;
    const uint8_t* data = copy.desc->GetDataPtr(&size);
    EXPECT_EQ(Bytes(data, data + size), Bytes(cell, cell + sizeof cell));
    EXPECT_EQ(copy.virtualIndex, sales);
    copy.Release();
    CCalcVirtualList* virtuals = again->VirtualList(true);
    ASSERT_NE(virtuals, nullptr);
    EXPECT_EQ(virtuals->Module(), again);
    EXPECT_EQ(virtuals->ElementName(1), costs);
    CCalcExportList* exports = again->ExportList(false);
    ASSERT_NE(exports, nullptr);
    uint32_t key = 0;
    uint16_t exported = 0;
    EXPECT_TRUE(exports->ExportAt(1, &key, &exported));
    EXPECT_EQ(key, 0x1234u);
    EXPECT_EQ(exported, sales);
    // The last use of the virtual element gives its use of the name back to the list read
    // with it.
    virtuals->DeleteAt(1);
    EXPECT_EQ(again->VirtCompList(false)->UseCountAt(costs), 1);
    // The component list names its owner's item, which reads back as the component.
    CFormulaList* ownAgain = again->FormulaList(2);
    ASSERT_NE(ownAgain, nullptr);
    ASSERT_FALSE(ownAgain->OwnerItem().Item().IsEmpty());
    RClusterItem owner = ownAgain->OwnerItem();
    CObject* head = *owner;
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->IsA(kCVarListClassTag));
    Close();
}

// A reading document saved with an import of another open document's cell and opened again:
// its import list and its export list's key remaps come back from the file, and showing the
// document binds the import to the export again, which gives the cell's value.
TEST_F(CalcModuleDocumentFileTest, AStoredImportIsBoundAgainWhenItsDocumentIsShown) {
    TExchangeScope exchange;
    auto* application = new CApplication;
    application->AddDocument(book2);
    world->sales->calc.values[3003] = 42.5;
    Module(book2, world->container2);
    CCalcModuleDocument* module = NewModuleDocument();
    auto* reading = static_cast<CMivoDocument*>(module->Document());
    const uint16_t file = EnterDocumentFile(reading->FileList(true), book2);
    ASSERT_NE(file, 0);
    TObjAndRefDesc record;
    ASSERT_TRUE(CCalculator::CalcInterface(world->sales)->DataPartToDesc(3003, &record));
    TReferenceDesc* desc = record.desc;
    record.desc = nullptr;
    record.Release(); // the descriptor stays, the object goes
    TObjAndRefDesc import;
    import.desc = desc;
    import.fileIndex = file;
    import.virtualIndex = module->EnterComponentName(u"Sales");
    CCalcImportList* imports = module->ImportList(true);
    uint32_t part = 0;
    ASSERT_TRUE(CCalculator::CalcInterface(imports)->DescToDataPart(&import, &part));
    module->ReleaseComponentName(import.virtualIndex); // the element holds its own use
    reading->FileList(false)->DeleteAt(file);
    Free(desc);
    const int32_t entry = imports->Binding(static_cast<int32_t>(part));
    ASSERT_NE(entry, 0);
    const uint32_t key = imports->ElementKey(static_cast<int32_t>(part));
    // The reading document's own exports had a key changed once.
    module->ExportList(true)->AddExport(0x5151, 0);
    module->ExportList(false)->AddKeyRemap(0x4242, 0x5151);
    SaveAndClose();
    CGlobalImpExpList* global = CGlobalImpExpList::Existing();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->UseCount(entry), 0) << "the reading document's element went with it";

    CCalcModuleDocument* again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    CCalcImportList* read = again->ImportList(false);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->ElementValid(static_cast<int32_t>(part)));
    EXPECT_EQ(read->ElementKey(static_cast<int32_t>(part)), key);
    EXPECT_EQ(read->Binding(static_cast<int32_t>(part)), 0) << "not bound before it is shown";
    uint32_t remapped = 0x4242;
    ASSERT_NE(again->ExportList(false), nullptr);
    EXPECT_TRUE(again->ExportList(false)->MapKey(&remapped));
    EXPECT_EQ(remapped, 0x5151u);
    read->DocumentShown(again->Document());
    EXPECT_EQ(read->Binding(static_cast<int32_t>(part)), entry) << "the export's entry, by key";
    EXPECT_EQ(global->UseCount(entry), 1);
    TValue value;
    CCalculator::CalcInterface(read)->GetCalcValue(part, &value, nullptr, 0);
    EXPECT_EQ(value.GetDouble(), 42.5);
    read->DocumentClosed(again->Document());
    Close();
    application->RemoveDocument(book2);
    application->Release();
}

// Each change of what the module document stores, made alone after a save that left the
// document's cluster clean (no counted change, no notice), is written by the next save.
TEST_F(CalcModuleDocumentFileTest, EachStoredChangeAloneIsWrittenByTheNextSave) {
    const uint8_t code[] = {1, 2, 3};
    struct TCase {
        const char* name;
        std::function<void(CCalcModuleDocument*)> change;
        std::function<bool(CCalcModuleDocument*)> back;
    };
    const TCase cases[] = {
        {"main formula list",
         [&](CCalcModuleDocument* m) {
             CFormulaList* main =
                 m->CreateFormulaList(nullptr, kCalcListDocuments | kCalcListMake, 0);
             for (int i = 0; i < 3; ++i)
                 main->AddFormula(code, sizeof code);
         },
         [](CCalcModuleDocument* m) {
             return m->FormulaList(1) && m->FormulaList(1)->Count() == 3;
         }},
        {"dependency store",
         [](CCalcModuleDocument* m) {
             m->CreateDepStore(nullptr, kCalcListDocuments | kCalcListMake)
                 ->ClusterItem()
                 ->Release();
         },
         [](CCalcModuleDocument* m) {
             CDependencyStore* store = m->CreateDepStore(nullptr, kCalcListDocuments);
             if (store) store->ClusterItem()->Release();
             return store != nullptr;
         }},
        {"export list", [](CCalcModuleDocument* m) { m->ExportList(true)->AddExport(0x1234, 0); },
         [](CCalcModuleDocument* m) {
             return m->ExportList(false) && m->ExportList(false)->Count() == 1;
         }},
        {"import list", [](CCalcModuleDocument* m) { m->ImportList(true); },
         [](CCalcModuleDocument* m) { return m->ImportList(false) != nullptr; }},
        {"virtual list", [](CCalcModuleDocument* m) { m->VirtualList(true); },
         [](CCalcModuleDocument* m) { return m->VirtualList(false) != nullptr; }},
        {"component names", [](CCalcModuleDocument* m) { m->EnterComponentName(u"Sales"); },
         [](CCalcModuleDocument* m) { return m->ComponentName(1) == u"Sales"; }},
        {"iteration settings taken over",
         [&](CCalcModuleDocument* m) {
             TValue seven(kTypeInt16, 7);
             book1->SetDocuProperty(kDocuPropMaxIterations, &seven);
             CCalcModule::ModuleDoc(book1)->TransferIterInfo(m);
         },
         [](CCalcModuleDocument* m) { return m->MaxIterations() == 7; }},
        {"old main list adopted",
         [&](CCalcModuleDocument* m) {
             CObject* placeholder = nullptr;
             RClusterItem list(container, &placeholder, kCFormulaListClassTag, 1);
             auto* head = new CFormulaList(placeholder, nullptr, 0, 0);
             list.SetClusterHead(head, &placeholder);
             head->Release(); // the cluster holds its head
             head->AddFormula(code, sizeof code);
             m->AdoptOldMainList(list);
         },
         [](CCalcModuleDocument* m) {
             return m->FormulaList(1) && m->FormulaList(1)->Count() == 1;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewModuleDocument();
        SaveAndClose();
        CCalcModuleDocument* again = ReopenedModule();
        ASSERT_NE(again, nullptr);
        // Reading the document with its module document (attached again) marks nothing.
        EXPECT_EQ(again->Document()->Flags() & kObjClusterDirty, 0);
        container->Save();
        c.change(again);
        container->Save();
        Close();
        again = ReopenedModule();
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(c.back(again));
        Close();
        std::filesystem::remove(Path());
    }
}

// The pending formulas are written with the module document from the formula lists' and the
// recalculation's state, which marks no cluster: a save of the document after they alone
// changed finds them unlike those its cluster holds before its write, and writes them; once
// recalculated at the next opening, the save after lets them go.
TEST_F(CalcModuleDocumentFileTest, PendingFormulasChangedAloneAreWrittenByTheNextSave) {
    SaveThreeMainFormulasAndClose();

    CCalcModuleDocument* again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->PendingSize(), 0u);
    ASSERT_TRUE(SaveRequest(again));
    const cluster_item_bytes::Bytes clean = cluster_item_bytes::ItemBytes(cluster.Item());
    ASSERT_TRUE(SaveRequest(again));
    EXPECT_EQ(cluster_item_bytes::ItemBytes(cluster.Item()), clean) << "nothing pending";
    ASSERT_NE(again->FormulaList(1), nullptr);
    again->FormulaList(1)->SetDirty(2, true);
    EXPECT_EQ(again->Document()->Flags() & kObjClusterDirty, 0) << "the change marks nothing";
    ASSERT_TRUE(SaveRequest(again));
    EXPECT_NE(cluster_item_bytes::ItemBytes(cluster.Item()), clean) << "the save wrote it";
    Close();

    again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    EXPECT_GT(again->PendingSize(), 0u) << "the dirty formula waits for the next opening";
    again->RecalcMoreFormulas(); // as showing the document does
    ASSERT_TRUE(SaveRequest(again));
    Close();
    again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->PendingSize(), 0u) << "calculated, it is no longer stored";
    Close();
}

// A document saved before it is shown keeps the pending formulas it was read with, which only
// its showing recalculates: as they were read while nothing else waits (the save writes
// nothing then), merged with the formulas that became dirty meanwhile. The next opening's
// showing recalculates them all.
TEST_F(CalcModuleDocumentFileTest, ASaveBeforeTheDocumentIsShownKeepsItsUnreadPendingFormulas) {
    SaveThreeMainFormulasAndClose();
    CCalcModuleDocument* again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->FormulaList(1), nullptr);
    again->FormulaList(1)->SetDirty(3, true);
    ASSERT_TRUE(SaveRequest(again));
    Close();

    again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    ASSERT_GT(again->PendingSize(), 0u) << "formula 3 waits for the showing";
    const cluster_item_bytes::Bytes read = cluster_item_bytes::ItemBytes(cluster.Item());
    EXPECT_TRUE(SaveRequest(again)) << "saved before it is shown";
    EXPECT_EQ(cluster_item_bytes::ItemBytes(cluster.Item()), read) << "nothing else waits";
    ASSERT_NE(again->FormulaList(1), nullptr);
    again->FormulaList(1)->SetDirty(1, true);
    ASSERT_TRUE(SaveRequest(again));
    Close();

    again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->FormulaList(1), nullptr);
    service->recalculated.clear();
    again->RecalcMoreFormulas(); // as showing the document does
    using TCall = std::pair<CObject*, uint32_t>;
    EXPECT_EQ(service->recalculated,
              (std::vector<TCall>{{again->FormulaList(1), 1}, {again->FormulaList(1), 3}}));
    Close();
}

// A behaviour of the document whose part of the save, once armed, makes a formula dirty: a
// late stage of a save (a message run there) changing the pending formulas.
class CLateFormulaChange : public CDocuBehavior {
public:
    bool DoSave(TMessage*) override {
        if (armed) armed->SetDirty(2, true);
        armed = nullptr;
        return false;
    }
    CFormulaList* armed = nullptr;
};

// The pending formulas are compared with those the cluster holds last, right before the write:
// a change made by a later stage of the save than the behaviours' BeforeSave is written too.
TEST_F(CalcModuleDocumentFileTest, PendingFormulasChangedLateInTheSaveAreWritten) {
    SaveThreeMainFormulasAndClose();
    CCalcModuleDocument* again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->FormulaList(1), nullptr);
    auto* late = new CLateFormulaChange;
    again->Document()->AttachBehavior(late);
    SaveRequest(again);
    const cluster_item_bytes::Bytes clean = cluster_item_bytes::ItemBytes(cluster.Item());
    late->armed = again->FormulaList(1);
    SaveRequest(again);
    EXPECT_EQ(late->armed, nullptr) << "the save ran the change";
    EXPECT_NE(cluster_item_bytes::ItemBytes(cluster.Item()), clean) << "the save wrote it";
    late->Remove();
    late->Release();
    Close();
    again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    EXPECT_GT(again->PendingSize(), 0u) << "the dirty formula waits for the next opening";
    Close();
}

TEST_F(CalcModuleDocumentTest, TheIteratorWalksAFormulaOfAComponentsList) {
    Module(book1, world->container);
    // Cells made now know the formula service, which makes their list in the module document.
    RClusterItem cellsCluster;
    CCells* cells = MakeCells(world->container, &cellsCluster);
    CCalcInterface* calc = CCalculator::CalcInterface(cells);
    ASSERT_NE(calc, nullptr);
    calc->MakeFormulaList(kMakeMissingList);
    CFormulaList* list = calc->FormulaListField();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list, CCalcInterface::kFormulaListNotLookedUp);
    // 1+2*3
    const uint8_t code[] = {kOpcodeInt8,     1,          kOpcodeInt8, 2, kOpcodeInt8, 3,
                            kOpcodeMultiply, kOpcodeAdd, kOpcodeEnd};
    const int32_t number = list->AddFormula(code, sizeof code);
    auto opcodesOf = [](TFormulaIterator& it) {
        std::vector<uint8_t> opcodes;
        uint8_t opcode = 0;
        TValue operand;
        while (it.PlusPlus(&opcode, &operand))
            opcodes.push_back(opcode);
        return opcodes;
    };
    TFormulaIterator it(cells, number, 0);
    const std::vector<uint8_t> expected{kOpcodeInt8, kOpcodeInt8, kOpcodeInt8, kOpcodeMultiply,
                                        kOpcodeAdd};
    EXPECT_EQ(opcodesOf(it), expected);
    EXPECT_FALSE(it.Failed());
    // The iterator walks its own copy: the list may change meanwhile, and Reset walks again.
    list->DeleteAt(number);
    it.Reset();
    EXPECT_EQ(opcodesOf(it), expected);
    // No formula of that number, no component: failed at once, and after Reset too.
    TFormulaIterator missing(cells, number + 5, 0);
    EXPECT_TRUE(missing.Failed());
    EXPECT_FALSE(missing.More());
    missing.Reset();
    EXPECT_TRUE(missing.Failed());
    TFormulaIterator none(nullptr, 1, 0);
    EXPECT_TRUE(none.Failed());
    cellsCluster.DisposeClusterObjects();
}

namespace {

// The lists the collection property answers, made for one test.
struct TCategoriesClosed {
    ~TCategoriesClosed() { CFunctionCategoryList::Close(); }
};

TempRef<CIndList> CollectionList(CCalcModule& module, uint32_t index) {
    TValue parameter(kTypeIndex, index);
    TValue out;
    EXPECT_EQ(module.GetProperty(kPropCollectionList, &out, &parameter, false), 0);
    return TempRef<CIndList>(static_cast<CIndList*>(out.AcquireObject(kCIndListClassTag)));
}

} // namespace

TEST_F(CalcModuleDocumentTest, TheCollectionsAreIndexListsOverTheFunctionLists) {
    TCategoriesClosed closed;
    CCalcModule module;
    // Two more groups: one offered in the collection of the world's group, one in its own.
    TempRef<CUnimpFunctionGroup> same(new CUnimpFunctionGroup(0x2001042));
    same->SetCollectionId(group->CollectionId());
    TempRef<CUnimpFunctionGroup> own(new CUnimpFunctionGroup(0x2002042));
    CFunctionGroupList* groups = CFunctionGroupList::Complete();
    ASSERT_TRUE(groups->Add(same.Get()));
    ASSERT_TRUE(groups->Add(own.Get()));
    // The program's own categories come first (sort orders below 100).
    const int32_t programs = CFunctionCategoryList::Complete()->Count();
    EXPECT_EQ(CFunctionCategoryList::SuggestTitle(0x30, CStr(u"Maths"), 102), programs + 1);
    EXPECT_EQ(CFunctionCategoryList::SuggestTitle(0x31, CStr(u"Text"), 101), programs + 2);
    // The first title of a tag stays.
    EXPECT_EQ(CFunctionCategoryList::SuggestTitle(0x30, CStr(u"Numbers"), 9), programs + 1);
    CStr title;
    ASSERT_NE(CFunctionCategoryList::Complete()->Title(programs + 1, &title), nullptr);
    EXPECT_EQ(title.ToUTF16(), u"Maths");
    EXPECT_EQ(CFunctionCategoryList::Complete()->SortOrder(programs + 1), 102);

    // 1: every function by name; 3: every category.
    TempRef<CIndList> byName = CollectionList(module, 1);
    ASSERT_NE(byName.Get(), nullptr);
    EXPECT_EQ(byName->ObservedList(), CFunctionNameList::Complete()->ElementList());
    EXPECT_EQ(byName->Count(), CFunctionNameList::Complete()->Count());
    TempRef<CIndList> categories = CollectionList(module, 3);
    ASSERT_NE(categories.Get(), nullptr);
    EXPECT_EQ(categories->Count(), programs + 2);
    // By sort order: "Text" (101) before "Maths" (102).
    EXPECT_EQ(categories->At(programs + 1), programs + 2);
    EXPECT_EQ(categories->At(programs + 2), programs + 1);

    // 2: the first group of each collection, in the groups' order; the list follows new groups
    // and is the group list's own.
    TempRef<CIndList> collections = CollectionList(module, 2);
    ASSERT_NE(collections.Get(), nullptr);
    EXPECT_EQ(collections->ObservedList(), groups->Entries());
    std::vector<uint32_t> firsts;
    for (int32_t i = 1; i <= groups->Entries()->Count(); ++i) {
        uint32_t entry[2];
        groups->Entries()->GetAt(i, entry);
        bool seen = false;
        for (int32_t j = 1; j < i; ++j) {
            uint32_t before[2];
            groups->Entries()->GetAt(j, before);
            seen = seen || before[1] == entry[1];
        }
        if (!seen) firsts.push_back(static_cast<uint32_t>(i));
    }
    ASSERT_GE(firsts.size(), 2u);
    std::vector<uint32_t> shown;
    for (int32_t i = 1; i <= collections->Count(); ++i)
        shown.push_back(static_cast<uint32_t>(collections->At(i)));
    EXPECT_EQ(shown, firsts);
    const int32_t before = collections->Count();
    TempRef<CUnimpFunctionGroup> later(new CUnimpFunctionGroup(0x2003042));
    ASSERT_TRUE(groups->Add(later.Get()));
    EXPECT_EQ(collections->Count(), before + 1);
    EXPECT_EQ(CollectionList(module, 2).Get(), collections.Get());
    // The first group of a collection going, the next of it takes its place.
    TempRef<CUnimpFunctionGroup> next(new CUnimpFunctionGroup(0x2004042));
    next->SetCollectionId(own->CollectionId());
    ASSERT_TRUE(groups->Add(next.Get()));
    EXPECT_EQ(collections->Count(), before + 1);
    groups->RemoveGroup(own.Get());
    EXPECT_EQ(collections->Count(), before + 1);
    const int32_t last = collections->At(collections->Count());
    uint32_t entry[2];
    groups->Entries()->GetAt(last, entry);
    EXPECT_EQ(entry[0], 0x2004042u);
    // Out of range as for the other collection properties.
    TValue out(kTypeInt32, 42);
    TValue bad(kTypeIndex, 4);
    EXPECT_EQ(module.GetProperty(kPropCollectionList, &out, &bad, false),
              kStatusBadCollectionIndex);
    EXPECT_EQ(out.typeId, kTypeInt32);
}

namespace {

// Records the progress a conversion shows.
struct TRecordedProgress {
    bool cancelable = false; // the thread, while the progress was made
    int32_t range = -1;
    int32_t stepped = 0;
    std::u16string title;
    std::u16string task;
};
TRecordedProgress* sRecorded = nullptr;

class TRecordingProgress final : public ITaskProgress {
public:
    void SetTask(const CStr* text) override { sRecorded->task = text ? text->ToUTF16() : u""; }
    void StartProgress(int32_t range) override { sRecorded->range = range; }
    void Step(int32_t count) override { sRecorded->stepped += count; }
};

ITaskProgress* MakeRecordingProgress(const CStr* title, const CStr*, int32_t range) {
    sRecorded->title = title ? title->ToUTF16() : u"";
    sRecorded->cancelable = gLoom && gLoom->ThisThread() && gLoom->ThisThread()->IsCancelable();
    sRecorded->range = range;
    return new TRecordingProgress;
}

// Installs the recording progress for a scope.
struct TProgressRecording {
    TRecordedProgress recorded;
    TTaskProgressMaker previous;
    TProgressRecording() : previous(SetTaskProgressMaker(&MakeRecordingProgress)) {
        sRecorded = &recorded;
    }
    ~TProgressRecording() {
        SetTaskProgressMaker(previous);
        sRecorded = nullptr;
    }
};

} // namespace

TEST_F(CalcModuleDocumentTest, TheConversionShowsItsProgressAndConvertsOnceForFileLinks) {
    auto* application = new CApplication;
    auto* converting = new TConvertingModule;
    application->AddModule(converting);
    CCalcModuleDocument* module = Module(book1, world->container);
    MakeLists(module); // 5 + 4 + 4 formulas
    // Two files of the document's file list: three imports read the first, one the second.
    CFileList* files = DocFileList(book1, true);
    const int32_t first = files->Create(CStr(u"/vorlano-formula-world/Sales.vld"), 0x154A0B7, 0, 0);
    const int32_t second = files->Create(CStr(u"/vorlano-formula-world/Costs.vld"), 0, 0, 0);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    CCalcImportList* imports = module->ImportList(true);
    auto oldImport = [](int32_t file, uint8_t key, char name) {
        return Bytes{static_cast<uint8_t>(file), 0, key, 0, 0, 0, 0, 0, 0, 0, 0x81,
                     static_cast<uint8_t>(name), 7, 0,   1};
    };
    for (const Bytes& b : {oldImport(first, 1, 'A'), oldImport(first, 2, 'B'),
                           oldImport(second, 3, 'C'), oldImport(first, 4, 'D')})
        imports->InsertInOrder(b.data(), static_cast<uint32_t>(b.size()));
    CCalcVirtualList* virtuals = module->VirtualList(true);
    const Bytes oldVirtual = {0, 0, 0, 0, 1, 0, 7, 0, 5};
    virtuals->InsertInOrder(oldVirtual.data(), static_cast<uint32_t>(oldVirtual.size()));
    auto* oldNames = new CUDict(virtuals, 0);
    bool added = false;
    oldNames->Set(CStr(u"Costs"), &added);
    virtuals->AdoptOldNames(oldNames);
    EXPECT_FALSE(imports->HasConversionMarks());

    // The test's thread as the main thread of a loom: cancellable during the conversion only.
    auto* mainThread = new CThread(nullptr, kMainThreadPriority, 0);
    auto* loom = new CLoom(mainThread);
    mainThread->Release(); // the loom keeps its own
    ASSERT_EQ(gLoom->ThisThread(), mainThread);
    ASSERT_FALSE(mainThread->IsCancelable());
    TProgressRecording recording;
    book1->SetDocuVersion("Vorlano", 1, 0);
    module->Opened(0);
    EXPECT_TRUE(recording.recorded.cancelable);
    EXPECT_FALSE(mainThread->IsCancelable());
    loom->KillThreads();
    loom->Release();
    // 13 formulas, 2 steps of its own, 4 imports and 1 virtual element, all stepped.
    EXPECT_EQ(recording.recorded.range, 13 + 2 + 4 + 1);
    EXPECT_EQ(recording.recorded.stepped, recording.recorded.range);
    // The first element of a file makes its entry a formula's link; each further one takes a
    // use of it.
    EXPECT_EQ(files->KindAt(first), kFileLinkCalcImport);
    EXPECT_EQ(files->KindAt(second), kFileLinkCalcImport);
    EXPECT_EQ(files->UseCountAt(first), 3);
    EXPECT_EQ(files->UseCountAt(second), 1);
    EXPECT_TRUE(imports->MergePending());
    EXPECT_TRUE(imports->HasConversionMarks());
    EXPECT_TRUE(virtuals->HasConversionMarks());

    application->RemoveModule(converting);
    converting->Release();
    application->Release();
}

TEST_F(CalcModuleDocumentTest, ConvertedReferencesTakeTheirOldFlagsOnce) {
    TExchangeScope exchange; // the copies get fresh keys
    auto* application = new CApplication;
    auto* converting = new TConvertingModule;
    application->AddModule(converting);
    CCalcModuleDocument* module = Module(book1, world->container);
    CFileList* files = DocFileList(book1, true);
    const int32_t file = files->Create(CStr(u"/vorlano-formula-world/Sales.vld"), 0, 0, 0);
    CCalcImportList* imports = module->ImportList(true);
    const Bytes old = {static_cast<uint8_t>(file), 0, 9, 0, 0, 0, 0, 0, 0, 0, 0x81, 'S', 7, 0, 1};
    imports->InsertInOrder(old.data(), static_cast<uint32_t>(old.size()));
    CCalcInterface* calc = CCalculator::CalcInterface(imports);
    ASSERT_NE(calc, nullptr);
    // Before the conversion a part stays what it is.
    EXPECT_EQ(calc->ConvertOldDataPart(1, 0x4000, 3), 1u);
    TOldDescriptorConverter converter;
    imports->ConvertDocument(&converter);
    ASSERT_TRUE(imports->HasConversionMarks());
    auto flagsOf = [&](int32_t element) {
        TReferenceDesc* d = imports->CopyElementDesc(element);
        const uint16_t flags = d ? d->flags : 0xFFFF;
        Free(d);
        return flags;
    };
    // The converting module's descriptors carry the flags 0x21.
    ASSERT_EQ(flagsOf(1), 0x21);
    const std::u16string sales = [&] {
        std::u16string name;
        imports->ComponentName(1, &name, nullptr);
        return name;
    }();
    ASSERT_EQ(sales, u"S");
    struct TCase {
        uint16_t high;
        int low;
        uint32_t part;
        uint16_t flags; // of the answered element
    };
    const TCase cases[] = {
        {0x4000, 0x43, 1, 0x4023}, // the first: high | stored 0x21 | low (its 6 bits)
        {0x4000, 0x23, 1, 0x4023}, // the same flags again: the same element
        {0x2000, 0x23, 2, 0x2023}, // other high flags: a new element, (stored & 0x1FC0) | ...
        {0x4000, 0x05, 3, 0x4005}, // other low flags: another one
    };
    for (const TCase& c : cases) {
        const uint32_t part = calc->ConvertOldDataPart(1, c.high, c.low);
        EXPECT_EQ(part, c.part) << c.high << " " << c.low;
        EXPECT_EQ(flagsOf(static_cast<int32_t>(part)), c.flags) << part;
    }
    // The copies got fresh keys of their own.
    EXPECT_EQ(imports->ElementKey(1), 9u);
    EXPECT_NE(imports->ElementKey(2), 0u);
    EXPECT_NE(imports->ElementKey(3), 0u);
    EXPECT_NE(imports->ElementKey(2), imports->ElementKey(3));
    // The copies read the same file and component: each took a use of both.
    std::u16string name;
    int32_t copyFile = 0;
    imports->ComponentName(3, &name, &copyFile);
    EXPECT_EQ(name, u"S");
    EXPECT_EQ(copyFile, file);
    EXPECT_EQ(files->UseCountAt(file), 3);
    for (int32_t element = 3; element >= 1; --element)
        imports->DeleteAt(element);
    EXPECT_FALSE(files->ElementValid(file));
    // A part that names no element stays.
    EXPECT_EQ(calc->ConvertOldDataPart(9, 0x4000, 3), 9u);

    application->RemoveModule(converting);
    converting->Release();
    application->Release();
}

TEST_F(CalcModuleDocumentFileTest, AnOldFunctionListComesBackAsTheFunctionList) {
    CCalcModuleDocument* module = NewModuleDocument();
    auto* old = new CDocuFunctionList(module);
    const uint8_t sum[kFunctionHeadBytes] = {0x42, 0x98, 0x55, 0x01, 5,    0, 0,
                                             0,    0xFE, 0xFF, 0xFF, 0xFF, 3, 0};
    const uint8_t pi[kFunctionHeadBytes] = {0x42, 0x98, 0x55, 0x01, 9, 0, 0, 0, 0, 0, 0, 0, 3, 0};
    old->AddFunction(sum, CStr("SUMME"));
    old->AddFunction(pi, CStr("PI"));
    module->SetOldFunctionList(old);
    SaveAndClose();

    CCalcModuleDocument* again = ReopenedModule();
    ASSERT_NE(again, nullptr);
    CVarList* list = again->FunctionList(false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 2);
    const Bytes first = again->FunctionData(1);
    // Head as it was, then the name as a Unicode string under its tag.
    uint8_t head[kFunctionHeadBytes];
    uint32_t size = 0;
    list->GetAt(1, head, sizeof head, &size);
    EXPECT_EQ(Bytes(head, head + kFunctionHeadBytes), Bytes(sum, sum + kFunctionHeadBytes));
    EXPECT_EQ(again->GetFuncDeps(1), -2);
    CStr name;
    {
        TempRef<Sorvex::ITaggedAccess> data(again->AcquireFunctionData(2));
        ASSERT_NE(data.Get(), nullptr);
        EXPECT_TRUE(data->GetString(kTagFunctionName, &name, kStrEncodingUTF16, 0));
    }
    EXPECT_EQ(name.Encoding(), kStrEncodingUTF16);
    EXPECT_EQ(name.ToUTF16(), u"PI");
    Close();
}

TEST_F(CalcModuleDocumentTest, OldFunctionHeadsOfTheOtherByteOrderAreTurned) {
    CObject* placeholder = nullptr;
    RClusterItem cluster(world->container, &placeholder, 0x66756E63, 1);
    auto* old = new CDocuFunctionList(placeholder);
    cluster.SetClusterHead(old, &placeholder);
    old->Release();
    const uint8_t head[kFunctionHeadBytes] = {0x42, 0x98, 0x55, 0x01, 5,    0, 0,
                                              0,    0xFE, 0xFF, 0xFF, 0xFF, 3, 0};
    old->InsertBefore(1, head, true);
    gClassList->FlattenCluster(&cluster);
    // The heads' item as a machine that writes high byte first has it.
    const RItem data = old->DataItem();
    Bytes bytes(static_cast<size_t>(data.Size()));
    data.Record()->Read(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kFunctionHeadBytes));
    for (size_t at : {0u, 4u, 8u})
        std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    std::reverse(bytes.begin() + 12, bytes.begin() + 14);
    data.Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    data.Record()->SetByteOrder(true);
    cluster.DisposeClusterObjects();

    CObject* read = *cluster;
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->IsA(kCDocuFunctionListClassTag));
    auto* list = static_cast<CDocuFunctionList*>(read);
    ASSERT_EQ(list->Count(), 1);
    uint8_t again[kFunctionHeadBytes];
    list->GetAt(1, again);
    EXPECT_EQ(Bytes(again, again + kFunctionHeadBytes), Bytes(head, head + kFunctionHeadBytes));
    // Without names the function is there, nameless.
    CCalcModuleDocument* module = Module(book1, world->container);
    ASSERT_TRUE(module->Functions().AdoptOldList(list));
    ASSERT_NE(module->FunctionList(false), nullptr);
    EXPECT_EQ(module->FunctionCount(), 1);
    EXPECT_EQ(module->GetFuncDeps(1), -2);
    cluster.DisposeClusterObjects();
}

TEST_F(CalcModuleDocumentTest, AnOldFunctionListOfOtherElementsKeepsItsNumbersEmpty) {
    // A stored list whose elements are no heads (20 bytes each), without names: the functions
    // keep their numbers with nothing in them, and nothing is read past a head.
    CCalcModuleDocument* module = Module(book1, world->container);
    auto* old = new CDocuFunctionList(module);
    old->SetNewElementSize(20, 0);
    const uint8_t element[20] = {0x42, 0x98, 0x55, 0x01, 5, 0, 0, 0, 0, 0,
                                 0,    0,    3,    0,    9, 9, 9, 9, 9, 9};
    old->InsertBefore(1, element, true);
    old->InsertBefore(2, element, true);
    ASSERT_TRUE(module->Functions().AdoptOldList(old));
    old->Release();
    CVarList* list = module->FunctionList(false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(module->FunctionData(1), Bytes());
    EXPECT_EQ(module->GetFuncDeps(2), 0);
}

TEST_F(CalcModuleDocumentTest, ListsOfTheOtherByteOrderTurnTheFixedPartsOfTheirElements) {
    CCalcModuleDocument* module = Module(book1, world->container);
    // An import list of the old form and a virtual list with descriptors and entries, each the
    // head of a cluster, written and read back as a high-byte-first machine wrote them.
    auto readBack = [&](auto* made, RClusterItem& cluster,
                        const std::function<void(uint8_t*, size_t)>& turn) {
        gClassList->FlattenCluster(&cluster);
        const RItem item = cluster.Item();
        Bytes lo(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, lo.data(), static_cast<int32_t>(lo.size()));
        const Bytes hi = cluster_byte_order::ToHiLo(lo, world->container->DocuClassList(), turn);
        cluster.DisposeClusterObjects();
        item.Record()->SetSize(0, 0);
        item.Record()->Write(0, hi.data(), static_cast<int32_t>(hi.size()));
        item.Record()->SetByteOrder(true);
        (void)made;
        return *cluster;
    };
    const Bytes oldImport = {3, 0, 0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 0x81, 'S', 7, 0, 9};
    {
        CObject* placeholder = nullptr;
        RClusterItem cluster(world->container, &placeholder, 0x696D7074, 1);
        auto* imports = new CCalcImportList(placeholder, module);
        cluster.SetClusterHead(imports, &placeholder);
        imports->Release();
        imports->InsertInOrder(oldImport.data(), static_cast<uint32_t>(oldImport.size()));
        CObject* read = readBack(imports, cluster, [](uint8_t* p, size_t n) {
            ASSERT_GE(n, 14u);
            std::reverse(p, p + 4);       // use count
            std::reverse(p + 4, p + 6);   // file number
            std::reverse(p + 6, p + 10);  // key
            std::reverse(p + 10, p + 14); // the further 4 bytes
        });
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(read->IsA(kCCalcImportListClassTag));
        auto* again = static_cast<CCalcImportList*>(read);
        ASSERT_EQ(again->Count(), 1);
        Bytes element(oldImport.size());
        uint32_t size = 0;
        again->GetAt(1, element.data(), static_cast<uint32_t>(element.size()), &size);
        EXPECT_EQ(element, oldImport);
        EXPECT_EQ(again->UseCountAt(1), 1);
        cluster.DisposeClusterObjects();
    }
    {
        CObject* placeholder = nullptr;
        RClusterItem cluster(world->container, &placeholder, 0x76697274, 1);
        auto* virtuals = new CCalcVirtualList(placeholder, module);
        cluster.SetClusterHead(virtuals, &placeholder);
        virtuals->Release();
        TReferenceDesc* desc = TReferenceDesc::New(3);
        desc->Set(0x12340042, 0x45840, 0x21);
        const uint8_t data[] = {1, 2, 3};
        desc->AddData(data, 3);
        const uint16_t name = module->EnterComponentName(u"Costs");
        ASSERT_EQ(virtuals->AddElement(name, desc), 1);
        module->ReleaseComponentName(name);
        Free(desc);
        CObject* read = readBack(virtuals, cluster, [](uint8_t* p, size_t n) {
            ASSERT_GE(n, 16u);
            std::reverse(p, p + 4);       // use count
            std::reverse(p + 4, p + 8);   // kind
            std::reverse(p + 8, p + 12);  // data type
            std::reverse(p + 12, p + 14); // flags
            std::reverse(p + 14, p + 16); // data size
        });
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(read->IsA(kCCalcVirtualListClassTag));
        auto* again = static_cast<CCalcVirtualList*>(read);
        uint32_t kind = 0;
        // The header is the program's again; its data are marked as the writer's order.
        EXPECT_EQ(DescData(again, 1, &kind), (Bytes{1, 2, 3}));
        EXPECT_EQ(kind, 0x12340042u);
        TReferenceDesc* copy = again->CopyElementDesc(1);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->dataType, 0x45840u);
        EXPECT_EQ(copy->flags, 0x21 | kRefDescOtherByteOrder);
        Free(copy);
        EXPECT_EQ(again->ElementName(1), name);
        cluster.DisposeClusterObjects();
    }
}

namespace {

struct TStepCount final : ITaskProgress {
    void SetTask(const CStr*) override {}
    void StartProgress(int32_t) override {}
    void Step(int32_t count) override { stepped += count; }
    int32_t stepped = 0;
};

// A descriptor of the cells with the part as its data and the flags.
TReferenceDesc* CellDesc(uint32_t part, uint16_t flags) {
    TReferenceDesc* d = TReferenceDesc::New(sizeof part);
    d->Set(0x63656C6C, 0x63656C6C, flags);
    d->AddData(&part, sizeof part);
    return d;
}

// An import entry keeps its flags and key straight after 16-bit fields (at 10 and 14): a list
// of them stored high byte first reads back as written.
class CalcImportEntryListTest : public StyleClusterTest {};

TEST_F(CalcImportEntryListTest, EntriesStoredHighByteFirstReadTheSame) {
    constexpr uint32_t kImportEntryRecord = 0x1562840;
    std::vector<uint8_t> written;
    EXPECT_EQ(RecordsReadHighByteFirst(kImportEntryRecord, 18, {2, 2, 4, 2, 4, 4}, &written),
              written);
}

} // namespace

TEST_F(CalcModuleDocumentTest, ExportElementsKeepTheirTargetsThroughTheirStorage) {
    CObject* placeholder = nullptr;
    RClusterItem cluster(world->container, &placeholder, 0x6578706F, 1); // 'expo'
    auto* exports = new CCalcExportList(placeholder, nullptr);
    cluster.SetClusterHead(exports, &placeholder);
    exports->Release(); // the cluster holds its head
    const int32_t first = exports->AddExport(11, TAddress(receiver, 2002), 0);
    const int32_t second = exports->AddExport(12, TAddress(other, 3003), 0);
    const int32_t none = exports->AddExport(13, TAddress(), 0);
    // Keys changed at an opening, in any order; a key changed twice maps to the latest.
    exports->AddKeyRemap(30, 31);
    exports->AddKeyRemap(20, 21);
    exports->AddKeyRemap(30, 32);
    TAddress target;
    ASSERT_TRUE(exports->GetTarget(first, &target));
    EXPECT_EQ(target, TAddress(receiver, 2002));
    EXPECT_FALSE(exports->GetTarget(none, &target));
    EXPECT_TRUE(target.IsEmpty());
    // Stored, an element holds its target's item id, never a pointer; read back, the ids
    // resolve to the same items.
    Sorvex::IItemRecord* listItem = exports->ClusterItem();
    ASSERT_NE(listItem, nullptr);
    exports->ClearListFlags(kListReuseSlots); // as a file may hold them
    gClassList->FlattenCluster(&cluster);
    uint8_t bytes[14];
    exports->GetAt(second, bytes);
    uint32_t id = 0;
    std::memcpy(&id, bytes + 4, 4);
    EXPECT_EQ(id, Sorvex::ReferredItemId(listItem, TAddress(other, 0).Item()));
    EXPECT_NE(id, 0u);
    cluster.DisposeClusterObjects();
    CObject* read = *cluster;
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->IsA(kCCalcExportListClassTag));
    auto* again = static_cast<CCalcExportList*>(read);
    ASSERT_EQ(again->Count(), 3);
    ASSERT_TRUE(again->GetTarget(first, &target));
    EXPECT_EQ(target, TAddress(receiver, 2002));
    ASSERT_TRUE(again->GetTarget(second, &target));
    EXPECT_EQ(target, TAddress(other, 3003));
    EXPECT_FALSE(again->GetTarget(none, &target));
    uint32_t key = 0;
    uint16_t name = 0;
    ASSERT_TRUE(again->ExportAt(second, &key, &name));
    EXPECT_EQ(key, 12u);
    // The changed keys come back with the list.
    struct TCase {
        uint32_t key;
        bool mapped;
        uint32_t to;
    };
    for (const TCase& k :
         {TCase{20, true, 21}, TCase{30, true, 32}, TCase{25, false, 25}, TCase{21, false, 21}}) {
        uint32_t mapped = k.key;
        EXPECT_EQ(again->MapKey(&mapped), k.mapped) << k.key;
        EXPECT_EQ(mapped, k.to) << k.key;
    }
    // A deleted element leaves its slot: the later elements keep their numbers, which the
    // exchange list's entries hold.
    EXPECT_NE(again->ListFlags() & kListReuseSlots, 0);
    again->DeleteAt(first);
    ASSERT_TRUE(again->GetTarget(second, &target));
    EXPECT_EQ(target, TAddress(other, 3003));
    ASSERT_TRUE(again->ExportAt(second, &key, &name));
    EXPECT_EQ(key, 12u);
}

TEST_F(CalcModuleDocumentTest, ConvertedExportElementsMeetTheirComponentsAndKeepTheirNames) {
    CCalcModuleDocument* module = Module(book1, world->container);
    CCalcExportList* exports = module->ExportList(true);
    CCalcVirtualList* virtuals = module->VirtualList(true);
    TReferenceDesc* costsDesc = CellDesc(7, 0);
    const int32_t costs = virtuals->AddElement(module->EnterComponentName(u"Costs"), costsDesc);
    Free(costsDesc);
    ASSERT_GT(costs, 0);
    const int32_t cells = exports->AddExport(11, TAddress(receiver, 2002), 0);
    const int32_t cellsAgain = exports->AddExport(12, TAddress(receiver, 2003), 0);
    const int32_t missing =
        exports->AddExport(13, TAddress(virtuals, static_cast<uint32_t>(costs)), 0);
    const int32_t none = exports->AddExport(14, TAddress(), 0);
    TFormulaConversion conversion;
    TStepCount steps;
    exports->ConvertDocument(&conversion, &steps);
    EXPECT_EQ(steps.stepped, 4);
    // The cells forget their dependencies once, however many elements they export.
    EXPECT_EQ(receiver->calc.forgotten, 1);
    std::u16string name;
    bool oldFormat = false;
    ASSERT_TRUE(exports->ComponentName(missing, &name, &oldFormat));
    EXPECT_EQ(name, u"Costs");
    EXPECT_TRUE(oldFormat);
    // Cells are no components: no name, and nothing marks them.
    ASSERT_TRUE(exports->ComponentName(cells, &name, &oldFormat));
    EXPECT_EQ(name, u"");
    EXPECT_FALSE(oldFormat);
    ASSERT_TRUE(exports->ComponentName(none, &name, &oldFormat));
    EXPECT_FALSE(oldFormat);

    // An importer's old descriptor converts the element: the target's interface is asked with
    // the old flags split into mode and kind, and the new part's descriptor comes back.
    TReferenceDesc* old = CellDesc(2003, 0x4005);
    TReferenceDesc* converted = exports->ConvertOldEntry(cellsAgain, old);
    ASSERT_NE(converted, nullptr);
    ASSERT_FALSE(receiver->calc.conversions.empty());
    EXPECT_EQ(receiver->calc.conversions.back().part, 2003u);
    EXPECT_EQ(receiver->calc.conversions.back().mode, 0x4000);
    EXPECT_EQ(receiver->calc.conversions.back().kind, 5);
    uint32_t cell = 0;
    std::memcpy(&cell, converted->GetDataPtr(), sizeof cell);
    EXPECT_EQ(cell, 2003u);
    Free(converted);
    EXPECT_EQ(exports->ConvertOldEntry(none, old), nullptr);
    EXPECT_EQ(exports->ConvertOldEntry(99, old), nullptr);
    Free(old);
}

TEST_F(CalcModuleDocumentTest, TheExchangeListBindsImportsAndMergesTheirDuplicates) {
    TExchangeScope scope;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Global();
    // Keys: a free proposal stays, 0 and one in use are replaced by a fresh key.
    EXPECT_NE(exchange->UniqueKey(0), 0u);
    CCalcModuleDocument* module = Module(book1, world->container);
    CCalcExportList* exports = module->ExportList(true);
    const int32_t e1 = exports->AddExport(77, TAddress(receiver, 2002), 0);
    const int32_t e2 = exports->AddExport(78, TAddress(receiver, 2002), 0);
    const int32_t e3 = exports->AddExport(79, TAddress(other, 2002), 0);
    TReferenceDesc* desc = CellDesc(2002, 0);
    const int32_t x1 = exchange->AddExport(exports, e1, desc, 77);
    const int32_t x2 = exchange->AddExport(exports, e2, desc, 78);
    const int32_t x3 = exchange->AddExport(exports, e3, desc, 79);
    ASSERT_TRUE(x1 && x2 && x3);
    EXPECT_EQ(exchange->AddExport(exports, e1, desc, 77), 0); // a key in use
    EXPECT_EQ(exchange->UniqueKey(78 + 1000), 78u + 1000);
    const uint32_t fresh = exchange->UniqueKey(78);
    EXPECT_NE(fresh, 78u);
    EXPECT_NE(fresh, 0u);
    uint32_t key = 0;
    EXPECT_EQ(exports->GlobalIndex(e2, &key), x2);
    EXPECT_EQ(key, 78u);

    // Four import elements: two read the same final target with the same flags, one another
    // target, one the first target with other flags.
    CCalcImportList* imports = module->ImportList(true);
    auto import = [&](uint16_t flags, int32_t entry, uint32_t k) {
        TObjAndRefDesc record;
        record.desc = CellDesc(2002 + flags, flags);
        const int32_t element = imports->AddImport(record, entry, k);
        Free(record.desc);
        return element;
    };
    const int32_t i1 = import(0, x1, 77);
    const int32_t i2 = import(1, x2, 78);
    const int32_t i3 = import(2, x3, 79);
    const int32_t i4 = import(3, x1, 77);
    // i2 reads with i1's flags.
    EXPECT_EQ(exchange->UseCount(x1), 2);
    EXPECT_EQ(exchange->UseCount(x2), 1);
    CCalcInterface* calc = CCalculator::CalcInterface(imports);
    ASSERT_NE(calc, nullptr);
    CObject* object = nullptr;
    uint32_t part = 0;
    ASSERT_TRUE(calc->ResolveToFinal(static_cast<uint32_t>(i2), &object, &part, 0));
    EXPECT_EQ(object, receiver);
    EXPECT_EQ(part, 2002u);
    EXPECT_FALSE(calc->ResolveToFinal(99, &object, &part, 0));
    EXPECT_EQ(object, nullptr);

    imports->SetListFlags(kImportListMergePending);
    // Flags of i2 as i1's: same final target, same flags.
    TReferenceDesc* same = CellDesc(2002, 0);
    imports->ReplaceAt(i2, same, static_cast<uint32_t>(same->Size()));
    Free(same);
    ASSERT_EQ(imports->ElementFlags(i2), 1); // the entry keeps the flags it was made with
    imports->MergeDuplicates();
    EXPECT_FALSE(imports->MergePending());
    // Only elements of equal target and flags merge: none here, i2's entry flags differ.
    EXPECT_TRUE(service->moved.empty());
    const int32_t i5 = import(0, x2, 78); // reads e2: the same target as i1, same flags
    imports->MergeDuplicates();
    ASSERT_EQ(service->moved.size(), 1u);
    EXPECT_EQ(service->moved[0].first, TAddress(imports, static_cast<uint32_t>(i5)));
    EXPECT_EQ(service->moved[0].second, TAddress(imports, static_cast<uint32_t>(i1)));
    (void)i4; // it reads the first target with other flags: never merged

    // The exporting list goes: entries with importers stay closed, and resolve no more.
    exchange->DetachExports(exports);
    EXPECT_TRUE(exchange->IsClosed(x1));
    EXPECT_FALSE(calc->ResolveToFinal(static_cast<uint32_t>(i1), &object, &part, 0));
    EXPECT_EQ(exports->GlobalIndex(e1, nullptr), 0);
    ASSERT_NE(exchange->Descriptor(x3), nullptr);
    // The last importer of a closed entry takes it away.
    imports->DeleteAt(i3);
    EXPECT_EQ(exchange->Descriptor(x3), nullptr);
    EXPECT_EQ(exchange->UseCount(x3), 0);
    Free(desc);
}

TEST_F(CalcModuleDocumentTest, CategoriesAreReadFromTheirResourceAndListedBySortOrderAndTitle) {
    CFunctionCategoryList::Close();
    TCategoriesClosed closed;
    // The resource's form: encoding, count, then tag, sort order and title per category.
    auto resource = [](int16_t count,
                       const std::vector<std::tuple<uint32_t, int16_t, const char16_t*>>& entries) {
        TempRef<TTempStream> stream(new TTempStream);
        const int16_t encoding = kStrEncodingUTF16;
        *stream.Get() << encoding << count;
        for (const auto& [tag, order, title] : entries) {
            *stream.Get() << tag << order;
            CStr(title).Flatten(stream.Get(), 0);
        }
        Bytes bytes(static_cast<size_t>(stream->GetPos()));
        stream->SetPos(0);
        stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
        return bytes;
    };
    // The program's own categories (sort orders below 100) are read first.
    const int32_t own = CFunctionCategoryList::Complete()->Count();
    CFunctionCategoryList::Close();
    const Bytes good =
        resource(3, {{0x41, 102, u"Text"}, {0x42, 101, u"Zahl"}, {0x43, 102, u"Datum"}});
    CFunctionCategoryList::ReadCategories(good.data(), static_cast<int32_t>(good.size()));
    // A group's title for a tag the resource named does not replace it.
    CFunctionCategoryList::SuggestTitle(0x41, CStr(u"Strings"), 0);
    CFunctionCategoryList* list = CFunctionCategoryList::Complete();
    ASSERT_EQ(list->Count(), own + 3);
    // By sort order, then by title.
    const std::vector<int32_t> order = list->Ordered();
    std::vector<uint32_t> tags;
    for (size_t i = static_cast<size_t>(own); i < order.size(); ++i)
        tags.push_back(list->Tag(order[i]));
    EXPECT_EQ(tags, (std::vector<uint32_t>{0x42, 0x43, 0x41}));

    auto get = [&](uint32_t tag, uint32_t position, TValue* out) {
        TValue parameter(kTypeIndex, position);
        return list->GetProperty(tag, out, &parameter, false);
    };
    TValue out;
    const auto at = [own](int32_t n) { return static_cast<uint32_t>(own + n); };
    ASSERT_EQ(get(kPropCategoryTitle, at(3), &out), 0);
    {
        TempRef<CStr> title(out.AcquireStr());
        ASSERT_NE(title.Get(), nullptr);
        EXPECT_EQ(title->ToUTF16(), u"Text");
    }
    EXPECT_EQ(get(kPropCategoryTitle, 0, &out), kStatusNoSuchCategory);
    EXPECT_EQ(get(kPropCategoryTitle, at(4), &out), kStatusNoSuchCategory);
    TValue count;
    ASSERT_EQ(list->GetProperty(kPropCategoryCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.typeId, kTypeIndex);
    EXPECT_EQ(count.payload, at(3));
    // Marks are set by tag and read by position.
    TValue on(kTypeBoolean, 1);
    TValue datum(kTypeTag, 0x43);
    EXPECT_EQ(list->SetProperty(kPropCategoryMark, &on, &datum), kStatusCategoryMarkSet);
    TValue missing(kTypeTag, 0x99);
    EXPECT_EQ(list->SetProperty(kPropCategoryMark, &on, &missing), kStatusNoSuchCategory);
    TValue state;
    ASSERT_EQ(get(kPropCategoryMarkState, at(2), &state), 0);
    EXPECT_EQ(state.payload, kCategoryMarked);
    ASSERT_EQ(get(kPropCategoryMarkState, at(1), &state), 0);
    EXPECT_EQ(state.payload, kCategoryUnmarked);

    // Damaged resources: the categories before the damage are read, nothing past the data.
    CFunctionCategoryList::Close();
    const Bytes twoOfFive = resource(5, {{0x51, 1, u"A"}, {0x52, 1, u"B"}});
    EXPECT_ERROR_STATUS(CFunctionCategoryList::ReadCategories(
                            twoOfFive.data(), static_cast<int32_t>(twoOfFive.size())),
                        kStatusPastEnd);
    EXPECT_EQ(CFunctionCategoryList::Complete()->Count(), own + 2);
    for (size_t n = 0; n < good.size(); ++n) {
        CFunctionCategoryList::Close();
        try {
            CFunctionCategoryList::ReadCategories(good.data(), static_cast<int32_t>(n));
        } catch (CException* e) {
            e->Release();
        }
        EXPECT_LE(CFunctionCategoryList::Complete()->Count(), own + 3) << n;
    }
    const Bytes negative = resource(-1, {});
    EXPECT_ERROR_STATUS(CFunctionCategoryList::ReadCategories(
                            negative.data(), static_cast<int32_t>(negative.size())),
                        kStatusBadParameter);
}

TEST_F(CalcModuleDocumentTest, AnOldDocumentsMainListIsConvertedWhenItOpens) {
    CCalcModuleDocument* module = Module(book1, world->container);
    CObject* placeholder = nullptr;
    RClusterItem cluster(world->container, &placeholder, 0x6F6C6466, 1); // 'oldf'
    auto* old = new COldFormulaList(placeholder, nullptr);
    cluster.SetClusterHead(old, &placeholder);
    old->Release(); // the cluster holds its head
    const uint32_t receiverId = old->ClusterItem()->SaveReferred(TAddress(receiver, 0).Item(), 0);
    // "1+2" for the receiver's part 77: without references or calls the old form is the
    // current one.
    const TCompiled one = Compile(u"1+2");
    ASSERT_EQ(one.status, 0);
    const Bytes record =
        COldFormulaList::BuildRecord(true, receiverId, 77, false, 0, one.code, one.tokens);
    old->InsertBefore(1, record.data(), static_cast<uint32_t>(record.size()), true);
    old->InsertBefore(2, nullptr, 0, true); // a free slot
    ASSERT_TRUE(module->AdoptOldMainList(cluster));
    EXPECT_FALSE(module->AdoptOldMainList(cluster));
    TProgressRecording recording;
    book1->SetDocuVersion("Vorlano", 1, 0);
    module->Opened(0);
    // Two formulas of the old list and the conversion's own two steps.
    EXPECT_EQ(recording.recorded.range, 2 + 2);
    EXPECT_EQ(recording.recorded.stepped, recording.recorded.range);
    CFormulaList* main = module->FormulaList(1);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->IsA(kCFormulaListClassTag));
    EXPECT_FALSE(main->BelongsToObject());
    EXPECT_FALSE(main->ElementValid(2));
    TAddress at;
    ASSERT_TRUE(main->RecordReceiver(1, &at));
    EXPECT_EQ(at, TAddress(receiver, 77));
    TFormulaRecord layout;
    Bytes bytes;
    ASSERT_TRUE(main->Record(1, &layout, &bytes));
    EXPECT_EQ(Bytes(bytes.begin() + layout.headerSize, bytes.begin() + layout.textStart), one.code);
}

TEST_F(CalcModuleDocumentTest, TheExportListsInterfaceListsTheImportersOfEachElement) {
    TExchangeScope scope;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Global();
    CCalcModuleDocument* module = Module(book1, world->container);
    CCalcExportList* exports = module->ExportList(true);
    const int32_t e1 = exports->AddExport(77, TAddress(receiver, 2002), 0);
    const int32_t e2 = exports->AddExport(78, TAddress(receiver, 2003), 0);
    const int32_t unregistered = exports->AddExport(79, TAddress(receiver, 2004), 0);
    TReferenceDesc* formatted = CellDesc(2002, kRefDescWithFormats);
    TReferenceDesc* plain = CellDesc(2003, 0);
    const int32_t x1 = exchange->AddExport(exports, e1, formatted, 77);
    const int32_t x2 = exchange->AddExport(exports, e2, plain, 78);
    Free(formatted);
    Free(plain);
    ASSERT_TRUE(x1 && x2);

    auto* calc = dynamic_cast<CCalcExpInterface*>(CCalculator::CalcInterface(exports));
    ASSERT_NE(calc, nullptr) << "the export list answers its own interface";
    EXPECT_EQ(exports->CalcInterface(), calc);
    EXPECT_EQ(calc->DepList(), exchange->DepStore()) << "its dependencies are the exchange's";

    // Two import elements bound to the first element's entry, none to the second's.
    CCalcImportList* imports = module->ImportList(true);
    auto import = [&](uint32_t cell, int32_t entry, uint32_t key) {
        TObjAndRefDesc record;
        record.desc = CellDesc(cell, 0);
        const int32_t element = imports->AddImport(record, entry, key);
        Free(record.desc);
        return element;
    };
    const int32_t i1 = import(2002, x1, 77);
    const int32_t i2 = import(3002, x1, 77);
    ASSERT_TRUE(i1 && i2);

    uint16_t flags = 0;
    const int32_t dep =
        calc->GetDepIndex(static_cast<uint32_t>(e1), nullptr, nullptr, &flags, false);
    ASSERT_NE(dep, 0);
    EXPECT_EQ(flags, kRefDescWithFormats) << "the flags of the entry's descriptor";
    CDependencyStore* store = exchange->DepStore();
    const auto element = static_cast<int32_t>(static_cast<uint32_t>(dep) & kDepIndexMask);
    ASSERT_EQ(store->DependentCount(element), 2);
    EXPECT_EQ(store->DependentAt(element, 0).value, static_cast<uint32_t>(i1));
    EXPECT_EQ(store->DependentAt(element, 1).value, static_cast<uint32_t>(i2));
    struct {
        int32_t part;
        const char* what;
    } none[] = {{e2, "no importer"}, {unregistered, "not registered"}, {99, "no element"}};
    for (const auto& n : none) {
        flags = 0xFFFF;
        EXPECT_EQ(calc->GetDepIndex(static_cast<uint32_t>(n.part), nullptr, nullptr, &flags, true),
                  0)
            << n.what;
        if (n.part != e2) {
            EXPECT_EQ(flags, 0) << n.what;
        }
    }

    // Every element's number, in element order.
    int32_t* indexes = nullptr;
    int32_t count = 0;
    calc->GetDepIndexes(nullptr, &indexes, &count);
    ASSERT_EQ(count, 3);
    ASSERT_NE(indexes, nullptr);
    EXPECT_EQ(indexes[0], dep);
    EXPECT_EQ(indexes[1], 0);
    EXPECT_EQ(indexes[2], 0);
    std::free(indexes);
    uint32_t* parts = reinterpret_cast<uint32_t*>(1);
    EXPECT_EQ(calc->GetDepReferences(&parts), 0);
    EXPECT_EQ(parts, nullptr);

    // An importer that goes leaves the listings of the others.
    imports->DeleteAt(i2);
    EXPECT_EQ(store->DependentCount(element), 1);
    EXPECT_EQ(exchange->UseCount(x1), 1);

    // The target's description changed: the entry takes the target's descriptor as it is now.
    calc->DescOfReferedChanged(static_cast<uint32_t>(e1));
    const TReferenceDesc* now = exchange->Descriptor(x1);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->flags, 0);
    uint32_t cell = 0;
    std::memcpy(&cell, now->GetDataPtr(), sizeof cell);
    EXPECT_EQ(cell, 2002u);
}

TEST_F(CalcModuleDocumentTest, AnImportListThatGoesGivesBackItsUsesOfTheExchangeEntries) {
    TExchangeScope scope;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Global();
    CCalcModuleDocument* module = Module(book1, world->container);
    CCalcExportList* exports = module->ExportList(true);
    const int32_t e1 = exports->AddExport(77, TAddress(receiver, 2002), 0);
    TReferenceDesc* desc = CellDesc(2002, 0);
    const int32_t x1 = exchange->AddExport(exports, e1, desc, 77);
    Free(desc);
    auto* imports = new CCalcImportList(nullptr, module);
    TObjAndRefDesc record;
    record.desc = CellDesc(2002, 0);
    ASSERT_GT(imports->AddImport(record, x1, 77), 0);
    Free(record.desc);
    EXPECT_EQ(exchange->UseCount(x1), 1);
    imports->Release();
    EXPECT_EQ(exchange->UseCount(x1), 0);
    uint16_t flags = 0;
    EXPECT_EQ(exchange->DepIndex(x1, &flags), 0) << "its listing went with it";
}

TEST_F(CalcModuleDocumentTest, ExportsTakeBackTheirClosedEntriesAsTheirDocumentOpensAgain) {
    TExchangeScope scope;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Global();
    CCalcModuleDocument* module = Module(book1, world->container);
    CCalcExportList* exports = module->ExportList(true);
    const int32_t e1 = exports->AddExport(77, TAddress(receiver, 2002), 0);
    const int32_t e2 = exports->AddExport(78, TAddress(receiver, 2003), 0);
    const int32_t e3 = exports->AddExport(79, TAddress(other, 2004), 0);
    // Another open list (a copy of the document) owns key 78 already.
    auto* copy = new CCalcExportList(nullptr, module);
    const int32_t c1 = copy->AddExport(78, TAddress(receiver, 2003), 0);
    TReferenceDesc* desc = CellDesc(2003, 0);
    const int32_t owned = exchange->AddExport(copy, c1, desc, 78);
    Free(desc);
    ASSERT_NE(owned, 0);

    exports->DocumentOpened(book1);
    const int32_t x1 = exports->GlobalIndex(e1, nullptr);
    uint32_t key2 = 0, key3 = 0;
    const int32_t x2 = exports->GlobalIndex(e2, &key2);
    const int32_t x3 = exports->GlobalIndex(e3, &key3);
    ASSERT_TRUE(x1 && x2 && x3);
    EXPECT_EQ(exchange->Lookup(77), x1);
    EXPECT_NE(key2, 78u) << "a key another list owns is replaced";
    EXPECT_EQ(exchange->Lookup(key2), x2);
    uint16_t name = 0;
    ASSERT_TRUE(exports->ExportAt(e2, &key2, &name));
    EXPECT_EQ(exchange->Lookup(key2), x2) << "the new key is the element's own";
    uint32_t remapped = 78;
    EXPECT_TRUE(exports->MapKey(&remapped)) << "the old key is remembered";
    EXPECT_EQ(remapped, key2);
    remapped = 77;
    EXPECT_FALSE(exports->MapKey(&remapped)) << "a kept key has no remap";
    EXPECT_EQ(exports->GlobalIndex(e3, nullptr), exchange->Lookup(79));
    EXPECT_EQ(copy->GlobalIndex(c1, nullptr), owned) << "the other list keeps its entry";
    const TReferenceDesc* described = exchange->Descriptor(x1);
    ASSERT_NE(described, nullptr) << "the entry holds the target's description";
    uint32_t cell = 0;
    std::memcpy(&cell, described->GetDataPtr(), sizeof cell);
    EXPECT_EQ(cell, 2002u);
    for (int32_t e : {e1, e2, e3})
        EXPECT_NE(std::find(service->recalculated.begin(), service->recalculated.end(),
                            std::make_pair(static_cast<CObject*>(exports), uint32_t(e))),
                  service->recalculated.end())
            << "the importers of element " << e << " are recalculated";
    // Opened again (a second notice), the registered elements stay as they are.
    exports->DocumentOpened(book1);
    EXPECT_EQ(exports->GlobalIndex(e1, nullptr), x1);

    // One import element reads the first export.
    CCalcImportList* imports = module->ImportList(true);
    TObjAndRefDesc record;
    record.desc = CellDesc(2002, 0);
    const int32_t i1 = imports->AddImport(record, x1, 77);
    Free(record.desc);
    ASSERT_GT(i1, 0);
    CCalcInterface* calc = CCalculator::CalcInterface(imports);
    ASSERT_NE(calc, nullptr);

    // The exporting document closes: the read entry stays closed, the others go.
    exports->DocumentClosed(book1);
    EXPECT_TRUE(exchange->IsClosed(x1));
    EXPECT_EQ(exchange->UseCount(x1), 1);
    EXPECT_EQ(exports->GlobalIndex(e1, nullptr), 0);
    EXPECT_EQ(exchange->Lookup(79), 0) << "an entry nobody imports goes";
    CObject* object = nullptr;
    uint32_t part = 0;
    EXPECT_FALSE(calc->ResolveToFinal(static_cast<uint32_t>(i1), &object, &part, 0));

    // It opens again: its element takes its closed entry back, and the import reads it again.
    exports->DocumentOpened(book1);
    EXPECT_EQ(exports->GlobalIndex(e1, nullptr), x1);
    EXPECT_FALSE(exchange->IsClosed(x1));
    EXPECT_EQ(exchange->UseCount(x1), 1);
    ASSERT_TRUE(calc->ResolveToFinal(static_cast<uint32_t>(i1), &object, &part, 0));
    EXPECT_EQ(object, receiver);
    EXPECT_EQ(part, 2002u);

    // The importing document closes: its element leaves the entry's importers.
    imports->DocumentClosed(book1);
    EXPECT_EQ(exchange->UseCount(x1), 0);
    EXPECT_EQ(imports->Binding(i1), 0);
    EXPECT_TRUE(imports->ElementValid(i1)) << "the element itself stays";
    EXPECT_FALSE(exchange->IsClosed(x1)) << "an owned entry stays for its export list";
    copy->Release();
}

// A closed entry is taken back by the document it came from (its file), or by a document of
// another file that holds enough of the closed keys, never on one shared key alone.
TEST_F(CalcModuleDocumentTest, ClosedEntriesGoBackToTheirFileOrToEnoughOfTheirKeys) {
    TExchangeScope scope;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Global();
    ASSERT_TRUE(book1->File().Valid());
    CCalcModuleDocument* module = Module(book1, world->container);
    CCalcExportList* exports = module->ExportList(true);
    CCalcImportList* imports = module->ImportList(true);
    std::vector<int32_t> entries;
    for (uint32_t key = 101; key <= 106; ++key) {
        const int32_t element = exports->AddExport(key, TAddress(receiver, 2000 + key), 0);
        ASSERT_GT(element, 0);
    }
    exports->DocumentOpened(book1);
    for (uint32_t key = 101; key <= 106; ++key) {
        const int32_t entry = exchange->Lookup(key);
        ASSERT_NE(entry, 0);
        entries.push_back(entry);
        TObjAndRefDesc record;
        record.desc = CellDesc(2000 + key, 0);
        ASSERT_GT(imports->AddImport(record, entry, key), 0);
        Free(record.desc);
    }
    exports->DocumentClosed(book1);
    for (const int32_t entry : entries) {
        ASSERT_TRUE(exchange->IsClosed(entry));
        TFileSpec file;
        ASSERT_TRUE(exchange->ClosedLink(entry, &file, nullptr)) << "the entry keeps its file";
        EXPECT_EQ(file.NativePath(), book1->File().PathString());
    }

    // A list of another file sharing one of the six keys does not take its importers: its
    // element gets a new key, remembered.
    auto* partial = new CCalcExportList(nullptr, CCalcModule::ModuleDoc(world->book2));
    const int32_t p1 = partial->AddExport(101, TAddress(receiver, 2101), 0);
    partial->DocumentOpened(world->book2);
    uint32_t key = 0;
    EXPECT_NE(partial->GlobalIndex(p1, &key), entries[0]);
    EXPECT_NE(key, 101u);
    EXPECT_TRUE(exchange->IsClosed(entries[0]));
    uint32_t mapped = 101;
    EXPECT_TRUE(partial->MapKey(&mapped));
    EXPECT_EQ(mapped, key);
    partial->Release();

    // Two of the six (a third of the link's uses) are enough: the document moved.
    auto* moved = new CCalcExportList(nullptr, CCalcModule::ModuleDoc(world->book2));
    const int32_t m1 = moved->AddExport(101, TAddress(receiver, 2101), 0);
    const int32_t m2 = moved->AddExport(102, TAddress(receiver, 2102), 0);
    moved->DocumentOpened(world->book2);
    EXPECT_EQ(moved->GlobalIndex(m1, nullptr), entries[0]);
    EXPECT_EQ(moved->GlobalIndex(m2, nullptr), entries[1]);
    EXPECT_FALSE(exchange->IsClosed(entries[0]));
    EXPECT_EQ(exchange->UseCount(entries[0]), 1) << "its importer came along";

    // The first document opens again: its own file takes the rest back.
    exports->DocumentOpened(book1);
    for (size_t i = 2; i < entries.size(); ++i)
        EXPECT_EQ(exports->GlobalIndex(static_cast<int32_t>(i + 1), nullptr), entries[i]) << i;
    moved->Release();
    imports->DocumentClosed(book1);
}

TEST_F(CalcModuleDocumentTest, AnExportingDocumentsNewFileMovesTheLinksOfItsImporters) {
    TExchangeScope scope;
    CGlobalImpExpList* exchange = CGlobalImpExpList::Global();
    CCalcModuleDocument* module = Module(book1, world->container);
    CFileList* files = DocFileList(book1, true);
    const int32_t sales = files->Create(CStr(u"/vorlano-formula-world/Sales.vld"), 0, 0, 0);
    const int32_t costs = files->Create(CStr(u"/vorlano-formula-world/Costs.vld"), 0, 0, 0);
    ASSERT_TRUE(sales > 0 && costs > 0);
    CCalcExportList* exports = module->ExportList(true);
    const int32_t e1 = exports->AddExport(77, TAddress(receiver, 2002), 0);
    exports->DocumentOpened(book1);
    const int32_t x1 = exports->GlobalIndex(e1, nullptr);
    ASSERT_NE(x1, 0);
    // Two elements read the export through the Sales link, one reads nothing of it through
    // the Costs link.
    CCalcImportList* imports = module->ImportList(true);
    auto import = [&](uint32_t cell, int32_t file, int32_t entry) {
        TObjAndRefDesc record;
        record.desc = CellDesc(cell, 0);
        record.fileIndex = static_cast<uint16_t>(file);
        const int32_t element = imports->AddImport(record, entry, entry ? 77 : 0);
        Free(record.desc);
        return element;
    };
    ASSERT_GT(import(2002, sales, x1), 0);
    ASSERT_GT(import(3002, sales, x1), 0);
    ASSERT_GT(import(4002, costs, 0), 0);

    // The document's new file exists: a link takes only a file that is there.
    const TransferTest::TTempFolder folder; // goes on every way out of the test
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder / "Sales 2.vld";
    std::ofstream(path) << "x";
    TFileSpec moved;
    moved.SetNativePath(path);
    exports->DocumentFileChanged(book1, moved);
    CStr name;
    ASSERT_NE(files->GetFileName(sales, &name), nullptr);
    EXPECT_EQ(name.ToUTF16(), u"Sales 2.vld");
    ASSERT_NE(files->GetFileName(costs, &name), nullptr);
    EXPECT_EQ(name.ToUTF16(), u"Costs.vld") << "a link to another file stays";
    EXPECT_EQ(exchange->UseCount(x1), 2);
}
