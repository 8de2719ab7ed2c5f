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
#include "core/persistence/cluster_references.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/cluster_walk.h"
#include "core/persistence/docu_class_list.h"
#include "core/persistence/object_index_table.h"

#include <algorithm>
#include <vector>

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
        // A field that holds no counted reference (a selection's owner object, an undo
        // record's text) has none to give back: counting it would release that object once
        // more than it was held.
        if (!(f.kindFlags & kFieldObjectPtr) || list->FieldUncounted(f.fieldTag)) continue;
        for (int32_t k = 0; k < n; ++k) {
            auto** slot = reinterpret_cast<CObject**>(instance + f.offset + k * sizeof(void*));
            if (*slot) out->push_back({slot, nullptr, 0, *slot});
        }
    }
}

// What letting go needs of a class: where its counted pointers lie when every one is a plain
// field (none in an embedded structure), and whether it is an object list. Worked out at the
// first object of the class, not again for each of its objects, and kept under the class
// list's stamp, which moves on at every change of the registered classes and fields and is
// never shared by two class lists.
struct TRefPlan {
    uint64_t stamp = 0;
    const TClass* cls = nullptr;
    bool plain = false;
    bool objectList = false;
    std::vector<int32_t> slots; // offsets of the counted pointer slots in an instance
};

void MakeRefPlan(const CClassList* list, const CObject* o, TRefPlan* plan) {
    // Stamped once it is whole: a plan whose making failed is made again at the next ask.
    plan->stamp = 0;
    plan->cls = o->Class();
    plan->objectList = o->IsA(kCObjectListClassTag);
    plan->plain = true;
    plan->slots.clear();
    for (const TFieldRecord& f : RegisteredFields(list, plan->cls->classIndex)) {
        if (f.kindFlags & kFieldEmbedded) {
            plan->plain = false;
            plan->slots.clear();
            break;
        }
        if (!(f.kindFlags & kFieldObjectPtr) || list->FieldUncounted(f.fieldTag)) continue;
        const int32_t n = std::max<int32_t>(f.count, 1);
        for (int32_t k = 0; k < n; ++k)
            plan->slots.push_back(f.offset + k * static_cast<int32_t>(sizeof(void*)));
    }
    plan->stamp = list->Stamp();
}

// The plan last answered, while its class and the class list's stamp are the asker's: a
// document's close lets go of its components' heads one after another, nearly all of one
// class, each in a pass of its own.
struct TLastPlan {
    uint64_t stamp = 0;
    const TClass* cls = nullptr; // null: none
    const TRefPlan* plan = nullptr;
};
constinit TLastPlan sLastPlan;

[[gnu::noinline]] const TRefPlan& FindRefPlan(const CClassList* list, const CObject* o,
                                              const TClass* cls) {
    static std::vector<TRefPlan> sPlans; // by class index
    static TRefPlan sLoose;              // a class outside the list's records
    // Forgotten first: a growth of the plans moves them, and making one may fail.
    sLastPlan.cls = nullptr;
    const int32_t classIndex = cls->classIndex;
    if (classIndex < 1 || classIndex > list->Count()) {
        MakeRefPlan(list, o, &sLoose); // made again at each ask
        return sLoose;
    }
    if (sPlans.size() <= static_cast<size_t>(classIndex))
        sPlans.resize(static_cast<size_t>(classIndex) + 1);
    TRefPlan& plan = sPlans[static_cast<size_t>(classIndex)];
    if (plan.stamp != list->Stamp() || plan.cls != cls) MakeRefPlan(list, o, &plan);
    sLastPlan = {plan.stamp, cls, &plan};
    return plan;
}

const TRefPlan& RefPlanOf(const CClassList* list, const CObject* o) {
    const TClass* cls = o->Class();
    if (cls == sLastPlan.cls && list->Stamp() == sLastPlan.stamp) return *sLastPlan.plan;
    return FindRefPlan(list, o, cls);
}

