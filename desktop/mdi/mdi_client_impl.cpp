/*
 * Runs the MDI client window inside a frame and looks after the document windows in it.
 * MakeClientWindow builds the behaviour on the frame's container view, and the native window is
 * then created under the frame's own. Arrange commands come in as framework messages, go out as
 * MDI messages to the native client, and the tile and cascade ones pass WindowProc, which keeps
 * the frame's maximised state in step. Sub views that join the container wait in a pending list
 * until a layout pass finds them visible and gives them their place.
 */
#include "desktop/mdi/mdi_client_impl.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/class_factory.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/mdi/document_placement.h"
#include "desktop/mdi/mdi_child_window.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/services/module_file.h"
#include "desktop/windows/popup_window.h"
#include "desktop/window_procedures/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/selections/selection.h"
#include "ui/views/sub_views.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cmath>

using namespace Sorvex;
using namespace Sorvex::Win;

TClass CMDIClientImpl::sClass(kCMDIClientImplClassTag, kCWinWindowBehaviorClassTag, 0,
                              &CMDIClientImpl::RegisterClass);

namespace {

// The client window: a child that clips its children and siblings, with a sunken edge; its
// children may have any style.
constexpr uint32_t kClientStyle =
    kWSChild | kWSVisible | kWSClipSiblings | kWSClipChildren | kMDISAllChildStyles;
constexpr uint32_t kClientExStyle = kWSExClientEdge;
constexpr uintptr_t kClientChildId = 6;
constexpr uint32_t kClientRaiseFlags = kSWPNoSize | kSWPNoMove | kSWPNoActivate;
// The client's sunken edge, in 16.16.
constexpr Fixed kClientEdge = 2 * kFixedOne;
// The resource the client answers for its contextual menu.
constexpr int16_t kClientMenuResource = 100;
constexpr int32_t kStatusUnknownArrange = static_cast<int32_t>(0x8003B018);

// Rounds to the nearest 16.16 step, halves away from zero: 1.5 becomes 98304.
Fixed ToFixed(float v) {
    return static_cast<Fixed>(std::lround(static_cast<double>(v) * kFixedOne));
}

float ToFloat(Fixed v) {
    return static_cast<float>(v) / static_cast<float>(kFixedOne);
}

// With a loom the message is sent through the main thread; without one it goes straight from the
// calling thread. Both ways return the receiver's result.
LRESULT SendToClient(HWND client, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (gLoom) return gLoom->SendMainThreadMessage(client, message, wParam, lParam);
    return SendMessageW(client, message, wParam, lParam);
}

CObject* MakeClientImpl(uintptr_t view, uintptr_t outer) {
    return new CMDIClientImpl(reinterpret_cast<CObject*>(view),
                              reinterpret_cast<IVLUnknown*>(outer));
}

// A missing message counts as a command, not a query. The status passes through uint32_t so that a
// negative one is not sign-extended in a 64-bit result: 0x8003B018 keeps its upper half zero.
uintptr_t ArrangeHandler(CObject* self, TMessage* message, uint32_t code) {
    const bool query = message && message->IsQuery();
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CMDIClientImpl*>(self)->Arrange(code, query)));
}

} // namespace

// The arrange code is attached to the message method by the index RegisterMessageMethod returns,
// so the method has to be registered first.
void CMDIClientImpl::RegisterClass() {
    EnterWindowImplMaker(kMDIClientImplConstructor, &MakeClientImpl);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgArrangeWindows, &ArrangeHandler);
    AddParameter(&sClass, at, kParamArrangeCode, kTypeEnumeration, 0, sizeof(uint32_t),
                 kArrangeCascade);
}

// Can only live inside an aggregate: without `outer` it throws before it touches the view or the
// application. It also registers itself as the application's window-menu object, which the
// destructor takes back.
CMDIClientImpl::CMDIClientImpl(CObject* view, IVLUnknown* outer)
    : CWinWindowBehavior(view, 2, outer) {
    if (!outer) ThrowError(kStatusMissing);
    SetCanContainWinChilds();
    if (CObject::IsA(view, kCViewClassTag)) {
        auto* container = static_cast<CView*>(view);
        AddTo(container);
        container->SetStateA(CView::kStateDoesLayout, true);
    }
    if (gApplication) gApplication->RegisterObject(kWindowMenuObjectTag, this);
}

