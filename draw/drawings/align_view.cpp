/*
 * Shows four sample shapes arranged by the current alignment settings, lets clicks change those
 * settings, and sends them to the selection of a drawing. One flags word holds both modes (bits
 * 0-1 across, 2-3 down) and both reference points (bits 4-6 and 7-9); the two spacings stand
 * beside it. A click goes through AlignHitArea to SetProperty, which invalidates the view, and
 * Draw gets the new arrangement from Preview. A multiple click or the apply message ends in Apply,
 * which posts what MakeAlignMessage builds. The settings are read from the application's
 * preferences at construction and written back at destruction.
 */
#include "draw/drawings/align_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_selection.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/views/controls/controls.h"

#include <cstdlib>

TClass CAlignView::sClass(kCAlignViewClassTag, kCViewClassTag, 0, &CAlignView::RegisterClass);

namespace {

constexpr int32_t kStatusChanged = 0x0003C028;
constexpr int32_t kStatusNotAvailableHere = static_cast<int32_t>(0x8003B018);
constexpr uint16_t kHorizontalModeMask = 0x0003;
constexpr uint16_t kVerticalModeMask = 0x000C;
// One bit for each reference point, in the order low edge, middle, high edge; the index 0 to 2 is
// what the properties exchange. The two masks below must cover exactly these bits.
constexpr uint16_t kHorizontalRefs[3] = {0x10, 0x20, 0x40};
constexpr uint16_t kVerticalRefs[3] = {0x80, 0x100, 0x200};
constexpr uint16_t kHorizontalRefMask = 0x70;
constexpr uint16_t kVerticalRefMask = 0x380;
// The four-character codes of the selection's alignment.
constexpr uint32_t kAlignCodesAcross[3] = {0x4172416C, 0x41724163,
                                           0x41724172}; // 'ArAl' 'ArAc' 'ArAr'
constexpr uint32_t kAlignCodesDown[3] = {0x41724174, 0x41724163,
                                         0x41724162}; // 'ArAt' 'ArAc' 'ArAb'
// Raises the third letter by three: 0x4172416C ('ArAl') becomes 0x4172446C ('ArDl').
constexpr uint32_t kDistributeOffset = 0x300;         // 'ArA.' to 'ArD.'
constexpr uint32_t kLineUpCode = 0x41724C75;          // 'ArLu'
// The elements of the alignment message.
constexpr uint32_t kParamAlignHorizontal = 0x014F1827;
constexpr uint32_t kParamAlignVertical = 0x014F1817;
constexpr uint32_t kParamSpacingHorizontal = 0x014F1847;
constexpr uint32_t kParamSpacingVertical = 0x014F1837;
// The selection takes the message as a user-interface operation, recorded.
constexpr uint16_t kAlignPostFlags = 0x11;
// The construction parameters of the view.
constexpr uint32_t kParamOwner = 0x0003C037;
constexpr uint32_t kParamContainer = 0x00065027;
constexpr uint32_t kParamFrame = 0x0006501A;
constexpr uint32_t kParamViewFlags = 0x00065037;
// The reference lines' 50 % grey, the frames' fill modes.
constexpr int16_t kGreyKind = 10;
constexpr uint16_t kGrey = 0x8000;
// The view draws its background and its content passes and takes clicks.
constexpr uint16_t kAlignDrawNeeds = 0x1 | 0x2 | 0x4;
constexpr uint8_t kAlignMouseMask = 1;
constexpr Fixed kOne = 0x10000;

// The lowest reference bit set wins; a word with none counts as the low edge.
int RefIndex(uint16_t flags, const uint16_t (&refs)[3]) {
    for (int i = 0; i < 3; ++i)
        if (flags & refs[i]) return i;
    return 0;
}

// A fixed quotient by a whole number, rounded to nearest with halves away from 0.
Fixed DivRound(Fixed value, int32_t by) {
    // Works in 64 bits so that adding the half cannot overflow; `by` must be positive. With by =
    // 20, a value of 30 gives 2 and -30 gives -2.
    const int64_t v = value;
    return Fixed(v >= 0 ? (v + by / 2) / by : -((-v + by / 2) / by));
}

Fixed Lo(const TRect& r, bool x) {
    return x ? r.left : r.top;
}
Fixed Hi(const TRect& r, bool x) {
    return x ? r.right : r.bottom;
}
Fixed Mid(const TRect& r, bool x) {
    const TPoint c = r.Center();
    return x ? c.x : c.y;
}
// Reads the reference point along one axis: 0 the low edge, 1 the middle, any other value the high
// edge.
Fixed RefOf(const TRect& r, bool x, int ref) {
    return ref == 0 ? Lo(r, x) : ref == 1 ? Mid(r, x) : Hi(r, x);
}
void MoveAlong(TRect* r, bool x, Fixed by) {
    if (x)
        r->Offset(by, 0);
    else
        r->Offset(0, by);
}

// One axis of the preview: the shapes in their order along the axis, moved by the mode.
void ArrangeAxis(TAlignPreview* preview, bool x, uint16_t mode, int ref, Fixed spacing, Fixed unit,
                 Fixed frameLo, Fixed frameHi, Fixed lineEnd, const int (&order)[4]) {
    // Arranging across gives upright lines at x = `at`, arranging down gives level ones at y =
    // `at`.
    auto line = [&](Fixed at) {
        if (x)
            preview->lines.push_back({TPoint(at, 0), TPoint(at, lineEnd)});
        else
            preview->lines.push_back({TPoint(0, at), TPoint(lineEnd, at)});
    };
    TRect* s = preview->shapes;
    if (mode == kAlignModeAlign) {
        // With a frame from 2 to 18 units the target is 2, 10 or 18. Each shape then moves by the
        // distance from its own reference point to it, so their order does not matter here.
        const Fixed target = ref == 0   ? frameLo
                             : ref == 2 ? frameHi
                                        : frameLo + (frameHi - frameLo) / 2;
        for (int i = 0; i < 4; ++i)
            MoveAlong(&s[i], x, target - RefOf(s[i], x, ref));
        line(target);
    } else if (mode == kAlignModeDistribute) {
        // Both ends are read before any shape moves. They stay in place, since i = 0 gives `first`
        // and i = 3 gives `last`, and the inner two land on the thirds: left edges at 2, 5, 10 and
        // 15 units become 2, 6.33, 10.67 and 15.
        const Fixed first = RefOf(s[order[0]], x, ref);
        const Fixed last = RefOf(s[order[3]], x, ref);
        for (int i = 0; i < 4; ++i) {
            TRect& r = s[order[i]];
            const Fixed at = first + Fixed(int64_t(i) * (int64_t(last) - first) / 3);
            MoveAlong(&r, x, at - RefOf(r, x, ref));
            line(at);
        }
    } else if (mode == kAlignModeLineUp) {
        // The preview shows only whether there is a spacing: any value other than 0 becomes a gap
        // of one grid unit.
        const Fixed gap = spacing != 0 ? unit : 0;
        // The first shape stays, and each later one is set against its predecessor's new place, so
        // the loop must run in axis order. Across without spacing, the shapes end up at 2-5, 5-7,
        // 7-10 and 10-13 units.
        for (int i = 1; i < 4; ++i) {
            TRect& r = s[order[i]];
            const Fixed at = Hi(s[order[i - 1]], x) + gap;
            MoveAlong(&r, x, at - Lo(r, x));
            line(at);
        }
    }
}

// Builds the view from a template message. The container parameter goes before the template's
// super view; an object that is no view is dropped, and the new view is then added to no
// container.
CObject* MakeAlignView(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    TRect frame;
    const bool hasFrame = TemplateRect(m, kParamFrame, &frame);
    CObject* container = TemplateObject(m, kParamContainer);
    if (!container) container = TemplateSuperView(m);
    return new CAlignView(
        TemplateObject(m, kParamOwner),
        CObject::IsA(container, kCViewClassTag) ? static_cast<CView*>(container) : nullptr,
        hasFrame ? &frame : nullptr, static_cast<uint16_t>(TemplateElement(m, kParamViewFlags, 0)));
}

// The cast relies on the handler being registered for CAlignView's own class.
uintptr_t ApplyHandler(CObject* self, TMessage* message) {
    return uintptr_t(static_cast<CAlignView*>(self)->Apply(message));
}

} // namespace

