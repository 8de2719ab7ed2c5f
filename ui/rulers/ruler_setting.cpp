#include "ui/rulers/ruler_setting.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_controller.h"

TClass CRulerSetting::sClass(kCRulerSettingClassTag, kCViewClassTag, 0, nullptr);

namespace {

constexpr uint16_t kRulerSettingViewFlags = 0x4000;
// The set-data message and its value element.
constexpr uint32_t kMsgSetData = 0x7D014;
constexpr uint32_t kElemSetDataValue = 0x7D017;
// A null controller.
constexpr int32_t kStatusNoController = static_cast<int32_t>(0x80041018);

const T8Pattern kDotted = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

RShape Line(Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    return shape;
}

bool TicksVisible(IVLRulerController* controller, int orientation) {
    CRuler* ruler = nullptr;
    return controller && controller->GetRulers(&ruler, 1, orientation) == 1 && ruler &&
           ruler->Breadth() > 0;
}

} // namespace

CRulerSetting::CRulerSetting(const CObject* owner, IVLUnknown* controllerObject, CView* superView)
    : CView(owner, nullptr, nullptr, kRulerSettingViewFlags) {
    SetTag(kRulerSettingTag);
    SetStateA(kStateDrawsAfter, true);
    if (!controllerObject) ThrowError(kStatusNoController);
    TempRef<IVLRulerController> acquired(controllerObject, IID_IVLRulerController);
    controller = acquired.Forget();
    if (superView) superView->AddSubView(this, nullptr, 0);
    controller->SetRulerSetting(this);
}

CRulerSetting::~CRulerSetting() {
    if (!controller) return;
    controller->SetRulerSetting(nullptr);
    controller->Release();
}

uint32_t CRulerSetting::Validate() {
    if (!controller) return 0;
    const bool visible =
        controller->IsRulerVisible(kRulerHorizontal) && controller->IsRulerVisible(kRulerVertical);
    if (visible != IsHidden()) return 0;
    DispatchSetVisible(visible);
    return 1;
}

RShape CRulerSetting::GetViewShape(int16_t kind) {
    if (kind != 1) return RShape(kShapeEmpty);
    TPoint corners[2] = {TPoint(0, 0), Size()};
    TransformCoordSystem(corners, false, 2);
    TRect r(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    return RShape(kShapeRect, &r, kShapeCopy);
}

int32_t CRulerSetting::HandleMouseDown(int32_t, const TPoint& where, uint32_t, uint8_t clicks,
                                       int16_t, int32_t, CMouseCommand*, TEventData*) {
    const bool h = TicksVisible(controller, kRulerHorizontal);
    const bool v = TicksVisible(controller, kRulerVertical);
    if (clicks != 2) {
        if (controller) controller->TrackZeros(this, where, h, v);
        return 1;
    }
    CView* window = GetWindow();
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!window || !dispatcher) return 1;
    // Both zero points back at 0, as one step the user undoes at once.
    TUndoGroup group;
    for (const auto& [shown, property] : {std::pair{h, kPropZeroPointH}, {v, kPropZeroPointV}}) {
        if (!shown) continue;
        TToken target(window, nullptr);
        target.ConvertToPropertyToken(property);
        TempRef<TMessage> message(new TMessage(kMsgSetData, this, 0, 1));
        message->SetElement(kElemDirectObject, &target, true);
        TValue zero(kTypeFixed, 0u);
        message->SetElement(kElemSetDataValue, &zero, true);
        dispatcher->PostMessage(message.Get(), window, nullptr, 0);
    }
    return 1;
}

void CRulerSetting::Draw(IFocus* focus, uint16_t pass) {
    CView::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter)) return;
    const Fixed w = Size().x, h = Size().y;
    TRect all(0, 0, w, h);
    RShape background(kShapeRect, &all, kShapeCopy);
    background.SetFill(kFillPaint);
    background.SetInk(kGrayInks[0].Record());
    focus->DrawShape(background);
    RStyle dotted;
    dotted.Set8Pattern(&kDotted);
    const Fixed y = static_cast<Fixed>(int64_t{2} * h / 3);
    const Fixed x = static_cast<Fixed>(int64_t{2} * w / 3);
    for (RShape line : {Line(0, y, w, y), Line(x, 0, x, h)}) {
        line.SetStyle(dotted.Record());
        focus->DrawShape(line);
    }
    RStyle plain;
    plain.SetAttributes(4);
    for (RShape edge : {Line(w, h, 0, h), Line(w, 0, w, h)}) {
        edge.SetStyle(plain.Record());
        edge.SetInk(kGrayInks[7].Record());
        focus->DrawShape(edge);
    }
}
