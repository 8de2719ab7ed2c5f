// The date and time control: shows and edits a date, a time of day or both through the
// platform's picker (IDateTimeImpl). It takes its value from its command and performs the
// command with the new value when the user changes it: seconds (a 32-bit date and time) when
// the command's value came in seconds, else days (a date-time number).
#pragma once

#include "core/number_text/date_time.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

class IDateTimeImpl;

constexpr uint32_t kCDateTimeControlClassTag = 0x1AC042;
// The template format: tag, frame, what it shows (the attach flags: 0x0800 the date, 0x1000
// the time, 0x2000 with seconds; the date unless given).
constexpr uint32_t kFmtDateTime = 0x1AC040;
constexpr uint32_t kElemDateTimeShows = 0x1AC01A; // int16
// Whether the control has a value at all (boolean).
constexpr uint32_t kPropDateTimeHasValue = 0x1AC04A;
// The value types of a date and time: seconds since 1904 (32 bits) and days.
constexpr uint32_t kTypeDateTimeSeconds = 0x35000;

class CDateTimeControl : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CDateTimeControl(const CObject* owner = nullptr, uint16_t shows = 0);
    ~CDateTimeControl() override;

    // What the control shows (kAttachShowDate, kAttachShowTime, kAttachShowSeconds).
    uint16_t Shows() const { return shows; }
    const TDateStruct& Date() const { return date; }
    bool HasValue() const { return hasValue; }
    // The date and time in days (the day number and the fraction of the day).
    double Days() const;
    // Shows the date (as the command's value does); nothing is performed.
    void ShowDate(const TDateStruct& shown);
    // The user changed the picker's date: read back from the platform's picker, or given by a
    // window that shows its own. When it differs from the one shown it is kept and sent.
    void ValueChanged();
    void ValueChanged(const TDateStruct& chosen);
    IDateTimeImpl* Impl() const { return impl; }

    void Setup(uint16_t flags) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    void MakeImpl();
    // The value becomes the control's: dirty, and the command performed with it.
    void SendDate();

    IDateTimeImpl* impl = nullptr;
    uint16_t shows = 0;
    bool inSeconds = false;
    bool hasValue = false;
    TDateStruct date;
};