// Calls `f` for each counted reference that an object holds, while `f` answers true; false
// when `f` stopped it.
template <class F>
bool EachCountedRef(const CClassList* list, CObject* o, F&& f) {
    const TRefPlan& plan = RefPlanOf(list, o);
    auto* instance = reinterpret_cast<uint8_t*>(o);
    if (plan.plain) {
        for (const int32_t offset : plan.slots) {
            auto** slot = reinterpret_cast<CObject**>(instance + offset);
            if (*slot && !f(TCountedRef{slot, nullptr, 0, *slot})) return false;
        }
    } else {
        std::vector<TCountedRef> collected;
        CollectRefs(list, instance, plan.cls->classIndex, &collected, 0);
        for (const TCountedRef& r : collected)
            if (!f(r)) return false;
    }
    if (plan.objectList) {
        auto* l = static_cast<CObjectList*>(o);
        if (l->KeepUseCounts()) {
            const CObjectList::TReader reader(l);
            for (int32_t i = 1; i <= reader.Count(); ++i)
                if (CObject* t = reader.At(i); t && !f(TCountedRef{nullptr, l, i, t})) return false;
        }
    }
    return true;
}

// Appends the counted references that an object holds on objects of the same cluster (its
// CObject::ClusterKey).
void AppendCountedRefs(const CClassList* list, CObject* o, const void* cluster,
                       std::vector<TCountedRef>* refs) {
    EachCountedRef(list, o, [&](const TCountedRef& r) {
        if (r.target->ClusterKey() == cluster) refs->push_back(r);
        return true;
    });
}

// One object that holds no counted reference within its cluster (a component's head, say)
// can be in no cycle and keeps nothing of the cluster alive: its reference goes back as the
// whole pass would give it, without the pass's tables. False when it holds such a reference.
// Told without gathering its references: the first one within the cluster (`itsCluster`, the
// object's ClusterKey) answers.
bool ReleasedAlone(const CClassList* list, CObject* only, const void* itsCluster) {
    if (itsCluster && !EachCountedRef(list, only, [&](const TCountedRef& r) {
            return r.target->ClusterKey() != itsCluster;
        }))
        return false;
    only->Release();
    return true;
}

