/*
 * Shows a sheet in a window pane with zoom and line-by-line scrolling, or renders it as a picture
 * without either. A scroll request goes from RevealCell or ScrollAxisTo to the axis's
 * synchroniser, which calls back ScrollTo to move the visible range. Zoom is applied by ApplyZoom,
 * whether it comes from the property or from the shared controller. Changes of zoom, size or line
 * widths lead to the same follow-up: visible ends are measured again, then the scroll ranges. The
 * position of the last used line is cached per axis and must be reset when line sizes or the used
 * area change.
 */
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/open_sp_ruler.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/sp_scroll_synchronizer.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view_controller.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"

#include "components/kernel/container_views.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/matrix.h"
#include "ui/desktop/desktop.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_hit_test.h"
#include "ui/panes/component_view_controller.h"
#include "ui/zoom/zoom_steps.h"

#include <algorithm>

TClass COpenSpView::sClass(kCOpenSpViewClassTag, kCSpViewClassTag, 0, &COpenSpView::RegisterClass);

namespace {

constexpr int32_t kStatusSpChanged = 0x3C028;
constexpr int32_t kStatusSpFormRefused = static_cast<int32_t>(0x8003C098);
// Features the window view answers: its own kind, and (unless it renders a picture) zooming.
constexpr uint32_t kFeatureSpOpenView = 0x14548E7;
// The background pass of a draw.
constexpr uint16_t kDrawFillsBackground = 0x4000;
// The least size a view of mode 1 asks for, and the most a picture view does.
constexpr Fixed kSpLeastDesired = 0x480000;
// Bounds the scrolling views as well: DesiredSizeSelf applies this limit to both kinds of view.
constexpr Fixed kSpMostPictureSize = 0x27100000;
// The start frame of a window view before its pane lays it out (640 x 480 points).
constexpr Fixed kSpStartWidth = 0x2800000;
constexpr Fixed kSpStartHeight = 0x1E00000;

// Divides by a Fixed, rounding halves away from zero: 3 / 2.0 gives 2 and -3 / 2.0 gives -2. The
// rounding term expects a positive divisor, as the zoom is; a divisor of 0 answers 0, and a result
// beyond 32 bits is clamped.
Fixed DivRound(int64_t a, Fixed b) {
    if (b == 0) return 0;
    const int64_t q = (a * 65536 + (a >= 0 ? b / 2 : -b / 2)) / b;
    return static_cast<Fixed>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// The scroll-into-view message's options that leave the view where it is.
constexpr int16_t kScrollIntoViewNot = 0x20;
constexpr uint32_t kElemScrollOptions = 0xFD847;
constexpr uint32_t kTypeScrollOptions = 0x34080;
constexpr uint32_t kTypeScrollToken = 0x10;

int32_t ScrollIntoViewHandler(COpenSpView* view, TMessage* message) {
    // A message without the options element counts as options 0, which lets the view scroll.
    TempRef<TValue> options(message ? message->LookupElement(kElemScrollOptions) : nullptr);
    return view->ScrollIntoView(options ? static_cast<int16_t>(options->payload) : 0);
}

} // namespace

void COpenSpView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(COpenSpView), nullptr);
    // The returned index ties the parameters below to this method. The polygon is registered as
    // required although the handler reads only the options.
    const int32_t at = RegisterMessageMethod(&sClass, kMsgScrollIntoView, &ScrollIntoViewHandler);
    AddParameter(&sClass, at, kElemScrollPolygon, kTypeScrollPolygon, 0, 4, 0);
    AddParameter(&sClass, at, kElemScrollOptions, kTypeScrollOptions, kParamOptional, 2, 0);
    AddParameter(&sClass, at, kElemScrollContainer, kTypeScrollToken, kParamOptional, 4, 0);
}

COpenSpView::COpenSpView(const CObject* home, CSpContents* sheet, XSpViewController* controller_,
                         uint16_t mode_)
    : CSpView(home, sheet, nullptr, nullptr, TRect(0, 0, kSpStartWidth, kSpStartHeight),
              kOpenSpViewFlags, false),
      mode(mode_) {
    SetViewFlags(kViewOwnTransform, true);
    if (controller_) {
        // The controller is counted and stored before RegisterView, because registering gives the
        // view its zoom and may call back into it.
        controller_->AddRef();
        controller = controller_;
        controller->RegisterView(this);
    }
}

