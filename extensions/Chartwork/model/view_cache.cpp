/*
 * Computes and holds the plot geometry of one chart view and decides when it is computed again.
 * The box derives its eight corners from its current bounds and offset after each change, while a
 * reference copy lets scaling be undone. A change goes through ScheduleRecalc, which posts or
 * moves one timed action; that action, or the immediate path, ends the layout group and runs
 * Recalculate, where the chart type fills the cache and the graph container is resized. The valid
 * and pending bits tie these steps together, and a zombie hold on the view lasts as long as the
 * posted action may still use its pointer.
 */
#include "extensions/Chartwork/model/view_cache.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/layout/view_update_scheduler.h"
#include "core/dictionaries/dictionary.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/generic_threads/generic_thread.h"
#include "ui/views/view.h"
#include "ui/views/windows/update_group.h"
#include "ui/views/windows/window.h"

#include <exception>
#include <memory>
#include <optional>

// ---- the box ----

TStruct TGQuader::sStruct(kTypeGQuader, 0, 0, &TGQuader::RegisterClass);

void TGQuader::RegisterClass() {
    // Never stored on its own: the record has no fields.
    if (gClassList) gClassList->RegisterClass(&sStruct, 0, sizeof(TGQuader), nullptr);
}

namespace {

// The index of a corner bit among the eight corners.
int CornerIndex(uint8_t corner) {
    switch (corner) {
    case kCornerFrontTopLeft:
        return 0;
    case kCornerFrontTopRight:
        return 1;
    case kCornerFrontBottomLeft:
        return 2;
    case kCornerFrontBottomRight:
        return 3;
    case kCornerBackTopLeft:
        return 4;
    case kCornerBackTopRight:
        return 5;
    case kCornerBackBottomLeft:
        return 6;
    case kCornerBackBottomRight:
        return 7;
    default:
        return 0;
    }
}

} // namespace

TGQuader::TGQuader() {
    Reset(true);
}

void TGQuader::Set(const double& x0, const double& x1, const double& y0, const double& y1,
                   const double& z0, const double& z1) {
    const double given[6] = {x0, x1, y0, y1, z0, z1};
    for (int i = 0; i < 6; ++i)
        bounds[i] = reference[i] = given[i];
    offsetX = offsetY = 0.0;
    CalcTGVectors();
}

// Even slots are lower bounds and odd slots upper ones, hence the sign by i % 2. Going back to the
// reference bounds undoes Size but not SetOffset, which flattens the z references as well.
void TGQuader::Reset(bool toDefault) {
    if (toDefault) {
        for (int i = 0; i < 6; ++i)
            bounds[i] = reference[i] = (i % 2 == 0) ? -kCgBoxExtent : kCgBoxExtent;
        offsetX = offsetY = 0.0;
    } else {
        for (int i = 0; i < 6; ++i)
            bounds[i] = reference[i];
    }
    CalcTGVectors();
}

// Slots pair up by axis, so i / 2 picks sx for 0 and 1, sy for 2 and 3, sz for 4 and 5. Scaling is
// about the origin, not the middle of the box: bounds 0 and 100 scaled by 0.5 become 0 and 50.
// Calls accumulate, so two calls with 0.5 leave a quarter until Reset(false).
void TGQuader::Size(double sx, double sy, double sz) {
    const double scale[3] = {sx, sy, sz};
    for (int i = 0; i < 6; ++i)
        bounds[i] *= scale[i / 2];
    CalcTGVectors();
}

// The comparison has to come before the new offset is stored. With an offset of (10, 5) on the
// default x and y bounds, the front top left corner stays at (-100, 100, 0) and the back one lies
// at (-90, 105, 0).
bool TGQuader::SetOffset(double dx, double dy) {
    const bool differs = dx != offsetX || dy != offsetY;
    offsetX = dx;
    offsetY = dy;
    bounds[4] = bounds[5] = reference[4] = reference[5] = 0.0;
    CalcTGVectors();
    return differs;
}

