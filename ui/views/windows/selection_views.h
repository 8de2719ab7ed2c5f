// The host windows that views show in, as the selections ask for them (the window that takes
// the keyboard for a selection of a view).
#pragma once

#include "host/window/window_types.h"

class CView;

// The host window of the view or of the nearest enclosing view that has one; null without one.
HWND EnclosingHostWindow(CView* view);
