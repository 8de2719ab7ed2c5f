// The extra data of a product document's cluster: the behaviours that head clusters of their
// own are written with the document and attached again when it is read; references that name
// nothing are skipped and damaged blocks are refused plainly.
#include "storage/documents/mivo_document_save.h"
#include "runtime/hooks/selection_export.h"
#include "storage/tests/document_file_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/dictionaries/tagged_access.h"
#include "core/lists/list.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/kernel/parameter_record.h"
#include "core/persistence/cluster_store.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/tests/exception_expect.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "core/kernel/token.h"
#include "storage/item_addresses/address.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_document.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"

#include <cstring>

namespace docu_save_test {

constexpr char kType[] = "VTst";
constexpr uint32_t kDocumentClusterType = 0x6D042;
constexpr uint32_t kBehaviorClusterType = 0x7E51;
constexpr uint32_t kFieldMark = 0xF3641A;

// A behaviour of the document stored in a cluster of its own, with a mark to know it again.
class CStoredBehavior : public CDocuBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CStoredBehavior), &Make);
        gClassList->AddField(c, kFieldMark, kTypeInt32, 0, VL_FIELD_OFFSET(CStoredBehavior, mark));
    }
    TClass* Class() const override { return &sClass; }
    explicit CStoredBehavior(const CObject* owner) : CDocuBehavior(owner) {}
    CStoredBehavior(const RItem& item, TClassInstanceSize size) : CDocuBehavior(item, size) {}
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CStoredBehavior(item, size);
    }
    int32_t mark = 0;
};
TClass CStoredBehavior::sClass(ClassId(0xF3640), kCDocuBehaviorClassTag, 0,
                               &CStoredBehavior::RegisterClass);

class MivoDocumentSaveTest : public DocumentFileTest {
protected:
    MivoDocumentSaveTest() : DocumentFileTest("extra.vtst", kType, kDocumentClusterType) {}
    // A behaviour heading a new cluster of its own, attached to the document.
    RClusterItem AddStoredBehavior(CMivoDocument* document, int32_t mark) {
        CObject* placeholder = nullptr;
        RClusterItem own(container, &placeholder, kBehaviorClusterType, 1);
        auto* behaviour = new CStoredBehavior(placeholder);
        own.SetClusterHead(behaviour, &placeholder);
        behaviour->mark = mark;
        own.Item().Record()->ChangeUseCount(true); // the document keeps it
        behaviour->AddTo(document);
        behaviour->Release();
        gClassList->FlattenCluster(&own);
        return own;
    }
    static std::vector<int32_t> Marks(CMivoDocument* document) {
        std::vector<int32_t> out;
        for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
            if (b->IsA(CStoredBehavior::sClass.tag))
                out.push_back(static_cast<CStoredBehavior*>(b)->mark);
        return out;
    }
};

TEST_F(MivoDocumentSaveTest, BehavioursInClustersOfTheirOwnComeBackWithTheDocument) {
    CMivoDocument* document = NewDocument();
    RClusterItem first = AddStoredBehavior(document, 11);
    RClusterItem second = AddStoredBehavior(document, 22);
    std::vector<int32_t> before = Marks(document);
    ASSERT_EQ(before.size(), 2u);
    Save(document);
    first = RClusterItem();
    second = RClusterItem();
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Marks(document), before) << "in the order of the behaviour chain";
    EXPECT_TRUE(document->PendingBehaviorReferences().empty());
    // Written again, they come back once each.
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Marks(document), before);
}

TEST_F(MivoDocumentSaveTest, DocumentPropertiesOfPlainDataComeBackWithTheDocument) {
    constexpr uint32_t kEnumTag = 0xF3652A, kPointTag = 0xF3653A, kDoubleTag = 0xF3654A,
                       kCountTag = 0xF3655A, kGoneTag = 0xF3656A, kTextTag = 0xF3657A;
    CMivoDocument* document = NewDocument();
    const int32_t point[2] = {0x8000, 0x30000};
    const double seconds = 2.7;
    TValue mode(kTypeEnumeration, 0x50527573u);
    TValue at(kTypePoint, point, static_cast<int16_t>(sizeof point), false);
    TValue time(kTypeDouble, &seconds, static_cast<int16_t>(sizeof seconds), false);
    TValue count(kTypeUInt32, 2u);
    TempRef<CStr> name(new CStr(u"not stored"));
    TValue text(name.Get(), kTypeCStr);
    document->SetDocuProperty(kEnumTag, &mode);
    document->SetDocuProperty(kPointTag, &at);
    document->SetDocuProperty(kDoubleTag, &time);
    document->SetDocuProperty(kCountTag, &count);
    document->SetDocuProperty(kGoneTag, &count);
    document->SetDocuProperty(kGoneTag, nullptr); // set and taken back
    document->SetDocuProperty(kTextTag, &text);   // holds an object: only while open
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    TValue out;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kEnumTag, &out), 0);
    EXPECT_EQ(out.Type(), kTypeEnumeration);
    EXPECT_EQ(static_cast<uint32_t>(out.GetEnumeration()), 0x50527573u);
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kPointTag, &out), 0);
    ASSERT_EQ(out.Type(), kTypePoint);
    int32_t back[2] = {};
    std::memcpy(back, reinterpret_cast<const void*>(out.payload), sizeof back);
    EXPECT_EQ(back[0], point[0]);
    EXPECT_EQ(back[1], point[1]);
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kDoubleTag, &out), 0);
    EXPECT_DOUBLE_EQ(out.GetDouble(), seconds);
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kCountTag, &out), 0);
    EXPECT_EQ(out.Type(), kTypeUInt32);
    EXPECT_EQ(static_cast<uint32_t>(out.payload), 2u);
    EXPECT_FALSE(document->HasOwnDocuProperty(kGoneTag));
    EXPECT_FALSE(document->HasOwnDocuProperty(kTextTag));
    // A change after reopening is what the next save keeps.
    document->SetDocuProperty(kDoubleTag, nullptr);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(document->HasOwnDocuProperty(kDoubleTag));
    EXPECT_TRUE(document->HasOwnDocuProperty(kEnumTag));
}