// The reference point matters only for aligning and distributing; lining up has one code, and an
// axis without a mode gives 0.
uint32_t AlignHorizontalCode(uint16_t flags) {
    const int ref = RefIndex(flags, kHorizontalRefs);
    switch (flags & kHorizontalModeMask) {
    case kAlignModeAlign:
        return kAlignCodesAcross[ref];
    case kAlignModeDistribute:
        return kAlignCodesAcross[ref] + kDistributeOffset;
    case kAlignModeLineUp:
        return kLineUpCode;
    default:
        return 0;
    }
}

// The mode is shifted down by two bits to be compared with the same constants as the horizontal
// one. The middle and line-up codes are equal on both axes, so a receiver can tell the axis only
// by the message element that carries the code.
uint32_t AlignVerticalCode(uint16_t flags) {
    const int ref = RefIndex(flags, kVerticalRefs);
    switch ((flags & kVerticalModeMask) >> 2) {
    case kAlignModeAlign:
        return kAlignCodesDown[ref];
    case kAlignModeDistribute:
        return kAlignCodesDown[ref] + kDistributeOffset;
    case kAlignModeLineUp:
        return kLineUpCode;
    default:
        return 0;
    }
}

void CAlignView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CAlignView), nullptr);
    EnterControlMaker(kCAlignViewClassTag, &MakeAlignView);
    // The handler is entered for the command and for its query form; Apply tells them apart and
    // posts nothing for a query.
    for (const uint32_t form : {kMsgAlignApply, kMsgAlignApply | kMsgQueryBit}) {
        const int32_t at = CObject::RegisterMethod(&sClass, form, THandlerCall::Of(&ApplyHandler));
        CObject::AddParameter(&sClass, at, kParamMessage, 0, 0, static_cast<int16_t>(sizeof(void*)),
                              0);
    }
}

