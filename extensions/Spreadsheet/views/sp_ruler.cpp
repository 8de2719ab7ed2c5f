#include "extensions/Spreadsheet/views/sp_ruler.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "ui/rulers/ruler.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_hit_test.h"

#include <algorithm>

TClass CSpRuler::sClass(kCSpRulerClassTag, kCSubRulerClassTag, 0, &CSpRuler::RegisterClass);

namespace {

// The strip draws its band before its sub-views and its outline after them, and takes clicks.
constexpr uint16_t kSpRulerDrawNeeds = 0x17;
constexpr uint8_t kSpRulerMouseMask = 7;
// A layout change that moves the strip's frame without resizing it.
constexpr uint16_t kDeltaMapping = 4;

} // namespace

void CSpRuler::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpRuler), nullptr);
}

CSpRuler::CSpRuler(const CObject* owner, CSpSelection* selection, bool vertical, bool swapped_)
    : CSubRuler(owner, selection, vertical, 0, 0), swapped(swapped_) {
    SetTag(vertical ? kSpRulerTagVertical : kSpRulerTagHorizontal);
    DeclareHINeeds(kSpRulerDrawNeeds, kSpRulerMouseMask);
}

CSpRuler::~CSpRuler() {
    // Freed while still the selection's: the corner must not keep it.
    Tell(kSpRulerRemoved, nullptr);
}

CSpSelection* CSpRuler::SheetSelection() const {
    CMivoSel* s = Selection();
    return CObject::IsA(s, kCSpSelectionClassTag) ? static_cast<CSpSelection*>(s) : nullptr;
}

void CSpRuler::Tell(int event, IFocus* focus) {
    CSpSelection* selection = SheetSelection();
    if (!selection) return;
    const TPoint at = Location();
    const TPoint size = Size();
    selection->ManageSubRulerCorner(this, event, Vertical() ? at.y : at.x,
                                    Vertical() ? size.y : size.x, focus);
}

CSpView* CSpRuler::SheetView() const {
    CSpSelection* selection = SheetSelection();
    CSpContents* sheet = selection ? selection->Sheet() : nullptr;
    if (!sheet) return nullptr;
    CView* ruler = MainRuler();
    CView* window = ruler ? ruler->Window() : nullptr;
    CSpView* found = nullptr;
    for (CSpView* view : sheet->Views()) {
        if (view->ContainerIndex() != selection->ContainerNumber() || view->PaneFrame() != view)
            continue;
        if (window && view->Window() == window) return view;
        if (!found) found = view;
    }
    // Without a window (not yet shown) the selection's own view.
    if (!window)
        if (CSpView* focus = selection->FocusSpView()) return focus->PaneFrame();
    return window ? nullptr : found;
}

CSpContents* CSpRuler::Contents() {
    CSpSelection* selection = SheetSelection();
    return selection ? selection->Sheet() : nullptr;
}

std::vector<CSpView*> CSpRuler::Panes() {
    CSpView* view = SheetView();
    if (!view) return {};
    std::vector<CSpView*> panes{view->BodyPane()};
    // The title pane of the lines the strip labels, before the body it heads.
    if (CSpView* title = view->TitlePane(MeasuresRows() ? kSpPaneTop : kSpPaneLeft))
        panes.push_back(title);
    return panes;
}

CSpSelection* CSpRuler::RulerSelection(bool make) {
    CSpSelection* selection = SheetSelection();
    if (selection && make && selection->EditSessionRuns()) selection->UpdateTargetSelection();
    return selection;
}

void CSpRuler::UpdateHilite(CSpSelection* selection) {
    handler.UpdateHilite(selection, LabelBandRect());
}

void CSpRuler::Refresh() {
    handler.InvalidateHilite();
    InvalidateView(nullptr);
}

void CSpRuler::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    Fixed across = TSpRulerMetrics::Current().bandThickness;
    if (Vertical() && MeasuresRows()) {
        // Wide enough for the largest row number the frame shows.
        int32_t largest = kSpRulerFirstLargestRow;
        if (CSpView* view = SheetView())
            largest = std::max<int32_t>(view->VisibleRange().rowEnd - 1, 1);
        CSpContents* sheet = Contents();
        across = SpRowLabelBandWidth(largest, sheet ? sheet->GetMaxTitleRows() : 0);
    }
    request->desired = Vertical() ? TPoint(across, Size().y) : TPoint(Size().x, across);
}

