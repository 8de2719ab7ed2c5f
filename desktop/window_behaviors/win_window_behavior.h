// CWinWindowBehavior: the behaviour of a view that has a native window of its own. It joins the
// view's aggregate and answers the view's window-side interfaces; it makes the window (the kind
// comes from a subclass), keeps view and window in step both ways (place, size, visibility,
// title, z-order among siblings), converts between window pixels and view coordinates, and
// works out whether the window's drawing goes through a back buffer (its own or an
// ancestor's).
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/focus/window_access.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/view_behavior.h"
#include "ui/views/view_interfaces.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct THostDeferBatch;
class CStr;
class CView;
class TSorvexDropTarget;
class XWinBackBuffer;
class XWinMouseInRegionWatcher;

constexpr uint32_t kCWinWindowBehaviorClassTag = 0x339042;

// Bits of moveFlags: the window must not be moved from the view.
constexpr uint8_t kMoveFlagDontMoveWindow = 0x08;
// Bits of stateFlags.
constexpr uint8_t kWinStateAcceptsDrops = 0x04;
constexpr uint8_t kWinStateRepaintPending = 0x08;
constexpr uint8_t kWinStateBuffered = 0x10;
constexpr uint8_t kWinStateNotBuffered = 0x20;
constexpr uint8_t kWinStatePopUp = 0x40;
constexpr uint8_t kWinStateDispatchesMouseDowns = 0x80;

// Platform flags of a view: it holds native child windows; it decides where wrappers go.
constexpr uint16_t kPlatformHasWinChildren = 0x1000;
constexpr uint16_t kPlatformWrapperPlace = 0x2000;

// The view-behaviour draw pass of a window drawn into a back buffer: the view's contents pass.
constexpr uint16_t kPassBackBuffer = 0x4000;

// Delta bits the behaviour looks at.
constexpr uint16_t kDeltaWholeRepaint = 0x4000;
constexpr uint16_t kDeltaNotForWindow = 0x2000;

// Flags of every window move from the view: no z-order, no activation, no owner z-order.
constexpr uint32_t kPositionWindowFlags = 0x214;
// Showing and hiding a window without moving it.
constexpr uint32_t kShowWindowFlags = 0x257;
constexpr uint32_t kHideWindowFlags = 0x297;

// The hierarchy-information record of a view's native window: the view and the window.
constexpr uint32_t kHierInfoWindowTag = 0x339017;

// The z-order bound a sibling level never reaches.
constexpr int32_t kLevelBoundStart = 1000;

