#include "core/lists/transfer_cache.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/kernel/parameter_record.h"

TClass CTransferCache::sClass(kCTransferCacheClassTag, kCList32ClassTag, 0,
                              &CTransferCache::RegisterClass);

namespace {

constexpr int32_t kUnknown = -1;
constexpr uint32_t kCacheObjectPointerType = 0x3C052;
constexpr uint32_t kTypeTagValue = 0x3E800;
constexpr uint32_t kParamChangeCode = 0x3B017;

uintptr_t HandleListChange(CObject* self, uintptr_t sender, uintptr_t info) {
    return static_cast<uint32_t>(static_cast<CTransferCache*>(self)->ListChange(
        reinterpret_cast<CObject*>(sender), reinterpret_cast<TListChangeInfo*>(info)));
}

uintptr_t HandleChanged(CObject* self, uintptr_t sender, uintptr_t change) {
    return static_cast<uint32_t>(static_cast<CTransferCache*>(self)->ChangedNotification(
        reinterpret_cast<CObject*>(sender), static_cast<uint32_t>(change)));
}

} // namespace

void CTransferCache::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CTransferCache), nullptr);
    int32_t at = RegisterMethod(&sClass, kMsgListChange, &HandleListChange);
    AddParameter(&sClass, at, kParamSender, kCacheObjectPointerType, 0, 4, 0);
    AddParameter(&sClass, at, kElemListChange, kTypeListChangePtr, 0, 4, 0);
    at = RegisterMethod(&sClass, kMsgChanged, &HandleChanged);
    AddParameter(&sClass, at, kParamSender, kCacheObjectPointerType, 0, 4, 0);
    AddParameter(&sClass, at, kParamChangeCode, kTypeTagValue, kParamOptional, 4, 0);
}

CTransferCache::CTransferCache(const CObject* owner, CList* target_)
    : CList32(owner, 1, 0, 0, kTypeIndex), target(target_) {}

CTransferCache::~CTransferCache() {
    if (Filter()) LastFilterCall();
    if (source) source->RemoveObserver(this);
    source = nullptr;
}

int32_t CTransferCache::Transfer(CList* from, int32_t index, uint32_t value, bool* created) {
    if (created) *created = false;
    if (index == 0) return 0;
    if (const int32_t cached = Lookup(from, index); cached > 0) return cached;
    int32_t answer = 0;
    if (TListFilter filter = target ? target->Filter() : nullptr) {
        TListTransferFilterData d;
        d.list = target;
        d.source = from;
        d.sourceIndex = index;
        d.value = value;
        if (filter(reinterpret_cast<TListFilterData*>(&d))) {
            answer = d.result;
            if (created) *created = true;
        }
    }
    Add(from, index, answer);
    return answer;
}

int32_t CTransferCache::TransferFor(CTransferCache** slot, CList* target, CList* source,
                                    int32_t index, uint32_t value, bool* created) {
    if (!*slot) *slot = new CTransferCache(target, target);
    return (*slot)->Transfer(source, index, value, created);
}

int32_t CTransferCache::Lookup(CList* from, int32_t index) {
    if (!from || from != source || index < 1 || index > Count()) return 0;
    const int32_t entry = At(index);
    return entry >= 0 ? entry : 0;
}

void CTransferCache::Forget() {
    if (source) source->RemoveObserver(this);
    source = nullptr;
    SetArrayCount(0, 0);
}

void CTransferCache::Add(CList* from, int32_t index, int32_t targetIndex) {
    if (index < 1) return;
    if (from != source) {
        Forget();
        source = from;
        if (source) source->AddObserver(this);
    }
    if (index > Count()) {
        const int32_t old = Count();
        SetArrayCount(index, 0);
        for (int32_t i = old + 1; i <= index; ++i)
            ReplaceAt(i, kUnknown);
    }
    ReplaceAt(index, targetIndex);
}

void CTransferCache::Remove(int32_t targetIndex) {
    for (int32_t i = Find(targetIndex, 0); i; i = Find(targetIndex, i))
        ReplaceAt(i, kUnknown);
}

int32_t CTransferCache::ListChange(CObject* sender, TListChangeInfo* info) {
    if (sender != source) return 0;
    for (TListChangeInfo* r = TListChangeInfo::FirstChange(info); r; r = r->newer) {
        switch (r->kind) {
        case kListChangeAdded:
            break;
        case kListChangeFreed:
        case kListChangeElement:
            if (r->index >= 1 && r->index <= Count()) ReplaceAt(r->index, kUnknown);
            break;
        default:
            Forget();
            return 0;
        }
    }
    return 0;
}

int32_t CTransferCache::ChangedNotification(CObject* sender, uint32_t change) {
    if (change == kNoticeDeleted && sender && sender == source) {
        Forget();
        return 0;
    }
    return kStatusPassToBase;
}
