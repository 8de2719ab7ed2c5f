#include "core/ind_list.h"

#include "core/class_list.h"
#include "core/exception.h"
#include "core/handle.h"
#include "core/list_companions.h"
#include "core/list_value.h"
#include "core/parameter_record.h"
#include "core/value.h"

#include <cstring>

TClass CIndList::sClass(kCIndListClassTag, kCList32ClassTag, 0, &CIndList::RegisterClass);

namespace {

constexpr uint32_t kTypeObjectPointer = 0x3C052;
constexpr uint32_t kTypeChangeCode = 0x3E800;
constexpr uint32_t kStatusNotMine = 0x0003B018;
constexpr uint16_t kSortingFlags = kListKeepSorted | kListBinarySearch | kListOrderSettled;
constexpr uint16_t kChainObserved = 0x0200;
constexpr uint16_t kChainLookup = 0x0100;

uintptr_t ListChangeHandler(CObject* self, uintptr_t sender, uintptr_t info) {
    return static_cast<uint32_t>(static_cast<CIndList*>(self)->ListChange(
        reinterpret_cast<CObject*>(sender), reinterpret_cast<TListChangeInfo*>(info)));
}

uintptr_t ChangedHandler(CObject* self, uintptr_t sender, uintptr_t change) {
    return static_cast<uint32_t>(static_cast<CIndList*>(self)->ChangedNotification(
        reinterpret_cast<CObject*>(sender), static_cast<uint32_t>(change)));
}

// Clears the sorting flags for the life of the holder and puts them back.
class TSortingSuspender {
public:
    explicit TSortingSuspender(CList* list) : list(list), saved(list->ListFlags() & kSortingFlags) {
        list->ClearListFlags(kSortingFlags);
    }
    ~TSortingSuspender() {
        list->ClearListFlags(kSortingFlags);
        list->SetListFlags(saved);
    }
    TSortingSuspender(const TSortingSuspender&) = delete;
    TSortingSuspender& operator=(const TSortingSuspender&) = delete;

private:
    CList* list;
    uint16_t saved;
};

} // namespace

void CIndList::RegisterClass() {
    // Index lists are not stored: no constructor, only the two notice handlers.
    const int32_t change = RegisterMethod(&sClass, kMsgListChange,
                                          reinterpret_cast<TGenericFunction>(&ListChangeHandler));
    AddParameter(&sClass, change, kParamSender, kTypeObjectPointer, 0, sizeof(void*), 0);
    AddParameter(&sClass, change, kElemListChange, kTypeListChangePtr, 0, sizeof(void*), 0);
    const int32_t changed =
        RegisterMethod(&sClass, kMsgChanged, reinterpret_cast<TGenericFunction>(&ChangedHandler));
    AddParameter(&sClass, changed, kParamSender, kTypeObjectPointer, 0, sizeof(void*), 0);
    AddParameter(&sClass, changed, kElemDirectObject, kTypeChangeCode, kParamOptional, 4, 0);
}

CIndList::CIndList(const CObject* owner, CList* list, int32_t capacity, uint16_t flags_,
                   int32_t refCon, int sizeHint)
    : CList32(owner, capacity, sizeHint,
              static_cast<uint16_t>(flags_ | ((flags_ & kChainObserved) ? kChainLookup : 0)),
              kTypeIndex) {
    SetRefCon(refCon);
    if (list) {
        list->AddRef();
        observed = list;
        Observe(list, true);
    }
}

CIndList::~CIndList() {
    if (Filter()) LastFilterCall();
    if (CList* old = observed) {
        observed = nullptr;
        Observe(old, false);
        old->Release();
    }
}

void CIndList::Observe(CList* list, bool observe) {
    if (!list) return;
    if (observe)
        list->AddObserver(this);
    else
        list->RemoveObserver(this);
}

bool CIndList::TestInsert(CList* list, int32_t index, int kind) {
    if (!list || index < 1 || index > list->Count()) return false;
    if (!Filter()) return true;
    TIndListTestData d;
    d.list = this;
    d.observed = list;
    d.index = index;
    d.kind = kind;
    if (Filter()(reinterpret_cast<TListFilterData*>(&d))) return d.result;
    return true;
}

// ---- element operations go to the observed list ----

int32_t CIndList::VInsertBefore(int32_t index, const TValue* value, bool unsorted) {
    if (!observed) ThrowError(kStatusMissing);
    const int32_t at = (index >= 1 && index <= Count()) ? At(index) : observed->Count() + 1;
    return observed->VInsertBefore(at, value, unsorted);
}

bool CIndList::VReplaceAt(int32_t index, const TValue* value) {
    if (!observed) ThrowError(kStatusMissing);
    CheckIndex(index);
    return observed->VReplaceAt(At(index), value);
}

void CIndList::VGetAt(int32_t index, TValue* out) {
    if (!observed) ThrowError(kStatusMissing);
    CheckIndex(index);
    observed->VGetAt(At(index), out);
}

void CIndList::DeleteAt(int32_t index) {
    if (!observed || index < 1 || index > Count()) return;
    observed->DeleteAt(At(index));
}

void CIndList::Compare(TListCompareFilterData* d) {
    if (CompareFilter(d)) return;
    auto read = [](const TListOperand& o) {
        int32_t v = 0;
        if (o.handle && !o.handle->IsEmpty() && o.size >= 4) std::memcpy(&v, o.handle->Lock(), 4);
        return v;
    };
    const int32_t a = read(d->first), b = read(d->second);
    if (a == b) {
        d->result = kCompareEqual;
        return;
    }
    if (!observed || (observed->ListFlags() & (kListKeepSorted | kListOrderSettled)) ==
                         (kListKeepSorted | kListOrderSettled)) {
        d->result = a < b ? kCompareBefore : kCompareAfter;
        return;
    }
    const uint16_t c = observed->CompareElements(a, b);
    // Equal elements keep the observed order, so that the view has one order.
    d->result = (c & kCompareEqual) ? (a < b ? kCompareBefore : kCompareAfter) : c;
}