// Reads the reference copy, so scaling does not show here: after Size(0.5) on a default box this
// gives -100 for x0 while X0() gives -50.
void TGQuader::Get(double* x0, double* x1, double* y0, double* y1, double* z0, double* z1) const {
    *x0 = reference[0];
    *x1 = reference[1];
    *y0 = reference[2];
    *y1 = reference[3];
    *z0 = reference[4];
    *z1 = reference[5];
}

// The reference points into the box's own array: a later CalcTGVectors overwrites what it shows,
// and writing through it leaves the bounds as they are.
TGVector& TGQuader::Get(uint8_t corner) {
    return corners[CornerIndex(corner)];
}

TGVector& TGQuader::GetFront(uint8_t corner) {
    switch (corner) {
    case kCornerFrontTopRight:
    case kCornerBackTopRight:
        return corners[CornerIndex(kCornerFrontTopRight)];
    case kCornerFrontBottomLeft:
    case kCornerBackBottomLeft:
        return corners[CornerIndex(kCornerFrontBottomLeft)];
    case kCornerFrontBottomRight:
    case kCornerBackBottomRight:
        return corners[CornerIndex(kCornerFrontBottomRight)];
    default:
        return corners[CornerIndex(kCornerFrontTopLeft)];
    }
}

// Measures the current bounds, so Size changes the answer. The oblique offset does not count:
// after SetOffset the z length is 0. The result refers to *out, so it lives only as long as the
// caller's variable.
double& TGQuader::GetLength(double* out, uint32_t axisTag) const {
    switch (axisTag) {
    case kCgAxisTagX:
    case kCgAxisTagX2:
    case kCgAxisTagX3:
    case kCgAxisTagX4:
        *out = bounds[1] - bounds[0];
        break;
    case kCgAxisTagY:
    case kCgAxisTagY2:
        *out = bounds[3] - bounds[2];
        break;
    case kCgAxisTagZ:
    case kCgAxisTagZ2:
        *out = bounds[5] - bounds[4];
        break;
    default:
        *out = kCgDefaultAxisLength;
        break;
    }
    return *out;
}

void TGQuader::CalcTGVectors() {
    const double x0 = bounds[0], x1 = bounds[1], y0 = bounds[2], y1 = bounds[3];
    const double z0 = bounds[4], z1 = bounds[5];
    // The front face at z1, the back face at z0 moved by the oblique offset.
    corners[0] = {x0, y1, z1};
    corners[1] = {x1, y1, z1};
    corners[2] = {x0, y0, z1};
    corners[3] = {x1, y0, z1};
    corners[4] = {x0 + offsetX, y1 + offsetY, z0};
    corners[5] = {x1 + offsetX, y1 + offsetY, z0};
    corners[6] = {x0 + offsetX, y0 + offsetY, z0};
    corners[7] = {x1 + offsetX, y0 + offsetY, z0};
}

// ---- the cache ----

TStruct TGViewCache::sStruct(kTypeGViewCache, 0, 0, &TGViewCache::RegisterClass);

void TGViewCache::RegisterClass() {
    // Never stored: the record has no fields.
    if (gClassList) gClassList->RegisterClass(&sStruct, 0, sizeof(TGViewCache), nullptr);
}

TGViewCache::TGViewCache(uint16_t key) : viewKey(key), semaphore(CSemaphore::Create()) {}

// The layout group, the timed action and the held view stay null in the copy. The destructor
// disposes of all three, and shared pointers would be disposed of twice.
TGViewCache::TGViewCache(const TGViewCache& other)
    : graphContainerRect(other.graphContainerRect), logicalRange(other.logicalRange),
      drawRect(other.drawRect), autoGraphRect(other.autoGraphRect), layoutWord(other.layoutWord),
      extras(other.extras), unitStep(other.unitStep), box(other.box), halfStep(other.halfStep),
      viewKey(other.viewKey), stateFlags(other.stateFlags), semaphore(CSemaphore::Create()) {}