COpenSpView::~COpenSpView() {
    // The pointer is copied out of the array, so RemoveView may clear the slot through
    // SetSynchronizer while the loop runs. The controller is released last, since that may be its
    // final reference.
    for (XSpScrollSynchronizer* s : synchronizers)
        if (s) s->RemoveView(this);
    if (controller) {
        controller->UnregisterView(this);
        controller->Release();
    }
    controller = nullptr;
}

IVLUnknown* COpenSpView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ISorvexZoomableView) {
        // The caller receives a counted reference. The cast matters, as this base lies at another
        // address than the CSpView part.
        AddRef();
        return static_cast<ISorvexZoomableView*>(this);
    }
    return CSpView::DoAcquireInterface(iid, ownCount);
}

// ---- zoom ----

int32_t COpenSpView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropSpZoom) return CSpView::GetProperty(tag, out, parameter, flag);
    if (flag) return kStatusSpFormRefused;
    if (out) out->Set(kTypeSpZoom, static_cast<uintptr_t>(static_cast<uint32_t>(zoom)));
    return 0;
}

int32_t COpenSpView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropSpZoom) return CSpView::SetProperty(tag, value, parameter);
    if (!value) ThrowError(kStatusBadParameter);
    // An enumeration is a command (step in, step out or fit), while any other value is taken as
    // the factor itself. Setting the present factor again answers 0, unlike a step that changes
    // nothing.
    if (value->Type() == kTypeEnumeration) {
        const auto code = static_cast<uint32_t>(value->GetEnumeration());
        const Fixed next =
            code == kZoomFitCode
                ? FitZoom()
                : std::clamp(CalcZoomInOut(zoom, code, kZoomStepsId, SpModuleDomain()), kSpZoomMin,
                             kSpZoomMax);
        // A step that leaves the zoom as it is still answers a change.
        if (next != zoom) ApplyZoom(next);
        return kStatusSpChanged;
    }
    const Fixed next = value->GetFixed();
    IntRangeCheck(kSpZoomMin, next, kSpZoomMax, 0, kTypeSpZoom, Sheet());
    if (next == zoom) return 0;
    ApplyZoom(next);
    return kStatusSpChanged;
}

// Does not check the range itself; the callers pass a factor already checked or clamped. The new
// zoom is stored first because SheetExtent reads it, and the scrollers come last so that they
// measure against the new visible ends.
void COpenSpView::ApplyZoom(Fixed factor) {
    zoom = factor;
    TSMatrix scale;
    if (zoom != kSpZoomOne) scale.Scale(zoom, zoom);
    SetMapping(scale, Location());
    ClearLayoutFlags();
    ComputeVisibleEnds();
    Invalidate(nullptr, nullptr, 1);
    Changed(kPropSpZoom, false);
    UpdateScrollers();
}

void COpenSpView::SetZoomFromController(Fixed factor) {
    if (factor == zoom) return;
    ApplyZoom(std::clamp(factor, kSpZoomMin, kSpZoomMax));
}

Fixed COpenSpView::FitZoom() {
    CSpContents* sheet = Sheet();
    if (!sheet) return zoom;
    const T3DCoords used = UsedCell();
    const int64_t x =
        sheet->CellDistance(1, static_cast<int16_t>(std::max<int16_t>(used.col, 1) + 1), false);
    const int64_t y =
        sheet->CellDistance(1, static_cast<int16_t>(std::max<int16_t>(used.row, 1) + 1), true);
    if (x <= 0 || y <= 0) return zoom;
    // Size is used and not SheetExtent, which is already divided by the present zoom. A view of
    // 400 by 300 over cells of 800 by 400 gives 0.5 and 0.75, and the smaller wins so that both
    // axes fit.
    const int64_t fx = (int64_t{Size().x} * 65536 + x / 2) / x;
    const int64_t fy = (int64_t{Size().y} * 65536 + y / 2) / y;
    return static_cast<Fixed>(std::clamp<int64_t>(std::min(fx, fy), kSpZoomMin, kSpZoomMax));
}

void COpenSpView::SetZoom(int32_t factor, const TRect*) {
    // Nothing changes in this view directly: the controller is shared by the window's panes, and
    // its factor arrives through SetZoomFromController.
    if (controller) controller->SetZoom(factor);
}