TEST_F(MivoDocumentSaveTest, WithoutSuchBehavioursNoBlockIsWritten) {
    CMivoDocument* document = NewDocument();
    TempRef<TTempStream> stream(new TTempStream);
    TFEFlattenPB pb;
    pb.stream = stream.Get();
    pb.item = &cluster;
    static_cast<CObject*>(document)->FlattenExtra(kFlattenWriteExtra, &pb);
    EXPECT_EQ(stream->EoF(), 0);
    RClusterItem own = AddStoredBehavior(document, 5);
    static_cast<CObject*>(document)->FlattenExtra(kFlattenWriteExtra, &pb);
    EXPECT_EQ(stream->EoF(), 4 + 1 + kStoredReferenceSize) << "tag, packed length, one reference";
}

// Reads a block of extra data as the cluster reader offers it to the document.
class ExtraBlockTest : public MivoDocumentSaveTest {
protected:
    // The document's entries: `bytes` as they stand (the region may end before them).
    int32_t Read(CMivoDocument* document, const std::vector<uint8_t>& bytes, int32_t region) {
        stream.Attach(new TTempStream);
        if (!bytes.empty()) stream->Write(int32_t(bytes.size()), bytes.data());
        stream->SetPos(0);
        TFEFlattenPB pb;
        pb.stream = stream.Get();
        pb.item = &cluster;
        pb.inFieldWalk = true;
        pb.regionStart = 0;
        pb.regionEnd = region;
        return ErrorStatusOf(
            [&] { static_cast<CObject*>(document)->FlattenExtra(kFlattenReadExtra, &pb); });
    }
    std::vector<uint8_t> Block(uint32_t length, std::vector<uint32_t> references) {
        TempRef<TTempStream> s(new TTempStream);
        *s.Get() << kDocuExtraBehaviors;
        s->WritePackedUInt32(length);
        for (const uint32_t r : references)
            s->Write(kStoredReferenceSize, &r);
        std::vector<uint8_t> out(size_t(s->EoF()));
        s->SetPos(0);
        s->Read(int32_t(out.size()), out.data());
        return out;
    }
    TempRef<TTempStream> stream;
};

TEST_F(ExtraBlockTest, DamagedBlocksAreRefusedAndWholeOnesKept) {
    CMivoDocument* document = NewDocument();
    const std::vector<uint8_t> whole = Block(8, {0x01000000, 0x02000000});
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t region; // -1: all of the bytes
        int32_t status;
        size_t kept;
    } cases[] = {
        {"two references", whole, -1, 0, 2},
        {"no block", {}, -1, 0, 0},
        {"empty block", Block(0, {}), -1, 0, 0},
        {"length past the entries", Block(12, {0x01000000, 0x02000000}), -1, kStatusBadCluster, 0},
        {"entries cut inside the data", whole, int32_t(whole.size()) - 1, kStatusBadCluster, 0},
        {"entries cut inside the tag", whole, 3, kStatusBadCluster, 0},
        {"a length of no whole references", Block(6, {0x01000000, 0x0200}), -1, kStatusBadCluster,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t region = c.region < 0 ? int32_t(c.bytes.size()) : c.region;
        EXPECT_EQ(Read(document, c.bytes, region), c.status);
        if (c.status == 0) {
            EXPECT_EQ(document->PendingBehaviorReferences().size(), c.kept);
        }
    }
}

TEST_F(ExtraBlockTest, ReferencesThatNameNothingAreSkipped) {
    CMivoDocument* document = NewDocument();
    RClusterItem own = AddStoredBehavior(document, 33);
    const uint32_t good = cluster.Item().Record()->SaveReferred(own.Item().Record(), 0);
    ASSERT_NE(good, 0u);
    // Detached, as a document just read has it.
    for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
        if (b->IsA(CStoredBehavior::sClass.tag)) {
            b->Remove();
            break;
        }
    ASSERT_TRUE(Marks(document).empty());
    const uint32_t nothing = Sorvex::StoredItemReference(0x7FFF0001);
    const uint32_t itself = cluster.Item().Record()->SaveReferred(cluster.Item().Record(), 0);
    const std::vector<uint8_t> block = Block(16, {nothing, 0, itself, good});
    ASSERT_EQ(Read(document, block, int32_t(block.size())), 0);
    EXPECT_EQ(document->PendingBehaviorReferences(),
              (std::vector<uint32_t>{nothing, 0, itself, good}));
    TFEFlattenPB pb;
    pb.item = &cluster;
    static_cast<CObject*>(document)->FlattenExtra(kFlattenClusterRead, &pb);
    EXPECT_EQ(Marks(document), std::vector<int32_t>{33});
    EXPECT_TRUE(document->PendingBehaviorReferences().empty());
}

