#include "desktop/mdi/menu_bar_command.h"
#include "components/commands/command_list.h"
#include "components/commands/list_provider.h"
#include "desktop/mdi/mdi_frame.h"

#include "core/kernel/exception.h"
#include "core/kernel/identifier.h"
#include "core/kernel/message.h"
#include "core/kernel/query_watch.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/document.h"

namespace {

// Save As: the command asks the file to save into, then sends the save message.
constexpr uint32_t kCommandSaveAs = 0x7D1CC;
constexpr uint32_t kMsgSave = 0x7D1C0;
constexpr uint32_t kDialogSaveFile = 0x9F067;

// Clear deletes what is selected: the selection that takes the message first (the one the user
// works in) is named as the message's direct object, as its delete handler needs.
void NameTheSelection(TMessage* message) {
    if ((message->MessageTag() & ~kMsgQueryBit) != kMsgSelDelete) return;
    CObject* target = DefaultTarget();
    if (!target || !CObject::IsA(target, kCSelectionClassTag)) return;
    TToken selection(target, nullptr);
    message->SetElement(kElemDirectObject, &selection, true);
}

// Context help is the main frame's: no document's road reaches it, so its message (or its
// query, with `query`) goes to the frame itself. Without a frame it is refused.
int32_t SendToFrame(uint32_t tag, bool query) {
    CMDIFrame* frame = DesktopMDIFrame();
    if (!frame) return kStatusNotAvailable;
    TempRef<TMessage> message(new TMessage(query ? tag | kMsgQueryBit : tag, nullptr));
    return frame->Message(message.Get());
}

} // namespace

CMenuBarCommand::CMenuBarCommand(CCommandList* list, uint32_t tag) : CCommand(list) {
    if (tag) SetCommandTag(tag);
}

int32_t CMenuBarCommand::Available(CObject*) {
    return Ask(nullptr);
}

int32_t CMenuBarCommand::AvailableWith(CObject*, const TValue* value) {
    return Ask(value);
}

int32_t CMenuBarCommand::Ask(const TValue* value) {
    // Save As sends the save request: it can be done when the save can.
    const uint32_t tag = CommandTag() == kCommandSaveAs ? kMsgSave : CommandTag();
    // Any other tag that is itself a query form has no query of its own to ask.
    if (!tag || (tag & kMsgQueryBit) || !gApplication) return 1;
    if (tag == kContextHelpMsg) return SendToFrame(tag, true) >= 0 ? 1 : 0;
    const uint32_t query = tag | kMsgQueryBit;
    // A global handler of the message alone takes it whatever the road: it cannot be asked.
    if (TMsgReg::Lookup(tag) && !TMsgReg::Lookup(query)) return 1;
    // Handlers that answer only the message: nothing tells whether it would be done.
    if (!CObject::QueryHasHandler(query)) return 1;
    TempRef<TMessage> asked(new TMessage(query, this));
    NameTheSelection(asked.Get());
    if (value && !value->IsEmpty())
        asked->SetElement(kElemPerformParameter, const_cast<TValue*>(value), true);
    TPlainHandlerWatch watch(query);
    const int32_t answer = gApplication->AskQuery(asked.Get());
    if (answer >= 0) return 1;
    // On the road stood one that does the message but takes no query: it is left to try.
    return answer == kStatusNotHandled && watch.Met() ? 1 : 0;
}

int32_t CMenuBarCommand::Perform(CObject*, const TValue* value, int16_t item, uint16_t) {
    if (CommandTag() == kContextHelpMsg) {
        SendToFrame(CommandTag(), false);
        return 0;
    }
    if (!gApplication || !gApplication->MsgDispatcher()) return 0;
    // A shortcut of one of the command's value rows names the value by its place in the list.
    TValue listed;
    if ((!value || value->IsEmpty()) && item > 0 && ListProvider() &&
        ListProvider()->GetValue(item, &listed))
        value = &listed;
    const bool asksFile = CommandTag() == kCommandSaveAs;
    TempRef<TMessage> message(new TMessage(asksFile ? kMsgSave : CommandTag(), nullptr));
    NameTheSelection(message.Get());
    // The value of the menu item that was chosen rides along for the receiver.
    if (value && !value->IsEmpty())
        message->SetElement(kElemPerformParameter, const_cast<TValue*>(value), true);
    if (asksFile) {
        try {
            gApplication->AskUser(kDialogSaveFile, nullptr, message.Get());
        } catch (CException* e) {
            if (!e->IsA(kCCancelExceptionClassTag)) throw;
            e->Release(); // the user chose no file: nothing is sent
            return 0;
        }
        TValue* file = message->LookupParameter(kElemTargetFile);
        if (!file) return 0;
        file->Release();
    }
    gApplication->MsgDispatcher()->PostMessage(message.Get(), nullptr, nullptr, 0);
    return 0;
}
