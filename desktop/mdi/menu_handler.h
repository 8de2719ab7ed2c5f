// CMenuHandler: keeps the program's menu bar in the frame window and maps chosen items to
// their commands. So far the least the frame asks: building the menu bar of a new frame window
// and deleting it when the window goes; both do nothing until the menus are read from the
// resources.
#pragma once

#include "host/window/window_types.h"

class CMenuHandler {
public:
    // Gives the frame window the menu bar of the current milieu.
    static void BuildMenubar(HWND frameWindow);
    // Lets the menu bar go.
    static void DeleteMenubar();
};
