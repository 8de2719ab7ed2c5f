// CMenuBarCommand: a command of the program's menus that sends its own tag as a message to the
// target the application chooses (Save As asks the file first and then sends the save message).
// It is made from the command's template, which gives its name and its group in the shortcut
// editor (and may name the list of the values its menu items carry, each a row of its own
// there), or by the menu handler for a menu command without one. Its menu entry is enabled when
// the message's query, asked along the same road, answers that the message can be done now; a
// message whose handlers take no query (nowhere, or not on the road where one does the message)
// keeps its entry enabled.
#pragma once

#include "components/commands/command.h"

#include <cstdint>

class CCommandList;

class CMenuBarCommand : public CCommand {
public:
    explicit CMenuBarCommand(CCommandList* list, uint32_t tag = 0);

    // 1 when the query of the message answers 0 or more, or when no handler takes the query
    // (none anywhere, or none on the road but one of the message itself); 0 when the one that
    // would do it refuses or no one on the road does it.
    int32_t Available(CObject* context) override;
    // The query carries the entry's value as the message would (Hide and Show of the same
    // command are asked each with its own).
    int32_t AvailableWith(CObject* context, const TValue* value) override;
    // Without a value, an item of the command's list of values (a value row's shortcut) sends
    // that item's value.
    int32_t Perform(CObject* context, const TValue* value, int16_t item, uint16_t flags) override;

private:
    int32_t Ask(const TValue* value);
};
