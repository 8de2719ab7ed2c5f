// A chart takes its data from a block of cells: the options word of a paste (how the block is
// cut into series, and what the chart was before), and the messages that bring cells in from
// a paste, a drop or a script. The paste itself is CGContents::CGCellDataPaste.
#pragma once

#include <cstdint>
#include <string_view>

class CGContents;
class TMessage;

// The paste options. The callers set 0x0001; the paste notes whether the chart had series
// before, and a user's choice of the dialog.
constexpr uint32_t kCgPasteCalled = 0x0001;
constexpr uint32_t kCgPasteHadSeries = 0x0002;
constexpr uint32_t kCgPasteWasEmpty = 0x0004;
constexpr uint32_t kCgPasteOfferDialog = 0x0008;
constexpr uint32_t kCgPasteKeepDisplayer = 0x0010;
constexpr uint32_t kCgPasteModifierWithSeries = 0x0020;
// Reuse the block layout of the last paste, take the whole block and fill the series marked as
// placeholders; with 0x0080 the layout is detected anyway.
constexpr uint32_t kCgPasteReuseLayout = 0x0040;
constexpr uint32_t kCgPasteDetectAnyway = 0x0080;
// The block layout: one series per row (else per column), a names line, a categories line, a
// numeric first column, a numeric first row.
constexpr uint32_t kCgPasteSeriesInRows = 0x0100;
constexpr uint32_t kCgPasteNames = 0x0200;
constexpr uint32_t kCgPasteCategories = 0x0400;
constexpr uint32_t kCgPasteFirstColumnNumeric = 0x0800;
constexpr uint32_t kCgPasteFirstRowNumeric = 0x2000;
// The bits of the block layout that a paste with 0x0040 takes from the last paste.
constexpr uint32_t kCgPasteLayoutBits = 0x7F00;
// Added for a target that names a cell address of the chart.
constexpr uint32_t kCgPasteAddressTarget = 0x00C4;
// The starting options of a chart not edited yet and of an edited one.
constexpr uint32_t kCgPasteNewChart = kCgPasteCalled | kCgPasteOfferDialog;
constexpr uint32_t kCgPasteEditedChart = kCgPasteCalled;

// A series of a block that cannot make references takes this many values at most.
constexpr int16_t kCgPasteMostValues = 100;
// A series marked as a placeholder, which a paste with 0x0040 fills (bit of the series' common
// flag word).
constexpr uint32_t kSeriesPlaceholder = 0x02;

// The elements of the paste message: the paste dialog's gallery group name, entry and type
// flag, its series displayers, and whether the dialog modifier was held.
constexpr uint32_t kElemCgPasteDisplayers = 0x16A88F7;
constexpr uint32_t kElemCgPasteModifier = 0x16A98A7;
// The kinds of data a chart takes: cells, a text, another chart, a series, a chart selection.
constexpr uint32_t kCgDataCells = 0x1497042;
constexpr uint32_t kCgDataText = 0x70042;
constexpr uint32_t kCgDataChart = 0x16A8842;
constexpr uint32_t kCgDataSeries = 0x16B4842;
constexpr uint32_t kCgDataSelection = 0x16C1842;
// A text access of the source.
constexpr uint32_t kPropCgSourceTextAccess = 0x248840;
// The option "alone" of a set-data message: the selection is left as it is.
constexpr uint32_t kCgOptionAlone = 0x416C6F6E; // 'Alon'
// The target of a paste names a part that is no cell address of the chart; a source that gives
// no data.
constexpr int32_t kStatusCgBadPasteTarget = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusCgNoData = static_cast<int32_t>(0x8003B028);
// The clone mode of a set-data message without one.
constexpr int16_t kCgDefaultCloneMode = 10;

// The module document's notes: no series could be made of the cells; values were cut at 100.
constexpr int16_t kCgNoteNoSeries = 3;
constexpr int16_t kCgNoteValuesCut = 5;

// Pastes a plain text of tab-separated values (a table as another program copies it: one line
// a row, double quotes around a field that holds a tab or a line end) into the chart as cells
// of a sheet are pasted, as one undoable step; kStatusCgNoData for an empty text.
int32_t PasteTabSepText(CGContents* chart, TMessage* message, std::u16string_view text);
