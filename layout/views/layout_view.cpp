#include "layout/views/layout_view.h"

#include "components/kernel/container_views.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/layout/view_update_scheduler.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/point_to_pixel.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "runtime/application/threads/loom.h"
#include "layout/pages/master_page.h"
#include "layout/pages/page.h"
#include "layout/pages/pages_selection.h"
#include "layout/views/layout_hit_hiliter.h"
#include "layout/views/layout_ruler.h"
#include "layout/views/layout_scroll_synchronizer.h"
#include "layout/views/layout_view_controller.h"
#include "layout/views/page_view.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/ui_text_styles.h"
#include "ui/component_views/show_pipelines.h"
#include "ui/panes/scroll_bits_delegate.h"
#include "ui/panes/split_pane_interfaces.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/windows/update_group.h"

#include "ui/zoom/zoom_steps.h"

#include <algorithm>
#include <cmath>

TClass CLayoutView::sClass(kCLayoutViewClassTag, kCContainerClassTag, 0,
                           &CLayoutView::RegisterClass);

namespace {

// The room below the tab text's ascent in pixels.
constexpr double kTabPixelsBelowText = 5.0;
// Used while the user-interface styles are not filled yet (tests, early start-up).
constexpr double kFallbackTabAscent = 9.0;
constexpr double kPointsLimit = 32767.0;
// A page reference that names no page, or a page that no view can show.
constexpr int32_t kStatusNoPageView = static_cast<int32_t>(0x8003C058);
// The room left of the first page when a window opens on it, in points.
constexpr double kFirstPageRoom = 16.0;

Fixed sLabelHeight = 0;

double ToPoints(Fixed f) {
    return f / 65536.0;
}

Fixed ToFixed(double points) {
    return static_cast<Fixed>(
        std::lround(std::clamp(points, -kPointsLimit, kPointsLimit) * 65536.0));
}

// Makes the layout views that the page lists ask for.
CView* MakeLayoutView(CPages* pages, IVLUnknown* controller, bool masterPages, bool overview) {
    CMivoDocument* document = pages ? pages->MivoDocument() : nullptr;
    const CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    return new CLayoutView(home, pages, controller, masterPages, overview, false);
}

const struct TLayoutViewMakerInstaller {
    TLayoutViewMakerInstaller() { SetLayoutViewMaker(&MakeLayoutView); }
} sLayoutViewMakerInstaller;

} // namespace

namespace {

// The message goes on to the contents view of the first page.
uintptr_t ToFirstContents(CLayoutView* self, TMessage* message) {
    CView* row = self->Index2SubView(1);
    CView* contents = CObject::IsA(row, kCPageViewClassTag)
                          ? static_cast<CPageView*>(row)->Index2SubView(1)
                          : nullptr;
    if (!contents) return static_cast<uint32_t>(kStatusNotAvailable);
    TempRef<CView> hold(contents);
    contents->AddRef();
    return static_cast<uint32_t>(contents->Message(message));
}

} // namespace

void CLayoutView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CLayoutView), nullptr);
    RegisterMessageMethod(&sClass, kMsgToFirstContents, &ToFirstContents);
    RegisterPointMessages();
    RegisterDropMessages();
}

CLayoutView::CLayoutView(const CObject* owner, CPages* pages_, IVLUnknown* controller_,
                         bool masterPages_, bool overview_, bool noInitialLayout)
    : CContainer(owner), home(owner), heldController(controller_), pages(pages_),
      masterPages(masterPages_), overview(overview_) {
    // The view clips to its frame: a page scrolled partly under the rulers draws, and inverts
    // a selection's hilite, nothing over them.
    SetViewFlags(kLayoutViewFlags, true);
    SetMouseMask(kLayoutMouseMask);
    if (heldController) heldController->AddRef();
    controller = dynamic_cast<XLayoutViewController*>(heldController);
    DeclareHINeeds(6, 0);
    if (pages) pages->AddView(this);
    if (!noInitialLayout) {
        if (overview) zoom = kLayoutMinZoom;
        RecalcArrangement(zoom, true, false);
    }
    if (controller) controller->RegisterView(this);
}

CLayoutView::~CLayoutView() {
    for (XLayoutScrollSynchronizer* s : synchronizers)
        if (s) s->RemoveView(this);
    if (controller) controller->UnregisterView(this);
    if (pages) pages->RemoveView(this);
    if (delegate) delegate->Release();
    if (heldController) heldController->Release();
}

