/*
 * Edits print values in two records, one for the target's own values and one for those of the
 * object it takes over from, with inUse pointing at the record on show. Setup fills them, and the
 * property methods run it through EnsureSetUp if it has not run yet. An edit stays in the command,
 * marked by a bit in changes, until Perform gets the code 0x8000 and passes the marked values to
 * Send. Send sets the command's property tag and uses the inherited SendValue. As long as a bit is
 * marked, a further Setup leaves the loaded records alone.
 */
#include "components/commands/print_props_command.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"

TClass CPrintPropsCommand::sClass(kCPrintPropsCommandClassTag, kCPropCommandClassTag, 0,
                                  &CPrintPropsCommand::RegisterClass);

namespace {

// The constructor's parameters: the owner, the identifier, the script and the flags.
constexpr uint32_t kElemCmdOwner = 0x9101A;
constexpr uint32_t kElemCmdIdentifier = 0x9104A;
constexpr uint32_t kElemCmdScript = 0x6A06A;
constexpr uint32_t kElemCmdFlags = 0x6A017;
constexpr uint32_t kTypeCmdOwner = 0x3C052;
constexpr uint32_t kTypeCmdIdentifier = 0x3E800;
constexpr uint32_t kTypeCmdScript = 0x197852;
constexpr uint32_t kTypeCmdFlags = 0x34080;
// The object a target takes its values over from.
constexpr uint32_t kPropTakeOverSource = 0x6782B;
// The property the dialog's frame asks, answered without a value.
constexpr uint32_t kPropDialogFrame = 0xA081A;

// One change flag per property.
constexpr uint16_t kChangedTakeOver = 0x01;
constexpr uint16_t kChangedKind = 0x02;
constexpr uint16_t kChangedAngle = 0x04;
constexpr uint16_t kChangedFrequency = 0x08;
constexpr uint16_t kChangedLower = 0x10;
constexpr uint16_t kChangedUpper = 0x20;

// The arguments come as machine words in the order in which RegisterClass adds the parameters. The
// identifier is narrowed to 32 bits and the flags to 16, matching the sizes 4 and 2 given there,
// so order, sizes and casts have to change together.
CObject* MakeCommand(uintptr_t owner, uintptr_t identifier, uintptr_t script, uintptr_t flags) {
    return new CPrintPropsCommand(
        reinterpret_cast<CObject*>(owner), static_cast<uint32_t>(identifier),
        reinterpret_cast<ICommandScript*>(script), static_cast<uint16_t>(flags));
}

// A 32-bit number of a value: the inline payload of the value types these properties take,
// else the value read as a fixed.
int32_t NumberOf(const TValue& value) {
    // The payload is taken as raw bits, without conversion: a 16.16 frequency of 25.0 held inline
    // comes back as 0x190000, not as 25.
    if (IsInlineType(value.Type())) return static_cast<int32_t>(value.payload);
    return value.GetFixed();
}

// A null object, a negative status and an empty value all count as "not answered", so callers use
// out only after a true result.
bool Read(CObject* from, uint32_t tag, TValue* out) {
    return from && from->GetProperty(tag, out, nullptr, false) >= 0 && !out->IsEmpty();
}

} // namespace

void CPrintPropsCommand::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPrintPropsCommand), nullptr);
    // Without a constructor list the class itself is still registered; just the parameter
    // description for MakeCommand is left out.
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kCPrintPropsCommandClassTag, &MakeCommand);
    gConstructorList->AddParameter(maker, kElemCmdOwner, kTypeCmdOwner, 0,
                                   static_cast<int16_t>(sizeof(void*)), 0);
    gConstructorList->AddParameter(maker, kElemCmdIdentifier, kTypeCmdIdentifier, 0, 4, 0);
    gConstructorList->AddParameter(maker, kElemCmdScript, kTypeCmdScript, 0,
                                   static_cast<int16_t>(sizeof(void*)), 0);
    gConstructorList->AddParameter(maker, kElemCmdFlags, kTypeCmdFlags, 0, 2, 0);
}

// The owner is passed on as the command's target. The property tag starts as 0 because this
// command serves several properties; Send puts in the right tag for each value it sends.
CPrintPropsCommand::CPrintPropsCommand(CObject* owner, uint32_t identifier, ICommandScript* script,
                                       uint16_t commandFlags)
    : CPropCommand(kUIKindProperty, 0, owner, script, 0, commandFlags) {
    SetCommandTag(identifier);
}

// The kind decides for the whole screen group: if it is not answered, angle and frequency are not
// even asked for. The lower limit decides for the upper one in the same way. A field that is not
// answered keeps what the record held before, so the caller chooses the fallback values.
void CPrintPropsCommand::ReadSettings(CObject* from, TSettings* into) {
    TValue value;
    into->hasScreen = Read(from, kPropPrintScreenKind, &value);
    if (into->hasScreen) {
        into->kind = static_cast<uint32_t>(NumberOf(value));
        if (Read(from, kPropPrintScreenAngle, &value)) into->angle = NumberOf(value);
        if (Read(from, kPropPrintScreenFrequency, &value)) into->frequency = NumberOf(value);
    }
    into->hasLimits = Read(from, kPropPrintLowerLimit, &value);
    if (into->hasLimits) {
        into->lower = NumberOf(value);
        if (Read(from, kPropPrintUpperLimit, &value)) into->upper = NumberOf(value);
    }
}

