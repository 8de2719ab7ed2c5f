/*
 * Shows a chart's 3D view settings in a dialog as a turnable wire box with an eye and a lamp icon.
 * TakeSettings copies the settings of the preview chart into params, light, viewpoint and
 * distance, and drawing and property reads work from these copies. Property sets, mouse drags and
 * Reset3D change the copies and mark each changed setting in `changes` through TakeChange.
 * SendValues passes the marked settings to the panel's target, at once or, in a panel that delays,
 * when the closing message arrives. A drag is followed either by a tracker inside HandleMouseDown
 * or step by step through FaceDrag.
 */
#include "extensions/Chartwork/views/perspective_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/rotate_tracker.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/modal_selection.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/views/dialog_panel.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/panels/panel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

TClass CGPerspectiveView::sClass(kCGPerspectiveViewClassTag, kCControlClassTag, 0,
                                 &CGPerspectiveView::RegisterClass);

namespace {

constexpr uint16_t kPerspectiveViewFlags = 0xC100;
constexpr uint16_t kPerspectiveOwnViewFlag = 0x4000;
constexpr uint16_t kPerspectiveControlFlag = 0x0200;
// The model is drawn in a box of 400 points fitted into the view.
constexpr double kPerspectiveModelSpan = 400.0;
constexpr uint16_t kPreviewFocusFlags = kCGFocusScale | kCGFocusRotate;
constexpr double kPerspectiveLeastAngle = -360.0, kPerspectiveMostAngle = 360.0;
constexpr int32_t kPerspectiveMouseTaken = 1;
// The query bit of a message tag.
constexpr uint32_t kPerspectiveQueryTagBit = 0x8;
constexpr int kPerspectivePupilGrey = 10;
constexpr int kPerspectiveBackGrey = 5;
// Chart space reaches this far from the centre on each axis.
constexpr double kPerspectiveBoxHalf = 100.0;
constexpr int kPerspectiveLampGrey = 1;

// A Fixed holds 65536 units to the point, so 0x18000 gives 1.5.
double PerspectivePoints(Fixed f) {
    return f / 65536.0;
}

// The clamp comes before the multiplication so that the result fits the 32-bit Fixed: 30000 *
// 65536 is 1,966,080,000, below the limit of 2,147,483,647.
Fixed PerspectiveToFixed(double points) {
    return static_cast<Fixed>(std::trunc(std::clamp(points, -30000.0, 30000.0) * 65536.0 + 0.5));
}

// Cuts toward zero and limits to the int16 range: 12.7 gives 12, -3.9 gives -3 and 40000 gives
// 32767. Infinity and NaN give 0, since casting them to an integer is undefined.
int16_t PerspectiveWhole(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// The setting a tag names: its changed bit; 0 for other tags.
uint16_t PerspectiveBitOf(uint32_t tag) {
    // The result has two uses: GetProperty and SetProperty hand a tag with 0 to CControl, and
    // SendValues tests the bit against the marked changes. A new setting needs a case here and an
    // entry in kPerspectiveSettingTags, or it is never sent.
    switch (tag) {
    case kPropCgRotationX:
        return kPerspectiveRotX;
    case kPropCgRotationY:
        return kPerspectiveRotY;
    case kPropCgRotationZ:
        return kPerspectiveRotZ;
    case kPropCgViewpointX:
        return kPerspectiveEyeX;
    case kPropCgViewpointY:
        return kPerspectiveEyeY;
    case kPropCgViewDistance:
        return kPerspectiveDistance;
    case kPropCgLightX:
        return kPerspectiveLightX;
    case kPropCgLightY:
        return kPerspectiveLightY;
    case kPropCgLightZ:
        return kPerspectiveLightZ;
    default:
        return 0;
    }
}

// The settings in the order they are sent.
constexpr uint32_t kPerspectiveSettingTags[] = {
    kPropCgRotationX,    kPropCgRotationY, kPropCgRotationZ, kPropCgViewpointX, kPropCgViewpointY,
    kPropCgViewDistance, kPropCgLightX,    kPropCgLightY,    kPropCgLightZ};

// An angle value in degrees: a fraction of a turn, or any number of degrees.
bool PerspectiveDegreesOf(const TValue* value, double* degrees) {
    if (!value || value->IsEmpty()) return false;
    if (value->Type() == kTypeCgTurnFraction) {
        *degrees = CgTurnToAngle(static_cast<int32_t>(static_cast<uint32_t>(value->payload)));
        return true;
    }
    // The converted value is released once its payload has been read; a value that cannot be
    // converted leaves *degrees untouched.
    TValue* converted = value->Convert(kTypeCgTurnFraction);
    if (!converted) return false;
    *degrees = CgTurnToAngle(static_cast<int32_t>(static_cast<uint32_t>(converted->payload)));
    converted->Release();
    return true;
}

bool PerspectiveNumberOf(const TValue* value, double* number) {
    if (!value || value->IsEmpty()) return false;
    double d = 0;
    if (ReadPropValue(value, &d, -DBL_MAX, DBL_MAX) < 0) return false;
    *number = d;
    // NaN has to be turned away here: it compares false with both limits, so the range test in
    // SetProperty would let it through.
    return std::isfinite(d);
}

void PerspectiveFill(IFocus* focus, TRect r, const RInk& ink, int16_t kind, int16_t fill) {
    RShape shape(kind, &r, kShapeCopy);
    shape.SetInk(ink.Record());
    shape.SetFill(fill);
    focus->DrawShape(shape);
}

// The two sizes are half extents in points, so 5.5 by 5.5 gives a square of 11 points around c.
TRect PerspectiveAround(const TPoint& c, double halfX, double halfY) {
    return TRect(c.x - PerspectiveToFixed(halfX), c.y - PerspectiveToFixed(halfY),
                 c.x + PerspectiveToFixed(halfX), c.y + PerspectiveToFixed(halfY));
}

// The eye: an almond with its pupil; the lamp: a bulb on a base (faint: greyed).
void PerspectiveDrawIcon(IFocus* focus, int icon, const TPoint& c, bool faint) {
    const RInk& line = faint ? kGrayInks[4] : kBlackInk;
    if (icon == kCgEyeIcon) {
        // The white fill goes first and the outline after it; the other way round the fill would
        // cover the inner part of the outline.
        PerspectiveFill(focus, PerspectiveAround(c, kCgIconHalf, kCgIconHalf / 2), kWhiteInk,
                        kShapeOval, kFillPaint);
        PerspectiveFill(focus, PerspectiveAround(c, kCgIconHalf, kCgIconHalf / 2), line, kShapeOval,
                        kFillClosedFrame);
        PerspectiveFill(focus, PerspectiveAround(c, 2.5, 2.5),
                        faint ? kGrayInks[4] : kGrayInks[kPerspectivePupilGrey], kShapeOval,
                        kFillPaint);
        return;
    }
    // The bulb sits 2 points above the centre and reaches from -7.5 to 3.5. The base is centred 5
    // points below it and reaches from 3.5 to 6.5, so the two just touch.
    TPoint bulb(c.x, c.y - PerspectiveToFixed(2));
    PerspectiveFill(focus, PerspectiveAround(bulb, 5.5, 5.5),
                    faint ? kWhiteInk : kGrayInks[kPerspectiveLampGrey], kShapeOval, kFillPaint);
    PerspectiveFill(focus, PerspectiveAround(bulb, 5.5, 5.5), line, kShapeOval, kFillClosedFrame);
    TPoint base(c.x, c.y + PerspectiveToFixed(5));
    PerspectiveFill(focus, PerspectiveAround(base, 2.5, 1.5), line, kShapeRect, kFillPaint);
}

// The chart's box as a wire model: its twelve edges, the chart space of ±100 on each axis, as
// the view's parameters turn and project it; the face away from the eye at rest (z = -100)
// grey, the rest black.
void DrawWireBox(CGFocus* chart) {
    constexpr double b = kPerspectiveBoxHalf;
    const TGVector corner[8] = {{-b, -b, -b}, {b, -b, -b}, {b, b, -b}, {-b, b, -b},
                                {-b, -b, b},  {b, -b, b},  {b, b, b},  {-b, b, b}};
    // The order matters: the first four edges are the face at z = -100, which the loop greys by
    // index, the next four the face at z = 100, and the last four join corner i to corner i + 4.
    constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int i = 0; i < 12; ++i) {
        const bool back = i < 4;
        chart->Draw3DLine(back ? kGrayInks[kPerspectiveBackGrey].Record() : kBlackInk.Record(),
                          nullptr, corner[kEdges[i][0]], corner[kEdges[i][1]]);
    }
}

// The status passes through uint32_t so that a negative one is not sign-extended when uintptr_t is
// 64 bits wide. The two handlers below do the same.
uintptr_t PerspectiveSendHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CGPerspectiveView*>(self)->DelayedSend(message));
}

