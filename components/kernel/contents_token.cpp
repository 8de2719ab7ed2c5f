/*
 * Asks the object behind an address, with one kMsgContentsToToken message, for a token of what the
 * address names, and writes the caller's token only once a non-empty answer is in hand.
 */
#include "components/kernel/contents_token.h"

#include "components/kernel/containers.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "storage/item_addresses/address.h"

bool ContentsTokenOf(const TAddress& address, TValue* token) {
    if (address.IsEmpty()) return false;
    CObject* object = address.Object();
    if (!object) return false;
    // The component's handler reads the address through a pointer to it.
    TAddress target(address);
    TValue addressValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&target));
    TMessage ask(kMsgContentsToToken, nullptr);
    ask.AddElement(kElemContTarget, &addressValue, true);
    // A nonzero status counts as no answer, so the reply element is not even looked up then.
    if (object->Message(&ask) != 0) return false;
    TempRef<TValue> answer(ask.LookupElement(kElemContentsToken));
    if (!answer || answer->IsEmpty()) return false;
    token->Set(answer.Get(), true);
    return true;
}
