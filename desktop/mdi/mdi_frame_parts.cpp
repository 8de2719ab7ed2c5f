// What the application frame answers of its own as a view with a window: its view management,
// the title its window shows and the access to its window.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "graphics/focus/window_access.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/signal.h"
#include "host/window/controls/mdi_client.h"
#include "core/layout/layout_interfaces.h"
#include "core/services/view_notification.h"
#include "desktop/services/win_desktop.h"
#include "ui/desktop/desktop.h"
#include "ui/views/sub_views.h"
#include "ui/views/view_interfaces.h"

#include <string>

using namespace Sorvex;
using namespace Sorvex::Win;

// The parts count on the frame.
class CMDIFrame::XFrameParts {
public:
    explicit XFrameParts(CMDIFrame* f)
        : management(f), title(f), access(f), windowAccess(f), impl(f), layoutable(f),
          notification(f) {}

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

    class XWindowAccess final : public TFramePart<ISorvexWindowAccess> {
    public:
        using TFramePart::TFramePart;
        void SetWindowIcon(const TResSpec* spec) override { frame->SetWindowIcon(spec); }
        void AdoptWinWindow(HWND window) override { frame->AdoptWinWindow(window); }
        void Deactivate() override { frame->Deactivate(); }
    };
    // The frame's table of window operations, which CWindow hands its requests to.
    class XWindowImpl final : public TFramePart<IWindowImpl> {
    public:
        using TFramePart::TFramePart;
        void InitWindow(CView*, uint16_t, const CStr* t) override;
        CView* EnsureParent() override;
        void WillClose(CWindow*) override {}
        void DisposeWindow(CWindow*) override { frame->DisposeWindow(); }
        IVLUnknown* AcquireOwnerInterface() override {
            return frame->AcquireInterface(IID_IAggregatee);
        }
        void InitialLayout() override {}
        bool HasWinWindow() override { return false; }
        void SetInitialLayoutDone() override {}
        void InvalidateZoomState() override {}
        void Hide(bool show) override { frame->Hide(show); }
        void Select() override { frame->Select(); }
        CStr* GetTitle(CStr* into) override { return frame->GetTitle(into); }
        void SetTitle(const CStr& t) override { frame->SetTitle(t); }
        void Update() override {}
        bool AcceptsPersistentSize() override { return true; }
        bool InFront() override;
        bool IsAppTarget() override { return frame->IsActive(); }
        void SetMainDocumentWindow(IVLUnknown*) override {}
        void PersistentInfo(TIntPoint* size, bool* sizeValid, TWindowPos* pos,
                            bool* posValid) override {
            frame->PersistentInfo(size, sizeValid, pos, posValid);
        }
        void FlattenGeometry(bool restore, TWindowFlattenPB* pb) override {
            frame->FlattenGeometry(restore, pb);
        }
        void InvalidateMousePos(bool) override {
            if (XWinDesktop* desktop = XWinDesktop::Current()) desktop->ClearCursorRegion();
        }
    };
    class XLayoutable final : public TFramePart<IComplexLayoutable> {
    public:
        using TFramePart::TFramePart;
        bool IsLayoutValid() override { return frame->IsLayoutValid(); }
        void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                         IAxisConstraints* axis, bool wantMaximal, ILayoutSession*,
                         ILayoutResults* results) override {
            frame->CalcDesires(kindH, sizeH, kindV, sizeV, flags, axis, wantMaximal, results);
        }
        void Layout(const TLayoutPoint& size, uint32_t, IAxisConstraints*, IVLUnknown*,
                    ILayoutSession*) override {
            frame->LayoutChildren(size.x, size.y);
        }
    };
    class XNotification final : public TFramePart<IViewNotification> {
    public:
        using TFramePart::TFramePart;
        void VisibilityWillChange(bool visible) override { frame->VisibilityWillChange(visible); }
        void SubViewNotification(int32_t, CView*) override {}
    };

    XManagement management;
    XTitle title;
    XAccess access;
    XWindowAccess windowAccess;
    XWindowImpl impl;
    XLayoutable layoutable;
    XNotification notification;
};

void CMDIFrame::XFrameParts::XWindowImpl::InitWindow(CView*, uint16_t, const CStr* t) {
    frame->SetNoDisplay();
    if (t) {
        CStr* copy = CStr::Create(*t);
        if (frame->pendingTitle) frame->pendingTitle->Release();
        frame->pendingTitle = copy;
    }
    if (HWND window = frame->FrameWindow()) {
        RECT r{};
        if (GetWindowRect(window, &r)) {
            frame->SetLocation(::TPoint(IntToFixed(r.left), IntToFixed(r.top)));
            frame->SetSizeDirect(
                ::TPoint(IntToFixed(r.right - r.left), IntToFixed(r.bottom - r.top)));
        }
    }
    frame->ReadMetrics();
}