uintptr_t PerspectiveValidateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CGPerspectiveView*>(self)->Validate(message));
}

uintptr_t PerspectiveResetHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CGPerspectiveView*>(self)->Reset3D(message));
}

} // namespace

void CGPerspectiveView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGPerspectiveView), nullptr);
    EnterControlMaker(kCGPerspectiveViewClassTag, &MakeTemplateControl<CGPerspectiveView>);
    // Closing the dialog with OK leads to DelayedSend, a change notice to Validate, which reads
    // the preview again, and the reset command to Reset3D.
    RegisterMessageMethod(&sClass, kMsgCloseOK, &PerspectiveSendHandler);
    RegisterMessageMethod(&sClass, kMsgCgChanged, &PerspectiveValidateHandler);
    RegisterMessageMethod(&sClass, kMsgCgReset3D, &PerspectiveResetHandler);
}

// Both constructors make a parameter object of the view's own, which stays until the destructor
// releases it. TakeSettings later copies values into it rather than swapping the pointer.
CGPerspectiveView::CGPerspectiveView(const CObject* owner)
    : CControl(owner), params(new CGView3DParam(nullptr)) {
    SetViewFlags(kPerspectiveViewFlags | kPerspectiveOwnViewFlag, true);
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kPerspectiveControlFlag));
}