CMDIClientImpl::~CMDIClientImpl() {
    // The entry may by now belong to another client that registered later, so it is removed only
    // while it still names this object.
    if (gApplication && gApplication->RegisteredObject(kWindowMenuObjectTag) == this)
        gApplication->UnRegisterObject(kWindowMenuObjectTag);
}

CView* CMDIClientImpl::Container() const {
    return View();
}

// Looked up through the super view on each call rather than stored, so the answer is null while
// the container is detached or sits in something other than a frame. Callers must check it.
CMDIFrame* CMDIClientImpl::Frame() const {
    CView* container = Container();
    CView* super = container ? container->SuperView() : nullptr;
    return super && super->IsA(kCMDIFrameClassTag) ? static_cast<CMDIFrame*>(super) : nullptr;
}

// Does nothing when a window already exists. A frame gives its native window directly; another
// parent view is asked through its window-access interface, and without a native parent no client
// is made.
void CMDIClientImpl::CreateWinWindow(CView* parentWinView) {
    if (WinWindow() || !parentWinView) return;
    HWND parent = nullptr;
    if (parentWinView->IsA(kCMDIFrameClassTag)) {
        parent = static_cast<CMDIFrame*>(parentWinView)->FrameWindow();
    } else {
        TempRef<IWinWindowAccess> access(
            static_cast<IWinWindowAccess*>(parentWinView->AcquireInterface(IID_IWinWindowAccess)));
        parent = access ? access->WinWindow() : nullptr;
    }
    if (!parent) return;
    CLIENTCREATESTRUCT creation;
    // For a child window the menu argument carries the child identifier, hence the cast. The
    // window starts with no size.
    HWND window =
        CreateWindowExW(kClientExStyle, kMDIClientClass, u"", kClientStyle, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(kClientChildId), gActInstance, &creation);
    // Comes before the null check, so that an exception left pending during creation is raised
    // instead of being lost in the quiet return.
    if (gLoom) gLoom->RaisePendingException();
    if (!window) return;
    TSetWindowPosPB raise;
    raise.window = window;
    raise.insertAfter = kHwndTop;
    raise.flags = kClientRaiseFlags;
    VHSetWindowPos(&raise);
    // Other parts (the mouse-reference mode) hook the client: a multi registry from the start.
    TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(nullptr, true));
    registry->Subclass(window);
    // Reached only with a live window: after a failed creation WinWindow() stays null and a later
    // call can try again.
    SetWinWindow(window, true);
}

void CMDIClientImpl::InstallMessages(IWindowProcRegistration* registration) {
    CWinWindowBehavior::InstallMessages(registration);
    // These are the messages WindowProc has cases for; a case added there needs its message here
    // as well.
    static constexpr uint32_t kClientMessages[] = {kWMMDIMaximize, kWMMDICascade, kWMMDITile,
                                                   kWMMDIRestore, kWMSetFocus};
    registration->AddMessages(OwnWindowProc(), kClientMessages,
                              static_cast<int32_t>(std::size(kClientMessages)));
}

int32_t CMDIClientImpl::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                   LRESULT* result, TWindowProcContext* context) {
    switch (message) {
    case kWMSetFocus:
        // The client's own procedure passes the focus on to the active child.
        return kWindowProcCallDefault;
    case kWMMDIRestore:
    case kWMMDIMaximize:
    case kWMMDITile:
    case kWMMDICascade:
        // Only maximising sets the state; restore, tile and cascade clear it. The message then
        // still goes on to the base behaviour. Arrange reads this state when it is asked about
        // arranging icons.
        if (CMDIFrame* frame = Frame()) frame->SetChildsMaximized(message == kWMMDIMaximize);
        break;
    default:
        break;
    }
    return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
}

int32_t CMDIClientImpl::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // A null `out` only asks whether the property exists, and gets the same 0. A request with a
    // parameter is left to the base.
    if (tag == kPropContextMenu && !parameter) {
        if (out) {
            TResSpec menu;
            menu.id = kClientMenuResource;
            menu.domain = gOwnDomain;
            out->AddToList(kTypeMenuResource, &menu, static_cast<int16_t>(sizeof menu), false,
                           true);
        }
        return 0;
    }
    return CWinWindowBehavior::GetProperty(tag, out, parameter, flag);
}

