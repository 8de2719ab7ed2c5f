// A save looks at the clusters its container listed as marked, not at every record: each way a
// cluster is marked, made, let go, deleted or marked by another's flatten is saved, and the file
// read back holds every cluster as it was at the save.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/cluster_objects.h"
#include "core/kernel/object.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/docu_class_list.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "storage/item_containers/bento_container.h"
#include "storage/item_containers/bento_item_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMarkNodeFamily = 0xF2210;
constexpr uint32_t kMarkClusterType = 0x6D61726B;
constexpr uint32_t kStoredPointerType = kTypeObject | 0x10;

class CMarkNode : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CMarkNode(item, size);
    }
    CMarkNode(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CMarkNode(const CObject* parent) : CObject(parent) {}
    ~CMarkNode() override {
        for (CMarkNode*& n : next)
            if (n) n->Release();
    }
    void FlattenExtra(int16_t phase, void* block) override {
        CObject::FlattenExtra(phase, block);
        // What a step asked to happen while this node is written (once).
        if (phase == kFlattenWriteExtra && onWrite) std::exchange(onWrite, nullptr)(this);
    }

    int32_t number = 0;
    CMarkNode* next[1] = {};
    std::function<void(CMarkNode*)> onWrite; // not stored
};

void CMarkNode::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CMarkNode), &Make);
    gClassList->AddField(c, MakeId(kMarkNodeFamily, 1, TIdKind::kField), kTypeInt32, 0,
                         VL_FIELD_OFFSET(CMarkNode, number));
    gClassList->AddField(c, MakeId(kMarkNodeFamily, 2, TIdKind::kField), kStoredPointerType, 0,
                         VL_FIELD_OFFSET(CMarkNode, next));
}

TClass CMarkNode::sClass(ClassId(kMarkNodeFamily), kCObjectClassTag, 1, &CMarkNode::RegisterClass);

// The numbers of a cluster's nodes, head first, along the pointers (each node once).
std::vector<int32_t> Digest(const CMarkNode* head) {
    std::vector<int32_t> out;
    std::vector<const CMarkNode*> seen;
    std::function<void(const CMarkNode*)> walk = [&](const CMarkNode* n) {
        if (!n || std::find(seen.begin(), seen.end(), n) != seen.end()) return;
        seen.push_back(n);
        out.push_back(n->number);
        for (const CMarkNode* m : n->next)
            walk(m);
    };
    walk(head);
    return out;
}

// An extension that writes nothing: a container that ever had one looks at every record's
// extension at each save, as the walk over every record did before the list of the marked.
class XIdleExtension final : public Sorvex::IItemExtension {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; } // lives in the fixture
    int32_t refs = 1;
};

// A file of clusters, each a head with one member, kept by item identifier.
class MarkedClustersTest : public ::testing::Test {
protected:
    static constexpr int kClusters = 6;

    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    void TearDown() override {
        CloseFile();
        CClassList::ShutDown();
    }