CGPerspectiveView::CGPerspectiveView(const CObject* owner, CView* parent, const TRect* frame,
                                     uint16_t viewFlags)
    : CControl(owner, nullptr, frame, 0, 0, nullptr, nullptr, 0, 0,
               static_cast<uint16_t>(viewFlags | kPerspectiveViewFlags)),
      params(new CGView3DParam(nullptr)) {
    SetViewFlags(kPerspectiveOwnViewFlag, true);
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kPerspectiveControlFlag));
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CGPerspectiveView::~CGPerspectiveView() {
    if (params) params->Release();
}

// ---- the preview ----

CGModalSelection* CGPerspectiveView::ModalSelection() {
    CPanel* panel = CgTargetPanel(this);
    if (!panel) return nullptr;
    const TTarget& target = panel->panelTarget.target;
    CObject* object = target.object;
    // The panel may target the modal selection directly or through a token, so the token's object
    // is tried when the target itself is something else.
    if (!CObject::IsA(object, kCGModalSelectionClassTag) && target.token)
        object = target.token->Object();
    return CObject::IsA(object, kCGModalSelectionClassTag) ? static_cast<CGModalSelection*>(object)
                                                           : nullptr;
}

// Fails in two ways that callers must tell apart. It returns null when the panel targets no modal
// selection or the previewed chart is not 3D, and it throws when the preview cannot be started.
// Most callers here catch the exception and treat it like null; Reset3D lets it pass to its own
// caller.
CGContents* CGPerspectiveView::Preview3D() {
    CGModalSelection* modal = ModalSelection();
    if (!modal) return nullptr;
    if (!modal->StartPreview()) ThrowError(kStatusCgNoPreview);
    CGContents* clone = modal->Preview();
    if (!clone || !(clone->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D))) return nullptr;
    return clone;
}