// Grows the frame by the edge on each side, or shrinks it when going inwards: 0 to 100 becomes -2
// to 102 outside and 2 to 98 inside.
bool CMDIClientImpl::ConvertFrame(TRect* frame, bool toOuter) {
    const Fixed d = toOuter ? kClientEdge : -kClientEdge;
    frame->left -= d;
    frame->top -= d;
    frame->right += d;
    frame->bottom += d;
    // A client smaller than its edge has no room inside, never a negative one.
    if (frame->right < frame->left) frame->left = frame->right = frame->left / 2 + frame->right / 2;
    // Collapses to the midpoint: 10 to 12 shrinks to 12 and 10, and both become 11. Each half is
    // taken before adding because the sum of two large 16.16 values could overflow.
    if (frame->bottom < frame->top) frame->top = frame->bottom = frame->top / 2 + frame->bottom / 2;
    return true;
}

IVLUnknown* CMDIClientImpl::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    // The parts count on the aggregate, as the behaviour's own do.
    if (iid == IID_IComplexLayoutable) {
        if (ownCount) *ownCount = false;
        layoutable.AddRef();
        return &layoutable;
    }
    if (iid == IID_IViewNotification) {
        if (ownCount) *ownCount = false;
        notification.AddRef();
        return &notification;
    }
    return CWinWindowBehavior::DoAcquireInterface(iid, ownCount);
}

bool CMDIClientImpl::XLayoutable::IsLayoutValid() {
    CView* container = client->Container();
    return container && container->IsLayoutValid();
}

// ---- the arrange commands ----

int32_t CMDIClientImpl::Arrange(uint32_t code, bool query) {
    // Checked before anything else, so an unknown code gets the same status as a query and as a
    // command, with or without a window.
    const bool known = code == kArrangeIcons || code == kArrangeTileHorizontal ||
                       code == kArrangeCascade || code == kArrangeTileVertical;
    if (!known) return kStatusUnknownArrange;
    HWND client = WinWindow();
    if (query) {
        if (code == kArrangeIcons && Frame() && Frame()->ChildsMaximized())
            return kStatusNotAvailable;
        if (!client) return kStatusNotAvailable;
        for (HWND child = GetWindow(client, kGWChild); child;
             child = GetWindow(child, kGWHwndNext)) {
            if (!IsWindowVisible(child)) continue;
            // One fitting visible child is enough. Arranging icons needs a minimised one, the
            // other codes one that is not minimised; with only minimised children, cascade and
            // tile are therefore unavailable.
            if (static_cast<bool>(IsIconic(child)) == (code == kArrangeIcons)) return 0;
        }
        return kStatusNotAvailable;
    }
    // A command without a window succeeds and does nothing, whereas the query above reports it as
    // unavailable.
    if (!client) return 0;
    switch (code) {
    case kArrangeIcons:
        SendToClient(client, kWMMDIIconArrange, 0, 0);
        break;
    case kArrangeTileHorizontal:
        SendToClient(client, kWMMDITile, kMDITileHorizontal, 0);
        break;
    case kArrangeCascade:
        SendToClient(client, kWMMDICascade, 0, 0);
        break;
    default:
        // Only vertical tiling can get here, as unknown codes were refused at the top.
        SendToClient(client, kWMMDITile, kMDITileVertical, 0);
        break;
    }
    return 0;
}

// ---- placing document windows ----

bool CMDIClientImpl::IsPending(const CView* window) const {
    return std::find(pendingWindows.begin(), pendingWindows.end(), window) != pendingWindows.end();
}

// 1 adds a view to the pending list, once even if announced twice; 2 takes it out, so that a later
// pass does not place a view that has gone.
void CMDIClientImpl::SubViewNotification(int32_t what, CView* view) {
    if (!view) return;
    if (what == 1) {
        if (!IsPending(view)) pendingWindows.push_back(view);
    } else if (what == 2) {
        std::erase(pendingWindows, view);
    }
}

