// Registers our control classes once, before the window layer makes its first window.
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_support.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/controls/tool_tip_messages.h"
#include "host/window/menus/menus.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_cursors.h"

// The registration runs inside the initialiser of a function-local static, so it happens on the
// first call alone, even when threads race to it. Later calls answer the stored result; a failure
// is remembered too and not tried again.
bool RegisterHostControlClasses() {
    static const bool registered = [] {
        struct TClass {
            const char16_t* name;
            WNDPROC procedure;
            uint32_t style;
            uint16_t cursor = kIDCArrow; // over the client area
        };
        // Rows that name no cursor take the arrow from the member's default; the edit field asks
        // for the I-beam.
        const TClass classes[] = {
            {kButtonClass, HostControls::ButtonProcedure, kCSDblClks},
            {kStaticClass, HostControls::StaticProcedure, 0},
            {kScrollBarClass, HostControls::ScrollBarProcedure, kCSDblClks},
            {kProgressClass, HostControls::ProgressProcedure, 0},
            {kTrackbarClass, HostControls::TrackbarProcedure, 0},
            {kPopupMenuClass, HostControls::PopupMenuProcedure, 0},
            {kMDIClientClass, HostControls::MDIClientProcedure, 0},
            {kEditClass, HostControls::EditProcedure, kCSDblClks, kIDCIBeam},
            {kListBoxClass, HostControls::ListBoxProcedure, kCSDblClks},
            {kComboBoxClass, HostControls::ComboBoxProcedure, kCSDblClks},
            {kToolTipClass, HostControls::ToolTipProcedure, 0},
            {kTabControlClass, HostControls::TabControlProcedure, kCSDblClks},
            {kDateTimeClass, HostControls::DateTimeProcedure, kCSDblClks},
            {kMonthCalClass, HostControls::MonthCalendarProcedure, 0},
            {kStatusBarClass, HostControls::StatusBarProcedure, 0},
        };
        bool all = true;
        for (const TClass& c : classes) {
            // A new description for each row keeps the MDI client's background from reaching the
            // rows after it. That brush is a system colour number plus one, the form a window
            // class accepts in place of a handle.
            WNDCLASSEXW description;
            description.style = c.style | kCSGlobalClass | kCSHRedraw | kCSVRedraw;
            description.lpfnWndProc = c.procedure;
            description.cbWndExtra = HostControls::kRecordBytes;
            description.lpszClassName = c.name;
            description.hCursor =
                LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{c.cursor}));
            // The MDI client shows the workspace colour behind its document windows.
            if (c.procedure == HostControls::MDIClientProcedure)
                description.hbrBackground =
                    reinterpret_cast<HBRUSH>(uintptr_t{kColorAppWorkspace + 1});
            WNDCLASSEXW existing;
            // A class already there under this name is left as it is and counts as success. A
            // failed registration does not end the loop, so the remaining classes are still tried.
            if (!GetClassInfoExW(nullptr, c.name, &existing) && !RegisterClassExW(&description))
                all = false;
        }
        HostControls::InstallMenuLoop();
        return all;
    }();
    return registered;
}