// Without a preview the former settings stay, but the scale and centre are still set for the
// present size.
void CGPerspectiveView::TakeSettings() {
    CGContents* clone = nullptr;
    try {
        clone = Preview3D();
    } catch (CException* e) {
        e->Release();
    }
    if (clone) {
        CGView3DParam* from = clone->ViewParams();
        *params = *from;
        light = from->Light();
        distance = from->MinViewpointDistance();
        // The z of the viewpoint repeats the distance; SetProperty keeps the two equal as well.
        viewpoint = TGVector{from->Viewpoint().x, from->Viewpoint().y, distance};
    }
    // The model fills the view: a box of 400 points scaled to its smaller side, centred.
    const double w = PerspectivePoints(Size().x), h = PerspectivePoints(Size().y);
    // For a view of 200 by 150 points the scale is 150 / 400 = 0.375, so an unturned box edge of
    // 200 units is 75 points long. The lower limit of 1 point keeps the scale above zero in an
    // empty view. This has to follow the copy above, which brings in the chart's own scales and
    // offsets.
    const double scale = std::max(std::min(w, h), 1.0) / kPerspectiveModelSpan;
    params->SetScales(scale, scale);
    params->SetOffsets(Size().x / 2, Size().y / 2);
    Changed(0, false);
    Invalidate(nullptr, nullptr, 0);
}

// ---- properties ----

int32_t CGPerspectiveView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    // A setting can be read only while there is a 3D preview, yet the answer comes from the view's
    // copies, which may hold changes not sent so far. A null `out` just asks whether the setting
    // is available.
    const uint16_t bit = PerspectiveBitOf(tag);
    if (!bit) return CControl::GetProperty(tag, out, parameter, flag);
    CGContents* clone = nullptr;
    try {
        clone = Preview3D();
    } catch (CException* e) {
        e->Release();
    }
    if (!clone) return kStatusCgNoPreview;
    if (!out) return 0;
    switch (tag) {
    case kPropCgRotationX:
    case kPropCgRotationY:
    case kPropCgRotationZ: {
        const double a = tag == kPropCgRotationX   ? params->RotX()
                         : tag == kPropCgRotationY ? params->RotY()
                                                   : params->RotZ();
        out->Set(kTypeCgTurnFraction, static_cast<uint32_t>(CgAngleToTurn(a)));
        return 0;
    }
    default:
        break;
    }
    const double v = tag == kPropCgViewpointX     ? viewpoint.x
                     : tag == kPropCgViewpointY   ? viewpoint.y
                     : tag == kPropCgViewDistance ? distance
                     : tag == kPropCgLightX       ? light.x
                     : tag == kPropCgLightY       ? light.y
                                                  : light.z;
    // Fractions left by a drag are cut here: an eye at 12.7 is reported as 12. The copy itself
    // keeps its fraction.
    out->Set(kTypeInt16, static_cast<uint16_t>(PerspectiveWhole(v)));
    return 0;
}