    void OpenFile(bool fresh) {
        const TFilePath spec(folder.path + "/marked.vtst");
        TempRef<TStream> stream;
        stream.Attach(fresh ? spec.Create(kPermReadWriteExclusive)
                            : spec.Open(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, "VTst");
        if (fresh)
            container->OpenNew(stream.Get());
        else
            container->OpenOnStream(stream.Get(), true, false, false);
        // A first item, the same in both ways of saving; with the idle extension (given again
        // at each opening) the saves walk every record.
        if (fresh) {
            plain = RItem(container->MakeItem(0, 0, nullptr));
            plainId = plain.Record()->ItemID();
        } else {
            plain = RItem(container->ItemForId(plainId));
        }
        if (walkEvery) static_cast<XBentoItemRecord*>(plain.Record())->SetExtension(&idleExtension);
    }
    void CloseFile() {
        if (!container) return;
        for (auto& [id, cluster] : loaded)
            cluster.DisposeClusterObjects();
        loaded.clear();
        kept.clear();
        plain = RItem();
        container->Close();
        container->Release();
        container = nullptr;
    }
    // A new cluster: a head numbered `number` and a member numbered one more.
    uint32_t NewCluster(int32_t number) {
        CObject* placeholder = nullptr;
        RClusterItem cluster(container, &placeholder, kMarkClusterType, 1);
        auto* head = new CMarkNode(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        head->number = number;
        head->next[0] = new CMarkNode(head);
        head->next[0]->number = number + 1;
        const uint32_t id = cluster.Item().Record()->ItemID();
        loaded[id] = cluster;
        return id;
    }
    // The head of the cluster of that item, read when it is not loaded.
    CMarkNode* Head(uint32_t id) {
        auto at = loaded.find(id);
        if (at == loaded.end()) {
            RItem item(container->ItemForId(id));
            at = loaded.emplace(id, RClusterItem(item)).first;
        }
        return static_cast<CMarkNode*>(*at->second);
    }
    // Every cluster's digest as the save leaves it (read back from the file).
    std::map<uint32_t, std::vector<int32_t>> ReadBack(const std::vector<uint32_t>& ids) {
        CloseFile();
        OpenFile(false);
        std::map<uint32_t, std::vector<int32_t>> out;
        for (uint32_t id : ids)
            out[id] = Digest(Head(id));
        return out;
    }
    std::map<uint32_t, std::vector<int32_t>> Live(const std::vector<uint32_t>& ids) {
        std::map<uint32_t, std::vector<int32_t>> out;
        for (uint32_t id : ids)
            out[id] = Digest(Head(id));
        return out;
    }

    // The file's bytes as the last save left them.
    Bytes FileBytes() const {
        std::ifstream in(folder.path + "/marked.vtst", std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TestChild::TTempFolder folder;
    CBentoContainer* container = nullptr;
    std::map<uint32_t, RClusterItem> loaded;
    bool walkEvery = false;
    XIdleExtension idleExtension;
    RItem plain;
    uint32_t plainId = 0;
    std::vector<RItem> kept; // items a step made, held to the save
};

// How the clusters stand when a step runs: saved in the session that made them (every record
// has its place on the save's walk), read back and saved once more, read back and not saved
// since (each record made at its read, with no place), or half of them read back and saved.
enum class TBefore { kSavedWhenMade, kReadAndSaved, kReadOnly, kHalfReadAndSaved };

class MarkedClustersSteps;

struct TStepCase {
    const char* name;
    // Runs the step on the clusters (the ids of the six, in the order they were made); may add
    // ids (new clusters) or take them out (deleted), and names the clusters whose change is
    // not to be written (let go unwritten) with the digest they keep.
    std::function<void(MarkedClustersSteps*, std::vector<uint32_t>*, std::vector<uint32_t>*)> step;
};

// How many clusters the file holds, and whether every one is marked (in the order they lie
// in) before the step: a list too long to sort, taken in the walk's order, and shortened by the
// drop of the clusters flattened since (every one, or every second).
struct TRun {
    int clusters = 6;
    bool allMarked = false;
    int flattenEvery = 1;
};

class MarkedClustersSteps : public MarkedClustersTest,
                            public ::testing::WithParamInterface<TBefore> {
public:
    // Runs the step, each cluster read back as the save left it; answers the file's bytes
    // after the step's save.
    Bytes RunStep(const TStepCase& c, bool everyRecord, const TRun& run = {});
    CMarkNode* HeadOf(uint32_t id) { return Head(id); }
    uint32_t MakeCluster(int32_t number) { return NewCluster(number); }
    RClusterItem& Cluster(uint32_t id) {
        Head(id);
        return loaded[id];
    }
    void Forget(uint32_t id) { loaded.erase(id); }
    CBentoContainer* File() { return container; }
    XBentoItemRecord* Plain() { return static_cast<XBentoItemRecord*>(plain.Record()); }
    XBentoItemRecord* RecordOf(uint32_t id) {
        return static_cast<XBentoItemRecord*>(Cluster(id).Item().Record());
    }
    // A new item of four bytes holding `value`, held to the save.
    void MakeItem(uint32_t value) {
        RItem made(container->MakeItem(4, 0, nullptr));
        made.Record()->Write(0, &value, 4);
        kept.push_back(made);
    }
    void Keep(const RItem& item) { kept.push_back(item); }
};

Bytes MarkedClustersSteps::RunStep(const TStepCase& c, bool everyRecord, const TRun& run) {
    SCOPED_TRACE(std::string(c.name) + (everyRecord ? ", every record walked" : "") +
                 (run.allMarked ? ", " + std::to_string(run.clusters) + " marked, every " +
                                      std::to_string(run.flattenEvery) + " flattened"
                                : ""));
    walkEvery = everyRecord;
    OpenFile(true);
    std::vector<uint32_t> ids;
    for (int k = 0; k < run.clusters; ++k)
        ids.push_back(NewCluster(100 * (k + 1)));
    container->Save();
    const std::map<uint32_t, std::vector<int32_t>> first = Live(ids);
    switch (GetParam()) {
    case TBefore::kSavedWhenMade:
        break;
    case TBefore::kReadAndSaved:
        ReadBack(ids);
        container->Save();
        break;
    case TBefore::kReadOnly:
        ReadBack(ids);
        break;
    case TBefore::kHalfReadAndSaved:
        CloseFile();
        OpenFile(false);
        for (int k = 0; k < run.clusters / 2; ++k)
            Head(ids[size_t(k)]);
        container->Save();
        break;
    }
    EXPECT_EQ(container->MarkedClusterCount(), 0u);
    if (run.allMarked) {
        // Marked with no change to their numbers, so that one let go unwritten keeps the
        // digest of the first save even when its flatten wrote it since.
        for (uint32_t id : ids)
            Head(id)->SetClusterDirty();
        for (size_t k = 0; k < ids.size(); k += size_t(run.flattenEvery))
            gClassList->FlattenCluster(&loaded[ids[k]]);
        EXPECT_EQ(container->MarkedClusterCount(), ids.size());
    }
    std::vector<uint32_t> unwritten;
    c.step(this, &ids, &unwritten);
    container->Save();
    const Bytes saved = FileBytes();
    // What lives after the save is what the file holds: a change made while another cluster
    // was written (even one written before it in the save) is written too.
    std::map<uint32_t, std::vector<int32_t>> expected = Live(ids);
    for (uint32_t id : unwritten)
        expected[id] = first.at(id);
    // Every cluster looked at: none is left listed, none left marked; every record written.
    EXPECT_EQ(container->MarkedClusterCount(), 0u);
    EXPECT_EQ(container->WorkCount(), 0u);
    for (auto& [id, cluster] : loaded)
        if (CObject* head = *cluster) {
            EXPECT_FALSE(head->Flags() & kObjClusterDirty) << id;
        }
    // A save with nothing left to write: its check of the lists (in the checked build) finds
    // every place a record keeps on its list as the step's save left it.
    container->Save();
    EXPECT_EQ(ReadBack(ids), expected);
    CloseFile();
    return saved;
}

// The k-th of the six clusters' head.
CMarkNode* H(MarkedClustersSteps* t, const std::vector<uint32_t>& ids, int k) {
    return t->HeadOf(ids[size_t(k)]);
}

void Change(CMarkNode* node, int32_t number) {
    node->number = number;
    node->SetClusterDirty();
}

void WriteWord(XBentoItemRecord* record, uint32_t value) {
    record->Write(0, &value, 4);
}

const TStepCase kSteps[] = {
    {"a member's change marks its cluster",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         Change(H(t, *ids, 3)->next[0], 401);
     }},
    {"a head's change", [](MarkedClustersSteps* t, std::vector<uint32_t>* ids,
                           std::vector<uint32_t>*) { Change(H(t, *ids, 0), 1); }},
    {"clusters marked against the order they lie in",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         Change(H(t, *ids, 5), 605);
         Change(H(t, *ids, 2)->next[0], 302);
         Change(H(t, *ids, 0), 5);
     }},
    {"a new object made in a cluster marks it",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         CMarkNode* head = H(t, *ids, 1);
         CMarkNode* made = new CMarkNode(head); // marks as it is made, before it is named
         made->number = 222;
         head->next[0]->next[0] = made;
     }},
    {"a cluster made since the save",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         ids->push_back(t->MakeCluster(700));
         Change(H(t, *ids, 4), 404);
     }},
    {"more clusters marked than the list looks through",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         for (int k = 0; k < 80; ++k)
             ids->push_back(t->MakeCluster(1000 + 10 * k));
         Change(H(t, *ids, 2), 303);
     }},
    {"a flatten marks a cluster that lies after it",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         CMarkNode* later = H(t, *ids, 4);
         Change(H(t, *ids, 1), 202);
         H(t, *ids, 1)->onWrite = [later](CMarkNode*) { Change(later, 505); };
     }},
    {"a flatten marks a cluster that lies before it",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         CMarkNode* earlier = H(t, *ids, 1);
         Change(H(t, *ids, 4), 502);
         H(t, *ids, 4)->onWrite = [earlier](CMarkNode*) { Change(earlier->next[0], 299); };
     }},
    {"a new cluster's flatten marks an earlier one, whose flatten marks one before it",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         // Read before the change (records with no place on the walk when read back): the
         // second mark lies behind the new cluster, so it waits for the next pass.
         H(t, *ids, 0);
         H(t, *ids, 1);
         const uint32_t made = t->MakeCluster(700);
         ids->push_back(made);
         t->HeadOf(made)->onWrite = [t, ids](CMarkNode*) {
             Change(H(t, *ids, 1), 211);
             H(t, *ids, 1)->onWrite = [t, ids](CMarkNode*) { Change(H(t, *ids, 0), 11); };
         };
     }},
    {"a flatten makes a new cluster",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         Change(H(t, *ids, 2), 333);
         H(t, *ids, 2)->onWrite = [t, ids](CMarkNode*) { ids->push_back(t->MakeCluster(900)); };
     }},
    {"two flattens each make a cluster, marked against the order they lie in",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         // The new clusters' identifiers follow the order the two are written in.
         Change(H(t, *ids, 4), 555);
         H(t, *ids, 4)->onWrite = [t, ids](CMarkNode*) { ids->push_back(t->MakeCluster(950)); };
         Change(H(t, *ids, 1), 222);
         H(t, *ids, 1)->onWrite = [t, ids](CMarkNode*) { ids->push_back(t->MakeCluster(920)); };
     }},
    {"a flatten reads and marks a cluster not loaded before",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         const uint32_t other = (*ids)[5];
         t->Cluster(other).DisposeClusterObjects(); // read again from the file in the flatten
         t->Forget(other);
         Change(H(t, *ids, 0), 11);
         H(t, *ids, 0)->onWrite = [t, other](CMarkNode*) { Change(t->HeadOf(other), 666); };
     }},
    {"an item's data changed", [](MarkedClustersSteps* t, std::vector<uint32_t>*,
                                  std::vector<uint32_t>*) { WriteWord(t->Plain(), 0x01020304); }},
    {"use counts changed, and an item's and a cluster's together",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         t->RecordOf((*ids)[4])->ChangeUseCount(true);
         t->RecordOf((*ids)[1])->ChangeUseCount(true);
         t->RecordOf((*ids)[1])->ChangeUseCount(true);
         Change(H(t, *ids, 1), 212);
         t->Plain()->ChangeUseCount(true);
         WriteWord(t->Plain(), 7);
     }},
    {"items made with data since the save, around a cluster made",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         t->MakeItem(11);
         ids->push_back(t->MakeCluster(700));
         t->MakeItem(12);
     }},
    {"a flatten writes an item that lies before it, and makes one after it",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         Change(H(t, *ids, 2), 313);
         H(t, *ids, 2)->onWrite = [t](CMarkNode*) {
             WriteWord(t->Plain(), 9);
             t->MakeItem(13);
         };
     }},
    {"a flatten marks one before it, whose flatten writes an item before it and makes one",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         // The second flatten comes in the records' writes: the item made there is written in
         // the same pass, the one before it in the next.
         CMarkNode* earlier = H(t, *ids, 1);
         XBentoItemRecord* later = t->RecordOf((*ids)[3]);
         Change(H(t, *ids, 4), 504);
         H(t, *ids, 4)->onWrite = [t, earlier, later](CMarkNode*) {
             Change(earlier, 214);
             earlier->onWrite = [t, later](CMarkNode*) {
                 WriteWord(t->Plain(), 31);
                 t->MakeItem(32);
                 later->ChangeUseCount(true);
             };
         };
     }},
    {"a flatten changes the use counts of clusters after it and before it",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         XBentoItemRecord* later = t->RecordOf((*ids)[4]);
         XBentoItemRecord* earlier = t->RecordOf((*ids)[0]);
         Change(H(t, *ids, 2), 323);
         H(t, *ids, 2)->onWrite = [later, earlier](CMarkNode*) {
             later->ChangeUseCount(true);
             earlier->ChangeUseCount(true);
         };
     }},
    {"items cloned in a counting pass, one clone let go before the pass ends",
     [](MarkedClustersSteps* t, std::vector<uint32_t>*, std::vector<uint32_t>*) {
         CBentoContainer* file = t->File();
         WriteWord(t->Plain(), 21);
         file->CloneControl(0); // counting
         RItem held(file->CreateClone(t->Plain()));
         file->AddItemClone(t->Plain(), held.Record());
         {
             RItem gone(file->CreateClone(t->Plain()));
             file->AddItemClone(nullptr, gone.Record());
         }
         file->CloneControl(1);
         t->Keep(held);
     }},
    {"a marked cluster unloaded (written) before the save",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         Change(H(t, *ids, 3), 444);
         Change(H(t, *ids, 5), 555);
         t->Cluster((*ids)[3]).UnloadCluster();
         t->Forget((*ids)[3]);
     }},
    {"a marked cluster let go unwritten before the save",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>* unwritten) {
         Change(H(t, *ids, 2), 3333);
         Change(H(t, *ids, 4), 4444);
         t->Cluster((*ids)[2]).DisposeClusterObjects();
         t->Forget((*ids)[2]);
         unwritten->push_back((*ids)[2]);
     }},
    {"a marked cluster deleted before the save",
     [](MarkedClustersSteps* t, std::vector<uint32_t>* ids, std::vector<uint32_t>*) {
         Change(H(t, *ids, 1), 2222);
         Change(H(t, *ids, 3), 4040);
         const uint32_t gone = (*ids)[1];
         t->Cluster(gone).DeleteCluster();
         t->Forget(gone);
         ids->erase(ids->begin() + 1);
     }},
};