class CWinWindowBehavior : public CViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CWinWindowBehavior(const CObject* owner = nullptr);
    // Over `view`; with `outer` (the view's aggregate) the behaviour joins it as a member
    // (missing IAggregate: the missing-interface exception).
    CWinWindowBehavior(const CObject* view, int32_t unused, IVLUnknown* outer);
    ~CWinWindowBehavior() override;

    // Through the aggregate when the behaviour has one.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;
    // The behaviour's own answers: its six interfaces, null for ICObject, else the object's.
    virtual IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount);
    IVLUnknown* InnerAcquireInterface(const TGUID& iid, bool* ownCount) {
        return DoAcquireInterface(iid, ownCount);
    }
    Sorvex::IAggregateeUnknown* InnerUnknown() { return &aggregateeUnknown; }

    // The aggregate the behaviour belongs to (not counted), or null; its registries join it.
    IVLUnknown* Aggregate() const { return aggregate; }
    void SetAggregate(IVLUnknown* outer) { aggregate = outer; }
    // The behaviour's hook: counts on the aggregate (on the behaviour without one).
    Sorvex::Win::IWindowProc* OwnWindowProc() { return &windowProc; }
    // The messages the behaviour's hook wants, in the registry's order.
    static std::span<const uint32_t> RegistryMessages();

    // Attaches to the view; a view that wants double buffering gets a new back buffer, and the
    // superviews learn that they hold native windows.
    void AddTo(CActor* actor) override;
    // Draws the window into a back buffer (pass 0x4000 only) by having it print itself.
    void Draw(IFocus* focus, uint16_t pass) override;
    // The view's moves and resizes reach the window; answers 2.
    uint16_t DeltaNotification(CView* changed, uint16_t flags, TLayouter* layouter) override;
    // Adds the records of the view and of its window; answers false.
    bool CollectHierachyInfo(uint16_t flag, THierachyInfo** info) override;
    // Added under a native window: the windows are made (or the window re-parented); removed:
    // the window is hidden, disposed of: destroyed. Answers false.
    bool HierachyChange(THierachyInfo* info, int32_t mode) override;
    // Makes the wrappers and windows of the view's hierarchy under `parentView`'s window.
    void MakeWindowsUnder(CView* parentView);

    // A standard multi registry (multi) or a single one over the default procedure, joined to
    // the aggregate (none: 0x80041018; without IAggregate the missing-interface exception),
    // with the behaviour's hook borrowed first; InstallMessages may add messages. Answers the
    // registry's IWindowProcRegistry with one reference (counting on the aggregate).
    Sorvex::Win::IWindowProcRegistry* CreateWindowProcRegistry(WNDPROC defaultProc, bool multi);
    // Makes the native window under `parentView`'s (none: 0x80041018) through a registry over
    // `defaultProc` when given, else subclassed afterwards. Null when creation failed.
    HWND MakeWinWindowW(const char16_t* windowClass, uint32_t style, uint32_t exStyle,
                        const CStr* title, CView* parentView, HMENU menuOrId, uint16_t flags,
                        WNDPROC defaultProc);
    // Adopts a window the framework did not make: a single registry without default procedure
    // subclasses it, and the window becomes the behaviour's.
    void SubClassWinWindow(HWND window, uint16_t flags);
    // Stores the window (null: forgets it), places it among its siblings by level unless
    // `keepZOrder`, and registers it for drops when it accepts them.
    void SetWinWindow(HWND window, bool keepZOrder = false);
    // Forgets the window without destroying it.
    void ClearWinWindow();
    // Runs CreateWinWindow on the main thread.
    void DoCreateWinWindow(CView* parentWinView);
    // The window's client position reaches the view; answers 2 when the view moved, else 0.
    uint16_t HandleMove(HWND window);

    void SetDontCallWinMoveWindow(bool on);
    // Also true while the parent window moves its children in one batch.
    bool DontCallWinMoveWindow();
    void SetCanContainWinChilds() {}
    void SetAcceptsDrops() { stateFlags |= kWinStateAcceptsDrops; }
    void ClearRepaintPending() { stateFlags &= static_cast<uint8_t>(~kWinStateRepaintPending); }
    bool IsUnderBackBuffer();
    void ComputeBufferPlacement();
    // The behaviour whose back buffer this window draws into (itself when it has one); null
    // when not buffered.
    CWinWindowBehavior* BackBufferOwner();
    XWinBackBuffer* BackBuffer() const { return backBuffer; }
    // Marks a screen rectangle (null: the window's own) invalid in the buffer this window draws
    // into, without asking for a render; nothing when not buffered.
    void InvalidateInBackBuffer(const RECT* rect);
    // The window's place and size in its parent's client pixels (a pop-up: screen pixels),
    // never negative; a child window needs `parentWinView` (0x80041018) with window access.
    void CalcFinalWinWindowBounds(CView* parentWinView, POINT* pos, POINT* size);

    // Opens and closes a batch in which the child windows' moves are applied together.
    void BeginDeferChildWindowPos(int32_t count);
    void EndDeferChildWindowPos();

    uint8_t MoveFlags() const { return moveFlags; }
    uint8_t StateFlags() const { return stateFlags; }
    uint8_t Level() const { return level; }
    void SetLevel(uint8_t l) { level = l; }
    bool ToolTipRegistered() const { return toolTipRegistered; }
    // The view's tool-tip text (its behaviours asked first, then the view itself, which may
    // take it from its command), or null when it has none.
    static CStr* AcquireToolTipText(CView* view);

    // ---- overridable operations ----
    // Makes the native window of the subclass's kind; a plain behaviour makes none.
    virtual void CreateWinWindow(CView* parentWinView);
    // Hides the window (`now` false) or destroys it.
    virtual void DestroyWinWindow(bool now);
    virtual void PositionWindow(POINT pos, POINT size, CView* deltaView, uint16_t deltaFlags,
                                bool noRedraw);
    // The nearest superview with window access, or null.
    virtual CView* GetParentWinWindow();
    // Adds messages to a registry the behaviour made; nothing here.
    virtual void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration);
    // The behaviour's window procedure: moves and sizes of the window reach the view, and
    // the window's end is noted.
    virtual int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                               LRESULT* result, Sorvex::Win::TWindowProcContext* context);

    // ---- window access ----
    HWND WinWindow() const { return winWindow; }
    virtual TPoint WinPosToViewPos(POINT point);
    virtual TIntPoint ViewPosToWinPos(TPoint point);
    virtual void WinWindowPosToViewPos(const POINT* pos, const POINT* size, TPoint* outPos,
                                       TPoint* outSize);
    virtual void CalcWinWindowBounds(TRect* rect);
    virtual void ScrollUpdateRgn(int16_t dx, int16_t dy, const RECT& scrolled);
    virtual void CreateViewWrappers(bool underBackBuffer);
    virtual void CreateWinWindows(CView* parentWinView);
    bool IsDeferringChildWindowPos() const { return deferral != nullptr; }
    bool DeferChildWindowPos(HWND child, HWND insertAfter, int32_t x, int32_t y, int32_t cx,
                             int32_t cy, uint32_t flags);
    // Asks the view, whose aggregate answers the back buffer's interfaces.
    virtual IVLUnknown* AcquireBackBuffer(const TGUID& iid);

    // ---- view focus ----
    bool IsFocusRoot();
    // An interactive focus over the window for the view (the caller owns it); null without a
    // window.
    IFocus* CreateFocus(uint16_t flags);
    // A null focus throws 0x80041018; sets a focus of the window up again for the view.
    void ResetFocus(IFocus* focus);
    // A display focus over `context` (the window's or a bitmap's) for the view, clipped to
    // `clip` (may be null), device pixels moved by (-dx, -dy) first; with a reference. Without
    // a view 0x80041018.
    IFocus* CreateDCFocus(HDC context, HRGN clip, int32_t dx = 0, int32_t dy = 0);
    // Paints the window through a bitmap of its client area, its children printed into it.
    void SmoothPaint();
    virtual void SubViewNeedsUISupport(CView* subView);
    bool MoveForScrolling(CView* subView, int32_t dx, int32_t dy);
    void SetInvalidated(bool on);

    // ---- view management and title ----
    virtual void FixVisibility();
    void SetDisplayTitle(const CStr& title);
    CStr* GetDisplayTitle(CStr* title);

    // ---- the window's messages: input, cursor, focus, painting, reflection ----
    // A mouse-down message (button or double click) to the mouse hooks and, unless `hooksOnly`
    // or a hook took it, to the mouse command; 1 when taken. A failure on the way goes to the
    // application's error reporting and answers 1.
    int32_t DispatchMouseDown(uint32_t message, WPARAM keys, LPARAM pos, bool hooksOnly);
    // Works out the cursor over the window from the mouse hooks or the mouse command; for
    // WM_SETCURSOR a framework without a cursor here runs the default processing.
    void CheckCursor(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                     Sorvex::Win::TWindowProcContext* context);

