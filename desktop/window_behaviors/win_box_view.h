// CWinBoxView: the member of the native control family that gives the framework's box view a
// plain child window of its own class, which holds the box's controls and draws an optional
// sunken frame: an edit field's (kind 2) or a list's (kinds 1, 3 and 4); other kinds draw none.
// The frame's width on each side lies between the window and the box's content.
#pragma once

#include "desktop/window_behaviors/native_controls.h"

#include <cstdint>

constexpr uint32_t kCWinBoxViewClassTag = 0x34D842;
// The box's window class.
inline constexpr char16_t kBoxViewWindowClass[] = u"WinBoxView";
// Frame kinds.
constexpr int16_t kBoxFrameNone = 0;
constexpr int16_t kBoxFrameList = 1;
constexpr int16_t kBoxFrameEdit = 2;
constexpr int16_t kBoxFrameList3 = 3;
constexpr int16_t kBoxFrameList4 = 4;

// The frame's widths (left, top, right, bottom, pixels) of a kind, and the edge it draws with
// (0 for none).
void BoxFrameInsets(int16_t kind, int16_t out[4]);
uint32_t BoxFrameEdge(int16_t kind);
// Draws the frame of the kind over the rectangle.
void PaintBoxFrame(HDC context, const RECT& rect, int16_t kind);

class CWinBoxView : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinBoxView(const CObject* box, IVLUnknown* outer) : CWinNativeControl(box, 2, outer) {}

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    // Without a window of its own (a box drawn in a posed window or offscreen), the frame is
    // drawn through the focus in the pass before the view's; with one, the window's way.
    void Draw(IFocus* focus, uint16_t pass) override;
    // The box leaves size questions to its view.
    bool SizeInfo(int16_t, TRect*) override { return false; }
    // The frame lies between the window and the content.
    bool ConvertFrame(TRect* rect, bool toFrame) override;
    TPoint WinPosToViewPos(POINT point) override;
    TIntPoint ViewPosToWinPos(TPoint point) override;

    void Init(CView* box, int16_t kind, uint16_t flags);
    int16_t Kind() const { return kind; }
    const int16_t* Insets() const { return insets; }

private:
    // The frame's widths from the kind (after the window is made).
    void SetUpFrame();

    class XImpl final : public TNativeControlPart<IBoxViewImpl, CWinBoxView> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Init(CView* box, int16_t k, uint16_t flags) override { behavior->Init(box, k, flags); }
    };

    int16_t kind = 0;
    int16_t insets[4] = {};
    XImpl impl{this};
};
