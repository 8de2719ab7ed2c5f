// CDesktop (gDesktop): the view that holds all windows of the program. It answers the front
// window and whether a modal window is open, keeps the factors from user-interface points to
// screen pixels, and serves the event loop's questions about windows (it installs the
// runtime's desktop hooks).
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/resource_spec.h"
#include "core/numeric/pp_point.h"
#include "graphics/values/ink.h"
#include "host/window/window_types.h"
#include "ui/views/container.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CDomain;
class CObjectList;
class CStr;
class CWindow;
class IWindowZOrder;
struct TTokDescribeParams;
struct TTokGetElementParams;

// A token asked the desktop for an element that is not a window.
constexpr int32_t kStatusNotAWindowElement = static_cast<int32_t>(0x8007D058);

constexpr uint32_t kCDesktopClassTag = ClassId(205);
// SetCursor option: the number is a standard cursor's.
constexpr uint16_t kCursorStandard = 0x0001;
// Cursor resources: 'CURS', 32 x 32 pixels.
constexpr uint32_t kResTypeCursor = ResType("CURS");
constexpr int32_t kCursorResourceSize = 260;
// The change the desktop reports when a change of its windows' state ended.
constexpr uint32_t kNoticeWindowsState = 0x66819;
// Marker entries of the Window menu's list: its head, and the separator between the windows with
// a document and those without.
constexpr uintptr_t kWindowListHead = 3;
constexpr uintptr_t kWindowListSeparator = 0;
// Entry properties of the Window menu's list: the window object and its title.
constexpr uint32_t kPropWindowListWindow = 0x6A01A;
constexpr uint32_t kPropWindowListTitle = 0x6A03A;
// The part of a staggered window that stays visible, and the step without a title bar.
constexpr int32_t kStaggerKeepVisible = 150;
constexpr int32_t kStaggerDefaultStep = 16;
// A window shows on a screen when this many pixels of it lie in the work area, across and down.
constexpr int32_t kDragAreaVisible = 4;
// The string list and text of the primary screen's name.
constexpr int16_t kDesktopStringList = 700;
constexpr int32_t kTextPrimaryScreen = 93;

// Who hears of changes of the Window menu's list: an entry's property changed at a 1-based index
// (the title, kPropWindowListTitle), or the list changed as a whole (index 0).
// The system inks that the desktop keeps beside kInkHilite, kDisableInk and kInkBtnFace.
extern RInk kInkHiliteText;
extern RInk kInkWindowText;
extern RInk kInkWindowBackground;
extern RInk kInkWindowFrame;
extern RInk kInkBtnHilite;
extern RInk kInkBtnShadow;
extern RInk kInk3DLight;
extern RInk kInkBtnText;

class IWindowListObserver {
public:
    virtual void WindowListChanged(int32_t index, uint32_t property) = 0;

protected:
    ~IWindowListObserver() = default;
};

// Moves `r` by the least amount that brings its left (else right) and top (else bottom) edges
// inside `bounds`.
void NudgeRectInRect(const TRect& bounds, TRect* r);

class CDesktop : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Becomes gDesktop when there is none; its next actor is the application. Its window order
    // comes from the constructor list (class kCDesktopClassTag, the desktop the sender), else
    // from the desktop's platform part, else the desktop's own order over its sub-views; without
    // any it throws kStatusNoWindowZOrder.
    explicit CDesktop(const CObject* owner = nullptr);
    ~CDesktop() override;

    // Whether a desktop may fall back on its own window order (true by default); answers the
    // previous setting. A platform that must give the order (and tests) turn it off.
    static bool AllowOwnWindowOrder(bool allowed);
    // The window order the desktop asks (not counted), null once the desktop closed.
    IWindowZOrder* WindowZOrder() const { return zOrder; }
    // The desktop's own order over its sub-views (not counted): what a platform part answers
    // where the window manager tells nothing.
    IWindowZOrder* OwnWindowOrder() const { return ownOrder; }

    // The top modal window, else the front window that is not modal; null when there is none.
    CWindow* FrontWindow();
    // The modal window's modality (0: no modal window).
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

    // Gives the system inks the display's system colours (each 8-bit channel c widened to
    // c × 257); the desktop does it when it is made, the frame again when the colours change.
    static void SetSystemInks();
    // Hides the mouse cursor until the mouse next moves (while the user types).
    static void ObscureCursor(bool);
    // Drops the records of the system inks that only the desktop sets (at shut-down).
    static void ReleaseSystemInks();

