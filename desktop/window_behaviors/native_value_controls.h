// Two members of the native control family that show a value inside a range: the scroll bar
// (a native "ScrollBar" that keeps range, visible part and position in step with the
// framework and turns the user's scrolling into calls on the client's scroll events) and the
// slider (a trackbar onto whose integer positions a real-valued range is mapped).
#pragma once

#include "desktop/window_behaviors/native_controls.h"

#include <cstdint>

class ISorvexScrollEvents;

// Modes of ISorvexScrollEvents::ScrollTo from the scroll bar: the thumb was released, is being
// dragged, or the position moved because the range changed.
constexpr int32_t kScrollToReleased = 0;
constexpr int32_t kScrollToTracking = 1;
constexpr int32_t kScrollToRangeChanged = 2;

class CWinScrollbar : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinScrollbar(const CObject* control, IVLUnknown* outer)
        : CWinNativeControl(control, 0, outer) {}
    ~CWinScrollbar() override;

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    void Attach(CControl* scrollbar, uint32_t flags);
    // A client without ISorvexScrollEvents: the missing-interface exception.
    void SetTarget(IVLUnknown* client);
    void SetState(int32_t max, int32_t visible, int32_t pos, uint32_t mask);
    void GetState(int32_t* max, int32_t* visible, int32_t* pos);
    // 0 horizontal, 1 vertical: the framework scroll bar's.
    int32_t Direction() const;
    bool AutoHide() const { return autoHide; }
    POINT DesiredSize() const;

private:
    int32_t Scrolled(WPARAM request);

    class XImpl final : public TNativeControlPart<IScrollbarImpl, CWinScrollbar> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* c, uint32_t flags) override { behavior->Attach(c, flags); }
        void SetTarget(IVLUnknown* client) override { behavior->SetTarget(client); }
        void SetState(int32_t max, int32_t visible, int32_t pos, uint32_t mask) override {
            behavior->SetState(max, visible, pos, mask);
        }
        void GetState(int32_t* max, int32_t* visible, int32_t* pos) override {
            behavior->GetState(max, visible, pos);
        }
        void SetOption(int32_t) override {}
        int32_t Option() override { return 0; }
    };
    class XLayout final : public TNativeControlPart<Sorvex::ISimpleLayoutable, CWinScrollbar> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void CalcDesires(int8_t, float, int8_t, float, uint32_t, Sorvex::IAxisConstraints*, bool,
                         Sorvex::ILayoutResults* results) override;
    };

    ISorvexScrollEvents* target = nullptr; // counted
    uint8_t autoHide = 0;
    // What the framework told the bar before its native window was made: the window takes it
    // when it is made, or the bar would stay off until the range changed again.
    int32_t keptMax = 0, keptVisible = 0, keptPos = 0;
    uint32_t keptMask = 0;
    XImpl impl{this};
    XLayout layout{this};
};

class CWinSlider : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinSlider(const CObject* control, IVLUnknown* outer) : CWinNativeControl(control, 0, outer) {}

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;

    void Attach(CControl* slider, bool hideIfDoesNotApply);
    void SetRange(double min, double max, int32_t steps, int32_t ticks, int32_t tickKind,
                  int32_t vertical);
    void SetValue(double value);

    // The trackbar position of a value and the value of a position.
    int32_t PositionOf(double value) const;
    double ValueOf(int32_t position) const;
    // The positions between two ticks (0: no ticks are drawn).
    int32_t TickFrequency() const;
    uint32_t NativeStyle() const;
    // The thumb length in pixels, from the control font's line height.
    int32_t ThumbLength() const;
    POINT DesiredSize() const;

private:
    double Clamped(double value) const;

    class XImpl final : public TNativeControlPart<ISliderImpl, CWinSlider> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* c, bool hide) override { behavior->Attach(c, hide); }
        void SetRange(double min, double max, int32_t steps, int32_t ticks, int32_t tickKind,
                      int32_t vertical) override {
            behavior->SetRange(min, max, steps, ticks, tickKind, vertical);
        }
        void SetValue(double value) override { behavior->SetValue(value); }
    };
    class XLayout final : public TNativeControlPart<Sorvex::ISimpleLayoutable, CWinSlider> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void CalcDesires(int8_t, float, int8_t, float, uint32_t, Sorvex::IAxisConstraints*, bool,
                         Sorvex::ILayoutResults* results) override;
    };

    double minimum = 0.0;
    double span = 1.0;
    int16_t resolution = 100;
    int16_t ticks = 0;
    uint32_t tickPlacement = 0;
    int32_t vertical = 0;
    XImpl impl{this};
    XLayout layout{this};
};