TGViewCache::~TGViewCache() {
    DropLayoutGroup();
    // The action carries only the view's pointer, so it must be killed before the hold behind that
    // pointer is given back.
    if (CTimedAction* pending = pendingRecalc) {
        pendingRecalc = nullptr;
        pending->Kill();
    }
    // The hold taken on the view when the recalculation was posted.
    ReleaseRecalcView();
    if (semaphore) semaphore->Release();
}

void TGViewCache::GetGraphRect(CGContents* contents, TRect* out) const {
    *out = contents && contents->FreePlacement() ? contents->GraphRect() : autoGraphRect;
}

void TGViewCache::SetGraphRect(CGContents* contents, const TRect* rect) {
    if (contents && contents->FreePlacement())
        contents->SetGraphRect(*rect);
    else
        autoGraphRect = *rect;
}

void TGViewCache::GetGraphSize(CGContents* contents, TRect* out) const {
    TRect r;
    GetGraphRect(contents, &r);
    *out = TRect(0, 0, r.right - r.left, r.bottom - r.top);
}

// Only the differences of the given rectangle count, not its origin. A graph rectangle (10, 20,
// 110, 80) given the size (0, 0, 50, 40) becomes (10, 20, 60, 60). With free placement the result
// is written to the contents, not to this cache.
void TGViewCache::SetGraphSize(CGContents* contents, const TRect& size) {
    TRect r;
    GetGraphRect(contents, &r);
    r.right = r.left + (size.right - size.left);
    r.bottom = r.top + (size.bottom - size.top);
    SetGraphRect(contents, &r);
}

// The member is cleared before the hold is given back, so a second call cannot release the same
// hold again.
void TGViewCache::ReleaseRecalcView() {
    CView* view = recalcView;
    recalcView = nullptr;
    CObject::ZombieFree(view);
}

void TGViewCache::OpenLayoutGroup(CView* view) {
    if (!layoutGroup) layoutGroup = new TLayoutGroup(view, 0);
}

void TGViewCache::DropLayoutGroup() {
    TLayoutGroup* group = layoutGroup;
    layoutGroup = nullptr;
    if (!group) return;
    // Deleting a group lays out the views it holds, so they are forgotten first.
    group->ForgetSubViews(nullptr);
    delete group;
}

void TGViewCache::MarkViewLayoutDirty(CView* view) {
    // The flag is set even when ScheduleRecalc has already opened the group. It tells
    // EndLayoutGroup to keep the collected views instead of forgetting them.
    SetStateFlags(kCacheLayoutGroupOpened | kCacheRecalcPending, true);
    if (!layoutGroup) {
        OpenLayoutGroup(view);
        layoutGroup->AddView(view);
    }
    view->MarkLayoutDirty();
}

// With the opened flag set, the group's views are laid out when it is deleted; without it they are
// dropped first. The flag is used up here, so it covers one group only.
void TGViewCache::EndLayoutGroup(CView* view) {
    if (stateFlags & kCacheLayoutGroupOpened)
        SetStateFlags(kCacheLayoutGroupOpened, false);
    else if (layoutGroup)
        layoutGroup->ForgetSubViews(nullptr);
    // Ending the group lays out what it still holds.
    TLayoutGroup* group = layoutGroup;
    layoutGroup = nullptr;
    delete group;
    // Catches a view that MarkViewLayoutDirty marked while a group was already open, since it is
    // not added to that group there. The short-lived group does its layout when the block ends.
    if (view && view->ContainsDirtyLayout()) {
        TLayoutGroup now(view, 0);
        now.AddView(view);
    }
}

// ---- recalculation ----

