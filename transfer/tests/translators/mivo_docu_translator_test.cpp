// Product document files: a new document made in the order the application makes it, saved and
// opened again (also by another process); what opening repairs and converts; the document
// translator's open options, busy files, missing extension classes and templates.
#include "transfer/translators/mivo_docu_translator.h"
#include "transfer/translators/mivo_docu_saver.h"

#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "components/styles/color_list.h"
#include "components/styles/ruler_desc.h"
#include "core/kernel/buffer.h"
#include "core/number_text/date_time.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/memory_manager.h"
#include "core/kernel/token.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/transfer.h"
#include "core/lists/ind_list.h"
#include "core/lists/list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/kernel/tick_count.h"
#include "core/tests/test_domain_list.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/tests/loom_fixture.h"
#include "runtime/tests/scrap_stand_in.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/docu_version.h"
#include "storage/documents/document_events.h"
#include "storage/documents/docu_scrap.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_scrap_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_document_save.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"
#include "transfer/tests/file_services_stand_in.h"

#include "storage/tests/independent_dump.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace docu_translator_test {

constexpr uint32_t kDocumentClusterType = 0x6D042;
constexpr uint32_t kSheetClassTag = 0x1645042;
constexpr uint32_t kExtraClassTag = 0x7E5A842;
constexpr uint32_t kMarkedClassTag = 0x7E8A842;
constexpr uint32_t kRowsClassTag = 0x7E8B842;
constexpr uint32_t kRowClassTag = 0x7E9A842;
constexpr uint32_t kStoredObjectPointerType = kTypeObject | 0x10;
constexpr uint32_t kMsgRepairValues = 0x1454894;
constexpr uint32_t kMsgOpenPart = 0x7D084;
constexpr uint32_t kElemCMStatus = 0x14510C7;

// What the test components and hooks were told.
struct TTold {
    int repairs = 0;
    int formatRepairs = 0;
    std::vector<std::pair<uint16_t, uint16_t>> conversions; // format conversions the sheets saw
    std::vector<int32_t> cautions;
    std::string cautionNames;
    std::vector<std::string> notes;
    std::vector<int> tearOffs;            // the modes the sheets were torn off with
    std::vector<uint32_t> recalcs;        // the functions recalculated
    std::vector<int32_t> recalcCounts;    // the document's change count at each of them
    std::vector<bool> recalcListed;       // whether the application listed it then
    int sheetClones = 0;                  // sheets cloned as pieces
    std::vector<uint32_t> profileChanges; // the profiles the sheets heard of as changed
    std::vector<uint16_t> statusChanges;  // the colour-management status changes they heard of
} gTold;

bool gExtraRegistered = false;

// A spreadsheet stand-in: counts the repair of its value list.
class CTestSheet : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CTestSheet), &Stored);
        (void)c;
        RegisterMethod(&sClass, kMsgRepairValues, &Repair);
        const int32_t p =
            RegisterMethod(&sClass, CMivoDocument::kMsgColorManagementChanged, &ProfileChanged);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
        AddParameter(&sClass, p, kElemCMStatus, kTypeUInt16, kParamOptional, 2, 0);
    }
    // The profile-change form names the profile; the status-change form carries the status.
    static uintptr_t ProfileChanged(CObject*, uintptr_t tag, uintptr_t status) {
        if (tag)
            gTold.profileChanges.push_back(static_cast<uint32_t>(tag));
        else
            gTold.statusChanges.push_back(static_cast<uint16_t>(status));
        return 0;
    }
    TClass* Class() const override { return &sClass; }
    explicit CTestSheet(const CObject* owner) : CMivoComponent(owner, nullptr, 0, 0) {}
    CTestSheet(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    CStr* CreateDefaultName() override { return nullptr; }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CTestSheet(item, size);
    }
    void TearOff(CDocument* document, int mode) override {
        gTold.tearOffs.push_back(mode);
        CMivoComponent::TearOff(document, mode);
    }
    static uintptr_t Repair(CObject*) {
        ++gTold.repairs;
        return 0;
    }
    // A copy of the sheet for another document (its owner the destination).
    CObject* Clone(TClonePB* pb) override {
        if (pb->phase != 0 || pb->result) return pb->result;
        ++gTold.sheetClones;
        pb->result = new CTestSheet(pb->destination);
        return pb->result;
    }
    void FlattenExtra(int16_t phase, void* block) override {
        CMivoComponent::FlattenExtra(phase, block);
        if (phase != kFlattenConvertFormat) return;
        const auto* conversion = static_cast<const TDocuFormatConversion*>(block);
        gTold.conversions.emplace_back(conversion->from, conversion->to);
    }
};
TClass CTestSheet::sClass(kSheetClassTag, kCMivoComponentClassTag, 1, &CTestSheet::RegisterClass);

// A component of an extension that a later run lacks; it is read as a plain component then.
class CExtraComponent : public CTestSheet {
public:
    static TClass sClass;
    static void RegisterClass() {
        if (!gExtraRegistered) return;
        gClassList->RegisterClass(&sClass, 0, sizeof(CExtraComponent), &Stored);
    }
    TClass* Class() const override { return &sClass; }
    explicit CExtraComponent(const CObject* owner) : CTestSheet(owner) {}
    CExtraComponent(const RItem& item, TClassInstanceSize size) : CTestSheet(item, size) {}
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CExtraComponent(item, size);
    }
    void FlattenExtra(int16_t phase, void* block) override {
        CTestSheet::FlattenExtra(phase, block);
        if (phase != kFlattenAskFallback) return;
        auto* request = static_cast<TFallbackRequest*>(block);
        request->fallbackTag = CTestSheet::sClass.tag;
        request->className = new CStr("Extra");
    }
};
TClass CExtraComponent::sClass(kExtraClassTag, kSheetClassTag, 1, &CExtraComponent::RegisterClass);

// A component with a mark, whose cluster is short; and one whose cluster is long with rows of
// numbers besides (longer than what a cluster read takes whole in one look).
class CMarkedComponent : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CMarkedComponent), &Stored);
        gClassList->AddField(c, kFieldMark, kTypeInt32, 0, VL_FIELD_OFFSET(CMarkedComponent, mark));
    }
    TClass* Class() const override { return &sClass; }
    explicit CMarkedComponent(const CObject* owner) : CMivoComponent(owner, nullptr, 0, 0) {
        ++live;
    }
    CMarkedComponent(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {
        ++live;
    }
    ~CMarkedComponent() override { --live; }
    // How many of the class and the classes based on it there are now.
    static inline int32_t live = 0;
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CMarkedComponent(item, size);
    }
    CStr* CreateDefaultName() override { return nullptr; }
    // Called when a component's cluster is read, before the component takes its entry's flags.
    static inline void (*readHook)(CMarkedComponent* component) = nullptr;
    void FlattenExtra(int16_t phase, void* block) override {
        if (phase == kFlattenReadExtra && readHook) readHook(this);
        CMivoComponent::FlattenExtra(phase, block);
    }
    static constexpr uint32_t kFieldMark = 0xF3671A;
    int32_t mark = 0;
};
TClass CMarkedComponent::sClass(kMarkedClassTag, kCMivoComponentClassTag, 1,
                                &CMarkedComponent::RegisterClass);

// A row of numbers in a component's cluster.
class CRow : public CObject {
public:
    static TClass sClass;
    static constexpr int kLength = 200;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CRow), &Stored);
        gClassList->AddField(c, kFieldCells, kTypeInt32, 0, VL_FIELD_OFFSET(CRow, cells), kLength);
    }
    TClass* Class() const override { return &sClass; }
    explicit CRow(const CObject* owner) : CObject(owner) { ++live; }
    CRow(const RItem& item, TClassInstanceSize size) : CObject(item, size) { ++live; }
    ~CRow() override { --live; }
    static inline int32_t live = 0;
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CRow(item, size);
    }
    static constexpr uint32_t kFieldCells = 0xF3691A;
    int32_t cells[kLength] = {};
};
TClass CRow::sClass(kRowClassTag, kCObjectClassTag, 1, &CRow::RegisterClass);

class CRowsComponent : public CMarkedComponent {
public:
    static TClass sClass;
    static constexpr int kRows = 4;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CRowsComponent), &Stored);
        gClassList->AddField(c, kFieldRows, kStoredObjectPointerType, 0,
                             VL_FIELD_OFFSET(CRowsComponent, rows), kRows);
    }
    TClass* Class() const override { return &sClass; }
    explicit CRowsComponent(const CObject* owner) : CMarkedComponent(owner) {}
    CRowsComponent(const RItem& item, TClassInstanceSize size) : CMarkedComponent(item, size) {}
    ~CRowsComponent() override {
        for (CRow*& row : rows)
            if (row) std::exchange(row, nullptr)->Release();
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CRowsComponent(item, size);
    }
    static constexpr uint32_t kFieldRows = 0xF36A1A;
    CRow* rows[kRows] = {};
};
TClass CRowsComponent::sClass(kRowsClassTag, kMarkedClassTag, 1, &CRowsComponent::RegisterClass);

// Notes the change notices that reach it.
class CDocuChangeWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgChanged, &OnChanged);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnChanged(CObject* self, uintptr_t change) {
        static_cast<CDocuChangeWatcher*>(self)->changes.push_back(static_cast<uint32_t>(change));
        return 0;
    }
    std::vector<uint32_t> changes;
};
TClass CDocuChangeWatcher::sClass(0x7E5C842, kCObjectClassTag, 0,
                                  &CDocuChangeWatcher::RegisterClass);

CObject* MakeSheet(CObject* home, CMivoDocument*) {
    return new CTestSheet(home);
}
CObject* MakeMarked(CObject* home, CMivoDocument*) {
    return new CMarkedComponent(home);
}
CObject* MakeRows(CObject* home, CMivoDocument*) {
    return new CRowsComponent(home);
}
CObject* MakeExtra(CObject* home, CMivoDocument*) {
    return new CExtraComponent(home);
}

void RecordCaution(int16_t list, int32_t n, CStr* names) {
    EXPECT_EQ(list, kStrListDocuments);
    gTold.cautions.push_back(n);
    gTold.cautionNames = names ? names->ToUTF8() : std::string();
}
void RecordNote(CStr* text) {
    gTold.notes.push_back(text ? text->ToUTF8() : std::string());
}
void RecordFormatRepair(CMivoDocument*) {
    ++gTold.formatRepairs;
}
void RecordRecalc(CMivoDocument* document, uint32_t function) {
    gTold.recalcs.push_back(function);
    gTold.recalcCounts.push_back(document->ChangeCount());
    const std::vector<CActor*> listed =
        gApplication ? gApplication->DocumentList() : std::vector<CActor*>();
    gTold.recalcListed.push_back(std::find(listed.begin(), listed.end(), document) != listed.end());
}

TCodeVersion Version(uint8_t major, uint8_t minor) {
    TCodeVersion v;
    v.Set(major, minor, kStageRelease, 0);
    return v;
}

// Everything a test changes of the program's state, put back at its end.
class DocuTranslator : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        gTold = TTold{};
        kinds[0] = CComponentList::RegisterKind({kSheetClassTag, &MakeSheet, nullptr, nullptr});
        kinds[1] = CComponentList::RegisterKind({kExtraClassTag, &MakeExtra, nullptr, nullptr});
        kinds[2] = CComponentList::RegisterKind({kMarkedClassTag, &MakeMarked, nullptr, nullptr});
        kinds[3] = CComponentList::RegisterKind({kRowsClassTag, &MakeRows, nullptr, nullptr});
        caution = CMivoDocuTranslator::SetCaution(&RecordCaution);
        note = SetPostNote(&RecordNote);
        repair = CMivoDocument::SetFormatListRepair(&RecordFormatRepair);
        recalc = CMivoDocuTranslator::SetFunctionRecalc(&RecordRecalc);
        home = CMivoDocument::HomeDocument();
    }
    void TearDown() override {
        CMivoDocument::SetHomeDocument(home);
        CMivoDocuTranslator::SetFunctionRecalc(recalc);
        CMivoDocument::SetFormatListRepair(repair);
        SetPostNote(note);
        CMivoDocuTranslator::SetCaution(caution);
        for (uint32_t tag : {kSheetClassTag, kExtraClassTag, kMarkedClassTag, kRowsClassTag})
            CComponentList::UnregisterKind(tag);
        for (const auto& k : kinds)
            if (k.classTag) CComponentList::RegisterKind(k);
        KernelTest::TearDown();
    }

    std::string Path(const char* name) const { return folder.path + "/" + name; }
    static TFileSpec Spec(const std::string& path) {
        TFileSpec spec;
        spec.Set(path.c_str());
        return spec;
    }

    using TEdit = std::function<void(CMivoDocument*)>;
    // A new document made as the application makes one, edited, saved into the file and closed.
    // `before` runs on the new document before it is initialised, `saved` after the save.
    static void WriteDocument(const std::string& path, const TEdit& edit = {},
                              const TEdit& before = {}, const TEdit& saved = {}) {
        const TFilePath file(path);
        TempRef<TStream> stream;
        stream.Attach(file.Create(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, "C#+D");
        container->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        RClusterItem cluster(container, &placeholder, kDocumentClusterType, 1);
        auto* document = new CMivoDocument(placeholder, true);
        cluster.SetClusterHead(document, &placeholder);
        document->Release(); // the cluster holds its head
        if (before) before(document);
        document->Initialize(nullptr, nullptr);
        document->Opened(0);
        document->Show(2);
        document->DocuResetDirty();
        document->DocuSetNitDirty();
        if (edit) edit(document);
        container->SetRootItem(cluster.Item().Record());
        gClassList->FlattenCluster(&cluster);
        document->DocuIncDirty();
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
        if (saved) saved(document);
        document->AddRef();
        document->CloseDocument();
        cluster = RClusterItem();
        document->Release();
        container->Release();
    }
    // Writes another version stamp over the file's (the history grows, the last is `last`).
    static void Restamp(const std::string& path, const TCodeVersion& last, int major, int minor) {
        const TFilePath file(path);
        TempRef<TStream> stream;
        stream.Attach(file.Open(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, "C#+D");
        container->OpenOnStream(stream.Get(), true, false, false);
        WriteDocuVersion(container, kProductCodeName, last, major, minor);
        container->Save();
        container->Close();
        container->Release();
    }
    static std::vector<uint8_t> FileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    }
    static void SetHeaderByte(const std::string& path, long offset, uint8_t value) {
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, offset, SEEK_SET);
        std::fputc(value, f);
        std::fclose(f);
    }
    // Opens through the translator; the test closes the answer.
    static CMivoDocument* Open(const std::string& path, uint16_t options,
                               TMessage* message = nullptr) {
        return CMivoDocuTranslator::OpenFile(Spec(path), options, message);
    }
    // What tools/cfdump reads in the file: "stamp <size>" for each version stamp and
    // "classes <hex>" for the class dictionary's bytes.
    static std::string IndependentDump(const std::string& path) {
        const std::string script =
            "import json,sys\n"
            "d=json.load(sys.stdin)\n"
            "objs={o['id']:o for o in d['objects']}\n"
            "def vals(o,n):\n"
            "  return [v for p in o['properties'] if p['name']==n for v in p['values']]\n"
            "for o in d['objects']:\n"
            "  for v in vals(o,'Varnholtia:DocuVersion'): print('stamp',v['size'])\n"
            "ref=vals(objs[1],'Varnholtia:ClassData')[0]['refersTo']\n"
            "for v in vals(objs[ref],'Varnholtia:ItemData'):\n"
            "  print('classes',v.get('unpacked',v)['data'])\n";
        const std::string out =
            IndependentDumpOf(TestSourcePath("tools/cfdump").c_str(), path, script);
        return out;
    }
    static void Close(CMivoDocument* document) {
        if (!document) return;
        document->CloseDocument();
        document->Release();
    }
    static CComponentList* Components(CMivoDocument* document) {
        CObject* list = document->ComponentList();
        return CObject::IsA(list, kCComponentListClassTag) ? static_cast<CComponentList*>(list)
                                                           : nullptr;
    }
    // The classes of the document's components in index order.
    static std::vector<uint32_t> ComponentClasses(CMivoDocument* document) {
        std::vector<uint32_t> classes;
        CComponentList* list = Components(document);
        for (int32_t i = 1; list && i <= list->Count(); ++i) {
            CObject* component = list->ComponentObjectAt(i);
            classes.push_back(component ? component->Class()->tag : 0);
        }
        return classes;
    }

    // A component of the marked class as a walk or a read by index finds it.
    struct TMarkedRead {
        int32_t index;
        int32_t mark;
        uint16_t flags;
        bool operator==(const TMarkedRead&) const = default;
    };
    using TMarkedReads = std::vector<TMarkedRead>;
    // A document of `made` marked components, marked from `firstMark` on, with every `every`-th
    // entry from index `first` on taken out, so that a walk steps over holes.
    // With `flagged`, components also carry flags of their own in a pattern of their own.
    static void WriteMarkedDocument(const std::string& path, int32_t made, int32_t firstMark,
                                    int32_t first, int32_t every, bool flagged = false) {
        WriteDocument(path, [=](CMivoDocument* d) {
            CComponentList* list = Components(d);
            for (int32_t k = 0; k < made; ++k) {
                const int32_t index = list->IndexOfItem(list->CreateComponent(d, kMarkedClassTag));
                ASSERT_GT(index, 0) << k;
                static_cast<CMarkedComponent*>(list->ComponentObjectAt(index))->mark =
                    firstMark + k;
                if (!flagged) continue;
                const uint16_t added = uint16_t((k % 3 == 1 ? 0x20 : 0) | (k % 5 == 2 ? 0x40 : 0));
                list->SetComponentFlags(index, uint16_t(list->ComponentFlags(index) | added));
            }
            for (int32_t index = first; index <= list->Count(); index += every)
                if (list->ComponentValid(index)) list->RemoveComponent(index);
        });
    }
    // The marked components a walk of the list reads, in the walk's order.
    static TMarkedReads WalkMarked(CComponentList* list) {
        TMarkedReads read;
        list->Walk(
            kMarkedClassTag,
            [](CObject* component, void* data) {
                auto* c = static_cast<CMarkedComponent*>(component);
                static_cast<TMarkedReads*>(data)->push_back(
                    {c->ComponentIndex(), c->mark, c->ComponentFlags()});
            },
            &read);
        return read;
    }
    // Each component read carries one of the `made` marks written from `firstMark` on, no mark
    // is read twice, and the indexes rise.
    static void ExpectEachMarkOnceInIndexOrder(const TMarkedReads& reads, int32_t made,
                                               int32_t firstMark) {
        std::set<int32_t> marks;
        for (size_t k = 0; k < reads.size(); ++k) {
            EXPECT_GE(reads[k].mark, firstMark) << k;
            EXPECT_LT(reads[k].mark, firstMark + made) << k;
            EXPECT_TRUE(marks.insert(reads[k].mark).second) << k;
            if (k > 0) {
                EXPECT_LT(reads[k - 1].index, reads[k].index) << k;
            }
        }
    }

    TEnglishProgramResources english;
    TestChild::TTempFolder folder;