// Returns 0 when the value is already set, kCgChanged when it was taken and kStatusPropertyRefused
// when it cannot be read or is out of range. A refused value leaves the copies and `changes` as
// they were.
int32_t CGPerspectiveView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const uint16_t bit = PerspectiveBitOf(tag);
    if (!bit) return CControl::SetProperty(tag, value, parameter);
    double v = 0;
    double* setting = nullptr;
    double lo = -kCgViewpointLimit, hi = kCgViewpointLimit;
    switch (tag) {
    case kPropCgRotationX:
    case kPropCgRotationY:
    case kPropCgRotationZ: {
        // Both ends are allowed, so -360 and 360 are taken and 361 is refused.
        if (!PerspectiveDegreesOf(value, &v) || v < kPerspectiveLeastAngle ||
            v > kPerspectiveMostAngle)
            return kStatusPropertyRefused;
        // SetRotate takes all three angles together, so the two that stay are passed again with
        // the new one.
        double angles[3] = {params->RotX(), params->RotY(), params->RotZ()};
        const int axis = tag == kPropCgRotationX ? 0 : tag == kPropCgRotationY ? 1 : 2;
        // Compared as turn fractions, the form in which angles are sent: a difference too small to
        // show there is no change.
        if (CgAngleToTurn(angles[axis]) == CgAngleToTurn(v)) return 0;
        angles[axis] = v;
        params->SetRotate(angles[0], angles[1], angles[2]);
        TakeChange(bit, tag);
        SendUnlessDelayed();
        return kCgChanged;
    }
    case kPropCgViewpointX:
        setting = &viewpoint.x;
        break;
    case kPropCgViewpointY:
        setting = &viewpoint.y;
        break;
    case kPropCgViewDistance:
        setting = &distance;
        lo = kCgMinViewDistance;
        hi = kCgMaxViewDistance;
        break;
    default:
        // Only the three light tags get here, because a tag without a bit has left above and the
        // others have their own case.
        setting = tag == kPropCgLightX ? &light.x : tag == kPropCgLightY ? &light.y : &light.z;
        lo = INT16_MIN;
        hi = INT16_MAX;
        break;
    }
    // A value outside the setting's range is refused, not cut to it.
    if (!PerspectiveNumberOf(value, &v) || v < lo || v > hi) return kStatusPropertyRefused;
    // The light takes whole numbers, and the cut precedes the comparison: 12.7 set over 12 counts
    // as no change.
    if (setting == &light.x || setting == &light.y || setting == &light.z) v = PerspectiveWhole(v);
    if (*setting == v) return 0;
    *setting = v;
    if (tag == kPropCgViewDistance) viewpoint.z = v;
    TakeChange(bit, tag);
    SendUnlessDelayed();
    return kCgChanged;
}

// Marks and redraws but does not send. Callers follow it with SendUnlessDelayed when the whole
// step is finished, so a drag sends once at its end and not at every move.
void CGPerspectiveView::TakeChange(uint16_t bit, uint32_t tag) {
    changes |= bit;
    Changed(tag, false);
    Invalidate(nullptr, nullptr, 0);
}

// ---- the target ----

void CGPerspectiveView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    EnterDelayed();
    TakeSettings();
}

// Called from Setup and again whenever the view hierarchy changes, since the panel above the view
// can differ by then. The kPerspectiveDelayed mark keeps the view from being added twice.
void CGPerspectiveView::EnterDelayed() {
    if ((changes & kPerspectiveDelayed) || !CgPanelDelays(this)) return;
    CgTargetPanel(this)->AddDelayedCommand(this);
    changes |= kPerspectiveDelayed;
}

void CGPerspectiveView::HierachyChange(THierachyInfo* info, int32_t kind) {
    CControl::HierachyChange(info, kind);
    EnterDelayed();
}

void CGPerspectiveView::SendValues() {
    CPanel* panel = CgTargetPanel(this);
    // Without a panel the marks stay, so a later call can still send them.
    if (!panel || !(changes & kPerspectiveChanges)) return;
    const uint16_t sending = changes & kPerspectiveChanges;
    // The marks are cleared before the first value goes out. A change made while the target
    // handles these values is therefore marked anew and kept for the next send.
    changes &= static_cast<uint16_t>(~kPerspectiveChanges);
    for (const uint32_t tag : kPerspectiveSettingTags) {
        if (!(sending & PerspectiveBitOf(tag))) continue;
        TValue v;
        if (tag == kPropCgRotationX || tag == kPropCgRotationY || tag == kPropCgRotationZ) {
            const double a = tag == kPropCgRotationX   ? params->RotX()
                             : tag == kPropCgRotationY ? params->RotY()
                                                       : params->RotZ();
            v.Set(kTypeCgTurnFraction, static_cast<uint32_t>(CgAngleToTurn(a)));
        } else {
            const double d = tag == kPropCgViewpointX     ? viewpoint.x
                             : tag == kPropCgViewpointY   ? viewpoint.y
                             : tag == kPropCgViewDistance ? distance
                             : tag == kPropCgLightX       ? light.x
                             : tag == kPropCgLightY       ? light.y
                                                          : light.z;
            v.Set(kTypeInt16, static_cast<uint16_t>(PerspectiveWhole(d)));
        }
        panel->panelTarget.SetProperty(tag, &v);
    }
}

