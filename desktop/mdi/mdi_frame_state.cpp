// The application frame as its own window side: its window access (icon, target), its
// geometry between the client area and the outer window, its measure in a layout, and its
// record in the older persistent window list.
#include "core/collections/collection_interfaces.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/layout/layout_interfaces.h"
#include "core/layout/view_update_scheduler.h"
#include "core/lists/var_list.h"
#include "host/window/menus/menus.h"
#include "host/window/screens.h"
#include "host/window/painting/window_icons.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/icons/colour_icon.h"
#include "desktop/mdi/mdi_frame.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/desktop/desktop.h"
#include "ui/views/sub_views.h"

#include <algorithm>
#include <cmath>

using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

// The record of the older list: bit 0 set when the frame was not maximised, bit 1 when its
// document windows were not.
constexpr uint32_t kElemFrameMaximizedStates = 0x22A81A;
constexpr uint32_t kTypeFrameMaximizedStates = 0x34080;
constexpr uint16_t kStoredFrameNotMaximized = 0x0001;
constexpr uint16_t kStoredChildsNotMaximized = 0x0002;
// The preferred measure of the frame in a layout (pixels).
constexpr float kFramePreferredWidth = 200.0f;
constexpr float kFramePreferredHeight = 300.0f;
// The first start's share of the work area without a stored size (0.8 in 16.16), and the
// centre without a stored position.
constexpr Fixed kDefaultFrameShare = 0xCCCC;
// Half of 0x10000, the middle of the work area on either axis.
constexpr Fixed kDefaultFrameCentre = 0x8000;

// A 16.16 value has 15 bits and a sign for whole pixels, so v must lie between -32768 and 32767.
Fixed Pixels(int32_t v) {
    return static_cast<Fixed>(v * kFixedOne);
}

// Halves go up: 1.5 gives 2 and -1.5 gives -1. The sum is widened to 64 bits so that adding the
// half cannot overflow near the upper limit.
int32_t RoundToPixels(Fixed v) {
    return static_cast<int32_t>((static_cast<int64_t>(v) + kFixedOne / 2) >> 16);
}

// The 64-bit product carries 32 fraction bits; 0x8000 rounds before 16 of them are dropped. 1000
// pixels times 0xCCCC gives just under 800 pixels.
Fixed FixedTimes(Fixed a, Fixed fraction) {
    return static_cast<Fixed>((static_cast<int64_t>(a) * fraction + 0x8000) >> 16);
}

// The work area of a screen numbered from 1 (0 or less, or a vanished one: the primary).
RECT StateWorkArea(int32_t index) {
    const std::vector<THostScreen> screens = HostScreens();
    if (index >= 1 && static_cast<size_t>(index) <= screens.size()) return screens[index - 1].work;
    return HostPrimaryWorkArea();
}

// The frame's dirty views, for one layout pass.
void AddDirtyViews(CView* view, TLayoutGroup& group) {
    // A view is added ahead of its sub views. The walk goes down only where the view or something
    // below it is dirty, so unchanged branches cost one test.
    if (view->LayoutIsDirty()) group.AddDirtyView(view);
    if (!view->ContainsDirtyLayout() && !view->LayoutIsDirty()) return;
    ForEachSubView(view, 0, [&group](CView* sub) {
        AddDirtyViews(sub, group);
        return true;
    });
}

} // namespace

// ---- window access ----

void CMDIFrame::SetWindowIcon(const TResSpec* spec) {
    TColourIconImage image;
    // The new handle is complete before the old one is touched: a resource that cannot be read or
    // converted leaves the present icon in place.
    if (!ReadWindowIconResource(spec, &image)) return;
    HICON made = MakeColourIconHandle(image);
    if (!made) return;
    // The frame owns the handle it made, and nothing else here would free it.
    if (icon) DestroyIcon(icon);
    icon = made;
    SendSmallWindowIcon(FrameWindow(), icon);
}

