// The colour chooser: the system's colour dialog for RGB colours, the program's own for CMYK
// ones (Shift swaps the two); the chosen colour is set on the target's colour property.
#pragma once

#include <cstdint>

#include "core/kernel/object.h"
#include "graphics/values/colour.h"

namespace Sorvex::Win {

constexpr uint32_t kCWinColorPickerClassTag = 0x32D042;
// The message that runs the picker.
constexpr uint32_t kMsgRunColorPicker = 0x44814;
// The constructor's parameters: the target object, the colour property, the object kept
// until the picker has run.
constexpr uint32_t kParamPickerTarget = 0x9101A;
constexpr uint32_t kParamPickerColourProperty = 0x8E84A;
constexpr uint32_t kParamPickerHeld = 0x44837;
// The program's colour dialog: its question, its record type and the element with the colour.
constexpr uint32_t kAskColourDialog = 0x9F127;
constexpr uint32_t kColourDialogRecord = 0x37040;
constexpr uint32_t kColourDialogColour = 0x7D02A;
// The application's 16 custom colours: 16 RGB triples of 16-bit components.
constexpr uint32_t kPropCustomColours = 0x32D01A;
constexpr uint32_t kTypeCustomColours = 0x80098040;
// The exception class of a colour that cannot be converted: the colour counts as white.
constexpr uint32_t kConversionExceptionClassTag = 0x44842;
// The system dialog's flags: start with the colour, full size, any colour.
constexpr uint32_t kColourDialogFlags = 0x103;
constexpr uint32_t kPaletteRelative = 0x02000000;

class CWinColorPicker : public CObject {
public:
    static TClass sClass;
    // Enters the constructor (target object, colour property, held object) and the handler
    // of the run message.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The picker of the target's colour property; `held` is kept until the picker has run.
    CWinColorPicker(CObject* target, uint32_t colourProperty, CObject* held = nullptr);
    ~CWinColorPicker() override;

    // Runs the dialog and sets the choice; the user's cancel throws the silent cancellation.
    void Run();
    void SetColor(const TDirectColor& colour);

    // The colour as the system dialog takes it (palette-relative), and back.
    static uint32_t ToColourRef(const TDirectColor& colour);
    static TDirectColor FromColourRef(uint32_t colourRef);

private:
    TDirectColor CurrentColour();
    TDirectColor AskProgramDialog(const TDirectColor& colour);
    TDirectColor AskSystemDialog(const TDirectColor& colour);

    CObject* target = nullptr;
    uint32_t colourProperty = 0;
    CObject* held = nullptr;
};

} // namespace Sorvex::Win
