// The desktop back end on GTK 3 (X11 and Wayland through GDK): our top-level windows shown as
// undecorated GTK windows that paint the window core's surfaces, the display's keys, pointer
// and focus turned into the event source's input, and the display's monitors as the screens.
// GTK runs on the main thread only, and our loop keeps control: the main queue's waits poll the
// GLib main context's descriptors and dispatch its sources, whose callbacks only convert and
// queue. Top-level changes made on other threads are handed to the main thread.
#pragma once

#include <cstdint>

#include "host/window/window_types.h"

// Chooses the back end as the arguments and the environment ask (ChooseHostDisplay) and, for a
// display, installs the GTK back end on the calling (main) thread. Answers whether it did;
// false leaves the headless back end.
bool StartHostDesktop(int argc, const char* const* argv);
// Opens the display named by the environment and installs the back end, its pump on the main
// queue and its screens. False (and nothing installed) when no display can be opened.
bool InstallHostGtkBackEnd();
// Puts the headless back end back; the GTK windows go (the display stays open).
void RemoveHostGtkBackEnd();
bool HostGtkBackEndInstalled();
// Whether the display places top-levels itself (Wayland): we then keep the requested places.
bool HostDisplayPlacesWindows();

// The desktop's full cursor blink cycle in milliseconds ("gtk-cursor-blink-time"), 0 without
// the GTK back end or when the desktop does not blink the cursor.
uint32_t HostGtkCursorBlinkCycle();

// The display's window id of a shown top-level (X11), 0 for none; for tests and tools.
uint64_t HostGtkWindowId(HWND topLevel);