protected:
    // The messages beyond the window's end, place and size; answers as WindowProc.
    int32_t HandleInputMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                               LRESULT* result, Sorvex::Win::TWindowProcContext* context);
    // The view's new size from the window's pixels: set, laid out and told; false when the
    // size was already the view's.
    bool TakeWindowSize(POINT pixels, bool withLayoutSession, uint16_t* delta);
    // A new place of the window, with `pixels` its view's size, reaches the view: moved, sized
    // and laid out, then told once without moving the window back.
    void TakeWindowPlace(HWND window, const WINDOWPOS* pos, POINT pixels);
    int32_t HandleContextMenu(HWND window, LPARAM lParam);
    int32_t HandleMouseWheel(WPARAM wParam);
    int32_t HandleReflection(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                             LRESULT* result);
    int32_t HandleNotify(LPARAM lParam, LRESULT* result);
    int32_t HandleBufferedPaint(HWND window);
    int32_t HandleSetFocus(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                           Sorvex::Win::TWindowProcContext* context);

protected:
    // Whether a sub-view (or one below it) needs a wrapper that must be placed higher up.
    bool CreateViewWrappersBelow(CView* view, bool underBackBuffer);
    // Makes the view wrapper of `subView` (its aggregate keeps it); answers it, not counted.
    CWinWindowBehavior* MakeViewWrapper(CView* subView);
    uint8_t moveFlags = 0;
    uint8_t stateFlags = 0;
    uint8_t level = 0;

