// A document's command that sends one of the program's commands to a component that the document
// names, instead of to the selection: "Play Sound "Sound 1"" plays the sound named Sound 1. Its
// name is the application command's name followed by the component's name in double quotes;
// a button that names it keeps that name and nothing else, so the command is made again from it
// whenever it is looked up. The component is found by name each time the command performs.
#pragma once

#include "components/commands/command_list.h"

#include <cstdint>
#include <string>

class CMivoDocument;
class CStr;

// A name of the form <command> "<component>" cut into its two names; false for any other name.
bool SplitComponentCommandName(const std::u16string& name, std::u16string* command,
                               std::u16string* component);

class CComponentCommand : public CUserCommand {
public:
    CComponentCommand(const CStr& name, uint32_t messageTag, const std::u16string& component);

    // Asks the component named in the context's document whether it can act now (the
    // message's query); the message is posted to it through the application's dispatcher (sent
    // at once where there is none). A component that is gone, or that cannot act now, gets
    // nothing, and the program beeps.
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override;

    uint32_t MessageTag() const { return messageTag; }
    const std::u16string& ComponentName() const { return componentName; }

private:
    uint32_t messageTag = 0;
    std::u16string componentName;
};

// The command of the name when it has the form <command> "<component>", the command is one of the
// application's and the document has a component of that name that answers the command's
// message; counted, or null.
CCommand* MakeComponentCommand(CMivoDocument* document, const CStr& name);
