// The drawing's info window: a modeless window that tells how many objects of the front
// drawing are selected and where they lie (the bounds of them all, in the document's units).
// A double click on an object opens it through the selection, and so does a tool's double
// click when nothing is selected.
#pragma once

#include <cstdint>

class CDrawContents;
class CDrawSelection;
class CObject;

// The key of the window's template, and the tags of its texts that the window fills in.
constexpr uint32_t kDrawInfoWindow = 0x01504842;
constexpr uint32_t kDrawInfoCount = 0x01504817;
constexpr uint32_t kDrawInfoLeft = 0x01504827;
constexpr uint32_t kDrawInfoTop = 0x01504837;
constexpr uint32_t kDrawInfoWidth = 0x01504847;
constexpr uint32_t kDrawInfoHeight = 0x01504857;

// Opens the window for the drawing selection `owner` (another object or null: the window shows
// no objects), or brings the open one to the front showing that selection.
void OpenDrawInfoWindow(CObject* owner);

// The open window follows the drawing selection: `selection` changed (what it holds, or where
// its objects lie), and the window shows it now; or it goes, and a window showing it shows none.
void DrawInfoSelectionChanged(CDrawSelection* selection);
void DrawInfoSelectionGone(CDrawSelection* selection);
// The drawing's objects changed (moved, sized, brought back by undo): a window showing a
// selection of that drawing shows it anew.
void DrawInfoDrawingChanged(CDrawContents* drawing);
