/*
 * Keeps one date and time for a control, shows it through a platform picker when one can be made,
 * and passes the user's changes to the control's command. Values come in through Setup, which asks
 * the command, or through the control value property; both end in ShowDate, which stores the date
 * and hands it to the picker. Changes go out through ValueChanged, which merges and checks the
 * choice, and then SendDate, which performs the command. Setup also notes in inSeconds the form in
 * which the command gave its value, so that SendDate answers in the same form.
 */
#include "ui/views/controls/date_time_control.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "ui/views/controls/control_impl.h"

#include <cmath>

TClass CDateTimeControl::sClass(kCDateTimeControlClassTag, kCControlClassTag, 0,
                                &CDateTimeControl::RegisterClass);

namespace {

// Without a construction record the control shows the date and takes no template values. The
// TempRef holds the new control while those values are read; Forget then passes it to the caller.
CObject* MakeTemplateDateTime(uintptr_t argument) {
    TMessage* record = ConstructionRecord(reinterpret_cast<TMessage*>(argument));
    const auto shows = static_cast<uint16_t>(
        record ? TemplateElement(record, kElemDateTimeShows, kAttachShowDate) : kAttachShowDate);
    TempRef<CDateTimeControl> control(new CDateTimeControl(nullptr, shows));
    if (record) control->TakeTemplateValues(record);
    return control.Forget();
}

// The parts that the control shows are the same.
bool SameShown(const TDateStruct& a, const TDateStruct& b, uint16_t shows) {
    if ((shows & kAttachShowDate) && (a.year != b.year || a.month != b.month || a.day != b.day))
        return false;
    // Fractions of a second are ignored: 30.2 and 30.9 count as the same time, 59.9 and 60.0 do
    // not.
    if ((shows & (kAttachShowTime | kAttachShowSeconds)) &&
        std::floor(a.seconds) != std::floor(b.seconds))
        return false;
    return true;
}

// A date of its day number and seconds; a day number outside the calendar keeps today's.
TDateStruct DateOfDays(double days) {
    TDateStruct date;
    try {
        date.SetDate(days);
    } catch (CException* e) {
        // The exception ends here, so it is released here. The date is started afresh so that
        // nothing a failed SetDate may have written stays in it.
        e->Release();
        date = TDateStruct();
        date.SetDate(TodayDayNumber());
    }
    return date;
}

} // namespace

void CDateTimeControl::RegisterClass() {
    EnterControlMaker(kCDateTimeControlClassTag, &MakeTemplateDateTime);
}

CDateTimeControl::CDateTimeControl(const CObject* owner, uint16_t s)
    : CControl(owner), shows(static_cast<uint16_t>(s & kAttachDateTimeMask)) {
    // An argument with none of the date and time bits, such as the default 0, would leave nothing
    // to show. This has to come before MakeImpl, which passes shows to the picker.
    if (shows == 0) shows = kAttachShowDate;
    date.SetDate(TodayDayNumber());
    MakeImpl();
}

CDateTimeControl::~CDateTimeControl() {
    ReleaseImplementation(impl);
}

// Leaves impl null when no constructor for the picker is found, which is why ShowDate and
// ValueChanged test it first.
void CDateTimeControl::MakeImpl() {
    // The platform's picker where the window layer makes one; a posed window shows the date
    // with a host control of its own.
    if (!gConstructorList || gConstructorList->FindConstructor(kDateTimeImplTag) <= 0) return;
    impl = static_cast<IDateTimeImpl*>(RequireImplementation(kDateTimeImplTag, IID_IDateTimeImpl));
    impl->Attach(this, static_cast<uint32_t>(ControlFlags()) | shows);
}

double CDateTimeControl::Days() const {
    // Day 2 with 43200 seconds gives 2 + 0.5 = 2.5.
    return date.dayNumber + date.seconds / kSecondsPerDay;
}

void CDateTimeControl::ShowDate(const TDateStruct& shown) {
    date = shown;
    if (impl) impl->SetValue(date);
}

void CDateTimeControl::ValueChanged() {
    if (!impl) return;
    TDateStruct chosen;
    impl->GetValue(&chosen);
    ValueChanged(chosen);
}

void CDateTimeControl::ValueChanged(const TDateStruct& chosen) {
    TDateStruct next = chosen;
    // Only what the picker shows comes from it; the rest stays as it was.
    if (!(shows & kAttachShowDate)) {
        // A picker that shows only the time may return some other day; the control's own day
        // replaces it, so a new time cannot move the date.
        next.year = date.year;
        next.month = date.month;
        next.day = date.day;
    }
    if (!(shows & (kAttachShowTime | kAttachShowSeconds))) next.seconds = date.seconds;
    try {
        // The trip through GetDate and SetDate brings dayNumber, which Days relies on, into line
        // with the merged year, month and day. The seconds are set aside and put back so that the
        // time of day stays exactly as chosen.
        const double seconds = next.seconds;
        next.SetDate(next.GetDate(kGetDateClamp));
        next.seconds = seconds;
    } catch (CException* e) {
        // A date the calendar does not hold is not taken.
        e->Release();
        return;
    }
    // While there is no value yet, even an unchanged date goes on to SendDate, because sending is
    // what gives the control its value.
    if (hasValue && SameShown(next, date, shows)) return;
    date = next;
    SendDate();
}

