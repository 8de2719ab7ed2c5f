// Resources a PostScript document has downloaded, for the extensions that write them: a list
// whose newest resource comes first, ids counting up from 1; a list made from a parent (a page
// inside a document) sees the parent's resources and frees only its own.
#pragma once

#include <cstdint>

class TPSResourceList;

class TPSResource {
public:
    TPSResource() = default;
    TPSResource(const TPSResource&) = delete;
    TPSResource& operator=(const TPSResource&) = delete;
    virtual ~TPSResource() = default;
    // Stores the list, the resource after this one and the id.
    virtual void AddToList(TPSResourceList* list, TPSResource* next, int32_t id);

    TPSResourceList* List() const { return list; }
    TPSResource* NextResource() const { return nextResource; }
    int32_t Id() const { return id; }

private:
    TPSResourceList* list = nullptr;
    TPSResource* nextResource = nullptr;
    int32_t id = 0;
};

class TPSResourceList {
public:
    TPSResourceList() = default;
    // Starts with the parent's resources, which stay the parent's.
    explicit TPSResourceList(const TPSResourceList* parent);
    TPSResourceList(const TPSResourceList&) = delete;
    TPSResourceList& operator=(const TPSResourceList&) = delete;
    // Deletes the list's own resources.
    ~TPSResourceList();

    // Takes the resource over and makes it the head.
    void Add(TPSResource* resource);
    // Deletes the resources from the head until `until` (or the end).
    void DeleteUntil(TPSResource* until);
    TPSResource* Head() const { return head; }
    int16_t Count() const { return count; }

private:
    TPSResource* head = nullptr;
    TPSResource* base = nullptr; // the parent's head
    int16_t count = 0;
};

// Remembers a list's head; restoring it deletes the resources added since.
class TPSResourceListMark {
public:
    explicit TPSResourceListMark(TPSResourceList* list) : list(list), head(list->Head()) {}
    void Restore() { list->DeleteUntil(head); }

private:
    TPSResourceList* list;
    TPSResource* head;
};
