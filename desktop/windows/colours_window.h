// Format > Colours…: the window of the front document's colours, from which the user makes a
// new process colour (CMYK, RGB or Lab), spot colour or colour group (spot colours of a group
// print on the group's plate), changes or deletes the colour selected (each one step of Edit >
// Undo) and fills the selected drawing objects of the front window with it (which closes the
// window).
#pragma once

#include <cstdint>

// The command of the menu item, and the windows' templates: the colours, one colour, a group.
constexpr uint32_t kMsgShowDocumentColours = 0x017D48E4;
constexpr uint32_t kDocumentColoursWindow = 0x017D48F7;
constexpr uint32_t kDocumentColourWindow = 0x017D48D7;
constexpr uint32_t kColourGroupWindow = 0x017D4A67;

// Enters the menu command (at the desktop's start-up).
void InstallDocumentColoursWindow();
