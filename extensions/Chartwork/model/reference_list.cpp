#include "extensions/Chartwork/model/reference_list.h"

int32_t CGReferenceList::Find(const CObject* owner, uint32_t tag) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].uses > 0 && entries[i].owner == owner && entries[i].tag == tag)
            return static_cast<int32_t>(i + 1);
    return 0;
}

int32_t CGReferenceList::FindOrAdd(const CObject* owner, uint32_t tag) {
    if (const int32_t found = Find(owner, tag)) {
        ++entries[static_cast<size_t>(found - 1)].uses;
        return found;
    }
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].uses == 0) {
            entries[i] = {owner, tag, 1};
            return static_cast<int32_t>(i + 1);
        }
    entries.push_back({owner, tag, 1});
    return static_cast<int32_t>(entries.size());
}

void CGReferenceList::DeleteAt(int32_t index) {
    if (index < 1 || index > static_cast<int32_t>(entries.size())) return;
    TEntry& e = entries[static_cast<size_t>(index - 1)];
    if (e.uses > 0 && --e.uses == 0) e = TEntry{};
}

int32_t CGReferenceList::UseCount(int32_t index) const {
    if (index < 1 || index > static_cast<int32_t>(entries.size())) return 0;
    return entries[static_cast<size_t>(index - 1)].uses;
}

int32_t CGReferenceList::CountUsed() const {
    int32_t n = 0;
    for (const TEntry& e : entries)
        n += e.uses > 0 ? 1 : 0;
    return n;
}
