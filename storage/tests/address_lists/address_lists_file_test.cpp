// Address lists in a real document file saved more than once: a list whose cluster was read
// (or not) but whose elements were never looked at is saved again with its stored form intact,
// so that every later opening still finds the items it names.
#include "storage/address_lists/fixed_addr_list.h"
#include "storage/address_lists/var_addr_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/tests/exception_expect.h"
#include "storage/item_addresses/address.h"
#include "storage/item_containers/bento_container.h"
#include "storage/tests/document_file_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace address_lists_file_test {

constexpr char kListsFileType[] = "C#+D";
constexpr uint32_t kListsDocumentCluster = 0x6D042;
constexpr uint32_t kListCluster = 0x6C697374;
constexpr int kTargets = 3;

// What one element says: the persistent id of the item it names, its part and its data.
struct TElement {
    uint32_t id = 0;
    uint32_t part = 0;
    int32_t data = 0;
    bool operator==(const TElement&) const = default;
};
void PrintTo(const TElement& e, std::ostream* os) {
    *os << std::hex << "{id 0x" << e.id << ", part 0x" << e.part << ", data 0x" << e.data << "}";
}
using Elements = std::vector<TElement>;

// A kind of list with stored ids: how one is made naming items, and what it says when read.
struct TListKind {
    const char* name;
    std::function<CObject*(CObject* placeholder, const std::vector<RItem>& targets)> make;
    std::function<Elements(CObject* list, CBentoContainer* container)> read;
};

int32_t DataOf(int k) {
    return 0x0A0B0C00 + k;
}

uint32_t PartOf(int k) {
    return 0x01020300u + uint32_t(k);
}

const std::vector<TListKind>& Kinds() {
    static const std::vector<TListKind> kinds = {
        {"counting fixed address list",
         [](CObject* placeholder, const std::vector<RItem>& targets) -> CObject* {
             auto* list = new CFixedAddrList(placeholder, int16_t{sizeof(int32_t)}, 4, 4,
                                             kAddrListCounting, 0);
             for (int k = 0; k < kTargets; ++k) {
                 const TAddress address(targets[size_t(k)].Record(), PartOf(k));
                 const int32_t data = DataOf(k);
                 list->InsertInOrder(&address, &data);
             }
             return list;
         },
         [](CObject* object, CBentoContainer* container) {
             auto* list = static_cast<CFixedAddrList*>(object);
             Elements out;
             for (int32_t i = 1; i <= list->Count(); ++i) {
                 TAddress address;
                 int32_t data = 0;
                 list->GetAt(i, &address, &data);
                 out.push_back({container->PersistentId(address.Item()), address.Part(), data});
             }
             return out;
         }},
        // Appended and read through the single accessors, which hand the list what it holds.
        {"plain fixed address list",
         [](CObject* placeholder, const std::vector<RItem>& targets) -> CObject* {
             auto* list = new CFixedAddrList(placeholder, int16_t{sizeof(int32_t)}, 0, 0, 0, 0);
             for (int k = 0; k < kTargets; ++k) {
                 const TAddress address(targets[size_t(k)].Record(), PartOf(k));
                 const int32_t data = DataOf(k);
                 list->InsertBefore(list->Count() + 1, &address, &data, true);
             }
             return list;
         },
         [](CObject* object, CBentoContainer* container) {
             auto* list = static_cast<CFixedAddrList*>(object);
             Elements out;
             for (int32_t i = 1; i <= list->Count(); ++i) {
                 int32_t data = 0;
                 const TAddress address = list->AddressAt(i);
                 list->GetAt(i, &data);
                 out.push_back({container->PersistentId(address.Item()), address.Part(), data});
             }
             return out;
         }},
        {"variable address list",
         [](CObject* placeholder, const std::vector<RItem>& targets) -> CObject* {
             auto* list = new CVarAddrList(placeholder, 0, 0, kAddrListCounting, 0);
             for (int k = 0; k < kTargets; ++k) {
                 const TAddress address(targets[size_t(k)].Record(), PartOf(k));
                 const int32_t data = DataOf(k);
                 list->InsertInOrder(&address, &data, int16_t{sizeof data});
             }
             return list;
         },
         [](CObject* object, CBentoContainer* container) {
             auto* list = static_cast<CVarAddrList*>(object);
             Elements out;
             for (int32_t i = 1; i <= list->Count(); ++i) {
                 TAddress address;
                 int32_t data = 0;
                 int16_t size = 0;
                 list->GetAt(i, &address, &data, int16_t{sizeof data}, &size);
                 out.push_back({container->PersistentId(address.Item()), address.Part(), data});
             }
             return out;
         }},
        {"item list",
         [](CObject* placeholder, const std::vector<RItem>& targets) -> CObject* {
             auto* list = new CFixedItemList(placeholder, int16_t{sizeof(int32_t)}, 0, 0, 0, 0);
             for (int k = 0; k < kTargets; ++k) {
                 const int32_t data = DataOf(k);
                 list->InsertInOrder(targets[size_t(k)].Record(), &data);
             }
             return list;
         },
         [](CObject* object, CBentoContainer* container) {
             auto* list = static_cast<CFixedItemList*>(object);
             Elements out;
             for (int32_t i = 1; i <= list->Count(); ++i) {
                 RItem record;
                 int32_t data = 0;
                 list->GetAt(i, &record, &data);
                 // The list keeps no part: the one the element would have had stands in.
                 out.push_back({container->PersistentId(record.Record()), PartOf(i - 1), data});
             }
             return out;
         }},
    };
    return kinds;
}