int32_t CIndList::GetProperty(uint32_t tag, TValue* out, const TValue* part, bool flag) {
    const int32_t filtered = GetPropertyWithFilter(tag, out, part);
    // Without a filter that answers, the list answers itself.
    if (filtered != kStatusRefused && filtered != kStatusNotHandled) return filtered;
    const int32_t own = CObject::GetProperty(tag, out, part, flag);
    if ((own != kStatusNotHandled && own != kStatusRefused) || !observed) return own;
    if (!part) return observed->GetProperty(tag, out, nullptr, flag);
    const int32_t index = PartCodeToIndex(part);
    if (index < 1 || index > Count()) return kStatusNotHandled;
    TValue observedPart;
    SetListValue(&observedPart, kTypeIndex, static_cast<uint32_t>(At(index)));
    return observed->GetProperty(tag, out, &observedPart, flag);
}

// ---- keeping in step ----

void CIndList::SetObservedList(CList* list) {
    if (list != observed) {
        SetNoObserveList(list);
        Observe(list, true);
    }
    RebuildIndirection();
}

void CIndList::SetNoObserveList(CList* list) {
    if (list) list->AddRef();
    CList* old = observed;
    observed = list;
    if (old) {
        Observe(old, false);
        old->Release();
    }
}

void CIndList::RebuildIndirection() {
    if (!observed) {
        SetArrayCount(0, 0);
        NotifyAllChanged();
        return;
    }
    TSafeObjPtr keep(this);
    AddRef();
    if (ListFlags() & kIndListIncremental) {
        TListNotiSuspender suspender(this);
        for (int32_t p = Count(); p >= 1; --p)
            if (!TestInsert(observed, CList32::At(p), 0)) DeleteOwnAt(p);
        ClearListFlags(kListOrderSettled);
        Sort();
        for (int32_t i = 1; i <= observed->Count(); ++i)
            if (observed->ElementValid(i) && !Find(i, 0) && TestInsert(observed, i, 0))
                InsertInOrder(i);
        return;
    }
    TListNotiSuspender suspender(this);
    NotifyAllChanged();
    {
        TSortingSuspender unsorted(this);
        SetArrayCount(0, 0);
        for (int32_t i = 1; i <= observed->Count(); ++i)
            if (observed->ElementValid(i) && TestInsert(observed, i, 0))
                CList32::InsertBefore(Count() + 1, i, true);
    }
    // Back in the observed order; sorted again by this list's own order when next read.
    ClearListFlags(kListOrderSettled);
}

bool CIndList::InsDelInObs(int32_t at, int32_t delta) {
    bool deleted = false;
    TSortingSuspender unsorted(this);
    for (int32_t p = Count(); p >= 1; --p) {
        const int32_t index = CList32::At(p);
        if (index < at) continue;
        if (index < at - delta) {
            DeleteOwnAt(p);
            deleted = true;
        } else {
            CList32::ReplaceAt(p, index + delta);
        }
    }
    return deleted;
}

int32_t CIndList::ListChange(CObject* sender, TListChangeInfo* info) {
    if (!observed || sender != observed || !info) return static_cast<int32_t>(kStatusNotMine);
    TSafeObjPtr keep(this);
    AddRef();
    TListNotiSuspender suspender(this);
    const TListChangeInfo* newest = info;
    if ((ListFlags() & kIndListRebuildAlways) || newest->kind == kListChangeAll ||
        newest->kind == 1) {
        RebuildIndirection();
        if (newest->kind == kListChangeElement && !newest->older) {
            if (const int32_t p = Find(newest->index, 0))
                NotifyChangeAt(p, static_cast<uint32_t>(newest->second));
        }
        return 0;
    }
    for (TListChangeInfo* c = TListChangeInfo::FirstChange(info); c; c = c->newer) {
        const int32_t q = c->index;
        switch (c->kind) {
        case kListChangeInserted:
            InsDelInObs(q, +1);
            [[fallthrough]];
        case kListChangeAdded:
            if (!Find(q, 0) && TestInsert(observed, q, c->kind)) InsertInOrder(q);
            break;
        case kListChangeDeleted:
            InsDelInObs(q, -1);
            break;
        case kListChangeFreed:
            if (const int32_t p = Find(q, 0)) DeleteOwnAt(p);
            break;
        case kListChangeExchanged:
            // Without the application's queue the exchange is followed at once.
            RebuildIndirection();
            break;
        case kListChangeElement: {
            const int32_t p = Find(q, 0);
            const bool passes = TestInsert(observed, q, c->kind);
            if (p && passes) {
                ClearListFlags(kListOrderSettled);
                Sort();
                NotifyChangeAt(Find(q, 0), static_cast<uint32_t>(c->second));
            } else if (p) {
                DeleteOwnAt(p);
            } else if (passes) {
                InsertInOrder(q);
            }
            break;
        }
        default:
            RebuildIndirection();
            break;
        }
        if (c == newest) break;
    }
    return 0;
}

int32_t CIndList::ChangedNotification(CObject* sender, uint32_t change) {
    if (change != kNoticeDeleted) return kStatusNotHandled;
    if (sender && sender == observed) SetObservedList(nullptr);
    return 0;
}
