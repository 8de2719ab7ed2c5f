// The gallery command: the user picks the kind of the chart selected in the front window from
// the chart gallery. The program's menu sends its message without a receiver, which no object
// of the target chain answers, so the chart module answers it: it is available while one chart
// is selected (the frame of a chart as the only object selected on a page, or the parts of the
// one chart clicked into) and in a chart's own window; it shows the gallery dialog, which starts
// from the chart's kind, and when the dialog is confirmed with another entry, sends the chart the
// message that applies it.
#pragma once

#include <cstdint>

class CGContents;
class CObject;
class TMessage;

// The command's message (the menu names it) and the gallery dialog's window.
constexpr uint32_t kMsgCgGalleryDialog = 0x16A8F94;
constexpr uint32_t kCgGalleryDialog = 0x16A8157;

class CWindow;

// The document window the user works in (the frame's active one), a reference for the caller;
// null when there is none.
CWindow* ActiveDocumentWindow();
class CMivoDocument;
// The chart of the document that the window shows in a window of its own, or null.
CGContents* ChartShownInWindow(CMivoDocument* document, CWindow* window);
// The chart the command acts on where the program's menus send their messages (the context: a
// window, its context target, a selection; else the document window the user works in): the
// one chart selected on a page, or the chart of the document window the user works in when it
// shows a chart of its own; null when none or more than one is selected.
CGContents* GalleryChartOf(CObject* context);
// The command's message: a query answers whether a chart is selected (0x8003B038 when not),
// else the dialog is shown and its choice applied.
int32_t GalleryDialogMessage(TMessage* message, CObject* context);