// What the session between two openings does with the list's cluster before it saves.
enum class TBetween {
    kNothing,
    kReadCluster,
    kReadElements,
    kReadAndDiscard,
    kReadElementsAndDiscard
};

const char* NameOf(TBetween between) {
    switch (between) {
    case TBetween::kNothing:
        return "not read";
    case TBetween::kReadCluster:
        return "cluster read, elements not";
    case TBetween::kReadElements:
        return "elements read";
    case TBetween::kReadAndDiscard:
        return "cluster read and let go unread";
    case TBetween::kReadElementsAndDiscard:
        return "elements read and let go";
    }
    return "?";
}

class AddressListFileTest : public DocumentFileTest {
protected:
    AddressListFileTest() : DocumentFileTest("lists.vld", kListsFileType, kListsDocumentCluster) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        document = NewDocument();
    }

    // Items for the lists to name, each kept by a use of its own, and their persistent ids.
    void MakeTargets() {
        for (int k = 0; k < kTargets; ++k) {
            RItem item(container->MakeItem(4, kItemZeroFill, nullptr));
            item.Record()->Write(0, &k, sizeof k);
            item.Record()->ChangeUseCount(true);
            targetIds.push_back(container->PersistentId(item.Record()));
            targets.push_back(item);
        }
    }
    // A list of the kind heading a cluster of its own, kept by a use of its cluster item;
    // answers the cluster item's persistent id.
    uint32_t NewListCluster(const TListKind& kind) {
        CObject* placeholder = nullptr;
        RClusterItem cluster(container, &placeholder, kListCluster, 1);
        CObject* list = kind.make(placeholder, targets);
        cluster.SetClusterHead(list, &placeholder);
        list->Release();
        cluster.Item().Record()->ChangeUseCount(true);
        gClassList->FlattenCluster(&cluster);
        return container->PersistentId(cluster.Item().Record());
    }
    RClusterItem ClusterOf(uint32_t id) const {
        return RClusterItem(RItem(container->ItemForId(id)));
    }
    // The elements of the list of the cluster, read now; a failure to read them fails the
    // test and answers none.
    Elements ElementsOf(const TListKind& kind, uint32_t id) {
        Elements read;
        const int32_t status = ErrorStatusOf([&] {
            RClusterItem cluster = ClusterOf(id);
            if (CObject* list = *cluster) read = kind.read(list, container);
        });
        EXPECT_EQ(static_cast<uint32_t>(status), 0u) << "reading the list";
        return read;
    }
    // The elements as they were made.
    Elements Expected() const {
        Elements out;
        for (int k = 0; k < kTargets; ++k)
            out.push_back({targetIds[size_t(k)], PartOf(k), DataOf(k)});
        return out;
    }
    void SaveAndReopen() {
        Save(document);
        targets.clear();
        document = Reopen();
        ASSERT_NE(document, nullptr);
    }

    CMivoDocument* document = nullptr;
    std::vector<RItem> targets;
    std::vector<uint32_t> targetIds;
};