// Records the change notices that reach it.
class CChangeWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t p = RegisterMethod(&sClass, kMsgChanged, &OnChanged);
        AddParameter(&sClass, p, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnChanged(CObject* self, uintptr_t change) {
        static_cast<CChangeWatcher*>(self)->changes.push_back(static_cast<uint32_t>(change));
        return 0;
    }
    std::vector<uint32_t> changes;
};
TClass CChangeWatcher::sClass(ClassId(0xF3642), kCObjectClassTag, 0,
                              &CChangeWatcher::RegisterClass);

// Sees the format conversion as a behaviour of the document.
class CConversionWitness : public CDocuBehavior {
public:
    void FlattenExtra(int16_t phase, void* parameterBlock) override {
        CDocuBehavior::FlattenExtra(phase, parameterBlock);
        if (phase != kFlattenConvertFormat) return;
        const auto* block = static_cast<const TDocuFormatConversion*>(parameterBlock);
        seen.emplace_back(block->from, block->to);
    }
    std::vector<std::pair<uint16_t, uint16_t>> seen;
};

// A colour list of the test: the head of a new cluster in the document's container.
int gListsMade = 0;
void MakeTestColorList(CMivoDocument* document, RClusterItem* item) {
    auto* store = dynamic_cast<IClusterStore*>(document->Container());
    if (!store) return;
    CObject* placeholder = nullptr;
    RClusterItem made(store, &placeholder, 0x7E53, 1);
    auto* list = new CObject(placeholder);
    made.SetClusterHead(list, &placeholder);
    list->Release();
    *item = made;
    ++gListsMade;
}

TEST_F(MivoDocumentSaveTest, FromBelowTheColourListFormatTheListIsMadeAnewAndBehavioursConvert) {
    struct TMakerScope {
        CMivoDocument::TColorListMaker before =
            CMivoDocument::SetColorListMaker(&MakeTestColorList);
        ~TMakerScope() { CMivoDocument::SetColorListMaker(before); }
    } maker;
    gListsMade = 0;
    CMivoDocument* document = NewDocument();
    auto* witness = new CConversionWitness;
    witness->AddTo(document);
    auto* watcher = new CChangeWatcher;
    document->AddObserver(watcher);

    document->SetCurrentDocuFormat(0x200);
    document->ConvertDocumentFormat(0x400);
    EXPECT_EQ(gListsMade, 1);
    EXPECT_EQ(document->CurrentDocuFormat(), 0x400);
    const RClusterItem first = document->ColorListItem();
    EXPECT_FALSE(first.Item().IsEmpty());
    EXPECT_EQ(std::count(watcher->changes.begin(), watcher->changes.end(), kChangeColorListRenewed),
              1);

    // Again from an old format: the list there goes and a new one takes its place.
    document->SetCurrentDocuFormat(0x2FF);
    document->ConvertDocumentFormat(0x300);
    EXPECT_EQ(gListsMade, 2);
    EXPECT_FALSE(document->ColorListItem().Item().IsEmpty());
    EXPECT_NE(document->ColorListItem().Item().Record(), first.Item().Record());

    // From a format with a list, nothing is made; going below it, the list goes.
    document->ConvertDocumentFormat(0x400);
    EXPECT_EQ(gListsMade, 2);
    document->ConvertDocumentFormat(0x200);
    EXPECT_TRUE(document->ColorListItem().Item().IsEmpty());
    EXPECT_EQ(document->CurrentDocuFormat(), 0x200);

    EXPECT_EQ(witness->seen, (std::vector<std::pair<uint16_t, uint16_t>>{
                                 {0x200, 0x400}, {0x2FF, 0x300}, {0x300, 0x400}, {0x400, 0x200}}));
    EXPECT_EQ(std::count(watcher->changes.begin(), watcher->changes.end(), kChangeColorListRenewed),
              2);
    document->RemoveObserver(watcher);
    watcher->Release();
    witness->Remove();
    witness->Release();
}

int UndoBehaviors(CMivoDocument* document) {
    int n = 0;
    for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
        n += b->IsA(kCUndoBehaviorClassTag) ? 1 : 0;
    return n;
}

// The undo behaviour goes off the document while it is written and comes back after.
TEST_F(MivoDocumentSaveTest, TheUndoBehaviourStaysWithTheDocumentAcrossSaves) {
    CMivoDocument* document = NewDocument(true);
    ASSERT_EQ(UndoBehaviors(document), 1);
    for (int round = 0; round < 2; ++round) {
        Save(document);
        EXPECT_EQ(UndoBehaviors(document), 1);
    }
}

// ---- generic addresses and the undo records a save keeps ----

constexpr uint32_t kFirstRecordKind = 0x7E51A;
constexpr uint32_t kSecondRecordKind = 0x7E51B;

CUndoBehavior* UndoBehaviorOf(CMivoDocument* document) {
    for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
        if (b->IsA(kCUndoBehaviorClassTag)) return static_cast<CUndoBehavior*>(b);
    return nullptr;
}

