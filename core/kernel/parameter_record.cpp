#include "core/kernel/parameter_record.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"

namespace {

uint32_t BaseType(uint32_t type) {
    return type & ~(kTypeLevelMask | kTypeArrayBit);
}

bool IsObjectType(uint32_t type) {
    return (type & 0x0F) == 2 && (type & kTypeStorageMask) == kTypeByReference;
}

} // namespace

TArgumentDrawer::~TArgumentDrawer() {
    for (int i = 0; i < handedOutCount; ++i)
        handedOut[i]->Release();
}

int32_t TArgumentDrawer::Draw(const TParameterRecord& param, uintptr_t* argument) {
    if (message && param.paramTag == kParamSender) {
        *argument = reinterpret_cast<uintptr_t>(message->Sender());
        return 0;
    }
    if (message && param.paramTag == kParamReceiver) {
        *argument = reinterpret_cast<uintptr_t>(message->Receiver());
        return 0;
    }
    if (message && param.paramTag == kParamMessage) {
        *argument = reinterpret_cast<uintptr_t>(message);
        return 0;
    }
    TRecord* holder = extra;
    TSimpleValue* element = extra ? extra->FindKeyed(param.paramTag, &extraPosition) : nullptr;
    if (!element && message) {
        holder = message;
        element = message->FindKeyed(param.paramTag, &messagePosition);
    }
    if (!element) {
        if (!(param.paramFlags & kParamOptional)) return kStatusNotHandled;
        *argument = static_cast<uintptr_t>(static_cast<uint32_t>(param.defaultValue));
        return 0;
    }
    const uint32_t wantedLevel = param.typeId & kTypeLevelMask;
    if (BaseType(param.typeId) == 0) {
        // The parameter asks for the element itself, handed out for the call.
        if (wantedLevel != 0x10 || handedOutCount == kMaxCallArguments)
            return kStatusBadParameterForm;
        element->flags =
            static_cast<uint16_t>((element->flags & ~kValueStorageBits) | kValueListElement);
        element->countOrOwner = reinterpret_cast<uintptr_t>(holder);
        element->AddRef();
        handedOut[handedOutCount++] = static_cast<TValue*>(element);
        *argument = reinterpret_cast<uintptr_t>(element);
        return 0;
    }
    if (BaseType(element->typeId) != BaseType(param.typeId))
        element = holder->ConvertAndCache(element, BaseType(param.typeId), param.paramTag);
    const uint32_t haveLevel = element->typeId & kTypeLevelMask;
    // An object held by reference and an uncounted object pointer both carry the pointer.
    const bool objectPointer =
        IsObjectType(BaseType(param.typeId)) && wantedLevel <= 0x10 && haveLevel <= 0x10;
    if (wantedLevel == haveLevel || objectPointer) {
        *argument = element->payload;
        return 0;
    }
    if (wantedLevel == haveLevel + 0x10) {
        *argument =
            element->size == 4 ? reinterpret_cast<uintptr_t>(&element->payload) : element->payload;
        return 0;
    }
    return kStatusBadParameterForm;
}