IVLUnknown* CLayoutView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ISorvexZoomableView) {
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<ISorvexZoomableView*>(this);
    }
    if (iid == Sorvex::IID_IAcquireHitHiliter) {
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<Sorvex::IAcquireHitHiliter*>(this);
    }
    return CContainer::DoAcquireInterface(iid, ownCount);
}

Sorvex::IHitHiliter* CLayoutView::AcquireHitHiliter(Sorvex::IHiliteService* service,
                                                    const TValue* hit) {
    TPageDropPosition position;
    if (!hit || !ReadDropPosition(*hit, &position)) return nullptr;
    return new XLayoutHitHiliter(service, this, position.page, position.code);
}

bool CLayoutView::HasFeature(uint32_t tag) {
    // It scrolls itself, and shows the text chains' links.
    if (tag == kFeatureScroller || tag == kFeatureShowsPipelines) return true;
    return CContainer::HasFeature(tag);
}

int32_t CLayoutView::AquireSel(uint16_t how) {
    if (!(how & kAquireSelMake) || !pages || pages->PageCount() == 0)
        return kLayoutViewSelectionAnswer;
    CPage* page = pages->PageAt(1);
    // A master page shows through its part.
    if (masterPages && CObject::IsA(page, kCMasterPageClassTag))
        page = static_cast<CMasterPage*>(page)->PartForSide(1);
    CView* contents = nullptr;
    FindPageView(page, &contents, nullptr);
    if (!contents) return kLayoutViewSelectionAnswer;
    return contents->DispatchAquireSel(how, nullptr);
}

// ---- zoom ----

void CLayoutView::GetZoomLimits(int32_t* minimum, int32_t* maximum) {
    if (minimum) *minimum = kLayoutMinZoom;
    if (maximum) *maximum = kLayoutMaxZoom;
}

void CLayoutView::SetZoom(int32_t newZoom, const TRect* focus) {
    if (!controller) return;
    if (!focus || focus->Empty()) {
        controller->SetZoom(newZoom, true, nullptr, nullptr);
        return;
    }
    // The centre of the rectangle stays where it is: the views zoom without moving, then this
    // view scrolls the centre back.
    const double cx = ToPoints(focus->left / 2 + focus->right / 2);
    const double cy = ToPoints(focus->top / 2 + focus->bottom / 2);
    int16_t index[2] = {1, 1};
    Fixed along[2] = {0, 0};
    // In doubles: far down a long layout the place lies beyond a fixed-point number's reach.
    ViewToArrangementExact(horizontal / PointToPixel(0) + cx, 0, &index[0], &along[0]);
    ViewToArrangementExact(vertical / PointToPixel(1) + cy, 1, &index[1], &along[1]);
    if (!controller->SetZoom(newZoom, false, nullptr, nullptr)) return;
    const double centre[2] = {cx, cy};
    for (int d = 0; d < 2; ++d) {
        const double at = ArrangementToViewExact(index[d], along[d], d);
        if (XLayoutScrollSynchronizer* s = synchronizers[d])
            s->ScrollToKeep(at, centre[d], centre[d]);
    }
}

void CLayoutView::SetZoomValue(Fixed newZoom) {
    if (newZoom == zoom) return;
    zoom = newZoom;
    RecalcArrangement(zoom, true, false);
    InvalidateView(nullptr);
}

void CLayoutView::ZoomAround(Fixed newZoom, XLayoutScrollSynchronizer* keepH,
                             XLayoutScrollSynchronizer* keepV) {
    if (newZoom == zoom) return;
    const Fixed centre[2] = {Size().x / 2, Size().y / 2};
    const int32_t offsets[2] = {horizontal, vertical};
    XLayoutScrollSynchronizer* kept[2] = {keepH, keepV};
    int16_t index[2] = {1, 1};
    Fixed along[2] = {0, 0};
    bool moves[2] = {false, false};
    for (int d = 0; d < 2; ++d) {
        // A view outside a window (no synchroniser) scrolls itself.
        moves[d] = synchronizers[d] ? synchronizers[d] != kept[d] : kept[d] == nullptr;
        // The scrolled place in doubles: far down a long layout it lies beyond 32767 points.
        if (moves[d])
            ViewToArrangementExact(offsets[d] / PointToPixel(d) + ToPoints(centre[d]), d, &index[d],
                                   &along[d]);
    }
    SetZoomValue(newZoom);
    for (int d = 0; d < 2; ++d) {
        if (!moves[d]) continue;
        const double at = ArrangementToViewExact(index[d], along[d], d);
        const double half = ToPoints(centre[d]);
        if (synchronizers[d]) {
            synchronizers[d]->ScrollToKeep(at, half, half);
        } else {
            const double start = std::max(0.0, at - half);
            SetScrollOffset(d, static_cast<int32_t>(std::lround(start * PointToPixel(d))));
        }
    }
}

