// CWinStatusbar: the member of the native control family that shows the framework's status bar
// as a native status bar with a size grip: the message text, and three indicators it draws
// itself: Num Lock, Caps Lock and the display text of a command of the program. A dispatch
// module of the application's event dispatcher tells it of every key down, so that the lock
// indicators follow the keys.
#pragma once

#include "desktop/window_behaviors/native_controls.h"
#include "host/window/controls/control_messages.h"
#include "runtime/application/dispatch/event_dispatcher.h"

#include <array>
#include <cstdint>
#include <string>

class CStatusbarDispatchModule;

constexpr uint32_t kCWinStatusbarClassTag = 0x34E842;
// The native bar's control id.
constexpr int32_t kStatusbarControlId = 5;
// The parts: the message, Num Lock, Caps Lock, the command's indicator, the size grip.
constexpr int32_t kStatusPartMessage = 0;
constexpr int32_t kStatusPartNumLock = 1;
constexpr int32_t kStatusPartCapsLock = 2;
constexpr int32_t kStatusPartCommand = 3;
constexpr int32_t kStatusPartGrip = 4;
constexpr int32_t kStatusPartCount = 5;
// Indicator bits.
constexpr uint32_t kIndicatorNumLock = 0x1;
constexpr uint32_t kIndicatorCapsLock = 0x2;
constexpr uint32_t kIndicatorCommand = 0x4;
// The command whose display text the third indicator shows.
constexpr uint32_t kIndicatorCommandTag = 0x671CA;
// The longest message shown whole, and the length a longer one is cut to before its ellipsis.
constexpr size_t kStatusTextLongest = 127;
constexpr size_t kStatusTextCut = 126;

// The right edges of the parts for a bar of client width `clientWidth` and a vertical scroll
// bar `scrollWidth` wide; the last is -1 (to the end).
std::array<int32_t, kStatusPartCount> StatusbarPartEdges(int32_t clientWidth, int32_t scrollWidth);
// A message as the bar shows it: 127 characters at most, a longer one cut with "…".
std::u16string StatusbarText(const std::u16string& text);

class CWinStatusbar : public CWinNativeControl, public IStatusBarKeys {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinStatusbar(const CObject* view, IVLUnknown* outer);
    ~CWinStatusbar() override;

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    void Attach(CView* statusbar);
    void SetText(int32_t part, const CStr* text);
    void ToggleIndicator(int32_t part);
    // IStatusBarKeys: Caps Lock and Num Lock follow their toggle states.
    void KeyDown(uint32_t key) override;

    uint32_t Indicators() const { return indicators; }
    CStatusbarDispatchModule* KeyWatcher() const { return keyWatcher; }
    // The text an indicator part shows (empty for the command's without a command).
    std::u16string IndicatorText(int32_t part);

private:
    void SetParts(int32_t clientWidth);
    // Draws an owner-drawn part.
    void DrawIndicator(const DRAWITEMSTRUCT& item);
    void InvalidatePart(int32_t part, bool direct);

    class XImpl final : public TNativeControlPart<IStatusbarImpl, CWinStatusbar> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CView* statusbar) override { behavior->Attach(statusbar); }
        void SetText(int32_t part, const CStr* text) override { behavior->SetText(part, text); }
        void ToggleIndicator(int32_t part) override { behavior->ToggleIndicator(part); }
    };
    class XLayout final : public TNativeControlPart<Sorvex::ISimpleLayoutable, CWinStatusbar> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void CalcDesires(int8_t, float, int8_t, float, uint32_t, Sorvex::IAxisConstraints*, bool,
                         Sorvex::ILayoutResults* results) override;
    };

    uint32_t indicators = 0;
    CStatusbarDispatchModule* keyWatcher = nullptr; // counted
    XImpl impl{this};
    XLayout layout{this};
};
