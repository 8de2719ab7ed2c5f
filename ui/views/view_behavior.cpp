#include "ui/views/view_behavior.h"

#include "core/kernel/exception.h"
#include "graphics/shapes/shape.h"
#include "ui/views/view.h"

TClass CViewBehavior::sClass(kCViewBehaviorClassTag, kCBehaviorClassTag, 0,
                             &CViewBehavior::RegisterClass);

CViewBehavior::CViewBehavior(const CObject* owner, uint16_t mask)
    : CBehavior(owner), drawMask(mask) {}

void CViewBehavior::AddTo(CActor* actor) {
    if (!CObject::IsA(actor, kCViewClassTag)) ThrowError(kStatusBadParameter);
    CBehavior::AddTo(actor);
    static_cast<CView*>(actor)->NoteViewBehaviors();
}

void CViewBehavior::Remove() {
    CView* view = View();
    CBehavior::Remove();
    if (view) view->NoteViewBehaviors();
}

CView* CViewBehavior::View() const {
    return static_cast<CView*>(Actor());
}

void CViewBehavior::BehaviorDraw(IFocus* focus, uint16_t pass) {
    if (drawMask & pass) Draw(focus, pass);
}

bool CViewBehavior::DoHitTest(TViewHitTest*, bool*, bool*, bool*) {
    return false;
}

int32_t CViewBehavior::HandleMouseDown(int32_t, const TPoint&, uint32_t, uint8_t, int16_t, int32_t,
                                       CMouseCommand*, TEventData*) {
    return 0;
}

bool CViewBehavior::Display(IFocus*, uint16_t) {
    return false;
}

void CViewBehavior::Draw(IFocus*, uint16_t) {}

uint16_t CViewBehavior::DeltaNotification(CView*, uint16_t, TLayouter*) {
    return 0;
}

bool CViewBehavior::SizeInfo(int16_t, TRect*) {
    return false;
}

RShape CViewBehavior::GetViewShape(int16_t) {
    return RShape();
}

bool CViewBehavior::ConvertFrame(TRect*, bool) {
    return false;
}

bool CViewBehavior::VisibilityChanges(bool, CView*) {
    return false;
}

bool CViewBehavior::StateChange(int32_t) {
    return false;
}

bool CViewBehavior::DesiredSizeSelf(TLayoutPB*) {
    return false;
}

bool CViewBehavior::HierachyChange(THierachyInfo*, int32_t) {
    return false;
}

bool CViewBehavior::SetVisible(bool) {
    return false;
}

bool CViewBehavior::CollectHierachyInfo(uint16_t, THierachyInfo**) {
    return false;
}

bool CViewBehavior::TargetObject(uint16_t*, CContextTarget**) {
    return false;
}

bool CViewBehavior::HiliteLimit(int32_t*) {
    return false;
}