private:
    // The interface parts: each counts on the aggregate (on the behaviour without one).
    template <class I>
    class TPart : public I {
    public:
        explicit TPart(CWinWindowBehavior* b) : behavior(b) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return behavior->PartAcquireInterface(iid);
        }
        int32_t AddRef() override { return behavior->PartAddRef(); }
        int32_t Release() override { return behavior->PartRelease(); }

    protected:
        CWinWindowBehavior* behavior;
    };
    class XOwnWindowProc final : public TPart<Sorvex::Win::IWindowProc> {
    public:
        using TPart::TPart;
        int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                           LRESULT* result, Sorvex::Win::TWindowProcContext* context) override {
            return behavior->WindowProc(window, message, wParam, lParam, result, context);
        }
    };
    class XAccess final : public TPart<Sorvex::Win::IWinWindowAccess> {
    public:
        using TPart::TPart;
        HWND WinWindow() override { return behavior->WinWindow(); }
        TPoint WinPosToViewPos(POINT p) override { return behavior->WinPosToViewPos(p); }
        TIntPoint ViewPosToWinPos(TPoint p) override { return behavior->ViewPosToWinPos(p); }
        void WinWindowPosToViewPos(const POINT* pos, const POINT* size, TPoint* outPos,
                                   TPoint* outSize) override {
            behavior->WinWindowPosToViewPos(pos, size, outPos, outSize);
        }
        void CalcWinWindowBounds(TRect* rect) override { behavior->CalcWinWindowBounds(rect); }
        void ScrollUpdateRgn(int16_t dx, int16_t dy, const RECT& r) override {
            behavior->ScrollUpdateRgn(dx, dy, r);
        }
        void CreateViewWrappers(bool under) override { behavior->CreateViewWrappers(under); }
        void CreateWinWindows(CView* parent) override { behavior->CreateWinWindows(parent); }
        bool IsDeferringChildWindowPos() override { return behavior->IsDeferringChildWindowPos(); }
        bool DeferChildWindowPos(HWND child, HWND after, int32_t x, int32_t y, int32_t cx,
                                 int32_t cy, uint32_t flags) override {
            return behavior->DeferChildWindowPos(child, after, x, y, cx, cy, flags);
        }
        IVLUnknown* AcquireBackBuffer(const TGUID& iid) override {
            return behavior->AcquireBackBuffer(iid);
        }
    };
    class XViewFocus final : public TPart<ISorvexViewFocus> {
    public:
        using TPart::TPart;
        bool IsFocusRoot() override { return behavior->IsFocusRoot(); }
        IFocus* CreateFocus(uint16_t flags) override { return behavior->CreateFocus(flags); }
        void ResetFocus(IFocus* focus, uint16_t) override { behavior->ResetFocus(focus); }
        void SetInvalidated(bool on) override { behavior->SetInvalidated(on); }
        bool Invalidated() override { return false; }
        void SubViewNeedsUISupport(CView* v) override { behavior->SubViewNeedsUISupport(v); }
        bool MoveForScrolling(CView* v, int32_t dx, int32_t dy) override {
            return behavior->MoveForScrolling(v, dx, dy);
        }
    };
    class XTitle final : public TPart<ISorvexDisplayTitle> {
    public:
        using TPart::TPart;
        void SetDisplayTitle(const CStr& t) override { behavior->SetDisplayTitle(t); }
        CStr* GetDisplayTitle(CStr* t) override { return behavior->GetDisplayTitle(t); }
    };
    class XManagement final : public TPart<Sorvex::IViewManagement> {
    public:
        using TPart::TPart;
        void FixVisibility() override { behavior->FixVisibility(); }
    };
    class XWatcherMaker final : public TPart<Sorvex::IWatchMouseInRegionImpl> {
    public:
        using TPart::TPart;
        IVLUnknown* CreateWatcher(CView* view, const RShape& area, uint16_t flags) override {
            return behavior->CreateWatcher(view, area, flags);
        }
    };
    // The current mouse-in-region watcher, not counted (its maker's caller holds it). Putting
    // another in its place, clearing it (`= nullptr`) or the behaviour's end stops the one it
    // holds, which forgets the behaviour.
    class TCurrentWatcher {
    public:
        TCurrentWatcher() = default;
        ~TCurrentWatcher();
        TCurrentWatcher(const TCurrentWatcher&) = delete;
        TCurrentWatcher& operator=(const TCurrentWatcher&) = delete;
        TCurrentWatcher& operator=(std::nullptr_t);
        void Replace(XWinMouseInRegionWatcher* next);
        // Lets go of `ending` without stopping it (it stops itself).
        void Forget(const XWinMouseInRegionWatcher* ending);
        XWinMouseInRegionWatcher* Get() const { return current; }
        XWinMouseInRegionWatcher* operator->() const { return current; }
        explicit operator bool() const { return current != nullptr; }

    private:
        XWinMouseInRegionWatcher* current = nullptr;
    };

    friend class XWinMouseInRegionWatcher;
    TCurrentWatcher& WatcherSlot() { return watcher; }