Fixed CLayoutView::FitZoom(bool wholePage) const {
    const double z = zoom > 0 ? ToPoints(zoom) : 1.0;
    const double label = ToPoints(LabelHeight());
    double fit = 10.0;
    if (columnEdges.size() >= 2) {
        const auto c = static_cast<size_t>(
            std::clamp<int16_t>(firstColumn, 0, static_cast<int16_t>(columnEdges.size() - 2)));
        const double width = (columnEdges[c + 1] - columnEdges[c]) / z;
        if (width > 0) fit = (ToPoints(Size().x) - 32.0) / width;
    }
    if (wholePage && rowEdges.size() >= 2) {
        const auto r = static_cast<size_t>(
            std::clamp<int16_t>(firstRow, 0, static_cast<int16_t>(rowEdges.size() - 2)));
        // The row less its gap, at zoom 1; the gap itself does not zoom.
        const double height = (rowEdges[r + 1] - rowEdges[r] - 1.5 * label) / z;
        if (height > 0) fit = std::min(fit, (ToPoints(Size().y) - 3.0 * label) / height);
    }
    // At the limits the zoom's own limits (0.1 is a little above the least zoom).
    if (fit <= 0.1) return kLayoutMinZoom;
    if (fit >= 10.0) return kLayoutMaxZoom;
    return std::clamp(static_cast<Fixed>(std::lround(fit * 65536.0)), kLayoutMinZoom,
                      kLayoutMaxZoom);
}

int32_t CLayoutView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropZoom) {
        if (overview) return kStatusPropertyRefused;
        if (flag) return static_cast<int32_t>(0x8003C098);
        if (out) out->Set(kTypeFixedZoom, static_cast<uintptr_t>(static_cast<uint32_t>(zoom)));
        return 0;
    }
    if (tag == kPropPageViewOfPage) {
        // The contents view of the page the parameter's reference names, its row made when
        // the row is not shown yet.
        CPage* page = pages && parameter && parameter->typeId == kPageRefValueType
                          ? pages->ResolvePageRef(static_cast<int16_t>(parameter->payload))
                          : nullptr;
        CView* contents = nullptr;
        if (page) FindPageView(page, &contents, nullptr);
        if (!contents) return kStatusNoPageView;
        if (out) out->Set(contents, kCViewClassTag);
        return 0;
    }
    if (tag == kPropLayoutPagesToken && pages) {
        TToken token(pages, nullptr);
        if (out) out->Set(&token, true);
        return 0;
    }
    return CContainer::GetProperty(tag, out, parameter, flag);
}

int32_t CLayoutView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropZoom) return CContainer::SetProperty(tag, value, parameter);
    if (overview) return kStatusPropertyRefused;
    if (!value) return kStatusBadParameter;
    Fixed asked = zoom;
    if (value->Type() == kTypeEnumeration) {
        const auto code = static_cast<uint32_t>(value->GetEnumeration());
        asked =
            code == kZoomFitPage ? FitZoom(true) : CalcZoomInOut(zoom, code, kZoomStepsId, nullptr);
        asked = std::clamp(asked, kLayoutMinZoom, kLayoutMaxZoom);
    } else {
        asked = value->GetFixed();
        IntRangeCheck(kLayoutMinZoom, asked, kLayoutMaxZoom, 0, kTypeFixedZoom, this);
    }
    if (asked == zoom) return 0;
    // The window's views zoom together; a view of no window zooms alone.
    if (controller)
        return controller->SetZoom(asked, true, nullptr, nullptr) ? kStatusZoomChanged : 0;
    {
        TUpdateGroup group(GetWindow(), kUpdateGroupLock);
        ZoomAround(asked);
    }
    Changed(kPropZoom, true);
    SetNitDirty();
    return kStatusZoomChanged;
}

