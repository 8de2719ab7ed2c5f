// The application frame's making, its children and their layout, and the operations other
// windows call on it.
#include "core/kernel/exception.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/window_calls.h"
#include "desktop/mdi/docking_view_implementation.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/mdi/mdi_mouse_reference_hook.h"
#include "desktop/mdi/menu_handler.h"
#include "desktop/mdi/mouse_hook_service.h"
#include "desktop/window_behaviors/frame_hooks.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "ui/desktop/desktop.h"
#include "ui/application_frame/docking_view.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/layout/layouter.h"
#include "ui/application_frame/status_bar.h"
#include "ui/views/sub_views.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

// The framework messages of the frame and their answers.
constexpr uint32_t kMsgFrameCloseQuery = 0x7D07C;
constexpr uint32_t kMsgFrameHitToToken = 0x65044;
constexpr uint32_t kElemFrameHitToken = 0x65117;
constexpr uint32_t kTypeFrameTokenPtr = 0x64050;
// The panel feature, which the frame does not have.
constexpr uint32_t kFeaturePanel = 0x71077;
// The client container's view flags: it takes part in layout both ways.
constexpr uint16_t kClientContainerFlags = kViewFlexibleWidth | kViewFlexibleHeight;

// The status goes through uint32_t first, so a negative value is not sign-extended into the upper
// half of a 64-bit answer.
uintptr_t FrameCloseQueryHandler(CObject*) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(kStatusNotAvailable));
}

// A hit is answered with the frame itself as the token's object and no further part. The answer is
// 0 whether or not a token was passed.
uintptr_t FrameHitToTokenHandler(CObject* self, TToken* token) {
    if (token) token->SetToken(self, nullptr);
    return 0;
}

// Rounds to the nearest 16.16 unit, halves away from zero: 1.5 becomes 98304. The product is
// formed in double because a float's 24 bits could not hold it exactly for larger sizes.
Fixed FloatToFixed(float v) {
    return static_cast<Fixed>(std::lround(static_cast<double>(v) * kFixedOne));
}

// Exact up to 256 pixels (2^24 units); beyond that a float no longer holds the lowest fraction
// bits, which is far below a pixel.
float FixedToFloat(Fixed v) {
    return static_cast<float>(v) / static_cast<float>(kFixedOne);
}

// Places a child in the frame at the rectangle (pixels).
void PlaceChild(CView* child, float left, float top, float right, float bottom) {
    // Docking bars and the status bar may be absent, so LayoutChildren passes its pointers on
    // unchecked and relies on this test.
    if (!child) return;
    child->Resize(FloatToFixed(left), FloatToFixed(top), FloatToFixed(right), FloatToFixed(bottom),
                  0);
}

// The desktop's window at a position among its shown windows, front first.
// The desktop's application frame: made, its window built, the client window told the desktop.
CWindow* MakeDesktopFrame(CDesktop* desktop, int32_t showCommand) {
    // The creation reference is held here until InitFrame has succeeded. On failure it is dropped
    // and the exception goes on; on success it passes to the caller with the returned pointer.
    auto* frame = new CMDIFrame(desktop);
    try {
        frame->InitFrame(desktop, showCommand);
    } catch (...) {
        frame->Release();
        throw;
    }
    // Comes after InitFrame, since the client window and its container do not exist before
    // MakeClient has run there.
    if (desktop) {
        desktop->SetClientWindow(frame->ClientWindow());
        desktop->SetClientContainer(frame->ClientContainer());
    }
    return frame;
}

// A selection whose views have no window of their own takes the focus in the frame window.
HWND FrameFocusWindow(CSelection*) {
    // The selection is not consulted: there is one frame window for any of them, and null when the
    // desktop has no application frame.
    CMDIFrame* frame = DesktopMDIFrame();
    return frame ? frame->FrameWindow() : nullptr;
}

