// The sheet's side of picking references for a formula being edited: the tracker that follows
// a press in a sheet view (of any document) with a pointing selection of that view's sheet,
// which tells the formula's sink of the cell or range under the mouse, and the factory that
// the sheet hands out for it.
#pragma once

#include "calc/reference/reference_sink.h"

class CSpContents;

// The factory for the sheet (one reference).
RAVudoro::IReferenceTrackerFactory* MakeSpReferenceTrackerFactory(CSpContents* sheet);