private:
    CComponentList::TKind kinds[4];
    CMivoDocuTranslator::TCaution caution = nullptr;
    TPostNote note = nullptr;
    CMivoDocument::TFormatListRepair repair = nullptr;
    CMivoDocuTranslator::TFunctionRecalc recalc = nullptr;
    CMivoDocument* home = nullptr;
};

// The shared lists of a new document, in the order they are made.
const std::vector<uint32_t> kNewDocumentLists = {kCColorListClassTag, 0x145B842,
                                                 kCUnitListClassTag,  kCRulerDescListClassTag,
                                                 0x1473042,           0x146E842};

TEST_F(DocuTranslator, MatchOneTakesByte28AndTheMatchFlags) {
    const std::string document = Path("plain.vld");
    const std::string stationery = Path("form.vlt");
    WriteDocument(document);
    WriteDocument(stationery, [](CMivoDocument* d) {
        d->SetPersFlags(static_cast<uint16_t>(d->PersFlags() | kPersStationery));
        d->SynchronizeFile();
    });
    ASSERT_EQ(FileBytes(document).at(28), 1);
    ASSERT_EQ(FileBytes(stationery).at(28), 2);
    CMivoDocuTranslator translator;
    struct {
        const std::string* file;
        int header; // -1: read from the file; else the prefetched byte 28
        uint16_t flags;
        bool matches;
    } cases[] = {
        {&document, -1, 0, true},
        {&document, -1, kMatchNoDocuments, false},
        {&document, -1, kMatchNoTemplates, true},
        {&stationery, -1, 0, true},
        {&stationery, -1, kMatchNoTemplates, false},
        {&stationery, -1, kMatchNoDocuments, true},
        {&document, 2, kMatchNoTemplates, false},
        {&stationery, 1, kMatchNoDocuments, false},
        {&document, 0, 0, true},
        {&document, 0, kMatchNoDocuments, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << *c.file << " header " << c.header << " flags " << c.flags);
        TMatchParams params;
        params.SetFile(Spec(*c.file));
        TBuffer header;
        if (c.header >= 0) {
            std::vector<uint8_t> bytes(29, 0);
            bytes[28] = static_cast<uint8_t>(c.header);
            header.SetBytes(bytes.data(), 29);
        }
        EXPECT_EQ(translator.MatchOne(&params, 1, c.flags, c.header >= 0 ? &header : nullptr),
                  c.matches);
    }
    // A short prefetched header is not trusted: the file is read.
    TMatchParams params;
    params.SetFile(Spec(stationery));
    TBuffer shortHeader;
    const uint8_t few[4] = {};
    shortHeader.SetBytes(few, 4);
    EXPECT_FALSE(translator.MatchOne(&params, 1, kMatchNoTemplates, &shortHeader));
    // No file, or one that cannot be read.
    TMatchParams none;
    EXPECT_FALSE(translator.MatchOne(&none, 1, 0, nullptr));
    TMatchParams missing;
    missing.SetFile(Spec(Path("missing.vld")));
    EXPECT_TRUE(translator.MatchOne(&missing, 1, kMatchNoTemplates, nullptr));
    EXPECT_FALSE(translator.MatchOne(&missing, 1, kMatchNoDocuments, nullptr));
}

TEST_F(DocuTranslator, ANewDocumentComesBackWithItsListsComponentsAndStamp) {
    const std::string path = Path("new.vld");
    WriteDocument(path, [](CMivoDocument* d) {
        // Persistent bit 2: made empty. The typographic factors have their defaults.
        EXPECT_TRUE(d->PersFlags() & 0x4);
        TValue factor;
        ASSERT_EQ(d->GetDocuPropertyOrDefault(0x14510BA, &factor), 0);
        EXPECT_EQ(factor.payload, 0x2665u);
        ASSERT_EQ(d->GetDocuPropertyOrDefault(0x147418A, &factor), 0);
        EXPECT_EQ(factor.payload, 0xC000u);
        CComponentList* list = Components(d);
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->CreateComponent(d, kSheetClassTag).Item().IsEmpty());
        // A class nobody can make gives nothing and enters nothing.
        EXPECT_TRUE(list->CreateComponent(d, 0x7E5B842).Item().IsEmpty());
    });
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    std::vector<uint32_t> expected = kNewDocumentLists;
    expected.push_back(kSheetClassTag);
    EXPECT_EQ(ComponentClasses(document), expected);
    for (int32_t i = 1; i <= static_cast<int32_t>(expected.size()); ++i)
        EXPECT_EQ(Components(document)->ComponentClassAt(i), expected[size_t(i - 1)]);
    EXPECT_EQ(Components(document)->ComponentClassAt(0), 0u);
    EXPECT_EQ(Components(document)->ComponentClassAt(99), 0u);
    EXPECT_NE(document->ColorList(), nullptr);
    EXPECT_NE(document->DrawStyleList(), nullptr);
    EXPECT_FALSE(document->UnitListItem().Item().IsEmpty());
    EXPECT_FALSE(document->RulerDescListItem().Item().IsEmpty());
    EXPECT_EQ(document->CurrentDocuFormat(), kDocuFormatCurrent);
    EXPECT_FALSE(document->ReadOnly());
    EXPECT_TRUE(document->PersFlags() & 0x4);
    // One stamp of 14 bytes: format 4.0, this version as last and only history entry.
    int major = 0, minor = 0;
    EXPECT_TRUE(document->GetDocuVersion(kProductCodeName, &major, &minor));
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 0);
    // The undo behaviour is there once.
    int undos = 0;
    for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
        undos += b->IsA(0x70842) ? 1 : 0;
    EXPECT_EQ(undos, 1);
    // Opened and read: the busy bits of the header are clear again.
    Close(document);
    EXPECT_EQ(FileBytes(path).at(29) & 0x3, 0);
}

TEST_F(DocuTranslator, ADocumentWrittenByAnotherProcessReadsTheSame) {
    const std::string path = Path("child.vld");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        WriteDocument(path, [](CMivoDocument* d) {
            Components(d)->CreateComponent(d, kSheetClassTag);
            Components(d)->CreateComponent(d, kSheetClassTag);
        });
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    std::vector<uint32_t> expected = kNewDocumentLists;
    expected.push_back(kSheetClassTag);
    expected.push_back(kSheetClassTag);
    EXPECT_EQ(ComponentClasses(document), expected);
    // Read by the independent reader: one stamp of 14 bytes, and the class dictionary names
    // the document, its component list and the shared lists (tags in the program's byte
    // order).
    const std::string dump = IndependentDump(path);
    EXPECT_NE(dump.find("stamp 14\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("stamp ", dump.find("stamp ") + 1), std::string::npos) << dump;
    const size_t classes = dump.find("classes ");
    ASSERT_NE(classes, std::string::npos) << dump;
    for (const char* tag :
         {"42104501", "42404501", "42904601", "42e04601", "42487d01", "42b84501", "42506401"})
        EXPECT_NE(dump.find(tag, classes), std::string::npos) << tag;
    // The stamp: 14 bytes, as the writing process put it.
    uint8_t last[4] = {};
    EXPECT_TRUE(document->GetDocuLastCodeVersion(kProductCodeName, last));
    EXPECT_EQ(std::vector<uint8_t>(last, last + 4),
              std::vector<uint8_t>(gAppVersion.bytes, gAppVersion.bytes + 4));
    Close(document);
}

TEST_F(DocuTranslator, OlderVersionsAreRepairedOnOpening) {
    struct {
        TCodeVersion last;
        int repairs; // per sheet
        int formatRepairs;
    } cases[] = {
        {Version(4, 0x05), 1, 1}, // before 4.1
        {Version(4, 0x15), 1, 0}, // 4.1.5: before 4.2 only
        {Version(4, 0x20), 0, 0}, // 4.2
        {Version(6, 0x01), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.last.bytes[0]) << "." << std::hex << int(c.last.bytes[1]));
        gTold = TTold{};
        const std::string path = Path("old.vld");
        WriteDocument(path, [](CMivoDocument* d) {
            Components(d)->CreateComponent(d, kSheetClassTag);
            Components(d)->CreateComponent(d, kSheetClassTag);
        });
        Restamp(path, c.last, 4, 0);
        gTold = TTold{};
        CMivoDocument* document = Open(path, 0);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(gTold.repairs, 2 * c.repairs);
        EXPECT_EQ(gTold.formatRepairs, c.formatRepairs);
        Close(document);
    }
}

TEST_F(DocuTranslator, TheConversionOnOpeningReachesEveryComponent) {
    // Two sheets in a 3.0 document each see the conversion to 4.0 once; a 4.0 document is not
    // converted.
    const struct {
        uint16_t format;
        std::vector<std::pair<uint16_t, uint16_t>> seen;
    } cases[] = {
        {0x300, {{0x300, 0x400}, {0x300, 0x400}}},
        {0x400, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string path = Path("sheets.vld");
        std::remove(path.c_str());
        WriteDocument(path, [&c](CMivoDocument* d) {
            Components(d)->CreateComponent(d, kSheetClassTag);
            Components(d)->CreateComponent(d, kSheetClassTag);
            d->SetCurrentDocuFormat(c.format);
        });
        gTold.conversions.clear();
        CMivoDocument* document = Open(path, 0);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->CurrentDocuFormat(), kDocuFormatCurrent);
        EXPECT_EQ(gTold.conversions, c.seen);
        Close(document);
    }
}

TEST_F(DocuTranslator, OpeningConvertsOlderFormatsAndMakesTheColourList) {
    // Format 3.0 without a colour list opens as 4.0 with one (empty: the document inherits).
    const std::string three = Path("three.vld");
    WriteDocument(
        three, [](CMivoDocument* d) { d->SetCurrentDocuFormat(0x300); },
        [](CMivoDocument* d) { d->SetCurrentDocuFormat(0x2FF); });
    {
        gTold.conversions.clear();
        CMivoDocument* document = Open(three, 0);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->SavedDocuFormat(), 0x300);
        EXPECT_EQ(document->CurrentDocuFormat(), kDocuFormatCurrent);
        ASSERT_NE(document->ColorList(), nullptr);
        Close(document);
    }
    // Format 2.0 gets its colour list anew and announces it.
    const std::string two = Path("two.vld");
    WriteDocument(two, [](CMivoDocument* d) { d->SetCurrentDocuFormat(0x200); });
    {
        const TFilePath file(two);
        TempRef<TStream> stream;
        stream.Attach(file.Open(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, "C#+D");
        container->OpenOnStream(stream.Get(), true, false, false);
        RItem root;
        container->RootItem(&root);
        RClusterItem cluster(root);
        auto* document = static_cast<CMivoDocument*>(*cluster);
        ASSERT_TRUE(CObject::IsA(document, kCMivoDocumentClassTag));
        document->AddRef();
        auto* watcher = new CDocuChangeWatcher;
        document->AddObserver(watcher);
        document->Opened(0);
        document->RemoveObserver(watcher);
        EXPECT_NE(std::find(watcher->changes.begin(), watcher->changes.end(), 0x17D501Bu),
                  watcher->changes.end());
        watcher->Release();
        EXPECT_EQ(document->CurrentDocuFormat(), kDocuFormatCurrent);
        EXPECT_NE(document->ColorList(), nullptr);
        // The new list was made through the component list, and the old entry is gone.
        CComponentList* list = Components(document);
        ASSERT_NE(list, nullptr);
        std::vector<int32_t> colourEntries;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCColorListClassTag)
                colourEntries.push_back(i);
        ASSERT_EQ(colourEntries.size(), 1u);
        EXPECT_EQ(list->ComponentItemAt(colourEntries[0]).Item().Record(),
                  document->ColorListItem().Item().Record());
        document->CloseDocument();
        cluster = RClusterItem();
        document->Release();
        container->Release();
    }
}

TEST_F(DocuTranslator, WhatIsNoDocumentIsRefusedByNameBeforeItIsOpenedForWriting) {
    const std::string folder = Path("Letters");
    std::filesystem::create_directories(folder);
    const std::string empty = Path("empty.vld");
    std::ofstream(empty, std::ios::binary).close();
    const std::string other = Path("other.vld");
    std::ofstream(other, std::ios::binary) << std::string(4096, '\x5A');
    // A document of ours opens as ever.
    const std::string document = Path("kept.vld");
    WriteDocument(document);
    const struct {
        std::string path;
        int32_t status;
    } cases[] = {{empty, kStatusNoDocumentFile},
                 {other, kStatusNoDocumentFile},
                 {folder, kStatusDocumentIsFolder}};
    for (const auto& c : cases) {
        const auto before = std::filesystem::last_write_time(c.path);
        std::string named;
        int32_t status = 0;
        try {
            Open(c.path, 0);
        } catch (CException* e) {
            status = e->IsA(kCErrorExceptionClassTag)
                         ? static_cast<CErrorException*>(e)->ErrorCode()
                         : -1;
            if (e->ParamText()) named = e->ParamText()->ToUTF8();
            e->Release();
        }
        EXPECT_EQ(status, c.status) << c.path;
        EXPECT_EQ(named, c.path);
        EXPECT_EQ(std::filesystem::last_write_time(c.path), before) << c.path;
    }
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    CMivoDocument* opened = Open(document, 0);
    ASSERT_NE(opened, nullptr);
    Close(opened);
}

TEST_F(DocuTranslator, TheOpenMessageAnswersByPart) {
    const std::string path = Path("open.vld");
    WriteDocument(path);
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    const auto send = [&](TValue* part, bool query) {
        TMessage message(query ? (kMsgOpenPart | 0x8) : kMsgOpenPart, nullptr);
        TToken token(document, part);
        message.SetElement(kElemDirectObject, &token, true);
        return document->Message(&message);
    };
    TValue inventory(0x3E800, 0x1458042);
    TValue folder(0x3E800, 0x17FE842);
    TValue unknown(0x3E800, 0x1234042);
    TValue wrongType(kTypeInt32, 0x1458042);
    EXPECT_EQ(send(&inventory, false), 0);
    EXPECT_EQ(send(&inventory, true), 0);
    EXPECT_EQ(send(&unknown, false), static_cast<int32_t>(0x8007D058));
    EXPECT_EQ(send(&wrongType, false), static_cast<int32_t>(0x8007D058));
    TValue open;
    EXPECT_TRUE(document->GetDocuPropertyOrDefault(0x14512CA, &open) != 0 || !open.GetBoolean());
    EXPECT_EQ(send(&folder, false), 0);
    ASSERT_EQ(document->GetDocuPropertyOrDefault(0x14512CA, &open), 0);
    EXPECT_TRUE(open.GetBoolean());
    EXPECT_EQ(send(&folder, true), 0); // a query changes nothing
    ASSERT_EQ(document->GetDocuPropertyOrDefault(0x14512CA, &open), 0);
    EXPECT_TRUE(open.GetBoolean());
    EXPECT_EQ(send(&folder, false), 0);
    ASSERT_EQ(document->GetDocuPropertyOrDefault(0x14512CA, &open), 0);
    EXPECT_FALSE(open.GetBoolean());
    // The home document refuses it.
    CMivoDocument::SetHomeDocument(document);
    EXPECT_EQ(send(nullptr, false), static_cast<int32_t>(0x8003B038));
    CMivoDocument::SetHomeDocument(nullptr);
    Close(document);
}

