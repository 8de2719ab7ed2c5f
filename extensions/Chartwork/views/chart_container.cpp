/*
 * Builds a chart's view and arranges its title, legend and plot area. CGContainer holds the
 * contents by a zombie hold, owns the view cache and makes each section on request, starting from
 * the rectangle stored for its container index. CGLayout then cuts strips for the title and the
 * legend off the view's rectangle, in that order, and leaves the rest to the plot. The plot's
 * rectangle goes into the cache that both classes share, and a scheduled recalculation takes it
 * from there. The cache must therefore exist before a section is added or a layout runs.
 */
#include "extensions/Chartwork/views/chart_container.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/Chartwork/views/legend_container.h"
#include "extensions/Chartwork/views/title_container.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "runtime/application/actors/context_target.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/window_target_hold.h"

#include <algorithm>

TClass CGContainer::sClass(kCGContainerClassTag, kCMivoViewClassTag, 0,
                           &CGContainer::RegisterClass);
TClass CGLayout::sClass(kCGLayoutClassTag, kCLayoutClassTag, 0, &CGLayout::RegisterClass);

namespace {

// The highlight needs of a chart view and the mouse buttons it takes.
constexpr uint16_t kCgViewNeeds = 20;
constexpr uint8_t kCgViewMouseMask = 7;
// A point, and the margins of the layout (16.16).
constexpr Fixed kPoint = 0x10000;
constexpr Fixed kLayoutInset = 4 * kPoint;
// About 0.4 pt on each side. A fitted plot is thus some 0.8 pt narrower and lower than its room,
// which has to stay below kPlotTolerance, or LayoutSelf would never recognise its own result and
// would schedule a recalculation at each layout.
constexpr Fixed kPlotInset = 0x6666;
constexpr Fixed kPlotTolerance = kPoint;
// The least size a section is asked for.
constexpr Fixed kLegendLeast = 5 * kPoint;
// The places of the title and the legend.
constexpr uint16_t kCgPlaceTop = 2;
constexpr uint16_t kCgPlaceBottom = 3;
constexpr uint16_t kCgPlaceRight = 4;
constexpr uint16_t kCgPlaceLeft = 5;

// The size a section wants in the room: at least 5 pt a side, at most the room less 4 pt on
// every side.
TPoint SectionDesired(CView* section, const TRect& room) {
    TLayoutPB block;
    block.min = TPoint(kLegendLeast, kLegendLeast);
    block.max = TPoint(room.right - room.left - 2 * kLayoutInset,
                       room.bottom - room.top - 2 * kLayoutInset);
    // The wish starts at the maximum, so a section that leaves the field alone gets the whole room
    // less the insets.
    block.desired = block.max;
    section->DesiredSizeSelf(&block);
    return block.desired;
}
// The property of a view's fill colour.
constexpr uint32_t kPropViewFillColor = 0x0145E01A;

TRect SizeAtOrigin(CView* view) {
    const TPoint s = view->Size();
    return TRect(0, 0, s.x, s.y);
}

} // namespace

void CGContainer::RegisterClass() {
    // Views are never stored: the record has no constructor and no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CGContainer), nullptr);
}

void CGLayout::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGLayout), nullptr);
}