TEST_P(MarkedClustersSteps, EachWayAClusterIsMarkedMadeOrLetGoIsSavedAndReadBack) {
    // The six clusters, then a hundred all marked before the step: a list too long to sort,
    // which the save shortens (the flattened ones dropped) and takes in the walk's order.
    const TRun runs[] = {{}, {100, true, 1}, {100, true, 2}};
    for (const TRun& run : runs)
        for (const TStepCase& c : kSteps) {
            const Bytes byList = RunStep(c, false, run);
            const Bytes byWalk = RunStep(c, true, run);
            // The list visits the clusters in the walk's order: the same file, byte for byte.
            EXPECT_TRUE(byList == byWalk) << c.name;
            if (HasFatalFailure()) return;
        }
}

TEST_F(MarkedClustersTest, AClusterWhoseWriteFailedIsWrittenByTheNextSave) {
    OpenFile(true);
    std::vector<uint32_t> ids;
    for (int k = 0; k < 3; ++k)
        ids.push_back(NewCluster(100 * (k + 1)));
    container->Save();
    CMarkNode* head = Head(ids[1]);
    head->number = 777;
    head->SetClusterDirty();
    head->onWrite = [](CMarkNode*) { ThrowError(kStatusBadParameter); };
    bool failed = false;
    try {
        container->Save();
    } catch (CException* e) {
        e->Release();
        failed = true;
    }
    ASSERT_TRUE(failed);
    EXPECT_TRUE(head->Flags() & kObjClusterDirty);
    EXPECT_EQ(container->MarkedClusterCount(), 1u); // listed again as the write failed
    container->Save();
    EXPECT_EQ(ReadBack(ids)[ids[1]], (std::vector<int32_t>{777, 201}));
}