// Another process that holds a file open with the permission until it is let go.
class THeldElsewhere {
public:
    THeldElsewhere(const std::string& path, int16_t permission) {
        if (pipe(toParent) != 0 || pipe(toChild) != 0) return;
        pid = fork();
        if (pid == 0) {
            TFileSpec spec;
            spec.Set(path.c_str());
            TStream* held = spec.Open(permission);
            char c = 1;
            (void)!write(toParent[1], &c, 1);
            (void)!read(toChild[0], &c, 1);
            held->Release();
            _exit(0);
        }
        char c = 0;
        held = pid > 0 && read(toParent[0], &c, 1) == 1;
    }
    ~THeldElsewhere() { LetGo(); }
    void LetGo() {
        if (pid <= 0) return;
        char c = 1;
        (void)!write(toChild[1], &c, 1);
        int status = 0;
        waitpid(pid, &status, 0);
        for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
            close(fd);
        pid = -1;
    }
    bool held = false;

private:
    int toParent[2] = {-1, -1}, toChild[2] = {-1, -1};
    pid_t pid = -1;
};

TEST_F(DocuTranslator, AFileAnotherProcessHoldsOpensReadOnlyWithANote) {
    const std::string path = Path("busy.vld");
    WriteDocument(path);
    // Holds the file open for reading (others may read, none may write).
    THeldElsewhere elsewhere(path, kPermReadShareRead);
    ASSERT_TRUE(elsewhere.held);
    // Writing required: the busy file's failure.
    EXPECT_EQ(ErrorStatusOf([&] { Close(Open(path, kOpenNeedsWriting)); }), kStatusDocuFileBusy);
    // Read only asked for: opens without a note.
    CMivoDocument* document = Open(path, kOpenReadOnly);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->ReadOnly());
    EXPECT_TRUE(gTold.notes.empty());
    Close(document);
    // Nothing asked: read only, with the note.
    document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->ReadOnly());
    ASSERT_EQ(gTold.notes.size(), 1u);
    EXPECT_EQ(gTold.notes[0],
              "The document was opened read only: \"" + path + "\" is in use by another program.");
    Close(document);
    // Silently: no note.
    gTold.notes.clear();
    Close(Open(path, kOpenSilently));
    EXPECT_TRUE(gTold.notes.empty());
    elsewhere.LetGo();
    // Let go, the file opens for writing again.
    document = Open(path, kOpenNeedsWriting);
    EXPECT_FALSE(document->ReadOnly());
    Close(document);
}

// A file that another copy of the program has open (for reading and writing, others may only
// read) cannot be had read only beside it: every way of opening it says it is in use and names
// it.
TEST_F(DocuTranslator, ADocumentAnotherProgramHasOpenIsInUse) {
    const std::string path = Path("held.vld");
    WriteDocument(path);
    THeldElsewhere elsewhere(path, kPermReadWriteShareRead);
    ASSERT_TRUE(elsewhere.held);
    for (const uint32_t options : {0u, uint32_t(kOpenReadOnly), uint32_t(kOpenNeedsWriting)}) {
        SCOPED_TRACE(options);
        std::string text;
        try {
            Close(Open(path, options));
        } catch (CException* e) {
            EXPECT_EQ(e->IsA(kCErrorExceptionClassTag)
                          ? static_cast<CErrorException*>(e)->ErrorCode()
                          : -1,
                      kStatusDocuFileBusy);
            TempRef<CStr> reason;
            reason.Attach(e->ErrorText(nullptr, kAlertBare));
            if (reason) text = reason.Get()->ToUTF8();
            e->Release();
        }
        EXPECT_EQ(text, "\"" + path + "\" is in use by another program.");
        EXPECT_TRUE(gTold.notes.empty());
    }
    elsewhere.LetGo();
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(document->ReadOnly());
    Close(document);
}

// Before a file is opened the file browser learns of it with the open mode: read only only when
// asked for without refusing busy files; a thumbnail's opening is not told.
TEST_F(DocuTranslator, TheFileBrowserLearnsOfEachFileOpenedWithItsMode) {
    const std::string path = Path("told.vld");
    WriteDocument(path);
    const struct {
        uint16_t options;
        int16_t mode; // 0: nothing told
    } cases[] = {
        {0, kPermReadWriteShareRead},
        {kOpenReadOnly, kPermReadShareRead},
        {kOpenReadOnly | kOpenRefuseBusy, kPermReadWriteShareRead},
        {kOpenNeedsWriting, kPermReadWriteShareRead},
        {kOpenForThumbnail, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "options " << c.options);
        TransferTest::TFileServicesStandIn browser;
        Close(Open(path, c.options));
        if (c.mode == 0) {
            EXPECT_TRUE(browser.opened.empty());
        } else {
            ASSERT_EQ(browser.opened.size(), 1u);
            EXPECT_EQ(browser.opened[0].first, Spec(path).NativePath());
            EXPECT_EQ(browser.opened[0].second, c.mode);
        }
        EXPECT_TRUE(browser.written.empty());
    }
    // Nobody to tell: the file opens all the same.
    TransferTest::TFileServicesStandIn nobody(false);
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(nobody.opened.empty());
    Close(document);
}

TEST_F(DocuTranslator, LabelFlagsRefuseABusyFileOnlyWhenAsked) {
    const std::string path = Path("label.vld");
    WriteDocument(path);
    const struct {
        uint8_t flags;
        int32_t status;
    } cases[] = {
        {0x1, kStatusLabelStreamOpening},
        {0x3, kStatusLabelStreamOpening},
        {0x2, kStatusLabelDocumentReading},
        {0xA, kStatusLabelDocumentReading},
        {0x8, kStatusLabelThumbnailBuilding},
        {0x4, 0},
        {0x0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags));
        SetHeaderByte(path, 29, c.flags);
        if (c.status) {
            EXPECT_EQ(ErrorStatusOf([&] { Close(Open(path, kOpenRefuseBusy)); }), c.status);
        } else {
            Close(Open(path, kOpenRefuseBusy));
        }
        // Without the option the marks are not looked at; opening clears bits 0 and 1.
        Close(Open(path, 0));
        EXPECT_EQ(FileBytes(path).at(29) & 0x3, 0);
    }
}

TEST_F(DocuTranslator, ClassesOfAMissingExtensionOpenReadOnlyAfterACaution) {
    const std::string path = Path("extra.vld");
    // Written while the extension is there.
    gExtraRegistered = true;
    CClassList::ShutDown();
    CClassList::FirstStart();
    WriteDocument(path,
                  [](CMivoDocument* d) { Components(d)->CreateComponent(d, kExtraClassTag); });
    gExtraRegistered = false;
    CClassList::ShutDown();
    CClassList::FirstStart();

    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->ReadOnly());
    EXPECT_EQ(gTold.cautions, std::vector<int32_t>{kCautionMissingClasses});
    EXPECT_NE(gTold.cautionNames.find("Extra"), std::string::npos);
    // Read as what it falls back to.
    std::vector<uint32_t> expected = kNewDocumentLists;
    expected.push_back(kSheetClassTag);
    EXPECT_EQ(ComponentClasses(document), expected);
    Close(document);
    gTold.cautions.clear();
    document = Open(path, kOpenSilently);
    EXPECT_TRUE(document->ReadOnly());
    EXPECT_TRUE(gTold.cautions.empty());
    Close(document);
}

TEST_F(DocuTranslator, ATemplateMakesANewDocumentUnlessOpenedAsItself) {
    const std::string path = Path("Letter.vlt");
    WriteDocument(path, [](CMivoDocument* d) {
        d->SetPersFlags(static_cast<uint16_t>(d->PersFlags() | kPersStationery));
        d->SynchronizeFile();
    });
    const std::vector<uint8_t> before = FileBytes(path);
    CMivoDocument* made = Open(path, 0);
    ASSERT_NE(made, nullptr);
    const std::u16string name = made->Name();
    CStr shown(name.c_str());
    const std::string text = shown.ToUTF8();
    EXPECT_EQ(text.rfind("Letter ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 4), ".vld") << text;
    EXPECT_EQ(text.find_first_of("\\/:*?\"<>|"), std::string::npos) << text;
    EXPECT_FALSE(made->PersFlags() & kPersStationery);
    EXPECT_TRUE(made->DocuFlags() & 0x80);
    EXPECT_EQ(made->ChangeCount(), 0);
    Close(made);
    // The template's file is as it was.
    EXPECT_EQ(FileBytes(path), before);

    for (bool byOption : {true, false}) {
        TMessage message(0x8A814, nullptr);
        TValue yes(kTypeBoolean, 1);
        if (!byOption) message.SetElement(kElemOpenTemplateAsItself, &yes, true);
        CMivoDocument* itself = Open(path, byOption ? kOpenTemplateAsItself : 0, &message);
        ASSERT_NE(itself, nullptr);
        EXPECT_TRUE(itself->PersFlags() & kPersStationery);
        EXPECT_FALSE(itself->DocuFlags() & 0x80);
        Close(itself);
    }
}

// An application (gApplication) for the scope, let go also when an assertion ends a test early.
class TApplicationHeld {
public:
    TApplicationHeld() : app(new CApplication) {}
    ~TApplicationHeld() { app->Release(); }
    TApplicationHeld(const TApplicationHeld&) = delete;
    TApplicationHeld& operator=(const TApplicationHeld&) = delete;
    CApplication* operator->() const { return app; }

private:
    CApplication* app;
};

// A document made from a template, either way, names the template's file in its file list as
// its library file and has the functions of template documents recalculated; the file-copy way
// also dates the document anew and tears its components off. The application lists it while it
// is made (its functions recalculated last), and other work runs meanwhile (a quit among it): by
// then its making counts no change, so a quit asks nothing. Made, it can be saved at once, and
// a change after it counts.
TEST_F(DocuTranslator, ADocumentFromATemplateNamesItsLibraryFileAndIsRecalculated) {
    const TApplicationHeld app;
    for (const bool cloneWay : {false, true}) {
        SCOPED_TRACE(cloneWay ? "clone way" : "file-copy way");
        const std::string path = Path(cloneWay ? "Memo.vlt" : "Letter.vlt");
        WriteDocument(path, [&](CMivoDocument* d) {
            Components(d)->CreateComponent(d, kSheetClassTag, 0);
            const uint16_t bits = kPersStationery | (cloneWay ? kPersCloneWay : 0);
            d->SetPersFlags(static_cast<uint16_t>(d->PersFlags() | bits));
            d->SynchronizeFile();
        });
        gTold = TTold{};
        const uint32_t before = VHDateTime();
        CMivoDocument* made = Open(path, 0);
        ASSERT_NE(made, nullptr);
        EXPECT_FALSE(made->PersFlags() & kPersStationery);
        CFileList* files = made->FileList(false);
        ASSERT_NE(files, nullptr);
        ASSERT_EQ(files->Count(), 1);
        EXPECT_EQ(files->KindAt(1), kFileKindLibrary);
        CStr name;
        ASSERT_NE(files->GetFileName(1, &name), nullptr);
        EXPECT_EQ(name.ToUTF8(), cloneWay ? "Memo.vlt" : "Letter.vlt");
        EXPECT_EQ(gTold.recalcs,
                  (std::vector<uint32_t>{kFunctionCreationDate, kFunctionTemplateDocument}));
        if (cloneWay) {
            EXPECT_EQ(std::count(gTold.tearOffs.begin(), gTold.tearOffs.end(), 2), 0);
        } else {
            EXPECT_GE(made->DocuDate(), before);
            EXPECT_LE(made->DocuDate(), VHDateTime());
            EXPECT_EQ(gTold.tearOffs, std::vector<int>{2});
        }
        EXPECT_EQ(gTold.recalcListed, (std::vector<bool>{true, true}));
        EXPECT_EQ(gTold.recalcCounts, (std::vector<int32_t>{0, 0}));
        EXPECT_EQ(made->ChangeCount(), 0);
        EXPECT_TRUE(made->IsChanged()) << "it can be saved at once";
        made->DocuIncDirty();
        EXPECT_EQ(made->ChangeCount(), 1) << "a change after the making counts";
        app->RemoveDocument(made);
        Close(made);
    }
}

// Saves a copy of the document into `path` (the document goes on in its own file, if any).
void SaveCopyOfDocument(CMivoDocument* document, const std::string& path) {
    TFileSpec spec;
    spec.SetNativePath(path);
    TMessage save(kMsgSaveRequest, nullptr);
    TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    save.SetElement(kElemTargetFile, &file, true);
    TValue yes(kTypeBoolean, 1);
    save.SetElement(kElemSaveCopy, &yes, true);
    document->DocuIncDirty();
    document->Save(&save);
}

TEST_F(DocuTranslator, TheDocumentsFileListIsStoredWithIt) {
    const std::string picture = Path("picture.png");
    std::ofstream(picture) << "png";
    const std::string path = Path("files.vld");
    WriteDocument(path, [&](CMivoDocument* d) {
        EXPECT_EQ(d->FileList(false), nullptr);
        CFileList* files = d->FileList(true);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(d->FileList(true), files);
        TFileSpec spec;
        spec.SetNativePath(picture);
        EXPECT_EQ(files->Create(spec, 0x7E5B1), 1);
        EXPECT_EQ(files->Create(spec, 0x7E5B1), 1); // a second use of the same entry
    });
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    CFileList* files = document->FileList(false);
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->Count(), 1);
    EXPECT_EQ(files->KindAt(1), 0x7E5B1u);
    EXPECT_EQ(files->UseCountAt(1), 2);
    CStr name;
    ASSERT_NE(files->GetFileName(1, &name), nullptr);
    EXPECT_EQ(name.ToUTF8(), "picture.png");
    TFileSpec found;
    ASSERT_NE(files->GetFileSpec(1, &found), nullptr);
    EXPECT_EQ(found.NativePath(), picture);
    EXPECT_EQ(document->LibraryFile(), 0);
    Close(document);

    // A document that never asked for one stores none.
    const std::string plain = Path("plain.vld");
    WriteDocument(plain);
    document = Open(plain, 0);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->FileList(false), nullptr);
    Close(document);
}

