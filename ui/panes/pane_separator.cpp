#include "ui/panes/pane_separator.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/hierarchy_info.h"

TClass CPaneSeperator::sClass(kCPaneSeperatorClassTag, kCViewClassTag, 0,
                              &CPaneSeperator::RegisterClass);

namespace {

// The frame line of a box that draws itself.
constexpr int kBoxFrameInk = 5; // level 0x9999

} // namespace

CPaneSeperator::CPaneSeperator(const CObject* owner, CView* superView, int32_t a)
    : CView(owner), axis(a == 1 ? 1 : 0) {
    SetViewFlags(kPaneSeparatorViewFlags, true);
    TGenericFunction fn = nullptr;
    if (gConstructorList && gConstructorList->FindConstructor(kPaneSeparatorImplTag, &fn) > 0 &&
        fn) {
        TempRef<IVLUnknown> outer(AcquireAggregation(IID_IVLUnknown));
        TMessage message(kPaneSeparatorImplTag, nullptr);
        TValue boxValue(kTypeObjectPtr, reinterpret_cast<uintptr_t>(this));
        TValue outerValue(kTypeControlImplOuter, reinterpret_cast<uintptr_t>(outer.Get()));
        message.AddElement(kElemControlImplControl, &boxValue, true);
        message.AddElement(kElemControlImplOuter, &outerValue, true);
        if (CObject* made = gConstructorList->Construct(&message)) {
            impl = static_cast<ISorvexPaneSeparatorImpl*>(
                made->AcquireInterface(IID_ISorvexPaneSeparatorImpl));
            // The aggregate keeps the implementation.
            made->Release();
            if (!impl) ThrowMissingInterface(IID_ISorvexPaneSeparatorImpl, "CPaneSeperator");
            // Held by the aggregate as long as the box lives: a counted reference here would
            // keep the box alive for ever.
            impl->Release();
            impl->Init(this, axis == 1);
        }
    }
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CPaneSeperator::~CPaneSeperator() {
    impl = nullptr;
}

ISorvexPaneSeparatorEvents* CPaneSeperator::AcquireEventsAbove(CView* from) {
    for (CView* v = from; v; v = v->SuperView())
        if (IVLUnknown* events = v->AcquireInterface(IID_ISorvexPaneSeparatorEvents))
            return static_cast<ISorvexPaneSeparatorEvents*>(events);
    return nullptr;
}

void CPaneSeperator::HierachyChange(THierachyInfo* info, int32_t kind) {
    if (!info) return;
    // The view's own handling follows the change too: a box that draws and enters a window on
    // the screen must tell the window that it needs its support, or it is neither painted nor
    // clicked there (and its focus seed must change with its place).
    CView::HierachyChange(info, kind);
    uint16_t cursor = 0;
    uint32_t recordTag = 0;
    CView* entry[2] = {nullptr, nullptr};
    while (info->Next(&cursor, &recordTag, entry, sizeof entry)) {
        if (recordTag != kHierachyRecordSuperView) continue;
        if (kind != kHierachyAdded) {
            if (connected) {
                if (impl) impl->SetEvents(nullptr);
                connected = false;
            }
        } else if (!connected) {
            TempRef<ISorvexPaneSeparatorEvents> events(
                AcquireEventsAbove(entry[1] ? entry[1] : SuperView()));
            if (events) {
                if (impl) impl->SetEvents(events.Get());
                connected = true;
            }
        }
        break;
    }
}

int32_t CPaneSeperator::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                        uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                        TEventData*) {
    if (impl || !(button & (1 | kTrackLeftButton))) return 0;
    TempRef<ISorvexPaneSeparatorEvents> events(AcquireEventsAbove(SuperView()));
    if (!events) return 0;
    events->TrackSplitBox(this, axis, kTrackLeftButton, &where, 0, modifiers, clicks);
    return 1;
}

void CPaneSeperator::Draw(IFocus* focus, uint16_t) {
    if (impl || !focus) return;
    TRect r(0, 0, Size().x, Size().y);
    RShape face(kShapeRect, &r, kShapeCopy);
    face.SetFill(kFillPaint);
    face.SetInk(kInkBtnFace.Record());
    focus->DrawShape(face);
    RShape frame(kShapeRect, &r, kShapeCopy);
    frame.SetFill(kFillClosedFrame);
    frame.SetInk(kGrayInks[kBoxFrameInk].Record());
    focus->DrawShape(frame);
}