std::vector<uint32_t> RecordKinds(CMivoDocument* document) {
    std::vector<uint32_t> kinds;
    CUndoBehavior* undo = UndoBehaviorOf(document);
    if (!undo) return kinds;
    for (CUndoer* u : undo->Undoers())
        kinds.push_back(u->Kind());
    return kinds;
}

// A record of the document's cluster, of the given kind.
CUndoer* NewRecord(CMivoDocument* document, uint32_t kind) {
    TToken created(document, nullptr);
    return new CCreateUndoer(document, kind, &created);
}

// A record of the document (stored in its cluster), handed to the undo behaviour.
void AddRecord(CMivoDocument* document, uint32_t kind) {
    CUndoer* record = NewRecord(document, kind);
    UndoBehaviorOf(document)->AddUndo(record, 7);
    record->Release();
}

// While a save is made, a record is added after the history was killed, as a window writing
// its state may do; the maker is put back afterwards.
class TRecordDuringSave {
public:
    TRecordDuringSave() {
        before =
            CMivoDocument::SetThumbnailMaker([](CMivoDocument* document, CObject*) -> TStream* {
                AddRecord(document, kFirstRecordKind);
                AddRecord(document, kSecondRecordKind);
                return nullptr;
            });
    }
    ~TRecordDuringSave() { CMivoDocument::SetThumbnailMaker(before); }
    TRecordDuringSave(const TRecordDuringSave&) = delete;
    TRecordDuringSave& operator=(const TRecordDuringSave&) = delete;

private:
    CMivoDocument::TThumbnailMaker before;
};

TEST_F(MivoDocumentSaveTest, GenericAddressesKeepTheirIndexesWhenOthersAreDisposed) {
    CMivoDocument* document = NewDocument();
    TAddress own;
    document->MakeGenericAddr(&own, document, nullptr);
    EXPECT_EQ(own.Part(), 0u);
    EXPECT_EQ(document->ResolveGenericAddr(own), document);
    EXPECT_EQ(document->PropertyLists(), nullptr); // the document itself needs no table

    TempRef<CUndoer> a, b, c;
    a.Attach(NewRecord(document, 1));
    b.Attach(NewRecord(document, 2));
    c.Attach(NewRecord(document, 3));
    TValue mark;
    mark.Set(kTypeInt32, 4711);
    TAddress first, second, third, bare;
    document->MakeGenericAddr(&first, a.Get(), nullptr);
    document->MakeGenericAddr(&second, b.Get(), nullptr);
    document->MakeGenericAddr(&third, c.Get(), &mark);
    document->MakeGenericAddr(&bare, nullptr, &mark);
    EXPECT_EQ(first.Part(), 0x90000001u);
    EXPECT_EQ(second.Part(), 0x90000002u);
    EXPECT_EQ(third.Part(), 0x90000003u);
    EXPECT_EQ(bare.Part(), 0x90000004u);

    // Disposing the first address leaves every later one on its object.
    EXPECT_TRUE(document->DisposeGenericAddr(first.Part()));
    EXPECT_EQ(document->ResolveGenericAddr(first), nullptr);
    EXPECT_EQ(document->ResolveGenericAddr(second), b.Get());
    TToken token;
    ASSERT_NE(document->ResolveGenericAddr(third, &token), nullptr);
    EXPECT_EQ(token.Object(), c.Get());
    // An address of the document with a value: no object, the document as a token.
    EXPECT_EQ(document->ResolveGenericAddr(bare), nullptr);
    ASSERT_NE(document->ResolveGenericAddr(bare, &token), nullptr);
    EXPECT_EQ(token.Object(), document);
    // A new address after a disposal is appended, never given an index in use.
    TAddress fifth;
    document->MakeGenericAddr(&fifth, a.Get(), nullptr);
    EXPECT_EQ(fifth.Part(), 0x90000005u);

    // Invalidated addresses name nothing; a value only invalidates its own.
    TValue other;
    other.Set(kTypeInt32, 1);
    document->InvalGenericAddr(c.Get(), &other);
    EXPECT_EQ(document->ResolveGenericAddr(third), c.Get());
    document->InvalGenericAddr(c.Get(), nullptr);
    document->InvalGenericAddr(b.Get(), nullptr);
    EXPECT_EQ(document->ResolveGenericAddr(second), nullptr);
    EXPECT_EQ(document->ResolveGenericAddr(second, &token), nullptr);

    // Not generic addresses, and an index never given out.
    EXPECT_FALSE(document->DisposeGenericAddr(0x80000001));
    EXPECT_EQ(document->ResolveGenericAddr(fifth), a.Get());
    EXPECT_ERROR_STATUS(document->ResolveGenericAddr(TAddress(document, 0x90000009)),
                        kStatusBadListIndex);

    // Disposing the last held entry takes both lists off the chain.
    for (const TAddress* address : {&second, &third, &bare, &fifth})
        EXPECT_TRUE(document->DisposeGenericAddr(address->Part()));
    EXPECT_EQ(document->GetPropertyList(CMivoDocument::kListKeyGenericObjects), nullptr);
    EXPECT_EQ(document->GetPropertyList(CMivoDocument::kListKeyGenericValues), nullptr);
    EXPECT_EQ(document->PropertyLists(), nullptr);
}

