#include "product/hyphenation_command.h"

#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "text/search/hyphenate_handler.h"

namespace {

uintptr_t HyphenationCommandHandler(CObject*, TMessage* message) {
    if (message->IsQuery()) return 0;
    // A handler of its own for each run: it follows the selection from scratch.
    TSafeObjPtr handler(new CHyphenateHandler(nullptr));
    auto* hyphenation = static_cast<CHyphenateHandler*>(handler.Get());
    // Without a document selection to follow, the selection the user works in is the scope.
    if (gDocuSelTargeteer.TargetPiece().IsEmpty() && gApplication) {
        CObject* current = gApplication->LookupTargeteer(kTargetSelection);
        if (CObject::IsA(current, kCSelectionClassTag)) {
            const TValue& token = static_cast<CSelection*>(current)->SelectionToken();
            if (TToken::IsToken(&token))
                hyphenation->SetScope(static_cast<const TToken*>(&token), true);
        }
    }
    return StatusAnswer(hyphenation->HandleMessage(message));
}

} // namespace

void RegisterHyphenationCommands(TClass* application) {
    for (const uint32_t tag : {kMsgHyphenate, kMsgRemoveHyphenation})
        for (const uint32_t t : {tag, tag | kMsgQueryBit})
            CObject::RegisterMessageMethod(application, t, &HyphenationCommandHandler);
}
