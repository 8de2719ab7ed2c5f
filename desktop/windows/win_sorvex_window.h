// CWinSorvexWindow: the implementation of a framework window on its platform window, the
// behaviour that document, pop-up and floating windows build on. It is the window's
// IWindowImpl (show, hide, select, title, front state, placement), keeps the frame metrics of
// the window's kind, makes the window the application's target when it is activated, and
// gives the window its colour icon. It makes no native window itself: each subclass makes the
// one of its kind and sets ownsWinWindow.
#pragma once

#include "desktop/window_behaviors/win_window_behavior.h"
#include "ui/views/windows/window_access.h"
#include "ui/views/windows/window_impl.h"

#include <cstdint>
#include <vector>

class CStr;
class CWindow;
namespace Sorvex {
class IDictionary;
class IMutableDictionary;
} // namespace Sorvex
struct TColourIconImage;
struct TResSpec;

constexpr uint32_t kCWinSorvexWindowClassTag = 0x33B042;

// The window's target property: a boolean answered under this tag.
constexpr uint32_t kPropWindowTarget = 417818;
constexpr int32_t kPropAnswered = 245928;
// The window's creation flags: the dialog box gets a sizing border; no system menu.
constexpr uint16_t kWindowFlagSizingBorder = 0x08;
constexpr uint16_t kWindowFlagNoSysMenu = 0x40;
// Hilite states of a window.
constexpr int32_t kHiliteInactive = 4;
constexpr int32_t kHiliteFrontInactive = 6;
constexpr int32_t kHiliteActive = 8;
// The keys of a window's placement in its information dictionary.
inline constexpr const char* kPlacementWidth = "Width";
inline constexpr const char* kPlacementHeight = "Height";
inline constexpr const char* kPlacementScreenIndex = "ScreenIndex";
inline constexpr const char* kPlacementLeftDist = "LeftDist";
inline constexpr const char* kPlacementRightDist = "RightDist";
inline constexpr const char* kPlacementTopDist = "TopDist";
inline constexpr const char* kPlacementBottomDist = "BottomDist";
// The sizes the behaviour answers: the frame's insets; the native frame.
constexpr int16_t kSizeInfoFrameInsets = 3;
constexpr int16_t kSizeInfoNativeFrame = 5;

// The window that is the application's target, and the last modeless or document window that
// became the target; not counted, written only with the loom's run permission.
extern Sorvex::Win::ISorvexWindowAccess* gFrontWindowAccess;
extern Sorvex::Win::ISorvexWindowAccess* gTargetWindowAccess;

// A rectangle of floats (left, top, right, bottom) in the desktop's global units.
struct TFloatRect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

