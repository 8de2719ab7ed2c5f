// What the rest of the program asks of a window that holds a content, without knowing the
// window's class.
#pragma once

class CWindow;
class TAddress;

// The address of the window's active content (for a component window the component's), as
// the content answers it; false for a null window or one that holds no content.
bool VLGetWindowContentAddress(CWindow* window, TAddress* out);