// A save that fails in a walk over every record, after a flatten made a cluster that lies
// beyond the failing one: the next save's passes visit the clusters in the walk's order still.
TEST_F(MarkedClustersTest, ASaveCutShortInAWalkOverEveryRecordLeavesTheNextInOrder) {
    auto run = [this](bool everyRecord) {
        walkEvery = everyRecord;
        OpenFile(true);
        std::vector<uint32_t> ids;
        for (int k = 0; k < kClusters; ++k)
            ids.push_back(NewCluster(100 * (k + 1)));
        container->Save();
        for (int k = 0; k < 80; ++k) // more than a quarter of the records: the whole walk
            ids.push_back(NewCluster(1000 + 10 * k));
        Change(Head(ids[1]), 211);
        Head(ids[1])->onWrite = [this, &ids](CMarkNode*) {
            const uint32_t made = NewCluster(900);
            ids.push_back(made);
            Head(made)->onWrite = [this, &ids](CMarkNode*) { ids.push_back(NewCluster(910)); };
        };
        CMarkNode* last = Head(ids.back());
        last->onWrite = [this, &ids, last](CMarkNode*) {
            last->onWrite = [this, &ids](CMarkNode*) { ids.push_back(NewCluster(920)); };
            ThrowError(kStatusBadParameter);
        };
        bool failed = false;
        try {
            container->Save();
        } catch (CException* e) {
            e->Release();
            failed = true;
        }
        EXPECT_TRUE(failed);
        container->Save();
        const Bytes saved = FileBytes();
        const std::map<uint32_t, std::vector<int32_t>> expected = Live(ids);
        EXPECT_EQ(ReadBack(ids), expected);
        CloseFile();
        return saved;
    };
    const Bytes byList = run(false);
    const Bytes byWalk = run(true);
    EXPECT_TRUE(byList == byWalk);
}

