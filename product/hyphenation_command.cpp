#include "product/hyphenation_command.h"

#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "text/search/hyphenate_handler.h"

namespace {

// The token of the selection the user works in, or null.
const TToken* CurrentSelectionToken() {
    if (!gApplication) return nullptr;
    CObject* current = gApplication->LookupTargeteer(kTargetSelection);
    if (!CObject::IsA(current, kCSelectionClassTag)) return nullptr;
    const TValue& token = static_cast<CSelection*>(current)->SelectionToken();
    return TToken::IsToken(&token) ? static_cast<const TToken*>(&token) : nullptr;
}

uintptr_t HyphenationCommandHandler(CObject*, TMessage* message) {
    const bool followsDocument = !gDocuSelTargeteer.TargetPiece().IsEmpty();
    // Without a document selection to follow, the selection the user works in is the scope.
    const TToken* scope = followsDocument ? nullptr : CurrentSelectionToken();
    // With neither there is no text to walk (the File Browser alone): nothing to offer.
    if (message->IsQuery()) return followsDocument || scope ? 0 : StatusAnswer(kStatusNotAvailable);
    // A handler of its own for each run: it follows the selection from scratch.
    TSafeObjPtr handler(new CHyphenateHandler(nullptr));
    auto* hyphenation = static_cast<CHyphenateHandler*>(handler.Get());
    if (scope) hyphenation->SetScope(scope, true);
    return StatusAnswer(hyphenation->HandleMessage(message));
}

} // namespace

void RegisterHyphenationCommands(TClass* application) {
    for (const uint32_t tag : {kMsgHyphenate, kMsgRemoveHyphenation})
        for (const uint32_t t : {tag, tag | kMsgQueryBit})
            CObject::RegisterMessageMethod(application, t, &HyphenationCommandHandler);
}
