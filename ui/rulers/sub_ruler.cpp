#include "ui/rulers/sub_ruler.h"

#include "components/kernel/mivo_sel.h"
#include "components/commands/mouse_command.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "ui/rulers/ruler.h"
#include "ui/views/view_hit_test.h"

#include <algorithm>
#include <cmath>

TClass CSubRuler::sClass(kCSubRulerClassTag, kCContainerClassTag, 0, &CSubRuler::RegisterClass);

namespace {

// The hit tests of mouse commands, and the identity of the asking command.
constexpr uint32_t kHitTestMouseCommand = 0x65034;
constexpr uint32_t kHitTestMouseCommand2 = 0x650A7;
constexpr uint32_t kMouseCommandIdentity = 0xA1042;
// The outline's style attributes.
constexpr uint32_t kOutlineAttributes = 8;

// The farthest a sub-ruler is placed along its ruler, in points.
constexpr double kSubLocationLimit = 25000.0;

Fixed Round16(double value) {
    return static_cast<Fixed>(std::lround(value * 65536.0));
}

// What a component selection needs of its sub-rulers.
struct TSubRulerCallsInstaller {
    TSubRulerCallsInstaller() {
        TSubRulerCalls calls;
        calls.next = [](CSubRuler* sub) { return sub->NextSubRuler(); };
        calls.ruler = [](CSubRuler* sub) -> CObject* { return sub->MainRuler(); };
        calls.isZoomValid = [](CSubRuler* sub) { return sub->IsZoomValid(); };
        calls.updateSize = [](CSubRuler* sub, bool keepSize) {
            sub->UpdateSize(keepSize, nullptr, nullptr);
        };
        calls.remove = [](CSubRuler* sub) { sub->Remove(); };
        calls.setSelection = [](CSubRuler* sub, CMivoSel* selection) {
            sub->SetSelection(selection);
        };
        SetSubRulerCalls(calls);
    }
} sSubRulerCallsInstaller;

} // namespace

CSubRuler::CSubRuler(const CObject* owner, CMivoSel* selection_, bool vertical_, uint16_t subFlags_,
                     uint16_t viewFlags)
    : CContainer(owner, nullptr, nullptr, static_cast<uint16_t>(viewFlags | kSubRulerViewFlags)),
      vertical(vertical_), subFlags(subFlags_) {
    SetSelection(selection_);
}

CSubRuler::~CSubRuler() {
    Unlink();
}

void CSubRuler::Unlink() {
    if (!selection) return;
    for (CSubRuler** link = selection->SubRulerLink(); *link; link = &(*link)->nextSubRuler) {
        if (*link == this) {
            *link = nextSubRuler;
            break;
        }
    }
    nextSubRuler = nullptr;
}

void CSubRuler::SetSelection(CMivoSel* next) {
    Unlink();
    selection = next;
    if (!selection) return;
    nextSubRuler = selection->FirstSubRuler();
    *selection->SubRulerLink() = this;
}

void CSubRuler::Remove() {
    AddRef(); // the superview may hold the last reference
    TempRef<CSubRuler> hold(this);
    Unlink();
    selection = nullptr;
    // The ruler forgets the strip it would otherwise still scroll and zoom.
    if (auto* ruler = dynamic_cast<CRuler*>(mainRuler)) ruler->RemoveSubRuler(this);
    mainRuler = nullptr;
    if (CView* super = SuperView()) super->RemoveSubView(this, 0);
}

void CSubRuler::AttachToRuler(CView* ruler, Fixed breadth) {
    mainRuler = ruler;
    if (!ruler) return;
    const TPoint at = ruler->Location();
    const TPoint size = ruler->IsHidden() ? TPoint(0, 0) : ruler->Size();
    const Fixed a0 = vertical ? at.x + size.x : at.y + size.y;
    const Fixed a1 = a0 + breadth;
    UpdateSize(false, &a0, &a1);
    if (CView* super = ruler->SuperView(); super && SuperView() != super)
        super->AddSubView(this, nullptr, 0);
}

double CSubRuler::SubLocation(double where) const {
    if (auto* ruler = dynamic_cast<CRuler*>(mainRuler)) return ruler->SubLocation(where);
    const double v = std::clamp(where, -kSubLocationLimit, kSubLocationLimit);
    if (!mainRuler) return v;
    const TPoint at = mainRuler->Location();
    return v + static_cast<double>(vertical ? at.y : at.x) / 65536.0;
}

void CSubRuler::UpdateSize(bool keepSize, const Fixed* across0, const Fixed* across1) {
    if (!selection) return;
    double at = 0, answeredScale = 1;
    float answeredLength = 0;
    bool swapped = false;
    if (!selection->RulerInfo(vertical ? 1 : 0, &at, &answeredLength, &answeredScale, &swapped))
        return;
    scale = static_cast<float>(answeredScale);
    if (answeredLength != length) keepSize = false;
    length = answeredLength;
    start = at;
    const Fixed a0 = Round16(SubLocation(start));
    FixSize(keepSize, &a0, across0, across1);
}

void CSubRuler::PlaceAlong(Fixed at, float along, float columnScale, bool keepSize,
                           const Fixed* across0, const Fixed* across1) {
    scale = columnScale;
    if (along != length) keepSize = false;
    length = along;
    FixSize(keepSize, &at, across0, across1);
}

