// CDesktop (gDesktop): the view that holds all windows of the program. It answers the front
// window and whether a modal window is open, keeps the factors from user-interface points to
// screen pixels, and serves the event loop's questions about windows (it installs the
// runtime's desktop hooks).
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/resource_spec.h"
#include "core/numeric/pp_point.h"
#include "host/window/window_types.h"
#include "ui/views/container.h"

#include <atomic>
#include <cstdint>

class CDomain;
class CWindow;

constexpr uint32_t kCDesktopClassTag = ClassId(205);
// SetCursor option: the number is a standard cursor's.
constexpr uint16_t kCursorStandard = 0x0001;
// Cursor resources: 'CURS', 32 x 32 pixels.
constexpr uint32_t kResTypeCursor = ResType("CURS");
constexpr int32_t kCursorResourceSize = 260;
// The change the desktop reports when a change of its windows' state ended.
constexpr uint32_t kNoticeWindowsState = 0x66819;

class CDesktop : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Becomes gDesktop when there is none; its next actor is the application.
    explicit CDesktop(const CObject* owner = nullptr);
    ~CDesktop() override;

    // The front-most window that is not hidden, or null.
    CWindow* FrontWindow();
    // The number of open modal windows (0: none).
    int32_t Modality();
    // The window of the host window or of its nearest ancestor that belongs to a window.
    CWindow* WindowOfWinWindow(HWND window);
    // The client window of the document windows, or null.
    HWND ClientWindow() const { return clientWindow; }
    void SetClientWindow(HWND window) { clientWindow = window; }
    // The view over the client window, whose sub-views are the document windows (not counted),
    // or null; the front and next windows look among them first.
    CView* ClientContainer() const { return clientContainer; }
    void SetClientContainer(CView* view) { clientContainer = view; }
    // The desktop's own frame view (not a window of its own; stays at quit), or null.
    CView* FrameView() const { return frameView; }
    void SetFrameView(CView* view) { frameView = view; }
    // Closes every window and removes the other sub-views but the frame view.
    void CloseAllWindows();

    // The factors from user-interface points to screen pixels (16.16 fixed each; one is
    // 0x10000). Templates scale their dimensions by them.
    static void GetUIPointToPixel(Sorvex::TPoint<int32_t>* factors);
    // Sets them (the display layer, and tests); factors of 0 or less are refused and leave 1.0.
    static void SetUIPointToPixel(int32_t x, int32_t y);

private:
    HWND clientWindow = nullptr;
    CView* clientContainer = nullptr; // not counted
    CView* frameView = nullptr;       // not counted

    // ---- The mouse cursor ----
public:
    // Shows a cursor: with options bit kCursorStandard `number` is a standard cursor's number;
    // otherwise 0 is the arrow, 1 the text cursor and any other number the 'CURS' resource of
    // that id in the domain (the arrow when it is missing or unusable).
    void SetCursor(int16_t number, CDomain* domain, uint16_t options);
    // The arrow; the cursor last set is forgotten.
    void SetStdCursor();
    // The number and domain last given to SetCursor (0 and null after SetStdCursor).
    int16_t CursorNumber() const { return cursorNumber; }
    CDomain* CursorDomain() const { return cursorDomain; }

private:
    int16_t cursorNumber = 0;
    CDomain* cursorDomain = nullptr;
    // The last cursor made from a resource, kept for the next request of the same one.
    HCURSOR madeCursor = nullptr;
    int16_t madeNumber = 0;
    CDomain* madeDomain = nullptr;
    // ---- Windows that targets ask for ----
public:
    // The top modal window; the front window that is not modal; the front document window;
    // the window the target-window targeteer names. Null when there is none; not counted.
    CWindow* ModalWindow();
    CWindow* ModelessFrontWindow();
    CWindow* FrontDocumentWindow();
    CWindow* ModelessTargetWindow();
    // The next shown window behind `window` (with `documentsOnly`, the next document window);
    // null after the last or when `window` is not on the desktop. Not counted.
    CWindow* NextWindow(CWindow* window, int32_t documentsOnly);
    // Brings the document window to the front of the desktop and selects it; nothing for a
    // window that is no document window of the desktop.
    void MakeFrontDocuWindow(CWindow* window);

    // ---- What the windows tell and ask the desktop ----
public:
    // A user-interface window (kinds 51 to 100) was shown or hidden: the number of those shown.
    void FixUIWindows(CWindow* window, bool visible);
    int32_t ShownUIWindows() const { return shownUIWindows; }
    // A window's title changed (the Window menu reads the titles when it opens).
    void TitleChanged(CWindow* window);
    // Brackets around a change of the windows' state: the start waits for a thread that is
    // changing them (the desktop's semaphore); the end reports change kNoticeWindowsState to
    // the desktop's observers, posted.
    void StartStateChange();
    void EndStateChange();
    // The window left for good: a window still among the desktop's sub-views leaves them.
    void RemoveWindow(CWindow* window);
    // The bounds windows are placed in: the primary screen's work area (16.16 fixed).
    void GetScreenBounds(TRect* out, int32_t screen, int32_t flags);
    // The next staggered place across (down) of a window of the extent: a step further for
    // each staggered window shown already, starting again before it would leave the screen.
    Fixed FindHStaggerPos(Fixed from, Fixed to, Fixed extent, int32_t flags, CWindow* window);
    Fixed FindVStaggerPos(Fixed from, Fixed to, Fixed extent, int32_t flags, CWindow* window);

private:
    Fixed StaggerPos(bool across, Fixed extent, CWindow* window);
    int32_t shownUIWindows = 0;

    // ---- The application window ----
public:
    // The window that serves main-thread requests and timers: the frame window once there is
    // one, else a hidden application window, made at the first ask on the main thread (by the
    // platform's maker; none without it). Null when there is none.
    HWND AppWindow();
    // The frame window (null: none yet).
    HWND FrameWindow() const { return frameWindow; }
    void SetFrameWindow(HWND window) { frameWindow = window; }
    // Makes the application frame once, through the platform's maker, and keeps it; its
    // window becomes the frame window. Nothing without a maker.
    void InitDesktop(int32_t showCommand);
    // The application frame (not counted), or null.
    CWindow* Frame() const { return frame; }
    // Lets the frame go (at quit, before the desktop): the frame window is forgotten.
    void ReleaseFrame();
    // At quit: closes every window and the frame, removes the sub-views and lets go of the
    // desktop's own reference (the desktop made by the start-up holds itself).
    void CloseDesktop();

private:
    // Destroys the hidden application window (on the main thread).
    void DestroyAppWindow();
    HWND frameWindow = nullptr;
    std::atomic<HWND> appWindow{nullptr};
    CWindow* frame = nullptr; // one reference
};

// The platform's maker of the hidden application window (on the main thread); answers null when
// it cannot make one. Answers the previous maker.
using TApplicationWindowMaker = HWND (*)();
TApplicationWindowMaker SetApplicationWindowMaker(TApplicationWindowMaker maker);

// ---- The application frame ----
// The platform's maker of the application frame: makes the frame window of the desktop, shown
// later with `showCommand`, and answers it with one reference (null: none made). Answers the
// previous maker.
using TDesktopFrameMaker = CWindow* (*)(CDesktop* desktop, int32_t showCommand);
TDesktopFrameMaker SetDesktopFrameMaker(TDesktopFrameMaker maker);