TEST_F(DocuTranslator, ANewDocumentTakesTheInheritedPropertiesWithTheProfilesInItsOwnFileList) {
    constexpr uint32_t kRGBProfile = 0x145124A;
    constexpr uint32_t kCMYKProfile = 0x145125A;
    constexpr uint32_t kNotInherited = 0x145123A;
    constexpr uint32_t kPlain = 0x145119A;
    constexpr uint32_t kProfileKind = 0x7E5B1;
    const std::string profile = Path("rgb.icc");
    std::ofstream(profile) << "icc";
    const std::string path = Path("home.vld");
    WriteDocument(path);
    CMivoDocument* home = Open(path, 0);
    ASSERT_NE(home, nullptr);
    CFileList* homeFiles = home->FileList(true);
    ASSERT_NE(homeFiles, nullptr);
    TFileSpec spec;
    spec.SetNativePath(Path("other.txt"));
    ASSERT_EQ(homeFiles->Create(spec, kProfileKind), 1); // the profile is not the first entry
    spec.SetNativePath(profile);
    const int32_t entry = homeFiles->Create(spec, kProfileKind);
    ASSERT_EQ(entry, 2);
    const TValue rgb(CMivoDocument::kTypeFileListIndex, static_cast<uint32_t>(entry));
    const TValue cmykMissing(CMivoDocument::kTypeFileListIndex, 9u); // names no entry
    const TValue one(kTypeInt32, 1);
    home->SetDocuProperty(kRGBProfile, &rgb);
    home->SetDocuProperty(kCMYKProfile, &cmykMissing);
    home->SetDocuProperty(kNotInherited, &one);
    home->SetDocuProperty(kPlain, &one);
    CMivoDocument::SetHomeDocument(home);

    WriteDocument(Path("made.vld"), [&](CMivoDocument* d) {
        EXPECT_EQ(d->InheritDocu(), home);
        TValue value;
        ASSERT_EQ(d->GetDocuPropertyOrDefault(kRGBProfile, &value), 0);
        EXPECT_EQ(value.typeId, CMivoDocument::kTypeFileListIndex);
        const auto index = static_cast<int32_t>(value.payload);
        EXPECT_EQ(index, 1) << "the first entry of the new document's own list";
        CFileList* files = d->FileList(false);
        ASSERT_NE(files, nullptr);
        ASSERT_NE(files, homeFiles);
        TFileSpec found;
        ASSERT_NE(files->GetFileSpec(index, &found), nullptr);
        EXPECT_EQ(found.NativePath(), profile);
        EXPECT_EQ(files->UseCountAt(index), 1) << "the property's use";
        // Another profile chosen, the property gives that use back; the same one keeps it.
        const TValue same(CMivoDocument::kTypeFileListIndex, static_cast<uint32_t>(index));
        d->SetDocuProperty(kRGBProfile, &same);
        EXPECT_EQ(files->UseCountAt(index), 1);
        d->SetDocuProperty(kRGBProfile, nullptr);
        EXPECT_EQ(files->UseCountAt(index), 0) << "the copied profile's entry went with it";
        EXPECT_FALSE(d->HasOwnDocuProperty(kNotInherited));
        EXPECT_TRUE(d->HasOwnDocuProperty(kPlain));
        EXPECT_FALSE(d->HasOwnDocuProperty(kCMYKProfile))
            << "an entry that cannot be carried over leaves the profile unset";
        // Every component hears of a changed profile.
        Components(d)->CreateComponent(d, kSheetClassTag);
        Components(d)->CreateComponent(d, kSheetClassTag);
        gTold.profileChanges.clear();
        d->ICCProfileChange(kCMYKProfile);
        EXPECT_EQ(gTold.profileChanges, (std::vector<uint32_t>{kCMYKProfile, kCMYKProfile}));
        // And of a changed colour-management status, with the flags it is given.
        EXPECT_TRUE(gTold.statusChanges.empty());
        d->NewCMStatus(0x12);
        EXPECT_EQ(gTold.statusChanges, (std::vector<uint16_t>{0x12, 0x12}));
        EXPECT_EQ(gTold.profileChanges.size(), 2u);
    });
    CMivoDocument::SetHomeDocument(nullptr);
    EXPECT_EQ(homeFiles->UseCountAt(entry), 1) << "the home document's entry is its own";
    Close(home);
}

TEST_F(DocuTranslator, ADocumentFromATemplateKeepsItsLibraryFileWhenReopened) {
    for (const bool cloneWay : {false, true}) {
        SCOPED_TRACE(cloneWay ? "clone way" : "file-copy way");
        const char* templateName = cloneWay ? "Memo.vlt" : "Letter.vlt";
        const std::string path = Path(templateName);
        WriteDocument(path, [&](CMivoDocument* d) {
            const uint16_t bits = kPersStationery | (cloneWay ? kPersCloneWay : 0);
            d->SetPersFlags(static_cast<uint16_t>(d->PersFlags() | bits));
            d->SynchronizeFile();
        });
        CMivoDocument* made = Open(path, 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->LibraryFile(), 1);
        ASSERT_NE(made->FileList(false), nullptr);
        // The document's library file is the entry's one use.
        EXPECT_EQ(made->FileList(false)->UseCountAt(1), 1);
        const std::string copy = Path(cloneWay ? "made-clone.vld" : "made-copy.vld");
        SaveCopyOfDocument(made, copy);
        Close(made);

        CMivoDocument* reopened = Open(copy, 0);
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(reopened->LibraryFile(), 1);
        TValue value;
        ASSERT_EQ(reopened->GetDocuPropertyOrDefault(CMivoDocument::kDocuPropLibraryFile, &value),
                  0);
        EXPECT_EQ(value.payload, 1u);
        CFileList* files = reopened->FileList(false);
        ASSERT_NE(files, nullptr);
        ASSERT_EQ(files->Count(), 1);
        EXPECT_EQ(files->KindAt(reopened->LibraryFile()), kFileKindLibrary);
        EXPECT_EQ(files->UseCountAt(1), 1);
        TFileSpec found;
        ASSERT_NE(files->GetFileSpec(reopened->LibraryFile(), &found), nullptr);
        EXPECT_EQ(found.NativePath(), path);
        Close(reopened);
    }
}

TEST_F(DocuTranslator, TheLibraryFilePropertyHoldsItsEntryAndGivesTheOldOneBack) {
    const std::string a = Path("a.vlt");
    const std::string b = Path("b.vlt");
    WriteDocument(a);
    WriteDocument(b);
    const std::string path = Path("lib.vld");
    WriteDocument(path, [&](CMivoDocument* d) {
        CFileList* files = d->FileList(true);
        TFileSpec spec;
        spec.SetNativePath(a);
        const int32_t first = files->Create(spec, kFileKindLibrary);
        spec.SetNativePath(b);
        const int32_t second = files->Create(spec, kFileKindLibrary);
        ASSERT_EQ(first, 1);
        ASSERT_EQ(second, 2);
        EXPECT_EQ(d->SetLibraryFile(first), kStatusFlagChanged);
        EXPECT_EQ(d->SetLibraryFile(first), 0);
        EXPECT_EQ(files->UseCountAt(first), 2);
        files->DeleteAt(first); // the maker's use: the document's stays
        EXPECT_EQ(files->UseCountAt(first), 1);
        // Through the property: the new entry is held, the old one loses its last use.
        const TValue next(0x1FA880, static_cast<uint32_t>(second));
        d->SetDocuProperty(CMivoDocument::kDocuPropLibraryFile, &next);
        EXPECT_EQ(d->LibraryFile(), second);
        EXPECT_EQ(files->UseCountAt(second), 2);
        EXPECT_FALSE(files->ElementValid(first));
        // No entry of that number, and a number too wide to store: refused, nothing changed.
        EXPECT_ERROR_STATUS(d->SetLibraryFile(7), kStatusRefused);
        EXPECT_ERROR_STATUS(d->SetLibraryFile(0x10000), kStatusRefused);
        EXPECT_EQ(d->LibraryFile(), second);
        EXPECT_EQ(files->UseCountAt(second), 2);
    });
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->LibraryFile(), 2);
    TFileSpec found;
    ASSERT_NE(document->FileList(false)->GetFileSpec(2, &found), nullptr);
    EXPECT_EQ(found.NativePath(), b);
    Close(document);
}

TEST_F(DocuTranslator, ATemplateClonedGivesANewDocumentWithItsOwnListsAndLeavesTheTemplate) {
    const std::string path = Path("Memo.vlt");
    WriteDocument(path, [](CMivoDocument* d) {
        d->SetPersFlags(static_cast<uint16_t>(d->PersFlags() | kPersStationery | kPersCloneWay));
        d->SynchronizeFile();
    });
    const std::vector<uint8_t> before = FileBytes(path);
    CMivoDocument* itself = Open(path, kOpenTemplateAsItself);
    ASSERT_NE(itself, nullptr);
    // The same kinds of components; the shared lists come first in their cloning order.
    const auto sortedClasses = [](CMivoDocument* document) {
        std::vector<uint32_t> classes = ComponentClasses(document);
        std::sort(classes.begin(), classes.end());
        return classes;
    };
    const std::vector<uint32_t> templateClasses = sortedClasses(itself);
    itself->SetMasterLock(2);
    itself->SetMasterLockPassword(u"pw");

    // Cloned from the open template, which stays as it was.
    CMivoDocument* made = CMivoDocuTranslator::CloneFromTemplate(itself, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, itself);
    EXPECT_NE(made->Bento(), itself->Bento());
    const std::string text = CStr(made->Name().c_str()).ToUTF8();
    EXPECT_EQ(text.rfind("Memo ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 4), ".vld") << text;
    EXPECT_EQ(text.find_first_of("\\/:*?\"<>|"), std::string::npos) << text;
    EXPECT_FALSE(made->PersFlags() & kPersStationery);
    EXPECT_TRUE(made->DocuFlags() & 0x80);
    EXPECT_EQ(made->ChangeCount(), 0);
    EXPECT_EQ(made->MasterLock(), 2);
    EXPECT_EQ(made->MasterLockPassword(), u"pw");
    EXPECT_EQ(sortedClasses(made), templateClasses);
    ASSERT_NE(made->ColorList(), nullptr);
    EXPECT_NE(made->ColorList(), itself->ColorList());
    EXPECT_TRUE(itself->PersFlags() & kPersStationery);
    EXPECT_FALSE(itself->DocuFlags() & 0x80);
    Close(made);
    Close(itself);

    // A template marked for cloning is cloned when opened for use; its file is untouched.
    made = Open(path, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->PersFlags() & kPersStationery);
    EXPECT_TRUE(made->DocuFlags() & 0x80);
    EXPECT_EQ(sortedClasses(made), templateClasses);
    Close(made);
    EXPECT_EQ(FileBytes(path), before);
}

TEST_F(DocuTranslator, TemplateNamesTakeHyphensForForbiddenCharacters) {
    const struct {
        const char16_t* date;
        const char16_t* file;
        const char16_t* name;
    } cases[] = {
        {u"12/18/2026 10:15", u"Letter.vlt", u"Letter 12-18-2026 10-15.vld"},
        {u"a\\b*c?d\"e<f>g|h", u"Form.VLT", u"Form a-b-c-d-e-f-g-h.vld"},
        {u"1.1.2026", u"Notes.txt", u"Notes.txt 1.1.2026"},
        {u"1.1.2026", u"Plain", u"Plain 1.1.2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMivoDocument::TemplateDocuName(u"^0 ^1", c.date, c.file), c.name);
}

TEST_F(DocuTranslator, TheTranslateMessageOpensAFileAndAnswersTheDocument) {
    const std::string path = Path("message.vld");
    WriteDocument(path);
    CMivoDocuTranslator translator;
    TMessage message(0x8A814, nullptr);
    TValue mode(kTypeInt32, kDocuTranslateOpenFile | 0x200);
    message.SetElement(0x8A817, &mode, true);
    TValue file;
    file.Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(Spec(path))));
    message.SetElement(0x8A827, &file, true);
    TValue options(kTypeInt32, kOpenForThumbnail);
    message.SetElement(kElemOpenOptions, &options, true);
    EXPECT_EQ(translator.Translate(&message), 0);
    TValue* result = message.LookupElement(kElemTranslateResult);
    ASSERT_NE(result, nullptr);
    CObject* object = static_cast<TToken*>(result)->Object();
    result->Release();
    ASSERT_TRUE(CObject::IsA(object, kCMivoDocumentClassTag));
    auto* document = static_cast<CMivoDocument*>(object);
    EXPECT_TRUE(document->ThumbnailFlag());
    document->AddRef();
    Close(document);
    // Another mode is not this translator's.
    TMessage other(0x8A814, nullptr);
    TValue writeMode(kTypeInt32, 0x1000);
    other.SetElement(0x8A817, &writeMode, true);
    EXPECT_EQ(translator.Translate(&other), kStatusNotADocument);
}

TEST_F(DocuTranslator, BadFilesFailPlainly) {
    const std::string path = Path("bad.vld");
    {
        std::ofstream out(path, std::ios::binary);
        out << "not a container at all, just some bytes of text";
    }
    EXPECT_NE(ErrorStatusOf([&] { Close(Open(path, 0)); }), 0);
    // A document without a stamp, and one too new.
    const std::string unstamped = Path("unstamped.vld");
    WriteDocument(unstamped);
    Restamp(unstamped, gAppVersion, 5, 0);
    EXPECT_EQ(ErrorStatusOf([&] { Close(Open(unstamped, 0)); }), kStatusDocuTooNew);
    // The failed open left no busy marks: the file is not refused as busy afterwards.
    EXPECT_EQ(FileBytes(unstamped).at(29) & 0x3, 0);
    EXPECT_EQ(ErrorStatusOf([&] { Close(Open(unstamped, kOpenRefuseBusy)); }), kStatusDocuTooNew);
    EXPECT_EQ(ErrorStatusOf([&] { Close(Open(Path("nothing.vld"), kOpenReadOnly)); }) != 0, true);
}

TEST_F(DocuTranslator, ARefusedOpenOfADamagedFileChangesNoByteOfIt) {
    const std::string good = Path("good.vld");
    WriteDocument(good);
    const std::vector<uint8_t> whole = FileBytes(good);
    ASSERT_GT(whole.size(), 200u);
    // Cut short at many lengths, a byte flipped at many places (the component list's and the
    // table of contents' bytes among them).
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t keep = 32; keep < whole.size(); keep += std::max<size_t>(1, whole.size() / 40))
        damaged.emplace_back(whole.begin(), whole.begin() + ptrdiff_t(keep));
    for (size_t at = 30; at < whole.size(); at += std::max<size_t>(1, whole.size() / 120)) {
        damaged.push_back(whole);
        damaged.back()[at] ^= 0x5A;
    }
    const std::string path = Path("damaged.vld");
    int refused = 0;
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "copy " << i << " of " << damaged[i].size() << " bytes");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(damaged[i].data()),
                      std::streamsize(damaged[i].size()));
        }
        CMivoDocument* document = nullptr;
        if (ErrorStatusOf([&] { document = Open(path, 0); }) == 0) {
            Close(document);
            continue;
        }
        ++refused;
        EXPECT_EQ(FileBytes(path), damaged[i]) << "a refused open leaves the file as it was";
    }
    EXPECT_GT(refused, 20);
}