CAlignView::CAlignView(const CObject* owner, CView* container, const TRect* frame,
                       uint16_t viewFlags)
    : CView(owner, nullptr, frame, viewFlags) {
    DeclareHINeeds(kAlignDrawNeeds, kAlignMouseMask);
    if (gApplication) {
        TValue value;
        if (gApplication->GetPropertyPreference(kPrefAlignFlags, &value) >= 0 &&
            value.Type() != 0) {
            // A stored word of 0 counts as no setting and leaves the member's initial flags.
            const uint16_t stored = uint16_t(value.GetInt32());
            if (stored != 0) flags = stored;
        }
        TValue h;
        if (gApplication->GetPropertyPreference(kPropAlignHorizontalSpacing, &h) >= 0 &&
            h.Type() != 0)
            hSpacing = Fixed(uint32_t(h.payload));
        // The spacing is taken from the payload as a 32-bit pattern, the way the destructor stores
        // it, so negative values survive the round trip.
        TValue v;
        if (gApplication->GetPropertyPreference(kPropAlignVerticalSpacing, &v) >= 0 &&
            v.Type() != 0)
            vSpacing = Fixed(uint32_t(v.payload));
    }
    // The base class got no container; the view is attached here, once its settings are loaded.
    if (container) container->AddSubView(this, nullptr, 0);
}

CAlignView::~CAlignView() {
    if (!gApplication) return;
    // A destructor is noexcept by default, so an exception leaving it would end the program. If
    // one setting throws, those after it are not written either.
    try {
        TValue f(kTypeInt16, uintptr_t(flags));
        gApplication->SetPropertyPreference(kPrefAlignFlags, &f);
        TValue h(kTypeFixed, uintptr_t(uint32_t(hSpacing)));
        gApplication->SetPropertyPreference(kPropAlignHorizontalSpacing, &h);
        TValue v(kTypeFixed, uintptr_t(uint32_t(vSpacing)));
        gApplication->SetPropertyPreference(kPropAlignVerticalSpacing, &v);
    } catch (CException* e) {
        e->Release(); // the settings are only not kept
    }
}

TPoint CAlignView::Size() const {
    return CView::Size();
}