TEST_F(MivoDocumentSaveTest, SavedUndoRecordsAreOnTheUndoBehaviourAfterReopening) {
    CMivoDocument* document = NewDocument(true);
    {
        TRecordDuringSave recording;
        Save(document);
    }
    // In memory the save's list and addresses are gone again; the records stay current.
    EXPECT_EQ(document->SavedUndoAddresses(), nullptr);
    EXPECT_EQ(document->PropertyLists(), nullptr);
    EXPECT_EQ(RecordKinds(document), (std::vector<uint32_t>{kFirstRecordKind, kSecondRecordKind}));

    document = Reopen();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->SavedUndoAddresses(), nullptr);
    EXPECT_EQ(document->SavedUndoAddresses()->Count(), 2);
    document->Opened(0);
    EXPECT_EQ(UndoBehaviors(document), 1);
    EXPECT_EQ(RecordKinds(document), (std::vector<uint32_t>{kFirstRecordKind, kSecondRecordKind}));
    EXPECT_EQ(document->SavedUndoAddresses(), nullptr);
    EXPECT_EQ(document->GetPropertyList(CMivoDocument::kListKeyGenericObjects), nullptr);

    // A save without a current record keeps nothing for the next opening.
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->SavedUndoAddresses(), nullptr);
}

// ---- the windows and lists a save keeps ----

// Records what the save services are asked, and what the thumbnail maker is given; puts the
// services and the maker back however the test ends.
class TSaveStepLog {
public:
    TSaveStepLog() {
        sLog = this;
        CMivoDocument::TSaveServices services;
        services.closeHiddenWindows = [](CMivoDocument*) { sLog->steps.push_back("hidden"); };
        services.saveSections = [](CMivoDocument* document) {
            sLog->steps.push_back("sections");
            sLog->recordsAtSections = RecordKinds(document).size();
        };
        services.saveCommandList = [](CMivoDocument*) {
            sLog->steps.push_back("commands");
            return sLog->expanded;
        };
        services.savePersistentWindows = [](CMivoDocument*) {
            sLog->steps.push_back("windows");
            return sLog->window;
        };
        servicesBefore = CMivoDocument::SetSaveServices(services);
        makerBefore = CMivoDocument::SetThumbnailMaker([](CMivoDocument*, CObject* w) -> TStream* {
            sLog->steps.push_back("thumbnail");
            sLog->thumbnailWindow = w;
            return nullptr;
        });
    }
    ~TSaveStepLog() {
        CMivoDocument::SetSaveServices(servicesBefore);
        CMivoDocument::SetThumbnailMaker(makerBefore);
        sLog = nullptr;
    }
    TSaveStepLog(const TSaveStepLog&) = delete;
    TSaveStepLog& operator=(const TSaveStepLog&) = delete;

    std::vector<std::string> steps;
    int expanded = -1;
    CObject* window = nullptr;
    CObject* thumbnailWindow = nullptr;
    size_t recordsAtSections = 99;

private:
    static inline TSaveStepLog* sLog = nullptr;
    CMivoDocument::TSaveServices servicesBefore;
    CMivoDocument::TThumbnailMaker makerBefore;
};

