// The switches of the Chart menu: Chart > Chart Title shows the title of the chart being edited,
// or hides it again; Chart > Axis Title does the same for the title of the axis selected in it
// (a title shown for the first time starts with the module's default text); Chart > 3D Chart
// shows a flat chart in 3D and a 3D chart flat; Chart > Value Labels shows the value labels of
// the series selected in it (of all its series when none is), or hides them; Chart > Drop Lines
// and Chart > Leader Lines do the same for those series' drop lines and their labels' leader
// lines. Each is one step that Edit > Undo takes back.
#pragma once

#include <cstdint>

class CCommandList;
class CGContents;
class CGScaler;
class CGSeries;
class CObject;
class TMessage;
class TValue;

constexpr uint32_t kMsgCgChartTitle = 0x16A8FE4;
constexpr uint32_t kMsgCgAxisTitle = 0x16A8FF4;
constexpr uint32_t kMsgCg3DChart = 0x16A8F74;
constexpr uint32_t kMsgCgValueLabels = 0x16A8F84;
constexpr uint32_t kMsgCgDropLines = 0x16A9004;
constexpr uint32_t kMsgCgLeaderLines = 0x16A9014;
// Chart > Data-Point Symbol: its entries carry a symbol shape ("Cycl", "None", ...), a size
// ("Si06" to "Si12") or a cell of the symbol grid as their value.
constexpr uint32_t kMsgCgDataPointSymbol = 0x16A9024;
// The string list of the entries before the symbol grid.
constexpr int16_t kCgSymbolListStrings = 6041;

// Whether the axis shows its title (at its first position in the flat modes, at any in 3D).
bool CgAxisTitleShown(CGScaler* axis);
// The switches, sent as property changes through the program's dispatcher in one undo group.
void CgSwitchChartTitle(CGContents* chart);
void CgSwitchAxisTitle(CGScaler* axis);
// The display mode the 3D switch takes the chart to: a flat chart ("2D  " or "2DDe") to full 3D
// ("3DoL" where its kind has only that), a 3D one to "2D  " ("2DDe" where its kind has only
// that); 0 when the chart's kind has no mode on the other side (an XY chart is always flat).
uint32_t CgSwitched3DMode(const CGContents* chart);
// Shows the chart in that mode; nothing when there is none.
void CgSwitch3D(CGContents* chart);
// The place a series' labels take when they are switched on: the first its displayer draws of
// over, at, in the middle of, under and near the axis end of a value; over without a displayer.
uint32_t CgLabelPlaceFor(CGSeries* series);
// Hides the labels when any of the series the switch works on shows them, else shows them all
// (labels from a formula without one show the values instead).
void CgSwitchValueLabels(CGContents* chart);
// Takes the drop lines away when any of the series the switch works on (of those whose kind
// draws drop lines) has one, else gives each every drop line its kind draws (a flat chart none
// to the Z side); false when no series draws drop lines.
bool CgSwitchDropLines(CGContents* chart);
// Takes the leader lines away from the labels when any of the series has them, else gives
// them to every one of the series.
void CgSwitchLeaderLines(CGContents* chart);
// Gives the series the switches work on (of those whose kind draws data-point symbols) the
// symbol shape or size that the tag names, as one step; false when the tag is neither or no
// series draws symbols.
bool CgSetDataPointSymbol(CGContents* chart, uint32_t tag);
// The same for a cell of the symbol grid (1 to 36: a symbol in one of its four sizes), its
// shape and size as one step; false for no cell or when no series draws symbols.
bool CgSetDataPointSymbolCell(CGContents* chart, int32_t cell);
// The symbols of the series the symbol command works on, as the values of its entries (the
// tag of the cycling symbol or of none, or a grid cell), each once, appended to *out; answers
// how many differ (0 without a chart or series with symbols).
int32_t CgCurrentDataPointSymbols(CGContents* chart, TValue* out);
// Chart > Data-Point Symbol's list: its string list's entries (Automatic, None), then the grid
// of every symbol in every size, performed as the command's message with the entry's value.
// Installed in the program's command list while the module is loaded.
void CgInstallDataPointSymbolCommand(bool on);
// The commands' messages: a query answers whether the command applies (a chart being edited; an
// axis selected in it; a display mode for the 3D switch to take), 0x8003B038 when not, which
// greys the menu item.
int32_t ChartTitleMessage(TMessage* message, CObject* context);
int32_t AxisTitleMessage(TMessage* message, CObject* context);
int32_t Chart3DMessage(TMessage* message, CObject* context);
int32_t ValueLabelsMessage(TMessage* message, CObject* context);
int32_t DropLinesMessage(TMessage* message, CObject* context);
int32_t LeaderLinesMessage(TMessage* message, CObject* context);
int32_t DataPointSymbolMessage(TMessage* message, CObject* context);
