// Edit > Paste into a chart: cells the clipboard holds (a sheet's copied cells) become the
// chart's series. The chart is the one the front document window shows on its own, or the one
// selected on a page (its frame alone, or the chart clicked into).
#pragma once

#include <cstdint>
#include <string>

class CGContents;
class CGModuleDocument;
class CObject;
class TMessage;
class TToken;

// The clipboard's piece when it offers cells to a chart, as a token; false when it holds none.
bool ClipboardCellsToken(TToken* out);
// The clipboard's piece when it is a text the program copied (one that gives a text access),
// as a token; false otherwise.
bool ClipboardTextToken(TToken* out);
// The plain text another program put on the clipboard, into *out; false when the clipboard
// holds the program's own copy or no text.
bool ClipboardPlainText(std::u16string* out);
// The chart of the module document's document that the front document window shows on its
// own; null when that window shows something else.
CGContents* ChartOfActiveWindow(CGModuleDocument* module);
// The paste and copy commands of the module document, for a chart in a window of its own, go
// to the chart's selection (a page's paste asks the chart selected on it while the module is
// loaded).
void RegisterChartPasteMessages();
