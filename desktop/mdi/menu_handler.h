// CMenuHandler: keeps the program's menu bar in the frame window and maps chosen items to
// their commands. So far the least the frame needs: the menu bar read from the main program's
// 'Menu' resources (resource 1 the bar, its sub-menu items naming further 'Menu' resources),
// command items sent as their command messages to the target the application chooses, and the
// Window menu listing the document windows after its own elements. Menu objects of their own,
// automatic pull-downs and menu extensions are to come.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>

class CMenuHandler {
public:
    // Gives the frame window the menu bar of the program's 'Menu' resources.
    static void BuildMenubar(HWND frameWindow);
    // Lets the menu bar go.
    static void DeleteMenubar();
    // Performs the item of the menu bar that the frame's WM_COMMAND names: a command item's
    // command is posted, a listed window is made the active document window. False for an id
    // that names no item.
    static bool PerformMenuItem(uint32_t id);
    // The document windows changed: the Window menu lists them anew.
    static void WindowsChanged();
    // The pull-down read from the 'Menu' resource of the identity (a GUID in braces), or null.
    static HMENU FindMenu(const char* identity);
};
