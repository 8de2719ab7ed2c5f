/*
 * Chains resources newest first through their own next pointers; a child list's chain runs on into
 * its parent's, and `base` marks where its ownership ends.
 */
#include "print/postscript/ps_resource_list.h"

void TPSResource::AddToList(TPSResourceList* toList, TPSResource* next, int32_t newId) {
    list = toList;
    nextResource = next;
    id = newId;
}

TPSResourceList::TPSResourceList(const TPSResourceList* parent) {
    if (!parent) return;
    head = parent->head;
    base = parent->head;
    count = parent->count;
}

TPSResourceList::~TPSResourceList() {
    DeleteUntil(base);
}

void TPSResourceList::Add(TPSResource* resource) {
    if (!resource) return;
    // Numbering continues the parent's: after 3 inherited resources the first one added gets id 4.
    resource->AddToList(this, head, count + 1);
    ++count;
    head = resource;
}

void TPSResourceList::DeleteUntil(TPSResource* until) {
    while (head && head != until) {
        TPSResource* gone = head;
        head = gone->NextResource();
        --count;
        delete gone;
    }
}