void CMDIFrame::BecomeActive() {
    HWND window = FrameWindow();
    // Stands before the isActive test, so a frame that is already active but whose caption is not
    // still gets the focus.
    if (!captionActive && window) SetFocus(window);
    if (isActive) return;
    // Set before calling out, so that a nested call returns at the test above.
    isActive = true;
    ISorvexWindowAccess* access = WindowAccess();
    // The former window is deactivated before the globals are set. A Deactivate such as the
    // frame's own clears both of them and would otherwise wipe out the new entries.
    if (gFrontWindowAccess && gFrontWindowAccess != access) gFrontWindowAccess->Deactivate();
    gFrontWindowAccess = access;
    gTargetWindowAccess = access;
    gFrontWndTargeteer.SetTargetPiece(this, nullptr);
    gTargetWndTargeteer.SetTargetPiece(this, nullptr);
}

void CMDIFrame::Deactivate() {
    if (!isActive) return;
    isActive = false;
    gFrontWindowAccess = nullptr;
    gTargetWindowAccess = nullptr;
    // Another window may have become the front target already; its entry must stay.
    if (gFrontWndTargeteer.TargetObject() == this) gFrontWndTargeteer.ClearTargetPiece(false);
}

// The mouse hook service ends while the window still exists, because a running reference mode acts
// on that window when its hooks are taken out. The globals are cleared next, so messages sent
// during the destruction do not find this frame through them.
void CMDIFrame::DisposeWindow() {
    EndMouseHookService();
    ISorvexWindowAccess* access = WindowAccess();
    if (gFrontWindowAccess == access) gFrontWindowAccess = nullptr;
    if (gTargetWindowAccess == access) gTargetWindowAccess = nullptr;
    DestroyFrameWindow();
}

// ---- geometry ----

void CMDIFrame::SizeInfo(int16_t kind, TRect* out) {
    // Other kinds are left to CWindow. For the insets the borders are added to an empty rectangle,
    // so the result is the border offsets themselves; for the native frame they are added to the
    // frame's place in whole pixels.
    if (kind != kSizeInfoFrameInsets && kind != kSizeInfoNativeFrame) {
        CWindow::SizeInfo(kind, out);
        return;
    }
    RECT r{0, 0, 0, 0};
    if (kind == kSizeInfoNativeFrame)
        r = RECT{RoundToPixels(Location().x), RoundToPixels(Location().y),
                 RoundToPixels(Location().x + Size().x), RoundToPixels(Location().y + Size().y)};
    AddBorders(&r);
    *out = TRect(Pixels(r.left), Pixels(r.top), Pixels(r.right), Pixels(r.bottom));
}

void CMDIFrame::ConvertFrame(TRect* rect, bool toOuter) {
    // With a window, metrics[3] is refreshed from the screen: whatever lies between the outer top
    // and the client area after metrics[0] and metrics[2] is taken off. With outer top 100, client
    // top 151 and metrics of 8 and 23 it becomes 20. Without a window the stored value stands.
    if (HWND window = FrameWindow()) {
        // The menu bar is as high as it is drawn: the client area starts below it.
        RECT outer{}, client{};
        POINT origin{0, 0};
        if (GetWindowRect(window, &outer) && GetClientRect(window, &client) &&
            ClientToScreen(window, &origin))
            metrics[3] = static_cast<uint8_t>(origin.y - metrics[2] - metrics[0] - outer.top);
    }
    RECT grown{0, 0, 0, 0};
    AddBorders(&grown);
    // Growing an empty rectangle gives signed offsets, so adding them leads to the outer frame and
    // subtracting them leads back to the client area.
    const int32_t sign = toOuter ? 1 : -1;
    rect->left += sign * Pixels(grown.left);
    rect->top += sign * Pixels(grown.top);
    rect->right += sign * Pixels(grown.right);
    rect->bottom += sign * Pixels(grown.bottom);
}