private:
    void FindWindowZOrder();
    void DropWindowZOrder();
    CWindow* Borrowed(CWindow* (IWindowZOrder::*which)());
    IWindowZOrder* zOrder = nullptr;
    bool zOrderCounted = false;        // an order of the desktop's own aggregate is held uncounted
    IWindowZOrder* ownOrder = nullptr; // one reference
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
    // The number, domain and options last given to SetCursor (0, null and 0 after
    // SetStdCursor).
    int16_t CursorNumber() const { return cursorNumber; }
    CDomain* CursorDomain() const { return cursorDomain; }
    uint16_t CursorOptions() const { return cursorOptions; }

private:
    int16_t cursorNumber = 0;
    CDomain* cursorDomain = nullptr;
    uint16_t cursorOptions = 0;
    // The last cursor made from a resource, kept for the next request of the same one.
    HCURSOR madeCursor = nullptr;
    int16_t madeNumber = 0;
    CDomain* madeDomain = nullptr;
    // ---- Windows that targets ask for ----
public:
    // The top modal window; the front window that is not modal; the front document window;
    // the window of the target's context target (all from the window order); the window the
    // target-window targeteer names. Null when there is none; not counted.
    CWindow* ModalWindow();
    CWindow* ModelessFrontWindow();
    CWindow* FrontDocumentWindow();
    CWindow* TargetOfTarget();
    CWindow* ModelessTargetWindow();
    // The next shown window behind `window` (with `documentsOnly`, the next document window);
    // null after the last or when `window` is not on the desktop. Not counted.
    CWindow* NextWindow(CWindow* window, int32_t documentsOnly);
    // Makes the window the front document window through the window order (the desktop's own
    // brings a document window of the desktop or of the frame's client to the front and
    // selects it).
    void MakeFrontDocuWindow(CWindow* window);

    // Token requests: the desktop's elements are its windows by index, described by title.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // Resolves an element request on the desktop (null: none, no windows): an element class
    // other than the window's throws kStatusNotAWindowElement, a key form other than 'indx'
    // 0x8007D038, an index past the shown windows (front-most first) 0x8007D048; the result
    // gets the window's token.
    static void ResolveWindowElement(CDesktop* desktop, TTokGetElementParams* element);
    // Describes a window element for a script: window class, key form 'name', the title.
    static void DescribeWindowElement(TTokDescribeParams* describe, const CStr& title);

    // ---- What the windows tell and ask the desktop ----
