/*
 * Keeps a set of views in a holder and a flag that must change together: null for none, the view
 * itself for one, a CObjectList for more. Adding a second view builds the list, and removing down
 * to one or none dissolves it. `counted` must be the same on each call for one holder, because it
 * decides which references are taken and given back. The iterator hides the two forms from its
 * user.
 */
#include "ui/views/view_list.h"

#include "core/lists/object_list.h"
#include "ui/views/view.h"

namespace {

CObjectList* AsList(CObject* holder) {
    return static_cast<CObjectList*>(holder);
}

} // namespace

void ViewsAddView(CObject** holder, bool* isList, CView* view, bool counted) {
    if (!*holder) {
        if (counted) view->AddRef();
        *holder = view;
        *isList = false;
        return;
    }
    if (!*isList) {
        auto* list = new CObjectList(nullptr, 0, 0, counted, 0, 0);
        // The holder is not touched until the list has the first view, so a failure here leaves it
        // as it was.
        try {
            list->InsertInOrder(*holder);
        } catch (...) {
            list->Release();
            throw;
        }
        if (counted) (*holder)->Release(); // the list holds it now
        *holder = list;
        *isList = true;
    }
    AsList(*holder)->InsertInOrder(view);
}

bool ViewsRemoveView(CObject** holder, bool* isList, CView* view, bool counted) {
    if (!*holder) return false;
    if (!*isList) {
        if (*holder != view) return false;
        if (counted) view->Release();
        *holder = nullptr;
        return true;
    }
    CObjectList* list = AsList(*holder);
    const int32_t at = list->Find(view);
    if (!at) return false;
    list->DeleteAt(at);
    // With views A and B, removing A leaves a count of 1: B becomes the holder and the list goes.
    // An open iterator keeps the list, even with one view or none.
    if (list->Count() <= 1 && !list->Iterators()) {
        CObject* last = list->Count() ? list->At(1) : nullptr;
        // Must come before the list's release, which may give up the list's own reference to the
        // view.
        if (last && counted) last->AddRef();
        *holder = last;
        *isList = false;
        list->Release();
    }
    return true;
}

int ViewsFindView(CObject* holder, bool isList, const CView* view) {
    if (!holder) return 0;
    if (!isList) return holder == view ? 1 : 0;
    return AsList(holder)->Find(view);
}

TViewsIterator::TViewsIterator(CObject* holder, bool isList, TViewsFilter f, uint32_t p)
    : TList32Iterator(holder && isList ? AsList(holder) : nullptr), filter(f), parameter(p) {
    if (holder && !isList) {
        single = holder;
        single->AddRef();
    }
}

TViewsIterator::~TViewsIterator() {
    SetCurrent(nullptr);
    if (single) single->Release();
}

void TViewsIterator::SetCurrent(CObject* element) {
    if (element) element->AddRef();
    if (current) current->Release();
    current = element;
}

bool TViewsIterator::PlusPlus(CObject** out) {
    for (;;) {
        CObject* next = nullptr;
        if (single) {
            if (singleDone) break;
            singleDone = true;
            next = single;
        } else if (!List() || !TList32Iterator::PlusPlus(&next)) {
            break;
        }
        // A single view that the filter rejects comes round once more and ends the loop through
        // singleDone.
        if (!next || (filter && !filter(next, parameter))) continue;
        SetCurrent(next);
        *out = next;
        return true;
    }
    SetCurrent(nullptr);
    return false;
}

// Does not ask the filter, so PlusPlus can still fail after true.
bool TViewsIterator::More() {
    return single ? !singleDone : TList32Iterator::More();
}

void TViewsIterator::Reset() {
    SetCurrent(nullptr);
    singleDone = false;
    if (List()) TList32Iterator::Reset();
}

void ViewsInvalidate(CObject* holder, bool isList, const TRect* rects, int32_t count) {
    TViewsIterator it(holder, isList);
    CObject* view = nullptr;
    while (it.PlusPlus(&view))
        static_cast<CView*>(view)->Invalidate(nullptr, rects, count);
}
