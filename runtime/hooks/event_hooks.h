// What the event loop, the dispatch modules and the user threads ask of the areas above the
// runtime: the desktop and its windows, the views' selections, the mouse tracker (the views
// install these) and the running mouse command (the components install it). Without an
// installed implementation the runtime behaves as a program without windows: no modal window,
// no front window, no selection, no tracker and no mouse command.
#pragma once

#include "runtime/hooks/event_data.h"

#include <cstdint>

class CObject;
class CSelection;
class TShortcutDesc;

class IDesktopHooks {
public:
    // 0 while no modal window is open.
    virtual int32_t Modality() = 0;
    // The host window of the window that holds the keyboard focus, else of the front window,
    // when that window takes dialog keys itself (its kind is 1 to 60); else null. Asked for the
    // key messages only.
    virtual HWND FrontDialogWindow() = 0;
    // The desktop's client window of the document windows, or null.
    virtual HWND ClientWindow() = 0;
    // The current selection of the dispatch target of the view of `window` or of its nearest
    // ancestor window that has a view; null when there is none. The answer is not counted.
    virtual CSelection* SelectionOfWindow(HWND window, bool* viewFound) = 0;
    // The tracker (the application's mouse tracker) handles the mouse or key message (a key
    // only while the tracker runs on a user thread: the main thread's takes its own).
    virtual bool TrackMouse(CObject* tracker, TEventData* event) = 0;
    // At quit: closes every window of the desktop and removes its other sub-views.
    virtual void CloseAllWindows() = 0;

protected:
    ~IDesktopHooks() = default;
};

// The installed implementation, or null.
extern IDesktopHooks* gDesktopHooks;

// The running mouse command's look at a key (0: not handled; 1: handled; bit 0x02: go on
// without the shortcut); null while no command area is there.
using TMouseCommandKeyEvent = int32_t (*)(bool repeat, uint16_t key, uint8_t modifiers,
                                          TEventData* event, TShortcutDesc* shortcut);
extern TMouseCommandKeyEvent gMouseCommandKeyEvent;

// A milieu: up to four context tags followed by 0.
constexpr int kMilieuEntries = 5;
// Two milieus are the same up to and including the first 0 of either.
inline bool SameMilieu(const uint32_t* a, const uint32_t* b) {
    for (int i = 0; i < kMilieuEntries; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

// The desktop's windows that message delivery, targets and milieus ask for (the views install
// it). Without one there is no window and DefaultTarget is the desktop object (gDesktop).
// Answers are not counted.
class IDesktopTargets {
public:
    virtual CObject* FrontWindow() = 0;
    virtual CObject* ModelessFrontWindow() = 0;
    virtual CObject* ModelessTargetWindow() = 0;
    virtual CObject* ModalWindow() = 0;
    virtual CObject* FrontDocumentWindow() = 0;
    // The window that the actor belongs to (a window answers itself), or null.
    virtual CObject* WindowOf(CObject* actor) = 0;
    virtual bool IsDocumentWindow(CObject* window) = 0;
    // The window's milieu in `out` (five entries, ending with 0): that of the window's context
    // target, else its own milieu property alone; false when it has none.
    virtual bool WindowMilieu(CObject* window, uint32_t* out) = 0;
    // The desktop is in the middle of a state change: milieu changes wait until it ends.
    virtual bool InStateChange() { return false; }
    // The next shown window behind `window` (with `documentsOnly`, the next document window),
    // or null after the last.
    virtual CObject* NextWindow(CObject* /*window*/, int32_t /*documentsOnly*/) { return nullptr; }
    // The context target of the window, or null when it has none.
    virtual CObject* WindowContextTarget(CObject* /*window*/) { return nullptr; }
    // A selection made the window's context target active: the window's document (if any) is
    // told that its window target changed, and the window takes the highlight state and
    // handles the state change.
    virtual void WindowTargetChange(CObject* /*window*/, bool /*becomes*/) {}
    virtual void SetHighlightState(CObject* /*window*/, uint32_t /*state*/) {}
    // The window's kind (0: none known).
    virtual int32_t WindowKind(CObject* /*window*/) { return 0; }
    // The scroll targeteer of an axis (0 horizontal, 1 vertical), null without one.
    virtual CObject* ScrollTargeteer(int32_t /*axis*/) { return nullptr; }

protected:
    ~IDesktopTargets() = default;
};

extern IDesktopTargets* gDesktopTargets;

// The running mouse command re-checks itself against a new milieu; null while no command area
// is there (the application calls it when the milieu changes).
using TMouseCommandMilieuCheck = void (*)();
extern TMouseCommandMilieuCheck gMouseCommandMilieuCheck;
