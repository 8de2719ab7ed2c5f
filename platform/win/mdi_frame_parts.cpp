// What the application frame answers of its own as a view with a window: its view management,
// the title its window shows and the access to its window.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "graphics/focus/window_access.h"
#include "platform/host/window/window_calls.h"
#include "platform/host/window/window_manager.h"
#include "platform/win/mdi_frame.h"
#include "platform/win/win_window_behavior.h"
#include "runtime/application.h"
#include "runtime/loom.h"
#include "runtime/signal.h"
#include "platform/host/window/controls/mdi_client.h"
#include "ui/sub_views.h"
#include "ui/view_interfaces.h"

#include <string>

using namespace Sorvex;
using namespace Sorvex::Win;

// The parts count on the frame.
class CMDIFrame::XFrameParts {
public:
    explicit XFrameParts(CMDIFrame* f) : management(f), title(f), access(f) {}

    // Identity and counting go to the frame: a reference taken on a part is a reference on the
    // frame, so a held part keeps the frame alive, and asking a part for another interface gets
    // the frame's own answer.
    template <class I>
    class TFramePart : public I {
    public:
        explicit TFramePart(CMDIFrame* f) : frame(f) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return frame->AcquireInterface(iid);
        }
        int32_t AddRef() override { return frame->AddRef(); }
        int32_t Release() override { return frame->Release(); }

    protected:
        CMDIFrame* frame;
    };
    class XManagement final : public TFramePart<IViewManagement> {
    public:
        using TFramePart::TFramePart;
        void FixVisibility() override { frame->FixVisibility(); }
    };
    class XTitle final : public TFramePart<ISorvexDisplayTitle> {
    public:
        using TFramePart::TFramePart;
        void SetDisplayTitle(const CStr& t) override { frame->SetDisplayTitle(t); }
        CStr* GetDisplayTitle(CStr* t) override { return frame->GetDisplayTitle(t); }
    };
    class XAccess final : public TFramePart<IWinWindowAccess> {
    public:
        using TFramePart::TFramePart;
        HWND WinWindow() override { return frame->FrameWindow(); }
        ::TPoint WinPosToViewPos(POINT p) override {
            ::TPoint point(IntToFixed(p.x) + frame->Location().x,
                           IntToFixed(p.y) + frame->Location().y);
            frame->TransformCoordSystem(&point, true, 1);
            return point;
        }
        TIntPoint ViewPosToWinPos(::TPoint p) override {
            p.x -= frame->Location().x;
            p.y -= frame->Location().y;
            frame->TransformCoordSystem(&p, false, 1);
            return TIntPoint{static_cast<int16_t>(FixedRound(p.x)),
                             static_cast<int16_t>(FixedRound(p.y))};
        }
        void CalcWinWindowBounds(::TRect* rect) override {
            frame->DispatchSizeInfo(CView::kSizeOuterFrame, rect);
        }
        void ScrollUpdateRgn(int16_t, int16_t, const RECT&) override {}
    };

    XManagement management;
    XTitle title;
    XAccess access;
};

// The parts are made together on the first request, whatever the id, and serve later requests too.
// An id that none of them stands for gives null and adds no reference.
IVLUnknown* CMDIFrame::AcquireFramePart(const TGUID& iid) {
    IVLUnknown* part = nullptr;
    if (!parts) parts = new XFrameParts(this);
    if (iid == IID_IViewManagement)
        part = &parts->management;
    else if (iid == IID_ISorvexDisplayTitle)
        part = &parts->title;
    else if (iid == IID_IWinWindowAccess)
        part = &parts->access;
    // The reference goes on the frame, since the parts have no count of their own; the caller
    // gives it back through the part's Release.
    if (part) AddRef();
    return part;
}

// With a window the title goes straight to it and nothing is kept here; before that it waits in
// pendingTitle, where GetTitle finds it.
void CMDIFrame::SetTitle(const CStr& title) {
    if (FrameWindow()) {
        SetDisplayTitle(title);
        return;
    }
    // The copy is made before the old title is released, so a caller may pass the pending title
    // itself, and a throw while copying leaves the old one in place.
    CStr* copy = CStr::Create(title);
    if (pendingTitle) pendingTitle->Release();
    pendingTitle = copy;
}

