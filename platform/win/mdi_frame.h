// The MDI frame and its document windows, so far the least that the mouse-reference mode needs:
// the frame view with its frame window, its client view over the "MDICLIENT" window and an
// update switch used round focus changes; the document window's implementation, which knows
// whether it is the active document window and shows itself; and the frame's check whether a
// document window may be activated now. Each window is driven by a window-procedure registry
// that the views hand out to the hooks of other parts.
#pragma once

#include "platform/win/win_sorvex_window.h"
#include "platform/win/window_proc_registry.h"
#include "ui/container.h"
#include "ui/window.h"

#include <cstdint>

namespace Sorvex::Win {
class XWinMouseHookService;
}

constexpr uint32_t kCMDIFrameClassTag = 0x22A842;
constexpr uint32_t kCMDIChildWindowClassTag = 0x34D042;
// The window classes of the frame and of the document windows.
constexpr char16_t kMDIFrameWindowClass[] = u"P01FRAME";
constexpr char16_t kMDIDocumentWindowClass[] = u"P01DOCUMENT";

// The view over the frame's "MDICLIENT" window; its sub-views are the document windows. It hands
// out the registry that drives its window.
class CMDIClientView final : public CContainer {
public:
    CMDIClientView();
    ~CMDIClientView() override;
    HWND ClientWindow() const { return clientWindow; }
    // Takes the window over: a registry without hooks runs its messages before the client's own
    // procedure.
    void Adopt(HWND window);
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

private:
    HWND clientWindow = nullptr;
    Sorvex::Win::XStdMultiProcRegistry* registry = nullptr; // own reference
};

class CMDIFrame : public CWindow {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterProcedureMethods(); }
    TClass* Class() const override { return &sClass; }

    explicit CMDIFrame(const CObject* owner = nullptr);
    ~CMDIFrame() override;

    // Makes the frame window (shown at `rect`, screen points) with its registry and the MDI
    // client with its view; registers both window classes on first use.
    void CreateFrameWindow(const RECT& rect, const char16_t* title);
    // Destroys the frame window and the client.
    void DestroyFrameWindow();
    HWND FrameWindow() const { return WinWindow(); }
    CMDIClientView* ClientView() const { return clientView; }
    HWND ClientWindow() const { return clientView ? clientView->ClientWindow() : nullptr; }

    // The update switch: updates of the frame are off from the first SetFrameUpdate(false) to
    // the matching SetFrameUpdate(true).
    void SetFrameUpdate(bool on);
    bool FrameUpdatesOn() const { return updatesOff == 0; }
    // How often updates were switched off (tests).
    int32_t UpdateSuspensions() const { return suspensions; }

    // Whether the document window may become active now: only while the frame activates it
    // itself.
    bool AllowsChildActivation(HWND child) const { return child && child == activating; }
    // Activates the document window through the client, allowing the activation.
    void ActivateChild(HWND child);

    // Makes the mouse-hook service of the program and registers it (at desktop set-up); the
    // end withdraws it.
    void SetUpMouseHookService();
    void EndMouseHookService();

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

private:
    CMDIClientView* clientView = nullptr;                   // a sub-view (counted by the hierarchy)
    Sorvex::Win::XMDIFrameProcRegistry* registry = nullptr; // own reference
    Sorvex::Win::XWinMouseHookService* mouseHooks = nullptr; // own reference
    int32_t updatesOff = 0;
    int32_t suspensions = 0;
    HWND activating = nullptr;

    // ---- the frame window's procedure ----
public:
    // The registry that drives the frame window, with the frame's own procedure as its first,
    // borrowed hook for the frame's messages (one reference of its own).
    Sorvex::Win::XMDIFrameProcRegistry* MakeFrameProcRegistry();
    // The frame window's procedure: the frame's own window work, the work that other program
    // threads have the main thread do (0x8023, 0x8024, 0x8026, 0x8028), and the notifications
    // handed back to the controls that sent them (0x8001, 0x8018).
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context);
    Sorvex::Win::IWindowProc* OwnWindowProc() { return &windowProc; }

    // Capture mode: 0 none, 1 the cursor hidden under the frame's capture, 2 the same and
    // clicks passed on to the window under them. The procedure ends it when the mouse moves
    // or the capture is lost.
    void SetCaptureMode(int32_t mode);
    int32_t CaptureMode() const { return captureMode; }
    POINT CaptureStart() const { return captureStart; }
    // In mode 2 the click goes to the window under it, in that window's client coordinates,
    // and its answer comes back; the capture is released.
    LRESULT ForwardCapturedClick(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

    // The nesting byte: two 4-bit counters, the low one for focus changes made on the frame's
    // behalf, the high one for a floating window's caption drag; while not 0 the caption keeps
    // its active look.
    uint8_t NestingCounts() const { return nestingCounts; }
    void SetNestingCounts(uint8_t counts) { nestingCounts = counts; }
    bool CaptionActive() const { return captionActive; }
    bool HasDropTarget() const { return dropTarget != nullptr; }

    // Documents dragged onto the frame: the frame takes them, and the drag may not move them;
    // the drop (DropMsg) posts the application an Open message for each item.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // The framework messages of the procedure's side (DropMsg), registered with the class.
    static void RegisterProcedureMethods();

private:
    // The frame's procedure as a hook of its registry; it counts nothing, since the frame
    // owns the registry and destroys its window before letting the registry go.
    class XFrameWindowProc final : public Sorvex::Win::IWindowProc {
    public:
        explicit XFrameWindowProc(CMDIFrame* f) : frame(f) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override { return 1; }
        int32_t Release() override { return 1; }
        int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                           LRESULT* result, Sorvex::Win::TWindowProcContext* context) override {
            return frame->WindowProc(window, message, wParam, lParam, result, context);
        }

    private:
        CMDIFrame* frame;
    };
    int32_t ReflectToControl(HWND control, uint32_t message, WPARAM wParam, LPARAM lParam,
                             LRESULT* result);
    int32_t MouseMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                         LRESULT* result);
    int32_t SessionMessage(HWND window, uint32_t message, WPARAM wParam, LRESULT* result);
    void NoteModifierKey(WPARAM key, bool down);
    void FrameWindowCreated(HWND window);
    void FrameWindowDestroyed(HWND window);

    // The drop target registered for the frame window while it exists (owned).
    class TFrameDrop;

    XFrameWindowProc windowProc{this};
    TFrameDrop* dropTarget = nullptr;
    POINT captureStart{};
    uint8_t captureMode = 0;
    uint8_t nestingCounts = 0;
    bool captionActive = false;
};

// The implementation of a document window: a behaviour of the window's view, with the registry
// that drives the window.
class CMDIChildWindow : public CWinSorvexWindow {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CMDIChildWindow(CMDIFrame* frame);
    ~CMDIChildWindow() override;

    // Makes the document window in the frame's client, hidden until shown.
    void CreateDocumentWindow(const RECT& rect, const char16_t* title);
    void DestroyDocumentWindow();
    CMDIFrame* Frame() const { return frame; }
    // Whether this is the client's active document window.
    bool IsActiveChild() const;
    // Makes the window visible and activates it; while a mouse-reference mode is on it is only
    // brought to the top, without activation.
    void Show();
    // The registration of the window's registry, with a reference.
    Sorvex::Win::IWindowProcRegistration* AcquireRegistration();

private:
    CMDIFrame* frame;                                       // not counted
    Sorvex::Win::XStdMultiProcRegistry* registry = nullptr; // own reference
};
