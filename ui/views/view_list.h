// A compact list of views for objects shown in one or several views: while it holds one view the
// holder is that view, once it holds more the holder is a CObjectList kept in order. Whether
// the list holds counted references is the caller's choice on each add and remove.
#pragma once

#include "core/lists/list_iterator.h"

#include <cstdint>

class CObject;
class CView;
struct TRect;

void ViewsAddView(CObject** holder, bool* isList, CView* view, bool counted);
// False when the view was not there. A list left with one view (or none) becomes that view
// again, unless an iterator is open on it.
bool ViewsRemoveView(CObject** holder, bool* isList, CView* view, bool counted);
// The 1-based position of the view, 1 when the single holder is it, else 0.
int ViewsFindView(CObject* holder, bool isList, const CView* view);
// Marks the rectangles (in each view's own coordinates; the whole view when null) for
// repainting in every view of the list.
void ViewsInvalidate(CObject* holder, bool isList, const TRect* rects, int32_t count);

// Whether an element of a view list is to be walked; the parameter is the caller's.
using TViewsFilter = bool (*)(CObject* element, uint32_t parameter);

// The views of a view list, each held while it is the current one. While the holder is a list
// the iterator is one of the list's, so the list does not fall back to a single view meanwhile.
class TViewsIterator : public TList32Iterator {
public:
    TViewsIterator(CObject* holder, bool isList, TViewsFilter filter = nullptr,
                   uint32_t parameter = 0);
    ~TViewsIterator() override;

    bool PlusPlus(CObject** out);
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<CObject**>(out)); }
    bool More() override;
    void Reset() override;

private:
    void SetCurrent(CObject* element);

    CObject* single = nullptr;  // the one view of a holder that is no list (counted)
    CObject* current = nullptr; // counted
    TViewsFilter filter;
    uint32_t parameter;
    bool singleDone = false;
};