// +1 switches the frame's updates off once more, -1 undoes one switching off.
void FrameSuppressUpdates(int32_t delta) {
    // The switch is stepped, not set: 2 calls SetFrameUpdate(false) twice, -1 calls
    // SetFrameUpdate(true) once and 0 does nothing. Callers must balance their deltas.
    CMDIFrame* frame = DesktopMDIFrame();
    if (!frame) return;
    for (; delta > 0; --delta)
        frame->SetFrameUpdate(false);
    for (; delta < 0; ++delta)
        frame->SetFrameUpdate(true);
}

void FrameAdjustNestingCounts(int32_t code) {
    if (CMDIFrame* frame = DesktopMDIFrame()) frame->AdjustNestingCounts(code);
}

// The pointer comes without a reference; a caller that keeps it past the current call has to add
// one, as FrameHoldMouseReference does.
XMDIMouseReferenceHook* RunningReferenceMode() {
    return gMouseHookService ? gMouseHookService->CurrentReferenceHook() : nullptr;
}

// The hold is counted twice: once in the mode's focus count, which delays the return of the focus,
// and once as a reference on the mode. Null means nothing was counted, so there is nothing to give
// back.
IVLUnknown* FrameHoldMouseReference() {
    XMDIMouseReferenceHook* mode = RunningReferenceMode();
    if (!mode || !mode->HoldFocusReference()) return nullptr;
    mode->AddRef();
    // The cast through IMouseHook picks one particular IVLUnknown base. FrameReleaseMouseReference
    // goes back by the same path; another path could give a wrong address.
    return static_cast<IMouseHook*>(mode);
}

void FrameReleaseMouseReference(IVLUnknown* hold) {
    if (!hold) return;
    auto* mode = static_cast<XMDIMouseReferenceHook*>(static_cast<IMouseHook*>(hold));
    try {
        // Giving up the last hold sets the focus and may throw. The reference from
        // FrameHoldMouseReference has to be dropped on that path too, or the mode would stay
        // alive.
        mode->ReleaseFocusReference();
    } catch (...) {
        mode->Release();
        throw;
    }
    mode->Release();
}

// The answer tells whether a mode was running, not whether the field was stored: SetFocusReference
// ignores the field when the mode has no frame hook.
bool FrameRememberFocusWindow(HWND field) {
    XMDIMouseReferenceHook* mode = RunningReferenceMode();
    if (!mode) return false;
    mode->SetFocusReference(field);
    return true;
}

// The constructor of this constant runs during static initialisation and plugs in the frame maker
// and the six callbacks, so code elsewhere can reach the frame without calling these file-local
// functions by name.
const struct TDesktopFrameMakerInstaller {
    TDesktopFrameMakerInstaller() {
        SetDesktopFrameMaker(&MakeDesktopFrame);
        gFrameFocusWindow = &FrameFocusWindow;
        gFrameSuppressUpdates = &FrameSuppressUpdates;
        gFrameAdjustNestingCounts = &FrameAdjustNestingCounts;
        gFrameHoldMouseReference = &FrameHoldMouseReference;
        gFrameReleaseMouseReference = &FrameReleaseMouseReference;
        gFrameRememberFocusWindow = &FrameRememberFocusWindow;
    }
} sDesktopFrameMakerInstaller;

} // namespace

// Both static casts are guarded by a class tag test, so a desktop or a frame of another class
// gives null like a missing one. No reference is added for the caller.
CMDIFrame* DesktopMDIFrame() {
    auto* desktop =
        gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
    CWindow* frame = desktop ? desktop->Frame() : nullptr;
    return frame && frame->IsA(kCMDIFrameClassTag) ? static_cast<CMDIFrame*>(frame) : nullptr;
}

void CMDIFrame::RegisterFrameMessages() {
    // The class's own registrations first.
    RegisterClass();
    RegisterMethod(&sClass, kMsgFrameCloseQuery, &FrameCloseQueryHandler);
    // The index of the registered method ties the parameter description below to it, so
    // AddParameter has to follow this call.
    const int32_t at = RegisterMethod(&sClass, kMsgFrameHitToToken, &FrameHitToTokenHandler);
    AddParameter(&sClass, at, kElemFrameHitToken, kTypeFrameTokenPtr, 0, sizeof(void*), 0);
}