void CGPerspectiveView::SendUnlessDelayed() {
    // In a panel that delays, the marks simply gather until DelayedSend runs.
    if (!CgPanelDelays(this)) SendValues();
}

int32_t CGPerspectiveView::DelayedSend(TMessage* message) {
    // A query only asks whether the command is available, so nothing is sent.
    if (message && message->IsQuery()) return 0;
    SendValues();
    return 0;
}

int32_t CGPerspectiveView::Validate(TMessage* message) {
    if (message && message->IsQuery()) return 0;
    TakeSettings();
    return 0;
}

// Takes the chart type's default view and sets each of its entries through SetProperty, so range
// tests, marks and sending work as for any other change. A flat chart, or a type whose default is
// not a record, answers kStatusCgNoPreview.
int32_t CGPerspectiveView::Reset3D(TMessage* message) {
    CGContents* clone = Preview3D();
    CGType* type = clone ? clone->GetType() : nullptr;
    if (!type || (clone->DisplayFlags() & kDisplay2D)) return kStatusCgNoPreview;
    // The query is answered after the tests for a 3D chart but before WantChange, so asking leaves
    // the preview alone.
    if (message && (message->IsQuery() || (message->MessageTag() & kPerspectiveQueryTagBit)))
        return 0;
    clone->WantChange();
    TValue defaults;
    if (type->GetProperty(kPropCgTypeDefaultView, &defaults, nullptr, false) < 0 ||
        defaults.Type() != kTypeRecord)
        return kStatusCgNoPreview;
    const auto& record = static_cast<const TRecord&>(defaults);
    const int32_t n = TValueList::CountOf(&record);
    // Record elements count from 1. An entry that SetProperty refuses does not stop the ones after
    // it.
    for (int32_t i = 1; i <= n; ++i) {
        uint32_t tag = 0;
        TempRef<TValue> value(record.NthElement(i, &tag));
        if (value) SetProperty(tag, value.Get(), nullptr);
    }
    return 0;
}

// ---- the icons ----

TPoint CGPerspectiveView::IconCentre(int icon) const {
    // Settings count y upward and the view downward, hence the minus. With a scale of 0.5 and the
    // centre at (100, 100) points, a light at (40, 40) is drawn at (120, 80). The place is not
    // held inside the view, so a distant light's icon can lie outside it.
    const TGVector& at = icon == kCgEyeIcon ? viewpoint : light;
    // Converted, not projected: the icons stand where their x and y put them on the view.
    return TPoint(params->XOffset() + PerspectiveToFixed(at.x * params->XScale()),
                  params->YOffset() - PerspectiveToFixed(at.y * params->YScale()));
}

// Tests a square around each centre, edges included. The eye comes first and wins where the icons
// overlap; 0 means neither was hit.
int CGPerspectiveView::IconAt(const TPoint& where) const {
    for (int icon : {kCgEyeIcon, kCgLampIcon}) {
        const TPoint c = IconCentre(icon);
        if (std::abs(PerspectivePoints(where.x - c.x)) <= kCgIconHalf &&
            std::abs(PerspectivePoints(where.y - c.y)) <= kCgIconHalf)
            return icon;
    }
    return 0;
}

void CGPerspectiveView::DragIcon(int icon, const TGVector& start, double dx, double dy) {
    // A scale of zero would divide by zero, so 1 stands in for it.
    const double sx = params->XScale() != 0 ? params->XScale() : 1.0;
    const double sy = params->YScale() != 0 ? params->YScale() : 1.0;
    double x = start.x - dx / sx;
    double y = start.y + dy / sy;
    if (icon == kCgEyeIcon) {
        x = std::clamp(x, -kCgViewpointLimit, kCgViewpointLimit);
        y = std::clamp(y, -kCgViewpointLimit, kCgViewpointLimit);
        if (x != viewpoint.x) TakeChange(kPerspectiveEyeX, kPropCgViewpointX);
        if (y != viewpoint.y) TakeChange(kPerspectiveEyeY, kPropCgViewpointY);
        viewpoint.x = x;
        viewpoint.y = y;
        return;
    }
    x = std::clamp(x, double{INT16_MIN}, double{INT16_MAX});
    y = std::clamp(y, double{INT16_MIN}, double{INT16_MAX});
    if (x != light.x) TakeChange(kPerspectiveLightX, kPropCgLightX);
    if (y != light.y) TakeChange(kPerspectiveLightY, kPropCgLightY);
    light.x = x;
    light.y = y;
}

