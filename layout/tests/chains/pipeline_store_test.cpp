// A chain's stored form: its elements as the element list's item holds them (exact in either
// byte order), the chain's fields beside them, chains saved and read back walking the same,
// old element lists saved back with the record type of their contents, and damaged element
// lists refused when read.
#include "components/component_list/component_list.h"
#include "components/tests/tenant_host.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/tests/kernel_fixture.h"
#include "layout/tests/chains/chain_fixture.h"
#include "layout/tests/file_byte_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <functional>
#include <memory>
#include <vector>

namespace {

using cluster_byte_order::Bytes;
using cluster_byte_order::Reverse;
using cluster_item_bytes::ItemBytes;
using cluster_item_bytes::ReadError;
using cluster_item_bytes::SetItemBytes;
using Indexes = std::vector<int16_t>;

constexpr uint32_t kStoreClusterType = 0x63686E32;
// A stored element: the container's item id (high byte first) and part, then the record.
constexpr size_t kStoredHeader = 8;
constexpr size_t kStoredElement = kStoredHeader + kPipeRecordBytes;
// Entries of the chain's cluster this test turns: the element list's structure index and the
// element list's own entries inside the entry of its field.
constexpr uint32_t kStoreStructureIndex = 0xCF817;

void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// The element list's item turned high byte first, the record's numbers field by field.
Bytes ElementsHiLo(Bytes b, uint32_t recordType) {
    for (size_t at = 0; at + kStoredElement <= b.size(); at += kStoredElement) {
        Reverse(&b[at + 4], 4); // the part; the id is high byte first in both orders
        uint8_t* r = &b[at + kStoredHeader];
        Reverse(r + 0, 4);
        Reverse(r + 4, 4);
        for (size_t k = 8; k < 16; k += 2)
            Reverse(r + k, 2);
        if (recordType == kRecPipeElementText) Reverse(r + 16, 4);
    }
    return b;
}

// Turns one entry of the chain's cluster; false for one this test does not know.
bool TurnChainEntry(uint32_t tag, uint8_t* p, size_t size) {
    tag &= cluster_byte_order::kEntryTagMask;
    if (tag == kStoreStructureIndex) {
        for (size_t at = 0; at + 2 <= size; at += 2)
            Reverse(p + at, 2);
        return true;
    }
    if (tag == cluster_byte_order::kFreeSlotsEntry) {
        if (size >= 4) Reverse(p, 4);
        return true;
    }
    // The element list's stored header width.
    if (tag == (cluster_byte_order::kStoredHeaderBytesEntry & cluster_byte_order::kEntryTagMask)) {
        if (size >= 2) Reverse(p, 2);
        return true;
    }
    if (tag != (kFldPipeElements & cluster_byte_order::kEntryTagMask)) return false;
    return file_byte_order::TurnInnerEntries(p, size, &TurnChainEntry);
}

// A chain heading a cluster of a memory store, with hosts whose items its containers name.
class ChainStoreTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        store = std::make_unique<tenant_host::TComponentStore>();
        hostA = store->Make<tenant_host::CTestHost>("a");
        hostB = store->Make<tenant_host::CTestHost>("b");
        CObject* placeholder = nullptr;
        cluster = RClusterItem(store->store, &placeholder, kStoreClusterType, 1);
        auto* made = new CPipeline(placeholder, 0);
        cluster.SetClusterHead(made, &placeholder);
        made->Release();
    }
    void TearDown() override {
        cluster = RClusterItem();
        store.reset();
        KernelTest::TearDown();
    }
    CPipeline* Chain() { return static_cast<CPipeline*>(*cluster); }
    CDocuClassList* Dict() { return store->store->DocuClassList(); }
    uint32_t Id(CObject* host) { return store->store->PersistentId(host->ClusterItem()); }

    // 1 -> 2 -> 3 with 2 sideways to 4, containers in hosts a and b, text data in each.
    void BuildStored(uint32_t recordType) {
        CPipeline* chain = Chain();
        if (recordType == kRecPipeElementText)
            chain->SetContentsDataSize(kPipeTextDataSize, kRecPipeElementText);
        const int16_t links[][3] = {{2, 0, 0}, {3, 4, 1}, {0, 0, 2}, {0, 0, 2}};
        for (int k = 0; k < 4; ++k) {
            TPipeElement e;
            e.extent = TPoint(IntToFixed(10 * (k + 1)), IntToFixed(-(k + 1)));
            e.next = links[k][0];
            e.hori = links[k][1];
            e.prev = links[k][2];
            e.flags = k == 3 ? kPipeEleMadeHori : kPipeEleExtendable;
            CObject* host = k % 2 ? hostB : hostA;
            chain->InsertElement(TAddress(host, 0x40000000u | uint32_t(k + 1)), e);
            const uint32_t data = 0x01020304u * uint32_t(k + 1);
            chain->SetContentsDataAt(static_cast<int16_t>(k + 1), &data);
        }
        chain->SetHead(1);
    }
    // What a reader sees of the chain built above.
    void ExpectBuilt(CPipeline* chain, uint32_t recordType) {
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->Head(), 1);
        EXPECT_EQ(chain->Elements()->DataType(), recordType);
        EXPECT_EQ(chain_test::WalkOf(chain), (Indexes{1, 2, 3, 4}));
        TAddress container;
        TPipeElement e;
        ASSERT_TRUE(chain->GetAt(4, &container, &e, true));
        EXPECT_EQ(container, TAddress(hostB, 0x40000004));
        EXPECT_EQ(e.extent, TPoint(IntToFixed(40), IntToFixed(-4)));
        EXPECT_EQ(e.prev, 2);
        EXPECT_EQ(e.flags, kPipeEleMadeHori);
        EXPECT_TRUE(chain->IsHoriSuccessor(4, nullptr));
        if (recordType == kRecPipeElementText) {
            uint32_t data = 0;
            ASSERT_TRUE(chain->GetContentsDataAt(3, &data));
            EXPECT_EQ(data, 0x01020304u * 3);
        }
    }

    std::unique_ptr<tenant_host::TComponentStore> store;
    tenant_host::CTestHost* hostA = nullptr;
    tenant_host::CTestHost* hostB = nullptr;
    RClusterItem cluster;
};

