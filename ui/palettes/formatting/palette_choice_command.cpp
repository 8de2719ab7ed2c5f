/*
 * Passes the choice on to a shared property command: Perform sends the stored value for the given
 * context, and GetInfo adds the check mark to what the base reports.
 */
#include "ui/palettes/formatting/palette_choice_command.h"

#include "components/commands/prop_command.h"
#include "ui/palettes/formatting/formatting_palette.h"

CPaletteChoiceCommand::CPaletteChoiceCommand(CPropCommand* command_, const TValue& value_,
                                             bool marked_)
    : CActionCommand(0, nullptr, 0, kMsgOpenFormattingPalette, nullptr, 0), command(command_),
      value(value_), marked(marked_) {
    // Keeps the command alive until the destructor's Release; command_ must not be null.
    command->AddRef();
}

CPaletteChoiceCommand::~CPaletteChoiceCommand() {
    command->Release();
}

int32_t CPaletteChoiceCommand::Perform(CObject* context, const TValue*, int16_t, uint16_t) {
    command->SendValue(context, &value, true, false);
    return 0;
}

void CPaletteChoiceCommand::GetInfo(CObject* context, TCommandInfo* info) {
    CActionCommand::GetInfo(context, info);
    // An unmarked choice keeps the state the base filled in.
    if (marked && info->state) *info->state = 1;
}