// A cycle of references among the objects of a document's cluster (only damage stores one)
// would outlive the document, which its closer holds while the container closes: the file and
// transfer data of it are refused, and nothing of them stays alive.
TEST_F(DocuTranslator, ADocumentWhoseClusterHoldsACycleIsRefused) {
    const struct {
        const char* what;
        CList* (*holder)(CMivoDocument*); // whose next list closes the cycle
    } cases[] = {
        {"the component list names itself",
         [](CMivoDocument* d) { return static_cast<CList*>(Components(d)); }},
        {"the component list's values name the list",
         [](CMivoDocument* d) { return static_cast<CUDict*>(Components(d))->ValueList(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("cycle.vld");
        static CList* (*sHolder)(CMivoDocument*);
        sHolder = c.holder;
        ASSERT_NE(c.holder, nullptr);
        WriteDocument(
            path,
            [](CMivoDocument* d) {
                CList* holder = sHolder(d);
                ASSERT_NE(holder, nullptr);
                holder->SetNextList(static_cast<CList*>(Components(d)));
            },
            {},
            // Stored so; the document written goes without the cycle.
            [](CMivoDocument* d) { sHolder(d)->SetNextList(nullptr); });
        EXPECT_EQ(ErrorStatusOf([&] { Close(Open(path, 0)); }), kStatusBadCluster);
        TempRef<TStream> stream;
        stream.Attach(new TTempStream);
        const std::vector<uint8_t> bytes = FileBytes(path);
        stream->Write(static_cast<int32_t>(bytes.size()), bytes.data());
        EXPECT_EQ(
            ErrorStatusOf([&] { Close(CMivoDocuTranslator::OpenTransferStream(stream.Get())); }),
            kStatusBadCluster);
    }
}

TEST_F(DocuTranslator, TheApplicationOpensDocumentsThroughTheTranslator) {
    const std::string path = Path("app.vld");
    WriteDocument(path);
    auto* app = new CApplication;
    EXPECT_EQ(ErrorStatusOf([&] { app->OpenDocument(TFilePath(Path("none.vld")), nullptr, 0); }),
              static_cast<int32_t>(0x801F6868));
    TMessage message(0x7D084, nullptr);
    TValue read(0x8D000, 0x52656164); // 'Read'
    message.SetElement(0x7D237, &read, true);
    // The program's translator list chooses: the message went to it as a translate request
    // with the open options and came back with its own tag.
    struct TProgramTranslators {
        CTranslators* before = CTranslators::ReplaceInstance(new CTranslators());
        ~TProgramTranslators() {
            if (CTranslators* ours = CTranslators::ReplaceInstance(before)) ours->Release();
        }
    } translators;
    ASSERT_TRUE(CTranslators::List()->LoadErrors().empty());
    CActor* opened = app->OpenDocument(TFilePath(path), &message, 0);
    ASSERT_TRUE(CObject::IsA(opened, kCMivoDocumentClassTag));
    EXPECT_EQ(message.MessageTag(), 0x7D084u);
    TValue* options = message.LookupElement(kElemOpenOptions);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->GetIndex(), 0x04);
    options->Release();
    auto* document = static_cast<CMivoDocument*>(opened);
    EXPECT_TRUE(document->ReadOnly());
    ASSERT_EQ(app->DocumentList().size(), 1u);
    EXPECT_EQ(app->DocumentList()[0], opened);
    // The open document is found by its file, and opening the file again answers it.
    EXPECT_EQ(app->FindDocument(TFilePath(path), 0), opened);
    EXPECT_EQ(app->OpenDocument(TFilePath(path), nullptr, 0), opened);
    EXPECT_EQ(app->DocumentList().size(), 1u);
    // The home document refuses the open message.
    CMivoDocument::SetHomeDocument(document);
    TMessage open(kMsgOpenPart, nullptr);
    TToken self(document, nullptr);
    open.SetElement(kElemDirectObject, &self, true);
    EXPECT_EQ(document->Message(&open), static_cast<int32_t>(0x8003B038));
    CMivoDocument::SetHomeDocument(nullptr);
    document->CloseDocument();
    app->RemoveDocument(document);
    app->Release();
}

TEST_F(DocuTranslator, TransferDataBecomeAReadOnlyDocument) {
    const auto streamOf = [](const std::vector<uint8_t>& bytes) {
        auto* stream = new TTempStream;
        stream->Write(static_cast<int32_t>(bytes.size()), bytes.data());
        return stream;
    };
    const std::string path = Path("transfer.vld");
    WriteDocument(path,
                  [](CMivoDocument* d) { Components(d)->CreateComponent(d, kSheetClassTag); });
    TempRef<TStream> stream;
    stream.Attach(streamOf(FileBytes(path)));
    CMivoDocument* document = CMivoDocuTranslator::OpenTransferStream(stream.Get());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->ReadOnly());
    std::vector<uint32_t> expected = kNewDocumentLists;
    expected.push_back(kSheetClassTag);
    EXPECT_EQ(ComponentClasses(document), expected);
    Close(document);
    // Classes of a missing extension refuse transfer data, naming them.
    const std::string extra = Path("transfer_extra.vld");
    gExtraRegistered = true;
    CClassList::ShutDown();
    CClassList::FirstStart();
    WriteDocument(extra,
                  [](CMivoDocument* d) { Components(d)->CreateComponent(d, kExtraClassTag); });
    gExtraRegistered = false;
    CClassList::ShutDown();
    CClassList::FirstStart();
    stream.Attach(streamOf(FileBytes(extra)));
    std::string names;
    EXPECT_EQ(ErrorStatusOf([&] {
                  try {
                      Close(CMivoDocuTranslator::OpenTransferStream(stream.Get()));
                  } catch (CException* e) {
                      if (CStr* text = e->ParamText()) names = text->ToUTF8();
                      throw;
                  }
              }),
              kStatusClassesMissing);
    EXPECT_NE(names.find("Extra"), std::string::npos);
    // Bytes that are no document.
    stream.Attach(streamOf({1, 2, 3, 4}));
    EXPECT_NE(ErrorStatusOf([&] { Close(CMivoDocuTranslator::OpenTransferStream(stream.Get())); }),
              0);
}

// ---- closing, file types, the target, the focus ----

// What the document services and event sinks were told.
struct TServicesTold {
    std::vector<std::string> events;
    int commandListsKept = 0;
    int commandListsClosed = 0;
    bool sectionsWantSaving = false;
    int sectionQuestions = 0;
    CObject* front = nullptr;
    bool printFocus = false;
    std::vector<uint32_t> focusSettingTypes;
    int focusSetups = 0;
} gServicesTold;

// A subscriber to the document's events that notes them in the services' record.
class TRecordingSink final : public IVLDocumentEvents {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == kIID_IVLDocumentEvents)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; }
    void FileChanged(const TFilePath&) override { gServicesTold.events.push_back("file changed"); }
    void Shown() override { gServicesTold.events.push_back("shown"); }
    void BeforeSave() override { gServicesTold.events.push_back("before save"); }
    void Unused() override {}
    void Closing() override { gServicesTold.events.push_back("closing"); }
    void DirtyChanged(bool) override { gServicesTold.events.push_back("dirty changed"); }
    int32_t count = 1;
};

// Receives the print message passed on to a window.
class CPrintWindow : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, 0x7D1D4, &OnPrint); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnPrint(CObject* self, TMessage*) {
        ++static_cast<CPrintWindow*>(self)->prints;
        return 0x1234;
    }
    int prints = 0;
};
TClass CPrintWindow::sClass(0x7E5D842, kCObjectClassTag, 0, &CPrintWindow::RegisterClass);

// Installs recording services for a test and puts the program's back.
class TRecordingServices {
public:
    TRecordingServices() {
        gServicesTold = TServicesTold{};
        CMivoDocument::TDocumentServices services = CMivoDocument::DocumentServices();
        services.sectionsAskSave = [](CMivoDocument*, TMessage*) {
            ++gServicesTold.sectionQuestions;
            return gServicesTold.sectionsWantSaving;
        };
        services.commandListAskAndKeep = [](CMivoDocument*) { ++gServicesTold.commandListsKept; };
        services.closeCommandList = [](CMivoDocument*) { ++gServicesTold.commandListsClosed; };
        services.frontWindow = [](CMivoDocument*) { return gServicesTold.front; };
        services.isPrintFocus = [](IFocus*) { return gServicesTold.printFocus; };
        services.setupFocus = [](CMivoDocument*, IFocus*, const TValue* settings, int32_t count) {
            ++gServicesTold.focusSetups;
            gServicesTold.focusSettingTypes.clear();
            for (int32_t i = 0; i < count; ++i)
                gServicesTold.focusSettingTypes.push_back(
                    settings[i].IsEmpty() ? 0 : settings[i].Type());
        };
        before = CMivoDocument::SetDocumentServices(services);
    }
    ~TRecordingServices() { CMivoDocument::SetDocumentServices(before); }

private:
    CMivoDocument::TDocumentServices before;
};

TEST_F(DocuTranslator, ShowingFileChangesAndClosingReachTheSinksAndServices) {
    const std::string path = Path("events.vld");
    WriteDocument(path);
    TRecordingServices services;
    TRecordingSink sink, gone;
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    TDocumentEventsCP* point = document->DocumentEvents(true);
    point->Advise(&sink);
    point->Unadvise(point->Advise(&gone));
    document->Show(0);
    document->Show(0); // visible already: selected, not shown again
    document->FileChanged(TFilePath(path));
    // The section list decides whether a document nobody was asked about is saved.
    for (bool wants : {false, true}) {
        gServicesTold.sectionsWantSaving = wants;
        TMessage ask(0x7D074, nullptr);
        EXPECT_EQ(document->AskSaveSelf(false, &ask), wants);
    }
    EXPECT_EQ(gServicesTold.sectionQuestions, 2);
    Close(document);
    EXPECT_EQ(gServicesTold.events, (std::vector<std::string>{"shown", "file changed", "closing"}));
    // The document let go of its subscribers when it closed.
    EXPECT_EQ(sink.count, 1);
    EXPECT_EQ(gone.count, 1);
    EXPECT_EQ(gServicesTold.commandListsClosed, 1);
}

TEST_F(DocuTranslator, TheCloseMessageKeepsTheCommandsAndTheDocumentClosesOn) {
    const std::string path = Path("close.vld");
    WriteDocument(path);
    TRecordingServices services;
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    TMessage close(0x7D074, nullptr);
    TToken self(document, nullptr);
    close.SetElement(kElemDirectObject, &self, true);
    TValue dontSave(0x8D000, 0x6E6F2020); // 'no  '
    close.SetElement(0x7D127, &dontSave, true);
    EXPECT_EQ(document->Message(&close), 0);
    EXPECT_EQ(gServicesTold.commandListsKept, 1);
    EXPECT_EQ(gServicesTold.commandListsClosed, 1); // the document's own close went on
    EXPECT_TRUE(document->AboutToBeClosed());
    document->Release();
}

TEST_F(DocuTranslator, ThePrintMessageShowsTheDocumentAndGoesToItsFrontWindow) {
    const std::string path = Path("print.vld");
    WriteDocument(path);
    TRecordingServices services;
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    TMessage print(0x7D1D4, nullptr);
    // No window prints yet: the user is told so.
    EXPECT_ERROR_STATUS(document->Message(&print), kStatusPrintingUnavailable);
    EXPECT_TRUE(document->Visible());
    // Nor does a window that does not take the message.
    auto* mute = new CObject;
    gServicesTold.front = mute;
    TMessage unanswered(0x7D1D4, nullptr);
    EXPECT_ERROR_STATUS(document->Message(&unanswered), kStatusPrintingUnavailable);
    mute->Release();
    auto* window = new CPrintWindow;
    gServicesTold.front = window;
    TMessage again(0x7D1D4, nullptr);
    EXPECT_EQ(document->Message(&again), 0x1234);
    EXPECT_EQ(window->prints, 1);
    gServicesTold.front = nullptr;
    window->Release();
    Close(document);
}

TEST_F(DocuTranslator, TheFileTypeFollowsTheTemplateBitUnlessAValueDecides) {
    const std::string path = Path("types.vld");
    WriteDocument(path);
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    const uint16_t flags = document->PersFlags();
    struct TCase {
        bool templateBit;
        int value; // -1 none, -2 not a boolean, else the boolean
        bool asTemplate;
    } cases[] = {
        {false, -1, false}, {true, -1, true}, {false, 1, true},
        {true, 0, false},   {true, -2, true}, {false, -2, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.templateBit << " " << c.value);
        document->SetPersFlags(static_cast<uint16_t>(c.templateBit ? flags | 1 : flags & ~1));
        TValue value;
        if (c.value >= 0) value.Set(kTypeBoolean, static_cast<uintptr_t>(c.value));
        auto* text = new CStr("maybe");
        if (c.value == -2) value.Set(text, kTypeCStr);
        text->Release();
        TFileType type, other;
        document->GetFileType(&type, c.value == -1 ? nullptr : &value, &other);
        EXPECT_EQ(type.Compare(c.asTemplate ? sMivoStationaryType : sMivoDocumentType), 1);
        EXPECT_EQ(other.Compare(c.asTemplate ? sMivoDocumentType : sMivoStationaryType), 1);
        document->GetFileType(&type, nullptr, nullptr); // the other one need not be asked for
    }
    document->SetPersFlags(flags);
    Close(document);
}

TEST_F(DocuTranslator, TheTargetDocumentIsTheChainsTargetAndLosingItFallsBackToTheInherited) {
    const std::string path = Path("target.vld"), homePath = Path("home.vld");
    WriteDocument(path);
    WriteDocument(homePath);
    struct TTargetRestore {
        ~TTargetRestore() { gDocuChainTargeteer.ClearTargetPiece(true); }
    } restore;
    CMivoDocument* homeDocument = Open(homePath, 0);
    CMivoDocument* document = Open(path, 0);
    ASSERT_TRUE(homeDocument && document);
    document->TargetChange(true, nullptr);
    EXPECT_EQ(gDocuChainTargeteer.TargetObject(), document);
    // Another document taking over: nothing more here.
    document->TargetChange(false, homeDocument);
    EXPECT_EQ(gDocuChainTargeteer.TargetObject(), document);
    document->TargetChange(true, nullptr);
    // Without another: the inherited document, or nothing.
    document->SetInheritDocu(homeDocument);
    document->TargetChange(false, nullptr);
    EXPECT_EQ(gDocuChainTargeteer.TargetObject(), homeDocument);
    document->TargetChange(true, nullptr);
    document->SetInheritDocu(nullptr);
    document->TargetChange(false, nullptr);
    EXPECT_EQ(gDocuChainTargeteer.TargetObject(), nullptr);
    Close(document);
    Close(homeDocument);
}

TEST_F(DocuTranslator, APrintFocusTakesThePrintColourSettingsUnlessTheyAreOff) {
    constexpr uint32_t kTypeScreenAngle = 0x1495800;
    const std::string path = Path("focus.vld");
    WriteDocument(path);
    TRecordingServices services;
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    struct TCase {
        bool print;
        uint32_t first; // 0: none set
        bool copied;
    } cases[] = {
        {false, 0x52474220, false}, // not printing
        {true, 0, false},           // no setting
        {true, 0x43507373, false},  // 'CPss': off
        {true, 0x52474220, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.first);
        gServicesTold.printFocus = c.print;
        TValue first;
        if (c.first) first.Set(0x8D000, c.first);
        document->SetDocuProperty(0x170C96A, c.first ? &first : nullptr);
        TValue second(kTypeBoolean, 1);
        document->SetDocuProperty(0x170CA8A, &second);
        document->SetupFocus(nullptr, nullptr);
        ASSERT_EQ(gServicesTold.focusSettingTypes.size(), 3u);
        EXPECT_EQ(gServicesTold.focusSettingTypes[0], c.copied ? 0x8D000u : 0u);
        EXPECT_EQ(gServicesTold.focusSettingTypes[1], c.copied ? uint32_t{kTypeBoolean} : 0u);
        // The screen angle is not set: its document default (45 degrees) goes along.
        EXPECT_EQ(gServicesTold.focusSettingTypes[2], c.copied ? kTypeScreenAngle : 0u);
    }
    EXPECT_EQ(gServicesTold.focusSetups, 4);
    Close(document);
}

// ---- the component list ----

TEST_F(DocuTranslator, ComponentsAreFoundByNameAndTheirFlagsDecideWhatIsVisible) {
    const std::string path = Path("names.vld");
    struct TMade {
        const char* name; // null: none
        uint16_t flags;
        uint16_t flags2;
    };
    static const TMade made[] = {
        {"Sales", 0, 0},     {"Costs", 0, 0}, {"Plan", kCompHidden, 0},
        {"plan", 0, 0},      {nullptr, 0, 0}, {"Unnamed", kCompUnnamed, 0},
        {"Archive", 0, 0x2},
    };
    static std::vector<int32_t> indexes;
    indexes.clear();
    WriteDocument(path, [](CMivoDocument* d) {
        CComponentList* list = Components(d);
        for (const TMade& m : made) {
            RClusterItem item = list->CreateComponent(d, kSheetClassTag, m.flags);
            const int32_t index = list->IndexOfItem(item);
            ASSERT_GT(index, 0);
            if (m.name) list->SetComponentName(index, CStr(m.name));
            list->SetComponentFlags2(index, m.flags2);
            indexes.push_back(index);
        }
        EXPECT_EQ(ErrorStatusOf([&] { list->SetComponentName(indexes[0], CStr(" \t")); }),
                  kStatusComponentNameEmpty);
    });
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    CComponentList* list = Components(document);
    ASSERT_NE(list, nullptr);
    // Names and flags came back with the document, and nothing was read to answer them.
    for (size_t k = 0; k < std::size(made); ++k) {
        SCOPED_TRACE(k);
        const int32_t i = indexes[k];
        CStr name;
        list->GetComponentName(i, &name);
        EXPECT_EQ(name.ToUTF8(), made[k].name ? made[k].name : "");
        EXPECT_EQ(list->ComponentFlags(i) & (kCompHidden | kCompUnnamed), made[k].flags);
        EXPECT_EQ(list->ComponentFlags2(i), made[k].flags2);
        EXPECT_EQ(list->ComponentItemAt(i).ClusterHead(), nullptr);
        EXPECT_EQ(list->ComponentClassAt(i), kSheetClassTag);
    }
    struct TLookup {
        const char* name;
        int32_t made; // index into `made`, -1: none
    } lookups[] = {
        {"Sales", 0}, {"sales", 0},   {"COSTS", 1},    {"Plan", 3},
        {"plan", 3},  {"Unnamed", 5}, {"Nothing", -1}, {"", -1},
    };
    for (const TLookup& l : lookups) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(list->LookupByName(CStr(l.name)), l.made < 0 ? 0 : indexes[size_t(l.made)]);
    }
    const bool visible[] = {true, true, false, true, false, false, true};
    for (size_t k = 0; k < std::size(made); ++k)
        EXPECT_EQ(list->ComponentVisible(indexes[k]), visible[k]) << k;
    EXPECT_EQ(list->CountVisible(0), 4);
    EXPECT_EQ(list->CountVisible(kSheetClassTag), 4);
    EXPECT_EQ(list->CountVisible(kCColorListClassTag), 0);
    // A hidden component's name is free again once it goes.
    list->RemoveComponent(indexes[3]);
    EXPECT_FALSE(list->ComponentValid(indexes[3]));
    EXPECT_EQ(list->LookupByName(CStr("plan")), 0);
    EXPECT_EQ(list->CountVisible(0), 3);
    Close(document);
}