namespace {

// The chart view a view given to the cache is, or null.
CGContainer* ChartView(CView* view) {
    return CObject::IsA(view, kCGContainerClassTag) ? static_cast<CGContainer*>(view) : nullptr;
}

CGType* ChartTypeOf(CView* view) {
    CGContainer* chartView = ChartView(view);
    CGContents* contents = chartView ? chartView->Contents() : nullptr;
    return contents ? contents->GetType() : nullptr;
}

void ResizeTo(CView* view, const TRect& r) {
    view->Resize(r.left, r.top, r.right, r.bottom, 0);
}

TRect MovedToOrigin(const TRect& r) {
    return TRect(0, 0, r.right - r.left, r.bottom - r.top);
}

} // namespace

// Both callers hold the cache's semaphore. The layout group is ended even when the cache has
// become valid in the meantime and no computation follows, so it does not stay open.
void TGViewCache::RecalcAndInvalidate(CView* view) {
    EndLayoutGroup(view);
    if (IsValid()) return;
    Recalculate(view, ChartTypeOf(view), nullptr);
    view->InvalidateView(nullptr);
}

void TGViewCache::ScheduleRecalc(CView* view, bool now) {
    SetStateFlags(kCacheValid, false);
    SetStateFlags(kCacheRecalcPending, true);
    TSemaphoreHolder hold(semaphore, 0);
    OpenLayoutGroup(view);
    const uint32_t tick = HostTickCount();
    // With an action already waiting, the immediate request only moves it to the current tick. The
    // action then remains the single run and gives back the view's hold itself.
    if (now) {
        if (pendingRecalc)
            pendingRecalc->ReTime(tick); // it fires at once
        else
            RecalcAndInvalidate(view);
        return;
    }
    // Each call restarts the delay: calls at ticks 1000, 1100 and 1150 lead to one run, due at
    // 1350.
    if (pendingRecalc) {
        pendingRecalc->ReTime(tick + kCacheRecalcDelay);
        return;
    }
    // The hold is taken before posting because the action receives the view as a plain number,
    // which keeps nothing alive.
    view->ZombieHold();
    recalcView = view;
    pendingRecalc = CTimedAction::PostTimedAction(
        &TGViewCache::TimedRecalc, reinterpret_cast<uintptr_t>(view), tick + kCacheRecalcDelay, 0);
    if (pendingRecalc) return;
    // Without a loom nothing would ever run a timed action: the chart is computed now.
    ReleaseRecalcView();
    RecalcAndInvalidate(view);
}

void TGViewCache::TimedRecalc(CTimedAction*, uintptr_t data) {
    auto* view = reinterpret_cast<CView*>(data);
    // The hold makes it possible to test the view even after it has gone. The cache is reached
    // through the live view only, since it may have gone as well.
    CGContainer* chartView = CObject::TestZombie(view) ? ChartView(view) : nullptr;
    TGViewCache* cache = chartView ? chartView->ViewCache() : nullptr;
    if (!cache) {
        // A view gone (or one that keeps no cache): only the hold taken when posting goes.
        CObject::ZombieFree(view);
        return;
    }
    TSemaphoreHolder hold(cache->semaphore, 0);
    // This action has fired, so the cache forgets it; ReTime and Kill are meant for one that still
    // waits.
    cache->pendingRecalc = nullptr;
    try {
        cache->RecalcAndInvalidate(view);
    } catch (...) {
        cache->ReleaseRecalcView();
        throw;
    }
    cache->ReleaseRecalcView();
}

