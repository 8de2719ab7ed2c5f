/*
 * Draws the preview of a drag from one stored distance along the strip. SetDelta stores it and
 * moves the label; DrawOverlay adds it to the items' original positions, which stay unchanged
 * here. ToView turns strip points into view points for label, guide and markers alike. The object
 * holds a reference on the ruler and owns the label, and both are given up when its own count
 * reaches zero.
 */
#include "word/rulers/ruler_objects_feedback.h"

#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/matrix.h"
#include "ui/mouse/position_label.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/view.h"

#include <utility>

namespace {

constexpr Fixed kGuideWidth = 0x10000;
constexpr int32_t kGuideAlpha = 0x8000; // half covering, 16.16
constexpr uint8_t kGuideFill = 1;
// The label: 2 points beyond the marker, 3 points above the strip.
constexpr Fixed kLabelAhead = 0x20000;
constexpr Fixed kLabelAbove = 0x30000;

} // namespace

XRulerObjectsFeedback::XRulerObjectsFeedback(CWordRuler* ruler_, CView* view_,
                                             std::vector<TWordRulerItem> dragged_)
    : ruler(ruler_), view(view_), dragged(std::move(dragged_)), label(MakePositionLabel()) {
    if (ruler) ruler->AddRef();
    TRect none;
    guide = RShape(kShapeRect, &none, kShapeCopy);
    guide.SetFill(kGuideFill);
    guideInk = RInk(TDirectColor(kColorRGB, 0, 0, 0, 0));
    guideInk.SetAlpha(kGuideAlpha);
    guide.SetInk(guideInk.Record());
}

XRulerObjectsFeedback::~XRulerObjectsFeedback() {
    delete label;
    if (ruler) ruler->Release();
}

IVLUnknown* XRulerObjectsFeedback::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IViewOverlayEvents)) return nullptr;
    AddRef();
    return this;
}

int32_t XRulerObjectsFeedback::Release() {
    // The count is copied to a local because the member is gone once the object has deleted
    // itself.
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

TPoint XRulerObjectsFeedback::ToView(TPoint p) const {
    // The ruler's mapping is applied first, in strip coordinates; the result then goes to the
    // view's, unless the ruler is itself that view.
    if (ruler && ruler->HasMapping()) p = p * ruler->Mapping();
    if (ruler && view && view != ruler) ruler->LocalToGlobal(&p, view, 1);
    return p;
}

void XRulerObjectsFeedback::SetDelta(Fixed d, const CStr* text) {
    // Stored before the early returns, so the guide and markers follow the drag even without a
    // label text.
    delta = d;
    if (!label || dragged.empty() || !ruler) return;
    if (!text) {
        const CStr empty;
        label->SetTextAndPosition(&empty, nullptr);
        return;
    }
    // A first item at 72 points dragged by 18 puts the label at 72 + 18 + 2 = 92 points along the
    // strip, before ToView.
    const TPoint at = ToView(TPoint(dragged.front().position + delta + kLabelAhead,
                                    ruler->ItemRect().top - kLabelAbove));
    label->SetTextAndPosition(text, &at);
}

Fixed XRulerObjectsFeedback::GuideAt() const {
    if (dragged.empty() || !ruler) return 0;
    const TPoint at = ToView(TPoint(dragged.front().position + delta, 0));
    return ruler->Vertical() ? at.y : at.x;
}

void XRulerObjectsFeedback::DrawOverlay(IFocus* focus) {
    if (!focus || !ruler || !view || dragged.empty()) return;
    const Fixed at = GuideAt();
    const TPoint size = view->Size();
    const TPoint from = ToView(TPoint(0, ruler->ItemRect().top));
    // The guide is one point thick and runs from the strip's top edge to the view's right edge for
    // a vertical ruler, otherwise to its bottom edge.
    TRect line = ruler->Vertical() ? TRect(from.x, at, size.x, at + kGuideWidth)
                                   : TRect(at, from.y, at + kGuideWidth, size.y);
    guide.SetRect(&line, kShapeCopy);
    focus->DrawShape(guide);
    for (const TWordRulerItem& item : dragged) {
        if (!item.icon) continue;
        const TPoint where = ToView(TPoint(item.position + delta + item.hotSpot.x, item.hotSpot.y));
        // The marker as the strip shows it: turned on a vertical strip, mirrored when the text
        // runs right to left.
        const bool turned = ruler->Vertical();
        const bool mirrored = ruler->Zoom() < 0;
        if (!turned && !mirrored) {
            item.icon->DrawAt(&where, focus, 0);
            continue;
        }
        // Turning and mirroring both pivot on the point the icon is drawn at, so the marker
        // changes its orientation but keeps its place.
        TSMatrix m;
        if (turned) m.Rotate(kQuarterTurn, &where);
        if (mirrored) m.Scale(-kFixedOne, kFixedOne, &where);
        m.UpdateComplexity();
        focus->SaveState();
        try {
            focus->ConcatMatrix(m);
            item.icon->DrawAt(&where, focus, 0);
        } catch (...) {
            focus->RestoreState();
            throw;
        }
        focus->RestoreState();
    }
    if (label) label->Draw(focus);
}
