// CIndList: a list of indexes into another list that it observes and keeps in step, so that it
// shows a filtered and separately sorted view of that list. A filter registered on the index
// list decides (code 21) which elements of the observed list it shows.
#pragma once

#include "core/lists/list32.h"

constexpr uint32_t kCIndListClassTag = 0xD2842;

// Flags of index lists.
constexpr uint16_t kIndListIncremental = 0x0080;   // rebuild keeps the elements that still pass
constexpr uint16_t kIndListChainLookup = 0x0100;   // lookups use the low 24 bits
constexpr uint16_t kIndListChainObserved = 0x0200; // the observed list's whole chain is shown
constexpr uint16_t kIndListRebuildAlways = 0x0400; // every change notice rebuilds
constexpr uint16_t kIndListChainGroups = 0x0800;   // markers separate the chain positions

// With chain observation an element is (chain position << 25) | index; a group marker has
// index 0 and bit 24 set, and the position of the group before it.
constexpr int kIndChainShift = 25;
constexpr uint32_t kIndChainBits = 0xFE000000u;
constexpr uint32_t kIndLowBits = 0x01FFFFFFu;
constexpr uint32_t kIndLookupBits = 0x00FFFFFFu;
constexpr uint32_t kIndGroupMarker = 0x01000000u;
constexpr int kIndMaxChainPositions = 128;

// Asked of an index list with chain observation, with a position in the value: the position
// counted down against the group markers.
constexpr uint32_t kPropIndexInGroup = 0x6A19A;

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
    // Moves the indexes at or after `at` (of the chain group `chainBits` with chain
    // observation) by delta; a deleted index's element goes. Answers whether an element was
    // deleted.
    bool InsDelInObs(int32_t at, int32_t delta, uint32_t chainBits = 0);
    // Puts one marker between consecutive chain groups and none elsewhere.
    void FixChainGroups();
    // A change of the observed list (or of a list of its chain). An exchange there is followed
    // by a rebuild that the list posts to itself through the application.
    int32_t ListChange(CObject* sender, TListChangeInfo* info);
    int32_t ChangedNotification(CObject* sender, uint32_t change);

    // Whether the element at that position is a group marker.
    bool IsMarkerAt(int32_t position);
    // Whether the value is one of the list's own entries (a negative value in a list that does
    // not observe a chain, such as a folder row above the observed elements): changes of the
    // observed list neither move nor drop it, and rebuilds keep it.
    bool IsOwnEntry(int32_t value) const { return value < 0 && !ChainObserved(); }

protected:
    // After each rebuild from the observed list: lists that show entries of their own besides
    // the observed list's put them back.
    virtual void Rebuilt() {}

private:
    // Observes (or stops observing) the list and, with chain observation, its chain.
    void Observe(CList* list, bool observe);
    bool ChainObserved() const { return (ListFlags() & kIndListChainObserved) != 0; }
    bool IsMarker(int32_t value) const;
    // The observed list and index that an element denotes; null for a marker or a list no
    // longer in the chain.
    CList* Resolve(int32_t value, int32_t* index);
    // The chain bits of a sender: 0 for the observed list; -1 when it is not observed.
    int64_t ChainBitsOf(CObject* sender);
    void PostRebuild();
    void RebuildFull();
    void RebuildIncremental();
    void DeleteOwnAt(int32_t position) { CList32::DeleteAt(position); }

    CList* observed = nullptr;
};