bool CPrintPropsCommand::Setup(CObject* context, uint16_t flags) {
    // The call goes to CCommand and passes over CPropCommand::Setup, which would read a single
    // property through GetValue into current.
    CCommand::Setup(context, flags);
    // Values edited and not yet sent stay as the user left them.
    if (changes && loaded) return (stateFlags & kStateEnabled) != 0;
    CObject* target = Target().object;
    TValue value;
    offersTakeOver = false;
    if (target && Read(target, kPropPrintTakeOver, &value)) {
        const bool on = value.GetBoolean();
        TValue source;
        // Take-over is offered only if the target answers both the switch and an object to take
        // the values from. A target that says "on" but names no source object is shown with its
        // own values.
        if (Read(target, kPropTakeOverSource, &source)) {
            if (CObject* from = source.ObjectPayload()) {
                ReadSettings(from, &takenOver);
                offersTakeOver = true;
                takeOver = on;
            }
        }
    }
    if (offersTakeOver && takeOver) {
        // The own record starts as a copy of the values taken over. If the user then switches
        // take-over off, the controls go on showing the same numbers, now open to editing.
        own = takenOver;
        inUse = &takenOver;
    } else {
        takeOver = false;
        // A fresh record drops the previous target's values, so a property this target does not
        // answer falls back to its default, such as 0x10000 for the upper limit.
        own = TSettings();
        if (target) ReadSettings(target, &own);
        inUse = &own;
    }
    loaded = true;
    return (stateFlags & kStateEnabled) != 0;
}

// Lets a control ask for or set a property before anyone has set the command up. Once loaded is
// true this does nothing, so repeated property calls do not read the target again.
void CPrintPropsCommand::EnsureSetUp() {
    if (!loaded) Setup(TargetContext(), 0);
}

// A null out is allowed for the print properties: the status alone then tells whether the property
// applies. Requests with a parameter belong to the base class.
int32_t CPrintPropsCommand::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        bool flag) {
    if (parameter) return CPropCommand::GetProperty(tag, out, parameter, flag);
    const int32_t shown = takeOver ? kStatusSecondAvailability : 0;
    switch (tag) {
    case kPropPrintTakeOver:
        EnsureSetUp();
        if (!offersTakeOver) return kStatusNotAvailable;
        if (out) out->Set(kTypeBoolean, takeOver ? 1u : 0u);
        return 0;
    case kPropDialogFrame:
        return 0;
    case kPropPrintScreenKind:
        EnsureSetUp();
        if (!inUse->hasScreen) return kStatusNotAvailable;
        if (out) out->Set(kTypeEnumeration, inUse->kind);
        return takeOver ? kStatusSecondAvailability : 0;
    case kPropPrintScreenAngle:
    case kPropPrintScreenFrequency:
        EnsureSetUp();
        // Angle and frequency need both an answered screen and a kind other than
        // kPrintScreenPrinters, so choosing that kind makes these two unavailable at once.
        if (!ScreenApplies()) return kStatusNotAvailable;
        if (out) {
            if (tag == kPropPrintScreenAngle)
                out->Set(kTypePrintAngle, static_cast<uint32_t>(inUse->angle));
            else
                out->Set(kTypeFixed, static_cast<uint32_t>(inUse->frequency));
        }
        return takeOver ? kStatusSecondAvailability : 0;
    case kPropPrintLowerLimit:
    case kPropPrintUpperLimit:
        EnsureSetUp();
        if (!inUse->hasLimits) return kStatusNotAvailable;
        if (out)
            out->Set(
                kTypePrintLimit,
                static_cast<uint32_t>(tag == kPropPrintLowerLimit ? inUse->lower : inUse->upper));
        return shown;
    default:
        return CPropCommand::GetProperty(tag, out, parameter, flag);
    }
}

// Callers store the new value first, because whoever reads the command in response to Changed
// should find it already in place. The bits add up: a new angle (0x04) after a new kind (0x02)
// leaves changes at 0x06.
int32_t CPrintPropsCommand::Change(uint16_t flag) {
    changes |= flag;
    commandFlags |= kCmdChangesPending;
    Changed(0, false);
    return kStatusFlagChanged;
}