// Every kind of list, and every way of treating it between the first and the second save:
// after the second save both lists still name their items, wherever the ids lie.
TEST_F(AddressListFileTest, ListsSavedTwiceStillNameTheirItems) {
    for (const TListKind& kind : Kinds()) {
        for (const TBetween between :
             {TBetween::kNothing, TBetween::kReadCluster, TBetween::kReadElements,
              TBetween::kReadAndDiscard, TBetween::kReadElementsAndDiscard}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + NameOf(between));
            targets.clear();
            targetIds.clear();
            document = NewDocument();
            MakeTargets();
            const std::array<uint32_t, 2> lists = {NewListCluster(kind), NewListCluster(kind)};
            SaveAndReopen();
            // The second list is never touched in this session; the first as the case says.
            if (between == TBetween::kReadCluster) {
                RClusterItem first = ClusterOf(lists[0]);
                ASSERT_NE(*first, nullptr);
            } else if (between == TBetween::kReadElements) {
                EXPECT_EQ(ElementsOf(kind, lists[0]), Expected());
            } else if (between == TBetween::kReadAndDiscard ||
                       between == TBetween::kReadElementsAndDiscard) {
                RClusterItem first = ClusterOf(lists[0]);
                ASSERT_NE(*first, nullptr);
                if (between == TBetween::kReadElementsAndDiscard) {
                    EXPECT_EQ(kind.read(*first, container), Expected());
                }
                first.DisposeClusterObjects();
            }
            SaveAndReopen();
            for (const uint32_t list : lists) {
                EXPECT_EQ(ElementsOf(kind, list), Expected())
                    << "list " << (list == lists[0] ? 1 : 2);
            }
            // And once more: what the third opening read is saved as it was.
            SaveAndReopen();
            EXPECT_EQ(ElementsOf(kind, lists[0]), Expected());
            EXPECT_EQ(ElementsOf(kind, lists[1]), Expected());
            Close();
        }
    }
}

// The data of a list read from the file go out of memory while the list lives (their item
// takes another value for a while): loaded again in their stored layout, the list takes them
// over and names the same items, and a save writes them back as stored.
TEST_F(AddressListFileTest, DataLoadedAgainWhileTheListLivesAreWidenedAgain) {
    const TListKind& kind = Kinds().front();
    MakeTargets();
    const uint32_t id = NewListCluster(kind);
    SaveAndReopen();
    RClusterItem cluster = ClusterOf(id);
    auto* list = static_cast<CFixedAddrList*>(*cluster);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(kind.read(list, container), Expected());
    RItem data = list->DataItem();
    data.UnFocus(); // written back and let go
    EXPECT_EQ(kind.read(list, container), Expected());
    cluster = RClusterItem();
    list = nullptr;
    SaveAndReopen();
    EXPECT_EQ(ElementsOf(kind, id), Expected());
}

// A counting list read from the file and deleted before its elements were looked at gives the
// uses of the items it names back, as one whose elements were read does.
TEST_F(AddressListFileTest, ACountingListDeletedUnreadGivesItsUsesBack) {
    const TListKind& kind = Kinds().front();
    MakeTargets();
    const uint32_t id = NewListCluster(kind);
    SaveAndReopen();
    auto usesOf = [&](uint32_t target) {
        return RItem(container->ItemForId(target)).Record()->StoredUseCount();
    };
    std::vector<int32_t> before;
    for (const uint32_t target : targetIds)
        before.push_back(usesOf(target));
    RClusterItem cluster = ClusterOf(id);
    ASSERT_NE(*cluster, nullptr);
    cluster.DeleteCluster();
    for (size_t k = 0; k < targetIds.size(); ++k)
        EXPECT_EQ(usesOf(targetIds[k]), before[k] - 1) << k;
}

} // namespace address_lists_file_test
