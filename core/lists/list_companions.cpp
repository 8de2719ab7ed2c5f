/*
 * Pairs of calls on a list, opened by a constructor or setter and closed at the end of the scope.
 * Both the suspender and the element holder can be pointed at another list midway, which settles
 * the earlier one too. The filter registration only links itself into CList::sFiltersList.
 */
#include "core/lists/list_companions.h"

#include "core/kernel/exception.h"

// ---- notice suspension ----

TListNotiSuspender::TListNotiSuspender(CList* list_) : list(list_) {
    if (!list) return;
    list->ZombieHold();
    list->SuspendNotifications();
}

TListNotiSuspender::~TListNotiSuspender() {
    CList* held = list;
    list = nullptr;
    if (!held) return;
    // Resuming needs a living list; the zombie hold is given back either way.
    if (CObject::TestZombie(held)) {
        try {
            held->ResumeNotifications();
        } catch (CException* e) {
            e->Release(); // a scope's end cannot fail; the list itself is up to date
        }
    }
    CObject::ZombieFree(held);
}

void TListNotiSuspender::SetList(CList* next) {
    if (next == list) return;
    if (next) {
        next->ZombieHold();
        next->SuspendNotifications();
    }
    CList* old = list;
    list = next;
    if (!old) return;
    if (CObject::TestZombie(old)) old->ResumeNotifications();
    CObject::ZombieFree(old);
}

// ---- filter registration ----

TRegisterListFilter::TRegisterListFilter(TListFilter filter_, uint32_t tag_)
    : filter(filter_), tag(tag_) {
    AddBehindWithInit(&CList::sFiltersList);
}

// ---- element holders ----

TSafeListHdl::TSafeListHdl(CList* list_, int32_t index_, bool forChange) : change(forChange) {
    Set(list_, index_);
}

TSafeListHdl::~TSafeListHdl() {
    ReleaseHeld();
}

void TSafeListHdl::ReleaseHeld() {
    if (index == 0 || !list) return;
    const int32_t held = index;
    // Cleared before the call, so the same address is never released twice.
    index = 0;
    list->ReleaseAddress(held, this, change);
}

void TSafeListHdl::Set(CList* list_, int32_t index_) {
    ReleaseHeld();
    list = list_;
    if (list && index_ != 0) {
        // The index is recorded only once the address is held: if ComputeAddress throws, there is
        // nothing to release.
        size = list->ComputeAddress(index_, this, change);
        index = index_;
    }
}