void COpenSpView::GetZoomLimits(int32_t* minimum, int32_t* maximum) {
    if (minimum) *minimum = kSpZoomMin;
    if (maximum) *maximum = kSpZoomMax;
}

void COpenSpView::ZoomPoint(TPoint* point, bool divide) const {
    if (!point || zoom == kSpZoomOne) return;
    // Dividing turns a distance in the view's frame into one on the sheet, multiplying turns it
    // back: at zoom 2.0 a frame width of 640 covers 320 of the sheet.
    if (divide) {
        point->x = DivRound(point->x, zoom);
        point->y = DivRound(point->y, zoom);
    } else {
        point->x = FixMul(point->x, zoom);
        point->y = FixMul(point->y, zoom);
    }
}

TPoint COpenSpView::SheetExtent() {
    TPoint extent = Size();
    ZoomPoint(&extent, true);
    return extent;
}

// ---- the view's frame ----

bool COpenSpView::HasFeature(uint32_t feature) {
    if (feature == kFeatureSpOpenView) return true;
    // A picture view has neither zoom nor scrollers to offer, so both features are refused without
    // asking the base.
    if (feature == kPropSpZoom || feature == kFeatureScroller) return !PictConversion();
    return CSpView::HasFeature(feature);
}

uint16_t COpenSpView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    const uint16_t answer = CSpView::DeltaNotification(changed, delta, layouter);
    // The pane's layout sets the view's frame without telling it as its own change: a new size
    // is noticed here, whoever's notice brings it.
    if ((changed == this && (delta & kDeltaResized)) || !(Size() == measured)) SizeNoticed();
    return answer;
}

void COpenSpView::SizeNoticed() {
    // Stored first, so that the comparisons in DeltaNotification and Draw find this size already
    // handled.
    measured = Size();
    ClearLayoutFlags();
    ComputeVisibleEnds();
    UpdateScrollers();
    Invalidate(nullptr, nullptr, 1);
}

void COpenSpView::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    if (!PictConversion()) {
        // The view scrolls its cells: it needs no least size. At most it may show the cells
        // the scroll bars cover, and at least an inch; a window is never made larger.
        for (const int32_t axis : {0, 1}) {
            const uint8_t kind = axis ? request->kindY : request->kindX;
            Fixed& desired = axis ? request->desired.y : request->desired.x;
            // A fixed axis keeps the size the request brought.
            if (kind == kLayoutPBFixed) continue;
            if (request->minimumOnly) {
                desired = 0;
                continue;
            }
            // The cached end is in sheet units and has to be scaled here: an end at 1000 with zoom
            // 0.5 asks for 500.
            const int64_t end = (UsedEndPosition(axis) * zoom) >> 16;
            // The limits are 72 and 10000 points. An end of 50 with nothing desired gives 72, an
            // end of 500 with 640 desired stays at 640, and an end of 12000 is cut to 10000.
            desired = static_cast<Fixed>(std::min<int64_t>(
                std::max<int64_t>({end, desired, kSpLeastDesired}), kSpMostPictureSize));
        }
        return;
    }
    request->desired.x = std::min(request->desired.x, kSpMostPictureSize);
    request->desired.y = std::min(request->desired.y, kSpMostPictureSize);
}

void COpenSpView::ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) {
    CSpView::ResizeSelf(left, top, right, bottom, flags);
    // The frame has changed, so foci set up for the old one must not be used again.
    InvalidateFoci();
    SizeNoticed();
}

void COpenSpView::Draw(IFocus* focus, uint16_t pass) {
    if (!focus) return;
    // A size that no notice brought (the pane's layout may set it untold) is measured before
    // the cells are drawn: else the cells of the old size are all that shows.
    if (!(Size() == measured)) SizeNoticed();
    if ((pass & kDrawFillsBackground) && kInkWindowBackground.Record()) {
        // Drawing happens under the zoom's mapping, so the fill is measured in sheet units: at
        // zoom 0.5 a frame 640 wide needs a rectangle 1280 wide.
        const TPoint extent = SheetExtent();
        TRect all(0, 0, extent.x, extent.y);
        RShape back(kShapeRect, &all, kShapeCopy);
        back.SetInk(kInkWindowBackground.Record());
        back.SetFill(kFillPaint);
        focus->DrawShape(back);
    }
    CSpView::Draw(focus, pass);
    // Drawn after the cells, so that the break lines lie on top of them.
    if (pass & kPassAfter) DrawPageBoundaries(focus);
}