TEST_F(MivoDocumentSaveTest, ASaveKeepsTheListsAndWindowsAndClosesHiddenWindowsForTheSaveMessage) {
    TempRef<CObject> someWindow(new CObject); // stands for a window: only handed on
    enum class TFormer { kNone, kSave, kOther };
    const struct {
        const char* name;
        uint32_t tag;
        TFormer former;
        int expanded;
        bool window;
        std::vector<std::string> steps;
        int property; // -1: not set
    } cases[] = {
        {"a save request, list expanded",
         kMsgSaveRequest,
         TFormer::kNone,
         1,
         true,
         {"sections", "commands", "windows", "thumbnail"},
         1},
        {"the Save message itself, list folded",
         kMsgExportSelection,
         TFormer::kNone,
         0,
         true,
         {"hidden", "sections", "commands", "windows", "thumbnail"},
         0},
        {"translated from Save, no list, no window",
         kMsgTranslateSave,
         TFormer::kSave,
         -1,
         false,
         {"hidden", "sections", "commands", "windows"},
         -1},
        {"translated from another request",
         kMsgExportSelection,
         TFormer::kOther,
         1,
         false,
         {"sections", "commands", "windows"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMivoDocument* document = NewDocument(true);
        AddRecord(document, kFirstRecordKind);
        ASSERT_EQ(RecordKinds(document).size(), 1u);
        {
            TSaveStepLog log;
            log.expanded = c.expanded;
            log.window = c.window ? someWindow.Get() : nullptr;
            gClassList->FlattenCluster(&cluster);
            document->DocuIncDirty();
            TMessage save(c.tag, nullptr);
            if (c.former != TFormer::kNone) {
                TValue former;
                former.Set(kTypeTag,
                           c.former == TFormer::kSave ? kMsgExportSelection : kMsgSaveRequest);
                save.SetElement(kElemFormerTag, &former, true);
            }
            document->HandleSave(&save);
            EXPECT_EQ(log.steps, c.steps);
            EXPECT_EQ(log.recordsAtSections, 0u) << "the history is killed before the lists";
            EXPECT_EQ(log.thumbnailWindow, log.window);
        }
        TValue expanded;
        const int32_t status =
            document->GetDocuPropertyOrDefault(kDocuPropCommandListExpanded, &expanded);
        if (c.property < 0) {
            EXPECT_NE(status, 0) << "nothing stored without a command list";
        } else {
            ASSERT_EQ(status, 0);
            EXPECT_EQ(expanded.GetBoolean(), c.property == 1);
        }
        Close();
    }
    // Closing a document closes its hidden windows through the same service.
    CMivoDocument* document = NewDocument();
    TSaveStepLog log;
    document->AddRef();
    document->CloseDocument();
    document->Release();
    EXPECT_EQ(log.steps, std::vector<std::string>{"hidden"});
}

// An object of a cluster of the document's file that asks its item for its container as it
// goes.
class CAskingAtTheEnd : public CObject {
public:
    explicit CAskingAtTheEnd(const CObject* parent) : CObject(parent) {}
    ~CAskingAtTheEnd() override { asked = ItemContainer() != nullptr; }
    static inline bool asked = false;
};

TEST_F(MivoDocumentSaveTest, AResponsibleObjectGoesBeforeTheDocumentsFileAndClusters) {
    CMivoDocument* document = NewDocument();
    constexpr uint32_t kResponsibleFor = 0x7E52042;
    {
        CObject* placeholder = nullptr;
        RClusterItem own(container, &placeholder, kBehaviorClusterType, 1);
        auto* object = new CAskingAtTheEnd(placeholder);
        own.SetClusterHead(object, &placeholder);
        own.Item().Record()->ChangeUseCount(true); // the document keeps it
        document->RegObjectResp(kResponsibleFor, object);
        object->Release();
    }
    // The document holds the object for its key: it lets go of it while the object's cluster
    // item and container are still there (not after the file had closed and freed them).
    CAskingAtTheEnd::asked = false;
    Close();
    EXPECT_TRUE(CAskingAtTheEnd::asked);
}

// ---- a save writes the document's cluster when a stored field changed, and only then ----

// An object of the document's cluster that counts the flattens writing it.
class CWriteCounter : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CWriteCounter), &Make);
    }
    TClass* Class() const override { return &sClass; }
    explicit CWriteCounter(const CObject* owner) : CObject(owner) {}
    CWriteCounter(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CWriteCounter(item, size);
    }
    void FlattenExtra(int16_t phase, void* parameterBlock) override {
        CObject::FlattenExtra(phase, parameterBlock);
        if (phase == kFlattenObjectWrite) ++sWrites;
    }
    static inline int sWrites = 0;
};
TClass CWriteCounter::sClass(ClassId(0xF3643), kCObjectClassTag, 0, &CWriteCounter::RegisterClass);

class MivoDocumentStoredFieldsTest : public MivoDocumentSaveTest {
public:
    // Counts the flattens of the document's cluster from now on: an object of the cluster that
    // the document refers to.
    static void CountWrites(CMivoDocument* document) {
        auto* counter = new CWriteCounter(document);
        document->SetStoredReference(counter);
        counter->Release();
        CWriteCounter::sWrites = 0;
    }
    // The save request alone, as the program sends it: it writes the clusters marked dirty.
    static void SaveRequest(CMivoDocument* document) {
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
    }
    static bool Dirty(const CObject* head) { return (head->Flags() & kObjClusterDirty) != 0; }
    RClusterItem StoredBehavior(CMivoDocument* document, int32_t mark) {
        return AddStoredBehavior(document, mark);
    }
    // A cluster of its own in the document's file, headed by an empty list.
    RClusterItem ListCluster() {
        CObject* placeholder = nullptr;
        RClusterItem own(container, &placeholder, kBehaviorClusterType, 1);
        auto* list = new CVarList(placeholder, 0, 0, 0, 0);
        own.SetClusterHead(list, &placeholder);
        list->Release();
        own.Item().Record()->ChangeUseCount(true); // the document keeps it
        gClassList->FlattenCluster(&own);
        return own;
    }
    static int32_t SetBoolean(CMivoDocument* document, uint32_t tag, bool on) {
        TValue value(kTypeBoolean, on ? 1 : 0);
        return document->SetProperty(tag, &value, nullptr);
    }
};

