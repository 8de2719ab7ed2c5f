// The framework's slider: a control that lets the user pick a number in a range by dragging
// the platform's slider (ISliderImpl). Moving it performs the slider's command with the new
// value as a 16.16 number and then shows the value the command answers; a value set on the
// control moves the slider. The range, the number of positions and the ticks come from the
// construction or, for those the control names properties for, from the command's target at
// each set-up.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>

class ISliderImpl;

constexpr uint32_t kCSliderClassTag = 0x1A9042;

// The construction message's elements of the slider (beside the controls' own): the range's
// ends (16.16), the target's properties that give the range (tags), the ticks, their style and
// the number of positions (16 bits).
constexpr uint32_t kElemSliderMinimum = 0x1A904A;
constexpr uint32_t kElemSliderMaximum = 0x1A905A;
constexpr uint32_t kElemSliderMinimumProperty = 0x1A90BA;
constexpr uint32_t kElemSliderMaximumProperty = 0x1A90CA;
constexpr uint32_t kElemSliderPositionsProperty = 0x1A90DA;
constexpr uint32_t kElemSliderTicksProperty = 0x1A90EA;
constexpr uint32_t kElemSliderTicks = 0x1A908A;
constexpr uint32_t kElemSliderTickStyle = 0x1A909A;
constexpr uint32_t kElemSliderPositions = 0x1A90AA;
// Control flag of a slider laid along its width (without it the last SetRange argument, which
// the platform's slider takes as upright, is set).
constexpr uint16_t kControlSliderAcross = 0x0800;

// What the platform's slider shows: the range's ends, its positions and its ticks.
struct TSliderRange {
    double minimum = 0;
    double maximum = 0;
    int16_t positions = 0;
    int16_t ticks = 0;
    int16_t tickStyle = 0;
};

// The properties of the command's target that give the range at set-up (0: the construction's
// value stays).
struct TSliderRangeProperties {
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    uint32_t positions = 0;
    uint32_t ticks = 0;
};

class CSlider : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A slider whose platform part the caller makes.
    explicit CSlider(const CObject* owner = nullptr) : CControl(owner) {}
    // A slider with its command and its platform slider (none made: 0x80041018; one without
    // ISliderImpl: the missing-interface exception), set to the range and entered into
    // `parent`; one reference for the caller. A text style of 0 is style 1.
    static CSlider* Create(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
                           CObject* command, uint32_t commandTag, CObject* target, CScript* script,
                           const TSliderRange& range, const TSliderRangeProperties& properties,
                           int16_t textStyle, uint16_t controlFlags, uint16_t viewFlags,
                           TMessage* message);
    ~CSlider() override;

    // The platform's slider reports the value the user set (within the range): the command is
    // performed with it as a 16.16 number, and when the command then answers another value the
    // slider shows that one. Without a command nothing is performed.
    virtual void ValueChanged(double value);
    // The value shown (16.16) goes to the platform's slider; the control is marked changed.
    int32_t SetValue(const TValue* value, CObject* sender) override;
    // With a command: its value is shown, the control is available as the command is, and the
    // range is read again from the command's target (a property that is refused keeps the
    // construction's value).
    void Setup(uint16_t flags) override;

    // The value last shown or set by the user.
    double Value() const { return value; }
    // The range as constructed, and as the last set-up gave it to the platform's slider.
    const TSliderRange& ConstructedRange() const { return constructed; }
    const TSliderRange& ShownRange() const { return shown; }
    const TSliderRangeProperties& RangeProperties() const { return properties; }
    ISliderImpl* Impl() const { return impl; }

protected:
    // The slider with its command; Create then gives it its platform slider.
    CSlider(const CObject* owner, const TRect* frame, uint32_t tag, CObject* command,
            uint32_t commandTag, CObject* target, CScript* script, const TSliderRange& range,
            const TSliderRangeProperties& properties, int16_t textStyle, uint16_t controlFlags,
            uint16_t viewFlags, TMessage* message);

private:
    // Makes the platform's slider and gives it the range.
    void MakeImpl();
    // Gives the range to the platform's slider.
    void ShowRange(const TSliderRange& range);
    // The command's value for this control as a number, if it answers one.
    bool CommandValue(CCommand* command, double* out);

    ISliderImpl* impl = nullptr; // the aggregate's; ReleaseImplementation lets it go
    TSliderRange constructed;
    TSliderRange shown;
    TSliderRangeProperties properties;
    bool across = false; // control flag kControlSliderAcross
    double value = 0.0;
};
