// Test support for host kinds of the container protocol: the address an element of a message
// points at, and the entry of a message handler that takes the message.
#pragma once

#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "storage/item_addresses/address.h"

#include <cstdint>

namespace host_messages {

// The address the element of `message` points at, or null without the element.
inline TAddress* AddressIn(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupElement(key));
    return value ? TAddress::TargetOf(value.Get()) : nullptr;
}

// Enters a handler of the class that takes the message.
inline void EnterHandler(TClass* cls, uint32_t tag, uintptr_t (*handler)(CObject*, TMessage*)) {
    CObject::RegisterMessageMethod(cls, tag, handler);
}

} // namespace host_messages