// Converts in either direction by way of two corners. Coordinates are shifted between the screen
// and the super view only if there is a super view without a window of its own; otherwise they are
// just scaled between pixels and 16.16.
void CMDIFrame::ConvertPlfmFrame(TRect* rect, RECT* platform, bool fromPlatform) {
    CView* super = SuperView();
    // The desktop's coordinates are the screen's unless the super view has a window itself.
    const bool superHasWindow =
        super && super->IsA(kCWindowClassTag) && static_cast<CWindow*>(super)->WinWindow();
    ::TPoint corners[2];
    if (fromPlatform) {
        corners[0] = ::TPoint(Pixels(platform->left), Pixels(platform->top));
        corners[1] = ::TPoint(Pixels(platform->right), Pixels(platform->bottom));
        if (super && !superHasWindow) super->GlobalToLocal(corners, nullptr, 2);
        *rect = TRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
        return;
    }
    corners[0] = ::TPoint(rect->left, rect->top);
    corners[1] = ::TPoint(rect->right, rect->bottom);
    if (super && !superHasWindow) super->LocalToGlobal(corners, nullptr, 2);
    *platform = RECT{RoundToPixels(corners[0].x), RoundToPixels(corners[0].y),
                     RoundToPixels(corners[1].x), RoundToPixels(corners[1].y)};
}

// For messages other than size and move, and when a pointer is null, the output keeps what the
// caller put there.
void CMDIFrame::WMSizeMoveToView(const POINT* point, ::TPoint* out, int32_t message) {
    if (!point || !out) return;
    if (message == kWMSize || message == kWMMove)
        *out = ::TPoint(Pixels(point->x), Pixels(point->y));
}

// ---- milieu and layout ----

uint32_t* CMDIFrame::Milieu(uint32_t* out) {
    // The frame answers with the surroundings of the active window. When that is the frame itself
    // it returns null, since asking it again would call this method without end.
    TempRef<CWindow> active(AcquireActiveWindow());
    if (!active || active.Get() == this) return nullptr;
    return active->Milieu(out) ? out : nullptr;
}

// The maximal request gets the fixed preferred measure of 200 x 300; otherwise the offered size is
// returned as the minimum.
void CMDIFrame::CalcDesires(int8_t, float sizeH, int8_t, float sizeV, uint32_t, IAxisConstraints*,
                            bool wantMaximal, ILayoutResults* results) {
    if (!results) return;
    if (wantMaximal)
        results->SetMaximalSize(TLayoutPoint{kFramePreferredWidth, kFramePreferredHeight});
    else
        results->SetMinimalSize(TLayoutPoint{sizeH, sizeV});
}

// Collects the views that became dirty, in one group, just before the frame is shown. Hiding or a
// clean layout needs no pass.
void CMDIFrame::VisibilityWillChange(bool visible) {
    if (!visible || !(ContainsDirtyLayout() || LayoutIsDirty())) return;
    TLayoutGroup group(this);
    AddDirtyViews(this, group);
}

// ---- the older persistent window list ----

void CMDIFrame::FlattenExtra(int16_t code, void* data) {
    if (code == kFlattenRestorePersState) {
        auto* pb = static_cast<TPersStatePB*>(data);
        // Without the record the word keeps the code itself: not maximised, children maximised.
        auto states = static_cast<uint16_t>(code);
        if (pb && pb->access)
            pb->access->GetTypedData(kElemFrameMaximizedStates, kTypeFrameMaximizedStates, &states,
                                     sizeof states);
        // The stored bits say "not", hence the negations: 0 means that both are maximised, 2 that
        // the frame is but its document windows are not.
        SetMaximizedStored(!(states & kStoredFrameNotMaximized));
        if (frameDictionary)
            frameDictionary->SetBoolean(keys[kKeyIsChildsMaximized],
                                        !(states & kStoredChildsNotMaximized), false);
    }
    CWindow::FlattenExtra(code, data);
}