bool COpenSpView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (test) {
        const TPoint extent = SheetExtent();
        // The point is compared in sheet units, with the far edges still inside. Outside, the out
        // parameters are left untouched.
        if (test->point.x < 0 || test->point.y < 0 || test->point.x > extent.x ||
            test->point.y > extent.y)
            return false;
    }
    return CSpView::DoHitTest(test, hit, goOn);
}

void COpenSpView::SizeChangedAt(int16_t index, bool rows) {
    CSpView::SizeChangedAt(index, rows);
    // The rulers' labels follow the new boundaries.
    for (XSpScrollSynchronizer* s : synchronizers)
        if (s && CObject::IsA(s->Ruler(), kCOpenSpRulerClassTag))
            static_cast<COpenSpRuler*>(s->Ruler())->SheetScrolled();
    // Without the reset UsedEndPosition would go on answering the distance measured with the old
    // sizes. Only the axis whose line changed needs it.
    ResetUsedEnd(rows ? 1 : 0);
    UpdateScrollers();
    UpdatePageBoundaries();
}

// ---- scrolling ----

void COpenSpView::SetSynchronizer(int32_t axis, XSpScrollSynchronizer* synchronizer) {
    synchronizers[axis ? 1 : 0] = synchronizer;
}

void COpenSpView::ScrollTo(int16_t firstCol, int16_t firstRow, Fixed xOffset, Fixed yOffset) {
    firstCol = std::clamp<int16_t>(firstCol, 1, kSpLastIndex);
    firstRow = std::clamp<int16_t>(firstRow, 1, kSpLastIndex);
    const T2DRange shown = VisibleRange();
    const TPoint offsets(xOffset, yOffset);
    // Compared after clamping, so a request beyond the sheet's ends that lands on the present
    // position costs no redraw.
    if (shown.colStart == firstCol && shown.rowStart == firstRow && ScrollOffset() == offsets)
        return;
    // The whole view is drawn again: the shift of already drawn pixels is not kept.
    SetSubPixelRemainder(TPoint());
    for (XSpScrollSynchronizer* s : synchronizers)
        if (s) s->ClearPixels();
    // The end lines are passed as 0 and worked out by ComputeVisibleEnds from the new start. The
    // selection's shapes are dropped afterwards because they belong to the old position.
    SetViewRange(firstCol, firstRow, 0, 0, &offsets, 0);
    ClearLayoutFlags();
    ComputeVisibleEnds();
    ForgetSelectionShapes();
    Invalidate(nullptr, nullptr, 1);
}

void COpenSpView::ScrollAxisTo(int32_t axis, int16_t index, Fixed offset) {
    // The synchroniser decides the final position and calls ScrollTo; calling ScrollTo directly
    // would leave it holding the old one.
    if (XSpScrollSynchronizer* s = Synchronizer(axis)) s->MoveTo(index, offset);
}

int32_t COpenSpView::ScrollIntoView(int16_t options) {
    if ((options & kScrollIntoViewNot) || !Sheet()) return 0;
    CSpSelection* selection = ShownSelection();
    if (!selection) return 0;
    const T3DCoords& cell = selection->EditCell();
    // Both indexes must be positive here, whereas RevealCell itself accepts a 0 for one axis.
    if (cell.col > 0 && cell.row > 0) RevealCell(cell.col, cell.row);
    return 0;
}

void COpenSpView::RevealCell(int16_t col, int16_t row) {
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    const T2DRange shown = VisibleRange();
    const TPoint extent = SheetExtent();
    for (const int32_t axis : {0, 1}) {
        const bool rows = axis != 0;
        const int16_t index = rows ? row : col;
        if (index < kSpFirstLine) continue; // no line of this axis to reveal
        const int16_t first = rows ? shown.rowStart : shown.colStart;
        const int16_t end = rows ? shown.rowEnd : shown.colEnd;
        const int64_t size = rows ? extent.y : extent.x;
        // The last, partly seen line needs scrolling too (unless it is the first one).
        const bool partly = index + 1 == end && index != first &&
                            size < int64_t{DistanceTo(static_cast<int16_t>(index + 1), rows)};
        if (index >= first && index < end && !partly) continue;
        // A third of the extent before the cell stays in view.
        int16_t next = index;
        int64_t before = 0;
        // Steps back while the lines passed over fit in a third of the extent. With an extent of
        // 300 and columns of 60, revealing column 10 accepts column 9 (60) and stops at column 8
        // (120), so column 9 becomes the first.
        while (next > 1) {
            before += sheet->GetWidth(static_cast<int16_t>(next - 1), rows);
            if (before > size / 3) break;
            --next;
        }
        next = std::clamp<int16_t>(std::min(next, MaxFirstIndex(axis)), 1, kSpLastIndex);
        ScrollAxisTo(axis, next, 0);
    }
}