CGContainer::CGContainer(const CObject* owner, CGContents* contents_, int16_t index,
                         CView* superView, const TRect* frame, uint32_t flags)
    : CMivoView(owner, index), contents(contents_), cache(nullptr), containerFlags(flags) {
    SetShownComponent(contents);
    if (frame) {
        // The frame comes as edges and is turned into a place and a size: left 10 and right 110
        // give x 10 and width 100. A null frame leaves the base class's values.
        SetLocation(TPoint(frame->left, frame->top));
        SetSizeDirect(TPoint(frame->right - frame->left, frame->bottom - frame->top));
    }
    DeclareHINeeds(kCgViewNeeds, kCgViewMouseMask);
    // The hold keeps the contents' memory while the view lives, so that the view can tell
    // whether its contents still live.
    if (contents) {
        // Paired with ZombieFree in the destructor. It keeps the memory, not the object, so
        // TestZombie has to be asked before contents that may have ended are used.
        contents->ZombieHold();
        if (!(flags & kCGContainerConversionView))
            contents->InsertView(this, static_cast<uint16_t>(flags & kCGContainerOpenView));
    }
    cache = new TGViewCache(static_cast<uint16_t>(index));
    auto* layout = new CGLayout(owner);
    SetLayout(layout);
    // The view keeps the layout through SetLayout; the reference from new is given back here, and
    // SetLayout(nullptr) in the destructor drops the other.
    layout->Release();
    // Last, so that the super view receives a view that already has its contents, cache and
    // layout.
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CGContainer::~CGContainer() {
    // Asked once, up front. RemoveView mirrors the constructor's InsertView, so it is skipped for
    // conversion views, which were never inserted, and for contents that have already ended.
    const bool alive = contents && CObject::TestZombie(contents);
    if (alive && !(containerFlags & kCGContainerConversionView)) contents->RemoveView(this);
    // The cache goes first: a pending recalculation must not reach a view half gone.
    delete cache;
    cache = nullptr;
    RemoveCGGraphContainer();
    RemoveCGLegendContainer();
    RemoveCGTitleContainer();
    SetLayout(nullptr);
    // The hold goes after the sections, which were given the same contents pointer and are taken
    // down above.
    if (contents) CObject::ZombieFree(contents);
    contents = nullptr;
}

CGGraphContainer* CGContainer::AddCGGraphContainer() {
    // A second call returns the existing plot area and leaves its rectangle alone. The reference
    // from new stays with the field until RemoveCGGraphContainer releases it.
    if (graph) return graph;
    // In a container of the contents the plot area starts where its layout record placed it;
    // elsewhere at the cache's rectangle.
    if (contents && ContainerIndex() >= 1 && ContainerIndex() <= contents->CountContainers()) {
        TGStorePerView store;
        contents->GetStoreForView(ContainerIndex(), &store);
        // Left and right both 0 mean that no place was stored; the cache's own rectangle then
        // stands. A stored place goes into both rectangles, before the plot area is made from
        // graphContainerRect.
        if (store.graph.left != 0 || store.graph.right != 0) {
            cache->autoGraphRect = store.graph;
            cache->graphContainerRect = store.graph;
        }
    }
    graph = new CGGraphContainer(this, contents, nullptr, &cache->graphContainerRect);
    AddSubView(graph, nullptr, 0);
    // The chart is calculated for the whole view until the layout fits its plot area.
    const TPoint size = Size();
    if (contents && !contents->FreePlacement() && size.x > 0 && size.y > 0) {
        const TRect bounds(0, 0, size.x, size.y);
        cache->SetGraphRect(contents, &bounds);
    }
    return graph;
}

CGLegendContainer* CGContainer::AddCGLegendContainer() {
    // Creation happens once, but the layouter choice below runs at every call, so calling again
    // after the legend's place has changed brings an existing legend up to date.
    if (!legend) {
        TRect r;
        if (contents && ContainerIndex() >= 1 && ContainerIndex() <= contents->CountContainers()) {
            TGStorePerView store;
            contents->GetStoreForView(ContainerIndex(), &store);
            r = store.LegendRect(contents);
        }
        legend = new CGLegendContainer(this, contents, nullptr, &r);
        AddSubView(legend, nullptr, 0);
        if (r.left == 0 && r.right == 0) {
            // Never placed: at the right edge, centred.
            const TPoint size = Size();
            const TPoint want = SectionDesired(legend, TRect(0, 0, size.x, size.y));
            // In a view 400 by 300 pt, a legend wanting 80 by 100 gets d = 100 and lies from 316
            // to 396 across and from 100 to 200 down, 4 pt off the right edge.
            const Fixed d = (size.y - want.y) / 2;
            legend->Resize(size.x - want.x - kLayoutInset, d, size.x - kLayoutInset, size.y - d, 0);
        }
    }
    // Free placement wins over the legend's place. A place that is none of the four leaves the
    // layouter as it was.
    if (contents) {
        if (contents->FreePlacement())
            legend->SetLayouterResourceId(kCgLegendLayoutFree);
        else if (contents->LegendPlace() == kCgPlaceRight ||
                 contents->LegendPlace() == kCgPlaceLeft)
            legend->SetLayouterResourceId(kCgLegendLayoutColumn);
        else if (contents->LegendPlace() == kCgPlaceTop ||
                 contents->LegendPlace() == kCgPlaceBottom)
            legend->SetLayouterResourceId(kCgLegendLayoutRows);
    }
    return legend;
}

CGTitleContainer* CGContainer::AddCGTitleContainer() {
    if (title) return title;
    TRect r;
    if (contents && ContainerIndex() >= 1 && ContainerIndex() <= contents->CountContainers()) {
        TGStorePerView store;
        contents->GetStoreForView(ContainerIndex(), &store);
        r = store.TitleRect(contents);
    }
    title = new CGTitleContainer(this, contents, nullptr, &r);
    AddSubView(title, nullptr, 0);
    if (r.left == 0 && r.right == 0) {
        // Never placed: centred at the top.
        const TPoint size = Size();
        const TPoint want = SectionDesired(title, TRect(0, 0, size.x, size.y));
        // In a view 400 pt wide, a title wanting 120 gets d = 140 and runs from 140 to 260, with
        // its top 4 pt down.
        const Fixed d = (size.x - want.x) / 2;
        title->Resize(d, kLayoutInset, size.x - d, kLayoutInset + want.y, 0);
    }
    return title;
}

void CGContainer::RemoveCGTitleContainer() {
    CGTitleContainer* t = title;
    // The field is cleared before the section is taken out, so code reached from RemoveSubView
    // finds no title instead of one on its way out. It also makes a second call do nothing. The
    // legend and the plot area are removed in the same way.
    title = nullptr;
    if (!t) return;
    RemoveSubView(t, 0);
    t->Release();
}

void CGContainer::RemoveCGLegendContainer() {
    CGLegendContainer* l = legend;
    legend = nullptr;
    if (!l) return;
    RemoveSubView(l, 0);
    l->Release();
}

void CGContainer::RemoveCGGraphContainer() {
    CGGraphContainer* g = graph;
    graph = nullptr;
    if (!g) return;
    RemoveSubView(g, 0);
    g->Release();
}

void CGContainer::SizeInfo(int16_t kind, TRect* out) {
    if (!out) return;
    if (kind == kCgSizeAtOrigin) {
        *out = SizeAtOrigin(this);
        return;
    }
    CMivoView::SizeInfo(kind, out);
}

bool CGContainer::HasFeature(uint32_t feature) {
    if (feature == kFeatureCgPageViewA || feature == kFeatureCgPageViewB)
        return (containerFlags & (kCGContainerPageView | kCGContainerConversionView)) != 0;
    return CMivoView::HasFeature(feature);
}

int32_t CGContainer::AquireSel(uint16_t how) {
    if ((how & kAquireSelMake) && contents) {
        TValue window;
        CGSelection* selection = contents->GetSelection(1, &window);
        // The chart's selection becomes the window's, which takes the Edit and File commands:
        // in a chart's own window and on a page alike, where a click into the chart's frame
        // goes into the chart. A view made for printing or converting selects nothing.
        const bool shown = !(containerFlags & kCGContainerConversionView);
        TWindowTargetHold target(shown ? this : nullptr);
        // Nothing is done when the selection is already on top. One that is bound to another
        // window's target is left there; only an unbound one, or one of this target, is put on
        // top.
        if (selection && target.Open() && target->TopSelection() != selection &&
            (!selection->ContextTarget() || selection->ContextTarget() == target.Get())) {
            // The guard gives back the reference added on the next line when the block ends, so
            // the two belong together.
            TempRef<CGSelection> keep(selection);
            selection->AddRef(); // the window may close while the target changes
            // Set before the target changes, so that the selection already names this view when it
            // becomes the window's.
            selection->SetFocusView(this);
            if (target.Set(selection, 0)) selection->CheckHilite();
        }
    }
    return kCgAquireSelAnswer;
}

CObject* CGContainer::Clone(TClonePB*) {
    return nullptr;
}

void CGContainer::Draw(IFocus* focus, uint16_t pass) {
    // The borders are drawn first and so lie beneath whatever the base class draws.
    if (!focus) return;
    if (borderKept) DrawSectBorder(kCgSectBorderKept, true, focus);
    if (borderLinked) DrawSectBorder(kCgSectBorderLinked, true, focus);
    CMivoView::Draw(focus, pass);
}

void CGContainer::DrawSectBorder(int16_t kind, bool draw, IFocus* focus) {
    // Without a focus the view gets its own and releases it at the end; a focus passed in remains
    // the caller's to release.
    IFocus* on = focus ? focus : Focus(1);
    if (!on) return;
    TRect r = SizeAtOrigin(this);
    r.Inset(kPoint, kPoint);
    if (draw) {
        RShape shape(kShapeRect, &r, kShapeCopy);
        shape.SetFill(kFillClosedFrame);
        on->DrawShape(shape);
    } else {
        // Taking a border away paints nothing here: the same inset rectangle is invalidated, and
        // the next drawing leaves the border out once its flag is cleared.
        Invalidate(on, &r, 1);
    }
    (void)kind;
    if (!focus) on->Release();
}

void CGContainer::SwitchSectBorders(int on, CGSelection*) {
    const bool shown = borderKept || borderLinked;
    if ((on != 0) == shown) return;
    if (!on) {
        if (borderKept) DrawSectBorder(kCgSectBorderKept, false, nullptr);
        if (borderLinked) DrawSectBorder(kCgSectBorderLinked, false, nullptr);
        // Cleared only now, because the flags tell the two lines above which borders to
        // invalidate.
        borderKept = borderLinked = false;
    }
}

int16_t CGContainer::GetFillColor() {
    TValue v;
    // A failed lookup and a stored colour 0 give the same answer, 0.
    if (GetProperty(kPropViewFillColor, &v, nullptr, false) != 0) return 0;
    return static_cast<int16_t>(v.payload);
}

CGContainer* CGContainer::Of(CView* view) {
    // The search begins with the view itself, so a container finds itself and a section finds the
    // chart around it. A null view, or one outside any chart, gives null.
    for (CView* v = view; v; v = v->SuperView())
        if (v->IsA(kCGContainerClassTag)) return static_cast<CGContainer*>(v);
    return nullptr;
}

// ---- the layout ----

void CGLayout::LayoutSelf(CView* view, TLayoutPB* request) {
    auto* chartView =
        CObject::IsA(view, kCGContainerClassTag) ? static_cast<CGContainer*>(view) : nullptr;
    if (!chartView) return;
    CGContents* contents = chartView->Contents();
    TGViewCache* cache = chartView->ViewCache();
    // The contents can end before the view does, since the view holds only their memory; a late
    // layout then stops here.
    if (!contents || !cache || !CObject::TestZombie(contents)) return;
    const TPoint available = request ? request->desired : view->Size();
    TRect r(0, 0, available.x, available.y);
    // A page view lays out the printer's page.
    if ((chartView->ContainerFlags() & kCGContainerPageView) && !contents->FreePlacement()) {
        const TPoint page = contents->PrintPageSize();
        // The page replaces the available size altogether, so the sections of a page view are
        // placed in page coordinates whatever the view's own size.
        r = TRect(0, 0, page.x, page.y);
    }
    r.Inset(kLayoutInset, kLayoutInset);
    if (contents->FreePlacement()) {
        // The plot area stays where it was placed; only the fitted rectangle follows the view.
        cache->autoGraphRect = r;
        return;
    }
    CGSeriesList* series = contents->SeriesList();
    const bool anySeries =
        series &&
        series->CountSeries(static_cast<uint16_t>(CGLegendContainer::CountKind(contents))) > 0;
    // The title above or below the plot area, centred with its width.
    CGTitleContainer* title = chartView->TitleContainer();
    if (title && (contents->DisplayFlags() & kDisplayTitleShown) && anySeries) {
        // A view of 400 by 300 pt has r = (4, 4, 396, 296) here. A title 20 pt high at the top
        // lies from 8 to 28, and r.top moves to 32, which leaves 4 pt above and below the title.
        const TPoint want = SectionDesired(title, r);
        const Fixed d = (r.right - r.left - want.x) / 2;
        if (contents->TitlePlace() == kCgPlaceTop) {
            title->Resize(r.left + d, r.top + kLayoutInset, r.right - d,
                          r.top + want.y + kLayoutInset, 0);
            r.top += want.y + 2 * kLayoutInset;
        } else if (contents->TitlePlace() == kCgPlaceBottom) {
            // Kept because r.bottom shrinks before the title is placed. With 296 and a height of
            // 20, r.bottom becomes 268 and the title lies from 272 to 292.
            const Fixed oldBottom = r.bottom;
            r.bottom -= want.y + 2 * kLayoutInset;
            title->Resize(r.left + d, r.bottom + kLayoutInset, r.right - d,
                          oldBottom - kLayoutInset, 0);
        }
    }
    // The legend beside the plot area at its place.
    CGLegendContainer* legend = chartView->LegendContainer();
    if (legend && (contents->DisplayFlags() & kDisplayLegendShown) && anySeries) {
        // Measured in what the title has left, so the title is centred on the full width and the
        // legend has to fit into the remaining height.
        const TPoint want = SectionDesired(legend, r);
        TRect s = r;
        bool placed = true;
        switch (contents->LegendPlace()) {
        case kCgPlaceTop:
            s.top = r.top + kLayoutInset;
            r.top += want.y + 2 * kLayoutInset;
            s.bottom = r.top - kLayoutInset;
            s.left = r.left + (r.right - r.left - want.x) / 2;
            s.right = s.left + want.x;
            break;
        case kCgPlaceBottom:
            s.bottom = r.bottom - kLayoutInset;
            r.bottom -= want.y + 2 * kLayoutInset;
            s.top = r.bottom + kLayoutInset;
            s.left = r.left + (r.right - r.left - want.x) / 2;
            s.right = s.left + want.x;
            break;
        case kCgPlaceRight:
            // The order matters in each case: one edge of s is taken before r shrinks and the
            // opposite one after it, so that the distance comes to the wanted size. With r.right =
            // 396 and a width of 80, s.right is 392, r.right becomes 308 and s.left is 312.
            s.right = r.right - kLayoutInset;
            r.right -= want.x + 2 * kLayoutInset;
            s.left = r.right + kLayoutInset;
            s.top = r.top + (r.bottom - r.top - want.y) / 2;
            s.bottom = s.top + want.y;
            break;
        case kCgPlaceLeft:
            s.left = r.left + kLayoutInset;
            r.left += want.x + 2 * kLayoutInset;
            s.right = r.left - kLayoutInset;
            s.top = r.top + (r.bottom - r.top - want.y) / 2;
            s.bottom = s.top + want.y;
            break;
        default:
            // An unknown place neither moves the legend nor takes room from the plot.
            placed = false;
        }
        if (placed) legend->Resize(s.left, s.top, s.right, s.bottom, 0);
    }
    // Tested after the title and the legend, so these are placed even when the plot is not shown;
    // its cached rectangle then stays unchanged.
    if (!(contents->DisplayFlags() & kDisplayGraphShown)) return;
    r.Inset(kLayoutInset, kLayoutInset);
    const TRect& g = cache->graphContainerRect;
    const Fixed gw = g.right - g.left, gh = g.bottom - g.top;
    const Fixed rw = r.right - r.left, rh = r.bottom - r.top;
    // The old rectangle stays if it is no larger than the room and differs by at most 1 pt in
    // width, height, top and left. A room from 8 to 304 is stored as about 8.4 to 303.6: 0.8
    // narrower and 0.4 further in, so the next layout of the same room keeps it. A room 1 pt wider
    // differs by 1.8 and is fitted anew.
    const bool keep = gw <= rw && gh <= rh && rw - gw <= kPlotTolerance &&
                      rh - gh <= kPlotTolerance && std::abs(g.top - r.top) <= kPlotTolerance &&
                      std::abs(g.left - r.left) <= kPlotTolerance;
    if (keep) return;
    r.Inset(kPlotInset, kPlotInset);
    // The plot view is not resized here. The new rectangle is stored before the recalculation is
    // scheduled, so that the recalculation finds it in the cache.
    cache->graphContainerRect = r;
    cache->ScheduleRecalc(view, true);
}
