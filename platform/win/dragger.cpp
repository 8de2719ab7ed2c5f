/*
 * Keeps the source of a drag and counts its runs. Setting data, a selection or a property first
 * forgets the former source and its prepared mark, so preparation has to follow the setting;
 * RunDrag prepares on the spot when that has not happened. A static installer hands MakeDragger to
 * the tracker code at program start.
 */
#include "platform/win/dragger.h"

#include "core/kernel/value.h"
#include "runtime/selection.h"
#include "ui/view.h"

TClass CDragger::sClass(kCDraggerClassTag, kCObjectClassTag, 0, &CDragger::RegisterClass);

namespace {

// Both results name one object; the pointer stored in calls carries no count of its own.
CObject* MakeDragger(CMouseTracker* tracker, IMouseTrackerDragger** calls) {
    auto* dragger = new CDragger(tracker);
    *calls = dragger;
    return dragger;
}

const struct TDraggerInstaller {
    TDraggerInstaller() { gMakeTrackerDragger = &MakeDragger; }
} sDraggerInstaller;

} // namespace

CDragger::CDragger(CMouseTracker* t) : tracker(t) {}

CDragger::~CDragger() {
    ForgetSource();
    if (sourceView) sourceView->Release();
}

void CDragger::ForgetSource() {
    if (data) data->Release();
    if (selection) selection->Release();
    if (value) value->Release();
    data = nullptr;
    selection = nullptr;
    value = nullptr;
    propertyTag = 0;
    prepared = false;
}

void CDragger::SetSourceView(CView* view) {
    // Counted before the old view is released, so setting the same view again cannot drop its last
    // reference.
    if (view) view->AddRef();
    if (sourceView) sourceView->Release();
    sourceView = view;
}

void CDragger::SetDragData(IVLUnknown* d, IFocus*, TValue*) {
    ForgetSource();
    if (d) d->AddRef();
    data = d;
}

void CDragger::SetDragSelection(CSelection* s, IFocus*, TValue*) {
    ForgetSource();
    if (s) s->AddRef();
    selection = s;
}

void CDragger::SetDragProperty(uint32_t tag, const TValue* v, RShape*, IFocus*) {
    ForgetSource();
    if (v) v->AddRef();
    value = v;
    propertyTag = tag;
}

void CDragger::PrepareDrag(bool background) {
    preparedInBackground = background;
    // Set last: a thread that sees this atomic flag also sees preparedInBackground.
    prepared = true;
}

void CDragger::RunDrag(CMouseTracker* t) {
    if (!prepared) PrepareDrag(false);
    tracker = t;
    ++runs;
}
