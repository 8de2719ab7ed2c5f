// The chart's dialogs beside the gallery: Chart > 3D View… (the perspective, eye and light of a
// chart shown in 3D) and Chart > Column Widths… (the spacing of the columns of a category
// chart); Chart > Axis Options… (the scaling, range, step and grids of the axis selected in a
// chart). Each works on the chart selected in the front window, as the gallery command finds
// it: the dialog edits a preview copy through a modal chart selection, and only when it is
// confirmed do the changes reach the chart, as one step that Edit > Undo takes back. A
// cancelled dialog leaves the chart as it was.
#pragma once

#include <cstdint>

class CGContents;
class CGModalSelection;
class CGScaler;
class CObject;
class TRecord;
class CWindow;
class TMessage;

// The commands' messages (the menus name them) and their dialogs' windows.
constexpr uint32_t kMsgCg3DViewDialog = 0x16A8FB4;
constexpr uint32_t kMsgCgColumnWidthsDialog = 0x16A8FC4;
constexpr uint32_t kCg3DViewDialog = 0x16A8167;
constexpr uint32_t kCgColumnWidthsDialog = 0x16A8177;
constexpr uint32_t kMsgCgAxisOptionsDialog = 0x16A8FD4;
constexpr uint32_t kCgAxisOptionsDialog = 0x16A8187;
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

// ---- the axis options ----

// What the axis options dialog shows and edits of an axis: its scaling (the class of its
// scaling; 0 when the axis offers no choice, as an axis of categories), whether each bound and
// the major step are automatic and their values (a value the axis refuses to tell is NaN), and
// whether the major and minor grid lines are drawn.
struct TCgAxisOptions {
    uint32_t scaling = 0;
    bool minimumAuto = true, maximumAuto = true, stepAuto = true;
    double minimum = 0, maximum = 0, step = 0;
    bool majorGrid = false, minorGrid = false;
};
// The first axis of the chart's selection; null when none is selected.
CGScaler* CgSelectedAxis(CGContents* chart);
TCgAxisOptions CgReadAxisOptions(CGScaler* axis);
// The dialog's record of the options: the switches as booleans, the values as texts (none for a
// value the axis does not tell), each under the tag of its axis property.
TRecord CgAxisOptionsRecord(const TCgAxisOptions& options);
// The options confirmed in the record: a field whose text was changed to a number fixes its bound
// or step at that number (a decimal comma reads as a point); a field left as it was, or holding
// no number, keeps the value shown.
TCgAxisOptions CgConfirmedAxisOptions(const TRecord& record, const TCgAxisOptions& shown);
// Sets on the dialog's modal selection (which edits the axis) what differs between the options
// shown and those confirmed: the scaling first, then the automatic switches, the values (a value
// given makes its bound or step fixed) and the grids; then the changes go to the chart as one
// step that Edit > Undo takes back. A value the axis refuses is thrown and changes nothing.
void CgApplyAxisOptions(CGModalSelection* modal, const TCgAxisOptions& shown,
                        const TCgAxisOptions& confirmed);
// The command's message: a query answers whether an axis is selected (0x8003B038 when not),
// else the dialog is shown and, when confirmed, applied.
int32_t AxisOptionsMessage(TMessage* message, CObject* context);
