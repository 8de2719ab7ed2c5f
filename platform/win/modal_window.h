// The least posing of a modal window: a window of the desktop with a host top-level window,
// shown in the host's modal loop until it closes. The loop offers each message to the main
// event loop's filters first, so that their hooks see the input while the window is up. The
// window's contents come with the window resources later.
#pragma once

#include <cstdint>

class CWindow;

// A new window (one reference, the caller's) for the window id, with its host window made and
// hidden.
CWindow* PoseModalWindow(uint32_t windowId);
// Shows the window and runs the modal loop until the window closes (or the program quits, which
// closes it). The host window goes with the closing.
void ShowModal(CWindow* window);
