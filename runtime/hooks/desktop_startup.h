// What the program's start-up and quit ask of the desktop, which the views install: the desktop
// made while the application initialises, its frame made and shown as the application starts,
// and both let go as it quits down. Without it (or before a desktop is made) each does nothing,
// and the program runs without windows.
#pragma once

#include <cstdint>

class IDesktopStartup {
public:
    // Makes the desktop (it becomes gDesktop; the application holds it).
    virtual void MakeDesktop() = 0;
    // Makes the application frame of the desktop and shows it (showCommand as the command
    // line asks); nothing without a desktop.
    virtual void InitDesktop(int32_t showCommand) = 0;
    // Closes the frame and every window and lets the desktop go.
    virtual void CloseDesktop() = 0;
    // Brings the frame in front of the other programs' windows (a second start handed its
    // command line over); nothing without a frame.
    virtual void BringFrameToFront() = 0;

protected:
    ~IDesktopStartup() = default;
};

extern IDesktopStartup* gDesktopStartup;