public:
    // A user-interface window (kinds 51 to 100) was shown or hidden: the number of those shown,
    // and the Window menu's list: a shown window of the frame's client (or of the desktop when
    // there is no client) enters it in order, a hidden one leaves it.
    void FixUIWindows(CWindow* window, bool visible);
    int32_t ShownUIWindows() const { return shownUIWindows; }
    // The Window menu's list: the head marker, the windows with a document ordered by the
    // documents' names and then their titles, the separator, the windows without a document by
    // title. Empty when no window is listed.
    const std::vector<uintptr_t>& WindowList() const { return windowList; }
    // The listed windows in menu order (not counted).
    std::vector<CWindow*> WindowMenuWindows() const;
    // The window's 1-based index in the list, 0 when it is not listed.
    int32_t WindowListIndex(const CWindow* window) const;
    void SetWindowListObserver(IWindowListObserver* observer) { listObserver = observer; }
    IWindowListObserver* WindowListObserver() const { return listObserver; }
    // A window's title changed: a listed window takes its new place and the observer hears of
    // property kPropWindowListTitle at its index.
    void TitleChanged(CWindow* window);
    // The open windows of kinds 1 to 100, and their number (front-most first; not counted).
    std::vector<CWindow*> OpenWindows();
    int32_t WindowCount() { return static_cast<int32_t>(OpenWindows().size()); }
    // The list the window collection is built on (kept empty: the collection asks the desktop).
    CObjectList* WindowObjList();
    // The collection of the windows, with a reference for the caller.
    CObject* AcquireWindowCollection();
    // Brackets around a change of the windows' state: the start waits for a thread that is
    // changing them (the desktop's semaphore); the end reports change kNoticeWindowsState to
    // the desktop's observers, posted.
    void StartStateChange();
    void EndStateChange();
    // The window left for good: a window still among the desktop's sub-views leaves them.
    void RemoveWindow(CWindow* window);
    // The next staggered place across (down) from `x` of a window in the band that starts
    // `bandTop` below the document area's top and is `bandHeight` high (to the area's bottom
    // when 0 or less): a step of the title-bar height further while a document window's left
    // (top) edge lies within a step of it in the band; near the area's edge less 150 pixels the
    // step halves down to one pixel.
    Fixed FindHStaggerPos(Fixed x, Fixed bandTop, Fixed bandHeight, int32_t screen,
                          CWindow* window);
    Fixed FindVStaggerPos(Fixed y, Fixed bandLeft, Fixed bandWidth, int32_t screen,
                          CWindow* window);
    // The step (the window's title-bar height; kStaggerDefaultStep pixels without a window or
    // a title bar) and the part kept visible.
    void StaggerInfo(CWindow* window, Fixed* step, Fixed* keepVisible);
    // The area of the document windows: the frame's client, else the primary work area.
    bool DocuWindowArea(TRect* out);
    // The handler of the close question: the desktop declines (0x8003B038).
    int32_t CloseQuery(TMessage* message);

private:
    Fixed StaggerPos(bool across, Fixed from, Fixed bandStart, Fixed bandExtent, CWindow* window);
    // Window-list order: 1 equal, 2 `a` first, 4 `b` first.
    static uint16_t CompareListEntries(uintptr_t a, uintptr_t b);
    void InsertListed(CWindow* window);
    void RemoveListed(CWindow* window);
    int32_t shownUIWindows = 0;
    std::vector<uintptr_t> windowList;
    IWindowListObserver* listObserver = nullptr;
    CObjectList* windowObjects = nullptr; // owned

    // ---- Screens ----
public:
    // The number of screens, at least 1; screen 1 is the primary one, then the others in the
    // host's order. Numbers of 0 or less mean 1.
    int32_t MaxScreenIndex();
    bool DoesScreenExist(int32_t screen);
    // The screen's bounds or work area (16.16 fixed); null when it does not exist. Between
    // WillChangeBounds and EndBoundsChange a remembered work area is answered.
    TRect* GetScreenBounds(TRect* out, int32_t screen, int32_t workArea);
    // Brackets around a change of screen bounds: the start remembers the screen's work area
    // (once per screen) and raises the depth; the end lowers it and forgets them all at 0.
    void WillChangeBounds(int32_t screen);
    void EndBoundsChange();
    // "1 - " and the primary screen's text for screen 1, the number for the others; null when
    // the screen does not exist. A new string when `out` is null.
    CStr* GetDeviceName(int32_t screen, CStr* out);
    // The screen nearest to the rectangle, its work area in `bounds`.
    int32_t WindowScreen(const TRect& r, TRect* bounds);
    // False when 4 x 4 pixels of `r` show in some screen's work area; else `r` is moved into
    // the given screen's work area and the answer is true.
    bool TestDragArea(TRect* r, int32_t screen);

private:
    struct TSavedBounds {
        int32_t screen;
        TRect work;
    };
    std::vector<TSavedBounds> savedBounds;
    int8_t boundsChangeDepth = 0;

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
    // The frame tells the desktop that it goes: the desktop forgets it, its window and its
    // client, without letting go of a reference, so that nothing reads it afterwards.
    void FrameGone(CWindow* gone);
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
