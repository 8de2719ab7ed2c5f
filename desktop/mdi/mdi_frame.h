// The MDI frame and its document windows, so far the least that the mouse-reference mode needs:
// the frame view with its frame window, its client view over the "MDICLIENT" window and an
// update switch used round focus changes; the document window's implementation, which knows
// whether it is the active document window and shows itself; and the frame's check whether a
// document window may be activated now. Each window is driven by a window-procedure registry
// that the views hand out to the hooks of other parts.
#pragma once

#include "desktop/services/frame_window_class.h"
#include "desktop/mdi/mdi_child_window.h"
#include "desktop/windows/win_sorvex_window.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "runtime/application/actors/context_target.h"
#include "ui/views/container.h"
#include "ui/views/windows/window.h"

#include <cstdint>

namespace Sorvex::Win {
class XWinMouseHookService;
}
namespace Sorvex {
class IAxisConstraints;
class ILayoutResults;
class IMutableDictionary;
} // namespace Sorvex
class CDesktop;
class CDockingView;
class CStr;
class CStatusbar;
struct HELPINFO;
struct TResSpec;

constexpr uint32_t kCMDIFrameClassTag = 0x22A842;
constexpr uint32_t kCMDIFrameContextTargetClassTag = 0x34C842;
// The frame's framework message that starts the platform's context-help mode.
constexpr uint32_t kContextHelpMsg = 0x22A810;