void TGViewCache::Recalculate(CView* view, CGType* type, CGFocus* focus) {
    CGContainer* chartView = CObject::TestZombie(view) ? ChartView(view) : nullptr;
    // A chart without a type (a new, empty one) has no series: its plot area still takes the
    // rectangle the layout fitted below.
    if (!chartView) return;
    // Both bits on together mean that a scheduled run is already under way, so a nested call
    // returns here.
    if ((stateFlags & (kCacheValid | kCacheRecalcPending)) == (kCacheValid | kCacheRecalcPending))
        return;
    CView* window = view->Window();
    auto* w = CObject::IsA(window, kCWindowClassTag) ? static_cast<CWindow*>(window) : nullptr;
    if (w && (w->OptionFlags() & kWindowClosing)) return;
    // The window's document semaphore keeps changes of the chart data by other threads out;
    // a window held by its last reference only is being released.
    TempRef<CView> keepWindow;
    // Locals are destroyed in reverse order: the update group ends first, still under the document
    // semaphore, then the semaphore is given back, and the window reference goes last.
    TSemaphoreHolder documentLock;
    std::optional<TUpdateGroup> updates;
    if (window) {
        documentLock.SetSemaphore(window->CreateSemaphore(), 0);
        if (window->HolderCount() < 2) return;
        keepWindow.Assign(window);
        updates.emplace(window, 0);
    }
    CGGraphContainer* graph = chartView->GraphContainer();
    if (!graph) {
        // The valid bit is not set on this path, so a later call tries again once there is a graph
        // container.
        SetStateFlags(kCacheRecalcPending, false);
        return;
    }
    CGContents* contents = chartView->Contents();
    const bool byHand = contents && contents->FreePlacement();
    // Set before the computation, while the pending bit of a scheduled run is still on; this pair
    // is what the test at the top recognises.
    SetStateFlags(kCacheValid, true);
    const int16_t series = contents && type && contents->SeriesList()
                               ? contents->SeriesList()->CountSeries(kCacheSeriesCountMode)
                               : 0;
    // A count of at least 1 also proves that contents and type are not null, which the code below
    // relies on.
    if (series < 1) {
        SetStateFlags(kCacheDrew, false);
        // Placed by hand, the plot area keeps the chart's own rectangle.
        ResizeTo(graph, byHand ? contents->GraphRect() : graphContainerRect);
        SetStateFlags(kCacheRecalcPending, false);
        return;
    }
    // Placed by hand, the layout record of every view gives the contents' own graph rectangle.
    if (byHand) ResizeTo(graph, contents->GraphRect());
    // Set in advance so that the chart type can clear kCacheDrew during ValidateCache to say that
    // it leaves the container as it is.
    SetStateFlags(kCacheDrew | kCacheRecalculated, true);
    std::unique_ptr<CGFocus> made;
    if (!focus) {
        made = std::make_unique<CGFocus>(nullptr, contents, graph, kCGFocusModeChart,
                                         kCGFocusFlagsHilite, nullptr);
        focus = made.get();
    }
    std::exception_ptr failure;
    bool unchanged = false;
    try {
        type->ValidateCache(focus);
        if (!(stateFlags & kCacheDrew)) {
            unchanged = true;
        } else {
            if (byHand) {
                // In the graph's own coordinates, as the chart was measured.
                drawRect = MovedToOrigin(contents->GraphRect());
                focus->CalcTryState();
            } else {
                drawRect = MovedToOrigin(autoGraphRect);
            }
            // The margins widen the rectangle outwards, after the type's layout has had its chance
            // to grow them. An automatic rectangle 100 wide with margins of 5 left and 10 right
            // runs from -5 to 110, so it may start left of the container's origin.
            drawRect.left -= extras.marginLeft;
            drawRect.right += extras.marginRight;
            drawRect.top -= extras.marginTop;
            drawRect.bottom += extras.marginBottom;
            if (!byHand) ResizeTo(graph, autoGraphRect);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A focus made for this run ends before the failure is passed on or the container gets its
    // final size. A focus given by the caller is left alone.
    made.reset();
    if (failure) std::rethrow_exception(failure);
    if (unchanged) {
        ResizeTo(graph, graphContainerRect);
        SetStateFlags(kCacheRecalcPending, false);
        return;
    }
    SetStateFlags(kCacheRecalcPending, false);
    if (!byHand) ResizeTo(graph, autoGraphRect);
    // Changes are announced last, when the drawing rectangle, the container's size and the state
    // bits are final.
    contents->ScalerDict()->Changed(0, true);
    contents->Changed(0, true);
}
