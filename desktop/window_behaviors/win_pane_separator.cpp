#include "desktop/window_behaviors/win_pane_separator.h"

#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "desktop/window_behaviors/native_controls.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_types.h"
#include "ui/panes/pane_separator.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"

using Sorvex::Win::IFocusDCDrawing;
using Sorvex::Win::kIID_IFocusDCDrawing;

TClass CWinPaneSeparator::sClass(kCWinPaneSeparatorClassTag, kCViewBehaviorClassTag, 0,
                                 &CWinPaneSeparator::RegisterClass);

namespace {

// The pass before the view's own drawing: the only one the box draws in.
constexpr uint16_t kPaneSeparatorDrawPass = 0x4000;

} // namespace

void CWinPaneSeparator::RegisterClass() {
    EnterNativeControlMaker(kPaneSeparatorImplTag, &MakeNativeControlMember<CWinPaneSeparator>);
}

CWinPaneSeparator::CWinPaneSeparator(const CObject* box, IVLUnknown* outer_)
    : CJoinedViewBehavior(box, kPaneSeparatorDrawPass) {
    JoinAggregate(outer_, "CWinPaneSeparator");
}

CWinPaneSeparator::~CWinPaneSeparator() {
    CViewBehavior::Remove();
    if (events) events->Release();
    events = nullptr;
}

IVLUnknown* CWinPaneSeparator::OwnInterface(const TGUID& iid) {
    if (iid == IID_ISorvexPaneSeparatorImpl) {
        impl.AddRef();
        return &impl;
    }
    return nullptr;
}

void CWinPaneSeparator::Init(CView* box, bool h) {
    horizontal = h;
    AddTo(box);
}

void CWinPaneSeparator::SetEvents(ISorvexPaneSeparatorEvents* next) {
    if (next) next->AddRef();
    if (events) events->Release();
    events = next;
}

bool CWinPaneSeparator::DesiredSizeSelf(TLayoutPB* pb) {
    if (!pb) return true;
    const Fixed thickness = IntToFixed(kPaneSeparatorThickness);
    pb->desired = horizontal ? TPoint(0, thickness) : TPoint(thickness, 0);
    return true;
}

bool CWinPaneSeparator::DoHitTest(TViewHitTest* test, bool* isHit, bool*, bool* handled) {
    if (!test || test->message != kHitTestEveryView) return false;
    CView* view = View();
    const TRect area = view ? TRect(0, 0, view->Size().x, view->Size().y) : TRect();
    if (area.Contains(test->point)) {
        if (handled) *handled = true;
        if (isHit) *isHit = true;
        if (test->rect) *test->rect = area;
    } else if (isHit) {
        *isHit = false;
    }
    return true;
}

int32_t CWinPaneSeparator::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                           uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                           TEventData*) {
    if (events)
        events->TrackSplitBox(View(), horizontal ? 1 : 0, button, &where, 0, modifiers, clicks);
    return 1;
}

void CWinPaneSeparator::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & kPaneSeparatorDrawPass)) return;
    if (!focus) ThrowError(kStatusMissing);
    TempRef<IFocusDCDrawing> drawing(
        static_cast<IFocusDCDrawing*>(focus->AcquireInterface(kIID_IFocusDCDrawing)));
    if (!drawing) ThrowMissingInterface(kIID_IFocusDCDrawing, "CWinPaneSeparator::Draw");
    CView* view = View();
    if (!view) return;
    RECT r{0, 0, FixedRound(view->Size().x), FixedRound(view->Size().y)};
    HDC context = drawing->AcquireDC(true);
    try {
        HostFillSystemColor(context, r, static_cast<int32_t>(kColorBtnFace));
        DrawEdge(context, &r, kEdgeRaised, kBFRect);
    } catch (...) {
        drawing->ReleaseDC();
        throw;
    }
    drawing->ReleaseDC();
}