// The objects below a head that only the caller holds, when each of them is held by just the
// one counted reference that leads to it (a pointer, or an element of an object list that keeps
// its references: a chain, a tree of parts, a list of parts) and none is an index list or has
// an embedded structure: nothing outside holds any of them and none can be in a cycle, so the
// whole pass would let all of them go. They go in the order it lets them go, newest first, each
// with its own pointers cut (the lists' elements are cut before any goes, each pointer just
// before the object it names goes: no destructor meets a pointer to an object gone). Unlike the
// pass, which cuts every pointer before any object goes, the older objects' pointers to older
// objects still alive are not yet cut while a newer one is destroyed: safe, as every pointer
// not yet cut names an object still alive. The pass's own
// reference on each object and the references of the cut pointers, taken and given back in
// pairs while every count stays above one, are left out; an object named by a list keeps the
// pass's reference while the list gives its own back, as in the pass. False, with nothing
// changed, when the objects are not such a tree.
bool ReleasedAsTree(const CClassList* list, CObject* head) {
    Sorvex::IItemRecord* record = head->ClusterItem();
    if (!record || head->RefCount() != 1) return false;
    // Each object in the order the pass enters them, with the pointer that leads to it; null
    // for the head and for an object that a list names (its list and element beside, in turn).
    struct TBranch {
        CObject* object;
        CObject** slot;
    };
    struct TElement {
        CObjectList* holder;
        int32_t element;
    };
    std::vector<TBranch> tree{{head, nullptr}};
    std::vector<TElement> elements;
    // Nothing runs during the walk that could change the registered classes: the plan of the
    // last class met holds for the next object of that class.
    const TClass* lastClass = nullptr;
    const TRefPlan* plan = nullptr;
    for (size_t i = 0; i < tree.size(); ++i) {
        CObject* o = tree[i].object;
        auto* instance = reinterpret_cast<uint8_t*>(o);
        if (const TClass* cls = o->Class(); cls != lastClass) {
            plan = &RefPlanOf(list, o);
            lastClass = cls;
        }
        if (!plan->plain) return false;
        for (const int32_t offset : plan->slots) {
            auto** slot = reinterpret_cast<CObject**>(instance + offset);
            CObject* target = *slot;
            if (!target || target->ClusterItem() != record) continue;
            if (target->RefCount() != 1) return false;
            tree.push_back({target, slot});
        }
        if (!plan->objectList) continue;
        // An index list owns its objects' references (the pass leaves them to it); a list
        // that keeps none names objects that it does not hold.
        auto* l = static_cast<CObjectList*>(o);
        if (!l->KeepUseCounts()) continue;
        if (l->IsA(kCIndexToObjectListClassTag)) return false;
        const CObjectList::TReader reader(l);
        for (int32_t k = 1; k <= reader.Count(); ++k) {
            CObject* target = reader.At(k);
            if (!target || target->ClusterItem() != record) continue;
            if (target->RefCount() != 1) return false;
            tree.push_back({target, nullptr});
            elements.push_back({l, k});
        }
    }
    // No count falls to zero while the references are cut (the pass's reference stays on each
    // object a list named), so the order of the cuts shows nothing: each list's elements are
    // emptied with one access of its storage, the list's reference passing to the pass's.
    std::vector<int32_t> run;
    for (size_t k = 0; k < elements.size();) {
        CObjectList* holder = elements[k].holder;
        run.clear();
        for (; k < elements.size() && elements[k].holder == holder; ++k)
            run.push_back(elements[k].element);
        holder->TakeElements(run.data(), run.size());
    }
    // A pointer is cut just before its object goes: its holder, entered before it, goes after
    // it, and every pointer of an object that goes was cut with the newer object it named. No
    // pass of its own over every holder: a large cluster's objects are taken from memory once
    // fewer.
    for (auto b = tree.rbegin(); b != tree.rend(); ++b) {
        if (b->slot) *b->slot = nullptr;
        b->object->Release();
    }
    return true;
}

} // namespace

void CClassList::ReleaseClusterHead(CObject* head) {
    if (!head) return;
    const void* record = head->ClusterKey();
    const TReleasePass pass(this, record);
    if (!ReleasedAlone(this, head, record) && !ReleasedAsTree(this, head)) ReleaseObjects({head});
}

int32_t CClassList::ReleaseTakenOut(CObject* object) {
    int32_t left = 0;
    LetGoOf({object}, TLetGo::kTaken, &left);
    return left;
}

int32_t CClassList::ReleaseTakenOut(const std::vector<CObject*>& objects) {
    int32_t left = 0;
    LetGoOf(objects, TLetGo::kTaken, &left);
    return left;
}

int32_t CClassList::CountedRefsWithin(CObject* object) const {
    const void* cluster = object->ClusterKey();
    int32_t n = 0;
    EachCountedRef(this, object, [&](const TCountedRef& r) {
        if (r.target->ClusterKey() == cluster) ++n;
        return true;
    });
    return n;
}

void CClassList::ReleaseObjects(const std::vector<CObject*>& given) {
    LetGoOf(given, TLetGo::kListsOwnGiven, nullptr);
}

void CClassList::ReleaseTakenReferences(const std::vector<CObject*>& given) {
    LetGoOf(given, TLetGo::kTaken, nullptr);
}

bool CClassList::ReleaseReadReferences(const std::vector<CObject*>& given) {
    return LetGoOf(given, TLetGo::kRead, nullptr);
}

