#include "desktop/drag_drop/dragger.h"

#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "runtime/application/selections/selection.h"
#include "ui/views/view.h"

TClass CDragger::sClass(kCDraggerClassTag, kCObjectClassTag, 0, &CDragger::RegisterClass);

namespace {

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
    if (dropView) dropView->Release();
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
    dragTokens.Dispose();
    outline.clear();
}

void CDragger::SetSourceView(CView* view) {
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
    // A dragged selection outlines itself and hands over what it selects.
    if (selection && !prepared) {
        dragTokens.Dispose();
        outline.clear();
        selection->PrepareDrag(this, true);
    }
    prepared = true;
}

bool CDragger::DoTargetDrop(uint32_t) {
    return false;
}

CObject* CDragger::DropView() {
    return dropView;
}

void CDragger::SetDropView(CView* view) {
    if (view) view->AddRef();
    if (dropView) dropView->Release();
    dropView = view;
}

void CDragger::AddDragToken(const TToken& token) {
    dragTokens.AddToList(const_cast<TToken*>(&token), true, true);
}

void CDragger::AddOutlineSquare(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    outline.push_back(TRect{left, top, right, bottom});
}

void CDragger::RunDrag(CMouseTracker* t) {
    if (!prepared) PrepareDrag(false);
    tracker = t;
    ++runs;
}
