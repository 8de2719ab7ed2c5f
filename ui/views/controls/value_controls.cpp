/*
 * Links a platform slider to a command, holding numbers as doubles and exchanging values with the
 * command as 16.16. Create fixes the order of construction: the control with its command, then the
 * platform slider, then entry into the parent. After that, values flow two ways: ValueChanged
 * carries a user's move to the command and reads back what it accepted, while Setup carries the
 * command's value and the target's range to the slider. The constructed range is kept apart from
 * the shown one, so each refresh from the target starts from the same base.
 */
#include "ui/views/controls/value_controls.h"

#include "components/commands/command.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "ui/scripts/script.h"
#include "ui/views/controls/control_impl.h"

#include <cmath>

TClass CSlider::sClass(kCSliderClassTag, kCControlClassTag, 0, &CSlider::RegisterClass);

namespace {

// One in 16.16.
constexpr double kFixedUnit = 65536.0;

// Rounds to the nearest step: 1.5 becomes 98304, and 0.1 becomes 6554 (from 6553.6). The value
// must lie from -32768 to just below 32768 to fit the 32 bits.
int32_t FixedOf(double v) {
    return static_cast<int32_t>(std::lround(v * kFixedUnit));
}

// A 16.16 element of a construction message as a number, 0 when it has none.
double TemplateNumber(TMessage* message, uint32_t tag) {
    TempRef<TValue> value(message ? message->LookupElement(tag) : nullptr);
    return value ? value->GetFixed() / kFixedUnit : 0;
}

CObject* MakeSlider(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    TRect frame;
    const bool hasFrame = TemplateRect(m, kElemCtlFrame, &frame);
    CObject* parent = TemplateObject(m, kElemCtlParent);
    CObject* script = TemplateObject(m, kElemCtlScript);
    TSliderRange range;
    range.minimum = TemplateNumber(m, kElemSliderMinimum);
    range.maximum = TemplateNumber(m, kElemSliderMaximum);
    range.positions = static_cast<int16_t>(TemplateElement(m, kElemSliderPositions, 0));
    range.ticks = static_cast<int16_t>(TemplateElement(m, kElemSliderTicks, 0));
    range.tickStyle = static_cast<int16_t>(TemplateElement(m, kElemSliderTickStyle, 0));
    TSliderRangeProperties properties;
    // An element that is absent gives tag 0, which ReadTargetProperty takes as no property.
    properties.minimum = static_cast<uint32_t>(TemplateElement(m, kElemSliderMinimumProperty, 0));
    properties.maximum = static_cast<uint32_t>(TemplateElement(m, kElemSliderMaximumProperty, 0));
    properties.positions =
        static_cast<uint32_t>(TemplateElement(m, kElemSliderPositionsProperty, 0));
    properties.ticks = static_cast<uint32_t>(TemplateElement(m, kElemSliderTicksProperty, 0));
    // Parent and script are cast only after their class is checked. An object of another class is
    // passed as null, so a wrong parent means the slider enters no view.
    return CSlider::Create(
        TemplateObject(m, kElemCtlOwner),
        CObject::IsA(parent, kCViewClassTag) ? static_cast<CView*>(parent) : nullptr,
        hasFrame ? &frame : nullptr, static_cast<uint32_t>(TemplateElement(m, kElemCtlViewTag, 0)),
        TemplateObject(m, kElemCtlCommand),
        static_cast<uint32_t>(TemplateElement(m, kElemCtlCommandTag, 0)),
        TemplateObject(m, kElemCtlCommandTarget),
        CObject::IsA(script, kCScriptClassTag) ? static_cast<CScript*>(script) : nullptr, range,
        properties, static_cast<int16_t>(TemplateElement(m, kElemCtlTextStyle, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlControlFlags, 0)),
        static_cast<uint16_t>(TemplateElement(m, kElemCtlViewFlags, 0)), ConstructionRecord(m));
}

// The target's answer for `tag` converted by `read`; false (the value kept) when there is no
// property, the target refuses it or the answer does not convert.
template <class TRead>
bool ReadTargetProperty(CCommand* command, uint32_t tag, TRead read) {
    if (!tag) return false;
    // The conversion in `read` lies inside the try as well. It assigns after converting, so an
    // answer that throws leaves the caller's field as it was.
    try {
        TValue answer;
        if (command->GetTargetProp(tag, &answer) < 0 || answer.IsEmpty()) return false;
        read(answer);
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

} // namespace

void CSlider::RegisterClass() {
    EnterControlMaker(kCSliderClassTag, &MakeSlider);
}

CSlider* CSlider::Create(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
                         CObject* command, uint32_t commandTag, CObject* target, CScript* script,
                         const TSliderRange& range, const TSliderRangeProperties& properties,
                         int16_t textStyle, uint16_t controlFlags, uint16_t viewFlags,
                         TMessage* message) {
    TempRef<CSlider> slider(new CSlider(owner, frame, tag, command, commandTag, target, script,
                                        range, properties, textStyle, controlFlags, viewFlags,
                                        message));
    // A slider whose platform part cannot be made goes again (made whole, it lets go of its
    // aggregate as every view does).
    slider->MakeImpl();
    // The parent comes after MakeImpl, so a slider whose platform part failed never appears in a
    // view.
    if (parent) parent->AddSubView(slider.Get(), nullptr, 0);
    return slider.Forget();
}

// The value starts at the range's minimum, and the shown range starts equal to the constructed
// one. The base class gets no parent, because Create enters the slider itself.
CSlider::CSlider(const CObject* owner, const TRect* frame, uint32_t tag, CObject* command,
                 uint32_t commandTag, CObject* target, CScript* script, const TSliderRange& range,
                 const TSliderRangeProperties& rangeProperties, int16_t textStyle,
                 uint16_t controlFlags, uint16_t viewFlags, TMessage* message)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, script, textStyle ? textStyle : 1,
               controlFlags, viewFlags),
      constructed(range), shown(range), properties(rangeProperties),
      across((controlFlags & kControlSliderAcross) != 0), value(range.minimum) {
    MakeCommand(command, commandTag, target, message);
}

void CSlider::MakeImpl() {
    IVLUnknown* made = ImplementationIfMade(kSliderImplTag, IID_ISliderImpl);
    if (!made) ThrowError(kStatusMissing);
    impl = static_cast<ISliderImpl*>(made);
    impl->Attach(this, (ControlFlags() & 1) != 0);
    // This must follow the assignment of impl, since ShowRange sends nothing to a null one.
    ShowRange(constructed);
}

CSlider::~CSlider() {
    ReleaseImplementation(impl);
}

// The range is recorded even without a platform slider. `constructed` is not touched, as Setup
// begins from it each time.
void CSlider::ShowRange(const TSliderRange& range) {
    shown = range;
    if (impl)
        impl->SetRange(range.minimum, range.maximum, range.positions, range.ticks, range.tickStyle,
                       across ? 0 : 1);
}

bool CSlider::CommandValue(CCommand* command, double* out) {
    TValue answer;
    CCommand::TCommandInfo info;
    info.requestKind = kInfoValueRequest;
    info.value = &answer;
    command->GetInfo(this, &info);
    // An empty answer means that the command has no value for this control. On either failure *out
    // keeps what the caller put there.
    if (answer.IsEmpty()) return false;
    try {
        *out = answer.GetFixed() / kFixedUnit;
    } catch (CException* e) {
        e->Release(); // a value that is no number: the slider stays where it is
        return false;
    }
    return true;
}

void CSlider::ValueChanged(double v) {
    // Stored before the command is performed, so code the command calls reads the new number from
    // Value().
    value = v;
    CCommand* c = Command();
    if (!c) return;
    // The cast through uint32_t keeps a negative number from being sign-extended where uintptr_t
    // is wider: -1.0 travels as 0xFFFF0000.
    TValue parameter(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(FixedOf(v))));
    c->Perform(this, &parameter, 0, 0);
    // A command that clamps or rounds the value: the slider jumps to what it took.
    double taken = v;
    // The comparison is exact, so mere 16.16 rounding counts as a different value: 0.1 goes out as
    // 6554, and if the command answers the same number, the slider is set to 6554 / 65536, about
    // 0.100006.
    if (CommandValue(c, &taken) && taken != v) {
        value = taken;
        // The platform slider is set directly, not through SetValue, so this correction does not
        // set kControlDirty.
        if (impl) impl->SetValue(taken);
    }
}