TEST_F(DocuTranslator, AWalkByClassReadsTheComponentsOfItsClassWholeAndLeavesTheOthersUnread) {
    const std::string path = Path("walk.vld");
    // Short and long clusters among sheets, in turn: the marks say where each stood.
    static const uint32_t made[] = {kMarkedClassTag, kSheetClassTag, kRowsClassTag,
                                    kMarkedClassTag, kRowsClassTag,  kSheetClassTag,
                                    kMarkedClassTag};
    WriteDocument(path, [](CMivoDocument* d) {
        CComponentList* list = Components(d);
        for (size_t k = 0; k < std::size(made); ++k) {
            RClusterItem item = list->CreateComponent(d, made[k]);
            ASSERT_FALSE(item.Item().IsEmpty()) << k;
            if (made[k] == kSheetClassTag) continue;
            auto* marked = static_cast<CMarkedComponent*>(*item);
            marked->mark = int32_t(100 + k);
            if (made[k] == kRowsClassTag)
                for (int r = 0; r < CRowsComponent::kRows; ++r) {
                    auto* row = new CRow(marked);
                    for (int c = 0; c < CRow::kLength; ++c)
                        row->cells[c] = int32_t(k * 100000 + r * 1000 + c);
                    static_cast<CRowsComponent*>(marked)->rows[r] = row;
                }
            marked->SetClusterDirty();
        }
    });
    struct TSeen {
        std::vector<int32_t> marks;
        bool rowsWhole = true;
    };
    auto note = [](CObject* component, void* data) {
        auto* seen = static_cast<TSeen*>(data);
        auto* marked = static_cast<CMarkedComponent*>(component);
        seen->marks.push_back(marked->mark);
        if (!component->IsA(kRowsClassTag)) return;
        const auto k = marked->mark - 100;
        for (int r = 0; r < CRowsComponent::kRows; ++r) {
            const CRow* row = static_cast<CRowsComponent*>(marked)->rows[r];
            for (int c = 0; row && c < CRow::kLength; ++c)
                if (row->cells[c] != k * 100000 + r * 1000 + c) seen->rowsWhole = false;
            if (!row) seen->rowsWhole = false;
        }
    };
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    CComponentList* list = Components(document);
    ASSERT_NE(list, nullptr);
    // The made components are the last entries, after the document's own lists.
    std::vector<int32_t> indexes;
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ComponentValid(i)) indexes.push_back(i);
    ASSERT_GE(indexes.size(), std::size(made));
    indexes.erase(indexes.begin(), indexes.end() - std::ptrdiff_t(std::size(made)));
    for (size_t k = 0; k < std::size(made); ++k)
        ASSERT_EQ(list->ComponentClassAt(indexes[k]), made[k]) << k;
    ASSERT_EQ(indexes.size(), std::size(made));
    auto loaded = [&](size_t k) {
        return list->ComponentItemAt(indexes[k]).ClusterHead() != nullptr;
    };
    for (size_t k = 0; k < std::size(made); ++k)
        EXPECT_FALSE(loaded(k)) << k;
    // Twice: read from the file, then from what the first walk loaded.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TSeen marked;
        list->Walk(kMarkedClassTag, note, &marked);
        EXPECT_EQ(marked.marks, (std::vector<int32_t>{100, 103, 106}));
        for (size_t k = 0; k < std::size(made); ++k)
            EXPECT_EQ(loaded(k),
                      made[k] == kMarkedClassTag || (round == 1 && made[k] == kRowsClassTag))
                << k;
        TSeen rows;
        list->Walk(kRowsClassTag, note, &rows);
        EXPECT_EQ(rows.marks, (std::vector<int32_t>{102, 104}));
        EXPECT_TRUE(rows.rowsWhole);
        for (size_t k = 0; k < std::size(made); ++k)
            EXPECT_EQ(loaded(k), made[k] != kSheetClassTag) << k;
    }
    // Every component, the sheets read now too.
    int all = 0;
    list->Walk(
        0, [](CObject*, void* data) { ++*static_cast<int*>(data); }, &all);
    EXPECT_GE(all, int(std::size(made)));
    for (size_t k = 0; k < std::size(made); ++k)
        EXPECT_TRUE(loaded(k)) << k;
    Close(document);
}

// A document's close lets go of every component a walk read and of the objects of their
// clusters; a component something still holds past the close stays, with its cluster's objects,
// until it is let go, and its entry's item is detached. The file opens again as it was saved.
TEST_F(DocuTranslator, AClosedDocumentLetsGoOfEveryComponentReadAndDetachesWhatIsStillHeld) {
    const std::string path = Path("close.vld");
    // Counted from what is alive now: another test may still hold some.
    const int32_t components = CMarkedComponent::live;
    const int32_t rows = CRow::live;
    static const uint32_t made[] = {kMarkedClassTag, kRowsClassTag, kMarkedClassTag, kRowsClassTag};
    WriteDocument(path, [](CMivoDocument* d) {
        CComponentList* list = Components(d);
        for (size_t k = 0; k < std::size(made); ++k) {
            RClusterItem item = list->CreateComponent(d, made[k]);
            ASSERT_FALSE(item.Item().IsEmpty()) << k;
            auto* marked = static_cast<CMarkedComponent*>(*item);
            marked->mark = int32_t(200 + k);
            if (made[k] == kRowsClassTag)
                for (CRow*& row : static_cast<CRowsComponent*>(marked)->rows)
                    row = new CRow(marked);
            marked->SetClusterDirty();
        }
    });
    ASSERT_EQ(CMarkedComponent::live, components);
    ASSERT_EQ(CRow::live, rows);
    auto marks = [](CObject* component, void* data) {
        if (component->IsA(kMarkedClassTag))
            static_cast<std::vector<int32_t>*>(data)->push_back(
                static_cast<CMarkedComponent*>(component)->mark);
    };
    for (const bool holds : {false, true}) {
        SCOPED_TRACE(holds ? "one component held past the close" : "none held");
        CMivoDocument* document = Open(path, 0);
        ASSERT_NE(document, nullptr);
        CComponentList* list = Components(document);
        ASSERT_NE(list, nullptr);
        std::vector<int32_t> read;
        list->Walk(0, marks, &read);
        EXPECT_EQ(read, (std::vector<int32_t>{200, 201, 202, 203}));
        EXPECT_EQ(CMarkedComponent::live - components, 4);
        EXPECT_EQ(CRow::live - rows, 2 * CRowsComponent::kRows);
        RClusterItem item;
        CObject* component = nullptr;
        for (int32_t i = list->Count(); holds && i >= 1 && !component; --i)
            if (list->ComponentClassAt(i) == kRowsClassTag) {
                item = list->ComponentItemAt(i);
                component = item.ClusterHead();
            }
        if (holds) {
            ASSERT_NE(component, nullptr);
            component->AddRef();
        }
        Close(document);
        EXPECT_EQ(CMarkedComponent::live - components, holds ? 1 : 0);
        EXPECT_EQ(CRow::live - rows, holds ? CRowsComponent::kRows : 0);
        if (!holds) continue;
        EXPECT_EQ(item.Item().Record()->ItemContainer(), nullptr);
        EXPECT_EQ(item.ClusterHead(), nullptr);
        EXPECT_EQ(static_cast<CMarkedComponent*>(component)->mark, 203);
        component->Release();
        item = RClusterItem();
        EXPECT_EQ(CMarkedComponent::live, components);
        EXPECT_EQ(CRow::live, rows);
    }
}

TEST_F(DocuTranslator, AComponentReadByAWalkTakesItsEntrysFlags) {
    const std::string path = Path("walk_flags.vld");
    // Each component's entry gets flags of its own after the component was made (the entry
    // written, the component's own word as it was).
    static const uint16_t added[] = {0, kCompHidden, 0x20, kCompHidden | 0x20, 0x40};
    WriteDocument(path, [](CMivoDocument* d) {
        CComponentList* list = Components(d);
        for (size_t k = 0; k < std::size(added); ++k) {
            const int32_t index = list->IndexOfItem(list->CreateComponent(d, kMarkedClassTag));
            ASSERT_GT(index, 0) << k;
            list->SetComponentFlags(index, uint16_t(list->ComponentFlags(index) | added[k]));
        }
    });
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    CComponentList* list = Components(document);
    ASSERT_NE(list, nullptr);
    struct TSeen {
        CComponentList* list;
        std::vector<std::pair<uint16_t, uint16_t>> flags; // the component's, its entry's
    } seen{list, {}};
    list->Walk(
        kMarkedClassTag,
        [](CObject* component, void* data) {
            auto* s = static_cast<TSeen*>(data);
            auto* c = static_cast<CMivoComponent*>(component);
            s->flags.emplace_back(c->ComponentFlags(),
                                  s->list->ComponentFlags(c->ComponentIndex()));
        },
        &seen);
    ASSERT_EQ(seen.flags.size(), std::size(added));
    for (size_t k = 0; k < std::size(added); ++k) {
        EXPECT_EQ(seen.flags[k].first, seen.flags[k].second) << k;
        EXPECT_EQ(seen.flags[k].second & added[k], added[k]) << k;
    }
    // Outside the walk the entries answer as they are now.
    const int32_t last = list->Count();
    uint16_t flags = 0;
    ASSERT_TRUE(list->ValidComponentFlags(last, &flags));
    list->SetComponentFlags(last, uint16_t(flags ^ 0x40));
    ASSERT_TRUE(list->ValidComponentFlags(last, &flags));
    EXPECT_EQ(flags, list->ComponentFlags(last));
    EXPECT_EQ(flags & 0x40, 0);
    Close(document);
}

// A document of more components than a run of the records a walk makes together (with entries
// taken out between them): the walk reads each component as reading them one by one in another
// open does, and as they were written.
TEST_F(DocuTranslator, AWalkReadsEveryComponentAsReadingThemOneByOneDoes) {
    const std::string path = Path("walk_runs.vld");
    constexpr int32_t kMade = 150;
    WriteMarkedDocument(path, kMade, 1000, 5, 11);
    TMarkedReads walked, alone;
    {
        CMivoDocument* document = Open(path, 0);
        ASSERT_NE(document, nullptr);
        CComponentList* list = Components(document);
        ASSERT_NE(list, nullptr);
        walked = WalkMarked(list);
        Close(document);
    }
    {
        CMivoDocument* document = Open(path, 0);
        ASSERT_NE(document, nullptr);
        CComponentList* list = Components(document);
        ASSERT_NE(list, nullptr);
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i))
                if (CObject* o = list->ComponentObjectAt(i); CObject::IsA(o, kMarkedClassTag)) {
                    auto* c = static_cast<CMarkedComponent*>(o);
                    alone.push_back({c->ComponentIndex(), c->mark, c->ComponentFlags()});
                }
        Close(document);
    }
    EXPECT_GT(walked.size(), size_t{128});
    EXPECT_LT(walked.size(), size_t{kMade});
    EXPECT_TRUE(walked == alone);
    ExpectEachMarkOnceInIndexOrder(walked, kMade, 1000);
}

// The same document (components with flags of their own, and holes) reached in other orders
// before a walk (backwards, one entry in three, the last run's entries first): the entries
// asked for before make their records alone, the walk makes the rest in runs around them, and
// every component reads its index, mark and flags as a whole walk of a fresh open reads them;
// at the close every component read goes.
TEST_F(DocuTranslator, ComponentsReachedInAnyOrderReadAsAWholeWalkReadsThem) {
    const std::string path = Path("walk_orders.vld");
    constexpr int32_t kMade = 150;
    WriteMarkedDocument(path, kMade, 3000, 4, 13, true);
    const int32_t live = CMarkedComponent::live;
    TMarkedReads whole;
    {
        CMivoDocument* document = Open(path, 0);
        ASSERT_NE(document, nullptr);
        whole = WalkMarked(Components(document));
        Close(document);
    }
    ASSERT_GT(whole.size(), size_t{128});
    EXPECT_TRUE(std::any_of(whole.begin(), whole.end(),
                            [](const TMarkedRead& r) { return (r.flags & 0x60) == 0x60; }));
    ASSERT_EQ(CMarkedComponent::live, live);
    struct Order {
        const char* what;
        std::vector<int32_t> (*indexes)(int32_t count);
    } orders[] = {
        {"backwards",
         [](int32_t count) {
             std::vector<int32_t> v;
             for (int32_t i = count; i >= 1; --i)
                 v.push_back(i);
             return v;
         }},
        {"one in three",
         [](int32_t count) {
             std::vector<int32_t> v;
             for (int32_t i = 2; i <= count; i += 3)
                 v.push_back(i);
             return v;
         }},
        {"the last entries first",
         [](int32_t count) {
             std::vector<int32_t> v;
             for (int32_t i = std::max(1, count - 70); i <= count; ++i)
                 v.push_back(i);
             return v;
         }},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.what);
        CMivoDocument* document = Open(path, 0);
        ASSERT_NE(document, nullptr);
        CComponentList* list = Components(document);
        ASSERT_NE(list, nullptr);
        TMarkedReads alone;
        for (int32_t i : order.indexes(list->Count()))
            if (list->ComponentValid(i))
                if (CObject* o = list->ComponentObjectAt(i); CObject::IsA(o, kMarkedClassTag)) {
                    auto* c = static_cast<CMarkedComponent*>(o);
                    alone.push_back({c->ComponentIndex(), c->mark, c->ComponentFlags()});
                }
        ASSERT_FALSE(alone.empty());
        for (const TMarkedRead& read : alone)
            EXPECT_NE(std::find(whole.begin(), whole.end(), read), whole.end()) << read.index;
        EXPECT_TRUE(WalkMarked(list) == whole);
        Close(document);
        EXPECT_EQ(CMarkedComponent::live, live);
    }
}

// A reopened document walked twice: the walk leaves each entry's record with the references it
// had (the entry's handle is handed on, not copied); saved over its own file and opened again,
// it reads the components as the first walk did.
TEST_F(DocuTranslator, AWalkLeavesEachEntrysReferencesAndADocumentSavedAfterItReopensTheSame) {
    const std::string path = Path("walk_saved.vld");
    constexpr int32_t kMade = 90;
    WriteMarkedDocument(path, kMade, 500, 3, 7);
    auto references = [](CComponentList* list) {
        std::vector<int32_t> counts;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i))
                counts.push_back(list->ComponentItemAt(i).Item().UseCount());
        return counts;
    };
    TMarkedReads first;
    {
        CMivoDocument* document = Open(path, 0);
        ASSERT_NE(document, nullptr);
        CComponentList* list = Components(document);
        ASSERT_NE(list, nullptr);
        first = WalkMarked(list);
        const std::vector<int32_t> counts = references(list);
        ASSERT_FALSE(counts.empty());
        EXPECT_EQ(WalkMarked(list), first);
        EXPECT_EQ(references(list), counts);
        document->DocuIncDirty();
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
        EXPECT_EQ(WalkMarked(list), first);
        EXPECT_EQ(references(list), counts);
        Close(document);
    }
    EXPECT_GT(first.size(), size_t{70});
    ExpectEachMarkOnceInIndexOrder(first, kMade, 500);
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(Components(document), nullptr);
    EXPECT_EQ(WalkMarked(Components(document)), first);
    Close(document);
}

// A walk within a component's read (over another class) whose read rewrites or removes the
// outer entry: the outer component then takes the entry as it is now, not as the walk found it.
TEST_F(DocuTranslator, AWalkWithinAReadThatChangesTheOuterEntryLeavesNoStaleFlags) {
    const std::string path = Path("walk_nested.vld");
    static int32_t outer = 0;
    WriteDocument(path, [](CMivoDocument* d) {
        CComponentList* list = Components(d);
        outer = list->IndexOfItem(list->CreateComponent(d, kMarkedClassTag));
        const int32_t inner = list->IndexOfItem(list->CreateComponent(d, kRowsClassTag));
        ASSERT_GT(outer, 0);
        ASSERT_EQ(inner, outer + 1);
        static_cast<CMarkedComponent*>(list->ComponentObjectAt(inner))->mark = 2;
        // The outer entry holds a flag its component's own word lacks.
        list->SetComponentFlags(outer, uint16_t(list->ComponentFlags(outer) | 0x20));
    });
    static bool removeOuter = false;
    struct THookReset {
        ~THookReset() { CMarkedComponent::readHook = nullptr; }
    } reset;
    CMarkedComponent::readHook = [](CMarkedComponent* c) {
        CComponentList* list = Components(c->MivoDocument());
        if (!list) return;
        if (c->mark == 2) {
            if (removeOuter)
                list->DeleteAt(outer);
            else
                list->SetComponentFlags(outer, uint16_t(list->ComponentFlags(outer) ^ 0x60));
        } else if (!c->IsA(kRowsClassTag)) {
            list->Walk(
                kRowsClassTag, [](CObject*, void*) {}, nullptr);
        }
    };
    for (const bool removing : {false, true}) {
        removeOuter = removing;
        CMivoDocument* document = Open(path, 0);
        ASSERT_NE(document, nullptr);
        CComponentList* list = Components(document);
        ASSERT_NE(list, nullptr);
        std::vector<uint16_t> flags;
        list->Walk(
            kMarkedClassTag,
            [](CObject* component, void* data) {
                auto* c = static_cast<CMivoComponent*>(component);
                if (!c->IsA(kRowsClassTag))
                    static_cast<std::vector<uint16_t>*>(data)->push_back(c->ComponentFlags());
            },
            &flags);
        ASSERT_EQ(flags.size(), 1u) << removing;
        if (removing) {
            EXPECT_EQ(flags[0] & 0x20, 0) << "a removed entry gives no flags";
        } else {
            EXPECT_EQ(flags[0], list->ComponentFlags(outer));
            EXPECT_EQ(flags[0] & 0x60, 0x40);
        }
        Close(document);
    }
}