void CMDIClientImpl::StoredPlacement(CWindow* window, TIntPoint* size, bool* sizeValid,
                                     TWindowPos* pos, bool* posValid) {
    *sizeValid = false;
    *posValid = false;
    // Both flags are cleared beforehand, so a restore that writes nothing reads as nothing stored.
    window->RestorePersState(nullptr, size, sizeValid, pos, posValid);
}

void CMDIClientImpl::PlacePendingWindows() {
    if (!Aggregate()) ThrowError(kStatusMissing);
    CView* container = Container();
    if (!container) ThrowError(kStatusMissing);
    // The visible views are collected first and placed afterwards, so the resizing in
    // PlacePendingWindow does not happen during the walk over the sub views. Hidden views stay
    // pending for a later pass.
    std::vector<CView*> visible;
    ForEachSubView(container, 0, [&](CView* sub) {
        if (sub->VisibleOnScreen()) visible.push_back(sub);
        return true;
    });
    for (CView* sub : visible) {
        if (!IsPending(sub)) continue;
        // Taken out before it is placed, so a pass entered again from the resize would not place
        // it twice. A sub view that is not a window is dropped here without placement.
        std::erase(pendingWindows, sub);
        if (sub->IsA(kCWindowClassTag)) PlacePendingWindow(static_cast<CWindow*>(sub));
    }
    container->SetLayoutValidity(true);
}

void CMDIClientImpl::PlacePendingWindow(CWindow* window) {
    CBehavior* found = window->FindBehavior(kCWinSorvexWindowClassTag);
    if (!found) return;
    auto* impl = static_cast<CWinSorvexWindow*>(found);
    CView* container = Container();
    TRect frame;
    window->DispatchSizeInfo(1, &frame, nullptr);
    TDocumentPlacementInput in;
    in.clientWidth = ToFloat(container->Size().x);
    in.clientHeight = ToFloat(container->Size().y);
    in.frame = {ToFloat(frame.left), ToFloat(frame.top), ToFloat(frame.right - frame.left),
                ToFloat(frame.bottom - frame.top)};
    TIntPoint size;
    StoredPlacement(window, &size, &in.sizeValid, &in.storedPos, &in.posValid);
    in.storedWidth = size.x;
    in.storedHeight = size.y;
    in.keepsPosition = (window->OptionFlags() & kWindowKeepsPosition) != 0;
    in.acceptsPersistentSize = impl->WindowImpl()->AcceptsPersistentSize();
    in.kind = window->Kind();
    in.naturalWidth = in.frame.width;
    in.naturalHeight = in.frame.height;
    // CaptionRect is given a 100 by 100 sample just to measure the caption: an answer from 0 to 20
    // means a height of 20.
    const TFloatRect whole{0, 0, 100, 100};
    TFloatRect caption;
    impl->CaptionRect(&whole, &caption);
    in.captionHeight = caption.bottom - caption.top;
    // Offers the window's own default position, or nothing when it has none, so
    // PlaceDocumentWindow can tell a missing answer from the point 0, 0.
    in.defaultPosition = [impl](const float* asked) -> std::optional<TPlacementPoint> {
        float at[2] = {0, 0};
        if (!impl->DefaultPosition(asked, at, nullptr)) return std::nullopt;
        return TPlacementPoint{at[0], at[1]};
    };
    const TPlacementBox placed = PlaceDocumentWindow(in);
    // Resize takes edges, not a size: left 10 with width 200.5 gives a right edge of 210.5, added
    // as floats and rounded once.
    window->Resize(ToFixed(placed.left), ToFixed(placed.top), ToFixed(placed.left + placed.width),
                   ToFixed(placed.top + placed.height), 0);
}

// ---- the frame's client container ----

HWND CMDIFrame::MakeClientWindow(CMDIClientView* container) {
    TempRef<IVLUnknown> outer(container->AcquireAggregation(IID_IVLUnknown));
    auto* client = new CMDIClientImpl(container, outer.Get());
    // Drops the reference from `new`. The pointer stays usable below only because the aggregate
    // holds the object.
    client->Release(); // the aggregate keeps it
    client->DoCreateWinWindow(this);
    container->Adopt(client->WinWindow());
    // Null when no window could be made; the container's Adopt gets the same value, so callers
    // have to check.
    return client->WinWindow();
}