// A setting is answered only while the mode of its axis makes use of it: the reference points when
// aligning or distributing, the spacing when lining up. Otherwise the caller gets
// kStatusNotAvailableHere.
int32_t CAlignView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    const uint16_t hMode = flags & kHorizontalModeMask;
    const uint16_t vMode = (flags & kVerticalModeMask) >> 2;
    // A null `out` still answers 0, so modes and reference points can be probed without a value;
    // the spacing cases refuse a null `out` before they get here.
    auto answer = [&](uint32_t type, uintptr_t payload) {
        if (out) {
            out->Dispose();
            out->Set(type, payload);
        }
        return 0;
    };
    switch (tag) {
    case kPropAlignHorizontalMode:
        return answer(kTypeInt16, hMode);
    case kPropAlignVerticalMode:
        return answer(kTypeInt16, vMode);
    case kPropAlignHorizontalReference:
        if (hMode != kAlignModeAlign && hMode != kAlignModeDistribute)
            return kStatusNotAvailableHere;
        return answer(kTypeInt16, uintptr_t(RefIndex(flags, kHorizontalRefs)));
    case kPropAlignVerticalReference:
        if (vMode != kAlignModeAlign && vMode != kAlignModeDistribute)
            return kStatusNotAvailableHere;
        return answer(kTypeInt16, uintptr_t(RefIndex(flags, kVerticalRefs)));
    case kPropAlignHorizontalSpacing:
        if (hMode != kAlignModeLineUp || !out) return kStatusNotAvailableHere;
        return answer(kTypeFixed, uintptr_t(uint32_t(hSpacing)));
    case kPropAlignVerticalSpacing:
        if (vMode != kAlignModeLineUp || !out) return kStatusNotAvailableHere;
        return answer(kTypeFixed, uintptr_t(uint32_t(vSpacing)));
    default:
        return CView::GetProperty(tag, out, parameter, flag);
    }
}

// Works on copies of the three settings and stores them together at the end. Unlike GetProperty it
// accepts a reference point or spacing in any mode, so these can be set ahead of the mode that
// uses them. A null value counts as 0.
int32_t CAlignView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    uint16_t newFlags = flags;
    Fixed newH = hSpacing;
    Fixed newV = vSpacing;
    const int32_t n = value ? value->GetInt32() : 0;
    switch (tag) {
    case kPropAlignHorizontalMode:
        newFlags = uint16_t((flags & ~kHorizontalModeMask) | (n & kHorizontalModeMask));
        break;
    case kPropAlignVerticalMode:
        // The mode moves to bits 2-3 and is cut to two bits: 2 becomes 0x8, and 5 becomes 0x4, the
        // same as 1.
        newFlags = uint16_t((flags & ~kVerticalModeMask) | ((n * 4) & kVerticalModeMask));
        break;
    case kPropAlignHorizontalReference:
        // The test also guards the table index; a number outside 0 to 2 is ignored and reported as
        // no change.
        if (n < 0 || n > 2) return 0;
        // The old reference bits are cleared first, so just one remains for the axis; RefIndex
        // would otherwise find the lowest.
        newFlags = uint16_t((flags & ~kHorizontalRefMask) | kHorizontalRefs[n]);
        break;
    case kPropAlignVerticalReference:
        if (n < 0 || n > 2) return 0;
        newFlags = uint16_t((flags & ~kVerticalRefMask) | kVerticalRefs[n]);
        break;
    case kPropAlignHorizontalSpacing:
        newH = value ? Fixed(uint32_t(value->payload)) : 0;
        break;
    case kPropAlignVerticalSpacing:
        newV = value ? Fixed(uint32_t(value->payload)) : 0;
        break;
    default:
        return CView::SetProperty(tag, value, parameter);
    }
    // Setting the value already held causes no redraw and no change notice.
    if (newFlags == flags && newH == hSpacing && newV == vSpacing) return 0;
    flags = newFlags;
    hSpacing = newH;
    vSpacing = newV;
    // The members are stored by now, so whoever reacts to the notice reads the new settings.
    Invalidate(nullptr, nullptr, 0);
    Changed(tag, true);
    return kStatusChanged;
}

