// The mouse-reference mode of the MDI frame: while a command picks references with the mouse,
// the user may click into the document windows even while a modal dialog has disabled the
// frame, and those clicks neither activate windows nor keep the keyboard focus away from the
// field being edited. The mode hangs window-procedure hooks on the frame, its client, every
// document window and the modal dialog, enables the frame, and gives the focus back to the
// edit field once a click is over.
#pragma once

#include "core/kernel/interface_impl.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "ui/mouse/mouse_hook_interfaces.h"

#include <cstdint>
#include <vector>

class CMDIChildWindow;

namespace Sorvex::Win {

class XWinMouseHookService;

// Posted to the frame window when the focus should go back to the field.
constexpr uint32_t kMsgReleaseFocusReference = 0x8007;

class XMDIMouseReferenceHook final : public XBase<TInterfaceList<IMouseHook>> {
public:
    // Starts the mode: `events` (null: 0x80041018; without IMouseEvents the missing-interface
    // exception) is registered with the service for the kinds.
    XMDIMouseReferenceHook(XWinMouseHookService* service, int16_t firstKind, int16_t lastKind,
                           int16_t value, IVLUnknown* events);
    ~XMDIMouseReferenceHook() override;

    void Unhook() override;

    // The edit field `window` lost the focus while the mode is on: it gets it back once the
    // mouse button is up (at once when none is down).
    void SetFocusReference(HWND window);
    // An interaction (a menu, a drop-down list) holds the focus back once more; false when no
    // field waits for it.
    bool HoldFocusReference();
    // An interaction that held the focus back ended.
    void ReleaseFocusReference();
    // Forgets the field when it is `window`.
    void CancelFocusReference(HWND window);
    // The service goes before the mode: the mode no longer reaches it.
    void ForgetService();

    // For tests.
    HWND FocusReferenceWindow() const { return focusReference; }
    int16_t FocusReferenceCount() const { return focusCount; }
    bool HasMouseHook() const { return mouseHook != nullptr; }
    bool HasDialogHook() const { return dialogHook != nullptr; }
    int32_t ChildHookCount() const { return static_cast<int32_t>(childHooks.size()); }
    CMDIChildWindow* ActiveAtStart() const { return activeAtStart; }
    bool IsMoving() const { return moving; }

private:
    class XFrameHook;
    class XClientHook;
    class XChildHook;
    class XDialogHook;
    friend class XFrameHook;
    friend class XClientHook;
    friend class XChildHook;
    friend class XDialogHook;

    void RemoveMouseHook();
    void PostReleaseToFrame();
    void ReleaseHooks();
    static LRESULT MouseHookProc(int32_t code, WPARAM wParam, LPARAM lParam);

    XWinMouseHookService* service;  // null once unhooked
    IMouseEvents* events = nullptr; // one reference
    int16_t firstKind;
    int16_t lastKind;
    int16_t value;
    int32_t hookId = 0;
    CMDIChildWindow* activeAtStart = nullptr;
    XFrameHook* frameHook = nullptr;     // one reference
    XClientHook* clientHook = nullptr;   // one reference
    XDialogHook* dialogHook = nullptr;   // one reference
    std::vector<XChildHook*> childHooks; // one reference each
    HWND frameWindow = nullptr;
    HWND focusReference = nullptr;
    int16_t focusCount = 0;
    HHOOK mouseHook = nullptr;
    bool moving = false;
};

// The registration of a framework window's registry (a window whose procedure is one of the
// framework's), with a reference; null for any other window.
IWindowProcRegistration* AcquireWindowRegistration(HWND window);

} // namespace Sorvex::Win