TEST_F(MarkedClustersTest, AListedRecordThatGoesLeavesTheList) {
    OpenFile(true);
    std::vector<uint32_t> ids;
    for (int k = 0; k < 3; ++k)
        ids.push_back(NewCluster(100 * (k + 1)));
    container->Save();
    Change(Head(ids[1]), 777);
    Change(Head(ids[2]), 888);
    {
        RClusterItem gone = loaded[ids[1]];
        loaded.erase(ids[1]);
        gone.Item().Record()->ChangeUseCount(false); // no one uses it: the cluster goes
    }
    EXPECT_EQ(container->MarkedClusterCount(), 1u);
    container->Save();
    EXPECT_EQ(ReadBack({ids[2]})[ids[2]], (std::vector<int32_t>{888, 301}));
}

// A save after a few changes visits the records it writes alone: no walk over every record.
TEST_F(MarkedClustersTest, ASaveAfterAFewChangesWalksNoRecord) {
    OpenFile(true);
    std::vector<uint32_t> ids;
    for (int k = 0; k < kClusters; ++k)
        ids.push_back(NewCluster(100 * (k + 1)));
    container->Save();
    const uint64_t walks = container->WholeWalks();
    Change(Head(ids[2]), 333);
    WriteWord(static_cast<XBentoItemRecord*>(plain.Record()), 5);
    Head(ids[4]);
    loaded[ids[4]].Item().Record()->ChangeUseCount(true);
    container->Save();
    EXPECT_EQ(container->WholeWalks(), walks);
    EXPECT_EQ(container->WorkCount(), 0u);
    EXPECT_EQ(ReadBack(ids)[ids[2]], (std::vector<int32_t>{333, 301}));
    uint32_t word = 0;
    EXPECT_EQ(plain.Record()->Read(0, &word, 4), 4);
    EXPECT_EQ(word, 5u);
    EXPECT_EQ(loaded[ids[4]].Item().Record()->StoredUseCount(), 2);
}

// A loader whose writing of its item's stored form runs a step, or fails.
class CStepLoader : public CObject {
public:
    void FlattenExtra(int16_t phase, void*) override {
        if (phase != kFlattenDataWrite) return;
        if (fail) ThrowError(kStatusBadParameter);
        if (onWrite) std::exchange(onWrite, nullptr)();
    }
    bool fail = false;
    std::function<void()> onWrite;
};

uint32_t StoredWord(CBentoContainer* container, uint32_t id) {
    RItem item(container->ItemForId(id));
    uint32_t word = 0;
    EXPECT_EQ(item.Record()->Read(0, &word, 4), 4);
    return word;
}