// ---- mouse and drawing ----

bool CGPerspectiveView::Rotate(const TPoint& where, uint32_t modifiers, uint8_t clicks,
                               TEventData* event) {
    CGContents* clone = Preview3D();
    if (!clone || !clone->GetType()) return false;
    TempRef<IFocus> focus;
    focus.Attach(Focus(0));
    if (!focus) {
        // A posed dialog hands the drag on: the model turns as it comes (FaceDrag).
        if (clicks > 1) return false;
        drag = kPerspectiveDragTurn;
        dragLast = where;
        return false;
    }
    TGRotateTracker tracker;
    tracker.Setup(focus.Get(), clone, nullptr, where, this, kCgRotateInDialog, params);
    const uint16_t answer =
        tracker.Track(where, static_cast<uint8_t>(modifiers), static_cast<int16_t>(clicks), event);
    if (answer == kCgRotateDone && tracker.params) {
        const double now[3] = {tracker.params->RotX(), tracker.params->RotY(),
                               tracker.params->RotZ()};
        // The old angles must be read before the assignment below overwrites them; the comparison
        // at the end marks just the axes that turned.
        const double before[3] = {params->RotX(), params->RotY(), params->RotZ()};
        constexpr uint16_t bits[3] = {kPerspectiveRotX, kPerspectiveRotY, kPerspectiveRotZ};
        constexpr uint32_t tags[3] = {kPropCgRotationX, kPropCgRotationY, kPropCgRotationZ};
        // The scales and the centre stay the view's.
        const double sx = params->XScale(), sy = params->YScale();
        const int32_t ox = params->XOffset(), oy = params->YOffset();
        *params = *tracker.params;
        params->SetScales(sx, sy);
        params->SetOffsets(ox, oy);
        for (int i = 0; i < 3; ++i)
            if (CgAngleToTurn(now[i]) != CgAngleToTurn(before[i])) TakeChange(bits[i], tags[i]);
    }
    // Reached after a cancelled turn as well, so the tracker is finished on both paths.
    tracker.Finish();
    Invalidate(nullptr, nullptr, 0);
    return answer == kCgRotateDone;
}

int32_t CGPerspectiveView::HandleMouseDown(int32_t, const TPoint& where, uint32_t modifiers,
                                           uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                           TEventData* event) {
    drag = 0;
    try {
        // Without a 3D preview the click is not taken and 0 goes back to the caller.
        if (!Preview3D()) return 0;
        // A repeated click is never a grab of an icon; it goes to Rotate even when it lands on
        // one.
        const int icon = clicks > 1 ? 0 : IconAt(where);
        if (!icon) {
            Rotate(where, modifiers, clicks, event);
            // The early returns skip sending because the drag has only begun; FaceDrag sends when
            // the button is released.
            if (drag) return kPerspectiveMouseTaken;
        } else if (!CgFollowsMouseItself(this)) {
            // A posed dialog hands the drag on (FaceDrag).
            drag = icon;
            dragFrom = icon == kCgEyeIcon ? viewpoint : light;
            dragStart = where;
            return kPerspectiveMouseTaken;
        } else {
            const TGVector start = icon == kCgEyeIcon ? viewpoint : light;
            TempRef<CMouseTracker> tracker(new CMouseTracker(
                this, kTrackLeftButton, where, static_cast<uint8_t>(modifiers), 0, event));
            for (;;) {
                const uint16_t change = tracker->WaitForChange();
                if (change & kTrackCancelled) break;
                // Movement is handled before the release, so a change that reports both still
                // applies the last point.
                if (change & kTrackMoved) {
                    const TPoint& now = tracker->CurrentPoint();
                    DragIcon(icon, start, PerspectivePoints(where.x - now.x),
                             PerspectivePoints(where.y - now.y));
                }
                if (change & kTrackReleased) break;
            }
        }
    } catch (CException* e) {
        // A preview that cannot be made or followed keeps what the drag reached.
        e->Release();
    }
    // Reached after an exception too, so settings changed before it are still passed on.
    SendUnlessDelayed();
    return kPerspectiveMouseTaken;
}

