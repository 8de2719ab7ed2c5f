// CWinSeparatorLine: the member of the native control family that draws the framework's
// separator line in a window of its own class: an etched line, vertical or horizontal, with an
// optional title at the start of a horizontal line. The orientation comes from the line flags:
// 0x1 always horizontal, 0x2 always vertical; with neither the line is vertical when it is at
// least as high as it is wide.
#pragma once

#include "desktop/window_behaviors/native_controls.h"

#include <cstdint>
#include <string>

constexpr uint32_t kCWinSeparatorLineClassTag = 0x345042;
// The separator's window class.
inline constexpr char16_t kSeparatorWindowClass[] = u"WinSeparator";
// Orientation bits.
constexpr uint16_t kSeparatorHorizontal = 0x1;
constexpr uint16_t kSeparatorVertical = 0x2;
// The gap between a title and its line, and the thickness of an etched line (pixels).
constexpr int32_t kSeparatorTitleGap = 2;
constexpr int32_t kSeparatorThickness = 2;

// Whether a line of the orientation in the rectangle is drawn vertically.
bool SeparatorIsVertical(uint16_t orientation, const RECT& rect);
// Draws the line with its title (empty: none; a vertical line has none) in the font over the
// rectangle.
void PaintSeparatorLine(HDC context, const RECT& rect, uint16_t orientation,
                        const std::u16string& title, HFONT font);

class CWinSeparatorLine : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinSeparatorLine(const CObject* line, IVLUnknown* outer) : CWinNativeControl(line, 1, outer) {}

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    // Without a window of its own (a line drawn in a posed window or offscreen), the line is
    // drawn through the focus in the pass before the view's; with one, the window's way.
    void Draw(IFocus* focus, uint16_t pass) override;
    // A vertical line 2 pixels wide; a titled one as high and wide as its title; else 2 high
    // (and 2 wide, 0 when always horizontal). Nothing when both sides are fixed.
    bool DesiredSizeSelf(TLayoutPB* request) override;

    void Init(CView* line, uint16_t lineFlags, uint16_t controlFlags);
    uint16_t Orientation() const { return orientation; }
    // The title the line shows (empty for none).
    std::u16string TitleText();

private:
    void Paint(HDC context, const RECT& rect);

    class XImpl final : public TNativeControlPart<ISeparatorLineImpl, CWinSeparatorLine> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Init(CView* line, uint16_t lineFlags, uint16_t controlFlags) override {
            behavior->Init(line, lineFlags, controlFlags);
        }
    };

    uint16_t orientation = 0;
    XImpl impl{this};
};