// ---- arrangement ----

Fixed CLayoutView::LabelHeight() {
    if (sLabelHeight) return sLabelHeight;
    TCharStyleMetric metric;
    RStyle style(UITextStyle(kPageTabTextStyle));
    style.CharStyleMetric(&metric);
    double ascent = ToPoints(metric.values[kMetricAscent]);
    if (!(ascent > 0)) ascent = kFallbackTabAscent;
    const double perPoint = gPointToPixel.y > 0 ? ToPoints(gPointToPixel.y) : 1.0;
    const double height = ascent + kTabPixelsBelowText / perPoint;
    sLabelHeight = static_cast<Fixed>((ToFixed(height) + 0x8000) & ~0xFFFF);
    return sLabelHeight;
}

void CLayoutView::ForgetLabelHeight() {
    sLabelHeight = 0;
}

Fixed CLayoutView::RowGap() const {
    return static_cast<Fixed>((int64_t{LabelHeight()} * 0x18000) >> 16);
}

void CLayoutView::RecalcArrangement(Fixed atZoom, bool refreshExtents, bool keepPageViews) {
    if (!pages) return;
    const double z = ToPoints(atZoom);
    TPageViewLayoutInfo info;
    pages->GetViewLayoutInfo(&info);
    const double widest = ToPoints(pages->LargestPageSize().x);
    if (!frozen) {
        columnEdges = {kArrangementLeft,
                       kArrangementLeft + info.columns * widest * z + kArrangementRight * z};
        const double gap = ToPoints(RowGap());
        rowEdges.assign(1, gap);
        TempRef<TPageIterator> walk;
        walk.Attach(pages->PageIterator(kPageWalkSpread, false));
        for (int16_t r = 0; r < info.rows; ++r) {
            double height = 0;
            for (int16_t c = 0; c < info.columns; ++c) {
                CPage* page = nullptr;
                if (!walk || !walk->PlusPlus(&page)) break;
                if (page) height = std::max(height, ToPoints(page->PageSize().y) * z);
            }
            if (!(height > 0)) height = kEmptyRowHeight;
            rowEdges.push_back(rowEdges.back() + gap + height);
        }
    }
    if (refreshExtents) {
        RefreshExtents();
        InvalidateView(nullptr);
    }
    if (!keepPageViews) {
        LayoutPageViews();
        if (XLayoutScrollSynchronizer* down = synchronizers[1]) down->ScrollTo(down->Position());
    }
    for (XLayoutScrollSynchronizer* s : synchronizers)
        if (s && s->Ruler()) s->Ruler()->InvalidateView(nullptr);
    CheckPageButtons();
}

void CLayoutView::RefreshExtents() {
    for (XLayoutScrollSynchronizer* s : synchronizers)
        if (s) s->RefreshExtents();
}

void CLayoutView::VisibleRange(const std::vector<double>& edges, double from, double extent,
                               int16_t* first, int16_t* last) const {
    const auto count = static_cast<int16_t>(edges.size());
    int16_t i = std::clamp<int16_t>(*first, 0, static_cast<int16_t>(std::max(count - 1, 0)));
    while (i > 0 && from < edges[i])
        --i;
    while (i + 1 < count - 1 && from >= edges[i + 1])
        ++i;
    *first = i;
    int16_t end = i;
    while (end < count - 1 && edges[end] < from + extent)
        ++end;
    *last = end;
}

double CLayoutView::PointToPixel(int direction) {
    const Fixed f = direction ? gPointToPixel.y : gPointToPixel.x;
    return f > 0 ? ToPoints(f) : 1.0;
}