// A component read takes its list from the walk only when the walk of its document's own list
// reads that component's entry; a read alone, or one of another entry within a read, asks the
// document. Either way it takes its own index and flags, another thread never sees the walk, and
// the walk names its list only for the record of the entry it reads.
TEST_F(DocuTranslator, AComponentReadTakesItsListFromTheWalkOnlyForTheEntryTheWalkReads) {
    const std::string path = Path("walk_choice.vld");
    static const uint16_t added[] = {0x20, 0x40, 0x60};
    static int32_t indexes[3] = {};
    WriteDocument(path, [](CMivoDocument* d) {
        CComponentList* list = Components(d);
        for (int32_t k = 0; k < 3; ++k) {
            indexes[k] = list->IndexOfItem(list->CreateComponent(d, kMarkedClassTag));
            ASSERT_GT(indexes[k], 0) << k;
            static_cast<CMarkedComponent*>(list->ComponentObjectAt(indexes[k]))->mark = k + 1;
            list->SetComponentFlags(indexes[k],
                                    uint16_t(list->ComponentFlags(indexes[k]) | added[k]));
        }
    });
    struct TRead {
        int32_t mark;
        bool named;          // the read found its list without its document
        bool namedElsewhere; // another thread found one meanwhile
        bool operator==(const TRead&) const = default;
    };
    static std::vector<TRead> reads;
    static CComponentList* list = nullptr;
    static bool innerRead = false;
    struct THookReset {
        ~THookReset() { CMarkedComponent::readHook = nullptr; }
    } reset;
    CMarkedComponent::readHook = [](CMarkedComponent* c) {
        Sorvex::IItemRecord* record = c->ClusterItem();
        CComponentList* elsewhere = nullptr;
        std::thread other([&] { elsewhere = CComponentList::ListReading(record); });
        other.join();
        CComponentList* named = CComponentList::ListReading(record);
        EXPECT_TRUE(!named || named == list);
        // Only for the record of the entry read: not for another item's (the list's own).
        EXPECT_NE(list->ClusterItem(), record);
        EXPECT_EQ(CComponentList::ListReading(list->ClusterItem()), nullptr);
        reads.push_back({c->mark, named != nullptr, elsewhere != nullptr});
        if (innerRead && c->mark == 1) list->ComponentObjectAt(indexes[2]);
    };
    auto walk = [] {
        list->Walk(
            kMarkedClassTag, [](CObject*, void*) {}, nullptr);
    };
    const struct {
        const char* what;
        bool inner;
        bool walks;
        std::vector<TRead> expected;
    } cases[] = {
        {"a walk", false, true, {{1, true, false}, {2, true, false}, {3, true, false}}},
        {"a read alone", false, false, {{2, false, false}}},
        {"another entry read within a walk's read",
         true,
         true,
         {{1, true, false}, {3, false, false}, {2, true, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reads.clear();
        innerRead = c.inner;
        CMivoDocument* document = Open(path, 0);
        ASSERT_NE(document, nullptr);
        list = Components(document);
        ASSERT_NE(list, nullptr);
        if (c.walks)
            walk();
        else
            list->ComponentObjectAt(indexes[1]);
        EXPECT_EQ(reads, c.expected);
        for (int32_t k = 0; k < 3; ++k) {
            RClusterItem item = list->ComponentItemAt(indexes[k]);
            auto* component = static_cast<CMivoComponent*>(item.ClusterHead());
            if (!component) continue;
            EXPECT_EQ(component->ComponentIndex(), indexes[k]) << k;
            EXPECT_EQ(component->ComponentFlags(), list->ComponentFlags(indexes[k])) << k;
            EXPECT_EQ(component->ComponentFlags() & added[k], added[k]) << k;
        }
        Close(document);
    }
    list = nullptr;
}

// A walk's read of a component whose entry changes before the component takes it, where the walk
// alone cannot see the change: the entry removed by the read, or its flags rewritten by a read of
// another entry alone within it (whose own reading scope the write keeps up, not the walk's). The
// component then takes its entry as it is now, not as the walk found it.
TEST_F(DocuTranslator, AnEntryChangedDuringAWalksReadGivesTheComponentItsEntryAsItIsNow) {
    const std::string path = Path("walk_changed.vld");
    static int32_t indexes[3] = {};
    WriteDocument(path, [](CMivoDocument* d) {
        CComponentList* list = Components(d);
        for (int32_t k = 0; k < 3; ++k) {
            indexes[k] = list->IndexOfItem(list->CreateComponent(d, kMarkedClassTag));
            ASSERT_GT(indexes[k], 0) << k;
            static_cast<CMarkedComponent*>(list->ComponentObjectAt(indexes[k]))->mark = k + 1;
            list->SetComponentFlags(indexes[k], uint16_t(list->ComponentFlags(indexes[k]) | 0x20));
        }
    });
    static bool removing = false;
    static CComponentList* list = nullptr;
    struct THookReset {
        ~THookReset() { CMarkedComponent::readHook = nullptr; }
    } reset;
    // The walk reads the second; the third is read within it, alone.
    CMarkedComponent::readHook = [](CMarkedComponent* c) {
        if (c->mark == 2 && removing) list->DeleteAt(indexes[1]);
        if (c->mark == 2 && !removing) list->ComponentObjectAt(indexes[2]);
        if (c->mark == 3 && !removing)
            list->SetComponentFlags(indexes[1], uint16_t(list->ComponentFlags(indexes[1]) ^ 0x60));
    };
    for (const bool removes : {false, true}) {
        SCOPED_TRACE(removes ? "its entry removed" : "its flags rewritten by a read within");
        removing = removes;
        CMivoDocument* document = Open(path, 0);
        ASSERT_NE(document, nullptr);
        list = Components(document);
        ASSERT_NE(list, nullptr);
        struct TSeen {
            int32_t mark, index;
            uint16_t flags;
        };
        std::vector<TSeen> seen;
        list->Walk(
            kMarkedClassTag,
            [](CObject* o, void* data) {
                auto* m = static_cast<CMarkedComponent*>(o);
                static_cast<std::vector<TSeen>*>(data)->push_back(
                    {m->mark, m->ComponentIndex(), m->ComponentFlags()});
            },
            &seen);
        ASSERT_GE(seen.size(), 2u);
        ASSERT_EQ(seen[1].mark, 2);
        EXPECT_EQ(seen[1].index, indexes[1]);
        if (removes) {
            // One whose entry went keeps the flags it was stored with, not the walk's.
            EXPECT_EQ(seen[1].flags & 0x20, 0);
        } else {
            EXPECT_EQ(seen[1].flags & 0x60, 0x40);
            EXPECT_EQ(seen[1].flags, list->ComponentFlags(indexes[1]));
            ASSERT_EQ(seen.size(), 3u);
            EXPECT_EQ(seen[2].mark, 3);
            EXPECT_EQ(seen[2].index, indexes[2]);
            EXPECT_EQ(seen[2].flags, list->ComponentFlags(indexes[2]));
        }
        Close(document);
    }
    list = nullptr;
}

// More components than a stored 16-bit index holds: each keeps its true index, made, read by
// the walk and read alone, and takes its own entry's flags.
TEST_F(DocuTranslator, ComponentsPastAStoredIndexKeepTheirTrueIndexAndFlags) {
    const std::string path = Path("many.vld");
    constexpr int32_t kCount = 32770; // the entries, the document's own first
    auto marked = [](int32_t index) { return index % 3 == 0 ? uint16_t{0x20} : uint16_t{0}; };
    static int32_t first = 0;
    WriteDocument(path, [&](CMivoDocument* d) {
        CComponentList* list = Components(d);
        first = list->Count() + 1;
        for (int32_t i = first; i <= kCount; ++i) {
            RClusterItem item = list->CreateComponent(d, kMarkedClassTag);
            auto* c = static_cast<CMarkedComponent*>(*item);
            ASSERT_EQ(c->ComponentIndex(), i);
            if (marked(i)) list->SetComponentFlags(i, uint16_t(list->ComponentFlags(i) | 0x20));
        }
    });
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    CComponentList* list = Components(document);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), kCount);
    // One read alone, outside the walk.
    auto* alone = static_cast<CMivoComponent*>(list->ComponentObjectAt(kCount - 1));
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->ComponentIndex(), kCount - 1);
    EXPECT_EQ(alone->ComponentFlags() & 0x20, marked(kCount - 1));
    struct TSeen {
        int32_t next = 1;
        int wrong = 0;
        uint16_t (*marked)(int32_t);
    } seen{first, 0, +marked};
    list->Walk(
        kMarkedClassTag,
        [](CObject* component, void* data) {
            auto* s = static_cast<TSeen*>(data);
            auto* c = static_cast<CMivoComponent*>(component);
            if (c->ComponentIndex() != s->next ||
                (c->ComponentFlags() & 0x20) != s->marked(s->next))
                ++s->wrong;
            ++s->next;
        },
        &seen);
    EXPECT_EQ(seen.next, kCount + 1);
    EXPECT_EQ(seen.wrong, 0);
    Close(document);
}

TEST_F(DocuTranslator, SubsetsOfComponentsAreSortedByNameAndFiltered) {
    const std::string path = Path("subsets.vld");
    static std::vector<int32_t> indexes;
    indexes.clear();
    WriteDocument(path, [](CMivoDocument* d) {
        CComponentList* list = Components(d);
        for (const char* name : {"Sales", "Archive", "Costs"}) {
            const int32_t index = list->IndexOfItem(list->CreateComponent(d, kSheetClassTag));
            list->SetComponentName(index, CStr(name));
            indexes.push_back(index);
        }
        list->SetComponentFlags2(indexes[1], 0x2);
    });
    CMivoDocument* document = Open(path, 0);
    ASSERT_NE(document, nullptr);
    CComponentList* list = Components(document);
    const auto entries = [](CIndList* subset) {
        std::vector<int32_t> out;
        for (int32_t p = 1; p <= subset->Count(); ++p)
            out.push_back(subset->At(p));
        return out;
    };
    struct TCase {
        uint32_t classTag;
        uint16_t options;
        std::vector<int32_t> names; // positions in indexes, in order
    } cases[] = {
        {0, kSubsetNoExpanding, {1, 2, 0}},
        {kSheetClassTag, 0, {1, 2, 0}},
        {0, kSubsetNoExpanding | kSubsetNoSecondFlagged, {2, 0}},
        {kSheetClassTag, kSubsetOnlyExpanding, {}},
        {kCMivoDocumentClassTag, 0, {}},
    };
    // The shared style lists list their own entries: a part number in the top 8 bits.
    {
        TempRef<CIndList> all(list->CreateSubset(document, 0, 0));
        const std::vector<int32_t> values = entries(all.Get());
        EXPECT_TRUE(std::any_of(values.begin(), values.end(),
                                [](int32_t v) { return (static_cast<uint32_t>(v) >> 24) != 0; }));
        for (int32_t i : indexes)
            EXPECT_NE(std::find(values.begin(), values.end(), i), values.end());
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.classTag << " " << c.options);
        TempRef<CIndList> subset(list->CreateSubset(document, c.classTag, c.options));
        ASSERT_TRUE(subset);
        std::vector<int32_t> expected;
        for (int32_t n : c.names)
            expected.push_back(indexes[size_t(n)]);
        EXPECT_EQ(entries(subset.Get()), expected);
        if (expected.empty()) continue;
        // The filter answers the entries' names and the subset's row state.
        TValue name;
        TListFilterData data;
        data.code = kFilterGetElementProperty;
        data.list = subset.Get();
        data.index = 1;
        data.tag = kPropElementValue;
        data.value = &name;
        ASSERT_TRUE(CComponentList::ComponentsSubsetFilter(&data));
        TValue row;
        data.code = kFilterGetListProperty;
        data.tag = 0x10481A;
        data.value = &row;
        ASSERT_TRUE(CComponentList::ComponentsSubsetFilter(&data));
        EXPECT_FALSE(row.IsEmpty());
    }
    Close(document);
}

// ---- pieces written as a document, and documents from transfer data ----

// A channel that offers a document stream.
class CDocumentChannel : public CTransfer {
public:
    explicit CDocumentChannel(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    CObject* GetStream(uint32_t type, uint16_t) override {
        if (type != 0x1451042) return nullptr;
        auto* stream = new TTempStream;
        stream->Write(static_cast<int32_t>(bytes.size()), bytes.data());
        stream->SetPos(0);
        return stream;
    }

private:
    std::vector<uint8_t> bytes;
};

// Writes the tokens through the translator (mode 0x1000) into the stream or the file.
int32_t WritePiecesThroughTranslator(const TValue& tokens, TStream* stream, const TFileSpec* file) {
    CMivoDocuTranslator translator;
    TMessage message(0x8A814, nullptr);
    TValue mode(kTypeInt32, kDocuTranslateWritePieces);
    message.SetElement(0x8A817, &mode, true);
    message.SetElement(0x8A847, const_cast<TValue*>(&tokens), true);
    if (stream) {
        TValue target(stream, kTypeObjectPtr);
        message.SetElement(0x8A867, &target, true);
    }
    if (file) {
        TValue target;
        target.Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(*file)));
        message.SetElement(0x8A857, &target, true);
    }
    return translator.Translate(&message);
}

// Reads transfer data through the translator (mode 0x2000): the scrap stand-in, with a
// reference.
CObject* ReadThroughTranslator(CTransfer* channel) {
    CMivoDocuTranslator translator;
    TMessage message(0x8A814, nullptr);
    TValue mode(kTypeInt32, kDocuTranslateFromTransfer);
    message.SetElement(0x8A817, &mode, true);
    TValue data(channel, kTypeObjectPtr);
    message.SetElement(0x8A837, &data, true);
    const int32_t status = translator.Translate(&message);
    EXPECT_EQ(status, 0);
    if (status != 0) return nullptr;
    TValue* result = message.LookupElement(kElemTranslateResult);
    EXPECT_NE(result, nullptr);
    if (!result) return nullptr;
    CObject* object = static_cast<TToken*>(result)->Object();
    if (object) object->AddRef();
    result->Release();
    return object;
}

TEST_F(DocuTranslator, PiecesWrittenAsADocumentComeBackFromTransferData) {
    const std::string path = Path("pieces.vld");
    WriteDocument(path, [](CMivoDocument* d) {
        CComponentList* list = Components(d);
        for (const char* name : {"Sales", "Costs"}) {
            const int32_t index = list->IndexOfItem(list->CreateComponent(d, kSheetClassTag));
            list->SetComponentName(index, CStr(name));
        }
    });
    CMivoDocument* source = Open(path, 0);
    ASSERT_NE(source, nullptr);
    CComponentList* list = Components(source);
    CObject* sales = list->ComponentObjectAt(list->LookupByName(CStr("Sales")));
    ASSERT_NE(sales, nullptr);
    const size_t sourceCount = ComponentClasses(source).size();
    TToken piece(sales, nullptr);

    // Into a stream, then read back through a channel: a clipboard document in a stand-in.
    TempRef<TStream> stream;
    stream.Attach(new TTempStream);
    ASSERT_EQ(WritePiecesThroughTranslator(piece, stream.Get(), nullptr), 0);
    stream.Get()->SetPos(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.Get()->EoF()));
    stream.Get()->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    ASSERT_GT(bytes.size(), 29u);
    TempRef<CDocumentChannel> channel;
    channel.Attach(new CDocumentChannel(bytes));
    {
        TempRef<CObject> scrap;
        scrap.Attach(ReadThroughTranslator(channel.Get()));
        ASSERT_TRUE(CObject::IsA(scrap.Get(), kCDocuScrapClassTag));
        CDocument* real = static_cast<CDocuScrap*>(scrap.Get())->RealScrap();
        ASSERT_TRUE(CObject::IsA(real, kCMivoScrapDocuClassTag));
        auto* copy = static_cast<CMivoDocument*>(real);
        EXPECT_TRUE(copy->ReadOnly());
        std::vector<uint32_t> expected = kNewDocumentLists;
        expected.push_back(kSheetClassTag);
        EXPECT_EQ(ComponentClasses(copy), expected);
        // The stand-in's end closes the copy.
    }
    // Into a file: a document of the source's type that opens with the piece.
    const std::string piecesFile = Path("piece.vld");
    const TFileSpec spec = Spec(piecesFile);
    ASSERT_EQ(WritePiecesThroughTranslator(piece, nullptr, &spec), 0);
    CMivoDocument* written = Open(piecesFile, 0);
    ASSERT_NE(written, nullptr);
    EXPECT_FALSE(CObject::IsA(written, kCMivoScrapDocuClassTag));
    std::vector<uint32_t> expected = kNewDocumentLists;
    expected.push_back(kSheetClassTag);
    EXPECT_EQ(ComponentClasses(written), expected);
    Close(written);
    // The source is as it was.
    EXPECT_EQ(ComponentClasses(source).size(), sourceCount);
    // Tokens of no product document are not this translator's.
    auto* loose = new CObject;
    TToken looseToken(loose, nullptr);
    EXPECT_EQ(WritePiecesThroughTranslator(looseToken, stream.Get(), nullptr), kStatusNotADocument);
    loose->Release();
    Close(source);
}