CMDIFrame::CMDIFrame(CDesktop* desktop) : CWindow(desktop, kFrameWindowKind, TOwnPlatformSide{}) {
    SetPanelFlags(kPanelFlagStateInPreferences);
    OpenFrameDictionary();
    // Made once nothing can fail any more: a failed construction runs no destructor.
    InstallOwnImplementation();
    // The TempRef drops the creation reference at the end of the constructor, also when a later
    // step throws.
    TempRef<CMDIFrameContextTarget> target(new CMDIFrameContextTarget(this, this));
    SetContextTarget(target.Get());
    SetTag(kCMDIFrameClassTag);
    KeepDocumentWindowsOnSave(true);
    keepsDocumentWindows = true;
}

// The order matters: the frame joins its parent, then gets its window and children, then its
// services. Registration with the application comes last, so a failure in an earlier step leaves
// no entry for a frame that MakeDesktopFrame releases.
void CMDIFrame::InitFrame(CView* parent, int32_t command) {
    showCommand = static_cast<int8_t>(command);
    if (parent) parent->AddSubView(this, nullptr, 0);
    MakeFrameWindow(parent);
    TempRef<ISorvexServiceRegistry> services(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    // The registry is asked for just to make sure that it exists; the reference goes away with the
    // scope.
    if (!services) ThrowError(kStatusMissing);
    // Needs the finished frame window. The counterpart is EndMouseHookService in DisposeWindow.
    SetUpMouseHookService();
    if (gApplication) gApplication->RegisterObject(kCMDIFrameClassTag, this);
}

// The window must exist before BuildChildren, because MakeClient does nothing without it. Without
// an application object the title stays empty.
void CMDIFrame::MakeFrameWindow(CView*) {
    std::u16string title;
    if (gApplication) {
        TempRef<CStr> name(CStr::Create(static_cast<const char*>("")));
        gApplication->GetStdName(kStdNameMainWindow, *name.Get());
        title = name->ToUTF16();
    }
    CreateFrameWindow(RECT{0, 0, kInitialFrameSize, kInitialFrameSize}, title.c_str(), kFrameStyle,
                      kFrameExStyle);
    ReadMetrics();
    BuildChildren();
    CMenuHandler::BuildMenubar(FrameWindow());
    // The menu bar takes its height from the client area, so measuring before BuildMenubar would
    // lay the children out too high.
    LayoutToWindow();
}

// Does nothing when a client exists already. clientView is set only after the native window was
// made, so a failure leaves the field null and the TempRef disposes of the container.
void CMDIFrame::MakeClient() {
    if (clientView || !FrameWindow()) return;
    auto* container = new CMDIClientView;
    TempRef<CMDIClientView> made(container);
    container->SetTag(kClientContainerTag);
    container->SetViewFlags(kClientContainerFlags, true);
    HWND client = MakeClientWindow(container);
    if (!client) ThrowError(kStatusMissing);
    if (registry) registry->SetMDIClient(client);
    clientView = container;
    container->SetFrame(this);
    AddSubView(clientView, nullptr, 0);
}

// May run again: the client, a docking bar or the status bar that exists already is kept and just
// the missing ones are made.
void CMDIFrame::BuildChildren() {
    MakeClient();
    for (int32_t side = 0; side < kDockSideCount; ++side) {
        if (dockingViews[side]) continue;
        auto* view = new CDockingView(this, nullptr, side);
        dockingViews[side] = view;
        // The bar's window behaviour joins the bar's aggregate, which keeps it.
        TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
        auto* implementation = new CDockingViewImplementation(view, view, outer.Get(), side);
        implementation->Release();
        AddSubView(view, nullptr, 0);
    }
    if (!statusBar) {
        statusBar = new CStatusbar(this, this);
        statusBar->SetHidden(false);
    }
}

CView* CMDIFrame::ClientContainer() const {
    return clientView;
}

// Takes the link apart from both ends and tells the registry that there is no client window any
// more. A view other than the current client is ignored, so a late call for an old one does no
// harm to its successor.
void CMDIFrame::ClientViewGone(CMDIClientView* view) {
    if (view && view == clientView) {
        view->SetFrame(nullptr);
        clientView = nullptr;
        if (registry) registry->SetMDIClient(nullptr);
    }
}

// A side outside 0 to kDockSideCount - 1 gives null instead of reading past the array. No
// reference is added, unlike in DockingViewAt.
CDockingView* CMDIFrame::DockingView(int32_t side) const {
    return side >= 0 && side < kDockSideCount ? dockingViews[side] : nullptr;
}

// Finds the docking bar under a point given in the same coordinates as the bars' locations. The
// two flags admit the vertical and the horizontal bars separately. A bar that is found comes with
// a reference which the caller must release.
CDockingView* CMDIFrame::DockingViewAt(const ::TPoint& point, bool leftRight, bool topBottom) {
    for (int32_t side = 0; side < kDockSideCount; ++side) {
        CDockingView* view = dockingViews[side];
        const bool vertical = side == kDockSideLeft || side == kDockSideRight;
        if (!view || (vertical ? !leftRight : !topBottom)) continue;
        const ::TPoint& at = view->Location();
        const ::TPoint& extent = view->Size();
        // Both edges belong to the bar, so a bar of no thickness at x 0 is still hit by a point at
        // x 0. Where two bars share an edge, the lower side number wins.
        if (point.x >= at.x && point.x <= at.x + extent.x && point.y >= at.y &&
            point.y <= at.y + extent.y) {
            view->AddRef();
            return view;
        }
    }
    return nullptr;
}

// Top bar, status bar and bottom bar take the full width; the left and right bars share the band
// between them, and the client gets the rest. With 800 x 600, top 30, status 20, bottom 40, left
// 50 and right 60, the band runs from 30 to 540 and the client from 50 to 740 across.
void CMDIFrame::LayoutChildren(float width, float height) {
    if (!clientView) return;
    CDockingView* top = dockingViews[kDockSideTop];
    CDockingView* bottom = dockingViews[kDockSideBottom];
    CDockingView* left = dockingViews[kDockSideLeft];
    CDockingView* right = dockingViews[kDockSideRight];
    const Fixed along = FloatToFixed(width);
    const float h1 = top ? FixedToFloat(top->Thickness(along)) : 0.0f;
    PlaceChild(top, 0, 0, width, h1);
    const float hs = statusBar ? FixedToFloat(statusBar->HeightAt(along)) : 0.0f;
    PlaceChild(statusBar, 0, height - hs, width, height);
    const float h3 = bottom ? FixedToFloat(bottom->Thickness(along)) : 0.0f;
    PlaceChild(bottom, 0, height - hs - h3, width, height - hs);
    const float y1 = h1;
    // Keeps the band from turning negative in a low window: with height 60, top 30, status 20 and
    // bottom 40 the difference is 0, so y2 becomes 30 and the band is empty.
    const float y2 = std::max(height - hs - h3, h1);
    const Fixed band = FloatToFixed(y2 - y1);
    const float w0 = left ? FixedToFloat(left->Thickness(band)) : 0.0f;
    PlaceChild(left, 0, y1, w0, y2);
    const float w2 = right ? FixedToFloat(right->Thickness(band)) : 0.0f;
    PlaceChild(right, width - w2, y1, width, y2);
    // The same limit across: with width 100 and two bars of 60, the difference 40 is raised to 60
    // and the client has no width.
    const float clientRight = std::max(width - w2, w0);
    // The client's behaviour moves the MDI client window with its container.
    PlaceChild(clientView, w0, y1, clientRight, y2);
}

// The rectangle starts as zeros, so a failing GetClientRect lays the children out in an empty area
// and not in a random one.
void CMDIFrame::LayoutToWindow() {
    if (!FrameWindow()) return;
    RECT inner{};
    GetClientRect(FrameWindow(), &inner);
    LayoutChildren(static_cast<float>(inner.right - inner.left),
                   static_cast<float>(inner.bottom - inner.top));
}

// One byte holds two counts, the lower four bits stepped by 1 and the upper four by 16: 0x12
// becomes 0x22 with code 2 and then 0x21 with code 1. Each count has to stay within 0 to 15, as a
// further step would carry into or borrow from beyond its half.
void CMDIFrame::AdjustNestingCounts(int32_t code) {
    switch (code) {
    case 0:
        nestingCounts = static_cast<uint8_t>(nestingCounts + 1);
        break;
    case 1:
        nestingCounts = static_cast<uint8_t>(nestingCounts - 1);
        break;
    case 2:
        nestingCounts = static_cast<uint8_t>(nestingCounts + 16);
        break;
    case 3:
        nestingCounts = static_cast<uint8_t>(nestingCounts - 16);
        break;
    default:
        break;
    }
}

// Two requests are answered here, and with 0 even when no window was found or described. Others,
// and these two without parameters, go to CWindow.
int32_t CMDIFrame::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestGetElement && params) {
        // The frame's elements are the desktop's windows.
        auto* desktop = gDesktop && gDesktop->IsA(kCDesktopClassTag)
                            ? static_cast<CDesktop*>(gDesktop)
                            : nullptr;
        CDesktop::ResolveWindowElement(desktop, static_cast<TTokGetElementParams*>(params));
        return 0;
    }
    if (request == kTokRequestDescribe && params) {
        auto* describe = static_cast<TTokDescribeParams*>(params);
        CObject* object = describe->partCode ? describe->partCode->ObjectPayload() : nullptr;
        if (object && object->IsA(kCWindowClassTag)) {
            auto* window = static_cast<CWindow*>(object);
            if (window == this && FrameWindow()) {
                // The frame's own title is the one its native window shows.
                char16_t text[512] = {};
                // At most 511 characters and the closing zero fit, so a longer title is described
                // cut off.
                GetWindowTextW(FrameWindow(), text, 512);
                const std::u16string title = text;
                // The length is in bytes, two for each UTF-16 unit.
                TempRef<CStr> shown(CStr::Create(title.data(),
                                                 static_cast<int32_t>(title.size() * 2),
                                                 kStrEncodingUTF16, nullptr));
                CDesktop::DescribeWindowElement(describe, *shown.Get());
            } else {
                CDesktop::DescribeWindowElement(describe, window->Title());
            }
        }
        return 0;
    }
    return CWindow::TokenAccessor(request, params);
}

