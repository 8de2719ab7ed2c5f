// A walk over the direct sub-views of a view in SubViews order, with the iterator released on
// every path. visit(sub) answers false to stop the walk.
#pragma once

#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

template <class Visit>
void ForEachSubView(CView* view, uint16_t flags, Visit visit) {
    TViewIterator* it = view->SubViews(flags, nullptr);
    if (!it) return;
    try {
        CView* sub = nullptr;
        while (it->PlusPlus(&sub))
            if (!visit(sub)) break;
    } catch (...) {
        it->Release();
        throw;
    }
    it->Release();
}
