// CIndList: a list of indexes into another list that it observes and keeps in step, so that it
// shows a filtered and separately sorted view of that list. A filter registered on the index
// list decides (code 21) which elements of the observed list it shows.
#pragma once

#include "core/list32.h"

constexpr uint32_t kCIndListClassTag = 0xD2842;

// Flags of index lists.
constexpr uint16_t kIndListIncremental = 0x0080;   // rebuild keeps the elements that still pass
constexpr uint16_t kIndListRebuildAlways = 0x0400; // every change notice rebuilds

// Filter code 21: whether an element of the observed list belongs in the index list.
constexpr int32_t kFilterTestInsert = 21;

struct TIndListTestData {
    int32_t code = kFilterTestInsert;
    CList* list = nullptr; // the index list
    int32_t chainPosition = 0;
    CList* observed = nullptr;
    int32_t index = 0;
    int32_t kind = 0; // the change kind that asks, 0 for a rebuild
    bool result = true;
};

class CIndList : public CList32 {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CIndList(const CObject* owner, CList* observed, int32_t capacity, uint16_t flags,
             int32_t refCon, int sizeHint);
    ~CIndList() override;

    // Added after CList's operations.
    virtual bool TestInsert(CList* list, int32_t index, int kind);

    int32_t VInsertBefore(int32_t index, const TValue* value, bool unsorted) override;
    bool VReplaceAt(int32_t index, const TValue* value) override;
    void VGetAt(int32_t index, TValue* out) override;
    void DeleteAt(int32_t index) override;
    void Compare(TListCompareFilterData* data) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    CList* ObservedList() const { return observed; }
    void SetObservedList(CList* list);
    void SetNoObserveList(CList* list);
    void RebuildIndirection();
    // Moves the indexes at or after `at` by delta; a deleted index's element goes. Answers
    // whether an element was deleted.
    bool InsDelInObs(int32_t at, int32_t delta);
    int32_t ListChange(CObject* sender, TListChangeInfo* info);
    int32_t ChangedNotification(CObject* sender, uint32_t change);

private:
    void Observe(CList* list, bool observe);
    void DeleteOwnAt(int32_t position) { CList32::DeleteAt(position); }

    CList* observed = nullptr;
};