void CDateTimeControl::SendDate() {
    const double days = Days();
    // Set before Changed is called, so that whoever is told already reads the new state. Later
    // sends skip this notice.
    if (!hasValue) {
        hasValue = true;
        Changed(kPropDateTimeHasValue, true);
    }
    // Done before the command is looked up, so a control without a command becomes dirty too.
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kControlDirty));
    CCommand* c = Command();
    if (!c) return;
    // With 2.5 days held, a command that works in seconds gets 216000 and any other gets the
    // double 2.5.
    if (inSeconds) {
        TValue value(kTypeDateTimeSeconds,
                     uintptr_t{static_cast<uint32_t>(std::trunc(days * kSecondsPerDay))});
        c->Perform(this, &value, 0, 0);
    } else {
        TValue value(kTypeDateTime, &days, static_cast<int16_t>(sizeof days), false);
        c->Perform(this, &value, 0, 0);
    }
}

void CDateTimeControl::Setup(uint16_t flags) {
    CControl::Setup(flags);
    CCommand* c = Command();
    bool unavailable = true;
    if (c && c->Available(this) != 0) {
        unavailable = false;
        TValue current;
        CCommand::TCommandInfo info;
        info.value = &current;
        c->GetInfo(this, &info);
        double days = 0;
        // Since inSeconds is set here, a date picked after an empty value is sent as seconds.
        if (current.IsEmpty()) {
            // No value yet: now.
            inSeconds = true;
            days = VHDateTime() / kSecondsPerDay;
        } else if (current.Type() == kTypeDateTimeSeconds) {
            inSeconds = true;
            // The cast to unsigned keeps counts with the top bit set positive: 0x80000000 is read
            // as 2147483648 seconds, not as a negative number.
            days = static_cast<uint32_t>(current.GetInt32()) / kSecondsPerDay;
        } else {
            inSeconds = false;
            // If the conversion gives nothing, the number is read from the value as it came.
            TempRef<TValue> converted(current.Convert(kTypeDateTime, this));
            days = converted ? converted->GetDouble() : current.GetDouble();
        }
        ShowDate(DateOfDays(days));
    }
    // When the command is not available, the date shown before stays and only this property tells
    // the difference.
    if (c) {
        TValue value(kTypeBoolean, uintptr_t{unavailable ? 1u : 0u});
        HandleSetProp(kPropUnavailable, &value, nullptr);
    }
}

int32_t CDateTimeControl::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    if (tag == kPropDateTimeHasValue) {
        if (out) out->AddToList(kTypeBoolean, uintptr_t{hasValue ? 1u : 0u}, true);
        return 0;
    }
    if (tag == kPropControlValue) {
        // Answers in days whatever inSeconds says, and also while hasValue is false.
        const double days = Days();
        if (out)
            out->AddToList(kTypeDateTime, &days, static_cast<int16_t>(sizeof days), false, true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CDateTimeControl::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropDateTimeHasValue) {
        // A null or empty value counts as off.
        const bool on = value && !value->IsEmpty() && value->GetBoolean();
        if (on == hasValue) return 0;
        if (on) {
            // Sends the date already held; SendDate also sets hasValue and gives the notice.
            SendDate();
        } else {
            // Only the flag is cleared. The date stays, so turning the value on again sends it,
            // and the command learns of the removal through an empty TValue.
            hasValue = false;
            if (CCommand* c = Command()) {
                TValue empty;
                c->Perform(this, &empty, 0, 0);
            }
            Changed(kPropDateTimeHasValue, true);
        }
        return kStatusChanged;
    }
    if (tag == kPropControlValue) {
        // The value shown, in days; nothing is performed.
        if (!value || value->IsEmpty()) return kStatusBadParameter;
        TempRef<TValue> converted(value->Convert(kTypeDateTime, this));
        ShowDate(DateOfDays(converted ? converted->GetDouble() : value->GetDouble()));
        // Set without a call to Changed; from now on, ValueChanged ignores a choice equal to this
        // date.
        hasValue = true;
        return kStatusChanged;
    }
    if (tag == kPropUnavailable) {
        const int32_t answer = CControl::SetProperty(tag, value, parameter);
        if (answer == kStatusChanged) Invalidate(nullptr, nullptr, 0);
        return answer == kStatusChanged ? kStatusChanged : 0;
    }
    return CControl::SetProperty(tag, value, parameter);
}