void CSubRuler::FixLocation() {
    const Fixed a0 = Round16(SubLocation(start));
    FixSize(true, &a0, nullptr, nullptr);
}

void CSubRuler::FixSize(bool keepSize, const Fixed* along0, const Fixed* across0,
                        const Fixed* across1) {
    const Fixed shift = Round16(pendingShift);
    pendingShift = 0;
    const TPoint location = Location();
    const TPoint size = Size();
    const Fixed locationAlong = vertical ? location.y : location.x;
    const Fixed locationAcross = vertical ? location.x : location.y;
    const Fixed sizeAlong = vertical ? size.y : size.x;
    const Fixed sizeAcross = vertical ? size.x : size.y;
    const Fixed c0 = across0 ? *across0 : locationAcross;
    const Fixed c1 = across1 ? *across1 : c0 + sizeAcross;
    const Fixed g0 = along0 ? *along0 : locationAlong + shift;
    const Fixed g1 = std::max(g0, g0 + Round16(length));
    const TRect frame = vertical ? TRect(c0, g0, c1, g1) : TRect(g0, c0, g1, c1);
    if (c1 - c0 != sizeAcross || !keepSize) {
        Resize(frame.left, frame.top, frame.right, frame.bottom, 0);
        RenewSiblingFoci();
        return;
    }
    uint16_t flags = 0;
    if (g0 != locationAlong || c0 != locationAcross) flags |= 2;
    if (g1 - g0 != sizeAlong) flags |= 1;
    if (shift != 0) flags |= 8;
    if (!flags) return;
    if (flags & 3) SetSize(frame.left, frame.top, frame.right, frame.bottom);
    RenewSiblingFoci();
    DeltaNotification(this, flags, nullptr);
}

void CSubRuler::RenewSiblingFoci() {
    CView* super = SuperView();
    if (super && (super->ViewFlags() & kViewClipsLaterSiblings)) super->InvalidateFoci();
}

void CSubRuler::Scrolled(IFocus*, int orientation, int32_t delta) {
    auto* ruler = dynamic_cast<CRuler*>(mainRuler);
    if (ruler && orientation == (ruler->Vertical() ? 1 : 0)) {
        const Fixed by = static_cast<Fixed>(static_cast<int16_t>(delta)) * 65536;
        TPoint at = Location();
        (vertical ? at.y : at.x) += by;
        SetLocation(at);
        RenewSiblingFoci();
        DeltaNotification(this, 0x400A, nullptr);
        return;
    }
    InvalidateView(nullptr);
}

CRuler* CSubRuler::AcquireMainRuler() const {
    auto* ruler = dynamic_cast<CRuler*>(mainRuler);
    if (ruler) ruler->AddRef();
    return ruler;
}

namespace {

// The strip's bounds with its outline: 2 points beyond the far sides, 1 before the start.
TRect Outlined(const TPoint& size, bool vertical) {
    TRect r(0, 0, size.x + Round16(2.0), size.y + Round16(2.0));
    (vertical ? r.top : r.left) -= Round16(1.0);
    return r;
}

RShape OutlineShape(const TPoint& size, const TPoint& at = TPoint(0, 0)) {
    TRect r(at.x, at.y, at.x + size.x, at.y + size.y);
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    RStyle style;
    style.SetAttributes(kOutlineAttributes);
    shape.SetStyle(style.Record());
    return shape;
}

} // namespace

void CSubRuler::SizeInfo(int16_t kind, TRect* out) {
    if (kind != 5 || !out) {
        CContainer::SizeInfo(kind, out);
        return;
    }
    *out = Outlined(Size(), vertical);
    out->left += Location().x;
    out->right += Location().x;
    out->top += Location().y;
    out->bottom += Location().y;
}

RShape CSubRuler::GetViewShape(int16_t kind) {
    return kind == 1 ? OutlineShape(Size()) : RShape(kShapeEmpty);
}

void CSubRuler::SubtractOutside(IFocus* focus) {
    // What the superview draws for an earlier sibling (a selection's hilite in the content
    // view) stays off the strip and its outline, which lie over that sibling: the outline's
    // painted area, no more, or a hilite inverted beside it could not be inverted back.
    if (!focus) return;
    focus->ClipShape(kClipSubtract, OutlineShape(Size(), Location()), kFillPaint);
}

bool CSubRuler::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const bool inside = CContainer::DoHitTest(test, hit, goOn);
    if (test && hit && *hit &&
        (test->message == kHitTestMouseCommand || test->message == kHitTestMouseCommand2) &&
        test->tool && test->tool->identity == kMouseCommandIdentity) {
        test->tool->accepted = true;
        if (goOn) *goOn = false;
    }
    return inside;
}

void CSubRuler::Draw(IFocus* focus, uint16_t pass) {
    CContainer::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter) || !mainRuler) return;
    RShape outline = OutlineShape(Size());
    outline.SetInk(kGrayInks[7].Record());
    focus->DrawShape(outline);
}

void CSubRuler::Invalidate(IFocus* focus, const TRect* rects, int32_t count) {
    if (rects) {
        CContainer::Invalidate(focus, rects, count);
        return;
    }
    const TRect r = Outlined(Size(), vertical);
    CContainer::Invalidate(focus, &r, 1);
}