// The children are placed just when both sizes are fixed and the request is no query. A query
// merely asks for a measure and must not move anything.
void CMDIFrame::DesiredSizeSelf(TLayoutPB* request) {
    if (request->kindX == kLayoutPBFixed && request->kindY == kLayoutPBFixed && !request->query)
        LayoutChildren(FixedToFloat(request->desired.x), FixedToFloat(request->desired.y));
}

// The frame's record goes in before those of CWindow. Append may hand back another list head, so
// its result replaces info before it is passed on.
THierachyInfo* CMDIFrame::CollectHierachyInfo(uint16_t flag, THierachyInfo* info) {
    CView* self = this;
    info = THierachyInfo::Append(info, kHierachyRecordPlatformWindow, &self, sizeof self);
    return CWindow::CollectHierachyInfo(flag, info);
}

// An index of 0 means that the view is not a sub view, so foreign views are ignored. The client is
// unlinked first because ClientViewGone still calls into the view, which the removal may let go.
void CMDIFrame::RemoveSubView(CView* view, uint16_t flags) {
    if (!view || SubView2Index(view) == 0) return;
    if (view == clientView) ClientViewGone(clientView);
    CWindow::RemoveSubView(view, flags);
}

bool CMDIFrame::HasFeature(uint32_t feature) {
    if (feature == kFeaturePanel) return false;
    return CWindow::HasFeature(feature);
}
