// Letting go of a cluster's objects: references that objects of one cluster hold on each other
// would keep cycles alive, so those that nothing outside holds have them cut before they go.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/cluster_walk.h"
#include "core/persistence/docu_class_list.h"

#include <unordered_map>
#include <unordered_set>

// ---- letting go of a cluster ----

namespace {

// One counted reference that an object of the cluster holds: a pointer field (slot) or an
// element of an object list that keeps its references.
struct TCountedRef {
    CObject** slot = nullptr;
    CObjectList* list = nullptr;
    int32_t index = 0;
    CObject* target = nullptr;
};

void CollectRefs(const CClassList* list, uint8_t* instance, int32_t classIndex,
                 std::vector<TCountedRef>* out, int depth) {
    if (depth > kMaxClassChain) return;
    for (const TFieldRecord& f : RegisteredFields(list, classIndex)) {
        const int32_t n = std::max<int32_t>(f.count, 1);
        if (f.kindFlags & kFieldEmbedded) {
            const TClassRecord* sub = list->Record(static_cast<int32_t>(f.typeId));
            if (!sub) continue;
            for (int32_t k = 0; k < n; ++k) {
                uint8_t* element = instance + f.offset + k * sub->instanceSize;
                CollectRefs(list, element, static_cast<int32_t>(f.typeId), out, depth + 1);
                auto* embedded = reinterpret_cast<CObject*>(element);
                if (sub->descriptor->IsClass() && embedded->IsA(kCObjectListClassTag)) {
                    auto* l = static_cast<CObjectList*>(embedded);
                    if (l->KeepUseCounts()) {
                        const CObjectList::TReader reader(l);
                        for (int32_t i = 1; i <= reader.Count(); ++i)
                            if (CObject* t = reader.At(i)) out->push_back({nullptr, l, i, t});
                    }
                }
            }
            continue;
        }
        if (!(f.kindFlags & kFieldObjectPtr)) continue;
        for (int32_t k = 0; k < n; ++k) {
            auto** slot = reinterpret_cast<CObject**>(instance + f.offset + k * sizeof(void*));
            if (*slot) out->push_back({slot, nullptr, 0, *slot});
        }
    }
}

// The counted references that an object holds on objects of the same cluster.
std::vector<TCountedRef> CountedRefs(const CClassList* list, CObject* o,
                                     Sorvex::IItemRecord* record) {
    std::vector<TCountedRef> refs;
    CollectRefs(list, reinterpret_cast<uint8_t*>(o), o->Class()->classIndex, &refs, 0);
    if (o->IsA(kCObjectListClassTag)) {
        auto* l = static_cast<CObjectList*>(o);
        if (l->KeepUseCounts()) {
            const CObjectList::TReader reader(l);
            for (int32_t i = 1; i <= reader.Count(); ++i)
                if (CObject* t = reader.At(i)) refs.push_back({nullptr, l, i, t});
        }
    }
    std::erase_if(refs, [&](const TCountedRef& r) { return r.target->ClusterItem() != record; });
    return refs;
}

} // namespace

void CClassList::ReleaseClusterHead(CObject* head) {
    if (head) ReleaseObjects({head});
}

void CClassList::ReleaseObjects(const std::vector<CObject*>& given) {
    if (given.empty()) return;
    // One object that holds no counted reference within its cluster (a component's head, say)
    // can be in no cycle and keeps nothing of the cluster alive: its reference goes back as
    // the whole pass below would give it, without the pass's tables.
    if (given.size() == 1) {
        CObject* only = given.front();
        if (!only) return;
        Sorvex::IItemRecord* itsRecord = only->ClusterItem();
        if (!itsRecord || CountedRefs(this, only, itsRecord).empty()) {
            only->Release();
            return;
        }
    }
    Sorvex::IItemRecord* record = nullptr;
    for (CObject* o : given)
        if (o && (record = o->ClusterItem()) != nullptr) break;
    // The objects reached through counted references within the cluster, and how many of the
    // references each one has come from inside (the caller's included). Those that nothing
    // outside holds, directly or through another held one, would keep each other alive in a
    // cycle: their references to one another are cut before they go.
    std::vector<CObject*> objects;
    std::unordered_map<CObject*, std::vector<TCountedRef>> refs;
    std::unordered_map<CObject*, int32_t> inside;
    for (CObject* o : given)
        if (o && inside[o]++ == 0) objects.push_back(o);
    for (size_t i = 0; record && i < objects.size(); ++i) {
        std::vector<TCountedRef>& out = refs[objects[i]];
        out = CountedRefs(this, objects[i], record);
        for (const TCountedRef& r : out)
            if (inside[r.target]++ == 0) objects.push_back(r.target);
    }
    // An index list owns every reference of its objects: they live exactly as long as a
    // living list holds them, and go with the list's destructor.
    std::unordered_set<CObject*> listOwned;
    for (CObject* o : objects)
        for (const TCountedRef& r : refs[o])
            if (r.list && r.list->IsA(kCIndexToObjectListClassTag)) listOwned.insert(r.target);
    // When the caller's objects are themselves in an index list (a read's records, a head in
    // its own list), the list's destructor would take the caller's references too: such
    // clusters are left to the ordinary counts.
    bool ownedGiven = false;
    for (CObject* o : given)
        if (o && listOwned.count(o)) ownedGiven = true;
    std::unordered_set<CObject*> alive;
    std::vector<CObject*> held;
    for (CObject* o : objects)
        if (!record || (o->RefCount() > inside[o] && !listOwned.count(o))) held.push_back(o);
    for (size_t i = 0; i < held.size(); ++i)
        if (alive.insert(held[i]).second)
            for (const TCountedRef& r : refs[held[i]])
                held.push_back(r.target);
    std::vector<CObject*> garbage; // each with a reference of this pass
    std::vector<CObject*> unheld;  // garbage as well, but owned by an index list
    for (CObject* o : objects)
        if (!ownedGiven && !alive.count(o)) {
            if (listOwned.count(o)) {
                unheld.push_back(o);
                continue;
            }
            o->AddRef();
            garbage.push_back(o);
        }
    // Lists that keep no references must not go on naming what goes now, cycles included.
    if (!garbage.empty() || !unheld.empty()) {
        std::unordered_set<CObject*> going(garbage.begin(), garbage.end());
        going.insert(unheld.begin(), unheld.end());
        for (CObject* o : objects) {
            if (going.count(o) || !o->IsA(kCObjectListClassTag)) continue;
            auto* l = static_cast<CObjectList*>(o);
            if (l->KeepUseCounts()) continue;
            for (int32_t i = 1; i <= l->Count(); ++i)
                if (going.count(l->At(i))) l->ReplaceAt(i, nullptr);
        }
    }
    // The caller's references, newest first: an object may own those it brought in.
    for (auto o = given.rbegin(); o != given.rend(); ++o)
        if (*o) (*o)->Release();
    std::vector<CObject*> cut;
    for (const std::vector<CObject*>* group : {&garbage, &unheld})
        for (CObject* g : *group)
            for (const TCountedRef& r : refs[g]) {
                if (r.slot) {
                    *r.slot = nullptr;
                    cut.push_back(r.target);
                } else if (!r.list->IsA(kCIndexToObjectListClassTag)) {
                    r.list->ReplaceAt(r.index, nullptr); // gives the list's reference back
                }
            }
    for (CObject* t : cut)
        t->Release();
    for (auto g = garbage.rbegin(); g != garbage.rend(); ++g)
        (*g)->Release();
}