public:
    // A watcher of `area` (in `view`'s coordinates) over the window, which becomes the current
    // one; answers its IMouseInRegionWatcher, the caller's only reference.
    IVLUnknown* CreateWatcher(CView* view, const RShape& area, uint16_t flags);
    XWinMouseInRegionWatcher* CurrentWatcher() const { return watcher.Get(); }

private:
    // The parts count on the aggregate when there is one (also one set by SetAggregate).
    IVLUnknown* PartAcquireInterface(const TGUID& iid);
    int32_t PartAddRef();
    int32_t PartRelease();
    // A window position (parent client pixels, or the screen for a pop-up) as a location in the
    // superview's coordinates.
    TPoint LocationFromWindowPos(POINT windowPos);
    // Moves a windowed sub-view and its window by whole units; false when it has no window.
    bool MoveSubWindow(CView* subView, int32_t dx, int32_t dy);
    // Maps the focus from the view's coordinates to the window's pixels.
    void SetUpFocus(IFocus* focus);
    // Makes the window of a buffered behaviour draw through pass 0x4000 or not.
    void SetBufferedDraw(bool on);
    void RegisterForDrops();
    void RevokeDrops();

    IVLUnknown* aggregate = nullptr; // `outer`, not counted
    bool joinedAggregate = false;    // a member of it: the behaviour's own count goes to it
    Sorvex::TBehaviorUnknown<CWinWindowBehavior> aggregateeUnknown{this};
    HWND winWindow = nullptr;
    TCurrentWatcher watcher;              // the mouse-in-region watcher
    THostDeferBatch* deferral = nullptr;  // HDWP
    XWinBackBuffer* backBuffer = nullptr; // owned
    std::unique_ptr<TSorvexDropTarget> dropTarget;
    bool toolTipRegistered = false;
    XOwnWindowProc windowProc{this};
    XAccess access{this};
    XViewFocus viewFocus{this};
    XTitle title{this};
    XManagement management{this};
    XWatcherMaker watcherMaker{this};
};

// The wheel's notches (WPARAM of WM_MOUSEWHEEL) scroll the first view, from `start` up while
// a view has a super view, that scrolls along an axis: the vertical one when it can, else the
// horizontal one; with Control nothing scrolls. Answers that the message goes on.
int32_t ScrollViewsByWheel(CView* start, WPARAM wParam);

// The dialog template of a dialog of that style round the rectangle (screen pixels, or the
// parent's client pixels for a child), in the dialog units of `baseUnits` (GetDialogBaseUnits:
// horizontal in the low word), with the title and no items; as 16-bit units, the way the
// dialog manager reads it.
std::vector<uint16_t> MakePopupDialogTemplate(uint32_t style, uint32_t exStyle, const RECT& frame,
                                              const std::u16string& title, int32_t baseUnits);
