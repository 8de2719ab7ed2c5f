// The extra data of a product document's cluster: the behaviours that head clusters of their
// own are written with the document and attached again when it is read; references that name
// nothing are skipped and damaged blocks are refused plainly.
#include "storage/mivo_document_save.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/streams/temp_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "storage/bento_container.h"
#include "storage/mivo_document.h"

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

class MivoDocumentSaveTest : public KernelTest {
protected:
    std::string Path() const { return folder.path + "/extra.vtst"; }
    CMivoDocument* NewDocument() {
        std::remove(Path().c_str());
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kType);
        container->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kDocumentClusterType, 1);
        auto* document = new CMivoDocument(placeholder, false);
        cluster.SetClusterHead(document, &placeholder);
        document->Release();
        container->SetRootItem(cluster.Item().Record());
        return document;
    }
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
    void Save(CMivoDocument* document) {
        gClassList->FlattenCluster(&cluster);
        document->DocuIncDirty();
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
    }
    void Close() {
        if (!container) return;
        if (!cluster.Item().IsEmpty()) {
            if (CObject* head = cluster.ClusterHead()) {
                head->AddRef();
                static_cast<CMivoDocument*>(head)->CloseDocument();
                head->Release();
            }
        }
        cluster = RClusterItem();
        container->Close();
        container->Release();
        container = nullptr;
    }
    CMivoDocument* Reopen() {
        Close();
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Open(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kType);
        container->OpenOnStream(stream.Get(), true, false, false);
        RItem root;
        container->RootItem(&root);
        cluster = RClusterItem(root);
        CObject* head = *cluster;
        return CObject::IsA(head, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(head)
                                                          : nullptr;
    }
    static std::vector<int32_t> Marks(CMivoDocument* document) {
        std::vector<int32_t> out;
        for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
            if (b->IsA(CStoredBehavior::sClass.tag)) out.push_back(static_cast<CStoredBehavior*>(b)->mark);
        return out;
    }
    void TearDown() override {
        Close();
        KernelTest::TearDown();
    }

    TestChild::TTempFolder folder;
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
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
        return ErrorStatusOf([&] { static_cast<CObject*>(document)->FlattenExtra(kFlattenReadExtra, &pb); });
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
        {"a length of no whole references", Block(6, {0x01000000, 0x0200}), -1, kStatusBadCluster, 0},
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

} // namespace docu_save_test
