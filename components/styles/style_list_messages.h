// What the document's lists of one style kind (units, ruler descriptions) share: the handlers
// of the drag test and of data handed over by token, which unpack the message for the list's
// own DropTest and SetDataFromToken, the drag test itself and the title of an icon and a name.
#pragma once

#include "core/kernel/data_exchange.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"

#include <cstdint>

class CDomain;
class CStr;
class TValue;

constexpr uint32_t kMsgStyleListDropTest = 0x104024;
constexpr uint32_t kParamStyleListDragger = 0x104177;
constexpr uint32_t kParamStyleListDropResult = 0x104187;

// The first of the drag's types that is `kind` takes the verdict; nothing else changes.
int32_t StyleKindDropTest(IDropTypes* drag, TActaDropTestResult* result, uint32_t kind,
                          int32_t verdict);
// Appends a title reference of the icon and the name (which the receiver comes to own).
void AddStyleIconTitle(TValue* out, int16_t icon, CDomain* domain, CStr* name);

template <class TList>
uintptr_t StyleListDropTestMessage(CObject* self, TMessage* message) {
    TempRef<TValue> dragger(message ? message->LookupElement(kParamStyleListDragger) : nullptr);
    TempRef<TValue> answer(message ? message->LookupElement(kParamStyleListDropResult) : nullptr);
    CObject* drag = dragger ? dragger->ObjectPayload() : nullptr;
    auto* result = answer ? reinterpret_cast<TActaDropTestResult*>(answer->payload) : nullptr;
    return static_cast<uint32_t>(
        static_cast<TList*>(self)->DropTest(dynamic_cast<IDropTypes*>(drag), result));
}

template <class TList>
uintptr_t StyleListSetDataFromTokenMessage(CObject* self, TMessage* message) {
    TempRef<TValue> flavor(message ? message->LookupElement(kElemFlavor) : nullptr);
    const uint32_t classTag = flavor ? static_cast<uint32_t>(flavor->payload) : 0;
    return static_cast<uint32_t>(static_cast<TList*>(self)->SetDataFromToken(message, classTag));
}