// Returns false when no drag is under way, so the caller can tell that the point was not used. A
// turn goes step by step from the last point, whereas an icon is placed from where its drag began.
bool CGPerspectiveView::FaceDrag(const TPoint& where, bool released) {
    if (!drag) return false;
    if (drag == kPerspectiveDragTurn) {
        TurnBy(dragLast, where);
        dragLast = where;
    } else {
        DragIcon(drag, dragFrom, PerspectivePoints(dragStart.x - where.x),
                 PerspectivePoints(dragStart.y - where.y));
    }
    if (released) {
        drag = 0;
        SendUnlessDelayed();
    }
    return true;
}

void CGPerspectiveView::TurnBy(const TPoint& from, const TPoint& to) {
    // Two equal points describe no turn and give no axis to turn around.
    if (from.x == to.x && from.y == to.y) return;
    const double before[3] = {params->RotX(), params->RotY(), params->RotZ()};
    // The trackball of the chart's own turning: a sphere around the model's centre.
    const TPoint centre(params->XOffset(), params->YOffset());
    TGVector axis;
    // The sphere has the box's half size on screen: at a scale of 0.375 its radius is 37.5 points.
    const double angle =
        CgTrackballTurn(from, to, centre, kPerspectiveBoxHalf * params->XScale(), &axis);
    params->AddRotateAnyScaler(&axis, angle);
    constexpr uint16_t bits[3] = {kPerspectiveRotX, kPerspectiveRotY, kPerspectiveRotZ};
    constexpr uint32_t tags[3] = {kPropCgRotationX, kPropCgRotationY, kPropCgRotationZ};
    const double now[3] = {params->RotX(), params->RotY(), params->RotZ()};
    // A turn around a free axis can alter all three angles, so each is compared and marked by
    // itself.
    for (int i = 0; i < 3; ++i)
        if (CgAngleToTurn(now[i]) != CgAngleToTurn(before[i])) TakeChange(bits[i], tags[i]);
}

void CGPerspectiveView::Draw(IFocus* focus, uint16_t pass) {
    // The whole face is drawn in the kPassBefore pass; other passes go straight to the base class.
    if (!focus || pass != kPassBefore) return CControl::Draw(focus, pass);
    TRect all(0, 0, Size().x, Size().y);
    PerspectiveFill(focus, all, kWhiteInk, kShapeRect, kFillPaint);
    CGContents* clone = nullptr;
    // A preview that cannot be started must not break the drawing: the exception is released and
    // the view stays white.
    try {
        clone = Preview3D();
    } catch (CException* e) {
        e->Release();
    }
    if (clone) {
        try {
            // A focus of the dialog takes over a reference to the parameters it is given.
            params->AddRef();
            CGFocus chart(focus, clone, this, kCgRotateInDialog, kPreviewFocusFlags, params);
            DrawWireBox(&chart);
        } catch (CException* e) {
            e->Release();
        }
    }
    // A flat chart has no eye or light: the view stays white.
    if (clone) {
        PerspectiveDrawIcon(focus, kCgEyeIcon, IconCentre(kCgEyeIcon), false);
        PerspectiveDrawIcon(focus, kCgLampIcon, IconCentre(kCgLampIcon), false);
    }
    CControl::Draw(focus, pass);
}

bool CGPerspectiveView::HasFeature(uint32_t feature) {
    return feature == kFeatureDrawsOwnFace || CControl::HasFeature(feature);
}