// A record given work that could not be listed (no memory) is written all the same: by the
// pass it came in, which ends as the walk over every record, and, when a save's walk fails
// before it, by the next save, which still walks every record.
TEST_F(MarkedClustersTest, ARecordThatCouldNotBeListedIsWrittenByTheSaveItCameInOrTheNext) {
    auto* loader = new CStepLoader;
    auto record = [](const RItem& item) { return static_cast<XBentoItemRecord*>(item.Record()); };
    OpenFile(true);
    RItem owner(container->MakeItem(4, 0, nullptr));
    RItem later(container->MakeItem(4, 0, nullptr));
    const uint32_t ownerId = owner.Record()->ItemID();
    const uint32_t laterId = later.Record()->ItemID();
    WriteWord(record(later), 1);
    record(owner)->SetLoaderObject(loader, kItemOwnerPasses);
    container->Save();
    // The owner's write, in the records' pass, gives the later item work.
    WriteWord(record(owner), 2);
    loader->onWrite = [&] {
        container->FailNextListing();
        WriteWord(record(later), 3);
    };
    container->Save();
    record(owner)->SetLoaderObject(nullptr, 0);
    owner = later = RItem();
    CloseFile();
    OpenFile(false);
    EXPECT_EQ(StoredWord(container, laterId), 3u);

    // A save's walk fails at the owner, before the later item; the owner is let go (and so
    // written) before the next save.
    owner = RItem(container->ItemForId(ownerId));
    later = RItem(container->ItemForId(laterId));
    record(owner)->SetLoaderObject(loader, kItemOwnerPasses);
    container->FailNextListing();
    WriteWord(record(later), 4);
    loader->fail = true;
    WriteWord(record(owner), 5);
    EXPECT_ERROR_STATUS(container->Save(), kStatusBadParameter);
    loader->fail = false;
    record(owner)->SetLoaderObject(nullptr, 0);
    owner = RItem();
    container->Save();
    later = RItem();
    CloseFile();
    OpenFile(false);
    EXPECT_EQ(StoredWord(container, ownerId), 5u);
    EXPECT_EQ(StoredWord(container, laterId), 4u);
    CloseFile();
    loader->Release();
}

// More than 64 clusters marked, among so many records that they are fewer than a quarter: the
// pass over the marked takes them from the list (no walk over every record), in the walk's
// order though they were marked against it (three flattens make clusters), one listed during
// the pass ahead of it in the same pass and one behind it in the next; the file is the walk's.
TEST_F(MarkedClustersTest, ManyMarkedAmongMoreRecordsAreVisitedFromTheListInTheWalksOrder) {
    constexpr int kMany = 400;
    constexpr int kMarked = 80;
    auto run = [this](bool everyRecord) {
        walkEvery = everyRecord;
        OpenFile(true);
        std::vector<uint32_t> ids;
        for (int k = 0; k < kMany; ++k)
            ids.push_back(NewCluster(10 * k));
        container->Save();
        const uint64_t walks = container->WholeWalks();
        for (int k = kMarked; k > 0; --k) // against the order they lie in
            Change(Head(ids[size_t(k * 4)]), 100000 + k);
        // The flatten of one marks a cluster after it (written in this pass) and one before it
        // (left for the next).
        Head(ids[5]);
        Head(ids[391]);
        Head(ids[100])->onWrite = [this, &ids](CMarkNode*) {
            Change(Head(ids[391]), 391391);
            Change(Head(ids[5]), 55555);
        };
        // Flattens that make clusters: their identifiers follow the order of the flattens.
        for (size_t k : {8, 200, 316})
            Head(ids[k])->onWrite = [this, &ids, k](CMarkNode*) {
                ids.push_back(NewCluster(int32_t(7000 + k)));
            };
        EXPECT_EQ(container->MarkedClusterCount(), size_t(kMarked));
        container->Save();
        if (!everyRecord) {
            EXPECT_EQ(container->WholeWalks(), walks);
        }
        EXPECT_EQ(container->MarkedClusterCount(), 0u);
        EXPECT_EQ(container->WorkCount(), 0u);
        const Bytes saved = FileBytes();
        const std::map<uint32_t, std::vector<int32_t>> expected = Live(ids);
        EXPECT_EQ(expected.at(ids[391]).front(), 391391);
        EXPECT_EQ(ReadBack(ids), expected);
        CloseFile();
        return saved;
    };
    const Bytes byList = run(false);
    const Bytes byWalk = run(true);
    EXPECT_TRUE(byList == byWalk);
}