// A caller's string is filled and returned; with null a new string is made, which the caller then
// has to release. The window's text is the answer as soon as there is a window.
CStr* CMDIFrame::GetTitle(CStr* into) {
    if (FrameWindow()) return GetDisplayTitle(into);
    CStr* out = into ? into : new CStr(static_cast<const char16_t*>(u""));
    if (pendingTitle)
        *out = *pendingTitle;
    else
        *out = u"";
    return out;
}

void CMDIFrame::SetDisplayTitle(const CStr& title) {
    HWND window = FrameWindow();
    if (!window) return;
    const std::u16string text = title.ToUTF16();
    SetWindowTextW(window, text.c_str());
    MarkLayoutDirty();
}

// Unlike GetTitle, this returns null without a window, even when the caller passed a string, and
// leaves that string as it was.
CStr* CMDIFrame::GetDisplayTitle(CStr* into) {
    HWND window = FrameWindow();
    if (!window) return nullptr;
    const int32_t length = GetWindowTextLengthW(window);
    // One unit more than the reported length leaves room for the terminator: a title of 5 units
    // gets a buffer of 6, GetWindowTextW returns 5, and the resize drops the rest. The returned
    // count decides, so a title that became shorter between the two calls is still cut correctly.
    std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
    const int32_t got = GetWindowTextW(window, text.data(), static_cast<int32_t>(text.size()));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    CStr* out = into ? into : new CStr(static_cast<const char16_t*>(u""));
    *out = text.c_str();
    return out;
}

// While an application switch is pending the frame does not count as in front, even if its window
// is still the active one.
bool CMDIFrame::InFront() {
    if (gApplication && gApplication->SwitchSignal() && gApplication->SwitchSignal()->Pending())
        return false;
    return FrameWindow() && GetActiveWindow() == FrameWindow();
}

void CMDIFrame::Select() {
    DispatchSetVisible(true);
    // Showing and activating the window are the main thread's.
    RunOnMainThread([this] {
        // Visibility is put right before the activation, so that the window is not activated in
        // its earlier state. The window is looked up inside the call, on the thread that uses it.
        FixVisibility();
        if (HWND window = FrameWindow()) SetActiveWindow(window);
    });
    if (gLoom) gLoom->RaisePendingException();
}

namespace {

// The native window of a view: its window access's, else that of a window behaviour attached
// to it without joining an aggregate.
HWND WindowOfView(CView* view) {
    TempRef<IWinWindowAccess> access(
        static_cast<IWinWindowAccess*>(view->AcquireInterface(IID_IWinWindowAccess)));
    // A view with an access gets that access's answer even when it is null; the behaviours are
    // searched only for a view without one, and there a behaviour that has no window yet is passed
    // over.
    if (access) return access->WinWindow();
    for (CViewBehavior* b = view->NextViewBehavior(nullptr); b; b = view->NextViewBehavior(b))
        if (b->IsA(kCWinWindowBehaviorClassTag))
            if (HWND window = static_cast<CWinWindowBehavior*>(b)->WinWindow()) return window;
    return nullptr;
}

} // namespace

// The client names its active document by window handle, which is matched against the windows of
// the client view's sub-views. The result is never null and carries a reference for the caller.
CWindow* CMDIFrame::AcquireActiveWindow() {
    HWND client = ClientWindow();
    HWND active =
        client ? reinterpret_cast<HWND>(SendMessageW(client, kWMMDIGetActive, 0, 0)) : nullptr;
    CWindow* found = nullptr;
    if (active && clientView)
        ForEachSubView(clientView, 0, [&](CView* sub) {
            if (!sub->IsA(kCWindowClassTag)) return true;
            if (WindowOfView(sub) == active) {
                found = static_cast<CWindow*>(sub);
                return false;
            }
            return true;
        });
    // The frame stands in when there is no client, no active document, or no sub-view that owns
    // the active handle.
    if (!found) found = this;
    found->AddRef();
    return found;
}

// Part pointers handed out earlier point into this object and dangle afterwards, so none may still
// be in use. Clearing the field lets a later request make new parts and a second call do nothing.
void CMDIFrame::DeleteFrameParts() {
    delete parts;
    parts = nullptr;
}