class CMDIFrame;
// The desktop's frame when it is the application frame, else null.
CMDIFrame* DesktopMDIFrame();
// While the program's frame is there, a save keeps the documents' open windows with them (their
// persistent-window entries and the thumbnail drawn from one); documents saved with no frame
// (converters, tests of the documents alone) keep to the documents' own steps.
void KeepDocumentWindowsOnSave(bool keep);
// WM_HELP reaching the window of `view`: the desktop's frame shows the balloon in context-help
// mode. False when there is no frame or the frame is not in the mode.
bool FrameHandlesHelp(CView* view, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The view over the frame's "MDICLIENT" window (the client container); its sub-views are the
// document windows. Its behaviour (CMDIClientImpl) makes and drives the window; the parts of
// its aggregate hear when document windows come and go.
class CMDIFrame;

class CMDIClientView final : public CContainer {
public:
    CMDIClientView();
    ~CMDIClientView() override;
    HWND ClientWindow() const { return clientWindow; }
    // The window the behaviour made.
    void Adopt(HWND window) { clientWindow = window; }
    void AddSubView(CView* view, CView* before, uint16_t flags) override;
    void RemoveSubView(CView* view, uint16_t flags) override;
    // The frame that names this container (null: none), told when the container goes.
    void SetFrame(CMDIFrame* named) { frame = named; }

protected:
    // The parts hear of document windows through NotifyParts alone.
    Sorvex::IViewNotification* AcquireSubViewNotification() override { return nullptr; }

private:
    // Tells the parts of the aggregate that a sub-view came (1) or went (2).
    void NotifyParts(int32_t what, CView* view);
    HWND clientWindow = nullptr;
    CMDIFrame* frame = nullptr; // no reference: the frame forgets the container first or is told
};

// The frame's context target: a context target of its own class that does what every context
// target does.
class CMDIFrameContextTarget final : public CContextTarget {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    using CContextTarget::CContextTarget;
};

class CMDIFrame : public CWindow {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterProcedureMethods(); }
    TClass* Class() const override { return &sClass; }

    explicit CMDIFrame(const CObject* owner = nullptr);
    ~CMDIFrame() override;

    // ---- The application frame: creation, children, layout, placement ----
    // The keys of the frame dictionary, in the order of the frame's key atoms.
    enum EFrameKey : int32_t {
        kKeyMDI,
        kKeyScreenIndex,
        kKeyLeftBorder,
        kKeyTopBorder,
        kKeyRightBorder,
        kKeyBottomBorder,
        kKeyIsMaximized,
        kKeyIsChildsMaximized,
        kFrameKeyCount
    };
    static constexpr int8_t kFrameWindowKind = 70;
    // The view tag of the container that holds the MDI client.
    static constexpr uint32_t kClientContainerTag = 0x22A817;
    // The window style of the frame: an overlapped window that clips its children, not visible
    // yet; on the taskbar.
    static constexpr uint32_t kFrameStyle = 0x02CF0000;
    static constexpr uint32_t kFrameExStyle = 0x00040000;
    // The size of the frame window until it is first shown.
    static constexpr int32_t kInitialFrameSize = 100;

    // The desktop's one frame, owned by the desktop: window kind 70, the key atoms made and the
    // frame dictionary opened under "MDI" in the preferences (made when missing; without the
    // preferences a free-standing dictionary; neither: 0x80041018).
    explicit CMDIFrame(CDesktop* desktop);
    // Keeps the show command for the first showing, joins `parent` when given and makes the
    // window with its children; registers the mouse-hook service and the frame with the
    // application (0x80041018 without a service registry).
    void InitFrame(CView* parent, int32_t showCommand);
    // The hidden frame window, titled with the application's standard name 2, with the MDI
    // client, the docking areas, the status bar and the menu bar.
    void MakeFrameWindow(CView* parent);
    // Makes the frame window of the style at `rect` (screen pixels) with its registry; without
    // a window 0x80041018.
    void CreateFrameWindow(const RECT& rect, const char16_t* title, uint32_t style,
                           uint32_t exStyle);
    // The client container (the view over the MDI client), the four docking areas and the
    // status bar; each made once.
    void BuildChildren();
    // The view over a new MDI client window of the frame window (once).
    void MakeClient();
    // The client container's behaviour, which makes the MDI client window in the frame window;
    // answers the window (null: none made).
    HWND MakeClientWindow(CMDIClientView* container);
    CView* ClientContainer() const;
    // The frame forgets its client container: the container goes (a closing frame removes every
    // sub-view at once), is removed, or the frame goes. The frame names it without a reference.
    void ClientViewGone(CMDIClientView* view);
    // The docking area of a side (0 left, 1 top, 2 right, 3 bottom); null for another side.
    CDockingView* DockingView(int32_t side) const;
    // The first docking area, in side order, that holds the point (frame coordinates); the
    // left and right ones only with `leftRight`, the top and bottom ones only with
    // `topBottom`. With a reference; null for none.
    CDockingView* DockingViewAt(const TPoint& point, bool leftRight, bool topBottom);
    CStatusbar* Statusbar() const { return statusBar; }
    // Places the children in a content area of width × height pixels: the top area at the top,
    // the status bar at the bottom with the bottom area above it, the left and right areas in
    // the band between, the client container in what remains.
    void LayoutChildren(float width, float height);
    // The frame window's client size laid out again.
    void LayoutToWindow();

    // The normal rectangle in screen pixels from the stored placement.
    void CalcNormalRect(RECT* out);
    // Writes the screen and the border fractions of the window's normal rectangle; nothing
    // without a window or placement.
    void SavePlacement();
    // Shows the window with the stored placement once the frame is shown and not hidden;
    // hides it otherwise.
    void FixVisibility();
    // false hides once more; true undoes one hiding (nothing at 0).
    void Hide(bool show);
    int16_t HideCount() const { return hideCount; }
    int32_t ShowCommand() const { return showCommand; }
    bool DictionaryIsNew() const { return dictionaryIsNew; }
    // The frame dictionary (not counted) and the atom of a key.
    Sorvex::IMutableDictionary* FrameDictionary() const { return frameDictionary; }
    uint32_t Key(EFrameKey key) const { return keys[key]; }
    // "IsMaximized" (default true), and its record, which the window keeps up to date.
    bool IsMaximizedStored();
    void SetMaximizedStored(bool maximized);
    // "IsChildsMaximized" (default true); changing it suspends the back buffers of the document
    // windows behind the active one.
    bool ChildsMaximized();
    void SetChildsMaximized(bool maximized);
    // The caption, frame and menu heights of the system, and the outer rectangle of a client
    // rectangle.
    void ReadMetrics();
    void AddBorders(RECT* rect);

    // Codes 0 and 1 add and take one from the low counter, 2 and 3 sixteen (the high one);
    // others do nothing.
    void AdjustNestingCounts(int32_t code);

    // Elements of the frame: windows by index (handed to the desktop); the name of a window.
    int32_t TokenAccessor(int32_t request, void* params) override;
    bool HasFeature(uint32_t feature) override;
    // The frame's framework messages: the close query is refused, a hit names the frame.
    static void RegisterFrameMessages();

    // The title: the window's text once there is a window, else kept until there is one.
    void SetTitle(const CStr& title) override;
    // The title into `into` (null: a new string with one reference).
    CStr* GetTitle(CStr* into);
    // The window's text (ISorvexDisplayTitle); nothing and null without a window.
    void SetDisplayTitle(const CStr& title);
    CStr* GetDisplayTitle(CStr* into);
    // Whether the frame window is the active window; never while the program is in the
    // background.
    bool InFront();
    // Shows the frame and has the main thread activate its window.
    void Select();
    // The framework window of the client's active document window, else the frame; with a
    // reference.
    CWindow* AcquireActiveWindow();
    // The interfaces the frame answers of its own: its view management, display title and
    // window access (with a reference), else null.
    IVLUnknown* AcquireFramePart(const TGUID& iid);
    // Forgets the parts; the target globals let go of the frame's access first.
    void DeleteFrameParts();
    // The frame's own table of window operations becomes the window's implementation.
    void InstallOwnImplementation();
    // A fixed size from a layout pass lays the children out in it; a measure keeps the sizes
    // asked.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // Views added below learn that the frame has a native window.
    THierachyInfo* CollectHierachyInfo(uint16_t flag, THierachyInfo* info) override;
    // A view that is no sub-view is left alone; the client container taken out is forgotten.
    void RemoveSubView(CView* view, uint16_t flags) override;

    // ---- The frame's own window side ----
    // The frame's ISorvexWindowAccess (not counted): what the application's target globals
    // hold while the frame is the target window.
    Sorvex::Win::ISorvexWindowAccess* WindowAccess();
    // The 'cicn' resource becomes the frame window's small icon (kept once the window exists);
    // a missing or unreadable resource leaves the icon as it was.
    void SetWindowIcon(const TResSpec* spec);
    HICON Icon() const { return icon; }
    void AdoptWinWindow(HWND window) { SetWinWindow(window); }
    // The frame takes the application's target for a docked palette that holds a target: it
    // deactivates the window in front and becomes the front and target window itself.
    void BecomeActive();
    // Gives the target up again (nothing unless the frame is active).
    void Deactivate();
    bool IsActive() const { return isActive; }
    // The end of the frame's window: its mouse hooks withdrawn, the target globals forgotten,
    // the menu bar and the window destroyed.
    void DisposeWindow();

    // Kind 3: the frame's non-client insets; kind 5: the outer window rectangle; others as
    // every view answers.
    void SizeInfo(int16_t kind, TRect* out) override;
    // Between the client area and the outer window, the menu bar measured once there is a
    // window.
    void ConvertFrame(TRect* rect, bool toOuter) override;
    // A platform rectangle (screen pixels) to the frame's frame and back.
    void ConvertPlfmFrame(TRect* rect, RECT* platform, bool fromPlatform);
    // The point of a WM_SIZE (message 5) as a 16.16 size, of a WM_MOVE (3) as a 16.16 point.
    void WMSizeMoveToView(const POINT* point, ::TPoint* out, int32_t message);

    // The milieu of the active document window into `out`; null when there is none.
    uint32_t* Milieu(uint32_t* out);
    // The layout's measure of the frame: 200 × 300 when the preferred size is asked, else the
    // sizes given; laying it out places the children.
    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                     Sorvex::IAxisConstraints* axis, bool wantMaximal,
                     Sorvex::ILayoutResults* results);
    // Becoming visible, views of the frame whose layout is dirty are laid out at once.
    void VisibilityWillChange(bool visible);

    // ---- The older persistent window list ----
    // With code 41 the record's maximised states come into the frame dictionary first.
    void FlattenExtra(int16_t code, void* data) override;
    // The frame's own window side answers the size and position of its outer rectangle on
    // the desktop, and writes its placement on the screens (saving only).
    using CWindow::PersistentInfo;
    void PersistentInfo(TIntPoint* size, bool* sizeValid, TWindowPos* pos, bool* posValid);
    using CWindow::FlattenGeometry;
    void FlattenGeometry(bool restore, TWindowFlattenPB* pb);
    // The first start's normal rectangle from the older list's record (screen pixels); false
    // when there is no record to take it from.
    bool NormalRectFromPersList(RECT* out);