TEST_F(ChainStoreTest, ElementsAreStoredExactlyAndReadInEitherByteOrder) {
    for (const uint32_t type : {kRecPipeElementText, kRecPipeElementPlain}) {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        TearDown();
        SetUp();
        BuildStored(type);
        gClassList->FlattenCluster(&cluster);
        const RItem data = Chain()->Elements()->DataItem();
        const RItem head = cluster.Item();
        const Bytes clusterLo = ItemBytes(head);
        cluster.DisposeClusterObjects(); // the ids go into the item as they are stored
        const Bytes lo = ItemBytes(data);
        ASSERT_EQ(lo.size(), 4 * kStoredElement);
        // Element 2 as it lies in the item.
        Bytes second(kStoredElement, 0);
        const uint32_t id = Id(hostB);
        second[2] = uint8_t(id >> 8);
        second[3] = uint8_t(id);
        Put32(second, 4, 0x40000002);
        Put32(second, 8, uint32_t(IntToFixed(20)));
        Put32(second, 12, uint32_t(IntToFixed(-2)));
        Put16(second, 16, 3);
        Put16(second, 18, 4);
        Put16(second, 20, 1);
        Put16(second, 22, kPipeEleExtendable);
        if (type == kRecPipeElementText) Put32(second, 24, 0x01020304u * 2);
        EXPECT_EQ(Bytes(lo.begin() + kStoredElement, lo.begin() + 2 * kStoredElement), second);

        // The chain's own fields, read as written; then the whole cluster high byte first.
        ExpectBuilt(Chain(), type);
        cluster.DisposeClusterObjects();
        bool known = true, unexpected = false;
        const Bytes clusterHi = cluster_byte_order::ToHiLo(
            clusterLo, Dict(), [&](uint32_t, uint8_t*, size_t) { known = false; }, &unexpected,
            [&](uint32_t tag, uint8_t* p, size_t size) {
                known = TurnChainEntry(tag, p, size) && known;
            });
        ASSERT_TRUE(known && !unexpected);
        SetItemBytes(head, clusterHi, false);
        SetItemBytes(data, ElementsHiLo(lo, type), false);
        ExpectBuilt(Chain(), type);
        EXPECT_EQ(Chain()->ContentsDataSize(), type == kRecPipeElementText ? 4 : 0);
    }
}