// The application's clipboard as a test sets it: it holds the scrap given, or nothing, and
// gives the piece the scrap holds as its data.
class TClipboardStandIn : public TScrapServiceStandIn {
public:
    bool HasData() override { return Kept() != nullptr; }
    int32_t GetData(TValue* out) override {
        if (!Kept()) return kStatusNotADocument;
        return Kept()->GetProperty(kPropScrapValue, out, nullptr, false);
    }
};

std::vector<uint8_t> StreamBytes(TStream* stream) {
    stream->SetPos(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream->EoF()));
    stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

// Pieces written into a clipboard document become its scrap piece and lose their auto-delete
// flag; writing for transfer exactly the pieces the application's clipboard holds of its own
// clipboard document copies that document's container as it is.
TEST_F(DocuTranslator, PiecesTheClipboardHoldsGoAsItsContainerAsItIs) {
    const std::string path = Path("clip.vld");
    WriteDocument(path, [](CMivoDocument* d) {
        CComponentList* list = Components(d);
        const int32_t index =
            list->IndexOfItem(list->CreateComponent(d, kSheetClassTag, kCompAutoDelete));
        list->SetComponentName(index, CStr("Sales"));
    });
    CMivoDocument* source = Open(path, 0);
    ASSERT_NE(source, nullptr);
    CComponentList* sourceList = Components(source);
    const int32_t salesIndex = sourceList->LookupByName(CStr("Sales"));
    ASSERT_TRUE(sourceList->ComponentFlags(salesIndex) & kCompAutoDelete);
    TToken piece(sourceList->ComponentObjectAt(salesIndex), nullptr);
    TempRef<TStream> first;
    first.Attach(new TTempStream);
    ASSERT_EQ(WritePiecesThroughTranslator(piece, first.Get(), nullptr), 0);
    const std::vector<uint8_t> bytes = StreamBytes(first.Get());
    Close(source);

    TempRef<CDocumentChannel> channel;
    channel.Attach(new CDocumentChannel(bytes));
    TempRef<CObject> scrap;
    scrap.Attach(ReadThroughTranslator(channel.Get()));
    ASSERT_TRUE(CObject::IsA(scrap.Get(), kCDocuScrapClassTag));
    auto* clip = static_cast<CMivoScrapDocu*>(static_cast<CDocuScrap*>(scrap.Get())->RealScrap());
    ASSERT_TRUE(CObject::IsA(clip, kCMivoScrapDocuClassTag));
    CComponentList* clipList = Components(clip);
    const int32_t clipIndex = clipList->Count();
    ASSERT_EQ(clipList->ComponentClassAt(clipIndex), kSheetClassTag);
    EXPECT_FALSE(clipList->ComponentFlags(clipIndex) & kCompAutoDelete);
    TToken held(clipList->ComponentObjectAt(clipIndex), nullptr);
    clip->SetScrapPiece({held});

    TClipboardStandIn clipboard;
    const struct {
        const char* name;
        bool onClipboard;
        bool pieceHeld;
        bool copiedAsItIs;
    } cases[] = {
        {"the clipboard holds the piece", true, true, true},
        {"nothing on the clipboard", false, true, false},
        {"another piece held", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.SetScrap(c.onClipboard ? scrap.Get() : nullptr);
        clip->SetScrapPiece(c.pieceHeld ? std::vector<TToken>{held} : std::vector<TToken>{});
        TempRef<TStream> out;
        out.Attach(new TTempStream);
        gTold.sheetClones = 0;
        ASSERT_EQ(WritePiecesThroughTranslator(held, out.Get(), nullptr), 0);
        const std::vector<uint8_t> written = StreamBytes(out.Get());
        EXPECT_EQ(gTold.sheetClones, c.copiedAsItIs ? 0 : 1);
        if (c.copiedAsItIs) {
            EXPECT_EQ(written, bytes);
        }
        // Either way the transfer data hold the sheet.
        TempRef<CDocumentChannel> again;
        again.Attach(new CDocumentChannel(written));
        TempRef<CObject> back;
        back.Attach(ReadThroughTranslator(again.Get()));
        ASSERT_TRUE(CObject::IsA(back.Get(), kCDocuScrapClassTag));
        auto* copy = static_cast<CMivoDocument*>(static_cast<CDocuScrap*>(back.Get())->RealScrap());
        EXPECT_EQ(ComponentClasses(copy).back(), kSheetClassTag);
    }
    clipboard.SetScrap(nullptr);
}

TEST_F(DocuTranslator, OpeningAndReadingTransferDataNeedTheirMemoryReserve) {
    const std::string path = Path("reserve.vld");
    WriteDocument(path);
    TempRef<CDocumentChannel> channel;
    channel.Attach(new CDocumentChannel(FileBytes(path)));
    struct TMemoryRestore {
        TMemoryRestore() {
            SetFreeMemoryQueryForTesting([]() -> int64_t { return 0; });
        }
        ~TMemoryRestore() { SetFreeMemoryQueryForTesting(nullptr); }
    };
    const auto refusedForMemory = [](const std::function<void()>& body) {
        TMemoryRestore restore;
        try {
            body();
        } catch (CException* e) {
            const bool memory = e->IsA(kCMemoryExceptionClassTag);
            e->Release();
            return memory;
        }
        return false;
    };
    EXPECT_TRUE(refusedForMemory([&] {
        TempRef<CObject> scrap;
        scrap.Attach(ReadThroughTranslator(channel.Get()));
    }));
    EXPECT_TRUE(refusedForMemory([&] { Close(Open(path, 0)); }));
    // Nothing was left busy by the refused open.
    EXPECT_EQ(FileBytes(path).at(29) & 0x3, 0);
    Close(Open(path, kOpenRefuseBusy));
    // With memory enough, the same data reads.
    TempRef<CObject> scrap;
    scrap.Attach(ReadThroughTranslator(channel.Get()));
    EXPECT_TRUE(CObject::IsA(scrap.Get(), kCDocuScrapClassTag));
}

// Counts the openings of its document.
class CCountingOpens : public CDocuBehavior {
public:
    explicit CCountingOpens(CObject* owner) : CDocuBehavior(owner) {}
    bool Opened(uint16_t) override {
        ++opens;
        return false; // the document opens as always
    }
    int opens = 0;
};

TEST_F(DocuTranslator, TheApplicationOpensEachDocumentItIsGivenOnce) {
    const std::string path = Path("added.vld");
    WriteDocument(path);
    auto* app = new CApplication;
    CMivoDocument* document = Open(path, kOpenReadOnly);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(app->DocumentList().size(), 1u);
    app->RemoveDocument(document);
    auto* counter = new CCountingOpens(document);
    document->AttachBehavior(counter);
    app->AddDocument(document);
    app->AddDocument(document); // held already: not opened again
    EXPECT_EQ(counter->opens, 1);
    EXPECT_EQ(app->DocumentList().size(), 1u);
    document->DetachBehavior(counter);
    counter->Release();
    Close(document);
    app->RemoveDocument(document);
    app->Release();
}

// Runs the test's step on the document's close, before its windows and its container go, and
// hands out a save translator running the step when there is one to save with.
class CMidwayClose : public CDocuBehavior {
public:
    CMidwayClose(CObject* owner, std::function<void()> step_, bool inSave_ = false)
        : CDocuBehavior(owner), step(std::move(step_)), inSave(inSave_) {}
    void CloseDocument() override {
        if (!inSave) step();
    }
    CObject* AcquireSaveTranslator(TMessage*) override;
    std::function<void()> step;
    bool inSave;
};

// A save translator that only runs the test's step (it writes nothing).
class CStepSaveTranslator : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgTranslateSave, &Run); }
    TClass* Class() const override { return &sClass; }
    explicit CStepSaveTranslator(std::function<void()> step) : step(std::move(step)) {}
    static uintptr_t Run(CObject* self, TMessage*) {
        static_cast<CStepSaveTranslator*>(self)->step();
        return 0;
    }
    std::function<void()> step;
};
TClass CStepSaveTranslator::sClass(ClassId(0xF0A31), kCObjectClassTag, 0,
                                   &CStepSaveTranslator::RegisterClass);

CObject* CMidwayClose::AcquireSaveTranslator(TMessage*) {
    return inSave ? new CStepSaveTranslator(step) : nullptr;
}

// A test whose close runs on a program thread beside the test's main thread: the loom, the
// application and the closer thread, and what it holds. However the test ends (an ASSERT
// too), the close is let go and waited for, the threads killed and everything released, so
// that no thread outlives the test's stack.
class TCloseOnAnotherThread {
public:
    TCloseOnAnotherThread() {
        main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release();
        app = new CApplication;
    }
    ~TCloseOnAnotherThread() {
        letGo = true; // a close held back by the test ends now
        if (closer) {
            while (closer->Pending())
                main->Wait(closer, kWaitUninterruptible);
            closer->Release();
        }
        for (auto i = held.rbegin(); i != held.rend(); ++i)
            (*i)->Release();
        SetCloseWaitStepsForTesting(waitSteps);
        app->Release();
        loom->KillThreads();
        loom->Release();
    }
    TCloseOnAnotherThread(const TCloseOnAnotherThread&) = delete;
    TCloseOnAnotherThread& operator=(const TCloseOnAnotherThread&) = delete;

    // Runs `close` on the closer thread.
    void Start(std::function<void()> close) {
        closer = new CTestThread(loom, 0, [this, close = std::move(close)](CTestThread*) {
            close();
            ended = true;
        });
    }
    // Gives the closer the run permission until `done` holds, a few seconds at most.
    bool YieldUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            loom->YieldThread();
        }
        return true;
    }
    // Gives the run permission away as waiting on the main thread does: a few times, or
    // until the test lets go (a few seconds at most).
    void Yield(bool untilLetGo) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int i = 0; untilLetGo ? !letGo && std::chrono::steady_clock::now() < end : i < 5; ++i)
            loom->ThisThread()->WaitTill(HostTickCount() + 10);
    }
    template <typename T>
    T* Hold(T* object) {
        if (object) held.push_back(object);
        return object;
    }

    CThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CTestThread* closer = nullptr;
    std::vector<CObject*> held;
    const int32_t waitSteps = SetCloseWaitStepsForTesting(500);
    bool midway = false;
    bool letGo = false;
    bool ended = false;
};

// The Ctrl+W close runs on a user thread that waits on the main thread while it saves and
// shuts each window; an open of the same file meanwhile must not answer the document that is
// closing. It waits for the close to end and opens the file anew, also past its bound while
// the close goes on (a long save noting its progress), or finds the file in use when the
// close stops going on.
TEST_F(DocuTranslator, AFileOpenedWhileItsDocumentClosesOnAnotherThreadWaitsAndOpensAnew) {
    struct TCase {
        const char* name;
        bool inSave;      // the step runs in the save that the close's Yes answer asks for
        bool endless;     // the close goes no further until the open has given up
        bool progressing; // the save notes its progress for far longer than the bound
    };
    for (const TCase c : {TCase{"the close yields", false, false, false},
                          TCase{"the save before the close yields", true, false, false},
                          TCase{"a save that goes on longer than the bound", true, false, true},
                          TCase{"the close goes no further", false, true, false}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("closing.vld");
        WriteDocument(path);
        TCloseOnAnotherThread run;
        if (c.endless) SetCloseWaitStepsForTesting(3);
        // The open's steps are 20 ms at least, the save's parts 5 ms: the save outlasts a
        // bound of 10 steps five times over.
        constexpr int kSaveParts = 200;
        if (c.progressing) SetCloseWaitStepsForTesting(10);
        CMivoDocument* old = run.Hold(Open(path, 0));
        ASSERT_NE(old, nullptr);
        ASSERT_FALSE(old->ReadOnly());
        auto* midway = run.Hold(new CMidwayClose(
            old,
            [&] {
                run.midway = true;
                if (!c.progressing) return run.Yield(c.endless);
                // As the container notes each part a save writes: the closes running on
                // this thread.
                for (int part = 0; part < kSaveParts && !run.letGo; ++part) {
                    CDocument::NoteRunningClosesProgress();
                    run.loom->ThisThread()->WaitTill(HostTickCount() + 5);
                }
            },
            c.inSave));
        old->AttachBehavior(midway);
        run.Start([&] {
            if (c.inSave) {
                TMessage close(kMsgDeleteObject, nullptr);
                old->Close(&close, nullptr, kAnswerYes, nullptr);
            } else
                old->CloseDocument();
        });
        ASSERT_TRUE(run.YieldUntil([&] { return run.midway; }));
        ASSERT_FALSE(run.ended);
        CMivoDocument* reopened = nullptr;
        const int32_t status = ErrorStatusOf([&] { reopened = run.Hold(Open(path, 0)); });
        if (c.endless) {
            EXPECT_EQ(status, kStatusDocuFileBusy);
            EXPECT_FALSE(run.ended);
            run.letGo = true;
            ASSERT_TRUE(run.YieldUntil([&] { return run.ended; }));
            // Once the close has ended the file opens.
            reopened = run.Hold(Open(path, 0));
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(run.ended) << "the open waits for the close to end";
        }
        ASSERT_NE(reopened, nullptr);
        EXPECT_NE(reopened, old);
        EXPECT_FALSE(reopened->AboutToBeClosed());
        EXPECT_FALSE(reopened->ReadOnly()) << "the old container let go of the file";
        EXPECT_EQ(run.app->FindDocument(TFilePath(path), 0), reopened);
        if (reopened != old) reopened->CloseDocument();
    }
}

// A close that fails gives the file back: the document that stays open is the one an open
// answers, and a document left listed with its close begun is never handed out.
TEST_F(DocuTranslator, AFileWhoseCloseFailedOpensItsDocumentAndAListedClosingOneIsInUse) {
    const std::string path = Path("failed.vld");
    WriteDocument(path);
    auto* app = new CApplication;
    CMivoDocument* old = Open(path, 0);
    ASSERT_NE(old, nullptr);
    auto* failing = new CMidwayClose(old, [] { ThrowError(static_cast<int32_t>(0x80777758)); });
    old->AttachBehavior(failing);
    EXPECT_EQ(ErrorStatusOf([&] { old->CloseDocument(); }), static_cast<int32_t>(0x80777758));
    old->DetachBehavior(failing);
    failing->Release();
    EXPECT_FALSE(old->AboutToBeClosed());
    CMivoDocument* again = nullptr;
    EXPECT_EQ(ErrorStatusOf([&] { again = Open(path, 0); }), 0);
    EXPECT_EQ(again, old);
    if (again) again->Release();
    // Listed and marked closing (as by a close that runs elsewhere): the file is in use.
    old->SetDocuFlag(kDocuAboutToBeClosed, true);
    EXPECT_EQ(ErrorStatusOf([&] {
                  CMivoDocument* closing = Open(path, 0);
                  if (closing) closing->Release();
              }),
              kStatusDocuFileBusy);
    old->SetDocuFlag(kDocuAboutToBeClosed, false);
    Close(old);
    EXPECT_EQ(app->FindDocument(TFilePath(path), 0), nullptr);
    app->Release();
}

// A close that opens its own file again (on the same thread) cannot wait for itself: the file
// is in use, and the closing document is not handed back.
TEST_F(DocuTranslator, AFileOpenedByItsOwnDocumentsCloseIsInUse) {
    const std::string path = Path("self.vld");
    WriteDocument(path);
    auto* app = new CApplication;
    CMivoDocument* old = Open(path, 0);
    ASSERT_NE(old, nullptr);
    int32_t status = 0;
    auto* midway = new CMidwayClose(old, [&] {
        status = ErrorStatusOf([&] {
            CMivoDocument* again = Open(path, 0);
            EXPECT_NE(again, old);
            if (again == old) again->Release();
        });
    });
    old->AttachBehavior(midway);
    Close(old);
    EXPECT_EQ(status, kStatusDocuFileBusy);
    EXPECT_EQ(app->FindDocument(TFilePath(path), 0), nullptr);
    midway->Release();
    app->Release();
}

} // namespace docu_translator_test
