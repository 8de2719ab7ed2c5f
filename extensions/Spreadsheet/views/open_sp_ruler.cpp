/*
 * Widens an ordinary measuring ruler by a strip of row or column labels. CRuler keeps the ticks,
 * layout and hit testing; what lies at or past LabelBandStart goes to the handler, which draws the
 * labels and answers presses and the cursor. UpdateLabelBand stores the strip's thickness in
 * points and in the view's unit, and layout, drawing and sub-ruler placement read the second
 * value. Scrolling along the ruler, zooming and resizing invalidate the handler's hilite, since it
 * was set for the former geometry.
 */
#include "extensions/Spreadsheet/views/open_sp_ruler.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_scroll_synchronizer.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"

#include "core/kernel/class_list.h"
#include "ui/views/view_hit_test.h"
#include "core/kernel/exception.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/views/layout/layouter.h"
#include "ui/rulers/sub_ruler.h"

#include <algorithm>

TClass COpenSpRuler::sClass(kCOpenSpRulerClassTag, kCRulerClassTag, 0,
                            &COpenSpRuler::RegisterClass);

namespace {

constexpr int32_t kStatusRulerNoController = static_cast<int32_t>(0x80041018);
constexpr Fixed kRulerOnePoint = IntToFixed(1);

// Points to the view's unit along the axis (pixels when the ruler measures in pixels).
Fixed ToViewUnit(const CView* view, Fixed points, bool vertical) {
    // The factor is the size of one pixel in points: at 0x8000 (half a point), 10 points become 20
    // pixels. The shift is done in 64 bits because a Fixed shifted left by 16 would overflow, and
    // a factor of 0 or less leaves the points unconverted.
    if (view->CoordUnit() != 1) return points;
    const Fixed f = vertical ? gPointToPixel.y : gPointToPixel.x;
    return f > 0 ? static_cast<Fixed>((int64_t{points} << 16) / f) : points;
}

} // namespace

void COpenSpRuler::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(COpenSpRuler), nullptr);
}

COpenSpRuler::COpenSpRuler(const CObject* owner, IVLUnknown* controller, int orientation, int flag)
    : CRuler(owner, controller, orientation, flag) {
    if (!controller) ThrowError(kStatusRulerNoController);
    SetTag(Vertical() ? kSpRulerTagVertical : kSpRulerTagHorizontal);
    // The band needs a thickness before Validate runs, so it starts out sized for
    // kSpRulerFirstLargestRow until a later call passes the sheet's real numbers.
    UpdateLabelBand(kSpRulerFirstLargestRow, 0, 0);
    Validate();
}

void COpenSpRuler::UpdateLabelBand(int32_t largestRow, int32_t titleRows, int32_t) {
    const Fixed next = Vertical() ? SpRowLabelBandWidth(largestRow, titleRows)
                                  : TSpRulerMetrics::Current().bandThickness + kRulerOnePoint;
    if (next == labelBand) return;
    labelBand = next;
    labelBandView = ToViewUnit(this, next, Vertical());
    handler.InvalidateHilite();
}

CSpView* COpenSpRuler::SheetView() const {
    // The client may be null or another kind of view, so callers must be ready for a null sheet
    // view.
    CView* client = ClientView();
    return CObject::IsA(client, kCSpViewClassTag) ? static_cast<CSpView*>(client) : nullptr;
}

Fixed COpenSpRuler::LabelBandStart() {
    // The band begins where the measuring ruler's breadth ends. Adding 0.5 before the cast rounds
    // to the nearest Fixed step: a breadth of 17.25 gives 1130496.
    return static_cast<Fixed>(Breadth() * 65536.0 + 0.5);
}

CSpContents* COpenSpRuler::Contents() {
    CSpView* view = SheetView();
    return view ? view->Sheet() : nullptr;
}

std::vector<CSpView*> COpenSpRuler::Panes() {
    if (CSpView* view = SheetView()) return {view};
    return {};
}

TRect COpenSpRuler::LabelBandRect() {
    // With a start of 20, a band of 30 and a unit of points, the band runs from 20 to 49; the
    // clamp keeps a missing band from ending before it starts.
    const Fixed start = LabelBandStart();
    // The band ends a point before the sheet's edge.
    const Fixed end =
        start + std::max<Fixed>(labelBandView - ToViewUnit(this, kRulerOnePoint, Vertical()), 0);
    return Vertical() ? TRect{start, 0, end, Size().y} : TRect{0, start, Size().x, end};
}

void COpenSpRuler::SheetScrolled() {
    handler.InvalidateHilite();
    InvalidateView(nullptr);
}

