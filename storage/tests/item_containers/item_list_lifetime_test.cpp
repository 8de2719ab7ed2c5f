// Lists of item records that live on after their container file is closed, and slots of a
// dictionary's record list freed under it.
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "storage/item_containers/bento_container.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kLifetimeType[] = "VTst";
constexpr uint32_t kLifetimeClusterType = 0x6D042;

int32_t RecordRefs(Sorvex::IItemRecord* record) {
    record->AddRef();
    return record->Release();
}

class ItemListLifetimeTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        stream.Attach(TFilePath(folder.path + "/lists.vtst").Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kLifetimeType);
        container->OpenNew(stream.Get());
    }
    void TearDown() override {
        cluster = RClusterItem();
        if (container) {
            container->Close();
            container->Release();
        }
        stream = {};
        KernelTest::TearDown();
    }
    // A cluster of the container headed by a string, and a list of records under it that
    // names two items.
    CFixedItemList* MakeList() {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kLifetimeClusterType, 1);
        auto* head = new CStr(static_cast<const CObject*>(placeholder));
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        auto* list = new CFixedItemList(head, 4, 0, 0, 0, 0);
        first = RItem(container->MakeItem(4, 0, nullptr));
        second = RItem(container->MakeItem(4, 0, nullptr));
        list->InsertInOrder(first.Record(), "abcd");
        list->InsertInOrder(second.Record(), "efgh");
        return list;
    }

    TestChild::TTempFolder folder;
    TempRef<TStream> stream;
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
    RItem first, second;
};

TEST_F(ItemListLifetimeTest, AListOutlivingItsClosedContainerGoesQuietly) {
    CFixedItemList* list = MakeList();
    gClassList->FlattenCluster(&cluster);
    container->Save();
    first = RItem();
    second = RItem();
    cluster = RClusterItem();
    container->Close();
    container->Release();
    container = nullptr;
    // The container is gone: the list's own item can no longer be read or changed.
    EXPECT_NO_THROW(list->Release());
}

TEST_F(ItemListLifetimeTest, AFreedDictionarySlotReleasesItsRecord) {
    MakeList()->Release();
    auto* dict = new CUDict(nullptr, 0, 0, kDictNoValueList);
    auto* records = new CFixedItemList(dict, 0, 0, 0, 0, 0);
    dict->SetValueList(records);
    bool added = false;
    const int32_t a = dict->Set(0x11, &added);
    records->ReplaceAt(a, first.Record(), nullptr);
    const int32_t b = dict->Set(0x22, &added);
    records->ReplaceAt(b, second.Record(), nullptr);
    const int32_t before = RecordRefs(first.Record());
    dict->DeleteAt(a);
    EXPECT_EQ(RecordRefs(first.Record()), before - 1) << "the freed slot's record is let go";
    EXPECT_EQ(records->At(a), nullptr);
    EXPECT_EQ(records->At(b), second.Record()) << "the other slot keeps its record";
    // A slot used again starts without a record.
    EXPECT_EQ(dict->Set(0x33, &added), a);
    EXPECT_EQ(records->At(a), nullptr);
    dict->Release();
}

} // namespace
