// A compact list of views for objects shown in one or several views: while it holds one view the
// holder is that view, once it holds more the holder is a CObjectList kept in order. Whether
// the list holds counted references is the caller's choice on each add and remove.
#pragma once

class CObject;
class CView;

void ViewsAddView(CObject** holder, bool* isList, CView* view, bool counted);
// False when the view was not there. A list left with one view (or none) becomes that view
// again, unless an iterator is open on it.
bool ViewsRemoveView(CObject** holder, bool* isList, CView* view, bool counted);
// The 1-based position of the view, 1 when the single holder is it, else 0.
int ViewsFindView(CObject* holder, bool isList, const CView* view);
