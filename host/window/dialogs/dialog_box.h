// Dialogs made from templates in memory (sizes in dialog units), their default procedure, the
// keyboard interface of a dialog (Tab over tab stops, arrows within a group, Enter for the
// focused or default button, Escape for Cancel), and modal dialogs in the one modal loop.
#pragma once

#include <cstddef>

#include "host/window/window_types.h"

using DLGPROC = intptr_t (*)(HWND, uint32_t message, WPARAM, LPARAM);

// Dialog styles.
constexpr uint32_t kDSSetFont = 0x0040;
constexpr uint32_t kDSModalFrame = 0x0080;
constexpr uint32_t kDSCenter = 0x0800;
// Command ids of the standard buttons.
constexpr int32_t kIdOk = 1;
constexpr int32_t kIdCancel = 2;
// Dialog messages.
constexpr uint32_t kDMGetDefId = kWMUser + 0;
constexpr uint32_t kDMSetDefId = kWMUser + 1;
constexpr uint32_t kDCHasDefId = 0x534B; // high word of DM_GETDEFID's answer
// WM_GETDLGCODE answers.
constexpr LRESULT kDlgcWantArrows = 0x0001;
constexpr LRESULT kDlgcWantTab = 0x0002;
constexpr LRESULT kDlgcWantAllKeys = 0x0004;
constexpr LRESULT kDlgcWantMessage = 0x0004;
constexpr LRESULT kDlgcWantChars = 0x0080;
// The dialog's window values: the answer of its last message, its procedure, the caller's.
constexpr int32_t kDWLPMsgResult = 0;
constexpr int32_t kDWLPDlgProc = sizeof(LRESULT);
constexpr int32_t kDWLPUser = kDWLPDlgProc + sizeof(DLGPROC);

// A template's bounds: items, characters of a string, the size of its font in points, and the
// pixels of any place or size.
constexpr size_t kMaxDialogItems = 1024;
constexpr size_t kMaxDialogString = 4096;
constexpr uint16_t kLargestDialogFontPoints = 144;
constexpr int32_t kLargestDialogPixels = 32767;

// The system's base units (of the 8-point dialog font at 96 dpi): horizontal in the low word,
// vertical in the high word; a dialog unit is a quarter of the first and an eighth of the
// second, in pixels. A dialog whose template names a font (kDSSetFont) has the base units of
// that font: the average width of the Latin letters and its height.
int32_t GetDialogBaseUnits();
// Dialog units of the dialog (null: the system's) to pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect);

// Makes a modeless dialog from a template of `size` bytes, DLGTEMPLATE or DLGTEMPLATEEX; one
// that runs past its size, names a font above kLargestDialogFontPoints or comes to places
// beyond kLargestDialogPixels is refused with kErrorInvalidParameter. A template font is made
// for the dialog, which sends it with WM_SETFONT to itself and to each control and deletes it
// as it goes. The dialog's position is relative to its owner's client area; WM_INITDIALOG
// carries `initParam`.
HWND CreateDialogIndirectParamW(HINSTANCE instance, const void* dialogTemplate, size_t size,
                                HWND owner, DLGPROC procedure, LPARAM initParam);
// Makes the dialog, disables its owner and runs the modal loop until EndDialog; answers the
// EndDialog result, or -1 when the dialog could not be made.
intptr_t DialogBoxIndirectParamW(HINSTANCE instance, const void* dialogTemplate, size_t size,
                                 HWND owner, DLGPROC procedure, LPARAM initParam);
BOOL EndDialog(HWND dialog, intptr_t result);
LRESULT DefDlgProcW(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);
// Disables the owner of a modal window about to show over it; answers whether it was enabled
// (and so is to be enabled again when the modal window ends). A dialog owner first notes the
// control that has the keyboard, which the disabling takes away: the dialog's next activation
// gives the keyboard back to it (a dialog notes it itself when it merely goes inactive).
bool DisableModalOwner(HWND owner);
// Handles a message meant for the dialog or one of its controls; false when it is not theirs.
BOOL IsDialogMessageW(HWND dialog, MSG* message);
// What Return or Escape presses in the dialog: the command's id and its button. `button` is
// null when no control has the id: the dialog's procedure then takes the command alone. A
// button that is switched off is pressed by nothing: `presses` is false.
struct TDialogPress {
    int32_t id = kIdOk;
    HWND button = nullptr;
    bool presses = true;
};
// What Return presses, the keyboard being in `focus` (a control of the dialog, or null): the
// push button that has the focus, else the default button, the one DM_GETDEFID names (or, when
// it names none, the dialog's default push button, else IDOK).
TDialogPress DialogReturnButton(HWND dialog, HWND focus);
// What Escape presses: the cancelling command `id` (IDCANCEL, or a posed window's cancelling
// answer), from the control with that id when there is one.
TDialogPress DialogEscapeButton(HWND dialog, int32_t id = kIdCancel);
// The keys typed in the dialog (or handed on to it by a field that takes them itself): each
// sends the command of what DialogReturnButton or DialogEscapeButton names, nothing when that
// button is switched off.
void PressDialogReturn(HWND dialog, HWND focus);
void PressDialogEscape(HWND dialog);
// Steps the dialog's first shown tab control one tab on (back: one back, round the row), with the
// notices a click gives, as Ctrl+Tab and Ctrl+Shift+Tab do; false when the dialog has none.
BOOL StepDialogTabs(HWND dialog, BOOL back);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