void CLayoutView::LayoutPageViews() {
    if (!pages || !SuperView() || columnEdges.size() < 2) return;
    if (CMivoDocument* document = pages->MivoDocument(); document && document->CloneLevel() > 0)
        return;
    const double x = horizontal / PointToPixel(0), y = vertical / PointToPixel(1);
    VisibleRange(columnEdges, x, ToPoints(Size().x), &firstColumn, &lastColumn);
    VisibleRange(rowEdges, y, ToPoints(Size().y) + ToPoints(LabelHeight()) + 1.0, &firstRow,
                 &lastRow);
    TPageViewLayoutInfo info;
    pages->GetViewLayoutInfo(&info);
    int32_t position = 1;
    for (int16_t r = firstRow; r < lastRow; ++r) {
        for (int16_t c = firstColumn; c < lastColumn; ++c) {
            const auto index = static_cast<int16_t>(info.columns * r + 1);
            CPageView* found = nullptr;
            while (position <= SubViewCount()) {
                auto* view = static_cast<CPageView*>(Index2SubView(position));
                if (view->FirstPageIndex() >= index) {
                    if (view->FirstPageIndex() == index) found = view;
                    break;
                }
                const int32_t before = SubViewCount();
                ReleasePageView(view);
                if (SubViewCount() == before) {
                    // Kept, hidden: its views' coordinates still follow the scroll.
                    view->PlaceInLayout();
                    ++position;
                }
            }
            if (!found) {
                TempRef<CPageView> made(new CPageView(home));
                AddSubView(made.Get(), Index2SubView(position), kSubViewNoRedraw);
                found = made.Get();
            }
            found->SetRow(info, index, c, r);
            ShowRow(found);
            found->PlaceInLayout();
            ++position;
        }
    }
    while (position <= SubViewCount()) {
        const int32_t before = SubViewCount();
        auto* view = static_cast<CPageView*>(Index2SubView(position));
        ReleasePageView(view);
        if (SubViewCount() == before) {
            view->PlaceInLayout();
            ++position;
        }
    }
}

void CLayoutView::ShowRow(CPageView* row) {
    if (!row->IsHidden()) return;
    row->SetHidden(false);
    // A row made hidden for a page out of sight (to reach its views' coordinates) was never
    // shown: in sight now, it and the views of its page are, or they would take no focus and
    // no click.
    if (VisibleOnScreen() && !row->VisibleOnScreen()) ScheduleShown(row, true, false);
}

void CLayoutView::ReleasePageView(CPageView* view) {
    if (!view) return;
    if (!view->ReleasePages()) {
        // Kept for the selection its views show, it leaves the screen: its views then take no
        // focus and draw nothing (a hilite) over the pages now shown where it stood.
        view->SetVisible(false);
        return;
    }
    RemoveSubView(view, kSubViewNoRedraw);
}

CPageView* CLayoutView::FindPageView(CPage* page, CView** contents, bool* created) {
    if (contents) *contents = nullptr;
    if (created) *created = false;
    if (!page || !pages || !SuperView()) return nullptr;
    TPageViewLayoutInfo info;
    pages->GetViewLayoutInfo(&info);
    const int16_t viewIndex = page->ViewPageIndex();
    CView* before = nullptr;
    for (int32_t i = 1; i <= SubViewCount(); ++i) {
        auto* view = static_cast<CPageView*>(Index2SubView(i));
        if (view->ShowsPage(page)) {
            if (contents) *contents = view->PageForView(page);
            return view;
        }
        if (!before && view->FirstPageIndex() > viewIndex) before = view;
    }
    if (viewIndex < 1) return nullptr;
    const auto row = static_cast<int16_t>((viewIndex - 1) / std::max<int16_t>(info.columns, 1));
    TempRef<CPageView> made(new CPageView(home));
    made->SetHidden(true);
    AddSubView(made.Get(), before, kSubViewNoRedraw);
    if (made->SuperView() != this) return nullptr;
    made->SetRow(info, static_cast<int16_t>(info.columns * row + 1), 0, row);
    made->PlaceInLayout();
    if (created) *created = true;
    if (contents) *contents = made->PageForView(page);
    return made.Get();
}

CPageView* CLayoutView::FindPageViewOf(CPage* page) {
    for (int32_t i = 1; i <= SubViewCount(); ++i) {
        auto* view = static_cast<CPageView*>(Index2SubView(i));
        if (!view->IsHidden() && view->ShowsPage(page)) return view;
    }
    return nullptr;
}

// ---- scrolling and positions ----

