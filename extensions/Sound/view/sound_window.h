// The sound's window: a palette whose buttons play, pause or resume, stop, record into and clear
// the selected sound through the program's commands. A double click beside a sound's icon
// opens it; a second request brings the open one to the front.
#pragma once

#include <cstdint>

class CWindow;

// The key of the window's template in the resource dictionary: the sound's class.
constexpr uint32_t kSndWindowTemplate = 0x1D7F842;
// The module's string list of the window: its title, then its buttons' titles.
constexpr int16_t kSndWindowStrings = 185;

// Opens the window, or brings it to the front; nothing without the program's window layer.
void OpenSoundWindow();
// Puts the buttons into a window made from the template.
void AddSoundWindowButtons(CWindow* window);