// A new file's clusters flattened before its first save (listed as marked, their heads no longer
// marked), a few marked again: the few are written (none dropped with the flattened), the
// records with work (every one, listed in their order) are written from their list, and no
// record is walked. One flatten marks a cluster ahead of it (written in the same pass) and one
// behind it (the next), another makes a cluster; the file is the walk's.
TEST_F(MarkedClustersTest, AFirstSaveOfClustersFlattenedSinceTheirMarkWalksNoRecord) {
    constexpr int kMany = 200;
    auto run = [this](bool everyRecord) {
        walkEvery = everyRecord;
        OpenFile(true);
        const uint64_t walks = container->WholeWalks();
        std::vector<uint32_t> ids;
        for (int k = 0; k < kMany; ++k)
            ids.push_back(NewCluster(10 * k));
        for (uint32_t id : ids)
            gClassList->FlattenCluster(&loaded[id]);
        EXPECT_EQ(container->MarkedClusterCount(), size_t(kMany));
        Change(Head(ids[150]), 150150);
        Change(Head(ids[60]), 606060);
        Head(ids[150])->onWrite = [this, &ids](CMarkNode*) {
            Change(Head(ids[180]), 180180);
            Change(Head(ids[20]), 202020);
        };
        Head(ids[60])->onWrite = [this, &ids](CMarkNode*) { ids.push_back(NewCluster(7060)); };
        container->Save();
        if (!everyRecord) {
            EXPECT_EQ(container->WholeWalks(), walks);
        }
        EXPECT_EQ(container->MarkedClusterCount(), 0u);
        EXPECT_EQ(container->WorkCount(), 0u);
        const Bytes saved = FileBytes();
        const std::map<uint32_t, std::vector<int32_t>> expected = Live(ids);
        EXPECT_EQ(expected.at(ids[20]).front(), 202020);
        EXPECT_EQ(expected.at(ids[180]).front(), 180180);
        EXPECT_EQ(ReadBack(ids), expected);
        CloseFile();
        return saved;
    };
    const Bytes byList = run(false);
    const Bytes byWalk = run(true);
    EXPECT_TRUE(byList == byWalk);
}

// More than a quarter of the records given work: listed in their order, they are written from
// the list (no walk over every record), and one given work by another's write while the pass
// runs, ahead of it, is written in the same pass; listed against their order, the walk writes
// them. Either way the file is the walk's.
TEST_F(MarkedClustersTest, ManyRecordsWithWorkAreWrittenFromTheListOnlyInTheirOrder) {
    constexpr int kMany = 120;
    constexpr size_t kOwner = 20; // its loader's write gives the item below work
    constexpr size_t kLater = 90; // given no work before the save
    auto run = [this](bool everyRecord, bool inOrder) {
        walkEvery = everyRecord;
        auto* loader = new CStepLoader;
        OpenFile(true);
        std::vector<RItem> items;
        for (int k = 0; k < kMany; ++k) {
            items.emplace_back(container->MakeItem(4, 0, nullptr));
            WriteWord(static_cast<XBentoItemRecord*>(items.back().Record()), uint32_t(k));
        }
        auto record = [&items](size_t k) {
            return static_cast<XBentoItemRecord*>(items[k].Record());
        };
        record(kOwner)->SetLoaderObject(loader, kItemOwnerPasses);
        container->Save();
        const uint64_t walks = container->WholeWalks();
        for (int k = 0; k < kMany; ++k) {
            const size_t at = size_t(inOrder ? k : kMany - 1 - k);
            if (at != kLater) WriteWord(record(at), uint32_t(1000 + at));
        }
        loader->onWrite = [&] { WriteWord(record(kLater), 4242); };
        EXPECT_EQ(container->WorkCount(), size_t(kMany - 1));
        container->Save();
        if (!everyRecord) {
            EXPECT_EQ(container->WholeWalks(), walks + (inOrder ? 0 : 1));
        }
        EXPECT_EQ(container->WorkCount(), 0u);
        const uint32_t laterId = items[kLater].Record()->ItemID();
        const uint32_t lastId = items.back().Record()->ItemID();
        record(kOwner)->SetLoaderObject(nullptr, 0);
        items.clear();
        const Bytes saved = FileBytes();
        CloseFile();
        OpenFile(false);
        EXPECT_EQ(StoredWord(container, laterId), 4242u);
        EXPECT_EQ(StoredWord(container, lastId), uint32_t(1000 + kMany - 1));
        CloseFile();
        loader->Release();
        return saved;
    };
    for (bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder ? "in their order" : "against their order");
        const Bytes byList = run(false, inOrder);
        const Bytes byWalk = run(true, inOrder);
        EXPECT_TRUE(byList == byWalk);
    }
}

// Ranks that run out during the pass over the marked (a flatten makes clusters when the last
// rank is given): the pass ends as the walk over the rest, so every cluster is written in the
// pass the walk writes it in (no record written back yet), and the file is the walk's.
TEST_F(MarkedClustersTest, RanksThatRunOutInThePassOverTheMarkedEndItAsTheWalk) {
    // Each cluster's write: its head's number, and how many records had work then.
    using Writes = std::vector<std::pair<int32_t, size_t>>;
    auto run = [this](bool everyRecord) {
        walkEvery = everyRecord;
        OpenFile(true);
        std::vector<uint32_t> ids;
        for (int k = 0; k < kClusters; ++k)
            ids.push_back(NewCluster(100 * (k + 1)));
        container->Save();
        container->SetWalkRanksGiven(UINT32_MAX - 1);
        Change(Head(ids[1]), 211);
        Change(Head(ids[4]), 511);
        Writes writes;
        auto note = [this, &writes](CMarkNode* head) {
            writes.emplace_back(head->number, container->WorkCount());
        };
        Head(ids[4])->onWrite = note;
        Head(ids[1])->onWrite = [this, &ids, note](CMarkNode* head) {
            note(head);
            for (int k = 0; k < 3; ++k) { // the last rank, and two made when they are spent
                ids.push_back(NewCluster(900 + 10 * k));
                Head(ids.back())->onWrite = note;
            }
        };
        container->Save();
        EXPECT_EQ(container->MarkedClusterCount(), 0u);
        EXPECT_EQ(writes.size(), 5u);
        const Bytes saved = FileBytes();
        const std::map<uint32_t, std::vector<int32_t>> expected = Live(ids);
        EXPECT_EQ(ReadBack(ids), expected);
        CloseFile();
        return std::make_pair(saved, writes);
    };
    const auto [byList, listWrites] = run(false);
    const auto [byWalk, walkWrites] = run(true);
    EXPECT_EQ(listWrites, walkWrites);
    EXPECT_TRUE(byList == byWalk);
}