// Each setter of a field the document's cluster stores marks the cluster: a save right after
// that change alone (the cluster clean from the save before) writes it, and it reads back.
TEST_F(MivoDocumentStoredFieldsTest, ASaveAfterOneSetterAloneWritesWhatItChanged) {
    using T = MivoDocumentStoredFieldsTest;
    struct TCase {
        const char* what;
        void (*prepare)(T*, CMivoDocument*); // before the first save; may be null
        void (*change)(T*, CMivoDocument*);
        bool (*readBack)(CMivoDocument*);
    };
    const TCase cases[] = {
        {"the name", nullptr,
         [](T*, CMivoDocument* d) {
             TValue value;
             auto* text = new CStr("Renamed");
             value.Set(text, kTypeCStr);
             text->Release();
             EXPECT_EQ(d->SetProperty(kPropElementName, &value, nullptr), kStatusChanged);
         },
         [](CMivoDocument* d) { return d->Name() == u"Renamed"; }},
        {"the persistent flags", nullptr,
         [](T*, CMivoDocument* d) { d->SetPersFlags(uint16_t(d->PersFlags() | kPersBit1)); },
         [](CMivoDocument* d) { return (d->PersFlags() & kPersBit1) != 0; }},
        {"a draw flag by its property", nullptr,
         [](T*, CMivoDocument* d) {
             EXPECT_EQ(T::SetBoolean(d, kDocuPropDrawBit1, true), kStatusChanged);
         },
         [](CMivoDocument* d) { return (d->DrawFlags() & kDrawBit1) != 0; }},
        {"a persistent flag by its property", nullptr,
         [](T*, CMivoDocument* d) {
             EXPECT_EQ(T::SetBoolean(d, kDocuPropPersBit2, true), kStatusChanged);
         },
         [](CMivoDocument* d) { return (d->PersFlags() & kPersBit2) != 0; }},
        {"a persistent flag of no counted change", nullptr,
         [](T*, CMivoDocument* d) {
             EXPECT_EQ(T::SetBoolean(d, kDocuPropPersBit3Inverted, false), kStatusChanged);
         },
         [](CMivoDocument* d) { return (d->PersFlags() & kPersBit3) != 0; }},
        {"the stationery flag", nullptr,
         [](T*, CMivoDocument* d) {
             EXPECT_EQ(T::SetBoolean(d, kDocuPropStationery, true), kStatusChanged);
         },
         [](CMivoDocument* d) { return (d->PersFlags() & kPersStationery) != 0; }},
        {"the stored reference", nullptr,
         [](T*, CMivoDocument* d) {
             auto* text = new CStr(static_cast<const CObject*>(d));
             text->Set(u"kept", kStrZeroTerminated, kStrEncodingUTF16);
             d->SetStoredReference(text);
             text->Release();
         },
         [](CMivoDocument* d) { return CObject::IsA(d->StoredReference(), kCStrClassTag); }},
        {"the window states", nullptr,
         [](T* t, CMivoDocument* d) { d->SetWindowStates(t->ListCluster()); },
         [](CMivoDocument* d) { return d->PersWndList() != nullptr; }},
        {"a shared list's item", nullptr,
         [](T* t, CMivoDocument* d) { d->SetUnitListItem(t->ListCluster()); },
         [](CMivoDocument* d) { return !d->UnitListItem().Item().IsEmpty(); }},
        {"the document date", nullptr, [](T*, CMivoDocument* d) { d->SetDocuDate(0x12345678); },
         [](CMivoDocument* d) { return d->DocuDate() == 0x12345678; }},
        {"shown as printed", nullptr, [](T*, CMivoDocument* d) { d->SetShowAsPrinted(true); },
         [](CMivoDocument* d) { return d->ShowAsPrinted(); }},
        {"the master lock and its password", nullptr,
         [](T*, CMivoDocument* d) {
             d->SetMasterLock(1);
             d->SetMasterLockPassword(u"hash");
         },
         [](CMivoDocument* d) {
             return d->MasterLock() == 1 && d->MasterLockPassword() == u"hash";
         }},
        {"a behaviour of a cluster of its own attached", nullptr,
         [](T* t, CMivoDocument* d) { t->StoredBehavior(d, 55); },
         [](CMivoDocument* d) { return Marks(d) == std::vector<int32_t>{55}; }},
        {"that behaviour detached", [](T* t, CMivoDocument* d) { t->StoredBehavior(d, 66); },
         [](T*, CMivoDocument* d) {
             for (CBehavior* b = d->FirstBehavior(); b; b = b->NextBehavior())
                 if (b->IsA(CStoredBehavior::sClass.tag)) {
                     b->Remove();
                     return;
                 }
             ADD_FAILURE() << "no behaviour to detach";
         },
         [](CMivoDocument* d) { return Marks(d).empty(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMivoDocument* document = NewDocument(true);
        if (c.prepare) c.prepare(this, document);
        Save(document);
        ASSERT_FALSE(Dirty(document)) << "a save leaves the cluster clean";
        EXPECT_FALSE(c.readBack(document)) << "the case changes something";
        c.change(this, document);
        EXPECT_TRUE(Dirty(document));
        // Only the mark makes this save write the cluster: nothing else of the save does.
        const cluster_item_bytes::Bytes before = cluster_item_bytes::ItemBytes(cluster.Item());
        SaveRequest(document);
        EXPECT_NE(cluster_item_bytes::ItemBytes(cluster.Item()), before);
        document = Reopen();
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(c.readBack(document));
        Close();
    }
}

// The document's notices (its change count, its target) tell its observers and mark nothing:
// a save after them alone leaves the document's cluster and its lists unwritten, its stored
// bytes the same; the undo behaviour, set aside by every save, marks nothing either.
TEST_F(MivoDocumentStoredFieldsTest, ASaveAfterNoticesAloneWritesTheSameBytesWithoutAFlatten) {
    constexpr uint32_t kCountTag = 0xF3658A;
    CMivoDocument* document = NewDocument(true);
    TValue count(kTypeUInt32, 7);
    document->SetDocuProperty(kCountTag, &count); // a dictionary of the document's cluster
    ASSERT_NE(document->ShortcutList(true), nullptr);
    CountWrites(document);
    Save(document);
    ASSERT_EQ(CWriteCounter::sWrites, 1);
    ASSERT_FALSE(Dirty(document));
    const cluster_item_bytes::Bytes stored = cluster_item_bytes::ItemBytes(cluster.Item());
    ASSERT_FALSE(stored.empty());

    auto* watcher = new CChangeWatcher;
    document->AddObserver(watcher);
    document->DocuIncDirty();
    document->DocuDecDirty();
    document->DocuSetNitDirty();
    document->DocuResetDirty();
    document->DocuIncDirty();
    document->TargetChange(true, nullptr);
    document->TargetChange(false, nullptr);
    EXPECT_GE(std::count(watcher->changes.begin(), watcher->changes.end(), kNoticeDocuDirty), 4)
        << "the observers are still told";
    EXPECT_FALSE(Dirty(document));
    SaveRequest(document);
    EXPECT_EQ(CWriteCounter::sWrites, 1) << "the document's cluster was not written again";
    EXPECT_FALSE(Dirty(document)) << "nor does the save mark it at its end";
    EXPECT_FALSE(document->IsChanged());
    EXPECT_EQ(cluster_item_bytes::ItemBytes(cluster.Item()), stored);
    // A second save with nothing at all changed writes nothing of it either.
    SaveRequest(document);
    EXPECT_EQ(CWriteCounter::sWrites, 1);
    EXPECT_EQ(cluster_item_bytes::ItemBytes(cluster.Item()), stored);
    document->RemoveObserver(watcher);
    watcher->Release();

    document = Reopen();
    ASSERT_NE(document, nullptr);
    TValue back;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kCountTag, &back), 0);
    EXPECT_EQ(back.payload, 7u);
    EXPECT_NE(document->ShortcutList(false), nullptr);
}

// A document opened as the program opens it gets its undo behaviour, which is not stored: the
// opening leaves its cluster as it was read, and the first save after it writes nothing of it;
// undo works all the same. (The first opening gives the document its file's name and its
// colour list, which are stored: its save writes them.)
TEST_F(MivoDocumentStoredFieldsTest, TheFirstSaveAfterAnOpenWritesNothingOfAnUnchangedDocument) {
    CMivoDocument* document = NewDocument(true);
    CountWrites(document);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    SaveRequest(document);
    const int writes = CWriteCounter::sWrites;
    document = Reopen();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(UndoBehaviors(document), 0);
    document->Opened(0);
    ASSERT_EQ(UndoBehaviors(document), 1) << "the opening made the undo behaviour";
    EXPECT_FALSE(Dirty(document));
    const cluster_item_bytes::Bytes stored = cluster_item_bytes::ItemBytes(cluster.Item());
    SaveRequest(document);
    EXPECT_EQ(CWriteCounter::sWrites, writes) << "the document's cluster was not written";
    EXPECT_EQ(cluster_item_bytes::ItemBytes(cluster.Item()), stored);
    CUndoBehavior* undo = UndoBehaviorOf(document);
    ASSERT_NE(undo, nullptr);
    AddRecord(document, 0x71);
    EXPECT_TRUE(undo->CanUndo());
}

// An observer that the watched object's cluster stores with it (here the document, of the same
// cluster) marks the cluster as it comes and as it goes, so that a save after that alone
// writes it; an observer the cluster does not store marks nothing.
TEST_F(MivoDocumentStoredFieldsTest, AStoredObserverComingOrGoingMarksTheCluster) {
    CMivoDocument* document = NewDocument(true);
    CountWrites(document);
    Save(document);
    ASSERT_FALSE(Dirty(document));
    auto* watcher = new CChangeWatcher;
    document->StoredReference()->AddObserver(watcher);
    document->StoredReference()->RemoveObserver(watcher);
    watcher->Release();
    EXPECT_FALSE(Dirty(document)) << "an observer of no cluster is not stored";

    document->StoredReference()->AddObserver(document);
    EXPECT_TRUE(Dirty(document));
    SaveRequest(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->StoredReference(), nullptr);
    EXPECT_TRUE(document->StoredReference()->HasObservers());

    SaveRequest(document); // the first save after the open leaves the cluster clean
    ASSERT_FALSE(Dirty(document));
    document->StoredReference()->RemoveObserver(document);
    EXPECT_TRUE(Dirty(document));
    SaveRequest(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->StoredReference(), nullptr);
    EXPECT_FALSE(document->StoredReference()->HasObservers());
}

// A lock state that reading sets right (a stored 2 reads as locked) is written so at the next
// save; a document read as it was stored is left clean.
TEST_F(MivoDocumentStoredFieldsTest, ALockStateSetRightAtReadingIsWrittenAtTheNextSave) {
    CMivoDocument* document = NewDocument();
    document->SetMasterLock(1);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->MasterLock(), 1);
    EXPECT_FALSE(Dirty(document));

    document->SetMasterLock(2);
    SaveRequest(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->MasterLock(), 1);
    EXPECT_TRUE(Dirty(document));
    const cluster_item_bytes::Bytes before = cluster_item_bytes::ItemBytes(cluster.Item());
    SaveRequest(document);
    EXPECT_NE(cluster_item_bytes::ItemBytes(cluster.Item()), before);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->MasterLock(), 1);
    EXPECT_FALSE(Dirty(document));
}

} // namespace docu_save_test