// Damaged element lists: each case changes the stored elements of the chain built above.
TEST_F(ChainStoreTest, DamagedElementListsAreRefused) {
    BuildStored(kRecPipeElementText);
    gClassList->FlattenCluster(&cluster);
    const RItem data = Chain()->Elements()->DataItem();
    cluster.DisposeClusterObjects();
    const Bytes good = ItemBytes(data);
    // Offsets in an element: next, hori, prev.
    constexpr size_t kNext = kStoredHeader + 8, kHori = kStoredHeader + 10,
                     kPrev = kStoredHeader + 12;
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"a successor past the list", [](Bytes& b) { Put16(b, kNext, 9); }},
        {"a sideways successor past the list",
         [](Bytes& b) { Put16(b, kStoredElement + kHori, 77); }},
        {"a successor that is the element itself", [](Bytes& b) { Put16(b, kNext, 1); }},
        {"a predecessor past the list",
         [](Bytes& b) { Put16(b, 2 * kStoredElement + kPrev, 500); }},
        {"a predecessor that disagrees", [](Bytes& b) { Put16(b, 2 * kStoredElement + kPrev, 1); }},
        {"a successor naming another predecessor",
         [](Bytes& b) { Put16(b, 3 * kStoredElement + kPrev, 3); }},
        {"both links to one element",
         [](Bytes& b) {
             Put16(b, kStoredElement + kHori, 3);
             Put16(b, 3 * kStoredElement + kPrev, 0);
         }},
        {"a loop of successors",
         [](Bytes& b) {
             Put16(b, 2 * kStoredElement + kNext, 1); // 3 -> 1
             Put16(b, kPrev, 3);
         }},
        {"a loop of group starts",
         [](Bytes& b) {
             Put16(b, 2 * kStoredElement + kNext, 1);
             Put16(b, kStoredHeader + 14, kPipeEleGroupStart);
         }},
        {"a truncated item", [](Bytes& b) { b.resize(b.size() - 5); }},
        {"no item data at all", [](Bytes& b) { b.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        c.damage(bad);
        SetItemBytes(data, bad, true);
        EXPECT_EQ(ReadError(cluster), kStatusBadChain);
        cluster.DisposeClusterObjects();
    }
    SetItemBytes(data, good, true);
    EXPECT_EQ(ReadError(cluster), 0) << "the good bytes read";
    ExpectBuilt(Chain(), kRecPipeElementText);
}

TEST_F(ChainStoreTest, AHeadOutsideTheListIsRefused) {
    BuildStored(kRecPipeElementPlain);
    Chain()->SetHead(12);
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    EXPECT_EQ(ReadError(cluster), kStatusBadChain);
}

// Chains of a document file, saved, closed and read back.
class ChainFileTest : public ChainTest {
protected:
    // A chain with the text as contents: 1 (page 1) -> 2 (page 2) -> 3 (page 3), 2 sideways to 4
    // (page 2), the data in element 2. Answers the chain; `second` is element 2.
    CPipeline* NewLinkedChain(uint32_t data, int16_t* second) {
        ShowIn(NewText(), 1, 1);
        CPipeline* chain = NewChain();
        const TToken f11 = Frame(1, 1), f21 = Frame(2, 1), f31 = Frame(3, 1), f22 = Frame(2, 2);
        chain->ChangeSuccessor(0, &f11, false);
        chain->ChangeSuccessor(chain->Head(), &f21, false);
        *second = Walk(chain).back();
        chain->ChangeSuccessor(*second, &f31, false);
        chain->ChangeSuccessor(*second, &f22, true);
        chain->SetContentsDataAt(*second, &data);
        return chain;
    }
    CPipeline* ChainAt(int16_t index) {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        return dynamic_cast<CPipeline*>(list->ComponentObjectAt(index));
    }
};