// Ranks that run out stop the lists' use only until the next walk over every record, which
// numbers the records again: the save after it walks none, and the file is the walk's.
TEST_F(MarkedClustersTest, RanksThatRunOutAreNumberedAgainByTheNextWholeWalk) {
    auto run = [this](bool everyRecord) {
        walkEvery = everyRecord;
        OpenFile(true);
        std::vector<uint32_t> ids;
        for (int k = 0; k < kClusters; ++k)
            ids.push_back(NewCluster(100 * (k + 1)));
        container->Save();
        container->SetWalkRanksGiven(UINT32_MAX - 2);
        for (int k = 0; k < 4; ++k) // the last ranks, and one made when they are spent
            ids.push_back(NewCluster(1000 + 10 * k));
        Change(Head(ids[1]), 211);
        container->Save();
        const uint64_t walks = container->WholeWalks();
        Change(Head(ids[8]), 1081);
        Change(Head(ids[3]), 411);
        WriteWord(static_cast<XBentoItemRecord*>(plain.Record()), 6);
        container->Save();
        if (!everyRecord) {
            EXPECT_EQ(container->WholeWalks(), walks);
        }
        const Bytes saved = FileBytes();
        const std::map<uint32_t, std::vector<int32_t>> expected = Live(ids);
        EXPECT_EQ(ReadBack(ids), expected);
        CloseFile();
        return saved;
    };
    const Bytes byList = run(false);
    const Bytes byWalk = run(true);
    EXPECT_TRUE(byList == byWalk);
}

// Each way an item's use count comes to differ from the stored one is written by the next
// save: a count known to be the stored one is neither looked up nor written again, so every
// change of the stored value tells the record.
TEST_F(MarkedClustersTest, EachWayAUseCountComesToDifferIsStoredByTheNextSave) {
    struct TCase {
        const char* name;
        std::function<void(XBentoItemRecord*)> step;
        int32_t expected;
    };
    auto saved = [this](XBentoItemRecord* record, int raise) {
        for (int k = 0; k < raise; ++k)
            record->ChangeUseCount(true);
        container->Save();
    };
    const TCase cases[] = {
        {"raised", [](XBentoItemRecord* r) { r->ChangeUseCount(true); }, 2},
        {"raised twice and lowered once",
         [](XBentoItemRecord* r) {
             r->ChangeUseCount(true);
             r->ChangeUseCount(true);
             r->ChangeUseCount(false);
         },
         2},
        {"raised, saved and lowered back",
         [&](XBentoItemRecord* r) {
             saved(r, 1);
             r->ChangeUseCount(false);
         },
         1},
        {"raised and saved, then every value of the item deleted",
         [&](XBentoItemRecord* r) {
             saved(r, 1);
             r->Delete(nullptr, nullptr);
         },
         2},
        {"raised and saved, then the stored count's value deleted",
         [&](XBentoItemRecord* r) {
             saved(r, 2);
             r->Delete(kUseCountProperty, kUseCountType);
         },
         3},
        {"raised and saved, then the stored count's property deleted",
         [&](XBentoItemRecord* r) {
             saved(r, 1);
             r->Delete(kUseCountProperty, nullptr);
         },
         2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFile(true);
        container->Save();
        c.step(static_cast<XBentoItemRecord*>(plain.Record()));
        container->Save();
        EXPECT_EQ(container->WorkCount(), 0u);
        CloseFile();
        OpenFile(false);
        EXPECT_EQ(plain.Record()->StoredUseCount(), c.expected);
        CloseFile();
    }
}

INSTANTIATE_TEST_SUITE_P(Before, MarkedClustersSteps,
                         ::testing::Values(TBefore::kSavedWhenMade, TBefore::kReadAndSaved,
                                           TBefore::kReadOnly, TBefore::kHalfReadAndSaved),
                         [](const ::testing::TestParamInfo<TBefore>& info) {
                             switch (info.param) {
                             case TBefore::kSavedWhenMade:
                                 return std::string("SavedWhenMade");
                             case TBefore::kReadAndSaved:
                                 return std::string("ReadAndSaved");
                             case TBefore::kReadOnly:
                                 return std::string("ReadOnly");
                             case TBefore::kHalfReadAndSaved:
                                 return std::string("HalfReadAndSaved");
                             }
                             return std::string();
                         });

} // namespace
