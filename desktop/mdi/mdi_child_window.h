// CMDIChildWindow: the implementation of a document window (kinds 80 to 90). It makes the
// document window in the frame's "MDICLIENT" window and keeps the client's activation,
// maximisation and z-order of the window in step with the framework's target window; the
// window's caption shows its front state.
#pragma once

#include "desktop/windows/win_sorvex_window.h"

#include <cstdint>

class CMDIFrame;
namespace Sorvex::Win {
class XStdMultiProcRegistry;
}

constexpr uint32_t kCMDIChildWindowClassTag = 0x34D042;
// The window class of the document windows.
constexpr char16_t kMDIDocumentWindowClass[] = u"P01DOCUMENT";
// The object the application keeps for the window menu: document windows and the frame tell
// it when the menu's state changes.
constexpr uint32_t kWindowMenuObjectTag = 0x670A4;

class CMDIChildWindow : public CWinSorvexWindow {
public:
    static TClass sClass;
    // Enters the implementation's constructor (kWindowImplDocument) with the list.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The implementation of the window view, a member of its aggregate `outer`.
    CMDIChildWindow(const CObject* window, IVLUnknown* outer);
    // A bare document-window behaviour of `frame`, for a window made by CreateDocumentWindow.
    explicit CMDIChildWindow(CMDIFrame* frame);
    ~CMDIChildWindow() override;

    // ---- the native window ----
    // Makes the "P01DOCUMENT" window in the MDI client of `parentWinView` (the frame's client
    // container) at the window's frame; a class that cannot be registered makes none.
    void CreateWinWindow(CView* parentWinView) override;
    // The MDI client destroys the window (through the main thread).
    void DestroyWinWindow(bool now) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    // ---- the window's requests ----
    // Without a super view: a kind 82 window first restores the modeless window in front;
    // then the window joins the frame's client container.
    CView* EnsureParentView() override;
    bool InFront() override;
    // Shows the window and has the client activate it; while a click hook runs (and the
    // children are not maximised) it is only raised.
    void Select() override;
    // Shows (maximised when the children are) or hides the window; hiding the active one
    // activates the next child first.
    void FixVisibility() override;
    // The window's view came on screen or left it: the native window follows.
    bool VisibilityChanges(bool visible, CView* view) override;
    void BecomeTarget() override;
    // The caption's front state reached the window.
    virtual void FrontChanged(bool front);
    // The caption shows `active`, the targets follow `front` (the frame, when a docked palette
    // takes the target).
    void SetFrontState(bool active, bool front);
    // Whether the native caption is active; whether this is the client's active child. False
    // without a window.
    bool IsActiveCaption() const;
    bool IsActiveChild() const;

    CMDIFrame* Frame() const { return frame; }
    // The client window the document window lives in, or null.
    HWND ClientWindow() const;

    // ---- windows made without a framework window (the mouse-reference mode's tests) ----
    // Makes the document window in the frame's client at `rect`, with a registry of its own.
    void CreateDocumentWindow(const RECT& rect, const char16_t* title);
    // Makes the window visible and activates it; while a mouse-reference mode is on it is only
    // brought to the top, without activation.
    void Show();
    // The registration of the window's registry, with a reference.
    Sorvex::Win::IWindowProcRegistration* AcquireRegistration();

private:
    // Tells the application's window-menu object that the menu's state changed.
    static void WindowMenuChanged();
    // The system commands that minimise, maximise or restore tell the frame first.
    void NoteSizeCommand(WPARAM command);
    int32_t HandleMouseActivate(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                LRESULT* result, Sorvex::Win::TWindowProcContext* context);

    CMDIFrame* frame = nullptr;                             // not counted
    Sorvex::Win::XStdMultiProcRegistry* registry = nullptr; // own reference (bare windows)
};

// Registers "P01DOCUMENT" once for the process; false when the class is refused.
bool RegisterDocumentWindowClass();