TEST_F(ChainFileTest, ChainsSavedAndReadBackWalkTheSame) {
    const uint32_t data = 0xCAFE0042;
    int16_t second = 0;
    CPipeline* chain = NewLinkedChain(data, &second);
    const Indexes walk = Walk(chain);
    ASSERT_EQ(walk.size(), 4u);
    std::vector<TPipeElement> records;
    std::vector<TAddress> containers;
    for (const int16_t i : walk) {
        TAddress container;
        TPipeElement e;
        chain->GetAt(i, &container, &e, true);
        records.push_back(e);
        containers.push_back(container);
    }
    const int16_t chainIndex = chain->ComponentIndex();
    const int16_t number = chain->ChainNumber();
    const uint16_t flags = chain->ChainFlags();
    // Saved again after the reading, which looked at the chain and its containers only: the
    // components never read keep their stored forms.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        SaveAndReopen();
        ASSERT_NE(layout, nullptr);
        CPipeline* read = ChainAt(chainIndex);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(Walk(read), walk);
        EXPECT_EQ(read->ChainNumber(), number);
        EXPECT_EQ(read->ChainFlags(), flags);
        ASSERT_NE(read->Contents(), nullptr);
        EXPECT_EQ(read->Contents()->ClassTag(), chain_test::kTestTextClassTag);
        EXPECT_EQ(read->Elements()->DataType(), kRecPipeElementText);
        for (size_t k = 0; k < walk.size(); ++k) {
            TAddress container;
            TPipeElement e;
            ASSERT_TRUE(read->GetAt(walk[k], &container, &e, true));
            EXPECT_EQ(std::memcmp(&e, &records[k], sizeof e), 0) << k;
            ASSERT_FALSE(container.IsEmpty());
            EXPECT_EQ(container.Part(), containers[k].Part());
            EXPECT_EQ(container.Object()->ClassTag(), chain_test::kTestFramesClassTag);
        }
        uint32_t back = 0;
        ASSERT_TRUE(read->GetContentsDataAt(walk[1], &back));
        EXPECT_EQ(back, data);
        TAddress third;
        read->GetAt(walk[2], &third, nullptr, true);
        EXPECT_EQ(CPipeline::GetContainerUniqueId(third, nullptr), 3)
            << "the page of the container";
    }
    // And the frames, whose tenant lists were never looked at before, still show the chain.
    CPipeline* read = ChainAt(chainIndex);
    ASSERT_NE(read, nullptr);
    for (const int16_t i : walk) {
        TAddress container;
        ASSERT_TRUE(read->GetAt(i, &container, nullptr, true));
        auto* frames = static_cast<chain_test::CTestFrames*>(container.Object());
        ASSERT_NE(frames, nullptr);
        const TAddress tenant = frames->TenantAt(static_cast<int16_t>(container.Part() & 0xFFFF));
        EXPECT_FALSE(tenant.IsEmpty()) << i;
    }
}

uint32_t ItemIdOf(Sorvex::IItemRecord* item) {
    return static_cast<Sorvex::IBentoItemRecord*>(item)->ItemID();
}

TEST_F(ChainFileTest, AChainWrittenHighByteFirstWalksTheSame) {
    const uint32_t data = 0x11223344;
    int16_t second = 0;
    CPipeline* chain = NewLinkedChain(data, &second);
    const Indexes walk = Walk(chain);
    const int16_t chainIndex = chain->ComponentIndex();
    Save(document);
    const uint32_t chainItem = ItemIdOf(chain->ClusterItem());
    const uint32_t elementItem = ItemIdOf(chain->Elements()->DataItem().Record());
    Close();
    using file_byte_order::TKind;
    const std::set<uint32_t> turned = file_byte_order::TurnHighByteFirst(
        Path(), kFileType,
        [&](uint32_t id) {
            return id == chainItem     ? TKind::kCluster
                   : id == elementItem ? TKind::kItemData
                                       : TKind::kSkip;
        },
        [](uint32_t, TKind kind, Bytes& bytes, CDocuClassList* dict) {
            if (kind == TKind::kItemData) {
                bytes = ElementsHiLo(bytes, kRecPipeElementText);
                return true;
            }
            bool known = true, unexpected = false;
            bytes = cluster_byte_order::ToHiLo(
                bytes, dict, [&](uint32_t, uint8_t*, size_t) { known = false; }, &unexpected,
                [&](uint32_t tag, uint8_t* p, size_t size) {
                    known = TurnChainEntry(tag, p, size) && known;
                });
            return known && !unexpected;
        });
    ASSERT_EQ(turned, (std::set<uint32_t>{chainItem, elementItem}));
    document = Reopen();
    ASSERT_NE(document, nullptr);
    CPipeline* read = ChainAt(chainIndex);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Walk(read), walk);
    EXPECT_EQ(read->ContentsDataSize(), kPipeTextDataSize);
    EXPECT_EQ(read->Elements()->DataType(), kRecPipeElementText);
    uint32_t back = 0;
    ASSERT_TRUE(read->GetContentsDataAt(second, &back));
    EXPECT_EQ(back, data);
    TAddress container;
    read->GetAt(walk.back(), &container, nullptr, true);
    EXPECT_EQ(CPipeline::GetContainerUniqueId(container, nullptr), 2)
        << "the page of the container";
    EXPECT_TRUE(read->IsHoriSuccessor(walk.back(), nullptr));
    ASSERT_NE(read->Contents(), nullptr);
    EXPECT_EQ(read->Contents()->ClassTag(), chain_test::kTestTextClassTag);

    // Saved back in this program's order, with components never read, and read once more.
    SaveAndReopen();
    read = ChainAt(chainIndex);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Walk(read), walk);
    back = 0;
    ASSERT_TRUE(read->GetContentsDataAt(second, &back));
    EXPECT_EQ(back, data);
    read->GetAt(walk.back(), &container, nullptr, true);
    EXPECT_EQ(CPipeline::GetContainerUniqueId(container, nullptr), 2);
    EXPECT_TRUE(read->IsHoriSuccessor(walk.back(), nullptr));
}