bool CLayoutView::SetScrollOffset(int direction, int32_t offset) {
    int32_t& field = direction ? vertical : horizontal;
    if (field == offset) return false;
    const int32_t old = field;
    field = offset;
    LayoutPageViews();
    // The pixels on the screen move with the pages; what comes into sight is drawn anew.
    if (delegate && !delegate->IsZombie()) {
        if (direction)
            delegate->ScrollBits(0, old - offset);
        else
            delegate->ScrollBits(old - offset, 0);
    } else {
        InvalidateView(nullptr);
    }
    return true;
}

bool CLayoutView::ScrollToOffset(int direction, int32_t offset) {
    if (XLayoutScrollSynchronizer* s = synchronizers[direction ? 1 : 0]) return s->ScrollTo(offset);
    return SetScrollOffset(direction, offset);
}

double CLayoutView::ColumnLeftExact(int16_t index) const {
    if (index < 0 || index >= static_cast<int16_t>(columnEdges.size())) return 0;
    return columnEdges[index] - horizontal / PointToPixel(0);
}

double CLayoutView::RowTopExact(int16_t index) const {
    if (index < 0 || index >= static_cast<int16_t>(rowEdges.size())) return 0;
    return rowEdges[index] - vertical / PointToPixel(1);
}

Fixed CLayoutView::ColumnLeft(int16_t index) const {
    return ToFixed(ColumnLeftExact(index));
}

Fixed CLayoutView::RowTop(int16_t index) const {
    return ToFixed(RowTopExact(index));
}

void CLayoutView::ViewToArrangement(Fixed position, int direction, int16_t* index,
                                    Fixed* offset) const {
    ViewToArrangementExact(ToPoints(position), direction, index, offset);
}

Fixed CLayoutView::ArrangementToView(int16_t index, Fixed offset, int direction) const {
    return ToFixed(ArrangementToViewExact(index, offset, direction));
}

void CLayoutView::ViewToArrangementExact(double p, int direction, int16_t* index,
                                         Fixed* offset) const {
    if (direction == 0) {
        *index = 1;
        // Unzoomed in doubles: zoomed, a wide page may reach beyond a fixed-point number.
        const double start = columnEdges.empty() ? 0 : columnEdges[0];
        const double along = p - start;
        *offset = ToFixed(along >= 0 && zoom ? along / ToPoints(zoom) : along);
        return;
    }
    if (rowEdges.size() < 2) {
        // No row (an empty page list has only the gap's edge).
        *index = 1;
        *offset = ToFixed(rowEdges.empty() ? p : p - rowEdges[0]);
        return;
    }
    auto i = static_cast<int16_t>(rowEdges.size() - 1);
    for (int16_t k = 0; k < static_cast<int16_t>(rowEdges.size()); ++k)
        if (rowEdges[k] > p) {
            i = k;
            break;
        }
    if (i == 0) i = 1;
    *index = i;
    const double gap = rowEdges[0];
    if (!zoom) {
        *offset = -1;
        return;
    }
    const double z = ToPoints(zoom);
    // Above the first row, in the gap at the top: unscaled, before the row.
    if (p < rowEdges[i - 1]) {
        *offset = ToFixed(p - rowEdges[i - 1]);
        return;
    }
    if (!(p > rowEdges[i] - gap)) {
        // Within the row: the offset from its top, unzoomed (a page's height at most).
        *offset = ToFixed((p - rowEdges[i - 1]) / z);
        return;
    }
    // In the gap below the row's pages, which does not zoom: the pages' unzoomed height and
    // the part of the gap, unscaled, so that the way back finds the same place.
    const double pages = (rowEdges[i] - rowEdges[i - 1] - gap) / z;
    *offset = ToFixed(pages + (p - (rowEdges[i] - gap)));
}

double CLayoutView::ArrangementToViewExact(int16_t index, Fixed offset, int direction) const {
    const double z = ToPoints(zoom);
    if (direction == 0) {
        const double start = columnEdges.empty() ? 0 : columnEdges[0];
        return start + (offset < 0 ? ToPoints(offset) : ToPoints(offset) * z);
    }
    if (rowEdges.empty() || index < 1 || index >= static_cast<int16_t>(rowEdges.size()))
        return rowEdges.empty() ? 0 : rowEdges.back();
    const double top = rowEdges[index - 1];
    if (offset < 0) return top + ToPoints(offset);
    const double rowHeight = (rowEdges[index] - top - rowEdges[0]) / (z > 0 ? z : 1);
    const double along = ToPoints(offset);
    if (along > rowHeight) return top + rowHeight * z + (along - rowHeight);
    return top + along * z;
}