private:
    bool isActive = false;
    HICON icon = nullptr; // owned

    int8_t showCommand = kShowNormalCommand;
    bool dictionaryIsNew = true;
    int16_t hideCount = 0;
    bool destroying = false;
    bool keepsDocumentWindows = false; // the desktop's frame, which made saves keep windows
    uint32_t keys[kFrameKeyCount] = {};
    // caption height, horizontal and vertical frame width, menu-bar height
    uint8_t metrics[4] = {};
    Sorvex::IMutableDictionary* frameDictionary = nullptr; // one reference
    CDockingView* dockingViews[4] = {};                    // one reference each
    CStatusbar* statusBar = nullptr;                       // one reference
    static constexpr int8_t kShowNormalCommand = 1;
    void OpenFrameDictionary();
    CStr* pendingTitle = nullptr; // owned
    class XFrameParts;
    XFrameParts* parts = nullptr; // owned; made on first ask

public:
    // Makes the frame window (shown at `rect`, screen points) with its registry and the MDI
    // client with its view; registers both window classes on first use.
    void CreateFrameWindow(const RECT& rect, const char16_t* title);
    // Destroys the frame window and the client.
    void DestroyFrameWindow();
    HWND FrameWindow() const { return WinWindow(); }
    CMDIClientView* ClientView() const { return clientView; }
    HWND ClientWindow() const { return clientView ? clientView->ClientWindow() : nullptr; }

    // The update switch: updates of the frame are off from the first SetFrameUpdate(false) to
    // the matching SetFrameUpdate(true).
    void SetFrameUpdate(bool on);
    bool FrameUpdatesOn() const { return updatesOff == 0; }
    // How often updates were switched off (tests).
    int32_t UpdateSuspensions() const { return suspensions; }

    // Whether the document window may become active now: only while the frame activates it
    // itself.
    bool AllowsChildActivation(HWND child) const { return child && child == activating; }
    // Activates the document window through the client, allowing the activation.
    void ActivateChild(HWND child);

    // Makes the mouse-hook service of the program and registers it (at desktop set-up); the
    // end withdraws it.
    void SetUpMouseHookService();
    void EndMouseHookService();

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

