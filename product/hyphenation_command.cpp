#include "product/hyphenation_command.h"

#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "text/search/hyphenate_handler.h"

namespace {

uintptr_t HyphenationCommandHandler(CObject*, TMessage* message) {
    if (message->IsQuery()) return 0;
    // A handler of its own for each run: it follows the selection from scratch.
    TSafeObjPtr handler(new CHyphenateHandler(nullptr));
    return StatusAnswer(static_cast<CHyphenateHandler*>(handler.Get())->HandleMessage(message));
}

} // namespace

void RegisterHyphenationCommands(TClass* application) {
    for (const uint32_t tag : {kMsgHyphenate, kMsgRemoveHyphenation})
        for (const uint32_t t : {tag, tag | kMsgQueryBit})
            CObject::RegisterMessageMethod(application, t, &HyphenationCommandHandler);
}
