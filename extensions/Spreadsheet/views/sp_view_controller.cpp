/*
 * Spreads one zoom over the sheet views shown in a window and answers ruler properties under the
 * sheet's own tags. Views come in through RegisterView and leave through UnregisterView, which
 * maintain the count and the firstView pointer that FitZoom depends on. ApplyZoom and the search
 * for a new first view both go through ForEachWindowView, which reads the sheet's list, as no list
 * is kept here. Property calls are refused, answered or renamed here before the rest goes to
 * XZoomViewController.
 */
#include "extensions/Spreadsheet/views/sp_view_controller.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "ui/panes/std_ruler_controller.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"
#include "ui/zoom/zoom_steps.h"

#include <algorithm>

namespace {

// The ruler controller's own properties, refused here, and the sheet's names for them.
constexpr uint32_t kPropRulerUnits = 0x146785A;
constexpr uint32_t kPropRulerUnitsV = 0x146786A;
constexpr uint32_t kPropSpRulerUnits = 0x164681A;
constexpr uint32_t kPropSpRulerUnitsV = 0x164682A;
// What the ruler kind answers for a sheet's window.
constexpr uint32_t kSpRulerKind = 0x1660037;

// The sheet's names of the ruler controller's properties.
uint32_t RulerTag(uint32_t tag) {
    if (tag == kPropSpRulerUnits) return kPropRulerUnits;
    if (tag == kPropSpRulerUnitsV) return kPropRulerUnitsV;
    return tag;
}

} // namespace

XSpViewController::XSpViewController(CSpContents* sheet, CView* windowView)
    : XZoomViewController(sheet, windowView, true) {}

IVLUnknown* XSpViewController::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown) {
        AddRef();
        return static_cast<IVLProperty*>(this);
    }
    return XZoomViewController::AcquireInterface(iid);
}

CSpContents* XSpViewController::Sheet() const {
    return static_cast<CSpContents*>(Subject());
}

// ---- the views ----

template <class F>
void XSpViewController::ForEachWindowView(F&& f) {
    CSpContents* sheet = Sheet();
    // Without a sheet f is not called, so a zoom change reaches no view.
    if (!sheet) return;
    // A view may leave while it is told: the list is walked on a copy.
    const std::vector<CSpView*> views = sheet->Views();
    for (CSpView* v : views)
        if (CObject::IsA(v, kCOpenSpViewClassTag) && v->ContainerIndex() == 0 && InWindow(v))
            f(static_cast<COpenSpView*>(v));
}

void XSpViewController::RegisterView(COpenSpView* view) {
    if (!view) return;
    // The view is not looked up first, so each registration needs one matching UnregisterView to
    // keep the count right.
    ++viewCount;
    if (!firstView) firstView = view;
    view->SetZoomFromController(zoom);
}

void XSpViewController::UnregisterView(COpenSpView* view) {
    if (viewCount > 0) --viewCount;
    if (view != firstView) return;
    // Cleared before the search because the lambda takes a view only while firstView is null, so
    // the first match wins. The leaving view may still be listed and is skipped: with A, B and C
    // in the window and A leaving, B takes over.
    firstView = nullptr;
    if (viewCount <= 0) return;
    ForEachWindowView([&](COpenSpView* v) {
        if (!firstView && v != view) firstView = v;
    });
}

// ---- zoom ----

Fixed XSpViewController::MinZoom() const {
    return kSpZoomMin;
}

Fixed XSpViewController::MaxZoom() const {
    return kSpZoomMax;
}

CDomain* XSpViewController::ZoomDomain() const {
    return SpModuleDomain();
}

void XSpViewController::ApplyZoom(Fixed next) {
    ForEachWindowView([&](COpenSpView* v) { v->SetZoomFromController(next); });
}

Fixed XSpViewController::FitZoom() {
    // The pointer is tested and not viewCount, because ForgetViews clears the pointer alone and
    // the count can stay above zero.
    if (!firstView) ThrowError(kStatusMissing);
    return firstView->FitZoom();
}

int32_t XSpViewController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    if (!parameter) {
        switch (tag) {
        case kPropRulerUnits:
        case kPropRulerUnitsV:
            return kStatusRefused;
        case kPropRulerKind:
            if (out) out->Set(kTypeSpCursorId, kSpRulerKind);
            return 0;
        default:
            // Renaming follows the refusals because it yields the very tags refused above:
            // 0x164681A goes on as 0x146785A, while 0x146785A from a caller is turned away.
            tag = RulerTag(tag);
            break;
        }
    }
    return XZoomViewController::GetProperty(tag, out, parameter, flag);
}

int32_t XSpViewController::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (Disconnected()) return kStatusRefused;
    if (!parameter) {
        // As in GetProperty, refusal precedes renaming; a call with a parameter skips both and
        // keeps its tag.
        if (tag == kPropRulerUnits || tag == kPropRulerUnitsV) return kStatusRefused;
        tag = RulerTag(tag);
    }
    return XZoomViewController::SetProperty(tag, value, parameter);
}

IVLUnknown* XSpViewController::GetValue(uint32_t key, int32_t index, const TGUID& iid) {
    // Other keys get null, while a failure for the zoom key throws. Zero is tested apart so that
    // it cannot match even when ViewZoomKey() is 0.
    if (key == 0 || key != ViewZoomKey()) return nullptr;
    IVLUnknown* value = XZoomViewController::GetValue(key, index, iid);
    if (!value) ThrowError(kStatusMissing);
    return value;
}
