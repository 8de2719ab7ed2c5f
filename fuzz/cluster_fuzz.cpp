// Feeds raw bytes to the cluster reader, as a document's stored values reach it from its
// container file: the first byte picks the cluster value's byte order (its cluster type), the next
// two give the length of the class dictionary (the use-counted list's stream form), which follows,
// and the rest is the cluster value (either form). Whatever reads must fail cleanly or give a
// cluster that writes, reads back and is deleted again. The dictionary may name the list classes,
// whose cluster forms are read too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/persistence/docu_class_list.h"
#include "core/kernel/exception.h"
#include "core/streams/item_stream.h"
#include "core/kernel/object.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "storage/item_containers/cluster_container.h"
#include "storage/tests/cluster_store_fixture.h"
#include "fuzz/fuzz_kernel.h"

namespace {

constexpr uint32_t kFamily = 0xF3010;

// A small persistent class with fields of every stored kind the reader knows.
class CFuzzNode : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CFuzzNode), &Make);
        gClassList->AddField(c, MakeId(kFamily, 1, TIdKind::kField), kTypeInt32, 0,
                             VL_FIELD_OFFSET(CFuzzNode, number));
        gClassList->AddField(c, MakeId(kFamily, 2, TIdKind::kField), kTypeInt16, 0,
                             VL_FIELD_OFFSET(CFuzzNode, small));
        gClassList->AddField(c, MakeId(kFamily, 3, TIdKind::kField), kTypeDouble, 0,
                             VL_FIELD_OFFSET(CFuzzNode, real));
        gClassList->AddField(c, MakeId(kFamily, 4, TIdKind::kField), kTypeObject | 0x10, 0,
                             VL_FIELD_OFFSET(CFuzzNode, next), 2);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CFuzzNode(item, size);
    }
    CFuzzNode(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CFuzzNode(const CObject* parent) : CObject(parent) {}
    ~CFuzzNode() override {
        for (CFuzzNode*& n : next)
            if (n) {
                CFuzzNode* p = n;
                n = nullptr;
                p->Release();
            }
    }
    int32_t number = 0;
    int16_t small = 0;
    double real = 0;
    CFuzzNode* next[2] = {};
};
TClass CFuzzNode::sClass(ClassId(kFamily), kCObjectClassTag, 1, &CFuzzNode::RegisterClass);

void Release(CException* e) {
    e->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3) return 0;
    const bool loHi = (data[0] & 1) == 0;
    const size_t dictLength = static_cast<size_t>(data[1] | data[2] << 8);
    if (dictLength > size - 3) return 0;
    const uint8_t* dict = data + 3;
    const uint8_t* value = dict + dictLength;
    const size_t valueLength = size - 3 - dictLength;

    // A temporary container file, with the cluster value as a file holds it.
    CClusterContainer* container = nullptr;
    try {
        container = NewClusterStore();
        RItem dictItem;
        dictItem.New(nullptr, 0, 0);
        dictItem.Record()->Write(0, dict, static_cast<int32_t>(dictLength));
        TItemStream* s = new TItemStream(&dictItem);
        try {
            container->DocuClassList()->LoadDict(*s);
        } catch (...) {
            s->Release();
            throw;
        }
        s->Release();
        RItem item(
            StoredCluster(container, std::vector<uint8_t>(value, value + valueLength), loHi));
        RClusterItem cluster(item);
        if (*cluster) {
            gClassList->FlattenCluster(&cluster);
            cluster.DisposeClusterObjects();
            if (!*cluster) __builtin_trap();
            // What was read can be deleted again, storage and all.
            cluster.DeleteCluster();
            if (cluster.ClusterHead() || cluster.Item().Size() != 0) __builtin_trap();
        }
    } catch (CException* e) {
        Release(e);
    }
    if (container) CloseClusterStore(container);
    return 0;
}
