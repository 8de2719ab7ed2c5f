/*
 * Routes scroll commands to a scroll target held for each axis. SetScrollTargeteers walks from a
 * view up through its superviews, asks the scrollable ones for their scroll events and stores
 * these in the two targeteers. A later scroll command message reaches ScrollCommand, which turns
 * its code into a ScrollTo or ScrollPage call on the stored target. The target is a counted
 * reference, held until SetTarget replaces it or the targeteer is destroyed.
 */
#include "ui/scrolling/scroll_targeteer.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/views/view.h"

TClass CScrollTargeteer::sClass(kCScrollTargeteerClassTag, kCObjectClassTag, 0,
                                &CScrollTargeteer::RegisterClass);

namespace {

// Larger than a position in practice: the receiver cuts it back to its own end, as
// CScrollerView::ScrollTo does.
constexpr int32_t kScrollToEnd = 0x7FFFFFFF;

uintptr_t ScrollCommandHandler(CScrollTargeteer* self, TMessage* message) {
    // Without the parameter the code stays 0, which matches no case in ScrollCommand, so nothing
    // scrolls.
    uint32_t code = 0;
    if (TValue* value = message->LookupParameter(kElemScrollCode)) {
        code = value->GetTag();
        value->Release();
    }
    // The status passes through uint32_t so that a negative one is not sign-extended when
    // uintptr_t has 64 bits.
    return static_cast<uint32_t>(self->ScrollCommand(code, message->IsQuery()));
}

} // namespace

void CScrollTargeteer::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgScrollCommand, &ScrollCommandHandler);
}

CScrollTargeteer::CScrollTargeteer(int32_t a) : axis(a) {}

CScrollTargeteer::~CScrollTargeteer() {
    ClearTarget();
}

void CScrollTargeteer::SetTarget(ISorvexScrollEvents* events) {
    if (events == target) return;
    if (events) events->AddRef();
    if (target) target->Release();
    target = events;
}

void CScrollTargeteer::ClearTargetIf(ISorvexScrollEvents* events) {
    if (events && events == target) ClearTarget();
}

int32_t CScrollTargeteer::ScrollCommand(uint32_t code, bool query) {
    if (!target) return kStatusNoScrollTarget;
    if (query) return 0;
    // This second reference keeps the events object alive during the call, even if scrolling leads
    // to a SetTarget that releases the stored one.
    TempRef<ISorvexScrollEvents> to(target);
    target->AddRef();
    const bool vertical = axis == kScrollAxisV;
    switch (code) {
    case kScrollCodeEnd:
        to->ScrollTo(nullptr, kScrollToCommandReason, axis, kScrollToEnd, 0);
        break;
    case kScrollCodeHome:
        to->ScrollTo(nullptr, kScrollToCommandReason, axis, 0, 0);
        break;
    case kScrollCodePageDown:
    case kScrollCodePageUp:
        if (vertical) to->ScrollPage(nullptr, axis, code == kScrollCodePageDown, 0);
        break;
    case kScrollCodePageLeft:
    case kScrollCodePageRight:
        if (!vertical) to->ScrollPage(nullptr, axis, code == kScrollCodePageRight, 0);
        break;
    default:
        break;
    }
    return 0;
}

CScrollTargeteer& HorizontalScrollTargeteer() {
    static CScrollTargeteer* horizontal = new CScrollTargeteer(kScrollAxisH);
    return *horizontal;
}

CScrollTargeteer& VerticalScrollTargeteer() {
    static CScrollTargeteer* vertical = new CScrollTargeteer(kScrollAxisV);
    return *vertical;
}

void SetScrollTargeteers(CView* view) {
    bool set[2] = {false, false};
    CScrollTargeteer* targeteers[2] = {&HorizontalScrollTargeteer(), &VerticalScrollTargeteer()};
    for (CView* v = view; v && !(set[0] && set[1]); v = v->SuperView()) {
        TempRef<ISorvexScrollableView> scrollable(
            static_cast<ISorvexScrollableView*>(v->AcquireInterface(IID_ISorvexScrollableView)));
        if (!scrollable) continue;
        const uint32_t axes = scrollable->ScrollAxes();
        TempRef<ISorvexScrollEvents> either;
        // A view that shares one events object between its axes is asked once; both targeteers may
        // then hold that object, each with its own reference.
        if (axes & kScrollAxesShared)
            either = TempRef<ISorvexScrollEvents>(static_cast<ISorvexScrollEvents*>(
                scrollable->AcquireAxisInterface(kScrollAxisEither, IID_ISorvexScrollEvents)));
        for (int32_t axis = 0; axis < 2; ++axis) {
            if (!(axes & (axis == 0 ? kScrollAxisBitH : kScrollAxisBitV))) continue;
            TempRef<ISorvexScrollEvents> own;
            if (!either)
                own = TempRef<ISorvexScrollEvents>(static_cast<ISorvexScrollEvents*>(
                    scrollable->AcquireAxisInterface(axis, IID_ISorvexScrollEvents)));
            targeteers[axis]->SetTarget(either ? either.Get() : own.Get());
            set[axis] = true;
        }
    }
    // An axis that no view on the way up scrolls loses its old target, so its commands answer
    // kStatusNoScrollTarget instead of moving the earlier view.
    for (int32_t axis = 0; axis < 2; ++axis)
        if (!set[axis]) targeteers[axis]->ClearTarget();
}
