// A choice of one of the formatting palette's pop-ups (a font family, a size): picking it sends
// its value through the palette's property command; a choice the selection already uses shows
// a check mark.
#pragma once

#include "components/commands/action_command.h"
#include "core/kernel/value.h"

class CPropCommand;

class CPaletteChoiceCommand final : public CActionCommand {
public:
    CPaletteChoiceCommand(CPropCommand* command, const TValue& value, bool marked = false);
    ~CPaletteChoiceCommand() override;
    CPaletteChoiceCommand(const CPaletteChoiceCommand&) = delete;
    CPaletteChoiceCommand& operator=(const CPaletteChoiceCommand&) = delete;
    bool Setup(CObject*, uint16_t) override { return true; }
    int32_t Available(CObject*) override { return 1; }
    int32_t Perform(CObject* context, const TValue*, int16_t, uint16_t) override;
    void GetInfo(CObject* context, TCommandInfo* info) override;

private:
    CPropCommand* command; // counted
    TValue value;
    bool marked;
};
