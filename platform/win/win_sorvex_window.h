// CWinSorvexWindow: the implementation of a framework window on its platform window, the
// behaviour that document, pop-up and floating windows build on. So far only the class, which
// the document window's implementation derives from.
#pragma once

#include "platform/win/win_window_behavior.h"

constexpr uint32_t kCWinSorvexWindowClassTag = 0x33B042;

class CStr;
class CWindow;

class CWinSorvexWindow : public CWinWindowBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CWinSorvexWindow(const CObject* owner = nullptr) : CWinWindowBehavior(owner) {}

    // ---- what the pop-up and floating windows and the window messages use of the base ----
public:
    // Over the window's view, joined to the view's aggregate `outer`.
    CWinSorvexWindow(const CObject* window, IVLUnknown* outer);
    ~CWinSorvexWindow() override;

    // The window the behaviour serves, or null.
    CWindow* FrameworkWindow() const;
    // Attaches to the window: the creation flags, the title (a dialog kind without one takes
    // the program's standard name), the frame metrics.
    void InitWindow(CView* window, uint16_t flags, const CStr* title);
    // The native window's title, or the one waiting for it (empty when none); `into` or new.
    CStr* GetTitle(CStr* into);
    void SetTitle(const CStr& text);
    // Hide requests nest: n hides need n shows (`show` true); surplus shows change nothing.
    void Hide(bool show);
    int16_t HideCount() const { return hideCount; }
    // The native window follows the view's visibility and the hide requests.
    void FixVisibility() override;
    virtual void Select();
    virtual bool InFront();
    // The window becomes the application's target window (the previous one is deactivated).
    virtual void BecomeTarget();
    // The previous target window gives the target up; guarded against re-entry.
    void Deactivate();
    // The native window was activated (state not 0) or deactivated.
    virtual void ActivationChanged(uint16_t state, HWND other);
    bool IsAppTarget() const;
    uint16_t WindowFlags() const { return windowFlags; }
    bool OwnsWinWindow() const { return ownsWinWindow != 0; }
    bool IsSizeable() const { return sizeable != 0; }
    bool IsSizeableAlt() const { return sizeableAlt != 0; }
    HWND DisabledOwner() const { return disabledOwner; }
    // The frame metrics in pixels.
    uint8_t CaptionHeight() const { return captionHeight; }
    uint8_t BorderWidth() const { return borderWidth; }
    uint8_t BorderHeight() const { return borderHeight; }

    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result, Sorvex::Win::TWindowProcContext* context) override;

protected:
    // The window's kind byte (0 without a window).
    int8_t Kind() const;
    // Whether the window is modal (kinds 1 to 50, or a window marked modal).
    bool IsModalWindow() const;
    void CalcFrameMetrics(CWindow* window);

    uint16_t windowFlags = 0;
    uint8_t ownsWinWindow = 0;
    uint8_t sizeable = 0;
    uint8_t sizeableAlt = 0;
    HWND disabledOwner = nullptr;
    uint8_t losingTarget = 0;
    CStr* pendingTitle = nullptr; // one reference
    uint8_t captionHeight = 0;
    uint8_t extraLeft = 0;
    uint8_t borderWidth = 0;
    uint8_t borderHeight = 0;
    uint8_t menuHeight = 0;
    HICON icon = nullptr;
    int16_t hideCount = 0;
    bool inModalStack = false;

private:
    int32_t HandleSetFocusMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result, Sorvex::Win::TWindowProcContext* context);
    int32_t HandleClose();
    int32_t HandleShowWindow(HWND window, WPARAM wParam);
    int32_t HandleMouseActivate(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                LRESULT* result, Sorvex::Win::TWindowProcContext* context);
    int32_t HandleMinMaxInfo(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                             Sorvex::Win::TWindowProcContext* context);
    int32_t HandleChar(WPARAM wParam);
    int32_t HandleSysCommand(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                             LRESULT* result, Sorvex::Win::TWindowProcContext* context);
    // Asks the window's owner whether it takes the close itself.
    bool OwnerTakesClose();
};

// The application's target window, and the last modeless window that became the target; not
// counted.
extern CWinSorvexWindow* gFrontWindowAccess;
extern CWinSorvexWindow* gTargetWindowAccess;

// False while the application is in the background.
bool ApplicationInFront();
