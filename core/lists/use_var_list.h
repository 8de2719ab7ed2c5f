// CUseVarList: a variable-size list whose elements begin with a use count, so that one element
// can be shared; an element whose last use goes frees its slot for reuse. Counting can be
// suspended: changes are collected and applied at once when counting resumes.
#pragma once

#include "core/lists/var_list.h"

#include <vector>

class CTransferCache;

constexpr uint32_t kCUseVarListClassTag = 0xD3842;

class CUseVarList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CUseVarList(const CObject* owner, int32_t capacity, int sizeHint, uint16_t flags,
                uint32_t dataType);
    CUseVarList();
    CUseVarList(const RItem& item, TClassInstanceSize size);
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    uint32_t ElementSize(int32_t index) override;
    // The size of the element's data; the use count in front stays.
    void SetElementSize(int32_t index, uint32_t size) override;
    void GetAt(int32_t index, void* buffer, uint32_t maximum, uint32_t* size) override;
    int32_t InsertInOrder(const void* bytes, uint32_t size) override;
    bool ReplaceAt(int32_t index, const void* bytes, uint32_t size) override;
    // Element i's data become a copy of element j of `source`.
    bool ReplaceAt(int32_t index, CVarList* source, int32_t sourceIndex);
    void DeleteAt(int32_t index) override;
    void SetArrayCount(int32_t n, uint16_t how) override;
    CObject* Clone(TClonePB* pb) override;

    // An equal element gets one more use; else a new one is inserted.
    int32_t InsertIfNotThere(const void* bytes, uint32_t size);
    void UseAt(int32_t index);
    void UseFreeAt(int32_t index, bool use);
    int32_t UseCountAt(int32_t index);
    // Adds a use to an element that is in use (its count, pending changes included, above 0)
    // and answers true; answers false and changes nothing for one that is not. One look for
    // the element where asking its count and then using it take two.
    bool UseIfInUse(int32_t index);
    // Sets the element's use count outright (counts of an old stored form are not trusted).
    void ResetUseCount(int32_t index, int32_t n);

    void SuspendUseCounts();
    void ResumeUseCounts();

    // The element of this list that corresponds to element `index` of `source`, with one use
    // for the caller: the transfer cache answers a repeated transfer with the same element (one
    // use more); a first one asks the list's filter (code 9) with `value`. The index itself
    // when the source is this list (one use more).
    int32_t Transfer(CUseVarList* source, int32_t index, uint32_t value);
    ~CUseVarList() override;

protected:
    int32_t HeaderBytes() const override { return 4; }
    void SwapStoredHeaders() override;

private:
    struct TPendingUse {
        int32_t index;
        int32_t stored;
        int32_t change;
    };
    static constexpr size_t kMaxPending = 50;

    int32_t StoredCount(int32_t index);
    void WriteCount(int32_t index, int32_t n);
    TPendingUse* Pending(int32_t index);

    // Tells the filter (code 11) that the element loses its last use, and forgets it in the
    // transfer cache.
    void ElementDropped(int32_t index);

    std::vector<TPendingUse> pending;
    uint8_t suspensionDepth = 0;
    CTransferCache* cache = nullptr; // owned
};