// Both validity flags start false and turn true only once their values are filled in, so a caller
// may ignore size and pos after an early return.
void CMDIFrame::PersistentInfo(TIntPoint* size, bool* sizeValid, TWindowPos* pos, bool* posValid) {
    *sizeValid = false;
    *posValid = false;
    // With a list index of 0 the values are given in any case; with another index just when the
    // frame was moved or sized while its dock state is 0.
    if (PersListIndex() != 0 && !(PosOrSizeChanged() && DockState() == 0)) return;
    TRect frame;
    DispatchSizeInfo(kSizeOuterFrame2, &frame);
    CView* super = SuperView();
    const ::TPoint extent = super ? super->Size() : ::TPoint();
    size->x = static_cast<int16_t>(RoundToPixels(frame.right - frame.left));
    size->y = static_cast<int16_t>(RoundToPixels(frame.bottom - frame.top));
    *sizeValid = true;
    *pos = TWindowPos();
    // Gives a / b in 16.16, for example 480 of 1920 as 0x4000. An extent of 0, as without a super
    // view, gives 0 instead of a division by zero.
    const auto fraction = [](int64_t a, int64_t b) -> int32_t {
        return b == 0 ? 0 : static_cast<int32_t>((a << 16) / b);
    };
    pos->hCentre = fraction((static_cast<int64_t>(frame.left) + frame.right) / 2, extent.x);
    pos->vCentre = fraction((static_cast<int64_t>(frame.top) + frame.bottom) / 2, extent.y);
    // The overlap of the frame with the super view, limited to 0 when the frame lies wholly
    // outside.
    const int64_t shownW = std::max<int64_t>(0, std::min<int64_t>(frame.right, extent.x) -
                                                    std::max<int64_t>(frame.left, 0));
    const int64_t shownH = std::max<int64_t>(0, std::min<int64_t>(frame.bottom, extent.y) -
                                                    std::max<int64_t>(frame.top, 0));
    // A fully visible frame has the fraction 0x10000, which does not fit in 16 bits; two bits less
    // make it 0x4000. A frame 1000 wide with 250 beyond the left edge gives 0x3000.
    pos->visibleWidth = static_cast<uint16_t>(fraction(shownW, frame.right - frame.left) >> 2);
    pos->visibleHeight = static_cast<uint16_t>(fraction(shownH, frame.bottom - frame.top) >> 2);
    // NormalRectFromPersList reads this field as a screen number, where 0 selects the primary work
    // area.
    pos->flags = 0;
    *posValid = true;
}

// The older list is consulted only while the dictionary is new. False means that out was not
// written and the caller has to find a rectangle elsewhere.
bool CMDIFrame::NormalRectFromPersList(RECT* out) {
    if (!dictionaryIsNew) return false;
    TempRef<CVarList> list(AcquirePersList(false, nullptr));
    if (!list) return false;
    TIntPoint size;
    TWindowPos pos;
    bool sizeFound = false, posFound = false;
    RestorePersState(nullptr, &size, &sizeFound, &pos, &posFound);
    const RECT area = StateWorkArea(posFound ? static_cast<int8_t>(pos.flags) : 0);
    const TRect work(Pixels(area.left), Pixels(area.top), Pixels(area.right), Pixels(area.bottom));
    const Fixed workW = work.right - work.left, workH = work.bottom - work.top;
    // Size and position fall back separately. On a work area of 1920 x 1040 with neither stored,
    // the frame is about 1536 x 832, and centring it puts the corner near 192, 104.
    const Fixed width = sizeFound ? Pixels(size.x) : FixedTimes(workW, kDefaultFrameShare);
    const Fixed height = sizeFound ? Pixels(size.y) : FixedTimes(workH, kDefaultFrameShare);
    const Fixed centreX = posFound ? pos.hCentre : kDefaultFrameCentre;
    const Fixed centreY = posFound ? pos.vCentre : kDefaultFrameCentre;
    TRect rect;
    rect.left = work.left + FixedTimes(workW, centreX) - width / 2;
    rect.top = work.top + FixedTimes(workH, centreY) - height / 2;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    ReadMetrics();
    ConvertPlfmFrame(&rect, out, false);
    return true;
}

// Writes only: a restore request returns at once, as does one without a block or without its info.
void CMDIFrame::FlattenGeometry(bool restore, TWindowFlattenPB* pb) {
    if (restore || !pb || !pb->info) return;
    TRect frame;
    DispatchSizeInfo(kSizeOuterFrame2, &frame);
    WriteWindowPlacement(pb->info, frame, true);
}