int32_t CSlider::SetValue(const TValue* v, CObject*) {
    // A null value sets the slider to 0, whatever its range.
    value = v ? v->GetFixed() / kFixedUnit : 0.0;
    if (impl) impl->SetValue(value);
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kControlDirty));
    return 0;
}

void CSlider::Setup(uint16_t flags) {
    CCommand* c = Command();
    // Without a command the base class does the set-up; with one, the value, availability and
    // range are all settled below.
    if (!c) {
        CControl::Setup(flags);
        return;
    }
    const int32_t available = c->Available(this);
    // An unavailable command is not asked for its value, so the slider keeps the last one.
    if (available > 0) {
        double current = 0;
        if (CommandValue(c, &current)) {
            // SetValue takes a TValue, so the number is packed as 16.16 again. It came from a
            // 16.16 number, so nothing is lost on the way.
            TValue fixed(kTypeFixed,
                         static_cast<uintptr_t>(static_cast<uint32_t>(FixedOf(current))));
            SetValue(&fixed, nullptr);
        }
    }
    SetAvailable(available);
    // With neither a target object nor a token that holds a value, the range shown before stays.
    if (c->Target().object || TokenHoldsValue(c->Target().token)) {
        // Starting from the constructed range lets a property that no longer answers fall back to
        // it. If 100 was constructed and the target once gave a maximum of 50, a later refusal
        // brings back 100, not 50.
        TSliderRange range = constructed;
        ReadTargetProperty(c, properties.minimum,
                           [&](const TValue& a) { range.minimum = a.GetDouble(); });
        ReadTargetProperty(c, properties.maximum,
                           [&](const TValue& a) { range.maximum = a.GetDouble(); });
        ReadTargetProperty(c, properties.positions,
                           [&](const TValue& a) { range.positions = a.GetInt16(); });
        ReadTargetProperty(c, properties.ticks,
                           [&](const TValue& a) { range.ticks = a.GetInt16(); });
        // The range is sent once, after all four reads, so the platform slider never gets a
        // mixture of old and new ends. The tick style has no property and stays as constructed.
        ShowRange(range);
    }
}
