#include "core/resources/resource_iterator.h"

#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"

TResourceIterator::TResourceIterator(uint32_t t, bool) : type(t) {
    Reset();
}

TResourceIterator::TResourceIterator(uint32_t t, CDomain* domain, bool)
    : type(t), onlyDomain(domain ? domain : BaseDomain()) {
    Reset();
}

TResourceIterator::TResourceIterator(uint32_t t, CWinResContainer* file) : type(t), onlyFile(file) {
    if (CItemContainer* container = ResFileContainer(onlyFile)) container->AddRef();
    Reset();
}

TResourceIterator::~TResourceIterator() {
    if (CItemContainer* container = ResFileContainer(onlyFile)) container->Release();
}

void TResourceIterator::Reset() {
    domainIndex = 0;
    fileDone = false;
    ids.clear();
    nextId = 0;
    currentId = 0;
    currentDomain = nullptr;
    currentFile = nullptr;
}

void TResourceIterator::SkipBaseDomain() {
    if (!onlyDomain && !onlyFile && domainIndex < 1) domainIndex = 1;
}

bool TResourceIterator::NextDomain() {
    ids.clear();
    nextId = 0;
    if (onlyFile || onlyDomain) {
        if (fileDone) return false;
        fileDone = true;
        currentDomain = onlyDomain;
        currentFile = onlyFile ? onlyFile : DomainResFile(onlyDomain);
        ids = ResourceIds(currentFile, type);
        return true;
    }
    // Slots of unloaded modules are passed over.
    while (++domainIndex <= DomainCount()) {
        CDomain* domain = DomainAt(domainIndex);
        if (!domain) continue;
        currentDomain = domain;
        currentFile = DomainResFile(domain);
        ids = ResourceIds(currentFile, type);
        return true;
    }
    return false;
}

bool TResourceIterator::Advance() {
    while (nextId >= ids.size())
        if (!NextDomain()) return false;
    currentId = ids[nextId++];
    return true;
}

bool TResourceIterator::PlusPlus(RItem& item) {
    while (Advance()) {
        // A record met in a domain's walk names that domain in its resource specification.
        RItem found(currentDomain
                        ? AcquireDomainResourceItem(currentFile, currentDomain, type, currentId)
                        : AcquireResourceItem(currentFile, type, currentId));
        if (found.IsEmpty()) continue;
        item = found;
        return true;
    }
    return false;
}

bool TResourceIterator::More() {
    if (nextId < ids.size()) return true;
    if (onlyFile || onlyDomain) return false;
    for (int32_t i = domainIndex + 1; i <= DomainCount(); ++i) {
        CDomain* domain = DomainAt(i);
        if (domain && !ResourceIds(DomainResFile(domain), type).empty()) return true;
    }
    return false;
}

void TResourceIterator::GetCurResSpec(TResSpec* spec, bool byFile) const {
    spec->id = currentId;
    if (byFile || !currentDomain) {
        spec->file = currentFile;
        spec->domain = nullptr;
    } else {
        spec->file = nullptr;
        spec->domain = currentDomain;
    }
}