int32_t CPrintPropsCommand::SetProperty(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    if (parameter || !value) return CPropCommand::SetProperty(tag, value, parameter);
    switch (tag) {
    case kPropPrintTakeOver: {
        EnsureSetUp();
        if (!offersTakeOver) return kStatusNotAvailable;
        const bool on = value->GetBoolean();
        if (on == takeOver) return 0;
        takeOver = on;
        // Switching moves the pointer and copies nothing, so both records survive and the user can
        // go back and forth without losing edits to the own values.
        inUse = on ? &takenOver : &own;
        return Change(kChangedTakeOver);
    }
    case kPropPrintScreenKind:
    case kPropPrintScreenAngle:
    case kPropPrintScreenFrequency:
    case kPropPrintLowerLimit:
    case kPropPrintUpperLimit:
        break;
    default:
        return CPropCommand::SetProperty(tag, value, parameter);
    }
    EnsureSetUp();
    // Values taken over belong to the other object and cannot be edited here; take-over has to be
    // switched off first.
    if (takeOver) return kStatusNotAvailable;
    const bool screen = tag == kPropPrintScreenKind || tag == kPropPrintScreenAngle ||
                        tag == kPropPrintScreenFrequency;
    // A group the target did not answer in ReadSettings cannot be set either, so no change bit is
    // ever marked for it here.
    if (screen ? !own.hasScreen : !own.hasLimits) return kStatusNotAvailable;
    if ((tag == kPropPrintScreenAngle || tag == kPropPrintScreenFrequency) && !ScreenApplies())
        return kStatusNotAvailable;
    const int32_t number = NumberOf(*value);
    switch (tag) {
    case kPropPrintScreenKind:
        // Setting the value already held marks no change, and Perform will not send it. With the
        // angle at 0x2000, setting 0x2000 returns 0, while 0x4000 is stored and marks 0x04.
        if (static_cast<uint32_t>(number) == own.kind) return 0;
        own.kind = static_cast<uint32_t>(number);
        return Change(kChangedKind);
    case kPropPrintScreenAngle:
        if (number == own.angle) return 0;
        own.angle = number;
        return Change(kChangedAngle);
    case kPropPrintScreenFrequency:
        if (number == own.frequency) return 0;
        own.frequency = number;
        return Change(kChangedFrequency);
    case kPropPrintLowerLimit:
        if (number == own.lower) return 0;
        // The range ends at the current upper limit, not at 1.0, and the check runs before the
        // store. With the upper limit at 0x8000 the bounds are 0 and 0x8000.
        IntRangeCheck(0, number, own.upper, 0, kTypePrintLimit, this);
        own.lower = number;
        return Change(kChangedLower);
    default:
        if (number == own.upper) return 0;
        // The mirror case: the current lower limit is the bottom of the range and 1.0 the top.
        // Moving both limits therefore depends on the order, as each is checked against the
        // other's value at that moment.
        IntRangeCheck(own.lower, number, kPrintLimitOne, 0, kTypePrintLimit, this);
        own.upper = number;
        return Change(kChangedUpper);
    }
}

// The tag must be set before SendValue, which addresses the property by the command's own tag. The
// bit is cleared last, so if SendValue throws, the change stays marked for a later Perform.
void CPrintPropsCommand::Send(uint16_t flag, uint32_t tag, const TValue& value) {
    if (!(changes & flag)) return;
    SetPropertyTag(tag);
    SendValue(TargetContext(), &value, true, true);
    changes &= static_cast<uint16_t>(~flag);
}

int32_t CPrintPropsCommand::Perform(CObject* context, const TValue* parameter, int16_t item,
                                    uint16_t flags) {
    (void)parameter;
    (void)item;
    if (flags != kPerformPrintProps) return 0;
    // The observers hear of the perform; observing commands bring themselves up to date.
    if (HasObservers()) {
        TObserverIterator each(this);
        CObject* observer = nullptr;
        while (each.PlusPlus(&observer)) {
            if (CObject::IsA(observer, kCCommandClassTag)) {
                static_cast<CCommand*>(observer)->Setup(context, 0);
                continue;
            }
            TMessage notice(kMsgCommandPending, this);
            observer->Message(&notice);
        }
    }
    // Without a target nothing is sent and the change bits stay as they are.
    if (!Target().object) return 0;
    const TSettings& s = own;
    // The switch goes ahead of the values, so a target leaving take-over hears of that before its
    // own values arrive.
    Send(kChangedTakeOver, kPropPrintTakeOver, TValue(kTypeBoolean, takeOver ? 1u : 0u));
    if (!takeOver) {
        Send(kChangedKind, kPropPrintScreenKind, TValue(kTypeEnumeration, s.kind));
        // The printer's own screen has neither angle nor frequency, so none is sent with that
        // kind.
        if (s.kind != kPrintScreenPrinters) {
            Send(kChangedAngle, kPropPrintScreenAngle,
                 TValue(kTypePrintAngle, static_cast<uint32_t>(s.angle)));
            Send(kChangedFrequency, kPropPrintScreenFrequency,
                 TValue(kTypeFixed, static_cast<uint32_t>(s.frequency)));
        }
        Send(kChangedLower, kPropPrintLowerLimit,
             TValue(kTypePrintLimit, static_cast<uint32_t>(s.lower)));
        Send(kChangedUpper, kPropPrintUpperLimit,
             TValue(kTypePrintLimit, static_cast<uint32_t>(s.upper)));
    }
    // Puts back the tag 0 given by the constructor, so the last property sent does not remain the
    // command's property.
    SetPropertyTag(0);
    if (!changes) commandFlags &= static_cast<uint16_t>(~kCmdChangesPending);
    return 0;
}
