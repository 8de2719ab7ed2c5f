// The display back end behind the window tree: it shows the top-level windows and their
// pixels, and gives the screens and the input. The tree itself is drawn and kept by us; the
// back end hears when a top-level appears, moves, changes size or goes, and when pixels of its
// surface changed. The headless back end (the default, used by tests) shows nothing: its
// screens are set with SetHostScreens and its input injected through the event source.
#pragma once

#include "host/window/window_types.h"

class IHostClipboardSource;

class IHostWindowBackEnd {
public:
    // A top-level window was made visible, hidden, moved, resized or restacked.
    virtual void TopLevelChanged(HWND topLevel) = 0;
    // Pixels of the top-level's surface changed (a paint ended, a context was released).
    virtual void SurfaceChanged(HWND topLevel, const RECT& area) = 0;
    // A top-level window goes.
    virtual void TopLevelDestroyed(HWND topLevel) = 0;
    // The active top-level changed (null: none of ours).
    virtual void TopLevelActivated(HWND) {}
    // A move or size of a top-level begun on our frame (a kSCMove or kSCSize command, the
    // pointer's screen point). A back end whose window system places top-levels itself runs
    // it there, reports the outcome with the usual position messages and answers true; false
    // leaves the loop to us.
    virtual bool BeginMoveSize(HWND, uintptr_t, POINT) { return false; }
    // The program's clipboard was closed after it changed: a display offers its data (if any)
    // to other programs.
    virtual void ClipboardChanged() {}
    // The program's clipboard data is to outlive the program: a display hands what it offers
    // to a keeper of its own (a clipboard manager), if it has one.
    virtual void KeepClipboard() {}
    // The cursor set for the pointer changed (null: none shown).
    virtual void CursorChanged(HCURSOR) {}
    // A drag of ours left our windows with its button held (the screen point). A back end
    // whose display takes drops of other programs runs it on there and answers true once it
    // ended (*effect: what the drop took, none when it was cancelled); false leaves it to us.
    virtual bool DragOutside(IHostClipboardSource&, uint32_t, POINT, uint32_t*) { return false; }

protected:
    ~IHostWindowBackEnd() = default;
};

// The back end in use (the headless one unless another was installed).
IHostWindowBackEnd& HostWindowBackEnd();
// Installs a back end (null: the headless one again); answers the previous one.
IHostWindowBackEnd* SetHostWindowBackEnd(IHostWindowBackEnd* backEnd);
