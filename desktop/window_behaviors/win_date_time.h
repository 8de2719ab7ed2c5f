// CWinDateTime: the member of the native control family that shows the framework's date and
// time control as a native date and time picker: a date, a time of day or both, in the order
// and with the separators of the program's number-scanning settings, within the picker's range,
// reporting each change the user makes.
#pragma once

#include "core/number_text/date_time.h"
#include "desktop/window_behaviors/native_controls.h"
#include "host/window/controls/control_messages.h"

#include <cstdint>
#include <string>

struct TScanValueInfo;

constexpr uint32_t kCWinDateTimeClassTag = 0x41A842;
// The picker's range: 1 January 1926 to 31 December 2099.
constexpr SYSTEMTIME kDateTimeEarliest{1926, 1, 0, 1, 0, 0, 0, 0};
constexpr SYSTEMTIME kDateTimeLatest{2099, 12, 0, 31, 0, 0, 0, 0};

// The picker's format for what it shows (kAttachShowDate, kAttachShowTime, kAttachShowSeconds)
// in the settings' digits, date order, separators and clock.
std::u16string DateTimePickerFormat(uint16_t shows, const TScanValueInfo& settings);
// The same in the program's settings.
std::u16string DateTimePickerFormat(uint16_t shows);
// A date's parts as the picker holds them (the seconds of the day split into hours, minutes and
// seconds), and back: the parts shown (the date with kAttachShowDate, the time of day with
// kAttachShowTime, its seconds with kAttachShowSeconds too), all else zero.
SYSTEMTIME PickerTimeOf(const TDateStruct& date);
TDateStruct DateOfPickerTime(const SYSTEMTIME& time, uint16_t shows);

class CWinDateTime : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinDateTime(const CObject* control, IVLUnknown* outer)
        : CWinNativeControl(control, 0, outer) {}

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    bool DesiredSizeSelf(TLayoutPB* request) override;

    void Attach(CControl* control, uint32_t flags);
    void SetValue(const TDateStruct& date);
    void GetValue(TDateStruct* out);
    uint16_t Flags() const { return flags; }
    bool HasValue() const { return hasValue; }
    const SYSTEMTIME& Value() const { return value; }

    // The desired size in pixels for a line height and an average character width.
    static POINT SizeFor(uint16_t shows, int32_t lineHeight, int32_t averageWidth);

private:
    class XImpl final : public TNativeControlPart<IDateTimeImpl, CWinDateTime> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void Attach(CControl* control, uint32_t f) override { behavior->Attach(control, f); }
        void SetValue(const TDateStruct& date) override { behavior->SetValue(date); }
        void GetValue(TDateStruct* out) override { behavior->GetValue(out); }
    };

    uint16_t flags = 0;
    uint8_t hasValue = 0;
    SYSTEMTIME value{};
    XImpl impl{this};
};