CPageView* CLayoutView::CentralPageView() {
    const double top = 0, height = ToPoints(Size().y);
    const double bottom = top + height;
    int16_t row = -1;
    for (int16_t r = firstRow; r < lastRow && row < 0; ++r)
        if (RowTopExact(r) >= top && RowTopExact(static_cast<int16_t>(r + 1)) <= bottom) row = r;
    for (int16_t r = firstRow; r < lastRow && row < 0; ++r)
        if (RowTopExact(static_cast<int16_t>(r + 1)) > top + height / 2) row = r;
    if (row < 0) return nullptr;
    for (int32_t i = 1; i <= SubViewCount(); ++i) {
        auto* view = static_cast<CPageView*>(Index2SubView(i));
        if (!view->IsHidden() && view->Row() == row) return view;
    }
    return nullptr;
}

bool CLayoutView::PageTop(CPage* page, double* top) {
    if (!page || !pages) return false;
    TPageViewLayoutInfo info;
    pages->GetViewLayoutInfo(&info);
    // The page's place in the spread walk gives its row.
    TempRef<TPageIterator> walk;
    walk.Attach(pages->PageIterator(kPageWalkSpread, false));
    int32_t place = 0;
    for (CPage* p = nullptr; walk && walk->PlusPlus(&p); ++place)
        if (p == page) {
            const auto row = static_cast<int16_t>(place / std::max<int16_t>(info.columns, 1));
            if (row + 1 >= static_cast<int32_t>(rowEdges.size())) return false;
            if (top) *top = RowTopExact(row);
            return true;
        }
    return false;
}

int16_t CLayoutView::CentralPage() {
    CPageView* view = CentralPageView();
    if (!view) return 0;
    CPage* page = view->LeftPage();
    if (!page || (view->RightPage() &&
                  ToPoints(view->Location().x + view->LeftWidth()) < ToPoints(Size().x) / 2))
        page = view->RightPage() ? view->RightPage() : page;
    return page ? page->PageNumber() : 0;
}

// ---- view ----

void CLayoutView::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    // The view scrolls what it cannot show: asked for its least size it needs none, else its
    // window could never be made smaller than the pages (a drag would leave it as large as
    // the arrangement, its scroll bars out of sight).
    if (request->minimumOnly) {
        if (request->kindX == kLayoutPBFree) request->desired.x = 0;
        if (request->kindY == kLayoutPBFree) request->desired.y = 0;
        return;
    }
    const auto side = [](double points) {
        const double total = points + kArrangementMargin;
        return total >= 10000.0 ? kLargestDesiredSide : ToFixed(total);
    };
    if (request->kindX == kLayoutPBFree)
        request->desired.x = side(columnEdges.empty() ? 0 : columnEdges.back());
    if (request->kindY == kLayoutPBFree)
        request->desired.y = side(rowEdges.empty() ? 0 : rowEdges.back());
}

void CLayoutView::Draw(IFocus* focus, uint16_t pass) {
    CContainer::Draw(focus, pass);
    if (!focus) return;
    if (pass & kPassAfter) {
        // The page selection's insertion mark between the pages.
        if (HiliteLevel() == kHiliteLevelNone) return;
        CPagesSelection* selection = PagesSelection(false);
        uint16_t flags = 0;
        CPage* page = selection ? selection->InsertMarkPage(&flags) : nullptr;
        if (page) DrawInsertionMark(page, static_cast<int16_t>(flags), focus);
        return;
    }
    if (!(pass & kPassBefore)) return;
    // The desk around the pages.
    TRect area(0, 0, Size().x, Size().y);
    RShape desk(kShapeRect, &area, kShapeCopy);
    desk.SetFill(kFillPaint);
    desk.SetInk(kGrayInks[1].Record());
    focus->DrawShape(desk);
}

void CLayoutView::ClipInside(IFocus* focus) {
    CContainer::ClipInside(focus);
}

