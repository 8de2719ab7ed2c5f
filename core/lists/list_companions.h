// Small companions of the lists: suspending a list's change notices for a scope, registering
// an element filter under a tag (which is what lets a list store its filter), and holding the
// address of one element for a scope.
#pragma once

#include "core/kernel/double_linked.h"
#include "core/kernel/handle.h"
#include "core/lists/list.h"

// Suspends the list's notices while it lives; the list is held by a zombie hold, so a list
// destroyed meanwhile is not touched.
class TListNotiSuspender {
public:
    explicit TListNotiSuspender(CList* list);
    ~TListNotiSuspender();
    TListNotiSuspender(const TListNotiSuspender&) = delete;
    TListNotiSuspender& operator=(const TListNotiSuspender&) = delete;

    void SetList(CList* list);

private:
    CList* list;
};

// A static registration of a filter function under its tag.
struct TRegisterListFilter : TDoubleLinked {
    TRegisterListFilter(TListFilter filter, uint32_t tag);

    TListFilter filter;
    uint32_t tag;
};

// The address of one element, held for a scope.
class TSafeListHdl : public THandle {
public:
    explicit TSafeListHdl(bool forChange = false) : change(forChange) {}
    TSafeListHdl(CList* list, int32_t index, bool forChange);
    ~TSafeListHdl();
    TSafeListHdl(const TSafeListHdl&) = delete;
    TSafeListHdl& operator=(const TSafeListHdl&) = delete;

    void Set(CList* list, int32_t index);
    void Set(int32_t index) { Set(list, index); }
    void SetToChange() { change = true; }
    int32_t Index() const { return index; }
    // The element's size as the list answered it.
    int32_t Size() const { return size; }

private:
    void ReleaseHeld();

    CList* list = nullptr;
    int32_t index = 0;
    int32_t size = 0;
    bool change = false;
};