void COpenSpRuler::UpdateHilite(CSpSelection* selection) {
    if (labelBandView > 0) handler.UpdateHilite(selection, LabelBandRect());
}

CObject* COpenSpRuler::Clone(TClonePB* pb) {
    if (pb && pb->kind == 0 && !pb->result)
        pb->result = new COpenSpRuler(this, Controller(), Vertical() ? 1 : 0);
    CObject* made = CRuler::Clone(pb);
    // The constructor sized the copy's band for the first largest row; without these assignments a
    // band widened since then would shrink back in the clone.
    if (auto* copy = dynamic_cast<COpenSpRuler*>(made)) {
        copy->labelBand = labelBand;
        copy->labelBandView = labelBandView;
    }
    return made;
}

void COpenSpRuler::DesiredSizeSelf(TLayoutPB* request) {
    // The base must answer first, because the band is added to the size it leaves in the request.
    CRuler::DesiredSizeSelf(request);
    if (!request) return;
    (Vertical() ? request->desired.x : request->desired.y) += labelBandView;
}

Fixed COpenSpRuler::SubRulerStart(CSubRuler* sub) {
    // Sub-rulers at the edge, and a null one, start at 0; the others start past the band, at 50
    // when the band starts at 20 and is 30 thick.
    if (!sub || (sub->SubFlags() & kSubRulerAtEdge)) return 0;
    return LabelBandStart() + labelBandView;
}

void COpenSpRuler::ZoomChanged() {
    CRuler::ZoomChanged();
    handler.InvalidateHilite();
}

void COpenSpRuler::Scrolled(IFocus* focus, int orientation, int32_t delta) {
    CRuler::Scrolled(focus, orientation, delta);
    // Orientation 1 is vertical. A scroll across the ruler moves none of its labels, so it causes
    // no redraw here.
    if ((orientation == 1) == Vertical()) SheetScrolled();
}

void COpenSpRuler::ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) {
    CRuler::ResizeSelf(left, top, right, bottom, flags);
    handler.InvalidateHilite();
}

uint32_t COpenSpRuler::Validate() {
    IVLRulerController* controller = Controller();
    if (!controller) return 0;
    const bool changed = SetTicksVisibility(controller->IsRulerVisible(Vertical() ? 1 : 0));
    // Read before the base validates, to tell a ruler that the base has just hidden from one that
    // was hidden already. The first is shown again with no net change, so its layout flag is
    // dropped; the second really appears and keeps the flag.
    const bool wasHidden = IsHidden();
    uint32_t result = CRuler::Validate();
    // A sheet's labels stay when the window hides its measuring rulers.
    if (IsHidden()) {
        DispatchSetVisible(true);
        if (!wasHidden) result &= ~kRulerChangedLayout;
    }
    if (changed) result |= kRulerChangedLayoutToo;
    return result;
}

void COpenSpRuler::Draw(IFocus* focus, uint16_t pass) {
    CRuler::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter) || labelBandView <= 0) return;
    handler.Draw(focus, LabelBandRect());
}

int32_t COpenSpRuler::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                      uint8_t clicks, int16_t part, int32_t extra,
                                      CMouseCommand* command, TEventData* event) {
    // Only the coordinate across the ruler decides: with a band start of 20 on a vertical ruler, x
    // = 12 is a press on the ticks and x = 25 one on the labels.
    const Fixed across = Vertical() ? where.x : where.y;
    if (across < LabelBandStart())
        return CRuler::HandleMouseDown(button, where, modifiers, clicks, part, extra, command,
                                       event);
    handler.MouseDown(button, where, modifiers, clicks, event);
    return 1;
}

bool COpenSpRuler::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const bool inside = CRuler::DoHitTest(test, hit, goOn);
    if (!inside || !test || test->message != kHitTestEveryView) return inside;
    if ((Vertical() ? test->point.x : test->point.y) < LabelBandStart()) return inside;
    // The handler only supplies the cursor; the hit result stays the one the base gave.
    handler.AnswerCursor(test);
    return inside;
}

CSpSelection* COpenSpRuler::RulerSelection(bool make) {
    CSpView* view = SheetView();
    if (!view) return nullptr;
    // The selection is requested before WindowSel is read, so that one made by this call is found
    // below.
    if (make) view->AquireSel(kAquireSelMake);
    CMivoSel* window = view->WindowSel();
    return CObject::IsA(window, kCSpSelectionClassTag) ? static_cast<CSpSelection*>(window)
                                                       : nullptr;
}
