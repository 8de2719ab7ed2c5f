// The chart's dialogs beside the gallery: Chart > 3D View… (the perspective, eye and light of a
// chart shown in 3D) and Chart > Column Widths… (the spacing of the columns of a category
// chart). Each works on the chart selected in the front window, as the gallery command finds
// it: the dialog edits a preview copy through a modal chart selection, and only when it is
// confirmed do the changes reach the chart, as one step that Edit > Undo takes back. A
// cancelled dialog leaves the chart as it was.
#pragma once

#include <cstdint>

class CGContents;
class CGModalSelection;
class CObject;
class CWindow;
class TMessage;

// The commands' messages (the menus name them) and their dialogs' windows.
constexpr uint32_t kMsgCg3DViewDialog = 0x16A8FB4;
constexpr uint32_t kMsgCgColumnWidthsDialog = 0x16A8FC4;
constexpr uint32_t kCg3DViewDialog = 0x16A8167;
constexpr uint32_t kCgColumnWidthsDialog = 0x16A8177;
// The tags of the dialogs' views in their templates.
constexpr uint32_t kCgPerspectiveViewTag = 0x16C601A;
constexpr uint32_t kCgColumnWidthViewTag = 0x16C681A;

// What the dialog of the window edits in the chart: the chart itself for the 3D view (only
// while the chart is shown in 3D), its category axis for the column widths (only on a chart
// that spaces columns); null when the dialog does not apply.
CObject* ChartDialogSubject(uint32_t dialog, CGContents* chart);
// The dialog's window edits through the modal selection: it becomes the panel's target, the
// window's controls wait for the dialog's confirmation, and the view of the tag reads its values.
void CgPrepareChartDialog(CWindow* window, CGModalSelection* modal, uint32_t viewTag);
// A command's message for the dialog of the window: a query answers whether it applies to the
// selected chart (0x8003B038 when not), else the dialog is shown and, when confirmed, applied.
int32_t ChartDialogMessage(uint32_t dialog, TMessage* message, CObject* context);
