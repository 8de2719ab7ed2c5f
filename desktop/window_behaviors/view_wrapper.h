// CWinViewWrapper: the window behaviour that gives a view without a native window of its own a
// plain child window, so that it lies correctly among native siblings and gets its clicks. The
// window (of one of two private classes) reaches beyond the view's frame by whole pixels where
// the view's shape sticks out of it; the view paints itself into the window through a display
// focus, the window's background is erased like its parent's, and a wrapper window is never
// closed by the system.
#pragma once

#include "desktop/window_behaviors/win_window_behavior.h"

// Not 0x33A042, which is the scroll bar's class tag: the wrapper's number in the class table.
constexpr uint32_t kCWinViewWrapperClassTag = 0x33A842;
// The z-order level of the wrappers of icon views: above their siblings.
constexpr uint8_t kIconViewWrapperLevel = 156;

// Bits of the wrapper's flags: painting is under way (a nested paint draws nothing); the insets
// are up to date.
constexpr uint16_t kWrapperPainting = 0x01;
constexpr uint16_t kWrapperInsetsKnown = 0x02;

// What IsAppThemedCached answers.
constexpr int32_t kAppThemed = 1;
constexpr int32_t kAppNotThemed = -1;

class CWinViewWrapper : public CWinWindowBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Over `view` in its aggregate `outer`; attaches itself to `actor`. The maker gives up its
    // reference: the aggregate keeps the wrapper.
    CWinViewWrapper(CView* view, CActor* actor, IVLUnknown* outer);

    // A child window of the parent's; nothing when the parent has none.
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    // A size or place change of the wrapper's own view makes the insets be worked out again.
    uint16_t DeltaNotification(CView* deltaView, uint16_t deltaFlags, TLayouter* layouter) override;

    // The base conversions, moved by the insets.
    TPoint WinPosToViewPos(POINT point) override;
    TIntPoint ViewPosToWinPos(TPoint point) override;
    void WinWindowPosToViewPos(const POINT* pos, const POINT* size, TPoint* outPos,
                               TPoint* outSize) override;
    // The view's frame grown by the insets.
    void CalcWinWindowBounds(TRect* rect) override;

    // A sub-view that needs a window gets a wrapper of its own only when the wrapper's view
    // holds native windows and no back buffer is above; otherwise the wrapper dispatches the
    // mouse downs itself.
    void CreateViewWrappers(bool underBackBuffer) override;
    void SubViewNeedsUISupport(CView* subView) override;

    // The class atoms of "WinViewWrapper" and "WinViewWrapperBuffered", registered on first use
    // (0 when the class cannot be registered).
    static ATOM WrapperClass(bool buffered);
    // Whether visual styles are in use, asked once (kAppThemed or kAppNotThemed). The host draws
    // the classic look only: never themed.
    static int32_t IsAppThemedCached();

    uint16_t WrapperFlags() const { return wrapperFlags; }
    // Left, top, right, bottom.
    void Insets(int16_t out[4]);

private:
    void UpdateInsets();
    // Draws the view into the window unless a paint is under way already.
    void Paint(HWND window);
    // Answers false when the base erases.
    bool EraseBackground(HWND window, HDC context, LRESULT* result);
    void PrintClient(HDC context, LPARAM flags);

    uint16_t wrapperFlags = 0;
    int16_t insetLeft = 0;
    int16_t insetTop = 0;
    int16_t insetRight = 0;
    int16_t insetBottom = 0;
};
