/*
 * Forwards a resource walk to an iteration object obtained from NewResourceIteration, which holds
 * the position and does the searching. The constructors differ only in the scope they request.
 * Forwarding methods accept a null iteration and then report an empty walk. ForEachResourceBytes
 * builds on the same walk and adds locking and error handling for each resource.
 */
#include "core/resources/resource_iterator.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"

TResourceIterator::TResourceIterator(uint32_t type, bool)
    : iteration(NewResourceIteration(type, true, nullptr, nullptr)) {}

// A null domain means the base domain, not a walk over every domain.
TResourceIterator::TResourceIterator(uint32_t type, CDomain* domain, bool)
    : iteration(NewResourceIteration(type, false, domain ? domain : BaseDomain(), nullptr)) {}

TResourceIterator::TResourceIterator(uint32_t type, CWinResContainer* file)
    : iteration(NewResourceIteration(type, false, nullptr, file)) {}

// The iteration belongs to this object alone, and deleting a null one is harmless.
TResourceIterator::~TResourceIterator() {
    delete iteration;
}

bool TResourceIterator::PlusPlus(RItem& item) {
    return iteration && iteration->PlusPlus(item);
}

bool TResourceIterator::More() {
    return iteration && iteration->More();
}

void TResourceIterator::Reset() {
    if (iteration) iteration->Reset();
}

void TResourceIterator::SkipBaseDomain() {
    if (iteration) iteration->SkipBaseDomain();
}

int16_t TResourceIterator::CurrentResId() const {
    return iteration ? iteration->CurrentResId() : 0;
}

CDomain* TResourceIterator::CurrentDomain() const {
    return iteration ? iteration->CurrentDomain() : nullptr;
}

CWinResContainer* TResourceIterator::CurrentResFileRef() const {
    return iteration ? iteration->CurrentResFile() : nullptr;
}

// Fills in at most one of file and domain, so the spec has a single scope.
void TResourceIterator::GetCurResSpec(TResSpec* spec, bool byFile) const {
    spec->id = CurrentResId();
    CDomain* domain = CurrentDomain();
    if (byFile || !domain) {
        spec->file = CurrentResFileRef();
        spec->domain = nullptr;
    } else {
        spec->file = nullptr;
        spec->domain = domain;
    }
}

void ForEachResourceBytes(uint32_t type,
                          const std::function<void(const uint8_t* bytes, int32_t size)>& read) {
    TResourceIterator resources(type, false);
    RItem item;
    while (resources.PlusPlus(item)) {
        if (!item.IsEmpty()) {
            THandle h;
            const int32_t size = item.Size();
            item.Lock(&h, false);
            try {
                // Null or zero-length data is skipped without calling `read`. The pointer is valid
                // only during the call, because the item is unlocked right after it.
                if (const uint8_t* bytes = h.Lock(); bytes && size > 0) read(bytes, size);
            } catch (CException* e) {
                e->Release();
            }
            item.Unlock(&h, false);
        }
        // Drops the reference before the next step, so an earlier resource is not held while the
        // walk moves on.
        item = RItem();
    }
}