bool CClassList::LetGoOf(const std::vector<CObject*>& given, TLetGo how, int32_t* leftOfFirst) {
    if (leftOfFirst) *leftOfFirst = 0;
    if (given.empty() || (given.size() == 1 && !given.front())) return true;
    // The objects' cluster item, or the closed cluster they stay in.
    const void* record = nullptr;
    const CObject* keyed = nullptr;
    for (CObject* o : given)
        if (o && (record = o->ClusterKey()) != nullptr) {
            keyed = o;
            break;
        }
    // A closed cluster whose last object goes in the pass lives on until the pass ends: its
    // address, the pass's key, must not name a new one meanwhile.
    const CObject::TClosedClusterPin pin(keyed);
    const TReleasePass pass(this, record);
    CObject* const first = given.front();
    const int32_t firstBefore = first ? first->RefCount() : 0;
    // With one object given, `record` is its own.
    if (given.size() == 1 && ReleasedAlone(this, first, record)) {
        if (leftOfFirst) *leftOfFirst = firstBefore - 1;
        return true;
    }
    // The objects reached through counted references within the cluster, each by its place in
    // `objects`, and how many of the references each one has come from inside (the caller's
    // included). Those that nothing outside holds, directly or through another held one, would
    // keep each other alive in a cycle: their references to one another are cut before they go.
    // Places are found through a flat table (index = place + 1): a node-based map cost an
    // allocation per object, and a cluster read or let go enters every one of its objects.
    std::vector<CObject*> objects;
    std::vector<int32_t> inside;
    TObjectIndexTable place;
    auto placeOf = [&](const CObject* o) { return static_cast<size_t>(place.Find(o) - 1); };
    auto enter = [&](CObject* o) {
        size_t at = static_cast<size_t>(place.Find(o));
        if (at == 0) {
            objects.push_back(o);
            inside.push_back(0);
            at = objects.size();
            place.Insert(o, static_cast<int32_t>(at));
        }
        ++inside[at - 1];
        return at - 1;
    };
    for (CObject* o : given)
        if (o) enter(o);
    // The counted references of the object at place i are refs[begin[i]] up to begin[i + 1],
    // their targets at the places targets[] beside them.
    std::vector<TCountedRef> refs;
    std::vector<size_t> targets;
    std::vector<size_t> begin;
    for (size_t i = 0; record && i < objects.size(); ++i) {
        begin.push_back(refs.size());
        AppendCountedRefs(this, objects[i], record, &refs);
        for (size_t k = begin.back(); k < refs.size(); ++k)
            targets.push_back(enter(refs[k].target));
    }
    begin.resize(objects.size() + 1, refs.size());
    // An index list owns every reference of its objects: they live exactly as long as a
    // living list holds them, and go with the list's destructor.
    std::vector<char> listOwned(objects.size(), 0);
    for (size_t k = 0; k < refs.size(); ++k)
        if (refs[k].list && refs[k].list->IsA(kCIndexToObjectListClassTag))
            listOwned[targets[k]] = 1;
    // When the caller's references on objects in an index list are the list's own (a head in
    // its own list), the list's destructor would take them too: such clusters are left to the
    // ordinary counts.
    bool ownedGiven = false;
    for (CObject* o : given)
        if (how == TLetGo::kListsOwnGiven && o && listOwned[placeOf(o)]) ownedGiven = true;
    std::vector<char> alive(objects.size(), 0);
    std::vector<size_t> held;
    // A read's head is its cluster's, whatever an index list of the cluster says of it.
    if (how == TLetGo::kRead && first) held.push_back(placeOf(first));
    for (size_t i = 0; i < objects.size(); ++i)
        if (!record || (objects[i]->RefCount() > inside[i] && !listOwned[i])) held.push_back(i);
    for (size_t h = 0; h < held.size(); ++h) {
        const size_t i = held[h];
        if (alive[i]) continue;
        alive[i] = 1;
        for (size_t k = begin[i]; k < begin[i + 1]; ++k)
            held.push_back(targets[k]);
    }
    // An index list that goes takes every reference of its objects: one of them that stays
    // would be destroyed under its holders. A read refuses such a cluster before any change.
    if (how == TLetGo::kRead)
        for (size_t i = 0; i < objects.size(); ++i) {
            if (alive[i]) continue;
            for (size_t k = begin[i]; k < begin[i + 1]; ++k)
                if (refs[k].list && alive[targets[k]] &&
                    refs[k].list->IsA(kCIndexToObjectListClassTag))
                    return false;
        }
    // Everything the cutting needs is made before the first count changes: a release may run
    // in a destructor, and memory that runs out must leave every count as it was.
    std::vector<size_t> garbage; // each with a reference of this pass
    std::vector<size_t> unheld;  // garbage as well, but owned by an index list
    std::vector<char> going(objects.size(), 0);
    for (size_t i = 0; i < objects.size(); ++i)
        if (!ownedGiven && !alive[i]) going[i] = 1;
    garbage.reserve(objects.size());
    unheld.reserve(objects.size());
    std::vector<CObject*> cut;
    cut.reserve(refs.size());
    // Lists that keep no references must not go on naming what goes now, cycles included (they
    // name what nothing outside reaches: one left by a failure here is seen by no one).
    if (std::find(going.begin(), going.end(), 1) != going.end()) {
        auto goes = [&](CObject* o) {
            const int32_t at = place.Find(o);
            return at != 0 && going[static_cast<size_t>(at - 1)];
        };
        for (size_t i = 0; i < objects.size(); ++i) {
            CObject* o = objects[i];
            if (going[i] || !o->IsA(kCObjectListClassTag)) continue;
            auto* l = static_cast<CObjectList*>(o);
            if (l->KeepUseCounts()) continue;
            ReplaceInLooseList(l, goes);
        }
    }
    for (size_t i = 0; i < objects.size(); ++i)
        if (going[i]) {
            if (listOwned[i]) {
                unheld.push_back(i);
                continue;
            }
            objects[i]->AddRef();
            garbage.push_back(i);
        }
    // The caller's references, newest first: an object may own those it brought in.
    for (auto o = given.rbegin(); o != given.rend(); ++o)
        if (*o) (*o)->Release();
    for (const std::vector<size_t>* group : {&garbage, &unheld})
        for (const size_t g : *group)
            for (size_t k = begin[g]; k < begin[g + 1]; ++k) {
                const TCountedRef& r = refs[k];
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
        objects[*g]->Release();
    // A first object given alone that stays is reached from one held outside, and so is every
    // object of the pass (all reached from it): nothing went but the caller's reference. Its
    // count is told without reading it after the releases, whose destructors might end it.
    if (leftOfFirst && first && !going[placeOf(first)]) *leftOfFirst = firstBefore - 1;
    return true;
}

bool ClusterHoldsReferenceCycle(CObject* head) {
    Sorvex::IItemRecord* record = head ? head->ClusterItem() : nullptr;
    if (!record || !gClassList) return false;
    // A depth-first walk: an object met again while it is still on the walk's path closes a
    // cycle. Each object is entered once, its references in a flat list beside the path.
    enum : uint8_t { kOnPath = 1, kDone = 2 };
    std::vector<CObject*> objects;
    std::vector<uint8_t> marks;
    TObjectIndexTable place;
    std::vector<TCountedRef> refs;
    struct TStep {
        size_t object;
        size_t next; // the next of its references in `refs`
        size_t end;
    };
    std::vector<TStep> path;
    auto enter = [&](CObject* o) {
        objects.push_back(o);
        marks.push_back(kOnPath);
        place.Insert(o, static_cast<int32_t>(objects.size()));
        const size_t first = refs.size();
        AppendCountedRefs(gClassList, o, record, &refs);
        path.push_back({objects.size() - 1, first, refs.size()});
    };
    enter(head);
    while (!path.empty()) {
        TStep& step = path.back();
        if (step.next == step.end) {
            marks[step.object] = kDone;
            path.pop_back();
            continue;
        }
        CObject* target = refs[step.next++].target;
        const int32_t at = place.Find(target);
        if (at == 0) {
            enter(target);
        } else if (marks[static_cast<size_t>(at - 1)] == kOnPath) {
            return true;
        }
    }
    return false;
}