// Kinds 1 and 2 give the outline of the whole view, its corners converted from the view's
// coordinates; other kinds give an empty shape.
RShape CAlignView::GetViewShape(int16_t kind) {
    if (kind != 1 && kind != 2) return RShape();
    TPoint corners[2] = {TPoint(0, 0), Size()};
    TransformCoordSystem(corners, false, 2);
    TRect r(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    return shape;
}

TAlignPreview CAlignView::Preview(uint16_t flags, Fixed hSpacing, Fixed vSpacing,
                                  const TPoint& size) {
    // The sample is laid out on a grid of 20 by 20 units, with a margin of 2 on each side. For a
    // view 200 wide, f is 10 and the frame runs from 20 to 180.
    const Fixed f = DivRound(size.x, 20);
    const Fixed c = DivRound(size.y, 20);
    TAlignPreview p;
    p.shapes[0] = TRect(2 * f, 16 * c, 5 * f, 18 * c);   // A, a rectangle
    p.shapes[1] = TRect(5 * f, 2 * c, 7 * f, 5 * c);     // B, an oval
    p.shapes[2] = TRect(10 * f, 12 * c, 13 * f, 15 * c); // C, a rectangle
    p.shapes[3] = TRect(15 * f, 5 * c, 18 * f, 8 * c);   // D, an oval
    // Every line runs to the width less one, also the vertical ones.
    const Fixed lineEnd = size.x - kOne;
    // The shapes by their starting edge: across A, B, C, D (2, 5, 10, 15), down B, D, C, A (2, 5,
    // 12, 16). Distributing and lining up depend on these orders, so they must follow any change
    // of the rectangles above.
    static constexpr int kAcross[4] = {0, 1, 2, 3};
    static constexpr int kDown[4] = {1, 3, 2, 0};
    ArrangeAxis(&p, true, flags & kHorizontalModeMask, RefIndex(flags, kHorizontalRefs), hSpacing,
                f, 2 * f, 18 * f, lineEnd, kAcross);
    // This call works on the shapes the first one moved; each changes one coordinate only, so the
    // axes do not disturb each other.
    ArrangeAxis(&p, false, (flags & kVerticalModeMask) >> 2, RefIndex(flags, kVerticalRefs),
                vSpacing, c, 2 * c, 18 * c, lineEnd, kDown);
    return p;
}

void CAlignView::Draw(IFocus* focus, uint16_t pass) {
    if (!focus) return;
    if (pass == kPassBefore) {
        FillBackground(focus, kWhiteInk);
        return;
    }
    if (pass != kPassAfter) return;
    const TPoint size = Size();
    TRect whole(0, 0, size.x, size.y);
    RShape outline(kShapeRect, &whole, kShapeCopy);
    outline.SetFill(kFillClosedFrame);
    focus->DrawShape(outline);
    ClipInside(focus);
    const TAlignPreview p = Preview(flags, hSpacing, vSpacing, size);
    const RInk grey(TDirectColor(kGreyKind, kGrey, 0, 0, 0));
    // The lines are drawn before the shapes, which therefore lie on top of them.
    for (const auto& [from, to] : p.lines) {
        TLine l;
        l.x0 = from.x;
        l.y0 = from.y;
        l.x1 = to.x;
        l.y1 = to.y;
        RShape line(&l, kShapeCopy);
        line.SetFill(kFillOpenFrame);
        line.SetInk(grey.Record());
        focus->DrawShape(line);
    }
    for (int i = 0; i < 4; ++i) {
        // Even places are the rectangles A and C, odd ones the ovals B and D, as Preview lays them
        // out.
        TRect r = p.shapes[i];
        RShape shape(i % 2 == 0 ? kShapeRect : kShapeOval, &r, kShapeCopy);
        shape.SetFill(kFillClosedFrame);
        focus->DrawShape(shape);
    }
}

// Translates a click into a complete flags word. In a 200 by 200 view, (50, 190) lies in the
// bottom margin: it chooses distributing across by the low edge and no mode down. For a point
// outside the view it answers false and leaves `out` untouched.
bool CAlignView::AlignHitArea(const TPoint& size, const TPoint& where, uint16_t* out) {
    if (size.x <= 0 || size.y <= 0 || where.x < 0 || where.y < 0 || where.x >= size.x ||
        where.y >= size.y)
        return false;
    const Fixed f = DivRound(size.x, 20);
    const Fixed c = DivRound(size.y, 20);
    // Thirds of the sample frame, the margins counted with the nearest third.
    const auto third = [](Fixed at, Fixed lo, Fixed hi) {
        // A size under 10 raw steps rounds the grid unit to 0 and leaves an empty frame; this
        // keeps the division from a zero divisor.
        if (hi <= lo) return 0;
        const int64_t n = (int64_t(at) - lo) * 3 / (int64_t(hi) - lo);
        return int(n < 0 ? 0 : n > 2 ? 2 : n);
    };
    const int across = third(where.x, 2 * f, 18 * f);
    const int down = third(where.y, 2 * c, 18 * c);
    const bool above = where.y < 2 * c;
    const bool left = where.x < 2 * f;
    const bool below = where.y >= 18 * c;
    const bool right = where.x >= 18 * f;
    uint16_t hMode = kAlignModeAlign;
    uint16_t vMode = kAlignModeAlign;
    // The order of the tests settles the corners: top left clears both modes, top right counts as
    // top, and both bottom corners count as bottom. A point in no margin aligns on both axes.
    if (above && left) {
        hMode = vMode = kAlignModeNone;
    } else if (above) {
        vMode = kAlignModeNone;
    } else if (below) {
        hMode = kAlignModeDistribute;
        vMode = kAlignModeNone;
    } else if (left) {
        hMode = kAlignModeNone;
    } else if (right) {
        hMode = kAlignModeNone;
        vMode = kAlignModeDistribute;
    }
    *out = uint16_t(hMode | (vMode << 2) | kHorizontalRefs[across] | kVerticalRefs[down]);
    return true;
}

int32_t CAlignView::HandleMouseDown(int32_t, const TPoint& where, uint32_t, uint8_t clicks, int16_t,
                                    int32_t, CMouseCommand*, TEventData*) {
    // A repeated click applies the settings as they stand, wherever it falls; it is not used to
    // choose an area.
    if (clicks > 1) {
        TempRef<TMessage> apply(new TMessage(kMsgAlignApply, this));
        Apply(apply.Get());
        return 1;
    }
    uint16_t chosen = 0;
    if (!AlignHitArea(Size(), where, &chosen)) return 1;
    const auto setting = [this](uint32_t tag, int32_t n) {
        TValue v(kTypeInt16, uintptr_t(uint16_t(n)));
        SetProperty(tag, &v, nullptr);
    };
    // Each part goes through SetProperty, so only those that differ cause a redraw and a notice.
    // The vertical mode is shifted down because SetProperty shifts it up again.
    setting(kPropAlignHorizontalMode, chosen & kHorizontalModeMask);
    setting(kPropAlignVerticalMode, (chosen & kVerticalModeMask) >> 2);
    setting(kPropAlignHorizontalReference, RefIndex(chosen, kHorizontalRefs));
    setting(kPropAlignVerticalReference, RefIndex(chosen, kVerticalRefs));
    return 1;
}

// Answers null when neither axis has a mode; otherwise the caller owns the message. Both codes are
// added, 0 standing for an axis without a mode, while a spacing is added only when it is not 0,
// whatever the mode.
TMessage* CAlignView::MakeAlignMessage() const {
    if ((flags & 0xF) == 0) return nullptr;
    auto* message = new TMessage(kMsgAlignApply, nullptr);
    const uint32_t across = AlignHorizontalCode(flags);
    const uint32_t down = AlignVerticalCode(flags);
    TValue h(kTypeEnumeration, uintptr_t(across));
    TValue v(kTypeEnumeration, uintptr_t(down));
    message->AddElement(kParamAlignHorizontal, &h, true);
    message->AddElement(kParamAlignVertical, &v, true);
    if (hSpacing != 0) {
        TValue s(kTypeFixed, uintptr_t(uint32_t(hSpacing)));
        message->AddElement(kParamSpacingHorizontal, &s, true);
    }
    if (vSpacing != 0) {
        TValue s(kTypeFixed, uintptr_t(uint32_t(vSpacing)));
        message->AddElement(kParamSpacingVertical, &s, true);
    }
    return message;
}

int32_t CAlignView::Apply(TMessage* message) {
    // A query leaves before any message is built, so asking never changes the drawing.
    if (message && message->IsQuery()) return 0;
    TempRef<TMessage> align(MakeAlignMessage());
    if (!align) return 0;
    // The selection of the front document window; from a floating window, the selection the
    // modeless windows act on.
    CContextTarget* front = gDocuWndTargeteer.ContextTarget();
    // The cast gives null for a selection of another kind, and the modeless target is then tried
    // as well.
    auto* selection = front ? dynamic_cast<CDrawSelection*>(front->TopSelection()) : nullptr;
    if (!selection) selection = dynamic_cast<CDrawSelection*>(gModelessSelTargeteer.TargetObject());
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    // With no drawing selection or no dispatcher nothing is posted; the result is 0 either way, so
    // it does not tell whether the message went out.
    if (selection && dispatcher)
        dispatcher->PostMessage(align.Get(), selection, nullptr, kAlignPostFlags);
    return 0;
}