TEST_F(ChainFileTest, AnOldElementListIsSavedBackWithTheTypeOfItsContents) {
    chain_test::CTestText* text = NewText();
    ShowIn(text, 1, 1);
    CPipeline* chain = NewChain();
    const TToken f11 = Frame(1, 1), f21 = Frame(2, 1);
    chain->ChangeSuccessor(0, &f11, false);
    chain->ChangeSuccessor(chain->Head(), &f21, false);
    // As an older version stored it: the bare 16-byte record, the type not yet settled.
    CPipeElementList* list = chain->Elements();
    list->SetNewElementSize(static_cast<int16_t>(kRecordEntryBytes + kPipeElementBytes),
                            list->DataType());
    list->ChangeRecordType(kRecPipeElement);
    chain->SetChainFlags(chain->ChainFlags() & ~kChainRecordTypeSettled);
    const Indexes walk = Walk(chain);
    const int16_t chainIndex = chain->ComponentIndex();
    SaveAndReopen();
    CPipeline* read = ChainAt(chainIndex);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Elements()->DataType(), kRecPipeElementText) << "the contents' record type";
    EXPECT_EQ(read->Elements()->DataSize(), kPipeRecordBytes);
    EXPECT_TRUE(read->ChainFlags() & kChainRecordTypeSettled);
    EXPECT_EQ(Walk(read), walk);
    const int16_t last = walk.back();
    SaveAndReopen();
    read = ChainAt(chainIndex);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Elements()->DataType(), kRecPipeElementText);
    EXPECT_EQ(DocuClassListOf(read)->ClassType(read->Elements()->ClassIndex()), kRecPipeElementText)
        << "saved back under that type";
    TPipeElement e;
    ASSERT_TRUE(read->GetAt(last, nullptr, &e, true));
    EXPECT_EQ(e.prev, walk.front());
}

// A chain that extends by itself, saved before its last frame left it through an exit (that
// frame's successor link 0), gets the exit when read, so that overflowing text asks for a page
// again; a chain that does not extend by itself, or whose flow already ends in an exit, is read
// as it was.
TEST_F(ChainFileTest, AnAutomaticChainSavedWithoutItsExitGetsItWhenRead) {
    struct TCase {
        bool automatic;
        bool exitStored;
        int16_t next;
        bool exit;
    };
    const TCase cases[] = {
        {true, false, kAutoExtendExitId, true},
        {true, true, kAutoExtendExitId, true},
        {false, false, 0, false},
    };
    std::vector<int16_t> indices;
    int16_t frame = 1;
    for (const TCase& c : cases) {
        CPipeline* chain = NewChain();
        const TToken first = Frame(1, frame), second = Frame(2, frame);
        ++frame;
        chain->ChangeSuccessor(0, &first, false);
        chain->ChangeSuccessor(chain->Head(), &second, false);
        if (c.automatic) chain->SetChainFlags(chain->ChainFlags() | kChainAutoExtend);
        if (c.exitStored) {
            ASSERT_TRUE(chain->SetExitId(Walk(chain).back(), kAutoExtendExitId));
        }
        indices.push_back(chain->ComponentIndex());
    }
    SaveAndReopen();
    for (size_t k = 0; k < indices.size(); ++k) {
        SCOPED_TRACE(k);
        CPipeline* read = ChainAt(indices[k]);
        ASSERT_NE(read, nullptr);
        const Indexes walk = Walk(read);
        ASSERT_EQ(walk.size(), 2u);
        TPipeElement head, last;
        ASSERT_TRUE(read->GetAt(walk.front(), nullptr, &head, true));
        ASSERT_TRUE(read->GetAt(walk.back(), nullptr, &last, true));
        EXPECT_EQ(head.next, walk.back()) << "the frames stay linked";
        EXPECT_EQ(last.next, cases[k].next);
        EXPECT_EQ((last.flags & kPipeEleExit) != 0, cases[k].exit);
    }
}

} // namespace
