#include "extensions/Spreadsheet/views/open_sp_ruler.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_ruler_resize.h"
#include "extensions/Spreadsheet/views/sp_scroll_synchronizer.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/views/view_hit_test.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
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
// The size properties of columns and rows, and the value that fits them to their cells.
constexpr uint32_t kPropRulerColumnWidth = 0x0146089A;
constexpr uint32_t kPropRulerRowHeight = 0x014608AA;
constexpr uint32_t kRulerSizeFit = 0x65466974; // 'eFit'

// Points to the view's unit along the axis (pixels when the ruler measures in pixels).
Fixed ToViewUnit(const CView* view, Fixed points, bool vertical) {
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
    CView* client = ClientView();
    return CObject::IsA(client, kCSpViewClassTag) ? static_cast<CSpView*>(client) : nullptr;
}

Fixed COpenSpRuler::LabelBandStart() {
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
    if (auto* copy = dynamic_cast<COpenSpRuler*>(made)) {
        copy->labelBand = labelBand;
        copy->labelBandView = labelBandView;
    }
    return made;
}

void COpenSpRuler::DesiredSizeSelf(TLayoutPB* request) {
    CRuler::DesiredSizeSelf(request);
    if (!request) return;
    (Vertical() ? request->desired.x : request->desired.y) += labelBandView;
}

Fixed COpenSpRuler::SubRulerStart(CSubRuler* sub) {
    if (!sub || (sub->SubFlags() & kSubRulerAtEdge)) return 0;
    return LabelBandStart() + labelBandView;
}

void COpenSpRuler::ZoomChanged() {
    CRuler::ZoomChanged();
    handler.InvalidateHilite();
}

void COpenSpRuler::Scrolled(IFocus* focus, int orientation, int32_t delta) {
    CRuler::Scrolled(focus, orientation, delta);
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
    const Fixed across = Vertical() ? where.x : where.y;
    if (across < LabelBandStart())
        return CRuler::HandleMouseDown(button, where, modifiers, clicks, part, extra, command,
                                       event);
    CSpView* view = SheetView();
    if (!view) return 1;
    const Fixed along = Vertical() ? where.y : where.x;
    const bool resizable = Resizable();
    const TSpRulerHit hit = handler.HitAt(along, resizable);
    if (hit.index <= 0) return 1;
    if (hit.boundary && hit.pane && button != Sorvex::kMouseButtonRight) {
        // Ends a cell being edited before its column or row changes size.
        view->AquireSel(kAquireSelMake);
        TSpRulerResize(this, hit.pane, hit.index)
            .Track(where, static_cast<uint8_t>(modifiers), event);
        return 1;
    }
    if (clicks == 2 && resizable) {
        PostFit(view, hit.index);
        return 1;
    }
    // The pressed label's index, along the axis in the sheet view's coordinates.
    TPoint p = where;
    if (Window() && view->Window()) TransformPoints(&p, view, 1);
    const int16_t index = view->IndexAtPosition(Vertical() ? p.y : p.x, Vertical(), nullptr);
    if (index < kSpFirstLine || index > kSpLastLine) return 1;
    view->AquireSel(kAquireSelMake);
    CMivoSel* window = view->WindowSel();
    if (!CObject::IsA(window, kCSpSelectionClassTag)) return 1;
    static_cast<CSpSelection*>(window)->SelectLines(view, Vertical(), index, modifiers);
    return 1;
}

bool COpenSpRuler::Resizable() {
    CSpContents* sheet = Contents();
    return sheet && !(sheet->ComponentFlags() & kCompFixed);
}

bool COpenSpRuler::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const bool inside = CRuler::DoHitTest(test, hit, goOn);
    if (!inside || !test || test->message != kHitTestEveryView) return inside;
    if ((Vertical() ? test->point.x : test->point.y) < LabelBandStart()) return inside;
    const TSpRulerHit found = handler.HitAt(Vertical() ? test->point.y : test->point.x, true);
    uint32_t cursor = kSpCursorOutside;
    if (found.boundary && found.index > kSpFirstLine)
        cursor = Resizable() ? kSpCursorResize : kSpCursorFixedBoundary;
    if (test->result) test->result->Set(kTypeSpCursorId, cursor);
    if (test->rect && found.index > 0) {
        TRect zone = LabelBandRect();
        (Vertical() ? zone.top : zone.left) = found.start;
        (Vertical() ? zone.bottom : zone.right) = found.end;
        *test->rect = zone;
    }
    return inside;
}

void COpenSpRuler::PostFit(CSpView* view, int16_t index) {
    CSpContents* sheet = view->Sheet();
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!sheet || !dispatcher) return;
    const bool rows = Vertical();
    // The whole lines of the selection that hold the clicked one, else the clicked one.
    const auto next = static_cast<int16_t>(index + 1);
    T3DRange lines = rows ? T3DRange::Of(kSpWholeStart, index, 1, kSpWholeEnd, next, 2)
                          : T3DRange::Of(index, kSpWholeStart, 1, next, kSpWholeEnd, 2);
    if (CMivoSel* s = view->WindowSel(); CObject::IsA(s, kCSpSelectionClassTag)) {
        auto* selection = static_cast<CSpSelection*>(s);
        for (int32_t i = 1; i <= selection->RangeCount(); ++i) {
            T3DRange r;
            selection->GetRange(i, &r);
            const int16_t acrossStart = rows ? r.colStart : r.rowStart;
            const int16_t acrossEnd = rows ? r.colEnd : r.rowEnd;
            const bool whole = acrossStart == kSpWholeStart ||
                               (acrossStart <= kSpFirstLine && acrossEnd >= kSpEndLine);
            const int16_t from = rows ? r.rowStart : r.colStart;
            const int16_t to = rows ? r.rowEnd : r.colEnd;
            if (!whole || index < from || index >= to) continue;
            (rows ? lines.rowStart : lines.colStart) = from;
            (rows ? lines.rowEnd : lines.colEnd) = to;
            break;
        }
    }
    // The message outlives this call: its target's part is a value of its own.
    TValue* part = new TValue(kTypeT3DRange, &lines, static_cast<int16_t>(sizeof lines), false);
    TToken target(sheet, rows ? kPropRulerRowHeight : kPropRulerColumnWidth, part);
    part->Release();
    TValue fit(kSpParamEnum, static_cast<uintptr_t>(kRulerSizeFit));
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    message->AddElement(kElemTarget, &target, true);
    message->AddElement(kElemData, &fit, true);
    dispatcher->PostMessage(message.Get(), sheet, nullptr, kPostRecord);
}