private:
    CMDIClientView* clientView = nullptr;                   // a sub-view (counted by the hierarchy)
    Sorvex::Win::XMDIFrameProcRegistry* registry = nullptr; // own reference
    Sorvex::Win::XWinMouseHookService* mouseHooks = nullptr; // own reference
    int32_t updatesOff = 0;
    int32_t suspensions = 0;
    HWND activating = nullptr;

    // ---- the frame window's procedure ----
public:
    // The registry that drives the frame window, with the frame's own procedure as its first,
    // borrowed hook for the frame's messages (one reference of its own).
    Sorvex::Win::XMDIFrameProcRegistry* MakeFrameProcRegistry();
    // The frame window's procedure: the frame's own window work, the work that other program
    // threads have the main thread do (0x8023, 0x8024, 0x8026, 0x8028), and the notifications
    // handed back to the controls that sent them (0x8001, 0x8018).
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context);
    Sorvex::Win::IWindowProc* OwnWindowProc() { return &windowProc; }

    // Capture mode: 0 none, 1 the cursor hidden under the frame's capture, 2 the same and
    // clicks passed on to the window under them. The procedure ends it when the mouse moves
    // or the capture is lost.
    void SetCaptureMode(int32_t mode);
    int32_t CaptureMode() const { return captureMode; }
    POINT CaptureStart() const { return captureStart; }
    // In mode 2 the click goes to the window under it, in that window's client coordinates,
    // and its answer comes back; the capture is released.
    LRESULT ForwardCapturedClick(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

    // The nesting byte: two 4-bit counters, the low one for focus changes made on the frame's
    // behalf, the high one for a floating window's caption drag; while not 0 the caption keeps
    // its active look.
    // Context help: while the platform's context-help loop runs for the frame (from
    // kContextHelpMsg or the window's context-help system command) the mode is on.
    bool ContextHelpMode() const { return contextHelpMode; }
    // Keeps the frame's context-help mode on while it lives, around the context-help loop of the
    // frame or of another of the program's windows; nothing without a frame.
    class TContextHelpScope {
    public:
        explicit TContextHelpScope(CMDIFrame* frame);
        ~TContextHelpScope();
        TContextHelpScope(const TContextHelpScope&) = delete;
        TContextHelpScope& operator=(const TContextHelpScope&) = delete;

    private:
        CMDIFrame* frame;
        bool was = false;
    };
    // Drops a pending help key, then runs the context-help loop of the frame window.
    void RunContextHelp();
    // WM_HELP for a view's window: outside context-help mode false; a missing record
    // 0x80041018; else the balloon of the view under the record's point shows (false when the
    // view's window has no parent).
    bool HandleHelp(CView* view, WPARAM wParam, const HELPINFO* info, LRESULT* result);
    // The balloon of the deepest view under `point` (the view's coordinates), or of the view
    // itself at its centre without a point; `screen`, when given, is the point on the screen.
    void ShowHelpAt(CView* view, const ::TPoint* point, const POINT* screen = nullptr);
    // The balloon with the text (nothing without one) and the title, next to the anchor (global
    // coordinates; null: the cursor).
    void ShowHelpDescription(const CStr* text, const CStr* title, const ::TPoint* anchor);

    uint8_t NestingCounts() const { return nestingCounts; }
    void SetNestingCounts(uint8_t counts) { nestingCounts = counts; }
    bool CaptionActive() const { return captionActive; }
    bool HasDropTarget() const { return dropTarget != nullptr; }

    // Documents dragged onto the frame: the frame takes them, and the drag may not move them;
    // the drop (DropMsg) posts the application an Open message for each item.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // The framework messages of the procedure's side (DropMsg), registered with the class.
    static void RegisterProcedureMethods();

    // Guard flag of the frame's own location and size changes: while it is set the window's
    // WM_MOVE and WM_SIZE are not taken back into the view.
    static constexpr uint16_t kGuardOwnPlacement = 0x0008;
    uint16_t GuardFlags() const { return guardFlags; }
    void SetGuardFlags(uint16_t bits, bool on) {
        guardFlags = static_cast<uint16_t>(on ? guardFlags | bits : guardFlags & ~bits);
    }

private:
    // The frame's procedure as a hook of its registry; it counts nothing, since the frame
    // owns the registry and destroys its window before letting the registry go.
    class XFrameWindowProc final : public Sorvex::Win::IWindowProc {
    public:
        explicit XFrameWindowProc(CMDIFrame* f) : frame(f) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override;
        int32_t AddRef() override { return 1; }
        int32_t Release() override { return 1; }
        int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                           LRESULT* result, Sorvex::Win::TWindowProcContext* context) override {
            return frame->WindowProc(window, message, wParam, lParam, result, context);
        }

    private:
        CMDIFrame* frame;
    };
    int32_t ReflectToControl(HWND control, uint32_t message, WPARAM wParam, LPARAM lParam,
                             LRESULT* result);
    int32_t MouseMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                         LRESULT* result);
    int32_t SessionMessage(HWND window, uint32_t message, LRESULT* result);
    // The messages the frame hands to the program's services: typed characters, the context
    // menu, a caption click under a temporary selection, the keyboard's language, the
    // system's settings and colours, the mouse wheel.
    int32_t ServiceMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                           LRESULT* result);
    int32_t ContextMenuMessage(LPARAM lParam);
    int32_t WheelMessage(WPARAM wParam);
    void SystemColoursChanged();
    void NoteModifierKey(WPARAM key, bool down);
    void FrameWindowCreated(HWND window);
    void FrameWindowDestroyed(HWND window);
    // WM_MOVE, WM_SIZE and WM_WINDOWPOSCHANGED: the window's place and size taken into the view.
    int32_t PlacementMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    // A frame moved so that less than 4 x 4 pixels of it show on any screen comes back into the
    // work area of the screen nearest to it (its left and top edges first).
    void KeepOnScreen(HWND window);
    // The view takes the content size (16.16) of its window and lays its children out in it.
    void TakeContentSize(const ::TPoint& size);
    // SavePlacement for the window being destroyed, which the frame may have let go already.
    void SavePlacementOf(HWND window);

    // The drop target registered for the frame window while it exists (owned).
    class TFrameDrop;

    XFrameWindowProc windowProc{this};
    TFrameDrop* dropTarget = nullptr;
    POINT captureStart{};
    uint8_t captureMode = 0;
    uint8_t nestingCounts = 0;
    bool captionActive = false;
    bool contextHelpMode = false;
    uint16_t guardFlags = 0;
};
