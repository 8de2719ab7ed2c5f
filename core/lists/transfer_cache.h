// CTransferCache: remembers, for a use-counted or index-to-object list (the target), which of
// its elements corresponds to an element of another list (the source), so that copying many
// references from one list to another makes each target element once. It observes the
// source: a change of a source element forgets that element, a structural change or the
// source's end forgets everything.
#pragma once

#include "core/lists/list32.h"

constexpr uint32_t kCTransferCacheClassTag = 0xE0842;

class CTransferCache : public CList32 {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CTransferCache(const CObject* owner, CList* target);
    ~CTransferCache() override;

    // The target index for the source's element; asks the target's filter to make it on a
    // miss (*created then true).
    int32_t Transfer(CList* source, int32_t index, uint32_t value, bool* created);
    // The same through the cache in *slot, made (owned by the target) on first use.
    static int32_t TransferFor(CTransferCache** slot, CList* target, CList* source, int32_t index,
                               uint32_t value, bool* created);
    int32_t Lookup(CList* source, int32_t index);
    void Add(CList* source, int32_t index, int32_t target);
    // Forgets every entry that maps to the target index.
    void Remove(int32_t target);
    CList* Source() const { return source; }

    int32_t ListChange(CObject* sender, TListChangeInfo* info);
    int32_t ChangedNotification(CObject* sender, uint32_t change);

private:
    void Forget();

    CList* target;           // no reference
    CList* source = nullptr; // observed while set; no reference
};
