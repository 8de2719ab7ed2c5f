// CColorView: the colour sample of the formatting panels and dialogs. It shows the colour the
// target had when the control was set up (the upper half) above the colour being edited (the
// lower half). Other controls of the panel read and write the edited colour's components through
// its properties, in the colour model chosen (RGB, CMYK, or the lightness and the two opponent
// axes of CIELAB); the colour goes to the control's command, or to its target when applied.
#pragma once

#include "components/commands/command_target.h"
#include "graphics/values/colour.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

constexpr uint32_t kCColorViewClassTag = 0x1BB842;
constexpr uint32_t kColorViewConstructor = 0x1BB816;
// The template format: tag, frame.
constexpr uint32_t kFmtColorView = 0x1BB840;

// The colour property of targets, commands and panel boxes.
constexpr uint32_t kPropColour = 0x7D02A;
// The components of the edited colour (0 to 3), its model, its CIELAB lightness and opponent
// axes, and a property that answers nothing.
constexpr uint32_t kPropColourComponent0 = 0x9F02A;
constexpr uint32_t kPropColourComponent1 = 0x9F03A;
constexpr uint32_t kPropColourComponent2 = 0x9F04A;
constexpr uint32_t kPropColourComponent3 = 0x9F05A;
constexpr uint32_t kPropColourModel = 0x9F06A;
constexpr uint32_t kPropColourLightness = 0x9F07A;
constexpr uint32_t kPropColourAxisA = 0x9F08A;
constexpr uint32_t kPropColourAxisB = 0x9F09A;
constexpr uint32_t kPropColourNothing = 0xA081A;
// Colour models: not chosen yet, RGB, CMYK, CIELAB.
constexpr uint16_t kColourModelNone = 0;
constexpr uint16_t kColourModelRGB = 1;
constexpr uint16_t kColourModelCMYK = 2;
constexpr uint16_t kColourModelLab = 5;
// The message that applies the colour to the target.
constexpr uint32_t kMsgApplyColour = 0x71080;
// The target's change that makes the view forget the initial colour.
constexpr uint32_t kNoticeTargetReplaced = 0x91019;
// The answer of a read of a read-only control.
constexpr int32_t kStatusReadOnlyValue = 0x3C0A8;
// The size the sample asks for (points).
constexpr int32_t kColorViewWidth = 50;
constexpr int32_t kColorViewHeight = 40;

// The colour in the model without colour management: RGB (model 1) from any colour with an RGB
// form, CMYK (model 2) from the RGB form by taking the common black out; CIELAB and anything
// else only with colour management, so the colour stays. A colour of kind 0, or one already in
// the model, stays too.
TColor ColourInModel(const TColor& colour, uint16_t model);

class CColorView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The command comes from the command tag and the message; the object elements of a
    // construction message are not followed. Without a command a target object given by the
    // program becomes the target.
    CColorView(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
               CObject* commandObject, uint32_t commandTag, CObject* commandTarget, CScript* script,
               uint16_t controlFlags, uint16_t viewFlags, TMessage* message);
    ~CColorView() override;

    const TColor& InitialColour() const { return initial; }
    const TColor& Colour() const { return colour; }
    uint16_t Model() const { return model; }
    bool ChangedByProperty() const { return changed != 0; }
    bool IsSetUp() const { return setUp != 0; }
    const TTarget& Target() const { return target; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void Setup(uint16_t flags) override;
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    void VisibilityChanges(bool visible, CView* view) override;
    void DesiredSizeSelf(TLayoutPB* request) override;
    // Pass 0x2000: the initial colour over the upper half, the colour over the lower.
    void Draw(IFocus* focus, uint16_t pass) override;
    // A posed window shows the sample as it draws itself.
    bool HasFeature(uint32_t feature) override;

    // The change notice: a replaced target forgets the initial colour.
    int32_t ColourChanged(TMessage* message, uint32_t change);
    // Applies the colour to the target (nothing with a command).
    int32_t Apply(TMessage* message);

private:
    // Converts the colour to the model (nothing for model 0 or a colour of kind 0).
    void ConvertToModel();
    // The component's write: stored when it differs, then given to the command.
    int32_t WriteComponent(int32_t index, uint16_t component);
    // The nearest superview that is a panel box, or null.
    CView* PanelBox();
    void ObserveTarget(CObject* object, TToken* token);
    void DropTarget();

    TTarget target;
    TColor initial;
    TColor colour;
    uint16_t model = kColourModelNone;
    uint8_t changed = 0;
    uint8_t setUp = 0;
};