CView* CMDIFrame::XFrameParts::XWindowImpl::EnsureParent() {
    if (CView* super = frame->SuperView()) return super;
    CObject* desktop = gDesktop;
    if (!desktop || !desktop->IsA(kCDesktopClassTag)) return nullptr;
    static_cast<CDesktop*>(desktop)->AddSubView(frame, nullptr, 0);
    return frame->SuperView();
}

bool CMDIFrame::XFrameParts::XWindowImpl::InFront() {
    if (gApplication && gApplication->SwitchSignal() && gApplication->SwitchSignal()->Pending())
        return false;
    CObject* desktop = gDesktop;
    if (desktop && desktop->IsA(kCDesktopClassTag) &&
        (static_cast<CDesktop*>(desktop)->Modality() & 1))
        return static_cast<CDesktop*>(desktop)->ModalWindow() == frame;
    HWND window = frame->FrameWindow();
    WINDOWINFO info{};
    info.cbSize = sizeof(info);
    return window && GetWindowInfo(window, &info) && info.dwWindowStatus == kWSActiveCaption;
}

IVLUnknown* CMDIFrame::AcquireFramePart(const TGUID& iid) {
    IVLUnknown* part = nullptr;
    if (!parts) parts = new XFrameParts(this);
    if (iid == IID_IViewManagement)
        part = &parts->management;
    else if (iid == IID_ISorvexDisplayTitle)
        part = &parts->title;
    else if (iid == IID_IWinWindowAccess)
        part = &parts->access;
    else if (iid == IID_ISorvexWindowAccess)
        part = &parts->windowAccess;
    else if (iid == IID_IWindowImpl)
        part = &parts->impl;
    else if (iid == IID_IComplexLayoutable)
        part = &parts->layoutable;
    else if (iid == IID_IViewNotification)
        part = &parts->notification;
    if (part) AddRef();
    return part;
}

void CMDIFrame::SetTitle(const CStr& title) {
    if (FrameWindow()) {
        SetDisplayTitle(title);
        return;
    }
    CStr* copy = CStr::Create(title);
    if (pendingTitle) pendingTitle->Release();
    pendingTitle = copy;
}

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

CStr* CMDIFrame::GetDisplayTitle(CStr* into) {
    HWND window = FrameWindow();
    if (!window) return nullptr;
    const int32_t length = GetWindowTextLengthW(window);
    std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
    const int32_t got = GetWindowTextW(window, text.data(), static_cast<int32_t>(text.size()));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    CStr* out = into ? into : new CStr(static_cast<const char16_t*>(u""));
    *out = text.c_str();
    return out;
}

bool CMDIFrame::InFront() {
    if (gApplication && gApplication->SwitchSignal() && gApplication->SwitchSignal()->Pending())
        return false;
    return FrameWindow() && GetActiveWindow() == FrameWindow();
}

void CMDIFrame::Select() {
    DispatchSetVisible(true);
    // Showing and activating the window are the main thread's.
    RunOnMainThread([this] {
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
    if (access) return access->WinWindow();
    for (CViewBehavior* b = view->NextViewBehavior(nullptr); b; b = view->NextViewBehavior(b))
        if (b->IsA(kCWinWindowBehaviorClassTag))
            if (HWND window = static_cast<CWinWindowBehavior*>(b)->WinWindow()) return window;
    return nullptr;
}

} // namespace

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
    if (!found) found = this;
    found->AddRef();
    return found;
}

ISorvexWindowAccess* CMDIFrame::WindowAccess() {
    if (!parts) parts = new XFrameParts(this);
    return &parts->windowAccess;
}

void CMDIFrame::InstallOwnImplementation() {
    if (!parts) parts = new XFrameParts(this);
    SetOwnImplementation(&parts->impl);
}

void CMDIFrame::DeleteFrameParts() {
    // The target globals never keep the frame's access past the frame.
    if (parts) {
        if (gFrontWindowAccess == &parts->windowAccess) gFrontWindowAccess = nullptr;
        if (gTargetWindowAccess == &parts->windowAccess) gTargetWindowAccess = nullptr;
    }
    SetOwnImplementation(nullptr);
    delete parts;
    parts = nullptr;
}
