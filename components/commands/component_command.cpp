/*
 * Turns a quoted command name into a message for one component of a document. MakeComponentCommand
 * splits the name, takes the message tag from the application's command and makes the command only
 * if the component has a handler. Perform looks the component up again by name, puts the message
 * to it as a query and then posts the real message. No component pointer is held between calls, so
 * a component may be removed or replaced while the command lives.
 */
#include "components/commands/component_command.h"

#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/mivo_document.h"

namespace {

constexpr char16_t kQuote = u'"';

CMivoDocument* MivoDocumentOf(CObject* object) {
    return object ? dynamic_cast<CMivoDocument*>(object->Document()) : nullptr;
}

// The visible component of the name in the document (not counted), or null.
CObject* NamedComponent(CMivoDocument* document, const std::u16string& name) {
    CObject* held = document ? document->ComponentList() : nullptr;
    if (!CObject::IsA(held, kCComponentListClassTag)) return nullptr;
    auto* list = static_cast<CComponentList*>(held);
    try {
        const int32_t index = list->LookupByName(CStr(name.c_str()));
        // Index 0 or below means that no component has the name.
        return index > 0 ? list->ComponentObjectAt(index) : nullptr;
    } catch (CException* e) {
        e->Release(); // a component that cannot be read is not there
        return nullptr;
    }
}

// The component's answer to the message asked as a query: kStatusNotHandled when it has no
// handler for it, another negative status when it cannot act now.
int32_t Ask(CObject* component, uint32_t messageTag) {
    TempRef<TMessage> query(new TMessage(messageTag, nullptr));
    // The query mark goes on before the message is sent, so the component answers the tag instead
    // of acting on it.
    query->MakeQuery();
    try {
        return component->Message(query.Get());
    } catch (CException* e) {
        e->Release(); // a component that fails the question cannot act now
        return kStatusRefused;
    }
}

} // namespace

// The first space-and-quote pair splits the name, so a component name may hold quotes itself. For
// Play "A" (8 characters) open is 4, the command is characters 0 to 3 and the component is the 1
// character at 6. An empty name on either side gives false, with both outputs untouched.
bool SplitComponentCommandName(const std::u16string& name, std::u16string* command,
                               std::u16string* component) {
    if (name.size() < 4 || name.back() != kQuote) return false;
    const size_t open = name.find(u" \"");
    if (open == std::u16string::npos || open == 0 || open + 2 >= name.size() - 1) return false;
    if (command) *command = name.substr(0, open);
    if (component) *component = name.substr(open + 2, name.size() - 1 - (open + 2));
    return true;
}

CComponentCommand::CComponentCommand(const CStr& name, uint32_t messageTag_,
                                     const std::u16string& component)
    : CUserCommand(name), messageTag(messageTag_), componentName(component) {}

int32_t CComponentCommand::Perform(CObject* context, const TValue*, int16_t, uint16_t) {
    CObject* component = NamedComponent(MivoDocumentOf(context), componentName);
    // Any negative answer stops here, a missing handler as well as a refusal for the moment.
    if (!component || Ask(component, messageTag) < 0) {
        VHBeep();
        return 0;
    }
    TempRef<TMessage> message(new TMessage(messageTag, this));
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (dispatcher)
        dispatcher->PostMessage(message.Get(), component, nullptr, kPostRecord);
    else
        component->Message(message.Get());
    SetPerformer(context);
    return 0;
}

CCommand* MakeComponentCommand(CMivoDocument* document, const CStr& name) {
    std::u16string commandName;
    std::u16string componentName;
    if (!document || !SplitComponentCommandName(name.ToUTF16(), &commandName, &componentName))
        return nullptr;
    CCommandList* commands = ApplicationCommandList();
    if (!commands) return nullptr;
    TempRef<CCommand> command(
        commands->LookupCommandObject(CStr(commandName.c_str()), false, true));
    const uint32_t messageTag = command ? command->CommandTag() : 0;
    // Tag 0 stands for both a name the application does not know and a command without a tag.
    if (!messageTag) return nullptr;
    CObject* component = NamedComponent(document, componentName);
    // Only a missing handler prevents the command. A component that merely refuses now still gets
    // one, because Perform asks again each time.
    if (!component || Ask(component, messageTag) == kStatusNotHandled) return nullptr;
    return new CComponentCommand(name, messageTag, componentName);
}