void CSpRuler::UpdateSize(bool keepSize, const Fixed* across0, const Fixed* across1) {
    CSpView* view = SheetView();
    CView* ruler = MainRuler();
    CView* super = ruler ? ruler->SuperView() : nullptr;
    const TPoint size = view ? view->Size() : TPoint();
    const Fixed own = Vertical() ? size.y : size.x;
    if (!view || !super || own <= 0 || !view->Window() || view->Window() != super->Window()) {
        CSubRuler::UpdateSize(keepSize, across0, across1);
        return;
    }
    // The frame's ends as the window shows them.
    TPoint ends[2] = {TPoint(0, 0), Vertical() ? TPoint(0, size.y) : TPoint(size.x, 0)};
    view->LocalToGlobal(ends, super, 2);
    const Fixed a = Vertical() ? ends[0].y : ends[0].x;
    const Fixed b = Vertical() ? ends[1].y : ends[1].x;
    const Fixed along = b - a;
    if (along == 0) {
        CSubRuler::UpdateSize(keepSize, across0, across1);
        return;
    }
    // A mirrored frame runs backwards along the ruler.
    const float scale = static_cast<float>(static_cast<double>(along) / own);
    PlaceAlong(std::min(a, b), static_cast<float>(std::abs(along) / 65536.0), scale, keepSize,
               across0, across1);
    Refresh();
}

void CSpRuler::ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) {
    CSubRuler::ResizeSelf(left, top, right, bottom, flags);
    Refresh();
    Tell(kSpRulerResized, nullptr);
}

uint16_t CSpRuler::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    const uint16_t result = CSubRuler::DeltaNotification(changed, delta, layouter);
    if (changed == this) {
        handler.InvalidateHilite();
        if (!(delta & kDeltaMapping)) Tell(kSpRulerResized, nullptr);
    }
    return result;
}

void CSpRuler::SubtractOutside(IFocus* focus) {
    CSubRuler::SubtractOutside(focus);
    Tell(kSpRulerSubtractOutside, focus);
}

bool CSpRuler::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const bool inside = CSubRuler::DoHitTest(test, hit, goOn);
    if (inside && test && test->message == kHitTestEveryView) handler.AnswerCursor(test);
    return inside;
}

int32_t CSpRuler::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                  uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                  TEventData* event) {
    // Without a selection or a view of the sheet the press is swallowed.
    if (SheetSelection() && SheetView()) handler.MouseDown(button, where, modifiers, clicks, event);
    return 1;
}

void CSpRuler::Draw(IFocus* focus, uint16_t pass) {
    CSubRuler::Draw(focus, pass);
    if (!focus || !(pass & kPassBefore) || !MainRuler()) return;
    TRect band = LabelBandRect();
    if (band.Empty()) return;
    // Labels of lines beyond the frame's ends are cut at the strip's ends.
    focus->SaveState();
    try {
        RShape clip(kShapeRect, &band, kShapeCopy);
        focus->ClipShape(0, clip, 0);
        handler.Draw(focus, band);
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
}

void CSpRuler::SetSelection(CMivoSel* next) {
    if (next == Selection()) return;
    Tell(kSpRulerRemoved, nullptr);
    CSubRuler::SetSelection(next);
    handler.InvalidateHilite();
    Tell(kSpRulerInstalled, nullptr);
}

void CSpRuler::Remove() {
    AddRef(); // the corner's news may free the strip's last holder
    TempRef<CSpRuler> hold(this);
    Tell(kSpRulerRemoved, nullptr);
    CSubRuler::Remove();
}

void CSpRuler::Scrolled(IFocus* focus, int orientation, int32_t delta) {
    CView* ruler = MainRuler();
    const bool along = ruler && CObject::IsA(ruler, kCRulerClassTag) &&
                       orientation == (static_cast<CRuler*>(ruler)->Vertical() ? 1 : 0);
    // Along its ruler the strip lies where the window shows the sheet's frame, which the scroll
    // has moved already: it is placed there again, not moved by the scroll a second time.
    if (along)
        UpdateSize(true, nullptr, nullptr);
    else
        CSubRuler::Scrolled(focus, orientation, delta);
    handler.InvalidateHilite();
    if (!along)
        if (CSpSelection* selection = SheetSelection())
            selection->SubRulerCornerScrolled(this, focus, orientation, delta);
}