int16_t COpenSpView::MaxFirstIndex(int32_t axis) {
    CSpContents* sheet = Sheet();
    if (!sheet) return kSpLastIndex;
    const bool rows = axis != 0;
    const TPoint extentPoint = SheetExtent();
    const int64_t extent = rows ? extentPoint.y : extentPoint.x;
    int64_t sum = 0;
    int16_t j = kSpEndIndex;
    // Sums the sizes from the sheet's end backwards, so the work depends on how many lines fill
    // the view and not on the length of the sheet.
    while (j > 1) {
        const int64_t next = sum + sheet->GetWidth(static_cast<int16_t>(j - 1), rows);
        if (next >= extent) break;
        sum = next;
        --j;
    }
    return std::min<int16_t>(static_cast<int16_t>(j + 1), kSpLastIndex);
}

int16_t COpenSpView::ScrollLimit(int32_t axis) {
    const T3DCoords used = UsedCell();
    // Five used columns still answer 18, forty answer 40; small sheets thus keep room to scroll.
    return axis ? std::max<int16_t>(used.row, kSpScrollLeastRows)
                : std::max<int16_t>(used.col, kSpScrollLeastColumns);
}

T3DCoords COpenSpView::UsedCell() {
    CSpContents* sheet = Sheet();
    if (!sheet) return T3DCoords();
    // The cells with content and the formatting shown beyond them.
    T3DCoords used = sheet->MaxUsedSpreadsheet(kMaxUseContentArea, false);
    const T3DCoords formats = sheet->MaxUsedSpreadsheet(kMaxUseScrolledFormats, false);
    // The maxima are taken separately, so the result may be a cell that neither call returned:
    // content up to column 4, row 30 and formats up to column 9, row 12 give column 9, row 30.
    used.col = std::max(used.col, formats.col);
    used.row = std::max(used.row, formats.row);
    used.plane = std::max(used.plane, formats.plane);
    return used;
}

int64_t COpenSpView::UsedEndPosition(int32_t axis) {
    const int a = axis ? 1 : 0;
    // Measured without the zoom, so a zoom change needs no reset. Without a sheet the answer is 0
    // and nothing is cached.
    if (usedEnd[a] == 0 && Sheet()) usedEnd[a] = Sheet()->CellDistance(1, ScrollLimit(a), a != 0);
    return usedEnd[a];
}

void COpenSpView::ResetUsedEnd(int32_t axis) {
    usedEnd[axis ? 1 : 0] = 0;
}

void COpenSpView::MaxUsedChanged(uint32_t codes) {
    // The codes combine what changed (values or formats) with the extent it affects. Area with
    // content measures the scroll range again, while area with shown alone touches only the page
    // boundaries.
    const bool values = (codes & kMaxUseArea) != 0;
    const bool formats = (codes & (kMaxUseBackgrounds | kMaxUseBorders)) != 0;
    // What the window scrolls over: values with content, formatting shown.
    if ((values && (codes & kMaxUseContent)) || (formats && (codes & kMaxUseValue))) {
        // Both caches are dropped before UpdateScrollers, since a new last cell can move the end
        // on either axis.
        ResetUsedEnd(0);
        ResetUsedEnd(1);
        UpdateScrollers();
    }
    // What prints: the page-boundary marks.
    if ((values || formats) && (codes & kMaxUseShown)) UpdatePageBoundaries();
}

void COpenSpView::UpdateScrollers() {
    for (XSpScrollSynchronizer* s : synchronizers)
        if (s) s->UpdateScrollRange();
}

void COpenSpView::TakePlaneFrom(COpenSpView* other) {
    // Only the plane is taken over, not the other pane's scroll position or zoom; a null view,
    // this view itself or an equal plane changes nothing.
    if (!other || other == this || other->Plane() == Plane()) return;
    SetViewRange(0, 0, 0, 0, nullptr, other->Plane());
}