uint16_t CLayoutView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    const uint16_t answer = CContainer::DeltaNotification(changed, delta, layouter);
    // A new size of its own, or its pane's (the pane's layout places the view without a change
    // of the view's own): the bars' visible lengths, the rows in sight, the vertical position
    // within what the arrangement allows.
    if ((changed == this && (delta & kDeltaResized)) || (delta & kDeltaAncestorResized)) {
        RefreshExtents();
        LayoutPageViews();
        if (XLayoutScrollSynchronizer* down = synchronizers[1]) down->ScrollTo(down->Position());
        CheckPageButtons();
    }
    return answer;
}

void CLayoutView::CheckPageButtons() {
    if (XLayoutScrollSynchronizer* down = synchronizers[1]) down->CheckTopPage();
}

void CLayoutView::TakeDelegate(CView* superView) {
    ISorvexScrollBitsDelegate* next = nullptr;
    if (superView)
        next = static_cast<ISorvexScrollBitsDelegate*>(
            superView->AcquireInterface(IID_ISorvexScrollBitsDelegate));
    if (delegate) delegate->Release();
    delegate = next;
}

void CLayoutView::HierachyChange(THierachyInfo* info, int32_t kind) {
    if (info && kind == kHierachyAdded) {
        uint16_t cursor = 0;
        uint32_t recordTag = 0;
        CView* entry[2] = {nullptr, nullptr};
        while (info->Next(&cursor, &recordTag, entry, sizeof entry))
            if (recordTag == kHierachyRecordSuperView && SuperView()) TakeDelegate(SuperView());
    }
    CContainer::HierachyChange(info, kind);
    if (kind != kHierachyAdded || !SuperView()) return;
    LayoutPageViews();
    // A spread whose first page stands alone on the right begins with an empty place: the
    // window would open on the grey desk there. The horizontal synchroniser keeps a position
    // given before the window is measured, so the window starts at the first page. A pane
    // added to a window already shown (a split) keeps the window's place.
    XLayoutScrollSynchronizer* across = synchronizers[0];
    if (firstPageShown || !across) return;
    firstPageShown = true;
    if (across->Extent() != 0 || across->Visible() != 0) return;
    if (const int32_t start = FirstPageScrollStart(); start > 0) across->ScrollTo(start);
}

int32_t CLayoutView::FirstPageScrollStart() {
    if (!pages || pages->VisiblePageCount() < 1 || !SuperView()) return 0;
    CPage* first = pages->GetVisiblePage(1);
    if (!first) return 0;
    const TPoint corner(0, 0);
    double at[2] = {0, 0};
    TransformPagePoints(first, true, &corner, 1, at);
    const double left = at[0] - kFirstPageRoom;
    if (!(left > 0)) return 0;
    return static_cast<int32_t>(std::lround(left * PointToPixel(0)));
}

// ---- what the page list asks ----

void CLayoutView::PageChanged(CPage* page) {
    for (int32_t i = 1; i <= SubViewCount(); ++i) {
        auto* view = static_cast<CPageView*>(Index2SubView(i));
        if (!view->ShowsPage(page)) continue;
        view->UpdateSize();
        InvalidateView(nullptr);
    }
}

void CLayoutView::PageGoing(CPage* page) {
    for (int32_t i = 1; i <= SubViewCount(); ++i) {
        auto* view = static_cast<CPageView*>(Index2SubView(i));
        if (view->ShowsPage(page)) view->ForgetPage(page);
    }
    InvalidateView(nullptr);
}

void CLayoutView::RecalcGrid(CPage* page) {
    // The arrangement is the user interface's: it is worked out on its thread, as one update.
    TUpdateGroup group(this, kUpdateGroupLock);
    RunOnMainThread([this, page] {
        RecalcArrangement(zoom, true, false);
        if (!page || FindPageViewOf(page)) InvalidateView(nullptr);
    });
}

bool CLayoutView::RevealPage(CPage* page, uint16_t) {
    if (!page || !pages) return false;
    TPageViewLayoutInfo info;
    pages->GetViewLayoutInfo(&info);
    const int16_t viewIndex = page->ViewPageIndex();
    if (viewIndex < 1) return false;
    const auto row = static_cast<int16_t>((viewIndex - 1) / std::max<int16_t>(info.columns, 1));
    if (row >= static_cast<int16_t>(rowEdges.size())) return false;
    // The tab above the page stays in sight.
    const double top = std::max(0.0, rowEdges[row] - ToPoints(RowGap()));
    return ScrollToOffset(1, static_cast<int32_t>(std::lround(top * PointToPixel(1))));
}