class CWinSorvexWindow : public CWinWindowBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CWinSorvexWindow(const CObject* owner = nullptr);
    // Over the window view, a member of its aggregate `outer` when given.
    CWinSorvexWindow(const CObject* window, IVLUnknown* outer);
    ~CWinSorvexWindow() override;

    // The framework window the behaviour serves, or null.
    CWindow* Window() const;
    CWindow* FrameworkWindow() const { return Window(); }
    IWindowImpl* WindowImpl() { return &windowImpl; }
    Sorvex::Win::ISorvexWindowAccess* WindowAccess() { return &windowAccess; }

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    bool HierachyChange(THierachyInfo* info, int32_t mode) override;

    // ---- Frame metrics and frame conversion ----
    // Kind 3: the frame's insets (negative left and top); kind 5: the view's frame rounded to
    // pixels and widened by them; others as the view behaviour answers.
    bool SizeInfo(int16_t kind, TRect* out) override;
    // Between the inner frame and the outer one (`toOuter`): answers true.
    bool ConvertFrame(TRect* frame, bool toOuter) override;
    // The metric bytes from the host's system metrics for the window's kind.
    virtual void CalcFrameMetrics(CWindow* window);
    // The strip of the frame that must stay reachable on screen.
    void CaptionRect(const TFloatRect* frame, TFloatRect* caption) const;
    uint8_t CaptionHeight() const { return captionHeight; }
    uint8_t BorderWidth() const { return borderWidth; }
    uint8_t BorderHeight() const { return borderHeight; }
    // Whether the native window has a menu (the menu height counts then).
    virtual bool HasMenu() const { return false; }

    // ---- Target and activation ----
    // The window becomes the application's target window.
    virtual void BecomeTarget();
    // Another window becomes the target: this one lets its context target go unless its top
    // selection lives in another window.
    void Deactivate();
    // WM_ACTIVATE: `state` not 0 activated, 0 deactivated; `other` the window on the far side.
    virtual void ActivationChanged(uint16_t state, HWND other);
    virtual bool InFront();
    bool IsAppTarget() const { return gFrontWindowAccess == &windowAccess; }

    // ---- Visibility, selecting, title ----
    void Hide(bool show);
    int16_t HideCount() const { return hideCount; }
    // Brings the native window in line with the view and the hide requests.
    void FixVisibility() override;
    virtual void Select();
    // The window's super view; a window without one enters the desktop first.
    virtual CView* EnsureParentView();
    CStr* GetTitle(CStr* into);
    void SetTitle(const CStr& title);
    // The title waiting for the native window (not counted), or null; TakePendingTitle hands
    // it to the caller (one reference) and forgets it.
    const CStr* PendingTitle() const { return pendingTitle; }
    CStr* TakePendingTitle();
    void InitWindow(CView* window, uint16_t flags, const CStr* title);
    uint16_t WindowFlags() const { return windowFlags; }
    bool OwnsWinWindow() const { return ownsWinWindow; }
    void SetOwnsWinWindow(bool on) { ownsWinWindow = on; }
    bool Sizeable() const { return sizeable || sizeableAlt; }
    bool IsSizeable() const { return sizeable; }
    bool IsSizeableAlt() const { return sizeableAlt; }
    // The owner a modal window disabled while it shows, or null.
    HWND DisabledOwner() const { return disabledOwner; }
    void SetSizeable(bool main, bool alt) {
        sizeable = main;
        sizeableAlt = alt;
    }

    // ---- Placement ----
    void PersistentInfo(TIntPoint* size, bool* sizeValid, TWindowPos* pos, bool* posValid);
    // Writes the window's place on its screen into the dictionary (`restore` false).
    void FlattenGeometry(bool restore, TWindowFlattenPB* pb);
    // A position for a window without stored placement; false when there is none.
    virtual bool DefaultPosition(const float* size, float* pos, int32_t* screen);

    // ---- Icon ----
    // The 'cicn' resource `spec` names becomes the window's small icon; a missing or unusable
    // resource leaves the icon as it was.
    void SetWindowIcon(const TResSpec* spec);
    // The same from the icon's pixels; false (icon unchanged) when no icon can be made.
    bool SetIconImage(const TColourIconImage& image);
    HICON Icon() const { return icon; }

    // ---- Views attached by the overlay and non-client containers ----
    void AttachView(CView* view);
    void DetachView(CView* view);
    size_t AttachedViewCount() const { return attachedViews ? attachedViews->size() : 0; }

    // ---- Messages ----
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

protected:
    // The window's kind byte (0 without a window).
    int8_t Kind() const;
    // Whether the window is modal (kinds 1 to 50, or a window marked modal).
    bool IsModalWindow() const;
    void AdoptWinWindow(HWND window);
    // Forgets the window in the globals and the attached views.
    void ForgetWindow();

    uint16_t windowFlags = 0;
    bool ownsWinWindow = false;
    bool sizeable = false;
    bool sizeableAlt = false;
    bool targetProperty = false;
    bool layoutPending = false;
    bool savedDispatching = false;
    HWND disabledOwner = nullptr;
    bool losingTarget = false;
    CStr* pendingTitle = nullptr; // owned
    uint8_t captionHeight = 0;
    uint8_t extraLeft = 0;
    uint8_t borderWidth = 0;
    uint8_t borderHeight = 0;
    uint8_t menuHeight = 0;
    HICON icon = nullptr;
    int16_t hideCount = 0;
    std::vector<CView*>* attachedViews = nullptr; // each counted; made on first use

    bool inModalStack = false; // on the desktop's modal stack while shown
    // The main thread counts as dispatching while this modal window is shown or active; the
    // state before is in savedDispatching.
    void ForceModalDispatching(bool shown, bool active);
    bool dispatchForShown = false;
    bool dispatchForActive = false;

