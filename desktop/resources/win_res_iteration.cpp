/*
 * Steps through the resources of one type by collecting a container's entries into a map sorted by
 * id and moving a cursor over it. When the cursor reaches the end in an all-domains walk, PlusPlus
 * collects the next domain's container and goes on; a walk over one container stops there. More
 * looks ahead without moving, and Reset returns to the state after construction.
 */
#include "desktop/resources/win_res_iteration.h"

#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "desktop/resources/resource_file.h"
#include "desktop/resources/resource_item_record.h"
#include "desktop/resources/win_res_container.h"

// The cursor can start at ids.end() because ids is declared, and so constructed, before it.
TWinResIteration::TWinResIteration(uint32_t t, bool)
    : type(t), allDomains(true), cursor(ids.end()) {}

TWinResIteration::TWinResIteration(uint32_t t, CDomain* domain, CWinResContainer* container)
    : type(t), allDomains(false), cursor(ids.end()) {
    // A given container wins: the domain argument is then ignored and onlyDomain stays null, so
    // CurrentDomain answers null as well.
    if (!container) {
        onlyDomain = domain ? domain : ::BaseDomain();
        container = onlyDomain ? DomainResFile(onlyDomain) : gAppResFile;
    }
    only = container;
    if (only) only->AddRef();
    Reset();
}

TWinResIteration::~TWinResIteration() {
    SetCurrent(nullptr);
    if (only) only->Release();
}

void TWinResIteration::SetCurrent(CWinResContainer* container) {
    // The collected entries belong to the container: it is kept while they are walked.
    if (container) container->AddRef();
    // The new container is referenced before the old one is released, so that Reset may pass the
    // same container again without destroying it.
    if (current) current->Release();
    current = container;
}

void TWinResIteration::Collect(CWinResContainer* container, CDomain* domain) {
    ids.clear();
    cursor = ids.end(); // a damaged table met below leaves nothing to walk
    SetCurrent(container);
    currentDomain = domain;
    // A null container gives an empty walk. If the first file has ids 5 and 2 and the second 5 and
    // 9, the walk is 2, 5, 9 with 5 from the first.
    for (size_t f = 0; container && f < container->FileCount(); ++f) {
        TResFileEntry* file = container->FileAt(f);
        if (TResTypeEntry* t = file->Type(type))
            for (TResEntry& entry : t->entries)
                ids.emplace(entry.id, TFound{file, &entry}); // the first file keeps its id
    }
    cursor = ids.begin();
}

bool TWinResIteration::NextDomain() {
    // Slots of unloaded modules are passed over.
    while (++domainIndex <= DomainCount()) {
        if (CDomain* domain = DomainAt(domainIndex)) {
            // True means that a domain was collected, not that it has resources of the type;
            // PlusPlus loops for that reason.
            Collect(DomainResFile(domain), domain);
            return true;
        }
    }
    return false;
}

bool TWinResIteration::PlusPlus(RItem& item) {
    currentId = 0;
    while (cursor == ids.end())
        if (!allDomains || !NextDomain()) return false;
    // The cursor moves last, so an exception while the record is made leaves the same id for the
    // next step.
    const auto& [id, found] = *cursor;
    XWinResItemRecord* record = current->AcquireItemRecord(found.first, found.second);
    record->SetDomain(currentDomain);
    item = RItem(record);
    currentId = id;
    ++cursor;
    return true;
}

bool TWinResIteration::More() {
    if (cursor != ids.end()) return true;
    if (!allDomains) return false;
    // Asks the domains ahead for their ids without collecting them, so the current position stays
    // valid.
    for (int32_t i = domainIndex + 1; i <= DomainCount(); ++i) {
        CDomain* domain = DomainAt(i);
        if (domain && !ResourceIds(DomainResFile(domain), type).empty()) return true;
    }
    return false;
}

void TWinResIteration::Reset() {
    currentId = 0;
    if (allDomains) {
        domainIndex = 0;
        ids.clear();
        cursor = ids.end();
        SetCurrent(nullptr);
        currentDomain = nullptr;
    } else {
        Collect(only, onlyDomain);
    }
}

void TWinResIteration::SkipBaseDomain() {
    if (!allDomains) return;
    // NextDomain counts up before it looks, so 1 here makes it continue at domain 2. Moving the
    // cursor to the end drops what is left of the domain already collected.
    if (domainIndex < 1) domainIndex = 1;
    cursor = ids.end();
}
