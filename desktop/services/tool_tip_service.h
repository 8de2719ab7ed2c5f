// The tool-tip service of the program: one tool-tip control ("tooltips_class32") for every
// framework view that wants a tip. Views are its tools by their window; the window behaviours
// relay their mouse messages to it (RelayEvent), answer its text request (FillToolTipText) and
// switch it off while they hold the mouse capture (SendToolTipMessage). Made on first request
// through its class factory under kToolTipServiceId.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/tool_tip_service.h"
#include "host/window/controls/tool_tip_messages.h"

#include <vector>

class CStr;

namespace Sorvex::Win {

class XWinToolTipService final : public XBase<TInterfaceList<IToolTipService>> {
public:
    // Makes the control on the main thread and subclasses it; becomes the current service.
    XWinToolTipService();
    ~XWinToolTipService() override;

    void AddToolTip(CView* view, int32_t unused1, int32_t unused2) override;
    void RemoveToolTip(CView* view, int32_t unused) override;
    void Unused(int32_t, int32_t, int32_t) override {}

    // Hands a mouse message of a window to the control (nothing in the background or for
    // other messages); a mouse move goes as the message of the visible, opaque child under it.
    void RelayEvent(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    // Tips on or off.
    void SendToolTipMessage(bool active);
    // Puts the tip's text into the control's request: up to 79 units into its own member, a
    // longer one into the service's buffer.
    void FillToolTipText(const CStr& text, NMTTDISPINFOW* info);

    HWND ToolTipWindow() const { return toolTipWindow; }
    // The most recently made service that still exists, or null.
    static XWinToolTipService* Current() { return sCurrent; }

private:
    static LRESULT SubclassProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    // Sends a tool request for the view's window; nothing without control, view or window.
    void SendTool(CView* view, uint32_t message);

    HWND toolTipWindow = nullptr;
    WNDPROC previousProcedure = nullptr;
    std::vector<char16_t> textBuffer;

    static XWinToolTipService* sCurrent;
};

} // namespace Sorvex::Win