private:
    int32_t HandleSetFocusMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result, Sorvex::Win::TWindowProcContext* context);
    // Hands the keys the window itself took on to the host window of its top selection's view.
    void PassKeysToSelection(HWND window);
    int32_t HandleClose();
    int32_t HandleShowWindow(HWND window, WPARAM wParam);
    int32_t HandleMouseActivate(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                LRESULT* result, Sorvex::Win::TWindowProcContext* context);
    int32_t HandleMinMaxInfo(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                             Sorvex::Win::TWindowProcContext* context);
    // Keeps a size the user asks for within what the window's layout allows.
    void ConstrainRequestedSize(HWND window, WINDOWPOS* pos);
    // A new place or size reaches the view, which takes the client area inside the frame.
    int32_t HandleWindowPosChanged(HWND window, const WINDOWPOS* pos, LRESULT* result);
    int32_t HandleChar(WPARAM wParam);
    int32_t HandleSysCommand(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                             LRESULT* result, Sorvex::Win::TWindowProcContext* context);
    // Asks the window's owner whether it takes the close itself.
    bool OwnerTakesClose();

    template <class I>
    class TWindowPart : public I {
    public:
        explicit TWindowPart(CWinSorvexWindow* w) : window(w) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return window->AcquireInterface(iid);
        }
        int32_t AddRef() override { return window->AddRef(); }
        int32_t Release() override { return window->Release(); }

    protected:
        CWinSorvexWindow* window;
    };
    class XWindowImpl final : public TWindowPart<IWindowImpl> {
    public:
        using TWindowPart::TWindowPart;
        void InitWindow(CView* v, uint16_t flags, const CStr* title) override {
            window->InitWindow(v, flags, title);
        }
        CView* EnsureParent() override { return window->EnsureParentView(); }
        void WillClose(CWindow*) override {}
        void DisposeWindow(CWindow*) override { window->ForgetWindow(); }
        IVLUnknown* AcquireOwnerInterface() override;
        void InitialLayout() override {}
        bool HasWinWindow() override { return window->ownsWinWindow && !window->layoutPending; }
        void SetInitialLayoutDone() override { window->layoutPending = false; }
        void InvalidateZoomState() override {}
        void Hide(bool show) override { window->Hide(show); }
        void Select() override { window->Select(); }
        CStr* GetTitle(CStr* into) override { return window->GetTitle(into); }
        void SetTitle(const CStr& title) override { window->SetTitle(title); }
        void Update() override {}
        bool AcceptsPersistentSize() override { return window->sizeable; }
        bool InFront() override { return window->InFront(); }
        bool IsAppTarget() override { return window->IsAppTarget(); }
        void SetMainDocumentWindow(IVLUnknown*) override {}
        void PersistentInfo(TIntPoint* size, bool* sizeValid, TWindowPos* pos,
                            bool* posValid) override {
            window->PersistentInfo(size, sizeValid, pos, posValid);
        }
        void FlattenGeometry(bool restore, TWindowFlattenPB* pb) override {
            window->FlattenGeometry(restore, pb);
        }
        void InvalidateMousePos(bool setCursor) override;
    };
    class XWindowAccess final : public TWindowPart<Sorvex::Win::ISorvexWindowAccess> {
    public:
        using TWindowPart::TWindowPart;
        void SetWindowIcon(const TResSpec* spec) override { window->SetWindowIcon(spec); }
        void AdoptWinWindow(HWND hwnd) override { window->AdoptWinWindow(hwnd); }
        void Deactivate() override { window->Deactivate(); }
    };

    XWindowImpl windowImpl{this};
    XWindowAccess windowAccess{this};
};

// False while the application is in the background.
bool ApplicationInFront();

// A window's place on its screens from its outer frame (16.16): its size when `withSize` (else
// the size keys are removed), the screen that holds most of it, and one horizontal and one
// vertical distance, to the nearer edge of that screen.
void WriteWindowPlacement(Sorvex::IMutableDictionary* info, const TRect& frame, bool withSize);
// The frame that WriteWindowPlacement kept, on its screen as it is now (a screen that is gone
// gives the first), its size taken from `frame` when none was kept and the whole frame brought
// onto the screen; false when no place was kept (`frame` unchanged).
bool ReadWindowPlacement(Sorvex::IDictionary* info, TRect* frame);
// The colour icon of a 'cicn' resource; false (the image untouched) when no resource is named,
// the resource is missing or its data do not read.
bool ReadWindowIconResource(const TResSpec* spec, TColourIconImage* image);
// An icon of the image, the transparent colour clear; null when none can be made.
HICON MakeColourIconHandle(const TColourIconImage& image);
// The icon becomes the window's small icon, set by the main thread.
void SendSmallWindowIcon(HWND window, HICON icon);
// WM_CHAR: the character and those typed after it, up to a key that may be a shortcut, go to
// the temporary selection in one batch; without a selection a beep.
int32_t DeliverTypedCharacters(WPARAM wParam);
